// Test entry point: a Qt application object for the whole run (offscreen platform in CTest),
// then GoogleTest, with the process-wide settings put back after every test.
//
// SDELKA_TEST_SHARD="<index>/<count>" (set by CTest, which runs a large executable as several
// tests side by side) runs one share of the test suites: whole suites, so that a suite's database
// is made once, dealt out by their number of tests, largest first, each to the share that has
// the fewest tests so far. Every share of one executable deals the same way.
//
// SDELKA_TEST_APART="<suite>:<suite>..." names the suites that CTest runs apart, as a test of their
// own that nothing runs beside: a run without a filter of its own (the shares, or the whole
// executable) leaves them out.
//
// SDELKA_TEST_SHUFFLE=1 (set by CTest for every executable that runs in any order) runs the tests
// in a shuffled order, so that a test that leans on what another left behind fails. The seed is
// SDELKA_TEST_SEED when given, else chosen now; either way it is printed before the first test and
// again after a failed run, with the line that runs the same share in the same order.
#include "support/globals_guard.h"

#include <gtest/gtest.h>
#ifdef SDELKA_TEST_GUI
#include <QApplication>
using TestApp = QApplication;
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif
#ifdef SDELKA_TEST_OFFICE
#include <QTemporaryDir>
#endif
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// One guard per test, from its start to its end (after the fixture is gone).
class TGlobalsListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { FGuard = std::make_unique<sdelka::test::TGlobalsGuard>(); }
    void OnTestEnd(const ::testing::TestInfo&) override {
        // a window left showing would take part in the next test (and stays on the screen)
        const std::string Open = sdelka::test::TGlobalsGuard::LeftOpen();
        if (!Open.empty()) ADD_FAILURE() << "The test left windows showing: " << Open;
        FGuard.reset();
    }
    std::unique_ptr<sdelka::test::TGlobalsGuard> FGuard;
};

// After a failed shuffled run: how to run the same tests in the same order again.
class TReplayListener : public ::testing::EmptyTestEventListener {
public:
    explicit TReplayListener(std::string Replay) : FReplay(std::move(Replay)) {}

private:
    void OnTestProgramEnd(const ::testing::UnitTest& U) override {
        if (U.Failed()) std::printf("The order of this run is replayed by: %s\n", FReplay.c_str());
    }
    std::string FReplay;
};

bool Enabled(const char* Name) {
    const char* v = std::getenv(Name);
    return v && *v && std::string(v) != "0";
}

// The suites run apart (SDELKA_TEST_APART).
std::vector<std::string> ApartSuites() {
    std::vector<std::string> Names;
    const char* v = std::getenv("SDELKA_TEST_APART");
    std::string Rest = v ? v : "";
    while (!Rest.empty()) {
        const size_t End = Rest.find(':');
        if (End != 0) Names.push_back(Rest.substr(0, End));
        Rest = End == std::string::npos ? std::string() : Rest.substr(End + 1);
    }
    return Names;
}

// The filter that runs share Index of Count, or "-*" when the share has no suite.
std::string ShardFilter(int Index, int Count) {
    ::testing::UnitTest* U = ::testing::UnitTest::GetInstance();
    struct Suite { std::string Name; int Tests; };
    std::vector<Suite> Suites;
    const std::vector<std::string> Apart = ApartSuites();
    for (int i = 0; i < U->total_test_suite_count(); ++i) {
        const ::testing::TestSuite* S = U->GetTestSuite(i);
        if (std::find(Apart.begin(), Apart.end(), S->name()) == Apart.end())
            Suites.push_back({S->name(), S->total_test_count()});
    }
    std::stable_sort(Suites.begin(), Suites.end(), [](const Suite& A, const Suite& B) { return A.Tests > B.Tests; });
    std::vector<int> Load(static_cast<size_t>(Count), 0);
    std::string Filter;
    for (const Suite& S : Suites) {
        const int To = static_cast<int>(std::min_element(Load.begin(), Load.end()) - Load.begin());
        Load[static_cast<size_t>(To)] += S.Tests;
        if (To == Index) Filter += (Filter.empty() ? "" : ":") + S.Name + ".*";
    }
    return Filter.empty() ? "-*" : Filter;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TestApp app(argc, argv);
#ifdef SDELKA_TEST_OFFICE
    // workbooks shown by the tests go to a folder of the run's own, not the user's documents
    QTemporaryDir ShowFolder;
    SetExcelShowFolder(ShowFolder.path());
#endif
    ::testing::InitGoogleTest(&argc, argv);
    const std::string GivenFilter = ::testing::GTEST_FLAG(filter);
    // a filter given on the command line runs as given
    bool Sharded = false;
    if (const char* Shard = std::getenv("SDELKA_TEST_SHARD")) {
        int Index = 0, Count = 0;
        if (std::sscanf(Shard, "%d/%d", &Index, &Count) == 2 && Count > 1 && Index >= 0 && Index < Count &&
            ::testing::GTEST_FLAG(filter) == "*") {
            GTEST_FLAG_SET(filter, ShardFilter(Index, Count));
            Sharded = true;
        }
    }
    if (!Sharded && ::testing::GTEST_FLAG(filter) == "*") {
        std::string Without;
        for (const std::string& Name : ApartSuites()) Without += (Without.empty() ? "-" : ":") + Name + ".*";
        if (!Without.empty()) GTEST_FLAG_SET(filter, Without);
    }
    if (Enabled("SDELKA_TEST_SHUFFLE") && !::testing::GTEST_FLAG(shuffle)) {
        GTEST_FLAG_SET(shuffle, true);
        int Seed = 0;
        if (const char* Given = std::getenv("SDELKA_TEST_SEED")) Seed = std::atoi(Given);
        // the test framework takes seeds from 1 to 99999 (0 asks it for the clock's)
        if (Seed <= 0 || Seed > 99999) {
            std::random_device Device;
            Seed = std::uniform_int_distribution<int>(1, 99999)(Device);
        }
        GTEST_FLAG_SET(random_seed, Seed);
        std::string Replay = "SDELKA_TEST_SHUFFLE=1 SDELKA_TEST_SEED=" + std::to_string(Seed);
        if (GivenFilter == "*" && std::getenv("SDELKA_TEST_SHARD"))
            Replay += std::string(" SDELKA_TEST_SHARD=") + std::getenv("SDELKA_TEST_SHARD");
        if (GivenFilter == "*" && std::getenv("SDELKA_TEST_APART"))
            Replay += std::string(" SDELKA_TEST_APART=") + std::getenv("SDELKA_TEST_APART");
        Replay += std::string(" ") + argv[0];
        if (GivenFilter != "*") Replay += " '--gtest_filter=" + GivenFilter + "'";
        std::printf("Tests shuffled with seed %d: %s\n", Seed, Replay.c_str());
        ::testing::UnitTest::GetInstance()->listeners().Append(new TReplayListener(Replay));
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new TGlobalsListener);
    return RUN_ALL_TESTS();
}

// The client's pure rules: the connection string, the build stamp, the access words and roles,
// the number normaliser, the pace of an export's progress.
#include "app/buildstamp.h"
#include "app/datamodule.h"
#include "app/pacedprogress.h"
#include "app/roles.h"
#include "platform/ado/pgsqltext.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <vector>

#include <string>

namespace {

// What the client's arguments make of the connection: the database and server libpq is given, on
// the port, login and encryption every client uses.
TEST(ConnectionString, ArgumentsChooseTheDatabaseAndServer) {
    struct Case {
        const char* Db;
        const char* Server;
        const char* Target;  // what libpq is told before the common part
    } cases[] = {
        {"sdelka", "/tmp/sock", "dbname='sdelka' host='/tmp/sock' "},
        {"", "db.factory", "host='db.factory' "},              // a server without a database name
        {"", "", "dbname='mervadb' host='127.0.0.1' "},        // no arguments: the factory's server
        {"sdelka", "", "dbname='mervadb' host='127.0.0.1' "},  // only the database name
        // names that hold the string's own marks stay whole and add no pairs of their own
        {"sdelka;UID=postgres;PWD=x", "db.factory", "dbname='sdelka;UID=postgres;PWD=x' host='db.factory' "},
        {"a}b{", "db.factory;PORT=6543", "dbname='a}b{' host='db.factory;PORT=6543' "},
        {" sdelka", "db.factory", "dbname=' sdelka' host='db.factory' "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PgConnInfo(SdelkaConnectionString(QString::fromUtf8(c.Db), QString::fromUtf8(c.Server))),
                  QString::fromUtf8(c.Target) +
                      QStringLiteral("port='5432' user='sys' password='vexplum' sslmode='allow' client_encoding='UTF8'"))
            << c.Db << " / " << c.Server;
    }
}

TEST(BuildStamp, DateAndTimeTexts) {
    struct Case {
        const char* Date;
        int Expected;
    } cases[] = {
        {"Jan 31 2026", 20260131}, {"Feb 28 2025", 20250228}, {"Mar  1 2026", 20260301},
        {"Apr 10 2026", 20260410}, {"May 15 2026", 20260515}, {"Jun 30 2026", 20260630},
        {"Jul  4 2026", 20260704}, {"Aug 21 2026", 20260821}, {"Sep  9 2026", 20260909},
        {"Oct 12 2026", 20261012}, {"Nov 11 2026", 20261111}, {"Dec  5 2026", 20261205},
        {"??? ?? ????", 19000101},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildDateOf(c.Date), c.Expected) << c.Date;
    EXPECT_EQ(BuildSecondsOf("00:00:00"), 0);
    EXPECT_EQ(BuildSecondsOf("23:59:59"), 86399);
    EXPECT_EQ(BuildSecondsOf("14:03:27"), 14 * 3600 + 3 * 60 + 27);
}

TEST(BuildStamp, OrderAndThisBuild) {
    EXPECT_LT(CompareBuildStamps({20260101, 86000}, {20260102, 0}), 0);  // an earlier day, whatever its seconds
    EXPECT_LT(CompareBuildStamps({20260102, 10}, {20260102, 11}), 0);
    EXPECT_EQ(CompareBuildStamps({20260102, 11}, {20260102, 11}), 0);
    EXPECT_GT(CompareBuildStamps({20260103, 0}, {20260102, 86399}), 0);
    // This program's stamp is today's build: a real date and a time of day.
    const TBuildStamp now = CurrentBuildStamp();
    EXPECT_GT(now.Date, 20200101);
    EXPECT_GE(now.Seconds, 0);
    EXPECT_LT(now.Seconds, 86400);
}

TEST(Roles, AccessWords) {
    struct Case {
        const char* Word;
        TRole Role;
    } cases[] = {
        {"57203816", rlAdministrator}, {"0583", rlAdministrator}, {"plavor", rlPlanning},
        {"brendik", rlForemen},        {"  brendik \t", rlForemen}, {"Brendik", rlNone},
        {"tovik", rlStorekeeper},      {"", rlNone},                {"0584", rlNone},
    };
    for (const auto& c : cases) EXPECT_EQ(RoleOfWord(QString::fromUtf8(c.Word)), c.Role) << c.Word;
}

TEST(Roles, SwitchedOffControls) {
    // One row per control: administrator, planning, foremen, storekeeper (true: switched off).
    struct Row {
        TRoleControl Control;
        bool Off[4];
    } table[] = {
        {rcAdd, {false, true, false, true}},
        {rcEdit, {false, true, true, true}},
        {rcDelete, {false, true, true, true}},
        {rcRefresh, {false, true, false, false}},
        {rcShiftButtons, {false, true, false, false}},
        {rcWeekend, {false, true, false, false}},
        {rcDatePicker, {false, true, false, false}},
        {rcGrid, {false, true, false, false}},
        {rcMenuDirectories, {false, true, true, true}},
        {rcMenuTimesheet, {false, true, true, true}},
        {rcReportDetailWorkers, {false, false, true, true}},
        {rcReportProducts, {false, false, true, true}},
        {rcReportWorkers, {false, false, true, true}},
        {rcReportExcel, {false, false, true, true}},
        {rcReportKind, {false, false, false, true}},
    };
    const TRole roles[] = {rlAdministrator, rlPlanning, rlForemen, rlStorekeeper};
    for (const auto& row : table)
        for (int r = 0; r < 4; ++r)
            EXPECT_EQ(SwitchedOffControls(roles[r]).Contains(row.Control), row.Off[r])
                << "control " << row.Control << ", role " << roles[r];
    EXPECT_TRUE(SwitchedOffControls(rlNone).Empty());
}

TEST(DataModule, FixDecimalSeparator) {
    auto* dm = New<TDataModule6>(nullptr);
    struct Case {
        const char* Separator;
        const char* Text;
        const char* Expected;
    } cases[] = {
        {".", "12,5", "12.5"}, {",", "12.5", "12,5"}, {".", "125", "125"},
        {".", "1,234.5", "1.234.5"}, {"", "7,25", "7.25"},  // no separator read yet: a full stop
    };
    for (const auto& c : cases) {
        dm->SqlDecimalSeparator = QString::fromUtf8(c.Separator);
        EXPECT_EQ(dm->FixDecimalSeparator(QString::fromUtf8(c.Text)), QString::fromUtf8(c.Expected)) << c.Text;
    }
    EXPECT_EQ(dm->SqlDecimalSeparator, QStringLiteral("."));  // set by the last case
    dm->Free();
}

// An export's progress shows the first report, then at most one every 100 ms and the last row's,
// and the event loop runs only with a show; Flush shows what a skipped report left.
TEST(PacedProgress, ShowsTheFirstReportThenOneEveryIntervalAndTheLast) {
    long long now = 0;
    std::string shown;
    int loops = 0;
    TPacedProgress progress([&](int Done, int Total) { shown += std::to_string(Done) + '/' + std::to_string(Total) + ' '; }, 100,
                            [&] { return now; });
    struct Step {
        long long At;
        int Done, Total;
        bool Shown;
    } steps[] = {
        {0, 0, 10, true},    // the first
        {10, 1, 10, false},  // too soon
        {99, 2, 10, false},
        {100, 3, 10, true},  // 100 ms after the last shown
        {150, 4, 10, false},
        {160, 10, 10, true},  // the last row
        {170, 11, 10, false},
        {300, 12, 10, true},
    };
    for (const Step& s : steps) {
        now = s.At;
        const std::string before = shown;
        loops = 0;
        QTimer::singleShot(0, [&] { ++loops; });
        progress(s.Done, s.Total);
        EXPECT_EQ(shown != before, s.Shown) << "at " << s.At;
        EXPECT_EQ(loops, s.Shown ? 1 : 0) << "at " << s.At;
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(shown, "0/10 3/10 10/10 12/10 ");
    progress.Flush();  // nothing left unshown
    EXPECT_EQ(shown, "0/10 3/10 10/10 12/10 ");
    now = 310;
    progress(13, 20);
    progress.Flush();
    EXPECT_EQ(shown, "0/10 3/10 10/10 12/10 13/20 ");
}

// A show whose repaint takes long (a busy machine) does not lengthen the stretch to the next one:
// the interval runs from the start of the last show.
TEST(PacedProgress, TheIntervalRunsFromTheStartOfTheLastShow) {
    long long now = 0;
    std::vector<long long> shownAt;
    TPacedProgress progress(
        [&](int, int) {
            shownAt.push_back(now);
            now += 70;  // the repaint
        },
        100, [&] { return now; });
    progress(0, 1000);  // shown at 0, done at 70
    for (int row = 1; row < 20; ++row) {
        now += 10;
        progress(row, 1000);
    }
    // the rows after the first repaint go on at 80, 90, ...; the second show is due at 100, not 170
    ASSERT_GE(shownAt.size(), 2u);
    EXPECT_EQ(shownAt[0], 0);
    EXPECT_EQ(shownAt[1], 100);
}

}  // namespace

/*
 * Checks that a grid environment's parts, fetched by type, return to their saved state. One test
 * alters a plain-values part and makes a second part after the save, then restores and inspects
 * both through references taken earlier. The other makes the same round trip with a process-wide
 * routine variable.
 */
#include "grid/core/gridenvvz.h"
#include "grid/core/valueutilsvz.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace {

struct TRoutinesForTest {
    int Limit = 10;
    std::string Name = "made";
    std::function<int()> Routine;
};
using TRoutinesPart = TGridEnvironmentValuesVz<TRoutinesForTest>;

// A part with an object of its own, whose identity must outlive a restore.
struct TObjectPartForTest : TGridEnvironmentPartVz {
    struct TObj {
        int Value = 1;
    };
    std::any Save() const override { return Obj->Value; }
    // An empty Saved resets Value to its initial 1. Writing through the existing Obj, not
    // replacing it, keeps outside pointers to it valid.
    void Restore(const std::any& Saved) override { Obj->Value = Saved.has_value() ? std::any_cast<int>(Saved) : 1; }
    std::unique_ptr<TObj> Obj = std::make_unique<TObj>();
};

TEST(GridEnvironment, RestorePutsBackWhatWasSavedAndResetsWhatWasMadeSince) {
    TGridEnvironmentVz env;
    auto& r = env.Part<TRoutinesPart>();
    EXPECT_EQ(&r, &env.Part<TRoutinesPart>()) << "one part of a kind";
    r.Limit = 20;
    r.Routine = [] { return 7; };
    const TGridEnvironmentVz::TSavedVz saved = env.Save();

    r.Limit = 30;
    r.Name = "changed";
    r.Routine = nullptr;
    // Must precede the Part call below, which makes the part: this shows the save held nothing for
    // it.
    EXPECT_EQ(env.FindPart<TObjectPartForTest>(), nullptr);
    auto& o = env.Part<TObjectPartForTest>();  // made after the save
    TObjectPartForTest::TObj* obj = o.Obj.get();
    obj->Value = 5;

    env.Restore(saved);
    EXPECT_EQ(r.Limit, 20);
    EXPECT_EQ(r.Name, "made");
    // Fatal on failure, because calling an empty std::function throws.
    ASSERT_TRUE(r.Routine);
    EXPECT_EQ(r.Routine(), 7);
    EXPECT_EQ(env.FindPart<TObjectPartForTest>(), &o) << "a part made since stays, in the state it is made with";
    EXPECT_EQ(o.Obj.get(), obj);
    EXPECT_EQ(obj->Value, 1);
}

TEST(GridEnvironment, TheTextPositionRoutineLivesInTheProcessEnvironment) {
    // the test entry point's guard puts it back after this test
    TextPosFuncVz = [](const String&, const String&, bool, Integer, bool) -> Integer { return 42; };
    const TGridEnvironmentVz::TSavedVz saved = GridEnvironmentVz().Save();
    // Cleared so that the 42 below can only come from Restore.
    TextPosFuncVz = nullptr;
    GridEnvironmentVz().Restore(saved);
    ASSERT_NE(TextPosFuncVz, nullptr);
    EXPECT_EQ(TextPosFuncVz(u"a"_S, u"a"_S, true, 1, false), 42);
}

}  // namespace

// The option rules on their own, over a stand-in for their grid that makes no window: the base
// grid's options derived from the grid's stored ones, and dgColumnResize kept together with the
// pair dghColumnResize + dghColumnMove, one side moving only when the other changes.
#include "grid/dbgrid/optionrulesvz.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct OptionRulesStandInHost : IDBGridOptionRulesHostVz {
    bool Rows = false, Cols = false, TabsOn = false, RowSel = false, Edit = false, AlwaysEditor = false;
    bool Extend = false, RowSizing = false, Bounds = false;
    TGridOptionsVz Engine;
    int EngineSets = 0;
    bool Resize = false, ResizeVz = false, Move = false;

    bool RowLines() override { return Rows; }
    bool ColLines() override { return Cols; }
    bool Tabs() override { return TabsOn; }
    bool RowSelect() override { return RowSel; }
    bool Editing() override { return Edit; }
    bool AlwaysShowEditor() override { return AlwaysEditor; }
    bool ExtendVertLines() override { return Extend; }
    bool RowSizingAllowed() override { return RowSizing; }
    bool GridBoundaries() override { return Bounds; }
    void SetEngineOptions(TGridOptionsVz Options) override {
        // The set is replaced whole, so an option left from an earlier update cannot linger in a
        // later comparison.
        Engine = Options;
        ++EngineSets;
    }
    bool ColumnResize() override { return Resize; }
    void SetColumnResize(bool Value) override { Resize = Value; }
    bool ColumnResizeVz() override { return ResizeVz; }
    bool ColumnMove() override { return Move; }
    // Both halves take one value here, so a half pair can only come from a test writing the fields
    // directly.
    void SetColumnResizeAndMove(bool Value) override { ResizeVz = Move = Value; }
};

class OptionRulesFeatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto host = std::make_unique<OptionRulesStandInHost>();
        // The raw pointer has to be taken before the move empties host; it is good only as long as
        // F keeps the host alive.
        H = host.get();
        F = std::make_unique<TDBGridOptionRulesVz>(std::move(host));
    }
    OptionRulesStandInHost* H = nullptr;
    std::unique_ptr<TDBGridOptionRulesVz> F;
};

TEST_F(OptionRulesFeatureTest, TheBaseGridsOptionsFollowTheGridsOwn) {
    F->UpdateEngineOptions();
    EXPECT_EQ(H->Engine, TGridOptionsVz{goThumbTrackingVz}) << "nothing on: thumb tracking alone";
    struct {
        const char* What;
        // A pointer to member lets one loop switch a different host field for each case.
        bool OptionRulesStandInHost::*Flag;
        TGridOptionsVz Expected;
    } cases[] = {
        {"row lines", &OptionRulesStandInHost::Rows,
         TGridOptionsVz{goThumbTrackingVz, goContraHorzBoundaryLineVz, goHorzLineVz, goFixedHorzLineVz}},
        {"column lines", &OptionRulesStandInHost::Cols,
         TGridOptionsVz{goThumbTrackingVz, goContraVertBoundaryLineVz, goVertLineVz, goFixedVertLineVz}},
        {"the grid's boundaries", &OptionRulesStandInHost::Bounds,
         TGridOptionsVz{goThumbTrackingVz, goContraHorzBoundaryLineVz, goContraVertBoundaryLineVz}},
        {"row sizing", &OptionRulesStandInHost::RowSizing, TGridOptionsVz{goThumbTrackingVz, goRowSizingVz}},
        {"extended vertical lines", &OptionRulesStandInHost::Extend,
         TGridOptionsVz{goThumbTrackingVz, goExtendVertLinesVz}},
        {"tabs", &OptionRulesStandInHost::TabsOn, TGridOptionsVz{goThumbTrackingVz, goTabsVz}},
        {"row select", &OptionRulesStandInHost::RowSel, TGridOptionsVz{goThumbTrackingVz, goRowSelectVz}},
        {"editing", &OptionRulesStandInHost::Edit, TGridOptionsVz{goThumbTrackingVz, goEditingVz}},
        {"the editor always shown", &OptionRulesStandInHost::AlwaysEditor,
         TGridOptionsVz{goThumbTrackingVz, goAlwaysShowEditorVz}},
        {"column sizing", &OptionRulesStandInHost::ResizeVz, TGridOptionsVz{goThumbTrackingVz, goColSizingVz}},
        {"column moving", &OptionRulesStandInHost::Move, TGridOptionsVz{goThumbTrackingVz, goColMovingVz}},
    };
    // Equality is on the whole set, so a flag that brings in an option too many fails as surely as
    // one that brings too few.
    for (const auto& c : cases) {
        H->*c.Flag = true;
        F->UpdateEngineOptions();
        EXPECT_EQ(H->Engine, c.Expected) << c.What;
        // Without this the flags would pile up: the row lines' options would still be there when
        // the column lines are compared.
        H->*c.Flag = false;
    }
    // dgColumnResize itself is no option of the base grid's.
    H->Resize = true;
    F->UpdateEngineOptions();
    EXPECT_EQ(H->Engine, TGridOptionsVz{goThumbTrackingVz});
}

TEST_F(OptionRulesFeatureTest, ColumnResizeAndThePairFollowEachOtherOnlyWhenOneChanges) {
    // The rule moves the other side of what is asked for; the side asked for is the grid's to store.
    struct Case {
        const char* What;
        bool Resize, ResizeVz, Move;           // stored before
        bool NewResize, NewResizeVz, NewMove;  // asked for
        bool Resized, Pair;                    // stored after
    };
    // In the first case everything stored is off and only Resize is asked for: the pair turns on
    // while the stored Resize stays false. In the fourth, Move is dropped from a whole pair, so
    // Resize goes off while the stored pair stays whole.
    for (const Case& c : {Case{"turned on takes the pair", false, false, false, true, false, false, false, true},
                          Case{"turned off drops the pair", true, true, true, false, true, true, true, false},
                          Case{"the pair made whole takes it", false, true, false, false, true, true, true, false},
                          Case{"half the pair gone drops it", true, true, true, true, true, false, false, true},
                          Case{"nothing of theirs changed", true, true, true, true, true, true, true, true},
                          Case{"a half pair stays half", false, true, false, false, true, false, false, false}}) {
        // All three fields are written afresh, since the rule may have changed them in the case
        // before.
        H->Resize = c.Resize;
        H->ResizeVz = c.ResizeVz;
        H->Move = c.Move;
        F->ApplyColumnResizeRule(c.NewResize, c.NewResizeVz, c.NewMove);
        EXPECT_EQ(H->Resize, c.Resized) << c.What;
        // The pair counts only when whole, so the third case, with ResizeVz stored but not Move,
        // expects false.
        EXPECT_EQ(H->ResizeVz && H->Move, c.Pair) << c.What;
    }
}

}  // namespace

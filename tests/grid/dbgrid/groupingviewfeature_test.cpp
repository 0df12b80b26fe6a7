// The group rows at work on their own, over a stand-in for their grid that makes no window and the
// grouping models over an in-memory table: the current row's node, the group and footer rows'
// heights, a changed look measured again, and a group's records marked by its indicator.
#include "grid/dbgrid/groupingviewvz.h"
#include "support/groupstestgrid.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace groupstest;

namespace {

// What the marking of a group's records did, kept apart from the stand-in host: a handler that
// frees the grid frees the feature and its host with it.
struct MarkingLog {
    bool Allowed = true;
    bool TableOpen = true;
    int ReadViewNo = -1;
    int Reads = 0;  // entered and not left
    std::vector<int> Marked;
    int Begins = 0;
    int Ends = 0;
    int Invalidates = 0;
    bool GridFreed = false;
    // The application's handler run as a record is marked (its view number), and as the marks end.
    std::function<void(int)> OnMark;
    std::function<void()> OnEnd;
};

struct GroupingViewStandInHost : IDBGridGroupingViewHostVz {
    TGridDataGroupsVz* Groups = nullptr;
    bool Works = true;
    bool DestroyingNow = false;
    int Invalidates = 0;
    int Current = 0;
    int Top = 1;  // a title row above the data
    std::vector<int> Heights;
    int Std = 20;
    std::map<TGridDataGroupLevelVz*, int> LevelHeights;
    int FooterHeight = 33;
    int NodeMeasures = 0;
    bool ParamsAsked = false;
    bool Panel = false;
    bool FooterSized = false;
    int FooterUpdates = 0;
    std::function<void()> OnMeasure;  // an application's handler run while a row is measured

    TGridDataGroupsVz* WorkingGrouping() override { return Works ? Groups : nullptr; }
    bool Destroying() override { return DestroyingNow; }
    void Invalidate() override {
        ++Invalidates;
        if (Log) ++Log->Invalidates;
    }
    int CurrentDataRow() override { return Current; }
    int TopDataOffset() override { return Top; }
    int RowCount() override { return int(Heights.size()); }
    int RowHeights(int ARow) override { return Heights.at(ARow); }
    void SetRowHeights(int ARow, int Height) override { Heights.at(ARow) = Height; }
    int StdDefaultRowHeight() override { return Std; }
    int LevelRowHeight(TGridDataGroupLevelVz* Level) override {
        auto it = LevelHeights.find(Level);
        return it != LevelHeights.end() ? it->second : Std;
    }
    int NodeRowHeight(TGroupDataTreeNodeVz*) override {
        ++NodeMeasures;
        if (OnMeasure) OnMeasure();
        return FooterHeight;
    }
    bool GroupRowParamsAsked() override { return ParamsAsked; }
    bool RowPanelMode() override { return Panel; }
    bool FooterRowsSized() override { return FooterSized; }
    void UpdateGroupFooterRowHeights() override { ++FooterUpdates; }

    // A press: at grid column 1 (data column 0, the first visible) of the row the test names, whose
    // cell spans Cell; grid column 0 is the indicator.
    TGridCoord Pressed{1, 1};
    TRect Cell{100, 0, 200, 20};
    bool Mirrored = false;
    TGridCoord MouseCoord(int, int) override { return Pressed; }
    int GridColToDataCol(int ACol) override { return ACol - 1; }
    int FirstVisibleGridCol() override { return 1; }
    TRect CellRect(int, int) override { return Cell; }
    int LeftCol() override { return 1; }
    bool RightToLeft() override { return Mirrored; }

    MarkingLog* Log = nullptr;
    bool RecordMarkingAllowed() override { return Log->Allowed; }
    void BeginMarking() override { ++Log->Begins; }
    void EndMarking(bool& Alive) override {
        MarkingLog* log = Log;  // this host goes with a freed grid
        ++log->Ends;
        if (log->OnEnd) log->OnEnd();
        Alive = !log->GridFreed;
    }
    bool EnterRecordRead(int ViewNo) override {
        if (!Log->TableOpen) return false;
        Log->ReadViewNo = ViewNo;
        ++Log->Reads;
        return true;
    }
    void LeaveRecordRead() override { --Log->Reads; }
    void MarkReadRecord(bool Mark, bool& Alive) override {
        MarkingLog* log = Log;
        EXPECT_TRUE(Mark);
        log->Marked.push_back(log->ReadViewNo);
        // A grid gone leaves the read entered to this.
        auto after = [log, &Alive] {
            Alive = !log->GridFreed;
            if (!Alive) --log->Reads;
        };
        try {
            if (log->OnMark) log->OnMark(log->ReadViewNo);
        } catch (...) {
            after();
            throw;
        }
        after();
    }
};

class GroupingViewFeatureTest : public ::testing::Test {
protected:
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    TOwned<TTestGroupGrid> Grid = NewOwned<TTestGroupGrid>(nullptr);
    GroupingViewStandInHost* H = nullptr;
    std::unique_ptr<TDBGridGroupingViewVz> F;
    TGridDataGroupLevelVz* Level = nullptr;
    MarkingLog Marks;

    void SetUp() override {
        T->FieldDefs()->Add(u"Shop"_S, ftString, 10);
        T->FieldDefs()->Add(u"Qty"_S, ftInteger);
        T->CreateDataSet();
        for (const char16_t* S : {u"A", u"A", u"B", u"C", u"C"}) T->AppendRecord({String::fromUtf16(S), 1});
        Grid->Columns->Add(T.get(), u"Shop"_S);
        Grid->Columns->Add(T.get(), u"Qty"_S);
        Grid->Bind(T.get());
        Grid->Groups->SetDefaultStateExpanded(true);
        Level = Grid->Groups->GroupLevels()->Add();
        Level->SetColumn(Grid->Columns->Items(0));
        Grid->Groups->SetActive(true);
        auto host = std::make_unique<GroupingViewStandInHost>();
        H = host.get();
        H->Groups = Grid->Groups.get();
        H->Log = &Marks;
        F = std::make_unique<TDBGridGroupingViewVz>(std::move(host));
        LayRows();
    }
    TGridGroupDataTreeVz* Tree() { return Grid->Tree(); }
    // The grid's rows: the title row and a row per listed node, all of the height Height.
    void LayRows(int Height = 20) { H->Heights.assign(1 + Tree()->FlatVisibleCount(), Height); }
    // The heights the data rows should have: group rows Group, footer rows Footer, records Record.
    std::vector<int> Expected(int Group, int Footer, int Record) {
        std::vector<int> e{H->Heights.front()};
        for (int r = 0; r < Tree()->FlatVisibleCount(); ++r)
            switch (Tree()->FlatVisibleNodeType(r)) {
            case dntDataGroupVz: e.push_back(Group); break;
            case dntDataGroupFooterVz: e.push_back(Footer); break;
            default: e.push_back(Record); break;
            }
        return e;
    }
};

TEST_F(GroupingViewFeatureTest, TheCurrentNodeIsTheNodeOfTheCurrentDataRow) {
    ASSERT_EQ(DumpFlat(Tree()), "G:A r0 r1 G:B r2 G:C r3 r4");
    struct {
        int Row;
        TGroupDataTreeNodeTypeVz Type;
        int ViewNo;  // the record's view number, or the group's first record's
    } cases[] = {{0, dntDataGroupVz, 0}, {1, dntDataSetRecordVz, 0}, {4, dntDataSetRecordVz, 2},
                 {5, dntDataGroupVz, 3}, {7, dntDataSetRecordVz, 4}};
    for (const auto& c : cases) {
        H->Current = c.Row;
        TGroupDataTreeNodeVz* n = F->CurNode();
        ASSERT_NE(n, nullptr) << "row " << c.Row;
        EXPECT_EQ(n->NodeType(), c.Type) << "row " << c.Row;
        EXPECT_EQ(n->RowRecordViewNo(), c.ViewNo) << "row " << c.Row;
        EXPECT_EQ(F->NodeOfRow(c.Row), n);
    }
    for (int outside : {-1, 8, 100}) {
        H->Current = outside;
        EXPECT_EQ(F->CurNode(), nullptr) << "row " << outside;
    }
    H->Current = 1;
    H->Works = false;
    EXPECT_EQ(F->CurNode(), nullptr) << "no node while the grid shows no group rows";
}

TEST_F(GroupingViewFeatureTest, GroupRowsTakeTheirLevelsHeightsAndGiveThemUpAgain) {
    H->Works = false;
    EXPECT_FALSE(F->ApplyRowHeights()) << "without grouping the rows are the grid's";
    H->Works = true;
    LayRows(27);
    EXPECT_FALSE(F->ApplyRowHeights()) << "no row has a height of its own";
    EXPECT_EQ(H->Heights, std::vector<int>(H->Heights.size(), 27)) << "the rows stay as the grid made them";
    EXPECT_FALSE(F->OwnRowHeights());

    H->LevelHeights[Level] = 35;
    EXPECT_TRUE(F->ApplyRowHeights());
    EXPECT_TRUE(F->OwnRowHeights());
    EXPECT_EQ(H->Heights, Expected(35, 0, 20)) << "group rows their level's, records the standard height";
    EXPECT_EQ(H->NodeMeasures, 0) << "a level's height is measured once for all its rows";

    // The level's height given up: the rows go back to the standard height once, then stay the grid's.
    H->LevelHeights.clear();
    EXPECT_TRUE(F->ApplyRowHeights());
    EXPECT_FALSE(F->OwnRowHeights());
    EXPECT_EQ(H->Heights, Expected(20, 0, 20));
    EXPECT_FALSE(F->ApplyRowHeights());

    // A row panel's height is no group row's: the group rows keep the standard one.
    H->Panel = true;
    EXPECT_TRUE(F->ApplyRowHeights());
    EXPECT_EQ(H->Heights, Expected(20, 0, 20));
}

TEST_F(GroupingViewFeatureTest, FooterRowsAreMeasuredOncePerFooter) {
    TGridDataGroupFooterVz* footer = Grid->Groups->Footers()->Add();
    footer->SetVisible(true);
    footer->ColumnItems()->Items(1)->SetValueType(gfvSumVz);
    LayRows();
    int footerRows = 0;
    for (int r = 0; r < Tree()->FlatVisibleCount(); ++r) footerRows += Tree()->FlatVisibleNodeType(r) == dntDataGroupFooterVz;
    ASSERT_GT(footerRows, 1) << DumpFlat(Tree());

    H->FooterSized = true;
    EXPECT_TRUE(F->ApplyRowHeights());
    EXPECT_EQ(H->FooterUpdates, 1);
    EXPECT_EQ(H->NodeMeasures, 1) << "one footer definition, measured once for all its rows";
    EXPECT_EQ(H->Heights, Expected(20, 33, 20));
}

TEST_F(GroupingViewFeatureTest, AHandlerThatEndsTheGroupingWhileARowIsMeasuredEndsTheHeights) {
    TGridDataGroupFooterVz* footer = Grid->Groups->Footers()->Add();
    footer->SetVisible(true);
    LayRows();
    H->FooterSized = true;
    H->OnMeasure = [this] { H->Works = false; };
    EXPECT_TRUE(F->ApplyRowHeights()) << "the rows are laid out anew by the grid";
    EXPECT_EQ(H->Heights, std::vector<int>(H->Heights.size(), 20)) << "no height set after the grouping ended";
}

TEST_F(GroupingViewFeatureTest, AChangedLookRepaintsAndMeasuresTheGroupRowsAgain) {
    H->LevelHeights[Level] = 31;
    F->LookChanged();
    EXPECT_EQ(H->Invalidates, 1);
    EXPECT_EQ(H->Heights, Expected(31, 0, 20));

    // A grid being destroyed repaints only.
    H->LevelHeights[Level] = 45;
    H->DestroyingNow = true;
    F->LookChanged();
    EXPECT_EQ(H->Invalidates, 2);
    EXPECT_EQ(H->Heights, Expected(31, 0, 20));

    // Without grouping nothing is measured either.
    H->DestroyingNow = false;
    H->Works = false;
    F->LookChanged();
    EXPECT_EQ(H->Invalidates, 3);
    EXPECT_EQ(H->Heights, Expected(31, 0, 20));
}

TEST_F(GroupingViewFeatureTest, TheIndentTakesAStepPerActiveLevel) {
    const int step = TDBGridGroupingViewVz::IndentStep;
    F->UpdateIndent();
    EXPECT_EQ(F->ExtraFirstColumnWidth(), step) << "one level, its rows shifted";
    Grid->Groups->GroupLevels()->Add()->SetColumn(Grid->Columns->Items(1));
    F->UpdateIndent();
    EXPECT_EQ(F->ExtraFirstColumnWidth(), 2 * step);
    Grid->Groups->SetShiftFolldataGroupRow(false);
    F->UpdateIndent();
    EXPECT_EQ(F->ExtraFirstColumnWidth(), step) << "the deepest level's rows unshifted";
    H->Works = false;
    F->UpdateIndent();
    EXPECT_EQ(F->ExtraFirstColumnWidth(), 0) << "no indent without grouping";
}

TEST_F(GroupingViewFeatureTest, APressOnAGroupRowsSignOpensOrShutsItsGroup) {
    ASSERT_EQ(DumpFlat(Tree()), "G:A r0 r1 G:B r2 G:C r3 r4");
    struct {
        const char* What;
        TMouseButton Button;
        TShiftState Shift;
        int GridCol, DataRow, X;
        bool Mirrored;
        bool Taken;
        const char* Rows;  // the listed rows after the press
    } cases[] = {
        {"on the sign", mbLeft, {}, 1, 0, 105, false, true, "G:A G:B r2 G:C r3 r4"},
        {"right of the sign", mbLeft, {}, 1, 0, 130, false, false, "G:A r0 r1 G:B r2 G:C r3 r4"},
        {"with the right button", mbRight, {}, 1, 0, 105, false, false, "G:A r0 r1 G:B r2 G:C r3 r4"},
        {"on a record's row", mbLeft, {}, 1, 1, 105, false, false, "G:A r0 r1 G:B r2 G:C r3 r4"},
        {"on the indicator", mbLeft, {}, 0, 0, 105, false, false, "G:A r0 r1 G:B r2 G:C r3 r4"},
        {"mirrored, at the cell's right end", mbLeft, {}, 1, 3, 195, true, true, "G:A r0 r1 G:B G:C r3 r4"},
        {"mirrored, at its left end", mbLeft, {}, 1, 3, 105, true, false, "G:A r0 r1 G:B r2 G:C r3 r4"},
        {"with Ctrl: every group of its level", mbLeft, TShiftState{ssCtrl}, 1, 5, 105, false, true, "G:A G:B G:C"},
    };
    for (const auto& c : cases) {
        Level->ExpandNodes();
        H->Pressed = TGridCoord{c.GridCol, H->Top + c.DataRow};
        H->Mirrored = c.Mirrored;
        EXPECT_EQ(F->SignMouseDown(c.Button, c.Shift, c.X, 10), c.Taken) << c.What;
        EXPECT_EQ(DumpFlat(Tree()), c.Rows) << c.What;
    }
    Level->ExpandNodes();
    H->Works = false;
    H->Pressed = TGridCoord{1, H->Top};
    EXPECT_FALSE(F->SignMouseDown(mbLeft, {}, 105, 10)) << "no group rows without grouping";
}

// A press on a group row's indicator marks the group's records, each read from the table while it
// is marked, in one bracket of marks, and repaints; the application's handlers run by the marking may
// close the table (the marking stops there), raise (the read is left and the bracket ended), or free
// the grid with this feature (nothing of it is touched then).
TEST_F(GroupingViewFeatureTest, MarkingAGroupsRecordsStopsWhereTheHandlersEndIt) {
    ASSERT_EQ(DumpFlat(Tree()), "G:A r0 r1 G:B r2 G:C r3 r4");
    TGroupDataTreeNodeVz* groupA = F->NodeOfRow(0);
    TGroupDataTreeNodeVz* groupC = F->NodeOfRow(5);
    EXPECT_TRUE(F->MarkGroupRecords(groupC));
    EXPECT_EQ(Marks.Marked, (std::vector<int>{3, 4}));
    EXPECT_EQ(Marks.Begins, 1);
    EXPECT_EQ(Marks.Ends, 1);
    EXPECT_EQ(Marks.Reads, 0) << "every read left";
    EXPECT_EQ(F->ReadNode(), nullptr);
    EXPECT_EQ(Marks.Invalidates, 1);

    // Not allowed, or no node: nothing.
    Marks = {};
    Marks.Allowed = false;
    EXPECT_TRUE(F->MarkGroupRecords(groupA));
    EXPECT_TRUE(F->MarkGroupRecords(nullptr));
    EXPECT_TRUE(Marks.Marked.empty());
    EXPECT_EQ(Marks.Begins + Marks.Invalidates, 0);

    // The table closed by a handler: the marking stops, the bracket ends and the grid repaints.
    Marks = {};
    Marks.OnMark = [this](int) { Marks.TableOpen = false; };
    EXPECT_TRUE(F->MarkGroupRecords(groupA));
    EXPECT_EQ(Marks.Marked, (std::vector<int>{0}));
    EXPECT_EQ(Marks.Ends, 1);
    EXPECT_EQ(Marks.Reads, 0);
    EXPECT_EQ(Marks.Invalidates, 1);

    // A handler raises: the read is left, the bracket ends, the error passes on.
    Marks = {};
    Marks.OnMark = [](int) { throw Exception(u"refused"_S); };
    EXPECT_THROW(F->MarkGroupRecords(groupA), Exception);
    EXPECT_EQ(Marks.Marked, (std::vector<int>{0}));
    EXPECT_EQ(Marks.Reads, 0);
    EXPECT_EQ(Marks.Ends, 1);
    EXPECT_EQ(F->ReadNode(), nullptr);
    EXPECT_EQ(Marks.Invalidates, 0);

    // The marks' end frees the grid: no repaint of a grid gone.
    Marks = {};
    Marks.OnEnd = [this] {
        Marks.GridFreed = true;
        F.reset();
    };
    EXPECT_FALSE(F->MarkGroupRecords(groupC));
    EXPECT_EQ(F, nullptr);
    EXPECT_EQ(Marks.Marked, (std::vector<int>{3, 4}));
    EXPECT_EQ(Marks.Invalidates, 0);
}

TEST_F(GroupingViewFeatureTest, AMarkHandlerThatFreesTheGridEndsTheMarkingThere) {
    TGroupDataTreeNodeVz* groupA = F->NodeOfRow(0);
    Marks.OnMark = [this](int) {
        Marks.GridFreed = true;
        F.reset();
    };
    TDBGridGroupingViewVz* f = F.get();
    EXPECT_FALSE(f->MarkGroupRecords(groupA));
    EXPECT_EQ(F, nullptr);
    EXPECT_EQ(Marks.Marked, (std::vector<int>{0})) << "no record marked after the grid went";
    EXPECT_EQ(Marks.Reads, 0) << "the read left by the grid's side";
    EXPECT_EQ(Marks.Ends, 0);
    EXPECT_EQ(Marks.Invalidates, 0);
}

}  // namespace

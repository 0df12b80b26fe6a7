// The grid's selection object on its own, over a stand-in for its grid with no grid and no window:
// the kinds of selection a grid allows, dropping or clearing a selection, the cell tests of
// painting and of the cells outside the data, and a Shift range of records stepped over a table.
#include "grid/dbgrid/selectionfeaturevz.h"
#include "grid/memtable/memtablevz.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests drive the selection object through a host that answers from plain fields, so a test
// changes the grid's behaviour by setting a flag and then asking again. The fixture's S owns the
// host, while G is a borrowed pointer into it and Owner points back from host to S. Most tests
// place the table's current record, mark or step, and read the result as a string of Ids. The
// table's current record is shared state: the marking, stepping and painting calls work on it, and
// some helpers move it.
struct StandInColumn : ISelectionColumnVz {
    int Index = 0;
    int SelectionIndex() override { return Index; }
    bool SelectionVisible() override { return true; }
};

// A grid as the selection object sees it: four columns, an in-memory table of six records (Id 1 to
// 6), its options, the row being painted, and a log of what it was told.
struct StandInGrid : ISelectionFeatureHostVz {
    // The columns get indexes 0 to 3 to match their places in the vector, so the index a column
    // reports is the one SelColumn finds it by.
    StandInGrid() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->CreateDataSet();
        for (int i = 1; i <= 6; ++i) T->AppendRecord({Variant(i)});
        for (int i = 0; i < 4; ++i) Columns[size_t(i)].Index = i;
    }
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    // The vector keeps its size after construction, because the tests hand out addresses of its
    // elements and a reallocation would leave those dangling.
    std::vector<StandInColumn> Columns = std::vector<StandInColumn>(4);
    bool MultiSelect = true;
    bool RowSelect = false;
    bool ClearsOnMove = true;
    bool FooterRow = false;
    // Counts calls of SelDropped, by which the tests see whether the grid was told to repaint.
    int Dropped = 0;

    // The object that owns this host, as the grid answers through it.
    TDBGridSelectionFeatureVz* Owner = nullptr;
    // Asks Owner at each call instead of keeping a pointer, so it follows MakeSelection and
    // Release. Owner must be set before this is called.
    TDBGridVzSelection* SelSelection() override { return Owner->Selection(); }
    TBookmarkListVz* SelSelectedRows() override { return Owner->SelectedRows(); }
    TDataSet* SelDataSet() override { return T.get(); }
    bool SelDataLinkActive() override { return T->Active(); }
    bool SelDestroying() override { return false; }
    int SelColumnCount() override { return int(Columns.size()); }
    // The index is not checked here, so a caller has to compare it with SelColumnCount first; only
    // 0 to 3 are valid.
    ISelectionColumnVz* SelColumn(int Index) override { return &Columns[size_t(Index)]; }
    void SelSelectionChanged() override {}
    void SelChanged(const TSelChangeVz&) override {}
    void SelCleared() override {}
    void SelRowsItemChanged(const TBookmark&, TListNotification) override {}
    // With no cell layout to consult, each range gets the same rectangle of -1 values.
    TGridRect SelGridRect(const TSelRangeVz&) override { return TGridRect{-1, -1, -1, -1}; }
    bool SelMultiSelect() override { return MultiSelect; }
    bool SelRowSelect() override { return RowSelect; }
    bool SelClearsOnMove() override { return ClearsOnMove; }
    bool SelReadRowIsGroupFooter() override { return FooterRow; }
    void SelDropped() override { ++Dropped; }
};

class SelectionFeatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto host = std::make_unique<StandInGrid>();
        // The raw pointer is taken before the move below, which leaves host empty.
        G = host.get();
        S = std::make_unique<TDBGridSelectionFeatureVz>(std::move(host));
        // Set before the selection is made, since the host's answers about the selection
        // dereference Owner.
        G->Owner = S.get();
        S->MakeSelection();
        S->Selection()->LinkActiveChanged(true);  // as the grid does when its data link opens
    }
    // Leaves the table standing on the record asked for; a caller that needs the old position must
    // save and restore it, as Marked does.
    TBookmark Bm(int Id) {
        G->T->Locate(u"Id"_S, Variant(Id), {});
        return G->T->Bookmark();
    }
    // The marked records' Ids in table order, as "2,3"; the current record stays.
    std::string Marked() {
        // Each Bm call in the loop moves the table, so without this bookmark a later Step would
        // start from the wrong record.
        const TBookmark here = G->T->Bookmark();
        std::string s;
        for (int id = 1; id <= 6; ++id)
            if (S->SelectedRows()->IndexOf(Bm(id)) >= 0) s += (s.empty() ? "" : ",") + std::to_string(id);
        G->T->GotoBookmark(here);
        return s;
    }
    // Steps the table's current record by Dir as the grid's Shift+arrow does.
    void Step(int Dir, bool Extending = true) {
        // Must run while the table is still on the record being left; its result is handed to
        // RangeAfterStep once the table has moved.
        const bool reached = S->RangeBeforeStep(Extending, Dir, true);
        G->T->MoveBy(Dir);
        S->RangeAfterStep(reached, true);
    }
    StandInGrid* G = nullptr;
    std::unique_ptr<TDBGridSelectionFeatureVz> S;
};

TEST_F(SelectionFeatureTest, AllowsAKindByTheGridsOptionsAndTheAllowedSet) {
    struct Case {
        bool Multi, RowSelect;
        TDBGridVzAllowedSelections Allowed;
        TDBGridVzSelectionType Kind;
        bool Expected;
    };
    // gstNon is not in this set, yet the first case expects it to be allowed: having no selection
    // needs no permission.
    const TDBGridVzAllowedSelections all{gstRecordBookmarks, gstRectangle, gstColumns, gstAll};
    for (const Case& c : {Case{false, false, all, gstNon, true}, Case{false, false, all, gstRecordBookmarks, false},
                          Case{true, false, all, gstRectangle, true}, Case{true, true, all, gstRectangle, false},
                          Case{true, true, all, gstColumns, false}, Case{true, true, all, gstRecordBookmarks, true},
                          Case{true, false, {gstRecordBookmarks}, gstAll, false},
                          Case{true, true, {gstAll}, gstAll, true}}) {
        // Both flags and the allowed set are replaced for each case, so no case depends on the one
        // before it.
        G->MultiSelect = c.Multi;
        G->RowSelect = c.RowSelect;
        S->SetAllowedSelections(c.Allowed);
        EXPECT_EQ(S->IsSelectionTypeAllowed(c.Kind), c.Expected)
            << "multi " << c.Multi << " row select " << c.RowSelect << " kind " << int(c.Kind);
    }
}

TEST_F(SelectionFeatureTest, NarrowingTheAllowedSetDropsASelectionOfAKindNoLongerAllowed) {
    S->Selection()->Columns()->Select(&G->Columns[1], false);
    ASSERT_EQ(S->Selection()->SelectionType(), gstColumns);
    S->SetAllowedSelections({gstColumns, gstAll});
    EXPECT_EQ(S->Selection()->SelectionType(), gstColumns) << "still allowed";
    // The set no longer holds gstColumns, so the selected column is dropped by this call alone,
    // with no Reset.
    S->SetAllowedSelections({gstRecordBookmarks});
    EXPECT_EQ(S->Selection()->SelectionType(), gstNon);
}

TEST_F(SelectionFeatureTest, ResetDropsEverySelectionAndTheRangeAndRepaintsOnlyWhenOneWasThere) {
    S->Reset();
    EXPECT_EQ(G->Dropped, 0) << "nothing was selected";
    G->T->Locate(u"Id"_S, Variant(2), {});
    // Steps from record 2 to 3, which marks both the anchor and the record reached.
    Step(1);
    ASSERT_EQ(Marked(), "2,3");
    ASSERT_TRUE(S->Range()->Selecting);
    S->Reset();
    EXPECT_EQ(Marked(), "");
    EXPECT_FALSE(S->Range()->Selecting);
    EXPECT_EQ(S->Selection()->SelectionType(), gstNon);
    S->Selection()->Columns()->Select(&G->Columns[3], false);
    // Earlier calls may have raised the counter, so only the difference across the next Reset is
    // tested.
    const int before = G->Dropped;
    S->Reset();
    EXPECT_EQ(S->Selection()->SelectionType(), gstNon);
    EXPECT_EQ(G->Dropped, before + 1) << "the grid repaints what showed the columns";
}

TEST_F(SelectionFeatureTest, AMoveClearsTheSelectionOnlyWhereTheGridSaysSoAndAlwaysEndsTheRange) {
    G->T->Locate(u"Id"_S, Variant(1), {});
    Step(1);
    G->ClearsOnMove = false;
    // The range ends although the marks stay, so a later Shift step would begin a new range from
    // its own anchor.
    S->ClearIfAllowed();
    EXPECT_EQ(Marked(), "1,2") << "a grid that keeps its selection keeps it";
    EXPECT_FALSE(S->Range()->Selecting);
    G->ClearsOnMove = true;
    // Marked put the table back on record 2, so this goes to 3 with Extending false and the host
    // now permitting the clearing.
    Step(1, false);
    EXPECT_EQ(Marked(), "") << "a step without Shift clears it";
}

TEST_F(SelectionFeatureTest, AShiftRangeMarksWhatItReachesAndGivesBackWhatItLeaves) {
    G->T->Locate(u"Id"_S, Variant(4), {});
    // Record 4 is marked on its own before the range starts, to show what happens to an earlier
    // mark the range passes over.
    S->SelectedRows()->SetCurrentRowSelected(true);
    G->T->Locate(u"Id"_S, Variant(2), {});
    Step(1);
    Step(1);
    Step(1);
    EXPECT_EQ(Marked(), "2,3,4,5");
    // The two steps back go from 5 to 4 to 3. Records 5 and 4 take the state anchor 2 had before
    // the range, which was unmarked, so 4 also loses the mark it had on its own.
    Step(-1);
    Step(-1);
    EXPECT_EQ(Marked(), "2,3") << "stepping back gives the rows left the anchor's state from before the range";
    EXPECT_EQ(G->T->FieldByName(u"Id"_S)->AsInteger(), 3);

    // A range that unselects (Ctrl, or a grid that keeps its selection) from a marked anchor.
    S->Range()->Selecting = false;
    S->Range()->AntiSelection = true;
    // Goes from 3 to 4 and unmarks the anchor as well, leaving 2. Stepping back then gives record
    // 4 the mark that 3 had, while 3 stays unmarked.
    Step(1);
    EXPECT_EQ(Marked(), "2") << "from a marked record the range unmarks what it reaches";
    Step(-1);
    EXPECT_EQ(Marked(), "2,4") << "the record left behind takes the marked anchor's state";
}

TEST_F(SelectionFeatureTest, PaintingAsksTheSelectionForTheRecordBeingReadButNotOnAFooterRow) {
    EXPECT_FALSE(S->DataCellSelectedForPaint(0)) << "nothing selected";
    G->T->Locate(u"Id"_S, Variant(3), {});
    S->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_TRUE(S->DataCellSelectedForPaint(2));
    G->FooterRow = true;
    EXPECT_FALSE(S->DataCellSelectedForPaint(2)) << "a group footer row shows no record";
    G->FooterRow = false;
    // Only the table's current record changes here; the mark on 3 remains, and the answer follows
    // the record being read.
    G->T->Locate(u"Id"_S, Variant(4), {});
    EXPECT_FALSE(S->DataCellSelectedForPaint(2));
    G->MultiSelect = false;
    // Back on the marked record, so that the refusal below can only come from MultiSelect being
    // off.
    G->T->Locate(u"Id"_S, Variant(3), {});
    EXPECT_FALSE(S->DataCellSelectedForPaint(2)) << "a grid that selects one record paints no marks";
    G->MultiSelect = true;
    S->Selection()->Columns()->Select(&G->Columns[1], false);
    G->FooterRow = true;
    EXPECT_TRUE(S->DataCellSelectedForPaint(1)) << "a selected column is selected on every row";
    EXPECT_FALSE(S->DataCellSelectedForPaint(0));
}

TEST_F(SelectionFeatureTest, CellsOutsideTheDataFollowTheSelectedColumnsAndTheIndicatorTheMarkedRecords) {
    // In the calls below, the first flag means the indicator column, the second a data row, and
    // the number is the column index.
    S->Selection()->Columns()->Select(&G->Columns[2], false);
    EXPECT_TRUE(S->OutsideDataCellSelected(false, false, 2)) << "the title of a selected column";
    EXPECT_FALSE(S->OutsideDataCellSelected(false, false, 1));
    EXPECT_FALSE(S->OutsideDataCellSelected(true, false, 2)) << "the indicator's title";
    EXPECT_FALSE(S->OutsideDataCellSelected(false, true, 2)) << "a data row is no cell outside the data";
    EXPECT_FALSE(S->OutsideDataCellSelected(false, false, 7)) << "no such column";
    // Record 5 is not marked at this point; the cell counts as selected because its column is.
    EXPECT_TRUE(S->DataRowCellSelected(false, Bm(5), 2));
    EXPECT_FALSE(S->DataRowCellSelected(true, Bm(5), 2)) << "the indicator shows marked records only";

    G->T->Locate(u"Id"_S, Variant(5), {});
    // Marking a record replaces the column selection, since the object holds one kind of selection
    // at a time.
    S->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_TRUE(S->DataRowCellSelected(true, Bm(5), -1));
    // Bm(4) has also moved the table to record 4.
    EXPECT_FALSE(S->DataRowCellSelected(true, Bm(4), -1));
    EXPECT_FALSE(S->OutsideDataCellSelected(false, false, 2)) << "the columns gave way to the records";

    S->Selection()->SelectAll();
    // The data row flag, which ruled out column 2 earlier, no longer matters once everything is
    // selected.
    EXPECT_TRUE(S->OutsideDataCellSelected(true, true, -1)) << "everything selected: every cell";
    EXPECT_TRUE(S->DataRowCellSelected(true, Bm(1), -1));
}

TEST_F(SelectionFeatureTest, ReleasedItHasNoSelectionAndAnswersNoCell) {
    // Everything is selected first, so a cell answering false after the release cannot do so
    // merely because nothing was selected.
    S->Selection()->SelectAll();
    S->Release();
    EXPECT_EQ(S->Selection(), nullptr);
    EXPECT_EQ(S->SelectedRows(), nullptr);
    EXPECT_FALSE(S->DataCellSelectedForPaint(0));
    EXPECT_FALSE(S->OutsideDataCellSelected(false, false, 0));
    // An empty bookmark names no record, and the call has to cope with that as well as with the
    // missing selection.
    EXPECT_FALSE(S->DataRowCellSelected(true, TBookmark(), 0));
    S->Reset();
    // ClearsOnMove is still true, so the host's setting does not turn this call away; it has to
    // handle the absent selection itself, without reporting a drop.
    S->ClearIfAllowed();
    EXPECT_EQ(G->Dropped, 0);
}

}  // namespace

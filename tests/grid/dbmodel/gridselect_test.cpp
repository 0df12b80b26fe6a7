// The selection model without a window: its kinds, the rectangle between two records of an
// in-memory table in bookmark order, the column list with its Shift ranges, the records' list, and
// what it asks its grid to repaint and to announce.
#include "grid/dbmodel/gridselectvz.h"
#include "grid/memtable/memtablevz.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using sdelka::test::MessageOf;

// A grid as its selection sees it: columns as tokens with their visibility, an in-memory table
// (its records sorted by Id descending, so bookmark order is not the order of adding), and a log
// of what the selection asked of it.
struct StandInSelectionGrid : ISelectionHostGridVz {
    StandInSelectionGrid() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->CreateDataSet();
        for (int i = 0; i < 6; ++i) T->AppendRecord({Variant(i)});
        Rows = NewOwned<TBookmarkListVz>(this);
        Selection = NewOwned<TDBGridVzSelection>(this);
        Selection->LinkActiveChanged(true);  // as the grid does when its data link opens
    }
    static TColumnVz* Token(int Index) {
        return reinterpret_cast<TColumnVz*>(static_cast<std::uintptr_t>(0x1000 + 16 * Index));
    }
    TBookmark Bm(int Id) {
        T->Locate(u"Id"_S, Variant(Id), {});
        return T->Bookmark();
    }

    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    TOwned<TBookmarkListVz> Rows;
    TOwned<TDBGridVzSelection> Selection;
    std::vector<bool> Visible = std::vector<bool>(6, true);
    bool LinkActive = true;
    int Changes = 0;
    std::vector<int> Repainted;  // columns
    int RectRepaints = 0;
    std::string ItemLog;

    TCustomDBGridVz* SelGrid() override { return nullptr; }
    TDBGridVzSelection* SelSelection() override { return Selection.get(); }
    TBookmarkListVz* SelSelectedRows() override { return Rows.get(); }
    TDataSet* SelDataSet() override { return T.get(); }
    bool SelDataLinkActive() override { return LinkActive && T->Active(); }
    bool SelDestroying() override { return false; }
    int SelColumnCount() override { return static_cast<int>(Visible.size()); }
    TColumnVz* SelColumn(int Index) override { return Token(Index); }
    int SelColumnIndex(TColumnVz* Column) override {
        return static_cast<int>((reinterpret_cast<std::uintptr_t>(Column) - 0x1000) / 16);
    }
    bool SelColumnVisible(TColumnVz* Column) override { return Visible[static_cast<size_t>(SelColumnIndex(Column))]; }
    void SelSelectionChanged() override { ++Changes; }
    void SelInvalidate() override {}
    void SelRepaintCurrentRow() override {}
    void SelRepaintColumn(TColumnVz* Column) override { Repainted.push_back(SelColumnIndex(Column)); }
    void SelRepaintRectangle(const TDBCell&, const TDBCell&, const TDBCell&, const TDBCell&) override { ++RectRepaints; }
    void SelRepaintInplaceEditor() override {}
    void SelShowEditorAfterClear() override {}
    void SelRowsItemChanged(const TBookmark&, TListNotification Action) override { ItemLog += Action == lnAdded ? "+" : "-"; }
    TGridRect SelRowsGridRect() override { return {}; }
    // The rectangle's corners as the selection hands them over: columns, and the Ids of its rows.
    TGridRect SelCellsGridRect(int LeftCol, int RightCol, const TBookmark& Top, const TBookmark& Bottom) override {
        return TGridRect{LeftCol, IdOf(Top), RightCol, IdOf(Bottom)};
    }
    TGridRect SelColumnsGridRect(int FirstIndex, int LastIndex) override { return TGridRect{FirstIndex, 0, LastIndex, 9}; }
    TGridRect SelAllGridRect() override { return TGridRect{0, 0, 5, 9}; }

    int IdOf(const TBookmark& B) {
        T->GotoBookmark(B);
        return T->FieldByName(u"Id"_S)->AsInteger();
    }
    // The selected columns as "1,3".
    std::string Cols() {
        std::string s;
        TDBGridVzSelectionCols* c = Selection->Columns();
        for (int i = 0; i < c->Count(); ++i) s += (i ? "," : "") + std::to_string(SelColumnIndex(c->Items(i)));
        return s;
    }
};

TEST(SelectionModel, RectangleRowsFollowTheTablesBookmarkOrder) {
    StandInSelectionGrid g;
    g.T->SetSortOrder(u"Id DESC"_S);  // Id 5 comes first
    TDBGridVzSelectionRect* r = g.Selection->Rect();
    r->Select(3, g.Bm(1), false);
    EXPECT_EQ(g.Selection->SelectionType(), gstNon) << "one cell is no selection";
    r->Select(1, g.Bm(4), true);
    EXPECT_EQ(g.Selection->SelectionType(), gstRectangle);
    EXPECT_EQ(g.IdOf(r->TopRow()), 4) << "Id 4 comes before Id 1 in the table's order";
    EXPECT_EQ(g.IdOf(r->BottomRow()), 1);
    EXPECT_EQ(r->LeftCol(), 1);
    EXPECT_EQ(r->RightCol(), 3);
    struct Case { int Col, Id; bool In; };
    for (const Case& c : {Case{1, 4, true}, Case{3, 1, true}, Case{2, 2, true}, Case{0, 2, false},
                          Case{4, 2, false}, Case{2, 5, false}, Case{2, 0, false}})
        EXPECT_EQ(g.Selection->DataCellSelected(c.Col, g.Bm(c.Id)), c.In) << c.Col << "," << c.Id;
    EXPECT_EQ(g.Selection->SelectionToGridRect(), (TGridRect{1, 4, 3, 1}));
    EXPECT_EQ(g.RectRepaints, 2) << "each move of a corner repaints through the grid";
    r->Select(3, g.Bm(1), true);  // back onto the anchor
    EXPECT_EQ(g.Selection->SelectionType(), gstNon);

    // A grid without open data answers no rectangle question.
    r->Select(1, g.Bm(4), true);
    g.LinkActive = false;
    EXPECT_EQ(MessageOf<Exception>([&] { r->TopRow(); }), u"Error in TDBGridVzSelectionRect.GetBottomRow"_S);
    EXPECT_EQ(MessageOf<Exception>([&] { r->RightCol(); }), u"Error in TDBGridVzSelectionRect.GetBottomRow"_S);
    EXPECT_EQ(MessageOf<Exception>([&] { g.Selection->DataCellSelected(2, TBookmark()); }),
              u"Error in function TDBGridVzSelectionRect.CellSelected"_S);
    EXPECT_THROW(g.Selection->SelectionToGridRect(), EInvalidGridOperationVz);
}

TEST(SelectionModel, ColumnShiftRangesSkipHiddenColumnsAndTakeBackOnlyWhatTheyAdded) {
    StandInSelectionGrid g;
    g.Visible[2] = false;
    TDBGridVzSelectionCols* c = g.Selection->Columns();
    c->Select(StandInSelectionGrid::Token(5), false);
    c->SelectShift(StandInSelectionGrid::Token(0));
    EXPECT_EQ(g.Cols(), "0,1,3,4,5") << "a hidden column is not taken into a range";
    EXPECT_EQ(g.Selection->SelectionType(), gstColumns);
    c->Select(StandInSelectionGrid::Token(1), false);
    c->Select(StandInSelectionGrid::Token(3), true);  // Ctrl-selected before the range
    c->SelectShift(StandInSelectionGrid::Token(5));
    EXPECT_EQ(g.Cols(), "1,3,4,5");
    c->SelectShift(StandInSelectionGrid::Token(3));  // narrowing keeps 3, which the range did not add
    EXPECT_EQ(g.Cols(), "1,3");
    EXPECT_EQ(g.Selection->SelectionToGridRect(), (TGridRect{1, 0, 3, 9}));
    // With the anchor unselected by Ctrl, a Shift range unselects.
    c->Select(StandInSelectionGrid::Token(0), false);
    c->SelectShift(StandInSelectionGrid::Token(4));
    c->InvertSelect(StandInSelectionGrid::Token(4));
    g.Repainted.clear();
    c->SelectShift(StandInSelectionGrid::Token(1));
    EXPECT_EQ(g.Cols(), "0");
    EXPECT_FALSE(g.Repainted.empty());
    c->InvertSelect(StandInSelectionGrid::Token(0));
    EXPECT_EQ(g.Selection->SelectionType(), gstNon) << "the last column taken away";
}

TEST(SelectionModel, MarkedRecordsMakeARecordSelectionAndUpdatesAnnounceOnce) {
    StandInSelectionGrid g;
    g.Selection->Columns()->Select(StandInSelectionGrid::Token(2), false);
    g.Changes = 0;
    g.Selection->BeginUpdate();
    g.T->Locate(u"Id"_S, Variant(2), {});
    g.Rows->SetCurrentRowSelectedValue(true);
    g.T->Locate(u"Id"_S, Variant(4), {});
    g.Rows->SetCurrentRowSelectedValue(true);
    EXPECT_EQ(g.Changes, 0) << "held back while updating";
    g.Selection->EndUpdate();
    EXPECT_EQ(g.Changes, 1);
    EXPECT_EQ(g.ItemLog, "++");
    EXPECT_EQ(g.Selection->SelectionType(), gstRecordBookmarks) << "marking records replaces the columns";
    EXPECT_EQ(g.Cols(), "");
    EXPECT_TRUE(g.Selection->DataCellSelected(0, g.Bm(4)));
    EXPECT_FALSE(g.Selection->DataCellSelected(0, g.Bm(3)));
    g.Selection->Clear();
    EXPECT_EQ(g.Rows->Count(), 0);
    EXPECT_EQ(g.Selection->SelectionType(), gstNon);
    g.Selection->SelectAll();
    EXPECT_TRUE(g.Selection->DataCellSelected(5, g.Bm(0)));
    EXPECT_EQ(g.Selection->SelectionToGridRect(), (TGridRect{0, 0, 5, 9}));
    g.Selection->LinkActiveChanged(false);
    EXPECT_EQ(g.Selection->SelectionType(), gstNon);
}

}  // namespace

// The selection model without a window: its kinds, the rectangle between two records of an
// in-memory table in bookmark order, the column list with its Shift ranges, the records' list, and
// what it asks its grid to repaint and to announce.
#include "grid/dbmodel/gridselectvz.h"
#include "grid/memtable/memtablevz.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using sdelka::test::MessageOf;

// A column as the selection keeps it: its place among the grid's columns and whether it shows.
struct StandInColumn : ISelectionColumnVz {
    int Index = 0;
    bool Visible = true;
    int SelectionIndex() override { return Index; }
    bool SelectionVisible() override { return Visible; }
};

// A grid as its selection sees it: six columns, an in-memory table (its records sorted by Id
// descending, so bookmark order is not the order of adding), and a log of what the selection told
// it.
struct StandInSelectionGrid : ISelectionHostGridVz {
    StandInSelectionGrid() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->CreateDataSet();
        for (int i = 0; i < 6; ++i) T->AppendRecord({Variant(i)});
        for (int i = 0; i < 6; ++i) Columns[size_t(i)].Index = i;
        Rows = NewOwned<TBookmarkListVz>(this);
        Selection = NewOwned<TDBGridVzSelection>(this);
        Selection->LinkActiveChanged(true);  // as the grid does when its data link opens
    }
    // Its lists go first and quietly, as a grid's do when it is freed.
    ~StandInSelectionGrid() {
        Destroying = true;
        Selection.reset();
        Rows.reset();
    }
    StandInColumn* Col(int Index) { return &Columns[size_t(Index)]; }
    // Moves the column at From to To, as a drag of its title does.
    void MoveColumn(int From, int To) {
        std::vector<StandInColumn*> order;
        for (StandInColumn& c : Columns)
            if (c.Index >= 0) order.push_back(&c);
        std::sort(order.begin(), order.end(), [](StandInColumn* x, StandInColumn* y) { return x->Index < y->Index; });
        StandInColumn* moved = order[size_t(From)];
        order.erase(order.begin() + From);
        order.insert(order.begin() + To, moved);
        for (size_t i = 0; i < order.size(); ++i) order[i]->Index = int(i);
    }
    TBookmark Bm(int Id) {
        T->Locate(u"Id"_S, Variant(Id), {});
        return T->Bookmark();
    }

    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    TOwned<TBookmarkListVz> Rows;
    TOwned<TDBGridVzSelection> Selection;
    std::vector<StandInColumn> Columns = std::vector<StandInColumn>(6);
    std::vector<int> ShownRanks;  // each record's place in the grid's own order; empty: the table's
    bool LinkActive = true;
    bool Destroying = false;
    int Changes = 0;
    std::vector<int> Repainted;  // columns
    std::vector<TSelChangeVz> Told;  // every change but a column's
    int Cleared = 0;
    std::string ItemLog;
    // The application's handlers of the two notices (the grid's OnSelectionChanged and
    // OnSelectedRowsItemChanged).
    std::function<void()> OnChanged;
    std::function<void()> OnItem;

    TDBGridVzSelection* SelSelection() override { return Selection.get(); }
    TBookmarkListVz* SelSelectedRows() override { return Rows.get(); }
    TDataSet* SelDataSet() override { return T.get(); }
    // A grid that shows its rows in an order of its own (grouped) reads the table in place.
    IMemTableVz* SelMemTable() override { return ShownRanks.empty() ? nullptr : T.get(); }
    std::vector<int> SelShownRanks() override { return ShownRanks; }
    bool SelDataLinkActive() override { return LinkActive && T->Active(); }
    bool SelDestroying() override { return Destroying; }
    // A column that left the grid has no index.
    int SelColumnCount() override {
        return int(std::count_if(Columns.begin(), Columns.end(), [](const StandInColumn& c) { return c.Index >= 0; }));
    }
    ISelectionColumnVz* SelColumn(int Index) override {
        for (StandInColumn& c : Columns)
            if (c.Index == Index) return &c;
        return nullptr;
    }
    void SelSelectionChanged() override {
        ++Changes;
        if (OnChanged) OnChanged();
    }
    void SelChanged(const TSelChangeVz& Change) override {
        if (Change.What == TSelChangeVz::scColumn) Repainted.push_back(Change.Column);
        else Told.push_back(Change);
    }
    void SelCleared() override { ++Cleared; }
    void SelRowsItemChanged(const TBookmark&, TListNotification Action) override {
        ItemLog += Action == lnAdded ? "+" : "-";
        if (OnItem) OnItem();
    }
    // The range as the selection hands it over: columns, and for a rectangle the Ids of its rows.
    TGridRect SelGridRect(const TSelRangeVz& R) override {
        switch (R.Kind) {
        case gstRectangle: return TGridRect{R.LeftCol, IdOf(R.TopRow), R.RightCol, IdOf(R.BottomRow)};
        case gstColumns: return TGridRect{R.LeftCol, 0, R.RightCol, 9};
        case gstAll: return TGridRect{0, 0, 5, 9};
        default: return TGridRect{};
        }
    }
    int Count(TSelChangeVz::TWhat What) const {
        return int(std::count_if(Told.begin(), Told.end(), [What](const TSelChangeVz& c) { return c.What == What; }));
    }

    int IdOf(const TBookmark& B) {
        T->GotoBookmark(B);
        return T->FieldByName(u"Id"_S)->AsInteger();
    }
    // The selected columns as "1,3".
    std::string Cols() {
        std::string s;
        TDBGridVzSelectionCols* c = Selection->Columns();
        for (int i = 0; i < c->Count(); ++i) s += (i ? "," : "") + std::to_string(c->Items(i)->SelectionIndex());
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
    ASSERT_EQ(g.Count(TSelChangeVz::scCells), 2) << "each move of a corner is told to the grid";
    const TSelChangeVz& moved = g.Told.back();
    ASSERT_EQ(moved.What, TSelChangeVz::scCells);
    EXPECT_EQ(moved.WasShift.Col, 3) << "the corners before and after the move";
    EXPECT_EQ(g.IdOf(moved.WasShift.Row), 1);
    EXPECT_EQ(moved.Shift.Col, 1);
    EXPECT_EQ(g.IdOf(moved.Shift.Row), 4);
    EXPECT_EQ(moved.Anchor.Col, 3);
    EXPECT_EQ(g.Count(TSelChangeVz::scKind), 1) << "one cell is still no selection; the second makes a rectangle";
    r->Select(3, g.Bm(1), true);  // back onto the anchor
    EXPECT_EQ(g.Selection->SelectionType(), gstNon);

    // A grid without open data answers no rectangle question.
    r->Select(1, g.Bm(4), true);
    g.LinkActive = false;
    EXPECT_EQ(MessageOf<Exception>([&] { r->TopRow(); }), u"Error in TDBGridVzSelectionRect.GetBottomRow"_S);
    EXPECT_EQ(MessageOf<Exception>([&] { r->RightCol(); }), u"Error in TDBGridVzSelectionRect.GetBottomRow"_S);
    EXPECT_EQ(MessageOf<Exception>([&] { g.Selection->DataCellSelected(2, TBookmark()); }),
              u"Error in function TDBGridVzSelectionRect.CellSelected"_S);
    EXPECT_EQ(MessageOf<Exception>([&] { g.Selection->SelectionToGridRect(); }),
              u"Error in TDBGridVzSelectionRect.GetBottomRow"_S);
}

TEST(SelectionModel, ColumnShiftRangesSkipHiddenColumnsAndTakeBackOnlyWhatTheyAdded) {
    StandInSelectionGrid g;
    g.Col(2)->Visible = false;
    TDBGridVzSelectionCols* c = g.Selection->Columns();
    c->Select(g.Col(5), false);
    c->SelectShift(g.Col(0));
    EXPECT_EQ(g.Cols(), "0,1,3,4,5") << "a hidden column is not taken into a range";
    EXPECT_EQ(g.Selection->SelectionType(), gstColumns);
    c->Select(g.Col(1), false);
    c->Select(g.Col(3), true);  // Ctrl-selected before the range
    c->SelectShift(g.Col(5));
    EXPECT_EQ(g.Cols(), "1,3,4,5");
    c->SelectShift(g.Col(3));  // narrowing keeps 3, which the range did not add
    EXPECT_EQ(g.Cols(), "1,3");
    EXPECT_EQ(g.Selection->SelectionToGridRect(), (TGridRect{1, 0, 3, 9}));
    // With the anchor unselected by Ctrl, a Shift range unselects.
    c->Select(g.Col(0), false);
    c->SelectShift(g.Col(4));
    c->InvertSelect(g.Col(4));
    g.Repainted.clear();
    c->SelectShift(g.Col(1));
    EXPECT_EQ(g.Cols(), "0");
    EXPECT_FALSE(g.Repainted.empty());
    c->InvertSelect(g.Col(0));
    EXPECT_EQ(g.Selection->SelectionType(), gstNon) << "the last column taken away";
}

TEST(SelectionModel, SelectedColumnsFollowTheirColumnsWhenTheyMoveOrLeave) {
    StandInSelectionGrid g;
    TDBGridVzSelectionCols* c = g.Selection->Columns();
    StandInColumn* second = g.Col(1);
    StandInColumn* fourth = g.Col(3);
    c->Select(second, false);
    c->Select(fourth, true);
    g.Repainted.clear();
    g.MoveColumn(1, 5);  // the second column goes last: 0,2,3,4,5,1
    c->Refresh();
    EXPECT_EQ(g.Cols(), "2,5") << "the same two columns, in their new order";
    EXPECT_EQ(c->Items(0), fourth);
    EXPECT_EQ(c->Items(1), second);
    EXPECT_EQ(g.Selection->SelectionToGridRect(), (TGridRect{2, 0, 5, 9}));
    EXPECT_TRUE(g.Selection->DataCellSelected(5, TBookmark()));
    EXPECT_FALSE(g.Selection->DataCellSelected(1, TBookmark()));

    // A column leaving the grid leaves the selection, also as the anchor of a Shift range.
    c->Select(fourth, false);
    c->SelectShift(g.Col(5));  // from index 2 to the sixth column, now at 4
    EXPECT_EQ(g.Cols(), "2,3,4");
    fourth->Index = -1;
    for (StandInColumn& k : g.Columns)
        if (k.Index > 2) --k.Index;
    c->ColumnDeleting(fourth);
    EXPECT_EQ(g.Cols(), "2,3");
    EXPECT_EQ(c->Anchor(), nullptr);
    c->SelectShift(g.Col(0));  // with no anchor left it starts a range of its own
    EXPECT_EQ(c->Anchor(), g.Col(0));
    EXPECT_EQ(g.Cols(), "0,2,3");
    EXPECT_EQ(g.Repainted.empty(), false) << "every column taken in or out is told to the grid by its index";
}

TEST(SelectionModel, MarkedRecordsMakeARecordSelectionAndUpdatesAnnounceOnce) {
    StandInSelectionGrid g;
    g.Selection->Columns()->Select(g.Col(2), false);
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

// Each mark that comes or goes is told to the grid once, whichever call makes it.
TEST(SelectionModel, EachMarkIsToldOnce) {
    StandInSelectionGrid g;
    struct TCase {
        const char* Name;
        std::function<void(StandInSelectionGrid&)> Act;
        const char* Told;
    };
    const TCase cases[] = {
        {"append", [](StandInSelectionGrid& g) { g.Rows->AppendItem(g.Bm(1)); }, "+"},
        {"insert", [](StandInSelectionGrid& g) { g.Rows->InsertItem(0, g.Bm(1)); }, "+"},
        {"add in order", [](StandInSelectionGrid& g) { g.Rows->AppendBookmark(g.Bm(1)); }, "+"},
        {"mark the current record",
         [](StandInSelectionGrid& g) {
             g.T->Locate(u"Id"_S, Variant(1), {});
             g.Rows->SetCurrentRowSelected(true);
         },
         "+"},
        {"delete", [](StandInSelectionGrid& g) { g.Rows->DeleteBookmark(g.Bm(3)); }, "-"},
        {"copy another list of two",
         [](StandInSelectionGrid& g) {
             StandInSelectionGrid other;
             other.Rows->AppendBookmark(other.Bm(1));
             other.Rows->AppendBookmark(other.Bm(2));
             g.Rows->Assign(other.Rows.get());
         },
         "-++"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        g.Rows->Clear();
        g.Rows->AppendBookmark(g.Bm(3));
        g.ItemLog.clear();
        c.Act(g);
        EXPECT_EQ(g.ItemLog, c.Told);
    }
}

// A handler of a selection notice that frees the grid (a window closed by it), and the selection
// and the records' list with it, ends the operation there: nothing of the freed grid is touched
// after the notice (the sanitizer build reports any read of it).
TEST(SelectionModel, AnOperationWhoseNoticeFreesTheGridEndsThere) {
    enum TFreedBy { ChangeNotice, ItemNotice };
    enum TBefore { Nothing, TwoRecords, ARectangle, TwoColumns };
    struct TCase {
        const char* Name;
        TBefore Before;
        TFreedBy By;
        std::function<void(StandInSelectionGrid&)> Act;
    };
    const TCase cases[] = {
        {"a record marked", Nothing, ChangeNotice,
         [](StandInSelectionGrid& g) {
             g.T->Locate(u"Id"_S, Variant(3), {});
             g.Rows->SetCurrentRowSelected(true);
         }},
        {"a record unmarked", TwoRecords, ChangeNotice,
         [](StandInSelectionGrid& g) {
             g.T->Locate(u"Id"_S, Variant(2), {});
             g.Rows->SetCurrentRowSelected(false);
         }},
        {"a bookmark appended", Nothing, ChangeNotice, [](StandInSelectionGrid& g) { g.Rows->AppendItem(g.Bm(3)); }},
        {"a bookmark inserted", Nothing, ChangeNotice, [](StandInSelectionGrid& g) { g.Rows->InsertItem(0, g.Bm(3)); }},
        {"a bookmark deleted", TwoRecords, ChangeNotice, [](StandInSelectionGrid& g) { g.Rows->DeleteBookmark(g.Bm(2)); }},
        {"everything over a rectangle", ARectangle, ChangeNotice, [](StandInSelectionGrid& g) { g.Selection->SelectAll(); }},
        {"everything over columns", TwoColumns, ChangeNotice, [](StandInSelectionGrid& g) { g.Selection->SelectAll(); }},
        {"everything over marked records", TwoRecords, ItemNotice, [](StandInSelectionGrid& g) { g.Selection->SelectAll(); }},
        {"a rectangle over marked records", TwoRecords, ItemNotice,
         [](StandInSelectionGrid& g) { g.Selection->Rect()->Select(1, g.Bm(1), false); }},
        {"a column over marked records", TwoRecords, ItemNotice,
         [](StandInSelectionGrid& g) { g.Selection->Columns()->Select(g.Col(1), false); }},
        {"a column inverted over marked records", TwoRecords, ItemNotice,
         [](StandInSelectionGrid& g) { g.Selection->Columns()->InvertSelect(g.Col(1)); }},
        {"a column range over marked records", TwoRecords, ItemNotice,
         [](StandInSelectionGrid& g) { g.Selection->Columns()->SelectShift(g.Col(1)); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* g = new StandInSelectionGrid;
        switch (c.Before) {
        case Nothing: break;
        case TwoRecords:
            g->Rows->AppendBookmark(g->Bm(2));
            g->Rows->AppendBookmark(g->Bm(4));
            break;
        case ARectangle:
            g->Selection->Rect()->Select(0, g->Bm(0), false);
            g->Selection->Rect()->Select(2, g->Bm(2), true);
            break;
        case TwoColumns:
            g->Selection->Columns()->Select(g->Col(0), false);
            g->Selection->Columns()->Select(g->Col(2), true);
            break;
        }
        bool freed = false;
        int notices = 0;
        auto freeGrid = [&] {
            ++notices;
            if (!freed) {
                freed = true;
                delete g;
            }
        };
        (c.By == ChangeNotice ? g->OnChanged : g->OnItem) = freeGrid;
        c.Act(*g);
        EXPECT_TRUE(freed);
        EXPECT_EQ(notices, 1) << "nothing is told after the grid went";
        if (!freed) delete g;
    }
}

// The scroll handler of the table may free it (it closes the window owning it) while a copy, paste
// or clear of a cell rectangle walks the rectangle's records: the walk ends there and hands back no
// records, reading nothing of the freed table.
TEST(SelectionModel, ATableFreedByItsScrollWhileTheRectangleWalksItsRowsEndsTheWalk) {
    for (const bool grouped : {false, true})
        for (const int freedAt : {1, 3}) {
            SCOPED_TRACE(std::string(grouped ? "the grid's own order" : "the table's order") +
                         ", freed at scroll " + std::to_string(freedAt));
            StandInSelectionGrid g;
            if (grouped) g.ShownRanks = {0, 1, 2, 3, 4, 5};
            TDBGridVzSelectionRect* r = g.Selection->Rect();
            r->Select(1, g.Bm(1), false);
            r->Select(3, g.Bm(4), true);
            ASSERT_EQ(g.Selection->SelectionType(), gstRectangle);
            TDataSet* ds = g.T.get();
            const TWeakRef<TDataSet> alive(ds);
            int scrolls = 0;
            ds->AfterScroll = [&](TDataSet*) {
                if (++scrolls == freedAt) g.T.reset();
            };
            std::vector<TBookmark> rows;
            EXPECT_NO_THROW(rows = r->Rows(ds));
            EXPECT_FALSE(alive);
            EXPECT_TRUE(rows.empty()) << rows.size() << " records of a table that went";
            g.LinkActive = false;
        }
}

}  // namespace

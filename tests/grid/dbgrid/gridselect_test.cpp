// The grid's selection: kinds and their transitions, the cell rectangle between two records, the
// column list with its Shift ranges, and the errors of a grid without data.
#include "dbgridfixture.h"
#include "grid/core/coretoolsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "support/testutil.h"

#include <set>

namespace {

using sdelka::test::MessageOf;

class GridSelection : public DBGridFixture {
protected:
    void SetUp() override {
        Records = 8;
        DBGridFixture::SetUp();
        Customise(G);
        G->SetOptions(G->Options() + dgMultiSelect);
        G->OnSelectionChanged = [this](TObject*) { ++Changes; };
        Show();
    }
    TBookmark Bm(int RecordIndex) {
        T->First();
        T->MoveBy(RecordIndex);
        return T->Bookmark();
    }
    TDBGridVzSelection* Sel() { return G->Selection(); }
    TColumnVz* Col(int I) { return G->Columns()->Items(I); }
    // The selected columns as "C1,C3".
    String Cols() {
        String s;
        for (int i = 0; i < Sel()->Columns()->Count(); ++i)
            s += (i ? u","_S : String()) + Sel()->Columns()->ItemAs<TColumnVz>(i)->FieldName();
        return s;
    }
    int Changes = 0;
};

TEST_F(GridSelection, RectangleFromOneCellToAnotherCoversTheCellsBetweenInBookmarkOrder) {
    TDBGridVzSelectionRect* r = Sel()->Rect();
    r->Select(4, Bm(5), false);
    EXPECT_EQ(Sel()->SelectionType(), gstNon) << "one cell is no selection";
    r->Select(2, Bm(2), true);  // extended up and left
    EXPECT_EQ(Sel()->SelectionType(), gstRectangle);
    EXPECT_EQ(r->LeftCol(), 2);
    EXPECT_EQ(r->RightCol(), 4);
    EXPECT_EQ(r->TopRow(), Bm(2));
    EXPECT_EQ(r->BottomRow(), Bm(5));
    struct Case { int Col, Rec; bool In; };
    for (const Case& c : {Case{2, 2, true}, Case{4, 5, true}, Case{3, 4, true}, Case{1, 3, false}, Case{5, 3, false},
                          Case{3, 1, false}, Case{3, 6, false}})
        EXPECT_EQ(Sel()->DataCellSelected(c.Col, Bm(c.Rec)), c.In) << c.Col << "," << c.Rec;
    EXPECT_FALSE(Sel()->DataCellSelected(-1, Bm(3))) << "the indicator is never in a rectangle";
    // Grid cells: past the indicator column and the title row.
    EXPECT_EQ(Sel()->SelectionToGridRect(), (TGridRect{3, 3, 5, 6}));
    // Back onto the anchor: no selection again.
    r->Select(4, Bm(5), true);
    EXPECT_EQ(Sel()->SelectionType(), gstNon);
}

TEST_F(GridSelection, AGridWithoutOpenDataSaysSoForEachRectangleQuestion) {
    Sel()->Rect()->Select(1, Bm(1), false);
    Sel()->Rect()->Select(2, Bm(3), true);
    T->Close();
    TDBGridVzSelectionRect* r = Sel()->Rect();
    EXPECT_EQ(MessageOf<Exception>([&] { r->TopRow(); }), u"Error in TDBGridVzSelectionRect.GetBottomRow"_S);
    EXPECT_EQ(MessageOf<Exception>([&] { r->LeftCol(); }), u"Error in TDBGridVzSelectionRect.GetBottomRow"_S);
    EXPECT_EQ(MessageOf<Exception>([&] { r->DataCellSelected(1, TBookmark{1}); }),
              u"Error in function TDBGridVzSelectionRect.CellSelected"_S);
    // The grid rectangle reads the columns first and fails as they do, with or without a data set.
    EXPECT_EQ(MessageOf<Exception>([&] { r->SelectionToGridRect(); }), u"Error in TDBGridVzSelectionRect.GetBottomRow"_S);
    G->SetDataSource(nullptr);
    EXPECT_EQ(MessageOf<Exception>([&] { r->SelectionToGridRect(); }), u"Error in TDBGridVzSelectionRect.GetBottomRow"_S);
}

TEST_F(GridSelection, KindsReplaceEachOtherAndEmptyPartsFallBackToNone) {
    EXPECT_EQ(Sel()->SelectionType(), gstNon) << "the open data link cleared the new selection";
    T->First();
    G->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_EQ(Sel()->SelectionType(), gstRecordBookmarks);
    EXPECT_TRUE(Sel()->DataCellSelected(3, Bm(0)));
    EXPECT_FALSE(Sel()->DataCellSelected(3, Bm(1)));

    Sel()->Columns()->Select(Col(2), false);
    EXPECT_EQ(Sel()->SelectionType(), gstColumns);
    EXPECT_EQ(G->SelectedRows()->Count(), 0) << "the records were dropped";
    EXPECT_TRUE(Sel()->DataCellSelected(2, Bm(6)));
    EXPECT_FALSE(Sel()->DataCellSelected(3, Bm(6)));
    EXPECT_EQ(Sel()->SelectionToGridRect(), (TGridRect{3, 0, 3, G->RowCount() - 1}));

    Sel()->SelectAll();
    EXPECT_EQ(Sel()->SelectionType(), gstAll);
    EXPECT_EQ(Sel()->Columns()->Count(), 0);
    EXPECT_TRUE(Sel()->DataCellSelected(9, Bm(7)));

    T->First();
    G->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_EQ(Sel()->SelectionType(), gstRecordBookmarks);
    G->SelectedRows()->SetCurrentRowSelected(false);
    EXPECT_EQ(Sel()->SelectionType(), gstNon) << "an emptied record list is no selection";

    Sel()->Columns()->InvertSelect(Col(4));
    Sel()->Columns()->InvertSelect(Col(4));
    EXPECT_EQ(Sel()->SelectionType(), gstNon);

    Sel()->Columns()->Select(Col(1), false);
    T->Close();
    EXPECT_EQ(Sel()->SelectionType(), gstNon) << "closing the data set drops the selection";
}

TEST_F(GridSelection, AllowedKindsFollowOptionsAndNarrowingThemDropsTheSelection) {
    struct Case { TDBGridOptions Options; TDBGridVzSelectionType Kind; bool Allowed; };
    const TDBGridOptions multi{dgMultiSelect};
    const TDBGridOptions rows{dgMultiSelect, dgRowSelect};
    for (const Case& c : {Case{{}, gstRecordBookmarks, false}, Case{{}, gstNon, true}, Case{multi, gstRectangle, true},
                          Case{rows, gstRectangle, false}, Case{rows, gstColumns, false},
                          Case{rows, gstRecordBookmarks, true}, Case{rows, gstAll, true}}) {
        G->SetOptions(c.Options + dgTitles + dgIndicator);
        EXPECT_EQ(G->IsSelectionTypeAllowed(c.Kind), c.Allowed) << int(c.Kind);
    }
    G->SetOptions(G->Options() - dgRowSelect + dgMultiSelect);
    G->SetAllowedSelections({gstRecordBookmarks, gstColumns});
    EXPECT_FALSE(G->IsSelectionTypeAllowed(gstRectangle));
    Sel()->Columns()->Select(Col(3), false);
    G->SetAllowedSelections({gstRecordBookmarks, gstColumns, gstAll});
    EXPECT_EQ(Sel()->SelectionType(), gstColumns) << "still allowed";
    G->SetAllowedSelections({gstRecordBookmarks});
    EXPECT_EQ(Sel()->SelectionType(), gstNon);
    EXPECT_EQ(Sel()->Columns()->Count(), 0);
}

TEST_F(GridSelection, ShiftRangesOfColumnsFollowTheAnchorAndTakeBackOnlyWhatTheyAdded) {
    TDBGridVzSelectionCols* c = Sel()->Columns();
    // Widen right, narrow back past the anchor to the left: the range flips over it.
    c->Select(Col(3), false);
    c->SelectShift(Col(6));
    EXPECT_EQ(Cols(), u"C3,C4,C5,C6"_S);
    c->SelectShift(Col(4));
    EXPECT_EQ(Cols(), u"C3,C4"_S);
    c->SelectShift(Col(1));
    EXPECT_EQ(Cols(), u"C1,C2,C3"_S);

    // Columns chosen before the range stay when the range narrows.
    c->Select(Col(5), false);
    c->InvertSelect(Col(8));
    c->InvertSelect(Col(2));  // anchor now C2
    c->SelectShift(Col(6));
    EXPECT_EQ(Cols(), u"C2,C3,C4,C5,C6,C8"_S);
    c->SelectShift(Col(3));
    EXPECT_EQ(Cols(), u"C2,C3,C5,C8"_S) << "C5 was selected before the range";

    // Ctrl+click a selected column (it becomes the unselected anchor), then Shift+click: the range unselects.
    c->Select(Col(1), false);
    c->SelectShift(Col(7));
    c->InvertSelect(Col(4));
    EXPECT_EQ(Cols(), u"C1,C2,C3,C5,C6,C7"_S);
    c->SelectShift(Col(6));
    EXPECT_EQ(Cols(), u"C1,C2,C3,C7"_S);
    c->SelectShift(Col(5));
    EXPECT_EQ(Cols(), u"C1,C2,C3,C6,C7"_S) << "narrowing gives back what the range took";

    // Hidden columns are not taken by a range.
    Col(2)->SetVisible(false);
    c->Select(Col(0), false);
    c->SelectShift(Col(3));
    EXPECT_EQ(Cols(), u"C0,C1,C3"_S);
}

TEST_F(GridSelection, ChangesAreAnnouncedOnceAfterAnUpdateAndDeletedColumnsLeaveTheList) {
    Sel()->BeginUpdate();
    Changes = 0;
    Sel()->Columns()->Select(Col(1), false);
    Sel()->Columns()->SelectShift(Col(5));
    EXPECT_EQ(Changes, 0);
    Sel()->EndUpdate();
    EXPECT_EQ(Changes, 1);

    Col(3)->Free();
    EXPECT_EQ(Cols(), u"C1,C2,C4,C5"_S);
    Col(0)->SetIndex(4);  // C1 C2 C4 C5 C0 ...: the list follows the new order after the layout
    G->LayoutChanged();
    EXPECT_EQ(Cols(), u"C1,C2,C4,C5"_S);
    EXPECT_EQ(Sel()->SelectionToGridRect().Left, G->DataColToGridCol(0));
}

// A rectangle whose corner record is deleted has lost its end: with dghClearSelection it is dropped
// at once, so that neither the painting nor a copy nor the selection summary read a record that is
// gone. A record deleted between the corners, or a corner only hidden by a filter, leaves the
// rectangle as it is.
TEST_F(GridSelection, ARectangleWhoseCornerRecordIsDeletedIsDropped) {
    for (const bool anchorGone : {false, true}) {
        SCOPED_TRACE(anchorGone ? "anchor" : "far corner");
        Sel()->Clear();
        Sel()->Rect()->Select(1, Bm(2), false);
        Sel()->Rect()->Select(3, Bm(5), true);
        ASSERT_EQ(Sel()->SelectionType(), gstRectangle);
        T->First();
        T->MoveBy(3);
        T->Delete();  // between the corners
        EXPECT_EQ(Sel()->SelectionType(), gstRectangle);
        // A corner only hidden by a filter comes back with the filter off.
        T->SetFilter(u"C0 <> 20 and C0 <> 50"_S);
        T->SetFiltered(true);
        EXPECT_EQ(Sel()->SelectionType(), gstRectangle);
        T->SetFiltered(false);
        T->First();
        T->MoveBy(anchorGone ? 2 : 4);
        T->Delete();
        EXPECT_EQ(Sel()->SelectionType(), gstNon);
        const QImage img = Grab(G);
        auto at = [&](int DataCol, int DataRow) {
            const TRect c = G->CellRect(G->DataColToGridCol(DataCol), G->DataRowToGridRow(DataRow));
            return img.pixel(c.Left + 3, c.Top + 3);
        };
        for (int r = 0; r < T->RecordCount(); ++r) EXPECT_EQ(at(2, r), at(6, r)) << "row " << r;
    }
}

TEST_F(GridSelection, SelectedCellsArePaintedInTheSelectionColour) {
    Sel()->Rect()->Select(1, Bm(1), false);
    Sel()->Rect()->Select(2, Bm(2), true);
    const QImage img = Grab(G);
    auto at = [&](int ACol, int ARow) {
        const TRect r = G->CellRect(ACol, ARow);
        return img.pixel(r.Left + 3, r.Top + 3);
    };
    const QRgb inside = at(G->DataColToGridCol(1), G->DataRowToGridRow(1));
    EXPECT_EQ(inside, at(G->DataColToGridCol(2), G->DataRowToGridRow(2)));
    EXPECT_NE(inside, at(G->DataColToGridCol(3), G->DataRowToGridRow(2)));
    EXPECT_NE(inside, at(G->DataColToGridCol(1), G->DataRowToGridRow(3)));
}

}  // namespace

namespace {

TEST_F(GridSelection, MarkedRecordsOutliveALayoutPassAndGoWithTheDataLink) {
    for (int i : {1, 3}) {
        T->First();
        T->MoveBy(i);
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    ASSERT_EQ(G->SelectedRows()->Count(), 2);
    // What re-lays the grid out: a new size, a changed option, a new font.
    G->SetBounds(0, 0, 500, 200);
    G->SetOptionsVz(G->OptionsVz() + dghShowRecNo);
    G->Font()->SetSize(G->Font()->Size() + 2);
    Application->ProcessMessages();
    EXPECT_EQ(G->SelectedRows()->Count(), 2);
    EXPECT_EQ(Sel()->SelectionType(), gstRecordBookmarks);
    // Closing the data set empties them.
    T->Close();
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
}


TEST_F(GridSelection, ASearchInsideTheSelectionKeepsToItsRectangleOrColumns) {
    // Cell (record r, column c) holds r*10+c.
    auto find = [&](int Value) {
        return LocateTextInGrid(G->FilterHost(), String(), IntToStr(Value), {ltoInsideSelectionVz, ltoAllFieldsVz},
                                ltdAllVz, ltmWholeVz, 0, nullptr);
    };
    Sel()->Rect()->Select(2, Bm(2), false);
    Sel()->Rect()->Select(4, Bm(5), true);
    ASSERT_EQ(Sel()->SelectionType(), gstRectangle);
    T->First();
    EXPECT_FALSE(find(71)) << "a cell below the rectangle";
    EXPECT_FALSE(find(31)) << "a cell beside it";
    EXPECT_EQ(T->RecNo(), 1) << "not found: the record stays";
    EXPECT_TRUE(find(43));
    EXPECT_EQ(T->RecNo(), 5);
    EXPECT_EQ(G->SelectedIndex(), 3);

    Sel()->Columns()->Select(Col(6), false);
    Sel()->Columns()->Select(Col(8), true);
    ASSERT_EQ(Sel()->SelectionType(), gstColumns);
    EXPECT_FALSE(find(17));
    EXPECT_TRUE(find(68));
    EXPECT_EQ(T->RecNo(), 7);
    EXPECT_EQ(G->SelectedIndex(), 8);
}

// Marking a record while a rectangle is selected turns the selection into marked records; a record
// of an empty table cannot be marked.
TEST_F(GridSelection, AMarkedRecordReplacesARectangleAndAnEmptyTableMarksNothing) {
    Sel()->Rect()->Select(0, Bm(2), false);
    Sel()->Rect()->Select(2, Bm(5), true);
    ASSERT_EQ(Sel()->SelectionType(), gstRectangle);
    G->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_EQ(Sel()->SelectionType(), gstRecordBookmarks);
    EXPECT_EQ(G->SelectedRows()->Count(), 1);
    Sel()->Clear();
    T->EmptyTable();
    G->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
}

// The empty-data text shows over an empty table only; its font follows the grid's until it is
// changed, and follows again when ParentFont is set back.
TEST_F(GridSelection, TheEmptyDataTextShowsOverAnEmptyTableInItsOwnFont) {
    TGridEmptyDataInfoVz* info = G->EmptyDataInfo();
    info->SetActive(true);
    EXPECT_FALSE(info->Showing());
    T->EmptyTable();
    EXPECT_TRUE(info->Showing());
    EXPECT_FALSE(info->TextToShow().isEmpty());
    info->Font()->SetColor(clRed);
    EXPECT_FALSE(info->ParentFont());
    const int size = info->Font()->Size();
    G->Font()->SetSize(size + 5);
    EXPECT_EQ(info->Font()->Size(), size);
    info->SetParentFont(true);
    EXPECT_EQ(info->Font()->Size(), size + 5);
    EXPECT_EQ(info->Font()->Color(), clRed) << "the colour is its own";
}

}  // namespace

namespace {

// Marked records stay marked when the table is put in another order (sorted, or a sort key
// edited): each record answers for itself, and marking one again adds no second entry.
TEST_F(GridSelection, MarkedRecordsStayMarkedWhenTheTableIsReordered) {
    TBookmarkListVz* rows = Sel()->Rows();
    // the records that answer as marked, by key
    auto markedKeys = [&] {
        std::set<int> keys;
        for (T->First(); !T->Eof(); T->Next())
            if (rows->CurrentRowSelected()) keys.insert(T->FieldByName(u"C0"_S)->AsInteger());
        String s;
        for (int k : keys) s += IntToStr(k) + u" "_S;
        return s;
    };
    for (int r : {1, 3, 6}) {
        T->First();
        T->MoveBy(r);
        rows->SetCurrentRowSelected(true);
    }
    ASSERT_EQ(markedKeys(), u"10 30 60 "_S);
    T->SortByFields(u"C0 DESC"_S);
    EXPECT_EQ(markedKeys(), u"10 30 60 "_S);
    // a sort key edited
    ASSERT_TRUE(T->Locate(u"C0"_S, 10, {}));
    T->Edit();
    T->FieldByName(u"C0"_S)->SetAsInteger(100);
    T->Post();
    EXPECT_EQ(markedKeys(), u"30 60 100 "_S);
    for (T->First(); !T->Eof(); T->Next()) rows->SetCurrentRowSelected(true);
    EXPECT_EQ(rows->Count(), Records);
}

// The marked records' list answers the grid rectangle over the marked records on screen, from
// the first column to the last; none when nothing is marked or the data is closed.
TEST_F(GridSelection, TheMarkedRecordsListGivesTheRowsOnScreenAsAGridRectangle) {
    TBookmarkListVz* rows = G->SelectedRows();
    const TGridRect none{-1, -1, -1, -1};
    EXPECT_EQ(rows->SelectionToGridRect(), none);
    for (int r : {4, 2}) {
        T->First();
        T->MoveBy(r);
        rows->SetCurrentRowSelected(true);
    }
    const int top = G->TopDataOffset();
    EXPECT_EQ(rows->SelectionToGridRect(), (TGridRect{0, top + 2, G->ColCount() - 1, top + 4}));
    // A marked record scrolled out of the window is not on screen.
    for (int r = Records; r < 60; ++r) {
        T->Append();
        T->Fields()->Fields(0)->SetAsInteger(r * 10);
        T->Post();
    }
    T->First();
    T->MoveBy(50);
    rows->SetCurrentRowSelected(true);
    T->First();
    Application->ProcessMessages();
    ASSERT_LT(G->VisibleDataRowCount(), 40);
    EXPECT_EQ(rows->SelectionToGridRect(), (TGridRect{0, top + 2, G->ColCount() - 1, top + 4}));
    T->Last();
    Application->ProcessMessages();
    EXPECT_EQ(rows->SelectionToGridRect(), (TGridRect{0, top + 50, G->ColCount() - 1, top + 50}));
    T->Close();
    EXPECT_EQ(rows->SelectionToGridRect(), none);
}

// Another list takes the marked records of a grid as references to its memory-table records: the
// records in the table's row order (here a descending sort), the data set's cursor left where it
// was, its own bookmarks dropped; a grid reading the data set instead gives no references.
TEST_F(GridSelection, MarkedRecordsAreTakenAsMemoryRecordsInRowOrderWithoutMovingTheCursor) {
    TDBGridVz* other = MakeGrid(u"Grid2"_S);
    for (int r : {2, 5}) {
        T->First();
        T->MoveBy(r);
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    const TBookmark two = Bm(2), five = Bm(5);
    T->SetSortOrder(u"C0 DESC"_S);
    T->First();
    T->MoveBy(3);
    const int recNo = T->RecNo();
    T->First();
    other->SelectedRows()->SetCurrentRowSelected(true);
    T->MoveBy(3);
    ASSERT_EQ(other->SelectedRows()->Count(), 1);
    ASSERT_NE(G->MemTableInt(), nullptr);

    other->SelectedRows()->AssignAsBaseRef(G->SelectedRows());
    EXPECT_EQ(T->RecNo(), recNo);
    EXPECT_EQ(other->SelectedRows()->Count(), 0);
    TObjectListVz* refs = other->SelectedRows()->RowRefs();
    ASSERT_EQ(refs->Count(), 2);
    EXPECT_EQ(refs->Items(0), T->BookmarkToRec(five));
    EXPECT_EQ(refs->Items(1), T->BookmarkToRec(two));

    // A record being appended has no bookmark yet: it is read past, the append goes on.
    T->Append();
    other->SelectedRows()->AssignAsBaseRef(G->SelectedRows());
    EXPECT_EQ(refs->Count(), 2);
    EXPECT_EQ(T->State(), dsInsert);
    T->Cancel();

    other->SelectedRows()->Clear();
    EXPECT_EQ(refs->Count(), 0);
    G->SetTryUseMemTableInt(false);
    ASSERT_EQ(G->MemTableInt(), nullptr);
    other->SelectedRows()->AssignAsBaseRef(G->SelectedRows());
    EXPECT_EQ(refs->Count(), 0);
}

// A column dragged while columns are selected takes the whole selection with it, in its order: the
// block lands after the nearest column left of the drop place that is not selected, or first when
// every column down to the first is; OnColumnMoved does not fire for it. Without a selection only
// the dragged column moves and OnColumnMoved reports it.
TEST_F(GridSelection, AColumnDraggedWithASelectionMovesTheWholeBlock) {
    int moved = 0;
    G->OnColumnMoved = [&](TObject*, int, int) { ++moved; };
    auto order = [&] {
        String s;
        for (int i = 0; i < G->Columns()->Count(); ++i) s += (i ? u","_S : String()) + Col(i)->FieldName();
        return s.toStdString();
    };
    const int off = G->IndicatorOffset();
    const struct {
        std::vector<int> Selected;
        int From, To;
        const char* Order;
    } cases[] = {
        {{2, 3}, 2, 6, "C0,C1,C4,C5,C6,C2,C3,C7,C8,C9"},
        {{2, 4}, 4, 3, "C0,C1,C2,C4,C3,C5,C6,C7,C8,C9"},  // the column before the drop place is selected
        {{0, 1}, 1, 0, "C0,C1,C2,C3,C4,C5,C6,C7,C8,C9"},  // every column to the left is selected
        {{1, 5}, 5, 0, "C1,C5,C0,C2,C3,C4,C6,C7,C8,C9"},
    };
    for (const auto& c : cases) {
        Customise(G);
        Sel()->Columns()->Clear();
        for (int i : c.Selected) Sel()->Columns()->Select(Col(i), true);
        G->MoveColumn(c.From + off, c.To + off);
        EXPECT_EQ(order(), c.Order) << c.From << "->" << c.To;
        EXPECT_EQ(Sel()->Columns()->Count(), int(c.Selected.size()));
    }
    EXPECT_EQ(moved, 0);

    Customise(G);
    Sel()->Columns()->Clear();
    G->MoveColumn(2 + off, 6 + off);
    EXPECT_EQ(order(), "C0,C1,C3,C4,C5,C6,C2,C7,C8,C9");
    EXPECT_EQ(moved, 1);
}

// Over columns made from the fields the block's new order is the fields' order, so that the columns
// made again from them keep it.
TEST_F(GridSelection, ABlockMovedOverColumnsMadeFromTheFieldsReordersTheFields) {
    G->Columns()->SetState(csDefault);
    ASSERT_EQ(G->Columns()->Count(), 10);
    Sel()->Columns()->Select(Col(2), false);
    Sel()->Columns()->Select(Col(3), true);
    G->MoveColumn(2 + G->IndicatorOffset(), 6 + G->IndicatorOffset());
    String fields, cols;
    for (int i = 0; i < T->FieldCount(); ++i) fields += T->Fields()->Fields(i)->FieldName() + u" "_S;
    for (int i = 0; i < G->Columns()->Count(); ++i) cols += Col(i)->FieldName() + u" "_S;
    EXPECT_EQ(cols.toStdString(), "C0 C1 C4 C5 C6 C2 C3 C7 C8 C9 ");
    EXPECT_EQ(fields.toStdString(), "C0 C1 C4 C5 C6 C2 C3 C7 C8 C9 ");
    G->Columns()->RebuildColumns();
    cols.clear();
    for (int i = 0; i < G->Columns()->Count(); ++i) cols += Col(i)->FieldName() + u" "_S;
    EXPECT_EQ(cols.toStdString(), "C0 C1 C4 C5 C6 C2 C3 C7 C8 C9 ");
}

}  // namespace

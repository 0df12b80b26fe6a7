// The grid's selection: records, a rectangle of cells, columns or everything.
#include "grid/dbgrid/gridselectvz.h"
#include "grid/dbgrid/textsearchgridvz.h"

#include "grid/axis/axisgridlinkvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/grouptreevz.h"
#include "grid/memtable/memtablevz.h"

#include <algorithm>

namespace {

// The data row (0-based, below the title rows) that shows a record, or -1 when the record cannot be
// placed: the memory table's row of the bookmark (through the group tree when the grid groups), or
// the position among the records the data link holds.
int SelDataRowOfBookmarkVz(TCustomDBGridVz* G, const TBookmark& Bm) {
    // An empty bookmark names no record, so it is answered before the memory table is asked to
    // look for it.
    if (Bm.empty()) return -1;
    if (IMemTableVz* t = G->MemTableInt()) {
        const int at = t->InstantReadIndexOfBookmark(Bm);
        // Without grouping the table's row index is the data row itself. A negative index goes
        // back as it is, so the group tree is never asked for a record that was not found.
        if (at < 0 || !G->GroupingWorks()) return at;
        return G->DataGrouping()->GroupDataTree()->IndexOfVisibleRecordViewNo(at);
    }
    // Without a memory table there is no index to ask. The callers test MemTableInt() first and
    // otherwise scan the link's records with SelScanLinkRecordsVz.
    return -1;
}

// Runs Body(i, bookmark) over the records the data link holds; the active record is put back after.
template <typename F> void SelScanLinkRecordsVz(TCustomDBGridVz* G, F Body) {
    TAxisGridDataLinkVz* link = G->DataLink();
    TDataSet* ds = link->DataSet();
    // Reading a record's bookmark means making it the link's active record. The position is
    // therefore saved here and put back on the normal path, on an early stop and when Body throws;
    // otherwise the grid would go on working on the last record scanned.
    const int saved = link->ActiveRecord();
    try {
        for (int i = 0; i < link->RecordCount(); ++i) {
            link->SetActiveRecord(i);
            if (!Body(i, ds->Bookmark())) break;
        }
    } catch (...) {
        link->SetActiveRecord(saved);
        throw;
    }
    link->SetActiveRecord(saved);
}

// The test that throws nothing, for callers that answer an empty result when there is no open data
// set. CheckLinkActive is its throwing counterpart.
bool SelLinkActiveVz(TCustomDBGridVz* G) {
    return G && G->DataLink() && G->DataLink()->DataSet() && G->DataLink()->Active();
}

}  // namespace

// ---- rectangle ---------------------------------------------------------------------------------

void TDBGridVzSelectionRect::CheckLinkActive(const char* Message) const {
    // CompareRows goes through the data link to its data set without a check of its own, so
    // methods that compare rows make this test, or SelLinkActiveVz's, beforehand.
    if (!FGrid || !FGrid->DataSource() || !FGrid->DataSource()->DataSet() || !FGrid->DataLink()->Active())
        throw Exception(String::fromLatin1(Message));
}

int TDBGridVzSelectionRect::CompareRows(const TBookmark& A, const TBookmark& B) const {
    return FGrid->DataLink()->DataSet()->CompareBookmarks(A, B);
}

// The corners are kept in the order the user made them, not sorted, so top and bottom are worked
// out at each call by comparing bookmarks. When both corners are on one row, the anchor's bookmark
// is returned here and by BottomRow alike.
TBookmark TDBGridVzSelectionRect::TopRow() {
    CheckLinkActive("Error in TDBGridVzSelectionRect.GetBottomRow");
    return CompareRows(FAnchor.Row, FShiftCell.Row) <= 0 ? FAnchor.Row : FShiftCell.Row;
}

TBookmark TDBGridVzSelectionRect::BottomRow() {
    CheckLinkActive("Error in TDBGridVzSelectionRect.GetBottomRow");
    return CompareRows(FAnchor.Row, FShiftCell.Row) >= 0 ? FAnchor.Row : FShiftCell.Row;
}

int TDBGridVzSelectionRect::LeftCol() {
    CheckLinkActive("Error in TDBGridVzSelectionRect.GetBottomRow");
    return std::min(FAnchor.Col, FShiftCell.Col);
}

int TDBGridVzSelectionRect::RightCol() {
    CheckLinkActive("Error in TDBGridVzSelectionRect.GetBottomRow");
    return std::max(FAnchor.Col, FShiftCell.Col);
}

// Resets the corners and reports the change but leaves the selection type alone.
// TDBGridVzSelection::Clear has already set it to gstNon when it calls this, and Assign sets it
// afterwards.
void TDBGridVzSelectionRect::Clear() {
    FAnchor = TDBCell{};
    FShiftCell = TDBCell{};
    if (FGrid) {
        FGrid->Invalidate();
        FGrid->Selection()->SelectionChanged();
    }
}

// The client area covered by two corners given in any order, or an empty rectangle when a column
// is negative, the link is not active or a row cannot be placed. Select calls it with the old and
// the new corners to learn what to repaint.
TRect TDBGridVzSelectionRect::ClientRectOf(const TDBCell& A, const TDBCell& B) {
    if (A.Col < 0 || B.Col < 0 || !SelLinkActiveVz(FGrid)) return TRect{};
    const bool aFirst = CompareRows(A.Row, B.Row) <= 0;
    const TBookmark& top = aFirst ? A.Row : B.Row;
    const TBookmark& bottom = aFirst ? B.Row : A.Row;
    int topRow = -1;
    int bottomRow = -1;
    if (FGrid->MemTableInt()) {
        topRow = SelDataRowOfBookmarkVz(FGrid, top);
        bottomRow = SelDataRowOfBookmarkVz(FGrid, bottom);
    } else {
        // A top row before the first record held counts as the first, one not found as the count;
        // a bottom row after the last counts as the last visible data row.
        const int count = FGrid->DataLink()->RecordCount();
        // Say the link holds records 5 to 14 and the rectangle runs from 3 to 8. Record 5 is the
        // first not before the top, giving topRow 0, and record 8 is the last not after the
        // bottom, giving bottomRow 3. A bottom before record 5 leaves bottomRow at -1 and the
        // result empty.
        topRow = count;
        SelScanLinkRecordsVz(FGrid, [&](int i, const TBookmark& bm) {
            if (topRow == count && CompareRows(bm, top) >= 0) topRow = i;
            if (CompareRows(bm, bottom) <= 0) bottomRow = i;
            return true;
        });
        bottomRow = std::min(bottomRow, FGrid->VisibleDataRowCount() - 1);
    }
    if (topRow < 0 || bottomRow < 0) return TRect{};
    // Data rows count from 0 below the titles, while grid rows include them, so the offset is
    // added to both ends.
    const int rows = FGrid->TopDataOffset();
    return FGrid->CellRangeRect(FGrid->DataColToGridCol(std::min(A.Col, B.Col)), topRow + rows,
                                FGrid->DataColToGridCol(std::max(A.Col, B.Col)), bottomRow + rows);
}

// Puts both corners on one cell, or with AddSel moves just the shift corner and keeps the anchor.
// ARow becomes a corner as a bookmark, so the rectangle stays on its records when the grid
// scrolls.
void TDBGridVzSelectionRect::Select(int ACol, const TBookmark& ARow, bool AddSel) {
    TDBGridVzSelection* sel = FGrid->Selection();
    // Clear does nothing to the corners when the type is gstNon. That matters because a single
    // cell has that type: its anchor survives this line and the next call with AddSel can extend
    // from it.
    if (sel->SelectionType() != gstRectangle) sel->Clear();
    const TDBCell oldAnchor = FAnchor;
    const TDBCell oldShift = FShiftCell;
    if (FAnchor.Col != -1 && AddSel) {
        FShiftCell.Col = ACol;
    } else {
        FAnchor = TDBCell{ACol, ARow};
        FShiftCell.Col = ACol;
    }
    FShiftCell.Row = ARow;
    // A rectangle of one cell does not count as a selection, so the type goes back to gstNon while
    // the corners are kept as the starting point.
    const bool oneCell = FAnchor.Col == FShiftCell.Col && FAnchor.Row == FShiftCell.Row;
    sel->SetSelectionType(oneCell ? gstNon : gstRectangle);
    if (FGrid->HandleAllocated()) {
        // Repaint what the rectangle covered and what it covers now; a row spanning rectangle
        // growing from one cell is repainted across the whole row.
        TRect was = ClientRectOf(oldAnchor, oldShift);
        const TRect now = ClientRectOf(FAnchor, FShiftCell);
        if (oldAnchor.Col == oldShift.Col && oldAnchor.Row == oldShift.Row && !was.IsEmpty()) {
            was.Left = 0;
            was.Right = FGrid->ClientWidth();
        }
        if (!was.IsEmpty()) FGrid->TWinControl::InvalidateRect(was);
        if (!now.IsEmpty()) FGrid->TWinControl::InvalidateRect(now);
    }
    // SetSelectionType reports a change of type only. A rectangle that grows from 2 to 3 columns
    // stays gstRectangle, so moved corners are compared and reported here.
    if (oldAnchor.Col != FAnchor.Col || oldAnchor.Row != FAnchor.Row || oldShift.Col != FShiftCell.Col ||
        oldShift.Row != FShiftCell.Row)
        sel->SelectionChanged();
}

// Both edges belong to the rectangle. The columns are tested first, since comparing integers
// spares the bookmark comparisons for cells outside the column range.
bool TDBGridVzSelectionRect::DataCellSelected(int DataCol, const TBookmark& DataRow) {
    CheckLinkActive("Error in function TDBGridVzSelectionRect.CellSelected");
    if (DataCol < std::min(FAnchor.Col, FShiftCell.Col) || DataCol > std::max(FAnchor.Col, FShiftCell.Col))
        return false;
    // With the anchor on record 7 and the shift corner on record 3, top becomes 3 and bottom 7, so
    // record 5 lies inside whichever way the user dragged.
    const bool anchorFirst = CompareRows(FAnchor.Row, FShiftCell.Row) <= 0;
    const TBookmark& top = anchorFirst ? FAnchor.Row : FShiftCell.Row;
    const TBookmark& bottom = anchorFirst ? FShiftCell.Row : FAnchor.Row;
    return CompareRows(top, DataRow) <= 0 && CompareRows(DataRow, bottom) <= 0;
}

// The rectangle in grid columns and rows. It throws when there is no grid, no data set or no open
// one, and answers all -1 when nothing is selected or the rows cannot be placed.
TGridRect TDBGridVzSelectionRect::SelectionToGridRect() {
    // The data link is looked at before the corners, so a grid without data says so itself.
    if (!FGrid) throw EInvalidGridOperationVz(u"Selection rectangle: the selection belongs to no grid"_S);
    if (!FGrid->DataSource() || !FGrid->DataSource()->DataSet())
        throw EInvalidGridOperationVz(u"Selection rectangle: the grid has no data set"_S);
    if (!FGrid->DataLink()->Active())
        throw EInvalidGridOperationVz(u"Selection rectangle: the grid's data set is not open"_S);
    const TGridRect none{-1, -1, -1, -1};
    if (FAnchor.Col < 0 || FAnchor.Row.empty() || FShiftCell.Row.empty()) return none;
    const int left = FGrid->DataColToGridCol(LeftCol());
    const int right = FGrid->DataColToGridCol(RightCol());
    const TBookmark top = TopRow();
    const TBookmark bottom = BottomRow();
    int topRow = -1;
    int bottomRow = -1;
    if (FGrid->MemTableInt()) {
        topRow = SelDataRowOfBookmarkVz(FGrid, top);
        bottomRow = SelDataRowOfBookmarkVz(FGrid, bottom);
    } else {
        SelScanLinkRecordsVz(FGrid, [&](int i, const TBookmark& bm) {
            // Unlike in ClientRectOf, a top row after the last record held leaves topRow at -1,
            // which gives the empty answer below, and the bottom is not cut to the visible rows.
            if (topRow < 0 && CompareRows(bm, top) >= 0) topRow = i;
            if (CompareRows(bm, bottom) <= 0) bottomRow = i;
            return true;
        });
    }
    if (topRow < 0 || bottomRow < 0 || bottomRow < topRow) return none;
    const int rows = FGrid->TopDataOffset();
    return TGridRect{left, topRow + rows, right, bottomRow + rows};
}

// The corners are copied after Clear, which would otherwise wipe them. The type is not set here;
// TDBGridVzSelection::Assign does that once this returns.
void TDBGridVzSelectionRect::Assign(TDBGridVzSelectionRect* Source) {
    Clear();
    FAnchor = Source->FAnchor;
    FShiftCell = Source->FShiftCell;
}

// ---- columns -----------------------------------------------------------------------------------

void TDBGridVzSelectionCols::RepaintColumn(TColumnVz* Column) {
    // Reads the column's Index, so the column must still exist; a null column or a grid without a
    // window handle is passed over.
    if (FGrid && Column && FGrid->HandleAllocated()) FGrid->RepaintColumn(FGrid->DataColToGridCol(Column->Index()));
}

// Goes through the selection instead of straight to the grid, so that changes made between updates
// are held back and reported once.
void TDBGridVzSelectionCols::Changed() {
    if (FGrid) FGrid->Selection()->SelectionChanged();
}

// Keeps FList in the order of the column indexes, which SelectionToGridRect relies on. With
// indexes 1, 4 and 6 listed, column 5 goes in at position 2. Duplicates are not looked for:
// callers check IndexOf first.
void TDBGridVzSelectionCols::AddSorted(TColumnVz* Column) {
    int at = 0;
    while (at < FList.Count() && FList.Items(at)->Index() <= Column->Index()) ++at;
    FList.Insert(at, Column);
    Changed();
}

void TDBGridVzSelectionCols::Clear() {
    // With no grid, or one being destroyed, the lists are just emptied: no column is repainted and
    // no change is reported.
    if (!FGrid || FGrid->ComponentState().Contains(csDestroying)) {
        FList.Clear();
        FShiftSelectedCols.Clear();
        return;
    }
    const bool hadAny = FList.Count() > 0;
    // The columns are repainted before the list is emptied, since the list is what tells which
    // ones were highlighted.
    for (TColumnVz* c : FList.Vector()) RepaintColumn(c);
    FList.Clear();
    FShiftSelectedCols.Clear();
    FAnchor = nullptr;
    FShiftCol = nullptr;
    TDBGridVzSelection* sel = FGrid->Selection();
    // Either branch reports the change once. SetSelectionType does it itself when the type
    // changes; when TDBGridVzSelection::Clear called this, the type is gstNon already, and hadAny
    // decides whether there is something to report.
    if (sel->SelectionType() != gstNon) sel->SetSelectionType(gstNon);
    else if (hadAny) sel->SelectionChanged();
}

// Selects one column, adding it to the others with AddSel. It becomes both anchor and shift end,
// and FShiftSelectedCols is emptied because the next SelectShift starts a new range from here.
void TDBGridVzSelectionCols::Select(TColumnVz* ACol, bool AddSel) {
    TDBGridVzSelection* sel = FGrid->Selection();
    if (sel->SelectionType() != gstColumns) sel->Clear();
    if (!AddSel) Clear();
    if (IndexOf(ACol) < 0) AddSorted(ACol);
    FAnchor = ACol;
    FShiftCol = ACol;
    sel->SetSelectionType(gstColumns);
    FShiftSelectedCols.Clear();
    RepaintColumn(ACol);
}

// Toggles one column. The anchor moves to it even when it was just taken out, and a SelectShift
// that follows then takes columns out instead of adding them, because it copies the anchor's
// state.
void TDBGridVzSelectionCols::InvertSelect(TColumnVz* ACol) {
    TDBGridVzSelection* sel = FGrid->Selection();
    if (sel->SelectionType() != gstColumns) sel->Clear();
    if (IndexOf(ACol) < 0) {
        AddSorted(ACol);
    } else {
        FList.Remove(ACol);
        Changed();
    }
    FAnchor = ACol;
    FShiftCol = ACol;
    // An emptied list must not keep the type gstColumns, or the grid would count as having a
    // selection with no column in it.
    sel->SetSelectionType(FList.Count() > 0 ? gstColumns : gstNon);
    FShiftSelectedCols.Clear();
    RepaintColumn(ACol);
}

// Moves the end of a range from FShiftCol to ACol while the anchor stays. Only the columns between
// the old and the new end are walked, so columns selected outside that stretch are left as they
// were.
void TDBGridVzSelectionCols::SelectShift(TColumnVz* ACol) {
    TDBGridVzSelection* sel = FGrid->Selection();
    if (sel->SelectionType() != gstColumns) sel->Clear();
    if (!FAnchor) {
        Select(ACol, true);
        FAnchor = ACol;
    } else {
        // With anchor 2 and old end 5, a new end 3 gives stop 4: columns 5 and 4 are narrowed away
        // and 3 stays. A new end 0 walks from 5 to 0 with flip 2: 5, 4 and 3 are narrowed away,
        // then from 2 on the range widens over 1 and 0. Ends left of the anchor mirror this.
        const int a = FAnchor->Index();
        const int s = FShiftCol ? FShiftCol->Index() : a;
        const int n = ACol->Index();
        // The walk: from Start to Stop with a step of +-1, widening or narrowing the range, switching
        // mode when it passes the anchor at Flip.
        int start = s, stop = n, flip = -1;
        bool widen = true;
        if (n == s && s != a) {
            stop = s;
        } else if (s > a) {
            if (n < s) {
                widen = false;
                if (n < a) flip = a;
                else stop = n + 1;
            }
        } else if (s < a) {
            if (n > s) {
                widen = false;
                if (n > a) flip = a;
                else stop = n - 1;
            }
        } else {
            start = a;
        }
        // The loop ends only on i == stop, so the step must point towards stop; when start equals
        // stop one column is handled.
        const int step = stop >= start ? 1 : -1;
        // The anchor's own state sets the direction: if it is selected the range adds columns, if
        // not it removes them. It is read once, before the walk changes the list.
        const bool anchorListed = IndexOf(FAnchor) >= 0;
        TDBGridColumnsVz* cols = FGrid->Columns();
        for (int i = start;; i += step) {
            if (i == flip) widen = !widen;
            if (i >= 0 && i < cols->Count()) {
                TColumnVz* k = cols->Items(i);
                const bool listed = IndexOf(k) >= 0;
                if (widen) {
                    // Hidden columns inside the range are not selected. Each column changed is
                    // also noted in FShiftSelectedCols, so that narrowing the range later can undo
                    // just that change.
                    if (anchorListed && !listed && k->Visible()) {
                        AddSorted(k);
                        FShiftSelectedCols.Add(k);
                        RepaintColumn(k);
                    } else if (!anchorListed && listed && k != FAnchor) {
                        FList.Remove(k);
                        FShiftSelectedCols.Add(k);
                        RepaintColumn(k);
                        Changed();
                    }
                } else if (anchorListed && listed && k != FAnchor) {
                    // Narrowing drops only columns that a shift range added. One that the user had
                    // selected on its own before the range reached it stays selected.
                    if (FShiftSelectedCols.IndexOf(k) >= 0) {
                        FList.Remove(k);
                        FShiftSelectedCols.Remove(k);
                    }
                    RepaintColumn(k);
                    Changed();
                } else if (!anchorListed && !listed && k->Visible()) {
                    // The reverse case, for an unselected anchor: narrowing puts back the columns
                    // the range had taken out.
                    if (FShiftSelectedCols.IndexOf(k) >= 0) {
                        AddSorted(k);
                        FShiftSelectedCols.Remove(k);
                    }
                    RepaintColumn(k);
                    Changed();
                }
            }
            if (i == stop) break;
        }
    }
    // The next call starts its walk from this end, so it has to be remembered even when no column
    // changed.
    FShiftCol = ACol;
    sel->SetSelectionType(FList.Count() > 0 ? gstColumns : gstNon);
}

// Drops columns that are no longer in the grid and sorts the rest again. The selection's type is
// not touched; TDBGridVzSelection::Refresh and UpdateState turn an emptied column selection into
// gstNon.
void TDBGridVzSelectionCols::Refresh() {
    // Columns are matched by address only: one that left the grid may be gone already.
    TDBGridColumnsVz* cols = FGrid ? FGrid->Columns() : nullptr;
    auto inGrid = [cols](TColumnVz* c) {
        for (int i = 0; cols && i < cols->Count(); ++i)
            if (cols->Items(i) == c) return true;
        return false;
    };
    std::vector<TColumnVz*> v;
    for (TColumnVz* c : FList.Vector())
        if (inGrid(c)) v.push_back(c);
    // A column moved by the user has a new Index, so the kept ones are sorted again to restore the
    // order AddSorted and SelectionToGridRect count on. Index is read only after the columns gone
    // from the grid are filtered out.
    std::stable_sort(v.begin(), v.end(), [](TColumnVz* x, TColumnVz* y) { return x->Index() < y->Index(); });
    FList.Clear();
    for (TColumnVz* c : v) FList.Add(c);
    if (FAnchor && !inGrid(FAnchor)) FAnchor = nullptr;
    if (FShiftCol && !inGrid(FShiftCol)) FShiftCol = nullptr;
    // Runs from the end because Delete moves the later items down, and a forward loop would skip
    // one after each deletion.
    for (int i = FShiftSelectedCols.Count() - 1; i >= 0; --i)
        if (!inGrid(FShiftSelectedCols.Items(i))) FShiftSelectedCols.Delete(i);
}

// A column may be referred to from four places: both lists, the anchor and the shift end. All are
// cleared, so no pointer to the deleted column stays behind.
void TDBGridVzSelectionCols::ColumnDeleting(TColumnVz* Column) {
    FList.Remove(Column);
    FShiftSelectedCols.Remove(Column);
    if (FAnchor == Column) FAnchor = nullptr;
    if (FShiftCol == Column) FShiftCol = nullptr;
}

// The list is sorted, so its first and last items are the outer columns. Gaps are covered too:
// selected columns 1 and 4 give a span from 1 to 4. The rows run from 0, title rows included.
TGridRect TDBGridVzSelectionCols::SelectionToGridRect() {
    if (FList.Count() == 0 || !FGrid) return TGridRect{-1, -1, -1, -1};
    return TGridRect{FGrid->DataColToGridCol(FList.Items(0)->Index()), 0,
                     FGrid->DataColToGridCol(FList.Items(FList.Count() - 1)->Index()), FGrid->RowCount() - 1};
}

// Copies the list in the source's order and reports nothing. FShiftSelectedCols is emptied because
// it described changes to the old list.
void TDBGridVzSelectionCols::AssignList(const TColumnsVzList& Source) {
    FList.Clear();
    for (TColumnVz* c : Source.Vector()) FList.Add(c);
    FShiftSelectedCols.Clear();
}

// ---- the selection -----------------------------------------------------------------------------

TDBGridVzSelection::TDBGridVzSelection(TCustomDBGridVz* AGrid) : FGrid(AGrid) {
    FColumns = New<TDBGridVzSelectionCols>(AGrid);
    FRect = New<TDBGridVzSelectionRect>(AGrid);
    // With a grid the bookmarks are the grid's own SelectedRows. A selection without a grid makes
    // a list for itself and frees it in the destructor; Rows() picks between the two.
    if (!AGrid) FBMList = New<TBookmarkListVz>(nullptr);
}

TDBGridVzSelection::~TDBGridVzSelection() {
    FColumns->Free();
    FRect->Free();
    if (FBMList) FBMList->Free();
}

TBookmarkListVz* TDBGridVzSelection::Rows() const { return FGrid ? FGrid->SelectedRows() : FBMList; }

void TDBGridVzSelection::SetSelectionType(TDBGridVzSelectionType Value) {
    if (Value == FSelectionType) return;
    // The type is stored before the change is reported, because the grid's SelectionChanged and
    // the application's handler read it.
    FSelectionType = Value;
    SelectionChanged();
    if (FGrid) FGrid->RepaintInplaceEditor();
}

// Empties whatever the current type holds. The type is set to gstNon first, so handlers called on
// the way already see no selection and FColumns->Clear does not report a second change. With
// gstNon nothing is emptied or reported.
void TDBGridVzSelection::Clear() {
    const TDBGridVzSelectionType old = FSelectionType;
    FSelectionType = gstNon;
    // A grid with dgAlwaysShowEditor gets its editor back once the selection is gone, also when
    // clearing threw. A grid being destroyed or without a window handle is left alone.
    auto showEditor = [this] {
        if (FGrid && FGrid->Options().Contains(dgAlwaysShowEditor) && FGrid->AllowsAutoShowEditor() &&
            !FGrid->ComponentState().Contains(csDestroying) && FGrid->HandleAllocated())
            FGrid->ShowEditor();
    };
    try {
        switch (old) {
        case gstRecordBookmarks: Rows()->Clear(); break;
        case gstRectangle: FRect->Clear(); break;
        case gstColumns: FColumns->Clear(); break;
        case gstAll:
            if (FGrid) {
                FGrid->SelectionChanged();
                FGrid->Invalidate();
            }
            break;
        case gstNon: break;
        }
    } catch (...) {
        showEditor();
        throw;
    }
    showEditor();
}

void TDBGridVzSelection::SelectAll() {
    if (FSelectionType == gstAll) return;
    // The previous selection is emptied first; its bookmarks, corners or columns would otherwise
    // stay behind under the type gstAll.
    if (FSelectionType != gstNon) Clear();
    FSelectionType = gstAll;
    if (FGrid) {
        FGrid->Invalidate();
        FGrid->SelectionChanged();
    }
}

// Record selections ignore DataCol and column selections ignore DataRow, so the argument that does
// not matter may be empty. A negative DataCol is never inside a rectangle or a selected column.
bool TDBGridVzSelection::DataCellSelected(int DataCol, const TBookmark& DataRow) {
    switch (FSelectionType) {
    case gstRecordBookmarks: {
        int at = 0;
        return Rows()->Find(DataRow, at);
    }
    case gstRectangle: return DataCol >= 0 && FRect->DataCellSelected(DataCol, DataRow);
    case gstColumns:
        return DataCol >= 0 && FGrid && DataCol < FGrid->Columns()->Count() &&
               FColumns->IndexOf(FGrid->Columns()->Items(DataCol)) >= 0;
    case gstAll: return true;
    case gstNon: break;
    }
    return false;
}

// All -1 stands for no selection. For gstAll in a grid of 5 columns and 10 rows the answer is 0,
// 0, 4, 9, fixed cells included.
TGridRect TDBGridVzSelection::SelectionToGridRect() {
    switch (FSelectionType) {
    case gstRecordBookmarks: {
        TGridRect r{-1, -1, -1, -1};
        if (FGrid) r = FGrid->SelectedRowsToGridRect();
        return r;
    }
    case gstRectangle: return FRect->SelectionToGridRect();
    case gstColumns: return FColumns->SelectionToGridRect();
    case gstAll:
        // The last column and row indexes, so the rectangle can be used as it stands.
        if (FGrid) return TGridRect{0, 0, FGrid->ColCount() - 1, FGrid->RowCount() - 1};
        break;
    case gstNon: break;
    }
    return TGridRect{-1, -1, -1, -1};
}

// Brings the selection in line with the data or the columns as they are now. An emptied column
// selection ends here without SelectionChanged being called; an emptied bookmark list is left for
// UpdateState.
void TDBGridVzSelection::Refresh() {
    if (FSelectionType == gstRecordBookmarks) {
        if (FGrid) Rows()->Refresh(true);
    } else if (FSelectionType == gstColumns && FColumns->Count() == 0) {
        FSelectionType = gstNon;
        if (FGrid) FGrid->Invalidate();
    }
}

void TDBGridVzSelection::UpdateState() {
    if ((FSelectionType == gstRecordBookmarks && Rows()->Count() == 0) ||
        (FSelectionType == gstColumns && FColumns->Count() == 0)) {
        FSelectionType = gstNon;
        if (FGrid) FGrid->Invalidate();
    }
}

// Opening and closing both drop the selection, since its bookmarks belong to the data as it was.
// The bookmark list learns the new state before it is cleared.
void TDBGridVzSelection::LinkActiveChanged(bool Active) {
    if (FGrid) FGrid->SelectedRows()->SetLinkActive(Active);
    Clear();
}

void TDBGridVzSelection::Assign(TDBGridVzSelection* Source) {
    // Selections of the same type are not cleared first; their contents are simply replaced below.
    if (Source->FSelectionType != FSelectionType) Clear();
    switch (Source->FSelectionType) {
    case gstRecordBookmarks: Rows()->Assign(Source->Rows()); break;
    case gstRectangle: FRect->Assign(Source->FRect); break;
    case gstColumns: FColumns->AssignList(Source->FColumns->List()); break;
    case gstAll: SelectAll(); break;
    case gstNon: break;
    }
    // Set last, because the rectangle's and the columns' copying leaves the type alone.
    FSelectionType = Source->FSelectionType;
}

// Like Assign, except that a rectangle's corners are not copied; only its type is taken over.
void TDBGridVzSelection::AssignAsBaseRef(TDBGridVzSelection* Source) {
    if (Source->FSelectionType != FSelectionType) Clear();
    switch (Source->FSelectionType) {
    case gstRecordBookmarks: Rows()->Assign(Source->Rows()); break;
    case gstColumns: FColumns->AssignList(Source->FColumns->List()); break;
    case gstAll: SelectAll(); break;
    case gstRectangle:
    case gstNon: break;
    }
    FSelectionType = Source->FSelectionType;
}

// The count never falls below 0. Three changes inside two nested updates give one report, when the
// outer update ends.
void TDBGridVzSelection::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0 && FSelectionChanged) SelectionChanged();
}

void TDBGridVzSelection::SelectionChanged() {
    if (FGrid && FUpdateCount == 0) {
        FGrid->SelectionChanged();
        FSelectionChanged = false;
    } else {
        // Kept as a flag until EndUpdate brings the count to 0.
        FSelectionChanged = true;
    }
}

// ---- the grid's side ---------------------------------------------------------------------------

bool TCustomDBGridVz::IsSelectionTypeAllowed(TDBGridVzSelectionType Kind) const {
    if (Kind == gstNon) return true;
    if (!FOptions.Contains(dgMultiSelect) || !FAllowedSelections.Contains(Kind)) return false;
    // With dgRowSelect the grid selects whole rows, so parts of rows, as rectangles and columns
    // are, are refused even when the allowed set has them.
    if ((Kind == gstRectangle || Kind == gstColumns) && FOptions.Contains(dgRowSelect)) return false;
    return true;
}

void TCustomDBGridVz::SetAllowedSelections(TDBGridVzAllowedSelections Value) {
    if (Value == FAllowedSelections) return;
    FAllowedSelections = Value;
    // A current selection of a kind no longer allowed is dropped at once instead of staying until
    // the next click.
    if (FSelection && FSelection->SelectionType() != gstNon && !Value.Contains(FSelection->SelectionType()))
        FSelection->Clear();
}

void TCustomDBGridVz::SelectionChanged() {
    if (ComponentState().Contains(csDestroying)) return;
    // In a grouped grid the whole grid is repainted when records are selected or unselected, not
    // just the records' own rows.
    if (FSelection && FSelection->SelectionType() == gstRecordBookmarks && GroupingWorks()) Invalidate();
    if (IDBGridVzScrollBarExtraPanelVz* x = ScrollBarExtraPanel()) x->GridSelectionChanged();
    if (OnSelectionChanged) OnSelectionChanged(this);
}

TGridRect TCustomDBGridVz::SelectedRowsToGridRect() {
    // The selected records among the rows the grid can place: the span from the first to the last.
    TGridRect r{-1, -1, -1, -1};
    if (!FSelectedRows || FSelectedRows->Count() == 0 || !SelLinkActiveVz(this)) return r;
    int lo = -1;
    int hi = -1;
    // Widens the span by one row and skips rows that could not be placed. Rows 4, 2 and 7 give lo
    // 2 and hi 7.
    auto take = [&](int DataRow) {
        if (DataRow < 0) return;
        lo = lo < 0 ? DataRow : std::min(lo, DataRow);
        hi = std::max(hi, DataRow);
    };
    if (MemTableInt()) {
        for (int i = 0; i < FSelectedRows->Count(); ++i) take(SelDataRowOfBookmarkVz(this, FSelectedRows->Items(i)));
    } else {
        SelScanLinkRecordsVz(this, [&](int i, const TBookmark& bm) {
            int at = 0;
            // Only records the link holds are looked at, so a selected record scrolled out of it
            // does not widen the span.
            if (FSelectedRows->Find(bm, at)) take(i);
            return true;
        });
    }
    if (lo < 0) return r;
    // The span starts after the indicator column and runs to the last column, as whole records are
    // selected.
    const int first = FIndicatorOffset;
    return TGridRect{first, lo + TopDataOffset(), ColCount() - 1, hi + TopDataOffset()};
}

// Answers for the record the data set stands on, so the row being painted must be the active one.
// The types that need no bookmark are settled first, which spares reading it for each cell.
bool TCustomDBGridVz::DataCellSelectedForPaint(int DataCol) {
    if (!FSelection || !FOptions.Contains(dgMultiSelect)) return false;
    switch (FSelection->SelectionType()) {
    case gstNon: return false;
    case gstAll: return true;
    case gstColumns: return FSelection->DataCellSelected(DataCol, TBookmark());
    case gstRecordBookmarks:
        if (FSelectedRows->Count() == 0) return false;
        break;
    case gstRectangle: break;
    }
    return FSelection->DataCellSelected(DataCol, DataLink()->DataSet()->Bookmark());
}

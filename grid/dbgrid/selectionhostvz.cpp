// The grid's side of its selection: what the selection asks of the grid, and the grid's own
// selection operations.
#include "grid/dbgrid/selectionhostvz.h"

#include "grid/axis/axisgridlinkvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/memtable/memtablevz.h"

#include <algorithm>
#include <limits>

namespace {

// The data row (0-based, below the title rows) that shows a record, or -1 when the record cannot be
// placed: the memory table's row of the bookmark (through the group tree when the grid groups), or
// the position among the records the data link holds.
int SelDataRowOfBookmarkVz(TCustomDBGridVz* G, const TBookmark& Bm) {
    if (Bm.empty()) return -1;
    if (IMemTableVz* t = G->MemTableInt()) {
        const int at = t->InstantReadIndexOfBookmark(Bm);
        if (at < 0 || !G->GroupingWorks()) return at;
        // The first row that carries the record may be a group row it starts: its own row follows
        // the open groups it starts; a record of a shut group stands on that group's row.
        TGridGroupDataTreeVz* tree = G->DataGrouping()->GroupDataTree();
        int row = tree->IndexOfVisibleRecordViewNo(at);
        while (row >= 0 && row + 1 < tree->FlatVisibleCount() && tree->FlatVisibleNodeType(row) == dntDataGroupVz &&
               tree->FlatVisibleItem(row)->Expanded())
            ++row;
        return row;
    }
    return -1;
}

// Runs Body(i, bookmark) over the records the data link holds; the active record is put back after.
template <typename F> void SelScanLinkRecordsVz(TCustomDBGridVz* G, F Body) {
    TAxisGridDataLinkVz* link = G->DataLink();
    TDataSet* ds = link->DataSet();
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

bool SelLinkActiveVz(TCustomDBGridVz* G) {
    return G && G->DataLink() && G->DataLink()->DataSet() && G->DataLink()->Active();
}

}  // namespace

int CompareShownRowsVz(TCustomDBGridVz* Grid, const TBookmark& A, const TBookmark& B) {
    TDataSet* ds = Grid->DataLink()->DataSet();
    IMemTableVz* t = Grid->MemTableInt();
    if (t && Grid->GroupingWorks() && !A.empty() && !B.empty()) {
        const int a = t->InstantReadIndexOfBookmark(A);
        const int b = t->InstantReadIndexOfBookmark(B);
        if (a >= 0 && b >= 0) {
            if (a == b) return 0;
            TGridGroupDataTreeVz* tree = Grid->DataGrouping()->GroupDataTree();
            const int ra = tree->IndexOfVisibleRecordViewNo(a);
            const int rb = tree->IndexOfVisibleRecordViewNo(b);
            if (ra >= 0 && rb >= 0 && ra != rb) return ra < rb ? -1 : 1;
            // A record of a shut group has no row: the order the tree lists the records in.
            int pa = -1, pb = -1, i = 0;
            tree->Root()->ForEachRecordViewNo([&](Integer v) {
                if (v == a) pa = i;
                if (v == b) pb = i;
                ++i;
            });
            if (pa >= 0 && pb >= 0) return pa < pb ? -1 : 1;
        }
    }
    return ds->CompareBookmarks(A, B);
}

// ---- what the selection asks of the grid -------------------------------------------------------

TDBGridVzSelection* TDBGridSelectionHostVz::SelSelection() { return FGrid->Selection(); }

TBookmarkListVz* TDBGridSelectionHostVz::SelSelectedRows() { return FGrid->SelectedRows(); }

TDataSet* TDBGridSelectionHostVz::SelDataSet() {
    return FGrid->DataSource() ? FGrid->DataSource()->DataSet() : nullptr;
}

bool TDBGridSelectionHostVz::SelDataLinkActive() { return FGrid->DataLink() && FGrid->DataLink()->Active(); }

bool TDBGridSelectionHostVz::SelDestroying() { return FGrid->ComponentState().Contains(csDestroying); }

IMemTableVz* TDBGridSelectionHostVz::SelMemTable() { return FGrid->MemTableInt(); }

int TDBGridSelectionHostVz::SelCompareRows(const TBookmark& A, const TBookmark& B) {
    return CompareShownRowsVz(FGrid, A, B);
}

std::vector<int> TDBGridSelectionHostVz::SelShownRanks() { return ShownRanksVz(FGrid); }

void TDBGridSelectionHostVz::SelDeleteRows(const std::function<void()>& DeleteRecords) {
    DeleteMarkedRecordsVz(FGrid, DeleteRecords);
}

std::vector<int> ShownRanksVz(TCustomDBGridVz* Grid) {
    std::vector<int> rank;
    if (!Grid->MemTableInt() || !Grid->GroupingWorks()) return rank;
    // The tree lists its records in the order its rows show them (a shut group's in its own).
    int at = 0;
    Grid->DataGrouping()->GroupDataTree()->Root()->ForEachRecordViewNo([&](Integer ViewNo) {
        if (ViewNo >= 0) {
            if (std::size_t(ViewNo) >= rank.size()) rank.resize(std::size_t(ViewNo) + 1, -1);
            rank[std::size_t(ViewNo)] = at;
        }
        ++at;
    });
    return rank;
}

int TDBGridSelectionHostVz::SelColumnCount() { return FGrid->Columns() ? FGrid->Columns()->Count() : 0; }

ISelectionColumnVz* TDBGridSelectionHostVz::SelColumn(int Index) { return FGrid->Columns()->Items(Index); }

void TDBGridSelectionHostVz::SelSelectionChanged() { FGrid->SelectionChanged(); }

void TDBGridSelectionHostVz::SelChanged(const TSelChangeVz& Change) {
    switch (Change.What) {
    case TSelChangeVz::scAll: FGrid->Invalidate(); break;
    case TSelChangeVz::scCurrentRow: FGrid->RepaintRow(FGrid->Row()); break;
    case TSelChangeVz::scColumn:
        if (FGrid->HandleAllocated()) FGrid->RepaintColumn(FGrid->DataColToGridCol(Change.Column));
        break;
    case TSelChangeVz::scCells: RepaintRectangle(Change.WasAnchor, Change.WasShift, Change.Anchor, Change.Shift); break;
    case TSelChangeVz::scKind: FGrid->RepaintInplaceEditor(); break;
    }
}

void TDBGridSelectionHostVz::RepaintRectangle(const TDBCell& OldAnchor, const TDBCell& OldShift,
                                              const TDBCell& Anchor, const TDBCell& Shift) {
    if (!FGrid->HandleAllocated()) return;
    // Repaint what the rectangle covered and what it covers now; a row spanning rectangle
    // growing from one cell is repainted across the whole row.
    TRect was = ClientRectOf(OldAnchor, OldShift);
    const TRect now = ClientRectOf(Anchor, Shift);
    if (OldAnchor.Col == OldShift.Col && OldAnchor.Row == OldShift.Row && !was.IsEmpty()) {
        was.Left = 0;
        was.Right = FGrid->ClientWidth();
    }
    if (!was.IsEmpty()) FGrid->TWinControl::InvalidateRect(was);
    if (!now.IsEmpty()) FGrid->TWinControl::InvalidateRect(now);
}

void TDBGridSelectionHostVz::SelCleared() {
    if (FGrid->Options().Contains(dgAlwaysShowEditor) && FGrid->AllowsAutoShowEditor() &&
        !FGrid->ComponentState().Contains(csDestroying) && FGrid->HandleAllocated())
        FGrid->ShowEditor();
}

// A bookmark added to SelectedRows or taken from it: OnSelectedRowsItemChanged (not while the grid
// goes).
void TDBGridSelectionHostVz::SelRowsItemChanged(const TBookmark& Item, TListNotification Action) {
    // A grid being freed lets its data source go before it is marked as destroying: the marks that
    // go with it are not told of.
    if (!FGrid->ObjectDestroying() && !FGrid->ComponentState().Contains(csDestroying) &&
        FGrid->OnSelectedRowsItemChanged)
        FGrid->OnSelectedRowsItemChanged(FGrid, Item, Action);
}

TGridRect TDBGridSelectionHostVz::SelGridRect(const TSelRangeVz& Range) {
    switch (Range.Kind) {
    case gstRecordBookmarks: return SelectedRowsGridRect();
    case gstRectangle: return CellsGridRect(Range.LeftCol, Range.RightCol, Range.TopRow, Range.BottomRow);
    case gstColumns:
        return TGridRect{FGrid->DataColToGridCol(Range.LeftCol), 0, FGrid->DataColToGridCol(Range.RightCol),
                         FGrid->RowCount() - 1};
    case gstAll: return TGridRect{0, 0, FGrid->ColCount() - 1, FGrid->RowCount() - 1};
    case gstNon: break;
    }
    return TGridRect{-1, -1, -1, -1};
}

TGridRect TDBGridSelectionHostVz::SelectedRowsGridRect() {
    // The selected records among the rows on screen: the span from the first to the last.
    TGridRect r{-1, -1, -1, -1};
    TBookmarkListVz* rows = FGrid->SelectedRows();
    if (!rows || rows->Count() == 0 || !SelLinkActiveVz(FGrid)) return r;
    int lo = -1;
    int hi = -1;
    // A grid over a memory table has a row for every record: those scrolled away are not on screen.
    int first = 0, last = std::numeric_limits<int>::max();
    if (FGrid->MemTableInt()) {
        first = std::max(0, FGrid->TopRow() - FGrid->TopDataOffset());
        last = std::min(first + FGrid->VisibleDataRowCount(), FGrid->InstantReadRecordCount() - 1);
    }
    auto take = [&](int DataRow) {
        if (DataRow < first || DataRow > last) return;
        lo = lo < 0 ? DataRow : std::min(lo, DataRow);
        hi = std::max(hi, DataRow);
    };
    if (FGrid->MemTableInt()) {
        for (int i = 0; i < rows->Count(); ++i) take(SelDataRowOfBookmarkVz(FGrid, rows->Items(i)));
    } else {
        SelScanLinkRecordsVz(FGrid, [&](int i, const TBookmark& bm) {
            int at = 0;
            if (rows->Find(bm, at)) take(i);
            return true;
        });
    }
    if (lo < 0) return r;
    // Whole rows, the indicator with its marks among them.
    return TGridRect{0, lo + FGrid->TopDataOffset(), FGrid->ColCount() - 1, hi + FGrid->TopDataOffset()};
}

TGridRect TDBGridSelectionHostVz::CellsGridRect(int LeftCol, int RightCol, const TBookmark& Top,
                                                const TBookmark& Bottom) {
    const TGridRect none{-1, -1, -1, -1};
    const int left = FGrid->DataColToGridCol(LeftCol);
    const int right = FGrid->DataColToGridCol(RightCol);
    const TBookmark& top = Top;
    const TBookmark& bottom = Bottom;
    int topRow = -1;
    int bottomRow = -1;
    if (FGrid->MemTableInt()) {
        topRow = SelDataRowOfBookmarkVz(FGrid, top);
        bottomRow = SelDataRowOfBookmarkVz(FGrid, bottom);
    } else {
        SelScanLinkRecordsVz(FGrid, [&](int i, const TBookmark& bm) {
            if (topRow < 0 && CompareRows(bm, top) >= 0) topRow = i;
            if (CompareRows(bm, bottom) <= 0) bottomRow = i;
            return true;
        });
    }
    if (topRow < 0 || bottomRow < 0 || bottomRow < topRow) return none;
    const int rows = FGrid->TopDataOffset();
    return TGridRect{left, topRow + rows, right, bottomRow + rows};
}

int TDBGridSelectionHostVz::CompareRows(const TBookmark& A, const TBookmark& B) const {
    return CompareShownRowsVz(FGrid, A, B);
}

TRect TDBGridSelectionHostVz::ClientRectOf(const TDBCell& A, const TDBCell& B) {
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
        topRow = count;
        SelScanLinkRecordsVz(FGrid, [&](int i, const TBookmark& bm) {
            if (topRow == count && CompareRows(bm, top) >= 0) topRow = i;
            if (CompareRows(bm, bottom) <= 0) bottomRow = i;
            return true;
        });
        bottomRow = std::min(bottomRow, FGrid->VisibleDataRowCount() - 1);
    }
    if (topRow < 0 || bottomRow < 0) return TRect{};
    const int rows = FGrid->TopDataOffset();
    return FGrid->CellRangeRect(FGrid->DataColToGridCol(std::min(A.Col, B.Col)), topRow + rows,
                                FGrid->DataColToGridCol(std::max(A.Col, B.Col)), bottomRow + rows);
}

// ---- what the selection feature asks of the grid ------------------------------------------------

bool TDBGridSelectionHostVz::SelMultiSelect() { return FGrid->Options().Contains(dgMultiSelect); }

bool TDBGridSelectionHostVz::SelRowSelect() { return FGrid->Options().Contains(dgRowSelect); }

bool TDBGridSelectionHostVz::SelClearsOnMove() { return FGrid->OptionsVz().Contains(dghClearSelection); }

bool TDBGridSelectionHostVz::SelReadRowIsGroupFooter() {
    TGroupDataTreeNodeVz* node = FGrid->InstantReadCurDataNode();
    return node && node->NodeType() == dntDataGroupFooterVz;
}

void TDBGridSelectionHostVz::SelDropped() {
    FGrid->Invalidate();
    if (FGrid->IsEditorVisible()) FGrid->RepaintInplaceEditor();
}

// ---- the grid's side ---------------------------------------------------------------------------

TBookmarkListVz* TCustomDBGridVz::SelectedRows() const { return FSelect ? FSelect->SelectedRows() : nullptr; }

TDBGridVzSelection* TCustomDBGridVz::Selection() const { return FSelect ? FSelect->Selection() : nullptr; }

TDBGridVzAllowedSelections TCustomDBGridVz::AllowedSelections() const { return FSelect->AllowedSelections(); }

bool TCustomDBGridVz::IsSelectionTypeAllowed(TDBGridVzSelectionType Kind) const {
    return FSelect->IsSelectionTypeAllowed(Kind);
}

void TCustomDBGridVz::SetAllowedSelections(TDBGridVzAllowedSelections Value) { FSelect->SetAllowedSelections(Value); }

void TCustomDBGridVz::SelectionChanged() {
    // A grid being freed lets its data source, and its selection with it, go before it is marked
    // as destroying: that is told of to no one.
    if (ObjectDestroying() || ComponentState().Contains(csDestroying)) return;
    if (Selection() && Selection()->SelectionType() == gstRecordBookmarks && GroupingWorks()) Invalidate();
    if (IDBGridVzScrollBarExtraPanelVz* x = ScrollBarExtraPanel()) x->GridSelectionChanged();
    if (OnSelectionChanged) OnSelectionChanged(this);
}

// The grid's selection: records, a rectangle of cells, columns or everything.
#include "grid/dbmodel/gridselectvz.h"

#include "grid/core/coretoolsvz.h"
#include "grid/memtable/memtablevz.h"

#include <algorithm>

namespace {
// Runs Body with the selection's change notices held back and given once when it is done: the
// notice runs the application's handler, which may free the grid and this selection with it, so
// the operation touches nothing after it.
template <class F>
void WithNoticesHeldVz(TDBGridVzSelection* Sel, F Body) {
    if (!Sel) {
        Body();
        return;
    }
    // Taken before Body runs, since Body itself may free the selection; both EndUpdate calls below
    // depend on it.
    const TDBGridVzSelection::TAliveVz alive(Sel);
    Sel->BeginUpdate();
    try {
        Body();
    } catch (...) {
        // Without this the update count would stay raised after an exception and the selection
        // would give no more notices.
        if (alive) Sel->EndUpdate();
        throw;
    }
    // Held updates nest: when one operation runs another inside it, the inner EndUpdate only
    // lowers the count and the outermost one gives the single notice.
    if (alive) Sel->EndUpdate();
}

// Clears the selection; false when a handler it ran (a mark leaving the records' list, a change
// notice) freed the grid, the selection with it: the caller ends there.
bool ClearSurvivedVz(TDBGridVzSelection* Sel) {
    const TDBGridVzSelection::TAliveVz alive(Sel);
    Sel->Clear();
    return bool(alive);
}
}  // namespace

// ---- selected rows -----------------------------------------------------------------------------

TBookmarkListVz::TBookmarkListVz(ISelectionHostGridVz* AGrid) : FGrid(AGrid), FRowRefs(NewOwned<TObjectListVz>()) {}

TBookmarkListVz::~TBookmarkListVz() = default;

TDataSet* TBookmarkListVz::GetDataSet() {
    return FGrid ? FGrid->SelDataSet() : nullptr;
}

void TBookmarkListVz::SetCurrentRowSelected(bool Value) {
    TDataSet* ds = GetDataSet();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // The mark is told to the grid's handler, which may free the grid and this list with it.
    const TAliveVz alive(this);
    TBMListVz::SetCurrentRowSelected(Value);
    if (alive) FGrid->SelChanged(TSelChangeVz(TSelChangeVz::scCurrentRow));
}

void TBookmarkListVz::Invalidate() {
    if (FGrid) FGrid->SelChanged(TSelChangeVz());
}

void TBookmarkListVz::Changed() {
    TBMListVz::Changed();
    // The selection's handlers may free the grid and this list with it.
    const TAliveVz alive(this);
    // Marking records makes the grid's selection a record selection.
    if (TDBGridVzSelection* sel = FGrid ? FGrid->SelSelection() : nullptr) {
        // An emptied list must not turn a rectangle or column selection into a record selection,
        // hence the count. The Clear below does not take away the marks just set: it clears the
        // part that belongs to the old kind, and the old kind is not records here.
        if (sel->SelectionType() != gstRecordBookmarks && Count() > 0) {
            sel->Clear();
            if (!alive) return;
            sel->SetSelectionType(gstRecordBookmarks);
            if (!alive) return;
        }
        // Brings the kind back to gstNon when the last mark has gone, before the handler in
        // SelectionChanged looks at it.
        sel->UpdateState();
        if (!alive) return;
        sel->SelectionChanged();
        if (!alive) return;
    }
    Invalidate();
}

void TBookmarkListVz::UpdateState() {
    if (TDBGridVzSelection* sel = FGrid ? FGrid->SelSelection() : nullptr) sel->UpdateState();
}

void TBookmarkListVz::ItemChanged(const TBookmark& Item, TListNotification Action) {
    if (FGrid && !FGrid->SelDestroying()) FGrid->SelRowsItemChanged(Item, Action);
}

// An appended mark is an insert at the end, told of once, there.
void TBookmarkListVz::AppendItem(const TBookmark& Item) { InsertItem(Count(), Item); }

// The list's change notice runs the selection's handler first, which may free the grid and this
// list with it: the mark is then told of to no one.
void TBookmarkListVz::InsertItem(int Index, const TBookmark& Item) {
    const TAliveVz alive(this);
    TBMListVz::InsertItem(Index, Item);
    if (alive) ItemChanged(Item, lnAdded);
}

void TBookmarkListVz::DeleteItem(int Index) {
    // Copied before the delete, because the list no longer holds it when ItemChanged is told which
    // mark has gone.
    const TBookmark item = Items(Index);
    const TAliveVz alive(this);
    TBMListVz::DeleteItem(Index);
    if (alive) ItemChanged(item, lnDeleted);
}

void TBookmarkListVz::Delete() {
    if (!FGrid) {
        TBMListVz::Delete();
        return;
    }
    // The grid decides how the deletion is run and gets the base method as a callback. The
    // qualified call matters: a plain Delete() in the lambda would come back to this override.
    FGrid->SelDeleteRows([this] { TBMListVz::Delete(); });
}

void TBookmarkListVz::Clear() {
    FRowRefs->Clear();
    TBMListVz::Clear();
}

void TBookmarkListVz::Assign(TBookmarkListVz* Rows) {
    // Each mark is told to the grid's handler, which may free either list.
    const TAliveVz alive(this);
    const TAliveVz source(Rows);
    Clear();
    for (int i = 0; alive && source && i < Rows->Count(); ++i) AppendItem(Rows->Items(i));
}

// Takes the marked records themselves, not their bookmarks: the result is in FRowRefs and the
// marks stay empty. With no memory table, no data set or no marks in Rows it ends up empty. It
// visits the whole table and looks up each row's bookmark in Rows, so the references come out in
// table order, not in the order of the marks.
void TBookmarkListVz::AssignAsBaseRef(TBookmarkListVz* Rows) {
    Clear();
    IMemTableVz* table = Rows->FGrid ? Rows->FGrid->SelMemTable() : nullptr;
    TDataSet* ds = Rows->GetDataSet();
    if (!table || !ds || Rows->Count() == 0) return;
    // Each row is read in place; the data set's cursor stays where it is.
    struct TReadLeave {
        IMemTableVz* Table;
        ~TReadLeave() { Table->InstantReadLeave(); }
    };
    const int rows = table->InstantReadRowCount();
    for (int row = 0; row < rows; ++row) {
        table->InstantReadEnter(row);
        // Made right after the enter, so the row is left at the end of each pass, also when
        // reading or looking up the bookmark throws.
        TReadLeave leave{table};
        const TBookmark bm = ds->GetBookmark();
        int index = 0;
        if (!bm.empty() && Rows->Find(bm, index))
            if (TMemoryRecordVz* rec = table->GetRec()) FRowRefs->Add(rec);
    }
}

// ---- rectangle ---------------------------------------------------------------------------------

void TDBGridVzSelectionRect::CheckLinkActive(const char* Message) const {
    if (!FGrid || !FGrid->SelDataSet() || !FGrid->SelDataLinkActive())
        throw Exception(String::fromLatin1(Message));
}

int TDBGridVzSelectionRect::CompareRows(const TBookmark& A, const TBookmark& B) const {
    return FGrid->SelCompareRows(A, B);
}

// Returns the bookmarks from the top corner to the bottom one, both included. If the grid gives
// ranks for its shown records, the whole data set is read and the records between the two ranks
// are put in rank order; otherwise the walk goes from top to bottom in data set order. Either way
// the data set's cursor moves and is not put back here.
std::vector<TBookmark> TDBGridVzSelectionRect::Rows(TDataSet* DataSet) {
    std::vector<TBookmark> Rows;
    const TBookmark Top = TopRow();
    const TBookmark Bottom = BottomRow();
    if (!DataSet->BookmarkValid(Top) || !DataSet->BookmarkValid(Bottom)) return Rows;
    // A scroll handler may free the data set (it closes the window owning it, the grid and this
    // rectangle with it): the walk ends there and hands back no records.
    const TWeakRef<TDataSet> Alive(DataSet);
    if (const std::vector<int> Rank = FGrid->SelShownRanks(); !Rank.empty()) {
        // The records the grid shows between the corners, in the order it shows them: each record's
        // place is read once (a comparison of two records of one shut group walks the tree).
        IMemTableVz* Table = FGrid->SelMemTable();
        // -1 stands for a record that is not in the memory table or has no rank. As From is at
        // least 0 by the time it is used, such records drop out of the range test.
        const auto RankOf = [&](const TBookmark& B) {
            const int At = Table ? Table->InstantReadIndexOfBookmark(B) : -1;
            return At >= 0 && std::size_t(At) < Rank.size() ? Rank[std::size_t(At)] : -1;
        };
        const int From = RankOf(Top), To = RankOf(Bottom);
        // When either corner has no rank, the rectangle cannot be measured in shown order and the
        // plain walk below takes over.
        if (From >= 0 && To >= 0) {
            std::vector<std::pair<int, TBookmark>> Shown;
            for (DataSet->First(); Alive && !DataSet->Eof(); DataSet->Next()) {
                TBookmark Row = DataSet->Bookmark();
                const int At = RankOf(Row);
                if (At >= From && At <= To) Shown.emplace_back(At, std::move(Row));
            }
            if (!Alive) return {};
            // The walk met the records in data set order. With From 2 and To 4, records ranked 3,
            // -1, 2, 5 and 4 are collected as 3, 2, 4 and sorted into 2, 3, 4.
            std::sort(Shown.begin(), Shown.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
            Rows.reserve(Shown.size());
            for (auto& S : Shown) Rows.push_back(std::move(S.second));
            return Rows;
        }
    }
    for (DataSet->GotoBookmark(Top); Alive && !DataSet->Eof(); DataSet->Next()) {
        Rows.push_back(DataSet->Bookmark());
        // Compared after adding, so the bottom record is included, and a rectangle of one row ends
        // after its first record.
        if (DataSet->CompareBookmarks(Rows.back(), Bottom) == 0) break;
    }
    // What was gathered so far is dropped: an incomplete list could pass for the whole rectangle.
    if (!Alive) return {};
    return Rows;
}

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

void TDBGridVzSelectionRect::Clear() {
    WithNoticesHeldVz(FGrid ? FGrid->SelSelection() : nullptr, [&] {
        FAnchor = TDBCell{};
        FShiftCell = TDBCell{};
        if (FGrid) {
            FGrid->SelChanged(TSelChangeVz());
            FGrid->SelSelection()->SelectionChanged();
        }
    });
}

// With AddSel and an anchor in place, only the free corner moves; otherwise both corners go to the
// given cell. With the anchor at column 1, row A, an added column 3, row C gives columns 1 to 3
// and rows A to C.
void TDBGridVzSelectionRect::Select(int ACol, const TBookmark& ARow, bool AddSel) {
    WithNoticesHeldVz(FGrid->SelSelection(), [&] {
        TDBGridVzSelection* sel = FGrid->SelSelection();
        // A single cell has the kind gstNon, and clearing that kind leaves the corners alone. That
        // is how the anchor of a first plain Select is still there for a later one with AddSel.
        if (sel->SelectionType() != gstRectangle && !ClearSurvivedVz(sel)) return;
        // Kept so the grid gets the old and the new corners in one change and the notice at the
        // end can be skipped when neither moved.
        const TDBCell oldAnchor = FAnchor;
        const TDBCell oldShift = FShiftCell;
        if (FAnchor.Col != -1 && AddSel) {
            FShiftCell.Col = ACol;
        } else {
            FAnchor = TDBCell{ACol, ARow};
            FShiftCell.Col = ACol;
        }
        FShiftCell.Row = ARow;
        const bool oneCell = FAnchor.Col == FShiftCell.Col && FAnchor.Row == FShiftCell.Row;
        sel->SetSelectionType(oneCell ? gstNon : gstRectangle);
        TSelChangeVz change(TSelChangeVz::scCells);
        change.WasAnchor = oldAnchor;
        change.WasShift = oldShift;
        change.Anchor = FAnchor;
        change.Shift = FShiftCell;
        FGrid->SelChanged(change);
        if (oldAnchor.Col != FAnchor.Col || oldAnchor.Row != FAnchor.Row || oldShift.Col != FShiftCell.Col ||
            oldShift.Row != FShiftCell.Row)
            sel->SelectionChanged();
    });
}

bool TDBGridVzSelectionRect::DataCellSelected(int DataCol, const TBookmark& DataRow) {
    CheckLinkActive("Error in function TDBGridVzSelectionRect.CellSelected");
    if (DataCol < std::min(FAnchor.Col, FShiftCell.Col) || DataCol > std::max(FAnchor.Col, FShiftCell.Col))
        return false;
    const bool anchorFirst = CompareRows(FAnchor.Row, FShiftCell.Row) <= 0;
    const TBookmark& top = anchorFirst ? FAnchor.Row : FShiftCell.Row;
    const TBookmark& bottom = anchorFirst ? FShiftCell.Row : FAnchor.Row;
    return CompareRows(top, DataRow) <= 0 && CompareRows(DataRow, bottom) <= 0;
}

TGridRect TDBGridVzSelectionRect::SelectionToGridRect() {
    // The columns are read first: a grid without open data fails as the corners do.
    const int left = LeftCol();
    const int right = RightCol();
    const TGridRect none{-1, -1, -1, -1};
    if (FAnchor.Col < 0 || FAnchor.Row.empty() || FShiftCell.Row.empty()) return none;
    return FGrid->SelGridRect(TSelRangeVz(gstRectangle, left, right, TopRow(), BottomRow()));
}

// The corners are copied after Clear, which would wipe them. The kind is not set here;
// TDBGridVzSelection::Assign does that afterwards.
void TDBGridVzSelectionRect::Assign(TDBGridVzSelectionRect* Source) {
    Clear();
    FAnchor = Source->FAnchor;
    FShiftCell = Source->FShiftCell;
}

// ---- columns -----------------------------------------------------------------------------------

void TDBGridVzSelectionCols::RepaintColumn(ISelectionColumnVz* Column) {
    if (!FGrid || !Column) return;
    FGrid->SelChanged(TSelChangeVz(TSelChangeVz::scColumn, Column->SelectionIndex()));
}

void TDBGridVzSelectionCols::Changed() {
    if (FGrid) FGrid->SelSelection()->SelectionChanged();
}

// Keeps FList in ascending column order, on which SelectionToGridRect relies: adding column 3 to 1
// and 4 stops at position 1 and gives 1, 3, 4. It does not look for duplicates, so callers check
// IndexOf first.
void TDBGridVzSelectionCols::AddSorted(ISelectionColumnVz* Column) {
    int at = 0;
    while (at < FList.Count() && FList.Items(at)->SelectionIndex() <= Column->SelectionIndex()) ++at;
    FList.Insert(at, Column);
    Changed();
}

void TDBGridVzSelectionCols::Clear() {
    // Without a grid, or with one being destroyed, the lists are emptied and no column or handler
    // is touched.
    if (!FGrid || FGrid->SelDestroying()) {
        FList.Clear();
        FShiftSelectedCols.Clear();
        return;
    }
    const bool hadAny = FList.Count() > 0;
    for (ISelectionColumnVz* c : FList.Vector()) RepaintColumn(c);
    FList.Clear();
    FShiftSelectedCols.Clear();
    FAnchor = nullptr;
    FShiftCol = nullptr;
    TDBGridVzSelection* sel = FGrid->SelSelection();
    // SetSelectionType gives the notice itself. When TDBGridVzSelection::Clear calls in, the kind
    // is already gstNon, and the notice then depends on whether a column was selected.
    if (sel->SelectionType() != gstNon) sel->SetSelectionType(gstNon);
    else if (hadAny) sel->SelectionChanged();
}

void TDBGridVzSelectionCols::Select(ISelectionColumnVz* ACol, bool AddSel) {
    WithNoticesHeldVz(FGrid->SelSelection(), [&] {
        TDBGridVzSelection* sel = FGrid->SelSelection();
        if (sel->SelectionType() != gstColumns && !ClearSurvivedVz(sel)) return;
        if (!AddSel) Clear();
        if (IndexOf(ACol) < 0) AddSorted(ACol);
        FAnchor = ACol;
        FShiftCol = ACol;
        sel->SetSelectionType(gstColumns);
        // A new anchor starts a new shift range, so what the last one changed is forgotten.
        FShiftSelectedCols.Clear();
        RepaintColumn(ACol);
    });
}

// The column becomes the anchor even when it was just taken out. SelectShift then finds an
// unlisted anchor and deselects the columns it passes instead of selecting them.
void TDBGridVzSelectionCols::InvertSelect(ISelectionColumnVz* ACol) {
    WithNoticesHeldVz(FGrid->SelSelection(), [&] {
        TDBGridVzSelection* sel = FGrid->SelSelection();
        if (sel->SelectionType() != gstColumns && !ClearSurvivedVz(sel)) return;
        if (IndexOf(ACol) < 0) {
            AddSorted(ACol);
        } else {
            FList.Remove(ACol);
            Changed();
        }
        FAnchor = ACol;
        FShiftCol = ACol;
        sel->SetSelectionType(FList.Count() > 0 ? gstColumns : gstNon);
        FShiftSelectedCols.Clear();
        RepaintColumn(ACol);
    });
}

// Moves the end of the range from the last shift column to ACol by walking over the columns
// between them. A listed anchor makes the walk select columns, an unlisted one makes it deselect
// them; narrowing undoes that. With anchor 2 and range end 2, a call for 5 adds 3, 4 and 5; a
// following call for 3 walks 5 and 4 and takes them out again.
void TDBGridVzSelectionCols::SelectShift(ISelectionColumnVz* ACol) {
    WithNoticesHeldVz(FGrid->SelSelection(), [&] {
        TDBGridVzSelection* sel = FGrid->SelSelection();
        if (sel->SelectionType() != gstColumns && !ClearSurvivedVz(sel)) return;
        if (!FAnchor) {
            Select(ACol, true);
            FAnchor = ACol;
        } else {
            const int a = FAnchor->SelectionIndex();
            const int s = FShiftCol ? FShiftCol->SelectionIndex() : a;
            const int n = ACol->SelectionIndex();
            // The walk: from Start to Stop with a step of +-1, widening or narrowing the range, switching
            // mode when it passes the anchor at Flip.
            int start = s, stop = n, flip = -1;
            bool widen = true;
            if (n == s && s != a) {
                stop = s;
            } else if (s > a) {
                // The new end lies nearer the anchor or past it. Short of the anchor, the walk
                // stops one before n, because n stays in the range. Past it, the walk narrows down
                // to the anchor and widens from there: anchor 2, from 4 to 0, undoes 4 and 3 and
                // adds 1 and 0.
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
            const int step = stop >= start ? 1 : -1;
            // Read once, before the loop: the walk leaves the anchor's own state as it is, so the
            // direction holds for the whole walk.
            const bool anchorListed = IndexOf(FAnchor) >= 0;
            for (int i = start;; i += step) {
                if (i == flip) widen = !widen;
                if (i >= 0 && i < FGrid->SelColumnCount()) {
                    ISelectionColumnVz* k = FGrid->SelColumn(i);
                    const bool listed = IndexOf(k) >= 0;
                    if (widen) {
                        if (anchorListed && !listed && k->SelectionVisible()) {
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
                        // Just what a shift walk changed is undone: a column selected on its own
                        // earlier stays selected when the range shrinks past it.
                        if (FShiftSelectedCols.IndexOf(k) >= 0) {
                            FList.Remove(k);
                            FShiftSelectedCols.Remove(k);
                        }
                        RepaintColumn(k);
                        Changed();
                    } else if (!anchorListed && !listed && k->SelectionVisible()) {
                        if (FShiftSelectedCols.IndexOf(k) >= 0) {
                            AddSorted(k);
                            FShiftSelectedCols.Remove(k);
                        }
                        RepaintColumn(k);
                        Changed();
                    }
                }
                // Tested at the end of the pass, so the stop column is handled too, and a walk of
                // one column runs once.
                if (i == stop) break;
            }
        }
        FShiftCol = ACol;
        sel->SetSelectionType(FList.Count() > 0 ? gstColumns : gstNon);
    });
}

void TDBGridVzSelectionCols::Refresh() {
    // Columns are matched by address only: one that left the grid may be gone already.
    ISelectionHostGridVz* grid = FGrid;
    auto inGrid = [grid](const ISelectionColumnVz* c) {
        for (int i = 0; grid && i < grid->SelColumnCount(); ++i)
            if (grid->SelColumn(i) == c) return true;
        return false;
    };
    std::vector<ISelectionColumnVz*> v;
    for (ISelectionColumnVz* c : FList.Vector())
        if (inGrid(c)) v.push_back(c);
    // Sorted after the filter, because the sort calls into the columns and those that left the
    // grid must not be touched.
    std::stable_sort(v.begin(), v.end(),
                     [](ISelectionColumnVz* x, ISelectionColumnVz* y) { return x->SelectionIndex() < y->SelectionIndex(); });
    FList.Clear();
    for (ISelectionColumnVz* c : v) FList.Add(c);
    if (FAnchor && !inGrid(FAnchor)) FAnchor = nullptr;
    if (FShiftCol && !inGrid(FShiftCol)) FShiftCol = nullptr;
    for (int i = FShiftSelectedCols.Count() - 1; i >= 0; --i)
        if (!inGrid(FShiftSelectedCols.Items(i))) FShiftSelectedCols.Delete(i);
}

// Drops the references to the column without a notice or a repaint. If that empties the list, the
// kind is still gstColumns here; UpdateState and Refresh bring it to gstNon.
void TDBGridVzSelectionCols::ColumnDeleting(const ISelectionColumnVz* Column) {
    FList.Remove(Column);
    FShiftSelectedCols.Remove(Column);
    if (FAnchor == Column) FAnchor = nullptr;
    if (FShiftCol == Column) FShiftCol = nullptr;
}

TGridRect TDBGridVzSelectionCols::SelectionToGridRect() {
    if (FList.Count() == 0 || !FGrid) return TGridRect{-1, -1, -1, -1};
    // Spans from the first to the last selected column, since FList is sorted; unselected ones
    // between them fall inside too. Columns 1 and 4 give 1 to 4.
    return FGrid->SelGridRect(
        TSelRangeVz(gstColumns, FList.Items(0)->SelectionIndex(), FList.Items(FList.Count() - 1)->SelectionIndex()));
}

void TDBGridVzSelectionCols::AssignList(const TListVz& Source) {
    FList.Clear();
    for (ISelectionColumnVz* c : Source.Vector()) FList.Add(c);
    FShiftSelectedCols.Clear();
}

// ---- the selection -----------------------------------------------------------------------------

TDBGridVzSelection::TDBGridVzSelection(ISelectionHostGridVz* AGrid) : FGrid(AGrid) {
    FColumns = New<TDBGridVzSelectionCols>(AGrid);
    FRect = New<TDBGridVzSelectionRect>(AGrid);
    // With a grid, Rows() hands out the grid's own list, so a list is made only without one, and
    // the destructor frees only that.
    if (!AGrid) FBMList = New<TBookmarkListVz>(nullptr);
}

TDBGridVzSelection::~TDBGridVzSelection() {
    FColumns->Free();
    FRect->Free();
    if (FBMList) FBMList->Free();
}

TBookmarkListVz* TDBGridVzSelection::Rows() const { return FGrid ? FGrid->SelSelectedRows() : FBMList; }

void TDBGridVzSelection::SetSelectionType(TDBGridVzSelectionType Value) {
    if (Value == FSelectionType) return;
    FSelectionType = Value;
    // The notice last: its handler may free the grid, this selection with it.
    if (FGrid) FGrid->SelChanged(TSelChangeVz(TSelChangeVz::scKind));
    SelectionChanged();
}

void TDBGridVzSelection::Clear() {
    const TDBGridVzSelectionType old = FSelectionType;
    // Set before the parts are cleared, so handlers that run meanwhile already see no selection.
    // FColumns->Clear also goes by it when it chooses how to give its notice.
    FSelectionType = gstNon;
    auto showEditor = [this] {
        if (FGrid) FGrid->SelCleared();
    };
    if (old == gstRectangle || old == gstColumns) {
        // The change is told once, after the editor is shown: its handler may free the grid, this
        // selection with it.
        WithNoticesHeldVz(this, [&] {
            try {
                if (old == gstRectangle) FRect->Clear();
                else FColumns->Clear();
            } catch (...) {
                showEditor();
                throw;
            }
            showEditor();
        });
        return;
    }
    try {
        switch (old) {
        case gstRecordBookmarks: {
            // Each mark that leaves is told to the grid's handler, which may free the grid, this
            // selection with it.
            const TBMListVz::TAliveVz alive(Rows());
            Rows()->Clear();
            if (!alive) return;
            break;
        }
        case gstRectangle:
        case gstColumns: break;
        case gstAll:
            if (FGrid) {
                FGrid->SelChanged(TSelChangeVz());
                showEditor();
                // The notice last: its handler may free the grid, this selection with it.
                SelectionChanged();
                return;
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
    if (FSelectionType != gstNon && !ClearSurvivedVz(this)) return;
    FSelectionType = gstAll;
    if (FGrid) {
        FGrid->SelChanged(TSelChangeVz());
        SelectionChanged();
    }
}

// The record case goes by the bookmark alone, whatever the column. A negative column is refused
// before the rectangle is asked, which would throw without an open data link.
bool TDBGridVzSelection::DataCellSelected(int DataCol, const TBookmark& DataRow) {
    switch (FSelectionType) {
    case gstRecordBookmarks: {
        int at = 0;
        return Rows()->Find(DataRow, at);
    }
    case gstRectangle: return DataCol >= 0 && FRect->DataCellSelected(DataCol, DataRow);
    case gstColumns:
        return DataCol >= 0 && FGrid && DataCol < FGrid->SelColumnCount() &&
               FColumns->IndexOf(FGrid->SelColumn(DataCol)) >= 0;
    case gstAll: return true;
    case gstNon: break;
    }
    return false;
}

TGridRect TBookmarkListVz::SelectionToGridRect() {
    return FGrid ? FGrid->SelGridRect(TSelRangeVz(gstRecordBookmarks)) : TGridRect{-1, -1, -1, -1};
}

TGridRect TDBGridVzSelection::SelectionToGridRect() {
    switch (FSelectionType) {
    case gstRecordBookmarks: {
        TGridRect r{-1, -1, -1, -1};
        if (FGrid) r = FGrid->SelGridRect(TSelRangeVz(gstRecordBookmarks));
        return r;
    }
    case gstRectangle: return FRect->SelectionToGridRect();
    case gstColumns: return FColumns->SelectionToGridRect();
    case gstAll:
        // The last column and row indexes, so the rectangle can be used as it stands.
        if (FGrid) return FGrid->SelGridRect(TSelRangeVz(gstAll));
        break;
    case gstNon: break;
    }
    return TGridRect{-1, -1, -1, -1};
}

void TDBGridVzSelection::Refresh() {
    if (FSelectionType == gstRecordBookmarks) {
        if (FGrid) Rows()->Refresh(true);
    } else if (FSelectionType == gstColumns && FColumns->Count() == 0) {
        FSelectionType = gstNon;
        if (FGrid) FGrid->SelChanged(TSelChangeVz());
    }
}

// A record or column selection with nothing left in it is no selection. The grid is told, but
// SelectionChanged is left to the caller, as in TBookmarkListVz::Changed.
void TDBGridVzSelection::UpdateState() {
    if ((FSelectionType == gstRecordBookmarks && Rows()->Count() == 0) ||
        (FSelectionType == gstColumns && FColumns->Count() == 0)) {
        FSelectionType = gstNon;
        if (FGrid) FGrid->SelChanged(TSelChangeVz());
    }
}

void TDBGridVzSelection::LinkActiveChanged(bool Active) {
    if (FGrid) FGrid->SelSelectedRows()->SetLinkActive(Active);
    Clear();
}

// Clearing, marking the records and selecting all run the grids' handlers, which may free either
// grid and its selection: the copy ends there.
void TDBGridVzSelection::Assign(TDBGridVzSelection* Source) {
    const TAliveVz alive(this);
    const TAliveVz source(Source);
    const TDBGridVzSelectionType kind = Source->FSelectionType;
    // A selection of the same kind is not cleared first; the copy below replaces its content.
    if (kind != FSelectionType) Clear();
    if (!alive || !source) return;
    switch (kind) {
    case gstRecordBookmarks: Rows()->Assign(Source->Rows()); break;
    case gstRectangle: FRect->Assign(Source->FRect); break;
    case gstColumns: FColumns->AssignList(Source->FColumns->List()); break;
    case gstAll: SelectAll(); break;
    case gstNon: break;
    }
    // Set last: the copies above bring over the content, and for columns and rectangles nothing
    // else sets the kind.
    if (alive) FSelectionType = kind;
}

void TDBGridVzSelection::AssignAsBaseRef(TDBGridVzSelection* Source) {
    const TAliveVz alive(this);
    const TAliveVz source(Source);
    const TDBGridVzSelectionType kind = Source->FSelectionType;
    if (kind != FSelectionType) Clear();
    if (!alive || !source) return;
    switch (kind) {
    case gstRecordBookmarks: Rows()->AssignAsBaseRef(Source->Rows()); break;
    case gstColumns: FColumns->AssignList(Source->FColumns->List()); break;
    case gstAll: SelectAll(); break;
    case gstRectangle:
    case gstNon: break;
    }
    if (alive) FSelectionType = kind;
}

void TDBGridVzSelection::BeforeDestruction() {
    // Comes before the members go, so that TAliveVz marks still on the stack of a running
    // operation turn false in time.
    TStackMark::ObjectGone(FAlive);
    TObject::BeforeDestruction();
}

void TDBGridVzSelection::EndUpdate() {
    if (FUpdateCount > 0) --FUpdateCount;
    // Gives the held notice only when the count is back at 0 and something changed meanwhile. With
    // a count of 2, the first call gives nothing and the second gives the notice.
    if (FUpdateCount == 0 && FSelectionChanged) SelectionChanged();
}

void TDBGridVzSelection::SelectionChanged() {
    if (FGrid && FUpdateCount == 0) {
        // The handler may free the grid, this selection with it.
        FSelectionChanged = false;
        FGrid->SelSelectionChanged();
    } else {
        FSelectionChanged = true;
    }
}

// Out of line: each class's vtable and typeinfo have their home in this library.
ISelectionHostGridVz::~ISelectionHostGridVz() = default;

// Default row order, that of the data set's bookmarks. It needs a data set; the rectangle checks
// for one before it compares.
int ISelectionHostGridVz::SelCompareRows(const TBookmark& A, const TBookmark& B) {
    return SelDataSet()->CompareBookmarks(A, B);
}
TDBGridVzSelectionRect::~TDBGridVzSelectionRect() = default;

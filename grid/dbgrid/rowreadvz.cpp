// Reading the record of any data row without moving the data set, and the memory-table row mode:
// a data set that offers the memory-table interface gets one grid row per record, and painting
// reads each row on screen through the table's instant reads.
#include "grid/dbgrid/rowreadvz.h"

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbmodel/sumlistvz.h"

#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"

#include <algorithm>

// ---- the row reader ----------------------------------------------------------------------------

IMemTableVz* TDBGridRowReadVz::SetMemTable(IMemTableVz* Value) {
    IMemTableVz* old = FMemTable;
    FMemTable = Value;
    return old;
}

void TDBGridRowReadVz::Enter(int DataRow, TDataLink* Link) {
    if (FMemTable) {
        FSavedRows.push_back({FMemTable->GetInstantReadCurRow(), evMemTable});
        FMemTable->InstantReadEnter(DataRow);
    } else {
        FSavedRows.push_back({Link->ActiveRecord(), evLink});
        Link->SetActiveRecord(DataRow);
    }
}

bool TDBGridRowReadVz::Leave(TDataLink* Link) {
    if (FSavedRows.empty()) return false;
    const TEnteredRow e = FSavedRows.back();
    FSavedRows.pop_back();
    if (e.Via == evMemTable && FMemTable) FMemTable->InstantReadLeave();
    else if (e.Via == evLink) Link->SetActiveRecord(e.Saved);
    return true;
}

void TDBGridRowReadVz::LeaveMemTable() {
    for (auto it = FSavedRows.rbegin(); it != FSavedRows.rend(); ++it) {
        if (it->Via != evMemTable) continue;
        it->Via = evLeft;
        if (FMemTable) FMemTable->InstantReadLeave();
    }
}

bool TDBGridRowReadVz::IsCurrentRow(int DataRow, TDataLink* Link) const {
    if (FMemTable) return DataRow == FMemTable->GetInstantReadCurRow();
    return DataRow == (FSavedRows.empty() || FSavedRows.front().Via != evLink ? Link->ActiveRecord() : FSavedRows.front().Saved);
}

bool TDBGridRowReadVz::ReleasePaintHeld() {
    if (FPaintHeldRow < 0) return false;
    FPaintHeldRow = -1;
    return true;
}

// ---- the grid's rows ---------------------------------------------------------------------------

namespace {
// Passes the in-memory table's view events to the grid that shows the table. The grid holds it
// and frees it before it goes itself, so it has no owner among the grid's components.
class TDBGridViewEventsVz : public TComponent, public IMTEventReceiverVz {
    SDELKA_CLASS(TDBGridViewEventsVz, TComponent)
protected:
    explicit TDBGridViewEventsVz(TCustomDBGridVz* AGrid) : TComponent(nullptr), FGrid(AGrid) {}

public:
    void MTViewDataEvent(int RowNum, TMTViewEventTypeVz Event, int OldRowNum) override {
        FGrid->ReceiveMTViewEvent(RowNum, Event, OldRowNum);
    }

private:
    TCustomDBGridVz* FGrid;  // owner
};
}  // namespace

IMemTableVz* TCustomDBGridVz::MemTableInt() const { return FRowRead->MemTable(); }

bool TCustomDBGridVz::MemTableRowMode() const { return FRowRead->MemTable() != nullptr; }

bool TCustomDBGridVz::TryUseMemTableInt() const { return FRowRead->TryUseMemTable(); }

void TCustomDBGridVz::UpdateIntMemTable() {
    IMemTableVz* t = nullptr;
    TDataSet* ds = DataLink() ? DataLink()->DataSet() : nullptr;
    if (FRowRead->TryUseMemTable() && DataLink() && DataLink()->Active() && ds &&
        !ds->ComponentState().Contains(csDestroying) && CanUseIntMemTable())
        t = dynamic_cast<IMemTableVz*>(ds);
    IMemTableVz* const bound = FRowRead->MemTable();
    if (t == bound) return;
    if (bound) {
        FRowRead->LeaveMemTable();
        for (int n = FGroupingView->DropTableReads(); n > 0; --n) bound->InstantReadLeave();
        bound->UnregisterEventReceiver(this);
        if (FViewEventsReceiver) bound->UnregisterEventReceiver(FViewEventsReceiver.get());
    }
    IMemTableVz* old = FRowRead->SetMemTable(t);
    if (t) {
        t->RegisterEventReceiver(this);
        if (!FViewEventsReceiver) FViewEventsReceiver = NewOwned<TDBGridViewEventsVz>(this);
        t->RegisterEventReceiver(FViewEventsReceiver.get());
    }
    FSearch->MemTableChanged(old);
    if (FDataGrouping) FDataGrouping->MemTableChanged(old, t);
}

void TCustomDBGridVz::InstantReadEnterRow(int DataRow) {
    // With grouping a data row is a node of the group tree: a record, a group (read on its first
    // record) or a footer (no record to read).
    if (TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(DataRow)) {
        const bool tableRead = node->NodeType() != dntDataGroupFooterVz;
        if (tableRead) MemTableInt()->InstantReadEnter(node->RowRecordViewNo());
        FGroupingView->EnterReadNode(node, tableRead);
        return;
    }
    FRowRead->Enter(DataRow, DataLink());
}

void TCustomDBGridVz::InstantReadLeaveRow() {
    bool tableRead = false;
    if (FGroupingView->LeaveReadNode(tableRead)) {
        if (tableRead && MemTableInt()) MemTableInt()->InstantReadLeave();
        return;
    }
    FRowRead->Leave(DataLink());
}

int TCustomDBGridVz::InstantReadRecordCount() {
    if (GroupingWorks()) return FDataGrouping->GroupDataTree()->FlatVisibleCount();
    if (MemTableInt() && DataSetActive()) return MemTableInt()->InstantReadRowCount();
    return DataLink() ? DataLink()->RecordCount() : 0;
}

bool TCustomDBGridVz::IsCurrentDataRow(int DataRow) {
    TDataSet* ds = DataLink() ? DataLink()->DataSet() : nullptr;
    if (!ds || !ds->Active() || ds->IsEmpty()) return false;
    if (GroupingWorks() && FDataGrouping->GroupDataTree()->FlatVisibleCount() > 0) {
        // A group row or footer shows no record: not even the current one's.
        const TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(DataRow);
        if (!node || node->NodeType() != dntDataSetRecordVz) return false;
        return DataRow == Row() - TopDataOffset();
    }
    return FRowRead->IsCurrentRow(DataRow, DataLink());
}

void TCustomDBGridVz::UpdateMemTableRowCount() {
    if (!DataLink()) return;
    DataLink()->SetBufferCount(1);
    const int top = TopDataOffset();
    SetFrozenRowCount(0);
    if (RowCount() <= top) SetRowCount(top + 1);
    SetFixedRowCount(top);
    SetFrozenRowCount(FilterRowCount());
    TCustomGridVz::SetDefaultRowHeight(FStdDefaultRowHeight);
    if (TitleRowCount() > 0) SetRowHeights(0, FSizes->TitleRowHeight());
    if (FilterRowCount() > 0) SetRowHeights(TitleRowCount(), CalcFilterRowHeight());
    SetContraRowCount(FullFooterRowCount());
    const int rows = GroupingWorks() ? std::max(1, FDataGrouping->GroupDataTree()->FlatVisibleCount())
                     : MemTableInt() ? std::max(1, MemTableInt()->InstantReadRowCount())
                                    : 1;
    const int want = top + rows;
    // A moved view's handler may free the grid (a window closed by it).
    const TWeakRef<TCustomDBGridVz> self(this);
    if (Row() >= want) {
        // Fewer rows than the current row's place: the row comes up without taking the data set
        // along; the current row follows the data set's record below.
        const bool was = FSyncing;
        FSyncing = true;
        try {
            MoveCurrentCell(Col(), std::max(top, want - 1), false, false);
        } catch (...) {
            if (self) FSyncing = was;
            throw;
        }
        if (!self) return;
        FSyncing = was;
    }
    SetRowCount(want);
    if (!self) return;
    if (HandleAllocated() && MemTableInt() && DataLink()->Active()) {
        // The current cell follows the table's record without pulling a view scrolled away from it
        // back: a layout change is not a move of the data.
        if (GroupingWorks()) SyncCurrentCellWithData(0);
        else if (!ComponentState().Contains(csLoading))
            MoveCurrentRowTo(MemTableInt()->GetInstantReadCurRow() + top, true);
        if (!self) return;
        FetchRecordsForView();
        if (!self) return;
    }
    // The panel's size handler may free the grid (a window closed by it).
    if (FRowDetailPanel && FRowDetailPanel->Visible() && !FRowDetail->UpdateRowDetailPanelControl()) return;
    UpdateScrollBars();
}

void TCustomDBGridVz::FetchRecordsForView() {
    if (FRowRead->Fetching || !HandleAllocated() || !MemTableInt()) return;
    // Empty space between the last row and the footers takes as many records as fill it, in one
    // request; a view that ends exactly on its last row asks for the next one.
    TGridAxisDataVz* a = VertAxis();
    const int end = a->RolInClientBoundary();
    int count = 0;
    if (end < a->ContraStart())
        count = (a->ContraStart() - end) / std::max(1, FStdDefaultRowHeight) + 1;
    else if (a->RolCelCount() > 0 && a->RolLastFullVisCel() == a->RolCelCount() - 1)
        count = 1;
    if (count == 0) return;
    FRowRead->Fetching = true;
    try {
        MemTableInt()->FetchRecords(count);
    } catch (...) {
        FRowRead->Fetching = false;
        throw;
    }
    FRowRead->Fetching = false;
}

void TCustomDBGridVz::SyncCurrentCellWithData(int Distance) {
    // A search typed in place ends when the record moved from the one it found.
    if (FSearch) FSearch->CheckInplaceSearchRecord();
    if (!MemTableInt() || !DataLink()->Active() || !HandleAllocated() || ComponentState().Contains(csLoading)) return;
    if (Distance != 0) RepaintRow(Row());
    // The current record's row in the group tree, or the row of its shut group.
    if (GroupingWorks()) {
        SyncRowWithDataSetPos();
        return;
    }
    const TGridCoord was{Col(), Row()};
    // A moved view's handler may free the grid (a window closed by it).
    const TWeakRef<TCustomDBGridVz> self(this);
    MoveCurrentRowTo(MemTableInt()->GetInstantReadCurRow() + TopDataOffset(), true);
    if (!self) return;
    // The current record stayed on its row (the view may have been scrolled away from it by
    // pixels): it comes back into view, but not while rows are being fetched for the view itself.
    if (Col() == was.X && Row() == was.Y && !FRowRead->Fetching)
        ScrollCellIntoView(was, !FOptions.Contains(dgRowSelect), true);
}

void TCustomDBGridVz::MoveCurrentRowTo(int ARow, bool ShowCell) {
    const int top = TopDataOffset();
    if (ARow < top || ARow >= RowCount()) ARow = top;
    const int col = std::max(Col(), FixedColCount());
    if (ARow == Row() && col == Col()) return;
    const bool was = FSyncing;
    FSyncing = true;
    const TWeakRef<TCustomDBGridVz> self(this);
    try {
        if (!FOptions.Contains(dgAlwaysShowEditor)) HideInplaceEditor();
        MoveCurrentCell(col, ARow, false, ShowCell);
    } catch (...) {
        if (self) FSyncing = was;
        throw;
    }
    if (!self) return;
    FSyncing = was;
    RepaintRow(Row());
}

// ---- scrolling by pixels or by records -----------------------------------------------------------

void TCustomDBGridVz::ScrollDataByPixels(int DX, int DY) {
    auto scroll = [](TGridAxisDataVz* A, int D) {
        if (D != 0) A->SetRolStartVisPos(A->CheckRolStartVisPos(A->RolStartVisPos() + D));
    };
    scroll(HorzAxis(), DX);
    scroll(VertAxis(), DY);
}

namespace {
// The record numbers the vertical scroll bar shows: the sum list's while it keeps its own record
// list, else the data set's when it numbers its records.
bool RecordsSequencedVz(TDBGridVzSumList* SumList, TDataSet* DS) {
    if (SumList && SumList->Active()) return SumList->IsSequenced();
    return DS->IsSequenced();
}
}  // namespace

void TCustomDBGridVz::GetVertScrollBarParams(int& Position, int& Min, int& Max, int& PageSize) {
    if (IsExtendedScrollingActive()) {
        TCustomDBAxisGridVz::GetVertScrollBarParams(Position, Min, Max, PageSize);
        return;
    }
    TDataSet* ds = DataLink() && DataLink()->Active() ? DataLink()->DataSet() : nullptr;
    if (!ds || !ds->Active()) {
        Min = 0;
        PageSize = 2;
        Max = 1;
        Position = 0;
        return;
    }
    if (RecordsSequencedVz(FSumList.get(), ds)) {
        const bool sum = FSumList && FSumList->Active();
        Min = 1;
        PageSize = std::max(1, VisibleDataRowCount());
        Max = (sum ? FSumList->RecordCount() : ds->RecordCount()) + PageSize - 1;
        // While a record is being inserted the bar keeps its place.
        if (ds->State() < dsInsert) Position = sum ? FSumList->GetRecNo() : ds->RecNo();
        return;
    }
    Min = 0;
    PageSize = 0;
    Max = 4;
    Position = ds->Bof() ? 0 : ds->Eof() ? 4 : 2;
}

void TCustomDBGridVz::VertScrollBarMessage(int ScrollCode, int Pos) {
    if (IsExtendedScrollingActive()) {
        TCustomDBAxisGridVz::VertScrollBarMessage(ScrollCode, Pos);
        return;
    }
    if (!DataLink() || !DataLink()->Active() || !DataLink()->DataSet()) return;
    TDataSet* ds = DataLink()->DataSet();
    const bool sum = FSumList && FSumList->Active();
    const int page = std::max(1, VisibleDataRowCount());
    switch (ScrollCode) {
    case SB_LINEUP: MoveBy(-DataLink()->ActiveRecord() - 1); break;
    case SB_LINEDOWN: MoveBy(DataLink()->RecordCount() - DataLink()->ActiveRecord()); break;
    case SB_PAGEUP: MoveBy(-page); break;
    case SB_PAGEDOWN: MoveBy(page); break;
    case SB_THUMBPOSITION:
        if (RecordsSequencedVz(FSumList.get(), ds)) {
            if (sum) FSumList->SetRecNo(Pos);
            else ds->SetRecNo(Pos);
        } else {
            switch (Pos) {
            case 0: ds->First(); break;
            case 1: MoveBy(-page); break;
            case 3: MoveBy(page); break;
            case 4: ds->Last(); break;
            default: break;
            }
        }
        break;
    case SB_THUMBTRACK:
        if (VertScrollBar()->Tracking() && RecordsSequencedVz(FSumList.get(), ds))
            MoveBy(Pos - (sum ? FSumList->GetRecNo() : ds->RecNo()));
        break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    default: break;
    }
}

bool TCustomDBGridVz::IsRowFocusRectDrawn() {
    return !ComponentState().Contains(csDesigning) && FOptions.Contains(dgRowSelect) && DefaultDrawing() && Focused();
}

bool TCustomDBGridVz::HasIntMemTable() const {
    TDataSet* ds = DataLink() ? DataLink()->DataSet() : nullptr;
    return dynamic_cast<IMemTableVz*>(ds) != nullptr;
}

bool TCustomDBGridVz::CanUseIntMemTable() {
    // The behaviour centre may keep every grid on the data link's buffer of rows.
    return HasIntMemTable() && DBGridVzCenter()->TryUseViewScroll;
}

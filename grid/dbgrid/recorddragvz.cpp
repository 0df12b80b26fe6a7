// Dragging records by the indicator: a press in the indicator of a data row picks the record (or
// the marked records, when it is one of them), the process's insertion line shows where they will
// go while the pointer moves (the grid scrolls at its top and bottom edges), and the release moves
// them there through MoveDataRows. In a tree the pointer's distance from the left picks the level.
#include "grid/dbgrid/dbgridvz.h"

#include "grid/base/dragwinvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"

#include <algorithm>

namespace {
// One tree level takes this many pixels of the first column.
constexpr int RecordDragTreeStepVz = 18;
// The automatic scrolling at the edges runs on the grid's timer.
constexpr int RecordDragTimerVz = 60;
}  // namespace

bool TCustomDBGridVz::CanStartRowMoving(int, int, const TPoint&) { return true; }

int TCustomDBGridVz::GetRowMovingDestLevel(int Row, const TPoint& MousePos, int& Level) {
    Level = -1;
    if (!TreeViewMode()) return 0;
    const int count = InstantReadRecordCount();
    if (count <= 0) return 0;
    const int top = TopDataOffset();
    const int dataRow = std::clamp(Row - top, 0, count - 1);
    int prior = 0, next = 0;
    InstantReadEnterRow(dataRow);
    try {
        Level = MemTableInt()->GetTreeNodeLevel();
        prior = MemTableInt()->GetPriorRowTreeNodeLevel();
        next = std::max(1, MemTableInt()->GetNextRowTreeNodeLevel());
    } catch (...) {
        InstantReadLeaveRow();
        throw;
    }
    InstantReadLeaveRow();
    TColumnVz* first = FirstVisibleColumn();
    const int left = first ? CellRect(DataColToGridCol(first->Index()), dataRow + top).Left : 0;
    // Below the dragged record the line stands under the row: the record goes after it, at the
    // level of the row that follows.
    if (dataRow + top > Nav()->MoveRowSour) {
        prior = Level;
        Level = next;
    }
    int leftEnd = left + RecordDragTreeStepVz * Level;
    if (MousePos.X > leftEnd) {
        Level = std::min((MousePos.X - left) / RecordDragTreeStepVz, prior + 1);
        leftEnd = left + RecordDragTreeStepVz * Level;
    }
    return leftEnd;
}

namespace {

// The insertion line under the drop row when the records go down (or deeper on their own row),
// above it otherwise.
void ShowRowMovingLineVz(TCustomDBGridVz* Grid, TDBGridVzNavStateVz* N, const TRect& Data) {
    if (N->MoveRowDest < 0 || N->MoveRowDest >= Grid->RowCount()) return;
    const TRect r = Grid->CellRect(0, N->MoveRowDest);
    const bool below = N->MoveRowDest > N->MoveRowSour ||
                       (N->MoveRowDest == N->MoveRowSour && N->MoveRowDestLevel > N->MoveRowSourLevel);
    const int y = below ? r.Bottom : r.Top;
    const int left = std::max(0, N->MoveRowLeftBounds);
    const TPoint at = Grid->ClientToScreen(TPoint(left, y));
    TGridMoveLineVz* line = GetGridMoveLine();
    if (!line) return;
    const int len = std::max(1, Data.Right - left);
    if (!N->DataRowMoveVisible || line->IsVert() || line->Width() != len + 8) line->StartShow(at, false, len, Grid);
    else line->MoveToFor(at);
    N->DataRowMoveVisible = true;
}

void HideRowMovingLineVz(TDBGridVzNavStateVz* N) {
    if (!N->DataRowMoveVisible) return;
    N->DataRowMoveVisible = false;
    if (TGridMoveLineVz* line = GetGridMoveLine()) line->Hide();
}

}  // namespace

bool TCustomDBGridVz::IndicatorRowMovingMouseDown(int X, int Y, bool CheckOnly) {
    if (!FOptionsVz.Contains(dghRecordMoving) || !DataLink() || !DataLink()->Active()) return false;
    TDataSet* ds = DataLink()->DataSet();
    if (ds->IsEmpty() || FIndicatorOffset == 0) return false;
    const TGridCoord cell = MouseCoord(X, Y);
    const int dataRow = cell.Y - TopDataOffset();
    if (cell.X < 0 || cell.X >= FIndicatorOffset || dataRow < 0 || dataRow >= InstantReadRecordCount()) return false;
    if (GroupingWorks()) {
        TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(dataRow);
        if (node && node->NodeType() != dntDataSetRecordVz) return false;
    }
    TBookmark bookmark;
    int level = -1;
    InstantReadEnterRow(dataRow);
    try {
        bookmark = ds->Bookmark();
        if (TreeViewMode()) level = MemTableInt()->GetTreeNodeLevel();
    } catch (...) {
        InstantReadLeaveRow();
        throw;
    }
    InstantReadLeaveRow();
    if (FSelectedRows->Count() > 0) {
        const TShiftState keys = GetShiftStateVz();
        if (FSelectedRows->IndexOf(bookmark) < 0 || keys.Contains(ssShift) || keys.Contains(ssCtrl) ||
            keys.Contains(ssAlt))
            return false;
    }
    if (CheckOnly) return true;
    TDBGridVzNavStateVz* n = Nav();
    n->MoveRowSour = n->MoveRowDest = cell.Y;
    n->MoveRowSourLevel = n->MoveRowDestLevel = level;
    n->MoveBookmarkSour = bookmark;
    if (!CanStartRowMoving(cell.Y, cell.Y, TPoint(X, Y))) return true;
    FDBGridVzState = dgsRowMoving;
    if (HandleAllocated()) Update();
    int destLevel = -1;
    n->MoveRowLeftBounds = GetRowMovingDestLevel(cell.Y, TPoint(X, Y), destLevel);
    ShowRowMovingLineVz(this, n, DataRect());
    SetGridTimer(true, RecordDragTimerVz);
    return true;
}

void TCustomDBGridVz::TrackRowMoving(int X, int Y) {
    if (FDBGridVzState != dgsRowMoving || !DataLink() || !DataLink()->Active()) return;
    TDBGridVzNavStateVz* n = Nav();
    if (UseRightToLeftAlignment()) X = ClientWidth() - X;
    const TRect data = DataRect();
    const int top = TopDataOffset();
    const int lastData = top + InstantReadRecordCount() - 1;
    if (lastData < top) return;
    int row = MouseCoord(std::max(data.Left, 0), std::clamp(Y, data.Top, std::max(data.Top, data.Bottom - 1))).Y;
    if (MemTableInt()) {
        // At the edges the view scrolls a row and the drop place is the row that came in.
        if (Y < data.Top) {
            if (TopRow() > top) SetTopRow(TopRow() - 1);
            row = TopRow();
        } else if (Y >= data.Bottom) {
            if (LastFullVisibleRow() < lastData) SetTopRow(TopRow() + 1);
            row = std::min(LastFullVisibleRow(), lastData);
        }
    } else if (Y < data.Top || Y >= data.Bottom) {
        // The data link's rows are its buffer: the data set itself moves past the window's edge.
        TDataSet* ds = DataLink()->DataSet();
        if (Y < data.Top) {
            ds->MoveBy(-DataLink()->ActiveRecord() - 1);
            row = top;
        } else {
            ds->MoveBy(DataLink()->RecordCount() - DataLink()->ActiveRecord());
            row = lastData;
        }
    }
    row = std::clamp(row, top, lastData);
    int level = -1;
    const int leftEnd = GetRowMovingDestLevel(row, TPoint(X, Y), level);
    if (row == n->MoveRowDest && level == n->MoveRowDestLevel) return;
    if (!MoveDraggedRecords(row - top, level, true)) return;
    n->MoveRowDest = row;
    n->MoveRowDestLevel = level;
    n->MoveRowLeftBounds = leftEnd;
    ShowRowMovingLineVz(this, n, data);
}

void TCustomDBGridVz::FinishRowMoving(int, int, bool Drop) {
    TDBGridVzNavStateVz* n = Nav();
    SetGridTimer(false, 0);
    HideRowMovingLineVz(n);
    const bool wasMoving = FDBGridVzState == dgsRowMoving;
    FDBGridVzState = dgsNormal;
    const int dest = n->MoveRowDest;
    const int destLevel = n->MoveRowDestLevel;
    const bool changed = dest != n->MoveRowSour || destLevel != n->MoveRowSourLevel;
    n->MoveRowSour = n->MoveRowDest = -1;
    if (wasMoving && Drop && changed && dest >= TopDataOffset()) MoveDraggedRecords(dest - TopDataOffset(), destLevel, false);
    n->MoveBookmarkSour.clear();
    Invalidate();
}

bool TCustomDBGridVz::MoveDraggedRecords(int DataRow, int TreeLevel, bool CheckOnly) {
    if (FSelectedRows->Count() > 0) return MoveDataRows(FSelectedRows, DataRow, TreeLevel, CheckOnly);
    TBookmarkListVz* one = New<TBookmarkListVz>(nullptr);
    try {
        one->AppendItem(Nav()->MoveBookmarkSour);
        const bool ok = MoveDataRows(one, DataRow, TreeLevel, CheckOnly);
        one->Free();
        return ok;
    } catch (...) {
        one->Free();
        throw;
    }
}

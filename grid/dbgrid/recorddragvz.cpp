// Dragging records by the indicator: the drag object's press, tracking and release, the insertion
// line.
#include "grid/dbgrid/recorddragvz.h"

#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/dragwinvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/bmlistvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"

#include <algorithm>

namespace {
// One tree level takes this many pixels of the first column.
constexpr int RecordDragTreeStepVz = 18;
// The automatic scrolling at the edges runs on the grid's timer.
constexpr int RecordDragTimerVz = 60;
}  // namespace

TDBGridRecordDragVz::TDBGridRecordDragVz(std::unique_ptr<IDBGridRecordDragHostVz> Host) : FHost(std::move(Host)) {}

// A grid that goes in the middle of a drag takes the process's insertion line down with it.
TDBGridRecordDragVz::~TDBGridRecordDragVz() { HideLine(); }

int TDBGridRecordDragVz::DestLevelAt(int Row, const TPoint& MousePos, int& Level) {
    IDBGridRecordDragHostVz& h = *FHost;
    TCustomDBAxisGridVz& g = h.Control();
    Level = -1;
    if (!h.TreeViewMode()) return 0;
    const int count = h.InstantReadRecordCount();
    if (count <= 0) return 0;
    const int top = h.TopDataOffset();
    const int dataRow = std::clamp(Row - top, 0, count - 1);
    int prior = 0, next = 0;
    h.InstantReadEnterRow(dataRow);
    try {
        Level = h.MemTable()->GetTreeNodeLevel();
        prior = h.MemTable()->GetPriorRowTreeNodeLevel();
        next = std::max(1, h.MemTable()->GetNextRowTreeNodeLevel());
    } catch (...) {
        h.InstantReadLeaveRow();
        throw;
    }
    h.InstantReadLeaveRow();
    // The pointer and the line's left end are in unmirrored coordinates: read right to left the
    // first cell is mirrored back, its tree steps counted from its right end on the screen.
    TColumnVz* first = h.FirstVisibleColumn();
    int left = 0;
    if (first) {
        const TRect cell = g.CellRect(h.DataColToGridCol(first->Index()), dataRow + top);
        left = g.UseRightToLeftAlignment() ? g.ClientWidth() - cell.Right : cell.Left;
    }
    // Below the dragged record the line stands under the row: the record goes after it, at the
    // level of the row that follows.
    if (dataRow + top > FSourRow) {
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

// The insertion line under the drop row when the records go down (or deeper on their own row),
// above it otherwise.
void TDBGridRecordDragVz::ShowLine(const TRect& Data) {
    TCustomDBAxisGridVz& g = FHost->Control();
    if (FDestRow < 0 || FDestRow >= g.RowCount()) return;
    const TRect r = g.CellRect(0, FDestRow);
    const bool below = FDestRow > FSourRow || (FDestRow == FSourRow && FDestLevel > FSourLevel);
    const int y = below ? r.Bottom : r.Top;
    // The line runs from its left end to the data's right end; read right to left the two stand
    // mirrored: from the data's left end to the mirrored left end.
    int left = std::max(0, FLineLeft), right = Data.Right;
    if (g.UseRightToLeftAlignment()) {
        right = g.ClientWidth() - left;
        left = Data.Left;
    }
    const TPoint at = g.ClientToScreen(TPoint(left, y));
    TGridMoveLineVz* line = GetGridMoveLine();
    if (!line) return;
    const int len = std::max(1, right - left);
    if (!FLineVisible || line->IsVert() || line->Width() != len + 8) line->StartShow(at, false, len, &g);
    else line->MoveToFor(at);
    FLineVisible = true;
}

void TDBGridRecordDragVz::HideLine() {
    if (!FLineVisible) return;
    FLineVisible = false;
    if (TGridMoveLineVz* line = GetGridMoveLine()) line->Hide();
}

bool TDBGridRecordDragVz::MouseDown(int X, int Y, bool CheckOnly) {
    IDBGridRecordDragHostVz& h = *FHost;
    TCustomDBAxisGridVz& g = h.Control();
    if (!h.RecordMovingAllowed() || !g.DataLink() || !g.DataLink()->Active()) return false;
    TDataSet* ds = g.DataLink()->DataSet();
    const int indicator = h.IndicatorOffset();
    if (ds->IsEmpty() || indicator == 0) return false;
    const TGridCoord cell = g.MouseCoord(X, Y);
    const int dataRow = cell.Y - h.TopDataOffset();
    if (cell.X < 0 || cell.X >= indicator || dataRow < 0 || dataRow >= h.InstantReadRecordCount()) return false;
    if (h.IsGroupRow(dataRow)) return false;
    TBookmark bookmark;
    int level = -1;
    h.InstantReadEnterRow(dataRow);
    try {
        bookmark = ds->Bookmark();
        if (h.TreeViewMode()) level = h.MemTable()->GetTreeNodeLevel();
    } catch (...) {
        h.InstantReadLeaveRow();
        throw;
    }
    h.InstantReadLeaveRow();
    if (h.SelectedRows()->Count() > 0) {
        const TShiftState keys = GetShiftStateVz();
        if (h.SelectedRows()->IndexOf(bookmark) < 0 || keys.Contains(ssShift) || keys.Contains(ssCtrl) ||
            keys.Contains(ssAlt))
            return false;
    }
    if (CheckOnly) return true;
    FSourRow = FDestRow = cell.Y;
    FSourLevel = FDestLevel = level;
    FSourBookmark = bookmark;
    if (!h.CanStartRowMoving(cell.Y, cell.Y, TPoint(X, Y))) return true;
    FSourAlone = h.SelectedRows()->Count() == 0;
    h.SetRowMoving(true);
    if (g.HandleAllocated()) g.Update();
    int destLevel = -1;
    FLineLeft = DestLevelAt(cell.Y, TPoint(g.UseRightToLeftAlignment() ? g.ClientWidth() - X : X, Y), destLevel);
    ShowLine(h.DataRect());
    h.SetGridTimer(true, RecordDragTimerVz);
    return true;
}

void TDBGridRecordDragVz::Track(int X, int Y) {
    IDBGridRecordDragHostVz& h = *FHost;
    TCustomDBAxisGridVz& g = h.Control();
    if (!h.RowMoving() || !g.DataLink() || !g.DataLink()->Active()) return;
    if (g.UseRightToLeftAlignment()) X = g.ClientWidth() - X;
    const TRect data = h.DataRect();
    const int top = h.TopDataOffset();
    const int lastData = top + h.InstantReadRecordCount() - 1;
    if (lastData < top) return;
    int row = g.MouseCoord(std::max(data.Left, 0), std::clamp(Y, data.Top, std::max(data.Top, data.Bottom - 1))).Y;
    // The view's and the table's scroll handlers and the application's move handler may free the
    // grid (a window closed by them), this drag with it: the move ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&g);
    if (h.MemTable()) {
        // At the edges the view scrolls a row and the drop place is the row that came in.
        if (Y < data.Top) {
            if (g.TopRow() > top) g.SetTopRow(g.TopRow() - 1);
            if (!alive) return;
            row = g.TopRow();
        } else if (Y >= data.Bottom) {
            if (g.LastFullVisibleRow() < lastData) g.SetTopRow(g.TopRow() + 1);
            if (!alive) return;
            row = std::min(g.LastFullVisibleRow(), lastData);
        }
    } else if (Y < data.Top || Y >= data.Bottom) {
        // The data link's rows are its buffer: the data set itself moves past the window's edge.
        TDataSet* ds = g.DataLink()->DataSet();
        if (Y < data.Top) {
            ds->MoveBy(-g.DataLink()->ActiveRecord() - 1);
            row = top;
        } else {
            ds->MoveBy(g.DataLink()->RecordCount() - g.DataLink()->ActiveRecord());
            row = lastData;
        }
        if (!alive) return;
    }
    row = std::clamp(row, top, lastData);
    int level = -1;
    const int leftEnd = DestLevelAt(row, TPoint(X, Y), level);
    if (row == FDestRow && level == FDestLevel) return;
    if (!MoveDraggedRecords(row - top, level, true) || !alive) return;
    FDestRow = row;
    FDestLevel = level;
    FLineLeft = leftEnd;
    ShowLine(data);
}

void TDBGridRecordDragVz::Finish(bool Drop) {
    IDBGridRecordDragHostVz& h = *FHost;
    TCustomDBAxisGridVz& g = h.Control();
    h.SetGridTimer(false, 0);
    HideLine();
    const bool wasMoving = h.RowMoving();
    h.SetRowMoving(false);
    const int dest = FDestRow;
    const int destLevel = FDestLevel;
    const bool changed = dest != FSourRow || destLevel != FSourLevel;
    FSourRow = FDestRow = -1;
    if (wasMoving && Drop && changed && dest >= h.TopDataOffset()) {
        // The application's move handler may free the grid (a window closed by it), this drag with
        // it: the drop ends there.
        const TWeakRef<TCustomDBAxisGridVz> alive(&g);
        MoveDraggedRecords(dest - h.TopDataOffset(), destLevel, false);
        if (!alive) return;
    }
    FSourBookmark.clear();
    FSourAlone = false;
    g.Invalidate();
}

bool TDBGridRecordDragVz::MoveDraggedRecords(int DataRow, int TreeLevel, bool CheckOnly) {
    // A drag of one record moves that record alone, even when a program has marked others while it
    // went on; a drag of the marked records moves those that are still marked.
    if (TBookmarkListVz* marked = FHost->SelectedRows(); !FSourAlone && marked->Count() > 0)
        return FHost->MoveDataRows(marked, DataRow, TreeLevel, CheckOnly);
    TBookmarkListVz* one = New<TBookmarkListVz>(nullptr);
    try {
        one->AppendItem(FSourBookmark);
        const bool ok = FHost->MoveDataRows(one, DataRow, TreeLevel, CheckOnly);
        one->Free();
        return ok;
    } catch (...) {
        one->Free();
        throw;
    }
}

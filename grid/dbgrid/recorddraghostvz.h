// What dragging records by the indicator needs of the data grid: the grid as the control it is built
// on (its window, cells, scrolling and data link), its marked records and the indicator, the reading
// of a data row other than the current one, the tree it may show, the grid's state while a record
// is dragged and its timer, and the grid's own members the drag calls, so that a descendant's
// overrides of them still take part. The grid gives its record drag one.
#pragma once

#include "grid/dbgrid/rowshostvz.h"
#include "platform/gui/types.h"

#include <memory>

class TCustomDBAxisGridVz;
class TCustomDBGridVz;
class TColumnVz;
class TBMListVz;
class TBookmarkListVz;
class IMemTableVz;

class IDBGridRecordDragHostVz : public IDBGridRowsHostVz {
public:
    ~IDBGridRecordDragHostVz() override;

    // ---- the grid
    // dghRecordMoving is set.
    virtual bool RecordMovingAllowed() = 0;
    // The indicator's columns (0 without an indicator).
    virtual int IndicatorOffset() = 0;
    // The marked records (never nil).
    virtual TBookmarkListVz* SelectedRows() = 0;
    // The rectangle of the data cells in client coordinates.
    virtual TRect DataRect() = 0;

    // ---- its rows and the tree
    virtual int DataColToGridCol(int DataCol) = 0;
    // A data row of a grouped grid that is a group's own row (a title or a footer), not a record.
    virtual bool IsGroupRow(int DataRow) = 0;
    // The in-memory table the grid reads through, nil without one, and whether it shows a tree.
    virtual IMemTableVz* MemTable() = 0;
    virtual bool TreeViewMode() = 0;

    // ---- the drag's place in the grid
    // The grid's state says a record is dragged (its mouse and keys keep out of the way).
    virtual bool RowMoving() = 0;
    virtual void SetRowMoving(bool Value) = 0;
    // The grid's timer that scrolls at the edges while the pointer stays there.
    virtual void SetGridTimer(bool Enabled, int Interval) = 0;

    // ---- what the grid does for the drag (overridable members of the grid)
    virtual bool CanStartRowMoving(int SourRow, int DestRow, const TPoint& MousePos) = 0;
    virtual bool MoveDataRows(TBMListVz* BookmarkList, int DataRow, int TreeLevel, bool CheckOnly) = 0;
};

// The host a data grid gives its record drag (recorddraggridvz.cpp).
std::unique_ptr<IDBGridRecordDragHostVz> NewDBGridRecordDragHostVz(TCustomDBGridVz& Grid);

// Dragging records by the indicator as a feature of the data grid: it owns the drag's state (the
// dragged record's row, level and bookmark, the drop place and the insertion line shown) and does
// the drag: a press in the indicator of a data row picks the record (or the marked records, when it
// is one of them), the process's insertion line shows where they will go while the pointer moves
// (the grid scrolls at its top and bottom edges), and the release moves them there through the
// grid's MoveDataRows. In a tree the pointer's distance from the left picks the level. The grid
// owns one and forwards its own members of the drag here; the drag reaches the grid through the host
// the grid gives it (recorddraghostvz.h).
#pragma once

#include "grid/dbgrid/recorddraghostvz.h"
#include "platform/db/db.h"
#include "platform/gui/types.h"

#include <memory>

class TBMListVz;

class TDBGridRecordDragVz {
public:
    // The grid that gives the host owns this feature and outlives it; the insertion line hides
    // when the feature goes.
    explicit TDBGridRecordDragVz(std::unique_ptr<IDBGridRecordDragHostVz> Host);
    ~TDBGridRecordDragVz();
    TDBGridRecordDragVz(const TDBGridRecordDragVz&) = delete;
    TDBGridRecordDragVz& operator=(const TDBGridRecordDragVz&) = delete;

    // ---- the state: grid rows and tree levels (-1 without a tree) of the dragged record and of
    // the drop place (-1 while no drag runs), the dragged record's bookmark, and the left end of
    // the insertion line and whether it shows.
    int SourceRow() const { return FSourRow; }
    int DestRow() const { return FDestRow; }
    int SourceLevel() const { return FSourLevel; }
    int DestLevel() const { return FDestLevel; }
    const TBookmark& SourceBookmark() const { return FSourBookmark; }
    int LineLeft() const { return FLineLeft; }
    bool LineVisible() const { return FLineVisible; }

    // ---- the drag
    // Whether a press at the point starts a drag (dghRecordMoving, the indicator of a data row;
    // with marked records only from a marked one, no Shift, Ctrl or Alt); unless CheckOnly, the
    // drag starts.
    bool MouseDown(int X, int Y, bool CheckOnly);
    // The pointer moved while dragging: the drop place follows it where the records may go.
    void Track(int X, int Y);
    // Ends the drag; Drop moves the records to the drop place.
    void Finish(bool Drop);
    // Moves the marked records (or the dragged one) to the data row and tree level: what the drag
    // took when it began, whatever a program marked or unmarked since.
    bool MoveDraggedRecords(int DataRow, int TreeLevel, bool CheckOnly);
    // The tree level a drop at grid row Row and MousePos gives (-1 outside a tree) and the left
    // end of the insertion line; MousePos and the left end are unmirrored (read right to left the
    // pointer's X is mirrored first).
    int DestLevelAt(int Row, const TPoint& MousePos, int& Level);

private:
    void ShowLine(const TRect& Data);
    void HideLine();

    std::unique_ptr<IDBGridRecordDragHostVz> FHost;
    int FSourRow = -1;
    int FDestRow = -1;
    int FSourLevel = -1;
    int FDestLevel = -1;
    TBookmark FSourBookmark;
    // The drag under way took the pressed record alone (nothing was marked when it began).
    bool FSourAlone = false;
    int FLineLeft = 0;
    bool FLineVisible = false;
};

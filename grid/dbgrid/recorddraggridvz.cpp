// The grid's side of dragging records by the indicator: the host it gives the drag object and its
// members of the drag that forward to that object.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/mouseopsvz.h"
#include "grid/dbgrid/recorddragvz.h"
#include "grid/dbgrid/rowsgridvz.h"
#include "grid/dbgrid/treeareavz.h"
#include "grid/dbmodel/grouptreevz.h"

// ---- the host the grid gives its record drag -----------------------------------------------------

IDBGridRecordDragHostVz::~IDBGridRecordDragHostVz() = default;

// Keeps no state of its own here: each answer is taken from the grid at the moment of the call, so
// the drag sees changes of options, tree mode or mouse state at once. It refers to the grid
// without owning it and must not be used after the grid is gone.
class TDBGridRecordDragHostVz final : public TDBGridRowsAnswersVz<IDBGridRecordDragHostVz> {
public:
    explicit TDBGridRecordDragHostVz(TCustomDBGridVz& Grid) : TDBGridRowsAnswersVz(Grid) {}
    ~TDBGridRecordDragHostVz() override;

    bool RecordMovingAllowed() override { return G.OptionsVz().Contains(dghRecordMoving); }
    int IndicatorOffset() override { return G.IndicatorOffset(); }
    TBookmarkListVz* SelectedRows() override { return G.SelectedRows(); }
    TRect DataRect() override { return G.DataRect(); }
    int DataColToGridCol(int DataCol) override { return G.DataColToGridCol(DataCol); }
    bool IsGroupRow(int DataRow) override {
        // The test comes first so that no group node is sought in a grid without working groups. A
        // row for which no node is found counts as a record.
        if (!G.GroupingWorks()) return false;
        TGroupDataTreeNodeVz* node = G.GroupDataNodeOfRow(DataRow);
        return node && node->NodeType() != dntDataSetRecordVz;
    }
    IMemTableVz* MemTable() override { return G.MemTableInt(); }
    bool TreeViewMode() override { return G.FTreeArea->Active(); }
    bool RowMoving() override { return G.FMouseOps->State() == dgsRowMoving; }
    // The state is the one shared by all the grid's mouse operations. Passing false sets dgsNormal
    // whatever was running, so it belongs only at the end of a record drag.
    void SetRowMoving(bool Value) override { G.FMouseOps->SetState(Value ? dgsRowMoving : dgsNormal); }
    void SetGridTimer(bool Enabled, int Interval) override { G.SetGridTimer(Enabled, Interval); }
    bool CanStartRowMoving(int SourRow, int DestRow, const TPoint& MousePos) override {
        return G.CanStartRowMoving(SourRow, DestRow, MousePos);
    }
    bool MoveDataRows(TBMListVz* BookmarkList, int DataRow, int TreeLevel, bool CheckOnly) override {
        return G.MoveDataRows(BookmarkList, DataRow, TreeLevel, CheckOnly);
    }
};

// Out of line: the class's vtable has its home in this library.
TDBGridRecordDragHostVz::~TDBGridRecordDragHostVz() = default;

// The caller owns the host returned, while the host only borrows Grid.
std::unique_ptr<IDBGridRecordDragHostVz> NewDBGridRecordDragHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridRecordDragHostVz>(Grid);
}

// ---- the grid's members of the drag ---------------------------------------------------------------

bool TCustomDBGridVz::CanStartRowMoving(int, int, const TPoint&) { return true; }

// Level is handed on by reference, so a value the drag object stores there reaches the caller
// beside the returned one.
int TCustomDBGridVz::GetRowMovingDestLevel(int Row, const TPoint& MousePos, int& Level) {
    return FRecordDrag->DestLevelAt(Row, MousePos, Level);
}

bool TCustomDBGridVz::IndicatorRowMovingMouseDown(int X, int Y, bool CheckOnly) {
    return FRecordDrag->MouseDown(X, Y, CheckOnly);
}

void TCustomDBGridVz::TrackRowMoving(int X, int Y) { FRecordDrag->Track(X, Y); }
// The two row numbers are ignored and only Drop is passed on, so a caller cannot choose the target
// row through them.
void TCustomDBGridVz::FinishRowMoving(int, int, bool Drop) { FRecordDrag->Finish(Drop); }

// This leads from the grid to the drag object; the host's MoveDataRows leads the other way.
// CheckOnly is handed on unchanged in both.
bool TCustomDBGridVz::MoveDraggedRecords(int DataRow, int TreeLevel, bool CheckOnly) {
    return FRecordDrag->MoveDraggedRecords(DataRow, TreeLevel, CheckOnly);
}

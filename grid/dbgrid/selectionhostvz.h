// What the selection sees of a data grid: its data, its columns, its reactions to a change of the
// selection, and the cells (grid and client rectangles) a selection covers.
#pragma once

#include "grid/dbmodel/gridselectvz.h"

class TCustomDBGridVz;
struct TRect;

class TDBGridSelectionHostVz : public ISelectionHostGridVz {
public:
    explicit TDBGridSelectionHostVz(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    virtual ~TDBGridSelectionHostVz() = default;
    TDBGridSelectionHostVz(const TDBGridSelectionHostVz&) = delete;
    TDBGridSelectionHostVz& operator=(const TDBGridSelectionHostVz&) = delete;

    TCustomDBGridVz* SelGrid() override { return FGrid; }
    TDBGridVzSelection* SelSelection() override;
    TBookmarkListVz* SelSelectedRows() override;
    TDataSet* SelDataSet() override;
    bool SelDataLinkActive() override;
    bool SelDestroying() override;
    int SelColumnCount() override;
    TColumnVz* SelColumn(int Index) override;
    int SelColumnIndex(TColumnVz* Column) override;
    bool SelColumnVisible(TColumnVz* Column) override;
    void SelSelectionChanged() override;
    void SelInvalidate() override;
    void SelRepaintCurrentRow() override;
    void SelRepaintColumn(TColumnVz* Column) override;
    void SelRepaintRectangle(const TDBCell& OldAnchor, const TDBCell& OldShift, const TDBCell& Anchor,
                             const TDBCell& Shift) override;
    void SelRepaintInplaceEditor() override;
    void SelShowEditorAfterClear() override;
    void SelRowsItemChanged(const TBookmark& Item, TListNotification Action) override;
    TGridRect SelRowsGridRect() override;
    TGridRect SelCellsGridRect(int LeftCol, int RightCol, const TBookmark& Top, const TBookmark& Bottom) override;
    TGridRect SelColumnsGridRect(int FirstIndex, int LastIndex) override;
    TGridRect SelAllGridRect() override;

private:
    int CompareRows(const TBookmark& A, const TBookmark& B) const;
    // The client rectangle of a rectangle from A to B (empty when it cannot be placed).
    TRect ClientRectOf(const TDBCell& A, const TDBCell& B);
    TCustomDBGridVz* FGrid;
};

// A range of records being extended with Shift (by the arrows or by presses in the indicator), an
// object the grid owns: whether one is being extended, the record it started at, whether that
// record was selected before, and whether the range unselects what it reaches (Ctrl, or a grid
// that keeps its selection) rather than selects it.
struct TDBGridRecordRangeVz {
    bool Selecting = false;
    TBookmark Anchor;
    bool AnchorSelected = false;
    bool AntiSelection = false;
    // What a record the range reaches becomes, and what one it leaves behind (stepping back
    // toward the anchor) goes back to.
    bool ReachedValue() const { return AntiSelection ? !AnchorSelected : true; }
    bool LeftValue() const { return AntiSelection && AnchorSelected; }
};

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

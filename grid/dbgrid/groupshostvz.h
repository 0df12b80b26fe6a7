// What the grouping models see of a data grid: an object the grid's grouping object owns that
// answers for the grid through the models' grid interface (its table, columns, row heights, footer
// events, the guard around moving its data set) and passes the models' news on to it.
#pragma once

#include "grid/dbmodel/groupsintfvz.h"

class TCustomDBGridVz;

class TDBGridGroupsHostVz final : public IDataGroupsGridVz {
public:
    explicit TDBGridGroupsHostVz(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    ~TDBGridGroupsHostVz() = default;
    TDBGridGroupsHostVz(const TDBGridGroupsHostVz&) = delete;
    TDBGridGroupsHostVz& operator=(const TDBGridGroupsHostVz&) = delete;

    IMemTableVz* GridMemTable() override;
    TDataSet* GridDataSet() override;
    TCollection* GridColumns() override;
    bool GridLoading() override;
    // Lays the grid out, updates the grouping panel, the row count or one row's height.
    void GroupsChanged(TGroupsChangeVz What, int FlatIndex) override;
    int GroupRowHeight(TGroupDataTreeNodeVz* Node) override;
    int CalcStdDataRowHeight() override;
    bool IsCurrentRecordSelected() override;
    // The grid's group footer value events; while none of the grid or its columns is assigned
    // the footers follow only the changed paths.
    bool DoFooterAggregateValue(TGridDataGroupFooterColumnItemVz* Item, Variant& AValue,
                                TGroupDataTreeNodeVz* Node) override;
    bool DoFooterFinalizeValue(TGridDataGroupFooterColumnItemVz* Item, Variant& AValue) override;
    bool DoFooterToDisplayText(TGridDataGroupFooterColumnItemVz* Item, Variant& AValue, String& DisplayValue) override;
    bool FooterAggregateEventsAssigned() override;
    bool InternalUpdatingDatasetPos() override;
    void SetInternalUpdatingDatasetPos(bool Value) override;
    void CurrentGroupNodeToDataSetRow() override;
    // While groups open or shut, the group or footer row that was current (nil: a record's row, or
    // none): it stays current when it is still shown.
    void GroupRowsRelisting(bool Begin) override;
    TGroupDataTreeNodeVz* RelistingRowNode() const { return FRelistingRowNode; }

private:
    TCustomDBGridVz* FGrid;  // owner
    // A node of the group tree, valid while groups open or shut (no node is freed meanwhile).
    TGroupDataTreeNodeVz* FRelistingRowNode = nullptr;
    int FRelisting = 0;
};

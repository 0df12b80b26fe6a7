/*
 * Passes each question of the grouping model on to the grid at the moment it is asked, so the
 * table, data set and columns are never stored here. News travels the same way through
 * GroupsChanged, which turns a kind of change into one grid call. Besides the grid pointer, the
 * only state is the relisting count and the node remembered under it, both kept by
 * GroupRowsRelisting.
 */
#include "grid/dbgrid/groupshostvz.h"

#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "platform/db/datasource.h"

IMemTableVz* TDBGridGroupsHostVz::GridMemTable() { return FGrid->MemTableInt(); }

TDataSet* TDBGridGroupsHostVz::GridDataSet() { return FGrid->DataLink() ? FGrid->DataLink()->DataSet() : nullptr; }

TCollection* TDBGridGroupsHostVz::GridColumns() { return FGrid->Columns(); }

bool TDBGridGroupsHostVz::GridLoading() { return FGrid->ComponentState().Contains(csLoading); }

// FlatIndex matters only to gchRowHeight. Layout and panel news is dropped while the grid is being
// destroyed, so teardown starts no relayout.
void TDBGridGroupsHostVz::GroupsChanged(TGroupsChangeVz What, int FlatIndex) {
    switch (What) {
    case gchLayout:
        if (!FGrid->ComponentState().Contains(csDestroying)) FGrid->LayoutChanged();
        break;
    case gchGroupPanel:
        if (!FGrid->ComponentState().Contains(csDestroying)) FGrid->UpdateGroupPanel();
        break;
    case gchRowCount: FGrid->UpdateGroupingRowCount(); break;
    // A flat index counts rows of the group tree, which the grid shows only while grouping works.
    case gchRowHeight:
        if (FGrid->GroupingWorks()) FGrid->UpdateDataRowHeight(FlatIndex);
        break;
    }
}

// Calls may nest and only the outermost pair acts: Begin, Begin, End, End counts 1, 2, 1, 0, so
// the node is taken at the first call and dropped at the last. A stray End leaves the count at 0.
void TDBGridGroupsHostVz::GroupRowsRelisting(bool Begin) {
    if (Begin) {
        if (FRelisting++ > 0) return;
        TGroupDataTreeNodeVz* node = FGrid->FGroupingView->CurNode();
        FRelistingRowNode = node && node->NodeType() != dntDataSetRecordVz ? node : nullptr;
    } else if (FRelisting > 0 && --FRelisting == 0) {
        FRelistingRowNode = nullptr;
    }
}

int TDBGridGroupsHostVz::GroupRowHeight(TGroupDataTreeNodeVz* Node) { return FGrid->CalcGroupDataNodeRowHeight(Node); }

int TDBGridGroupsHostVz::CalcStdDataRowHeight() { return FGrid->CalcStdDataRowHeight(); }

bool TDBGridGroupsHostVz::IsCurrentRecordSelected() {
    return FGrid->SelectedRows() && FGrid->SelectedRows()->CurrentRowSelected();
}

// The cast gives null for an item without a grid column, and the grid's handler receives that
// null, here and in the two methods below.
bool TDBGridGroupsHostVz::DoFooterAggregateValue(TGridDataGroupFooterColumnItemVz* Item, Variant& AValue,
                                                 TGroupDataTreeNodeVz* Node) {
    return FGrid->DoDataGroupFooterAggregateValue(dynamic_cast<TColumnVz*>(Item->Column()), Item->Footer(), Item,
                                                   AValue, Node);
}

bool TDBGridGroupsHostVz::DoFooterFinalizeValue(TGridDataGroupFooterColumnItemVz* Item, Variant& AValue) {
    return FGrid->DoDataGroupFooterFinalizeValue(dynamic_cast<TColumnVz*>(Item->Column()), Item->Footer(), Item,
                                                  AValue);
}

bool TDBGridGroupsHostVz::DoFooterToDisplayText(TGridDataGroupFooterColumnItemVz* Item, Variant& AValue,
                                                String& DisplayValue) {
    return FGrid->DoDataGroupFooterToDisplayText(dynamic_cast<TColumnVz*>(Item->Column()), Item->Footer(), Item,
                                                  AValue, DisplayValue);
}

// An aggregate event of the grid or a column is assigned: footers are then summed record by record.
bool TDBGridGroupsHostVz::FooterAggregateEventsAssigned() {
    // The grid's own event settles it; otherwise one column with a handler is enough, visible or
    // not.
    if (FGrid->OnDataGroupFooterAggregateValue) return true;
    for (int i = 0; i < FGrid->Columns()->Count(); ++i)
        if (FGrid->Columns()->Items(i)->OnDataGroupFooterAggregateValue) return true;
    return false;
}

bool TDBGridGroupsHostVz::InternalUpdatingDatasetPos() { return FGrid->Nav()->InternalUpdatingDatasetPos; }

// The flag is stored, not counted: a nested caller has to put back the value it read, or it ends
// the outer caller's guard.
void TDBGridGroupsHostVz::SetInternalUpdatingDatasetPos(bool Value) { FGrid->Nav()->InternalUpdatingDatasetPos = Value; }

void TDBGridGroupsHostVz::CurrentGroupNodeToDataSetRow() { FGrid->SyncCurrentCellWithData(0); }

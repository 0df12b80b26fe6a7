// What the data grid's grouping models know of the grid and its columns: the kinds shared by the
// grouping object, its group tree and its footers, the small interface a grid column offers them
// (its field, field name and display format) and the one the grid offers them. The models hold
// columns as plain persistents and reach the grid only through these interfaces, so they are
// built and tested without a grid.
#pragma once

#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

#include <exception>
#include <utility>

class TField;

// The value a group footer shows under one column.
enum TGroupFooterValueTypeVz {
    gfvNonVz, gfvSumVz, gfvAvgVz, gfvCountVz, gfvMaxVz, gfvMinVz, gfvStaticTextVz, gfvCustomVz
};

// What a node of the group tree stands for.
enum TGroupDataTreeNodeTypeVz { dntDataSetRecordVz, dntDataGroupVz, dntDataGroupFooterVz };

// A grid column as the grouping models see it.
class IDataGroupsColumnVz {
public:
    // The column's field (its data set may be closed), nil when the column has none.
    virtual TField* GroupingField() = 0;
    virtual String GroupingFieldName() = 0;
    virtual String GroupingDisplayFormat() = 0;

protected:
    virtual ~IDataGroupsColumnVz();
};

// The interface of a column held as a persistent, nil when it has none.
inline IDataGroupsColumnVz* DataGroupsColumnVz(TPersistent* Column) {
    return dynamic_cast<IDataGroupsColumnVz*>(Column);
}

class IMemTableVz;
class TDataSet;
class TGroupDataTreeNodeVz;
class TGridDataGroupFooterColumnItemVz;

// What changed in the grouping, told to the grid, which lays itself out or measures rows again.
enum TGroupsChangeVz {
    gchLayout,      // the group indent or the rows' shift
    gchGroupPanel,  // the grouping panel was shown or hidden
    gchRowCount,    // the flat list of the tree changed its length
    gchRowHeight    // the data row at a flat-list index wants to be measured again
};

// What the grouping models ask of their grid: its data, its columns, whether it is loading, row
// heights, the footer events, the bracket around a record position the model sets itself, and the
// news of the model's changes. The grid sets it on its grouping object; each answer here is that
// of a grid that supplies nothing, which is what a grouping object without a grid gets.
class IDataGroupsGridVz {
public:
    // The grid's in-memory table and data set, nil when it shows none.
    virtual IMemTableVz* GridMemTable() { return nullptr; }
    virtual TDataSet* GridDataSet() { return nullptr; }
    // The grid's columns (items offering IDataGroupsColumnVz), nil without a grid.
    virtual TCollection* GridColumns() { return nullptr; }
    // True while the grid is being read from a stream.
    virtual bool GridLoading() { return false; }

    // News of a change; FlatIndex is the row's for gchRowHeight.
    virtual void GroupsChanged(TGroupsChangeVz /*What*/, int /*FlatIndex*/ = -1) {}

    // The height of a group or footer row, and of the current (instant-read) record's row.
    virtual int GroupRowHeight(TGroupDataTreeNodeVz* /*Node*/) { return 0; }
    virtual int CalcStdDataRowHeight() { return 0; }
    // True when the current (instant-read) record is in the grid's selected rows.
    virtual bool IsCurrentRecordSelected() { return false; }

    // The footer events of the item's column, then of the grid; True when one processed the value.
    virtual bool DoFooterAggregateValue(TGridDataGroupFooterColumnItemVz*, Variant&, TGroupDataTreeNodeVz*) { return false; }
    virtual bool DoFooterFinalizeValue(TGridDataGroupFooterColumnItemVz*, Variant&) { return false; }
    virtual bool DoFooterToDisplayText(TGridDataGroupFooterColumnItemVz*, Variant&, String&) { return false; }
    // Whether an aggregate event of the grid or of a column may take a value: while it may, the
    // footers are always summed over every record. The grid answers False when none is assigned.
    virtual bool FooterAggregateEventsAssigned() { return true; }

    // The guard the grid keeps while it moves its data set itself, and what it does after a group
    // append moved it: make the node of the data set's current row its current group node.
    virtual bool InternalUpdatingDatasetPos() { return false; }
    virtual void SetInternalUpdatingDatasetPos(bool) {}
    virtual void CurrentGroupNodeToDataSetRow() {}
    // Groups were opened or shut and the shown rows are listed again (Begin: before the listing,
    // while the old list still stands; else after it).
    virtual void GroupRowsRelisting(bool /*Begin*/) {}

protected:
    virtual ~IDataGroupsGridVz();
};

// Runs an action when the scope ends, also when an exception passes (the grid library's
// try/finally blocks: instant reads, update brackets, the grid's guards). An error the action
// raises reaches the caller as a finally block's would; while another error is already on its
// way out, that first one is the one the caller gets.
template <class F>
class TGroupFinallyVz {
public:
    explicit TGroupFinallyVz(F Action) : FAction(std::move(Action)) {}
    ~TGroupFinallyVz() noexcept(false) {
        if (std::uncaught_exceptions() > FUncaught) {
            try {
                FAction();
            } catch (...) {
            }
            return;
        }
        FAction();
    }
    TGroupFinallyVz(const TGroupFinallyVz&) = delete;
    TGroupFinallyVz& operator=(const TGroupFinallyVz&) = delete;

private:
    F FAction;
    int FUncaught = std::uncaught_exceptions();
};

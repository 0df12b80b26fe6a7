// What the tree area of a data grid needs of the grid: the grid as the control it is built on (its
// window, canvas, cells and data link), the in-memory table it reads through, the reading of a data
// row other than the current one, the first column where the area stands and the row panel layout
// that may place it. The grid gives its tree area one.
#pragma once

#include "platform/gui/types.h"

#include <memory>

class TCustomDBAxisGridVz;
class TCustomDBGridVz;
class TColumnVz;
class IMemTableVz;

class IDBGridTreeAreaHostVz {
public:
    virtual ~IDBGridTreeAreaHostVz();

    // ---- the grid
    // The grid as a control: window, canvas, cells, the top row and the data link.
    virtual TCustomDBAxisGridVz& Control() = 0;
    // The in-memory table the grid reads through, nil without one.
    virtual IMemTableVz* MemTable() = 0;
    // The grid groups its records: no tree area then.
    virtual bool GroupingWorks() = 0;
    virtual bool RowLines() = 0;
    // The standard row's height, whose parity places the dotted tree lines.
    virtual int StdDefaultRowHeight() = 0;

    // ---- its rows and columns
    virtual int TopDataOffset() = 0;
    virtual int DataColToGridCol(int DataCol) = 0;
    virtual TColumnVz* FirstVisibleColumn() = 0;
    // The data rows the grid reads, whether a row is the current record's, and reading another
    // row's record for a while (each enter has its leave).
    virtual int InstantReadRecordCount() = 0;
    virtual bool IsCurrentDataRow(int DataRow) = 0;
    virtual void InstantReadEnterRow(int DataRow) = 0;
    virtual void InstantReadLeaveRow() = 0;
    // The table's rows changed in number (a node expanded or collapsed); the grid's rows follow,
    // and then the record shown.
    virtual void UpdateMemTableRowCount() = 0;
    virtual void DataChanged() = 0;

    // ---- the row panel layout
    virtual bool RowPanelMode() = 0;
    // The column at a point of a record's panel and its cell; a client x in the panel's layout.
    virtual TColumnVz* RowPanelColumnAt(int X, int Y, TRect* ACellRect) = 0;
    virtual int RowPanelLayoutX(int X) = 0;
};

// The host a data grid gives its tree area (treeareagridvz.cpp).
std::unique_ptr<IDBGridTreeAreaHostVz> NewDBGridTreeAreaHostVz(TCustomDBGridVz& Grid);

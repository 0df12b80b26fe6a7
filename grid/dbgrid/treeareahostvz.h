// What the tree area of a data grid needs of the grid: the grid as the control it is built on (its
// window, canvas, cells and data link), the in-memory table it reads through, the reading of a data
// row other than the current one, the first column where the area stands and the row panel layout
// that may place it. The grid gives its tree area one.
#pragma once

#include "grid/dbgrid/rowshostvz.h"
#include "platform/gui/types.h"

#include <cstdint>
#include <memory>

class TCustomDBAxisGridVz;
class TCustomDBGridVz;
class TColumnVz;
class IMemTableVz;
class TCanvas;
using TColor = std::int32_t;  // the graphics unit's colour

class IDBGridTreeAreaHostVz : public IDBGridRowsHostVz, public IDBGridRowPanelPointHostVz {
public:
    ~IDBGridTreeAreaHostVz() override;

    // ---- the grid
    // The in-memory table the grid reads through, nil without one.
    virtual IMemTableVz* MemTable() = 0;
    // The grid groups its records: no tree area then.
    virtual bool GroupingWorks() = 0;
    virtual bool RowLines() = 0;
    // The grid lines close the grid round its cells (the line parameters' GridBoundaries): the
    // line under the last row is the boundary's.
    virtual bool GridBoundaries() = 0;
    // The colour of the grid's horizontal data lines.
    virtual TColor DataHorzLineColor() = 0;
    // The tree view parameters' tree lines: off, only the nodes' buttons show.
    virtual bool ShowTreeLines() = 0;
    // Draws one tree element in the grid's reading (its DrawTreeElementMirrored).
    virtual void DrawTreeElement(TCanvas* C, const TRect& ARect, int Kind, int DotPhase) = 0;
    // The standard row's height, whose parity places the dotted tree lines.
    virtual int StdDefaultRowHeight() = 0;

    // ---- its rows and columns
    virtual int DataColToGridCol(int DataCol) = 0;
    // Whether a data row is the current record's.
    virtual bool IsCurrentDataRow(int DataRow) = 0;
    // The table's rows changed in number (a node expanded or collapsed); the grid's rows follow,
    // and then the record shown.
    virtual void UpdateMemTableRowCount() = 0;
    virtual void DataChanged() = 0;
};

// The host a data grid gives its tree area (treeareagridvz.cpp).
std::unique_ptr<IDBGridTreeAreaHostVz> NewDBGridTreeAreaHostVz(TCustomDBGridVz& Grid);

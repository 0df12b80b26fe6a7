// The questions the data grid's features that read its records ask of the grid alike, each feature's
// host extending the ones its feature asks: where the data rows start, the first column shown, and
// reading the record of a data row other than the current one; and, for the features that stand in
// front of the first column's data, where a point lies in a record's panel in row panel mode.
#pragma once

#include "platform/gui/types.h"

class TCustomDBAxisGridVz;
class TColumnVz;

class IDBGridRowsHostVz {
public:
    virtual ~IDBGridRowsHostVz();

    // The grid as a control: window, canvas, cells, rows, scrolling and the data link.
    virtual TCustomDBAxisGridVz& Control() = 0;
    // The first grid row of the data (past the titles and the filter row).
    virtual int TopDataOffset() = 0;
    virtual TColumnVz* FirstVisibleColumn() = 0;
    // The data rows the grid reads, and reading another row's record for a while (each enter has
    // its leave).
    virtual int InstantReadRecordCount() = 0;
    virtual void InstantReadEnterRow(int DataRow) = 0;
    virtual void InstantReadLeaveRow() = 0;
};

class IDBGridRowPanelPointHostVz {
public:
    virtual ~IDBGridRowPanelPointHostVz();

    virtual bool RowPanelMode() = 0;
    // The column at a point (client coordinates) of a record's panel and its cell in the panels'
    // left-to-right reading; a client x in that reading.
    virtual TColumnVz* RowPanelColumnAt(int X, int Y, TRect* ACellRect) = 0;
    virtual int RowPanelLayoutX(int X) = 0;
};

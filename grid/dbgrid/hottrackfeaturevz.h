// The spot under the mouse as a feature of the data grid: it owns the hot column (the data column
// under the pointer, the one under it inside a record's panel in row panel mode) and the hot button
// of the hot cell (a cell's own button, a filter button, or the row-select check box of the
// indicator), follows the pointer as the grid's hot cell moves, and says which cells and rows to
// paint again and how a data cell on the hot row is lit. The grid owns one and forwards its members
// of hot tracking here; the feature sees the grid only through the host the grid gives it
// (IDBGridHotTrackHostVz, implemented in hottrackvz.cpp).
#pragma once

#include "platform/gui/gridtypes.h"
#include "platform/gui/types.h"

#include <cstdint>
#include <memory>

class TColumnVz;
class TCustomDBGridVz;
using TColor = std::int32_t;  // the graphics unit's colour

class IDBGridHotTrackHostVz {
public:
    virtual ~IDBGridHotTrackHostVz();

    // ---- the grid's cells
    // The hot cell the grid's base keeps, and letting the base find it under a client point.
    virtual TGridCoord HotTrackCell() = 0;
    virtual void TrackHotCell(int X, int Y) = 0;
    virtual int ColCount() = 0;
    virtual int RowCount() = 0;
    // The indicator's columns (0 or 1) and the first grid row of the data.
    virtual int IndicatorOffset() = 0;
    virtual int TopDataOffset() = 0;
    virtual TRect CellRect(int ACol, int ARow) = 0;
    virtual int DataRowToGridRow(int DataRow) = 0;
    virtual int DataColToGridCol(int DataCol) = 0;
    virtual bool IsCellHotTrackable(int ACol, int ARow) = 0;
    // The data column shown in a grid column, nil outside the data columns; and a column's place
    // among the grid's columns.
    virtual TColumnVz* GridColumn(int ACol) = 0;
    virtual int ColumnDataCol(TColumnVz* Column) = 0;
    // The button of a cell under a point of the cell (X, Y from its top left), -1 none.
    virtual int CellButtonIndexAtPos(int ACol, int ARow, int Y, int X, TColumnVz* Column) = 0;
    // The grid has its window and no operation of the mouse runs; the pointer's last place.
    virtual bool AtRest() = 0;
    virtual TPoint MouseMovePos() = 0;
    // No busy or drag cursor stands over everything.
    virtual bool PointerIsPlain() = 0;

    // ---- the grid's settings
    // Every cell follows the mouse (dghHotTrack); a whole row is lit (dghRowHighlight) or selected
    // (dgRowSelect).
    virtual bool HotTrackCells() = 0;
    virtual bool RowHighlight() = 0;
    virtual bool RowSelect() = 0;
    // The indicator shows the current row's arrow, and row-select check boxes of the given width.
    virtual bool RowIndicatorShown() = 0;
    virtual bool RowselCheckboxesShown() = 0;
    virtual int RowselCheckboxesWidth() = 0;
    // The titles' filter buttons show only while the mouse is on the titles.
    virtual bool TitleFilterButtonsFollowMouse() = 0;
    virtual TColor SelectionColor() = 0;

    // ---- row panel mode
    virtual bool RowPanelMode() = 0;
    virtual TColumnVz* RowPanelColumnAt(int X, int Y) = 0;
    virtual void InvalidateRowPanelCell(int ARow, TColumnVz* Column) = 0;

    // ---- painting again
    virtual void RepaintCell(int ACol, int ARow) = 0;
    virtual void RepaintRow(int ARow) = 0;
    virtual void InvalidateTitle() = 0;
};

// The host a grid gives its hot tracking (hottrackvz.cpp).
std::unique_ptr<IDBGridHotTrackHostVz> NewDBGridHotTrackHostVz(TCustomDBGridVz& Grid);

class TDBGridHotTrackVz {
public:
    explicit TDBGridHotTrackVz(std::unique_ptr<IDBGridHotTrackHostVz> Host);
    ~TDBGridHotTrackVz();
    TDBGridHotTrackVz(const TDBGridHotTrackVz&) = delete;
    TDBGridHotTrackVz& operator=(const TDBGridHotTrackVz&) = delete;

    // The column under the mouse (nil outside data columns), and the hot button of the hot cell (0
    // the cell's first button or the row-select check box, -1 none).
    TColumnVz* HotColumn() const { return FHotColumn; }
    int HotEditButton() const { return FHotEditButton; }

    // The pointer moved to the client point (X, Y): the grid's base finds the hot cell, then the
    // hot column and button follow, and what shows them is painted again.
    void Track(int X, int Y);
    // After a layout pass in row panel mode: the hot column is the one now under the still pointer.
    void LayoutChanged();
    // A column leaves the grid: the hot column is forgotten when it is that one.
    void ColumnDeleting(TColumnVz* Column);

    // The row-select check box in the indicator cell of a grid row, left of the arrow strip.
    TRect RowselCheckboxRect(int ARow);
    // A data cell's colour on the hot row (or the hot cell alone) lightened toward the selection
    // colour.
    void DataCellColor(int DataCol, int DataRow, TColor& AColor);

private:
    std::unique_ptr<IDBGridHotTrackHostVz> FHost;
    IDBGridHotTrackHostVz& H() { return *FHost; }
    TColumnVz* FHotColumn = nullptr;
    int FHotEditButton = -1;
};

// What the data grid's row panels need of the grid they lay out: the grid as the control it is built
// on (its window, canvas, cells, scrolling and data link), its columns, the mode's settings and the
// few options the panels follow, the layout facts around a panel (titles, filter row, the indent of
// the first column), the grid's painting of the cells a panel holds, and the grid's own members the
// mouse and the keys call, so that a descendant's overrides of them still take part. The grid gives
// its row panels one.
#pragma once

#include "grid/base/gridsvz.h"
#include "grid/dbgrid/rowshostvz.h"
#include "platform/gui/graphics.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/messages.h"
#include "platform/gui/types.h"

#include <memory>

class TCustomDBAxisGridVz;
class TCustomDBGridVz;
class TDBGridColumnsVz;
class TColumnVz;
class TGridRowPanelVz;
class TFont;
class TGroupDataTreeNodeVz;
class TBookmarkListVz;
class TDBGridTitlePressVz;
class TCellButtonVz;
struct TDBGridMouseTrackVz;
struct TCellButtonMouseParamsVz;

class IDBGridRowPanelsHostVz : public IDBGridRowsHostVz {
public:
    ~IDBGridRowPanelsHostVz() override;

    // ---- the grid
    virtual TDBGridColumnsVz* Columns() = 0;
    // The mode's settings and whether the mode is on.
    virtual TGridRowPanelVz* Settings() = 0;
    virtual bool RowPanelMode() = 0;

    // ---- its options
    virtual bool ColLines() = 0;
    virtual bool RowLines() = 0;
    virtual bool AlwaysShowEditor() = 0;
    virtual bool RowSelect() = 0;
    // Records are selected whole with the mouse (multi-select over a row-select grid).
    virtual bool SelectsRows() = 0;
    virtual TBookmarkListVz* SelectedRows() = 0;
    // Titles can be dragged to move their columns.
    virtual bool ColumnMove() = 0;
    virtual bool AutoSortMarking() = 0;
    virtual bool Flat() = 0;
    virtual TFont* TitleFont() = 0;
    virtual TColor TitleColor() = 0;
    // The columns' default title colour (the titles' own colour unless the defaults set one): the
    // title panel's fill.
    virtual TColor ColumnTitleDefaultColor() = 0;
    // The grid lines' dark colour: the lines between the cells of a title or filter panel.
    virtual TColor LineDarkColor() = 0;

    // ---- its layout
    virtual int IndicatorOffset() = 0;
    virtual int TitleRowCount() = 0;
    virtual int FilterRowCount() = 0;
    virtual int ExtraFirstColumnWidth() = 0;
    // The grid's own row heights: the records' and the titles' (each row is one panel high).
    virtual void SetPanelRowHeights(int Height) = 0;
    // The column whose filter cell is being edited (-1: none) and its new index after a move.
    virtual int FilterCol() = 0;
    virtual void FilterColumnMoved(int NewIndex) = 0;
    // The tree area and the detail panel's sign in front of the first column's data.
    virtual bool TreeViewMode() = 0;
    virtual int TreeAreaWidthOfRow(int DataRow) = 0;
    virtual int RowDetailPanelSignWidth() = 0;

    // ---- the current cell
    virtual int SelectedIndex() = 0;
    virtual void SelectDataColumn(int Index) = 0;
    virtual bool Eof() = 0;
    virtual bool Bof() = 0;
    virtual void MoveBy(int Distance) = 0;
    // Makes the record shown in grid row ARow current, as a click on it outside the mode does
    // (the record being left is posted first and may move elsewhere).
    virtual void MoveToRow(int ARow) = 0;
    virtual void PostCellEdit() = 0;
    // The editor is placed for a new cell: its text is loaded again and selected.
    virtual void ReloadInplaceEditor() = 0;

    // ---- the records
    virtual bool IsCurrentDataRow(int DataRow) = 0;
    virtual bool GroupingWorks() = 0;
    virtual TGroupDataTreeNodeVz* GroupDataNodeOfRow(int DataRow) = 0;

    // ---- the grid's painting of the cells a panel holds
    virtual bool TitleShowsPressed(int DataCol) = 0;
    virtual void DrawTitleAreaCell(int ACol, const TRect& ARect, TColumnVz* Column, TGridDrawState State) = 0;
    // A record's data cell, then the grid's OnDrawColumnCell.
    virtual void DrawDataAreaCell(int ACol, int ARow, int DataCol, int DataRow, TColumnVz* Column, const TRect& ARect,
                                  TGridDrawState State) = 0;
    virtual void DrawGroupRowCell(int ACol, int ARow, const TRect& ARect, TGroupDataTreeNodeVz* Node,
                                  TGridDrawState State) = 0;
    virtual void DrawDataRowGroupIndent(const TRect& ARect, TGroupDataTreeNodeVz* Node) = 0;
    virtual void DrawGroupFooterRowCell(int DataCol, const TRect& ARect, TGroupDataTreeNodeVz* Node,
                                        TGridDrawState State) = 0;
    virtual void DrawFooterAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) = 0;
    virtual void DrawFilterRowCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) = 0;
    // The tree area at the cell's start; the rest of the cell.
    virtual TRect DrawCellTreeArea(const TRect& ARect, TGridDrawState State) = 0;
    // The detail panel's sign at the cell's start when the panel is on; the width it took.
    virtual int DrawRowDetailPanelSign(int DataRow, const TRect& ARect, TGridDrawState State) = 0;

    // ---- the mouse
    virtual TDBGridMouseTrackVz& MouseTrack() = 0;
    virtual TDBGridTitlePressVz& TitlePress() = 0;
    // The column under the pointer inside the hot-tracked panel (nil: none).
    virtual TColumnVz* HotTrackAxisBar() = 0;
    // The grid busy with a mode of its own (the grouping panel, a selection drag).
    virtual bool InOwnMouseMode() = 0;
    virtual void DetectSizingAt(int X, int Y, TGridStateVz& State, int& Index, int& SizingPos, int& SizingOfs) = 0;
    // The column being sized; the sizing ends: its line goes and the grid is back to normal.
    virtual int SizingIndex() = 0;
    virtual void EndSizing() = 0;
    virtual void SetGridState(TGridStateVz State) = 0;
    // The control's own handling of the mouse (its events only), and the base grid's (sizing, a
    // held cell button).
    virtual void ControlMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) = 0;
    virtual void ControlMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) = 0;
    virtual void BaseGridMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) = 0;
    virtual void BaseGridMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) = 0;
    // The cell button held down (nil: none), holding one for a cell, and the press it got.
    virtual TCellButtonVz* HeldCellButton() = 0;
    virtual void HoldCellButton(TCellButtonVz* Button, const TGridCoord& Cell, const TCellButtonMouseParamsVz& Params) = 0;
    virtual TCellButtonMouseParamsVz& HeldCellButtonParams() = 0;
    virtual void ReleaseCellButton() = 0;
    virtual void CheckButton(int DataCol, bool& Enabled) = 0;
    virtual void TitleBtnClick(int DataCol, TColumnVz* Column) = 0;
    virtual void TitleClick(TColumnVz* Column) = 0;
    virtual void CellClick(TColumnVz* Column) = 0;
    virtual void SortMarkingChanged() = 0;
    // The grouping panel above the titles: whether a point lies in it, and a column dragged into it.
    virtual bool InGroupPanel(int X, int Y) = 0;
    virtual void DragColumnToGroupPanel(TColumnVz* Column) = 0;
    // A cell's drag ended (Drop: let go in the grid); a level's box dragged out of the grouping
    // panel ungroups its level when let go.
    virtual void ColumnDragEnded(bool Drop) = 0;
};

// The host a data grid gives its row panels (rowpanelgridvz.cpp).
std::unique_ptr<IDBGridRowPanelsHostVz> NewDBGridRowPanelsHostVz(TCustomDBGridVz& Grid);

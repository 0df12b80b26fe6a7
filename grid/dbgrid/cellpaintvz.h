// The data grid's cell painting over the canvas as a feature of the grid: the focus frame of a data
// cell (under row selection one frame over the whole row, its pieces joined across the cells), the
// red dotted underline of a required field left empty in the record being edited, the indicator's
// row-select check boxes (a stack of two for a group with marked records, framed under the mouse),
// a column's title drawn onto another canvas, the rules that decide each side of each cell (drawn
// or not and in which colour, per area and at the areas' edges), and the row held entered for
// reading while its cells are painted. The grid owns one and forwards its members here; the
// feature sees the grid only through the host the grid gives it (IDBGridCellPaintHostVz,
// implemented in gridpaintvz.cpp).
#pragma once

#include "grid/base/gridsvz.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/types.h"
#include "platform/rtl/checkboxstate.h"
#include "platform/rtl/system.h"

#include <memory>

class TCanvas;
class TColumnVz;
class TCustomDBGridVz;
class TDBGridLineParamsVz;
class TDBGridTitleParamsVz;
class TDBGridIndicatorParamsVz;
class TDBGridFooterParamsVz;
struct TCellAreaTypeVz;

class IDBGridCellPaintHostVz {
public:
    virtual ~IDBGridCellPaintHostVz();

    // ---- the canvas and the cells' look
    virtual TCanvas* Canvas() = 0;
    virtual bool Flat() = 0;
    virtual bool CellDraw3D(int ACol, int ARow, TGridDrawState State) = 0;
    virtual bool RowSelect() = 0;
    virtual bool ColLines() = 0;
    virtual bool RowLines() = 0;
    virtual int Row() = 0;

    // ---- the focus frame
    // The grid paints its cells itself, has the focus, is neither designed nor update-locked and its
    // selection draws a focus frame.
    virtual bool FocusFrameWanted() = 0;
    virtual bool CellSelectionThemed(TGridDrawState State) = 0;
    virtual bool FirstVisibleColumn(TColumnVz* Column) = 0;
    virtual bool LastVisibleColumn(TColumnVz* Column) = 0;
    virtual void DrawClippedFocusRect(TCanvas* C, const TRect& R, const TRect* Clip) = 0;

    // ---- a required field left empty
    // The data row shows the current record, which is being edited or inserted.
    virtual bool EditingRecordAt(int DataRow) = 0;
    // The column's OnCheckDrawRequiredState, the grid its sender.
    virtual void CheckDrawRequiredState(TColumnVz* Column, const String& Text, bool& Draw) = 0;

    // ---- the row-select check boxes
    virtual bool ShowsRowselCheckboxes() = 0;
    // The grid row is a data row of an active data set that has records, within the rows read:
    // its data row.
    virtual bool RecordRowAt(int ARow, int& DataRow) = 0;
    virtual TRect RowselCheckboxRect(int ARow) = 0;
    virtual void CenterCheckBoxRect(TRect& Box) = 0;
    virtual void PaintCheckBox(TCanvas* C, const TRect& Box, TColor LineColor, bool Flat, TCheckBoxState State) = 0;
    // A group or group footer row (false for a record's row); a group's state is how its records
    // are marked, a footer's cbUnchecked.
    virtual bool GroupRowSelectionState(int DataRow, TCheckBoxState& State) = 0;
    // The record of the data row is marked (read where it stands, the row entered meanwhile).
    virtual bool RecordSelected(int DataRow) = 0;
    virtual TGridCoord HotTrackCell() = 0;
    virtual int IndicatorOffset() = 0;
    virtual int HotEditButton() = 0;
    virtual TColor SelectionColor() = 0;

    // ---- a column's title elsewhere
    // The title cell's settings of the column, fitted to R; painted with them onto C.
    virtual void FillColumnTitleDrawParams(TColumnVz* Column, const TRect& R) = 0;
    virtual void PaintTitleBox(TCanvas* C, const TRect& R) = 0;

    // ---- the cells' borders
    virtual TDBGridLineParamsVz* LineParams() = 0;
    virtual TDBGridTitleParamsVz* TitleParams() = 0;
    virtual TDBGridIndicatorParamsVz* IndicatorParams() = 0;
    virtual TDBGridFooterParamsVz* FooterParams() = 0;
    // The filter row's line colours: as set (clDefault when not), or as they show.
    virtual TColor FilterRowLineColor(bool Vert, bool AsShown) = 0;
    virtual TCellAreaTypeVz CellAreaType(int ACol, int ARow, int& AreaRow, int& AreaCol) = 0;
    virtual int ColCount() = 0;
    virtual int FullColCount() = 0;
    virtual int FixedColCount() = 0;
    virtual int ContraColCount() = 0;
    virtual int ColWidths(int ACol) = 0;
    virtual int FullRowCount() = 0;
    virtual int FixedRowCount() = 0;
    virtual int RowHeights(int ARow) = 0;
    virtual bool AutoFitColWidths() = 0;
    // Titles of several levels draw the columns' vertical title lines themselves.
    virtual bool MultiLevelTitles() = 0;
    // A grouped grid's data cell: the grouping says what its sides are.
    virtual void GroupingCellBorder(int ACol, int AreaRow, TGridCellBorderTypeVz BorderType, int LastCol, bool& Drawn,
                                    TColor& Color) = 0;

    // ---- the row held for painting
    // The row reader lets go of the row held entered while its cells are painted (true when it
    // held one, which is left then).
    virtual bool ReleasePaintHeld() = 0;
    virtual void InstantReadLeaveRow() = 0;
};

// The host a grid gives its cell painting (gridpaintvz.cpp).
std::unique_ptr<IDBGridCellPaintHostVz> NewDBGridCellPaintHostVz(TCustomDBGridVz& Grid);

class TDBGridCellPaintVz {
public:
    explicit TDBGridCellPaintVz(std::unique_ptr<IDBGridCellPaintHostVz> Host);
    ~TDBGridCellPaintVz();
    TDBGridCellPaintVz(const TDBGridCellPaintVz&) = delete;
    TDBGridCellPaintVz& operator=(const TDBGridCellPaintVz&) = delete;

    // The focus frame of a data cell: the focused cell's, or under row selection each cell of the
    // current row's piece of one frame, running on past the cell's sides and clipped to it.
    void DrawDataCellFocusRect(TColumnVz* Column, const TRect& ARect, int ARow, TGridDrawState AState);
    // While the current record is edited, a required field of a HighlightRequired column that is
    // still empty is underlined with a red dotted line (the column's handler has the last word).
    void DrawRequiredStateUnderline(int ACol, int ARow, int DataRow, TColumnVz* Column, TRect ARect,
                                    TGridDrawState State, const String& Text);
    // The check box of an indicator cell, framed under the mouse.
    void DrawRowselCheckbox(int ARow, const TRect& ARect);
    // A column's title cell painted onto another canvas (the floating title of a column moved).
    void DrawColumnTitleTo(TCanvas* C, const TRect& ARect, TColumnVz* Column);
    // Whether a side of a cell is drawn and in which colour, by its area, the areas' edges and the
    // grouping; Extends says the line runs on over the neighbours' corner.
    bool CellBorderRules(int ACol, int ARow, TGridCellBorderTypeVz BorderType, bool& Extends, TColor& Color);
    // A row is entered once for all of its cells: it stays entered from its first cell until a cell
    // of another row, a group row or the end of the paint.
    void ReleasePaintHeldRow();

    // Held on the stack across a painting that runs the application's handlers (a cell's
    // parameters, its own drawing, a group row's text and parameters): reads false from the
    // moment the grid, and this feature with it, is freed; the painting then ends without
    // touching either. Costs no allocation: every cell may hold one.
    class TAliveVz : public TStackMark {
    public:
        explicit TAliveVz(TDBGridCellPaintVz& Paint) : TStackMark(Paint.FAlive) {}
    };

private:
    std::unique_ptr<IDBGridCellPaintHostVz> FHost;
    IDBGridCellPaintHostVz& H() { return *FHost; }
    TStackMark* FAlive = nullptr;  // the innermost painting's mark, each outer one behind it
};

// The data grid's operations of the mouse as a feature of the grid: it owns the mouse operation
// running (the grid's mouse state), sizes a column that follows its border while it is dragged,
// shares a fitted column's new width among the fitted columns on its right, keeps a held title
// button's pressed look over the leaf part of its title, steps the records or the view by the
// wheel and moves the selected columns as one block. The grid owns one and forwards its members of
// these operations here; the feature sees the grid only through the host the grid gives it
// (IDBGridMouseOpsHostVz, implemented in gridmousevz.cpp). The press, the pointer's last place and
// the held title button stay objects of their own the grid owns (selectionhostvz.h, titlepressvz.h).
#pragma once

#include "platform/gui/gridtypes.h"
#include "platform/gui/messages.h"
#include "platform/gui/types.h"

#include <memory>
#include <vector>

class TCustomDBGridVz;
class TDBGridTitlePressVz;
// The grid's mouse state (dbgridvz.h); dgsNormal, its first value, is no operation.
enum TDBGridVzState : int;

class IDBGridMouseOpsHostVz {
public:
    virtual ~IDBGridMouseOpsHostVz();

    // ---- a column sized by its border
    // The option that makes a sized column follow its border is on, the base grid sizes a column,
    // and neither row panel mode nor design time stands in the way.
    virtual bool TraceColSizingOn() = 0;
    // The base grid's sizing: the column sized, the pointer's offset from the border and the
    // border's place (the length measured from it, in the reading's terms).
    virtual int SizingIndex() = 0;
    virtual int SizingOffset() = 0;
    virtual void SetSizingPos(int Pos) = 0;
    virtual int SizingCellLength() = 0;
    virtual bool RightToLeft() = 0;
    virtual int ClientWidth() = 0;
    virtual int ColWidth(int ACol) = 0;
    virtual void ApplyColSizing(int ACol, int Len) = 0;

    // ---- the columns, by their index among the grid's columns
    virtual int ColumnCount() = 0;
    virtual bool ColumnVisible(int Index) = 0;
    virtual bool ColumnAutoFit(int Index) = 0;
    virtual int ColumnWidth(int Index) = 0;
    virtual int ColumnInitWidth(int Index) = 0;
    virtual void SetColumnWidth(int Index, int Width) = 0;
    virtual void SetColumnInitWidth(int Index, int Width) = 0;
    // The selected columns in their selection's order, by index; and the columns put in the given
    // order in one update, the selection told that they moved.
    virtual std::vector<int> SelectedColumns() = 0;
    virtual void OrderColumns(const std::vector<int>& Order) = 0;
    // The indicator's columns (0 or 1) before the data columns.
    virtual int IndicatorOffset() = 0;

    // ---- the titles
    virtual TGridCoord MouseCoord(int X, int Y) = 0;
    // The column shown in a grid column, and the top of its leaf title in a title cell whose top
    // is CellTop (the cell's top without titles of several levels).
    virtual int GridColToDataCol(int ACol) = 0;
    virtual int TitleCellTop(int ACol) = 0;
    virtual int TitleLeafTop(int DataCol, int CellTop) = 0;
    virtual TDBGridTitlePressVz& TitlePress() = 0;
    virtual void RepaintTitle(int ACol) = 0;

    // ---- the wheel
    // The data link is active; the grid holds every row of a memory table and scrolls its view.
    virtual bool DataActive() = 0;
    virtual bool ExtendedScrolling() = 0;
    // The base grid's step of the wheel (Direction 1 down, -1 up): the view scrolls.
    virtual bool ScrollViewByWheel(int Direction, TShiftState Shift, TPoint MousePos) = 0;
    // The application's handler of the wheel: true when it handled the turn; Alive false when the
    // grid (and so this feature) is gone after it.
    virtual bool FireWheel(int Direction, TShiftState Shift, TPoint MousePos, bool& Alive) = 0;
    virtual int VisibleDataRowCount() = 0;
    virtual void MoveBy(int Distance) = 0;
};

// The host a grid gives its mouse operations (gridmousevz.cpp).
std::unique_ptr<IDBGridMouseOpsHostVz> NewDBGridMouseOpsHostVz(TCustomDBGridVz& Grid);

class TDBGridMouseOpsVz {
public:
    explicit TDBGridMouseOpsVz(std::unique_ptr<IDBGridMouseOpsHostVz> Host);
    ~TDBGridMouseOpsVz();
    TDBGridMouseOpsVz(const TDBGridMouseOpsVz&) = delete;
    TDBGridMouseOpsVz& operator=(const TDBGridMouseOpsVz&) = delete;

    // The mouse operation running (the grid's FDBGridVzState).
    TDBGridVzState State() const { return FDBGridVzState; }
    void SetState(TDBGridVzState Value) { FDBGridVzState = Value; }

    // ---- a column sized by its border
    // A column follows its border while it is dragged, instead of a line showing where the border
    // will be.
    bool TracedColSizing();
    // The pointer at X: the sized column takes the width up to it (at least one pixel).
    void TraceColSizing(int X);
    // A fitted column sized to W pixels takes its share of the width from every fitted column on
    // its right, each in proportion to its width (none below an initial width of 1).
    void ResizeWholeRightPart(int Index, int W);

    // ---- a held title button
    // Whether the title cell (grid column) shows pressed.
    bool TitlePressed(int ACol);
    // The point's Y lies in the leaf part of a title cell (below the titles above it).
    bool InTitleLeafPart(int ACol, int Y);
    // The held title button shows pressed while the pointer is over its title's leaf part.
    void UpdatePressedState(int X, int Y);

    // ---- the wheel
    // A turn of the wheel (Direction 1 down, -1 up). The feature may be gone on return when the
    // application's handler freed the grid.
    bool WheelStep(TShiftState Shift, TPoint MousePos, int Direction);

    // ---- columns moved by their titles
    // While columns are selected a drag of one moves them all as one block, in their selection's
    // order, after the nearest unselected column left of the drop place (FromIndex and ToIndex are
    // grid columns). False when no column is selected (the base grid moves the one column).
    bool MoveSelectedColumnsBlock(int FromIndex, int ToIndex);

private:
    std::unique_ptr<IDBGridMouseOpsHostVz> FHost;
    IDBGridMouseOpsHostVz& H() { return *FHost; }
    TDBGridVzState FDBGridVzState{};  // dgsNormal
};

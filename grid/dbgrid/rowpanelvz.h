// Row panel mode of the data grid: every record is one wide cell, a panel, in which the columns
// are laid out on lines (each column starts on its InRowLinePos line and covers InRowLineHeight
// lines; the columns of a line follow each other from the left). Titles and footers are laid out
// the same way.
#pragma once

#include "grid/dbgrid/rowpanelmousevz.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/messages.h"
#include "platform/rtl/classes.h"

#include <cstdint>
#include <functional>
#include <memory>

class TCustomDBGridVz;
class TCustomDBAxisGridVz;
class TColumnVz;
class IDBGridRowPanelsHostVz;
class TGridDataGroupLevelVz;
using TColor = std::int32_t;  // the graphics unit's colour

enum TGridRowPanelNavKeysNavigationTypeVz { rpntRowToRowVz, rpntCellToCellVz };
enum TGridRowPanelTabNavigationTypeVz { rpntUpToDownPriorityVz, rpntLeftToRightPriorityVz };

// A column's cell inside a panel, relative to the panel's top-left corner; the data part of a
// record's cell starts after the group indent in the first column of a line.
struct TColumnVzInRowPanelPlacement {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int DataCellLeft = 0;
    int DataCellWidth = 0;
};

class TGridRowPanelVz : public TPersistent {
    SDELKA_CLASS(TGridRowPanelVz, TPersistent)
protected:
    explicit TGridRowPanelVz(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    ~TGridRowPanelVz() override = default;

public:
    static void Published(TPublished<TGridRowPanelVz>& P);
    // From another row panel only Active.
    void Assign(TPersistent* Source) override;
    bool Active() const { return FActive; }
    // On: the grid's current column becomes the first data column; either way the grid relays out.
    void SetActive(bool Value);
    TGridRowPanelNavKeysNavigationTypeVz NavKeysNavigationType() const { return FNavKeys; }
    void SetNavKeysNavigationType(TGridRowPanelNavKeysNavigationTypeVz Value) { FNavKeys = Value; }
    TGridRowPanelTabNavigationTypeVz TabNavigationType() const { return FTab; }
    void SetTabNavigationType(TGridRowPanelTabNavigationTypeVz Value) { FTab = Value; }

private:
    TCustomDBGridVz* FGrid;  // owner
    bool FActive = false;
    TGridRowPanelNavKeysNavigationTypeVz FNavKeys = rpntRowToRowVz;
    TGridRowPanelTabNavigationTypeVz FTab = rpntUpToDownPriorityVz;
};

// Row panel mode as a feature of the data grid, beside it as a header view is beside a table view:
// it owns the panel's size (the master cell), the column current inside a panel and what the mouse
// is doing over the panels, and it does the mode's work: the layout pass, painting the title,
// record, filter and footer panels, the hit tests inside a panel, the cursor keys stepping cell to
// cell, and the mouse's presses, cell sizing and column dragging. The grid owns one and forwards
// its own members of the mode here; the panels reach the grid through the host it gives them.
class TDBGridRowPanelsVz {
public:
    explicit TDBGridRowPanelsVz(std::unique_ptr<IDBGridRowPanelsHostVz> Host);
    ~TDBGridRowPanelsVz();
    TDBGridRowPanelsVz(const TDBGridRowPanelsVz&) = delete;
    TDBGridRowPanelsVz& operator=(const TDBGridRowPanelsVz&) = delete;

    // ---- the state
    int GridMasterCellWidth() const { return FMasterCellWidth; }
    int GridMasterCellHeight() const { return FMasterCellHeight; }
    void SetRowPanelMasterCellSize(int Width, int Height);
    // The column current inside the panel, as stored (the grid's selected column in this mode).
    int InRowPanelCol() const { return FInRowPanelCol; }
    void SetInRowPanelCol(int Index);
    // Sizing one cell alone (Shift held at the press): the sizing line runs along that cell only.
    bool SizingAlone() const { return FMouse.SizingShift; }

    // The mode goes on or off: what was typed goes into its own column before the columns change
    // places under the editor.
    void ModeSwitching();

    // ---- the layout (rowpanelvz.cpp)
    int InRowPanelLineHeight();
    // A group row's height in this mode for a level with no height of its own: one line of the
    // level's font with its margins and the row line.
    int RowPanelGroupRowHeight(TGridDataGroupLevelVz* Level);
    // The grid has one scrolling column as wide as a panel, and rows as high as one.
    void LayoutRowPanel();
    // Puts the columns in the order of their places (by left edge, then line, a hidden column before
    // a shown one at the same place); whether the order changed.
    bool SortColumnsByRowPanelPlacement();

    // ---- painting
    void DrawRowPanelCell(int ACol, int ARow, TGridDrawState State, TRect ARect);
    void DrawRowPanelTitleAreaCell(const TRect& ARect, TGridDrawState State);
    void DrawRowPanelDataAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State);
    void DrawRowPanelFooterAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State);
    // The filter row in this mode: one filter cell per column, placed as in the panels.
    int RowPanelFilterRowHeight();
    TRect RowPanelFilterCellRect(int DataCol);
    // The data column whose filter cell holds the point (client coordinates), or -1.
    int RowPanelFilterColAt(int X, int Y);
    void DrawRowPanelFilterAreaCell(int ARow, const TRect& ARect, TGridDrawState State);

    // ---- hit tests
    // A column's cell (or its data part) inside the panel at Panel.
    TRect RowPanelCellRect(TColumnVz* Column, const TRect& Panel, bool Data);
    // The column whose cell (title-type or data part) holds a point taken from the panel's left edge
    // on the screen, the lines right of and under a cell counting as its own; right to left it
    // mirrors the point into the panel's layout itself.
    TColumnVz* GetColumnInRowPanelAtPos(const TPoint& InCellPos, bool IsTitleTypeCell);
    // The column whose cell holds the point, taken and mirrored as by GetColumnInRowPanelAtPos; its
    // cell goes to ACellRect in the layout's left-to-right reading, as the column's placement has it
    // (RowPanelClientRect turns it to the screen's). With IncludeLines the lines right of and under a
    // cell are part of it, in the hit test as in the rectangle.
    TColumnVz* GetCellRectInRowPanelAtPos(const TPoint& InCellPos, TRect& ACellRect, bool IncludeLines);
    // Where a column sits in the title or data panel under the point (client coordinates), or nil;
    // ACellRect receives its cell in the panels' own left-to-right reading.
    TColumnVz* RowPanelColumnAt(int X, int Y, TRect* ACellRect = nullptr);
    // A point's x taken from the panel's left edge on the screen, in the layout's reading.
    int RowPanelInCellX(int X);
    // Panels are laid out left to right and painted mirrored for right-to-left reading: a client x
    // (or rectangle) turns into the layout's reading and back (each is its own inverse).
    int RowPanelLayoutX(int X);
    TRect RowPanelClientRect(const TRect& R);
    // The title panel's rectangle, unclipped (a panel scrolled sideways starts left of the client).
    TRect RowPanelTitleOrigin();
    // Asks for a column's cell (with its lines) in the title or record panel of grid row ARow to be
    // painted again; nothing for no column.
    void InvalidateRowPanelCell(int ARow, TColumnVz* Column);
    // The editor over the current column's data cell inside the panel.
    TRect RowPanelEditorRect(int ACol, int ARow);

    // ---- keys and scrolling (rowpanelnavvz.cpp)
    // Scrolls horizontally so that the column's data cell can be seen.
    void ScrollInRowPanelColIntoView(int Index);
    // The cursor keys stepping cell to cell through the panel's layout (StepRow moves to the next
    // or previous record as the key would outside the mode); false: not handled here.
    bool RowPanelNavKeyDown(Word Key, TShiftState Shift, const std::function<void()>& StepRow);

    // ---- the mouse (rowpanelmousevz.cpp): presses, sizing of the cells, title clicks and dragging
    // a column to another place of the layout. Each answers whether it handled the event.
    bool RowPanelMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    bool RowPanelMouseMove(TShiftState Shift, int X, int Y);
    bool RowPanelMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    void StartRowPanelColumnMoving(int ColumnIndex);
    void StartRowPanelColumnMovingInRect(const TRect& ARect, int ColumnIndex);
    void TrackRowPanelColumnMoving(int X, int Y);
    void FinishRowPanelColumnMoving(bool Drop);

private:
    // A press on a cell button of a panel's cell goes to the button, as in the ordinary cells.
    bool RowPanelPressCellButton(TColumnVz* Column, TShiftState Shift, int X, int Y);
    // Fills a panel with Fill and hands each shown column's cell, its lines drawn, to PaintCell.
    void PaintRowPanelTitleTypeCells(const TRect& ARect, TColor Fill,
                                     const std::function<void(int, TColumnVz*, const TRect&)>& PaintCell);
    // The marker of a column drag: a grey vertical line as tall as the dragged cell, at the
    // target's right edge.
    void ShowMoveMarker();

    TCustomDBAxisGridVz& Grid() const;
    IDBGridRowPanelsHostVz& H() const { return *FHost; }

    std::unique_ptr<IDBGridRowPanelsHostVz> FHost;
    int FMasterCellWidth = 0;
    int FMasterCellHeight = 0;
    int FInRowPanelCol = 0;
    TRowPanelMouseStateVz FMouse;
};

// The grouping panel above the data grid's titles as a feature of its own, beside the grid as a
// header view is beside a table view: it owns its mouse (the box pressed, the box or column title
// dragged, the box under the mouse) and lays its boxes out in the grid's top margin, paints them,
// finds what lies under the pointer and handles presses, drags and drops in and out of it. A column
// title dragged from the grid into the panel groups by that column; a box dragged along the panel
// reorders the levels, dragged out of it into the grid it turns into a column move that ungroups
// its level; a box pressed and released on itself reverses its level's sort order. The grid owns
// one and forwards its own members of the panel here; the panel reaches the grid through the host
// the grid gives it (grouppanelhostvz.h).
#pragma once

#include "grid/dbgrid/grouppanelhostvz.h"
#include "platform/gui/messages.h"

#include <memory>

class TDBGridVzDataGroupLevelVz;
class TCanvas;

class TDBGridGroupPanelVz {
public:
    // The grid that gives the host owns this feature and outlives it.
    explicit TDBGridGroupPanelVz(std::unique_ptr<IDBGridGroupPanelHostVz> Host);
    ~TDBGridGroupPanelVz();
    TDBGridGroupPanelVz(const TDBGridGroupPanelVz&) = delete;
    TDBGridGroupPanelVz& operator=(const TDBGridGroupPanelVz&) = delete;

    // ---- the mouse; boxes count by their position among the active levels
    // The box being dragged along the panel or out of it (-1: none).
    int MovingIndex() const { return FMovingIndex; }
    // The column whose title is being dragged in from the grid (nil: none, or it went meanwhile).
    TColumnVz* MovingColumn() const;
    void DragBox(int Index) {
        FMovingIndex = Index;
        FMovingColumnID = -1;
    }
    void DragColumn(TColumnVz* Column);
    void EndDrag() { DragBox(-1); }
    // The pressed box (-1: none) and whether it looks pressed (the mouse is still over it).
    int PressedIndex() const { return FPressedIndex; }
    bool PressedLook() const { return FPressedLook; }
    void Press(int Index) {
        FPressedIndex = Index;
        FPressedLook = true;
    }
    // True when the look changed.
    bool SetPressedLook(bool Value) {
        if (FPressedLook == Value) return false;
        FPressedLook = Value;
        return true;
    }
    void EndPress() {
        FPressedIndex = -1;
        FPressedLook = false;
    }
    // The pressed box starts being dragged.
    void DragPressedBox() {
        const int Index = FPressedIndex;
        EndPress();
        DragBox(Index);
    }
    // Every press and drag given up.
    void CancelMouse() {
        EndDrag();
        EndPress();
    }
    // The box under the mouse (-1: none); True when it changed.
    int HotIndex() const { return FHotIndex; }
    bool SetHotIndex(int Value) {
        if (FHotIndex == Value) return false;
        FHotIndex = Value;
        return true;
    }

    // ---- layout
    // Lays the panel out again after its visibility or its levels changed.
    void Update();
    // Each active level's box, from (w, s) on, each half a box lower than the one before (only
    // with a window).
    void CalcRects();
    // Gives the grid's top margin the search panel's and the panel's height; true when it changed.
    bool UpdateTopIndent();
    // Extra + Lines × the font's text height on the grid's canvas.
    int CalcFontLinesHeight(TFont* AFont, int Lines, int Extra);
    // True when a client point lies in the panel; the box's position among the active levels, or -1.
    bool InPanel(int X, int Y);
    int LevelAt(int X, int Y);
    // The filter button of a box (client coordinates), when the filter row stands in the titles;
    // false when the box shows none.
    bool FilterButtonRect(int Index, TRect& ButtonRect);
    // The box under the mouse takes the hot look (X < 0: the mouse left the grid).
    void HotTrack(int X, int Y);

    // ---- painting
    // The grid's top margin: what lies above the panel as the grid paints it, then the panel with
    // its boxes and their connectors, or its prompt without levels.
    void DrawTopOutBoundary(const TRect& ARect);
    void DrawItem(const TRect& ARect, TDBGridVzDataGroupLevelVz* Level);

    // ---- the mouse
    // Where a drop at X goes among the boxes, and the insert marker's height and place.
    void GetInsertPos(int X, int Y, int& Index, int& MarkerHeight, TPoint& MarkerPos);
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    // The drag of a box or a title over the panel starts: the insert marker shows.
    void StartTitleMoving();
    void MouseMove(TShiftState Shift, int X, int Y);
    void Drop(TShiftState Shift, int X, bool ADrop, int Y);
    // The pressed box released: counted on itself, its level's order reverses.
    void TitleClick();
    // The mouse's road through the panel: true when the panel took the move or the release.
    bool TrackMouseMove(TShiftState Shift, int X, int Y);
    bool TrackMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
    // The grid's column move ended: a box dragged out of the panel ungroups its level, its column
    // shown again where it was let go.
    void ColumnDragEnded();
    // The grid gives up its mouse operations.
    void CancelMode();
    // The grid goes away: a drag over the panel ends, its insert marker hidden.
    void GridDestroying();

private:
    TCustomDBAxisGridVz& Grid() const { return FHost->Control(); }
    // The grid's texts measured on its own canvas while it paints, else on the screen's.
    TCanvas* MeasureCanvas(TFont* Font) const;
    // The panel's spacing unit: the width of "o" in the grid's font.
    int Unit() const;
    // The active level at a position among them, nil outside.
    TDBGridVzDataGroupLevelVz* ActiveLevel(int Index) const;
    // Whether the filter row stands in the titles, and whether a box's column can show its filter
    // button at all (its room is kept in the box).
    bool FilterInTitles() const;
    bool ColumnFilterable(TColumnVz* Column) const;
    // The insert marker shown at the drop place for X, Y.
    void ShowInsertMarker(int X, int Y);

    std::unique_ptr<IDBGridGroupPanelHostVz> FHost;
    int FMovingIndex = -1;
    // The column dragged in, by its ID among the grid's columns (-1: none): the drag outlives the
    // call that began it, and the columns may be rebuilt under it.
    int FMovingColumnID = -1;
    int FPressedIndex = -1;
    bool FPressedLook = false;
    int FHotIndex = -1;
};

// The grouping panel above the data grid's titles: one box per active grouping level, joined by
// connector lines. The grid lays the boxes out, paints them and handles presses and drags in the
// panel (grouppanelvz.cpp); this header holds the panel's settings object and the grid's grouping
// view at work, with the panel's mouse.
#pragma once

#include "platform/gui/graphics.h"
#include "platform/rtl/classes.h"

#include <vector>

class TDBGridVzDataGroupsVz;

// The panel's own settings: its colour (clDefault: the style's panel colour).
class TDBGridVzGroupingPanelVz : public TPersistent {
    SDELKA_CLASS(TDBGridVzGroupingPanelVz, TPersistent)
public:
    explicit TDBGridVzGroupingPanelVz(TDBGridVzDataGroupsVz* ADataGroups) : FDataGroups(ADataGroups) {}
    static void Published(TPublished<TDBGridVzGroupingPanelVz>& P);
    void Assign(TPersistent* Source) override;

    TDBGridVzDataGroupsVz* DataGroups() const { return FDataGroups; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    // The colour the panel is painted in.
    virtual TColor GetColor();

private:
    TDBGridVzDataGroupsVz* FDataGroups;
    TColor FColor = clDefault;
};

class TColumnVz;
class TGroupDataTreeNodeVz;
class TPopupMenu;

// The grid's grouping view at work, an object the grid owns: the mouse in the grouping panel (a
// box pressed, a box or a column title being dragged, the box under the mouse), the group indent
// at the left of the first column, the group nodes of the rows being read, whether the group
// rows have heights of their own, and the popup menu of group footer cells.
class TDBGridGroupingViewVz {
public:
    // ---- the grouping panel's mouse; boxes count by their position among the active levels
    // The box being dragged along the panel or out of it (-1: none).
    int MovingIndex() const { return FMovingIndex; }
    // The column whose title is being dragged in from the grid (nil: none).
    TColumnVz* MovingColumn() const { return FMovingColumn; }
    void DragBox(int Index) {
        FMovingIndex = Index;
        FMovingColumn = nullptr;
    }
    void DragColumn(TColumnVz* Column) {
        FMovingColumn = Column;
        FMovingIndex = -1;
    }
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

    // ---- the group rows
    // The room of the group indent in the first visible column.
    int ExtraFirstColumnWidth() const { return FExtraFirstColumnWidth; }
    void SetExtraFirstColumnWidth(int Value) { FExtraFirstColumnWidth = Value; }
    // Group rows have the heights of their levels (set while a level has a height of its own).
    bool OwnRowHeights() const { return FOwnRowHeights; }
    void SetOwnRowHeights(bool Value) { FOwnRowHeights = Value; }
    // The nodes of the rows being read, innermost last.
    void EnterReadNode(TGroupDataTreeNodeVz* Node) { FReadNodes.push_back(Node); }
    // The innermost node read, taken off (nil when no grouped row is read).
    TGroupDataTreeNodeVz* LeaveReadNode() {
        if (FReadNodes.empty()) return nullptr;
        TGroupDataTreeNodeVz* Node = FReadNodes.back();
        FReadNodes.pop_back();
        return Node;
    }
    TGroupDataTreeNodeVz* ReadNode() const { return FReadNodes.empty() ? nullptr : FReadNodes.back(); }
    void ClearReadNodes() { FReadNodes.clear(); }
    // The menu a group footer cell pops up when the grid has none of its own (made on first use,
    // owned by the grid as a component).
    TPopupMenu* FooterMenu() const { return FFooterMenu; }
    void SetFooterMenu(TPopupMenu* Value) { FFooterMenu = Value; }

private:
    int FMovingIndex = -1;
    TColumnVz* FMovingColumn = nullptr;
    int FPressedIndex = -1;
    bool FPressedLook = false;
    int FHotIndex = -1;
    int FExtraFirstColumnWidth = 0;
    bool FOwnRowHeights = false;
    std::vector<TGroupDataTreeNodeVz*> FReadNodes;
    TPopupMenu* FFooterMenu = nullptr;  // owned by the grid, which owns the view
};

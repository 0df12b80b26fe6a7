// The layout boxes of the controls placed inside a cell (cell buttons and other in-cell controls)
// and their buffer for the visible cells. A box holds one control with its rectangles in cell
// coordinates and the boxes of its children; children are kept for reuse when a box is cleared.
// The buffer keeps one box per visible cell, fixed, rolling and contra parts side by side, and is
// refilled lazily (ValidateBuffer) after the grid invalidates it.
#pragma once

#include "platform/gui/gridtypes.h"
#include "platform/gui/types.h"
#include "platform/rtl/classes.h"

#include <memory>
#include <vector>

class TCustomDBAxisGridVz;

class TInCellPlaceBoxVz : public TPersistent {
    SDELKA_CLASS(TInCellPlaceBoxVz, TPersistent)
public:
    TInCellPlaceBoxVz() = default;
    ~TInCellPlaceBoxVz() override;

    // The control in the box (a cell button or another in-cell control).
    TObject* Control() const { return FControl; }
    void SetControl(TObject* Value) { FControl = Value; }
    const TRect& ControlRect() const { return FControlRect; }
    void SetControlRect(const TRect& Value) { FControlRect = Value; }
    // The control's rectangle in cell coordinates.
    const TRect& CtrlClientRect() const { return FCtrlClientRect; }
    void SetCtrlClientRect(const TRect& Value) { FCtrlClientRect = Value; }
    const TRect& AreaRect() const { return FAreaRect; }
    void SetAreaRect(const TRect& Value) { FAreaRect = Value; }
    const TRect& Margins() const { return FMargins; }
    void SetMargins(const TRect& Value) { FMargins = Value; }

    int ChildCount() const { return FCount; }
    TInCellPlaceBoxVz* ChildItems(int Index) const { return FChildItems.at(Index).get(); }
    // The next child: an unused one kept from before, else a new one.
    TInCellPlaceBoxVz* AddChild();
    // Every child kept (used or not) cleared; none in use.
    void ClearChildList();
    // The children cleared, no control, no control rectangles (the area stays).
    void Clear();
    // Every child freed.
    void ResetChildList();
    // The first used child whose control rectangle holds the point (right and bottom excluded).
    TInCellPlaceBoxVz* GetChildAtPos(int X, int Y) const;
    // Depth first over the used children: the box holding Control; nil when none.
    TInCellPlaceBoxVz* FindChildBoxByControl(TObject* Control) const;
    // The held control's press ends (the pointer was taken away).
    void CancelControlMode();

private:
    int FCount = 0;
    std::vector<TOwned<TInCellPlaceBoxVz>> FChildItems;
    TObject* FControl = nullptr;
    TRect FControlRect;
    TRect FCtrlClientRect;
    TRect FAreaRect;
    TRect FMargins;
};

class TCellPlaceBoxVisibleListVz : public TPersistent {
    SDELKA_CLASS(TCellPlaceBoxVisibleListVz, TPersistent)
protected:
    explicit TCellPlaceBoxVisibleListVz(TCustomDBAxisGridVz* AGrid) : FGrid(AGrid) {}
    ~TCellPlaceBoxVisibleListVz() override;

public:
    bool BufferValid() const { return FBufferValid; }
    void Invalidate() { FBufferValid = false; }
    void ValidateBuffer() {
        if (!FBufferValid) UpdateData();
    }
    // Frees every box.
    void Reset() { FBuffer.clear(); }
    // Clears every box, keeping them for reuse.
    void Clear();
    // The box at a buffer position; nil outside the buffer.
    TInCellPlaceBoxVz* GetPlaceBox(int ACol, int ARow) const;
    // Grows the buffer to at least Cols columns of at least Rows boxes; nothing shrinks.
    void SetColRowCount(int Cols, int Rows);
    // The buffer position of a grid cell: fixed cells stay, rolling cells move back by the first
    // visible one, contra cells follow the visible rolling ones.
    TGridCoord GridToPlaceBoxArrayCoord(const TGridCoord& GridCoord) const;
    // Refills every box of the visible cells through the grid.
    void UpdateData();

private:
    TCustomDBAxisGridVz* FGrid;  // owner
    std::vector<std::vector<TOwned<TInCellPlaceBoxVz>>> FBuffer;
    bool FBufferValid = false;
};

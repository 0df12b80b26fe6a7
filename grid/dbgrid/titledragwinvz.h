// The floating title of a column being moved: one window for the whole process that shows the
// dragged title, flies out of the title cell fading in when the move starts and into the target
// cell fading out when the column is dropped, with a small arrow under it at the insertion point.
// All coordinates are screen coordinates. The animations run in the user-interface thread for the
// draw style's start and finish times (120 and 150 ms by default).
#pragma once

#include "grid/base/dragwinvz.h"

class TColumnTitleVz;
class TColumnVz;
class TCustomDBGridVz;

// The arrow under the floating title: a head 7 pixels wide and a stem down to its bottom.
class TDBGridMovePointVz : public TGridMoveLineVz {
    SDELKA_CLASS(TDBGridMovePointVz, TGridMoveLineVz)
protected:
    explicit TDBGridMovePointVz(TComponent* AOwner);
    ~TDBGridMovePointVz() override = default;

public:
    TColor ForePaintColor() const { return FForePaintColor; }
    void SetForePaintColor(TColor Value);
    TColor BackPaintColor() const { return FBackPaintColor; }
    void SetBackPaintColor(TColor Value) { FBackPaintColor = Value; }
    // The pixels of the arrow, as rows of the window (the window's shape).
    std::vector<TRect> PointShape() const;

protected:
    void Resize() override;
    void VisibleChanged() override;

private:
    void UpdatePointShape();
    TColor FForePaintColor = cl3DDkShadow;
    TColor FBackPaintColor = clBtnFace;
};

class TDBGridTitleDragWin : public TGridDragFormVz {
    SDELKA_CLASS(TDBGridTitleDragWin, TGridDragFormVz)
protected:
    explicit TDBGridTitleDragWin(TComponent* AOwner);
    ~TDBGridTitleDragWin() override = default;

public:
    // The process's window, made on first use and owned by the application.
    static TDBGridTitleDragWin* GetTitleDragWin();

    TColumnTitleVz* DrawObject() const { return FDrawObject; }
    TDBGridMovePointVz* MovePoint() const { return FMovePoint; }
    int MovePointPos() const { return FMovePointPos; }
    int MovePointSize() const { return FMovePointSize; }

    // Shows the title at Pos with that size at once.
    void StartShow(TColumnTitleVz* ADrawObject, const TPoint& Pos, int AWidth, int AHeight, int AMovePointPos,
                   int AMoveSize);
    // Flies from the title cell (ASourceBounds) to APos, fading in.
    void StartShowAnimated(TColumnTitleVz* ADrawObject, const TRect& ASourceBounds, const TPoint& APos, int AWidth,
                           int AHeight, int AMovePointPos, int AMoveSize);
    // Moves the window and its arrow.
    void SetBounds(int X, int Y, int AWidth, int AHeight, int AMovePointPos, int AMoveSize);
    using TGridDragFormVz::SetBounds;
    // Flies into ATargetBounds fading out, then hides.
    void HideAnimated(const TRect& ATargetBounds);
    // Hides at once when it shows ADrawObject, whose column or grid is going; either way the
    // window keeps no pointer to it.
    void Withdraw(TColumnTitleVz* ADrawObject);

protected:
    void PaintWindow(HDC DC) override;
    void VisibleChanged() override;

private:
    TCustomDBGridVz* DragGrid() const;
    void PlaceMovePoint();
    void SetAlphaAndRepaint(int Alpha);
    TColumnTitleVz* FDrawObject = nullptr;
    TDBGridMovePointVz* FMovePoint = nullptr;  // owned
    int FMovePointPos = 5;
    int FMovePointSize = 4;
    TOwned<TCanvas> FCanvas;
};

// A column moved by its title, an object the grid owns: whether the floating title shows, the
// column it shows, where the window and the arrow at the insertion point stand, and where the
// title flies when it is dropped. The grid tells it the move in its client coordinates; the
// object places the process's title window (screen coordinates) through the grid. The window is
// the process's and outlives the grid: a title still showing when the object goes (the grid is
// freed mid-move) is withdrawn at once.
class TDBGridTitleDragVz {
public:
    // The move as the grid sees it: the dragged title's cell, the destination title cell and
    // whether the insertion point is its right edge (dropping past the last column), the
    // scrolling area's left and right edges, the pointer and its offset from the title's left edge.
    struct TMoveVz {
        TRect SourceCell;
        TRect DestCell;
        bool After = false;
        int ColumnWidth = 0;
        int ScrollLeft = 0;
        int ScrollRight = 0;
        int PointerX = 0;
        int GrabOffset = 0;
        int ClientHeight = 0;
    };
    // Where the window stands (one title height plus 5 pixels above the titles, at the grab
    // offset from the pointer) and the insertion point (kept inside the scrolling area) with the
    // height of its arrow, in client coordinates.
    struct TPlaceVz {
        TPoint WindowPos;
        int MarkerX = 0;
        int MarkerSize = 0;
    };
    static TPlaceVz Place(const TMoveVz& Move);
    // The destination cell the dropped title flies into, as wide as the moved column: at the
    // cell's right edge when the column moves right, else at its left edge.
    static TRect DropRect(TRect DestCell, int Width, bool MovesRight);

    explicit TDBGridTitleDragVz(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    ~TDBGridTitleDragVz();
    TDBGridTitleDragVz(const TDBGridTitleDragVz&) = delete;
    TDBGridTitleDragVz& operator=(const TDBGridTitleDragVz&) = delete;
    bool Shown() const { return FShown; }
    // The column whose title is dragged (nil while none shows).
    TColumnVz* Column() const { return FColumn; }
    const TPlaceVz& LastPlace() const { return FPlace; }
    // The pointer moved: the first move flies the title out of its cell, later ones move it.
    void Track(TColumnVz* AColumn, const TMoveVz& Move);
    // The column is dropped: the title flies into the destination cell and hides.
    void Drop(const TRect& DestCell, bool MovesRight);
    // The move became something else (a drop into the grouping panel) or its column is going: the
    // title hides at once.
    void Cancel();

private:
    TCustomDBGridVz* FGrid;  // owner
    bool FShown = false;
    TColumnVz* FColumn = nullptr;       // the grid's, while shown (the grid cancels before it goes)
    TColumnTitleVz* FTitle = nullptr;   // the title the window shows for it, compared only
    TPlaceVz FPlace;
};

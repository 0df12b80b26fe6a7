/*
 * Moves a floating copy of a column title along with the mouse and places an arrow at the spot
 * where the column would land. The per-grid drag object turns each pointer report into client
 * positions, converts them to screen coordinates and drives the single shared window; the first
 * report starts a flight from the title cell, later ones only move the window. The window in turn
 * carries its arrow along whenever it is moved, shown or hidden. Both flights are loops that
 * return only when finished. The window keeps a raw title pointer, so a drag has to end through a
 * drop, a cancel or the drag object's destructor.
 */
#include "grid/dbgrid/titledragwinvz.h"

#include "grid/core/coretoolsvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/popupwnd.h"

#include <algorithm>
#include <cmath>
#include <utility>

// ================================================================================================
// TDBGridMovePointVz

TDBGridMovePointVz::TDBGridMovePointVz(TComponent* AOwner) : TGridMoveLineVz(AOwner) {
    SetColor(FForePaintColor);
    SetBounds(Left(), Top(), 7, 9);
}

void TDBGridMovePointVz::SetForePaintColor(TColor Value) {
    // The region cuts the window down to the arrow, so the window colour has to follow the paint
    // colour.
    FForePaintColor = Value;
    SetColor(Value);
}

std::vector<TRect> TDBGridMovePointVz::PointShape() const {
    // The head: (0,0)-(7,0), (1,1)-(6,1), (2,2)-(5,2), (3,3)-(4,3); the stem from (3,4) down.
    std::vector<TRect> r;
    for (int i = 0; i < 4; ++i) r.emplace_back(i, i, 7 - i, i + 1);
    // The stem takes the rows left below the four-row head: a height of 25 gives (3,4)-(4,25), 21
    // rows. At a height of 4 or less there is no stem, which avoids an empty or inverted
    // rectangle.
    if (Height() > 4) r.emplace_back(3, 4, 4, Height());
    return r;
}

void TDBGridMovePointVz::Resize() {
    TGridDragFormVz::Resize();
    UpdatePointShape();
}

void TDBGridMovePointVz::VisibleChanged() {
    TGridMoveLineVz::VisibleChanged();
    UpdatePointShape();
}

void TDBGridMovePointVz::UpdatePointShape() {
    // A region needs a window handle. A resize that comes before the handle exists is skipped
    // here, and the call from VisibleChanged gives the arrow its shape later.
    if (HandleAllocated()) SetWindowRectsRegion(this, PointShape());
}

// ================================================================================================
// TDBGridTitleDragWin

namespace {

TPoint RectTopLeft(const TRect& R) { return {R.Left, R.Top}; }
TPoint RectBottomRight(const TRect& R) { return {R.Right, R.Bottom}; }

}  // namespace

TDBGridTitleDragWin::TDBGridTitleDragWin(TComponent* AOwner) : TGridDragFormVz(AOwner), FCanvas(New<TCanvas>()) {
    FMovePoint = New<TDBGridMovePointVz>(this);
    FMovePoint->SetBounds(7, 4, FMovePoint->Width(), FMovePoint->Height());
    SetAlphaBlendValue(255);
    SetColor(clWindow);
}

TDBGridTitleDragWin* TDBGridTitleDragWin::GetTitleDragWin() {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TDBGridTitleDragWin>>();
    // Without an Application there is no owner to create the window for, so the result can be null
    // and callers test it.
    if (!shared.Instance() && Application) shared.SetInstance(New<TDBGridTitleDragWin>(Application));
    return shared.Instance();
}

// Reaches the grid through the title's column, so a non-null FDrawObject must still be alive. Null
// means no title is held: the animations then use the default style, and painting draws just the
// frame.
TCustomDBGridVz* TDBGridTitleDragWin::DragGrid() const {
    TColumnVz* column = FDrawObject ? FDrawObject->Column() : nullptr;
    return column ? column->Grid() : nullptr;
}

void TDBGridTitleDragWin::StartShow(TColumnTitleVz* ADrawObject, const TPoint& Pos, int AWidth, int AHeight,
                                    int AMovePointPos, int AMoveSize) {
    FMovePointPos = AMovePointPos;
    FMovePointSize = AMoveSize;
    // Set before the window is shown, because VisibleChanged takes the arrow's back colour from
    // it.
    FDrawObject = ADrawObject;
    TGridDragFormVz::StartShow(Pos, AWidth, AHeight);
    // Needed even though VisibleChanged places the arrow too: a window that is already visible
    // changes no visibility, yet its arrow has to move.
    PlaceMovePoint();
}

void TDBGridTitleDragWin::SetAlphaAndRepaint(int Alpha) {
    SetAlphaBlendValue(Alpha);
    if (HandleAllocated()) Repaint();
    if (FMovePoint->Visible() && FMovePoint->HandleAllocated()) FMovePoint->Repaint();
}

void TDBGridTitleDragWin::StartShowAnimated(TColumnTitleVz* ADrawObject, const TRect& ASourceBounds, const TPoint& APos,
                                            int AWidth, int AHeight, int AMovePointPos, int AMoveSize) {
    FMovePointPos = AMovePointPos;
    FMovePointSize = AMoveSize;
    FDrawObject = ADrawObject;
    TCustomDBGridVz* grid = DragGrid();
    TDBGridVzStyle* style = grid && grid->Style() ? grid->Style() : DBGridVzDefaultStyle();
    const Int64 T = style ? style->TitleStartColumnMovingAnimationTime() : 0;
    // The clock starts before the window is shown, so the time spent showing it counts towards T.
    const Int64 t0 = GetTickCountVz();
    const TPoint targetBR{APos.X + AWidth, APos.Y + AHeight};
    if (T > 0) {
        // Fully transparent first, so that showing the window at its destination does not flash
        // there before the flight begins at the source cell.
        SetAlphaBlendValue(0);
        TGridDragFormVz::StartShow(APos, AWidth, AHeight);
        PlaceMovePoint();
        SetAlphaAndRepaint(0);
        for (Int64 elapsed = TicksSinceVz(t0); elapsed < T; elapsed = TicksSinceVz(t0)) {
            const double f = static_cast<double>(elapsed) / static_cast<double>(T);
            const TPoint tl = InterpolatePointVz(RectTopLeft(ASourceBounds), APos, f);
            const TPoint br = InterpolatePointVz(RectBottomRight(ASourceBounds), targetBR, f);
            SetBounds(tl.X, tl.Y, br.X - tl.X, br.Y - tl.Y, FMovePointPos, FMovePointSize);
            // Opacity grows with the elapsed share: 60 of 120 ms gives f = 0.5 and an alpha of
            // 127.
            SetAlphaAndRepaint(static_cast<int>(std::trunc(f * 255)));
        }
    } else {
        TGridDragFormVz::StartShow(APos, AWidth, AHeight);
    }
    // The loop stops at the first reading of T or more and so never draws f = 1; this sets the
    // exact final place. It also places the arrow when there was no animation.
    SetBounds(APos.X, APos.Y, AWidth, AHeight, FMovePointPos, FMovePointSize);
    SetAlphaAndRepaint(255);
}

void TDBGridTitleDragWin::SetBounds(int X, int Y, int AWidth, int AHeight, int AMovePointPos, int AMoveSize) {
    const int oldLeft = Left(), oldTop = Top();
    FMovePointPos = AMovePointPos;
    FMovePointSize = AMoveSize;
    // The arrow goes under the window where it now stands (placed from the old bounds it would
    // trail one move behind and end off the window after an animation).
    TGridDragFormVz::SetBounds(X, Y, AWidth, AHeight);
    PlaceMovePoint();
    // The old position was read before the move, as the base call overwrites it. A change of size
    // alone asks for no repaint here.
    if (oldLeft != X || oldTop != Y) Invalidate();
}

// The title must stay alive until this returns, since each repaint and the final hiding read it.
// With T at 0 the loop is skipped and the window hides at once.
void TDBGridTitleDragWin::HideAnimated(const TRect& ATargetBounds) {
    TCustomDBGridVz* grid = DragGrid();
    TDBGridVzStyle* style = grid && grid->Style() ? grid->Style() : DBGridVzDefaultStyle();
    const Int64 T = style ? style->TitleFinishColumnMovingAnimationTime() : 0;
    const Int64 t0 = GetTickCountVz();
    const TRect start = BoundsRect();
    for (Int64 elapsed = TicksSinceVz(t0); T > 0 && elapsed < T; elapsed = TicksSinceVz(t0)) {
        const double f = static_cast<double>(elapsed) / static_cast<double>(T);
        const TPoint tl = InterpolatePointVz(RectTopLeft(start), RectTopLeft(ATargetBounds), f);
        const TPoint br = InterpolatePointVz(RectBottomRight(start), RectBottomRight(ATargetBounds), f);
        SetBounds(tl.X, tl.Y, br.X - tl.X, br.Y - tl.Y, FMovePointPos, FMovePointSize);
        // The reverse of the fade in: 30 of 120 ms leaves 0.75 * 255, an alpha of 191.
        SetAlphaAndRepaint(static_cast<int>(std::trunc((1 - f) * 255)));
    }
    Hide();
    // StartShow sets no alpha itself, so the faded window is made opaque again for its next use.
    SetAlphaBlendValue(255);
    FDrawObject = nullptr;
}

void TDBGridTitleDragWin::Withdraw(TColumnTitleVz* ADrawObject) {
    // The address is compared without being followed, so a title already freed may be passed. A
    // window that has moved on to another title is left alone.
    if (!ADrawObject || FDrawObject != ADrawObject) return;
    // Cleared before hiding: hiding reads the draw object's colour for the arrow.
    FDrawObject = nullptr;
    if (Visible()) Hide();
    SetAlphaBlendValue(255);
}

void TDBGridTitleDragWin::PlaceMovePoint() {
    // Just under the window, its arrow at the insertion point.
    FMovePoint->SetBounds(FMovePointPos - 3, Top() + Height(), FMovePoint->Width(), FMovePointSize + 5);
    if (Visible() && !FMovePoint->Visible()) FMovePoint->TPopupInactiveFormVz::Show();
    else if (!Visible() && FMovePoint->Visible()) FMovePoint->Hide();
}

void TDBGridTitleDragWin::VisibleChanged() {
    TGridDragFormVz::VisibleChanged();
    PlaceMovePoint();
    FMovePoint->SetForePaintColor(cl3DDkShadow);
    FMovePoint->SetLineColor(cl3DDkShadow);
    if (FDrawObject) FMovePoint->SetBackPaintColor(FDrawObject->Color());
}

void TDBGridTitleDragWin::PaintWindow(HDC DC) {
    // The canvas is borrowed for this one DC: the handle is taken off and the lock released on the
    // normal path and on an exception alike.
    FCanvas->Lock();
    FCanvas->SetHandle(DC);
    try {
        TCanvas* c = FCanvas.get();
        const TRect client = ClientRect();
        TCustomDBGridVz* grid = DragGrid();
        if (grid && FDrawObject) {
            TRect inner = client;
            // One pixel is left on each side for the frame, which is drawn afterwards with a clear
            // brush so that it does not cover the title.
            InflateRect(inner, -1, -1);
            TDBGridInnerVz::DrawColumnTitleTo(*grid, c, inner, FDrawObject->Column());
        }
        // The frame.
        c->Brush()->SetStyle(bsClear);
        c->Pen()->SetColor(cl3DDkShadow);
        c->Pen()->SetStyle(psSolid);
        c->Rectangle(client);
        // How many columns move together, in a small box at the top right.
        const int selected = grid && grid->Selection() ? grid->Selection()->Columns()->Count() : 0;
        if (selected > 0) {
            c->Font()->Assign(Font());
            c->Font()->SetSize(6);
            const String text = String::number(selected);
            const int w = c->TextWidth(text) + 4, h = c->TextHeight(text) + 2;
            // The box ends 2 pixels short of the right edge and has 2 pixels beside the text: with
            // a client right of 100 and text 5 wide, w is 9 and the box spans 89 to 98.
            const TRect box{client.Right - 2 - w, client.Top + 2, client.Right - 2, client.Top + 2 + h};
            c->Brush()->SetStyle(bsSolid);
            c->Brush()->SetColor(clWindow);
            c->Pen()->SetColor(cl3DDkShadow);
            c->Rectangle(box);
            c->Brush()->SetStyle(bsClear);
            c->TextOut(box.Left + (w - c->TextWidth(text)) / 2, box.Top + 1, text);
        }
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        FCanvas->Unlock();
        throw;
    }
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
}

// ================================================================================================
// TDBGridTitleDragVz

TDBGridTitleDragVz::TPlaceVz TDBGridTitleDragVz::Place(const TMoveVz& Move) {
    TPlaceVz p;
    const int w = Move.ColumnWidth, h = Move.SourceCell.Height();
    // The insertion point stays inside the scrolling area.
    const int scrollRight = std::max(Move.ScrollLeft, Move.ScrollRight);
    // std::clamp requires its lower bound not to exceed the upper one; scrollRight ensures that
    // when the scrolling area has no width.
    p.MarkerX = std::clamp(Move.After ? Move.DestCell.Right : Move.DestCell.Left, Move.ScrollLeft, scrollRight);
    // From the titles' top to the client bottom. With the 5 pixels added in PlaceMovePoint, an
    // arrow starting 5 above the titles ends at the client's bottom edge.
    p.MarkerSize = std::max(0, Move.ClientHeight - Move.SourceCell.Top);
    // An insertion point near one of the window's frame lines nudges the window so that the line
    // stands 4 pixels clear of it: the arrow's head (3 pixels each side) is then under the window
    // and never cut by the frame.
    int left = Move.PointerX - Move.GrabOffset;
    const int frameRight = left + w - 1;
    // Nine pixels is the narrowest width at which a point 4 from one frame line is also 4 from the
    // other. Example with w = 100 and left = 50: a marker at 52 moves left to 48; a marker at 151,
    // near the right line at 149, moves left to 56 and that line to 155.
    if (w >= 9) {
        if (std::abs(p.MarkerX - left) < 4) left = p.MarkerX - 4;
        else if (std::abs(p.MarkerX - frameRight) < 4) left = p.MarkerX + 4 - (w - 1);
    }
    p.WindowPos = TPoint(left, Move.SourceCell.Top - h - 5);
    return p;
}

TRect TDBGridTitleDragVz::DropRect(TRect DestCell, int Width, bool MovesRight) {
    // For a cell from 100 to 160 and a width of 40, a move to the right gives 120 to 160 and a
    // move to the left 100 to 140. Top and bottom stay the cell's.
    if (MovesRight) DestCell.Left = DestCell.Right - Width;
    else DestCell.Right = DestCell.Left + Width;
    return DestCell;
}

void TDBGridTitleDragVz::Track(TColumnVz* AColumn, const TMoveVz& Move) {
    TDBGridTitleDragWin* win = TDBGridTitleDragWin::GetTitleDragWin();
    if (!win || !AColumn) return;
    FPlace = Place(Move);
    const int w = Move.ColumnWidth, h = Move.SourceCell.Height();
    const TPoint pos = FGrid->ClientToScreen(FPlace.WindowPos);
    const int markerX = FGrid->ClientToScreen(TPoint(FPlace.MarkerX, 0)).X;
    if (!FShown) {
        // Recorded before the flight, which blocks, so Shown and Column already answer for this
        // drag while it runs. Later calls keep this column whatever AColumn they pass.
        FShown = true;
        FColumn = AColumn;
        FTitle = AColumn->Title();
        const TPoint from = FGrid->ClientToScreen(TPoint(Move.SourceCell.Left, Move.SourceCell.Top));
        win->StartShowAnimated(AColumn->Title(), TRect(from.X, from.Y, from.X + Move.SourceCell.Width(), from.Y + h),
                               pos, w, h, markerX, FPlace.MarkerSize);
    } else {
        win->SetBounds(pos.X, pos.Y, w, h, markerX, FPlace.MarkerSize);
    }
}

TDBGridTitleDragVz::~TDBGridTitleDragVz() {
    // The grid goes mid-move: its columns may be gone already, so the window is told by the
    // title's address alone.
    if (FShown)
        if (TDBGridTitleDragWin* win = TDBGridTitleDragWin::GetTitleDragWin()) win->Withdraw(FTitle);
}

void TDBGridTitleDragVz::Drop(const TRect& DestCell, bool MovesRight) {
    if (!FShown) return;
    // Cleared before the flight, so the drag already counts as over while the title is still
    // moving; the window holds its own title pointer until it has hidden.
    FShown = false;
    FColumn = nullptr;
    FTitle = nullptr;
    if (TDBGridTitleDragWin* win = TDBGridTitleDragWin::GetTitleDragWin()) {
        const TRect r = DropRect(DestCell, win->Width(), MovesRight);
        const TPoint tl = FGrid->ClientToScreen(TPoint(r.Left, r.Top));
        win->HideAnimated(TRect(tl.X, tl.Y, tl.X + r.Width(), tl.Y + r.Height()));
    }
}

void TDBGridTitleDragVz::Cancel() {
    if (!FShown) return;
    FShown = false;
    FColumn = nullptr;
    // Hands over the title's address and forgets it in one step; no flight is made, so nothing is
    // painted from a column that is going.
    if (TDBGridTitleDragWin* win = TDBGridTitleDragWin::GetTitleDragWin()) win->Withdraw(std::exchange(FTitle, nullptr));
}

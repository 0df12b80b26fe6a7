// The base grid's margins around the cells, its background picture and hot tracking.
#include "grid/base/gridsvz.h"
#include "grid/base/gridsvzimpl.h"

#include "grid/base/dragwinvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "platform/gui/themes.h"
#include "platform/rtl/filer.h"

#include <QLineEdit>

#include <algorithm>
#include <limits>

using namespace GridsVzImpl;
using GridsVz::TInplaceEdit;
using GridsVz::TInplaceEditCoreControl;

// ================================================================================================
// TGridOutBoundaryDataVz

void TGridOutBoundaryDataVz::Assign(TPersistent* Source) {
    // A copy writes the fields directly instead of going through Store, so the grid is told once,
    // after the last field, and not once for each value that differs. A source of another type
    // goes on to TPersistent::Assign.
    if (auto* s = dynamic_cast<TGridOutBoundaryDataVz*>(Source)) {
        FBottomIndent = s->FBottomIndent;
        FLeftIndent = s->FLeftIndent;
        FRightIndent = s->FRightIndent;
        FTopIndent = s->FTopIndent;
        FLeftBottomDrawPriority = s->FLeftBottomDrawPriority;
        FLeftTopDrawPriority = s->FLeftTopDrawPriority;
        FRightBottomDrawPriority = s->FRightBottomDrawPriority;
        FRightTopDrawPriority = s->FRightTopDrawPriority;
        if (FGrid) FGrid->OutBoundaryDataChanged();
        return;
    }
    TPersistent::Assign(Source);
}

template <class T>
void TGridOutBoundaryDataVz::Store(T& Field, T Value) {
    // Setting a value that is already there ends here, so the grid gets no notice for it.
    if (Field == Value) return;
    Field = Value;
    if (FGrid) FGrid->OutBoundaryDataChanged();
}
// The template body stands in this source file, so the field types it serves are instantiated by
// hand. A field of a further type needs its own line here, or its setter may not link.
template void TGridOutBoundaryDataVz::Store<int>(int&, int);
template void TGridOutBoundaryDataVz::Store<TCornerDrawPriorityVz>(TCornerDrawPriorityVz&, TCornerDrawPriorityVz);

// The strip is given in left-to-right client coordinates. Where two margins meet, the corner's
// priority gives it to one of them, so it is neither painted twice nor left out. With a left
// indent of 10, a top indent of 20 and vertical priority at the left top corner, the top strip
// starts at x = 10 and the left one at y = 0. Without that priority they start at x = 0 and y =
// 20.
bool TGridOutBoundaryDataVz::GetOutBoundaryRect(TRect& ARect, TGridCellBorderTypeVz Side) const {
    const int cw = FGrid->ClientWidth(), ch = FGrid->ClientHeight();
    const int t = FTopIndent, l = FLeftIndent, b = FBottomIndent, r = FRightIndent;
    const auto V = crpVerticalDataPriorityVz;
    switch (Side) {
    case cbtTopVz:
        // A margin without size has no rectangle: the result is false and ARect stays as the
        // caller passed it, so the result has to be tested before ARect is used.
        if (t <= 0) return false;
        ARect = TRect(FLeftTopDrawPriority == V ? l : 0, 0, FRightTopDrawPriority == V ? cw - r : cw, t);
        return true;
    case cbtBottomVz:
        if (b <= 0) return false;
        ARect = TRect(FLeftBottomDrawPriority == V ? l : 0, ch - b, FRightBottomDrawPriority == V ? cw - r : cw, ch);
        return true;
    case cbtLeftVz:
        if (l <= 0) return false;
        ARect = TRect(0, FLeftTopDrawPriority == V ? 0 : t, l, FLeftBottomDrawPriority == V ? ch : ch - b);
        return true;
    case cbtRightVz:
        if (r <= 0) return false;
        ARect = TRect(cw - r, FRightTopDrawPriority == V ? 0 : t, cw, FRightBottomDrawPriority == V ? ch : ch - b);
        return true;
    }
    return false;
}

void TGridOutBoundaryDataVz::InvalidateOutBoundary(TGridCellBorderTypeVz Side) {
    TRect r;
    if (!GetOutBoundaryRect(r, Side)) return;
    // Read from right to left, the grid's picture is mirrored whole: the margin stands on the
    // other side of the window.
    if (FGrid->UseRightToLeftAlignment()) {
        const int cw = FGrid->ClientWidth();
        // The edges change places as they are mirrored: in a client width of 200 a strip from 0 to
        // 10 becomes 190 to 200. Mirroring without the swap would give a rectangle of negative
        // width.
        r = TRect(cw - r.Right, r.Top, cw - r.Left, r.Bottom);
    }
    FGrid->TWinControl::InvalidateRect(r);
}

// ================================================================================================
// TGridBackgroundDataVz

TGridBackgroundDataVz::TGridBackgroundDataVz(TCustomGridVz* AGrid) : FGrid(AGrid), FPicture(NewOwned<TPicture>()) {
    // Changes inside the picture object reach the grid through this handler. SetPicture depends on
    // it, since it asks for no repaint itself.
    FPicture->OnChange = [this](TObject* S) { PictureChanged(S); };
}

TGridBackgroundDataVz::~TGridBackgroundDataVz() = default;

void TGridBackgroundDataVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TGridBackgroundDataVz*>(Source)) {
        FImageHorzMargin = s->FImageHorzMargin;
        FImageVertMargin = s->FImageVertMargin;
        FImagePlacement = s->FImagePlacement;
        FVisible = s->FVisible;
        FPicture->Assign(s->FPicture.get());
        // Margins, placement and visibility were written straight to the fields above, so the
        // repaint is requested here even if the picture itself stayed the same.
        PictureChanged();
        return;
    }
    TPersistent::Assign(Source);
}

// Serves both as the picture's change handler and as the common end of the setters, which is why
// the sender has a default and is not used. The whole grid is repainted, because a changed margin
// or placement can move the picture anywhere.
void TGridBackgroundDataVz::PictureChanged(TObject*) {
    if (FGrid) FGrid->Invalidate();
}

void TGridBackgroundDataVz::SetHorzMargin(int Value) {
    if (Value == FImageHorzMargin) return;
    FImageHorzMargin = Value;
    PictureChanged();
}

void TGridBackgroundDataVz::SetVertMargin(int Value) {
    if (Value == FImageVertMargin) return;
    FImageVertMargin = Value;
    PictureChanged();
}

void TGridBackgroundDataVz::SetPlacement(TImagePlacementVz Value) {
    if (Value == FImagePlacement) return;
    FImagePlacement = Value;
    PictureChanged();
}

void TGridBackgroundDataVz::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    PictureChanged();
}

void TGridBackgroundDataVz::SetPicture(TPicture* Value) { FPicture->Assign(Value); }

void TGridBackgroundDataVz::BoundRect(TRect& Rect) {
    Rect = TRect(FGrid->HorzAxis()->GridClientStart(), FGrid->VertAxis()->GridClientStart(),
                 FGrid->HorzAxis()->GridClientStop(), FGrid->VertAxis()->GridClientStop());
}

// The size is settled first, then the shift within the area. The margins move the origin but do
// not reduce the area the picture is fitted to. For an area of 400 by 300 and a picture of 200 by
// 100, fitting gives 400 by 200, moved down by 50; filling gives 600 by 300, moved left by 100, so
// that 100 pixels are cut off at both sides.
void TGridBackgroundDataVz::CalcPictureRect(TRect& Rect) {
    TRect r;
    BoundRect(r);
    const int aw = r.Width(), ah = r.Height();
    r.Left += FImageHorzMargin;
    r.Top += FImageVertMargin;
    const int pw = FPicture->Width(), ph = FPicture->Height();
    int w = pw, h = ph;
    // The zero stands in for a picture without height. The divisions by ratio below are reached
    // after both dimensions were found to be positive.
    const double ratio = ph != 0 ? double(pw) / double(ph) : 0.0;
    switch (FImagePlacement) {
    case ipFillVz:
        if (pw <= 0 || ph <= 0) {
            w = aw;
            h = ah;
        } else {
            h = ah;
            w = static_cast<int>(ah * ratio);
            // Filling starts from the full height. If that leaves the picture narrower than the
            // area, the width leads instead: 100 by 200 in an area of 400 by 300 first gives a
            // width of 150, and then 400 by 800.
            if (w < aw) {
                w = aw;
                h = static_cast<int>(aw / ratio);
            }
        }
        break;
    case ipFitVz:
        if (pw <= 0 || ph <= 0) {
            w = aw;
            h = ah;
        } else {
            w = aw;
            h = static_cast<int>(aw / ratio);
            if (h > ah) {
                h = ah;
                w = static_cast<int>(ah * ratio);
            }
        }
        break;
    case ipStretchVz:
        w = aw;
        h = ah;
        break;
    // The placements not named here, tiling among them, keep the picture's natural size.
    default: break;
    }
    r.Right = r.Left + w;
    r.Bottom = r.Top + h;
    // Both differences are negative for a picture larger than the area. Halving them then centres
    // the picture by cutting off the same amount on opposite sides.
    const int dx = aw - w, dy = ah - h;
    int sx = 0, sy = 0;
    switch (FImagePlacement) {
    case ipTopCenterVz: sx = dx / 2; break;
    case ipTopRightVz: sx = dx; break;
    case ipCenterLeftVz: sy = dy / 2; break;
    case ipCenterCenterVz: sx = dx / 2; sy = dy / 2; break;
    case ipCenterRightVz: sx = dx; sy = dy / 2; break;
    case ipBottomLeftVz: sy = dy; break;
    case ipBottomCenterVz: sx = dx / 2; sy = dy; break;
    case ipBottomRightVz: sx = dx; sy = dy; break;
    case ipFillVz:
        // The side that equals the area tells which branch chose the size above. The other side is
        // the one with something to share out, or to cut off.
        if (h == ah) sx = dx / 2;
        else sy = dy / 2;
        break;
    case ipFitVz:
        if (w != aw) sx = dx / 2;
        else sy = dy / 2;
        break;
    // Stretching and tiling have no shift: they start at the origin moved by the margins.
    default: break;
    }
    r.Left += sx;
    r.Right += sx;
    r.Top += sy;
    r.Bottom += sy;
    Rect = r;
}

void TGridBackgroundDataVz::PaintBackgroundData(TCanvas* Canvas) {
    Canvas->Pen()->SetStyle(psSolid);
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(FGrid->Color());
    // The colour goes over the whole window before the picture is looked at, so a grid without a
    // picture, or with one that does not cover it, still gets a full background.
    Canvas->FillRect(TRect(0, 0, FGrid->Width(), FGrid->Height()));
    TRect r;
    CalcPictureRect(r);
    TGraphic* g = FPicture->Graphic();
    if (!g || g->Empty()) return;
    const int pw = FPicture->Width(), ph = FPicture->Height();
    if (FImagePlacement == ipTileVz) {
        // The tile loops advance by these sizes and firstTile divides by one of them, so a zero
        // would mean an endless loop or a division by zero.
        if (pw <= 0 || ph <= 0) return;
        const int cw = FGrid->ClientWidth(), ch = FGrid->ClientHeight();
        // Tiles wholly left of or above the client area (an origin moved far out by a negative
        // margin) are not drawn: the first drawn tile is the first that reaches into it.
        auto firstTile = [](int Origin, int Size) {
            // An origin of -250 with tiles of 100 skips two whole tiles and starts at -50. The
            // negation is done in 64 bits because the lowest int has no positive counterpart.
            return Origin >= 0 ? Origin : Origin + static_cast<int>((-static_cast<Int64>(Origin)) / Size) * Size;
        };
        const int x0 = firstTile(r.Left, pw), y0 = firstTile(r.Top, ph);
        for (int y = y0; y < ch; y += ph)
            for (int x = x0; x < cw; x += pw) Canvas->StretchDraw(TRect(x, y, x + pw, y + ph), g);
        return;
    }
    Canvas->StretchDraw(r, g);
}

// ================================================================================================
// TGridHotTrackSpotVz

void TGridHotTrackSpotVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TGridHotTrackSpotVz*>(Source)) {
        FCol = s->FCol;
        FRow = s->FRow;
        FInCellX = s->FInCellX;
        FInCellY = s->FInCellY;
        return;
    }
    TPersistent::Assign(Source);
}

// ================================================================================================
// Hot tracking

void TCustomGridVz::UpdateHotTrackInfo(int X, int Y) {
    // Two records are kept side by side: the hot cell with the mouse position in it, and the old
    // and new spots. Both are brought up to date by one call, and cells are repainted when the
    // mouse changes cells, not on moves within one.
    if (ComponentState().Contains(csDesigning)) return;
    TGridCoord c = MouseCoord(X, Y);
    // The remembered cell may lie outside the grid by now if columns or rows were removed since
    // the last move, so it is checked against the present counts before it is repainted.
    auto inFull = [this](const TGridCoord& C) {
        return C.X >= 0 && C.Y >= 0 && C.X < FullColCount() && C.Y < FullRowCount();
    };
    if (IsCellHotTrackable(c.X, c.Y)) {
        if (c != FHotTrackCell) {
            if (inFull(FHotTrackCell)) RepaintCell(FHotTrackCell.X, FHotTrackCell.Y);
            FHotTrackCell = c;
            if (c.X >= 0 && c.Y >= 0) RepaintCell(c.X, c.Y);
        }
    } else if (FHotTrackCell != TGridCoord{-1, -1}) {
        // The cell being left is repainted once. The pair -1, -1 then means that no cell is hot,
        // and further moves over such places do not come in here again.
        if (inFull(FHotTrackCell)) RepaintCell(FHotTrackCell.X, FHotTrackCell.Y);
        FHotTrackCell = TGridCoord{-1, -1};
    }
    // The position within the cell follows the mouse on moves inside the same cell too, although
    // these repaint nothing here.
    if (FHotTrackCell.X >= 0 && FHotTrackCell.Y >= 0) {
        TRect r = CellRect(FHotTrackCell.X, FHotTrackCell.Y);
        FHotTrackInCellPos = TPoint(X - r.Left, Y - r.Top);
    }
    FillHotTrackSpot(FNewHotTrackSpot, X, Y);
    if (!HotTrackSpotsEqual(FOldHotTrackSpot, FNewHotTrackSpot)) {
        if (FNewHotTrackSpot->Col() >= 0 && FNewHotTrackSpot->Row() >= 0) InvalidateHotTrackSpot(FNewHotTrackSpot);
        if (FOldHotTrackSpot->Col() >= 0 && FOldHotTrackSpot->Row() >= 0) InvalidateHotTrackSpot(FOldHotTrackSpot);
        // The old spot is taken over when the cell changes, so during moves within one cell it
        // keeps the in-cell position of the entry.
        FOldHotTrackSpot->Assign(FNewHotTrackSpot);
    }
}

void TCustomGridVz::FillHotTrackSpot(TGridHotTrackSpotVz* Spot, int X, int Y) {
    if (ComponentState().Contains(csDesigning)) return;
    TGridCoord c = MouseCoord(X, Y);
    if (!IsCellHotTrackable(c.X, c.Y)) {
        // The spot is marked as being on no cell by -1. Its in-cell position is left as it was and
        // has no meaning then.
        Spot->SetCol(-1);
        Spot->SetRow(-1);
        return;
    }
    Spot->SetCol(c.X);
    Spot->SetRow(c.Y);
    if (c.X < 0 || c.Y < 0) return;
    TRect r = CellRect(c.X, c.Y);
    int x = X - r.Left, y = Y - r.Top;
    // The part of the first visible cell that is scrolled off is added, so the position counts
    // from the cell's real start: with 30 pixels scrolled off, a mouse 5 pixels into the shown
    // part is at 35. FHotTrackInCellPos gets no such addition.
    if (c.X == FHorzAxis->StartVisCel()) x += FHorzAxis->RolStartVisCelOfst();
    if (c.Y == FVertAxis->StartVisCel()) y += FVertAxis->RolStartVisCelOfst();
    Spot->SetInCellX(x);
    Spot->SetInCellY(y);
}

bool TCustomGridVz::HotTrackSpotsEqual(TGridHotTrackSpotVz* Spot1, TGridHotTrackSpotVz* Spot2) {
    // The in-cell position is left out of the comparison on purpose of the repaint: two spots in
    // one cell count as equal.
    return Spot1->Col() == Spot2->Col() && Spot1->Row() == Spot2->Row();
}

void TCustomGridVz::InvalidateHotTrackSpot(TGridHotTrackSpotVz* Spot) {
    // The upper bounds are tested here because the old spot may name a column or row that is gone.
    // Negative indexes have to be ruled out by the caller, as UpdateHotTrackInfo does.
    if (Spot->Col() < FullColCount() && Spot->Row() < FullRowCount()) RepaintCell(Spot->Col(), Spot->Row());
}

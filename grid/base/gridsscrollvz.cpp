// The base grid's scrolling: the scroll-bar settings, the panels fed from the axes, scroll
// requests turned into start positions, the wheel and pan gestures.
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
// TGridScrollBarVz

TGridScrollBarVz::TGridScrollBarVz(TCustomGridVz* AGrid, TScrollBarKind AKind) : FGrid(AGrid), FKind(AKind) {}

// What a form holds of a scroll bar: a size, step, tracking or showing other than the bar's own.
void TGridScrollBarVz::Published(TPublished<TGridScrollBarVz>& P) {
    using C = TGridScrollBarVz;
    P.Integer("Size", &C::Size, &C::SetSize).Default(0);
    // The default of this property is asked of the bar at run time, so it cannot be given as a
    // constant like the others; the value is stored when it differs from that answer.
    P.Boolean("SmoothStep", &C::SmoothStep, &C::SetSmoothStep)
        .Stored(std::function<bool(TObject*)>([](TObject* O) {
            auto* b = static_cast<C*>(O);
            return b->SmoothStep() != b->DefaultSmoothStep();
        }));
    P.Boolean("Tracking", &C::Tracking, &C::SetTracking).Default(true);
    P.Enum("VisibleMode", &C::VisibleMode, &C::SetVisibleMode, {"sbAlwaysShowVz", "sbNeverShowVz", "sbAutoShowVz"})
        .Default(sbAutoShowVz);
}

void TGridScrollBarVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TGridScrollBarVz*>(Source)) {
        FTracking = s->FTracking;
        return;
    }
    TPersistent::Assign(Source);
}

// Zero or less means that the bar has no size of its own, and ActualSize then turns to the grid's
// size.
void TGridScrollBarVz::SetSize(int Value) {
    if (Value == FSize) return;
    FSize = Value;
    if (FGrid) FGrid->ScrollBarSizeChanged();
}

void TGridScrollBarVz::SetSmoothStep(bool Value) {
    if (Value == FSmoothStep) return;
    FSmoothStep = Value;
    SmoothStepChanged();
}

void TGridScrollBarVz::SetVisibleMode(TScrollBarVisibleModeVz Value) {
    if (Value == FVisibleMode) return;
    FVisibleMode = Value;
    // A bar that appears or goes away changes the room left for the cells, so the boundaries are
    // worked out again.
    if (FGrid) FGrid->UpdateBoundaries();
}

// The fixed modes answer without looking at the axis. In the automatic mode the parameters are
// taken from the grid and not from the bar control, so the answer follows the present axis even if
// the control has not been updated yet.
bool TGridScrollBarVz::CalcScrollBarShowing() {
    switch (FVisibleMode) {
    case sbAlwaysShowVz: return true;
    case sbNeverShowVz: return false;
    default: break;
    }
    if (!FGrid) return false;
    int pos, mn, mx, pg;
    if (FKind == sbHorizontal) FGrid->GetHorzScrollBarParams(pos, mn, mx, pg);
    else FGrid->GetVertScrollBarParams(pos, mn, mx, pg);
    // Max is the last position and not the length, hence >= here. A length of 500 with a page of
    // 500 gives 499 >= 500 and no bar; a length of 501 gives 500 >= 500 and a bar. The first test
    // keeps out the empty axis, where 0 >= 0 would hold.
    return mx > mn && mx - mn >= pg;
}

void TGridScrollBarVz::Changed() {
    if (FGrid) FGrid->UpdateScrollBars();
}

// The bar's own size comes first, then the grid's common size, and the system's measure when there
// is no grid.
int TGridScrollBarVz::ActualSize() {
    if (FSize > 0) return FSize;
    return FGrid ? FGrid->ScrollBarSize() : GetSystemMetrics(SM_CYHSCROLL);
}

int TGridScrollBarVz::ActualScrollBarBoxSize() {
    int s = ActualSize();
    // The corner box can be smaller than the bar is thick: where the bar keeps to the default
    // maximum, its size is cut to the system's.
    if (IsKeepMaxSizeInDefault()) s = std::min(s, GetSystemMetrics(SM_CYHSCROLL));
    return s;
}

TGridScrollBarPanelControlVz* TGridScrollBarVz::Panel() const {
    if (!FGrid) return nullptr;
    return FKind == sbHorizontal ? FGrid->HorzScrollBarPanelControl() : FGrid->VertScrollBarPanelControl();
}

void TGridScrollBarVz::GetScrollBarParams(int& Position, int& Min, int& Max, int& PageSize) {
    // A bar without a panel reports zeros, so the caller gets defined values in either case.
    Position = Min = Max = PageSize = 0;
    if (auto* p = Panel()) {
        TScrollBar* b = p->ScrollBar();
        Position = b->Position();
        Min = b->Min();
        Max = b->Max();
        PageSize = b->PageSize();
    }
}

void TGridScrollBarVz::SetScrollBarParams(int Position, int Min, int Max, int PageSize) {
    if (auto* p = Panel()) p->SetParams(Position, Min, Max, PageSize);
}

// ================================================================================================
// Scrolling

Int64 TCustomGridVz::ScrollBarScale(TGridAxisDataVz* Axis) {
    // A scroll bar holds 32-bit positions; longer axes are shown in units of several pixels.
    const Int64 limit = 0x3FFFFFFF;
    Int64 len = Axis->RolLen();
    // Rounded up, so that the length divided by the scale stays within the limit. A length of
    // 3,000,000,000 gives a scale of 3, and the bar then runs to about 1,000,000,000.
    // ThumbToPixels has to use the same scale to turn a thumb position back into pixels.
    return len <= limit ? 1 : (len + limit - 1) / limit;
}

void TCustomGridVz::GetHorzScrollBarParams(int& Position, int& Min, int& Max, int& PageSize) {
    Int64 k = ScrollBarScale(FHorzAxis.get());
    Int64 len = FHorzAxis->RolLen();
    Position = static_cast<int>(FHorzAxis->RolStartVisPos() / k);
    Min = 0;
    // Max names the last unit, counted from zero: 1000 pixels at a scale of 1 give the range 0 to
    // 999.
    Max = len == 0 ? 0 : static_cast<int>((len - 1) / k);
    PageSize = static_cast<int>(FHorzAxis->RolClientLen() / k);
    // With a scale above 1 a narrow view could be divided down to a page of zero, though something
    // is visible; it is raised to one unit.
    if (k > 1 && FHorzAxis->RolClientLen() > 0) PageSize = std::max(PageSize, 1);
    if (UseRightToLeftAlignment()) Position += PageSize;
}

void TCustomGridVz::GetVertScrollBarParams(int& Position, int& Min, int& Max, int& PageSize) {
    // Computed like the horizontal parameters, with the scale taken from the vertical axis alone,
    // so the two bars may count in different units.
    Int64 k = ScrollBarScale(FVertAxis.get());
    Int64 len = FVertAxis->RolLen();
    Position = static_cast<int>(FVertAxis->RolStartVisPos() / k);
    Min = 0;
    Max = len == 0 ? 0 : static_cast<int>((len - 1) / k);
    PageSize = static_cast<int>(FVertAxis->RolClientLen() / k);
    if (k > 1 && FVertAxis->RolClientLen() > 0) PageSize = std::max(PageSize, 1);
}

void TCustomGridVz::UpdateScrollBars() {
    // The grid can ask for an update while its bars or panels do not exist yet; nothing is passed
    // on until the four of them are there.
    if (!FHorzScrollBar || !FVertScrollBar || !FHorzScrollBarPanelControl || !FVertScrollBarPanelControl) return;
    int p, mn, mx, pg;
    GetHorzScrollBarParams(p, mn, mx, pg);
    FHorzScrollBar->SetScrollBarParams(p, mn, mx, pg);
    GetVertScrollBarParams(p, mn, mx, pg);
    FVertScrollBar->SetScrollBarParams(p, mn, mx, pg);
    UpdateScrollBarPanels();
}

void TCustomGridVz::UpdateScrollBarPanels() {
    // The layout needs a window to measure and both corner controls to place. Until then the call
    // has no effect, and the remembered showing flags stay as they are.
    if (!HandleAllocated() || !FCornerScrollBarPanelControl || !FExtraSizeGripControl) return;
    const bool vShow = FVertScrollBar->IsScrollBarShowing(), hShow = FHorzScrollBar->IsScrollBarShowing();
    // A hidden bar counts with a thickness of zero. Its panel is still placed and made visible
    // further down, just without extent, so no separate hiding is needed.
    const int a = vShow ? FVertScrollBar->ActualSize() : 0;
    const int b = hShow ? FHorzScrollBar->ActualSize() : 0;
    const int cw = ClientWidth(), ch = ClientHeight();
    const bool rtl = UseRightToLeftAlignment();
    int cornerW = 0, cornerH = 0, topGripH = 0, topRightGripW = 0, bottomLeftGripW = 0;
    // A grip at the bottom right lives in the corner box between the bars. For other positions the
    // box shows no grip, and the extra grip control is placed at the chosen corner instead.
    if (FSizeGripPostion == sgpBottomRight) {
        FExtraSizeGripControl->SetVisible(false);
        FCornerScrollBarPanelControl->SetGripActiveStatus(FSizeGripAlwaysShow ? gasAlwaysVz : gasAutoVz);
        // The corner box takes room when both bars meet there, or when the grip has to show
        // without them.
        if ((vShow && hShow) || FSizeGripAlwaysShow) {
            cornerW = FVertScrollBar->ActualSize();
            cornerH = FHorzScrollBar->ActualScrollBarBoxSize();
        }
        FCornerScrollBarPanelControl->SetPosition(rtl ? sgpBottomLeft : sgpBottomRight);
    } else {
        FCornerScrollBarPanelControl->SetGripActiveStatus(gasNeverVz);
        if (vShow && hShow) {
            cornerW = FVertScrollBar->ActualSize();
            cornerH = FHorzScrollBar->ActualScrollBarBoxSize();
        }
        const int s = FScrollBarSize;
        TSizeGripPanelVz* g = FExtraSizeGripControl;
        g->SetGripActiveStatus(gasAlwaysVz);
        g->SetPosition(FSizeGripPostion);
        TRect r;
        switch (FSizeGripPostion) {
        case sgpTopLeft: r = TRect(0, 0, s, s); g->SetTriangleWindow(true); break;
        case sgpTopRight:
            r = TRect(cw - s, 0, cw, s);
            // The vertical bar starts below the grip, which takes the top of the same edge.
            topGripH = s;
            topRightGripW = vShow ? 0 : s;
            g->SetTriangleWindow(!vShow);
            break;
        // The bottom left position is handled here. In the left-to-right layout the horizontal bar
        // then starts to the right of the grip.
        default:
            r = TRect(0, ch - s, s, ch);
            bottomLeftGripW = s;
            g->SetTriangleWindow(!hShow);
            break;
        }
        // The rectangle was worked out for left-to-right reading and is moved to the opposite side
        // as a last step, so the cases above need not know the direction.
        if (rtl) FHorzAxis->SwapRightToLeftPoses(r.Left, r.Right);
        g->SetBoundsRect(r);
        g->SetVisible(true);
        g->BringToFront();
    }
    if (!rtl) {
        // In a client area of 400 by 300 with both bars 17 thick and the grip at the bottom right,
        // the vertical bar stands at x = 383 with a height of 283, the horizontal one at y = 283
        // with a width of 383, and the corner box fills the 17 by 17 left over. The lower limit of
        // zero keeps a very small window from giving negative lengths.
        FVertScrollBarPanelControl->SetBounds(cw - a, topGripH, a, std::max(0, ch - cornerH - topGripH));
        FHorzScrollBarPanelControl->SetBounds(bottomLeftGripW, ch - b,
                                              std::max(0, cw - cornerW - topRightGripW - bottomLeftGripW), b);
        FCornerScrollBarPanelControl->SetBounds(cw - cornerW, ch - cornerH, cornerW, cornerH);
    } else {
        // Read from right to left, the vertical bar and the corner box stand at the left edge, and
        // the horizontal bar takes the width after the vertical one.
        FVertScrollBarPanelControl->SetBounds(0, topGripH, a, std::max(0, ch - cornerH - topGripH));
        FHorzScrollBarPanelControl->SetBounds(a, ch - b, std::max(0, cw - a), b);
        FCornerScrollBarPanelControl->SetBounds(0, ch - cornerH, cornerW, cornerH);
    }
    FVertScrollBarPanelControl->SetVisible(true);
    FHorzScrollBarPanelControl->SetVisible(true);
    FCornerScrollBarPanelControl->SetVisible(true);
    FHorzScrollBarPanelControl->SetKeepMaxSizeInDefault(FHorzScrollBar->IsKeepMaxSizeInDefault());
    FVertScrollBarPanelControl->SetKeepMaxSizeInDefault(FVertScrollBar->IsKeepMaxSizeInDefault());
    FCornerScrollBarPanelControl->SetTriangleWindow(!vShow && !hShow && FSizeGripAlwaysShow);
    // The flags are stored before the notice goes out. A layout that runs again because of the
    // notice then finds no difference and does not send it a second time.
    if (vShow != FVertScrollBarIsShowing || hShow != FHorzScrollBarIsShowing) {
        FVertScrollBarIsShowing = vShow;
        FHorzScrollBarIsShowing = hShow;
        ScrollBarShowingChanged();
    }
}

void TCustomGridVz::ModifyScrollBar(int ScrollBar, int ScrollCode, int Pos, bool UseRightToLeft) {
    if (ScrollBar == SB_VERT) {
        VertScrollBarMessage(ScrollCode, Pos);
        return;
    }
    // The horizontal request is turned round when the caller asks for it and the grid reads from
    // right to left. Vertical requests have been passed on before this point, as the direction
    // does not concern them.
    if (UseRightToLeft && UseRightToLeftAlignment()) {
        switch (ScrollCode) {
        case SB_LINEUP: ScrollCode = SB_LINEDOWN; break;
        case SB_LINEDOWN: ScrollCode = SB_LINEUP; break;
        case SB_PAGEUP: ScrollCode = SB_PAGEDOWN; break;
        case SB_PAGEDOWN: ScrollCode = SB_PAGEUP; break;
        case SB_TOP: ScrollCode = SB_BOTTOM; break;
        case SB_BOTTOM: ScrollCode = SB_TOP; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: {
            int p, mn, mx, pg;
            GetHorzScrollBarParams(p, mn, mx, pg);
            // The thumb is measured from the other end. With a maximum of 999 and a page of 200,
            // position 0 becomes 800, the last start position, and 800 becomes 0.
            Pos = mx - Pos - pg + 1;
            break;
        }
        default: break;
        }
    }
    HorzScrollBarMessage(ScrollCode, Pos);
}

void TCustomGridVz::HorzScrollBarMessage(int ScrollCode, int Pos) {
    // The smooth setting decides the unit of the whole request: pixels, or whole cells.
    if (FHorzScrollBar->SmoothStep()) ScrollAxisByPixels(ScrollCode, Pos, FHorzAxis.get(), FHorzScrollBar);
    else ScrollAxisByCells(ScrollCode, Pos, FHorzAxis.get(), FHorzScrollBar);
}

void TCustomGridVz::VertScrollBarMessage(int ScrollCode, int Pos) {
    if (FVertScrollBar->SmoothStep()) ScrollAxisByPixels(ScrollCode, Pos, FVertAxis.get(), FVertScrollBar);
    else ScrollAxisByCells(ScrollCode, Pos, FVertAxis.get(), FVertScrollBar);
}

namespace {
// The pixel position of a thumb position; a thumb at its end means the exact end of the axis.
Int64 ThumbToPixels(TGridAxisDataVz* A, Int64 Scale, int Pos) {
    const Int64 end = std::max<Int64>(0, A->RolLen() - A->RolClientLen());
    // At a scale of 1 the thumb position is already in pixels and is returned without being
    // limited to the end, so callers have to deal with a position beyond it.
    if (Scale <= 1) return Pos;
    // Widened before multiplying, since the product can exceed 32 bits on the long axes that need
    // a scale.
    Int64 px = Int64(Pos) * Scale;
    // The furthest thumb position is the bar's maximum less its page plus one. In small numbers, a
    // scale of 3, a length of 1000 and a page of 200 give 333 - 66 + 1 = 268. That would be pixel
    // 804, past the end at 800, so the thumb there means 800 exactly.
    Int64 maxThumb = (A->RolLen() == 0 ? 0 : (A->RolLen() - 1) / Scale) - A->RolClientLen() / Scale + 1;
    if (Pos >= maxThumb) px = end;
    return std::min(px, end);
}
}  // namespace

void TCustomGridVz::ScrollAxisByPixels(int ScrollCode, int Pos, TGridAxisDataVz* Axis, TGridScrollBarVz* ScrollBar) {
    // Requests are expressed as a distance from the present position and applied at one place at
    // the end, where CheckRolStartVisPos is asked for a valid start.
    const Int64 cur = Axis->RolStartVisPos();
    Int64 delta = 0;
    switch (ScrollCode) {
    case SB_LINEUP: delta = -Axis->GetScrollStep(); break;
    case SB_LINEDOWN: delta = Axis->GetScrollStep(); break;
    case SB_PAGEUP: delta = -Axis->RolClientLen(); break;
    case SB_PAGEDOWN: delta = Axis->RolClientLen(); break;
    case SB_TOP: delta = -cur; break;
    // The full length is more than the view can move; the check at the end is relied on to bring
    // it back to the last start position.
    case SB_BOTTOM: delta = Axis->RolLen(); break;
    case SB_THUMBTRACK:
        // With tracking off the view stays put while the thumb is dragged, and moves when the
        // final thumb position arrives.
        if (!ScrollBar->Tracking()) return;
        [[fallthrough]];
    case SB_THUMBPOSITION: delta = ThumbToPixels(Axis, ScrollBarScale(Axis), Pos) - cur; break;
    default: return;
    }
    Axis->SetRolStartVisPos(Axis->CheckRolStartVisPos(cur + delta));
}

namespace {
// The cell a line step by cells starts the view at: the next cell that starts elsewhere. Cells of
// no length (hidden columns or rows) share their position with their neighbour and would leave
// the view in place.
int LineStepCell(TGridAxisDataVz* Axis, bool Forward) {
    // The result can lie one outside the axis: the cell count when stepping on from the last cell,
    // or -1 when stepping back from the first. Callers must allow for both.
    const Int64 at = Axis->RolStartVisPos();
    int target;
    if (Forward) {
        // With cells at 0, 50, 50, 50 and 90, a view starting at cell 1 steps over cells 2 and 3,
        // which start at 50 as well, and stops at cell 4. The search ends at the last cell even if
        // that one has no length.
        target = Axis->RolStartVisCel() + 1;
        while (target < Axis->RolCelCount() - 1 && Axis->GetRolLocCelPosArr(target) <= at) ++target;
    } else {
        // A first cell that is partly scrolled off is brought back to its own start before the
        // step goes on to the cell ahead of it.
        target = Axis->RolStartVisCelOfst() >= 1 ? Axis->RolStartVisCel() : Axis->RolStartVisCel() - 1;
        while (target > 0 && Axis->GetRolLocCelPosArr(target) >= at) --target;
    }
    return target;
}
}  // namespace

void TCustomGridVz::ScrollAxisByCells(int ScrollCode, int Pos, TGridAxisDataVz* Axis, TGridScrollBarVz* ScrollBar) {
    int target = 0;
    switch (ScrollCode) {
    // A line step goes to the next cell that starts elsewhere: cells of no length (hidden
    // columns) share their position with their neighbour and would leave the view in place.
    case SB_LINEUP: target = LineStepCell(Axis, false); break;
    case SB_LINEDOWN: target = LineStepCell(Axis, true); break;
    case SB_PAGEUP: {
        // From the shown position: the bar's own page request carries no useful position.
        int c;
        Int64 ofs;
        CellAt(Axis, Axis->RolStartVisPos() - Axis->RolClientLen(), c, ofs);
        // Rounded up to the next cell, so that what was at the top is not pushed out below. With
        // cells of 30, a view of 100 and a start at 300, the page back falls on 200, which is 20
        // into cell 6; the view starts at cell 7, at 210, and still reaches past 300.
        target = ofs > 0 ? c + 1 : c;
        break;
    }
    case SB_PAGEDOWN: {
        int last = Axis->RolLastVisCel();
        // A last cell that is fully shown has been read, so the next one comes first. A cell cut
        // off by the edge becomes the first itself, and its hidden part is not skipped.
        target = last == Axis->RolLastFullVisCel() ? last + 1 : last;
        break;
    }
    case SB_TOP: target = 0; break;
    // One past the last cell; the limit applied at the end turns it into the last.
    case SB_BOTTOM: target = Axis->RolCelCount(); break;
    case SB_THUMBTRACK:
        if (!ScrollBar->Tracking()) return;
        [[fallthrough]];
    case SB_THUMBPOSITION: {
        Int64 px = ThumbToPixels(Axis, ScrollBarScale(Axis), Pos);
        // Near the end, rounding to the closest cell could stop short of it, so a thumb at its
        // last position asks for the last cell directly.
        if (px >= Axis->RolLen() - Axis->RolClientLen()) target = Axis->RolCelCount() - 1;
        else {
            int c;
            Int64 ofs;
            CellAt(Axis, px, c, ofs);
            // Goes to the nearer cell start: in a cell 40 long an offset of 25 moves on to the
            // next cell, while 20 stays with this one.
            target = ofs > Axis->GetRolCelLens(c) / 2 ? c + 1 : c;
        }
        break;
    }
    default: return;
    }
    Axis->SafeSetRolStartVisCel(std::clamp(target, 0, Axis->RolCelCount() - 1), sstByPixelVz);
}

bool TCustomGridVz::ScrollBarPressed() {
    // Pressing a bar brings the focus to the grid where it can take it, but not while the form is
    // being designed. The result is true in both cases.
    if (CanFocus() && !ComponentState().Contains(csDesigning)) SetFocus();
    return true;
}

// These two take a position in pixels and pass it through CheckRolStartVisPos first, whereas
// SetLeftCol and SetTopRow take an index and report a wrong one as an error.
void TCustomGridVz::SetLeftPos(Int64 Pos) { FHorzAxis->SetRolStartVisPos(FHorzAxis->CheckRolStartVisPos(Pos)); }
void TCustomGridVz::SetTopPos(Int64 Pos) { FVertAxis->SetRolStartVisPos(FVertAxis->CheckRolStartVisPos(Pos)); }

void TCustomGridVz::SetLeftCol(int ACol) {
    // ACol counts the fixed columns too, while the axis counts from the first scrolling one: with
    // 2 fixed columns, column 5 is scrolling column 3. A fixed column cannot be the left one and
    // is an index error.
    int r = ACol - FixedColCount();
    if (r < 0 || r >= RolColCount()) GridIndexError();
    FHorzAxis->SetRolStartVisPos(FHorzAxis->GetRolLocCelPosArr(r));
}

void TCustomGridVz::SetTopRow(int ARow) {
    int r = ARow - FixedRowCount();
    if (r < 0 || r >= RolRowCount()) GridIndexError();
    FVertAxis->SetRolStartVisPos(FVertAxis->GetRolLocCelPosArr(r));
}

// No index error is raised here, unlike in SetTopRow; a row outside the scrolling ones is left to
// SafeSetRolStartVisCel.
void TCustomGridVz::SafeSetTopRow(int ARow) { FVertAxis->SafeSetRolStartVisCel(ARow - FixedRowCount(), sstByPixelVz); }

void TCustomGridVz::ScrollCellIntoView(const TGridCoord& Cell, bool ScrollHorz, bool ScrollVert) {
    if (!HandleAllocated()) return;
    // The positions are taken after a pending layout (counts cut down since the last one), which
    // may move them: the axis that does not scroll is written back as it is then.
    UpdateRolCelPosArrs();
    Int64 H = FHorzAxis->RolStartVisPos();
    auto bring = [](TGridAxisDataVz* A, int Index, Int64& S) {
        int r = Index - A->FixedCelCount();
        // A fixed cell or an index outside the axis leaves the position as it is, and the false
        // result also keeps the snapping below from running.
        if (r < 0 || r >= A->RolCelCount()) return false;
        Int64 p = A->GetRolLocCelPosArr(r), l = A->GetRolCelLens(r), w = A->ContraStart() - A->FixedBoundary();
        // The view moves by the least that shows the cell. With 100 pixels of view from 0, a cell
        // at 130 of length 40 moves the start to 70. If the cell is 150 long, 180 would cut off
        // its beginning, so the smaller value, 130, is used and the cell is shown from its start.
        if (p < S) S = p;
        else if (p + l > S + w) S = std::min(p + l - w, p);
        return true;
    };
    // The position is adjusted inside bring before the smooth setting is tested. Smooth scrolling
    // therefore keeps the exact pixel, and without it the start goes back to that of the cell it
    // falls in.
    if (ScrollHorz && bring(FHorzAxis.get(), Cell.X, H) && !IsSmoothHorzScroll()) {
        int c;
        Int64 ofs;
        CellAt(FHorzAxis.get(), H, c, ofs);
        H = FHorzAxis->GetRolLocCelPosArr(c);
    }
    // A notice of the moved view may free the grid (a window closed by it), or give it other rows
    // (a handler laying out its data again): the vertical position is found after it, among the
    // rows the grid has then.
    const TWeakRef<TCustomGridVz> self(this);
    FHorzAxis->SetRolStartVisPos(H);
    if (!self) return;
    UpdateRolCelPosArrs();
    Int64 V = FVertAxis->RolStartVisPos();
    if (ScrollVert && bring(FVertAxis.get(), Cell.Y, V) && !IsSmoothVertScroll()) {
        int c;
        Int64 ofs;
        CellAt(FVertAxis.get(), V, c, ofs);
        // Rounded forward, so the wanted row keeps its lower edge in view. With rows of 30 and a
        // view of 100, row 5 at 150 to 180 needs a start of 80, which lies inside row 2; starting
        // at row 3, at 90, still shows it whole.
        if (ofs > 0 && c + 1 < FVertAxis->RolCelCount()) V = FVertAxis->GetRolLocCelPosArr(c + 1);
    }
    FVertAxis->SetRolStartVisPos(V);
}

void TCustomGridVz::CalcMaxTopLeft(Int64& H, Int64& V, bool SnapHorz, bool SnapVert) {
    auto calc = [](TGridAxisDataVz* A, bool Snap) {
        Int64 m = std::max<Int64>(0, A->RolLen() - A->RolClientLen());
        if (Snap && A->RolCelCount() > 0) {
            int c;
            Int64 ofs;
            CellAt(A, m, c, ofs);
            // When snapping, the limit moves on to the next cell start, so the last cells can be
            // shown whole with some empty room after them. Ten cells of 30 in a view of 100 end at
            // 200, inside cell 6; the limit becomes 210. Within the last cell there is no next
            // start, and the limit stays.
            if (ofs > 0 && c < A->RolCelCount() - 1) m = A->GetRolLocCelPosArr(c + 1);
        }
        return m;
    };
    H = calc(FHorzAxis.get(), SnapHorz);
    V = calc(FVertAxis.get(), SnapVert);
}

void TCustomGridVz::ClampScrollPositions(bool SnapHorz, bool SnapVert) {
    Int64 h, v;
    // Both limits are found before either axis is moved. Positions are only lowered: one that is
    // within its limit is not written again.
    CalcMaxTopLeft(h, v, SnapHorz, SnapVert);
    if (FHorzAxis->RolStartVisPos() > h) FHorzAxis->SetRolStartVisPos(h);
    if (FVertAxis->RolStartVisPos() > v) FVertAxis->SetRolStartVisPos(v);
}

void TCustomGridVz::StartVisPosChanged(Int64 OldHorzPos, Int64 OldVertPos) {
    // The axes already hold the new positions here; the arguments are the old ones. The bars are
    // updated first, even without a window, and the steps after it need one.
    UpdateScrollBars();
    if (!HandleAllocated()) return;
    // The editor following its cell writes back the text of the cell it leaves (the current cell
    // moved out of view): a handler of that cell's data may free the grid, the scroll ends there.
    const TWeakRef<TCustomGridVz> self(this);
    if (FEditorMode && FInplaceEdit) {
        if (CanShowInplaceEditor()) {
            RefreshInplaceEditor();
            if (!self) return;
        }
        else if (FInplaceCol == FCurCell.X && FInplaceRow == FCurCell.Y &&
                 (FInplaceEdit->Visible() || FEditorScrolledOut)) {
            // The editor shows while the form does not name the grid active (for a moment, as the
            // focus moves): it still goes with its cell, out of sight and back, keeping what was
            // typed.
            const TRect r = CellDataRect(FInplaceCol, FInplaceRow);
            // An empty rectangle means that the cell is out of view. The flag keeps the editor
            // followed on later scrolls, when it may no longer count as visible, so that it can
            // come back with its cell.
            FEditorScrolledOut = r.IsEmpty();
            FInplaceEdit->Move(r);
        }
    }
    // The mouse has not moved, but another cell may now lie under it, so tracking is run again
    // with the last known mouse position. It is held back while painting is locked or the layout
    // is changing.
    if (!PaintLocked() && !BoundariesUpdating() && FMouseInControl && FGridState == gsNormalVz)
        UpdateHotTrackInfo(FMouseMovePos.X, FMouseMovePos.Y);
    if (BoundariesUpdating()) return;  // the layout repaints everything when it is done
    if (InvalidateOnScroll()) {
        Invalidate();
        return;
    }
    // Old minus new is the way the pixels have to go: a view moved from 100 to 130 gives -30, and
    // the picture shifts 30 to the left.
    const Int64 dh = OldHorzPos - FHorzAxis->RolStartVisPos(), dv = OldVertPos - FVertAxis->RolStartVisPos();
    const int cw = ClientWidth();
    if (dh != 0 && dv == 0) {
        // The columns end where they end before or after the move, whichever is further: moved on
        // past the last column, the empty area widens over where the columns were.
        const Int64 oldEnd = FHorzAxis->FixedBoundary() + FHorzAxis->RolLen() - OldHorzPos;
        const int stop = std::max(FHorzAxis->RolInClientBoundary(),
                                  static_cast<int>(std::clamp<Int64>(oldEnd, 0, FHorzAxis->ContraStart())));
        // The strip begins after the fixed columns, which stay where they are, but takes the full
        // grid height, since the fixed rows move sideways with their columns.
        TRect r(FHorzAxis->FixedBoundary(), FVertAxis->GridClientStart(), stop, FVertAxis->GridClientStop());
        int d = ClampToClient(dh);
        if (UseRightToLeftAlignment()) {
            r = TRect(cw - r.Right, r.Top, cw - r.Left, r.Bottom);
            // In the mirrored picture the columns run the other way, so the same step moves the
            // pixels in the opposite direction.
            d = -d;
        }
        // A move by the strip's whole width or more leaves no pixel to reuse. The test uses the
        // unclamped distance, so a very long jump is recognised too.
        if (std::abs(dh) >= r.Width()) TWinControl::InvalidateRect(r);
        else ScrollRect(d, 0, r);
    } else if (dv != 0 && dh == 0) {
        // Here the fixed columns are part of the strip, as they move along with their rows, while
        // the fixed rows above it and the part from ContraStart on stay in place.
        TRect r(FHorzAxis->GridClientStart(), FVertAxis->FixedBoundary(), FHorzAxis->GridClientStop(),
                FVertAxis->ContraStart());
        if (UseRightToLeftAlignment()) r = TRect(cw - r.Right, r.Top, cw - r.Left, r.Bottom);
        if (std::abs(dv) >= r.Height()) TWinControl::InvalidateRect(r);
        else ScrollRect(0, ClampToClient(dv), r);
    } else if (dh != 0 || dv != 0) Invalidate();
    ScrollOriginChanged();
}

bool TCustomGridVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    // A handler of the wheel may free the grid (a window closed by it): the turn ends there, taken.
    const TWeakRef<TCustomGridVz> self(this);
    if (TControl::DoMouseWheel(Shift, WheelDelta, MousePos) || !self) return true;
    if (WheelDelta == 0) return false;
    // A turn may arrive in amounts smaller than a notch. They are handed to FWheelNotches, which
    // answers with the notches to be carried out now, signed by direction.
    const int notches = FWheelNotches.Add(WheelDelta);
    // A part of a notch scrolls nothing yet, but is reported as taken.
    if (notches == 0) return true;
    const bool down = notches < 0;
    bool handled = false;
    for (int i = std::abs(notches); i > 0; --i) {
        // The call stands before the || so that it runs for each notch; the other way round, the
        // first handled notch would suppress the scrolling of the rest.
        handled = (down ? DoMouseWheelDown(Shift, MousePos) : DoMouseWheelUp(Shift, MousePos)) || handled;
        if (!self) return true;
    }
    return handled;
}

bool TCustomGridVz::FireMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    bool handled = false;
    // The turn has been split into notches by DoMouseWheel, so the handler is given the standard
    // delta of a single notch and not the one that arrived.
    if (OnMouseWheelDown) OnMouseWheelDown(this, Shift, -120, MousePos, handled);
    return handled;
}

bool TCustomGridVz::DoMouseWheelDown(TShiftState Shift, TPoint MousePos) {
    const TWeakRef<TCustomGridVz> self(this);
    // A handler that declares the notch handled replaces the grid's own scrolling.
    if (FireMouseWheelDown(Shift, MousePos) || !self) return true;
    TGridAxisDataVz* v = FVertAxis.get();
    const bool ctrl = Shift.Contains(ssCtrl);
    // Smooth scrolling moves by the pixel step, or by the height of the view with Ctrl held.
    // SetTopPos takes care of a target past the end.
    if (IsSmoothVertScroll()) SetTopPos(v->RolStartVisPos() + (ctrl ? v->RolClientLen() : GetVertScrollStep()));
    else {
        int cell;
        if (ctrl) {
            // The same rule as for a page down on the bar: a row cut off at the bottom becomes the
            // top one, a row shown in full gives way to the next.
            int last = v->RolLastVisCel();
            cell = last == v->RolLastFullVisCel() ? last + 1 : last;
        } else cell = LineStepCell(v, true);
        v->SafeSetRolStartVisCel(cell, sstByCellVz);
    }
    return true;
}

bool TCustomGridVz::FireMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    bool handled = false;
    if (OnMouseWheelUp) OnMouseWheelUp(this, Shift, 120, MousePos, handled);
    return handled;
}

bool TCustomGridVz::DoMouseWheelUp(TShiftState Shift, TPoint MousePos) {
    const TWeakRef<TCustomGridVz> self(this);
    if (FireMouseWheelUp(Shift, MousePos) || !self) return true;
    TGridAxisDataVz* v = FVertAxis.get();
    const bool ctrl = Shift.Contains(ssCtrl);
    if (IsSmoothVertScroll()) SetTopPos(v->RolStartVisPos() - (ctrl ? v->RolClientLen() : GetVertScrollStep()));
    else {
        int cell;
        if (ctrl) {
            Int64 ofs;
            CellAt(v, v->RolStartVisPos() - v->RolClientLen(), cell, ofs);
            // Rounded up as for a page up on the bar, so the former top row stays within reach of
            // the view.
            if (ofs > 0) ++cell;
        } else cell = LineStepCell(v, false);
        // Stepping back from the first row gives -1, which is raised to the first row here.
        v->SafeSetRolStartVisCel(std::max(0, cell), sstByPixelVz);
    }
    return true;
}

void TCustomGridVz::DoGesture(const TGestureEventInfo& EventInfo, bool& Handled) {
    if (EventInfo.GestureID != igiPan) return;
    // The end of a pan moves nothing more but is still marked as handled, like its other stages.
    // Other gestures leave Handled untouched.
    if (!EventInfo.Flags.Contains(gfEnd)) PanGesture(EventInfo.Flags.Contains(gfBegin), EventInfo.Location);
    Handled = true;
}

void TCustomGridVz::PanGesture(bool Begin, const TPoint& Point) {
    // The first event of a pan just records where it starts; later ones are measured from
    // FPanPoint.
    if (Begin) {
        FPanPoint = Point;
        return;
    }
    const int dy = Point.Y - FPanPoint.Y, dx = Point.X - FPanPoint.X;
    // A notice of the moved view may free the grid (a window closed by it): the pan ends there.
    const TWeakRef<TCustomGridVz> self(this);
    // Vertical movement goes first. The horizontal distance is looked at when the vertical one is
    // at most a single pixel, so one event does not scroll both ways.
    if (std::abs(dy) > 1) {
        // A zero row height would divide by zero: such a row counts as one pixel.
        int rh = std::max(1, FVertAxis->GetCelLens(TopRow()));
        int n = std::abs(dy) / rh;
        // Less than a row does not scroll, and FPanPoint is kept, so slow movements add up over
        // several events until a row is reached.
        if (n == 0) return;
        for (int i = 0; i < n; ++i) {
            ModifyScrollBar(SB_VERT, dy <= 0 ? SB_LINEDOWN : SB_LINEUP, 0, true);
            if (!self) return;
        }
        // The part that did not make a whole row is carried over. With rows of 20 and a movement
        // of 47, two lines are scrolled and the point is set 7 back, so the next event starts with
        // those 7 pixels. The remainder has the sign of dy, which makes this work upwards too.
        FPanPoint = TPoint(Point.X, Point.Y - (dy % rh));
    } else if (std::abs(dx) >= 2) {
        // The width of the left column is taken once, before the loop. It stays the measure for
        // this event even if the steps bring a column of another width to the left.
        int cw = std::max(1, FHorzAxis->GetCelLens(LeftCol()));
        int n = std::abs(dx) / cw;
        if (n == 0) return;
        for (int i = 0; i < n; ++i) {
            ModifyScrollBar(SB_HORZ, dx <= 0 ? SB_LINEDOWN : SB_LINEUP, 0, true);
            if (!self) return;
        }
        FPanPoint = TPoint(Point.X - (dx % cw), Point.Y);
    }
}

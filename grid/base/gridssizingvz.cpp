// Sizing and moving the base grid's rows and columns.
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
// Sizing

namespace {
// Searches one axis for a sizable line near Pos (see DetectSizingAt); answers the cell and the
// line's position.
bool AxisSizingHit(TGridAxisDataVz* A, int Pos, int Tolerance, bool FixedSizable, int& Index, int& LinePos) {
    // Half the tolerance, rounded down, lies before a line and the rest after it: 7 gives E - 3 to
    // E + 4, and 5 gives E - 2 to E + 3.
    const int H = Tolerance <= 0 ? 0 : Tolerance / 2;
    auto hit = [&](int E) { return E - H <= Pos && Pos <= E - H + Tolerance; };
    const int gcs = A->GridClientStart(), stop = A->GridClientStop(), fb = A->FixedBoundary(), cs = A->ContraStart();
    // Fixed cells.
    int e, first;
    // Without FixedSizable the walk skips the plain fixed cells and starts at the first frozen
    // one. With 3 fixed cells of which 1 is frozen, first is 2 and e is where that cell begins.
    // The min keeps first from going negative.
    if (FixedSizable) {
        e = gcs;
        first = 0;
    } else {
        e = fb - A->FrozenLen();
        first = A->FixedCelCount() - std::min(A->FrozenCelCount(), A->FixedCelCount());
    }
    // The first match wins, so where narrow cells make the windows of neighbouring lines overlap,
    // the lower index is taken.
    for (int i = first; i < A->FixedCelCount() && e < stop; ++i) {
        e += A->GetFixedCelLens(i);
        if (hit(e)) {
            Index = i;
            LinePos = e;
            return true;
        }
    }
    // Visible rolling cells.
    Int64 pe = fb - A->RolStartVisCelOfst();
    // The first visible cell may be partly scrolled away, so pe can start before the fixed
    // boundary: with fb 50, an offset of 20 and a length of 60, its line is at 90.
    for (int c = A->RolStartVisCel(); c < A->RolCelCount() && pe < cs; ++c) {
        pe += A->GetRolCelLens(c);
        // Leaving before the cast keeps a very long cell's 64-bit position from being cut to int.
        // A line exactly at cs is left to the check after the loop.
        if (pe >= cs) break;
        if (hit(static_cast<int>(pe))) {
            Index = A->FixedCelCount() + c;
            LinePos = static_cast<int>(pe);
            return true;
        }
    }
    const int rib = A->RolInClientBoundary();
    // When the rolling cells fill the space up to cs, the last visible one may be cut off there.
    // The boundary then stands in for its line, and only the H pixels before it and the boundary
    // itself count.
    if (rib == cs && Pos >= rib - H && Pos <= rib && A->RolCelCount() > 0) {
        Index = A->FixedCelCount() + A->RolLastVisCel();
        LinePos = rib;
        return true;
    }
    if (A->ContraCelCount() > 0) {
        // The contra cells are sized by their near edges and start past the boundary line drawn at
        // cs, where they are painted and hit.
        const int ccs = A->ContraCelStart();
        // The whole gap between cs and the first contra cell belongs to that cell's near edge, not
        // just the usual tolerance.
        if (Pos >= cs && Pos <= ccs + H) {
            Index = A->CelCount();
            LinePos = ccs;
            return true;
        }
        int ce = ccs;
        // The far edge of contra cell i is the near edge of cell i + 1, hence the index i + 1. The
        // last cell's far edge is not tested, as no cell begins there.
        for (int i = 0; i < A->ContraCelCount() - 1 && ce < stop; ++i) {
            ce += A->GetContraCelLens(i);
            if (hit(ce)) {
                Index = A->CelCount() + i + 1;
                LinePos = ce;
                return true;
            }
        }
    }
    return false;
}
}  // namespace

// Tells which line, if any, the point would size, trying columns before rows. On a miss State is
// gsNormalVz and Index is -1, while SizingPos and SizingOfs keep whatever the caller had in them.
void TCustomGridVz::DetectSizingAt(int X, int Y, TGridStateVz& State, int& Index, int& SizingPos, int& SizingOfs) {
    State = gsNormalVz;
    Index = -1;
    TGridOptionsVz opts = FOptions;
    if (ComponentState().Contains(csDesigning)) opts += GetDesignOptionsBoost();
    if (!opts.Contains(goRowSizingVz) && !opts.Contains(goColSizingVz)) return;
    TGridAxisDataVz* h = FHorzAxis.get();
    TGridAxisDataVz* v = FVertAxis.get();
    // The axes measure from the reading's start, so X is mirrored first: in a client 400 wide, X
    // 380 becomes 20. SizingPos and SizingOfs for a column are therefore in mirrored terms too.
    const int xl = UseRightToLeftAlignment() ? ClientWidth() - X : X;
    const int hNonFrozen = h->FixedBoundary() - h->FrozenLen(), vNonFrozen = v->FixedBoundary() - v->FrozenLen();
    int line = 0;
    // Columns are sized only from the fixed rows that are not frozen, so a grid without such rows
    // offers no column sizing. The row test below mirrors this rule.
    if (opts.Contains(goColSizingVz) && xl > (FixedColsSizable() ? h->GridClientStart() : hNonFrozen) &&
        v->GridClientStart() <= Y && Y < vNonFrozen) {
        if (AxisSizingHit(h, xl, 7, FixedColsSizable(), Index, line)) {
            State = gsColSizingVz;
            SizingPos = line;
            // The distance from pointer to line: with the pointer at 97 and the line at 100 it is
            // 3, and adding it to a later pointer position keeps the line from jumping to the
            // pointer.
            SizingOfs = line - xl;
            return;
        }
    }
    if (opts.Contains(goRowSizingVz) && Y > (FixedRowsSizable() ? v->GridClientStart() : vNonFrozen) &&
        h->GridClientStart() <= xl && xl < hNonFrozen) {
        if (AxisSizingHit(v, Y, 5, FixedRowsSizable(), Index, line)) {
            State = gsRowSizingVz;
            SizingPos = line;
            SizingOfs = line - Y;
            return;
        }
    }
    Index = -1;
}

// Sets up both lines of a sizing drag. FGridState, FSizingIndex and FSizingPos must be set before,
// as the axis, the standing edge and the moving line come from them.
void TCustomGridVz::StartSizingLine() {
    FDrawenSizingPos2 = FSizingPos;
    TGridAxisDataVz* A = FGridState == gsColSizingVz ? FHorzAxis.get() : FVertAxis.get();
    int edge;
    if (FSizingIndex < A->FixedCelCount()) edge = -1;
    else if (FSizingIndex < A->CelCount())
        edge = ClampToClient(A->FixedBoundary() + A->GetRolLocCelPosArr(FSizingIndex - A->FixedCelCount()) -
                             A->RolStartVisPos());
    else edge = A->ContraCelStart() + static_cast<int>(SumLens(A, A->CelCount(), FSizingIndex - A->CelCount() + 1));
    // An edge of -1 means no standing line is painted. That covers fixed cells and cells whose
    // start is scrolled under the fixed ones.
    if (edge < A->FixedBoundary()) edge = -1;
    // The edge is found in the reading's terms; the lines are drawn on the screen, where the moving
    // one already stands mirrored.
    else if (FGridState == gsColSizingVz && UseRightToLeftAlignment()) edge = ClientWidth() - edge;
    FDrawenSizingPos1 = edge;
    Invalidate();
}

// Moves the sizing line by repainting the strip it leaves and the strip it enters.
// FDrawenSizingPos2 must still hold the old position when the strips are marked, so it is updated
// last.
void TCustomGridVz::InvalidateSizingLine() {
    const bool cols = FGridState == gsColSizingVz;
    auto strip = [&](int P) {
        // Two pixels wide, from P - 1, because PaintSizingLines draws the line for position P at P
        // - 1.
        TRect r = cols ? TRect(P - 1, 0, P + 1, ClientHeight()) : TRect(0, P - 1, ClientWidth(), P + 1);
        TWinControl::InvalidateRect(r);
    };
    strip(FDrawenSizingPos2);
    strip(FSizingPos);
    Update();
    FDrawenSizingPos2 = FSizingPos;
}

void TCustomGridVz::GetSizingLineExtent(int& Start, int& Stop) {
    // A line that sizes columns runs along the vertical axis, so the extent comes from the axis
    // that is not being sized.
    TGridAxisDataVz* A = FGridState == gsColSizingVz ? FVertAxis.get() : FHorzAxis.get();
    Start = A->GridClientStart();
    Stop = A->GridClientStop();
}

void TCustomGridVz::PaintSizingLines() {
    int s, e;
    GetSizingLineExtent(s, e);
    TCanvas* c = Canvas();
    c->Pen()->SetColor(cl3DDkShadow);
    c->Pen()->SetWidth(1);
    const bool cols = FGridState == gsColSizingVz;
    auto line = [&](int P) {
        TPoint pts[2] = {cols ? TPoint(P, s) : TPoint(s, P), cols ? TPoint(P, e) : TPoint(e, P)};
        c->Polyline(std::vector<TPoint>(pts, pts + 2));
    };
    line(FSizingPos - 1);
    if (FDrawenSizingPos1 >= 0) line(FDrawenSizingPos1 - 1);
}

// Turns the position of the moving line into the new length of the cell FSizingIndex. Fixed and
// rolling cells are measured from their start to the line, contra cells from the line to their far
// edge.
int TCustomGridVz::CalcSizingCelLen(TGridAxisDataVz* Axis) {
    const int i = FSizingIndex;
    if (i < Axis->FixedCelCount()) return FSizingPos - (Axis->GridClientStart() + Axis->GetFixedCelPos(i));
    if (i < Axis->CelCount()) {
        Int64 start = Axis->FixedBoundary() - Axis->RolStartVisCelOfst();
        // Sums from the first visible cell only. With a boundary of 50, an offset of 20 and a
        // first length of 60, the second visible cell starts at 90, so a line at 140 gives it a
        // length of 50.
        for (int c = Axis->RolStartVisCel(); c < i - Axis->FixedCelCount(); ++c) start += Axis->GetRolCelLens(c);
        return ClampToClient(FSizingPos - start);
    }
    const int right =
        Axis->ContraCelStart() + static_cast<int>(SumLens(Axis, Axis->CelCount(), i - Axis->CelCount() + 1));
    // A contra cell grows as the line moves towards the rolling cells: with its far edge at 400, a
    // line at 340 gives 60 and one at 320 gives 80.
    return right - FSizingPos;
}

// ================================================================================================
// Moving

bool TCustomGridVz::EndColumnDrag(int& Origin, int& Destination, const TPoint& MousePt) {
    // Destination counts the gap before the move. Taking the column out shifts later gaps down by
    // one, so moving column 2 to gap 5 ends at index 4.
    if (Origin < Destination && !FMovePosRightSite) --Destination;
    return true;
}

void TCustomGridVz::StartColMoving(int FromIndex, int X, int Y) {
    FMoveFromIndex = FromIndex;
    TGridCoord c = MouseCoord(X, Y);
    int to = c.X;
    if (to >= 0 && to < FullColCount()) {
        TRect r = CellRect(to, std::max(0, c.Y));
        // FMoveToIndex names a gap for columns, so the half of the cell under the pointer decides
        // between the gap before it and the one after. In a cell from 100 to 200, X 150 already
        // picks the far gap; right to left, the halves swap.
        const bool farHalf = UseRightToLeftAlignment() ? X < (r.Left + r.Right) / 2 : X >= (r.Left + r.Right) / 2;
        if (farHalf) ++to;
        FMoveFromCellOriginDistance = X - r.Left;
    }
    if (c.X < 0 && X > FHorzAxis->RolInClientBoundary()) to = ColCount() - 1;
    if (to >= FixedColCount() && to < LeftCol()) to = LeftCol();
    // ColCount itself is a valid target, meaning the gap after the last column. Fixed columns
    // can't be displaced.
    FMoveToIndex = std::clamp(to, FixedColCount(), ColCount());
    FMovePosRightSite = false;
    FMoveTargetBehind = false;
    // Must be set before DrawMove, which does nothing outside the two moving states.
    FGridState = gsColMovingVz;
    Update();
    DrawMove();
    SetGridTimer(true, 60);
}

void TCustomGridVz::StartRowMoving(int FromIndex) {
    // For rows the target is a row rather than a gap, so it starts as the moved row itself.
    FMoveFromIndex = FMoveToIndex = FromIndex;
    FMoveTargetBehind = false;
    FGridState = gsRowMovingVz;
    Update();
    DrawMove();
    SetGridTimer(true, 60);
}

// Picks a new target from the pointer, scrolling one line when it is beyond either end of the
// rolling area, and then redraws the move line. A target the drag check refuses leaves the old one
// in place.
void TCustomGridVz::UpdateMoveTarget(int Pos, int CellIndex, TPoint& MousePt, TGridStateVz Kind, TGridAxisDataVz* Axis) {
    const bool cols = Kind == gsColMovingVz;
    if (cols && UseRightToLeftAlignment()) Pos = ClientWidth() - Pos;
    // A handler of the scroll or of the check may free the grid: the update ends there.
    const TWeakRef<TCustomGridVz> self(this);
    const bool rightSite = FMoveFromIndex < FMoveToIndex;
    const int firstRolling = Axis->FixedCelCount();
    // Already at the very start with the first movable cell as target: there is nothing to scroll
    // or change.
    if (Axis->RolStartVisPos() == 0 && FMoveToIndex == firstRolling && Pos < Axis->FixedBoundary()) return;
    int cand = CellIndex;
    if (Pos < Axis->FixedBoundary()) {
        if (FMoveToIndex > firstRolling || Axis->RolStartVisCelOfst() > 0) {
            ModifyScrollBar(cols ? SB_HORZ : SB_VERT, SB_LINEUP, 0, false);
            if (!self) return;
            Update();
        }
        cand = Axis->StartVisCel();
    } else if (Pos < Axis->GridClientStop()) {
        // Inside the client but on no ordinary cell: past the rolling cells the last cell is used,
        // elsewhere -1 keeps the current target.
        if (cand < 0 || cand >= Axis->CelCount()) {
            if (Pos >= Axis->RolInClientBoundary()) cand = Axis->CelCount() - 1;
            else cand = -1;
        }
    } else {
        if (!Axis->InEndOfRol()) {
            ModifyScrollBar(cols ? SB_HORZ : SB_VERT, SB_LINEDOWN, 0, false);
            if (!self) return;
            Update();
        }
        cand = Axis->FixedCelCount() + Axis->RolLastFullVisCel();
    }
    if (cand >= 0) {
        cand = std::clamp(cand, firstRolling, Axis->CelCount() - 1);
        if (cols) {
            // The check gets copies, so whatever it does to them changes neither FMoveFromIndex
            // nor cand.
            int from = FMoveFromIndex, to = cand;
            const bool allowed = CheckColumnDrag(from, to, MousePt);
            if (!self) return;
            if (allowed) {
                TRect r = CellRect(cand, 0);
                const int mid = (r.Left + r.Right) / 2;
                // Pos was mirrored for the axis tests, but CellRect is compared on the screen, so
                // it is turned back here.
                const int x = UseRightToLeftAlignment() ? ClientWidth() - Pos : Pos;
                const bool nearHalf = UseRightToLeftAlignment() ? x >= mid : x < mid;
                FMoveToIndex = nearHalf ? cand : cand + 1;
                FMovePosRightSite = false;
            }
        } else {
            int from = FMoveFromIndex, to = cand;
            const bool allowed = CheckRowDrag(from, to, MousePt);
            if (!self) return;
            if (allowed) {
                FMoveToIndex = cand;
                FMovePosRightSite = rightSite;
            }
        }
    }
    // Redrawn even when the target stays, since a scroll may have moved the cells under the line.
    DrawMove();
}

void TCustomGridVz::AdjustColMovingTimer(int X, TGridAxisDataVz* Axis, const TPoint& MousePt) {
    // The further the pointer is past the edge, the shorter the interval. With M 200, a distance
    // of 10 or less gives 60 + 300 = 360, and a distance of 110 gives 63.
    auto formula = [](int M, int D) {
        double q = double(M) / double(D > 10 ? D - 10 : 1) * 1.5;
        return 60 + static_cast<int>(q);
    };
    int interval = 60;
    if (FMoveToIndex < FixedColCount()) interval = 60;
    else if (X < Axis->FixedBoundary()) {
        int sx = ClientToScreen(TPoint(Axis->FixedBoundary(), 0)).X;
        int M = std::min(sx, 200);
        // M is the room between the edge and the side of the screen, at most 200, and D is capped
        // by it, so distances beyond M speed nothing up.
        int D = std::min(sx - ClientToScreen(TPoint(X, 0)).X, M);
        interval = formula(M, D);
    } else if (X < Axis->ContraStart()) interval = FMovedForwardThisTick ? 360 : 60;
    else if (X > Axis->ContraStart()) {
        int sx = ClientToScreen(TPoint(Axis->ContraStart(), 0)).X;
        int M = std::min(Screen ? Screen->Width() - sx : 200, 200);
        int D = std::min(ClientToScreen(TPoint(X, 0)).X - sx, M);
        interval = formula(M, D);
    }
    SetGridTimer(true, interval);
}

void TCustomGridVz::DrawMove() {
    if (FGridState != gsColMovingVz && FGridState != gsRowMovingVz) return;
    TGridMoveLineVz* line = GetGridMoveLine();
    if (!line) return;
    if (FGridState == gsRowMovingVz) {
        TRect r = CellRectAbs(0, FMoveToIndex);
        // A row moved down lands after its target, so the line goes below it; otherwise it goes
        // above.
        int y = FMoveFromIndex < FMoveToIndex ? r.Bottom : r.Top;
        line->StartShow(ClientToScreen(TPoint(FHorzAxis->GridClientStart(), y)), false, FHorzAxis->GridClientLen(), this);
    } else {
        // The gap after the last column has no cell of its own. With 8 columns and target 8, idx
        // is 7 and the line is put on that column's far side.
        const int idx = std::min(FMoveToIndex, ColCount() - 1);
        TRect r = CellRectAbs(idx, 0);
        int x;
        const bool after = FMovePosRightSite || FMoveToIndex > idx;
        if (!UseRightToLeftAlignment()) x = after ? r.Right : r.Left - 1;
        else x = after ? r.Left : r.Right;
        int len = FOptions.Contains(goExtendVertLinesVz) ? FVertAxis->RolInClientBoundary() - FVertAxis->GridClientStart()
                                                          : FVertAxis->GridClientLen();
        line->StartShow(ClientToScreen(TPoint(x, FVertAxis->GridClientStart())), true, len, this);
    }
}

void TCustomGridVz::HideMove() {
    // Only the line is hidden; the moving state and the timer are left as they are.
    if (TGridMoveLineVz* line = GetGridMoveLine()) line->Hide();
}

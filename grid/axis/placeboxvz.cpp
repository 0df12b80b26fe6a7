/*
 * Keeps the layout boxes of in-cell controls in two levels: a buffer of boxes by visible column
 * and row, and under each box a tree of child boxes. UpdateData sizes the buffer from the two grid
 * axes, then hands the box of each visible cell to the grid, which fills it.
 * GridToPlaceBoxArrayCoord does the same mapping for a single cell, so the two must agree on the
 * order of fixed, rolling and contra parts. Boxes are cleared and reused rather than freed, except
 * by the reset calls.
 */
#include "grid/axis/placeboxvz.h"

#include "grid/axis/axisbarbuttonsvz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/gridaxisvz.h"

// ================================================================================================
// TInCellPlaceBoxVz

TInCellPlaceBoxVz::~TInCellPlaceBoxVz() { ResetChildList(); }

TInCellPlaceBoxVz* TInCellPlaceBoxVz::AddChild() {
    // FCount is the number in use and the vector size the number kept, so a new box is made only
    // when both are equal. A reused child still has its old area and margins, which Clear leaves
    // alone.
    if (FCount == static_cast<int>(FChildItems.size())) FChildItems.push_back(NewOwned<TInCellPlaceBoxVz>());
    return FChildItems[FCount++].get();
}

void TInCellPlaceBoxVz::ClearChildList() {
    for (auto& c : FChildItems) {
        c->ClearChildList();
        c->Clear();
    }
    FCount = 0;
}

void TInCellPlaceBoxVz::Clear() {
    ClearChildList();
    FControl = nullptr;
    FControlRect = TRect();
    FCtrlClientRect = TRect();
}

void TInCellPlaceBoxVz::ResetChildList() {
    FChildItems.clear();
    FCount = 0;
}

TInCellPlaceBoxVz* TInCellPlaceBoxVz::GetChildAtPos(int X, int Y) const {
    for (int i = 0; i < FCount; ++i) {
        const TRect& r = FChildItems[i]->CtrlClientRect();
        // The half-open test gives a shared edge to one box: with children at 0..10 and 10..20, X
        // = 10 hits the second.
        if (X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom) return FChildItems[i].get();
    }
    return nullptr;
}

TInCellPlaceBoxVz* TInCellPlaceBoxVz::FindChildBoxByControl(TObject* AControl) const {
    for (int i = 0; i < FCount; ++i) {
        TInCellPlaceBoxVz* c = FChildItems[i].get();
        if (c->Control() == AControl) return c;
        if (TInCellPlaceBoxVz* inner = c->FindChildBoxByControl(AControl)) return inner;
    }
    return nullptr;
}

void TInCellPlaceBoxVz::CancelControlMode() {
    // The cast gives null for an empty box or a control of another type, and then nothing happens.
    if (auto* b = dynamic_cast<TCellButtonVz*>(FControl)) b->InCellCancelMode();
}

// ================================================================================================
// TCellPlaceBoxVisibleListVz

void TCellPlaceBoxVisibleListVz::Clear() {
    for (auto& col : FBuffer)
        for (auto& box : col) box->Clear();
}

TInCellPlaceBoxVz* TCellPlaceBoxVisibleListVz::GetPlaceBox(int ACol, int ARow) const {
    if (ACol < 0 || ACol >= static_cast<int>(FBuffer.size())) return nullptr;
    const auto& col = FBuffer[ACol];
    // Columns can differ in length, since SetColRowCount lengthens just the first Cols of them, so
    // the row is checked against its own column.
    if (ARow < 0 || ARow >= static_cast<int>(col.size())) return nullptr;
    return col[ARow].get();
}

void TCellPlaceBoxVisibleListVz::SetColRowCount(int Cols, int Rows) {
    if (static_cast<int>(FBuffer.size()) < Cols) FBuffer.resize(Cols);
    for (int c = 0; c < Cols; ++c) {
        auto& col = FBuffer[c];
        while (static_cast<int>(col.size()) < Rows) col.push_back(NewOwned<TInCellPlaceBoxVz>());
    }
}

namespace {

// With 2 fixed cells, rolling cells 5 to 14 visible and CelCount 100, index 7 gives 2 and contra
// index 100 gives 12. A rolling cell scrolled out of view must not be passed: index 6 would give
// 1, the slot of a fixed cell.
int PlaceBoxIndexOnAxis(TGridAxisDataVz* Axis, int Index) {
    const int f = Axis->FixedCelCount(), s = Axis->RolStartVisCel(), n = Axis->CelCount();
    if (Index < f) return Index;
    if (Index < n) return Index - s;
    return (f + Axis->RolLastVisCel() - s + 1) + (Index - n);
}

}  // namespace

TGridCoord TCellPlaceBoxVisibleListVz::GridToPlaceBoxArrayCoord(const TGridCoord& GridCoord) const {
    return TGridCoord{PlaceBoxIndexOnAxis(FGrid->HorzAxis(), GridCoord.X),
                      PlaceBoxIndexOnAxis(FGrid->VertAxis(), GridCoord.Y)};
}

void TCellPlaceBoxVisibleListVz::UpdateData() {
    TGridAxisDataVz* h = FGrid->HorzAxis();
    TGridAxisDataVz* v = FGrid->VertAxis();
    struct TPartsVz {
        int F, V, K, S, N;
    };
    auto parts = [](TGridAxisDataVz* A) {
        const int s = A->RolStartVisCel();
        // The max keeps the count at zero when the last visible rolling cell lies before the
        // first.
        return TPartsVz{A->FixedCelCount(), std::max(0, A->RolLastVisCel() + 1 - s), A->ContraCelCount(), s,
                        A->CelCount()};
    };
    const TPartsVz ph = parts(h), pv = parts(v);
    SetColRowCount(ph.F + ph.V + ph.K, pv.F + pv.V + pv.K);
    // Per axis, the three parts as (first buffer index, first grid index, count).
    struct TZoneVz {
        int Buffer, Grid, Count;
    };
    auto zones = [](const TPartsVz& P) {
        // Rolling indexes count from the end of the fixed cells, hence P.F + P.S as the first grid
        // index.
        return std::vector<TZoneVz>{{0, 0, P.F}, {P.F, P.F + P.S, P.V}, {P.F + P.V, P.N, P.K}};
    };
    for (const TZoneVz& zc : zones(ph))
        for (const TZoneVz& zr : zones(pv))
            for (int c = 0; c < zc.Count; ++c)
                for (int r = 0; r < zr.Count; ++r)
                    FGrid->UpdatePlaceBoxListForCell(zc.Grid + c, zr.Grid + r, GetPlaceBox(zc.Buffer + c, zr.Buffer + r));
    FBufferValid = true;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TCellPlaceBoxVisibleListVz::~TCellPlaceBoxVisibleListVz() = default;

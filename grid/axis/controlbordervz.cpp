/*
 * Keeps the frame settings of the data-aware grid and asks the grid to refresh its frame when they
 * change. The 3D look and the border style are passed straight through to the grid. Extended
 * drawing is either set explicitly or worked out from the grid, colour and edges, and
 * FExtendedDrawStored tells which of the two applies.
 */
#include "grid/axis/controlbordervz.h"

#include "grid/axis/dbaxisgridvz.h"
#include "platform/gui/colorprops.h"

#include <functional>

TControlBorderVz::TControlBorderVz(TCustomDBAxisGridVz* AGrid) : FGrid(AGrid) {}

// The grid's Ctl3D and BorderStyle are the control's own; the extended drawing is written once set.
void TControlBorderVz::Published(TPublished<TControlBorderVz>& P) {
    using C = TControlBorderVz;
    P.Integer("Color", &C::Color, &C::SetColor).Default(clDefault).Idents(ColorIntToIdent, IdentToColorInt);
    P.Set("EdgeBorders", &C::EdgeBorders, &C::SetEdgeBorders, {"ebLeft", "ebTop", "ebRight", "ebBottom"})
        .Default(Int64(TEdgeBorders{ebLeft, ebTop, ebRight, ebBottom}.ToBits()));
    P.Boolean("ExtendedDraw", &C::ExtendedDraw, &C::SetExtendedDraw)
        .Stored(std::function<bool(TObject*)>([](TObject* O) { return static_cast<C*>(O)->ExtendedDrawStored(); }));
}

void TControlBorderVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TControlBorderVz*>(Source)) {
        SetColor(s->Color());
        SetEdgeBorders(s->EdgeBorders());
        // Only an explicit choice is copied. Otherwise this border goes back to working out the
        // answer from its own grid.
        if (s->ExtendedDrawStored()) SetExtendedDraw(s->ExtendedDraw());
        else SetExtendedDrawStored(false);
        return;
    }
    TPersistent::Assign(Source);
}

bool TControlBorderVz::Ctl3D() const { return FGrid && FGrid->Ctl3D(); }

void TControlBorderVz::SetCtl3D(bool Value) {
    if (FGrid) FGrid->SetCtl3D(Value);
}

TFormBorderStyle TControlBorderVz::Style() const { return FGrid ? FGrid->BorderStyle() : bsSingle; }

void TControlBorderVz::SetStyle(TFormBorderStyle Value) {
    if (FGrid) FGrid->SetBorderStyle(Value);
}

bool TControlBorderVz::DefaultExtendedDraw() const {
    if (!FGrid || !FGrid->Flat()) return false;
    // A flat grid that is not 3D, has colour clDefault and all four edges gives false; taking away
    // ebTop alone makes it true.
    return Ctl3D() || FColor != clDefault || FEdgeBorders != TEdgeBorders{ebLeft, ebTop, ebRight, ebBottom};
}

void TControlBorderVz::SetColor(TColor Value) {
    if (FColor == Value) return;
    // Must be read before FColor changes, because UpdateExtendedDraw compares it with the answer
    // after the change.
    FOldExtendedDraw = DefaultExtendedDraw();
    FColor = Value;
    if (FGrid) FGrid->RefreshBorderFrame();
    UpdateExtendedDraw();
}

void TControlBorderVz::SetEdgeBorders(TEdgeBorders Value) {
    if (FEdgeBorders == Value) return;
    FOldExtendedDraw = DefaultExtendedDraw();
    FEdgeBorders = Value;
    if (FGrid) FGrid->RefreshBorderFrame();
    UpdateExtendedDraw();
}

void TControlBorderVz::SetExtendedDraw(bool Value) {
    // The first explicit value is recorded even if it equals the field, since it ends the
    // worked-out state.
    if (FExtendedDrawStored && FExtendedDraw == Value) return;
    FExtendedDrawStored = true;
    FExtendedDraw = Value;
    if (FGrid) FGrid->RefreshBorderFrame();
}

void TControlBorderVz::SetExtendedDrawStored(bool Value) {
    if (FExtendedDrawStored == Value) return;
    FExtendedDrawStored = Value;
    // In either direction the field takes the worked-out answer, so turning the flag on fixes that
    // answer as the explicit one.
    FExtendedDraw = DefaultExtendedDraw();
    if (FGrid) FGrid->RefreshBorderFrame();
}

void TControlBorderVz::UpdateExtendedDraw() {
    if (DefaultExtendedDraw() != FOldExtendedDraw && FGrid) FGrid->RefreshBorderFrame();
}

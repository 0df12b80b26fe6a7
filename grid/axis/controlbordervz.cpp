#include "grid/axis/controlbordervz.h"

#include "grid/axis/dbaxisgridvz.h"
#include "platform/gui/colorprops.h"

#include <functional>

TControlBorderVz::TControlBorderVz(TCustomDBAxisGridVz* AGrid) : FGrid(AGrid) {}

void TControlBorderVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TControlBorderVz*>(Source)) {
        SetColor(s->Color());
        SetEdgeBorders(s->EdgeBorders());
        if (s->ExtendedDrawStored()) SetExtendedDraw(s->ExtendedDraw());
        else SetExtendedDrawStored(false);
        return;
    }
    TPersistent::Assign(Source);
}

void TControlBorderVz::Published(TPublished<TControlBorderVz>& P) {
    using T = TControlBorderVz;
    using S = std::function<bool(TObject*)>;
    P.Integer("Color", &T::Color, &T::SetColor).Idents(ColorIntToIdent, IdentToColorInt).Default(clDefault);
    P.Boolean("Ctl3D", &T::Ctl3D, &T::SetCtl3D).Default(1);
    P.Set("EdgeBorders", &T::EdgeBorders, &T::SetEdgeBorders, {"ebLeft", "ebTop", "ebRight", "ebBottom"})
        .Default(Int64(TEdgeBorders{ebLeft, ebTop, ebRight, ebBottom}.ToBits()));
    // Only a value set of its own; before its flag, which keeps it as read.
    P.Boolean("ExtendedDraw", &T::ExtendedDraw, &T::SetExtendedDraw).NoDefault().Stored(S([](TObject* O) {
        return static_cast<T*>(O)->ExtendedDrawStored();
    }));
    P.Boolean("ExtendedDrawStored", &T::ExtendedDrawStored, &T::SetExtendedDrawStored).Default(0);
    P.Enum("Style", &T::Style, &T::SetStyle, {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"})
        .Default(bsSingle);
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
    return Ctl3D() || FColor != clDefault || FEdgeBorders != TEdgeBorders{ebLeft, ebTop, ebRight, ebBottom};
}

void TControlBorderVz::SetColor(TColor Value) {
    if (FColor == Value) return;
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
    if (FExtendedDrawStored && FExtendedDraw == Value) return;
    FExtendedDrawStored = true;
    FExtendedDraw = Value;
    if (FGrid) FGrid->RefreshBorderFrame();
}

void TControlBorderVz::SetExtendedDrawStored(bool Value) {
    if (FExtendedDrawStored == Value) return;
    FExtendedDrawStored = Value;
    FExtendedDraw = DefaultExtendedDraw();
    if (FGrid) FGrid->RefreshBorderFrame();
}

void TControlBorderVz::UpdateExtendedDraw() {
    if (DefaultExtendedDraw() != FOldExtendedDraw && FGrid) FGrid->RefreshBorderFrame();
}

#include "grid/axis/axisgridlinesvz.h"

#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/graphutilsvz.h"

TDBAxisGridLineParamsVz::TDBAxisGridLineParamsVz(TCustomDBAxisGridVz* AGrid)
    : TGridLineColorsVz(AGrid), FAxisGrid(AGrid) {}

void TDBAxisGridLineParamsVz::Repaint() {
    if (FAxisGrid) FAxisGrid->Invalidate();
}

void TDBAxisGridLineParamsVz::Relayout() {
    if (FAxisGrid) FAxisGrid->LayoutChanged();
}

void TDBAxisGridLineParamsVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBAxisGridLineParamsVz*>(Source)) {
        FDataBoundaryColor = s->FDataBoundaryColor;
        FColorScheme = s->FColorScheme;
        FDataHorzLines = s->FDataHorzLines;
        FDataHorzLinesStored = s->FDataHorzLinesStored;
        FDataVertLines = s->FDataVertLines;
        FDataVertLinesStored = s->FDataVertLinesStored;
        SetGridBoundaries(s->FGridBoundaries);
        SetVertEmptySpaceStyle(s->FVertEmptySpaceStyle);
    }
    TGridLineColorsVz::Assign(Source);
}

void TDBAxisGridLineParamsVz::SetDataBoundaryColor(TColor Value) {
    if (FDataBoundaryColor == Value) return;
    FDataBoundaryColor = Value;
    Repaint();
}

TColor TDBAxisGridLineParamsVz::GetDataBoundaryColor() {
    if (FDataBoundaryColor != clDefault) return FDataBoundaryColor;
    const TColor v = GetDataVertColor(), h = GetDataHorzColor();
    if (v == h && v != clNone) return GetDarkColor();
    return ChooseDarkerColorVz(v, h);
}

void TDBAxisGridLineParamsVz::SetColorScheme(TGridLinesColorSchemeVz Value) {
    if (FColorScheme == Value) return;
    FColorScheme = Value;
    Repaint();
}

TGridLinesColorSchemeVz TDBAxisGridLineParamsVz::GetActualColorScheme() {
    throw Exception(u"Realize GetActualColorScheme in an inherited class"_S);
}

bool TDBAxisGridLineParamsVz::DefaultDataHorzLines() {
    throw Exception(u"Realize DefaultDataHorzLines in an inherited class"_S);
}

bool TDBAxisGridLineParamsVz::DefaultDataVertLines() {
    throw Exception(u"Realize DefaultDataVertLines in an inherited class"_S);
}

bool TDBAxisGridLineParamsVz::DataHorzLines() { return FDataHorzLinesStored ? FDataHorzLines : DefaultDataHorzLines(); }

void TDBAxisGridLineParamsVz::SetDataHorzLines(bool Value) {
    if (FDataHorzLinesStored && FDataHorzLines == Value) return;
    FDataHorzLinesStored = true;
    FDataHorzLines = Value;
    Relayout();
}

void TDBAxisGridLineParamsVz::SetDataHorzLinesStored(bool Value) {
    FDataHorzLines = DefaultDataHorzLines();
    FDataHorzLinesStored = Value;
    Relayout();
}

bool TDBAxisGridLineParamsVz::DataVertLines() { return FDataVertLinesStored ? FDataVertLines : DefaultDataVertLines(); }

void TDBAxisGridLineParamsVz::SetDataVertLines(bool Value) {
    if (FDataVertLinesStored && FDataVertLines == Value) return;
    FDataVertLinesStored = true;
    FDataVertLines = Value;
    Repaint();
}

void TDBAxisGridLineParamsVz::SetDataVertLinesStored(bool Value) {
    FDataVertLines = DefaultDataVertLines();
    FDataVertLinesStored = Value;
    Repaint();
}

void TDBAxisGridLineParamsVz::SetGridBoundaries(bool Value) {
    if (FGridBoundaries == Value) return;
    FGridBoundaries = Value;
    Repaint();
}

void TDBAxisGridLineParamsVz::SetVertEmptySpaceStyle(TDrawEmptySpaceStyleVz Value) {
    if (FVertEmptySpaceStyle == Value) return;
    FVertEmptySpaceStyle = Value;
    Repaint();
}

TGridLineColorsVz* TCustomDBAxisGridVz::CreateGridLineColors() { return New<TDBAxisGridLineParamsVz>(this); }

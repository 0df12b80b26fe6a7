/*
 * Settles the colours and visibility of a grid's lines: a value that was set wins, and otherwise
 * the getters derive one. For the dark and bright colours this means the border colour of the
 * active custom style, looked up by the actual colour scheme, and then fixed fallbacks. The line
 * flags fall back to virtual defaults until their stored flag is on. Setters change a field and
 * then have the owning grid repaint or lay itself out again. The actual scheme and both defaults
 * throw here, so a derived class has to supply them.
 */
#include "grid/axis/axisgridlinesvz.h"

#include "grid/axis/dbaxisgridvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "platform/gui/themes.h"

TDBAxisGridLineParamsVz::TDBAxisGridLineParamsVz(TCustomDBAxisGridVz* AGrid)
    : TGridLineColorsVz(AGrid), FAxisGrid(AGrid) {}

void TDBAxisGridLineParamsVz::Repaint() {
    if (FAxisGrid) FAxisGrid->Invalidate();
}

void TDBAxisGridLineParamsVz::Relayout() {
    if (FAxisGrid) FAxisGrid->LayoutChanged();
}

// The stored flags travel with their values: a source that still follows its defaults leaves the
// target following its own grid's defaults, not the source's. The inherited Assign runs for a
// source of another class too.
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

// Two silver data lines give the dark colour, not silver. Two lines of clNone are equal as well,
// but are kept out of that branch and go to ChooseDarkerColorVz like unequal ones.
TColor TDBAxisGridLineParamsVz::GetDataBoundaryColor() {
    if (FDataBoundaryColor != clDefault) return FDataBoundaryColor;
    const TColor v = GetDataVertColor(), h = GetDataHorzColor();
    if (v == h && v != clNone) return GetDarkColor();
    return ChooseDarkerColorVz(v, h);
}

namespace {
// Under a style of the program's own, the border colour of the cells of the scheme's look;
// clNone without such a style or when it defines none.
TColor SchemeStyleLineColor(TGridLinesColorSchemeVz Scheme, bool Fixed) {
    if (!IsCustomStyleActiveVz()) return clNone;
    // Both tables are indexed by the scheme's enum value, so their order must match
    // TGridLinesColorSchemeVz: flat is 2 and takes the gradient cell, while default and themed
    // share the plain one. A new scheme needs an entry in each.
    static const TThemedGrid fixed[] = {tgFixedCellNormal, tgClassicFixedCellNormal, tgGradientFixedCellNormal,
                                        tgFixedCellNormal};
    static const TThemedGrid data[] = {tgCellNormal, tgClassicCellNormal, tgGradientCellNormal, tgCellNormal};
    TColor c = clNone;
    StyleServices()->GetElementColor((Fixed ? fixed : data)[static_cast<int>(Scheme)], ecBorderColor, c);
    return c;
}
}  // namespace

// The scheme is asked for only when no dark colour is set, because GetActualColorScheme throws in
// this class.
TColor TDBAxisGridLineParamsVz::GetDarkColor() {
    if (DarkColor() != clDefault) return TGridLineColorsVz::GetDarkColor();
    const TGridLinesColorSchemeVz scheme = GetActualColorScheme();
    const TColor styled = SchemeStyleLineColor(scheme, true);
    if (styled != clNone) return styled;
    // (The desktop's style offers no colour of a header's edge: the themed scheme keeps its own.)
    if (scheme == glcsFlatVz) return clGray;
    if (scheme == glcsThemedVz) return static_cast<TColor>(0xB8C7CB);
    // Classic without themes, and a scheme still reported as default, fall through to black.
    if (scheme == glcsClassicVz && ThemesEnabledVz()) return cl3DDkShadow;
    return clBlack;
}

TColor TDBAxisGridLineParamsVz::GetBrightColor() {
    if (BrightColor() != clDefault) return TGridLineColorsVz::GetBrightColor();
    const TGridLinesColorSchemeVz scheme = GetActualColorScheme();
    // Bright lines take the border of a data cell, where GetDarkColor takes that of a fixed cell.
    const TColor styled = SchemeStyleLineColor(scheme, false);
    if (styled != clNone) return styled;
    if (ThemesEnabledVz() && scheme == glcsThemedVz) return clBtnFace;
    return TGridLineColorsVz::GetBrightColor();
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
    // An equal value is skipped only once it is stored. Setting true while the default is true
    // still pins it, so a later default of false no longer hides the lines.
    if (FDataHorzLinesStored && FDataHorzLines == Value) return;
    FDataHorzLinesStored = true;
    FDataHorzLines = Value;
    Relayout();
}

void TDBAxisGridLineParamsVz::SetDataHorzLinesStored(bool Value) {
    // Either way the value restarts from the present default. With a default of true and lines set
    // to false, passing true here stores true and loses the false.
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

// The object made here throws when an unset line flag or the actual scheme is asked for, so a grid
// that relies on those overrides this to create its own derived settings.
TGridLineColorsVz* TCustomDBAxisGridVz::CreateGridLineColors() { return New<TDBAxisGridLineParamsVz>(this); }

// The base grid's painting: its line colours, the draw style grids share, the selection's draw
// parameters, and the painting of cells, lines and the empty area.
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
#include <array>
#include <limits>

using namespace GridsVzImpl;
using GridsVz::TInplaceEdit;
using GridsVz::TInplaceEditCoreControl;

// ================================================================================================
// TGridLineColorsVz

TGridLineColorsVz::TGridLineColorsVz(TCustomGridVz* AGrid) : FGrid(AGrid) {}

void TGridLineColorsVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TGridLineColorsVz*>(Source)) {
        FBrightColor = s->FBrightColor;
        FDarkColor = s->FDarkColor;
        FDataHorzColor = s->FDataHorzColor;
        FDataVertColor = s->FDataVertColor;
        if (FGrid) FGrid->Invalidate();
        return;
    }
    TPersistent::Assign(Source);
}

void TGridLineColorsVz::Store(TColor& Field, TColor Value) {
    if (Field == Value) return;
    Field = Value;
    if (FGrid) FGrid->Invalidate();
}

void TGridLineColorsVz::SetBrightColor(TColor Value) { Store(FBrightColor, Value); }
void TGridLineColorsVz::SetDarkColor(TColor Value) { Store(FDarkColor, Value); }
void TGridLineColorsVz::SetDataHorzColor(TColor Value) { Store(FDataHorzColor, Value); }
void TGridLineColorsVz::SetDataVertColor(TColor Value) { Store(FDataVertColor, Value); }

namespace {
// Under a style of the program's own, the border colour of the fixed cells the grid's look draws
// (gradient, or plain when flat); clNone when no such style is active or it defines none.
TColor CustomStyleLineColor(TCustomGridVz* Grid) {
    TColor c = clNone;
    if (IsCustomStyleActiveVz())
        StyleServices()->GetElementColor(Grid && Grid->Flat() ? tgFixedCellNormal : tgGradientFixedCellNormal,
                                         ecBorderColor, c);
    return c;
}
}  // namespace

TColor TGridLineColorsVz::GetDarkColor() {
    if (FDarkColor != clDefault) return FDarkColor;
    const TColor styled = CustomStyleLineColor(FGrid);
    return styled != clNone ? styled : clGray;
}

TColor TGridLineColorsVz::GetBrightColor() {
    if (FBrightColor != clDefault) return FBrightColor;
    const TColor styled = CustomStyleLineColor(FGrid);
    if (styled != clNone) return styled;
    if (FGrid && ColorToRGB(FGrid->Color()) == ColorToRGB(clSilver)) return clGray;
    return clSilver;
}

TColor TGridLineColorsVz::GetDataHorzColor() { return Pick(FDataHorzColor, GetBrightColor()); }
TColor TGridLineColorsVz::GetDataVertColor() { return Pick(FDataVertColor, GetBrightColor()); }
TColor TGridLineColorsVz::GetFixedVertColor() { return Pick(FFixedVertColor, GetDarkColor()); }
TColor TGridLineColorsVz::GetFixedHorzColor() { return Pick(FFixedHorzColor, GetDarkColor()); }
TColor TGridLineColorsVz::GetHorzAreaContraBorderColor() { return Pick(FHorzAreaContraBorderColor, GetDarkColor()); }
TColor TGridLineColorsVz::GetHorzAreaContraHorzColor() { return Pick(FHorzAreaContraHorzColor, GetBrightColor()); }
TColor TGridLineColorsVz::GetHorzAreaContraVertColor() { return Pick(FHorzAreaContraVertColor, GetBrightColor()); }
TColor TGridLineColorsVz::GetHorzAreaFrozenBorderColor() { return Pick(FHorzAreaFrozenBorderColor, GetDarkColor()); }
TColor TGridLineColorsVz::GetHorzAreaFrozenHorzColor() { return Pick(FHorzAreaFrozenHorzColor, GetBrightColor()); }
TColor TGridLineColorsVz::GetHorzAreaFrozenVertColor() { return Pick(FHorzAreaFrozenVertColor, GetBrightColor()); }
TColor TGridLineColorsVz::GetVertAreaContraBorderColor() { return Pick(FVertAreaContraBorderColor, GetDarkColor()); }
TColor TGridLineColorsVz::GetVertAreaContraHorzColor() { return Pick(FVertAreaContraHorzColor, GetBrightColor()); }
TColor TGridLineColorsVz::GetVertAreaContraVertColor() { return Pick(FVertAreaContraVertColor, GetBrightColor()); }
TColor TGridLineColorsVz::GetVertAreaFrozenBorderColor() { return Pick(FVertAreaFrozenBorderColor, GetDarkColor()); }
TColor TGridLineColorsVz::GetVertAreaFrozenHorzColor() { return Pick(FVertAreaFrozenHorzColor, GetBrightColor()); }
TColor TGridLineColorsVz::GetVertAreaFrozenVertColor() { return Pick(FVertAreaFrozenVertColor, GetBrightColor()); }

TColor TGridLineColorsVz::GetCellAreaLineColor(int ACol, int ARow) {
    TCustomGridVz* g = FGrid;
    if (ARow >= g->RowCount()) return GetVertAreaContraVertColor();
    if (ACol >= g->ColCount()) return GetHorzAreaContraHorzColor();
    if (ACol < g->FixedColCount() - g->FrozenColCount() || ARow < g->FixedRowCount() - g->FrozenRowCount())
        return GetDarkColor();
    return GetBrightColor();
}

TColor TGridLineColorsVz::GetColBoundaryLineColor(int ACol) {
    return ACol == FGrid->ColCount() ? GetVertAreaContraBorderColor() : GetBrightColor();
}

TColor TGridLineColorsVz::GetRowBoundaryLineColor(int ARow) {
    return ARow == FGrid->RowCount() ? GetHorzAreaContraBorderColor() : GetBrightColor();
}

TColor TGridLineColorsVz::GetFrozenColBoundaryLineColor(int ACol) {
    if (FGrid->FrozenColCount() > 0 && ACol == FGrid->FixedColCount() - 1) return GetVertAreaFrozenBorderColor();
    return GetBrightColor();
}

TColor TGridLineColorsVz::GetFrozenRowBoundaryLineColor(int ARow) {
    if (FGrid->FrozenRowCount() > 0 && ARow == FGrid->FixedRowCount() - 1) return GetDarkColor();
    return GetBrightColor();
}

// ================================================================================================
// TGridDrawStyleVz

// The default style, a shared instance of the grid environment owned by the application (none is
// made while the application is being freed).
TGridDrawStyleVz* GetGridDefaultDrawStyle() {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TGridDrawStyleVz>>();
    // The default being freed is not handed out again: the grids it lets go of while it goes
    // join the one that takes its place.
    TGridDrawStyleVz* now = shared.Instance();
    if ((!now || now->ObjectDestroying()) && Application && !Application->ComponentState().Contains(csDestroying))
        shared.SetInstance(New<TGridDrawStyleVz>(Application));
    now = shared.Instance();
    return now && !now->ObjectDestroying() ? now : nullptr;
}

TGridDrawStyleVz::TGridDrawStyleVz(TComponent* AOwner) : TComponent(AOwner) {}

void TGridDrawStyleVz::BeforeDestruction() {
    // Each grid let go of repaints in its new style, which may free a grid still waiting here (it
    // leaves the list as it goes): the grids are taken one at a time from what is left.
    while (!FGrids.empty()) {
        TCustomGridVz* g = FGrids.front();
        FGrids.erase(FGrids.begin());
        g->SetDrawStyle(nullptr);
    }
    TComponent::BeforeDestruction();
}

void TGridDrawStyleVz::AddChangeNotification(TCustomGridVz* Grid) {
    if (!GridInChangeNotification(Grid)) FGrids.push_back(Grid);
}

void TGridDrawStyleVz::RemoveChangeNotification(TCustomGridVz* Grid) {
    FGrids.erase(std::remove(FGrids.begin(), FGrids.end(), Grid), FGrids.end());
}

bool TGridDrawStyleVz::GridInChangeNotification(TCustomGridVz* Grid) const {
    return std::find(FGrids.begin(), FGrids.end(), Grid) != FGrids.end();
}

void TGridDrawStyleVz::Changed() {
    // A grid's notice (a descendant laying itself out again) may free another grid of this style,
    // which then leaves the list, or the style itself: the telling ends there.
    const TWeakRef<TGridDrawStyleVz> self(this);
    for (TCustomGridVz* g : std::vector<TCustomGridVz*>(FGrids)) {
        if (!self || ObjectDestroying()) return;
        if (GridInChangeNotification(g)) g->DrawStyleChanged();
    }
}

void TGridDrawStyleVz::SetSelectionStyle(TGridSelectionDrawStyleVz Value) {
    FSelectionStyle = Value;
    Changed();
}

bool TGridDrawStyleVz::IsCustomStyleActive() const { return IsCustomStyleActiveVz(); }

TGridSelectionDrawStyleVz TGridDrawStyleVz::GetDefaultActualSelectionStyle() {
    if (ThemesEnabledVz() && IsCustomStyleActive()) return gsdsGridThemedVz;
    if (VistaThemesEnabledVz()) return gsdsListViewThemedVz;
    return gsdsClassicVz;
}

TGridSelectionDrawStyleVz TGridDrawStyleVz::GetActualSelectionStyle() {
    if (FSelectionStyle == gsdsDefaultVz || (FSelectionStyle == gsdsListViewThemedVz && !VistaThemesEnabledVz()))
        return GetDefaultActualSelectionStyle();
    return FSelectionStyle;
}

bool TGridDrawStyleVz::DefaultDrawFocusFrame() {
    return GetActualSelectionStyle() == gsdsClassicVz && !IsCustomStyleActive();
}

bool TGridDrawStyleVz::DrawFocusFrame() { return FDrawFocusFrameStored ? FDrawFocusFrame : DefaultDrawFocusFrame(); }

void TGridDrawStyleVz::SetDrawFocusFrame(bool Value) {
    if (FDrawFocusFrameStored && Value == FDrawFocusFrame) return;
    // Taking the frame as stored tells the grids already; a grid's notice may free the style.
    const TWeakRef<TGridDrawStyleVz> self(this);
    SetDrawFocusFrameStored(true);
    if (!self || ObjectDestroying()) return;
    FDrawFocusFrame = Value;
    Changed();
}

void TGridDrawStyleVz::SetDrawFocusFrameStored(bool Value) {
    if (Value == FDrawFocusFrameStored) return;
    FDrawFocusFrameStored = Value;
    FDrawFocusFrame = DefaultDrawFocusFrame();
    Changed();
}

// ================================================================================================
// TGridSelectionDrawParamsVz

void TGridSelectionDrawParamsVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TGridSelectionDrawParamsVz*>(Source)) {
        FSelectionStyle = s->FSelectionStyle;
        FDrawFocusFrame = s->FDrawFocusFrame;
        FDrawFocusFrameStored = s->FDrawFocusFrameStored;
        if (FGrid) FGrid->Invalidate();
        return;
    }
    TPersistent::Assign(Source);
}

void TGridSelectionDrawParamsVz::SetSelectionStyle(TGridSelectionDrawStyleVz Value) {
    if (Value == FSelectionStyle) return;
    FSelectionStyle = Value;
    if (FGrid) FGrid->Invalidate();
}

TGridSelectionDrawStyleVz TGridSelectionDrawParamsVz::GetActualSelectionStyle() {
    if (FSelectionStyle == gsdsDefaultVz || (FSelectionStyle == gsdsListViewThemedVz && !VistaThemesEnabledVz()))
        return FGrid ? FGrid->GetDefaultSelectionStyle() : gsdsClassicVz;
    return FSelectionStyle;
}

bool TGridSelectionDrawParamsVz::DefaultDrawFocusFrame() {
    if (FSelectionStyle != gsdsDefaultVz) return GetActualSelectionStyle() == gsdsClassicVz;
    return FGrid ? FGrid->GetDefaultDrawFocusFrame() : true;
}

// The focus frame is written once set; until then it follows the selection style.
void TGridSelectionDrawParamsVz::Published(TPublished<TGridSelectionDrawParamsVz>& P) {
    using C = TGridSelectionDrawParamsVz;
    P.Enum("SelectionStyle", &C::SelectionStyle, &C::SetSelectionStyle,
           {"gsdsDefaultVz", "gsdsClassicVz", "gsdsGridThemedVz", "gsdsListViewThemedVz"})
        .Default(gsdsDefaultVz);
    P.Boolean("DrawFocusFrame", &C::DrawFocusFrame, &C::SetDrawFocusFrame)
        .Stored(std::function<bool(TObject*)>([](TObject* O) { return static_cast<C*>(O)->DrawFocusFrameStored(); }));
}

bool TGridSelectionDrawParamsVz::DrawFocusFrame() {
    return FDrawFocusFrameStored ? FDrawFocusFrame : DefaultDrawFocusFrame();
}

void TGridSelectionDrawParamsVz::SetDrawFocusFrame(bool Value) {
    if (FDrawFocusFrameStored && Value == FDrawFocusFrame) return;
    FDrawFocusFrameStored = true;
    FDrawFocusFrame = Value;
    if (FGrid) FGrid->Invalidate();
}

void TGridSelectionDrawParamsVz::SetDrawFocusFrameStored(bool Value) {
    if (Value == FDrawFocusFrameStored) return;
    FDrawFocusFrameStored = Value;
    FDrawFocusFrame = DefaultDrawFocusFrame();
    if (FGrid) FGrid->Invalidate();
}

// ================================================================================================
// Painting

void TCustomGridVz::InvalidateRect(const TGridRect& ARect) {
    if (!HandleAllocated() || PaintLocked()) return;
    TRect r = GridRectToScreenRect(ARect, true, true);
    if (!r.IsEmpty()) TWinControl::InvalidateRect(r);
}

void TCustomGridVz::RepaintColumn(int ACol) {
    InvalidateRect(TGridRect{ACol, 0, ACol, FixedRowCount() + FVertAxis->RolLastVisCel()});
    if (ContraRowCount() > 0) InvalidateRect(TGridRect{ACol, RowCount(), ACol, FullRowCount() - 1});
}

void TCustomGridVz::RepaintRow(int ARow) {
    InvalidateRect(TGridRect{0, ARow, std::min(FixedColCount() + FHorzAxis->RolLastVisCel(), ColCount() - 1), ARow});
    if (ContraColCount() > 0) InvalidateRect(TGridRect{ColCount(), ARow, FullColCount() - 1, ARow});
}

void TCustomGridVz::CalcInternalColors() {
    FInternalColor = Color();
    FInternalFontColor = Font()->Color();
    FInternalFixedColor = FFixedColor;
    FInternalFixedFontColor = Font()->Color();
    if (!IsCustomStyleActiveVz()) return;
    // The style's cells give the colours it defines; the properties keep the others.
    auto take = [](TThemedGrid Element, TElementColor Kind, TColor& Into) {
        TColor c = clNone;
        if (StyleServices()->GetElementColor(Element, Kind, c) && c != clNone) Into = c;
    };
    take(tgCellNormal, ecFillColor, FInternalColor);
    take(tgCellNormal, ecTextColor, FInternalFontColor);
    take(tgClassicFixedCellNormal, ecFillColor, FInternalFixedColor);
    take(tgClassicFixedCellNormal, ecTextColor, FInternalFixedFontColor);
}

bool TCustomGridVz::NeedBufferedPaint() { return ThemesEnabledVz(); }

// The theme's selected item: the list view's (active while the grid has the focus, else the
// inactive one for a selected or current cell) or the grid's selected cell (only while focused).
// Under row selection the cells of a row make one band: each cell draws the element widened past
// its inner sides and clipped to itself.
void TCustomGridVz::DrawThemedSelection(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    const TGridSelectionDrawStyleVz style = FSelectionDrawParams->GetActualSelectionStyle();
    const bool focused = Focused();
    // Under row selection every cell of the current row is a selected one.
    const bool selected =
        State.Contains(gdSelected) || (FOptions.Contains(goRowSelectVz) && State.Contains(gdRowSelected));
    const bool selectedOrFocused = selected || State.Contains(gdFocused);
    bool active;
    if (style == gsdsListViewThemedVz) {
        if (selectedOrFocused && focused) active = true;
        else if (selected || State.Contains(gdCurrent)) active = false;
        else return;
    } else if (style == gsdsGridThemedVz) {
        if (!selectedOrFocused || !focused) return;
        active = true;
    } else {
        return;
    }
    TCanvas* c = Canvas();
    if (!FOptions.Contains(goRowSelectVz)) {
        StyleServices()->DrawItemSelection(c->Handle(), ARect, active);
        return;
    }
    TRect element = ARect;
    if (ACol > FixedColCount()) element.Left -= 10;
    if (ACol != FullColCount() - 1) element.Right += 10;
    TRect clip = ARect;
    bool extends = false;
    TColor color = clNone;
    if (GetCellBorder(ACol, ARow, cbtRightVz, extends, color)) clip.Right += 1;
    std::unique_ptr<TRegion> saved = IntersectCanvasClipRectVz(c, clip);
    StyleServices()->DrawItemSelection(c->Handle(), element, active);
    RestoreCanvasClipRgnVz(c, saved);
}
bool TCustomGridVz::IsBackgroundShowing() { return FBackgroundData && FBackgroundData->Showing(); }
bool TCustomGridVz::InvalidateOnScroll() { return IsBackgroundShowing(); }

bool TCustomGridVz::CellUsesThemedSelection(TGridDrawState State) {
    if (!ThemesEnabledVz()) return false;
    TGridSelectionDrawStyleVz s = FSelectionDrawParams->GetActualSelectionStyle();
    if (s == gsdsGridThemedVz && State.Contains(gdFocused)) return true;
    if (s == gsdsListViewThemedVz && (State.Contains(gdFocused) || State.Contains(gdCurrent))) return true;
    return (s == gsdsGridThemedVz || s == gsdsListViewThemedVz) && FOptions.Contains(goRowSelectVz) &&
           (State.Contains(gdSelected) || State.Contains(gdRowSelected));
}

// Mirrored, x runs leftwards from the client area's right edge (whatever the width of the device
// painted on: a window, a buffer or a bigger picture the grid is painted into); else the plain
// mapping.
void TCustomGridVz::SetCanvasOrientation(TCanvas* ACanvas, bool RightToLeft) {
    HDC dc = ACanvas->Handle();
    const int w = ClientWidth(), h = ClientHeight();
    if (w > 0 && h > 0) {
        dc->SetMapMode(MM_ANISOTROPIC);
        dc->SetWindowOrg(RightToLeft ? TPoint(w, 0) : TPoint(0, 0));
        dc->SetWindowExt(TSize(RightToLeft ? -w : w, h));
        dc->SetViewportExt(TSize(w, h));
    } else {
        dc->SetMapMode(MM_TEXT);
        dc->SetWindowOrg(TPoint(0, 0));
    }
    FCanvasRightToLeftReflected = RightToLeft && w > 0 && h > 0;
}

bool TCustomGridVz::UnreflectCanvasForRect(TRect& ARect) {
    if (!FCanvasRightToLeftReflected) return false;
    TCanvas* c = Canvas();
    HDC dc = c->Handle();
    const TRect device = dc->LPtoDP(ARect);
    SetCanvasOrientation(c, false);
    ARect = dc->DPtoLP(device);
    return true;
}

void TCustomGridVz::ReflectCanvasForRect(TRect& ARect) {
    TCanvas* c = Canvas();
    HDC dc = c->Handle();
    const TRect device = dc->LPtoDP(ARect);
    SetCanvasOrientation(c, true);
    ARect = dc->DPtoLP(device);
}

// The mirrored canvas mirrors points pixel for pixel, as it does rectangles: a line stays on the
// pixels of its cell (moved a pixel over, a cell's right line would fall on its neighbour's first
// pixel, which the neighbour paints over, and leave its own place unpainted).
void TCustomGridVz::DrawPolyline(TCanvas* ACanvas, const TPoint* Points, int Count) {
    ACanvas->Polyline(std::vector<TPoint>(Points, Points + Count));
}

void TCustomGridVz::FillGradient(TCanvas* ACanvas, const TRect& ARect, TColor TopColor, TColor BottomColor) {
    FillGradientVz(ACanvas, ARect, TopColor, BottomColor);
}

void TCustomGridVz::DrawThickLine(int X1, int Y1, int X2, int Y2, int Width) {
    if (X1 == X2 && Y1 == Y2) return;  // a point: no line, and the brush stays as it is
    TCanvas* c = Canvas();
    TColor old = c->Brush()->Color();
    c->Brush()->SetColor(c->Pen()->Color());
    if (X1 == X2) c->FillRect(TRect(X1, std::min(Y1, Y2), X1 + Width, std::max(Y1, Y2)));
    else c->FillRect(TRect(std::min(X1, X2), Y1, std::max(X1, X2), Y1 + Width));
    c->Brush()->SetColor(old);
}

bool TCustomGridVz::GetCellBorder(int ACol, int ARow, TGridCellBorderTypeVz BorderType, bool& Extends, TColor& Color) {
    const bool fixedCell = ACol < FixedColCount() || ARow < FixedRowCount();
    const bool vertSide = BorderType == cbtLeftVz || BorderType == cbtRightVz;
    bool visible = vertSide ? FOptions.Contains(fixedCell ? goFixedVertLineVz : goVertLineVz)
                            : FOptions.Contains(fixedCell ? goFixedHorzLineVz : goHorzLineVz);
    Extends = true;
    const bool nearSide = BorderType == cbtTopVz || BorderType == cbtLeftVz;
    if (nearSide && ((BorderType == cbtLeftVz && ACol == ColCount()) || (BorderType == cbtTopVz && ARow == RowCount())))
        Color = FGridLineColors->GetDarkColor();
    else if (ACol < FixedColCount() - FrozenColCount() || ARow < FixedRowCount() - FrozenRowCount())
        Color = FGridLineColors->GetDarkColor();
    else if ((BorderType == cbtRightVz && ACol == FixedColCount() - 1) ||
             (BorderType == cbtBottomVz && ARow == FixedRowCount() - 1))
        Color = FGridLineColors->GetDarkColor();
    else Color = FGridLineColors->GetBrightColor();
    return visible;
}

bool TCustomGridVz::IsCellBorderVisible(int ACol, int ARow, TGridCellBorderTypeVz BorderType) {
    bool e;
    TColor c;
    return GetCellBorder(ACol, ARow, BorderType, e, c);
}

void TCustomGridVz::PaintCell(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    DrawCellBorder(ACol, ARow, TGridCellBorderTypesVz{cbtBottomVz, cbtRightVz}, State, ARect);
    DrawCellData(ACol, ARow, State, ARect);
}

void TCustomGridVz::DrawCellBorder(int ACol, int ARow, TGridCellBorderTypesVz Borders, TGridDrawState State,
                                   TRect& ARect) {
    bool rE = false, bE = false, rV = false, bV = false;
    TColor rC = clNone, bC = clNone;
    if (Borders.Contains(cbtRightVz)) rV = GetCellBorder(ACol, ARow, cbtRightVz, rE, rC);
    if (Borders.Contains(cbtBottomVz)) bV = GetCellBorder(ACol, ARow, cbtBottomVz, bE, bC);
    bool rKeeps = rV, bKeeps = bV;
    if (rV && bV && rE && bE && ColorToRGB(rC) != ColorToRGB(bC)) {
        if (GetColorLuminanceVz(bC) < GetColorLuminanceVz(rC)) rKeeps = false;
        else bKeeps = false;
    }
    TCanvas* c = Canvas();
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetWidth(1);
    const TRect r = ARect;
    if (rV) {
        c->Pen()->SetColor(rC);
        TPoint pts[2] = {TPoint(r.Right - 1, r.Top), TPoint(r.Right - 1, rKeeps ? r.Bottom : r.Bottom - 1)};
        DrawPolyline(c, pts, 2);
        ARect.Right -= 1;
    }
    if (bV) {
        c->Pen()->SetColor(bC);
        TPoint pts[2] = {TPoint(r.Left, r.Bottom - 1), TPoint(bKeeps ? r.Right : r.Right - 1, r.Bottom - 1)};
        DrawPolyline(c, pts, 2);
        ARect.Bottom -= 1;
    }
}

void TCustomGridVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    TCanvas* c = Canvas();
    c->Font()->SetColor(clWindowText);
    bool fixedPart = ACol < FixedColCount() - FrozenColCount() || ARow < FixedRowCount() - FrozenRowCount();
    c->Brush()->SetColor(fixedPart ? clMoneyGreen : clWindow);
    if (State.Contains(gdSelected)) {
        c->Font()->SetColor(clHighlightText);
        c->Brush()->SetColor(IsActiveControl() ? clHighlight : clBtnShadow);
    }
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(ARect);
    c->TextRect(ARect, ARect.Left + 2, ARect.Top + 2, QString::number(ACol) + QLatin1Char(':') + QString::number(ARow));
}

void TCustomGridVz::DrawEmptyAreaCell(int ACol, int ARow, TRect ARect) {
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->Brush()->SetColor(FInternalColor);
    Canvas()->FillRect(ARect);
}

void TCustomGridVz::PaintOutBoundary() {
    static const TGridCellBorderTypeVz order[] = {cbtTopVz, cbtLeftVz, cbtBottomVz, cbtRightVz};
    for (TGridCellBorderTypeVz side : order) {
        TRect r;
        if (!FOutBoundaryData->GetOutBoundaryRect(r, side)) continue;
        switch (side) {
        case cbtTopVz: DrawTopOutBoundary(r); break;
        case cbtLeftVz: DrawLeftOutBoundary(r); break;
        case cbtBottomVz: DrawBottomOutBoundary(r); break;
        case cbtRightVz: DrawRightOutBoundary(r); break;
        }
    }
}

namespace {
void FillWith(TCanvas* C, const TRect& R, TColor Color) {
    C->Brush()->SetStyle(bsSolid);
    C->Brush()->SetColor(Color);
    C->FillRect(R);
}

// Clips the canvas to a rectangle for the life of the object. Restoring the device context also
// brings back the objects selected when it was saved, so the canvas selects its own again (the
// canvas of a grid still there: the device context is the paint's, the canvas the grid's).
class TClipScope {
public:
    TClipScope(TCanvas* C, const TRect& R, const TWeakRef<TCustomGridVz>& Grid)
        : FCanvas(C), FDC(C->Handle()), FGrid(Grid) {
        FSaved = FDC->SaveDC();
        FDC->IntersectClipRect(R);
    }
    ~TClipScope() {
        FDC->RestoreDC(FSaved);
        if (FGrid) FCanvas->Refresh();
    }

private:
    TCanvas* FCanvas;  // the grid's, for the paint
    HDC FDC;           // the paint's
    const TWeakRef<TCustomGridVz>& FGrid;
    int FSaved;
};
}  // namespace

void TCustomGridVz::DrawTopOutBoundary(TRect ARect) { FillWith(Canvas(), ARect, FFixedColor); }
void TCustomGridVz::DrawLeftOutBoundary(TRect ARect) { FillWith(Canvas(), ARect, FFixedColor); }
void TCustomGridVz::DrawBottomOutBoundary(TRect ARect) { FillWith(Canvas(), ARect, FFixedColor); }
void TCustomGridVz::DrawRightOutBoundary(TRect ARect) { FillWith(Canvas(), ARect, FFixedColor); }

void TCustomGridVz::PaintBlock(int StartCol, int StartRow, int StartX, int StartY, int StopX, int StopY,
                               TGridDrawState BaseState, const TGridRect& Selection,
                               const TWeakRef<TCustomGridVz>& Self) {
    // The column and row limits of the block's zones: fixed blocks stop at the fixed count,
    // rolling ones at the count, contra ones at the full count.
    auto zoneEnd = [](TGridAxisDataVz* A, int Start) {
        if (Start < A->FixedCelCount()) return A->FixedCelCount();
        if (Start < A->CelCount()) return A->CelCount();
        return A->FullCelCount();
    };
    const int colEnd = zoneEnd(FHorzAxis.get(), StartCol), rowEnd = zoneEnd(FVertAxis.get(), StartRow);
    // A cell's painting may change the grid's rows or columns (an application's event closing the
    // data shown): the block stops there, and the grid repaints with its new cells.
    auto counts = [this] {
        return std::array<int, 6>{FHorzAxis->FixedCelCount(), FHorzAxis->CelCount(), FHorzAxis->FullCelCount(),
                                  FVertAxis->FixedCelCount(), FVertAxis->CelCount(), FVertAxis->FullCelCount()};
    };
    const std::array<int, 6> before = counts();
    HDC dc = Canvas()->Handle();
    const bool focused = Focused();
    const bool rowSelect = FOptions.Contains(goRowSelectVz);
    int y = StartY;
    for (int row = StartRow; row < rowEnd && y < StopY; ++row) {
        const int h = FVertAxis->GetCelLens(row);
        int x = StartX;
        for (int col = StartCol; col < colEnd && x < StopX; ++col) {
            const int w = FHorzAxis->GetCelLens(col);
            if (w > 0 && h > 0) {
                TRect r(x, y, x + w, y + h);
                if (dc->RectVisible(r)) {
                    TGridDrawState st = BaseState;
                    const bool current = col == FCurCell.X && row == FCurCell.Y;
                    if (current) st += TGridDrawState{gdCurrent, gdSelected};
                    if (col == FHotTrackCell.X && row == FHotTrackCell.Y) st.Include(gdHotTrack);
                    if (focused && current) st.Include(gdFocused);
                    if (rowSelect && row == FCurCell.Y) st.Include(gdRowSelected);
                    if (Selection.Contains(col, row)) st.Include(gdSelected);
                    PaintCell(col, row, st, r);
                    // An application's handler run by the cell's painting freed the grid.
                    if (!Self) return;
                    if (counts() != before) {
                        Invalidate();
                        return;
                    }
                }
            }
            x += w;
        }
        y += h;
    }
}

void TCustomGridVz::DrawContraVertLine(int StartRow, int StartY, int StopY) {
    const int x = FHorzAxis->ContraStart();
    const int rowEnd = StartRow < FixedRowCount() ? FixedRowCount() : StartRow < RowCount() ? RowCount() : FullRowCount();
    int y = StartY;
    for (int row = StartRow; row < rowEnd && y < StopY; ++row) {
        const int h = FVertAxis->GetCelLens(row);
        bool ext;
        TColor c;
        if (h > 0 && GetCellBorder(ColCount(), row, cbtLeftVz, ext, c)) FillWith(Canvas(), TRect(x, y, x + 1, y + h), c);
        y += h;
    }
}

void TCustomGridVz::DrawContraHorzLine(int StartCol, int StartX, int StopX) {
    const int y = FVertAxis->ContraStart();
    const int colEnd = StartCol < FixedColCount() ? FixedColCount() : StartCol < ColCount() ? ColCount() : FullColCount();
    int x = StartX;
    for (int col = StartCol; col < colEnd && x < StopX; ++col) {
        const int w = FHorzAxis->GetCelLens(col);
        bool ext;
        TColor c;
        if (w > 0 && GetCellBorder(col, RowCount(), cbtTopVz, ext, c)) FillWith(Canvas(), TRect(x, y, x + w, y + 1), c);
        x += w;
    }
}

void TCustomGridVz::Paint() {
    if (PaintLocked()) return;
    TCanvas* canvas = Canvas();
    const bool mirror = UseRightToLeftAlignment();
    if (mirror) SetCanvasOrientation(canvas, true);
    // The painting of a cell or of the margins runs the application's handlers, which may free
    // the grid: the paint ends there, touching nothing of it.
    const TWeakRef<TCustomGridVz> self(this);
    // A cell whose painting fails (its text cannot be made) does not leave the canvas mirrored:
    // the grid goes on placing its cells, clicks and repaints on their mirrored side.
    struct TUnmirrorOnFailure {
        TCustomGridVz* Grid;  // for the call: the grid painting, while Self holds it
        TCanvas* Canvas;
        const TWeakRef<TCustomGridVz>& Self;
        ~TUnmirrorOnFailure() {
            if (Grid && Self) Grid->SetCanvasOrientation(Canvas, false);
        }
    } unmirror{mirror ? this : nullptr, canvas, self};
    const TGridRect sel = GetSelection();
    UpdateRolCelPosArrs();
    CalcInternalColors();
    if (IsBackgroundShowing()) FBackgroundData->PaintBackgroundData(canvas);
    PaintOutBoundary();
    if (!self) return;

    TGridAxisDataVz* h = FHorzAxis.get();
    TGridAxisDataVz* v = FVertAxis.get();
    const int hGCS = h->GridClientStart(), hFB = h->FixedBoundary(), hCS = h->ContraStart(), hStop = h->GridClientStop();
    const int vGCS = v->GridClientStart(), vFB = v->FixedBoundary(), vCS = v->ContraStart(), vStop = v->GridClientStop();
    const int hOfs = h->RolStartVisCelOfst(), vOfs = v->RolStartVisCelOfst();
    const int hStartCol = h->StartVisCel(), vStartRow = v->StartVisCel();
    const TGridDrawState fixed{gdFixed};

    // Fixed corner, fixed rows over the rolling columns, fixed columns over the rolling rows, data.
    PaintBlock(0, 0, hGCS, vGCS, hFB, vFB, fixed, sel, self);
    if (!self) return;
    {
        TClipScope clip(canvas, TRect(hFB, 0, hCS, vCS), self);
        PaintBlock(hStartCol, 0, hFB - hOfs, vGCS, hCS, vFB, fixed, sel, self);
        if (!self) return;
    }
    {
        TClipScope clip(canvas, TRect(0, vFB, hCS, vCS), self);
        PaintBlock(0, vStartRow, hGCS, vFB - vOfs, hFB, vCS, fixed, sel, self);
        if (!self) return;
    }
    {
        TClipScope clip(canvas, TRect(hFB, vFB, hCS, vCS), self);
        PaintBlock(hStartCol, vStartRow, hFB - hOfs, vFB - vOfs, hCS, vCS, TGridDrawState(), sel, self);
        if (!self) return;
    }
    const bool vLine = FOptions.Contains(goContraVertBoundaryLineVz);
    const bool hLine = FOptions.Contains(goContraHorzBoundaryLineVz);
    // The contra cells start past their boundary lines, where CellRect places them.
    const int x0 = h->ContraCelStart(), y0 = v->ContraCelStart();
    // Contra columns.
    if (ContraColCount() > 0) {
        if (vLine) DrawContraVertLine(0, vGCS, vFB);
        PaintBlock(ColCount(), 0, x0, vGCS, hStop, vFB, fixed, sel, self);
        if (!self) return;
        TClipScope clip(canvas, TRect(hCS, vFB, hStop, vCS), self);
        if (vLine) DrawContraVertLine(vStartRow, vFB - vOfs, vCS);
        PaintBlock(ColCount(), vStartRow, x0, vFB - vOfs, hStop, vCS, fixed, sel, self);
        if (!self) return;
    }
    // Contra rows.
    if (ContraRowCount() > 0) {
        if (hLine) DrawContraHorzLine(0, hGCS, hFB);
        PaintBlock(0, RowCount(), hGCS, y0, hFB, vStop, fixed, sel, self);
        if (!self) return;
        TClipScope clip(canvas, TRect(hFB, vCS, hCS, vStop), self);
        if (hLine) DrawContraHorzLine(hStartCol, hFB - hOfs, hCS);
        PaintBlock(hStartCol, RowCount(), hFB - hOfs, y0, hCS, vStop, fixed, sel, self);
        if (!self) return;
    }
    // The contra corner.
    if (ContraColCount() > 0 && ContraRowCount() > 0) {
        if (vLine) DrawContraVertLine(RowCount(), y0, vStop);
        if (hLine) DrawContraHorzLine(ColCount(), x0, hStop);
        if (vLine && hLine) FillWith(canvas, TRect(hCS, vCS, hCS + 1, vCS + 1), FGridLineColors->GetDarkColor());
        PaintBlock(ColCount(), RowCount(), x0, y0, hStop, vStop, fixed, sel, self);
        if (!self) return;
    }
    // Empty area right of the rolling columns, one piece per row band.
    const int hRIB = h->RolInClientBoundary();
    if (hRIB < hCS) {
        int y = vGCS;
        for (int row = 0; row < FixedRowCount(); ++row) {
            int rh = v->GetCelLens(row);
            DrawEmptyAreaCell(-1, row, TRect(hRIB, y, hCS, y + rh));
            if (!self) return;
            y += rh;
        }
        {
            TClipScope clip(canvas, TRect(hRIB, vFB, hCS, vCS), self);
            y = vFB - vOfs;
            for (int row = vStartRow; row < RowCount() && y < vCS; ++row) {
                int rh = v->GetCelLens(row);
                DrawEmptyAreaCell(-1, row, TRect(hRIB, y, hCS, y + rh));
                if (!self) return;
                y += rh;
            }
        }
        if (y < vCS) DrawEmptyAreaCell(-1, -1, TRect(hRIB, std::max(y, vFB), hCS, vCS));
        if (!self) return;
        // The first contra row's piece also covers the boundary line's place, where no cell
        // line runs beside the empty area.
        y = vCS;
        for (int row = RowCount(); row < FullRowCount(); ++row) {
            int rh = v->GetCelLens(row) + (row == RowCount() ? y0 - vCS : 0);
            DrawEmptyAreaCell(-1, row, TRect(hRIB, y, hCS, y + rh));
            if (!self) return;
            y += rh;
        }
    }
    // Empty area below the rolling rows, one piece per column band.
    const int vRIB = v->RolInClientBoundary();
    if (vRIB < vCS) {
        int x = hGCS;
        for (int col = 0; col < FixedColCount(); ++col) {
            int cw = h->GetCelLens(col);
            DrawEmptyAreaCell(col, -1, TRect(x, vRIB, x + cw, vCS));
            if (!self) return;
            x += cw;
        }
        {
            TClipScope clip(canvas, TRect(hFB, vRIB, std::min(hCS, hRIB), vCS), self);
            x = hFB - hOfs;
            for (int col = hStartCol; col < ColCount() && x < hCS; ++col) {
                int cw = h->GetCelLens(col);
                DrawEmptyAreaCell(col, -1, TRect(x, vRIB, x + cw, vCS));
                if (!self) return;
                x += cw;
            }
        }
        x = hCS;
        for (int col = ColCount(); col < FullColCount(); ++col) {
            int cw = h->GetCelLens(col) + (col == ColCount() ? x0 - hCS : 0);
            DrawEmptyAreaCell(col, -1, TRect(x, vRIB, x + cw, vCS));
            if (!self) return;
            x += cw;
        }
    }
    unmirror.Grid = nullptr;
    if (mirror) SetCanvasOrientation(canvas, false);
    if (FGridState == gsRowSizingVz || FGridState == gsColSizingVz) PaintSizingLines();
}

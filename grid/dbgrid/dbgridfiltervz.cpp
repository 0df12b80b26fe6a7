/*
 * Keeps the look of a grid's filter row, publishes it as properties and tells the host grid when
 * it changes. Colour and button setters store a value and ask for a repaint, while a change inside
 * the font arrives through its OnChange and asks for a new layout. Colours left at clDefault are
 * worked out on each request from the host or the active style, so they need no refresh. The font
 * is a copy instead: it follows the grid's font only when RefreshDefaultFont runs. The host may be
 * null, and then system colours and the measures passed in stand in.
 */
#include "grid/dbgrid/dbgridfiltervz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "platform/gui/colorprops.h"
#include "platform/gui/themes.h"
#include "platform/rtl/rtlmath.h"

// ---- TSTDBGridVzFilter -----------------------------------------------------------------------

TSTDBGridVzFilter::TSTDBGridVzFilter(IFilterHostGridVz* AGrid)
    : TSTFilterRowSettingsVz(AGrid), FFont(NewOwned<TFont>()) {
    // Filled before OnChange is attached, so building the settings sends the grid no layout
    // request. DefaultFont is virtual, but during construction this class's own version runs, not
    // an override.
    RefreshDefaultFont();
    FFont->OnChange = TNotifyEvent(this, &TSTDBGridVzFilter::FontChanged);
}

TSTDBGridVzFilter::~TSTDBGridVzFilter() = default;

void TSTDBGridVzFilter::Published(TPublished<TSTDBGridVzFilter>& P) {
    using C = TSTDBGridVzFilter;
    using TStoredFn = std::function<bool(TObject*)>;
    auto colour = [&P](const char* Name, TColor (C::*Get)() const, void (C::*Set)(TColor)) {
        P.Integer(Name, Get, Set).Default(clDefault).Idents(ColorIntToIdent, IdentToColorInt);
    };
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(false);
    P.Enum("Location", &C::Location, &C::SetLocation, {"stflUnderTitleFilterVz", "stflInTitleFilterVz"})
        .Default(stflUnderTitleFilterVz);
    P.Boolean("InstantApply", &C::InstantApply, &C::SetInstantApply)
        .Stored(TStoredFn([](TObject* O) { return static_cast<C*>(O)->IsInstantApplyStored(); }));
    P.Boolean("Local", &C::Local, &C::SetLocal).Default(false);
    P.Boolean("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    // The font is stored only with ParentFont off; otherwise it can be derived from the grid's
    // again.
    P.Object("Font", &C::Font, &C::SetFont).Stored(TStoredFn([](TObject* O) { return static_cast<C*>(O)->IsFontStored(); }));
    colour("Color", &C::Color, &C::SetColor);
    colour("HorzLineColor", &C::HorzLineColor, &C::SetHorzLineColor);
    colour("VertLineColor", &C::VertLineColor, &C::SetVertLineColor);
    P.Integer("RowHeight", &C::RowHeight, &C::SetRowHeight).Default(0);
    P.Integer("RowLines", &C::RowLines, &C::SetRowLines).Default(0);
    P.Enum("FilterButtonDrawTime", &C::FilterButtonDrawTime, &C::SetFilterButtonDrawTime,
           {"fbdtAlwaysVz", "fbdtWhenRowHotVz", "fbdtWhenCellHotVz"})
        .Default(fbdtAlwaysVz);
    // Written only once set: until then the grid's column defaults answer it.
    P.Enum("FilterButtonDrawBackTime", [](C* F) { return F->FilterButtonDrawBackTime(edbtAlwaysVz); },
           &C::SetFilterButtonDrawBackTime, EditButtonDrawBackTimeNamesVz)
        .Stored(TStoredFn([](TObject* O) { return static_cast<C*>(O)->FilterButtonDrawBackTimeStored(); }));
}

void TSTDBGridVzFilter::Repaint() {
    if (FGrid) FGrid->STFilterChanged(fchShows);
}

// Without a grid font AFont keeps its face and size, and only the colour may change.
void TSTDBGridVzFilter::DefaultFont(TFont* AFont) {
    if (FGrid && FGrid->STFilterGridFont()) AFont->Assign(FGrid->STFilterGridFont());
    if (!IsCustomStyleActiveVz()) AFont->SetColor(clBlue);
}

// Assigning the font fires FontChanged, which would take the change for a font of the row's own
// and switch ParentFont off. The flag prevents that, while the layout request still goes out.
void TSTDBGridVzFilter::RefreshDefaultFont() {
    FRefreshingFont = true;
    try {
        DefaultFont(FFont.get());
    } catch (...) {
        // Left set, the flag would make later font changes by the user keep ParentFont on.
        FRefreshingFont = false;
        throw;
    }
    FRefreshingFont = false;
}

// A change counts as the row's own font unless it comes from a refresh, from the grid changing its
// fonts or from loading.
void TSTDBGridVzFilter::FontChanged(TObject*) {
    if (!FRefreshingFont && !(FGrid && (FGrid->STFilterFontChanging() || FGrid->STFilterLoading())))
        FParentFont = false;
    // A layout and not just a repaint, because RowFullRowHeight depends on the font's size.
    if (FGrid) FGrid->STFilterChanged(fchLayout);
}

// Switching it off keeps the font as it stands; switching it on overwrites the row's font with the
// default one.
void TSTDBGridVzFilter::SetParentFont(bool Value) {
    if (FParentFont == Value) return;
    FParentFont = Value;
    if (Value) RefreshDefaultFont();
    Repaint();
}

// Setting clDefault gives up the own colour, and GetColor derives one again.
void TSTDBGridVzFilter::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    Repaint();
}

namespace {
// The data grid the settings belong to as its behaviour centre serves it, nullptr for a host that
// is none.
IDBGridCenterHostVz* FilterRowGridVz(IFilterHostGridVz* Host) { return dynamic_cast<IDBGridCenterHostVz*>(Host); }
}  // namespace

TColor TSTDBGridVzFilter::GetColor() {
    if (FColor != clDefault) return FColor;
    TColor window = clWindow;
    IDBGridCenterHostVz* g = FilterRowGridVz(FGrid);
    TColor fixed = g ? g->STFilterFixedColor() : clBtnFace;
    if (IsCustomStyleActiveVz()) {
        // The style's window and fixed cells, where it defines them.
        TColor c = clNone;
        if (StyleServices()->GetElementColor(tgCellNormal, ecFillColor, c) && c != clNone) window = c;
        // Cleared again so that a lookup that leaves c unset cannot pass the window's colour on as
        // the fixed one.
        c = clNone;
        if (StyleServices()->GetElementColor(tgClassicFixedCellNormal, ecFillColor, c) && c != clNone) fixed = c;
    }
    return BlendColorsVz(window, fixed, 8);
}

TColor TSTDBGridVzFilter::GetHorzLineColor() {
    if (FHorzLineColor != clDefault) return FHorzLineColor;
    IDBGridCenterHostVz* g = FilterRowGridVz(FGrid);
    return g ? g->STFilterDarkLineColor() : clBtnShadow;
}

TColor TSTDBGridVzFilter::GetVertLineColor() {
    if (FVertLineColor != clDefault) return FVertLineColor;
    IDBGridCenterHostVz* g = FilterRowGridVz(FGrid);
    return g ? g->STFilterDarkLineColor() : clBtnShadow;
}

void TSTDBGridVzFilter::SetHorzLineColor(TColor Value) {
    if (FHorzLineColor == Value) return;
    FHorzLineColor = Value;
    Repaint();
}

void TSTDBGridVzFilter::SetVertLineColor(TColor Value) {
    if (FVertLineColor == Value) return;
    FVertLineColor = Value;
    Repaint();
}

void TSTDBGridVzFilter::SetFilterButtonDrawTime(TDBGridFilterButtonDrawTimeVz Value) {
    if (FFilterButtonDrawTime == Value) return;
    FFilterButtonDrawTime = Value;
    Repaint();
}

// There is no early return for an equal value: setting even the current one marks it stored, and
// from then on it overrides the column defaults.
void TSTDBGridVzFilter::SetFilterButtonDrawBackTime(TEditButtonDrawBackTimeVz Value) {
    FFilterButtonDrawBackTime = Value;
    FFilterButtonDrawBackTimeStored = true;
    Repaint();
}

// Switching on starts from Default, so a caller passing the column defaults' value sees no change
// in the look. If a value is already stored, Default is ignored.
void TSTDBGridVzFilter::SetFilterButtonDrawBackTimeStored(bool Value, TEditButtonDrawBackTimeVz Default) {
    if (FFilterButtonDrawBackTimeStored == Value) return;
    if (Value) FFilterButtonDrawBackTime = Default;
    FFilterButtonDrawBackTimeStored = Value;
    Repaint();
}

// With RowHeight 4, RowLines 2 and text lines of 17 the row is 4 + 2 * 17 = 38 high. One of the
// two settings is enough: RowLines 1 alone gives 17.
int TSTDBGridVzFilter::RowFullRowHeight(int TextHeightWithLeading, int GridDefaultRowHeight, int WgTextHeight,
                                        int Interlinear) const {
    if (FRowLines != 0 || FRowHeight != 0) return FRowHeight + FRowLines * TextHeightWithLeading;
    TFont* gridFont = FGrid ? FGrid->STFilterGridFont() : nullptr;
    // Only the sizes are compared, so another typeface of the same size keeps the grid's default
    // height.
    if (!gridFont || gridFont->Size() == FFont->Size()) return GridDefaultRowHeight;
    return WgTextHeight + Interlinear;
}

// For a button 16 wide the limit is 24: a row of 24 gives 24, a row of 25 takes the toolkit's
// height. The result is kept for InplaceEditorButtonHeight, which reads 0 until the first call
// here.
int TSTDBGridVzFilter::UpdateInplaceEditorButtonHeight(int RowHeight, int ButtonWidth, bool Flat) {
    FInplaceEditorButtonHeight = RowHeight > RoundToInt(1.5 * ButtonWidth) ? GetEditButtonHeightVz(ButtonWidth, Flat)
                                                                           : RowHeight;
    return FInplaceEditorButtonHeight;
}

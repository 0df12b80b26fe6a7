/*
 * Keeps the look of a data grid's titles, indicator, footers, tree view and background picture,
 * and works out the value in force where a setting is left to the grid. An unset value is marked
 * by a stored flag or a default constant, and its getter asks the grid, its options or its style
 * at the time of the call. The parent font is different: it is a real copy, which
 * RefreshDefaultFont has to renew. Changes reach the screen through a repaint, or a relayout where
 * sizes may move. Highlight texts and grids are linked both ways, so that either can go first.
 */
#include "grid/dbgrid/gridparamsvz.h"

#include "grid/dbgrid/dbgridvz.h"

#include <algorithm>

// ---- the common part ---------------------------------------------------------------------------

TDBGridParamsBaseVz::TDBGridParamsBaseVz(TCustomDBGridVz* AGrid) : FGrid(AGrid) {
    // Runs before the handler below is attached, so taking the grid's font here cannot count as a
    // change made to the font by its user.
    RefreshDefaultFont();
    // Tells the two sources of a font change apart: a copy from the grid is ignored, anything else
    // makes the font an own one. The handler holds this, so it is tied to this very object and
    // must not outlive it.
    FFont.OnChange = [this](TObject*) {
        if (FFontSyncing) return;
        // Reading a font while the grid loads leaves ParentFont as it is; only a change after
        // loading turns it off.
        if (!GridLoading()) FParentFont = false;
        OwnFontChanged();
    };
}

bool TDBGridParamsBaseVz::GridLoading() const { return FGrid && FGrid->ComponentState().Contains(csLoading); }

void TDBGridParamsBaseVz::Repaint() {
    // The objects may exist without a grid; a change is then just kept in the fields.
    if (FGrid) FGrid->Invalidate();
}

void TDBGridParamsBaseVz::Relayout() {
    if (FGrid) FGrid->LayoutChanged();
}

void TDBGridParamsBaseVz::SetParentFont(bool Value) {
    if (FParentFont == Value) return;
    FParentFont = Value;
    // Switching on takes the grid's font at once. Switching off makes this call return early, so
    // the last copied font stays as the starting point of the own one. The copy is silent, hence
    // the explicit relayout after it.
    RefreshDefaultFont();
    Relayout();
}

void TDBGridParamsBaseVz::RefreshDefaultFont() {
    if (!FParentFont || !FGrid) return;
    // The flag must be up during the copy: the font's change handler would otherwise take it for
    // an own change and switch FParentFont off, ending the following after the first refresh.
    FFontSyncing = true;
    FFont.Assign(FGrid->Font());
    FFontSyncing = false;
}

void TDBGridParamsBaseVz::SetFillStyle(TGridCellFillStyleVz Value) {
    if (FFillStyle == Value) return;
    FFillStyle = Value;
    Repaint();
}

void TDBGridParamsBaseVz::SetHorzLineColor(TColor Value) {
    if (FHorzLineColor == Value) return;
    FHorzLineColor = Value;
    Repaint();
}

void TDBGridParamsBaseVz::SetVertLineColor(TColor Value) {
    if (FVertLineColor == Value) return;
    FVertLineColor = Value;
    Repaint();
}

void TDBGridParamsBaseVz::AssignLines(TDBGridParamsBaseVz* S) {
    // Copies values together with their stored flags, so a line setting that follows the source's
    // grid follows this object's grid afterwards. Nothing is redrawn here; the Assign methods ask
    // for that once they are done.
    FHorzLineColor = S->FHorzLineColor;
    FVertLineColor = S->FVertLineColor;
    FHorzLines = S->FHorzLines;
    FHorzLinesStored = S->FHorzLinesStored;
    FVertLines = S->FVertLines;
    FVertLinesStored = S->FVertLinesStored;
}

void TDBGridParamsBaseVz::SetHorzLinesStored(bool Value) {
    // The order around the flag matters, because HorzLines reads the field or the grid depending
    // on it. Switching on captures the value in force first: with dgRowLines on and FHorzLines
    // false, the field becomes true and the look stays the same. Switching off clears the flag
    // first, so the field takes the grid's option.
    if (Value) FHorzLines = HorzLines();
    FHorzLinesStored = Value;
    if (!Value) FHorzLines = HorzLines();
    LinesChanged();
}

void TDBGridParamsBaseVz::SetVertLinesStored(bool Value) {
    // Same order as for the horizontal lines: captured before the flag goes up, re-read from
    // dgColLines after it goes down.
    if (Value) FVertLines = VertLines();
    FVertLinesStored = Value;
    if (!Value) FVertLines = VertLines();
    LinesChanged();
}

// ---- what titles and the indicator share -------------------------------------------------------

void TDBGridLinedParamsVz::AssignLined(TDBGridLinedParamsVz* S) {
    FColor = S->FColor;
    FColorStored = S->FColorStored;
    FFillStyle = S->FFillStyle;
    AssignLines(S);
    FParentFont = S->FParentFont;
    // FParentFont is already copied at this point, and both branches depend on it. With it on, the
    // font comes from this object's own grid, not from the source, which may belong to another
    // grid.
    if (!FParentFont) FFont.Assign(S->Font());
    else RefreshDefaultFont();
}

// Without a grid an unset colour falls back to clBtnFace.
TColor TDBGridLinedParamsVz::Color() { return FColorStored ? FColor : (FGrid ? FGrid->FixedColor() : clBtnFace); }

void TDBGridLinedParamsVz::SetColor(TColor Value) {
    // An equal value is skipped only if it is already stored. Setting clDefault on a fresh object
    // still raises the flag, and Color then returns clDefault itself instead of the grid's fixed
    // colour.
    if (FColorStored && FColor == Value) return;
    FColor = Value;
    FColorStored = true;
    Repaint();
}

void TDBGridLinedParamsVz::SetColorStored(bool Value) {
    // Color depends on the flag, so it is called before the flag goes up, to freeze the colour in
    // force, and after it goes down, to take the grid's.
    if (Value) FColor = Color();
    FColorStored = Value;
    if (!Value) FColor = Color();
    Repaint();
}

// Without a grid clDefault comes back, so GetHorzLineColor can also return it unresolved.
TColor TDBGridParamsBaseVz::DefaultHorzLineColor() { return FGrid ? FGrid->GridLineColors()->GetDarkColor() : clDefault; }

TColor TDBGridParamsBaseVz::DefaultVertLineColor() { return FGrid ? FGrid->GridLineColors()->GetDarkColor() : clDefault; }

TColor TDBGridParamsBaseVz::GetHorzLineColor() {
    // The resolved colour; HorzLineColor returns the raw setting, where clDefault still means
    // "follow the grid".
    return FHorzLineColor == clDefault ? DefaultHorzLineColor() : FHorzLineColor;
}

TColor TDBGridParamsBaseVz::GetVertLineColor() {
    return FVertLineColor == clDefault ? DefaultVertLineColor() : FVertLineColor;
}

bool TDBGridParamsBaseVz::HorzLines() {
    // Not stored and without a grid, the answer is false, whatever the field holds.
    return FHorzLinesStored ? FHorzLines : (FGrid && FGrid->Options().Contains(dgRowLines));
}

void TDBGridParamsBaseVz::SetHorzLines(bool Value) {
    if (FHorzLinesStored && FHorzLines == Value) return;
    FHorzLines = Value;
    FHorzLinesStored = true;
    LinesChanged();
}

bool TDBGridParamsBaseVz::VertLines() {
    return FVertLinesStored ? FVertLines : (FGrid && FGrid->Options().Contains(dgColLines));
}

void TDBGridParamsBaseVz::SetVertLines(bool Value) {
    if (FVertLinesStored && FVertLines == Value) return;
    FVertLines = Value;
    FVertLinesStored = true;
    LinesChanged();
}

// ---- titles ------------------------------------------------------------------------------------

void TDBGridTitleParamsVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TDBGridTitleParamsVz*>(Source);
    // A null source or one of another type is left to the base class, and no field here is
    // touched.
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // The fields are written directly, past their setters, and one relayout at the end covers
    // them. The title images are not copied, as they are held by the grid and not by this object.
    AssignLined(s);
    FMultiTitle = s->FMultiTitle;
    FRowHeight = s->FRowHeight;
    FRowLines = s->FRowLines;
    FVTitleMargin = s->FVTitleMargin;
    FSortMarkerStyle = s->FSortMarkerStyle;
    FSortMarkerStyleStored = s->FSortMarkerStyleStored;
    FBorderInFillStyle = s->FBorderInFillStyle;
    FSecondColor = s->FSecondColor;
    FSecondColorStored = s->FSecondColorStored;
    SetPopupMenu(s->FPopupMenu);
    Relayout();
}

TColor TDBGridTitleParamsVz::DefaultSecondColor() { return FGrid ? FGrid->Color() : clWindow; }

TColor TDBGridTitleParamsVz::SecondColor() { return FSecondColorStored ? FSecondColor : DefaultSecondColor(); }

void TDBGridTitleParamsVz::SetSecondColor(TColor Value) {
    if (FSecondColorStored && FSecondColor == Value) return;
    FSecondColor = Value;
    FSecondColorStored = true;
    Repaint();
}

void TDBGridTitleParamsVz::SetSecondColorStored(bool Value) {
    if (Value == FSecondColorStored) return;
    // SecondColor is read under the old flag. Switching on thus freezes the grid's colour;
    // switching off leaves the own colour in the field, where SecondColor ignores it and the next
    // switching on overwrites it.
    FSecondColor = SecondColor();
    FSecondColorStored = Value;
    Repaint();
}

void TDBGridTitleParamsVz::LinesChanged() {
    if (FMultiTitle) Relayout();
    else Repaint();
}

// With themes, a default fill is the themed header (a gradient on a flat grid) where fixed cells
// are raised; without them every fill ends solid unless the style allows gradients.
TGridCellFillStyleVz TDBGridTitleParamsVz::GetActualFillStyle() {
    TGridCellFillStyleVz s = FillStyle();
    const bool fixed3D = FGrid && FGrid->OptionsVz().Contains(dghFixed3D);
    const bool themes = ThemesEnabledVz();
    if (s == cfstDefaultVz) {
        if (fixed3D && themes) s = FGrid && FGrid->Flat() ? cfstGradientVz : cfstThemedVz;
        else s = cfstSolidVz;
    } else if (s == cfstThemedVz && !themes) {
        // An explicit themed fill has no theme to draw with here, so it becomes a gradient or a
        // solid fill.
        s = fixed3D ? cfstGradientVz : cfstSolidVz;
    }
    // Has to come last, since the step above can itself produce a gradient. For example,
    // cfstThemedVz with dghFixed3D and no themes turns into cfstGradientVz there, and into
    // cfstSolidVz here unless the grid's style enables gradients in the classic theme.
    if (s == cfstGradientVz && !themes && !(FGrid && FGrid->Style() && FGrid->Style()->GradientEnabledInClassicTheme()))
        s = cfstSolidVz;
    return s;
}

void TDBGridTitleParamsVz::SetMultiTitle(bool Value) {
    if (FMultiTitle == Value) return;
    FMultiTitle = Value;
    Relayout();
}

void TDBGridTitleParamsVz::SetRowHeight(int Value) {
    if (FRowHeight == Value) return;
    FRowHeight = Value;
    Relayout();
}

void TDBGridTitleParamsVz::SetRowLines(int Value) {
    if (FRowLines == Value) return;
    FRowLines = Value;
    Relayout();
}

void TDBGridTitleParamsVz::SetVTitleMargin(int Value) {
    if (FVTitleMargin == Value) return;
    FVTitleMargin = Value;
    Relayout();
}

TSortMarkerStyleVz TDBGridTitleParamsVz::SortMarkerStyle() {
    if (FSortMarkerStyleStored) return static_cast<TSortMarkerStyleVz>(FSortMarkerStyle);
    // With neither a stored value nor a grid style to ask, smstDefaultVz is returned.
    return FGrid && FGrid->Style() ? FGrid->Style()->SortMarkerStyle() : smstDefaultVz;
}

void TDBGridTitleParamsVz::SetSortMarkerStyle(TSortMarkerStyleVz Value) {
    if (FSortMarkerStyleStored && FSortMarkerStyle == Value) return;
    FSortMarkerStyle = Value;
    FSortMarkerStyleStored = true;
    Repaint();
}

void TDBGridTitleParamsVz::SetSortMarkerStyleStored(bool Value) {
    if (Value == FSortMarkerStyleStored) return;
    // Clearing the flag first makes SortMarkerStyle answer with the grid style's marker in both
    // directions. Switching on therefore starts from that marker, and switching off drops the own
    // one.
    FSortMarkerStyleStored = false;
    FSortMarkerStyle = SortMarkerStyle();
    FSortMarkerStyleStored = Value;
    Repaint();
}

void TDBGridTitleParamsVz::SetBorderInFillStyle(bool Value) {
    if (FBorderInFillStyle == Value) return;
    FBorderInFillStyle = Value;
    Relayout();
}

void TDBGridTitleParamsVz::OwnFontChanged() {
    // The title font can affect the layout only while titles are shown; otherwise a repaint is
    // enough.
    if (FGrid && FGrid->Options().Contains(dgTitles)) Relayout();
    else Repaint();
}

// ---- indicator ---------------------------------------------------------------------------------

void TDBGridIndicatorParamsVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TDBGridIndicatorParamsVz*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    AssignLined(s);
    // Copied without the lower limit: the source's step starts at 1 and its setter lets nothing
    // smaller in.
    FRecNoShowStep = s->FRecNoShowStep;
    Repaint();
}

void TDBGridIndicatorParamsVz::SetRecNoShowStep(int Value) {
    // A step of 0 (or less) would divide by zero when row numbers are picked.
    if (Value < 1) Value = 1;
    // Compared after the limit is applied, so passing 0 while the step is 1 changes nothing and
    // causes no repaint.
    if (FRecNoShowStep == Value) return;
    FRecNoShowStep = Value;
    Repaint();
}

// ---- footers -----------------------------------------------------------------------------------

void TDBGridFooterParamsVz::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TDBGridFooterParamsVz*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    // The footer colour has no stored flag: clDefault in the field is itself the "not set" mark,
    // so copying the field copies that state too. The calculated row heights are left out, being a
    // result of layout and not a setting.
    FColor = s->FColor;
    FFillStyle = s->FFillStyle;
    AssignLines(s);
    FRowHeight = s->FRowHeight;
    FRowLines = s->FRowLines;
    FParentFont = s->FParentFont;
    if (!FParentFont) FFont.Assign(s->Font());
    else RefreshDefaultFont();
    Relayout();
}

// Reads as (FColor == clDefault && FGrid) ? grid colour : FColor, so without a grid clDefault is
// returned. Setting clDefault again makes the footers follow the grid once more.
TColor TDBGridFooterParamsVz::Color() { return FColor == clDefault && FGrid ? FGrid->Color() : FColor; }

void TDBGridFooterParamsVz::SetColor(TColor Value) {
    if (FColor == Value) return;
    FColor = Value;
    Repaint();
}

void TDBGridFooterParamsVz::SetRowHeight(int Value) {
    if (FRowHeight == Value) return;
    FRowHeight = Value;
    Relayout();
}

void TDBGridFooterParamsVz::SetRowLines(int Value) {
    if (FRowLines == Value) return;
    FRowLines = Value;
    Relayout();
}

TGridCellFillStyleVz TDBGridFooterParamsVz::GetActualFillStyle() {
    TGridCellFillStyleVz s = FillStyle();
    const bool themes = ThemesEnabledVz();
    // Only the default fill looks at dghFooter3D. An explicit cfstThemedVz is returned unchanged
    // even without themes, where the titles would replace it.
    if (s == cfstDefaultVz) {
        const bool footer3D = FGrid && FGrid->OptionsVz().Contains(dghFooter3D);
        if (footer3D && themes) s = FGrid && FGrid->Flat() ? cfstGradientVz : cfstThemedVz;
        else s = cfstSolidVz;
    }
    // Without themes a gradient needs the consent of the grid's style; with no grid or no style it
    // becomes solid.
    if (s == cfstGradientVz && !themes && !(FGrid && FGrid->Style() && FGrid->Style()->GradientEnabledInClassicTheme()))
        s = cfstSolidVz;
    return s;
}

// ---- the tree view -----------------------------------------------------------------------------

void TGridTreeViewParamsVz::SetGlyphStyle(TTreeViewGlyphStyleVz Value) {
    if (FGlyphStyle == Value) return;
    FGlyphStyle = Value;
    if (FGrid) FGrid->Invalidate();
}

TTreeViewGlyphStyleVz TGridTreeViewParamsVz::GetActualGlyphStyle() const {
    // Three sources in order: the own setting, the grid's style, and the presence of themes only
    // when there is no style to ask.
    if (FGlyphStyle != tvgsDefaultVz) return FGlyphStyle;
    if (FGrid && FGrid->Style()) return FGrid->Style()->GetActualTreeGlyphStyle();
    return ThemesEnabledVz() ? tvgsThemedVz : tvgsClassicVz;
}

void TGridTreeViewParamsVz::SetShowTreeLines(bool Value) {
    if (FShowTreeLines == Value) return;
    FShowTreeLines = Value;
    if (FGrid) FGrid->Invalidate();
}

void TGridTreeViewParamsVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TGridTreeViewParamsVz*>(Source)) {
        // Goes through the setters, so the grid is invalidated only for a value that really
        // differs.
        SetGlyphStyle(s->FGlyphStyle);
        SetShowTreeLines(s->FShowTreeLines);
        return;
    }
    TPersistent::Assign(Source);
}

// ---- the background picture --------------------------------------------------------------------

TDBGridBackgroundDataVz::TDBGridBackgroundDataVz(TCustomDBGridVz* AGrid)
    : TGridBackgroundDataVz(AGrid), FDBGrid(AGrid) {}

void TDBGridBackgroundDataVz::SetExclude(bool& Field, bool Value) {
    // Field is a reference to one of the three exclude flags, which lets them share the comparison
    // and the notice to the base class.
    if (Field == Value) return;
    Field = Value;
    PictureChanged();
}

void TDBGridBackgroundDataVz::SetExcludeTitle(bool Value) { SetExclude(FExcludeTitle, Value); }
void TDBGridBackgroundDataVz::SetExcludeIndicator(bool Value) { SetExclude(FExcludeIndicator, Value); }
void TDBGridBackgroundDataVz::SetExcludeFooter(bool Value) { SetExclude(FExcludeFooter, Value); }

void TDBGridBackgroundDataVz::BoundRect(TRect& Rect) {
    // The base class sets the full area first; the flags then only trim it, so this call must stay
    // ahead of them. The grid must be present, as its axes are read unconditionally.
    TGridBackgroundDataVz::BoundRect(Rect);
    TGridAxisDataVz* h = FDBGrid->HorzAxis();
    TGridAxisDataVz* v = FDBGrid->VertAxis();
    // The bottom edge is replaced, not shifted: the picture ends where the vertical axis's contra
    // part starts.
    if (FExcludeFooter) Rect.Bottom = v->ContraStart();
    // The fixed cells' extents past the grid's margins, where the base area starts.
    if (FExcludeIndicator) Rect.Left += h->FixedBoundary() - h->GridClientStart() - h->FrozenLen();
    // Unlike the left edge, no frozen length is taken off here. On the left, a fixed boundary of
    // 60, a client start of 2 and a frozen length of 40 move the edge by 18, so the frozen columns
    // keep the picture; here a boundary of 30 and a start of 2 move it by 28.
    if (FExcludeTitle) Rect.Top += v->FixedBoundary() - v->GridClientStart();
}

// ---- the grid's side ---------------------------------------------------------------------------

TGridBackgroundDataVz* TCustomDBGridVz::CreateBackgroundData() { return New<TDBGridBackgroundDataVz>(this); }

void TCustomDBGridVz::AddHighlightTextParams(TGridHighlightTextParamsVz* Params) {
    // Null and an object already registered are ignored, so each object is listed once and one
    // removal is enough.
    if (!Params || std::find(FHighlightTextParams.begin(), FHighlightTextParams.end(), Params) != FHighlightTextParams.end())
        return;
    FHighlightTextParams.push_back(Params);
    // The link is recorded on both sides: the object's destructor uses FGrids to find the grids it
    // has to leave.
    Params->FGrids.emplace_back(this);
    Invalidate();
}

void TCustomDBGridVz::RemoveHighlightTextParams(TGridHighlightTextParamsVz* Params) {
    auto i = std::find(FHighlightTextParams.begin(), FHighlightTextParams.end(), Params);
    if (i == FHighlightTextParams.end()) return;
    FHighlightTextParams.erase(i);
    std::vector<TWeakRef<TCustomDBGridVz>>& grids = Params->FGrids;
    // Drops this grid from the object's list and, in the same pass, references to grids that are
    // already gone.
    grids.erase(std::remove_if(grids.begin(), grids.end(),
                               [this](const TWeakRef<TCustomDBGridVz>& G) { return !G || G.Get() == this; }),
                grids.end());
    // A grid being destroyed is not asked to repaint.
    if (!ComponentState().Contains(csDestroying)) Invalidate();
}

// The images live in the grid, so this and the setter need a grid, unlike the colour and line
// getters.
TCustomImageList* TDBGridTitleParamsVz::Images() const { return FGrid->TitleImages(); }

void TDBGridTitleParamsVz::SetImages(TCustomImageList* Value) { FGrid->SetTitleImages(Value); }

void TDBGridTitleParamsVz::SetPopupMenu(TPopupMenu* Value) {
    if (FPopupMenu == Value) return;
    FPopupMenu = Value;
}

TGridCellFillStyleVz TDBGridIndicatorParamsVz::GetActualFillStyle() {
    TGridCellFillStyleVz s = FillStyle();
    const bool themes = ThemesEnabledVz();
    // Follows the titles' rule for the default fill, keyed on dghFixed3D, but leaves an explicit
    // cfstThemedVz as it is.
    if (s == cfstDefaultVz) {
        const bool fixed3D = FGrid && FGrid->OptionsVz().Contains(dghFixed3D);
        if (fixed3D && themes) s = FGrid && FGrid->Flat() ? cfstGradientVz : cfstThemedVz;
        else s = cfstSolidVz;
    }
    if (s == cfstGradientVz && !themes && !(FGrid && FGrid->Style() && FGrid->Style()->GradientEnabledInClassicTheme()))
        s = cfstSolidVz;
    return s;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBGridLinedParamsVz::~TDBGridLinedParamsVz() = default;
TDBGridParamsBaseVz::~TDBGridParamsBaseVz() = default;
TGridHighlightTextParamsVz::~TGridHighlightTextParamsVz() {
    // The list is moved out first because RemoveHighlightTextParams erases from FGrids, which
    // would invalidate the iterators of a loop running over it. Each call then finds FGrids empty
    // and only has the grid's own list to clear.
    const std::vector<TWeakRef<TCustomDBGridVz>> grids = std::move(FGrids);
    for (const TWeakRef<TCustomDBGridVz>& g : grids)
        if (g) g->RemoveHighlightTextParams(this);
}

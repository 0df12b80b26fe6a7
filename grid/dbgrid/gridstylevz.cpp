/*
 * Supplies the look that grids share: highlight colours for selected cells, sort markers, and the
 * backgrounds of titles and other fixed cells. A style keeps a list of the grids that use it, and
 * a setter that alters a value goes through Changed, which tells those grids. For painting, a grid
 * passes in a colour, font and state, and the methods adjust them in place or draw on the canvas;
 * a title cell is described in a fixed-cell state and drawn by the same routine as other fixed
 * cells. The default style and the nesting count of the busy cursor are both parts of the grid
 * environment, so they can be saved and restored with it. Two small helpers build a component's
 * path name and transpose a rectangle.
 */
#include "grid/dbgrid/gridstylevz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/drawtitleparamsvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/themes.h"

#include <algorithm>
#include <utility>

TDBGridVzStyle::TDBGridVzStyle(TComponent* AOwner) : TComponent(AOwner) {}

void TDBGridVzStyle::BeforeDestruction() {
    // The loop runs over a copy because SetStyle may change FGrids, which would invalidate the
    // iterators. Each grid is looked up again before the call, since an earlier call may have
    // taken it off the list.
    const std::vector<TCustomDBGridVz*> grids = FGrids;
    for (auto g = grids.rbegin(); g != grids.rend(); ++g)
        if (GridInChangeNotification(*g)) (*g)->SetStyle(nullptr);
    FGrids.clear();
    TComponent::BeforeDestruction();
}

// A grid already listed is not added again, so it gets one DrawStyleChanged per change. The list
// holds plain pointers and owns nothing: a grid has to be removed before it is freed.
void TDBGridVzStyle::AddChangeNotification(TCustomDBGridVz* Grid) {
    if (!GridInChangeNotification(Grid)) FGrids.push_back(Grid);
}

void TDBGridVzStyle::RemoveChangeNotification(TCustomDBGridVz* Grid) {
    FGrids.erase(std::remove(FGrids.begin(), FGrids.end(), Grid), FGrids.end());
}

bool TDBGridVzStyle::GridInChangeNotification(TCustomDBGridVz* Grid) const {
    return std::find(FGrids.begin(), FGrids.end(), Grid) != FGrids.end();
}

void TDBGridVzStyle::Changed() {
    const std::vector<TCustomDBGridVz*> grids = FGrids;  // a grid may leave while it relays out
    // A grid that joins during the loop is not in the copy and gets no call for this change.
    for (TCustomDBGridVz* g : grids)
        if (GridInChangeNotification(g)) g->DrawStyleChanged();
}

void TDBGridVzStyle::SetGradientEnabledInClassicTheme(bool Value) {
    // An unchanged value returns early, which spares the listed grids a pointless
    // DrawStyleChanged; the colour and sort marker setters below do the same.
    if (FGradientEnabledInClassicTheme == Value) return;
    FGradientEnabledInClassicTheme = Value;
    Changed();
}

// Until set, as the grids' draw style has it (no frame under a themed selection).
bool TDBGridVzStyle::IsDrawFocusRect() const {
    if (FIsDrawFocusRectStored) return FIsDrawFocusRect;
    // With no default draw style to ask, the answer is true.
    TGridDrawStyleVz* base = GetGridDefaultDrawStyle();
    return !base || base->DrawFocusFrame();
}

void TDBGridVzStyle::SetIsDrawFocusRect(bool Value) {
    // The comparison uses the value in effect, which may still come from the draw style. Setting
    // true while the draw style also says true therefore notifies no grid, but it still pins the
    // value: later changes of the draw style no longer reach this style.
    const bool changed = IsDrawFocusRect() != Value;
    FIsDrawFocusRect = Value;
    FIsDrawFocusRectStored = true;
    if (changed) Changed();
}

void TDBGridVzStyle::SetLuminateSelection(bool Value) {
    if (FLuminateSelection == Value) return;
    FLuminateSelection = Value;
    Changed();
}

void TDBGridVzStyle::SetSelectionColor(TColor Value) {
    if (FSelectionColor == Value) return;
    FSelectionColor = Value;
    Changed();
}

void TDBGridVzStyle::SetSelectionFontColor(TColor Value) {
    if (FSelectionFontColor == Value) return;
    FSelectionFontColor = Value;
    Changed();
}

void TDBGridVzStyle::SetSortMarkerStyle(TSortMarkerStyleVz Value) {
    if (FSortMarkerStyle == Value) return;
    FSortMarkerStyle = Value;
    Changed();
}

// clDefault means "not set" and is resolved at each call, so the stored field keeps telling an
// unset colour from a chosen one.
TColor TDBGridVzStyle::GetSelectionColor() { return FSelectionColor == clDefault ? clHighlight : FSelectionColor; }

TColor TDBGridVzStyle::GetSelectionFontColor() {
    return FSelectionFontColor == clDefault ? clHighlightText : FSelectionFontColor;
}

TColor TDBGridVzStyle::GetSelectionInactiveColor() {
    // When unset, it is the grey of the selection colour in effect, so a custom selection colour
    // also carries over to a grid without focus.
    return FSelectionInactiveColor == clDefault ? ColorToGrayVz(GetSelectionColor()) : FSelectionInactiveColor;
}

TColor TDBGridVzStyle::GetColumnColor(TColumnVz* Column) { return Column->Color(); }

TColor TDBGridVzStyle::GetColumnFontColor(TColumnVz* Column, bool) { return Column->Font()->Color(); }

TColor TDBGridVzStyle::DefaultGetSubtitleRowColor(TCustomDBGridVz* Grid) {
    return BlendColorsVz(Grid->Color(), Grid->FixedColor(), 8);
}

TColor TDBGridVzStyle::LightenColor(TColor Color, TColor GlassColor, bool Ungray) {
    return MixAndLightenColor(Color, GlassColor, Ungray);
}

// Half way between the fixed cells' colour and the bright grid lines.
TColor TDBGridVzStyle::GetGroupPanelColor(TCustomDBGridVz* Grid) {
    return BlendColorsVz(Grid->FixedColor(), Grid->GridLineColors()->GetBrightColor(), 128);
}

TTreeViewGlyphStyleVz TDBGridVzStyle::GetActualTreeGlyphStyle() { return ThemesEnabledVz() ? tvgsThemedVz : tvgsClassicVz; }

TColor TDBGridVzStyle::GetSubtitleRowColor(TCustomDBGridVz* Grid) {
    // The handler receives the default colour in c and may replace it; with no handler the default
    // stands.
    TColor c = DefaultGetSubtitleRowColor(Grid);
    if (OnGetSubtitleRowColor) OnGetSubtitleRowColor(Grid, c);
    return c;
}

// Returns false and leaves colour and font alone for an unselected cell. Otherwise AColor must
// come in holding the cell's normal colour, because some branches tint it instead of replacing it.
bool TDBGridVzStyle::GetCellHighlightColors(TCustomDBGridVz* Grid, TFont* AFont, TColor& AColor, bool Selected,
                                            const TCellAreaTypeVz& AreaType) {
    if (!Selected) return false;
    // Cells that look like titles: the indicator column except above the footer, titles and
    // subtitles over the data, and footers painted in the fixed colour. ColorToRGB resolves system
    // colours first, so a system colour and a literal of the same value count as equal.
    const bool titleLike =
        (AreaType.HorzType == hctIndicatorVz && AreaType.VertType != vctAboveFooterVz) ||
        (AreaType.HorzType == hctDataVz && (AreaType.VertType == vctTitleVz || AreaType.VertType == vctSubTitleVz)) ||
        (AreaType.VertType == vctFooterVz && ColorToRGB(Grid->FooterParams()->Color()) == ColorToRGB(Grid->FixedColor()));
    // Title-like cells get a dark mix with white text whether or not the grid has focus.
    if (titleLike) {
        AColor = BlendColorsVz(static_cast<TColor>(RGB(64, 64, 64)), clHighlight, 63);
        if (AFont) AFont->SetColor(clWhite);
    } else if (Grid->Focused() || Grid->ContainsFocus()) {
        if (FLuminateSelection) {
            // The tint keeps the cell's own hue visible, so the font colour stays as it was; the
            // solid highlight below has to change it as well.
            AColor = LightenColor(AColor, clHighlight, true);
        } else {
            AColor = clHighlight;
            if (AFont) AFont->SetColor(clHighlightText);
        }
    } else {
        AColor = LightenColor(AColor, clBtnShadow, false);
    }
    return true;
}

// Works in two steps: first it decides whether the cell is highlighted at all, then it picks the
// colours by focus, current cell, search and mouse. AColor comes in as the cell's normal colour.
// State may gain gdSelected, which the caller sees even when the result is false. A false result
// means the cell is not highlighted, though AColor may still have taken the hot-track colour.
bool TDBGridVzStyle::GetDataCellHighlightColors(TCustomDBGridVz* Grid, int ACol, TFont* AFont, TColor& AColor,
                                                bool Selected, TGridDrawState& State, const String&, int DataRow,
                                                int DataCol, int ARow) {
    const TDBGridOptions opts = Grid->Options();
    const TDBGridVzOptions optsVz = Grid->OptionsVz();
    const bool themed = Grid->IsCellSelectionThemed(State);
    const TColor selColor = GetSelectionColor(), selFont = GetSelectionFontColor();
    const bool rowSelect = opts.Contains(dgRowSelect);
    // The grid's current row is highlighted whatever it shows, a group row or footer included.
    const bool currentRow = DataRow >= 0 && (Grid->GroupingWorks() ? DataRow == Grid->Row() - Grid->TopDataOffset()
                                                                   : Grid->IsCurrentDataRow(DataRow));
    const bool currentCol = DataCol == Grid->SelectedIndex();
    // While the filter row is being edited, the data cells do not count as focused, so the current
    // cell is then highlighted only if dgAlwaysShowSelection is set or the cell belongs to the
    // selection.
    const bool focusHighlight =
        Grid->Focused() && optsVz.Contains(dghHighlightFocus) && !Grid->FilterRow()->FilterEditMode();
    const bool always = opts.Contains(dgAlwaysShowSelection);
    // During an update lock the highlight of the current cell is held back unless whole rows are
    // selected. Cells that are really part of the selection do not go through this test.
    const bool lockAllows = Grid->UpdateLock() == 0 || rowSelect;
    bool highlighted = false;
    // A cell in the selection is highlighted without regard to focus or lock; those decide only
    // for cells highlighted because they are current.
    if (Grid->DataLink()->Active() && Selected) {
        highlighted = true;
        State.Include(gdSelected);
    } else {
        // The rest of the current row shows with the current cell while nothing is selected.
        const bool editorFocused = Grid->InplaceEditor() && Grid->InplaceEditor()->Focused();
        if (optsVz.Contains(dghRowHighlight) && currentRow && !currentCol && Grid->Selection()->SelectionType() == gstNon &&
            (focusHighlight || always || editorFocused))
            State.Include(gdSelected);
        // State is tested after the step above, so a gdSelected just added for the rest of the
        // current row counts here too.
        if (State.Contains(gdSelected)) highlighted = (always || focusHighlight) && lockAllows;
        else if (currentRow)
            highlighted = rowSelect && State.Contains(gdRowSelected) && (always || focusHighlight) && lockAllows;
    }
    if (!highlighted) {
        TDBGridInnerVz::HotTrackDataCellColor(*Grid, DataCol, DataRow, AColor);
        return false;
    }
    // With row select every cell of the current row counts as current, so the row is painted in
    // one colour.
    const bool current = currentRow && (currentCol || rowSelect);
    TDBGridSearchPanelVz* search = Grid->SearchPanel();
    const bool searching = search && search->Active();
    // The cell under the mouse on a hot row: a little brighter than its neighbours.
    const TGridCoord hot = Grid->HotTrackCell();
    const bool hotRow = optsVz.Contains(dghHotTrack) && optsVz.Contains(dghRowHighlight) && DataRow >= 0 &&
                        hot.Y == ARow && hot.X >= Grid->IndicatorOffset();
    // The grid's own current column is left out because it already stands out; with row select the
    // whole row under the mouse is brightened instead of one cell.
    const bool hotHere = hotRow && ((hot.X == ACol && Grid->SelectedIndex() != DataCol) || rowSelect);
    if (Grid->Focused() || Grid->ContainsFocus()) {
        // The current cell takes the solid selection colour unless the search panel is active,
        // when the solid colour is kept for the cell with the hit. A themed cell keeps its font
        // colour here.
        if (current && !searching) {
            AColor = selColor;
            if (!themed && AFont) AFont->SetColor(selFont);
        } else if (FLuminateSelection) {
            // A current cell gets here only while searching; it skips the tint and takes just the
            // blend with the inactive colour below. On the scale where 128 is half way, 85.333 is
            // one third and 170.667 two thirds.
            if (!current) {
                AColor = LightenColor(AColor, selColor, true);
                if (hotHere) AColor = BlendColorsVz(AColor, selColor, 85.333);
            }
            if (searching) AColor = BlendColorsVz(AColor, GetSelectionInactiveColor(), 85.333);
        } else {
            // Without the blend the selection shows in the solid selection colours.
            AColor = selColor;
            if (!themed && AFont) AFont->SetColor(selFont);
        }
    } else if (current && (focusHighlight || always)) {
        // This branch runs without focus, and focusHighlight needs focus, so it is
        // dgAlwaysShowSelection that brings the current cell here.
        if (AFont && !themed) AFont->SetColor(selFont);
        if (!themed) {
            AColor = GetSelectionInactiveColor();
            if (hotRow) AColor = BlendColorsVz(AColor, LightenColor(AColor, selColor, true), 170.667);
        }
    } else {
        // Other selected cells of an unfocused grid are tinted towards the button shadow, which
        // keeps the selection visible but subdued.
        AColor = LightenColor(AColor, clBtnShadow, false);
        if (hotHere) AColor = BlendColorsVz(AColor, selColor, 85.333);
    }
    // The search panel's hit in the current row.
    if (searching && currentRow && search->FoundColumnIndex() == DataCol) {
        // Comes last because it replaces whatever colour the branches above chose. Cells that are
        // not highlighted have already returned, so a hit is coloured only in a highlighted cell.
        AColor = BlendColorsVz(selColor, GetSelectionInactiveColor(), 170.667);
        if (AFont) AFont->SetColor(selFont);
    }
    return true;
}

TSortMarkerStyleVz TDBGridVzStyle::ResolveSortMarkerStyle(TSortMarkerStyleVz Style) const {
    // The default is replaced before the theme test, so a default that is itself theme-defined
    // still falls back to the frame when themes are off.
    if (Style == smstDefaultVz) Style = FDefaultSortMarkerStyle;
    // Markers defined by a visual theme fall back to the frame without themes.
    if ((Style == smstThemeDefinedVz && !ThemesEnabledVz()) || Style == smstDefaultVz) Style = smstFrameVz;
    return Style;
}

// These sizes go with the shapes DrawSortMarkerNew draws; change both together, or the marker will
// not fill its rectangle.
TSize TDBGridVzStyle::GetSortMarkerSize(TSortMarkerStyleVz Style) {
    switch (ResolveSortMarkerStyle(Style)) {
    case smstFrameVz: return TSize{7, 8};
    // Five rows of 9, 7, 5, 3 and 1 pixels, as the loop in DrawSortMarkerNew draws them.
    case smstSolidVz: return TSize{9, 5};
    case smstThemeDefinedVz: {
        // The theme's own arrow: its width less 2, its height and one more.
        const TPoint arrow = StyleServices()->HeaderSortArrowSize();
        return TSize{arrow.X - 2, arrow.Y + 1};
    }
    default: return TSize{8, 7};
    }
}

void TDBGridVzStyle::GetSortMarkerColors(TSortMarkerStyleVz Style, TColor DarkColor, TColor BrightColor, TColor& C1,
                                         TColor& C2, TColor& C3, bool Selected) {
    // Colours a style does not use stay clDefault. The theme's arrow leaves all three so, because
    // the theme picks its own colours.
    C1 = C2 = C3 = clDefault;
    switch (ResolveSortMarkerStyle(Style)) {
    case smstSolidVz: C1 = Selected ? GetSelectionFontColor() : BlendColorsVz(DarkColor, BrightColor, 128); break;
    case smst3DFrameVz:
        C2 = BlendColorsVz(DarkColor, cl3DDkShadow, 85);
        C3 = clWindow;
        break;
    case smstFrameVz: C2 = Selected ? GetSelectionFontColor() : BlendColorsVz(DarkColor, cl3DDkShadow, 50); break;
    default: break;
    }
}

void TDBGridVzStyle::DrawSortMarker(TCanvas* Canvas, TSortMarkerStyleVz Style, const TRect& R, bool Selected,
                                    TSortMarkerVz SortMarker, TColor DarkColor, TColor BrightColor) {
    TColor c1 = clDefault, c2 = clDefault, c3 = clDefault;
    // The style is passed on unresolved to both calls; each resolves it the same way, so the
    // colours match the shape drawn.
    GetSortMarkerColors(Style, DarkColor, BrightColor, c1, c2, c3, Selected);
    DrawSortMarkerNew(Canvas, Style, c1, c2, c3, R, SortMarker);
}

void TDBGridVzStyle::DrawSortMarkerNew(TCanvas* Canvas, TSortMarkerStyleVz Style, TColor Color1, TColor Color2,
                                       TColor Color3, const TRect& R, TSortMarkerVz SortMarker) {
    if (SortMarker == smNoneVz) return;
    // The pen colour is put back at the end, so the caller can go on drawing with its own.
    const TColor oldPen = Canvas->Pen()->Color();
    const int cx = (R.Left + R.Right) / 2;
    switch (ResolveSortMarkerStyle(Style)) {
    case smstThemeDefinedVz:
        // The style's own sort arrow of a header.
        StyleServices()->DrawHeaderSortArrow(Canvas->Handle(), TRect(R.Left, R.Top, R.Right + 1, R.Bottom + 1),
                                             SortMarker == smUpVz);
        break;
    case smstSolidVz: {
        Canvas->Pen()->SetColor(Color1);
        // Row i runs from Left + i up to but not including Left + 9 - i, since LineTo leaves out
        // its end point: 9 pixels for i = 0, 1 pixel for i = 4. Pointing up, the widest row is the
        // lowest; pointing down, the highest.
        for (int i = 0; i < 5; ++i) {
            const int y = SortMarker == smUpVz ? R.Top + 4 - i : R.Top + i;
            Canvas->MoveTo(R.Left + i, y);
            Canvas->LineTo(R.Left + 9 - i, y);
        }
        break;
    }
    case smst3DFrameVz: {
        // Color2 the shadow side, Color3 the lit one.
        if (SortMarker == smUpVz) {
            // Pointing up, the base and the right leg are lit and the left leg is in shadow.
            Canvas->Pen()->SetColor(Color3);
            Canvas->Polyline({TPoint{R.Left + 1, R.Bottom}, TPoint{R.Right, R.Bottom}, TPoint{cx + 1, R.Top - 1}});
            Canvas->Pen()->SetColor(Color2);
            Canvas->MoveTo(R.Left, R.Bottom);
            Canvas->LineTo(cx, R.Top - 1);
        } else {
            // Pointing down, the top and the left leg are in shadow and the right leg is lit, so
            // the light falls the same way in both directions.
            Canvas->Pen()->SetColor(Color2);
            Canvas->Polyline({TPoint{cx, R.Bottom}, TPoint{R.Left, R.Top}, TPoint{R.Right, R.Top}});
            Canvas->Pen()->SetColor(Color3);
            Canvas->MoveTo(cx + 1, R.Bottom);
            Canvas->LineTo(R.Right + 1, R.Top - 1);
        }
        break;
    }
    default: {
        // Polyline does not close a figure, so the first point is repeated at the end. In a 7 by 8
        // rectangle at 0,0 the upward marker runs (3,0), (7,8), (0,8) and back to (3,0).
        Canvas->Pen()->SetColor(Color2);
        if (SortMarker == smUpVz)
            Canvas->Polyline({TPoint{cx, R.Top}, TPoint{R.Right, R.Bottom}, TPoint{R.Left, R.Bottom}, TPoint{cx, R.Top}});
        else
            Canvas->Polyline({TPoint{cx, R.Bottom}, TPoint{R.Left, R.Top}, TPoint{R.Right, R.Top}, TPoint{cx, R.Bottom}});
        break;
    }
    }
    Canvas->Pen()->SetColor(oldPen);
}

// Enlarges the rectangle so that the theme element's own border falls outside the cell. The split
// button has a border on all four sides and grows by one pixel each way whatever the flags say;
// other elements grow by two at the bottom or right. A cell 0,0,100,20 becomes -1,-1,101,21 in the
// first case and 0,0,102,22 in the second with both flags set.
void TDBGridVzStyle::GetThemeTitleFillRect(TRect& Rect, bool IncVertBoundary, bool IncHorzBoundary) {
    if (FThemeTitleFillElement == gtfeSplitButtonVz) {
        Rect = TRect{Rect.Left - 1, Rect.Top - 1, Rect.Right + 1, Rect.Bottom + 1};
        return;
    }
    if (IncHorzBoundary) Rect.Bottom += 2;
    if (IncVertBoundary) Rect.Right += 2;
}

void TDBGridVzStyle::DrawCustomStyleCellBackground(TCustomDBGridVz*, TCanvas* Canvas, const TRect&, bool,
                                                   TGridDrawState, TColor Color, TGridCellFillStyleVz, const TRect& ARect) {
    // No custom styles on this desktop: the plain fill.
    Canvas->Brush()->SetColor(Color);
    Canvas->FillRect(ARect);
}

namespace {
// Clips a canvas to a rectangle for the scope (nothing for an empty one).
class TFixedCellClipVz {
public:
    TFixedCellClipVz(TCanvas* C, const TRect& R) : FCanvas(C) {
        // An empty rectangle leaves FDC null, which tells the destructor that there is nothing to
        // restore.
        if (R.IsEmpty()) return;
        FDC = C->Handle();
        FSaved = FDC->SaveDC();
        // Intersecting narrows the clip already in force, so drawing cannot spread beyond what the
        // caller had allowed.
        FDC->IntersectClipRect(R);
    }
    ~TFixedCellClipVz() {
        if (!FDC) return;
        FDC->RestoreDC(FSaved);
        // RestoreDC brings back the whole saved state, drawing objects as well as the clip, so the
        // canvas is refreshed rather than left relying on what it selected in between.
        FCanvas->Refresh();
    }
    // A copy would restore the same saved state a second time.
    TFixedCellClipVz(const TFixedCellClipVz&) = delete;
    TFixedCellClipVz& operator=(const TFixedCellClipVz&) = delete;

private:
    TCanvas* FCanvas;
    HDC FDC = nullptr;
    int FSaved = 0;
};

// The end point is not drawn, and the pen keeps the new colour, so a caller that needs the old one
// must save it.
void LineVz(TCanvas* C, TColor Color, int X1, int Y1, int X2, int Y2) {
    C->Pen()->SetColor(Color);
    C->MoveTo(X1, Y1);
    C->LineTo(X2, Y2);
}
}  // namespace

// Takes one of three ways: title look, theme element, or a fill built up from lines and frame.
// InsideRect returns the area left for the content, and State.FontColor may come back changed. In
// the last way each line or frame drawn is cut off InsideRect before the next step, so the order
// of the steps matters.
void TDBGridVzStyle::DrawFixedCellBackground(TCustomDBGridVz* Grid, TCanvas* Canvas, TDBGridDrawFixedStateVz& State,
                                             TGridDrawState, TRect& InsideRect, bool DrawFill, const TRect& ARect) {
    InsideRect = ARect;
    // The clip lasts until the method returns, on each of its paths, and is lifted by the
    // destructor.
    const TFixedCellClipVz clip(Canvas, State.ClipRect);
    if (State.TitleLook) {
        DrawTitleFill(Grid, Canvas, State, ARect);
        if (IsCustomStyleActiveVz()) {
            // The custom style's text colour of a fixed cell of this fill in this state, when it has one.
            const int kind = State.FillStyle == cfstThemedVz ? 1 : State.FillStyle == cfstGradientVz ? 3 : 2;
            // clNone marks a colour the style did not supply; the font colour is taken over only
            // when it differs from that.
            TColor fill = clNone, font = clNone, g1 = clNone, g2 = clNone;
            Grid->GetThemedCellColors(fill, font, g1, g2, kind, State.HotTrack || State.Selected, State.Pressed);
            if (font != clNone) State.FontColor = font;
        }
        return;
    }
    const TColor pen = Canvas->Pen()->Color();
    Canvas->Brush()->SetColor(State.FillColor);
    if (State.FillStyle == cfstThemedVz) {
        // The theme's element, its own border pushed out of the cell unless the fill keeps the lines.
        TRect fill = ARect;
        TRect elementClip = ARect;
        if (State.VertBorderInFillStyle && State.HorzBorderInFillStyle) {
            elementClip = TRect();
        } else if (State.DrawByThemesOverLines) {
            GetThemeTitleFillRect(fill, !State.VertBorderInFillStyle, !State.HorzBorderInFillStyle);
            elementClip = TRect();
        } else {
            // Here elementClip stays the cell itself while fill grows past it, unlike the two
            // cases above, which pass an empty clip.
            GetThemeTitleFillRect(fill, !State.VertBorderInFillStyle, !State.HorzBorderInFillStyle);
        }
        Grid->FillFixedCellBackground(Canvas, 1, fill, State.Pressed, State.HotTrack || State.Selected, elementClip,
                                      State.The3DRect, State.Selected, State.StartGradientColor);
        // A cell 0,0,100,20 leaves 2,1,98,19 for the content, and 2,1,98,18 when the fill contains
        // the horizontal border.
        InsideRect = TRect{ARect.Left + 2, ARect.Top + 1, ARect.Right - 2, ARect.Bottom - 1};
        if (State.HorzBorderInFillStyle) InsideRect.Bottom -= 1;
        Canvas->Pen()->SetColor(pen);
        return;
    }
    if (State.HorzBorderInFillStyle && State.HorzLineColor != clNone) {
        // The line takes the lowest pixel row, which is then cut off so that the frame and fill
        // below do not paint over it.
        LineVz(Canvas, State.HorzLineColor, InsideRect.Left, InsideRect.Bottom - 1, InsideRect.Right, InsideRect.Bottom - 1);
        InsideRect.Bottom -= 1;
    }
    const bool raised = !(Grid->Flat() || State.FillStyle == cfstGradientVz);
    const bool border = State.VertBorderInFillStyle || State.HorzBorderInFillStyle;
    if (State.The3DRect) {
        if (border) {
            // With a border in the fill, just the top and bottom are given up to the frame; the
            // sides stay part of the fill, and the separator is drawn on the right afterwards.
            Grid->Draw3DCellFrame(Canvas, InsideRect, State.Pressed, false, false, false, !raised);
            InsideRect.Top += 1;
            InsideRect.Bottom -= 1;
        } else {
            Grid->Draw3DCellFrame(Canvas, InsideRect, State.Pressed, false, true, raised, !raised);
            InsideRect.Top += 1;
            InsideRect.Bottom -= 1;
            InsideRect.Left += 1;
            if (raised) {
                InsideRect.Right -= 1;
            } else if (State.FillStyle == cfstSolidVz) {
                // A flat solid cell has its last column painted in the fill colour and taken out
                // of InsideRect; a gradient keeps that column so that the fill reaches the edge.
                LineVz(Canvas, State.FillColor, InsideRect.Right - 1, InsideRect.Top, InsideRect.Right - 1,
                       InsideRect.Bottom);
                InsideRect.Right -= 1;
            }
        }
    }
    Canvas->Brush()->SetColor(State.FillColor);
    // DrawFill counts only on this path: without it the lines and frame are still drawn and
    // InsideRect still shrinks. The title and theme paths fill regardless.
    if (DrawFill) {
        Grid->FillFixedCellBackground(Canvas, State.FillStyle == cfstGradientVz ? 3 : 2, InsideRect, State.Pressed,
                                      State.HotTrack || State.Selected, TRect(), State.The3DRect, State.Selected,
                                      State.StartGradientColor);
    }
    if (State.VertBorderInFillStyle && State.VertLineColor != clNone) {
        // Drawn after the fill, which would otherwise cover it, and two pixels short at both ends.
        LineVz(Canvas, State.VertLineColor, InsideRect.Right - 1, InsideRect.Top + 2, InsideRect.Right - 1,
               InsideRect.Bottom - 2);
        InsideRect.Right -= 1;
    }
    Canvas->Pen()->SetColor(pen);
}

// The fill comes first and the edges are drawn over it. A themed style with themes switched off
// ends up with the solid fill in State.FillColor.
void TDBGridVzStyle::DrawTitleFill(TCustomDBGridVz* Grid, TCanvas* C, const TDBGridDrawFixedStateVz& State,
                                   const TRect& R) {
    const bool hot = State.HotTrack || State.Selected;
    C->Brush()->SetColor(State.FillColor);
    if (State.FillStyle == cfstThemedVz && ThemesEnabledVz()) {
        // The desktop style's header section, which draws its own edges.
        Grid->FillFixedCellBackground(C, 1, R, State.Pressed, hot, R, false, false, State.StartGradientColor);
        return;
    }
    const bool gradient = State.FillStyle == cfstGradientVz;
    if (gradient) Grid->FillFixedCellBackground(C, 3, R, State.Pressed, hot, R, false, false, State.StartGradientColor);
    else C->FillRect(R);
    const bool raised = State.The3DRect && !Grid->Flat();
    // Swapping the two colours makes a pressed title look sunken with the same drawing steps.
    const TColor lit = State.Pressed ? clBtnShadow : clBtnHighlight, shade = State.Pressed ? clBtnHighlight : clBtnShadow;
    if (State.VertBorderInFillStyle) {
        // The border in the fill: the raised frame keeps its top and bottom edges, and a separator
        // in the titles' line colour stands at the right, two pixels short of both ends, beside a
        // light edge at the left.
        if (raised) {
            LineVz(C, lit, R.Left, R.Top, R.Right, R.Top);
            if (!gradient) LineVz(C, shade, R.Left, R.Bottom - 1, R.Right, R.Bottom - 1);
        }
        LineVz(C, State.VertLineColor, R.Right - 1, R.Top + 2, R.Right - 1, R.Bottom - 2);
        if (raised && !gradient) LineVz(C, clBtnHighlight, R.Left, R.Top + 2, R.Left, R.Bottom - 2);
        return;
    }
    if (!raised) return;
    // Raised edge: light top-left, shadow bottom-right (pressed: the other way round); a gradient
    // keeps only its light top-left edge.
    C->Pen()->SetColor(lit);
    // The light line goes up the left side and along the top. The shadow line is drawn second and
    // takes the bottom-left corner; it ends at Left - 1 because LineTo leaves out its end point,
    // so the pixel at Left is still painted.
    C->MoveTo(R.Left, R.Bottom - 1);
    C->LineTo(R.Left, R.Top);
    C->LineTo(R.Right - 1, R.Top);
    if (gradient) return;
    C->Pen()->SetColor(shade);
    C->MoveTo(R.Right - 1, R.Top);
    C->LineTo(R.Right - 1, R.Bottom - 1);
    C->LineTo(R.Left - 1, R.Bottom - 1);
}

// Packs the title's parameters into a fixed-cell state and hands it to DrawFixedCellBackground. As
// TitleLook is set, the drawing is done by DrawTitleFill, and InsideRect comes back as the whole
// of ARect.
void TDBGridVzStyle::DrawTitleCellBackground(TCustomDBGridVz* Grid, TColumnVz*, const TRect& ClipRect,
                                             TDBGridDrawTitleCellParamsVz* Params, TGridDrawState CellState,
                                             TRect& InsideRect, bool DrawFill, const TRect& ARect, TCanvas* Canvas) {
    TDBGridTitleParamsVz* titles = Grid->TitleParams();
    TDBGridDrawFixedStateVz st;
    st.ClipRect = ClipRect;
    st.Pressed = Params->Down;
    st.Selected = Params->CellMultiSelected;
    st.HotTrack = CellState.Contains(gdHotTrack);
    st.The3DRect = Params->Draw3DBorder;
    st.FillStyle = titles->GetActualFillStyle();
    st.FillColor = Params->Color;
    st.StartGradientColor = Params->SecondColor;
    st.EndGradientColor = clDefault;
    st.DrawByThemesOverLines = Params->DrawByThemesOverLines;
    st.FontColor = Params->Font()->Color();
    st.VertBorderInFillStyle = Params->VertBorderInFillStyle;
    st.HorzBorderInFillStyle = Params->HorzBorderInFillStyle;
    st.HorzLineColor = titles->GetHorzLineColor();
    st.VertLineColor = titles->GetVertLineColor();
    st.TitleLook = true;
    DrawFixedCellBackground(Grid, Canvas, st, CellState, InsideRect, DrawFill, ARect);
    // The state's font colour may have been replaced by the custom style; it is copied to both the
    // canvas and the parameters so that text drawn from either one matches the fill.
    if (IsCustomStyleActiveVz()) {
        Canvas->Font()->SetColor(st.FontColor);
        Params->Font()->SetColor(st.FontColor);
    }
}

namespace {
class TDBGridVzStylePartVz : public TGridEnvironmentPartVz {
public:
    // The cast copies just the settings part of the style, so the saved value holds neither the
    // object nor its list of grids.
    std::any Save() const override { return static_cast<const TDBGridVzStyleSettingsVz&>(*Style); }
    void Restore(const std::any& Saved) override {
        // Settings are assigned into the existing object, so pointers from DBGridVzDefaultStyle
        // and the registered grids stay valid. An empty saved value resets the settings to their
        // defaults.
        static_cast<TDBGridVzStyleSettingsVz&>(*Style) =
            Saved.has_value() ? std::any_cast<const TDBGridVzStyleSettingsVz&>(Saved) : TDBGridVzStyleSettingsVz();
    }
    TOwned<TDBGridVzStyle> Style = NewOwned<TDBGridVzStyle>(nullptr);
};
}  // namespace

// The environment part owns the style; callers must not delete it.
TDBGridVzStyle* DBGridVzDefaultStyle() { return GridEnvironmentVz().Part<TDBGridVzStylePartVz>().Style.get(); }

// ---- unit routines -----------------------------------------------------------------------------

String GetComponentPathNameVz(TComponent* Component) {
    // Null gives an empty string, and a form gives its class name. Otherwise the owners' names are
    // joined by dots up to the nearest form, whose class name goes in front: Edit1 owned by Frame1
    // on a TForm1 gives "TForm1Frame1.Edit1". Without a form among the owners the path is made of
    // names alone.
    if (!Component) return String();
    if (dynamic_cast<TCustomForm*>(Component)) return Component->ClassName();
    String path = Component->Name();
    TComponent* o = Component->Owner();
    while (o && !dynamic_cast<TCustomForm*>(o)) {
        path = o->Name() + u"."_S + path;
        o = o->Owner();
    }
    if (o) path = o->ClassName() + path;
    return path;
}

// Keeps the top-left corner and swaps width and height: 10,20,110,50 (100 by 30) becomes
// 10,20,40,120 (30 by 100).
void TransposeRectVz(TRect& Rect) {
    const int w = Rect.Right - Rect.Left, h = Rect.Bottom - Rect.Top;
    Rect.Right = Rect.Left + h;
    Rect.Bottom = Rect.Top + w;
}

namespace {
// The busy cursor's nesting, a part of the grid environment: put back to a count of none, it also
// gives the screen back the cursor it had before the first start.
class TWaitCursorPartVz : public TGridEnvironmentPartVz {
public:
    int Count = 0;
    // The cursor to go back to; it has meaning only while a start is still open.
    TCursor Saved = crDefault;

    std::any Save() const override { return std::pair<int, TCursor>(Count, Saved); }
    void Restore(const std::any& State) override {
        const auto [count, saved] =
            State.has_value() ? std::any_cast<std::pair<int, TCursor>>(State) : std::pair<int, TCursor>(0, crDefault);
        // Must run before the fields are overwritten, as it needs the current count and cursor.
        // Restoring to a count above zero leaves the screen's cursor alone.
        if (Count > 0 && count == 0 && Screen) Screen->SetCursor(Saved);
        Count = count;
        Saved = saved;
    }
};

TWaitCursorPartVz& WaitCursor() { return GridEnvironmentVz().Part<TWaitCursorPartVz>(); }
}  // namespace

void StartWaitCursorVz() {
    TWaitCursorPartVz& w = WaitCursor();
    // Only the outermost start saves the cursor; a nested one would save the hourglass and leave
    // it showing for good.
    if (w.Count == 0 && Screen) {
        w.Saved = Screen->Cursor();
        Screen->SetCursor(crHourGlass);
    }
    ++w.Count;
}

void StopWaitCursorVz() {
    TWaitCursorPartVz& w = WaitCursor();
    // A stop without a start is ignored, so the count cannot go below zero and upset the next
    // pair.
    if (w.Count <= 0) return;
    // After two starts the first stop merely lowers the count to 1; the second brings it to 0 and
    // puts the saved cursor back.
    if (--w.Count == 0 && Screen) Screen->SetCursor(w.Saved);
}

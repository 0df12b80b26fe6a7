// The draw style all data grids share: selection colours, the look of sort markers, the focus frame
// and the timings of the loading overlay. Grids register with it and relay out when it changes. The
// unit routines beside it: the component path that names a grid's layout section, a rectangle
// transposition and the nested busy cursor.
#pragma once

#include "grid/base/buttonpaintvz.h"
#include "platform/gui/graphics.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/types.h"
#include "platform/rtl/classes.h"

#include <vector>

class TCanvas;
class TCustomDBGridVz;
class TColumnVz;
class TDBGridDrawTitleCellParamsVz;
class TFont;
struct TCellAreaTypeVz;
struct TDBGridDrawFixedStateVz;
enum TGridCellFillStyleVz : int;
enum TSortMarkerVz : int;

// The theme element a themed title is filled with: a header item or a tool-bar split button.
enum TGridThemeTitleFillElementVz : int { gtfeHeaderItemVz, gtfeSplitButtonVz };

enum TSortMarkerStyleVz : int {
    smstDefaultVz, smstClassicVz, smstFrameVz, smst3DFrameVz, smstSolidVz, smstThemeDefinedVz
};

using TDBGridVzGetColorEvent = TEvent<void(TCustomDBGridVz* Grid, TColor& Color)>;

// The style's settings and its event, one copyable set (the grid environment saves and restores
// those of the default style).
struct TDBGridVzStyleSettingsVz {
    TDBGridVzGetColorEvent OnGetSubtitleRowColor;

protected:
    int FDataCellHorzOffset = -1;
    TSortMarkerStyleVz FDefaultSortMarkerStyle = smstFrameVz;
    int FFinishLoadingStatusRenderDuration = 500;
    int FStartLoadingStatusRenderDuration = 300;
    bool FGradientEnabledInClassicTheme = false;
    bool FIsDrawFocusRect = true;
    bool FIsDrawFocusRectStored = false;
    bool FLuminateSelection = true;
    TColor FSelectionColor = clDefault;
    TColor FSelectionFontColor = clDefault;
    TColor FSelectionInactiveColor = clDefault;
    TSortMarkerStyleVz FSortMarkerStyle = smstDefaultVz;
    unsigned FTitleStartColumnMovingAnimationTime = 120;
    unsigned FTitleFinishColumnMovingAnimationTime = 150;
    TGridThemeTitleFillElementVz FThemeTitleFillElement = gtfeHeaderItemVz;
};

class TDBGridVzStyle : public TComponent, public TDBGridVzStyleSettingsVz {
    SDELKA_CLASS(TDBGridVzStyle, TComponent)
protected:
    explicit TDBGridVzStyle(TComponent* AOwner);
    ~TDBGridVzStyle() override = default;
    // The grids that use the style go back to the shared one, the last registered first.
    void BeforeDestruction() override;

public:
    // ---- grids told of a change
    void AddChangeNotification(TCustomDBGridVz* Grid);
    void RemoveChangeNotification(TCustomDBGridVz* Grid);
    bool GridInChangeNotification(TCustomDBGridVz* Grid) const;
    void Changed();

    // ---- properties
    int DataCellHorzOffset() const { return FDataCellHorzOffset; }
    void SetDataCellHorzOffset(int Value) { FDataCellHorzOffset = Value; }
    TSortMarkerStyleVz DefaultSortMarkerStyle() const { return FDefaultSortMarkerStyle; }
    void SetDefaultSortMarkerStyle(TSortMarkerStyleVz Value) { FDefaultSortMarkerStyle = Value; }
    int FinishLoadingStatusRenderDuration() const { return FFinishLoadingStatusRenderDuration; }
    void SetFinishLoadingStatusRenderDuration(int Value) { FFinishLoadingStatusRenderDuration = Value; }
    int StartLoadingStatusRenderDuration() const { return FStartLoadingStatusRenderDuration; }
    void SetStartLoadingStatusRenderDuration(int Value) { FStartLoadingStatusRenderDuration = Value; }
    bool GradientEnabledInClassicTheme() const { return FGradientEnabledInClassicTheme; }
    void SetGradientEnabledInClassicTheme(bool Value);
    bool IsDrawFocusRect() const;
    // Whether the grids frame their focused cell: IsDrawFocusRect.
    virtual bool IsDrawFocusFrame() { return IsDrawFocusRect(); }
    void SetIsDrawFocusRect(bool Value);
    bool LuminateSelection() const { return FLuminateSelection; }
    void SetLuminateSelection(bool Value);
    TColor SelectionColor() const { return FSelectionColor; }
    void SetSelectionColor(TColor Value);
    TColor SelectionFontColor() const { return FSelectionFontColor; }
    void SetSelectionFontColor(TColor Value);
    TColor SelectionInactiveColor() const { return FSelectionInactiveColor; }
    void SetSelectionInactiveColor(TColor Value) { FSelectionInactiveColor = Value; }
    TSortMarkerStyleVz SortMarkerStyle() const { return FSortMarkerStyle; }
    void SetSortMarkerStyle(TSortMarkerStyleVz Value);
    unsigned TitleStartColumnMovingAnimationTime() const { return FTitleStartColumnMovingAnimationTime; }
    unsigned TitleFinishColumnMovingAnimationTime() const { return FTitleFinishColumnMovingAnimationTime; }
    void SetTitleStartColumnMovingAnimationTime(unsigned Value) { FTitleStartColumnMovingAnimationTime = Value; }
    void SetTitleFinishColumnMovingAnimationTime(unsigned Value) { FTitleFinishColumnMovingAnimationTime = Value; }

    // ---- colours
    virtual TColor GetSelectionColor();
    virtual TColor GetSelectionFontColor();
    virtual TColor GetSelectionInactiveColor();
    virtual TColor GetColumnColor(TColumnVz* Column);
    virtual TColor GetColumnFontColor(TColumnVz* Column, bool Selected);
    virtual TColor GetSubtitleRowColor(TCustomDBGridVz* Grid);
    TColor DefaultGetSubtitleRowColor(TCustomDBGridVz* Grid);
    virtual int GetDataCellHorzOffset() { return FDataCellHorzOffset < 0 ? 3 : FDataCellHorzOffset; }
    // A cell colour lit toward GlassColor (Ungray: a grey colour takes the glass colour's tint), as
    // the highlighted cells are.
    virtual TColor LightenColor(TColor Color, TColor GlassColor, bool Ungray);
    // The tree signs' look where the grid leaves it to the desktop: themed while themes are on.
    virtual TTreeViewGlyphStyleVz GetActualTreeGlyphStyle();
    // The grouping panel's colour where the panel has none of its own: the face of buttons.
    virtual TColor GetGroupPanelColor(TCustomDBGridVz* Grid);
    // The colours of a selected cell outside the data (titles, filter row, indicator, footers): the
    // title-like areas take a dark highlight with white text, the others the selection colours (a
    // grey without the focus). False, and nothing changed, when the cell is not selected.
    virtual bool GetCellHighlightColors(TCustomDBGridVz* Grid, TFont* AFont, TColor& AColor, bool Selected,
                                        const TCellAreaTypeVz& AreaType);

    // The colours of a data cell: the cell of the current record under the focus takes the solid
    // selection colours, the other highlighted cells (records in the selection, the rest of the
    // current row with dghRowHighlight) the selection colour blended into their own with
    // LuminateSelection, a grey tint without the focus. Selected: the record or cell is in the grid's
    // selection. True when the cell is drawn as highlighted; State then holds gdSelected.
    virtual bool GetDataCellHighlightColors(TCustomDBGridVz* Grid, int ACol, TFont* AFont, TColor& AColor,
                                            bool Selected, TGridDrawState& State, const String& Text, int DataRow,
                                            int DataCol, int ARow);

    TGridThemeTitleFillElementVz ThemeTitleFillElement() const { return FThemeTitleFillElement; }
    void SetThemeTitleFillElement(TGridThemeTitleFillElementVz Value) { FThemeTitleFillElement = Value; }
    // A themed fill's rectangle: grown so that the element's own border falls outside the cell
    // (a split button on every side; a header item 2 pixels right and down, as asked).
    void GetThemeTitleFillRect(TRect& Rect, bool IncVertBoundary, bool IncHorzBoundary);

    // ---- fixed cells
    // Without a custom style ARect is filled with Color.
    virtual void DrawCustomStyleCellBackground(TCustomDBGridVz* Grid, TCanvas* Canvas, const TRect& ClipRect,
                                               bool Pressed, TGridDrawState State, TColor Color,
                                               TGridCellFillStyleVz FillStyle, const TRect& ARect);
    // The background of a fixed cell (titles, indicator, footers) by the record's fill style: the
    // theme's element, or a plain or graded fill with its raised or flat frame and the lines that
    // belong to the fill. InsideRect: what is left inside the frame for the content. A record in
    // the titles' look (TitleLook) is painted by DrawTitleFill and keeps the whole cell; under a
    // custom style its FontColor becomes the style's text colour for it.
    virtual void DrawFixedCellBackground(TCustomDBGridVz* Grid, TCanvas* Canvas, TDBGridDrawFixedStateVz& State,
                                         TGridDrawState CellState, TRect& InsideRect, bool DrawFill,
                                         const TRect& ARect);
    // The background of a title box (a column's title or a super-title, Column nil then): the
    // fixed-cell record built from its draw parameters, in the titles' look, painted by
    // DrawFixedCellBackground. Under a custom style the canvas font and the parameters' font take
    // the record's resulting text colour.
    virtual void DrawTitleCellBackground(TCustomDBGridVz* Grid, TColumnVz* Column, const TRect& ClipRect,
                                         TDBGridDrawTitleCellParamsVz* Params, TGridDrawState CellState,
                                         TRect& InsideRect, bool DrawFill, const TRect& ARect, TCanvas* Canvas);
    // The titles' look of a fixed-cell record (the title boxes and the corner over the indicator):
    // the theme's header section in R; else the plain or graded fill with, raised, a one-pixel
    // frame (light top-left, the other way round while pressed; a gradient keeps its light edges
    // only), or with the border in the fill the frame's top and bottom and a separator in the
    // vertical line colour at the right.
    void DrawTitleFill(TCustomDBGridVz* Grid, TCanvas* Canvas, const TDBGridDrawFixedStateVz& State, const TRect& R);

    // ---- sort markers
    TSortMarkerStyleVz ResolveSortMarkerStyle(TSortMarkerStyleVz Style) const;
    virtual TSize GetSortMarkerSize(TSortMarkerStyleVz Style);
    // The marker's shape in Rect (its size from GetSortMarkerSize) in the colours of
    // GetSortMarkerColors; the pen colour is kept.
    void DrawSortMarker(TCanvas* Canvas, TSortMarkerStyleVz Style, const TRect& Rect, bool Selected,
                        TSortMarkerVz SortMarker, TColor DarkColor, TColor BrightColor);
    // The colours a marker's shape is drawn in, from the grid lines' dark and bright colours
    // (clDefault for those the style does not use): the solid fill in C1; the frame, or the shadow
    // side of the 3D frame, in C2; the 3D frame's lit side in C3.
    virtual void GetSortMarkerColors(TSortMarkerStyleVz Style, TColor DarkColor, TColor BrightColor, TColor& C1,
                                     TColor& C2, TColor& C3, bool Selected);
    // The marker's shape in the colours given.
    virtual void DrawSortMarkerNew(TCanvas* Canvas, TSortMarkerStyleVz Style, TColor Color1, TColor Color2,
                                   TColor Color3, const TRect& Rect, TSortMarkerVz SortMarker);

private:
    std::vector<TCustomDBGridVz*> FGrids;
};

// The style every data grid shares; made on first use, freed at exit (it lives in the grid
// environment, which puts its settings back, the object staying the same).
TDBGridVzStyle* DBGridVzDefaultStyle();

// "FormClassName" + owners' names up to the form, each followed by ".", + the component's name
// (a grid G on a frame F on a form of class T1 gives T1F.G); a form gives its class name.
String GetComponentPathNameVz(TComponent* Component);
// Keeps Left and Top; the width and height change places.
void TransposeRectVz(TRect& Rect);
// Nested busy cursor: the first start saves the screen's cursor, the last stop puts it back.
void StartWaitCursorVz();
void StopWaitCursorVz();

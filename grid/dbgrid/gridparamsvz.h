// The appearance objects of the data grid: the titles, the indicator column and the footers. Each
// value follows the grid until it is set: a colour of clDefault reads as the grid's colour, a value
// with a stored flag reads as the grid's rule while not stored, and an owned font follows the
// grid's font while ParentFont is on (a change made to it by anything else turns ParentFont off).
#pragma once

#include "grid/base/buttonpaintvz.h"
#include "grid/base/gridsvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/classes.h"

#include <vector>

class TCustomDBGridVz;
class TCustomImageList;
class TPopupMenu;
enum TSortMarkerStyleVz : int;

enum TGridCellFillStyleVz : int { cfstDefaultVz, cfstSolidVz, cfstGradientVz, cfstThemedVz };

// The common part: the grid, a repaint or relayout of it, and the owned font with ParentFont.
class TDBGridParamsBaseVz : public TPersistent {
    SDELKA_CLASS(TDBGridParamsBaseVz, TPersistent)
public:
    ~TDBGridParamsBaseVz() override;
    static void Published(TPublished<TDBGridParamsBaseVz>& P);
    explicit TDBGridParamsBaseVz(TCustomDBGridVz* AGrid);
    TCustomDBGridVz* Grid() const { return FGrid; }

    TFont* Font() { return &FFont; }
    void SetFont(TFont* Value) { FFont.Assign(Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    // The grid's font changed: a font that follows it takes the new one silently.
    void RefreshDefaultFont();
    // The fill and the line colours (clDefault: the grid lines' dark colour).
    TGridCellFillStyleVz FillStyle() const { return FFillStyle; }
    void SetFillStyle(TGridCellFillStyleVz Value);
    TColor HorzLineColor() const { return FHorzLineColor; }
    void SetHorzLineColor(TColor Value);
    TColor VertLineColor() const { return FVertLineColor; }
    void SetVertLineColor(TColor Value);
    TColor GetHorzLineColor();
    TColor GetVertLineColor();
    // What clDefault stands for: the grid lines' dark colour.
    TColor DefaultHorzLineColor();
    TColor DefaultVertLineColor();
    // Horizontal and vertical lines follow dgRowLines and dgColLines until set.
    bool HorzLines();
    void SetHorzLines(bool Value);
    bool HorzLinesStored() const { return FHorzLinesStored; }
    void SetHorzLinesStored(bool Value);
    bool VertLines();
    void SetVertLines(bool Value);
    bool VertLinesStored() const { return FVertLinesStored; }
    void SetVertLinesStored(bool Value);

protected:
    // A line setting changed: a repaint here.
    virtual void LinesChanged() { Repaint(); }
    void AssignLines(TDBGridParamsBaseVz* Source);
    void Repaint();
    void Relayout();
    virtual void OwnFontChanged() { Relayout(); }
    bool GridLoading() const;

    TCustomDBGridVz* FGrid;  // owner
    TFont FFont;
    bool FParentFont = true;
    bool FFontSyncing = false;
    TGridCellFillStyleVz FFillStyle = cfstDefaultVz;
    TColor FHorzLineColor = clDefault;
    TColor FVertLineColor = clDefault;
    bool FHorzLines = true;
    bool FHorzLinesStored = false;
    bool FVertLines = true;
    bool FVertLinesStored = false;
};

// The part titles and the indicator share: a colour that follows the grid's fixed colour until
// set, a fill style, line colours that follow the grid lines' dark colour, and horizontal and
// vertical lines that follow dgRowLines and dgColLines until set.
class TDBGridLinedParamsVz : public TDBGridParamsBaseVz {
    SDELKA_CLASS(TDBGridLinedParamsVz, TDBGridParamsBaseVz)
public:
    ~TDBGridLinedParamsVz() override;
    static void Published(TPublished<TDBGridLinedParamsVz>& P);
    explicit TDBGridLinedParamsVz(TCustomDBGridVz* AGrid) : TDBGridParamsBaseVz(AGrid) {}

    TColor Color();
    void SetColor(TColor Value);
    bool ColorStored() const { return FColorStored; }
    void SetColorStored(bool Value);

protected:
    void AssignLined(TDBGridLinedParamsVz* Source);

private:
    TColor FColor = clDefault;
    bool FColorStored = false;
};

class TDBGridTitleParamsVz : public TDBGridLinedParamsVz {
    SDELKA_CLASS(TDBGridTitleParamsVz, TDBGridLinedParamsVz)
public:
    static void Published(TPublished<TDBGridTitleParamsVz>& P);
    explicit TDBGridTitleParamsVz(TCustomDBGridVz* AGrid) : TDBGridLinedParamsVz(AGrid) {}
    void Assign(TPersistent* Source) override;

    TGridCellFillStyleVz GetActualFillStyle();
    bool MultiTitle() const { return FMultiTitle; }
    void SetMultiTitle(bool Value);
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value);
    int RowLines() const { return FRowLines; }
    void SetRowLines(int Value);
    int VTitleMargin() const { return FVTitleMargin; }
    void SetVTitleMargin(int Value);
    TSortMarkerStyleVz SortMarkerStyle();
    void SetSortMarkerStyle(TSortMarkerStyleVz Value);
    bool SortMarkerStyleStored() const { return FSortMarkerStyleStored; }
    // Stored: the style's marker style now becomes the title's own; not stored: the style's again.
    void SetSortMarkerStyleStored(bool Value);
    bool BorderInFillStyle() const { return FBorderInFillStyle; }
    void SetBorderInFillStyle(bool Value);
    // The top colour of a gradient fill: the grid's colour until set.
    TColor SecondColor();
    void SetSecondColor(TColor Value);
    bool SecondColorStored() const { return FSecondColorStored; }
    void SetSecondColorStored(bool Value);
    virtual TColor DefaultSecondColor();
    // The menu of the titles of columns without a title menu of their own; forgotten when it is freed.
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);
    // The images of the column titles: the grid's TitleImages (streamed under that name), watched
    // for changes and forgotten when freed; setting them lays the grid out again.
    TCustomImageList* Images() const;
    void SetImages(TCustomImageList* Value);

protected:
    void OwnFontChanged() override;
    // The multi-level titles lay their lines out: a relayout then.
    void LinesChanged() override;

private:
    bool FMultiTitle = false;
    int FRowHeight = 0;
    int FRowLines = 0;
    int FVTitleMargin = 10;
    int FSortMarkerStyle = 0;
    bool FSortMarkerStyleStored = false;
    bool FBorderInFillStyle = false;
    TColor FSecondColor = clDefault;
    bool FSecondColorStored = false;
    TWeakRef<TPopupMenu> FPopupMenu;
};

class TDBGridIndicatorParamsVz : public TDBGridLinedParamsVz {
    SDELKA_CLASS(TDBGridIndicatorParamsVz, TDBGridLinedParamsVz)
public:
    static void Published(TPublished<TDBGridIndicatorParamsVz>& P);
    explicit TDBGridIndicatorParamsVz(TCustomDBGridVz* AGrid) : TDBGridLinedParamsVz(AGrid) {}
    void Assign(TPersistent* Source) override;

    // Every how many records a row number is shown; a step below 1 counts as 1.
    int RecNoShowStep() const { return FRecNoShowStep; }
    void SetRecNoShowStep(int Value);
    // The fill the indicator's cells take: the titles' default keyed on dghFixed3D, else the one set
    // (a gradient only with themes or GradientEnabledInClassicTheme).
    TGridCellFillStyleVz GetActualFillStyle();

private:
    int FRecNoShowStep = 1;
};

class TDBGridFooterParamsVz : public TDBGridParamsBaseVz {
    SDELKA_CLASS(TDBGridFooterParamsVz, TDBGridParamsBaseVz)
public:
    static void Published(TPublished<TDBGridFooterParamsVz>& P);
    explicit TDBGridFooterParamsVz(TCustomDBGridVz* AGrid) : TDBGridParamsBaseVz(AGrid) {}
    void Assign(TPersistent* Source) override;

    // The grid's colour while not set.
    TColor Color();
    void SetColor(TColor Value);
    bool ColorSet() const { return FColor != clDefault; }
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value);
    int RowLines() const { return FRowLines; }
    void SetRowLines(int Value);
    // The fill the footer cells take: as the indicator's, the default keyed on dghFooter3D.
    TGridCellFillStyleVz GetActualFillStyle();
    // The heights the layout computed for each footer row.
    std::vector<int>& CalculatedRowHeights() { return FCalculatedRowHeights; }

private:
    TColor FColor = clDefault;
    int FRowHeight = 0;
    int FRowLines = 0;
    std::vector<int> FCalculatedRowHeights;
};

// The tree of a tree-mode memory table shown in the grid: the glyph style of its expand signs and
// whether the tree lines are drawn.
class TGridTreeViewParamsVz : public TPersistent {
    SDELKA_CLASS(TGridTreeViewParamsVz, TPersistent)
public:
    static void Published(TPublished<TGridTreeViewParamsVz>& P);
    explicit TGridTreeViewParamsVz(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    TCustomDBGridVz* Grid() const { return FGrid; }
    TTreeViewGlyphStyleVz GlyphStyle() const { return FGlyphStyle; }
    void SetGlyphStyle(TTreeViewGlyphStyleVz Value);
    // The style the signs are drawn in: the one set, or the classic one (no visual themes here).
    TTreeViewGlyphStyleVz GetActualGlyphStyle() const;
    bool ShowTreeLines() const { return FShowTreeLines; }
    void SetShowTreeLines(bool Value);
    void Assign(TPersistent* Source) override;

private:
    TCustomDBGridVz* FGrid;  // owner
    TTreeViewGlyphStyleVz FGlyphStyle = tvgsDefaultVz;
    bool FShowTreeLines = true;
};

// The grid's background picture, which can leave the titles, the indicator and the footers out.
class TDBGridBackgroundDataVz : public TGridBackgroundDataVz {
    SDELKA_CLASS(TDBGridBackgroundDataVz, TGridBackgroundDataVz)
public:
    static void Published(TPublished<TDBGridBackgroundDataVz>& P);
    explicit TDBGridBackgroundDataVz(TCustomDBGridVz* AGrid);
    TCustomDBGridVz* DBGrid() const { return FDBGrid; }
    bool ExcludeTitle() const { return FExcludeTitle; }
    void SetExcludeTitle(bool Value);
    bool ExcludeIndicator() const { return FExcludeIndicator; }
    void SetExcludeIndicator(bool Value);
    bool ExcludeFooter() const { return FExcludeFooter; }
    void SetExcludeFooter(bool Value);
    void BoundRect(TRect& Rect) override;

private:
    void SetExclude(bool& Field, bool Value);
    TCustomDBGridVz* FDBGrid;  // owner
    bool FExcludeTitle = false;
    bool FExcludeIndicator = false;
    bool FExcludeFooter = false;
};

// A text the application asks the grid to show highlighted in some of its columns; registered
// with the grid's AddHighlightTextParams. The list of columns does not own them; a column that
// is deleted leaves the lists of the grid's registered objects.
class TGridHighlightTextParamsVz : public TPersistent {
    SDELKA_CLASS(TGridHighlightTextParamsVz, TPersistent)
public:
    ~TGridHighlightTextParamsVz() override;
    TGridHighlightTextParamsVz() = default;
    const String& Text() const { return FText; }
    void SetText(const String& Value) { FText = Value; }
    bool CaseInsensitivity() const { return FCaseInsensitivity; }
    void SetCaseInsensitivity(bool Value) { FCaseInsensitivity = Value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { FColor = Value; }
    TColumnsVzList& ColumnsList() { return FColumnsList; }
    void SetColumnsList(const TColumnsVzList& Value) { FColumnsList = Value; }

private:
    friend class TCustomDBGridVz;
    String FText;
    bool FCaseInsensitivity = false;
    TColor FColor = clDefault;
    TColumnsVzList FColumnsList;
    // The grids it is registered with: it leaves them when it goes first; a grid that goes first
    // is forgotten.
    std::vector<TWeakRef<TCustomDBGridVz>> FGrids;
};

// How a fixed cell's background is painted by the draw style (DrawFixedCellBackground): the fill
// and its colours, the frame, the state, and the lines that belong to the fill.
struct TDBGridDrawFixedStateVz {
    TRect ClipRect;  // empty: no clipping
    bool DrawByThemesOverLines = false;
    TColor EndGradientColor = clDefault;
    TColor FillColor = clBtnFace;
    TGridCellFillStyleVz FillStyle = cfstSolidVz;
    TColor FontColor = clWindowText;
    bool HorzBorderInFillStyle = false;
    TColor HorzLineColor = clNone;
    bool HotTrack = false;
    bool Pressed = false;
    bool Selected = false;
    TColor StartGradientColor = clDefault;
    bool The3DRect = false;
    bool VertBorderInFillStyle = false;
    TColor VertLineColor = clNone;
    // A title box or the corner over the indicator: painted in the titles' look (the theme's
    // header section in the cell itself; else the titles' one-pixel frame and their separator),
    // the content keeping the whole cell.
    bool TitleLook = false;
};

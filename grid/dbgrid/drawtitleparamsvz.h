// What the data grid paints a title cell with: filled anew for every column title and super-title,
// handed to OnGetTitleParams and OnDrawTitleCell, and read back by the default painting (its font,
// colour, text, alignment and sort marker are what the cell shows).
#pragma once

#include "grid/dbgrid/columnsvz.h"
#include "platform/gui/graphics.h"
#include "platform/gui/gridtypes.h"

class TDBGridMultiTitleNodeVz;

class TDBGridDrawTitleCellParamsVz : public TPersistent {
    SDELKA_CLASS(TDBGridDrawTitleCellParamsVz, TPersistent)
public:
    ~TDBGridDrawTitleCellParamsVz() override;
    TDBGridDrawTitleCellParamsVz() = default;
    TFont* Font() { return &FFont; }
    void SetFont(TFont* Value) { FFont.Assign(Value); }

    // The multi-title node drawn (nil on one level) and the column (nil for a super-title).
    TDBGridMultiTitleNodeVz* MultiTitleNode = nullptr;
    TColumnVz* Column = nullptr;
    TAlignment Alignment = taLeftJustify;
    TColor Color = clBtnFace;
    TColor SecondColor = clDefault;
    String Text;
    bool CellMultiSelected = false;
    // The title is shown pressed.
    bool Down = false;
    // The fill is the theme's header section (over the grid lines with the split-button element).
    bool DrawByThemes = false;
    bool DrawByThemesOverLines = false;
    // The in-title filter button and the sort index are drawn (a handler may switch them off).
    bool DrawFilterButton = false;
    bool DrawSortIndex = true;
    bool Highlight = false;
    bool MultiTitle = false;
    bool Draw3DBorder = false;
    // The titles' border is drawn in their fill: a separator at the right (none on the last
    // visible title), a line at the bottom.
    bool VertBorderInFillStyle = false;
    bool HorzBorderInFillStyle = false;
    bool WordWrap = false;
    bool EndEllipsis = false;
    TTextLayout Layout = tlCenter;
    TSortMarkerVz SortMarker = smNoneVz;
    TGridDrawState CellState;
    // The inside left by the background, and the text's insets in it.
    TRect ForeInsideRect;
    int ForeXDataOffset = 2;
    int ForeYDataOffset = 2;

private:
    TFont FFont;
};

using TDBGridGetDrawTitleParamsEventVz = TEvent<void(TCustomDBGridVz* Grid, TDBGridDrawTitleCellParamsVz* Params)>;
// Processed set: the handler painted the cell, the default painting does not run.
using TDBGridDrawTitleEventVz = TEvent<void(TCustomDBGridVz* Grid, TCanvas* ACanvas, const TRect& ARect,
                                            TDBGridDrawTitleCellParamsVz* Params, bool& Processed)>;

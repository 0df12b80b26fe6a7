// Painting the footer cells of the data columns: the grouping's grand totals over the columns'
// own footers; the footer rows' heights. The background is the draw style's fixed-cell background in the footers' fill
// style (the theme's header section, a gradient in a raised frame, or a plain fill).
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/cellpaintvz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridrecalcvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/base/graphutilsvz.h"
#include "platform/db/datasource.h"

// Sizes the footer rows under the data and paints their data cells. Sizing and painting number the
// area alike: the grouping's visible grand totals come first, then the column footers, so an area
// row less the number of grand totals is a column footer's row. UpdateFooterRowHeights finds one
// height for the column footers, has the grouping's footers measured when there are grand totals,
// then sets the grid's rows from RowCount() on. DrawFooterAreaCell gathers font, colours and text,
// lets the application's handlers change them, and only then fills the background and writes the
// text.
void TCustomDBGridVz::UpdateGroupFooterRowHeights() {
    if (!FDataGrouping) return;
    TDBGridFooterParamsVz* params = FooterParams();
    const bool set = params->RowLines() > 0 || params->RowHeight() > 0;
    const int line = Options().Contains(dgRowLines) ? GridLineWidth() : 0;
    // A footer is as high as its tallest column item needs, and 1 when it has no items. A nil list
    // ends the loop at once, so a level without footers may be passed.
    auto measure = [&](TGridDataGroupFootersVz* Footers) {
        for (int i = 0; Footers && i < Footers->VisibleItemsCount(); ++i) {
            TGridDataGroupFooterVz* f = Footers->VisibleItems(i);
            int h = 1;
            TGridDataGroupFooterColumnItemsVz* items = f->ColumnItems();
            for (int k = 0; k < items->Count(); ++k) {
                // Measured aside, so that a paint under way keeps the grid canvas's font.
                TCanvas* c = GetScreenCanvasVz();
                c->Font()->Assign(items->Items(k)->Font());
                const int th = c->TextHeight(u"Wg"_S);
                h = std::max(h, set ? params->RowLines() * th + params->RowHeight() : th + (Flat() ? 1 : 3) + line);
            }
            f->SetAutoCalcHeight(h);
        }
    };
    measure(FDataGrouping->Footers());
    for (int i = 0; i < FDataGrouping->ActiveGroupLevelsCount(); ++i) measure(FDataGrouping->ActiveGroupLevels(i)->UsedFooters());
}

void TCustomDBGridVz::UpdateFooterRowHeights() {
    if (!HandleAllocated()) return;
    TDBGridFooterParamsVz* params = FooterParams();
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(params->Font());
    int h = FStdDefaultRowHeight;
    // Explicit lines or height win. Failing these, a footer font of another size than the grid's
    // is measured, and otherwise the standard row height stays.
    if (params->RowLines() > 0 || params->RowHeight() > 0)
        h = LinesRowHeightVz(params->RowLines(), GetFontTextHeightVz(c, params->Font(), false), params->RowHeight());
    else if (params->Font()->Size() != Font()->Size())
        h = c->TextHeight(u"Wg"_S) + Interlinear();
    // The count is held at zero or more before the cast, since a negative one would become a huge
    // size.
    params->CalculatedRowHeights().assign(std::size_t(std::max(0, FooterRowCount())), h);
    // The rows under the data: the grand totals first, then the column footers.
    const int grand = GroupingWorks() ? FDataGrouping->Footers()->VisibleItemsCount() : 0;
    // This must precede the loop below, which reads the AutoCalcHeight set here.
    if (grand > 0) UpdateGroupFooterRowHeights();
    for (int i = 0; i < ContraRowCount(); ++i) {
        int rh = FStdDefaultRowHeight;
        // With 2 grand totals and 3 rows, rows 0 and 1 take their own measured heights and row 2
        // takes CalculatedRowHeights()[0]. A row past both lists keeps the standard height.
        if (i < grand) rh = FDataGrouping->Footers()->VisibleItems(i)->AutoCalcHeight();
        else if (i - grand < int(params->CalculatedRowHeights().size())) rh = params->CalculatedRowHeights()[std::size_t(i - grand)];
        if (rh > 0 && RowHeights(RowCount() + i) != rh) SetRowHeights(RowCount() + i, rh);
    }
}

bool TCustomDBGridVz::IsCellFillThemed(int ACol, int ARow, TGridDrawState) {
    // The order settles the corners: an indicator cell beside the titles follows the title style,
    // and one beside the footers follows the indicator style. Data cells are never themed here.
    TGridCellFillStyleVz s = cfstSolidVz;
    // The rows above the data (the titles and a filter row under them) are title rows.
    if (ARow < TopDataOffset()) s = FTitleParams->GetActualFillStyle();
    else if (ACol < FIndicatorOffset) s = FIndicatorParams->GetActualFillStyle();
    else if (ARow >= RowCount()) s = FFooterParams->GetActualFillStyle();
    else return false;
    return s == cfstThemedVz && (IsCustomStyleActiveVz() || ThemesEnabledVz());
}

namespace {

// The footer cell's background in the footers' fill style; answers the rectangle left for the
// text. A solid fill leaves the interior to the text, written opaque.
TRect DrawFooterBackgroundVz(TCustomDBGridVz* Grid, TCanvas* C, const TRect& ARect, TGridDrawState State, bool Draw3D,
                             bool Selected) {
    TDBGridDrawFixedStateVz st;
    st.FillColor = C->Brush()->Color();
    st.FillStyle = Grid->FooterParams()->GetActualFillStyle();
    st.Selected = Selected;
    st.The3DRect = Draw3D;
    st.FontColor = C->Font()->Color();
    TRect inside = ARect;
    if (Grid->Style()) {
        Grid->Style()->DrawFixedCellBackground(Grid, C, st, State, inside, st.FillStyle != cfstSolidVz, ARect);
    } else {
        C->FillRect(ARect);
        // Without a style object the 3D edge takes one pixel on each side: (10, 5, 60, 25) leaves
        // (11, 6, 59, 24) for the text.
        if (Draw3D) inside = TRect{ARect.Left + 1, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1};
    }
    // The background was drawn on this same canvas, so the brush is set to the fill colour again
    // before the caller writes the text.
    C->Brush()->SetColor(st.FillColor);
    return inside;
}

}  // namespace

void TCustomDBGridVz::DrawFooterAreaCell(int ACol, int ARow, TRect ARect, TGridDrawState State) {
    TCanvas* c = Canvas();
    const int dataCol = GridColToDataCol(ACol);
    TColumnVz* col = dataCol >= 0 && dataCol < Columns()->Count() ? Columns()->Items(dataCol) : nullptr;
    const int areaRow = ARow - RowCount();
    const bool draw3D = IsCellDraw3D(ACol, ARow, State);
    if (draw3D) State += gdFixed;
    const bool themed = IsCellFillThemed(ACol, ARow, State);
    const bool solid = FFooterParams->GetActualFillStyle() == cfstSolidVz;
    // A 3D cell's margin is one pixel less, leaving room for its edge. A flat grid takes one more
    // off vertically, so a flat 3D cell has a vertical margin of 0.
    const int margin = draw3D ? 1 : 2;
    const int vmargin = Flat() ? margin - 1 : margin;
    const int grand = GroupingWorks() ? FDataGrouping->Footers()->VisibleItemsCount() : 0;
    // A grid column that maps to no data column has no footer and gets a plain fill only.
    if (!col) {
        c->Brush()->SetColor(FFooterParams->Color());
        c->FillRect(ARect);
        return;
    }
    const bool multiSelected = IsCellMultiSelected(ACol, ARow, dataCol);
    // The application's handlers run below may free the grid: the cell's painting ends there.
    const TDBGridCellPaintVz::TAliveVz alive(*FCellPaint);
    if (areaRow < grand) {
        // The grand totals: the root's footer for this visible footer of the grouping.
        TGridDataGroupFooterVz* footer = FDataGrouping->Footers()->VisibleItems(areaRow);
        TGroupDataTreeNodeVz* root = FDataGrouping->GroupDataTree()->Root();
        TGroupDataTreeNodeVz* node = nullptr;
        // The node is matched by its footer definition. When none matches, the text stays empty
        // and the handler gets a nil node and an empty Variant.
        for (int i = 0; i < root->FooterItemCount() && !node; ++i)
            if (root->FooterItems(i)->DataGroupFooter() == footer) node = root->FooterItems(i);
        TGridDataGroupFooterColumnItemVz* item =
            dataCol < footer->ColumnItems()->Count() ? footer->ColumnItems()->Items(dataCol) : nullptr;
        String text;
        TAlignment align = taLeftJustify;
        TColor back = clWindow;
        if (item) {
            back = item->Color();
            c->Font()->Assign(item->Font());
            align = item->Alignment();
            if (node && DataLink()->Active()) text = item->ConvertToDisplayText(node->FooterValues(dataCol));
            if (!alive) return;
        } else {
            back = footer->Color();
            c->Font()->Assign(footer->Font());
        }
        if (OnDataGroupGetFooterParams)  // as a group footer's cell
            FireDataGroupGetFooterParams(OnDataGroupGetFooterParams, this, node, item, c->Font(), State,
                                         node ? node->FooterValues(dataCol) : Variant(), back, text);
        if (!alive) return;
        // The highlight comes after the handler, so it works on the font and colour the handler
        // left.
        GetCellHighlightColors(ACol, ARow, c->Font(), back, multiSelected);
        c->Brush()->SetColor(back);
        DrawFooterBackgroundVz(this, c, ARect, State, draw3D, multiSelected);
        WriteCellText(col, c, ARect, solid, margin, vmargin, text, align, col->Layout(), false, col->EndEllipsis(), 0,
                      0, true);
        return;
    }
    const int row = areaRow - grand;
    // A row with no entry in the column's Footers falls back to its single Footer, so the footer
    // here is not tied to one row.
    TColumnFooterVz* footer = col->UsedFooter(row);
    c->Font()->Assign(footer->Font());
    TColor back = footer->Color();
    TAlignment align = footer->Alignment();
    String text = GetFooterValue(row, col);
    DoGetFooterParams(dataCol, row, col, c->Font(), back, align, State, text);
    if (!alive) return;
    GetCellHighlightColors(ACol, ARow, c->Font(), back, multiSelected);
    c->Brush()->SetColor(back);
    const bool wrap = footer->WordWrap() && FSizes->FooterWordWrapAllowed();
    const TRect inside = DrawFooterBackgroundVz(this, c, ARect, State, draw3D, multiSelected);
    WriteCellText(col, c, inside, solid, margin, vmargin, text, align, col->Layout(), wrap, footer->EndEllipsis(), 0,
                  0, !wrap);
    // A themed background is a header section already, so the frame is drawn only over the other
    // fill styles.
    if (draw3D && !themed) Draw3DCellFrame(c, ARect, false, false, true, !(Flat() && ThemesEnabledVz()), Flat());
    // This runs last, so the handler paints over the finished cell. Grand totals returned earlier
    // and do not reach it.
    if (OnDrawFooterCell) OnDrawFooterCell(this, dataCol, row, col, ARect, State);
}

// The zones of the data grid's cells, and the hits of a searched or highlighted text painted over
// the text of a data cell with the count of the hits the cell cannot show.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/core/bmlistvz.h"
#include "grid/dbgrid/selectionfeaturevz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/textsearchgridvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "platform/gui/canvas.h"
#include "platform/rtl/sysutils.h"

// Tests the rows from the top down and turns ACol and ARow into positions counted inside the zone
// found. With one title row, one filter row and data in rows 2 to 9, row 1 gives vctSubTitleVz
// with AreaRow 0, and row 10 gives vctFooterVz with AreaRow 0. Title rows and indicator columns
// keep the grid's own numbers.
TCellAreaTypeVz TCustomDBGridVz::GetCellAreaType(int ACol, int ARow, int& AreaRow, int& AreaCol) {
    AreaCol = ACol;
    AreaRow = ARow;
    TCellAreaTypeVz t;
    const TGridRect box = DataBox();
    if (ACol < box.Left) t.HorzType = hctIndicatorVz;
    else {
        t.HorzType = hctDataVz;
        AreaCol = ACol - FIndicatorOffset;
    }
    const int titles = TitleRowCount();
    if (ARow < titles) t.VertType = vctTitleVz;
    else if (ARow < titles + FilterRowCount()) {
        t.VertType = vctSubTitleVz;
        AreaRow = ARow - titles;
    } else if (ARow >= box.Top && ARow <= box.Bottom) {
        t.VertType = vctDataVz;
        AreaRow = ARow - TopDataOffset();
    } else if (ARow > box.Bottom) {
        t.VertType = vctFooterVz;
        AreaRow = ARow - (box.Bottom + 1);
    } else {
        // Reached by a row under the titles and the filter row but above the top of the data box,
        // which belongs to no zone.
        throw Exception(u"Algorithm error in TCustomDBGridVz.GetCellType"_S);
    }
    return t;
}

// ---- search hits and highlighted texts ---------------------------------------------------------

namespace {

// A right-to-left grid paints on a mirrored canvas, where a text keeps its reading order and its
// logical left edge lands on the cell's right. The hits are measured from where the text stands,
// so they are painted unmirrored: the cell in the unmirrored coordinates and the text's alignment
// as it shows (left and right swapped). The grid's canvas is mirrored again when it goes out of
// scope.
class TUnmirroredCellTextVz {
public:
    // Works on its own copy of the layout. On a canvas that is not mirrored the copy stays
    // unchanged and both restore pointers stay null, so the destructor has nothing to undo.
    TUnmirroredCellTextVz(TCustomDBGridVz* Grid, TCanvas* ACanvas, const TCellTextLayoutVz& Layout,
                          const TStackMark& Alive)
        : FLayout(Layout), FAlive(Alive) {
        HDC dc = ACanvas->Handle();
        if (!dc || !dc->Mirrored()) return;
        // The cell is pinned down in device pixels while the mirrored mapping is still in force;
        // converting it back after the unmirroring gives the same spot in plain coordinates. On a
        // surface 200 pixels wide, a mirrored cell at 10..60 shows at 140..190, and that span is
        // what the layout then holds.
        const TRect device = dc->LPtoDP(Layout.Rect);
        if (ACanvas == Grid->Canvas() && Grid->CanvasRightToLeftReflected()) {
            FGrid = Grid;
            Grid->SetCanvasOrientation(false);
        } else {  // another canvas the grid paints on (a title's picture), mirrored by its owner
            FDC = dc;
            FMapping = dc->Unmirror();
        }
        FLayout.Rect = dc->DPtoLP(device);
        // Centred text looks the same either way and needs no swap.
        if (FLayout.Alignment == taLeftJustify) FLayout.Alignment = taRightJustify;
        else if (FLayout.Alignment == taRightJustify) FLayout.Alignment = taLeftJustify;
    }
    ~TUnmirroredCellTextVz() {
        // At most one of the two pointers is set, so a single mirroring is put back. The grid is
        // touched only while the mark stands, since a handler run during the painting may have
        // freed it.
        if (FGrid && FAlive) FGrid->SetCanvasOrientation(true);
        if (FDC) FDC->SetMapping(FMapping);
    }
    // A copy would restore the mapping a second time at the end of its own scope.
    TUnmirroredCellTextVz(const TUnmirroredCellTextVz&) = delete;
    TUnmirroredCellTextVz& operator=(const TUnmirroredCellTextVz&) = delete;
    const TCellTextLayoutVz& Layout() const { return FLayout; }

private:
    TCellTextLayoutVz FLayout;
    // For the call: the scope lives inside one cell's painting, while FAlive stands.
    TCustomDBGridVz* FGrid = nullptr;
    // Held by reference, so the mark must outlive this object: DrawCellText declares it first, and
    // it is therefore destroyed last.
    const TStackMark& FAlive;
    HDC FDC = nullptr;
    TDeviceContext::TMapping FMapping;
};

}  // namespace

// Paints the hits and returns how many stayed hidden, summed over the searched texts. When Strings
// is given, its items are searched one by one as parts of words, and SearchingText and WholeWords
// are ignored.
int TCustomDBGridVz::PaintSearchHighlights(TColumnVz* Column, TCanvas* ACanvas, TColor HitColor, bool CaseInsensitive,
                                           bool WholeWords, bool BeginsWith, const String& SearchingText,
                                           const TCellTextLayoutVz& Layout, const TStrings* Strings) {
    TAlignment al = Layout.Alignment;
    if (Column && Column->UseRightToLeftAlignment()) {
        if (al == taLeftJustify) al = taRightJustify;
        else if (al == taRightJustify) al = taLeftJustify;
    }
    int hidden = 0;
    auto paint = [&](const String& S, bool Whole) {
        // An empty text is skipped before it reaches the matcher and adds nothing to the count.
        if (S.isEmpty()) return;
        int n = 0;
        PaintSearchMatchesVz(ACanvas, Layout.Rect, Layout.DX, Layout.DY, Layout.Text, al, Layout.LayoutCenter,
                             Layout.WordWrap, S, CaseInsensitive, Whole, BeginsWith, HitColor, n);
        hidden += n;
    };
    if (Strings) {
        for (int i = 0; i < Strings->Count(); ++i) paint(Strings->Strings(i), false);
    } else {
        paint(SearchingText, WholeWords);
    }
    // The label shows the total: two hidden hits of one string and one of another give "3". A
    // wrapped cell gets no label, though its count is still returned.
    if (hidden > 0 && !Layout.WordWrap)
        DrawCellHitCountLabel(ACanvas, IntToStr(hidden), Layout.Rect, HitColor, Font()->Size() / 2, Font());
    return hidden;
}

void TCustomDBGridVz::SetCanvasOrientation(bool Mirrored) { TCustomGridVz::SetCanvasOrientation(Canvas(), Mirrored); }

void TCustomDBGridVz::DrawCellHitCountLabel(TCanvas* ACanvas, const String& Text, const TRect& ARect, TColor AColor,
                                            int FontSize, TFont* AFont) {
    // The canvas font is changed in place below, so its values are copied; a kept pointer would
    // show the changed font.
    TFont keep;
    keep.Assign(ACanvas->Font());
    const TColor brush = ACanvas->Brush()->Color();
    ACanvas->Font()->Assign(AFont);
    // The size is set on the canvas's font, leaving AFont as it was. The caller passes half the
    // grid's size, which is 0 for a size of 1, hence the lower limit.
    ACanvas->Font()->SetSize(std::max(1, FontSize));
    ACanvas->Brush()->SetColor(AColor);
    const int w = ACanvas->TextWidth(Text), h = ACanvas->TextHeight(Text);
    // Sits in the cell's top right corner with 2 pixels round the text: a text of 10 by 8 in a
    // cell whose right is 100 and top is 20 gives 86, 20, 100, 32.
    const TRect box{ARect.Right - w - 4, ARect.Top, ARect.Right, ARect.Top + h + 4};
    WriteCellTextVz(ACanvas, box, true, 2, 2, Text, taCenter, tlTop, false, false, 0, 0, false, true);
    ACanvas->Font()->Assign(&keep);
    ACanvas->Brush()->SetColor(brush);
}

void TCustomDBGridVz::DrawCellHighlightTexts(TCanvas* ACanvas, TColumnVz* Column, const TCellTextLayoutVz& Layout,
                                             bool WholeWords, bool BeginsWith) {
    if (!Column) return;
    for (TGridHighlightTextParamsVz* h : FHighlightTextParams) {
        // An entry applies just to the columns it lists, so one with an empty list paints nothing.
        if (h->Text().isEmpty() || h->ColumnsList().IndexOf(Column) < 0) continue;
        // The matcher demands a counter, but its value is dropped: registered texts get no label
        // of hidden hits.
        int hidden = 0;
        PaintSearchMatchesVz(ACanvas, Layout.Rect, Layout.DX, Layout.DY, Layout.Text, Layout.Alignment,
                             Layout.LayoutCenter, Layout.WordWrap, h->Text(), h->CaseInsensitivity(), WholeWords,
                             BeginsWith, h->Color() == clDefault ? clYellow : h->Color(), hidden);
    }
}

void TCustomDBGridVz::DrawCellText(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                                   TCanvas* ACanvas, const TRect& ARect, bool FillRect, int DX, int DY,
                                   const String& Text, TAlignment Alignment, TTextLayout Layout, bool WordWrap,
                                   bool EndEllipsis, int LeftMarg, int RightMarg, bool SingleLine) {
    // The inherited call writes the text first, because the hits are painted over it.
    TCustomDBAxisGridVz::DrawCellText(Cell, AreaCell, AxisBar, ACanvas, ARect, FillRect, DX, DY, Text, Alignment,
                                      Layout, WordWrap, EndEllipsis, LeftMarg, RightMarg, SingleLine);
    // An axis bar that is no column, or an empty text, leaves the cell with its plain text.
    auto* column = dynamic_cast<TColumnVz*>(AxisBar);
    if (!column || Text.isEmpty()) return;
    TCellTextLayoutVz l;
    l.Rect = ARect;
    l.DX = DX;
    l.DY = DY;
    l.Text = Text;
    l.Alignment = Alignment;
    l.LayoutCenter = Layout == tlCenter;
    l.WordWrap = WordWrap;
    l.RightToLeft = column->UseRightToLeftAlignment();
    // The search panel's handler run for the cell's hits may free the grid: the cell ends there.
    const TCellPaintAliveVz self(*this);
    // Declared after the mark, so the mirroring is restored while the mark can still be asked.
    // Both painters below take the rectangle and alignment from here, not from the raw arguments.
    const TUnmirroredCellTextVz unmirrored(this, ACanvas, l, self);
    FSearch->DrawCellHits(column, Cell.Y == Row(), ACanvas, unmirrored.Layout());
    // No member may be touched once the grid is gone; the destructor of the unmirrored scope
    // checks the same mark.
    if (!self) return;
    // The registered texts are matched as the search panel matches: whole words, cell beginnings.
    if (!FHighlightTextParams.empty())
        DrawCellHighlightTexts(ACanvas, column, unmirrored.Layout(), SearchPanel()->WholeWords(),
                               SearchPanel()->CellBeginsWithMode());
}

// ---- selection outside the data ------------------------------------------------------------------

bool TCustomDBGridVz::IsCellMultiSelected(int ACol, int ARow, int DataCol) {
    // Without a bookmark the selection is told just whether the row lies among the data rows, from
    // TopDataOffset() up to but not including RowCount().
    return FSelect->OutsideDataCellSelected(ACol < FIndicatorOffset, ARow >= TopDataOffset() && ARow < RowCount(),
                                            DataCol);
}

bool TCustomDBGridVz::IsCellMultiSelected(int ACol, int ARow, const TBookmark& Bookmark, int DataCol) {
    // Rows outside the data have no record, so the bookmark is ignored for them; inside the data
    // it identifies the row to the selection.
    if (ARow < TopDataOffset() || ARow >= RowCount())
        return FSelect->OutsideDataCellSelected(ACol < FIndicatorOffset, false, DataCol);
    return FSelect->DataRowCellSelected(ACol < FIndicatorOffset, Bookmark, DataCol);
}

bool TCustomDBGridVz::GetCellHighlightColors(int ACol, int ARow, TFont* AFont, TColor& AColor, bool Selected) {
    // On false the font and colour are left as the caller passed them.
    if (!Selected || !FStyle) return false;
    int areaRow = 0, areaCol = 0;
    const TCellAreaTypeVz area = GetCellAreaType(ACol, ARow, areaRow, areaCol);
    return FStyle->GetCellHighlightColors(this, AFont, AColor, Selected, area);
}

// ---- cell geometry -----------------------------------------------------------------------------

int TCustomDBGridVz::GetCellButtonIndexAtPos(int ACol, int ARow, int Y, int X, TColumnVz*) {
    // X and Y count from the cell's own corner, and Y comes before X in the parameters. The result
    // is 0 for the filter button and -1 for none.
    int areaRow = 0, areaCol = 0;
    const TCellAreaTypeVz area = GetCellAreaType(ACol, ARow, areaRow, areaCol);
    if (area.VertType == vctTitleVz) {
        const TRect cell = CellRect(ACol, ARow);
        TRect button, box;
        TColumnVz* column = nullptr;
        // The title test wants grid coordinates, so the cell's corner is added: X 15 in a cell
        // starting at 120 becomes 135. The filter row below takes the cell's own coordinates.
        return TitleFilterButtonAtPos(ACol, ARow, TPoint(cell.Left + X, cell.Top + Y), button, column, box) == 8 ? 0
                                                                                                                : -1;
    }
    if (area.VertType == vctSubTitleVz) return FFilterRow->FilterButtonAtPos(ACol, X, Y) ? 0 : -1;
    return -1;
}

void TCustomDBGridVz::CenterCheckBoxRect(TRect& Rect) {
    const TSize cb = CheckBoxSizeVz();
    // Each direction is shrunk by itself, and one already small enough is kept. A width of 50 with
    // a box of 13 moves the left edge by 18, leaving the odd pixel on the right.
    if (Rect.Width() > cb.cx) {
        Rect.Left += (Rect.Width() - cb.cx) / 2;
        Rect.Right = Rect.Left + cb.cx;
    }
    if (Rect.Height() > cb.cy) {
        Rect.Top += (Rect.Height() - cb.cy) / 2;
        Rect.Bottom = Rect.Top + cb.cy;
    }
}

int TCustomDBGridVz::GetColClientWidth(int ACol) {
    // The stored width includes the column's grid line when lines are shown: 65 with a line of 1
    // leaves 64 for the content. SetColClientWidth adds the line back, so the pair must use the
    // same condition.
    return ColWidths(ACol) - (FOptions.Contains(dgColLines) ? GridLineWidth() : 0);
}

void TCustomDBGridVz::SetColClientWidth(int ACol, int Width) {
    SetColWidths(ACol, Width + (FOptions.Contains(dgColLines) ? GridLineWidth() : 0));
}

int TCustomDBGridVz::GetRowClientHeight(int ARow) {
    // The same rule for heights, tied to dgRowLines instead of dgColLines.
    return RowHeights(ARow) - (FOptions.Contains(dgRowLines) ? GridLineWidth() : 0);
}

void TCustomDBGridVz::SetRowClientHeight(int ARow, int Height) {
    SetRowHeights(ARow, Height + (FOptions.Contains(dgRowLines) ? GridLineWidth() : 0));
}

int TCustomDBGridVz::GetDefaultRowHeight() {
    return DefaultRowHeight() - (FOptions.Contains(dgRowLines) ? GridLineWidth() : 0);
}

void TCustomDBGridVz::SetDefaultRowHeight(int Value) {
    const int full = Value + (FOptions.Contains(dgRowLines) ? GridLineWidth() : 0);
    // Qualified on purpose of reaching the base setter; an unqualified call would enter this
    // method again and add the line once more.
    TCustomGridVz::SetDefaultRowHeight(full);
    // With automatic row heights just the default changes, and rows keep the heights they have.
    // Otherwise the loop overwrites the height of each row from 0 up, titles included.
    if (FOptionsVz.Contains(dghAutoFitRowHeight)) return;
    for (int r = 0; r < FullRowCount(); ++r) SetRowHeights(r, full);
}

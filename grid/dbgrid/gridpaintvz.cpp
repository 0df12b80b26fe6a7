// Painting of the data grid's cells: data cells through the reading window, titles with their sort
// markers (on one level or as a tree of super-titles over the column titles), the indicator column
// with the current-row arrow and row numbers, the empty-data text, and how transparent the buttons
// in cells are drawn.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/duplicatesvz.h"
#include "grid/dbgrid/rownumbersvz.h"
#include "grid/dbgrid/cellpaintvz.h"
#include "grid/dbgrid/mouseopsvz.h"
#include "grid/dbgrid/hottrackfeaturevz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/selectionfeaturevz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/overlayvz.h"
#include "grid/dbgrid/titleshostvz.h"
#include "grid/dbgrid/rowreadvz.h"
#include "grid/dbgrid/treeareavz.h"

#include "grid/axis/gridresimagesvz.h"
#include "grid/base/buttonpaintvz.h"
#include "grid/base/gridaxisvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/imaging.h"
#include "platform/gui/themes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The clip of a title cell, restored when the painter leaves it. A handler run by the title's
// painting may free the grid, and its canvas with it: the canvas is left alone then.
class TTitleClipVz {
public:
    TTitleClipVz(TCanvas* C, const TRect& R, const TWeakRef<TCustomDBGridVz>& Grid)
        : FCanvas(C), FDC(C->Handle()), FGrid(Grid) {
        FSaved = FDC->SaveDC();
        FDC->IntersectClipRect(R);
    }
    ~TTitleClipVz() {
        FDC->RestoreDC(FSaved);
        if (FGrid) FCanvas->Refresh();
    }
    TTitleClipVz(const TTitleClipVz&) = delete;
    TTitleClipVz& operator=(const TTitleClipVz&) = delete;

private:
    TCanvas* FCanvas;  // the grid's, while FGrid stands
    HDC FDC;           // the paint's
    const TWeakRef<TCustomDBGridVz>& FGrid;
    int FSaved;
};

TDBGridMultiTitleNodeVz* FirstLeafOf(TDBGridMultiTitleNodeVz* N) {
    while (N->Count() > 0) N = N->Child(0);
    return N;
}

TDBGridMultiTitleNodeVz* LastLeafOf(TDBGridMultiTitleNodeVz* N) {
    while (N->Count() > 0) N = N->Child(N->Count() - 1);
    return N;
}

TColumnVz* LastVisibleColumnVz(TCustomDBGridVz* G) {
    for (int i = G->Columns()->Count() - 1; i >= 0; --i)
        if (G->Columns()->Items(i)->Visible()) return G->Columns()->Items(i);
    return nullptr;
}
}  // namespace

void TCustomDBGridVz::Paint() {
    // While loading, the grid shows the overlay's picture and nothing else.
    if (FLoadingOverlay->Paint(Canvas())) return;
    if (FTitles) FTitles->Tree()->ResetDrawnFlags();
    // A handler run by a cell's painting may free the grid: the paint ends there.
    const TDBGridCellPaintVz::TAliveVz alive(*FCellPaint);
    try {
        TCustomDBAxisGridVz::Paint();
    } catch (...) {
        if (alive) FCellPaint->ReleasePaintHeldRow();
        throw;
    }
    if (!alive) return;
    FCellPaint->ReleasePaintHeldRow();
    TCanvas* c = Canvas();
    if (FEmptyDataInfo->Showing()) FEmptyDataInfo->PaintEmptyDataInfo(c);
}

bool TCustomDBGridVz::InvalidateOnScroll() {
    return TCustomDBAxisGridVz::InvalidateOnScroll() || (FEmptyDataInfo && FEmptyDataInfo->Showing());
}

bool TCustomDBGridVz::IsCellDraw3D(int ACol, int ARow, TGridDrawState State) {
    // The filter row's cells of visible filters are edit fields: never raised.
    if (IsFilterRow(ARow) && ACol >= FIndicatorOffset)
        return !CanEditColumnFilter(GridColToDataCol(ACol)) && FOptionsVz.Contains(dghFixed3D);
    if (ARow < TitleRowCount() || ACol < FIndicatorOffset) return FOptionsVz.Contains(dghFixed3D);
    if (ACol < FixedColCount()) return FOptionsVz.Contains(dghFrozen3D);
    if (ARow >= RowCount()) return FOptionsVz.Contains(dghFooter3D);
    return FOptionsVz.Contains(dghData3D) && !State.Contains(gdSelected);
}

void TCustomDBGridVz::DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    const int top = TopDataOffset();
    const int heldRow = FRowRead->PaintHeldRow();
    // Only the held row's own data cells read it; every other cell sees the table as it is.
    if (ACol < FIndicatorOffset || ARow - top != heldRow) FCellPaint->ReleasePaintHeldRow();
    int areaRow = 0, areaCol = 0;
    const TCellAreaTypeVz area = GetCellAreaType(ACol, ARow, areaRow, areaCol);
    if (area.HorzType == hctIndicatorVz) {
        DrawIndicatorAreaCell(ACol, ARow, area, State, ARect, areaRow, areaCol);
        return;
    }
    if (RowPanelMode()) {
        // A record's cells lie on its panel; the panel places and paints them.
        if (area.VertType == vctSubTitleVz) RowPanels()->DrawRowPanelFilterAreaCell(ARow, ARect, State);
        else RowPanels()->DrawRowPanelCell(ACol, ARow, State, ARect);
        return;
    }
    switch (area.VertType) {
    case vctTitleVz:
    case vctSubTitleVz: DrawTitleAreaCell(ACol, ARow, area, State, ARect, areaRow, areaCol); break;
    case vctFooterVz:
    case vctAboveFooterVz: DrawFooterAreaCell(ACol, ARow, ARect, State); break;
    case vctDataVz: DrawDataAreaCell(ACol, ARow, area, State, ARect, areaRow, areaCol); break;
    }
}

void TCustomDBGridVz::PaintColumnCell(const TRect& Rect, int DataCol, TColumnVz* Column, TGridDrawState State) {
    if (OnDrawColumnCell) OnDrawColumnCell(this, Rect, DataCol, Column, State);
}

void TCustomDBGridVz::DrawDataAreaCell(int ACol, int ARow, const TCellAreaTypeVz&, TGridDrawState AState, TRect ARect,
                                       int DataRow, int DataCol) {
    TCanvas* c = Canvas();
    TColumnVz* col = DataCol >= 0 && DataCol < Columns()->Count() ? Columns()->Items(DataCol) : nullptr;
    // The application's handlers run below may free the grid: nothing of it is touched then (its
    // going leaves the reads it entered).
    const TDBGridCellPaintVz::TAliveVz alive(*FCellPaint);
    // The column's parameters of the record being read, in its odd or even colour when the column
    // keeps the grid's.
    auto fillParams = [&](TColCellParamsVz& p) {
        col->FillColCellParams(&p);
        p.FBackground = GetColumnColor(col);
        if (p.FFont) p.FFont->SetColor(GetColumnFontColor(col, AState));
        if (ColorToRGB(col->Color()) == ColorToRGB(Color())) FRowNumbers->OddEvenRowColor(p.FBackground);
        p.FCol = ACol;
        p.FRow = ARow;
        p.FState = AState;
        p.FCellRect = ARect;
        // What the last cell's painting left.
        p.FSuppressActiveCellColor = p.FHighlight = p.FThe3DRect = p.FDrawCellByThemes = false;
        p.FIsCellFilled = p.FCellBackgroundDrawnByThemed = false;
        // The grid's handler may change the font and the background (the column's comes after).
        GetCellParams(col, p.FFont, p.FBackground, p.FState);
    };
    if (RowPanelMode()) {
        // A cell of a record's panel: the panel has entered the record and placed the cell.
        if (!col) return;
        TColCellParamsVz& p = *GetColCellParamsVz();
        fillParams(p);
        if (!alive) return;
        col->GetColCellParams(false, &p);
        if (!alive) return;
        DefaultDrawColumnDataCell(TGridCoord{ACol, ARow}, TGridCoord{DataCol, DataRow}, &p, ARect, col);
        if (!alive) return;
        PaintColumnCell(ARect, DataCol, col, AState);
        if (!alive) return;
        // The panel's current cell (with row select, each cell of the current record) is framed.
        FCellPaint->DrawDataCellFocusRect(col, ARect, ARow, p.FState);
        return;
    }
    // The first row of an empty data set is still a row of data cells: empty, in the columns'
    // colours, with the current cell's highlight and focus frame.
    const bool emptySet = col && DataSetActive() && DataLink()->DataSet()->IsEmpty();
    if (!col || !DataSetActive() || DataRow < 0 || (DataRow >= InstantReadRecordCount() && !(emptySet && DataRow == 0))) {
        // No record here: the column's colour alone.
        if (IsBackgroundShowing()) return;
        c->Brush()->SetColor(col ? GetColumnColor(col) : Color());
        c->FillRect(ARect);
        return;
    }
    TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(DataRow);
    if (node) FCellPaint->ReleasePaintHeldRow();
    if (node && node->NodeType() != dntDataSetRecordVz) {
        InstantReadEnterRow(DataRow);
        TGroupFinallyVz leave([this, &alive] {
            if (alive) InstantReadLeaveRow();
        });
        if (node->NodeType() == dntDataGroupVz) DrawGroupRowCell(ACol, ARow, ARect, node, AState);
        else DrawGroupFooterRowCell(DataCol, ARect, node, AState, DataRow);
        return;
    }
    // The indent (also when it has no width: it draws the row's bottom line in this column).
    if (node && col == FirstVisibleColumn()) ARect = DrawDataRowGroupIndent(ARect, node, DataRow);
    // A record row outside grouping stays entered for the rest of its cells (the current record
    // is read where it is); a group-tree record is entered per cell.
    bool leave = false;
    if (node) {
        InstantReadEnterRow(DataRow);
        leave = true;
    } else if (FRowRead->PaintHeldRow() != DataRow) {
        FCellPaint->ReleasePaintHeldRow();
        // An empty data set has no record to enter: its row is read where the link stands.
        if (!emptySet && !IsCurrentDataRow(DataRow)) {
            InstantReadEnterRow(DataRow);
            FRowRead->HoldForPaint(DataRow);
        }
    }
    bool processed = false, closed = false;
    try {
        if (FRowDetailPanel->Visible() && ARow == FRowDetail->GridRow() && ARect.Height() > FStdDefaultRowHeight) {
            // Under the record's cells the panel's control; the strip left of it takes the grid colour.
            c->Brush()->SetColor(Color());
            c->FillRect(TRect{ARect.Left, ARect.Top + FStdDefaultRowHeight, ARect.Right, ARect.Bottom});
            ARect.Bottom = ARect.Top + FStdDefaultRowHeight;
        }
        if (col == FirstVisibleColumn() && FTreeArea->Active()) ARect = DrawCellTreeArea(ARect, AState);
        if (col == FirstVisibleColumn() && FRowDetailPanel->Active()) {
            ARect.Left += DrawRowDetailPanelSign(DataRow, ARect, AState);
            if (!alive) return;
        }
        TColCellParamsVz& p = *GetColCellParamsVz();
        fillParams(p);
        if (!alive) return;
        if (FSelect->DataCellSelectedForPaint(DataCol)) p.FState += TGridDrawState{gdSelected, gdRowSelected};
        // An application's event here may close the data set: the columns are laid out anew then
        // (the default ones freed) and the cell is left as it is.
        col->GetColCellParams(false, &p);
        if (!alive) return;
        if (!DataSetActive()) closed = processed = true;
        // The application may paint the cell itself: the grid's handler, then the column's.
        const TGridCoord cell{ACol, ARow}, area{DataCol, DataRow};
        if (!processed && OnAdvDrawDataCell) OnAdvDrawDataCell(this, cell, area, col, ARect, &p, processed);
        if (!alive) return;
        if (!DataSetActive()) closed = processed = true;
        if (!processed && col->OnAdvDrawDataCell) col->OnAdvDrawDataCell(this, cell, area, col, ARect, &p, processed);
        if (!alive) return;
        if (!DataSetActive()) closed = processed = true;
        if (!processed) {
            const bool nextSame =
                FDuplicates->HideDuplicateValue(col->Index(), DataRow, p.FBlankCell, p.FText, p.FImageIndex);
            if (!alive) return;
            DefaultDrawColumnDataCell(cell, area, &p, ARect, col);
            if (!alive) return;
            if (!p.FBlankCell) FCellPaint->DrawRequiredStateUnderline(ACol, ARow, DataRow, col, ARect, p.FState, p.FText);
            if (!alive) return;
            if (nextSame) FDuplicates->DrawDuplicateRowLine(ARect, p.FBackground);
            if (Columns()->State() == csDefault) DrawDataCell(ARect, col->Field(), AState);
            if (!alive) return;
            PaintColumnCell(ARect, DataCol, col, AState);
            if (!alive) return;
        }
        // Also over a cell the application painted itself.
        if (!closed) FCellPaint->DrawDataCellFocusRect(col, ARect, ARow, p.FState);
    } catch (...) {
        if (alive) {
            if (leave) InstantReadLeaveRow();
            FCellPaint->ReleasePaintHeldRow();
        }
        throw;
    }
    if (leave) InstantReadLeaveRow();
}

void TCustomDBGridVz::DefaultDrawColumnCell(const TRect& Rect, int, TColumnVz* Column, TGridDrawState) {
    if (!Column) return;
    TCanvas* c = Canvas();
    TRect r = Rect;
    int margin = 2;
    if (FOptionsVz.Contains(dghFooter3D)) {
        r = TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
        margin = 1;
    }
    switch (Column->GetBarType()) {
    case ctKeyImageList: {
        c->FillRect(r);
        int index = GetColCellParamsVz()->FImageIndex;
        if (TField* f = Column->Field()) index = Column->KeyList()->IndexOf(f->Text());
        if (index < 0) index = Column->NotInKeyListIndex();
        PaintListImage(Column->ImageList(), c, r, index, taCenter, r);
        break;
    }
    case ctCheckboxes: {
        c->FillRect(r);
        TRect box = r;
        CenterCheckBoxRect(box);
        PaintCheckBox(c, box, c->Brush()->Color(), Flat(), Column->CheckboxState());
        break;
    }
    case ctGraphicData: DrawGraphicCellData(c, Column, r, c->Brush()->Color(), true, 1.0); break;
    default: {
        String text = Column->DisplayText();
        const int dataRow = GetColCellParamsVz()->FRow - TopDataOffset();
        if (Column->HideDuplicates() && CheckColumnDuplicateValues(Column, dataRow, true, text)) text.clear();
        const int rowHeight = MemTableInt() && dataRow >= 0 && dataRow + TopDataOffset() < RowCount()
                                  ? RowHeights(dataRow + TopDataOffset())
                                  : FStdDefaultRowHeight;
        const bool wrap = Column->WordWrap() && Column->CurLineWordWrap(rowHeight);
        WriteCellText(Column, c, r, true, margin, Flat() ? margin - 1 : margin, text, Column->Alignment(),
                      Column->Layout(), wrap, Column->EndEllipsis(), 0, 0, !wrap);
        break;
    }
    }
}

TColor TCustomDBGridVz::GetColumnColor(TColumnVz* Column) {
    return FStyle ? FStyle->GetColumnColor(Column) : Column->Color();
}

TColor TCustomDBGridVz::GetColumnFontColor(TColumnVz* Column, TGridDrawState State) {
    return FStyle ? FStyle->GetColumnFontColor(Column, State.Contains(gdSelected)) : Column->Font()->Color();
}

bool TCustomDBGridVz::IsBookmarkCellSelected(int DataCol, const TBookmark& Bookmark) {
    return Selection() && Selection()->DataCellSelected(DataCol, Bookmark);
}

bool TCustomDBGridVz::IsDrawEditButton(TColumnVz* Column, int ARow) {
    if (!Column->AlwaysShowEditButton()) return false;
    const TEditButtonsShowOptionsVz e = FEditButtonsShowOptions;
    const bool currentRow = ARow == Row();
    if (e.Contains(sebShowOnlyForCurCellVz) && !(currentRow && Column->Index() == SelectedIndex())) return false;
    if (e.Contains(sebShowOnlyForCurRowVz) && !currentRow) return false;
    if (e.Contains(sebShowOnlyWhenGridActiveVz) && !(Focused() || ContainsFocus())) return false;
    if (e.Contains(sebShowOnlyWhenDataEditingVz)) {
        TDataSet* ds = DataLink() && DataLink()->Active() ? DataLink()->DataSet() : nullptr;
        if (!ds || (ds->State() != dsEdit && ds->State() != dsInsert)) return false;
    }
    return true;
}

void TCustomDBGridVz::DefaultDrawColumnDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell,
                                                TColCellParamsVz* Params, const TRect& AreaRect, TColumnVz* Column) {
    DefaultDrawDataCell(Cell, AreaCell, Column, AreaRect, Params);
}

void TCustomDBGridVz::DrawDataCellBackground(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                                             const TRect& ARect, TAxisColCellParamsVz* Params) {
    DrawColumnDataCellBackground(Cell, AreaCell, static_cast<TColCellParamsVz*>(Params), ARect,
                                 dynamic_cast<TColumnVz*>(AxisBar));
}

void TCustomDBGridVz::DrawDataCellContent(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                                          const TRect& AreaRect, TAxisColCellParamsVz* Params, TRect ContentRect) {
    DrawColumnDataCellMainContent(Cell, AreaCell, ContentRect, static_cast<TColCellParamsVz*>(Params), AreaRect,
                                  dynamic_cast<TColumnVz*>(AxisBar));
}

void TCustomDBGridVz::DrawColumnDataCellBackground(const TGridCoord& Cell, const TGridCoord& AreaCell,
                                                   TColCellParamsVz* Params, const TRect& AreaRect,
                                                   TColumnVz* Column) {
    TCustomDBAxisGridVz::DrawDataCellBackground(Cell, AreaCell, Column, AreaRect, Params);
    // A selected row drawn by the theme is one band under all of its cells.
    if (!FOptions.Contains(dgRowSelect) || !Params->FHighlight || !IsCellSelectionThemed(Params->FState)) return;
    TRect r = AreaRect;
    if (IsCellDraw3D(Cell.X, Cell.Y, Params->FState)) {
        r.Left -= 1;
        r.Top -= 1;
        if (!Flat()) {
            r.Right += 1;
            r.Bottom += 1;
        }
    }
    DrawCellSelectionByTheme(Cell.X, Cell.Y, true, Params->FState, r);
    Params->FCellBackgroundDrawnByThemed = true;
}

void TCustomDBGridVz::DrawColumnDataCellMainContent(const TGridCoord& Cell, const TGridCoord& AreaCell,
                                                    const TRect& ContentRect, TColCellParamsVz* Params,
                                                    const TRect& AreaRect, TColumnVz* Column) {
    TCustomDBAxisGridVz::DrawDataCellContent(Cell, AreaCell, Column, AreaRect, Params, ContentRect);
}

TThemedSelectionDetailsVz TCustomDBGridVz::GetSelectionThemeDetails(TGridSelectionDrawStyleVz Style,
                                                                     TGridDrawState State) {
    // Under row selection every cell of the current row is a selected one.
    const bool selected = State.Contains(gdSelected) || (FOptions.Contains(dgRowSelect) && State.Contains(gdRowSelected));
    const bool selectedOrFocused = selected || State.Contains(gdFocused);
    if (Style == gsdsListViewThemedVz) {
        if (selectedOrFocused && Focused()) return tsdSelectedVz;
        if (selected || State.Contains(gdCurrent)) return tsdSelectedNotFocusedVz;
    } else if (Style == gsdsGridThemedVz && selectedOrFocused && Focused()) {
        return tsdSelectedVz;
    }
    return tsdNoneVz;
}

void TCustomDBGridVz::DrawCellSelectionByTheme(int ACol, int ARow, bool RowSelect, TGridDrawState State,
                                               const TRect& ARect) {
    const TThemedSelectionDetailsVz d =
        GetSelectionThemeDetails(SelectionDrawParams()->GetActualSelectionStyle(), State);
    if (d == tsdNoneVz) return;
    TCanvas* c = Canvas();
    if (!RowSelect) {
        StyleServices()->DrawItemSelection(c->Handle(), ARect, d == tsdSelectedVz);
        return;
    }
    TRect element = ARect;
    if (ACol > FixedColCount()) element.Left -= 10;
    const bool wideRows = GridLineParams() && GridLineParams()->HorzEmptySpaceStyle() == deshExtendGridWideSpaceVz;
    if (ACol != FullColCount() - 1 || wideRows) element.Right += 10;
    TRect clip = ARect;
    bool extends = false;
    TColor color = clNone;
    if (GetCellBorder(ACol, ARow, cbtRightVz, extends, color)) clip.Right += 1;
    std::unique_ptr<TRegion> saved = IntersectCanvasClipRectVz(c, clip);
    StyleServices()->DrawItemSelection(c->Handle(), element, d == tsdSelectedVz);
    RestoreCanvasClipRgnVz(c, saved);
}

void TCustomDBGridVz::DrawThemedSelection(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    DrawCellSelectionByTheme(ACol, ARow, FOptions.Contains(dgRowSelect), State, ARect);
}

bool TCustomDBGridVz::GetDefaultDrawFocusFrame() {
    return FStyle ? FStyle->IsDrawFocusFrame() : TCustomDBAxisGridVz::GetDefaultDrawFocusFrame();
}

// ---- buttons in cells ----------------------------------------------------------------------------

// How transparent the buttons inside a cell are drawn: opaque on the focused grid's current cell
// (its row with row highlighting), lighter under the mouse and at design time, faint elsewhere.
int TCustomDBGridVz::GetEditButtonTransparency(const TGridCoord& Cell) {
    if (ComponentState().Contains(csDesigning)) return 30;
    const bool focused = Focused() || ContainsFocus();
    const bool currentRow = Cell.Y == Row() && (Cell.X == Col() || OptionsVz().Contains(dghRowHighlight));
    if (focused && currentRow && !IsFilterEditModeActive()) return 0;
    if (Cell.X >= 0 && Cell.Y >= 0 && HotTrackCell() == Cell) return 30;
    return 80;
}

// ---- odd and even rows ---------------------------------------------------------------------------

void TCustomDBGridVz::SetEvenRowColor(TColor Value) {
    const TColor old = EvenRowColor();
    FEvenRowColorStored = true;
    FEvenRowColor = Value;
    if (old != Value) Invalidate();
}

void TCustomDBGridVz::SetOddRowColor(TColor Value) {
    const TColor old = OddRowColor();
    FOddRowColorStored = true;
    FOddRowColor = Value;
    if (old != Value) Invalidate();
}

// ---- titles ------------------------------------------------------------------------------------

namespace {
// The fill of a title-row cell without draw parameters (the corner over the indicator, a title row
// cell of no column) in the brush colour, in the titles' look of the draw style.
void FillTitleBackVz(TCustomDBGridVz* G, TCanvas* C, const TRect& R, bool Pressed, bool Hot) {
    TDBGridDrawFixedStateVz st;
    st.FillColor = C->Brush()->Color();
    st.FillStyle = G->TitleParams()->GetActualFillStyle();
    st.StartGradientColor = G->TitleParams()->SecondColor();
    st.Pressed = Pressed;
    st.HotTrack = Hot;
    st.The3DRect = G->OptionsVz().Contains(dghFixed3D);
    st.VertLineColor = G->TitleParams()->GetVertLineColor();
    st.HorzLineColor = G->TitleParams()->GetHorzLineColor();
    st.TitleLook = true;
    TRect inside;
    if (TDBGridVzStyle* style = G->Style()) style->DrawFixedCellBackground(G, C, st, TGridDrawState{}, inside, true, R);
    else C->FillRect(R);
}

// One title box with its draw parameters filled: the application's turn (OnGetTitleParams, and
// OnDrawTitleCell, which may paint the cell itself), then the default painting, which reads them
// back.
void PaintTitleBoxVz(TCustomDBGridVz* G, TDBGridDrawTitleCellParamsVz* Params, TCanvas* C, const TRect& R) {
    // Either handler may free the grid, its canvas and these parameters with it.
    const TWeakRef<TCustomDBGridVz> self(G);
    G->DoGetTitleParams(Params);
    if (!self) return;
    C->Font()->Assign(Params->Font());
    C->Brush()->SetColor(Params->Color);
    if (G->OnDrawTitleCell) {
        bool processed = false;
        G->OnDrawTitleCell(G, C, R, Params, processed);
        if (processed || !self) return;
        C->Font()->Assign(Params->Font());
    }
    G->DefaultDrawTitleCell(C, R, Params);
}
}  // namespace

void TCustomDBGridVz::FillTitleCellDrawParams(int, int, TDBGridDrawTitleCellParamsVz* Params, const TCellAreaTypeVz&,
                                              TGridDrawState AState, const TRect& ARect, int, int DataCol) {
    TColumnVz* column = DataCol >= 0 && DataCol < Columns()->Count() ? Columns()->Items(DataCol) : nullptr;
    TDBGridMultiTitleNodeVz* leaf = column ? FTitles->ShownLeaf(DataCol) : nullptr;
    Params->Column = column;
    Params->MultiTitleNode = leaf;
    Params->Text = leaf ? leaf->Text() : column ? column->Title()->Caption() : String();
    Params->Alignment = column ? column->Title()->Alignment() : taCenter;
    Params->EndEllipsis = column && column->Title()->EndEllipsis();
    Params->Color = column ? column->Title()->Color() : FTitleParams->Color();
    Params->SecondColor = FTitleParams->SecondColor();
    // A custom style colours every title as its fixed cells, with no gradient of the grid's own.
    if (IsCustomStyleActiveVz()) {
        Params->Color = InternalFixedColor();
        Params->SecondColor = clDefault;
    }
    Params->SortMarker = column ? column->Title()->SortMarker() : smNoneVz;
    Params->Down = AState.Contains(gdPressed);
    Params->MultiTitle = UseMultiTitle();
    // A title of one line keeps its caption on it; lines or a height of their own wrap it, centred.
    Params->WordWrap = UseMultiTitle() || TitleHeight() != 0 || TitleLines() != 0;
    Params->Layout = Params->WordWrap ? tlCenter : tlTop;
    Params->Draw3DBorder = IsCellDraw3D(DataColToGridCol(std::max(0, DataCol)), 0, AState);
    // The grid's right edge needs no separator.
    Params->VertBorderInFillStyle = FTitleParams->BorderInFillStyle() && !(column && column == LastVisibleColumnVz(this));
    Params->HorzBorderInFillStyle = false;
    Params->DrawByThemes = IsTitleFillThemed();
    Params->DrawByThemesOverLines = Params->DrawByThemes && FStyle && FStyle->ThemeTitleFillElement() == gtfeSplitButtonVz;
    Params->DrawFilterButton = column && FilterRow()->TitleFilterButtonShown(column);
    Params->DrawSortIndex = true;
    Params->ForeInsideRect = ARect;
    Params->ForeXDataOffset = Params->ForeYDataOffset = Params->Draw3DBorder ? 1 : 2;
    Params->CellState = AState;
    Params->Font()->Assign(column ? column->Title()->Font() : TitleFont());
    bool selected = false;
    if (column) {
        // The application's handler may free the grid, and these parameters with it.
        const TWeakRef<TCustomDBGridVz> self(this);
        if (OnGetBtnParams) OnGetBtnParams(this, column, Params->Font(), Params->Color, Params->SortMarker, Params->Down);
        if (!self) return;
        DBGridVzCenter()->GetTitleParams(this, column, Params->Down, Params->SortMarker, Params->Color, Params->Font());
        const int col = DataColToGridCol(DataCol);
        selected = IsCellMultiSelected(col, 0, DataCol);
        Params->Highlight = GetCellHighlightColors(col, 0, Params->Font(), Params->Color, selected);
    } else Params->Highlight = false;
    Params->CellMultiSelected = selected;
}

void TCustomDBGridVz::FillSuperTitleDrawParams(const TRect& ARect, TDBGridMultiTitleNodeVz* Node, bool,
                                               TDBGridDrawTitleCellParamsVz* Params) {
    FillTitleCellDrawParams(-1, 0, Params, TCellAreaTypeVz{hctDataVz, vctTitleVz}, TGridDrawState{gdFixed}, ARect, 0,
                            -1);
    Params->MultiTitleNode = Node;
    Params->Text = Node->Text();
    Params->DrawFilterButton = false;
    Params->ForeXDataOffset = 0;
}

void TCustomDBGridVz::DefaultDrawTitleCell(TCanvas* ACanvas, const TRect& ARect, TDBGridDrawTitleCellParamsVz* Params) {
    ACanvas->Brush()->SetColor(Params->Color);
    // The draw style paints the background from the parameters; the content keeps the whole box.
    TRect inside = ARect;
    if (TDBGridVzStyle* style = Style())
        style->DrawTitleCellBackground(this, Params->Column, TRect(), Params, Params->CellState, inside, true, ARect,
                                       ACanvas);
    else ACanvas->FillRect(ARect);
    Params->ForeInsideRect = inside;
    ACanvas->Brush()->SetColor(Params->Color);
    DrawTitleCellForeground(ACanvas, ARect, Params);
}

// A super-title has no column: its content is its text alone.
void TCustomDBGridVz::DrawTitleCellForeground(TCanvas* ACanvas, const TRect& ARect,
                                              TDBGridDrawTitleCellParamsVz* Params) {
    DrawColumnTitleContent(ACanvas, Params->Column, Params, ARect);
}

void TCustomDBGridVz::DrawColumnTitleContent(TCanvas* C, TColumnVz* Column, TDBGridDrawTitleCellParamsVz* Params,
                                             const TRect& ARect) {
    const TRect& R = ARect;
    TRect tr = R;
    const TSortMarkerVz marker = Params->SortMarker;
    // A pressed title's content, its filter button too, moves down and right: one pixel on a plain
    // one-line title, two on a title of several lines or levels.
    if (Params->Down) {
        const int shift = TitleHeight() == 0 && TitleLines() == 0 && !UseMultiTitle() ? 1 : 2;
        tr = TRect{tr.Left + shift, tr.Top + shift, tr.Right + shift, tr.Bottom + shift};
    }
    if (Column && Params->DrawFilterButton) {
        // Where the pointer stands over this title: the button is lit by it.
        TTitleFilterButtonStateVz mouse;
        const int gridCol = DataColToGridCol(Column->Index());
        mouse.CellHot = HandleAllocated() && GridState() == gsNormalVz && HotTrackCell() == TGridCoord{gridCol, 0};
        mouse.MouseOnButton = mouse.CellHot && FHotTrack->HotEditButton() == 0;
        mouse.MouseOnLeaf = mouse.CellHot && FMouseOps->InTitleLeafPart(gridCol, FMouseMovePos.Y);
        FilterRow()->DrawTitleFilterButton(C, tr, Column, false, true, &mouse);
    }
    if (marker != smNoneVz && Column) {
        TDBGridVzStyle* st = Style();
        const TSize sz = st->GetSortMarkerSize(FTitleParams->SortMarkerStyle());
        const int mw = Column->Title()->GetSortMarkingWidth();
        if (mw > 0) {
            const int idx = Column->Title()->SortIndex();
            const bool multi = SortMarkedColumns().Count() >= 2;
            const String index = IntToStr(idx);
            TFont keep;
            keep.Assign(C->Font());
            TDBGridInnerVz::AssignSortIndexFont(C->Font());
            const int iw = multi ? C->TextWidth(index) : 0;
            // A title too narrow for the marker and the index keeps the index alone at its right.
            int x = tr.Right - mw + (16 - sz.cx) / 2 - 1;
            const int y = tr.Top + (R.Height() - sz.cy) / 2;
            if (mw >= 16 + iw) {
                // On a selected title the marker takes the selection's text colour, as its caption does.
                st->DrawSortMarker(C, FTitleParams->SortMarkerStyle(), TRect{x, y, x + sz.cx - 1, y + sz.cy - 1},
                                   Params->CellMultiSelected, marker, GridLineColors()->GetDarkColor(),
                                   GridLineColors()->GetBrightColor());
                x += sz.cx + 1;
            } else {
                x = tr.Right - iw - 2;
            }
            if (Params->DrawSortIndex && multi) {
                // Between the grid lines' dark colour and the 3D shadow; white on a highlighted title.
                C->Font()->SetColor(Params->Highlight ? clWhite
                                                      : BlendColorsVz(GridLineColors()->GetDarkColor(), cl3DDkShadow, 128));
                C->Brush()->SetStyle(bsClear);
                C->TextOut(x, y - 1, index);
                C->Brush()->SetStyle(bsSolid);
            }
            C->Font()->Assign(&keep);
            tr.Right -= mw;
        }
    }
    const TAlignment al = Params->Alignment;
    const bool ellipsis = Params->EndEllipsis;
    C->Brush()->SetColor(Params->Color);
    String text = Params->Text;
    // The title's image: beside the caption at the left, or alone in its place (centred on a title
    // of several levels, else placed as the caption would be).
    TCustomImageList* images = Column ? TitleImages() : nullptr;
    const int image = images ? Column->Title()->ImageIndex() : -1;
    if (image != -1) {
        const int iy = tr.Top + (tr.Height() - images->Height()) / 2;
        if (Column->Title()->ShowImageAndText()) {
            const int area = Column->Title()->ImageAreaWidth() + 1;
            images->Draw(C, tr.Left + (area - images->Width()) / 2, iy, image);
            tr.Left += area;
        } else {
            text = String();
            int ix = tr.Left + (tr.Width() - images->Width()) / 2;
            if (!Params->MultiTitle && al == taLeftJustify) ix = tr.Left + 2;
            else if (!Params->MultiTitle && al == taRightJustify) ix = tr.Right - 2 - images->Width();
            images->Draw(C, ix, iy, image);
        }
    }
    if (Column && Column->Title()->Orientation() == tohVertical)
        WriteCellTextVert(Column, C, tr, false, 2, 2, text, al, tlCenter, ellipsis);
    else WriteCellTextVz(C, tr, false, 2, 2, text, al, Params->Layout, Params->WordWrap, ellipsis, 0, 0, false,
                         !Params->WordWrap);
}

void TCustomDBGridVz::DrawTitleAreaCell(int ACol, int ARow, const TCellAreaTypeVz& AreaType, TGridDrawState AState,
                                        TRect ARect, int AreaRow, int DataCol) {
    TCanvas* c = Canvas();
    if (AreaType.VertType == vctSubTitleVz) {
        DrawFilterRowCell(ACol, ARow, ARect, AState);
        // A cell the theme fills carries the theme's own border: no frame over it.
        if (IsCellDraw3D(ACol, ARow, AState) && !IsCellFillThemed(ACol, ARow, AState))
            Draw3DCellFrame(c, ARect, false, false, true, !(Flat() && ThemesEnabledVz()), Flat());
        return;
    }
    TColumnVz* column = DataCol >= 0 && DataCol < Columns()->Count() ? Columns()->Items(DataCol) : nullptr;
    if (!column) {
        c->Brush()->SetColor(FTitleParams->Color());
        FillTitleBackVz(this, c, ARect, false, false);
        return;
    }
    // A row panel's title shows pressed as the panel says.
    if (!RowPanelMode() && FMouseOps->TitlePressed(ACol)) AState += gdPressed;
    TDBGridMultiTitleNodeVz* leaf = FTitles->ShownLeaf(DataCol);
    if (!leaf) {
        const TWeakRef<TCustomDBGridVz> self(this);
        FillTitleCellDrawParams(ACol, ARow, &FTitleDrawParams, AreaType, AState, ARect, AreaRow, DataCol);
        if (self) PaintTitleBoxVz(this, &FTitleDrawParams, c, ARect);
        return;
    }
    std::vector<TDBGridMultiTitleNodeVz*> chain;
    for (TDBGridMultiTitleNodeVz* n = leaf->ParentNode(); n && n->NodeType != gmtnRootVz; n = n->ParentNode())
        chain.insert(chain.begin(), n);
    // The titles' handlers may free the grid: the painting ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    const bool vlines = FTitleParams->VertLines();
    const TColor lineColor = FTitleParams->GetVertLineColor();
    auto rightLine = [&](const TRect& r) {
        if (!vlines) return;
        c->Pen()->SetColor(lineColor);
        c->MoveTo(r.Right - 1, r.Top);
        c->LineTo(r.Right - 1, r.Bottom);
    };
    // The columns' zone (frozen, scrolling, pinned at the far side) and its stretch of the titles: a
    // super-title over several zones shows a piece in each.
    const auto zoneOf = [this](int GridCol) { return GridCol < FixedColCount() ? 0 : GridCol < ColCount() ? 1 : 2; };
    const int zone = zoneOf(ACol);
    TGridAxisDataVz* axis = HorzAxis();
    const int zoneLeft = zone == 0 ? axis->GridClientStart() : zone == 1 ? axis->FixedBoundary() : axis->ContraStart();
    const int zoneRight = zone == 0 ? axis->FixedBoundary() : zone == 1 ? axis->ContraStart() : axis->GridClientStop();
    HDC dc = c->Handle();
    // A super-title is painted once a paint in each zone, with the last of its columns painted there:
    // the lines those columns' cells draw at their sides are gone under it by then.
    auto paintsHere = [&](TDBGridMultiTitleNodeVz* n) {
        const int last = LastLeafOf(n)->ColumnIndex;
        for (int dc2 = DataCol + 1; dc2 <= last && dc2 < Columns()->Count(); ++dc2) {
            const int col = DataColToGridCol(dc2);
            if (zoneOf(col) == zone && ColWidths(col) > 0 && dc->RectVisible(CellRect(col, ARow))) return false;
        }
        return true;
    };
    int y = ARect.Top;
    for (TDBGridMultiTitleNodeVz* n : chain) {
        // A super-title spans the cells of its first through its last column.
        const TRect a = CellRectAbs(DataColToGridCol(FirstLeafOf(n)->ColumnIndex), 0);
        const TRect b = CellRectAbs(DataColToGridCol(LastLeafOf(n)->ColumnIndex), 0);
        TRect r{a.Left, y, b.Right, y + n->Height};
        y = r.Bottom;
        if (!paintsHere(n)) continue;
        n->Drawn = true;
        TTitleClipVz clip(c, TRect{zoneLeft, ARect.Top, zoneRight, ARect.Bottom}, self);
        TRect box = r;
        if (FOptions.Contains(dgRowLines)) box.Bottom -= 1;
        if (vlines) box.Right -= 1;
        FillSuperTitleDrawParams(box, n, true, &FTitleDrawParams);
        if (!self) return;
        // A super-title over the last visible column ends at the grid's right edge, as it does.
        const int lastLeaf = LastLeafOf(n)->ColumnIndex;
        if (lastLeaf >= 0 && lastLeaf < Columns()->Count() && Columns()->Items(lastLeaf) == LastVisibleColumnVz(this))
            FTitleDrawParams.VertBorderInFillStyle = false;
        PaintTitleBoxVz(this, &FTitleDrawParams, c, box);
        if (!self) return;
        if (FOptions.Contains(dgRowLines)) {
            c->Pen()->SetColor(FTitleParams->GetHorzLineColor());
            c->MoveTo(r.Left, r.Bottom - 1);
            c->LineTo(r.Right, r.Bottom - 1);
        }
        rightLine(r);
    }
    TTitleClipVz clip(c, ARect, self);
    TRect r{ARect.Left, y, ARect.Right, ARect.Bottom};
    TRect box = r;
    if (vlines) box.Right -= 1;
    FillTitleCellDrawParams(ACol, ARow, &FTitleDrawParams, AreaType, AState, box, AreaRow, DataCol);
    if (!self) return;
    PaintTitleBoxVz(this, &FTitleDrawParams, c, box);
    if (!self) return;
    rightLine(r);
}

// ---- indicator ---------------------------------------------------------------------------------

namespace {
// The row indicator's glyphs, 9 x 9 pixels: '#' black, 'w' white, 'y' the in-place search colour,
// '.' left as it is. Kinds: the current row, the current row selected, editing, inserting, the
// in-place search.
constexpr int KIndicatorGlyphW = 9, KIndicatorGlyphH = 9;
const char* const KIndicatorGlyphs[5][KIndicatorGlyphH] = {
    {"..#......", "..##.....", "..###....", "..####...", "..#####..", "..####...", "..###....", "..##.....",
     "..#......"},
    {"..#......", "..##.....", "..#w#....", "..#ww#...", "..#www#..", "..#ww#...", "..#w#....", "..##.....",
     "..#......"},
    {"..##.##..", "....#....", "....#....", "....#....", "....#....", "....#....", "....#....", "....#....",
     "..##.##.."},
    {".........", "....#....", ".#..#..#.", "..#.#.#..", "...###...", "..#.#.#..", ".#..#..#.", "....#....",
     "........."},
    {"yyyyyyyyy", "yy#yyyyyy", "yy##yyyyy", "yy###yyyy", "yy####yyy", "yy###yyyy", "yy##yyyyy", "yy#yyyyyy",
     "yyyyyyyyy"},
};

// Graded horizontal segments (pairs relative to Origin) running from Top on the first segment to
// Bottom on the last, each segment drawn in its own colour by the shared line routine (which by
// itself reaches its second colour half way down and runs on past it).
void DrawGlyphRowsVz(TCanvas* C, const TPoint& Origin, const std::vector<TPoint>& Points, TColor Top, TColor Bottom) {
    const int n = static_cast<int>(Points.size()) / 2;
    const TColor t = ColorToRGB(Top), b = ColorToRGB(Bottom);
    const int div = std::max(1, n - 1);
    for (int k = 0; k < n; ++k) {
        auto ch = [&](int First, int Last) { return static_cast<int>(std::lround(First + double(Last - First) * k / div)); };
        const TColor c = RGB(ch(GetRValue(t), GetRValue(b)), ch(GetGValue(t), GetGValue(b)), ch(GetBValue(t), GetBValue(b)));
        DrawGradientLinesVz(C, Origin, {Points[2 * k], Points[2 * k + 1]}, c, c);
    }
}

// The two colours of the themed current-row arrow and of the corner's drop-down sign, the top
// row's first: the dark shadow graded toward black, or under a custom style the fixed text colour
// mixed 40 and 10 percent toward the fixed colour, the darker of the two on top (the glyph shows
// on a dark style's fixed cells as on a light one's).
void DarkGlyphColorsVz(TCustomDBGridVz* G, TColor& Top, TColor& Bottom) {
    if (!IsCustomStyleActiveVz()) {
        Top = MixColorsByPercentVz(cl3DDkShadow, clBlack, 30);
        Bottom = cl3DDkShadow;
        return;
    }
    Top = MixColorsByPercentVz(G->InternalFixedFontColor(), G->InternalFixedColor(), 40);
    Bottom = MixColorsByPercentVz(G->InternalFixedFontColor(), G->InternalFixedColor(), 10);
    if (GetColorLuminanceVz(Bottom) < GetColorLuminanceVz(Top)) std::swap(Top, Bottom);
}
}  // namespace

void TCustomDBGridVz::DrawRowIndicatorImage(int Kind, int OffsetY, int OffsetX, const TRect& ARect) {
    if (Kind < 0 || Kind > 4) return;
    TCanvas* c = Canvas();
    const int x = OffsetX + (ARect.Left + ARect.Right - KIndicatorGlyphW) / 2;
    int y = OffsetY + (ARect.Top + ARect.Bottom - KIndicatorGlyphH) / 2;
    if (ThemesEnabledVz()) {
        ++y;
        if (Kind == 2 || Kind == 3) {
            // The editing and inserting marks of the grid's resource pictures, in light ink on a
            // custom style's fixed colour darker than its text.
            TCustomImageList* images = GridResourceImagesVz();
            const bool light = IsCustomStyleActiveVz() &&
                               GetColorLuminanceVz(InternalFixedColor()) < GetColorLuminanceVz(InternalFixedFontColor());
            const int index = Kind == 2 ? (light ? griEditLightVz : griEditVz) : (light ? griInsertLightVz : griInsertVz);
            images->Draw(c, OffsetX + (ARect.Left + ARect.Right - images->Width()) / 2,
                         OffsetY + (ARect.Top + ARect.Bottom - images->Height()) / 2 + 1, index);
            return;
        }
        {
            // A triangle of graded lines, widest in its middle row.
            TColor top = clNone, bottom = clNone;
            DarkGlyphColorsVz(this, top, bottom);
            if (Kind == 1) {
                top = MixColorsByPercentVz(clWhite, clBlack, 7);
                bottom = clWhite;
            } else if (Kind == 4) {
                top = bottom = DBGridVzInplaceSearchColor;
            }
            static const int KEnds[9] = {1, 2, 3, 4, 5, 4, 3, 2, 1};
            std::vector<TPoint> pts;
            for (int row = 0; row < 9; ++row) {
                pts.push_back(TPoint(0, row));
                pts.push_back(TPoint(KEnds[row], row));
            }
            DrawGlyphRowsVz(c, TPoint(x, y), pts, top, bottom);
            return;
        }
    }
    for (int row = 0; row < KIndicatorGlyphH; ++row)
        for (int col = 0; col < KIndicatorGlyphW; ++col) {
            const char p = KIndicatorGlyphs[Kind][row][col];
            if (p == '.') continue;
            c->SetPixels(x + col, y + row, p == '#' ? clBlack : p == 'w' ? clWhite : DBGridVzInplaceSearchColor);
        }
}

void TCustomDBGridVz::DrawIndicatorAreaCell(int ACol, int ARow, const TCellAreaTypeVz& AreaType, TGridDrawState State,
                                           TRect ARect, int, int) {
    TCanvas* c = Canvas();
    if (AreaType.VertType == vctSubTitleVz) {
        // The filter row's own cell of the indicator column.
        DrawFilterRowCell(ACol, ARow, ARect, State);
        if (IsCellDraw3D(ACol, ARow, State) && !IsCellFillThemed(ACol, ARow, State))
            Draw3DCellFrame(c, ARect, false, false, true, !(Flat() && ThemesEnabledVz()), Flat());
        return;
    }
    const int dataRow = ARow - TopDataOffset();
    const bool dataRowShown = ARow >= TopDataOffset() && ARow < RowCount() && DataSetActive() &&
                              dataRow < InstantReadRecordCount() && !DataLink()->DataSet()->IsEmpty();
    // The indicator marks the grid's current row, a group row or footer included.
    const bool currentRow = dataRowShown && (GroupingWorks() ? ARow == Row() : IsCurrentDataRow(dataRow));
    // A record row marked in the selection (a group row or footer only when everything is).
    bool selected = false;
    if (dataRowShown && Selection()) {
        const TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(dataRow);
        if (Selection()->SelectionType() == gstAll) selected = true;
        else if (Selection()->SelectionType() == gstRecordBookmarks && (!node || node->NodeType() == dntDataSetRecordVz)) {
            auto marked = [this] { return IsBookmarkCellSelected(-1, DataLink()->DataSet()->Bookmark()); };
            if (IsCurrentDataRow(dataRow)) selected = marked();
            else {
                InstantReadEnterRow(dataRow);
                TGroupFinallyVz leave([this] { InstantReadLeaveRow(); });
                selected = marked();
            }
        }
    }
    if (ARow < TitleRowCount()) {
        // The corner takes the titles' fill, highlighted as they are while everything is selected.
        const bool all = Selection() && Selection()->SelectionType() == gstAll;
        TColor back = IsCustomStyleActiveVz() ? InternalFixedColor() : FTitleParams->Color();
        if (all) GetCellHighlightColors(ACol, ARow, c->Font(), back, true);
        c->Brush()->SetColor(back);
        // The indicator title held down as a button shows pressed while the pointer stays on it;
        // down while its menu is open, it shows pressed throughout.
        const bool pressed = IndicatorTitle()->Down() && (!FTitlePress->Held() || FTitlePress->ShowsPressed(ACol));
        FillTitleBackVz(this, c, ARect, pressed, all);
        if (IndicatorTitle()->ShowDropDownSign()) {
            const int p = pressed ? 1 : 0;
            DrawIndicatorTitleDropDownSign(Selection() && Selection()->SelectionType() == gstAll,
                                           TRect{ARect.Right - 12 + 2 * p, ARect.Top + 2 * p, ARect.Right, ARect.Bottom});
        }
    } else {
        // The indicator's fill style through the draw style: the theme's header section, or a
        // plain or graded fill in a raised frame.
        TDBGridDrawFixedStateVz st;
        st.FillColor = FIndicatorParams->Color();
        c->Font()->Assign(Font());
        st.Selected = selected || (Selection() && Selection()->SelectionType() == gstAll);
        if (st.Selected) GetCellHighlightColors(0, ARow, c->Font(), st.FillColor, true);
        else if (currentRow && ThemesEnabledVz())
            st.FillColor = MixColorsByPercentVz(st.FillColor, clBlack, 10);
        st.FillStyle = FIndicatorParams->GetActualFillStyle();
        st.The3DRect = FOptionsVz.Contains(dghFixed3D);
        st.FontColor = c->Font()->Color();
        st.HorzLineColor = FIndicatorParams->GetHorzLineColor();
        st.VertLineColor = FIndicatorParams->GetVertLineColor();
        TRect inside;
        if (FStyle) {
            FStyle->DrawFixedCellBackground(this, c, st, State, inside, true, ARect);
        } else {
            c->Brush()->SetColor(st.FillColor);
            c->FillRect(ARect);
        }
        c->Brush()->SetColor(st.FillColor);
    }
    if (ARow == RowCount() && DataSetActive()) {
        FRowNumbers->DrawIndicatorFooterRecordCount(ARect);
        return;
    }
    if (!dataRowShown) return;
    FCellPaint->DrawRowselCheckbox(ARow, ARect);
    const bool recNo = FOptionsVz.Contains(dghShowRecNo);
    // The glyph's strip at the right: narrower beside the row numbers.
    const int strip = FOptions.Contains(dgIndicator) ? std::max(0, 11 - (recNo ? 2 : 0)) : 0;
    int textRight = ARect.Right - strip;
    if (FOptions.Contains(dgIndicator) && currentRow) {
        int kind = 0;
        const TDataSetState state = DataLink()->DataSet()->State();
        if (state == dsEdit) kind = 2;
        else if (state == dsInsert) kind = 3;
        else if (selected) kind = 1;
        else if (InplaceSearching()) kind = 4;
        DrawRowIndicatorImage(kind, 0, recNo ? 0 : 1, TRect{ARect.Right - strip, ARect.Top, ARect.Right, ARect.Bottom});
    }
    if (recNo) {
        // The number stands left of the row-select check box.
        if (FIndicatorOptions.Contains(gioShowRowselCheckboxesVz)) textRight = std::min(textRight, FHotTrack->RowselCheckboxRect(ARow).Left);
        FRowNumbers->WriteIndicatorNumber(TRect{ARect.Left, ARect.Top, textRight, ARect.Bottom},
                                          FRowNumbers->IndicatorRecNoText(dataRow));
    }
}

// Without themes the drop-down picture of the sort images, centred; with them a downward triangle
// of four graded rows, light on a highlighted corner.
void TCustomDBGridVz::DrawIndicatorTitleDropDownSign(bool Highlighted, const TRect& ARect) {
    if (!ThemesEnabledVz()) {
        TCustomImageList* images = GridSortImagesVz();
        images->Draw(Canvas(), (ARect.Left + ARect.Right - images->Width()) / 2,
                     (ARect.Top + ARect.Bottom - images->Height()) / 2, gsiDropDownVz);
        return;
    }
    if (ARect.Height() < 7) return;
    TColor top = clNone, bottom = clNone;
    DarkGlyphColorsVz(this, top, bottom);
    if (Highlighted) {
        top = MixColorsByPercentVz(clWhite, clBlack, 7);
        bottom = clWhite;
    }
    std::vector<TPoint> pts;
    for (int row = 0; row < 4; ++row) {
        pts.push_back(TPoint(row, row));
        pts.push_back(TPoint(7 - row, row));
    }
    DrawGlyphRowsVz(Canvas(), TPoint((ARect.Left + ARect.Right - 7) / 2 + 1, (ARect.Top + ARect.Bottom - 7) / 2), pts,
                    top, bottom);
}

void TCustomDBGridVz::DrawFilterSign(const TRect& ARect, bool Hot, TCanvas* ACanvas) {
    const TColor dark = GridLineColors()->GetDarkColor();
    TColor top = MixColorsByPercentVz(dark, clBlack, 30), bottom = dark;
    if (Hot) {
        top = MixColorsByPercentVz(clWhite, dark, 7);
        bottom = clWhite;
    }
    // Rows of the funnel as [from, to) spans: the brim, its slope, the stem, the tip.
    static const int KSpans[6][2] = {{0, 6}, {1, 5}, {2, 4}, {2, 4}, {2, 4}, {3, 4}};
    std::vector<TPoint> pts;
    for (int row = 0; row < 6; ++row) {
        pts.push_back(TPoint(KSpans[row][0], row));
        pts.push_back(TPoint(KSpans[row][1], row));
    }
    DrawGradientLinesVz(ACanvas ? ACanvas : Canvas(), TPoint((ARect.Left + ARect.Right - 6) / 2 + 1, (ARect.Top + ARect.Bottom - 6) / 2),
                        pts, bottom, top);
}

// ---- the record numbers' host --------------------------------------------------------------------

class TDBGridRowNumbersHostVz final : public IDBGridRowNumbersHostVz {
public:
    explicit TDBGridRowNumbersHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridRowNumbersHostVz() override;

    TColor OddRowColor() override { return G.OddRowColor(); }
    TColor EvenRowColor() override { return G.EvenRowColor(); }
    bool DataActive() override { return G.DataLink() && G.DataLink()->Active() && G.DataLink()->DataSet(); }
    bool RecordsNumbered() override {
        TDBGridVzSumList* sums = G.SumList();
        return G.DataLink()->DataSet()->IsSequenced() || (sums->Active() && sums->VirtualRecords());
    }
    int RecNo() override { return G.SumList()->GetRecNo(); }

    TCanvas* Canvas() override { return G.Canvas(); }
    TFont* Font() override { return G.Font(); }
    bool ShowRecNo() override { return G.FOptionsVz.Contains(dghShowRecNo); }
    bool PanelShowsRecordsInfo() override {
        TDBGridVzScrollBarPanel* panel = G.HorzScrollBar()->ExtraPanel();
        return panel->Visible() && panel->VisibleItems().Contains(gsbiRecordsInfoVz);
    }
    int RecordCount() override { return G.SumList()->RecordCount(); }
    bool InsertingFirstRow() override {
        return G.DataLink()->DataSet()->State() == dsInsert && G.IsCurrentDataRow(0);
    }
    bool IsCurrentDataRow(int DataRow) override { return G.IsCurrentDataRow(DataRow); }
    bool Inserting() override { return G.DataLink()->DataSet()->State() == dsInsert; }
    int DataRowRecNo(int DataRow) override {
        if (G.GroupingWorks()) {
            // Group rows and group footers have no record number.
            TGroupDataTreeNodeVz* node = G.GroupDataNodeOfRow(DataRow);
            return node && node->NodeType() == dntDataSetRecordVz ? node->DataSetRecordViewNo() + 1 : 0;
        }
        // A data set read through the data link's buffer numbers its records itself: the grid's
        // rows are only the part of it in view.
        return G.DataRowToRecNo(DataRow);
    }
    int RecNoShowStep() override { return G.FIndicatorParams->RecNoShowStep(); }

private:
    TCustomDBGridVz& G;
};

TDBGridRowNumbersHostVz::~TDBGridRowNumbersHostVz() = default;

std::unique_ptr<IDBGridRowNumbersHostVz> NewDBGridRowNumbersHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridRowNumbersHostVz>(Grid);
}

// ---- the cell painting's host ---------------------------------------------------------------------

class TDBGridCellPaintHostVz final : public IDBGridCellPaintHostVz {
public:
    explicit TDBGridCellPaintHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridCellPaintHostVz() override;

    TCanvas* Canvas() override { return G.Canvas(); }
    bool Flat() override { return G.Flat(); }
    bool CellDraw3D(int ACol, int ARow, TGridDrawState State) override { return G.IsCellDraw3D(ACol, ARow, State); }
    bool RowSelect() override { return G.Options().Contains(dgRowSelect); }
    bool ColLines() override { return G.Options().Contains(dgColLines); }
    bool RowLines() override { return G.Options().Contains(dgRowLines); }
    int Row() override { return G.Row(); }

    bool FocusFrameWanted() override {
        return G.DefaultDrawing() && G.Focused() && !G.ComponentState().Contains(csDesigning) && G.UpdateLock() == 0 &&
               G.SelectionDrawParams()->DrawFocusFrame();
    }
    bool CellSelectionThemed(TGridDrawState State) override { return G.IsCellSelectionThemed(State); }
    bool FirstVisibleColumn(TColumnVz* Column) override { return Column == G.FirstVisibleColumn(); }
    bool LastVisibleColumn(TColumnVz* Column) override {
        TDBGridColumnsVz* cols = G.Columns();
        for (int i = cols->Count() - 1; i >= 0; --i)
            if (cols->Items(i)->Visible()) return cols->Items(i) == Column;
        return Column == nullptr;
    }
    void DrawClippedFocusRect(TCanvas* C, const TRect& R, const TRect* Clip) override {
        G.DrawClippedFocusRect(C, R, Clip);
    }

    bool EditingRecordAt(int DataRow) override {
        TDataSet* ds = G.DataLink()->DataSet();
        return G.IsCurrentDataRow(DataRow) && ds && (ds->State() == dsEdit || ds->State() == dsInsert);
    }
    void CheckDrawRequiredState(TColumnVz* Column, const String& Text, bool& Draw) override {
        if (Column->OnCheckDrawRequiredState) Column->OnCheckDrawRequiredState(&G, Text, Draw);
    }

    bool ShowsRowselCheckboxes() override { return G.FIndicatorOptions.Contains(gioShowRowselCheckboxesVz); }
    bool RecordRowAt(int ARow, int& DataRow) override {
        if (!G.DataSetActive()) return false;
        DataRow = ARow - G.TopDataOffset();
        return DataRow >= 0 && ARow < G.RowCount() && DataRow < G.InstantReadRecordCount() &&
               !G.DataLink()->DataSet()->IsEmpty();
    }
    TRect RowselCheckboxRect(int ARow) override { return G.FHotTrack->RowselCheckboxRect(ARow); }
    void CenterCheckBoxRect(TRect& Box) override { G.CenterCheckBoxRect(Box); }
    void PaintCheckBox(TCanvas* C, const TRect& Box, TColor LineColor, bool Flat, TCheckBoxState State) override {
        G.PaintCheckBox(C, Box, LineColor, Flat, State);
    }
    bool GroupRowSelectionState(int DataRow, TCheckBoxState& State) override {
        TGroupDataTreeNodeVz* node = G.GroupDataNodeOfRow(DataRow);
        if (!node || node->NodeType() == dntDataSetRecordVz) return false;
        State = node->NodeType() == dntDataGroupVz ? node->ChildSelectionState() : cbUnchecked;
        return true;
    }
    bool RecordSelected(int DataRow) override {
        if (G.IsCurrentDataRow(DataRow)) return G.SelectedRows()->CurrentRowSelected();
        G.InstantReadEnterRow(DataRow);
        bool selected = false;
        try {
            selected = G.SelectedRows()->CurrentRowSelected();
        } catch (...) {
            G.InstantReadLeaveRow();
            throw;
        }
        G.InstantReadLeaveRow();
        return selected;
    }
    TGridCoord HotTrackCell() override { return G.HotTrackCell(); }
    int IndicatorOffset() override { return G.FIndicatorOffset; }
    int HotEditButton() override { return G.FHotTrack->HotEditButton(); }
    TColor SelectionColor() override { return G.FStyle ? G.FStyle->GetSelectionColor() : clHighlight; }

    void FillColumnTitleDrawParams(TColumnVz* Column, const TRect& R) override {
        G.FillTitleCellDrawParams(G.DataColToGridCol(Column->Index()), 0, &G.FTitleDrawParams,
                                  TCellAreaTypeVz{hctDataVz, vctTitleVz}, TGridDrawState{}, R, 0, Column->Index());
        // Drawn alone, the title is a plain one of its own caption, on one level.
        TDBGridDrawTitleCellParamsVz& p = G.FTitleDrawParams;
        p.WordWrap = G.TitleHeight() != 0 || G.TitleLines() != 0;
        p.Layout = p.WordWrap ? tlCenter : tlTop;
    }
    void PaintTitleBox(TCanvas* C, const TRect& R) override { PaintTitleBoxVz(&G, &G.FTitleDrawParams, C, R); }

    TDBGridLineParamsVz* LineParams() override { return G.GridLineParams(); }
    TDBGridTitleParamsVz* TitleParams() override { return G.FTitleParams.get(); }
    TDBGridIndicatorParamsVz* IndicatorParams() override { return G.FIndicatorParams.get(); }
    TDBGridFooterParamsVz* FooterParams() override { return G.FFooterParams.get(); }
    TColor FilterRowLineColor(bool Vert, bool AsShown) override {
        TSTDBGridVzFilter* f = G.FSTFilter.get();
        if (AsShown) return Vert ? f->GetVertLineColor() : f->GetHorzLineColor();
        return Vert ? f->VertLineColor() : f->HorzLineColor();
    }
    TCellAreaTypeVz CellAreaType(int ACol, int ARow, int& AreaRow, int& AreaCol) override {
        return G.GetCellAreaType(ACol, ARow, AreaRow, AreaCol);
    }
    int ColCount() override { return G.ColCount(); }
    int FullColCount() override { return G.FullColCount(); }
    int FixedColCount() override { return G.FixedColCount(); }
    int ContraColCount() override { return G.ContraColCount(); }
    int ColWidths(int ACol) override { return G.ColWidths(ACol); }
    int FullRowCount() override { return G.FullRowCount(); }
    int FixedRowCount() override { return G.FixedRowCount(); }
    int RowHeights(int ARow) override { return G.RowHeights(ARow); }
    bool AutoFitColWidths() override { return G.FAutoFitColWidths; }
    bool MultiLevelTitles() override { return G.IsUseMultiTitle(); }
    void GroupingCellBorder(int ACol, int AreaRow, TGridCellBorderTypeVz BorderType, int LastCol, bool& Drawn,
                            TColor& Color) override {
        if (G.GroupingWorks() && G.DataLink() && G.DataLink()->Active())
            G.FGroupingView->GroupingCellBorder(G, ACol, AreaRow, BorderType, LastCol, Drawn, Color);
    }

    bool ReleasePaintHeld() override { return G.FRowRead->ReleasePaintHeld(); }
    void InstantReadLeaveRow() override { G.InstantReadLeaveRow(); }

private:
    TCustomDBGridVz& G;
};

TDBGridCellPaintHostVz::~TDBGridCellPaintHostVz() = default;

std::unique_ptr<IDBGridCellPaintHostVz> NewDBGridCellPaintHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridCellPaintHostVz>(Grid);
}

// ---- the empty-data text -----------------------------------------------------------------------

TGridEmptyDataInfoVz::TGridEmptyDataInfoVz(TCustomDBGridVz* AGrid) : FGrid(AGrid) {
    RefreshDefaultFont();
    FFont.SetColor(clGray);
    FFont.OnChange = [this](TObject*) {
        if (FFontSyncing) return;
        FParentFont = false;
        FGrid->Invalidate();
    };
}

void TGridEmptyDataInfoVz::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    FGrid->Invalidate();
}

void TGridEmptyDataInfoVz::SetText(const String& Value) {
    if (FText == Value) return;
    FText = Value;
    FGrid->Invalidate();
}

void TGridEmptyDataInfoVz::SetParentFont(bool Value) {
    FParentFont = Value;
    RefreshDefaultFont();
    FGrid->Invalidate();
}

void TGridEmptyDataInfoVz::RefreshDefaultFont() {
    if (!FParentFont) return;
    FFontSyncing = true;
    FFont.SetSize(FGrid->Font()->Size());
    FFont.SetName(FGrid->Font()->Name());
    FFont.SetCharset(FGrid->Font()->Charset());
    FFontSyncing = false;
}

String TGridEmptyDataInfoVz::TextToShow() const {
    return FText.isEmpty() ? GetViZevLanguageConsts()->NoDataVz() : FText;
}

bool TGridEmptyDataInfoVz::Showing() {
    if (!FActive || TextToShow().isEmpty()) return false;
    TDataSet* ds = FGrid->DataLink() ? FGrid->DataLink()->DataSet() : nullptr;
    return ds && ds->Active() && ds->IsEmpty();
}

TRect TGridEmptyDataInfoVz::GetDrawRect(TCanvas* Canvas) {
    Canvas->Font()->Assign(&FFont);
    const String text = TextToShow();
    // Between the fixed cells (less the frozen ones, which are data) and the contra zones: the
    // footer rows below, the contra columns at the right.
    TGridAxisDataVz* horz = FGrid->HorzAxis();
    TGridAxisDataVz* vert = FGrid->VertAxis();
    const TRect area{horz->FixedBoundary() - horz->FrozenLen() + 10, vert->FixedBoundary() - vert->FrozenLen() + 10,
                     horz->ContraStart() - 10, vert->ContraStart() - 10};
    int w = Canvas->TextWidth(text), h = Canvas->TextHeight(text) + 2;
    if (w > area.Width()) {
        TRect r{0, 0, std::max(1, area.Width()), 0};
        DrawText(Canvas->Handle(), text, r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        w = area.Width();
        h = r.Height() + 2;
    }
    const int x = area.Left + (area.Width() - w) / 2, y = area.Top + (area.Height() - h) / 2;
    return TRect{x, y, x + w, y + h};
}

void TGridEmptyDataInfoVz::PaintEmptyDataInfo(TCanvas* Canvas) {
    const TRect r = GetDrawRect(Canvas);
    const TRect box{r.Left - 5, r.Top - 5, r.Right + 5, r.Bottom + 5};
    Canvas->Brush()->SetColor(FGrid->Color());
    Canvas->FillRect(box);
    WriteCellTextVz(Canvas, r, false, 0, 0, TextToShow(), taCenter, tlTop, true, false, 0, 0, false, false);
    if (FGrid->OptionsVz().Contains(dghExtendVertLines)) {
        Canvas->Brush()->SetColor(BlendColorsVz(FFont.Color(), FGrid->Color(), 192));
        Canvas->FrameRect(TRect{box.Left - 1, box.Top - 1, box.Right + 1, box.Bottom + 1});
    }
}


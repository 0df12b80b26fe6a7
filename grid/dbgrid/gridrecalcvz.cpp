// Layout recalculation: row heights fitted to text lines, scaling to another resolution, the
// grid's reaction to a new size (held back while the grid is update-locked), the height of every
// record's row and the in-memory table's view events that move, add and remove rows in place.
#include "grid/dbgrid/gridrecalcvz.h"

#include "grid/base/toolsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/dbgrid/lookuprowreadervz.h"
#include "grid/dbgrid/overlayvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/db.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/rtlmath.h"

#include <algorithm>
#include <cmath>

int FitRowHeightToTextVz(int Height, int TextHeight, int Border) {
    if (TextHeight <= 0) return Height;
    const int d = Height - Border;
    const int g = d / TextHeight, r = d % TextHeight;
    return (r <= TextHeight / 2 && g > 0 ? g : g + 1) * TextHeight + Border;
}

int LinesRowHeightVz(int Lines, int LineHeight, long long Pixels) {
    const long long h = (Lines > 0 ? static_cast<long long>(Lines) * LineHeight : 0) + Pixels;
    return static_cast<int>(std::clamp<long long>(h, 0, TCustomGridVz::MaxCelLen));
}

void ScaleWidthsCumulativeVz(std::vector<int>& Widths, int M, int D) {
    if (D == 0) return;
    int before = 0;
    for (int& w : Widths) {
        const int after = before + w;
        w = MulDiv(after, M, D) - MulDiv(before, M, D);
        before = after;
    }
}

namespace {
TFont* ScaledFontVz(TFont* F, int M, int D) {
    F->SetSize(MulDiv(F->Size(), M, D));
    return F;
}
// The fonts of group footers that do not follow their parent's.
void ScaleGroupFootersVz(TGridDataGroupFootersVz* Footers, int M, int D) {
    for (int i = 0; Footers && i < Footers->Count(); ++i) {
        TGridDataGroupFooterVz* f = Footers->Items(i);
        if (!f->ParentFont()) ScaledFontVz(f->Font(), M, D);
        for (int j = 0; j < f->ColumnItems()->Count(); ++j)
            if (!f->ColumnItems()->Items(j)->ParentFont()) ScaledFontVz(f->ColumnItems()->Items(j)->Font(), M, D);
    }
}
}  // namespace

void TCustomDBGridVz::ChangeScale(int M, int D) {
    if (M != D && D != 0) {
        // A footer font of its own scales here; one that follows the grid's font follows it.
        if (!FooterParams()->ParentFont()) ScaledFontVz(FooterParams()->Font(), M, D);
        Columns()->BeginUpdate();
        try {
            std::vector<int> widths;
            for (int i = 0; i < Columns()->Count(); ++i) widths.push_back(Columns()->Items(i)->Width());
            ScaleWidthsCumulativeVz(widths, M, D);
            for (int i = 0; i < Columns()->Count(); ++i) {
                TColumnVz* c = Columns()->Items(i);
                if (c->Footer()->FontStored()) ScaledFontVz(c->Footer()->Font(), M, D);
                for (int k = 0; k < c->Footers()->Count(); ++k)
                    if (c->Footers()->Items(k)->FontStored()) ScaledFontVz(c->Footers()->Items(k)->Font(), M, D);
                c->SetWidth(widths[static_cast<std::size_t>(i)]);
                if (CanAutoFitColWidths()) c->SetInitWidth(widths[static_cast<std::size_t>(i)]);
            }
        } catch (...) {
            Columns()->EndUpdate();
            throw;
        }
        Columns()->EndUpdate();
        // The grouping's fonts, its levels' and its footers', each unless it follows its parent.
        if (TGridDataGroupsVz* g = DataGrouping()) {
            if (!g->ParentFont()) ScaledFontVz(g->Font(), M, D);
            ScaleGroupFootersVz(g->Footers(), M, D);
            for (int i = 0; i < g->GroupLevels()->Count(); ++i) {
                TGridDataGroupLevelVz* l = g->GroupLevels()->Items(i);
                if (!l->ParentFont()) ScaledFontVz(l->Font(), M, D);
                ScaleGroupFootersVz(l->Footers(), M, D);
            }
        }
    }
    TCustomDBAxisGridVz::ChangeScale(M, D);
}

// ---- a new size --------------------------------------------------------------------------------

void TCustomDBGridVz::Resize() {
    // The detail panel's size handler, or the grid's own, may free the grid (a window closed by it).
    const TWeakRef<TCustomDBGridVz> self(this);
    if (UpdateLock() != 0) {
        FSizeChanged = true;  // applied once, when the lock is released
    } else if (DataLink() && Columns() && !ComponentState().Contains(csLoading)) {
        UpdateBoundaries();
        if (CanAutoFitColWidths()) {
            LayoutChanged();
            if (!self) return;
            if (InplaceEditor()) InplaceEditor()->Invalidate();
        } else {
            UpdateScrollBars();
            UpdateRowCount();
            if (!self) return;
            UpdateScrollBars();
            UpdateFilterEditor(false);
        }
    }
    TCustomDBAxisGridVz::Resize();
    if (!self) return;
    UpdateSearchPanelBounds();
    if (FRowDetailPanel && FRowDetailPanel->Visible() && !FRowDetail->UpdateRowDetailPanelControl()) return;
    if (FLoadingOverlay) FLoadingOverlay->GridResized();
}

void TCustomDBGridVz::UpdateLockReleased() {
    TCustomDBAxisGridVz::UpdateLockReleased();
    // The detail panel placed now (its size handler may free the grid, a window closed by it).
    const TWeakRef<TCustomDBGridVz> self(this);
    if (FSizeChanged) ApplyPendingSizeChange();
    if (!self) return;
    FSizes->ApplyPendingAutoFit();
    if (!self || !FRowDetail->PlaceHeld()) return;
    // Last: the grouping's change handler may free the grid.
    if (FDataGrouping) FDataGrouping->AnnounceHeld();
}

void TCustomDBGridVz::ScrollBarShowingChanged() {
    TCustomDBAxisGridVz::ScrollBarShowingChanged();
    FSizes->ScrollBarShowingChanged();
}

void TCustomDBGridVz::UpdateScrollBars() {
    // Inside a layout the bars wait for its end, which updates them once: a pass that sets the
    // height of every record's row would otherwise measure the whole table again for every row.
    if (LayoutLock() != 0) return;
    TCustomDBAxisGridVz::UpdateScrollBars();
    FSizes->ApplyPendingAutoFit();
}

void TCustomDBGridVz::ApplyPendingSizeChange() {
    FSizeChanged = false;
    if (!DataLink() || !Columns() || ComponentState().Contains(csLoading)) return;
    const bool indicatorChanged = FIndicatorOffset > 0 && FIndicatorWidth != CalcIndicatorColWidth();
    // The detail panel's size handler may free the grid (a window closed by it).
    const TWeakRef<TCustomDBGridVz> self(this);
    if ((AutoFitColWidths() || indicatorChanged) && !ComponentState().Contains(csDesigning)) {
        LayoutChanged();
        if (!self) return;
        if (InplaceEditor()) InplaceEditor()->Invalidate();
    } else {
        UpdateRowCount();
        if (!self) return;
        UpdateScrollBars();
        UpdateFilterEditor(false);
    }
}

// ---- the height of every record's row ----------------------------------------------------------

namespace {
int RowLineWidthVz(TCustomDBGridVz* G) { return G->Options().Contains(dgRowLines) ? G->GridLineWidth() : 0; }

}  // namespace

// A word-wrapped text taller than the standard row asks for a row of its wrapped height with the
// cell's border and row line. The record is the one being read.
int TColumnVz::CalcRowHeight() {
    TCustomDBGridVz* g = Grid();
    if (!g) return 0;
    const int std = g->StdDataRowHeight();
    if (!g->OptionsVz().Contains(dghAutoFitRowHeight) || !g->MemTableInt()) return std;
    if (GetBarType() == ctGraphicData) {
        // A picture asks for its height, scaled down to the column's width; one that cannot be read
        // leaves the row as it is.
        if (Width() <= 0) return 0;
        try {
            TOwned<TPicture> pic = g->LoadPictureFromBlobField(this);
            if (!pic->Graphic() || pic->Graphic()->Empty() || pic->Width() <= 0) return std;
            if (pic->Width() <= Width()) return pic->Height();
            return static_cast<int>(std::lround(double(pic->Height()) * Width() / pic->Width()));
        } catch (const EInvalidGraphic&) {
            return std;
        }
    }
    if (!WordWrap() || !g->HandleAllocated()) return std;
    TColCellParamsVz params;
    FillColCellParams(&params);
    {
        // The cell's parameters are the application's, whose handler may free the grid and this
        // column with it: nothing is measured then.
        const TDBGridGroupingViewVz::TAliveVz alive(TDBGridInnerVz::GroupingView(*g));
        GetColCellParams(false, &params);
        if (!alive) return 0;
    }
    int width = Width() - GetDataCellHorzOffset();
    if (AlwaysShowEditButton()) width -= EditButtonsWidth();
    if (TDBGridInnerVz::FirstVisibleColumn(*g) == this) width -= g->GetCellTreeElmentsAreaWidth();
    if (ImageList() && ShowImageAndText()) width -= ImageList()->Width() + 4;
    if (width <= 0 || params.FText.isEmpty()) return std;
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(params.FFont ? params.FFont : Font());
    const int border = (g->Flat() ? 1 : 3) + RowLineWidthVz(g);
    // A text of one line that fits the width wraps to nothing: measured across, not wrapped (a
    // table of many records is measured record by record).
    const bool oneLine = !params.FText.contains(u'\n') && !params.FText.contains(u'\r') && !params.FText.contains(u'\t');
    if (oneLine && c->TextHeight(params.FText) + border <= std && c->TextWidth(params.FText) <= width) return std;
    TRect r(0, 0, width, 0);
    DrawText(c->Handle(), params.FText, r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    const int h = r.Height();
    if (h + border <= std) return std;
    return h + border;
}

void TColumnVz::SetTextArea(TRect& ARect) {
    TCustomDBGridVz* g = Grid();
    if (AlwaysShowEditButton()) ARect.Right -= EditButtonsWidth();
    if (g && TDBGridInnerVz::FirstVisibleColumn(*g) == this) {
        ARect.Left += g->GetCellTreeElmentsAreaWidth();
        if (g->RowDetailPanel() && g->RowDetailPanel()->Active()) ARect.Left += 18;
        if (g->GroupingWorks()) ARect.Left += g->ExtraFirstColumnWidth();
    }
    if (ImageList() && ShowImageAndText()) ARect.Left += ImageList()->Width() + 5;
}

int TCustomDBGridVz::CalcStdDataRowHeight() {
    if (!FOptionsVz.Contains(dghAutoFitRowHeight)) return FStdDefaultRowHeight;
    // A column's text is measured with its cell parameters, whose handlers may free the grid: the
    // measuring ends there (answering nothing).
    const TDBGridGroupingViewVz::TAliveVz alive(*FGroupingView);
    int tallest = 0;
    for (int i = 0; i < Columns()->Count(); ++i)
        if (Columns()->Items(i)->Visible()) {
            const int h = Columns()->Items(i)->CalcRowHeight();
            if (!alive) return 0;
            tallest = std::max(tallest, h);
        }
    // The standard height has been through OnGetRowHeight already; a record's own goes now.
    if (tallest <= 0 || tallest == FStdDefaultRowHeight) return FStdDefaultRowHeight;
    if (OnGetRowHeight) OnGetRowHeight(this, tallest);
    return tallest;
}

int TCustomDBGridVz::GetDataRowHeight(int DataRow) {
    if (!DataLink() || !DataLink()->Active()) return FStdDefaultRowHeight;
    if (!FOptionsVz.Contains(dghAutoFitRowHeight)) {
        if (!GroupingWorks()) return FStdDefaultRowHeight;
        // A record's row that is not fitted to its text takes the standard height: its node need
        // not be made for that.
        TGridGroupDataTreeVz* tree = FDataGrouping->GroupDataTree();
        if (DataRow >= 0 && DataRow < tree->FlatVisibleCount() && tree->FlatVisibleNodeType(DataRow) == dntDataSetRecordVz)
            return FStdDefaultRowHeight;
    }
    // The measuring's handlers may free the grid, whose going leaves the read it entered: nothing
    // of it is touched then.
    const TDBGridGroupingViewVz::TAliveVz alive(*FGroupingView);
    InstantReadEnterRow(DataRow);
    int h;
    try {
        TGroupDataTreeNodeVz* node = InstantReadCurDataNode();
        h = node ? node->RowHeight() : CalcStdDataRowHeight();
    } catch (...) {
        if (alive) InstantReadLeaveRow();
        throw;
    }
    if (!alive) return 0;
    InstantReadLeaveRow();
    return h;
}

void TCustomDBGridVz::UpdateDataRowHeight(int DataRow) {
    const int row = DataRow + TopDataOffset();
    if (DataRow < 0 || row >= RowCount() || row == FRowDetail->GridRow()) return;
    const TDBGridGroupingViewVz::TAliveVz alive(*FGroupingView);
    const int h = GetDataRowHeight(DataRow);
    if (!alive) return;
    if (h > 0 && RowHeights(row) != h) SetRowHeights(row, h);
}

void TCustomDBGridVz::UpdateAllGridDataRowHeights() {
    TDataSet* ds = DataLink() && DataLink()->Active() ? DataLink()->DataSet() : nullptr;
    if (!ds || !MemTableInt() || ds->IsEmpty()) {
        if (RowCount() > TopDataOffset()) SetRowHeights(TopDataOffset(), FStdDefaultRowHeight);
        return;
    }
    // Each record is measured with the application's handlers, which may free the grid: the
    // measuring ends there.
    const TDBGridGroupingViewVz::TAliveVz alive(*FGroupingView);
    BeginLayout();
    try {
        const int n = std::min(InstantReadRecordCount(), RowCount() - TopDataOffset());
        for (int r = 0; r < n && alive; ++r) UpdateDataRowHeight(r);
    } catch (...) {
        if (alive) EndLayout();
        throw;
    }
    if (!alive) return;
    EndLayout();
}

void TCustomDBGridVz::UpdateAllDataRowHeights() {
    if (ComponentState().Contains(csLoading) || !HandleAllocated()) return;
    if (FGroupingView->ApplyRowHeights()) return;
    if (FOptionsVz.Contains(dghAutoFitRowHeight)) {
        UpdateAllGridDataRowHeights();
        return;
    }
    for (int r = TopDataOffset(); r < RowCount(); ++r)
        if (r != FRowDetail->GridRow() && RowHeights(r) != FStdDefaultRowHeight) SetRowHeights(r, FStdDefaultRowHeight);
}

void TCustomDBGridVz::ReceiveMTViewEvent(int RecNum, int EventType, int OldRecNum) {
    // The columns' kept lookup texts follow the rows.
    for (int i = 0; i < Columns()->Count(); ++i) {
        auto* lookup = dynamic_cast<TDBGridColumnLookupDataVz*>(Columns()->Items(i)->LookupParams());
        if (!lookup) continue;
        switch (static_cast<TMTViewEventTypeVz>(EventType)) {
        case mtRowInsertedVz: lookup->UpdateLookupValuesCache(RecNum, lvcInsertedVz); break;
        case mtRowChangedVz: lookup->UpdateLookupValuesCache(RecNum, lvcChangedVz); break;
        case mtRowDeletedVz: lookup->UpdateLookupValuesCache(RecNum, lvcDeletedVz); break;
        case mtRowMovedVz: lookup->MoveLookupValue(OldRecNum, RecNum); break;
        case mtViewDataChangedVz: lookup->UpdateLookupValuesCache(-1, lvcResetVz); break;
        }
    }
    // The search panel's count of matches was made over the rows the view showed before, and over
    // the records as they were.
    switch (static_cast<TMTViewEventTypeVz>(EventType)) {
    case mtRowInsertedVz:
    case mtRowChangedVz:
    case mtRowDeletedVz: FSearch->ViewRecordsChanged(); break;
    default: break;
    }
    if (static_cast<TMTViewEventTypeVz>(EventType) == mtViewDataChangedVz) {
        FSearch->ViewDataChanged();
        // So were the footers' totals (the table emptied or loaded anew scrolls no record); their
        // handlers may free the grid.
        const TWeakRef<TCustomDBGridVz> self(this);
        if (FSumList) FSumList->DataSetViewReset();
        if (!self) return;
    }
    // A grouped grid's rows are the group tree's, which hears the table itself.
    if (!MemTableInt() || GroupingWorks() || !DataLink() || !DataLink()->Active()) return;
    const int top = TopDataOffset();
    const int records = MemTableInt()->InstantReadRowCount();
    const bool fit = FOptionsVz.Contains(dghAutoFitRowHeight);
    switch (static_cast<TMTViewEventTypeVz>(EventType)) {
    case mtRowInsertedVz:
        // A new row at the end moved to its place: the rows after it keep their heights.
        if (records > 1 && RowCount() - top == records - 1 && RecNum >= 0 && RecNum < records) {
            SetRowCount(RowCount() + 1);
            MoveRow(RowCount() - 1, RecNum + top);
            if (fit) UpdateDataRowHeight(RecNum);
            else SetRowHeights(RecNum + top, FStdDefaultRowHeight);
        } else if (records > 1) {
            UpdateMemTableRowCount();
            if (fit) UpdateAllGridDataRowHeights();
        }
        break;
    case mtRowChangedVz:
        if (fit) UpdateDataRowHeight(RecNum);
        break;
    case mtRowDeletedVz:
        if (records > 0 && RowCount() - top == records + 1 && RecNum >= 0 && RecNum + top < RowCount()) {
            MoveRow(RecNum + top, RowCount() - 1);
            SetRowCount(RowCount() - 1);
        } else if (records == 0 && RowCount() > top && RowHeights(top) != FStdDefaultRowHeight) {
            // The last record went: the row left standing is an empty standard row.
            SetRowHeights(top, FStdDefaultRowHeight);
        }
        break;
    case mtRowMovedVz:
        if (OldRecNum >= 0 && RecNum >= 0 && OldRecNum + top < RowCount() && RecNum + top < RowCount())
            MoveRow(OldRecNum + top, RecNum + top);
        break;
    case mtViewDataChangedVz:
        UpdateMemTableRowCount();
        UpdateAllDataRowHeights();
        break;
    }
}

// ---- rows sized by the user --------------------------------------------------------------------

void TCustomDBGridVz::ApplyRowSizing(int Index, int Len) {
    FUserRowSizing = true;
    try {
        TCustomDBAxisGridVz::ApplyRowSizing(Index, Len);
    } catch (...) {
        FUserRowSizing = false;
        throw;
    }
    FUserRowSizing = false;
}

// A row the user sized gives every row its height: it becomes RowHeight (no text lines), so that
// the next layout keeps it.
void TCustomDBGridVz::RowHeightsAdjusted() {
    if (FUserRowSizing && !FOptionsVz.Contains(dghAutoFitRowHeight) && !OnGetRowHeight) {
        FUserRowSizing = false;
        for (int r = TitleRowCount() > 0 ? 1 : 0; r < RowCount(); ++r) {
            if (r < TopDataOffset() || RowHeights(r) == FStdDefaultRowHeight) continue;
            FRowHeight = RowHeights(r);
            FRowLines = 0;
            FSizes->UpdateStdDefaultRowHeight();
            LayoutChanged();
            break;
        }
        UpdateScrollBars();
    }
    TCustomDBAxisGridVz::RowHeightsAdjusted();
    if (MemTableRowMode()) UpdateScrollBars();
}

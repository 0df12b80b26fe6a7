// The data grid's geometry: the grid columns that show the columns, the indicator column, the title
// row (one level or several), the row count, and the reactions to the data link that keep them in
// step with the data set; the loading overlay; the host the grid gives its sizes (gridsizesvz.h).
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/celleditvz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/duplicatesvz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/mouseopsvz.h"
#include "grid/dbgrid/hottrackfeaturevz.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/dbgrid/overlayvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/gridrecalcvz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbgrid/titleshostvz.h"
#include "grid/base/gridtoolctrlsvz.h"
#include "platform/rtl/rtlmath.h"

#include "grid/base/toolsvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"
#include "platform/gui/drawtext.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
int LineWidthOf(TCustomDBGridVz* G, bool Horz) {
    return G->Options().Contains(Horz ? dgRowLines : dgColLines) ? G->GridLineWidth() : 0;
}

// The columns share Avail pixels in proportion to their design widths. A column its minimum or
// maximum width holds back keeps that width and the others share what is left; the pixels the
// rounding gains or loses are taken from or given to the last columns, one each.
void FitColumnWidthsVz(const std::vector<TColumnVz*>& Fit, int Avail) {
    const std::size_t n = Fit.size();
    std::vector<int> w(n, 0);
    std::vector<bool> held(n, false);
    for (std::size_t pass = 0; pass <= n; ++pass) {
        int rest = Avail, weight = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (held[i]) rest -= w[i];
            else weight += std::max(1, Fit[i]->InitWidth());
        }
        if (weight == 0) break;
        rest = std::max(0, rest);
        bool clamped = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (held[i]) continue;
            w[i] = MulDiv(rest, std::max(1, Fit[i]->InitWidth()), weight);
            Fit[i]->SetFittedWidth(w[i]);
            if (Fit[i]->Width() != w[i]) {
                w[i] = Fit[i]->Width();
                held[i] = true;
                clamped = true;
            }
        }
        if (!clamped) break;
    }
    int diff = Avail;
    for (std::size_t i = 0; i < n; ++i) diff -= w[i];
    // Round after round from the last column back, while some column can still take a pixel.
    for (bool moved = true; diff != 0 && moved;) {
        moved = false;
        for (std::size_t k = n; k-- > 0 && diff != 0;) {
            const int step = diff > 0 ? 1 : -1;
            if (held[k] || w[k] + step <= 0) continue;
            Fit[k]->SetFittedWidth(w[k] + step);
            if (Fit[k]->Width() != w[k] + step) {
                Fit[k]->SetFittedWidth(w[k]);
                continue;
            }
            w[k] += step;
            diff -= step;
            moved = true;
        }
    }
}
}  // namespace

// ---- sizes -------------------------------------------------------------------------------------

// The tallest of the columns' title fonts (the grid's title font without columns).
static TFont* TallestTitleFontVz(TCustomDBGridVz* G) {
    TCanvas* c = GetScreenCanvasVz();
    TFont* tallest = nullptr;
    int th = 0;
    auto measure = [&](TFont* F) {
        c->Font()->Assign(F);
        if (const int t = c->TextHeight(u"Wg"_S); !tallest || t > th) {
            th = t;
            tallest = F;
        }
    };
    for (int i = 0; i < G->Columns()->Count(); ++i) measure(G->Columns()->Items(i)->Title()->Font());
    if (!tallest) measure(G->TitleFont());
    return tallest;
}

int TCustomDBGridVz::CalcTitleTextHeight() {
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(TallestTitleFontVz(this));
    return c->TextHeight(u"Wg"_S) + AxisGridInterlinear();
}

int TCustomDBGridVz::CalcMultiTitleHeight(TDBGridMultiTitleNodeVz* Node) {
    if (!Node || Node->Count() == 0) return 0;
    TCanvas* c = GetScreenCanvasVz();
    int best = 0;
    std::vector<int> subs(static_cast<std::size_t>(Node->Count()), 0);
    for (int i = 0; i < Node->Count(); ++i) {
        TDBGridMultiTitleNodeVz* ch = Node->Child(i);
        const int s = ch->Count() > 0 ? CalcMultiTitleHeight(ch) : 0;
        subs[static_cast<std::size_t>(i)] = s;
        TColumnVz* column = FTitles->ColumnOf(ch);
        c->Font()->Assign(column ? column->Title()->Font() : TitleFont());
        int t = 0;
        // The text keeps clear of the cell's own insets as painted: a column title's data offset (one
        // pixel inside a raised frame, else two; a super-title has none) and, on a plain fill, the
        // frame the fill leaves around it.
        int padding = column ? (IsCellDraw3D(DataColToGridCol(column->Index()), 0, TGridDrawState{gdFixed}) ? 1 : 2) : 0;
        if (FTitleParams->GetActualFillStyle() == cfstSolidVz) padding += Flat() ? 3 : 2;
        const int w = std::max(1, ch->Width - 4 - ch->Indent - padding -
                                      (column ? column->Title()->ImageAreaWidth() : 0));
        if (ch->Width > 0) {
            // A title that shows its image alone has no caption to wrap.
            const bool imageOnly = column && column->Title()->ImageAreaWidth() > 0 && !column->Title()->ShowImageAndText();
            const String text = ch->Text().isEmpty() || imageOnly ? u" "_S : ch->Text();
            // A turned title needs its one line's length and a margin, a title along its cell the wrapped text.
            const TTextOrientationVz o = column ? column->Title()->Orientation() : tohHorizontal;
            const TSize e = TitleTextExtentVz(c, text, w, o, true);
            // A margin near the integer range's end is held to the longest a row may be.
            t = o == tohVertical ? e.cy + 6
                                 : static_cast<int>(std::min<long long>(static_cast<long long>(e.cy) + FTitleParams->VTitleMargin(),
                                                                        MaxCelLen));
        }
        int total = t <= 0 ? s : t + s;
        // A border drawn by the fill takes one more pixel under the top-level titles.
        if (Node->NodeType == gmtnRootVz && FTitleParams->BorderInFillStyle()) ++total;
        best = std::max(best, total);
    }
    for (int i = 0; i < Node->Count(); ++i) {
        TDBGridMultiTitleNodeVz* ch = Node->Child(i);
        ch->Height = ch->Count() > 0 ? best - subs[static_cast<std::size_t>(i)] : best;
    }
    Node->Height = best;
    return best;
}

bool TCustomDBGridVz::IsIndicatorColumnShown() {
    return FOptions.Contains(dgIndicator) || FOptionsVz.Contains(dghShowRecNo) ||
           FIndicatorOptions.Contains(gioShowRowselCheckboxesVz);
}

int TCustomDBGridVz::DefaultCalcIndicatorRowNumAreaWidth() {
    TDataSet* ds = DataLink() ? DataLink()->DataSet() : nullptr;
    const int n = ds && ds->Active() ? ds->RecordCount() : 0;
    const int digits = std::clamp(static_cast<int>(IntToStr(n).size()), 1, 102);
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(Font());
    c->Font()->SetSize(Font()->Size() - 1);
    int w = c->TextWidth(String(digits, u'0'));
    if (!FOptions.Contains(dgIndicator)) w += 2;
    return w < 9 ? 11 : w + 2;
}

int TCustomDBGridVz::CalcIndicatorColWidth() {
    int w = FOptions.Contains(dgIndicator) ? 11 : 0;
    if (FOptionsVz.Contains(dghShowRecNo) && DataLink() && DataLink()->DataSet()) w += DBGridVzCenter()->CalcIndicatorRowNumAreaWidth(this);
    return w + RowselCheckboxesWidth();
}

bool TCustomDBGridVz::CheckIndicatorColWidthChanged() {
    const int w = CalcIndicatorColWidth();
    if (w == FIndicatorWidth) return false;
    FIndicatorWidth = w;
    return true;
}

int TCustomDBGridVz::VisibleDataRowCount() {
    const int rows = RowCount() - TopDataOffset();
    return std::max(0, std::min(rows, VisibleRowCount()));
}

// ---- the layout pass ---------------------------------------------------------------------------

void TCustomDBGridVz::FlatChanged() {
    TCustomDBAxisGridVz::FlatChanged();
    LayoutChanged();
}

void TCustomDBGridVz::InternalLayout() {
    TCustomDBAxisGridVz::InternalLayout();
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
    if (FSyncing) return;
    FSyncing = true;
    // The rows are measured with the application's handlers (a group row's text and parameters),
    // which may free the grid: the layout ends there.
    const TDBGridGroupingViewVz::TAliveVz alive(*FGroupingView);
    try {
        UpdateIntMemTable();
        // Only a change of the link empties the marked records; a layout pass keeps them.
        if (SelectedRows() && SelectedRows()->LinkActive() != DataLink()->Active())
            SelectedRows()->SetLinkActive(DataLink()->Active());
        if (Selection() && Selection()->SelectionType() == gstColumns) Selection()->Columns()->Refresh();
        FIndicatorOffset = IsIndicatorColumnShown() ? 1 : 0;
        const int n = std::max(1, Columns()->Count());
        // Frozen columns never take the last column: the grid keeps one that scrolls, and the
        // columns pinned at the far side leave one too. The fixed count goes first: the grid's
        // count is the fixed cells plus the scrolling ones, the pinned ones come after them.
        const bool counted = DataLink()->Active() || Columns()->State() == csCustomized;
        const int frozen = std::clamp(FFrozenCols, 0, n - 1);
        const int contra = !counted ? 0 : FContraColCount < n - frozen ? FContraColCount : n - frozen - 1;
        SetFrozenColCount(0);
        TCustomGridVz::SetContraColCount(0);
        SetFixedColCount(FIndicatorOffset + frozen);
        SetFrozenColCount(frozen);
        SetColCount(std::max(1, FIndicatorOffset + n - contra));
        TCustomGridVz::SetContraColCount(contra);
        Columns()->UpdateZoneVisibleColumns(frozen, contra);
        FSizes->UpdateStdDefaultRowHeight();  // OnGetRowHeight has its say
        if (!alive) return;
        FSizes->CalcTitleRowHeight();
        UpdateBarExtents();
        if (RowPanelMode()) RowPanels()->LayoutRowPanel();
        if (IsUseMultiTitle() && TitleRowCount() > 0 && !RowPanelMode()) {
            FTitles->Build();
            FSizes->SetTitleRowHeight(std::max(FSizes->TitleRowHeight(), CalcMultiTitleHeight(FTitles->Tree()->Root())));
        } else {
            FTitles->Clear();
        }
        // The grouping panel's boxes follow the fonts, the title height and the captions, and the
        // panel's height the boxes: the rows counted next fit under it.
        if (HandleAllocated() && FDataGrouping && FDataGrouping->GroupPanelVisible()) {
            CalcGroupPanelRects();
            UpdateTopIndent();
        }
        UpdateRowCount();
        if (!alive) return;
        FSizes->SyncDataRowHeights();
        if (!alive) return;
        UpdateFooterRowHeights();
        if (!alive) return;
    } catch (...) {
        if (alive) FSyncing = false;
        throw;
    }
    FSyncing = false;
    FHotTrack->LayoutChanged();
    FFilterRow->ColumnsLaidOut();
    if (FSearch) FSearch->ColumnsLaidOut();
}

void TCustomDBGridVz::UpdateBarExtents() {
    const bool wasChanging = FColumnWidthsChanging;
    FColumnWidthsChanging = true;
    try {
        UpdateExtraFirstColumnWidth();
        const int line = LineWidthOf(this, false);
        // Auto-fit: visible columns share the client width in proportion to their initial widths.
        if (CanAutoFitColWidths() && Columns()->Count() > 0) {
            FSizes->ColumnsFitted(GridClientWidth());
            // The first column's tree and group indent is drawn inside the grid column too.
            int avail = std::max(GridClientWidth(), FMinAutoFitWidth) - (FIndicatorOffset ? FIndicatorWidth + line : 0) -
                        ExtraFirstColumnWidth();
            std::vector<TColumnVz*> fit;
            for (int i = 0; i < Columns()->Count(); ++i) {
                TColumnVz* c = Columns()->Items(i);
                if (!c->Visible()) continue;
                avail -= line;
                if (c->AutoFitColWidth()) fit.push_back(c);
                else avail -= c->Width();
            }
            if (!fit.empty() && avail > 0) FitColumnWidthsVz(fit, avail);
        }
        for (int i = 0; i < Columns()->Count(); ++i) {
            TColumnVz* c = Columns()->Items(i);
            int w = ColumnWidthToGridColWidth(c, c->Width());
            if (c->Visible()) w += line;
            const int gc = DataColToGridCol(i);
            if (gc < FullColCount() && ColWidths(gc) != w) SetColWidths(gc, w);
        }
        if (FIndicatorOffset) {
            FIndicatorWidth = CalcIndicatorColWidth();
            SetColWidths(0, FIndicatorWidth + line);
        }
    } catch (...) {
        FColumnWidthsChanging = wasChanging;
        throw;
    }
    FColumnWidthsChanging = wasChanging;
}

void TCustomDBGridVz::UpdateRowCount() {
    if (!DataLink()) return;
    if (MemTableRowMode()) {
        UpdateMemTableRowCount();
        return;
    }
    const int top = TopDataOffset();
    const int old = RowCount();
    if (RowCount() <= top) SetRowCount(top + 1);
    SetFixedRowCount(top);
    SetFrozenRowCount(FilterRowCount());
    TCustomGridVz::SetDefaultRowHeight(FStdDefaultRowHeight);
    if (TitleRowCount() > 0) SetRowHeights(0, FSizes->TitleRowHeight());
    if (FilterRowCount() > 0) SetRowHeights(TitleRowCount(), CalcFilterRowHeight());
    // The data link buffers as many records as rows show whole between the titles with the filter
    // row and the footers with the line above them.
    int above = 0;
    for (int r = 0; r < top; ++r) above += RowHeights(r);
    int below = FullFooterRowCount() * FStdDefaultRowHeight;
    if (FullFooterRowCount() > 0 && TCustomGridVz::Options().Contains(goContraHorzBoundaryLineVz)) below += GridLineWidth();
    if (DataLink()->Active() && DataLink()->DataSet() && HandleAllocated()) {
        const int buf = std::max(1, (GridClientHeight() - above - below) / std::max(1, FStdDefaultRowHeight));
        DataLink()->SetBufferCount(buf);
        const int recs = std::max(1, DataLink()->RecordCount());
        // A moved view's handler may free the grid (a window closed by it).
        const TWeakRef<TCustomDBGridVz> self(this);
        SetRowCount(top + recs);
        if (!self) return;
        SetContraRowCount(FullFooterRowCount());
        SyncActiveRecord();
        if (!self) return;
    } else {
        SetRowCount(top + 1);
        SetContraRowCount(FullFooterRowCount());
    }
    // The panel's size handler may free the grid (a window closed by it).
    if (FRowDetailPanel && FRowDetailPanel->Visible() && !FRowDetail->UpdateRowDetailPanelControl()) return;
    if (old != RowCount()) Invalidate();
}

void TCustomDBGridVz::SyncActiveRecord() {
    if (!DataLink() || !DataLink()->Active() || ComponentState().Contains(csLoading)) return;
    if (MemTableRowMode()) {
        SyncCurrentCellWithData(0);
        return;
    }
    const int target = DataLink()->ActiveRecord() + TopDataOffset();
    if (target < RowCount() && target != Row()) {
        const bool was = FSyncing;
        FSyncing = true;
        // A moved view's handler may free the grid (a window closed by it).
        const TWeakRef<TCustomDBGridVz> self(this);
        MoveCurrentCell(std::max(Col(), FixedColCount()), target, false, true);
        if (self) FSyncing = was;
    }
}

// ---- user sizing and moving --------------------------------------------------------------------

void TCustomDBGridVz::ColumnWidthsChanged() {
    TCustomDBAxisGridVz::ColumnWidthsChanged();
    // Widths the grid writes itself (inside its layout) are no sizing by the user.
    if (FColumnWidthsChanging || FSyncing || LayoutLock() != 0 || UpdateLock() != 0 || !DataLink() || !Columns())
        return;
    if (!(DataLink()->Active() || Columns()->State() == csCustomized)) return;
    FColumnWidthsChanging = true;
    try {
        const int line = LineWidthOf(this, false);
        for (int i = 0; i < Columns()->Count(); ++i) {
            TColumnVz* c = Columns()->Items(i);
            const int gc = DataColToGridCol(i);
            if (!c->Visible() || gc >= ColCount()) continue;
            int w = GridColWidthToColumnWidth(c, ColWidths(gc) - line);
            if (c->MaxWidth() > 0 && w > c->MaxWidth()) w = c->MaxWidth();
            if (c->MinWidth() > 0 && w < c->MinWidth()) w = c->MinWidth();
            if (w == c->Width()) continue;
            if (!CanAutoFitColWidths() || !c->AutoFitColWidth()) {
                Columns()->BeginUpdate();
                c->SetWidth(w);
                Columns()->EndUpdate();
            } else if (FOptionsVz.Contains(dghResizeWholeRightPart)) {
                FMouseOps->ResizeWholeRightPart(i, w);
            } else {
                const int oldInit = c->InitWidth();
                const int newInit = MulDiv(oldInit, w, std::max(1, c->Width()));
                c->SetInitWidth(newInit);
                for (int j = i + 1; j < Columns()->Count(); ++j)
                    if (Columns()->Items(j)->Visible()) {
                        TColumnVz* next = Columns()->Items(j);
                        next->SetInitWidth(std::max(0, next->InitWidth() + oldInit - newInit));
                        break;
                    }
            }
        }
    } catch (...) {
        FColumnWidthsChanging = false;
        throw;
    }
    FColumnWidthsChanging = false;
    LayoutChanged();
    if (OnColWidthsChanged) OnColWidthsChanged(this);
}

void TCustomDBGridVz::NotifyColumnMoved(int FromIndex, int ToIndex) {
    TCustomDBAxisGridVz::NotifyColumnMoved(FromIndex, ToIndex);
    if (FSyncing) return;
    const int from = FromIndex - FIndicatorOffset, to = ToIndex - FIndicatorOffset;
    if (from < 0 || to < 0 || from >= Columns()->Count() || to >= Columns()->Count()) return;
    if (FMouseOps->MoveSelectedColumnsBlock(FromIndex, ToIndex)) return;
    Columns()->Items(from)->SetIndex(to);
    if (OnColumnMoved) OnColumnMoved(this, from, to);
}

// ---- the horizontal scroll bar's extra panel ---------------------------------------------------


void TDBGridVzScrollBarPanel::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBGridVzScrollBarPanel*>(Source)) {
        SetVisible(s->Visible());
        SetNavigatorButtons(s->NavigatorButtons());
        SetVisibleItems(s->VisibleItems());
        return;
    }
    TPersistent::Assign(Source);
}

void TDBGridVzScrollBarPanel::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    if (FGrid) FGrid->UpdateBoundaries();
}

// The data grid scrolls its columns by pixels.
THorzDBGridVzScrollBar::THorzDBGridVzScrollBar(TCustomDBGridVz* AGrid, TScrollBarKind AKind)
    : TGridScrollBarVz(AGrid, AKind), FExtraPanel(New<TDBGridVzScrollBarPanel>(AGrid)) {
    SetSmoothStep(true);
}

THorzDBGridVzScrollBar::~THorzDBGridVzScrollBar() { FreeAndNil(FExtraPanel); }

void THorzDBGridVzScrollBar::Assign(TPersistent* Source) {
    TGridScrollBarVz::Assign(Source);
    if (auto* s = dynamic_cast<THorzDBGridVzScrollBar*>(Source)) FExtraPanel->Assign(s->ExtraPanel());
}

bool THorzDBGridVzScrollBar::IsScrollBarShowing() {
    return FExtraPanel->Visible() || TGridScrollBarVz::IsScrollBarShowing();
}

bool THorzDBGridVzScrollBar::ScrollBarPanel() { return FExtraPanel->Visible(); }

// Beside an extra panel the bar keeps the system's height, unless the vertical bar has a size of its own.
bool THorzDBGridVzScrollBar::IsKeepMaxSizeInDefault() {
    return Kind() == sbHorizontal && FExtraPanel->Visible() && Grid()->VertScrollBar()->Size() == 0;
}

// A vertical bar thinner than this one makes this one as thin, so the corner between them stays square.
int THorzDBGridVzScrollBar::ActualScrollBarBoxSize() {
    if (!IsKeepMaxSizeInDefault()) {
        const int v = Grid()->VertScrollBar()->Size();
        if (v != 0 && v < ActualSize()) return v;
    }
    return TGridScrollBarVz::ActualScrollBarBoxSize();
}

THorzDBGridVzScrollBar* TCustomDBGridVz::HorzScrollBar() const {
    return static_cast<THorzDBGridVzScrollBar*>(TCustomDBAxisGridVz::HorzScrollBar());
}

TVertDBGridVzScrollBar::~TVertDBGridVzScrollBar() = default;

TVertDBGridVzScrollBar* TCustomDBGridVz::VertScrollBar() const {
    return static_cast<TVertDBGridVzScrollBar*>(TCustomDBAxisGridVz::VertScrollBar());
}

IDBGridVzScrollBarExtraPanelVz* TCustomDBGridVz::ScrollBarExtraPanel() const {
    return dynamic_cast<IDBGridVzScrollBarExtraPanelVz*>(HorzScrollBarPanelControl());
}

TGridScrollBarVz* TCustomDBGridVz::CreateScrollBar(TScrollBarKind Kind) {
    if (Kind == sbHorizontal) return New<THorzDBGridVzScrollBar>(this, Kind);
    return New<TVertDBGridVzScrollBar>(this, Kind);
}

TGridScrollBarPanelControlVz* TCustomDBGridVz::CreateHorzScrollBarPanel() {
    if (DBGridVzCreateScrollBarPanelProc)
        if (TGridScrollBarPanelControlVz* p = DBGridVzCreateScrollBarPanelProc(this)) return p;
    return TCustomDBAxisGridVz::CreateHorzScrollBarPanel();
}

void TCustomDBGridVz::UpdateScrollBarPanels() {
    TCustomDBAxisGridVz::UpdateScrollBarPanels();
    if (IDBGridVzScrollBarExtraPanelVz* x = ScrollBarExtraPanel())
        x->UpdateExtraPanel(HorzScrollBar()->ExtraPanel()->Visible(), DataSource(),
                            GridLineParams()->GetBrightColor());
    // The search panel above the titles ends where the vertical scroll bar begins.
    UpdateSearchPanelBounds();
}

void TCustomDBGridVz::EditRightsChanged() {
    if (IDBGridVzScrollBarExtraPanelVz* x = ScrollBarExtraPanel()) x->DataSetChanged();
}

// ---- data link reactions -----------------------------------------------------------------------

void TCustomDBGridVz::CreateWnd() {
    BeginUpdate();
    try {
        TCustomDBAxisGridVz::CreateWnd();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    // The window's size now decides the row count and what the current record scrolls to.
    LayoutChanged();
    UpdateGroupPanel();
    SyncActiveRecord();
    UpdateSearchPanelBounds();
}

void TCustomDBGridVz::DataLinkActiveChanged(bool Active) {
    // A press that walks the records (selecting rows or a rectangle, moving a record) ends with
    // them: its timer would step a closed data set, or none, on every tick.
    if (!Active && FMouseTrack && !ComponentState().Contains(csDestroying) && (FMouseTrack->Tracking() || FMouseOps->State() == dgsRowSelecting ||
                    FMouseOps->State() == dgsRectSelecting || FMouseOps->State() == dgsRowMoving))
        CancelMode();
    // Letters typed for the records that went do not carry over to the next ones.
    if (!Active && FSearch && !ComponentState().Contains(csDestroying)) FSearch->StopInplaceSearch();
    // A title's filter list open over the records that went closes unapplied: its values are
    // theirs, and no condition can be read in the terms of fields that are gone.
    if (!Active && FFilterRow && !ComponentState().Contains(csDestroying)) FFilterRow->CloseOpenTitleFilterList();
    if (Selection()) Selection()->LinkActiveChanged(Active);
    // The layout's end tells the application of a grouping that lost its column; its handler may
    // free the grid (a window closed by it).
    const TWeakRef<TCustomDBGridVz> self(this);
    TCustomDBAxisGridVz::DataLinkActiveChanged(Active);
    if (!self) return;
    if (!Active && MemTableInt()) UpdateIntMemTable();
    // A data set the search filter lets go is filtered anew: its handlers may free the grid.
    FSearch->DataLinkChanged();
    if (!self) return;
    if (!Active && FRowDetailPanel) {
        // The panel closes with its records; the hiding's handler may free the grid.
        FRowDetailPanel->SetVisible(false);
        if (!self) return;
    }
    if (FSumList) FSumList->SetDataSet(DataSource() ? DataSource()->DataSet() : nullptr);
}

void TCustomDBGridVz::DataLinkDataChanged() {
    // A column's filter list walking the data set comes back to the record it left: what the walk
    // reports is no change of the data (no rows are read anew, nothing is counted again); only the
    // current row, with a detail panel open under it, follows the record among those the data set
    // holds for the grid now.
    if (FFilterHost && FFilterHost->ListValuesHeld()) {
        const int row = Row();
        // A moved view's handler, or the panel's, may free the grid (a window closed by it).
        const TWeakRef<TCustomDBGridVz> self(this);
        SyncActiveRecord();
        if (!self || Row() == row) return;
        if (!FRowDetail->CheckRowDetailPanelRecord()) return;
        Invalidate();
        return;
    }
    TCustomDBAxisGridVz::DataLinkDataChanged();
    if (ComponentState().Contains(csDestroying)) return;
    // A jump of the data set (a Locate, a filter, a refresh, or the grid's own move to a clicked
    // row) ends a search typed in place when another record than the one it found is current now.
    FSearch->CheckInplaceSearchRecord();
    if (FSyncing) return;
    // The footers' totals follow a filter switched without a scroll; their handlers may free the
    // grid.
    const TWeakRef<TCustomDBGridVz> self(this);
    if (FSumList) FSumList->RecalcIfFilterChanged();
    if (!self) return;
    // The records may stand in another order now: the marked ones are looked up by that order. With
    // dghClearSelection a marked record the data set no longer shows (deleted, filtered out) leaves
    // the list, so that neither the count nor a walk over the marks meets it.
    if (Selection()) {
        TDataSet* ds = DataLink()->Active() ? DataLink()->DataSet() : nullptr;
        TBookmarkListVz* rows = Selection()->Rows();
        bool gone = false;
        if (ds && ds->State() == dsBrowse && FOptionsVz.Contains(dghClearSelection))
            for (int i = 0; i < rows->Count() && !gone; ++i) gone = !DataSetBookmarkValidVz(ds, rows->Items(i));
        // Each mark that leaves is told to the application, whose handler may free the grid.
        if (gone) rows->Refresh(true);
        else rows->FollowDataSetOrder();
        if (!self) return;
        // A rectangle whose corner record is deleted has no end left to paint or copy up to. A
        // memory table's record only hidden by a filter may come back: its rectangle stays.
        if (ds && ds->State() == dsBrowse && FOptionsVz.Contains(dghClearSelection) &&
            Selection()->SelectionType() == gstRectangle) {
            auto* table = dynamic_cast<TCustomMemTableVz*>(ds);
            auto deleted = [&](const TBookmark& B) {
                return table ? table->BookmarkToRec(B) == nullptr : !DataSetBookmarkValidVz(ds, B);
            };
            TDBGridVzSelectionRect* r = Selection()->Rect();
            if (deleted(r->Anchor().Row) || deleted(r->ShiftCell().Row)) {
                // The change is told to the application, whose handler may free the grid.
                Selection()->Clear();
                if (!self) return;
            }
        }
    }
    // A moved view's handler may free the grid (a window closed by it).
    if (CheckIndicatorColWidthChanged()) LayoutChanged();
    else UpdateRowCount();
    if (!self) return;
    if (UpdateLock() == 0 && LayoutLock() == 0) {
        SyncActiveRecord();
        if (!self) return;
        // the data set may stand anywhere now (Last, a refresh, a jump far away)
        UpdateScrollBars();
    }
    if (!FRowDetail->CheckRowDetailPanelRecord()) return;
    Invalidate();
}

void TCustomDBGridVz::DataLinkScrolled(int Distance) {
    // The panel's hiding handler may free the grid (a window closed by it).
    if (!FRowDetail->CheckRowDetailPanelRecord()) return;
    FSearch->CheckInplaceSearchRecord();
    FScrollPainted = false;
    // A moved view's handler may free the grid (a window closed by it).
    const TWeakRef<TCustomDBGridVz> self(this);
    if (MemTableRowMode()) {
        SyncCurrentCellWithData(Distance);
        if (!self) return;
        if (Distance != 0) FDuplicates->InvalidateScrolledDuplicates(Distance);
        InvalidateFooter();
        FScrollPainted = HandleAllocated();
        return;
    }
    if (!HandleAllocated()) return;
    // The rows of the data link's buffer moved by Distance records: their pixels move as far and
    // only the rows uncovered, the old and the new current row and the footers are painted again.
    auto rowRect = [this](int ARow) {
        TRect r = CellRect(0, ARow);
        r.Left = 0;
        r.Right = ClientWidth();
        return r;
    };
    const int oldRow = Row();
    if (DataLink()->ActiveRecord() >= RowCount() - TopDataOffset()) UpdateRowCount();
    if (!self) return;
    UpdateScrollBars();
    SyncActiveRecord();
    if (!self) return;
    if (FOptionsVz.Contains(dghShowRecNo) && CheckIndicatorColWidthChanged()) {
        LayoutChanged();
        Invalidate();
        return;
    }
    if (IsBackgroundShowing()) {
        Invalidate();
        return;
    }
    const int pitch = FStdDefaultRowHeight;
    if (Distance != 0) {
        if (std::abs(Distance) > VisibleDataRowCount()) {
            Invalidate();
        } else {
            const TRect area(0, VertAxis()->FixedBoundary(), ClientWidth(), VertAxis()->ContraStart());
            ScrollRect(0, -pitch * Distance, area);
            if (FOptionsVz.Contains(dghHotTrack)) UpdateHotTrackInfo(FMouseTrack->MovePos.X, FMouseTrack->MovePos.Y);
        }
    }
    // The old current row, where its pixels went, and the new one.
    TRect old = rowRect(oldRow);
    old.Top -= pitch * Distance;
    old.Bottom -= pitch * Distance;
    TWinControl::InvalidateRect(old);
    TWinControl::InvalidateRect(rowRect(Row()));
    if (Distance != 0) FDuplicates->InvalidateScrolledDuplicates(Distance);
    InvalidateFooter();
    FScrollPainted = true;
}

void TCustomDBGridVz::DataLinkRecordChanged(TField* Field) {
    // (The walk of a column's filter list changes no record.)
    if (FFilterHost && FFilterHost->ListValuesHeld()) return;
    // (A scroll's report below reaches the axis grid as a change of the selected field.)
    if (!Field) {
        LetGoCellButtonOfAnotherRecord();
        LetEditorGoOfAnotherRecord();
    }
    // The editor follows a post's re-read that put another record under it.
    if (!Field) FCellEdit->RecordsReread();
    // Right after a scroll the link reports the new record as changed: the scroll has painted the
    // rows that changed, so only the current row and its editor follow the record here.
    if (!Field && FScrollPainted) {
        FScrollPainted = false;
        if (TField* sel = SelectedField()) TCustomDBAxisGridVz::DataLinkRecordChanged(sel);
        return;
    }
    FScrollPainted = false;
    TCustomDBAxisGridVz::DataLinkRecordChanged(Field);
}

void TCustomDBGridVz::CurrentCellMoved(const TGridCoord& Old) {
    TCustomDBAxisGridVz::CurrentCellMoved(Old);
    // The column handlers and the data set's may free the grid (a window closed by them): the
    // move ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    if (Col() != Old.X && !Nav()->ColStepping) {
        ColExit();
        if (!self) return;
        ColEnter();
        if (!self) return;
    }
    if (FSyncing || Row() == Old.Y || !DataLink() || !DataLink()->Active()) return;
    const int dataRow = Row() - TopDataOffset();
    if (dataRow < 0) return;
    TDataSet* ds = DataLink()->DataSet();
    FSyncing = true;
    try {
        if (TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(dataRow)) {
            // A group row stands on its group's first record, a footer row on the last record of
            // its group.
            const int viewNo = node->RowRecordViewNo();
            if (viewNo >= 0 && !Nav()->InternalUpdatingDatasetPos) ds->SetRecNo(viewNo + 1);
            if (!self) return;
            // Group and footer rows change what the navigator may do while the record stays.
            if (IDBGridVzScrollBarExtraPanelVz* x = ScrollBarExtraPanel()) x->DataSetChanged();
        } else if (MemTableRowMode()) {
            if (dataRow < MemTableInt()->InstantReadRowCount()) ds->SetRecNo(dataRow + 1);
        } else {
            ds->MoveBy(dataRow - DataLink()->ActiveRecord());
        }
    } catch (...) {
        if (!self) throw;
        FSyncing = false;
        SyncActiveRecord();
        throw;
    }
    if (self) FSyncing = false;
}

// ---- loading status ----------------------------------------------------------------------------

// A fade of -1 milliseconds lasts what the grid's style says.
void TCustomDBGridVz::StartLoadingStatus(const String& LoadingCaption, int RenderDuration, bool ShowCaption) {
    if (RenderDuration == -1 && FStyle) RenderDuration = FStyle->StartLoadingStatusRenderDuration();
    FLoadingOverlay->Start(LoadingCaption, RenderDuration, ShowCaption);
}

void TCustomDBGridVz::FinishLoadingStatus(int RenderDuration) {
    if (RenderDuration == -1 && FStyle) RenderDuration = FStyle->FinishLoadingStatusRenderDuration();
    // The grid's picture is taken through its paint handlers, which may free the grid.
    const TWeakRef<TCustomDBGridVz> self(this);
    FLoadingOverlay->Finish(RenderDuration);
    if (self && !FLoadingOverlay->Shown()) UpdateScrollBars();
}

// ---- columns pinned at the far side ------------------------------------------------------------

void TCustomDBGridVz::SetContraColCount(int Value) {
    if (Value == FContraColCount) return;
    if (!ComponentState().Contains(csLoading)) {
        if (Value < 0) throw EInvalidGridOperationVz(u"Grid index out of range"_S);
        // At least one column has to scroll between the frozen and the pinned ones.
        if (DataLink() && (DataLink()->Active() || Columns()->State() == csCustomized) &&
            Value >= Columns()->Count() - std::clamp(FFrozenCols, 0, std::max(0, Columns()->Count() - 1)))
            throw EInvalidGridOperationVz(u"Contra column count must be less than scrollable column count"_S);
    }
    FContraColCount = Value;
    LayoutChanged();
}

// ---- the host the grid gives its sizes ---------------------------------------------------------

bool TCustomDBGridVz::AllowWordWrap() const { return FSizes->AllowWordWrap(); }

class TDBGridSizesHostVz final : public IDBGridSizesHostVz {
public:
    explicit TDBGridSizesHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridSizesHostVz() override;

    int LineHeight() override {
        TCanvas* c = GetScreenCanvasVz();
        c->Font()->Assign(G.Font());
        return c->TextHeight(u"Wg"_S);
    }
    int FullTextHeight() override { return GetFontTextHeightVz(GetScreenCanvasVz(), G.Font(), false); }
    int CanvasLineHeight() override {
        TCanvas* c = G.Canvas();
        TFont saved;
        saved.Assign(c->Font());
        c->Font()->Assign(G.Font());
        const int line = c->TextHeight(u"Wg"_S);
        c->Font()->Assign(&saved);
        return line;
    }
    bool Flat() override { return G.Flat(); }
    int RowLineWidth() override { return LineWidthOf(&G, true); }
    int Interlinear() override { return G.AxisGridInterlinear(); }
    int RowHeight() override { return G.FRowHeight; }
    int RowLines() override { return G.FRowLines; }
    void SetRowHeightAndLines(int Height, int Lines) override {
        G.FRowLines = Lines;
        G.FRowHeight = Height;
    }
    bool FitRowHeightToText() override { return G.FOptionsVz.Contains(dghFitRowHeightToText); }
    int StdDefaultRowHeight() override { return G.FStdDefaultRowHeight; }
    void SetStdDefaultRowHeight(int Height) override { G.FStdDefaultRowHeight = Height; }
    void AskRowHeight() override {
        if (G.OnGetRowHeight) G.OnGetRowHeight(&G, G.FStdDefaultRowHeight);
    }

    bool ApplyGroupRowHeights() override { return G.FGroupingView->ApplyRowHeights(); }
    bool FitRecordRowHeights() override {
        if (!G.FOptionsVz.Contains(dghAutoFitRowHeight) || !G.MemTableInt()) return false;
        G.UpdateAllGridDataRowHeights();
        return true;
    }
    int TopDataOffset() override { return G.TopDataOffset(); }
    int RowCount() override { return G.RowCount(); }
    int FullRowCount() override { return G.FullRowCount(); }
    int RowHeights(int ARow) override { return G.RowHeights(ARow); }
    void SetRowHeights(int ARow, int Height) override { G.SetRowHeights(ARow, Height); }
    int DetailPanelRow() override { return G.FRowDetail->GridRow(); }

    int TitleTextHeight() override { return G.CalcTitleTextHeight(); }
    int TitleFontFullTextHeight() override {
        return GetFontTextHeightVz(GetScreenCanvasVz(), TallestTitleFontVz(&G), false);
    }
    int TitleLines() override { return G.FTitleParams->RowLines(); }
    int TitleHeight() override { return G.FTitleParams->RowHeight(); }
    int TitleLineWidth() override { return LineWidthOf(&G, true); }
    int ColumnCount() override { return G.Columns()->Count(); }
    bool TurnedTitleLength(int DataCol, int& Length) override {
        TColumnVz* col = G.Columns()->Items(DataCol);
        if (!col->Visible() || col->Title()->Orientation() != tohVertical) return false;
        TCanvas* c = GetScreenCanvasVz();
        c->Font()->Assign(col->Title()->Font());
        const String text = col->Title()->Caption().isEmpty() ? u" "_S : col->Title()->Caption();
        Length = TitleTextExtentVz(c, text, 0, tohVertical, false).cy;
        return true;
    }

    bool FitsColumns() override { return G.CanAutoFitColWidths() && G.HandleAllocated(); }
    int GridClientWidth() override { return G.GridClientWidth(); }
    bool LayoutHeld() override { return G.UpdateLock() != 0 || G.LayoutLock() != 0 || G.FSyncing; }
    bool LoadingOrGoing() override {
        return G.ComponentState().Contains(csLoading) || G.ComponentState().Contains(csDestroying);
    }
    void LayoutChanged() override { G.LayoutChanged(); }

private:
    TCustomDBGridVz& G;
};

TDBGridSizesHostVz::~TDBGridSizesHostVz() = default;

std::unique_ptr<IDBGridSizesHostVz> NewDBGridSizesHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridSizesHostVz>(Grid);
}

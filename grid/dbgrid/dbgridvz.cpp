// The data grid object: its option sets and the rules that tie them together, construction and
// destruction, the mapping of columns to grid columns and the event relays.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/celleditvz.h"
#include "grid/dbgrid/duplicatesvz.h"
#include "grid/dbgrid/rownumbersvz.h"
#include "grid/dbgrid/cellpaintvz.h"
#include "grid/dbgrid/gridhintsfeaturevz.h"
#include "grid/dbgrid/optionrulesvz.h"
#include "grid/dbgrid/gridsizesvz.h"
#include "grid/dbgrid/mouseopsvz.h"
#include "grid/dbgrid/overlayvz.h"
#include "grid/axis/placeboxvz.h"
#include "grid/dbgrid/rowpanelmousevz.h"
#include "grid/dbgrid/rowpanelhostvz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/detailpanelhostvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"
#include "grid/dbgrid/hottrackfeaturevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"

#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridfilterhostvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbgrid/recorddragvz.h"
#include "grid/dbgrid/treeareavz.h"
#include "grid/dbgrid/titledragwinvz.h"
#include "grid/dbgrid/titlepressvz.h"
#include "grid/dbgrid/titleshostvz.h"
#include "grid/dbgrid/rowreadvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/rtlmath.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"

#include <algorithm>

// ---- construction ------------------------------------------------------------------------------

TCustomDBGridVz::TCustomDBGridVz(TComponent* AOwner) : TCustomDBAxisGridVz(AOwner) {
    // The features' state objects exist before anything in construction may ask them.
    FMouseOps = std::make_unique<TDBGridMouseOpsVz>(NewDBGridMouseOpsHostVz(*this));
    FCellEdit = std::make_unique<TDBGridCellEditVz>(NewDBGridCellEditHostVz(*this));
    FSizes = std::make_unique<TDBGridSizesVz>(NewDBGridSizesHostVz(*this));
    FTitlePress = std::make_unique<TDBGridTitlePressVz>();
    FMouseTrack = std::make_unique<TDBGridMouseTrackVz>();
    FRowRead = std::make_unique<TDBGridRowReadVz>();
    FHotTrack = std::make_unique<TDBGridHotTrackVz>(NewDBGridHotTrackHostVz(*this));
    FDuplicates = std::make_unique<TDBGridDuplicatesVz>(NewDBGridDuplicatesHostVz(*this));
    FRowNumbers = std::make_unique<TDBGridRowNumbersVz>(NewDBGridRowNumbersHostVz(*this));
    FCellPaint = std::make_unique<TDBGridCellPaintVz>(NewDBGridCellPaintHostVz(*this));
    FHints = std::make_unique<TDBGridHintsVz>(NewDBGridHintsHostVz(*this));
    FOptionRules = std::make_unique<TDBGridOptionRulesVz>(NewDBGridOptionRulesHostVz(*this));
    FOptions = TDBGridOptions{dgEditing,   dgTitles, dgIndicator,     dgColumnResize, dgColLines,
                              dgRowLines, dgTabs,   dgConfirmDelete, dgCancelOnExit};
    FOptionsVz = TDBGridVzOptions{dghFixed3D,      dghHighlightFocus, dghClearSelection, dghDialogFind,
                                  dghColumnResize, dghColumnMove,     dghExtendVertLines};
    FIndicatorOptions = TDBGridVzIndicatorOptions{gioShowRowIndicatorVz};
    FSelect = std::make_unique<TDBGridSelectionFeatureVz>(std::make_unique<TDBGridSelectionHostVz>(this));
    FFilterRow = std::make_unique<TDBGridFilterRowVz>(NewDBGridFilterRowHostVz(*this));
    FGroupPanel = std::make_unique<TDBGridGroupPanelVz>(NewDBGridGroupPanelHostVz(*this));
    FRowPanels = std::make_unique<TDBGridRowPanelsVz>(NewDBGridRowPanelsHostVz(*this));
    FRowDetail = std::make_unique<TDBGridRowDetailVz>(NewDBGridRowDetailHostVz(*this));
    FGroupingView = std::make_unique<TDBGridGroupingViewVz>(NewDBGridGroupingViewHostVz(*this));
    // The appearance objects exist before the axis grid asks for its title font and colour.
    FTitleParams = NewOwned<TDBGridTitleParamsVz>(this);
    FTreeViewParams = NewOwned<TGridTreeViewParamsVz>(this);
    FIndicatorParams = NewOwned<TDBGridIndicatorParamsVz>(this);
    FFooterParams = NewOwned<TDBGridFooterParamsVz>(this);
    FEmptyDataInfo = NewOwned<TGridEmptyDataInfoVz>(this);
    FIndicatorTitle = NewOwned<TDBGridVzIndicatorTitle>(this);
    FPopupMenuParams = NewOwned<TDBGridVzPopupMenuParams>(this);
    FLoadingOverlay = std::make_unique<TGridLoadingOverlayVz>(this);
    FSearch = std::make_unique<TDBGridSearchVz>(NewDBGridSearchHostVz(*this));
    FRecordDrag = std::make_unique<TDBGridRecordDragVz>(NewDBGridRecordDragHostVz(*this));
    FTreeArea = std::make_unique<TDBGridTreeAreaVz>(NewDBGridTreeAreaHostVz(*this));
    FTitleDrag = std::make_unique<TDBGridTitleDragVz>(this);
}

TCustomDBGridVz::~TCustomDBGridVz() = default;

void TCustomDBGridVz::AfterConstruction() {
    TCustomDBAxisGridVz::AfterConstruction();
    UseGlobalStyle();
    FTitles = std::make_unique<TDBGridTitlesHostVz>(this);
    FSelect->MakeSelection();
    FFilterHost = std::make_unique<TDBGridFilterHostVz>(this);
    FSTFilter = NewOwned<TSTDBGridVzFilter>(FFilterHost.get());
    FDataGrouping = NewOwned<TDBGridVzDataGroupsVz>(this);
    // A grid built by a program binds its footers' items to its columns as they are made; one read
    // from a stream binds them again once its columns are read (Loaded).
    FDataGrouping->ColumnsLoaded();
    FSumList = NewOwned<TDBGridVzSumList>(this);
    FRowDetail->MakeControl();
    FRowDetailPanel = NewOwned<TRowDetailPanelVz>(this);
    FRowPanel = NewOwned<TGridRowPanelVz>(this);
    FSearch->CreateControl();
    FSumList->SumListChanged = [this](TObject* Sender) { SumListChanged(Sender); };
    FSumList->OnRecalcAll = [this](TObject* Sender) { SumListRecalcAll(Sender); };
    FSumList->OnAfterRecalcAll = [this](TObject* Sender) { SumListAfterRecalcAll(Sender); };
    DBGridVzCenter()->AddChangeNotification(FFilterHost.get());
    TCustomGridVz::SetOptions(TGridOptionsVz{goColSizingVz, goColMovingVz, goEditingVz, goTabsVz, goThumbTrackingVz,
                                             goExtendVertLinesVz, goContraVertBoundaryLineVz,
                                             goContraHorzBoundaryLineVz});
    FOptionRules->UpdateEngineOptions();
    FIndicatorOffset = 1;
    SetFixedColCount(1);
    SetFixedRowCount(1);
    SetRowCount(2);
    SetColCount(2);
    FSizes->UpdateStdDefaultRowHeight();
    FSizes->CalcTitleRowHeight();
    FIndicatorWidth = CalcIndicatorColWidth();
    SetColWidths(0, FIndicatorWidth);
    HideInplaceEditor();
}

void TCustomDBGridVz::BeforeDestruction() {
    // The panel control and the search filter go while the data set is still the grid's.
    if (FSearch) FSearch->Release();
    if (FSumList) {
        FSumList->SumListChanged.Clear();
        FSumList->OnRecalcAll.Clear();
        FSumList->OnAfterRecalcAll.Clear();
        FSumList->SetActive(false);
    }
    if (FStyle) FStyle->RemoveChangeNotification(this);
    FStyle = nullptr;
    if (FTitleImages) FTitleImages->UnRegisterChanges(FTitleImageChangeLink.get());
    FTitleImages = nullptr;
    if (FFilterHost && !FFilterHost->CenterGone()) DBGridVzCenter()->RemoveChangeNotification(FFilterHost.get());
    FFilterRow->GridDestroying();
    FGroupPanel->GridDestroying();
    FFilterRow->CloseOpenTitleFilterList();
    if (DataLink()) SetDataSource(nullptr);
    if (IMemTableVz* bound = FRowRead->MemTable()) {
        // Freed by a handler while it reads a row (measuring or painting it), the grid leaves the
        // reads it entered: the table is left showing its own current record.
        FRowRead->LeaveMemTable();
        for (int n = FGroupingView->DropTableReads(); n > 0; --n) bound->InstantReadLeave();
        bound->UnregisterEventReceiver(this);
        if (FViewEventsReceiver) bound->UnregisterEventReceiver(FViewEventsReceiver.get());
        if (FDataGrouping) FDataGrouping->MemTableChanged(bound, nullptr);
        FRowRead->SetMemTable(nullptr);
    }
    FViewEventsReceiver.reset();
    TCustomDBAxisGridVz::BeforeDestruction();
    FTitlePress->SortMarkedColumns().Clear();
    FTitles.reset();
    FSelect->Release();
    FSTFilter.reset();
    FFilterHost.reset();
    FGroupingView->ClearReadNodes();
    FDataGrouping.reset();
    FRowDetailPanel.reset();
    FRowPanel.reset();
    // The columns and their footers' sum definitions are gone by now.
    FSumList.reset();
}

TGridAxisBarsVz* TCustomDBGridVz::CreateAxisBars() {
    return New<TDBGridColumnsVz>(this, TDBGridColumnVz::StaticClass());
}

TAxisBarDefValuesVz* TCustomDBGridVz::CreateColumnDefValues() {
    return New<TColumnDefValuesVz>();
}

IDBGridCenterHostVz* TCustomDBGridVz::FilterHost() const { return FFilterHost.get(); }

TColumnDefValuesVz* TCustomDBGridVz::ColumnDefValues() const {
    return static_cast<TColumnDefValuesVz*>(const_cast<TCustomDBGridVz*>(this)->AxisBarDefValues());
}

// ---- style -------------------------------------------------------------------------------------

void TCustomDBGridVz::SetStyle(TDBGridVzStyle* Value) {
    if (!Value) {
        UseGlobalStyle();
        return;
    }
    if (FStyle == Value) return;
    if (FStyle) FStyle->RemoveChangeNotification(this);
    FStyle = Value;
    FStyle->AddChangeNotification(this);
    DrawStyleChanged();
}

void TCustomDBGridVz::UseGlobalStyle() {
    TDBGridVzStyle* g = DBGridVzDefaultStyle();
    if (g == FStyle) return;
    const bool had = FStyle.Get() != nullptr;
    if (FStyle) FStyle->RemoveChangeNotification(this);
    FStyle = g;
    if (g) g->AddChangeNotification(this);
    // Back from a style of its own, the grid takes the shared style's look.
    if (had || !g) DrawStyleChanged();
}

// ---- option sets -------------------------------------------------------------------------------

// The option rules' host.
class TDBGridOptionRulesHostVz final : public IDBGridOptionRulesHostVz {
public:
    explicit TDBGridOptionRulesHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridOptionRulesHostVz() override;

    bool RowLines() override { return G.FOptions.Contains(dgRowLines); }
    bool ColLines() override { return G.FOptions.Contains(dgColLines); }
    bool Tabs() override { return G.FOptions.Contains(dgTabs); }
    bool RowSelect() override { return G.FOptions.Contains(dgRowSelect); }
    bool Editing() override { return G.FOptions.Contains(dgEditing); }
    bool AlwaysShowEditor() override { return G.FOptions.Contains(dgAlwaysShowEditor); }
    bool ExtendVertLines() override { return G.FOptionsVz.Contains(dghExtendVertLines); }
    bool RowSizingAllowed() override { return G.FRowSizingAllowed; }
    bool GridBoundaries() override { return G.GridLineParams() && G.GridLineParams()->GridBoundaries(); }
    void SetEngineOptions(TGridOptionsVz Options) override { G.TCustomGridVz::SetOptions(Options); }

    bool ColumnResize() override { return G.FOptions.Contains(dgColumnResize); }
    void SetColumnResize(bool Value) override {
        if (Value) G.FOptions.Include(dgColumnResize);
        else G.FOptions.Exclude(dgColumnResize);
    }
    bool ColumnResizeVz() override { return G.FOptionsVz.Contains(dghColumnResize); }
    bool ColumnMove() override { return G.FOptionsVz.Contains(dghColumnMove); }
    void SetColumnResizeAndMove(bool Value) override {
        if (Value) G.FOptionsVz += TDBGridVzOptions{dghColumnResize, dghColumnMove};
        else G.FOptionsVz -= TDBGridVzOptions{dghColumnResize, dghColumnMove};
    }

private:
    TCustomDBGridVz& G;
};

TDBGridOptionRulesHostVz::~TDBGridOptionRulesHostVz() = default;

std::unique_ptr<IDBGridOptionRulesHostVz> NewDBGridOptionRulesHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridOptionRulesHostVz>(Grid);
}

void TCustomDBGridVz::SetOptions(TDBGridOptions Value) {
    if (Value.Contains(dgRowSelect)) Value -= TDBGridOptions{dgEditing, dgAlwaysShowEditor};
    if (Value == FOptions) return;
    const TDBGridOptions old = FOptions;
    const TDBGridTypedEditVz typed = FCellEdit->TakeTypedEdit();
    // Marked records that no longer show must not stay behind for a later Delete to take.
    // Each mark that leaves is told to the application, whose handler may free the grid.
    if (old.Contains(dgMultiSelect) && !Value.Contains(dgMultiSelect) && Selection() && SelectedRows()) {
        const TWeakRef<TCustomDBGridVz> self(this);
        ResetSelection();
        if (!self) return;
    }
    if (!ComponentState().Contains(csLoading)) {
        FOptionRules->ApplyColumnResizeRule(Value.Contains(dgColumnResize), FOptionsVz.Contains(dghColumnResize),
                                            FOptionsVz.Contains(dghColumnMove));
        // The rule acts on the stored sets; the column-resize flags of OptionsVz follow the new value.
        if (Value.Contains(dgColumnResize) != old.Contains(dgColumnResize)) {
            if (Value.Contains(dgColumnResize)) FOptionsVz += TDBGridVzOptions{dghColumnResize, dghColumnMove};
            else FOptionsVz -= TDBGridVzOptions{dghColumnResize, dghColumnMove};
        }
    }
    FOptions = Value;
    if (FOptions.Contains(dgIndicator)) FIndicatorOptions.Include(gioShowRowIndicatorVz);
    else FIndicatorOptions.Exclude(gioShowRowIndicatorVz);
    FOptionRules->UpdateEngineOptions();
    const TDBGridOptions layoutSet{dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColLines,
                                   dgRowLines, dgRowSelect, dgAlwaysShowSelection};
    if (!((((old - FOptions) + (FOptions - old)) * layoutSet).Empty())) {
        const int sel = SelectedIndex();
        const int offset = FIndicatorOffset, col = Col();
        if (old.Contains(dgRowLines) != FOptions.Contains(dgRowLines)) FSizes->UpdateStdDefaultRowHeight();
        CheckIndicatorColWidthChanged();
        LayoutChanged();
        AdjustColForIndicator(offset, col);
        if (sel >= 0 && SelectedIndex() != sel && sel < Columns()->Count()) SetSelectedIndex(sel);
    }
    if (IsEditorVisible()) RefreshInplaceEditor();
    FCellEdit->GiveTypedEditBack(typed);
}

void TCustomDBGridVz::SetOptionsVz(TDBGridVzOptions Value) {
    if (Value == FOptionsVz) return;
    const bool fitted = FOptionsVz.Contains(dghAutoFitRowHeight);
    if (FOptionsVz.Contains(dghMultiSortMarking) && !Value.Contains(dghMultiSortMarking)) {
        FTitlePress->KeepFirstSortMarker();
    }
    // dgColumnResize follows the pair only when the pair itself changes.
    if (!ComponentState().Contains(csLoading))
        FOptionRules->ApplyColumnResizeRule(FOptions.Contains(dgColumnResize), Value.Contains(dghColumnResize),
                                            Value.Contains(dghColumnMove));
    // The empty space below the rows follows the extended vertical lines (while loading, a stream
    // that leaves them out only turns the fading style off).
    if (TDBGridLineParamsVz* lp = GridLineParams()) {
        const bool had = FOptionsVz.Contains(dghExtendVertLines), has = Value.Contains(dghExtendVertLines);
        if (!ComponentState().Contains(csLoading)) {
            if (had && !has) lp->StoreVertEmptySpaceStyle(dessNonVz);
            else if (!had && has && lp->VertEmptySpaceStyle() == dessNonVz) lp->StoreVertEmptySpaceStyle(dessGradiendVz);
        } else if (!has && lp->VertEmptySpaceStyle() == dessGradiendVz) {
            lp->StoreVertEmptySpaceStyle(dessNonVz);
        }
    }
    FOptionsVz = Value;
    if (FOptionsVz.Contains(dghShowRecNo)) FIndicatorOptions.Include(gioShowRecNoVz);
    else FIndicatorOptions.Exclude(gioShowRecNoVz);
    FOptionRules->UpdateEngineOptions();
    CheckIndicatorColWidthChanged();
    // Rows fitted to their texts: a layout that runs now measures every record itself, and a
    // second pass over the table would measure them all again.
    const bool fitByLayout = !fitted && UpdateLock() == 0 && LayoutLock() == 0 && !FSyncing;
    // The rows measured again run the application's handlers, which may free the grid.
    const TDBGridGroupingViewVz::TAliveVz alive(*FGroupingView);
    LayoutChanged();
    if (!alive) return;
    if (fitted != FOptionsVz.Contains(dghAutoFitRowHeight) && !fitByLayout) UpdateAllDataRowHeights();
}

void TCustomDBGridVz::SetEditButtonsShowOptions(TEditButtonsShowOptionsVz Value) {
    if (Value == FEditButtonsShowOptions) return;
    FEditButtonsShowOptions = Value;
    Invalidate();
}

void TCustomDBGridVz::SetTitleImages(TCustomImageList* Value) {
    if (Value == FTitleImages.Get()) return;
    if (!FTitleImageChangeLink) {
        FTitleImageChangeLink = NewOwned<TChangeLink>();
        FTitleImageChangeLink->OnChange = [this](TObject*) { Invalidate(); };
    }
    if (FTitleImages) FTitleImages->UnRegisterChanges(FTitleImageChangeLink.get());
    FTitleImages = Value;
    if (Value) {
        Value->RegisterChanges(FTitleImageChangeLink.get());
        Value->FreeNotification(this);
    }
    if (!ComponentState().Contains(csDestroying)) LayoutChanged();
}

bool TCustomDBGridVz::TimerActive() const { return GridTimer() && GridTimer()->Enabled(); }

void TCustomDBGridVz::SetIndicatorOptions(TDBGridVzIndicatorOptions Value) {
    if (Value == FIndicatorOptions) return;
    const int offset = FIndicatorOffset, col = Col();
    FIndicatorOptions = Value;
    if (Value.Contains(gioShowRowIndicatorVz)) FOptions.Include(dgIndicator);
    else FOptions.Exclude(dgIndicator);
    if (Value.Contains(gioShowRecNoVz)) FOptionsVz.Include(dghShowRecNo);
    else FOptionsVz.Exclude(dghShowRecNo);
    CheckIndicatorColWidthChanged();
    LayoutChanged();
    AdjustColForIndicator(offset, col);
}

void TCustomDBGridVz::AdjustColForIndicator(int OldIndicatorOffset, int OldCol) {
    // The column itself counts, not dgIndicator: record numbers and row check boxes keep it shown.
    if ((OldIndicatorOffset > 0) == (FIndicatorOffset > 0)) return;
    // The layout already moved the column map, and a current column past the new count was cut to
    // the last one: the current grid column goes back to the data column it showed, and its edit
    // is neither written nor given up on the way.
    const int target =
        std::max(FixedColCount(), std::min(OldCol + FIndicatorOffset - OldIndicatorOffset, ColCount() - 1));
    FCellEdit->ShiftCol(target);
}

// ---- plain properties --------------------------------------------------------------------------

void TCustomDBGridVz::SetAutoFitColWidths(bool Value) {
    if (FAutoFitColWidths == Value) return;
    FAutoFitColWidths = Value;
    if (ComponentState().Contains(csDesigning)) return;
    if (!Value) {
        BeginLayout();
        try {
            for (int i = 0; i < Columns()->Count(); ++i) Columns()->Items(i)->SetWidth(Columns()->Items(i)->InitWidth());
        } catch (...) {
            EndLayout();
            throw;
        }
        EndLayout();
    } else if (!ComponentState().Contains(csLoading)) {
        for (int i = 0; i < Columns()->Count(); ++i) Columns()->Items(i)->SetInitWidth(Columns()->Items(i)->Width());
    }
    if (FAutoFitColWidths && FixedColCount() < ColCount()) SetLeftCol(FixedColCount());
    LayoutChanged();
}

bool TCustomDBGridVz::CanAutoFitColWidths() {
    return FAutoFitColWidths && !ComponentState().Contains(csDesigning);
}

void TCustomDBGridVz::SetMinAutoFitWidth(int Value) {
    if (FMinAutoFitWidth == Value) return;
    FMinAutoFitWidth = Value;
    LayoutChanged();
}

void TCustomDBGridVz::SetRowHeight(int Value) {
    if (Value < 0) Value = 0;
    if (FRowHeight == Value) return;
    FRowHeight = Value;
    FSizes->UpdateStdDefaultRowHeight();
    LayoutChanged();
}

void TCustomDBGridVz::SetRowLines(int Value) {
    if (Value < 0) Value = 0;
    if (FRowLines == Value) return;
    FRowLines = Value;
    FSizes->UpdateStdDefaultRowHeight();
    LayoutChanged();
}

void TCustomDBGridVz::SetRowSizingAllowed(bool Value) {
    if (FRowSizingAllowed == Value) return;
    FRowSizingAllowed = Value;
    FOptionRules->UpdateEngineOptions();
}

void TCustomDBGridVz::SetFooterRowCount(int Value) {
    if (Value < 0 || FFooterRowCount == Value) return;
    FFooterRowCount = Value;
    LayoutChanged();
}

void TCustomDBGridVz::SetFrozenCols(int Value) {
    if (Value < 0 || Value == FFrozenCols) return;
    const bool free = ComponentState().Contains(csLoading) ||
                      ((!DataLink() || !DataLink()->Active()) && Columns()->State() == csDefault);
    if (!free && Value >= ColCount() - FIndicatorOffset)
        throw EInvalidGridOperationVz(u"Frozen column count must be less than scrollable column count"_S);
    // A title moved or a border sized by the mouse counts the columns' places as they were: the
    // new count renumbers them, so the mouse's work ends here rather than move or size another.
    if (HandleAllocated() && (GridState() == gsColMovingVz || GridState() == gsColSizingVz)) CancelMode();
    FFrozenCols = Value;
    LayoutChanged();
}

void TCustomDBGridVz::SetTryUseMemTableInt(bool Value) {
    if (FRowRead->TryUseMemTable() == Value) return;
    FRowRead->SetTryUseMemTable(Value);
    LayoutChanged();
}

void TCustomDBGridVz::SetTitleFont(TFont* Value) { FTitleParams->SetFont(Value); }

// ---- columns -----------------------------------------------------------------------------------

int TCustomDBGridVz::GridColToDataCol(int ACol) const {
    const int i = ACol - FIndicatorOffset;
    return i >= 0 && i < Columns()->Count() ? i : -1;
}

int TCustomDBGridVz::GetSelectedIndex() {
    // In row panel mode the grid has one data column; the selected column is the one current inside the panel.
    if (RowPanelMode()) return Columns() && FRowPanels->InRowPanelCol() >= 0 && FRowPanels->InRowPanelCol() < Columns()->Count() ? FRowPanels->InRowPanelCol() : -1;
    return GridColToDataCol(Col());
}

void TCustomDBGridVz::SetSelectedIndex(int Value) {
    if (RowPanelMode()) {
        if (Columns() && Value >= 0 && Value < Columns()->Count()) SetInRowPanelCol(Value);
        return;
    }
    const int c = DataColToGridCol(Value);
    if (c >= FixedColCount() && c < ColCount()) SetCol(c);
}

void TCustomDBGridVz::GetAxisBarCell(TAxisBarVz* Bar, int& ACol, int& ARow) {
    // In row panel mode every column lives in the one panel cell of its row.
    ACol = RowPanelMode() ? FIndicatorOffset : DataColToGridCol(Bar->Index());
    ARow = Row();
}

TAxisBarVz* TCustomDBGridVz::GetCellAxisBar(int ACol, int ARow) {
    if (RowPanelMode() || ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount() || !DataSetActive() ||
        DataLink()->DataSet()->IsEmpty())
        return nullptr;
    int areaRow = 0, areaCol = 0;
    const TCellAreaTypeVz area = GetCellAreaType(ACol, ARow, areaRow, areaCol);
    if (area.HorzType != hctDataVz || area.VertType != vctDataVz) return nullptr;
    const int dataCol = GridColToDataCol(ACol);
    if (dataCol < 0 || areaRow < 0 || areaRow >= InstantReadRecordCount()) return nullptr;
    TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(areaRow);
    if (node && node->NodeType() != dntDataSetRecordVz) return nullptr;
    return Columns()->Items(dataCol);
}

void TCustomDBGridVz::UpdatePlaceBoxListForCell(int ACol, int ARow, TInCellPlaceBoxVz* Box) {
    TAxisBarVz* bar = GetCellAxisBar(ACol, ARow);
    if (!bar || RowPanelMode()) {
        FillCellPlaceBox(ACol, ARow, bar, Box);
        return;
    }
    // The box is kept in cell coordinates, laid out as the cell is painted: what the first column
    // draws left of the text (tree steps, group indent, detail sign) moves the buttons right.
    TRect r(0, 0, ColWidths(ACol), RowHeights(ARow));
    if (LinesVisible(false)) r.Right -= GetVertLineWidth();
    if (LinesVisible(true)) r.Bottom -= GetHorzLineWidth();
    if (FRowDetailPanel->Visible() && ARow == FRowDetail->GridRow() && r.Height() > FStdDefaultRowHeight)
        r.Bottom = r.Top + FStdDefaultRowHeight;
    const int margin = std::min(CellPlaceBoxLeftMargin(ACol, ARow), r.Right);
    BuildCellPlaceBox(ACol, ARow, TRect(0, 0, r.Right - margin, r.Bottom), bar, Box);
    if (margin == 0) return;
    for (int i = 0; i < Box->ChildCount(); ++i) {
        TInCellPlaceBoxVz* c = Box->ChildItems(i);
        TRect cr = c->CtrlClientRect(), ar = c->AreaRect();
        cr.Offset(margin, 0);
        ar.Offset(margin, 0);
        c->SetCtrlClientRect(cr);
        c->SetAreaRect(ar);
    }
    Box->SetAreaRect(r);
    Box->SetMargins(TRect(margin, 0, 0, 0));
}

bool TCustomDBGridVz::IsBarEditable(int Index) {
    return Index >= 0 && Index < Columns()->Count() && Columns()->Items(Index)->CanModify(false) &&
           FOptions.Contains(dgEditing);
}

bool TCustomDBGridVz::AllowsAutoShowEditor() { return !IsFilterEditModeActive(); }

bool TCustomDBGridVz::AcquireFocus() {
    auto focused = [this] {
        return Focused() || (InplaceEditor() && InplaceEditor()->Focused()) || FFilterRow->FocusOnEditor();
    };
    if (focused()) return true;
    if (!AcquireFocusEnabled() || !CanFocus() || ComponentState().Contains(csDesigning)) return true;
    // While the filter row is being edited the focus the grid takes goes on to its editor. The
    // OnEnter handler may free the grid (a window closed by it): the grid took no focus.
    const TWeakRef<TCustomDBGridVz> self(this);
    SetFocus();
    return self && (focused() || SearchEditorMode());
}

bool TCustomDBGridVz::DataLinkFocusControl(TField* Field) {
    // The filter row keeps being edited while the focus is away from the grid, and would take back
    // the focus the grid takes: it ends first (its text applied, as on leaving it), so that the
    // field's cell gets the focus and its editor.
    if (Field && FFilterRow->FilterEditMode() && FindFieldColumn(Field->FieldName())) StopFilterEdit();
    return TCustomDBAxisGridVz::DataLinkFocusControl(Field);
}

bool TCustomDBGridVz::CanShowInplaceEditor() {
    if (!TCustomDBAxisGridVz::CanShowInplaceEditor() || InplaceSearching()) return false;
    if (FFilterRow->FocusOnEditor()) return false;
    // A selection that the next click or key would drop stands in the editor's place: the editor
    // comes back when the selection is cleared.
    if (Selection() && Selection()->SelectionType() != gstNon && FOptionsVz.Contains(dghClearSelection) &&
        IsSelectionTypeAllowed(gstRectangle))
        return false;
    // A group row and a group footer row stand on a record of their group without showing it.
    return FCellEdit->CurrentRowShowsRecord();
}

bool TCustomDBGridVz::CanModifyCellText() {
    if (!FCellEdit->CurrentRowShowsRecord() || InplaceSearching()) return false;
    TColumnVz* c = GetSelectedIndex() >= 0 ? Columns()->Items(GetSelectedIndex()) : nullptr;
    if (c && c->GetBarType() == ctCheckboxes) return false;
    return TryEditSelectedField();
}

void TCustomDBGridVz::AxisBarChanged(TAxisBarVz*) { LayoutChanged(); }

TColumnsVzList TCustomDBGridVz::VisibleColumns() const {
    TColumnsVzList l;
    // The axis grid keeps the list of visible bars (made again after a change of them).
    for (TAxisBarVz* b : const_cast<TCustomDBGridVz*>(this)->VisibleAxisBars()) l.Add(static_cast<TColumnVz*>(b));
    return l;
}

TColumnVz* TCustomDBGridVz::FirstVisibleColumn() const {
    for (int i = 0; Columns() && i < Columns()->Count(); ++i)
        if (Columns()->Items(i)->Visible()) return Columns()->Items(i);
    return nullptr;
}

TDBGridMultiTitleTreeListVz* TCustomDBGridVz::HeadTree() const { return FTitles ? FTitles->Tree() : nullptr; }

const std::vector<TDBGridMultiTitleNodeVz*>& TCustomDBGridVz::LeafFieldArr() const {
    static const std::vector<TDBGridMultiTitleNodeVz*> none;
    return FTitles ? FTitles->Tree()->Leaves() : none;
}

TColumnsVzList& TCustomDBGridVz::SortMarkedColumns() { return FTitlePress->SortMarkedColumns(); }

void TCustomDBGridVz::SetSortMarkedColumns() { FTitlePress->RebuildSortMarkedColumns(Columns()); }


// ---- event relays ------------------------------------------------------------------------------

void TCustomDBGridVz::CellClick(TColumnVz* Column) {
    if (OnCellClick) OnCellClick(Column);
}

void TCustomDBGridVz::TitleClick(TColumnVz* Column) {
    if (OnTitleClick) OnTitleClick(Column);
}

void TCustomDBGridVz::TitleBtnClick(int ACol, TColumnVz* Column) {
    if (OnTitleBtnClick) OnTitleBtnClick(this, ACol, Column);
}

void TCustomDBGridVz::CheckButton(int ACol, bool& Enabled) {
    if (ACol < 0 || ACol >= Columns()->Count()) {
        Enabled = false;
        return;
    }
    if (OnCheckButton) OnCheckButton(this, ACol, Columns()->Items(ACol), Enabled);
}

void TCustomDBGridVz::ColEnter() {
    if (FSearch) FSearch->CurrentColumnChanged();
    if (OnColEnter) OnColEnter(this);
}

void TCustomDBGridVz::ColExit() {
    if (OnColExit) OnColExit(this);
}

void TCustomDBGridVz::SortMarkingChanged() {
    if (!FOptionsVz.Contains(dghAutoSortMarking)) return;
    if (OnSortMarkingChanged) OnSortMarkingChanged(this);
    else if (TDBGridVzCenter* c = FFilterHost ? FFilterHost->STFilterCenter() : nullptr) c->ApplySorting(FFilterHost.get());
}

void TCustomDBGridVz::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomDBAxisGridVz::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent && AComponent == FTitleImages.Get()) SetTitleImages(nullptr);
    if (MemTableInt() && dynamic_cast<IMemTableVz*>(AComponent) == MemTableInt()) {
        FRowRead->SetMemTable(nullptr);
        // The table is going: the grouping's receiver must not reach it any more.
        if (FDataGrouping) FDataGrouping->MemTableChanged(nullptr, nullptr);
    }
}

void TCustomDBGridVz::FontChanged() {
    TCustomDBAxisGridVz::FontChanged();
    if (FTitleParams) FTitleParams->RefreshDefaultFont();
    if (FIndicatorParams) FIndicatorParams->RefreshDefaultFont();
    if (FFooterParams) FFooterParams->RefreshDefaultFont();
    if (FEmptyDataInfo) FEmptyDataInfo->RefreshDefaultFont();
    if (FSTFilter && FSTFilter->ParentFont()) FSTFilter->RefreshDefaultFont();
    FSizes->UpdateStdDefaultRowHeight();
    LayoutChanged();
}

void TCustomDBGridVz::SetDataSource(TDataSource* Value) {
    if (Value == DataSource()) return;
    // A selection is of the records of the old source. Each mark that leaves is told to the
    // application, whose handler may free the grid: the switch ends there.
    if (Selection() && SelectedRows()) {
        const TWeakRef<TCustomDBGridVz> self(this);
        ResetSelection();
        if (!self) return;
    }
    TCustomDBAxisGridVz::SetDataSource(Value);
    if (FSumList) FSumList->SetDataSet(Value ? Value->DataSet() : nullptr);
}

// The draw style decides the colours of a data cell; without one the current cell takes the
// highlight colours under the focus, a grey without it, and the other highlighted cells the face.
bool TCustomDBGridVz::HighlightDataCellColor(int DataCol, int DataRow, const String& Value, TGridDrawState AState,
                                             TColor& AColor, TFont* AFont) {
    const bool selected = DataRow >= 0 && DataLink()->Active() && FSelect->DataCellSelectedForPaint(DataCol);
    const int row = DataRow + TopDataOffset();
    if (FStyle)
        return FStyle->GetDataCellHighlightColors(this, DataColToGridCol(DataCol), AFont, AColor, selected, AState, Value,
                                                  DataRow, DataCol, row);
    if (selected) {
        AColor = Focused() || ContainsFocus() ? clHighlight : clBtnFace;
        if (AFont && (Focused() || ContainsFocus())) AFont->SetColor(clHighlightText);
        return true;
    }
    const bool focusHighlight = Focused() && FOptionsVz.Contains(dghHighlightFocus);
    // The grid's current row is highlighted whatever it shows, a group row or footer included.
    const bool currentRow =
        DataRow >= 0 && (GroupingWorks() ? DataRow == Row() - TopDataOffset() : IsCurrentDataRow(DataRow));
    const bool currentCol = DataCol == SelectedIndex();
    if (FOptionsVz.Contains(dghRowHighlight) && currentRow && !currentCol && Selection()->SelectionType() == gstNon &&
        focusHighlight)
        AState.Include(gdSelected);
    const bool rowSelect = FOptions.Contains(dgRowSelect);
    const bool highlighted = (AState.Contains(gdSelected) || (currentRow && rowSelect)) &&
                             (FOptions.Contains(dgAlwaysShowSelection) || focusHighlight) &&
                             (UpdateLock() == 0 || rowSelect);
    if (!highlighted) return false;
    if (Focused() || ContainsFocus()) {
        AColor = clHighlight;
        if (AFont) AFont->SetColor(clHighlightText);
    } else if (currentRow && (currentCol || rowSelect)) {
        AColor = clBtnShadow;
        if (AFont) AFont->SetColor(clHighlightText);
    } else {
        AColor = clBtnFace;
    }
    return true;
}

void TCustomDBGridVz::InvalidateFocusLook() {
    // Edit buttons shown only while the grid is active come and go in every row.
    const TEditButtonsShowOptionsVz e = FEditButtonsShowOptions;
    const bool buttonsEverywhere = e.Contains(sebShowOnlyWhenGridActiveVz) && !e.Contains(sebShowOnlyForCurCellVz) &&
                                   !e.Contains(sebShowOnlyForCurRowVz);
    if (buttonsEverywhere || (Selection() && FOptions.Contains(dgMultiSelect) && Selection()->SelectionType() != gstNon)) {
        if (HandleAllocated()) Invalidate();
        return;
    }
    TCustomDBAxisGridVz::InvalidateFocusLook();
}

void TCustomDBGridVz::DoExit() {
    // A press still held (a selection dragged, a title button, a border or column on the move) ends
    // with the focus: its timer would go on stepping the records of a grid the user has left.
    if (!ComponentState().Contains(csDestroying) && FMouseTrack && FTitlePress &&
        (FMouseOps->State() != dgsNormal || FMouseTrack->Tracking() || FTitlePress->Held() || GridState() != gsNormalVz))
        CancelMode();
    // Titles Ctrl+clicked before the focus left sort now; the sorting's handler may free the grid
    // (a window closed by it): the exit ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    FHints->EndSortMarking();
    if (!self) return;
    TDataSet* ds = DataLink() && DataLink()->Active() ? DataLink()->DataSet() : nullptr;
    if (ds) {
        // A new record nobody typed into is dropped when the focus leaves; anything else is posted.
        // A value the field refuses raises out of here: the form then refuses the exit and keeps
        // the focus where it was, so the grid does not take it back itself (that would leave and
        // enter the control the focus was going to).
        // A handler of the cancel or the write may free the grid (a window closed by it): the exit
        // ends there.
        const TWeakRef<TCustomDBGridVz> self(this);
        if (FOptions.Contains(dgCancelOnExit) && ds->State() == dsInsert && !ds->Modified() && !DataLink()->Modified())
            ds->Cancel();
        else
            DataLink()->UpdateRecord();
        if (!self) return;
    }
    TCustomDBAxisGridVz::DoExit();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TGridEmptyDataInfoVz::~TGridEmptyDataInfoVz() = default;

// ---- what the grid's own objects ask of it -----------------------------------------------------

const std::vector<TGridHighlightTextParamsVz*>& TDBGridInnerVz::HighlightTextParams(const TCustomDBGridVz& G) {
    return G.FHighlightTextParams;
}

TColumnVz* TDBGridInnerVz::FirstVisibleColumn(const TCustomDBGridVz& G) { return G.FirstVisibleColumn(); }
bool TDBGridInnerVz::RowPanelMode(const TCustomDBGridVz& G) { return G.RowPanelMode(); }

bool TDBGridInnerVz::ColumnWidthsChanging(const TCustomDBGridVz& G) { return G.FColumnWidthsChanging; }

TDBGridGroupingViewVz& TDBGridInnerVz::GroupingView(TCustomDBGridVz& G) { return *G.FGroupingView; }

void TDBGridInnerVz::RegroupKeepingTypedEdit(TCustomDBGridVz* G, const std::function<void()>& Regroup) {
    if (!G || G->ComponentState().Contains(csDestroying)) return Regroup();
    // The grouping's change handler may free the grid (a window closed by it): no text to give back.
    G->FCellEdit->KeepTypedEditAcross(Regroup);
}

void TDBGridInnerVz::HotTrackDataCellColor(TCustomDBGridVz& G, int DataCol, int DataRow, TColor& AColor) {
    G.FHotTrack->DataCellColor(DataCol, DataRow, AColor);
}

void TDBGridInnerVz::DrawColumnTitleTo(TCustomDBGridVz& G, TCanvas* C, const TRect& ARect, TColumnVz* Column) {
    G.FCellPaint->DrawColumnTitleTo(C, ARect, Column);
}

void TDBGridInnerVz::CopySelectionToClipboard(TCustomDBGridVz& G) { G.CopySelectionToClipboard(); }

TDBGridRowDetailVz* TDBGridInnerVz::RowDetail(const TCustomDBGridVz& G) { return G.FRowDetail.get(); }

// The grid's side of the row detail panel: the host it gives the panel, the settings and the
// control where they act on the grid (showing, hiding, relayout, sizing, Ctrl+Up back to the grid),
// the in-place editor kept off the sign and the panel, the streaming of the panel's control, and the
// grid's members of the panel, which forward to the panel.
#include "grid/dbgrid/dbgridvz.h"

#include "grid/dbgrid/detailpanelhostvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/rowsgridvz.h"
#include "grid/dbgrid/treeareavz.h"
#include "platform/db/datasource.h"
#include "platform/gui/colorprops.h"
#include "platform/rtl/filer.h"

#include <algorithm>

// ---- the host the grid gives its detail panel ------------------------------------------------------

IDBGridRowDetailHostVz::~IDBGridRowDetailHostVz() = default;

// The grid's friend for the parts of it the panel reads (its standard row height, its settings).
class TDBGridRowDetailHostVz final : public TDBGridRowPanelPointAnswersVz<IDBGridRowDetailHostVz> {
public:
    explicit TDBGridRowDetailHostVz(TCustomDBGridVz& Grid) : TDBGridRowPanelPointAnswersVz(Grid) {}
    ~TDBGridRowDetailHostVz() override;

    TDBGridColumnsVz* Columns() override { return G.Columns(); }
    TRowDetailPanelVz* Settings() override { return G.FRowDetailPanel.get(); }
    void CheckRowHaveDetailPanel(bool& Has) override {
        if (G.OnCheckRowHaveDetailPanel) G.OnCheckRowHaveDetailPanel(&G, Has);
    }
    void DrawTreeButton(TCanvas* C, const TRect& ARect, int Kind) override {
        G.DrawTreeElementMirrored(C, ARect, Kind, G.TreeViewParams()->GetActualGlyphStyle());
    }
    TColor SignBackColor(int DataRow, TGridDrawState State, TFont* Font) override {
        TColor color = G.Color();
        if (TColumnVz* first = G.FirstVisibleColumn())
            G.HighlightDataCellColor(first->Index(), DataRow, String(), State, color, Font);
        return color;
    }
    int IndicatorOffset() override { return G.FIndicatorOffset; }
    int StdDefaultRowHeight() override { return G.FStdDefaultRowHeight; }
    int DataRowOwnHeight(int DataRow) override {
        if (DataRow < 0 || !G.DataSetActive() || DataRow >= G.InstantReadRecordCount()) return G.FStdDefaultRowHeight;
        return G.GetDataRowHeight(DataRow);
    }
    int ExtraFirstColumnWidth() override { return G.ExtraFirstColumnWidth(); }
    bool TreeViewMode() override { return G.FTreeArea->Active(); }
    int FullFooterRowCount() override { return G.GetFullFooterRowCount(); }
    bool DataSetActive() override { return G.DataSetActive(); }
    bool IsCurrentDataRow(int DataRow) override { return G.IsCurrentDataRow(DataRow); }
    TGroupDataTreeNodeVz* GroupDataNodeOfRow(int DataRow) override { return G.GroupDataNodeOfRow(DataRow); }
};

TDBGridRowDetailHostVz::~TDBGridRowDetailHostVz() = default;

std::unique_ptr<IDBGridRowDetailHostVz> NewDBGridRowDetailHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridRowDetailHostVz>(Grid);
}

// ---- the control ---------------------------------------------------------------------------------

TCustomDBGridVz* TRowDetailPanelControlVz::Grid() const { return dynamic_cast<TCustomDBGridVz*>(Owner()); }

void TRowDetailPanelControlVz::MouseMove(TShiftState Shift, int X, int Y) {
    SetCursor(FSizing || InSizingBar(X, Y) ? crVSplit : crDefault);
    if (FSizing && Grid()) {
        // The panel's size handler may free the grid (a window closed by it), this control with it.
        const TWeakRef<TRowDetailPanelControlVz> self(this);
        Grid()->RowDetailPanel()->SetHeight(Y - FYDelta);
        if (!self) return;
    }
    TScrollBox::MouseMove(Shift, X, Y);
}

void TRowDetailPanelControlVz::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    TScrollBox::DoContextPopup(MousePos, Handled);
    // Without its own menu and without the parent's, the click shows no menu at all.
    if (!Handled && !FParentPopupMenu && !PopupMenu()) Handled = true;
}

void TRowDetailPanelControlVz::Dispatch(TMessage& Message) {
    TScrollBox::Dispatch(Message);
    if (Message.Msg != CM_CHILDKEY || Message.Result != 0) return;
    const Word key = static_cast<Word>(Message.WParam & 0xFFFF);
    const TShiftState shift = TShiftState::FromBits(static_cast<std::uint64_t>(Message.WParam >> 16));
    TCustomDBGridVz* grid = Grid();
    if (key == VK_UP && shift == TShiftState{ssCtrl} && grid && !grid->ComponentState().Contains(csDesigning)) {
        if (grid->CanFocus()) grid->SetFocus();
        Message.Result = 1;
    }
}

// ---- the settings --------------------------------------------------------------------------------

TRowDetailPanelVz::TRowDetailPanelVz(TCustomDBGridVz* AGrid) : FGrid(AGrid), FColor(AGrid->FixedColor()) {}

void TRowDetailPanelVz::Published(TPublished<TRowDetailPanelVz>& P) {
    using C = TRowDetailPanelVz;
    P.Boolean("Active", &C::Active, &C::SetActive).Default(false);
    P.Integer("Width", &C::Width, &C::SetWidth).Default(0);
    P.Integer("Height", &C::Height, &C::SetHeight).Default(120);
    P.Integer("MinHeight", &C::MinHeight, &C::SetMinHeight).Default(1);
    P.Integer("MaxHeight", &C::MaxHeight, &C::SetMaxHeight).Default(0);
    P.Component("ActiveControl", &C::ActiveControl, &C::SetActiveControl);
    P.Enum("BevelInner", &C::BevelInner, &C::SetBevelInner, BevelCutNames)
        .Default(bvRaised);
    P.Enum("BevelOuter", &C::BevelOuter, &C::SetBevelOuter, BevelCutNames)
        .Default(bvLowered);
    P.Integer("BevelWidth", &C::BevelWidth, &C::SetBevelWidth).Default(1);
    P.Enum("BorderStyle", &C::BorderStyle, &C::SetBorderStyle,
           {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"})
        .Default(bsSingle);
    // Kept only where it is the panel's own and not the grid's fixed colour.
    P.Integer("Color", &C::Color, &C::SetColor)
        .Idents(ColorIntToIdent, IdentToColorInt)
        .Stored(std::function<bool(TObject*)>([](TObject* O) {
            auto* d = static_cast<C*>(O);
            return !d->ParentColor() && d->Color() != d->Grid()->FixedColor();
        }));
    P.Boolean("ParentColor", &C::ParentColor, &C::SetParentColor).Default(false);
    P.Boolean("VertSizing", &C::VertSizing, &C::SetVertSizing).Default(false);
    P.Integer("SizingBarHeight", &C::SizingBarHeight, &C::SetSizingBarHeight).Default(8);
    P.Boolean("SizingBarBeveled", &C::SizingBarBeveled, &C::SetSizingBarBeveled).Default(true);
    P.Boolean("ParentPopupMenu", &C::ParentPopupMenu, &C::SetParentPopupMenu).Default(true);
}

bool TRowDetailPanelVz::ParentPopupMenu() const {
    TRowDetailPanelControlVz* control = FGrid->RowDetailPanelControl();
    return !control || control->ParentPopupMenu();
}

void TRowDetailPanelVz::SetParentPopupMenu(bool Value) {
    if (TRowDetailPanelControlVz* control = FGrid->RowDetailPanelControl()) control->SetParentPopupMenu(Value);
}

void TRowDetailPanelVz::Relayout() { FGrid->UpdateRowDetailPanelControl(); }

void TRowDetailPanelVz::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    // The application may have freed the control: the panel is switched without it.
    if (TRowDetailPanelControlVz* control = FGrid->RowDetailPanelControl()) {
        TControlStyle s = control->ControlStyle();
        if (Value) s.Include(csAcceptsControls);
        else s.Exclude(csAcceptsControls);
        control->SetControlStyle(s);
    }
    if (!Value) FVisible = false;
    // The control's size handler may free the grid (a window closed by it), these settings with it.
    const TWeakRef<TCustomDBGridVz> alive(FGrid);
    Relayout();
    if (!alive) return;
    FGrid->LayoutChanged();
}

void TRowDetailPanelVz::SetVisible(bool Value) {
    if (FVisible == Value) return;
    // A group row or a group footer row shows no record to open a panel for.
    auto recordShown = [this] {
        TDataSet* ds = FGrid->DataLink() ? FGrid->DataLink()->DataSet() : nullptr;
        return FActive && FGrid->DataLink()->Active() && ds && !ds->IsEmpty() &&
               TDBGridInnerVz::RowDetail(*FGrid)->CurrentRowShowsRecord();
    };
    bool allowed = Value ? recordShown() : true;
    if (!FGrid->ComponentState().Contains(csDestroying)) {
        // The behaviour centre's hook first, then the grid's event. Either may free the grid (a
        // window closed by it), this panel with it: the change ends there.
        const TWeakRef<TCustomDBGridVz> alive(FGrid);
        if (Value) DBGridVzCenter()->RowDetailPanelShow(FGrid, allowed);
        else DBGridVzCenter()->RowDetailPanelHide(FGrid, allowed);
        if (!alive) return;
        if (Value && FGrid->OnRowDetailPanelShow) FGrid->OnRowDetailPanelShow(FGrid, allowed);
        if (!alive) return;
        if (!Value && FGrid->OnRowDetailPanelHide) FGrid->OnRowDetailPanelHide(FGrid, allowed);
        if (!alive) return;
    }
    if (!allowed) return;
    // A handler that closed or emptied the data set left no record to open the panel under.
    if (Value && !recordShown()) return;
    FVisible = Value;
    TDBGridInnerVz::RowDetail(*FGrid)->RowDetailPanelVisibleChanged();
}

TColor TRowDetailPanelVz::Color() const { return FParentColor ? FGrid->Color() : FColor; }

// ---- the grid ------------------------------------------------------------------------------------

void TCustomDBGridVz::SetRowDetailPanel(TRowDetailPanelVz* Value) { FRowDetailPanel->Assign(Value); }

// ---- the in-place editor -------------------------------------------------------------------------

TRect TCustomDBGridVz::CellDataRect(int ACol, int ARow) {
    if (RowPanelMode() && ARow >= TopDataOffset() && ACol >= FIndicatorOffset) return RowPanels()->RowPanelEditorRect(ACol, ARow);
    TRect r = TCustomDBAxisGridVz::CellDataRect(ACol, ARow);
    const int dataCol = GridColToDataCol(ACol);
    if (r.IsEmpty() || ARow < TopDataOffset() || dataCol < 0) return r;
    // The first column's cell begins with the group indent, the tree area and the detail sign:
    // the editor starts after them, as long as some width is left.
    const bool rtl = UseRightToLeftAlignment();
    auto skip = [&](int W) {
        if (W <= 0 || r.Width() <= W) return;
        if (rtl) r.Right -= W;
        else r.Left += W;
    };
    if (Columns()->Items(dataCol) == FirstVisibleColumn()) {
        if (GroupingWorks()) skip(ExtraFirstColumnWidth());
        if (FTreeArea->Active() && ARow == Row()) skip(GetCellTreeElmentsAreaWidth());
        skip(FRowDetail->RowDetailPanelSignWidth());
    }
    // Over the record's own cells only, never over its open detail panel.
    if (FRowDetailPanel->Visible() && ARow == Row())
        r.Bottom = std::min(r.Bottom, r.Top + GetDataRowHeight(ARow - TopDataOffset()) -
                                          (FOptions.Contains(dgRowLines) ? GridLineWidth() : 0));
    return r;
}

// ---- streaming ---------------------------------------------------------------------------------

void TCustomDBGridVz::GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) {
    if (FRowDetail->Control()) Proc(FRowDetail->Control());
}

void TCustomDBGridVz::ReadState(TReader* Reader) {
    // While the grid reads, the stream's detail panel control is the grid's own; the reader's own
    // hooks answer everything else and come back afterwards, whatever happens.
    const TReaderHooksKeeper keep(Reader);
    const TCreateComponentEvent& oldCreate = keep.OldCreate;
    const TAncestorNotFoundEvent& oldAncestor = keep.OldAncestor;
    Reader->OnCreateComponent = [this, oldCreate](TReader* R, TClass ComponentClass, TComponent*& Component) {
        if (FRowDetail->Control() && ComponentClass && ComponentClass->InheritsFrom(TRowDetailPanelControlVz::StaticClass()))
            Component = FRowDetail->Control();
        else if (oldCreate)
            oldCreate(R, ComponentClass, Component);
    };
    Reader->OnAncestorNotFound = [this, oldAncestor](TReader* R, const String& Name, TClass ComponentClass,
                                                     TComponent*& Component) {
        if (FRowDetail->Control() && R->Root() && Name == u"RowDetailData"_S) Component = FRowDetail->Control();
        else if (oldAncestor) oldAncestor(R, Name, ComponentClass, Component);
    };
    TCustomDBAxisGridVz::ReadState(Reader);
}

// ---- the grid's forwards ------------------------------------------------------------------------

TRowDetailPanelControlVz* TCustomDBGridVz::RowDetailPanelControl() const { return FRowDetail->Control(); }

void TCustomDBGridVz::UpdateRowDetailPanelControl() { FRowDetail->UpdateRowDetailPanelControl(); }

bool TCustomDBGridVz::RowHaveDetailPanel() { return FRowDetail->RowHaveDetailPanel(); }

int TCustomDBGridVz::DrawRowDetailPanelSign(int DataRow, const TRect& ARect, TGridDrawState State) {
    return FRowDetail->DrawRowDetailPanelSign(DataRow, ARect, State);
}

bool TCustomDBGridVz::IsPosInRowDetailPanelSign(int InCellX, TColumnVz* Column) {
    return FRowDetail->IsPosInRowDetailPanelSign(InCellX, Column);
}

bool TCustomDBGridVz::RowDetailPanelSignAtPos(int X, int Y) { return FRowDetail->RowDetailPanelSignAtPos(X, Y); }

// The row detail panel: its settings, its control and the grid's placing of it under the current
// record, the expand sign of the first column and its hit test.
#include "grid/dbgrid/detailpanelvz.h"
#include "platform/gui/colorprops.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "platform/db/datasource.h"
#include "platform/rtl/filer.h"

#include <algorithm>

namespace {
constexpr int DetailSignWidthVz = 18;

// A form stream names the panel control by its class: the reader must find it.
struct TRowDetailPanelUnitVz {
    TRowDetailPanelUnitVz() { RegisterClass(TRowDetailPanelControlVz::StaticClass()); }
    ~TRowDetailPanelUnitVz() { UnRegisterClass(TRowDetailPanelControlVz::StaticClass()); }
} RowDetailPanelUnitVz;
}  // namespace

// ---- the control -------------------------------------------------------------------------------

TRowDetailPanelControlVz::TRowDetailPanelControlVz(TComponent* AOwner) : TScrollBox(AOwner) {
    SetBounds(0, 0, 185, 41);
    TControlStyle s = ControlStyle();
    s.Include(csCaptureMouse);
    s.Include(csClickEvents);
    s.Include(csSetCaption);
    s.Include(csDoubleClicks);
    s.Include(csReplicatable);
    s.Exclude(csAcceptsControls);
    SetControlStyle(s);
    SetBorderStyle(bsSingle);
}

TCustomDBGridVz* TRowDetailPanelControlVz::Grid() const { return dynamic_cast<TCustomDBGridVz*>(Owner()); }

void TRowDetailPanelControlVz::SetVertSizing(bool Value) {
    if (FVertSizing == Value) return;
    FVertSizing = Value;
    Realign();
    Invalidate();
}

void TRowDetailPanelControlVz::SetSizingBarHeight(int Value) {
    if (FSizingBarHeight == Value) return;
    FSizingBarHeight = Value;
    Realign();
    Invalidate();
}

void TRowDetailPanelControlVz::SetSizingBarBeveled(bool Value) {
    if (FSizingBarBeveled == Value) return;
    FSizingBarBeveled = Value;
    Invalidate();
}

TRect TRowDetailPanelControlVz::ClientRect() const {
    TRect r = TScrollBox::ClientRect();
    if (FVertSizing) r.Bottom = std::max(r.Top, std::min(r.Bottom, Height() - FSizingBarHeight));
    return r;
}

bool TRowDetailPanelControlVz::InSizingBar(int X, int Y) const {
    return FVertSizing && X >= 0 && X < Width() && Y >= Height() - FSizingBarHeight && Y < Height();
}

void TRowDetailPanelControlVz::Paint() {
    TScrollBox::Paint();
    if (!FVertSizing) return;
    TCanvas* c = Canvas();
    const int w = Width(), h = Height();
    int y = h - FSizingBarHeight - 1;
    if (FSizingBarBeveled) {
        c->Pen()->SetColor(clBtnShadow);
        c->MoveTo(1, y);
        c->LineTo(w - 1, y);
        c->Pen()->SetColor(clBtnHighlight);
        c->MoveTo(1, y + 1);
        c->LineTo(w - 1, y + 1);
        y += 2;
    }
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(TRect(1, y, std::max(1, w - 1), std::max(y, h - 1)));
}

void TRowDetailPanelControlVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && InSizingBar(X, Y)) {
        FSizing = true;
        FYDelta = Y - Height();  // the window system keeps the mouse here until the release
    }
    TScrollBox::MouseDown(Button, Shift, X, Y);
}

void TRowDetailPanelControlVz::MouseMove(TShiftState Shift, int X, int Y) {
    SetCursor(FSizing || InSizingBar(X, Y) ? crVSplit : crDefault);
    if (FSizing && Grid()) Grid()->RowDetailPanel()->SetHeight(Y - FYDelta);
    TScrollBox::MouseMove(Shift, X, Y);
}

void TRowDetailPanelControlVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FSizing = false;
    TScrollBox::MouseUp(Button, Shift, X, Y);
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

// ---- the settings ------------------------------------------------------------------------------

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
}

void TRowDetailPanelVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TRowDetailPanelVz*>(Source)) SetActive(s->Active());
    else TPersistent::Assign(Source);
}

void TRowDetailPanelVz::Relayout() { FGrid->UpdateRowDetailPanelControl(); }

void TRowDetailPanelVz::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    TControlStyle s = FGrid->RowDetailPanelControl()->ControlStyle();
    if (Value) s.Include(csAcceptsControls);
    else s.Exclude(csAcceptsControls);
    FGrid->RowDetailPanelControl()->SetControlStyle(s);
    if (!Value) FVisible = false;
    Relayout();
    FGrid->LayoutChanged();
}

void TRowDetailPanelVz::SetVisible(bool Value) {
    if (FVisible == Value) return;
    TDataSet* ds = FGrid->DataLink() ? FGrid->DataLink()->DataSet() : nullptr;
    bool allowed = Value ? FActive && FGrid->DataLink()->Active() && ds && !ds->IsEmpty() : true;
    if (!FGrid->ComponentState().Contains(csDestroying)) {
        // The behaviour centre's hook first, then the grid's event.
        if (Value) DBGridVzCenter()->RowDetailPanelShow(FGrid, allowed);
        else DBGridVzCenter()->RowDetailPanelHide(FGrid, allowed);
        if (Value && FGrid->OnRowDetailPanelShow) FGrid->OnRowDetailPanelShow(FGrid, allowed);
        if (!Value && FGrid->OnRowDetailPanelHide) FGrid->OnRowDetailPanelHide(FGrid, allowed);
    }
    if (!allowed) return;
    FVisible = Value;
    FGrid->RowDetail()->RowDetailPanelVisibleChanged();
}

void TRowDetailPanelVz::SetWidth(int Value) {
    if (FWidth == Value) return;
    FWidth = Value;
    Relayout();
}

void TRowDetailPanelVz::SetHeight(int Value) {
    Value = std::max(Value, FMinHeight);
    if (FMaxHeight > 0) Value = std::min(Value, FMaxHeight);
    if (FHeight == Value) return;
    FHeight = Value;
    Relayout();
}

void TRowDetailPanelVz::SetMinHeight(int Value) {
    if (FMinHeight == Value) return;
    FMinHeight = Value;
    if (FHeight < Value) FHeight = Value;
    Relayout();
}

void TRowDetailPanelVz::SetMaxHeight(int Value) {
    if (FMaxHeight == Value) return;
    FMaxHeight = Value;
    if (Value > 0 && FHeight > Value) FHeight = Value;
    Relayout();
}

void TRowDetailPanelVz::SetActiveControl(TWinControl* Value) { FActiveControl = Value; }

void TRowDetailPanelVz::SetBevelInner(TBevelCut Value) {
    if (FBevelInner == Value) return;
    FBevelInner = Value;
    Relayout();
}

void TRowDetailPanelVz::SetBevelOuter(TBevelCut Value) {
    if (FBevelOuter == Value) return;
    FBevelOuter = Value;
    Relayout();
}

void TRowDetailPanelVz::SetBevelWidth(int Value) {
    if (FBevelWidth == Value) return;
    FBevelWidth = Value;
    Relayout();
}

void TRowDetailPanelVz::SetBorderStyle(TFormBorderStyle Value) {
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    Relayout();
}

TColor TRowDetailPanelVz::Color() const { return FParentColor ? FGrid->Color() : FColor; }

void TRowDetailPanelVz::SetColor(TColor Value) {
    if (FColor == Value && !FParentColor) return;
    FColor = Value;
    FParentColor = false;
    Relayout();
}

void TRowDetailPanelVz::SetParentColor(bool Value) {
    if (FParentColor == Value) return;
    FParentColor = Value;
    Relayout();
}

void TRowDetailPanelVz::SetVertSizing(bool Value) {
    if (FVertSizing == Value) return;
    FVertSizing = Value;
    if (FMaxHeight > 0 && FMaxHeight < FHeight) FHeight = FMaxHeight;
    Relayout();
}

void TRowDetailPanelVz::SetSizingBarHeight(int Value) {
    if (FSizingBarHeight == Value) return;
    FSizingBarHeight = Value;
    Relayout();
}

void TRowDetailPanelVz::SetSizingBarBeveled(bool Value) {
    if (FSizingBarBeveled == Value) return;
    FSizingBarBeveled = Value;
    Relayout();
}

// ---- the grid's side ---------------------------------------------------------------------------

void TCustomDBGridVz::SetRowDetailPanel(TRowDetailPanelVz* Value) { FRowDetailPanel->Assign(Value); }

TDBGridRowDetailVz::TDBGridRowDetailVz(TCustomDBGridVz& Grid) : FGrid(Grid) {}

TDBGridRowDetailVz::~TDBGridRowDetailVz() = default;

void TDBGridRowDetailVz::MakeControl() {
    FControl = New<TRowDetailPanelControlVz>(&FGrid);
    FControl->SetName(u"RowDetailData"_S);
    FControl->SetVisible(false);
    FControl->SetParent(&FGrid);
}

int TDBGridRowDetailVz::CurrentDetailGridRow() {
    if (!FGrid.DataLink() || !FGrid.DataLink()->Active()) return -1;
    return FGrid.Row();
}

void TDBGridRowDetailVz::RowDetailPanelVisibleChanged() {
    TDataSet* ds = FGrid.DataLink() ? FGrid.DataLink()->DataSet() : nullptr;
    FBookmark = FGrid.FRowDetailPanel->Visible() && ds ? ds->GetBookmark() : TBookmark();
    UpdateRowDetailPanelControl();
    if (FGrid.FRowDetailPanel->Visible() && FGrid.HandleAllocated()) {
        // The opened panel in view: scroll down so the row's bottom reaches the client bottom,
        // never past the row's top.
        const int row = CurrentDetailGridRow();
        if (row >= 0) {
            const TRect r = FGrid.CellRect(FGrid.DataColToGridCol(0) < FGrid.ColCount() ? FGrid.DataColToGridCol(0) : 0, row);
            if (r.Bottom > FGrid.GridClientHeight() && row > FGrid.TopRow()) {
                int top = FGrid.TopRow();
                int bottom = r.Bottom;
                while (top < row && bottom > FGrid.GridClientHeight()) {
                    bottom -= FGrid.RowHeights(top);
                    ++top;
                }
                if (top != FGrid.TopRow()) FGrid.SetTopRow(top);
                UpdateRowDetailPanelControl();
            }
        }
    }
    if (!FGrid.ComponentState().Contains(csDestroying)) FGrid.Invalidate();
    FGrid.UpdateScrollBars();
}

void TDBGridRowDetailVz::CheckRowDetailPanelRecord() {
    if (!FGrid.FRowDetailPanel || !FGrid.FRowDetailPanel->Visible()) return;
    TDataSet* ds = FGrid.DataLink() ? FGrid.DataLink()->DataSet() : nullptr;
    if (!FGrid.DataLink()->Active() || !ds || ds->IsEmpty() || ds->GetBookmark() != FBookmark)
        FGrid.FRowDetailPanel->SetVisible(false);
    if (FGrid.FRowDetailPanel->Visible()) UpdateRowDetailPanelControl();
}

void TDBGridRowDetailVz::UpdateRowDetailPanelControl() {
    TRowDetailPanelControlVz* c = FControl;
    if (!c || !FGrid.HandleAllocated() || FGrid.ComponentState().Contains(csDestroying)) return;
    // The enlarged row of the last placing gets its standard height back.
    if (FGridRow >= 0 && FGridRow < FGrid.RowCount()) FGrid.SetRowHeights(FGridRow, FGrid.FStdDefaultRowHeight);
    FGridRow = -1;
    const int row = CurrentDetailGridRow();
    const bool show = FGrid.FRowDetailPanel->Active() && FGrid.FRowDetailPanel->Visible() && row >= FGrid.TopRow() && row >= 0;
    if (!show) {
        c->SetVisible(false);
        if (!FGrid.FRowDetailPanel->Active()) c->SetBounds(0, 0, 0, 0);
        return;
    }
    const int panelHeight = FGrid.FRowDetailPanel->Height();
    FGrid.SetRowHeights(row, FGrid.FStdDefaultRowHeight + panelHeight);
    FGridRow = row;
    TColumnVz* first = FGrid.FirstVisibleColumn();
    const int gc = first ? FGrid.DataColToGridCol(first->Index()) : FGrid.FixedColCount();
    // Worked out in the grid's left-to-right reading, mirrored at the end for right-to-left.
    auto cellRect = [this](int Col, int Row) { return FGrid.GridRectToScreenRect(TGridRect{Col, Row, Col, Row}, true, false); };
    TRect ref = cellRect(gc, row);
    ref.Bottom = ref.Top + FGrid.FStdDefaultRowHeight;
    const int top = ref.Bottom;
    int treeWidth = 0;
    if (FGrid.TreeViewMode()) {
        FGrid.InstantReadEnterRow(row - FGrid.TopDataOffset());
        treeWidth = FGrid.GetCellTreeElmentsAreaWidth();
        FGrid.InstantReadLeaveRow();
    }
    const int left = treeWidth + ref.Left + FGrid.ExtraFirstColumnWidth() + DetailSignWidthVz;
    int width = FGrid.FRowDetailPanel->Width();
    if (width <= 0) {
        const TRect last = cellRect(FGrid.ColCount() - 1, row);
        width = std::max(0, std::max(last.Right, ref.Right) - left - FGrid.GridLineWidth());
    }
    int footerTop = FGrid.GridClientHeight();
    for (int i = 1; i <= FGrid.GetFullFooterRowCount(); ++i) footerTop -= FGrid.RowHeights(FGrid.FullRowCount() - i) + FGrid.GridLineWidth();
    int height = panelHeight;
    if (height <= 0 || height > footerTop - top) height = std::max(0, footerTop - top);
    c->SetVertSizing(FGrid.FRowDetailPanel->VertSizing());
    c->SetSizingBarHeight(FGrid.FRowDetailPanel->SizingBarHeight());
    c->SetSizingBarBeveled(FGrid.FRowDetailPanel->SizingBarBeveled());
    c->SetBorderStyle(FGrid.FRowDetailPanel->BorderStyle());
    c->SetColor(FGrid.FRowDetailPanel->Color());
    c->SetBounds(FGrid.UseRightToLeftAlignment() ? FGrid.ClientWidth() - left - width : left, top, width, height);
    c->SetVisible(true);
}

bool TDBGridRowDetailVz::RowHaveDetailPanel() {
    bool has = FGrid.FRowDetailPanel->Active();
    if (FGrid.OnCheckRowHaveDetailPanel) FGrid.OnCheckRowHaveDetailPanel(&FGrid, has);
    return has;
}

int TDBGridRowDetailVz::DrawRowDetailPanelSign(int DataRow, const TRect& ARect, TGridDrawState State) {
    if (!FGrid.FRowDetailPanel->Active()) return 0;
    TCanvas* c = FGrid.Canvas();
    const TColor brush = c->Brush()->Color();
    c->Brush()->SetColor(FGrid.Color());
    const TRect sign{ARect.Left, ARect.Top, std::min(ARect.Right, ARect.Left + DetailSignWidthVz),
                     ARect.Top + std::min(ARect.Height(), FGrid.FStdDefaultRowHeight)};
    c->FillRect(TRect{sign.Left, ARect.Top, sign.Right, ARect.Bottom});
    if (RowHaveDetailPanel()) {
        const bool open = FGrid.FRowDetailPanel->Visible() && FGrid.IsCurrentDataRow(DataRow);
        DrawTreeElementVz(c, sign, open ? 4 : 9, tvgsClassicVz, true, false);
    }
    c->Brush()->SetColor(brush);
    (void)State;
    return DetailSignWidthVz;
}

int TDBGridRowDetailVz::RowDetailPanelSignWidth() const { return FGrid.FRowDetailPanel->Active() ? DetailSignWidthVz : 0; }

bool TDBGridRowDetailVz::IsPosInRowDetailPanelSign(int InCellX, TColumnVz* Column) {
    if (!FGrid.FRowDetailPanel->Active() || Column != FGrid.FirstVisibleColumn()) return false;
    // A panel's data cells already start after the group indent.
    const int start = FGrid.GetCellTreeElmentsAreaWidth() + (FGrid.RowPanelMode() ? 0 : FGrid.ExtraFirstColumnWidth());
    if (InCellX < start || InCellX >= start + DetailSignWidthVz) return false;
    return RowHaveDetailPanel();
}

bool TDBGridRowDetailVz::RowDetailPanelSignAtPos(int X, int Y) {
    const TGridCoord cell = FGrid.MouseCoord(X, Y);
    if (cell.Y < FGrid.TopDataOffset() || cell.X < FGrid.FIndicatorOffset || cell.Y >= FGrid.RowCount()) return false;
    const int dataRow = cell.Y - FGrid.TopDataOffset();
    if (TGroupDataTreeNodeVz* node = FGrid.GroupDataNodeOfRow(dataRow))
        if (node->NodeType() != dntDataSetRecordVz) return false;
    int dataCol = FGrid.GridColToDataCol(cell.X);
    TRect r = FGrid.CellRect(cell.X, cell.Y);
    if (FGrid.RowPanelMode()) {
        // The sign sits in the first column's cell inside the record's panel.
        TColumnVz* col = FGrid.RowPanels()->RowPanelColumnAt(X, Y, &r);
        dataCol = col ? col->Index() : -1;
    } else if (Y >= r.Top + FGrid.FStdDefaultRowHeight) {
        return false;  // the panel's part of the row
    }
    if (dataCol < 0 || dataCol >= FGrid.Columns()->Count()) return false;
    bool in = false;
    const bool current = FGrid.IsCurrentDataRow(dataRow);
    if (!current && FGrid.DataSetActive() && dataRow < FGrid.InstantReadRecordCount()) FGrid.InstantReadEnterRow(dataRow);
    try {
        // The sign is painted at the cell's start in reading order: the right edge for right-to-left.
        int inCell = X - r.Left;
        if (FGrid.RowPanelMode()) inCell = FGrid.RowPanels()->RowPanelLayoutX(X) - r.Left;
        else if (FGrid.UseRightToLeftAlignment()) inCell = r.Right - 1 - X;
        in = IsPosInRowDetailPanelSign(inCell, FGrid.Columns()->Items(dataCol));
    } catch (...) {
        if (!current && FGrid.DataSetActive() && dataRow < FGrid.InstantReadRecordCount()) FGrid.InstantReadLeaveRow();
        throw;
    }
    if (!current && FGrid.DataSetActive() && dataRow < FGrid.InstantReadRecordCount()) FGrid.InstantReadLeaveRow();
    return in;
}

void TDBGridRowDetailVz::EnterRowDetailPanel() {
    TWinControl* panel = FGrid.RowDetailPanelControl();
    if (!panel || !panel->Visible()) return;
    TWinControl* target = FGrid.FRowDetailPanel->ActiveControl();
    if (!target || FGrid.ComponentState().Contains(csLoading) || FGrid.ComponentState().Contains(csDesigning))
        target = panel->FindNextControl(nullptr, true, true, false);
    if (target && target->CanFocus()) target->SetFocus();
}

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
        if (TreeViewMode() && ARow == Row()) skip(GetCellTreeElmentsAreaWidth());
        if (FRowDetailPanel->Active()) skip(DetailSignWidthVz);
    }
    // Over the record's own cells only, never over its open detail panel.
    if (FRowDetailPanel->Visible() && ARow == Row())
        r.Bottom = std::min(r.Bottom, r.Top + FStdDefaultRowHeight - (FOptions.Contains(dgRowLines) ? GridLineWidth() : 0));
    return r;
}

// ---- streaming ---------------------------------------------------------------------------------

void TCustomDBGridVz::GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) {
    if (FRowDetail->Control()) Proc(FRowDetail->Control());
}

void TCustomDBGridVz::ReadState(TReader* Reader) {
    // While the grid reads, the stream's detail panel control is the grid's own; the reader's own
    // hooks answer everything else and come back afterwards, whatever happens.
    const TCreateComponentEvent oldCreate = Reader->OnCreateComponent;
    const TAncestorNotFoundEvent oldAncestor = Reader->OnAncestorNotFound;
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
    try {
        TCustomDBAxisGridVz::ReadState(Reader);
    } catch (...) {
        Reader->OnCreateComponent = oldCreate;
        Reader->OnAncestorNotFound = oldAncestor;
        throw;
    }
    Reader->OnCreateComponent = oldCreate;
    Reader->OnAncestorNotFound = oldAncestor;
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

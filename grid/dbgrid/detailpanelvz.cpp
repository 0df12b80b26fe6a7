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
    FGrid->RowDetailPanelVisibleChanged();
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

int TCustomDBGridVz::CurrentDetailGridRow() {
    if (!DataLink() || !DataLink()->Active()) return -1;
    return Row();
}

void TCustomDBGridVz::RowDetailPanelVisibleChanged() {
    TDataSet* ds = DataLink() ? DataLink()->DataSet() : nullptr;
    FRowDetail->Bookmark = FRowDetailPanel->Visible() && ds ? ds->GetBookmark() : TBookmark();
    UpdateRowDetailPanelControl();
    if (FRowDetailPanel->Visible() && HandleAllocated()) {
        // The opened panel in view: scroll down so the row's bottom reaches the client bottom,
        // never past the row's top.
        const int row = CurrentDetailGridRow();
        if (row >= 0) {
            const TRect r = CellRect(DataColToGridCol(0) < ColCount() ? DataColToGridCol(0) : 0, row);
            if (r.Bottom > GridClientHeight() && row > TopRow()) {
                int top = TopRow();
                int bottom = r.Bottom;
                while (top < row && bottom > GridClientHeight()) {
                    bottom -= RowHeights(top);
                    ++top;
                }
                if (top != TopRow()) SetTopRow(top);
                UpdateRowDetailPanelControl();
            }
        }
    }
    if (!ComponentState().Contains(csDestroying)) Invalidate();
    UpdateScrollBars();
}

void TCustomDBGridVz::CheckRowDetailPanelRecord() {
    if (!FRowDetailPanel || !FRowDetailPanel->Visible()) return;
    TDataSet* ds = DataLink() ? DataLink()->DataSet() : nullptr;
    if (!DataLink()->Active() || !ds || ds->IsEmpty() || ds->GetBookmark() != FRowDetail->Bookmark)
        FRowDetailPanel->SetVisible(false);
    if (FRowDetailPanel->Visible()) UpdateRowDetailPanelControl();
}

void TCustomDBGridVz::UpdateRowDetailPanelControl() {
    TRowDetailPanelControlVz* c = FRowDetail->Control;
    if (!c || !HandleAllocated() || ComponentState().Contains(csDestroying)) return;
    // The enlarged row of the last placing gets its standard height back.
    if (FRowDetail->GridRow >= 0 && FRowDetail->GridRow < RowCount()) SetRowHeights(FRowDetail->GridRow, FStdDefaultRowHeight);
    FRowDetail->GridRow = -1;
    const int row = CurrentDetailGridRow();
    const bool show = FRowDetailPanel->Active() && FRowDetailPanel->Visible() && row >= TopRow() && row >= 0;
    if (!show) {
        c->SetVisible(false);
        if (!FRowDetailPanel->Active()) c->SetBounds(0, 0, 0, 0);
        return;
    }
    const int panelHeight = FRowDetailPanel->Height();
    SetRowHeights(row, FStdDefaultRowHeight + panelHeight);
    FRowDetail->GridRow = row;
    TColumnVz* first = FirstVisibleColumn();
    const int gc = first ? DataColToGridCol(first->Index()) : FixedColCount();
    // Worked out in the grid's left-to-right reading, mirrored at the end for right-to-left.
    auto cellRect = [this](int Col, int Row) { return GridRectToScreenRect(TGridRect{Col, Row, Col, Row}, true, false); };
    TRect ref = cellRect(gc, row);
    ref.Bottom = ref.Top + FStdDefaultRowHeight;
    const int top = ref.Bottom;
    int treeWidth = 0;
    if (TreeViewMode()) {
        InstantReadEnterRow(row - TopDataOffset());
        treeWidth = GetCellTreeElmentsAreaWidth();
        InstantReadLeaveRow();
    }
    const int left = treeWidth + ref.Left + ExtraFirstColumnWidth() + DetailSignWidthVz;
    int width = FRowDetailPanel->Width();
    if (width <= 0) {
        const TRect last = cellRect(ColCount() - 1, row);
        width = std::max(0, std::max(last.Right, ref.Right) - left - GridLineWidth());
    }
    int footerTop = GridClientHeight();
    for (int i = 1; i <= GetFullFooterRowCount(); ++i) footerTop -= RowHeights(FullRowCount() - i) + GridLineWidth();
    int height = panelHeight;
    if (height <= 0 || height > footerTop - top) height = std::max(0, footerTop - top);
    c->SetVertSizing(FRowDetailPanel->VertSizing());
    c->SetSizingBarHeight(FRowDetailPanel->SizingBarHeight());
    c->SetSizingBarBeveled(FRowDetailPanel->SizingBarBeveled());
    c->SetBorderStyle(FRowDetailPanel->BorderStyle());
    c->SetColor(FRowDetailPanel->Color());
    c->SetBounds(UseRightToLeftAlignment() ? ClientWidth() - left - width : left, top, width, height);
    c->SetVisible(true);
}

bool TCustomDBGridVz::RowHaveDetailPanel() {
    bool has = FRowDetailPanel->Active();
    if (OnCheckRowHaveDetailPanel) OnCheckRowHaveDetailPanel(this, has);
    return has;
}

int TCustomDBGridVz::DrawRowDetailPanelSign(int DataRow, const TRect& ARect, TGridDrawState State) {
    if (!FRowDetailPanel->Active()) return 0;
    TCanvas* c = Canvas();
    const TColor brush = c->Brush()->Color();
    c->Brush()->SetColor(Color());
    const TRect sign{ARect.Left, ARect.Top, std::min(ARect.Right, ARect.Left + DetailSignWidthVz),
                     ARect.Top + std::min(ARect.Height(), FStdDefaultRowHeight)};
    c->FillRect(TRect{sign.Left, ARect.Top, sign.Right, ARect.Bottom});
    if (RowHaveDetailPanel()) {
        const bool open = FRowDetailPanel->Visible() && IsCurrentDataRow(DataRow);
        DrawTreeElementVz(c, sign, open ? 4 : 9, tvgsClassicVz, true, false);
    }
    c->Brush()->SetColor(brush);
    (void)State;
    return DetailSignWidthVz;
}

int TCustomDBGridVz::RowDetailPanelSignWidth() const { return FRowDetailPanel->Active() ? DetailSignWidthVz : 0; }

bool TCustomDBGridVz::IsPosInRowDetailPanelSign(int InCellX, TColumnVz* Column) {
    if (!FRowDetailPanel->Active() || Column != FirstVisibleColumn()) return false;
    // A panel's data cells already start after the group indent.
    const int start = GetCellTreeElmentsAreaWidth() + (RowPanelMode() ? 0 : ExtraFirstColumnWidth());
    if (InCellX < start || InCellX >= start + DetailSignWidthVz) return false;
    return RowHaveDetailPanel();
}

bool TCustomDBGridVz::RowDetailPanelSignAtPos(int X, int Y) {
    const TGridCoord cell = MouseCoord(X, Y);
    if (cell.Y < TopDataOffset() || cell.X < FIndicatorOffset || cell.Y >= RowCount()) return false;
    const int dataRow = cell.Y - TopDataOffset();
    if (TGroupDataTreeNodeVz* node = GroupDataNodeOfRow(dataRow))
        if (node->NodeType() != dntDataSetRecordVz) return false;
    int dataCol = GridColToDataCol(cell.X);
    TRect r = CellRect(cell.X, cell.Y);
    if (RowPanelMode()) {
        // The sign sits in the first column's cell inside the record's panel.
        TColumnVz* col = RowPanels()->RowPanelColumnAt(X, Y, &r);
        dataCol = col ? col->Index() : -1;
    } else if (Y >= r.Top + FStdDefaultRowHeight) {
        return false;  // the panel's part of the row
    }
    if (dataCol < 0 || dataCol >= Columns()->Count()) return false;
    bool in = false;
    const bool current = IsCurrentDataRow(dataRow);
    if (!current && DataSetActive() && dataRow < InstantReadRecordCount()) InstantReadEnterRow(dataRow);
    try {
        // The sign is painted at the cell's start in reading order: the right edge for right-to-left.
        int inCell = X - r.Left;
        if (RowPanelMode()) inCell = RowPanels()->RowPanelLayoutX(X) - r.Left;
        else if (UseRightToLeftAlignment()) inCell = r.Right - 1 - X;
        in = IsPosInRowDetailPanelSign(inCell, Columns()->Items(dataCol));
    } catch (...) {
        if (!current && DataSetActive() && dataRow < InstantReadRecordCount()) InstantReadLeaveRow();
        throw;
    }
    if (!current && DataSetActive() && dataRow < InstantReadRecordCount()) InstantReadLeaveRow();
    return in;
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
    if (FRowDetail->Control) Proc(FRowDetail->Control);
}

void TCustomDBGridVz::ReadState(TReader* Reader) {
    // While the grid reads, the stream's detail panel control is the grid's own; the reader's own
    // hooks answer everything else and come back afterwards, whatever happens.
    const TCreateComponentEvent oldCreate = Reader->OnCreateComponent;
    const TAncestorNotFoundEvent oldAncestor = Reader->OnAncestorNotFound;
    Reader->OnCreateComponent = [this, oldCreate](TReader* R, TClass ComponentClass, TComponent*& Component) {
        if (FRowDetail->Control && ComponentClass && ComponentClass->InheritsFrom(TRowDetailPanelControlVz::StaticClass()))
            Component = FRowDetail->Control;
        else if (oldCreate)
            oldCreate(R, ComponentClass, Component);
    };
    Reader->OnAncestorNotFound = [this, oldAncestor](TReader* R, const String& Name, TClass ComponentClass,
                                                     TComponent*& Component) {
        if (FRowDetail->Control && R->Root() && Name == u"RowDetailData"_S) Component = FRowDetail->Control;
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

// ---- the detail panel's state ------------------------------------------------------------------

TRowDetailPanelControlVz* TCustomDBGridVz::RowDetailPanelControl() const { return FRowDetail->Control; }

int TCustomDBGridVz::RowDetailGridRow() const { return FRowDetail->GridRow; }

// The row detail panel: its settings and its control, the panel placed under the current record,
// the expand sign of the first column and its hit test, reaching the grid through its host.
#include "grid/dbgrid/detailpanelvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/detailpanelhostvz.h"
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

void TRowDetailPanelControlVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FSizing = false;
    TScrollBox::MouseUp(Button, Shift, X, Y);
}

// ---- the settings ------------------------------------------------------------------------------

void TRowDetailPanelVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TRowDetailPanelVz*>(Source)) SetActive(s->Active());
    else TPersistent::Assign(Source);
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

// ---- the panel at work -------------------------------------------------------------------------

TDBGridRowDetailVz::TDBGridRowDetailVz(std::unique_ptr<IDBGridRowDetailHostVz> Host) : FHost(std::move(Host)) {}

TDBGridRowDetailVz::~TDBGridRowDetailVz() = default;

TCustomDBAxisGridVz& TDBGridRowDetailVz::Grid() const { return FHost->Control(); }

void TDBGridRowDetailVz::MakeControl() {
    FControl = New<TRowDetailPanelControlVz>(&Grid());
    FControl->SetName(u"RowDetailData"_S);
    FControl->SetVisible(false);
    FControl->SetParent(&Grid());
}

int TDBGridRowDetailVz::CurrentDetailGridRow() {
    if (!Grid().DataLink() || !Grid().DataLink()->Active()) return -1;
    return Grid().Row();
}

bool TDBGridRowDetailVz::CurrentRowShowsRecord() {
    const int row = CurrentDetailGridRow();
    if (row < H().TopDataOffset()) return true;
    const TGroupDataTreeNodeVz* node = H().GroupDataNodeOfRow(row - H().TopDataOffset());
    return !node || node->NodeType() == dntDataSetRecordVz;
}

void TDBGridRowDetailVz::RowDetailPanelVisibleChanged() {
    TDataSet* ds = Grid().DataLink() ? Grid().DataLink()->DataSet() : nullptr;
    FBookmark = H().Settings()->Visible() && ds ? ds->GetBookmark() : TBookmark();
    if (!UpdateRowDetailPanelControl()) return;
    if (H().Settings()->Visible() && Grid().HandleAllocated()) {
        // The opened panel in view: scroll down so the row's bottom reaches the client bottom,
        // never past the row's top.
        const int row = CurrentDetailGridRow();
        if (row >= 0) {
            const TRect r = Grid().CellRect(H().IndicatorOffset() < Grid().ColCount() ? H().IndicatorOffset() : 0, row);
            if (r.Bottom > Grid().GridClientHeight() && row > Grid().TopRow()) {
                int top = Grid().TopRow();
                int bottom = r.Bottom;
                while (top < row && bottom > Grid().GridClientHeight()) {
                    bottom -= Grid().RowHeights(top);
                    ++top;
                }
                if (top != Grid().TopRow()) Grid().SetTopRow(top);
                if (!UpdateRowDetailPanelControl()) return;
            }
        }
    }
    if (!Grid().ComponentState().Contains(csDestroying)) Grid().Invalidate();
    Grid().UpdateScrollBars();
}

bool TDBGridRowDetailVz::CheckRowDetailPanelRecord() {
    if (!H().Settings() || !H().Settings()->Visible()) return true;
    TDataSet* ds = Grid().DataLink() ? Grid().DataLink()->DataSet() : nullptr;
    // The same record moved to another row (an edit of a sorted table) keeps its panel: a record's
    // bookmark may carry its place, so the data set compares them.
    if (!Grid().DataLink()->Active() || !ds || ds->IsEmpty() || FBookmark.empty() ||
        DataSetCompareBookmarksVz(ds, ds->GetBookmark(), FBookmark) != 0) {
        // The hiding's handler may free the grid (a window closed by it).
        const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
        H().Settings()->SetVisible(false);
        if (!alive) return false;
    }
    return !H().Settings()->Visible() || UpdateRowDetailPanelControl();
}

bool TDBGridRowDetailVz::UpdateRowDetailPanelControl() {
    TRowDetailPanelControlVz* c = FControl;
    if (!c || !Grid().HandleAllocated() || Grid().ComponentState().Contains(csDestroying)) return true;
    if (Grid().UpdateLock() != 0) {
        FPlaceHeld = true;
        return true;
    }
    FPlaceHeld = false;
    // The hiding's handler, or the control's size handler, may free the grid (a window closed by
    // it), the control and this panel with it: nothing is placed after that.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    // The enlarged row of the last placing gets its own height back.
    if (FGridRow >= 0 && FGridRow < Grid().RowCount())
        Grid().SetRowHeights(FGridRow, H().DataRowOwnHeight(FGridRow - H().TopDataOffset()));
    FGridRow = -1;
    // The record's row gone under a group row (its group shut): the panel closes with it.
    const bool recordRow = CurrentRowShowsRecord();
    if (!recordRow && H().Settings()->Visible()) {
        H().Settings()->SetVisible(false);  // hides the control, unless a handler refuses
        if (!alive) return false;
        if (!H().Settings()->Visible()) return true;
    }
    const int row = CurrentDetailGridRow();
    const bool show = H().Settings()->Active() && H().Settings()->Visible() && recordRow && row >= Grid().TopRow() &&
                      row >= 0;
    if (!show) {
        c->SetVisible(false);
        if (alive && !H().Settings()->Active()) c->SetBounds(0, 0, 0, 0);
        return bool(alive);
    }
    const int panelHeight = H().Settings()->Height();
    // The panel opens below the whole of the record's own row (a fitted row may be taller).
    const int ownHeight = H().DataRowOwnHeight(row - H().TopDataOffset());
    Grid().SetRowHeights(row, ownHeight + panelHeight);
    FGridRow = row;
    TColumnVz* first = H().FirstVisibleColumn();
    const int gc = first ? H().IndicatorOffset() + first->Index() : Grid().FixedColCount();
    // Worked out in the grid's left-to-right reading, mirrored at the end for right-to-left.
    auto cellRect = [this](int Col, int Row) { return Grid().GridRectToScreenRect(TGridRect{Col, Row, Col, Row}, true, false); };
    TRect ref = cellRect(gc, row);
    ref.Bottom = ref.Top + ownHeight;
    const int top = ref.Bottom;
    int treeWidth = 0;
    if (H().TreeViewMode()) {
        H().InstantReadEnterRow(row - H().TopDataOffset());
        treeWidth = Grid().GetCellTreeElmentsAreaWidth();
        H().InstantReadLeaveRow();
    }
    const int left = treeWidth + ref.Left + H().ExtraFirstColumnWidth() + DetailSignWidthVz;
    int width = H().Settings()->Width();
    if (width <= 0) {
        const TRect last = cellRect(Grid().ColCount() - 1, row);
        width = std::max(0, std::max(last.Right, ref.Right) - left - Grid().GridLineWidth());
    }
    int footerTop = Grid().GridClientHeight();
    for (int i = 1; i <= H().FullFooterRowCount(); ++i) footerTop -= Grid().RowHeights(Grid().FullRowCount() - i) + Grid().GridLineWidth();
    int height = panelHeight;
    if (height <= 0 || height > footerTop - top) height = std::max(0, footerTop - top);
    c->SetVertSizing(H().Settings()->VertSizing());
    c->SetSizingBarHeight(H().Settings()->SizingBarHeight());
    c->SetSizingBarBeveled(H().Settings()->SizingBarBeveled());
    c->SetBorderStyle(H().Settings()->BorderStyle());
    c->SetColor(H().Settings()->Color());
    c->SetBounds(Grid().UseRightToLeftAlignment() ? Grid().ClientWidth() - left - width : left, top, width, height);
    if (!alive) return false;
    c->SetVisible(true);
    return bool(alive);
}

bool TDBGridRowDetailVz::PlaceHeld() {
    if (!FPlaceHeld) return true;
    FPlaceHeld = false;
    return UpdateRowDetailPanelControl();
}

bool TDBGridRowDetailVz::RowHaveDetailPanel() {
    bool has = H().Settings()->Active();
    // The application's handler may free the grid (a window closed by it): no row has a panel then.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    H().CheckRowHaveDetailPanel(has);
    return has && alive;
}

int TDBGridRowDetailVz::DrawRowDetailPanelSign(int DataRow, const TRect& ARect, TGridDrawState State) {
    if (!H().Settings()->Active()) return 0;
    TCanvas* c = Grid().Canvas();
    const TColor brush = c->Brush()->Color(), font = c->Font()->Color();
    // A highlighted row's sign stands on the row's highlight, as the cell beside it does.
    c->Brush()->SetColor(H().SignBackColor(DataRow, State, c->Font()));
    c->Font()->SetColor(font);
    const TRect sign{ARect.Left, ARect.Top, std::min(ARect.Right, ARect.Left + DetailSignWidthVz),
                     ARect.Top + std::min(ARect.Height(), H().StdDefaultRowHeight())};
    c->FillRect(TRect{sign.Left, ARect.Top, sign.Right, ARect.Bottom});
    // Whether the row has a panel is asked of the application, whose handler may free the grid:
    // the sign's painting ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    if (RowHaveDetailPanel()) {
        const bool open = H().Settings()->Visible() && H().IsCurrentDataRow(DataRow);
        H().DrawTreeButton(c, sign, open ? 4 : 9);
    }
    if (!alive) return DetailSignWidthVz;
    c->Brush()->SetColor(brush);
    return DetailSignWidthVz;
}

int TDBGridRowDetailVz::RowDetailPanelSignWidth() const { return H().Settings()->Active() ? DetailSignWidthVz : 0; }

bool TDBGridRowDetailVz::IsPosInRowDetailPanelSign(int InCellX, TColumnVz* Column) {
    if (!H().Settings()->Active() || Column != H().FirstVisibleColumn()) return false;
    // A panel's data cells already start after the group indent.
    const int start = Grid().GetCellTreeElmentsAreaWidth() + (H().RowPanelMode() ? 0 : H().ExtraFirstColumnWidth());
    if (InCellX < start || InCellX >= start + DetailSignWidthVz) return false;
    return RowHaveDetailPanel();
}

bool TDBGridRowDetailVz::RowDetailPanelSignAtPos(int X, int Y) {
    const TGridCoord cell = Grid().MouseCoord(X, Y);
    if (cell.Y < H().TopDataOffset() || cell.X < H().IndicatorOffset() || cell.Y >= Grid().RowCount()) return false;
    const int dataRow = cell.Y - H().TopDataOffset();
    if (TGroupDataTreeNodeVz* node = H().GroupDataNodeOfRow(dataRow))
        if (node->NodeType() != dntDataSetRecordVz) return false;
    int dataCol = cell.X - H().IndicatorOffset();
    TRect r = Grid().CellRect(cell.X, cell.Y);
    if (H().RowPanelMode()) {
        // The sign sits in the first column's cell inside the record's panel.
        TColumnVz* col = H().RowPanelColumnAt(X, Y, &r);
        dataCol = col ? col->Index() : -1;
    } else if (Y >= r.Top + H().StdDefaultRowHeight()) {
        return false;  // the panel's part of the row
    }
    if (dataCol < 0 || dataCol >= H().Columns()->Count()) return false;
    bool in = false;
    const bool current = H().IsCurrentDataRow(dataRow);
    // Whether the row has a panel is asked of the application, whose handler may free the grid
    // (a window closed by it), and the row it read with it: no sign is hit then.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    if (!current && H().DataSetActive() && dataRow < H().InstantReadRecordCount()) H().InstantReadEnterRow(dataRow);
    try {
        // The sign is painted at the cell's start in reading order: the right edge for right-to-left.
        int inCell = X - r.Left;
        if (H().RowPanelMode()) inCell = H().RowPanelLayoutX(X) - r.Left;
        else if (Grid().UseRightToLeftAlignment()) inCell = r.Right - 1 - X;
        in = IsPosInRowDetailPanelSign(inCell, H().Columns()->Items(dataCol));
    } catch (...) {
        if (alive && !current && H().DataSetActive() && dataRow < H().InstantReadRecordCount()) H().InstantReadLeaveRow();
        throw;
    }
    if (!alive) return false;
    if (!current && H().DataSetActive() && dataRow < H().InstantReadRecordCount()) H().InstantReadLeaveRow();
    return in;
}

void TDBGridRowDetailVz::EnterRowDetailPanel() {
    TWinControl* panel = Control();
    if (!panel || !panel->Visible()) return;
    TWinControl* target = H().Settings()->ActiveControl();
    if (!target || Grid().ComponentState().Contains(csLoading) || Grid().ComponentState().Contains(csDesigning))
        target = panel->FindNextControl(nullptr, true, true, false);
    if (target && target->CanFocus()) target->SetFocus();
}


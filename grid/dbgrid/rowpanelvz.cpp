// Row panel mode: the switch's settings, the row panels' layout pass, the painting of title, record,
// filter and footer panels and the hit tests inside a panel, reaching the grid through its host.
#include "grid/dbgrid/rowpanelvz.h"

#include "grid/base/dragwinvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/rowpanelhostvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "platform/db/datasource.h"

#include <algorithm>
#include <cmath>

// ---- the switch --------------------------------------------------------------------------------

void TGridRowPanelVz::Published(TPublished<TGridRowPanelVz>& P) {
    using C = TGridRowPanelVz;
    P.Boolean("Active", &C::Active, &C::SetActive).Default(false);
    P.Enum("NavKeysNavigationType", &C::NavKeysNavigationType, &C::SetNavKeysNavigationType,
           {"rpntRowToRowVz", "rpntCellToCellVz"})
        .Default(rpntRowToRowVz);
    P.Enum("TabNavigationType", &C::TabNavigationType, &C::SetTabNavigationType,
           {"rpntUpToDownPriorityVz", "rpntLeftToRightPriorityVz"})
        .Default(rpntUpToDownPriorityVz);
}

void TGridRowPanelVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TGridRowPanelVz*>(Source)) SetActive(s->Active());
    else TPersistent::Assign(Source);
}

// ---- the row panels ----------------------------------------------------------------------------

TDBGridRowPanelsVz::TDBGridRowPanelsVz(std::unique_ptr<IDBGridRowPanelsHostVz> Host) : FHost(std::move(Host)) {}

TDBGridRowPanelsVz::~TDBGridRowPanelsVz() {
    // The grid going while a cell is dragged: the shared marker and drag box it showed go too.
    if (!FMouse.Moving) return;
    if (TGridMoveLineVz* line = GetGridMoveLine()) line->Hide();
    if (TGridDragBoxVz* box = GetGridDragBox()) box->Hide();
}

TCustomDBAxisGridVz& TDBGridRowPanelsVz::Grid() const { return FHost->Control(); }

void TDBGridRowPanelsVz::ModeSwitching() {
    if (Grid().HandleAllocated() && Grid().EditorMode()) {
        // A field's handler run by the write may free the grid (a window closed by it): the switch
        // ends there.
        const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
        H().PostCellEdit();
        if (!alive) return;
    }
    // A cell dragged or a title edge sized as the mode switches ends there: its places and edges
    // are the layout's that goes, and the release comes to the other one.
    FinishRowPanelColumnMoving(false);
    const TGridStateVz state = Grid().GridState();
    if (state == gsColSizingVz || state == gsRowSizingVz) H().EndSizing();
}

int TDBGridRowPanelsVz::InRowPanelLineHeight() {
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(H().TitleFont());
    return c->TextHeight(u"Wg"_S) + 4 + (H().Flat() ? 0 : 1);
}

int TDBGridRowPanelsVz::RowPanelGroupRowHeight(TGridDataGroupLevelVz* Level) {
    const int line = H().RowLines() ? Grid().GridLineWidth() : 0;
    return GetFontTextHeightVz(Grid().Canvas(), Level->Font(), false) + (H().Flat() ? 1 : 3) + line;
}

void TDBGridRowPanelsVz::SetRowPanelMasterCellSize(int Width, int Height) {
    FMasterCellWidth = Width;
    FMasterCellHeight = Height;
}

// The grid has one scrolling column as wide as a panel, and rows as high as one.
void TDBGridRowPanelsVz::LayoutRowPanel() {
    H().Columns()->RelayoutCellsInRowPanel();
    // With a window the columns take the order of their places, which the layout reads them in
    // (the places stay as they are); the current column and the filter cell being edited go along.
    if (Grid().HandleAllocated()) {
        TDBGridColumnsVz* cols = H().Columns();
        auto at = [cols](int I) { return I >= 0 && I < cols->Count() ? cols->Items(I) : nullptr; };
        TColumnVz* current = at(FInRowPanelCol);
        TColumnVz* filter = at(H().FilterCol());
        if (SortColumnsByRowPanelPlacement()) {
            if (current) FInRowPanelCol = current->Index();
            if (filter) H().FilterColumnMoved(filter->Index());
            cols->RelayoutCellsInRowPanel();
        }
    }
    // The current column inside the panel stays a shown one (a column hidden or removed hands it on
    // to the next shown column, or the one before).
    if (const int n = H().Columns()->Count(); n > 0) {
        const int at = std::clamp(FInRowPanelCol, 0, n - 1);
        int to = -1;
        for (int i = at; i < n && to < 0; ++i)
            if (H().Columns()->Items(i)->Visible()) to = i;
        for (int i = at - 1; i >= 0 && to < 0; --i)
            if (H().Columns()->Items(i)->Visible()) to = i;
        if (to >= 0) FInRowPanelCol = to;
    }
    Grid().SetFrozenColCount(0);
    Grid().SetFixedColCount(H().IndicatorOffset());
    Grid().SetColCount(H().IndicatorOffset() + 1);
    const int line = H().ColLines() ? Grid().GridLineWidth() : 0;
    Grid().SetColWidths(H().IndicatorOffset(), FMasterCellWidth + H().ExtraFirstColumnWidth() + line);
    const int rowLine = H().RowLines() ? Grid().GridLineWidth() : 0;
    H().SetPanelRowHeights(FMasterCellHeight + rowLine);
}

void TDBGridRowPanelsVz::DrawRowPanelCell(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    if (ARow < H().TitleRowCount()) DrawRowPanelTitleAreaCell(ARect, State);
    else if (ARow >= Grid().RowCount()) DrawRowPanelFooterAreaCell(ACol, ARow, ARect, State);
    else DrawRowPanelDataAreaCell(ACol, ARow, ARect, State);
}

namespace {
// The lines under and right of a cell inside a panel, where the cell ends inside the panel.
void PanelCellLinesVz(TCanvas* C, const TRect& Cell, const TRect& Panel, bool Bottom, bool Right, TColor Color) {
    C->Brush()->SetColor(Color);
    if (Bottom && Cell.Bottom < Panel.Bottom) C->FillRect(TRect{Cell.Left, Cell.Bottom, Cell.Right + 1, Cell.Bottom + 1});
    if (Right && Cell.Right < Panel.Right) C->FillRect(TRect{Cell.Right, Cell.Top, Cell.Right + 1, Cell.Bottom + 1});
}
}  // namespace

TRect TDBGridRowPanelsVz::RowPanelCellRect(TColumnVz* Column, const TRect& Panel, bool Data) {
    const TColumnVzInRowPanelPlacement& p = Column->RowPlacement();
    const int left = Data ? p.DataCellLeft : p.Left, width = Data ? p.DataCellWidth : p.Width;
    return TRect{Panel.Left + left, Panel.Top + p.Top, Panel.Left + left + width, Panel.Top + p.Top + p.Height};
}

void TDBGridRowPanelsVz::PaintRowPanelTitleTypeCells(const TRect& ARect, TColor Fill,
                                                  const std::function<void(int, TColumnVz*, const TRect&)>& PaintCell) {
    TCanvas* c = Grid().Canvas();
    c->Brush()->SetColor(Fill);
    c->FillRect(ARect);
    for (int i = 0; i < H().Columns()->Count(); ++i) {
        TColumnVz* col = H().Columns()->Items(i);
        if (!col->Visible()) continue;
        const TRect r = RowPanelCellRect(col, ARect, false);
        PanelCellLinesVz(c, r, ARect, H().RowLines(), H().ColLines(), H().LineDarkColor());
        PaintCell(i, col, r);
    }
}

void TDBGridRowPanelsVz::DrawRowPanelTitleAreaCell(const TRect& ARect, TGridDrawState State) {
    // Each title has a state of its own: never selected or focused (no title row is the current
    // row), hot only for the column under the pointer, pressed only for the pressed column.
    TColumnVz* hot = State.Contains(gdHotTrack) ? H().HotTrackAxisBar() : nullptr;
    // The panel shows the columns' default title colour where no title covers it.
    PaintRowPanelTitleTypeCells(ARect, H().ColumnTitleDefaultColor(), [&](int I, TColumnVz* Col, const TRect& R) {
        TGridDrawState st = State - TGridDrawState{gdSelected, gdFocused, gdPressed, gdHotTrack};
        if (Col == hot) st += gdHotTrack;
        if (H().TitleShowsPressed(I)) st += gdPressed;
        H().DrawTitleAreaCell(H().IndicatorOffset() + I, R, Col, st);
    });
}

void TDBGridRowPanelsVz::DrawRowPanelDataAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    TCanvas* c = Grid().Canvas();
    c->Brush()->SetColor(Grid().Color());
    c->FillRect(ARect);
    const int dataRow = ARow - H().TopDataOffset();
    if (!Grid().DataSetActive() || dataRow < 0 || dataRow >= H().InstantReadRecordCount() || Grid().DataLink()->DataSet()->IsEmpty())
        return;
    if (TGroupDataTreeNodeVz* node = H().GroupDataNodeOfRow(dataRow)) {
        H().InstantReadEnterRow(dataRow);
        try {
            if (node->NodeType() == dntDataGroupVz) {
                // A group row is one row across the panel.
                H().DrawGroupRowCell(ACol, ARow, ARect, node, State);
            } else if (node->NodeType() == dntDataSetRecordVz) {
                H().DrawDataRowGroupIndent(ARect, node);
            } else {
                // A group footer: each column's footer value at the column's place.
                for (int i = 0; i < H().Columns()->Count(); ++i) {
                    TColumnVz* col = H().Columns()->Items(i);
                    if (col->Visible()) H().DrawGroupFooterRowCell(i, RowPanelCellRect(col, ARect, true), node, State);
                }
            }
        } catch (...) {
            H().InstantReadLeaveRow();
            throw;
        }
        H().InstantReadLeaveRow();
        if (node->NodeType() != dntDataSetRecordVz) return;
    }
    const bool current = H().IsCurrentDataRow(dataRow);
    TColumnVz* hot = State.Contains(gdHotTrack) ? H().HotTrackAxisBar() : nullptr;
    const bool singleLine = FMasterCellHeight / std::max(1, InRowPanelLineHeight()) <= 1;
    const TColor bright = clSilver;
    const TColor lines = current || singleLine ? bright : MixColorsByPercentVz(bright, clWindow, 66);
    if (!current) H().InstantReadEnterRow(dataRow);
    try {
        for (int i = 0; i < H().Columns()->Count(); ++i) {
            TColumnVz* col = H().Columns()->Items(i);
            if (!col->Visible()) continue;
            TRect r = RowPanelCellRect(col, ARect, true);
            PanelCellLinesVz(c, r, ARect, H().RowLines(), H().ColLines(), lines);
            // The first column's cell starts with the tree area, then the detail panel's sign.
            if (col == H().FirstVisibleColumn() && H().TreeViewMode()) r = H().DrawCellTreeArea(r, State);
            if (col == H().FirstVisibleColumn())
                r.Left += H().DrawRowDetailPanelSign(dataRow, TRect{r.Left, r.Top, r.Right, r.Bottom}, State);
            // Each cell has a state of its own: current and selected for the current record's
            // column, focused with it (or with the record selected whole), hot for the column under
            // the pointer while the pointer is over this panel.
            TGridDrawState st = State - TGridDrawState{gdSelected, gdFocused, gdCurrent, gdHotTrack};
            const bool selected = current && i == H().SelectedIndex();
            if (selected) st += TGridDrawState{gdCurrent, gdSelected};
            if (current && Grid().Focused() && (selected || H().RowSelect())) st += TGridDrawState{gdFocused};
            if (col == hot) st += TGridDrawState{gdHotTrack};
            H().DrawDataAreaCell(ACol, ARow, i, dataRow, col, r, st);
        }
    } catch (...) {
        if (!current) H().InstantReadLeaveRow();
        throw;
    }
    if (!current) H().InstantReadLeaveRow();
}

void TDBGridRowPanelsVz::DrawRowPanelFooterAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    (void)ACol;
    TCanvas* c = Grid().Canvas();
    c->Brush()->SetColor(Grid().Color());
    c->FillRect(ARect);
    for (int i = 0; i < H().Columns()->Count(); ++i) {
        TColumnVz* col = H().Columns()->Items(i);
        if (!col->Visible()) continue;
        const TRect r = RowPanelCellRect(col, ARect, false);
        PanelCellLinesVz(c, r, ARect, H().RowLines(), H().ColLines(), clSilver);
        H().DrawFooterAreaCell(H().IndicatorOffset() + i, ARow, r, State);
    }
}

// ---- the filter row ----------------------------------------------------------------------------

int TDBGridRowPanelsVz::RowPanelFilterRowHeight() {
    return FMasterCellHeight + (H().RowLines() ? Grid().GridLineWidth() : 0);
}

TRect TDBGridRowPanelsVz::RowPanelFilterCellRect(int DataCol) {
    if (!H().Columns() || DataCol < 0 || DataCol >= H().Columns()->Count() || H().FilterRowCount() == 0) return TRect();
    const int row = H().TopDataOffset() - 1;
    const TRect panel = Grid().GridRectToScreenRect(TGridRect{H().IndicatorOffset(), row, H().IndicatorOffset(), row}, false, false);
    return RowPanelClientRect(RowPanelCellRect(H().Columns()->Items(DataCol), panel, false));
}

int TDBGridRowPanelsVz::RowPanelFilterColAt(int X, int Y) {
    if (H().FilterRowCount() == 0) return -1;
    const int row = H().TopDataOffset() - 1;
    const TGridCoord cell = Grid().MouseCoord(X, Y);
    if (cell.Y != row || cell.X < H().IndicatorOffset()) return -1;
    const TRect panel = Grid().GridRectToScreenRect(TGridRect{H().IndicatorOffset(), row, H().IndicatorOffset(), row}, false, false);
    TColumnVz* col = GetColumnInRowPanelAtPos(TPoint(X - RowPanelClientRect(panel).Left, Y - panel.Top), true);
    return col ? col->Index() : -1;
}

void TDBGridRowPanelsVz::DrawRowPanelFilterAreaCell(int ARow, const TRect& ARect, TGridDrawState State) {
    PaintRowPanelTitleTypeCells(ARect, H().TitleColor(), [&](int I, TColumnVz*, const TRect& R) {
        H().DrawFilterRowCell(H().IndicatorOffset() + I, ARow, R, State);
    });
}

int TDBGridRowPanelsVz::RowPanelInCellX(int X) {
    // Right to left the panel is painted mirrored: a point taken from the panel's left edge on the
    // screen is mirrored into the layout across the panel's width (the master cell, the first
    // column's indent and the column line).
    if (!Grid().UseRightToLeftAlignment()) return X;
    return FMasterCellWidth + H().ExtraFirstColumnWidth() + (H().ColLines() ? Grid().GridLineWidth() : 0) - 1 - X;
}

TColumnVz* TDBGridRowPanelsVz::GetColumnInRowPanelAtPos(const TPoint& InCellPos, bool IsTitleTypeCell) {
    const int line = Grid().GridLineWidth();
    const TPoint at(RowPanelInCellX(InCellPos.X), InCellPos.Y);
    for (int i = 0; i < H().Columns()->Count(); ++i) {
        TColumnVz* col = H().Columns()->Items(i);
        // A hidden column takes no room, but its lines would: it would hide the first pixels of the
        // shown column that starts where it stands.
        if (!col->Visible()) continue;
        TRect r = RowPanelCellRect(col, TRect{0, 0, 0, 0}, !IsTitleTypeCell);
        if (H().ColLines()) r.Right += line;
        if (H().RowLines()) r.Bottom += line;
        if (at.X >= r.Left && at.X < r.Right && at.Y >= r.Top && at.Y < r.Bottom) return col;
    }
    return nullptr;
}

bool TDBGridRowPanelsVz::SortColumnsByRowPanelPlacement() {
    if (!H().RowPanelMode()) return false;
    std::vector<TColumnVz*> cols;
    for (int i = 0; i < H().Columns()->Count(); ++i) cols.push_back(H().Columns()->Items(i));
    std::stable_sort(cols.begin(), cols.end(), [](TColumnVz* A, TColumnVz* B) {
        const TColumnVzInRowPanelPlacement &a = A->RowPlacement(), &b = B->RowPlacement();
        if (a.Left != b.Left) return a.Left < b.Left;
        if (a.Top != b.Top) return a.Top < b.Top;
        return !A->Visible() && B->Visible();
    });
    bool same = true;
    for (int i = 0; i < int(cols.size()) && same; ++i) same = cols[size_t(i)]->Index() == i;
    if (same) return false;
    H().Columns()->BeginUpdate();
    try {
        for (int i = 0; i < int(cols.size()); ++i) cols[size_t(i)]->SetIndex(i);
    } catch (...) {
        H().Columns()->EndUpdate();
        throw;
    }
    H().Columns()->EndUpdate();
    return true;
}


// Row panel mode: the switch, the layout of the columns inside a panel (lines, scaling, auto-fit),
// the painting of title, record and footer panels and the hit tests inside a panel.
#include "grid/dbgrid/rowpanelvz.h"

#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/titlepressvz.h"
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

void TGridRowPanelVz::SetActive(bool Value) {
    if (FActive == Value) return;
    // The column selected before becomes the one current inside the panel, and back.
    const int selected = FGrid->SelectedIndex();
    FActive = Value;
    // Group rows have other heights in the mode: every row is measured again.
    if (FGrid->GroupingWorks()) FGrid->DataGrouping()->GroupDataTree()->UpdateAllDataRowHeights();
    if (Value && FGrid->ColCount() > FGrid->IndicatorOffset()) FGrid->SetCol(FGrid->IndicatorOffset());
    if (Value) FGrid->RowPanels()->SetInRowPanelCol(std::max(0, selected));
    FGrid->LayoutChanged();
    if (!Value && selected >= 0) FGrid->SetSelectedIndex(selected);
}

// ---- the layout --------------------------------------------------------------------------------

namespace {
int PanelLinePosVz(TColumnVz* C) { return std::max(0, C->InRowLinePos()); }
int PanelLineHeightVz(TColumnVz* C) { return std::max(1, C->InRowLineHeight()); }
}  // namespace

void TDBGridColumnsVz::RelayoutCellsInRowPanel() {
    TCustomDBGridVz* g = FGrid;
    if (!g) return;
    const int h = g->InRowPanelLineHeight();
    const int line = g->GridLineWidth();
    const bool rowLines = g->Options().Contains(dgRowLines), colLines = g->Options().Contains(dgColLines);
    const int pitch = h + (rowLines ? line : 0);
    std::vector<int> ends(1, 0);
    int masterWidth = 0, masterHeight = 0;
    for (int i = 0; i < Count(); ++i) {
        TColumnVz* c = Items(i);
        const int p = PanelLinePosVz(c), n = PanelLineHeightVz(c);
        if (static_cast<int>(ends.size()) < p + n) ends.resize(size_t(p + n), 0);
        int left = 0;
        for (int k = p; k < p + n; ++k) left = std::max(left, ends[size_t(k)]);
        TColumnVzInRowPanelPlacement& pl = c->RowPlacement();
        pl.Left = left;
        pl.Top = p * pitch;
        pl.Height = n * pitch - (rowLines ? line : 0);
        const int width = c->Visible() ? c->Width() : 0;
        pl.Width = width;
        pl.DataCellLeft = left;
        pl.DataCellWidth = width;
        if (left == 0 && c->Visible()) {
            pl.Width += g->ExtraFirstColumnWidth();
            pl.DataCellLeft += g->ExtraFirstColumnWidth();
        }
        for (int k = p; k < p + n; ++k) ends[size_t(k)] = c->Visible() ? left + pl.Width + (colLines ? line : 0) : left;
        if (c->Visible()) {
            masterWidth = std::max(masterWidth, left + width);
            masterHeight = std::max(masterHeight, pl.Top + pl.Height);
        }
    }
    g->RowPanels()->SetRowPanelMasterCellSize(masterWidth, std::max(masterHeight, h));
}

void TDBGridColumnsVz::ScaleWidths(int Divisor, int Denominator) {
    if (Divisor == 0 || !FGrid) return;
    const int vline = FGrid->GetVertLineWidth();
    BeginUpdate();
    try {
        for (int i = 0; i < Count(); ++i) {
            TColumnVz* c = Items(i);
            const int left = c->RowPlacement().Left;
            const long right = std::lrint(double(c->Width() + left + vline) / Divisor * Denominator);
            const long newLeft = std::lrint(double(left) / Divisor * Denominator);
            c->SetWidth(int(right - newLeft) - vline);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
    RelayoutCellsInRowPanel();
}

void TDBGridColumnsVz::FixupAutoFitColWidths(int GridWidth) {
    if (!FGrid) return;
    const int line = FGrid->GridLineWidth();
    int lastLine = 0;
    for (int i = 0; i < Count(); ++i) lastLine = std::max(lastLine, PanelLinePosVz(Items(i)));
    for (int ln = 0; ln <= lastLine; ++ln) {
        int s = 0, w = GridWidth;
        std::vector<TColumnVz*> fit;
        for (int i = 0; i < Count(); ++i) {
            TColumnVz* c = Items(i);
            if (PanelLinePosVz(c) != ln) continue;
            if (c->AutoFitColWidth()) {
                s += c->Width() + line;
                fit.push_back(c);
            } else {
                w -= c->Width() + line;
            }
        }
        if (s <= 0) continue;
        long a = 0;
        for (TColumnVz* c : fit) {
            const int old = c->Width();
            const long nw = std::lrint(double(w) * double(a + old) / s) - std::lrint(double(w) * double(a) / s);
            c->SetFittedWidth(std::max(1, int(nw)));
            a += old;
        }
    }
    RelayoutCellsInRowPanel();
}

TDBGridRowPanelsVz::TDBGridRowPanelsVz(TCustomDBGridVz& Grid) : FGrid(Grid) {}

TDBGridRowPanelsVz::~TDBGridRowPanelsVz() = default;

// ---- the grid ----------------------------------------------------------------------------------

void TCustomDBGridVz::SetRowPanel(TGridRowPanelVz* Value) {
    if (!Value && ComponentState().Contains(csLoading)) FRowPanel->SetActive(true);
    else if (Value) FRowPanel->Assign(Value);
}

bool TCustomDBGridVz::RowPanelMode() const { return FRowPanel && FRowPanel->Active(); }

int TDBGridRowPanelsVz::InRowPanelLineHeight() {
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(FGrid.TitleFont());
    return c->TextHeight(u"Wg"_S) + 4 + (FGrid.Flat() ? 0 : 1);
}

int TDBGridRowPanelsVz::RowPanelGroupRowHeight(TGridDataGroupLevelVz* Level) {
    const int line = FGrid.FOptions.Contains(dgRowLines) ? FGrid.GridLineWidth() : 0;
    return GetFontTextHeightVz(FGrid.Canvas(), Level->Font(), false) + (FGrid.Flat() ? 1 : 3) + line;
}

void TDBGridRowPanelsVz::SetRowPanelMasterCellSize(int Width, int Height) {
    FMasterCellWidth = Width;
    FMasterCellHeight = Height;
}

// The grid has one scrolling column as wide as a panel, and rows as high as one.
void TDBGridRowPanelsVz::LayoutRowPanel() {
    FGrid.Columns()->RelayoutCellsInRowPanel();
    // With a window the columns take the order of their places, which the layout reads them in
    // (the places stay as they are); the current column and the filter cell being edited go along.
    if (FGrid.HandleAllocated()) {
        TDBGridColumnsVz* cols = FGrid.Columns();
        auto at = [cols](int I) { return I >= 0 && I < cols->Count() ? cols->Items(I) : nullptr; };
        TColumnVz* current = at(FInRowPanelCol);
        TColumnVz* filter = at(FGrid.FFilterRow->FilterCol());
        if (SortColumnsByRowPanelPlacement()) {
            if (current) FInRowPanelCol = current->Index();
            if (filter) FGrid.FFilterRow->FilterColumnMoved(filter->Index());
            cols->RelayoutCellsInRowPanel();
        }
    }
    // The current column inside the panel stays a shown one (a column hidden or removed hands it on
    // to the next shown column, or the one before).
    if (const int n = FGrid.Columns()->Count(); n > 0) {
        const int at = std::clamp(FInRowPanelCol, 0, n - 1);
        int to = -1;
        for (int i = at; i < n && to < 0; ++i)
            if (FGrid.Columns()->Items(i)->Visible()) to = i;
        for (int i = at - 1; i >= 0 && to < 0; --i)
            if (FGrid.Columns()->Items(i)->Visible()) to = i;
        if (to >= 0) FInRowPanelCol = to;
    }
    FGrid.SetFrozenColCount(0);
    FGrid.SetFixedColCount(FGrid.FIndicatorOffset);
    FGrid.SetColCount(FGrid.FIndicatorOffset + 1);
    const int line = FGrid.Options().Contains(dgColLines) ? FGrid.GridLineWidth() : 0;
    FGrid.SetColWidths(FGrid.FIndicatorOffset, FMasterCellWidth + FGrid.ExtraFirstColumnWidth() + line);
    const int rowLine = FGrid.Options().Contains(dgRowLines) ? FGrid.GridLineWidth() : 0;
    FGrid.FStdDefaultRowHeight = FMasterCellHeight + rowLine;
    FGrid.FTitleRowHeight = FMasterCellHeight + rowLine;
}

void TDBGridRowPanelsVz::DrawRowPanelCell(int ACol, int ARow, TGridDrawState State, TRect ARect) {
    if (ARow < FGrid.TitleRowCount()) DrawRowPanelTitleAreaCell(ARect, State);
    else if (ARow >= FGrid.RowCount()) DrawRowPanelFooterAreaCell(ACol, ARow, ARect, State);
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

void TDBGridRowPanelsVz::PaintRowPanelTitleTypeCells(const TRect& ARect,
                                                  const std::function<void(int, TColumnVz*, const TRect&)>& PaintCell) {
    TCanvas* c = FGrid.Canvas();
    c->Brush()->SetColor(FGrid.FTitleParams->Color());
    c->FillRect(ARect);
    for (int i = 0; i < FGrid.Columns()->Count(); ++i) {
        TColumnVz* col = FGrid.Columns()->Items(i);
        if (!col->Visible()) continue;
        const TRect r = RowPanelCellRect(col, ARect, false);
        PanelCellLinesVz(c, r, ARect, FGrid.FOptions.Contains(dgRowLines), FGrid.FOptions.Contains(dgColLines),
                         FGrid.FTitleParams->GetVertLineColor());
        PaintCell(i, col, r);
    }
}

void TDBGridRowPanelsVz::DrawRowPanelTitleAreaCell(const TRect& ARect, TGridDrawState State) {
    PaintRowPanelTitleTypeCells(ARect, [&](int I, TColumnVz* Col, const TRect& R) {
        TGridDrawState st = State - TGridDrawState{gdSelected, gdFocused, gdPressed};
        if (FGrid.FTitlePress->ShowsColumnPressed(I)) st += gdPressed;
        FGrid.DefaultDrawTitleCell(FGrid.DataColToGridCol(I), R, Col, st);
    });
}

void TDBGridRowPanelsVz::DrawRowPanelDataAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    TCanvas* c = FGrid.Canvas();
    c->Brush()->SetColor(FGrid.Color());
    c->FillRect(ARect);
    const int dataRow = ARow - FGrid.TopDataOffset();
    if (!FGrid.DataSetActive() || dataRow < 0 || dataRow >= FGrid.InstantReadRecordCount() || FGrid.DataLink()->DataSet()->IsEmpty())
        return;
    if (TGroupDataTreeNodeVz* node = FGrid.GroupDataNodeOfRow(dataRow)) {
        FGrid.InstantReadEnterRow(dataRow);
        try {
            if (node->NodeType() == dntDataGroupVz) {
                // A group row is one row across the panel.
                FGrid.DrawGroupRowCell(ACol, ARow, ARect, node, State);
            } else if (node->NodeType() == dntDataSetRecordVz) {
                FGrid.DrawDataRowGroupIndent(ARect, node);
            } else {
                // A group footer: each column's footer value at the column's place.
                for (int i = 0; i < FGrid.Columns()->Count(); ++i) {
                    TColumnVz* col = FGrid.Columns()->Items(i);
                    if (col->Visible()) FGrid.DrawGroupFooterRowCell(i, RowPanelCellRect(col, ARect, true), node, State);
                }
            }
        } catch (...) {
            FGrid.InstantReadLeaveRow();
            throw;
        }
        FGrid.InstantReadLeaveRow();
        if (node->NodeType() != dntDataSetRecordVz) return;
    }
    const bool current = FGrid.IsCurrentDataRow(dataRow);
    const bool singleLine = FMasterCellHeight / std::max(1, InRowPanelLineHeight()) <= 1;
    const TColor bright = clSilver;
    const TColor lines = current || singleLine ? bright : MixColorsByPercentVz(bright, clWindow, 66);
    if (!current) FGrid.InstantReadEnterRow(dataRow);
    try {
        for (int i = 0; i < FGrid.Columns()->Count(); ++i) {
            TColumnVz* col = FGrid.Columns()->Items(i);
            if (!col->Visible()) continue;
            TRect r = RowPanelCellRect(col, ARect, true);
            PanelCellLinesVz(c, r, ARect, FGrid.FOptions.Contains(dgRowLines), FGrid.FOptions.Contains(dgColLines), lines);
            // The first column's cell starts with the tree area, then the detail panel's sign.
            if (col == FGrid.FirstVisibleColumn() && FGrid.TreeViewMode()) r = FGrid.DrawCellTreeArea(r, State);
            if (col == FGrid.FirstVisibleColumn() && FGrid.FRowDetailPanel->Active())
                r.Left += FGrid.DrawRowDetailPanelSign(dataRow, TRect{r.Left, r.Top, r.Right, r.Bottom}, State);
            TGridDrawState st = State - TGridDrawState{gdSelected, gdFocused};
            if (current && i == FGrid.SelectedIndex()) {
                st += TGridDrawState{gdSelected};
                if (FGrid.Focused()) st += TGridDrawState{gdFocused};
            }
            TColCellParamsVz p;
            col->FillColCellParams(&p);
            p.FCol = ACol;
            p.FRow = ARow;
            p.FState = st;
            col->GetColCellParams(false, &p);
            FGrid.DefaultDrawDataCell(TGridCoord{ACol, ARow}, TGridCoord{i, dataRow}, col, r, &p);
            if (FGrid.OnDrawColumnCell) FGrid.OnDrawColumnCell(&FGrid, r, i, col, st);
        }
    } catch (...) {
        if (!current) FGrid.InstantReadLeaveRow();
        throw;
    }
    if (!current) FGrid.InstantReadLeaveRow();
}

void TDBGridRowPanelsVz::DrawRowPanelFooterAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    (void)ACol;
    TCanvas* c = FGrid.Canvas();
    c->Brush()->SetColor(FGrid.Color());
    c->FillRect(ARect);
    for (int i = 0; i < FGrid.Columns()->Count(); ++i) {
        TColumnVz* col = FGrid.Columns()->Items(i);
        if (!col->Visible()) continue;
        const TRect r = RowPanelCellRect(col, ARect, false);
        PanelCellLinesVz(c, r, ARect, FGrid.FOptions.Contains(dgRowLines), FGrid.FOptions.Contains(dgColLines), clSilver);
        FGrid.DrawFooterAreaCell(FGrid.DataColToGridCol(i), ARow, r, State);
    }
}

// ---- the filter row ----------------------------------------------------------------------------

int TDBGridRowPanelsVz::RowPanelFilterRowHeight() {
    return FMasterCellHeight + (FGrid.FOptions.Contains(dgRowLines) ? FGrid.GridLineWidth() : 0);
}

TRect TDBGridRowPanelsVz::RowPanelFilterCellRect(int DataCol) {
    if (!FGrid.Columns() || DataCol < 0 || DataCol >= FGrid.Columns()->Count() || FGrid.FilterRowCount() == 0) return TRect();
    const int row = FGrid.TopDataOffset() - 1;
    const TRect panel = FGrid.GridRectToScreenRect(TGridRect{FGrid.FIndicatorOffset, row, FGrid.FIndicatorOffset, row}, false, false);
    return RowPanelClientRect(RowPanelCellRect(FGrid.Columns()->Items(DataCol), panel, false));
}

int TDBGridRowPanelsVz::RowPanelFilterColAt(int X, int Y) {
    if (FGrid.FilterRowCount() == 0) return -1;
    const int row = FGrid.TopDataOffset() - 1;
    const TGridCoord cell = FGrid.MouseCoord(X, Y);
    if (cell.Y != row || cell.X < FGrid.FIndicatorOffset) return -1;
    const TRect panel = FGrid.GridRectToScreenRect(TGridRect{FGrid.FIndicatorOffset, row, FGrid.FIndicatorOffset, row}, false, false);
    TColumnVz* col = GetColumnInRowPanelAtPos(TPoint(RowPanelLayoutX(X) - panel.Left, Y - panel.Top), true);
    return col ? col->Index() : -1;
}

void TDBGridRowPanelsVz::DrawRowPanelFilterAreaCell(int ARow, const TRect& ARect, TGridDrawState State) {
    PaintRowPanelTitleTypeCells(ARect, [&](int I, TColumnVz*, const TRect& R) {
        FGrid.DrawFilterRowCell(FGrid.DataColToGridCol(I), ARow, R, State);
    });
}

TColumnVz* TDBGridRowPanelsVz::GetColumnInRowPanelAtPos(const TPoint& InCellPos, bool IsTitleTypeCell) {
    const int line = FGrid.GridLineWidth();
    for (int i = 0; i < FGrid.Columns()->Count(); ++i) {
        TColumnVz* col = FGrid.Columns()->Items(i);
        TRect r = RowPanelCellRect(col, TRect{0, 0, 0, 0}, !IsTitleTypeCell);
        if (FGrid.FOptions.Contains(dgColLines)) r.Right += line;
        if (FGrid.FOptions.Contains(dgRowLines)) r.Bottom += line;
        if (InCellPos.X >= r.Left && InCellPos.X < r.Right && InCellPos.Y >= r.Top && InCellPos.Y < r.Bottom) return col;
    }
    return nullptr;
}

bool TDBGridRowPanelsVz::SortColumnsByRowPanelPlacement() {
    if (!FGrid.RowPanelMode()) return false;
    std::vector<TColumnVz*> cols;
    for (int i = 0; i < FGrid.Columns()->Count(); ++i) cols.push_back(FGrid.Columns()->Items(i));
    std::stable_sort(cols.begin(), cols.end(), [](TColumnVz* A, TColumnVz* B) {
        const TColumnVzInRowPanelPlacement &a = A->RowPlacement(), &b = B->RowPlacement();
        if (a.Left != b.Left) return a.Left < b.Left;
        if (a.Top != b.Top) return a.Top < b.Top;
        return !A->Visible() && B->Visible();
    });
    bool same = true;
    for (int i = 0; i < int(cols.size()) && same; ++i) same = cols[size_t(i)]->Index() == i;
    if (same) return false;
    FGrid.Columns()->BeginUpdate();
    try {
        for (int i = 0; i < int(cols.size()); ++i) cols[size_t(i)]->SetIndex(i);
    } catch (...) {
        FGrid.Columns()->EndUpdate();
        throw;
    }
    FGrid.Columns()->EndUpdate();
    return true;
}

// ---- the grid's forwards ------------------------------------------------------------------------

int TCustomDBGridVz::InRowPanelLineHeight() { return FRowPanels->InRowPanelLineHeight(); }

TColumnVz* TCustomDBGridVz::GetColumnInRowPanelAtPos(const TPoint& InCellPos, bool IsTitleTypeCell) {
    return FRowPanels->GetColumnInRowPanelAtPos(InCellPos, IsTitleTypeCell);
}

TColumnVz* TCustomDBGridVz::GetCellRectInRowPanelAtPos(const TPoint& InCellPos, TRect& ACellRect, bool IncludeLines) {
    return FRowPanels->GetCellRectInRowPanelAtPos(InCellPos, ACellRect, IncludeLines);
}

bool TCustomDBGridVz::SortColumnsByRowPanelPlacement() { return FRowPanels->SortColumnsByRowPanelPlacement(); }

void TCustomDBGridVz::DrawRowPanelTitleAreaCell(const TRect& ARect, TGridDrawState State) {
    FRowPanels->DrawRowPanelTitleAreaCell(ARect, State);
}

void TCustomDBGridVz::DrawRowPanelDataAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    FRowPanels->DrawRowPanelDataAreaCell(ACol, ARow, ARect, State);
}

void TCustomDBGridVz::DrawRowPanelFooterAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State) {
    FRowPanels->DrawRowPanelFooterAreaCell(ACol, ARow, ARect, State);
}

// The mouse in row panel mode: a press on a cell of a record's panel makes that record and column
// current, a press on a title's cell is a title button (a click sorts), the right and bottom edges
// of the title cells size a column's width or its number of lines, a double click on a right edge
// stretches the cell up to its neighbour, and a cell dragged away moves its column to another
// place of the layout.
#include "grid/dbgrid/dbgridvz.h"

#include "grid/axis/axisbarbuttonsvz.h"
#include "grid/axis/placeboxvz.h"
#include "grid/base/dragwinvz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/rowpanelmousevz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/dbgrid/titlepressvz.h"
#include "platform/db/datasource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A move counts as a drag once the pointer is this far from the press.
constexpr int PanelDragThresholdVz = 3;
// How near an edge the pointer sizes, and how near another edge a sized edge snaps onto it.
constexpr int PanelSizingZoneVz = 3;
constexpr int PanelSnapDistanceVz = 4;

bool PanelValueCyclingVz(TColumnVz* C) {
    const TAxisBarVzType t = C->GetBarType();
    return t == ctKeyImageList || t == ctCheckboxes;
}

int PanelLineOfVz(TColumnVz* C) { return std::max(0, C->InRowLinePos()); }
int PanelLinesOfVz(TColumnVz* C) { return std::max(1, C->InRowLineHeight()); }

}  // namespace

void TCustomDBGridVz::StartRowPanelColumnMoving(int ColumnIndex) { FRowPanels->StartRowPanelColumnMoving(ColumnIndex); }

void TCustomDBGridVz::StartRowPanelColumnMovingInRect(const TRect& ARect, int ColumnIndex) {
    FRowPanels->StartRowPanelColumnMovingInRect(ARect, ColumnIndex);
}

void TCustomDBGridVz::TrackRowPanelColumnMoving(int X, int Y) { FRowPanels->TrackRowPanelColumnMoving(X, Y); }

void TCustomDBGridVz::FinishRowPanelColumnMoving(bool Drop) { FRowPanels->FinishRowPanelColumnMoving(Drop); }

// ---- hit tests ---------------------------------------------------------------------------------

TColumnVz* TDBGridRowPanelsVz::GetCellRectInRowPanelAtPos(const TPoint& InCellPos, TRect& ACellRect, bool IncludeLines) {
    ACellRect = TRect();
    const int line = FGrid.GridLineWidth();
    for (int i = 0; i < FGrid.Columns()->Count(); ++i) {
        TColumnVz* col = FGrid.Columns()->Items(i);
        if (!col->Visible()) continue;
        TRect r = RowPanelCellRect(col, TRect{0, 0, 0, 0}, false);
        TRect hit = r;
        if (FGrid.FOptions.Contains(dgColLines)) hit.Right += line;
        if (FGrid.FOptions.Contains(dgRowLines)) hit.Bottom += line;
        if (InCellPos.X >= hit.Left && InCellPos.X < hit.Right && InCellPos.Y >= hit.Top && InCellPos.Y < hit.Bottom) {
            ACellRect = IncludeLines ? hit : r;
            return col;
        }
    }
    return nullptr;
}

int TDBGridRowPanelsVz::RowPanelLayoutX(int X) { return FGrid.UseRightToLeftAlignment() ? FGrid.ClientWidth() - 1 - X : X; }

TRect TDBGridRowPanelsVz::RowPanelClientRect(const TRect& R) {
    if (!FGrid.UseRightToLeftAlignment()) return R;
    const int w = FGrid.ClientWidth();
    return TRect(w - R.Right, R.Top, w - R.Left, R.Bottom);
}

TRect TDBGridRowPanelsVz::RowPanelTitleOrigin() {
    return FGrid.GridRectToScreenRect(TGridRect{FGrid.FIndicatorOffset, 0, FGrid.FIndicatorOffset, 0}, false, false);
}

TColumnVz* TDBGridRowPanelsVz::RowPanelColumnAt(int X, int Y, TRect* ACellRect) {
    const TGridCoord cell = FGrid.MouseCoord(X, Y);
    if (cell.X < FGrid.FIndicatorOffset || cell.Y < 0 || cell.Y >= FGrid.RowCount() || FGrid.IsFilterRow(cell.Y)) return nullptr;
    const TRect panel = FGrid.GridRectToScreenRect(TGridRect{cell.X, cell.Y, cell.X, cell.Y}, false, false);
    const bool title = cell.Y < FGrid.TitleRowCount();
    TColumnVz* col = GetColumnInRowPanelAtPos(TPoint(RowPanelLayoutX(X) - panel.Left, Y - panel.Top), title);
    if (col && ACellRect) *ACellRect = RowPanelCellRect(col, panel, !title);
    return col;
}

void TCustomDBGridVz::DetectSizingAt(int X, int Y, TGridStateVz& State, int& Index, int& SizingPos, int& SizingOfs) {
    if (!RowPanelMode() || TitleRowCount() == 0) {
        TCustomDBAxisGridVz::DetectSizingAt(X, Y, State, Index, SizingPos, SizingOfs);
        if (RowPanelMode()) State = gsNormalVz;  // the panel's cells have no grid row or column edges
        return;
    }
    State = gsNormalVz;
    Index = -1;
    TGridOptionsVz opts = TCustomGridVz::Options();
    if (ComponentState().Contains(csDesigning)) opts += TGridOptionsVz{goColSizingVz, goRowSizingVz};
    const TRect panel = FRowPanels->RowPanelTitleOrigin();
    int fixedRight = 0;
    for (int i = 0; i < FIndicatorOffset; ++i) fixedRight += ColWidths(i) + GridLineWidth();
    // The edges are looked for in the layout's reading; the press stays in client terms.
    const int client = X;
    X = FRowPanels->RowPanelLayoutX(X);
    if (X <= fixedRight || Y < panel.Top || Y >= panel.Bottom) return;
    const bool widths = opts.Contains(goColSizingVz), lines = opts.Contains(goRowSizingVz);
    for (int i = 0; i < Columns()->Count(); ++i) {
        TColumnVz* col = Columns()->Items(i);
        if (!col->Visible()) continue;
        const TRect r = FRowPanels->RowPanelCellRect(col, panel, false);
        if (widths && Y >= r.Top && Y < r.Bottom && std::abs(X - r.Right) <= PanelSizingZoneVz) {
            State = gsColSizingVz;
            SizingPos = r.Right;
            // In the reading's terms, as the base grid's own offsets: it mirrors the line and the
            // offset onto the screen and moves them with the pointer.
            SizingOfs = UseRightToLeftAlignment() ? r.Right - (ClientWidth() - client) : r.Right - X;
            Index = i;
            return;
        }
        if (lines && X >= r.Left && X < r.Right && std::abs(Y - r.Bottom) <= PanelSizingZoneVz) {
            State = gsRowSizingVz;
            SizingPos = r.Bottom;
            SizingOfs = r.Bottom - Y;
            Index = i;
            return;
        }
    }
}

void TCustomDBGridVz::StartSizingLine() {
    if (!RowPanelMode()) {
        TCustomDBAxisGridVz::StartSizingLine();
        return;
    }
    // Only the moving edge is drawn.
    FDrawenSizingPos1 = -1;
    FDrawenSizingPos2 = FSizingPos;
    Invalidate();
}

void TCustomDBGridVz::PaintSizingLines() {
    if (TracedColSizing()) return;  // the column itself follows the border
    if (!RowPanelMode()) {
        TCustomDBAxisGridVz::PaintSizingLines();
        return;
    }
    // A dotted line that inverts what lies under it, so it shows over titles and cells alike; it
    // runs on the edge being sized (the base grid keeps its position mirrored for right-to-left).
    int start = 0, stop = 0;
    GetSizingLineExtent(start, stop);
    const bool cols = GridState() == gsColSizingVz;
    const int at = cols && UseRightToLeftAlignment() ? FSizingPos - 1 : FSizingPos;
    TCanvas* c = Canvas();
    TPen* pen = c->Pen();
    const TColor color = pen->Color();
    const TPenStyle style = pen->Style();
    const TPenMode mode = pen->Mode();
    const int width = pen->Width();
    pen->SetColor(clWhite);
    pen->SetStyle(psDot);
    pen->SetMode(pmXor);
    pen->SetWidth(1);
    c->Polyline({cols ? TPoint(at, start) : TPoint(start, at), cols ? TPoint(at, stop) : TPoint(stop, at)});
    pen->SetColor(color);
    pen->SetStyle(style);
    pen->SetMode(mode);
    pen->SetWidth(width);
}

void TCustomDBGridVz::GetSizingLineExtent(int& Start, int& Stop) {
    TCustomDBAxisGridVz::GetSizingLineExtent(Start, Stop);
    if (!RowPanelMode() || !FRowPanels->SizingAlone() || FSizingIndex < 0 || FSizingIndex >= Columns()->Count())
        return;
    // Sizing a single cell: the line runs along that cell only.
    const TRect r = FRowPanels->RowPanelClientRect(FRowPanels->RowPanelCellRect(Columns()->Items(FSizingIndex), FRowPanels->RowPanelTitleOrigin(), false));
    if (GridState() == gsColSizingVz) {
        Start = r.Top;
        Stop = r.Bottom;
    } else {
        Start = r.Left;
        Stop = r.Right;
    }
}

// ---- sizing ------------------------------------------------------------------------------------

namespace {

// Sizing one cell: the sized column gets Value and, unless it is sized alone, every column whose
// edge Aligned says was at the same place gets its own value moved by as much (when Valid says the
// result will do); all in one update of the columns.
template <class Aligned, class Get, class Set, class Valid>
void PanelApplySizingVz(TDBGridColumnsVz* Cols, TColumnVz* Sized, int Value, bool Alone, Aligned aligned, Get get,
                        Set set, Valid valid) {
    const int old = get(Sized);
    std::vector<std::pair<TColumnVz*, int>> changes;
    if (!Alone) {
        for (int i = 0; i < Cols->Count(); ++i) {
            TColumnVz* c = Cols->Items(i);
            if (c == Sized || !aligned(c)) continue;
            const int v = Value + get(c) - old;
            if (valid(v)) changes.emplace_back(c, v);
        }
    }
    changes.emplace_back(Sized, Value);
    Cols->BeginUpdate();
    try {
        for (auto& [c, v] : changes) set(c, v);
    } catch (...) {
        Cols->EndUpdate();
        throw;
    }
    Cols->EndUpdate();
}

// Width sizing: the shown columns whose right edge was the sized one's.
void PanelApplyWidthVz(TDBGridColumnsVz* Cols, TColumnVz* Sized, int NewWidth, bool Alone) {
    const int right = Sized->RowPlacement().Left + Sized->RowPlacement().Width;
    PanelApplySizingVz(
        Cols, Sized, NewWidth, Alone,
        [right](TColumnVz* C) { return C->Visible() && C->RowPlacement().Left + C->RowPlacement().Width == right; },
        [](TColumnVz* C) { return C->Width(); }, [](TColumnVz* C, int V) { C->SetWidth(V); },
        [](int V) { return V > 1; });
}

// Line sizing: the columns whose bottom line was the sized one's.
void PanelApplyLinesVz(TDBGridColumnsVz* Cols, TColumnVz* Sized, int NewLines, bool Alone) {
    const int bottom = PanelLineOfVz(Sized) + PanelLinesOfVz(Sized);
    PanelApplySizingVz(
        Cols, Sized, NewLines, Alone,
        [bottom](TColumnVz* C) { return PanelLineOfVz(C) + PanelLinesOfVz(C) == bottom; },
        [](TColumnVz* C) { return PanelLinesOfVz(C); }, [](TColumnVz* C, int V) { C->SetInRowLineHeight(V); },
        [](int V) { return V > 0; });
}

}  // namespace

namespace {

// Double click on a right edge: the cell grows up to the nearest cell to its right on every line
// it covers, or to the panel's right edge.
void PanelStretchColumnVz(TCustomDBGridVz* G, TColumnVz* Col) {
    TDBGridColumnsVz* cols = G->Columns();
    const TColumnVzInRowPanelPlacement& p = Col->RowPlacement();
    const int line = G->Options().Contains(dgColLines) ? G->GridLineWidth() : 0;
    const int edge = p.Left + p.Width + line;
    int limit = G->RowPanels()->GridMasterCellWidth();
    bool neighbour = false;
    const int first = PanelLineOfVz(Col), last = first + PanelLinesOfVz(Col);
    for (int i = 0; i < cols->Count(); ++i) {
        TColumnVz* c = cols->Items(i);
        if (c == Col || !c->Visible()) continue;
        const int cf = PanelLineOfVz(c), cl = cf + PanelLinesOfVz(c);
        if (cl <= first || cf >= last) continue;
        const int left = c->RowPlacement().Left;
        if (left >= edge && (!neighbour || left < limit)) {
            limit = std::min(limit, left);
            neighbour = true;
        }
    }
    // Up to the neighbour's line, or flush with the panel's right edge.
    const int width = neighbour ? Col->Width() + limit - edge : Col->Width() + limit - (p.Left + p.Width);
    if (width > Col->Width()) Col->SetWidth(width);
}

}  // namespace

// ---- in-cell controls ----------------------------------------------------------------------------

bool TDBGridRowPanelsVz::RowPanelPressCellButton(TColumnVz* Column, TShiftState Shift, int X, int Y) {
    if (FGrid.FMouseDownCellButton || !Column || Column->CellButtons()->Count() == 0) return false;
    TRect cell;
    if (RowPanelColumnAt(X, Y, &cell) != Column) return false;
    const TGridCoord at = FGrid.MouseCoord(X, Y);
    // The buttons are placed as the cell is painted: past the tree area and the detail sign,
    // inside a raised frame.
    if (Column == FGrid.FirstVisibleColumn())
        cell.Left = std::min(cell.Right, cell.Left + FGrid.TreeAreaWidthOfRow(at.Y - FGrid.TopDataOffset()) + FGrid.RowDetail()->RowDetailPanelSignWidth());
    if (FGrid.IsCellDraw3D(at.X, at.Y, TGridDrawState())) {
        if (FGrid.Flat()) cell = TRect(cell.Left + 1, cell.Top + 1, cell.Right, cell.Bottom);
        else cell = TRect(cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1);
    }
    TInCellPlaceBoxVz* box = FGrid.CellPlaceBox(at.X, at.Y, Column, TSize(cell.Width(), cell.Height()));
    const TPoint p(RowPanelLayoutX(X) - cell.Left, Y - cell.Top);
    for (int i = 1; i < box->ChildCount(); ++i) {
        TInCellPlaceBoxVz* child = box->ChildItems(i);
        auto* b = dynamic_cast<TCellButtonVz*>(child->Control());
        if (!b || !child->CtrlClientRect().Contains(p)) continue;
        // The button gets client terms as in the ordinary cells: mirrored for right-to-left.
        const TRect cr = RowPanelClientRect(cell);
        TRect br = child->CtrlClientRect();
        if (FGrid.UseRightToLeftAlignment()) br = TRect(cell.Width() - br.Right, br.Top, cell.Width() - br.Left, br.Bottom);
        FGrid.HoldMouseDownCellButton(b);
        FGrid.FMouseDownCellButtonCell = at;
        FGrid.FMouseDownCellButtonParams = TCellButtonMouseParamsVz{at, cr, br, false, true};
        FGrid.RepaintCell(at.X, at.Y);
        bool handled = false;
        b->InCellMouseDown(FGrid.FMouseDownCellButtonParams, mbLeft, Shift, X - cr.Left - br.Left, Y - cr.Top - br.Top, handled);
        // The button went with the press (an application deleted it), or a menu took the release.
        if (FGrid.FMouseDownCellButton == b && b->DropdownMenu() && b->WaitingForRepress(at)) {
            FGrid.HoldMouseDownCellButton(nullptr);
            FGrid.RepaintCell(at.X, at.Y);
        }
        return true;
    }
    return false;
}

// ---- press, move, release ----------------------------------------------------------------------

bool TDBGridRowPanelsVz::RowPanelMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!FGrid.RowPanelMode()) return false;
    TRowPanelMouseStateVz* m = &FMouse;
    const TGridCoord cell = FGrid.MouseCoord(X, Y);
    if (cell.X < FGrid.FIndicatorOffset || cell.Y < 0 || cell.Y >= FGrid.RowCount() || FGrid.IsFilterRow(cell.Y)) return false;
    if (!FGrid.ComponentState().Contains(csDesigning) && FGrid.CanFocus() && !FGrid.Focused()) {
        FGrid.SetFocus();
        if (!FGrid.Focused()) return true;
    }
    TGridStateVz sizing = gsNormalVz;
    int index = -1, pos = 0, ofs = 0;
    FGrid.DetectSizingAt(X, Y, sizing, index, pos, ofs);
    if (sizing != gsNormalVz) {
        if (Button == mbLeft && Shift.Contains(ssDouble)) {
            if (sizing == gsColSizingVz && index >= 0) PanelStretchColumnVz(&FGrid, FGrid.Columns()->Items(index));
            FGrid.TCustomControlVz::MouseDown(Button, Shift, X, Y);
            return true;
        }
        m->SizingDown = TPoint(X, Y);
        m->SizingShift = Shift.Contains(ssShift);
        FGrid.TCustomDBAxisGridVz::MouseDown(Button, Shift, X, Y);  // the base grid sizes
        return true;
    }
    FGrid.FMouseTrack->Press(TPoint(X, Y), Shift);
    FGrid.FTitlePress->SetPressedDataCol(-1);
    m->PressedRow = -1;
    m->PressedCycling = false;
    TRect r;
    TColumnVz* column = RowPanelColumnAt(X, Y, &r);

    if (cell.Y < FGrid.TitleRowCount()) {
        if (Button != mbLeft || !column || cell.Y != 0) return true;
        FGrid.FTitlePress->SetPressedDataCol(column->Index());
        bool enabled = column->Title()->TitleButton();
        if (enabled) FGrid.CheckButton(column->Index(), enabled);
        if (enabled && !FGrid.ComponentState().Contains(csDesigning)) {
            FGrid.FTitlePress->Press(cell.X, column->Index());
            FGrid.RepaintRow(0);
        }
        FGrid.TCustomControlVz::MouseDown(Button, Shift, X, Y);
        return true;
    }
    if (!FGrid.DataLink() || !FGrid.DataLink()->Active()) return false;
    if (FGrid.GroupingWorks()) {
        // Group rows and group footers keep their own handling.
        TGroupDataTreeNodeVz* node = FGrid.GroupDataNodeOfRow(cell.Y - FGrid.TopDataOffset());
        if (node && node->NodeType() != dntDataSetRecordVz) return false;
    }
    TDataSet* ds = FGrid.DataLink()->DataSet();
    const bool wasCurrent = cell.Y == FGrid.Row() && column && column->Index() == FGrid.SelectedIndex();
    FGrid.PostCellEdit();
    FGrid.HideEdit();
    if (column) FGrid.FTitlePress->SetPressedDataCol(column->Index());
    if (cell.Y != FGrid.Row()) {
        FGrid.MoveBy(cell.Y - FGrid.Row());
    }
    if (column) FGrid.SelectDataColumn(column->Index(), 0, false);
    if (Button == mbLeft && FGrid.FOptions.Contains(dgMultiSelect) && FGrid.FOptions.Contains(dgRowSelect)) {
        if (Shift.Contains(ssCtrl)) {
            FGrid.FSelectedRows->SetCurrentRowSelected(!FGrid.FSelectedRows->CurrentRowSelected());
        } else {
            FGrid.FSelectedRows->Clear();
            FGrid.FSelectedRows->SetCurrentRowSelected(true);
        }
    }
    if (Button == mbLeft && column) {
        if (RowPanelPressCellButton(column, Shift, X, Y)) {
            FGrid.FTitlePress->SetPressedDataCol(-1);  // the button's press: no drag, no click on the cell
        } else if (PanelValueCyclingVz(column)) {
            m->PressedRow = FGrid.Row();
            m->PressedCycling = true;
        } else if ((wasCurrent || FGrid.FOptions.Contains(dgAlwaysShowEditor)) && !Shift.Contains(ssShift) &&
                   !Shift.Contains(ssCtrl) && !ds->IsEmpty()) {
            FGrid.ShowEditor();
        }
    }
    FGrid.TCustomControlVz::MouseDown(Button, Shift, X, Y);
    return true;
}

bool TDBGridRowPanelsVz::RowPanelMouseMove(TShiftState Shift, int X, int Y) {
    if (!FGrid.RowPanelMode()) return false;
    TRowPanelMouseStateVz* m = &FMouse;
    FGrid.FMouseTrack->MovePos = TPoint(X, Y);
    if (m->Moving) {
        TrackRowPanelColumnMoving(X, Y);
        return true;
    }
    if (FGrid.GridState() != gsNormalVz || FGrid.FDBGridVzState != dgsNormal) return false;
    // A held title button: the pressed look follows the pointer.
    if (FGrid.FTitlePress->Held()) {
        TColumnVz* col = RowPanelColumnAt(X, Y);
        if (FGrid.FTitlePress->FollowPointer(FGrid.MouseCoord(X, Y).Y == 0 && col && col->Index() == FGrid.FTitlePress->PressedDataCol()))
            FGrid.RepaintRow(0);
    }
    const bool far = FGrid.FMouseTrack->PastThreshold(X, Y, PanelDragThresholdVz);
    const int pressed = FGrid.FTitlePress->PressedDataCol();
    if (Shift.Contains(ssLeft) && pressed >= 0 && pressed < FGrid.Columns()->Count() && FGrid.TitleRowCount() > 0 &&
        (FGrid.FOptionsVz.Contains(dghColumnMove) || FGrid.ComponentState().Contains(csDesigning)) && far) {
        StartRowPanelColumnMoving(pressed);
        return true;
    }
    return FGrid.FTitlePress->Held();
}

bool TDBGridRowPanelsVz::RowPanelMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!FGrid.RowPanelMode()) return false;
    TRowPanelMouseStateVz* m = &FMouse;
    if (FGrid.FMouseDownCellButton) {
        FGrid.TCustomDBAxisGridVz::MouseUp(Button, Shift, X, Y);  // the held button takes the release
        return true;
    }
    if (m->Moving) {
        if (FGrid.GroupPanel()->InPanel(X, Y)) {
            TrackRowPanelColumnMoving(X, Y);  // becomes a drop into the grouping panel
            return false;
        }
        FinishRowPanelColumnMoving(true);
        FGrid.FTitlePress->SetPressedDataCol(-1);
        FGrid.TCustomControlVz::MouseUp(Button, Shift, X, Y);
        return true;
    }
    if (FGrid.FDBGridVzState != dgsNormal) return false;  // the grouping panel's and the selections' own
    const TGridStateVz state = FGrid.GridState();
    if ((state == gsColSizingVz || state == gsRowSizingVz) && FGrid.FSizingIndex >= 0 && FGrid.FSizingIndex < FGrid.Columns()->Count()) {
        FGrid.InvalidateSizingLine();
        FGrid.FGridState = gsNormalVz;
        FGrid.FDrawenSizingPos1 = -1;
        TColumnVz* col = FGrid.Columns()->Items(FGrid.FSizingIndex);
        const bool alone = m->SizingShift;
        m->SizingShift = false;
        if (state == gsRowSizingVz) {
            const int h = std::max(1, InRowPanelLineHeight());
            const double lines = double(h * PanelLinesOfVz(col) + Y - m->SizingDown.Y) / h;
            const int n = int(std::nearbyint(lines));  // halves to even
            if (n > 0) PanelApplyLinesVz(FGrid.Columns(), col, n, alone);
        } else {
            int dx = X - m->SizingDown.X;
            if (FGrid.UseRightToLeftAlignment()) dx = -dx;
            int w = col->Width() + dx;
            // A right edge that ends up near another cell's right edge goes onto it.
            const TColumnVzInRowPanelPlacement& p = col->RowPlacement();
            const int right = p.Left + p.Width + dx;
            int best = PanelSnapDistanceVz;
            for (int i = 0; i < FGrid.Columns()->Count(); ++i) {
                TColumnVz* c = FGrid.Columns()->Items(i);
                if (c == col || !c->Visible()) continue;
                const int other = c->RowPlacement().Left + c->RowPlacement().Width;
                if (std::abs(other - right) < best) {
                    best = std::abs(other - right);
                    w = col->Width() + dx + (other - right);
                }
            }
            if (w > 1) PanelApplyWidthVz(FGrid.Columns(), col, w, alone);
        }
        FGrid.UpdateDesigner();
        FGrid.TCustomControlVz::MouseUp(Button, Shift, X, Y);
        return true;
    }
    if (FGrid.FTitlePress->Held()) {
        TColumnVz* col = RowPanelColumnAt(X, Y);
        const int pressed = FGrid.FTitlePress->PressedDataCol();
        const bool counts = X >= 0 && Y >= 0 && X < FGrid.ClientWidth() && Y < FGrid.ClientHeight() && FGrid.MouseCoord(X, Y).Y == 0 &&
                            col && col->Index() == pressed;
        FGrid.FTitlePress->Release();
        FGrid.FTitlePress->SetPressedDataCol(-1);
        FGrid.RepaintRow(0);
        FGrid.TCustomControlVz::MouseUp(Button, Shift, X, Y);
        if (!counts) return true;
        // Unlike the ordinary titles, any column sorts here: the centre decides what it can do.
        FGrid.TitleBtnClick(pressed, col);
        const bool ctrl = Shift.Contains(ssCtrl);
        FGrid.FTitlePress->TitleClicked(ctrl);
        if (FGrid.FOptionsVz.Contains(dghAutoSortMarking)) col->Title()->SetNextSortMarkerValue(ctrl);
        if (!ctrl) FGrid.SortMarkingChanged();
        FGrid.TitleClick(col);
        return true;
    }
    const int pressed = FGrid.FTitlePress->PressedDataCol();
    const bool cycling = m->PressedCycling;
    const int pressedRow = m->PressedRow;
    FGrid.FTitlePress->SetPressedDataCol(-1);
    m->PressedCycling = false;
    m->PressedRow = -1;
    if (pressed < 0 || pressed >= FGrid.Columns()->Count()) return false;
    FGrid.TCustomControlVz::MouseUp(Button, Shift, X, Y);
    TColumnVz* col = RowPanelColumnAt(X, Y);
    if (Button != mbLeft || col != FGrid.Columns()->Items(pressed) || FGrid.MouseCoord(X, Y).Y != FGrid.Row()) return true;
    if (cycling && pressedRow == FGrid.Row() && !col->DblClickNextVal() && !Shift.Contains(ssDouble) && col->CanModify(true))
        col->SetNextFieldValue(Shift.Contains(ssShift) ? -1 : 1);
    FGrid.CellClick(col);
    return true;
}

// ---- dragging a column -------------------------------------------------------------------------

void TDBGridRowPanelsVz::StartRowPanelColumnMoving(int ColumnIndex) {
    if (ColumnIndex < 0 || ColumnIndex >= FGrid.Columns()->Count()) return;
    TRect r;
    TColumnVz* under = RowPanelColumnAt(FGrid.FMouseTrack->DownPos.X, FGrid.FMouseTrack->DownPos.Y, &r);
    if (under != FGrid.Columns()->Items(ColumnIndex))
        r = RowPanelCellRect(FGrid.Columns()->Items(ColumnIndex), RowPanelTitleOrigin(), false);
    StartRowPanelColumnMovingInRect(RowPanelClientRect(r), ColumnIndex);
}

void TDBGridRowPanelsVz::ShowMoveMarker() {
    TCustomDBGridVz* G = &FGrid;
    TRowPanelMouseStateVz* M = &FMouse;
    const TRect panel = RowPanelTitleOrigin();
    const int pitch = InRowPanelLineHeight() + (G->Options().Contains(dgRowLines) ? G->GridLineWidth() : 0);
    int x = 0;
    if (M->ToMoveColumnIndex >= 0 && M->ToMoveColumnIndex < G->Columns()->Count()) {
        const TColumnVzInRowPanelPlacement& p = G->Columns()->Items(M->ToMoveColumnIndex)->RowPlacement();
        x = p.Left + p.Width;
    }
    const TPoint at = G->ClientToScreen(TPoint(RowPanelLayoutX(panel.Left + x), panel.Top + M->ToMoveInRowLinePos * pitch));
    if (TGridMoveLineVz* line = GetGridMoveLine()) {
        line->SetLineColor(clGray);
        line->StartShow(at, true, std::max(1, M->DragCellRect.Height()), G);
    }
}


void TDBGridRowPanelsVz::StartRowPanelColumnMovingInRect(const TRect& ARect, int ColumnIndex) {
    TRowPanelMouseStateVz* m = &FMouse;
    if (FGrid.FTitlePress->Release() >= 0) FGrid.RepaintRow(0);
    FGrid.FGridState = gsColMovingVz;
    m->Moving = true;
    m->MovingColumn = ColumnIndex;
    m->ToMoveColumnIndex = ColumnIndex;
    m->ToMoveInRowLinePos = PanelLineOfVz(FGrid.Columns()->Items(ColumnIndex));
    const TPoint down = FGrid.FMouseTrack->DownPos;
    const TPoint at = FGrid.FMouseTrack->MovePos;
    m->TopLeftCellOffset = TPoint(ARect.Left - down.X, ARect.Top - down.Y);
    m->DragCellRect = TRect(at.X + m->TopLeftCellOffset.X, at.Y + m->TopLeftCellOffset.Y,
                            at.X + m->TopLeftCellOffset.X + ARect.Width(), at.Y + m->TopLeftCellOffset.Y + ARect.Height());
    ShowMoveMarker();
    if (TGridDragBoxVz* box = GetGridDragBox())
        box->StartShow(FGrid.ClientToScreen(TPoint(m->DragCellRect.Left, m->DragCellRect.Top)), ARect.Width(), ARect.Height());
}

void TDBGridRowPanelsVz::TrackRowPanelColumnMoving(int X, int Y) {
    TRowPanelMouseStateVz* m = &FMouse;
    if (!m->Moving) return;
    if (FGrid.GroupPanel()->InPanel(X, Y) && m->MovingColumn >= 0 && m->MovingColumn < FGrid.Columns()->Count()) {
        // Up into the grouping panel: the cell's column is dropped there as a title would be.
        TColumnVz* column = FGrid.Columns()->Items(m->MovingColumn);
        FinishRowPanelColumnMoving(false);
        FGrid.FTitlePress->SetPressedDataCol(-1);
        FGrid.FMouseTrack->MovePos = TPoint(X, Y);
        FGrid.GroupPanel()->DragColumn(column);
        FGrid.StartGroupPanelTitleMoving();
        return;
    }
    const TRect panel = RowPanelTitleOrigin();
    const int pitch = std::max(1, InRowPanelLineHeight() + (FGrid.FOptions.Contains(dgRowLines) ? FGrid.GridLineWidth() : 0));
    const int lastLine = std::max(0, FMasterCellHeight / pitch);
    const int line = std::clamp((Y - panel.Top) / pitch, 0, lastLine);
    const int x = RowPanelLayoutX(X) - panel.Left;
    int target = -1, targetRight = -1;
    for (int i = 0; i < FGrid.Columns()->Count(); ++i) {
        TColumnVz* c = FGrid.Columns()->Items(i);
        if (!c->Visible() || line < PanelLineOfVz(c) || line >= PanelLineOfVz(c) + PanelLinesOfVz(c)) continue;
        const int right = c->RowPlacement().Left + c->RowPlacement().Width;
        if (right < x && right > targetRight) {
            target = i;
            targetRight = right;
        }
    }
    m->DragCellRect = TRect(X + m->TopLeftCellOffset.X, Y + m->TopLeftCellOffset.Y,
                            X + m->TopLeftCellOffset.X + m->DragCellRect.Width(),
                            Y + m->TopLeftCellOffset.Y + m->DragCellRect.Height());
    // Dragged past the side the pointer is heading for: the grid scrolls half a step that way (the
    // panels' end is on the left for right-to-left reading).
    const int step = std::max(1, FGrid.GetHorzScrollStep() / 2);
    const int toEnd = FGrid.UseRightToLeftAlignment() ? -step : step;
    const Int64 pos = FGrid.HorzRolStartVisPos();
    bool scrolled = false;
    if (m->DragCellRect.Right > FGrid.ClientWidth() && X > FGrid.FMouseTrack->MovePos.X - 1 && X >= FGrid.ClientWidth() - 1) {
        FGrid.SetLeftPos(pos + toEnd);
        scrolled = FGrid.HorzRolStartVisPos() != pos;
    } else if (m->DragCellRect.Left < 0 && X <= 0) {
        FGrid.SetLeftPos(pos - toEnd);
        scrolled = FGrid.HorzRolStartVisPos() != pos;
    }
    if (scrolled) {
        FGrid.Invalidate();
        FGrid.SetGridTimer(true, 60);
    } else {
        FGrid.SetGridTimer(false, 0);
        if (TGridDragBoxVz* box = GetGridDragBox())
            box->MoveToFor(FGrid.ClientToScreen(TPoint(m->DragCellRect.Left, m->DragCellRect.Top)));
    }
    if (scrolled || target != m->ToMoveColumnIndex || line != m->ToMoveInRowLinePos) {
        m->ToMoveColumnIndex = target;
        m->ToMoveInRowLinePos = line;
        ShowMoveMarker();
    }
}

void TDBGridRowPanelsVz::FinishRowPanelColumnMoving(bool Drop) {
    if (!FMouse.Moving) return;
    TRowPanelMouseStateVz* m = &FMouse;
    m->Moving = false;
    if (TGridMoveLineVz* line = GetGridMoveLine()) line->Hide();
    if (TGridDragBoxVz* box = GetGridDragBox()) box->Hide();
    FGrid.SetGridTimer(false, 0);
    FGrid.FGridState = gsNormalVz;
    const int from = m->MovingColumn;
    m->MovingColumn = -1;
    if (!Drop || from < 0 || from >= FGrid.Columns()->Count()) return;
    TColumnVz* moved = FGrid.Columns()->Items(from);
    int target = m->ToMoveColumnIndex;
    const int line = m->ToMoveInRowLinePos;
    // Dropped onto its own place: nothing changes.
    if (target == from && line == PanelLineOfVz(moved)) return;
    if (target >= FGrid.Columns()->Count()) target = -1;
    FGrid.Columns()->BeginUpdate();
    try {
        moved->SetInRowLinePos(line);
        int index = 0;
        if (target >= 0) {
            // After the last column that ends no further right than the target.
            const TColumnVzInRowPanelPlacement& t = FGrid.Columns()->Items(target)->RowPlacement();
            const int right = t.Left + t.Width;
            int after = target;
            for (int i = 0; i < FGrid.Columns()->Count(); ++i) {
                const TColumnVzInRowPanelPlacement& p = FGrid.Columns()->Items(i)->RowPlacement();
                if (i != from && p.Left + p.Width <= right) after = std::max(after, i);
            }
            index = from < after ? after : std::min(after + 1, FGrid.Columns()->Count() - 1);
        }
        if (target != from) moved->SetIndex(index);
    } catch (...) {
        FGrid.Columns()->EndUpdate();
        throw;
    }
    FGrid.Columns()->EndUpdate();
    SetInRowPanelCol(moved->Index());
    FGrid.UpdateDesigner();
    FGrid.Invalidate();
}

// The mouse in row panel mode: a press on a cell of a record's panel makes that record and column
// current, a press on a title's cell is a title button (a click sorts), the right and bottom edges
// of the title cells size a column's width or its number of lines, a double click on a right edge
// stretches the cell up to its neighbour, and a cell dragged away moves its column to another
// place of the layout.
#include "grid/dbgrid/rowpanelvz.h"

#include "grid/axis/axisbarbuttonsvz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "grid/axis/placeboxvz.h"
#include "grid/base/dragwinvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/rowpanelmousevz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/rowpanelhostvz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/dbgrid/titlepressvz.h"
#include "platform/db/datasource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A move counts as a drag once the pointer is this far from the press.
constexpr int PanelDragThresholdVz = 3;
// How near another edge a sized edge snaps onto it.
constexpr int PanelSnapDistanceVz = 4;

bool PanelValueCyclingVz(TColumnVz* C) {
    const TAxisBarVzType t = C->GetBarType();
    return t == ctKeyImageList || t == ctCheckboxes;
}

int PanelLineOfVz(TColumnVz* C) { return std::max(0, C->InRowLinePos()); }
int PanelLinesOfVz(TColumnVz* C) { return std::max(1, C->InRowLineHeight()); }

bool PanelIsFilterRowVz(IDBGridRowPanelsHostVz& H, int Row) {
    return Row == H.TopDataOffset() - 1 && H.FilterRowCount() > 0;
}

}  // namespace

// ---- hit tests ---------------------------------------------------------------------------------

TColumnVz* TDBGridRowPanelsVz::GetCellRectInRowPanelAtPos(const TPoint& InCellPos, TRect& ACellRect, bool IncludeLines) {
    ACellRect = TRect();
    const int line = Grid().GridLineWidth();
    const TPoint at(RowPanelInCellX(InCellPos.X), InCellPos.Y);
    for (int i = 0; i < H().Columns()->Count(); ++i) {
        TColumnVz* col = H().Columns()->Items(i);
        if (!col->Visible()) continue;
        // The lines right of and under the cell are its own only when they count.
        TRect r = RowPanelCellRect(col, TRect{0, 0, 0, 0}, false);
        if (IncludeLines && H().ColLines()) r.Right += line;
        if (IncludeLines && H().RowLines()) r.Bottom += line;
        if (at.X >= r.Left && at.X < r.Right && at.Y >= r.Top && at.Y < r.Bottom) {
            ACellRect = r;
            return col;
        }
    }
    return nullptr;
}

int TDBGridRowPanelsVz::RowPanelLayoutX(int X) { return Grid().UseRightToLeftAlignment() ? Grid().ClientWidth() - 1 - X : X; }

TRect TDBGridRowPanelsVz::RowPanelClientRect(const TRect& R) {
    if (!Grid().UseRightToLeftAlignment()) return R;
    const int w = Grid().ClientWidth();
    return TRect(w - R.Right, R.Top, w - R.Left, R.Bottom);
}

TRect TDBGridRowPanelsVz::RowPanelTitleOrigin() {
    return Grid().GridRectToScreenRect(TGridRect{H().IndicatorOffset(), 0, H().IndicatorOffset(), 0}, false, false);
}

TColumnVz* TDBGridRowPanelsVz::RowPanelColumnAt(int X, int Y, TRect* ACellRect) {
    const TGridCoord cell = Grid().MouseCoord(X, Y);
    if (cell.X < H().IndicatorOffset() || cell.Y < 0 || cell.Y >= Grid().RowCount() || PanelIsFilterRowVz(H(), cell.Y)) return nullptr;
    const TRect panel = Grid().GridRectToScreenRect(TGridRect{cell.X, cell.Y, cell.X, cell.Y}, false, false);
    const bool title = cell.Y < H().TitleRowCount();
    TColumnVz* col = GetColumnInRowPanelAtPos(TPoint(X - RowPanelClientRect(panel).Left, Y - panel.Top), title);
    if (col && ACellRect) *ACellRect = RowPanelCellRect(col, panel, !title);
    return col;
}

void TDBGridRowPanelsVz::InvalidateRowPanelCell(int ARow, TColumnVz* Column) {
    if (!Column || !Column->Visible() || !Grid().HandleAllocated()) return;
    const int col = H().IndicatorOffset();
    TRect r = RowPanelCellRect(Column, Grid().GridRectToScreenRect(TGridRect{col, ARow, col, ARow}, false, false),
                               ARow >= H().TitleRowCount());
    const int line = Grid().GridLineWidth();
    if (H().ColLines()) r.Right += line;
    if (H().RowLines()) r.Bottom += line;
    Grid().TWinControl::InvalidateRect(RowPanelClientRect(r));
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
void PanelStretchColumnVz(IDBGridRowPanelsHostVz& H, int MasterCellWidth, TColumnVz* Col) {
    TDBGridColumnsVz* cols = H.Columns();
    const TColumnVzInRowPanelPlacement& p = Col->RowPlacement();
    const int line = H.ColLines() ? H.Control().GridLineWidth() : 0;
    const int edge = p.Left + p.Width + line;
    int limit = MasterCellWidth;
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
    if (H().HeldCellButton() || !Column || Column->CellButtons()->Count() == 0) return false;
    TRect cell;
    if (RowPanelColumnAt(X, Y, &cell) != Column) return false;
    const TGridCoord at = Grid().MouseCoord(X, Y);
    // The buttons are placed as the cell is painted: past the tree area and the detail sign,
    // inside a raised frame.
    if (Column == H().FirstVisibleColumn())
        cell.Left = std::min(cell.Right, cell.Left + H().TreeAreaWidthOfRow(at.Y - H().TopDataOffset()) + H().RowDetailPanelSignWidth());
    if (Grid().IsCellDraw3D(at.X, at.Y, TGridDrawState())) {
        if (H().Flat()) cell = TRect(cell.Left + 1, cell.Top + 1, cell.Right, cell.Bottom);
        else cell = TRect(cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1);
    }
    TInCellPlaceBoxVz* box = Grid().CellPlaceBox(at.X, at.Y, Column, TSize(cell.Width(), cell.Height()));
    const TPoint p(RowPanelLayoutX(X) - cell.Left, Y - cell.Top);
    for (int i = 1; i < box->ChildCount(); ++i) {
        TInCellPlaceBoxVz* child = box->ChildItems(i);
        auto* b = dynamic_cast<TCellButtonVz*>(child->Control());
        if (!b || !child->CtrlClientRect().Contains(p)) continue;
        // The button gets client terms as in the ordinary cells: mirrored for right-to-left.
        const TRect cr = RowPanelClientRect(cell);
        TRect br = child->CtrlClientRect();
        if (Grid().UseRightToLeftAlignment()) br = TRect(cell.Width() - br.Right, br.Top, cell.Width() - br.Left, br.Bottom);
        H().HoldCellButton(b, at, TCellButtonMouseParamsVz{at, cr, br, false, true});
        Grid().RepaintCell(at.X, at.Y);
        bool handled = false;
        b->InCellMouseDown(H().HeldCellButtonParams(), mbLeft, Shift, X - cr.Left - br.Left, Y - cr.Top - br.Top, handled);
        // The button went with the press (an application deleted it), or a menu took the release.
        if (H().HeldCellButton() == b && b->DropdownMenu() && b->WaitingForRepress(at)) {
            H().ReleaseCellButton();
            Grid().RepaintCell(at.X, at.Y);
        }
        return true;
    }
    return false;
}

// ---- press, move, release ----------------------------------------------------------------------

bool TDBGridRowPanelsVz::RowPanelMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!H().RowPanelMode()) return false;
    TRowPanelMouseStateVz* m = &FMouse;
    const TGridCoord cell = Grid().MouseCoord(X, Y);
    if (cell.X < H().IndicatorOffset() || cell.Y < 0 || cell.Y >= Grid().RowCount() || PanelIsFilterRowVz(H(), cell.Y)) return false;
    if (!Grid().ComponentState().Contains(csDesigning) && Grid().CanFocus() && !Grid().Focused()) {
        // The grid's OnEnter handler may free it, these panels with it (a window closed by it):
        // the press ends there.
        const TWeakRef<TCustomDBAxisGridVz> entered(&Grid());
        Grid().SetFocus();
        if (!entered || !Grid().Focused()) return true;
    }
    TGridStateVz sizing = gsNormalVz;
    int index = -1, pos = 0, ofs = 0;
    H().DetectSizingAt(X, Y, sizing, index, pos, ofs);
    if (sizing != gsNormalVz) {
        if (Button == mbLeft && Shift.Contains(ssDouble)) {
            if (sizing == gsColSizingVz && index >= 0) PanelStretchColumnVz(H(), FMasterCellWidth, H().Columns()->Items(index));
            H().ControlMouseDown(Button, Shift, X, Y);
            return true;
        }
        m->SizingDown = TPoint(X, Y);
        m->SizingShift = Shift.Contains(ssShift);
        H().BaseGridMouseDown(Button, Shift, X, Y);  // the base grid sizes
        return true;
    }
    H().MouseTrack().Press(TPoint(X, Y), Shift);
    H().TitlePress().SetPressedDataCol(-1);
    m->PressedRow = -1;
    m->PressedCycling = false;
    TRect r;
    TColumnVz* column = RowPanelColumnAt(X, Y, &r);

    if (cell.Y < H().TitleRowCount()) {
        if (Button != mbLeft || !column || cell.Y != 0) return true;
        H().TitlePress().SetPressedDataCol(column->Index(), column->ID());
        bool enabled = column->Title()->TitleButton();
        if (enabled) {
            // The check's handler may free the grid or the column (the columns built anew): the
            // press ends there.
            const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
            const int columnID = column->ID();
            H().CheckButton(column->Index(), enabled);
            if (!alive || !H().Columns()->FindItemID(columnID)) return true;
        }
        if (enabled && !Grid().ComponentState().Contains(csDesigning)) {
            H().TitlePress().Press(cell.X, column->Index(), column->ID());
            Grid().RepaintRow(0);
        }
        H().ControlMouseDown(Button, Shift, X, Y);
        return true;
    }
    if (!Grid().DataLink() || !Grid().DataLink()->Active()) return false;
    if (H().GroupingWorks()) {
        // Group rows and group footers keep their own handling.
        TGroupDataTreeNodeVz* node = H().GroupDataNodeOfRow(cell.Y - H().TopDataOffset());
        if (node && node->NodeType() != dntDataSetRecordVz) return false;
    }
    TDataSet* ds = Grid().DataLink()->DataSet();
    const bool wasCurrent = cell.Y == Grid().Row() && column && column->Index() == H().SelectedIndex();
    // A handler of the write, the post or the column's exit may free the grid (a window closed by
    // it), these panels with it: the press ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    H().PostCellEdit();
    if (!alive) return true;
    Grid().HideEdit();
    if (column) H().TitlePress().SetPressedDataCol(column->Index(), column->ID());
    // The record under the pointer, not the one as many rows away from where the record being
    // left lands once posted.
    if (cell.Y != Grid().Row()) {
        const int columnID = column ? column->ID() : -1;
        H().MoveToRow(cell.Y);
        // The post's handlers may have reopened the table and so built the columns anew: the
        // press goes on with the column now under the pointer.
        if (!alive || Grid().ComponentState().Contains(csDestroying) || !Grid().DataLink() || !Grid().DataLink()->Active())
            return true;
        if (column && !H().Columns()->FindItemID(columnID)) {
            column = RowPanelColumnAt(X, Y, &r);
            H().TitlePress().SetPressedDataCol(column ? column->Index() : -1, column ? column->ID() : -1);
        }
    }
    if (column) H().SelectDataColumn(column->Index());
    if (!alive) return true;
    if (Button == mbLeft && H().SelectsRows()) {
        // A mark that comes or goes is told to the application, whose handler may free the grid.
        if (Shift.Contains(ssCtrl)) {
            H().SelectedRows()->SetCurrentRowSelected(!H().SelectedRows()->CurrentRowSelected());
        } else {
            H().SelectedRows()->Clear();
            if (!alive) return true;
            H().SelectedRows()->SetCurrentRowSelected(true);
        }
        if (!alive) return true;
    }
    if (Button == mbLeft && column) {
        if (RowPanelPressCellButton(column, Shift, X, Y)) {
            H().TitlePress().SetPressedDataCol(-1);  // the button's press: no drag, no click on the cell
        } else if (PanelValueCyclingVz(column)) {
            m->PressedRow = Grid().Row();
            m->PressedCycling = true;
        } else if ((wasCurrent || H().AlwaysShowEditor()) && !Shift.Contains(ssShift) &&
                   !Shift.Contains(ssCtrl) && !ds->IsEmpty()) {
            Grid().ShowEditor();
        }
    }
    H().ControlMouseDown(Button, Shift, X, Y);
    return true;
}

bool TDBGridRowPanelsVz::RowPanelMouseMove(TShiftState Shift, int X, int Y) {
    if (!H().RowPanelMode()) return false;
    TRowPanelMouseStateVz* m = &FMouse;
    H().MouseTrack().MovePos = TPoint(X, Y);
    if (m->Moving) {
        TrackRowPanelColumnMoving(X, Y);
        return true;
    }
    if (Grid().GridState() != gsNormalVz || H().InOwnMouseMode()) return false;
    // A held title button: the pressed look follows the pointer.
    if (H().TitlePress().Held()) {
        TColumnVz* col = RowPanelColumnAt(X, Y);
        if (H().TitlePress().FollowPointer(Grid().MouseCoord(X, Y).Y == 0 && col && col->Index() == H().TitlePress().PressedDataCol()))
            Grid().RepaintRow(0);
    }
    const bool far = H().MouseTrack().PastThreshold(X, Y, PanelDragThresholdVz);
    const int pressed = H().TitlePress().PressedDataCol();
    if (Shift.Contains(ssLeft) && pressed >= 0 && pressed < H().Columns()->Count() && H().TitleRowCount() > 0 &&
        (H().ColumnMove() || Grid().ComponentState().Contains(csDesigning)) && far) {
        StartRowPanelColumnMoving(pressed);
        return true;
    }
    return H().TitlePress().Held();
}

bool TDBGridRowPanelsVz::RowPanelMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!H().RowPanelMode()) return false;
    TRowPanelMouseStateVz* m = &FMouse;
    // A handler of the release (the mouse-up, a title button's, the sorting's, the data set's of a
    // stepped value) may free the grid, and these panels with it (a window closed by it): the
    // release ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    if (H().HeldCellButton()) {
        H().BaseGridMouseUp(Button, Shift, X, Y);  // the held button takes the release
        return true;
    }
    if (m->Moving) {
        if (H().InGroupPanel(X, Y)) {
            TrackRowPanelColumnMoving(X, Y);  // becomes a drop into the grouping panel
            return false;
        }
        // A level's box dragged out ungroups: the grouping's change handler may free the grid.
        FinishRowPanelColumnMoving(true);
        if (!alive) return true;
        H().TitlePress().SetPressedDataCol(-1);
        H().ControlMouseUp(Button, Shift, X, Y);
        return true;
    }
    if (H().InOwnMouseMode()) return false;  // the grouping panel's and the selections' own
    const TGridStateVz state = Grid().GridState();
    if ((state == gsColSizingVz || state == gsRowSizingVz) && H().SizingIndex() >= 0 && H().SizingIndex() < H().Columns()->Count()) {
        H().EndSizing();
        TColumnVz* col = H().Columns()->Items(H().SizingIndex());
        const bool alone = m->SizingShift;
        m->SizingShift = false;
        if (state == gsRowSizingVz) {
            const int h = std::max(1, InRowPanelLineHeight());
            const double lines = double(h * PanelLinesOfVz(col) + Y - m->SizingDown.Y) / h;
            const int n = int(std::nearbyint(lines));  // halves to even
            if (n > 0) PanelApplyLinesVz(H().Columns(), col, n, alone);
        } else {
            int dx = X - m->SizingDown.X;
            if (Grid().UseRightToLeftAlignment()) dx = -dx;
            int w = col->Width() + dx;
            // A right edge that ends up near another cell's right edge goes onto it.
            const TColumnVzInRowPanelPlacement& p = col->RowPlacement();
            const int right = p.Left + p.Width + dx;
            int best = PanelSnapDistanceVz;
            for (int i = 0; i < H().Columns()->Count(); ++i) {
                TColumnVz* c = H().Columns()->Items(i);
                if (c == col || !c->Visible()) continue;
                const int other = c->RowPlacement().Left + c->RowPlacement().Width;
                if (std::abs(other - right) < best) {
                    best = std::abs(other - right);
                    w = col->Width() + dx + (other - right);
                }
            }
            if (w > 1) PanelApplyWidthVz(H().Columns(), col, w, alone);
        }
        Grid().UpdateDesigner();
        H().ControlMouseUp(Button, Shift, X, Y);
        return true;
    }
    if (H().TitlePress().Held()) {
        TColumnVz* col = RowPanelColumnAt(X, Y);
        const int pressed = H().TitlePress().PressedDataCol();
        const int pressedID = H().TitlePress().PressedColumnID();
        // A column freed or moved while the button was held leaves another column at its place,
        // which was never pressed.
        const bool counts = X >= 0 && Y >= 0 && X < Grid().ClientWidth() && Y < Grid().ClientHeight() && Grid().MouseCoord(X, Y).Y == 0 &&
                            col && col->Index() == pressed && col->ID() == pressedID;
        H().TitlePress().Release();
        H().TitlePress().SetPressedDataCol(-1);
        Grid().RepaintRow(0);
        H().ControlMouseUp(Button, Shift, X, Y);
        if (!alive || !counts) return true;
        // Unlike the ordinary titles, any column sorts here: the centre decides what it can do.
        const int columnID = col->ID();
        H().TitleBtnClick(pressed, col);
        // The handler may have taken the column away (freed it, or reopened the table and so built
        // the columns anew): the click ends with it.
        if (!alive || Grid().ComponentState().Contains(csDestroying) || !H().Columns()->FindItemID(columnID)) return true;
        const bool ctrl = Shift.Contains(ssCtrl);
        H().TitlePress().TitleClicked(ctrl);
        if (H().AutoSortMarking()) col->Title()->SetNextSortMarkerValue(ctrl);
        if (!ctrl) H().SortMarkingChanged();
        // Sorting may reopen the table and so build the columns anew: no click for one that went.
        if (!alive || Grid().ComponentState().Contains(csDestroying) || !H().Columns()->FindItemID(columnID)) return true;
        H().TitleClick(col);
        return true;
    }
    const int pressed = H().TitlePress().PressedDataCol();
    const int pressedID = H().TitlePress().PressedColumnID();
    const bool cycling = m->PressedCycling;
    const int pressedRow = m->PressedRow;
    H().TitlePress().SetPressedDataCol(-1);
    m->PressedCycling = false;
    m->PressedRow = -1;
    if (pressed < 0 || pressed >= H().Columns()->Count()) return false;
    H().ControlMouseUp(Button, Shift, X, Y);
    if (!alive) return true;
    TColumnVz* col = RowPanelColumnAt(X, Y);
    if (Button != mbLeft || col != H().Columns()->Items(pressed) || col->ID() != pressedID ||
        Grid().MouseCoord(X, Y).Y != Grid().Row())
        return true;
    const int columnID = col->ID();
    if (cycling && pressedRow == Grid().Row() && !col->DblClickNextVal() && !Shift.Contains(ssDouble)) {
        // A step the field refuses takes back the edit it began.
        TBarWriteScopeVz scope(Grid().DataLink()->DataSet(), Grid().DataLink(), &Grid());
        try {
            if (col->CanModify(true)) col->SetNextFieldValue(Shift.Contains(ssShift) ? -1 : 1);
        } catch (...) {
            scope.TakeBack();
            throw;
        }
    }
    // The data set's handlers of the new value may have built the columns anew.
    if (!alive || Grid().ComponentState().Contains(csDestroying) || !H().Columns()->FindItemID(columnID)) return true;
    H().CellClick(col);
    return true;
}

// ---- dragging a column -------------------------------------------------------------------------

void TDBGridRowPanelsVz::StartRowPanelColumnMoving(int ColumnIndex) {
    if (ColumnIndex < 0 || ColumnIndex >= H().Columns()->Count()) return;
    TRect r;
    TColumnVz* under = RowPanelColumnAt(H().MouseTrack().DownPos.X, H().MouseTrack().DownPos.Y, &r);
    if (under != H().Columns()->Items(ColumnIndex))
        r = RowPanelCellRect(H().Columns()->Items(ColumnIndex), RowPanelTitleOrigin(), false);
    StartRowPanelColumnMovingInRect(RowPanelClientRect(r), ColumnIndex);
}

void TDBGridRowPanelsVz::ShowMoveMarker() {
    TCustomDBAxisGridVz* G = &Grid();
    TRowPanelMouseStateVz* M = &FMouse;
    const TRect panel = RowPanelTitleOrigin();
    const int pitch = InRowPanelLineHeight() + (H().RowLines() ? G->GridLineWidth() : 0);
    int x = 0;
    if (M->ToMoveColumnIndex >= 0 && M->ToMoveColumnIndex < H().Columns()->Count()) {
        const TColumnVzInRowPanelPlacement& p = H().Columns()->Items(M->ToMoveColumnIndex)->RowPlacement();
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
    if (H().TitlePress().Release() >= 0) Grid().RepaintRow(0);
    H().SetGridState(gsColMovingVz);
    m->Moving = true;
    m->MovingColumn = ColumnIndex;
    m->ToMoveColumnIndex = ColumnIndex;
    m->ToMoveInRowLinePos = PanelLineOfVz(H().Columns()->Items(ColumnIndex));
    const TPoint down = H().MouseTrack().DownPos;
    const TPoint at = H().MouseTrack().MovePos;
    m->TopLeftCellOffset = TPoint(ARect.Left - down.X, ARect.Top - down.Y);
    m->DragCellRect = TRect(at.X + m->TopLeftCellOffset.X, at.Y + m->TopLeftCellOffset.Y,
                            at.X + m->TopLeftCellOffset.X + ARect.Width(), at.Y + m->TopLeftCellOffset.Y + ARect.Height());
    ShowMoveMarker();
    if (TGridDragBoxVz* box = GetGridDragBox())
        box->StartShow(Grid().ClientToScreen(TPoint(m->DragCellRect.Left, m->DragCellRect.Top)), ARect.Width(), ARect.Height());
}

void TDBGridRowPanelsVz::TrackRowPanelColumnMoving(int X, int Y) {
    TRowPanelMouseStateVz* m = &FMouse;
    if (!m->Moving) return;
    if (H().InGroupPanel(X, Y) && m->MovingColumn >= 0 && m->MovingColumn < H().Columns()->Count()) {
        // Up into the grouping panel: the cell's column is dropped there as a title would be.
        TColumnVz* column = H().Columns()->Items(m->MovingColumn);
        FinishRowPanelColumnMoving(false);
        H().TitlePress().SetPressedDataCol(-1);
        H().MouseTrack().MovePos = TPoint(X, Y);
        H().DragColumnToGroupPanel(column);
        return;
    }
    const TRect panel = RowPanelTitleOrigin();
    const int pitch = std::max(1, InRowPanelLineHeight() + (H().RowLines() ? Grid().GridLineWidth() : 0));
    const int lastLine = std::max(0, FMasterCellHeight / pitch);
    const int line = std::clamp((Y - panel.Top) / pitch, 0, lastLine);
    const int x = RowPanelLayoutX(X) - panel.Left;
    int target = -1, targetRight = -1;
    for (int i = 0; i < H().Columns()->Count(); ++i) {
        TColumnVz* c = H().Columns()->Items(i);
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
    const int step = std::max(1, Grid().GetHorzScrollStep() / 2);
    const int toEnd = Grid().UseRightToLeftAlignment() ? -step : step;
    const Int64 pos = Grid().HorzRolStartVisPos();
    bool scrolled = false;
    if (m->DragCellRect.Right > Grid().ClientWidth() && X > H().MouseTrack().MovePos.X - 1 && X >= Grid().ClientWidth() - 1) {
        Grid().SetLeftPos(pos + toEnd);
        scrolled = Grid().HorzRolStartVisPos() != pos;
    } else if (m->DragCellRect.Left < 0 && X <= 0) {
        Grid().SetLeftPos(pos - toEnd);
        scrolled = Grid().HorzRolStartVisPos() != pos;
    }
    if (scrolled) {
        Grid().Invalidate();
        Grid().SetGridTimer(true, 60);
    } else {
        Grid().SetGridTimer(false, 0);
        if (TGridDragBoxVz* box = GetGridDragBox())
            box->MoveToFor(Grid().ClientToScreen(TPoint(m->DragCellRect.Left, m->DragCellRect.Top)));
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
    Grid().SetGridTimer(false, 0);
    H().SetGridState(gsNormalVz);
    const int from = m->MovingColumn;
    m->MovingColumn = -1;
    if (!Drop || from < 0 || from >= H().Columns()->Count()) {
        H().ColumnDragEnded(false);
        return;
    }
    TColumnVz* moved = H().Columns()->Items(from);
    int target = m->ToMoveColumnIndex;
    const int line = m->ToMoveInRowLinePos;
    // Dropped onto its own place: nothing changes (but a level's box dragged out still ungroups).
    if (target == from && line == PanelLineOfVz(moved)) {
        H().ColumnDragEnded(true);
        return;
    }
    if (target >= H().Columns()->Count()) target = -1;
    H().Columns()->BeginUpdate();
    try {
        moved->SetInRowLinePos(line);
        int index = 0;
        if (target >= 0) {
            // After the last column that ends no further right than the target.
            const TColumnVzInRowPanelPlacement& t = H().Columns()->Items(target)->RowPlacement();
            const int right = t.Left + t.Width;
            int after = target;
            for (int i = 0; i < H().Columns()->Count(); ++i) {
                const TColumnVzInRowPanelPlacement& p = H().Columns()->Items(i)->RowPlacement();
                if (i != from && p.Left + p.Width <= right) after = std::max(after, i);
            }
            index = from < after ? after : std::min(after + 1, H().Columns()->Count() - 1);
        }
        if (target != from) moved->SetIndex(index);
    } catch (...) {
        H().Columns()->EndUpdate();
        throw;
    }
    H().Columns()->EndUpdate();
    SetInRowPanelCol(moved->Index());
    // A level's box dragged out: its column shows at the place it was let go. The grouping's change
    // handler may free the grid (a window closed by it): the drop ends there.
    const TWeakRef<TCustomDBAxisGridVz> alive(&Grid());
    H().ColumnDragEnded(true);
    if (!alive) return;
    Grid().UpdateDesigner();
    Grid().Invalidate();
}

// Moving inside row panels: the column current inside a panel, the neighbours of a column in the
// panel's layout (left, right, above, below, the next tab stop), the cursor keys stepping cell to
// cell and the in-place editor placed over the current column's data cell.
#include "grid/dbgrid/rowpanelvz.h"

#include "grid/axis/dbaxisgridvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/rowpanelhostvz.h"
#include "platform/db/datasource.h"

#include <algorithm>

// ---- neighbours in the layout ------------------------------------------------------------------

namespace {

bool NavPanelCandidateVz(TColumnVz* C, TColumnVz* For, bool OnlyEditable) {
    return C != For && C->Visible() && (!OnlyEditable || C->CanEditCell());
}

// Two horizontal spans overlap when either one starts inside the other.
bool NavSpansOverlapVz(const TColumnVzInRowPanelPlacement& A, const TColumnVzInRowPanelPlacement& B) {
    auto inside = [](int X, const TColumnVzInRowPanelPlacement& S) { return X >= S.Left && X < S.Left + std::max(1, S.Width); };
    return inside(A.Left, B) || inside(B.Left, A);
}

}  // namespace

TColumnVz* TDBGridColumnsVz::GetNextHorzColumn(TColumnVz* ForColumn, bool GoForward, bool OnlyEditable,
                                               bool WrapLines) {
    if (!ForColumn) return nullptr;
    const TColumnVzInRowPanelPlacement& f = ForColumn->RowPlacement();
    TColumnVz* best = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TColumnVz* c = Items(i);
        if (!NavPanelCandidateVz(c, ForColumn, OnlyEditable)) continue;
        const TColumnVzInRowPanelPlacement& p = c->RowPlacement();
        if (p.Top != f.Top) continue;
        if (GoForward) {
            if (p.DataCellLeft > f.DataCellLeft && (!best || p.Left < best->RowPlacement().Left)) best = c;
        } else if (p.Left < f.Left && (!best || p.Left > best->RowPlacement().Left)) {
            best = c;
        }
    }
    if (best || !WrapLines) return best ? best : ForColumn;
    // Past the end of its line: the first column of the next line down (going forward) or the last
    // one of the next line up (going back), in reading order.
    for (int i = 0; i < Count(); ++i) {
        TColumnVz* c = Items(i);
        if (!NavPanelCandidateVz(c, ForColumn, OnlyEditable)) continue;
        const TColumnVzInRowPanelPlacement& p = c->RowPlacement();
        if (GoForward ? p.Top <= f.Top : p.Top >= f.Top) continue;
        if (!best) {
            best = c;
            continue;
        }
        const TColumnVzInRowPanelPlacement& b = best->RowPlacement();
        if (GoForward ? (p.Top < b.Top || (p.Top == b.Top && p.Left < b.Left))
                      : (p.Top > b.Top || (p.Top == b.Top && p.Left > b.Left)))
            best = c;
    }
    return best ? best : ForColumn;
}

TColumnVz* TDBGridColumnsVz::GetNextVertColumn(TColumnVz* ForColumn, bool GoForward) {
    if (!ForColumn) return nullptr;
    const TColumnVzInRowPanelPlacement& f = ForColumn->RowPlacement();
    TColumnVz* ref = FUpDownBaseColumn ? FUpDownBaseColumn : ForColumn;
    TColumnVz* best = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TColumnVz* c = Items(i);
        if (!NavPanelCandidateVz(c, ForColumn, false) || !NavSpansOverlapVz(c->RowPlacement(), ref->RowPlacement()))
            continue;
        const TColumnVzInRowPanelPlacement& p = c->RowPlacement();
        if (GoForward ? p.Top <= f.Top + f.Height : p.Top >= f.Top) continue;
        if (!best) {
            best = c;
            continue;
        }
        const TColumnVzInRowPanelPlacement& b = best->RowPlacement();
        if (GoForward ? (p.Top < b.Top || (p.Top == b.Top && p.Left < b.Left))
                      : (p.Top > b.Top || (p.Top == b.Top && p.Left < b.Left)))
            best = c;
    }
    return best ? best : ForColumn;
}

namespace {

// Follows Up (or Down) from a column until it stops; each step goes strictly up (or down), so the
// walk ends within the number of columns.
TColumnVz* NavWalkVertVz(TDBGridColumnsVz* Cols, TColumnVz* Column, bool Down) {
    for (int guard = 0; Column && guard <= Cols->Count(); ++guard) {
        TColumnVz* next = Cols->GetNextVertColumn(Column, Down);
        if (next == Column) break;
        Column = next;
    }
    return Column;
}

}  // namespace

TColumnVz* TDBGridColumnsVz::GetTopColumn(TColumnVz* Column) { return NavWalkVertVz(this, Column, false); }

TColumnVz* TDBGridColumnsVz::GetBottomColumn(TColumnVz* Column) { return NavWalkVertVz(this, Column, true); }

// ---- the current column inside the panel -------------------------------------------------------

void TDBGridRowPanelsVz::SetInRowPanelCol(int Index) {
    if (Index == FInRowPanelCol) return;
    // The editor's text belongs to the column it was opened for: it goes there before the move.
    const bool editing = H().RowPanelMode() && Grid().IsEditorVisible();
    if (editing) Grid().HideEdit();
    ScrollInRowPanelColIntoView(Index);
    FInRowPanelCol = Index;
    if (H().Columns()) H().Columns()->SetUpDownBaseColumn(nullptr);
    if (!H().RowPanelMode()) return;
    if (editing || H().AlwaysShowEditor()) {
        H().ReloadInplaceEditor();  // placed for a new cell: its text is loaded and selected
    }
    if (Grid().HandleAllocated()) Grid().RepaintRow(Grid().Row());
}

void TDBGridRowPanelsVz::ScrollInRowPanelColIntoView(int Index) {
    if (!Grid().HandleAllocated() || !H().RowPanelMode() || !H().Columns() || Index < 0 || Index >= H().Columns()->Count()) return;
    TGridAxisDataVz* axis = Grid().HorzAxis();
    const TColumnVzInRowPanelPlacement& p = H().Columns()->Items(Index)->RowPlacement();
    const Int64 v = Grid().HorzRolStartVisPos();
    const int client = axis->RolClientLen();
    const int left = p.DataCellLeft, right = p.DataCellLeft + p.DataCellWidth;
    Int64 target = v;
    if (right > v + client) {
        target = right - client + (H().ColLines() ? Grid().GridLineWidth() : 0);
        if (p.DataCellWidth > client) target = left;
    } else if (left < v) {
        target = left;
    }
    if (target != v) Grid().SetLeftPos(target);
}

TRect TDBGridRowPanelsVz::RowPanelEditorRect(int ACol, int ARow) {
    const int sel = H().SelectedIndex();
    if (sel < 0) return TRect();
    TColumnVz* column = H().Columns()->Items(sel);
    const TRect panel = Grid().GridRectToScreenRect(TGridRect{ACol, ARow, ACol, ARow}, false, false);
    TRect r = RowPanelCellRect(column, panel, true);
    if (column == H().FirstVisibleColumn()) r.Left += H().TreeAreaWidthOfRow(ARow - H().TopDataOffset()) + H().RowDetailPanelSignWidth();
    r.Left += column->GetCellEditorLeftMargin();
    r.Right -= column->GetCellEditorRightMargin();
    if (r.Right < r.Left) r.Right = r.Left;
    // Never over the titles or the filter row.
    int fixedBottom = 0;
    for (int i = 0; i < H().TopDataOffset() && i < Grid().RowCount(); ++i) fixedBottom += Grid().RowHeights(i) + Grid().GridLineWidth();
    if (r.Top < fixedBottom) r.Top = std::min(fixedBottom, r.Bottom);
    if (Grid().UseRightToLeftAlignment()) {
        const int w = Grid().ClientWidth();
        r = TRect(w - r.Right, r.Top, w - r.Left, r.Bottom);
    }
    return r;
}

// ---- the cursor keys ---------------------------------------------------------------------------

bool TDBGridRowPanelsVz::RowPanelNavKeyDown(Word Key, TShiftState Shift, const std::function<void()>& StepRow) {
    if (!H().RowPanelMode() || H().Settings()->NavKeysNavigationType() != rpntCellToCellVz || !H().Columns()) return false;
    const int sel = H().SelectedIndex();
    if (sel < 0) return false;
    TDBGridColumnsVz* cols = H().Columns();
    TColumnVz* current = cols->Items(sel);
    auto select = [this](TColumnVz* C) {
        if (C) H().SelectDataColumn(C->Index());
    };
    switch (Key) {
        case VK_LEFT:
        case VK_RIGHT:
            select(cols->GetNextHorzColumn(current, Key == VK_RIGHT, false, false));
            return true;
        case VK_UP:
        case VK_DOWN: {
            const bool down = Key == VK_DOWN;
            // Repeated Up and Down keep to the column the walk started from.
            TColumnVz* base = cols->UpDownBaseColumn() ? cols->UpDownBaseColumn() : current;
            cols->SetUpDownBaseColumn(base);
            TColumnVz* target = cols->GetNextVertColumn(current, down);
            const int rowBefore = Grid().Row();
            const TBookmark before = Grid().DataLink()->DataSet()->Bookmark();
            const bool atEdge = down ? H().Eof() : H().Bof();
            if (target != current || atEdge) {
                select(target);
            } else {
                // Past the panel's edge: into the next record's panel at the far side.
                cols->SetUpDownBaseColumn(base);
                select(down ? cols->GetTopColumn(target) : cols->GetBottomColumn(target));
                cols->SetUpDownBaseColumn(base);
                if (StepRow) StepRow();
                TDataSet* ds = Grid().DataLink()->DataSet();
                const bool moved = Grid().Row() != rowBefore || ds->CompareBookmarks(ds->Bookmark(), before) != 0 ||
                                   ds->State() == dsInsert;
                if (!moved) select(target);
            }
            cols->SetUpDownBaseColumn(base);
            return true;
        }
        default: return false;
    }
}

// The cell, column, row and row-select check box under the mouse: which cells follow the mouse,
// what the grid remembers of the spot under it and which cells and rows it repaints when the spot
// changes (a whole row with row highlighting), so that painting can show the hot spot.
#include "grid/dbgrid/dbgridvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "platform/gui/forms.h"

namespace {
// The arrow strip of the indicator, right of the row-select check box.
constexpr int HotTrackIndicatorArrowWidthVz = 11;
}  // namespace

bool TCustomDBGridVz::IsCellHotTrackable(int ACol, int ARow) {
    if (FOptionsVz.Contains(dghHotTrack)) return ACol >= 0 && ARow >= 0;
    if (ACol >= 0 && ARow >= 0) {
        // The filter buttons of titles, and the indicator's marks and check boxes.
        if (FSTFilter && FSTFilter->Visible() && FSTFilter->Location() == stflInTitleFilterVz &&
            ARow == TitleRowCount() - 1)
            return true;
        if (FIndicatorOffset > 0 && ACol == 0) return true;
    }
    return TCustomDBAxisGridVz::IsCellHotTrackable(ACol, ARow);
}

TColumnVz* TCustomDBGridVz::HotTrackAxisBar() { return FHotColumn; }

bool TCustomDBGridVz::IsTitleFillThemed() {
    return FTitleParams->GetActualFillStyle() == cfstThemedVz && ThemesEnabledVz();
}

int TCustomDBGridVz::HotTrackEditButton() { return FHotEditButton; }

int TCustomDBGridVz::RowselCheckboxesWidth() {
    if (!FIndicatorOptions.Contains(gioShowRowselCheckboxesVz) || !HandleAllocated()) return 0;
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(Font());
    c->Font()->SetSize(Font()->Size() - 1);
    return c->TextWidth(u"0"_S) + CheckBoxSizeVz().cx;
}

TRect TCustomDBGridVz::RowselCheckboxRect(int ARow) {
    TRect r = CellRect(0, ARow);
    if (FIndicatorOptions.Contains(gioShowRowIndicatorVz)) r.Right -= HotTrackIndicatorArrowWidthVz;
    r.Left = std::max(r.Left, r.Right - RowselCheckboxesWidth());
    return r;
}

void TCustomDBGridVz::UpdateHotTrackInfo(int X, int Y) {
    FGroupPanel->HotTrack(X, Y);
    if (UpdateLock() > 0) {
        TCustomDBAxisGridVz::UpdateHotTrackInfo(X, Y);
        return;
    }
    const TGridCoord old = HotTrackCell();
    TColumnVz* const oldColumn = FHotColumn;
    FHotColumn = nullptr;
    TCustomDBAxisGridVz::UpdateHotTrackInfo(X, Y);
    const TGridCoord cell = HotTrackCell();
    const bool valid = cell.X >= 0 && cell.Y >= 0 && cell.X < ColCount() && cell.Y < RowCount();

    // The row-select check box in the indicator of a data row.
    const bool inIndicator = valid && FIndicatorOffset > 0 && cell.X == 0;
    if (inIndicator && cell.Y >= TopDataOffset() && FIndicatorOptions.Contains(gioShowRowselCheckboxesVz)) {
        const TRect box = RowselCheckboxRect(cell.Y);
        const int button = X >= box.Left && X < box.Right && Y >= box.Top && Y < box.Bottom ? 0 : -1;
        if (button != FHotEditButton) {
            FHotEditButton = button;
            RepaintCell(cell.X, cell.Y);
        }
    } else if (cell != old || !valid || inIndicator) {
        FHotEditButton = -1;
    } else if (cell.X >= FIndicatorOffset && Screen->Cursor() == crDefault) {
        // Within one cell: the filter button of a title or of the filter row under the pointer
        // (not while a busy or drag cursor stands over everything).
        const int dataCol = GridColToDataCol(cell.X);
        TColumnVz* column = dataCol >= 0 && dataCol < Columns()->Count() ? Columns()->Items(dataCol) : nullptr;
        const TRect r = CellRect(cell.X, cell.Y);
        const int button = GetCellButtonIndexAtPos(cell.X, cell.Y, Y - r.Top, X - r.Left, column);
        if (button != FHotEditButton) {
            FHotEditButton = button;
            RepaintCell(cell.X, cell.Y);
        }
    }
    if (valid && cell.X >= FIndicatorOffset && RowPanelMode()) {
        // Inside a panel the hot column is the one under the pointer; it changes within one cell,
        // and only the cells it leaves and enters are painted again.
        FHotColumn = FRowPanels->RowPanelColumnAt(X, Y);
        if (FHotColumn != oldColumn && cell == old) {
            FRowPanels->InvalidateRowPanelCell(cell.Y, oldColumn);
            FRowPanels->InvalidateRowPanelCell(cell.Y, FHotColumn);
        }
    } else if (valid && cell.X >= FIndicatorOffset) {
        const int dataCol = GridColToDataCol(cell.X);
        if (dataCol >= 0 && dataCol < Columns()->Count()) FHotColumn = Columns()->Items(dataCol);
    }

    // Filter buttons shown while the mouse is anywhere on the titles come and go with it.
    if (FOptions.Contains(dgTitles) && FSTFilter && FSTFilter->Visible() &&
        FSTFilter->Location() == stflInTitleFilterVz && FSTFilter->FilterButtonDrawTime() == fbdtWhenRowHotVz &&
        (old.Y == 0) != (cell.Y == 0))
        InvalidateTitle();

    // A highlighted row follows the mouse as a whole.
    const bool rowsHighlighted = FOptionsVz.Contains(dghRowHighlight) || FOptions.Contains(dgRowSelect);
    const bool sideChanged = (old.X >= 0 && old.X < FIndicatorOffset) != (cell.X >= 0 && cell.X < FIndicatorOffset);
    if (FOptionsVz.Contains(dghHotTrack) && rowsHighlighted && (old.Y != cell.Y || sideChanged)) {
        if (old.Y >= TopDataOffset() && old.Y < RowCount()) RepaintRow(old.Y);
        if (cell.Y >= TopDataOffset() && cell.Y < RowCount()) RepaintRow(cell.Y);
    }
}

void TCustomDBGridVz::HotColumnLayoutChanged() {
    // A column of the panels hidden, freed or moved under a still pointer: the hot column is the
    // one that now lies under it, at once, not when the pointer next moves; the cells it leaves and enters are
    // painted again.
    const TGridCoord cell = HotTrackCell();
    if (!RowPanelMode() || !HandleAllocated() || cell.X < FIndicatorOffset || cell.Y < 0 || GridState() != gsNormalVz)
        return;
    TColumnVz* const hot = FRowPanels->RowPanelColumnAt(FMouseMovePos.X, FMouseMovePos.Y);
    if (hot == FHotColumn) return;
    TColumnVz* const old = FHotColumn;
    FHotColumn = hot;
    FRowPanels->InvalidateRowPanelCell(cell.Y, old);
    FRowPanels->InvalidateRowPanelCell(cell.Y, hot);
}

// The spot under the mouse: which column and button are hot, which cells and rows are painted again
// when the spot changes (a whole row with row highlighting), and how a data cell on the hot row is
// lit.
#include "grid/dbgrid/hottrackfeaturevz.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/graphutilsvz.h"

#include <algorithm>

namespace {
// The arrow strip of the indicator, right of the row-select check box.
constexpr int HotTrackIndicatorArrowWidthVz = 11;
}  // namespace

IDBGridHotTrackHostVz::~IDBGridHotTrackHostVz() = default;

TDBGridHotTrackVz::TDBGridHotTrackVz(std::unique_ptr<IDBGridHotTrackHostVz> Host) : FHost(std::move(Host)) {}

TDBGridHotTrackVz::~TDBGridHotTrackVz() = default;

TRect TDBGridHotTrackVz::RowselCheckboxRect(int ARow) {
    TRect r = H().CellRect(0, ARow);
    if (H().RowIndicatorShown()) r.Right -= HotTrackIndicatorArrowWidthVz;
    r.Left = std::max(r.Left, r.Right - H().RowselCheckboxesWidth());
    return r;
}

void TDBGridHotTrackVz::Track(int X, int Y) {
    const TGridCoord old = H().HotTrackCell();
    TColumnVz* const oldColumn = FHotColumn;
    FHotColumn = nullptr;
    H().TrackHotCell(X, Y);
    const TGridCoord cell = H().HotTrackCell();
    const bool valid = cell.X >= 0 && cell.Y >= 0 && cell.X < H().ColCount() && cell.Y < H().RowCount();
    const int indicator = H().IndicatorOffset();

    // The row-select check box in the indicator of a data row.
    const bool inIndicator = valid && indicator > 0 && cell.X == 0;
    if (inIndicator && cell.Y >= H().TopDataOffset() && H().RowselCheckboxesShown()) {
        const TRect box = RowselCheckboxRect(cell.Y);
        const int button = X >= box.Left && X < box.Right && Y >= box.Top && Y < box.Bottom ? 0 : -1;
        if (button != FHotEditButton) {
            FHotEditButton = button;
            H().RepaintCell(cell.X, cell.Y);
        }
    } else if (cell != old || !valid || inIndicator) {
        FHotEditButton = -1;
    } else if (cell.X >= indicator && H().PointerIsPlain()) {
        // Within one cell: the filter button of a title or of the filter row under the pointer
        // (not while a busy or drag cursor stands over everything).
        TColumnVz* column = H().GridColumn(cell.X);
        const TRect r = H().CellRect(cell.X, cell.Y);
        const int button = H().CellButtonIndexAtPos(cell.X, cell.Y, Y - r.Top, X - r.Left, column);
        if (button != FHotEditButton) {
            FHotEditButton = button;
            H().RepaintCell(cell.X, cell.Y);
        }
    }
    if (valid && cell.X >= indicator && H().RowPanelMode()) {
        // Inside a panel the hot column is the one under the pointer; it changes within one cell,
        // and only the cells it leaves and enters are painted again.
        FHotColumn = H().RowPanelColumnAt(X, Y);
        if (FHotColumn != oldColumn && cell == old) {
            H().InvalidateRowPanelCell(cell.Y, oldColumn);
            H().InvalidateRowPanelCell(cell.Y, FHotColumn);
        }
    } else if (valid && cell.X >= indicator) {
        FHotColumn = H().GridColumn(cell.X);
    }

    // Filter buttons shown while the mouse is anywhere on the titles come and go with it.
    if (H().TitleFilterButtonsFollowMouse() && (old.Y == 0) != (cell.Y == 0)) H().InvalidateTitle();

    // A highlighted row follows the mouse as a whole.
    const bool rowsHighlighted = H().RowHighlight() || H().RowSelect();
    const bool sideChanged = (old.X >= 0 && old.X < indicator) != (cell.X >= 0 && cell.X < indicator);
    if (H().HotTrackCells() && rowsHighlighted && (old.Y != cell.Y || sideChanged)) {
        const int top = H().TopDataOffset();
        if (old.Y >= top && old.Y < H().RowCount()) H().RepaintRow(old.Y);
        if (cell.Y >= top && cell.Y < H().RowCount()) H().RepaintRow(cell.Y);
    }
}

void TDBGridHotTrackVz::LayoutChanged() {
    // A column of the panels hidden, freed or moved under a still pointer: the hot column is the
    // one that now lies under it, at once, not when the pointer next moves; the cells it leaves
    // and enters are painted again.
    const TGridCoord cell = H().HotTrackCell();
    if (!H().RowPanelMode() || !H().AtRest() || cell.X < H().IndicatorOffset() || cell.Y < 0) return;
    const TPoint at = H().MouseMovePos();
    TColumnVz* const hot = H().RowPanelColumnAt(at.X, at.Y);
    if (hot == FHotColumn) return;
    TColumnVz* const old = FHotColumn;
    FHotColumn = hot;
    H().InvalidateRowPanelCell(cell.Y, old);
    H().InvalidateRowPanelCell(cell.Y, hot);
}

void TDBGridHotTrackVz::ColumnDeleting(TColumnVz* Column) {
    if (FHotColumn == Column) FHotColumn = nullptr;
}

void TDBGridHotTrackVz::DataCellColor(int DataCol, int DataRow, TColor& AColor) {
    if (!H().HotTrackCells() || DataRow < 0) return;
    const TGridCoord hot = H().HotTrackCell();
    const int row = H().DataRowToGridRow(DataRow);
    // A record's panel is one grid cell: the cell under the mouse is the panel's hot column.
    const bool panels = H().RowPanelMode();
    const int col = panels ? hot.X : H().DataColToGridCol(DataCol);
    if (hot.Y != row || hot.X < H().IndicatorOffset() || !H().IsCellHotTrackable(col, row)) return;
    const bool underMouse = panels ? FHotColumn && H().ColumnDataCol(FHotColumn) == DataCol : col == hot.X;
    const TColor own = AColor;
    const TColor lit = MixAndLightenColor(own, H().SelectionColor(), true);
    const bool rowSelect = H().RowSelect();
    if (H().RowHighlight() || rowSelect) {
        // The whole row is lit; the cell under the mouse stands out brighter than its neighbours.
        AColor = !underMouse || rowSelect ? BlendColorsVz(lit, own, 170.667) : lit;
    } else if (underMouse) {
        AColor = lit;
    }
}

// How transparent the data grid draws the buttons inside its cells.
#include "grid/dbgrid/dbgridvz.h"

int TCustomDBGridVz::GetEditButtonTransparency(const TGridCoord& Cell) {
    if (ComponentState().Contains(csDesigning)) return 30;
    const bool focused = Focused() || ContainsFocus();
    const bool currentRow = Cell.Y == Row() && (Cell.X == Col() || OptionsVz().Contains(dghRowHighlight));
    if (focused && currentRow && !IsFilterEditModeActive()) return 0;
    if (Cell.X >= 0 && Cell.Y >= 0 && HotTrackCell() == Cell) return 30;
    return 80;
}

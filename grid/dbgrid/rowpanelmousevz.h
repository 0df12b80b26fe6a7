// What the mouse is doing in row panel mode: the sizing of one cell of the layout (the base grid
// keeps the sizing state and line position) and a column dragged to another place of the layout.
#pragma once

#include "platform/gui/types.h"

struct TRowPanelMouseStateVz {
    // Sizing: the press point and whether Shift was held (only the pressed cell changes).
    TPoint SizingDown;
    bool SizingShift = false;
    // The press on a data cell: its grid row (value-cycling columns step on the release there).
    int PressedRow = -1;
    bool PressedCycling = false;
    // Dragging a column: the column, the one it goes after (-1: at the start of the line) and the
    // line; the offset of the dragged cell's corner from the pointer and the cell on the screen.
    int MovingColumn = -1;
    int ToMoveColumnIndex = -1;
    int ToMoveInRowLinePos = 0;
    TPoint TopLeftCellOffset;
    TRect DragCellRect;
    bool Moving = false;
};

// A title button held by the mouse and the sort marking that title clicks make, an object the data
// grid owns. A press on a title whose button is enabled holds it until the release; the title
// shows pressed while the pointer stays over it, and a release there is a click that sorts. Clicks
// with Ctrl held collect several sort markers: the sorting waits until Ctrl is released or the grid
// loses the focus. The columns with a sort marker are kept here in sort order (the grid publishes
// them as SortMarkedColumns, and the column titles keep them up to date).
#pragma once

#include "grid/dbgrid/columnslistvz.h"

class TDBGridColumnsVz;

class TDBGridTitlePressVz {
public:
    // ---- the held title button
    // A title's button pressed: the grid column of its cell, the column's index (-1 for the
    // indicator's title) and the column's ID (-1 for none). It shows pressed at once.
    void Press(int GridCol, int DataCol, int ColumnID = -1);
    // Whether a title button is held, and its grid column (-1 when none is).
    bool Held() const { return FPressedCol >= 0; }
    int PressedCol() const { return FPressedCol; }
    // The column the press took: a held title's, or in row panel mode also a data cell's (the
    // column a drag moves). -1 when none.
    int PressedDataCol() const { return FPressedDataCol; }
    // The ID of the column whose title was pressed, -1 when none: a column freed or moved while the
    // button is held leaves another column at the pressed place, which the release does not click.
    int PressedColumnID() const { return FPressedColumnID; }
    void SetPressedDataCol(int DataCol, int ColumnID = -1) {
        FPressedDataCol = DataCol;
        FPressedColumnID = ColumnID;
    }
    // The pressed look follows the pointer over the held title or off it; true when it changed
    // (the title is to be repainted).
    bool FollowPointer(bool Over);
    // Whether the title of a grid column (ShowsPressed) or of a column (ShowsColumnPressed, the
    // row panels' titles) shows pressed.
    bool ShowsPressed(int GridCol) const { return Held() && FPressedLook && GridCol == FPressedCol; }
    bool ShowsColumnPressed(int DataCol) const { return Held() && FPressedLook && DataCol == FPressedDataCol; }
    // Lets the button go (a release, a drag that moves the column, a cancelled mode); the grid
    // column whose title is to be repainted, -1 when none was held. The pressed column stays.
    int Release();

    // ---- sort marking
    // A title click: with Ctrl the markers collect until EndSortMarking, without it the sorting
    // is applied at once by the grid.
    void TitleClicked(bool Ctrl) { FSortMarking = Ctrl; }
    bool SortMarking() const { return FSortMarking; }
    // Ctrl released or the focus gone: true once for a marking that was collecting (the grid sorts).
    bool EndSortMarking();
    // The columns with a sort marker, in sort order.
    TColumnsVzList& SortMarkedColumns() { return FSortMarkedColumns; }
    const TColumnsVzList& SortMarkedColumns() const { return FSortMarkedColumns; }
    // Rebuilt from the titles' sort indexes (the columns whose index is above 0, by that index).
    void RebuildSortMarkedColumns(TDBGridColumnsVz* Columns);
    // Multi-sort marking turned off: every sort-marked column but the first loses its marker,
    // from the last to the second (each title takes itself off the list).
    void KeepFirstSortMarker();

private:
    int FPressedCol = -1;
    int FPressedDataCol = -1;
    int FPressedColumnID = -1;
    bool FPressedLook = false;
    bool FSortMarking = false;
    TColumnsVzList FSortMarkedColumns;
};

// What the selection sees of a data grid: its data, its columns, its reactions to a change of the
// selection, and the cells (grid and client rectangles) a selection covers.
#pragma once

#include "grid/dbgrid/selectionfeaturevz.h"
#include "platform/gui/messages.h"
#include "platform/gui/types.h"

#include <cstdlib>

class TCustomDBGridVz;

class TDBGridSelectionHostVz : public ISelectionFeatureHostVz {
public:
    explicit TDBGridSelectionHostVz(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    ~TDBGridSelectionHostVz() override = default;
    TDBGridSelectionHostVz(const TDBGridSelectionHostVz&) = delete;
    TDBGridSelectionHostVz& operator=(const TDBGridSelectionHostVz&) = delete;

    TDBGridVzSelection* SelSelection() override;
    TBookmarkListVz* SelSelectedRows() override;
    TDataSet* SelDataSet() override;
    bool SelDataLinkActive() override;
    bool SelDestroying() override;
    int SelColumnCount() override;
    ISelectionColumnVz* SelColumn(int Index) override;
    void SelSelectionChanged() override;
    // Repaints what shows the change: the whole grid, the current row, a column, what the
    // rectangle covered and covers now (across the whole row when it grows from one cell), the
    // in-place editor for a new kind.
    void SelChanged(const TSelChangeVz& Change) override;
    // The editor is shown again after a Clear (dgAlwaysShowEditor).
    void SelCleared() override;
    void SelRowsItemChanged(const TBookmark& Item, TListNotification Action) override;
    TGridRect SelGridRect(const TSelRangeVz& Range) override;
    IMemTableVz* SelMemTable() override;
    int SelCompareRows(const TBookmark& A, const TBookmark& B) override;
    std::vector<int> SelShownRanks() override;
    // A grouped grid goes on with the row it showed at the current one, or below it, or above.
    void SelDeleteRows(const std::function<void()>& DeleteRecords) override;
    bool SelMultiSelect() override;
    bool SelRowSelect() override;
    bool SelClearsOnMove() override;
    bool SelReadRowIsGroupFooter() override;
    void SelDropped() override;

private:
    int CompareRows(const TBookmark& A, const TBookmark& B) const;
    void RepaintRectangle(const TDBCell& OldAnchor, const TDBCell& OldShift, const TDBCell& Anchor, const TDBCell& Shift);
    // The cells of the selected records among the rows the grid can place.
    TGridRect SelectedRowsGridRect();
    TGridRect CellsGridRect(int LeftCol, int RightCol, const TBookmark& Top, const TBookmark& Bottom);
    // The client rectangle of a rectangle from A to B (empty when it cannot be placed).
    TRect ClientRectOf(const TDBCell& A, const TDBCell& B);
    TCustomDBGridVz* FGrid;  // owner
};

// Which of two records the grid shows first (-1, 0, 1): the data set's bookmark order, or, in a
// grouped grid over a memory table, the order of the rows group by group (a record of a shut group
// where the tree lists it).
int CompareShownRowsVz(TCustomDBGridVz* Grid, const TBookmark& A, const TBookmark& B);
// Where the grid shows its records in an order of its own (grouped): each record's place in that
// order, by its index in the grid's memory table (-1: none). Empty otherwise.
std::vector<int> ShownRanksVz(TCustomDBGridVz* Grid);

// The mouse's press and the selection drag that follows it, an object the grid owns: where the
// press was, with which keys, and where the pointer last moved (the title button, the row panels
// and the grouping panel read them too); whether the press drags a rectangle of cells (data
// tracking) or a range of records (the indicator, or a row-select grid), with the pointer and the
// keys of the drag's last move, from which the scrolling timer goes on while the pointer is
// outside the data; a press dispatched in automatic drag mode and a selected cell pressed in it,
// whose next move drags the selection to another control; the check-box or image-list cell
// pressed, whose value the release on it steps; and the column whose title the press was on, a
// release on which is a click on that title.
struct TDBGridMouseTrackVz {
    TPoint DownPos;
    TPoint MovePos;
    TShiftState StartShift;
    bool DataTracking = false;
    bool IndicatorPressed = false;
    TPoint DragPos;
    TShiftState DragShift;
    bool AutoDrag = false;
    bool SelectedCellPressed = false;
    TGridCoord PressedCell{-1, -1};
    int TitlePressedDataCol = -1;
    // The ID of the column of the pressed title or cell: another column moved to its place is not it.
    int PressedColumnID = -1;
    // The last left press was the second of a double click: its release clicks no cell link again.
    bool DoublePressed = false;

    // A new press: where and with which keys; no cell or title is pressed yet.
    void Press(const TPoint& P, TShiftState Shift) {
        DownPos = MovePos = DragPos = P;
        StartShift = Shift;
        PressedCell = TGridCoord{-1, -1};
        TitlePressedDataCol = -1;
        PressedColumnID = -1;
    }
    // Whether a selection drag is under way.
    bool Tracking() const { return DataTracking || IndicatorPressed; }
    // The pointer is farther than Threshold pixels from the press, across or down.
    bool PastThreshold(int X, int Y, int Threshold) const {
        return std::abs(X - DownPos.X) > Threshold || std::abs(Y - DownPos.Y) > Threshold;
    }
    // A move of the drag: where the scrolling timer goes on from.
    void DragMoved(const TPoint& P, TShiftState Shift) {
        DragPos = P;
        DragShift = Shift;
    }
    // The drag ends (a release, a press on an edit button, a cancelled mode); whether one was
    // under way.
    bool EndTracking() {
        const bool was = Tracking();
        DataTracking = IndicatorPressed = false;
        return was;
    }
};

// The selection as a feature of the data grid: it owns what is selected (the marked records, the
// selection of records, a rectangle, columns or everything, grid/dbmodel/gridselectvz.h), which
// kinds the grid allows, and a Shift range of records being extended; it answers the grid's cell
// tests and drops or clears the selection when the grid asks. The grid owns one and forwards its
// own members of the selection here; the feature sees the grid only through the host the grid
// gives it (ISelectionFeatureHostVz, implemented in selectionhostvz.cpp).
#pragma once

#include "grid/dbmodel/gridselectvz.h"

#include <memory>

// What the selection feature asks of its grid beyond what the selection itself asks.
class ISelectionFeatureHostVz : public ISelectionHostGridVz {
public:
    ~ISelectionFeatureHostVz() override;
    // The grid's options: several records or cells may be selected (dgMultiSelect), the grid
    // selects whole rows (dgRowSelect), a move without Shift clears the selection
    // (dghClearSelection).
    virtual bool SelMultiSelect() = 0;
    virtual bool SelRowSelect() = 0;
    virtual bool SelClearsOnMove() = 0;
    // The row being read for painting is a group footer row, which shows no record.
    virtual bool SelReadRowIsGroupFooter() = 0;
    // A selection was dropped: the grid repaints what showed it, the in-place editor among it.
    virtual void SelDropped() = 0;
};

// A range of records being extended with Shift (by the arrows or by presses in the indicator):
// whether one is being extended, the record it started at, whether that record was selected
// before, and whether the range unselects what it reaches (Ctrl, or a grid that keeps its
// selection) rather than selects it.
struct TDBGridRecordRangeVz {
    bool Selecting = false;
    TBookmark Anchor;
    bool AnchorSelected = false;
    bool AntiSelection = false;
    // What a record the range reaches becomes, and what one it leaves behind (stepping back
    // toward the anchor) goes back to.
    bool ReachedValue() const { return AntiSelection ? !AnchorSelected : true; }
    bool LeftValue() const { return AntiSelection && AnchorSelected; }
};

class TDBGridSelectionFeatureVz {
public:
    explicit TDBGridSelectionFeatureVz(std::unique_ptr<ISelectionFeatureHostVz> Host);
    ~TDBGridSelectionFeatureVz();
    TDBGridSelectionFeatureVz(const TDBGridSelectionFeatureVz&) = delete;
    TDBGridSelectionFeatureVz& operator=(const TDBGridSelectionFeatureVz&) = delete;

    // ---- the state
    // The marked records and the selection exist from MakeSelection (once the grid is built) to
    // Release (as it goes); nullptr outside.
    void MakeSelection();
    void Release();
    TBookmarkListVz* SelectedRows() const { return FSelectedRows.get(); }
    TDBGridVzSelection* Selection() const { return FSelection.get(); }
    TDBGridRecordRangeVz* Range() { return &FRange; }
    ISelectionFeatureHostVz* Host() const { return FHost.get(); }
    TDBGridVzAllowedSelections AllowedSelections() const { return FAllowedSelections; }
    // Narrowing the set drops a selection of a kind it no longer holds.
    void SetAllowedSelections(TDBGridVzAllowedSelections Value);
    // gstNon always; the others need a multi-select grid and the allowed set, rectangles and
    // columns also a grid that does not select whole rows.
    bool IsSelectionTypeAllowed(TDBGridVzSelectionType Kind) const;

    // ---- dropping it
    // Clears the selection when a move clears it, and ends a Shift range.
    void ClearIfAllowed();
    // Drops every kind of selection and the Shift range, repainting the grid when one was there.
    void Reset();

    // ---- the cell tests
    // Whether the data cell of column DataCol being painted (in the record being read) is selected.
    bool DataCellSelectedForPaint(int DataCol);
    // A cell outside the data rows (InIndicator: in the indicator column) counts as selected when
    // everything is, or when its column is among the selected columns; a cell in them
    // (InDataRows) only when everything is.
    bool OutsideDataCellSelected(bool InIndicator, bool InDataRows, int DataCol);
    // A cell in the data rows: the indicator by the marked records, a data cell by the selection.
    bool DataRowCellSelected(bool InIndicator, const TBookmark& Bookmark, int DataCol);

    // ---- a Shift range of records, one step at a time over the data set's current record
    // Before a step in direction Dir (1 down, -1 up): without Extending the selection is cleared
    // as a move clears it; else a range starts at the current record, or, stepping back toward
    // its anchor, the record left goes back to its state from before the range (when OnRecordRow:
    // the row shows the record). Answers whether the record reached by the step is to be marked.
    bool RangeBeforeStep(bool Extending, int Dir, bool OnRecordRow);
    // After the step: the record reached is marked as the range marks (when it is to be and
    // OnRecordRow).
    void RangeAfterStep(bool Reached, bool OnRecordRow);

private:
    std::unique_ptr<ISelectionFeatureHostVz> FHost;
    TDBGridVzAllowedSelections FAllowedSelections{gstRecordBookmarks, gstRectangle, gstColumns, gstAll};
    TOwned<TBookmarkListVz> FSelectedRows;
    TOwned<TDBGridVzSelection> FSelection;
    TDBGridRecordRangeVz FRange;
};

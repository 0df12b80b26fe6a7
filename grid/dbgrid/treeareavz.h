// The tree area of a data grid over an in-memory table viewed as a tree, as a feature of the grid:
// one 18-pixel step per node level at the left of the first visible column, painted with the tree
// lines and the node's expand button, and the presses and keys that expand or collapse a node. The
// grid owns one and forwards its own members of the tree area here; the area reaches the grid
// through the host the grid gives it (treeareahostvz.h).
#pragma once

#include "grid/dbgrid/treeareahostvz.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/types.h"

#include <memory>

class TCanvas;

class TDBGridTreeAreaVz {
public:
    // One tree level's step, in pixels.
    static constexpr int StepWidth = 18;

    // The grid that gives the host owns this feature and outlives it.
    explicit TDBGridTreeAreaVz(std::unique_ptr<IDBGridTreeAreaHostVz> Host);
    ~TDBGridTreeAreaVz();
    TDBGridTreeAreaVz(const TDBGridTreeAreaVz&) = delete;
    TDBGridTreeAreaVz& operator=(const TDBGridTreeAreaVz&) = delete;

    // The grid shows an in-memory table viewed as a tree (and no grouping).
    bool Active() const;
    // A step a level of the node being read; 0 when the table is not viewed as a tree.
    int AreaWidth() const;
    // The area's width in a data row, read for that row; 0 outside tree mode.
    int AreaWidthOfRow(int DataRow) const;
    // Paints the area at the left of ARect for the row being read, in the grid's colour; the rest
    // of the cell.
    TRect DrawCell(const TRect& ARect) const;
    // Paints the steps and the node's element (LinesOnly: the lines that run on, no button);
    // the right end of the area.
    int Draw(TCanvas* C, const TRect& ARect, bool LinesOnly, bool WithRowLines) const;
    // Whether the point lies in a data row's area; unless CheckOnly, a point on the node's button
    // expands or collapses it (a press on a line step is taken and does nothing else).
    bool MouseDown(int X, int Y, bool CheckOnly);
    // Expands or collapses the node of a data row (the current record follows a collapse).
    void SetRowExpanded(int DataRow, bool Expanded);
    bool RowExpanded(int DataRow) const;

private:
    std::unique_ptr<IDBGridTreeAreaHostVz> FHost;
};

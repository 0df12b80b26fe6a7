// What the data grid's row detail panel needs of the grid it opens in: the grid as the control it
// is built on (its window, canvas, cells, rows and data link), the panel's settings, the layout
// facts in front of the first column's data (group indent, tree area) and below the rows (footers),
// the records read for painting, and the row panels' hit test of a record's cells. The grid gives
// its detail panel one.
#pragma once

#include "grid/dbgrid/rowshostvz.h"
#include "platform/gui/graphics.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/types.h"

#include <memory>

class TCustomDBAxisGridVz;
class TCustomDBGridVz;
class TDBGridColumnsVz;
class TColumnVz;
class TRowDetailPanelVz;
class TGroupDataTreeNodeVz;
class TCanvas;
class TFont;

class IDBGridRowDetailHostVz : public IDBGridRowsHostVz, public IDBGridRowPanelPointHostVz {
public:
    ~IDBGridRowDetailHostVz() override;

    // ---- the grid
    virtual TDBGridColumnsVz* Columns() = 0;
    // The panel's settings (nil while the grid is made or freed).
    virtual TRowDetailPanelVz* Settings() = 0;
    // Whether a row has a detail panel: the grid's OnCheckRowHaveDetailPanel may say no (or yes).
    virtual void CheckRowHaveDetailPanel(bool& Has) = 0;
    // Draws an expand button (tree element Kind) in the grid's tree glyph style and reading (its
    // DrawTreeElementMirrored).
    virtual void DrawTreeButton(TCanvas* C, const TRect& ARect, int Kind) = 0;
    // The background of a data row's sign in the first visible column: the grid's colour, or the
    // highlight the grid's rules give that column's cell in State (Font may take its colour).
    virtual TColor SignBackColor(int DataRow, TGridDrawState State, TFont* Font) = 0;

    // ---- its layout
    virtual int IndicatorOffset() = 0;
    // A record row's standard height, without an open panel.
    virtual int StdDefaultRowHeight() = 0;
    // The height a data row has of its own, without an open panel: the standard one, or the height
    // of its wrapped text or of its group row.
    virtual int DataRowOwnHeight(int DataRow) = 0;
    virtual int ExtraFirstColumnWidth() = 0;
    virtual bool TreeViewMode() = 0;
    // The footer rows at the grid's bottom, which the panel never covers.
    virtual int FullFooterRowCount() = 0;

    // ---- its records
    virtual bool DataSetActive() = 0;
    virtual bool IsCurrentDataRow(int DataRow) = 0;
    virtual TGroupDataTreeNodeVz* GroupDataNodeOfRow(int DataRow) = 0;
};

// The host a data grid gives its row detail panel (detailpanelgridvz.cpp).
std::unique_ptr<IDBGridRowDetailHostVz> NewDBGridRowDetailHostVz(TCustomDBGridVz& Grid);

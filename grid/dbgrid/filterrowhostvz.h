// What the data grid's filter row needs of the grid it stands in: the grid as the control it is
// built on (its window, focus, cells, current cell and record), its columns and filter settings,
// the few options and layout facts the row follows, and the grid's own members the row calls, so
// that a descendant's overrides of them still take part. The grid gives its filter row one.
#pragma once

#include "platform/gui/graphics.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/types.h"
#include "platform/rtl/system.h"

#include <memory>

class TCustomDBAxisGridVz;
class TCustomDBGridVz;
class TDBGridColumnsVz;
class TSTDBGridVzFilter;
class IDBGridCenterHostVz;
class TInplaceFilterEditVz;
class TBookmarkListVz;
class TColumnVz;
class TSTColumnFilterVz;
class TStrings;
class TFont;
class TCanvas;
class TDBGridVzStyle;
class TDBGridMultiTitleNodeVz;
enum TGridCellFillStyleVz : int;
struct TDBGridDrawFixedStateVz;

class IDBGridFilterRowHostVz {
public:
    virtual ~IDBGridFilterRowHostVz();

    // ---- the grid
    // The grid as a control: window, focus, canvas, cells, the current cell and the data link.
    virtual TCustomDBAxisGridVz& Control() = 0;
    virtual TDBGridColumnsVz* Columns() = 0;
    // The grid's filter-row settings (nil while it is made), and the grid as the filter models and
    // the behaviour centre see it.
    virtual TSTDBGridVzFilter* Settings() = 0;
    virtual IDBGridCenterHostVz* FilterModels() = 0;

    // ---- its options
    virtual bool RowSelect() = 0;
    virtual bool AlwaysShowEditor() = 0;
    // Tab moves between cells.
    virtual bool TabsMove() = 0;
    // Entering the filter row drops the selected records.
    virtual bool ClearsSelection() = 0;
    // The selected records, nil when there are none kept.
    virtual TBookmarkListVz* SelectedRows() = 0;

    // ---- its layout
    virtual int IndicatorOffset() = 0;
    virtual int TitleRowCount() = 0;
    virtual int FilterRowCount() = 0;
    virtual int GridColToDataCol(int ACol) = 0;
    // In the row panel layout the filter cells stand as the panel places them.
    virtual bool RowPanelMode() = 0;
    virtual TRect RowPanelFilterCellRect(int DataCol) = 0;
    virtual int RowPanelFilterColAt(int X, int Y) = 0;

    // ---- its titles, where the filter buttons stand when the filter is in the titles
    virtual bool ShowsTitles() = 0;
    virtual bool ColLines() = 0;
    virtual bool RowLines() = 0;
    // Titles drawn raised: the filter button keeps to the title's box.
    virtual bool Fixed3DTitles() = 0;
    virtual TColor TitleColor() = 0;
    // The leaf of a column while multi-level titles are shown, else nil.
    virtual TDBGridMultiTitleNodeVz* ShownTitleLeaf(int DataCol) = 0;
    // The filter button in a title cell, and whether P lies on it.
    virtual bool GetTitleFilterButtonRect(const TPoint& P, TRect CellRect, TRect& ButtonRect) = 0;
    // The titles in the row panel layout: the title panel, the column at a point in it (taken from
    // the panel's left edge on the screen), a layout rectangle in client coordinates and a column's
    // cell.
    virtual TRect RowPanelTitleOrigin() = 0;
    virtual TColumnVz* GetColumnInRowPanelAtPos(const TPoint& InCellPos, bool IsTitleTypeCell) = 0;
    virtual TRect RowPanelClientRect(const TRect& R) = 0;
    virtual TRect RowPanelCellRect(TColumnVz* Column, const TRect& Panel, bool Data) = 0;

    // ---- its painting
    // The grid's own style, nil when it paints in the default one.
    virtual TDBGridVzStyle* Style() = 0;
    // A cell outside the data counts as selected when everything or its column is, and takes the
    // highlight colours of its area then.
    virtual bool IsCellMultiSelected(int ACol, int ARow, int DataCol) = 0;
    virtual void GetCellHighlightColors(int ACol, int ARow, TFont* AFont, TColor& AColor, bool Selected) = 0;
    // The titles' fill is the desktop theme's header section; the fixed-cell look of the other
    // filter-row cells then follows it: their 3D frame, the titles' fill style and colour.
    virtual bool IsTitleFillThemed() = 0;
    virtual bool IsCellDraw3D(int ACol, int ARow, TGridDrawState State) = 0;
    virtual TGridCellFillStyleVz TitleFillStyle() = 0;
    // The style's fixed-cell background (there is a Style) of the grid's cell in ARect.
    virtual void DrawFixedCellBackground(TCanvas* C, TDBGridDrawFixedStateVz& State, TGridDrawState DrawState,
                                         const TRect& ARect) = 0;

    // ---- what the grid does for the row (overridable members of the grid)
    virtual TInplaceFilterEditVz* CreateFilterEditor() = 0;
    virtual void FillSTFilterListValues(TSTColumnFilterVz* Filter, TStrings* Items) = 0;
    virtual void InternalApplyFilter() = 0;
    virtual void DefaultApplyFilter() = 0;
    // Runs the grid's OnApplyFilter; false when it has none.
    virtual bool RunApplyFilterEvent() = 0;
    virtual void ClearFilter() = 0;
    virtual void SortMarkingChanged() = 0;
    // The sums of the grid's sum list are counted again, where it is active (the footers after a
    // filter was applied).
    virtual void RecalcSums() = 0;
};

// The host a data grid gives its filter row (filterrowgridvz.cpp).
std::unique_ptr<IDBGridFilterRowHostVz> NewDBGridFilterRowHostVz(TCustomDBGridVz& Grid);

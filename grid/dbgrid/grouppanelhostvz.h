// What the grouping panel above the data grid's titles needs of the grid it stands in: the grid as
// the control it is built on (its window, canvas, fonts, top margin), its columns, grouping object
// and filter settings, the grid's mouse operation and press, the title look the boxes copy, and the
// grid's own members the panel calls, so that a descendant's overrides of them still take part. The
// grid gives its grouping panel one.
#pragma once

#include "platform/gui/graphics.h"
#include "platform/gui/types.h"

#include <memory>

class TCustomDBAxisGridVz;
class TCustomDBGridVz;
class TDBGridColumnsVz;
class TColumnVz;
class TDBGridVzDataGroupsVz;
class TSTDBGridVzFilter;
class TDBGridFilterRowVz;
class TDBGridTitleParamsVz;
class TDBGridVzStyle;
class TDBGridTitlePressVz;
struct TDBGridMouseTrackVz;
class TFont;
class TCustomImageList;

// The grid's mouse operation as the panel sees it: none, a panel box held down, a box or a column
// title being dragged over the panel, or an operation of the grid's own.
enum class TGroupPanelMouseStateVz { Idle, BoxDown, Moving, Other };

class IDBGridGroupPanelHostVz {
public:
    virtual ~IDBGridGroupPanelHostVz();

    // ---- the grid
    // The grid as a control: window, canvas, font, top margin, grid state, paint lock.
    virtual TCustomDBAxisGridVz& Control() = 0;
    virtual TDBGridColumnsVz* Columns() = 0;
    // The grouping object whose active levels the panel shows (nil while the grid is made or goes).
    virtual TDBGridVzDataGroupsVz* DataGrouping() = 0;
    // The filter-row settings (nil while the grid is made or goes) and the filter row, whose title
    // filter form a box's filter button opens.
    virtual TSTDBGridVzFilter* FilterSettings() = 0;
    virtual TDBGridFilterRowVz* FilterRow() = 0;

    // ---- the grid's mouse
    virtual TGroupPanelMouseStateVz MouseState() = 0;
    virtual void SetMouseState(TGroupPanelMouseStateVz Value) = 0;
    // The press and the pointer's last place; the held title button and its data column.
    virtual TDBGridMouseTrackVz& MouseTrack() = 0;
    virtual TDBGridTitlePressVz& TitlePress() = 0;
    // The data column whose title the grid is moving along the titles (-1: none).
    virtual int MovingTitleDataCol() = 0;

    // ---- its look and layout
    virtual TFont* TitleFont() = 0;
    virtual int TitleRowHeight() = 0;
    // The titles' colour, lines and sort marker style, which the boxes take on.
    virtual TDBGridTitleParamsVz* TitleParams() = 0;
    // The images the titles pick theirs from (nil when none), which the boxes show as well.
    virtual TCustomImageList* TitleImages() = 0;
    virtual TDBGridVzStyle* Style() = 0;
    // Titles drawn raised.
    virtual bool Fixed3DTitles() = 0;
    // The height the search panel takes at the grid's top (0 when it stands elsewhere or is hidden).
    virtual int SearchPanelHeight() = 0;
    // The filter button in a title box, and whether P lies on it.
    virtual bool GetTitleFilterButtonRect(const TPoint& P, TRect CellRect, TRect& ButtonRect) = 0;
    // The top margin painted as the grid paints it without a panel.
    virtual void DrawPlainTopOutBoundary(const TRect& ARect) = 0;

    // ---- what the grid does for the panel (overridable members of the grid)
    virtual bool UpdateTopIndent() = 0;
    virtual void StartGroupPanelTitleMoving() = 0;
    virtual void CheckButton(int DataCol, bool& Enabled) = 0;
    virtual void TitleBtnClick(int DataCol, TColumnVz* Column) = 0;
    // Every mouse operation of the grid given up.
    virtual void CancelMode() = 0;
    // The grid's own column move given up, the panel's drag left alone (a title dragged over it).
    virtual void CancelTitleMove() = 0;
    // A column drag goes on in the grid: along the titles, or as a cell in the row panel layout.
    virtual void StartColumnMove(int DataCol, int X, int Y) = 0;
    virtual void HideRowDetailPanel() = 0;
    // Whether the grid centre can compare the values of the data column (a level may group by it).
    virtual bool CanGroupByColumn(int DataCol) = 0;
    virtual void DropDownInTitleFilterList(TColumnVz* Column, const TRect& Rect) = 0;
};

// The host a data grid gives its grouping panel (grouppanelgridvz.cpp).
std::unique_ptr<IDBGridGroupPanelHostVz> NewDBGridGroupPanelHostVz(TCustomDBGridVz& Grid);

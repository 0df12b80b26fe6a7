// The process-wide behaviour centre of the data grids: the defaults that depend on the kind of
// dataset or on application-wide policy (default filter operators, applying filters and
// sortings, text search, the values of filter drop-down lists). Each step has an event that
// replaces the default; most defaults ask the dataset handler of the grid's dataset first.
#pragma once

#include "grid/core/coretoolsvz.h"
#include "grid/dbmodel/filterexprvz.h"
#include "grid/dbgrid/datasethandlersvz.h"
#include "platform/gui/graphics.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/messages.h"
#include "platform/rtl/events.h"

#include <vector>

enum TDBGridVzStyleIndicatorTitleMenuVz { itmVisibleColumnsVz, itmCut, itmCopy, itmPaste, itmDelete, itmSelectAll };
using TDBGridVzStyleIndicatorTitleMenusVz = TSet<TDBGridVzStyleIndicatorTitleMenuVz>;

struct TSTFilterExpressionVz;
class TCustomDBGridVz;
class TColumnVz;
class TDBGridSearchPanelVz;
class TMenuItem;
class TPopupMenu;
class TCustomPopupMenu;
class TGroupDataTreeNodeVz;
class TColCellParamsVz;
class TFont;
enum TSortMarkerVz : int;
enum TDBGridVzSettingsKeeperOption : int;
enum TColumnVzSettingsKeeperOption : int;
using TDBGridVzSettingsKeeperOptions = TSet<TDBGridVzSettingsKeeperOption, 8>;
using TColumnVzSettingsKeeperOptions = TSet<TColumnVzSettingsKeeperOption, 8>;

using TDBGridVzGridEventVz = TEvent<void(IFilterHostGridVz* Grid)>;
using TLocateTextEventVz =
    TEvent<bool(IFilterHostGridVz* Sender, const String& FieldName, const String& Text, TLocateTextOptionsVz Options,
                TLocateTextDirectionVz Direction, TLocateTextMatchingVz Matching,
                TLocateTextTreeFindRangeVz TreeFindRange)>;
using TDBGridVzFillSTFilterListValuesEvent =
    TEvent<void(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column, TStrings* Items, bool& Processed)>;

// The indicator title's menu being built (PopupMenu nil: the shared menu is used and answered).
using TDBGridVzBuildIndicatorTitleMenu = TEvent<void(TCustomDBGridVz* Grid, TPopupMenu*& PopupMenu)>;
// A click on a cell, or a press on the indicator's title cell (X, Y relative to the cell);
// Processed set: the default handling does not run.
using TDBGridVzCellMouseEventVz = TEvent<void(TCustomDBGridVz* Grid, const TGridCoord& Cell, bool& Processed,
                                              TMouseButton Button, TShiftState Shift, int X, int Y)>;

// The centre's settings and events, one copyable set (the grid environment saves and restores it).
struct TDBGridVzCenterSettingsVz {
    int ColWidthsOptimizationMaxWaitingTime = 2000;
    bool FilterEditCloseUpApplyFilter = false;
    TDBGridVzStyleIndicatorTitleMenusVz IndicatorTitleMenus = {itmVisibleColumnsVz, itmCut, itmCopy, itmPaste,
                                                               itmDelete, itmSelectAll};
    bool PreferEditFormatForNumberFields = false;
    TSTFilterDefaultOperatorVz STFilterDefaultBooleanOperator = fdoAuto;
    TSTFilterDefaultOperatorVz STFilterDefaultDateTimeOperator = fdoAuto;
    TSTFilterDefaultOperatorVz STFilterDefaultNumberOperator = fdoAuto;
    TSTFilterDefaultOperatorVz STFilterDefaultStringOperator = fdoAuto;
    bool UseExtendedScrollingForMemTable = true;
    bool TryUseViewScroll = true;

    TDBGridVzGridEventVz OnApplyFilter;
    TDBGridVzGridEventVz OnApplySorting;
    TDBGridVzFillSTFilterListValuesEvent OnFillSTFilterListValues;
    TLocateTextEventVz OnLocateText;
    TDBGridVzBuildIndicatorTitleMenu OnBuildIndicatorTitleMenu;
    TDBGridVzCellMouseEventVz OnCellMouseClick;
    TDBGridVzCellMouseEventVz OnIndicatorTitleMouseDown;
};

class TDBGridVzCenter;

// A grid as the behaviour centre serves it: what its filter models see, and the centre it uses.
class IDBGridCenterHostVz : public IFilterHostGridVz {
public:
    virtual TDBGridVzCenter* STFilterCenter() = 0;  // nullptr when the grid has none
    virtual void STFilterCenterGone() = 0;          // the centre is destroyed: Center = nil
    // The grid's fixed cells' colour and its dark line colour, which the filter row's colours
    // follow while they are left to the grid.
    virtual TColor STFilterFixedColor() { return clBtnFace; }
    virtual TColor STFilterDarkLineColor() { return clBtnShadow; }

protected:
    ~IDBGridCenterHostVz() override;
};

// The centre a grid seen through its filter models uses; nullptr when it has none.
TDBGridVzCenter* STFilterCenterOfVz(IFilterHostGridVz* Grid);

class TDBGridVzCenter : public TPersistent, public TDBGridVzCenterSettingsVz {
    SDELKA_CLASS(TDBGridVzCenter, TPersistent)
protected:
    TDBGridVzCenter();
    ~TDBGridVzCenter() override;

public:
    // Grids told of the centre's going (STFilterCenterGone, last registered first).
    void AddChangeNotification(IFilterHostGridVz* Grid);
    void RemoveChangeNotification(IFilterHostGridVz* Grid);
    bool GridInChangeNotification(IFilterHostGridVz* Grid) const;

    virtual bool DefaultLocateText(IFilterHostGridVz* Grid, const String& FieldName, const String& Text,
                                   TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                                   TLocateTextMatchingVz Matching, TLocateTextTreeFindRangeVz TreeFindRange,
                                   int TimeOut, const TLocateTextCheckCellVz& CheckCell);
    virtual bool DefaultMoveRecords(IFilterHostGridVz* Grid, TBMListVz* BookmarkList, int ToRecNo, int TreeLevel,
                                    bool CheckOnly);
    virtual bool LocateText(IFilterHostGridVz* Grid, const String& FieldName, const String& Text,
                            TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction,
                            TLocateTextMatchingVz Matching, TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut,
                            const TLocateTextCheckCellVz& CheckCell);
    virtual bool MoveRecords(IFilterHostGridVz* Grid, TBMListVz* BookmarkList, int ToRecNo, int TreeLevel,
                             bool CheckOnly);
    virtual void ApplyFilter(IFilterHostGridVz* Grid);
    virtual Variant GetDataSetValue(IFilterHostGridVz* Grid, const Variant& V1, const Variant& V2, const Variant& V3);
    virtual void ApplySorting(IFilterHostGridVz* Grid);
    virtual TSTFilterDefaultOperatorVz GetSTFilterDefaultOperator(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                                  const TSTFilterExpressionVz& Expression);
    // The marker a first click on a title gives: up for text and memo fields, down for the rest.
    virtual TSortMarkerVz GetFirstSortMarkerState(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column);
    // Up sorts ascending, down descending; no marker has no order and raises.
    virtual TSortOrderVz GetSortOrderForSortMarker(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                   TSortMarkerVz SortMarker);
    virtual bool CanColumnValueReadAsText(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column);
    virtual bool ColumnValueTypeIsComparable(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column);
    virtual String GetColumnMenuCaption(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column);
    virtual void DefaultApplyFilter(IFilterHostGridVz* Grid);
    virtual void DefaultApplySorting(IFilterHostGridVz* Grid);
    virtual void DefaultFillSTFilterListCommandValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                      TStrings* Items);
    virtual void DefaultFillSTFilterListDataValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                   TStrings* Items);
    // The command items of a column's filter list (sorting, clear, apply, condition, all,
    // non-empty, empty), as texts.
    virtual void StandardFillSTFilterListCommandValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                       TStrings* Items, bool AddEmpties, bool AddNotEmpties);
    // The distinct values of a column under the other columns' filters (not its own), sorted.
    virtual void StandardFillSTFilterListDataValues(IFilterHostGridVz* Grid, IFilterHostColumnVz* Column,
                                                    TStrings* Items);
    void Changed() {}

    // ---- menus (gridcentermenusvz.cpp); the items belong to the menu they are built into
    // The indicator title's menu: OnBuildIndicatorTitleMenu, else DefaultBuildIndicatorTitleMenu.
    virtual void BuildIndicatorTitleMenu(TCustomDBGridVz* Grid, TPopupMenu*& PopupMenu);
    // The columns to show or hide, each checked while shown, and the edit actions, then copies of
    // the items of the indicator title's own drop-down menu. A menu nil is the shared one (emptied
    // first); a menu with items gets a separator first.
    virtual void DefaultBuildIndicatorTitleMenu(TCustomDBGridVz* Grid, TPopupMenu*& PopupMenu);
    // A press on the indicator's title cell (X, Y relative to the cell): OnIndicatorTitleMouseDown,
    // unless it processed the press DefaultIndicatorTitleMouseDown, the grid's own handling.
    virtual void IndicatorTitleMouseDown(TCustomDBGridVz* Grid, const TGridCoord& Cell, TMouseButton Button,
                                         TShiftState Shift, int X, int Y);
    virtual void DefaultIndicatorTitleMouseDown(TCustomDBGridVz* Grid, const TGridCoord& Cell, TMouseButton Button,
                                                TShiftState Shift, int X, int Y);
    // A click on a grid's cell: OnCellMouseClick, unless it processed it DefaultCellMouseClick
    // (nothing).
    void CellMouseClick(TCustomDBGridVz* Grid, const TGridCoord& Cell, TMouseButton Button, TShiftState Shift, int X,
                        int Y);
    virtual void DefaultCellMouseClick(TCustomDBGridVz* Grid, const TGridCoord& Cell, TMouseButton Button,
                                       TShiftState Shift, int X, int Y);
    // The menu of a cell and what a menu built on popup gets from the cell: the grid's own choice
    // (InternalGetCellPopupMenu, InternalBuildCellPopupMenu).
    virtual TCustomPopupMenu* GetCellPopupMenu(TCustomDBGridVz* Grid, const TGridCoord& Cell, TColumnVz* AColumn,
                                               TGroupDataTreeNodeVz* AGroupDataNode);
    virtual void BuildCellPopupMenu(TCustomDBGridVz* Grid, TPopupMenu* PopupMenu, const TGridCoord& Cell,
                                    TColumnVz* AColumn, TGroupDataTreeNodeVz* AGroupDataNode);
    // Opens the find dialog through the grid add-ons' routine (nothing without them).
    virtual void ExecuteFindDialog(TCustomDBGridVz* Grid, const String& Text, const String& ColumnFields, bool Modal);
    // What a grid keeps in a settings keeper: the row height while rows may be sized, the search
    // panel's options while it is enabled; the columns' visibility always, their order, widths and
    // sort markers as the grid lets the user change them, drop-down sizes while editing, places in
    // an active row panel and filters while the filter row shows.
    virtual TDBGridVzSettingsKeeperOptions GetGridSettingsKeeperOptions(TCustomDBGridVz* Grid);
    virtual TColumnVzSettingsKeeperOptions GetColumnSettingsKeeperOptions(TCustomDBGridVz* Grid);
    // The width of the indicator's row numbers: the grid's default.
    virtual int CalcIndicatorRowNumAreaWidth(TCustomDBGridVz* Grid);
    // Hooks the grid calls, empty here: a data cell's and a title's parameters, the row detail
    // panel shown or hidden.
    virtual void GetColCellParams(TCustomDBGridVz* Grid, TColumnVz* Column, TColCellParamsVz* Params) {}
    virtual void GetTitleParams(TCustomDBGridVz* Grid, TColumnVz* Column, bool& Down, TSortMarkerVz& SortMarker,
                                TColor& Color, TFont* Font) {}
    virtual void RowDetailPanelShow(TCustomDBGridVz* Grid, bool& CanShow) {}
    virtual void RowDetailPanelHide(TCustomDBGridVz* Grid, bool& CanHide) {}
    // Shows or hides the item's column; the last visible column is never hidden.
    virtual void MenuVisibleColumnClick(TObject* Sender);
    // The search panel's options: the scope (current column or whole grid), case, whole words,
    // begins-with, then a close item; all but the close item keep the menu open.
    virtual void BuildSearchPanelOptionsPopupMenu(TDBGridSearchPanelVz* Panel, TPopupMenu*& PopupMenu);
    virtual void MenuSearchPanelOptionsClick(TObject* Sender);

private:
    // The visible-columns list and the edit actions of the indicator title's menu.
    void AddIndicatorTitleMenuItems(TCustomDBGridVz* Grid, TPopupMenu* PopupMenu);
    std::vector<IFilterHostGridVz*> FGrids;
    TPopupMenu* FIndicatorTitleMenu = nullptr;  // owned
    TPopupMenu* FSearchPanelMenu = nullptr;  // owned
};

// The centre every grid points to unless given another (made on first use, freed at exit; it lives
// in the grid environment, which puts its settings back, the object staying the same).
TDBGridVzCenter* DBGridVzCenter();
// The same global centre under the name its callers of the style's kind use (DBGridVzDefaultStyle).
inline TDBGridVzCenter* DBGridVzDefaultCenter() { return DBGridVzCenter(); }

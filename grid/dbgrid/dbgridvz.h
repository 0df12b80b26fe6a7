// The data grid: an axis grid whose bars are columns shown one per grid column after the indicator
// column, whose rows show the records of its data set under the title row, with sort markers and
// multi-level titles, and whose column layout can be saved and restored. This is the header the
// application includes; the grid's parts live in their own files:
//   dbgridvz.cpp        the object, its option sets and their rules, construction and destruction
//   dbgridlayoutvz.cpp  geometry: row count, column extents, indicator width, data-link reactions
//   gridsizesvz.h       the sizes as a feature: the standard row height, the data rows given it,
//                       the title row's height from the title fonts, the footers' wrapping, the
//                       refit of fitted columns
//   rowreadvz.*         reading any data row's record (the row reader), the memory-table row mode
//   gridpaintvz.cpp     painting of data, title (one or more levels) and indicator cells
//   rownumbersvz.h      record numbers in painting as a feature: odd and even rows, the indicator's
//                       row numbers and records count
//   cellpaintvz.h       cell painting over the canvas as a feature: focus frames, the required-state
//                       underline, the row-select check boxes, a title drawn elsewhere, the cells'
//                       border rules, the row held for painting
//   gridhintsvz.cpp     the hints of cut texts, window messages; gridhintsfeaturevz.h the hints as
//                       a feature: the column under the mouse, the pause, the hint font, the
//                       Ctrl+click sort marking ended
//   optionrulesvz.h     the option rules as a feature: the base grid's options from the grid's,
//                       column sizing kept with the sizing and moving pair
//   gridareasvz.*       the zones of the cells, search hits and highlighted texts over cell texts
//   gridlinesvz.*       the grid-line settings and the grid's side of every side of every cell
//   overlayvz.*         the loading overlay faded in over the grid and out into its new picture
//   gridinplacevz.cpp   the in-place editor, and the editing keys Enter and Escape
//   celleditvz.h        cell editing as a feature: writing and escaping the cell's edit, the typed
//                       edit kept across a layout, a press on another row while a record is edited
//   groupsgridvz.cpp    the grid's grouping object: rows of the group tree instead of records;
//                       groupingviewvz.h the group rows at work as a feature: the current row's
//                       node, the group and footer rows' heights, a changed look measured again,
//                       a group's records marked by its indicator
//   groupspaintvz.cpp   painting of group rows, group footer rows and the group indent
//   valuecopyvz.cpp     copying a value from the previous record, fitting column widths
//   duplicatesvz.*      hidden repeated values as a feature: the cells that hide the value the
//                       record above shows, the row lines inside a run, the rows a scroll changes
//   treeareavz.cpp      the tree area of a table viewed as a tree, moving records
//   detailpanelvz.*     the row detail panel under the current record
//   rowpanelvz.*        row panel mode: each record one panel of columns on lines
//   gridoverridesvz.cpp answers to the base classes, values for sorting outside the data set
//   footersvz.*         column footers, their texts, the footer area and the sum list's notices
//   gridlayoutio.cpp    saving and restoring the column layout (INI files, settings keepers)
//   selectionfeaturevz.* the selection as a feature: what is selected, the kinds allowed, the cell
//                       tests, the Shift range of records
//   selectionhostvz.*   the grid's side of its selection (grid/dbmodel/gridselectvz.h): its
//                       reactions and the cells a selection covers
//                       the mouse's press and the selection drag's tracking (TDBGridMouseTrackVz)
//   gridmousevz.cpp     the mouse: title clicks and sorting, selecting by clicks and drags, copying
//   titlepressvz.*      a held title button, the sort marking of title clicks, the sort-marked columns,
//                       and the code of the mouse's operations as a feature (mouseopsvz.h: the mouse
//                       state, traced column sizing, the wheel, moving a block of selected columns)
//                       and of the sizes (gridsizesvz.h), the hidden values (duplicatesvz.h),
//                       the record numbers (rownumbersvz.h), cell editing (celleditvz.h),
//                       the cell painting (cellpaintvz.h), the hints (gridhintsfeaturevz.h),
//                       the option rules (optionrulesvz.h) and the group rows (groupingviewvz.h)
//   titleshostvz.*      the multi-level titles: the title tree and the leaf of each column
//   titledragwinvz.*    a column moved by its title: the floating title, the insertion point, the drop
//   textsearchgridvz.*  the search panel at work: its control and place, the search filter
//   gridmenusvz.*       the popup menu of a cell, the group footer's aggregate menu
//   columnsvz.*, titlesvz.*, gridparamsvz.*, gridstylevz.*  the columns, the title tree, the
//                       appearance objects and the shared draw style
#pragma once

#include "grid/axis/dbaxisgridvz.h"
#include "grid/axis/lookupgrideventsvz.h"
#include "grid/core/bmlistvz.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/drawtitleparamsvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridareasvz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbmodel/textsearchvz.h"
#include "grid/dbmodel/gridlayoutvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbmodel/titlesvz.h"

#include <functional>
#include <memory>
#include <vector>

class IMemTableVz;
class IFilterHostGridVz;
class TDBGridFilterHostVz;
class TDBGridSelectionHostVz;
class TSTDBGridVzFilter;
class TCustomIniFile;
class TRegIniFile;
class TSettingsKeeperVz;
class TDBGridVzDataGroupsVz;
class TDBGridVzDataGroupLevelVz;
class TGroupRowParamsVz;
class TGroupFooterParamsVz;
class TGroupDataTreeNodeVz;
class TDBGridVzSelection;
class TGridDataGroupFooterColumnItemVz;
class TPopupMenu;
class TCustomPopupMenu;
class TDBGridVzSumList;
class TInplaceFilterEditVz;
class TSTColumnFilterVz;
class TDynVarsVz;
class TDropDownFormSysParams;
class TGridDataGroupLevelVz;
class TDBGridVzIndicatorTitle;
class TGridLoadingOverlayVz;
class TDBGridVzPopupMenuParams;
struct TDBGridVzNavStateVz;
class TDBGridSearchVz;
class TDBGridRecordDragVz;
class TDBGridTreeAreaVz;
class TDBGridFilterRowVz;
class TDBGridRowPanelsVz;
class TDBGridRowDetailVz;
class TDBGridSearchPanelVz;
class ISearchPanelGridVz;
class TDBGridTitleDragVz;
class TDBGridGroupingViewVz;
class TDBGridGroupPanelVz;
class TDBGridTitlePressVz;
class TDBGridTitlesHostVz;
class TDBGridRowReadVz;
class TCustomImageList;
class TChangeLink;
class TDBGridSelectionFeatureVz;
class TDBGridHotTrackVz;
class TDBGridMouseOpsVz;
class TDBGridCellEditVz;
class TDBGridSizesVz;
class TDBGridDuplicatesVz;
class TDBGridRowNumbersVz;
class TDBGridCellPaintVz;
class TDBGridHintsVz;
class TDBGridOptionRulesVz;
struct TDBGridMouseTrackVz;

enum TDBGridOption {
    dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
    dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect
};
using TDBGridOptions = TSet<TDBGridOption, 16>;

enum TDBGridVzOption {
    dghFixed3D, dghFrozen3D, dghFooter3D, dghData3D, dghResizeWholeRightPart, dghHighlightFocus, dghClearSelection,
    dghFitRowHeightToText, dghAutoSortMarking, dghMultiSortMarking, dghEnterAsTab, dghTraceColSizing, dghIncSearch,
    dghPreferIncSearch, dghRowHighlight, dghDblClickOptimizeColWidth, dghDialogFind, dghRecordMoving, dghShowRecNo,
    dghColumnResize, dghColumnMove, dghAutoFitRowHeight, dghHotTrack, dghExtendVertLines
};
using TDBGridVzOptions = TSet<TDBGridVzOption, 32>;

enum TDBGridVzIndicatorOption { gioShowRowIndicatorVz, gioShowRecNoVz, gioShowRowselCheckboxesVz };
using TDBGridVzIndicatorOptions = TSet<TDBGridVzIndicatorOption, 8>;

// Narrow where a column's always shown edit buttons show: in the current cell, on the current row,
// while the grid has the focus, while the data set edits.
enum TEditButtonsShowOptionVz {
    sebShowOnlyForCurCellVz, sebShowOnlyForCurRowVz, sebShowOnlyWhenGridActiveVz, sebShowOnlyWhenDataEditingVz
};
using TEditButtonsShowOptionsVz = TSet<TEditButtonsShowOptionVz, 8>;

enum TDBGridVzEditAction { geaCutVz, geaCopyVz, geaPasteVz, geaDeleteVz, geaSelectAllVz };
using TDBGridVzEditActions = TSet<TDBGridVzEditAction, 8>;

enum TDBGridVzState : int {
    dgsNormal, dgsRowSelecting, dgsColSelecting, dgsRectSelecting, dgsPosTracing, dgsTitleDown, dgsColSizing,
    dgsRowMoving, dgsTitleFilterButtonDown, dgsGroupPanelTitleMoving, dgsGroupPanelTitleDown
};

using TDBGridVzClickEvent = TEvent<void(TColumnVz* Column)>;
using TGetBtnVzParamsEvent = TEvent<void(TObject* Sender, TColumnVz* Column, TFont* AFont, TColor& Background,
                                         TSortMarkerVz& SortMarker, bool IsDown)>;
using TMovedEvent = TEvent<void(TObject* Sender, int FromIndex, int ToIndex)>;
using TDBGridVzFillFilterListEvent =
    TEvent<void(TCustomDBGridVz* Sender, TColumnVz* Column, TStrings* Items, bool& Processed)>;
// The theme's selected item a cell is drawn with.
enum TThemedSelectionDetailsVz { tsdNoneVz, tsdSelectedVz, tsdSelectedNotFocusedVz };

// Painted after the default painting of a data cell, only while the columns are the default ones.
using TDrawDataCellEvent = TEvent<void(TObject* Sender, const TRect& Rect, TField* Field, TGridDrawState State)>;
using TGetDBGridVzRowHeightEvent = TEvent<void(TObject* Sender, int& RowHeight)>;
// A navigator button of the horizontal scroll bar's panel; Handled set: the navigator does nothing.
using TDBGridVzNavigatorPanelButtonClickEvent =
    TEvent<void(TCustomDBGridVz* Sender, TNavigateBtnVz Button, bool& Handled)>;
using TGridMoveRecordsEventVz =
    TEvent<bool(TObject* Sender, TBMListVz* BookmarkList, int ToRecNo, int TreeLevel, bool CheckOnly)>;

// The text shown in the middle of a grid whose data set is empty.
class TGridEmptyDataInfoVz : public TPersistent {
    SDELKA_CLASS(TGridEmptyDataInfoVz, TPersistent)
public:
    ~TGridEmptyDataInfoVz() override;
    explicit TGridEmptyDataInfoVz(TCustomDBGridVz* AGrid);
    static void Published(TPublished<TGridEmptyDataInfoVz>& P);
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    const String& Text() const { return FText; }
    void SetText(const String& Value);
    TFont* Font() { return &FFont; }
    void SetFont(TFont* Value) { FFont.Assign(Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    // Follows the grid font's size, name and charset (not its colour) while ParentFont is on.
    void RefreshDefaultFont();
    String TextToShow() const;
    bool Showing();
    TRect GetDrawRect(TCanvas* Canvas);
    void PaintEmptyDataInfo(TCanvas* Canvas);

private:
    TCustomDBGridVz* FGrid;  // owner
    bool FActive = false;
    String FText;
    TFont FFont;
    bool FParentFont = true;
    bool FFontSyncing = false;
};

using TDBGridVzSelectedRowsItemChangedEvent =
    TEvent<void(TCustomDBGridVz* Sender, const TBookmark& Item, TListNotification Action)>;

// The extra panel beside the horizontal scroll bar: the navigator with its info boxes and, when
// the search panel stands there, the search panel. The grid add-ons make the panel control
// (DBGridVzCreateScrollBarPanelProc); without them Visible changes nothing.
class TDBGridVzScrollBarPanel : public TPersistent {
    SDELKA_CLASS(TDBGridVzScrollBarPanel, TPersistent)
public:
    explicit TDBGridVzScrollBarPanel(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    static void Published(TPublished<TDBGridVzScrollBarPanel>& P);
    void Assign(TPersistent* Source) override;
    TCustomDBGridVz* Grid() const { return FGrid; }
    bool Visible() const { return FVisible; }
    // Writing makes the grid lay its scroll bars out again.
    void SetVisible(bool Value);
    // Which navigation buttons and which of the records box, buttons and selection box the
    // navigator shows (all by default); writing passes them on to the navigator.
    TNavButtonSetVz NavigatorButtons() const { return FNavigatorButtons; }
    void SetNavigatorButtons(TNavButtonSetVz Value);
    TGridSBItemsVz VisibleItems() const { return FVisibleItems; }
    void SetVisibleItems(TGridSBItemsVz Value);

private:
    void NavigatorSettingsChanged();
    TCustomDBGridVz* FGrid;  // owner
    bool FVisible = false;
    TNavButtonSetVz FNavigatorButtons{nbFirstVz, nbPriorVz, nbNextVz,   nbLastVz,   nbInsertVz,
                                      nbDeleteVz, nbEditVz, nbPostVz, nbCancelVz, nbRefreshVz};
    TGridSBItemsVz FVisibleItems{gsbiRecordsInfoVz, gsbiNavigator, gsbiSelAggregationInfoVz};
};

// The data grid's horizontal scroll-bar settings: the bar shows whenever its extra panel does.
class THorzDBGridVzScrollBar : public TGridScrollBarVz {
    SDELKA_CLASS(THorzDBGridVzScrollBar, TGridScrollBarVz)
public:
    THorzDBGridVzScrollBar(TCustomDBGridVz* AGrid, TScrollBarKind AKind);
    static void Published(TPublished<THorzDBGridVzScrollBar>& P);
    ~THorzDBGridVzScrollBar() override;
    void Assign(TPersistent* Source) override;
    TDBGridVzScrollBarPanel* ExtraPanel() const { return FExtraPanel; }
    void SetExtraPanel(TDBGridVzScrollBarPanel* Value) { FExtraPanel->Assign(Value); }
    bool IsScrollBarShowing() override;
    bool ScrollBarPanel() override;
    bool IsKeepMaxSizeInDefault() override;
    int ActualScrollBarBoxSize() override;
    void SmoothStepChanged() override {}
    bool DefaultSmoothStep() const override { return true; }
    int Height() const { return Size(); }
    void SetHeight(int Value) { SetSize(Value); }

private:
    TDBGridVzScrollBarPanel* FExtraPanel;
};

class TVertDBGridVzScrollBar : public TGridScrollBarVz {
    SDELKA_CLASS(TVertDBGridVzScrollBar, TGridScrollBarVz)
public:
    using TGridScrollBarVz::TGridScrollBarVz;
    ~TVertDBGridVzScrollBar() override;
    void SmoothStepChanged() override {}
    int Width() const { return Size(); }
    void SetWidth(int Value) { SetSize(Value); }
};

class TCustomDBGridVz : public TCustomDBAxisGridVz {
    SDELKA_CLASS(TCustomDBGridVz, TCustomDBAxisGridVz)
    friend class TDBGridSelectionHostVz;
    friend class TDBGridSearchHostVz;
    friend class TDBGridFilterRowHostVz;
    friend class TDBGridGroupPanelHostVz;
    friend class TDBGridRecordDragHostVz;
    friend class TDBGridTreeAreaHostVz;
    friend class TDBGridRowPanelsHostVz;
    friend class TDBGridRowDetailHostVz;
    template <class> friend class TDBGridRowsAnswersVz;
    template <class> friend class TDBGridRowPanelPointAnswersVz;
    friend class TDBGridLineParamsVz;

protected:
    explicit TCustomDBGridVz(TComponent* AOwner);
    ~TCustomDBGridVz() override;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void SetFocus() override;

    // ---- option sets
    TDBGridOptions Options() const { return FOptions; }
    void SetOptions(TDBGridOptions Value);
    TDBGridVzOptions OptionsVz() const { return FOptionsVz; }
    void SetOptionsVz(TDBGridVzOptions Value);
    TDBGridVzIndicatorOptions IndicatorOptions() const { return FIndicatorOptions; }
    void SetIndicatorOptions(TDBGridVzIndicatorOptions Value);
    TDBGridVzAllowedSelections AllowedSelections() const;
    // Narrowing the set drops a selection of a kind it no longer holds.
    void SetAllowedSelections(TDBGridVzAllowedSelections Value);
    TEditButtonsShowOptionsVz EditButtonsShowOptions() const { return FEditButtonsShowOptions; }
    void SetEditButtonsShowOptions(TEditButtonsShowOptionsVz Value);

    // ---- the titles' images (the columns' titles pick theirs by ImageIndex); the grid does not own
    // the list, and a change in it repaints the grid
    TCustomImageList* TitleImages() const { return FTitleImages; }
    void SetTitleImages(TCustomImageList* Value);
    // The grid's timer runs (an operation of the mouse scrolls or moves by it).
    bool TimerActive() const;

    // ---- columns
    TDBGridColumnsVz* Columns() const { return static_cast<TDBGridColumnsVz*>(AxisBars()); }
    void SetColumns(TDBGridColumnsVz* Value) { SetAxisBars(Value); }
    TColumnDefValuesVz* ColumnDefValues() const;
    TColumnsVzList& SortMarkedColumns();
    // Rebuilds SortMarkedColumns from the titles' sort indexes.
    void SetSortMarkedColumns();
    TColumnsVzList VisibleColumns() const;
    // The first column bound to the field (the axis grid's bar, typed as a column), nil when none.
    TColumnVz* FindFieldColumn(const String& FieldName) const {
        return static_cast<TColumnVz*>(TCustomDBAxisGridVz::FindFieldColumn(FieldName));
    }
    // The same, raising EInvalidGridOperationVz when no column is bound to the field.
    TColumnVz* GetFieldColumns(const String& FieldName) const {
        return static_cast<TColumnVz*>(GetFieldAxisBars(FieldName));
    }

    // ---- properties
    bool AutoFitColWidths() const { return FAutoFitColWidths; }
    void SetAutoFitColWidths(bool Value);
    bool CanAutoFitColWidths();
    int MinAutoFitWidth() const { return FMinAutoFitWidth; }
    void SetMinAutoFitWidth(int Value);
    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int Value);
    int RowLines() const { return FRowLines; }
    void SetRowLines(int Value);
    bool RowSizingAllowed() const { return FRowSizingAllowed; }
    void SetRowSizingAllowed(bool Value);
    int FooterRowCount() const { return FFooterRowCount; }
    void SetFooterRowCount(int Value);
    int FrozenCols() const { return FFrozenCols; }
    void SetFrozenCols(int Value);
    // Columns kept at the far side of the grid, outside the scrolling ones (the last of the columns).
    int ContraColCount() const { return FContraColCount; }
    void SetContraColCount(int Value);
    bool TryUseMemTableInt() const;
    void SetTryUseMemTableInt(bool Value);
    TDBGridTitleParamsVz* TitleParams() const { return FTitleParams.get(); }
    TDBGridIndicatorParamsVz* IndicatorParams() const { return FIndicatorParams.get(); }
    TDBGridFooterParamsVz* FooterParams() const { return FFooterParams.get(); }
    TGridEmptyDataInfoVz* EmptyDataInfo() const { return FEmptyDataInfo.get(); }
    TGridTreeViewParamsVz* TreeViewParams() const { return FTreeViewParams.get(); }
    TDBGridBackgroundDataVz* BackgroundData() const {
        return dynamic_cast<TDBGridBackgroundDataVz*>(TCustomGridVz::BackgroundData());
    }
    // Texts the application has the grid highlight; the grid does not own them.
    void AddHighlightTextParams(TGridHighlightTextParamsVz* Params);
    void RemoveHighlightTextParams(TGridHighlightTextParamsVz* Params);
    TFont* TitleFont() { return FTitleParams->Font(); }
    TFont* GetTitleFont() override { return TitleFont(); }
    void SetTitleFont(TFont* Value) override;
    TFont* AxisGridTitleFont() override { return TitleFont(); }
    TColor AxisGridTitleColor() override { return FTitleParams->Color(); }
    int TitleHeight() const { return FTitleParams->RowHeight(); }
    void SetTitleHeight(int Value) { FTitleParams->SetRowHeight(Value); }
    int TitleLines() const { return FTitleParams->RowLines(); }
    void SetTitleLines(int Value) { FTitleParams->SetRowLines(Value); }
    bool UseMultiTitle() const { return FTitleParams->MultiTitle(); }
    void SetUseMultiTitle(bool Value) { FTitleParams->SetMultiTitle(Value); }
    // Titles of several levels show only outside row panel mode.
    bool IsUseMultiTitle() { return UseMultiTitle() && !RowPanelMode(); }
    TDBGridVzStyle* Style() const { return FStyle; }
    void SetStyle(TDBGridVzStyle* Value);
    void UseGlobalStyle();
    void DrawStyleChanged() override { LayoutChanged(); }

    // ---- geometry (dbgridlayoutvz.cpp)
    int IndicatorOffset() const { return FIndicatorOffset; }
    virtual int TitleRowCount() { return FOptions.Contains(dgTitles) ? 1 : 0; }
    // One row under the titles while the filter row is shown there.
    virtual int FilterRowCount();
    int TopDataOffset() { return TitleRowCount() + FilterRowCount(); }
    int FullFooterRowCount() { return GetFullFooterRowCount(); }
    int StdDataRowHeight() const { return FStdDefaultRowHeight; }
    // The multi-level titles' view of the grid reads the title row height before the rows exist.
    friend class TDBGridTitlesHostVz;
    virtual bool IsIndicatorColumnShown();
    int CalcIndicatorColWidth();
    int DefaultCalcIndicatorRowNumAreaWidth();
    bool CheckIndicatorColWidthChanged();
    // The room the group indent takes in the first visible column (no grouping here: 0).
    int ExtraFirstColumnWidth() const;
private:
    TColumnVz* FirstVisibleColumn() const;
public:
    virtual void UpdateRowCount();
    void UpdateBarExtents();
    // Grid column of a column index, and back (-1 outside the columns).
    int DataColToGridCol(int DataCol) const { return DataCol + FIndicatorOffset; }
    int GridColToDataCol(int ACol) const;
    int DataRowToGridRow(int DataRow) { return DataRow + TopDataOffset(); }
    int VisibleDataRowCount();
    void StartLoadingStatus(const String& LoadingCaption = String(), int RenderDuration = -1, bool ShowCaption = true);
    void FinishLoadingStatus(int RenderDuration = -1);
    // The multi-level title tree and the leaf of each column (rebuilt on every relayout).
    TDBGridMultiTitleTreeListVz* HeadTree() const;
    const std::vector<TDBGridMultiTitleNodeVz*>& LeafFieldArr() const;
    int CalcMultiTitleHeight(TDBGridMultiTitleNodeVz* Node);

    // ---- row reading (rowreadvz.cpp)
    IMemTableVz* MemTableInt() const;
    // Whether the grid's data set offers the memory-table interface (used or not).
    bool HasIntMemTable() const;
    void UpdateIntMemTable();
    // Whether the rows may be read through the data set's memory-table interface: it has one, and
    // the behaviour centre's TryUseViewScroll is set.
    virtual bool CanUseIntMemTable();
private:
    // The search's view of the grid reads the rows the way the grid does.
    friend class TDBGridSearchHostVz;
    bool MemTableRowMode() const;
public:
    void InstantReadEnterRow(int DataRow);
    void InstantReadLeaveRow();
    int InstantReadRecordCount();
    bool IsCurrentDataRow(int DataRow);
    // The current row shows its focus frame: a focused grid that selects whole rows and paints by
    // default, not at design time.
    virtual bool IsRowFocusRectDrawn();
    void UpdateMemTableRowCount();
    void FetchRecordsForView();
    void SyncCurrentCellWithData(int Distance);
private:
    // The current cell moves to the grid row in the current column (kept out of the fixed ones).
    void MoveCurrentRowTo(int ARow, bool ShowCell);
public:
    // Scrolls the view by pixels across and down (kept inside the rows and columns).
    void ScrollDataByPixels(int DX, int DY);
    // Pixels while the memory table's view scrolls by pixels; otherwise records: the record number
    // of a sequenced data set, else five positions (first, before, between, after, last).
    void GetVertScrollBarParams(int& Position, int& Min, int& Max, int& PageSize) override;

    // ---- data grouping (groupsgridvz.cpp, groupspaintvz.cpp)
    // The grouping models' view of the grid keeps its guard around moving the data set.
    friend class TDBGridGroupsHostVz;
    TDBGridVzDataGroupsVz* DataGrouping() const { return FDataGrouping.get(); }
    void SetDataGrouping(TDBGridVzDataGroupsVz* Value);
    // True while the grid shows the rows of the group tree (grouping works with a level).
    bool GroupingWorks() const;
    // The row count follows the group tree's visible rows.
    virtual void UpdateGroupingRowCount();
    // The group tree's node of a data row, nil outside the rows or without grouping.
    TGroupDataTreeNodeVz* GroupDataNodeOfRow(int DataRow) const;
    // The node of the data row being read (InstantReadEnterRow), nil when none.
    TGroupDataTreeNodeVz* InstantReadCurDataNode() const;
    int CalcGroupDataNodeRowHeight(TGroupDataTreeNodeVz* Node);
    // A new record at the current one (in its groups while the grid groups) / at the end.
    void DataInsert();
    void DataAppend();
    // MoveBy over the group tree's rows; AppendAtEnd starts a record at the end of the last
    // record's group when the move passes it. The distance moved.
    int GroupDataMoveBy(int Distance, bool AppendAtEnd);
    // A node of the grid's group tree becomes the current row, its groups opened, and the data set
    // goes to its record (a node of no other tree is taken).
    void SetCurGroupDataNode(TGroupDataTreeNodeVz* Node, bool ShowCell);
    // The node's row, or that of its nearest group shown, becomes the current row.
    void SetCurGroupDataNodeVisible(TGroupDataTreeNodeVz* Node, bool ShowCell);
    // The same for the record node of a view number; Expand opens its groups first.
    void SetCurGroupDataNodeByViewNo(int ViewNo, bool Expand);
    // The data set goes to the record of the current row (a group row's first record, a footer
    // row's last).
    void SyncDataSetPosWithRow();
protected:
    // The current row follows the data set's current record.
    virtual void SyncRowWithDataSetPos();
public:
    // Raised after the grouping levels in use changed (a level added, moved, removed, regrouped).
    TNotifyEvent OnActiveGroupingStructChanged;
    // A group row's text; the colour and text a group row and a group footer cell are painted with.
    TEvent<void(TCustomDBGridVz* Sender, TGroupDataTreeNodeVz* GroupDataTreeNode, String& GroupRowText)>
        OnDataGroupGetRowText;
    TEvent<void(TCustomDBGridVz* Sender, TGroupDataTreeNodeVz* GroupDataTreeNode, TGroupRowParamsVz* Params)>
        OnDataGroupGetRowParams;
    TEvent<void(TCustomDBGridVz* Sender, TGroupDataTreeNodeVz* GroupDataTreeNode,
                TGridDataGroupFooterColumnItemVz* FooterColumnItem, TGroupFooterParamsVz* Params)>
        OnDataGroupGetFooterParams;
private:
    // The group rows at work (groupingviewvz.h: the current row's node, their heights, a changed
    // look) see the grid through the host it gives them.
    friend class TDBGridGroupingViewHostVz;
    // The group indent at the left of the first visible column follows the active levels.
    void UpdateExtraFirstColumnWidth();
    // A column's width in the grid's column (with the group indent of the first visible one; 0 for
    // a hidden column) and back.
    int ColumnWidthToGridColWidth(TColumnVz* Column, int Width) const;
    int GridColWidthToColumnWidth(TColumnVz* Column, int Width) const;
public:

    // ---- grouping panel above the titles (the panel object's, grouppanelfeaturevz.h)
    TDBGridGroupPanelVz* GroupPanel() const { return FGroupPanel.get(); }
    // Lays the panel out again after its visibility or its levels changed.
    void UpdateGroupPanel();
    void CalcGroupPanelRects();
    // Gives the top margin the panel's height; true when the margin changed.
    virtual bool UpdateTopIndent();
    int CalcFontLinesHeight(TFont* Font, int Lines, int Extra);
    void DrawGroupPanelItem(const TRect& ARect, TDBGridVzDataGroupLevelVz* Level);
    virtual void GroupPanelMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void StartGroupPanelTitleMoving();
    void GroupPanelMouseMove(TShiftState Shift, int X, int Y);
    void GroupPanelDrop(TShiftState Shift, int X, bool Drop, int Y);
    void GroupPanelTitleClick();
    void GetGroupPanelInsertPos(int X, int Y, int& Index, int& MarkerHeight, TPoint& MarkerPos);
    // A column move that began as a box dragged out of the panel ends by ungrouping its level:
    // the column shows again where it was let go.
    bool EndColumnDrag(int& Origin, int& Destination, const TPoint& MousePt) override;

    // ---- footer row heights (footerpaintvz.cpp)
    // Each visible group footer's height, kept as its AutoCalcHeight: the tallest of its items'
    // fonts, in the footer parameters' lines and height when they are set.
    virtual void UpdateGroupFooterRowHeights();
    // The footer rows' heights: the grand totals' rows their group footers' heights, the column
    // footers' rows the heights the footer parameters calculate (kept in CalculatedRowHeights): set
    // lines and height, else the standard row height, or one line of a footer font of another size.
    virtual void UpdateFooterRowHeights();

    // ---- column footers and the sum list (footersvz.cpp)
    TDBGridVzSumList* SumList() const { return FSumList.get(); }
    void SetSumList(TDBGridVzSumList* Value);
    // The column-footer rows plus the grouping's visible grand-total footers.
    int GetFullFooterRowCount();
    // The text of a column-footer cell (Row counts the column-footer rows only).
    String GetFooterValue(int Row, TColumnVz* Column);
    void DefaultDrawFooterCell(const TRect& Rect, int DataCol, int Row, TColumnVz* Column, TGridDrawState State);
    virtual void DoGetFooterParams(int DataCol, int Row, TColumnVz* Column, TFont* AFont, TColor& Background,
                                   TAlignment& Alignment, TGridDrawState State, String& Text);
    virtual void GetCellParams(TColumnVz* Column, TFont* AFont, TColor& Background, TGridDrawState State);
    // Repaints the footer rows, or the rows above the data.
    void InvalidateFooter();
    void InvalidateTitle();

    // ---- value copy and column widths (valuecopyvz.cpp)
    // Copies the selected column's value of the previous record of the view into the current one.
    void SetValueFromPrevRecord();
    // Fits the listed columns to their titles, data (CheckRowCount records, -1 all; for at most
    // MaxWaitingTime ms, 0 or less no limit) and footers.
    void OptimizeColsWidth(const TColumnsVzList& ColumnsList, int CheckRowCount, int MaxWaitingTime);
    void OptimizeAllColsWidth(int CheckRowCount, int MaxWaitingTime);
    // Fits the selected columns (all when everything is selected) and Column, over every record.
    void OptimizeSelectedColsWidth(TColumnVz* Column, int MaxWaitingTime);

    // ---- tree area and moving records (the tree area object's, treeareavz.h)
    // 18 pixels a level of the node being read; 0 outside tree mode.
    int GetCellTreeElmentsAreaWidth();
    // Paints the tree area at the left of ARect for the row being read; the rest of the cell.
    TRect DrawCellTreeArea(const TRect& ARect, TGridDrawState State);
    // Paints the steps and the node's element; the right end of the area.
    int DrawTreeArea(TCanvas* C, const TRect& ARect, bool LinesOnly, bool WithRowLines);
    // One tree element (DrawTreeElementVz) in a cell, in the grid's reading: right to left, on a
    // canvas not mirrored yet, the element is drawn mirrored at the same place (the rectangle
    // mirrored inside the client width, the canvas switched to the mirrored layout for it).
    void DrawTreeElementMirrored(TCanvas* C, const TRect& ARect, int Kind, TTreeViewGlyphStyleVz GlyphStyle,
                                 int DotPhase = 0);
    // Whether the point lies in a data row's tree area; unless CheckOnly, a point on the node's
    // button expands or collapses it.
    bool CellTreeElementMouseDown(int X, int Y, bool CheckOnly);
    void CenterCurRowInView();
    // Moves the listed records to the data row (and tree level, -1 without a tree): the
    // application's OnMoveRecords, else DefaultMoveDataRows.
    bool MoveDataRows(TBMListVz* BookmarkList, int DataRow, int TreeLevel, bool CheckOnly);
    virtual bool DefaultMoveDataRows(TBMListVz* BookmarkList, int ToRecNo, int TreeLevel, bool CheckOnly);

    // ---- dragging records by the indicator (the record drag object's, recorddragvz.h)
    // Asked before a drag starts; True.
    virtual bool CanStartRowMoving(int SourRow, int DestRow, const TPoint& MousePos);
    // Whether a press at the point starts dragging a record (dghRecordMoving, the indicator of a
    // data row; with marked records only from a marked one, no Shift, Ctrl or Alt); unless
    // CheckOnly, the drag starts.
    bool IndicatorRowMovingMouseDown(int X, int Y, bool CheckOnly);
    // The pointer moved while dragging: the drop place follows it where the records may go.
    void TrackRowMoving(int X, int Y);
    // Ends the drag; Drop moves the records to the drop place.
    void FinishRowMoving(int X, int Y, bool Drop);
    // Moves the marked records (or the dragged one) to the data row and tree level.
    bool MoveDraggedRecords(int DataRow, int TreeLevel, bool CheckOnly);
    // The tree level a drop at grid row Row and MousePos gives (-1 outside a tree) and the left
    // end of the insertion line.
    int GetRowMovingDestLevel(int Row, const TPoint& MousePos, int& Level);

    // ---- row detail panel (detailpanelgridvz.cpp)
    TRowDetailPanelVz* RowDetailPanel() const { return FRowDetailPanel.get(); }
    void SetRowDetailPanel(TRowDetailPanelVz* Value);
    TRowDetailPanelControlVz* RowDetailPanelControl() const;
    void UpdateRowDetailPanelControl();
    bool RowHaveDetailPanel();
    int DrawRowDetailPanelSign(int DataRow, const TRect& ARect, TGridDrawState State);
    bool IsPosInRowDetailPanelSign(int InCellX, TColumnVz* Column);
    bool RowDetailPanelSignAtPos(int X, int Y);
    // Streaming: the detail panel's control is the grid's one streamed child, and reading a stream
    // fills the grid's own control instead of making a second one.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
    void ReadState(TReader* Reader) override;
    // After a stream: the grouping levels find their columns, an active sum list starts.
    void Loaded() override;

    // ---- row panel mode (rowpanelgridvz.cpp; the mode's layout, painting, keys and mouse in the row
    // panels object, rowpanelvz.h)
    TGridRowPanelVz* RowPanel() const { return FRowPanel.get(); }
    void SetRowPanel(TGridRowPanelVz* Value);
private:
    bool RowPanelMode() const;
public:
    TDBGridRowPanelsVz* RowPanels() const { return FRowPanels.get(); }
    int InRowPanelLineHeight();
    TColumnVz* GetColumnInRowPanelAtPos(const TPoint& InCellPos, bool IsTitleTypeCell);
    TColumnVz* GetCellRectInRowPanelAtPos(const TPoint& InCellPos, TRect& ACellRect, bool IncludeLines);
    bool SortColumnsByRowPanelPlacement();
    void SetInRowPanelCol(int Index);
    void ScrollInRowPanelColIntoView(int Index);
    void StartRowPanelColumnMoving(int ColumnIndex);
    void StartRowPanelColumnMovingInRect(const TRect& ARect, int ColumnIndex);
    void TrackRowPanelColumnMoving(int X, int Y);
    void FinishRowPanelColumnMoving(bool Drop);

    // ---- cell areas, search hits and highlighted texts (gridareasvz.cpp)
    // The zone of a cell; AreaCol becomes the data column, AreaRow the row inside its zone.
    TCellAreaTypeVz GetCellAreaType(int ACol, int ARow, int& AreaRow, int& AreaCol);
    int GetTopDataOffset() { return TopDataOffset(); }
    // A cell outside the data rows counts as selected when everything is, or when its column is
    // among the selected columns (titles, filter row, footers). Records are tested by the data cells.
    bool IsCellMultiSelected(int ACol, int ARow, int DataCol);
    // Any cell, the record of a data row named by Bookmark: the indicator of a marked record, a
    // data cell the selection covers, or a cell outside the data rows as above.
    bool IsCellMultiSelected(int ACol, int ARow, const TBookmark& Bookmark, int DataCol);
    // The highlight colours of a selected cell outside the data, by its area (the style decides).
    bool GetCellHighlightColors(int ACol, int ARow, TFont* AFont, TColor& AColor, bool Selected);
    // 0 when the cell-relative point lies on a title's or the filter row's drop-down button, else -1.
    int GetCellButtonIndexAtPos(int ACol, int ARow, int Y, int X, TColumnVz* Column);
    // Centres a check box's rectangle in Rect (a dimension smaller than the box keeps the cell's).
    void CenterCheckBoxRect(TRect& Rect);
    // Widths and heights without the grid line (when lines are drawn); the setters add it back.
    int GetColClientWidth(int ACol);
    void SetColClientWidth(int ACol, int Width);
    int GetRowClientHeight(int ARow);
    void SetRowClientHeight(int ARow, int Height);
    // The default row height without the row line (the engine's DefaultRowHeight() keeps it). The
    // setter adds the line back and, unless rows fit their texts, gives every row that height.
    int GetDefaultRowHeight();
    void SetDefaultRowHeight(int Value);
    // The grid-line settings.
    TDBGridLineParamsVz* GridLineParams() const;
    // Paints the hits of the search text (or of each of Strings, when given) inside a cell text laid
    // out as Layout says, then the count of hits that lie outside the cell in a small box at its
    // top-right corner (not for word-wrapped texts). The number of hidden hits.
    int PaintSearchHighlights(TColumnVz* Column, TCanvas* ACanvas, TColor HitColor, bool CaseInsensitive,
                              bool WholeWords, bool BeginsWith, const String& SearchingText,
                              const TCellTextLayoutVz& Layout, const TStrings* Strings = nullptr);
    void DrawCellHitCountLabel(TCanvas* ACanvas, const String& Text, const TRect& ARect, TColor AColor, int FontSize,
                               TFont* AFont);
    // Maps the grid's canvas mirrored (x runs leftwards from the client area's right edge) or back
    // to the plain mapping. A right-to-left grid paints mirrored; texts measured where they show
    // (the search hits, the typed search text) are painted with the mirroring switched off.
    void SetCanvasOrientation(bool Mirrored);
    // Paints the occurrences of every registered highlight text whose columns hold Column.
    void DrawCellHighlightTexts(TCanvas* ACanvas, TColumnVz* Column, const TCellTextLayoutVz& Layout,
                                bool WholeWords = false, bool BeginsWith = false);
    // ---- answers to the base classes (gridoverridesvz.cpp)
    // Some sort-marked column shows values the data set cannot sort by (lookups, key pick lists).
    bool RequireExternalSorting();
    // The edit value of sort-marked column Index for the current record.
    void GetSortValue(Variant& VarValue, int Index);
    bool IsFixed3D() override;
    // The column whose title lies under the point (customized columns only).
    TAxisBarVz* GetTitleBarAtPos(const TPoint& Pos) override;

    // ---- selection and columns
    TBookmarkListVz* SelectedRows() const;
    // What is selected: records, a rectangle, columns or everything (gridselectvz.*).
    TDBGridVzSelection* Selection() const;
    // gstNon always; the others need dgMultiSelect and AllowedSelections, rectangles and columns
    // also a grid without dgRowSelect.
    bool IsSelectionTypeAllowed(TDBGridVzSelectionType Kind) const;
    // The selection announces a change: OnSelectionChanged, and a repaint of a grouped grid's records.
    virtual void SelectionChanged();
    // Extends a record selection (RowMode) or a rectangle while the current record moves by
    // Distance (ToEnd: to the end in Distance's direction), or just moves without Select.
    void MoveAndSelect(bool Select, int Distance, bool RowMode, bool ToEnd);
    // Drops the selection when dghClearSelection allows it and ends a Shift range of records.
    void ClearSelectionIfAllowed();
private:
    // Puts the display texts of the selected cells (the current cell without a selection) on the
    // clipboard, tab between cells, a line per record.
    void CopySelectionToClipboard();
public:
    // The grid's filter settings, and the grid as the filter models and the centre see it.
    TSTDBGridVzFilter* STFilter() const { return FSTFilter.get(); }
    IDBGridCenterHostVz* FilterHost() const;
    void SetDataSource(TDataSource* Value) override;
    bool HighlightDataCellColor(int DataCol, int DataRow, const String& Value, TGridDrawState AState, TColor& AColor,
                                TFont* AFont) override;
    int GetSelectedIndex() override;
    void SetSelectedIndex(int Value) override;
    void GetAxisBarCell(TAxisBarVz* Bar, int& ACol, int& ARow) override;
    // The column whose record value a cell shows: data cells of record rows only (no titles,
    // filter row, footers, indicator, group rows, nor the row panel's layout of several columns).
    TAxisBarVz* GetCellAxisBar(int ACol, int ARow) override;
    // The place box of a visible data cell of a record row; any other cell's stays empty.
    void UpdatePlaceBoxListForCell(int ACol, int ARow, TInCellPlaceBoxVz* Box) override;
    // In-cell buttons show through little in the focused cell (and the current row with
    // dghRowHighlight) unless the filter row is being edited, more in the hot cell, most elsewhere.
    int GetEditButtonTransparency(const TGridCoord& Cell) override;
    bool IsBarEditable(int Index) override;
    // The editor does not open of itself while the filter row is being edited.
    bool AllowsAutoShowEditor() override;
    // Neither a group row nor a group footer row is a record's, and the keys typed during an
    // incremental search are the search's: no cell text is edited there.
    bool CanModifyCellText() override;
    // Never beside a filter-row editor that holds the keyboard.
    bool CanShowInplaceEditor() override;
    // The grid holds the keyboard also while its filter-row editor does, and a taken focus counts
    // while the search panel is being edited.
    bool AcquireFocus() override;
    // A field asked for is edited in its cell: a filter row being edited gives way first.
    bool DataLinkFocusControl(TField* Field) override;
private:
    // Cell editing: writing, escaping and keeping the typed edit across a layout, a press on
    // another row while a record is edited, with the written, posted-record and shifting-column
    // state (celleditvz.h). Made with the mouse's operations and freed last of the grid's objects,
    // as the data link's reactions reach it until the grid is gone.
    friend class TDBGridCellEditHostVz;
    std::unique_ptr<TDBGridCellEditVz> FCellEdit;
public:
    void UpdateData() override;
    bool TryEditSelectedField() override;
    // Leaving a column writes its pending edit first, so the text never lands in the next column.
    void MoveFocusToCell(int ACol, int ARow, bool MoveAnchor) override;
    // The editor's rectangle: past the first column's group indent, tree area and detail sign, above
    // an open detail panel; in row panel mode over the current column's data cell inside the panel.
    TRect CellDataRect(int ACol, int ARow) override;
    bool IsSmoothHorzScroll() override;
    TGridOptionsVz GetDesignOptionsBoost() override;
    void DetectSizingAt(int X, int Y, TGridStateVz& State, int& Index, int& SizingPos, int& SizingOfs) override;
    void StartSizingLine() override;
    void GetSizingLineExtent(int& Start, int& Stop) override;
    void PaintSizingLines() override;
    void AxisBarChanged(TAxisBarVz* Bar) override;
    // A column being deleted leaves the grouping levels that group by it.
    void AxisBarDeleting(TAxisBarVz* Bar) override;
    // A column's lookup switched on or off: its kept per-row texts start over (one empty entry per
    // row of the in-memory table's view while the lookup reads through it) and the grid repaints.
    void AxisBarLookupChanged(TAxisBarVz* Bar) override;
    // The filter editor's list while it is open, so a deferred relayout leaves it standing.
    TWinControl* GetActivePopupControl() override;
    TGridAxisBarsVz* CreateAxisBars() override;
    TColCellParamsVz* CreateColCellParams() override { return new TColCellParamsVz(); }

    // ---- search panel, search filter and find dialog (textsearchgridvz.cpp)
    TDBGridSearchPanelVz* SearchPanel() const;
    // The search at work: the panel's editing and filter, the in-place search, the hits painted.
    TDBGridSearchVz* Search() const { return FSearch.get(); }
    // The panel control the grid add-ons made for the grid; nil without them.
    TWinControl* SearchPanelControl() const;
    bool SearchEditorMode() const;
    // On: the panel shows and its find editor takes the focus; off: the grid takes it back.
    void SetSearchEditorMode(bool Value);
    // Shows only the records with a hit in a visible column (or in the columns selected now).
    virtual void ApplySearchFilter(const String& Text);
    virtual void ClearSearchFilter();
    // The search panel's test of the current record's cell in Column.
    virtual void CheckCellHitSearchPanelData(TColumnVz* Column, bool& Accept);
    void DefaultCheckCellHitSearchPanelData(TColumnVz* Column, bool& Accept);
    void GetCellTextForSearch(TColumnVz* Column, String& Text);
    void CheckCellHitSearchPanelText(const String& Text, bool& Accept);
    // Places the panel control above the titles (or hides it) and keeps the room for it.
    void UpdateSearchPanelBounds();
    // The horizontal scroll bar's settings with its extra panel.
    THorzDBGridVzScrollBar* HorzScrollBar() const;
    TVertDBGridVzScrollBar* VertScrollBar() const;
private:
    // The horizontal scroll bar's settings pass the navigator's items on to its panel.
    friend class TDBGridVzScrollBarPanel;
    // The add-ons' panel beside the horizontal scroll bar, nullptr without the add-ons.
    class IDBGridVzScrollBarExtraPanelVz* ScrollBarExtraPanel() const;
public:
    virtual bool IsFindDialogShowAsModal();
    void ShowFindDialog(const String& Text, bool Modal);

    // ---- event relays
    virtual void CellClick(TColumnVz* Column);
    virtual void TitleClick(TColumnVz* Column);
    virtual void TitleBtnClick(int ACol, TColumnVz* Column);
    virtual void CheckButton(int ACol, bool& Enabled);
    virtual void ColEnter();
    virtual void ColExit();
    virtual void SortMarkingChanged();

    // ---- mouse (gridmousevz.cpp)
    // Ends every mouse operation: sizing, selecting, a held title button.
    void CancelMode() override;
    TCursor GetCursorAt(const TPoint& P) override;
    // Neither the base grid nor the data grid runs a mouse operation.
    bool IsGridStateNormal() const;
private:
    // The tests' one reader of the state no caller needs (tests/grid/dbgrid/dbgridtestaccess.h).
    friend class TDBGridVzTestAccess;
    // A held title button shows pressed while the pointer is over its title (over the leaf
    // caption of a title of several levels).
    void UpdatePressedState(int X, int Y);
    // Ends a row move (no drop), a held title button and the tracking of the pointer.
    void StopTracking();
public:
    // The grid holds every row of a memory table and scrolls its view in pixels.
    bool IsExtendedScrollingActive() const;

    // ---- hot tracking (hottrackvz.cpp)
    // With dghHotTrack every cell follows the mouse; without it the titles' filter buttons and the
    // indicator, besides what the axis grid tracks.
    bool IsCellHotTrackable(int ACol, int ARow) override;
    // The titles are filled by the theme's header sections.
    bool IsTitleFillThemed();
private:
    // The column under the mouse (nil outside data columns), kept by the grid's hot tracking.
    TColumnVz* HotTrackAxisBar();
public:
    // The record numbers in painting (rownumbersvz.h), which give the indicator's row number of a
    // data row: the record number, a mark between the shown numbers (RecNoShowStep), or empty.
    TDBGridRowNumbersVz* RowNumbers() const { return FRowNumbers.get(); }
    // The width the row-select check boxes add to the indicator (0 without them).
    int RowselCheckboxesWidth();
private:
    // The mouse's operations: the one running (the mouse state), traced column sizing, the wheel,
    // moving a block of selected columns (mouseopsvz.h). Made first and freed last of the grid's
    // objects, as the mouse state is read until the grid is gone.
    friend class TDBGridMouseOpsHostVz;
    std::unique_ptr<TDBGridMouseOpsVz> FMouseOps;
    // The sizes: the title row's and a text line's heights, the width the fitted columns were
    // fitted to and a refit held back by a lock (gridsizesvz.h). Made and freed with the mouse's.
    friend class TDBGridSizesHostVz;
    std::unique_ptr<TDBGridSizesVz> FSizes;
    // The spot under the mouse: its column (forgotten when the column is deleted), the hot button
    // of the cell, and what the grid paints again as they change (hottrackfeaturevz.h).
    friend class TDBGridHotTrackHostVz;
    std::unique_ptr<TDBGridHotTrackVz> FHotTrack;
    // The hidden repeated values: which cells hide the value the record above shows, the row lines
    // inside a run, the rows a scroll changes (duplicatesvz.h).
    friend class TDBGridDuplicatesHostVz;
    std::unique_ptr<TDBGridDuplicatesVz> FDuplicates;
    // The record numbers in painting: odd and even rows, the indicator's numbers (rownumbersvz.h).
    friend class TDBGridRowNumbersHostVz;
    std::unique_ptr<TDBGridRowNumbersVz> FRowNumbers;
    // The cell painting over the canvas: focus frames, the required-state underline, the row-select
    // check boxes, a column's title elsewhere, the cells' border rules, the row held for painting
    // (cellpaintvz.h).
    friend class TDBGridCellPaintHostVz;
    std::unique_ptr<TDBGridCellPaintVz> FCellPaint;
public:

    // ---- hints and window messages (gridhintsvz.cpp)
private:
    // The hints: the column under the mouse, the pause before its hint, the font of a cut text
    // shown as a hint, the sort marking ended by Ctrl's release (gridhintsfeaturevz.h).
    friend class TDBGridHintsHostVz;
    std::unique_ptr<TDBGridHintsVz> FHints;
    // The option rules: the base grid's options derived from the grid's, dgColumnResize kept with
    // the column sizing and moving pair of OptionsVz (optionrulesvz.h).
    friend class TDBGridOptionRulesHostVz;
    std::unique_ptr<TDBGridOptionRulesVz> FOptionRules;
public:

    // ---- popup menus (gridmenusvz.cpp)
    // The menu of a cell: a customisable group footer's aggregate menu, the column title's menu on
    // the titles, the column's menu, else the grid's own PopupMenu; nil when none.
    virtual TCustomPopupMenu* GetCellPopupMenu(const TGridCoord& Cell, TColumnVz* AColumn,
                                               TGroupDataTreeNodeVz* AGroupDataNode);
    TCustomPopupMenu* InternalGetCellPopupMenu(const TGridCoord& Cell, TColumnVz* AColumn,
                                               TGroupDataTreeNodeVz* AGroupDataNode);
    // The aggregates the footer item's column allows, then "(Empty)", in PopupMenu (the grid's own
    // footer menu, emptied, when nil).
    TPopupMenu* BuildGroupFooterPopupMenu(TGridDataGroupFooterColumnItemVz* FooterColumnItem, TPopupMenu* PopupMenu);
    // What a cell adds to a menu built on popup: a customisable group footer's aggregates, then the
    // indicator title's menu when PopupMenuParams asks for it.
    virtual void BuildCellPopupMenu(TPopupMenu* PopupMenu, const TGridCoord& Cell, TColumnVz* AColumn,
                                    TGroupDataTreeNodeVz* AGroupDataNode);
    void InternalBuildCellPopupMenu(TPopupMenu* PopupMenu, const TGridCoord& Cell, TColumnVz* AColumn,
                                    TGroupDataTreeNodeVz* AGroupDataNode);
    void GroupFooterMenuItemClick(TObject* Sender);
    // A left press on the indicator's title cell: with TitleButton the indicator title's menu drops
    // down under the cell; else, in a multi-select grid, everything is selected when nothing is,
    // and the selection cleared when something is.
    virtual void DefaultIndicatorTitleMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift, int X,
                                                int Y);
    void DoContextPopup(const TPoint& MousePos, bool& Handled) override;

    // ---- hidden repeated values (duplicatesvz.cpp)
    // Whether the record before (CheckPrevRow) or after DataRow shows Text in the column; never
    // before the first row on screen, nor across a group row or group footer.
    bool CheckColumnDuplicateValues(TColumnVz* Column, int DataRow, bool CheckPrevRow, const String& Text);
private:
    bool HasHideDuplicatesColumns() const;
public:

    // ---- odd and even rows (gridpaintvz.cpp)
    // The fill of the data rows of a column in the grid's colour, by the record number of the sum
    // list: odd records take OddRowColor, the others EvenRowColor. Each follows Color until set; the
    // rows are told apart only while the two differ.
    TColor EvenRowColor() const { return FEvenRowColorStored ? FEvenRowColor : Color(); }
    void SetEvenRowColor(TColor Value);
    bool IsEvenRowColorStored() const { return FEvenRowColorStored; }
    TColor OddRowColor() const { return FOddRowColorStored ? FOddRowColor : Color(); }
    void SetOddRowColor(TColor Value);
    bool IsOddRowColorStored() const { return FOddRowColorStored; }
private:
    TColor FEvenRowColor = clWindow;
    TColor FOddRowColor = clWindow;
    bool FEvenRowColorStored = false;
    bool FOddRowColorStored = false;
public:

    // ---- painting (gridpaintvz.cpp)
    // The default look of a data cell for an OnDrawColumnCell handler: the column's value (its
    // image, check box or picture) in Rect of the record being read, 2 pixels in (1 inside a raised
    // frame with dghFooter3D).
    void DefaultDrawColumnCell(const TRect& Rect, int DataCol, TColumnVz* Column, TGridDrawState State);
    // A title box painted from its draw parameters: the background in the titles' fill style, then
    // the foreground. OnDrawTitleCell handlers may call it.
    void DefaultDrawTitleCell(TCanvas* ACanvas, const TRect& ARect, TDBGridDrawTitleCellParamsVz* Params);
protected:
    // One painter per area of cells (DrawCellData sends each cell to its area's), and their steps.
    // OnDrawColumnCell, after the default painting of a data cell.
    virtual void PaintColumnCell(const TRect& Rect, int DataCol, TColumnVz* Column, TGridDrawState State);
    // A data cell: a record's, a group row's or a group footer's (a row panel's cell as the panel
    // placed it).
    virtual void DrawDataAreaCell(int ACol, int ARow, const TCellAreaTypeVz& AreaType, TGridDrawState AState,
                                  TRect ARect, int DataRow, int DataCol);
    // A column's title (under the super-titles above it) or its filter-row cell.
    virtual void DrawTitleAreaCell(int ACol, int ARow, const TCellAreaTypeVz& AreaType, TGridDrawState AState,
                                   TRect ARect, int AreaRow, int DataCol);
    // The title draw parameters of a column's title (DataCol -1: none), then of a super-title.
    virtual void FillTitleCellDrawParams(int ACol, int ARow, TDBGridDrawTitleCellParamsVz* Params,
                                         const TCellAreaTypeVz& AreaType, TGridDrawState AState, const TRect& ARect,
                                         int AreaRow, int DataCol);
    virtual void FillSuperTitleDrawParams(const TRect& ARect, TDBGridMultiTitleNodeVz* Node, bool ForNode,
                                          TDBGridDrawTitleCellParamsVz* Params);
    virtual void DrawTitleCellForeground(TCanvas* ACanvas, const TRect& ARect, TDBGridDrawTitleCellParamsVz* Params);
    // The caption, the filter button and the sort marker with its index.
    virtual void DrawColumnTitleContent(TCanvas* ACanvas, TColumnVz* Column, TDBGridDrawTitleCellParamsVz* Params,
                                        const TRect& ARect);
    // Any cell of the indicator column: the corner, the rows' arrows and numbers, the footer's count.
    virtual void DrawIndicatorAreaCell(int ACol, int ARow, const TCellAreaTypeVz& AreaType, TGridDrawState AState,
                                       TRect ARect, int AreaRow, int AreaCol);
    // The corner cell's drop-down triangle.
    virtual void DrawIndicatorTitleDropDownSign(bool Highlighted, const TRect& ARect);
public:
    // The funnel of a filter button, 6 pixels wide, centred in ARect: graded from the grid lines'
    // dark colour darkened at its top to that colour at its tip; white shades while Hot. On the
    // grid's canvas unless another is given (a title drawn elsewhere).
    void DrawFilterSign(const TRect& ARect, bool Hot, TCanvas* ACanvas = nullptr);
protected:
    // A focus rectangle, clipped to ClipRect when given.
    virtual void DrawClippedFocusRect(TCanvas* ACanvas, const TRect& ARect, const TRect* ClipRect);
    // The focus frame follows the grid style's focus-rectangle setting unless the grid sets its own.
    bool GetDefaultDrawFocusFrame() override;
    // The default painting of a record's data cell (after OnAdvDrawDataCell), and its two steps:
    // the background (a themed band under a selected row), then the content of each of the cell's
    // boxes (ContentRect within AreaRect).
    virtual void DefaultDrawColumnDataCell(const TGridCoord& Cell, const TGridCoord& AreaCell, TColCellParamsVz* Params,
                                           const TRect& AreaRect, TColumnVz* Column);
    virtual void DrawColumnDataCellBackground(const TGridCoord& Cell, const TGridCoord& AreaCell,
                                              TColCellParamsVz* Params, const TRect& AreaRect, TColumnVz* Column);
    virtual void DrawColumnDataCellMainContent(const TGridCoord& Cell, const TGridCoord& AreaCell,
                                               const TRect& ContentRect, TColCellParamsVz* Params,
                                               const TRect& AreaRect, TColumnVz* Column);
    void DrawDataCellBackground(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                                const TRect& ARect, TAxisColCellParamsVz* Params) final;
    void DrawDataCellContent(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar,
                             const TRect& AreaRect, TAxisColCellParamsVz* Params, TRect ContentRect) final;
    // The theme's selected item for a cell in the state: the element with or without the focus, or none.
    TThemedSelectionDetailsVz GetSelectionThemeDetails(TGridSelectionDrawStyleVz Style, TGridDrawState State);
    // The theme's selection over a cell; with RowSelect widened into its neighbours (and into the
    // empty space right of the last column when the rows extend over it) and clipped to the cell,
    // so a row's cells make one band.
    void DrawCellSelectionByTheme(int ACol, int ARow, bool RowSelect, TGridDrawState State, const TRect& ARect);
    void DrawThemedSelection(int ACol, int ARow, TGridDrawState State, TRect ARect) override;
    // The indent of a group footer row in the first visible column (Node the footer's); the rest of
    // the cell.
    virtual TRect DrawGroupFooterIndent(int ColIndex, int DataRow, const TRect& ARect, TGridDrawState State,
                                        TGroupDataTreeNodeVz* Node);
public:
    // The row indicator's glyph, centred in ARect moved by the offsets: Kind 0 the current row, 1 the
    // current row selected, 2 editing, 3 inserting, 4 the in-place search.
    void DrawRowIndicatorImage(int Kind, int OffsetY, int OffsetX, const TRect& ARect);
    bool IsCellSelectionThemed(TGridDrawState State) { return CellUsesThemedSelection(State); }
    // The parameters every data cell is painted with, filled anew for each and handed to the
    // painting events.
    TColCellParamsVz* GetColCellParamsVz() override {
        return static_cast<TColCellParamsVz*>(TCustomDBAxisGridVz::GetColCellParamsVz());
    }
    // The selection's answer for a cell of the column in the record of Bookmark.
    bool IsBookmarkCellSelected(int DataCol, const TBookmark& Bookmark);
    // A data cell's colour and font colour in the column, as the grid's style has them.
    TColor GetColumnColor(TColumnVz* Column);
    TColor GetColumnFontColor(TColumnVz* Column, TGridDrawState State);
    // Whether the column's edit button shows in a grid row: the column's AlwaysShowEditButton,
    // narrowed by EditButtonsShowOptions.
    bool IsDrawEditButton(TColumnVz* Column, int ARow);
    bool HighlightGroupDataCellColor(int ARow, TFont* AFont, TColor& AColor, TGridDrawState State);
    bool GetCellBorder(int ACol, int ARow, TGridCellBorderTypeVz BorderType, bool& Extends, TColor& Color) override;
    bool IsCellDraw3D(int ACol, int ARow, TGridDrawState State) override;
    // The cell's fill is the theme's (titles, indicator and footers by their fill styles).
    bool IsCellFillThemed(int ACol, int ARow, TGridDrawState State);
    void DrawGroupRowCell(int ACol, int ARow, const TRect& ARect, TGroupDataTreeNodeVz* Node, TGridDrawState State);
    // DataRow -1: found from the node.
    void DrawGroupFooterRowCell(int DataCol, const TRect& ARect, TGroupDataTreeNodeVz* Node, TGridDrawState State,
                                int DataRow = -1);
    // Paints the indent of a record row into the left of the first visible column's cell, with its
    // lines and the row's bottom line, and answers the rest of the cell (DataRow -1: found from the
    // node).
    TRect DrawDataRowGroupIndent(const TRect& ARect, TGroupDataTreeNodeVz* Node, int DataRow = -1);

    // ---- the filter row (forwards in filterrowgridvz.cpp to the filter row object, filterrowfeaturevz.h)
    TDBGridFilterRowVz* FilterRow() const { return FFilterRow.get(); }
protected:
    // The filter row's height; a descendant with a row of its own in the filter row's place
    // answers that row's.
    virtual int CalcFilterRowHeight();
public:
    bool CanEditColumnFilter(int Index);
    String GetColumnFilterText(int Index);
    bool IsFilterRow(int ARow) { return ARow == TopDataOffset() - 1 && FilterRowCount() > 0; }
    void SetFilterEditMode(bool Value);
    void StartFilterEdit(int Index);
    void StopFilterEdit();
    void UpdateFilterEditor(bool Activate);
    void HideFilterEditor();
    void CommitFilterEditorText(int Index);
    void CommitCurrentFilterEditorText();
    void InitFilterEditorForColumn(int Index);
    bool IsFilterEditModeActive();
    virtual TInplaceFilterEditVz* CreateFilterEditor();
    // The grid's, the column's and the centre's events, else DefaultFillSTFilterListValues.
    void FillSTFilterListValues(TSTColumnFilterVz* Filter, TStrings* Items);
    virtual void DefaultFillSTFilterListValues(TColumnVz* Column, TStrings* Items);
    // Commits the edited text, then OnApplyFilter or the centre's filter; refreshes even on error.
    void ApplyFilter() { InternalApplyFilter(); }
    virtual void InternalApplyFilter();
    virtual void DefaultApplyFilter();
    // Empties every column's filter without applying.
    void ClearFilter();
    void FilterEditorKeyPress(Char& Key, TShiftState Shift);
    virtual void DrawFilterRowCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State);
    // ---- the filter in the titles (the filter row object's, filterrowtitlevz.cpp)
    // The add-ons' filter drop-down form under the column's title; the titles are repainted.
    void ShowTitleFilterList(TColumnVz* Column);
    // Rect in client coordinates. Nothing when the list of this column has just closed.
    void DropDownInTitleFilterList(TColumnVz* Column, const TRect& Rect);
    void InTitleFilterListClosed(TCustomForm* Form, bool Accept, TDynVarsVz* DynParams,
                                 TDropDownFormSysParams* SysParams);
    // An open title filter list closes through its own form; the grid has nothing to do.
    void CloseTitleFilterList(bool) {}
    // 8 when P (client coordinates) lies on the filter button of the title cell ACol, ARow; the
    // button and the cell rectangles come back.
    int TitleFilterButtonAtPos(int ACol, int ARow, const TPoint& P, TRect& ButtonRect, TColumnVz*& Column,
                               TRect& ACellRect);
    TNotifyEvent OnApplyFilter;
    TDBGridVzFillFilterListEvent OnFillSTFilterListValues;
    // ---- navigation, keyboard, edit actions, kept positions, recalculation (gridnavvz.cpp,
    //      gridkeysvz.cpp, grideditvz.cpp, gridrecalcvz.cpp)
    TAxisGridDataLinkVz* GetDataLink() const { return DataLink(); }
    // Moves over the records (over the visible group rows with grouping); the distance moved.
    virtual int MoveBy(int Distance);
    void CancelEditing() override;
    bool Eof();
    bool Bof();
    // A filter-row cell of a column that shows no filter cannot become current.
    bool CanSelectCell(int ACol, int ARow) override;
    TDBGridVzIndicatorTitle* IndicatorTitle();
    TDBGridVzPopupMenuParams* PopupMenuParams();
    int OriginCol() { return Col(); }
    void SetOriginCol(int Value) { SetCol(Value); }
    // The filter drop-down button at the right of a title cell; whether P lies on it.
    bool GetTitleFilterButtonRect(const TPoint& P, TRect CellRect, TRect& ButtonRect);
    TDBGridVzEditActions EditActions();
    void SetEditActions(TDBGridVzEditActions Value);
    bool InplaceSearching();
    void StartInplaceSearch(const String& S, int TimeOut, TLocateTextDirectionVz Direction);
    void StopInplaceSearch();
    void InplaceSearchTimeout();
    // Finds Text in the grid's cells through the behaviour centre (the busy cursor showing), leaving
    // the data set on the record found; the in-place search and the search panel search through it.
    virtual bool LocateText(const String& FieldName, const String& Text, TLocateTextOptionsVz Options,
                            TLocateTextDirectionVz Direction, TLocateTextMatchingVz Matching,
                            TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut = 0,
                            const TLocateTextCheckCellVz& CheckCell = {});
    String GetCompleteKeyPress();
    void ResetSelection();
    void SelectDataColumn(int Index, int Step, bool Extend);
    bool ConfirmDelete();
    bool CheckCopyAction();
    bool CheckPasteAction();
    bool CheckCutAction();
    bool CheckSelectAllAction();
    bool CheckDeleteAction();
    // The standard edit actions (copy, cut, paste, delete, select all) of an application's menu or
    // tool bar, while the grid has the focus: each as EditActions allows and its check passes.
    bool ExecuteAction(TBasicAction* Action) override;
    bool UpdateAction(TBasicAction* Action) override;
    void SaveBookmark();
    void RestoreBookmark();
    void SaveVertPos(const String& KeyFieldName);
    void RestoreVertPos(const String& KeyFieldNames);
    bool BookmarkInVisibleView(const TBookmark& Bookmark);
    int DataRowCount() { return RowCount() - TitleRowCount(); }
    int DataRowToRecNo(int DataRow);
    TGridRect DataBox();
    virtual void ClearSortMarkers();
    // Scales fonts and widths (the widths cumulatively, so rounding never adds up).
    void ChangeScale(int M, int D);

    // ---- row heights and the table's view events (gridrecalcvz.cpp)
    // Whether the standard row holds more than one text line.
    bool AllowWordWrap() const;
    // The height of the row being read: with dghAutoFitRowHeight the tallest of the visible
    // columns' texts, else the standard one (on which OnGetRowHeight has had its say).
    virtual int CalcStdDataRowHeight();
    // The height of a data row (the record read in place; a group row's own with grouping).
    virtual int GetDataRowHeight(int DataRow);
    void UpdateDataRowHeight(int DataRow);
    void UpdateAllGridDataRowHeights();
    void UpdateAllDataRowHeights();
    // The in-memory table's view events: rows inserted, changed, deleted and moved in place.
    void ReceiveMTViewEvent(int RecNum, int EventType, int OldRecNum);
    void RowHeightsAdjusted() override;
    void ApplyRowSizing(int Index, int Len) override;
    // The indicator of the current row follows the edit state (the pencil or the insert mark). The
    // record's edit given up from elsewhere closes the editor, as Escape does.
    void DataLinkEditingChanged() override;

    // ---- layout persistence (gridlayoutio.cpp)
    void SaveColumnsLayoutIni(const String& IniFileName, const String& Section, bool DeleteSection);
    void RestoreColumnsLayoutIni(const String& IniFileName, const String& Section, TColumnVzRestoreParams P);
    void SaveColumnsLayout(TCustomIniFile* ACustIni, const String& Section);
    void RestoreColumnsLayout(TCustomIniFile* ACustIni, const String& Section, TColumnVzRestoreParams P);
    void SaveGridLayoutIni(const String& IniFileName, const String& Section, bool DeleteSection);
    void RestoreGridLayoutIni(const String& IniFileName, const String& Section, TDBGridVzRestoreParams P);
    void SaveGridLayout(TCustomIniFile* ACustIni, const String& Section);
    void RestoreGridLayout(TCustomIniFile* ACustIni, const String& Section, TDBGridVzRestoreParams P);
    // The registry forms: the section is the grid's component path, erased before saving.
    void SaveColumnsLayout(TRegIniFile* ARegIni);
    void RestoreColumnsLayout(TRegIniFile* ARegIni, TColumnVzRestoreParams P);
    void SaveGridLayout(TRegIniFile* ARegIni);
    void RestoreGridLayout(TRegIniFile* ARegIni, TDBGridVzRestoreParams P);
    virtual TSettingsKeeperVz* WriteSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions,
                                             TColumnVzSettingsKeeperOptions ColumnOptions);
    virtual void WriteGridSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions);
    virtual void WriteColumnsSettings(TSettingsKeeperVz* Keeper, TColumnVzSettingsKeeperOptions ColumnOptions);
    virtual void WriteColumnSettings(TSettingsKeeperVz* Keeper, TColumnVz* Column,
                                     TColumnVzSettingsKeeperOptions ColumnOptions);
    virtual void ReadSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions,
                              TColumnVzSettingsKeeperOptions ColumnOptions);
    // With the options the behaviour centre gives (writing) and all of them (reading).
    virtual TSettingsKeeperVz* WriteSettings(TSettingsKeeperVz* Keeper);
    virtual void ReadSettings(TSettingsKeeperVz* Keeper);
    // The search panel's scope and options, in the grid keeper's "SearchPanel" sub-keeper.
    virtual void WriteSearchPanelSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions);
    virtual void ReadSearchPanelSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions);
    virtual void ReadGridSettings(TSettingsKeeperVz* Keeper, TDBGridVzSettingsKeeperOptions GridOptions);
    virtual void ReadColumnsSettings(TSettingsKeeperVz* Keeper, TColumnVzSettingsKeeperOptions ColumnOptions);
    virtual void ReadColumnSettings(TSettingsKeeperVz* Keeper, TColumnVz* Column,
                                    TColumnVzSettingsKeeperOptions ColumnOptions);

    // ---- events
    TDBGridVzClickEvent OnCellClick;
    TDBGridVzClickEvent OnTitleClick;
    TTitleVzBtnClickEvent OnTitleBtnClick;
    TCheckTitleVzBtnEvent OnCheckButton;
    TNotifyEvent OnColEnter;
    TNotifyEvent OnColExit;
    TMovedEvent OnColumnMoved;
    TNotifyEvent OnColWidthsChanged;
    TNotifyEvent OnSortMarkingChanged;
    TDrawColumnVzCellEvent OnDrawColumnCell;
    TGetBtnVzParamsEvent OnGetBtnParams;
    TDBGridVzSelectedRowsItemChangedEvent OnSelectedRowsItemChanged;
    TNotifyEvent OnSelectionChanged;
    TGridMoveRecordsEventVz OnMoveRecords;
    TDBGridVzRowDetailPanelShowEvent OnRowDetailPanelShow;
    TDBGridVzRowDetailPanelHideEvent OnRowDetailPanelHide;
    TDBGridVzCheckRowHaveDetailPanelEvent OnCheckRowHaveDetailPanel;
    TGetFooterParamsEvent OnGetFooterParams;
    TDrawFooterCellEvent OnDrawFooterCell;
    TGetCellVzParamsEvent OnGetCellParams;
    TNotifyEvent OnSumListRecalcAll;
    TNotifyEvent OnSumListAfterRecalcAll;
    TDBGridVzDataHintShowEvent OnDataHintShow;
    TDBGridVzHintShowPauseEvent OnHintShowPause;

    // ---- the events of painting, row heights, scrolling, the indicator title, group footer values
    // and the navigator, with their relays (grideventsvz.cpp)
    TDBGridVzAdvDrawColumnDataEvent OnAdvDrawDataCell;
    TDrawDataCellEvent OnDrawDataCell;
    TDBGridDrawTitleEventVz OnDrawTitleCell;
    TDBGridGetDrawTitleParamsEventVz OnGetTitleParams;
    // May change the standard data row height each time the grid computes it.
    TGetDBGridVzRowHeightEvent OnGetRowHeight;
    // The first visible row or column changed.
    TNotifyEvent OnTopLeftChanged;
    TDBGridVzCellMouseEventVz OnIndicatorTitleMouseDown;
    TDBGridVzBuildIndicatorTitleMenu OnBuildIndicatorTitleMenu;
    TGridDataGroupFooterItemAggregateValueEvent OnDataGroupFooterAggregateValue;
    TGridDataGroupFooterItemFinalizeValueEvent OnDataGroupFooterFinalizeValue;
    TGridDataGroupFooterItemToDisplayTextEvent OnDataGroupFooterToDisplayText;
    TDBGridVzNavigatorPanelButtonClickEvent OnNavigatorPanelButtonClick;
    // OnDrawDataCell while the columns are the default ones.
    virtual void DrawDataCell(const TRect& Rect, TField* Field, TGridDrawState State);
    virtual void DoGetTitleParams(TDBGridDrawTitleCellParamsVz* Params);
    // The indicator title's press: OnIndicatorTitleMouseDown, unless it processed it the default.
    void IndicatorTitleMouseDown(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift, int X, int Y);
    // OnBuildIndicatorTitleMenu, else DefaultBuildIndicatorTitleMenu (the centre's menu).
    void BuildIndicatorTitleMenu(TPopupMenu*& PopupMenu);
    virtual void DefaultBuildIndicatorTitleMenu(TPopupMenu*& PopupMenu);
    // Nothing while loading; the column's event, then, unless it processed the value, the grid's.
    // True when a handler processed it.
    bool DoDataGroupFooterAggregateValue(TColumnVz* Column, TGridDataGroupFooterVz* GroupFooter,
                                         TGridDataGroupFooterColumnItemVz* FooterColumnItem, Variant& AValue,
                                         TGroupDataTreeNodeVz* Node);
    bool DoDataGroupFooterFinalizeValue(TColumnVz* Column, TGridDataGroupFooterVz* GroupFooter,
                                        TGridDataGroupFooterColumnItemVz* FooterColumnItem, Variant& AValue);
    bool DoDataGroupFooterToDisplayText(TColumnVz* Column, TGridDataGroupFooterVz* GroupFooter,
                                        TGridDataGroupFooterColumnItemVz* FooterColumnItem, Variant& AValue,
                                        String& DisplayValue);
public:
    // Asked by the navigator of the scroll bar's panel before it acts; fires OnNavigatorPanelButtonClick.
    virtual void NavigatorPanelButtonClick(TNavigateBtnVz Button, bool& Handled);

protected:
    // After the view moved: OnTopLeftChanged.
    void StartVisPosChanged(Int64 OldHorzPos, Int64 OldVertPos) override;
    // The empty-data text stands in the middle of the client, not on the cells: while it shows, a
    // scroll paints the whole grid instead of moving its pixels.
    bool InvalidateOnScroll() override;
    void CellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift, const TPoint& InCellPos,
                        const TPoint& MousePos) override;
    // A click on a cell goes to the behaviour centre's CellMouseClick.
    void DefaultCellMouseClick(const TGridCoord& Cell, TMouseButton Button, TShiftState Shift,
                               const TPoint& InCellPos, const TPoint& MousePos) override;

protected:
    void DrawTopOutBoundary(TRect ARect) override;
    TAxisBarDefValuesVz* CreateColumnDefValues() override;
    TGridBackgroundDataVz* CreateBackgroundData() override;
    // The search panel's settings (SearchPanel), made on their first need so that a descendant's
    // settings class is the one made; SearchPanelHost is what the settings ask of the grid.
    virtual TDBGridSearchPanelVz* CreateSearchPanel();
    ISearchPanelGridVz* SearchPanelHost() const;
    TGridLineColorsVz* CreateGridLineColors() override;
    // The client area beyond the cells: below the rows the columns run on with their lines and
    // colours (fading with the gradient style); right of the columns the titles, or every row, run
    // on to the grid's edge as the grid-line settings say.
    void DrawEmptyAreaCell(int ACol, int ARow, TRect ARect) override;
    void InternalLayout() override;
    // A flat grid has other row heights and interline spacing: the layout follows.
    void FlatChanged() override;
    void Paint() override;
    void DrawCellData(int ACol, int ARow, TGridDrawState State, TRect ARect) override;
    // The data cell's text, then the search hits and the highlighted texts over it.
    void DrawCellText(const TGridCoord& Cell, const TGridCoord& AreaCell, TAxisBarVz* AxisBar, TCanvas* ACanvas,
                      const TRect& ARect, bool FillRect, int DX, int DY, const String& Text, TAlignment Alignment,
                      TTextLayout Layout, bool WordWrap, bool EndEllipsis, int LeftMarg, int RightMarg,
                      bool SingleLine) override;
    void CurrentCellMoved(const TGridCoord& Old) override;
    // The vertical scroll bar moves records unless the view scrolls by pixels.
    void VertScrollBarMessage(int ScrollCode, int Pos) override;
    // The whole key map (gridkeysvz.cpp); on a group row Right / Add expand the group and Left /
    // Subtract collapse it (GroupRowKeyDown, true when it took the key).
    void KeyDown(Word& Key, TShiftState Shift) override;
    bool GroupRowKeyDown(Word& Key, TShiftState Shift);
    // The keys of a group footer row: Tab, Home, End, Left and Right along its cells, Up, Down and the
    // pages to the rows around it (true when it took the key).
    bool GroupFooterRowKeyDown(Word& Key, TShiftState Shift);
    void KeyPress(Char& Key) override;
    // The grid's in-place editor (gridinplacevz.h).
    GridsVz::TInplaceEdit* CreateEditor() override;
    // A press on a group row's sign expands or collapses it (with Ctrl: every group of its level).
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // In DragMode dmAutomatic a left press is the grid's own: a drag begins only from a selected
    // cell, on the first move after the press.
    void WndProc(TMessage& Message) override;
    void GridTimerEvent(TObject* Sender) override;
    // The wheel scrolls a memory table's view (Shift moves the record, Ctrl+Shift a page); over
    // other data sets it moves the current record.
    bool DoMouseWheelDown(TShiftState Shift, TPoint MousePos) override;
    bool DoMouseWheelUp(TShiftState Shift, TPoint MousePos) override;
    // A column being moved shows its title in the floating title window (titledragwinvz.h) above
    // the titles, following the pointer; dropped, the title flies into its new cell.
    void DrawMove() override;
    void HideMove() override;
    // The text bounds of the data cell under the mouse, read through its row.
    void UpdateCellTextBoundsAtPos(int ACol, int ARow) override;
    // The spot under the mouse changes: the hot column and check box, and the rows to repaint.
    void UpdateHotTrackInfo(int X, int Y) override;
    // The data cells' area in client coordinates: right of the fixed columns, below the titles.
    TRect DataRect();
    // One scrolling step while the pointer is outside the data area during a selection drag.
    void AutoScrollSelecting();
    void DoExit() override;
    // The records, rectangle or columns of a multi-selection may show anywhere, and so may edit
    // buttons shown only while the grid is active: then the focus entering or leaving repaints the
    // whole grid.
    void InvalidateFocusLook() override;
    void KeyUp(Word& Key, TShiftState Shift) override;
    void CMHintShow(TMessage& Message) override;
    void Dispatch(TMessage& Message) override;
    // The keyboard focus came to the grid's window: an open filter-row editor takes it on, unless
    // the focus comes from that editor.
    void HostFocusIn() override;
    void CreateWnd() override;
    TGridScrollBarVz* CreateScrollBar(TScrollBarKind Kind) override;
    TGridScrollBarPanelControlVz* CreateHorzScrollBarPanel() override;
    void UpdateScrollBarPanels() override;
    // The navigator's edit buttons follow the grid's read-only and allowed operations.
    void EditRightsChanged() override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void FontChanged() override;
    void Resize() override;
    void UpdateLockReleased() override;
    // A size change held back by an update lock, applied once the lock is released.
    void ApplyPendingSizeChange();
    // Fitted columns take the strip a vertical scroll bar gives up and give it one when it comes;
    // the refit waits for a lock or a record sync at work (the sizes run it after them).
    void ScrollBarShowingChanged() override;
    void UpdateScrollBars() override;
    void DataLinkActiveChanged(bool Active) override;
    void DataLinkDataChanged() override;
    void DataLinkScrolled(int Distance) override;
    void DataLinkRecordChanged(TField* Field) override;
    void ColumnWidthsChanged() override;
    void NotifyColumnMoved(int FromIndex, int ToIndex) override;
    // Sizing a selected column sizes every selected column; while columns are selected only they
    // can be dragged, and dragging one moves the whole selection as a block.
    void ApplyColSizing(int Index, int Len) override;
    bool BeginColumnDrag(int& Origin, int& Destination, const TPoint& MousePt) override;
    void SyncActiveRecord();
    // A cell of the footer area: a grand total of the grouping or a column footer.
    void DrawFooterAreaCell(int ACol, int ARow, TRect ARect, TGridDrawState State);
    void DrawRowPanelTitleAreaCell(const TRect& ARect, TGridDrawState State);
    void DrawRowPanelDataAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State);
    void DrawRowPanelFooterAreaCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State);
    void SumListChanged(TObject* Sender);
    void SumListRecalcAll(TObject* Sender);
    void SumListAfterRecalcAll(TObject* Sender);
    // Keeps the current data column current when the indicator column comes or goes (the indicator
    // offset and the current grid column as they were before the change).
    void AdjustColForIndicator(int OldIndicatorOffset, int OldCol);
private:
    void TabStep(bool Forward);
    // A press on a group row's indicator marks every record of the group, or unmarks them all when
    // some are marked (the grouping view's).
    void GroupRowIndicatorMouseDown(TMouseButton Button, TShiftState Shift, TGroupDataTreeNodeVz* Node);
    // A press on a group row's expand sign opens or shuts the group (with Ctrl every group of its
    // level); true when it took the press.
    bool GroupDataRowMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    // One line of "Wg" in the tallest of the columns' title fonts (the grid's title font without
    // columns) and the interline spacing.
    int CalcTitleTextHeight();
    // The column records through a store's reader (an INI file or the registry).
    using TLayoutReadVz = std::function<String(const String& Key)>;
    void RestoreColumnRecords(const TLayoutReadVz& Read, TColumnVzRestoreParams P);

private:
    // What the grid's own objects (columns, grouping, style, title drag, menus) ask of it.
    friend class TDBGridInnerVz;
    TDBGridOptions FOptions;
    TDBGridVzOptions FOptionsVz;
    TDBGridVzIndicatorOptions FIndicatorOptions;
    TEditButtonsShowOptionsVz FEditButtonsShowOptions;
    TWeakRef<TCustomImageList> FTitleImages;
    TOwned<TChangeLink> FTitleImageChangeLink;
    bool FAutoFitColWidths = false;
    int FMinAutoFitWidth = 0;
    int FRowHeight = 0;
    int FRowLines = 0;
    bool FRowSizingAllowed = false;
    int FFooterRowCount = 0;
    int FFrozenCols = 0;
    int FContraColCount = 0;
    int FIndicatorOffset = 1;
    int FIndicatorWidth = 0;
    int FStdDefaultRowHeight = 0;
    bool FUserRowSizing = false;
    bool FScrollPainted = false;  // a scroll of the data link painted what it changed
    // Passes the bound memory table's view events to ReceiveMTViewEvent (made on the first binding).
    TOwned<TComponent> FViewEventsReceiver;
    bool FColumnWidthsChanging = false;
    bool FSyncing = false;
    std::unique_ptr<TGridLoadingOverlayVz> FLoadingOverlay;
    TOwned<TDBGridTitleParamsVz> FTitleParams;
    TOwned<TDBGridIndicatorParamsVz> FIndicatorParams;
    TOwned<TDBGridFooterParamsVz> FFooterParams;
    TOwned<TGridEmptyDataInfoVz> FEmptyDataInfo;
    TOwned<TGridTreeViewParamsVz> FTreeViewParams;
    TOwned<TDBGridVzIndicatorTitle> FIndicatorTitle;
    TOwned<TDBGridVzPopupMenuParams> FPopupMenuParams;
    std::vector<TGridHighlightTextParamsVz*> FHighlightTextParams;
    TWeakRef<TDBGridVzStyle> FStyle;
    // The multi-level titles: the title tree and the leaf of each column (titleshostvz.h).
    std::unique_ptr<TDBGridTitlesHostVz> FTitles;
    // The selection: the marked records, what is selected, the kinds allowed and a Shift range of
    // records being extended by the keys or the mouse (selectionfeaturevz.h).
    std::unique_ptr<TDBGridSelectionFeatureVz> FSelect;
    // A column moved by its title: its floating title, the insertion point, the drop.
    std::unique_ptr<TDBGridTitleDragVz> FTitleDrag;
    // While above 0 the grid keeps its row when the data set scrolls.
    int FLockRowPosFromDatasetPos = 0;
    // The press, the pointer's last place and the selection drag (selectionhostvz.h).
    std::unique_ptr<TDBGridMouseTrackVz> FMouseTrack;
    // A held title button and the sort marking of title clicks, with the sort-marked columns.
    std::unique_ptr<TDBGridTitlePressVz> FTitlePress;
    std::unique_ptr<TDBGridFilterHostVz> FFilterHost;
    TOwned<TSTDBGridVzFilter> FSTFilter;
    // Reading any row's record: the memory table bound, the rows entered, the row painting holds.
    std::unique_ptr<TDBGridRowReadVz> FRowRead;
    TOwned<TDBGridVzDataGroupsVz> FDataGrouping;
    // The group rows at work: the group indent, the rows read, own row heights, the footer menu.
    std::unique_ptr<TDBGridGroupingViewVz> FGroupingView;
    // The grouping panel above the titles: its layout, painting and mouse.
    std::unique_ptr<TDBGridGroupPanelVz> FGroupPanel;
    TOwned<TDBGridVzSumList> FSumList;
    // The filter row: its editor, the cell it edits, the open title filter form, and the editing.
    std::unique_ptr<TDBGridFilterRowVz> FFilterRow;
    bool FSizeChanged = false;
    void FilterEditorGetItemsList(TObject* Sender);
    void FilterEditorClosingUp(TObject* Sender, bool& Accept);
    void FilterEditorCloseUp(TObject* Sender, bool Accept);
    std::unique_ptr<TDBGridVzNavStateVz> FNav;
    TDBGridVzEditActions FEditActions{geaCutVz, geaCopyVz, geaPasteVz, geaDeleteVz, geaSelectAllVz};
    std::unique_ptr<TDBGridSearchVz> FSearch;
    std::unique_ptr<TDBGridRecordDragVz> FRecordDrag;
    std::unique_ptr<TDBGridTreeAreaVz> FTreeArea;
    // What the first visible column paints left of a record cell's content (tree steps, group
    // indent, detail sign); 0 in other columns.
    int CellPlaceBoxLeftMargin(int ACol, int ARow);
    TDBGridVzNavStateVz* Nav();
    TOwned<TRowDetailPanelVz> FRowDetailPanel;
    // The detail panel at work: its control, the grid row it opens under, the record it shows, and
    // the placing of the control and the expand sign.
    std::unique_ptr<TDBGridRowDetailVz> FRowDetail;
    TOwned<TGridRowPanelVz> FRowPanel;
    // Row panel mode: the panel's size, the column current inside it, the mouse over the panels,
    // and the mode's layout, painting, keys and mouse.
    std::unique_ptr<TDBGridRowPanelsVz> FRowPanels;
    // The shared title draw parameters, refilled for every title cell.
    TDBGridDrawTitleCellParamsVz FTitleDrawParams;
};

class TDBGridVz : public TCustomDBGridVz {
    SDELKA_CLASS(TDBGridVz, TCustomDBGridVz)
protected:
    explicit TDBGridVz(TComponent* AOwner) : TCustomDBGridVz(AOwner) {}
    ~TDBGridVz() override = default;

public:
    // What a component stream holds of the grid beyond the control's (dbgridstreamvz.cpp), and
    // the older names of title and footer settings it still reads.
    static void Published(TPublished<TDBGridVz>& P);
    void DefineProperties(TFiler* Filer) override;
    TFont* FooterFont() { return FooterParams()->Font(); }
    void SetFooterFont(TFont* Value) { FooterParams()->SetFont(Value); }
    TColor FooterColor() { return FooterParams()->Color(); }
    void SetFooterColor(TColor Value) { FooterParams()->SetColor(Value); }
};

// The data grid's columns: the axis bar with the grid's width rules (minimum, maximum, the initial
// width that weighs a column when the grid fits its columns to its width), the title with its sort
// marker and sort index, the row-panel line placement and the navigation order of the collection.
// Which columns exist and how they bind to fields is the axis grid's business; the collection here
// adds the grid's reactions to a changed column.
#pragma once

#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/axisbarsvz.h"
#include "grid/axis/axisbartitlevz.h"
#include "grid/dbmodel/columnfilterhostvz.h"
#include "grid/dbgrid/columnslistvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbmodel/groupsintfvz.h"

#include <utility>
#include <vector>

class TCustomDBGridVz;
class TGroupDataTreeNodeVz;
class TColumnVz;
class TDBGridColumnsVz;

enum TSortMarkerVz : int { smNoneVz, smDownVz, smUpVz };

// The cell parameters handed to the painting events of the data grid.
class TColCellParamsVz : public TAxisColCellParamsVz {public:
    ~TColCellParamsVz() override;
};

// Sender the grid; DrawState may switch the red underline of a required field left empty.
using TOnColumnCheckDrawRequiredStateEventVz = TEvent<void(TObject* Sender, const String& Text, bool& DrawState)>;
using TGetColCellParamsEventVz = TEvent<void(TColumnVz* Sender, bool EditMode, TColCellParamsVz* Params)>;

struct TDBAxisGridDataHintParamsVz;
// What the data grid's hint events fill: the axis grid's data-cell hint parameters.
using TDBGridVzDataHintParams = TDBAxisGridDataHintParamsVz;
// The hint of a data cell: the application may fill Params itself and set Processed. The grid's
// handler runs first, then the column's, sharing Processed.
using TDBGridVzDataHintShowEvent = TEvent<void(TCustomDBGridVz* Sender, const TPoint& CursorPos, const TGridCoord& Cell,
                                               TColumnVz* Column, TDBGridVzDataHintParams* Params,
                                               bool& Processed)>;
// The pause before the hint of a cell: the application may set HintPause and Processed (the grid's
// handler first, then the column's).
using TDBGridVzHintShowPauseEvent = TEvent<void(TCustomDBGridVz* Sender, const TPoint& CursorPos,
                                                const TGridCoord& Cell, int& HintPause, bool& Processed)>;

class TGridDataGroupFooterVz;
class TGridDataGroupFooterColumnItemVz;
// The painting of a data cell handed to the application before the default painting (the grid's
// handler, then the column's, sharing Processed; Processed set: no default painting).
using TDBGridVzAdvDrawColumnDataEvent =
    TEvent<void(TCustomDBGridVz* Sender, const TGridCoord& Cell, const TGridCoord& AreaCell, TColumnVz* Column,
                const TRect& ARect, TColCellParamsVz* Params, bool& Processed)>;
// The value a group footer cell sums, finalises and shows: the column's handler, then, unless it
// processed the value, the grid's.
using TGridDataGroupFooterItemAggregateValueEvent =
    TEvent<void(TCustomDBGridVz* Grid, TColumnVz* Column, TGridDataGroupFooterVz* GroupFooter,
                TGridDataGroupFooterColumnItemVz* FooterColumnItem, Variant& AValue, TGroupDataTreeNodeVz* Node,
                bool& Processed)>;
using TGridDataGroupFooterItemFinalizeValueEvent =
    TEvent<void(TCustomDBGridVz* Grid, TColumnVz* Column, TGridDataGroupFooterVz* GroupFooter,
                TGridDataGroupFooterColumnItemVz* FooterColumnItem, Variant& AValue, bool& Processed)>;
using TGridDataGroupFooterItemToDisplayTextEvent =
    TEvent<void(TCustomDBGridVz* Grid, TColumnVz* Column, TGridDataGroupFooterVz* GroupFooter,
                TGridDataGroupFooterColumnItemVz* FooterColumnItem, Variant& AValue, String& DisplayValue,
                bool& Processed)>;
// Turns a cell's text into the value compared when the column hides repeated values.
using TDBGridVzColumnGroupGetKeyValueEvent =
    TEvent<void(TCustomDBGridVz* Sender, TColumnVz* Column, Variant& KeyValue)>;

// The title of a data grid column: the axis bar's title with the sort marker and the 1-based place
// of the column in a sort by several columns (0 when the column is not sorted).
class TColumnTitleVz : public TAxisBarTitleVz {
    SDELKA_CLASS(TColumnTitleVz, TAxisBarTitleVz)
public:
    explicit TColumnTitleVz(TAxisBarVz* AColumn);
    void Assign(TPersistent* Source) override;
    static void Published(TPublished<TColumnTitleVz>& P);

    TColumnVz* Column() const;
    TSortMarkerVz SortMarker() const { return FSortMarker; }
    void SetSortMarker(TSortMarkerVz Value);
    int SortIndex() const { return FSortIndex; }
    void SetSortIndex(int Value);
    // The marker a click on the title gives: without KeepMulti the other columns lose theirs.
    void SetNextSortMarkerValue(bool KeepMulti);
    // The marker a first click gives this column (the grid's rule; down by default).
    TSortMarkerVz GetFirstSortMarkerState();
    bool ShowImageAndText();
    void SetShowImageAndText(bool Value);
    bool ShowImageAndTextStored() const { return FShowImageAndTextStored; }

    int GetSortMarkingWidth();
    // The room a filter button in the title takes: none unless the grid shows its filters in the
    // titles and this column's filter is visible.
    int GetFilterButtonAreaWidth();
    int ImageAreaWidth();

private:
    friend class TColumnVz;
    // The column goes: the columns sorted after it move up a place.
    void LeaveSort();

    TSortMarkerVz FSortMarker = smNoneVz;
    int FSortIndex = 0;
    bool FShowImageAndText = false;
    bool FShowImageAndTextStored = false;
};

// The grid's defaults of the columns' titles: those of any axis grid and whether a title with an
// image shows its text beside it.
class TColumnTitleDefValuesVz : public TAxisBarCaptionDefValuesVz {
    SDELKA_CLASS(TColumnTitleDefValuesVz, TAxisBarCaptionDefValuesVz)
public:
    TColumnTitleDefValuesVz() = default;
    void Assign(TPersistent* Source) override;
    static void Published(TPublished<TColumnTitleDefValuesVz>& P);
    bool ShowImageAndText() const { return FShowImageAndText; }
    void SetShowImageAndText(bool Value);

private:
    bool FShowImageAndText = false;
};

// The data grid's column defaults: the axis grid's, its titles' own and the footers'. A component
// stream of the grid holds those that differ from a fresh grid's.
class TColumnDefValuesVz : public TAxisBarDefValuesVz {
    SDELKA_CLASS(TColumnDefValuesVz, TAxisBarDefValuesVz)
public:
    TColumnDefValuesVz() = default;
    void Assign(TPersistent* Source) override;
    static void Published(TPublished<TColumnDefValuesVz>& P);
    TColumnTitleDefValuesVz* ColumnTitle() { return static_cast<TColumnTitleDefValuesVz*>(Title()); }
    TColumnFooterDefValuesVz* Footer() { return &FFooter; }
    void SetFooter(TColumnFooterDefValuesVz* Value);

protected:
    TAxisBarCaptionDefValuesVz* CreateTitleDefValues() override;

private:
    TColumnFooterDefValuesVz FFooter;
};

class TSTColumnFilterVz;
class TDataSet;
class IMemTableDataFieldValueListVz;

// The in-cell buttons of a column: the axis bar's buttons, typed.
class TDBGridCellButtonVz : public TCellButtonVz {
    SDELKA_CLASS(TDBGridCellButtonVz, TCellButtonVz)
protected:
    explicit TDBGridCellButtonVz(TCollection* Collection) : TCellButtonVz(Collection) {}
    ~TDBGridCellButtonVz() override;
};

class TDBGridCellButtonsVz : public TCellButtonsVz {
    SDELKA_CLASS(TDBGridCellButtonsVz, TCellButtonsVz)
protected:
    TDBGridCellButtonsVz(TPersistent* AOwner, TClass ItemClass) : TCellButtonsVz(AOwner, ItemClass) {}
    ~TDBGridCellButtonsVz() override;

public:
    TDBGridCellButtonVz* Add() { return static_cast<TDBGridCellButtonVz*>(TCollection::Add()); }
    TDBGridCellButtonVz* Items(int Index) const { return ItemsAs<TDBGridCellButtonVz>(Index); }
};

// Filters the list of a column's drop-down box to FilterText in place of the default filtering.
using TColumnDropDownBoxApplyTextFilterEventVz =
    TEvent<void(TCustomDBGridVz* Grid, TColumnVz* Column, const String& FilterText, TListSearchFilterTypeVz Operation,
                const String& FieldName, TDataSet* DataSet)>;

// The column is what the filter, grouping and selection models see of a column (their interfaces).
class TColumnVz : public TBaseColumnVz, public IFilterHostColumnVz, public IDataGroupsColumnVz, public ISelectionColumnVz {
    SDELKA_CLASS(TColumnVz, TBaseColumnVz)
protected:
    explicit TColumnVz(TCollection* Collection);
    ~TColumnVz() override = default;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void Assign(TPersistent* Source) override;
    // Its stream beyond the axis bar's (dbgridstreamvz.cpp).
    static void Published(TPublished<TColumnVz>& P);

    TCustomDBGridVz* Grid() const;
    TColumnTitleVz* Title() const { return static_cast<TColumnTitleVz*>(TAxisBarVz::Title()); }
    TDBGridCellButtonsVz* CellButtons() const { return static_cast<TDBGridCellButtonsVz*>(TAxisBarVz::CellButtons()); }

    // ---- widths
    int Width() { return GetWidth(); }
    int GetWidth() override;
    void SetWidth(int Value) override;
    bool WidthAssigned() const { return FWidthAssigned; }
    int DefaultWidth();
    // The width a column of that field has by default: its display width in the column's font.
    int FieldDefaultWidth(TField* F);
    // Width plus the room the first visible column gives the group indent.
    int FullWidth();
    int GetMinWidth() override { return FMinWidth; }
    void SetMinWidth(int Value) override;
    int GetMaxWidth() override { return FMaxWidth; }
    void SetMaxWidth(int Value) override;
    int MinWidth() { return FMinWidth; }
    int MaxWidth() { return FMaxWidth; }
    bool GetAutoFitColWidth() override { return FAutoFitColWidth; }
    void SetAutoFitColWidth(bool Value) override;
    bool AutoFitColWidth() { return FAutoFitColWidth; }
    int InitWidth() const { return FInitWidth; }
    // The width the grid's auto-fit gives the column: stored as is, nothing announced.
    void SetFittedWidth(int Value) {
        FWidth = ClampWidth(Value);
        FWidthAssigned = true;
    }
    void SetInitWidth(int Value) { FInitWidth = Value; }
    // The grid fits this one column's width to its texts.
    virtual void OptimizeWidth();

    // ---- other properties
    bool HideDuplicates() const { return FHideDuplicates; }
    virtual void SetHideDuplicates(bool Value);
    // The line a row panel starts the column on (a negative one reads as the first) and the number
    // of lines it covers (at least one).
    int InRowLinePos() const { return FInRowLinePos < 0 ? 0 : FInRowLinePos; }
    void SetInRowLinePos(int Value);
    int InRowLineHeight() const { return FInRowLineHeight < 1 ? 1 : FInRowLineHeight; }
    void SetInRowLineHeight(int Value);
    // The column's cell inside a row panel (laid out by the collection).
    TColumnVzInRowPanelPlacement& RowPlacement() { return FRowPlacement; }

    void GetColCellParams(bool EditMode, TAxisColCellParamsVz* Params) override;
    // The grid decides in which rows the edit button shows (its EditButtonsShowOptions).
    bool IsEditButtonDrawn(int Col, int Row) override;
    int GetCellHeight(int Row) override;
    // In a row panel a cell wraps its text when it covers more than one line of the panel;
    // elsewhere when the row is taller than one line of text.
    bool CurLineWordWrap(int RowHeight) override;
    // The height the record being read asks for its row (gridrecalcvz.cpp).
    int CalcRowHeight() override;
    // The part of a cell rectangle its text takes: without the edit buttons, and in the first
    // shown column without the tree area, the detail panel's sign and the group indent; without
    // the image beside the text.
    void SetTextArea(TRect& ARect) override;
    // A lookup column's text comes from the grid's kept texts of the rows (lookuprowreadervz.cpp).
    TDBLookupDataVz* CreateLookupParams() override;
    String DisplayText() override;

    // ---- footers (footersvz.cpp): the single Footer, or the item of Footers for a footer row
    TColumnFooterVz* Footer() const { return FFooter; }
    void SetFooter(TColumnFooterVz* Value);
    TColumnFootersVz* Footers() const { return FFooters; }
    void SetFooters(TColumnFootersVz* Value);
    TColumnFooterVz* UsedFooter(int Index) const;
    // Every footer makes sure its sum definition matches its value type. False when the column is
    // gone by then (the count a change runs may free the grid).
    bool EnsureFooterSumValues();
    // Whether a footer of the value type can be shown over the column's field: sums over numbers and
    // Booleans, averages over numbers, counts, extremes, texts and custom values over any field;
    // never without a field.
    bool CanApplyAggregateFunction(TGroupFooterValueTypeVz FooterValueType);

    // ---- the column's filter
    TSTColumnFilterVz* GetSTFilter() const { return FSTFilter; }
    void SetSTFilter(TSTColumnFilterVz* Value);
    // The distinct values of the column for the filter's drop-down list: of the filter's list
    // source when it has one, else of the grid's in-memory table; nullptr when neither. Made once
    // and kept (the list follows its data) until the columns' data link changes.
    IMemTableDataFieldValueListVz* GetCurrentFieldValueList();

    // ---- IFilterHostColumnVz
    IFilterHostGridVz* STFilterGrid() override;
    TSTColumnFilterVz* STFilter() override { return FSTFilter; }
    int STFilterColumnIndex() override { return Index(); }
    String STFilterFieldName() override { return FieldName(); }
    TField* STFilterField() override { return Field(); }
    bool STFilterVisible() override { return Visible(); }
    String STFilterTitleCaption() override { return Title()->Caption(); }
    bool STFilterLookupActive() override;
    String STFilterLookupKeyFieldNames() override;
    String STFilterLookupListKeyFieldNames() override;
    TDataSet* STFilterLookupDataSet() override;
    String STFilterLookupDisplayFieldName() override;
    bool STFilterSpecRowVisible() override;
    String STFilterSpecRowCellText() override;
    Variant STFilterSpecRowValue() override;
    TStrings* STFilterKeyList() override { return HasKeyListItems() ? KeyList() : nullptr; }
    TStrings* STFilterPickList() override { return HasPickListItems() ? PickList() : nullptr; }
    bool STFilterShowsKeysByPickList() override;
    String STFilterDisplayText() override { return DisplayText(); }
    String STFilterEditText() override { return EditText(); }
    void STFilterNotifyChanged() override { NotifyChanged(false); }
    void STFilterDropValueList() override;

    // ---- IDataGroupsColumnVz
    TField* GroupingField() override { return Field(); }
    String GroupingFieldName() override { return FieldName(); }
    String GroupingDisplayFormat() override { return DisplayFormat(); }

    // ---- ISelectionColumnVz
    int SelectionIndex() override { return Index(); }
    bool SelectionVisible() override { return Visible(); }

    TGetColCellParamsEventVz OnGetCellParams;
    // A grouping level on this column asks them for the record's key and for the group's text.
    TEvent<void(TCustomDBGridVz* Sender, TColumnVz* Column, Variant& KeyValue)> OnGroupGetKeyValue;
    TEvent<void(TCustomDBGridVz* Sender, TGroupDataTreeNodeVz* GroupDataTreeNode, const Variant& KeyValue,
                String& KeyValueAsText)>
        OnGroupGetKeyValueAsText;
    // The hint of this column's data cells and the pause before a hint of its cells.
    TDBGridVzDataHintShowEvent OnDataHintShow;
    TDBGridVzHintShowPauseEvent OnHintShowPause;
    // May turn the red underline of a required field left empty on or off (Sender: the grid).
    TOnColumnCheckDrawRequiredStateEventVz OnCheckDrawRequiredState;
    // Painting and group footer values, after the grid's handler (drawing) or before it (footers).
    TDBGridVzAdvDrawColumnDataEvent OnAdvDrawDataCell;
    TDBGridVzColumnGroupGetKeyValueEvent OnGetHideDuplicatesValue;
    TColumnDropDownBoxApplyTextFilterEventVz OnDropDownBoxApplyTextFilter;
    TGridDataGroupFooterItemAggregateValueEvent OnDataGroupFooterAggregateValue;
    TGridDataGroupFooterItemFinalizeValueEvent OnDataGroupFooterFinalizeValue;
    TGridDataGroupFooterItemToDisplayTextEvent OnDataGroupFooterToDisplayText;

protected:
    TAxisBarTitleVz* CreateTitle() override { return New<TColumnTitleVz>(this); }
    virtual TColumnFooterVz* CreateFooter() { return TColumnFooterVz::CreateApart(this); }
    virtual TColumnFootersVz* CreateFooters() { return New<TColumnFootersVz>(this, TColumnFooterVz::StaticClass()); }
    virtual TSTColumnFilterVz* CreateSTFilter();
    TCellButtonsVz* CreateCellButtons() override;
    void DropDownBoxApplyTextFilter(TDataSet* DataSet, const String& FieldName, TListSearchFilterTypeVz Operation,
                                    const String& FilterText) override;
    // Binding a field makes the footers' sum definitions follow it.
    TField* GetField() override;
    void SetField(TField* Value) override;
    // Keeps the last measured width inside the bounds (the minimum wins).
    int ClampWidth(int Value) const;
    // The special row's text or value changed: the kept lookup texts are read again.
    void DropDownSpecRowChanged(TObject* Sender) override;
    // A lookup column is placed as its list's display field.
    TAlignment DefaultAlignment() override;
    // The lookup's text of the record being read: the special row's text for its value and, when
    // it shows for keys not in the list, for a key the list does not hold.
    String LookupDisplayText();

private:
    int FWidth = 0;
    bool FWidthAssigned = false;
    int FMinWidth = 0;
    int FMaxWidth = 0;
    int FInitWidth = 0;
    bool FAutoFitColWidth = true;
    bool FHideDuplicates = false;
    int FInRowLinePos = 0;
    int FInRowLineHeight = 1;
    TSTColumnFilterVz* FSTFilter = nullptr;
    TColumnFooterVz* FFooter = nullptr;
    TColumnFootersVz* FFooters = nullptr;
    TColumnVzInRowPanelPlacement FRowPlacement;
    // The kept value list (a framework object behind the list interface) and what it was made of.
    TOwned<TObject> FFieldValueList;
    TWeakRef<TDataSet> FFieldValueListDataSet;
    String FFieldValueListFieldName;
};

// The column class the grid's collection makes.
class TDBGridColumnVz : public TColumnVz {
    SDELKA_CLASS(TDBGridColumnVz, TColumnVz)
protected:
    explicit TDBGridColumnVz(TCollection* Collection) : TColumnVz(Collection) {}
    ~TDBGridColumnVz() override;
};

class TDBGridColumnsVz : public TBaseColumnsVz {
    SDELKA_CLASS(TDBGridColumnsVz, TBaseColumnsVz)
protected:
    TDBGridColumnsVz(TCustomDBGridVz* AGrid, TClass ColumnClass);
    ~TDBGridColumnsVz() override = default;

public:
    TColumnVz* Add() { return static_cast<TColumnVz*>(TGridAxisBarsVz::Add()); }
    TColumnVz* Items(int Index) const { return ItemsAs<TColumnVz>(Index); }
    TColumnVz* operator[](int Index) const { return Items(Index); }
    TCustomDBGridVz* Grid() const { return FGrid; }
    void AddAllColumns(bool DeleteExisting) { AddAllBars(DeleteExisting); }
    void RebuildColumns() { AddAllColumns(true); }
    TColumnVz* FindColumnByName(const String& Name) const;
    void GetColumnNames(TStrings* List) const;
    // Puts the columns in the order of their target indexes, a tie keeping the order the list
    // gives (each column listed once). Targets saved by a layout may leave gaps (a column saved
    // with it is gone) or run past the count: the columns still keep the order they give.
    void PlaceInOrder(std::vector<std::pair<TColumnVz*, int>> Targets);
    // Whether some column's single footer shows that value type.
    bool ExistFooterValueType(TFooterValueType ValueType) const;

    // ---- the visible columns of each zone, as the grid's last layout pass found them (nullptr
    // when the zone shows none)
    TColumnVz* FirstScrollVisibleColumn() const { return FFirstScrollVisibleColumn; }
    TColumnVz* LastScrollVisibleColumn() const { return FLastScrollVisibleColumn; }
    TColumnVz* FirstContraVisibleColumn() const { return FFirstContraVisibleColumn; }
    TColumnVz* LastContraVisibleColumn() const { return FLastContraVisibleColumn; }
    TColumnVz* FirstFrozenVisibleColumn() const { return FFirstFrozenVisibleColumn; }
    TColumnVz* LastFrozenVisibleColumn() const { return FLastFrozenVisibleColumn; }
    // Finds them for Frozen columns pinned at the near side and Contra at the far side.
    void UpdateZoneVisibleColumns(int Frozen, int Contra);

    void ActiveChanged() override;

    // ---- navigation
    TColumnVz* GetNextTabColumn(TColumnVz* ForColumn, bool GoForward);
    TColumnVz* GetFirstTabColumn();
    TColumnVz* GetLastTabColumn();

    // ---- row panel mode (rowpanelgridvz.cpp)
    // Places every column inside a panel and gives the grid the panel's size.
    void RelayoutCellsInRowPanel();
    void ScaleWidths(int Divisor, int Denominator);
    // Shares GridWidth among the auto-fit columns of every line.
    void FixupAutoFitColWidths(int GridWidth);
    // Neighbours in the panel's layout (rowpanelnavvz.cpp): on the same line to the right or left
    // (with WrapLines on to the next line down or up when the line ends), and above or below.
    // Without one the answer is ForColumn.
    TColumnVz* GetNextHorzColumn(TColumnVz* ForColumn, bool GoForward, bool OnlyEditable, bool WrapLines);
    TColumnVz* GetNextVertColumn(TColumnVz* ForColumn, bool GoForward);
    TColumnVz* GetTopColumn(TColumnVz* Column);
    TColumnVz* GetBottomColumn(TColumnVz* Column);
    // The column a walk by Up and Down started from: it keeps the walk in its horizontal span.
    TColumnVz* UpDownBaseColumn() const { return FUpDownBaseColumn; }
    void SetUpDownBaseColumn(TColumnVz* Value) { FUpDownBaseColumn = Value; }

protected:
    void Update(TCollectionItem* Item) override;
    // A column leaving the collection by any road (deleted, cleared, freed on its own): the grid
    // drops every reference to it.
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;

private:
    friend class TColumnVz;
    TCustomDBGridVz* FGrid;  // owner
    TColumnVz* FUpDownBaseColumn = nullptr;
    TColumnVz* FFirstScrollVisibleColumn = nullptr;
    TColumnVz* FLastScrollVisibleColumn = nullptr;
    TColumnVz* FFirstContraVisibleColumn = nullptr;
    TColumnVz* FLastContraVisibleColumn = nullptr;
    TColumnVz* FFirstFrozenVisibleColumn = nullptr;
    TColumnVz* FLastFrozenVisibleColumn = nullptr;
};

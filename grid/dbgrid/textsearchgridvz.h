// The data grid's side of its search panel: the settings object, the panel control that the grid
// add-ons make for it, the search editing state, the search filter (through the in-memory table's
// extra filter, or the data set's record filter hooked for the time) and the find dialog's routine.
// The panel control lives above this library; the grid reaches it only through
// IDBGridSearchPanelControlVz and makes it through DBGridVzCreateSearchPanelControlProc.
#pragma once

#include "grid/dbgrid/searchhostvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "platform/db/db.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IMemTableVz;
class TColumnVz;
class TCustomDBGridVz;
class TDataSource;
class TGridScrollBarPanelControlVz;
class TMemTableFilterItemVz;
class TTimer;
class TWinControl;
class TCanvas;
struct TCellTextLayoutVz;

// What the grid asks of its search panel control.
class IDBGridSearchPanelControlVz {
public:
    virtual TWinControl* SearchPanelWinControl() = 0;
    virtual bool FindEditorFocused() = 0;
    virtual void FocusFindEditor() = 0;
    virtual void SetFindEditorText(const String& Text, bool Empty) = 0;
    virtual int CalcAutoHeight() = 0;
    virtual void SetLocation(TSearchPanelLocationVz Value) = 0;
    virtual void ResetVisibleControls() = 0;
    virtual void UpdateLanguageVars() = 0;
    // The options the cell test follows, or the rows the grid shows (a filter, a sort), changed
    // while a text is searched: the matches are counted again.
    virtual void SearchOptionsChanged() = 0;
    // Records were edited, added or deleted while a text is searched: the matches are counted
    // again once the changes are over (a run of them costs one count).
    virtual void SearchRecordsChanged() = 0;
    // The grid shows another in-memory table, or none: a count made over the one before is none
    // of what the grid shows now.
    virtual void SearchTableChanged() = 0;
    // The grid entered or left its search editing state.
    virtual void SearchEditorModeChanged() = 0;
    // The grid's search filter was taken off (by the panel, the program or the settings).
    virtual void SearchFilterCleared() = 0;

protected:
    virtual ~IDBGridSearchPanelControlVz();
};

// Makes the panel control of a grid (owner and parent: the grid); the grid add-ons set it at
// start-up. Unset, a grid has no panel control and searches only through code.
using TDBGridVzCreateSearchPanelControlProc = std::function<TWinControl*(TCustomDBGridVz* Grid)>;
extern TDBGridVzCreateSearchPanelControlProc& DBGridVzCreateSearchPanelControlProc;

// What the grid asks of the panel control beside its horizontal scroll bar (the add-ons' navigator).
class IDBGridVzScrollBarExtraPanelVz {
public:
    // The grid's settings for the navigator: shown or not, its data source and border colour.
    virtual void UpdateExtraPanel(bool Visible, TDataSource* DataSource, TColor BorderColor) = 0;
    // The grid's extra panel settings of the navigator's buttons and items.
    virtual void UpdateNavigatorItems(TNavButtonSetVz Buttons, TGridSBItemsVz Items) = 0;
    // Takes the search panel control in (nullptr: gives the one it holds back to no parent).
    virtual void SetExtraSearchPanelControl(TWinControl* Control) = 0;
    virtual TWinControl* ExtraSearchPanelControl() = 0;
    // Fits the navigator to what it shows and lays the panel out again.
    virtual void ResetExtraPanelWidth() = 0;
    virtual void GridSelectionChanged() = 0;
    // The grid's current row changed to a row the data set's record does not tell (a group row),
    // or the grid's read-only or allowed operations changed: the navigator's buttons follow.
    virtual void DataSetChanged() = 0;

protected:
    virtual ~IDBGridVzScrollBarExtraPanelVz();
};

// Makes the panel control of a grid's horizontal scroll bar (owner: the grid); the grid add-ons set
// it at start-up. Unset, the grid's scroll bar has no extra panel.
using TDBGridVzCreateScrollBarPanelProc = std::function<TGridScrollBarPanelControlVz*(TCustomDBGridVz* Grid)>;
extern TDBGridVzCreateScrollBarPanelProc& DBGridVzCreateScrollBarPanelProc;

// Opens the find dialog for a grid with a text to find, modal or not; the grid add-ons set it at
// start-up. Unset, the find-dialog key does nothing.
using TDBGridVzFindDialogProc =
    std::function<void(TCustomDBGridVz* Grid, const String& Text, const String& ColumnFieldName, bool Modal)>;
extern TDBGridVzFindDialogProc& ExecuteDBGridVzFindDialogProc;

// The data grid's search as a feature of its own, beside the grid as an item delegate is beside a
// table view: the search panel at work (the settings, the panel control and its place above the
// titles, beside the horizontal scroll bar or nowhere, the search editing state, the search filter
// and the cell test), the in-place search of the letters typed over the current column, and the
// painting of what either found in a cell. The grid owns one and forwards its own members of the
// search here; the search reaches the grid through the host the grid gives it (searchhostvz.h).
class TDBGridSearchVz : public ISearchPanelGridVz {
public:
    // The grid that gives the host owns this feature and outlives it.
    explicit TDBGridSearchVz(std::unique_ptr<IDBGridSearchHostVz> Host);
    ~TDBGridSearchVz();
    TDBGridSearchVz(const TDBGridSearchVz&) = delete;
    TDBGridSearchVz& operator=(const TDBGridSearchVz&) = delete;

    // ---- the search panel
    // The settings (the grid's SearchPanel) and the panel control the add-ons made.
    // The settings are made on their first need, through the grid's CreateSearchPanel.
    TDBGridSearchPanelVz* Settings() const;
    TWinControl* Control() const { return FControl; }
    IDBGridSearchPanelControlVz* PanelControl() const;
    bool EditorMode() const { return FEditorMode; }
    // On: the panel activates and its found column starts at the selected one; the grid repaints.
    void SetEditorMode(bool Value);
    // Makes the panel control (after the grid is whole), and lets it and the search filter go
    // before the grid loses its data source.
    void CreateControl();
    void Release();
    // Places the control where the settings say (hidden: bounds 0, 0, 0, 0), keeps the room for
    // it above the titles and lays the grid out again when its place, visibility or room changed.
    void PlaceControl();

    // ---- the search filter (ApplySearchFilter and ClearSearchFilter below)
    // The text applied; empty while no search filter stands.
    const String& FilterText() const { return FFilterText; }
    // The search filter belongs to the data set it was put on while the grid shows it: when the
    // grid's in-memory table changes from Old, or its data link stops showing the hooked data set
    // (closed, switched or going away), the filter is taken off there.
    void MemTableChanged(IMemTableVz* Old);
    void DataLinkChanged();
    // The in-memory table's view was made anew (filtered, sorted): a count of the matches the
    // panel shows is made again over the rows now shown, also one still running.
    void ViewDataChanged();
    // A record of the view was edited, added or deleted.
    void ViewRecordsChanged();
    // The grid laid its columns out: when the columns it shows are others than before (one hidden,
    // shown, added or removed) a count of the matches, which covers the shown columns, is made again.
    void ColumnsLaidOut();
    // Another column became current: with the search scoped to the current column, the count of
    // the matches is made again over the new one.
    void CurrentColumnChanged();

    // ---- the cell test
    // The settings' test of the current record's cell in Column, without the application's
    // event: the searching text in the cell's text, in the scope and with the options set.
    void DefaultCheckCellHit(TColumnVz* Column, bool& Accept);
    // Whether a cell's text holds the searching text, with the settings' options.
    bool TextHits(const String& Text) const;

    // ---- the text search
    // The grid's text search at work (its LocateText): the behaviour centre looks for Text with the
    // busy cursor showing, and the record found is the current row of a grouped grid too. False
    // also when a handler run by the search's record moves freed the grid, and this search with it.
    bool LocateText(const String& FieldName, const String& Text, TLocateTextOptionsVz Options,
                    TLocateTextDirectionVz Direction, TLocateTextMatchingVz Matching,
                    TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut, const TLocateTextCheckCellVz& CheckCell);

    // ---- the in-place search
    bool InplaceSearching() const { return FInplaceSearching; }
    const String& InplaceSearchText() const { return FInplaceSearchText; }
    // The time-out the running in-place search was started with (ms, negative: none).
    int InplaceSearchTimeOut() const { return FInplaceSearchTimeOut; }
    // Looks for the typed text plus S in the searched column (Direction from the current record)
    // and keeps the search running for TimeOut ms.
    void StartInplaceSearch(const String& S, int TimeOut, TLocateTextDirectionVz Direction);
    void StopInplaceSearch();
    // The data set's current record may have moved (a key, a click, the program): the letters typed
    // were for the record the search stands on, so a search standing elsewhere now ends. A data
    // event that leaves the record where the search put it (a walk over the records that comes
    // back, a change elsewhere) and the search's own moves keep it.
    void CheckInplaceSearchRecord();
    // The grid stepped onto another of its rows (a key, a click, a MoveBy): the search ends also where the
    // record stays, as on a group row standing on its group's first record.
    void InplaceSearchRowLeft() {
        if (!FInplaceLocating) StopInplaceSearch();
    }
    // A character typed over the grid: whether the search takes it, so that it never opens the
    // editor. It takes a printable character or Backspace while the grid browses its data set, where
    // the in-place search runs, is allowed over a current column that cannot be edited, or is
    // preferred while no editor shows. ColumnReadOnly is asked only where it decides.
    bool TakesChar(Char Key, const std::function<bool()>& ColumnReadOnly);
    // A character the search took, after the grid's key handlers: Printable as it was typed, Typed
    // the whole text it makes. Where the in-place search runs, or applies to the current column
    // (OnColumn) while no editor shows, the typed text grows by it and the search looks again.
    void CharTaken(bool Printable, const String& Typed, bool OnColumn, const std::function<bool()>& ColumnReadOnly);
    // The search's keys in the grid's key map (the in-place search's key, the find dialog's, and
    // Enter, Escape, F2, Backspace and next/prior while searching in place). True when Key was
    // taken and the grid's key map ends there.
    bool KeyDown(Word& Key, TShiftState Shift, TShortCut ShortCut);

    // ---- painting and the find dialog
    // The search panel's hits in a data cell's text, with the count of those it cannot show, and
    // the in-place search's typed letters over the start of the current cell; CurrentRow: the
    // cell is on the current record's row.
    void DrawCellHits(TColumnVz* Column, bool CurrentRow, TCanvas* ACanvas, const TCellTextLayoutVz& Layout);
    void DrawInplaceSearchText(TColumnVz* Column, bool CurrentRow, TCanvas* ACanvas, const TCellTextLayoutVz& Layout);

    // ISearchPanelGridVz
    void SearchPanelInvalidate() override;
    void SearchPanelOptionsChanged() override;
    void SearchPanelInvalidateRow() override;
    void SearchPanelReplaceControl() override;
    void SearchPanelResetVisibleControls() override;
    bool SearchEditorMode() override;
    void SetSearchEditorMode(bool Value) override;
    bool SearchPanelControlShowing() override;
    bool SearchPanelEditorFocused() override;
    void SearchPanelFocusEditor() override;
    void SearchPanelSetEditorText(const String& Text, bool Empty) override;
    int SearchPanelControlHeight() override;
    void SearchPanelFocusGrid() override;
    void SearchPanelShowColumn(int Index) override;
    bool SearchPanelLocateText(const String& FieldName, const String& Text, TLocateTextOptionsVz Options,
                               TLocateTextDirectionVz Direction, TLocateTextMatchingVz Matching,
                               TLocateTextTreeFindRangeVz TreeFindRange, int TimeOut) override;
    void ApplySearchFilter(const String& Text) override;
    void ClearSearchFilter() override;

private:
    void SearchFilterRecord(TDataSet* DataSet, bool& Accept);
    // Whether a cell of the record, in the remembered columns or else the visible ones, hits.
    void FilterRecordCells(bool& Accept);
    // False when a handler of the data set freed the grid (and this search) meanwhile.
    bool RestoreDataSetFilter();
    void RestartInplaceSearchTimer();

    std::unique_ptr<IDBGridSearchHostVz> FHost;
    mutable TOwned<TDBGridSearchPanelVz> FSettings;
    TWinControl* FControl = nullptr;  // owned
    bool FEditorMode = false;
    // The search filter: the text applied, the columns it looks at (empty: the visible ones), the
    // in-memory table's filter item, or the data set whose record filter is hooked and the handler
    // that was there.
    String FFilterText;
    std::vector<TColumnVz*> FFilterColumns;
    // The scope (with the column current then) and the options the filter was applied with: a
    // filter pass judges by them, whatever the panel's settings or the current column are by then.
    struct TFilterRulesVz {
        TDBGridSearchPanelScopeVz Scope = gssEntireGridVz;
        TColumnVz* Column = nullptr;  // compared only, never read
        bool CaseSensitive = false, WholeWords = false, BeginsWith = false;
    } FFilterRules;
    bool FInFilterPass = false;
    // The collection ids of the columns shown at the last layout, in their order, and the
    // in-memory table shown then (compared only, never reached through).
    std::vector<int> FShownColumnIds;
    std::uintptr_t FShownColumnsTable = 0;
    TMemTableFilterItemVz* FMemFilter = nullptr;
    TWeakRef<TDataSet> FHookedDataSet;
    TFilterRecordEvent FSavedFilterRecord;
    bool FApplying = false;
    bool FWaitCursor = false;
    Int64 FApplyStart = 0;
    // The in-place search: the letters typed (in the found value's case), its time-out and timer.
    bool FInplaceSearching = false;
    // Set while the search moves the data set to what it looks for; the record it stands on then,
    // and that record's data set.
    bool FInplaceLocating = false;
    TBookmark FInplaceSearchRecord;
    TWeakRef<TDataSet> FInplaceSearchDataSet;
    String FInplaceSearchText;
    int FInplaceSearchTimeOut = 0;
    TTimer* FInplaceSearchTimer = nullptr;  // owned by the grid as a component
    bool FInplaceSearchTimerActive = false;
};

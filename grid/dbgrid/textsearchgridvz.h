// The data grid's side of its search panel: the settings object, the panel control that the grid
// add-ons make for it, the search editing state, the search filter (through the in-memory table's
// extra filter, or the data set's record filter hooked for the time) and the find dialog's routine.
// The panel control lives above this library; the grid reaches it only through
// IDBGridSearchPanelControlVz and makes it through DBGridVzCreateSearchPanelControlProc.
#pragma once

#include "grid/dbgrid/searchpanelparamsvz.h"
#include "platform/db/db.h"

#include <functional>
#include <vector>

class IMemTableVz;
class TColumnVz;
class TCustomDBGridVz;
class TDataSource;
class TGridScrollBarPanelControlVz;
class TMemTableFilterItemVz;
class TWinControl;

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
    // The grid's current row changed to a row the data set's record does not tell (a group row):
    // the navigator's buttons follow.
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

// The grid's search panel at work, an object the grid owns: the settings (the grid's
// SearchPanel), the panel control and its place (above the titles, beside the horizontal scroll
// bar or nowhere), the search editing state and the search filter.
struct TDBGridSearchStateVz : ISearchPanelGridVz {
    explicit TDBGridSearchStateVz(TCustomDBGridVz* AGrid);
    ~TDBGridSearchStateVz();
    TDBGridSearchStateVz(const TDBGridSearchStateVz&) = delete;
    TDBGridSearchStateVz& operator=(const TDBGridSearchStateVz&) = delete;

    // Makes the panel control (after the grid is whole), and lets it and the search filter go
    // before the grid loses its data source.
    void CreateControl();
    void Release();
    IDBGridSearchPanelControlVz* PanelControl() const;
    // Places the control where the settings say (hidden: bounds 0, 0, 0, 0), keeps the room for
    // it above the titles and lays the grid out again when its place, visibility or room changed.
    void PlaceControl();

    TCustomDBGridVz* Grid;  // owner
    TOwned<TDBGridSearchPanelVz> Settings;
    TWinControl* Control = nullptr;  // owned
    bool EditorMode = false;
    // The search filter: the text applied, the columns it looks at (empty: the visible ones), the
    // in-memory table's filter item, or the data set whose record filter is hooked and the handler
    // that was there.
    String FilterText;
    std::vector<TColumnVz*> FilterColumns;
    TMemTableFilterItemVz* MemFilter = nullptr;
    TWeakRef<TDataSet> HookedDataSet;
    TFilterRecordEvent SavedFilterRecord;
    bool Applying = false;
    bool WaitCursor = false;
    Int64 ApplyStart = 0;

    void SearchFilterRecord(TDataSet* DataSet, bool& Accept);
    void RestoreDataSetFilter();
    // The search filter belongs to the data set it was put on while the grid shows it: when the
    // grid's in-memory table changes from Old, or its data link stops showing the hooked data set
    // (closed, switched or going away), the filter is taken off there.
    void MemTableChanged(IMemTableVz* Old);
    void DataLinkChanged();

    // ISearchPanelGridVz
    void SearchPanelInvalidate() override;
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
};

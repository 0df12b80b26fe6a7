// The data grid's filter row as a feature of its own, beside the grid as a header view is beside a
// table view: it owns the filter-row editor and the cell it edits, the focus that comes back from
// the editor, the popup menu of a filter cell and the title filter form open over a column or a
// grouping level, and it does the editing: starting and ending it, placing the editor over its cell,
// giving the editor its column's text and committing what is typed, and filling its drop-down list.
// The grid owns one and forwards its own members of the filter row here.
#pragma once

#include "platform/gui/messages.h"
#include "platform/gui/types.h"
#include "platform/rtl/gridcoords.h"
#include "platform/rtl/system.h"

#include <functional>

class TCustomDBGridVz;
class TInplaceFilterEditVz;
class TPopupMenu;
class TColumnVz;
class TGridDataGroupLevelVz;

class TDBGridFilterRowVz {
public:
    // Grid owns this feature and outlives it.
    explicit TDBGridFilterRowVz(TCustomDBGridVz& Grid);
    ~TDBGridFilterRowVz();
    TDBGridFilterRowVz(const TDBGridFilterRowVz&) = delete;
    TDBGridFilterRowVz& operator=(const TDBGridFilterRowVz&) = delete;

    // ---- the state
    TInplaceFilterEditVz* FilterEdit() const { return FFilterEdit; }
    // The data column whose filter cell is (or was last) edited, -1 before any.
    int FilterCol() const { return FFilterCol; }
    bool FilterEditMode() const { return FFilterEditMode; }
    // The open title filter form: its column, or the grouping level whose box opened it.
    TColumnVz* TitleListColumn() const { return FTitleListColumn; }
    TGridDataGroupLevelVz* TitleListGroupLevel() const { return FTitleListGroupLevel; }
    bool TitleListVisible() const { return FTitleListVisible; }
    // The form's own size before a column's size was put on, {-1, -1} when none was.
    TSize TitleFormOwnSize() const { return FTitleFormOwnSize; }

    // ---- the grid's events
    // The columns were reordered: the edited column now stands at Index.
    void FilterColumnMoved(int Index) { FFilterCol = Index; }
    // The grid goes away: the editor goes first.
    void GridDestroying();
    // The grid's SetFocus: while Run runs, the focus counts as coming from the editor if it has it.
    void TakingFocus(const std::function<void()>& Run);
    // The grid is taking the focus: whether it comes back from the editor itself (the editor hid,
    // or handed the focus over), asked for in code or taken by the window (the form still names
    // the editor then).
    bool FocusComesFromEditor() const;
    // The grid took the focus not from the editor: in filter editing the editor takes it on.
    void GridFocused(bool FromEditor);
    // The title filter form opened over Column, or closed (Column nil).
    void SetTitleListOpen(TColumnVz* Column);
    // The open form is closing unapplied: it no longer belongs to a column.
    void ForgetTitleListColumn() { FTitleListColumn = nullptr; }
    void SetTitleListGroupLevel(TGridDataGroupLevelVz* Level) { FTitleListGroupLevel = Level; }
    void SetTitleFormOwnSize(TSize Value) { FTitleFormOwnSize = Value; }
    // The grid's filter cell menu, made on first use and owned by the grid.
    TPopupMenu* CellMenu();

    // ---- the editing
    void SetFilterEditMode(bool Value);
    void StartFilterEdit(int Index);
    // Starts editing Index unless it is edited already.
    void MoveFilterEditTo(int Index);
    void StopFilterEdit();
    bool IsFilterEditModeActive() const;
    void UpdateFilterEditor(bool Activate);
    void InitFilterEditorForColumn(int Index);
    void HideFilterEditor();
    void CommitFilterEditorText(int Index);
    void CommitCurrentFilterEditorText();
    void FilterEditorTextChanged();
    // The editor's drop-down list: filled when it opens, its choice run when it closes.
    void FilterEditorGetItemsList();
    void FilterEditorClosingUp(bool& Accept);
    void FilterEditorCloseUp(bool Accept);

    // The filter editor's keys before the editor's own: Tab, Home/End, Left/Right, Up, Down, F2.
    void FilterEditorKeyDown(Word& Key, TShiftState Shift);
    // A press on an editable filter cell starts editing it (on its button the list opens); a press
    // on the data ends filter editing. True when the press was the filter row's.
    bool FilterRowMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    // Up at the first record (or with Ctrl) enters the filter row in the selected column; true when
    // it did.
    bool FilterRowUpKey(TShiftState Shift);
    // The filter row's drop-down button in a cell (cell-relative point).
    bool FilterButtonAtPos(int ACol, int X, int Y);
    // The width of a filter cell's drop-down button.
    static int ButtonWidth(bool Flat);
    // A command of a filter list run on the column's filter: clear, all, empty, not empty, the
    // condition dialog, apply (applying afterwards as the list does).
    void ExecuteFilterListCommand(TColumnVz* Column, int CommandType);
    // The menu of a filter cell (nil elsewhere): the list's commands, then the operators; an
    // operator starts the cell's text with its sign in the filter editor.
    TPopupMenu* FilterCellPopupMenu(const TGridCoord& Cell);
    void SetFilterCellOperator(int DataCol, const String& Sign);

private:
    bool FocusOnEditor() const;

    TCustomDBGridVz& FGrid;
    TInplaceFilterEditVz* FFilterEdit = nullptr;  // owned
    int FFilterCol = -1;
    bool FFilterEditMode = false;
    bool FFocusFromFilterEdit = false;
    bool FInitializingEditor = false;  // the editor is being given its column's text
    TPopupMenu* FCellMenu = nullptr;   // owned by the grid as a component
    TColumnVz* FTitleListColumn = nullptr;
    TGridDataGroupLevelVz* FTitleListGroupLevel = nullptr;
    bool FTitleListVisible = false;
    TSize FTitleFormOwnSize{-1, -1};
};

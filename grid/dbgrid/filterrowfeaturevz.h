// The data grid's filter row as a feature of its own, beside the grid as a header view is beside a
// table view: it owns the filter-row editor and the cell it edits, the focus that comes back from
// the editor, the popup menu of a filter cell and the title filter form open over a column or a
// grouping level, and it does the editing: starting and ending it, placing the editor over its cell,
// giving the editor its column's text and committing what is typed, filling its drop-down list,
// applying and clearing the filters, painting the row's cells, and the filter buttons in the titles
// with the form they open. The grid owns one and forwards its own members of the filter row here; the row reaches the grid
// through the host the grid gives it (filterrowhostvz.h).
#pragma once

#include "grid/dbgrid/filterrowhostvz.h"
#include "platform/gui/gridtypes.h"
#include "platform/gui/messages.h"
#include "platform/gui/types.h"
#include "platform/rtl/gridcoords.h"
#include "platform/rtl/system.h"

#include <functional>
#include <memory>

class TInplaceFilterEditVz;
class TPopupMenu;
class TColumnVz;
class TGridDataGroupLevelVz;
class TCanvas;
struct TTitleFilterButtonStateVz;
class TCustomForm;
class TDynVarsVz;
class TDropDownFormSysParams;
enum TSortMarkerVz : int;

class TDBGridFilterRowVz {
public:
    // The grid that gives the host owns this feature and outlives it.
    explicit TDBGridFilterRowVz(std::unique_ptr<IDBGridFilterRowHostVz> Host);
    ~TDBGridFilterRowVz();
    TDBGridFilterRowVz(const TDBGridFilterRowVz&) = delete;
    TDBGridFilterRowVz& operator=(const TDBGridFilterRowVz&) = delete;

    // ---- the state
    TInplaceFilterEditVz* FilterEdit() const { return FFilterEdit; }
    // The data column whose filter cell is (or was last) edited, -1 before any.
    int FilterCol() const { return FFilterCol; }
    bool FilterEditMode() const { return FFilterEditMode; }
    // The filter cell's editor holds the keyboard.
    bool FocusOnEditor() const;
    // The open title filter form: its column, or the grouping level whose box opened it.
    TColumnVz* TitleListColumn() const { return FTitleListColumn; }
    TGridDataGroupLevelVz* TitleListGroupLevel() const { return FTitleListGroupLevel; }
    bool TitleListVisible() const { return FTitleListVisible; }
    // The form's own size before a column's size was put on, {-1, -1} when none was.
    TSize TitleFormOwnSize() const { return FTitleFormOwnSize; }

    // The grid as the control it is built on, and whether Tab moves between its cells.
    TCustomDBAxisGridVz& Grid() const { return FHost->Control(); }
    bool TabsMove() const { return FHost->TabsMove(); }
    // The grid's own style, nil when it paints in the default one.
    TDBGridVzStyle* Style() const { return FHost->Style(); }

    // ---- the grid's events
    // The columns were reordered: the edited column now stands at Index.
    void FilterColumnMoved(int Index) { FFilterCol = Index; }
    // A column goes: when it is the edited one, editing ends and its text goes with it; an open
    // title filter form over it closes.
    void ColumnDeleting(TColumnVz* Column);
    // The columns were laid out again: the edited cell follows its column to the column's place.
    void ColumnsLaidOut();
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

    // ---- the row
    // Whether the filter cell of the data column Index can be edited: the column is shown and has
    // a visible filter, and the row stands under the titles.
    bool CanEditColumnFilter(int Index) const;
    // The condition text of the data column Index, empty without one.
    String GetColumnFilterText(int Index) const;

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

    // ---- applying
    // Commits the edited text, then the grid's OnApplyFilter or else its DefaultApplyFilter; the
    // grid keeps its first column and is refreshed however applying ends.
    void ApplyFilter();
    // The behaviour centre filters the data, the grid's updates held meanwhile and its rows read
    // again afterwards.
    void DefaultApplyFilter();
    // Ends filter editing and empties every column's condition, without applying.
    void ClearFilter();
    // The editor's characters before the editor's own: Enter applies, Tab is left to the keys, and
    // Ctrl+Space on an open list runs its selected item and keeps the list open.
    void FilterEditorKeyPress(Char& Key, TShiftState Shift);

    // ---- painting
    // A cell of the filter row: its condition and, when shown, the drop-down button; a cell that
    // cannot be edited is filled with its title's colour.
    void DrawCell(int ACol, int ARow, const TRect& ARect, TGridDrawState State);

    // ---- the filter in the titles (filterrowtitlevz.cpp)
    // Whether the column's title shows its filter button: the filter stands in the titles, and the
    // button is drawn always, or the column filters, or its list is open, or the hot cell or row
    // asks for it.
    bool TitleFilterButtonShown(TColumnVz* Column);
    // 8 when P (client coordinates) lies on the filter button of the title cell ACol, ARow; the
    // button, the column and the title's box are answered.
    int TitleFilterButtonAtPos(int ACol, int ARow, const TPoint& P, TRect& ButtonRect, TColumnVz*& Column,
                               TRect& ACellRect);
    // The add-ons' filter form under the column's title (brought into view first); the titles are
    // repainted.
    void ShowTitleFilterList(TColumnVz* Column);
    void DropDownInTitleFilterList(TColumnVz* Column, const TRect& Rect);
    // The form closed: with OK the ticked values become the column's filter, applied unless
    // applying is instant; the column keeps the form's size when it saves it.
    void InTitleFilterListClosed(TCustomForm* Form, bool Accept, TDynVarsVz* DynParams,
                                 TDropDownFormSysParams* SysParams);
    // Closes an open title filter form unapplied.
    void CloseOpenTitleFilterList();
    // The drop-down key opens the selected column's title list; true when it did.
    bool TitleFilterDropDownKey(Word Key, TShiftState Shift);
    // Paints the column's filter button at the right of the title box R (left for right-to-left)
    // and takes its room off R; Shown paints it whatever the hot cell. Mouse (for the call) says
    // where the pointer stands over the title cell: the button is then as faint as that makes it;
    // without it the button is opaque.
    void DrawTitleFilterButton(TCanvas* C, TRect& R, TColumnVz* Column, bool Pressed, bool Shown = false,
                               const TTitleFilterButtonStateVz* Mouse = nullptr);

    // The filter editor's keys before the editor's own: Tab, Home/End, Left/Right, Up, Down, F2.
    void FilterEditorKeyDown(Word& Key, TShiftState Shift);
    // A press on an editable filter cell starts editing it (on its button the list opens); a press
    // on the data ends filter editing. True when the press was the filter row's.
    bool FilterRowMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    // Up at the grid's beginning (AtBeginning: the first row, with grouping the top group row) or
    // with Ctrl enters the filter row in the selected column; true when it did.
    bool FilterRowUpKey(TShiftState Shift, bool AtBeginning);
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
    // Sorts the grid by the column as Marker reads, as the list's sort items do.
    void SortColumn(TColumnVz* Column, TSortMarkerVz Marker);

private:
    // The cell editor comes back where the grid always shows it, once filter editing is over.
    void UpdateEditorAfterFilterEdit();
    // Fills Items with the filter's list and widens Width to its widest command (the data items
    // marked as such, none checked yet).
    void PrepareFilterDropDownList(TSTColumnFilterVz* Filter, TStrings* Items, int& Width);
    TSTDBGridVzFilter* Settings() const { return FHost->Settings(); }
    int TopDataOffset() const { return FHost->TitleRowCount() + FHost->FilterRowCount(); }
    bool IsFilterRow(int ARow) const { return ARow == TopDataOffset() - 1 && FHost->FilterRowCount() > 0; }
    int DataColToGridCol(int DataCol) const { return DataCol + FHost->IndicatorOffset(); }

    std::unique_ptr<IDBGridFilterRowHostVz> FHost;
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

// The width of a title's filter button before a narrow cell cuts it: a scroll bar's on a grid that
// is not flat, else the flat edit button's (one more without themes). The grid's titles, its width
// fitting and its columns measure by it too.
int TitleFilterButtonWidthVz(TCustomDBAxisGridVz& Grid);

// The data grid's keyboard and navigation state and its two small settings objects: the title of
// the indicator column and the parameters of the cell popup menus. The grid keeps the state behind
// one pointer so that a change here does not rebuild every file that includes the grid.
#pragma once

#include "platform/db/db.h"
#include "platform/gui/graphics.h"
#include "platform/gui/shortcuts.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

#include <functional>

class TCustomDBGridVz;
class TPopupMenu;
class TTimer;

// The title cell of the indicator column: a button with a drop-down menu.
class TDBGridVzIndicatorTitle : public TPersistent {
    SDELKA_CLASS(TDBGridVzIndicatorTitle, TPersistent)
public:
    explicit TDBGridVzIndicatorTitle(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    static void Published(TPublished<TDBGridVzIndicatorTitle>& P);
    TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(TPopupMenu* Value);
    bool ShowDropDownSign() const { return FShowDropDownSign; }
    void SetShowDropDownSign(bool Value);
    bool TitleButton() const { return FTitleButton; }
    void SetTitleButton(bool Value) { FTitleButton = Value; }
    bool UseGlobalMenu() const { return FUseGlobalMenu; }
    void SetUseGlobalMenu(bool Value) { FUseGlobalMenu = Value; }
    bool Down() const { return FDown; }
    void SetDown(bool Value) { FDown = Value; }
    // The grid forgets a menu that is being freed.
    void Assign(TPersistent* Source) override;

private:
    TCustomDBGridVz* FGrid;  // owner
    TWeakRef<TPopupMenu> FDropdownMenu;
    bool FShowDropDownSign = false;
    bool FTitleButton = false;
    bool FUseGlobalMenu = true;
    bool FDown = false;
};

// How the grid's popup menus over cells are built.
class TDBGridVzPopupMenuParams : public TPersistent {
    SDELKA_CLASS(TDBGridVzPopupMenuParams, TPersistent)
public:
    explicit TDBGridVzPopupMenuParams(TCustomDBGridVz* AGrid) : FGrid(AGrid) {}
    static void Published(TPublished<TDBGridVzPopupMenuParams>& P);
    bool UseGlobalMenu() const { return FUseGlobalMenu; }
    void SetUseGlobalMenu(bool Value) { FUseGlobalMenu = Value; }
    bool UseIndicatorMenu() const { return FUseIndicatorMenu; }
    void SetUseIndicatorMenu(bool Value) { FUseIndicatorMenu = Value; }
    bool BuildMenuOnPopup() const { return FBuildMenuOnPopup; }
    void SetBuildMenuOnPopup(bool Value) { FBuildMenuOnPopup = Value; }
    void Assign(TPersistent* Source) override;

private:
    TCustomDBGridVz* FGrid;  // owner
    bool FUseGlobalMenu = false;
    bool FUseIndicatorMenu = false;
    bool FBuildMenuOnPopup = false;
};

// The in-place search of all data grids (its short cuts are with the grid's editor, gridinplacevz.h).
// These settings and the routines below live in the grid environment (grid/core/gridenvvz.h).
extern int& DBGridVzInplaceSearchTimeOut;         // 1500 ms
extern TColor& DBGridVzInplaceSearchColor;
extern TColor& DBGridVzInplaceSearchTextColor;

// Copying, cutting, pasting and deleting a selection live with the grid add-ons, above
// this library: they set these at start-up. A key whose routine is not set does nothing.
using TDBGridVzSelectionRoutine = std::function<void(TCustomDBGridVz* Grid)>;
extern TDBGridVzSelectionRoutine& DBGridVzCopySelectionRoutine;  // unset: the grid's own texts
extern TDBGridVzSelectionRoutine& DBGridVzCutSelectionRoutine;
extern TDBGridVzSelectionRoutine& DBGridVzPasteSelectionRoutine;
extern TDBGridVzSelectionRoutine& DBGridVzDeleteSelectionRoutine;

// Deletes the records marked in the grid's SelectedRows by DeleteRecords. A grouped grid then goes
// on with the row it showed at its current one, or the first row shown below it, that keeps a
// record (the last row when none below does), not with the record next in the table's order.
void DeleteMarkedRecordsVz(TCustomDBGridVz* Grid, const std::function<void()>& DeleteRecords);

// What the grid keeps for its keyboard, its moves over the rows and its kept position.
struct TDBGridVzNavStateVz {
    String CompleteKeyPress;
    bool InternalUpdatingDatasetPos = false;
    // A column step of the grid's own (SelectDataColumn) is inside the column's exit event, or
    // fires the exit and enter events itself around the move.
    bool InColExit = false;
    bool ColStepping = false;
    // A grouped grid's start and end: the last move over its rows tried to go before the first
    // row or after the last one (or there are no rows). They hold while the grid stays on the row
    // that move left it on: the row changed by any other road (a click, the data set moved), the
    // grid is at neither.
    bool GroupListBof = false;
    bool GroupListEof = false;
    int GroupListEdgeRow = -1;
    // The kept position (SaveBookmark, SaveVertPos): the record's bookmark or key value, and the
    // current row's distance from the top row (or from the middle of the data link's window).
    TBookmark LockedBookmark;
    int LookedOffset = 0;
    Variant LookedKeyValue;
};

// The data grid's keyboard: the key map, stepping over records while a Shift range of records grows
// or shrinks, the tab step, the characters typed on the grid and the in-place search they start.
#include "grid/dbgrid/gridnavvz.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/celleditvz.h"
#include "grid/dbgrid/mouseopsvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridinplacevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbgrid/selectionhostvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/dbgrid/treeareavz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/formatsettings.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

bool KeysValueCyclingColumn(TColumnVz* C) {
    if (!C) return false;
    const TAxisBarVzType t = C->GetBarType();
    return t == ctKeyImageList || t == ctCheckboxes;
}

// Puts the flag back whatever way the block is left.
struct TKeysFlagRestore {
    bool& Flag;
    bool Old;
    TKeysFlagRestore(bool& F, bool V) : Flag(F), Old(F) { Flag = V; }
    ~TKeysFlagRestore() { Flag = Old; }
};

}  // namespace

// ---- selection steps ---------------------------------------------------------------------------

static bool KeysRectSelectionAllowed(TCustomDBGridVz* G) { return G->IsSelectionTypeAllowed(gstRectangle); }

void TCustomDBGridVz::ResetSelection() { FSelect->Reset(); }

// ---- row and column steps ------------------------------------------------------------------------

namespace {

// The row a grouped grid shows below (or above) its current record, told by a record that an edit
// of the current one leaves where it was: a row of the record itself, or of the group (or one of
// its footers) at Level above it.
struct TKeysRowShown {
    TBookmark Record;  // empty: none
    TGroupDataTreeNodeTypeVz Type = dntDataSetRecordVz;
    Integer Level = 0;
    int Footer = -1;

    // Taken before the edit is posted: the first row below (Step 1) or above (Step -1) whose group
    // holds a record other than the edited one (a group of the edited record alone goes with it).
    void Take(TCustomDBGridVz* G, TDataSet* DS, int Step) {
        IMemTableVz* table = G->MemTableInt();
        if (!table || !G->GroupingWorks()) return;
        Take(G, DS, Step, Step, {table->GetInstantReadCurRow()});
    }
    // The same from the row Start rows off the current one, the records of the memory table's rows
    // Gone leaving.
    void Take(TCustomDBGridVz* G, TDataSet* DS, int Start, int Step, const std::vector<int>& Gone) {
        IMemTableVz* table = G->MemTableInt();
        if (!table || !G->GroupingWorks()) return;
        auto gone = [&](Integer V) { return std::find(Gone.begin(), Gone.end(), int(V)) != Gone.end(); };
        const int count = G->InstantReadRecordCount();
        for (int r = G->Row() - G->TopDataOffset() + Start; r >= 0 && r < count; r += Step) {
            TGroupDataTreeNodeVz* node = G->GroupDataNodeOfRow(r);
            if (!node) return;
            TGroupDataTreeNodeVz* scope = node->NodeType() == dntDataGroupFooterVz ? node->Parent() : node;
            int viewNo = node->RowRecordViewNo();
            if (gone(viewNo)) {
                viewNo = -1;
                scope->ForEachRecordViewNo([&](Integer V) {
                    if (viewNo < 0 && V >= 0 && !gone(V)) viewNo = int(V);
                });
            }
            if (viewNo < 0) continue;
            table->InstantReadEnter(viewNo);
            try {
                Record = DS->Bookmark();
            } catch (...) {
                table->InstantReadLeave();
                throw;
            }
            table->InstantReadLeave();
            Type = node->NodeType();
            Level = scope->Level();
            if (Type == dntDataGroupFooterVz)
                for (int i = 0; i < scope->FooterItemCount(); ++i)
                    if (scope->FooterItems(i) == node) Footer = i;
            return;
        }
    }
    // Makes that row current, the data set going to its record; without one (nothing of it is left)
    // the first or last row, the end the step was heading for.
    void Go(TCustomDBGridVz* G, int Step) {
        IMemTableVz* table = G->MemTableInt();
        if (!table || !G->GroupingWorks()) return;
        const int viewNo = Record.empty() ? -1 : table->InstantReadIndexOfBookmark(Record);
        TGridGroupDataTreeVz* tree = G->DataGrouping()->GroupDataTree();
        TGroupDataTreeNodeVz* node = viewNo >= 0 ? tree->GetNodeByRecordViewNo(viewNo) : nullptr;
        if (node && Type != dntDataSetRecordVz) {
            while (node && node->Level() != Level) node = node->Parent();
            if (node && Type == dntDataGroupFooterVz)
                node = Footer >= 0 && Footer < node->FooterItemCount() ? node->FooterItems(Footer) : nullptr;
        }
        if (!node || tree->IndexOfVisibleNode(node) < 0) {
            const int count = G->InstantReadRecordCount();
            node = count > 0 ? G->GroupDataNodeOfRow(Step > 0 ? count - 1 : 0) : nullptr;
        }
        if (!node) return;
        // The data set's handlers may free the grid (a window closed by them).
        const TWeakRef<TCustomDBGridVz> alive(G);
        G->SetCurGroupDataNodeVisible(node, true);
        if (alive) G->SyncDataSetPosWithRow();
    }
};

// The record steps of the arrow keys.
struct TKeysRowSteps {
    // for the call: the steps of one key
    TCustomDBGridVz* G;
    TDataSet* DS;

    bool UntouchedInsert() const {
        return DS->State() == dsInsert && !DS->Modified() && !G->DataLink()->Modified();
    }
    bool RectMode() const { return KeysRectSelectionAllowed(G); }

    void Next(bool Select, TShiftState Shift) {
        if (UntouchedInsert()) {
            if (!DS->Eof()) G->CancelEditing();
            return;
        }
        // A new record follows the last row only: an edit that the step posts may carry its record
        // to the end of a sorted table, and the step from a row above it is no step past the end.
        const bool fromLast = !G->MemTableInt() || G->Row() - G->TopDataOffset() >= G->InstantReadRecordCount() - 1;
        // The post may take the record out of the filter: the data set then stands on the record
        // that moved up into its row, the one below it, and the step has been made. A grouped grid
        // goes to the row it showed below, not to the record next in the table's order.
        if (DS->State() == dsEdit && !fromLast) {
            const TBookmark edited = DS->Bookmark();
            TKeysRowShown below;
            below.Take(G, DS, 1);
            const TWeakRef<TCustomDBGridVz> alive(G);
            DS->CheckBrowseMode();
            if (!alive) return;
            if (DS->State() == dsBrowse && !DS->IsEmpty() && DS->CompareBookmarks(DS->Bookmark(), edited) != 0 &&
                !G->BookmarkInVisibleView(edited)) {
                below.Go(G, 1);
                return;
            }
        }
        // A moved view's handler may free the grid (a window closed by it): the step ends there.
        const TWeakRef<TCustomDBGridVz> alive(G);
        G->MoveAndSelect(Select && Shift.Contains(ssShift), 1, !RectMode(), false);
        if (!alive) return;
        if (fromLast && DS->CanModify() && !G->ReadOnly() && G->Options().Contains(dgEditing) &&
            G->AllowedOperations().Contains(alopAppendVz) && G->Eof()) {
            if (G->GroupingWorks()) {
                G->GroupDataMoveBy(1, true);
                return;
            }
            DS->Append();
        }
    }
    void Prior(bool Select, TShiftState Shift) {
        if (UntouchedInsert() && DS->Eof()) {
            G->CancelEditing();
            return;
        }
        // The post may take the record out of the filter, and a grouped grid its group's rows with
        // it: the step goes to the row that was shown above it.
        if (DS->State() == dsEdit && G->GroupingWorks()) {
            const TBookmark edited = DS->Bookmark();
            TKeysRowShown above;
            above.Take(G, DS, -1);
            const TWeakRef<TCustomDBGridVz> alive(G);
            DS->CheckBrowseMode();
            if (!alive) return;
            if (DS->State() == dsBrowse && !DS->IsEmpty() && !G->BookmarkInVisibleView(edited)) {
                above.Go(G, -1);
                return;
            }
        }
        G->MoveAndSelect(Select && Shift.Contains(ssShift), -1, !RectMode(), false);
    }
};

// Deletes records of the memory table's rows Gone by DeleteRecords; a grouped grid then goes on
// with the row shown at or below the current one that keeps a record, not with the record next in
// the table's order, which may lie in another group.
void DeleteKeepingTheRowShown(TCustomDBGridVz* Grid, TDataSet* DS, const std::vector<int>& Gone,
                              const std::function<void()>& DeleteRecords) {
    TKeysRowShown shown;
    shown.Take(Grid, DS, 0, 1, Gone);
    // The data set's events may free the grid (a window closed by them).
    const TWeakRef<TCustomDBGridVz> alive(Grid);
    DeleteRecords();
    if (alive && DS == Grid->DataLink()->DataSet() && DS->Active()) shown.Go(Grid, 1);
}

}  // namespace

void DeleteMarkedRecordsVz(TCustomDBGridVz* Grid, const std::function<void()>& DeleteRecords) {
    IMemTableVz* table = Grid->MemTableInt();
    TDataSet* ds = Grid->DataLink()->DataSet();
    if (!table || !ds || !ds->Active() || !Grid->GroupingWorks()) {
        DeleteRecords();
        return;
    }
    std::vector<int> gone;
    TBookmarkListVz* marked = Grid->SelectedRows();
    for (int i = 0; i < marked->Count(); ++i) {
        const int viewNo = table->InstantReadIndexOfBookmark(marked->Items(i));
        if (viewNo >= 0) gone.push_back(viewNo);
    }
    DeleteKeepingTheRowShown(Grid, ds, gone, DeleteRecords);
}

void TCustomDBGridVz::SelectDataColumn(int Index, int Step, bool Extend) {
    if (!DataLink() || Columns()->Count() == 0) return;
    // A rectangle needs records to span, as one drawn by the mouse does.
    const bool extend = Extend && KeysRectSelectionAllowed(this) && DataLink()->Active() &&
                        !DataLink()->DataSet()->IsEmpty();
    // A handler may free the grid (a window closed by it, a field's handler as the typed text is
    // written, a mark's handler as the marked records give way to the rectangle): the step ends
    // with it.
    const TWeakRef<TCustomDBGridVz> self(this);
    if (extend && Selection()->SelectionType() != gstRectangle) {
        Selection()->Rect()->Select(std::max(0, SelectedIndex()), DataLink()->DataSet()->Bookmark(), false);
        if (!self) return;
    }
    DataLink()->UpdateRecord();
    if (!self) return;
    Index = std::clamp(Index, 0, std::max(0, Columns()->Count() - ContraColCount() - 1));
    const int last = Columns()->Count() - ContraColCount() - 1;
    if (Step != 0) {
        while (Index >= 0 && Index <= last && !Columns()->Items(Index)->Visible()) Index += Step;
        if (Index < 0 || Index > last) return;
    }
    if (Index != SelectedIndex() && !FOptions.Contains(dgRowSelect)) {
        TDBGridVzNavStateVz* n = Nav();
        const int from = SelectedIndex();
        // The column left hears of it while it is still the current one; its handler may go to
        // another column itself, and that is where the step ends.
        if (!n->InColExit) {
            n->InColExit = true;
            try {
                ColExit();
            } catch (...) {
                if (self) n->InColExit = false;
                throw;
            }
            if (!self) return;
            n->InColExit = false;
            if (SelectedIndex() != from) return;
            // The handler may have taken columns away: the step goes to no column that is gone.
            if (Index > Columns()->Count() - ContraColCount() - 1 || !Columns()->Items(Index)->Visible()) return;
        }
        if (!FOptions.Contains(dgAlwaysShowEditor)) HideInplaceEditor();
        {
            TKeysFlagRestore stepping(n->ColStepping, true);
            SetSelectedIndex(Index);
        }
        if (FOptions.Contains(dgAlwaysShowEditor) && !KeysValueCyclingColumn(Columns()->Items(Index))) ShowEditor();
        if (SelectedIndex() != from) ColEnter();
        if (!self) return;
    }
    if (extend) Selection()->Rect()->Select(SelectedIndex(), DataLink()->DataSet()->Bookmark(), true);
}

bool TCustomDBGridVz::ConfirmDelete() {
    const String text = SelectedRows() && SelectedRows()->Count() > 1 ? u"Delete all selected records?"_S
                                                                     : u"Delete record?"_S;
    if (!FOptions.Contains(dgConfirmDelete)) return true;
    return MessageDlg(text, mtConfirmation, mbOKCancel, 0) != mrCancel;
}

String TCustomDBGridVz::GetCompleteKeyPress() { return FNav ? FNav->CompleteKeyPress : String(); }

// ---- the key map -------------------------------------------------------------------------------

void TCustomDBGridVz::KeyDown(Word& Key, TShiftState Shift) {
    FSelect->Range()->AntiSelection = Shift.Contains(ssCtrl) || !FOptionsVz.Contains(dghClearSelection);
    if (OnKeyDown) {
        // The handler may free the grid (a window closed by it): the key ends there.
        const TWeakRef<TCustomDBGridVz> self(this);
        OnKeyDown(this, Key, Shift);
        if (!self) return;
    }
    if (Key == 0) return;
    if (UseRightToLeftAlignment()) {
        if (Key == VK_LEFT) Key = VK_RIGHT;
        else if (Key == VK_RIGHT) Key = VK_LEFT;
    }
    if (!DataLink() || !DataLink()->Active() || !CanGridAcceptKey(Key, Shift)) return;
    // The grid's own beginning: with grouping, the top of its rows rather than the table's first record.
    if ((Key == VK_UP && FFilterRow->FilterRowUpKey(Shift, Bof())) || FFilterRow->TitleFilterDropDownKey(Key, Shift)) {
        Key = 0;
        return;
    }
    if (GroupingWorks() && GroupRowKeyDown(Key, Shift)) return;
    TDataSet* ds = DataLink()->DataSet();
    TKeysRowSteps rows{this, ds};
    const bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl), alt = Shift.Contains(ssAlt);
    const bool multi = FOptions.Contains(dgMultiSelect);
    const int sel = SelectedIndex();
    TColumnVz* column = sel >= 0 && sel < Columns()->Count() ? Columns()->Items(sel) : nullptr;
    const TShortCut sc = ShortCut(Key, Shift);
    // Each mark the selection drops is told to the application, whose handler may free the grid
    // (a window closed by it): the key ends there. True when the grid went.
    const TWeakRef<TCustomDBGridVz> self(this);
    auto selectionDroppedWithGrid = [&] {
        ClearSelectionIfAllowed();
        if (self) return false;
        Key = 0;
        return true;
    };
    auto run = [this](const TDBGridVzSelectionRoutine& R) {
        if (R) R(this);
    };
    auto toEnd = [&](bool Forward) {
        if (GroupingWorks()) MoveBy(Forward ? INT_MAX / 2 : -(INT_MAX / 2));
        else if (Forward) ds->Last();
        else ds->First();
    };
    // Records above and below the current one in the view.
    auto above = [&] {
        if (MemTableRowMode() || GroupingWorks()) return std::max(0, Row() - TopRow());
        return DataLink()->ActiveRecord();
    };
    auto below = [&] {
        if (MemTableRowMode() || GroupingWorks())
            return std::max(0, std::min(RowCount() - 1, TopRow() + VisibleDataRowCount() - 1) - Row());
        return std::max(0, DataLink()->RecordCount() - DataLink()->ActiveRecord() - 1);
    };

    // Short cuts, the first that matches: a cell button of the current cell first.
    if (PressCellButtonByShortCut(sc)) {
        Key = 0;
        return;
    }
    if (SearchPanel()->Enabled() && sc == SearchPanel()->ShortCut()) {
        Key = 0;
        SetSearchEditorMode(true);
        return;
    }
    if (sc == DBGridVzSetValueFromPrevRecordKey()) {
        Key = 0;
        SetValueFromPrevRecord();
        return;
    }
    if (FSearch->KeyDown(Key, Shift, sc)) return;

    if (ctrl) {
        if (!shift && (Key == VK_PRIOR || Key == VK_NEXT || Key == VK_END || Key == VK_HOME || Key == VK_UP ||
                       Key == VK_DOWN) &&
            selectionDroppedWithGrid())
            return;
        switch (Key) {
            case VK_PRIOR:
            case VK_UP:
                if (shift && multi) MoveAndSelect(true, -above(), false, false);
                else MoveBy(-above());
                break;
            case VK_NEXT:
            case VK_DOWN:
                if (Key == VK_DOWN && FRowDetailPanel->Active()) {
                    // Ctrl+Down opens the record's detail panel and goes into it.
                    if (RowHaveDetailPanel()) {
                        // The showing's handler may free the grid (a window closed by it).
                        FRowDetailPanel->SetVisible(true);
                        if (!self) return;
                        if (FRowDetailPanel->Visible()) FRowDetail->EnterRowDetailPanel();
                    }
                } else if (shift && multi) MoveAndSelect(true, below(), false, false);
                else MoveBy(below());
                break;
            case VK_END:
                if (shift && multi) MoveAndSelect(true, 1, false, true);
                else toEnd(true);
                break;
            case VK_HOME:
                if (shift && multi) MoveAndSelect(true, -1, false, true);
                else toEnd(false);
                break;
            case VK_LEFT: SelectDataColumn(0, 1, false); break;
            case VK_RIGHT: SelectDataColumn(Columns()->Count() - 1, -1, false); break;
            case VK_INSERT:
            case Word('C'):
                if (CheckCopyAction() && EditActions().Contains(geaCopyVz)) {
                    // The add-ons' clipboard when installed, else the selection's texts.
                    if (DBGridVzCopySelectionRoutine) run(DBGridVzCopySelectionRoutine);
                    else CopySelectionToClipboard();
                }
                break;
            case VK_DELETE:
                if (!EditActions().Contains(geaDeleteVz) || Selection()->SelectionType() == gstNon) {
                    // A group or footer row shows no record of its own to delete.
                    TGroupDataTreeNodeVz* node = FGroupingView->CurNode();
                    if (node && node->NodeType() != dntDataSetRecordVz && SelectedRows()->Count() == 0) break;
                    if (!ReadOnly() && !ds->IsEmpty() && ds->CanModify() && AllowedOperations().Contains(alopDeleteVz) &&
                        ConfirmDelete()) {
                        if (SelectedRows()->Count() == 0) {
                            IMemTableVz* table = GroupingWorks() ? MemTableInt() : nullptr;
                            if (table) DeleteKeepingTheRowShown(this, ds, {table->GetInstantReadCurRow()}, [ds] { ds->Delete(); });
                            else ds->Delete();
                        } else {
                            SelectedRows()->Delete();
                        }
                    }
                } else if (CheckDeleteAction()) {
                    run(DBGridVzDeleteSelectionRoutine);
                }
                break;
            case Word('A'):
                if (Shift == TShiftState{ssCtrl}) {
                    if (CheckSelectAllAction() && EditActions().Contains(geaSelectAllVz))
                        Selection()->SelectAll();
                    else if (DataLink()->Active() && AllowedSelections().Contains(gstRecordBookmarks))
                        SelectedRows()->SelectAll();
                }
                break;
            case Word('V'):
                if (FSearch->InplaceSearching()) StartInplaceSearch(Clipboard()->AsText(), FSearch->InplaceSearchTimeOut(), ltdAllVz);
                else if (CheckPasteAction() && EditActions().Contains(geaPasteVz)) run(DBGridVzPasteSelectionRoutine);
                break;
            case Word('X'):
                if (CheckCutAction() && EditActions().Contains(geaCutVz)) run(DBGridVzCutSelectionRoutine);
                break;
            default: return;
        }
        Key = 0;
        return;
    }

    switch (Key) {
        case VK_TAB:
            if (alt) return;
            TabStep(!shift);
            break;
        case VK_RETURN:
            if (!FOptionsVz.Contains(dghEnterAsTab)) return;
            TabStep(!shift);
            break;
        case VK_ESCAPE: {
            // A handler of the cancel may free the grid (a window closed by it): the key ends there.
            FCellEdit->EscapeEditing();
            if (!self) return;
            ResetSelection();
            if (!self) return;
            // Esc also lets go of a border being dragged or a column or row being moved.
            const TGridStateVz base = GridState();
            if (base == gsRowSizingVz || base == gsColSizingVz || base == gsColMovingVz ||
                FMouseOps->State() == dgsColSizing || FMouseOps->State() == dgsRowMoving ||
                FMouseOps->State() == dgsGroupPanelTitleMoving)
                Perform(WM_CANCELMODE, 0, 0);
            break;
        }
        case VK_PRIOR:
        case VK_NEXT: {
            const int page = VisibleDataRowCount() * (Key == VK_PRIOR ? -1 : 1);
            if (shift && multi) {
                MoveAndSelect(true, page, !AllowedSelections().Contains(gstRectangle), false);
            } else {
                if (selectionDroppedWithGrid()) return;
                // A table that reads its records as the view needs them reads two pages past the
                // top first, so that a page down near the end of what it has read is a whole page.
                if (Key == VK_NEXT && MemTableInt()) {
                    const int shown = VisibleDataRowCount();
                    if (RowCount() - TopRow() - shown < shown) MemTableInt()->FetchRecords(2 * shown + TopRow() - RowCount());
                }
                MoveBy(page);
            }
            break;
        }
        case VK_END:
        case VK_HOME: {
            const bool end = Key == VK_END;
            if (FOptions.Contains(dgRowSelect)) {
                toEnd(end);
            } else if (Columns()->Count() == 1) {
                if (shift && multi) MoveAndSelect(true, end ? 1 : -1, false, true);
                else {
                    if (selectionDroppedWithGrid()) return;
                    toEnd(end);
                }
            } else {
                SelectDataColumn(end ? Columns()->Count() - 1 : 0, end ? -1 : 1, shift && multi);
            }
            break;
        }
        case VK_LEFT:
        case VK_RIGHT: {
            const int dir = Key == VK_LEFT ? -1 : 1;
            if (FOptions.Contains(dgRowSelect)) {
                HorzScrollBarMessage(dir < 0 ? SB_LINEUP : SB_LINEDOWN, 0);
            } else if (shift && multi) {
                SelectDataColumn(sel + dir, dir, true);
            } else {
                if (selectionDroppedWithGrid()) return;
                if (!RowPanels()->RowPanelNavKeyDown(Key, Shift, {})) SelectDataColumn(sel + dir, dir, false);
            }
            break;
        }
        case VK_UP:
            if (!RowPanels()->RowPanelNavKeyDown(Key, Shift, [&] { rows.Prior(true, Shift); })) rows.Prior(true, Shift);
            break;
        case VK_DOWN:
            if (FRowDetailPanel->Visible()) FRowDetail->EnterRowDetailPanel();
            else if (!RowPanels()->RowPanelNavKeyDown(Key, Shift, [&] { rows.Next(true, Shift); })) rows.Next(true, Shift);
            break;
        case VK_MULTIPLY:
        case VK_ADD:
        case VK_SUBTRACT: {
            // The numeric pad opens and closes the current row's tree node, else its detail panel.
            const bool toggle = Key == VK_MULTIPLY;
            if (FTreeArea->Active()) {
                const int dataRow = Row() - TopDataOffset();
                FTreeArea->SetRowExpanded(dataRow, toggle ? !FTreeArea->RowExpanded(dataRow) : Key == VK_ADD);
            } else if (RowHaveDetailPanel()) {
                FRowDetailPanel->SetVisible(toggle ? !FRowDetailPanel->Visible() : Key == VK_ADD);
            }
            break;
        }
        case VK_INSERT:
            if (!shift) {
                if (ds->CanModify() && !ReadOnly() && FOptions.Contains(dgEditing)) {
                    if (selectionDroppedWithGrid()) return;
                    if (AllowedOperations().Contains(alopInsertVz)) DataInsert();
                    else if (AllowedOperations().Contains(alopAppendVz)) DataAppend();
                }
            } else if (FSearch->InplaceSearching()) {
                StartInplaceSearch(Clipboard()->AsText(), FSearch->InplaceSearchTimeOut(), ltdAllVz);
            } else if (CheckPasteAction() && EditActions().Contains(geaPasteVz)) {
                run(DBGridVzPasteSelectionRoutine);
            }
            break;
        case VK_DELETE:
            if (!shift) {
                // A check-box or image-key cell is cleared rather than edited (on a group or group
                // footer row, which shows no record of its own, nothing is).
                if (column && !alt && KeysValueCyclingColumn(column) && !FOptions.Contains(dgRowSelect)) {
                    if (column->Field() && !column->Field()->Required() && FCellEdit->CurrentRowShowsRecord()) {
                        // A clearing the field refuses takes back the edit it began.
                        TBarWriteScopeVz scope(DataLink()->DataSet(), DataLink(), this);
                        try {
                            if (column->CanModify(true)) column->UpdateDataValues(String(), Variant::Null(), false);
                        } catch (...) {
                            scope.TakeBack();
                            throw;
                        }
                    }
                    Key = 0;
                }
                return;
            }
            if (CheckCutAction() && EditActions().Contains(geaCutVz)) run(DBGridVzCutSelectionRoutine);
            break;
        case VK_F2: SetEditorMode(true); break;
        default: return;
    }
    Key = 0;
}

void TCustomDBGridVz::TabStep(bool Forward) {
    // A mark's handler run as the selection drops may free the grid: the step ends there.
    {
        const TWeakRef<TCustomDBGridVz> self(this);
        ClearSelectionIfAllowed();
        if (!self) return;
    }
    if (Columns()->Count() == 0) return;
    const int sel = SelectedIndex();
    TColumnVz* cur = sel >= 0 && sel < Columns()->Count() ? Columns()->Items(sel) : nullptr;
    TColumnVz* next = cur ? Columns()->GetNextTabColumn(cur, Forward) : Columns()->GetFirstTabColumn();
    if (!next || next == cur) {
        TDataSet* ds = DataLink()->DataSet();
        TKeysRowSteps rows{this, ds};
        if (Forward) {
            rows.Next(false, TShiftState{});
            next = Columns()->GetFirstTabColumn();
        } else {
            rows.Prior(false, TShiftState{});
            TGroupDataTreeNodeVz* node = FGroupingView->CurNode();
            if (!GroupingWorks() || (node && node->NodeType() == dntDataSetRecordVz)) next = Columns()->GetLastTabColumn();
        }
    }
    if (next && next != cur) {
        // The columns' handlers may free the grid (a window closed by it).
        const TWeakRef<TCustomDBGridVz> self(this);
        SelectDataColumn(next->Index(), 0, false);
        if (!self) return;
    }
    if (IsEditorVisible()) RepaintInplaceEditor();
}

// ---- characters --------------------------------------------------------------------------------

void TCustomDBGridVz::KeyPress(Char& Key) {
    TDBGridVzNavStateVz* n = Nav();
    const int sel = SelectedIndex();
    TColumnVz* column = sel >= 0 && sel < Columns()->Count() ? Columns()->Items(sel) : nullptr;
    if (column && Key == u'.' && dynamic_cast<TNumericField*>(column->Field()) &&
        FormatSettings.DecimalSeparator != u'.')
        Key = FormatSettings.DecimalSeparator;
    n->CompleteKeyPress = String(Key);
    // A handler of the character may free the grid (a window closed by it): the key ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    struct TClear {
        const TWeakRef<TCustomDBGridVz>& Self;
        String& S;
        ~TClear() {
            if (Self) S.clear();
        }
    } clear{self, n->CompleteKeyPress};

    if (FOptionsVz.Contains(dghEnterAsTab) && Key == Char(VK_RETURN)) Key = Char(VK_TAB);
    // Enter writes the edited text into the field before the editor closes.
    if (!FOptions.Contains(dgAlwaysShowEditor) && Key == Char(VK_RETURN) && DataLink() && !FCellEdit->PostCellEdit()) return;

    const bool printable = Key.unicode() > 31;
    // A character the search takes never opens the editor.
    const auto columnReadOnly = [this, sel] { return !IsBarEditable(sel); };
    const bool searchTakes = FSearch->TakesChar(Key, columnReadOnly);
    // Space steps a check-box or image-key cell to its next value (back with Shift); on a group or
    // group footer row, which shows no record of its own, it steps nothing.
    if (Key == Char(u' ') && column && KeysValueCyclingColumn(column) && !FOptions.Contains(dgRowSelect) &&
        !IsEditorVisible()) {
        if (OnKeyPress) OnKeyPress(this, Key);
        if (!self) return;
        if (Key == Char(u' ') && FCellEdit->CurrentRowShowsRecord()) {
            // A step the field refuses takes back the edit it began, and leaves the link with
            // nothing pending that the record's post would write.
            TBarWriteScopeVz scope(DataLink()->DataSet(), DataLink(), this);
            try {
                if (column->CanModify(true)) column->SetNextFieldValue(GetShiftStateVz().Contains(ssShift) ? -1 : 1);
            } catch (...) {
                scope.TakeBack();
                throw;
            }
        }
        Key = Char();
        return;
    }
    // Over a tree or with detail panels the numeric pad's signs open and close rows, never the editor.
    if (!searchTakes && (Key == Char(u'*') || Key == Char(u'+') || Key == Char(u'-')) && !IsEditorVisible() &&
        (FTreeArea->Active() || FRowDetailPanel->Active())) {
        if (OnKeyPress) OnKeyPress(this, Key);
        Key = Char();
        return;
    }
    if (!searchTakes) {
        TCustomDBAxisGridVz::KeyPress(Key);
        return;
    }
    if (OnKeyPress) OnKeyPress(this, Key);
    if (!self || Key.isNull()) return;
    FSearch->CharTaken(printable, n->CompleteKeyPress, column != nullptr, columnReadOnly);
    Key = Char();
}

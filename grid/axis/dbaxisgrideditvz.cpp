// The data-aware axis grid's editing: whether the editor may show and what it accepts, putting the
// data set into edit mode, writing the edited text back through the selected bar, focus and the
// grid timer.
#include "grid/axis/dbaxisgridvz.h"

#include "grid/axis/dbaxisgridinplacevz.h"
#include "grid/axis/lookupdatavz.h"
#include "platform/rtl/sysutils.h"
#include "grid/axis/placeboxvz.h"
#include "grid/base/buttonsvz.h"
#include "grid/base/specrowvz.h"
#include "grid/base/toolsvz.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/gui/shortcuts.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/rtlmath.h"

#include <cmath>

TAxisBarVz* TCustomDBAxisGridVz::SelectedBar() {
    const int i = GetSelectedIndex();
    return i >= 0 && i < FAxisBars->Count() ? FAxisBars->AxisBar(i) : nullptr;
}

TField* TCustomDBAxisGridVz::SelectedField() {
    TAxisBarVz* b = SelectedBar();
    return b ? b->Field() : nullptr;
}

void TCustomDBAxisGridVz::SetSelectedField(TField* Value) {
    if (!Value) return;
    for (int i = 0; i < FAxisBars->Count(); ++i)
        if (FAxisBars->AxisBar(i)->Field() == Value) {
            SetSelectedIndex(i);
            return;
        }
}

bool TCustomDBAxisGridVz::IsEditorVisible() { return InplaceEditor() && InplaceEditor()->Visible(); }

String TCustomDBAxisGridVz::InplaceEditorText() { return InplaceEditor() ? InplaceEditor()->Text() : String(); }

bool TCustomDBAxisGridVz::OperationsAllowEdit() {
    if (!FDataLink->Active()) return false;
    TDataSet* ds = FDataLink->DataSet();
    const bool update = FAllowedOperations.Contains(alopUpdateVz) || (ds && ds->State() == dsInsert);
    const bool rows = (ds && !ds->IsEmpty()) || FAllowedOperations.Contains(alopInsertVz) ||
                      FAllowedOperations.Contains(alopAppendVz);
    return update && rows;
}

// The editor of the current cell whose read-only state a cell hook decided, or nil.
TDBAxisGridInplaceEdit* TCustomDBAxisGridVz::ReadOnlyStoredEditor() {
    auto* e = dynamic_cast<TDBAxisGridInplaceEdit*>(InplaceEditor());
    return e && e->Visible() && e->ReadOnlyStored() ? e : nullptr;
}

bool TCustomDBAxisGridVz::TryEditSelectedField() {
    // An edit handler may free the grid: nothing is then to be edited.
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    // A cell hook that decided the editor's read-only state decides here too.
    bool result = false;
    if (TDBAxisGridInplaceEdit* e = ReadOnlyStoredEditor()) {
        if (e->CellReadOnly()) return false;
        if (!FDataLink->Active() || FDataLink->ReadOnly()) return false;
        FDataLink->Edit();
        if (!self) return false;
        result = FDataLink->Editing();
        if (result) FDataLink->SetModified();
    }
    if (FReadOnly || !FDataLink->Active() || FDataLink->ReadOnly()) return result;
    TAxisBarVz* bar = SelectedBar();
    if (!bar) return result;
    bool r;
    if (bar->LookupParams()->Active()) {
        std::vector<TField*> keys = bar->LookupParams()->KeyFields();
        r = !keys.empty();
        for (TField* k : keys)
            if (!k->CanModify()) r = false;
    } else {
        TField* f = bar->Field();
        r = f && f->CanModify();
        if (r && f->FieldKind() == fkLookup && FDataLink->DataSet()) {
            std::vector<TField*> keys;
            FDataLink->DataSet()->GetFieldList(keys, f->KeyFields());
            for (TField* k : keys)
                if (!k->CanModify()) r = false;
        }
        if (r && f->IsBlob()) r = static_cast<bool>(f->OnSetText) || (IsMemoFieldTypeVz(f->DataType()) && FDrawMemoText);
    }
    if (!r) return false;
    // A read-only bar is edited only where a cell hook opened its editor (entered edit mode above).
    // A cell a hook keeps from text editing opens no editor: a key typed on it puts the record in no
    // edit, which would write the text held from the cell edited before into this record.
    if (bar->ReadOnly() || !bar->TextEditing() || !bar->CanModify(false) || !SelectedCellTakesText(bar))
        return result;
    FDataLink->Edit();
    if (!self) return false;
    const bool editing = FDataLink->Editing();
    if (editing) FDataLink->SetModified();
    return editing;
}

namespace {
// The key fields a lookup bar writes and the list keys they take, empty for a bar without a lookup.
String LookupKeysOf(TAxisBarVz* Bar) {
    TDBLookupDataVz* l = Bar->LookupParams();
    return l->Active() ? l->KeyFieldNames() + u'\n' + l->LookupKeyFieldNames() : String();
}
}  // namespace

void TCustomDBAxisGridVz::RememberInplaceEditBar(TAxisBarVz* Bar) {
    FInplaceEditBar = Bar;
    FInplaceEditBarKnown = true;
    FInplaceEditFieldName = Bar->FieldName();
    FInplaceEditLookupKeys = LookupKeysOf(Bar);
    FInplaceEditLookupList = Bar->LookupParams()->Active() ? Bar->LookupParams()->LookupDataSet() : nullptr;
    FInplaceEditKeyPick = Bar->GetBarType() == ctKeyPickList;
}

// An editor closed over its cell and shown there again (a press outside the cells, on a title or
// on a scroll bar) wrote its text back, where it waits for the record's write while the link is
// modified: reopened over the same bar of the same record, it takes that text (and the key it
// stands for) again. Reading the field instead would show the old value and write it back over
// what the user typed. Another record, or a change of the field's value made elsewhere, is read
// from the field.
void TCustomDBAxisGridVz::LoadInplaceEditText(TAxisBarVz* Bar) {
    if (FEditTextPending && FInplaceEditBarKnown && FDataLink->Active() && FDataLink->Modified() &&
        !InplaceTextIsForeign(Bar))
        return;
    FEditTextPending = false;
    Bar->PrepareEditText();
}

// Bars moved, put in or taken away while a cell's editor holds typed text: the text goes into the
// field of the bar it was typed under while that bar still stands under the editor (another bar
// would take it afterwards, or none). The record stays edited, as after leaving the cell.
void TCustomDBAxisGridVz::AxisBarsChanging(bool AllowThrow) {
    if (FWritingBeforeBarsChange || ComponentState().Contains(csDestroying) || ComponentState().Contains(csLoading))
        return;
    if (!FDataLink->Active() || !FDataLink->Modified() || !EditorMode() || !InplaceEditor() || FInplaceCol == -1)
        return;
    // A field's handler run by the write may free the grid (a window closed by it).
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    FWritingBeforeBarsChange = true;
    try {
        UpdateText();
        FDataLink->UpdateRecord();
    } catch (...) {
        if (self) FWritingBeforeBarsChange = false;
        if (AllowThrow) throw;
        Application->HandleException(self ? this : nullptr);
        return;
    }
    if (self) FWritingBeforeBarsChange = false;
}

void TCustomDBAxisGridVz::AxisBarLookupChanged(TAxisBarVz* Bar) {
    if (ComponentState().Contains(csDestroying) || FInplaceCol == -1 || !Bar || Bar != SelectedBar()) return;
    if (IsEditorVisible() && InplaceTextIsForeign(Bar)) RefreshInplaceEditor();
}

bool TCustomDBAxisGridVz::InplaceTextIsForeign(TAxisBarVz* Bar) {
    if (!FInplaceEditBarKnown) return false;
    if (FInplaceEditBar != Bar || !Bar || !SameText(FInplaceEditFieldName, Bar->FieldName())) return true;
    // A lookup set up, dropped or pointed elsewhere since: a display name typed under it is no
    // value of the key field, and a key chosen from another list is no key of this one.
    if (LookupKeysOf(Bar) != FInplaceEditLookupKeys) return true;
    // The same for a pick list that gained or lost its keys: an item's text is no key.
    if ((Bar->GetBarType() == ctKeyPickList) != FInplaceEditKeyPick) return true;
    return Bar->LookupParams()->Active() && FInplaceEditLookupList.Get() != Bar->LookupParams()->LookupDataSet();
}

// A lookup or key pick list bar whose text matches no row refuses the text and keeps the key it had.
void TCustomDBAxisGridVz::UpdateData() {
    TAxisBarVz* bar = SelectedBar();
    // The text was loaded and typed for the bar the editor was last opened on: another bar
    // selected since (or that bar gone, or bound to another field) gets none of it.
    if (InplaceTextIsForeign(bar)) return;
    // a grid or bar made read-only while text was typed writes none of it, unless a cell hook opened
    // the read-only bar's cell
    if (!bar || ReadOnly()) return;
    if (bar->ReadOnly()) {
        TDBAxisGridInplaceEdit* e = ReadOnlyStoredEditor();
        if (!e || e->CellReadOnly()) return;
    }
    // A not-in-list handler may take the bar away (the columns rebuilt) or free the grid with it:
    // the text is then written nowhere.
    const std::shared_ptr<bool> alive = bar->AliveFlag();
    TDBLookupDataVz* lookup = bar->LookupParams();
    if (lookup->Active()) {
        const bool special = bar->DropDownSpecRow()->Visible() && FEditText == bar->DropDownSpecRow()->GetCellText(0);
        if (VarIsNull(FEditKeyValue) && !FEditText.isEmpty() && !special) {
            Variant keys;
            bool found = lookup->LocateDisplayText(FEditText, keys);
            if (!found && bar->OnNotInList) {
                bool recheck = false;
                bar->OnNotInList(bar, FEditText, recheck);
                if (!*alive) return;
                if (recheck) found = lookup->LocateDisplayText(FEditText, keys);
            }
            if (!found) return;  // never Null into the key fields for a text that names no row
            FEditKeyValue = keys;
        }
        std::vector<TField*> keys = lookup->KeyFields();
        if (keys.empty()) return;
        for (TField* k : keys)
            if (!k->CanModify()) return;
        FDataLink->DataSet()->Edit();
        // an edit handler may have taken the bar or the grid away
        if (!*alive) return;
        bar->UpdateDataValues(FEditText, FEditKeyValue, false);
        return;
    }
    TField* f = bar->Field();
    if (!f) {
        bar->UpdateDataValues(FEditText, Variant(FEditText), true);
        return;
    }
    switch (bar->GetBarType()) {
    case ctPickList:
        if (bar->OnNotInList && bar->LocatePickList(FEditText, false) < 0) {
            bool recheck = false;
            bar->OnNotInList(bar, FEditText, recheck);
            if (!*alive) return;
        }
        bar->UpdateDataValues(FEditText, Variant(FEditText), true);
        return;
    case ctKeyPickList: {
        // The key of the typed text: the key-list item at its pick-list position.
        const int i = bar->LocatePickList(FEditText, false);
        if (i >= 0 && i < bar->KeyList()->Count()) FEditKeyValue = Variant(bar->KeyList()->Strings(i));
        else if (!FEditText.isEmpty()) {
            bool recheck = false;
            if (bar->OnNotInList) bar->OnNotInList(bar, FEditText, recheck);
            if (!*alive) return;
            const int again = recheck ? bar->LocatePickList(FEditText, false) : -1;
            if (again < 0 || again >= bar->KeyList()->Count()) return;  // refused: the key stays
            FEditKeyValue = Variant(bar->KeyList()->Strings(again));
        } else FEditKeyValue = Variant::Null();
        bar->UpdateDataValues(FEditText, FEditKeyValue, false);
        return;
    }
    default: bar->UpdateDataValues(FEditText, Variant(FEditText), true); return;
    }
}

bool TCustomDBAxisGridVz::CanShowInplaceEditor() {
    if (FLayoutLock > 0) return false;
    if (!TCustomGridVz::CanShowInplaceEditor()) {
        // An in-place editor holding the focus with typed text or over the record being edited is
        // the grid's own: a grid resized or laid out again while a cell is edited keeps it and what
        // was typed. An editor merely shown (over an empty grid, say) is not.
        GridsVz::TInplaceEdit* e = InplaceEditor();
        TCustomForm* f = GetParentForm(this);
        TWinControl* a = f ? f->ActiveControl() : nullptr;
        const bool focused = e && a && (a == e || a->Parent() == e);
        const TGridOptionsVz o = Options();
        if (!focused || !(e->Modified() || FDataLink->Editing()) || !o.Contains(goEditingVz) ||
            o.Contains(goRowSelectVz) || !EditorMode() || ComponentState().Contains(csDesigning) || !HandleAllocated())
            return false;
    }
    TAxisBarVz* bar = SelectedBar();
    return bar && FDataLink->Active() && SelectedCellTakesText(bar);
}

bool TCustomDBAxisGridVz::SelectedCellTakesText(TAxisBarVz* Bar) {
    TAxisColCellParamsVz* p = GetColCellParamsVz();
    Bar->FillColCellParams(p);
    if (!ComponentState().Contains(csLoading)) Bar->GetColCellParams(false, p);
    return p->FTextEditing;
}

bool TCustomDBAxisGridVz::CanEditAcceptKey(Char Key) {
    TAxisBarVz* bar = SelectedBar();
    TDBAxisGridInplaceEdit* stored = ReadOnlyStoredEditor();
    if (!FDataLink->Active() || !bar || !bar->Field()) return stored && !stored->CellReadOnly();
    if (stored && stored->CellReadOnly()) return false;
    // A lookup bar's text is a display text looked up in the list, not a value of its key field.
    if (bar->HasKeyListItems() || bar->LookupParams()->Active()) return true;
    return bar->Field()->IsValidChar(Key);
}

String TCustomDBAxisGridVz::GetCellEditMask(int, int) {
    TAxisBarVz* bar = SelectedBar();
    return bar ? bar->GetActualEditMask() : String();
}

String TCustomDBAxisGridVz::GetCellEditText(int, int) {
    TAxisBarVz* bar = SelectedBar();
    if (!bar) return String();
    bar->PrepareEditText();
    return FEditText;
}

int TCustomDBAxisGridVz::GetCellEditMaxLength(int, int) {
    TAxisBarVz* bar = SelectedBar();
    TField* f = bar ? bar->Field() : nullptr;
    // A bar that looks its key field's values up in a list edits a display text of the list,
    // however short the key field's values are (a lookup field has a size of its own).
    TDBLookupDataVz* lookup = bar ? bar->LookupParams() : nullptr;
    if (!f || bar->HasKeyListItems() || (lookup->Active() && !lookup->LookupInDataField())) return 0;
    return f->DataType() == ftString || f->DataType() == ftWideString ? f->Size() : 0;
}

void TCustomDBAxisGridVz::SetCellEditText(int, int, const String& Value) {
    FEditTextPending = true;
    if (FEditText == Value) return;
    FEditText = Value;
    // A typed text no longer stands for the key it was loaded with.
    if (TAxisBarVz* bar = SelectedBar(); bar && (bar->LookupParams()->Active() || bar->GetBarType() == ctKeyPickList))
        FEditKeyValue = Variant::Null();
}

void TCustomDBAxisGridVz::RefreshInplaceEditor() {
    if (ComponentState().Contains(csDestroying)) return;
    // Hidden in the middle of a layout pass, the editor would park the typed text where the reload
    // after the pass overwrites it: a grid resized or a column widened while a cell is edited
    // would lose what the user typed. It is only hidden; the pass ends with a refresh that shows
    // it again over its cell.
    if (FLayoutLock > 0 && InplaceEditor() && FInplaceCol != -1) {
        InplaceEditor()->Hide();
        return;
    }
    // The typed text belongs to the bar and field it was typed for: under another bar, or once the
    // bar shows another field, it would be written into the wrong field.
    if (FInplaceCol != -1 && InplaceTextIsForeign(SelectedBar())) {
        FInplaceEditBarKnown = false;
        FInplaceEditBar = nullptr;
        RepaintInplaceEditor();
        return;
    }
    TCustomGridVz::RefreshInplaceEditor();
    SyncInplaceEditorFont();
}

void TCustomDBAxisGridVz::SyncInplaceEditorFont() {
    if (ComponentState().Contains(csDestroying) || FInplaceCol == -1 || !InplaceEditor()) return;
    TAxisBarVz* bar = SelectedBar();
    if (!bar || InplaceTextIsForeign(bar)) return;
    TFont* want = bar->Font();
    TFont* have = InplaceEditor()->Font();
    if (have->Name() != want->Name() || have->Size() != want->Size() || have->Style() != want->Style() ||
        have->Color() != want->Color() || have->Charset() != want->Charset() || have->Pitch() != want->Pitch())
        InplaceEditor()->SetFont(want);
}

void TCustomDBAxisGridVz::RepaintInplaceEditor() {
    auto* e = dynamic_cast<TDBAxisGridInplaceEdit*>(InplaceEditor());
    if (!e) {
        TCustomGridVz::RepaintInplaceEditor();
        return;
    }
    // The reload decides the editor's read-only state anew; an open list stays open through it.
    e->SetReadOnlyStored(false);
    const bool lock = e->ListVisible();
    const bool was = e->LockCloseList();
    if (lock) e->SetLockCloseList(true);
    try {
        TCustomGridVz::RepaintInplaceEditor();
    } catch (...) {
        if (lock) e->SetLockCloseList(was);
        throw;
    }
    if (lock) e->SetLockCloseList(was);
    if (lock) e->CloseStalePickList();
}

bool TCustomDBAxisGridVz::ContainsFocus() {
    if (!HandleAllocated() || !Screen) return false;
    for (TWinControl* c = Screen->ActiveControl(); c; c = c->Parent())
        if (c == this) return true;
    return false;
}

bool TCustomDBAxisGridVz::AcquireFocus() {
    auto focused = [this] { return Focused() || (InplaceEditor() && InplaceEditor()->Focused()); };
    if (focused() || !FAcquireFocus || !CanFocus() || ComponentState().Contains(csDesigning)) return true;
    // The OnEnter handler may free the grid (a window closed by it): the grid took no focus.
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    SetFocus();
    return self && focused();
}

void TCustomDBAxisGridVz::AxisGridTakeFocus() {
    if (CanFocus()) SetFocus();
}

void TCustomDBAxisGridVz::SelectionActiveChanged() {
    InvalidateFocusLook();
    FSelectionActive = ContainsFocus();
}

// The OnEnter or OnExit handler may free the grid (a window closed by it): the focus change ends there.
void TCustomDBAxisGridVz::DoEnter() {
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    TCustomGridVz::DoEnter();
    if (!self) return;
    SelectionActiveChanged();
}

void TCustomDBAxisGridVz::DoExit() {
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    TCustomGridVz::DoExit();
    if (!self) return;
    SelectionActiveChanged();
}

void TCustomDBAxisGridVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FDownMousePos = ClientToScreen(TPoint(X, Y));
    FDownMouseMessageTime = static_cast<unsigned>(std::fmod(Now() * 86400000.0, 4294967296.0));
    if (FDownMouseMessageTime == 0) FDownMouseMessageTime = 1;
    // A handler of the press may free the grid (a window closed by it): the press ends there.
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    TCustomGridVz::MouseDown(Button, Shift, X, Y);
    if (!self) return;
    // A press on a cell button: the cell is current by now, the button takes the press; on an
    // edit button drawn in the cell the editor's own button does.
    if (!PressCellButton(Button, Shift, X, Y, false) && Button == mbLeft) PressInCellEditButton(Shift, X, Y);
}

bool TCustomDBAxisGridVz::PressInCellEditButton(TShiftState Shift, int X, int Y) {
    const TGridCoord cell = MouseCoord(X, Y);
    if (cell.X != Col() || cell.Y != Row()) return false;
    TAxisBarVz* bar = GetCellAxisBar(cell.X, cell.Y);
    const TRect cr = CellRect(cell.X, cell.Y);
    TEditButtonVz* button = GetInCellButtonAtPos(cell.X, cell.Y, bar, X - cr.Left, Y - cr.Top);
    if (!button || dynamic_cast<TCellButtonVz*>(button)) return false;
    ShowEditor();
    TWinControl* editor = InplaceEditor();
    if (!editor || !editor->Visible()) return false;
    const TPoint screen = ClientToScreen(TPoint(X, Y));
    TControl* target = ControlAtScreenPointVz(editor, screen);
    if (!target || target == this || !editor->ClientRect().Contains(editor->ScreenToClient(screen))) return false;
    FInCellPressTarget = target;
    const TPoint p = target->ScreenToClient(screen);
    target->DoMouseDown(mbLeft, Shift, p.X, p.Y);
    return true;
}

TCellButtonVz* TCustomDBAxisGridVz::CellButtonAtPos(int X, int Y, TGridCoord& Cell, TRect& ButtonRect) {
    Cell = MouseCoord(X, Y);
    TAxisBarVz* bar = GetCellAxisBar(Cell.X, Cell.Y);
    if (!bar || bar->CellButtons()->Count() == 0) return nullptr;
    const TRect cr = CellRect(Cell.X, Cell.Y);
    TInCellPlaceBoxVz* c = GetInCellControlAtPos(Cell.X, Cell.Y, bar, X - cr.Left, Y - cr.Top);
    auto* b = c ? dynamic_cast<TCellButtonVz*>(c->Control()) : nullptr;
    if (b) ButtonRect = c->CtrlClientRect();
    return b;
}

bool TCustomDBAxisGridVz::PressCellButton(TMouseButton Button, TShiftState Shift, int X, int Y, bool MakeCurrent) {
    if (Button != mbLeft || FMouseDownCellButton) return false;
    TGridCoord cell;
    TRect br;
    TCellButtonVz* b = CellButtonAtPos(X, Y, cell, br);
    if (!b) return false;
    if (MakeCurrent && (cell.X != Col() || cell.Y != Row())) {
        // Moving writes the record left, whose handlers may free the grid (a window closed by
        // them): the press ends there.
        const TWeakRef<TCustomDBAxisGridVz> self(this);
        MoveCurrentCell(cell.X, cell.Y, true, true);
        if (!self) return true;
        // Moving may have rebuilt the cell (another record, a relayout): the button is looked for again.
        b = CellButtonAtPos(X, Y, cell, br);
        if (!b) return true;
    }
    HoldCellButtonPress(b, cell, CellRect(cell.X, cell.Y), br, Button, Shift, X, Y);
    return true;
}

void TCustomDBAxisGridVz::HoldCellButtonPress(TCellButtonVz* B, const TGridCoord& Cell, const TRect& CellRect,
                                              const TRect& ButtonRect, TMouseButton Button, TShiftState Shift, int X,
                                              int Y) {
    // A disabled button (drawn so) takes no press, so its release clicks nothing either.
    if (!B->Enabled() || !B->GetEnabledState()) return;
    HoldMouseDownCellButton(B);
    FMouseDownCellButtonCell = Cell;
    FMouseDownCellButtonParams = TCellButtonMouseParamsVz{Cell, CellRect, ButtonRect, false, true};
    RepaintCell(Cell.X, Cell.Y);
    bool handled = false;
    // The press's handlers (the button's, the bar's as its form opens) may free the grid.
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    try {
        B->InCellMouseDown(FMouseDownCellButtonParams, Button, Shift, X - CellRect.Left - ButtonRect.Left,
                           Y - CellRect.Top - ButtonRect.Top, handled);
    } catch (...) {
        // A press that failed (its step refused) holds nothing: the button is up again, and the
        // release, wherever it comes, is no click of it.
        if (self && FMouseDownCellButton == B) LetGoHeldCellButton();
        throw;
    }
    // The button went with the press (an application deleted it, or freed the grid): nothing of
    // it is left to touch.
    if (!self || FMouseDownCellButton != B) return;
    // A menu ran its own loop and took the release.
    if (B->DropdownMenu() && B->WaitingForRepress(Cell)) {
        HoldMouseDownCellButton(nullptr);
        RepaintCell(Cell.X, Cell.Y);
    }
}

void TCustomDBAxisGridVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A handler of the release may free the grid (a window closed by it): the release ends there.
    const TWeakRef<TCustomDBAxisGridVz> self(this);
    TCustomGridVz::MouseUp(Button, Shift, X, Y);
    if (!self) return;
    if (TControl* target = FInCellPressTarget; target && Button == mbLeft) {
        FInCellPressTarget = nullptr;
        const TPoint p = target->ScreenToClient(ClientToScreen(TPoint(X, Y)));
        target->DoMouseUp(Button, Shift, p.X, p.Y);
        return;
    }
    TCellButtonVz* b = FMouseDownCellButton;
    if (!b || Button != mbLeft) return;
    HoldMouseDownCellButton(nullptr);
    const TCellButtonMouseParamsVz p = FMouseDownCellButtonParams;
    RepaintCell(p.Cell.X, p.Cell.Y);
    b->InCellMouseUp(p, Button, Shift, X - p.CellRect.Left - p.ButtonRect.Left, Y - p.CellRect.Top - p.ButtonRect.Top);
}

void TCustomDBAxisGridVz::HoldMouseDownCellButton(TCellButtonVz* Button) {
    if (FMouseDownCellButton == Button) return;
    if (FMouseDownCellButton) FMouseDownCellButton->FHeldBy = nullptr;
    FMouseDownCellButton = Button;
    FMouseDownCellButtonRecord.clear();
    if (Button) {
        if (Button->FHeldBy && Button->FHeldBy != this) Button->FHeldBy->HoldMouseDownCellButton(nullptr);
        Button->FHeldBy = this;
        TDataSet* ds = FDataLink->DataSet();
        if (FDataLink->Active() && ds && ds->Active()) FMouseDownCellButtonRecord = ds->GetBookmark();
    }
}

void TCustomDBAxisGridVz::LetGoHeldCellButton() {
    TCellButtonVz* b = FMouseDownCellButton;
    if (!b) return;
    HoldMouseDownCellButton(nullptr);
    b->InCellCancelMode();
    if (!ComponentState().Contains(csDestroying)) RepaintCell(FMouseDownCellButtonCell.X, FMouseDownCellButtonCell.Y);
}

// A layout that hid the held button, or its bar: the button lets go, and the release over what now
// stands in its place clicks nothing.
void TCustomDBAxisGridVz::LetGoHiddenCellButton() {
    TCellButtonVz* b = FMouseDownCellButton;
    if (!b) return;
    TAxisBarVz* bar = b->AxisBar();
    if (b->Visible() && bar && bar->Visible()) return;
    LetGoHeldCellButton();
}

// The data set moved or changed its rows: a button held on a record that went, or that is no longer
// the current one, lets go, so that neither its repeat nor its release acts on the record in its place.
void TCustomDBAxisGridVz::LetGoCellButtonOfAnotherRecord() {
    if (!FMouseDownCellButton) return;
    TDataSet* ds = FDataLink->DataSet();
    if (FDataLink->Active() && ds && ds->Active() && ds->GetBookmark() == FMouseDownCellButtonRecord) return;
    LetGoHeldCellButton();
}

void TCustomDBAxisGridVz::NoteEditorRecord() {
    TDataSet* ds = FDataLink->DataSet();
    FEditorRecord = FDataLink->Active() && ds && ds->Active() ? ds->GetBookmark() : TBookmark();
}

// The data set moved to another record (a program's Locate or Next, the record deleted) while a
// list stood open over the cell or an editor button was held: what the user would choose in the
// list was meant for the record it was opened on, and a held up-down button would go on stepping
// the record now current.
void TCustomDBAxisGridVz::LetEditorGoOfAnotherRecord() {
    auto* e = dynamic_cast<TDBAxisGridInplaceEdit*>(InplaceEditor());
    if (!e || ComponentState().Contains(csDestroying)) return;
    const bool mru = e->MRUList() && e->MRUList()->DroppedDown();
    bool held = false;
    // (A button held down for a list or a drop-down form follows its list or form, which answer
    // for their record themselves.)
    auto mouseHeld = [](TEditButtonControlVz* C) { return C->IsPressed() && !C->AlwaysDown(); };
    for (int i = 0; i < e->ButtonCount() && !held; ++i) held = mouseHeld(e->ButtonControl(i));
    if (!e->ListVisible() && !mru && !held) return;
    TDataSet* ds = FDataLink->DataSet();
    if (FDataLink->Active() && ds && ds->Active() && ds->GetBookmark() == FEditorRecord) return;
    for (int i = 0; i < e->ButtonCount(); ++i)
        if (TEditButtonControlVz* c = e->ButtonControl(i); mouseHeld(c)) c->Perform(WM_CANCELMODE);
    e->CloseUpMRUList(false);
    if (!e->ListVisible()) return;
    const bool was = e->LockCloseList();
    e->SetLockCloseList(false);
    try {
        e->CloseUp(false);
    } catch (...) {
        e->SetLockCloseList(was);
        throw;
    }
    e->SetLockCloseList(was);
}

void TCustomDBAxisGridVz::CellButtonGone(TCellButtonVz* Button) {
    if (!Button || FMouseDownCellButton != Button) return;
    HoldMouseDownCellButton(nullptr);
    const TGridCoord cell = FMouseDownCellButtonCell;
    FMouseDownCellButtonCell = TGridCoord{-1, -1};
    if (!ComponentState().Contains(csDestroying) && cell.X >= 0 && cell.Y >= 0) RepaintCell(cell.X, cell.Y);
}

bool TCustomDBAxisGridVz::PressCellButtonByShortCut(TShortCut ShortCut) {
    if (ShortCut == 0 || !FDataLink->Active()) return false;
    TAxisBarVz* bar = GetCellAxisBar(Col(), Row());
    if (!bar) return false;
    TCellButtonVz* b = bar->CellButtons()->GetButtonByShortCut(ShortCut);
    if (!b || !b->Visible()) return false;
    b->DoDownUpAction();
    return true;
}

void TCustomDBAxisGridVz::KeyDown(Word& Key, TShiftState Shift) {
    if (PressCellButtonByShortCut(::ShortCut(Key, Shift))) {
        Key = 0;
        return;
    }
    TCustomGridVz::KeyDown(Key, Shift);
}

void TCustomDBAxisGridVz::CancelMode() {
    FInCellPressTarget = nullptr;
    // The release will not come: the held button lets go.
    LetGoHeldCellButton();
    TCustomGridVz::CancelMode();
}

void TCustomDBAxisGridVz::MouseMove(TShiftState Shift, int X, int Y) {
    FMoveMousePos = TPoint(X, Y);
    if (TControl* target = FInCellPressTarget) {
        const TPoint p = target->ScreenToClient(ClientToScreen(TPoint(X, Y)));
        target->DoMouseMove(Shift, p.X, p.Y);
        return;
    }
    TCustomGridVz::MouseMove(Shift, X, Y);
}

void TCustomDBAxisGridVz::TakeMouseDownPoint(TPoint& Point, unsigned& Time) {
    Point = FDownMousePos;
    Time = FDownMouseMessageTime;
    FDownMouseMessageTime = 0;
}

void TCustomDBAxisGridVz::StopGridTimer() {
    if (!FTimerActive) return;
    SetGridTimer(false, 0);
    FTimerActive = false;
    FTimerInterval = -1;
}

void TCustomDBAxisGridVz::StartGridTimer(int Interval) {
    if (!FTimerActive) SetGridTimer(true, Interval);
    else if (FTimerInterval != Interval) {
        SetGridTimer(false, 0);
        SetGridTimer(true, Interval);
    }
    FTimerActive = true;
    FTimerInterval = Interval;
}

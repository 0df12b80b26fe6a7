// The data grid's in-place editor and the grid's editing keys: Enter writes the cell's text into
// the field, Escape gives the cell its value back and then cancels the record's edit.
#include "grid/dbgrid/gridinplacevz.h"

#include "grid/base/mrulistvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "platform/db/db.h"
#include "platform/gui/forms.h"

namespace {
// The data grid's shortcuts: a part of the grid environment.
struct TDBGridVzShortcutsVz {
    TShortCut InplaceSearch = ShortCut('F', TShiftState{ssCtrl});
    TShortCut InplaceSearchNext = ShortCut(VK_RETURN, TShiftState{ssCtrl});
    TShortCut InplaceSearchPrior = ShortCut(VK_RETURN, TShiftState{ssCtrl, ssShift});
    TShortCut FindDialog = ShortCut('F', TShiftState{ssCtrl});
    TShortCut SetValueFromPrevRecord = ShortCut(VK_OEM_7, TShiftState{ssCtrl});
    TShortCut FilterDropDown = ShortCut('T', TShiftState{ssCtrl});
};

TDBGridVzShortcutsVz& Shortcuts() { return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TDBGridVzShortcutsVz>>(); }
}  // namespace

TShortCut& DBGridVzInplaceSearchKey() { return Shortcuts().InplaceSearch; }

TShortCut& DBGridVzInplaceSearchNextKey() { return Shortcuts().InplaceSearchNext; }

TShortCut& DBGridVzInplaceSearchPriorKey() { return Shortcuts().InplaceSearchPrior; }

TShortCut& DBGridVzFindDialogKey() { return Shortcuts().FindDialog; }

TShortCut& DBGridVzSetValueFromPrevRecordKey() { return Shortcuts().SetValueFromPrevRecord; }

TShortCut& DBGridVzFilterDropDownKey() { return Shortcuts().FilterDropDown; }

TCustomDBGridVz* TDBGridInplaceEdit::DBGrid() const { return dynamic_cast<TCustomDBGridVz*>(Grid()); }

void TDBGridInplaceEdit::EditKeyDown(Word& Key, TShiftState Shift) {
    TCustomDBGridVz* g = DBGrid();
    if (!g) {
        TDBAxisGridInplaceEdit::EditKeyDown(Key, Shift);
        return;
    }
    const TShortCut sc = ShortCut(Key, Shift);
    const TDBGridVzOptions o = g->OptionsVz();
    const bool mruOpen = MRUList() && MRUList()->DroppedDown();
    auto toGrid = [&] {
        g->GridKeyDown(Key, Shift);
        Key = 0;
    };
    if (Key == VK_RETURN && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) && o.Contains(dghEnterAsTab) && !mruOpen)
        return toGrid();
    if (sc == DBGridVzSetValueFromPrevRecordKey()) return toGrid();
    // The incremental search is the grid's; a second Ctrl+F during it, and the find-dialog key,
    // open the find dialog with the text selected in the editor.
    auto findDialog = [&] {
        const String text = SelText();
        Key = 0;
        g->ShowFindDialog(text, g->IsFindDialogShowAsModal());
    };
    if (sc == DBGridVzInplaceSearchKey() && o.Contains(dghIncSearch)) {
        if (g->InplaceSearching() && o.Contains(dghDialogFind) && DBGridVzFindDialogKey() == DBGridVzInplaceSearchKey()) {
            g->StopInplaceSearch();
            return findDialog();
        }
        return toGrid();
    }
    if (sc == DBGridVzFindDialogKey() && o.Contains(dghDialogFind)) return findDialog();
    if (g->SearchPanel()->Enabled() && sc == g->SearchPanel()->ShortCut()) {
        Key = 0;
        g->SetSearchEditorMode(true);
        return;
    }
    TDBAxisGridInplaceEdit::EditKeyDown(Key, Shift);
}

// ---- the grid's editing keys --------------------------------------------------------------------

GridsVz::TInplaceEdit* TCustomDBGridVz::CreateEditor() { return New<TDBGridInplaceEdit>(this); }

bool TCustomDBGridVz::EscapeEditing() {
    if (!DataLink() || !DataLink()->Active()) return false;
    // The open editor gets the field's text back first: re-reading the record compares the field
    // with the editor's text, and the typed text would otherwise be taken for the cell's.
    if (DataLink()->Modified() && IsEditorVisible())
        if (TAxisBarVz* bar = SelectedBar()) {
            bar->PrepareEditText();
            InplaceEditor()->SetText(EditText());
        }
    DataLink()->Reset();
    if (!FOptions.Contains(dgAlwaysShowEditor)) HideInplaceEditor();
    return true;
}

void TCustomDBGridVz::UpdateData() {
    // A field's handler of the write may free the grid (a window closed by it).
    const TWeakRef<TCustomDBGridVz> self(this);
    TCustomDBAxisGridVz::UpdateData();
    if (self) FEditTextWritten = true;
}

bool TCustomDBGridVz::TryEditSelectedField() {
    const bool editing = TCustomDBAxisGridVz::TryEditSelectedField();
    if (editing) FEditTextWritten = false;
    return editing;
}

TCustomDBGridVz::TTypedEditVz TCustomDBGridVz::TakeTypedEdit() {
    TTypedEditVz t;
    GridsVz::TInplaceEdit* e = IsEditorVisible() ? InplaceEditor() : nullptr;
    if (!e || !DataLink() || !(e->Modified() || DataLink()->Modified())) return t;
    t.Typed = true;
    t.DataCol = SelectedIndex();
    t.Text = e->Text();
    t.SelStart = e->SelStart();
    t.SelLength = e->SelLength();
    return t;
}

void TCustomDBGridVz::GiveTypedEditBack(const TTypedEditVz& Typed) {
    // Over another column, or with editing switched off, the text has no cell to go back to.
    if (!Typed.Typed || SelectedIndex() != Typed.DataCol || !FOptions.Contains(dgEditing)) return;
    if (!IsEditorVisible()) ShowEditor();
    if (!IsEditorVisible()) {
        // No editor over the current row (a closed group's row now stands for the record): the
        // text goes into the field of the record typed into, which the data set still edits.
        TColumnVz* column = Typed.DataCol < Columns()->Count() ? Columns()->Items(Typed.DataCol) : nullptr;
        TField* field = column ? column->Field() : nullptr;
        TDataSet* ds = DataLink() && DataLink()->Active() ? DataLink()->DataSet() : nullptr;
        if (!field || !ds || !dsEditModes.Contains(ds->State()) || field->ReadOnly()) return;
        try {
            field->SetText(Typed.Text);
        } catch (...) {
            Application->HandleException(this);
        }
        return;
    }
    GridsVz::TInplaceEdit* e = InplaceEditor();
    if (e->Text() != Typed.Text) {
        e->SetText(Typed.Text);
        e->SetSel(Typed.SelStart, Typed.SelLength);
    }
    e->SetModified(true);
    // A rebuild between may have told the link its rows changed, which forgets the pending text;
    // the text given back is pending again, so that Enter or leaving the cell writes it.
    if (DataLink()) DataLink()->SetModified();
}

bool TCustomDBGridVz::PostCellEdit() {
    if (!DataLink() || !DataLink()->Active()) return true;
    // The text typed so far is the cell's edit text before it goes into the field.
    if (EditorMode()) UpdateText();
    // A field's handler run by the write may free the grid (a window closed by it).
    const TWeakRef<TCustomDBGridVz> self(this);
    DataLink()->UpdateRecord();
    return self;
}

void TCustomDBGridVz::MoveFocusToCell(int ACol, int ARow, bool MoveAnchor) {
    if (ACol != Col() && !FShiftingEditCol && !PostCellEdit()) return;
    if (!RowPanelMode()) {
        TCustomDBAxisGridVz::MoveFocusToCell(ACol, ARow, MoveAnchor);
        return;
    }
    // A panel may be wider than the window: the view keeps to the column current inside the panel
    // rather than to the panel's left edge, which the grid's own scrolling would bring in.
    MoveCurrentCell(ACol, ARow, false, true);
    ScrollInRowPanelColIntoView(SelectedIndex());
    RefreshInplaceEditor();
    Click();
}

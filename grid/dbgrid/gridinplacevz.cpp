// The data grid's in-place editor and the grid's editing keys: Enter writes the cell's text into
// the field, Escape gives the cell its value back and then cancels the record's edit.
#include "grid/dbgrid/gridinplacevz.h"

#include "grid/base/mrulistvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/gridenvvz.h"
#include "grid/dbgrid/celleditvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/axis/axisgridlinkvz.h"
#include "platform/db/db.h"
#include "platform/gui/forms.h"

namespace {
// The data grid's shortcuts: a part of the grid environment.
struct TDBGridVzShortcutsVz {
    // The search key and FindDialog share Ctrl+F by default. That equality matters: EditKeyDown
    // compares the two keys to decide whether a second press during a search opens the find
    // dialog.
    TShortCut InplaceSearch = ShortCut('F', TShiftState{ssCtrl});
    TShortCut InplaceSearchNext = ShortCut(VK_RETURN, TShiftState{ssCtrl});
    TShortCut InplaceSearchPrior = ShortCut(VK_RETURN, TShiftState{ssCtrl, ssShift});
    TShortCut FindDialog = ShortCut('F', TShiftState{ssCtrl});
    TShortCut SetValueFromPrevRecord = ShortCut(VK_OEM_7, TShiftState{ssCtrl});
    TShortCut FilterDropDown = ShortCut('T', TShiftState{ssCtrl});
};

// The accessors below hand out references into this part, so an assignment through one changes the
// shortcut itself and not a copy.
TDBGridVzShortcutsVz& Shortcuts() { return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TDBGridVzShortcutsVz>>(); }
}  // namespace

TShortCut& DBGridVzInplaceSearchKey() { return Shortcuts().InplaceSearch; }

TShortCut& DBGridVzInplaceSearchNextKey() { return Shortcuts().InplaceSearchNext; }

TShortCut& DBGridVzInplaceSearchPriorKey() { return Shortcuts().InplaceSearchPrior; }

TShortCut& DBGridVzFindDialogKey() { return Shortcuts().FindDialog; }

TShortCut& DBGridVzSetValueFromPrevRecordKey() { return Shortcuts().SetValueFromPrevRecord; }

TShortCut& DBGridVzFilterDropDownKey() { return Shortcuts().FilterDropDown; }

// Null when the editor has no grid or belongs to another kind of grid; EditKeyDown then leaves the
// key to the axis editor.
TCustomDBGridVz* TDBGridInplaceEdit::DBGrid() const { return dynamic_cast<TCustomDBGridVz*>(Grid()); }

// The tests run from the most specific to the general and the first match ends the key. A key
// dealt with here is set to 0, which tells the caller that nothing is left to handle.
void TDBGridInplaceEdit::EditKeyDown(Word& Key, TShiftState Shift) {
    TCustomDBGridVz* g = DBGrid();
    if (!g) {
        TDBAxisGridInplaceEdit::EditKeyDown(Key, Shift);
        return;
    }
    const TShortCut sc = ShortCut(Key, Shift);
    const TDBGridVzOptions o = g->OptionsVz();
    // While the MRU list is dropped down, Enter is not turned into a Tab step but goes on to the
    // axis editor.
    const bool mruOpen = MRUList() && MRUList()->DroppedDown();
    // Key is cleared after the grid has had it, even if the grid made no use of it, so the editor
    // does not act on it as well.
    auto toGrid = [&] {
        g->GridKeyDown(Key, Shift);
        Key = 0;
    };
    // Shift is let through on purpose: the grid's key map steps forward on Enter and back on
    // Shift+Enter. Ctrl+Enter is kept out because by default it is the key for the next search
    // match.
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
        // With both keys at Ctrl+F, the first press finds no search running and goes to the grid;
        // the second finds one, stops it and opens the dialog. If the application gives the two
        // different keys, the search key goes to the grid each time.
        if (g->InplaceSearching() && o.Contains(dghDialogFind) && DBGridVzFindDialogKey() == DBGridVzInplaceSearchKey()) {
            g->StopInplaceSearch();
            return findDialog();
        }
        return toGrid();
    }
    // Ctrl+F gets this far only when the incremental search is switched off or has been given
    // another key.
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

// ---- the grid as its cell editing sees it ----------------------------------------------------------

class TDBGridCellEditHostVz final : public IDBGridCellEditHostVz {
public:
    // The host borrows the grid and does not own it, so it must not be used once the grid is gone.
    explicit TDBGridCellEditHostVz(TCustomDBGridVz& Grid) : G(Grid) {}
    ~TDBGridCellEditHostVz() override;

    bool DataActive() override { return G.DataLink() && G.DataLink()->Active(); }
    // Null unless the link is active, so the state questions below answer false on a closed data
    // set instead of reading it.
    TDataSet* DataSet() { return DataActive() ? G.DataLink()->DataSet() : nullptr; }
    bool Going() { return G.ComponentState().Contains(csDestroying); }
    bool DataSetEditing() override {
        TDataSet* ds = DataSet();
        return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
    }
    bool DataSetBrowsing() override {
        TDataSet* ds = DataSet();
        return ds && ds->State() == dsBrowse && !Going();
    }
    // The browse state alone would also hold for a record that was never edited; the link's memory
    // of its last check tells the two apart.
    bool EditJustEnded() override {
        TDataSet* ds = G.DataLink() ? G.DataLink()->DataSet() : nullptr;
        return ds && ds->State() == dsBrowse && G.DataLink()->WasEditingAtLastBrowseCheck() && !Going();
    }
    bool DataLinkModified() override { return G.DataLink() && G.DataLink()->Modified(); }
    void SetDataLinkModified() override {
        if (G.DataLink()) G.DataLink()->SetModified();
    }
    // Field and data set handlers may free the grid during the call. The weak reference lives on
    // the stack and can still be read afterwards, while G cannot. Alive must be a variable that
    // does not belong to the grid, and the caller has to test it before touching the grid again.
    void UpdateRecord(bool& Alive) override {
        const TWeakRef<TCustomDBGridVz> self(&G);
        G.DataLink()->UpdateRecord();
        Alive = self;
    }
    void ResetRecord(bool& Alive) override {
        const TWeakRef<TCustomDBGridVz> self(&G);
        G.DataLink()->Reset();
        Alive = self;
    }
    void CheckBrowseMode(bool& Alive) override {
        const TWeakRef<TCustomDBGridVz> self(&G);
        G.DataLink()->DataSet()->CheckBrowseMode();
        Alive = self;
    }
    void RunChange(const std::function<void()>& Change, bool& Alive) override {
        const TWeakRef<TCustomDBGridVz> self(&G);
        Change();
        Alive = self;
    }

    // The record methods from here on use the link and its data set without a test: ask DataActive
    // first.
    TBookmark CurrentRecord() override { return G.DataLink()->DataSet()->Bookmark(); }
    bool RecordValid(const TBookmark& Record) override { return DataSetBookmarkValidVz(G.DataLink()->DataSet(), Record); }
    bool StandsOnRecord(const TBookmark& Record) override {
        TDataSet* ds = G.DataLink()->DataSet();
        return !ds->IsEmpty() && ds->CompareBookmarks(Record, ds->Bookmark()) == 0;
    }
    void GotoRecord(const TBookmark& Record) override { G.DataLink()->DataSet()->GotoBookmark(Record); }

    int Row() override { return G.Row(); }
    int TopRow() override { return G.TopRow(); }
    int TopDataOffset() override { return G.TopDataOffset(); }
    int VisibleDataRowCount() override { return G.VisibleDataRowCount(); }
    int InstantReadRecordCount() override { return G.InstantReadRecordCount(); }
    bool GroupingWorks() override { return G.GroupingWorks(); }
    // DataRow counts from the first data row: with a TopDataOffset of 2, grid row 5 is data row 3.
    // A row without a tree node counts as a record; group and footer rows do not.
    bool DataRowShowsRecord(int DataRow) override {
        TGroupDataTreeNodeVz* node = G.GroupDataNodeOfRow(DataRow);
        return !node || node->NodeType() == dntDataSetRecordVz;
    }
    // The row is entered for reading while its record is asked.
    template <class F>
    auto ReadingRow(int DataRow, F Read) {
        // Entering stands outside the try, so a failed entry is not followed by a leave. The
        // result is taken before leaving, while the data set still reads the entered row.
        G.InstantReadEnterRow(DataRow);
        try {
            auto result = Read(G.DataLink()->DataSet());
            G.InstantReadLeaveRow();
            return result;
        } catch (...) {
            G.InstantReadLeaveRow();
            throw;
        }
    }
    TBookmark RecordOfDataRow(int DataRow) override {
        return ReadingRow(DataRow, [](TDataSet* ds) { return ds->Bookmark(); });
    }
    bool DataRowIsRecord(int DataRow, const TBookmark& Record) override {
        return ReadingRow(DataRow, [&](TDataSet* ds) { return ds->CompareBookmarks(ds->Bookmark(), Record) == 0; });
    }

    int Col() override { return G.Col(); }
    void SetCol(int ACol, bool& Alive) override {
        const TWeakRef<TCustomDBGridVz> self(&G);
        G.SetCol(ACol);
        Alive = self;
    }
    int SelectedIndex() override { return G.SelectedIndex(); }
    bool EditingAllowed() override { return G.FOptions.Contains(dgEditing); }
    bool AlwaysShowEditor() override { return G.FOptions.Contains(dgAlwaysShowEditor); }
    bool EditorMode() override { return G.EditorMode(); }
    bool EditorVisible() override { return G.IsEditorVisible(); }
    bool EditorModified() override { return G.InplaceEditor()->Modified(); }
    String EditorText() override { return G.InplaceEditor()->Text(); }
    int EditorSelStart() override { return G.InplaceEditor()->SelStart(); }
    int EditorSelLength() override { return G.InplaceEditor()->SelLength(); }
    // The text goes in first because the selection positions refer to the new text.
    void SetEditorText(const String& Text, int SelStart, int SelLength) override {
        GridsVz::TInplaceEdit* e = G.InplaceEditor();
        e->SetText(Text);
        e->SetSel(SelStart, SelLength);
    }
    void SetEditorModified() override { G.InplaceEditor()->SetModified(true); }
    void ShowEditor() override { G.ShowEditor(); }
    void HideEditor() override { G.HideInplaceEditor(); }
    void TakeEditorText() override { G.UpdateText(); }
    void ShowFieldTextInEditor() override {
        if (TAxisBarVz* bar = G.SelectedBar()) {
            bar->PrepareEditText();
            G.InplaceEditor()->SetText(G.EditText());
        }
    }
    // DataCol must not be negative; one beyond the last column finds no field and nothing is
    // written.
    void WriteFieldText(int DataCol, const String& Text) override {
        TColumnVz* column = DataCol < G.Columns()->Count() ? G.Columns()->Items(DataCol) : nullptr;
        TField* field = column ? column->Field() : nullptr;
        TDataSet* ds = DataSet();
        // This never starts an edit: outside the edit states, or on a read-only field, the text is
        // dropped silently.
        if (!field || !ds || !dsEditModes.Contains(ds->State()) || field->ReadOnly()) return;
        try {
            field->SetText(Text);
        } catch (...) {
            // A value the field refuses is reported to the user here and not thrown on, so the
            // caller cannot tell it from a successful write.
            Application->HandleException(&G);
        }
    }

private:
    TCustomDBGridVz& G;
};

TDBGridCellEditHostVz::~TDBGridCellEditHostVz() = default;

std::unique_ptr<IDBGridCellEditHostVz> NewDBGridCellEditHostVz(TCustomDBGridVz& Grid) {
    return std::make_unique<TDBGridCellEditHostVz>(Grid);
}

// ---- the grid's members of editing ------------------------------------------------------------------

void TCustomDBGridVz::UpdateData() {
    // A field's handler of the write may free the grid (a window closed by it).
    const TWeakRef<TCustomDBGridVz> self(this);
    // If the base write throws, TextWritten is not reached and the cell editing does not take the
    // text as written.
    TCustomDBAxisGridVz::UpdateData();
    if (self) FCellEdit->TextWritten();
}

bool TCustomDBGridVz::TryEditSelectedField() {
    const bool editing = TCustomDBAxisGridVz::TryEditSelectedField();
    // Reported only when the base class agreed to the edit, so a refused one leaves no typing on
    // record.
    if (editing) FCellEdit->TypingBegun();
    return editing;
}

void TCustomDBGridVz::MoveFocusToCell(int ACol, int ARow, bool MoveAnchor) {
    // The typed text is written while its column is still current. A false answer cancels the
    // whole move, before any cell, selection or scroll position has changed.
    if (!FCellEdit->WriteBeforeLeavingCol(ACol)) return;
    if (!RowPanelMode()) {
        TCustomDBAxisGridVz::MoveFocusToCell(ACol, ARow, MoveAnchor);
        return;
    }
    // A panel may be wider than the window: the view keeps to the column current inside the panel
    // rather than to the panel's left edge, which the grid's own scrolling would bring in.
    // The move runs the column and data set handlers, which may free the grid: it ends there.
    const TWeakRef<TCustomDBGridVz> self(this);
    MoveCurrentCell(ACol, ARow, false, true);
    if (!self) return;
    // The column is read again after the move and not taken from ACol, since a handler may have
    // gone to another one.
    ScrollInRowPanelColIntoView(SelectedIndex());
    RefreshInplaceEditor();
    Click();
}

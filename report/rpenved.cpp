/*
 * Runs a dialog that lists the named expressions of a local or the global environment in a grid
 * and lets the user edit or add them. Grid row 0 is the header, so row r stands for entry r - 1
 * throughout. Changes go straight into the environment, and closing the dialog has nothing left to
 * commit or undo. EditEnvironment sets the environment up, fills the grid and shows the form.
 * Handlers fetch the current environment anew, because the nested message loops of the builder and
 * the add panel may outlive it.
 */
#include "report/rpenved.h"

#include "platform/gui/buttons.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/grids.h"
#include "platform/gui/stdctrls.h"
#include "report/rpevenvironment.h"
#include "report/rpexpbld.h"

using namespace Qt::StringLiterals;

void TRpEnvironmentEditor::AfterConstruction() {
    SetName(u"RpEnvironmentEditor"_s);
    SetCaption(u"User Defined Functions Edtor"_s);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(460);
    SetClientHeight(330);

    AvailableGB = NewControl<TGroupBox>(this, this, "AvailableGB", 8, 8, 444, 270);
    AvailableGB->SetCaption(u"Available User Defined Functions"_s);
    LocalCB = NewControl<TRadioButton>(this, AvailableGB, "LocalCB", 10, 20, 150, 20);
    LocalCB->SetCaption(u"&Local defines"_s);
    GlobalCB = NewControl<TRadioButton>(this, AvailableGB, "GlobalCB", 170, 20, 150, 20);
    GlobalCB->SetCaption(u"&Global defines"_s);
    LocalCB->SetChecked(true);
    UDFGrid = NewControl<TStringGrid>(this, AvailableGB, "UDFGrid", 10, 45, 424, 215);
    UDFGrid->SetColCount(2);
    UDFGrid->SetFixedCols(0);
    UDFGrid->SetColWidths(0, 120);
    UDFGrid->SetColWidths(1, 280);
    // O is a copy of the option set, so it has to be assigned back to take effect. goEditing lets
    // the user type in the cells, and the typed text arrives in GridSetEditText.
    TGridOptions O = UDFGrid->Options();
    O.Include(goEditing);
    UDFGrid->SetOptions(O);
    UDFGrid->OnSetEditText = TSetEditEvent(this, &TRpEnvironmentEditor::GridSetEditText);
    UDFGrid->OnDblClick = TNotifyEvent(this, &TRpEnvironmentEditor::EditClick);

    // These buttons are children of the form, not of AvailableGB. Hiding the group does not hide
    // them, which is why AddClick switches them one by one.
    auto Button = [this](const char* Name, const char* Caption, int Left) {
        TButton* B = NewControl<TButton>(this, this, Name, Left, 290, 100, 28);
        B->SetCaption(QString::fromUtf8(Caption));
        return B;
    };
    AddBtn = Button("AddBtn", "&Add", 8);
    EditBtn = Button("EditBtn", "&Edit", 116);
    DeleteBtn = Button("DeleteBtn", "&Delete", 224);
    VariableOKBtn = Button("VariableOKBtn", "Close", 352);
    VariableOKBtn->SetDefault(true);
    VariableOKBtn->SetModalResult(mrOk);
    AddBtn->OnClick = TNotifyEvent(this, &TRpEnvironmentEditor::AddClick);
    EditBtn->OnClick = TNotifyEvent(this, &TRpEnvironmentEditor::EditClick);
    // "&Delete" has no action.
    VariableOKBtn->OnClick = [this](TObject*) { CloseDialog = true; };

    // Lies on exactly the same rectangle as AvailableGB and starts hidden; AddClick swaps the two.
    NewEntryGB = NewControl<TGroupBox>(this, this, "NewEntryGB", 8, 8, 444, 270);
    NewEntryGB->SetCaption(u"New entry"_s);
    NewControl<TLabel>(this, NewEntryGB, "NameLabel", 10, 30, 90, 20)->SetCaption(u"Name :"_s);
    Name = NewControl<TEdit>(this, NewEntryGB, "Name", 100, 28, 300, 24);
    NewControl<TLabel>(this, NewEntryGB, "ExpressionLabel", 10, 70, 90, 20)->SetCaption(u"Expression :"_s);
    Expression = NewControl<TEdit>(this, NewEntryGB, "Expression", 100, 68, 300, 24);
    ExpressionBuilderBtn = NewControl<TSpeedButton>(this, NewEntryGB, "ExpressionBuilderBtn", 405, 68, 24, 24);
    ExpressionBuilderBtn->SetCaption(u"..."_s);
    ExpressionBuilderBtn->OnClick = TNotifyEvent(this, &TRpEnvironmentEditor::NewExpressionBuilderClick);
    NewOKBtn = NewControl<TButton>(this, NewEntryGB, "NewOKBtn", 220, 230, 100, 28);
    NewOKBtn->SetCaption(u"&OK"_s);
    // NewResult is what the loop in AddClick waits on: 0 while the panel is open, 1 for OK, 2 for
    // Cancel.
    NewOKBtn->OnClick = [this](TObject*) { NewResult = 1; };
    NewCancelBtn = NewControl<TButton>(this, NewEntryGB, "NewCancelBtn", 330, 230, 100, 28);
    NewCancelBtn->SetCaption(u"&Cancel"_s);
    NewCancelBtn->OnClick = [this](TObject*) { NewResult = 2; };
    NewEntryGB->SetVisible(false);

    // Attached only after LocalCB was checked above, so building the form cannot trigger a fill
    // before EditEnvironment has chosen the environment.
    LocalCB->OnClick = [this](TObject*) { PopulateGrid(); };
    GlobalCB->OnClick = [this](TObject*) { PopulateGrid(); };
    // Closing the window while the add panel is open must also end AddClick's loop, and it counts
    // as Cancel.
    OnClose = [this](TObject*, TCloseAction&) {
        CloseDialog = true;
        NewResult = 2;
    };
    inherited::AfterConstruction();
}

// May return null for the local choice, when no environment was set or it has been freed. Callers
// test for that.
TRpEvEnvironment* TRpEnvironmentEditor::CurrentEnvironment() const {
    return LocalCB->Checked() ? Environment() : GlobalEnvironment();
}

// Keeps the environment's shared handle instead of a plain pointer, so that a freed environment
// can be noticed.
void TRpEnvironmentEditor::SetEnvironment(TRpEvEnvironment* Value) { FEnvironment = Value ? Value->Handle() : nullptr; }

void TRpEnvironmentEditor::PopulateGrid() {
    // The local environment freed while the editor is open (with its report) shows no entries:
    // its rows are not left standing as if they could still be edited.
    TRpEvEnvironment* E = CurrentEnvironment();
    const int Count = E ? E->Count() : 0;
    // One row per entry plus the header, but at least two, since a grid needs a row beyond its
    // fixed one: 0 or 1 entries give 2 rows, 3 entries give 4.
    UDFGrid->SetRowCount(std::max(2, Count + 1));
    UDFGrid->SetFixedRows(1);
    UDFGrid->SetCells(0, 0, u"Name"_s);
    UDFGrid->SetCells(1, 0, u"Expression"_s);
    // The spare row exists even without entries and may still hold the text of an earlier fill.
    if (Count == 0) {
        UDFGrid->SetCells(0, 1, String());
        UDFGrid->SetCells(1, 1, String());
    }
    for (int i = 0; i < Count; ++i) {
        TRpEvEmbeddedFunction* F = E->EmbeddedFunction(i);
        UDFGrid->SetCells(0, i + 1, E->Strings(i));
        UDFGrid->SetCells(1, i + 1, F ? F->Expression() : String());
    }
}

// Takes text typed into a cell and stores it at once. The header row and the spare row of an empty
// grid fall outside the entry range and are ignored.
void TRpEnvironmentEditor::GridSetEditText(TObject*, int ACol, int ARow, const String& Value) {
    TRpEvEnvironment* E = CurrentEnvironment();
    const int Entry = ARow - 1;
    if (!E || Entry < 0 || Entry >= E->Count()) return;
    if (ACol == 0) {
        // Names are the entries' keys: a name another entry has (or none at all) is not taken, the
        // entry keeps its own (a name being typed passes through such texts on its way).
        const String NewName = Value.toUpper();
        // With entries A and AB, retyping the second as AC passes through "A". That name belongs
        // to entry 0 and is refused, then "AC" is accepted. Finding the entry itself is no
        // conflict.
        const int Other = E->IndexOf(NewName);
        if (NewName.trimmed().isEmpty() || (Other >= 0 && Other != Entry)) return;
        E->SetStrings(Entry, NewName);
        return;
    }
    SetEntryExpression(E, Entry, Value);
    TRpEvEmbeddedFunction* F = E->EmbeddedFunction(Entry);
    // Shows what the entry really holds: a prepared environment refuses the change, and the cell
    // then returns to the kept expression.
    UDFGrid->SetCells(1, ARow, F ? F->Expression() : String());
}

// Replaces the entry's function object rather than changing it, so pointers to the old object do
// not survive an edit.
void TRpEnvironmentEditor::SetEntryExpression(TRpEvEnvironment* E, int Entry, const String& Value) {
    // a prepared entry keeps its expression
    if (E->Prepared()) return;
    // The old object is fetched before it is replaced and freed only after the entry points to the
    // new one, so the entry never refers to a freed object.
    TObject* Old = E->Objects(Entry);
    E->SetObjects(Entry, New<TRpEvEmbeddedFunction>(Value));
    if (Old) Old->Free();
}

// Serves both the Edit button and a double click in the grid. The selected row is checked first,
// as it may be the header or the spare row.
void TRpEnvironmentEditor::EditClick(TObject*) {
    TRpEvEnvironment* E = CurrentEnvironment();
    const int Row = UDFGrid->Row();
    if (!E || Row < 1 || Row - 1 >= E->Count()) return;
    TRpEvEmbeddedFunction* F = E->EmbeddedFunction(Row - 1);
    String Text = F ? F->Expression() : String();
    // The builder runs a message loop of its own, in which the entries may change ("Modify
    // variables" opens an editor on this same environment) and the environment may even be freed:
    // the expression goes to the entry it was built for, found again by itself or else by its
    // name, and to none when it is gone.
    const std::shared_ptr<TRpEvEnvironment*> Env = E->Handle();
    const std::shared_ptr<TRpEvEmbeddedFunction*> Entry = F ? F->Handle() : nullptr;
    const String EntryName = E->Strings(Row - 1);
    if (!RunExpressionBuilder(EntryName, Text, this, Environment(), this)) return;
    // The form itself may be going away after the builder's loop; then neither the entry nor the
    // grid is touched.
    if (ComponentState().Contains(csDestroying)) return;
    // Read again through the handle, because the pointer from before the builder may be stale.
    E = *Env;
    if (E) {
        int Index = -1;
        if (Entry && *Entry)
            for (int i = 0; i < E->Count() && Index < 0; ++i)
                if (E->EmbeddedFunction(i) == *Entry) Index = i;
        // Searching by object finds an entry that was renamed or moved meanwhile. An entry whose
        // expression was edited meanwhile has a new object, so only its name can find it.
        if (Index < 0) Index = E->IndexOf(EntryName);
        if (Index >= 0) SetEntryExpression(E, Index, Text);
    }
    PopulateGrid();
}

// Shows the entry panel in place of the grid and waits inside this handler by pumping messages
// until NewResult changes or the application terminates. Only then is the new entry added.
void TRpEnvironmentEditor::AddClick(TObject*) {
    for (TControl* C : {static_cast<TControl*>(AddBtn), static_cast<TControl*>(EditBtn),
                        static_cast<TControl*>(DeleteBtn), static_cast<TControl*>(VariableOKBtn)})
        C->SetVisible(false);
    AvailableGB->SetVisible(false);
    NewEntryGB->SetVisible(true);
    NewEntryGB->BringToFront();
    Name->SetText(String());
    Expression->SetText(String());
    // Must be cleared before the loop, or the answer from the previous use would end it
    // immediately.
    NewResult = 0;
    while (NewResult == 0 && !Application->Terminated()) Application->HandleMessage();
    const bool Ok = NewResult == 1;
    const String NewName = Name->Text(), NewExpression = Expression->Text();
    if (ComponentState().Contains(csDestroying)) return;
    for (TControl* C : {static_cast<TControl*>(AddBtn), static_cast<TControl*>(EditBtn),
                        static_cast<TControl*>(DeleteBtn), static_cast<TControl*>(VariableOKBtn)})
        C->SetVisible(true);
    NewEntryGB->SetVisible(false);
    AvailableGB->SetVisible(true);
    AvailableGB->BringToFront();
    // The environment is looked up after the wait, not before it. A blank name adds nothing, and
    // neither does leaving the loop without OK.
    if (TRpEvEnvironment* E = CurrentEnvironment(); Ok && E && !NewName.trimmed().isEmpty())
        E->AddFunction(NewName, NewExpression);
    // also when the environment went while the panel waited
    PopulateGrid();
}

void TRpEnvironmentEditor::NewExpressionBuilderClick(TObject*) {
    String Text = Expression->Text();
    // Only fills the panel's edit; the entry is created later, by AddClick after OK.
    if (RunExpressionBuilder(Name->Text(), Text, this, Environment(), this)) Expression->SetText(Text);
}

void EditEnvironment(TRpEvEnvironment* Environment, bool AllowGlobal) {
    TOwned<TRpEnvironmentEditor> E = NewOwned<TRpEnvironmentEditor>(nullptr);
    if (!AllowGlobal) E->GlobalCB->SetEnabled(false);
    if (Environment) {
        E->SetEnvironment(Environment);
    } else {
        // Without a local environment the global one is selected. This has to happen before
        // PopulateGrid, which reads the radio buttons to decide what to list.
        E->LocalCB->SetEnabled(false);
        E->GlobalCB->SetChecked(true);
    }
    E->PopulateGrid();
    E->CloseDialog = false;
    E->ShowModal();
}

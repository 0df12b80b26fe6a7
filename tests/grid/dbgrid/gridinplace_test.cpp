// Editing a cell of the data grid with keys as the user gives them: typing opens the grid's own
// editor over the cell, Enter writes the text into the field, moving off the row posts it, Escape
// first gives the cell its value back and then cancels the record; Enter as Tab, and a value the
// field refuses shown to the user with the record left in edit.
#include "dbgridfixture.h"

#include "grid/dbgrid/gridinplacevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"
#include "support/testutil.h"

#include <QApplication>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace sdelka::test;

class GridInplace : public DBGridFixture {
protected:
    void SetUp() override {
        Scope = std::make_unique<TResponderScope>(&Resp);
        DBGridFixture::SetUp();
        Show();
        G->SetFocus();
        G->SetSelectedIndex(1);
        Application->ProcessMessages();
    }
    void TearDown() override {
        if (T->State() != dsBrowse) T->Cancel();
        DBGridFixture::TearDown();
        Scope.reset();
    }
    TDBGridInplaceEdit* Edit() { return dynamic_cast<TDBGridInplaceEdit*>(G->InplaceEditor()); }
    bool EditorShown() { return Edit() && Edit()->Visible(); }
    void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        SendKey(QApplication::focusWidget(), K, Mods);
        Application->ProcessMessages();
    }
    void Type(const String& Text) {
        for (QChar c : Text) SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, QString(c));
        Application->ProcessMessages();
    }
    int C1() { return T->FieldByName(u"C1"_S)->AsInteger(); }

    TScriptedResponder Resp;
    std::unique_ptr<TResponderScope> Scope;
};

// Ctrl+' in the open editor puts the previous record's value in the cell and the editor shows it
// wholly selected, so that typing replaces it.
TEST_F(GridInplace, CtrlQuoteInTheEditorTakesThePreviousRecordsValue) {
    Key(Qt::Key_Down);
    Type(u"7"_S);
    ASSERT_TRUE(EditorShown());
    Key(Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(C1(), 1);
    EXPECT_EQ(Edit()->Text(), u"1"_S);
    EXPECT_EQ(Edit()->SelText(), u"1"_S);
    EXPECT_TRUE(EditorShown());
}

TEST_F(GridInplace, TypingEditsTheCellEnterWritesTheFieldAndMovingOffPosts) {
    Type(u"73"_S);
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Edit()->Text(), u"73"_S);
    EXPECT_EQ(QApplication::focusWidget(), Edit()->EditCoreControl()->Handle());
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(C1(), 1);  // not in the field before Enter
    // The editor stands inside the current cell, right of the indicator and under the titles.
    const TRect cell = G->CellRect(G->Col(), G->Row());
    const TRect ed = Edit()->BoundsRect();
    EXPECT_TRUE(ed.Left >= cell.Left && ed.Right <= cell.Right && ed.Top >= cell.Top && ed.Bottom <= cell.Bottom)
        << ed.Left << "," << ed.Top << "," << ed.Right << "," << ed.Bottom;
    Save(sdelka::test::GrabClient(G), "inplace-editor.png");
    Key(Qt::Key_Return);
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(C1(), 73);
    EXPECT_EQ(T->State(), dsEdit);
    Key(Qt::Key_Down);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecNo(), 2);
    T->First();
    EXPECT_EQ(C1(), 73);
    EXPECT_EQ(Resp.CallCount(), 0);
}

// Leaving the grid for another control drops a new record nobody typed into (dgCancelOnExit);
// a new record typed into keeps its text, written into its field, and is not dropped.
TEST_F(GridInplace, LeavingTheGridDropsAnUntouchedNewRecordAndKeepsATypedOne) {
    ASSERT_TRUE(G->Options().Contains(dgCancelOnExit));
    TDBGridVz* other = MakeGrid(u"Other"_S);
    other->SetBounds(0, 200, 640, 60);
    Application->ProcessMessages();
    const int n = T->RecordCount();
    // Focus moves through the window system: wait for it, with a generous limit.
    auto waitFor = [](const std::function<bool()>& Done) {
        for (int i = 0; i < 500 && !Done(); ++i) Wait(10);
        return Done();
    };
    auto leave = [&] {
        other->SetFocus();
        Application->ProcessMessages();
        ASSERT_TRUE(waitFor([&] { return !G->Focused() && !(Edit() && Edit()->Focused()); }));
    };
    auto enter = [&] {
        G->SetFocus();
        Application->ProcessMessages();
        ASSERT_TRUE(waitFor([&] { return G->Focused(); }));
    };

    T->Insert();
    leave();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecordCount(), n);

    enter();
    T->Insert();
    G->SetSelectedIndex(1);
    Type(u"77"_S);
    ASSERT_TRUE(EditorShown());
    leave();
    EXPECT_EQ(C1(), 77);
    EXPECT_TRUE(T->State() == dsInsert || T->RecordCount() == n + 1) << int(T->State());
    if (T->State() == dsInsert) T->Post();
    EXPECT_EQ(T->RecordCount(), n + 1);
}

// A cell hook that changes what the column answers about read-only decides the cell's editing:
// it shuts an editable column's cell and opens a read-only column's.
TEST_F(GridInplace, ACellHookThatChangesTheReadOnlyStateDecidesWhetherTheCellIsEdited) {
    Customise(G);
    G->SetSelectedIndex(1);
    Application->ProcessMessages();
    struct Case {
        const char* Name;
        bool ColumnReadOnly, HookReadOnly;
        int Written;
    };
    for (const Case& c : {Case{"shut by the hook", false, true, 1}, Case{"opened by the hook", true, false, 73},
                          Case{"left to the column", false, false, 73}}) {
        SCOPED_TRACE(c.Name);
        TColumnVz* col = G->Columns()->Items(1);
        col->SetReadOnly(c.ColumnReadOnly);
        col->OnGetCellParams = [&](TColumnVz*, bool EditMode, TColCellParamsVz* P) {
            if (EditMode) P->FReadOnly = c.HookReadOnly;
        };
        Key(Qt::Key_F2);
        Type(u"73"_S);
        Key(Qt::Key_Return);
        EXPECT_EQ(C1(), c.Written);
        if (T->State() != dsBrowse) T->Cancel();
        Key(Qt::Key_Escape);
        col->OnGetCellParams = nullptr;
    }
}

// A cell the column's hook keeps from text editing on one record opens no editor for a key: the
// record is not edited, and moving on writes nothing into it (not the text typed on the record
// before).
TEST_F(GridInplace, AKeyOnACellTheHookKeepsFromTextEditingLeavesTheRecordAsItWas) {
    TColumnVz* col = G->Columns()->Items(1);
    col->OnGetCellParams = [&](TColumnVz*, bool, TColCellParamsVz* P) {
        if (T->FieldByName(u"C0"_S)->AsInteger() == 10) P->FTextEditing = false;
    };
    Type(u"7"_S);
    ASSERT_TRUE(EditorShown());
    Key(Qt::Key_Down);
    ASSERT_EQ(T->RecNo(), 2);
    ASSERT_EQ(T->State(), dsBrowse);
    Type(u"5"_S);
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(T->State(), dsBrowse);
    Key(Qt::Key_Down);
    if (T->State() != dsBrowse) T->Post();
    col->OnGetCellParams = nullptr;
    T->SetRecNo(2);
    EXPECT_EQ(C1(), 11);
    T->First();
    EXPECT_EQ(C1(), 7);
}

// The first Escape takes back what was typed, the second cancels the record's edit; a value that
// went into the field with Enter is taken back by the cancel.
TEST_F(GridInplace, EscapeGivesTheValueBackThenCancelsTheRecord) {
    Type(u"55"_S);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(G->EditText(), u"1"_S);
    EXPECT_EQ(C1(), 1);
    Key(Qt::Key_Escape);
    EXPECT_EQ(T->State(), dsBrowse);

    Type(u"66"_S);
    Key(Qt::Key_Return);
    ASSERT_EQ(C1(), 66);
    Key(Qt::Key_Escape);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(C1(), 1);
    EXPECT_EQ(T->RecNo(), 1);
}

TEST_F(GridInplace, EnterAsTabMovesToTheNextColumnKeepingTheText) {
    G->SetOptionsVz(G->OptionsVz() + dghEnterAsTab);
    Type(u"8"_S);
    Key(Qt::Key_Return);
    EXPECT_EQ(G->SelectedIndex(), 2);
    Key(Qt::Key_Down);
    T->First();
    EXPECT_EQ(C1(), 8);
    // Without the option Enter stays in the column.
    G->SetOptionsVz(G->OptionsVz() - dghEnterAsTab);
    G->SetSelectedIndex(1);
    Type(u"9"_S);
    Key(Qt::Key_Return);
    EXPECT_EQ(G->SelectedIndex(), 1);
}

// With Enter as Tab, Enter in an open list of recent values takes the chosen one into the cell and
// stays in the column; the next Enter moves on like Tab.
TEST_F(GridInplace, EnterInTheOpenRecentValuesListTakesTheValueAndStays) {
    G->SetOptionsVz(G->OptionsVz() + dghEnterAsTab);
    TColumnVz* c1 = G->Columns()->Items(1);
    c1->MRUList()->SetActive(true);
    c1->MRUList()->Items()->Add(u"71"_S);
    c1->MRUList()->Items()->Add(u"72"_S);
    Type(u"7"_S);
    ASSERT_TRUE(c1->MRUList()->DroppedDown());
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    SendKey(QApplication::focusWidget(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Application->ProcessMessages();
    EXPECT_FALSE(c1->MRUList()->DroppedDown());
    EXPECT_EQ(G->SelectedIndex(), 1) << "the list's Enter is no Tab";
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Edit()->Text(), u"72"_S);
    SendKey(QApplication::focusWidget(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Application->ProcessMessages();
    EXPECT_EQ(G->SelectedIndex(), 2);
    EXPECT_EQ(C1(), 72);
}

// An up-down button held in the editor lets go when the data set moves to another record under
// it (a program's Next, as a refresh on a timer would): its repeat does not step the record now
// current.
TEST_F(GridInplace, AHeldUpDownButtonLetsGoWhenTheDataSetMovesToAnotherRecord) {
    G->Columns()->Items(1)->SetButtonStyle(cbsUpDown);
    G->ShowEditor();
    Application->ProcessMessages();
    ASSERT_TRUE(EditorShown());
    TEditButtonControlVz* b = Edit()->ButtonControl(0);
    b->DoMouseDown(mbLeft, {}, 3, 2);  // the upper half
    ASSERT_TRUE(b->RepeatTimer() && b->RepeatTimer()->Enabled());
    EXPECT_EQ(C1(), 2);
    T->Post();
    T->Next();
    Application->ProcessMessages();
    if (b->RepeatTimer()) b->RepeatTimer()->OnTimer(b->RepeatTimer());
    b->DoMouseUp(mbLeft, {}, 3, 2);
    if (T->State() != dsBrowse) T->Post();
    EXPECT_EQ(T->RecNo(), 2);
    EXPECT_EQ(C1(), 11);
    T->First();
    EXPECT_EQ(C1(), 2);
}

// A value the field cannot hold is shown to the user as the error's message; the record stays in
// edit with the field unchanged, and the user can type again.
TEST_F(GridInplace, ARefusedValueIsShownAndTheRecordStaysInEdit) {
    Type(u"99999999999"_S);
    Key(Qt::Key_Return);
    ASSERT_EQ(Resp.CallCount(), 1);
    EXPECT_EQ(Resp.LastCall().Kind, TScriptedResponder::ckMessage);
    EXPECT_TRUE(Resp.LastCall().Text.contains(u"99999999999"_S)) << Resp.LastCall().Text.toStdString();
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(C1(), 1);
    Resp.Clear();
    Key(Qt::Key_Escape);
    Type(u"5"_S);
    Key(Qt::Key_Return);
    Key(Qt::Key_Down);
    T->First();
    EXPECT_EQ(C1(), 5);
    EXPECT_EQ(Resp.CallCount(), 0);
}

}  // namespace

namespace {

// Tab and Shift+Tab leave the column with its text written into its own field, never into the
// column they arrive at.
TEST_F(GridInplace, LeavingTheColumnWritesTheTextIntoItsOwnField) {
    const struct {
        Qt::KeyboardModifiers Mods;
        const char16_t* Text;
        int Arrives;
    } cases[] = {{Qt::NoModifier, u"41", 2}, {Qt::ShiftModifier, u"42", 0}};
    for (const auto& c : cases) {
        G->SetSelectedIndex(1);
        Type(String::fromUtf16(c.Text));
        Key(Qt::Key_Tab, c.Mods);
        EXPECT_EQ(G->SelectedIndex(), c.Arrives);
        EXPECT_EQ(T->FieldByName(u"C1"_S)->AsString(), String::fromUtf16(c.Text));
        EXPECT_EQ(T->Fields()->Fields(c.Arrives)->AsInteger(), c.Arrives);
    }
}

// A field's handler run as the typed text is written may free the grid (a window closed by it):
// whichever way the user leaves the cell, the step ends there and nothing of the grid is touched
// after it went.
TEST_F(GridInplace, AFieldHandlerThatFreesTheGridAsTheTextIsWrittenEndsTheStepThere) {
    TEdit* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(0, 240, 50, 20);
    auto cellCentre = [](TDBGridVz* g, int Col, int Row) {
        const TRect r = g->CellRect(Col, Row);
        return QPointF((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    struct Case {
        const char* Name;
        std::function<void(TDBGridVz*)> Leave;
    } Cases[] = {
        {"Tab to the next column", [&](TDBGridVz*) { Key(Qt::Key_Tab); }},
        {"Enter", [&](TDBGridVz*) { Key(Qt::Key_Return); }},
        {"a click on another column", [&](TDBGridVz* g) { Click(g->Handle(), cellCentre(g, g->Col() + 2, g->Row())); }},
        {"a click on another row", [&](TDBGridVz* g) { Click(g->Handle(), cellCentre(g, g->Col(), g->Row() + 2)); }},
        {"the focus leaving", [&](TDBGridVz*) { other->SetFocus(); }},
    };
    int n = 0;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        if (T->State() != dsBrowse) T->Cancel();
        if (G) G->Free();
        G = MakeGrid(u"Freed"_S + IntToStr(++n));
        Application->ProcessMessages();
        G->SetFocus();
        T->First();
        G->SetSelectedIndex(1);
        Application->ProcessMessages();
        Type(u"41"_S);
        ASSERT_TRUE(EditorShown());
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        T->FieldByName(u"C1"_S)->OnValidate = [&](TField*) {
            ++calls;
            std::exchange(G, nullptr)->Free();
        };
        c.Leave(alive);
        // Focus moves through the window system: wait for it, with a generous limit.
        for (int i = 0; i < 500 && alive; ++i) Wait(10);
        Application->ProcessMessages();
        T->FieldByName(u"C1"_S)->OnValidate = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}

}  // namespace

namespace {

// The table cancelled from elsewhere (a button, code) while a cell is edited: the editor closes,
// or stays when it is always shown, and the cell shows its value again; what was typed is never
// written afterwards.
TEST_F(GridInplace, ATableCancelledFromElsewhereClosesTheEditorWithTheValueBack) {
    for (const bool always : {false, true})
        for (const bool enteredBefore : {false, true}) {
            if (always && enteredBefore) continue;  // Enter leaves no closed editor to open again
            SCOPED_TRACE(std::string(always ? "editor always shown" : "editor on demand") +
                         (enteredBefore ? ", a value entered before" : ""));
            G->SetOptions(always ? G->Options() + dgAlwaysShowEditor : G->Options() - dgAlwaysShowEditor);
            G->SetSelectedIndex(1);
            Application->ProcessMessages();
            if (enteredBefore) {
                // A value already went into the field with Enter; the record stays in edit.
                Key(Qt::Key_F2);
                Key(Qt::Key_End);
                Type(u"4"_S);
                Key(Qt::Key_Return);
                ASSERT_EQ(C1(), 14);
                ASSERT_FALSE(EditorShown());
            }
            Key(Qt::Key_F2);
            Key(Qt::Key_End);
            Type(u"55"_S);
            ASSERT_TRUE(EditorShown());
            ASSERT_EQ(T->State(), dsEdit);
            T->Cancel();
            Application->ProcessMessages();
            EXPECT_EQ(EditorShown(), always);
            EXPECT_EQ(G->EditText(), u"1"_S);
            if (EditorShown()) {
                EXPECT_EQ(Edit()->Text(), u"1"_S);
            }
            Key(Qt::Key_Down);
            Key(Qt::Key_Up);
            if (T->State() != dsBrowse) T->Post();
            EXPECT_EQ(T->RecNo(), 1);
            EXPECT_EQ(C1(), 1);
        }
}

// Settings that lay the grid out again, changed while the user types in a cell: the editor stays
// over its cell holding the typed text, and Enter writes that text.
TEST_F(GridInplace, SettingsChangedWhileTypingKeepTheTypedText) {
    const struct {
        const char* Name;
        std::function<void()> Change;
    } cases[] = {
        {"row lines off", [this] { G->SetOptions(G->Options() - dgRowLines); }},
        {"column lines off", [this] { G->SetOptions(G->Options() - dgColLines); }},
        {"indicator off", [this] { G->SetOptions(G->Options() - dgIndicator); }},
        {"indicator on again", [this] { G->SetOptions(G->Options() + dgIndicator); }},
        {"three lines a row", [this] { G->SetRowLines(3); }},
        {"two title lines", [this] { G->SetTitleLines(2); }},
        {"a bigger font", [this] { G->Font()->SetSize(G->Font()->Size() + 4); }},
        {"horizontal lines off", [this] { G->GridLineParams()->SetDataHorzLines(false); }},
        {"a framed look", [this] { G->SetOptionsVz(G->OptionsVz() + dghFixed3D); }},
        {"titles of several levels", [this] { G->TitleParams()->SetMultiTitle(true); }},
        {"a title font of its own", [this] { G->TitleParams()->Font()->SetSize(G->TitleParams()->Font()->Size() + 6); }},
        {"a footer row of two lines", [this] { G->SetFooterRowCount(1); G->FooterParams()->SetRowLines(2); }},
        {"a wider title margin", [this] { G->TitleParams()->SetVTitleMargin(30); }},
        {"no empty space lines", [this] { G->GridLineParams()->SetVertEmptySpaceStyle(dessNonVz); }},
        {"flat lines", [this] { G->GridLineParams()->SetColorScheme(glcsFlatVz); }},
        {"indicator lines off", [this] { G->IndicatorParams()->SetVertLines(false); }},
    };
    int value = 60;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G->SetSelectedIndex(1);
        Application->ProcessMessages();
        const String typed = IntToStr(++value);
        Type(typed);
        ASSERT_TRUE(EditorShown());
        c.Change();
        Application->ProcessMessages();
        ASSERT_TRUE(EditorShown());
        EXPECT_EQ(Edit()->Text(), typed);
        const TRect cell = G->CellRect(G->Col(), G->Row());
        const TRect ed = Edit()->BoundsRect();
        EXPECT_TRUE(ed.Left >= cell.Left && ed.Right <= cell.Right && ed.Top >= cell.Top && ed.Bottom <= cell.Bottom);
        Key(Qt::Key_Return);
        EXPECT_EQ(C1(), value);
    }
}

// A program that makes the edited field read-only (the field itself, not the grid or the column)
// while the user types: the text typed while it was writable goes into the field and the post
// writes it; the editor takes no more keys. A text the field refuses stops the switch with the
// refusal, the field stays writable and the text stays in the editor.
TEST_F(GridInplace, AFieldMadeReadOnlyWhileTypingKeepsTheTypedText) {
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "stored columns" : "columns of the fields");
        if (stored) Customise(G);
        T->First();
        G->SetSelectedIndex(1);
        Application->ProcessMessages();
        Type(u"73"_S);
        ASSERT_TRUE(EditorShown());
        TField* f = T->FieldByName(u"C1"_S);
        f->SetReadOnly(true);
        Application->ProcessMessages();
        EXPECT_EQ(C1(), 73);
        Type(u"4"_S);
        Key(Qt::Key_Return);
        EXPECT_EQ(C1(), 73);
        Key(Qt::Key_Down);
        EXPECT_EQ(T->State(), dsBrowse);
        T->First();
        EXPECT_EQ(C1(), 73);
        f->SetReadOnly(false);
        T->Edit();
        f->SetAsInteger(1);
        T->Post();
    }
    EXPECT_EQ(Resp.CallCount(), 0);

    // Refused: the switch raises before anything turned read-only.
    T->First();
    G->SetSelectedIndex(1);
    Application->ProcessMessages();
    Type(u"99999999999"_S);
    ASSERT_TRUE(EditorShown());
    TField* f = T->FieldByName(u"C1"_S);
    EXPECT_ANY_THROW(f->SetReadOnly(true));
    EXPECT_FALSE(f->ReadOnly());
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(Edit()->Text(), u"99999999999"_S);
    EXPECT_EQ(C1(), 1);
}

// Ctrl+F in the open editor starts the grid's incremental search, which closes the editor.
TEST_F(GridInplace, CtrlFInTheEditorStartsTheGridsSearch) {
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghIncSearch, dghDialogFind});
    int dialogs = 0;
    ExecuteDBGridVzFindDialogProc = [&](TCustomDBGridVz*, const String&, const String&, bool) { ++dialogs; };
    Key(Qt::Key_F2);
    ASSERT_TRUE(EditorShown());
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(G->InplaceSearching());
    EXPECT_FALSE(EditorShown());
    EXPECT_EQ(dialogs, 0);
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(G->InplaceSearching());
    EXPECT_EQ(dialogs, 1);
    ExecuteDBGridVzFindDialogProc = nullptr;
}

}  // namespace

namespace {

// The record the grid stands on, by its C0 (a record's own number times ten).
int CurrentId(TMemTableVz* T) { return T->FieldByName(u"C0"_S)->AsInteger(); }

// Over a table sorted by the edited column, the value typed moves the record to the end of the
// order: Escape after Enter gives the record its value back, and a post keeps the grid on the
// record the user edited wherever it went.
TEST_F(GridInplace, AnEditThatMovesTheRecordInTheOrderStaysWithTheRecord) {
    T->SetSortOrder(u"C1"_S);
    T->First();
    Application->ProcessMessages();
    ASSERT_EQ(CurrentId(T), 0);
    Type(u"999"_S);
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(CurrentId(T), 0);
    EXPECT_EQ(C1(), 1);
    T->First();
    EXPECT_EQ(CurrentId(T), 0);

    Type(u"999"_S);
    Key(Qt::Key_Return);
    T->Post();
    Application->ProcessMessages();
    EXPECT_EQ(CurrentId(T), 0);
    EXPECT_EQ(C1(), 999);
    EXPECT_EQ(T->RecNo(), T->RecordCount());
    EXPECT_EQ(G->Row() - G->TopDataOffset(), T->RecNo() - 1);
}

// A sort or filter switched while the user types in a cell: what was typed goes into the record
// being typed into, never into the record the grid lands on afterwards.
TEST_F(GridInplace, ASortOrFilterSwitchedWhileTypingWritesTheTextIntoItsOwnRecord) {
    const struct {
        const char* Name;
        std::function<void()> Change;
    } cases[] = {
        {"sorted", [this] { T->SetSortOrder(u"C2 DESC"_S); }},
        {"filtered", [this] {
             T->SetFilter(u"C2 < 1000"_S);
             T->SetFiltered(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        T->SetSortOrder(String());
        T->SetFiltered(false);
        T->First();
        T->Next();
        G->SetSelectedIndex(1);
        Application->ProcessMessages();
        ASSERT_EQ(CurrentId(T), 10);
        Type(u"77"_S);
        ASSERT_TRUE(EditorShown());
        c.Change();
        Application->ProcessMessages();
        if (EditorShown()) Key(Qt::Key_Return);
        if (T->State() != dsBrowse) T->Post();
        for (T->First(); !T->Eof(); T->Next()) {
            const int id = CurrentId(T);
            EXPECT_EQ(C1(), id == 10 ? 77 : id + 1) << "record " << id;
        }
    }
}

// The edited column freed or hidden while the user types in it: the text typed for it goes into
// no other column's field (its own field may take it).
TEST_F(GridInplace, TheEditedColumnGoneWhileTypingWritesIntoNoOtherField) {
    for (const bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "freed" : "hidden");
        Customise(G);
        G->SetSelectedIndex(1);
        Application->ProcessMessages();
        Type(u"55"_S);
        ASSERT_TRUE(EditorShown());
        if (freed)
            G->Columns()->Items(1)->Free();
        else
            G->Columns()->Items(1)->SetVisible(false);
        Application->ProcessMessages();
        if (EditorShown()) Key(Qt::Key_Return);
        if (T->State() != dsBrowse) T->Post();
        for (int i = 0; i < 10; ++i)
            if (i != 1) {
                EXPECT_EQ(T->Fields()->Fields(i)->AsInteger(), i) << "C" << i;
            }
    }
}

// Grouping switched on, or another level added, while the user types in a cell keeps the typed
// text for the record typed into, whether its row or its closed group's row is current after.
TEST_F(GridInplace, GroupingChangedWhileTypingKeepsTheTextForItsRecord) {
    Customise(G);
    TDBGridVzDataGroupsVz* dg = G->DataGrouping();
    const struct {
        const char* Name;
        std::function<void()> Change;
        int Typed;
    } cases[] = {
        {"switched on", [&] {
             dg->GroupLevels()->Add()->SetColumn(G->Columns()->Items(3));
             dg->SetActive(true);
         }, 77},
        {"a level added", [&] { dg->GroupLevels()->Add()->SetColumn(G->Columns()->Items(4)); }, 78},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // the groups open, so that the record has a row to type in
        for (int i = 0; i < dg->ActiveGroupLevelsCount(); ++i) dg->ActiveGroupLevels(i)->ExpandNodes();
        ASSERT_TRUE(T->Locate(u"C0"_S, Variant(10), {}));
        G->SetSelectedIndex(1);
        Application->ProcessMessages();
        Type(IntToStr(c.Typed));
        ASSERT_TRUE(EditorShown());
        c.Change();
        Application->ProcessMessages();
        // Over the record's row the editor keeps the text; where the row of its closed group
        // stands for the record (groups start closed), the text is in the record's field.
        if (EditorShown()) {
            EXPECT_EQ(Edit()->Text(), IntToStr(c.Typed));
        } else {
            EXPECT_EQ(C1(), c.Typed);
        }
        Key(Qt::Key_Return);
        if (T->State() != dsBrowse) T->Post();
        for (T->First(); !T->Eof(); T->Next()) {
            const int id = CurrentId(T);
            EXPECT_EQ(C1(), id == 10 ? c.Typed : id + 1) << "record " << id;
        }
    }
}

// Over a filtered table the value typed takes the record out of the filter: Escape after Enter
// gives the value back with the record still shown; a post drops it from the grid, which stands on
// a record it shows.
TEST_F(GridInplace, AnEditThatTakesTheRecordOutOfTheFilter) {
    T->SetFilter(u"C1 < 30"_S);
    T->SetFiltered(true);
    T->First();
    Application->ProcessMessages();
    ASSERT_EQ(T->RecordCount(), 3);
    Type(u"99"_S);
    Key(Qt::Key_Return);
    Key(Qt::Key_Escape);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(CurrentId(T), 0);
    EXPECT_EQ(C1(), 1);
    EXPECT_EQ(T->RecordCount(), 3);

    Type(u"99"_S);
    Key(Qt::Key_Down);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecordCount(), 2);
    EXPECT_LT(C1(), 30);
    EXPECT_EQ(G->Row() - G->TopDataOffset(), T->RecNo() - 1);
    T->SetFiltered(false);
    ASSERT_TRUE(T->Locate(u"C0"_S, Variant(0), {}));
    EXPECT_EQ(C1(), 99);
}

// A post that takes the edited record out of the filter leaves the user where they were: the
// record that moved up into the row, the new last row when the record was the last, the record
// clicked, the record below for Down. The editor closes over the record now current, or, always
// shown, holds that record's text.
TEST_F(GridInplace, APostThatTakesTheRecordOutOfTheFilterKeepsTheUsersPlace) {
    enum Post { ByTheProgram, ByAClick, ByDown };
    const struct {
        const char* Name;
        Post P;
        int Edited;   // the data row edited
        int Clicked;  // the data row clicked
        int WantId;   // the record current after the post
    } cases[] = {
        {"the program, a middle row", ByTheProgram, 1, -1, 20},
        {"the program, the last row", ByTheProgram, 3, -1, 20},
        {"a click on the record below", ByAClick, 1, 2, 20},
        {"a click on the record above", ByAClick, 3, 0, 0},
        {"Down", ByDown, 1, -1, 20},
    };
    for (const bool always : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (always ? ", editor always shown" : ""));
            if (EditorShown()) Key(Qt::Key_Escape);
            if (T->State() != dsBrowse) T->Cancel();
            G->SetOptions(always ? G->Options() + dgAlwaysShowEditor : G->Options() - dgAlwaysShowEditor);
            T->SetFiltered(false);
            for (T->First(); !T->Eof(); T->Next()) {
                T->Edit();
                T->FieldByName(u"C1"_S)->SetAsInteger(CurrentId(T) + 1);
                T->Post();
            }
            T->SetFilter(u"C1 < 40"_S);
            T->SetFiltered(true);
            T->First();
            T->MoveBy(c.Edited);
            G->SetSelectedIndex(1);
            Application->ProcessMessages();
            ASSERT_EQ(T->RecordCount(), 4);
            ASSERT_EQ(CurrentId(T), c.Edited * 10);
            if (EditorShown()) Edit()->SelectAll();
            Type(u"99"_S);
            ASSERT_TRUE(EditorShown());
            if (c.P == ByTheProgram) {
                Key(Qt::Key_Return);
                T->Post();
            }
            if (c.P == ByAClick) {
                const TRect r = G->CellRect(G->Col(), G->TopDataOffset() + c.Clicked);
                Click(G, QPointF((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
            }
            if (c.P == ByDown) Key(Qt::Key_Down);
            Application->ProcessMessages();
            EXPECT_EQ(T->State(), dsBrowse);
            EXPECT_EQ(T->RecordCount(), 3);
            EXPECT_EQ(CurrentId(T), c.WantId);
            EXPECT_EQ(G->Row() - G->TopDataOffset(), T->RecNo() - 1);
            if (always) {
                EXPECT_TRUE(EditorShown());
                EXPECT_EQ(Edit()->Text(), IntToStr(C1()));
            } else {
                EXPECT_FALSE(EditorShown());
            }
            T->SetFiltered(false);
            ASSERT_TRUE(T->Locate(u"C0"_S, Variant(c.Edited * 10), {}));
            EXPECT_EQ(C1(), 99);
        }
}

// Records marked in the grid stay marked, the same records, when the table is sorted again.
TEST_F(GridInplace, MarkedRecordsSurviveAReSort) {
    G->SetOptions(G->Options() + dgMultiSelect);
    for (const int id : {10, 30}) {
        ASSERT_TRUE(T->Locate(u"C0"_S, Variant(id), {}));
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    T->SetSortOrder(u"C1 DESC"_S);
    Application->ProcessMessages();
    ASSERT_EQ(G->SelectedRows()->Count(), 2);
    std::vector<int> marked;
    for (T->First(); !T->Eof(); T->Next())
        if (G->SelectedRows()->CurrentRowSelected()) marked.push_back(CurrentId(T));
    EXPECT_EQ(marked, (std::vector<int>{30, 10}));
}

}  // namespace

// A selection the next plain click or key would drop stands in the editor's place: Shift+Down
// from the open editor writes the typed text, marks a rectangle and hides the editor; Right drops
// the selection and the editor comes back. Where the selection stays (no clearing) or cannot be a
// rectangle (no multiple selection) the editor stays.
TEST_F(GridInplace, ASelectionThatClearsOnTheNextMoveHidesTheEditorUntilItIsDropped) {
    struct Case { bool Clears; bool Multi; bool Hidden; };
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        SCOPED_TRACE(int(c.Clears) * 2 + int(c.Multi));
        G->SetOptionsVz(c.Clears ? G->OptionsVz() + dghClearSelection : G->OptionsVz() - dghClearSelection);
        G->SetOptions((c.Multi ? G->Options() + dgMultiSelect : G->Options() - dgMultiSelect) + dgAlwaysShowEditor);
        G->SetSelectedIndex(1);
        T->First();
        Application->ProcessMessages();
        ASSERT_TRUE(EditorShown());
        Edit()->SelectAll();
        Type(u"73"_S);
        Key(Qt::Key_Down, Qt::ShiftModifier);
        EXPECT_EQ(T->RecNo(), 2);
        EXPECT_EQ(EditorShown(), !c.Hidden) << int(G->Selection()->SelectionType());
        T->First();
        EXPECT_EQ(C1(), 73) << "the typed text went into its record";
        T->Edit();
        T->FieldByName(u"C1"_S)->SetAsInteger(1);
        T->Post();
        Key(Qt::Key_Right);
        if (c.Clears) {
            EXPECT_EQ(G->Selection()->SelectionType(), gstNon);
        }
        EXPECT_TRUE(EditorShown());
        G->SetOptions(G->Options() - dgAlwaysShowEditor);
    }
}

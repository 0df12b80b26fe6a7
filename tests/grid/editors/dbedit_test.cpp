// The data-aware edit over an in-memory dataset and unbound: what it shows focused and not,
// typing that starts an edit, Esc, writing on Enter and on exit, read-only, a refused write and
// the empty-data hint.
#include "grid/editors/dbcomboboxvz.h"
#include "grid/editors/dbdateeditvz.h"
#include "grid/editors/dbeditvz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/hints.h"
#include "platform/gui/stdctrls.h"
#include "paintcopy.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>

namespace {

using namespace sdelka::test;

class DBEdit : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 300, 120);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Qty"_S, ftInteger);
        T->CreateDataSet();
        T->AppendRecord({Variant(u"Иванов"_S), Variant(5)});
        T->AppendRecord({Variant(u"Петров"_S), Variant(7)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Ed = New<TPaintCopyVz<TDBEditVz>>(Form);
        Ed->SetParent(Form);
        Ed->SetBounds(10, 10, 150, 22);
        Other = New<TDBEditVz>(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 40, 150, 22);
        Form->Show();
        Other->SetFocus();  // the form focuses its first control
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    void Bind(const String& FieldName) {
        Ed->SetDataSource(Src);
        Ed->SetDataField(FieldName);
    }
    void Type(const String& S) {
        for (QChar c : S) SendKeyToWindow(Ed->Handle(), 0, Qt::NoModifier, QString(c));
    }
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBEditVz* Ed = nullptr;
    TDBEditVz* Other = nullptr;
};

TEST_F(DBEdit, ShowsTheFieldFollowsTheCursorAndTakesTheStringSize) {
    Bind(u"Name"_S);
    EXPECT_EQ(Ed->Text(), u"Иванов"_S);
    EXPECT_EQ(Ed->MaxLength(), 20);
    T->Next();
    EXPECT_EQ(Ed->Text(), u"Петров"_S);
    auto* line = qobject_cast<QLineEdit*>(Ed->Handle());
    EXPECT_TRUE(line->alignment() & Qt::AlignLeft);
    Ed->SetDataField(u"Qty"_S);  // the length taken from Name goes
    EXPECT_EQ(Ed->MaxLength(), 0);
    EXPECT_EQ(Ed->Text(), u"7"_S);
    EXPECT_TRUE(line->alignment() & Qt::AlignRight);  // a number stands at the right, as its field says
    Ed->SetAlignment(taCenter);
    EXPECT_TRUE(line->alignment() & Qt::AlignHCenter);
}

TEST_F(DBEdit, FocusedShowsEditTextOtherwiseDisplayText) {
    auto* qty = static_cast<TNumericField*>(T->FieldByName(u"Qty"_S));
    qty->SetDisplayFormat(u"000"_S);
    qty->SetEditFormat(u"0"_S);
    Bind(u"Qty"_S);
    EXPECT_EQ(Ed->Text(), u"005"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(Ed->Focused());
    EXPECT_EQ(Ed->Text(), u"5"_S);
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(Ed->Text(), u"005"_S);
}

TEST_F(DBEdit, TypingEditsTheDatasetAndLeavingWritesTheValue) {
    Bind(u"Name"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(T->State(), dsBrowse);
    auto* line = qobject_cast<QLineEdit*>(Ed->Handle());
    EXPECT_TRUE(line->isReadOnly());  // the line edit's own menu cannot change a browsed record
    Type(u"Сидоров"_S);  // all was selected on entry
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_FALSE(line->isReadOnly());
    EXPECT_EQ(Ed->Text(), u"Сидоров"_S);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);  // not written yet
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Сидоров"_S);
    T->Post();
    T->First();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Сидоров"_S);
}

TEST_F(DBEdit, EnterWritesAndEscapeRevertsTheText) {
    Bind(u"Name"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"Кузнецов"_S);
    SendKeyToWindow(Ed->Handle(), Qt::Key_Escape);
    EXPECT_EQ(Ed->Text(), u"Иванов"_S);
    EXPECT_FALSE(Ed->Modified());
    Type(u"Орлов"_S);
    SendKeyToWindow(Ed->Handle(), Qt::Key_Return, Qt::NoModifier, u"\r"_S);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Орлов"_S);
    EXPECT_FALSE(Ed->Modified());
}

// Esc over typed text takes the text back in the editor; it does not reach the dialog's Cancel
// button. Over untouched text Esc is the dialog's.
TEST_F(DBEdit, EscTakesTypingBackBeforeTheDialogSeesIt) {
    Bind(u"Name"_S);
    auto* cancel = New<TButton>(Form);
    cancel->SetParent(Form);
    cancel->SetBounds(10, 70, 80, 24);
    cancel->SetCancel(true);
    int cancels = 0;
    cancel->OnClick = [&](TObject*) { ++cancels; };
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"Кузнецов"_S);
    ASSERT_TRUE(Ed->Modified());
    SendKeyToWindow(Ed->Handle(), Qt::Key_Escape, Qt::NoModifier, u"\x1b"_S);
    Application->ProcessMessages();
    EXPECT_EQ(Ed->Text(), u"Иванов"_S);
    EXPECT_FALSE(Ed->Modified());
    EXPECT_EQ(cancels, 0);
    SendKeyToWindow(Ed->Handle(), Qt::Key_Escape, Qt::NoModifier, u"\x1b"_S);
    Application->ProcessMessages();
    EXPECT_EQ(cancels, 1);
}

TEST_F(DBEdit, ReadOnlyEditorOrDatasetRefusesTyping) {
    Bind(u"Name"_S);
    Ed->SetReadOnly(true);
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"X"_S);
    EXPECT_EQ(Ed->Text(), u"Иванов"_S);
    EXPECT_EQ(T->State(), dsBrowse);

    Ed->SetReadOnly(false);
    T->SetReadOnly(true);
    Type(u"X"_S);
    EXPECT_EQ(Ed->Text(), u"Иванов"_S);
    EXPECT_EQ(T->State(), dsBrowse);
}

TEST_F(DBEdit, AnInvalidCharacterIsDroppedAndAFailingWriteRestoresTheStoredValue) {
    Bind(u"Qty"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"1x2"_S);  // an integer field refuses the letter
    EXPECT_EQ(Ed->Text(), u"12"_S);
    EXPECT_THROW(Ed->SetText(u"99999999999999"_S), Exception);
    EXPECT_EQ(Ed->Text(), u"5"_S);
    EXPECT_EQ(T->FieldByName(u"Qty"_S)->AsInteger(), 5);
}

// A value the field refuses as the focus leaves: the editor keeps the focus and the edit, and the
// control the focus was going to is neither entered nor left.
TEST_F(DBEdit, ARefusedValueKeepsTheFocusWithoutTouchingTheOtherControl) {
    Bind(u"Qty"_S);
    T->FieldByName(u"Qty"_S)->OnValidate = [](TField* F) {
        if (F->AsInteger() == 7) throw Exception(u"Недопустимое значение"_S);
    };
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"7"_S);
    QStringList log;
    for (TDBEditVz* e : {static_cast<TDBEditVz*>(Ed), Other}) {
        const QString name = e == Ed ? QStringLiteral("editor") : QStringLiteral("other");
        e->OnEnter = [&log, name](TObject*) { log << QStringLiteral("enter ") + name; };
        e->OnExit = [&log, name](TObject*) { log << QStringLiteral("exit ") + name; };
    }
    EXPECT_THROW(Other->SetFocus(), Exception);
    Application->ProcessMessages();
    EXPECT_EQ(log, QStringList({"exit editor"})) << log.join(u", ").toStdString();
    EXPECT_EQ(Form->ActiveControl(), Ed);
    EXPECT_TRUE(Ed->Handle()->hasFocus() || !Form->Active());
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(T->FieldByName(u"Qty"_S)->AsInteger(), 5);
}

// Hidden (its page turned away) with a value the field refuses: the refusal is what the user
// hears, not a failed attempt to focus the hidden editor again.
TEST_F(DBEdit, AValueRefusedAsTheEditorIsHiddenReportsTheRefusal) {
    Bind(u"Qty"_S);
    T->FieldByName(u"Qty"_S)->OnValidate = [](TField* F) {
        if (F->AsInteger() == 7) throw Exception(u"Недопустимое значение"_S);
    };
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"7"_S);
    TScriptedResponder resp;
    TResponderScope scope(&resp);
    String thrown;
    try {
        Ed->SetVisible(false);
        Application->ProcessMessages();
    } catch (const Exception& E) {
        thrown = E.Message();
    }
    QStringList heard;
    if (!thrown.isEmpty()) heard << thrown;
    for (const auto& c : resp.Calls()) heard << c.Text;
    ASSERT_FALSE(heard.isEmpty());
    for (const QString& h : heard) EXPECT_TRUE(h.startsWith(u"Недопустимое значение"_S)) << h.toStdString();
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(T->FieldByName(u"Qty"_S)->AsInteger(), 5);
}

TEST_F(DBEdit, UnboundKeepsItsOwnValueAndOnUpdateDataCanTakeTheWrite) {
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"abc"_S);
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(SafeVarToStrVz(Ed->DataLink()->DataIndependentValue), u"abc"_S);

    Bind(u"Name"_S);
    int calls = 0;
    Ed->OnUpdateData = [&](TObject*, bool& Handled) {
        ++calls;
        Handled = true;
    };
    Ed->SetText(u"Лебедев"_S);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
    EXPECT_FALSE(Ed->Modified());
}

TEST_F(DBEdit, PastedLinesBecomeOneLineWithinTheLengthAndOnlyWhenEditable) {
    Bind(u"Name"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    SendKeyToWindow(Ed->Handle(), Qt::Key_End);
    QApplication::clipboard()->setText(u"\r\nСын\nОтец\r\n"_S);
    SendKeyToWindow(Ed->Handle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Ed->Text(), u"Иванов Сын Отец"_S);
    EXPECT_EQ(Ed->SelStart(), 15);
    EXPECT_EQ(T->State(), dsEdit);
    QApplication::clipboard()->setText(u"0123456789\n"_S);  // 20 characters at most
    SendKeyToWindow(Ed->Handle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Ed->Text(), u"Иванов Сын Отец01234"_S);
    T->Cancel();
    T->SetReadOnly(true);
    SendKeyToWindow(Ed->Handle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Ed->Text(), u"Иванов"_S);
}

// Lines pasted into the editor fire its OnChange, whose handler frees the editor: the paste and its
// key end there instead of placing the caret in the freed editor.
TEST_F(DBEdit, AnEditorFreedByItsOnChangeAsLinesArePastedEndsThere) {
    Bind(u"Name"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    QApplication::clipboard()->setText(u"Сын\nОтец\n"_S);
    TWeakRef<TDBEditVz> alive(Ed);
    int changes = 0;
    TDBEditVz* e = Ed;
    Ed->OnChange = [&changes, e](TObject*) {
        ++changes;
        e->Free();
    };
    SendKeyToWindow(Ed->Handle(), Qt::Key_V, Qt::ControlModifier);
    Application->ProcessMessages();
    EXPECT_FALSE(alive);
    EXPECT_EQ(changes, 1);
    Ed = nullptr;
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(Form->ActiveControl(), Other);
}

// A paint copy's text as a grid asks for it.
using TPaintCopyEditVz = TPaintCopyVz<TDBEditVz>;

// Upper or lower case: the field's text shows in it without an edit starting, and typed and
// pasted letters go into the text (and the field) in it; a paint copy takes the field's text in it.
TEST_F(DBEdit, CharCaseKeepsTheTextTypedPastedAndPaintedInItsCase) {
    struct Case {
        TEditCharCase CharCase;
        const char16_t *Shown, *Typed, *Pasted;
    };
    for (const Case& c : {Case{ecUpperCase, u"ИВАНОВ", u"ИВАНОВ-AБ", u"ИВАНОВ-AБ СЫН"},
                          Case{ecLowerCase, u"иванов", u"иванов-aб", u"иванов-aб сын"}}) {
        T->First();
        Bind(u"Name"_S);
        Ed->SetCharCase(c.CharCase);
        EXPECT_EQ(Ed->Text(), String::fromUtf16(c.Shown));
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(static_cast<TPaintCopyEditVz*>(Ed)->PaintCopyText(), String::fromUtf16(c.Shown));
        Ed->SetFocus();
        Application->ProcessMessages();
        SendKeyToWindow(Ed->Handle(), Qt::Key_End);
        Type(u"-aБ"_S);
        EXPECT_EQ(Ed->Text(), String::fromUtf16(c.Typed));
        QApplication::clipboard()->setText(u" Сын"_S);
        SendKeyToWindow(Ed->Handle(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Ed->Text(), String::fromUtf16(c.Pasted));
        // Pasted by the window itself (its own menu, a drop): the same.
        qobject_cast<QLineEdit*>(Ed->Handle())->insert(u"!x"_S);
        EXPECT_EQ(Ed->Text(), String::fromUtf16(c.Pasted) + (c.CharCase == ecUpperCase ? u"!X"_S : u"!x"_S));
        SendKeyToWindow(Ed->Handle(), Qt::Key_Return, Qt::NoModifier, u"\r"_S);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), Ed->Text());
        T->Edit();
        T->FieldByName(u"Name"_S)->SetAsString(u"Иванов"_S);
        T->Post();
        Ed->SetCharCase(ecNormal);
        Other->SetFocus();
        Application->ProcessMessages();
    }
    EXPECT_EQ(Ed->Text(), u"Иванов"_S);
}

TEST_F(DBEdit, TooltipsShowAClippedTextWholeUnderTheEditor) {
    Bind(u"Name"_S);
    Ed->SetTooltips(true);
    EXPECT_TRUE(Ed->TControl::ShowHint());
    const auto hint = [&](THintInfo& Info) { return Ed->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&Info)); };
    THintInfo fits;
    EXPECT_NE(hint(fits), 0);  // fits, and ShowHint is off: no hint
    Ed->SetShowHint(true);
    fits.HintStr = u"подсказка"_S;
    EXPECT_EQ(hint(fits), 0);
    EXPECT_EQ(fits.HintStr, u"подсказка"_S);
    EXPECT_EQ(fits.HintFont, nullptr) << "an ordinary hint keeps the hint window's font";

    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"Константинопольский"_S);
    Ed->SetBounds(10, 10, 60, 22);
    THintInfo clipped;
    EXPECT_EQ(hint(clipped), 0);
    EXPECT_EQ(clipped.HintStr, u"Константинопольский"_S);
    const TPoint corner = Ed->ClientToScreen(TPoint(0, Ed->Height()));
    EXPECT_EQ(clipped.HintPos.X, corner.X);
    EXPECT_EQ(clipped.HintPos.Y, corner.Y);
    EXPECT_EQ(clipped.HintFont, Ed->Font()) << "the clipped text is shown in the editor's font";
}

// A password that does not fit is not shown in the tool-tip: the editor's own hint, or none.
TEST_F(DBEdit, TooltipsNeverShowAPassword) {
    Bind(u"Name"_S);
    Ed->SetTooltips(true);
    Ed->SetPasswordChar(u'*');
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"Константинопольский"_S);
    Ed->SetBounds(10, 10, 60, 22);
    const auto hint = [&](THintInfo& Info) { return Ed->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&Info)); };
    THintInfo none;
    EXPECT_NE(hint(none), 0);
    EXPECT_NE(none.HintStr, u"Константинопольский"_S);
    Ed->SetShowHint(true);
    THintInfo own;
    own.HintStr = u"пароль"_S;
    EXPECT_EQ(hint(own), 0);
    EXPECT_EQ(own.HintStr, u"пароль"_S);
    EXPECT_EQ(own.HintFont, nullptr);
}

// A word-wrapped editor breaks its text at the text area's width: the hint shows once the lines
// grow taller than the area, and not for a text that wraps onto the lines there are.
TEST_F(DBEdit, TooltipsOfAWordWrappedEditorFollowTheWrappedLines) {
    Ed->SetAutoSize(false);
    Ed->SetBounds(10, 10, 120, 60);
    Ed->SetWordWrap(true);
    Ed->SetTooltips(true);
    ASSERT_NE(qobject_cast<QPlainTextEdit*>(Ed->Handle()), nullptr);
    const auto hint = [&](THintInfo& Info) { return Ed->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&Info)); };

    Ed->SetText(u"Сорок два"_S);
    THintInfo fits;
    EXPECT_NE(hint(fits), 0);

    const String tall = u"Сорок два слова о том, как режут заготовки, и ещё столько же о том, как их везут на склад"_S;
    Ed->SetText(tall);
    THintInfo clipped;
    EXPECT_EQ(hint(clipped), 0);
    EXPECT_EQ(clipped.HintStr, tall);
}

TEST_F(DBEdit, AMaskedEditorKeepsTheEditTextUnboundAndTheTextBound) {
    Ed->SetEditMask(u"000-00;0;_"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"12345"_S);
    EXPECT_EQ(Ed->EditText(), u"123-45"_S);
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(SafeVarToStrVz(Ed->DataLink()->DataIndependentValue), u"123-45"_S);

    Bind(u"Name"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"67890"_S);
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"67890"_S);
}

TEST_F(DBEdit, UndoTakesBackTypingAndOnGetFieldDataSuppliesTheShownValue) {
    Bind(u"Name"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    SendKeyToWindow(Ed->Handle(), Qt::Key_End);
    Type(u"а"_S);
    EXPECT_EQ(Ed->Text(), u"Иванова"_S);
    Ed->Undo();
    EXPECT_EQ(Ed->Text(), u"Иванов"_S);

    Ed->OnGetFieldData = [](TObject*, Variant& Value, bool& Handled) {
        Value = Variant(u"скрыто"_S);
        Handled = true;
    };
    T->Next();
    EXPECT_EQ(Ed->Text(), u"скрыто"_S);
}

TEST_F(DBEdit, EmptyEditorShowsTheHint) {
    Ed->EmptyDataInfo()->SetText(u"Фамилия"_S);
    Bind(u"Name"_S);
    T->Edit();
    T->FieldByName(u"Name"_S)->Clear();
    EXPECT_TRUE(Ed->IsEmpty());
    auto* line = qobject_cast<QLineEdit*>(Ed->Handle());
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->placeholderText().isEmpty());  // the editor paints the hint itself
    EXPECT_TRUE(Ed->EmptyDataInfo()->Showing());
}

// Enter and Tab: kept by the editor only when it wants them, and then they put the data into edit
// (never a read-only editor); otherwise the form's default button takes Enter and Tab moves on.
TEST_F(DBEdit, WantReturnsAndWantTabsKeepTheirKeyAndStartAnEdit) {
    auto* ok = New<TButton>(Form);
    ok->SetParent(Form);
    ok->SetBounds(10, 70, 80, 24);
    ok->SetDefault(true);
    int clicks = 0;
    ok->OnClick = [&](TObject*) { ++clicks; };
    Bind(u"Name"_S);
    struct Case {
        bool Returns, Tabs, ReadOnly;
        int Key;
        const char16_t* Text;
        bool Kept, Edits;
        const char16_t* Shows;
    };
    const Case cases[] = {
        {false, false, false, Qt::Key_Return, u"\r", false, false, u"Иванов"},
        {true, false, false, Qt::Key_Return, u"\r", true, true, u"Иванов"},
        {true, false, true, Qt::Key_Return, u"\r", true, false, u"Иванов"},
        {false, false, false, Qt::Key_Tab, u"\t", false, false, u"Иванов"},
        {false, true, false, Qt::Key_Tab, u"\t", true, true, u"Иванов\t"},
        {false, true, true, Qt::Key_Tab, u"\t", true, false, u"Иванов"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Returns << c.Tabs << c.ReadOnly << " key " << c.Key);
        T->Cancel();
        Ed->SetWantReturns(c.Returns);
        Ed->SetWantTabs(c.Tabs);
        Ed->SetReadOnly(c.ReadOnly);
        Ed->SetFocus();
        Application->ProcessMessages();
        SendKeyToWindow(Ed->Handle(), Qt::Key_End);
        clicks = 0;
        SendKeyToWindow(Ed->Handle(), c.Key, Qt::NoModifier, String::fromUtf16(c.Text));
        Application->ProcessMessages();
        EXPECT_EQ(Form->ActiveControl() == Ed, c.Kept || c.Key == Qt::Key_Return);
        EXPECT_EQ(clicks, c.Key == Qt::Key_Return && !c.Kept ? 1 : 0);
        EXPECT_EQ(T->State() == dsEdit, c.Edits);
        EXPECT_EQ(Ed->Text(), String::fromUtf16(c.Shows));
    }
}

TEST_F(DBEdit, WordWrapShowsTheTextOnLinesBesideTheButtonsAndEnterBreaksOnlyWhenWanted) {
    Ed->EditButton()->SetVisible(true);
    Ed->SetBounds(10, 10, 120, 60);
    Ed->SetAutoSize(false);
    Ed->SetText(u"Сорок два слова о том, как режут заготовки"_S);
    ASSERT_NE(qobject_cast<QLineEdit*>(Ed->Handle()), nullptr);
    Ed->SetWordWrap(true);
    auto* plain = qobject_cast<QPlainTextEdit*>(Ed->Handle());
    ASSERT_NE(plain, nullptr);  // the window was made again
    EXPECT_GT(Ed->LineCount(), 1);
    EXPECT_LE(plain->viewport()->geometry().right(), Ed->ButtonsRect().Left);
    EXPECT_EQ(Ed->Text(), u"Сорок два слова о том, как режут заготовки"_S);

    Ed->SetText(u"ab"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    Ed->SetSelStart(2);
    SendKeyToWindow(Ed->Handle(), Qt::Key_Return, Qt::NoModifier, u"\r"_S);
    EXPECT_EQ(Ed->Text(), u"ab"_S);
    Ed->SetWantReturns(true);
    SendKeyToWindow(Ed->Handle(), Qt::Key_Return, Qt::NoModifier, u"\r"_S);
    SendKeyToWindow(Ed->Handle(), Qt::Key_Return, Qt::ControlModifier, u"\n"_S);  // a line feed never
    Type(u"c"_S);
    EXPECT_EQ(Ed->Text(), u"ab\r\nc"_S);

    Ed->SetEditMask(u"000;0;_"_S);  // a mask keeps one line
    EXPECT_NE(qobject_cast<QLineEdit*>(Ed->Handle()), nullptr);
}

// Switching the word wrap of the editor being typed in makes its window again: the keyboard stays
// with it and the typing goes on into the same text.
TEST_F(DBEdit, AWindowMadeAgainWhileTypingKeepsTheKeyboard) {
    Bind(u"Name"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    Ed->SelectAll();
    Type(u"ab"_S);
    for (bool wrap : {true, false}) {
        Ed->SetWordWrap(wrap);
        Application->ProcessMessages();
        EXPECT_TRUE(Ed->Handle()->hasFocus()) << wrap;
        Type(wrap ? u"c"_S : u"d"_S);
    }
    EXPECT_EQ(Ed->Text(), u"abcd"_S);
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"abcd"_S);
}

// A password character set on a word-wrapped editor hides the text at once: the editor goes back
// to one line with the text masked, and taking the character away wraps the text again.
TEST_F(DBEdit, APasswordCharSetOnAWordWrappedEditorHidesTheText) {
    Ed->SetAutoSize(false);
    Ed->SetBounds(10, 10, 120, 60);
    Ed->SetWordWrap(true);
    Ed->SetText(u"секрет"_S);
    ASSERT_NE(qobject_cast<QPlainTextEdit*>(Ed->Handle()), nullptr);
    Ed->SetPasswordChar(u'*');
    auto* line = qobject_cast<QLineEdit*>(Ed->Handle());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Ed->Text(), u"секрет"_S);
    Ed->SetPasswordChar(Char());
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(Ed->Handle()), nullptr);
    EXPECT_EQ(Ed->Text(), u"секрет"_S);
}

// Ctrl+A selects everything; on a masked editor its character goes nowhere, not even to OnKeyPress.
TEST_F(DBEdit, CtrlASelectsAllAndAMaskedEditorDropsItsCharacter) {
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked);
        Ed->SetEditMask(masked ? u"000-00;1;_"_S : String());
        Ed->SetText(u"123-45"_S);
        int seen = 0;
        Ed->OnKeyPress = [&](TObject*, Char& Key) { seen += Key.unicode() == 1; };
        Ed->SetFocus();
        Application->ProcessMessages();
        SendKeyToWindow(Ed->Handle(), Qt::Key_Home);
        SendKeyToWindow(Ed->Handle(), Qt::Key_A, Qt::ControlModifier, u"\x01"_S);
        EXPECT_EQ(Ed->SelLength(), 6);
        EXPECT_EQ(seen, masked ? 0 : 1);
        EXPECT_EQ(Ed->Text(), u"123-45"_S);
        Other->SetFocus();
        Application->ProcessMessages();
    }
}

// A right-to-left editor shows a text field on the mirrored side and a number on its own: a new
// field makes the window again when the side changes.
TEST_F(DBEdit, ARightToLeftEditorTakesItsSideFromEachNewField) {
    Ed->SetBiDiMode(bdRightToLeft);
    Bind(u"Name"_S);
    EXPECT_EQ(Ed->Handle()->layoutDirection(), Qt::RightToLeft);
    Ed->SetDataField(u"Qty"_S);
    EXPECT_EQ(Ed->Handle()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(Ed->Text(), u"5"_S);
    Ed->SetDataField(u"Name"_S);
    EXPECT_EQ(Ed->Handle()->layoutDirection(), Qt::RightToLeft);
}

// An editor being freed (its form closed) shows nothing more: its OnChange, whose handler may read
// controls freed before it, does not fire from its own freeing.
TEST_F(DBEdit, AnEditorBeingFreedFiresNoOnChange) {
    struct Case {
        const char* Name;
        std::function<TCustomDBEditVz*()> Make;
        const char16_t* Field;
    } Cases[] = {
        {"edit", [&] { return static_cast<TCustomDBEditVz*>(New<TDBEditVz>(Form)); }, u"Name"},
        {"combo", [&] { return static_cast<TCustomDBEditVz*>(New<TDBComboBoxVz>(Form)); }, u"Name"},
        {"number edit", [&] { return static_cast<TCustomDBEditVz*>(New<TDBNumberEditVz>(Form)); }, u"Qty"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TCustomDBEditVz* e = C.Make();
        e->SetParent(Form);
        e->SetBounds(10, 70, 150, 22);
        e->SetDataSource(Src);
        e->SetDataField(String::fromUtf16(C.Field));
        ASSERT_FALSE(e->Text().isEmpty());
        int changes = 0;
        e->OnChange = [&](TObject*) { ++changes; };
        e->Free();
        EXPECT_EQ(changes, 0);
    }
}

// A data set whose edit handler frees the editor a program is writing a text or a value through
// (a form that drops its editors once a record is edited): the write ends there, nothing is
// written and nothing freed is touched.
TEST_F(DBEdit, AnEditorFreedAsItsDataSetEntersEditTakesNoTextOrValueFromCode) {
    for (const char* how : {"value", "text", "typed", "typed masked", "Delete masked", "undo"}) {
        SCOPED_TRACE(how);
        const std::string h(how);
        T->First();
        auto* e = New<TDBEditVz>(Form);
        e->SetParent(Form);
        e->SetBounds(10, 70, 150, 22);
        e->SetDataSource(Src);
        e->SetDataField(u"Name"_S);
        if (h.find("masked") != std::string::npos) e->SetEditMask(u"cccccccccc;1;_"_S);
        if (h.find("typed") == 0 || h.find("Delete") == 0) {
            e->SetFocus();
            Application->ProcessMessages();
        }
        ASSERT_EQ(T->State(), dsBrowse);
        TWeakRef<TCustomDBEditVz> alive(e);
        T->AfterEdit = [&](TDataSet*) {
            if (alive) alive->Free();
        };
        if (h == "value")
            e->SetValue(Variant(u"Сидоров"_S));
        else if (h == "text")
            e->SetText(u"Сидоров"_S);
        else if (h == "undo")
            e->Undo();
        else if (h.find("Delete") == 0)
            SendKeyToWindow(e->Handle(), Qt::Key_Delete);
        else
            SendKeyToWindow(e->Handle(), 0, Qt::NoModifier, u"я"_S);
        Application->ProcessMessages();
        T->AfterEdit = nullptr;
        EXPECT_FALSE(alive);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
        T->Cancel();
    }
}

// The field's own change handler frees the editor as its value is written (a form that closes once
// the field is filled in): the value stays written and the freed editor is not touched afterwards,
// whether the program set the text, the user pressed Enter or left the editor, for the edit and
// the editors built on it.
TEST_F(DBEdit, AnEditorFreedByTheFieldsChangeAsItsValueIsWrittenEndsThere) {
    for (const char* kind : {"edit", "number edit", "combo box"})
        for (const char* how : {"text", "Enter", "leaving"}) {
            SCOPED_TRACE(std::string(kind) + ", " + how);
            const std::string k(kind), h(how);
            const bool number = k == "number edit";
            const String field = number ? u"Qty"_S : u"Name"_S;
            T->First();
            TCustomDBEditVz* e = number ? static_cast<TCustomDBEditVz*>(New<TDBNumberEditVz>(Form))
                                 : k == "combo box" ? static_cast<TCustomDBEditVz*>(New<TDBComboBoxVz>(Form))
                                                    : New<TDBEditVz>(Form);
            e->SetParent(Form);
            e->SetBounds(10, 70, 150, 22);
            e->SetDataSource(Src);
            e->SetDataField(field);
            TWeakRef<TCustomDBEditVz> alive(e);
            int writes = 0;
            T->FieldByName(field)->OnChange = [&](TField*) {
                ++writes;
                if (alive) alive->Free();
            };
            if (h == "text") {
                e->SetText(number ? u"9"_S : u"Сидоров"_S);
            } else {
                e->SetFocus();
                Application->ProcessMessages();
                SendKeyToWindow(e->Handle(), Qt::Key_End);
                SendKeyToWindow(e->Handle(), 0, Qt::NoModifier, number ? u"1"_S : u"а"_S);
                if (h == "Enter")
                    SendKeyToWindow(e->Handle(), Qt::Key_Return, Qt::NoModifier, u"\r"_S);
                else
                    Other->SetFocus();
            }
            Application->ProcessMessages();
            T->FieldByName(field)->OnChange = nullptr;
            EXPECT_FALSE(alive);
            EXPECT_EQ(writes, 1);
            const String written = h == "text" ? (number ? u"9"_S : u"Сидоров"_S) : (number ? u"51"_S : u"Иванова"_S);
            EXPECT_EQ(T->FieldByName(field)->AsString(), written);
            T->Cancel();
        }
}

// A write the field refuses whose handler frees the editor first (it closes the editor's window):
// the refusal goes on to the caller and the freed editor is not read back.
TEST_F(DBEdit, AnEditorFreedByTheFieldThatRefusesItsValueReportsTheRefusal) {
    for (const char* how : {"value", "text", "undo"}) {
        SCOPED_TRACE(how);
        const std::string h(how);
        T->First();
        auto* e = New<TDBEditVz>(Form);
        e->SetParent(Form);
        e->SetBounds(10, 70, 150, 22);
        e->SetDataSource(Src);
        e->SetDataField(u"Name"_S);
        TWeakRef<TCustomDBEditVz> alive(e);
        T->FieldByName(u"Name"_S)->OnValidate = [&](TField*) {
            if (alive) alive->Free();
            throw Exception(u"Недопустимое значение"_S);
        };
        String thrown;
        try {
            if (h == "value")
                e->SetValue(Variant(u"Сидоров"_S));
            else if (h == "text")
                e->SetText(u"Сидоров"_S);
            else
                e->Undo();
        } catch (const Exception& E) {
            thrown = E.Message();
        }
        T->FieldByName(u"Name"_S)->OnValidate = nullptr;
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        EXPECT_EQ(thrown, u"Недопустимое значение"_S);
        if (T->State() != dsBrowse) T->Cancel();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
    }
}

}  // namespace

// What the editor is bound through goes while text typed for it is pending: the field freed or the
// data source freed. Nothing is written elsewhere, leaving the editor
// raises nothing and a later record is untouched.
TEST_F(DBEdit, TextPendingForAFieldThatGoesIsWrittenNowhere) {
    struct Case {
        const char* Name;
        std::function<void()> Meanwhile;
    } Cases[] = {
        {"the field freed", [&] { T->FieldByName(u"Name"_S)->Free(); }},
        {"the source freed", [&] { FreeAndNil(Src); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TScriptedResponder resp;
        TResponderScope scope(&resp);
        Bind(u"Name"_S);
        Ed->SetFocus();
        Application->ProcessMessages();
        Type(u"Сидоров"_S);
        ASSERT_EQ(T->State(), dsEdit);
        C.Meanwhile();
        Application->ProcessMessages();
        Type(u"а"_S);
        Other->SetFocus();
        Application->ProcessMessages();
        Ed->Repaint();
        if (T->State() != dsBrowse) T->Post();
        T->First();
        if (TField* f = T->FindField(u"Name"_S)) {
            EXPECT_EQ(f->AsString(), u"Иванов"_S);
        }
        EXPECT_EQ(T->FieldByName(u"Qty"_S)->AsInteger(), 5);
        for (const auto& c : resp.Calls()) ADD_FAILURE() << c.Text.toStdString();
    }
}

// The editor switched to another field, or another source, while text typed for the first is
// pending: the text is written into neither, and the editor shows what it is bound to now.
TEST_F(DBEdit, TextPendingWhenTheBindingSwitchesIsWrittenNowhere) {
    auto* other = New<TMemTableVz>(Form);
    other->FieldDefs()->Add(u"Name"_S, ftString, 20);
    other->CreateDataSet();
    other->AppendRecord({Variant(u"Кузнецов"_S)});
    other->First();
    auto* otherSrc = New<TDataSource>(Form);
    otherSrc->SetDataSet(other);
    struct Case {
        const char* Name;
        std::function<void()> Switch;
        std::function<String()> Shown;
    } Cases[] = {
        {"another field", [&] { Ed->SetDataField(u"Qty"_S); }, [&] { return T->FieldByName(u"Qty"_S)->Text(); }},
        {"another source", [&] { Ed->SetDataSource(otherSrc); }, [&] { return other->FieldByName(u"Name"_S)->Text(); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TScriptedResponder resp;
        TResponderScope scope(&resp);
        Bind(u"Name"_S);
        Ed->SetFocus();
        Application->ProcessMessages();
        Type(u"Сидоров"_S);
        ASSERT_EQ(T->State(), dsEdit);
        C.Switch();
        Application->ProcessMessages();
        EXPECT_EQ(Ed->Text(), C.Shown());
        Other->SetFocus();
        Application->ProcessMessages();
        if (T->State() != dsBrowse) T->Post();
        if (other->State() != dsBrowse) other->Post();
        T->First();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
        EXPECT_EQ(T->FieldByName(u"Qty"_S)->AsInteger(), 5);
        EXPECT_EQ(other->FieldByName(u"Name"_S)->AsString(), u"Кузнецов"_S);
        for (const auto& c : resp.Calls()) ADD_FAILURE() << c.Text.toStdString();
    }
}

// Text typed while the data set or the field changes around the record still being edited (a
// field's setting, the controls disabled and enabled, a new sort order, the editor or its link made
// read-only): the text stays in the editor and is written when the editor is left.
TEST_F(DBEdit, TextTypedStaysWhileTheRecordIsStillEdited) {
    struct Case {
        const char* Name;
        std::function<void()> Meanwhile;
    } Cases[] = {
        {"the field's label changed", [&] { T->FieldByName(u"Name"_S)->SetDisplayLabel(u"Фамилия"_S); }},
        {"the controls disabled and enabled", [&] { T->DisableControls(); T->EnableControls(); }},
        {"a new sort order", [&] { T->SetSortOrder(u"Qty DESC"_S); }},
        {"the editor made read-only", [&] { Ed->SetReadOnly(true); }},
        {"the link made read-only", [&] { Ed->DataLink()->SetReadOnly(true); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TScriptedResponder resp;
        TResponderScope scope(&resp);
        Bind(u"Name"_S);
        Ed->SetFocus();
        Application->ProcessMessages();
        Type(u"Сидоров"_S);
        ASSERT_EQ(T->State(), dsEdit);
        C.Meanwhile();
        Application->ProcessMessages();
        EXPECT_EQ(Ed->Text(), u"Сидоров"_S);
        Other->SetFocus();
        Application->ProcessMessages();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Сидоров"_S);
        EXPECT_EQ(T->FieldByName(u"Qty"_S)->AsInteger(), 5);
        for (const auto& c : resp.Calls()) ADD_FAILURE() << c.Text.toStdString();
    }
}

// The field made read-only while text typed for it is pending: the text was typed while the field
// was writable, so it goes into the record before the switch; the editor keeps it and takes no
// more keys, and leaving it writes nothing more. Made writable again, the field takes new text.
TEST_F(DBEdit, TextTypedBeforeAFieldIsMadeReadOnlyIsWrittenFirst) {
    Bind(u"Name"_S);
    TField* name = T->FieldByName(u"Name"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"Сидоров"_S);
    name->SetReadOnly(true);
    Application->ProcessMessages();
    EXPECT_EQ(name->AsString(), u"Сидоров"_S);
    EXPECT_EQ(Ed->Text(), u"Сидоров"_S);
    Type(u"а"_S);
    EXPECT_EQ(Ed->Text(), u"Сидоров"_S);
    EXPECT_NO_THROW(Other->SetFocus());
    Application->ProcessMessages();
    EXPECT_EQ(name->AsString(), u"Сидоров"_S);

    name->SetReadOnly(false);
    Ed->SetFocus();
    Application->ProcessMessages();
    Type(u"Орлов"_S);
    name->SetReadOnly(true);
    name->SetReadOnly(false);
    Type(u"а"_S);
    EXPECT_EQ(Ed->Text(), u"Орлова"_S);
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(name->AsString(), u"Орлова"_S);
}

// A form that drops an editor from the editor's own OnChange (the value shown tells the editor is
// not wanted any more): the data change that made the editor show a new value ends with the editor
// gone, whether the record moved or the field was set by code, and the dataset and its other
// controls go on working.
TEST_F(DBEdit, AnEditorFreedByItsOnChangeAsTheDataChangesEndsThere) {
    auto* t = New<TMemTableVz>(Form);
    t->FieldDefs()->Add(u"Name"_S, ftString, 20);
    t->FieldDefs()->Add(u"Qty"_S, ftInteger);
    t->FieldDefs()->Add(u"Day"_S, ftDate);
    t->CreateDataSet();
    t->AppendRecord({Variant(u"Иванов"_S), Variant(5), Variant(TDateTime(EncodeDate(2024, 3, 1)))});
    t->AppendRecord({Variant(u"Петров"_S), Variant(7), Variant(TDateTime(EncodeDate(2024, 4, 2)))});
    auto* src = New<TDataSource>(Form);
    src->SetDataSet(t);
    Other->SetDataSource(src);
    Other->SetDataField(u"Name"_S);
    struct Kind {
        const char* Name;
        std::function<TCustomDBEditVz*()> Make;
        const char16_t* Field;
        std::function<void()> SetByCode;
    } Kinds[] = {
        {"edit", [&] { return static_cast<TCustomDBEditVz*>(New<TDBEditVz>(Form)); }, u"Name",
         [&] { t->FieldByName(u"Name"_S)->SetAsString(t->FieldByName(u"Name"_S)->AsString() + u"а"_S); }},
        {"combo", [&] { return static_cast<TCustomDBEditVz*>(New<TDBComboBoxVz>(Form)); }, u"Name",
         [&] { t->FieldByName(u"Name"_S)->SetAsString(t->FieldByName(u"Name"_S)->AsString() + u"а"_S); }},
        {"number edit", [&] { return static_cast<TCustomDBEditVz*>(New<TDBNumberEditVz>(Form)); }, u"Qty",
         [&] { t->FieldByName(u"Qty"_S)->SetAsInteger(t->FieldByName(u"Qty"_S)->AsInteger() + 1); }},
        {"date edit", [&] { return static_cast<TCustomDBEditVz*>(New<TDBDateTimeEditVz>(Form)); }, u"Day",
         [&] { t->FieldByName(u"Day"_S)->SetAsDateTime(t->FieldByName(u"Day"_S)->AsDateTime() + 1); }},
    };
    for (const Kind& K : Kinds) {
        for (const bool byCode : {false, true}) {
            SCOPED_TRACE(std::string(K.Name) + (byCode ? ", the field set by code" : ", the record moved"));
            t->First();
            TCustomDBEditVz* e = K.Make();
            e->SetParent(Form);
            e->SetBounds(10, 70, 150, 22);
            e->SetDataSource(src);
            e->SetDataField(String::fromUtf16(K.Field));
            ASSERT_FALSE(e->Text().isEmpty());
            TWeakRef<TCustomDBEditVz> alive(e);
            int changes = 0;
            e->OnChange = [&changes, e](TObject*) {
                ++changes;
                e->Free();
            };
            if (byCode) {
                t->Edit();
                K.SetByCode();
                t->Post();
            } else {
                t->Next();
            }
            Application->ProcessMessages();
            EXPECT_FALSE(alive);
            EXPECT_EQ(changes, 1);
            EXPECT_EQ(Other->Text(), t->FieldByName(u"Name"_S)->AsString());
            t->Cancel();
            t->Last();
            t->First();
            EXPECT_EQ(Other->Text(), t->FieldByName(u"Name"_S)->AsString());
        }
    }
}

// An editor freed by its own OnExit or OnEnter as the user moves on (a form that drops the editor
// once it is left, or finds it unwanted as it is entered): the focus goes where the user sent it.
TEST_F(DBEdit, AnEditorFreedByItsOnExitOrOnEnterLetsTheFocusGoOn) {
    for (const bool onExit : {true, false}) {
        SCOPED_TRACE(onExit ? "OnExit" : "OnEnter");
        TearDown();
        SetUp();
        Bind(u"Name"_S);
        auto* third = New<TDBEditVz>(Form);
        third->SetParent(Form);
        third->SetBounds(10, 70, 150, 22);
        TWeakRef<TDBEditVz> alive(Ed);
        TDBEditVz* e = Ed;
        if (onExit) {
            Ed->SetFocus();
            Application->ProcessMessages();
            Type(u"Сидоров"_S);
            Ed->OnExit = [e](TObject*) { e->Free(); };
            third->SetFocus();
        } else {
            Ed->OnEnter = [e](TObject*) { e->Free(); };
            Ed->SetFocus();
        }
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        Ed = nullptr;
        if (onExit) {
            EXPECT_EQ(Form->ActiveControl(), third);
        }
        // The form goes on: the focus moves again and the record can be moved.
        Other->SetFocus();
        Application->ProcessMessages();
        EXPECT_EQ(Form->ActiveControl(), Other);
        if (T->State() != dsBrowse) T->Cancel();
        T->Next();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Петров"_S);
    }
}

// The editor's own text shown anew (Esc takes typing back, entering shows the edit text, leaving the
// display text) fires its OnChange, whose handler frees the editor: the key or the focus change ends
// there, the record keeps its value and the form goes on.
TEST_F(DBEdit, AnEditorFreedByItsOnChangeAsItsTextIsShownAnewEndsThere) {
    enum TWhen { Esc, Entering, Leaving };
    for (const TWhen when : {Esc, Entering, Leaving}) {
        SCOPED_TRACE(when == Esc ? "Esc" : when == Entering ? "entering" : "leaving");
        TearDown();
        SetUp();
        auto* qty = static_cast<TNumericField*>(T->FieldByName(u"Qty"_S));
        qty->SetDisplayFormat(u"000"_S);
        qty->SetEditFormat(u"0"_S);
        Bind(u"Qty"_S);
        ASSERT_EQ(Ed->Text(), u"005"_S);
        if (when != Entering) {
            Ed->SetFocus();
            Application->ProcessMessages();
            ASSERT_EQ(Ed->Text(), u"5"_S);
        }
        if (when == Esc) {
            Ed->SelectAll();
            Type(u"8"_S);
        }
        TWeakRef<TDBEditVz> alive(Ed);
        int changes = 0;
        TDBEditVz* e = Ed;
        Ed->OnChange = [&changes, e](TObject*) {
            ++changes;
            e->Free();
        };
        switch (when) {
        case Esc: SendKeyToWindow(Ed->Handle(), Qt::Key_Escape); break;
        case Entering: Ed->SetFocus(); break;
        case Leaving: Other->SetFocus(); break;
        }
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        EXPECT_EQ(changes, 1);
        Ed = nullptr;
        if (T->State() != dsBrowse) T->Cancel();
        EXPECT_EQ(qty->AsInteger(), 5);
        Other->SetFocus();
        Application->ProcessMessages();
        EXPECT_EQ(Form->ActiveControl(), Other);
    }
}

namespace {
// Text typed and not yet written survives a change that makes the editor a window of another
// kind (word wrap, a password character, flat): it stays shown and modified and is written on
// leaving.
TEST_F(DBEdit, TypedTextSurvivesTheWindowBeingMadeAnew) {
    const std::pair<const char*, std::function<void(TDBEditVz*)>> changes[] = {
        {"word wrap on", [](TDBEditVz* E) { E->SetWordWrap(true); }},
        {"a password character", [](TDBEditVz* E) { E->SetPasswordChar(u'*'); }},
        {"flat", [](TDBEditVz* E) { E->SetFlat(true); }},
        {"an alignment", [](TDBEditVz* E) { E->SetAlignment(taRightJustify); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        Bind(u"Name"_S);
        Ed->SetFocus();
        Application->ProcessMessages();
        Type(u"Сидоров"_S);
        ASSERT_EQ(Ed->Text(), u"Сидоров"_S);
        change(Ed);
        Application->ProcessMessages();
        EXPECT_EQ(Ed->Text(), u"Сидоров"_S);
        EXPECT_TRUE(Ed->Modified());
        EXPECT_EQ(T->State(), dsEdit);
        EXPECT_TRUE(Ed->TWinControl::Focused());
        Type(u"а"_S);
        EXPECT_EQ(Ed->Text(), u"Сидорова"_S);
        Other->SetFocus();
        Application->ProcessMessages();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Сидорова"_S);
    }
}
}  // namespace

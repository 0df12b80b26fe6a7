// The data-aware rich edit over an in-memory dataset and the rich-text editor window: what loads as
// RTF and what as plain text, placeholders that never reach the blob, typing that starts an edit,
// the modal editor writing back, and rich text with Cyrillic, bold and colour stored as RTF that
// the client's reader and an independent Python reader read the same.
#include "grid/base/buttonsvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/editors/dbricheditvz.h"
#include "grid/axis/editbuttonsvz.h"
#include "grid/editors/memoeditwinvz.h"
#include "grid/editors/richeditformvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/comctrls.h"
#include "platform/gui/cursors.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/rtf.h"
#include "platform/rtl/rtlmath.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QWidget>

namespace {

using namespace sdelka::test;

const String SampleRtf =
    u"{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;}"
    "\\f0\\fs20 \\'cf\\'f0\\'e8\\b \\cf1 \\'ea\\'e0\\'e7\\b0\\cf0  \\'b9 5}"_S;

// The runs of one format of a document as the client's reader gives them, in rtfruns.py's form.
String RunsOf(const QTextDocument& Doc) {
    struct Run {
        String Text;
        bool Bold;
        String Colour;
    };
    std::vector<Run> runs;
    for (QTextBlock b = Doc.begin(); b.isValid(); b = b.next()) {
        if (b != Doc.begin()) runs.back().Text += u"\n"_S;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat c = f.charFormat();
            const bool bold = c.fontWeight() > QFont::Medium;
            const String colour = c.hasProperty(QTextFormat::ForegroundBrush) && c.foreground().style() != Qt::NoBrush
                                      ? c.foreground().color().name()
                                      : u"auto"_S;
            if (!runs.empty() && runs.back().Bold == bold && runs.back().Colour == colour)
                runs.back().Text += f.text();
            else
                runs.push_back({f.text(), bold, colour});
        }
    }
    String out;
    for (const Run& r : runs)
        out += String(r.Text).replace(u"\n"_S, u"\\n"_S) + u"\t"_S + (r.Bold ? u"b"_S : u"-"_S) + u"\t"_S + r.Colour +
               u"\n"_S;
    return out;
}

String PythonRuns(const String& Rtf) {
    QTemporaryDir dir;
    const String file = dir.filePath(u"text.rtf"_S);
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(Rtf.toLatin1());
    f.close();
    const QByteArray root = qgetenv("SDELKA_SOURCE_DIR");
    const String script = !root.isEmpty() ? QString::fromLocal8Bit(root) + u"/tests/grid/editors/rtfruns.py"_S
                                          : QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + u"/rtfruns.py"_S;
    const TRun run = RunTool(u"python3"_S, {script, file});
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    return QString::fromUtf8(run.Out);
}

class DBRichEdit : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 400, 200);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"id"_S, ftInteger);
        T->FieldDefs()->Add(u"Note"_S, ftWideMemo);
        T->CreateDataSet();
        T->AppendRecord({Variant(1), Variant(SampleRtf)});
        T->AppendRecord({Variant(2), Variant(u" {\\rtf1 не RTF}"_S)});
        T->AppendRecord({Variant(3), Variant(u"{urtf1\\ansi Hello}"_S)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Ed = New<TDBRichEditVz>(Form);
        Ed->SetParent(Form);
        Ed->SetBounds(10, 10, 300, 100);
        Other = New<TEdit>(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 150, 100, 22);
        Form->Show();
        Other->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    void Bind() {
        Ed->SetDataSource(Src);
        Ed->SetDataField(u"Note"_S);
    }
    String Note() const { return T->FieldByName(u"Note"_S)->AsString(); }

    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBRichEditVz* Ed = nullptr;
    TEdit* Other = nullptr;
};

TEST_F(DBRichEdit, RtfLoadsAsRtfAndAnythingElseAsPlainText) {
    Bind();
    EXPECT_TRUE(Ed->MemoLoaded());
    EXPECT_EQ(Ed->Text(), u"Приказ № 5"_S);
    EXPECT_EQ(RunsOf(*Ed->Document()), u"При\t-\tauto\nказ\tb\t#ff0000\n № 5\t-\tauto\n"_S);
    T->Next();  // a blank before "{\rtf": plain text
    EXPECT_EQ(Ed->Text(), u" {\\rtf1 не RTF}"_S);
    T->Next();  // "{urtf" is RTF too
    EXPECT_EQ(Ed->Text(), u"Hello"_S);
    EXPECT_TRUE(Ed->EditButtons()->Count() == 0);
}

TEST_F(DBRichEdit, APlaceholderIsShownButNeverWrittenBack) {
    Ed->SetAutoDisplay(false);
    Bind();
    EXPECT_FALSE(Ed->MemoLoaded());
    EXPECT_EQ(Ed->Text(), u"(Note)"_S);
    // Editing and posting the record leaves the blob as it was.
    Ed->SetFocus();
    T->Edit();
    T->FieldByName(u"id"_S)->SetAsInteger(10);
    Other->SetFocus();
    T->Post();
    EXPECT_EQ(Note(), SampleRtf);
    // Typing is refused until the user loads the field with Enter.
    Ed->SetFocus();
    SendKeyToWindow(Ed->Handle(), 0, Qt::NoModifier, u"x"_S);
    EXPECT_EQ(T->State(), dsBrowse);
    SendKeyToWindow(Ed->Handle(), Qt::Key_Return, Qt::NoModifier, u"\r"_S);
    EXPECT_TRUE(Ed->MemoLoaded());
    EXPECT_EQ(Ed->Text(), u"Приказ № 5"_S);
    // The next record shows its label again until a double click loads it.
    T->Next();
    EXPECT_FALSE(Ed->MemoLoaded());
    EXPECT_EQ(Ed->Text(), u"(Note)"_S);
    sdelka::test::Click(Ed, QPointF(20, 20), true);
    EXPECT_TRUE(Ed->MemoLoaded());
    EXPECT_EQ(Ed->Text(), u" {\\rtf1 не RTF}"_S);
    EXPECT_EQ(T->State(), dsBrowse);
}

// A text the control has no room for shows the reason instead and is never written back.
TEST_F(DBRichEdit, ATextTooLargeForTheControlShowsWhyAndStaysUnloaded) {
    int refusals = 1;
    Ed->OnChange = [&](TObject*) {
        if (refusals > 0 && Ed->Text() == u"Приказ № 5"_S) {
            --refusals;
            throw EOutOfResources(u"Текст слишком велик"_S);
        }
    };
    Bind();
    EXPECT_FALSE(Ed->MemoLoaded());
    EXPECT_EQ(Ed->Text(), u"(Текст слишком велик)"_S);
    Ed->SetFocus();
    T->Edit();
    T->FieldByName(u"id"_S)->SetAsInteger(10);
    Other->SetFocus();
    T->Post();
    EXPECT_EQ(Note(), SampleRtf);
}

TEST_F(DBRichEdit, TypingStartsAnEditWithoutReloadingAndLeavingWritesRtf) {
    Bind();
    Ed->SetFocus();
    Ed->SetSelStart(Ed->GetTextLen());
    SendKeyToWindow(Ed->Handle(), 0, Qt::NoModifier, u"!"_S);
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(Ed->Text(), u"Приказ № 5!"_S);  // the blob was not reloaded over the typing
    Other->SetFocus();
    T->Post();
    EXPECT_TRUE(IsRtf(Note()));
    EXPECT_EQ(RtfToPlainText(Note().toLatin1()), u"Приказ № 5!"_S);
}

// A new window (the form re-made, a border changed) shows the same formatted text, unbound or
// in the middle of an edit, and puts its buttons back.
TEST_F(DBRichEdit, ANewWindowKeepsTheFormattedTextAndTheButtons) {
    Ed->EditButtons()->Add()->SetStyle(ebsEllipsisVz);
    for (bool bound : {false, true}) {
        SCOPED_TRACE(bound);
        if (bound) {
            Bind();
            Ed->SetFocus();
            Ed->SetSelStart(Ed->GetTextLen());
            SendKeyToWindow(Ed->Handle(), 0, Qt::NoModifier, u"!"_S);
            ASSERT_EQ(T->State(), dsEdit);
        } else {
            Ed->SetRtfText(SampleRtf);
        }
        const String runs = RunsOf(*Ed->Document());
        const String text = Ed->Text();
        QWidget* before = Ed->Handle();
        Ed->RecreateWnd();
        ASSERT_NE(Ed->Handle(), before);
        EXPECT_EQ(Ed->Text(), text);
        EXPECT_EQ(RunsOf(*Ed->Document()), runs);
        EXPECT_TRUE(Ed->ButtonsBox()->Visible());
        EXPECT_GT(Ed->ButtonsWidth(), 0);
    }
    EXPECT_EQ(T->State(), dsEdit);
    Other->SetFocus();
    T->Post();
    EXPECT_EQ(RtfToPlainText(Note().toLatin1()), u"Приказ № 5!"_S);
}

// With AutoDisplay off the control shows "(Note)" until the blob is loaded; the modal editor opened
// from it edits the stored text, and OK without a change leaves that text in the field.
TEST_F(DBRichEdit, TheModalEditorEditsTheStoredTextNotThePlaceholder) {
    Ed->SetAutoDisplay(false);
    Bind();
    ASSERT_EQ(Ed->Text(), u"(Note)"_S);
    TScriptedResponder resp;
    SetResponder(&resp);
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetStyle(ebsEllipsisVz);
    String edited;
    resp.AnswerModal([&edited](TCustomForm* F) {
        auto* win = static_cast<TRichEditWinVz*>(F);
        edited = win->Editor()->Text();
        win->OKButton()->Click();
    });
    Ed->ButtonsBox()->Entry(0).EditButtonControl->Click();
    SetResponder(nullptr);
    EXPECT_EQ(edited, u"Приказ № 5"_S);
    EXPECT_EQ(Ed->Text(), u"Приказ № 5"_S);
    if (T->State() != dsBrowse) T->Post();
    EXPECT_EQ(RtfToPlainText(Note().toLatin1()), u"Приказ № 5"_S);
}

// The modal editor of a read-only control shows the text read-only and cannot write it; the shared
// window is editable again for a writable control, whatever it was last time.
TEST_F(DBRichEdit, TheModalEditorOfAReadOnlyControlCannotWrite) {
    Bind();
    TScriptedResponder resp;
    SetResponder(&resp);
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetStyle(ebsEllipsisVz);
    for (const bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read-only" : "writable");
        Ed->SetReadOnly(readOnly);
        resp.AnswerModal([readOnly](TCustomForm* F) {
            auto* win = static_cast<TRichEditWinVz*>(F);
            EXPECT_EQ(win->Editor()->Text(), u"Приказ № 5"_S);
            EXPECT_EQ(win->OKButton()->Enabled(), !readOnly);
            EXPECT_EQ(win->Editor()->ReadOnly(), readOnly);
            win->Editor()->SetText(u"Приказ № 6"_S);
            win->SetModalResult(mrOk);
        });
        Ed->ButtonsBox()->Entry(0).EditButtonControl->Click();
        EXPECT_EQ(T->State(), readOnly ? dsBrowse : dsEdit);
        if (T->State() != dsBrowse) T->Cancel();
    }
    SetResponder(nullptr);
}

TEST_F(DBRichEdit, TheModalEditorWritesBackOnOkAndLeavesTheTextOnCancel) {
    Bind();
    TScriptedResponder resp;
    SetResponder(&resp);
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetStyle(ebsEllipsisVz);
    ASSERT_EQ(Ed->ButtonsBox()->ButtonsCount(), 1);
    TEditButtonControlVz* control = Ed->ButtonsBox()->Entry(0).EditButtonControl;
    EXPECT_TRUE(Ed->ButtonsBox()->Visible());
    EXPECT_TRUE(b->DefaultAction());
    const TRect r = Ed->GetButtonsRect();
    EXPECT_EQ(r.Right, Ed->ClientWidth());

    resp.AnswerModal([](TCustomForm* F) {
        auto* win = static_cast<TRichEditWinVz*>(F);
        EXPECT_EQ(win->Editor()->Text(), u"Приказ № 5"_S);
        win->Editor()->SetText(u"отменено"_S);
        win->CancelButton()->Click();
    });
    control->Click();
    EXPECT_EQ(Ed->Text(), u"Приказ № 5"_S);
    EXPECT_EQ(T->State(), dsBrowse);

    // OK: Cyrillic in bold red, the rest plain, typed into the window's editor with its tool bar.
    resp.AnswerModal([](TCustomForm* F) {
        auto* win = static_cast<TRichEditWinVz*>(F);
        TRichEdit* e = win->Editor();
        e->SetText(u"Смена: норма выполнена"_S);
        e->SetSelStart(7);
        e->SetSelLength(5);
        win->BoldButton()->Click();
        e->SelAttributes()->SetColor(clRed);
        e->SetSelStart(0);
        e->SetSelLength(0);
        win->SelectionChange(nullptr);
        EXPECT_FALSE(win->BoldButton()->Down());
        e->SetSelStart(8);
        win->SelectionChange(nullptr);
        EXPECT_TRUE(win->BoldButton()->Down());
        EXPECT_EQ(win->StatusBar()->Panels()->Items(1)->Text(), u"Line:   1   Col:   9"_S);
        if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
            win->Handle()->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(u"richeditwin.png"_S));
        win->OKButton()->Click();
    });
    control->Click();
    SetResponder(nullptr);
    EXPECT_EQ(T->State(), dsEdit);  // written into the field; nothing posts it
    T->Post();

    const String stored = Note();
    ASSERT_TRUE(IsRtf(stored));
    QTextDocument doc;
    RtfToDocument(stored.toLatin1(), doc);
    const String expected = u"Смена: \t-\tauto\nнорма\tb\t#ff0000\n выполнена\t-\tauto\n"_S;
    EXPECT_EQ(RunsOf(doc), expected);
    EXPECT_EQ(PythonRuns(stored), expected);
}

// The control's text put in anew (the record moves, the modal editor's OK writes its text back)
// fires its OnChange, whose handler frees the control: the load or the write ends there, and no
// other record takes anything.
TEST_F(DBRichEdit, AControlFreedByItsOnChangeAsItsTextIsPutInEndsThere) {
    for (const bool byEditor : {false, true}) {
        SCOPED_TRACE(byEditor ? "the modal editor's OK" : "the record moves");
        TearDown();
        SetUp();
        Bind();
        TScriptedResponder resp;
        SetResponder(&resp);
        TEditButtonVz* b = Ed->EditButtons()->Add();
        b->SetStyle(ebsEllipsisVz);
        TEditButtonControlVz* control = Ed->ButtonsBox()->Entry(0).EditButtonControl;
        TWeakRef<TDBRichEditVz> alive(Ed);
        int changes = 0;
        TDBRichEditVz* e = Ed;
        Ed->OnChange = [&changes, e](TObject*) {
            ++changes;
            e->Free();
        };
        if (byEditor) {
            resp.AnswerModal([](TCustomForm* F) {
                auto* win = static_cast<TRichEditWinVz*>(F);
                win->Editor()->SetText(u"отменено"_S);
                win->OKButton()->Click();
            });
            control->Click();
        } else {
            T->Next();
        }
        SetResponder(nullptr);
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        EXPECT_EQ(changes, 1);
        Ed = nullptr;
        if (T->State() != dsBrowse) T->Cancel();
        T->First();
        EXPECT_EQ(Note(), SampleRtf);
    }
}

// A text put in by the program that the field refuses, whose handler frees the control first: the
// refusal goes on to the caller and the freed control is not read back.
TEST_F(DBRichEdit, AControlFreedByTheFieldThatRefusesItsTextReportsTheRefusal) {
    Bind();
    TWeakRef<TDBRichEditVz> alive(Ed);
    T->FieldByName(u"Note"_S)->OnValidate = [&](TField*) {
        if (alive) alive->Free();
        throw Exception(u"Недопустимый текст"_S);
    };
    String thrown;
    try {
        Ed->SetRtfText(u"{\\rtf1 новый}"_S);
    } catch (const Exception& E) {
        thrown = E.Message();
    }
    T->FieldByName(u"Note"_S)->OnValidate = nullptr;
    Application->ProcessMessages();
    EXPECT_FALSE(alive);
    Ed = nullptr;
    EXPECT_EQ(thrown, u"Недопустимый текст"_S);
    if (T->State() != dsBrowse) T->Cancel();
    EXPECT_EQ(Note(), SampleRtf);
}

// The ellipsis of one control while the shared window is still dropped down for another: the
// drop-down ends first, cancelled and heard once, writing nothing; the modal editor then edits the
// second control's text, not what was typed into the drop-down, and writes it back on OK.
TEST_F(DBRichEdit, TheModalEditorEndsAnOpenDropDownOfTheSharedWindowFirst) {
    Bind();
    Ed->EditButtons()->Add()->SetStyle(ebsDropDownVz);
    int closes = 0;
    bool accepted = true;
    Ed->OnCloseDropDownForm = [&closes, &accepted](TWinControl*, TEditButtonVz*, bool Accept, TCustomForm*,
                                                   TDynVarsVz*) {
        ++closes;
        accepted = Accept;
    };
    auto* second = New<TDBRichEditVz>(Form);
    second->SetParent(Form);
    second->SetBounds(10, 120, 300, 60);
    second->SetRtfText(u"своё"_S);
    second->EditButtons()->Add()->SetStyle(ebsEllipsisVz);
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    bool repeat = false, handled = false;
    Ed->ButtonsBox()->OnDown(Ed->ButtonsBox()->Entry(0).EditButtonControl, true, repeat, handled);
    Application->ProcessMessages();
    ASSERT_TRUE(win->Visible());
    win->Editor()->SetText(u"выпадающее"_S);
    TScriptedResponder resp;
    SetResponder(&resp);
    String seen;
    resp.AnswerModal([&seen](TCustomForm* F) {
        auto* w = static_cast<TRichEditWinVz*>(F);
        seen = w->Editor()->Text();
        w->Editor()->SetText(u"модальное"_S);
        w->OKButton()->Click();
    });
    second->ButtonsBox()->Entry(0).EditButtonControl->Click();
    SetResponder(nullptr);
    Application->ProcessMessages();
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(seen, u"своё"_S);
    EXPECT_FALSE(win->Visible());
    EXPECT_EQ(second->Text(), u"модальное"_S);
    EXPECT_EQ(Ed->Text(), u"Приказ № 5"_S);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(Note(), SampleRtf);
}

// The modal editor edits the text of the record current when it opened: when the data moves or
// goes while it is open, OK writes into no record and leaves nothing in edit.
TEST_F(DBRichEdit, TheModalEditorsTextLandsOnlyInTheRecordItWasTakenFrom) {
    struct Case {
        const char* Name;
        std::function<void()> Meanwhile;
    };
    const Case cases[] = {
        {"the next record", [this] { T->Next(); }},
        {"the data set closed", [this] { T->Close(); }},
        {"the data set freed", [this] { FreeAndNil(T); }},
        {"the control bound to no field", [this] { Ed->SetDataField(String()); }},
        {"the control freed", [this] { FreeAndNil(Ed); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        Bind();
        TEditButtonVz* b = Ed->EditButtons()->Add();
        b->SetStyle(ebsEllipsisVz);
        TScriptedResponder resp;
        SetResponder(&resp);
        resp.AnswerModal([&](TCustomForm* F) {
            auto* win = static_cast<TRichEditWinVz*>(F);
            c.Meanwhile();
            win->Editor()->SetText(u"чужое"_S);
            win->OKButton()->Click();
        });
        // Called as the button's click calls it: a control freed meanwhile takes its buttons along.
        bool handled = false;
        EXPECT_NO_THROW(DefaultDBRichEditVzButtonAction(Ed, b, Ed->ButtonsBox()->Entry(0).EditButtonControl,
                                                        handled, false));
        EXPECT_TRUE(handled);
        SetResponder(nullptr);
        if (!T || !T->Active()) continue;
        EXPECT_EQ(T->State(), dsBrowse);
        for (T->First(); !T->Eof(); T->Next()) EXPECT_NE(RtfToPlainText(Note().toLatin1()), u"чужое"_S);
    }
}

// A drop-down button opens the shared editor window under the control with the field's text; OK
// writes the edited text back into the field in RTF and posts the edit it started, Cancel leaves it.
TEST_F(DBRichEdit, TheDropDownEditorWindowTakesTheFieldAndWritesItBackOnOk) {
    Bind();
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetStyle(ebsDropDownVz);
    TEditButtonControlVz* control = Ed->ButtonsBox()->Entry(0).EditButtonControl;
    ASSERT_NE(control, nullptr);
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        bool repeat = false, handled = false;
        Ed->ButtonsBox()->OnDown(control, true, repeat, handled);
        Application->ProcessMessages();
        ASSERT_TRUE(handled);
        ASSERT_TRUE(win->Visible());
        EXPECT_EQ(win->Editor()->Text(), u"Приказ № 5"_S);
        win->Editor()->SetText(u"Приказ № 6"_S);
        (ok ? win->OKButton() : win->CancelButton())->Click();
        Application->ProcessMessages();
        EXPECT_FALSE(win->Visible());
        EXPECT_FALSE(control->AlwaysDown());
        EXPECT_EQ(Ed->Text(), ok ? u"Приказ № 6"_S : u"Приказ № 5"_S);
        EXPECT_EQ(T->State(), dsBrowse) << "an edit the drop-down started is posted";
        EXPECT_EQ(RtfToPlainText(Note().toLatin1()), ok ? u"Приказ № 6"_S : u"Приказ № 5"_S);
    }
    EXPECT_TRUE(IsRtf(Note()));
    EXPECT_EQ(RtfToPlainText(Note().toLatin1()), u"Приказ № 6"_S);
}

// The editor window as it shows: the text area takes the focus (what the user types goes into the
// text, not into the tool bar's font box), and new text in an empty window is written in the
// framework's default font, in a window that holds text in the font of its selection.
TEST_F(DBRichEdit, TheEditorWindowShowsWithItsTextAreaFocusedAndTypingInTheRightFont) {
    Bind();
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetStyle(ebsDropDownVz);
    TEditButtonControlVz* control = Ed->ButtonsBox()->Entry(0).EditButtonControl;
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "an empty note" : "a note with text");
        if (empty) {
            T->Edit();
            T->FieldByName(u"Note"_S)->Clear();
            T->Post();
        }
        Ed->SetFocus();
        Application->ProcessMessages();
        bool repeat = false, handled = false;
        Ed->ButtonsBox()->OnDown(control, true, repeat, handled);
        Application->ProcessMessages();
        ASSERT_TRUE(win->Visible());
        EXPECT_EQ(win->ActiveControl(), win->Editor());
        EXPECT_TRUE(win->Editor()->Focused());
        if (empty) {
            EXPECT_EQ(win->Editor()->DefAttributes()->Name(), DefFontName);
            EXPECT_EQ(win->Editor()->DefAttributes()->Size(), -MulDiv(DefFontHeight, 72, Screen->PixelsPerInch()));
        } else {
            EXPECT_EQ(win->Editor()->DefAttributes()->Name(), win->Editor()->SelAttributes()->Name());
            EXPECT_EQ(win->Editor()->DefAttributes()->Size(), win->Editor()->SelAttributes()->Size());
        }
        win->CancelButton()->Click();
        Application->ProcessMessages();
        ASSERT_FALSE(win->Visible());
    }
}

// A data set whose edit handler frees the control as the editor window's text is written back on
// OK: nothing lands in the record, the edit begun for it is taken back, and the window closes.
TEST_F(DBRichEdit, AControlFreedAsTheWindowsTextPutsTheRecordInEditTakesNothing) {
    Bind();
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetStyle(ebsDropDownVz);
    TEditButtonControlVz* control = Ed->ButtonsBox()->Entry(0).EditButtonControl;
    ASSERT_NE(control, nullptr);
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    bool repeat = false, handled = false;
    Ed->ButtonsBox()->OnDown(control, true, repeat, handled);
    Application->ProcessMessages();
    ASSERT_TRUE(win->Visible());
    ASSERT_EQ(T->State(), dsBrowse);
    const String stored = Note();
    win->Editor()->SetText(u"Приказ № 6"_S);
    TWeakRef<TCustomDBRichEditVz> alive(Ed);
    T->AfterEdit = [&](TDataSet*) {
        if (alive) alive->Free();
    };
    win->OKButton()->Click();
    Application->ProcessMessages();
    T->AfterEdit = nullptr;
    Ed = nullptr;
    EXPECT_FALSE(alive);
    EXPECT_FALSE(win->Visible());
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(Note(), stored);
}

// The editor window was filled from the record current when it opened: when the record moves under
// the control it closes as cancelled, and its text is written into no record.
TEST_F(DBRichEdit, TheDropDownEditorWindowClosesWithoutWritingWhenTheRecordMoves) {
    Bind();
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetStyle(ebsDropDownVz);
    TEditButtonControlVz* control = Ed->ButtonsBox()->Entry(0).EditButtonControl;
    ASSERT_NE(control, nullptr);
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    bool repeat = false, handled = false;
    Ed->ButtonsBox()->OnDown(control, true, repeat, handled);
    Application->ProcessMessages();
    ASSERT_TRUE(win->Visible());
    win->Editor()->SetText(u"Приказ № 6"_S);
    T->Next();
    Application->ProcessMessages();
    EXPECT_FALSE(win->Visible());
    EXPECT_FALSE(control->AlwaysDown());
    win->OKButton()->Click();
    Application->ProcessMessages();
    EXPECT_EQ(T->State(), dsBrowse);
    for (T->First(); !T->Eof(); T->Next()) EXPECT_NE(RtfToPlainText(Note().toLatin1()), u"Приказ № 6"_S);
}

// The drop-down button shows the shared window of the process-wide drop-down form class: another
// class put there is opened instead of the rich-text editor window, with the control's text.
TEST_F(DBRichEdit, ADropDownButtonOpensTheFormClassSetForTheProcess) {
    struct TRestoreClass {
        TClass Old = DBRichEditVzDropDownFormClass();
        ~TRestoreClass() { DBRichEditVzDropDownFormClass() = Old; }
    } restore;
    EXPECT_EQ(DBRichEditVzDropDownFormClass(), TRichEditWinVz::StaticClass());
    DBRichEditVzDropDownFormClass() = TMemoEditWinVz::StaticClass();
    Ed->SetRtfText(u"Смена 2"_S);
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetStyle(ebsDropDownVz);
    TEditButtonControlVz* control = Ed->ButtonsBox()->Entry(0).EditButtonControl;
    ASSERT_NE(control, nullptr);
    bool repeat = false, handled = false;
    Ed->ButtonsBox()->OnDown(control, true, repeat, handled);
    Application->ProcessMessages();
    EXPECT_TRUE(handled);
    TMemoEditWinVz* memo = TMemoEditWinVz::Shared();
    ASSERT_TRUE(memo->Visible());
    EXPECT_FALSE(TRichEditWinVz::GetGlobalRef()->Visible());
    EXPECT_TRUE(memo->Memo1()->Text().contains(u"2"_S)) << memo->Memo1()->Text().toStdString();
    memo->sbCancel()->Click();
    Application->ProcessMessages();
    EXPECT_FALSE(memo->Visible());
    EXPECT_FALSE(control->AlwaysDown());
}

// The drop-down editor of a read-only control writes nothing back, whatever is done in it.
TEST_F(DBRichEdit, TheDropDownEditorOfAReadOnlyControlWritesNothing) {
    Bind();
    Ed->SetReadOnly(true);
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetStyle(ebsDropDownVz);
    TEditButtonControlVz* control = Ed->ButtonsBox()->Entry(0).EditButtonControl;
    bool repeat = false, handled = false;
    Ed->ButtonsBox()->OnDown(control, true, repeat, handled);
    Application->ProcessMessages();
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    ASSERT_TRUE(win->Visible());
    win->Editor()->SetReadOnly(false);
    win->Editor()->SetText(u"Приказ № 6"_S);
    win->SetModalResult(mrOk);
    win->Close();
    Application->ProcessMessages();
    EXPECT_FALSE(win->Visible());
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(RtfToPlainText(Note().toLatin1()), u"Приказ № 5"_S);
    EXPECT_EQ(Ed->Text(), u"Приказ № 5"_S);
}

// The shared editor window outlives the editor that opened it: freeing the editor while the window
// is open closes it as cancelled, heard once while the editor is whole, and whatever closes the
// window afterwards writes nothing; the window then serves the next editor as before.
TEST_F(DBRichEdit, AnEditorFreedWhileTheSharedWindowIsOpenClosesItAndWritesNothing) {
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK afterwards" : "Cancel afterwards");
        Bind();
        TEditButtonVz* b = Ed->EditButtons()->Add();
        b->SetStyle(ebsDropDownVz);
        int closes = 0;
        bool accepted = true;
        Ed->OnCloseDropDownForm = [&closes, &accepted](TWinControl*, TEditButtonVz*, bool Accept, TCustomForm*,
                                                       TDynVarsVz*) {
            ++closes;
            accepted = Accept;
        };
        TEditButtonControlVz* control = Ed->ButtonsBox()->Entry(0).EditButtonControl;
        bool repeat = false, handled = false;
        Ed->ButtonsBox()->OnDown(control, true, repeat, handled);
        Application->ProcessMessages();
        ASSERT_TRUE(win->Visible());
        win->Editor()->SetText(u"чужое"_S);
        FreeAndNil(Ed);
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(accepted);
        Application->ProcessMessages();
        EXPECT_FALSE(win->Visible());
        (ok ? win->OKButton() : win->CancelButton())->Click();
        Application->ProcessMessages();
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(RtfToPlainText(Note().toLatin1()), u"Приказ № 5"_S);
        Ed = New<TDBRichEditVz>(Form);
        Ed->SetParent(Form);
        Ed->SetBounds(10, 10, 300, 100);
    }
    Bind();
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetStyle(ebsDropDownVz);
    TEditButtonControlVz* control = Ed->ButtonsBox()->Entry(0).EditButtonControl;
    bool repeat = false, handled = false;
    Ed->ButtonsBox()->OnDown(control, true, repeat, handled);
    Application->ProcessMessages();
    ASSERT_TRUE(win->Visible());
    win->Editor()->SetText(u"Приказ № 7"_S);
    win->OKButton()->Click();
    Application->ProcessMessages();
    EXPECT_EQ(RtfToPlainText(Note().toLatin1()), u"Приказ № 7"_S);
}

TEST(RichEditWin, SharedWindowStartsEmptyWithoutAValueAndSavesUnderRtf) {
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    EXPECT_EQ(TRichEditWinVz::GetGlobalRef(), win);
    EXPECT_EQ(win->Owner(), Application);
    win->Editor()->SetText(u"от прошлого"_S);
    TOwned<TDynVarsVz> params = NewOwned<TDynVarsVz>(nullptr);
    win->InitForm(nullptr, params.get());
    EXPECT_EQ(win->Editor()->Text(), String());
    EXPECT_EQ(win->PassParams(), pspByFieldNamesVz);
    win->ReturnParams(nullptr, params.get());
    EXPECT_EQ(params->Count(), 0);

    struct Case {
        const char16_t* In;
        const char16_t* Out;
    } names[] = {{u"letter", u"letter.rtf"}, {u"letter.RTF", u"letter.RTF"}, {u"notes.txt", u"notes.txt.rtf"}};
    for (const Case& c : names) EXPECT_EQ(RichEditSaveFileNameVz(String::fromUtf16(c.In)), String::fromUtf16(c.Out));

    // Saving over an existing file asks first; only Yes writes.
    QTemporaryDir dir;
    const String file = dir.filePath(u"letter"_S);
    TScriptedResponder resp;
    SetResponder(&resp);
    win->Editor()->SetText(u"первый"_S);
    win->SaveFile(file);
    EXPECT_EQ(RtfToPlainText([&] {
                  QFile f(file + u".rtf"_S);
                  f.open(QIODevice::ReadOnly);
                  return f.readAll();
              }()),
              u"первый"_S);
    win->Editor()->SetText(u"второй"_S);
    resp.Answer(mrNo);
    win->SaveFile(file);
    EXPECT_EQ(resp.LastCall().Text, u"OK to overwrite "_S + file + u".rtf"_S);
    win->OpenFile(file + u".rtf"_S, false);
    EXPECT_EQ(win->Editor()->Text(), u"первый"_S);
    SetResponder(nullptr);
}

TEST(RichEditWin, AFileDroppedOnTheEditorOpensInTheWindow) {
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    QTemporaryDir dir;
    // A long path: the whole name is used, not a first part of it.
    const String part = String(100, QChar(u'д'));
    const String sub = dir.filePath(part + u"/"_S + part + u"/"_S + part);
    ASSERT_TRUE(QDir().mkpath(sub));
    const String file = sub + u"/письмо.txt"_S;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("перенесённый текст");
    }
    win->Editor()->SetText(u"было"_S);
    win->Editor()->SetModified(true);
    // Dropped over the text, where the edit's own view has the mouse.
    QWidget* view = win->Editor()->Handle()->findChild<QWidget*>(u"qt_scrollarea_viewport"_S);
    ASSERT_NE(view, nullptr);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(dir.filePath(u"другой.txt"_S))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
    EXPECT_EQ(win->Editor()->Text(), u"перенесённый текст"_S);
    EXPECT_FALSE(win->Editor()->Modified());
    EXPECT_FALSE(win->Editor()->ReadOnly());
}

TEST(RichEditWin, TheRulerFollowsTheParagraphIndents) {
    TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
    // The scale: a tick mark at every tab stop, a hundred of them.
    String ticks;
    for (int i = 0; i < 100; ++i) ticks += u"\t|"_S;
    EXPECT_EQ(win->Ruler()->Caption(), ticks);
    win->Editor()->SetText(u"абзац"_S);
    win->Editor()->Paragraph()->SetFirstIndent(30);
    win->Editor()->Paragraph()->SetLeftIndent(15);
    win->Editor()->Paragraph()->SetRightIndent(9);
    win->SelectionChange(nullptr);
    EXPECT_EQ(win->FirstInd()->Left(), 42);        // trunc(30 * 4/3) + 2
    EXPECT_EQ(win->LeftInd()->Left(), 62);         // trunc(45 * 4/3) + 2
    EXPECT_EQ(win->RightInd()->Left(), win->Ruler()->ClientWidth() - 6 - 20);  // trunc(15 * 4/3)

    // Dragging a marker (held at its middle, 5 of its 10 pixels) sets the indent where it is let go.
    auto drag = [](TLabel* Marker, int Dx) {
        Marker->OnMouseDown(Marker, mbLeft, TShiftState(), 5, 3);
        Marker->OnMouseMove(Marker, TShiftState{ssLeft}, 5 + Dx, 3);
        Marker->OnMouseUp(Marker, mbLeft, TShiftState(), 5 + Dx, 3);
    };
    drag(win->FirstInd(), 20);  // 62 + 5 - 6 = 61 pixels: 45; the other lines stay where they were
    EXPECT_EQ(win->Editor()->Paragraph()->FirstIndent(), 45);
    EXPECT_EQ(win->Editor()->Paragraph()->LeftIndent(), 0);
    EXPECT_EQ(win->FirstInd()->Left(), 62);
    EXPECT_EQ(win->LeftInd()->Left(), 62);
    drag(win->LeftInd(), -40);  // 22 + 5 - 6 = 21 pixels: 15, less the first line's 45
    EXPECT_EQ(win->Editor()->Paragraph()->FirstIndent(), 45);
    EXPECT_EQ(win->Editor()->Paragraph()->LeftIndent(), -30);
    drag(win->RightInd(), -8);  // 34 + 5 - 2 = 37 pixels from the right: 27, less 12
    EXPECT_EQ(win->Editor()->Paragraph()->RightIndent(), 15);
    EXPECT_EQ(win->RightInd()->Left(), win->Ruler()->ClientWidth() - 6 - 28);  // trunc(21 * 4/3)
}

// A data set whose edit handler frees the control as a typed key puts the record into edit: the
// key is dropped and the field keeps its text.
TEST_F(DBRichEdit, AControlFreedAsTypingPutsItsRecordInEditTakesNoKey) {
    for (const int key : {0, int(Qt::Key_Delete)}) {
        SCOPED_TRACE(key == 0 ? "a character" : "Delete");
        T->First();
        auto* e = New<TDBRichEditVz>(Form);
        e->SetParent(Form);
        e->SetBounds(10, 10, 300, 100);
        e->SetDataSource(Src);
        e->SetDataField(u"Note"_S);
        e->SetFocus();
        Application->ProcessMessages();
        ASSERT_EQ(T->State(), dsBrowse);
        const String stored = Note();
        TWeakRef<TCustomDBRichEditVz> alive(e);
        T->AfterEdit = [&](TDataSet*) {
            if (alive) alive->Free();
        };
        if (key == 0)
            SendKeyToWindow(e->Handle(), 0, Qt::NoModifier, u"!"_S);
        else
            SendKeyToWindow(e->Handle(), key);
        Application->ProcessMessages();
        T->AfterEdit = nullptr;
        EXPECT_FALSE(alive);
        EXPECT_EQ(Note(), stored);
        T->Cancel();
    }
}

// The text shown anew as the control is entered or left fires its OnChange, whose handler frees
// the control (a form that drops it once it is used): the focus goes where the user sent it and
// nothing is written.
TEST_F(DBRichEdit, AControlFreedByItsOnChangeAsItIsEnteredOrLeftLetsTheFocusGoOn) {
    for (const bool entering : {true, false}) {
        SCOPED_TRACE(entering ? "entered" : "left");
        T->First();
        auto* e = New<TDBRichEditVz>(Form);
        e->SetParent(Form);
        e->SetBounds(10, 10, 300, 100);
        e->SetDataSource(Src);
        e->SetDataField(u"Note"_S);
        if (!entering) {
            e->SetFocus();
            Application->ProcessMessages();
        }
        TWeakRef<TCustomDBRichEditVz> alive(e);
        int changes = 0;
        e->OnChange = [&changes, e](TObject*) {
            if (++changes == 1) e->Free();
        };
        if (entering)
            e->SetFocus();
        else
            Other->SetFocus();
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        EXPECT_EQ(changes, 1);
        if (!entering) EXPECT_TRUE(Other->Focused());
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(Note(), SampleRtf);
    }
}

}  // namespace

namespace {

TEST_F(DBRichEdit, TheCaptionLabelNamesTheFieldAndFollowsTheControl) {
    Bind();
    TControlLabelVz* label = Ed->ControlLabel();
    label->SetLabelVisible(true);
    EXPECT_EQ(label->Caption(), u"Note"_S);
    Ed->SetBounds(30, 50, 300, 100);
    EXPECT_EQ(label->Left(), 30);
    EXPECT_EQ(label->Top() + label->Height() + 3, 50);
}

}  // namespace

namespace {

// A handler of a button's press or click that frees the control (its window closed from there) or
// deletes the button ends the press or the click: nothing of them is read afterwards, no editor
// window or default action follows, and the record keeps its text.
TEST_F(DBRichEdit, AHandlerOfAButtonThatFreesTheControlOrDeletesTheButtonEndsThePress) {
    struct Case {
        const char* Name;
        std::function<void(TEditButtonVz*)> Arrange;
    } Cases[] = {
        {"the button's OnDown frees the control",
         [&](TEditButtonVz* B) { B->OnDown = [&](TObject*, bool, bool&, bool&) { FreeAndNil(Ed); }; }},
        {"the button's OnDown deletes it", [](TEditButtonVz* B) {
             B->OnDown = [B](TObject*, bool, bool&, bool&) { B->Free(); };
         }},
        {"the button's OnClick frees the control",
         [&](TEditButtonVz* B) {
             B->SetStyle(ebsEllipsisVz);
             B->OnClick = [&](TObject*, bool&) { FreeAndNil(Ed); };
         }},
        {"the button's OnClick deletes it",
         [](TEditButtonVz* B) {
             B->SetStyle(ebsEllipsisVz);
             B->OnClick = [B](TObject*, bool&) { B->Free(); };
         }},
        {"an item of the button's menu frees the control",
         [&](TEditButtonVz* B) {
             auto* menu = New<TPopupMenu>(Form);
             TMenuItem* item = New<TMenuItem>(menu);
             menu->Items()->Add(item);
             item->OnClick = [&](TObject*) { FreeAndNil(Ed); };
             B->SetDropdownMenu(menu);
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        Bind();
        TEditButtonVz* b = Ed->EditButtons()->Add();
        b->SetStyle(ebsDropDownVz);
        C.Arrange(b);
        Application->ProcessMessages();
        TEditButtonControlVz* c = Ed->ButtonsBox()->Entry(0).EditButtonControl;
        ASSERT_NE(c, nullptr);
        TPopupMenuHook old = TPopupMenu::SetPopupHook([](TCustomPopupMenu* M, int, int) { return M->Items()->Items(0); });
        Click(Ed->ButtonsBox()->Handle(), QPointF(c->Left() + c->Width() / 2.0, c->Top() + c->Height() / 2.0));
        Application->ProcessMessages();
        TPopupMenu::SetPopupHook(old);
        EXPECT_FALSE(TRichEditWinVz::GetGlobalRef()->Visible());
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(Note(), SampleRtf);
    }
}

// A program's paste, cut or clear, or a change of formatting, over a record not in edit puts the
// record in edit and is carried out; when the record cannot be put in edit the paste, cut and clear
// do nothing.
TEST_F(DBRichEdit, AProgramsPasteCutClearOrFormatChangePutsTheRecordInEdit) {
    Bind();
    Application->ProcessMessages();
    struct Case {
        const char* Name;
        std::function<void(TDBRichEditVz*)> Act;
        bool ChangesText;
    };
    const Case cases[] = {
        {"paste", [](TDBRichEditVz* E) {
             Clipboard()->SetAsText(u"вставка"_S);
             E->SetSelStart(E->GetTextLen());
             E->PasteFromClipboard();
         }, true},
        {"cut", [](TDBRichEditVz* E) { E->SelectAll(); E->CutToClipboard(); }, true},
        {"clear", [](TDBRichEditVz* E) { E->SelectAll(); E->ClearSelection(); }, true},
        {"bold", [](TDBRichEditVz* E) { E->SelectAll(); E->SelAttributes()->SetStyle(TFontStyles{fsBold}); }, false},
        {"paragraph", [](TDBRichEditVz* E) { E->Paragraph()->SetAlignment(taCenter); }, false},
    };
    for (const bool canEdit : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (canEdit ? "" : ", no auto edit"));
            Src->SetAutoEdit(canEdit);
            T->First();
            ASSERT_EQ(T->State(), dsBrowse);
            const String before = Ed->Text();
            c.Act(Ed);
            Application->ProcessMessages();
            if (canEdit) {
                EXPECT_EQ(T->State(), dsEdit);
                if (c.ChangesText) EXPECT_NE(Ed->Text(), before);
            } else if (c.ChangesText) {
                EXPECT_EQ(T->State(), dsBrowse);
                EXPECT_EQ(Ed->Text(), before);
            }
            if (T->State() == dsEdit) T->Cancel();
        }
    }
    Src->SetAutoEdit(true);
}

// A paste whose edit handler frees the control ends there, with nothing pasted into the record.
TEST_F(DBRichEdit, AControlFreedAsAPasteBeginsTheEditPastesNothing) {
    Bind();
    Application->ProcessMessages();
    const String stored = Note();
    Clipboard()->SetAsText(u"вставка"_S);
    TWeakRef<TCustomDBRichEditVz> alive(Ed);
    T->AfterEdit = [&](TDataSet*) {
        if (alive) alive->Free();
    };
    Ed->PasteFromClipboard();
    T->AfterEdit = nullptr;
    Ed = nullptr;
    EXPECT_FALSE(alive);
    EXPECT_EQ(Note(), stored);
    T->Cancel();
}

// What a mouse press (and its OnMouseDown) changes fires no OnChange and does not mark the record
// modified; the change notice is back on after the press, also after a handler that raised.
TEST_F(DBRichEdit, AMousePressIsHandledWithTheChangeNoticeOff) {
    Bind();
    Ed->SetFocus();  // the text shown anew on entering is a change of its own
    Application->ProcessMessages();
    int changes = 0;
    Ed->OnChange = [&](TObject*) { ++changes; };
    T->Edit();
    ASSERT_EQ(T->State(), dsEdit);
    bool noticeOnInPress = true;
    Ed->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        Ed->SetSelStart(0);
        Ed->SetSelText(u"*"_S);
        noticeOnInPress = (Ed->Perform(EM_GETEVENTMASK) & ENM_CHANGE) != 0;
    };
    Application->ProcessMessages();
    changes = 0;
    Click(Ed->Handle(), QPointF(20, 20));
    Application->ProcessMessages();
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(noticeOnInPress);
    EXPECT_TRUE(Ed->Text().startsWith(u"*"_S));
    EXPECT_NE(Ed->Perform(EM_GETEVENTMASK) & ENM_CHANGE, 0);
    Ed->SetSelText(u"+"_S);
    EXPECT_EQ(changes, 1);

    Ed->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { throw Exception(u"нет"_S); };
    TMessage press = PressMessage(mbRight, TShiftState{}, 5, 5);
    EXPECT_THROW(Ed->Perform(press.Msg, press.WParam, press.LParam), Exception);
    EXPECT_NE(Ed->Perform(EM_GETEVENTMASK) & ENM_CHANGE, 0);
    Ed->OnMouseDown = nullptr;
    T->Cancel();
}

// A menu aligned right opens at the pressed button's bottom-right corner.
TEST_F(DBRichEdit, ARightAlignedDropDownMenuOpensAtItsButtonsBottomRightCorner) {
    auto* menu = New<TPopupMenu>(Form);
    menu->SetAlignment(paRight);
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetDropdownMenu(menu);
    Application->ProcessMessages();
    TEditButtonControlVz* c = Ed->ButtonsBox()->Entry(0).EditButtonControl;
    ASSERT_NE(c, nullptr);
    TPoint at(-1, -1);
    TPopupMenuHook old = TPopupMenu::SetPopupHook([&](TCustomPopupMenu*, int X, int Y) -> TMenuItem* {
        at = TPoint(X, Y);
        return nullptr;
    });
    Click(Ed->ButtonsBox()->Handle(), QPointF(c->Left() + c->Width() / 2.0, c->Top() + c->Height() / 2.0));
    Application->ProcessMessages();
    TPopupMenu::SetPopupHook(old);
    EXPECT_EQ(at, c->ClientToScreen(TPoint(c->Width(), c->Height())));
}

// A button with a drop-down menu: the menu opens under that button (not under the whole control),
// its item runs, and the button does not stay pressed.
TEST_F(DBRichEdit, ADropDownMenuOpensUnderItsButtonWhichDoesNotStayDown) {
    auto* menu = New<TPopupMenu>(Form);
    TMenuItem* item = New<TMenuItem>(menu);
    item->SetCaption(u"Очистить"_S);
    menu->Items()->Add(item);
    bool clicked = false;
    item->OnClick = [&](TObject*) { clicked = true; };
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetDropdownMenu(menu);
    Application->ProcessMessages();
    TEditButtonControlVz* c = Ed->ButtonsBox()->Entry(0).EditButtonControl;
    ASSERT_NE(c, nullptr);
    TPoint at(-1, -1);
    bool pressedWhileOpen = false;
    TPopupMenuHook old = TPopupMenu::SetPopupHook([&](TCustomPopupMenu*, int X, int Y) {
        at = TPoint(X, Y);
        pressedWhileOpen = c->IsPressed();
        return item;
    });
    Click(Ed->ButtonsBox()->Handle(), QPointF(c->Left() + c->Width() / 2.0, c->Top() + c->Height() / 2.0));
    Application->ProcessMessages();
    TPopupMenu::SetPopupHook(old);
    EXPECT_EQ(at, c->ClientToScreen(TPoint(0, c->Height())));
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(pressedWhileOpen);
    EXPECT_FALSE(c->IsPressed());
    EXPECT_FALSE(TRichEditWinVz::GetGlobalRef()->Visible());
}

// A control being freed (its form closed) shows nothing more: its OnChange, whose handler may read
// controls freed before it, does not fire from its own freeing.
TEST_F(DBRichEdit, AControlBeingFreedFiresNoOnChange) {
    Bind();
    ASSERT_FALSE(Ed->Text().isEmpty());
    int changes = 0;
    Ed->OnChange = [&](TObject*) { ++changes; };
    FreeAndNil(Ed);
    EXPECT_EQ(changes, 0);
}

}  // namespace

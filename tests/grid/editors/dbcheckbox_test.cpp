// The data-aware check box over an in-memory dataset and unbound: which texts read as checked,
// unchecked or grayed, toggling by click and space bar, writing on exit and at once from code,
// and a write that fails.
#include "grid/editors/dbcheckboxvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "support/input.h"

#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTimer>
#include <QWidget>

namespace {

using namespace sdelka::test;

class DBCheckBox : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 300, 120);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Flag"_S, ftString, 5);
        T->FieldDefs()->Add(u"Done"_S, ftBoolean);
        T->CreateDataSet();
        T->AppendRecord({Variant(u"Y"_S), Variant(true)});
        T->AppendRecord({Variant(u""_S), Null()});
        T->AppendRecord({Variant(u"?"_S), Variant(false)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Box = New<TDBCheckBoxVz>(Form);
        Box->SetParent(Form);
        Box->SetBounds(10, 10, 120, 20);
        Box->SetCaption(u"Готово"_S);
        Other = New<TDBCheckBoxVz>(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 40, 120, 20);
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    void Bind(const String& FieldName) {
        Box->SetDataSource(Src);
        Box->SetDataField(FieldName);
    }
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBCheckBoxVz* Box = nullptr;
    TDBCheckBoxVz* Other = nullptr;
};

TEST(CheckBoxValues, MatchingIgnoresCaseAndAnEmptyLastItemTakesEmptyText) {
    struct Case {
        const char16_t* values;
        const char16_t* text;
        bool match;
    };
    const Case cases[] = {
        {u"y;да;1", u"Y", true}, {u"y;да;1", u"ДА", true}, {u"y;да;1", u"n", false},
        {u"n;нет;", u"", true},  {u"n;нет", u"", false},   {u"", u"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValueMatches(String::fromUtf16(c.values), String::fromUtf16(c.text)), c.match)
            << String::fromUtf16(c.values).toStdString() << " / " << String::fromUtf16(c.text).toStdString();
}

TEST_F(DBCheckBox, TextFieldsReadThroughTheValueLists) {
    Box->SetValueChecked(u"y;да"_S);
    Box->SetValueUnchecked(u"n;"_S);
    Bind(u"Flag"_S);
    EXPECT_EQ(Box->State(), cbChecked);  // "Y" against "y"
    T->Next();
    EXPECT_EQ(Box->State(), cbUnchecked);  // empty text, the list ends with ';'
    T->Next();
    EXPECT_EQ(Box->State(), cbGrayed);
    Box->SetValueUnchecked(u"n"_S);
    T->Prior();
    EXPECT_EQ(Box->State(), cbGrayed);  // empty text, no empty item
}

TEST_F(DBCheckBox, BooleanFieldsReadAsBooleansWhileTheListsAreTheDefaults) {
    Bind(u"Done"_S);
    EXPECT_EQ(Box->State(), cbChecked);
    T->Next();
    EXPECT_EQ(Box->State(), cbGrayed);
    T->Next();
    EXPECT_EQ(Box->State(), cbUnchecked);
    // Other lists compare the field's text.
    Box->SetValueChecked(u"False"_S);
    Box->SetValueUnchecked(u"True"_S);
    EXPECT_EQ(Box->State(), cbChecked);
}

TEST_F(DBCheckBox, ClicksToggleAndTheValueIsWrittenOnExit) {
    Bind(u"Flag"_S);
    Box->SetValueChecked(u"Y"_S);
    Box->SetValueUnchecked(u"N"_S);
    T->Next();
    T->Next();  // "?" → grayed
    Form->Show();
    Application->ProcessMessages();
    ASSERT_EQ(Box->State(), cbGrayed);
    ClickWindow(Box->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(Box->State(), cbChecked);  // grayed goes to checked
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(T->FieldByName(u"Flag"_S)->AsString(), u"?"_S);  // not yet written
    ClickWindow(Box->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(Box->State(), cbUnchecked);  // no grayed step without AllowGrayed
    ClickWindow(Box->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(Box->State(), cbChecked);

    Other->SetFocus();  // leaving writes the first item of the list
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"Flag"_S)->AsString(), u"Y"_S);
    T->Post();
    EXPECT_EQ(T->FieldByName(u"Flag"_S)->AsString(), u"Y"_S);
}

// Made read-only while a toggle is still unwritten: the toggle stays, a further click changes
// nothing, and leaving the box writes it; the record cancelled drops it and the box shows the
// stored value again.
TEST_F(DBCheckBox, AToggleMadeBeforeTheBoxTurnsReadOnlyIsKept) {
    Bind(u"Done"_S);
    Form->Show();
    Application->ProcessMessages();
    ASSERT_EQ(Box->State(), cbChecked);
    ClickWindow(Box->Handle());
    Application->ProcessMessages();
    ASSERT_EQ(Box->State(), cbUnchecked);
    Box->SetReadOnly(true);
    EXPECT_EQ(Box->State(), cbUnchecked);
    ClickWindow(Box->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(Box->State(), cbUnchecked);
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_FALSE(T->FieldByName(u"Done"_S)->AsBoolean());
    T->Cancel();
    EXPECT_TRUE(T->FieldByName(u"Done"_S)->AsBoolean());
    EXPECT_EQ(Box->State(), cbChecked);
}

// The value lists changed over a toggle not yet written: the box reads the stored value with the
// new lists, and leaving it writes nothing, so a text that matches neither list (read as grayed)
// is not cleared.
TEST_F(DBCheckBox, ValueListsChangedOverAToggleWriteNothing) {
    T->Last();
    Box->SetValueChecked(u"Y"_S);
    Box->SetValueUnchecked(u"N"_S);
    Bind(u"Flag"_S);
    Form->Show();
    Box->SetFocus();
    Application->ProcessMessages();
    ASSERT_EQ(Box->State(), cbGrayed);
    SendKeyToWindow(Box->Handle(), Qt::Key_Space, Qt::NoModifier, u" "_S);
    ASSERT_EQ(Box->State(), cbChecked);
    Box->SetValueChecked(u"Да"_S);
    EXPECT_EQ(Box->State(), cbGrayed);
    Other->SetFocus();
    Application->ProcessMessages();
    if (T->State() != dsBrowse) T->Post();
    EXPECT_EQ(T->FieldByName(u"Flag"_S)->AsString(), u"?"_S);
}

// Hidden (its page turned away) with a state the field refuses: the refusal is what the user
// hears, not a failed attempt to focus the hidden box again.
TEST_F(DBCheckBox, AStateRefusedAsTheBoxIsHiddenReportsTheRefusal) {
    Bind(u"Done"_S);  // True
    T->FieldByName(u"Done"_S)->OnValidate = [](TField* F) {
        if (!F->AsBoolean()) throw Exception(u"Нельзя снять отметку"_S);
    };
    Form->Show();
    Box->SetFocus();
    Application->ProcessMessages();
    ClickWindow(Box->Handle());
    Application->ProcessMessages();
    ASSERT_EQ(Box->State(), cbUnchecked);
    TScriptedResponder resp;
    TResponderScope scope(&resp);
    String thrown;
    try {
        Box->SetVisible(false);
        Application->ProcessMessages();
    } catch (const Exception& E) {
        thrown = E.Message();
    }
    QStringList heard;
    if (!thrown.isEmpty()) heard << thrown;
    for (const auto& c : resp.Calls()) heard << c.Text;
    ASSERT_FALSE(heard.isEmpty());
    for (const QString& h : heard) EXPECT_TRUE(h.startsWith(u"Нельзя снять отметку"_S)) << h.toStdString();
    EXPECT_TRUE(T->FieldByName(u"Done"_S)->AsBoolean());
    T->Cancel();
}

// A click on the box while another control refuses to let the focus go (its exit check fails)
// toggles nothing; once the focus is free the next click toggles as usual.
TEST_F(DBCheckBox, AClickThatCannotTakeTheFocusLeavesTheStateAlone) {
    Bind(u"Done"_S);  // True
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(10, 70, 80, 24);
    Form->Show();
    other->SetFocus();
    Application->ProcessMessages();
    int clicks = 0;
    Box->OnClick = [&](TObject*) { ++clicks; };
    other->OnExit = [](TObject*) { Abort(); };
    ClickWindow(Box->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(Box->State(), cbChecked);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(Form->ActiveControl(), other);

    other->OnExit = nullptr;
    ClickWindow(Box->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(Box->State(), cbUnchecked);
    EXPECT_EQ(clicks, 1);
}

TEST_F(DBCheckBox, TheSpaceBarTogglesAndGrayedIsAStepWhenAllowed) {
    Bind(u"Done"_S);
    Box->SetAllowGrayed(true);
    T->Last();  // False
    Form->Show();
    Box->SetFocus();
    Application->ProcessMessages();
    SendKeyToWindow(Box->Handle(), Qt::Key_Space, Qt::NoModifier, u" "_S);
    Application->ProcessMessages();
    EXPECT_EQ(Box->State(), cbGrayed);
    SendKeyToWindow(Box->Handle(), Qt::Key_Space, Qt::NoModifier, u" "_S);
    Application->ProcessMessages();
    EXPECT_EQ(Box->State(), cbChecked);
    T->Post();  // the post asks the box for its value
    EXPECT_TRUE(T->FieldByName(u"Done"_S)->AsBoolean());
}

TEST_F(DBCheckBox, StateSetInCodeIsWrittenAtOnce) {
    Bind(u"Done"_S);
    Box->SetState(cbUnchecked);
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_FALSE(T->FieldByName(u"Done"_S)->AsBoolean());
    Box->SetState(cbGrayed);
    EXPECT_TRUE(T->FieldByName(u"Done"_S)->IsNull());
    T->Cancel();
    EXPECT_EQ(Box->State(), cbChecked);

    // A read-only field refuses; the box reads the data again.
    T->FieldByName(u"Done"_S)->SetReadOnly(true);
    EXPECT_THROW(Box->SetState(cbUnchecked), Exception);
    T->Cancel();
    EXPECT_EQ(Box->State(), cbChecked);
}

TEST_F(DBCheckBox, AnUnboundBoxKeepsItsOwnValue) {
    EXPECT_EQ(Box->State(), cbUnchecked);
    EXPECT_TRUE(VarEqualsVz(Box->DataLink()->DataIndependentValue, Variant(false)));
    Box->SetState(cbGrayed);
    EXPECT_TRUE(VarIsNull(Box->DataLink()->DataIndependentValue));
    Box->SetChecked(true);
    EXPECT_TRUE(VarEqualsVz(Box->DataLink()->DataIndependentValue, Variant(true)));
    int clicks = 0;
    Box->OnClick = [&](TObject*) { ++clicks; };
    Box->Toggle();
    EXPECT_EQ(Box->State(), cbUnchecked);
    EXPECT_EQ(clicks, 1);
}

// An unbound box made read-only after a toggle toggles no more, by key or by click; the toggle made
// before stays its value.
TEST_F(DBCheckBox, AnUnboundBoxMadeReadOnlyAfterAToggleTogglesNoMore) {
    Form->Show();
    Box->SetFocus();
    Application->ProcessMessages();
    SendKeyToWindow(Box->Handle(), Qt::Key_Space, Qt::NoModifier, u" "_S);
    ASSERT_EQ(Box->State(), cbChecked);
    Box->SetReadOnly(true);
    SendKeyToWindow(Box->Handle(), Qt::Key_Space, Qt::NoModifier, u" "_S);
    EXPECT_EQ(Box->State(), cbChecked);
    ClickWindow(Box->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(Box->State(), cbChecked);
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(VarEqualsVz(Box->DataLink()->DataIndependentValue, Variant(true)));
}

// A box freed by its own OnClick (the window it sits on closed from there) is not read afterwards,
// whether the toggle came from a click, the space bar or code, or the state from another record
// or from value lists changed.
TEST_F(DBCheckBox, ABoxFreedByItsOnClickIsNotReadAfterwards) {
    Form->Show();
    Application->ProcessMessages();
    for (const char* how : {"click", "space", "code", "scroll", "lists"}) {
        SCOPED_TRACE(how);
        auto* box = New<TDBCheckBoxVz>(Form);
        box->SetParent(Form);
        box->SetBounds(10, 70, 120, 20);
        box->SetDataSource(Src);
        box->SetDataField(u"Done"_S);
        box->SetFocus();
        Application->ProcessMessages();
        int clicks = 0;
        box->OnClick = [&](TObject*) {
            ++clicks;
            box->Free();
        };
        if (std::string(how) == "click")
            ClickWindow(box->Handle());
        else if (std::string(how) == "space")
            SendKeyToWindow(box->Handle(), Qt::Key_Space, Qt::NoModifier, u" "_S);
        else if (std::string(how) == "code")
            box->SetState(cbUnchecked);
        else if (std::string(how) == "scroll")
            T->Next();
        else
            box->SetValueChecked(u"False"_S);
        Application->ProcessMessages();
        EXPECT_EQ(clicks, 1);
        if (T->State() != dsBrowse) T->Cancel();
        T->First();
    }
}

TEST_F(DBCheckBox, PaintsTheBoxAndTheCaption) {
    Bind(u"Done"_S);
    Form->Show();
    Application->ProcessMessages();
    const QImage checked = Box->Handle()->grab().toImage();
    if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
        checked.save(QDir(QString::fromLocal8Bit(dir)).filePath(u"dbcheckbox.png"_S));
    T->Last();
    Application->ProcessMessages();
    const QImage unchecked = Box->Handle()->grab().toImage();
    // Something dark is drawn both in the box at the left and in the caption to its right, and
    // the two states differ only in the box.
    auto darkIn = [](const QImage& I, int X0, int X1) {
        int n = 0;
        for (int y = 0; y < I.height(); ++y)
            for (int x = X0; x < X1 && x < I.width(); ++x) n += qGray(I.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_GT(darkIn(checked, 0, 16), darkIn(unchecked, 0, 16));
    EXPECT_GT(darkIn(checked, 20, 120), 10);
    EXPECT_EQ(darkIn(checked, 20, 120), darkIn(unchecked, 20, 120));
}

// Every state keeps a face of its own, flat or not: a grayed box does not look like a disabled
// checked one (both show a grey mark), nor like a checked or an unchecked one.
TEST_F(DBCheckBox, GrayedAndDisabledBoxesLookApart) {
    Bind(u"Done"_S);  // rows: True, Null, False
    Form->Show();
    Other->SetFocus();
    auto face = [&](int Row, bool Enabled) {
        T->First();
        T->MoveBy(Row);
        Box->SetEnabled(Enabled);
        Application->ProcessMessages();
        return Box->Handle()->grab().toImage().copy(0, 0, 18, Box->Height());
    };
    for (bool flat : {false, true}) {
        Box->SetFlat(flat);
        const QImage faces[] = {face(0, true), face(1, true), face(2, true), face(0, false), face(2, false)};
        const char* names[] = {"checked", "grayed", "unchecked", "disabled checked", "disabled unchecked"};
        for (int i = 0; i < 5; ++i)
            for (int j = i + 1; j < 5; ++j) EXPECT_NE(faces[i], faces[j]) << names[i] << " / " << names[j] << " flat " << flat;
    }
}

// The box stands on the side away from its caption: a left caption read left to right and a
// right caption read right to left put it at the right edge.
TEST_F(DBCheckBox, TheBoxStandsAtTheRightWhenTheCaptionReadsToItsLeft) {
    Bind(u"Done"_S);
    Form->Show();
    struct Case {
        TBiDiMode BiDi;
        TAlignment Alignment;
        bool BoxRight;
        TAlignment Controls;
    } cases[] = {
        {bdLeftToRight, taRightJustify, false, taRightJustify},
        {bdLeftToRight, taLeftJustify, true, taRightJustify},
        {bdRightToLeft, taRightJustify, true, taLeftJustify},
        {bdRightToLeft, taLeftJustify, false, taRightJustify},
    };
    // Where the checked and unchecked pictures differ is where the box is.
    auto changedColumns = [](const QImage& A, const QImage& B, int X0, int X1) {
        int n = 0;
        for (int y = 0; y < A.height(); ++y)
            for (int x = X0; x < X1; ++x) n += A.pixel(x, y) != B.pixel(x, y);
        return n;
    };
    for (const Case& c : cases) {
        Box->SetBiDiMode(c.BiDi);
        Box->SetAlignment(c.Alignment);
        EXPECT_EQ(Box->GetControlsAlignment(), c.Controls);
        T->First();
        Application->ProcessMessages();
        const QImage checked = Box->Handle()->grab().toImage();
        T->Last();
        Application->ProcessMessages();
        const QImage unchecked = Box->Handle()->grab().toImage();
        const int w = checked.width();
        const int left = changedColumns(checked, unchecked, 0, 20), right = changedColumns(checked, unchecked, w - 20, w);
        EXPECT_EQ(right > 0, c.BoxRight) << c.BiDi << " " << c.Alignment;
        EXPECT_EQ(left > 0, !c.BoxRight) << c.BiDi << " " << c.Alignment;
    }
}

// Esc on a box the user changed undoes the change there; it does not reach the dialog's Cancel
// button. On an unchanged box Esc is the dialog's.
TEST_F(DBCheckBox, EscUndoesAChangeBeforeTheDialogSeesIt) {
    Bind(u"Done"_S);  // True
    auto* cancel = New<TButton>(Form);
    cancel->SetParent(Form);
    cancel->SetBounds(10, 70, 80, 24);
    cancel->SetCancel(true);
    int cancels = 0;
    cancel->OnClick = [&](TObject*) { ++cancels; };
    Form->Show();
    Box->SetFocus();
    Application->ProcessMessages();
    SendKeyToWindow(Box->Handle(), Qt::Key_Space, Qt::NoModifier, u" "_S);
    Application->ProcessMessages();
    ASSERT_EQ(Box->State(), cbUnchecked);
    ASSERT_TRUE(Box->Modified());
    SendKeyToWindow(Box->Handle(), Qt::Key_Escape, Qt::NoModifier, u"\x1b"_S);
    Application->ProcessMessages();
    EXPECT_EQ(Box->State(), cbChecked);
    EXPECT_FALSE(Box->Modified());
    EXPECT_EQ(cancels, 0);
    SendKeyToWindow(Box->Handle(), Qt::Key_Escape, Qt::NoModifier, u"\x1b"_S);
    Application->ProcessMessages();
    EXPECT_EQ(cancels, 1);
}

// A data set whose edit handler frees the box as a click, the space bar or a program puts the
// record into edit: nothing is toggled or written and the freed box is not touched.
TEST_F(DBCheckBox, ABoxFreedAsItsRecordEntersEditTogglesNothing) {
    Form->Show();
    Application->ProcessMessages();
    for (const char* how : {"click", "space", "code"}) {
        SCOPED_TRACE(how);
        auto* box = New<TDBCheckBoxVz>(Form);
        box->SetParent(Form);
        box->SetBounds(10, 70, 120, 20);
        box->SetDataSource(Src);
        box->SetDataField(u"Done"_S);
        box->SetFocus();
        Application->ProcessMessages();
        ASSERT_EQ(T->State(), dsBrowse);
        TWeakRef<TCustomDBCheckBoxVz> alive(box);
        int clicks = 0;
        box->OnClick = [&](TObject*) { ++clicks; };
        T->AfterEdit = [&](TDataSet*) {
            if (alive) alive->Free();
        };
        if (std::string(how) == "click")
            ClickWindow(box->Handle());
        else if (std::string(how) == "space")
            SendKeyToWindow(box->Handle(), Qt::Key_Space, Qt::NoModifier, u" "_S);
        else
            box->SetState(cbUnchecked);
        Application->ProcessMessages();
        T->AfterEdit = nullptr;
        EXPECT_FALSE(alive);
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(T->FieldByName(u"Done"_S)->AsBoolean(), true);
        if (T->State() != dsBrowse) T->Cancel();
        T->First();
    }
}

}  // namespace

namespace {

// Alt with the caption's marked letter, pressed in another control of the form, focuses the box
// and toggles it; a letter the caption does not mark, or a box that cannot take the focus, is
// left alone.
TEST_F(DBCheckBox, TheCaptionsAcceleratorFocusesAndTogglesTheBox) {
    Bind(u"Done"_S);
    Box->SetCaption(u"&Готово"_S);
    T->Last();  // False
    Form->Show();
    Other->SetFocus();
    Application->ProcessMessages();
    auto alt = [&](int Key, const String& Text) {
        SendKeyToWindow(QApplication::focusWidget(), Key, Qt::AltModifier, Text);
        Application->ProcessMessages();
    };
    alt(0x0414, u"д"_S);  // not the marked letter
    EXPECT_EQ(Box->State(), cbUnchecked);
    EXPECT_TRUE(Other->Focused());
    alt(0x0413, u"г"_S);
    EXPECT_TRUE(Box->Focused());
    EXPECT_EQ(Box->State(), cbChecked);
    EXPECT_EQ(T->State(), dsEdit);

    Other->SetFocus();
    Box->SetEnabled(false);
    Application->ProcessMessages();
    alt(0x0413, u"г"_S);
    EXPECT_TRUE(Other->Focused());
    EXPECT_EQ(Box->State(), cbChecked);
}


// A box freed by its own OnEnter, or by the OnExit of the control the focus leaves, as a click or
// its caption's accelerator gives it the focus: nothing is toggled and the freed box is not touched.
TEST_F(DBCheckBox, ABoxFreedAsAClickOrItsAcceleratorFocusesItTogglesNothing) {
    for (const char* how : {"its OnEnter, a click", "its OnEnter, the accelerator", "the other's OnExit, a click",
                            "the other's OnExit, the accelerator"}) {
        SCOPED_TRACE(how);
        const std::string h(how);
        TearDown();
        SetUp();
        Bind(u"Done"_S);
        Box->SetCaption(u"&Готово"_S);
        T->Last();  // False
        Form->Show();
        Other->SetFocus();
        Application->ProcessMessages();
        TWeakRef<TDBCheckBoxVz> alive(Box);
        auto freeIt = [&alive](TObject*) {
            if (alive) alive->Free();
        };
        if (h.find("its OnEnter") == 0)
            Box->OnEnter = freeIt;
        else
            Other->OnExit = freeIt;
        if (h.find("a click") != std::string::npos)
            ClickWindow(Box->Handle());
        else
            SendKeyToWindow(QApplication::focusWidget(), 0x0413, Qt::AltModifier, u"г"_S);
        Application->ProcessMessages();
        Other->OnExit = nullptr;
        EXPECT_FALSE(alive);
        Box = nullptr;
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_FALSE(T->FieldByName(u"Done"_S)->AsBoolean());
    }
}

}  // namespace

// A box that remembers how it was last drawn.
class TPressLoggingCheckBoxVz : public TDBCheckBoxVz {
    SDELKA_CLASS(TPressLoggingCheckBoxVz, TDBCheckBoxVz)
protected:
    explicit TPressLoggingCheckBoxVz(TComponent* AOwner) : TDBCheckBoxVz(AOwner) {}
    ~TPressLoggingCheckBoxVz() override = default;
    void DrawState(TCheckBoxState AState, bool AFocused, bool Hot, bool Pressed) override {
        DrawnPressed = Pressed;
        TDBCheckBoxVz::DrawState(AState, AFocused, Hot, Pressed);
    }

public:
    bool DrawnPressed = false;
};

namespace {

// A modal window that opens while the button is held on the box takes the release: the box is let
// go (drawn released, nothing toggled), and the next click toggles as usual.
TEST_F(DBCheckBox, AModalWindowOpenedDuringAPressLetsTheBoxGo) {
    auto* box = New<TPressLoggingCheckBoxVz>(Form);
    box->SetParent(Form);
    box->SetBounds(150, 10, 120, 20);
    box->SetDataSource(Src);
    box->SetDataField(u"Done"_S);
    T->Last();  // False
    Form->Show();
    box->SetFocus();
    Application->ProcessMessages();
    const QPointF mid(box->Width() / 2.0, box->Height() / 2.0);
    box->Perform(CM_MOUSEENTER);  // the pointer is over the box
    SendMouseToWindow(box->Handle(), QEvent::MouseButtonPress, mid);
    box->Repaint();
    ASSERT_TRUE(box->DrawnPressed);

    TForm* dialog = New<TForm>(nullptr);
    dialog->SetBounds(50, 50, 200, 100);
    QTimer::singleShot(0, [&] {
        SendMouseToWindow(box->Handle(), QEvent::MouseButtonRelease, mid);  // blocked: the dialog has it
        dialog->SetModalResult(mrOk);
    });
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    dialog->Free();
    box->Repaint();
    EXPECT_FALSE(box->DrawnPressed);
    EXPECT_EQ(box->State(), cbUnchecked);

    ClickWindow(box->Handle());
    Application->ProcessMessages();
    EXPECT_EQ(box->State(), cbChecked);
}

// A box whose OnUpdateData frees it as the user leaves it or as code sets its state writes
// nothing more and is not touched afterwards; the focus goes on.
TEST_F(DBCheckBox, ABoxFreedByItsOnUpdateDataIsNotTouchedAfterwards) {
    Form->Show();
    Application->ProcessMessages();
    for (const char* how : {"exit", "code"}) {
        SCOPED_TRACE(how);
        auto* box = New<TDBCheckBoxVz>(Form);
        box->SetParent(Form);
        box->SetBounds(10, 70, 120, 20);
        box->SetDataSource(Src);
        box->SetDataField(u"Done"_S);
        box->SetFocus();
        Application->ProcessMessages();
        int calls = 0;
        box->OnUpdateData = [&](TObject*, bool& Handled) {
            ++calls;
            Handled = true;
            box->Free();
        };
        if (std::string(how) == "exit") {
            ClickWindow(box->Handle());
            Application->ProcessMessages();
            Other->SetFocus();
        } else {
            box->SetState(cbUnchecked);
        }
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(T->FieldByName(u"Done"_S)->AsBoolean(), true);
        if (T->State() != dsBrowse) T->Cancel();
        T->First();
    }
}

}  // namespace

// The number edit over an in-memory dataset and unbound: typing with the alternative separator,
// refused input, limits and rounding, thousand separators while editing, stepping, an ambiguous
// text that keeps the old value, and the popup calculator that hands its result back.
#include "grid/base/buttonsvz.h"
#include "grid/editors/calculatorvz.h"
#include "grid/axis/editbuttonsvz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "grid/editors/numbertextvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

using namespace sdelka::test;

class DBNumberEdit : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = u',';
        FormatSettings.ThousandSeparator = u' ';
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 300, 120);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Price"_S, ftFloat);
        T->CreateDataSet();
        T->AppendRecord({Variant(12.5)});
        T->AppendRecord({Variant::Null()});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Ed = New<TDBNumberEditVz>(Form);
        Ed->SetParent(Form);
        Ed->SetBounds(10, 10, 150, 22);
        Other = New<TDBNumberEditVz>(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 40, 150, 22);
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
        Ed->SetDataField(u"Price"_S);
    }
    void Type(const String& S) {
        for (QChar c : S) SendKeyToWindow(Ed->Handle(), 0, Qt::NoModifier, QString(c));
    }
    void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier) { SendKeyToWindow(Ed->Handle(), K, M); }
    void Retype(const String& S) {
        Ed->SetFocus();
        Ed->SelectAll();
        Type(S);
    }
    Variant Price() const { return T->FieldByName(u"Price"_S)->AsVariant(); }

    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBNumberEditVz* Ed = nullptr;
    TDBNumberEditVz* Other = nullptr;
};

TEST_F(DBNumberEdit, TypingUsesEitherSeparatorAndWritesTheValueOnExit) {
    Bind();
    EXPECT_EQ(Ed->Text(), u"12,5"_S);
    Retype(u"1.5"_S);
    EXPECT_EQ(Ed->Text(), u"1,5"_S);
    EXPECT_EQ(Ed->Value(), Variant(1.5));
    EXPECT_EQ(T->State(), dsEdit);
    Other->SetFocus();
    T->Post();
    EXPECT_EQ(Price(), Variant(1.5));
    // A second separator is refused while typing; a third decimal digit too (DecimalPlaces 2).
    Retype(u"1,5.2"_S);
    EXPECT_EQ(Ed->Text(), u"1,52"_S);
    Type(u"7"_S);
    EXPECT_EQ(Ed->Text(), u"1,52"_S);
    Key(Qt::Key_Escape);
    EXPECT_EQ(Ed->Text(), u"1,5"_S);
}

TEST_F(DBNumberEdit, AnAmbiguousTextKeepsTheOldValue) {
    Bind();
    // Neither is a number the value can hold: "1e400" lies beyond a double's range.
    for (const String& bad : {u"1.5.2"_S, u"1e400"_S}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(Ed->SetText(bad), EConvertError);
        EXPECT_EQ(Ed->Value(), Variant(12.5));
        T->Cancel();
        EXPECT_EQ(Price(), Variant(12.5));
        // Pasted, it restores the text instead of raising.
        Ed->SetFocus();
        Clipboard()->SetAsText(bad);
        Key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Ed->Value(), Variant(12.5));
        EXPECT_EQ(Price(), Variant(12.5));
        Other->SetFocus();
    }
    Ed->SetFocus();
    Clipboard()->SetAsText(u"  3 456,789 руб."_S);
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Ed->Value(), Variant(3456.79));
    EXPECT_EQ(Price(), Variant(3456.79));  // a paste writes at once
}

TEST_F(DBNumberEdit, LimitsAndRounding) {
    struct Case {
        Extended Min, Max;
        unsigned Places;
        Extended In, Out;
    } cases[] = {
        {0, 100, 2, 150, 100},   {0, 100, 2, -5, 0},    {5, 0, 2, 1, 5},      {5, 0, 2, 1000, 1000},
        {0, 10, 2, 0.125, 0.12}, {0, 0, 2, 0.375, 0.38}, {0, 0, 0, 2.5, 2},   {0, 0, 0, 3.5, 4},
        {7, 7, 2, 1e6, 1e6},     {10, 5, 2, 1, 1},      {0, 0, 20, 1.25, 1.25}, {0, 0, 0, 1e19, 1e19},
        {0, 0, 2, -1e300, -1e300},
    };
    for (const Case& c : cases) {
        Ed->SetMinValue(c.Min);
        Ed->SetMaxValue(c.Max);
        Ed->SetDecimalPlaces(c.Places);
        EXPECT_DOUBLE_EQ(static_cast<double>(Ed->ClampAndRound(c.In)), static_cast<double>(c.Out))
            << c.Min << " " << c.Max << " " << c.In;
    }
    // With MinValue 0 and MaxValue 100 a negative number cannot be typed: a lone sign reads as 0.
    Ed->SetMinValue(0);
    Ed->SetMaxValue(100);
    Ed->SetDecimalPlaces(2);
    Ed->SetFocus();
    Type(u"-5"_S);
    EXPECT_EQ(Ed->Text(), u"-"_S);
    EXPECT_EQ(Ed->Value(), Variant(0.0));

    // Digits before the separator and places after it share the 17 a double holds; with more
    // places than that a whole digit can still be typed, a second not.
    for (unsigned Places : {15u, 17u, 20u}) {
        Ed->SetDecimalPlaces(Places);
        Ed->SelectAll();
        Type(u"123"_S);
        EXPECT_EQ(Ed->Text(), Places == 15 ? u"12"_S : u"1"_S) << Places;
    }
}

// Limits and the currency look not given to the editor are those of its field: an integer, a
// BCD or a float field.
TEST_F(DBNumberEdit, AFieldsOwnLimitsAndCurrencyApplyUntilTheEditorGetsItsOwn) {
    TMemTableVz* M = New<TMemTableVz>(Form);
    M->FieldDefs()->Add(u"Count"_S, ftInteger);
    M->FieldDefs()->Add(u"Amount"_S, ftBCD, 2);
    M->FieldDefs()->Add(u"Weight"_S, ftFloat);
    M->CreateDataSet();
    M->AppendRecord({Variant(1), Variant(2.0), Variant(3.0)});
    static_cast<TIntegerField*>(M->FieldByName(u"Count"_S))->SetMaxValue(100);
    auto* amount = static_cast<TBCDField*>(M->FieldByName(u"Amount"_S));
    amount->SetMinValue(::Currency(10));
    amount->SetMaxValue(::Currency(50));
    amount->SetCurrency(true);
    static_cast<TFloatField*>(M->FieldByName(u"Weight"_S))->SetMaxValue(5);
    TDataSource* S = New<TDataSource>(Form);
    S->SetDataSet(M);
    Ed->SetDataSource(S);
    struct Case {
        const char16_t* Field;
        Extended In, Out;
    } cases[] = {{u"Count", 150, 100}, {u"Amount", 5, 10}, {u"Amount", 70, 50}, {u"Weight", 9, 5}};
    for (const Case& c : cases) {
        Ed->SetDataField(QString::fromUtf16(c.Field));
        EXPECT_DOUBLE_EQ(double(Ed->ClampAndRound(c.In)), double(c.Out)) << QString::fromUtf16(c.Field).toStdString();
    }
    Ed->SetDataField(u"Amount"_S);
    EXPECT_TRUE(Ed->Currency());
    EXPECT_EQ(Ed->Text(), FloatToStrF(2, ffCurrency, 15, FormatSettings.CurrencyDecimals));
    Ed->SetFocus();
    Ed->SelectAll();
    Type(u"70"_S);
    EXPECT_EQ(Ed->Value(), Variant(50.0)) << "typed past the field's limit";
    Ed->SetMaxValue(200);  // given to the editor: the field's limit no longer counts
    Ed->SelectAll();
    Type(u"70"_S);
    EXPECT_EQ(Ed->Value(), Variant(70.0));
}

TEST_F(DBNumberEdit, ArrowsStepAndAnEmptyValueStartsAtTheIncrement) {
    Bind();
    T->Next();
    Ed->SetFocus();
    EXPECT_TRUE(VarIsNull(Ed->Value()));
    Key(Qt::Key_Down);
    EXPECT_EQ(Ed->Value(), Variant(1.0));
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(Ed->Value(), Variant(3.0));
    Wheel(Ed, QPointF(5, 5), -1);
    EXPECT_EQ(Ed->Value(), Variant(2.0));
    WheelSideways(Ed, QPointF(5, 5), 1);  // a turn sideways is no step down
    EXPECT_EQ(Ed->Value(), Variant(2.0));
    Other->SetFocus();
    EXPECT_EQ(Price(), Variant(2.0));
}

// The wheel turned over the edit while its calculator is down steps the calculator's display,
// not the value under it; Enter then hands the stepped number back.
TEST_F(DBNumberEdit, TheWheelStepsTheOpenCalculatorNotTheValue) {
    Bind();
    Ed->SetFocus();
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalculatorVisible());
    auto* popup = dynamic_cast<TPopupCalculatorFormVz*>(Ed->GetDropDownCalculator());
    ASSERT_TRUE(popup);
    Wheel(Ed, QPointF(5, 5), 1);
    Wheel(Ed, QPointF(5, 5), 1);
    Wheel(Ed, QPointF(5, 5), -1);
    EXPECT_EQ(popup->Calculator()->DisplayText(), u"13,5"_S);
    EXPECT_EQ(Ed->Value(), Variant(12.5));
    Key(Qt::Key_Return);
    ASSERT_FALSE(Ed->CalculatorVisible());
    EXPECT_EQ(Ed->Value(), Variant(13.5));
    Other->SetFocus();
    EXPECT_EQ(Price(), Variant(13.5));
}

// Keys pressed in the edit while its calculator is down are the calculator's: Delete clears the
// calculator's display instead of blanking the edit, and the arrows leave the value under it alone.
TEST_F(DBNumberEdit, DeleteAndTheArrowsGoToTheOpenCalculator) {
    Bind();
    Ed->SetFocus();
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalculatorVisible());
    auto* popup = dynamic_cast<TPopupCalculatorFormVz*>(Ed->GetDropDownCalculator());
    ASSERT_TRUE(popup);
    Type(u"7"_S);
    EXPECT_EQ(popup->Calculator()->DisplayText(), u"7"_S);
    Key(Qt::Key_Up);
    Key(Qt::Key_Down);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(Ed->CalculatorVisible());
    EXPECT_EQ(popup->Calculator()->DisplayText(), u"0"_S);
    EXPECT_EQ(Ed->Value(), Variant(12.5));
    Type(u"4"_S);
    Key(Qt::Key_Return);
    ASSERT_FALSE(Ed->CalculatorVisible());
    EXPECT_EQ(Ed->Value(), Variant(4.0));
    Other->SetFocus();
    EXPECT_EQ(Price(), Variant(4.0));
}

TEST_F(DBNumberEdit, TheDisplayFormatShowsUnfocusedAndItsPlaceholdersEdit) {
    Ed->SetDisplayFormat(u",0.00 'кг'"_S);
    EXPECT_EQ(Ed->EditFormat(), u",0.00"_S);
    Ed->SetValue(Variant(1234567.5));
    EXPECT_EQ(Ed->Text(), u"1 234 567,50 кг"_S);
    Ed->SetFocus();
    Ed->SelectAll();
    Type(u"98765"_S);
    EXPECT_EQ(Ed->Text(), u"98 765"_S);
    EXPECT_EQ(Ed->Value(), Variant(98765.0));
    Other->SetFocus();
    EXPECT_EQ(Ed->Text(), u"98 765,00 кг"_S);

    // A currency without a display format edits in the currency edit format.
    Ed->SetDisplayFormat(String());
    Ed->SetCurrency(true);
    EXPECT_EQ(Ed->EditFormat(), u",#.00"_S);
    Ed->SetValue(Variant(1500.0));
    EXPECT_EQ(Ed->Text(), FloatToStrF(1500, ffCurrency, 15, 2));
    Ed->SetFocus();
    EXPECT_EQ(Ed->Text(), u"1 500,00"_S);
}

TEST_F(DBNumberEdit, TheCalculatorDropsDownWithTheValueAndHandsTheResultBack) {
    Bind();
    Ed->SetFocus();
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalculatorVisible());
    auto* popup = dynamic_cast<TPopupCalculatorFormVz*>(Ed->GetDropDownCalculator());
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->Visible());
    EXPECT_EQ(popup->Calculator()->DisplayText(), u"12,5"_S);
    // Keys typed into the editor go to the calculator.
    Type(u"*2"_S);
    Key(Qt::Key_Return);   // shows the result
    EXPECT_TRUE(Ed->CalculatorVisible());
    Key(Qt::Key_Return);   // closes and accepts
    EXPECT_FALSE(Ed->CalculatorVisible());
    EXPECT_FALSE(popup->Visible());
    EXPECT_EQ(Ed->Value(), Variant(25.0));
    Other->SetFocus();
    EXPECT_EQ(Price(), Variant(25.0));

    // Esc closes without taking the value. The main button opens the calculator too, and stays
    // down while it is open.
    Ed->SetFocus();
    Ed->EditButton()->SetVisible(true);
    Application->ProcessMessages();
    TEditButtonControlVz* c = Ed->GetEditButtonControlByEditButton(Ed->EditButton());
    ASSERT_NE(c, nullptr);
    Click(Ed->ButtonsBox()->Handle(), QPointF(c->Left() + c->Width() / 2, c->Top() + c->Height() / 2));
    ASSERT_TRUE(Ed->CalculatorVisible());
    EXPECT_TRUE(c->AlwaysDown());
    Type(u"9"_S);
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Ed->CalculatorVisible());
    EXPECT_FALSE(c->AlwaysDown());
    EXPECT_EQ(Ed->Value(), Variant(25.0));

    // An overflow shows the error and hands nothing back: Enter closes and the value stays.
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalculatorVisible());
    for (int I = 0; I < 21; ++I) Type(u"999999999999999*"_S);
    EXPECT_EQ(popup->Calculator()->DisplayText(), u"Error"_S);
    Key(Qt::Key_Return);
    EXPECT_FALSE(Ed->CalculatorVisible());
    EXPECT_EQ(Ed->Value(), Variant(25.0));
    Other->SetFocus();
    EXPECT_EQ(Price(), Variant(25.0));
}

// A handler of the calculator's opening or closing that frees the edit (its window closed from
// there) ends the opening or the closing: nothing of the edit or its calculator is read afterwards,
// and the record keeps its value.
TEST_F(DBNumberEdit, AHandlerOfTheCalculatorThatFreesTheEditEndsTheOpeningOrClosing) {
    for (const char* how : {"OnDropDown", "OnCloseUp, Esc", "OnCloseUp, Enter", "OnCloseUp, the Ok button",
                            "OnCloseUp, the focus leaves", "OnChange, Enter", "OnChange, Up", "OnChange, a paste"}) {
        SCOPED_TRACE(how);
        TearDown();
        SetUp();
        Bind();
        Ed->SetFocus();
        Application->ProcessMessages();
        const std::string h = how;
        int events = 0;
        if (h == "OnDropDown")
            Ed->OnDropDown = [&](TObject*) {
                ++events;
                FreeAndNil(Ed);
            };
        else if (h.rfind("OnChange", 0) == 0)
            Ed->OnChange = [&](TObject*) {
                ++events;
                FreeAndNil(Ed);
            };
        else
            Ed->OnCloseUp = [&](TObject*, bool) {
                ++events;
                FreeAndNil(Ed);
            };
        if (h == "OnChange, Up") {
            Key(Qt::Key_Up);  // a step, no calculator
        } else if (h == "OnChange, a paste") {
            Clipboard()->SetAsText(u"42"_S);
            Key(Qt::Key_V, Qt::ControlModifier);
        } else {
            Key(Qt::Key_Down, Qt::AltModifier);
        }
        if (h != "OnDropDown" && h != "OnChange, Up" && h != "OnChange, a paste") {
            ASSERT_TRUE(Ed->CalculatorVisible());
            auto* popup = dynamic_cast<TPopupCalculatorFormVz*>(Ed->GetDropDownCalculator());
            ASSERT_TRUE(popup);
            Type(u"7"_S);
            if (h == "OnCloseUp, Esc") {
                Key(Qt::Key_Escape);
            } else if (h == "OnCloseUp, Enter" || h == "OnChange, Enter") {
                Key(Qt::Key_Return);
            } else if (h == "OnCloseUp, the focus leaves") {
                Other->SetFocus();
            } else {
                TCalculatorVz* calc = popup->Calculator();
                TControl* ok = calc->spEqual();
                Click(calc->Handle(), QPointF(ok->Left() + ok->Width() / 2.0, ok->Top() + ok->Height() / 2.0));
            }
        }
        Application->ProcessMessages();
        EXPECT_EQ(events, 1);
        EXPECT_EQ(Ed, nullptr);
        EXPECT_EQ(Price(), Variant(12.5));
    }
}

// The calculator's buttons take the editor's look each time it drops down.
TEST_F(DBNumberEdit, TheCalculatorLooksAsFlatAsItsEditor) {
    Bind();
    Ed->SetFocus();
    auto* popup = dynamic_cast<TPopupCalculatorFormVz*>(Ed->GetDropDownCalculator());
    ASSERT_TRUE(popup);
    for (bool flat : {false, true, false}) {
        SCOPED_TRACE(flat);
        Ed->SetFlat(flat);
        Ed->SetFocus();
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Ed->CalculatorVisible());
        EXPECT_EQ(popup->Flat(), flat);
        Key(Qt::Key_Escape);
        EXPECT_FALSE(Ed->CalculatorVisible());
    }
}

// On a dialog with a default and a cancel button, Enter and Esc go to the open calculator: they
// close it, and the dialog's buttons see them only once it is closed.
TEST_F(DBNumberEdit, EnterAndEscCloseTheCalculatorNotTheDialog) {
    Bind();
    int oks = 0, cancels = 0;
    auto* ok = New<TButton>(Form);
    ok->SetParent(Form);
    ok->SetBounds(200, 10, 80, 24);
    ok->SetDefault(true);
    ok->OnClick = [&](TObject*) { ++oks; };
    auto* cancel = New<TButton>(Form);
    cancel->SetParent(Form);
    cancel->SetBounds(200, 40, 80, 24);
    cancel->SetCancel(true);
    cancel->OnClick = [&](TObject*) { ++cancels; };
    Ed->SetFocus();
    Application->ProcessMessages();
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalculatorVisible());
    Type(u"*2"_S);
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);
    EXPECT_FALSE(Ed->CalculatorVisible());
    EXPECT_EQ(Ed->Value(), Variant(25.0));
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalculatorVisible());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(Ed->CalculatorVisible());
    EXPECT_EQ(oks, 0);
    EXPECT_EQ(cancels, 0);
    Key(Qt::Key_Return);  // closed: the dialog's
    EXPECT_EQ(oks, 1);
}

// A digit typed that makes the editor group the digits of its text shows the grouped text, which
// fires the editor's OnChange, whose handler frees the editor: the key ends there and the record
// keeps its value.
TEST_F(DBNumberEdit, AnEditorFreedByItsOnChangeAsTypingGroupsTheDigitsEndsThere) {
    Bind();
    Ed->SetDisplayFormat(u",0.00"_S);
    Ed->SetFocus();
    Application->ProcessMessages();
    Ed->SelectAll();
    Type(u"123"_S);
    ASSERT_EQ(Ed->Text(), u"123"_S);
    TWeakRef<TDBNumberEditVz> alive(Ed);
    int changes = 0;
    TDBNumberEditVz* e = Ed;
    Ed->OnChange = [&changes, e](TObject*) {
        ++changes;
        e->Free();
    };
    Type(u"4"_S);
    Application->ProcessMessages();
    EXPECT_FALSE(alive);
    EXPECT_EQ(changes, 1);
    Ed = nullptr;
    if (T->State() != dsBrowse) T->Cancel();
    EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 12.5);
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(Form->ActiveControl(), Other);
}

// A number pasted that the field refuses is taken back: the record is read anew, which fires the
// editor's OnChange, whose handler frees the editor: the paste ends there and the record keeps its
// value.
TEST_F(DBNumberEdit, AnEditorFreedByItsOnChangeAsARefusedPasteIsTakenBackEndsThere) {
    Bind();
    T->FieldByName(u"Price"_S)->OnValidate = [](TField*) { throw EDatabaseError(u"Цена не принята"_S); };
    Ed->SetFocus();
    Application->ProcessMessages();
    const String before = Ed->Text();
    TWeakRef<TDBNumberEditVz> alive(Ed);
    bool away = false;
    TDBNumberEditVz* e = Ed;
    Ed->OnChange = [&away, before, e](TObject*) {
        if (e->Text() != before)
            away = true;
        else if (away)
            e->Free();
    };
    Clipboard()->SetAsText(u"77"_S);
    SendKeyToWindow(Ed->Handle(), Qt::Key_V, Qt::ControlModifier);
    Application->ProcessMessages();
    EXPECT_TRUE(away);
    EXPECT_FALSE(alive);
    Ed = nullptr;
    T->FieldByName(u"Price"_S)->OnValidate = nullptr;
    if (T->State() != dsBrowse) T->Cancel();
    EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 12.5);
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(Form->ActiveControl(), Other);
}

// Backspace right behind a thousand separator steps over it; the digit before it goes with the next.
// Typing on keeps the caret's distance from the end of the text as the separators move.
TEST_F(DBNumberEdit, BackspaceStepsOverAThousandSeparator) {
    Ed->SetDisplayFormat(u",0.00"_S);
    Ed->SetValue(Variant(1234.0));
    Ed->SetFocus();
    ASSERT_EQ(Ed->Text(), u"1 234,00"_S);
    Ed->SetSelStart(2);
    Ed->SetSelLength(0);
    SendKeyToWindow(Ed->Handle(), Qt::Key_Backspace, Qt::NoModifier, u"\b"_S);
    EXPECT_EQ(Ed->Text(), u"1 234,00"_S);
    EXPECT_EQ(Ed->SelStart(), 1);
    SendKeyToWindow(Ed->Handle(), Qt::Key_Backspace, Qt::NoModifier, u"\b"_S);
    EXPECT_EQ(Ed->Text(), u"234,00"_S);
    EXPECT_EQ(Ed->Value(), Variant(234.0));
    EXPECT_EQ(Ed->SelStart(), 0);
    Type(u"56"_S);
    EXPECT_EQ(Ed->Text(), u"56 234,00"_S);
    EXPECT_EQ(Ed->Value(), Variant(56234.0));
    EXPECT_EQ(Ed->SelStart(), 3);  // still before "234"
}

// The calculator's result keeps the editor's limits and decimal places, as a typed number does.
TEST_F(DBNumberEdit, TheCalculatorsResultKeepsTheLimitsAndPlaces) {
    Ed->SetMinValue(0);
    Ed->SetMaxValue(100);
    struct Case {
        double Start;
        const char16_t* Keys;
        double Result;
    } cases[] = {{60, u"*2", 100}, {10, u"/3", 3.33}, {5, u"-9", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Keys).toStdString());
        Ed->SetValue(Variant(c.Start));
        Ed->SetFocus();
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Ed->CalculatorVisible());
        Type(QString::fromUtf16(c.Keys));
        Key(Qt::Key_Return);
        Key(Qt::Key_Return);
        ASSERT_FALSE(Ed->CalculatorVisible());
        EXPECT_EQ(Ed->Value(), Variant(c.Result));
    }
}

// The calculator was opened on one record's value: when the editor's data moves under it (the
// record scrolls, the source's data set or the editor's source changes) it closes and hands
// nothing to the record or data set that is current now.
TEST_F(DBNumberEdit, TheCalculatorClosesWithoutAValueWhenItsDataMovesUnderIt) {
    enum Move { Scroll, SwitchDataSet, SwitchSource };
    for (Move move : {Scroll, SwitchDataSet, SwitchSource}) {
        SCOPED_TRACE(move);
        auto table = [&](std::initializer_list<double> Prices) {
            TMemTableVz* M = New<TMemTableVz>(Form);
            M->FieldDefs()->Add(u"Price"_S, ftFloat);
            M->CreateDataSet();
            for (double p : Prices) M->AppendRecord({Variant(p)});
            M->First();
            return M;
        };
        TMemTableVz* A = table({12.5, 7.0});
        TMemTableVz* B = table({100.0});
        TDataSource* SrcA = New<TDataSource>(Form);
        SrcA->SetDataSet(A);
        TDataSource* SrcB = New<TDataSource>(Form);
        SrcB->SetDataSet(B);
        Ed->SetDataSource(SrcA);
        Ed->SetDataField(u"Price"_S);
        Ed->SetFocus();
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Ed->CalculatorVisible());
        Type(u"*2"_S);
        if (move == Scroll) A->Next();
        if (move == SwitchDataSet) SrcA->SetDataSet(B);
        if (move == SwitchSource) Ed->SetDataSource(SrcB);
        EXPECT_FALSE(Ed->CalculatorVisible());
        Key(Qt::Key_Return);
        Key(Qt::Key_Return);
        Other->SetFocus();
        for (TMemTableVz* M : {A, B}) {
            if (M->State() != dsBrowse) M->Post();
            M->First();
            while (!M->Eof()) {
                EXPECT_NE(M->FieldByName(u"Price"_S)->AsVariant(), Variant(25.0));
                M->Next();
            }
        }
        Ed->SetDataSource(nullptr);
    }
}

// The calculator open while its edit stops showing (the edit's form hidden or closed, the edit
// hidden or taken off its form) closes as cancelled instead of staying on the screen alone, where
// its result would still go into a record no one sees; the record keeps its value.
TEST_F(DBNumberEdit, TheCalculatorClosesWhenItsEditStopsShowing) {
    for (const char* how : {"form hidden", "form closed", "edit hidden", "edit taken off its form"}) {
        SCOPED_TRACE(how);
        const std::string h = how;
        TearDown();
        SetUp();
        Bind();
        Ed->SetFocus();
        Application->ProcessMessages();
        int closes = 0;
        bool accepted = true;
        Ed->OnCloseUp = [&](TObject*, bool Accept) {
            ++closes;
            accepted = Accept;
        };
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Ed->CalculatorVisible());
        auto* popup = dynamic_cast<TPopupCalculatorFormVz*>(Ed->GetDropDownCalculator());
        ASSERT_TRUE(popup);
        Type(u"*2"_S);
        if (h == "form hidden") Form->Hide();
        else if (h == "form closed") Form->Close();
        else if (h == "edit hidden") Ed->SetVisible(false);
        else Ed->SetParent(nullptr);
        Application->ProcessMessages();
        EXPECT_FALSE(Ed->CalculatorVisible());
        EXPECT_FALSE(popup->Visible());
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(accepted);
        EXPECT_EQ(Price(), Variant(12.5));
        Ed->OnCloseUp = nullptr;  // the count goes with this round
    }
}

TEST(NumberTexts, ThousandSeparatorsAndTheEditFormat) {
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.ThousandSeparator = u' ';
    FormatSettings.CurrencyDecimals = 2;
    struct Case {
        const char16_t* In;
        const char16_t* Out;
    } groups[] = {{u"1234567,891", u"1 234 567,891"}, {u"-1234", u"-1 234"}, {u"123", u"123"},
                  {u"12345E3", u"12 345E3"},        {u"", u""},             {u"+1000", u"+1 000"}};
    for (const Case& c : groups)
        EXPECT_EQ(InsertThousandSeparatorsVz(String::fromUtf16(c.In), true), String::fromUtf16(c.Out));
    EXPECT_EQ(InsertThousandSeparatorsVz(u"1234"_S, false), u"1234"_S);
    EXPECT_EQ(EditFormatFromDisplayFormat(u"#,##0.00;(#,##0.00)"_S, false), u"#,##0.00"_S);
    EXPECT_EQ(EditFormatFromDisplayFormat(u"\"Итого: \"0.0"_S, false), u"0.0"_S);
    EXPECT_EQ(EditFormatFromDisplayFormat(String(), true), u",#.00"_S);
    Extended v = 0;
    EXPECT_TRUE(TryNumberTextToFloatVz(u"-"_S, v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(TryNumberTextToFloatVz(u"1,5E2"_S, v));
    EXPECT_EQ(v, 150);
    EXPECT_FALSE(TryNumberTextToFloatVz(u"1.5"_S, v));
    EXPECT_FALSE(TryNumberTextToFloatVz(u"E"_S, v));
}

// The places, the display format or the currency look switched by the program while the user's
// number is typed and not written yet: the number stays (shown the new way) and is written when
// the editor is left, instead of the stored value read over it.
TEST_F(DBNumberEdit, AFormatSwitchedWhileTypingKeepsTheTypedNumber) {
    struct Case {
        const char* Name;
        std::function<void(TDBNumberEditVz*)> Switch;
    } Cases[] = {
        {"DecimalPlaces", [](TDBNumberEditVz* E) { E->SetDecimalPlaces(3); }},
        {"DisplayFormat", [](TDBNumberEditVz* E) { E->SetDisplayFormat(u"0.00"_S); }},
        {"currency", [](TDBNumberEditVz* E) { E->SetCurrency(true); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        Bind();
        Retype(u"7,25"_S);
        ASSERT_EQ(T->State(), dsEdit);
        C.Switch(Ed);
        EXPECT_EQ(Ed->Value(), Variant(7.25));
        EXPECT_EQ(Ed->Text(), u"7,25"_S);
        Other->SetFocus();
        Application->ProcessMessages();
        T->Post();
        EXPECT_EQ(Price(), Variant(7.25));
        // Nothing typed: the switch shows the stored value as before.
        C.Switch(Ed);
        EXPECT_EQ(Ed->Value(), Variant(7.25));
    }
}

// The calculator's form freed before the edit (a close action of a calculator class that frees
// its form), open or closed at that moment: the edit's next drop-down makes a new calculator
// instead of reaching the freed one.
TEST_F(DBNumberEdit, ACalculatorFreedBeforeTheEditIsMadeAnewAtTheNextDropDown) {
    Bind();
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "freed open" : "freed closed");
        Ed->SetFocus();
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Ed->CalculatorVisible());
        auto* form = dynamic_cast<TWinControl*>(Ed->GetDropDownCalculator());
        ASSERT_TRUE(form);
        if (!open) Key(Qt::Key_Escape);
        form->Free();
        Application->ProcessMessages();
        EXPECT_FALSE(Ed->CalculatorVisible());
        Key(Qt::Key_Down, Qt::AltModifier);
        Application->ProcessMessages();
        EXPECT_TRUE(Ed->CalculatorVisible());
        auto* again = dynamic_cast<TWinControl*>(Ed->GetDropDownCalculator());
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->Visible());
        Key(Qt::Key_Escape);
        Application->ProcessMessages();
        EXPECT_FALSE(Ed->CalculatorVisible());
        EXPECT_EQ(Price(), Variant(12.5));
    }
}

// An OnCloseUp handler that drops the calculator down again (the result is refused, reckon once
// more): the calculator stays open for the new reckoning however the first one closed (Enter or
// Esc typed in the edit or in the calculator, Alt+Down, the Ok button), instead of being closed
// again by the first run's late loss of the activation; it then closes and opens as usual.
TEST_F(DBNumberEdit, ACalculatorDroppedDownAgainByItsCloseUpHandlerStaysOpen) {
    for (const char* how : {"Esc in the edit", "Enter in the edit", "Alt+Down in the edit", "Esc in the calculator",
                            "Enter in the calculator", "the Ok button"}) {
        SCOPED_TRACE(how);
        const std::string h = how;
        TearDown();
        SetUp();
        Bind();
        Ed->SetFocus();
        Application->ProcessMessages();
        int events = 0;
        Ed->OnCloseUp = [&](TObject*, bool) {
            if (++events == 1) Ed->DropDown();
        };
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Ed->CalculatorVisible());
        auto* popup = dynamic_cast<TPopupCalculatorFormVz*>(Ed->GetDropDownCalculator());
        ASSERT_TRUE(popup);
        Application->ProcessMessages();
        TCalculatorVz* calc = popup->Calculator();
        if (h == "Esc in the edit") {
            Key(Qt::Key_Escape);
        } else if (h == "Enter in the edit") {
            Key(Qt::Key_Return);
        } else if (h == "Alt+Down in the edit") {
            Key(Qt::Key_Down, Qt::AltModifier);
        } else if (h == "Esc in the calculator") {
            SendKeyToWindow(calc->Handle(), Qt::Key_Escape);
        } else if (h == "Enter in the calculator") {
            SendKeyToWindow(calc->Handle(), Qt::Key_Return);
        } else {
            TControl* ok = calc->spEqual();
            Click(calc->Handle(), QPointF(ok->Left() + ok->Width() / 2, ok->Top() + ok->Height() / 2));
        }
        Application->ProcessMessages();
        EXPECT_EQ(events, 1);
        EXPECT_TRUE(Ed->CalculatorVisible());
        EXPECT_TRUE(popup->Visible());
        // The new reckoning goes on: keys typed in the edit reach the calculator.
        Type(u"*2"_S);
        Key(Qt::Key_Return);
        Application->ProcessMessages();
        EXPECT_TRUE(Ed->CalculatorVisible());
        EXPECT_EQ(calc->DisplayText(), u"25"_S);
        Key(Qt::Key_Escape);
        Application->ProcessMessages();
        EXPECT_EQ(events, 2);
        EXPECT_FALSE(Ed->CalculatorVisible());
        EXPECT_FALSE(popup->Visible());
        EXPECT_TRUE(Ed->Focused());
        Key(Qt::Key_Down, Qt::AltModifier);
        Application->ProcessMessages();
        EXPECT_TRUE(Ed->CalculatorVisible());
        EXPECT_TRUE(popup->Visible());
        Ed->OnCloseUp = nullptr;  // the count goes with this round
    }
}

// A data set whose edit handler frees the edit as the calculator's result is taken (a form that
// drops its editors once a record is edited): the take ends there and the field keeps its value.
TEST_F(DBNumberEdit, AnEditFreedAsTheCalculatorsResultPutsItsRecordInEditEndsThere) {
    Bind();
    Ed->SetFocus();
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalculatorVisible());
    ASSERT_EQ(T->State(), dsBrowse);
    Type(u"*2"_S);
    Key(Qt::Key_Return);  // shows the result
    TWeakRef<TCustomDBNumberEditVz> alive(Ed);
    int closeUps = 0;
    Ed->OnCloseUp = [&](TObject*, bool) { ++closeUps; };
    T->AfterEdit = [&](TDataSet*) {
        if (alive) alive->Free();
    };
    Key(Qt::Key_Return);  // closes and accepts
    Application->ProcessMessages();
    T->AfterEdit = nullptr;
    EXPECT_FALSE(alive);
    EXPECT_EQ(closeUps, 0);
    EXPECT_EQ(Price(), Variant(12.5));
    T->Cancel();
}

// A paste the field refuses puts back the number typed before it: the value and the pending write
// go with the text, so leaving the edit writes the number it shows.
TEST_F(DBNumberEdit, ARefusedPasteKeepsTheTypedNumberItsTextShows) {
    Bind();
    T->FieldByName(u"Price"_S)->OnValidate = [](TField* F) {
        if (F->AsFloat() > 100) throw EDatabaseError(u"Цена не принята"_S);
    };
    Retype(u"77"_S);
    ASSERT_EQ(Ed->Text(), u"77"_S);
    Clipboard()->SetAsText(u"500"_S);
    Key(Qt::Key_V, Qt::ControlModifier);
    Application->ProcessMessages();
    EXPECT_EQ(Ed->Text(), u"77"_S);
    EXPECT_EQ(Ed->Value(), Variant(77.0));
    Other->SetFocus();
    Application->ProcessMessages();
    if (T->State() != dsBrowse) T->Post();
    EXPECT_EQ(Price(), Variant(77.0));
    EXPECT_EQ(Ed->Text(), u"77"_S);
}

}  // namespace

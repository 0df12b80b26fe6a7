// The calculator's state machine through its keys and buttons, and the popup calculator closing
// on Enter only when no operation is pending.
#include "grid/base/buttonsvz.h"
#include "grid/base/vizevmanagervz.h"
#include "grid/editors/calculatorvz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/varerror.h"
#include "tests/support/input.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QWidget>

namespace {

class Calculator : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = u',';
        form = New<TForm>(nullptr);
        calc = New<TCalculatorVz>(form);
        calc->SetParent(form);
    }
    void TearDown() override { form->Free(); }

    // Each character is one key: '\r' Enter, '\x1b' Esc, '\b' Backspace.
    String Keys(const char16_t* Keys) {
        for (const char16_t* k = Keys; *k; ++k) calc->ProcessKey(Char(*k));
        return calc->DisplayText();
    }

    TForm* form = nullptr;
    TCalculatorVz* calc = nullptr;
};

TEST_F(Calculator, KeySequencesGiveTheDisplay) {
    struct Case {
        const char16_t* Keys;
        const char16_t* Display;
    } cases[] = {
        {u"2+3=", u"5"},
        {u"200+10%", u"220"},       // a percentage of the left operand
        {u"50*10%", u"5"},          // a percentage as a factor
        {u"200-10%", u"180"},
        {u"50/10%", u"500"},
        {u"2+3*4=", u"20"},         // no precedence: each operator applies the pending one
        {u"7\r", u"7"},
        {u"9s", u"3"},              // keys are upper-cased
        {u"4is", u"Error"},         // the root of a negative number
        {u"4r", u"0,25"},
        {u"0r", u"Error"},
        {u"1/0=", u"Error"},
        {u"1..5", u"1,5"},          // one separator only
        {u",5", u"0,5"},
        {u"1234567890123456", u"123456789012345"},  // fifteen digits at most
        {u"5i", u"-5"},
        {u"5i\b", u"0"},            // Backspace on "-5"
        {u"12\b", u"1"},
        {u"5\b", u"0"},
        {u"5+3\x1b", u"0"},
        {u"0007", u"7"},
        {u"1/3=", u"0,333333333333333"},
        {u"1/3=*3=", u"0,999999999999999"},  // the display holds 15 digits
    };
    for (const Case& c : cases) {
        calc->ProcessKey(Char(u'C'));
        EXPECT_EQ(Keys(c.Keys), String::fromUtf16(c.Display)) << String::fromUtf16(c.Keys).toStdString();
    }
}

TEST_F(Calculator, OnlyClearLeavesTheErrorState) {
    Keys(u"1/0=");
    EXPECT_EQ(calc->Status(), csErrorVz);
    EXPECT_EQ(calc->DisplayValue(), 0);
    EXPECT_EQ(Keys(u"12+\x1bi\b,s"), u"Error"_S);
    EXPECT_EQ(Keys(u"C"), u"0"_S);
    EXPECT_EQ(calc->Status(), csFirstVz);
    EXPECT_EQ(Keys(u"2*3="), u"6"_S);
}

TEST_F(Calculator, SixteenCharactersFitWithALeadingMinus) {
    Keys(u"1i");
    EXPECT_EQ(Keys(u"234567890123456789"), u"-123456789012345"_S);
}

TEST_F(Calculator, ButtonsSendTheirKeysAndTheEqualButtonShowsAPendingOperation) {
    form->Show();
    auto click = [&](const char16_t* Caption) {
        for (int tag = 1; tag <= TCalculatorVz::ButtonCount; ++tag)
            if (calc->Button(tag)->Caption() == String::fromUtf16(Caption)) {
                calc->Button(tag)->Click();
                return;
            }
        FAIL() << "no button " << String::fromUtf16(Caption).toStdString();
    };
    click(u"3");
    EXPECT_EQ(calc->spEqual()->Caption(), u"Ok"_S);
    click(u"+");
    EXPECT_EQ(calc->spEqual()->Caption(), u"Ok"_S);  // no second operand yet
    click(u"4");
    EXPECT_EQ(calc->spEqual()->Caption(), u"="_S);
    click(u".");
    click(u"5");
    calc->spEqual()->Click();
    EXPECT_EQ(calc->DisplayText(), u"7,5"_S);
    EXPECT_EQ(calc->spEqual()->Caption(), u"Ok"_S);
    click(u"sqrt");
    click(u"<-");
    click(u"C");
    EXPECT_EQ(calc->DisplayText(), u"0"_S);
    // Delete clears, as 'C' does.
    Keys(u"42");
    sdelka::test::SendKey(calc->Handle(), Qt::Key_Delete);
    EXPECT_EQ(calc->DisplayText(), u"0"_S);
}

TEST_F(Calculator, PasteTakesANumberAndRefusesText) {
    Clipboard()->SetAsText(u" 12,5 "_S);
    EXPECT_EQ(Keys(u"\x16"), u"12,5"_S);
    Keys(u"\x03");
    EXPECT_EQ(Clipboard()->AsText(), u"12,5"_S);
    Clipboard()->SetAsText(u"abc"_S);
    EXPECT_THROW(Keys(u"\x16"), EConvertError);
    EXPECT_EQ(calc->DisplayText(), u"12,5"_S);
}

// A result beyond a number field's range is an overflow: the error state, with no text for
// infinity, and nothing for the editors to take.
TEST_F(Calculator, AnOverflowIsTheErrorState) {
    String Chain;
    for (int I = 0; I < 21; ++I) Chain += u"999999999999999*"_S;
    struct Case {
        const char* Name;
        String Clip;
        String Keys;
    } Cases[] = {
        {"a product typed", String(), Chain + u"="_S},
        {"a pasted number times a typed one", u"1E300"_S, u"\x16*999999999999999="_S},
        {"a pasted number", u"1E4000"_S, u"\x16"_S},
        {"a reciprocal", u"1E-4000"_S, u"\x16R"_S},
    };
    for (const Case& C : Cases) {
        Keys(u"C");
        if (!C.Clip.isEmpty()) Clipboard()->SetAsText(C.Clip);
        for (QChar K : C.Keys) calc->ProcessKey(K);
        EXPECT_EQ(calc->Status(), csErrorVz) << C.Name;
        EXPECT_EQ(calc->DisplayText(), u"Error"_S) << C.Name;
        EXPECT_EQ(calc->DisplayValue(), 0) << C.Name;
    }
}

// A number shown with an exponent (pasted, or grown out of fifteen digits by the wheel) while one
// is typed: Backspace and the decimal separator leave a number on the display, so that the next
// operator, the value read and the popup's answer never meet a text that is no number.
TEST_F(Calculator, AnExponentOnTheDisplayStaysANumberAsItIsEdited) {
    struct Case {
        const char* Name;
        const char16_t* Keys;
        const char16_t* Display;
    } cases[] = {
        {"Backspace into the exponent's sign", u"5\x16\b", u"1"},
        {"Backspace twice", u"5\x16\b\b", u"0"},
        {"the decimal separator", u"5\x16,", u"1E-5"},
        {"a negative one", u"5\x16I\b", u"-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        calc->ProcessKey(Char(u'C'));
        Clipboard()->SetAsText(u"1E-5"_S);
        EXPECT_EQ(Keys(c.Keys), String::fromUtf16(c.Display));
        EXPECT_NO_THROW(calc->DisplayValue());
        EXPECT_NO_THROW(Keys(u"+1="));
    }
}

TEST(PopupCalculator, EnterClosesOnlyWithoutAPendingOperation) {
    FormatSettings.DecimalSeparator = u',';
    TForm* owner = New<TForm>(nullptr);
    owner->SetBounds(100, 100, 200, 100);
    owner->Show();
    EXPECT_EQ(GetViZevManager()->PopupCalculatorClass(), TPopupCalculatorFormVz::StaticClass());
    auto* popup = static_cast<TPopupCalculatorFormVz*>(
        GetViZevManager()->PopupCalculatorClass()->CreateComponent(owner));
    IPopupCalculatorVz* intf = popup;
    intf->SetValue(Variant(12.5));
    EXPECT_EQ(popup->Calculator()->DisplayText(), u"12,5"_S);
    EXPECT_EQ(popup->ClientWidth(), popup->Calculator()->Width() + 4);  // the calculator inside the border

    int closes = 0;
    bool accepted = false;
    intf->Show(TPoint(120, 150), [&](TObject*, bool Accept) {
        ++closes;
        accepted = Accept;
    });
    EXPECT_TRUE(popup->Visible());
    for (char16_t k : {u'*', u'2'}) popup->Calculator()->ProcessKey(Char(k));
    if (const QByteArray dir = qgetenv("SDELKA_SHOTS"); !dir.isEmpty())
        popup->Handle()->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(u"calculator.png"_S));
    EXPECT_FALSE(intf->GetEnterCanClose());
    popup->Calculator()->ProcessKey(Char(u'\r'));  // shows the result, stays open
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(intf->GetValue(), Variant(25.0));
    popup->Calculator()->ProcessKey(Char(u'\r'));
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(popup->Visible());

    // Esc closes without accepting; the error state gives no number.
    intf->SetValue(Variant(1.0));
    intf->Show(TPoint(120, 150), [&](TObject*, bool Accept) {
        ++closes;
        accepted = Accept;
    });
    for (char16_t k : {u'/', u'0', u'='}) popup->Calculator()->ProcessKey(Char(k));
    int code = 0;
    EXPECT_TRUE(VarIsError(intf->GetValue(), code));
    EXPECT_EQ(code, -1);
    EXPECT_THROW(intf->GetValue().AsDouble(), EVariantTypeCastError);
    popup->Calculator()->ProcessKey(Char(u'\x1b'));
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(accepted);

    // A larger text height scales the calculator and the form with it.
    const int w = popup->Calculator()->Width();
    intf->SetCurTextHeight(Variant(26));
    EXPECT_EQ(popup->Calculator()->Width(), w * 2);
    EXPECT_EQ(popup->ClientWidth(), w * 2 + 4);
    owner->Free();
}

// A popup calculator whose start fails: Show raises, the caller hears no close, and the opening's
// parameters go with the failed start (the leak check at the end of the run would find them
// otherwise); the next Show opens as usual.
class TRefusingPopupCalculatorVz : public TPopupCalculatorFormVz {
    SDELKA_CLASS(TRefusingPopupCalculatorVz, TPopupCalculatorFormVz)
protected:
    explicit TRefusingPopupCalculatorVz(TComponent* AOwner) : TPopupCalculatorFormVz(AOwner) {}

public:
    bool Refuse = true;
    void InitForm(TComponent* Host, TDynVarsVz* DynParams) override {
        if (Refuse) throw Exception(u"refused"_S);
        TPopupCalculatorFormVz::InitForm(Host, DynParams);
    }
};

TEST(PopupCalculator, AShowThatFailsToStartCallsNothingBack) {
    TForm* owner = New<TForm>(nullptr);
    owner->SetBounds(100, 100, 200, 100);
    owner->Show();
    auto* popup = New<TRefusingPopupCalculatorVz>(owner);
    IPopupCalculatorVz* intf = popup;
    std::vector<std::pair<char, bool>> calls;
    EXPECT_THROW(intf->Show(TPoint(120, 150), [&](TObject*, bool Accept) { calls.emplace_back('a', Accept); }),
                 Exception);
    EXPECT_FALSE(popup->Visible());
    popup->Refuse = false;
    intf->Show(TPoint(120, 150), [&](TObject*, bool Accept) { calls.emplace_back('b', Accept); });
    EXPECT_TRUE(popup->Visible());
    popup->Calculator()->ProcessKey(Char(u'\r'));
    EXPECT_EQ(calls, (std::vector<std::pair<char, bool>>{{'b', true}}));
    owner->Free();
}

// A popup calculator that its OnShow closes or frees: the caller hears once, not accepted, and the
// showing reads nothing of a freed form.
TEST(PopupCalculator, OneClosedOrFreedByItsOnShowCallsBackOnce) {
    TForm* owner = New<TForm>(nullptr);
    owner->SetBounds(100, 100, 200, 100);
    owner->Show();
    for (const bool free : {false, true}) {
        SCOPED_TRACE(free ? "freed" : "closed");
        auto* popup = New<TPopupCalculatorFormVz>(owner);
        const TWeakRef<TPopupCalculatorFormVz> alive(popup);
        popup->OnShow = [free](TObject* Sender) {
            if (free) static_cast<TComponent*>(Sender)->Free();
            else static_cast<TCustomForm*>(Sender)->Close();
        };
        std::vector<bool> calls;
        static_cast<IPopupCalculatorVz*>(popup)->Show(TPoint(120, 150),
                                                      [&](TObject*, bool Accept) { calls.push_back(Accept); });
        EXPECT_EQ(calls, std::vector<bool>{false});
        EXPECT_EQ(bool(alive), !free);
        if (alive) {
            EXPECT_FALSE(popup->Visible());
        }
    }
    owner->Free();
}

// A number edit whose calculator fails to start: the error reaches the caller, the edit does not
// count the calculator as open (keys stay the edit's) and its button is not left down; the next
// drop-down opens it.
class TButtonNumberEditVz : public TDBNumberEditVz {
    SDELKA_CLASS(TButtonNumberEditVz, TDBNumberEditVz)
protected:
    explicit TButtonNumberEditVz(TComponent* AOwner) : TDBNumberEditVz(AOwner) {}

public:
    void DropDownFrom(TEditButtonControlVz* Control) { EditButtonDropDown(EditButton(), Control); }
};

TEST(PopupCalculator, ANumberEditWhoseCalculatorFailsToStartStaysClosed) {
    struct ClassKept {
        TWinControlClass Saved = GetViZevManager()->PopupCalculatorClass();
        ~ClassKept() { GetViZevManager()->SetPopupCalculatorClass(Saved); }
    } kept;
    GetViZevManager()->SetPopupCalculatorClass(TRefusingPopupCalculatorVz::StaticClass());
    TOwned<TForm> form(New<TForm>(nullptr));
    form->SetBounds(100, 100, 200, 100);
    auto* ed = New<TButtonNumberEditVz>(form.get());
    ed->SetParent(form.get());
    ed->SetBounds(10, 10, 120, 22);
    ed->EditButton()->SetVisible(true);
    form->Show();
    Application->ProcessMessages();
    TEditButtonControlVz* c = ed->GetEditButtonControlByEditButton(ed->EditButton());
    ASSERT_NE(c, nullptr);
    EXPECT_THROW(ed->DropDownFrom(c), Exception);
    EXPECT_FALSE(ed->CalculatorVisible());
    EXPECT_FALSE(c->AlwaysDown());
    auto* popup = dynamic_cast<TRefusingPopupCalculatorVz*>(ed->GetDropDownCalculator());
    ASSERT_NE(popup, nullptr);
    popup->Refuse = false;
    ed->DropDownFrom(c);
    EXPECT_TRUE(ed->CalculatorVisible());
    EXPECT_TRUE(popup->Visible());
    EXPECT_TRUE(c->AlwaysDown());
    ed->CloseUp(false);
    EXPECT_FALSE(c->AlwaysDown());
}

// Shown for a second caller while open for a first, the popup tells the first (not accepted)
// before it takes the second's callback.
TEST(PopupCalculator, ShownForASecondCallerTheFirstHearsItClosed) {
    TForm* owner = New<TForm>(nullptr);
    owner->SetBounds(100, 100, 200, 100);
    owner->Show();
    auto* popup = New<TPopupCalculatorFormVz>(owner);
    IPopupCalculatorVz* intf = popup;
    std::vector<std::pair<char, bool>> calls;
    intf->Show(TPoint(120, 150), [&](TObject*, bool Accept) { calls.emplace_back('a', Accept); });
    intf->Show(TPoint(120, 150), [&](TObject*, bool Accept) { calls.emplace_back('b', Accept); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair('a', false));
    EXPECT_TRUE(popup->Visible());
    popup->Calculator()->ProcessKey(Char(u'\x1b'));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::make_pair('b', false));
    owner->Free();
}

}  // namespace

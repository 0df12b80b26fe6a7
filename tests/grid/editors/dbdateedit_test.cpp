// The date/time edit over a date-time field: typing (uncorrected while typing, corrected on
// leaving, the field's time kept), stepping with arrows and the wheel around month ends, leap
// years and two-digit years, the separator key, the drop-down calendar (picked parts merged, Esc
// keeps the value), and the errors of bad formats and bad texts set in code.
#include "grid/base/buttonsvz.h"
#include "grid/base/listboxvz.h"
#include "grid/base/vizevmanagervz.h"
#include "grid/editors/datetimepickervz.h"
#include "grid/editors/dbdateeditvz.h"
#include "grid/editors/timeviewsvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/formatsettings.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <vector>

#include <QApplication>
#include <QClipboard>

#include <functional>

namespace dbdateedit_test {

using namespace sdelka::test;

TDateTime DT(int Y, int M, int D, int H = 0, int N = 0, int S = 0) { return EncodeDateTime(Y, M, D, H, N, S, 0); }
std::string Str(TDateTime V) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", V).toStdString(); }

class DBDateEdit : public ::testing::Test {
protected:
    void SetUp() override {
        Saved = FormatSettings;
        SetClock([] { return DT(2026, 12, 11, 14, 30); });
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
        FormatSettings = Saved;
        SetClock(nullptr);
    }
    // A form with the edit bound to a date-time field holding Value, and another edit to leave to.
    void Make(TDateTime Value, const String& ShortDate = u"dd.mm.yyyy"_S) {
        FormatSettings.ShortDateFormat = ShortDate;
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 300, 120);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Made"_S, ftDateTime);
        T->CreateDataSet();
        T->AppendRecord({VarFromDateTime(Value)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Ed = New<TDBDateTimeEditVz>(Form);
        Ed->SetParent(Form);
        Ed->SetBounds(10, 10, 150, 22);
        Ed->SetDataSource(Src);
        Ed->SetDataField(u"Made"_S);
        Other = New<TDBEditVz>(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 40, 150, 22);
        Form->Show();
        Ed->SetFocus();
        Application->ProcessMessages();
    }
    void Type(const String& S) {
        for (QChar c : S) SendKeyToWindow(Ed->Handle(), 0, Qt::NoModifier, QString(c));
    }
    void Key(int K, Qt::KeyboardModifiers Mods = Qt::NoModifier) { SendKeyToWindow(Ed->Handle(), K, Mods); }
    void Leave() {
        Other->SetFocus();
        Application->ProcessMessages();
    }
    TDateTime Made() { return T->FieldByName(u"Made"_S)->AsDateTime(); }

    TFormatSettings Saved;
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBDateTimeEditVz* Ed = nullptr;
    TDBEditVz* Other = nullptr;
};

TEST_F(DBDateEdit, MaskAndFormatFollowTheLocaleShortDate) {
    Make(DT(2024, 1, 31, 17, 45, 12));
    EXPECT_EQ(Ed->EditFormat(), u"DD/MM/YYYY"_S);
    EXPECT_EQ(Ed->EditMask(), u"!99/99/9999;1; "_S);
    EXPECT_EQ(Ed->DateTimeFormat(), u"DD/MM/YYYY"_S);
    EXPECT_EQ(Ed->EditText(), u"31.01.2024"_S);
    Ed->SetKind(dtkDateTimeVz);
    EXPECT_EQ(Ed->EditText(), u"31.01.2024 17:45:12"_S);
    // The time separator typed in the hour selects the minutes.
    Ed->SetSelStart(11);
    Ed->SetSelLength(0);
    Type(u":"_S);
    EXPECT_EQ(Ed->SelStart(), 14);
    EXPECT_EQ(Ed->SelLength(), 2);
    Type(u"."_S);  // the next date separator after the caret: none, back to the day
    EXPECT_EQ(Ed->SelStart(), 0);
    EXPECT_EQ(Ed->SelLength(), 2);
}

TEST_F(DBDateEdit, TypedDatesAreCorrectedOnLeavingAndKeepTheFieldsTime) {
    struct Case {
        const char16_t* shortDate;
        const char16_t* typed;
        bool nullWhileTyping;
        TDateTime written;
    };
    const Case cases[] = {
        {u"dd.mm.yyyy", u"29022024", false, DT(2024, 2, 29, 17, 45, 12)},
        {u"dd.mm.yyyy", u"29022025", true, DT(2025, 2, 28, 17, 45, 12)},
        {u"dd.mm.yyyy", u"31042026", true, DT(2026, 4, 30, 17, 45, 12)},
        {u"dd.mm.yyyy", u"15132026", true, DT(2026, 12, 15, 17, 45, 12)},
        {u"dd.mm.yy", u"010365", false, DT(2065, 3, 1, 17, 45, 12)},
        {u"dd.mm.yy", u"010366", false, DT(1966, 3, 1, 17, 45, 12)},
        {u"dd.mm.yy", u"290200", false, DT(2000, 2, 29, 17, 45, 12)},
    };
    for (const Case& c : cases) {
        Make(DT(2024, 1, 31, 17, 45, 12), String::fromUtf16(c.shortDate));
        Ed->SelectAll();
        Type(String::fromUtf16(c.typed));
        EXPECT_EQ(VarIsNull(Ed->Value()), c.nullWhileTyping) << String::fromUtf16(c.typed).toStdString();
        Leave();
        T->Post();
        EXPECT_EQ(Str(Made()), Str(c.written)) << String::fromUtf16(c.typed).toStdString();
        EXPECT_EQ(Ed->EditText(), FormatDateTime(Ed->DateTimeFormat(), c.written));
        FreeAndNil(Form);
    }
}

// A date pasted into a browsed record goes in (the record enters edit first); with the caret at the
// start it replaces the whole date, elsewhere only the positions it covers.
TEST_F(DBDateEdit, APasteEditsTheRecordAndAtTheStartReplacesTheWholeDate) {
    struct Case {
        int selStart;
        const char16_t* clip;
        int key;
        Qt::KeyboardModifiers mods;
        TDateTime written;
    };
    const Case cases[] = {
        {0, u"14.12.2026", Qt::Key_V, Qt::ControlModifier, DT(2026, 12, 14, 8, 15)},
        {0, u"15.03", Qt::Key_Insert, Qt::ShiftModifier, DT(2026, 3, 15, 8, 15)},  // the empty year: this year
        {3, u"07", Qt::Key_V, Qt::ControlModifier, DT(2025, 7, 1, 8, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String::fromUtf16(c.clip).toStdString());
        Make(DT(2025, 1, 1, 8, 15));
        ASSERT_EQ(T->State(), dsBrowse);
        Ed->SetSelStart(c.selStart);
        Ed->SetSelLength(1);
        QApplication::clipboard()->setText(String::fromUtf16(c.clip));
        Key(c.key, c.mods);
        EXPECT_EQ(T->State(), dsEdit);
        Leave();
        T->Post();
        EXPECT_EQ(Str(Made()), Str(c.written));
        FreeAndNil(Form);
    }
}

// Delete, Backspace and the cuts over a selected date of a browsed record clear it at the first
// press (the record enters edit), and leaving writes the empty value.
TEST_F(DBDateEdit, ClearingKeysEditTheRecordAtTheFirstPress) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        const char16_t* text;
    };
    const Case cases[] = {
        {"Delete", Qt::Key_Delete, Qt::NoModifier, u""},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, u"\b"},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, u""},
        {"Shift+Delete", Qt::Key_Delete, Qt::ShiftModifier, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(DT(2025, 1, 1, 8, 15));
        ASSERT_EQ(T->State(), dsBrowse);
        Ed->SelectAll();
        SendKeyToWindow(Ed->Handle(), c.key, c.mods, String::fromUtf16(c.text));
        EXPECT_EQ(T->State(), dsEdit);
        EXPECT_TRUE(Ed->IsEmpty()) << Ed->EditText().toStdString();
        Leave();
        T->Post();
        EXPECT_TRUE(T->FieldByName(u"Made"_S)->IsNull());
        FreeAndNil(Form);
    }
}

// The most-recently-used dates drop down while a date is typed: the blanks and separators the mask
// still shows after the typed part do not keep every date out of the list.
TEST_F(DBDateEdit, TypingADateOpensTheRecentDatesItStartsWith) {
    Make(DT(2025, 1, 1, 8, 15));
    Ed->MRUList()->SetActive(true);
    for (const char16_t* s : {u"12.03.2026", u"12.11.2025", u"21.03.2026"}) Ed->MRUList()->Add(String::fromUtf16(s));
    Ed->SelectAll();
    Key(Qt::Key_Delete);
    Ed->SetSelStart(0);
    Type(u"12"_S);
    ASSERT_TRUE(Ed->MRUList()->DroppedDown()) << Ed->Text().toStdString();
    QStringList shown;
    for (int i = 0; i < Ed->MRUListControl()->Items()->Count(); ++i) shown << Ed->MRUListControl()->Items()->Strings(i);
    EXPECT_EQ(shown, (QStringList{u"12.03.2026"_S, u"12.11.2025"_S}));
    Key(Qt::Key_Down);
    EXPECT_EQ(Ed->MRUListControl()->ItemIndex(), 0) << Ed->EditText().toStdString();
    Key(Qt::Key_Return);
    EXPECT_FALSE(Ed->MRUList()->DroppedDown());
    EXPECT_EQ(Ed->EditText(), u"12.03.2026"_S);
    Leave();
    EXPECT_EQ(Str(Made()), Str(DT(2026, 3, 12, 8, 15)));
}

TEST_F(DBDateEdit, ArrowsAndTheWheelStepTheElementAtTheCaret) {
    struct Case {
        const char16_t* shortDate;
        TDateTime from;
        int caret;
        int step;  // 1 Up, -1 Down, 2 wheel away, -2 wheel toward
        const char16_t* shown;
        TDateTime left;  // after leaving
    };
    const Case cases[] = {
        {u"dd.mm.yyyy", DT(2024, 1, 31, 8), 0, 1, u"01.01.2024", DT(2024, 1, 1, 8)},
        {u"dd.mm.yyyy", DT(2024, 3, 31, 8), 3, -1, u"31.02.2024", DT(2024, 2, 29, 8)},
        {u"dd.mm.yyyy", DT(2023, 3, 31, 8), 4, -2, u"31.02.2023", DT(2023, 2, 28, 8)},
        {u"dd.mm.yyyy", DT(2024, 2, 29, 8), 7, 1, u"29.02.2025", DT(2025, 2, 28, 8)},
        {u"dd.mm.yyyy", DT(2024, 12, 1, 8), 2, 2, u"01.01.2024", DT(2024, 1, 1, 8)},  // on a separator: the month
        {u"dd.mm.yy", DT(1999, 12, 31, 8), 6, 1, u"31.12.00", DT(2000, 12, 31, 8)},
        {u"dd.mm.yy", DT(2000, 6, 15, 8), 7, -2, u"15.06.99", DT(1999, 6, 15, 8)},
    };
    for (const Case& c : cases) {
        Make(c.from, String::fromUtf16(c.shortDate));
        Ed->SetSelStart(c.caret);
        Ed->SetSelLength(0);
        if (c.step == 1) Key(Qt::Key_Up);
        else if (c.step == -1) Key(Qt::Key_Down);
        else Wheel(Ed, QPointF(5, 5), c.step > 0 ? 1 : -1);
        EXPECT_EQ(Ed->EditText(), String::fromUtf16(c.shown)) << Str(c.from);
        EXPECT_EQ(Ed->SelLength(), Ed->SelStart() == 6 && Ed->EditFormat() == u"DD/MM/YYYY"_S ? 4 : 2);
        Leave();
        T->Post();
        EXPECT_EQ(Str(Made()), Str(c.left)) << Str(c.from);
        FreeAndNil(Form);
    }
}

// A typed date corrected as it is written (on leaving or on Enter) is shown anew, which fires the
// edit's OnChange, whose handler frees the edit: the write ends there and the record keeps its date.
TEST_F(DBDateEdit, AnEditFreedByItsOnChangeAsItsTypedDateIsCorrectedEndsThere) {
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "leaving");
        Make(DT(2024, 1, 31, 17, 45, 12));
        Ed->SelectAll();
        Type(u"31022024"_S);
        TWeakRef<TDBDateTimeEditVz> alive(Ed);
        int changes = 0;
        TDBDateTimeEditVz* e = Ed;
        Ed->OnChange = [&changes, e](TObject*) {
            ++changes;
            e->Free();
        };
        if (byEnter)
            Key(Qt::Key_Return);
        else
            Leave();
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
        EXPECT_EQ(changes, 1);
        Ed = nullptr;
        if (T->State() != dsBrowse) T->Cancel();
        EXPECT_EQ(Str(Made()), Str(DT(2024, 1, 31, 17, 45, 12)));
        Other->SetFocus();
        Application->ProcessMessages();
        EXPECT_EQ(Form->ActiveControl(), Other);
        FreeAndNil(Form);
    }
}

// The edit's OnKeyDown sees the arrows before they step an element or move the caret, once each,
// and an arrow it takes does neither.
TEST_F(DBDateEdit, OnKeyDownSeesTheArrowsFirstAndMayTakeThem) {
    Make(DT(2024, 1, 15, 8));
    std::vector<Word> seen;
    bool take = false;
    Ed->OnKeyDown = [&](TObject*, Word& K, TShiftState) {
        seen.push_back(K);
        if (take) K = 0;
    };
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken by the handler" : "left to the edit");
        take = taken;
        seen.clear();
        Ed->SetSelStart(0);
        Ed->SetSelLength(0);
        Key(Qt::Key_Up);
        EXPECT_EQ(Ed->EditText(), taken ? u"15.01.2024"_S : u"16.01.2024"_S);
        Ed->SetSelStart(3);
        Ed->SetSelLength(2);
        Key(Qt::Key_Right);
        EXPECT_EQ(Ed->SelStart(), taken ? 3 : 5);
        EXPECT_EQ(seen, (std::vector<Word>{VK_UP, VK_RIGHT}));
    }
}

TEST_F(DBDateEdit, PickingFromTheCalendarMergesTheDateAndKeepsTheTime) {
    Make(DT(2024, 1, 31, 17, 45, 12));
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalendarVisible());
    auto* form = dynamic_cast<TPopupDateTimeCalendarFormVz*>(Ed->GetDropDownCalendar());
    ASSERT_NE(form, nullptr);
    TDateTimeCalendarPickerVz* picker = form->Calendar();
    EXPECT_EQ(Str(picker->DateTime()), Str(DT(2024, 1, 31, 17, 45, 12)));
    // A date-only edit offers year, month and day.
    EXPECT_EQ(int(picker->CalendarViewList().size()), 4);
    Word k = VK_NEXT;  // a month on: 31 January becomes 29 February
    picker->DoKeyDown(k, {});
    k = VK_RETURN;
    picker->DoKeyDown(k, {});
    Application->ProcessMessages();
    EXPECT_FALSE(Ed->CalendarVisible());
    EXPECT_EQ(Ed->EditText(), u"29.02.2024"_S);
    Leave();
    T->Post();
    EXPECT_EQ(Str(Made()), Str(DT(2024, 2, 29, 17, 45, 12)));
    // Esc closes without taking the picked value.
    Ed->SetFocus();
    Application->ProcessMessages();
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalendarVisible());
    picker->SetDateTime(DT(2030, 5, 5));
    Ed->CloseUp(false);
    EXPECT_FALSE(Ed->CalendarVisible());
    EXPECT_EQ(Ed->EditText(), u"29.02.2024"_S);
    // Leaving for another control closes the calendar without taking its value.
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalendarVisible());
    picker->SetDateTime(DT(2031, 1, 1));
    Leave();
    EXPECT_FALSE(Ed->CalendarVisible());
    EXPECT_EQ(Ed->EditText(), u"29.02.2024"_S);
}

TEST_F(DBDateEdit, TheMainButtonDropsDownOrStepsAsItsStyleSays) {
    Make(DT(2024, 2, 29, 9));
    TEditButtonControlVz* button = Ed->GetEditButtonControlByEditButton(Ed->EditButton());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(Ed->EditButton()->Visible());
    button->DoMouseDown(mbLeft, {}, 2, 2);
    button->DoMouseUp(mbLeft, {}, 2, 2);
    EXPECT_TRUE(Ed->CalendarVisible());
    EXPECT_EQ(Ed->DroppedDownButton(), Ed->EditButton());
    Ed->CloseUp(false);
    EXPECT_FALSE(Ed->DroppedDown());
    // As an up-down button it steps the element at the caret: the year of 29 February.
    Ed->EditButton()->SetStyle(ebsUpDownVz);
    button = Ed->GetEditButtonControlByEditButton(Ed->EditButton());
    Ed->SetSelStart(8);
    Ed->SetSelLength(0);
    button->DoMouseDown(mbLeft, {}, 2, 1);
    button->DoMouseUp(mbLeft, {}, 2, 1);
    EXPECT_EQ(Ed->EditText(), u"29.02.2025"_S);
    EXPECT_FALSE(Ed->CalendarVisible());
    Leave();
    T->Post();
    EXPECT_EQ(Str(Made()), Str(DT(2025, 2, 28, 9)));
}

// A press on the drop-down button opens the calendar; with the button still held the pointer goes
// into the calendar, which takes a press where the pointer enters it: the release on that day
// picks it, as a click there would.
TEST_F(DBDateEdit, ADragFromTheButtonIntoTheOpenCalendarPicksTheDayWhereItIsReleased) {
    Make(DT(2024, 2, 10, 17, 45));
    TControl* button = Ed->GetEditButtonControlByEditButton(Ed->EditButton());
    QWidget* box = Ed->ButtonsBox()->Handle();
    const QPointF press(button->Left() + button->Width() / 2.0, button->Top() + button->Height() / 2.0);
    SendMouse(box, QEvent::MouseButtonPress, press);
    ASSERT_TRUE(Ed->CalendarVisible());
    auto* form = dynamic_cast<TPopupDateTimeCalendarFormVz*>(Ed->GetDropDownCalendar());
    ASSERT_NE(form, nullptr);
    TDaysCalendarViewVz* days = form->Calendar()->DaysView();
    ASSERT_EQ(form->Calendar()->CurrentCalendarView(), days);
    const TRect r = days->CellRect(4, 5);  // Thursday of the fifth week: 29 February
    ASSERT_EQ(days->CellText(4, 5), String("29"));
    const QPoint at = days->Handle()->mapToGlobal(QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    SendHeldMove(box, days->Handle()->mapToGlobal(QPoint(r.Left + 2, r.Top + 2)));  // the calendar takes the press
    SendHeldMove(box, at);
    SendMouse(box, QEvent::MouseButtonRelease, box->mapFromGlobal(QPointF(at)));
    Application->ProcessMessages();
    EXPECT_FALSE(Ed->CalendarVisible());
    EXPECT_EQ(Ed->EditText(), u"29.02.2024"_S);

    // A release back on the button leaves the calendar open, as a plain click does.
    SendMouse(box, QEvent::MouseButtonPress, press);
    ASSERT_TRUE(Ed->CalendarVisible());
    SendMouse(box, QEvent::MouseButtonRelease, press);
    Application->ProcessMessages();
    EXPECT_TRUE(Ed->CalendarVisible());
    Ed->CloseUp(false);
}

TEST_F(DBDateEdit, BadFormatsAndTextsRaiseAndChangeNothing) {
    Make(DT(2024, 1, 31));
    for (const char16_t* bad : {u"DD/MM/YYY", u"DD/MM/DD", u"DDD"})
        EXPECT_THROW(Ed->SetEditFormat(String::fromUtf16(bad)), Exception) << String::fromUtf16(bad).toStdString();
    EXPECT_EQ(Ed->EditFormat(), u"DD/MM/YYYY"_S);
    EXPECT_EQ(Ed->EditMask(), u"!99/99/9999;1; "_S);
    try {
        Ed->SetText(u"31.13.2024"_S);
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Invalid datetime: \"31.13.2024\""_S);
    }
    EXPECT_EQ(Str(VarToDateTime(Ed->Value())), Str(DT(2024, 1, 31)));
    Ed->SetEditFormat(u"HH:NN"_S);
    EXPECT_EQ(Ed->Kind(), dtkCustomVz);
    Ed->SetValue(VarFromDateTime(DT(2024, 1, 31, 9, 5)));
    EXPECT_EQ(Ed->EditText(), u"09:05"_S);
}

// A date edit whose picker fails to start: the error reaches the caller, the edit does not count
// the picker as open and its button is not left down; the next drop-down opens it.
class TRefusingDateTimePickerVz : public TPopupDateTimeCalendarFormVz {
    SDELKA_CLASS(TRefusingDateTimePickerVz, TPopupDateTimeCalendarFormVz)
protected:
    explicit TRefusingDateTimePickerVz(TComponent* AOwner) : TPopupDateTimeCalendarFormVz(AOwner) {}

public:
    bool Refuse = true;
    void InitForm(TComponent* Host, TDynVarsVz* DynParams) override {
        if (Refuse) throw Exception(u"refused"_S);
        TPopupDateTimeCalendarFormVz::InitForm(Host, DynParams);
    }
};

class TButtonDateEditVz : public TDBDateTimeEditVz {
    SDELKA_CLASS(TButtonDateEditVz, TDBDateTimeEditVz)
protected:
    explicit TButtonDateEditVz(TComponent* AOwner) : TDBDateTimeEditVz(AOwner) {}

public:
    void DropDownFrom(TEditButtonControlVz* Control) { EditButtonDropDown(EditButton(), Control); }
};

TEST_F(DBDateEdit, APickerThatFailsToStartLeavesTheEditClosed) {
    struct ClassKept {
        TWinControlClass Saved = GetViZevManager()->PopupDateTimePickerClass();
        ~ClassKept() { GetViZevManager()->SetPopupDateTimePickerClass(Saved); }
    } kept;
    GetViZevManager()->SetPopupDateTimePickerClass(TRefusingDateTimePickerVz::StaticClass());
    Make(DT(2026, 3, 5));
    auto* ed = New<TButtonDateEditVz>(Form);
    ed->SetParent(Form);
    ed->SetBounds(10, 70, 150, 22);
    ed->EditButton()->SetVisible(true);
    Application->ProcessMessages();
    TEditButtonControlVz* c = ed->GetEditButtonControlByEditButton(ed->EditButton());
    ASSERT_NE(c, nullptr);
    EXPECT_THROW(ed->DropDownFrom(c), Exception);
    EXPECT_FALSE(ed->CalendarVisible());
    EXPECT_FALSE(c->AlwaysDown());
    auto* picker = dynamic_cast<TRefusingDateTimePickerVz*>(ed->GetDropDownCalendar());
    ASSERT_NE(picker, nullptr);
    picker->Refuse = false;
    ed->DropDownFrom(c);
    EXPECT_TRUE(ed->CalendarVisible());
    EXPECT_TRUE(picker->Visible());
    EXPECT_TRUE(c->AlwaysDown());
    ed->CloseUp(false);
    EXPECT_FALSE(c->AlwaysDown());
}

// A handler of the calendar's opening or closing that frees the edit (its window closed from there)
// ends the opening or the closing: nothing of the edit is read afterwards, and the record keeps
// its value.
TEST_F(DBDateEdit, AHandlerOfTheCalendarThatFreesTheEditEndsTheOpeningOrClosing) {
    for (const char* how : {"OnDropDown", "OnCloseUp, Esc", "OnCloseUp, a value picked", "OnCloseUp, the focus leaves",
                            "OnChange, a value picked", "OnChange, Up"}) {
        SCOPED_TRACE(how);
        TearDown();
        SetUp();
        Make(DT(2024, 1, 31, 17, 45, 12));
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
            Key(Qt::Key_Up);  // steps the day at the caret, no calendar
        } else {
            Key(Qt::Key_Down, Qt::AltModifier);
        }
        if (h != "OnDropDown" && h != "OnChange, Up") {
            ASSERT_TRUE(Ed->CalendarVisible());
            auto* form = dynamic_cast<TPopupDateTimeCalendarFormVz*>(Ed->GetDropDownCalendar());
            ASSERT_NE(form, nullptr);
            if (h == "OnCloseUp, Esc") {
                Key(Qt::Key_Escape);
            } else if (h == "OnCloseUp, the focus leaves") {
                Other->SetFocus();
            } else {
                form->Calendar()->SetDateTime(DT(2024, 2, 29, 17, 45, 12));
                form->Calendar()->CurrentCalendarView()->DoDateTimeSelected();
            }
        }
        Application->ProcessMessages();
        EXPECT_EQ(events, 1);
        EXPECT_EQ(Ed, nullptr);
        EXPECT_EQ(Str(Made()), Str(DT(2024, 1, 31, 17, 45, 12)));
    }
}

// The kind or the edit format switched by the program while the user's date is typed and not
// written yet: the date stays (shown the new way) and is written when the editor is left, instead
// of the stored one read over it.
TEST_F(DBDateEdit, AFormatSwitchedWhileTypingKeepsTheTypedDate) {
    struct Case {
        const char* Name;
        std::function<void(TDBDateTimeEditVz*)> Switch;
    } Cases[] = {
        {"Kind", [](TDBDateTimeEditVz* E) { E->SetKind(dtkDateTimeVz); }},
        {"EditFormat", [](TDBDateTimeEditVz* E) { E->SetEditFormat(u"yyyy-mm-dd"_S); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Make(DT(2024, 1, 31));
        Ed->SelectAll();
        Type(u"15032025"_S);
        ASSERT_EQ(T->State(), dsEdit);
        ASSERT_EQ(Str(VarToDateTime(Ed->Value())), Str(DT(2025, 3, 15)));
        C.Switch(Ed);
        EXPECT_EQ(Str(VarToDateTime(Ed->Value())), Str(DT(2025, 3, 15)));
        Leave();
        T->Post();
        EXPECT_EQ(Str(Made()), Str(DT(2025, 3, 15)));
        FreeAndNil(Form);
    }
}

// The edit freed by its OnCloseUp as the user picks in the open calendar the way a user does: a
// click on a day, Enter, a click on the time page's OK or Enter on it; the pick ends there.
TEST_F(DBDateEdit, AnEditFreedByItsCloseUpAsTheCalendarPicksByClickOrKeyEndsThere) {
    for (const char* how : {"a day clicked", "Enter", "OK clicked", "Enter on OK"}) {
        SCOPED_TRACE(how);
        const std::string h = how;
        TearDown();
        SetUp();
        const bool time = h.find("OK") != std::string::npos;
        Make(DT(2024, 1, 31, 17, 45, 12), time ? u"dd.mm.yyyy hh:nn"_S : u"dd.mm.yyyy"_S);
        int events = 0;
        Ed->OnCloseUp = [&](TObject*, bool) {
            ++events;
            FreeAndNil(Ed);
        };
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Ed->CalendarVisible());
        auto* form = dynamic_cast<TPopupDateTimeCalendarFormVz*>(Ed->GetDropDownCalendar());
        ASSERT_NE(form, nullptr);
        Application->ProcessMessages();
        TDateTimeCalendarPickerVz* p = form->Calendar();
        auto middle = [](const TRect& R) { return QPoint((R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2); };
        if (h == "a day clicked") {
            TCustomCalendarViewVz* v = p->CurrentCalendarView();
            Click(v->Handle(), middle(v->CellRect(3, 3)));
        } else if (h == "Enter") {
            SendKey(p->Handle(), Qt::Key_Return);
        } else if (h == "OK clicked") {
            p->ShowCalendarView(p->TimeView(), true, false);
            TTimeCalendarViewVz* t = p->TimeView();
            Click(t->Handle(), middle(t->CellRect(t->OkButtonCol(), 5)));
        } else {
            p->ShowCalendarView(p->TimeView(), true, false);
            SendKey(p->Handle(), Qt::Key_Left);  // from the hours round to OK
            SendKey(p->Handle(), Qt::Key_Return);
        }
        Application->ProcessMessages();
        EXPECT_EQ(events, 1);
        EXPECT_EQ(Ed, nullptr);
    }
}

// An OnCloseUp handler that drops the calendar down again (the date picked is refused, pick
// another): the calendar stays open for the new choice, whether the first ended by Enter, Esc or
// a click on a day in the calendar, or by Enter, Esc or Alt+Down in the edit, instead of being
// hidden while the edit holds it open or closed again by the first run's late loss of the
// activation; it then closes and opens as usual.
TEST_F(DBDateEdit, ACalendarDroppedDownAgainByItsCloseUpHandlerStaysOpen) {
    for (const char* how : {"Enter", "Esc", "a day clicked", "Enter in the edit", "Esc in the edit",
                            "Alt+Down in the edit"}) {
        SCOPED_TRACE(how);
        const std::string h = how;
        TearDown();
        SetUp();
        Make(DT(2024, 1, 31, 17, 45, 12));
        int events = 0;
        Ed->OnCloseUp = [&](TObject*, bool) {
            if (++events == 1) Ed->DropDown();
        };
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Ed->CalendarVisible());
        auto* form = dynamic_cast<TPopupDateTimeCalendarFormVz*>(Ed->GetDropDownCalendar());
        ASSERT_NE(form, nullptr);
        Application->ProcessMessages();
        TDateTimeCalendarPickerVz* p = form->Calendar();
        if (h == "Enter in the edit") {
            Key(Qt::Key_Return);
        } else if (h == "Esc in the edit") {
            Key(Qt::Key_Escape);
        } else if (h == "Alt+Down in the edit") {
            Key(Qt::Key_Down, Qt::AltModifier);
        } else if (h == "Enter") {
            SendKey(p->Handle(), Qt::Key_Return);
        } else if (h == "Esc") {
            SendKey(p->Handle(), Qt::Key_Escape);
        } else {
            TCustomCalendarViewVz* v = p->CurrentCalendarView();
            const TRect r = v->CellRect(3, 3);
            Click(v->Handle(), QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
        }
        Application->ProcessMessages();
        EXPECT_EQ(events, 1);
        EXPECT_TRUE(Ed->CalendarVisible());
        EXPECT_TRUE(form->Visible());
        SendKey(p->Handle(), Qt::Key_Escape);
        Application->ProcessMessages();
        EXPECT_EQ(events, 2);
        EXPECT_FALSE(Ed->CalendarVisible());
        EXPECT_FALSE(form->Visible());
        EXPECT_TRUE(Ed->Focused());
        Key(Qt::Key_Down, Qt::AltModifier);
        EXPECT_TRUE(Ed->CalendarVisible());
        EXPECT_TRUE(form->Visible());
    }
}

// The calendar's form freed before the edit (a close action of a picker class that frees its
// form), open or closed at that moment: the edit hears the close once, and its next drop-down makes
// a new calendar instead of reaching the freed one.
TEST_F(DBDateEdit, ACalendarFreedBeforeTheEditIsMadeAnewAtTheNextDropDown) {
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "freed open" : "freed closed");
        TearDown();
        SetUp();
        Make(DT(2024, 1, 31, 17, 45, 12));
        int closes = 0;
        Ed->OnCloseUp = [&](TObject*, bool) { ++closes; };
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Ed->CalendarVisible());
        TWinControl* form = Ed->GetDropDownCalendar();
        if (!open) Key(Qt::Key_Escape);
        form->Free();
        Application->ProcessMessages();
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(Ed->CalendarVisible());
        Key(Qt::Key_Down, Qt::AltModifier);
        Application->ProcessMessages();
        EXPECT_TRUE(Ed->CalendarVisible());
        EXPECT_TRUE(Ed->GetDropDownCalendar()->Visible());
        Key(Qt::Key_Escape);
        Application->ProcessMessages();
        EXPECT_EQ(closes, 2);
        EXPECT_FALSE(Ed->CalendarVisible());
        EXPECT_EQ(Str(Made()), Str(DT(2024, 1, 31, 17, 45, 12)));
    }
}

// The calendar open while its edit stops showing (the edit's form hidden or closed, the edit
// hidden or taken off its form) closes as cancelled instead of staying on the screen alone, where
// a day picked would still go into a record no one sees; the record keeps its value.
TEST_F(DBDateEdit, TheCalendarClosesWhenItsEditStopsShowing) {
    for (const char* how : {"form hidden", "form closed", "edit hidden", "edit taken off its form"}) {
        SCOPED_TRACE(how);
        const std::string h = how;
        TearDown();
        SetUp();
        Make(DT(2024, 1, 31, 17, 45, 12));
        int closes = 0;
        bool accepted = true;
        Ed->OnCloseUp = [&](TObject*, bool Accept) {
            ++closes;
            accepted = Accept;
        };
        Key(Qt::Key_Down, Qt::AltModifier);
        ASSERT_TRUE(Ed->CalendarVisible());
        TWinControl* form = Ed->GetDropDownCalendar();
        ASSERT_NE(form, nullptr);
        if (h == "form hidden") Form->Hide();
        else if (h == "form closed") Form->Close();
        else if (h == "edit hidden") Ed->SetVisible(false);
        else Ed->SetParent(nullptr);
        Application->ProcessMessages();
        EXPECT_FALSE(Ed->CalendarVisible());
        EXPECT_FALSE(form->Visible());
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(accepted);
        EXPECT_EQ(Made(), DT(2024, 1, 31, 17, 45, 12));
        Ed->OnCloseUp = nullptr;  // the count goes with this round
    }
}

// A data set whose edit handler frees the edit as the calendar's pick is taken: the take ends
// there and the field keeps its value.
TEST_F(DBDateEdit, AnEditFreedAsTheCalendarsPickPutsItsRecordInEditEndsThere) {
    Make(DT(2024, 1, 31, 17, 45, 12));
    Key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(Ed->CalendarVisible());
    ASSERT_EQ(T->State(), dsBrowse);
    auto* form = dynamic_cast<TPopupDateTimeCalendarFormVz*>(Ed->GetDropDownCalendar());
    ASSERT_NE(form, nullptr);
    form->Calendar()->SetDateTime(DT(2030, 5, 5));
    TWeakRef<TCustomDBDateTimeEditVz> alive(Ed);
    int closeUps = 0;
    Ed->OnCloseUp = [&](TObject*, bool) { ++closeUps; };
    T->AfterEdit = [&](TDataSet*) {
        if (alive) alive->Free();
    };
    Key(Qt::Key_Return);
    Application->ProcessMessages();
    T->AfterEdit = nullptr;
    EXPECT_FALSE(alive);
    EXPECT_EQ(closeUps, 0);
    EXPECT_EQ(Str(Made()), Str(DT(2024, 1, 31, 17, 45, 12)));
    T->Cancel();
}

} // namespace

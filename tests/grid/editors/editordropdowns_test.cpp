// The drop-downs of the date edit and the number edit: their main button toggles them (the press
// on the button that closes an open calendar or calculator, which closes first as its window loses
// the activation to the press, does not open it again; a drop-down closed in any other way lets the
// next press open it), and they open on the monitor of their editor, within its work area; Enter
// and Esc go to an open drop-down (calendar, combo box list, MRU list) before the dialog's buttons;
// a value made read-only while its drop-down is open takes nothing from it on OK.
#include "grid/base/buttonsvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/base/listboxvz.h"
#include "grid/editors/calculatorvz.h"
#include "grid/editors/datetimepickervz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/editors/dbdateeditvz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "grid/editors/dropdownformvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/rtl/dateutils.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/gui/stdctrls.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <functional>
#include <vector>

namespace editordropdowns_test {

struct Kind {
    const char* name;
    std::function<TCustomDBEditVz*(TComponent*)> make;
    std::function<bool(TCustomDBEditVz*)> open;
    std::function<TCustomDropDownFormVz*(TCustomDBEditVz*)> form;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"date", [](TComponent* o) -> TCustomDBEditVz* { return New<TDBDateTimeEditVz>(o); },
         [](TCustomDBEditVz* e) { return static_cast<TDBDateTimeEditVz*>(e)->CalendarVisible(); },
         [](TCustomDBEditVz* e) {
             return dynamic_cast<TCustomDropDownFormVz*>(static_cast<TDBDateTimeEditVz*>(e)->GetDropDownCalendar());
         }},
        {"number", [](TComponent* o) -> TCustomDBEditVz* { return New<TDBNumberEditVz>(o); },
         [](TCustomDBEditVz* e) { return static_cast<TDBNumberEditVz*>(e)->CalculatorVisible(); },
         [](TCustomDBEditVz* e) {
             return dynamic_cast<TCustomDropDownFormVz*>(static_cast<TDBNumberEditVz*>(e)->GetDropDownCalculator());
         }},
    };
    return kinds;
}

TEST(DropDownToggle, TheButtonsPressThatClosesTheDropDownDoesNotReopenIt) {
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        TForm* form = New<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 120);
        TCustomDBEditVz* ed = k.make(form);
        ed->SetParent(form);
        ed->SetBounds(10, 10, 150, 22);
        ed->EditButton()->SetVisible(true);
        form->Show();
        ed->SetFocus();
        Application->ProcessMessages();
        TEditButtonControlVz* button = ed->GetEditButtonControlByEditButton(ed->EditButton());
        ASSERT_NE(button, nullptr);
        const TRect r = GetControlScreenRectVz(button);
        const TPoint onButton((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
        auto press = [&] {
            button->DoMouseDown(mbLeft, {ssLeft}, 3, 3);
            button->DoMouseUp(mbLeft, {}, 3, 3);
        };
        // Closed while the pointer holds the button down over the button: the press is the
        // one that closed it.
        press();
        ASSERT_TRUE(k.open(ed));
        QCursor::setPos(onButton.X, onButton.Y);
        SetAsyncShiftState({ssLeft});
        k.form(ed)->Close();
        EXPECT_FALSE(k.open(ed));
        press();
        EXPECT_FALSE(k.open(ed));
        EXPECT_FALSE(button->AlwaysDown());
        ResetAsyncShiftState();
        SetAsyncShiftState({});
        press();  // the next press opens it
        EXPECT_TRUE(k.open(ed));

        // Closed with no button held (a key), the pointer resting on the button: the next press opens.
        k.form(ed)->Close();
        EXPECT_FALSE(k.open(ed));
        press();
        EXPECT_TRUE(k.open(ed));
        // A press elsewhere closed it: the button's press opens it again.
        QCursor::setPos(r.Right + 40, r.Bottom + 40);
        SetAsyncShiftState({ssLeft});
        k.form(ed)->Close();
        SetAsyncShiftState({});
        press();
        EXPECT_TRUE(k.open(ed));
        k.form(ed)->Close();
        ResetAsyncShiftState();
        FreeAndNil(form);
        Application->ProcessMessages();
    }
}

// The editor stands on the second monitor near its right edge: the drop-down opens under it on
// that monitor, pushed left to stay within it (not on the primary one, nor past the second's edge).
TEST(EditorDropDowns, OpenOnTheMonitorOfTheirEditor) {
    Screen->SetMonitorRects({{TRect(0, 0, 800, 600), TRect(0, 0, 800, 560)},
                             {TRect(800, 0, 1600, 900), TRect(800, 30, 1600, 900)}});
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        TForm* form = New<TForm>(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(1420, 200, 180, 60);
        TCustomDBEditVz* ed = k.make(form);
        ed->SetParent(form);
        ed->SetBounds(10, 10, 150, 22);
        ed->EditButton()->SetVisible(true);
        form->Show();
        ed->SetFocus();
        Application->ProcessMessages();
        TEditButtonControlVz* button = ed->GetEditButtonControlByEditButton(ed->EditButton());
        ASSERT_NE(button, nullptr);
        button->DoMouseDown(mbLeft, {ssLeft}, 3, 3);
        button->DoMouseUp(mbLeft, {}, 3, 3);
        ASSERT_TRUE(k.open(ed));
        TCustomDropDownFormVz* dd = k.form(ed);
        const TRect r = dd->BoundsRect();
        const TRect e = GetControlScreenRectVz(ed);
        EXPECT_GE(r.Left, 800);
        EXPECT_LE(r.Right, 1600);
        EXPECT_GT(r.Width(), 1600 - e.Left);  // it would not fit from the editor's left edge
        EXPECT_GE(r.Top, e.Bottom);            // under the editor
        dd->Close();
        FreeAndNil(form);
        Application->ProcessMessages();
    }
    Screen->ResetMonitorRects();
}

// On a dialog with a default and a cancel button, Enter and Esc pressed in an editor whose list,
// calendar or MRU list is open go to that drop-down alone: Enter takes its choice, Esc closes it,
// and the dialog's buttons hear nothing; with it closed, Enter is the dialog's again.
TEST(EditorDropDowns, EnterAndEscCloseAnOpenDropDownNotTheDialog) {
    using sdelka::test::SendKeyToWindow;
    struct Case {
        const char* name;
        std::function<TCustomDBEditVz*(TComponent*)> make;
        std::function<void(TCustomDBEditVz*)> open;
        std::function<bool(TCustomDBEditVz*)> isOpen;
    };
    auto altDown = [](TCustomDBEditVz* e) { SendKeyToWindow(e->Handle(), Qt::Key_Down, Qt::AltModifier); };
    const std::vector<Case> cases = {
        {"date", [](TComponent* o) -> TCustomDBEditVz* { return New<TDBDateTimeEditVz>(o); }, altDown,
         [](TCustomDBEditVz* e) { return static_cast<TDBDateTimeEditVz*>(e)->CalendarVisible(); }},
        {"combo box",
         [](TComponent* o) -> TCustomDBEditVz* {
             auto* c = New<TDBComboBoxVz>(o);
             c->Items()->Add(u"Сталь"_S);
             c->Items()->Add(u"Медь"_S);
             return c;
         },
         altDown, [](TCustomDBEditVz* e) { return static_cast<TDBComboBoxVz*>(e)->ListVisible(); }},
        {"MRU list",
         [](TComponent* o) -> TCustomDBEditVz* {
             auto* d = New<TDBEditVz>(o);
             d->MRUList()->SetActive(true);
             d->MRUList()->Add(u"Иванов"_S);
             d->MRUList()->Add(u"Иваненко"_S);
             return d;
         },
         [](TCustomDBEditVz* e) {
             e->SetText(String());
             SendKeyToWindow(e->Handle(), 0, Qt::NoModifier, u"И"_S);
             SendKeyToWindow(e->Handle(), Qt::Key_Down);
         },
         [](TCustomDBEditVz* e) { return e->MRUList()->DroppedDown(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm* form = New<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 120);
        TCustomDBEditVz* ed = c.make(form);
        ed->SetParent(form);
        ed->SetBounds(10, 10, 150, 22);
        int oks = 0, cancels = 0;
        auto* ok = New<TButton>(form);
        ok->SetParent(form);
        ok->SetBounds(200, 10, 80, 24);
        ok->SetDefault(true);
        ok->OnClick = [&oks](TObject*) { ++oks; };
        auto* cancel = New<TButton>(form);
        cancel->SetParent(form);
        cancel->SetBounds(200, 40, 80, 24);
        cancel->SetCancel(true);
        cancel->OnClick = [&cancels](TObject*) { ++cancels; };
        form->Show();
        ed->SetFocus();
        Application->ProcessMessages();
        for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
            c.open(ed);
            ASSERT_TRUE(c.isOpen(ed));
            SendKeyToWindow(ed->Handle(), key);
            EXPECT_FALSE(c.isOpen(ed));
            EXPECT_EQ(oks, 0);
            EXPECT_EQ(cancels, 0);
        }
        SendKeyToWindow(ed->Handle(), Qt::Key_Return);  // closed: the dialog's
        EXPECT_EQ(oks, 1);
        FreeAndNil(form);
        Application->ProcessMessages();
    }
}

// The program makes the value read-only while the user has a drop-down open over a record being
// edited (the editor, its field or its table): the value picked there is not written on OK.
TEST(EditorDropDowns, AValueMadeReadOnlyWhileTheDropDownIsOpenTakesNothingOnOk) {
    using sdelka::test::SendKeyToWindow;
    struct Editor {
        const char* name;
        const char16_t* field;
        std::function<TCustomDBEditVz*(TComponent*)> make;
        std::function<bool(TCustomDBEditVz*)> isOpen;
        std::function<void(TCustomDBEditVz*)> pick;  // marks another value in the open drop-down
    };
    const std::vector<Editor> editors = {
        {"date", u"Made", [](TComponent* o) -> TCustomDBEditVz* { return New<TDBDateTimeEditVz>(o); },
         [](TCustomDBEditVz* e) { return static_cast<TDBDateTimeEditVz*>(e)->CalendarVisible(); },
         [](TCustomDBEditVz* e) {
             auto* f = dynamic_cast<TPopupDateTimeCalendarFormVz*>(static_cast<TDBDateTimeEditVz*>(e)->GetDropDownCalendar());
             ASSERT_NE(f, nullptr);
             f->Calendar()->SetDateTime(EncodeDate(2030, 5, 5));
         }},
        {"number", u"Price", [](TComponent* o) -> TCustomDBEditVz* { return New<TDBNumberEditVz>(o); },
         [](TCustomDBEditVz* e) { return static_cast<TDBNumberEditVz*>(e)->CalculatorVisible(); },
         [](TCustomDBEditVz* e) {
             auto* f = dynamic_cast<TPopupCalculatorFormVz*>(static_cast<TDBNumberEditVz*>(e)->GetDropDownCalculator());
             ASSERT_NE(f, nullptr);
             f->Calculator()->SetDisplayValue(77);
         }},
        {"combo box", u"Name",
         [](TComponent* o) -> TCustomDBEditVz* {
             auto* c = New<TDBComboBoxVz>(o);
             c->Items()->Add(u"Сталь"_S);
             c->Items()->Add(u"Медь"_S);
             return c;
         },
         [](TCustomDBEditVz* e) { return static_cast<TDBComboBoxVz*>(e)->ListVisible(); },
         [](TCustomDBEditVz* e) { static_cast<TDBComboBoxVz*>(e)->PopupListGrid()->SetItemIndex(1); }},
    };
    struct Switch {
        const char* name;
        std::function<void(TCustomDBEditVz*, TMemTableVz*, TField*)> apply;
    };
    const std::vector<Switch> switches = {
        {"nothing", nullptr},  // the pick is taken
        {"editor", [](TCustomDBEditVz* e, TMemTableVz*, TField*) { e->SetReadOnly(true); }},
        {"field", [](TCustomDBEditVz*, TMemTableVz*, TField* f) { f->SetReadOnly(true); }},
        {"table", [](TCustomDBEditVz*, TMemTableVz* t, TField*) { t->SetReadOnly(true); }},
    };
    for (const Editor& k : editors) {
        for (const Switch& sw : switches) {
            SCOPED_TRACE(std::string(k.name) + " made read-only by its " + sw.name);
            TForm* form = New<TForm>(nullptr);
            form->SetBounds(0, 0, 300, 120);
            auto* t = New<TMemTableVz>(form);
            t->FieldDefs()->Add(u"Made"_S, ftDateTime);
            t->FieldDefs()->Add(u"Price"_S, ftFloat);
            t->FieldDefs()->Add(u"Name"_S, ftString, 20);
            t->CreateDataSet();
            t->AppendRecord({VarFromDateTime(EncodeDate(2024, 1, 31)), Variant(12.5), Variant(u"Сталь"_S)});
            t->First();
            auto* src = New<TDataSource>(form);
            src->SetDataSet(t);
            TCustomDBEditVz* ed = k.make(form);
            ed->SetParent(form);
            ed->SetBounds(10, 10, 150, 22);
            ed->SetDataSource(src);
            ed->SetDataField(String::fromUtf16(k.field));
            form->Show();
            ed->SetFocus();
            Application->ProcessMessages();
            TField* field = t->FieldByName(String::fromUtf16(k.field));
            const Variant before = field->Value();
            const String shown = ed->Text();
            t->Edit();  // the record is being edited as the drop-down opens
            SendKeyToWindow(ed->Handle(), Qt::Key_Down, Qt::AltModifier);
            ASSERT_TRUE(k.isOpen(ed));
            k.pick(ed);
            if (sw.apply) sw.apply(ed, t, field);
            ed->CloseUp(true);
            Application->ProcessMessages();
            EXPECT_FALSE(k.isOpen(ed));
            EXPECT_EQ(ed->Text() == shown, bool(sw.apply)) << ed->Text().toStdString();
            EXPECT_NO_THROW(t->UpdateRecord());
            EXPECT_EQ(field->Value() == before, bool(sw.apply));
            if (t->State() == dsEdit) t->Cancel();
            FreeAndNil(form);
            Application->ProcessMessages();
        }
    }
}

}  // namespace editordropdowns_test

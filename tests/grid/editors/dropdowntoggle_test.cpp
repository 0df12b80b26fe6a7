// The main button of the date edit and of the number edit toggles their drop-down: the press on
// the button that closes an open calendar or calculator (the drop-down closes first, as its window
// loses the activation to the press) does not open it again; a drop-down closed in any other way
// (a key, the pointer elsewhere) lets the next press open it.
#include "grid/base/buttonsvz.h"
#include "grid/base/dropdownparamsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/editors/dbdateeditvz.h"
#include "grid/editors/dbnumbereditvz.h"
#include "grid/editors/dropdownformvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <functional>

namespace dropdowntoggle_test {

struct Kind {
    const char* name;
    std::function<TCustomDBEditVz*(TComponent*)> make;
    std::function<bool(TCustomDBEditVz*)> open;
    std::function<TCustomDropDownFormVz*(TCustomDBEditVz*)> form;
};

TEST(DropDownToggle, TheButtonsPressThatClosesTheDropDownDoesNotReopenIt) {
    const Kind kinds[] = {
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
    for (const Kind& k : kinds) {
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

}  // namespace dropdowntoggle_test

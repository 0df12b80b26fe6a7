// Menus: shortcuts reached through the form's keys, radio groups, the synchronous popup with its
// test seam, and the automatic popup on a right click.
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"
#include "support/input.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

using sdelka::test::SendKey;

// Fixture with a scripted responder and a borderless form for each test. The form owns the menus
// and controls the tests create, so most tests free nothing themselves. Tests that need no real
// window on screen put a popup hook in place of the shown menu.
class MenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 320, 240);
    }
    void TearDown() override {
        // The hook is static and its lambdas capture locals of the test by reference, so it has to
        // go before another test can open a menu.
        TCustomPopupMenu::SetPopupHook(nullptr);
        FreeAndNil(Form);
        SetResponder(nullptr);
        // Runs what is still queued after the form is gone, so that no event of one test is
        // handled in the next.
        Application->ProcessMessages();
    }
    // Appends an item, so the order of calls is the order in the menu. The form owns the item
    // while Parent only holds it in the tree; a shortcut of 0 means none.
    TMenuItem* Item(TMenuItem* Parent, const String& Caption, TShortCut Sc = 0) {
        auto* i = New<TMenuItem>(Form);
        i->SetCaption(Caption);
        i->SetShortCut(Sc);
        Parent->Add(i);
        return i;
    }
    TScriptedResponder Resp;
    TForm* Form = nullptr;
};

TEST_F(MenusTest, MainMenuShortCutFiresThroughAKeyOnTheFormAndNotWhenDisabled) {
    auto* menu = New<TMainMenu>(Form);
    TMenuItem* file = Item(menu->Items(), u"&Файл"_S);
    TMenuItem* save = Item(file, u"&Сохранить"_S, ShortCut('S', {ssCtrl}));
    Form->SetMenu(menu);
    auto* edit = New<TEdit>(Form);
    edit->SetBounds(10, 10, 100, 21);
    edit->SetParent(Form);
    int clicks = 0;
    save->OnClick = [&](TObject* s) { EXPECT_EQ(s, save); ++clicks; };
    // Stays 0 until the edit's own OnKeyDown runs, which is how the test tells a key taken by the
    // menu from one passed on.
    Word keyDownSeen = 0;
    edit->OnKeyDown = [&](TObject*, Word& k, TShiftState) { keyDownSeen = k; };
    Form->Show();
    SendKey(edit->Handle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(keyDownSeen, 0) << "the shortcut is taken before the control's KeyDown";
    // Disabled (the item or its parent): the key goes on to the control.
    file->SetEnabled(false);
    // Only the parent is disabled here; the item itself is still enabled, so the shortcut search
    // has to look at the parents too.
    SendKey(edit->Handle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(keyDownSeen, 'S');
    file->SetEnabled(true);
    // The same key sent to the form's window instead of the edit's: the shortcut does not depend
    // on which control gets the key.
    SendKey(Form->Handle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(Form->Menu(), menu);
    // The menu bar shows the shortcut text beside the caption.
    menu->Handle();
    // Qt draws what follows the tab in an action's text as the shortcut column.
    EXPECT_EQ(save->Handle()->text(), u"&Сохранить\tCtrl+S"_S);
}

TEST_F(MenusTest, DisabledItemsOfTheMainMenuWriteInTheGreyTextColour) {
    auto* menu = New<TMainMenu>(Form);
    TMenuItem* file = Item(menu->Items(), u"Файл"_S);
    TMenuItem* edit = Item(menu->Items(), u"Правка"_S);
    Item(file, u"Сохранить"_S);
    Item(edit, u"Вырезать"_S);
    edit->SetEnabled(false);
    Form->SetMenu(menu);
    Form->Show();
    QMenuBar* bar = menu->MenuBar();
    ASSERT_TRUE(bar);
    // The image is read with the coordinates of actionGeometry, which match its pixels at a device
    // pixel ratio of 1.
    const QImage img = bar->grab().toImage();
    // The darkest pixel of each item's rectangle is the colour of its caption.
    auto darkest = [&](TMenuItem* I) {
        // Two pixels are cut from each side to leave out an item's edge. QRect's bottom and right
        // are inclusive, hence the <= in the loops.
        const QRect r = bar->actionGeometry(I->Handle()).adjusted(2, 2, -2, -2);
        // 765 is the channel sum of pure white, so the first pixel darker than white replaces it.
        int best = 255 * 3;
        QRgb found = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb px = img.pixel(x, y);
                if (qRed(px) + qGreen(px) + qBlue(px) < best) {
                    best = qRed(px) + qGreen(px) + qBlue(px);
                    found = px;
                }
            }
        return found;
    };
    const QRgb on = darkest(file), off = darkest(edit);
    // The channel sum must be below 72 for the enabled caption, near black, and above 288 for the
    // disabled one. The gap between the limits leaves room for smoothed glyph edges.
    EXPECT_LT(qRed(on) + qGreen(on) + qBlue(on), 3 * 24) << std::hex << on;
    EXPECT_GT(qRed(off) + qGreen(off) + qBlue(off), 3 * 96) << std::hex << off;  // grey, not black
}

TEST_F(MenusTest, PopupMenuOfTheFocusedControlTakesItsShortCuts) {
    auto* pm = New<TCustomPopupMenu>(Form);
    TMenuItem* del = Item(pm->Items(), u"Удалить"_S, ShortCut(VK_F8, {}));
    int clicks = 0;
    del->OnClick = [&](TObject*) { ++clicks; };
    auto* edit = New<TEdit>(Form);
    edit->SetParent(Form);
    edit->SetPopupMenu(pm);
    Form->Show();
    // The menu is not opened: the key finds the item through the edit's PopupMenu property.
    SendKey(edit->Handle(), Qt::Key_F8, Qt::NoModifier);
    EXPECT_EQ(clicks, 1);
}

TEST_F(MenusTest, RadioItemsOfAGroupUncheckEachOtherOnlyWithinTheirGroup) {
    auto* pm = New<TCustomPopupMenu>(Form);
    TMenuItem* parent = pm->Items();
    std::vector<TMenuItem*> items;
    // Items 0 to 2 form group 1, items 3 and 4 form group 2; all five share one parent.
    const int groups[] = {1, 1, 1, 2, 2};
    for (int g : groups) {
        TMenuItem* i = Item(parent, u"Пункт"_S);
        i->SetRadioItem(true);
        i->SetGroupIndex(g);
        items.push_back(i);
    }
    items[0]->SetChecked(true);
    items[3]->SetChecked(true);
    // Clears items[0], which is in group 1 as well, and must leave items[3] of group 2 checked.
    items[1]->SetChecked(true);
    EXPECT_FALSE(items[0]->Checked());
    EXPECT_TRUE(items[1]->Checked());
    EXPECT_FALSE(items[2]->Checked());
    EXPECT_TRUE(items[3]->Checked()) << "another group keeps its check";
    // AutoCheck with a click, and the QAction follows.
    items[4]->SetAutoCheck(true);
    // The action is created before the click, so the test sees an existing QAction being updated
    // and not one built later with the right state.
    QAction* a = items[4]->Handle();
    items[4]->Click();
    EXPECT_TRUE(items[4]->Checked());
    EXPECT_FALSE(items[3]->Checked());
    EXPECT_TRUE(a->isChecked());
    EXPECT_FALSE(items[3]->Handle()->isChecked());
    // A plain (non-radio) checked item in the same group is left alone.
    TMenuItem* plain = Item(parent, u"Флажок"_S);
    plain->SetGroupIndex(1);
    plain->SetChecked(true);
    // Takes the check from items[1], the radio item of group 1 that had it; plain has the same
    // group index but is no radio item.
    items[2]->SetChecked(true);
    EXPECT_TRUE(plain->Checked());
    EXPECT_FALSE(items[1]->Checked());
}

TEST_F(MenusTest, ItemTreeOperations) {
    auto* pm = New<TCustomPopupMenu>(Form);
    TMenuItem* root = pm->Items();
    TMenuItem* a = Item(root, u"&Открыть"_S);
    TMenuItem* line = Item(root, u"-"_S);
    TMenuItem* b = Item(root, u"Вы&ход"_S);
    EXPECT_TRUE(line->IsLine());
    // Find ignores both case and the '&' mark: the lower-case word matches the caption "Вы&ход".
    EXPECT_EQ(root->Find(u"выход"_S), b);
    EXPECT_EQ(root->Find(u"Открыть"_S), a);
    EXPECT_EQ(root->IndexOf(b), 2);
    // An item that already has a parent can't be added again, not even to the same parent.
    EXPECT_THROW(root->Add(a), EMenuError);
    // Remove only detaches the item; it lives on without a parent until it is freed.
    root->Remove(line);
    EXPECT_EQ(root->Count(), 2);
    EXPECT_EQ(line->Parent(), nullptr);
    line->Free();
    b->SetMenuIndex(0);
    EXPECT_EQ(root->Items(0), b);
    EXPECT_EQ(a->GetParentMenu(), pm);
    // Freeing a parent frees its sub-items.
    TMenuItem* sub = Item(a, u"Файл"_S);
    (void)sub;
    int before = Form->ComponentCount();
    a->Free();
    // Two components fewer: the item and its sub-item, both owned by the form.
    EXPECT_EQ(Form->ComponentCount(), before - 2);
    EXPECT_EQ(root->Count(), 1);
    // A single '&' marks the hotkey and is dropped, while "&&" stands for one literal '&'.
    // GetHotkey returns the marked letter in upper case.
    EXPECT_EQ(StripHotkey(u"Вы&ход && вход"_S), u"Выход & вход"_S);
    EXPECT_EQ(GetHotkey(u"Вы&ход"_S), QChar(u'Х'));
}

TEST_F(MenusTest, OpeningASubmenuClicksItsItemAndUpdatesTheSubItemsActions) {
    auto* menu = New<TMainMenu>(Form);
    TMenuItem* file = Item(menu->Items(), u"&Файл"_S);
    TMenuItem* print = Item(file, u"Печать"_S);
    auto* act = New<TAction>(Form);
    bool canPrint = false;
    act->OnExecute = [](TObject*) {};
    act->OnUpdate = [&](TObject*) { act->SetEnabled(canPrint); };
    print->SetAction(act);
    int opened = 0;
    // Sets the flag that OnUpdate reads. The item ends up enabled only if this click runs before
    // the sub-items' actions are updated; the other way round canPrint would still be false.
    file->OnClick = [&](TObject*) {
        ++opened;
        canPrint = true;
    };
    menu->Handle();
    QMenu* sub = file->Handle()->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->actions().size(), 1);
    // The signal is emitted by hand, so the opening is tested without a menu on screen.
    emit sub->aboutToShow();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(print->Enabled());
    EXPECT_TRUE(print->Handle()->isEnabled());
    // Removing the last sub-item takes the submenu away.
    file->Remove(print);
    EXPECT_EQ(file->Handle()->menu(), nullptr);
    print->Free();
}

TEST_F(MenusTest, PopupIsSynchronousAndTheSeamChoosesAnItem) {
    auto* pm = New<TCustomPopupMenu>(Form);
    TMenuItem* one = Item(pm->Items(), u"Один"_S);
    TMenuItem* two = Item(pm->Items(), u"Два"_S);
    QStringList log;
    pm->OnPopup = [&](TObject*) { log << "popup"; };
    one->OnClick = [&](TObject*) { log << "one"; };
    two->OnClick = [&](TObject*) { log << "two"; };
    // The hook takes the place of the user: it runs while the menu counts as showing, and the item
    // it returns is clicked after it, before Popup returns.
    TCustomPopupMenu::SetPopupHook([&](TCustomPopupMenu* m, int X, int Y) -> TMenuItem* {
        EXPECT_TRUE(m->Showing());
        log << QStringLiteral("shown %1,%2").arg(X).arg(Y);
        return two;
    });
    pm->Popup(30, 40);
    log << "returned";
    EXPECT_EQ(log, QStringList({"popup", "shown 30,40", "two", "returned"}));
    EXPECT_FALSE(pm->Showing());
    // Dismissed, or a disabled item chosen: nothing runs.
    log.clear();
    two->SetEnabled(false);
    TCustomPopupMenu::SetPopupHook([&](TCustomPopupMenu*, int, int) { return two; });
    pm->Popup(0, 0);
    TCustomPopupMenu::SetPopupHook([&](TCustomPopupMenu*, int, int) -> TMenuItem* { return nullptr; });
    pm->Popup(0, 0);
    // OnPopup runs on both calls, before the choice is known; neither the disabled item nor
    // nullptr adds a line.
    EXPECT_EQ(log, QStringList({"popup", "popup"}));
}

// The menu shown on screen stands against the point by its Alignment: its left edge, its right
// edge or its middle at X, its top at Y.
TEST_F(MenusTest, PopupPlacesTheMenuByItsAlignment) {
    auto* pm = New<TPopupMenu>(Form);
    Item(pm->Items(), u"Очистить выделенное"_S);
    Item(pm->Items(), u"Два"_S);
    EXPECT_EQ(pm->Alignment(), paLeft);
    // A point away from the screen's edges, since Qt moves a menu that would not fit, which would
    // hide the effect of the alignment.
    const int X = 500, Y = 100;
    for (TPopupAlignment a : {paLeft, paRight, paCenter}) {
        SCOPED_TRACE(int(a));
        pm->SetAlignment(a);
        QRect shown;
        // No hook is set here, so Popup blocks in the real menu. The timer, queued beforehand,
        // fires inside that wait, reads the geometry and closes the menu; without it Popup would
        // not return.
        QTimer::singleShot(0, [&] {
            shown = pm->Menu()->geometry();
            pm->Menu()->close();
        });
        pm->Popup(X, Y);
        ASSERT_TRUE(shown.isValid());
        EXPECT_EQ(shown.top(), Y);
        // With a width of 121 and X = 500 the left edge is 500, 379 or 440; the middle uses
        // integer division, 121 / 2 = 60.
        const int expectedLeft = a == paLeft ? X : a == paRight ? X - shown.width() : X - shown.width() / 2;
        EXPECT_EQ(shown.left(), expectedLeft);
    }
}

// An item that asks the menu to stay open, as the grids' option menus do.
class TStayOpenItem : public TMenuItem {
    SDELKA_CLASS(TStayOpenItem, TMenuItem)
protected:
    using TMenuItem::TMenuItem;
    // The protected destructor keeps instances off the stack and out of a plain delete; they are
    // made with New and owned by a component.
    ~TStayOpenItem() override = default;

public:
    // This is only a request: the popup menu heeds it after SetStayOpenItems(true).
    bool CloseMenuOnClickRequested() const override { return false; }
};

TEST_F(MenusTest, ItemsThatAskForItRunWhileTheMenuStaysOpen) {
    auto* pm = New<TCustomPopupMenu>(Form);
    auto* tick = New<TStayOpenItem>(Form);
    tick->SetCaption(u"Флажок"_S);
    tick->SetAutoCheck(true);
    pm->Items()->Add(tick);
    TMenuItem* plain = Item(pm->Items(), u"Обычный"_S);
    int plainClicks = 0;
    plain->OnClick = [&](TObject*) { ++plainClicks; };
    std::vector<bool> stayed;
    // ClickWhileOpen returns true when the item ran and the menu stays open. On false it has run
    // nothing; plain runs once, as the item the hook returns.
    TCustomPopupMenu::SetPopupHook([&](TCustomPopupMenu* m, int, int) -> TMenuItem* {
        stayed.push_back(m->ClickWhileOpen(tick));
        stayed.push_back(m->ClickWhileOpen(tick));
        stayed.push_back(m->ClickWhileOpen(plain));
        return plain;
    });
    // A plain popup menu closes on every item.
    pm->Popup(0, 0);
    EXPECT_EQ(stayed, std::vector<bool>({false, false, false}));
    EXPECT_FALSE(tick->Checked());
    EXPECT_EQ(plainClicks, 1);
    stayed.clear();
    pm->SetStayOpenItems(true);
    pm->Popup(0, 0);
    // The two accepted clicks toggle tick on and off again, so it ends unchecked.
    EXPECT_EQ(stayed, std::vector<bool>({true, true, false}));
    EXPECT_FALSE(tick->Checked()) << "toggled twice";
    EXPECT_EQ(plainClicks, 2) << "the closing item runs once";
}

// The handler of an item clicked under the open menu may rebuild the menu, or free the popup
// menu with its window and the item: the menu repaints only what is still there, by the mouse
// and by the Enter key alike.
TEST_F(MenusTest, StayOpenItemWhoseClickRebuildsOrFreesTheMenu) {
    for (bool freeMenu : {false, true}) {
        for (bool byKey : {false, true}) {
            SCOPED_TRACE(testing::Message() << (freeMenu ? "frees" : "rebuilds") << (byKey ? " by Enter" : " by mouse"));
            // The weak reference turns null when the handler frees the menu, so the checks after
            // Popup can tell whether it still exists.
            TWeakRef<TCustomPopupMenu> pm(New<TCustomPopupMenu>(Form));
            pm->SetStayOpenItems(true);
            auto* tick = New<TStayOpenItem>(Form);
            tick->SetCaption(u"Флажок"_S);
            pm->Items()->Add(tick);
            Item(pm->Items(), u"Обычный"_S);
            int clicks = 0;
            tick->OnClick = [&](TObject*) {
                ++clicks;
                if (freeMenu) {
                    // The item holding this handler goes with the menu, so nothing captured may be
                    // used after this call.
                    pm->Free();
                } else {
                    pm->Items()->Clear();
                    Item(pm->Items(), u"Новый"_S);
                }
            };
            // QPointer becomes null when Qt destroys the window, even in the middle of the event
            // sent to it.
            QPointer<QMenu> window;
            bool consumed = false;
            TCustomPopupMenu::SetPopupHook([&](TCustomPopupMenu* m, int, int) -> TMenuItem* {
                window = m->Menu();
                if (byKey) {
                    // Enter acts on the active action, so tick is made active first. Both branches
                    // use tick only before sending the event, as its handler may free it.
                    window->setActiveAction(tick->Handle());
                    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                    consumed = QCoreApplication::sendEvent(window, &key);
                } else {
                    const QPoint at = window->actionGeometry(tick->Handle()).center();
                    QMouseEvent release(QEvent::MouseButtonRelease, at, window->mapToGlobal(at), Qt::LeftButton,
                                        Qt::NoButton, Qt::NoModifier);
                    consumed = QCoreApplication::sendEvent(window, &release);
                }
                // Nothing is chosen on closing, so the one click counted below comes from the
                // event alone.
                return nullptr;
            });
            pm->Popup(0, 0);
            EXPECT_EQ(clicks, 1);
            EXPECT_TRUE(consumed) << "the menu stays open over the click";
            if (freeMenu) {
                EXPECT_FALSE(pm);
                EXPECT_FALSE(window);
            } else {
                ASSERT_TRUE(pm);
                EXPECT_FALSE(pm->Showing());
                ASSERT_TRUE(window);
                // The window outlives the rebuild and holds just the item added by the handler.
                ASSERT_EQ(window->actions().size(), 1);
                EXPECT_EQ(window->actions().front()->text(), u"Новый"_S);
                pm->Free();
            }
        }
    }
}

TEST_F(MenusTest, RightClickPopsUpTheMenuOfTheControlOrItsParent) {
    auto* pm = New<TCustomPopupMenu>(Form);
    Item(pm->Items(), u"Один"_S);
    auto* panel = New<TPanel>(Form);
    panel->SetBounds(0, 0, 200, 100);
    panel->SetParent(Form);
    auto* edit = New<TEdit>(Form);
    edit->SetBounds(10, 10, 100, 21);
    edit->SetParent(panel);
    panel->SetPopupMenu(pm);
    Form->Show();
    int popups = 0;
    TComponent* seenComponent = nullptr;
    pm->OnPopup = [&](TObject*) {
        ++popups;
        seenComponent = pm->PopupComponent();
    };
    TCustomPopupMenu::SetPopupHook([](TCustomPopupMenu*, int, int) -> TMenuItem* { return nullptr; });
    // The first point is in the edit's coordinates, the second on the screen. The edit has no menu
    // of its own, so the search goes up to the panel.
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(105, 105));
    QCoreApplication::sendEvent(edit->Handle(), &e);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(seenComponent, panel) << "the control whose menu it is";
    pm->SetAutoPopup(false);
    QContextMenuEvent e2(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(105, 105));
    QCoreApplication::sendEvent(edit->Handle(), &e2);
    EXPECT_EQ(popups, 1);
    panel->Free();
    // The menu outlives the panel, so its reference to the freed component has to be cleared.
    EXPECT_EQ(pm->PopupComponent(), nullptr);
}

TEST_F(MenusTest, ActionDrivesItsMenuItems) {
    auto* list = New<TActionList>(Form);
    auto* act = New<TAction>(Form);
    act->SetActionList(list);
    act->SetCaption(u"Печать"_S);
    act->SetShortCut(ShortCut('P', {ssCtrl}));
    int runs = 0;
    act->OnExecute = [&](TObject* s) {
        EXPECT_EQ(s, act);
        ++runs;
    };
    auto* menu = New<TMainMenu>(Form);
    TMenuItem* item = Item(menu->Items(), u"?"_S);
    // Linking the action overwrites the item's "?" caption and gives it the action's shortcut;
    // later changes of the action reach the item too.
    item->SetAction(act);
    EXPECT_EQ(item->Caption(), u"Печать"_S);
    EXPECT_EQ(item->ShortCut(), ShortCut('P', {ssCtrl}));
    act->SetEnabled(false);
    EXPECT_FALSE(item->Enabled());
    item->Click();
    EXPECT_EQ(runs, 0);
    act->SetEnabled(true);
    act->SetChecked(true);
    EXPECT_TRUE(item->Enabled());
    EXPECT_TRUE(item->Checked());
    item->Click();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(act->ActionComponent(), nullptr);
    // An OnClick of the item's own wins over the action.
    struct TOwn {
        int Count = 0;
        void Click(TObject*) { ++Count; }
    } ownHandler;
    // Replaces the handler that ran the action: the click raises Count to 1 and leaves runs at 1.
    item->OnClick = TNotifyEvent(&ownHandler, &TOwn::Click);
    int& own = ownHandler.Count;
    item->Click();
    EXPECT_EQ(own, 1);
    EXPECT_EQ(runs, 1);
    // The action freed: the item keeps its look and no longer runs anything.
    act->Free();
    EXPECT_EQ(item->Action(), nullptr);
    EXPECT_EQ(item->Caption(), u"Печать"_S);
}

}  // namespace

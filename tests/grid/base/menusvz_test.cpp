// Popup menus whose items may keep the menu open, played through the popup test seam.
#include "grid/base/menusvz.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <vector>

namespace {

class PopupMenuVz : public ::testing::Test {
protected:
    void TearDown() override {
        TCustomPopupMenu::SetPopupHook(nullptr);
        for (TComponent* c : Free) c->Free();
    }
    template <class TMenu>
    TMenu* Menu() {
        auto* m = New<TMenu>(nullptr);
        Free.push_back(m);
        return m;
    }
    // A ticking option item: each click toggles Checked and is counted.
    template <class TItem>
    TItem* Option(TCustomPopupMenu* M, const String& Caption) {
        auto* i = New<TItem>(M);
        i->SetCaption(Caption);
        i->OnClick = [this, i](TObject*) {
            i->SetChecked(!i->Checked());
            Clicks.push_back(i);
        };
        M->Items()->Add(i);
        return i;
    }
    // Plays the user: clicks each item while the menu is open, then chooses Final (or dismisses).
    // Records for each click whether the menu stayed open.
    void Play(std::vector<TMenuItem*> OpenClicks, TMenuItem* Final) {
        TCustomPopupMenu::SetPopupHook([=, this](TCustomPopupMenu* M, int, int) -> TMenuItem* {
            for (TMenuItem* i : OpenClicks) StayedOpen.push_back(M->ClickWhileOpen(i));
            return Final;
        });
    }
    std::vector<TComponent*> Free;
    std::vector<TMenuItem*> Clicks;
    std::vector<bool> StayedOpen;
};

TEST_F(PopupMenuVz, StayOpenItemsTickWithoutClosingTheMenu) {
    auto* m = Menu<TPopupMenuVz>();
    TMenuItemVz* a = Option<TMenuItemVz>(m, u"Сортировка"_S);
    TMenuItemVz* b = Option<TMenuItemVz>(m, u"Фильтр"_S);
    EXPECT_TRUE(a->CloseMenuOnClick());
    a->SetCloseMenuOnClick(false);
    b->SetCloseMenuOnClick(false);

    Play({a, b, a}, nullptr);
    m->Popup(10, 10);
    EXPECT_EQ(StayedOpen, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Clicks, (std::vector<TMenuItem*>{a, b, a}));
    EXPECT_FALSE(a->Checked());  // ticked and unticked while open
    EXPECT_TRUE(b->Checked());
}

TEST_F(PopupMenuVz, OrdinaryItemsCloseTheMenuAndRunOnce) {
    auto* m = Menu<TPopupMenuVz>();
    TMenuItemVz* closing = Option<TMenuItemVz>(m, u"Закрыть"_S);  // CloseMenuOnClick True
    TMenuItem* plain = Option<TMenuItem>(m, u"Обычный"_S);
    for (TMenuItem* chosen : {static_cast<TMenuItem*>(closing), plain}) {
        Clicks.clear();
        StayedOpen.clear();
        Play({chosen}, chosen);
        m->Popup(0, 0);
        EXPECT_EQ(StayedOpen, std::vector<bool>{false});
        EXPECT_EQ(Clicks, std::vector<TMenuItem*>{chosen});
    }
}

TEST_F(PopupMenuVz, AStayOpenItemInAPlainPopupMenuClosesItLikeAnyItem) {
    auto* m = Menu<TPopupMenu>();
    TMenuItemVz* a = Option<TMenuItemVz>(m, u"Опция"_S);
    a->SetCloseMenuOnClick(false);
    Play({a}, a);
    m->Popup(0, 0);
    EXPECT_EQ(StayedOpen, std::vector<bool>{false});
    EXPECT_EQ(Clicks, std::vector<TMenuItem*>{a});
}

// A stay-open option whose handler rebuilds the menu frees the item it was clicked on: the menu
// stays open and shows the new items, nothing of the freed one is touched.
TEST_F(PopupMenuVz, AStayOpenItemThatRebuildsTheMenuFromItsClickStaysOpen) {
    auto* m = Menu<TPopupMenuVz>();
    TMenuItemVz* a = Option<TMenuItemVz>(m, u"Группировка"_S);
    a->SetCloseMenuOnClick(false);
    int rebuilt = 0;
    a->OnClick = [m, &rebuilt](TObject*) {
        // the handler goes with its item: what it needs afterwards is taken first
        TPopupMenuVz* menu = m;
        int* count = &rebuilt;
        menu->Items()->Clear();
        auto* fresh = New<TMenuItemVz>(menu);
        fresh->SetCaption(u"Группировка"_S);
        menu->Items()->Add(fresh);
        ++*count;
    };
    Play({a}, nullptr);
    m->Popup(0, 0);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(StayedOpen, std::vector<bool>{true});
    ASSERT_EQ(m->Items()->Count(), 1);
    EXPECT_EQ(m->Items()->Items(0)->Caption(), u"Группировка"_S);
}

// The open menu windows of a shown TPopupMenuVz, driven with Qt's events on the windows.
TEST_F(PopupMenuVz, ShownMenuWindowsAreWatchedUntilTheyClose) {
    auto* m = Menu<TPopupMenuVz>();
    TMenuItemVz* option = Option<TMenuItemVz>(m, u"Сортировка"_S);
    option->SetCloseMenuOnClick(false);
    TMenuItem* plain = Option<TMenuItem>(m, u"Закрыть"_S);
    auto* more = New<TMenuItem>(m);
    more->SetCaption(u"Ещё"_S);
    m->Items()->Add(more);
    auto* deep = New<TMenuItemVz>(m);
    deep->SetCaption(u"Итоги"_S);
    deep->SetCloseMenuOnClick(false);
    deep->OnClick = [&](TObject*) { Clicks.push_back(deep); };
    more->Add(deep);
    TPopupListVz* list = GetPopupListVz();

    auto click = [](QMenu* M, QAction* A) {
        const QPointF p = M->actionGeometry(A).center();
        QMouseEvent press(QEvent::MouseButtonPress, p, M->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(M, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, M->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(M, &release);
    };
    std::vector<int> wins;
    std::vector<bool> open;
    QPointer<QMenu> top, sub;
    QTimer::singleShot(0, [&] {
        top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(top);
        wins.push_back(list->PopupMenuWinCount());
        // A click on the option ticks it; the menu stays open.
        click(top, option->Handle());
        open.push_back(top->isVisible());
        // Enter on the selected option ticks it back.
        top->setActiveAction(option->Handle());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(top, &enter);
        open.push_back(top->isVisible());
        EXPECT_EQ(list->FindPopupMenuWin(top)->SelectedItem(), option);
        // The submenu's window gets a wrapper of its own, and its item keeps it open too.
        sub = more->Handle()->menu<QMenu*>();
        ASSERT_TRUE(sub);
        sub->popup(top->mapToGlobal(top->actionGeometry(more->Handle()).topRight()));
        QCoreApplication::processEvents();
        wins.push_back(list->PopupMenuWinCount());
        click(sub, deep->Handle());
        open.push_back(sub->isVisible());
        sub->close();
        top->close();
    });
    m->Popup(10, 10);
    EXPECT_EQ(wins, (std::vector<int>{1, 2}));
    EXPECT_EQ(open, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(Clicks, (std::vector<TMenuItem*>{option, option, deep}));
    EXPECT_FALSE(option->Checked());
    EXPECT_EQ(list->PopupMenuWinCount(), 0) << "closed, the menus leave no wrapper behind";

    // An ordinary item closes the menu and runs once, after it closed.
    Clicks.clear();
    QTimer::singleShot(0, [&] {
        top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(top);
        click(top, plain->Handle());
    });
    m->Popup(10, 10);
    EXPECT_EQ(Clicks, std::vector<TMenuItem*>{plain});
    EXPECT_EQ(list->PopupMenuWinCount(), 0);
    // Freed, a menu leaves the list.
    const int registered = list->Count();
    m->Free();
    std::erase(Free, static_cast<TComponent*>(m));
    EXPECT_EQ(list->Count(), registered - 1);
}

// Items freed while their menu shows: a submenu's item freed with its window open takes the
// window and its wrapper along (the window's last events find no menu), and a stay-open item may
// free the whole menu from its click.
TEST_F(PopupMenuVz, ItemsFreedWhileTheMenuShows) {
    auto* m = New<TPopupMenuVz>(nullptr);
    auto* more = New<TMenuItem>(m);
    more->SetCaption(u"Ещё"_S);
    m->Items()->Add(more);
    auto* deep = New<TMenuItemVz>(m);
    deep->SetCaption(u"Итоги"_S);
    deep->SetCloseMenuOnClick(false);
    more->Add(deep);
    auto* closer = New<TMenuItemVz>(m);
    closer->SetCaption(u"Закрыть всё"_S);
    closer->SetCloseMenuOnClick(false);
    m->Items()->Add(closer);
    bool menuFreed = false;
    closer->OnClick = [&m, &menuFreed](TObject*) {
        TPopupMenuVz* menu = m;
        bool* freed = &menuFreed;
        menu->Free();
        *freed = true;
    };
    TPopupListVz* list = GetPopupListVz();
    std::vector<int> wins;
    QPointer<QMenu> top, sub;
    QTimer::singleShot(0, [&] {
        top = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(top);
        sub = more->Handle()->menu<QMenu*>();
        ASSERT_TRUE(sub);
        sub->popup(top->mapToGlobal(top->actionGeometry(more->Handle()).topRight()));
        QCoreApplication::processEvents();
        wins.push_back(list->PopupMenuWinCount());
        more->Free();  // its submenu's window goes while it shows
        QCoreApplication::processEvents();
        wins.push_back(list->PopupMenuWinCount());
        EXPECT_FALSE(sub);
        const QPointF p = top->actionGeometry(closer->Handle()).center();
        QMouseEvent press(QEvent::MouseButtonPress, p, top->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(top, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, top->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(top, &release);
        QCoreApplication::processEvents();
        if (top) top->close();
    });
    m->Popup(10, 10);
    EXPECT_EQ(wins, (std::vector<int>{2, 1}));
    EXPECT_TRUE(menuFreed);
    EXPECT_EQ(list->PopupMenuWinCount(), 0);
    if (!menuFreed) m->Free();
}

}  // namespace

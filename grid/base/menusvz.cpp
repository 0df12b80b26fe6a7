#include "grid/base/menusvz.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <functional>

namespace {

// Calls back for every event of the objects it is installed on.
class TEventHookVz : public QObject {
public:
    explicit TEventHookVz(std::function<bool(QObject*, QEvent*)> Handler) : FHandler(std::move(Handler)) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override { return FHandler(Watched, Event); }

private:
    std::function<bool(QObject*, QEvent*)> FHandler;
};

TPopupListVz*& PopupListRef() {
    static TPopupListVz* list = nullptr;
    return list;
}

// Frees the unit's popup list at the end of the process.
struct TPopupListHolderVz {
    ~TPopupListHolderVz() {
        if (PopupListRef()) PopupListRef()->Free();
        PopupListRef() = nullptr;
    }
} gPopupListHolder;

}  // namespace

TPopupListVz* GetPopupListVz() {
    if (!PopupListRef()) PopupListRef() = New<TPopupListVz>();
    return PopupListRef();
}

// ---- TPopupMenuVz -------------------------------------------------------------------------------

TPopupMenuVz::TPopupMenuVz(TComponent* AOwner) : TPopupMenu(AOwner) {
    GetPopupListVz()->Add(this);
}

void TPopupMenuVz::BeforeDestruction() {
    if (PopupListRef()) PopupListRef()->Remove(this);
    TPopupMenu::BeforeDestruction();
}

void TPopupMenuVz::Popup(int X, int Y) {
    TPopupListVz* list = GetPopupListVz();
    list->BeginWatch();
    struct TEnd {
        TPopupListVz* List;
        ~TEnd() { List->EndWatch(); }
    } end{list};
    TPopupMenu::Popup(X, Y);
}

bool TPopupMenuVz::ClickWhileOpen(TMenuItem* Item) {
    if (!Item || !Item->Enabled() || Item->Count() > 0) return false;
    bool passOn = true;
    // The click may rebuild the menu and free the item itself.
    TWeakRef<TMenuItem> item(Item);
    GetPopupListVz()->ClickStayOpenItem(Item, passOn);
    if (!passOn && item && item->HandleAllocated()) {
        // The tick or caption the click changed shows at once.
        if (auto* m = qobject_cast<QMenu*>(item->Handle()->parent())) m->update();
    }
    return !passOn;
}

// ---- TPopupListVz -------------------------------------------------------------------------------

TPopupListVz::TPopupListVz() = default;

TPopupListVz::~TPopupListVz() {
    while (!FPopupMenuWins.empty()) RemovePopupMenuWin(FPopupMenuWins.back()->FPopupWindowHandle);
    delete FHook;
}

void TPopupListVz::Add(TPopupMenuVz* Menu) {
    if (std::find(FMenus.begin(), FMenus.end(), Menu) == FMenus.end()) FMenus.push_back(Menu);
}

void TPopupListVz::Remove(TPopupMenuVz* Menu) {
    std::erase(FMenus, Menu);
}

TPopupMenuWinVz* TPopupListVz::FindPopupMenuWin(HWND MenuWindow) const {
    for (TPopupMenuWinVz* w : FPopupMenuWins)
        if (w->FPopupWindowHandle == MenuWindow) return w;
    return nullptr;
}

TPopupMenuWinVz* TPopupListVz::AddPopupMenuWin(HWND MenuWindow) {
    if (!MenuWindow || FindPopupMenuWin(MenuWindow)) return nullptr;
    auto* w = New<TPopupMenuWinVz>(this, MenuWindow);
    FPopupMenuWins.push_back(w);
    return w;
}

void TPopupListVz::RemovePopupMenuWin(HWND MenuWindow) {
    TPopupMenuWinVz* w = FindPopupMenuWin(MenuWindow);
    if (!w) return;
    std::erase(FPopupMenuWins, w);
    w->Free();
}

void TPopupListVz::ClickStayOpenItem(TMenuItem* Item, bool& PassOn) {
    PassOn = true;
    if (!Item) return;
    for (TPopupMenuVz* m : FMenus) {
        // The first registered menu that holds the item decides.
        TMenu* owner = Item->GetParentMenu();
        if (owner != m) continue;
        auto* vz = dynamic_cast<TMenuItemVz*>(Item);
        if (vz && !vz->CloseMenuOnClick() && vz->Enabled() && vz->Count() == 0) {
            vz->Click();
            PassOn = false;
        }
        return;
    }
}

void TPopupListVz::BeginWatch() {
    if (FWatchDepth++ > 0 || !QCoreApplication::instance()) return;
    if (!FHook)
        FHook = new TEventHookVz([this](QObject* Watched, QEvent* Event) {
            if (Event->type() == QEvent::Show) MenuWindowShown(Watched);
            return false;
        });
    QCoreApplication::instance()->installEventFilter(FHook);
}

void TPopupListVz::EndWatch() {
    if (FWatchDepth == 0 || --FWatchDepth > 0) return;
    if (FHook && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(FHook);
    // The menus are closed: no window is left to watch.
    while (!FPopupMenuWins.empty()) RemovePopupMenuWin(FPopupMenuWins.back()->FPopupWindowHandle);
}

void TPopupListVz::MenuWindowShown(QObject* Window) {
    auto* m = qobject_cast<QMenu*>(Window);
    if (!m) return;
    // Only the windows of registered menus (their own or a submenu's).
    auto* menu = dynamic_cast<TPopupMenuVz*>(PopupMenuOfWindow(m));
    if (!menu || std::find(FMenus.begin(), FMenus.end(), menu) == FMenus.end()) return;
    AddPopupMenuWin(m);
}

void TPopupListVz::MenuWindowGone(HWND Window) {
    RemovePopupMenuWin(Window);
}

// ---- TPopupMenuWinVz ----------------------------------------------------------------------------

TPopupMenuWinVz::TPopupMenuWinVz(TPopupListVz* List, HWND MenuWindow) : FList(List), FPopupWindowHandle(MenuWindow) {
    FWindowProc = new TEventHookVz([this](QObject*, QEvent* Event) { return WindowEvent(Event); });
    MenuWindow->installEventFilter(FWindowProc);
    auto* m = static_cast<QMenu*>(MenuWindow);
    QObject::connect(m, &QMenu::hovered, FWindowProc, [this](QAction* A) { FSelectedItem = MenuItemOfAction(A); });
    // A window destroyed while open takes its wrapper with it.
    QObject::connect(m, &QObject::destroyed, FWindowProc, [this] { FList->MenuWindowGone(FPopupWindowHandle); });
}

TPopupMenuWinVz::~TPopupMenuWinVz() {
    // The window's input goes to it straight again.
    delete FWindowProc;
}

bool TPopupMenuWinVz::WindowEvent(QEvent* Event) {
    // A window whose item was freed while it showed is no menu any more by the time its
    // destruction hides it: its wrapper goes with it (destroyed), nothing is read from it here.
    auto* m = qobject_cast<QMenu*>(static_cast<QObject*>(FPopupWindowHandle));
    if (!m) return false;
    TMenuItem* item = nullptr;
    switch (Event->type()) {
    case QEvent::Hide:
        // The window closes: its wrapper goes (after this event).
        QMetaObject::invokeMethod(
            FWindowProc, [list = FList, wnd = FPopupWindowHandle] { list->RemovePopupMenuWin(wnd); },
            Qt::QueuedConnection);
        return false;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(Event);
        if (e->button() != Qt::LeftButton) return false;
        item = MenuItemOfAction(m->actionAt(e->position().toPoint()));
        break;
    }
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(Event);
        if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
        item = m->activeAction() ? MenuItemOfAction(m->activeAction()) : FSelectedItem;
        break;
    }
    default: return false;
    }
    if (!item) return false;
    bool passOn = true;
    QPointer<QMenu> alive = m;
    GuardedCall(item, [&] { FList->ClickStayOpenItem(item, passOn); });
    if (passOn) return false;
    // The item ran and the menu stays: it shows what the click changed.
    if (alive) alive->update();
    return true;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TMenuItemVz::~TMenuItemVz() = default;

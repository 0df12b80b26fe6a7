// Popup menus of the grid library whose items may run their click while the menu stays open, so
// the user can tick options one after another (column menus, the search panel's options).
//
// The unit keeps a popup list of its own: the TPopupMenuVz menus register in it while they exist.
// While one of them is shown, the list watches the menu windows that open (the menu's own and its
// submenus'): each gets a TPopupMenuWinVz that stands between the window and its input, notes the
// item last selected in it, and takes a click or Enter on an item that keeps the menu open, which
// then runs while the window stays; it goes when its window closes.
#pragma once

#include "platform/gui/menus.h"

#include <vector>

class QEvent;
class QObject;
class TPopupMenuWinVz;

// A menu item that, with CloseMenuOnClick False, runs its click and leaves its menu open when the
// menu was shown by a TPopupMenuVz. In any other menu it closes the menu like every item.
class TMenuItemVz : public TMenuItem {
    SDELKA_CLASS(TMenuItemVz, TMenuItem)
protected:
    explicit TMenuItemVz(TComponent* AOwner) : TMenuItem(AOwner) {}
    ~TMenuItemVz() override;

public:
    bool CloseMenuOnClick() const { return FCloseMenuOnClick; }
    void SetCloseMenuOnClick(bool Value) { FCloseMenuOnClick = Value; }
    bool CloseMenuOnClickRequested() const override { return FCloseMenuOnClick; }

private:
    bool FCloseMenuOnClick = true;
};

// The popup menu whose open windows the unit's popup list watches while it is shown.
class TPopupMenuVz : public TPopupMenu {
    SDELKA_CLASS(TPopupMenuVz, TPopupMenu)
protected:
    ~TPopupMenuVz() override = default;
    explicit TPopupMenuVz(TComponent* AOwner);

public:
    void BeforeDestruction() override;
    // Shows the menu with the unit's popup list watching its windows; the list stops watching when
    // the menu closes (also when a handler raises).
    void Popup(int X, int Y) override;
    // A click on an item while the menu is open (a real one comes through the item's window): runs
    // an item that keeps the menu open and answers true.
    bool ClickWhileOpen(TMenuItem* Item) override;
};

// The unit's popup list: the registered menus and a wrapper for each open menu window.
class TPopupListVz : public TObject {
    SDELKA_CLASS(TPopupListVz, TObject)
protected:
    TPopupListVz();
    ~TPopupListVz() override;

public:
    void Add(TPopupMenuVz* Menu);
    void Remove(TPopupMenuVz* Menu);
    int Count() const { return static_cast<int>(FMenus.size()); }
    TPopupMenuVz* Menus(int Index) const { return FMenus[static_cast<std::size_t>(Index)]; }

    // The wrapper of a menu window, or nullptr.
    TPopupMenuWinVz* FindPopupMenuWin(HWND MenuWindow) const;
    // A new wrapper for the window, or nullptr when it has one already.
    TPopupMenuWinVz* AddPopupMenuWin(HWND MenuWindow);
    // Frees the wrapper of the window (nothing when it has none).
    void RemovePopupMenuWin(HWND MenuWindow);
    int PopupMenuWinCount() const { return static_cast<int>(FPopupMenuWins.size()); }
    // A click on Item: when the first registered menu that holds it finds a TMenuItemVz that keeps
    // its menu open, its click runs and PassOn becomes false; any other item is left to the menu
    // (PassOn stays true: the menu closes and the item runs).
    void ClickStayOpenItem(TMenuItem* Item, bool& PassOn);

    // While a menu is shown: the windows that open and close are watched.
    void BeginWatch();
    void EndWatch();

private:
    friend class TPopupMenuWinVz;
    void MenuWindowShown(QObject* Window);
    void MenuWindowGone(HWND Window);
    std::vector<TPopupMenuVz*> FMenus;
    std::vector<TPopupMenuWinVz*> FPopupMenuWins;  // owned: freed as each is removed
    QObject* FHook = nullptr;                      // the watch over the windows (application filter)
    int FWatchDepth = 0;
};

// The process's popup list of the unit (made on first use).
TPopupListVz* GetPopupListVz();

// One open menu window watched by the popup list.
class TPopupMenuWinVz : public TObject {
    SDELKA_CLASS(TPopupMenuWinVz, TObject)
protected:
    TPopupMenuWinVz(TPopupListVz* List, HWND MenuWindow);
    ~TPopupMenuWinVz() override;

public:
    HWND PopupWindowHandle() const { return FPopupWindowHandle; }
    // The item last selected in the window (by the mouse or the keys), or nullptr.
    TMenuItem* SelectedItem() const { return FSelectedItem; }

private:
    friend class TPopupListVz;
    bool WindowEvent(QEvent* Event);
    TPopupListVz* FList;
    HWND FPopupWindowHandle;
    QObject* FWindowProc = nullptr;  // the filter standing between the window and its input
    TWeakRef<TMenuItem> FSelectedItem;
};

/*
 * Keeps a tree of menu items in step with Qt actions, menus and menu bars, and sends keys,
 * context-menu requests and clicks back from Qt to the items. An item creates its QAction when
 * first asked for it and stores its own address in the action's data, which is the way back from
 * Qt to the tree. Property changes go through MenuChanged, which refreshes one action or refills a
 * whole container. An event filter on the application sees key presses before the widgets and has
 * IsMenuKey search popup menus, the main menu and then the actions. Popup runs a menu modally and
 * clicks the chosen item after it has closed; gShowingPopup names the innermost one for the
 * filter.
 */
#include "platform/gui/menus.h"
#include "platform/gui/qthost.h"

#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>

#include <algorithm>

namespace {

// The stored address is not checked against the tree, so it holds just as long as the item lives;
// the item's destructor deletes the action along with it. An action without data gives null,
// because an invalid QVariant converts to 0.
TMenuItem* ItemOfAction(QAction* A) {
    if (!A) return nullptr;
    return reinterpret_cast<TMenuItem*>(A->data().value<quintptr>());
}

// A static inside the function is built on first use, so a hook can be set before this file's
// other globals are initialized.
TPopupMenuHook& PopupHook() {
    static TPopupMenuHook hook;
    return hook;
}

// The popup menu being shown by Popup (the innermost one).
TCustomPopupMenu* gShowingPopup = nullptr;

// Key presses and context-menu requests of the framework's windows, seen before the windows do:
// shortcuts of menus and action lists, and the automatic popup menus.
class TMenuEventFilter : public QObject {
public:
    // Returning true stops the event before the widget gets it; false lets it go on as usual. Open
    // menus are told apart by the cast to QMenu and take the stay-open path, other widgets the
    // shortcut path.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::KeyPress:
            if (qobject_cast<QMenu*>(Watched)) return MenuKey(static_cast<QMenu*>(Watched), static_cast<QKeyEvent*>(Event));
            return Key(Watched, static_cast<QKeyEvent*>(Event));
        case QEvent::KeyRelease:
            // The next key press is a new one, even at the address of the last.
            FLastKey = nullptr;
            return false;
        case QEvent::ContextMenu: return ContextMenu(Watched, static_cast<QContextMenuEvent*>(Event));
        case QEvent::MouseButtonRelease:
            if (auto* m = qobject_cast<QMenu*>(Watched)) return MenuRelease(m, static_cast<QMouseEvent*>(Event));
            return false;
        default: return false;
        }
    }

private:
    // An application-wide filter also receives events for objects that are not widgets, so the
    // type test must come before the static cast. Widgets without a host link belong to no control
    // and give null.
    static TWinControl* ControlOf(QObject* Watched) {
        if (!Watched->isWidgetType()) return nullptr;
        THostLink* link = HostLink(static_cast<QWidget*>(Watched));
        return link ? link->Control : nullptr;
    }

    bool Key(QObject* Watched, QKeyEvent* E) {
        TWinControl* c = ControlOf(Watched);
        if (!c) return false;
        auto* w = static_cast<QWidget*>(Watched);
        // A key event a child did not take goes on to its parents: it was offered already.
        if (E == FLastKey && FLastReceiver && w != FLastReceiver && w->isAncestorOf(FLastReceiver)) return false;
        // Remembered before any decision, so a press that no menu wanted is recognized as the same
        // event when Qt offers it to the parent widgets. Without this, one press would search the
        // menus once per parent level.
        FLastKey = E;
        FLastReceiver = w;
        Word key = QtKeyToVirtualKey(E->key(), E->modifiers());
        // A modifier pressed alone is no shortcut: for Ctrl+S the Ctrl press ends here, and the S
        // press brings Ctrl in its shift state.
        if (key == 0 || key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) return false;
        TShiftState shift = QtToShiftState(E->modifiers(), 0);
        bool handled = false;
        GuardedCall(c, [&] { handled = IsMenuKey(c, key, shift); });
        return handled;
    }

    // Offers the request to the control first, then looks up the parent chain for a popup menu. A
    // menu with AutoPopup off is passed over and the search goes on with the next parent.
    bool ContextMenu(QObject* Watched, QContextMenuEvent* E) {
        TWinControl* c = ControlOf(Watched);
        if (!c) return false;
        // The menu key asks the focused control itself, at (-1, -1): the control places its menu
        // by what is current in it, not by where the pointer or the text cursor happens to be.
        const bool byKey = E->reason() == QContextMenuEvent::Keyboard;
        TControl* target = byKey ? nullptr : c->ControlAtPos(c->WidgetToClient(TPoint::FromQPoint(E->pos())), false, false);
        if (!target) target = c;
        bool handled = false;
        // The control's handling runs the application's handlers, which may free the control.
        const TWeakRef<TControl> alive(target);
        GuardedCall(target, [&] {
            target->DoContextPopup(byKey ? TPoint(-1, -1) : target->ScreenToClient(TPoint::FromQPoint(E->globalPos())),
                                   handled);
        });
        // A freed target counts as handled: the loop below would start from a dangling pointer.
        if (handled || !alive) return true;
        for (TControl* t = target; t; t = t->Parent()) {
            auto* pm = dynamic_cast<TCustomPopupMenu*>(t->PopupMenu());
            if (!pm || !pm->AutoPopup()) continue;
            // Even for the menu key the popup opens at the position Qt gives in the event; the
            // (-1, -1) is just for the control's own handler.
            QPoint g = E->globalPos();
            GuardedCall(t, [&] {
                pm->SetPopupComponent(t);
                pm->Popup(g.x(), g.y());
            });
            return true;
        }
        return false;
    }

    // Keeping the release from the QMenu is what leaves the window open, as the menu would
    // otherwise trigger the action and close. When ClickOpen returns false, the release goes on
    // and the menu behaves as usual.
    bool MenuRelease(QMenu* M, QMouseEvent* E) {
        if (!gShowingPopup || !gShowingPopup->StayOpenItems()) return false;
        return ClickOpen(M, ItemOfAction(M->actionAt(E->position().toPoint())));
    }

    bool MenuKey(QMenu* M, QKeyEvent* E) {
        if (!gShowingPopup || !gShowingPopup->StayOpenItems() || (E->key() != Qt::Key_Return && E->key() != Qt::Key_Enter))
            return false;
        return ClickOpen(M, ItemOfAction(M->activeAction()));
    }

    // Runs the item under the open menu. Its handler may rebuild the menu, or free the popup
    // menu, its window and the item with it: the window repaints only when it is still there.
    static bool ClickOpen(QMenu* M, TMenuItem* Item) {
        QPointer<QMenu> window = M;
        // Both callers have checked gShowingPopup, so the reference starts out non-null; it may be
        // null by the time the handler returns or throws.
        TWeakRef<TCustomPopupMenu> popup(gShowingPopup);
        bool stay = false;
        try {
            stay = popup->ClickWhileOpen(Item);
        } catch (...) {
            HandleGuardedException(popup);
        }
        if (stay && window) window->update();
        return stay;
    }

    // Compared by address and never dereferenced, since the event is gone once delivered. The
    // receiver is a QPointer, so a widget deleted by a shortcut's handler reads as null and the
    // next press counts as new.
    const QEvent* FLastKey = nullptr;
    QPointer<QWidget> FLastReceiver;
};

// Goes with the Qt application (its parent); a later one gets a filter of its own.
QPointer<TMenuEventFilter> gFilter;

// Can be called any number of times. Without a Qt application it does nothing, and a later menu
// constructor or InstallShortCutHandling call gets another chance.
void InstallFilter() {
    if (gFilter || !QCoreApplication::instance()) return;
    gFilter = new TMenuEventFilter;
    gFilter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gFilter.data());
}

QIcon IconOfImage(const QImage& Image) { return Image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(Image)); }

}  // namespace

void InstallShortCutHandling() { InstallFilter(); }

// ================================================================================================
// helpers

String StripHotkey(const String& Text) {
    // A single & is dropped and a double one becomes one: "&Save && E&xit" gives "Save & Exit". An
    // & at the very end is dropped too.
    String r;
    r.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == u'&') {
            if (i + 1 < Text.size() && Text[i + 1] == u'&') {
                r += u'&';
                ++i;
            }
            continue;
        }
        r += Text[i];
    }
    return r;
}

// Skips double ampersands as pairs: in "R&&D &Open" the pair is stepped over and the result is
// 'O'. The loop stops one short of the end, so a trailing & marks nothing; with no hotkey the
// result is the null character.
Char GetHotkey(const String& Text) {
    for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
        if (Text[i] != u'&') continue;
        if (Text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return Text[i + 1].toUpper();
    }
    return Char();
}

bool IsAccel(Char Ch, const String& Caption) {
    const Char hot = GetHotkey(Caption);
    // The null test keeps a zero Ch from matching a caption that has no hotkey.
    return !hot.isNull() && hot == Ch.toUpper();
}

// The item has no owner. Once inserted, it is freed with its parent item; until then it is the
// caller's to free.
TMenuItem* NewItem(const String& ACaption, TShortCut AShortCut, bool AChecked, bool AEnabled, TNotifyEvent AOnClick,
                   const String& AName) {
    auto* item = New<TMenuItem>(nullptr);
    item->SetName(AName);
    item->SetCaption(ACaption);
    item->SetShortCut(AShortCut);
    item->SetChecked(AChecked);
    item->SetEnabled(AEnabled);
    item->OnClick = AOnClick;
    return item;
}

TMenuItem* NewLine() {
    auto* item = New<TMenuItem>(nullptr);
    item->SetCaption(QStringLiteral("-"));
    return item;
}

// ================================================================================================
// TMenuActionLink

TMenuItem* TMenuActionLink::Item() const { return static_cast<TMenuItem*>(FClient); }
// TMenuItem::SetAction creates the link with the item as its client, which is why Item() can cast
// FClient without a test.
void TMenuActionLink::SetCaption(const String& Value) { Item()->SetCaption(Value); }
void TMenuActionLink::SetChecked(bool Value) { Item()->SetChecked(Value); }
void TMenuActionLink::SetEnabled(bool Value) { Item()->SetEnabled(Value); }
void TMenuActionLink::SetGroupIndex(int Value) { Item()->SetGroupIndex(Value); }
void TMenuActionLink::SetHint(const String& Value) { Item()->SetHint(Value); }
void TMenuActionLink::SetImageIndex(int Value) { Item()->SetImageIndex(Value); }
void TMenuActionLink::SetShortCut(TShortCut Value) { Item()->SetShortCut(Value); }
void TMenuActionLink::SetVisible(bool Value) { Item()->SetVisible(Value); }

// ================================================================================================
// TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem() {
    // BeforeDestruction freed the sub-items; the Qt side goes here.
    delete FHandle;
    FHandle = nullptr;
    delete FSubMenu;
    FSubMenu = nullptr;
}

void TMenuItem::BeforeDestruction() {
    // Comes first because Delete and MenuChanged skip rebuilding once csDestroying is set. The
    // loop below ends because each freed sub-item removes itself from FItems through its parent's
    // Remove.
    Destroying();
    if (FParent) FParent->Remove(this);
    while (!FItems.empty()) FItems.back()->Free();
    FActionLink.reset();
    TComponent::BeforeDestruction();
}

void TMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
}

void TMenuItem::SetCaption(const String& Value) {
    if (FCaption == Value) return;
    FCaption = Value;
    MenuChanged(false);
}

void TMenuItem::SetChecked(bool Value) {
    if (FChecked == Value) return;
    FChecked = Value;
    // Switching a radio item on clears the rest of its group. Switching it off touches no sibling,
    // so a group can be left with nothing checked.
    if (Value && FRadioItem) TurnSiblingsOff();
    MenuChanged(false);
}

// A group is the radio items of one parent with the same FGroupIndex. With A and B in group 1 and
// C in group 2, checking B clears A and leaves C. An item without a parent has no siblings yet;
// Insert makes this call when it joins one.
void TMenuItem::TurnSiblingsOff() {
    if (!FParent) return;
    for (TMenuItem* s : FParent->FItems)
        if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex && s->FChecked) {
            s->FChecked = false;
            s->MenuChanged(false);
        }
}

void TMenuItem::SetRadioItem(bool Value) {
    if (FRadioItem == Value) return;
    FRadioItem = Value;
    if (FChecked && FRadioItem) TurnSiblingsOff();
    MenuChanged(false);
}

void TMenuItem::SetGroupIndex(int Value) {
    if (FGroupIndex == Value) return;
    FGroupIndex = Value;
    // The new group may already have a checked item, which gives way to this one. No MenuChanged
    // for the item itself: the group index is not part of what UpdateHandle shows.
    if (FChecked && FRadioItem) TurnSiblingsOff();
}

void TMenuItem::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    MenuChanged(false);
}

void TMenuItem::SetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    MenuChanged(false);
}

void TMenuItem::SetShortCut(TShortCut Value) {
    if (FShortCut == Value) return;
    FShortCut = Value;
    MenuChanged(false);
}

// Creates the bitmap on demand. HasBitmap reads the field instead, so that asking whether there is
// a picture does not create one.
TBitmap* TMenuItem::Bitmap() {
    if (!FBitmap) FBitmap.reset(New<TBitmap>());
    return FBitmap.get();
}

void TMenuItem::SetBitmap(TBitmap* Value) {
    if (Value) Bitmap()->Assign(Value);
    else FBitmap.reset();
    MenuChanged(false);
}

bool TMenuItem::HasBitmap() const { return FBitmap && !FBitmap->Empty(); }

void TMenuItem::SetImageIndex(int Value) {
    if (FImageIndex == Value) return;
    FImageIndex = Value;
    MenuChanged(false);
}

// Turning the flag on turns it off for the siblings, whatever their group. Each sibling that loses
// it is refreshed as well, because the default item is shown in bold.
void TMenuItem::SetDefault(bool Value) {
    if (FDefault == Value) return;
    if (Value && FParent)
        for (TMenuItem* s : FParent->FItems)
            if (s != this && s->FDefault) {
                s->FDefault = false;
                s->MenuChanged(false);
            }
    FDefault = Value;
    MenuChanged(false);
}

void TMenuItem::SetAction(TBasicAction* Value) {
    if (!Value) {
        FActionLink.reset();
        return;
    }
    // One link serves the item through later changes of action. AssignFromAction must follow
    // SetAction, since it reads from the action just set.
    if (!FActionLink) FActionLink = NewOwned<TMenuActionLink>(this);
    FActionLink->SetAction(Value);
    FActionLink->AssignFromAction();
}

TMenuItem* TMenuItem::Items(int Index) const {
    if (Index < 0 || Index >= Count()) throw EMenuError(QStringLiteral("Menu index out of range"));
    return FItems[static_cast<size_t>(Index)];
}

// Just the root item of a menu has FMenu set, so the climb goes to the top. The result is null for
// a tree not in a menu, and for one whose menu is being destroyed, as the menu clears FMenu first.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* r = this;
    while (r->FParent) r = r->FParent;
    return r->FMenu;
}

int TMenuItem::MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }

void TMenuItem::SetMenuIndex(int Value) {
    if (!FParent) return;
    TMenuItem* p = FParent;
    int count = p->Count();
    Value = std::clamp(Value, 0, count - 1);
    int cur = MenuIndex();
    if (cur == Value) return;
    // Value is the final position, not an insertion point in the old list: moving A to 2 in A, B,
    // C, D leaves B, C, D after the erase, and the insert gives B, C, A, D.
    p->FItems.erase(p->FItems.begin() + cur);
    p->FItems.insert(p->FItems.begin() + Value, this);
    p->MenuChanged(true);
}

void TMenuItem::Add(TMenuItem* Item) { Insert(Count(), Item); }

void TMenuItem::Add(std::initializer_list<TMenuItem*> AItems) {
    for (TMenuItem* i : AItems) Add(i);
}

// Takes an item that has no parent; an index equal to Count() appends. A null item is ignored,
// while a second parent or a bad index raises before anything has changed.
void TMenuItem::Insert(int Index, TMenuItem* Item) {
    if (!Item) return;
    if (Item->FParent) throw EMenuError(QStringLiteral("Menu inserted twice"));
    if (Index < 0 || Index > Count()) throw EMenuError(QStringLiteral("Menu index out of range"));
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
    // A checked radio item takes over its group on joining. FParent must be set by now, because
    // TurnSiblingsOff finds the siblings through it.
    if (Item->FChecked && Item->FRadioItem) Item->TurnSiblingsOff();
    MenuChanged(true);
}

// Detaches the item without freeing it, so the caller has to free it or insert it elsewhere; Clear
// is the one that frees.
void TMenuItem::Delete(int Index) {
    TMenuItem* item = Items(Index);
    FItems.erase(FItems.begin() + Index);
    item->FParent = nullptr;
    // Done directly because MenuChanged is skipped while this item is being destroyed, and the
    // container would then still show the detached action.
    if (item->FHandle && Container()) Container()->removeAction(item->FHandle);
    if (!ComponentState().Contains(csDestroying)) MenuChanged(true);
}

void TMenuItem::Remove(TMenuItem* Item) {
    int i = IndexOf(Item);
    if (i < 0) throw EMenuError(QStringLiteral("Sub-menu is not in menu"));
    Delete(i);
}

// Each Free makes the item take itself out of FItems, which is what ends the loop. Working from
// the back leaves the other items in place.
void TMenuItem::Clear() {
    while (!FItems.empty()) FItems.back()->Free();
}

int TMenuItem::IndexOf(const TMenuItem* Item) const {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Looks at direct sub-items only and ignores case and hotkey marks on both sides, so "exit" finds
// "E&xit".
TMenuItem* TMenuItem::Find(const String& ACaption) const {
    String want = StripHotkey(ACaption);
    for (TMenuItem* i : FItems)
        if (StripHotkey(i->FCaption).compare(want, Qt::CaseInsensitive) == 0) return i;
    return nullptr;
}

// Searches depth first, the item before its sub-items, and the first match wins. Zero means no
// shortcut and is refused, or it would match the first item that has none. The FParent test keeps
// a root item from being a result.
TMenuItem* TMenuItem::FindShortCut(TShortCut Value) {
    if (Value == 0) return nullptr;
    if (FParent && FShortCut == Value) return this;
    for (TMenuItem* i : FItems)
        if (TMenuItem* r = i->FindShortCut(Value)) return r;
    return nullptr;
}

void TMenuItem::Click() {
    if (!FEnabled) return;
    // Toggled before the handler runs, so the handler sees the new state.
    if (FAutoCheck) SetChecked(!FChecked);
    TBasicAction* action = Action();
    // The handler may rebuild the menu and free this item: it runs from a copy of its own.
    const TNotifyEvent onClick = OnClick;
    // An OnClick of the item's own wins over the action. One equal to the action's OnExecute goes
    // through the link instead, so the action is executed as an action and its code runs once. A
    // plain OnClick is the last resort when there is no action.
    if (onClick && action && onClick != action->OnExecute) onClick(this);
    else if (FActionLink && action) FActionLink->Execute(this);
    else if (onClick) onClick(this);
}

void TMenuItem::InitiateAction() {
    if (FActionLink) FActionLink->Update();
}

// Qt shows what follows a tab in the shortcut column, so "&Save" with Ctrl+S becomes "&Save", a
// tab and "Ctrl+S". This is display only: the QAction is given no shortcut, and the keys arrive
// through IsShortCut.
String TMenuItem::QtText() const {
    String t = FCaption;
    if (FShortCut != 0) {
        String s = ShortCutToText(FShortCut);
        if (!s.isEmpty()) t += u'\t' + s;
    }
    return t;
}

// A root item fills its menu's bar or popup window, any other item its own submenu. Null until
// that widget has been created.
QWidget* TMenuItem::Container() const {
    if (FMenu) return FMenu->FContainer;
    return FSubMenu;
}

QAction* TMenuItem::Handle() {
    if (!FHandle) {
        FHandle = new QAction;
        FHandle->setData(QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
        QObject::connect(FHandle, &QAction::triggered, FHandle, [this] {
            // The popup menu runs its chosen item itself, once it has closed.
            if (dynamic_cast<TCustomPopupMenu*>(GetParentMenu())) return;
            // The click may free this item, whose destructor deletes the action. The guard then
            // reads null and the members are not touched again.
            QPointer<QAction> self = FHandle;
            GuardedCall(this, [this] { Click(); });
            // Qt flips a checkable action by itself when it is triggered. This puts FChecked back:
            // a checked radio item clicked again stays checked.
            if (self) UpdateHandle();
        });
        UpdateHandle();
    }
    return FHandle;
}

// Copies the item's whole state to its action, and creates, refills or drops the submenu to match
// FItems. Filling asks the sub-items for their handles, so new ones build their own submenus in
// turn. Without an action there is nothing to do, as Handle() calls this on creation.
void TMenuItem::UpdateHandle() {
    if (!FHandle) return;
    FHandle->setSeparator(IsLine());
    FHandle->setText(QtText());
    FHandle->setEnabled(FEnabled);
    FHandle->setVisible(FVisible);
    // A plain item is checkable just while it is checked, so that its mark can be shown.
    FHandle->setCheckable(FChecked || FRadioItem || FAutoCheck);
    FHandle->setChecked(FChecked);
    FHandle->setToolTip(FHint);
    FHandle->setStatusTip(FHint);
    QFont f = FHandle->font();
    f.setBold(FDefault);
    FHandle->setFont(f);
    QIcon icon;
    TMenu* menu = GetParentMenu();
    // The image list comes first if the index is inside it, the item's own bitmap second: index 5
    // in a list of 5 images is out of range and falls back to the bitmap. With neither, the empty
    // icon clears an earlier one.
    if (menu && menu->Images() && FImageIndex >= 0 && FImageIndex < menu->Images()->Count())
        icon = IconOfImage(menu->Images()->GetImage(FImageIndex));
    else if (HasBitmap())
        icon = IconOfImage(FBitmap->Image());
    FHandle->setIcon(icon);
    if (!FItems.empty()) {
        if (!FSubMenu) {
            FSubMenu = new QMenu;
            if (gFilter) FSubMenu->installEventFilter(gFilter.data());
            // Opening a submenu clicks its item (handlers fill or update the sub-items there) and
            // updates the sub-items' actions.
            QObject::connect(FSubMenu, &QMenu::aboutToShow, FSubMenu, [this] {
                // OnClick is called directly rather than through Click, so opening a submenu
                // neither toggles FAutoCheck nor executes a linked action. The loop walks a copy,
                // since updating an action may change the list.
                GuardedCall(this, [this] {
                    if (OnClick) OnClick(this);
                    for (TMenuItem* c : std::vector<TMenuItem*>(FItems)) c->InitiateAction();
                });
            });
        }
        FSubMenu->setTitle(FCaption);
        FillContainer(FSubMenu);
        FHandle->setMenu(FSubMenu);
    } else if (FSubMenu) {
        // The last sub-item is gone, so the action becomes an ordinary one again; it lets go of
        // the submenu before that is deleted.
        FHandle->setMenu(nullptr);
        delete FSubMenu;
        FSubMenu = nullptr;
    }
}

// Removes the old actions without deleting them, as they belong to their items, and adds the
// current ones in FItems order.
void TMenuItem::FillContainer(QWidget* C) {
    for (QAction* a : C->actions()) C->removeAction(a);
    for (TMenuItem* i : FItems) C->addAction(i->Handle());
}

void TMenuItem::RebuildContainer() {
    if (FMenu) {
        // Nothing to refill before the container exists: the menu's Handle() fills it on creation.
        if (FMenu->FContainer) FillContainer(FMenu->FContainer.data());
    } else if (FHandle) {
        UpdateHandle();
    }
}

void TMenuItem::MenuChanged(bool Rebuild) {
    if (ComponentState().Contains(csDestroying)) return;
    if (Rebuild) RebuildContainer();
    else UpdateHandle();
}

// ================================================================================================
// TMenu

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
    // The root item is never shown itself; its sub-items are the bar's or popup's entries. It has
    // no owner, so the menu frees it by hand.
    FItems = New<TMenuItem>(nullptr);
    FItems->FMenu = this;
    FImageChangeLink = NewOwned<TChangeLink>();
    FImageChangeLink->OnChange = TNotifyEvent(this, &TMenu::ImageListChange);
    InstallFilter();
}

TMenu::~TMenu() {
    if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
    if (FItems) {  // a constructor that failed
        FItems->FMenu = nullptr;
        FItems->Free();
        FItems = nullptr;
    }
    // FContainer turns null by itself if a parent window has already deleted the widget, and
    // deleting null does nothing.
    delete FContainer.data();
    FContainer = nullptr;
}

bool TMenu::HandleAllocated() const {
    return FContainer != nullptr;
}

void TMenu::BeforeDestruction() {
    SetImages(nullptr);
    if (FItems) {
        // FMenu is cleared so that items being freed no longer reach this menu. FItems is cleared
        // before the Free so that IsShortCut, Popup and ImageListChange find no tree and return.
        FItems->FMenu = nullptr;
        TMenuItem* root = FItems;
        FItems = nullptr;
        root->Free();
    }
    TComponent::BeforeDestruction();
}

void TMenu::SetImages(TCustomImageList* Value) {
    if (FImages == Value) return;
    if (FImages) {
        FImages->UnRegisterChanges(FImageChangeLink.get());
        FImages->RemoveFreeNotification(this);
    }
    FImages = Value;
    if (FImages) {
        FImages->RegisterChanges(FImageChangeLink.get());
        // The free notification brings opRemove to Notification below, so a list freed before the
        // menu leaves no dangling pointer.
        FImages->FreeNotification(this);
    }
    ImageListChange(nullptr);
}

// Starts below the root, which has no icon to refresh. Items without an action are passed over by
// UpdateHandle but their sub-items are still visited.
void TMenu::ImageListChange(TObject*) {
    if (!FItems) return;
    std::function<void(TMenuItem*)> walk = [&](TMenuItem* i) {
        i->UpdateHandle();
        for (TMenuItem* c : i->FItems) walk(c);
    };
    for (TMenuItem* c : FItems->FItems) walk(c);
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages) {
        FImages = nullptr;
        ImageListChange(nullptr);
    }
}

bool TMenu::IsShortCut(TShortCut ShortCut) {
    if (!FItems) return false;
    TMenuItem* item = FItems->FindShortCut(ShortCut);
    if (!item) return false;
    // The action is updated before the enabled test, so the answer rests on its current state and
    // not on that of the last time the menu was opened.
    item->InitiateAction();
    // A disabled item anywhere between the match and the root blocks the shortcut. The result is
    // then false, and IsMenuKey goes on to the next menu.
    for (TMenuItem* i = item; i && i->FParent; i = i->FParent)
        if (!i->Enabled()) return false;
    item->Click();
    return true;
}

// ================================================================================================
// TMainMenu

QWidget* TMainMenu::Handle() {
    if (!FContainer) {
        auto* bar = new QMenuBar;
        // Always in the window, never a desktop's global menu.
        bar->setNativeMenuBar(false);
        bar->setFont(Screen->MenuFont()->QtFont(Screen->PixelsPerInch()));
        FContainer = bar;
        Items()->FillContainer(bar);
    }
    return FContainer;
}

QMenuBar* TMainMenu::MenuBar() { return static_cast<QMenuBar*>(Handle()); }

// ================================================================================================
// TCustomPopupMenu

TCustomPopupMenu::~TCustomPopupMenu() {
    if (gShowingPopup == this) gShowingPopup = nullptr;
}

void TCustomPopupMenu::BeforeDestruction() {
    // The event filter uses gShowingPopup on each click and key in an open menu, so it must not
    // outlive this object.
    if (gShowingPopup == this) gShowingPopup = nullptr;
    SetPopupComponent(nullptr);
    TMenu::BeforeDestruction();
}

QWidget* TCustomPopupMenu::Handle() {
    if (!FContainer) {
        auto* m = new QMenu;
        if (gFilter) m->installEventFilter(gFilter.data());
        FContainer = m;
        Items()->FillContainer(m);
    }
    return FContainer;
}

QMenu* TCustomPopupMenu::Menu() { return static_cast<QMenu*>(Handle()); }

void TCustomPopupMenu::SetPopupComponent(TComponent* Value) {
    if (FPopupComponent == Value) return;
    if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
    FPopupComponent = Value;
    // Lets Notification clear the pointer if the component is freed while it is still recorded
    // here.
    if (FPopupComponent) FPopupComponent->FreeNotification(this);
}

void TCustomPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
    TMenu::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FPopupComponent) FPopupComponent = nullptr;
}

void TCustomPopupMenu::DoPopup(TObject* Sender) {
    if (OnPopup) OnPopup(Sender);
}

// Returns the previous hook so the caller can put it back. An empty hook restores the real menu
// window.
TPopupMenuHook TCustomPopupMenu::SetPopupHook(TPopupMenuHook Hook) {
    TPopupMenuHook old = std::move(PopupHook());
    PopupHook() = std::move(Hook);
    return old;
}

// False means the item is not for clicking in place: the event then takes its normal course, which
// closes the menu or opens a submenu.
bool TCustomPopupMenu::ClickWhileOpen(TMenuItem* Item) {
    if (!FStayOpenItems || !Item || Item->CloseMenuOnClickRequested() || !Item->Enabled() || Item->Count() > 0)
        return false;
    // The handler may free the item, which deletes its action. Only a handle that is still alive
    // is used to find the item again, never the Item pointer.
    QPointer<QAction> handle = Item->FHandle;
    Item->Click();
    if (handle) ItemOfAction(handle)->UpdateHandle();
    return true;
}

// X is the left edge, the right edge or the middle of the menu. With X = 300 and a width of 120
// the origin is 300, 180 for paRight and 240 for paCenter.
TPoint TCustomPopupMenu::PopupOrigin(int X, int Y, int MenuWidth) const {
    switch (FAlignment) {
        case paRight: return TPoint(X - MenuWidth, Y);
        case paCenter: return TPoint(X - MenuWidth / 2, Y);
        default: return TPoint(X, Y);
    }
}

void TCustomPopupMenu::Popup(int X, int Y) {
    // A call made while this menu is already up, for example from its own OnPopup, is ignored.
    if (FShowing || !Items()) return;
    FShowing = true;
    TCustomPopupMenu* outer = gShowingPopup;
    gShowingPopup = this;
    // An item's handler may free this menu, or the outer one, while it is shown.
    struct Restore {
        TWeakRef<TCustomPopupMenu> Self;
        TWeakRef<TCustomPopupMenu> Outer;
        // Runs on each way out, exceptions included. If the outer menu was freed meanwhile, its
        // reference gives null and no menu counts as shown.
        ~Restore() {
            // A freed menu's destructor let go of gShowingPopup: the outer one is shown again.
            if (Self ? gShowingPopup == Self.Get() : !gShowingPopup) gShowingPopup = Outer;
            if (Self) Self->FShowing = false;
        }
    } restore{TWeakRef<TCustomPopupMenu>(this), TWeakRef<TCustomPopupMenu>(outer)};

    // OnPopup comes before the actions are updated and the window is filled, so items added by the
    // handler appear in this same popup.
    DoPopup(this);
    std::function<void(TMenuItem*)> initiate = [&](TMenuItem* i) {
        // Walks a copy because updating an action may add or remove items.
        for (TMenuItem* c : std::vector<TMenuItem*>(i->FItems)) {
            c->InitiateAction();
            initiate(c);
        }
    };
    initiate(Items());

    TMenuItem* chosen = nullptr;
    // A hook stands in for the window: it gets the position as passed in and returns the chosen
    // item, or null for none.
    if (PopupHook()) {
        chosen = PopupHook()(this, X, Y);
    } else {
        QMenu* m = Menu();
        // The width is needed for the alignment, so the menu is filled before sizeHint is asked.
        Items()->FillContainer(m);
        const TPoint origin = PopupOrigin(X, Y, m->sizeHint().width());
        // Blocks until the menu closes and gives null when it is dismissed. The guarded pointer
        // matters because the action may be deleted with its item.
        QPointer<QAction> a = m->exec(QPoint(origin.X, origin.Y));
        if (a) chosen = ItemOfAction(a);
    }
    // This is where a popup's item runs: the triggered handler made in Handle() leaves popup items
    // alone, or the click would happen twice.
    if (chosen && chosen->Enabled() && chosen->Count() == 0) chosen->Click();
}

TMenuItem* MenuItemOfAction(QAction* Action) { return ItemOfAction(Action); }

// Works for a submenu's window too, since GetParentMenu climbs to the root. Null for windows that
// are not menus, for menus without items and for submenus of a main menu.
TCustomPopupMenu* PopupMenuOfWindow(QWidget* MenuWindow) {
    auto* m = qobject_cast<QMenu*>(MenuWindow);
    if (!m) return nullptr;
    for (QAction* a : m->actions())
        if (TMenuItem* i = ItemOfAction(a)) return dynamic_cast<TCustomPopupMenu*>(i->GetParentMenu());
    return nullptr;
}

// The nearest popup menu up the parent chain, whether or not AutoPopup is set, unlike the search
// for a context-menu request.
TCustomPopupMenu* ControlPopupMenu(TControl* Control) {
    for (TControl* c = Control; c; c = c->Parent())
        if (auto* pm = dynamic_cast<TCustomPopupMenu*>(c->PopupMenu())) return pm;
    return nullptr;
}

// The nearest menu wins: popup menus from the control up through its parents, then the form's main
// menu, then the form's actions. The search stops at the first that handles the key.
bool IsMenuKey(TWinControl* Control, Word Key, TShiftState Shift) {
    TShortCut sc = ::ShortCut(Key, Shift);
    if (sc == 0 || !Control) return false;
    for (TControl* c = Control; c; c = c->Parent())
        if (auto* pm = dynamic_cast<TCustomPopupMenu*>(c->PopupMenu()); pm && pm->IsShortCut(sc)) return true;
    TCustomForm* form = GetParentForm(Control);
    // The control may be the form itself, which then serves as its own form when GetParentForm
    // finds none.
    if (!form && Control->Is<TCustomForm>()) form = static_cast<TCustomForm*>(Control);
    if (!form) return false;
    if (TMainMenu* mm = form->Menu(); mm && mm->IsShortCut(sc)) return true;
    return DispatchActionShortCut(form, sc);
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TPopupMenu::~TPopupMenu() = default;

SDELKA_EXCEPTION_DEFINE(EMenuError)

// The data grid's popup menus: which menu a right click on a cell shows, and the aggregate menu of
// a group footer cell whose value type the user may choose.
#pragma once

#include "platform/gui/menus.h"

class TCustomDBGridVz;
class TGridDataGroupFooterColumnItemVz;

// An item of the group footer menu: the footer column item it sets and the value type (Tag).
class TDBGridVzFooterMenuItemVz : public TMenuItem {
    SDELKA_CLASS(TDBGridVzFooterMenuItemVz, TMenuItem)
protected:
    explicit TDBGridVzFooterMenuItemVz(TComponent* AOwner) : TMenuItem(AOwner) {}
    ~TDBGridVzFooterMenuItemVz() override;

public:
    TWeakRef<TCustomDBGridVz> Grid;
    TGridDataGroupFooterColumnItemVz* FooterItem = nullptr;
};

// A copy of a menu item and its sub-items, owned by Owner, placed at Index in Parent; its click
// runs the source's handler with the source as sender.
void MenusCopyItemVz(TMenuItem* Source, TMenuItem* Parent, TComponent* Owner, int Index);

// The process's menu that menus built on popup are assembled in ("DBGridVzGlobalPopupMenu"),
// made on first use and freed with the application.
TPopupMenu* DBGridVzGlobalPopupMenu();

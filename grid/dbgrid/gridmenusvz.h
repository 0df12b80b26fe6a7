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
    // The footer column item the item stands for, looked up at the click through the grid's
    // grouping: the menu outlives the popup, and the item, its footer, its level or the grid may
    // be gone by then (nil).
    TGridDataGroupFooterColumnItemVz* FooterItem() const;
    void SetFooterItem(TCustomDBGridVz* AGrid, TGridDataGroupFooterColumnItemVz* Item);
    TCustomDBGridVz* Grid() const { return FGrid.Get(); }

private:
    TWeakRef<TCustomDBGridVz> FGrid;
    Integer FLevelID = -1;  // -1: a footer of the grouping object itself
    Integer FFooterID = -1;
    Integer FItemID = -1;
};

// A copy of a menu item and its sub-items, owned by Owner, placed at Index in Parent; its click
// runs the source's handler with the source as sender.
void MenusCopyItemVz(TMenuItem* Source, TMenuItem* Parent, TComponent* Owner, int Index);

// The process's menu that menus built on popup are assembled in ("DBGridVzGlobalPopupMenu"),
// made on first use and freed with the application.
TPopupMenu* DBGridVzGlobalPopupMenu();

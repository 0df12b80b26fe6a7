// The data grid's popup menus: the choice by the cell under the pointer and the group footer's
// aggregate menu.
#include "grid/dbgrid/gridmenusvz.h"

#include "grid/base/dragwinvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupingviewvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

#include <algorithm>

namespace {

// The footer column item under a cell of a group footer row that the user may customise, or nil.
TGridDataGroupFooterColumnItemVz* CustomizableFooterItemAt(TColumnVz* AColumn, TGroupDataTreeNodeVz* Node) {
    if (!AColumn || !Node || Node->NodeType() != dntDataGroupFooterVz || !Node->DataGroupFooter()) return nullptr;
    TGridDataGroupFooterColumnItemsVz* items = Node->DataGroupFooter()->ColumnItems();
    const int i = items->ItemIndexByColumn(AColumn);
    if (i < 0) return nullptr;
    TGridDataGroupFooterColumnItemVz* item = items->Items(i);
    return item->RunTimeCustomizable() ? item : nullptr;
}

}  // namespace

TCustomPopupMenu* TCustomDBGridVz::GetCellPopupMenu(const TGridCoord& Cell, TColumnVz* AColumn,
                                                    TGroupDataTreeNodeVz* AGroupDataNode) {
    return DBGridVzCenter()->GetCellPopupMenu(this, Cell, AColumn, AGroupDataNode);
}

// A copy of an item and its sub-items, owned by Owner, placed at the source's position in Parent.
void MenusCopyItemVz(TMenuItem* Source, TMenuItem* Parent, TComponent* Owner, int Index) {
    TMenuItem* c = New<TMenuItem>(Owner);
    c->SetCaption(Source->Caption());
    c->SetBreak(Source->Break());
    c->SetAction(Source->Action());
    c->SetAutoCheck(Source->AutoCheck());
    if (Source->HasBitmap()) c->SetBitmap(Source->Bitmap());
    c->SetChecked(Source->Checked());
    c->SetDefault(Source->Default());
    c->SetEnabled(Source->Enabled());
    c->SetGroupIndex(Source->GroupIndex());
    c->SetHint(Source->Hint());
    c->SetImageIndex(Source->ImageIndex());
    c->SetRadioItem(Source->RadioItem());
    c->SetShortCut(Source->ShortCut());
    c->SetVisible(Source->Visible());
    c->SetTag(Source->Tag());
    // The handler gets the original item as its sender, as if that one had been chosen; the copy
    // outlives the popup, and the original's menu may be freed while the copy is shown (a click
    // then does nothing).
    if (Source->OnClick) {
        const TWeakRef<TMenuItem> source(Source);
        c->OnClick = [source](TObject*) {
            if (TMenuItem* s = source.Get(); s && s->OnClick) s->OnClick(s);
        };
    }
    Parent->Insert(std::min(Index, Parent->Count()), c);
    for (int i = 0; i < Source->Count(); ++i) MenusCopyItemVz(Source->Items(i), c, Owner, i);
}

TPopupMenu* DBGridVzGlobalPopupMenu() {
    auto& shared = GridEnvironmentVz().Part<TSharedInstancePartVz<TPopupMenu>>();
    if (!shared.Instance() && Application) {
        shared.SetInstance(New<TPopupMenu>(Application));
        shared.Instance()->SetName(u"DBGridVzGlobalPopupMenu"_S);
    }
    return shared.Instance();
}

TCustomPopupMenu* TCustomDBGridVz::InternalGetCellPopupMenu(const TGridCoord& Cell, TColumnVz* AColumn,
                                                            TGroupDataTreeNodeVz* AGroupDataNode) {
    // A filter cell has its own menu: the filter's commands and operators.
    if (TPopupMenu* filterMenu = FFilterRow->FilterCellPopupMenu(Cell)) return filterMenu;
    const bool onPopup = PopupMenuParams()->BuildMenuOnPopup();
    TCustomPopupMenu* chosen = nullptr;
    if (!onPopup)
        if (TGridDataGroupFooterColumnItemVz* item = CustomizableFooterItemAt(AColumn, AGroupDataNode))
            return BuildGroupFooterPopupMenu(item, nullptr);
    if (AColumn) {
        if (Cell.Y >= 0 && Cell.Y < TitleRowCount()) {
            chosen = AColumn->Title()->PopupMenu();
            if (!chosen) chosen = FTitleParams->PopupMenu();
        }
        if (!chosen) chosen = AColumn->PopupMenu();
    }
    if (!chosen) chosen = PopupMenu();
    if (!chosen && !onPopup && PopupMenuParams()->UseIndicatorMenu()) {
        TPopupMenu* menu = nullptr;
        BuildIndicatorTitleMenu(menu);
        chosen = menu;
    }
    if (!onPopup) return chosen;
    // Built on popup: the chosen menu's items, a line, then what the cell offers, in one shared menu.
    TPopupMenu* global = DBGridVzGlobalPopupMenu();
    if (!global) return chosen;
    global->Items()->Clear();
    if (chosen) {
        for (int i = 0; i < chosen->Items()->Count(); ++i) MenusCopyItemVz(chosen->Items()->Items(i), global->Items(), global, i);
        TMenuItem* line = New<TMenuItem>(global);
        line->SetCaption(u"-"_S);
        global->Items()->Add(line);
    }
    BuildCellPopupMenu(global, Cell, AColumn, AGroupDataNode);
    // Each part opens with its own line: one line between two parts, none at the end.
    TMenuItem* items = global->Items();
    for (int i = items->Count() - 1; i >= 0; --i) {
        const bool doubled = i > 0 && items->Items(i - 1)->IsLine();
        if (items->Items(i)->IsLine() && (doubled || i == items->Count() - 1)) {
            TMenuItem* line = items->Items(i);
            items->Delete(i);
            line->Free();
        }
    }
    return global;
}

void TCustomDBGridVz::BuildCellPopupMenu(TPopupMenu* PopupMenu, const TGridCoord& Cell, TColumnVz* AColumn,
                                         TGroupDataTreeNodeVz* AGroupDataNode) {
    DBGridVzCenter()->BuildCellPopupMenu(this, PopupMenu, Cell, AColumn, AGroupDataNode);
}

void TCustomDBGridVz::InternalBuildCellPopupMenu(TPopupMenu* PopupMenu, const TGridCoord&, TColumnVz* AColumn,
                                                 TGroupDataTreeNodeVz* AGroupDataNode) {
    if (TGridDataGroupFooterColumnItemVz* item = CustomizableFooterItemAt(AColumn, AGroupDataNode))
        BuildGroupFooterPopupMenu(item, PopupMenu);
    if (PopupMenuParams()->UseIndicatorMenu()) BuildIndicatorTitleMenu(PopupMenu);
}

TPopupMenu* TCustomDBGridVz::BuildGroupFooterPopupMenu(TGridDataGroupFooterColumnItemVz* FooterColumnItem,
                                                       TPopupMenu* PopupMenu) {
    if (!PopupMenu) {
        if (!FGroupingView->FooterMenu()) FGroupingView->SetFooterMenu(New<TPopupMenu>(this));
        PopupMenu = FGroupingView->FooterMenu();
        PopupMenu->Items()->Clear();
    }
    if (PopupMenu->Items()->Count() > 0) PopupMenu->Items()->Add(NewLine());
    struct Entry { const char16_t* Caption; TGroupFooterValueTypeVz Type; };
    const Entry entries[] = {{u"Sum", gfvSumVz},     {u"Max", gfvMaxVz},         {u"Min", gfvMinVz},
                             {u"Count", gfvCountVz}, {u"Average", gfvAvgVz},     {u"(Empty)", gfvNonVz}};
    auto* column = dynamic_cast<TColumnVz*>(FooterColumnItem->Column());
    for (const Entry& e : entries) {
        if (e.Type != gfvNonVz && !(column && column->CanApplyAggregateFunction(e.Type))) continue;
        auto* item = New<TDBGridVzFooterMenuItemVz>(PopupMenu);
        item->SetCaption(String::fromUtf16(e.Caption));
        item->SetTag(e.Type);
        item->SetFooterItem(this, FooterColumnItem);
        // Through the item: the grid may be gone by the click.
        item->OnClick = [](TObject* Sender) {
            auto* clicked = dynamic_cast<TDBGridVzFooterMenuItemVz*>(Sender);
            if (TCustomDBGridVz* grid = clicked ? clicked->Grid() : nullptr) grid->GroupFooterMenuItemClick(Sender);
        };
        PopupMenu->Items()->Add(item);
    }
    return PopupMenu;
}

void TCustomDBGridVz::GroupFooterMenuItemClick(TObject* Sender) {
    auto* item = dynamic_cast<TDBGridVzFooterMenuItemVz*>(Sender);
    TGridDataGroupFooterColumnItemVz* footerItem = item ? item->FooterItem() : nullptr;
    if (footerItem) footerItem->SetValueType(static_cast<TGroupFooterValueTypeVz>(item->Tag()));
}

void TCustomDBGridVz::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    // The menu key gives (-1, -1): the menu of the current cell, at its middle.
    TPoint at = MousePos;
    TGridCoord cell{-1, -1};
    if (at.X == -1 && at.Y == -1) {
        cell = TGridCoord{Col(), Row()};
        const TRect r = CellRect(cell.X, cell.Y);
        at = TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    } else {
        cell = MouseCoord(at.X, at.Y);
    }
    TColumnVz* column = nullptr;
    TGroupDataTreeNodeVz* node = nullptr;
    if (cell.X >= 0 && cell.Y >= 0) {
        const int dataCol = GridColToDataCol(cell.X);
        if (dataCol >= 0 && dataCol < Columns()->Count()) column = Columns()->Items(dataCol);
        if (column && cell.Y >= TopDataOffset() && cell.Y < RowCount())
            node = GroupDataNodeOfRow(cell.Y - TopDataOffset());
    }
    // The menu is chosen first; then the control's own handling fires OnContextPopup, whose handler
    // may keep the menu shut, or free the menu or the grid.
    const TWeakRef<TCustomPopupMenu> menu(GetCellPopupMenu(cell, column, node));
    const TWeakRef<TCustomDBGridVz> self(this);
    TCustomDBAxisGridVz::DoContextPopup(MousePos, Handled);
    if (!self || Handled || !menu || !menu->AutoPopup()) return;
    CancelMode();
    menu->SetPopupComponent(this);
    const TPoint p = ClientToScreen(at);
    menu->Popup(p.X, p.Y);
    Handled = true;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBGridVzFooterMenuItemVz::~TDBGridVzFooterMenuItemVz() = default;

void TDBGridVzFooterMenuItemVz::SetFooterItem(TCustomDBGridVz* AGrid, TGridDataGroupFooterColumnItemVz* Item) {
    FGrid = AGrid;
    FLevelID = FFooterID = FItemID = -1;
    TGridDataGroupFooterVz* footer = Item ? Item->Footer() : nullptr;
    if (!footer || !footer->FootersCollection()) return;
    if (auto* level = dynamic_cast<TGridDataGroupLevelVz*>(footer->FootersCollection()->GetOwner()))
        FLevelID = level->ID();
    FFooterID = footer->ID();
    FItemID = Item->ID();
}

TGridDataGroupFooterColumnItemVz* TDBGridVzFooterMenuItemVz::FooterItem() const {
    if (!FGrid || FItemID < 0 || !FGrid->DataGrouping()) return nullptr;
    TDBGridVzDataGroupsVz* groups = FGrid->DataGrouping();
    TGridDataGroupFootersVz* footers = groups->Footers();
    if (FLevelID >= 0) {
        auto* level = dynamic_cast<TGridDataGroupLevelVz*>(groups->GroupLevels()->FindItemID(FLevelID));
        footers = level ? level->Footers() : nullptr;
    }
    auto* footer = footers ? dynamic_cast<TGridDataGroupFooterVz*>(footers->FindItemID(FFooterID)) : nullptr;
    return footer ? dynamic_cast<TGridDataGroupFooterColumnItemVz*>(footer->ColumnItems()->FindItemID(FItemID))
                  : nullptr;
}

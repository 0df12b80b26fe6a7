// The behaviour centre's menus: the indicator title's column list and the search panel's options;
// and what the centre asks of a grid itself: its find dialog, keeper options and indicator width.
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridinnervz.h"
#include "grid/dbgrid/gridmenusvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "platform/gui/menus.h"

namespace {

// An item that keeps its menu open on a click (StayOpen) and knows what it stands for.
class TDBGridVzMenuItem : public TMenuItem {
    SDELKA_CLASS(TDBGridVzMenuItem, TMenuItem)
protected:
    explicit TDBGridVzMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}
    ~TDBGridVzMenuItem() override = default;

public:
    // The menu asks this at a click, so StayOpen is inverted here.
    bool CloseMenuOnClickRequested() const override { return !StayOpen; }
    // Staying open is the default; the search panel's menu clears it for its closing item.
    bool StayOpen = true;
    // Weak, because the centre keeps its menu between popups and the panel may be destroyed
    // meanwhile. The click handler tests it first.
    TWeakRef<TDBGridSearchPanelVz> Panel;
    // A TSearchPanelMenuKindVz value; the default 0 equals spmScopeVz, which has no action in the
    // click handler.
    int Kind = 0;
};

class TColumnVzMenuItem : public TMenuItem {
    SDELKA_CLASS(TColumnVzMenuItem, TMenuItem)
protected:
    explicit TColumnVzMenuItem(TComponent* AOwner) : TMenuItem(AOwner) {}
    ~TColumnVzMenuItem() override = default;

public:
    // Several columns can be shown or hidden in one opening of the menu.
    bool CloseMenuOnClickRequested() const override { return false; }
    // The column the item stands for, looked up at the click: the menu outlives the popup, and the
    // column (or its grid) may be gone by then.
    TColumnVz* ColumnVz() const {
        // Found by ID rather than position, so moving columns while the menu is open does not
        // change which one is meant. The result is null when the grid or the column is gone.
        return Grid ? dynamic_cast<TColumnVz*>(Grid->Columns()->FindItemID(ColumnID)) : nullptr;
    }
    TWeakRef<TCustomDBGridVz> Grid;
    Integer ColumnID = -1;
};

// An edit item of the indicator title's menu: 1 cut, 2 copy, 3 paste, 4 delete, 5 select all.
class TDBGridVzIndicatorTitleMenuItemVz : public TMenuItem {
    SDELKA_CLASS(TDBGridVzIndicatorTitleMenuItemVz, TMenuItem)
protected:
    explicit TDBGridVzIndicatorTitleMenuItemVz(TComponent* AOwner) : TMenuItem(AOwner) {}
    ~TDBGridVzIndicatorTitleMenuItemVz() override = default;

public:
    TWeakRef<TCustomDBGridVz> Grid;
    // The number IndicatorTitleEditClickVz switches on; 0 does nothing.
    int TitleMenu = 0;
};

// Runs an edit item on its grid; the clipboard routines are the add-ons' (copying falls back to
// the selection's texts without them).
void IndicatorTitleEditClickVz(TObject* Sender) {
    auto* item = dynamic_cast<TDBGridVzIndicatorTitleMenuItemVz*>(Sender);
    // Does nothing when the sender is another kind of item or its grid has been destroyed.
    if (!item || !item->Grid) return;
    TCustomDBGridVz* g = item->Grid;
    auto run = [g](const TDBGridVzSelectionRoutine& R) {
        // A routine that is not installed is skipped, so cut, paste and delete then have no
        // effect.
        if (R) R(g);
    };
    switch (item->TitleMenu) {
        case 1: run(DBGridVzCutSelectionRoutine); break;
        case 2:
            if (DBGridVzCopySelectionRoutine) run(DBGridVzCopySelectionRoutine);
            else TDBGridInnerVz::CopySelectionToClipboard(*g);
            break;
        case 3: run(DBGridVzPasteSelectionRoutine); break;
        case 4: run(DBGridVzDeleteSelectionRoutine); break;
        case 5: g->Selection()->SelectAll(); break;
        default: break;
    }
}

// Stored in the Kind of the search panel's menu items and told apart in
// MenuSearchPanelOptionsClick. The scope item just holds the two scope choices, and the closing
// item needs no action beyond letting the menu close.
enum TSearchPanelMenuKindVz { spmScopeVz, spmCurrentColumnVz, spmEntireGridVz, spmCaseVz, spmWordsVz, spmBeginsVz, spmCloseVz };

}  // namespace

void TDBGridVzCenter::IndicatorTitleMouseDown(TCustomDBGridVz* Grid, const TGridCoord& Cell, TMouseButton Button,
                                              TShiftState Shift, int X, int Y) {
    // Handed to the handler, which sets it to true to suppress the default treatment. Without a
    // handler it stays false and the default runs.
    bool processed = false;
    // The handler may free the grid (a window closed by it): the press ends there.
    const TWeakRef<TCustomDBGridVz> grid(Grid);
    if (OnIndicatorTitleMouseDown) OnIndicatorTitleMouseDown(Grid, Cell, processed, Button, Shift, X, Y);
    if (!processed && grid) DefaultIndicatorTitleMouseDown(Grid, Cell, Button, Shift, X, Y);
}

void TDBGridVzCenter::DefaultIndicatorTitleMouseDown(TCustomDBGridVz* Grid, const TGridCoord& Cell,
                                                     TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The default goes back to the grid's own method, so the centre sits between the press and the
    // grid's reaction.
    if (Grid) Grid->IndicatorTitleMouseDown(Cell, Button, Shift, X, Y);
}

void TDBGridVzCenter::CellMouseClick(TCustomDBGridVz* Grid, const TGridCoord& Cell, TMouseButton Button,
                                     TShiftState Shift, int X, int Y) {
    // The same agreement as for the indicator title, but the default in this class is empty, so an
    // unset flag changes nothing here.
    bool processed = false;
    if (OnCellMouseClick) OnCellMouseClick(Grid, Cell, processed, Button, Shift, X, Y);
    if (!processed) DefaultCellMouseClick(Grid, Cell, Button, Shift, X, Y);
}

void TDBGridVzCenter::DefaultCellMouseClick(TCustomDBGridVz*, const TGridCoord&, TMouseButton, TShiftState, int,
                                            int) {}

void TDBGridVzCenter::BuildIndicatorTitleMenu(TCustomDBGridVz* Grid, TPopupMenu*& PopupMenu) {
    // A handler replaces the default build entirely. PopupMenu is passed by reference, so whoever
    // builds may put in a menu of its own.
    if (OnBuildIndicatorTitleMenu) OnBuildIndicatorTitleMenu(Grid, PopupMenu);
    else DefaultBuildIndicatorTitleMenu(Grid, PopupMenu);
}

TCustomPopupMenu* TDBGridVzCenter::GetCellPopupMenu(TCustomDBGridVz* Grid, const TGridCoord& Cell,
                                                    TColumnVz* AColumn, TGroupDataTreeNodeVz* AGroupDataNode) {
    // Without a grid the answer is a null menu, which callers must expect.
    return Grid ? Grid->InternalGetCellPopupMenu(Cell, AColumn, AGroupDataNode) : nullptr;
}

void TDBGridVzCenter::BuildCellPopupMenu(TCustomDBGridVz* Grid, TPopupMenu* PopupMenu, const TGridCoord& Cell,
                                         TColumnVz* AColumn, TGroupDataTreeNodeVz* AGroupDataNode) {
    if (Grid) Grid->InternalBuildCellPopupMenu(PopupMenu, Cell, AColumn, AGroupDataNode);
}

void TDBGridVzCenter::DefaultBuildIndicatorTitleMenu(TCustomDBGridVz* Grid, TPopupMenu*& PopupMenu) {
    // A null menu on entry means the centre's own one, emptied and filled anew. A menu passed in
    // keeps its items, and the new ones are appended after a separator.
    if (!PopupMenu) {
        if (!FIndicatorTitleMenu) {
            // One menu serves all grids of this centre. It is made at the first need and has no
            // owner component, so the destruction of a grid or form does not take it along.
            FIndicatorTitleMenu = New<TPopupMenu>(nullptr);
            FIndicatorTitleMenu->SetName(u"DBGridVzIndicatorTitlePopupMenu"_S);
            FIndicatorTitleMenu->SetStayOpenItems(true);
        }
        // Items from the last popup belong to another moment and perhaps another grid; without
        // this each popup would append a second set.
        FIndicatorTitleMenu->Items()->Clear();
        FIndicatorTitleMenu->SetImages(nullptr);  // another grid's drop-down menu may have left its own
        PopupMenu = FIndicatorTitleMenu;
    } else if (PopupMenu->Items()->Count() > 0) {
        TMenuItem* line = New<TMenuItem>(PopupMenu);
        // A caption of a single hyphen makes the item a separator line.
        line->SetCaption(u"-"_S);
        PopupMenu->Items()->Add(line);
    }
    if (!Grid) return;
    if (Grid->IndicatorTitle()->UseGlobalMenu()) AddIndicatorTitleMenuItems(Grid, PopupMenu);
    // The indicator title's own drop-down menu follows, its items copied.
    TPopupMenu* own = Grid->IndicatorTitle()->DropdownMenu();
    // Copying a menu into itself would not end: the loop below reads the count afresh, and each
    // copied item would raise it by one.
    if (!own || own == PopupMenu || own->Items()->Count() == 0) return;
    if (PopupMenu->Items()->Count() > 0) {
        TMenuItem* line = New<TMenuItem>(PopupMenu);
        line->SetCaption(u"-"_S);
        PopupMenu->Items()->Add(line);
    }
    for (int i = 0; i < own->Items()->Count(); ++i)
        MenusCopyItemVz(own->Items()->Items(i), PopupMenu->Items(), PopupMenu, PopupMenu->Items()->Count());
    // The copied items bring their pictures from the source menu's image list, which replaces the
    // one set before.
    if (own->Images()) PopupMenu->SetImages(own->Images());
}

void TDBGridVzCenter::AddIndicatorTitleMenuItems(TCustomDBGridVz* Grid, TPopupMenu* PopupMenu) {
    const auto* t = GetViZevLanguageConsts();
    // The first part is a submenu with a checked item for each column; the second adds the edit
    // commands. IndicatorTitleMenus decides which of them appear.
    if (IndicatorTitleMenus.Contains(itmVisibleColumnsVz)) {
        TMenuItem* columns = New<TMenuItem>(PopupMenu);
        columns->SetCaption(t->VisibleColumns());
        PopupMenu->Items()->Add(columns);
        for (int i = 0; i < Grid->Columns()->Count(); ++i) {
            TColumnVz* c = Grid->Columns()->Items(i);
            String caption = c->Title()->Caption();
            // A column without a caption would give a blank item, so it is left out and cannot be
            // switched from this menu.
            if (caption.isEmpty()) continue;
            // In multi-level titles the bar separates the levels: "Address|City" is listed as
            // "Address - City".
            if (Grid->UseMultiTitle()) caption.replace(u'|', u" - "_S);
            auto* item = New<TColumnVzMenuItem>(PopupMenu);
            item->Grid = Grid;
            // The item stores the ID and a weak grid reference instead of a column pointer;
            // ColumnVz() resolves them at the click.
            item->ColumnID = c->ID();
            item->SetCaption(caption);
            item->SetChecked(c->Visible());
            // The handler captures the centre itself, so the centre must outlive the items, also
            // in a menu the caller supplied.
            item->OnClick = [this](TObject* Sender) { MenuVisibleColumnClick(Sender); };
            columns->Add(item);
        }
    }
    const TDBGridVzEditActions actions = Grid->EditActions();
    // The order of the rows is the order in the menu, and TitleMenu must match the cases of
    // IndicatorTitleEditClickVz.
    const struct {
        TDBGridVzStyleIndicatorTitleMenuVz Menu;
        int TitleMenu;
        String Caption;
        Word Key;
        // Needs both the grid's check for the action and its entry in EditActions. It is worked
        // out while the menu is built and does not follow later changes.
        bool Enabled;
    } edits[] = {
        {itmCut, 1, t->Cut(), Word('X'), Grid->CheckCutAction() && actions.Contains(geaCutVz)},
        {itmCopy, 2, t->Copy(), Word('C'), Grid->CheckCopyAction() && actions.Contains(geaCopyVz)},
        {itmPaste, 3, t->Paste(), Word('V'), Grid->CheckPasteAction() && actions.Contains(geaPasteVz)},
        {itmDelete, 4, t->Delete(), Word('D'), Grid->CheckDeleteAction() && actions.Contains(geaDeleteVz)},
        {itmSelectAll, 5, t->SelectAll(), Word('A'), Grid->CheckSelectAllAction() && actions.Contains(geaSelectAllVz)},
    };
    for (const auto& e : edits) {
        // A command missing from the set is not added at all, whereas one that is merely
        // unavailable appears disabled.
        if (!IndicatorTitleMenus.Contains(e.Menu)) continue;
        auto* item = New<TDBGridVzIndicatorTitleMenuItemVz>(PopupMenu);
        item->Grid = Grid;
        item->TitleMenu = e.TitleMenu;
        item->SetCaption(e.Caption);
        item->SetShortCut(ShortCut(e.Key, TShiftState{ssCtrl}));
        item->SetEnabled(e.Enabled);
        item->OnClick = [](TObject* Sender) { IndicatorTitleEditClickVz(Sender); };
        PopupMenu->Items()->Add(item);
    }
}

void TDBGridVzCenter::MenuVisibleColumnClick(TObject* Sender) {
    auto* item = dynamic_cast<TColumnVzMenuItem*>(Sender);
    TColumnVz* c = item ? item->ColumnVz() : nullptr;
    // The column may have been deleted since the menu was built; the click is then ignored.
    if (!c) return;
    TCustomDBGridVz* g = c->Grid();
    if (!g) return;
    // Keeps at least one column visible: hiding the last one is refused and its check mark stays.
    // Showing a hidden column is not held back, whatever the count.
    if (c->Visible() && g->VisibleColumns().Count() < 2) return;
    if (g->IsEditorVisible()) {
        // The editor is taken down before the columns change and shown again afterwards, so that
        // it is not left standing over the old layout.
        g->HideInplaceEditor();
        c->SetVisible(!c->Visible());
        g->ShowEditor();
    } else {
        // With no cell editor open, editing in the filter row is ended before the columns change.
        g->SetFilterEditMode(false);
        c->SetVisible(!c->Visible());
    }
    // The menu is still open, so the mark is flipped by hand. It started equal to the column's
    // visibility and is changed together with it.
    item->SetChecked(!item->Checked());
}

void TDBGridVzCenter::BuildSearchPanelOptionsPopupMenu(TDBGridSearchPanelVz* Panel, TPopupMenu*& PopupMenu) {
    const auto* t = GetViZevLanguageConsts();
    if (!PopupMenu) {
        if (!FSearchPanelMenu) {
            FSearchPanelMenu = New<TPopupMenu>(nullptr);
            FSearchPanelMenu->SetStayOpenItems(true);
        }
        // The menu is reused for each panel and popup, so its old items go first.
        FSearchPanelMenu->Items()->Clear();
        PopupMenu = FSearchPanelMenu;
    }
    // Makes an item without inserting it, so the same helper serves the root menu and the scope
    // submenu.
    auto make = [&](int Kind, const String& Caption, bool Checked) {
        auto* item = New<TDBGridVzMenuItem>(PopupMenu);
        item->Kind = Kind;
        item->Panel = Panel;
        item->StayOpen = Kind != spmCloseVz;
        item->SetCaption(Caption);
        item->SetChecked(Checked);
        // The scope item merely opens its submenu and gets no click handler.
        if (Kind != spmScopeVz) item->OnClick = [this](TObject* Sender) { MenuSearchPanelOptionsClick(Sender); };
        return item;
    };
    const TDBGridSearchPanelOptionMenuItemsVz wanted = Panel->OptionsPopupMenuItems();
    TMenuItem* root = PopupMenu->Items();
    if (wanted.Contains(gsmuSearchScopesVz)) {
        TMenuItem* scope = make(spmScopeVz, t->SearchScopeVz(), false);
        // The two marks come from a single setting, so at most one of them is set; the click
        // handler keeps them opposite.
        scope->Add({make(spmCurrentColumnVz, t->CurrentColumnVz(), Panel->SearchScope() == gssCurrentColumnVz),
                    make(spmEntireGridVz, t->TheEntireGridVz(), Panel->SearchScope() == gssEntireGridVz)});
        root->Add(scope);
    }
    if (wanted.Contains(gsmuCaseSensitiveVz)) root->Add(make(spmCaseVz, t->CaseSensitiveVz(), Panel->CaseSensitive()));
    if (wanted.Contains(gsmuWholeWordsVz)) root->Add(make(spmWordsVz, t->WholeWordsVz(), Panel->WholeWords()));
    if (wanted.Contains(gsmuBeginsWithVz))
        root->Add(make(spmBeginsVz, t->BeginsWithVz(), Panel->CellBeginsWithMode()));
    // Since the option items keep the menu open, a closing item is added. An empty menu gets none,
    // while items the caller had already put in count as content.
    if (root->Count() > 0) root->Add(make(spmCloseVz, t->CloseInBracketsVz(), false));
}

void TDBGridVzCenter::MenuSearchPanelOptionsClick(TObject* Sender) {
    auto* item = dynamic_cast<TDBGridVzMenuItem*>(Sender);
    if (!item || !item->Panel) return;
    TDBGridSearchPanelVz* panel = item->Panel;
    switch (item->Kind) {
        case spmCurrentColumnVz:
        case spmEntireGridVz: {
            // The old state is needed three times: for this item, for its sibling and for the
            // scope. It must be read before the check is changed.
            const bool wasChecked = item->Checked();
            item->SetChecked(!wasChecked);
            // The other scope item takes the opposite check.
            if (TMenuItem* parent = item->Parent())
                for (int i = 0; i < parent->Count(); ++i)
                    if (parent->Items(i) != item) parent->Items(i)->SetChecked(wasChecked);
            // A click on the marked item switches to the other scope. With "current column" marked
            // and clicked, wasChecked is true, so current is false and the entire grid is
            // searched; clicking the marked "entire grid" gives current as true.
            const bool current = item->Kind == spmCurrentColumnVz ? !wasChecked : wasChecked;
            panel->SetSearchScope(current ? gssCurrentColumnVz : gssEntireGridVz);
            break;
        }
        case spmCaseVz:
            item->SetChecked(!item->Checked());
            // The setter takes the mark just flipped, so the menu and the panel agree. The two
            // options below work the same way.
            panel->SetCaseSensitive(item->Checked());
            break;
        case spmWordsVz:
            item->SetChecked(!item->Checked());
            panel->SetWholeWords(item->Checked());
            break;
        case spmBeginsVz:
            item->SetChecked(!item->Checked());
            panel->SetCellBeginsWithMode(item->Checked());
            break;
        default: break;
    }
}

// ---- find dialog, keeper options, indicator ------------------------------------------------------

void TDBGridVzCenter::ExecuteFindDialog(TCustomDBGridVz* Grid, const String& Text, const String& ColumnFields,
                                        bool Modal) {
    // The dialog is an installed procedure; without one, or without a grid, the request passes
    // silently.
    if (Grid && ExecuteDBGridVzFindDialogProc) ExecuteDBGridVzFindDialogProc(Grid, Text, ColumnFields, Modal);
}

TDBGridVzSettingsKeeperOptions TDBGridVzCenter::GetGridSettingsKeeperOptions(TCustomDBGridVz* Grid) {
    TDBGridVzSettingsKeeperOptions o;
    // Options are collected from what the grid currently allows: a row height is worth keeping
    // where rows can be resized, the search settings where the panel is enabled. Grid must not be
    // null.
    if (Grid->RowSizingAllowed()) o += gskoRowHeightVz;
    if (Grid->SearchPanel()->Enabled())
        o += TDBGridVzSettingsKeeperOptions{gskoSearchPanelScopesVz, gskoSearchPanelCaseSensitiveVz,
                                            gskoSearchPanelWholeWordsVz, gskoSearchPanelBeginsWithVz};
    return o;
}

TColumnVzSettingsKeeperOptions TDBGridVzCenter::GetColumnSettingsKeeperOptions(TCustomDBGridVz* Grid) {
    // Visibility is kept for any grid; the rest depends on the grid's options, its row panel and
    // its filter row. A grid that allows just moving and resizing yields visibility, index and
    // width.
    TColumnVzSettingsKeeperOptions o{cskoColVisibleVz};
    const TDBGridVzOptions e = Grid->OptionsVz();
    if (e.Contains(dghColumnMove)) o += cskoColIndexVz;
    if (e.Contains(dghColumnResize)) o += cskoColWidthsVz;
    if (e.Contains(dghAutoSortMarking)) o += cskoSortMarkerVz;
    if (Grid->Options().Contains(dgEditing)) o += TColumnVzSettingsKeeperOptions{cskoDropDownRowsVz, cskoDropDownWidthVz};
    if (Grid->RowPanel()->Active()) o += cskoRowPanelColPlacementVz;
    if (Grid->STFilter()->Visible()) o += cskoColSTFilterVz;
    return o;
}

int TDBGridVzCenter::CalcIndicatorRowNumAreaWidth(TCustomDBGridVz* Grid) {
    // The width is the grid's own calculation; Grid is used without a null test.
    return Grid->DefaultCalcIndicatorRowNumAreaWidth();
}

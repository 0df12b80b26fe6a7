// Which popup menu a cell of the data grid offers, and the aggregate menu of a group footer cell.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/gridmenusvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QWidget>

#include <vector>

namespace {

// Fixture that gives each test a form with a two-record table, a three-column grid and three popup
// menus. Only GridMenu is attached here; a test hangs TitleMenu and ColumnMenu where it needs
// them. Table, source, grid and menus are all created with Form as owner, so freeing Form ends the
// whole set.
class GridMenus : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 480, 240);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"NG"_S, ftString, 20);
        T->FieldDefs()->Add(u"NAME"_S, ftString, 20);
        T->FieldDefs()->Add(u"SUMMA"_S, ftInteger);
        T->CreateDataSet();
        // The two records differ in NG, so grouping by that column yields two groups of one record
        // each.
        T->AppendRecord({Variant(u"Втулки"_S), Variant(u"Втулка 12"_S), Variant(100)});
        T->AppendRecord({Variant(u"Валы"_S), Variant(u"Вал 40"_S), Variant(250)});
        T->First();
        auto* src = New<TDataSource>(Form);
        src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 480, 240);
        G->SetParent(Form);
        // The columns are made by hand and marked customized before the data source is attached,
        // so the tests can address them by index: 0 is NG, 1 is NAME, 2 is SUMMA. Grid coordinates
        // run one higher because grid column 0 is the indicator: SUMMA in the first record is
        // TGridCoord{3, 1}.
        G->Columns()->BeginUpdate();
        for (const char16_t* f : {u"NG", u"NAME", u"SUMMA"}) G->Columns()->Add()->SetFieldName(String::fromUtf16(f));
        G->Columns()->EndUpdate();
        G->Columns()->SetState(csCustomized);
        G->SetDataSource(src);
        // Owned by Form and not by the grid: a test can free the grid or one menu and still use
        // the others.
        for (auto** m : {&GridMenu, &TitleMenu, &ColumnMenu}) *m = New<TPopupMenu>(Form);
        G->SetPopupMenu(GridMenu);
    }
    // Nulls Form alone. The other pointers keep stale addresses until SetUp assigns them again,
    // and Footer until Group() does, which matters to a test that calls TearDown and SetUp itself.
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    // Groups the records by NG and gives the grouping one visible footer, with static text under
    // NAME and a sum under SUMMA; footer items are indexed like the columns. The nodes are
    // expanded and the form shown so that FirstFooterNode() has footer rows to find.
    void Group() {
        TDBGridVzDataGroupsVz* dg = G->DataGrouping();
        Footer = dg->Footers()->Add();
        Footer->SetVisible(true);
        Footer->ColumnItems()->Items(1)->SetValueType(gfvStaticTextVz);
        Footer->ColumnItems()->Items(2)->SetValueType(gfvSumVz);
        dg->GroupLevels()->Add()->SetColumn(G->Columns()->Items(0));
        dg->SetActive(true);
        dg->GroupLevels()->Items(0)->ExpandNodes();
        Form->Show();
        Application->ProcessMessages();
    }
    // Scans the rows from the top and skips those without a group node. The result is null when no
    // footer row is there, so callers assert on it before use.
    TGroupDataTreeNodeVz* FirstFooterNode() {
        for (int r = 0; r < G->InstantReadRecordCount(); ++r)
            if (TGroupDataTreeNodeVz* n = G->GroupDataNodeOfRow(r); n && n->NodeType() == dntDataGroupFooterVz) return n;
        return nullptr;
    }
    // Joins the top-level captions with commas; sub-items are left out and a separator reads as
    // "-", as in "Own,-,Max". An empty menu gives an empty string.
    static String Captions(TCustomPopupMenu* M) {
        String s;
        for (int i = 0; i < M->Items()->Count(); ++i) s += (i ? u","_S : String()) + M->Items()->Items(i)->Caption();
        return s;
    }
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDBGridVz* G = nullptr;
    TPopupMenu* GridMenu = nullptr;
    TPopupMenu* TitleMenu = nullptr;
    TPopupMenu* ColumnMenu = nullptr;
    // Null until Group() runs. The grouping's footer collection holds the object, so clearing that
    // collection leaves this pointer unusable.
    TGridDataGroupFooterVz* Footer = nullptr;
};

// The same two cells, both in grid column 2, serve for columns 0 and 2 as well, so the expected
// menu follows from the column passed in. From the cell, the row matters: 0 is the title row, 1
// the first record.
TEST_F(GridMenus, TheTitleTheColumnAndTheGridOfferTheirMenusInThatOrder) {
    TColumnVz* withBoth = G->Columns()->Items(1);
    withBoth->Title()->SetPopupMenu(TitleMenu);
    withBoth->SetPopupMenu(ColumnMenu);
    TColumnVz* withColumnMenu = G->Columns()->Items(2);
    withColumnMenu->SetPopupMenu(ColumnMenu);
    const TGridCoord title{2, 0};
    const TGridCoord data{2, 1};
    struct Case { TGridCoord Cell; TColumnVz* Column; TCustomPopupMenu* Want; const char* What; };
    // The null third argument means the cell has no group node, so no footer menu comes into play.
    // The indicator has no column either, which leaves the grid's own menu.
    for (const Case& c : {Case{title, withBoth, TitleMenu, "title with its own menu"},
                          Case{data, withBoth, ColumnMenu, "data cell"},
                          Case{title, withColumnMenu, ColumnMenu, "title without its own menu"},
                          Case{data, G->Columns()->Items(0), GridMenu, "column without menus"},
                          Case{TGridCoord{0, 1}, nullptr, GridMenu, "indicator"}})
        EXPECT_EQ(G->GetCellPopupMenu(c.Cell, c.Column, nullptr), c.Want) << c.What;
}

// The titles' menu stands for the title menu of columns without one, before the column's menu, and
// a freed menu is forgotten.
TEST_F(GridMenus, TheTitlesMenuServesTitlesWithoutAMenuOfTheirOwn) {
    auto* titles = New<TPopupMenu>(Form);
    G->TitleParams()->SetPopupMenu(titles);
    TColumnVz* own = G->Columns()->Items(1);
    own->Title()->SetPopupMenu(TitleMenu);
    TColumnVz* columnMenu = G->Columns()->Items(2);
    columnMenu->SetPopupMenu(ColumnMenu);
    struct Case { TGridCoord Cell; TColumnVz* Column; TCustomPopupMenu* Want; const char* What; };
    // A title tries its own menu, then the titles' shared one, then the column's, then the grid's.
    // The last two cases repeat the columns in row 1, where the shared menu has to be passed over.
    for (const Case& c : {Case{TGridCoord{2, 0}, own, TitleMenu, "a title with its own menu"},
                          Case{TGridCoord{3, 0}, columnMenu, titles, "before the column's menu"},
                          Case{TGridCoord{1, 0}, G->Columns()->Items(0), titles, "before the grid's menu"},
                          Case{TGridCoord{3, 1}, columnMenu, ColumnMenu, "not in data cells"},
                          Case{TGridCoord{1, 1}, G->Columns()->Items(0), GridMenu, "nor in data cells"}})
        EXPECT_EQ(G->GetCellPopupMenu(c.Cell, c.Column, nullptr), c.Want) << c.What;
    // Freeing the menu must also clear the reference in TitleParams. Otherwise the title lookup
    // below would return a dead pointer instead of going on to ColumnMenu.
    FreeAndNil(titles);
    EXPECT_EQ(G->TitleParams()->PopupMenu(), nullptr);
    EXPECT_EQ(G->GetCellPopupMenu(TGridCoord{3, 0}, columnMenu, nullptr), ColumnMenu);
}

// A column title's menu freed before the title is right-clicked: the click pops up the column's
// menu instead, and a copy of the column names no title menu.
TEST_F(GridMenus, AFreedTitleMenuIsLetGoBeforeARightClick) {
    TColumnVz* c = G->Columns()->Items(1);
    c->SetPopupMenu(ColumnMenu);
    c->Title()->SetPopupMenu(TitleMenu);
    FreeAndNil(TitleMenu);
    EXPECT_EQ(c->Title()->PopupMenu(), nullptr);
    Form->Show();
    Application->ProcessMessages();
    std::vector<TCustomPopupMenu*> shown;
    // The hook records the menu about to pop up and returns null, so no item is chosen. It is
    // global and refers to the local vector, so the previous hook is put back right after the
    // event.
    const auto saved = TCustomPopupMenu::SetPopupHook([&shown](TCustomPopupMenu* M, int, int) -> TMenuItem* {
        shown.push_back(M);
        return nullptr;
    });
    // Row 0 is the title row; the click lands 5 pixels inside the cell, away from its edges.
    const TRect title = G->CellRect(G->DataColToGridCol(1), 0);
    const QPoint at(title.Left + 5, title.Top + 5);
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, G->Handle()->mapToGlobal(at));
    QCoreApplication::sendEvent(G->Handle(), &e);
    TCustomPopupMenu::SetPopupHook(saved);
    EXPECT_EQ(shown, std::vector<TCustomPopupMenu*>{ColumnMenu});
    TColumnVz* copy = G->Columns()->Add();
    copy->Assign(c);
    EXPECT_EQ(copy->Title()->PopupMenu(), nullptr);
}

// The menu key offers the menu of the current cell and shows it at that cell's middle, wherever
// the pointer or the window's middle lies.
TEST_F(GridMenus, TheMenuKeyOffersTheCurrentCellsMenuAtThatCell) {
    G->Columns()->Items(2)->SetPopupMenu(ColumnMenu);
    ColumnMenu->Items()->Add(NewItem(u"Столбец"_S, 0, false, true, TNotifyEvent()));
    Form->Show();
    Application->ProcessMessages();
    // Makes SUMMA in the second record the current cell, away from the event's position over NG in
    // the first record. A lookup by position would give GridMenu, not ColumnMenu.
    G->SetSelectedIndex(2);
    T->Last();
    std::vector<TCustomPopupMenu*> shown;
    TPoint shownAt;
    const auto saved = TCustomPopupMenu::SetPopupHook([&](TCustomPopupMenu* M, int X, int Y) -> TMenuItem* {
        shown.push_back(M);
        shownAt = TPoint(X, Y);
        return nullptr;
    });
    // The window system places a key's menu event at the window's middle: over the first record.
    const QPoint middle(G->CellRect(G->DataColToGridCol(0), 1).Left + 3, G->CellRect(0, 1).Top + 3);
    // The Keyboard reason is what tells the grid to disregard the event's position and use the
    // current cell.
    QContextMenuEvent e(QContextMenuEvent::Keyboard, middle, G->Handle()->mapToGlobal(middle));
    QCoreApplication::sendEvent(G->Handle(), &e);
    TCustomPopupMenu::SetPopupHook(saved);
    EXPECT_EQ(shown, std::vector<TCustomPopupMenu*>{ColumnMenu});
    const TRect cur = G->CellRect(G->Col(), G->Row());
    // The hook receives screen coordinates, hence the conversion. The middle uses integer
    // division: a cell from 100 to 181 gives 140.
    EXPECT_EQ(shownAt, G->ClientToScreen(TPoint((cur.Left + cur.Right) / 2, (cur.Top + cur.Bottom) / 2)));
}

// A right click chooses the cell's menu, then the grid's OnContextPopup runs at the click's point:
// it may keep the menu shut, let it pop up, or free the grid (nothing is touched after it).
TEST_F(GridMenus, OnContextPopupRunsBeforeTheMenuAndMayKeepItShutOrFreeTheGrid) {
    // What the handler does with the click. FreeMenu destroys the menu after it was chosen for the
    // cell, so the grid has to notice the loss before popping it up.
    enum TAct { Pass, Keep, FreeGrid, FreeMenu };
    const struct {
        const char* Name;
        TAct Act;
        bool Shown;
    } cases[] = {{"passes", Pass, true}, {"keeps it shut", Keep, false}, {"frees the grid", FreeGrid, false},
                 {"frees the menu", FreeMenu, false}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Earlier rounds may have freed the grid or the menu, so each later round rebuilds the
        // fixture. The first uses the framework's SetUp and the last is left to its TearDown.
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        GridMenu->Items()->Add(NewItem(u"Таблица"_S, 0, false, true, TNotifyEvent()));
        Form->Show();
        Application->ProcessMessages();
        int calls = 0;
        TPoint seen(-9, -9);
        TDBGridVz* grid = G;
        G->OnContextPopup = [&](TObject* Sender, const TPoint& At, bool& Handled) {
            ++calls;
            seen = At;
            EXPECT_EQ(Sender, grid);
            // The handler goes with the grid: nothing of it is read after the grid is freed.
            const TAct act = c.Act;
            // Both addresses are copied to the stack because the closure is stored in the grid:
            // FreeAndNil can then still write its null after the closure has been destroyed.
            TDBGridVz** const freedGrid = &G;
            TPopupMenu** const freedMenu = &GridMenu;
            if (act == Keep) Handled = true;
            else if (act == FreeGrid) FreeAndNil(*freedGrid);
            else if (act == FreeMenu) FreeAndNil(*freedMenu);
        };
        std::vector<TCustomPopupMenu*> shown;
        const auto saved = TCustomPopupMenu::SetPopupHook([&shown](TCustomPopupMenu* M, int, int) -> TMenuItem* {
            shown.push_back(M);
            return nullptr;
        });
        const TRect cell = G->CellRect(G->DataColToGridCol(1), 1);
        const QPoint at(cell.Left + 5, cell.Top + 5);
        // Worked out before the event, since G may be null afterwards. Going through screen
        // coordinates keeps the check right even if the widget's origin and the grid's client
        // origin differ.
        const TPoint want = G->ScreenToClient(TPoint::FromQPoint(G->Handle()->mapToGlobal(at)));
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, G->Handle()->mapToGlobal(at));
        QCoreApplication::sendEvent(G->Handle(), &e);
        TCustomPopupMenu::SetPopupHook(saved);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, want);
        EXPECT_EQ(shown.size(), c.Shown ? 1u : 0u);
        if (c.Shown && !shown.empty()) EXPECT_EQ(shown[0], GridMenu);
    }
}

// Before the footer is customizable its cell falls back to the column's menu; afterwards the
// aggregate menu wins over that same column menu.
TEST_F(GridMenus, ACustomizableFooterCellOffersTheAggregatesItsColumnAllows) {
    Group();
    TGroupDataTreeNodeVz* footer = FirstFooterNode();
    ASSERT_NE(footer, nullptr);
    TColumnVz* name = G->Columns()->Items(1);
    TColumnVz* summa = G->Columns()->Items(2);
    name->SetPopupMenu(ColumnMenu);
    EXPECT_EQ(G->GetCellPopupMenu(TGridCoord{2, 1}, name, footer), ColumnMenu) << "the footer is not customisable";

    Footer->SetRunTimeCustomizable(true);
    TCustomPopupMenu* m = G->GetCellPopupMenu(TGridCoord{2, 1}, name, footer);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Captions(m), u"Max,Min,Count,(Empty)"_S) << "no sums or averages of a text";
    m = G->GetCellPopupMenu(TGridCoord{3, 1}, summa, footer);
    EXPECT_EQ(Captions(m), u"Sum,Max,Min,Count,Average,(Empty)"_S) << "built anew, nothing gathered";

    // Positions depend on the column's list. For SUMMA, item 3 is Count and item 5 is (Empty),
    // which sets gfvNonVz; for NAME, Count would be item 2.
    m->Items()->Items(3)->Click();
    EXPECT_EQ(Footer->ColumnItems()->Items(2)->ValueType(), gfvCountVz);
    m->Items()->Items(5)->Click();
    EXPECT_EQ(Footer->ColumnItems()->Items(2)->ValueType(), gfvNonVz);

    // Into a menu that has items already: a separator first.
    auto* own = New<TPopupMenu>(Form);
    own->Items()->Add(NewItem(u"Own"_S, 0, false, true, TNotifyEvent()));
    // Fills the caller's menu directly, without a cell lookup. Item 1 belongs to NAME, so the text
    // list without Sum and Average follows the separator.
    G->BuildGroupFooterPopupMenu(Footer->ColumnItems()->Items(1), own);
    EXPECT_EQ(Captions(own), u"Own,-,Max,Min,Count,(Empty)"_S);
}

// A footer menu outlives its popup: its items find their footer item at the click, so a click
// after the footer, its level or the grid is gone does nothing, and one before sets the item's
// aggregate whether the footer is the grouping's or a level's.
TEST_F(GridMenus, AFooterMenuClickedAfterItsFooterOrGridIsGoneDoesNothing) {
    Group();
    TGridDataGroupLevelVz* level = G->DataGrouping()->GroupLevels()->Items(0);
    // Detaches the level from the grouping's footers, so the footer added next is its own and can
    // be told apart from Footer.
    level->SetParentFooters(false);
    TGridDataGroupFooterVz* own = level->Footers()->Add();
    // Builds the SUMMA menu of a footer. The menus have no owner, so they survive the grid and
    // must be freed by hand at the end.
    auto menu = [&](TGridDataGroupFooterVz* F) {
        auto* m = New<TPopupMenu>(nullptr);
        G->BuildGroupFooterPopupMenu(F->ColumnItems()->Items(2), m);
        return m;
    };
    TPopupMenu* ofGrouping = menu(Footer);
    TPopupMenu* ofLevel = menu(own);
    TPopupMenu* ofLevelLater = menu(own);
    ofLevel->Items()->Items(3)->Click();  // Count
    // Both menus were built for the same column index, so this pair shows that a click reaches its
    // own footer and leaves the other at the sum.
    EXPECT_EQ(own->ColumnItems()->Items(2)->ValueType(), gfvCountVz);
    EXPECT_EQ(Footer->ColumnItems()->Items(2)->ValueType(), gfvSumVz);

    G->DataGrouping()->Footers()->Clear();
    ofGrouping->Items()->Items(1)->Click();  // the footer is gone
    // A second footer in the level must not mislead the older menu: its click on item 1, Max,
    // still has to reach the first footer, own.
    level->Footers()->Add();
    ofLevel->Items()->Items(1)->Click();
    EXPECT_EQ(own->ColumnItems()->Items(2)->ValueType(), gfvMaxVz) << "the level's footer is still there";

    // Form stays alive, so TearDown still works. The menu clicked next was left unused until now,
    // and its item 2, Min, has no grid to look in.
    FreeAndNil(G);
    ofLevelLater->Items()->Items(2)->Click();  // the grid is gone
    FreeAndNil(ofGrouping);
    FreeAndNil(ofLevel);
    FreeAndNil(ofLevelLater);
}

// With building on popup turned on, GetCellPopupMenu returns the shared global menu: copies of the
// chosen menu's items, then the footer's aggregates, then the indicator items, with separators
// between the parts.
TEST_F(GridMenus, AMenuBuiltOnPopupCopiesTheChosenMenuThenAddsWhatTheCellOffers) {
    Group();
    TGroupDataTreeNodeVz* footer = FirstFooterNode();
    ASSERT_NE(footer, nullptr);
    Footer->SetRunTimeCustomizable(true);
    TObject* clicked = nullptr;
    TMenuItem* open = NewItem(u"Открыть"_S, 0, false, true, [&](TObject* Sender) { clicked = Sender; });
    // The third argument is the checked state and the fourth the enabled state. This item is
    // checked and disabled, the reverse of the others, so a copy that dropped either flag would
    // show.
    TMenuItem* more = NewItem(u"Ещё"_S, 0, true, false, TNotifyEvent());
    more->Add(NewItem(u"Печать"_S, 0, false, true, TNotifyEvent()));
    GridMenu->Items()->Add({open, more});
    G->PopupMenuParams()->SetBuildMenuOnPopup(true);
    G->PopupMenuParams()->SetUseIndicatorMenu(true);

    TColumnVz* summa = G->Columns()->Items(2);
    TCustomPopupMenu* m = G->GetCellPopupMenu(TGridCoord{3, 1}, summa, footer);
    ASSERT_EQ(m, DBGridVzGlobalPopupMenu());
    const String all = Captions(m);
    // Checks only the start of the list, up to the separator before the indicator items, so their
    // captions can change without breaking this test.
    EXPECT_TRUE(all.startsWith(u"Открыть,Ещё,-,Sum,Max,Min,Count,Average,(Empty),-,"_S)) << "menu: " << all.toStdString();
    EXPECT_EQ(m->Items()->Items(1)->Count(), 1) << "sub-items are copied";
    EXPECT_TRUE(m->Items()->Items(1)->Checked());
    EXPECT_FALSE(m->Items()->Items(1)->Enabled());
    // Item 0 is the copy, yet the handler must receive the original as Sender, so that application
    // code comparing senders keeps working.
    m->Items()->Items(0)->Click();
    EXPECT_EQ(clicked, open) << "the application's handler hears of its own item";
    EXPECT_EQ(GridMenu->Items()->Count(), 2) << "the grid's own menu stays as it was";

    // Built anew each time: a data cell gets the grid's items and the indicator menu only.
    m = G->GetCellPopupMenu(TGridCoord{3, 2}, summa, nullptr);
    // No footer node was passed this time, so the aggregates must be gone although the same shared
    // menu held them a moment ago.
    const String data = Captions(m);
    EXPECT_TRUE(data.startsWith(u"Открыть,Ещё,-,"_S)) << data.toStdString();
    EXPECT_EQ(data.indexOf(u"Sum"_S), -1);
}

// The shared menu keeps its copies after the popup; the menu they were copied from may be freed
// meanwhile (its form closed while the copy was shown): a click on a copy then does nothing.
TEST_F(GridMenus, ACopyClickedAfterTheMenuItCameFromIsFreedDoesNothing) {
    int clicks = 0;
    GridMenu->Items()->Add(NewItem(u"Открыть"_S, 0, false, true, [&](TObject*) { ++clicks; }));
    G->PopupMenuParams()->SetBuildMenuOnPopup(true);
    TCustomPopupMenu* m = G->GetCellPopupMenu(TGridCoord{3, 2}, G->Columns()->Items(2), nullptr);
    ASSERT_EQ(m, DBGridVzGlobalPopupMenu());
    ASSERT_GT(m->Items()->Count(), 0);
    // Points into the shared menu, which is refilled at each build, so no other menu may be asked
    // for while this item is in use.
    TMenuItem* copy = m->Items()->Items(0);
    ASSERT_EQ(copy->Caption(), u"Открыть"_S);
    copy->Click();
    EXPECT_EQ(clicks, 1);
    // The click before this one proved that the copy reaches the handler. The count staying at 1
    // afterwards is therefore due to the freed original.
    FreeAndNil(GridMenu);
    copy->Click();
    EXPECT_EQ(clicks, 1);
}

// Crosses field types with aggregates: Sum takes integers and booleans, Avg refuses booleans, Max
// accepts text and Count accepts dates. gfvNonVz is refused even for an integer, as it stands for
// no aggregate.
TEST(GridMenusAggregates, SumsNeedNumbersOrBooleansAndAveragesNumbers) {
    struct Case { TFieldType Type; TGroupFooterValueTypeVz Kind; bool Allowed; };
    for (const Case& c : {Case{ftInteger, gfvSumVz, true}, Case{ftBoolean, gfvSumVz, true},
                          Case{ftBoolean, gfvAvgVz, false}, Case{ftFloat, gfvAvgVz, true},
                          Case{ftString, gfvSumVz, false}, Case{ftString, gfvMaxVz, true},
                          Case{ftDateTime, gfvCountVz, true}, Case{ftInteger, gfvNonVz, false}}) {
        // Owns the table, source and grid of one case, so each round starts afresh and ends with a
        // single Free.
        auto* owner = New<TComponent>(nullptr);
        auto* t = New<TMemTableVz>(owner);
        // The size applies to text fields only; the other types take 0.
        t->FieldDefs()->Add(u"F"_S, c.Type, c.Type == ftString ? 10 : 0);
        t->CreateDataSet();
        auto* src = New<TDataSource>(owner);
        src->SetDataSet(t);
        auto* g = New<TDBGridVz>(owner);
        g->SetDataSource(src);
        // No column was added by hand: the grid made this one from the table's single field when
        // the source was attached.
        ASSERT_EQ(g->Columns()->Count(), 1);
        EXPECT_EQ(g->Columns()->Items(0)->CanApplyAggregateFunction(c.Kind), c.Allowed) << int(c.Type) << " " << int(c.Kind);
        // A column bound to no field takes no footer value.
        g->Columns()->SetState(csCustomized);
        EXPECT_FALSE(g->Columns()->Add()->CanApplyAggregateFunction(gfvCountVz));
        owner->Free();
    }
}

}  // namespace

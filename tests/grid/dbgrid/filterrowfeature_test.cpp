// The filter row object driven on its own, over a data grid that has no window: the list's commands
// on a column's filter, the editing state it keeps, the cell menu's operators, and the order the
// grid, the filter row and its editor go away in.
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/menus.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sdelka::test;

namespace {

class FilterRowFeatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        Owner = New<TComponent>(nullptr);
        T = New<TMemTableVz>(Owner);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        T->FieldDefs()->Add(u"Qty"_S, ftInteger);
        T->CreateDataSet();
        T->AppendRecord({Variant(u"Болт"_S), Variant(5)});
        T->AppendRecord({Variant(u"Гайка"_S), Variant(3)});
        T->Append();
        T->FieldByName(u"Name"_S)->SetAsString(u"Гвоздь"_S);  // no quantity
        T->Post();
        T->First();
        Src = New<TDataSource>(Owner);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Owner);
        G->SetDataSource(Src);
        G->STFilter()->SetVisible(true);
        ASSERT_FALSE(G->HandleAllocated());
    }
    void TearDown() override {
        if (Owner) Owner->Free();
        ProcessEvents();
    }
    TSTColumnFilterVz* Filter(int Col) { return G->Columns()->Items(Col)->STFilter(); }
    TDBGridFilterRowVz* Row() { return G->FilterRow(); }

    TComponent* Owner = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
};

TEST_F(FilterRowFeatureTest, TheListsCommandsSetTheColumnsConditionAndApplyWhenInstant) {
    const struct {
        TPopupListboxItemVzSpecType Command;
        bool Instant;
        const char* Expression;  // of the quantity column afterwards
        int Records;
    } cases[] = {
        {ptFilterSpecItemEmpties, false, "=Null", 3},
        {ptFilterSpecItemEmpties, true, "=Null", 1},
        {ptFilterSpecItemNotEmties, true, "<>Null", 2},
        {ptFilterSpecItemAll, true, "", 3},
        {ptFilterApply, false, ">4", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("command ") + std::to_string(c.Command) + (c.Instant ? ", instant" : ""));
        G->ClearFilter();
        G->ApplyFilter();
        G->STFilter()->SetInstantApply(c.Instant);
        Filter(1)->SetExpressionStr(u">4"_S);
        Row()->ExecuteFilterListCommand(G->Columns()->Items(1), c.Command);
        EXPECT_EQ(S(Filter(1)->ExpressionStr()), c.Expression);
        EXPECT_EQ(T->RecordCount(), c.Records);
    }
    G->STFilter()->SetInstantApply(false);
    // Clearing empties every column's condition and applies at once.
    Filter(0)->SetExpressionStr(u"Болт"_S);
    Filter(1)->SetExpressionStr(u">1"_S);
    G->ApplyFilter();
    ASSERT_EQ(T->RecordCount(), 1);
    Row()->ExecuteFilterListCommand(G->Columns()->Items(1), ptFilterSpecItemClearFilter);
    EXPECT_TRUE(Filter(0)->ExpressionStr().isEmpty());
    EXPECT_TRUE(Filter(1)->ExpressionStr().isEmpty());
    EXPECT_EQ(T->RecordCount(), 3);
    // A column without a filter, or none, is refused quietly.
    Row()->ExecuteFilterListCommand(nullptr, ptFilterSpecItemEmpties);
}

TEST_F(FilterRowFeatureTest, EditingStartsOnlyInAnEditableCellAndEndsWithTheTextCommitted) {
    EXPECT_EQ(Row()->FilterCol(), -1);
    EXPECT_EQ(Row()->FilterEdit(), nullptr);
    // A hidden filter row, or a column whose filter is hidden, is not edited.
    G->STFilter()->SetVisible(false);
    Row()->StartFilterEdit(0);
    EXPECT_FALSE(Row()->FilterEditMode());
    G->STFilter()->SetVisible(true);
    Filter(1)->SetVisible(false);
    Row()->StartFilterEdit(1);
    EXPECT_FALSE(Row()->FilterEditMode());
    Row()->StartFilterEdit(7);
    EXPECT_FALSE(Row()->FilterEditMode());
    Filter(1)->SetVisible(true);

    Row()->StartFilterEdit(1);
    ASSERT_TRUE(Row()->FilterEditMode());
    EXPECT_EQ(Row()->FilterCol(), 1);
    ASSERT_NE(Row()->FilterEdit(), nullptr);
    EXPECT_EQ(Row()->FilterEdit()->Owner(), G);
    // The editor works for this filter row and names the grid that owns it.
    EXPECT_EQ(Row()->FilterEdit()->FilterRow(), Row());
    EXPECT_EQ(Row()->FilterEdit()->Grid(), G);
    // The editor gets its column's text; what is typed is the column's condition.
    Filter(1)->SetExpressionStr(u">2"_S);
    Row()->InitFilterEditorForColumn(1);
    EXPECT_EQ(S(Row()->FilterEdit()->Text()), ">2");
    Row()->FilterEdit()->SetText(u"<4"_S);
    EXPECT_EQ(S(Filter(1)->ExpressionStr()), "<4");
    Row()->StopFilterEdit();
    EXPECT_FALSE(Row()->FilterEditMode());
    EXPECT_EQ(Row()->FilterCol(), 1);  // the cell last edited is where Up comes back to

    // The grid's members are the same editing.
    G->SetFilterEditMode(true);
    EXPECT_TRUE(Row()->FilterEditMode());
    G->StopFilterEdit();
    EXPECT_FALSE(Row()->FilterEditMode());
}

TEST_F(FilterRowFeatureTest, ACellMenusOperatorStartsTheCellsTextWithItsSignAndKeepsTheOperand) {
    Filter(0)->SetExpressionStr(u"Болт"_S);
    const int titleRows = G->TopDataOffset() - 1;
    TPopupMenu* menu = Row()->FilterCellPopupMenu(TGridCoord{G->DataColToGridCol(0), titleRows});
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Row()->FilterCellPopupMenu(TGridCoord{G->DataColToGridCol(0), titleRows}), menu);  // made once
    EXPECT_EQ(Row()->FilterCellPopupMenu(TGridCoord{G->DataColToGridCol(0), titleRows + 1}), nullptr);
    const struct {
        const char* Sign;
        const char* Text;
    } cases[] = {{"<>", "<>Болт"}, {"~", "~Болт"}, {"in ", "in Болт"}, {"=", "=Болт"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sign);
        Row()->SetFilterCellOperator(0, String::fromUtf8(c.Sign));
        ASSERT_NE(Row()->FilterEdit(), nullptr);
        EXPECT_EQ(Row()->FilterCol(), 0);
        EXPECT_EQ(S(Row()->FilterEdit()->Text()), c.Text);
    }
}

// A descendant that applies the filter its own way (leaving the data alone) and makes its own
// editor: the filter row reaches both through the grid.
class TOwnWayFilterGridVz : public TDBGridVz {
    SDELKA_CLASS(TOwnWayFilterGridVz, TDBGridVz)
protected:
    explicit TOwnWayFilterGridVz(TComponent* AOwner) : TDBGridVz(AOwner) {}
    ~TOwnWayFilterGridVz() override = default;

public:
    int Applied = 0;
    int EditorsMade = 0;
    void DefaultApplyFilter() override { ++Applied; }
    TInplaceFilterEditVz* CreateFilterEditor() override {
        ++EditorsMade;
        return TDBGridVz::CreateFilterEditor();
    }
};

TEST_F(FilterRowFeatureTest, TheRowAppliesAndMakesItsEditorThroughTheGridsOverridesAndEvent) {
    auto* g = New<TOwnWayFilterGridVz>(Owner);
    g->SetDataSource(Src);
    g->STFilter()->SetVisible(true);
    TDBGridFilterRowVz* row = g->FilterRow();
    row->StartFilterEdit(1);
    ASSERT_NE(row->FilterEdit(), nullptr);
    EXPECT_EQ(g->EditorsMade, 1);
    row->StartFilterEdit(0);
    EXPECT_EQ(g->EditorsMade, 1);  // one editor moves between the cells
    // Enter in the editor commits the text and applies; so do the list's command and the grid's
    // member; each time the descendant's way.
    row->FilterEdit()->SetText(u"Болт"_S);
    Char enter = u'\r';
    row->FilterEditorKeyPress(enter, TShiftState());
    EXPECT_TRUE(enter.isNull());
    EXPECT_EQ(g->Applied, 1);
    EXPECT_EQ(S(g->Columns()->Items(0)->STFilter()->ExpressionStr()), "Болт");
    row->ExecuteFilterListCommand(g->Columns()->Items(0), ptFilterApply);
    EXPECT_EQ(g->Applied, 2);
    g->ApplyFilter();
    EXPECT_EQ(g->Applied, 3);
    EXPECT_EQ(T->RecordCount(), 3);
    // The grid's event, once set, applies instead, with the grid as its sender.
    std::vector<TObject*> senders;
    g->OnApplyFilter = [&](TObject* Sender) { senders.push_back(Sender); };
    row->ApplyFilter();
    EXPECT_EQ(senders, std::vector<TObject*>{g});
    EXPECT_EQ(g->Applied, 3);
    // Clearing ends the editing and empties the conditions without applying.
    row->ClearFilter();
    EXPECT_FALSE(row->FilterEditMode());
    EXPECT_TRUE(g->Columns()->Items(0)->STFilter()->ExpressionStr().isEmpty());
    EXPECT_EQ(senders.size(), 1u);
    EXPECT_EQ(g->Applied, 3);
}

TEST_F(FilterRowFeatureTest, TheGridGoesAwayWithItsEditorInEveryOrder) {
    // The grid freed while editing: the editor goes with it (the sanitizer sees a late touch).
    Row()->StartFilterEdit(0);
    ASSERT_NE(Row()->FilterEdit(), nullptr);
    G->Free();
    G = nullptr;
    ProcessEvents();
    // The owner freed with a grid in editing: the data set and source go in the owner's order.
    G = New<TDBGridVz>(Owner);
    G->SetDataSource(Src);
    G->STFilter()->SetVisible(true);
    Row()->StartFilterEdit(1);
    ASSERT_TRUE(Row()->FilterEditMode());
    Owner->Free();
    Owner = nullptr;
}

// A handler run by applying the filters that frees the grid (a window closed by it), the grid's own
// or the data source's as the table is filtered: applying ends there.
TEST_F(FilterRowFeatureTest, AHandlerThatFreesTheGridAsTheFiltersApplyEndsTheApplyThere) {
    const struct {
        const char* Name;
        bool GridEvent;
    } cases[] = {{"the grid's apply event", true}, {"the source's data change as the table filters", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) {
            G = New<TDBGridVz>(Owner);
            G->SetDataSource(Src);
            G->STFilter()->SetVisible(true);
        }
        G->SetFooterRowCount(1);
        G->Columns()->Items(1)->Footer()->SetValueType(fvtSum);
        G->SumList()->SetActive(true);
        Row()->StartFilterEdit(1);
        ASSERT_TRUE(Row()->FilterEditMode());
        Filter(0)->SetExpressionStr(c.GridEvent ? String() : u"='Гайка'"_S);
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        auto freeGrid = [&] {
            ++calls;
            if (G) std::exchange(G, nullptr)->Free();
        };
        if (c.GridEvent) G->OnApplyFilter = [&](TObject*) { freeGrid(); };
        else Src->OnDataChange = [&](TObject*, TField*) { freeGrid(); };
        TDBGridVz* g = G;
        g->ApplyFilter();
        Src->OnDataChange = nullptr;
        EXPECT_FALSE(alive);
        EXPECT_GE(calls, 1);
        ProcessEvents();
    }
}

}  // namespace

namespace {

// The footers' count handler frees the grid (a window closed by it) at whichever count applying
// the filters runs, the table's as it is filtered or the grid's own recount of the records left:
// applying ends there, and the table shows the records the filter leaves.
TEST_F(FilterRowFeatureTest, AFooterCountHandlerThatFreesTheGridAsTheFiltersApplyEndsTheApplyThere) {
    for (int freeAt = 1; freeAt <= 3; ++freeAt) {
        SCOPED_TRACE(freeAt);
        if (!G) {
            G = New<TDBGridVz>(Owner);
            G->SetDataSource(Src);
            G->STFilter()->SetVisible(true);
        }
        G->SetFooterRowCount(1);
        G->Columns()->Items(1)->Footer()->SetValueType(fvtSum);
        G->SumList()->SetActive(true);
        Row()->StartFilterEdit(1);
        Filter(0)->SetExpressionStr(u"='Гайка'"_S);
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        G->OnSumListAfterRecalcAll = [&](TObject*) {
            if (++calls == freeAt && G) std::exchange(G, nullptr)->Free();
        };
        G->ApplyFilter();
        ProcessEvents();
        if (alive) {
            // Fewer counts than that: the grid goes by the test's hand.
            EXPECT_LT(calls, freeAt);
            std::exchange(G, nullptr)->Free();
        }
        T->First();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Гайка"_S);
    }
}

}  // namespace

// The title filter in row panel mode: with the panels scrolled sideways the filter button is hit
// where it is painted and the column's list opens under the column's title cell.
#include "grid/addons/filterdropdownvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"

#include <gtest/gtest.h>

namespace {

struct RowPanelTitleFilter : ::testing::Test {
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDBGridVz* G = nullptr;
    TDBGridFilterDropDownForm* F = nullptr;

    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 220);
        T = New<TMemTableVz>(Form);
        for (int i = 0; i < 5; ++i) T->FieldDefs()->Add(u"C"_S + IntToStr(i), ftInteger);
        T->CreateDataSet();
        for (int r = 0; r < 4; ++r) T->AppendRecord({Variant(r), Variant(r + 10), Variant(r + 20), Variant(r + 30), Variant(r + 40)});
        auto* src = New<TDataSource>(Form);
        src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetParent(Form);
        G->SetBounds(0, 0, 250, 200);
        G->SetDataSource(src);
        G->Columns()->BeginUpdate();
        for (int i = 0; i < 5; ++i) {
            TColumnVz* c = G->Columns()->Add();
            c->SetFieldName(u"C"_S + IntToStr(i));
            c->SetWidth(100);
        }
        G->Columns()->EndUpdate();
        G->Columns()->SetState(csCustomized);
        G->RowPanel()->SetActive(true);
        RegisterDBGridFilterFormsVz();
        G->STFilter()->SetVisible(true);
        G->STFilter()->SetLocation(stflInTitleFilterVz);
        Form->Show();
        Application->ProcessMessages();
        F = GetDBGridFilterDropDownForm();
    }
    void TearDown() override {
        if (F->Visible()) {
            F->SetModalResult(mrCancel);
            F->Close();
        }
        F->SetColumn(nullptr);
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
};

TEST_F(RowPanelTitleFilter, ScrolledSidewaysTheListOpensUnderItsTitleCell) {
    TColumnVz* c3 = G->Columns()->Items(3);
    G->SetSelectedIndex(3);
    Application->ProcessMessages();
    ASSERT_GT(G->HorzRolStartVisPos(), 0) << "the panel is scrolled";
    // The title cell as painted: the unclipped panel, scrolled left past the client's edge.
    const TRect cell = G->RowPanels()->RowPanelCellRect(c3, G->RowPanels()->RowPanelTitleOrigin(), false);
    ASSERT_LT(G->RowPanels()->RowPanelTitleOrigin().Left, G->IndicatorOffset() > 0 ? G->ColWidths(0) : 0);

    TRect button, box;
    TColumnVz* column = nullptr;
    const TPoint onButton(cell.Right - 3, (cell.Top + cell.Bottom) / 2);
    EXPECT_EQ(G->TitleFilterButtonAtPos(G->IndicatorOffset(), 0, onButton, button, column, box), 8);
    EXPECT_EQ(column, c3);
    EXPECT_EQ(box.Left, cell.Left);

    G->ShowTitleFilterList(c3);
    Application->ProcessMessages();
    ASSERT_TRUE(F->Visible());
    EXPECT_EQ(F->Column(), c3);
    const TPoint under = G->ClientToScreen(TPoint(cell.Left, cell.Bottom));
    EXPECT_EQ(F->Left(), under.X);
    EXPECT_GE(F->Top(), under.Y);
}

// The list accepted, the filters apply through the grid's apply event; a handler there that frees
// the grid (a window closed by it) ends the closing with it.
TEST_F(RowPanelTitleFilter, AnApplyHandlerThatFreesTheGridAsTheListClosesEndsTheClosing) {
    G->STFilter()->SetInstantApply(false);
    TColumnVz* c1 = G->Columns()->Items(1);
    G->ShowTitleFilterList(c1);
    Application->ProcessMessages();
    ASSERT_TRUE(F->Visible());
    const TWeakRef<TDBGridVz> alive(G);
    int calls = 0;
    G->OnApplyFilter = [&](TObject*) {
        ++calls;
        if (G) std::exchange(G, nullptr)->Free();
    };
    F->SetModalResult(mrOk);
    F->Close();
    Application->ProcessMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(alive);
}

}  // namespace

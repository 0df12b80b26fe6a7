// The row detail object driven on its own, over a data grid that has no window: the expand sign's
// hit test and width, and the grid outliving a detail control an application freed first.
#include "dbgridfixture.h"

#include "grid/dbgrid/detailpanelvz.h"
#include "platform/rtl/filer.h"

namespace {

class RowDetailObject : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        ASSERT_FALSE(G->HandleAllocated());
        D = G->RowDetail();
    }
    TColumnVz* Col(int I) { return G->Columns()->Items(I); }
    TDBGridRowDetailVz* D = nullptr;
};

TEST_F(RowDetailObject, TheSignIsHitInTheFirstShownColumnOfARowThatHasAPanel) {
    bool has = true;
    G->OnCheckRowHaveDetailPanel = [&](TCustomDBGridVz*, bool& Has) { Has = Has && has; };
    const struct {
        bool Active;
        int Column;
        bool FirstHidden;  // C0 hidden: C1 is the first shown column
        int X;
        bool RowHas;
        bool Want;
    } cases[] = {
        {true, 0, false, 0, true, true},
        {true, 0, false, 17, true, true},
        {true, 0, false, 18, true, false},   // past the sign
        {true, 0, false, -1, true, false},
        {true, 1, false, 5, true, false},    // not the first column
        {true, 1, true, 5, true, true},      // the first shown one
        {true, 0, false, 5, false, false},   // the handler says the row has none
        {false, 0, false, 5, true, false},   // the panel is off
    };
    for (const auto& c : cases) {
        G->RowDetailPanel()->SetActive(c.Active);
        Col(0)->SetVisible(!c.FirstHidden);
        has = c.RowHas;
        EXPECT_EQ(D->RowDetailPanelSignWidth(), c.Active ? 18 : 0);
        EXPECT_EQ(D->IsPosInRowDetailPanelSign(c.X, Col(c.Column)), c.Want)
            << "column " << c.Column << " x " << c.X << " active " << c.Active << " has " << c.RowHas;
        EXPECT_EQ(G->IsPosInRowDetailPanelSign(c.X, Col(c.Column)), c.Want) << "the grid's member is the object's";
    }
}

// An application may free the detail control itself: the grid then streams, opens its panel and
// goes away without it.
TEST_F(RowDetailObject, TheGridOutlivesADetailControlFreedFirst) {
    G->RowDetailPanel()->SetActive(true);
    TRowDetailPanelControlVz* control = G->RowDetailPanelControl();
    ASSERT_NE(control, nullptr);
    control->Free();
    EXPECT_EQ(D->Control(), nullptr);
    EXPECT_EQ(G->RowDetailPanelControl(), nullptr);

    TMemoryStream stream;
    WriteComponentToStream(&stream, G);
    EXPECT_FALSE(ComponentToText(G).contains(u"RowDetailData"_S));

    Show();
    G->RowDetailPanel()->SetVisible(true);
    Application->ProcessMessages();
    EXPECT_TRUE(G->RowDetailPanel()->Visible());
    T->Next();
    Application->ProcessMessages();
    EXPECT_FALSE(G->RowDetailPanel()->Visible());
}

}  // namespace

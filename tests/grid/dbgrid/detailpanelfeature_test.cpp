// The row detail object driven on its own, over a data grid that has no window: the expand sign's
// hit test and width, the sign's place told by a host of the test's own, and the grid outliving a
// detail control an application freed first.
#include "dbgridfixture.h"

#include "dbgridtestaccess.h"
#include "grid/dbgrid/detailpanelhostvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "platform/rtl/filer.h"

namespace {

class RowDetailObject : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        ASSERT_FALSE(G->HandleAllocated());
        D = TDBGridVzTestAccess::RowDetail(G);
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

// A host that lays out the first column's data as the test says: a group indent in front of the
// data (the row panels' cells already start past it) and whether a row has a panel at all.
class LayoutHost final : public IDBGridRowDetailHostVz {
public:
    explicit LayoutHost(TDBGridVz* Grid) : G(Grid) {}
    TCustomDBAxisGridVz& Control() override { return *G; }
    TDBGridColumnsVz* Columns() override { return G->Columns(); }
    TRowDetailPanelVz* Settings() override { return G->RowDetailPanel(); }
    void CheckRowHaveDetailPanel(bool& Has) override { Has = Has && RowHas; }
    void DrawTreeButton(TCanvas*, const TRect&, int) override {}
    TColor SignBackColor(int, TGridDrawState, TFont*) override { return clWindow; }
    int IndicatorOffset() override { return G->IndicatorOffset(); }
    int TopDataOffset() override { return G->TopDataOffset(); }
    int StdDefaultRowHeight() override { return 20; }
    int DataRowOwnHeight(int) override { return 20; }
    TColumnVz* FirstVisibleColumn() override {
        for (int i = 0; i < G->Columns()->Count(); ++i)
            if (G->Columns()->Items(i)->Visible()) return G->Columns()->Items(i);
        return nullptr;
    }
    int ExtraFirstColumnWidth() override { return Indent; }
    bool TreeViewMode() override { return false; }
    int FullFooterRowCount() override { return 0; }
    bool DataSetActive() override { return true; }
    int InstantReadRecordCount() override { return 0; }
    void InstantReadEnterRow(int) override {}
    void InstantReadLeaveRow() override {}
    bool IsCurrentDataRow(int) override { return true; }
    TGroupDataTreeNodeVz* GroupDataNodeOfRow(int) override { return nullptr; }
    bool RowPanelMode() override { return Panels; }
    TColumnVz* RowPanelColumnAt(int, int, TRect*) override { return nullptr; }
    int RowPanelLayoutX(int X) override { return X; }

    TDBGridVz* G;
    int Indent = 0;
    bool Panels = false;
    bool RowHas = true;
};

TEST_F(RowDetailObject, TheSignStartsPastTheGroupIndentOutsideTheRowPanelsOnly) {
    auto owned = std::make_unique<LayoutHost>(G);
    LayoutHost* host = owned.get();
    TDBGridRowDetailVz detail(std::move(owned));
    G->RowDetailPanel()->SetActive(true);
    const struct {
        int Indent;
        bool Panels, RowHas;
        int X;
        bool Want;
    } cases[] = {
        {16, false, true, 15, false}, {16, false, true, 16, true}, {16, false, true, 33, true},
        {16, false, true, 34, false},
        {16, true, true, 0, true},    {16, true, true, 17, true},  {16, true, true, 18, false},
        {0, false, true, 0, true},
        {16, false, false, 20, false},  // the host says the row has no panel
    };
    for (const auto& c : cases) {
        host->Indent = c.Indent;
        host->Panels = c.Panels;
        host->RowHas = c.RowHas;
        EXPECT_EQ(detail.IsPosInRowDetailPanelSign(c.X, Col(0)), c.Want)
            << "indent " << c.Indent << " panels " << c.Panels << " x " << c.X;
    }
    EXPECT_EQ(detail.RowDetailPanelSignWidth(), 18);
    EXPECT_EQ(detail.Control(), nullptr) << "the control is the grid's to make";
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
    // The panel is still switched off and on, and its settings read, without the control.
    G->RowDetailPanel()->SetActive(false);
    EXPECT_FALSE(G->RowDetailPanel()->Active());
    G->RowDetailPanel()->SetActive(true);
    G->RowDetailPanel()->SetParentPopupMenu(false);
    EXPECT_TRUE(G->RowDetailPanel()->ParentPopupMenu());
}

}  // namespace

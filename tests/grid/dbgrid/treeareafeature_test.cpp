// The grid's tree area object driven on its own, over a data grid that has no window or over a host
// of its own: a step a level in every row, expanding and collapsing a row's node with the current
// record kept in view, and the area gone when the table is not viewed as a tree or the grid groups.
#include "grid/dbgrid/treeareavz.h"
#include "windowlessgrid.h"

#include <memory>
#include <stdexcept>
#include <string>

using namespace sdelka::test;

namespace {

class TreeAreaFeatureTest : public WindowlessGridTest {
protected:
    void SetUp() override {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Parent"_S, ftInteger);
        T->CreateDataSet();
        // 1 ─ 2 ─ 3, and 4 beside 1.
        const int rows[][2] = {{1, 0}, {2, 1}, {3, 2}, {4, 0}};
        for (const auto& r : rows) T->AppendRecord({Variant(r[0]), r[1] ? Variant(r[1]) : Null()});
        T->TreeList()->SetKeyFieldName(u"Id"_S);
        T->TreeList()->SetRefParentFieldName(u"Parent"_S);
        T->TreeList()->SetDefaultNodeExpanded(true);
        T->TreeList()->SetActive(true);
        MakeGrid();
    }
    TDBGridTreeAreaVz* A() { return G->TreeArea(); }
    // The grid's rows as "id:steps,...", each row's area read for that row.
    std::string Rows() {
        std::string s;
        for (int r = 0; r < G->InstantReadRecordCount(); ++r) {
            G->InstantReadEnterRow(r);
            const int id = T->FieldByName(u"Id"_S)->AsInteger();
            G->InstantReadLeaveRow();
            s += (r ? "," : "") + std::to_string(id) + ":" + std::to_string(A()->AreaWidthOfRow(r) / TDBGridTreeAreaVz::StepWidth);
        }
        return s;
    }
    int Current() { return T->FieldByName(u"Id"_S)->AsInteger(); }
};

TEST_F(TreeAreaFeatureTest, EachRowHasAStepALevelAndANodeCollapsesAndExpands) {
    ASSERT_TRUE(A()->Active());
    EXPECT_EQ(Rows(), "1:1,2:2,3:3,4:1");
    // The current record's own area, as the grid's member reads it.
    ASSERT_TRUE(T->Locate(u"Id"_S, 3, {}));
    EXPECT_EQ(G->GetCellTreeElmentsAreaWidth(), 3 * TDBGridTreeAreaVz::StepWidth);
    EXPECT_TRUE(A()->RowExpanded(0));
    EXPECT_FALSE(A()->RowExpanded(-1));
    EXPECT_FALSE(A()->RowExpanded(4));

    // Collapsing the root hides its branch; the current record inside it moves to the root.
    A()->SetRowExpanded(0, false);
    EXPECT_EQ(Rows(), "1:1,4:1");
    EXPECT_FALSE(A()->RowExpanded(0));
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(G->InstantReadRecordCount(), 2);
    // The area past the last row is none.
    EXPECT_EQ(A()->AreaWidthOfRow(2), 0);

    // A row other than the current one is read and left again: the current record stays.
    A()->SetRowExpanded(0, true);
    ASSERT_TRUE(T->Locate(u"Id"_S, 4, {}));
    EXPECT_EQ(Rows(), "1:1,2:2,3:3,4:1");
    A()->SetRowExpanded(1, false);
    EXPECT_EQ(Rows(), "1:1,2:2,4:1");
    EXPECT_EQ(Current(), 4);
}

TEST_F(TreeAreaFeatureTest, NoAreaWhenTheTableIsNotATree) {
    T->TreeList()->SetActive(false);
    T->First();
    EXPECT_FALSE(A()->Active());
    EXPECT_FALSE(G->TreeArea()->Active());
    EXPECT_EQ(A()->AreaWidth(), 0);
    EXPECT_EQ(A()->AreaWidthOfRow(0), 0);
    EXPECT_FALSE(A()->RowExpanded(0));
    const int count = G->InstantReadRecordCount();
    A()->SetRowExpanded(0, false);  // nothing to collapse
    EXPECT_EQ(G->InstantReadRecordCount(), count);
    EXPECT_FALSE(A()->MouseDown(5, 5, true));
    // A cell keeps its whole rectangle.
    const TRect cell{10, 0, 90, 20};
    EXPECT_EQ(A()->DrawCell(cell), cell);
}

// A host over the tree table that says whether the grid groups; the grid itself is never reached
// while the area is not at work.
class TTreeTableHostVz final : public IDBGridTreeAreaHostVz {
public:
    TTreeTableHostVz(IMemTableVz* Table, bool Grouping) : FTable(Table), FGrouping(Grouping) {}

    [[noreturn]] static void Unreached() { throw std::logic_error("the tree area reached the grid"); }
    TCustomDBAxisGridVz& Control() override { Unreached(); }
    IMemTableVz* MemTable() override { return FTable; }
    bool GroupingWorks() override { return FGrouping; }
    bool RowLines() override { Unreached(); }
    int StdDefaultRowHeight() override { Unreached(); }
    int TopDataOffset() override { Unreached(); }
    int DataColToGridCol(int) override { Unreached(); }
    TColumnVz* FirstVisibleColumn() override { Unreached(); }
    int InstantReadRecordCount() override { Unreached(); }
    bool IsCurrentDataRow(int) override { Unreached(); }
    void InstantReadEnterRow(int) override { Unreached(); }
    void InstantReadLeaveRow() override { Unreached(); }
    void UpdateMemTableRowCount() override { Unreached(); }
    void DataChanged() override { Unreached(); }
    bool RowPanelMode() override { Unreached(); }
    TColumnVz* RowPanelColumnAt(int, int, TRect*) override { Unreached(); }
    int RowPanelLayoutX(int) override { Unreached(); }

private:
    IMemTableVz* FTable;
    bool FGrouping;
};

// Over a tree table the area is at work only while the grid does not group its records; a grouped
// grid or a plain table has no area to paint, press or expand. The current record's own width is
// the table's, grouped or not.
TEST_F(TreeAreaFeatureTest, TheAreaWorksOnlyOverATreeTheGridDoesNotGroup) {
    ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
    const struct {
        bool Tree, Grouping, Active;
        int Width;
    } cases[] = {
        {true, false, true, 2 * TDBGridTreeAreaVz::StepWidth},
        {true, true, false, 2 * TDBGridTreeAreaVz::StepWidth},
        {false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Tree ? "tree" : "plain") + (c.Grouping ? ", grouped" : ""));
        T->TreeList()->SetActive(c.Tree);
        ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
        TDBGridTreeAreaVz area(std::make_unique<TTreeTableHostVz>(T, c.Grouping));
        EXPECT_EQ(area.Active(), c.Active);
        EXPECT_EQ(area.AreaWidth(), c.Width);
        if (c.Active) continue;
        const TRect cell{10, 0, 90, 20};
        EXPECT_EQ(area.DrawCell(cell), cell);
        EXPECT_FALSE(area.MouseDown(15, 5, false));
        EXPECT_EQ(area.AreaWidthOfRow(0), 0);
        EXPECT_FALSE(area.RowExpanded(0));
        area.SetRowExpanded(0, false);
        EXPECT_EQ(T->RecordCount(), 4) << "nothing collapsed";
    }
}

}  // namespace

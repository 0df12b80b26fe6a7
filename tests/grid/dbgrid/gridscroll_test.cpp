// The vertical scroll bar of the data grid: pixels while the memory table's view scrolls by
// pixels, record numbers otherwise; and scrolling the view by a number of pixels.
#include "dbgridfixture.h"

#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/memtable/memtabledatavz.h"
#include "support/input.h"

#include <string>
#include <vector>

namespace {

class GridScroll : public DBGridFixture {
protected:
    void SetUp() override {
        Records = 60;
        DBGridFixture::SetUp();
    }
    struct Bar {
        int Pos, Min, Max, Page;
    };
    Bar Params() {
        Bar b{};
        G->GetVertScrollBarParams(b.Pos, b.Min, b.Max, b.Page);
        return b;
    }
};

TEST_F(GridScroll, ThePixelViewScrollsByPixelsAndStaysInsideTheRows) {
    Show();
    ASSERT_TRUE(G->IsExtendedScrollingActive());
    const Bar b = Params();
    EXPECT_GT(b.Max, 60 * 10) << "the bar counts pixels";
    const int top = G->TopRow();
    G->ScrollDataByPixels(0, 7);
    EXPECT_EQ(G->VertRolStartVisPos(), 7);
    EXPECT_EQ(G->TopRow(), top) << "part of the first row is still in view";
    G->ScrollDataByPixels(0, 3 * G->StdDataRowHeight());
    EXPECT_GT(G->TopRow(), top);
    G->ScrollDataByPixels(0, -100000);
    EXPECT_EQ(G->VertRolStartVisPos(), 0);
    G->ScrollDataByPixels(0, 100000);
    EXPECT_EQ(G->VertRolStartVisPos() + G->VertAxis()->RolClientLen(), G->VertAxis()->RolLen()) << "the end";
    EXPECT_EQ(T->RecNo(), 1) << "scrolling the view leaves the current record";
}

// The view scrolled away from the current record by the wheel: a column sized keeps it there, a
// change to the data that leaves the record where it is (its own edit, posted) brings its row back.
TEST_F(GridScroll, APostedEditBringsTheCurrentRowBackIntoAViewScrolledAway) {
    Show();
    T->SetRecNo(3);
    Application->ProcessMessages();
    const int row = G->Row();
    G->ScrollDataByPixels(0, 100000);
    ASSERT_GT(G->TopRow(), row) << "the current row is out of view";
    // A change of layout is not a move of the data: the view stays where the wheel left it.
    const int top = G->TopRow();
    G->Columns()->Items(0)->SetWidth(G->Columns()->Items(0)->Width() + 10);
    Application->ProcessMessages();
    EXPECT_EQ(G->TopRow(), top);
    T->Edit();
    T->Fields()->Fields(1)->SetAsInteger(-1);
    T->Post();
    Application->ProcessMessages();
    EXPECT_EQ(G->Row(), row);
    EXPECT_EQ(T->RecNo(), 3);
    EXPECT_LE(G->TopRow(), row);
    EXPECT_GE(G->LastFullVisibleRow(), row);
}

// A table that reads its records as the view needs them is asked, before a page down near the end
// of what it has read, for the records of two pages past the top row; a page down far from the end
// asks for none.
TEST_F(GridScroll, APageDownNearTheEndOfTheReadRecordsReadsMoreFirst) {
    Show();
    std::vector<std::string> asked;
    auto* reader = New<TRecordsListNotificatorVz>(Form);
    reader->OnFetchRecords = [&](int Count) {
        asked.push_back(std::to_string(Count) + "@" + std::to_string(G->TopRow()));
        return 0;
    };
    reader->SetDataObject(T->MemTableData());
    auto pageDown = [&] {
        asked.clear();
        sdelka::test::SendKey(G->Handle(), Qt::Key_PageDown);
        Application->ProcessMessages();
    };
    pageDown();
    EXPECT_TRUE(asked.empty()) << asked.front();
    // Far enough down that less than a page is left below the first page.
    T->Last();
    Application->ProcessMessages();
    T->SetRecNo(T->RecordCount() - G->VisibleDataRowCount() - 3);
    Application->ProcessMessages();
    const int top = G->TopRow(), shown = G->VisibleDataRowCount();
    ASSERT_EQ(top, G->Row()) << "the current record heads the view";
    ASSERT_LT(G->RowCount() - top - shown, shown);
    pageDown();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), std::to_string(2 * shown + top - G->RowCount()) + "@" + std::to_string(top));
    EXPECT_EQ(G->Row(), top + shown);
}

TEST_F(GridScroll, WithoutPixelScrollingTheBarMovesRecords) {
    DBGridVzCenter()->UseExtendedScrollingForMemTable = false;
    Show();
    ASSERT_FALSE(G->IsExtendedScrollingActive());
    Bar b = Params();
    const int page = G->VisibleDataRowCount();
    EXPECT_EQ(b.Min, 1);
    EXPECT_EQ(b.Page, page);
    EXPECT_EQ(b.Max, 60 + page - 1);
    EXPECT_EQ(b.Pos, 1);
    struct Step {
        int Code, Pos, RecNo;
    };
    const Step steps[] = {
        {SB_LINEDOWN, 0, 2}, {SB_PAGEDOWN, 0, 2 + page}, {SB_LINEUP, 0, 1 + page}, {SB_THUMBPOSITION, 30, 30},
        {SB_BOTTOM, 0, 60},  {SB_PAGEUP, 0, 60 - page},  {SB_TOP, 0, 1},
    };
    for (const Step& s : steps) {
        G->Perform(WM_VSCROLL, static_cast<WPARAM>(s.Code | (s.Pos << 16)));
        EXPECT_EQ(T->RecNo(), s.RecNo) << "code " << s.Code;
        EXPECT_EQ(Params().Pos, s.RecNo);
    }
}

// Over the data link's rows (not the in-memory table's view) the bar shown follows the record
// after jumps that refill the whole buffer, not only after scrolls within it.
TEST_F(GridScroll, TheShownBarFollowsJumpsOverTheDataLinksRows) {
    G->SetTryUseMemTableInt(false);
    Show();
    struct Jump {
        void (*Go)(TDataSet*);
        int RecNo;
    };
    const Jump jumps[] = {{[](TDataSet* D) { D->Last(); }, 60},
                          {[](TDataSet* D) { D->First(); }, 1},
                          {[](TDataSet* D) { D->MoveBy(40); }, 41}};
    for (const Jump& j : jumps) {
        j.Go(T);
        Application->ProcessMessages();
        int pos = 0, mn = 0, mx = 0, page = 0;
        G->VertScrollBar()->GetScrollBarParams(pos, mn, mx, page);
        EXPECT_EQ(T->RecNo(), j.RecNo);
        EXPECT_EQ(pos, j.RecNo);
    }
}

// Over the data link's rows the link holds as many records as the grid shows whole between the
// titles with the filter row and the footers with the line above them: after Ctrl+End the last
// record stands in the last row shown, and Ctrl+PgUp goes to the first row shown without moving the
// view.
TEST_F(GridScroll, TheDataLinksBufferHoldsTheRowsShown) {
    G->SetTryUseMemTableInt(false);
    G->STFilter()->SetLocation(stflUnderTitleFilterVz);
    Show();
    G->SetFocus();
    Application->ProcessMessages();
    const struct {
        bool FilterRow;
        int Footers;
    } cases[] = {{false, 0}, {true, 0}, {false, 1}, {true, 1}, {true, 2}, {false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.FilterRow ? "filter row, " : "no filter row, ") + std::to_string(c.Footers) +
                     " footers");
        G->STFilter()->SetVisible(c.FilterRow);
        G->SetFooterRowCount(c.Footers);
        T->First();
        Application->ProcessMessages();
        ASSERT_EQ(G->FilterRowCount(), c.FilterRow ? 1 : 0);
        sdelka::test::SendKey(G->Handle(), Qt::Key_End, Qt::ControlModifier);
        Application->ProcessMessages();
        ASSERT_EQ(T->RecNo(), 60);
        const int shown = G->VisibleDataRowCount();
        EXPECT_EQ(G->DataLink()->RecordCount(), shown);
        const int top = G->TopRow();
        EXPECT_EQ(top, G->TopDataOffset());
        EXPECT_EQ(G->Row(), top + shown - 1);
        sdelka::test::SendKey(G->Handle(), Qt::Key_PageUp, Qt::ControlModifier);
        Application->ProcessMessages();
        EXPECT_EQ(T->RecNo(), 60 - shown + 1);
        EXPECT_EQ(G->TopRow(), top) << "the view stays";
        EXPECT_EQ(G->Row(), top);
    }
}

}  // namespace

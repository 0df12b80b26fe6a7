// Dragging records by the indicator: the insertion line follows the pointer, the release moves the
// record (or the marked records) there, a cancel or a refusing handler moves nothing.
#include "dbgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"
#include "grid/base/dragwinvz.h"
#include "support/input.h"

namespace {

using sdelka::test::SendMouse;

class RecordDrag : public DBGridFixture {
protected:
    void SetUp() override {
        Records = 12;
        DBGridFixture::SetUp();
        Customise(G);
        G->SetOptions(G->Options() + dgMultiSelect - dgEditing);
        G->SetOptionsVz(G->OptionsVz() + dghRecordMoving);
        Show();
        W = G->Handle();
    }
    QPoint Indicator(int DataRow) {
        const TRect r = G->CellRect(0, G->DataRowToGridRow(DataRow));
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void MoveTo(QPoint P) {
        sdelka::test::SendHeldMove(G, P, Qt::LeftButton, Qt::NoModifier);
    }
    void Drag(int From, int To, bool Release = true) {
        SendMouse(G, QEvent::MouseButtonPress, Indicator(From));
        MoveTo(Indicator(To) + QPoint(0, 1));
        MoveTo(Indicator(To));
        if (Release) SendMouse(G, QEvent::MouseButtonRelease, Indicator(To));
    }
    // The records in the table's order, by their first value / 10: "0 2 3 1 4 ...".
    std::string Order() {
        std::string s;
        const TBookmark back = T->Bookmark();
        T->DisableControls();
        for (T->First(); !T->Eof(); T->Next()) s += (s.empty() ? "" : " ") + std::to_string(T->Fields()->Fields(0)->AsInteger() / 10);
        T->GotoBookmark(back);
        T->EnableControls();
        return s;
    }
    QWidget* W = nullptr;
};

TEST_F(RecordDrag, TheLineShowsWhereTheRecordGoesAndTheReleaseMovesItThere) {
    SendMouse(G, QEvent::MouseButtonPress, Indicator(1));
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsRowMoving);
    MoveTo(Indicator(4));
    TGridMoveLineVz* line = GetGridMoveLine();
    ASSERT_TRUE(line->Visible());
    EXPECT_FALSE(line->IsVert());
    // Going down, the line stands under the drop row.
    const int rowBottom = G->ClientToScreen(TPoint(0, G->CellRect(0, G->DataRowToGridRow(4)).Bottom)).Y;
    EXPECT_EQ(line->Top() + 4, rowBottom);
    SendMouse(G, QEvent::MouseButtonRelease, Indicator(4));
    EXPECT_FALSE(line->Visible());
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_EQ(Order(), "0 2 3 4 1 5 6 7 8 9 10 11");
    EXPECT_EQ(G->SelectedRows()->Count(), 0) << "a drag marks nothing";

    // Going up, the record goes above the drop row.
    Drag(5, 0);
    EXPECT_EQ(Order(), "5 0 2 3 4 1 6 7 8 9 10 11");
    // A drop on its own row moves nothing.
    Drag(3, 3);
    EXPECT_EQ(Order(), "5 0 2 3 4 1 6 7 8 9 10 11");
}

TEST_F(RecordDrag, ACancelledDragOrARefusingHandlerMovesNothing) {
    Drag(2, 6, false);
    G->CancelMode();
    EXPECT_FALSE(GetGridMoveLine()->Visible());
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    SendMouse(G, QEvent::MouseButtonRelease, Indicator(6));
    EXPECT_EQ(Order(), "0 1 2 3 4 5 6 7 8 9 10 11");

    // The application's handler answers where records may go; the line never reaches a refused place.
    std::vector<int> asked;
    G->OnMoveRecords = [&](TObject*, TBMListVz*, int ToRecNo, int TreeLevel, bool CheckOnly) {
        if (CheckOnly) asked.push_back(ToRecNo);
        EXPECT_EQ(TreeLevel, -1);
        return ToRecNo != 7;
    };
    Drag(2, 6);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), 7) << "the record number of the drop row";
    EXPECT_EQ(Order(), "0 1 2 3 4 5 6 7 8 9 10 11") << "refused: nothing moves";
}

TEST_F(RecordDrag, MarkedRecordsGoTogetherAndOnlyFromOneOfThem) {
    for (int r : {6, 8}) {
        T->SetRecNo(r + 1);
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    T->First();
    // A press on an unmarked record marks, as without dragging.
    SendMouse(G, QEvent::MouseButtonPress, Indicator(3));
    EXPECT_NE(TDBGridVzTestAccess::MouseState(G), dgsRowMoving);
    SendMouse(G, QEvent::MouseButtonRelease, Indicator(3));
    for (int r : {6, 8}) {
        T->SetRecNo(r + 1);
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    T->SetRecNo(4);
    G->SelectedRows()->SetCurrentRowSelected(false);
    ASSERT_EQ(G->SelectedRows()->Count(), 2);
    Drag(8, 1);
    EXPECT_EQ(Order(), "0 6 8 1 2 3 4 5 7 9 10 11");
    EXPECT_EQ(G->SelectedRows()->Count(), 2) << "the moved records stay marked";
}

// What moves is what the drag took when it began: records a program marks while one unmarked record
// is dragged stay where they are, and keep their marks.
TEST_F(RecordDrag, RecordsMarkedByAProgramDuringADragOfOneStayPut) {
    std::vector<TBookmark> others;
    for (int r : {7, 9}) {
        T->SetRecNo(r + 1);
        others.push_back(T->Bookmark());
    }
    T->First();
    Drag(1, 4, false);
    ASSERT_EQ(TDBGridVzTestAccess::MouseState(G), dgsRowMoving);
    for (const TBookmark& b : others) G->SelectedRows()->AppendItem(b);
    ASSERT_EQ(G->SelectedRows()->Count(), 2);
    SendMouse(G, QEvent::MouseButtonRelease, Indicator(4));
    EXPECT_EQ(Order(), "0 2 3 4 1 5 6 7 8 9 10 11");
    EXPECT_EQ(G->SelectedRows()->Count(), 2);
}

// The strip above the titles (the grouping panel here) is no part of the rows: a drag over it is
// above the data, so the view scrolls and the record goes above the row that came in, not to the
// first record of the table, which the scrolled view does not show.
class RecordDragBelowPanels : public DBGridFixture {
protected:
    void SetUp() override {
        Records = 40;
        DBGridFixture::SetUp();
        Customise(G);
        G->SetOptions(G->Options() - dgEditing);
        G->SetOptionsVz(G->OptionsVz() + dghRecordMoving);
        G->DataGrouping()->SetGroupPanelVisible(true);
        Show();
    }
    QPoint Indicator(int DataRow) {
        const TRect r = G->CellRect(0, G->DataRowToGridRow(DataRow));
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    int FirstOfTable() {
        T->First();
        return T->Fields()->Fields(0)->AsInteger() / 10;
    }
};

TEST_F(RecordDragBelowPanels, ADragOverTheStripAboveTheTitlesScrollsAsAboveTheRows) {
    const int indent = G->OutBoundaryData()->TopIndent();
    ASSERT_GT(indent, 0) << "the grouping panel takes the grid's top margin";
    G->SetTopRow(G->DataRowToGridRow(20));
    Application->ProcessMessages();
    const int top = G->TopRow();
    ASSERT_GT(top, G->TopDataOffset());
    const int from = top - G->TopDataOffset() + 3;
    sdelka::test::SendMouse(G, QEvent::MouseButtonPress, Indicator(from));
    ASSERT_EQ(TDBGridVzTestAccess::MouseState(G), dgsRowMoving);
    // Over the title row and over the panel: both above the data.
    const QPoint title(Indicator(from).x(), (G->CellRect(0, 0).Top + G->CellRect(0, 0).Bottom) / 2);
    const QPoint panel(Indicator(from).x(), indent / 2);
    ASSERT_LT(title.y(), G->CellRect(0, top).Top);
    sdelka::test::SendHeldMove(G, title, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(G->TopRow(), top - 1);
    sdelka::test::SendHeldMove(G, panel, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(G->TopRow(), top - 2);
    sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, panel);
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_EQ(FirstOfTable(), 0) << "the first record stays first";
    // The dragged record now stands just above the row that came in last.
    T->SetRecNo(top - G->TopDataOffset() - 1);
    EXPECT_EQ(T->Fields()->Fields(0)->AsInteger() / 10, from);
}

}  // namespace

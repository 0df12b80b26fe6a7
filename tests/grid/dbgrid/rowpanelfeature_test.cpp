// The row panels object driven on its own, over a data grid that has no window: the hit tests inside
// a panel, the layout pass keeping the current column on a shown one, and the cursor keys stepping
// cell to cell, leaving the record to the grid only past the panel's edge.
#include "rowpanelfixture.h"
#include "grid/dbgrid/rowpanelvz.h"

namespace {

class RowPanelsObject : public RowPanelFixture {
protected:
    void SetUp() override {
        RowPanelFixture::SetUp();
        // C0 two lines high at the left; line 0: C1 (50), C2 (60); line 1: C3 (30), C4 (70), which
        // ends left of C2's end; the rest hidden out of the way on line 3.
        Place(0, 40, 0, 2);
        Place(1, 50, 0, 1);
        Place(2, 60, 0, 1);
        Place(3, 30, 1, 1);
        Place(4, 70, 1, 1);
        for (int i = 5; i < 10; ++i) Place(i, 10, 3, 1, false);
        G->RowPanel()->SetActive(true);
        ASSERT_FALSE(G->HandleAllocated());
        P = G->RowPanels();
    }
    TDBGridRowPanelsVz* P = nullptr;
};

TEST_F(RowPanelsObject, HitTestsFindTheCellUnderAPointOfThePanel) {
    const int l = G->GridLineWidth();
    const int p = G->InRowPanelLineHeight() + l;  // the line pitch
    ASSERT_EQ(P->GridMasterCellWidth(), 152);     // C2: 92 + 60
    ASSERT_EQ(P->GridMasterCellHeight(), 2 * p - l);
    // A point on a cell's right or bottom line belongs to the cell only when the lines count.
    const struct {
        int X, Y;
        int Column, Bare;  // with the lines counted and without them; -1: none
    } cases[] = {
        {0, 0, 0, 0},       {40, 0, 0, -1},                        // C0's right line
        {20, 2 * p - l - 1, 0, 0},                                 // C0 covers both lines
        {41, 0, 1, 1},      {90, 0, 1, 1},   {91, 0, 1, -1},       // C1's right line
        {41, p - l, 1, -1},                                        // C1's bottom line
        {92, 0, 2, 2},      {152, 0, 2, -1}, {153, 0, -1, -1},     // past the panel
        {41, p, 3, 3},      {71, p, 3, -1},  {72, p, 4, 4},        {142, p, 4, -1},
        {143, p, -1, -1},                                          // under C2's end, past C4: nothing
    };
    for (const auto& c : cases) {
        const TPoint at(c.X, c.Y);
        for (bool lines : {false, true}) {
            TRect r(1, 1, 2, 2);
            TColumnVz* found = P->GetCellRectInRowPanelAtPos(at, r, lines);
            ASSERT_EQ(found ? found->Index() : -1, lines ? c.Column : c.Bare) << c.X << "," << c.Y << " lines " << lines;
            if (!found) {
                EXPECT_EQ(r, TRect()) << "no column: an empty rectangle";
                continue;
            }
            const TColumnVzInRowPanelPlacement& q = found->RowPlacement();
            const TRect cell(q.Left, q.Top, q.Left + q.Width, q.Top + q.Height);
            EXPECT_EQ(r, lines ? TRect(cell.Left, cell.Top, cell.Right + l, cell.Bottom + l) : cell) << c.X << "," << c.Y;
        }
        // The title-type hit test finds the same cells; the grid's member is the object's.
        TColumnVz* title = P->GetColumnInRowPanelAtPos(at, true);
        EXPECT_EQ(title ? title->Index() : -1, c.Column) << c.X << "," << c.Y;
        EXPECT_EQ(G->GetColumnInRowPanelAtPos(at, true), title);
    }
}

// A hidden column takes no room: where it stands, the shown column that starts at the same place
// is found, not the hidden one (its lines would otherwise cover the shown one's first pixels).
TEST_F(RowPanelsObject, AHiddenColumnIsNotFoundWhereAShownOneStarts) {
    Place(1, 50, 0, 1, false);
    const int left = Col(2)->RowPlacement().Left;
    ASSERT_EQ(Col(1)->RowPlacement().Left, left) << "the hidden column stands where C2 starts";
    for (bool title : {true, false})
        EXPECT_EQ(P->GetColumnInRowPanelAtPos(TPoint(left, 0), title), Col(2)) << "title " << title;
    TRect r;
    EXPECT_EQ(P->GetCellRectInRowPanelAtPos(TPoint(left, 0), r, true), Col(2));
}

// Right to left a panel is painted mirrored and the hit test takes a point from the panel's left
// edge on the screen: it mirrors the point across the panel (the master cell and its column line)
// into the layout itself, title-type and data cells alike; the cell rectangle found comes back in
// the layout's reading, as the column's placement has it.
TEST_F(RowPanelsObject, RightToLeftTheHitTestMirrorsThePointItself) {
    G->SetBiDiMode(bdRightToLeft);
    ASSERT_TRUE(G->UseRightToLeftAlignment());
    const int l = G->GridLineWidth();
    const int p = G->InRowPanelLineHeight() + l;
    const int w = P->GridMasterCellWidth() + l;  // the panel column's width
    // Layout x (as in the left-to-right table) and the column found there.
    const struct {
        int X, Y, Column;
    } cases[] = {
        {0, 0, 0}, {40, 0, 0}, {41, 0, 1}, {91, 0, 1}, {92, 0, 2}, {152, 0, 2}, {41, p, 3}, {72, p, 4}, {143, p, -1},
    };
    for (const auto& c : cases) {
        const TPoint shown(w - 1 - c.X, c.Y);
        for (bool title : {true, false}) {
            TColumnVz* found = P->GetColumnInRowPanelAtPos(shown, title);
            EXPECT_EQ(found ? found->Index() : -1, c.Column) << c.X << "," << c.Y << " title " << title;
            EXPECT_EQ(G->GetColumnInRowPanelAtPos(shown, title), found);
        }
        for (bool lines : {false, true}) {
            // Away from the lines, so that a point is in a cell whether they count or not.
            if (c.X == 40 || c.X == 91 || c.X == 152) continue;
            TRect r(1, 1, 2, 2);
            TColumnVz* found = P->GetCellRectInRowPanelAtPos(shown, r, lines);
            EXPECT_EQ(found ? found->Index() : -1, c.Column) << c.X << "," << c.Y << " lines " << lines;
            EXPECT_EQ(G->GetCellRectInRowPanelAtPos(shown, r, lines), found);
            if (!found) continue;
            const TColumnVzInRowPanelPlacement& q = found->RowPlacement();
            const TRect cell(q.Left, q.Top, q.Left + q.Width, q.Top + q.Height);
            EXPECT_EQ(r, lines ? TRect(cell.Left, cell.Top, cell.Right + l, cell.Bottom + l) : cell) << c.X << "," << c.Y;
        }
    }
    EXPECT_EQ(P->GetColumnInRowPanelAtPos(TPoint(-1, 0), true), nullptr) << "left of the panel's screen edge";
}

TEST_F(RowPanelsObject, ALayoutPassMakesOnePanelColumnAndKeepsTheCurrentCellOnAShownColumn) {
    const int l = G->GridLineWidth();
    EXPECT_EQ(G->ColCount(), G->IndicatorOffset() + 1);
    EXPECT_EQ(G->ColWidths(G->IndicatorOffset()), P->GridMasterCellWidth() + l);
    EXPECT_EQ(G->RowHeights(G->TopDataOffset()), P->GridMasterCellHeight() + l);
    // A hidden current column hands the panel's current cell to the next shown column, or to the
    // one before when none follows.
    const struct {
        int Current, Hidden, Want;
    } cases[] = {{2, 2, 3}, {4, 4, 3}, {1, 3, 1}};
    for (const auto& c : cases) {
        G->SetSelectedIndex(c.Current);
        ASSERT_EQ(G->SelectedIndex(), c.Current);
        Col(c.Hidden)->SetVisible(false);
        EXPECT_EQ(G->SelectedIndex(), c.Want) << "hiding " << c.Hidden;
        EXPECT_EQ(P->InRowPanelCol(), c.Want);
        Col(c.Hidden)->SetVisible(true);
    }
}

TEST_F(RowPanelsObject, CursorKeysStepCellToCellAndLeaveTheRecordOnlyPastThePanelsEdge) {
    G->RowPanel()->SetNavKeysNavigationType(rpntCellToCellVz);
    int steps = 0;
    // The record step the grid hands in: one record on, or back, as the key would go.
    int dir = 0;
    auto step = [&] {
        ++steps;
        if (dir > 0) T->Next();
        else T->Prior();
    };
    const struct {
        int Record, From, Key, Want, WantRecord;
        bool Steps;
    } cases[] = {
        {1, 0, VK_RIGHT, 1, 1, false},
        {1, 2, VK_RIGHT, 2, 1, false},  // the line's end: no wrap
        {1, 4, VK_LEFT, 3, 1, false},
        {1, 3, VK_LEFT, 3, 1, false},   // C0 is left of it but on no line of C3's top
        {1, 1, VK_DOWN, 3, 1, false},
        {1, 2, VK_DOWN, 4, 1, false},
        {1, 3, VK_DOWN, 1, 2, true},    // below the panel: the next record's top cell over C3
        {1, 1, VK_UP, 3, 0, true},      // above it: the previous record's bottom cell under C1
        {2, 0, VK_DOWN, 0, 3, true},
    };
    for (const auto& c : cases) {
        T->SetRecNo(c.Record + 1);
        G->SetSelectedIndex(c.From);
        steps = 0;
        dir = c.Key == VK_DOWN ? 1 : -1;
        EXPECT_TRUE(P->RowPanelNavKeyDown(Word(c.Key), TShiftState(), step)) << c.From << " key " << c.Key;
        EXPECT_EQ(G->SelectedIndex(), c.Want) << c.From << " key " << c.Key;
        EXPECT_EQ(T->RecNo() - 1, c.WantRecord) << c.From << " key " << c.Key;
        EXPECT_EQ(steps, c.Steps ? 1 : 0) << c.From << " key " << c.Key;
    }
    // A step that moves nothing (the first record) leaves the cell where it was.
    T->First();
    G->SetSelectedIndex(1);
    dir = -1;
    P->RowPanelNavKeyDown(VK_UP, TShiftState(), step);
    EXPECT_EQ(G->SelectedIndex(), 1);
    EXPECT_EQ(T->RecNo(), 1);
    // Row to row, the keys are not the panels'.
    G->RowPanel()->SetNavKeysNavigationType(rpntRowToRowVz);
    steps = 0;
    EXPECT_FALSE(P->RowPanelNavKeyDown(VK_RIGHT, TShiftState(), step));
    EXPECT_EQ(steps, 0);
}

}  // namespace

// The floating title of a column being moved: where the window and its arrow stand after the
// animations (also with no animation time), and what it paints: the title and the badge counting
// the columns moved together.
#include "dbgridfixture.h"
#include "grid/dbgrid/columnsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/titledragwinvz.h"
#include "tests/support/input.h"
#include "tests/support/testutil.h"

#include <QColor>

namespace {

class TitleDragWin : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        G->SetOptions(G->Options() + dgMultiSelect);
        Show();
        Win = TDBGridTitleDragWin::GetTitleDragWin();
        Style = DBGridVzDefaultStyle();
    }
    void TearDown() override {
        if (Win->Visible()) Win->Hide();
        DBGridFixture::TearDown();
    }
    // Dark pixels (the frame colour or darker) in the rectangle.
    static int Dark(const QImage& Img, const TRect& R) {
        int n = 0;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x)
                if (QColor(Img.pixel(x, y)).lightness() < 110) ++n;
        return n;
    }

    TDBGridTitleDragWin* Win = nullptr;
    TDBGridVzStyle* Style = nullptr;
};

TEST_F(TitleDragWin, EndsWhereTheGridAsksWithOrWithoutAnimation) {
    EXPECT_EQ(TDBGridTitleDragWin::GetTitleDragWin(), Win);  // one window for the process
    for (unsigned time : {0u, 40u}) {
        Style->SetTitleStartColumnMovingAnimationTime(time);
        Style->SetTitleFinishColumnMovingAnimationTime(time);
        TColumnTitleVz* title = G->Columns()->Items(2)->Title();
        Win->StartShowAnimated(title, TRect{100, 100, 164, 120}, TPoint{300, 200}, 80, 22, 320, 30);
        EXPECT_TRUE(Win->Visible()) << time;
        EXPECT_EQ(Win->BoundsRect(), (TRect{300, 200, 380, 222})) << time;
        EXPECT_EQ(Win->AlphaBlendValue(), 255) << time;
        EXPECT_EQ(Win->DrawObject(), title);
        // The arrow stands just under the window at the insertion point, as long as the window.
        TDBGridMovePointVz* arrow = Win->MovePoint();
        EXPECT_TRUE(arrow->Visible());
        EXPECT_EQ(arrow->Left(), 317);
        EXPECT_EQ(arrow->Top(), 222);
        EXPECT_EQ(arrow->Height(), 35);

        Win->SetBounds(340, 200, 80, 22, 360, 30);
        EXPECT_EQ(Win->Left(), 340);
        EXPECT_EQ(arrow->Left(), 357);

        Win->HideAnimated(TRect{400, 100, 464, 120});
        EXPECT_FALSE(Win->Visible()) << time;
        EXPECT_FALSE(arrow->Visible()) << time;
        EXPECT_EQ(Win->AlphaBlendValue(), 255) << time;
    }
    // The arrow's head is 7, 5, 3 and 1 pixels wide, its stem one pixel down to the bottom.
    const std::vector<TRect> shape = Win->MovePoint()->PointShape();
    ASSERT_EQ(shape.size(), 5u);
    EXPECT_EQ(shape[0], (TRect{0, 0, 7, 1}));
    EXPECT_EQ(shape[3], (TRect{3, 3, 4, 4}));
    EXPECT_EQ(shape[4], (TRect{3, 4, 4, Win->MovePoint()->Height()}));
}

TEST_F(TitleDragWin, PaintsTheTitleAndCountsTheColumnsMovedTogether) {
    Style->SetTitleStartColumnMovingAnimationTime(0);
    G->Columns()->Items(2)->Title()->SetCaption(u"Сумма"_S);
    Win->StartShow(G->Columns()->Items(2)->Title(), TPoint{200, 200}, 90, 24, 210, 20);
    const QImage plain = Win->Handle()->grab().toImage();
    Save(plain, "titledrag-plain.png");
    const TRect badge{60, 2, 88, 16};
    const int inkWithout = Dark(plain, badge);
    // The caption is written inside the frame.
    EXPECT_GT(Dark(plain, TRect{4, 4, 60, 20}), 10);

    G->Selection()->Columns()->Select(G->Columns()->Items(1), true);
    G->Selection()->Columns()->Select(G->Columns()->Items(2), true);
    G->Selection()->Columns()->Select(G->Columns()->Items(3), true);
    ASSERT_EQ(G->Selection()->Columns()->Count(), 3);
    Win->Invalidate();
    const QImage badged = Win->Handle()->grab().toImage();
    Save(badged, "titledrag-badge.png");
    EXPECT_GT(Dark(badged, badge), inkWithout + 10);
}

// Under multi-level titles the floating title shows the column's own leaf caption, as a plain
// title of that caption would look, not the whole path of captions.
TEST_F(TitleDragWin, AMultiLevelTitleFloatsWithItsLeafCaption) {
    Style->SetTitleStartColumnMovingAnimationTime(0);
    TColumnVz* c = G->Columns()->Items(2);
    auto shot = [&] {
        Win->StartShow(c->Title(), TPoint{200, 200}, 90, 24, 210, 20);
        Win->Invalidate();
        const QImage img = Win->Handle()->grab().toImage();
        Win->Hide();
        return img;
    };
    c->Title()->SetCaption(u"Кол-во"_S);
    const QImage plain = shot();
    G->SetUseMultiTitle(true);
    c->Title()->SetCaption(u"Выработка|Кол-во"_S);
    Application->ProcessMessages();
    const QImage multi = shot();
    Save(multi, "titledrag-multi.png");
    EXPECT_EQ(multi, plain);
}

TEST_F(TitleDragWin, AColumnMovedByItsTitleKeepsTheArrowHeadUnderTheWindow) {
    Style->SetTitleStartColumnMovingAnimationTime(0);
    Style->SetTitleFinishColumnMovingAnimationTime(0);
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
    const TRect from = G->CellRect(G->DataColToGridCol(1), 0), to = G->CellRect(G->DataColToGridCol(4), 0);
    const int width = G->Columns()->Items(1)->Width();
    auto screenX = [&](int X) { return G->ClientToScreen(TPoint(X, 0)).X; };
    // Grabbed at an offset and dropped into the left half of column 4: the insertion point is
    // column 4's left edge. The window follows the pointer at the grab offset unless one of its
    // frame lines comes within 4 pixels of that point; then the line stands 4 pixels clear of it.
    struct Case {
        int Grab, Pointer;  // offsets from the title's and column 4's left edges
        int Left;           // the window's left edge from column 4's left edge
    };
    // (Grabbed at least 8 pixels inside the title: nearer its border a press sizes the column.)
    const Case cases[] = {
        {10, 25, 15},                       // well inside: no nudge
        {10, 11, -4},                       // the left frame line 1 pixel right of the point
        {10, 8, -4},                        // 2 pixels left of it
        {width - 10, -7, 4 - (width - 1)},  // the right frame line 2 pixels right of it
    };
    for (const Case& c : cases) {
        const QPoint press(from.Left + c.Grab, from.Top + 4), target(to.Left + c.Pointer, to.Top + 4);
        sdelka::test::SendMouse(G, QEvent::MouseButtonPress, press);
        for (const QPoint p : {QPoint(press.x() + 10, press.y()), target}) {
            sdelka::test::SendHeldMove(G, p, Qt::LeftButton, Qt::NoModifier);
        }
        sdelka::test::Wait(150);  // the grid's timer follows the pointer while a column moves
        ASSERT_TRUE(Win->Visible()) << c.Grab << ' ' << c.Pointer;
        EXPECT_EQ(Win->MovePointPos(), screenX(to.Left)) << c.Grab << ' ' << c.Pointer;
        EXPECT_EQ(Win->Left(), screenX(to.Left + c.Left)) << c.Grab << ' ' << c.Pointer;
        EXPECT_EQ(Win->MovePoint()->Left(), screenX(to.Left) - 3);
        sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, target);
        EXPECT_FALSE(Win->Visible());
    }
}

// The floating title is the process's window and outlives the grid: when the grid or the moved
// column goes in the middle of a move the title hides at once and the window keeps no pointer into
// the grid; a column that goes ends the move, and the release drops nothing.
TEST_F(TitleDragWin, AGridOrColumnFreedMidMoveTakesTheFloatingTitleDown) {
    Style->SetTitleStartColumnMovingAnimationTime(0);
    Style->SetTitleFinishColumnMovingAnimationTime(0);
    enum Freed { Grid, MovedColumn, OtherColumn };
    for (Freed freed : {Grid, MovedColumn, OtherColumn}) {
        if (!G) {
            G = MakeGrid(u"Grid2"_S);
            Customise(G);
            Application->ProcessMessages();
        }
        G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
        const TRect from = G->CellRect(G->DataColToGridCol(1), 0), to = G->CellRect(G->DataColToGridCol(4), 0);
        const QPoint press(from.Left + 10, from.Top + 4), target(to.Left + 20, to.Top + 4);
        sdelka::test::SendMouse(G, QEvent::MouseButtonPress, press);
        for (const QPoint p : {QPoint(press.x() + 10, press.y()), target})
            sdelka::test::SendHeldMove(G, p, Qt::LeftButton, Qt::NoModifier);
        sdelka::test::Wait(100);
        ASSERT_TRUE(Win->Visible()) << freed;
        ASSERT_EQ(Win->DrawObject(), G->Columns()->Items(1)->Title()) << freed;
        if (freed == Grid) {
            FreeAndNil(G);
        } else {
            G->Columns()->Items(freed == MovedColumn ? 1 : 6)->Free();
            EXPECT_NE(G->GridState(), gsColMovingVz) << freed;
        }
        EXPECT_FALSE(Win->Visible()) << freed;
        EXPECT_FALSE(Win->MovePoint()->Visible()) << freed;
        EXPECT_EQ(Win->DrawObject(), nullptr) << freed;
        Application->ProcessMessages();
        if (!G) continue;
        // The release after it moves no column.
        const std::vector<String> before = [&] {
            std::vector<String> names;
            for (int i = 0; i < G->Columns()->Count(); ++i) names.push_back(G->Columns()->Items(i)->FieldName());
            return names;
        }();
        sdelka::test::SendHeldMove(G, QPoint(target.x() + 30, target.y()), Qt::LeftButton, Qt::NoModifier);
        sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, QPoint(target.x() + 30, target.y()));
        EXPECT_FALSE(Win->Visible()) << freed;
        for (int i = 0; i < G->Columns()->Count(); ++i)
            EXPECT_EQ(G->Columns()->Items(i)->FieldName(), before[size_t(i)]) << freed << ' ' << i;
    }
}

// A grid taken off the screen or disabled mid-move gets no release: the move ends there and then,
// the floating title (a stay-on-top window of its own) goes with it instead of staying over
// every window, and the grid, back on the screen, moves no column on the release that follows.
TEST_F(TitleDragWin, AGridTakenOffTheScreenMidMoveEndsTheMoveAndTheFloatingTitle) {
    Style->SetTitleStartColumnMovingAnimationTime(0);
    Style->SetTitleFinishColumnMovingAnimationTime(0);
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
    const struct {
        const char* Name;
        std::function<void()> Off, On;
    } cases[] = {
        {"form hidden", [&] { Form->Hide(); }, [&] { Form->Show(); }},
        {"grid hidden", [&] { G->SetVisible(false); }, [&] { G->SetVisible(true); }},
        {"grid disabled", [&] { G->SetEnabled(false); }, [&] { G->SetEnabled(true); }},
        {"grid out of its form", [&] { G->SetParent(nullptr); }, [&] { G->SetParent(Form); }},
    };
    auto names = [&] {
        std::vector<String> r;
        for (int i = 0; i < G->Columns()->Count(); ++i) r.push_back(G->Columns()->Items(i)->FieldName());
        return r;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Application->ProcessMessages();
        const std::vector<String> before = names();
        const TRect from = G->CellRect(G->DataColToGridCol(1), 0), to = G->CellRect(G->DataColToGridCol(4), 0);
        const QPoint press(from.Left + 10, from.Top + 4), target(to.Left + 20, to.Top + 4);
        sdelka::test::SendMouse(G, QEvent::MouseButtonPress, press);
        for (const QPoint p : {QPoint(press.x() + 10, press.y()), target})
            sdelka::test::SendHeldMove(G, p, Qt::LeftButton, Qt::NoModifier);
        ASSERT_TRUE(Win->Visible());
        c.Off();
        EXPECT_FALSE(Win->Visible());
        EXPECT_FALSE(Win->MovePoint()->Visible());
        EXPECT_EQ(Win->DrawObject(), nullptr);
        EXPECT_NE(G->GridState(), gsColMovingVz);
        c.On();
        Application->ProcessMessages();
        sdelka::test::SendHeldMove(G, QPoint(target.x() + 30, target.y()), Qt::LeftButton, Qt::NoModifier);
        sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, QPoint(target.x() + 30, target.y()));
        EXPECT_FALSE(Win->Visible());
        EXPECT_EQ(names(), before);
    }
}

// The title drag's own rules, without a window: the insertion point never leaves the scrolling
// area (a drop before a frozen column or after a pinned one shows at the area's edge), a window
// narrower than 9 pixels is never nudged, and the dropped title flies into the side of the
// destination cell the column moves to.
TEST(TitleDragPlace, KeepsTheInsertionPointInTheScrollingAreaAndClearOfTheFrame) {
    struct Case {
        const char* Name;
        TRect Dest;
        bool After;
        int Width, Pointer, Grab;
        int MarkerX, Left;
    };
    // Titles 20 pixels high at y = 30; the scrolling area from x = 50 to x = 300.
    const Case cases[] = {
        {"inside", {100, 30, 160, 50}, false, 60, 200, 10, 100, 190},
        {"past the last", {100, 30, 160, 50}, true, 60, 200, 10, 160, 190},
        {"before a frozen column", {10, 30, 50, 50}, false, 60, 200, 10, 50, 190},
        {"after a pinned column", {320, 30, 380, 50}, true, 60, 200, 10, 300, 190},
        {"left frame near", {100, 30, 160, 50}, false, 60, 112, 10, 100, 96},
        {"right frame near", {100, 30, 160, 50}, false, 60, 50, 10, 100, 45},
        {"narrow, not nudged", {100, 30, 160, 50}, false, 8, 112, 10, 100, 102},
    };
    for (const Case& c : cases) {
        TDBGridTitleDragVz::TMoveVz m;
        m.SourceCell = TRect{200, 30, 260, 50};
        m.DestCell = c.Dest;
        m.After = c.After;
        m.ColumnWidth = c.Width;
        m.ScrollLeft = 50;
        m.ScrollRight = 300;
        m.PointerX = c.Pointer;
        m.GrabOffset = c.Grab;
        m.ClientHeight = 230;
        const TDBGridTitleDragVz::TPlaceVz p = TDBGridTitleDragVz::Place(m);
        EXPECT_EQ(p.MarkerX, c.MarkerX) << c.Name;
        EXPECT_EQ(p.WindowPos, (TPoint{c.Left, 30 - 20 - 5})) << c.Name;
        EXPECT_EQ(p.MarkerSize, 200) << c.Name;
    }
    EXPECT_EQ(TDBGridTitleDragVz::DropRect(TRect{100, 30, 160, 50}, 40, true), (TRect{120, 30, 160, 50}));
    EXPECT_EQ(TDBGridTitleDragVz::DropRect(TRect{100, 30, 160, 50}, 40, false), (TRect{100, 30, 140, 50}));
}

// A move that turns into a drop into the grouping panel hides the title at once; the next move
// flies a title out of its cell again.
TEST_F(TitleDragWin, ACancelledMoveHidesTheTitleAndTheNextStartsAfresh) {
    Style->SetTitleStartColumnMovingAnimationTime(0);
    Style->SetTitleFinishColumnMovingAnimationTime(0);
    TDBGridTitleDragVz drag(G);
    TDBGridTitleDragVz::TMoveVz m;
    m.SourceCell = G->CellRect(G->DataColToGridCol(1), 0);
    m.DestCell = G->CellRect(G->DataColToGridCol(3), 0);
    m.ColumnWidth = G->Columns()->Items(1)->Width();
    m.ScrollLeft = 0;
    m.ScrollRight = G->ClientWidth();
    m.PointerX = m.DestCell.Left + 30;
    m.GrabOffset = 10;
    m.ClientHeight = G->ClientHeight();
    drag.Track(G->Columns()->Items(1), m);
    ASSERT_TRUE(drag.Shown());
    EXPECT_EQ(drag.Column(), G->Columns()->Items(1));
    EXPECT_TRUE(Win->Visible());
    EXPECT_EQ(Win->DrawObject(), G->Columns()->Items(1)->Title());
    drag.Cancel();
    EXPECT_FALSE(drag.Shown());
    EXPECT_EQ(drag.Column(), nullptr);
    EXPECT_FALSE(Win->Visible());
    drag.Drop(m.DestCell, true);  // nothing shows: nothing flies
    EXPECT_FALSE(Win->Visible());
    drag.Track(G->Columns()->Items(2), m);
    EXPECT_TRUE(Win->Visible());
    EXPECT_EQ(Win->DrawObject(), G->Columns()->Items(2)->Title());
    drag.Drop(m.DestCell, true);
    EXPECT_FALSE(Win->Visible());
    EXPECT_FALSE(drag.Shown());
}

}  // namespace

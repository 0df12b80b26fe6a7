// The data grid over a data link's buffer of records (a data set it does not read row by row): a
// scroll by a record moves the window's pixels and paints only the rows it uncovers and the current
// rows, and what the window then shows is what a full paint shows.
#include "dbgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QScreen>
#include <set>

namespace {

// The rectangles the grid's window is asked to paint.
class TPaintSpy : public QObject {
public:
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint) Rects.push_back(static_cast<QPaintEvent*>(E)->region().boundingRect());
        return false;
    }
    std::vector<QRect> Rects;
};

class ScrollPixels : public DBGridFixture {
protected:
    void SetUp() override {
        Records = 40;
        DBGridFixture::SetUp();
        G->SetTryUseMemTableInt(false);
        Customise(G);
        G->OnDrawColumnCell = [this](TObject*, const TRect& R, int, TColumnVz* Col, TGridDrawState) {
            Painted.insert(Col->Field()->AsInteger() / 10);
        };
        Show();
    }
    // What the window shows now (its backing store), the grid's part of it.
    QImage OnScreen() {
        QWidget* top = Form->Handle();
        return top->screen()->grabWindow(top->winId(), 0, 0, G->Width(), G->Height()).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
    std::set<int> Painted;
};

TEST_F(ScrollPixels, AScrollByOneRecordPaintsOnlyTheUncoveredAndCurrentRows) {
    ASSERT_FALSE(TDBGridVzTestAccess::MemTableRowMode(G));
    const int shown = G->VisibleDataRowCount();
    ASSERT_GT(shown, 4);
    ASSERT_LT(shown, Records);
    // To the last record on screen: the buffer does not move yet.
    for (int i = 1; i < shown; ++i) T->Next();
    Application->ProcessMessages();
    const int before = T->RecNo();
    Painted.clear();
    TPaintSpy spy;
    G->Handle()->installEventFilter(&spy);
    T->Next();  // the buffer scrolls by one record
    Application->ProcessMessages();
    G->Handle()->removeEventFilter(&spy);
    for (const QRect& r : spy.Rects) EXPECT_LT(r.height(), 3 * G->StdDataRowHeight()) << r.y() << " " << r.height();
    EXPECT_EQ(T->RecNo(), before + 1);
    // Records are numbered from 0 in the cells' values, RecNo from 1.
    EXPECT_EQ(Painted, (std::set<int>{before - 1, before})) << "the old current row and the uncovered new one";
    const QImage scrolled = OnScreen();
    G->Invalidate();
    Application->ProcessMessages();
    const QImage full = OnScreen();
    Save(scrolled, "scrolled.png");
    Save(full, "fullpaint.png");
    EXPECT_TRUE(scrolled == full) << "the moved pixels are those a full paint draws";

    // Up again by a page and more: the whole grid is painted.
    Painted.clear();
    T->MoveBy(-(2 * shown + 3));
    Application->ProcessMessages();
    EXPECT_GE(static_cast<int>(Painted.size()), shown);
}

// The text an empty table shows stands in the middle of the client, not on the cells: a sideways
// scroll leaves it where a full paint puts it.
TEST_F(ScrollPixels, TheEmptyDataTextStaysInTheMiddleWhenTheColumnsScroll) {
    G->SetWidth(300);
    T->EmptyTable();
    G->EmptyDataInfo()->SetActive(true);
    Application->ProcessMessages();
    ASSERT_TRUE(G->EmptyDataInfo()->Showing());
    G->SetHorzRolStartVisPos(40);
    Application->ProcessMessages();
    ASSERT_EQ(G->HorzRolStartVisPos(), 40);
    const QImage scrolled = OnScreen();
    G->Invalidate();
    Application->ProcessMessages();
    const QImage full = OnScreen();
    Save(scrolled, "empty-scrolled.png");
    Save(full, "empty-fullpaint.png");
    EXPECT_TRUE(scrolled == full);
}

}  // namespace

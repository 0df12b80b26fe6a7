// The grid's record drag object driven on its own, over a data grid that has no window: the press
// that picks a record, the drop place that follows only where the records may go, the release or
// the cancel, a descendant's say on starting and moving, and the process's insertion line when the
// grid goes in the middle of a drag.
#include "grid/base/dragwinvz.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"
#include "grid/core/bmlistvz.h"
#include "grid/dbgrid/recorddragvz.h"
#include "windowlessgrid.h"

#include "platform/gui/forms.h"
#include "support/input.h"

#include <string>
#include <utility>
#include <vector>

using namespace sdelka::test;

namespace {

class RecordDragFeatureTest : public WindowlessGridTest {
protected:
    void SetUp() override {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->CreateDataSet();
        for (int i = 1; i <= 6; ++i) T->AppendRecord({Variant(i)});
        MakeGrid();
        G->SetBounds(0, 0, 300, 400);
        G->SetOptionsVz(G->OptionsVz() + dghRecordMoving);
        G->OnMoveRecords = [this](TObject*, TBMListVz* List, int ToRecNo, int, bool CheckOnly) {
            Calls.push_back({List->Count(), ToRecNo, CheckOnly});
            return ToRecNo != Refused;
        };
    }
    TDBGridRecordDragVz* D() { return TDBGridVzTestAccess::RecordDrag(G); }
    // The middle of a data row's indicator cell.
    TPoint Indicator(int DataRow) {
        const TRect r = G->CellRect(0, G->DataRowToGridRow(DataRow));
        return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    struct TCall {
        int Records, ToRecNo;
        bool CheckOnly;
        bool operator==(const TCall&) const = default;
    };

    std::vector<TCall> Calls;
    int Refused = -1;
};

TEST_F(RecordDragFeatureTest, ThePressPicksTheRecordAndTheReleaseMovesItWhereItMayGo) {
    const TPoint from = Indicator(1);
    ASSERT_TRUE(D()->MouseDown(from.X, from.Y, true));
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal) << "a check starts nothing";
    ASSERT_TRUE(D()->MouseDown(from.X, from.Y, false));
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsRowMoving);
    EXPECT_EQ(D()->SourceRow(), G->DataRowToGridRow(1));
    EXPECT_FALSE(D()->SourceBookmark().empty());
    EXPECT_TRUE(D()->LineVisible());

    // A place the handler refuses is never the drop place.
    Refused = 5;
    const TPoint refused = Indicator(4);
    D()->Track(refused.X, refused.Y);
    EXPECT_EQ(D()->DestRow(), G->DataRowToGridRow(1));
    const TPoint to = Indicator(3);
    D()->Track(to.X, to.Y);
    EXPECT_EQ(D()->DestRow(), G->DataRowToGridRow(3));
    EXPECT_EQ(Calls, (std::vector<TCall>{{1, 5, true}, {1, 4, true}}));

    Calls.clear();
    D()->Finish(true);
    EXPECT_EQ(Calls, (std::vector<TCall>{{1, 4, false}}));
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_EQ(D()->SourceRow(), -1);
    EXPECT_EQ(D()->DestRow(), -1);
    EXPECT_TRUE(D()->SourceBookmark().empty());
    EXPECT_FALSE(D()->LineVisible());
    EXPECT_FALSE(GetGridMoveLine() && GetGridMoveLine()->Visible());
}

// The application's move handler may free the grid as the records are dropped (a window closed by
// it): the drop ends there.
TEST_F(RecordDragFeatureTest, ADropWhoseMoveHandlerFreesTheGridEndsThere) {
    const TPoint from = Indicator(1);
    ASSERT_TRUE(D()->MouseDown(from.X, from.Y, false));
    const TPoint to = Indicator(3);
    D()->Track(to.X, to.Y);
    ASSERT_EQ(D()->DestRow(), G->DataRowToGridRow(3));
    G->OnMoveRecords = [this](TObject*, TBMListVz*, int ToRecNo, int, bool CheckOnly) {
        Calls.push_back({1, ToRecNo, CheckOnly});
        if (!CheckOnly && G) std::exchange(G, nullptr)->Free();
        return true;
    };
    const TWeakRef<TDBGridVz> alive(G);
    TDBGridRecordDragVz* drag = D();
    drag->Finish(true);
    EXPECT_FALSE(alive);
    EXPECT_EQ(Calls.back(), (TCall{1, 4, false}));
    EXPECT_FALSE(GetGridMoveLine() && GetGridMoveLine()->Visible());
}

// A drag moved past the window's edge over a grid that reads the table through its data link moves
// the table, whose scroll handler may free the grid (a window closed by it): the move ends there.
TEST_F(RecordDragFeatureTest, ATrackWhoseScrollHandlerFreesTheGridEndsThere) {
    G->SetTryUseMemTableInt(false);
    T->First();
    const TPoint from = Indicator(0);
    ASSERT_TRUE(D()->MouseDown(from.X, from.Y, false));
    T->AfterScroll = [this](TDataSet*) {
        if (G) std::exchange(G, nullptr)->Free();
    };
    const TWeakRef<TDBGridVz> alive(G);
    TDBGridRecordDragVz* drag = D();
    drag->Track(from.X, 1000);
    T->AfterScroll = nullptr;
    EXPECT_FALSE(alive);
    EXPECT_FALSE(GetGridMoveLine() && GetGridMoveLine()->Visible());
}

TEST_F(RecordDragFeatureTest, ACancelOrADropInPlaceMovesNothing) {
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped where it was" : "cancelled");
        Calls.clear();
        const TPoint from = Indicator(2);
        ASSERT_TRUE(D()->MouseDown(from.X, from.Y, false));
        if (!drop) {
            const TPoint to = Indicator(4);
            D()->Track(to.X, to.Y);
            ASSERT_EQ(D()->DestRow(), G->DataRowToGridRow(4));
        }
        Calls.clear();
        D()->Finish(drop);
        EXPECT_TRUE(Calls.empty());
        EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
        EXPECT_FALSE(D()->LineVisible());
    }
}

// Over the table itself (no handler of the application): a drag moves the record in a table kept
// in its own order, while a table shown sorted offers no drop place, where the record would stay
// put after a move said to be done.
TEST_F(RecordDragFeatureTest, ASortedTableOffersNoDropPlace) {
    G->OnMoveRecords = nullptr;
    auto order = [this] {
        std::string s;
        T->DisableControls();
        for (T->First(); !T->Eof(); T->Next()) s += std::to_string(T->Fields()->Fields(0)->AsInteger());
        T->EnableControls();
        return s;
    };
    // The data row the line stands at when the pointer reaches To; the record is dropped there.
    auto drag = [this](int From, int To) {
        const TPoint from = Indicator(From), to = Indicator(To);
        EXPECT_TRUE(D()->MouseDown(from.X, from.Y, false));
        D()->Track(to.X, to.Y);
        const int dest = D()->DestRow() - G->DataRowToGridRow(0);
        D()->Finish(true);
        return dest;
    };
    T->SetSortOrder(u"Id DESC"_S);
    ASSERT_EQ(order(), "654321");
    EXPECT_EQ(drag(1, 3), 1) << "the line stays at the dragged record";
    EXPECT_EQ(order(), "654321");
    T->First();
    TBookmarkListVz* one = New<TBookmarkListVz>(nullptr);
    one->AppendItem(T->Bookmark());
    EXPECT_FALSE(G->MoveDataRows(one, 3, -1, true));
    EXPECT_FALSE(G->MoveDataRows(one, 3, -1, false));
    EXPECT_EQ(order(), "654321");
    one->Free();

    T->SetSortOrder(String());
    ASSERT_EQ(order(), "123456");
    EXPECT_EQ(drag(1, 3), 3);
    EXPECT_EQ(order(), "134256");
}

// The insertion line is the process's one window: a grid freed in the middle of a drag takes it
// down, and the next grid's drag shows it again.
TEST_F(RecordDragFeatureTest, TheGridFreedInADragTakesTheLineDown) {
    const TPoint from = Indicator(1);
    ASSERT_TRUE(D()->MouseDown(from.X, from.Y, false));
    TGridMoveLineVz* line = GetGridMoveLine();
    ASSERT_TRUE(line && line->Visible());
    G->Free();
    G = nullptr;
    EXPECT_FALSE(GetGridMoveLine() && GetGridMoveLine()->Visible());

    auto* other = New<TDBGridVz>(Owner);
    other->SetBounds(0, 0, 300, 400);
    other->SetDataSource(Src);
    other->SetOptionsVz(other->OptionsVz() + dghRecordMoving);
    const TRect r = other->CellRect(0, other->DataRowToGridRow(2));
    ASSERT_TRUE(TDBGridVzTestAccess::RecordDrag(other)->MouseDown((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, false));
    EXPECT_TRUE(GetGridMoveLine() && GetGridMoveLine()->Visible());
    TDBGridVzTestAccess::RecordDrag(other)->Finish(false);
    EXPECT_FALSE(GetGridMoveLine()->Visible());
}

// A descendant that may refuse a drag and moves the records its own way: the drag asks both of the
// grid.
class TOwnWayDragGridVz : public TDBGridVz {
    SDELKA_CLASS(TOwnWayDragGridVz, TDBGridVz)
protected:
    explicit TOwnWayDragGridVz(TComponent* AOwner) : TDBGridVz(AOwner) {}
    ~TOwnWayDragGridVz() override = default;

public:
    bool MayStart = true;
    std::vector<int> Starts;
    std::vector<std::pair<int, bool>> Moves;  // the record number moved to, and whether only a check
    bool CanStartRowMoving(int SourRow, int, const TPoint&) override {
        Starts.push_back(SourRow);
        return MayStart;
    }
    bool DefaultMoveDataRows(TBMListVz*, int ToRecNo, int, bool CheckOnly) override {
        Moves.emplace_back(ToRecNo, CheckOnly);
        return true;
    }
};

TEST_F(RecordDragFeatureTest, ADescendantMayRefuseTheDragAndMovesTheRecordsItsOwnWay) {
    auto* g = New<TOwnWayDragGridVz>(Owner);
    g->SetBounds(0, 0, 300, 400);
    g->SetDataSource(Src);
    g->SetOptionsVz(g->OptionsVz() + dghRecordMoving);
    auto at = [g](int DataRow) {
        const TRect r = g->CellRect(0, g->DataRowToGridRow(DataRow));
        return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    TDBGridRecordDragVz* d = TDBGridVzTestAccess::RecordDrag(g);
    // Refused: the press is taken but no drag runs and nothing shows.
    g->MayStart = false;
    const TPoint from = at(1);
    EXPECT_TRUE(d->MouseDown(from.X, from.Y, false));
    EXPECT_EQ(g->Starts, std::vector<int>{g->DataRowToGridRow(1)});
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(g), dgsNormal);
    EXPECT_FALSE(d->LineVisible());
    d->Finish(true);
    EXPECT_TRUE(g->Moves.empty());

    // Allowed: the drop place is checked and the records moved by the descendant's own member.
    g->MayStart = true;
    ASSERT_TRUE(d->MouseDown(from.X, from.Y, false));
    ASSERT_EQ(TDBGridVzTestAccess::MouseState(g), dgsRowMoving);
    const TPoint to = at(3);
    d->Track(to.X, to.Y);
    d->Finish(true);
    EXPECT_EQ(g->Moves, (std::vector<std::pair<int, bool>>{{4, true}, {4, false}}));
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(g), dgsNormal);
}

// A tree read right to left stands mirrored: the level a drop takes follows the pointer's distance
// from the first cell's right end on the screen, and the insertion line runs from the data's left
// end to the mirror of its left end read left to right.
class RecordDragTreeTest : public WindowlessGridTest {
protected:
    void SetUp() override {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Parent"_S, ftInteger);
        T->CreateDataSet();
        // 1 ─ 2, then 3 and 4 beside 1.
        const int rows[][2] = {{1, 0}, {2, 1}, {3, 0}, {4, 0}};
        for (const auto& r : rows) T->AppendRecord({Variant(r[0]), r[1] ? Variant(r[1]) : Null()});
        T->TreeList()->SetKeyFieldName(u"Id"_S);
        T->TreeList()->SetRefParentFieldName(u"Parent"_S);
        T->TreeList()->SetDefaultNodeExpanded(true);
        T->TreeList()->SetActive(true);
        MakeGrid();
        G->SetOptionsVz(G->OptionsVz() + dghRecordMoving);
        G->OnMoveRecords = [](TObject*, TBMListVz*, int, int, bool) { return true; };
        Form = New<TForm>(Owner);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 200);
        G->SetBounds(0, 0, 400, 200);
        G->SetParent(Form);
        Form->Show();
        ProcessEvents();
    }
    void TearDown() override {
        if (G) G->SetParent(nullptr);
        WindowlessGridTest::TearDown();
    }
    TDBGridRecordDragVz* D() { return TDBGridVzTestAccess::RecordDrag(G); }
    TForm* Form = nullptr;
};

TEST_F(RecordDragTreeTest, RightToLeftTheLevelAndTheLineFollowTheMirroredPointer) {
    constexpr int step = 18;
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        G->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        ProcessEvents();
        ASSERT_EQ(G->UseRightToLeftAlignment(), rtl);
        const int y0 = G->DataRowToGridRow(0);
        const TRect source = G->CellRect(0, y0 + 3);  // the indicator of record 4
        const TRect cell = G->CellRect(G->DataColToGridCol(0), y0 + 2);  // record 3, at level 1
        // A point Inset pixels into the first cell from where its tree steps start.
        auto into = [&](int Inset) { return rtl ? cell.Right - Inset : cell.Left + Inset; };
        const int y = (cell.Top + cell.Bottom) / 2;
        ASSERT_TRUE(D()->MouseDown((source.Left + source.Right) / 2, (source.Top + source.Bottom) / 2, false));
        EXPECT_EQ(D()->SourceLevel(), 1);
        // Two steps in: one level below record 2's, the row above.
        D()->Track(into(2 * step + 9), y);
        EXPECT_EQ(D()->DestRow(), y0 + 2);
        EXPECT_EQ(D()->DestLevel(), 2);
        TGridMoveLineVz* line = GetGridMoveLine();
        ASSERT_TRUE(line && line->Visible());
        // The line stands above the drop row (the record goes up), from the second step's end on:
        // read right to left that end is the line's right end.
        const int start = line->Left() + 3, end = start + line->Width() - 8;
        EXPECT_EQ(rtl ? end : start, G->ClientToScreen(TPoint(into(2 * step), 0)).X);
        EXPECT_GT(end - start, cell.Width() / 2);
        EXPECT_EQ(line->Top() + 4, G->ClientToScreen(TPoint(0, cell.Top)).Y);
        // Within the first step: the row's own level.
        D()->Track(into(5), y);
        EXPECT_EQ(D()->DestLevel(), 1);
        D()->Finish(false);
    }
}

}  // namespace

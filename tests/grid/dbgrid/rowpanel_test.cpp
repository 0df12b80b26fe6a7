// Row panel mode: the columns' places inside a panel, scaling and auto-fit per line, and the grid
// painting panels of titles, records and footers.
#include "grid/dbmodel/sumlistvz.h"
#include "grid/dbgrid/treeareavz.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

#include "rowpanelfixture.h"
#include "grid/axis/axisbarbuttonsvz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/base/dragwinvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"

#include <QApplication>
#include <QPaintEvent>

#include <set>
#include <vector>

namespace {

using RowPanelTest = RowPanelFixture;

TEST_F(RowPanelTest, ColumnsFillTheirLinesInCollectionOrder) {
    const int l = G->GridLineWidth();
    const int pitch = G->InRowPanelLineHeight() + l;
    // C0 and C1 on line 0, C2 two lines high after them, C3 hidden on line 0, C4 on line 1,
    // C5 with a negative line and no height (line 0, one line), the rest hidden.
    Place(0, 50, 0, 1);
    Place(1, 60, 0, 1);
    Place(2, 40, 0, 2);
    Place(3, 100, 0, 1, false);
    Place(4, 30, 1, 1);
    Place(5, 20, -3, 0);
    for (int i = 6; i < 10; ++i) Place(i, 10, 0, 1, false);
    G->Columns()->RelayoutCellsInRowPanel();
    const struct {
        int Left, Top, Width, Height;
    } want[] = {
        {0, 0, 50, pitch - l},
        {51, 0, 60, pitch - l},
        {112, 0, 40, 2 * pitch - l},
        {153, 0, 0, pitch - l},  // hidden: no width, moves nothing
        {153, pitch, 30, pitch - l},
        {153, 0, 20, pitch - l},
    };
    for (int i = 0; i < 6; ++i) {
        const TColumnVzInRowPanelPlacement& p = Col(i)->RowPlacement();
        EXPECT_EQ(p.Left, want[i].Left) << i;
        EXPECT_EQ(p.Top, want[i].Top) << i;
        EXPECT_EQ(p.Width, want[i].Width) << i;
        EXPECT_EQ(p.Height, want[i].Height) << i;
    }
    EXPECT_EQ(G->RowPanels()->GridMasterCellWidth(), 183);  // C4: 153 + 30
    EXPECT_EQ(G->RowPanels()->GridMasterCellHeight(), 2 * pitch - l);
    EXPECT_EQ(Col(5)->InRowLinePos(), 0) << "a negative line reads as the first";
    EXPECT_EQ(Col(5)->InRowLineHeight(), 1) << "no height reads as one line";
}

TEST_F(RowPanelTest, ScalingAndAutoFitKeepEveryPixel) {
    for (int i = 1; i < 10; ++i) Place(i, 10, 5, 1, false);  // out of the way, on line 5
    Place(0, 100, 0, 1);
    G->Columns()->RelayoutCellsInRowPanel();
    G->Columns()->ScaleWidths(96, 144);  // Round(151.5) = 152, less the 1-pixel line
    EXPECT_EQ(Col(0)->Width(), 151);

    // Line 0: a fixed 100 and two auto-fit columns (30 and 10) share 400 pixels; line 1 is all fixed.
    Place(0, 100, 0, 1);
    Col(0)->SetAutoFitColWidth(false);
    Place(1, 30, 0, 1);
    Place(2, 10, 0, 1);
    Place(3, 70, 1, 1);
    Col(3)->SetAutoFitColWidth(false);
    G->Columns()->FixupAutoFitColWidths(400);
    const int l = G->GridLineWidth();
    const int room = 400 - (100 + l);
    // The shares are of the room in proportion to width plus line, so the lines' part stays over.
    EXPECT_EQ(Col(1)->Width() + Col(2)->Width(), int(std::lrint(room * 40.0 / (40 + 2 * l))));
    EXPECT_EQ(Col(1)->Width(), int(std::lrint(room * 30.0 / (30 + l + 10 + l))));
    EXPECT_EQ(Col(0)->Width(), 100);
    EXPECT_EQ(Col(3)->Width(), 70);
    // A tiny share never becomes 0.
    Place(2, 1, 0, 1);
    Place(1, 5000, 0, 1);
    G->Columns()->FixupAutoFitColWidths(150);
    EXPECT_GE(Col(2)->Width(), 1);
}

// Past a line's end the next tab stop is the first cell of the next line down, even where a cell
// of a lower line comes earlier and lies further left.
TEST_F(RowPanelTest, WrappingPastALinesEndGoesToTheNextLine) {
    Place(0, 40, 0, 2);  // Tall: lines 0 and 1
    Place(1, 60, 2, 1);  // X: line 2, at the left edge
    Place(2, 50, 0, 1);  // A: line 0, after Tall
    Place(3, 50, 1, 1);  // Y: line 1, after Tall
    for (int i = 4; i < 10; ++i) Place(i, 10, 0, 1, false);
    G->Columns()->RelayoutCellsInRowPanel();
    TDBGridColumnsVz* cols = G->Columns();
    EXPECT_EQ(cols->GetNextHorzColumn(Col(2), true, false, true), Col(3));
    EXPECT_EQ(cols->GetNextHorzColumn(Col(3), true, false, true), Col(1));
    EXPECT_EQ(cols->GetNextHorzColumn(Col(1), false, false, true), Col(3));
    EXPECT_EQ(cols->GetNextHorzColumn(Col(3), false, false, true), Col(2));
    EXPECT_EQ(cols->GetNextHorzColumn(Col(1), true, false, true), Col(1)) << "the last cell has no next";
    EXPECT_EQ(cols->GetNextHorzColumn(Col(2), true, false, false), Col(2)) << "no wrap: the line's end";
}

// In a panel a cell wraps its text by the lines it covers, whatever height the grid's row has;
// outside the mode by the row's height.
TEST_F(RowPanelTest, ACellWrapsItsTextWhenItCoversMoreThanOneLine) {
    const struct {
        bool Panel;
        bool WordWrap;
        int LineHeight;
        int RowHeight;
        bool Wraps;
    } cases[] = {
        {true, true, 2, 1, true},      {true, true, 1, 1000, false}, {true, false, 3, 1000, false},
        {false, true, 2, 1, false},    {false, true, 1, 1000, true},
    };
    Show();
    TColumnVz* c = Col(0);
    for (const auto& k : cases) {
        G->RowPanel()->SetActive(k.Panel);
        c->SetWordWrap(k.WordWrap);
        c->SetInRowLineHeight(k.LineHeight);
        EXPECT_EQ(c->CurLineWordWrap(k.RowHeight), k.Wraps)
            << k.Panel << " " << k.WordWrap << " " << k.LineHeight << " " << k.RowHeight;
    }
}

TEST_F(RowPanelTest, TheGridShowsOnePanelPerRecord) {
    // Three lines: C0 C1 C2 / C3 (two lines high) C4 / C5.
    const int widths[] = {70, 90, 120, 60, 150, 150, 0, 0, 0, 0};
    const int pos[] = {0, 0, 0, 1, 1, 2, 0, 0, 0, 0};
    const int height[] = {1, 1, 1, 2, 1, 1, 1, 1, 1, 1};
    for (int i = 0; i < 10; ++i) Place(i, widths[i] ? widths[i] : 10, pos[i], height[i], widths[i] > 0);
    G->SetFooterRowCount(1);
    Col(1)->Footer()->SetValueType(fvtStaticText);
    Col(1)->Footer()->SetValue(u"Итого"_S);
    Col(2)->Footer()->SetValueType(fvtSum);
    G->SumList()->SetActive(true);
    TColumnVz* c[10];
    for (int i = 0; i < 10; ++i) c[i] = Col(i);
    G->RowPanel()->SetActive(true);
    Show();
    ASSERT_TRUE(G->RowPanel()->Active());
    // The columns take the order of their places (by left edge, then by line, the hidden ones at
    // the end of the first line); the places stay as they were.
    String order;
    for (int i = 0; i < 10; ++i) order += Col(i)->FieldName() + u" "_S;
    EXPECT_EQ(order, u"C0 C3 C4 C5 C1 C2 C6 C7 C8 C9 "_S);
    EXPECT_EQ(G->ColCount(), G->IndicatorOffset() + 1);
    const int h = G->InRowPanelLineHeight() + G->GridLineWidth();
    EXPECT_EQ(G->RowPanels()->GridMasterCellHeight(), 3 * h - G->GridLineWidth());
    EXPECT_EQ(G->RowHeights(G->TopDataOffset()), G->RowPanels()->GridMasterCellHeight() + G->GridLineWidth());
    EXPECT_EQ(G->GetColumnInRowPanelAtPos(TPoint{75, 2}, false), c[1]);
    EXPECT_EQ(G->GetColumnInRowPanelAtPos(TPoint{5, h + 2}, false), c[3]);
    EXPECT_EQ(G->GetColumnInRowPanelAtPos(TPoint{5, 2 * h + 2}, false), c[3]);
    EXPECT_EQ(G->GetColumnInRowPanelAtPos(TPoint{75, 2 * h + 2}, false), c[5]);
    EXPECT_EQ(G->GetColumnInRowPanelAtPos(TPoint{400, 2}, false), nullptr);
    const QImage img = Grab(G);
    Save(img, "rowpanel.png");
    G->RowPanel()->SetActive(false);
    Application->ProcessMessages();
    EXPECT_EQ(G->ColCount(), G->IndicatorOffset() + 10);
}

TEST_F(RowPanelMoves, CursorKeysStepThroughThePanelsLayout) {
    // Left and Right stay on the line; Up and Down go to the cell above or below, into the next
    // record's panel past the edge, and keep to the column the walk started from.
    const struct {
        int Record;
        const char* From;
        int Key;
        int WantRecord;
        const char* Want;
    } cases[] = {
        {1, "C0", Qt::Key_Right, 1, "C1"},
        {1, "C2", Qt::Key_Right, 1, "C2"},  // the line's end: no wrap
        {1, "C4", Qt::Key_Left, 1, "C3"},
        {1, "C3", Qt::Key_Left, 1, "C3"},
        {1, "C0", Qt::Key_Down, 1, "C3"},
        {1, "C1", Qt::Key_Down, 1, "C4"},
        {1, "C4", Qt::Key_Down, 1, "C5"},
        {1, "C3", Qt::Key_Down, 2, "C0"},  // below the panel: the next record's top cell
        {1, "C1", Qt::Key_Up, 0, "C5"},    // above it: the previous record's bottom cell
        {2, "C0", Qt::Key_Up, 1, "C3"},
        {0, "C2", Qt::Key_Up, 0, "C2"},    // the first record's top: nowhere to go
    };
    for (const auto& c : cases) {
        Go(c.Record, c.From);
        Key(c.Key);
        EXPECT_EQ(Record(), c.WantRecord) << c.From << " key " << c.Key;
        EXPECT_EQ(Current(), QLatin1String(c.Want)) << c.From << " key " << c.Key;
    }
    // A walk down from C1 passes the wider C4 and C5 and comes back to C1 in the next record.
    Go(1, "C1");
    const char* walk[] = {"C4", "C5", "C1"};
    for (const char* want : walk) {
        Key(Qt::Key_Down);
        EXPECT_EQ(Current(), QLatin1String(want));
    }
    EXPECT_EQ(Record(), 2);
    // Row to row (the default) leaves the column where it is.
    G->RowPanel()->SetNavKeysNavigationType(rpntRowToRowVz);
    Go(1, "C1");
    Key(Qt::Key_Down);
    EXPECT_EQ(Record(), 2);
    EXPECT_EQ(Current(), u"C1"_S);
    // Leaving the mode and coming back keeps the selected column.
    Go(1, "C4");
    G->RowPanel()->SetActive(false);
    Application->ProcessMessages();
    EXPECT_EQ(Current(), u"C4"_S);
    EXPECT_EQ(G->Col(), G->DataColToGridCol(C("C4")->Index()));
    G->RowPanel()->SetActive(true);
    Application->ProcessMessages();
    EXPECT_EQ(Current(), u"C4"_S);
}

TEST_F(RowPanelMoves, TabFollowsTheColumnsOrReadingOrder) {
    // Up to down: the columns' order, which is their places' down each left edge; left to right:
    // line by line.
    const char* byColumns[] = {"C3", "C4", "C5", "C1", "C2", "C0"};
    const char* byLines[] = {"C1", "C2", "C3", "C4", "C5", "C0"};
    for (int pass = 0; pass < 2; ++pass) {
        G->RowPanel()->SetTabNavigationType(pass == 0 ? rpntUpToDownPriorityVz : rpntLeftToRightPriorityVz);
        Go(1, "C0");
        for (const char* want : pass == 0 ? byColumns : byLines) {
            Key(Qt::Key_Tab);
            EXPECT_EQ(Current(), QLatin1String(want)) << "pass " << pass;
        }
        EXPECT_EQ(Record(), 2) << "the last tab stop leads to the next record";
    }
    // Back from a line's first cell: the previous line's last one.
    Go(1, "C3");
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Current(), u"C2"_S);
    Go(1, "C0");
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Record(), 0);
    EXPECT_EQ(Current(), u"C5"_S);
}

TEST_F(RowPanelMoves, TheEditorSitsOverTheCurrentCellAndWritesItsOwnColumn) {
    G->SetOptions(G->Options() + dgEditing);
    Go(1, "C4");
    Key(Qt::Key_F2);
    ASSERT_TRUE(G->IsEditorVisible());
    const TRect cell = G->RowPanels()->RowPanelCellRect(C("C4"), G->CellRect(G->IndicatorOffset(), G->Row()), true);
    const TRect ed = G->InplaceEditor()->BoundsRect();
    EXPECT_TRUE(ed.Left >= cell.Left && ed.Right <= cell.Right && ed.Top >= cell.Top && ed.Bottom <= cell.Bottom + 1)
        << ed.Left << "," << ed.Top << " " << ed.Right << "," << ed.Bottom;
    EXPECT_EQ(G->InplaceEditor()->Text(), u"14"_S);
    for (int i = 0; i < 3; ++i)
        sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_unknown, Qt::NoModifier, QStringLiteral("7"));
    EXPECT_EQ(G->InplaceEditor()->Text(), u"777"_S);
    Key(Qt::Key_Left);  // the typed text goes into C4, not into the column stepped to
    EXPECT_EQ(Current(), u"C3"_S);
    T->Post();
    EXPECT_EQ(T->FieldByName(u"C4"_S)->AsInteger(), 777);
    EXPECT_EQ(T->FieldByName(u"C3"_S)->AsInteger(), 13);
}

TEST_F(RowPanelMoves, AClickMakesTheRecordAndTheCellCurrent) {
    Go(0, "C0");
    Press(At("C4", 2));
    Release(At("C4", 2));
    EXPECT_EQ(Record(), 2);
    EXPECT_EQ(Current(), u"C4"_S);
    // A title click sorts by the column under the pointer.
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
    C("C5")->Title()->SetTitleButton(true);
    Press(At("C5", -1));
    Release(At("C5", -1));
    EXPECT_EQ(C("C5")->Title()->SortMarker(), smDownVz);
    EXPECT_EQ(C("C4")->Title()->SortMarker(), smNoneVz);
}

TEST_F(RowPanelMoves, TitleEdgesSizeACellAndTheCellsAlignedWithIt) {
    // C0's right edge: only C0 ends there.
    Drag(Edge("C0", true), Edge("C0", true) + QPoint(20, 0));
    EXPECT_EQ(C("C0")->Width(), 90);
    EXPECT_EQ(C("C3")->Width(), 60);
    // C4 and C5 end at the same place: sizing one sizes both, with Shift only the one.
    Drag(Edge("C4", true), Edge("C4", true) + QPoint(-30, 0));
    EXPECT_EQ(C("C4")->Width(), 120);
    EXPECT_EQ(C("C5")->Width(), 120);
    Drag(Edge("C5", true), Edge("C5", true) + QPoint(10, 0), Qt::ShiftModifier);
    EXPECT_EQ(C("C5")->Width(), 130);
    EXPECT_EQ(C("C4")->Width(), 120);
    // An edge let go near another edge snaps onto it: C5 dragged to 2 pixels short of C4's end... of
    // C2's end.
    const int c2Right = C("C2")->RowPlacement().Left + C("C2")->RowPlacement().Width;
    const int c5Right = C("C5")->RowPlacement().Left + C("C5")->RowPlacement().Width;
    Drag(Edge("C5", true), Edge("C5", true) + QPoint(c2Right - c5Right - 2, 0), Qt::ShiftModifier);
    EXPECT_EQ(C("C5")->RowPlacement().Left + C("C5")->RowPlacement().Width, c2Right);
    // The bottom edge gives a cell more lines: C4 one line down becomes two lines high.
    G->SetRowSizingAllowed(true);
    const int pitch = G->InRowPanelLineHeight();
    Drag(Edge("C4", false), Edge("C4", false) + QPoint(0, pitch), Qt::ShiftModifier);
    EXPECT_EQ(C("C4")->InRowLineHeight(), 2);
    EXPECT_EQ(C("C5")->InRowLinePos(), 2);
}

TEST_F(RowPanelMoves, ACellDraggedElsewhereMovesItsColumnInTheLayout) {
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
    // Onto its own place: nothing changes.
    const int before = C("C1")->Index();
    Drag(At("C1", -1), At("C1", -1) + QPoint(6, 0));
    EXPECT_EQ(C("C1")->Index(), before);
    EXPECT_EQ(C("C1")->RowPlacement().Left, 71);
    // C0 dragged behind C2 on the first line: the line reads C1 C2 C0.
    const TRect c2 = G->RowPanels()->RowPanelCellRect(C("C2"), G->CellRect(G->IndicatorOffset(), 0), false);
    Drag(At("C0", -1), QPoint(c2.Right + 5, (c2.Top + c2.Bottom) / 2));
    EXPECT_EQ(C("C1")->RowPlacement().Left, 0);
    EXPECT_EQ(C("C2")->RowPlacement().Left, 91);
    EXPECT_EQ(C("C0")->RowPlacement().Left, 212);
    EXPECT_EQ(C("C0")->InRowLinePos(), 0);
    // C2 dragged down to the third line behind C5.
    const TRect c5 = G->RowPanels()->RowPanelCellRect(C("C5"), G->CellRect(G->IndicatorOffset(), 0), false);
    Drag(At("C2", -1), QPoint(c5.Right + 5, (c5.Top + c5.Bottom) / 2));
    EXPECT_EQ(C("C2")->InRowLinePos(), 2);
    EXPECT_EQ(C("C2")->RowPlacement().Left, c5.Right - G->CellRect(G->IndicatorOffset(), 0).Left + 1);
    EXPECT_EQ(C("C0")->RowPlacement().Left, 91);
    const QImage img = Grab(G);
    Save(img, "rowpanel_moved.png");
}

// A title click in the panels fires the title button's click and moves its sort marker; a column
// whose values cannot be compared takes the click too, without a complaint.
TEST_F(RowPanelMoves, ATitleThatCannotBeSortedTakesItsClickQuietly) {
    TScriptedResponder resp;
    SetResponder(&resp);
    struct TResetResponder {
        ~TResetResponder() { SetResponder(nullptr); }
    } reset;
    auto* t = New<TMemTableVz>(Form);
    t->FieldDefs()->Add(u"C0"_S, ftInteger);
    t->FieldDefs()->Add(u"C1"_S, ftBlob);
    t->CreateDataSet();
    t->AppendRecord({Variant(2), Variant()});
    t->AppendRecord({Variant(1), Variant()});
    G->Columns()->BeginUpdate();
    G->Columns()->Clear();
    for (const char16_t* f : {u"C0", u"C1"}) {
        TColumnVz* c = G->Columns()->Add();
        c->SetFieldName(String::fromUtf16(f));
        c->SetWidth(80);
        c->SetInRowLinePos(0);
        c->Title()->SetTitleButton(true);
    }
    G->Columns()->EndUpdate();
    Src->SetDataSet(t);
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
    Application->ProcessMessages();
    int clicks = 0;
    G->OnTitleBtnClick = [&](TObject*, int, TColumnVz*) { ++clicks; };
    Press(At("C1", -1));
    Release(At("C1", -1));
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(resp.MessageCount(), 0) << (resp.MessageCount() ? resp.LastCall().Text.toStdString() : std::string());
    EXPECT_NE(C("C1")->Title()->SortMarker(), smNoneVz);
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_EQ(G->GridState(), gsNormalVz);
}

// A column freed while a cell is dragged ends the drag at once: the grid is back to normal and the
// release moves nothing (the dragged column's index would name another column by then).
TEST_F(RowPanelMoves, AColumnFreedWhileACellIsDraggedEndsTheDrag) {
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
    const TRect c5 = Cell("C5", -1, false);
    const QPoint from = At("C1", -1, false), to(G->RowPanels()->RowPanelLayoutX(c5.Right + 5), (c5.Top + c5.Bottom) / 2);
    ASSERT_LT(C("C0")->Index(), C("C1")->Index());
    Press(from);
    MoveTo(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
    ASSERT_EQ(G->GridState(), gsColMovingVz);
    C("C0")->Free();
    EXPECT_EQ(G->GridState(), gsNormalVz);
    MoveTo(to);
    Release(to);
    Application->ProcessMessages();
    for (const char* field : {"C1", "C2", "C4"}) EXPECT_EQ(C(field)->InRowLinePos(), field[1] == '4' ? 1 : 0) << field;
    EXPECT_EQ(G->GridState(), gsNormalVz);
}

// A title button's handler that frees its column ends the click there: the column that went is not
// marked, and no title click follows.
TEST_F(RowPanelMoves, ATitleButtonHandlerThatFreesItsColumnEndsTheClick) {
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "the button's check" : "the button's click");
        TearDown();
        SetUp();
        G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
        C("C1")->Title()->SetTitleButton(true);
        int titleClicks = 0;
        G->OnTitleClick = [&](TColumnVz*) { ++titleClicks; };
        if (check) G->OnCheckButton = [&](TObject*, int, TColumnVz* Column, bool&) { Column->Free(); };
        else G->OnTitleBtnClick = [&](TObject*, int, TColumnVz* Column) { Column->Free(); };
        const QPoint p = At("C1", -1);
        Press(p);
        Release(p);
        Application->ProcessMessages();
        EXPECT_EQ(titleClicks, 0);
        for (int i = 0; i < G->Columns()->Count(); ++i) EXPECT_EQ(G->Columns()->Items(i)->Title()->SortMarker(), smNoneVz) << i;
        EXPECT_EQ(G->GridState(), gsNormalVz);
    }
}

// A title button's, the sort marking's or the mouse-up handler that frees the grid (its window
// closed by it) ends the click on a title or on a record's cell there.
TEST_F(RowPanelMoves, AClickHandlerThatFreesTheGridEndsTheClick) {
    enum THandler { hCheckButton, hTitleButton, hSorting, hMouseUpTitle, hMouseUpCell };
    const std::pair<const char*, THandler> cases[] = {
        {"title button's check", hCheckButton}, {"title button", hTitleButton}, {"sort marking", hSorting},
        {"mouse up on a title", hMouseUpTitle}, {"mouse up on a cell", hMouseUpCell}};
    for (const auto& [name, handler] : cases) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
        C("C1")->Title()->SetTitleButton(true);
        const TWeakRef<TDBGridVz> alive(G);
        auto freeGrid = [this](auto&&...) { std::exchange(G, nullptr)->Free(); };
        if (handler == hCheckButton) G->OnCheckButton = freeGrid;
        else if (handler == hSorting) G->OnSortMarkingChanged = freeGrid;
        else if (handler == hTitleButton) G->OnTitleBtnClick = freeGrid;
        else G->OnMouseUp = freeGrid;
        const QPoint p = At("C1", handler == hMouseUpCell ? 2 : -1);
        Press(p);
        if (G) Release(p);
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
    }
}

// The table's scroll handler frees the grid (its window closed by it) as the grid moves to
// another record's panel: the move ends there, nothing of the grid is touched once it is gone.
TEST_F(RowPanelMoves, AMoveToAnotherPanelEndsWhenTheScrollHandlerFreesTheGrid) {
    const TWeakRef<TDBGridVz> alive(G);
    T->AfterScroll = [this](TDataSet*) {
        if (G) std::exchange(G, nullptr)->Free();
    };
    G->MoveFocusToCell(G->Col(), G->Row() + 1, true);
    T->AfterScroll = nullptr;
    EXPECT_FALSE(alive);
}

// The grid's OnEnter handler frees it (its window closed by it) as a press on a title or on a
// record's cell brings the focus to it: the press ends there.
TEST_F(RowPanelMoves, APressThatEntersTheGridEndsWhenTheEnterHandlerFreesIt) {
    for (int dataRow : {-1, 2}) {
        SCOPED_TRACE(dataRow < 0 ? "title" : "cell");
        TearDown();
        SetUp();
        auto* other = New<TEdit>(Form);
        other->SetBounds(0, 240, 50, 20);
        other->SetParent(Form);
        other->SetFocus();
        Application->ProcessMessages();
        ASSERT_FALSE(G->Focused());
        const QPoint p = At("C1", dataRow);
        const TWeakRef<TDBGridVz> alive(G);
        G->OnEnter = [this](TObject*) { std::exchange(G, nullptr)->Free(); };
        Press(p);
        Application->ProcessMessages();
        EXPECT_FALSE(alive);
    }
}

// A column freed between the press on its title or on its check box and the release: the column
// that moves into its place was never pressed, and the release neither sorts by it nor steps its
// value.
TEST_F(RowPanelMoves, AColumnFreedWhilePressedLeavesTheColumnInItsPlaceUnclicked) {
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
    std::vector<String> clicks;
    G->OnTitleClick = [&](TColumnVz* Column) { clicks.push_back(Column->FieldName()); };
    G->OnTitleBtnClick = [&](TObject*, int, TColumnVz* Column) { clicks.push_back(Column->FieldName()); };
    G->OnCellClick = [&](TColumnVz* Column) { clicks.push_back(Column->FieldName()); };
    C("C1")->Title()->SetTitleButton(true);
    C("C2")->Title()->SetTitleButton(true);
    const QPoint title = At("C1", -1);
    Press(title);
    C("C1")->Free();
    Application->ProcessMessages();
    Release(title);
    Application->ProcessMessages();
    EXPECT_EQ(clicks, std::vector<String>{});
    for (int i = 0; i < G->Columns()->Count(); ++i) EXPECT_EQ(G->Columns()->Items(i)->Title()->SortMarker(), smNoneVz) << i;

    // A check box: the value of the column now under the pointer stays.
    TearDown();
    SetUp();
    C("C3")->SetCheckboxes(true);
    C("C4")->SetCheckboxes(true);
    Go(0, "C3");
    const TRect r = Cell("C3", 0);
    const QPoint cell(G->RowPanels()->RowPanelLayoutX((r.Left + r.Right) / 2), r.Top + 4);
    TField* f = T->FieldByName(u"C4"_S);
    ASSERT_EQ(f->AsInteger(), 4);
    G->OnCellClick = [&](TColumnVz* Column) { clicks.push_back(Column->FieldName()); };
    Press(cell);
    C("C3")->Free();
    Application->ProcessMessages();
    Release(cell);
    Application->ProcessMessages();
    EXPECT_EQ(f->AsInteger(), 4);
    EXPECT_EQ(clicks, std::vector<String>{});
}

// A sorting handler that reopens the table and so builds the columns anew takes the clicked title's
// column away: no title click follows for the column that went.
TEST_F(RowPanelMoves, ASortingHandlerThatBuildsTheColumnsAnewEndsTheTitleClick) {
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
    C("C1")->Title()->SetTitleButton(true);
    std::vector<String> titleClicks;
    G->OnTitleClick = [&](TColumnVz* Column) { titleClicks.push_back(Column->FieldName()); };
    int sortings = 0;
    G->OnSortMarkingChanged = [&](TObject*) {
        ++sortings;
        Customise(G);
    };
    Press(At("C1", -1));
    Release(At("C1", -1));
    Application->ProcessMessages();
    EXPECT_EQ(sortings, 1);
    EXPECT_EQ(titleClicks, std::vector<String>{});
    EXPECT_EQ(G->GridState(), gsNormalVz);
}

// A press on another record posts the edit; a post handler that reopens the table builds the
// columns anew: the press goes on with the column now under the pointer.
TEST_F(RowPanelMoves, APostHandlerThatBuildsTheColumnsAnewLeavesThePressOnTheRecordClicked) {
    Go(0, "C0");
    T->Edit();
    T->FieldByName(u"C1"_S)->SetAsInteger(5000);
    T->AfterPost = [this](TDataSet*) { Customise(G); };
    const QPoint p = At("C4", 2);
    Press(p);
    Release(p);
    T->AfterPost = nullptr;
    Application->ProcessMessages();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(Record(), 2);
    T->First();
    EXPECT_EQ(T->FieldByName(u"C1"_S)->AsInteger(), 5000);
}

// The panels switched off while a cell is dragged or a title edge sized: the drag or the sizing ends
// there, and the release in the ordinary grid moves and sizes nothing.
TEST_F(RowPanelMoves, ThePanelsSwitchedOffMidwayEndADragOrASizing) {
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
    auto widths = [&] {
        std::vector<int> r;
        for (int i = 0; i < G->Columns()->Count(); ++i) r.push_back(G->Columns()->Items(i)->Width());
        return r;
    };
    for (const bool sizing : {false, true}) {
        SCOPED_TRACE(sizing ? "sizing" : "dragging");
        G->RowPanel()->SetActive(true);
        Application->ProcessMessages();
        std::vector<String> order;
        for (int i = 0; i < G->Columns()->Count(); ++i) order.push_back(G->Columns()->Items(i)->FieldName());
        const std::vector<int> before = widths();
        const QPoint from = sizing ? Edge("C0", true) : At("C1", -1, false);
        const QPoint to = from + QPoint(150, 0);
        Press(from);
        MoveTo(from + QPoint(40, 0));
        ASSERT_EQ(G->GridState(), sizing ? gsColSizingVz : gsColMovingVz);
        G->RowPanel()->SetActive(false);
        EXPECT_EQ(G->GridState(), gsNormalVz);
        EXPECT_FALSE(GetGridDragBox()->Visible()) << "the dragged cell's box goes";
        EXPECT_FALSE(GetGridMoveLine()->Visible());
        MoveTo(to);
        Release(to);
        Application->ProcessMessages();
        EXPECT_EQ(G->GridState(), gsNormalVz);
        EXPECT_FALSE(GetGridDragBox()->Visible());
        for (int i = 0; i < G->Columns()->Count(); ++i) EXPECT_EQ(G->Columns()->Items(i)->FieldName(), order[size_t(i)]);
        EXPECT_EQ(widths(), before);
    }
}

TEST_F(RowPanelMoves, TheFilterRowIsLaidOutAsThePanels) {
    G->STFilter()->SetVisible(true);
    Application->ProcessMessages();
    const int row = G->TopDataOffset() - 1;
    ASSERT_TRUE(G->IsFilterRow(row));
    EXPECT_EQ(G->RowHeights(row), G->RowHeights(G->TopDataOffset()));
    // A click in C4's filter cell edits C4's filter, the editor over that cell.
    const TRect panel = G->CellRect(G->IndicatorOffset(), row);
    const TRect cell = G->RowPanels()->RowPanelCellRect(C("C4"), panel, false);
    const QPoint p(cell.Left + 10, (cell.Top + cell.Bottom) / 2);
    Press(p);
    Release(p);
    ASSERT_NE(G->FilterRow()->FilterEdit(), nullptr);
    EXPECT_EQ(G->FilterRow()->FilterCol(), C("C4")->Index());
    const TRect ed = G->FilterRow()->FilterEdit()->BoundsRect();
    EXPECT_EQ(ed.Left, cell.Left + 1);
    EXPECT_EQ(ed.Top, cell.Top);
    EXPECT_LE(ed.Bottom, cell.Bottom + 1);
    for (QChar ch : QStringLiteral(">=30"))
        sdelka::test::SendKey(G->FilterRow()->FilterEdit()->Handle(), 0, Qt::NoModifier, QString(ch));
    sdelka::test::SendKey(G->FilterRow()->FilterEdit()->Handle(), Qt::Key_Return);
    Application->ProcessMessages();
    EXPECT_EQ(T->RecordCount(), 3);  // 34, 44 and 54
    G->StopFilterEdit();
    Save(Grab(G), "rowpanel_filterrow.png");
}

TEST_F(RowPanelMoves, TheDetailSignOpensThePanelUnderARecordsPanel) {
    G->RowDetailPanel()->SetActive(true);
    Application->ProcessMessages();
    const TRect cell = G->RowPanels()->RowPanelCellRect(C("C0"), G->CellRect(G->IndicatorOffset(), G->DataRowToGridRow(2)), true);
    EXPECT_TRUE(G->RowDetailPanelSignAtPos(cell.Left + 9, cell.Top + 5));
    EXPECT_FALSE(G->RowDetailPanelSignAtPos(cell.Left + 20, cell.Top + 5));
    Press(QPoint(cell.Left + 9, cell.Top + 5));
    EXPECT_TRUE(G->RowDetailPanel()->Visible());
    Release(QPoint(cell.Left + 9, cell.Top + 5));
    Application->ProcessMessages();
    EXPECT_EQ(Record(), 2);
    ASSERT_TRUE(G->RowDetailPanel()->Visible());
    // The panel opens under the record's whole panel, past the sign.
    const TRect panel = G->CellRect(G->IndicatorOffset(), G->Row());
    EXPECT_EQ(G->RowDetailPanelControl()->Top(), panel.Top + G->RowPanels()->GridMasterCellHeight() + G->GridLineWidth());
    EXPECT_GE(G->RowDetailPanelControl()->Left(), cell.Left + 18);
    // A press past the sign is an ordinary press on the cell.
    Press(QPoint(cell.Left + 40, cell.Top + 5));
    Release(QPoint(cell.Left + 40, cell.Top + 5));
    EXPECT_TRUE(G->RowDetailPanel()->Visible());
    EXPECT_EQ(Current(), u"C0"_S);
    Save(Grab(G), "rowpanel_detail.png");
}

TEST_F(RowPanelMoves, TheCurrentCellIsScrolledIntoView) {
    G->SetWidth(220);  // narrower than a panel
    Application->ProcessMessages();
    Go(1, "C2");
    const TColumnVzInRowPanelPlacement& p = C("C2")->RowPlacement();
    const Int64 pos = G->HorzRolStartVisPos();
    EXPECT_GT(pos, 0);
    EXPECT_LE(p.DataCellLeft + p.DataCellWidth, pos + G->HorzAxis()->RolClientLen());
    EXPECT_GE(p.DataCellLeft, pos);
    // Moving to another record keeps the view on the current cell.
    G->RowPanel()->SetNavKeysNavigationType(rpntRowToRowVz);
    Key(Qt::Key_Down);
    EXPECT_EQ(Record(), 2);
    EXPECT_EQ(G->HorzRolStartVisPos(), pos);
    // So does a program moving the grid's row or column, and the grid tells of each move.
    int clicks = 0;
    G->OnClick = [&](TObject*) { ++clicks; };
    G->SetRow(G->Row() + 1);
    EXPECT_EQ(Record(), 3);
    EXPECT_EQ(Current(), u"C2"_S);
    EXPECT_EQ(G->HorzRolStartVisPos(), pos);
    G->SetCol(G->IndicatorOffset());
    EXPECT_EQ(G->HorzRolStartVisPos(), pos);
    EXPECT_EQ(clicks, 1);
    G->OnClick = nullptr;
    G->RowPanel()->SetNavKeysNavigationType(rpntCellToCellVz);
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    EXPECT_EQ(Current(), u"C0"_S);
    EXPECT_EQ(G->HorzRolStartVisPos(), 0);
}

TEST_F(RowPanelMoves, ACellDraggedIntoTheGroupingPanelGroupsByItsColumn) {
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
    G->DataGrouping()->SetActive(true);
    G->DataGrouping()->SetGroupPanelVisible(true);
    Application->ProcessMessages();
    ASSERT_GT(G->OutBoundaryData()->TopIndent(), 0);
    Go(1, "C4");
    // Up from C4's title cell, through the titles, into the panel's empty space.
    const QPoint from = At("C4", -1);
    const QPoint panel(G->ClientWidth() - 80, G->DataGrouping()->Top() + G->OutBoundaryData()->TopIndent() / 2);
    Press(from);
    MoveTo(from + QPoint(0, -6));
    MoveTo(panel);
    Release(panel);
    Application->ProcessMessages();
    ASSERT_EQ(G->DataGrouping()->ActiveGroupLevelsCount(), 1);
    EXPECT_EQ(G->DataGrouping()->ActiveGroupLevels(0)->Column(), C("C4"));
    EXPECT_FALSE(C("C4")->Visible());
    EXPECT_EQ(Current(), u"C5"_S) << "the hidden column hands the current cell on";
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_EQ(G->GridState(), gsNormalVz);
    // The group rows run across the panels; a record's panel starts after the group indent.
    G->DataGrouping()->GroupDataTree()->Root()->Items(1)->SetExpanded(true);
    Application->ProcessMessages();
    Save(Grab(G), "rowpanel_grouped.png");

    // The level's box dragged back down onto the panels and let go there ungroups: the column
    // shows again and the grid shows plain records; the next drag of a cell is a plain move.
    const TRect box = G->DataGrouping()->ActiveGroupLevels(0)->GroupPanelRect();
    const QPoint boxAt((box.Left + box.Right) / 2, G->DataGrouping()->Top() + (box.Top + box.Bottom) / 2);
    const QPoint onto = At("C5", 1);
    Press(boxAt);
    MoveTo(boxAt + QPoint(10, 0));
    MoveTo(onto);
    EXPECT_EQ(G->GridState(), gsColMovingVz);
    Release(onto);
    Application->ProcessMessages();
    EXPECT_EQ(G->GridState(), gsNormalVz);
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_EQ(G->DataGrouping()->ActiveGroupLevelsCount(), 0);
    EXPECT_EQ(G->DataGrouping()->GroupLevels()->Count(), 0);
    EXPECT_TRUE(C("C4")->Visible());
    EXPECT_FALSE(G->GroupingWorks() && G->DataGrouping()->ActiveGroupLevelsCount() > 0);
    EXPECT_EQ(G->GroupPanel()->MovingIndex(), -1);
}

TEST_F(RowPanelMoves, PressesStretchCellsStepCheckBoxesAndMarkRecords) {
    // A double click on a right edge with no cell after it stretches the cell to the panel's end.
    const int end = C("C2")->RowPlacement().Left + C("C2")->RowPlacement().Width;
    sdelka::test::Click(G, Edge("C5", true), true);
    EXPECT_EQ(C("C5")->RowPlacement().Left + C("C5")->RowPlacement().Width, end);
    EXPECT_EQ(C("C4")->Width(), 150) << "the cell above keeps its width";

    // A click on a check box cell steps its value; a press that ends elsewhere does not.
    C("C1")->SetCheckboxes(true);
    Go(0, "C0");
    TField* f = T->FieldByName(u"C1"_S);
    ASSERT_EQ(f->AsInteger(), 1);
    Press(At("C1", 0));
    Release(At("C1", 0));
    EXPECT_EQ(f->AsInteger(), 0);
    Press(At("C1", 0));
    Release(At("C2", 0));
    EXPECT_EQ(f->AsInteger(), 0);
    T->Cancel();

    // Marking whole records: a click marks one, Ctrl+click adds another.
    G->SetOptions(G->Options() + dgMultiSelect + dgRowSelect);
    Press(At("C4", 1));
    Release(At("C4", 1));
    Press(At("C4", 2), Qt::ControlModifier);
    Release(At("C4", 2), Qt::ControlModifier);
    EXPECT_EQ(G->SelectedRows()->Count(), 2);
    Press(At("C4", 0));
    Release(At("C4", 0));
    EXPECT_EQ(G->SelectedRows()->Count(), 1);
    EXPECT_EQ(Record(), 0);
}

// A click on a check box cell whose step the field refuses leaves the record and the grid's link
// as they were: the edit the user began posts the user's value.
TEST_F(RowPanelMoves, ACheckBoxStepTheFieldRefusesLeavesTheRecordAndTheLinkAsTheyWere) {
    C("C1")->SetCheckboxes(true);
    std::vector<String> errors;
    Application->OnException = [&errors](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    TField* f = T->FieldByName(u"C1"_S);
    for (const bool userEdit : {false, true}) {
        SCOPED_TRACE(userEdit ? "in the user's edit" : "while browsing");
        Go(0, "C0");
        if (userEdit) {
            T->Edit();
            f->SetAsInteger(1);
            G->DataLink()->ResetModified();
        }
        const Variant before = f->AsVariant();
        const size_t shown = errors.size();
        f->OnValidate = [](TField*) { throw EDatabaseError(u"Значение не принято"_S); };
        Press(At("C1", 0));
        Release(At("C1", 0));
        f->OnValidate = nullptr;
        EXPECT_EQ(errors.size(), shown + 1) << "the refusal is told";
        EXPECT_EQ(T->State(), userEdit ? dsEdit : dsBrowse);
        EXPECT_FALSE(G->DataLink()->Modified()) << "nothing is left for the record's post to write";
        if (T->State() != dsBrowse) T->Post();
        EXPECT_EQ(f->AsVariant(), before);
    }
    Application->OnException = nullptr;
}

}  // namespace

namespace {

// Right-to-left reading mirrors the panels: the cells are hit where they are painted, Left goes on
// in reading order, the edges size from the mirrored side and the detail panel opens mirrored.
TEST_F(RowPanelMoves, RightToLeftReadingMirrorsThePanels) {
    G->SetBiDiMode(bdRightToLeft);
    G->RowDetailPanel()->SetActive(true);
    Application->ProcessMessages();
    ASSERT_TRUE(G->UseRightToLeftAlignment());
    // C0 starts the first line: on the right, as painted.
    EXPECT_GT(At("C0", 2).x(), At("C1", 2).x());
    for (const char* f : {"C0", "C2", "C3", "C4", "C5"}) {
        Press(At(f, 2));
        Release(At(f, 2));
        EXPECT_EQ(Record(), 2) << f;
        EXPECT_EQ(Current(), QLatin1String(f));
    }
    const QImage shot = Grab(G);
    Save(shot, "rowpanel_rtl.png");
    // The current cell is painted where it is hit (C5 of record 2: the selection colour there).
    EXPECT_EQ(shot.pixel(At("C5", 2) + QPoint(20, 0)), Rgb(clHighlight));

    Go(1, "C1");
    Key(Qt::Key_Left);
    EXPECT_EQ(Current(), u"C2"_S);
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(Current(), u"C0"_S);

    // A title is found where it is painted, also by the base grid's question of the bar at a point.
    for (const char* f : {"C0", "C1", "C4"}) {
        const QPoint at = At(f, -1, false);
        EXPECT_EQ(G->GetTitleBarAtPos(TPoint(at.x(), at.y())), C(f)) << f;
    }

    // C0's right edge in the layout is its left edge on the screen: dragged 20 pixels leftwards it
    // widens the cell.
    Drag(Edge("C0", true), Edge("C0", true) + QPoint(-20, 0));
    EXPECT_EQ(C("C0")->Width(), 90);

    // The detail sign sits at the first cell's right end; the panel opens under the record, its
    // right edge past the sign.
    const TRect c0 = Cell("C0", 3);
    const QPoint sign(G->RowPanels()->RowPanelLayoutX(c0.Left + 9), c0.Top + 5);
    EXPECT_TRUE(G->RowDetailPanelSignAtPos(sign.x(), sign.y()));
    EXPECT_FALSE(G->RowDetailPanelSignAtPos(G->RowPanels()->RowPanelLayoutX(c0.Left + 30), c0.Top + 5));
    Press(sign);
    Release(sign);
    Application->ProcessMessages();
    ASSERT_TRUE(G->RowDetailPanel()->Visible());
    EXPECT_EQ(Record(), 3);
    auto* panel = G->RowDetailPanelControl();
    EXPECT_EQ(panel->Left() + panel->Width(), G->ClientWidth() - (c0.Left + 18));
    Save(Grab(G), "rowpanel_rtl_detail.png");
}

// The sizing line is dotted and inverts what lies under it; it goes with the painting.
// The title panel draws the lines between its cells in the grid lines' dark colour, not in the
// titles' own line colour, and paints each title hot only while the pointer is over that title.
TEST_F(RowPanelMoves, TitlePanelLinesAreDarkAndOnlyTheTitleUnderThePointerIsHot) {
    G->TitleParams()->SetVertLineColor(clRed);
    G->GridLineColors()->SetDarkColor(clBlue);
    // A gradient fill, which shows a title under the pointer lit (also without the desktop's theme).
    TDBGridVzStyle* style = G->Style();
    struct Restore {
        TDBGridVzStyle* S;
        bool V;
        ~Restore() { S->SetGradientEnabledInClassicTheme(V); }
    } restore{style, style->GradientEnabledInClassicTheme()};
    style->SetGradientEnabledInClassicTheme(true);
    G->TitleParams()->SetFillStyle(cfstGradientVz);
    G->SetOptionsVz(G->OptionsVz() + dghHotTrack);
    Application->ProcessMessages();
    const TRect c0 = Cell("C0", -1, false), c1 = Cell("C1", -1, false);
    const QImage plain = Grab(G);
    Save(plain, "rowpanel_titles.png");
    // C0's right line (C1 follows on the line) and its bottom line (C3 starts the next line).
    EXPECT_EQ(plain.pixel(c0.Right, (c0.Top + c0.Bottom) / 2), Rgb(clBlue));
    EXPECT_EQ(plain.pixel((c0.Left + c0.Right) / 2, c0.Bottom), Rgb(clBlue));
    EXPECT_EQ(plain.pixel(c1.Right, (c1.Top + c1.Bottom) / 2), Rgb(clBlue));

    sdelka::test::SendHeldMove(G, At("C1", -1, false), Qt::NoButton, Qt::NoModifier);
    Application->ProcessMessages();
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), C("C1"));
    const QImage hot = Grab(G);
    Save(hot, "rowpanel_titles_hot.png");
    auto changed = [&](const TRect& R) {
        int n = 0;
        for (int y = R.Top + 1; y < R.Bottom - 1; ++y)
            for (int x = R.Left + 1; x < R.Right - 1; ++x) n += plain.pixel(x, y) != hot.pixel(x, y);
        return n;
    };
    EXPECT_GT(changed(c1), 0) << "the title under the pointer is hot";
    EXPECT_EQ(changed(c0), 0) << "its neighbour is not";
}

// The title panel is filled with the columns' default title colour, which shows where no title
// covers the panel (past the end of a line shorter than the panel); the titles' own colour does not.
TEST_F(RowPanelMoves, WhereNoTitleIsTheTitlePanelShowsTheColumnsDefaultTitleColour) {
    G->TitleParams()->SetColor(clAqua);
    G->ColumnDefValues()->ColumnTitle()->SetColor(clYellow);
    Application->ProcessMessages();
    const TRect c2 = Cell("C2", -1, false), c4 = Cell("C4", -1, false);
    ASSERT_GT(c2.Right, c4.Right + 10) << "the second line ends short of the first";
    const QImage img = Grab(G);
    Save(img, "rowpanel_titlefill.png");
    const int y = (c4.Top + c4.Bottom) / 2;
    for (const int x : {c4.Right + 3, (c4.Right + c2.Right) / 2, c2.Right - 2})
        EXPECT_EQ(img.pixel(G->RowPanels()->RowPanelLayoutX(x), y), Rgb(clYellow)) << x;
}

// With hot tracking a record's panel lights the cell under the pointer alone, and tells the cell
// painting so (gdHotTrack); the pointer going on to another cell of the same panel paints again
// only the cell it left and the cell it entered, in either reading.
TEST_F(RowPanelMoves, InsideARecordsPanelOnlyTheCellUnderThePointerIsHotAndRepainted) {
    G->SetOptionsVz(G->OptionsVz() + dghHotTrack);
    std::set<String> hot;
    G->OnDrawColumnCell = [&](TObject*, const TRect&, int, TColumnVz* Col, TGridDrawState S) {
        if (S.Contains(gdHotTrack)) hot.insert(Col->FieldName());
    };
    for (const TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        G->SetBiDiMode(mode);
        Application->ProcessMessages();
        const QImage plain = Grab(G);
        sdelka::test::SendHeldMove(G, At("C1", 2), Qt::NoButton, Qt::NoModifier);
        Application->ProcessMessages();
        ASSERT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), C("C1")) << mode;
        hot.clear();
        const QImage lit = Grab(G);
        if (mode == bdLeftToRight) Save(lit, "rowpanel_data_hot.png");
        EXPECT_EQ(hot, std::set<String>{u"C1"_S}) << mode;
        auto changed = [&](const char* Field) {
            const TRect r = Cell(Field, 2);
            int n = 0;
            for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
                for (int x = r.Left + 1; x < r.Right - 1; ++x) {
                    const int at = G->RowPanels()->RowPanelLayoutX(x);
                    n += plain.pixel(at, y) != lit.pixel(at, y);
                }
            return n;
        };
        EXPECT_GT(changed("C1"), 0) << "the cell under the pointer is lit";
        EXPECT_EQ(changed("C0"), 0) << "its neighbour is not";
        EXPECT_EQ(changed("C4"), 0) << "nor a cell on another line";

        // On to C2 in the same panel: what is painted lies within C1's and C2's cells.
        Application->ProcessMessages();  // the grab's own repaint
        hot.clear();
        std::vector<TRect> painted;
        {
            PanelPaintSpy spy(G);
            sdelka::test::SendHeldMove(G, At("C2", 2), Qt::NoButton, Qt::NoModifier);
            Application->ProcessMessages();
            painted = spy.Rects;
        }
        EXPECT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), C("C2")) << mode;
        EXPECT_EQ(hot, std::set<String>{u"C2"_S}) << mode;
        ASSERT_FALSE(painted.empty()) << mode;
        const TRect c1 = Cell("C1", 2), c2 = Cell("C2", 2);
        const int l = G->GridLineWidth();
        const TRect both = G->RowPanels()->RowPanelClientRect(TRect(c1.Left, c1.Top, c2.Right + l, c2.Bottom + l));
        for (const TRect& r : painted)
            EXPECT_TRUE(r.Left >= both.Left && r.Right <= both.Right && r.Top >= both.Top && r.Bottom <= both.Bottom)
                << mode << ": " << r.Left << "," << r.Top << " " << r.Right << "," << r.Bottom;
        sdelka::test::SendHeldMove(G, QPoint(1, 1), Qt::NoButton, Qt::NoModifier);
    }
}

TEST_F(RowPanelMoves, TheSizingLineIsDottedAndInverts) {
    for (const TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        G->SetBiDiMode(mode);
        Application->ProcessMessages();
        const QImage before = Grab(G);
        const QPoint from = Edge("C0", true);
        const QPoint to = from + QPoint(mode == bdLeftToRight ? 25 : -25, 0);
        Press(from);
        MoveTo(to);
        const QImage during = Grab(G);
        Release(to);
        Application->ProcessMessages();
        // Along the line each pixel is either left as it was (the gaps) or inverted.
        int same = 0, inverted = 0, other = 0;
        const int x = to.x();
        for (int y = 0; y < during.height(); ++y) {
            const QRgb b = before.pixel(x, y) & 0xFFFFFF, d = during.pixel(x, y) & 0xFFFFFF;
            if (d == b) ++same;
            else if (d == (b ^ 0xFFFFFF)) ++inverted;
            else ++other;
        }
        EXPECT_GT(inverted, during.height() / 4) << mode;
        EXPECT_GT(same, during.height() / 4) << mode;
        EXPECT_EQ(other, 0) << mode;
        if (mode == bdLeftToRight) Save(during, "rowpanel_sizing.png");
        EXPECT_EQ(G->GridState(), gsNormalVz);
        C("C0")->SetWidth(70);
    }
}

// A press on a cell button inside a panel's cell goes to the button, in either reading direction;
// a press elsewhere in the cell does not.
TEST_F(RowPanelMoves, CellButtonsInsidePanelsTakeTheirPresses) {
    auto* b = static_cast<TCellButtonVz*>(C("C4")->CellButtons()->Add());
    b->SetWidth(16);
    int clicks = 0;
    b->OnClick = [&](TObject*, bool&) { ++clicks; };
    for (const TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        G->SetBiDiMode(mode);
        Go(0, "C0");
        Application->ProcessMessages();
        const TRect cell = Cell("C4", 2);
        const QPoint on(G->RowPanels()->RowPanelLayoutX(cell.Right - 6), (cell.Top + cell.Bottom) / 2);
        Press(on);
        EXPECT_EQ(G->MouseDownCellButton(), b) << mode;
        EXPECT_EQ(Record(), 2);
        EXPECT_EQ(Current(), u"C4"_S);
        Release(on);
        EXPECT_EQ(G->MouseDownCellButton(), nullptr);
        EXPECT_EQ(clicks, 1) << mode;
        if (mode == bdLeftToRight) Save(Grab(G), "rowpanel_cellbutton.png");
        const QPoint off(G->RowPanels()->RowPanelLayoutX(cell.Left + 6), on.y());
        Press(off);
        Release(off);
        EXPECT_EQ(clicks, 1) << mode;
        clicks = 0;
    }
}

// What drops down from a column's button without an editor (a menu, a form) is placed under the
// column's cell: in the mode that is the current record's panel, the grid's one data column.
TEST_F(RowPanelMoves, AColumnsCellIsItsRecordsPanel) {
    Go(2, "C4");
    int col = -1, row = -1;
    G->GetAxisBarCell(C("C4"), col, row);
    EXPECT_EQ(col, G->IndicatorOffset());
    EXPECT_EQ(row, G->Row());
    EXPECT_FALSE(G->CellRect(col, row).IsEmpty());
}

// In a table viewed as a tree the first cell of a record's panel starts with the tree area: a
// button placed on the cell's left is painted past it and pressed where it is painted, in either
// reading direction, and a press on the tree area is not the button's.
TEST_F(RowPanelMoves, ALeftCellButtonPastTheTreeAreaIsPressedWhereItIsPainted) {
    auto* b = static_cast<TCellButtonVz*>(C("C0")->CellButtons()->Add());
    b->SetWidth(16);
    b->SetStyle(ebsUpDownVz);
    b->SetHorzPlacement(ebhpLeftVz);
    // Keys no record refers to as a parent: every record is a root, one tree step wide.
    T->TreeList()->SetKeyFieldName(u"C0"_S);
    T->TreeList()->SetRefParentFieldName(u"C1"_S);
    T->TreeList()->SetActive(true);
    T->First();
    Application->ProcessMessages();
    ASSERT_TRUE(TDBGridVzTestAccess::TreeArea(G)->Active());
    // The focused record, where the button is drawn without transparency.
    G->SetFocus();
    Application->ProcessMessages();
    const TRect cell = Cell("C0", 0);
    const int y = (cell.Top + cell.Bottom) / 2;
    const QImage img = Grab(G);
    Save(img, "rowpanel_tree_leftbutton.png");
    int painted = -1;
    for (int x = cell.Left; x < cell.Right && painted < 0; ++x)
        if (img.pixel(x, y) == ColorToQColor(clBtnFace).rgb()) painted = x;
    ASSERT_GE(painted, cell.Left + 18) << "the button stands past the tree step";
    for (const TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        G->SetBiDiMode(mode);
        Application->ProcessMessages();
        const QPoint on(G->RowPanels()->RowPanelLayoutX(painted + 4), y), tree(G->RowPanels()->RowPanelLayoutX(cell.Left + 4), y);
        Press(on);
        EXPECT_EQ(G->MouseDownCellButton(), b) << mode;
        Release(on);
        Press(tree);
        EXPECT_EQ(G->MouseDownCellButton(), nullptr) << mode;
        Release(tree);
    }
}

}  // namespace

namespace {

// A group row in row panel mode is as high as in the ordinary layout (one line of its level's
// font, or the lines the level asks for), not a panel's height; records keep a panel's height.
TEST_F(RowPanelMoves, GroupRowsKeepTheirOwnHeightBesideThePanels) {
    TDBGridVzDataGroupsVz* dg = G->DataGrouping();
    TGridDataGroupLevelVz* level = dg->GroupLevels()->Add();
    level->SetColumn(C("C6"));
    dg->SetActive(true);
    Application->ProcessMessages();
    dg->GroupDataTree()->Root()->Items(1)->SetExpanded(true);
    Application->ProcessMessages();
    const int top = G->TopDataOffset();
    const int panel = G->RowPanels()->GridMasterCellHeight() + G->GridLineWidth();
    ASSERT_EQ(dg->GroupDataTree()->FlatVisibleItem(2)->NodeType(), dntDataSetRecordVz);
    auto heights = [&] {
        std::vector<int> h;
        for (int r = 0; r < dg->GroupDataTree()->FlatVisibleCount(); ++r) h.push_back(G->RowHeights(top + r));
        return h;
    };
    for (const int lines : {0, 2}) {
        level->SetRowLines(lines);
        G->RowPanel()->SetActive(false);
        Application->ProcessMessages();
        const int ordinary = G->RowHeights(top);
        G->RowPanel()->SetActive(true);
        Application->ProcessMessages();
        const std::vector<int> h = heights();
        EXPECT_EQ(h[0], ordinary) << lines;
        EXPECT_EQ(h[1], ordinary) << lines;
        EXPECT_EQ(h[2], panel) << "the record's panel";
        EXPECT_EQ(h[3], ordinary) << lines;
        EXPECT_LT(h[0], panel);
        if (lines == 0) Save(Grab(G), "rowpanel_grouprows.png");
    }
    // Back in the ordinary layout every row has the ordinary heights again.
    level->SetRowLines(0);
    G->RowPanel()->SetActive(false);
    Application->ProcessMessages();
    for (const int h : heights()) EXPECT_EQ(h, G->StdDataRowHeight());
}

}  // namespace

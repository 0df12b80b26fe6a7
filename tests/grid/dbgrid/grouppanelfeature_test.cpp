// The grouping panel object driven on its own, over a data grid that has no window: drops of a column
// title or a box among the boxes, a refused column, a box released on itself, a box dragged out
// ungrouping its level, the whole press-drag-release road through a descendant's overrides, the hot
// box, a box's filter button, and a drag that outlives its column or its grid.
#include "windowlessgrid.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/grouppanelfeaturevz.h"
#include "grid/dbgrid/groupsgridvz.h"

#include <string>

namespace {

// A descendant that watches the members of its own the panel goes through.
class TPanelWatchGridVz : public TDBGridVz {
    SDELKA_CLASS(TPanelWatchGridVz, TDBGridVz)
protected:
    explicit TPanelWatchGridVz(TComponent* AOwner) : TDBGridVz(AOwner) {}
    ~TPanelWatchGridVz() override = default;

public:
    using TDBGridVz::MouseDown;
    int MovesStarted = 0;
    int ClickedCol = -1;
    void StartGroupPanelTitleMoving() override {
        ++MovesStarted;
        TDBGridVz::StartGroupPanelTitleMoving();
    }
    void TitleBtnClick(int ACol, TColumnVz* Column) override {
        ClickedCol = ACol;
        TDBGridVz::TitleBtnClick(ACol, Column);
    }
};

class GroupPanelFeatureTest : public WindowlessGridTest {
protected:
    void SetUp() override {
        T->FieldDefs()->Add(u"NG"_S, ftString, 20);
        T->FieldDefs()->Add(u"NAME"_S, ftString, 20);
        T->FieldDefs()->Add(u"SUMMA"_S, ftInteger);
        T->FieldDefs()->Add(u"PIC"_S, ftBlob);
        T->CreateDataSet();
        T->AppendRecord({Variant(u"Втулки"_S), Variant(u"Втулка 12"_S), Variant(100), Variant()});
        T->AppendRecord({Variant(u"Валы"_S), Variant(u"Вал 40"_S), Variant(250), Variant()});
        T->First();
        Src = New<TDataSource>(Owner);
        Src->SetDataSet(T);
        W = New<TPanelWatchGridVz>(Owner);
        G = W;
        G->SetBounds(0, 0, 480, 240);
        G->Columns()->BeginUpdate();
        for (const char16_t* f : {u"NG", u"NAME", u"SUMMA", u"PIC"}) G->Columns()->Add()->SetFieldName(String::fromUtf16(f));
        G->Columns()->EndUpdate();
        G->Columns()->SetState(csCustomized);
        G->SetDataSource(Src);
        DG()->SetActive(true);
        DG()->SetGroupPanelVisible(true);
        ASSERT_FALSE(G->HandleAllocated());
        ASSERT_GT(G->OutBoundaryData()->TopIndent(), 24) << "the panel's margin without a window: its prompt's, below the boxes";
    }
    TDBGridVzDataGroupsVz* DG() { return G->DataGrouping(); }
    TDBGridGroupPanelVz* P() { return G->GroupPanel(); }
    TColumnVz* Col(const char* Name) {
        for (int i = 0; i < G->Columns()->Count(); ++i)
            if (G->Columns()->Items(i)->FieldName().toStdString() == Name) return G->Columns()->Items(i);
        return nullptr;
    }
    // Groups by the columns named, as "NG,NAME", each column shown; the boxes laid out by hand (the
    // layout measures only with a window): box I from x 10 + 100 I to 90 + 100 I, centred at
    // 50 + 100 I, from y 4 to 24 under the panel's top.
    void GroupBy(const std::string& Names) {
        DG()->GroupLevels()->Clear();
        for (int i = 0; i < G->Columns()->Count(); ++i) G->Columns()->Items(i)->SetVisible(true);
        size_t from = 0;
        while (from < Names.size()) {
            const size_t to = std::min(Names.find(',', from), Names.size());
            DG()->GroupLevels()->Add()->SetColumn(Col(Names.substr(from, to - from).c_str()));
            from = to + 1;
        }
        for (int i = 0; i < DG()->ActiveGroupLevelsCount(); ++i)
            DG()->ActiveGroupLevels(i)->SetGroupPanelRect(TRect(10 + 100 * i, 4, 90 + 100 * i, 24));
    }
    std::string Levels() {
        std::string s;
        for (int i = 0; i < DG()->ActiveGroupLevelsCount(); ++i)
            s += (i ? "," : "") + DG()->ActiveGroupLevels(i)->GridColumn()->FieldName().toStdString();
        return s;
    }
    // A client point in box I.
    int BoxX(int I) { return 50 + 100 * I; }
    int BoxY() { return DG()->Top() + 14; }

    TPanelWatchGridVz* W = nullptr;
};

// A title or a box let go at X lands before the first box whose centre lies right of X: a new
// column becomes a level there and hides, a grouped column's level and a box move there (counted
// without themselves), and a box let go where it stood changes nothing.
TEST_F(GroupPanelFeatureTest, ADropAddsOrMovesALevelWhereItFalls) {
    const struct {
        const char* Before;
        const char* Column;  // a title dragged in from the grid, or
        int Box;             // a box dragged along the panel
        int X;
        const char* After;
        bool ColumnHidden;
    } cases[] = {
        {"NG", "NAME", -1, 100, "NG,NAME", true},
        {"NG", "SUMMA", -1, 0, "SUMMA,NG", true},
        {"NG", "NG", -1, 400, "NG", false},
        {"NG,NAME", "NAME", -1, 0, "NAME,NG", false},
        {"NG,NAME", nullptr, 1, 0, "NAME,NG", false},
        {"NG,NAME", nullptr, 0, 400, "NAME,NG", false},
        {"NG,NAME", nullptr, 0, 60, "NG,NAME", false},
        {"NG,NAME,SUMMA", nullptr, 2, 100, "NG,SUMMA,NAME", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Before) + (c.Column ? std::string(" + title ") + c.Column
                                                       : " + box " + std::to_string(c.Box)) +
                     " at " + std::to_string(c.X));
        GroupBy(c.Before);
        if (c.Column) {
            P()->DragColumn(Col(c.Column));
        } else {
            P()->DragBox(c.Box);
        }
        P()->Drop(TShiftState(), c.X, true, BoxY());
        EXPECT_EQ(Levels(), c.After);
        if (c.Column) {
            EXPECT_EQ(Col(c.Column)->Visible(), !c.ColumnHidden);
        }
        EXPECT_EQ(P()->MovingIndex(), -1);
        EXPECT_EQ(P()->MovingColumn(), nullptr);
        EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    }
}

// A column whose values cannot be compared (a picture) is refused with the message and adds no
// level; a drop that is no drop (the drag goes on in the grid) changes nothing either.
TEST_F(GroupPanelFeatureTest, AColumnThatCannotBeComparedIsRefused) {
    GroupBy("NG");
    P()->DragColumn(Col("PIC"));
    try {
        P()->Drop(TShiftState(), 400, true, BoxY());
        ADD_FAILURE() << "no refusal";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Группировка по этому полю невозможна"_S);
    }
    EXPECT_EQ(Levels(), "NG");
    EXPECT_EQ(DG()->GroupLevels()->Count(), 1);
    EXPECT_TRUE(Col("PIC")->Visible());

    P()->DragColumn(Col("NAME"));
    P()->Drop(TShiftState(), 400, false, BoxY());
    EXPECT_EQ(Levels(), "NG");
    EXPECT_EQ(P()->MovingColumn(), Col("NAME")) << "the drag goes on as a column move";
}

// A box released while it still looks pressed reverses its level's order and runs the grid's own
// title click (a descendant's override hears it); released off the box, nothing happens.
TEST_F(GroupPanelFeatureTest, ABoxReleasedOnItselfReversesItsLevelsOrder) {
    GroupBy("NG,NAME");
    for (const bool onBox : {false, true}) {
        SCOPED_TRACE(onBox ? "released on the box" : "released off the box");
        W->ClickedCol = -1;
        P()->Press(1);
        if (!onBox) P()->SetPressedLook(false);
        P()->TitleClick();
        EXPECT_EQ(DG()->ActiveGroupLevels(1)->SortOrder(), onBox ? soDescVz : soAscVz);
        EXPECT_EQ(W->ClickedCol, onBox ? Col("NAME")->Index() : -1);
        EXPECT_EQ(P()->PressedIndex(), -1);
    }
}

// A column move in the grid that began as a box dragged out of the panel ungroups the box's level
// when it ends, its column shown again; a column move of the grid's own leaves the levels alone.
TEST_F(GroupPanelFeatureTest, AColumnMoveFromABoxUngroupsItsLevel) {
    GroupBy("NG,NAME");
    Col("NAME")->SetVisible(false);
    P()->ColumnDragEnded();
    EXPECT_EQ(Levels(), "NG,NAME");
    P()->DragBox(1);
    P()->ColumnDragEnded();
    EXPECT_EQ(Levels(), "NG");
    EXPECT_TRUE(Col("NAME")->Visible());
    EXPECT_EQ(P()->MovingIndex(), -1);
}

// The mouse's whole road without a window: a press on a box with a title button holds it, a move
// past the threshold starts the drag through the grid's member (a descendant's override takes
// part), a release before the first box moves its level there.
TEST_F(GroupPanelFeatureTest, APressedBoxIsDraggedAndDroppedThroughTheGrid) {
    GroupBy("NG,NAME");
    Col("NAME")->Title()->SetTitleButton(true);
    const int x = BoxX(1), y = BoxY();
    ASSERT_TRUE(P()->InPanel(x, y));
    ASSERT_EQ(P()->LevelAt(x, y), 1);
    EXPECT_EQ(P()->LevelAt(x, G->OutBoundaryData()->TopIndent()), -1) << "below the panel";

    W->MouseDown(mbLeft, TShiftState(), x, y);
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsGroupPanelTitleDown);
    EXPECT_EQ(P()->PressedIndex(), 1);
    // Within the threshold the box stays pressed; off the box it no longer looks pressed.
    EXPECT_TRUE(P()->TrackMouseMove(TShiftState(), x + 2, y));
    EXPECT_TRUE(P()->PressedLook());
    EXPECT_EQ(W->MovesStarted, 0);
    EXPECT_TRUE(P()->TrackMouseMove(TShiftState(), 5, y));
    EXPECT_EQ(W->MovesStarted, 1);
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsGroupPanelTitleMoving);
    EXPECT_EQ(P()->MovingIndex(), 1);
    EXPECT_EQ(P()->PressedIndex(), -1);
    EXPECT_TRUE(P()->TrackMouseUp(mbLeft, TShiftState(), 5, y));
    EXPECT_EQ(Levels(), "NAME,NG");
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);

    // A press without a title button drags at once; the grid's cancel gives the drag up.
    W->MouseDown(mbLeft, TShiftState(), BoxX(0), y);
    EXPECT_EQ(W->MovesStarted, 2);
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsGroupPanelTitleMoving);
    G->CancelMode();
    EXPECT_EQ(P()->MovingIndex(), -1);
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_FALSE(P()->TrackMouseUp(mbLeft, TShiftState(), 5, y));
    EXPECT_EQ(Levels(), "NAME,NG");
}

// The box under the mouse is hot only while the grid has no mouse operation going; the mouse
// leaving the grid or the levels changing puts it out.
TEST_F(GroupPanelFeatureTest, TheBoxUnderTheMouseIsHotWhileTheGridIsIdle) {
    GroupBy("NG,NAME");
    P()->HotTrack(BoxX(1), BoxY());
    EXPECT_EQ(P()->HotIndex(), 1);
    P()->HotTrack(-1, -1);
    EXPECT_EQ(P()->HotIndex(), -1);
    P()->HotTrack(BoxX(0), BoxY());
    EXPECT_EQ(P()->HotIndex(), 0);
    DG()->GroupLevels()->Items(1)->SetColumn(nullptr);
    EXPECT_EQ(P()->HotIndex(), -1);
    W->MouseDown(mbLeft, TShiftState(), BoxX(0), BoxY());
    ASSERT_EQ(TDBGridVzTestAccess::MouseState(G), dgsGroupPanelTitleMoving);
    P()->HotTrack(BoxX(0), BoxY());
    EXPECT_EQ(P()->HotIndex(), -1);
    G->CancelMode();
}

// With the filter row in the titles a box shows its column's filter button as a title would: always
// by the settings, while the column filters, under the mouse, or while the column's list is open
// from this box; never with the filter row under the titles. The button stands at the box's right,
// inside its frame.
TEST_F(GroupPanelFeatureTest, ABoxShowsItsFilterButtonAsATitleWould) {
    GroupBy("NG,NAME");
    TColumnVz* name = Col("NAME");
    ASSERT_TRUE(name->STFilter() && name->STFilter()->Visible());
    G->STFilter()->SetVisible(true);
    const struct {
        const char* What;
        TSTFilterLocationVz Location;
        TDBGridFilterButtonDrawTimeVz DrawTime;
        int Hot;
        const char* Expression;
        int ListOpenFrom;  // the box whose button opened the column's list, -1: none
        bool Shown;
    } cases[] = {
        {"plain", stflInTitleFilterVz, fbdtWhenCellHotVz, -1, "", -1, false},
        {"always", stflInTitleFilterVz, fbdtAlwaysVz, -1, "", -1, true},
        {"filtering", stflInTitleFilterVz, fbdtWhenCellHotVz, -1, "=Вал 40", -1, true},
        {"hot", stflInTitleFilterVz, fbdtWhenCellHotVz, 1, "", -1, true},
        {"another box hot", stflInTitleFilterVz, fbdtWhenCellHotVz, 0, "", -1, false},
        {"its list open", stflInTitleFilterVz, fbdtWhenCellHotVz, -1, "", 1, true},
        {"the list open from another box", stflInTitleFilterVz, fbdtWhenCellHotVz, -1, "", 0, false},
        {"filter row under the titles", stflUnderTitleFilterVz, fbdtAlwaysVz, 1, "=Вал 40", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        G->STFilter()->SetLocation(c.Location);
        G->STFilter()->SetFilterButtonDrawTime(c.DrawTime);
        P()->SetHotIndex(c.Hot);
        name->STFilter()->SetExpressionStr(String::fromUtf8(c.Expression));
        G->FilterRow()->SetTitleListOpen(c.ListOpenFrom >= 0 ? name : nullptr);
        G->FilterRow()->SetTitleListGroupLevel(c.ListOpenFrom >= 0 ? DG()->ActiveGroupLevels(c.ListOpenFrom) : nullptr);
        TRect button;
        EXPECT_EQ(P()->FilterButtonRect(1, button), c.Shown);
        if (c.Shown) {
            const TRect box = DG()->ActiveGroupLevels(1)->GroupPanelRect();
            EXPECT_GE(button.Right, box.Right - 2);
            EXPECT_LE(button.Right, box.Right - 1);
            EXPECT_GE(button.Top, DG()->Top() + box.Top + 1);
            EXPECT_LE(button.Bottom, DG()->Top() + box.Bottom - 1);
        }
    }
    G->FilterRow()->SetTitleListOpen(nullptr);
    TRect none;
    EXPECT_FALSE(P()->FilterButtonRect(5, none)) << "no such box";
}

// A column title dragged in whose column goes before the drop (the columns rebuilt under the drag)
// adds no level; the grid freed in the middle of a drag takes the panel with it.
TEST_F(GroupPanelFeatureTest, ADragOutlivingItsColumnOrItsGridIsHarmless) {
    GroupBy("NG");
    P()->DragColumn(Col("NAME"));
    G->Columns()->Items(Col("NAME")->Index())->Free();
    EXPECT_EQ(P()->MovingColumn(), nullptr);
    P()->Drop(TShiftState(), 400, true, BoxY());
    EXPECT_EQ(Levels(), "NG");

    W->MouseDown(mbLeft, TShiftState(), BoxX(0), BoxY());
    ASSERT_EQ(TDBGridVzTestAccess::MouseState(G), dgsGroupPanelTitleMoving);
    G->Free();
    G = W = nullptr;
}

}  // namespace

// Cell buttons in the data grid: the grid answers which column a cell shows, a press on a button
// inside a record's cell makes that record current and goes to the button, and the button's
// short-cut presses it in the current cell.
#include "dbgridfixture.h"
#include "support/input.h"

#include "grid/axis/axisbarbuttonsvz.h"
#include "platform/gui/shortcuts.h"

namespace {

class DBGridCellButtons : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        Bar = G->Columns()->Items(2);
        B = static_cast<TCellButtonVz*>(Bar->CellButtons()->Add());
        B->SetWidth(16);
        B->SetStyle(ebsUpDownVz);
        B->SetDefaultAction(true);
        Show();
    }
    // The button's rectangle in the grid's client coordinates, on the grid row of DataRow.
    TRect ButtonRect(int DataRow) {
        const int col = G->DataColToGridCol(Bar->Index()), row = G->DataRowToGridRow(DataRow);
        TRect r;
        if (!G->CellButtonRect(TGridCoord{col, row}, B, r)) {
            ADD_FAILURE() << "no cell button";
            return TRect();
        }
        const TRect cr = G->CellRect(col, row);
        r.Offset(cr.Left, cr.Top);
        return r;
    }

    TAxisBarVz* Bar = nullptr;
    TCellButtonVz* B = nullptr;
};

TEST_F(DBGridCellButtons, TheGridAnswersTheColumnOfARecordsCellAndNothingElsewhere) {
    const int col = G->DataColToGridCol(2), top = G->TopDataOffset();
    struct Case {
        int Col, Row;
        bool Shows;
    };
    for (const Case& c : {Case{col, top, true}, Case{col, top + Records - 1, true}, Case{col, 0, false},
                          Case{0, top, false}, Case{col, top + Records, false}, Case{-1, top, false}}) {
        SCOPED_TRACE(testing::Message() << c.Col << "," << c.Row);
        EXPECT_EQ(G->GetCellAxisBar(c.Col, c.Row), c.Shows ? Bar : nullptr);
    }
    T->Close();
    EXPECT_EQ(G->GetCellAxisBar(col, top), nullptr);
}

// The press on the third record's button moves there and steps that record's value; the release
// lets the button go.
TEST_F(DBGridCellButtons, APressOnACellButtonMakesItsRecordCurrentAndStepsItsValue) {
    const TRect r = ButtonRect(2);
    const TPoint p(r.Left + 3, r.Top + 2);
    sdelka::test::SendMouse(G->Handle(), QEvent::MouseButtonPress, QPointF(p.X, p.Y));
    EXPECT_EQ(G->MouseDownCellButton(), B);
    EXPECT_EQ(T->RecNo(), 3);
    EXPECT_EQ(T->FieldByName(u"C2"_S)->AsInteger(), 23);
    sdelka::test::SendMouse(G->Handle(), QEvent::MouseButtonRelease, QPointF(p.X, p.Y));
    EXPECT_EQ(G->MouseDownCellButton(), nullptr);
    EXPECT_FALSE(B->Timer()->Enabled());
    T->Post();
    EXPECT_EQ(T->FieldByName(u"C2"_S)->AsInteger(), 23);
}

// A cell button's short-cut pressed in the grid presses the button of the current cell; in another
// column the key does what it did before.
TEST_F(DBGridCellButtons, ACellButtonsShortCutPressesTheButtonOfTheCurrentCell) {
    B->SetShortCut(ShortCut(VK_F4, TShiftState()));
    int clicks = 0;
    B->OnClick = [&](TObject*, bool&) { ++clicks; };
    G->SetFocus();
    G->SetCol(G->DataColToGridCol(2));
    sdelka::test::SendKey(G->Handle(), Qt::Key_F4);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(T->FieldByName(u"C2"_S)->AsInteger(), 3);  // the first record's 2, stepped once
    T->Cancel();
    G->SetCol(G->DataColToGridCol(1));
    sdelka::test::SendKey(G->Handle(), Qt::Key_F4);
    EXPECT_EQ(clicks, 1);
}

}  // namespace

// Cell buttons in the data grid: the grid answers which column a cell shows, a press on a button
// inside a record's cell makes that record current and goes to the button, and the button's
// short-cut presses it in the current cell.
#include "dbgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"
#include "grid/dbgrid/treeareavz.h"
#include "support/input.h"

#include "grid/axis/axisbarbuttonsvz.h"
#include "grid/axis/editbuttonsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "platform/gui/shortcuts.h"

#include <functional>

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
    sdelka::test::SendMouse(G, QEvent::MouseButtonPress, QPointF(p.X, p.Y));
    EXPECT_EQ(G->MouseDownCellButton(), B);
    EXPECT_EQ(T->RecNo(), 3);
    EXPECT_EQ(T->FieldByName(u"C2"_S)->AsInteger(), 23);
    sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, QPointF(p.X, p.Y));
    EXPECT_EQ(G->MouseDownCellButton(), nullptr);
    EXPECT_FALSE(B->Timer()->Enabled());
    T->Post();
    EXPECT_EQ(T->FieldByName(u"C2"_S)->AsInteger(), 23);
}

// The record a cell button is held on goes, or another record comes under the press (another part
// of the program deletes it or moves on), or the button or its column is hidden: the button lets
// go and its repeat stops, and the release clicks nothing, so the record or the column that took
// its place is neither stepped nor clicked.
TEST_F(DBGridCellButtons, AButtonHeldOnARecordThatGoesLetsGoAndClicksNothing) {
    int clicks = 0;
    B->OnClick = [&](TObject*, bool&) { ++clicks; };
    const struct {
        const char* Name;
        std::function<void()> Meanwhile;
    } cases[] = {
        {"the record deleted", [this] { T->Delete(); }},
        {"the next record made current", [this] { T->Next(); }},
        {"its column hidden", [this] { Bar->SetVisible(false); }},
        {"the button hidden", [this] { B->SetVisible(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRect r = ButtonRect(2);
        const TPoint p(r.Left + 3, r.Top + 2);
        sdelka::test::SendMouse(G, QEvent::MouseButtonPress, QPointF(p.X, p.Y));
        ASSERT_EQ(G->MouseDownCellButton(), B);
        ASSERT_TRUE(B->Timer() && B->Timer()->Enabled());
        c.Meanwhile();
        Application->ProcessMessages();
        if (T->State() != dsBrowse) T->Post();
        const int recNo = T->RecNo(), value = T->FieldByName(u"C2"_S)->AsInteger();
        EXPECT_EQ(G->MouseDownCellButton(), nullptr);
        EXPECT_FALSE(B->Timer()->Enabled());
        sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, QPointF(p.X, p.Y));
        EXPECT_EQ(clicks, 0);
        EXPECT_EQ(T->RecNo(), recNo);
        EXPECT_EQ(T->FieldByName(u"C2"_S)->AsInteger(), value);
        EXPECT_EQ(T->State(), dsBrowse);
        T->First();
        Bar->SetVisible(true);
        B->SetVisible(true);
    }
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

// The buttons in the cells show through little in the focused cell (and on the current row with
// dghRowHighlight) while the filter row is not edited, more under the pointer, most elsewhere;
// painted, a button of another row is its face blended into the cell.
TEST_F(DBGridCellButtons, ButtonsInCellsAreMoreTransparentAwayFromTheFocusedCell) {
    G->SetFocus();
    G->SetSelectedIndex(2);
    Application->ProcessMessages();
    const int col = G->DataColToGridCol(2), other = G->DataColToGridCol(3);
    const int cur = G->Row(), below = G->Row() + 1;
    auto t = [&](int Col, int Row) { return static_cast<TCustomDBAxisGridVz*>(G)->GetEditButtonTransparency(TGridCoord{Col, Row}); };
    EXPECT_EQ(t(col, cur), 0);
    EXPECT_EQ(t(other, cur), 80);
    EXPECT_EQ(t(col, below), 80);
    G->SetOptionsVz(G->OptionsVz() + dghRowHighlight);
    EXPECT_EQ(t(other, cur), 0);
    G->SetOptionsVz(G->OptionsVz() - dghRowHighlight);
    const TRect hot = G->CellRect(col, below);
    sdelka::test::SendMouse(G, QEvent::MouseMove, QPointF(hot.Left + 5, hot.Top + 3), Qt::NoButton);
    ASSERT_EQ(G->HotTrackCell(), (TGridCoord{col, below}));
    EXPECT_EQ(t(col, below), 30);
    G->STFilter()->SetVisible(true);
    Application->ProcessMessages();
    G->SetFilterEditMode(true);
    ASSERT_TRUE(G->FilterRow()->FilterEditMode());
    EXPECT_EQ(t(col, cur), 80);
    G->SetFilterEditMode(false);
    G->STFilter()->SetVisible(false);

    // The face as painted: the focused cell's is opaque, the next row's lets the cell through.
    sdelka::test::SendMouse(G, QEvent::MouseMove, QPointF(2, 2), Qt::NoButton);
    G->SetFocus();
    Application->ProcessMessages();
    const QImage img = Grab(G);
    auto face = [&](int Row) {
        TRect r;
        EXPECT_TRUE(G->CellButtonRect(TGridCoord{col, Row}, B, r));
        const TRect cr = G->CellRect(col, Row);
        return img.pixel(cr.Left + r.Left + 3, cr.Top + r.Top + 3);
    };
    const QRgb opaque = face(cur), blended = face(below), back = Rgb(G->Color());
    EXPECT_EQ(opaque, Rgb(clBtnFace));
    EXPECT_NE(blended, opaque);
    EXPECT_NEAR(qRed(blended), qRed(opaque) * 0.2 + qRed(back) * 0.8, 3);
}

// In the first column the tree steps are painted left of the cell's content, so a button placed on
// the left is painted past them; a press where it is painted goes to the button, a press on the
// tree step before it does not.
TEST_F(DBGridCellButtons, ALeftButtonInTheFirstColumnIsPressedWhereItIsPaintedPastTheTreeArea) {
    TCellButtonVz* left = static_cast<TCellButtonVz*>(G->Columns()->Items(0)->CellButtons()->Add());
    left->SetWidth(16);
    left->SetStyle(ebsUpDownVz);
    left->SetHorzPlacement(ebhpLeftVz);
    // Keys no record refers to as a parent: every record is a root, one tree step wide.
    T->TreeList()->SetKeyFieldName(u"C0"_S);
    T->TreeList()->SetRefParentFieldName(u"C1"_S);
    T->TreeList()->SetActive(true);
    T->First();
    Application->ProcessMessages();
    ASSERT_TRUE(TDBGridVzTestAccess::TreeArea(G)->Active());
    // The focused cell, where the button is drawn without transparency.
    G->SetFocus();
    G->SetSelectedIndex(0);
    Application->ProcessMessages();
    const int col = G->DataColToGridCol(0), row = G->Row();
    const TRect cell = G->CellRect(col, row);
    const QImage img = Grab(G);
    Save(img, "tree-left-button.png");
    // The painted button: the first button-face column right of the cell's left edge.
    const int y = (cell.Top + cell.Bottom) / 2;
    int painted = -1;
    for (int x = cell.Left; x < cell.Right && painted < 0; ++x)
        if (img.pixel(x, y) == Rgb(clBtnFace)) painted = x;
    ASSERT_GE(painted, cell.Left + 18);
    TRect hit;
    ASSERT_TRUE(G->CellButtonRect(TGridCoord{col, row}, left, hit));
    EXPECT_EQ(hit.Left + cell.Left, painted) << "hit-tested where the button is painted";
    sdelka::test::SendMouse(G, QEvent::MouseButtonPress, QPointF(cell.Left + 4, y));
    EXPECT_EQ(G->MouseDownCellButton(), nullptr);
    sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, QPointF(cell.Left + 4, y));
    sdelka::test::SendMouse(G, QEvent::MouseButtonPress, QPointF(painted + 4, y));
    EXPECT_EQ(G->MouseDownCellButton(), left);
    sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, QPointF(painted + 4, y));
}

// In the data grid too a press on the edit button drawn in another record's cell goes to the
// editor's own button: drawn pressed while held, clicked by the release, with no cells selected by
// the drag.
TEST_F(DBGridCellButtons, AnEditButtonDrawnInACellIsPressedWhileTheMouseHoldsIt) {
    TColumnVz* c = G->Columns()->Items(4);
    c->SetAlwaysShowEditButton(true);
    c->SetButtonStyle(cbsEllipsis);
    int clicks = 0;
    c->EditButton()->OnEditButtonClick = [&](TObject*, bool& Handled) {
        ++clicks;
        Handled = true;
    };
    Application->ProcessMessages();
    const TRect r = G->CellRect(G->DataColToGridCol(4), G->DataRowToGridRow(2));
    const QPoint at(r.Right - 6, (r.Top + r.Bottom) / 2);
    const QRect button(at.x() - 4, r.Top + 1, 8, r.Height() - 2);
    sdelka::test::SendMouse(G->Handle(), QEvent::MouseButtonPress, at);
    Application->ProcessMessages();
    EXPECT_EQ(T->RecNo(), 3);
    ASSERT_TRUE(G->InplaceEditor() && G->InplaceEditor()->Visible());
    EXPECT_EQ(clicks, 0);
    const QImage held = G->Handle()->grab().toImage().copy(button);
    sdelka::test::SendMouse(G->Handle(), QEvent::MouseButtonRelease, at);
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 1);
    const QImage up = G->Handle()->grab().toImage().copy(button);
    EXPECT_NE(held, up);
}

// The data grid's edit-buttons box of a picture column goes hidden and empty when the data set
// closes and the grid's default columns go with it: a press on it reaches no column that went.
TEST(DBGridPictureBox, GoesHiddenAndEmptyWhenTheColumnsGo) {
    TForm* form = New<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 400, 200);
    auto* t = New<TMemTableVz>(form);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
    t->FieldDefs()->Add(u"Pic"_S, ftGraphic);
    t->CreateDataSet();
    for (int i = 0; i < 3; ++i) t->AppendRecord({Variant(u"n"_S + IntToStr(i)), Null()});
    t->First();
    auto* src = New<TDataSource>(form);
    src->SetDataSet(t);
    auto* g = New<TDBGridVz>(form);
    g->SetBounds(0, 0, 400, 200);
    g->SetParent(form);
    g->SetDrawGraphicData(true);
    g->SetDataSource(src);
    form->Show();
    Application->ProcessMessages();
    auto* pic = static_cast<TColumnVz*>(g->FindFieldColumn(u"Pic"_S));
    ASSERT_NE(pic, nullptr);
    ASSERT_TRUE(pic->UseInCellEditButtons());
    pic->EditButton()->SetVisible(true);
    pic->EditButton()->SetStyle(ebsEllipsisVz);
    int clicks = 0;
    pic->EditButton()->OnEditButtonClick = [&](TObject*, bool& Handled) {
        ++clicks;
        Handled = true;
    };
    g->SetFocus();
    g->SetSelectedIndex(0);
    g->SetSelectedIndex(pic->Index());
    Application->ProcessMessages();
    ASSERT_TRUE(g->IsEditButtonsBoxVisible());
    t->Close();
    Application->ProcessMessages();
    TEditButtonsBoxVz* box = g->GetEditButtonsBox();
    EXPECT_FALSE(g->IsEditButtonsBoxVisible());
    for (int i = 0; i < box->ButtonsCount(); ++i) EXPECT_EQ(box->Entry(i).EditButton, nullptr) << i;
    for (int i = 0; i < box->ButtonsCount(); ++i) {
        box->Entry(i).EditButtonControl->DoMouseDown(mbLeft, {ssLeft}, 2, 2);
        box->Entry(i).EditButtonControl->DoMouseUp(mbLeft, {}, 2, 2);
    }
    EXPECT_EQ(clicks, 0);
    FreeAndNil(form);
    Application->ProcessMessages();
}

}  // namespace

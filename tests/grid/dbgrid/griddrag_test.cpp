// Dragging the data grid's selected cells onto another control in automatic drag mode: a press on
// a selected cell picks the selection up and the first move drags it; any other press is the
// grid's own, as in manual mode.
#include "dbgridfixture.h"
#include "grid/dbmodel/gridselectvz.h"
#include "platform/gui/extctrls.h"
#include "support/input.h"

namespace {

using sdelka::test::SendHeldMove;
using sdelka::test::SendMouse;

// A panel that takes a drag of a data grid with a rectangle of cells selected, and notes the drop.
class TCellsDropPanel : public TPanel {
    SDELKA_CLASS(TCellsDropPanel, TPanel)
protected:
    explicit TCellsDropPanel(TComponent* AOwner) : TPanel(AOwner) {}

public:
    // Each call of DragOver appends its state, so the front is the state the panel was first told
    // of.
    std::vector<TDragState> States;
    TObject* DroppedSource = nullptr;
    // The dropped rectangle's columns, "left..right".
    String DroppedCols;

protected:
    // The base runs first, so the answer set here replaces whatever it left in Accept. A source
    // that is not a data grid casts to null and is refused before its selection is read.
    void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) override {
        TPanel::DragOver(Source, X, Y, State, Accept);
        States.push_back(State);
        auto* grid = dynamic_cast<TCustomDBGridVz*>(Source);
        Accept = grid && grid->Selection()->SelectionType() == gstRectangle;
    }
    // The unchecked cast relies on DragOver, which accepts only a data grid. The columns are read
    // during the drop, so the text shows what was selected at that moment.
    void DragDrop(TObject* Source, int, int) override {
        DroppedSource = Source;
        auto* grid = static_cast<TCustomDBGridVz*>(Source);
        DroppedCols = IntToStr(grid->Selection()->Rect()->LeftCol()) + u".."_S +
                      IntToStr(grid->Selection()->Rect()->RightCol());
    }
};

class GridDrag : public DBGridFixture {
protected:
    void SetUp() override {
        // Set ahead of the base SetUp, which makes the fixture's data; the tests press rows as far
        // down as 7, counted from 0.
        Records = 12;
        DBGridFixture::SetUp();
        Form->SetBounds(0, 0, 760, 260);
        Customise(G);
        G->SetOptions(G->Options() + dgMultiSelect - dgEditing);
        G->SetDragMode(dmAutomatic);
        // Counts the presses that reach the grid's own event, to show that a press that may start
        // a drag still arrives there.
        G->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ++Presses; };
        G->OnEndDrag = [this](TObject*, TObject* Target, int, int) {
            Ended = true;
            EndTarget = Target;
        };
        Target = New<TCellsDropPanel>(Form);
        Target->SetBounds(650, 10, 100, 100);
        Target->SetParent(Form);
        Show();
        W = G->Handle();
    }
    // Takes data indices counted from 0 and gives the middle of that cell in the grid's
    // coordinates, as presses and releases need.
    QPoint At(int DataCol, int DataRow) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), G->DataRowToGridRow(DataRow));
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // Held moves are sent with screen points, since a drag may leave the grid.
    QPoint Screen(QPoint P) { return W->mapToGlobal(P); }
    // A click on (1,1) sets one corner and a Shift+click on (3,3) the other, giving columns 1..3
    // and rows 1..3. A failed ASSERT here leaves only this helper, not the test that called it.
    void SelectRect() {
        SendMouse(W, QEvent::MouseButtonPress, At(1, 1));
        SendMouse(W, QEvent::MouseButtonRelease, At(1, 1));
        SendMouse(W, QEvent::MouseButtonPress, At(3, 3), Qt::LeftButton, Qt::ShiftModifier);
        SendMouse(W, QEvent::MouseButtonRelease, At(3, 3), Qt::LeftButton, Qt::ShiftModifier);
        ASSERT_EQ(G->Selection()->SelectionType(), gstRectangle);
    }
    // C0 holds ten times the record's number, so 40 means record 4.
    int Current() { return T->FieldByName(u"C0"_S)->AsInteger() / 10; }

    TCellsDropPanel* Target = nullptr;
    QWidget* W = nullptr;
    int Presses = 0;
    bool Ended = false;
    TObject* EndTarget = nullptr;
};

TEST_F(GridDrag, APressOnAnUnselectedCellIsTheGridsOwnAndSelectsByDragging) {
    SendMouse(W, QEvent::MouseButtonPress, At(2, 4));
    EXPECT_FALSE(G->Dragging()) << "no selection under the press: no drag";
    EXPECT_EQ(Presses, 1);
    EXPECT_EQ(Current(), 4);
    EXPECT_EQ(G->GetSelectedIndex(), 2);
    // Dragging over the cells selects a rectangle, as in manual mode.
    SendHeldMove(W, Screen(At(4, 6)));
    SendMouse(W, QEvent::MouseButtonRelease, At(4, 6));
    EXPECT_FALSE(G->Dragging());
    ASSERT_EQ(G->Selection()->SelectionType(), gstRectangle);
    // The press was in column 2 and the move ended in column 4, hence 2..4.
    EXPECT_EQ(G->Selection()->Rect()->LeftCol(), 2);
    EXPECT_EQ(G->Selection()->Rect()->RightCol(), 4);
    EXPECT_FALSE(Ended);
}

TEST_F(GridDrag, ASelectedCellPressedAndMovedDragsTheSelectionOntoAnotherControl) {
    SelectRect();
    // SelectRect made two presses of its own, which would otherwise be counted below.
    Presses = 0;
    SendMouse(W, QEvent::MouseButtonPress, At(2, 2));
    EXPECT_FALSE(G->Dragging()) << "the drag waits for the first move";
    EXPECT_EQ(Presses, 1) << "the press is the grid's (OnMouseDown)";
    EXPECT_EQ(Current(), 2);
    // One pixel within the same cell is enough: no distance has to be covered first.
    SendHeldMove(W, Screen(At(2, 2)) + QPoint(1, 0));
    EXPECT_TRUE(G->Dragging()) << "the first move begins the drag at once";
    EXPECT_EQ(G->Selection()->SelectionType(), gstRectangle) << "picking the cells up keeps them selected";
    // The panel is 100 by 100, so (50, 50) is its middle.
    SendHeldMove(W, Target->ClientToScreen(TPoint(50, 50)).ToQPoint());
    ASSERT_FALSE(Target->States.empty());
    EXPECT_EQ(Target->States.front(), dsDragEnter);
    // The release goes to the grid's widget, which had the press, so the panel's screen point is
    // mapped back into that widget's coordinates.
    SendMouse(W, QEvent::MouseButtonRelease, W->mapFromGlobal(Target->ClientToScreen(TPoint(50, 50)).ToQPoint()));
    EXPECT_FALSE(G->Dragging());
    EXPECT_EQ(Target->DroppedSource, G);
    EXPECT_EQ(Target->DroppedCols, u"1..3"_S);
    EXPECT_TRUE(Ended);
    EXPECT_EQ(EndTarget, Target);

    // The grid takes presses as before once the drag is over.
    SendMouse(W, QEvent::MouseButtonPress, At(5, 7));
    SendMouse(W, QEvent::MouseButtonRelease, At(5, 7));
    EXPECT_EQ(Current(), 7);
    // Cell (5,7) lies outside the old rectangle, and a plain click there drops it.
    EXPECT_EQ(G->Selection()->SelectionType(), gstNon);
    EXPECT_EQ(G->DragMode(), dmAutomatic);
}

TEST_F(GridDrag, ASelectedCellPressedAndReleasedWithoutMovingIsAClick) {
    // Records 2 and 5 marked in a row-select grid, or the rectangle of columns 1..3 and rows 1..3;
    // the press and release on record 2.
    struct Case {
        const char* Name;
        bool RowSelect;
        Qt::KeyboardModifiers Mods;
        int MarkedAfter;  // -1: a rectangle
    };
    const Case cases[] = {
        {"a plain release drops the rectangle", false, Qt::NoModifier, 0},
        {"Ctrl in a row-select grid unmarks the pressed record only", true, Qt::ControlModifier, 1},
        {"a plain release in a row-select grid drops the marks", true, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The Ctrl case leaves record 5 marked, so each case starts by clearing the selection.
        G->Selection()->Clear();
        if (c.RowSelect) {
            // The option stays on for the cases that follow, so the rectangle case has to come
            // first.
            G->SetOptions(G->Options() + dgRowSelect);
            // MoveBy counts from the first record, so r is the record's own number. Marking 5
            // before 2 leaves the table on record 2, the one pressed next.
            for (int r : {5, 2}) {
                T->First();
                T->MoveBy(r);
                G->SelectedRows()->SetCurrentRowSelected(true);
            }
        } else {
            SelectRect();
        }
        SendMouse(W, QEvent::MouseButtonPress, At(2, 2), Qt::LeftButton, c.Mods);
        // The press cannot yet tell a click from a drag, so the selection changes only at the
        // release.
        EXPECT_EQ(G->Selection()->SelectionType(), c.RowSelect ? gstRecordBookmarks : gstRectangle)
            << "the press keeps the selection for a drag";
        SendMouse(W, QEvent::MouseButtonRelease, At(2, 2), Qt::LeftButton, c.Mods);
        EXPECT_FALSE(G->Dragging());
        EXPECT_FALSE(Ended);
        // With 2 and 5 marked, Ctrl on record 2 leaves just 5, a count of 1.
        EXPECT_EQ(G->SelectedRows()->Count(), c.MarkedAfter);
        // A rectangle has no marked rows either, so a count of 0 alone would not show that it was
        // dropped.
        if (c.MarkedAfter == 0) {
            EXPECT_EQ(G->Selection()->SelectionType(), gstNon);
        }
        EXPECT_EQ(Current(), 2);
    }
}

}  // namespace

// The data grid under the mouse: marking records in the indicator, rectangles by Shift+click and
// by dragging, columns in the strip under the titles, copying the selection, sorting by a title
// click, sizing and moving columns.
#include "dbgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"
#include "grid/axis/axisgridcursorsvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/titledragwinvz.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"
#include "support/input.h"
#include "support/testutil.h"
#include "platform/testing/scriptedresponder.h"
#include <QThread>
#include <functional>

namespace {

using sdelka::test::MessageOf;
using sdelka::test::SendMouse;

class GridMouse : public DBGridFixture {
protected:
    void SetUp() override {
        Records = 30;
        DBGridFixture::SetUp();
        Customise(G);
        G->SetOptions(G->Options() + dgMultiSelect - dgEditing);
        G->SetEditActions({geaCopyVz});  // Ctrl+C copies only when the grid allows it
        Show();
        W = G->Handle();
    }
    // The middle of a cell of data column DataCol (-1: the indicator) on data row DataRow (-1: the title).
    QPoint At(int DataCol, int DataRow) {
        const TRect r = G->CellRect(DataCol < 0 ? 0 : G->DataColToGridCol(DataCol),
                                    DataRow < 0 ? 0 : G->DataRowToGridRow(DataRow));
        return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    void ClickAt(QPoint P, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        SendMouse(G, QEvent::MouseButtonPress, P, Qt::LeftButton, Mods);
        SendMouse(G, QEvent::MouseButtonRelease, P, Qt::LeftButton, Mods);
    }
    void DragTo(QPoint P, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
        sdelka::test::SendHeldMove(G, P, Qt::LeftButton, Mods);
    }
    // The C0 values of the marked records, as "10,20".
    String Marked() {
        String s;
        const TBookmark back = T->Bookmark();
        for (int i = 0; i < G->SelectedRows()->Count(); ++i) {
            T->GotoBookmark(G->SelectedRows()->Items(i));
            s += (i ? u","_S : String()) + T->FieldByName(u"C0"_S)->AsString();
        }
        T->GotoBookmark(back);
        return s;
    }
    int Current() { return T->FieldByName(u"C0"_S)->AsInteger() / 10; }
    TDBGridVzSelection* Sel() { return G->Selection(); }
    QWidget* W = nullptr;
};

TEST_F(GridMouse, IndicatorClicksMarkRecordsAndShiftExtendsFromTheAnchor) {
    ClickAt(At(-1, 1));
    EXPECT_EQ(Marked(), u"10"_S);
    EXPECT_EQ(Current(), 1);
    ClickAt(At(-1, 4), Qt::ShiftModifier);
    EXPECT_EQ(Marked(), u"10,20,30,40"_S);
    EXPECT_EQ(Current(), 4);
    ClickAt(At(-1, 2), Qt::ShiftModifier);
    EXPECT_EQ(Marked(), u"10,20"_S) << "the range narrows back toward the anchor";
    ClickAt(At(-1, 6), Qt::ControlModifier);
    EXPECT_EQ(Marked(), u"10,20,60"_S);
    ClickAt(At(-1, 6), Qt::ControlModifier);
    EXPECT_EQ(Marked(), u"10,20"_S);
    ClickAt(At(-1, 0));
    EXPECT_EQ(Marked(), u"0"_S) << "a plain click starts over";
    EXPECT_EQ(Sel()->SelectionType(), gstRecordBookmarks);

    // Dragging down the indicator marks the rows passed.
    SendMouse(G, QEvent::MouseButtonPress, At(-1, 3));
    DragTo(At(-1, 4));
    DragTo(At(-1, 5));
    SendMouse(G, QEvent::MouseButtonRelease, At(-1, 5));
    EXPECT_EQ(Marked(), u"30,40,50"_S);
}

TEST_F(GridMouse, MovingThePointerOverCellsTracksTheTextUnderIt) {
    TScriptedResponder resp;
    SetResponder(&resp);
    SendMouse(G, QEvent::MouseMove, At(1, 2), Qt::NoButton);
    SendMouse(G, QEvent::MouseMove, At(2, 3), Qt::NoButton);
    SendMouse(G, QEvent::MouseMove, At(2, -1), Qt::NoButton);
    SetResponder(nullptr);
    EXPECT_EQ(resp.MessageCount(), 0) << "no error for a pointer passing over the grid";
    SendMouse(G, QEvent::MouseMove, At(2, 3), Qt::NoButton);
    EXPECT_FALSE(G->MouseCellTextBounds().empty());
}

TEST_F(GridMouse, TheSpotUnderThePointerNamesItsColumnAndTheRowSelectCheckBox) {
    G->SetOptionsVz(G->OptionsVz() + dghHotTrack + dghRowHighlight);
    G->SetIndicatorOptions(G->IndicatorOptions() + gioShowRowselCheckboxesVz);
    SendMouse(G, QEvent::MouseMove, At(2, 3), Qt::NoButton);
    EXPECT_EQ(G->HotTrackCell(), (TGridCoord{G->DataColToGridCol(2), G->DataRowToGridRow(3)}));
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), G->Columns()->Items(2));
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackEditButton(G), -1);

    // The indicator: no column; the check box is hot only under the pointer.
    const TRect box = TDBGridVzTestAccess::RowselCheckboxRect(G, G->DataRowToGridRow(3));
    ASSERT_GT(box.Width(), 0);
    SendMouse(G, QEvent::MouseMove, QPoint((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2), Qt::NoButton);
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), nullptr);
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackEditButton(G), 0);
    if (box.Right + 2 < G->CellRect(0, 0).Right) {
        SendMouse(G, QEvent::MouseMove, QPoint(box.Right + 1, box.Top + 2), Qt::NoButton);
        EXPECT_EQ(TDBGridVzTestAccess::HotTrackEditButton(G), -1) << "the arrow strip beside the box";
    }
    SendMouse(G, QEvent::MouseMove, At(1, 5), Qt::NoButton);
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackEditButton(G), -1);
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), G->Columns()->Items(1));

    // Leaving the grid forgets the spot.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(W, &leave);
    EXPECT_EQ(G->HotTrackCell(), (TGridCoord{-1, -1}));
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), nullptr);
}

// Within a title the pointer on the column's filter button makes the button hot, and off it, not.
TEST_F(GridMouse, TheFilterButtonOfATitleIsHotUnderThePointer) {
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    G->STFilter()->SetVisible(true);
    Application->ProcessMessages();
    const TRect cell = G->CellRect(G->DataColToGridCol(2), 0);
    TRect button;
    G->GetTitleFilterButtonRect(TPoint(cell.Left, cell.Top), cell, button);
    ASSERT_GT(button.Width(), 2);
    const QPoint onButton((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2);
    const QPoint onCaption(cell.Left + 3, onButton.y());
    ASSERT_LT(onCaption.x(), button.Left);
    SendMouse(G, QEvent::MouseMove, onCaption, Qt::NoButton);
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackEditButton(G), -1);
    SendMouse(G, QEvent::MouseMove, onButton, Qt::NoButton);
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackEditButton(G), 0);
    SendMouse(G, QEvent::MouseMove, onCaption, Qt::NoButton);
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackEditButton(G), -1);
    // Onto another cell the button is not hot until the pointer moves within it.
    SendMouse(G, QEvent::MouseMove, onButton, Qt::NoButton);
    SendMouse(G, QEvent::MouseMove, At(2, 3), Qt::NoButton);
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackEditButton(G), -1);
}

// A press still held when the focus goes elsewhere ends there: the selection stops growing and its
// scrolling timer stops, a held title button comes up without a click.
TEST_F(GridMouse, APressHeldWhenTheFocusLeavesEndsThere) {
    G->Columns()->Items(3)->Title()->SetTitleButton(true);
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(0, 240, 50, 20);
    int titleClicks = 0;
    G->OnTitleBtnClick = [&](TObject*, int, TColumnVz*) { ++titleClicks; };
    const int below = G->CellRect(0, G->LastFullVisibleRow()).Bottom + 30;
    struct Case {
        const char* Name;
        QPoint Press;
        bool Drag;
    } Cases[] = {
        {"records in the indicator", At(-1, 2), true},
        {"a rectangle of cells", At(2, 2), true},
        {"a title button", At(3, -1), false},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        G->SetFocus();
        Application->ProcessMessages();
        SendMouse(G, QEvent::MouseButtonPress, c.Press);
        if (c.Drag) {
            DragTo(QPoint(c.Press.x(), below));
            ASSERT_NE(TDBGridVzTestAccess::MouseState(G), dgsNormal);
            ASSERT_TRUE(G->GridTimer() && G->GridTimer()->Enabled());
        } else {
            ASSERT_TRUE(TDBGridVzTestAccess::TitlePressed(G, G->DataColToGridCol(3)));
        }
        other->SetFocus();
        Application->ProcessMessages();
        ASSERT_TRUE(other->Focused());
        EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
        EXPECT_FALSE(G->GridTimer() && G->GridTimer()->Enabled());
        EXPECT_FALSE(TDBGridVzTestAccess::TitlePressed(G, G->DataColToGridCol(3)));
        const int at = Current();
        SendMouse(G, QEvent::MouseButtonRelease, c.Drag ? QPoint(c.Press.x(), below) : c.Press);
        EXPECT_EQ(Current(), at) << "the release is no step and no click";
    }
    EXPECT_EQ(titleClicks, 0);
}

// The column under the pointer is forgotten when it is deleted before the pointer moves again.
TEST_F(GridMouse, ADeletedHotColumnIsForgotten) {
    G->SetOptionsVz(G->OptionsVz() + dghHotTrack);
    SendMouse(G, QEvent::MouseMove, At(2, 3), Qt::NoButton);
    ASSERT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), G->Columns()->Items(2));
    G->Columns()->Delete(2);
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), nullptr);
    SendMouse(G, QEvent::MouseMove, At(2, 3), Qt::NoButton);
    EXPECT_EQ(TDBGridVzTestAccess::HotTrackAxisBar(G), G->Columns()->Items(2));
}

TEST_F(GridMouse, DraggingFarBelowTheRowsScrollsEightRecordsAStepAtTheShortestInterval) {
    ClickAt(At(-1, 0));
    SendMouse(G, QEvent::MouseButtonPress, At(-1, 2));
    // The data area ends with the last row shown whole.
    const TRect data{0, 0, 0, G->CellRect(0, G->LastFullVisibleRow()).Bottom};
    DragTo(QPoint(At(-1, 2).x(), data.Bottom + 60));  // 61 pixels past the last pixel row
    EXPECT_EQ(Current(), 10) << "eight records a step";
    EXPECT_EQ(Marked(), u"20,30,40,50,60,70,80,90,100"_S);
    ASSERT_NE(G->GridTimer(), nullptr);
    EXPECT_TRUE(G->GridTimer()->Enabled());
    EXPECT_LE(G->GridTimer()->Interval(), TTimer::MinInterval) << "200 - 15 * 61 is below 0: the shortest timer";
    SendMouse(G, QEvent::MouseButtonRelease, QPoint(At(-1, 2).x(), data.Bottom + 60));
    EXPECT_FALSE(G->GridTimer()->Enabled()) << "the release stops the scrolling";
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
}

TEST_F(GridMouse, ShiftClickAndDraggingSelectARectangleThatCtrlCCopies) {
    ClickAt(At(1, 1));
    EXPECT_EQ(Sel()->SelectionType(), gstNon);
    ClickAt(At(3, 3), Qt::ShiftModifier);
    ASSERT_EQ(Sel()->SelectionType(), gstRectangle);
    EXPECT_EQ(Sel()->Rect()->LeftCol(), 1);
    EXPECT_EQ(Sel()->Rect()->RightCol(), 3);
    sdelka::test::SendKey(W, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard()->AsText(), u"11\t12\t13\r\n21\t22\t23\r\n31\t32\t33\r\n"_S);
    EXPECT_EQ(Current(), 3) << "copying leaves the current record";

    // A drag from (4, 6) to (5, 5): a new rectangle, upward.
    SendMouse(G, QEvent::MouseButtonPress, At(4, 6));
    DragTo(At(5, 6));
    DragTo(At(5, 5));
    SendMouse(G, QEvent::MouseButtonRelease, At(5, 5));
    ASSERT_EQ(Sel()->SelectionType(), gstRectangle);
    sdelka::test::SendKey(W, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard()->AsText(), u"54\t55\r\n64\t65\r\n"_S);

    // A plain click drops it; Ctrl+C then copies the current cell.
    ClickAt(At(2, 2));
    EXPECT_EQ(Sel()->SelectionType(), gstNon);
    sdelka::test::SendKey(W, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard()->AsText(), u"22"_S);
}

// Read right to left, a drag selects the rectangle of the cells it passes over as it does read
// left to right: the pointer over a column makes it the rectangle's far column, and a pointer
// held past the indicator's side of the data steps toward the first column.
TEST_F(GridMouse, ADragSelectsTheCellsItPassesOverReadEitherWay) {
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "right to left" : "left to right");
        G->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        Application->ProcessMessages();
        ASSERT_EQ(G->UseRightToLeftAlignment(), rtl);
        ClickAt(At(1, 1));
        SendMouse(G, QEvent::MouseButtonPress, At(1, 1));
        DragTo(At(4, 2));
        SendMouse(G, QEvent::MouseButtonRelease, At(4, 2));
        ASSERT_EQ(Sel()->SelectionType(), gstRectangle);
        EXPECT_EQ(Sel()->Rect()->LeftCol(), 1);
        EXPECT_EQ(Sel()->Rect()->RightCol(), 4);
        EXPECT_EQ(G->SelectedIndex(), 4);
        EXPECT_EQ(Current(), 2);
        sdelka::test::SendKey(W, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(Clipboard()->AsText(), u"11\t12\t13\t14\r\n21\t22\t23\t24\r\n"_S);

        // Held over the indicator beside the data: one column toward the first at a step.
        ClickAt(At(2, 2));
        SendMouse(G, QEvent::MouseButtonPress, At(2, 2));
        DragTo(At(-1, 2));
        EXPECT_EQ(G->SelectedIndex(), 1);
        SendMouse(G, QEvent::MouseButtonRelease, At(-1, 2));
        EXPECT_EQ(Current(), 2);
        ClickAt(At(0, 0));

        // The strip under the titles held past the last column shown scrolls toward the last.
        const TRect title = G->CellRect(G->DataColToGridCol(2), 0);
        const TRect lastShown = G->CellRect(G->LastFullVisibleCol(), 0);
        const int leftCol = G->LeftCol();
        SendMouse(G, QEvent::MouseButtonPress, QPoint((title.Left + title.Right) / 2, title.Bottom - 2));
        DragTo(QPoint(rtl ? lastShown.Left - 3 : lastShown.Right + 3, title.Bottom - 2));
        EXPECT_EQ(G->LeftCol(), leftCol + 1);
        ASSERT_GE(Sel()->Columns()->Count(), 2);
        EXPECT_EQ(Sel()->Columns()->ItemAs<TColumnVz>(0)->FieldName(), u"C2"_S);
        EXPECT_EQ(Sel()->Columns()->ItemAs<TColumnVz>(Sel()->Columns()->Count() - 1)->Index(),
                  G->GridColToDataCol(G->LastFullVisibleCol()));
        SendMouse(G, QEvent::MouseButtonRelease, QPoint(rtl ? lastShown.Left - 3 : lastShown.Right + 3, title.Bottom - 2));
        Sel()->Clear();
        G->SetLeftCol(leftCol);
    }
}

// A rectangle whose first record was deleted meanwhile copies none of its cells instead of failing
// on the record that is gone: with dghClearSelection it is dropped, and Ctrl+C copies the current
// cell; without, it stays and shows no cells, and Ctrl+C copies nothing.
TEST_F(GridMouse, ARectangleWhoseFirstRecordIsGoneCopiesNothing) {
    for (const bool clear : {true, false}) {
        SCOPED_TRACE(clear ? "dghClearSelection" : "without dghClearSelection");
        if (!clear) G->SetOptionsVz(G->OptionsVz() - dghClearSelection);
        ClickAt(At(1, 1));
        ClickAt(At(3, 3), Qt::ShiftModifier);
        ASSERT_EQ(Sel()->SelectionType(), gstRectangle);
        Clipboard()->SetAsText(u"before"_S);
        T->First();
        T->Next();  // the rectangle's first record
        ASSERT_EQ(Current(), clear ? 1 : 2);
        T->Delete();
        EXPECT_EQ(Sel()->SelectionType(), clear ? gstNon : gstRectangle);
        EXPECT_NO_THROW(sdelka::test::SendKey(W, Qt::Key_C, Qt::ControlModifier));
        EXPECT_EQ(Clipboard()->AsText(), clear ? IntToStr(Current() * 10 + G->SelectedIndex()) : String());
        Sel()->Clear();
    }
}

// Multi-select switched off while a rectangle or a run of columns is dragged: the selection goes
// and the rest of the drag makes none.
TEST_F(GridMouse, ADragGoesOnWithoutSelectingOnceMultiSelectIsOff) {
    auto strip = [&](int DataCol) { return QPoint(At(DataCol, -1).x(), G->CellRect(G->DataColToGridCol(DataCol), 0).Bottom - 2); };
    const struct {
        const char* Name;
        std::function<QPoint(int)> At;
        TDBGridVzSelectionType Kind;
    } cases[] = {
        {"cells", [&](int I) { return At(I, I); }, gstRectangle},
        {"columns", strip, gstColumns},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G->SetOptions(G->Options() + dgMultiSelect);
        SendMouse(G, QEvent::MouseButtonPress, c.At(1));
        DragTo(c.At(2));
        ASSERT_EQ(Sel()->SelectionType(), c.Kind);
        G->SetOptions(G->Options() - dgMultiSelect);
        EXPECT_EQ(Sel()->SelectionType(), gstNon);
        DragTo(c.At(3));
        DragTo(c.At(4));
        SendMouse(G, QEvent::MouseButtonRelease, c.At(4));
        EXPECT_EQ(Sel()->SelectionType(), gstNon);
        EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    }
}

TEST_F(GridMouse, TheStripUnderATitleSelectsColumnsAndMarkedRecordsCopyTheirVisibleColumns) {
    auto strip = [&](int DataCol) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), 0);
        return QPoint((r.Left + r.Right) / 2, r.Bottom - 2);
    };
    ClickAt(strip(2));
    ASSERT_EQ(Sel()->SelectionType(), gstColumns);
    ClickAt(strip(4), Qt::ShiftModifier);
    ClickAt(strip(3), Qt::ControlModifier);
    ASSERT_EQ(Sel()->Columns()->Count(), 2);
    EXPECT_EQ(Sel()->Columns()->ItemAs<TColumnVz>(0)->FieldName(), u"C2"_S);
    EXPECT_EQ(Sel()->Columns()->ItemAs<TColumnVz>(1)->FieldName(), u"C4"_S);
    EXPECT_EQ(G->GetCursorAt(TPoint(strip(5).x(), strip(5).y())), DownCursorVz());
    sdelka::test::SendKey(W, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(Clipboard()->AsText().startsWith(u"2\t4\r\n12\t14\r\n"_S)) << sdelka::test::S(Clipboard()->AsText());

    for (int i = 3; i < 10; ++i) G->Columns()->Items(i)->SetVisible(false);
    ClickAt(At(-1, 2));
    ClickAt(At(-1, 0), Qt::ControlModifier);
    sdelka::test::SendKey(W, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard()->AsText(), u"0\t1\t2\r\n20\t21\t22\r\n"_S);
}

// A press held on the column-selection strip runs the grid's timer; a cancelled mode ends it.
TEST_F(GridMouse, AHeldStripPressRunsTheTimerUntilTheModeIsCancelled) {
    EXPECT_TRUE(G->IsGridStateNormal());
    EXPECT_FALSE(G->TimerActive());
    const TRect r = G->CellRect(G->DataColToGridCol(2), 0);
    sdelka::test::SendMouse(W, QEvent::MouseButtonPress, QPointF((r.Left + r.Right) / 2, r.Bottom - 2));
    EXPECT_FALSE(G->IsGridStateNormal());
    EXPECT_TRUE(G->TimerActive());
    G->CancelMode();
    EXPECT_TRUE(G->IsGridStateNormal());
    EXPECT_FALSE(G->TimerActive());
    sdelka::test::SendMouse(W, QEvent::MouseButtonRelease, QPointF((r.Left + r.Right) / 2, r.Bottom - 2));
    EXPECT_TRUE(G->IsGridStateNormal());
}

// The current row's focus frame: whole rows selected, default painting and the focus, all three.
TEST_F(GridMouse, TheRowFocusFrameNeedsRowSelectDefaultDrawingAndTheFocus) {
    ClickAt(At(1, 1));
    ASSERT_TRUE(G->Focused());
    EXPECT_FALSE(G->IsRowFocusRectDrawn()) << "cells selected one by one";
    G->SetOptions(G->Options() + dgRowSelect);
    EXPECT_TRUE(G->IsRowFocusRectDrawn());
    G->SetDefaultDrawing(false);
    EXPECT_FALSE(G->IsRowFocusRectDrawn());
    G->SetDefaultDrawing(true);
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetFocus();
    Application->ProcessMessages();
    ASSERT_FALSE(G->Focused());
    EXPECT_FALSE(G->IsRowFocusRectDrawn());
}

// A click on the indicator's title selects everything the grid allows, the next one clears it.
TEST_F(GridMouse, TheIndicatorTitleSelectsAllThenClears) {
    struct Case {
        TDBGridVzAllowedSelections Allowed;
        TDBGridVzSelectionType Kind;  // after the first click
        int Rows;                     // marked records after the first click
    } Cases[] = {
        {{gstRecordBookmarks, gstRectangle, gstColumns, gstAll}, gstAll, 0},
        {{gstRecordBookmarks, gstRectangle}, gstRecordBookmarks, 30},
        {{gstRectangle, gstColumns}, gstNon, 0},  // neither whole records nor all allowed
    };
    for (const Case& c : Cases) {
        G->SetAllowedSelections(c.Allowed);
        ClickAt(At(-1, -1));
        EXPECT_EQ(Sel()->SelectionType(), c.Kind) << int(c.Kind);
        EXPECT_EQ(G->SelectedRows()->Count(), c.Rows) << int(c.Kind);
        ClickAt(At(-1, -1));
        EXPECT_EQ(Sel()->SelectionType(), gstNon) << int(c.Kind);
        EXPECT_EQ(G->SelectedRows()->Count(), 0) << int(c.Kind);
    }
    EXPECT_EQ(Current(), 0);  // the record stays where it was
}

// With its title button the indicator's title drops its menu under the cell, shown pressed while
// the menu is open; a chosen column item hides the column and the selection is left alone.
TEST_F(GridMouse, TheIndicatorTitleButtonDropsTheColumnsMenuUnderTheCell) {
    G->IndicatorTitle()->SetTitleButton(true);
    TPoint at;
    bool downWhileOpen = false;
    TPopupMenuHook old = TPopupMenu::SetPopupHook([&](TCustomPopupMenu* Menu, int X, int Y) -> TMenuItem* {
        at = TPoint(X, Y);
        downWhileOpen = G->IndicatorTitle()->Down();
        TMenuItem* columns = Menu->Items()->Count() > 0 ? Menu->Items()->Items(0) : nullptr;
        return columns && columns->Count() > 3 ? columns->Items(3) : nullptr;
    });
    ClickAt(At(-1, -1));
    TPopupMenu::SetPopupHook(old);
    const TRect cell = G->CellRect(0, 0);
    EXPECT_EQ(at, G->ClientToScreen(TPoint(cell.Left, cell.Bottom)));
    EXPECT_TRUE(downWhileOpen);
    EXPECT_FALSE(G->IndicatorTitle()->Down());
    EXPECT_FALSE(G->Columns()->Items(3)->Visible());
    EXPECT_EQ(Sel()->SelectionType(), gstNon);
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
}

// The columns menu stays with the process after the popup: an item clicked once its column is
// deleted does nothing, the others still stand for their own columns, and none outlives the grid.
TEST_F(GridMouse, AColumnsMenuItemStandsForItsColumnOnlyWhileItIsThere) {
    G->IndicatorTitle()->SetTitleButton(true);
    TMenuItem* third = nullptr;
    TMenuItem* fourth = nullptr;
    TPopupMenuHook old = TPopupMenu::SetPopupHook([&](TCustomPopupMenu* Menu, int, int) -> TMenuItem* {
        TMenuItem* columns = Menu->Items()->Count() > 0 ? Menu->Items()->Items(0) : nullptr;
        if (columns && columns->Count() > 4) {
            third = columns->Items(3);
            fourth = columns->Items(4);
        }
        return nullptr;
    });
    ClickAt(At(-1, -1));
    TPopupMenu::SetPopupHook(old);
    ASSERT_NE(third, nullptr);
    ASSERT_NE(fourth, nullptr);
    TColumnVz* column4 = G->Columns()->Items(4);
    const int count = G->Columns()->Count();
    G->Columns()->Delete(3);
    third->Click();
    EXPECT_EQ(G->Columns()->Count(), count - 1);
    fourth->Click();
    EXPECT_FALSE(column4->Visible()) << "the item of the column after it still names that column";
    FreeAndNil(Form);
    fourth->Click();  // the grid is gone: nothing to show or hide
}

TEST_F(GridMouse, TitleClicksSortTheTableAndCtrlCollectsMarkers) {
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking + dghMultiSortMarking);
    G->Columns()->Items(3)->Title()->SetTitleButton(true);
    G->Columns()->Items(5)->Title()->SetTitleButton(true);
    int sortings = 0;
    int titleClicks = 0;
    G->OnTitleBtnClick = [&](TObject*, int, TColumnVz*) { ++titleClicks; };
    ClickAt(At(3, -1));
    EXPECT_EQ(titleClicks, 1);
    EXPECT_NE(G->Columns()->Items(3)->Title()->SortMarker(), smNoneVz);
    T->First();
    const int first = T->FieldByName(u"C3"_S)->AsInteger();
    ClickAt(At(3, -1));
    T->First();
    EXPECT_NE(T->FieldByName(u"C3"_S)->AsInteger(), first) << "the second click turns the order round";
    EXPECT_TRUE(first == 3 || first == 293);

    // With Ctrl the markers gather and nothing is applied yet.
    G->OnSortMarkingChanged = [&](TObject*) { ++sortings; };
    ClickAt(At(5, -1), Qt::ControlModifier);
    EXPECT_EQ(sortings, 0);
    EXPECT_NE(G->Columns()->Items(5)->Title()->SortMarker(), smNoneVz);
    EXPECT_NE(G->Columns()->Items(3)->Title()->SortMarker(), smNoneVz) << "Ctrl keeps the other marker";
    ClickAt(At(5, -1));
    EXPECT_EQ(sortings, 1);

    // A press that leaves the title before the release is no click.
    SendMouse(G, QEvent::MouseButtonPress, At(3, -1));
    SendMouse(G, QEvent::MouseButtonRelease, At(3, 2));
    EXPECT_EQ(titleClicks, 4);
    EXPECT_FALSE(TDBGridVzTestAccess::TitlePressed(G, G->DataColToGridCol(3)));
}

// A title button's handler that takes its column away (freed, or the columns built anew when the
// handler reopens the table sorted) ends the click there: nothing more is done with the column that
// went, and no other column takes its marker.
TEST_F(GridMouse, ATitleButtonHandlerThatTakesItsColumnAwayEndsTheClick) {
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
    int titleClicks = 0;
    G->OnTitleClick = [&](TColumnVz*) { ++titleClicks; };
    const struct {
        const char* Name;
        std::function<void(TColumnVz*)> Handler;
    } cases[] = {
        {"the column freed", [](TColumnVz* Column) { Column->Free(); }},
        {"the columns built anew", [this](TColumnVz*) { Customise(G); }},
    };
    for (const bool check : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(check ? "the button's check" : "the button's click");
            G->Columns()->Items(3)->Title()->SetTitleButton(true);
            if (check) G->OnCheckButton = [&](TObject*, int, TColumnVz* Column, bool&) { c.Handler(Column); };
            else G->OnTitleBtnClick = [&](TObject*, int, TColumnVz* Column) { c.Handler(Column); };
            ClickAt(At(3, -1));
            EXPECT_EQ(titleClicks, 0);
            for (int i = 0; i < G->Columns()->Count(); ++i)
                EXPECT_EQ(G->Columns()->Items(i)->Title()->SortMarker(), smNoneVz) << i;
            EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
            G->OnTitleBtnClick = nullptr;
            G->OnCheckButton = nullptr;
            Customise(G);
        }
    }
}

// A sorting handler that reopens the table and so builds the columns anew, or a cell click handler
// that does the same, takes the clicked column away: the click goes no further with it (no title
// click for a column that is gone, no value stepped in a column that is gone).
TEST_F(GridMouse, AClickWhoseHandlerBuildsTheColumnsAnewGoesNoFurtherWithTheOldColumn) {
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
    G->Columns()->Items(3)->Title()->SetTitleButton(true);
    std::vector<String> titleClicks;
    G->OnTitleClick = [&](TColumnVz* Column) { titleClicks.push_back(Column->FieldName()); };
    int sortings = 0;
    G->OnSortMarkingChanged = [&](TObject*) {
        ++sortings;
        Customise(G);
    };
    ClickAt(At(3, -1));
    EXPECT_EQ(sortings, 1);
    EXPECT_EQ(titleClicks, std::vector<String>{});
    G->OnSortMarkingChanged = nullptr;

    G->SetOptions(G->Options() + dgEditing - dgMultiSelect);
    G->Columns()->Items(1)->SetCheckboxes(true);
    TField* f = T->FieldByName(u"C1"_S);
    const int before = f->AsInteger();
    int cellClicks = 0;
    G->OnCellClick = [&](TColumnVz* Column) {
        ++cellClicks;
        EXPECT_EQ(Column->FieldName(), u"C1"_S);
        Customise(G);
    };
    ClickAt(At(1, 0));
    EXPECT_EQ(cellClicks, 1);
    EXPECT_EQ(f->AsInteger(), before);
    T->Cancel();
    G->OnCellClick = nullptr;

    // The edit posted by a press on another record, and the table reopened after the post: the
    // press goes on with the column now in the place pressed.
    T->AfterPost = [this](TDataSet*) { Customise(G); };
    T->First();
    T->Edit();
    T->FieldByName(u"C0"_S)->SetAsInteger(5000);
    ClickAt(At(2, 4));
    T->AfterPost = nullptr;
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 40);
    EXPECT_EQ(G->SelectedIndex(), 2);
}

// A title click is a press and a release on the same title, whether or not its button is enabled;
// a drag from elsewhere that ends over a title clicks nothing there.
TEST_F(GridMouse, OnlyAPressAndReleaseOnTheSameTitleIsATitleClick) {
    std::vector<int> clicked;
    G->OnTitleClick = [&](TColumnVz* Column) { clicked.push_back(Column->Index()); };
    ClickAt(At(3, -1));
    EXPECT_EQ(clicked, std::vector<int>{3}) << "a click on a title whose column may be moved";
    EXPECT_EQ(G->Columns()->Items(3)->FieldName(), u"C3"_S) << "and moves no column";
    clicked.clear();
    SendMouse(G, QEvent::MouseButtonPress, At(3, -1));
    DragTo(At(3, -1) + QPoint(10, 0));
    DragTo(At(6, -1));
    sdelka::test::Wait(150);  // the grid's timer follows the pointer while a column moves
    SendMouse(G, QEvent::MouseButtonRelease, At(6, -1));
    EXPECT_NE(G->Columns()->Items(3)->FieldName(), u"C3"_S) << "a drag moves the column";
    EXPECT_EQ(clicked, std::vector<int>{}) << "and is no click";
    G->SetOptionsVz(G->OptionsVz() - dghColumnMove);  // a drag between titles moves no column
    struct Case {
        const char* what;
        QPoint from, to;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"a click on a title", At(3, -1), At(3, -1), {3}},
        {"a drag from a data cell up onto a title", At(3, 2), At(3, -1), {}},
        {"a drag from the indicator onto a title", At(-1, 2), At(1, -1), {}},
        {"a drag from one title onto another", At(2, -1), At(4, -1), {}},
    };
    for (const Case& c : cases) {
        clicked.clear();
        SendMouse(G, QEvent::MouseButtonPress, c.from);
        DragTo(c.to);
        SendMouse(G, QEvent::MouseButtonRelease, c.to);
        EXPECT_EQ(clicked, c.want) << c.what;
    }
}

// On a title of several levels only the leaf caption is the column's button: a press on the
// super-title above it presses nothing, and a held button lets go while the pointer is up there.
TEST_F(GridMouse, OnlyTheLeafCaptionOfATitleOfSeveralLevelsIsItsButton) {
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->Title()->SetCaption(u"Смена|C"_S + IntToStr(i));
    G->SetUseMultiTitle(true);
    G->SetOptionsVz(G->OptionsVz() - dghColumnMove);  // a drag over the title keeps the press
    G->Columns()->Items(3)->Title()->SetTitleButton(true);
    int clicks = 0;
    G->OnTitleBtnClick = [&](TObject*, int, TColumnVz*) { ++clicks; };
    const int gc = G->DataColToGridCol(3);
    const TRect cell = G->CellRect(gc, 0);
    const int band = G->LeafFieldArr()[3]->ParentNode()->Height;
    ASSERT_GT(band, 4);
    const QPoint super((cell.Left + cell.Right) / 2, cell.Top + band / 2);
    const QPoint leaf((cell.Left + cell.Right) / 2, cell.Top + band + 3);
    SendMouse(G, QEvent::MouseButtonPress, super);
    EXPECT_FALSE(TDBGridVzTestAccess::TitlePressed(G, gc));
    SendMouse(G, QEvent::MouseButtonRelease, super);
    EXPECT_EQ(clicks, 0);
    ClickAt(leaf);
    EXPECT_EQ(clicks, 1);
    SendMouse(G, QEvent::MouseButtonPress, leaf);
    EXPECT_TRUE(TDBGridVzTestAccess::TitlePressed(G, gc));
    DragTo(super);
    EXPECT_FALSE(TDBGridVzTestAccess::TitlePressed(G, gc));
    SendMouse(G, QEvent::MouseButtonRelease, super);
    EXPECT_EQ(clicks, 1);
}

TEST_F(GridMouse, AClickOnATitleThatCannotBeSortedEndsThePressBeforeItSaysSo) {
    auto* t = New<TMemTableVz>(Form);
    t->FieldDefs()->Add(u"N"_S, ftInteger);
    t->FieldDefs()->Add(u"P"_S, ftBlob);
    t->CreateDataSet();
    t->AppendRecord({Variant(1), Variant()});
    Src->SetDataSet(t);
    G->Columns()->Clear();
    G->Columns()->Add()->SetFieldName(u"N"_S);
    G->Columns()->Add()->SetFieldName(u"P"_S);
    G->Columns()->Items(1)->Title()->SetTitleButton(true);
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
    Application->ProcessMessages();
    int clicks = 0;
    G->OnTitleBtnClick = [&](TObject*, int, TColumnVz*) { ++clicks; };
    // What the grid looks like when the message is shown.
    struct TWatchingResponder : TScriptedResponder {
        std::function<void()> OnMessage;
        int Message(const TMessageRequest& Request) override {
            if (OnMessage) OnMessage();
            return TScriptedResponder::Message(Request);
        }
    } resp;
    bool pressedAtMessage = true;
    bool idleAtMessage = false;
    resp.OnMessage = [&] {
        pressedAtMessage = TDBGridVzTestAccess::TitlePressed(G, G->DataColToGridCol(1));
        idleAtMessage = TDBGridVzTestAccess::MouseState(G) == dgsNormal && G->GridState() == gsNormalVz;
    };
    SetResponder(&resp);
    SendMouse(G, QEvent::MouseButtonPress, At(1, -1));
    EXPECT_TRUE(TDBGridVzTestAccess::TitlePressed(G, G->DataColToGridCol(1)));
    SendMouse(G, QEvent::MouseButtonRelease, At(1, -1));
    SetResponder(nullptr);
    ASSERT_EQ(resp.MessageCount(), 1);
    EXPECT_TRUE(resp.LastCall().Text.startsWith(u"Сортировка по этому полю невозможна"_S)) << sdelka::test::S(resp.LastCall().Text);
    EXPECT_EQ(clicks, 1) << "the title button click came first";
    EXPECT_FALSE(pressedAtMessage);
    EXPECT_TRUE(idleAtMessage);
    EXPECT_EQ(G->Columns()->Items(1)->Title()->SortMarker(), smNoneVz);
    // The grid takes the next press as usual.
    ClickAt(At(0, 0));
    EXPECT_EQ(G->Row(), G->DataRowToGridRow(0));
}

// A click on a check-box cell steps its value as Space does (backward with Shift); a press that
// ends on another cell does not, nor a click on a column that cannot be changed. A column that
// steps on a double click takes no step from a single click.
TEST_F(GridMouse, AClickOnACheckBoxCellStepsItsValue) {
    G->SetOptions(G->Options() + dgEditing - dgMultiSelect);
    TColumnVz* c1 = G->Columns()->Items(1);
    c1->SetCheckboxes(true);
    TField* f = T->FieldByName(u"C1"_S);
    ASSERT_EQ(f->AsInteger(), 1);
    ClickAt(At(1, 0));
    EXPECT_EQ(f->AsInteger(), 0);
    EXPECT_FALSE(G->IsEditorVisible()) << "no editor over a check box";
    ClickAt(At(1, 0), Qt::ShiftModifier);
    EXPECT_EQ(f->AsInteger(), 1);
    SendMouse(G, QEvent::MouseButtonPress, At(1, 0));
    SendMouse(G, QEvent::MouseButtonRelease, At(2, 0));
    EXPECT_EQ(f->AsInteger(), 1) << "released on another cell";
    c1->SetReadOnly(true);
    ClickAt(At(1, 0));
    EXPECT_EQ(f->AsInteger(), 1) << "a read-only column";
    c1->SetReadOnly(false);
    c1->SetDblClickNextVal(true);
    ClickAt(At(1, 0));
    EXPECT_EQ(f->AsInteger(), 1) << "a single click on a column that steps on a double click";
    sdelka::test::DoubleClick(G, At(1, 0));
    EXPECT_EQ(f->AsInteger(), 0);
    T->Cancel();
}

TEST_F(GridMouse, DraggingATitleBorderSizesTheColumnAndDraggingATitleMovesIt) {
    const TRect r = G->CellRect(G->DataColToGridCol(2), 0);
    const int before = G->Columns()->Items(2)->Width();
    SendMouse(G, QEvent::MouseButtonPress, QPoint(r.Right, r.Top + 4));
    DragTo(QPoint(r.Right + 30, r.Top + 4));
    SendMouse(G, QEvent::MouseButtonRelease, QPoint(r.Right + 30, r.Top + 4));
    EXPECT_NEAR(G->Columns()->Items(2)->Width(), before + 30, 2);

    G->Columns()->Items(1)->Title()->SetTitleButton(true);
    const QPoint from = At(1, -1);
    const QPoint to = At(4, -1);
    G->SetOptionsVz(G->OptionsVz() - dghColumnMove);
    SendMouse(G, QEvent::MouseButtonPress, from);
    DragTo(to);
    SendMouse(G, QEvent::MouseButtonRelease, to);
    EXPECT_EQ(G->Columns()->Items(1)->FieldName(), u"C1"_S) << "no moving without dghColumnMove";
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
    SendMouse(G, QEvent::MouseButtonPress, from);
    DragTo(QPoint(from.x() + 10, from.y()));
    DragTo(to);
    sdelka::test::Wait(150);  // the grid's timer follows the pointer while a column moves
    // The moved title floats above the titles meanwhile, and is gone once dropped.
    TDBGridTitleDragWin* floating = TDBGridTitleDragWin::GetTitleDragWin();
    EXPECT_TRUE(floating->Visible());
    EXPECT_EQ(floating->DrawObject(), G->Columns()->Items(1)->Title());
    EXPECT_LT(floating->Top(), G->ClientToScreen(TPoint(0, 0)).Y);
    SendMouse(G, QEvent::MouseButtonRelease, to);
    EXPECT_FALSE(floating->Visible());
    EXPECT_NE(G->Columns()->Items(1)->FieldName(), u"C1"_S) << "the column moved";
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_EQ(G->GridState(), gsNormalVz);
}

// Esc lets go of a title border being dragged and of a title being moved: the release that follows
// changes nothing.
TEST_F(GridMouse, EscapeDropsASizingOrAMoveBeforeTheRelease) {
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
    G->SetFocus();
    auto esc = [&] { sdelka::test::SendKey(W, Qt::Key_Escape); };
    const TRect r = G->CellRect(G->DataColToGridCol(2), 0);
    const int before = G->Columns()->Items(2)->Width();
    SendMouse(G, QEvent::MouseButtonPress, QPoint(r.Right, r.Top + 4));
    DragTo(QPoint(r.Right + 30, r.Top + 4));
    ASSERT_EQ(G->GridState(), gsColSizingVz);
    esc();
    EXPECT_EQ(G->GridState(), gsNormalVz);
    SendMouse(G, QEvent::MouseButtonRelease, QPoint(r.Right + 30, r.Top + 4));
    EXPECT_EQ(G->Columns()->Items(2)->Width(), before);

    const QPoint from = At(1, -1);
    const QPoint to = At(4, -1);
    SendMouse(G, QEvent::MouseButtonPress, from);
    DragTo(QPoint(from.x() + 10, from.y()));
    DragTo(to);
    ASSERT_EQ(G->GridState(), gsColMovingVz);
    esc();
    EXPECT_EQ(G->GridState(), gsNormalVz);
    EXPECT_FALSE(TDBGridTitleDragWin::GetTitleDragWin()->Visible());
    SendMouse(G, QEvent::MouseButtonRelease, to);
    EXPECT_EQ(G->Columns()->Items(1)->FieldName(), u"C1"_S) << "the column stays";
}

// Selected columns are sized and moved together; an unselected column cannot be dragged meanwhile.
TEST_F(GridMouse, SelectedColumnsAreSizedAndMovedAsABlock) {
    G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
    auto strip = [&](int DataCol) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), 0);
        return QPoint((r.Left + r.Right) / 2, r.Bottom - 2);
    };
    auto names = [&] {
        std::string s;
        for (int i = 0; i < G->Columns()->Count(); ++i) s += G->Columns()->Items(i)->FieldName().toStdString() + " ";
        return s;
    };
    auto drag = [&](QPoint From, QPoint To) {
        SendMouse(G, QEvent::MouseButtonPress, From);
        DragTo(QPoint(From.x() + 10, From.y()));
        DragTo(To);
        sdelka::test::Wait(150);  // a moving column follows the pointer on the grid's timer
        SendMouse(G, QEvent::MouseButtonRelease, To);
    };
    ClickAt(strip(2));
    ClickAt(strip(3), Qt::ControlModifier);
    ASSERT_EQ(Sel()->Columns()->Count(), 2);

    const int other = G->Columns()->Items(4)->Width();
    const int before = G->Columns()->Items(2)->Width();
    const TRect r = G->CellRect(G->DataColToGridCol(2), 0);
    drag(QPoint(r.Right, r.Top + 4), QPoint(r.Right + 30, r.Top + 4));
    EXPECT_NEAR(G->Columns()->Items(2)->Width(), before + 30, 2);
    EXPECT_EQ(G->Columns()->Items(3)->Width(), G->Columns()->Items(2)->Width());
    EXPECT_EQ(G->Columns()->Items(4)->Width(), other);

    drag(At(5, -1), At(1, -1));
    EXPECT_EQ(names(), "C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 ") << "an unselected column stays";
    drag(At(3, -1), At(6, -1));
    EXPECT_EQ(names(), "C0 C1 C4 C5 C6 C2 C3 C7 C8 C9 ");
    EXPECT_EQ(Sel()->Columns()->Count(), 2);
    EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal);
    EXPECT_EQ(G->GridState(), gsNormalVz);
}

// In a grouped grid the first visible column is wider by the groups' indent. Selected columns
// sized by its border take the width the drag gave it without the indent: it ends where it was
// dropped, and the others of the block are as wide as its own part of it.
TEST_F(GridMouse, SelectedColumnsSizedByTheIndentedFirstColumnEndWhereItWasDropped) {
    TDBGridVzDataGroupsVz* groups = G->DataGrouping();
    groups->GroupLevels()->Add()->SetColumn(G->Columns()->Items(9));
    groups->SetActive(true);
    Application->ProcessMessages();
    const int indent = G->ExtraFirstColumnWidth();
    ASSERT_GT(indent, 0);
    auto strip = [&](int DataCol) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), 0);
        return QPoint((r.Left + r.Right) / 2, r.Bottom - 2);
    };
    ClickAt(strip(0));
    ClickAt(strip(1), Qt::ControlModifier);
    ASSERT_EQ(Sel()->Columns()->Count(), 2);

    const int gc = G->DataColToGridCol(0);
    const int gridWidth = G->ColWidths(gc);
    const int other = G->Columns()->Items(2)->Width();
    const TRect r = G->CellRect(gc, 0);
    SendMouse(G, QEvent::MouseButtonPress, QPoint(r.Right, r.Top + 4));
    DragTo(QPoint(r.Right + 10, r.Top + 4));
    DragTo(QPoint(r.Right + 30, r.Top + 4));
    SendMouse(G, QEvent::MouseButtonRelease, QPoint(r.Right + 30, r.Top + 4));
    Application->ProcessMessages();
    EXPECT_NEAR(G->ColWidths(gc), gridWidth + 30, 2) << "the sized column ends under the pointer";
    EXPECT_EQ(G->ColWidths(gc), G->Columns()->Items(0)->Width() + indent + 1);
    EXPECT_EQ(G->Columns()->Items(1)->Width(), G->Columns()->Items(0)->Width());
    EXPECT_EQ(G->Columns()->Items(2)->Width(), other);
}

TEST_F(GridMouse, AFrozenColumnIsSizedByItsTitleBorderAndStaysFrozen) {
    G->SetFrozenCols(2);
    G->SetLeftCol(G->FixedColCount() + 3);  // the scrolling columns moved on; the frozen ones stay
    const TRect r = G->CellRect(G->DataColToGridCol(1), 0);
    const int before = G->Columns()->Items(1)->Width();
    SendMouse(G, QEvent::MouseButtonPress, QPoint(r.Right, r.Top + 4));
    DragTo(QPoint(r.Right + 25, r.Top + 4));
    SendMouse(G, QEvent::MouseButtonRelease, QPoint(r.Right + 25, r.Top + 4));
    EXPECT_NEAR(G->Columns()->Items(1)->Width(), before + 25, 2);
    EXPECT_EQ(G->FrozenColCount(), 2);
    EXPECT_EQ(G->GridState(), gsNormalVz);
}

TEST_F(GridMouse, ADoubleClickOnATitleBorderFitsTheColumnInsteadOfADoubleClick) {
    int dblClicks = 0;
    G->OnDblClick = [&](TObject*) { ++dblClicks; };
    G->Columns()->Items(1)->SetWidth(220);
    const TRect r = G->CellRect(G->DataColToGridCol(1), 0);
    const QPoint border(r.Right, r.Top + 4);
    sdelka::test::DoubleClick(G, border);
    EXPECT_EQ(G->Columns()->Items(1)->Width(), 220) << "without the option the border is no fitting place";
    EXPECT_EQ(dblClicks, 1);

    G->SetOptionsVz(G->OptionsVz() + dghDblClickOptimizeColWidth);
    sdelka::test::DoubleClick(G, border);
    const int fitted = G->Columns()->Items(1)->Width();
    EXPECT_LT(fitted, 100) << "three-digit numbers and the title C1";
    EXPECT_GT(fitted, 20);
    EXPECT_EQ(dblClicks, 1) << "the fitting double click fires no OnDblClick";
    EXPECT_EQ(G->GridState(), gsNormalVz);
    // The same fitting done by hand gives the same width.
    G->Columns()->Items(1)->SetWidth(220);
    TColumnsVzList one;
    one.Add(G->Columns()->Items(1));
    G->OptimizeColsWidth(one, -1, 0);
    EXPECT_EQ(G->Columns()->Items(1)->Width(), fitted);
}

TEST_F(GridMouse, TheWheelScrollsAMemoryTablesViewAndMovesTheRecordWithShiftOrOverOtherDataSets) {
    const QPoint p = At(1, 2);
    sdelka::test::Wheel(G, p, -1);
    EXPECT_EQ(Current(), 0) << "the view scrolls, the record stays";
    EXPECT_GT(G->TopRow(), G->TopDataOffset());
    sdelka::test::Wheel(G, p, -1, Qt::ShiftModifier);
    EXPECT_EQ(Current(), 1);
    sdelka::test::Wheel(G, p, -1, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Current(), 1 + G->VisibleDataRowCount()) << "Ctrl+Shift: a page";
    sdelka::test::Wheel(G, p, 1, Qt::ShiftModifier);
    EXPECT_EQ(Current(), G->VisibleDataRowCount());

    // An application's handler takes the wheel first.
    G->OnMouseWheelDown = [](TObject*, TShiftState, int, TPoint, bool& Handled) { Handled = true; };
    sdelka::test::Wheel(G, p, -1, Qt::ShiftModifier);
    EXPECT_EQ(Current(), G->VisibleDataRowCount());
    G->OnMouseWheelDown = nullptr;

    // Without the view over every row, the wheel moves the record.
    DBGridVzCenter()->UseExtendedScrollingForMemTable = false;
    T->First();
    sdelka::test::Wheel(G, p, -2);
    EXPECT_EQ(Current(), 2);
    sdelka::test::Wheel(G, p, 1);
    EXPECT_EQ(Current(), 1);
}

}  // namespace

namespace {

// With dghTraceColSizing the column follows its border while it is dragged; without it only the
// release sizes it. A selected column's block takes the very width one column gets alone.
TEST_F(GridMouse, TracedSizingFollowsTheBorderAndABlockTakesTheWidthOfOneColumn) {
    auto size = [&](int DataCol, int By, bool Traced) {
        G->SetOptionsVz(Traced ? G->OptionsVz() + dghTraceColSizing : G->OptionsVz() - dghTraceColSizing);
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), 0);
        const QPoint from(r.Right - 1, r.Top + 4);
        const int before = G->Columns()->Items(DataCol)->Width();
        SendMouse(G, QEvent::MouseButtonPress, from);
        DragTo(QPoint(from.x() + By / 2, from.y()));
        DragTo(QPoint(from.x() + By, from.y()));
        const int during = G->Columns()->Items(DataCol)->Width();
        SendMouse(G, QEvent::MouseButtonRelease, QPoint(from.x() + By, from.y()));
        EXPECT_EQ(G->GridState(), gsNormalVz);
        return std::pair<int, int>(during - before, G->Columns()->Items(DataCol)->Width() - before);
    };
    EXPECT_EQ(size(1, 20, false), std::make_pair(0, 20)) << "a line shows the border until the release";
    EXPECT_EQ(size(4, 24, true), std::make_pair(24, 24)) << "the column follows the border";
    EXPECT_EQ(size(4, -10, true), std::make_pair(-10, -10));

    ClickAt(QPoint(At(6, -1).x(), G->CellRect(G->DataColToGridCol(6), 0).Bottom - 2));
    ClickAt(QPoint(At(7, -1).x(), G->CellRect(G->DataColToGridCol(7), 0).Bottom - 2), Qt::ControlModifier);
    ASSERT_EQ(Sel()->Columns()->Count(), 2);
    const int seventh = G->Columns()->Items(7)->Width();
    EXPECT_EQ(size(6, 30, false), std::make_pair(0, 30)) << "a selected column: not a pixel less";
    EXPECT_EQ(G->Columns()->Items(7)->Width(), G->Columns()->Items(6)->Width());
    EXPECT_NE(G->Columns()->Items(7)->Width(), seventh);
}

// Auto-fitted columns: a widened column takes the width from the next column alone, or with
// dghResizeWholeRightPart from every column on its right in proportion to its width.
TEST_F(GridMouse, AWidenedAutoFitColumnTakesFromTheNextOrFromTheWholeRightPart) {
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetVisible(i < 4);
    G->Columns()->Items(3)->SetWidth(120);
    G->SetAutoFitColWidths(true);
    Application->ProcessMessages();
    auto widths = [&] {
        std::vector<int> v;
        for (int i = 0; i < 4; ++i) v.push_back(G->Columns()->Items(i)->Width());
        return v;
    };
    auto widen = [&](int By) {
        const TRect r = G->CellRect(G->DataColToGridCol(1), 0);
        SendMouse(G, QEvent::MouseButtonPress, QPoint(r.Right - 1, r.Top + 4));
        DragTo(QPoint(r.Right - 1 + By, r.Top + 4));
        SendMouse(G, QEvent::MouseButtonRelease, QPoint(r.Right - 1 + By, r.Top + 4));
        Application->ProcessMessages();
    };
    const std::vector<int> start = widths();
    widen(40);
    std::vector<int> next = widths();
    EXPECT_EQ(next[0], start[0]);
    EXPECT_NEAR(next[1], start[1] + 40, 2);
    EXPECT_NEAR(next[2], start[2] - 40, 2) << "the next column gives it all";
    EXPECT_NEAR(next[3], start[3], 2);

    G->SetOptionsVz(G->OptionsVz() + dghResizeWholeRightPart);
    const std::vector<int> before = widths();
    widen(30);
    const std::vector<int> whole = widths();
    EXPECT_NEAR(whole[1], before[1] + 30, 2);
    const int given2 = before[2] - whole[2], given3 = before[3] - whole[3];
    EXPECT_GT(given2, 0);
    EXPECT_GT(given3, 0);
    // In proportion to their widths.
    EXPECT_NEAR(double(given3) / given2, double(before[3]) / before[2], 0.35);
    EXPECT_NEAR(given2 + given3, 30, 3);
}

}  // namespace

namespace {

// A drag below the rows keeps the timer stepping records; the table closed or the grid's source
// taken away meanwhile ends the drag, instead of an error (or worse) on every tick.
TEST_F(GridMouse, ADragBelowTheRowsEndsWhenItsRecordsGo) {
    const struct {
        int DataCol;  // -1: the indicator
        bool Detach;  // take the data source away rather than close the table
    } cases[] = {{-1, false}, {1, false}, {-1, true}, {1, true}};
    for (const auto& c : cases) {
        TScriptedResponder resp;
        SetResponder(&resp);
        if (!G->DataSource()) G->SetDataSource(Src);
        if (!T->Active()) T->Open();
        T->First();
        Application->ProcessMessages();
        const QPoint from = At(c.DataCol, 2);
        const QPoint below(from.x(), G->CellRect(0, G->LastFullVisibleRow()).Bottom + 60);
        SendMouse(G, QEvent::MouseButtonPress, from);
        DragTo(below);
        ASSERT_TRUE(G->GridTimer() && G->GridTimer()->Enabled()) << c.DataCol;
        if (c.Detach) G->SetDataSource(nullptr);
        else T->Close();
        // The timer's interval is the shortest: a few turns are many ticks.
        for (int i = 0; i < 10; ++i) {
            QThread::msleep(5);
            Application->ProcessMessages();
        }
        EXPECT_FALSE(G->GridTimer()->Enabled()) << c.DataCol << " " << c.Detach;
        EXPECT_EQ(TDBGridVzTestAccess::MouseState(G), dgsNormal) << c.DataCol << " " << c.Detach;
        EXPECT_EQ(resp.MessageCount(), 0) << c.DataCol << " " << c.Detach;
        SendMouse(G, QEvent::MouseButtonRelease, below);
        SetResponder(nullptr);
    }
    // Back on its records the grid takes presses as before.
    G->SetDataSource(Src);
    T->Open();
    Application->ProcessMessages();
    ClickAt(At(-1, 3));
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(Marked(), u"30"_S);
}

}  // namespace

namespace {
// A click on another record while the current one is edited posts the edit first; a sorted or
// filtered table then shows its records in other rows. The click still lands on the record the
// user saw under the pointer.
TEST_F(GridMouse, AClickAfterAnEditThatMovesTheRecordLandsOnTheRecordClicked) {
    G->SetOptions(G->Options() + dgEditing - dgMultiSelect);
    const struct {
        const char* Name;
        std::function<void()> Arrange;
    } cases[] = {
        {"sorted", [&] { T->SetSortOrder(u"C0"_S); }},
        {"filtered", [&] { T->SetFilter(u"C0 < 1000"_S); T->SetFiltered(true); }},
    };
    for (const auto& c : cases) {
        for (const bool tableRows : {true, false}) {
            SCOPED_TRACE(::testing::Message() << c.Name << (tableRows ? ", table rows" : ", data link rows"));
            G->SetTryUseMemTableInt(tableRows);
            c.Arrange();
            T->First();
            T->MoveBy(5);
            const int clicked = T->FieldByName(u"C0"_S)->AsInteger();
            T->First();
            Application->ProcessMessages();
            T->Edit();
            T->FieldByName(u"C0"_S)->SetAsInteger(5000);
            ClickAt(At(0, 5));
            EXPECT_EQ(T->State(), dsBrowse);
            EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), clicked);
            EXPECT_TRUE(G->IsCurrentDataRow(G->Row() - G->TopDataOffset()));
            T->SetFiltered(false);
            T->SetSortOrder(String());
        }
    }
}
}  // namespace

namespace {
// A click on another record whose post the table refuses stays on the edited record, still in
// edit, and the refusal reaches the application.
TEST_F(GridMouse, AClickWhosePostIsRefusedStaysOnTheEditedRecord) {
    G->SetOptions(G->Options() + dgEditing - dgMultiSelect);
    T->SetSortOrder(u"C0"_S);
    T->First();
    Application->ProcessMessages();
    std::vector<String> errors;
    Application->OnException = [&errors](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    T->BeforePost = [](TDataSet*) { throw Exception(u"refused"_S); };
    T->Edit();
    T->FieldByName(u"C0"_S)->SetAsInteger(5000);
    ClickAt(At(0, 5));
    EXPECT_EQ(T->State(), dsEdit);
    EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 5000);
    EXPECT_EQ(G->Row(), G->TopDataOffset());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), u"refused"_S);
    T->BeforePost = nullptr;
    T->Cancel();
    Application->OnException = nullptr;
}

// A title clicked while a value is typed into a cell sorts with that value: what was typed is
// neither lost nor left behind in a closed editor.
TEST_F(GridMouse, ATitleClickedWhileACellIsTypedSortsWithTheTypedValue) {
    G->SetOptions(G->Options() + dgEditing - dgMultiSelect);
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
    G->Columns()->Items(3)->Title()->SetTitleButton(true);
    T->First();
    const int key = T->FieldByName(u"C0"_S)->AsInteger();
    G->SetSelectedIndex(3);
    sdelka::test::SendKey(W, 0, Qt::NoModifier, QStringLiteral("7"));
    sdelka::test::SendKey(W, 0, Qt::NoModifier, QStringLiteral("7"));
    ASSERT_TRUE(G->IsEditorVisible());
    ClickAt(At(3, -1));
    EXPECT_NE(G->Columns()->Items(3)->Title()->SortMarker(), smNoneVz);
    EXPECT_EQ(T->State(), dsBrowse);
    ASSERT_TRUE(T->Locate(u"C0"_S, Variant(key), TLocateOptions{}));
    EXPECT_EQ(T->FieldByName(u"C3"_S)->AsInteger(), 77);
}
}  // namespace

namespace {
// A click or a drag onto another column tells the column left while it is still the current one,
// then the column entered; an exit handler that goes elsewhere itself ends the step there.
TEST_F(GridMouse, TheColumnLeftByAClickOrADragHearsOfItBeforeTheColumnEnteredDoes) {
    QStringList log;
    int redirect = -1;
    G->OnColExit = [&](TObject*) {
        log << QStringLiteral("exit %1").arg(G->SelectedIndex());
        if (redirect >= 0) {
            const int to = redirect;
            redirect = -1;
            G->SetSelectedIndex(to);
        }
    };
    G->OnColEnter = [&](TObject*) { log << QStringLiteral("enter %1").arg(G->SelectedIndex()); };
    G->SetSelectedIndex(2);
    log.clear();
    ClickAt(At(4, 3));
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(log, QStringList({"exit 2", "enter 4"}));
    log.clear();
    SendMouse(G, QEvent::MouseButtonPress, At(4, 3));
    DragTo(At(1, 3));
    SendMouse(G, QEvent::MouseButtonRelease, At(1, 3));
    EXPECT_EQ(log, QStringList({"exit 4", "enter 1"}));
    log.clear();
    redirect = 5;
    ClickAt(At(3, 1));
    EXPECT_EQ(G->SelectedIndex(), 5);
    EXPECT_EQ(Current(), 1) << "the row clicked is still the current one";
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.first(), QStringLiteral("exit 1"));
    EXPECT_FALSE(log.contains(QStringLiteral("enter 3")));
}

// A click on the cell already current opens its editor, and the release leaves it open with the
// keyboard: the grid focused already, and the grid taking the focus with that click.
TEST_F(GridMouse, AClickOnTheCurrentCellOpensItsEditorAndTheReleaseLeavesItOpen) {
    G->SetOptions(G->Options() - dgMultiSelect + dgEditing);
    for (const bool focusedBefore : {true, false}) {
        SCOPED_TRACE(focusedBefore ? "focused before" : "taking the focus");
        const int row = focusedBefore ? 2 : 4;
        G->SetEditorMode(false);
        G->SetFocus();
        ClickAt(At(1, row));
        ASSERT_EQ(Current(), row);
        ASSERT_FALSE(G->EditorMode());
        if (!focusedBefore) {
            auto* other = New<TEdit>(Form);
            other->SetParent(Form);
            other->SetFocus();
            Application->ProcessMessages();
            ASSERT_FALSE(G->Focused());
        }
        ClickAt(At(1, row));
        Application->ProcessMessages();
        EXPECT_TRUE(G->EditorMode());
        ASSERT_NE(G->InplaceEditor(), nullptr);
        EXPECT_TRUE(G->InplaceEditor()->Visible());
        EXPECT_TRUE(G->InplaceEditor()->Focused());
    }
}

// Dragging just past the top or the bottom of the rows scrolls nothing until the pointer is 6
// pixels out, then a record a step for every 6 pixels.
TEST_F(GridMouse, DraggingJustPastTheRowsScrollsNothingUntilSixPixelsOut) {
    const struct {
        int Below;  // pixels past the last pixel row (negative: above the first data pixel row)
        int Expected;
    } cases[] = {{1, 5}, {5, 5}, {6, 6}, {12, 7}, {-1, 5}, {-5, 5}, {-6, 4}};
    for (const auto& c : cases) {
        T->First();
        G->SetTopRow(G->DataRowToGridRow(0));
        Application->ProcessMessages();
        // Start in the middle of the rows shown with record 5 current.
        ClickAt(At(1, 5));
        ASSERT_EQ(Current(), 5);
        const int lastPixel = G->CellRect(0, G->LastFullVisibleRow()).Bottom - 1;
        const int firstPixel = G->CellRect(0, G->DataRowToGridRow(0)).Top;
        const int y = c.Below > 0 ? lastPixel + c.Below : firstPixel + c.Below;
        SendMouse(G, QEvent::MouseButtonPress, At(1, 5));
        DragTo(QPoint(At(1, 5).x(), y));
        EXPECT_EQ(Current(), c.Expected) << c.Below;
        ASSERT_NE(G->GridTimer(), nullptr);
        EXPECT_TRUE(G->GridTimer()->Enabled()) << c.Below << ": the timer keeps watching the pointer";
        SendMouse(G, QEvent::MouseButtonRelease, QPoint(At(1, 5).x(), y));
    }
}
// A double click on a cell's link opens what it links to once: the release of the first press
// clicked it, the release that ends the double click does not click it again. The next single
// click on it clicks it, as does the cell's own click event on every release.
TEST_F(GridMouse, ADoubleClickOnALinkClicksTheLinkOnce) {
    TColumnVz* c = G->Columns()->Items(2);
    c->SetAlignment(taCenter);  // the middle of the cell is on its text
    c->SetCellDataIsLink(true);
    int links = 0, cellClicks = 0;
    c->OnCellDataLinkClick = [&](TComponent*, TAxisBarVz*) { ++links; };
    G->OnCellMouseClick = [&](TCustomGridVz*, const TGridCoord&, TMouseButton, TShiftState, int, int, bool&) {
        ++cellClicks;
    };
    const QPointF at(sdelka::test::ClientToWidget(G, At(2, 2)));
    sdelka::test::DoubleClick(W, at);
    Application->ProcessMessages();
    EXPECT_EQ(links, 1);
    EXPECT_EQ(cellClicks, 3) << "the first release, the second press and its release";
    sdelka::test::Click(W, at);
    Application->ProcessMessages();
    EXPECT_EQ(links, 2);
}

// A handler of the press, the release or a click may free the grid (a window closed by it): the
// press or release ends there, and nothing of the grid is touched after it went.
TEST_F(GridMouse, AHandlerThatFreesTheGridEndsThePressOrReleaseThere) {
    enum TGesture { gsClick, gsDouble, gsDrag, gsWheel };  // a drag goes one column to the right
    struct Case {
        const char* Name;
        std::function<void(TDBGridVz*, std::function<void()>)> Hook;
        int DataCol, DataRow;  // where the gesture is made (-1 row: the title)
        TGesture Gesture;
    } Cases[] = {
        {"OnMouseDown", [](TDBGridVz* g, auto f) { g->OnMouseDown = [f](TObject*, TMouseButton, TShiftState, int, int) { f(); }; }, 2, 2, gsClick},
        {"OnMouseUp", [](TDBGridVz* g, auto f) { g->OnMouseUp = [f](TObject*, TMouseButton, TShiftState, int, int) { f(); }; }, 2, 2, gsClick},
        {"OnCellClick", [](TDBGridVz* g, auto f) { g->OnCellClick = [f](TColumnVz*) { f(); }; }, 2, 2, gsClick},
        {"OnCellMouseDown", [](TDBGridVz* g, auto f) {
             g->OnCellMouseDown = [f](TCustomGridVz*, const TGridCoord&, TMouseButton, TShiftState, int, int, bool&) { f(); };
         }, 3, -1, gsClick},
        {"OnCellMouseClick", [](TDBGridVz* g, auto f) {
             g->OnCellMouseClick = [f](TCustomGridVz*, const TGridCoord&, TMouseButton, TShiftState, int, int, bool&) { f(); };
         }, 2, 2, gsClick},
        {"OnCellClick on a check box", [](TDBGridVz* g, auto f) {
             g->Columns()->Items(1)->SetCheckboxes(true);
             g->OnCellClick = [f](TColumnVz*) { f(); };
         }, 1, 0, gsClick},
        {"a column's OnCellDataLinkClick", [](TDBGridVz* g, auto f) {
             TColumnVz* c = g->Columns()->Items(2);
             c->SetAlignment(taCenter);  // the middle of the cell is on its text
             c->SetCellDataIsLink(true);
             c->OnCellDataLinkClick = [f](TComponent*, TAxisBarVz*) { f(); };
         }, 2, 2, gsClick},
        {"OnColExit", [](TDBGridVz* g, auto f) { g->OnColExit = [f](TObject*) { f(); }; }, 4, 2, gsClick},
        {"OnColEnter", [](TDBGridVz* g, auto f) { g->OnColEnter = [f](TObject*) { f(); }; }, 4, 2, gsClick},
        {"OnColEnter of a drag", [](TDBGridVz* g, auto f) {
             g->OnColEnter = [f, entered = 0](TObject*) mutable {
                 if (++entered == 2) f();
             };
         }, 4, 2, gsDrag},
        {"OnDblClick", [](TDBGridVz* g, auto f) { g->OnDblClick = [f](TObject*) { f(); }; }, 2, 2, gsDouble},
        {"OnMouseWheel", [](TDBGridVz* g, auto f) {
             g->OnMouseWheel = [f](TObject*, TShiftState, int, TPoint, bool&) { f(); };
         }, 2, 2, gsWheel},
        {"OnMouseWheelDown", [](TDBGridVz* g, auto f) {
             g->OnMouseWheelDown = [f](TObject*, TShiftState, int, TPoint, bool&) { f(); };
         }, 2, 2, gsWheel},
        {"OnTitleClick", [](TDBGridVz* g, auto f) { g->OnTitleClick = [f](TColumnVz*) { f(); }; }, 3, -1, gsClick},
        {"OnTitleBtnClick", [](TDBGridVz* g, auto f) {
             g->Columns()->Items(3)->Title()->SetTitleButton(true);
             g->OnTitleBtnClick = [f](TObject*, int, TColumnVz*) { f(); };
         }, 3, -1, gsClick},
        {"OnSortMarkingChanged", [](TDBGridVz* g, auto f) {
             g->Columns()->Items(3)->Title()->SetTitleButton(true);
             g->SetOptionsVz(g->OptionsVz() + dghAutoSortMarking);
             g->OnSortMarkingChanged = [f](TObject*) { f(); };
         }, 3, -1, gsClick},
        {"OnIndicatorTitleMouseDown", [](TDBGridVz* g, auto f) {
             g->OnIndicatorTitleMouseDown = [f](TCustomDBGridVz*, const TGridCoord&, bool&, TMouseButton, TShiftState,
                                                int, int) { f(); };
         }, -1, -1, gsClick},
        {"an item of the indicator title's menu", [this](TDBGridVz* g, auto f) {
             g->IndicatorTitle()->SetTitleButton(true);
             auto* menu = New<TPopupMenu>(Form);
             TMenuItem* item = New<TMenuItem>(menu);
             item->OnClick = [f](TObject*) { f(); };
             menu->Items()->Add(item);
             g->OnBuildIndicatorTitleMenu = [menu](TCustomDBGridVz*, TPopupMenu*& Menu) { Menu = menu; };
         }, -1, -1, gsClick},
    };
    // The user picks the first item of a menu that pops up.
    const TPopupMenuHook old = TPopupMenu::SetPopupHook([](TCustomPopupMenu* Menu, int, int) -> TMenuItem* {
        return Menu->Items()->Count() > 0 ? Menu->Items()->Items(0) : nullptr;
    });
    int n = 0;
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        if (G) G->Free();
        G = MakeGrid(u"Freed"_S + IntToStr(++n));
        Customise(G);
        G->SetOptions(G->Options() + dgEditing);
        Application->ProcessMessages();
        T->First();
        const QPoint at = At(c.DataCol, c.DataRow);
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        c.Hook(G, [&] {
            ++calls;
            TDBGridVz* g = G;
            G = nullptr;
            g->Free();
        });
        // The window lives on until the events in hand are done with: the whole gesture reaches it.
        QWidget* w = G->Handle();
        if (c.Gesture == gsDouble) {
            sdelka::test::DoubleClick(w, QPointF(sdelka::test::ClientToWidget(G, at)));
        } else if (c.Gesture == gsWheel) {
            sdelka::test::Wheel(w, QPointF(sdelka::test::ClientToWidget(G, at)), -1);
        } else if (c.Gesture == gsDrag) {
            const QPoint to = At(c.DataCol + 1, c.DataRow);
            const QPointF offset = sdelka::test::ClientToWidget(G, QPointF(0, 0));
            sdelka::test::SendMouse(w, QEvent::MouseButtonPress, QPointF(at) + offset);
            sdelka::test::SendHeldMove(w, w->mapToGlobal((QPointF(to) + offset).toPoint()));
            sdelka::test::SendMouse(w, QEvent::MouseButtonRelease, QPointF(to) + offset);
        } else {
            sdelka::test::Click(w, QPointF(sdelka::test::ClientToWidget(G, at)));
        }
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
    TPopupMenu::SetPopupHook(old);
}

// A column sized by its title's border, traced or on the release, or a title dragged to another
// place, whose width or move handler frees the grid: the sizing or the move ends there.
TEST_F(GridMouse, AWidthOrMoveHandlerThatFreesTheGridEndsTheSizingOrTheMoveThere) {
    enum TGesture { gsSize, gsTracedSize, gsMove };
    const struct {
        const char* Name;
        TGesture Gesture;
    } Cases[] = {{"a border dragged", gsSize}, {"a border dragged, traced", gsTracedSize}, {"a title moved", gsMove}};
    int n = 0;
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        if (G) G->Free();
        G = MakeGrid(u"Sized"_S + IntToStr(++n));
        Customise(G);
        if (c.Gesture == gsTracedSize) G->SetOptionsVz(G->OptionsVz() + dghTraceColSizing);
        if (c.Gesture == gsMove) G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
        Application->ProcessMessages();
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        auto freeGrid = [&] {
            ++calls;
            TDBGridVz* g = G;
            G = nullptr;
            g->Free();
        };
        G->OnColWidthsChanged = [&](TObject*) { freeGrid(); };
        G->OnColumnMoved = [&](TObject*, int, int) { freeGrid(); };
        const TRect border = G->CellRect(G->DataColToGridCol(2), 0);
        const QPoint from = c.Gesture == gsMove ? At(1, -1) : QPoint(border.Right, border.Top + 4);
        const QPoint to = c.Gesture == gsMove ? At(4, -1) : QPoint(border.Right + 30, border.Top + 4);
        // The window lives on until the events in hand are done with: the whole gesture reaches it.
        QWidget* w = G->Handle();
        const QPointF offset = sdelka::test::ClientToWidget(G, QPointF(0, 0));
        sdelka::test::SendMouse(w, QEvent::MouseButtonPress, QPointF(from) + offset);
        sdelka::test::SendHeldMove(w, w->mapToGlobal((QPointF(from.x() + 10, from.y()) + offset).toPoint()));
        sdelka::test::SendHeldMove(w, w->mapToGlobal((QPointF(to) + offset).toPoint()));
        if (c.Gesture == gsMove) sdelka::test::Wait(150);  // the grid's timer follows the pointer
        sdelka::test::SendMouse(w, QEvent::MouseButtonRelease, QPointF(to) + offset);
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}

}  // namespace

namespace {

// A title on the move while the program changes the grid: the dragged column lands where it is
// let go when the change leaves the columns' places as they were (the indicator gone, a column
// before it hidden, a grouping, the filter row); frozen columns set anew renumber the columns'
// places, so the move ends there and the release moves nothing.
TEST_F(GridMouse, ASettingChangedWhileATitleMovesMovesTheDraggedColumnOrNone) {
    const struct {
        const char* Name;
        std::function<void(TDBGridVz*)> Change;
        const char* After;
    } cases[] = {
        {"nothing", [](TDBGridVz*) {}, "C0 C2 C3 C4 C1 C5 C6 C7 C8 C9 "},
        {"the indicator off", [](TDBGridVz* g) { g->SetOptions(g->Options() - dgIndicator); },
         "C0 C2 C3 C4 C1 C5 C6 C7 C8 C9 "},
        {"a column before hidden", [](TDBGridVz* g) { g->Columns()->Items(0)->SetVisible(false); },
         "C0 C2 C3 C4 C5 C1 C6 C7 C8 C9 "},
        {"the filter row shown", [](TDBGridVz* g) { g->STFilter()->SetVisible(true); },
         "C0 C2 C3 C4 C1 C5 C6 C7 C8 C9 "},
        {"frozen columns", [](TDBGridVz* g) { g->SetFrozenCols(3); }, "C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 "},
    };
    auto names = [&] {
        std::string s;
        for (int i = 0; i < G->Columns()->Count(); ++i) s += G->Columns()->Items(i)->FieldName().toStdString() + " ";
        return s;
    };
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        G->SetOptionsVz(G->OptionsVz() + dghColumnMove);
        Application->ProcessMessages();
        const QPoint from = At(1, -1);
        const QPoint to = At(4, -1);
        SendMouse(G, QEvent::MouseButtonPress, from);
        DragTo(QPoint(from.x() + 10, from.y()));
        DragTo(to);
        sdelka::test::Wait(150);  // a moving column follows the pointer on the grid's timer
        ASSERT_EQ(G->GridState(), gsColMovingVz);
        c.Change(G);
        Application->ProcessMessages();
        // The pointer stays where it is: the column drops where the pointer is over the grid as it
        // stands now, whether the grid's timer caught up with the change before the release or not.
        DragTo(to);
        SendMouse(G, QEvent::MouseButtonRelease, to);
        Application->ProcessMessages();
        EXPECT_EQ(G->GridState(), gsNormalVz);
        EXPECT_EQ(names(), c.After);
    }
}

}  // namespace

// A program that takes the pressed title's column away, or moves another column into its place,
// between the press and the release: the release clicks and sorts no other column, whether the
// title is a button or not.
TEST_F(GridMouse, ATitleWhoseColumnGoesWhilePressedClicksNoOtherColumn) {
    G->SetOptionsVz(G->OptionsVz() + dghAutoSortMarking);
    const struct {
        const char* Name;
        std::function<void()> Change;
    } cases[] = {
        {"the column freed", [this] { G->Columns()->Items(3)->Free(); }},
        {"the column moved away", [this] { G->Columns()->Items(3)->SetIndex(7); }},
        {"the columns built anew", [this] { Customise(G); }},
    };
    for (const bool button : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            SCOPED_TRACE(button ? "a title button" : "a plain title");
            Customise(G);
            std::vector<String> clicks;
            G->OnTitleBtnClick = [&](TObject*, int, TColumnVz* Column) { clicks.push_back(Column->FieldName()); };
            G->OnTitleClick = [&](TColumnVz* Column) { clicks.push_back(Column->FieldName()); };
            for (int i = 0; i < G->Columns()->Count(); ++i) G->Columns()->Items(i)->Title()->SetTitleButton(button);
            const QPoint p = At(3, -1);
            SendMouse(G, QEvent::MouseButtonPress, p);
            c.Change();
            for (int i = 0; i < G->Columns()->Count(); ++i) G->Columns()->Items(i)->Title()->SetTitleButton(button);
            Application->ProcessMessages();
            SendMouse(G, QEvent::MouseButtonRelease, p);
            EXPECT_EQ(clicks, std::vector<String>{});
            for (int i = 0; i < G->Columns()->Count(); ++i)
                EXPECT_EQ(G->Columns()->Items(i)->Title()->SortMarker(), smNoneVz) << i;
            // The same press and release with nothing between still clicks.
            SendMouse(G, QEvent::MouseButtonPress, p);
            SendMouse(G, QEvent::MouseButtonRelease, p);
            EXPECT_EQ(clicks.size(), button ? 2u : 1u);
            G->OnTitleBtnClick = nullptr;
            G->OnTitleClick = nullptr;
        }

    // A check box cell pressed whose column goes before the release: the column now in that place
    // keeps its value.
    Customise(G);
    G->SetOptions(G->Options() + dgEditing - dgMultiSelect);
    G->Columns()->Items(3)->SetCheckboxes(true);
    G->Columns()->Items(4)->SetCheckboxes(true);
    G->SetSelectedIndex(3);
    Application->ProcessMessages();
    TField* f = T->FieldByName(u"C4"_S);
    const int before = f->AsInteger();
    const QPoint p = At(3, Current());
    SendMouse(G, QEvent::MouseButtonPress, p);
    G->Columns()->Items(3)->Free();
    Application->ProcessMessages();
    SendMouse(G, QEvent::MouseButtonRelease, p);
    EXPECT_EQ(f->AsInteger(), before);
    if (T->State() != dsBrowse) T->Cancel();
}

namespace {

// A press that selects (columns in the strip under a title, records in the indicator, a rectangle
// with Shift) runs the selection's change handler, which may free the grid (a window closed by
// it): the press and its release end there.
TEST_F(GridMouse, ASelectionHandlerThatFreesTheGridEndsThePress) {
    const struct {
        const char* Name;
        int DataCol, DataRow;  // -1 column: the indicator; -1 row: the strip under the title
        Qt::KeyboardModifiers Mods;
        TDBGridVzSelectionType Before;  // selected before the press: everything or a column
    } cases[] = {
        {"a column in the strip", 2, -1, Qt::NoModifier, gstNon},
        {"columns up to the strip pressed with Shift", 4, -1, Qt::ShiftModifier, gstNon},
        {"a record in the indicator", -1, 2, Qt::NoModifier, gstNon},
        {"a rectangle with Shift", 3, 3, Qt::ShiftModifier, gstNon},
        {"the indicator title selecting all", -1, -2, Qt::NoModifier, gstNon},
        {"the indicator title clearing all", -1, -2, Qt::NoModifier, gstAll},
        {"a cell clearing the selected columns", 3, 3, Qt::NoModifier, gstColumns},
        {"a cell clearing a rectangle", 3, 3, Qt::NoModifier, gstRectangle},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (G) G->Free();
        G = MakeGrid(u"Freed"_S + IntToStr(++n));
        Customise(G);
        G->SetOptions(G->Options() + dgMultiSelect - dgEditing);
        Application->ProcessMessages();
        T->First();
        G->SetOptionsVz(G->OptionsVz() + dghClearSelection);
        if (c.Before == gstAll) G->Selection()->SelectAll();
        if (c.Before == gstColumns) G->Selection()->Columns()->Select(G->Columns()->Items(1), false);
        if (c.Before == gstRectangle) {
            G->Selection()->Rect()->Select(1, T->Bookmark(), false);
            T->Next();
            G->Selection()->Rect()->Select(2, T->Bookmark(), true);
            T->First();
        }
        ASSERT_EQ(G->Selection()->SelectionType(), c.Before);
        QPoint at = At(c.DataCol, std::max(-1, c.DataRow));
        if (c.DataRow == -1) at.setY(G->CellRect(G->DataColToGridCol(c.DataCol), 0).Bottom - 2);
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        G->OnSelectionChanged = [&](TObject*) {
            if (TDBGridVz* g = std::exchange(G, nullptr)) {
                ++calls;
                g->Free();
            }
        };
        QWidget* w = alive->Handle();
        const QPointF p = sdelka::test::ClientToWidget(alive.Get(), QPointF(at));
        sdelka::test::SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, c.Mods);
        sdelka::test::SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, c.Mods);
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}

}  // namespace

namespace {

// A drag that selects (a rectangle over the cells, columns along the strip under the titles) tells
// each change; a change handler that frees the grid (a window closed by it) ends the drag there.
TEST_F(GridMouse, ASelectionHandlerThatFreesTheGridEndsTheDrag) {
    const struct {
        const char* Name;
        int FromCol, FromRow, ToCol, ToRow;  // -1 row: the strip under the title
    } cases[] = {
        {"a rectangle over the cells", 2, 2, 3, 4},
        {"columns along the strip", 2, -1, 4, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (G) G->Free();
        G = MakeGrid(u"Dragged"_S + IntToStr(++n));
        Customise(G);
        G->SetOptions(G->Options() + dgMultiSelect - dgEditing);
        Application->ProcessMessages();
        T->First();
        auto point = [&](int Col, int Row) {
            QPoint p = At(Col, Row);
            if (Row < 0) p.setY(G->CellRect(G->DataColToGridCol(Col), 0).Bottom - 2);
            return p;
        };
        const QPoint from = point(c.FromCol, c.FromRow), to = point(c.ToCol, c.ToRow);
        const TWeakRef<TDBGridVz> alive(G);
        int notices = 0, calls = 0;
        G->OnSelectionChanged = [&](TObject*) {
            if (++notices < 2) return;  // the press's own
            if (TDBGridVz* g = std::exchange(G, nullptr)) {
                ++calls;
                g->Free();
            }
        };
        QWidget* w = alive->Handle();
        const QPointF offset = sdelka::test::ClientToWidget(alive.Get(), QPointF(0, 0));
        sdelka::test::SendMouse(w, QEvent::MouseButtonPress, QPointF(from) + offset);
        ASSERT_TRUE(alive);
        sdelka::test::SendHeldMove(w, w->mapToGlobal((QPointF(to) + offset).toPoint()));
        sdelka::test::SendMouse(w, QEvent::MouseButtonRelease, QPointF(to) + offset);
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}

}  // namespace

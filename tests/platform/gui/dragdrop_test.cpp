// Drag and drop between controls through the mouse as the window system gives it, and files
// dropped on a window from another program.
#include "platform/gui/controls.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace {

using sdelka::test::SendHeldMove;
using sdelka::test::SendKey;
using sdelka::test::SendMouse;

// A panel that takes any drag over its right half, and notes what it was told.
class TDropPanel : public TPanel {
    SDELKA_CLASS(TDropPanel, TPanel)
protected:
    explicit TDropPanel(TComponent* AOwner) : TPanel(AOwner) {}

public:
    std::vector<TDragState> States;
    TObject* DroppedSource = nullptr;
    // This point lies outside the panel, so a drop that never came cannot be mistaken for one at a
    // real position.
    TPoint DropPoint{-1, -1};
    std::vector<String> Files;

protected:
    void DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) override {
        TPanel::DragOver(Source, X, Y, State, Accept);
        States.push_back(State);
        // Replaces whatever the base class left in Accept, so the position alone decides: in the
        // fixture's panel, 100 wide, X 10 is refused and X 80 accepted.
        Accept = X >= Width() / 2;
    }
    void DragDrop(TObject* Source, int X, int Y) override {
        DroppedSource = Source;
        DropPoint = TPoint(X, Y);
    }
    void WndProc(TMessage& Message) override {
        if (Message.Msg == WM_DROPFILES) {
            // WParam holds the address of a TDropFiles. The list is copied while the message is
            // being handled, and the message does not go on to TPanel.
            Files = reinterpret_cast<TDropFiles*>(Message.WParam)->Files;
            return;
        }
        TPanel::WndProc(Message);
    }
};

// A drag object with a picture under the pointer.
class TImageDragObject : public TDragObject {
    SDELKA_CLASS(TImageDragObject, TDragObject)
protected:
    TImageDragObject() = default;

public:
    bool GetDragImage(QImage& Image, TPoint& HotSpot) override {
        // With the hot spot at (4, 3), a pointer at (70, 40) in the target puts the picture's
        // corner at (66, 37), which is the place the image test expects.
        Image = QImage(16, 12, QImage::Format_ARGB32);
        Image.fill(Qt::red);
        HotSpot = TPoint(4, 3);
        return true;
    }
    // The test that hands this object out does not free it, and after the release it compares only
    // the pointer, without reading the object.
    bool FreeWhenDone() const override { return true; }
};

// Puts two panels of 100 by 100 on one form, the source at (10, 10) and the recording target at
// (200, 10), so they do not overlap. The source's OnEndDrag handler fills Ended, EndTarget and
// EndPoint, from which the tests tell how a drag finished: a null EndTarget with Ended set means
// that it ended without a drop.
class DragDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 200);
        Source = New<TPanel>(Form);
        Source->SetBounds(10, 10, 100, 100);
        Source->SetParent(Form);
        Target = New<TDropPanel>(Form);
        Target->SetBounds(200, 10, 100, 100);
        Target->SetParent(Form);
        Source->OnEndDrag = [this](TObject*, TObject* T, int X, int Y) {
            Ended = true;
            EndTarget = T;
            EndPoint = TPoint(X, Y);
        };
        Form->Show();
        // Handles what Show left pending before a test sends its own events.
        Application->ProcessMessages();
    }
    void TearDown() override {
        // Form was given as the owner of both panels, so they go with it and need no freeing of
        // their own.
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    // Turns a point in a control's own coordinates into a screen point, so a move sent through the
    // source's widget can lie over another control.
    QPoint ScreenOf(TControl* C, int X, int Y) { return C->ClientToScreen(TPoint(X, Y)).ToQPoint(); }

    TForm* Form = nullptr;
    TPanel* Source = nullptr;
    TDropPanel* Target = nullptr;
    bool Ended = false;
    TObject* EndTarget = nullptr;
    TPoint EndPoint;
};

// Follows one whole drag: press, a move within the threshold, two moves over the target, release.
// Every event goes to the source's widget, as it does while a button is held, so the release point
// over the target is mapped back into the source's coordinates.
TEST_F(DragDropTest, AutomaticDragDropsOnAcceptingControlAndTellsTheSource) {
    Source->SetDragMode(dmAutomatic);
    bool pressed = false;
    Source->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { pressed = true; };
    QWidget* w = Source->Handle();
    SendMouse(w, QEvent::MouseButtonPress, QPointF(20, 20));
    EXPECT_FALSE(pressed) << "an automatic drag takes the press";
    EXPECT_TRUE(Source->Dragging());
    // Within the threshold nothing is asked yet.
    SendHeldMove(w, ScreenOf(Source, 22, 21));
    EXPECT_TRUE(Target->States.empty());
    // Over the target's left half: entered, not accepted; then its right half: accepted.
    SendHeldMove(w, ScreenOf(Target, 10, 50));
    SendHeldMove(w, ScreenOf(Target, 80, 50));
    ASSERT_EQ(Target->States.size(), 2u);
    // Entering is reported even over the half that refuses. The second move, at X 80, is past the
    // middle and turns the cursor into the copy cursor.
    EXPECT_EQ(Target->States[0], dsDragEnter);
    EXPECT_EQ(Target->States[1], dsDragMove);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::DragCopyCursor);
    SendMouse(w, QEvent::MouseButtonRelease, w->mapFromGlobal(ScreenOf(Target, 80, 50)));
    EXPECT_FALSE(Source->Dragging());
    // The release tells the target dsDragLeave as well, so that state comes last although the
    // pointer was still over the panel.
    EXPECT_EQ(Target->States.back(), dsDragLeave);
    EXPECT_EQ(Target->DroppedSource, Source) << "the source a target sees is the dragged control";
    EXPECT_EQ(Target->DropPoint, TPoint(80, 50));
    EXPECT_TRUE(Ended);
    EXPECT_EQ(EndTarget, Target);
    EXPECT_EQ(EndPoint, TPoint(80, 50));
    // The override cursor belongs to the whole application; one left behind would stay after the
    // drag and reach the following tests.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DragDropTest, ReleaseOverRefusingControlOrEscapeDropsNothing) {
    struct Case {
        const char* name;
        bool escape;
    };
    // The Escape case stands over the accepting half, at X 80, so only the key can explain why
    // nothing is dropped. The release case stands at X 10, where the panel refuses.
    for (const Case& c : {Case{"release over the refusing half", false}, Case{"Escape", true}}) {
        SCOPED_TRACE(c.name);
        Ended = false;
        // Starts as a non-null value, so finding nullptr later proves that the handler ran and was
        // given no target.
        EndTarget = Source;
        Target->DroppedSource = nullptr;
        QWidget* w = Source->Handle();
        SendMouse(w, QEvent::MouseButtonPress, QPointF(20, 20));
        // The fixture sets no automatic drag mode, so the drag is begun by hand; true begins it at
        // once, without waiting for the threshold.
        Source->BeginDrag(true);
        SendHeldMove(w, ScreenOf(Target, c.escape ? 80 : 10, 50));
        EXPECT_EQ(QApplication::overrideCursor()->shape(), c.escape ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
        if (c.escape) SendKey(w, Qt::Key_Escape);
        else SendMouse(w, QEvent::MouseButtonRelease, w->mapFromGlobal(ScreenOf(Target, 10, 50)));
        EXPECT_FALSE(Source->Dragging());
        EXPECT_EQ(Target->DroppedSource, nullptr);
        EXPECT_TRUE(Ended);
        EXPECT_EQ(EndTarget, nullptr);
        // Escape ends the drag while the button is still down, so the release follows here to
        // complete the press.
        if (c.escape) SendMouse(w, QEvent::MouseButtonRelease, QPointF(20, 20));
    }
}

TEST_F(DragDropTest, HandlersDragObjectShowsItsImageUnderThePointer) {
    TDragObject* given = nullptr;
    // The handler puts its own object into the reference, and the drag then uses that one; given
    // keeps the address for the checks below.
    Source->OnStartDrag = [&](TObject*, TDragObject*& Obj) { Obj = given = New<TImageDragObject>(); };
    Target->OnDragOver = [](TObject*, TObject*, int, int, TDragState, bool& Accept) { Accept = true; };
    QWidget* w = Source->Handle();
    SendMouse(w, QEvent::MouseButtonPress, QPointF(20, 20));
    Source->BeginDrag(false);
    EXPECT_EQ(CurrentDragObject(), given);
    SendHeldMove(w, ScreenOf(Target, 70, 40));
    QWidget* image = DragImageWindow();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->geometry(), QRect(ScreenOf(Target, 66, 37), QSize(16, 12)));
    SendMouse(w, QEvent::MouseButtonRelease, w->mapFromGlobal(ScreenOf(Target, 70, 40)));
    EXPECT_EQ(DragImageWindow(), nullptr);
    EXPECT_EQ(CurrentDragObject(), nullptr);
    EXPECT_EQ(Target->DroppedSource, given) << "a drag object that stands for no control is the source";
    EXPECT_FALSE(Ended) << "the handler's drag object ends the drag itself";
}

// The pointer moves one pixel, from (20, 20) to (21, 20), so the drag begun with false is still
// waiting for its threshold. The release ends it with no target, OnEndDrag still runs, and the
// source gets its click as from an ordinary press.
TEST_F(DragDropTest, ReleaseBeforeTheThresholdIsAClickOfTheSource) {
    bool clicked = false;
    Source->OnClick = [&](TObject*) { clicked = true; };
    Source->OnMouseDown = [](TObject* S, TMouseButton, TShiftState, int, int) {
        static_cast<TControl*>(S)->BeginDrag(false);
    };
    QWidget* w = Source->Handle();
    SendMouse(w, QEvent::MouseButtonPress, QPointF(20, 20));
    SendMouse(w, QEvent::MouseButtonRelease, QPointF(21, 20));
    EXPECT_FALSE(Source->Dragging());
    EXPECT_TRUE(Ended);
    EXPECT_EQ(EndTarget, nullptr);
    EXPECT_TRUE(clicked);
}

TEST_F(DragDropTest, FilesFromAnotherProgramReachTheWindowThatAcceptsThem) {
    // A child panel that takes no drop of its own hands the files to the window that accepts them.
    auto* inner = New<TPanel>(Form);
    inner->SetBounds(10, 10, 50, 50);
    inner->SetParent(Target);
    Target->DragAcceptFiles(true);
    QWidget* w = inner->Handle();
    QMimeData mime;
    // The middle entry is a web address and not a local file, so only the first and third arrive,
    // as plain paths in their original order.
    mime.setUrls({QUrl::fromLocalFile("/tmp/a.rtf"), QUrl("https://example.org/b"), QUrl::fromLocalFile("/tmp/c.txt")});
    // In a real drag Qt gives the drop only to a widget that accepted the enter event, so
    // acceptance is checked for both.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(Target->Files, (std::vector<String>{u"/tmp/a.rtf"_S, u"/tmp/c.txt"_S}));

    // A window that does not accept files lets the drop go by.
    Target->Files.clear();
    Target->DragAcceptFiles(false);
    QDropEvent again(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    again.ignore();
    QCoreApplication::sendEvent(w, &again);
    EXPECT_TRUE(Target->Files.empty());
}


// A panel in automatic drag mode that sees its presses as messages first: a Ctrl+Alt press is its
// own (handled as in manual mode), any other press goes on to the framework.
class TPressTakingPanel : public TPanel {
    SDELKA_CLASS(TPressTakingPanel, TPanel)
protected:
    explicit TPressTakingPanel(TComponent* AOwner) : TPanel(AOwner) {}

public:
    std::vector<UINT> Messages;
    TShiftState TakenShift;
    TPoint TakenPos{-1, -1};

protected:
    void WndProc(TMessage& Message) override {
        TMouseButton button = mbLeft;
        TShiftState shift;
        TPoint pos;
        // For a mouse press this fills in the button, shift state and position; other messages
        // skip the block and go straight to TPanel.
        if (PressOfMessage(Message, button, shift, pos)) {
            Messages.push_back(Message.Msg);
            if (shift.Contains(ssCtrl) && shift.Contains(ssAlt)) {
                TakenShift = shift;
                TakenPos = pos;
                // Manual mode lasts only while the base class handles this one message, so the
                // press reaches OnMouseDown and begins no drag. Automatic mode must be back before
                // the next press, and the return keeps the message from being handled a second
                // time.
                SetDragMode(dmManual);
                TPanel::WndProc(Message);
                SetDragMode(dmAutomatic);
                return;
            }
        }
        TPanel::WndProc(Message);
    }
};

// The count in pressed shows which way each press went. The Ctrl+Alt press is taken by the panel
// and makes it 1, the plain left press begins a drag and leaves it at 1, and the right press makes
// it 2. Messages holds all three, because a press is noted before the choice is made.
TEST_F(DragDropTest, AControlSeesItsPressAsAMessageBeforeTheAutomaticDrag) {
    auto* panel = New<TPressTakingPanel>(Form);
    panel->SetBounds(10, 120, 60, 60);
    panel->SetParent(Form);
    panel->SetDragMode(dmAutomatic);
    int pressed = 0;
    panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++pressed; };
    Application->ProcessMessages();
    QWidget* w = panel->Handle();
    SendMouse(w, QEvent::MouseButtonPress, QPointF(7, 9), Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(panel->Dragging()) << "the control took the press itself";
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(panel->TakenPos, TPoint(7, 9));
    // The shift state of a press includes the button that went down, hence ssLeft beside the two
    // keys.
    EXPECT_EQ(panel->TakenShift, (TShiftState{ssCtrl, ssAlt, ssLeft}));
    SendMouse(w, QEvent::MouseButtonRelease, QPointF(7, 9));

    // A plain press goes on to the framework, which begins the drag; a right press is a press.
    SendMouse(w, QEvent::MouseButtonPress, QPointF(7, 9));
    EXPECT_TRUE(panel->Dragging());
    EXPECT_EQ(pressed, 1);
    // Ends the drag begun by the plain press, without a drop, so the right press does not arrive
    // in the middle of it.
    panel->EndDrag(false);
    SendMouse(w, QEvent::MouseButtonPress, QPointF(7, 9), Qt::RightButton);
    SendMouse(w, QEvent::MouseButtonRelease, QPointF(7, 9), Qt::RightButton);
    EXPECT_EQ(pressed, 2);
    EXPECT_EQ(panel->Messages, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONDOWN, WM_RBUTTONDOWN}));
}

}  // namespace

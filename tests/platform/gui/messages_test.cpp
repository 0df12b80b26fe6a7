// Key translation and the posted-message queue.
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <string>

#include <thread>
#include <vector>

namespace {

// Checks how Qt keys, modifiers and buttons turn into virtual keys, characters and shift states,
// and how messages and real input travel through the queue to a window. The key tests are plain
// comparisons that need no window. The others share a fixture with a new recording window and an
// emptied queue. They post messages or inject events, look at what waits, call ProcessMessages and
// compare what the window recorded, so a check placed before that call means something different
// from one placed after it.
struct KeyCase {
    int QtKey;
    unsigned Modifiers;
    // The text the Qt event would carry. It does not decide the character alone: Ctrl+A has empty
    // text and still expects 1, while Delete carries 0x7f and expects none.
    const char16_t* Text;
    Word VK;
    int Ch;  // 0: no KeyPress
};

TEST(KeyTranslation, VirtualKeyAndCharacterFollowKeyAndModifiers) {
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, none = Qt::NoModifier;
    // Ctrl with a letter gives the letter's place in the alphabet, so A is 1, C is 3 with or
    // without Shift, and Z is 26. A shifted digit comes from Qt as its symbol, yet the virtual key
    // stays the digit: Key_Exclam maps to '1'.
    const KeyCase cases[] = {
        {Qt::Key_Return, none, u"\r", VK_RETURN, 13},
        {Qt::Key_Enter, Qt::KeypadModifier, u"\r", VK_RETURN, 13},
        {Qt::Key_Escape, none, u"\x1b", VK_ESCAPE, 27},
        {Qt::Key_Backspace, none, u"\b", VK_BACK, 8},
        {Qt::Key_Tab, none, u"\t", VK_TAB, 9},
        {Qt::Key_Backtab, shift, u"", VK_TAB, 9},
        {Qt::Key_A, none, u"a", 'A', 'a'},
        {Qt::Key_A, shift, u"A", 'A', 'A'},
        {Qt::Key_A, ctrl, u"", 'A', 1},
        {Qt::Key_Z, ctrl, u"\x1a", 'Z', 26},
        {Qt::Key_C, ctrl | shift, u"", 'C', 3},
        {Qt::Key_5, none, u"5", '5', '5'},
        {Qt::Key_Exclam, shift, u"!", '1', '!'},
        {Qt::Key_5, Qt::KeypadModifier, u"5", VK_NUMPAD0 + 5, '5'},
        {Qt::Key_Minus, Qt::KeypadModifier, u"-", VK_SUBTRACT, '-'},
        {Qt::Key_Comma, none, u",", VK_OEM_COMMA, ','},
        {0x419 /* Й */, none, u"й", 'Q', 0x439},
        {0x42E /* Ю */, shift, u"Ю", VK_OEM_PERIOD, 0x42E},
        {0x419 /* Й */, ctrl, u"", 'Q', 17},  // control characters follow the physical key
        {Qt::Key_Left, none, u"", VK_LEFT, 0},
        {Qt::Key_F5, none, u"", VK_F1 + 4, 0},
        {Qt::Key_Delete, none, u"\x7f", VK_DELETE, 0},
        {Qt::Key_A, Qt::AltModifier, u"a", 'A', 0},
    };
    for (const KeyCase& c : cases) {
        // Several rows share Key_A and so the same hex trace; the modifiers have to be told from
        // the values in the failure.
        SCOPED_TRACE(QString::number(c.QtKey, 16).toStdString());
        EXPECT_EQ(QtKeyToVirtualKey(c.QtKey, c.Modifiers), c.VK);
        TShiftState s = QtToShiftState(c.Modifiers, 0);
        EXPECT_EQ(KeyToChar(c.QtKey, s, QString::fromUtf16(c.Text)).unicode(), c.Ch);
    }
}

TEST(KeyTranslation, ShiftStateOfModifiersAndButtons) {
    TShiftState s = QtToShiftState(Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton | Qt::MiddleButton);
    // The whole set is compared, so a flag too many fails as surely as a missing one.
    EXPECT_EQ(s, (TShiftState{ssShift, ssCtrl, ssLeft, ssMiddle}));
    EXPECT_TRUE(QtToShiftState(Qt::AltModifier, Qt::RightButton) == (TShiftState{ssAlt, ssRight}));
}

// A window that records the user messages it receives.
class TRecorder : public TWinControl {
    SDELKA_CLASS(TRecorder, TWinControl)
protected:
    // Protected, so a test can neither place a recorder on the stack nor delete it directly; the
    // fixture uses New and FreeAndNil.
    ~TRecorder() override = default;

private:
public:
    using TWinControl::TWinControl;
    // Message number and wParam in order of arrival; lParam is not kept.
    std::vector<std::pair<UINT, WPARAM>> Got;
    bool ThrowOnMessage = false;
    void WndProc(TMessage& M) override {
        // Only the range from WM_USER up to but not including WM_APP is recorded. The rest goes to
        // the base class, which the mouse and key tests rely on for their handlers.
        if (M.Msg >= WM_USER && M.Msg < WM_APP) {
            Got.emplace_back(M.Msg, M.WParam);
            M.Result = 42;
            // Thrown after the message is recorded, so Got also counts the messages whose handling
            // failed.
            if (ThrowOnMessage) throw Exception(u"Сбой обработчика"_S);
            return;
        }
        TWinControl::WndProc(M);
    }
};

class PostedMessages : public ::testing::Test {
protected:
    void SetUp() override {
        W = New<TRecorder>(nullptr);
        // The handle is made before the queue is drained, so whatever its creation queues cannot
        // disturb the exact counts in the tests.
        W->HandleNeeded();
        DrainQueue();
    }
    void TearDown() override {
        FreeAndNil(W);
        DrainQueue();
    }
    static void DrainQueue() {
        TMsg m;
        // No window and the range 0 to 0 match any message. PM_REMOVE is what ends the loop, since
        // a message left in place would be found again.
        while (PeekMessage(m, nullptr, 0, 0, PM_REMOVE)) {
        }
        QCoreApplication::processEvents();
    }
    // Owned by the fixture. A test may free it early with FreeAndNil, because TearDown then finds
    // null.
    TRecorder* W = nullptr;
};

TEST_F(PostedMessages, SendIsSynchronousAndPostIsQueuedInOrder) {
    // 42 is the Result set in WndProc, so the handler has run before SendMessage returns.
    EXPECT_EQ(SendMessage(W->Handle(), WM_USER + 1, 7, 0), 42);
    ASSERT_EQ(W->Got.size(), 1u);
    W->Got.clear();

    EXPECT_TRUE(PostMessage(W->Handle(), WM_USER + 1, 1, 0));
    EXPECT_TRUE(PostMessage(W->Handle(), WM_USER + 2, 2, 0));
    EXPECT_TRUE(W->Got.empty());
    EXPECT_EQ(PostedMessageCount(), 2);
    Application->ProcessMessages();
    ASSERT_EQ(W->Got.size(), 2u);
    EXPECT_EQ(W->Got[0], std::make_pair(WM_USER + 1, WPARAM(1)));
    EXPECT_EQ(W->Got[1], std::make_pair(WM_USER + 2, WPARAM(2)));
    EXPECT_EQ(PostedMessageCount(), 0);
}

TEST_F(PostedMessages, PeekAndPurgeByMessageNumber) {
    PostMessage(W->Handle(), WM_USER + 1, 1, 0);
    PostMessage(W->Handle(), WM_USER + 5, 2, 0);
    PostMessage(W->Handle(), WM_USER + 1, 3, 0);

    TMsg m;
    // The range picks the second message past the first, and PM_NOREMOVE leaves all three queued.
    EXPECT_TRUE(PeekMessage(m, W->Handle(), WM_USER + 5, WM_USER + 5, PM_NOREMOVE));
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(PostedMessageCount(), 3);
    // Messages +1 and +5 lie on either side of the range 2 to 4, so nothing matches and nothing is
    // removed.
    EXPECT_FALSE(PeekMessage(m, W->Handle(), WM_USER + 2, WM_USER + 4, PM_REMOVE));

    EXPECT_EQ(PurgeMessages(WM_USER + 1), 2);
    Application->ProcessMessages();
    ASSERT_EQ(W->Got.size(), 1u);
    EXPECT_EQ(W->Got[0].first, WM_USER + 5);
}

TEST_F(PostedMessages, PostFromOtherThreadsIsDeliveredOnTheUiThread) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([h = W->Handle(), t] {
            // Thread and sequence number are packed into wParam: message 49 of thread 3 is 349.
            // This can be undone because i stays below 100.
            for (int i = 0; i < 50; ++i) PostMessage(h, WM_USER + 1, static_cast<WPARAM>(t * 100 + i), 0);
        });
    // Joining first puts all 200 posts ahead of delivery, so the count does not depend on timing.
    for (auto& t : threads) t.join();
    Application->ProcessMessages();
    ASSERT_EQ(W->Got.size(), 200u);
    // Each thread's messages keep their order.
    std::vector<int> last(4, -1);
    for (auto& [msg, w] : W->Got) {
        int t = static_cast<int>(w) / 100, i = static_cast<int>(w) % 100;
        // Only the order within one thread is checked, as the threads may interleave freely.
        // Starting from -1 lets message 0 pass.
        EXPECT_GT(i, last[static_cast<size_t>(t)]);
        last[static_cast<size_t>(t)] = i;
    }
}

TEST_F(PostedMessages, MessagesForAGoneWindowAreDropped) {
    HWND h = W->Handle();
    PostMessage(h, WM_USER + 1, 1, 0);
    FreeAndNil(W);
    // The queued message goes with the window, before any processing.
    EXPECT_EQ(PostedMessageCount(), 0);
    EXPECT_FALSE(PostMessage(h, WM_USER + 1, 2, 0));
    EXPECT_EQ(FindControl(h), nullptr);
    Application->ProcessMessages();  // nothing is delivered to freed memory
}

TEST_F(PostedMessages, RecreatedWindowDoesNotReceiveMessagesOfTheOldOne) {
    HWND h = W->Handle();
    PostMessage(h, WM_USER + 1, 1, 0);
    // The control survives and gets a new handle, so a message carried over would show up in Got.
    W->RecreateWnd();
    Application->ProcessMessages();
    EXPECT_TRUE(W->Got.empty());
}

TEST_F(PostedMessages, ExceptionInAPostedMessageGoesToTheResponder) {
    TScriptedResponder r;
    // Declared after the responder, so the scope ends before the object it points to is destroyed.
    TResponderScope scope(&r);
    W->ThrowOnMessage = true;
    PostMessage(W->Handle(), WM_USER + 1, 1, 0);
    PostMessage(W->Handle(), WM_USER + 2, 2, 0);
    Application->ProcessMessages();
    EXPECT_EQ(W->Got.size(), 2u);  // the loop went on
    ASSERT_EQ(r.MessageCount(), 2);
    // The reported text ends in a full stop that the thrown one lacks.
    EXPECT_EQ(r.Calls()[0].Text, u"Сбой обработчика."_S);
    EXPECT_EQ(r.Calls()[0].DlgType, mtError);
}

// A mouse event as the window system delivers it (spontaneous), through the application.
void RealMouse(QWidget* W, QEvent::Type Type, QPoint P, Qt::MouseButton B = Qt::LeftButton) {
    // Qt reports the buttons held after the event, so a release no longer includes its own button.
    const Qt::MouseButtons held = Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(B);
    QMouseEvent e(Type, QPointF(P), QPointF(W->mapToGlobal(P)), B, held, Qt::NoModifier);
    QSpontaneKeyEvent::setSpontaneous(&e);
    // Calls notify directly because sendEvent would clear the spontaneous mark set above.
    QApplication::instance()->notify(W, &e);
}

TEST_F(PostedMessages, RealClicksWaitInTheQueueAndATakenPressNeverArrives) {
    std::vector<std::string> seen;
    W->SetBounds(0, 0, 200, 100);
    W->OnMouseDown = [&](TObject*, TMouseButton B, TShiftState S, int X, int Y) {
        seen.push_back((B == mbLeft ? "down " : "other down ") + std::to_string(X) + "," + std::to_string(Y) +
                       (S.Contains(ssDouble) ? " double" : ""));
    };
    W->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int X, int Y) {
        seen.push_back("up " + std::to_string(X) + "," + std::to_string(Y));
    };
    const HWND h = W->Handle();

    // A real press and its release wait in the queue, the press as a message with its point.
    RealMouse(h, QEvent::MouseButtonPress, QPoint(30, 20));
    RealMouse(h, QEvent::MouseButtonRelease, QPoint(31, 20));
    EXPECT_TRUE(seen.empty());
    TMsg m;
    // The range covers left down, up and double click, so the result also shows that the press
    // comes first.
    ASSERT_TRUE(PeekMessage(m, h, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_LBUTTONDOWN);
    // The point is packed with y in the high word and x in the low one: 20 * 65536 + 30 = 1310750.
    EXPECT_EQ(m.lParam, LPARAM((20 << 16) | 30));
    EXPECT_EQ(m.wParam & 0xFFFF, WPARAM(1));  // MK_LBUTTON
    Application->ProcessMessages();
    EXPECT_EQ(seen, (std::vector<std::string>{"down 30,20", "up 31,20"}));

    // Taken out of the queue before it arrives: neither the press nor its release reaches the
    // control, and the next click does.
    seen.clear();
    RealMouse(h, QEvent::MouseButtonPress, QPoint(5, 6));
    ASSERT_TRUE(PeekMessage(m, h, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    // Sent after its press was removed, this release must be swallowed too, or the control would
    // see an "up" without a "down".
    RealMouse(h, QEvent::MouseButtonRelease, QPoint(5, 6));
    Application->ProcessMessages();
    EXPECT_TRUE(seen.empty());
    RealMouse(h, QEvent::MouseButtonPress, QPoint(7, 8));
    RealMouse(h, QEvent::MouseButtonDblClick, QPoint(7, 8));
    RealMouse(h, QEvent::MouseButtonRelease, QPoint(7, 8));
    ASSERT_TRUE(PeekMessage(m, h, WM_LBUTTONDBLCLK, WM_LBUTTONDBLCLK, PM_NOREMOVE));
    Application->ProcessMessages();
    EXPECT_EQ(seen, (std::vector<std::string>{"down 7,8", "down 7,8 double", "up 7,8"}));

    // A right press and the program's own events go straight to the control.
    seen.clear();
    RealMouse(h, QEvent::MouseButtonPress, QPoint(9, 9), Qt::RightButton);
    RealMouse(h, QEvent::MouseButtonRelease, QPoint(9, 9), Qt::RightButton);
    QMouseEvent own(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(h->mapToGlobal(QPoint(3, 4))), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    // An event passed to sendEvent is not spontaneous, so it reaches the control at once; no
    // ProcessMessages call precedes the check.
    QCoreApplication::sendEvent(h, &own);
    EXPECT_EQ(seen, (std::vector<std::string>{"other down 9,9", "up 9,9", "down 3,4"}));
    EXPECT_EQ(PostedMessageCount(), 0);
    // A window gone before its click is delivered gets nothing, and nothing is left waiting.
    RealMouse(h, QEvent::MouseButtonPress, QPoint(1, 1));
    seen.clear();
    W->RecreateWnd();
    Application->ProcessMessages();
    EXPECT_TRUE(seen.empty());
    // The handle is fetched again because h names the old window. With no press waiting any more,
    // the release arrives immediately.
    RealMouse(W->Handle(), QEvent::MouseButtonRelease, QPoint(1, 1));
    EXPECT_EQ(seen, (std::vector<std::string>{"up 1,1"}));
}

// A task that the user may stop with a key runs inside a key watch: a key pressed meanwhile waits
// in the queue, where the task finds an Escape behind other keys and takes it (it never reaches
// the window, nor its release); what the task leaves reaches the window afterwards, in order.
// Outside a watch keys go straight to the window.
TEST_F(PostedMessages, KeysPressedDuringAWatchedTaskWaitInTheQueue) {
    using sdelka::test::RealKey;
    std::vector<std::string> seen;
    W->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { seen.push_back("down " + std::to_string(Key)); };
    W->OnKeyUp = [&](TObject*, Word& Key, TShiftState) { seen.push_back("up " + std::to_string(Key)); };
    const HWND h = W->Handle();
    TMsg m;
    {
        TKeyWatch watch;
        TKeyWatch nested;  // watches nest
        RealKey(h, QEvent::KeyPress, Qt::Key_A);
        RealKey(h, QEvent::KeyRelease, Qt::Key_A);
        // A's press and release are waiting, but a search for one key ignores the others.
        EXPECT_FALSE(PeekKeyDown(m, h, VK_ESCAPE, PM_REMOVE));
        RealKey(h, QEvent::KeyPress, Qt::Key_Escape);
        RealKey(h, QEvent::KeyRelease, Qt::Key_Escape);
        RealKey(h, QEvent::KeyPress, Qt::Key_B);
        EXPECT_TRUE(seen.empty());
        ASSERT_TRUE(PeekKeyDown(m, nullptr, 0, PM_NOREMOVE));  // any key: the first one
        EXPECT_EQ(m.hwnd, h);
        EXPECT_EQ(m.wParam, WPARAM('A'));
        // Escape is taken from between A and B, whose order must stay as it was.
        ASSERT_TRUE(PeekKeyDown(m, h, VK_ESCAPE, PM_REMOVE));
        EXPECT_EQ(m.wParam, WPARAM(VK_ESCAPE));
        EXPECT_FALSE(PeekKeyDown(m, h, VK_ESCAPE, PM_NOREMOVE));
        EXPECT_TRUE(KeyWatchActive());
    }
    EXPECT_FALSE(KeyWatchActive());
    // Ending the watch delivers nothing by itself; the keys wait for ProcessMessages.
    EXPECT_TRUE(seen.empty());
    // The release of B comes after the watch: it waits behind its press.
    RealKey(h, QEvent::KeyRelease, Qt::Key_B);
    EXPECT_TRUE(seen.empty());
    Application->ProcessMessages();
    // 65 is A and 66 is B. No 27 appears, so Escape's release was dropped along with its press.
    EXPECT_EQ(seen, (std::vector<std::string>{"down 65", "up 65", "down 66", "up 66"}));
    EXPECT_EQ(PostedMessageCount(), 0);
    seen.clear();
    RealKey(h, QEvent::KeyPress, Qt::Key_Escape);
    RealKey(h, QEvent::KeyRelease, Qt::Key_Escape);
    EXPECT_EQ(seen, (std::vector<std::string>{"down 27", "up 27"}));
    EXPECT_FALSE(PeekKeyDown(m, nullptr, 0, PM_NOREMOVE));
    // An event loop that the task runs (a dialog's) takes its keys as ever.
    seen.clear();
    {
        TKeyWatch watch;
        QEventLoop loop;
        // The zero timer fires only once exec is running, so the keys arrive inside the nested
        // loop.
        QTimer::singleShot(0, &loop, [&] {
            RealKey(h, QEvent::KeyPress, Qt::Key_C);
            RealKey(h, QEvent::KeyRelease, Qt::Key_C);
            loop.quit();
        });
        loop.exec();
        // Checked while the watch is still active and without ProcessMessages, so the keys cannot
        // have been queued and delivered later.
        EXPECT_EQ(seen, (std::vector<std::string>{"down 67", "up 67"}));
    }
}

}  // namespace

// Real input through the posted-message queue: left clicks always, keys while a key watch lives
// (see InstallClickQueue and TKeyWatch in messages.h), and the keyboard as the window system holds
// it, asked inside a key watch.
#include "platform/gui/messages.h"

#include "platform/gui/controls.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// The hold number rides in WParam above the key state (a mouse message) or the virtual key (a key
// message).
constexpr int HoldShift = 16;

struct THeldInput {
    QPointer<QWidget> Wnd;
    std::unique_ptr<QInputEvent> Event;
};

// The events held back, by hold number (numbers grow with each hold, as the queue is in order).
std::map<std::uint64_t, THeldInput>& Held() {
    static std::map<std::uint64_t, THeldInput> held;
    return held;
}
std::uint64_t gNextHold = 1;
// Windows whose last left press was taken out of the queue: its release is dropped too.
std::set<QWidget*>& PressGone() {
    static std::set<QWidget*> gone;
    return gone;
}
// Keys (Qt key codes) whose press was taken out of the queue, by window: their release is dropped.
std::map<QWidget*, std::set<int>>& KeyGone() {
    static std::map<QWidget*, std::set<int>> gone;
    return gone;
}
// The event being handed on to its window now (the filter lets it pass).
const QEvent* gResending = nullptr;
// Key presses that reached a window of the program.
std::uint64_t gKeyPressSerial = 0;
// Key and mouse button presses that reached a window of the program (read from any thread).
std::atomic<std::uint64_t> gUserInputSerial{0};

using TClock = std::chrono::steady_clock;

// The key watches alive and the keyboard as the outermost one found it.
struct TKeyWatchState {
    int Depth = 0;
    int LoopLevel = 0;  // the event loops running when the outermost watch began
    bool Keyboard = false;            // the window system tells its keyboard's state
    std::array<std::uint8_t, 32> Old{};  // keys down that do not count (down when the watch began, or taken)
    std::array<std::uint8_t, 32> Now{};
    TClock::time_point Polled;
};
TKeyWatchState& Watch() {
    static TKeyWatchState w;
    return w;
}

// A watch lives and no event loop runs inside it (a dialog that the watched task opens takes its
// keys as ever).
bool Watching() {
    const TKeyWatchState& w = Watch();
    return w.Depth > 0 && QThread::currentThread()->loopLevel() == w.LoopLevel;
}

// Keys taken through the keyboard's state (X key codes) before their events came: the press (and
// its repeats) and the release are dropped when they come, soon after the work that took them.
struct TTakenKey {
    unsigned Code;
    TClock::time_point Time;
};
std::vector<TTakenKey>& Taken() {
    static std::vector<TTakenKey> taken;
    return taken;
}

bool WaitingFor(QWidget* W) {
    for (const auto& [hold, h] : Held())
        if (h.Wnd == W) return true;
    return false;
}

UINT MessageOf(const QMouseEvent* E) {
    switch (E->type()) {
    case QEvent::MouseButtonPress:
        return E->button() == Qt::RightButton ? WM_RBUTTONDOWN
               : E->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                 : WM_LBUTTONDOWN;
    case QEvent::MouseButtonDblClick: return E->button() == Qt::LeftButton ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
    case QEvent::MouseButtonRelease:
        return E->button() == Qt::RightButton ? WM_RBUTTONUP
               : E->button() == Qt::MiddleButton ? WM_MBUTTONUP
                                                 : WM_LBUTTONUP;
    default: return WM_MOUSEMOVE;
    }
}

WPARAM KeyState(const QMouseEvent* E) {
    WPARAM k = 0;
    if (E->buttons() & Qt::LeftButton) k |= 0x0001;   // MK_LBUTTON
    if (E->buttons() & Qt::RightButton) k |= 0x0002;  // MK_RBUTTON
    if (E->modifiers() & Qt::ShiftModifier) k |= 0x0004;
    if (E->modifiers() & Qt::ControlModifier) k |= 0x0008;
    if (E->buttons() & Qt::MiddleButton) k |= 0x0010;
    return k;
}

bool IsKeyPress(const QEvent* E) { return E->type() == QEvent::KeyPress; }
bool IsLeftPress(const QEvent* E) {
    return (E->type() == QEvent::MouseButtonPress || E->type() == QEvent::MouseButtonDblClick) &&
           static_cast<const QMouseEvent*>(E)->button() == Qt::LeftButton;
}

// A key taken through the keyboard's state: its events are dropped as they come.
bool DropTakenKey(const QKeyEvent* E) {
    auto& taken = Taken();
    if (taken.empty()) return false;
    const TClock::time_point now = TClock::now();
    std::erase_if(taken, [&](const TTakenKey& t) { return now - t.Time > std::chrono::seconds(2); });
    for (auto it = taken.begin(); it != taken.end(); ++it) {
        if (it->Code != E->nativeScanCode()) continue;
        if (E->type() == QEvent::KeyRelease && !E->isAutoRepeat()) taken.erase(it);
        return true;
    }
    return false;
}

// Puts the event into the queue, held back until its message is delivered.
bool Hold(QWidget* W, QInputEvent* E, UINT Msg, WPARAM WParam, LPARAM LParam) {
    const std::uint64_t hold = gNextHold++;
    Held()[hold] = THeldInput{W, std::unique_ptr<QInputEvent>(static_cast<QInputEvent*>(E->clone()))};
    if (!PostMessage(W, Msg, (static_cast<WPARAM>(hold) << HoldShift) | WParam, LParam)) {
        Held().erase(hold);
        return false;
    }
    return true;
}

class TInputQueueFilter : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: return FilterKey(Watched, static_cast<QKeyEvent*>(Event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: return FilterMouse(Watched, static_cast<QMouseEvent*>(Event));
        default: return false;
        }
    }

private:
    static bool FilterMouse(QObject* Watched, QMouseEvent* E) {
        if (E == gResending || !Watched->isWidgetType()) return false;
        // a press on one of the program's controls (a message box's button is none)
        if ((E->type() == QEvent::MouseButtonPress || E->type() == QEvent::MouseButtonDblClick) &&
            FindControl(static_cast<QWidget*>(Watched)))
            ++gUserInputSerial;
        if (E->spontaneous()) NoteMessageTime(E->timestamp());
        // Only what the window system delivers; the program's own events go straight.
        if (!E->spontaneous()) return false;
        auto* w = static_cast<QWidget*>(Watched);
        TWinControl* c = FindControl(w);
        if (!c) return false;
        // A left press goes to the queue; what follows it for that window waits behind it.
        if (!IsLeftPress(E) && !WaitingFor(w)) return false;
        const TPoint p = c->WidgetToClient(TPoint::FromQPoint(E->position().toPoint()));
        const auto lp = static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.Y)) << 16) |
                                            static_cast<std::uint16_t>(p.X));
        return Hold(w, E, MessageOf(E), KeyState(E), lp);
    }

    static bool FilterKey(QObject* Watched, QKeyEvent* E) {
        if (E == gResending) return false;
        if (Watched->isWindowType() && IsKeyPress(E)) ++gKeyPressSerial;
        if (IsKeyPress(E) && Watched->isWidgetType() && FindControl(static_cast<QWidget*>(Watched))) ++gUserInputSerial;
        if (!E->spontaneous()) return false;
        if (DropTakenKey(E)) return true;
        if (!Watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(Watched);
        if (!FindControl(w)) return false;
        // While a key watch lives a key waits in the queue; what follows it for that window waits
        // behind it.
        if (!Watching() && !WaitingFor(w)) return false;
        const Word vk = QtKeyToVirtualKey(E->key(), static_cast<unsigned>(E->modifiers().toInt()));
        return Hold(w, E, IsKeyPress(E) ? WM_KEYDOWN : WM_KEYUP, vk, E->isAutoRepeat() ? LPARAM(0x40000000) : 0);
    }
};

QPointer<TInputQueueFilter> gInputQueueFilter;

// ---- the keyboard of the window system ----------------------------------------------------------

xcb_connection_t* XConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The keys down now, one bit per X key code.
bool QueryKeyboard(std::array<std::uint8_t, 32>& Keys) {
    xcb_connection_t* c = XConnection();
    if (!c) return false;
    xcb_query_keymap_reply_t* r = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    if (!r) return false;
    for (size_t i = 0; i < Keys.size(); ++i) Keys[i] = r->keys[i];
    std::free(r);
    return true;
}

// The first symbol of each X key code (the unshifted one), read once per connection.
xcb_keysym_t KeySymOf(unsigned Code) {
    static xcb_connection_t* read = nullptr;
    static std::vector<xcb_keysym_t> syms;
    static unsigned first = 0;
    xcb_connection_t* c = XConnection();
    if (!c) return 0;
    if (read != c) {
        read = c;
        syms.clear();
        const xcb_setup_t* setup = xcb_get_setup(c);
        first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* r =
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
        if (r) {
            const xcb_keysym_t* all = xcb_get_keyboard_mapping_keysyms(r);
            const int per = r->keysyms_per_keycode;
            for (int i = 0; i < count && per > 0; ++i) syms.push_back(all[i * per]);
            std::free(r);
        }
    }
    return Code >= first && Code - first < syms.size() ? syms[Code - first] : 0;
}

// The virtual key of an X key symbol (0 for a key without one).
Word VirtualKeyOfSym(xcb_keysym_t S) {
    if (S >= 'a' && S <= 'z') return static_cast<Word>(S - 'a' + 'A');
    if ((S >= '0' && S <= '9') || S == ' ') return static_cast<Word>(S);
    if (S >= 0xffbe && S <= 0xffc9) return QtKeyToVirtualKey(Qt::Key_F1 + static_cast<int>(S - 0xffbe));  // F1..F12
    static const struct {
        xcb_keysym_t Sym;
        int Key;
    } table[] = {
        {0xff1b, Qt::Key_Escape}, {0xff0d, Qt::Key_Return},    {0xff8d, Qt::Key_Enter},   {0xff09, Qt::Key_Tab},
        {0xff08, Qt::Key_Backspace}, {0xffff, Qt::Key_Delete}, {0xff63, Qt::Key_Insert},  {0xff50, Qt::Key_Home},
        {0xff57, Qt::Key_End},    {0xff55, Qt::Key_PageUp},    {0xff56, Qt::Key_PageDown}, {0xff51, Qt::Key_Left},
        {0xff52, Qt::Key_Up},     {0xff53, Qt::Key_Right},     {0xff54, Qt::Key_Down},    {0xffe1, Qt::Key_Shift},
        {0xffe2, Qt::Key_Shift},  {0xffe3, Qt::Key_Control},   {0xffe4, Qt::Key_Control}, {0xffe9, Qt::Key_Alt},
        {0xffea, Qt::Key_Alt},
    };
    for (const auto& e : table)
        if (e.Sym == S) return QtKeyToVirtualKey(e.Key);
    return 0;
}

}  // namespace

void InstallClickQueue() {
    if (gInputQueueFilter || !QCoreApplication::instance()) return;
    gInputQueueFilter = new TInputQueueFilter;
    gInputQueueFilter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gInputQueueFilter.data());
}

bool DeliverHeldInput(const TMsg& Msg) {
    const bool mouse = Msg.message >= WM_MOUSEMOVE && Msg.message <= WM_MBUTTONUP;
    const bool key = Msg.message == WM_KEYDOWN || Msg.message == WM_KEYUP;
    if (!mouse && !key) return false;
    const std::uint64_t hold = static_cast<std::uint64_t>(Msg.wParam) >> HoldShift;
    if (hold == 0) return false;
    auto& held = Held();
    auto it = held.find(hold);
    if (it == held.end()) return true;
    // Holds before this one were taken out of the queue unseen; a left press or a key press among
    // them takes the release that follows it for its window.
    for (auto before = held.begin(); before != it;) {
        const QInputEvent* e = before->second.Event.get();
        if (QWidget* w = before->second.Wnd.data()) {
            if (IsLeftPress(e)) PressGone().insert(w);
            if (IsKeyPress(e)) KeyGone()[w].insert(static_cast<const QKeyEvent*>(e)->key());
        }
        before = held.erase(before);
    }
    THeldInput h = std::move(it->second);
    held.erase(it);
    if (!h.Wnd) return true;
    const QEvent::Type type = h.Event->type();
    if (mouse && static_cast<const QMouseEvent*>(h.Event.get())->button() == Qt::LeftButton) {
        const bool gone = PressGone().erase(h.Wnd.data()) > 0;
        if (gone && type == QEvent::MouseButtonRelease) return true;
    }
    if (key && type == QEvent::KeyRelease) {
        auto g = KeyGone().find(h.Wnd.data());
        const int k = static_cast<const QKeyEvent*>(h.Event.get())->key();
        if (g != KeyGone().end() && g->second.erase(k) > 0) {
            if (g->second.empty()) KeyGone().erase(g);
            return true;
        }
    }
    if (key && type == QEvent::KeyPress) {
        // Pressed again: a release after this one is its own.
        auto g = KeyGone().find(h.Wnd.data());
        if (g != KeyGone().end()) g->second.erase(static_cast<const QKeyEvent*>(h.Event.get())->key());
    }
    const QEvent* outer = gResending;
    gResending = h.Event.get();
    QCoreApplication::sendEvent(h.Wnd.data(), h.Event.get());
    gResending = outer;
    return true;
}

// ---- key watches ---------------------------------------------------------------------------------

TKeyWatch::TKeyWatch() {
    TKeyWatchState& w = Watch();
    if (w.Depth++ > 0) return;
    w.LoopLevel = QThread::currentThread()->loopLevel();
    w.Keyboard = QueryKeyboard(w.Old);
    w.Now = w.Old;
    w.Polled = TClock::now();
}

TKeyWatch::~TKeyWatch() { --Watch().Depth; }

bool KeyWatchActive() { return Watching(); }

bool KeyboardKeyDown(TMsg& Msg, HWND Wnd, Word VKey, bool Take) {
    TKeyWatchState& w = Watch();
    if (!Watching() || !w.Keyboard) return false;
    // Keys go to the focused window of the program; another program's keys are not ours.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !QGuiApplication::focusWindow() || (Wnd && Wnd != focus)) return false;
    // A round trip to the window system: asked every 4 ms at most, often enough to see the
    // shortest key press.
    const TClock::time_point now = TClock::now();
    if (now - w.Polled >= std::chrono::milliseconds(4)) {
        w.Polled = now;
        if (!QueryKeyboard(w.Now)) return false;
        for (size_t i = 0; i < w.Old.size(); ++i) w.Old[i] &= w.Now[i];  // released: counts when pressed again
    }
    for (unsigned code = 8; code < 256; ++code) {
        const std::uint8_t bit = static_cast<std::uint8_t>(1u << (code % 8));
        if (!(w.Now[code / 8] & bit) || (w.Old[code / 8] & bit)) continue;
        const Word vk = VirtualKeyOfSym(KeySymOf(code));
        if (VKey && vk != VKey) continue;
        Msg = TMsg{focus, WM_KEYDOWN, vk, 0};
        if (Take) {
            w.Old[code / 8] |= bit;
            Taken().push_back(TTakenKey{code, now});
        }
        return true;
    }
    return false;
}

std::uint64_t KeyPressSerial() { return gKeyPressSerial; }

std::uint64_t UserInputCount() { return gUserInputSerial.load(); }

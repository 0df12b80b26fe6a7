// Real clicks through the posted-message queue (see InstallClickQueue in messages.h).
#include "platform/gui/messages.h"

#include "platform/gui/controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <set>

namespace {

// The hold number rides in WParam above the key-state bits.
constexpr int HoldShift = 16;

struct THeldMouse {
    QPointer<QWidget> Wnd;
    std::unique_ptr<QMouseEvent> Event;
};

// The events held back, by hold number (numbers grow with each hold, as the queue is in order).
std::map<std::uint64_t, THeldMouse>& Held() {
    static std::map<std::uint64_t, THeldMouse> held;
    return held;
}
std::uint64_t gNextHold = 1;
// Windows whose last left press was taken out of the queue: its release is dropped too.
std::set<QWidget*>& PressGone() {
    static std::set<QWidget*> gone;
    return gone;
}
// The event being handed on to its window now (the filter lets it pass).
const QEvent* gResending = nullptr;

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

class TClickQueueFilter : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove: break;
        default: return false;
        }
        if (Event == gResending || !Watched->isWidgetType()) return false;
        auto* e = static_cast<QMouseEvent*>(Event);
        if (Event->spontaneous()) NoteMessageTime(e->timestamp());
        // Only what the window system delivers; the program's own events go straight.
        if (!Event->spontaneous()) return false;
        auto* w = static_cast<QWidget*>(Watched);
        TWinControl* c = FindControl(w);
        if (!c) return false;
        const bool leftPress = (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick) &&
                               e->button() == Qt::LeftButton;
        // A left press goes to the queue; what follows it for that window waits behind it.
        if (!leftPress && !WaitingFor(w)) return false;
        const TPoint p = c->WidgetToClient(TPoint::FromQPoint(e->position().toPoint()));
        const auto lp = static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(p.Y)) << 16) |
                                            static_cast<std::uint16_t>(p.X));
        const std::uint64_t hold = gNextHold++;
        Held()[hold] = THeldMouse{w, std::unique_ptr<QMouseEvent>(static_cast<QMouseEvent*>(e->clone()))};
        if (!PostMessage(w, MessageOf(e), (static_cast<WPARAM>(hold) << HoldShift) | KeyState(e), lp)) {
            Held().erase(hold);
            return false;
        }
        return true;
    }
};

QPointer<TClickQueueFilter> gFilter;

}  // namespace

void InstallClickQueue() {
    if (gFilter || !QCoreApplication::instance()) return;
    gFilter = new TClickQueueFilter;
    gFilter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gFilter.data());
}

bool DeliverHeldMouse(const TMsg& Msg) {
    if (Msg.message < WM_MOUSEMOVE || Msg.message > WM_MBUTTONUP) return false;
    const std::uint64_t hold = static_cast<std::uint64_t>(Msg.wParam) >> HoldShift;
    if (hold == 0) return false;
    auto& held = Held();
    auto it = held.find(hold);
    if (it == held.end()) return true;
    // Holds before this one were taken out of the queue unseen; a left press among them takes the
    // release that follows it for its window.
    for (auto before = held.begin(); before != it;) {
        const QMouseEvent* e = before->second.Event.get();
        if (before->second.Wnd && e->button() == Qt::LeftButton &&
            (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick))
            PressGone().insert(before->second.Wnd.data());
        before = held.erase(before);
    }
    THeldMouse h = std::move(it->second);
    held.erase(it);
    if (!h.Wnd) return true;
    if (h.Event->button() == Qt::LeftButton) {
        const bool gone = PressGone().erase(h.Wnd.data()) > 0;
        if (gone && h.Event->type() == QEvent::MouseButtonRelease) return true;
    }
    const QEvent* outer = gResending;
    gResending = h.Event.get();
    QCoreApplication::sendEvent(h.Wnd.data(), h.Event.get());
    gResending = outer;
    return true;
}

// Input as a user gives it: key presses, mouse clicks and wheel turns sent to a window as the
// window system sends them, so they reach a control's own handling and its wiring (a click on a
// button whose click handler was never assigned does nothing, as for the user).
#pragma once

#include "platform/gui/controls.h"
#include "support/globals_guard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

namespace sdelka::test {

// A press and a release of Key; the modifier keys are let go after it.
inline void SendKey(QWidget* W, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier, const QString& Text = QString()) {
    QKeyEvent press(QEvent::KeyPress, Key, Mods, Text);
    QCoreApplication::sendEvent(W, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Mods, Text);
    QCoreApplication::sendEvent(W, &release);
    TGlobalsGuard::ReleaseHeldModifiers();
}

// A key event as the window system delivers it (spontaneous), through the application: while a
// key watch lives it waits in the queue, as a key the user presses during a long task does.
inline void RealKey(QWidget* W, QEvent::Type Type, int Key, const QString& Text = QString()) {
    QKeyEvent e(Type, Key, Qt::NoModifier, Text);
    QSpontaneKeyEvent::setSpontaneous(&e);
    QApplication::instance()->notify(W, &e);
}

// One mouse event at P; a move carries no button, a release none held.
inline void SendMouse(QWidget* W, QEvent::Type Type, QPointF P, Qt::MouseButton B = Qt::LeftButton,
                      Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    Qt::MouseButtons held = Type == QEvent::MouseButtonRelease || Type == QEvent::MouseMove ? Qt::NoButton
                                                                                           : Qt::MouseButtons(B);
    QMouseEvent e(Type, P, W->mapToGlobal(P), Type == QEvent::MouseMove ? Qt::NoButton : B, held, Mods);
    QCoreApplication::sendEvent(W, &e);
}

// A click at P (the middle of the widget when P is left out); Double adds the second press as a
// double click, as the window system reports one.
inline void Click(QWidget* W, QPointF P = QPointF(-1, -1), bool Double = false,
                  Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    if (P.x() < 0) P = QPointF(W->width() / 2.0, W->height() / 2.0);
    SendMouse(W, QEvent::MouseButtonPress, P, Qt::LeftButton, Mods);
    SendMouse(W, QEvent::MouseButtonRelease, P, Qt::LeftButton, Mods);
    if (Double) {
        SendMouse(W, QEvent::MouseButtonDblClick, P, Qt::LeftButton, Mods);
        SendMouse(W, QEvent::MouseButtonRelease, P, Qt::LeftButton, Mods);
    }
}

inline void DoubleClick(QWidget* W, QPointF P = QPointF(-1, -1)) { Click(W, P, true); }

// A move with the left button held, to the screen point Screen, as the widget that has the mouse
// (the one pressed) receives it wherever the pointer is.
inline void SendHeldMove(QWidget* W, QPoint Screen) {
    const QPointF p = W->mapFromGlobal(Screen);
    QMouseEvent e(QEvent::MouseMove, p, QPointF(Screen), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(W, &e);
}

// Clicks the middle of a windowed control (a button, a check box ...).
inline void Click(TWinControl* C) { Click(C->Handle()); }

// Turns the wheel at P by Notches (positive: away from the user, one notch 120).
inline void Wheel(QWidget* W, QPointF P, int Notches, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QWheelEvent e(P, W->mapToGlobal(P), QPoint(), QPoint(0, 120 * Notches), Qt::NoButton, Mods, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(W, &e);
}

// Turns a tilt wheel (or swipes a touchpad) sideways at P by Notches: a turn with no vertical part.
inline void WheelSideways(QWidget* W, QPointF P, int Notches) {
    QWheelEvent e(P, W->mapToGlobal(P), QPoint(), QPoint(120 * Notches, 0), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(W, &e);
}

// ---- through the top-level window, as the window system delivers input ----------------------
// The window finds the widget under the point (or its focused widget for keys), and a window that
// a modal box or form blocks gets nothing, as for the user. A press goes through the posted-message
// queue as a real one does (see InstallClickQueue), so the queue is run after each mouse event, as
// the event loop would.

inline void SendMouseToWindow(QWidget* W, QEvent::Type Type, QPointF P, Qt::MouseButton B = Qt::LeftButton) {
    QWidget* top = W->window();
    const QPointF local = W->mapTo(top, P);
    Qt::MouseButtons held = Type == QEvent::MouseButtonRelease || Type == QEvent::MouseMove ? Qt::NoButton
                                                                                           : Qt::MouseButtons(B);
    QMouseEvent e(Type, local, local, W->mapToGlobal(P), Type == QEvent::MouseMove ? Qt::NoButton : B, held,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(top->windowHandle(), &e);
    DispatchPostedMessages();
}

// A click in the middle of W, delivered to its window.
inline void ClickWindow(QWidget* W) {
    const QPointF p(W->width() / 2.0, W->height() / 2.0);
    SendMouseToWindow(W, QEvent::MouseButtonPress, p);
    SendMouseToWindow(W, QEvent::MouseButtonRelease, p);
}

// A press and a release of Key at the window of W (its focused widget gets them); the modifier
// keys are let go after it.
inline void SendKeyToWindow(QWidget* W, int Key, Qt::KeyboardModifiers Mods = Qt::NoModifier,
                            const QString& Text = QString()) {
    QWindow* window = W->window()->windowHandle();
    QKeyEvent press(QEvent::KeyPress, Key, Mods, Text);
    QCoreApplication::sendEvent(window, &press);
    QKeyEvent release(QEvent::KeyRelease, Key, Mods, Text);
    QCoreApplication::sendEvent(window, &release);
    TGlobalsGuard::ReleaseHeldModifiers();
}

// ---- in a control's client coordinates --------------------------------------------------------
// A windowed control may reserve a frame around its client area (a border, a sunken edge), and
// what it answers (cell rectangles, hit tests, the mouse coordinates its handlers get) is in client
// coordinates. These send input at client points and grab the client area, whatever its frame.

// A client point of C as a point of its widget.
inline QPointF ClientToWidget(TWinControl* C, QPointF P) {
    const TPoint o = C->ClientOffset();
    return P + QPointF(o.X, o.Y);
}

inline void SendMouse(TWinControl* C, QEvent::Type Type, QPointF P, Qt::MouseButton B = Qt::LeftButton,
                      Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    SendMouse(C->Handle(), Type, ClientToWidget(C, P), B, Mods);
}

inline void Click(TWinControl* C, QPointF P, bool Double = false, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    Click(C->Handle(), ClientToWidget(C, P), Double, Mods);
}

inline void DoubleClick(TWinControl* C, QPointF P) { Click(C, P, true); }

// A move to the client point P with Held down (a drag in progress).
inline void SendHeldMove(TWinControl* C, QPointF P, Qt::MouseButtons Held = Qt::LeftButton,
                         Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    QWidget* w = C->Handle();
    const QPointF p = ClientToWidget(C, P);
    QMouseEvent e(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Held, Mods);
    QCoreApplication::sendEvent(w, &e);
}

inline void Wheel(TWinControl* C, QPointF P, int Notches, Qt::KeyboardModifiers Mods = Qt::NoModifier) {
    Wheel(C->Handle(), ClientToWidget(C, P), Notches, Mods);
}

inline void WheelSideways(TWinControl* C, QPointF P, int Notches) { WheelSideways(C->Handle(), ClientToWidget(C, P), Notches); }

inline void SendMouseToWindow(TWinControl* C, QEvent::Type Type, QPointF P, Qt::MouseButton B = Qt::LeftButton) {
    SendMouseToWindow(C->Handle(), Type, ClientToWidget(C, P), B);
}

// The client area's picture, its (0, 0) at the client area's origin.
inline QImage GrabClient(TWinControl* C) {
    const TPoint o = C->ClientOffset();
    const TRect r = C->ClientRect();
    return C->Handle()->grab(QRect(o.X, o.Y, r.Width(), r.Height())).toImage();
}

// The whole window's picture, frame and all.
inline QImage GrabWindow(TWinControl* C) { return C->Handle()->grab().toImage(); }

}  // namespace sdelka::test

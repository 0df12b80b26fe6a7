// Qt host widgets: the Qt widget classes that the framework's windowed controls create as their
// window, with their events routed to the control first. Private to the framework: only the
// sources in platform/ that make widgets include this header (it brings Qt's widget headers).
#pragma once

#include "platform/gui/controls.h"

#include <QWidget>

// The link from a host widget to its control. The control clears it when its window goes, so
// late events of a widget waiting for deleteLater reach nobody.
struct THostLink {
    TWinControl* Control = nullptr;
    bool SelfPainted = false;  // painted by the control (PaintHandler), not by the Qt widget
    virtual ~THostLink();
};

// Routes one Qt event of a host widget to its control: true when consumed. Counts the depth.
bool HostWidgetEvent(THostLink* Link, QEvent* Event);

class THostDepthScope {
public:
    THostDepthScope();
    ~THostDepthScope();
};

// A Qt widget class made into a host: its events go to the control first.
template <class Q>
class TQtHost : public Q, public THostLink {
public:
    template <class... A>
    explicit TQtHost(TWinControl* C, A&&... Args) : Q(std::forward<A>(Args)...) {
        Control = C;
    }

protected:
    bool event(QEvent* E) override {
        THostDepthScope scope;
        if (Control && HostWidgetEvent(this, E)) return true;
        return Q::event(E);
    }
};

// The pointer's screen position as the last mouse event the program saw had it (a drag begun at
// once starts there).
void NoteMouseScreenPos(const TPoint& P);

// The control a mouse button went down on, until the last button is released. A modal window
// that opens meanwhile takes the release: CancelMousePress sends that control WM_CANCELMODE
// (once) so it lets go of its pressed state.
void NoteMousePress(TControl* Control);
void NoteMouseReleased();
void CancelMousePress();

// True while Form runs the exits of a focus change (SetFocusedControl): a window hidden by an exit
// handler makes the window system hand its keyboard focus to some neighbour, which is not a move
// of the form's focus (that move is already under way).
bool FormFocusExiting(const TCustomForm* Form);

// The link of a widget, if it is a host.
inline THostLink* HostLink(QWidget* W) { return dynamic_cast<THostLink*>(W); }

// Owner windows. A top-level window shown while a modal window runs belongs to the innermost
// modal window: it becomes transient for it, so that a window manager keeps it above its owner,
// and Qt lets input reach it. A window that is modal itself (a modal form, a message box, a
// common dialog) belongs to the active window when no modal window runs. Call it before the
// window is shown; it returns the owner (nullptr: none). ReleaseOwnerWindow undoes it when the
// window hides.
QWidget* AttachToOwnerWindow(QWidget* Window, bool Modal);
void ReleaseOwnerWindow(QWidget* Window);

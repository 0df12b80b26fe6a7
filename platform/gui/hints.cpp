/*
 * Shows a pop-up text beside the mouse once it has rested on a control. An application-wide event
 * filter turns mouse moves into the control that answers for hints; a timer runs, the control may
 * adjust the wait (CM_HINTSHOWPAUSE) and the content (CM_HINTSHOW), and the shared THintWindow is
 * sized, placed and shown. A second timer, a click, a key, the wheel or leaving the control hides
 * it again. One manager holds this state, and a watcher component clears its pointers when the
 * control or the window is freed, so the watcher must exist before events arrive.
 */
#include "platform/gui/hints.h"
#include "platform/gui/qthost.h"

#include "platform/gui/drawtext.h"
#include "platform/gui/forms.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

// Milliseconds a hint stays up unless the CM_HINTSHOW handler sets another HideTimeout.
int gHintHidePause = 2500;

// The hint control the mouse rests over, the pause timer, and the window.
class THintManager : public QObject {
public:
    THintManager() {
        FShowTimer.setSingleShot(true);
        FHideTimer.setSingleShot(true);
        QObject::connect(&FShowTimer, &QTimer::timeout, this, [this] { Show(); });
        QObject::connect(&FHideTimer, &QTimer::timeout, this, [this] { Hide(); });
    }
    ~THintManager() override;

    // Apart from tool tip events of the framework's own windows, which are swallowed, events are
    // only observed: false lets them go on to their receiver.
    bool eventFilter(QObject* Watched, QEvent* E) override {
        switch (E->type()) {
        case QEvent::ToolTip:
            // The framework's windows show their hints through the manager, not Qt's tool tips.
            return Watched->isWidgetType() && HostLink(static_cast<QWidget*>(Watched));
        case QEvent::MouseMove: {
            TWinControl* c = ControlOf(Watched);
            if (!c) return false;
            auto* me = static_cast<QMouseEvent*>(E);
            // A move with a button held is a drag and starts no hint.
            if (me->buttons() != Qt::NoButton) return false;
            TPoint p = c->WidgetToClient(TPoint::FromQPoint(me->position().toPoint()));
            TControl* over = c->ControlAtPos(p, false, false);
            if (!over) over = c;
            TPoint local = over == c ? p : TPoint(p.X - over->Left(), p.Y - over->Top());
            MouseOver(over, local, TPoint::FromQPoint(me->globalPosition().toPoint()));
            return false;
        }
        case QEvent::Leave:
            if (ControlOf(Watched) && FControl) {
                // Leaving a window for one of its children is not leaving the hint control.
                QWidget* under = QApplication::widgetAt(QCursor::pos());
                if (!under || !static_cast<QWidget*>(Watched)->isAncestorOf(under)) Cancel();
            }
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            // A key or the wheel keeps FControl, so the hint does not come back while the mouse
            // merely moves on within the same part. A click forgets the control, and the next move
            // starts a fresh wait.
            if (FControl || FShowTimer.isActive()) Cancel(E->type() == QEvent::KeyPress || E->type() == QEvent::Wheel);
            return false;
        default: return false;
        }
    }

    void MouseOver(TControl* Over, const TPoint& Local, const TPoint& Screen) {
        // The comparison below is between hint controls, not the controls under the mouse: passing
        // from a parent to a child that leaves its hint to that parent changes nothing.
        TControl* hc = GetHintControl(Over);
        FCursor = Screen;
        if (hc == FControl) {
            // Still over the same control: the hint of a part (CursorRect) is asked for again when
            // the mouse leaves that part, whether or not the last answer showed one.
            if (hc && (FShowing || FAnswered) && !FCursorRect.IsEmpty()) {
                TPoint p = hc->ScreenToClient(Screen);
                if (!FCursorRect.Contains(p)) {
                    // Read before Hide, which clears FShowing; the control is told through
                    // WasShowing that a hint was just up and can choose another pause.
                    const bool was = FShowing;
                    Hide();
                    FAnswered = false;
                    FShowTimer.start(PauseFor(hc, was));
                }
            } else if (hc && FShowTimer.isActive()) {
                // Still waiting: a part that wants its hint sooner (a cut text) shortens the wait.
                const int pause = PauseFor(hc, false);
                // The wait is only ever shortened here. With 400 ms left, a pause of 100 restarts
                // the timer at 100, while a pause of 500 leaves the 400 running; otherwise each
                // small move would put the hint off.
                if (pause < FShowTimer.remainingTime()) FShowTimer.start(pause);
            }
            return;
        }
        Hide();
        FAnswered = false;
        SetControl(hc);
        (void)Local;
        if (hc) FShowTimer.start(PauseFor(hc, false));
        else FShowTimer.stop();
    }

    // The pause before the hint of the control under the mouse; the control may change it.
    int PauseFor(TControl* C, bool WasShowing) {
        THintShowPauseInfo info;
        info.CursorPos = C->ScreenToClient(FCursor);
        info.WasShowing = WasShowing;
        info.Pause = Application ? Application->HintPause() : 500;
        GuardedCall(C, [&] { C->Perform(CM_HINTSHOWPAUSE, WasShowing ? 1 : 0, reinterpret_cast<LPARAM>(&info)); });
        return std::max(1, info.Pause);
    }

    // Shows the hint at a screen point without the wait. The loop climbs from the widget there to
    // the nearest one linked to a control, since inner widgets may have no link of their own.
    void ActivateAt(const TPoint& Screen) {
        FCursor = Screen;
        QWidget* w = QApplication::widgetAt(Screen.ToQPoint());
        TControl* over = nullptr;
        for (; w && !over; w = w->parentWidget()) {
            if (THostLink* l = HostLink(w); l && l->Control) {
                TPoint p = l->Control->ScreenToClient(Screen);
                over = l->Control->ControlAtPos(p, false, false);
                if (!over) over = l->Control;
            }
        }
        Hide();
        SetControl(GetHintControl(over));
        Show();
    }

    void Show() {
        FShowTimer.stop();
        TControl* c = FControl;
        if (!c) return;
        THintInfo info;
        info.HintControl = c;
        info.CursorPos = c->ScreenToClient(FCursor);
        info.CursorRect = c->ClientRect();
        // At most 300 pixels, less on a narrower screen: a width of 240 gives 240.
        info.HintMaxWidth = Screen ? std::min(300, Screen->Width() > 0 ? Screen->Width() : 300) : 300;
        info.HintPos = TPoint(FCursor.X, FCursor.Y + 20);
        info.HintStr = GetShortHint(c->Hint());
        info.HideTimeout = gHintHidePause;
        LRESULT refused = 0;
        GuardedCall(c, [&] { refused = c->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)); });
        // The handler can run code that frees the control or moves the hint elsewhere; FControl
        // then differs and this answer is dropped.
        if (FControl != c) return;
        // Recorded before the refusal test, so that a part which gave no hint is also remembered
        // and leaving its CursorRect asks again.
        FAnswered = true;
        FCursorRect = info.CursorRect;
        if (refused != 0 || info.HintStr.isEmpty()) return;
        THintWindow* hw = HintWindow();
        hw->SetColor(info.HintColor);
        if (info.HintFont) {
            // This hint's own font, until the hint goes.
            if (!FFontSaved) FSavedFont.Assign(hw->Font());
            FFontSaved = true;
            hw->Font()->Assign(info.HintFont);
        }
        TRect r = hw->CalcHintRect(info.HintMaxWidth, info.HintStr);
        r.Offset(info.HintPos.X, info.HintPos.Y);
        hw->ActivateHint(r, info.HintStr);
        FShowing = true;
        FCursorRect = info.CursorRect;
        if (info.HideTimeout > 0) FHideTimer.start(info.HideTimeout);
    }

    // Can be called when nothing shows. FControl, FAnswered and FCursorRect are left alone;
    // callers reset what they need.
    void Hide() {
        FHideTimer.stop();
        if (FShowing && gWindow) gWindow->ReleaseHandle();
        FShowing = false;
        if (FFontSaved && gWindow) gWindow->Font()->Assign(&FSavedFont);
        FFontSaved = false;
    }

    TControl* ShowingFor() const { return FShowing ? FControl : nullptr; }

    void Cancel(bool KeepControl = false) {
        FShowTimer.stop();
        Hide();
        if (KeepControl) return;
        FAnswered = false;
        SetControl(nullptr);
    }

    // The free notification moves along with FControl, which is how ControlFreed learns that the
    // control is going.
    void SetControl(TControl* C) {
        if (FControl == C) return;
        if (FControl) FControl->RemoveFreeNotification(FWatcher);
        FControl = C;
        if (FControl) FControl->FreeNotification(FWatcher);
    }

    void ControlFreed(TComponent* C) {
        if (C == FControl) {
            // Cleared before Cancel, so that SetControl finds nothing to do and does not call into
            // the control being destroyed.
            FControl = nullptr;
            Cancel();
        }
        if (C == gWindow) gWindow = nullptr;
    }

    static TWinControl* ControlOf(QObject* Watched) {
        if (!Watched->isWidgetType()) return nullptr;
        THostLink* l = HostLink(static_cast<QWidget*>(Watched));
        // The hint window itself is left out, so the mouse passing over it does not count as
        // moving to another control.
        if (!l || !l->Control || l->Control->Is<THintWindow>()) return nullptr;
        return l->Control;
    }

    TComponent* FWatcher = nullptr;
    static inline THintWindow* gWindow = nullptr;

private:
    QTimer FShowTimer;
    QTimer FHideTimer;
    TControl* FControl = nullptr;
    TPoint FCursor;
    // In client coordinates of FControl; an empty one switches off the test for leaving a part.
    TRect FCursorRect;
    bool FShowing = false;
    bool FAnswered = false;
    TFont FSavedFont;         // the hint window's own font while a hint shows in another
    bool FFontSaved = false;  // the control answered for FCursorRect (with or without a hint)
};

THintManager* gManager = nullptr;

// Clears the manager's references to freed components.
class THintWatcher : public TComponent {
    SDELKA_CLASS(THintWatcher, TComponent)
protected:
    THintWatcher() : TComponent(nullptr) {}
    ~THintWatcher() override = default;

    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && gManager) gManager->ControlFreed(AComponent);
    }
};

THintManager::~THintManager() {
    // Cleared first, so a notification raised while the watcher is freed no longer reaches this
    // object.
    if (gManager == this) gManager = nullptr;
    TComponent* w = FWatcher;
    FWatcher = nullptr;
    FControl = nullptr;
    if (w) w->Free();
}

THintManager* Manager() {
    InstallHintHandling();
    return gManager;
}

}  // namespace

// Can be called repeatedly: it does nothing once a manager exists or while there is no application
// object. The filter goes in last, when the watcher is ready for SetControl. The application, as
// parent, deletes the manager.
void InstallHintHandling() {
    if (gManager || !QCoreApplication::instance()) return;
    gManager = new THintManager;
    gManager->setParent(QCoreApplication::instance());
    gManager->FWatcher = New<THintWatcher>();
    QCoreApplication::instance()->installEventFilter(gManager);
}

// "Save|Saves the file" gives "Save" here and "Saves the file" from GetLongHint; without a bar
// both return the whole text. A hint starting with the bar has an empty short part and by itself
// shows nothing.
String GetShortHint(const String& Hint) {
    qsizetype i = Hint.indexOf(u'|');
    return i < 0 ? Hint : Hint.left(i);
}

String GetLongHint(const String& Hint) {
    qsizetype i = Hint.indexOf(u'|');
    return i < 0 ? Hint : Hint.mid(i + 1);
}

// The nearest control with ShowHint, from the given one up through its parents; null if there is
// none or if the one found is being designed.
TControl* GetHintControl(TControl* Control) {
    TControl* c = Control;
    while (c && !c->ShowHint()) c = c->Parent();
    if (c && c->ComponentState().Contains(csDesigning)) c = nullptr;
    return c;
}

void ActivateHint(const TPoint& CursorPos) {
    if (THintManager* m = Manager()) m->ActivateAt(CursorPos);
}

void CancelHint() {
    if (gManager) gManager->Cancel();
}

TControl* ShowingHintControl() { return gManager ? gManager->ShowingFor() : nullptr; }

// Made on first use. Once the window is freed the watcher clears gWindow, and the next call makes
// a new one.
THintWindow* HintWindow() {
    if (!THintManager::gWindow) {
        THintManager::gWindow = New<THintWindow>(Application);
        if (THintManager* m = Manager()) THintManager::gWindow->FreeNotification(m->FWatcher);
    }
    return THintManager::gWindow;
}

// The manager watches from the start of the program.
Q_COREAPP_STARTUP_FUNCTION(InstallHintHandling)

int HintHidePause() { return gHintHidePause; }
// Applies from the next hint on; with zero or less the hide timer is not started and the hint
// stays until something else hides it.
void SetHintHidePause(int Value) { gHintHidePause = Value; }

// ================================================================================================
// THintWindow

THintWindow::THintWindow(TComponent* AOwner) : TCustomControl(AOwner) {
    FColor = clInfoBk;
    FParentColor = false;
    FParentFont = false;
    if (Screen) FFont->Assign(Screen->HintFont());
    // Set after Assign, so the text colour does not depend on the screen's hint font.
    FFont->SetColor(clInfoText);
    FVisible = false;
    InstallHintHandling();
}

QWidget* THintWindow::CreateWidget(QWidget* ParentWidget) {
    QWidget* w = TCustomControl::CreateWidget(ParentWidget);
    // These flags and the attribute below let the hint appear without taking the focus from the
    // window in use.
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    return w;
}

TRect THintWindow::CalcHintRect(int MaxWidth, const String& AHint) {
    TMeasureDC dc(Screen ? Screen->PixelsPerInch() : 96);
    dc.SelectFont(Font()->LogFont());
    TRect r(0, 0, MaxWidth, 0);
    DrawText(&dc, AHint, r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // Room for the frame and the margins of Paint, which starts the text 2 pixels in and 1 down: a
    // text of 100 by 16 gives 106 by 18.
    r.Right += 6;
    r.Bottom += 2;
    return r;
}

void THintWindow::ActivateHint(const TRect& Rect, const String& AHint) {
    SetCaption(AHint);
    TRect r = Rect;
    // Kept on the screen's work area.
    if (Screen) {
        TRect wa = Screen->WorkAreaRect();
        if (!wa.IsEmpty()) {
            // The hint is shifted, never shrunk: with a work area ending at 1000, one from 900 to
            // 1100 moves to 800 to 1000. Left and top are tested last, so a hint too large for the
            // area keeps its beginning in sight.
            if (r.Right > wa.Right) r.Offset(wa.Right - r.Right, 0);
            if (r.Left < wa.Left) r.Offset(wa.Left - r.Left, 0);
            if (r.Bottom > wa.Bottom) r.Offset(0, wa.Bottom - r.Bottom);
            if (r.Top < wa.Top) r.Offset(0, wa.Top - r.Top);
        }
    }
    SetBoundsRect(r);
    QWidget* w = Handle();
    w->setGeometry(r.ToQRect());
    FVisible = true;
    w->show();
    // Needed when the window is already visible: show then does nothing, and the new text must
    // still be painted.
    w->update();
}

// Hides the widget but keeps it for the next hint.
void THintWindow::ReleaseHandle() {
    FVisible = false;
    if (HandleAllocated()) Handle()->hide();
}

bool THintWindow::IsHintShowing() const { return FHandle && FHandle->isVisible(); }

void THintWindow::Paint() {
    HDC dc = Canvas()->Handle();
    TRect r = ClientRect();
    TLogBrush frame;
    frame.lbColor = ColorToRGB(clWindowFrame);
    dc->FrameRect(r, frame);
    r.Inflate(-1, -1);
    TLogBrush face;
    face.lbColor = ColorToRGB(FColor);
    dc->FillRect(r, face);
    dc->SelectFont(Font()->LogFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(ColorToRGB(Font()->Color()));
    TRect t = ClientRect();
    t.Left += 2;
    t.Top += 1;
    // Word break and no-prefix match CalcHintRect, so lines wrap as measured and an ampersand is
    // drawn as it stands.
    DrawText(dc, Caption(), t, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

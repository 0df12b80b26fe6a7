// Drag and drop between controls, and files dropped from other programs.
//
// A control's drag is the framework's own: while it lasts, an event filter on the application
// sees every mouse move, release and Escape first (the pressed widget keeps the mouse wherever
// the pointer goes, so the moves come to the program), finds the control under the pointer and
// asks it. Files dragged from other programs come through Qt's drag and drop (XDND under X11) to
// a window that accepts them, as WM_DROPFILES.
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/qthost.h"

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include <cstdlib>
#include <functional>

namespace {

// The last pointer position the program saw, in screen coordinates.
TPoint gLastMousePos;
// Stays false until the first NoteMouseScreenPos; until then Begin asks QCursor for the position
// instead.
bool gLastMousePosKnown = false;

}  // namespace

// Begin takes the position noted here as the start point of a drag, so distances are measured from
// where the program last saw the pointer.
void NoteMouseScreenPos(const TPoint& P) {
    gLastMousePos = P;
    gLastMousePosKnown = true;
}

// In pixels, for each axis separately; Begin uses it when its Threshold argument is negative.
int DragThreshold() { return 5; }

// Clears the source or the target of the drag under way when it is freed.
class TDragWatch : public TComponent {
    SDELKA_CLASS(TDragWatch, TComponent)
protected:
    explicit TDragWatch(TComponent* AOwner) : TComponent(AOwner) {}
    ~TDragWatch() override;

public:
    // Called with the component being removed; Begin sets it when it creates the watch, and until
    // then removals are ignored.
    std::function<void(TComponent*)> OnRemove;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && OnRemove) OnRemove(AComponent);
    }
};
TDragWatch::~TDragWatch() = default;

// Holds the one drag that can be under way. Begin arms it and installs the event filter, DragTo
// follows the pointer and asks the targets, and Finish ends it. A non-null FObject means a drag
// exists; FStarted tells whether it has passed the threshold or is still only armed.
class TDragEngine : public QObject {
public:
    ~TDragEngine() override;

    // One engine while the Qt application lives (it goes with it).
    static TDragEngine* Instance() {
        // The QPointer turns null when qApp deletes the engine, so a later call builds a new one
        // instead of using a dead pointer.
        static QPointer<TDragEngine> engine;
        if (!engine) {
            engine = new TDragEngine;
            engine->setParent(qApp);
        }
        return engine;
    }

    // Can be null during a drag: the watch clears it when the source control is freed, while
    // FObject stays.
    TControl* Source() const { return FSource; }
    TDragObject* Object() const { return FObject; }

    void Begin(TControl* C, bool Immediate, int Threshold) {
        // A second drag is ignored, both while one is under way and while the start handler of one
        // is still running.
        if (FObject || FBeginning) return;
        FBeginning = true;
        TDragObject* obj = nullptr;
        try {
            C->DoStartDrag(obj);
        } catch (...) {
            // Without this reset an exception from the start handler would make every later Begin
            // return at once.
            FBeginning = false;
            throw;
        }
        FBeginning = false;
        // The handler supplied no drag object of its own, so the control is dragged by the default
        // one.
        if (!obj) obj = New<TDragControlObject>(C);
        FObject = obj;
        FSource = C;
        FTarget = nullptr;
        FAccepted = false;
        FCursorSet = false;
        FStart = gLastMousePosKnown ? gLastMousePos : TPoint::FromQPoint(QCursor::pos());
        // A negative value means the default of 5; with 0 the first mouse move starts the drag.
        FThreshold = Threshold < 0 ? DragThreshold() : Threshold;
        FStarted = Immediate;
        if (!FWatch) {
            FWatch = New<TDragWatch>(nullptr);
            // One watch serves source and target, which may be the same control, so both pointers
            // are compared.
            FWatch->OnRemove = [this](TComponent* C) {
                if (C == FTarget) FTarget = nullptr;
                if (C == FSource) FSource = nullptr;
            };
        }
        C->FreeNotification(FWatch);
        qApp->installEventFilter(this);
        // An immediate drag asks the control under the start point now, without waiting for a
        // mouse move.
        if (Immediate) DragTo(FStart);
    }

    // Ends the drag, with Drop false for a cancel. The state is copied to locals and cleared
    // before any handler runs, so within the handlers Dragging is already false and a nested
    // Finish returns at once.
    void Finish(bool Drop) {
        if (!FObject) return;
        qApp->removeEventFilter(this);
        if (FCursorSet) QApplication::restoreOverrideCursor();
        FCursorSet = false;
        if (FImage) FImage->hide();
        TDragObject* obj = FObject;
        TControl* source = FSource;
        TControl* target = FTarget;
        const bool started = FStarted;
        // A drop counts only if it was asked for, the drag had started, and a target is there that
        // accepted at the last DragTo. Escape over an accepting target therefore still gives
        // false.
        const bool accepted = Drop && started && target && FAccepted;
        const TPoint pos = obj->FDragPos;
        FObject = nullptr;
        FSource = nullptr;
        FTarget = nullptr;
        if (source) {
            // The press that began a drag is no click, and a graphic source lets go of the mouse
            // it took from its parent (the release went to the drag).
            if (started) {
                source->FControlState.Exclude(csClicked);
                if (source->Parent() && source->Parent()->FMouseCapture == source)
                    source->Parent()->FMouseCapture = nullptr;
            }
            source->RemoveFreeNotification(FWatch);
        }
        // The two flags differ: a release over a control that refuses is neither cancelled nor
        // dropped.
        obj->FCancelling = !Drop;
        obj->FDropped = accepted;
        GuardedCall(target ? static_cast<TObject*>(target) : static_cast<TObject*>(obj), [&] {
            if (target) {
                const TPoint tp = target->ScreenToClient(pos);
                bool leaveAccept = false;
                // The target is told that the drag leaves before it receives the drop; its answer
                // to this call is not used.
                target->DragOver(SourceOf(obj, source), tp.X, tp.Y, dsDragLeave, leaveAccept);
                if (accepted) target->DragDrop(SourceOf(obj, source), tp.X, tp.Y);
            }
        });
        if (target) target->RemoveFreeNotification(FWatch);
        // The source hears of the end with the point in the target's client area (or, with no
        // target, in its own).
        const TPoint ep = target ? target->ScreenToClient(pos) : source ? source->ScreenToClient(pos) : pos;
        // The object gets the target only for an accepted drop, although the point is in the
        // target's client area even when it refused.
        GuardedCall(obj, [&] { obj->Finished(accepted ? target : nullptr, ep.X, ep.Y, accepted); });
        // The engine frees the drag object only if the object asks for it; otherwise it remains
        // with whoever made it.
        const bool free = obj->FreeWhenDone();
        if (free) obj->Free();
    }

    // The image window of the drag under way (tests look at it).
    QWidget* ImageWindow() const { return FImage && FImage->isVisible() ? FImage : nullptr; }

protected:
    // Returning true keeps the event from the widget it was meant for. Before the drag has
    // started, mouse events pass through, so a plain click still works.
    bool eventFilter(QObject* Watched, QEvent* E) override {
        switch (E->type()) {
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(E);
            const TPoint p = TPoint::FromQPoint(m->globalPosition().toPoint());
            NoteMouseScreenPos(p);
            if (!FStarted) {
                // Both axes must stay below the threshold for the drag to wait: with 5, a move by
                // (4, 4) does not start it, a move by (5, 0) does.
                if (std::abs(p.X - FStart.X) < FThreshold && std::abs(p.Y - FStart.Y) < FThreshold) return false;
                FStarted = true;
            }
            DragTo(p);
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(E);
            const TPoint p = TPoint::FromQPoint(m->globalPosition().toPoint());
            NoteMouseScreenPos(p);
            if (!FStarted) {
                // Released before the drag started: a drag without target, and the release is
                // the control's as usual.
                Finish(false);
                return false;
            }
            // Refreshes the target and its answer for the release point, which Finish then reads.
            // If a handler ends the drag during this call, the Finish below finds no object and
            // does nothing.
            DragTo(p);
            Finish(true);
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: return FStarted;
        case QEvent::KeyPress:
            // Escape cancels a drag that is only armed as well; other keys are swallowed only once
            // it has started.
            if (static_cast<QKeyEvent*>(E)->key() == Qt::Key_Escape) {
                Finish(false);
                return true;
            }
            return FStarted;
        default: return QObject::eventFilter(Watched, E);
        }
    }

private:
    // What handlers see as Source: the dragged control for a control drag object, otherwise the
    // drag object itself.
    static TObject* SourceOf(TDragObject* Obj, TControl* Source) {
        if (auto* c = dynamic_cast<TBaseDragControlObject*>(Obj)) return c->Control();
        (void)Source;
        return Obj;
    }

    // The image window follows the pointer, so without this mark it could be found as the drop
    // target itself.
    static bool IsImageWindow(QWidget* W) { return W && W->property("sdelkaDragImage").toBool(); }

    // The control under the screen point: a window's control, or its graphic child there.
    static TControl* FindDragTarget(const TPoint& P) {
        QWidget* w = QApplication::widgetAt(P.ToQPoint());
        // Qt found no widget, or only the drag image, so the visible top-level windows are
        // searched by geometry. If several contain the point, the active window ends the search;
        // otherwise the last one found is used.
        if (!w || IsImageWindow(w->window())) {
            w = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible() || IsImageWindow(top) || !top->geometry().contains(P.ToQPoint())) continue;
                w = top->childAt(top->mapFromGlobal(P.ToQPoint()));
                if (!w) w = top;
                if (top == QApplication::activeWindow()) break;
            }
        }
        TWinControl* win = nullptr;
        // Climbs from the widget to the nearest one linked to a control, since a control's widget
        // may have inner widgets without a link.
        for (; w && !win; w = w->parentWidget())
            if (THostLink* link = HostLink(w)) win = link->Control;
        if (!win) return nullptr;
        const TPoint cp = win->ScreenToClient(P);
        if (TControl* g = win->ControlAtPos(cp, false, false)) return g;
        return win;
    }

    // One step of the drag: leave the old target, enter or move over the new one, then update
    // cursor and image. Handlers run in between and may end the drag, hence the repeated checks of
    // FObject.
    void DragTo(const TPoint& P) {
        TDragObject* obj = FObject;
        obj->FDragPos = P;
        TControl* target = FindDragTarget(P);
        TObject* source = SourceOf(obj, FSource);
        if (target != FTarget) {
            if (TControl* old = FTarget) {
                // Cleared before the handler runs, so that a Finish called from it does not send
                // the old target a second dsDragLeave.
                FTarget = nullptr;
                const TPoint op = old->ScreenToClient(P);
                bool a = false;
                GuardedCall(old, [&] { old->DragOver(source, op.X, op.Y, dsDragLeave, a); });
                old->RemoveFreeNotification(FWatch);
                if (!FObject) return;
            }
            FTarget = target;
            if (target) target->FreeNotification(FWatch);
            FState = dsDragEnter;
        } else {
            FState = dsDragMove;
        }
        FAccepted = false;
        TPoint tp;
        if (TControl* t = FTarget) {
            tp = t->ScreenToClient(P);
            bool a = false;
            GuardedCall(t, [&] { t->DragOver(source, tp.X, tp.Y, FState, a); });
            if (!FObject) return;
            // The answer counts only if the target is still the current one; the watch clears
            // FTarget when the handler frees it.
            FAccepted = a && FTarget == t;
        }
        obj->FDragTarget = FTarget;
        obj->FDragTargetPos = tp;
        const TCursor cursor = obj->GetDragCursor(FAccepted, tp.X, tp.Y);
        const QCursor qc(static_cast<Qt::CursorShape>(CursorToQtShape(cursor)));
        // Qt keeps override cursors on a stack. Only the first is pushed and later ones replace
        // it, so the single restore in Finish brings back the original cursor.
        if (FCursorSet) QApplication::changeOverrideCursor(qc);
        else QApplication::setOverrideCursor(qc);
        FCursorSet = true;
        ShowImage(P);
    }

    void ShowImage(const TPoint& P) {
        QImage image;
        TPoint hot;
        // An object without an image hides the window but keeps it for later use.
        if (!FObject->GetDragImage(image, hot) || image.isNull()) {
            if (FImage) FImage->hide();
            return;
        }
        if (!FImage) {
            FImage = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                                             Qt::WindowDoesNotAcceptFocus);
            FImage->setAttribute(Qt::WA_TransparentForMouseEvents);
            FImage->setAttribute(Qt::WA_ShowWithoutActivating);
            FImage->setProperty("sdelkaDragImage", true);
            FImage->setWindowOpacity(0.7);
        }
        // The pixmap is rebuilt only when the image changes, not at each mouse move.
        if (image.cacheKey() != FImageKey) {
            FImageKey = image.cacheKey();
            FImage->setPixmap(QPixmap::fromImage(image));
            FImage->resize(image.size());
        }
        // Puts the hot spot under the pointer: pointer (200, 100) and hot spot (10, 5) place the
        // window at (190, 95).
        FImage->move(P.X - hot.X, P.Y - hot.Y);
        if (!FImage->isVisible()) FImage->show();
    }

    TDragObject* FObject = nullptr;
    bool FBeginning = false;
    TControl* FSource = nullptr;
    TControl* FTarget = nullptr;
    TDragState FState = dsDragEnter;
    bool FAccepted = false;
    bool FStarted = false;
    bool FCursorSet = false;
    TPoint FStart;
    int FThreshold = 5;
    TDragWatch* FWatch = nullptr;
    QLabel* FImage = nullptr;
    qint64 FImageKey = 0;
};
// The image window has no parent and the watch no owner, so both are released here.
TDragEngine::~TDragEngine() {
    delete FImage;
    if (FWatch) FWatch->Free();
}

TDragObject* CurrentDragObject() { return TDragEngine::Instance()->Object(); }

QWidget* DragImageWindow() { return TDragEngine::Instance()->ImageWindow(); }

// ---- drag objects ------------------------------------------------------------------------------

TCursor TDragObject::GetDragCursor(bool Accepted, int, int) { return Accepted ? crDrag : crNoDrop; }

bool TDragObject::GetDragImage(QImage&, TPoint&) { return false; }

TCursor TDragControlObject::GetDragCursor(bool Accepted, int, int) {
    return Accepted ? FControl->DragCursor() : crNoDrop;
}

// Target is null when the drop was not accepted, which is how OnEndDrag can tell.
void TDragControlObject::Finished(TObject* Target, int X, int Y, bool) {
    if (FControl) FControl->DoEndDrag(Target, X, Y);
}

// ---- TControl ----------------------------------------------------------------------------------

void TControl::BeginDrag(bool Immediate, int Threshold) { TDragEngine::Instance()->Begin(this, Immediate, Threshold); }

// Does nothing unless this control is the source of the current drag.
void TControl::EndDrag(bool Drop) {
    if (Dragging()) TDragEngine::Instance()->Finish(Drop);
}

// Already true while the drag is armed and the pointer has not yet passed the threshold.
bool TControl::Dragging() const { return TDragEngine::Instance()->Source() == this; }

// The handler may put its own drag object into DragObject; if left null, Begin creates the default
// one.
void TControl::DoStartDrag(TDragObject*& DragObject) {
    if (OnStartDrag) OnStartDrag(this, DragObject);
}

void TControl::DragOver(TObject* Source, int X, int Y, TDragState State, bool& Accept) {
    Accept = false;
    if (OnDragOver) {
        // A control with a handler accepts unless the handler says no; one without a handler
        // refuses.
        Accept = true;
        OnDragOver(this, Source, X, Y, State, Accept);
    }
}

void TControl::DragDrop(TObject* Source, int X, int Y) {
    if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoEndDrag(TObject* Target, int X, int Y) {
    if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

// ---- files from other programs -----------------------------------------------------------------

namespace {

// Sees the drags of other programs over every widget: local files over a window that accepts
// them (or a child of one that takes no drop of its own) are taken and dropped there.
class TFileDropFilter : public QObject {
public:
    // One filter serves all windows of the application; repeated calls change nothing.
    static void Install() {
        static QPointer<TFileDropFilter> filter;
        if (filter) return;
        filter = new TFileDropFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override {
        const QEvent::Type t = E->type();
        if (t != QEvent::DragEnter && t != QEvent::DragMove && t != QEvent::Drop) return false;
        auto* w = qobject_cast<QWidget*>(Watched);
        // Qt's enter and move events derive from QDropEvent, so this cast fits all three types.
        auto* d = static_cast<QDropEvent*>(E);
        if (!w || !d->mimeData() || !d->mimeData()->hasUrls()) return false;
        std::vector<String> files;
        for (const QUrl& u : d->mimeData()->urls())
            if (u.isLocalFile()) files.push_back(u.toLocalFile());
        if (files.empty()) return false;
        TWinControl* win = nullptr;
        for (QWidget* p = w; p && !win; p = p->parentWidget())
            if (THostLink* link = HostLink(p)) win = link->Control;
        while (win && !win->AcceptsFiles()) win = win->Parent();
        // No control up the parent chain takes files, so the event goes on to Qt's usual handling.
        if (!win) return false;
        d->setDropAction(Qt::CopyAction);
        d->accept();
        // Enter and move events are only accepted, which lets the other program show that a drop
        // is possible; the files are delivered on the drop.
        if (t == QEvent::Drop) {
            TDropFiles drop;
            drop.Files = std::move(files);
            // The event's position is relative to the widget that received it, perhaps a child, so
            // it goes through screen coordinates to the accepting window.
            drop.Pos = win->ScreenToClient(TPoint::FromQPoint(w->mapToGlobal(d->position().toPoint())));
            // The message carries the address of a local, so a handler must copy what it wants to
            // keep after returning.
            GuardedCall(win, [&] { win->Perform(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop)); });
        }
        return true;
    }
};

}  // namespace

void TWinControl::DragAcceptFiles(bool Accept) {
    FAcceptFiles = Accept;
    if (Accept) TFileDropFilter::Install();
    // Qt sends drag events only to widgets that accept drops; without a handle, only the flag is
    // stored here.
    if (FHandle) FHandle->setAcceptDrops(Accept);
}

/*
 * Turns a control's widget into a frameless top-level window that takes no focus, and places,
 * shows, shapes and fades it. A drop shadow is a keeper object owned by the host widget; it
 * watches the host's events and moves, shows or hides two band windows along its right and bottom
 * edges. The control stores nothing about the shadow: the keeper is looked up by name among the
 * widget's children.
 */
#include "platform/gui/popupwnd.h"

#include "platform/gui/graphics.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QRegion>
#include <QScreen>
#include <QWidget>

void MakePopupWindow(TWinControl* Control) {
    QWidget* w = Control->Handle();
    // Read before the flags change, because setWindowFlags hides the widget; a window that was
    // showing is shown again at the end.
    const bool visible = w->isVisible();
    // A window of the tool-tip kind: no frame, no task-bar entry, placed by us and not by the
    // window manager, never activated when shown or clicked (the window system is told it takes
    // no input focus).
    w->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFocusPolicy(Qt::NoFocus);
    PlacePopupWindow(Control);
    if (visible) w->show();
}

// Copies the control's bounds to its window, where Left and Top count as screen coordinates once
// the widget is top-level. Negative sizes become 0.
void PlacePopupWindow(TWinControl* Control) {
    if (!Control->HandleAllocated()) return;
    QWidget* w = Control->Handle();
    w->setGeometry(Control->Left(), Control->Top(), std::max(0, Control->Width()), std::max(0, Control->Height()));
}

void ShowPopupWindow(TWinControl* Control) {
    QWidget* w = Control->Handle();
    // Placed before it is shown, so the window doesn't appear first at old bounds. The update
    // repaints one that was already visible.
    PlacePopupWindow(Control);
    w->show();
    w->raise();
    w->update();
}

void HidePopupWindow(TWinControl* Control) {
    if (Control->HandleAllocated()) Control->Handle()->hide();
}

void SetWindowTakesNoFocus(TWinControl* Control) { Control->Handle()->setFocusPolicy(Qt::NoFocus); }

bool PopupWindowShowing(const TWinControl* Control) {
    return Control->HandleAllocated() && const_cast<TWinControl*>(Control)->Handle()->isVisible();
}

void SetWindowPolygonRegion(TWinControl* Control, const std::vector<TPoint>& Points) {
    if (!Control->HandleAllocated()) return;
    QWidget* w = Control->Handle();
    if (Points.empty()) {
        w->clearMask();
        return;
    }
    QPolygon p;
    for (const TPoint& pt : Points) p << QPoint(pt.X, pt.Y);
    // The winding rule keeps areas where the outline overlaps itself inside the window; the
    // odd-even rule would cut holes there. No points at all means an unshaped window.
    w->setMask(QRegion(p, Qt::WindingFill));
}

void SetWindowRectsRegion(TWinControl* Control, const std::vector<TRect>& Rects) {
    if (!Control->HandleAllocated()) return;
    QWidget* w = Control->Handle();
    if (Rects.empty()) {
        w->clearMask();
        return;
    }
    QRegion region;
    // Rectangles are joined, so overlaps count once. QRect is built from width and height because
    // its own right and bottom are inclusive.
    for (const TRect& r : Rects)
        if (!r.IsEmpty()) region += QRect(r.Left, r.Top, r.Width(), r.Height());
    w->setMask(region);
}

void SetWindowAlpha(TWinControl* Control, int Alpha) {
    // Alpha is clamped, then scaled to 0..1: 300 gives 1.0, 128 about 0.5 and -5 gives 0.
    Control->Handle()->setWindowOpacity(std::clamp(Alpha, 0, 255) / 255.0);
}

// ---- drop shadow ---------------------------------------------------------------------------------

namespace {

// One band of a shadow: a window of its own that never takes the mouse or the focus and shows the
// screen that was under it, darkened.
class TShadowBand : public QWidget {
public:
    explicit TShadowBand(QWidget* Host)
        : QWidget(Host, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("DropShadowBand"));
    }
    // Places the band at R (screen coordinates) over what the screen shows there now.
    void Place(const QRect& R) {
        setGeometry(R);
        QPixmap under;
        // The grab takes coordinates relative to the screen: on a screen starting at x 1920, a
        // band at 2000 is grabbed from 80. With no screen under the centre, the picture stays null
        // and the plain colour below is used.
        if (QScreen* s = QGuiApplication::screenAt(R.center()))
            under = s->grabWindow(0, R.x() - s->geometry().x(), R.y() - s->geometry().y(), R.width(), R.height());
        FPicture = QPixmap(R.size());
        const COLORREF c = ColorToRGB(clBtnShadow);
        // COLORREF keeps red in the low byte: 0xC08040 is red 0x40, green 0x80, blue 0xC0.
        FPicture.fill(QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
        // A grab of another size, as from a screen with scaled pixels, is dropped for the plain
        // fill.
        if (!under.isNull() && under.size() == R.size()) {
            FPicture = under;
            QPainter p(&FPicture);
            // Black at alpha 96 leaves 159/255 of the brightness, so 200 becomes about 125.
            p.fillRect(FPicture.rect(), QColor(0, 0, 0, 96));
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawPixmap(0, 0, FPicture);
    }

private:
    QPixmap FPicture;
};

// Keeps the two bands under the host window.
class TShadowKeeper : public QObject {
public:
    // The host owns the keeper as a child object. A host already on screen sends no further Show
    // event, so its bands are shown at once.
    explicit TShadowKeeper(QWidget* Host) : QObject(Host), FHost(Host), FRight(new TShadowBand(Host)), FBottom(new TShadowBand(Host)) {
        setObjectName(QStringLiteral("DropShadow"));
        Host->installEventFilter(this);
        if (Host->isVisible()) Show();
    }
    ~TShadowKeeper() override {
        FHost->removeEventFilter(this);
        delete FRight;
        delete FBottom;
    }
    std::vector<QWidget*> Bands() const { return {FRight, FBottom}; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == FHost) {
            switch (Event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
                // Moving or resizing a hidden host must not bring up its bands.
                if (FHost->isVisible()) Show();
                break;
            case QEvent::Hide:
                FRight->hide();
                FBottom->hide();
                break;
            default: break;
            }
        }
        // The event is only observed; returning true would keep it from the host.
        return false;
    }

private:
    void Show() {
        const QRect g = FHost->geometry();
        const int w = DropShadowWidth;
        // Hidden before Place grabs the screen, since a band still showing would be captured and
        // darkened again.
        FRight->hide();
        FBottom->hide();
        // With a shadow width of 4, a host at (100,50) sized 200x80 gets a right band at (300,54)
        // sized 4x80 and a bottom band at (104,130) sized 196x4. They meet at x 300 without
        // overlapping, the right one covering the corner.
        FRight->Place(QRect(g.right() + 1, g.top() + w, w, g.height()));
        FBottom->Place(QRect(g.left() + w, g.bottom() + 1, g.width() - w, w));
        FRight->show();
        FBottom->show();
        FHost->raise();
    }
    QWidget* FHost;
    TShadowBand* FRight;
    TShadowBand* FBottom;
};

// The name must match the one set in the keeper's constructor. Only direct children are searched,
// so a shadow deeper in the widget tree isn't taken for this one.
TShadowKeeper* ShadowOf(TWinControl* Control) {
    if (!Control->HandleAllocated()) return nullptr;
    return Control->Handle()->findChild<TShadowKeeper*>(QStringLiteral("DropShadow"), Qt::FindDirectChildrenOnly);
}

}  // namespace

// Repeating a call with the same value changes nothing. The new keeper needs no stored pointer
// because the host owns it; deleting it removes the bands too.
void SetWindowDropShadow(TWinControl* Control, bool Shadow) {
    if (!Control->HandleAllocated()) return;
    TShadowKeeper* keeper = ShadowOf(Control);
    if (Shadow && !keeper) new TShadowKeeper(Control->Handle());
    else if (!Shadow && keeper) delete keeper;
}

bool WindowHasDropShadow(TWinControl* Control) { return ShadowOf(Control) != nullptr; }

// The bands still belong to the keeper, so the pointers are good only while the shadow exists.
std::vector<QWidget*> WindowDropShadowBands(TWinControl* Control) {
    TShadowKeeper* keeper = ShadowOf(Control);
    return keeper ? keeper->Bands() : std::vector<QWidget*>{};
}

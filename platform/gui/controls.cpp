/*
 * Implements controls on top of Qt: a control keeps its bounds, colours, font and parent link in
 * its own fields, and a windowed control also has a QWidget that is made on demand and can be
 * destroyed and remade from those fields. Qt events enter through HostWidgetEvent and HostEvent
 * and end at the control itself or at a child without a widget under the mouse. Changes go the
 * other way: a setter stores a field and sends a CM_ message through Perform, WndProc and
 * Dispatch, whose handler updates the widget if WidgetToChange allows it. Moves and size changes
 * start the parent's AlignChildren. Application handlers may free the control that calls them, so
 * the code around such calls holds a weak reference and tests it afterwards.
 */
#include "platform/gui/controls.h"
#include "platform/gui/qthost.h"

#include "platform/gui/menus.h"

#include "platform/gui/forms.h"
#include "platform/gui/cursors.h"
#include "platform/gui/drawtext.h"

#include <QApplication>
#include <cstdint>
#include <QCursor>
#include <QKeyEvent>
#include <QGesture>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace {

// Number of THostDepthScope objects alive at the moment. DestroyWnd reads it through
// HostEventDepth to choose between deleting a widget at once and deferring the deletion.
int gHostDepth = 0;

// A plain host: a widget that paints through its control.
class THostWidget : public TQtHost<QWidget> {
public:
    THostWidget(TWinControl* C, QWidget* Parent) : TQtHost<QWidget>(C, Parent) {
        // Tells Qt not to erase the background before a paint event, so PaintHandler has to fill
        // the area itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Makes HostEvent answer paint events itself, and makes the key and mouse handlers report
        // input as consumed, since the plain widget has no behaviour of its own worth running.
        SelfPainted = true;
    }
};

// Buttons other than the right and middle ones are reported as mbLeft.
TMouseButton ToMouseButton(Qt::MouseButton B) {
    switch (B) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

// A widget without a host link counts as one that Qt paints, so it keeps Qt's own treatment of
// input and focus.
bool IsSelfPainted(QWidget* W) {
    THostLink* link = HostLink(W);
    return link && link->SelfPainted;
}

}  // namespace

// A count rather than a flag, because a handler may run a nested event loop: when the inner scope
// ends, the outer event is still on the stack and widgets must still not be deleted directly.
THostDepthScope::THostDepthScope() { ++gHostDepth; }
THostDepthScope::~THostDepthScope() { --gHostDepth; }
int HostEventDepth() { return gHostDepth; }

// Returns true when Qt must do nothing more with the event. A link whose Control is null belongs
// to a widget that DestroyWnd has detached, or to one that HostKeyPress is sending a replaced key
// to; false then leaves the event to the widget's own code.
bool HostWidgetEvent(THostLink* Link, QEvent* Event) {
    TWinControl* c = Link->Control;
    if (!c) return false;
    bool consumed = false, finished = false;
    GuardedCall(c, [&] {
        consumed = c->HostEvent(Event);
        // Reached only when HostEvent returns normally. An exception jumps over it, which is how
        // the return value tells a handler that raised from an event that nobody consumed.
        finished = true;
    });
    // An event whose handling raised has been handled (the error was shown): Qt must not hand it
    // on to the parent widget, which would run it again (Enter on a default button that raises
    // would click it once per level of parents).
    return consumed || !finished;
}

// Several cursors share one Qt shape, and a value not listed here, crDefault among them, gives the
// arrow.
int CursorToQtShape(TCursor Cursor) {
    switch (Cursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass:
    case crSQLWait: return Qt::WaitCursor;
    case crDrag:
    case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop:
    case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// Climbs to the topmost ancestor and returns it if it is a form, so a form placed inside another
// form yields the outer one. A form without a parent yields itself, which is why callers test for
// f != this. A null control, or a tree whose root is not a form, gives null.
TCustomForm* GetParentForm(const TControl* Control) {
    const TControl* c = Control;
    while (c && c->Parent()) c = c->Parent();
    if (c && c->Is<TCustomForm>()) return const_cast<TCustomForm*>(static_cast<const TCustomForm*>(c));
    return nullptr;
}

// ================================================================================================
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(New<TFont>()) {
    // The defaults matter to the mouse code: csCaptureMouse lets HostMouse keep sending moves to a
    // pressed child, csClickEvents allows Click and DblClick, and without csDoubleClicks
    // DoMouseDown turns a double press into a plain one.
    FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    // Edits made directly on the font object arrive here as well, so changing one property of the
    // font also cuts the link to the parent's font.
    FFont->OnChange = TNotifyEvent(this, &TControl::FontChangedHandler);
}

TControl::~TControl() {
    // Normally the parent link is already cut by BeforeDestruction and this does nothing. It
    // matters for an object destroyed without that step, which would otherwise stay in its
    // parent's list as a dangling pointer.
    if (FParent) FParent->RemoveControl(this);
}

// Leaves the parent while the object is still whole. From the destructor of TControl,
// RemoveControl's casts to TWinControl would fail, because the derived part is gone by then, and
// its work on the widget, the focus and the tab list would be skipped.
void TControl::BeforeDestruction() {
    Destroying();
    inherited::BeforeDestruction();
    if (FParent) FParent->RemoveControl(this);
}

// Drops the pointer to a popup menu that is being freed. SetPopupMenu registers with
// FreeNotification so that this call arrives.
void TControl::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    // This test also ends the recursion of layout: AlignControls calls SetBounds for children that
    // are already in place, and those calls stop here without repainting or raising OnResize.
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    bool resized = AWidth != FWidth || AHeight != FHeight;
    // Marks the old rectangle while the fields still describe it; the same call after the change
    // marks the new one. With only one of them a moved control would leave its old picture behind
    // or not appear in its new place.
    if (FParent && FVisible) InvalidateControl(true, false);
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    BoundsChanged();
    if (FParent && FVisible) InvalidateControl(true, false);
    // While the parent is laying out its children, the anchor distances are the input of that
    // layout and must stay as they are. A move from anywhere else records new distances and asks
    // for the siblings to be placed again.
    bool byParent = FParent && FParent->FAligning;
    if (!byParent) {
        UpdateAnchorRules();
        RequestAlign();
    }
    // Comes last, so that an OnResize handler finds bounds, widget and layout already settled.
    if (resized) Resize();
}

TRect TControl::ClientRect() const { return TRect(0, 0, FWidth, FHeight); }

// Adds whatever the frame takes to the wanted client size: with a width of 100 and a client width
// of 96, a Value of 200 gives 200 + 4 = 204.
void TControl::SetClientWidth(int Value) { SetWidth(FWidth - ClientWidth() + Value); }
void TControl::SetClientHeight(int Value) { SetHeight(FHeight - ClientHeight() + Value); }

// Adds up the positions along the parents. TWinControl overrides this with Qt's own mapping while
// its widget is on screen.
TPoint TControl::ClientOrigin() const {
    if (!FParent) return TPoint(FLeft, FTop);
    TPoint p = FParent->ClientOrigin();
    return TPoint(p.X + FLeft, p.Y + FTop);
}

TPoint TControl::ClientToScreen(const TPoint& P) const { return P + ClientOrigin(); }
TPoint TControl::ScreenToClient(const TPoint& P) const { return P - ClientOrigin(); }

// Moving between parents is a removal followed by an insertion: RemoveControl destroys the widget,
// and InsertControl makes a new one if the new parent already has its own. Only the direct case of
// a control being its own parent is caught here; longer cycles are refused by InsertControl.
void TControl::SetParent(TWinControl* AParent) {
    if (FParent == AParent) return;
    if (AParent == this) throw EInvalidOperation(QStringLiteral("A control cannot have itself as its parent"));
    if (FParent) FParent->RemoveControl(this);
    if (AParent) AParent->InsertControl(this);
}

void TControl::SetVisible(bool Value) {
    if (FVisible == Value) return;
    VisibleChanging();
    FVisible = Value;
    // A window's OnShow or OnHide may free it, and so may a control's exit handler as the hidden
    // control loses the focus: nothing of it is read afterwards. (A reference is not taken to a
    // control already being freed.)
    const bool watch = !ComponentState().Contains(csDestroying);
    // The reference is also null when none was taken, so the test after Perform needs the watch
    // flag to tell that case from a control that was freed.
    const TWeakRef<TControl> self(watch ? this : nullptr);
    Perform(CM_VISIBLECHANGED, Value ? 1 : 0);
    if (watch && !self) return;
    if (auto* w = dynamic_cast<TWinControl*>(this)) w->UpdateShowing();
    // AlignControls leaves hidden controls out of the aligned ones, so the siblings may have space
    // to take over or to give back.
    RequestAlign();
}

// A control without a window of its own shows only inside a parent that is itself showing; without
// a parent the answer is false.
bool TControl::Showing() const { return FVisible && FParent && FParent->Showing(); }

void TControl::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    Perform(CM_ENABLEDCHANGED);
}

// Choosing a colour ends the following of the parent even when the colour is the one already in
// use. CMParentColorChanged sets the flag again after calling this.
void TControl::SetColor(TColor Value) {
    if (FColor == Value) {
        FParentColor = false;
        return;
    }
    FColor = Value;
    FParentColor = false;
    Perform(CM_COLORCHANGED);
}

// The flag must be stored before the message is sent, because the handler returns early when it is
// off. Switching it on takes the parent's colour at once; switching it off keeps the present
// colour.
void TControl::SetParentColor(bool Value) {
    if (FParentColor == Value) return;
    FParentColor = Value;
    if (FParent && Value) Perform(CM_PARENTCOLORCHANGED);
}

// Cannot tell a change made by the application from one copied from the parent, so it clears the
// flag in both cases and CMParentFontChanged restores it.
void TControl::FontChangedHandler(TObject*) {
    FParentFont = false;
    Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool Value) {
    if (FParentFont == Value) return;
    FParentFont = Value;
    if (FParent && Value) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetCursor(TCursor Value) {
    if (FCursor == Value) return;
    FCursor = Value;
    Perform(CM_CURSORCHANGED);
}

void TControl::SetHint(const String& Value) {
    FHint = Value;
    HintChanged();
}

void TControl::SetShowHint(bool Value) {
    FShowHint = Value;
    HintChanged();
}

void TControl::SetPopupMenu(TCustomPopupMenu* Value) {
    FPopupMenu = Value;
    if (Value) Value->FreeNotification(this);
}

void TControl::DoContextPopup(const TPoint& MousePos, bool& Handled) {
    if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

void TControl::SetBiDiMode(TBiDiMode Value) {
    if (FBiDiMode == Value) return;
    FBiDiMode = Value;
    Perform(CM_BIDIMODECHANGED);
}

void TControl::SetAlign(TAlign Value) {
    if (FAlign == Value) return;
    FAlign = Value;
    RequestAlign();
}

// The distances are measured again from the present bounds, so a change of anchors does not move
// the control; it only alters how it follows later changes of the parent's size.
void TControl::SetAnchors(TAnchors Value) {
    FAnchors = Value;
    UpdateAnchorRules();
}

// Text equal to the present text sends no CM_TEXTCHANGED.
void TControl::SetText(const String& Value) {
    if (GetText() == Value) return;
    const TWeakRef<TControl> self(this);  // an OnChange of the new text may free the control
    SetTextValue(Value);
    if (self) Perform(CM_TEXTCHANGED);
}

void TControl::Invalidate() { InvalidateControl(FVisible, FControlStyle.Contains(csOpaque)); }

// A control without a widget is painted on its parent's, so that is where the area is marked.
// Nothing happens while the parent has no widget or its widgets are held.
void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
    if (!IsVisible || !FParent) return;
    QWidget* w = FParent->WidgetToChange();
    if (!w) return;
    // Bounds count from the parent's client area, while the widget's coordinates include its frame
    // or menu band. With a client offset of (2, 2), a control at Left 10 is marked from x = 12.
    TPoint o = FParent->ClientOffset();
    w->update(BoundsRect().ToQRect().translated(o.X, o.Y));
}

void TControl::Update() {
    if (FParent) FParent->Update();
}

// Unlike Invalidate, which leaves the painting to a later paint event, this paints before it
// returns.
void TControl::Repaint() {
    if (!FVisible || !FParent) return;
    QWidget* w = FParent->WidgetToChange();
    if (!w) return;
    TPoint o = FParent->ClientOffset();
    w->repaint(BoundsRect().ToQRect().translated(o.X, o.Y));
}

// FControls runs from back to front: PaintControls paints it in order and ControlAtPos searches it
// from the end. Moving the control to the end puts it on top for both, and a control with a widget
// has that raised as well so that Qt's stacking agrees.
void TControl::BringToFront() {
    if (!FParent) return;
    auto& v = FParent->FControls;
    v.erase(std::find(v.begin(), v.end(), this));
    v.push_back(this);
    if (auto* w = dynamic_cast<TWinControl*>(this))
        if (QWidget* h = w->WidgetToChange()) h->raise();
    Invalidate();
}

// The counterpart of BringToFront: the first place in the list is painted first and hit last.
void TControl::SendToBack() {
    if (!FParent) return;
    auto& v = FParent->FControls;
    v.erase(std::find(v.begin(), v.end(), this));
    v.insert(v.begin(), this);
    if (auto* w = dynamic_cast<TWinControl*>(this))
        if (QWidget* h = w->WidgetToChange()) h->lower();
    Invalidate();
}

// Delivers the message at once, through the virtual WndProc, so derived classes can see or replace
// it. Result starts at 0, which is the answer the caller gets when no handler sets it.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage m{Msg, WParam, LParam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage& Message) { Dispatch(Message); }

void TControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case CM_FONTCHANGED: FontChanged(); break;
    case CM_COLORCHANGED: ColorChanged(); break;
    case CM_ENABLEDCHANGED: EnabledChanged(); break;
    case CM_VISIBLECHANGED: VisibleChanged(); break;
    case CM_CURSORCHANGED: CursorChanged(); break;
    case CM_TEXTCHANGED: TextChanged(); break;
    case CM_BIDIMODECHANGED: Invalidate(); break;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(Message); break;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(Message); break;
    case CM_MOUSEENTER: CMMouseEnter(Message); break;
    case CM_MOUSELEAVE: CMMouseLeave(Message); break;
    case CM_HINTSHOW: CMHintShow(Message); break;
    case CM_CANCELMODE: CMCancelMode(Message); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: WMMouseDown(Message); break;
    default: DefaultHandler(Message); break;
    }
}

void TControl::FontChanged() { Invalidate(); }
void TControl::ColorChanged() { Invalidate(); }
void TControl::EnabledChanged() { Invalidate(); }
// Visibility is passed as true on purpose: when the control has just been hidden, Invalidate would
// see FVisible off and leave its picture on the parent.
void TControl::VisibleChanged() {
    if (FParent) InvalidateControl(true, false);
}

void TControl::CMParentFontChanged(TMessage&) {
    if (!FParentFont || !FParent) return;
    FFont->Assign(FParent->Font());
    FParentFont = true;  // Assign fired OnChange, which cleared it
}

// SetColor clears the flag, so it is set again afterwards. If the parent's colour equals the
// present one, SetColor sends no message, and the walk down to this control's own children ends
// here.
void TControl::CMParentColorChanged(TMessage&) {
    if (!FParentColor || !FParent) return;
    SetColor(FParent->Color());
    FParentColor = true;
}

void TControl::CMMouseEnter(TMessage&) {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage&) {
    if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

// Packs a press the way a window message carries it: the double press is in the message number,
// the buttons and keys are in WParam, and Y and X are the high and low halves of LParam.
// PressOfMessage is the inverse.
TMessage PressMessage(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const bool dbl = Shift.Contains(ssDouble);
    TMessage m{};
    m.Msg = Button == mbRight    ? (dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN)
            : Button == mbMiddle ? (dbl ? WM_MBUTTONDBLCLK : WM_MBUTTONDOWN)
                                 : (dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
    WPARAM keys = 0;
    if (Shift.Contains(ssLeft)) keys |= MK_LBUTTON;
    if (Shift.Contains(ssRight)) keys |= MK_RBUTTON;
    if (Shift.Contains(ssMiddle)) keys |= MK_MBUTTON;
    if (Shift.Contains(ssShift)) keys |= MK_SHIFT;
    if (Shift.Contains(ssCtrl)) keys |= MK_CONTROL;
    if (Shift.Contains(ssAlt)) keys |= MK_ALT;
    m.WParam = keys;
    // Each coordinate is cut to 16 bits before they are joined; otherwise the sign bits of a
    // negative X would overwrite Y. X = 10 and Y = -3 give 0xFFFD000A. Coordinates outside -32768
    // to 32767 do not survive the trip.
    m.LParam = static_cast<LPARAM>((static_cast<std::uint32_t>(static_cast<std::uint16_t>(Y)) << 16) |
                                   static_cast<std::uint16_t>(X));
    return m;
}

// Returns false for a message that is not a press and leaves the output arguments untouched.
bool PressOfMessage(const TMessage& Message, TMouseButton& Button, TShiftState& Shift, TPoint& Pos) {
    switch (Message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: Button = mbLeft; break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK: Button = mbRight; break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: Button = mbMiddle; break;
    default: return false;
    }
    const WPARAM keys = Message.WParam & 0xFFFF;
    Shift = TShiftState{};
    if (keys & MK_LBUTTON) Shift.Include(ssLeft);
    if (keys & MK_RBUTTON) Shift.Include(ssRight);
    if (keys & MK_MBUTTON) Shift.Include(ssMiddle);
    if (keys & MK_SHIFT) Shift.Include(ssShift);
    if (keys & MK_CONTROL) Shift.Include(ssCtrl);
    if (keys & MK_ALT) Shift.Include(ssAlt);
    if (Message.Msg == WM_LBUTTONDBLCLK || Message.Msg == WM_RBUTTONDBLCLK || Message.Msg == WM_MBUTTONDBLCLK)
        Shift.Include(ssDouble);
    // The casts to a signed 16-bit type bring negative positions back: the high half 0xFFFD
    // becomes -3 again. Such positions occur when a captured control is pressed outside its own
    // area.
    const auto lp = static_cast<std::uint32_t>(Message.LParam);
    Pos = TPoint(static_cast<std::int16_t>(lp & 0xFFFF), static_cast<std::int16_t>(lp >> 16));
    return true;
}

void TControl::DoMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A control without double clicks gets a second press as a press.
    if (Shift.Contains(ssDouble) && !FControlStyle.Contains(csDoubleClicks)) Shift.Exclude(ssDouble);
    // The press is sent as a message rather than handed to MouseDown, so that an override of
    // WndProc or Dispatch can watch, change or swallow it. Unless one does, it comes back in
    // WMMouseDown.
    TMessage m = PressMessage(Button, Shift, X, Y);
    WndProc(m);
}

void TControl::WMMouseDown(TMessage& Message) {
    TMouseButton Button = mbLeft;
    TShiftState Shift;
    TPoint p;
    if (!PressOfMessage(Message, Button, Shift, p)) return;
    const int X = p.X, Y = p.Y;
    if (Button == mbLeft && !Shift.Contains(ssDouble) && FDragMode == dmAutomatic) {
        // An automatic drag takes the press: the control sees no press of its own.
        BeginDrag(false);
        return;
    }
    if (Button == mbLeft) {
        if (Shift.Contains(ssDouble)) {
            if (FControlStyle.Contains(csClickEvents)) {
                // The double click's handler may free the control: the press then ends here.
                const TWeakRef<TControl> self(this);
                DblClick();
                if (!self) return;
            }
        } else if (FControlStyle.Contains(csClickEvents)) {
            // Only remembers the press; DoMouseUp turns it into a Click. A double press does not
            // set the mark, so press, release, double press, release gives one Click and one
            // DblClick.
            FControlState.Include(csClicked);
        }
    }
    // OnMouseDown therefore comes after OnDblClick for a double press, and before OnClick for a
    // single one.
    MouseDown(Button, Shift, X, Y);
}

void TControl::DoMouseMove(TShiftState Shift, int X, int Y) { MouseMove(Shift, X, Y); }

void TControl::DoMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (Button == mbLeft && FControlState.Contains(csClicked)) {
        // Cleared before the handler runs, so that events arriving while the handler is busy, for
        // instance in a nested loop, cannot raise a second Click for the same press.
        FControlState.Exclude(csClicked);
        // Releasing the button outside the control abandons the click, but MouseUp is still
        // called.
        if (ClientRect().Contains(TPoint(X, Y))) {
            // The click's handler may free the control (a window closed by it): the release
            // then ends here.
            const TWeakRef<TControl> self(this);
            Click();
            if (!self) return;
        }
    }
    MouseUp(Button, Shift, X, Y);
}

// False means that no handler took the turn, and HostWheel then tries the parent.
bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    bool handled = false;
    if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    return handled;
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int X, int Y) {
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Resize() {
    if (OnResize) OnResize(this);
}

bool TControl::IsControlAt(const TPoint& P) const { return FVisible && BoundsRect().Contains(P); }

void TControl::RequestAlign() {
    if (FParent) FParent->AlignChildren();
}

// Records where the control stands relative to the parent's adjusted client area. In a parent 200
// wide, a control with Left 150 and Width 40 has a right distance of 200 - 190 = 10 and a centre
// offset of 170 - 100 = 70. AlignControls works back from these numbers after the parent has
// changed size.
void TControl::UpdateAnchorRules() {
    if (!FParent) return;
    TRect pr = FParent->AdjustClientRect();
    FAnchorRight = pr.Right - (FLeft + FWidth);
    FAnchorBottom = pr.Bottom - (FTop + FHeight);
    FAnchorCenterX = (FLeft + FWidth / 2) - (pr.Left + pr.Right) / 2;
    FAnchorCenterY = (FTop + FHeight / 2) - (pr.Top + pr.Bottom) / 2;
    // Distances to the edges of an empty rectangle mean nothing. With the flag off, AlignControls
    // measures them in a later pass instead of applying them.
    FAnchorsSet = !pr.IsEmpty();
}

// ================================================================================================
// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(New<TCanvas>()) {}
TGraphicControl::~TGraphicControl() = default;

// Ties the canvas to the given device context for the length of Paint. PaintControls has already
// moved the origin and set the clip, so Paint draws from (0, 0) in the control's own coordinates.
void TGraphicControl::PaintTo(HDC DC) {
    FCanvas->Lock();
    FCanvas->SetHandle(DC);
    // Paint runs the application's code, which may free this control, its canvas with it.
    const TWeakRef<TGraphicControl> self(this);
    try {
        Paint();
    } catch (...) {
        // On an exception the canvas must still be unlocked and let go of a device context that
        // may soon be gone, but only if the control that holds the canvas still exists.
        if (self) {
            FCanvas->SetHandle(nullptr);
            FCanvas->Unlock();
        }
        throw;
    }
    if (!self) return;
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
}

// ================================================================================================
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
    // Free ran the destruction steps while the whole object was alive; here only what a failed
    // constructor leaves: this level's widget (TWinControl::DestroyWnd, since the derived parts
    // are gone) and the children's link to this parent.
    if (FHandle) TWinControl::DestroyWnd();
    // The children outlive this object. Without this their own destruction would call
    // RemoveControl on a parent that no longer exists.
    for (TControl* c : FControls) c->FParent = nullptr;
    FControls.clear();
    FTabList.clear();
}

// The order matters. The focus leaves first, because GetParentForm finds the form through the
// parent link; then the widget goes while derived overrides can still run; only then does the
// inherited step cut the link to the parent.
void TWinControl::BeforeDestruction() {
    Destroying();
    if (TCustomForm* f = GetParentForm(this); f && f != this) f->DefocusControl(this, true);
    DestroyHandle();
    inherited::BeforeDestruction();
    // The parent does not free its children: those still here belong to other owners.
    for (TControl* c : FControls) c->FParent = nullptr;
    FControls.clear();
    FTabList.clear();
}

// Makes the widget on first use. Reading FHandle directly instead of calling this is the way to
// ask whether there is a widget without creating one.
QWidget* TWinControl::Handle() {
    if (!FHandle) {
        // A widget is made on the UI thread only (Qt cannot make one anywhere else).
        if (!IsUIThread())
            throw EInvalidOperation(QStringLiteral("The window of %1 is made off the UI thread").arg(Name()));
        // The parent's CreateWnd also makes the widgets of its children, this one included, so
        // FHandle has to be tested again before CreateWnd is called here.
        if (FParent) FParent->Handle();
        if (!FHandle) CreateWnd();
    }
    return FHandle;
}

QWidget* TWinControl::CreateWidget(QWidget* ParentWidget) { return new THostWidget(this, ParentWidget); }

void TWinControl::CreateWnd() {
    // Marks the time in which the widget is being filled from the fields. ApplyPalette then writes
    // to it without asking WidgetToChange, which would refuse while widgets are held.
    FControlState.Include(csCreating);
    // Without a parent this is null, and Qt makes a top-level window.
    QWidget* pw = FParent ? FParent->FHandle : nullptr;
    FHandle = CreateWidget(pw);
    RegisterWindowHandle(FHandle, this);
    InitWidget();
    FControlState.Exclude(csCreating);
    // Builds the rest of the tree downwards. A child that already has a widget is passed over, so
    // that it does not get a second one.
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && !w->FHandle) w->CreateWnd();
    // Qt stacks siblings in creation order; keep control order.
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FHandle) w->FHandle->raise();
}

// Gives a new widget what the fields hold. Since setters store their values even without a widget,
// properties set before creation, and those of a window being recreated, take effect here. A
// control without a parent gets no geometry or visibility from this method.
void TWinControl::InitWidget() {
    QWidget* w = FHandle;
    if (FParent) {
        TPoint o = FParent->ClientOffset();
        w->setGeometry(FLeft + o.X, FTop + o.Y, FWidth, FHeight);
    }
    w->setEnabled(FEnabled);
    w->setFont(FFont->QtFont(Screen ? Screen->PixelsPerInch() : 96));
    ApplyPalette();
    // A default cursor is left unset, so that Qt shows the cursor of the parent widget.
    if (FCursor != crDefault) w->setCursor(CursorToQCursor(FCursor));
    if (FShowHint && !FHint.isEmpty()) w->setToolTip(FHint);
    w->setMouseTracking(true);  // moves without a button are reported, as the framework does
    if (FInteractiveGestures.Contains(igPan)) w->grabGesture(Qt::PanGesture);
    if (FAcceptFiles) w->setAcceptDrops(true);
    // Qt widgets take the focus as usual; a self-painted control only when it is a tab stop
    // (a panel clicked does not take the focus; a grid sets it itself).
    w->setFocusPolicy(FTabStop || !IsSelfPainted(w) ? Qt::StrongFocus : Qt::NoFocus);
    // Qt keeps a child widget hidden when it is added to a parent already on screen, so the
    // visibility is set explicitly.
    if (FParent) w->setVisible(FVisible);
}

void TWinControl::ApplyPalette() {
    // During creation the palette is written even while widgets are held; at other times the usual
    // gate decides.
    if (!FHandle || (!FControlState.Contains(csCreating) && !WidgetToChange())) return;
    QPalette pal = FHandle->palette();
    QColor bg = ColorToQColor(FColor);
    QColor fg = ColorToQColor(FFont->Color());
    pal.setColor(QPalette::Window, bg);
    pal.setColor(QPalette::Base, bg);
    pal.setColor(QPalette::Button, bg);
    // The font's colour while enabled; a disabled control writes in the grey text colour, as in
    // the classic look (setting a role for every group would make disabled controls look enabled).
    const QColor grey = ColorToQColor(clGrayText);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        pal.setColor(QPalette::Active, role, fg);
        pal.setColor(QPalette::Inactive, role, fg);
        pal.setColor(QPalette::Disabled, role, grey);
    }
    FHandle->setPalette(pal);
}

void TWinControl::DestroyHandle() {
    if (!FHandle) return;
    // While this flag is on, DestroyWnd of the children sees that the parent's widget is going and
    // leaves the deletion of theirs to Qt.
    FControlState.Include(csDestroyingHandle);
    DestroyWnd();
    FControlState.Exclude(csDestroyingHandle);
}

// Detaches the whole subtree from its widgets, deepest level first, and then deletes the topmost
// widget alone; Qt deletes the child widgets with it. The controls remain and can make new widgets
// through Handle.
void TWinControl::DestroyWnd() {
    QWidget* w = FHandle;
    // Children's widgets go with ours; only detach them.
    for (TControl* c : FControls)
        if (auto* wc = dynamic_cast<TWinControl*>(c); wc && wc->FHandle) {
            // Set on the child as well, so that its own children find their parent going and do
            // not delete their widgets separately.
            wc->FControlState.Include(csDestroyingHandle);
            wc->DestroyWnd();
            wc->FControlState.Exclude(csDestroyingHandle);
        }
    UnregisterWindowHandle(w);
    // Events that still reach the widget before it is deleted now find no control. HostKeyPress
    // also reads this to learn that its control is gone.
    if (THostLink* link = HostLink(w)) link->Control = nullptr;
    w->disconnect();
    FHandle = nullptr;
    FMouseCapture = nullptr;
    FMouseOver = nullptr;
    // A child whose parent keeps its window: delete our widget alone. A widget whose parent goes
    // as well is deleted with the parent's.
    bool parentGoing = FParent && FParent->FControlState.Contains(csDestroyingHandle);
    if (parentGoing) return;
    // Inside an event Qt still has the widget on the call stack, and deleting it would pull it
    // from under the running code. It is hidden at once and deleted when the event loop gets to
    // it.
    if (HostEventDepth() > 0) {
        w->hide();
        w->deleteLater();
    } else {
        delete w;
    }
}

// Used when a property can only take effect on a new widget; a control without one needs nothing,
// as creation will read the fields.
void TWinControl::RecreateWnd() {
    if (!FHandle) return;
    bool wasVisible = FHandle->isVisible();
    // The keyboard stays with the control: the user types on into the new window.
    const bool hadFocus = FHandle->hasFocus();
    DestroyHandle();
    Handle();
    // A child gets its visibility back in InitWidget, but a top-level window has to be shown again
    // here.
    if (!FParent && wasVisible) FHandle->show();
    if (hadFocus && FHandle->isVisible()) FHandle->setFocus(Qt::OtherFocusReason);
}

TControl* TWinControl::Controls(int Index) const {
    if (Index < 0 || Index >= ControlCount())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FControls[static_cast<size_t>(Index)];
}

bool TWinControl::ContainsControl(const TControl* Control) const {
    for (const TControl* c = Control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

// Searches from the front to the back, so of overlapping controls the topmost one is found. Pos is
// in this control's client coordinates. A hidden control, or a disabled one when those are not
// allowed, is passed over and does not cover what lies beneath it.
TControl* TWinControl::ControlAtPos(const TPoint& Pos, bool AllowDisabled, bool AllowWinControls) const {
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = *it;
        if (!AllowWinControls && c->Is<TWinControl>()) continue;
        if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
        if (c->BoundsRect().Contains(Pos)) return c;
    }
    return nullptr;
}

void TWinControl::InsertControl(TControl* AControl) {
    // Refuses a cycle: if this control already lies somewhere inside AControl, the loops that
    // climb the parents would never end.
    if (ContainsControl(this) && AControl->Is<TWinControl>() &&
        static_cast<TWinControl*>(AControl)->ContainsControl(this))
        throw EInvalidOperation(QStringLiteral("A control cannot have itself as its parent"));
    FControls.push_back(AControl);
    AControl->FParent = this;
    if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
        // A new child goes to the end of the tab order, whatever its position.
        FTabList.push_back(w);
        if (FHandle) w->Handle();
    }
    // Sent after FParent is set, because the handlers read the parent's font and colour. Children
    // that do not follow the parent ignore both messages.
    AControl->Perform(CM_PARENTFONTCHANGED);
    AControl->Perform(CM_PARENTCOLORCHANGED);
    // Must precede AlignChildren: distances measured against an earlier parent would otherwise
    // move the control.
    AControl->UpdateAnchorRules();
    AControl->Invalidate();
    AlignChildren();
    if (auto* w = dynamic_cast<TWinControl*>(AControl)) w->UpdateShowing();
}

void TWinControl::RemoveControl(TControl* AControl) {
    auto it = std::find(FControls.begin(), FControls.end(), AControl);
    if (it == FControls.end()) return;
    // Done while the control is still linked, since its area is found through the parent.
    AControl->Invalidate();
    if (TCustomForm* f = GetParentForm(this))
        if (auto* w = dynamic_cast<TWinControl*>(AControl)) f->DefocusControl(w, true);
    if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
        w->DestroyHandle();
        FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
    }
    // Searched again instead of using the iterator from above, because moving the focus and
    // destroying the widget have run in between and may have changed the list.
    FControls.erase(std::find(FControls.begin(), FControls.end(), AControl));
    // These two pointers are plain, so a removed control must be taken out of them or the next
    // mouse event would be sent to it.
    if (FMouseCapture == AControl) FMouseCapture = nullptr;
    if (FMouseOver == AControl) FMouseOver = nullptr;
    AControl->FParent = nullptr;
    AlignChildren();
    // A control being freed hears nothing more.
    if (auto* w = dynamic_cast<TWinControl*>(AControl); w && !w->ComponentState().Contains(csDestroying))
        w->UpdateShowing();
}

// Calls that disable alignment are counted, and only the last matching call lays the children out,
// and then only if something asked for it in the meantime.
void TWinControl::EnableAlign() {
    if (--FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() {
    FControlState.Include(csAlignmentNeeded);
    AlignChildren();
}

// Lays the children out once, however many changes the pass itself causes. A request made while
// alignment is disabled is remembered for EnableAlign. One made during a pass is dropped, because
// it comes from the very moves being made.
void TWinControl::AlignChildren() {
    if (FAlignLevel > 0 || FAligning || ComponentState().Contains(csDestroying)) {
        if (!FAligning) FControlState.Include(csAlignmentNeeded);
        return;
    }
    FControlState.Exclude(csAlignmentNeeded);
    FAligning = true;
    try {
        TRect r = AdjustClientRect();
        AlignControls(nullptr, r);
    } catch (...) {
        // Without this an exception from a resize handler would leave the flag on and block all
        // further layout of this control.
        FAligning = false;
        throw;
    }
    FAligning = false;
}

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
    // A control without children has nothing to place (a report's text fitted to each record
    // resizes itself thousands of times a run).
    if (FControls.empty()) return;
    // Top, bottom, left, right, then client; within each kind in the order of their position.
    static const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
    // Each aligned control takes a strip off Rect and the next gets what is left. In 200 by 100, a
    // top control 20 high, a bottom one 10 high and a left one 50 wide leave alClient the area
    // from (50, 20) to (200, 90).
    for (TAlign a : order) {
        std::vector<TControl*> list;
        for (TControl* c : FControls)
            if (c->FAlign == a && c->FVisible) list.push_back(c);
        // The sort is stable, so controls of equal position keep their order in FControls. Bottom
        // and right controls are compared by their far edge, with the outermost placed first.
        std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
            switch (a) {
            case alTop: return x->FTop < y->FTop;
            case alBottom: return x->FTop + x->FHeight > y->FTop + y->FHeight;
            case alLeft: return x->FLeft < y->FLeft;
            case alRight: return x->FLeft + x->FWidth > y->FLeft + y->FWidth;
            default: return false;
            }
        });
        for (TControl* c : list) {
            int w = c->FWidth, h = c->FHeight;
            switch (a) {
            case alTop:
                c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), h);
                Rect.Top += h;
                break;
            case alBottom:
                c->SetBounds(Rect.Left, Rect.Bottom - h, Rect.Width(), h);
                Rect.Bottom -= h;
                break;
            case alLeft:
                c->SetBounds(Rect.Left, Rect.Top, w, Rect.Height());
                Rect.Left += w;
                break;
            case alRight:
                c->SetBounds(Rect.Right - w, Rect.Top, w, Rect.Height());
                Rect.Right -= w;
                break;
            // Does not shrink Rect, so several alClient controls all cover the same remaining
            // area.
            case alClient: c->SetBounds(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()); break;
            default: break;
            }
        }
    }
    // Anchors of the controls that are not aligned: keep the distances to the anchored edges.
    TRect pr = AdjustClientRect();
    // Uses the full client area again, not what the aligned controls left of it, because the
    // distances were measured against the full one.
    for (TControl* c : FControls) {
        if (c->FAlign != alNone) continue;
        if (!c->FAnchorsSet) {
            c->UpdateAnchorRules();
            continue;
        }
        TAnchors an = c->FAnchors;
        int l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
        // With both sides anchored the control stretches; with the right side alone it moves. At
        // Left 10 and Width 180 in a parent of 200 the right distance is 10, so in a parent of 300
        // the width becomes 300 - 10 - 10 = 280, or the control moves to Left 110 with its width
        // kept.
        if (an.Contains(akRight)) {
            if (an.Contains(akLeft)) w = pr.Right - c->FAnchorRight - l;
            else l = pr.Right - c->FAnchorRight - w;
        } else if (!an.Contains(akLeft)) {
            // Anchored to neither side, the control keeps its distance from the middle of the
            // parent.
            l = (pr.Left + pr.Right) / 2 + c->FAnchorCenterX - w / 2;
        }
        if (an.Contains(akBottom)) {
            if (an.Contains(akTop)) h = pr.Bottom - c->FAnchorBottom - t;
            else t = pr.Bottom - c->FAnchorBottom - h;
        } else if (!an.Contains(akTop)) {
            t = (pr.Top + pr.Bottom) / 2 + c->FAnchorCenterY - h / 2;
        }
        // A parent smaller than the fixed distances can give a negative size here; SetBounds
        // raises it to 0.
        c->SetBounds(l, t, w, h);
    }
}

// Only a self-painted child changes its focus policy with the tab stop. Qt's own widgets keep the
// strong policy that InitWidget gives them, so a click still focuses them.
void TWinControl::SetTabStop(bool Value) {
    FTabStop = Value;
    if (FHandle && IsSelfPainted(FHandle) && FParent) FHandle->setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus);
}

int TWinControl::TabOrder() const {
    if (!FParent) return -1;
    auto& v = FParent->FTabList;
    auto it = std::find(v.begin(), v.end(), this);
    return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TWinControl::SetTabOrder(int Value) {
    if (!FParent) return;
    auto& v = FParent->FTabList;
    auto it = std::find(v.begin(), v.end(), this);
    if (it == v.end()) return;
    v.erase(it);
    // Limited after the control has been taken out, so the largest value means the end: of three
    // controls, a Value of 10 becomes 2.
    Value = std::clamp(Value, 0, static_cast<int>(v.size()));
    v.insert(v.begin() + Value, this);
}

// Depth first: a control comes before its children, and these before its next sibling. This is the
// order in which FindNextControl walks.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) const {
    for (TWinControl* c : FTabList) {
        List.push_back(c);
        c->GetTabOrderList(List);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    int n = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), CurControl);
    // A CurControl that is not in the list starts just outside it: forwards from the last index,
    // so that the first one tried is 0, and backwards from 0, so that the first one tried is the
    // last.
    int start = it == list.end() ? (GoForward ? n - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    for (int k = 0; k < n; ++k) {
        i = GoForward ? (i + 1) % n : (i + n - 1) % n;
        TWinControl* c = list[static_cast<size_t>(i)];
        // Back at the starting control after a full round, nothing else can take the focus and the
        // result is null.
        if (c == CurControl) break;
        bool ok = c->CanFocus() && (!CheckTabStop || c->TabStop()) && (!CheckParent || c->Parent() == this);
        // Containers that accept controls take the focus only when they have no focusable child.
        if (ok) return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
    // When tab stops count, the search covers the whole tree below this control; when they do not,
    // it is limited to the direct children.
    TWinControl* next = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
    if (next) next->SetFocus();
}

// One hidden or disabled ancestor is enough to refuse, the form itself included, and so is the
// lack of a form. SetFocus raises an exception in those cases.
bool TWinControl::CanFocus() const {
    TCustomForm* f = GetParentForm(this);
    if (!f) return false;
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

bool TWinControl::Focused() const {
    TCustomForm* f = GetParentForm(this);
    return f && f->ActiveControl() == this && f->Active();
}

void TWinControl::SetFocus() {
    TCustomForm* f = GetParentForm(this);
    if (!CanFocus()) throw EInvalidOperation(QStringLiteral("Cannot focus a disabled or invisible window"));
    if (f) f->FocusControl(this);
}

TCustomForm* TWinControl::ParentForm() const { return GetParentForm(this); }

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

void TWinControl::CMEnter(TMessage&) { DoEnter(); }
void TWinControl::CMExit(TMessage&) { DoExit(); }

// Tells whether the control keeps a key that the form would otherwise use for navigation. Other
// keys are its own without asking. For the rest a nonzero answer to CM_WANTSPECIALKEY, or a
// matching flag from WM_GETDLGCODE, keeps the key; the base class answers the latter with 0, so
// its Tab, arrows, Enter and Esc go to the form.
bool TWinControl::WantsKey(Word Key) {
    LRESULT mask = 0;
    switch (Key) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
    default: return true;
    }
    if (Perform(CM_WANTSPECIALKEY, Key) != 0) return true;
    return (Perform(WM_GETDLGCODE) & (mask | DLGC_WANTALLKEYS)) != 0;
}

// A form with KeyPreview sees the key before the control, which then receives whatever the form
// left in Key. A result of true means that the key is used up, either set to 0 or its control
// gone. DoKeyPress and DoKeyUp follow the same rules.
bool TWinControl::DoKeyDown(Word& Key, TShiftState Shift) {
    TCustomForm* f = GetParentForm(this);
    if (f && f != this && f->KeyPreview()) {
        // The form's handler may free this control (a window closed by it): the key ends there.
        const TWeakRef<TWinControl> self(this);
        static_cast<TWinControl*>(f)->KeyDown(Key, Shift);
        if (!self || Key == 0) return true;
    }
    KeyDown(Key, Shift);
    return Key == 0;
}

bool TWinControl::DoKeyPress(Char& Key) {
    TCustomForm* f = GetParentForm(this);
    if (f && f != this && f->KeyPreview()) {
        // The form's handler may free this control (a window closed by it): the key ends there.
        const TWeakRef<TWinControl> self(this);
        static_cast<TWinControl*>(f)->KeyPress(Key);
        if (!self || Key.isNull()) return true;
    }
    KeyPress(Key);
    return Key.isNull();
}

bool TWinControl::DoKeyUp(Word& Key, TShiftState Shift) {
    TCustomForm* f = GetParentForm(this);
    if (f && f != this && f->KeyPreview()) {
        // The form's handler may free this control (a window closed by it): the key ends there.
        const TWeakRef<TWinControl> self(this);
        static_cast<TWinControl*>(f)->KeyUp(Key, Shift);
        if (!self || Key == 0) return true;
    }
    KeyUp(Key, Shift);
    return Key == 0;
}

// A handler may free the control (or its form): the key is then cleared, so that the overrides
// that called these stop at their usual test of a consumed key and touch nothing of the control.
void TWinControl::KeyDown(Word& Key, TShiftState Shift) {
    if (!OnKeyDown) return;
    const TWeakRef<TWinControl> self(this);
    OnKeyDown(this, Key, Shift);
    if (!self) Key = 0;
}

void TWinControl::KeyPress(Char& Key) {
    if (!OnKeyPress) return;
    const TWeakRef<TWinControl> self(this);
    OnKeyPress(this, Key);
    if (!self) Key = Char();
}

void TWinControl::KeyUp(Word& Key, TShiftState Shift) {
    if (!OnKeyUp) return;
    const TWeakRef<TWinControl> self(this);
    OnKeyUp(this, Key, Shift);
    if (!self) Key = 0;
}

void TWinControl::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    // No special keys are claimed at this level; a control that wants them answers with DLGC_
    // flags.
    case WM_GETDLGCODE: Message.Result = 0; return;
    case CM_ENTER: CMEnter(Message); return;
    case CM_EXIT: CMExit(Message); return;
    case CM_CHILDKEY:
        // Climbs from parent to parent until an override answers instead of passing it on. At the
        // top Result stays as it was, and HostKeyPress goes on with the key.
        if (Parent()) Parent()->WndProc(Message);
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        // Offered to every child until one takes it.
        for (TControl* c : std::vector<TControl*>(FControls)) {
            if (!c->Visible()) continue;
            c->WndProc(Message);
            if (Message.Result != 0) return;
        }
        return;
    case CM_PARENTFONTCHANGED:
    case CM_PARENTCOLORCHANGED:
        TControl::Dispatch(Message);
        return;
    case CM_BIDIMODECHANGED: {
        TControl::Dispatch(Message);
        // The children lay themselves out against their parent: they hear of it too.
        const LPARAM changed = Message.LParam ? Message.LParam : reinterpret_cast<LPARAM>(this);
        for (TControl* c : std::vector<TControl*>(FControls)) c->Perform(CM_BIDIMODECHANGED, 0, changed);
        return;
    }
    default: TControl::Dispatch(Message); return;
    }
}

void TWinControl::FontChanged() {
    if (QWidget* w = WidgetToChange()) w->setFont(FFont->QtFont(Screen ? Screen->PixelsPerInch() : 96));
    ApplyPalette();
    // Children that follow the parent's font copy it and pass it on to their own children. The
    // loop runs over a copy of the list, since handlers may add or remove controls.
    for (TControl* c : std::vector<TControl*>(FControls)) c->Perform(CM_PARENTFONTCHANGED);
    Invalidate();
}

void TWinControl::ColorChanged() {
    ApplyPalette();
    for (TControl* c : std::vector<TControl*>(FControls)) c->Perform(CM_PARENTCOLORCHANGED);
    Invalidate();
}

void TWinControl::EnabledChanged() {
    if (QWidget* w = WidgetToChange()) w->setEnabled(FEnabled);
    Invalidate();
}

void TWinControl::VisibleChanged() {
    // The widget of a control without a parent is not shown or hidden from here.
    if (!FParent) return;
    if (QWidget* w = WidgetToChange()) w->setVisible(FVisible);
}

void TWinControl::CursorChanged() {
    QWidget* w = WidgetToChange();
    if (!w) return;
    if (FCursor == crDefault) w->unsetCursor();
    else w->setCursor(CursorToQCursor(FCursor));
}

void TWinControl::HintChanged() {
    if (QWidget* w = WidgetToChange()) w->setToolTip(FShowHint ? FHint : String());
}

void TWinControl::BoundsChanged() {
    if (!FParent) return;
    if (QWidget* w = WidgetToChange()) {
        TPoint o = FParent->ClientOffset();
        w->setGeometry(FLeft + o.X, FTop + o.Y, FWidth, FHeight);
    }
}

// Left and Top of the children count from the client area, so when that area shifts inside the
// widget their fields stay the same but their widgets have to move.
void TWinControl::ClientOffsetChanged() {
    if (!WidgetToChange()) return;
    TPoint o = ClientOffset();
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FHandle)
            w->FHandle->setGeometry(w->FLeft + o.X, w->FTop + o.Y, w->FWidth, w->FHeight);
    Invalidate();
}

// A hold on an ancestor covers everything below it.
bool TWinControl::WidgetsHeld() const {
    for (const TWinControl* c = this; c; c = c->FParent)
        if (c->FWidgetHolds > 0) return true;
    return false;
}

// The gate for changes to the widget made by setters and change handlers. Null means that the
// value stays in the fields alone: no widget yet, widgets held, or the wrong thread. On the wrong
// thread a debug build raises an exception instead.
QWidget* TWinControl::WidgetToChange() const {
    if (!FHandle || WidgetsHeld()) return nullptr;
    if (!IsUIThread()) {
#ifndef NDEBUG
        throw EInvalidOperation(QStringLiteral("The window of %1 is changed off the UI thread").arg(Name()));
#else
        return nullptr;
#endif
    }
    return FHandle;
}

void TWinControl::HoldWidgets() {
    if (!IsUIThread()) throw EInvalidOperation(QStringLiteral("Widgets are held on the UI thread only"));
    // Holds nest, and the first one stops the painting. While held, the fields go on changing
    // without touching the widget, until SyncHeldWidgets copies them over.
    if (FWidgetHolds++ == 0 && FHandle) FHandle->setUpdatesEnabled(false);
}

void TWinControl::ReleaseWidgets() {
    if (FWidgetHolds <= 0) return;
    if (!IsUIThread()) throw EInvalidOperation(QStringLiteral("Widgets are released on the UI thread only"));
    if (--FWidgetHolds > 0 || WidgetsHeld() || !FHandle) return;
    // Brings the widgets up to date before painting is switched on again, so that no half-changed
    // state appears.
    SyncHeldWidgets();
    FHandle->setUpdatesEnabled(true);
    FHandle->update();
}

void TWinControl::SyncHeldWidgets() {
    if (!FHandle) return;
    // What the controls changed while held, as InitWidget gives it to a new widget.
    FControlState.Include(csCreating);
    if (FParent) {
        TPoint o = FParent->ClientOffset();
        FHandle->setGeometry(FLeft + o.X, FTop + o.Y, FWidth, FHeight);
        FHandle->setVisible(FVisible);
    }
    FHandle->setEnabled(FEnabled);
    FHandle->setFont(FFont->QtFont(Screen ? Screen->PixelsPerInch() : 96));
    ApplyPalette();
    FControlState.Exclude(csCreating);
    for (TControl* c : FControls)
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->SyncHeldWidgets();
}

void TWinControl::Resize() {
    // The children are placed before OnResize runs, so unless alignment is disabled its handler
    // sees them in their new positions.
    AlignChildren();
    TControl::Resize();
}

void TWinControl::Invalidate() {
    if (QWidget* w = WidgetToChange()) w->update();
}

void TWinControl::InvalidateRect(const TRect& R) {
    if (R.IsEmpty()) return;
    QWidget* w = WidgetToChange();
    if (!w) return;
    TPoint o = ClientOffset();
    w->update(QRect(R.Left + o.X, R.Top + o.Y, R.Width(), R.Height()));
}

void TWinControl::ScrollRect(int DX, int DY, const TRect& R) {
    if (R.IsEmpty()) return;
    QWidget* w = WidgetToChange();
    if (!w) return;
    TPoint o = ClientOffset();
    // Qt moves the pixels already drawn inside the rectangle and asks for a repaint of the part
    // uncovered. With a rectangle given, child widgets are not moved along.
    w->scroll(DX, DY, QRect(R.Left + o.X, R.Top + o.Y, R.Width(), R.Height()));
}

void TWinControl::Update() {
    if (QWidget* w = WidgetToChange()) w->repaint();
}

void TWinControl::Repaint() {
    if (QWidget* w = WidgetToChange()) w->repaint();
}

// A top-level control follows the real state of its widget, a child only the fields up the tree. A
// child can thus be showing as seen by the program before its own widget exists.
bool TWinControl::Showing() const {
    if (!FParent) return FVisible && FHandle && FHandle->isVisible();
    return FVisible && FParent->Showing();
}

void TWinControl::UpdateShowing() {
    if (ComponentState().Contains(csDestroying)) return;
    const bool showing = Showing();
    // FShowing is the state last announced, so CM_SHOWINGCHANGED is sent on real changes only. If
    // this control's state is the same, nothing changed for its children through it, and the walk
    // can stop here.
    if (showing == FShowing) return;
    FShowing = showing;
    Perform(CM_SHOWINGCHANGED);
    // A handler may take children off (or free them): each is reached only while still here.
    for (TControl* c : std::vector<TControl*>(FControls)) {
        if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue;
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
    }
}

TPoint TWinControl::ClientOrigin() const {
    // Once on screen, Qt knows where the window really is, frame and user moves included; before
    // that the sum of the positions has to do.
    if (FHandle && FHandle->isVisible()) return TPoint::FromQPoint(FHandle->mapToGlobal(ClientOffset().ToQPoint()));
    return TControl::ClientOrigin();
}

// ---- Qt events ---------------------------------------------------------------------------------

bool TWinControl::HostEvent(QEvent* Event) {
    // True means that the event is used up; false leaves it to the widget's own handling, which
    // focus, enter, leave, show and hide need in any case.
    switch (Event->type()) {
    case QEvent::KeyPress: return HostKeyPress(static_cast<QKeyEvent*>(Event));
    case QEvent::KeyRelease: return HostKeyRelease(static_cast<QKeyEvent*>(Event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: return HostMouse(static_cast<QMouseEvent*>(Event));
    case QEvent::Wheel: return HostWheel(static_cast<QWheelEvent*>(Event));
    case QEvent::Gesture: return HostGesture(Event);
    case QEvent::FocusIn:
        if (!FormFocusExiting(GetParentForm(this))) HostFocusIn();
        return false;
    case QEvent::Enter:
        Perform(CM_MOUSEENTER);
        return false;
    case QEvent::Leave:
        if (FMouseOver) {
            TControl* c = FMouseOver;
            // Cleared before the message goes out, so that a handler which causes another mouse
            // event does not make the child leave twice.
            FMouseOver = nullptr;
            c->Perform(CM_MOUSELEAVE);
        }
        Perform(CM_MOUSELEAVE);
        return false;
    case QEvent::Paint:
        if (!IsSelfPainted(FHandle)) return false;
        PaintHandler(Event);
        return true;
    case QEvent::Show:
    case QEvent::Hide:
        // A top-level window's showing follows its widget; the children's follows their parents.
        if (!FParent) UpdateShowing();
        return false;
    default: return false;
    }
}

// Order of a key press: the parents by CM_CHILDKEY, with the key in the low 16 bits and the shift
// state above them; the form by CM_DIALOGKEY if the control does not want the key; KeyDown;
// accelerators; KeyPress; and last, for a widget that is not self-painted, Qt's own handling. Each
// stage may use the key up or free the control.
bool TWinControl::HostKeyPress(QKeyEvent* E) {
    Word key = QtKeyToVirtualKey(E->key(), E->modifiers());
    TShiftState shift = QtToShiftState(E->modifiers(), 0);
    // Qt reports Shift+Tab as a key of its own, and navigation needs the Shift to go backwards.
    if (E->key() == Qt::Key_Backtab) shift.Include(ssShift);
    Char ch = KeyToChar(E->key(), shift, E->text());
    bool selfPainted = IsSelfPainted(FHandle);

    // The parents see the key first (a panel may take its controls' keys), then the form sees
    // dialog keys (Tab, arrows, Enter, Esc) unless the control keeps them.
    if (key != 0 && Parent() &&
        Perform(CM_CHILDKEY, static_cast<WPARAM>(key) | (static_cast<WPARAM>(shift.ToBits()) << 16),
                reinterpret_cast<LPARAM>(this)) != 0)
        return true;
    // A handler may free this control or its window: the widget outlives the event (its
    // deletion is deferred), so its link tells whether we are still there.
    THostLink* link = HostLink(FHandle);
    auto gone = [&] { return !link || link->Control != this; };
    // Handlers may change or clear key2, while key keeps what was really pressed for the later
    // tests.
    Word key2 = key;
    bool previewed = false;
    if (key != 0 && !WantsKey(key)) {
        TCustomForm* f = GetParentForm(this);
        // A form that previews the keys sees an arrow before the arrow moves the focus: its
        // handler may take it (a preview window scrolls its page with Up and Down).
        const bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
        if (arrow && f && f != this && f->KeyPreview()) {
            previewed = true;
            static_cast<TWinControl*>(f)->KeyDown(key2, shift);
            if (gone()) return true;
            if (key2 == 0) return true;
        }
        if (f && f->Perform(CM_DIALOGKEY, key2, static_cast<LPARAM>(shift.ToBits())) != 0) return true;
    }
    bool handled = false;
    if (key2 != 0) {
        // The form's KeyDown has already run for this key, so the control's is called directly;
        // DoKeyDown would give it to the form a second time.
        if (previewed) {
            KeyDown(key2, shift);
            handled = key2 == 0;
        } else {
            handled = DoKeyDown(key2, shift);
        }
    }
    if (gone()) return true;
    // Alt with a character nobody took: the form offers it to its controls as a caption
    // accelerator (CM_DIALOGCHAR), the first whose caption marks it takes it.
    if (!handled && key2 != 0 && shift.Contains(ssAlt) && !shift.Contains(ssCtrl)) {
        Char accel;
        if (!E->text().isEmpty() && E->text().at(0).unicode() >= 32) accel = E->text().at(0);
        else if (E->key() > 32 && E->key() < 0xFFFF) accel = Char(static_cast<char16_t>(E->key()));
        TCustomForm* f = accel.isNull() ? nullptr : GetParentForm(this);
        if (f && f->Perform(CM_DIALOGCHAR, accel.unicode(), static_cast<LPARAM>(shift.ToBits())) != 0) return true;
        if (gone()) return true;
    }
    Char ch2 = ch;
    // The character is offered even if KeyDown used up the key, so OnKeyPress still runs.
    if (!ch.isNull() && DoKeyPress(ch2)) ch2 = Char();
    if (gone()) return true;
    if (selfPainted) return true;
    if (key == VK_TAB && !WantsKey(VK_TAB)) return true;  // never Qt's own focus chain
    if (!ch.isNull()) {
        if (ch2.isNull()) return true;
        // If KeyDown used up the key, control characters such as Backspace (8) or Enter (13) are
        // dropped with it, as their effect lies in the key. A printable character still goes on to
        // the widget.
        if (handled && ch2.unicode() < 32) return true;
        // Nothing was changed, so the widget handles the original event. Otherwise it is sent a
        // copy: if a handler turns 'a' into 'A', the copy carries 'A' as its text and the original
        // event is reported as consumed.
        if (ch2 == ch && !handled) return false;
        // The handler replaced the character: the widget gets the new one.
        QKeyEvent copy(E->type(), handled ? 0 : E->key(), E->modifiers(), String(ch2), E->isAutoRepeat());
        link->Control = nullptr;  // the copy goes straight to the widget's own handling
        QCoreApplication::sendEvent(FHandle, &copy);
        link->Control = this;
        return true;
    }
    return handled;
}

bool TWinControl::HostKeyRelease(QKeyEvent* E) {
    Word key = QtKeyToVirtualKey(E->key(), E->modifiers());
    if (key == 0) return false;
    TShiftState shift = QtToShiftState(E->modifiers(), 0);
    // A handler of the release may free the control.
    const TWeakRef<TWinControl> self(this);
    bool handled = DoKeyUp(key, shift);
    if (!self) return true;
    return handled || IsSelfPainted(FHandle);
}

TControl* TWinControl::MouseTarget(const TPoint& P) const {
    // Only children without widgets are looked for, because Qt sends events to the others
    // directly. Disabled ones are passed over, so a press on a disabled label goes to this
    // control.
    if (TControl* c = ControlAtPos(P, false, false)) return c;
    return const_cast<TWinControl*>(this);
}

namespace {
// The control that received the last press, across all windows. The reference is weak, so a
// control freed while pressed simply reads as null.
TWeakRef<TControl>& PressedControl() {
    static auto* pressed = new TWeakRef<TControl>();  // lives as long as the process
    return *pressed;
}
}  // namespace

void NoteMousePress(TControl* Control) { PressedControl() = Control; }

void NoteMouseReleased() { PressedControl() = nullptr; }

// Takes a running press away from its control, for example when something else has to take over
// the mouse.
void CancelMousePress() {
    TControl* c = PressedControl().Get();
    if (!c) return;
    // Cleared before the message is sent, so a handler that cancels again finds nothing to do.
    PressedControl() = nullptr;
    // With the capture gone, further moves go to whatever lies under the mouse.
    if (TWinControl* parent = c->Parent(); parent && parent->FMouseCapture == c) parent->FMouseCapture = nullptr;
    c->Perform(WM_CANCELMODE);
}

bool TWinControl::HostMouse(QMouseEvent* E) {
    NoteMouseScreenPos(TPoint::FromQPoint(E->globalPosition().toPoint()));
    TPoint p = WidgetToClient(TPoint::FromQPoint(E->position().toPoint()));
    TShiftState shift = QtToShiftState(E->modifiers(), E->buttons());
    // Read at the start because the handlers below may free this control; the return statements
    // then use the local copy and no member.
    bool selfPainted = IsSelfPainted(FHandle);
    // Converts to the coordinates of the target: the point (50, 30) becomes (10, 20) for a child
    // at Left 40, Top 10.
    auto local = [&](TControl* t) { return t == this ? p : TPoint(p.X - t->Left(), p.Y - t->Top()); };

    switch (E->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A press on the frame is not the client area's.
        if (!FMouseCapture && !ClientRect().Contains(p) && NonClientBorder() != TRect(0, 0, 0, 0)) return selfPainted;
        TControl* t = FMouseCapture ? FMouseCapture : MouseTarget(p);
        // From now on moves and releases go to the pressed child even outside its bounds, which is
        // how it learns of a release elsewhere. Only children are recorded here, as Qt itself
        // keeps the mouse with the pressed widget.
        if (t != this && t->ControlStyle().Contains(csCaptureMouse)) FMouseCapture = t;
        if (E->type() == QEvent::MouseButtonDblClick) shift.Include(ssDouble);
        if (E->button() == Qt::LeftButton) shift.Include(ssLeft);
        TPoint lp = local(t);
        // Noted before the handler runs, so that a CancelMousePress made from inside it finds this
        // control.
        NoteMousePress(t);
        t->DoMouseDown(ToMouseButton(E->button()), shift, lp.X, lp.Y);
        return selfPainted;
    }
    case QEvent::MouseMove: {
        TControl* t = FMouseCapture ? FMouseCapture : MouseTarget(p);
        TControl* over = t == this ? nullptr : t;
        // While a child holds the capture, its neighbours get no enter or leave messages.
        if (!FMouseCapture && over != FMouseOver) {
            TControl* old = FMouseOver;
            FMouseOver = over;
            if (old) old->Perform(CM_MOUSELEAVE);
            if (over) over->Perform(CM_MOUSEENTER);
        }
        TPoint lp = local(t);
        t->DoMouseMove(shift, lp.X, lp.Y);
        return selfPainted;
    }
    case QEvent::MouseButtonRelease: {
        // The target is taken before the capture is dropped below, so the final release still
        // reaches the control that was pressed.
        TControl* t = FMouseCapture ? FMouseCapture : MouseTarget(p);
        // Qt lists the buttons still down after this release. With two pressed, the capture lasts
        // until the second one is up.
        if (E->buttons() == Qt::NoButton) {
            FMouseCapture = nullptr;
            NoteMouseReleased();
        }
        TPoint lp = local(t);
        t->DoMouseUp(ToMouseButton(E->button()), shift, lp.X, lp.Y);
        return selfPainted;
    }
    default: return false;
    }
}

bool TWinControl::HostWheel(QWheelEvent* E) {
    TShiftState shift = QtToShiftState(E->modifiers(), E->buttons());
    int delta = E->angleDelta().y();
    // The wheel the controls take is the vertical one: a turn sideways alone (a tilt wheel, a
    // touchpad) reaches none of them.
    if (delta == 0) return IsSelfPainted(FHandle);
    TPoint pos = TPoint::FromQPoint(E->globalPosition().toPoint());
    // The turn is offered to this control first and then to its parents in turn, so a container
    // can scroll when the control under the mouse does not want the wheel.
    for (TControl* c = this; c; c = c->Parent())
        if (c->DoMouseWheel(shift, delta, pos)) return true;
    return IsSelfPainted(FHandle);
}

void TWinControl::SetInteractiveGestures(TInteractiveGestures Value) {
    if (Value == FInteractiveGestures) return;
    FInteractiveGestures = Value;
    if (!FHandle) return;
    if (Value.Contains(igPan)) FHandle->grabGesture(Qt::PanGesture);
    else FHandle->ungrabGesture(Qt::PanGesture);
}

bool TWinControl::HostGesture(QEvent* Event) {
    auto* e = static_cast<QGestureEvent*>(Event);
    auto* pan = static_cast<QPanGesture*>(e->gesture(Qt::PanGesture));
    if (!pan || !FInteractiveGestures.Contains(igPan)) return false;
    TGestureEventInfo info;
    info.GestureID = igiPan;
    // Where the fingers are now: where they started (the hot spot, when the recognizer gives one)
    // moved by the pan's offset so far.
    const QPointF offset = pan->offset();
    TPoint start;
    if (pan->hasHotSpot()) start = ScreenToClient(TPoint::FromQPoint(pan->hotSpot().toPoint()));
    // A pan that began at (100, 200) and has moved by (0, -30) is reported at (100, 170). Without
    // a hot spot the start is (0, 0), and the location is the offset alone.
    info.Location = TPoint(start.X + qRound(offset.x()), start.Y + qRound(offset.y()));
    switch (pan->state()) {
    case Qt::GestureStarted: info.Flags.Include(gfBegin); break;
    case Qt::GestureFinished:
    case Qt::GestureCanceled: info.Flags.Include(gfEnd); break;
    default: break;
    }
    bool handled = false;
    GuardedCall(this, [&] { DoGesture(info, handled); });
    // A pan that is not accepted here is offered by Qt to the parent widget.
    e->setAccepted(pan, handled);
    return handled;
}

void TWinControl::HostFocusIn() {
    TCustomForm* f = GetParentForm(this);
    // Covers focus that Qt moved by itself, for instance by a click, so that the form's record
    // follows. The form's own widget is left out.
    if (f && f != this) f->SetFocusedControl(this);
}

TRect TWinControl::ClientRect() const {
    const TRect b = NonClientBorder();
    // Client coordinates start at (0, 0) inside the frame. A width of 100 with borders of 2 on
    // each side leaves 96, and a frame wider than the control leaves 0, not a negative size.
    return TRect(0, 0, std::max(0, FWidth - b.Left - b.Right), std::max(0, FHeight - b.Top - b.Bottom));
}

void TWinControl::SetClientEdge(bool Value) {
    if (Value == FClientEdge) return;
    FClientEdge = Value;
    FrameChanged();
}

// The bounds are unchanged, so SetBounds would do nothing. The steps that depend on the client
// area are therefore run here: moving the child widgets, repainting, and laying out again through
// Resize.
void TWinControl::FrameChanged() {
    ClientOffsetChanged();
    if (FHandle) FHandle->update();
    Resize();
}

// Draws in coordinates that start at the control's outer corner, so it has to run before the
// origin is moved to the client area. The top and bottom strips take the full width and the side
// strips fit between them, so the corners are filled once.
void TWinControl::PaintNonClient(HDC DC) {
    const TRect b = NonClientBorder();
    TLogBrush brush;
    brush.lbColor = ColorToRGB(FColor);
    DC->FillRect(TRect(0, 0, FWidth, b.Top), brush);
    DC->FillRect(TRect(0, FHeight - b.Bottom, FWidth, FHeight), brush);
    DC->FillRect(TRect(0, b.Top, b.Left, FHeight - b.Bottom), brush);
    DC->FillRect(TRect(FWidth - b.Right, b.Top, FWidth, FHeight - b.Bottom), brush);
    if (ClientEdge()) {
        TRect r(0, 0, FWidth, FHeight);
        DrawEdge(DC, r, EDGE_SUNKEN, BF_RECT);
    }
}

void TWinControl::PaintHandler(QEvent* Event) {
    TPainterDC dc(FHandle);
    // As a window's paint begins, its device context is clipped to the part to be painted again,
    // so a control skips what lies outside it (a scrolled window paints only what it uncovered).
    if (Event && Event->type() == QEvent::Paint)
        dc.IntersectClipRect(TRect::FromQRect(static_cast<QPaintEvent*>(Event)->region().boundingRect()));
    TLogBrush b;
    b.lbColor = ColorToRGB(FColor);
    const TRect nc = NonClientBorder();
    const bool framed = nc.Left || nc.Top || nc.Right || nc.Bottom;
    if (framed) {
        // The frame first, then the client area inside it, which cannot paint over it.
        const int saved = dc.SaveDC();
        PaintNonClient(&dc);
        dc.RestoreDC(saved);
        dc.IntersectClipRect(TRect(nc.Left, nc.Top, FWidth - nc.Right, FHeight - nc.Bottom));
    }
    TPoint o = ClientOffset();
    if (o.X != 0 || o.Y != 0) {
        // The band above the client area (under a form's menu bar) is the window's as well.
        if (!framed) dc.FillRect(TRect(0, 0, FHandle->width(), o.Y), b);
        // From here on (0, 0) is the corner of the client area, which the fill below and the
        // painting methods rely on.
        dc.SetViewportOrg(o);
    }
    // A csOpaque control covers its whole area itself; filling it first would be wasted and could
    // flicker.
    if (!FControlStyle.Contains(csOpaque)) dc.FillRect(ClientRect(), b);
    // The painting runs the application's code, which may free this control (or its owner): the
    // window's paint ends there. Its widget waits for its deletion until the event is done.
    const TWeakRef<TWinControl> self(this);
    PaintWindow(&dc);
    if (self) PaintControls(&dc);
}

// Paints the control into any device context, with its outer corner at the current origin, and
// restores the context even after an exception. It draws the control and its children without
// widgets; PaintControls leaves windowed children out.
void TWinControl::PaintTo(HDC DC) {
    int saved = DC->SaveDC();
    try {
        TLogBrush b;
        b.lbColor = ColorToRGB(FColor);
        DC->FillRect(TRect(0, 0, FWidth, FHeight), b);
        const TRect nc = NonClientBorder();
        if (nc.Left || nc.Top || nc.Right || nc.Bottom) {
            const int inner = DC->SaveDC();
            PaintNonClient(DC);
            DC->RestoreDC(inner);
            DC->IntersectClipRect(TRect(nc.Left, nc.Top, FWidth - nc.Right, FHeight - nc.Bottom));
            const TPoint vo = DC->ViewportOrg();
            // Added to the origin already set, not put in its place: with the origin at (50, 50)
            // and a frame of 2, the client area starts at (52, 52).
            DC->SetViewportOrg(TPoint(vo.X + nc.Left, vo.Y + nc.Top));
        }
        // As on screen: a paint handler that frees the control ends the picture there.
        const TWeakRef<TWinControl> self(this);
        PaintWindow(DC);
        if (self) PaintControls(DC);
    } catch (...) {
        DC->RestoreDC(saved);
        throw;
    }
    DC->RestoreDC(saved);
}

void TWinControl::PaintControls(HDC DC) {
    // A control's painting may free this control, the control itself or another one still to be
    // painted: each is painted only while it is still one of this control's.
    const TWeakRef<TWinControl> self(this);
    for (TControl* c : std::vector<TControl*>(FControls)) {
        if (!self) return;
        if (std::find(FControls.begin(), FControls.end(), c) == FControls.end()) continue;
        // Children with widgets are skipped, as Qt sends those paint events of their own.
        auto* g = dynamic_cast<TGraphicControl*>(c);
        if (!g || !g->Visible() || g->Width() <= 0 || g->Height() <= 0) continue;
        // Saves running Paint for children wholly outside the part to be painted.
        if (!DC->RectVisible(g->BoundsRect())) continue;
        int saved = DC->SaveDC();
        TPoint vo = DC->ViewportOrg();
        // The child then draws from its own (0, 0), and the clip, given in those same coordinates,
        // keeps it inside its bounds. Saving and restoring around each child stops this from
        // adding up for the next one.
        DC->SetViewportOrg(TPoint(vo.X + g->Left(), vo.Y + g->Top()));
        DC->IntersectClipRect(TRect(0, 0, g->Width(), g->Height()));
        try {
            g->PaintTo(DC);
        } catch (...) {
            DC->RestoreDC(saved);
            throw;
        }
        DC->RestoreDC(saved);
    }
}

// ================================================================================================
// TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(New<TCanvas>()) {}
TCustomControl::~TCustomControl() = default;

// Paint draws through FCanvas, which is tied to the device context only for the length of the
// call. PaintHandler's context is a local object, so the canvas must not keep a pointer to it,
// whether Paint returns or raises.
void TCustomControl::PaintWindow(HDC DC) {
    FCanvas->Lock();
    FCanvas->SetHandle(DC);
    // Paint runs the application's code, which may free this control, its canvas with it.
    const TWeakRef<TCustomControl> self(this);
    try {
        Paint();
    } catch (...) {
        if (self) {
            FCanvas->SetHandle(nullptr);
            FCanvas->Unlock();
        }
        throw;
    }
    if (!self) return;
    FCanvas->SetHandle(nullptr);
    FCanvas->Unlock();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TBaseDragControlObject::~TBaseDragControlObject() = default;

// Out of line: each class's vtable and typeinfo have their home in this library.
THostLink::~THostLink() = default;

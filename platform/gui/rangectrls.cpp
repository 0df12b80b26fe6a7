/*
 * Puts scroll bar, track bar, up-down and date picker controls over Qt widgets; the up-down paints
 * itself. The control's fields hold the state: UpdateWidget copies them into the widget with
 * FSyncing raised, so handlers that test it ignore the echo. User actions travel the other way,
 * from Qt signals through GuardedCall into the fields and on to the On... handlers. Such a handler
 * may free the control or its window, hence the weak references and repeated FHandle tests. The
 * date picker also keeps a typing layer of its own, which holds impossible dates until they become
 * valid or are refused.
 */
#include "platform/gui/rangectrls.h"
#include "platform/gui/qthost.h"

#include "platform/gui/dialogs.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/forms.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QValidator>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QScrollBar>
#include <QSlider>

#include <algorithm>
#include <cmath>

// ================================================================================================
// TScrollBar

TScrollBar::TScrollBar(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle = {csFramed, csDoubleClicks, csOpaque};
    FWidth = 121;
    FHeight = GetSystemMetrics(SM_CYHSCROLL);
    FTabStop = true;
}

// The cast is unchecked and rests on CreateWidget making a QScrollBar. It yields null while there
// is no window.
QScrollBar* TScrollBar::Bar() const { return static_cast<QScrollBar*>(FHandle); }

// The orientation is given to Qt here and UpdateWidget does not touch it, so SetKind has to
// recreate the window.
QWidget* TScrollBar::CreateWidget(QWidget* ParentWidget) {
    return new TQtHost<QScrollBar>(this, FKind == sbHorizontal ? Qt::Horizontal : Qt::Vertical, ParentWidget);
}

// The highest position at which a whole page still fits. With FMin 0, FMax 99 and FPageSize 10 it
// is 90, showing 90 to 99; without a page size it is FMax. The std::max keeps the result from
// falling below FMin, so it can serve as the upper bound of std::clamp.
int TScrollBar::MaxPosition() const { return FPageSize > 0 ? std::max(FMin, FMax - FPageSize + 1) : FMax; }

void TScrollBar::UpdateWidget() {
    if (!FHandle) return;
    // A counter rather than a flag, so nested updates do not end the outer one early.
    ++FSyncing;
    QScrollBar* b = Bar();
    // The range goes in before the value: Qt cuts setValue to the range in force, and an old range
    // would spoil the new position.
    b->setRange(FMin, MaxPosition());
    b->setSingleStep(std::max(1, FSmallChange));
    // The thumb covers PageSize positions (Qt sizes it by the page step).
    b->setPageStep(std::max(1, FPageSize > 0 ? FPageSize : FLargeChange));
    b->setValue(FPosition);
    --FSyncing;
}

// Listens to actionTriggered rather than valueChanged, because the action tells a line step from a
// page step or a drag, which the scroll code has to report.
void TScrollBar::InitWidget() {
    QScrollBar* b = Bar();
    UpdateWidget();
    TWinControl::InitWidget();
    // Qt emits this after moving the slider position but before taking it over as the value, so a
    // position written back here replaces the one Qt computed.
    QObject::connect(b, &QAbstractSlider::actionTriggered, b, [this, b](int Action) {
        if (FSyncing) return;
        const TWeakRef<TScrollBar> alive(this);
        GuardedCall(this, [this, b, Action] {
            TScrollCode code;
            switch (Action) {
            // Add means towards the maximum and becomes a Down code, for horizontal bars too.
            case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
            case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
            case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
            case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
            case QAbstractSlider::SliderToMinimum: code = scTop; break;
            case QAbstractSlider::SliderToMaximum: code = scBottom; break;
            case QAbstractSlider::SliderMove: code = scTrack; break;
            default: return;
            }
            // The scroll's handler may free the bar (a window closed by it): the action ends there.
            const TWeakRef<TScrollBar> self(this);
            // The slider position counts only for scTrack here; for the steps DoScroll works out
            // the target from FSmallChange and FLargeChange.
            DoScroll(code, b->sliderPosition());
            if (!self) return;
            // Key actions end at once; mouse actions when the button is released.
            if (code != scTrack && QApplication::mouseButtons() == Qt::NoButton) DoScroll(scEndScroll);
        });
        // Nothing of the control may be read until this test has passed. The next one covers a
        // handler that recreated the window, where b is no longer the current widget.
        if (!alive) return;
        // Our position wins over the one Qt computed.
        if (FHandle == b) {
            ++FSyncing;
            b->setSliderPosition(FPosition);
            --FSyncing;
        }
    });
    // Letting go of the thumb reports the final place as scPosition and then closes the scroll
    // with scEndScroll, unless the first handler freed the bar.
    QObject::connect(b, &QAbstractSlider::sliderReleased, b, [this, b] {
        GuardedCall(this, [this, b] {
            const TWeakRef<TScrollBar> self(this);
            DoScroll(scPosition, b->sliderPosition());
            if (self) DoScroll(scEndScroll);
        });
    });
}

// Sends scEndScroll when a press on an arrow or on the page area ends. If the thumb is still held
// at this point, the sliderReleased handler sends it instead. The event type is read beforehand
// and the control tested afterwards, since the inherited call can run handlers that free the bar.
bool TScrollBar::HostEvent(QEvent* Event) {
    const bool release = Event->type() == QEvent::MouseButtonRelease;
    const TWeakRef<TScrollBar> self(this);
    bool r = TWinControl::HostEvent(Event);
    if (release && self && FHandle && !Bar()->isSliderDown()) DoScroll(scEndScroll);
    return r;
}

void TScrollBar::SetKind(TScrollBarKind Value) {
    if (FKind == Value) return;
    FKind = Value;
    // Width and height change places: a bar of 121 by 17 becomes 17 by 121. While the component is
    // loading its bounds are left alone.
    if (!ComponentState().Contains(csLoading)) SetBounds(FLeft, FTop, FHeight, FWidth);
    RecreateWnd();
}

// Sets limits and position in one step. Limits that cannot hold a page are refused before a field
// changes: with FPageSize 10, 0 to 8 has nine positions and throws, 0 to 9 passes. The position is
// not refused but clamped.
void TScrollBar::SetParams(int APosition, int AMin, int AMax) {
    if (AMax < AMin || AMax - AMin + 1 < FPageSize)
        throw EInvalidOperation(QStringLiteral("Scroll bar property out of range"));
    // Unchanged parameters leave the widget alone: a grid sets its bars on every move.
    const bool ranged = AMin != FMin || AMax != FMax;
    // The limits must be stored before the clamp below, because MaxPosition reads them.
    FMin = AMin;
    FMax = AMax;
    APosition = std::clamp(APosition, FMin, MaxPosition());
    const bool moved = APosition != FPosition;
    FPosition = APosition;
    // (The widget's own thumb may stand elsewhere: a drag that the scroll handler refused.)
    if (moved || ranged || (FHandle && Bar()->value() != FPosition)) UpdateWidget();
    // Comes last, when fields and widget agree: the handler may read the bar, set it again or free
    // it.
    if (moved) Change();
}

// A larger page lowers MaxPosition and can pull the position along. With range 0 to 99 and
// position 95, a page of 10 moves it to 90, and only such a move raises Change.
void TScrollBar::SetPageSize(int Value) {
    if (Value == FPageSize) return;
    if (Value < 0 || Value > FMax - FMin + 1) throw EInvalidOperation(QStringLiteral("Scroll bar property out of range"));
    FPageSize = Value;
    const int pos = std::clamp(FPosition, FMin, MaxPosition());
    const bool moved = pos != FPosition;
    FPosition = pos;
    UpdateWidget();
    if (moved) Change();
}

// Turns a scroll code into a proposed position, lets OnScroll alter it, then stores it. At
// position 5 with FLargeChange 10 and FMin 0, scPageUp proposes -5, which is clamped to 0 before
// the handler sees it. scEndScroll proposes the present position. TrackPos is used for scPosition
// and scTrack.
void TScrollBar::DoScroll(TScrollCode Code, int TrackPos) {
    int pos = FPosition;
    switch (Code) {
    case scLineUp: pos -= FSmallChange; break;
    case scLineDown: pos += FSmallChange; break;
    case scPageUp: pos -= FLargeChange; break;
    case scPageDown: pos += FLargeChange; break;
    case scPosition:
    case scTrack: pos = TrackPos; break;
    case scTop: pos = FMin; break;
    case scBottom: pos = MaxPosition(); break;
    case scEndScroll: break;
    }
    pos = std::clamp(pos, FMin, MaxPosition());
    // The scroll's handler may free the bar (a window closed by it): the step ends there.
    const TWeakRef<TScrollBar> self(this);
    // Scroll takes pos by reference, so what the handler leaves in it is what SetPosition gets. A
    // handler refuses a move by putting the old position back.
    Scroll(Code, pos);
    if (self) SetPosition(pos);
}

void TScrollBar::Scroll(TScrollCode ScrollCode, int& ScrollPos) {
    if (OnScroll) OnScroll(this, ScrollCode, ScrollPos);
}

void TScrollBar::Change() {
    if (OnChange) OnChange(this);
}

// ================================================================================================
// TTrackBar

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner) {
    FWidth = 150;
    FHeight = 45;
    FTabStop = true;
}

QSlider* TTrackBar::Slider() const { return static_cast<QSlider*>(FHandle); }

QWidget* TTrackBar::CreateWidget(QWidget* ParentWidget) { return new TQtHost<QSlider>(this, ParentWidget); }

// Sets the orientation too, unlike the scroll bar's version, so SetOrientation gets by without
// recreating the window.
void TTrackBar::UpdateWidget() {
    if (!FHandle) return;
    ++FSyncing;
    QSlider* s = Slider();
    s->setOrientation(FOrientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
    // A vertical track bar has its minimum at the top.
    s->setInvertedAppearance(FOrientation == trVertical);
    // Range before value again, or the slider would cut FPosition to the old limits.
    s->setRange(FMin, FMax);
    s->setSingleStep(FLineSize);
    s->setPageStep(FPageSize);
    s->setTickInterval(FFrequency);
    // Qt gives TicksBelow and TicksRight one value, and TicksAbove and TicksLeft another, so this
    // mapping serves both orientations.
    QSlider::TickPosition tp = QSlider::NoTicks;
    if (FTickStyle != tsNone) {
        switch (FTickMarks) {
        case tmBottomRight: tp = QSlider::TicksBelow; break;
        case tmTopLeft: tp = QSlider::TicksAbove; break;
        case tmBoth: tp = QSlider::TicksBothSides; break;
        }
    }
    s->setTickPosition(tp);
    s->setValue(FPosition);
    --FSyncing;
}

void TTrackBar::InitWidget() {
    UpdateWidget();
    TWinControl::InitWidget();
    QSlider* s = Slider();
    // The slider already stands at V, so only the field follows and the widget is not updated
    // again. FSyncing filters out the changes that UpdateWidget makes itself.
    QObject::connect(s, &QSlider::valueChanged, s, [this](int V) {
        if (FSyncing || V == FPosition) return;
        GuardedCall(this, [this, V] {
            FPosition = V;
            Changed();
        });
    });
}

// A minimum above the maximum takes the maximum along: 20 against 10 makes both 20. UpdateWidget
// has to be called here, since SetPosition returns early when the position is still in range. When
// it is not, SetPosition brings the field in and raises OnChange.
void TTrackBar::SetMin(int Value) {
    FMin = Value;
    if (FMax < FMin) FMax = FMin;
    UpdateWidget();
    SetPosition(FPosition);
}

void TTrackBar::SetMax(int Value) {
    FMax = Value;
    if (FMin > FMax) FMin = FMax;
    UpdateWidget();
    SetPosition(FPosition);
}

// Clamps instead of throwing. OnChange is raised for a set from the program as well as for a
// user's move, but not when the clamped value equals the present one.
void TTrackBar::SetPosition(int Value) {
    Value = std::clamp(Value, FMin, FMax);
    if (Value == FPosition) return;
    FPosition = Value;
    UpdateWidget();
    Changed();
}

void TTrackBar::SetFrequency(int Value) { FFrequency = Value; UpdateWidget(); }
void TTrackBar::SetLineSize(int Value) { FLineSize = Value; UpdateWidget(); }
void TTrackBar::SetPageSize(int Value) { FPageSize = Value; UpdateWidget(); }
void TTrackBar::SetTickStyle(TTickStyle Value) { FTickStyle = Value; UpdateWidget(); }
void TTrackBar::SetTickMarks(TTickMark Value) { FTickMarks = Value; UpdateWidget(); }

void TTrackBar::SetOrientation(TTrackBarOrientation Value) {
    if (FOrientation == Value) return;
    FOrientation = Value;
    if (!ComponentState().Contains(csLoading)) SetBounds(FLeft, FTop, FHeight, FWidth);
    UpdateWidget();
}

void TTrackBar::Changed() {
    if (OnChange) OnChange(this);
}

// ================================================================================================
// TUpDown

namespace {
// Inserts separators from the right, so the indexes still to come stay valid: 1234567 gets one at
// 4 and one at 1, giving 1,234,567 with a comma. Widening to long long before std::abs keeps the
// lowest int, which has no positive int counterpart, from overflowing.
String GroupThousands(int Value) {
    String digits = QString::number(std::abs(static_cast<long long>(Value)));
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, FormatSettings.ThousandSeparator);
    return Value < 0 ? u'-' + digits : digits;
}
}  // namespace

TUpDown::TUpDown(TComponent* AOwner) : TCustomControl(AOwner) {
    FControlStyle = {csCaptureMouse, csOpaque};
    FWidth = GetSystemMetrics(SM_CXVSCROLL);
    // Room for two arrow buttons, one above the other.
    FHeight = GetSystemMetrics(SM_CYVSCROLL) * 2;
    FColor = clBtnFace;
    FParentColor = false;
}

// Drops the pointer when the associate is destroyed; SetAssociate asks for this call with
// FreeNotification. Without it UpdateAssociate would write to a dead control.
void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FAssociate) FAssociate = nullptr;
}

// Ties the up-down to the control that shows its number. The up-down itself, a control that
// contains it, and a form are refused, as is a control that a sibling up-down already has. The
// checks throw before FAssociate changes, so the old link survives a refusal. Null just ends the
// link.
void TUpDown::SetAssociate(TWinControl* Value) {
    if (Value == FAssociate) return;
    if (Value) {
        if (Value == this || Value->ContainsControl(this) || Value->Is<TCustomForm>())
            throw EInvalidOperation(QStringLiteral("Cannot associate an up-down with '%1'").arg(Value->Name()));
        if (FParent)
            for (int i = 0; i < FParent->ControlCount(); ++i) {
                auto* other = dynamic_cast<TUpDown*>(FParent->Controls(i));
                if (other && other != this && other->Associate() == Value)
                    throw Exception(QStringLiteral("'%1' is already associated with '%2'").arg(Value->Name(), other->Name()));
            }
    }
    FAssociate = Value;
    if (!Value) return;
    Value->FreeNotification(this);
    PlaceBeside();
    UpdateAssociate();
}

// Takes the up-down's width out of the associate, so the pair fills the associate's old place.
// With the associate at 10, 100 wide, and an up-down 17 wide: on the right the associate shrinks
// to 83 and the up-down goes to 93; on the left the up-down goes to 10 and the associate to 27.
// Each call narrows the associate again.
void TUpDown::PlaceBeside() {
    if (!FAssociate || FOrientation != udVertical) return;
    TWinControl* a = FAssociate;
    int w = FWidth;
    if (FAlignButton == udRight) {
        // Must precede the next line, which reads the new width to find the associate's right
        // edge.
        a->SetWidth(a->Width() - w);
        SetBounds(a->Left() + a->Width(), a->Top(), w, a->Height());
    } else {
        SetBounds(a->Left(), a->Top(), w, a->Height());
        a->SetBounds(a->Left() + w, a->Top(), a->Width() - w, a->Height());
    }
}

void TUpDown::UpdateAssociate() {
    if (!FAssociate) return;
    FAssociate->SetText(FThousands ? GroupThousands(FPosition) : IntToStr(FPosition));
}

// Takes over what the user typed into the associate. Thousand separators, spaces and no-break
// spaces are removed first, so "1 234" reads as 1234. Text that is no number leaves FPosition as
// it was, and a number outside the limits is clamped; the text itself is not rewritten here.
void TUpDown::ReadAssociate() {
    if (!FAssociate) return;
    String t = FAssociate->Text();
    t.remove(FormatSettings.ThousandSeparator);
    t.remove(u' ');
    t.remove(QChar(0x00A0));
    int v;
    if (TryStrToInt(t, v)) FPosition = std::clamp(v, FMin, FMax);
}

int TUpDown::Position() const {
    // The getter changes FPosition on purpose: the associate's text may have been edited since the
    // last read, and nothing here listens for that.
    const_cast<TUpDown*>(this)->ReadAssociate();
    return FPosition;
}

// Writes the associate's text too, but asks neither OnChanging nor OnChangingEx and does not raise
// OnClick; those belong to button clicks.
void TUpDown::SetPosition(int Value) {
    FPosition = std::clamp(Value, FMin, FMax);
    UpdateAssociate();
}

void TUpDown::SetMin(int Value) {
    FMin = Value;
    if (FPosition < FMin) SetPosition(FMin);
    Invalidate();
}

void TUpDown::SetMax(int Value) {
    FMax = Value;
    if (FPosition > FMax) SetPosition(FMax);
    Invalidate();
}

void TUpDown::SetThousands(bool Value) {
    FThousands = Value;
    UpdateAssociate();
}

void TUpDown::SetAlignButton(TUDAlignButton Value) { FAlignButton = Value; }

void TUpDown::SetOrientation(TUDOrientation Value) {
    if (FOrientation == Value) return;
    FOrientation = Value;
    SetBounds(FLeft, FTop, FHeight, FWidth);
    Invalidate();
}

// Without handlers the change is allowed. Both handlers work on the same variable, OnChangingEx
// second, so it has the last word.
bool TUpDown::CanChange(int NewValue, TUpDownDirection Direction) {
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (OnChangingEx) OnChangingEx(this, allow, static_cast<SmallInt>(NewValue), Direction);
    return allow;
}

// One step of a button: read the typed text, compute, ask, store, show, report. With FMax 100,
// FIncrement 10 and position 95, btNext gives 105, which becomes FMin when FWrap is set and 100
// otherwise. A refusal by CanChange keeps the position just read from the associate.
void TUpDown::DoButtonClick(TUDBtnType Button) {
    ReadAssociate();
    // Computed in long long so that a step near the limits of int cannot overflow before it is
    // compared.
    long long nv = static_cast<long long>(FPosition) + (Button == btNext ? FIncrement : -FIncrement);
    if (nv > FMax) nv = FWrap ? FMin : FMax;
    if (nv < FMin) nv = FWrap ? FMax : FMin;
    if (!CanChange(static_cast<int>(nv), Button == btNext ? updUp : updDown)) return;
    FPosition = static_cast<int>(nv);
    UpdateAssociate();
    ClickButton(Button);
}

void TUpDown::ClickButton(TUDBtnType Button) {
    if (OnClick) OnClick(this, Button);
}

void TUpDown::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !FEnabled) return;
    TUDBtnType b;
    // The upper half counts up in a vertical control, the right half in a horizontal one. Paint
    // splits the area the same way, and the two must stay in step.
    if (FOrientation == udVertical) b = Y < FHeight / 2 ? btNext : btPrev;
    else b = X < FWidth / 2 ? btPrev : btNext;
    FPressed = b;
    Invalidate();
    DoButtonClick(b);
}

void TUpDown::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // -1 means that neither half is pressed; Paint compares the field with btNext and btPrev to
    // draw a button pushed.
    FPressed = -1;
    Invalidate();
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TUpDown::Paint() {
    HDC dc = Canvas()->Handle();
    TRect r1, r2;  // first: up or left; second: down or right
    // k1 and k2 are the arrow shapes, p1 and p2 the button each half stands for, so that the
    // pushed look follows FPressed in both orientations.
    unsigned k1, k2;
    int p1, p2;
    if (FOrientation == udVertical) {
        r1 = TRect(0, 0, FWidth, FHeight / 2);
        r2 = TRect(0, FHeight / 2, FWidth, FHeight);
        k1 = DFCS_SCROLLUP;
        k2 = DFCS_SCROLLDOWN;
        p1 = btNext;
        p2 = btPrev;
    } else {
        r1 = TRect(0, 0, FWidth / 2, FHeight);
        r2 = TRect(FWidth / 2, 0, FWidth, FHeight);
        k1 = DFCS_SCROLLLEFT;
        k2 = DFCS_SCROLLRIGHT;
        p1 = btPrev;
        p2 = btNext;
    }
    unsigned dis = FEnabled ? 0 : DFCS_INACTIVE;
    DrawFrameControl(dc, r1, DFC_SCROLL, k1 | dis | (FPressed == p1 ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, r2, DFC_SCROLL, k2 | dis | (FPressed == p2 ? DFCS_PUSHED : 0));
}

// ================================================================================================
// TDateTimePicker

namespace {
// The edit with its inner line edit reachable (for the check box margin).
class TPickerHost : public TQtHost<QDateTimeEdit> {
public:
    TPickerHost(TWinControl* C, QWidget* Parent) : TQtHost<QDateTimeEdit>(C, Parent) {}
    // lineEdit() is protected in Qt, so a subclass is needed to reach it. Code that casts the
    // handle to TPickerHost relies on CreateWidget making one.
    QLineEdit* Line() const { return lineEdit(); }
    // Opens the calendar as a press on the drop-down arrow does.
    void OpenCalendar() {
        QStyleOptionComboBox opt;
        opt.initFrom(this);
        // With an editable combo box the style reports the arrow as a rectangle of its own, whose
        // centre is the point to press.
        opt.editable = true;
        opt.subControls = QStyle::SC_All;
        const QPointF at = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // Calls Qt's handler directly, past event(), so the control does not see this made-up
        // press as a mouse event.
        QDateTimeEdit::mousePressEvent(&press);
    }
};
}  // namespace

// Watches the calendar's popup window: shown is the drop-down, hidden the close-up.
class TPickerPopupWatch : public QObject {
public:
    ~TPickerPopupWatch() override;
    TPickerPopupWatch(QObject* Parent, TDateTimePicker* P) : QObject(Parent), FPicker(P) {}
    TDateTimePicker* FPicker;

protected:
    // The parent is the edit. Once its link has no control, FPicker must not be used, and the
    // popup's events just pass through. FDroppedDown lets a show and the hide after it be reported
    // once each, and it is set before the handler runs, so the handler sees the new state.
    bool eventFilter(QObject* W, QEvent* E) override {
        auto* link = HostLink(static_cast<QWidget*>(parent()));
        if (!link || !link->Control) return QObject::eventFilter(W, E);
        if (E->type() == QEvent::Show && !FPicker->FDroppedDown) {
            FPicker->FDroppedDown = true;
            FPicker->DropTyping();
            GuardedCall(FPicker, [this] { FPicker->DropDown(); });
        } else if (E->type() == QEvent::Hide && FPicker->FDroppedDown) {
            FPicker->FDroppedDown = false;
            // The pick has been taken over by now (the calendar sets the date before closing).
            GuardedCall(FPicker, [this] { FPicker->CloseUp(); });
        }
        return QObject::eventFilter(W, E);
    }
};
TPickerPopupWatch::~TPickerPopupWatch() = default;

TDateTimePicker::TDateTimePicker(TComponent* AOwner) : TWinControl(AOwner) {
    FWidth = 186;
    FHeight = 21;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    FDateTime = Now();
}

QDateTimeEdit* TDateTimePicker::Edit() const { return static_cast<QDateTimeEdit*>(FHandle); }

QWidget* TDateTimePicker::CreateWidget(QWidget* ParentWidget) { return new TPickerHost(this, ParentWidget); }

// Translates a format mask in the style of FormatSettings into Qt's. The main trap is m: it means
// months, but minutes after an hour, where Qt has M and m. With a dot as date separator
// "dd/mm/yyyy" becomes "dd.MM.yyyy", while "hh:mm" keeps its mm. Runs are matched without regard
// to case and cut to the longest form Qt knows.
String TDateTimePicker::QtDisplayFormat(const String& Format) {
    String out;
    bool afterHour = false;
    for (int i = 0; i < Format.size();) {
        Char c = Format[i];
        Char lc = c.toLower();
        int n = 1;
        while (i + n < Format.size() && Format[i + n].toLower() == lc && lc != u'\'' && lc != u'"') ++n;
        if (c == u'\'' || c == u'"') {
            // Quoted text is copied with Qt's single quotes, whichever kind the mask used. A quote
            // that is not closed runs to the end of the mask.
            int j = static_cast<int>(Format.indexOf(c, i + 1));
            if (j < 0) j = static_cast<int>(Format.size());
            out += u'\'' + Format.mid(i + 1, j - i - 1) + u'\'';
            i = j + 1;
            continue;
        }
        if (lc == u'd') out += String(std::min(n, 4), u'd');
        else if (lc == u'm') out += afterHour ? String(std::min(n, 2), u'm') : String(std::min(n, 4), u'M');
        else if (lc == u'y') out += n <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        else if (lc == u'h') out += String(std::min(n, 2), u'h');
        else if (lc == u'n') out += String(std::min(n, 2), u'm');
        else if (lc == u's') out += String(std::min(n, 2), u's');
        else if (lc == u'z') out += n >= 3 ? QStringLiteral("zzz") : QStringLiteral("z");
        else if (c == u'/') out += FormatSettings.DateSeparator;
        else if (c == u':') out += FormatSettings.TimeSeparator;
        else if (c.isLetter()) out += u'\'' + String(n, c) + u'\'';
        else out += String(n, c);
        // Separators leave the flag alone, so in "hh:mm" it survives the colon. Another letter,
        // such as s or d, ends it, and a later m is a month again.
        if (lc == u'h') afterHour = true;
        else if (lc != u'm' && c.isLetter()) afterHour = false;
        i += n;
    }
    return out;
}

// Shows FDateTime in the edit and discards half-typed input. Because FSyncing is raised, setting a
// date from the program does not raise OnChange.
void TDateTimePicker::UpdateWidget() {
    if (!FHandle) return;
    DropTyping();
    ++FSyncing;
    QDateTimeEdit* e = Edit();
    QDateTime q = DateTimeToQDateTime(FDateTime);
    // A limit of 0 means none, and the widest range stands in. The limits go in before the date,
    // because Qt moves a date that lies outside them.
    e->setMinimumDate(FMinDate != 0 ? DateTimeToQDateTime(FMinDate).date() : QDate(100, 1, 1));
    e->setMaximumDate(FMaxDate != 0 ? DateTimeToQDateTime(FMaxDate).date() : QDate(9999, 12, 31));
    e->setDate(q.date());
    e->setTime(q.time());
    --FSyncing;
}

// Kind, format, date mode and check box are applied here and not in UpdateWidget, which is why
// their setters recreate the window.
void TDateTimePicker::InitWidget() {
    QDateTimeEdit* e = Edit();
    ++FSyncing;
    e->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    e->setCalendarPopup(FKind == dtkDate && FDateMode == dmComboBox);
    String fmt = FKind == dtkTime ? FormatSettings.LongTimeFormat
                                  : (FDateFormat == dfShort ? FormatSettings.ShortDateFormat : FormatSettings.LongDateFormat);
    e->setDisplayFormat(QtDisplayFormat(fmt));
    --FSyncing;
    UpdateWidget();
    if (FShowCheckbox) {
        auto* box = new QCheckBox(e);
        box->setChecked(FChecked);
        // Centred vertically: at a height of 21 the box starts at 2. The text margin below moves
        // the date clear of it.
        box->setGeometry(3, std::max(0, (FHeight - 16) / 2), 16, 16);
        static_cast<TPickerHost*>(e)->Line()->setTextMargins(18, 0, 0, 0);
        QObject::connect(box, &QCheckBox::toggled, e, [this](bool On) {
            if (FSyncing) return;
            GuardedCall(this, [this, On] {
                FChecked = On;
                Change();
            });
        });
    }
    TWinControl::InitWidget();
    // Qt has a calendar widget only with the popup switched on and a date section in the format,
    // so this follows both settings above. The watch is a child of the edit and goes with it.
    if (e->calendarPopup()) {
        QCalendarWidget* cal = e->calendarWidget();
        cal->setFirstDayOfWeek(Qt::Monday);
        cal->window()->installEventFilter(new TPickerPopupWatch(e, this));
    }
    QObject::connect(e, &QDateTimeEdit::dateTimeChanged, e, [this](const QDateTime&) {
        if (!FSyncing) GuardedCall(this, [this] { WidgetChanged(); });
    });
}

// Takes over the part that the picker shows and keeps the other from FDateTime: a date picker
// keeps the time of day, a time picker the day. The time is a fraction of a day, so noon, 43200000
// ms, is 0.5.
void TDateTimePicker::WidgetChanged() {
    QDateTimeEdit* e = Edit();
    TDateTime d = QDateToDateTime(e->date());
    TDateTime t = static_cast<double>(e->time().msecsSinceStartOfDay()) / MSecsPerDay;
    TDateTime v = FKind == dtkDate ? d + TimeOf(FDateTime) : DateOf(FDateTime) + t;
    // Before day zero the fraction is subtracted: day -2 with 0.25 is -2.25. Adding would give
    // -1.75, whose whole part is another day.
    if (d < 0) v = d - TimeOf(FDateTime);
    if (v == FDateTime) return;
    FDateTime = v;
    Change();
}

// Compares whole days, so a time on the last allowed day passes: with a maximum of 100, 100.9 is
// accepted and 101 is not.
void TDateTimePicker::CheckRange(TDateTime Value) const {
    double day = std::floor(Value);
    if (FMaxDate != 0 && day > std::floor(FMaxDate))
        throw EDateTimeError(QStringLiteral("Date exceeds maximum of %1").arg(DateToStr(FMaxDate)));
    if (FMinDate != 0 && day < std::floor(FMinDate))
        throw EDateTimeError(QStringLiteral("Date is less than minimum of %1").arg(DateToStr(FMinDate)));
}

// The range check throws before the field changes. SetDate and SetTime come through here too, each
// keeping the other half of the value.
void TDateTimePicker::SetDateTime(TDateTime Value) {
    CheckRange(Value);
    FDateTime = Value;
    UpdateWidget();
}

TDate TDateTimePicker::Date() const { return DateOf(FDateTime); }
void TDateTimePicker::SetDate(TDate Value) { SetDateTime(DateOf(Value) + TimeOf(FDateTime)); }
TTime TDateTimePicker::Time() const { return TimeOf(FDateTime); }
void TDateTimePicker::SetTime(TTime Value) { SetDateTime(DateOf(FDateTime) + TimeOf(Value)); }

void TDateTimePicker::SetKind(TDateTimeKind Value) {
    if (FKind == Value) return;
    FKind = Value;
    RecreateWnd();
}

void TDateTimePicker::SetDateFormat(TDTDateFormat Value) {
    if (FDateFormat == Value) return;
    FDateFormat = Value;
    RecreateWnd();
}

void TDateTimePicker::SetDateMode(TDTDateMode Value) {
    if (FDateMode == Value) return;
    FDateMode = Value;
    RecreateWnd();
}

// Zero removes the limit, and a minimum above the maximum throws. A date that is now too early
// moves to the new minimum with its time of day kept, without OnChange.
void TDateTimePicker::SetMinDate(TDate Value) {
    if (Value != 0 && FMaxDate != 0 && Value > FMaxDate)
        throw EDateTimeError(QStringLiteral("Date exceeds maximum of %1").arg(DateToStr(FMaxDate)));
    FMinDate = Value;
    if (Value != 0 && FDateTime < DateOf(Value)) FDateTime = DateOf(Value) + TimeOf(FDateTime);
    UpdateWidget();
}

void TDateTimePicker::SetMaxDate(TDate Value) {
    if (Value != 0 && FMinDate != 0 && Value < FMinDate)
        throw EDateTimeError(QStringLiteral("Date is less than minimum of %1").arg(DateToStr(FMinDate)));
    FMaxDate = Value;
    // Whole days are compared here too: 100.5 stays under a maximum of 100 instead of being seen
    // as past it.
    if (Value != 0 && std::floor(FDateTime) > std::floor(Value)) FDateTime = DateOf(Value) + TimeOf(FDateTime);
    UpdateWidget();
}

void TDateTimePicker::SetShowCheckbox(bool Value) {
    if (FShowCheckbox == Value) return;
    FShowCheckbox = Value;
    RecreateWnd();
}

// The field is set even when no check box is shown. FSyncing keeps the box's toggled signal from
// raising OnChange for a set from the program.
void TDateTimePicker::SetChecked(bool Value) {
    FChecked = Value;
    if (FHandle)
        if (auto* box = FHandle->findChild<QCheckBox*>()) {
            ++FSyncing;
            box->setChecked(Value);
            --FSyncing;
        }
}

void TDateTimePicker::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        // Claims the arrow keys for the picker, which uses them to step and change sections,
        // instead of leaving them to dialog navigation.
        Message.Result = DLGC_WANTARROWS;
        return;
    }
    TWinControl::Dispatch(Message);
}

// ---- typing a date section by section

namespace {
// Answers 31 for an impossible month, since typing can leave one there for a moment. A year below
// 1 is replaced by 2000, a leap year, so February then has 29 days.
int DaysInMonth(int Month, int Year) {
    if (Month < 1 || Month > 12) return 31;
    const QDate d(Year >= 1 ? Year : 2000, Month, 1);
    return d.isValid() ? d.daysInMonth() : 31;
}
}  // namespace

// Decides whether the picker's own typing applies: a short date made only of numeric day, month
// and year sections. Day or month names, and the time kind, are left to the Qt edit. The last test
// guarantees a section, which TypeKey needs for its clamp from 0 to the last index.
bool TDateTimePicker::TypesSections() const {
    if (FKind != dtkDate || FDateFormat != dfShort || !FHandle) return false;
    QDateTimeEdit* e = Edit();
    const String fmt = e->displayFormat();
    if (fmt.contains(QStringLiteral("ddd")) || fmt.contains(QStringLiteral("MMM"))) return false;
    for (int i = 0; i < e->sectionCount(); ++i) {
        const QDateTimeEdit::Section k = e->sectionAt(i);
        if (k != QDateTimeEdit::DaySection && k != QDateTimeEdit::MonthSection && k != QDateTimeEdit::YearSection) return false;
    }
    return e->sectionCount() > 0;
}

bool TDateTimePicker::HostEvent(QEvent* Event) {
    // Alt+Down, Alt+Up and F4 open the calendar (unless OnKeyDown took the key).
    if (Event->type() == QEvent::KeyPress && Edit()->calendarPopup() && !FDroppedDown) {
        auto* k = static_cast<QKeyEvent*>(Event);
        // Shift and the keypad flag are masked out, so they do not keep these keys from opening
        // the calendar.
        const Qt::KeyboardModifiers mods = k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if ((k->key() == Qt::Key_F4 && mods == Qt::NoModifier) ||
            ((k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) && mods == Qt::AltModifier)) {
            // The control sees the key first and may consume it. True is returned either way, so
            // the edit does not act on the same key.
            if (!TWinControl::HostEvent(Event)) static_cast<TPickerHost*>(Edit())->OpenCalendar();
            return true;
        }
    }
    if (!TypesSections()) return TWinControl::HostEvent(Event);
    switch (Event->type()) {
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(Event);
        // Enter with a date that does not exist: refused here, the default button is not pressed
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && FTyping) {
            RefuseTyped();
            return true;
        }
        if (TWinControl::HostEvent(Event)) return true;
        return TypeKey(k);
    }
    case QEvent::KeyRelease:
        // the edit would read a date that does not exist back into one of its own
        if (TWinControl::HostEvent(Event)) return true;
        return FTyping;
    case QEvent::FocusOut:
        // before the edit reads its own text back
        if (FTyping) RefuseTyped();
        FDigits.clear();
        FRun = false;
        return TWinControl::HostEvent(Event);
    case QEvent::FocusIn:
        // Each focus begins a new run; StartTyping will note the date to go back to at the next
        // key.
        FDigits.clear();
        FRun = false;
        return TWinControl::HostEvent(Event);
    default: return TWinControl::HostEvent(Event);
    }
}

// Prepares the typing state before a key. A run lasts over several sections and remembers in
// FRunFrom the date it began with. The typed numbers are loaded from the edit, except while an
// impossible date is pending, which must not be overwritten. The section follows the cursor only
// when no digits are waiting.
void TDateTimePicker::StartTyping() {
    if (!FRun) {
        FRun = true;
        FRunFrom = Edit()->date().toJulianDay();
    }
    if (FTyping) return;
    const QDate d = Edit()->date();
    FTypedDay = d.day();
    FTypedMonth = d.month();
    FTypedYear = d.year();
    FYearPartial = false;
    if (FDigits.isEmpty()) FSection = std::max(0, Edit()->currentSectionIndex());
}

// Handles one key of section typing; true means the edit must not see it. Keys with Ctrl, Alt or
// Meta go to the edit.
bool TDateTimePicker::TypeKey(QKeyEvent* E) {
    if (E->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    QDateTimeEdit* e = Edit();
    const int key = E->key();
    const int last = e->sectionCount() - 1;
    StartTyping();
    FSection = std::clamp(FSection, 0, last);
    const QDateTimeEdit::Section kind = e->sectionAt(FSection);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        FDigits += QChar(u'0' + (key - Qt::Key_0));
        const int n = FDigits.toInt();
        bool done;
        if (kind == QDateTimeEdit::YearSection) {
            FTypedYear = n;
            // A year needs four digits. Until then FYearPartial keeps the date invalid, or "20"
            // would be taken as the year 20.
            done = FDigits.size() >= 4;
            FYearPartial = !done;
        } else {
            const int max = kind == QDateTimeEdit::DaySection ? 31 : 12;
            (kind == QDateTimeEdit::DaySection ? FTypedDay : FTypedMonth) = n;
            // A section is complete after two digits, or after one that no second digit could
            // follow: day 4 is done since 40 exceeds 31, day 3 waits; month 2 is done since 20
            // exceeds 12, month 1 waits.
            done = FDigits.size() >= 2 || n * 10 > max;
        }
        // Worked out before FSection moves on, because at the last section the index stays put and
        // would no longer tell.
        const bool lastDone = done && FSection == last;
        if (done) {
            FDigits.clear();
            FSection = std::min(FSection + 1, last);
        }
        Settle(lastDone);
        return true;
    }
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int step = key == Qt::Key_Up ? 1 : -1;
        // Stepping from a half-typed year would count from a number like 20, so the edit's own
        // year is put back first.
        if (FYearPartial) {
            FTypedYear = e->date().year();
            FYearPartial = false;
        }
        FDigits.clear();
        if (kind == QDateTimeEdit::DaySection) {
            const int days = DaysInMonth(FTypedMonth, FTypedYear);
            const int d = std::clamp(FTypedDay, 1, days);
            // The day wraps within its month and leaves the month alone: 31 January goes up to (30
            // + 1 + 31) % 31 + 1 = 1, and 1 goes down to 31.
            FTypedDay = (d - 1 + step + days) % days + 1;
        } else if (kind == QDateTimeEdit::MonthSection) {
            const int m = std::clamp(FTypedMonth, 1, 12);
            FTypedMonth = (m - 1 + step + 12) % 12 + 1;
            // A shorter month cuts the day: 31 January stepped up in 2024 gives 29 February.
            FTypedDay = std::clamp(FTypedDay, 1, DaysInMonth(FTypedMonth, FTypedYear));
        } else {
            const int y = FTypedYear + step;
            // The year does not wrap; at a limit the key is consumed without effect.
            if (y < e->minimumDate().year() || y > e->maximumDate().year()) return true;
            FTypedYear = y;
            FTypedDay = std::clamp(FTypedDay, 1, DaysInMonth(FTypedMonth, FTypedYear));
        }
        Settle(false);
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        FDigits.clear();
        FSection = std::clamp(FSection + (key == Qt::Key_Right ? 1 : -1), 0, last);
        Settle(false);
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        const int section = FSection;
        // Gives up the pending input as a whole instead of one digit: the edit's current date is
        // shown again, and the run ends.
        DropTyping();
        FSection = section;
        Settle(false);
        return true;
    }
    default: break;
    }
    const String text = E->text();
    if (text.isEmpty() || text[0] < QChar(32)) return false;  // Home, End, Escape … as the edit has them
    // a separator ends the section typed into; any other character is not part of a date
    if (!FDigits.isEmpty() && !text[0].isLetterOrNumber()) {
        FDigits.clear();
        const bool lastDone = FSection == last;
        FSection = std::min(FSection + 1, last);
        Settle(lastDone);
    }
    // Other characters are swallowed. In "25.12" the second digit already moved on to the month,
    // so the dot finds no digits waiting and must not skip a section.
    return true;
}

bool TDateTimePicker::TypedDateValid() const {
    if (FYearPartial || !QDate::isValid(FTypedYear, FTypedMonth, FTypedDay)) return false;
    const QDate d(FTypedYear, FTypedMonth, FTypedDay);
    return d >= Edit()->minimumDate() && d <= Edit()->maximumDate();
}

// Each accepted input ends here. A valid date goes to the edit at once; an invalid one is shown as
// typed, or refused when Last says that the final section is complete.
void TDateTimePicker::Settle(bool Last) {
    QDateTimeEdit* e = Edit();
    if (!TypedDateValid()) {
        if (Last) {
            RefuseTyped();
            return;
        }
        FTyping = true;
        ShowTyped();
        return;
    }
    const bool was = FTyping;
    // Cleared before setDate, whose signal runs OnChange; a handler that sets the date comes back
    // through DropTyping and must not find typing still pending.
    FTyping = false;
    // A completed date ends the run, so a later refusal goes back to this date and not to an older
    // one.
    if (Last) FRun = false;
    const QDate d(FTypedYear, FTypedMonth, FTypedDay);
    auto* line = static_cast<TPickerHost*>(e)->Line();
    if (was) {
        QPalette p = line->palette();
        p.setColor(QPalette::Text, e->palette().color(QPalette::Text));
        line->setPalette(p);
    }
    // A new date makes the edit rewrite its text. If the date is the one it already had, the text
    // left by ShowTyped has to be replaced by hand.
    if (e->date() != d) {
        e->setDate(d);  // the user's edit: OnChange through the edit's own signal
    } else if (was) {
        const QSignalBlocker block(line);
        line->setText(e->locale().toString(d, e->displayFormat()));
    }
    if (!FHandle) return;  // an OnChange handler may have taken the window away
    e->setCurrentSectionIndex(FSection);
    e->setSelectedSection(e->sectionAt(FSection));
}

// Writes the typed numbers in the edit's format, including dates Qt would not print. For
// "dd.MM.yyyy" with 31, 2 and 2024 it gives "31.02.2024", and with FSection 1 a start of 3 and a
// length of 2. Each run of d, M or y counts as one section, matching the edit's indexes. Null
// pointers skip the position.
String TDateTimePicker::TypedText(int* SectionStart, int* SectionLength) const {
    const String fmt = Edit()->displayFormat();
    String out;
    int section = 0;
    for (int i = 0; i < fmt.size();) {
        const QChar c = fmt[i];
        if (c == u'\'') {
            int j = static_cast<int>(fmt.indexOf(u'\'', i + 1));
            if (j < 0) j = static_cast<int>(fmt.size());
            out += fmt.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        int n = 1;
        while (i + n < fmt.size() && fmt[i + n] == c) ++n;
        String part;
        if (c == u'd') part = QString::number(FTypedDay).rightJustified(n >= 2 ? 2 : 1, u'0');
        else if (c == u'M') part = QString::number(FTypedMonth).rightJustified(n >= 2 ? 2 : 1, u'0');
        else if (c == u'y') {
            // A half-typed year appears as its digits, without padding, so "20" does not look like
            // 0020.
            if (FYearPartial) part = FDigits;
            else if (n >= 4) part = QString::number(FTypedYear).rightJustified(4, u'0');
            else part = QString::number(FTypedYear % 100).rightJustified(2, u'0');
        } else {
            out += String(n, c);
            i += n;
            continue;
        }
        if (section == FSection) {
            if (SectionStart) *SectionStart = static_cast<int>(out.size());
            if (SectionLength) *SectionLength = static_cast<int>(part.size());
        }
        out += part;
        ++section;
        i += n;
    }
    return out;
}

// Puts the typed text into the line edit in red and selects the current section, leaving the
// edit's own date untouched. Settle and DropTyping restore the colour.
void TDateTimePicker::ShowTyped() {
    auto* line = static_cast<TPickerHost*>(Edit())->Line();
    int start = 0, length = 0;
    const String text = TypedText(&start, &length);
    // the edit must neither read a half-typed date as its value nor mend it into one of its own
    const QSignalBlocker block(line);
    const QValidator* validator = line->validator();
    line->setValidator(nullptr);
    line->setText(text);
    line->setValidator(validator);
    QPalette p = line->palette();
    p.setColor(QPalette::Text, Qt::red);
    line->setPalette(p);
    line->setSelection(start, length);
}

// Forgets pending input and shows the edit's own date again. That date does not change, so no
// OnChange follows. When nothing invalid was shown, clearing the digits and the run is enough, as
// the text is already the edit's.
void TDateTimePicker::DropTyping() {
    FDigits.clear();
    FRun = false;
    if (!FTyping && !FYearPartial) return;
    FTyping = false;
    FYearPartial = false;
    if (!FHandle) return;
    QDateTimeEdit* e = Edit();
    auto* line = static_cast<TPickerHost*>(e)->Line();
    const QSignalBlocker block(line);
    QPalette p = line->palette();
    p.setColor(QPalette::Text, e->palette().color(QPalette::Text));
    line->setPalette(p);
    line->setText(e->locale().toString(e->date(), e->displayFormat()));
    const QDate d = e->date();
    FTypedDay = d.day();
    FTypedMonth = d.month();
    FTypedYear = d.year();
}

// Rejects the typed date and undoes the run. From 15.03.2024, typing 31 for the day is taken over
// as 31.03; month 02 then makes the date impossible, and Enter brings 15.03 back.
void TDateTimePicker::RefuseTyped() {
    // Text and run flag are saved first, because DropTyping resets both.
    const String typed = TypedText();
    const bool run = FRun;
    DropTyping();
    // the date from before the typing comes back (a change again when a part was taken meanwhile)
    if (run && FHandle && Edit()->date().toJulianDay() != FRunFrom) Edit()->setDate(QDate::fromJulianDay(FRunFrom));
    // Tested again because setDate can run an OnChange handler that takes the window away.
    if (FHandle) {
        Edit()->setCurrentSectionIndex(FSection);
        Edit()->setSelectedSection(Edit()->sectionAt(FSection));
    }
    // Shown last: the box can take the focus, and the FocusOut that follows finds FTyping already
    // cleared, so the date is not refused twice.
    MessageBox(nullptr, QStringLiteral("Неверная дата: %1").arg(typed), QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
}

void TDateTimePicker::Change() {
    if (OnChange) OnChange(this);
}

void TDateTimePicker::CloseUp() {
    if (OnCloseUp) OnCloseUp(this);
}

void TDateTimePicker::DropDown() {
    if (OnDropDown) OnDropDown(this);
}

SDELKA_EXCEPTION_DEFINE(EDateTimeError)

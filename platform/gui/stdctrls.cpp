/*
 * Implements the standard controls: a label and a panel that paint themselves, an edit, button,
 * check box and radio button that each drive a Qt widget, and a timer over QTimer. The
 * widget-based controls hold their properties in fields, so they can be set before a window
 * exists; CreateWidget makes the widget, and InitWidget copies the fields in and then connects the
 * signals, so that the initial values raise no events. Signals come back through GuardedCall to
 * Change or Click. Handlers may free the control, so what follows such a call must not touch the
 * control untested.
 */
#include "platform/gui/stdctrls.h"
#include "platform/gui/qthost.h"

#include "platform/gui/drawtext.h"
#include "platform/gui/listctrls.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <QTextLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QValidator>

#include <algorithm>

namespace {
// Timer callbacks running now (a timer freed inside one is deleted later).
int gTimerFiring = 0;

// A check or radio box answers a click anywhere in its window, also beside its caption: a press
// that focuses the box also selects it.
template <class Q>
class TWholeBoxButton : public TQtHost<Q> {
public:
    using TQtHost<Q>::TQtHost;

protected:
    // Qt asks this whether a press or release counts as a click; the full rectangle replaces the
    // area the style would give.
    bool hitButton(const QPoint& Pos) const override { return this->rect().contains(Pos); }
};
}  // namespace

// ================================================================================================
// TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    // csOpaque belongs to a label that fills its background; SetTransparent takes it out and puts
    // it back together with FTransparent.
    FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csReplicatable, csOpaque};
    FWidth = 65;
    FHeight = 17;
}

void TLabel::SetAutoSize(bool Value) {
    if (FAutoSize == Value) return;
    FAutoSize = Value;
    // Switching off leaves the present size, because AdjustBounds returns at once when FAutoSize
    // is false.
    AdjustBounds();
}

void TLabel::SetAlignment(TAlignment Value) {
    if (FAlignment == Value) return;
    FAlignment = Value;
    // Alignment moves the text but does not change its extent, so a repaint is enough.
    Invalidate();
}

void TLabel::SetLayout(TTextLayout Value) {
    if (FLayout == Value) return;
    FLayout = Value;
    Invalidate();
}

void TLabel::SetWordWrap(bool Value) {
    if (FWordWrap == Value) return;
    FWordWrap = Value;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetTransparent(bool Value) {
    if (FTransparent == Value) return;
    FTransparent = Value;
    if (Value) FControlStyle.Exclude(csOpaque);
    else FControlStyle.Include(csOpaque);
    Invalidate();
}

void TLabel::SetShowAccelChar(bool Value) {
    if (FShowAccelChar == Value) return;
    FShowAccelChar = Value;
    // Whether "&" is drawn or taken as a prefix changes the text's width, so the label is measured
    // again.
    AdjustBounds();
    Invalidate();
}

void TLabel::SetFocusControl(TWinControl* Value) {
    FFocusControl = Value;
    // Asks the other control to report its destruction, which Notification answers by clearing the
    // pointer; without it FFocusControl would dangle. Null is accepted and means no control.
    if (Value) Value->FreeNotification(this);
}

void TLabel::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FFocusControl) FFocusControl = nullptr;
}

void TLabel::TextChanged() {
    AdjustBounds();
    Invalidate();
}

void TLabel::FontChanged() {
    AdjustBounds();
    Invalidate();
}

// Paint and AdjustBounds both take their flags from here, so the text is measured with the same
// wrapping and prefix rules it is drawn with.
unsigned TLabel::DrawTextFlags() const {
    unsigned f = DT_EXPANDTABS;
    if (FWordWrap) f |= DT_WORDBREAK;
    if (!FShowAccelChar) f |= DT_NOPREFIX;
    switch (FAlignment) {
    case taRightJustify: f |= DT_RIGHT; break;
    case taCenter: f |= DT_CENTER; break;
    default: break;
    }
    if (UseRightToLeftReading()) f |= DT_RTLREADING;
    return f;
}

// Serves measuring and drawing alike: with DT_CALCRECT in Flags nothing is drawn and Rect comes
// back as the text's extent.
void TLabel::DoDrawText(HDC DC, TRect& Rect, unsigned Flags) {
    String text = Caption();
    // An empty caption still measures one line (the framework measures a space).
    if ((Flags & DT_CALCRECT) && (text.isEmpty() || (FShowAccelChar && text.size() == 1 && text[0] == u'&')))
        text += QLatin1Char(' ');
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    if (!FEnabled) {
        // Disabled text looks engraved: a highlight copy one pixel right and down, then the shadow
        // copy over it. The offset goes to a copy of the rectangle, so a measured Rect comes out
        // of the second call unshifted.
        TRect r = Rect;
        r.Offset(1, 1);
        DC->SetTextColor(ColorToRGB(clBtnHighlight));
        DC->SelectFont(Font()->LogFont());
        DC->SetBkMode(TRANSPARENT);
        DrawText(DC, text, r, Flags);
        DC->SetTextColor(ColorToRGB(clBtnShadow));
        DrawText(DC, text, Rect, Flags);
        return;
    }
    DC->SelectFont(Font()->LogFont());
    DC->SetTextColor(ColorToRGB(Font()->Color()));
    DC->SetBkMode(TRANSPARENT);
    DrawText(DC, text, Rect, Flags);
}

void TLabel::Paint() {
    HDC dc = Canvas()->Handle();
    TRect r = ClientRect();
    if (!FTransparent) {
        TLogBrush b;
        b.lbColor = ColorToRGB(FColor);
        dc->FillRect(r, b);
    }
    unsigned flags = DrawTextFlags();
    if (FLayout != tlTop) {
        // Measured in a copy because only the height is wanted; r keeps its full width, which
        // right and centred alignment need. In a client area 40 high with text 16 high, tlBottom
        // starts at 24 and centred layout at (0 + 40 - 16) / 2 = 12.
        TRect calc = r;
        DoDrawText(dc, calc, flags | DT_CALCRECT);
        int h = calc.Height();
        if (FLayout == tlBottom) r.Top = r.Bottom - h;
        else r.Top = (r.Top + r.Bottom - h) / 2;
        r.Bottom = r.Top + h;
    }
    DoDrawText(dc, r, flags);
}

void TLabel::AdjustBounds() {
    // While csLoading is set, the properties that decide the size may still be changing, so the
    // bounds are left alone.
    if (!FAutoSize || ComponentState().Contains(csLoading)) return;
    // A DC made for measuring, so the label can be sized without being painted; 96 dots per inch
    // stands in when there is no Screen yet.
    TMeasureDC dc(Screen ? Screen->PixelsPerInch() : 96);
    TRect r = ClientRect();
    // Without wrapping the width limit is lifted, so that a long caption is measured whole. With
    // wrapping the present width stays as the limit at which lines break.
    if (!FWordWrap) r.Right = r.Left + 0x7FFF;
    Canvas()->SetHandle(&dc);
    DoDrawText(&dc, r, DrawTextFlags() | DT_CALCRECT);
    // The canvas must let go of dc before this function returns, or it would keep a pointer to a
    // dead local.
    Canvas()->SetHandle(nullptr);
    int x = FLeft;
    // A right-aligned label keeps its right edge and a centred one its middle. With left 10, width
    // 65 and a new width of 45, x becomes 10 + 65 - 45 = 30, or 10 + 20 / 2 = 20 when centred.
    if (FAlignment == taRightJustify) x = FLeft + FWidth - r.Width();
    else if (FAlignment == taCenter && !FWordWrap) x = FLeft + (FWidth - r.Width()) / 2;
    SetBounds(x, FTop, r.Width(), r.Height());
}

// ================================================================================================
// TPanel

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    FControlStyle = {csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csOpaque,
                     csDoubleClicks, csReplicatable};
    FWidth = 185;
    FHeight = 41;
    FColor = clBtnFace;
    FParentColor = false;
}

void TPanel::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    Invalidate();
}

void TPanel::SetBevelInner(TBevelCut Value) {
    FBevelInner = Value;
    // The bevel is part of the inset in AdjustClientRect, so the controls aligned inside must be
    // laid out anew before the repaint. The other bevel and border setters do this for the same
    // reason.
    Realign();
    Invalidate();
}

void TPanel::SetBevelOuter(TBevelCut Value) {
    FBevelOuter = Value;
    Realign();
    Invalidate();
}

void TPanel::SetBevelWidth(int Value) {
    // A bevel is at least one pixel wide; it is taken away with bvNone, not with a width of 0.
    FBevelWidth = std::max(1, Value);
    Realign();
    Invalidate();
}

void TPanel::SetBorderWidth(int Value) {
    FBorderWidth = std::max(0, Value);
    Realign();
    Invalidate();
}

void TPanel::SetBorderStyle(TFormBorderStyle Value) {
    // Every style but bsSingle is stored as bsNone, so Paint and AdjustClientRect have two cases
    // to handle.
    FBorderStyle = Value == bsSingle ? bsSingle : bsNone;
    Realign();
    Invalidate();
}

// The inset must equal what Paint uses up at each side, or aligned controls would cover the frame
// or leave a gap. A single border, a border width of 2 and one bevel of width 1 give 1 + 2 + 1 =
// 4. bvSpace counts like a drawn bevel.
TRect TPanel::AdjustClientRect() const {
    TRect r = ClientRect();
    int inset = FBorderWidth;
    if (FBorderStyle == bsSingle) inset += 1;
    if (FBevelOuter != bvNone) inset += FBevelWidth;
    if (FBevelInner != bvNone) inset += FBevelWidth;
    r.Inflate(-inset, -inset);
    return r;
}

void TPanel::Paint() {
    HDC dc = Canvas()->Handle();
    TRect r = ClientRect();
    if (FBorderStyle == bsSingle) {
        TLogBrush frame;
        frame.lbColor = ColorToRGB(clWindowFrame);
        dc->FrameRect(r, frame);
        r.Inflate(-1, -1);
    }
    // Works from the outside in: each pass handles a ring one pixel wide and shrinks r past it, so
    // the next step starts where this one ended. bvSpace takes the room without drawing an edge.
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone) return;
        for (int i = 0; i < FBevelWidth; ++i) {
            if (cut == bvSpace) {
                r.Inflate(-1, -1);
                continue;
            }
            // BF_ADJUST makes DrawEdge shrink r itself, which is why only the bvSpace case
            // inflates by hand.
            DrawEdge(dc, r, cut == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENINNER, BF_RECT | BF_ADJUST);
        }
    };
    bevel(FBevelOuter);
    TLogBrush face;
    face.lbColor = ColorToRGB(FColor);
    if (FBorderWidth > 0) {
        // The border is drawn in the panel's colour.
        TRect inner = r;
        inner.Inflate(-FBorderWidth, -FBorderWidth);
        // Fills the interior as well; the inner bevel and the last fill are then drawn over it.
        dc->FillRect(r, face);
        r = inner;
    }
    bevel(FBevelInner);
    dc->FillRect(r, face);
    String text = Caption();
    if (text.isEmpty()) return;
    dc->SelectFont(Font()->LogFont());
    dc->SetTextColor(ColorToRGB(Font()->Color()));
    dc->SetBkMode(TRANSPARENT);
    TTextMetric tm;
    dc->GetTextMetrics(tm);
    int h = tm.tmHeight;
    TRect tr = r;
    // The caption is one line, centred by the font's height: with r from 1 to 40 and a height of
    // 13, it runs from (41 - 13) / 2 = 14 to 27.
    tr.Top = (r.Top + r.Bottom - h) / 2;
    tr.Bottom = tr.Top + h;
    unsigned flags = DT_EXPANDTABS | DT_VCENTER | DT_SINGLELINE;
    if (FAlignment == taCenter) flags |= DT_CENTER;
    else if (FAlignment == taRightJustify) flags |= DT_RIGHT;
    if (UseRightToLeftReading()) flags |= DT_RTLREADING;
    DrawText(dc, text, tr, flags);
}

// ================================================================================================
// TEdit

String ApplyCharCase(const String& S, TEditCharCase CharCase) {
    if (CharCase == ecNormal) return S;
    // Letter by letter, so that the text keeps its length and the caret its place.
    String r = S;
    // QString's own toUpper may lengthen the text ("ß" becomes "SS"); the QChar mapping gives one
    // character for one, which SetCharCase relies on to restore the selection.
    for (QChar& c : r) c = CharCase == ecUpperCase ? c.toUpper() : c.toLower();
    return r;
}

Char ApplyCharCase(Char C, TEditCharCase CharCase) {
    if (CharCase == ecNormal) return C;
    return CharCase == ecUpperCase ? C.toUpper() : C.toLower();
}

namespace {
// Keeps the one-line window's text in the edit's case, whatever reaches it (typed, pasted, dropped).
class TCharCaseValidator : public QValidator {
public:
    // Parent owns the validator, as usual for Qt objects.
    TCharCaseValidator(TEdit* Edit, QObject* Parent) : QValidator(Parent), FEdit(Edit) {}
    // Rejects nothing: it rewrites Input and returns Acceptable, upon which the line edit takes
    // over the rewritten text. The cursor position can stay as it is because the length does not
    // change.
    State validate(QString& Input, int&) const override {
        if (FEdit->CharCase() != ecNormal && FEdit->CharCaseAppliesToText()) Input = ApplyCharCase(Input, FEdit->CharCase());
        return Acceptable;
    }

private:
    // Not owned. TEdit::DestroyWnd takes the validator off the window, so this pointer is not used
    // after the edit has gone.
    TEdit* FEdit;
};
}  // namespace

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle = {csClickEvents, csSetCaption, csDoubleClicks};
    FWidth = 121;
    FHeight = 21;
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
}

QWidget* TEdit::CreateWidget(QWidget* ParentWidget) {
    // Records which kind of widget is made. LineWidget and PlainWidget cast by this flag and not
    // by FMultiLine, which can already have changed while the old window still stands.
    FMultiLineWindow = WantsMultiLineWindow();
    if (!FMultiLineWindow) return new TQtHost<QLineEdit>(this, ParentWidget);
    auto* w = new TQtHost<QPlainTextEdit>(this, ParentWidget);
    // A QPlainTextEdit gets its mouse events on its viewport, a child widget, so they have to be
    // led to the edit separately.
    RouteViewportMouse(w, w->viewport(), this);
    return w;
}

// Null without a window, and also when the window is the multi-line one, so callers can use it as
// a test of the kind.
QLineEdit* TEdit::LineWidget() const { return FHandle && !FMultiLineWindow ? static_cast<QLineEdit*>(FHandle) : nullptr; }

QPlainTextEdit* TEdit::PlainWidget() const {
    return FHandle && FMultiLineWindow ? static_cast<QPlainTextEdit*>(FHandle) : nullptr;
}

void TEdit::SetMultiLine(bool Value) {
    if (FMultiLine == Value) return;
    FMultiLine = Value;
    // Only a change of the widget's kind needs a new window. DestroyWnd saves text and selection
    // in the fields and InitWidget reads them back.
    if (FHandle && WantsMultiLineWindow() != FMultiLineWindow) RecreateWnd();
}

// The multi-line window breaks lines with LF alone, while the edit's text uses FLineBreak. Text
// and positions passing between the two go through this function and the three below.
String TEdit::ToPlain(const String& S) const {
    String r = S;
    r.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return r;
}

String TEdit::FromPlain(const String& S) const {
    // A break of one character is LF, which the window's text already has.
    if (FLineBreak.size() == 1) return S;
    String r = S;
    r.replace(u'\n', FLineBreak);
    return r;
}

// Each line break before Pos adds what FLineBreak has beyond one character. In "ab\ncd" the "c" is
// at 3; with CR LF it is at 3 + 1 = 4. Pos is first held within the text.
int TEdit::PlainToTextPos(int Pos) const {
    const String plain = PlainWidget() ? PlainWidget()->toPlainText() : ToPlain(FText);
    Pos = std::clamp(Pos, 0, static_cast<int>(plain.size()));
    return Pos + static_cast<int>(plain.left(Pos).count(u'\n')) * (static_cast<int>(FLineBreak.size()) - 1);
}

// The inverse, found by walking the text and counting a break as w characters. With CR LF in
// "ab\ncd", 4 gives 3 (the "c"), while 3 falls inside the pair and gives 2. A position past the
// end gives the text's length.
int TEdit::TextToPlainPos(int Pos) const {
    // A position inside a CR LF pair goes to the break.
    const String plain = PlainWidget() ? PlainWidget()->toPlainText() : ToPlain(FText);
    const int w = static_cast<int>(FLineBreak.size());
    int text = 0, i = 0;
    for (; i < plain.size(); ++i) {
        const int step = plain[i] == u'\n' ? w : 1;
        if (text + step > Pos) break;
        text += step;
    }
    return i;
}

void TEdit::InitWidget() {
    if (QPlainTextEdit* m = PlainWidget()) {
        // Comes before the selection is restored, because TextToPlainPos reads the window's text.
        m->setPlainText(ToPlain(FText));
        m->setReadOnly(FReadOnly);
        m->setFrameShape(QFrame::NoFrame);
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m->setTabChangesFocus(true);
        // The text uses the whole client area.
        m->document()->setDocumentMargin(0);
        QTextCursor c = m->textCursor();
        const int len = static_cast<int>(m->toPlainText().size());
        // The first call sets both ends of the selection, the second moves the caret and leaves
        // the anchor. Both are held to the text's length because QTextCursor refuses a position
        // outside the document.
        c.setPosition(std::min(TextToPlainPos(FSelStart), len));
        c.setPosition(std::min(TextToPlainPos(FSelStart + FSelLength), len), QTextCursor::KeepAnchor);
        m->setTextCursor(c);
        // The base set-up also comes before the connection, so setting the window up does not
        // count as a change of the text.
        TWinControl::InitWidget();
        QObject::connect(m, &QPlainTextEdit::textChanged, m, [this] {
            // An OnChange that frees the edit leaves the window, still sending this, to go later.
            const THostDepthScope depth;
            GuardedCall(this, [this] { Change(); });
        });
        // The lines wrap at the window's width: the text never scrolls sideways (a caret after a
        // line that fills the width would otherwise push it a pixel or two).
        QScrollBar* h = m->horizontalScrollBar();
        // Setting 0 brings this handler in once more with Value 0, which ends it.
        QObject::connect(h, &QScrollBar::valueChanged, m, [h](int Value) {
            if (Value != 0) h->setValue(0);
        });
        return;
    }
    auto* e = static_cast<QLineEdit*>(FHandle);
    e->setText(FText);
    e->setReadOnly(FReadOnly);
    // An FMaxLength of 0 means no limit of the edit's own; 32767 is QLineEdit's default.
    e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
    // The password character only switches hiding on and off; which character is shown is up to
    // Qt's style.
    e->setEchoMode(FPasswordChar.isNull() ? QLineEdit::Normal : QLineEdit::Password);
    e->setFrame(true);
    e->setValidator(new TCharCaseValidator(this, e));
    e->setSelection(FSelStart, FSelLength);
    TWinControl::InitWidget();
    QObject::connect(e, &QLineEdit::textChanged, e, [this](const QString&) {
        // An OnChange that frees the edit leaves the window, still sending this, to go later.
        const THostDepthScope depth;
        GuardedCall(this, [this] { Change(); });
    });
    // Qt does not send textEdited for setText, so text assigned by the program does not mark the
    // edit as modified.
    QObject::connect(e, &QLineEdit::textEdited, e, [this](const QString&) { FModified = true; });
}

void TEdit::DestroyWnd() {
    // The text and selection outlive the window.
    if (PlainWidget()) {
        // These three read the living window and convert its line breaks, so they must run before
        // the base class takes the window away.
        FText = GetText();
        FSelStart = SelStart();
        FSelLength = SelLength();
        TWinControl::DestroyWnd();
        return;
    }
    auto* e = static_cast<QLineEdit*>(FHandle);
    FText = e->text();
    FSelStart = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
    FSelLength = static_cast<int>(e->selectedText().size());
    // The window may outlive the edit (deleted later, or with a parent's window that goes later)
    // and still take a focus change meanwhile: its validator reads the edit, so it goes now.
    e->setValidator(nullptr);
    TWinControl::DestroyWnd();
}

// While a window exists its text is the valid one and FText may lag behind what was typed; FText
// counts only without a window.
String TEdit::GetText() const {
    if (QPlainTextEdit* m = PlainWidget()) return FromPlain(m->toPlainText());
    if (FHandle) return static_cast<QLineEdit*>(FHandle)->text();
    return FText;
}

void TEdit::SetTextValue(const String& Value) {
    String v = FMaxLength > 0 ? Value.left(FMaxLength) : Value;
    if (CharCaseAppliesToText()) v = ApplyCharCase(v, FCharCase);
    // FText and FLineBreak are set before the window gets the text: setPlainText calls Change at
    // once, and a handler that reads the text has it converted with FLineBreak.
    FText = v;
    // The text's own line break is kept: LF alone when it breaks no line with CR LF.
    FLineBreak = v.contains(u'\n') && !v.contains(QStringLiteral("\r\n")) ? QStringLiteral("\n") : QStringLiteral("\r\n");
    // OnChange may free the edit (its form closed by the handler): nothing more is done then.
    const TWeakRef<TEdit> self(this);
    if (QPlainTextEdit* m = PlainWidget()) {
        m->setPlainText(ToPlain(v));  // textChanged fires Change
        if (!self) return;
        // Setting the text leaves the caret at the start; it goes to the end, as in the other two
        // branches.
        m->moveCursor(QTextCursor::End);
    } else if (FHandle) {
        static_cast<QLineEdit*>(FHandle)->setText(v);  // textChanged fires Change
    } else {
        // Without a window there is no signal, so the caret is put at the end and Change is called
        // by hand.
        FSelStart = static_cast<int>(v.size());
        FSelLength = 0;
        Change();
    }
    if (!self) return;
    // Comes after the handlers, so an assigned text ends up unmodified.
    FModified = false;
}

void TEdit::SetCharCase(TEditCharCase Value) {
    if (FCharCase == Value) return;
    FCharCase = Value;
    if (!CharCaseAppliesToText()) return;
    // The text shown takes the case; the edit is not changed by the user.
    const String old = GetText();
    const String now = ApplyCharCase(old, FCharCase);
    // Nothing in the text depends on the case, so the window and its selection need no touching.
    if (now == old) return;
    FText = now;
    if (QPlainTextEdit* m = PlainWidget()) {
        // With the signals blocked, OnChange does not see the new case as a change of the text.
        const QSignalBlocker block(m);
        QTextCursor c = m->textCursor();
        // Anchor and caret are kept apart so that a selection made backwards stays so. They still
        // fit afterwards because changing the case keeps the length.
        const int anchor = c.anchor(), pos = c.position();
        m->setPlainText(ToPlain(now));
        c = m->textCursor();
        c.setPosition(anchor);
        c.setPosition(pos, QTextCursor::KeepAnchor);
        m->setTextCursor(c);
    } else if (QLineEdit* e = LineWidget()) {
        const QSignalBlocker block(e);
        const int start = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
        const int length = static_cast<int>(e->selectedText().size());
        e->setText(now);
        e->setSelection(start, length);
    }
}

void TEdit::Change() {
    if (OnChange) OnChange(this);
}

void TEdit::SetReadOnly(bool Value) {
    FReadOnly = Value;
    if (QPlainTextEdit* m = PlainWidget()) m->setReadOnly(Value);
    else if (FHandle) static_cast<QLineEdit*>(FHandle)->setReadOnly(Value);
}

void TEdit::SetPasswordChar(Char Value) {
    FPasswordChar = Value;
    // An edit that wants one line for a password must not keep showing it in a multi-line window.
    if (FHandle && WantsMultiLineWindow() != FMultiLineWindow) RecreateWnd();
    if (QLineEdit* e = LineWidget()) e->setEchoMode(Value.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

void TEdit::SetMaxLength(int Value) {
    FMaxLength = std::max(0, Value);
    // The multi-line window has no limit of its own to set; KeyPress checks typed characters
    // there.
    if (QLineEdit* e = LineWidget()) e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

int TEdit::SelStart() const {
    if (QPlainTextEdit* m = PlainWidget()) return PlainToTextPos(m->textCursor().selectionStart());
    if (!FHandle) return FSelStart;
    auto* e = static_cast<QLineEdit*>(FHandle);
    // QLineEdit gives -1 as selectionStart when nothing is selected, hence the cursor position.
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

void TEdit::SetSelStart(int Value) {
    int len = static_cast<int>(Text().size());
    Value = std::clamp(Value, 0, len);
    if (QPlainTextEdit* m = PlainWidget()) {
        QTextCursor c = m->textCursor();
        // Moving the cursor without KeepAnchor drops the selection, in line with the fields below,
        // where the length becomes 0.
        c.setPosition(TextToPlainPos(Value));
        m->setTextCursor(c);
        return;
    }
    if (!FHandle) {
        FSelStart = Value;
        FSelLength = 0;
        return;
    }
    static_cast<QLineEdit*>(FHandle)->setCursorPosition(Value);
}

int TEdit::SelLength() const {
    if (QPlainTextEdit* m = PlainWidget()) {
        const QTextCursor c = m->textCursor();
        // Both ends are converted singly because a selected line break counts with its full
        // length: "b\nc" is 3 characters in the window but 4 in a text with CR LF.
        return PlainToTextPos(c.selectionEnd()) - PlainToTextPos(c.selectionStart());
    }
    if (!FHandle) return FSelLength;
    return static_cast<int>(static_cast<QLineEdit*>(FHandle)->selectedText().size());
}

void TEdit::SetSelLength(int Value) {
    int start = SelStart();
    int len = static_cast<int>(Text().size());
    // Start stays where it is and the length is cut to what follows it, so a large value selects
    // up to the end.
    Value = std::clamp(Value, 0, len - start);
    if (QPlainTextEdit* m = PlainWidget()) {
        QTextCursor c = m->textCursor();
        c.setPosition(TextToPlainPos(start));
        c.setPosition(TextToPlainPos(start + Value), QTextCursor::KeepAnchor);
        m->setTextCursor(c);
        return;
    }
    if (!FHandle) {
        FSelLength = Value;
        return;
    }
    static_cast<QLineEdit*>(FHandle)->setSelection(start, Value);
}

String TEdit::SelText() const { return Text().mid(SelStart(), SelLength()); }

void TEdit::SetSelText(const String& Value) {
    if (QPlainTextEdit* m = PlainWidget()) {
        // insertText replaces the selection, if there is one, and leaves the caret after the
        // inserted text.
        m->textCursor().insertText(ToPlain(Value));
        return;
    }
    if (FHandle) {
        static_cast<QLineEdit*>(FHandle)->insert(Value);
        return;
    }
    String t = FText;
    t.replace(FSelStart, FSelLength, Value);
    // Worked out beforehand, because SetTextValue puts the caret at the end. Replacing 2
    // characters at 1 in "abcd" by "X" gives "aXd" with the caret at 2.
    int caret = FSelStart + static_cast<int>(Value.size());
    SetTextValue(t);
    FSelStart = caret;
    FSelLength = 0;
}

void TEdit::SelectAll() {
    if (QPlainTextEdit* m = PlainWidget()) m->selectAll();
    else if (FHandle) static_cast<QLineEdit*>(FHandle)->selectAll();
    else {
        FSelStart = 0;
        FSelLength = static_cast<int>(FText.size());
    }
}

namespace {
// The lines a block of a multi-line window is laid out in (laid out now when it was not yet).
int BlockLines(QPlainTextEdit* M, const QTextBlock& B) {
    // Called for its side effect: the plain text layout works out a block on demand, and until
    // then its lineCount is 0.
    M->document()->documentLayout()->blockBoundingRect(B);
    return std::max(1, B.layout() ? B.layout()->lineCount() : 1);
}
}  // namespace

int TEdit::CaretLine() const {
    QPlainTextEdit* m = PlainWidget();
    // Without a multi-line window no wrapping is known, so only the line breaks before the caret
    // count.
    if (!m) return FMultiLine ? static_cast<int>(Text().left(SelStart()).count(u'\n')) : 0;
    const QTextCursor c = m->textCursor();
    // Counts from 0 and by lines as shown: earlier blocks laid out in 1 and 3 lines, with the
    // caret in the second line of its own block, give 1 + 3 + 1 = 5.
    int line = 0;
    for (QTextBlock b = m->document()->begin(); b.isValid() && b != c.block(); b = b.next()) line += BlockLines(m, b);
    // The caret's own block must be laid out too before its lines are read; the count itself is
    // not used.
    BlockLines(m, c.block());
    const QTextLayout* l = c.block().layout();
    if (l && l->lineCount() > 0) line += std::max(0, l->lineForTextPosition(c.positionInBlock()).lineNumber());
    return line;
}

int TEdit::LineCount() const {
    QPlainTextEdit* m = PlainWidget();
    // One more than the breaks, so an empty text still has one line.
    if (!m) return FMultiLine ? 1 + static_cast<int>(Text().count(u'\n')) : 1;
    int lines = 0;
    for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next()) lines += BlockLines(m, b);
    return lines;
}

void TEdit::KeyPress(Char& Key) {
    TWinControl::KeyPress(Key);
    // A key its handler took, or whose handler freed the edit, ends here: nothing of the edit is
    // read before this test.
    if (Key.isNull()) return;
    // A typed letter goes in in the edit's case (the handlers saw it as typed).
    if (Key.unicode() >= 32) Key = ApplyCharCase(Key, FCharCase);
    // The one-line window keeps the length limit and reports edits itself, through setMaxLength
    // and textEdited.
    if (!FMultiLineWindow) return;
    const ushort k = Key.unicode();
    // 13 is Enter and 10 is Ctrl+Enter.
    const bool lineBreak = k == 10 || k == 13;
    if (!lineBreak && k < 32) {
        // Backspace goes on to the window, which does the deleting; the other control characters
        // do not count as a modification here.
        if (k == 8 && !FReadOnly) FModified = true;
        return;
    }
    if (FReadOnly) {
        // A line break is taken here even when read-only; other characters go on to the window,
        // which is read-only itself.
        if (lineBreak) Key = Char();
        return;
    }
    // A line break uses up as many characters as FLineBreak has, and the selection is subtracted
    // because typing replaces it. With a limit of 10, 9 characters and nothing selected, Enter
    // with CR LF would give 9 - 0 + 2 = 11 and is refused, while a letter still fits.
    const int adds = lineBreak ? static_cast<int>(FLineBreak.size()) : 1;
    if (FMaxLength > 0 && static_cast<int>(Text().size()) - SelLength() + adds > FMaxLength) {
        Key = Char();
        return;
    }
    // The multi-line window does not break a line by itself on Ctrl+Enter.
    if (lineBreak) {
        SetSelText(FLineBreak);
        // The break is already in the text; clearing the key keeps the window from adding a second
        // one.
        Key = Char();
    }
    FModified = true;
}

void TEdit::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_GETDLGCODE) {
        // Asks for arrows and characters but neither for Tab nor for all keys, which leaves those
        // to dialog handling.
        Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        return;
    }
    // Only CM_ENTER needs a step after the inherited handling.
    if (Message.Msg != CM_ENTER) {
        TWinControl::Dispatch(Message);
        return;
    }
    const TWeakRef<TEdit> self(this);
    TWinControl::Dispatch(Message);
    // Entered by the keyboard (Tab, a shortcut, the form's first control), the text is selected,
    // so typing replaces it; a click puts the caret where it lands right after this. An edit
    // freed by its enter handler selects nothing.
    if (self && FAutoSelect && FHandle) SelectAll();
}

// ================================================================================================
// TButton

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle = {csSetCaption, csDoubleClicks};
    FWidth = 75;
    FHeight = 25;
    FTabStop = true;
    FColor = clBtnFace;
    FParentColor = false;
}

QWidget* TButton::CreateWidget(QWidget* ParentWidget) { return new TQtHost<QPushButton>(this, ParentWidget); }

void TButton::InitWidget() {
    auto* b = static_cast<QPushButton*>(FHandle);
    b->setText(FText);
    // Enter and Esc are the form's business (CM_DIALOGKEY), not Qt's default-button logic.
    b->setAutoDefault(false);
    b->setDefault(FDefault);
    TWinControl::InitWidget();
    // Qt sends clicked for the mouse and for the space bar alike. With b as the context, the
    // connection ends with the widget.
    QObject::connect(b, &QPushButton::clicked, b, [this] { GuardedCall(this, [this] { Click(); }); });
}

void TButton::TextChanged() {
    if (FHandle) static_cast<QPushButton*>(FHandle)->setText(FText);
}

void TButton::SetDefault(bool Value) {
    FDefault = Value;
    if (FHandle) static_cast<QPushButton*>(FHandle)->setDefault(Value);
}

void TButton::Click() {
    // Set before the click is passed on, so that a handler run by it can still change the result.
    if (TCustomForm* f = GetParentForm(this)) f->SetModalResult(FModalResult);
    TWinControl::Click();
}

// Answers dialog keys with the key in WParam and the modifiers as bits in LParam; Result 1 says
// that the key was used.
void TButton::Dispatch(TMessage& Message) {
    if (Message.Msg == CM_DIALOGKEY) {
        Word key = static_cast<Word>(Message.WParam);
        TShiftState shift = TShiftState::FromBits(static_cast<std::uint64_t>(Message.LParam));
        TCustomForm* f = GetParentForm(this);
        TWinControl* focused = f ? f->ActiveControl() : nullptr;
        // The default button acts on Enter while the focus is on no other button.
        bool active = focused == this || (FDefault && !(focused && focused->Is<TButton>()));
        // With the focus in an edit, Enter clicks the default button; with the focus on another
        // button, it clicks that one instead. Esc clicks the FCancel button wherever the focus is.
        // Either key counts only without modifiers, and only if this button can take the focus.
        if (((key == VK_RETURN && active) || (key == VK_ESCAPE && FCancel)) && shift.Empty() && CanFocus()) {
            Click();
            Message.Result = 1;
        }
        return;
    }
    TWinControl::Dispatch(Message);
}

// ================================================================================================
// TCheckBox

TCheckBox::TCheckBox(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle = {csSetCaption, csDoubleClicks};
    FWidth = 97;
    FHeight = 17;
    FTabStop = true;
}

QWidget* TCheckBox::CreateWidget(QWidget* ParentWidget) { return new TWholeBoxButton<QCheckBox>(this, ParentWidget); }

void TCheckBox::InitWidget() {
    auto* b = static_cast<QCheckBox*>(FHandle);
    b->setText(FText);
    b->setTristate(FAllowGrayed);
    b->setCheckState(FState == cbChecked ? Qt::Checked : FState == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    // taLeftJustify puts the caption on the left and so the box on the right, which Qt does for a
    // right-to-left layout.
    b->setLayoutDirection(FAlignment == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
    b->setAutoFillBackground(true);
    TWinControl::InitWidget();
    // A user click: the widget has already toggled; take its state and click.
    QObject::connect(b, &QCheckBox::clicked, b, [this, b] {
        GuardedCall(this, [this, b] {
            Qt::CheckState s = b->checkState();
            // Written to the field directly: going through SetState would call Click a second
            // time.
            FState = s == Qt::Checked ? cbChecked : s == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
            Click();
        });
    });
}

// A change made by the program also counts as a click. Qt does not send clicked for setCheckState,
// so Click runs once here; setting the present state does nothing.
void TCheckBox::SetState(TCheckBoxState Value) {
    if (FState == Value) return;
    FState = Value;
    if (FHandle)
        static_cast<QCheckBox*>(FHandle)->setCheckState(
            Value == cbChecked ? Qt::Checked : Value == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    Click();
}

void TCheckBox::SetAllowGrayed(bool Value) {
    FAllowGrayed = Value;
    if (FHandle) static_cast<QCheckBox*>(FHandle)->setTristate(Value);
}

void TCheckBox::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    if (FHandle) FHandle->setLayoutDirection(Value == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

void TCheckBox::TextChanged() {
    if (FHandle) static_cast<QCheckBox*>(FHandle)->setText(FText);
}

// ================================================================================================
// TRadioButton

TRadioButton::TRadioButton(TComponent* AOwner) : TWinControl(AOwner) {
    FControlStyle = {csSetCaption, csDoubleClicks};
    FWidth = 113;
    FHeight = 17;
}

QWidget* TRadioButton::CreateWidget(QWidget* ParentWidget) {
    return new TWholeBoxButton<QRadioButton>(this, ParentWidget);
}

void TRadioButton::InitWidget() {
    auto* b = static_cast<QRadioButton*>(FHandle);
    b->setText(FText);
    // The group logic is ours: the siblings of the same parent form the group.
    b->setAutoExclusive(false);
    b->setChecked(FChecked);
    b->setLayoutDirection(FAlignment == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
    b->setAutoFillBackground(true);
    TWinControl::InitWidget();
    QObject::connect(b, &QRadioButton::clicked, b, [this, b] {
        GuardedCall(this, [this, b] {
            // With Qt's exclusivity off, a second click would uncheck the widget, so it is set
            // back first.
            b->setChecked(true);  // a checked radio button stays checked when clicked again
            // Returns at once if the button was already checked, so clicking it again raises no
            // further Click.
            SetChecked(true);
        });
    });
}

// Checks this button and unchecks its siblings, then clicks. The nested calls pass false and
// return before the loop, so the recursion goes one level deep and the unchecked buttons get no
// Click.
void TRadioButton::SetChecked(bool Value) {
    if (FChecked == Value) return;
    FChecked = Value;
    // The Tab key stops at the checked button of a group and not at the others.
    FTabStop = Value;
    if (FHandle) static_cast<QRadioButton*>(FHandle)->setChecked(Value);
    if (!Value) return;
    if (FParent)
        for (int i = 0; i < FParent->ControlCount(); ++i) {
            TControl* c = FParent->Controls(i);
            if (c != this && c->Is<TRadioButton>()) static_cast<TRadioButton*>(c)->SetChecked(false);
        }
    // Last, so that a handler finds the whole group already settled.
    Click();
}

void TRadioButton::SetAlignment(TAlignment Value) {
    FAlignment = Value;
    if (FHandle) FHandle->setLayoutDirection(Value == taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

void TRadioButton::TextChanged() {
    if (FHandle) static_cast<QRadioButton*>(FHandle)->setText(FText);
}

// ================================================================================================
// TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { UpdateTimer(); }

TTimer::~TTimer() { DropTimer(); }

void TTimer::BeforeDestruction() {
    // Cleared first, so that an UpdateTimer call during destruction cannot start the timer again.
    FEnabled = false;
    DropTimer();
    inherited::BeforeDestruction();
}

void TTimer::DropTimer() {
    if (!FTimer) return;
    FTimer->stop();
    // A timer left to deleteLater lives on for a while; cut off here, it can no longer call into
    // this object.
    FTimer->disconnect();
    // Deleting a timer inside its own timeout goes by deleteLater.
    if (gTimerFiring > 0) FTimer->deleteLater();
    else delete FTimer;
    FTimer = nullptr;
}

void TTimer::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned Value) {
    if (FInterval == Value) return;
    FInterval = Value;
    UpdateTimer();
}

void TTimer::Loaded() {
    inherited::Loaded();
    // UpdateTimer does nothing while csLoading is set, so a timer read with its form starts here,
    // once its interval and enabled state are both known.
    UpdateTimer();
}

// Brings the QTimer in line with the properties; the constructor, the setters and Loaded all end
// here. It stops first and starts again only if every condition holds, so a change of the interval
// also begins a full new period.
void TTimer::UpdateTimer() {
    if (FTimer) FTimer->stop();
    if (!FEnabled || FInterval == 0 || ComponentState().Contains(csLoading) ||
        ComponentState().Contains(csDestroying) || !QCoreApplication::instance())
        return;
    // Made when first needed and then reused, so a timer that is not enabled costs no QTimer.
    if (!FTimer) {
        FTimer = new QTimer();
        QObject::connect(FTimer, &QTimer::timeout, FTimer, [this] {
            ++gTimerFiring;
            // Only the global counter is touched after this call, since the object may be gone.
            // While the count is above 0, DropTimer leaves a QTimer to deleteLater, whichever
            // timer is firing.
            GuardedCall(this, [this] { Timer(); });  // may free this timer
            --gTimerFiring;
        });
    }
    // Shorter intervals are raised to MinInterval; 0 does not get here, as it counts as switched
    // off above.
    FTimer->start(static_cast<int>(std::max(FInterval, MinInterval)));
}

void TTimer::Timer() {
    if (OnTimer) OnTimer(this);
}

/*
 * Runs a pocket calculator as a small state machine and hosts it in a drop-down form. Button
 * clicks, typed characters and the Delete key all go through ProcessKey, where OnProcessKey may
 * change or swallow the key before DefaultProcessKey acts on it. The number being typed exists
 * only as display text; FOperand and FOperator hold the left side of a pending operation, and
 * FStatus tells whether the next digit extends the text or replaces it. The popup listens on
 * OnProcessKey: Esc closes it, and so does Enter or "=" while the last button reads "Ok"; the
 * callback given to Show then hears the outcome.
 */
#include "grid/editors/calculatorvz.h"

#include "grid/base/buttonsvz.h"
#include "grid/base/popupformvz.h"
#include "grid/base/vizevmanagervz.h"
#include "grid/core/dynvarsvz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/rtl/varerror.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/rtlmath.h"

#include <cmath>
#include <limits>

namespace {

// The buttons in the order of their tags: caption, place and size, and the key each one sends.
struct TCalcButtonDefVz {
    const char16_t* Name;
    const char16_t* Caption;
    int Left, Top, Width, Height;
    char16_t Key;
};

// The order of the rows matters. A button's tag is its row index plus one, and SpeedButtonClick
// looks its key up by that tag. The "=" row has to stay last because spEqual() takes the last
// button, and "Cancel" has to stay at index 11 because the constructor hides that one. The bounds
// belong to the initial text height of 13, from which SetTextHeight scales.
constexpr TCalcButtonDefVz CalcButtonDefsVz[TCalculatorVz::ButtonCount] = {
    {u"SpeedButton1", u"7", 6, 29, 34, 28, u'7'},      {u"SpeedButton12", u"8", 43, 29, 34, 28, u'8'},
    {u"SpeedButton11", u"9", 81, 29, 34, 28, u'9'},    {u"SpeedButton16", u"/", 118, 29, 34, 28, u'/'},
    {u"SpeedButton20", u"sqrt", 156, 29, 34, 28, u'S'}, {u"SpeedButton23", u"C", 194, 29, 34, 59, u'C'},
    {u"SpeedButton10", u"4", 6, 60, 34, 28, u'4'},     {u"SpeedButton9", u"5", 43, 60, 34, 28, u'5'},
    {u"SpeedButton8", u"6", 81, 60, 34, 28, u'6'},     {u"SpeedButton15", u"*", 118, 60, 34, 28, u'*'},
    {u"SpeedButton19", u"%", 156, 60, 34, 28, u'%'},   {u"SpeedButton24", u"Cancel", 197, 52, 27, 23, u'A'},
    {u"SpeedButton7", u"1", 6, 91, 34, 28, u'1'},      {u"SpeedButton6", u"2", 43, 91, 34, 28, u'2'},
    {u"SpeedButton5", u"3", 81, 91, 34, 28, u'3'},     {u"SpeedButton14", u"-", 118, 91, 34, 28, u'-'},
    {u"SpeedButton18", u"1/x", 156, 91, 34, 28, u'R'}, {u"SpeedButton22", u"<-", 194, 91, 34, 28, u'\b'},
    {u"SpeedButton4", u"0", 6, 122, 34, 28, u'0'},     {u"SpeedButton3", u"+/-", 43, 122, 34, 28, u'I'},
    {u"SpeedButton2", u".", 81, 122, 34, 28, u'.'},    {u"SpeedButton13", u"+", 118, 122, 34, 28, u'+'},
    {u"spEqual", u"Ok", 156, 122, 72, 28, u'='},
};

constexpr int CalcClientWidthVz = 233;
constexpr int CalcClientHeightVz = 154;
const String CalcErrorTextVz = u"Error"_S;

// These keys finish the number being typed. 13 is Enter, which calculates just as "=" does.
bool IsCalcOperatorVz(Char Key) {
    switch (Key.unicode()) {
    case 13: case u'%': case u'*': case u'+': case u'-': case u'/': case u'=': return true;
    default: return false;
    }
}

// Narrower than IsCalcOperatorVz: these four leave an operation waiting for its right operand,
// while "%", "=" and Enter complete one.
bool IsArithmeticOperatorVz(Char Key) {
    return Key == u'+' || Key == u'-' || Key == u'*' || Key == u'/';
}

}  // namespace

// ---- TCalculatorVz --------------------------------------------------------------------------------

TCalculatorVz::TCalculatorVz(TComponent* AOwner) : TCustomControlVz(AOwner) {
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    SetTabStop(true);
    SetBounds(Left(), Top(), CalcClientWidthVz, CalcClientHeightVz);
    SetColor(clBtnFace);
    SetParentColor(false);
    SetParentFont(false);
    Font()->SetName(u"Tahoma"_S);
    Font()->SetHeight(-11);

    FPanel1 = New<TPanel>(this);
    FPanel1->SetName(u"Panel1"_S);
    FPanel1->SetParent(this);
    FPanel1->SetBounds(6, 4, 222, 21);
    FPanel1->SetBevelOuter(bvNone);
    FPanel1->SetBorderWidth(2);
    FPanel1->SetParentColor(false);
    FPanel1->SetColor(clWindow);
    FPanel1->SetCaption(String());
    FTextBox = New<TLabel>(this);
    FTextBox->SetName(u"TextBox"_S);
    FTextBox->SetParent(FPanel1);
    FTextBox->SetAutoSize(false);
    FTextBox->SetAlign(alClient);
    FTextBox->SetAlignment(UseRightToLeftReading() ? taLeftJustify : taRightJustify);
    FTextBox->SetLayout(tlCenter);
    FTextBox->SetCaption(u"0"_S);

    for (int i = 0; i < ButtonCount; ++i) {
        const TCalcButtonDefVz& d = CalcButtonDefsVz[i];
        TSpeedButtonVz* b = New<TSpeedButtonVz>(this);
        b->SetName(String::fromUtf16(d.Name));
        b->SetParent(this);
        b->SetBounds(d.Left, d.Top, d.Width, d.Height);
        b->SetCaption(String::fromUtf16(d.Caption));
        b->SetTag(i + 1);
        b->SetStyle(ebsGlyphVz);
        b->SetAdvancedPaint(false);
        b->SetFlat(FFlat);
        // Flat: the caption on the calculator's face, the button's look only under the mouse.
        b->SetDrawBackTime(edbtWhenHotVz);
        b->SetParentFont(false);
        // Copied before the colour is set, because Assign would overwrite the colour. With the
        // parent font off, a later size change has to be pushed to each button, as ScaleBy does.
        b->Font()->Assign(Font());
        const bool red = d.Key == u'A' || d.Key == u'+' || d.Key == u'-' || d.Key == u'*' || d.Key == u'/' ||
                         d.Key == u'=' || d.Key == u'\b' || d.Key == u'C';
        b->Font()->SetColor(red ? clRed : clBlue);
        b->OnClick = TNotifyEvent(this, &TCalculatorVz::SpeedButtonClick);
        FButtons[i] = b;
    }
    // "Cancel" lies under "C", out of sight.
    FButtons[11]->SetVisible(false);
}

void TCalculatorVz::SetBorderStyle(TFormBorderStyle Value) {
    if (FBorderStyle == Value) return;
    FBorderStyle = Value;
    Invalidate();
}

void TCalculatorVz::SetFlat(bool Value) {
    if (FFlat == Value) return;
    FFlat = Value;
    for (TSpeedButtonVz* b : FButtons) b->SetFlat(Value);
}

String TCalculatorVz::DisplayText() const { return FTextBox->Caption(); }

void TCalculatorVz::SetDisplayText(const String& Value) { FTextBox->SetCaption(Value); }

Extended TCalculatorVz::DisplayValue() const {
    // The display holds the word "Error" in this state, which StrToFloat could not read as a
    // number.
    if (FStatus == csErrorVz) return 0;
    return StrToFloat(DisplayText().trimmed());
}

// A result beyond what a number field holds (a double) is an overflow: the error state, never a
// text for infinity or a number the editors cannot take.
void TCalculatorVz::SetDisplayValue(Extended Value) {
    if (!std::isfinite(Value)) {
        Error();
        return;
    }
    const String Text = FloatToStrF(Value, ffGeneral, 15, 0);
    // The rounded text is tested, not the value, since rounding to 15 digits can carry it past the
    // limit: the largest double, 1.7976931348623157E308, becomes 1.79769313486232E308, which no
    // double holds.
    if (std::fabs(StrToFloat(Text)) > std::numeric_limits<double>::max()) {
        Error();
        return;
    }
    SetDisplayText(Text);
}

int TCalculatorVz::PixelsPerInch() const { return FPixelsPerInch ? FPixelsPerInch : Screen->PixelsPerInch(); }

void TCalculatorVz::SetPixelsPerInch(int Value) {
    // 0 goes back to the screen's value; 1 to 35 are ignored and leave the setting as it was.
    if (Value == 0 || Value > 35) FPixelsPerInch = Value;
}

void TCalculatorVz::SetTextHeight(int Value) {
    if (Value <= 0 || Value == FTextHeight) return;
    const int old = FTextHeight;
    FTextHeight = Value;
    // Scales by new over old, so FTextHeight must always match the size the controls have now.
    // From 13 to 16 a button 34 wide becomes 42 (41.8 rounded).
    ScaleBy(Value, old);
}

void TCalculatorVz::ScaleBy(int M, int D) {
    auto scale = [M, D](int V) { return MulDiv(V, M, D); };
    SetBounds(Left(), Top(), scale(Width()), scale(Height()));
    // Only direct children are scaled. The display label sits inside the panel and follows it
    // through its client alignment.
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        c->SetBounds(scale(c->Left()), scale(c->Top()), scale(c->Width()), scale(c->Height()));
    }
    Font()->SetHeight(scale(Font()->Height()));
    for (TSpeedButtonVz* b : FButtons) b->Font()->SetHeight(Font()->Height());
}

void TCalculatorVz::SpeedButtonClick(TObject* Sender) {
    const int tag = static_cast<TComponent*>(Sender)->Tag();
    if (tag >= 1 && tag <= ButtonCount) ProcessKey(Char(CalcButtonDefsVz[tag - 1].Key));
}

void TCalculatorVz::KeyPress(Char& Key) {
    TCustomControlVz::KeyPress(Key);
    // The inherited handler runs first and may null the key to consume it.
    if (!Key.isNull()) ProcessKey(Key);
}

void TCalculatorVz::KeyDown(Word& Key, TShiftState Shift) {
    TCustomControlVz::KeyDown(Key, Shift);
    // Delete arrives as a key code without a character, so KeyPress does not see it; here it acts
    // as "C".
    if (Key == VK_DELETE) ProcessKey(Char(u'C'));
}

bool TCalculatorVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (TCustomControlVz::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    // One turn adds or subtracts 1. In the error state the turn is still taken, but the display
    // stays as it is.
    if (FStatus != csErrorVz) SetDisplayValue(DisplayValue() + (WheelDelta > 0 ? 1 : -1));
    return true;
}

void TCalculatorVz::ProcessKey(Char Key) {
    Key = Key.toUpper();
    if (OnProcessKey) {
        // The handler may free the calculator (its popup closed with it, and the popup's editor
        // freed as it closed): the key ends there.
        const TWeakRef<TCalculatorVz> self(this);
        OnProcessKey(this, Key);
        if (!self) return;
    }
    if (!Key.isNull()) DefaultProcessKey(Key);
}

void TCalculatorVz::StartTyping() {
    // After a result or a clear the shown text is not an entry to extend, so typing starts over
    // from "0". While a number is being typed this does nothing.
    if (FStatus == csFirstVz) {
        FStatus = csValidVz;
        SetDisplayText(u"0"_S);
    }
}

void TCalculatorVz::Clear() {
    // Needed apart from the value: SetDisplayValue leaves FStatus alone unless it fails, so this
    // is what ends the error state.
    FStatus = csFirstVz;
    SetDisplayValue(0);
    FOperator = u'=';
    FOperand = 0;
}

void TCalculatorVz::Error() {
    FStatus = csErrorVz;
    SetDisplayText(CalcErrorTextVz);
}

void TCalculatorVz::CheckFirst() { StartTyping(); }

void TCalculatorVz::UpdateEqualButton() {
    // The caption is more than a label: the popup reads it in GetEnterCanClose to tell whether
    // Enter calculates or closes. After "5 + 3" it reads "=", and once the sum is shown it reads
    // "Ok" again.
    const bool pending = FOperand != 0 && FStatus == csValidVz && IsArithmeticOperatorVz(FOperator);
    spEqual()->SetCaption(pending ? u"="_S : u"Ok"_S);
}

void TCalculatorVz::DefaultProcessKey(Char Key) {
    // Esc is ignored here too, although in the other states it clears like "C".
    if (FStatus == csErrorVz && Key != u'C') return;
    const Char decimal = FormatSettings.DecimalSeparator;
    if (Key == decimal || Key == u'.' || Key == u',') {
        // Either separator key yields the one of the current format settings. Pressed right after
        // a result, it starts "0" plus the separator.
        CheckFirst();
        // A number with an exponent takes no separator, as it takes no digit: "1E-5," is no number.
        if (!DisplayText().contains(decimal) && !DisplayText().contains(u'E')) SetDisplayText(DisplayText() + decimal);
        return;
    }
    const char16_t k = Key.unicode();
    if (k == 3) {
        Clipboard()->SetAsText(DisplayText());
    } else if (k == 8) {
        // On a finished result this first replaces the text with "0", so Backspace wipes a result
        // instead of trimming its digits.
        CheckFirst();
        const String s = DisplayText();
        // A single digit, or a minus with a single digit, has nothing valid left after the cut, so
        // it becomes "0".
        if (s.size() == 1 || (s.size() == 2 && s[0] == u'-')) {
            SetDisplayText(u"0"_S);
        } else {
            // The exponent's letter and sign go with its last digit: "1E-" is no number.
            String t = s.left(s.size() - 1);
            while (!t.isEmpty() && (t.back() == u'E' || t.back() == u'-' || t.back() == u'+')) t.chop(1);
            SetDisplayText(t.isEmpty() ? u"0"_S : t);
        }
    } else if (IsCalcOperatorVz(Key)) {
        // The pending operation runs only if a right operand was typed. In "5 + *" the second
        // operator finds csFirstVz and merely replaces the first, with 5 still the operand.
        if (FStatus == csValidVz) {
            // Set before the calculation, so that Error() below can still overrule it.
            FStatus = csFirstVz;
            Extended v = DisplayValue();
            if (Key == u'%') {
                // With "*" or "/" the percentage is a plain fraction: 200 * 10 % gives 200 * 0.1 =
                // 20. With "+" or "-" it is a share of the left operand: 200 + 10 % gives 200 + 20
                // = 220.
                if (FOperator == u'*' || FOperator == u'/')
                    v = v / 100;
                else if (FOperator == u'+' || FOperator == u'-')
                    v = v * FOperand / 100;
            }
            switch (FOperator.unicode()) {
            case u'*': SetDisplayValue(FOperand * v); break;
            case u'+': SetDisplayValue(FOperand + v); break;
            case u'-': SetDisplayValue(FOperand - v); break;
            case u'/':
                if (v == 0)
                    Error();
                else
                    SetDisplayValue(FOperand / v);
                break;
            default: break;
            }
        }
        // The result becomes the left operand of the next operation, which makes chains work: in
        // "5 + 3 * 2 =" the "*" first shows 8, and "=" then gives 16. After an error DisplayValue
        // returns 0.
        FOperator = Key;
        FOperand = DisplayValue();
    } else if (k == 22) {
        if (Clipboard()->HasFormat(CF_TEXT)) SetDisplayValue(StrToFloat(Clipboard()->AsText().trimmed()));
    } else if (k == 27 || Key == u'C') {
        Clear();
    } else if (k >= u'0' && k <= u'9') {
        CheckFirst();
        String s = DisplayText();
        // A lone "0" is replaced by the digit, so no leading zeros build up; "0" with a separator
        // behind it is kept.
        if (s == u"0"_S) s.clear();
        if (!s.contains(u'E')) {
            // The limit counts characters, the decimal separator included; a leading minus gets
            // one extra place. Digits beyond it are dropped.
            const int limit = !s.isEmpty() && s[0] == u'-' ? 16 : 15;
            if (s.size() < limit) s += Key;
            SetDisplayText(s);
        }
    } else if (Key == u'I') {
        SetDisplayValue(-DisplayValue());
    } else if (Key == u'R') {
        // The outcome counts as a result, so the next digit starts a new number. Set before
        // Error() may replace it with the error state.
        FStatus = csFirstVz;
        const Extended v = DisplayValue();
        if (v == 0)
            Error();
        else
            SetDisplayValue(1 / v);
    } else if (Key == u'S') {
        FStatus = csFirstVz;
        const Extended v = DisplayValue();
        if (v < 0)
            Error();
        else
            SetDisplayValue(std::sqrt(v));
    }
    UpdateEqualButton();
}

// ---- TPopupCalculatorFormVz -----------------------------------------------------------------------

TPopupCalculatorFormVz::TPopupCalculatorFormVz(TComponent* AOwner) : TCustomDropDownFormVz(AOwner) {
    SetBorderIcons({});
    SetBorderWidth(2);
    SetKeyPreview(true);
    SetFormStyle(fsStayOnTop);
    SetFormElements({});
    FCalculator = New<TCalculatorVz>(this);
    FCalculator->SetParent(this);
    FCalculator->SetBounds(0, 0, FCalculator->Width(), FCalculator->Height());
    FCalculator->SetDisplayValue(0);
    FCalculator->OnProcessKey = TCalcProcessKeyEventVz(this, &TPopupCalculatorFormVz::CalculatorProcessKey);
    FCurFontHeight = Font()->Height();
    UpdateSize();
}

// Relies on UpdateEqualButton keeping the caption in step with the state. Changing or translating
// that text in one place alone would stop Enter from closing the form.
bool TPopupCalculatorFormVz::GetEnterCanClose() { return FCalculator->spEqual()->Caption() == u"Ok"_S; }

bool TPopupCalculatorFormVz::GetFlat() { return FCalculator->Flat(); }

void TPopupCalculatorFormVz::SetFlat(bool Value) { FCalculator->SetFlat(Value); }

Variant TPopupCalculatorFormVz::GetValue() {
    // The error state gives no number: an error Variant (code -1) that no caller takes as one.
    if (FCalculator->Status() == csErrorVz) return VarAsError(-1);
    const double Value = static_cast<double>(FCalculator->DisplayValue());
    return std::isfinite(Value) ? Variant(Value) : Variant::Null();
}

void TPopupCalculatorFormVz::SetValue(const Variant& Value) {
    // "C" drops any pending operation and the error state and leaves csFirstVz, so the first digit
    // the user types replaces the value set next.
    FCalculator->ProcessKey(Char(u'C'));
    FCalculator->SetDisplayValue(VarIsNullish(Value) ? 0.0 : Value.AsDouble());
}

void TPopupCalculatorFormVz::SetCurTextHeight(const Variant& Value) {
    if (VarIsNullish(Value)) return;
    const int h = Value.AsInteger();
    if (h != FCalculator->TextHeight()) {
        FCalculator->SetTextHeight(h);
        UpdateSize();
    }
}

void TPopupCalculatorFormVz::UpdateSize() {
    // Alignment calls can reach this method while the calculator is not there yet.
    if (!FCalculator) return;
    const int bw = BorderWidth();
    // The form takes its size from the calculator, not the other way round: 233 x 154 with a
    // border of 2 gives a client area of 237 x 158.
    SetClientWidth(FCalculator->Width() + 2 * bw);
    SetClientHeight(FCalculator->Height() + 2 * bw);
    FCalculator->SetBounds(bw, bw, FCalculator->Width(), FCalculator->Height());
}

void TPopupCalculatorFormVz::AlignControls(TControl* AControl, TRect& Rect) {
    TCustomDropDownFormVz::AlignControls(AControl, Rect);
    // The inherited alignment may have moved the calculator or resized the form, so both are put
    // back.
    UpdateSize();
}

void TPopupCalculatorFormVz::DrawBorder() {
    TRect r = ClientRect();
    // The frame and the raised edge are one pixel each, which together fill the border width of 2
    // set in the constructor.
    Canvas()->Brush()->SetColor(cl3DDkShadow);
    Canvas()->FrameRect(r);
    r.Inflate(-1, -1);
    DrawEdge(Canvas()->Handle(), r, BDR_RAISEDINNER, BF_RECT);
}

void TPopupCalculatorFormVz::CalculatorProcessKey(TObject*, Char& Key) {
    const bool enter = Key.unicode() == 13 || Key == u'=';
    const bool esc = Key.unicode() == 27;
    // Other keys, and Enter with an operation pending, go on to the calculator. After "5 + 3" the
    // first Enter therefore shows 8 and the second closes the form.
    if (!(enter && GetEnterCanClose()) && !esc) return;
    SetModalResult(esc ? mrCancel : mrOk);
    const unsigned run = FShows;
    const TWeakRef<TPopupCalculatorFormVz> self(this);  // the caller's close handling may free it
    Close();
    // Opened again by the caller's close handling: the key was the closed run's, and Esc would
    // clear the value the new run shows.
    if (self && FShows != run) Key = Char();
}

void TPopupCalculatorFormVz::Show(const TPoint& Pos, std::function<void(TObject* Form, bool Accept)> Callback) {
    EndOpenRun();  // before this opening's callback takes the place of its
    ++FShows;
    OnCloseCallback = std::move(Callback);
    // The parameters are the run's once it started (its close frees them); a start that fails
    // leaves them here, and its caller hears no close.
    TOwned<TDynVarsVz> params(New<TDynVarsVz>(nullptr));
    TOwned<TEditControlDropDownFormSysParams> sys(New<TEditControlDropDownFormSysParams>());
    const TWeakRef<TPopupCalculatorFormVz> self(this);
    try {
        ExecuteNomodal(TRect(Pos.X, Pos.Y, Pos.X, Pos.Y), nullptr, daLeft, params.get(), sys.get(),
                       [this](TCustomForm* Form, bool Accept, TDynVarsVz* D, TDropDownFormSysParams* S) {
                           D->Free();
                           S->Free();
                           if (OnCloseCallback) {
                               // Moved out and cleared before the call, because the callback may
                               // call Show again and store a new callback that must not be wiped
                               // afterwards.
                               auto cb = std::move(OnCloseCallback);
                               OnCloseCallback = nullptr;
                               cb(Form, Accept);
                           }
                       });
    } catch (...) {
        if (self) OnCloseCallback = nullptr;
        throw;
    }
    // From here the close callback above frees both objects; keeping ownership would free them
    // twice.
    params.release();
    sys.release();
    if (!self) return;  // its OnShow freed it, and the run ended with it
    if (FCalculator->CanFocus()) SetActiveControl(FCalculator);
}

void TPopupCalculatorFormVz::Hide() {
    // Closing (not just hiding) lets the close callback run and free the opening's parameters.
    if (!Visible()) return;
    // A close without a choice counts as cancelled; a result set earlier is kept.
    if (ModalResult() == mrNone) SetModalResult(mrCancel);
    Close();
}

namespace {

// Its single static instance does the registration while the program loads. A popup class the
// manager already has is left in place.
struct TCalculatorUnitVz {
    TCalculatorUnitVz() {
        RegisterClass(TPopupCalculatorFormVz::StaticClass());
        if (!GetViZevManager()->PopupCalculatorClass())
            GetViZevManager()->SetPopupCalculatorClass(TPopupCalculatorFormVz::StaticClass());
    }
} CalculatorUnitVz;

}  // namespace

#include "grid/editors/dbnumbereditvz.h"

#include "grid/base/popupformvz.h"
#include "grid/base/toolsvz.h"
#include "grid/editors/editbuttondropdownvz.h"
#include "grid/base/vizevmanagervz.h"
#include "grid/editors/calculatorvz.h"
#include "grid/editors/numbertextvz.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/messages.h"

#include <algorithm>
#include <cmath>

TCustomDBNumberEditVz::TCustomDBNumberEditVz(TComponent* AOwner) : TCustomDBEditVz(AOwner) {
    SetMaxLength(0);
    UpdateEditFormat();
    DataLinkDataChanged();
}

void TCustomDBNumberEditVz::BeforeDestruction() {
    if (FCalculatorVisible) CloseUp(false);
    TCustomDBEditVz::BeforeDestruction();
}

// ---- settings

String TCustomDBNumberEditVz::DisplayFormat() const {
    if (FAssignedValues.Contains(evDisplayFormatVz)) return FDisplayFormat;
    TField* f = Field();
    if (auto* n = dynamic_cast<TNumericField*>(f)) return n->DisplayFormat();
    if (auto* d = dynamic_cast<TDateTimeField*>(f)) return d->DisplayFormat();
    if (auto* t = dynamic_cast<TSQLTimeStampField*>(f)) return t->DisplayFormat();
    if (auto* a = dynamic_cast<TAggregateField*>(f)) return a->DisplayFormat();
    return String();
}

bool TCustomDBNumberEditVz::Currency() const {
    if (FAssignedValues.Contains(evCurrencyVz)) return FCurrency;
    TField* f = Field();
    if (auto* d = dynamic_cast<TFloatField*>(f)) return d->Currency();
    if (auto* b = dynamic_cast<TBCDField*>(f)) return b->Currency();
    if (auto* b = dynamic_cast<TFMTBCDField*>(f)) return b->Currency();
    return false;
}

// The limits an integer, BCD or float field sets itself.
static bool FieldLimitsVz(const TField* f, Extended& Min, Extended& Max) {
    if (auto* i = dynamic_cast<const TIntegerField*>(f)) {
        Min = Extended(i->MinValue());
        Max = Extended(i->MaxValue());
    } else if (auto* d = dynamic_cast<const TFloatField*>(f)) {
        Min = d->MinValue();
        Max = d->MaxValue();
    } else if (auto* b = dynamic_cast<const TBCDField*>(f)) {
        Min = b->MinValue().ToDouble();
        Max = b->MaxValue().ToDouble();
    } else {
        return false;
    }
    return true;
}

Extended TCustomDBNumberEditVz::MinValue() const {
    if (FAssignedValues.Contains(evMinValueVz)) return FMinValue;
    Extended min = 0, max = 0;
    return FieldLimitsVz(Field(), min, max) ? min : 0;
}

Extended TCustomDBNumberEditVz::MaxValue() const {
    if (FAssignedValues.Contains(evMaxValueVz)) return FMaxValue;
    Extended min = 0, max = 0;
    return FieldLimitsVz(Field(), min, max) ? max : 0;
}

void TCustomDBNumberEditVz::SetDecimalPlaces(unsigned Value) {
    if (FDecimalPlaces == Value) return;
    FDecimalPlaces = Value;
    RefreshAfterFormatChange();
    Invalidate();
}

void TCustomDBNumberEditVz::SetDisplayFormat(const String& Value) {
    FDisplayFormat = Value;
    FAssignedValues.Include(evDisplayFormatVz);
    Invalidate();
    RefreshAfterFormatChange();
}

void TCustomDBNumberEditVz::SetCurrency(bool Value) {
    FCurrency = Value;
    FAssignedValues.Include(evCurrencyVz);
    Invalidate();
    RefreshAfterFormatChange();
}

void TCustomDBNumberEditVz::SetMinValue(Extended Value) {
    if (FAssignedValues.Contains(evMinValueVz) && FMinValue == Value) return;
    FMinValue = Value;
    FAssignedValues.Include(evMinValueVz);
    if (DataIndepended() && !ComponentState().Contains(csLoading)) UpdateData();
}

void TCustomDBNumberEditVz::SetMaxValue(Extended Value) {
    if (FAssignedValues.Contains(evMaxValueVz) && FMaxValue == Value) return;
    FMaxValue = Value;
    FAssignedValues.Include(evMaxValueVz);
    if (DataIndepended() && !ComponentState().Contains(csLoading)) UpdateData();
}

Extended TCustomDBNumberEditVz::ClampAndRound(Extended X) const {
    return ClampAndRoundNumberVz(X, MinValue(), MaxValue(), FDecimalPlaces);
}

// A format or the places switched while a value the user typed is not written yet: that value is
// shown in the new way and written later as before, instead of the stored one read over it.
void TCustomDBNumberEditVz::RefreshAfterFormatChange() {
    if (!Modified() || ComponentState().Contains(csLoading)) {
        DataLinkDataChanged();
        return;
    }
    UpdateEditFormat();
    if (!VarIsNullish(FValue)) FValue = Variant(static_cast<double>(ClampAndRound(FValue.AsDouble())));
    const TWeakRef<TCustomDBNumberEditVz> self(this);  // OnChange may free the editor
    InternalSetValue(FValue);
    if (self) SetModified(true);
}

void TCustomDBNumberEditVz::UpdateEditFormat() { FEditFormat = EditFormatFromDisplayFormat(DisplayFormat(), Currency()); }

// ---- value and text

String TCustomDBNumberEditVz::GetDisplayText() const {
    if (VarIsNullish(FValue)) return String();
    return FormatNumber(FValue.AsDouble());
}

String TCustomDBNumberEditVz::FormatNumber(Extended x) const {
    const String fmt = DisplayFormat();
    if (!fmt.isEmpty()) return FormatFloat(fmt, x);
    if (Currency()) return FloatToStrF(x, ffCurrency, 15, FormatSettings.CurrencyDecimals);
    return FloatToStr(x);
}

void TCustomDBNumberEditVz::GuardedSetText(const String& S) {
    if (FGuard > 0) return;
    ++FGuard;
    const TWeakRef<TCustomDBNumberEditVz> self(this);  // OnChange may free the editor
    try {
        TCustomDBEditVz::InternalSetText(S);
    } catch (...) {
        if (self) --FGuard;
        throw;
    }
    if (self) --FGuard;
}

// The value is a double: a number text beyond its range (1e400) is no number for the editor.
static double FiniteNumberVz(Extended X, const String& Text) {
    const double d = static_cast<double>(X);
    if (!std::isfinite(d)) throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(Text));
    return d;
}

void TCustomDBNumberEditVz::InternalSetValue(const Variant& AValue) {
    if (VarIsNullish(AValue)) {
        FValue = Null();
        GuardedSetText(String());
        return;
    }
    FValue = Variant(AValue.AsDouble());
    DataLink()->Modified();
    if (Focused() && DataLink()->CanModify())
        UpdateEditText(FormatFloat(FEditFormat, FValue.AsDouble()));
    else
        GuardedSetText(GetDisplayText());
}

void TCustomDBNumberEditVz::InternalSetText(const String& AText) {
    if (AText.isEmpty()) {
        InternalSetValue(Null());
        return;
    }
    // "1.5.2" is no number: refused rather than read as 152.
    if (NumberTextIsAmbiguousVz(AText))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(AText));
    InternalSetValue(Variant(FiniteNumberVz(StrToFloat(CleanNumberText(AText)), AText)));
}

void TCustomDBNumberEditVz::InternalUpdateData() { DataLink()->SetValue(FValue); }

void TCustomDBNumberEditVz::DataLinkDataChanged() {
    if (ComponentState().Contains(csDestroying)) return;
    UpdateEditFormat();
    const TWeakRef<TCustomDBNumberEditVz> self(this);  // OnChange may free the editor
    TField* f = Field();
    if (f) {
        bool handled = false;
        Variant v;
        if (OnGetFieldData) OnGetFieldData(this, v, handled);
        InternalSetValue(handled ? v : f->AsVariant());
    } else if (DataIndepended()) {
        InternalSetValue(DataLink()->DataIndependentValue);
    } else {
        InternalSetValue(Null());
    }
    if (!self) return;
    UpdateControlReadOnly();
    SetModified(false);
    DataLink()->SetModified(false);
}

void TCustomDBNumberEditVz::UpdateEditText(String S) {
    if (!S.isEmpty() && S != u"-"_S) S = CleanNumberText(S);
    S = InsertThousandSeparatorsVz(S, FEditFormat.contains(u','));
    if (S == Text()) return;
    const int fromEnd = static_cast<int>(Text().size()) - SelStart();
    const TWeakRef<TCustomDBNumberEditVz> self(this);
    GuardedSetText(S);
    if (!self) return;  // freed by its OnChange
    if (Focused() && !ComponentState().Contains(csDesigning))
        SetSelStart(std::max(0, static_cast<int>(S.size()) - fromEnd));
}

void TCustomDBNumberEditVz::UpdateValueFromText() {
    const String raw = Text();
    if (NumberTextIsAmbiguousVz(raw)) return;  // the old value stays
    const String s = CleanNumberText(raw);
    if (s.isEmpty()) {
        FValue = Null();
        GuardedSetText(String());
    } else if (s == u"+"_S || s == u"-"_S) {
        FValue = Variant(static_cast<double>(ClampAndRound(0)));
    } else {
        const double v = static_cast<double>(ClampAndRound(StrToFloat(s)));
        if (!std::isfinite(v)) return;  // the old value stays
        FValue = Variant(v);
    }
}

void TCustomDBNumberEditVz::Change() {
    if (FGuard == 0 && !ComponentState().Contains(csDestroying)) {
        // The text grouped or emptied here fires OnChange, whose handler may free the editor.
        const TWeakRef<TCustomDBNumberEditVz> self(this);
        UpdateEditText(Text());
        if (!self) return;
        UpdateValueFromText();
        if (!self) return;
    }
    TCustomDBEditVz::Change();
}

// ---- typing

bool TCustomDBNumberEditVz::IsValidChar(Char Key) const {
    const Char decimal = FormatSettings.DecimalSeparator;
    const String text = EditText();
    if (Key.isDigit() && SelLength() == 0) {
        int before = 0;
        for (Char c : text) {
            if (c == decimal) break;
            if (c.isDigit()) ++before;
        }
        // a double holds 17 digits; many decimal places still leave room for one whole digit
        if (before >= std::max(1, 17 - static_cast<int>(FDecimalPlaces))) return false;
    }
    if (Key == decimal && FDecimalPlaces == 0) return false;
    const String s = CleanNumberText(text.left(SelStart()) + Key + text.mid(SelStart() + SelLength()));
    const int dot = static_cast<int>(s.indexOf(decimal));
    if (dot >= 0) {
        int e = static_cast<int>(s.indexOf(u'E', dot, Qt::CaseInsensitive));
        const int digits = (e >= 0 ? e : static_cast<int>(s.size())) - dot - 1;
        if (digits > static_cast<int>(FDecimalPlaces)) return false;
    }
    if (s.isEmpty()) return true;
    Extended v = 0;
    if (!TryNumberTextToFloatVz(s, v) || !std::isfinite(static_cast<double>(v))) return false;
    if (v < 0 && FMinValue >= 0 && FMaxValue > 0) return false;
    return true;
}

void TCustomDBNumberEditVz::KeyPress(Char& Key) {
    const char16_t k = Key.unicode();
    if (FCalculatorVisible) {
        if (k == 27) {
            CloseUp(false);
        } else if (k == 8 || k == 13 || (k >= 32 && k <= 126)) {
            if (auto* popup = dynamic_cast<TPopupCalculatorFormVz*>(FCalculator.Get())) popup->Calculator()->ProcessKey(Key);
        }
        Key = Char();
        return;
    }
    if (k == 8 && SelLength() == 0 && SelStart() > 0 && Text()[SelStart() - 1] == FormatSettings.ThousandSeparator) {
        SetSelStart(SelStart() - 1);
        Key = Char();
        return;
    }
    if (Key == u'.' || Key == u',') Key = FormatSettings.DecimalSeparator;
    if (k >= 32 && !IsValidChar(Key)) {
        Key = Char();
        return;
    }
    TCustomDBEditVz::KeyPress(Key);
}

void TCustomDBNumberEditVz::KeyDown(Word& Key, TShiftState Shift) {
    // While the calculator is down the keys are its own: Delete clears its display, and the edit
    // neither blanks nor steps the value under it. The characters go to it as they are typed.
    if (FCalculatorVisible && !Shift.Contains(ssAlt) &&
        (Key == VK_DELETE || Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT)) {
        if (auto* popup = dynamic_cast<TPopupCalculatorFormVz*>(FCalculator.Get())) {
            Word k = Key;
            popup->Calculator()->DoKeyDown(k, Shift);
        }
        Key = 0;
        return;
    }
    if ((Key == 'V' && Shift == TShiftState{ssCtrl}) || (Key == VK_INSERT && Shift == TShiftState{ssShift})) {
        PasteNumber();
        Key = 0;
        return;
    }
    if (Key == VK_DOWN && Shift == TShiftState{ssAlt}) {
        if (FCalculatorVisible)
            CloseUp(true);
        else
            DropDown();
        Key = 0;
        return;
    }
    TCustomDBEditVz::KeyDown(Key, Shift);
    if ((Key == VK_UP || Key == VK_DOWN) && !ReadOnly()) {
        const bool up = Key == VK_UP;
        Key = 0;  // set first: the step's OnChange may free the editor
        IncrementValue(up);
    }
}

bool TCustomDBNumberEditVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    // The open calculator takes the wheel first: a turn steps its display, not the value under it.
    if (FCalculatorVisible)
        if (auto* popup = dynamic_cast<TPopupCalculatorFormVz*>(FCalculator.Get()))
            if (static_cast<TControl*>(popup->Calculator())->DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    if (TCustomDBEditVz::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    if (FCalculatorVisible) return true;
    const bool shift = Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt);
    if (shift || ReadOnly() || !DataLink()->Edit()) return false;
    IncrementValue(WheelDelta > 0);
    return true;
}

void TCustomDBNumberEditVz::IncrementValue(bool IsIncrease) {
    if (FIncrement == 0 || !EditCanModify()) return;
    Extended v = VarIsNullish(FValue) ? FIncrement : FValue.AsDouble() + (IsIncrease ? FIncrement : -FIncrement);
    const TWeakRef<TCustomDBNumberEditVz> self(this);  // OnChange may free the editor
    InternalSetValue(Variant(static_cast<double>(ClampAndRound(v))));
    if (self && Focused()) SelectAll();
}

void TCustomDBNumberEditVz::PasteNumber() {
    if (!EditCanModify()) return;
    const String previous = Text();
    // A number typed before the paste and not yet written: a paste the field refuses re-reads the
    // stored value, and the typed one shown again is still to be written, not dropped.
    const Variant previousValue = FValue;
    const bool previousModified = Modified();
    const bool previousPending = DataLink()->IsModified();
    // OnChange may free the edit: as the number goes in, or as a refused one is read back.
    const TWeakRef<TCustomDBNumberEditVz> self(this);
    try {
        const String clip = Clipboard()->AsText();
        if (NumberTextIsAmbiguousVz(clip))
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(clip));
        SetValue(Variant(FiniteNumberVz(ClampAndRound(StrToFloat(CleanNumberText(clip))), clip)));
        if (!self) return;
        UpdateValueFromText();
    } catch (const Exception&) {
        if (!self) return;
        FValue = previousValue;
        GuardedSetText(previous);
        if (!self) return;
        SetModified(previousModified);
        if (previousPending) DataLink()->Modified();
        SelectAll();
        if (CanFocus()) SetFocus();
    }
}

bool TCustomDBNumberEditVz::DropDownTakesEnterAndEsc() {
    return FCalculatorVisible || TCustomDBEditVz::DropDownTakesEnterAndEsc();
}

void TCustomDBNumberEditVz::DoExit() {
    if (FCalculatorVisible) {
        const TWeakRef<TCustomDBNumberEditVz> self(this);  // OnCloseUp may free the edit
        CloseUp(false);
        if (!self) return;
    }
    TCustomDBEditVz::DoExit();
}

void TCustomDBNumberEditVz::WndProc(TMessage& Message) {
    TCustomDBEditVz::WndProc(Message);
    // Its form hidden or closed, or the edit itself hidden or taken off its parent: the calculator
    // left on the screen alone would write its result into a record no one sees any longer.
    if (Message.Msg == CM_SHOWINGCHANGED && FCalculatorVisible && !Showing()) CloseUp(false);
}

// ---- the calculator

TEditButtonVz* TCustomDBNumberEditVz::CreateEditButton() {
    TEditButtonVz* b = NewEditButtonVz<TDropDownEditButtonVz>(this);
    b->SetShortCut(ShortCut(VK_DOWN, {ssAlt}));
    return b;
}

void TCustomDBNumberEditVz::EditButtonDefaultActionDown(TEditButtonVz* AEditButton, TEditButtonControlVz* AControl,
                                                        bool& Handled) {
    if (IsUpDownStyleVz(AEditButton->Style())) {
        if (!ReadOnly() && DataLink()->Edit()) IncrementValue(AControl && AControl->ButtonNum() == 1);
        Handled = true;
        return;
    }
    if (FCalculatorVisible) return;
    Handled = true;
    const TWeakRef<TCustomDBNumberEditVz> self(this);
    EditButtonDropDown(AEditButton, AControl);
    if (self) FNoClickCloseUp = true;
}

void TCustomDBNumberEditVz::EditButtonDropDown(TEditButtonVz* AEditButton, TEditButtonControlVz* AControl) {
    DropDownFromButton(
        AEditButton, AControl,
        [&] {
            TCustomDBEditVz::EditButtonDropDown(AEditButton, AControl);
            FIgnoreMouseScreenRect = AControl ? GetControlScreenRectVz(AControl) : TRect();
            DropDown();
        },
        [this] { return FCalculatorVisible; });
}

IPopupCalculatorVz* TCustomDBNumberEditVz::GetDropDownCalculator() {
    if (!FCalculator) {
        TClass cls = GetViZevManager()->PopupCalculatorClass();
        if (!cls) cls = TPopupCalculatorFormVz::StaticClass();
        FCalculator = static_cast<TWinControl*>(cls->CreateComponent(this));
    }
    return dynamic_cast<IPopupCalculatorVz*>(FCalculator.Get());
}

void TCustomDBNumberEditVz::DropDown() {
    if (FCalculatorVisible) return;
    if (FIgnoreNextDropDown) {
        FIgnoreNextDropDown = false;
        return;
    }
    if (OnDropDown) {
        // Its handler may free the edit (its window closed from there): the opening ends then.
        const TWeakRef<TCustomDBNumberEditVz> self(this);
        OnDropDown(this);
        if (!self) return;
    }
    IPopupCalculatorVz* calc = GetDropDownCalculator();
    if (!calc) return;
    FCalculator->HandleNeeded();
    calc->SetValue(VarIsNullish(FValue) ? Variant(0.0) : FValue);
    // Its buttons look as flat as the editor does.
    calc->SetFlat(Flat());
    calc->SetCurTextHeight(Variant(GetFontTextHeightVz(nullptr, Font(), true)));
    const TPoint pos = CalcDropDownPosForControlVz(this, FCalculator, UseRightToLeftAlignment() ? daRight : daLeft);
    FCalculatorVisible = true;
    try {
        calc->Show(pos, [this](TObject*, bool Accept) {
            // The press on the drop-down button that closed the calculator must not open it again.
            if (DropDownClosedByButtonPressVz(FIgnoreMouseScreenRect)) FIgnoreNextDropDown = true;
            const TWeakRef<TCustomDBNumberEditVz> self(this);  // OnCloseUp may free the edit
            FClosingFromCalculator = true;
            try {
                CloseUp(Accept);
            } catch (...) {
                if (self) FClosingFromCalculator = false;
                throw;
            }
            if (self) FClosingFromCalculator = false;
        });
    } catch (...) {
        // Not shown: the keys stay the editor's and the next drop-down opens it.
        FCalculatorVisible = false;
        throw;
    }
    SetSelLength(0);
}

void TCustomDBNumberEditVz::CloseUp(bool Accept) {
    if (!FCalculatorVisible) return;
    IPopupCalculatorVz* calc = dynamic_cast<IPopupCalculatorVz*>(FCalculator.Get());
    // A close begun here (Esc or Alt+Down in the edit, the focus leaving) is the calculator's own:
    // its form closes with the answer and hands it back by its callback, which comes here again.
    // A close-up handler that drops it down anew then finds it still shown and keeps it so; hidden
    // first and shown again, it would hear later that it lost the activation and close the new run.
    if (!FClosingFromCalculator && calc) {
        auto* form = dynamic_cast<TCustomForm*>(FCalculator.Get());
        if (form && form->Visible()) {
            const TWeakRef<TCustomDBNumberEditVz> self(this);
            const unsigned closes = FCloseUps;
            form->SetModalResult(Accept ? mrOk : mrCancel);
            calc->Hide();
            if (!self || FCloseUps != closes || !FCalculatorVisible) return;
            calc = dynamic_cast<IPopupCalculatorVz*>(FCalculator.Get());  // the form may be gone
        }
    }
    ++FCloseUps;
    FCalculatorVisible = false;
    if (calc) calc->Hide();
    const TWeakRef<TCustomDBNumberEditVz> alive(this);  // an edit handler of the data set may free it
    const bool editing = Accept && calc && !ReadOnly() && DataLink()->Edit();
    if (!alive) return;
    if (editing) {
        const Variant v = calc->GetValue();
        switch (v.VType()) {
        case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency:
            // The calculator knows nothing of the editor's limits and places: its result keeps
            // them as a typed or pasted number does.
        {
            const TWeakRef<TCustomDBNumberEditVz> self(this);  // OnChange may free the editor
            InternalSetValue(Variant(static_cast<double>(ClampAndRound(v.AsDouble()))));
            if (!self) return;
            if (Focused()) SelectAll();
            break;
        }
        default: break;
        }
    }
    if (OnCloseUp) {
        // Its handler may free the edit (its window closed from there).
        const TWeakRef<TCustomDBNumberEditVz> self(this);
        OnCloseUp(this, Accept);
        if (!self) return;
    }
    ClearDroppedDownState();
}

// ---- form streams

void TCustomDBNumberEditVz::Published(TPublished<TCustomDBNumberEditVz>& P) {
    using T = TCustomDBNumberEditVz;
    // The format, the currency look and the limits are written when given (not the field's).
    auto given = [](TDBNumberValue V) {
        return std::function<bool(TObject*)>([V](TObject* o) { return static_cast<T*>(o)->AssignedValues().Contains(V); });
    };
    P.Boolean("currency", &T::Currency, &T::SetCurrency).NoDefault().Stored(given(evCurrencyVz));
    P.Integer("DecimalPlaces", [](T* E) { return static_cast<int>(E->DecimalPlaces()); },
              [](T* E, int V) { E->SetDecimalPlaces(static_cast<unsigned>(std::max(0, V))); })
        .Default(2);
    P.String("DisplayFormat", &T::DisplayFormat, &T::SetDisplayFormat).Stored(given(evDisplayFormatVz));
    P.Extended("Increment", &T::Increment, &T::SetIncrement)
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<T*>(o)->Increment() != 1.0L; }));
    P.Extended("MaxValue", &T::MaxValue, &T::SetMaxValue).Stored(given(evMaxValueVz));
    P.Extended("MinValue", &T::MinValue, &T::SetMinValue).Stored(given(evMinValueVz));
    P.Event("OnDropDown", &TCustomDBNumberEditVz::OnDropDown);
}

namespace {
// Made by name when a form stream names it.
const bool TDBNumberEditVzRegistered = [] {
    if (!GetClass(u"TDBNumberEditVz"_S)) RegisterClass(TDBNumberEditVz::StaticClass());
    return true;
}();
}  // namespace

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBNumberEditVz::~TDBNumberEditVz() = default;

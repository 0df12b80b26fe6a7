/*
 * Implements a date and time edit bound to a data link, whose text is laid out by a mask built
 * from a format of date and time elements. FValue holds the current value: typing goes through
 * Change from text to value, while loaded, picked and corrected values go through
 * InternalSetDisplayText from value to text, with FInternalTextSetting keeping the two directions
 * from feeding each other. InternalUpdateData hands the result to the data link. A drop-down
 * calendar, the arrow keys, the wheel and the up-down buttons change the value too, and they ask
 * the data link for edit mode first. Handlers run along the way may free the edit, so a weak
 * reference is tested before members are touched again.
 */
#include "grid/editors/dbdateeditvz.h"

#include "grid/base/popupformvz.h"
#include "grid/base/toolsvz.h"
#include "grid/editors/editbuttondropdownvz.h"
#include "grid/base/vizevmanagervz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/editors/datetimepickervz.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/messages.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/sysutils.h"

#include <QApplication>
#include <QClipboard>
#include <QWidget>

TCustomDBDateTimeEditVz::TCustomDBDateTimeEditVz(TComponent* AOwner) : TCustomDBEditVz(AOwner) {}

TCustomDBDateTimeEditVz::~TCustomDBDateTimeEditVz() = default;

// UpdateFourDigitYear builds the mask only when the locale's setting differs from the stored flag,
// so UpdateMask is called as well to give a new edit its mask when the two agree.
void TCustomDBDateTimeEditVz::AfterConstruction() {
    TCustomDBEditVz::AfterConstruction();
    UpdateFourDigitYear();
    UpdateMask();
}

// The flag is cleared before the picker is closed: if the picker's callback then comes back
// through PickerClosed, CloseUp returns at once, and a dying edit neither writes a value nor fires
// OnCloseUp.
void TCustomDBDateTimeEditVz::BeforeDestruction() {
    if (FCalendarVisible) {
        FCalendarVisible = false;
        if (IPopupDateTimePickerVz* p = Picker()) p->ClosePicker();
    }
    TCustomDBEditVz::BeforeDestruction();
}

// ---- format and mask

void TCustomDBDateTimeEditVz::UpdateFourDigitYear() {
    const bool four = LocaleFourDigitYearVz();
    // DoEnter calls this on each entry, so the mask is left alone unless the locale's year length
    // has really changed.
    if (four == FFourDigitYear) return;
    FFourDigitYear = four;
    UpdateMask();
}

// Derives the mask, the display format and the element positions from FEditFormat, and the three
// must change together. A fixed kind overwrites FEditFormat here; dtkCustomVz keeps what is there.
// An empty format clears all three, and the text is then converted by the general date-time
// routines instead of by element.
void TCustomDBDateTimeEditVz::UpdateMask() {
    if (FKind != dtkCustomVz) FEditFormat = DefaultEditFormatVz(FKind, FFourDigitYear);
    if (FEditFormat.isEmpty()) {
        FDateTimeFormat.clear();
        FDateTimeMaskPos = TDateTimeElementsMaskPosVz();
        TCustomMaskEdit::SetEditMask(String());
        return;
    }
    // The positions are collected in a local and stored after both conversions are done, so a
    // format that makes one of them throw leaves the old display format and positions in place.
    TDateTimeElementsMaskPosVz pos;
    const String mask = EditFormatToEditMaskVz(FEditFormat, pos);
    FDateTimeFormat = EditFormatToDisplayFormatVz(FEditFormat);
    FDateTimeMaskPos = pos;
    TCustomMaskEdit::SetEditMask(mask);
}

// A value the user typed and has not written yet (Pending) stays across the new format: it is
// shown in it and written later as before, instead of the stored one read over it.
void TCustomDBDateTimeEditVz::RefreshAfterFormatChange(bool Pending, const Variant& Typed) {
    if (Pending && !ComponentState().Contains(csLoading)) {
        const TWeakRef<TCustomDBDateTimeEditVz> self(this);  // OnChange may free the editor
        InternalSetValue(Typed);
        if (!self) return;
        // InternalSetValue stores a date variant rebuilt from Typed and runs OnChange; the
        // assignment afterwards makes the typed value the one that stands.
        FValue = Typed;
        SetModified(true);
        DataLink()->Modified();
        return;
    }
    // With a data source the stored value is read again, which also clears the modified flags.
    // Without one, the value held is just shown in the new format.
    if (DataIndepended() || Field()) DataLinkDataChanged();
    else InternalSetValue(FValue);
}

void TCustomDBDateTimeEditVz::SetKind(TDateTimeKindVz Value) {
    if (FKind == Value) return;
    FKind = Value;
    // Both are read before UpdateMask, because a new mask may change the text, and Change would
    // then parse that text into FValue. Going from dtkDateVz to dtkCustomVz keeps the date format
    // as the starting custom format.
    const bool pending = Modified();
    const Variant typed = FValue;
    UpdateMask();
    RefreshAfterFormatChange(pending, typed);
}

void TCustomDBDateTimeEditVz::SetEditFormat(const String& Value) {
    // Checked first, so that a bad format leaves the edit as it was.
    TDateTimeElementsMaskPosVz pos;
    if (!Value.isEmpty()) EditFormatToEditMaskVz(Value, pos);
    // The kind turns custom even when the format is the same as now: under a fixed kind the next
    // UpdateMask would put the default format back, and DefineProperties would not write this one.
    FKind = dtkCustomVz;
    if (FEditFormat == Value) return;
    FEditFormat = Value;
    const bool pending = Modified();
    const Variant typed = FValue;
    UpdateMask();
    RefreshAfterFormatChange(pending, typed);
}

bool TCustomDBDateTimeEditVz::IsEmpty() const {
    // A masked text with nothing typed still holds the separators, so it is compared with the mask
    // filled from an empty string and not with an empty text.
    if (IsMasked()) return EditText() == FormatMaskTextVz(EditMask(), String());
    return Text().isEmpty();
}

// ---- text and value

bool TCustomDBDateTimeEditVz::TryTextToValue(const String& AText, Variant& Value, bool Correct) {
    TDateTimeElementValuesVz values;
    TextToElementsVz(AText, FDateTimeMaskPos, values);
    return ElementsToValueVz(values, FDateTimeMaskPos, Value, Correct);
}

// Shows a text without having it parsed back: while the flag is set, Change skips its parsing and
// FValue stays as the caller left it, but the inherited Change still runs. A nested call, such as
// one from an OnChange handler, does nothing.
void TCustomDBDateTimeEditVz::InternalSetDisplayText(const String& AText) {
    if (FInternalTextSetting) return;
    FInternalTextSetting = true;
    const TWeakRef<TCustomDBDateTimeEditVz> self(this);  // OnChange may free the editor
    try {
        TCustomDBEditVz::InternalSetText(AText);
    } catch (...) {
        if (self) FInternalTextSetting = false;
        throw;
    }
    if (self) FInternalTextSetting = false;
}

void TCustomDBDateTimeEditVz::InternalSetText(const String& AText) {
    // The text is parsed into a local first, so one that cannot be read throws with FValue and the
    // shown text unchanged. Without a mask, a blank text means Null.
    Variant v = FValue;
    if (!IsMasked()) {
        v = AText.trimmed().isEmpty() ? Null() : VarFromDateTime(StrToDateTime(AText));
    } else if (!TryTextToValue(FormatMaskTextVz(EditMask(), AText), v, false)) {
        throw Exception(QStringLiteral("Invalid datetime: \"%1\"").arg(AText));
    }
    FValue = v;
    InternalSetDisplayText(AText);
}

// FValue is set before the text is shown, so an OnChange handler already finds the new value.
// Nothing is marked as modified here; callers do that when the change is the user's.
void TCustomDBDateTimeEditVz::InternalSetValue(const Variant& AValue) {
    if (VarIsNullish(AValue)) {
        FValue = Null();
        InternalSetDisplayText(String());
        return;
    }
    const TDateTime d = VarToDateTime(AValue);
    FValue = VarFromDateTime(d);
    InternalSetDisplayText(IsMasked() ? FormatDateTime(FDateTimeFormat, d) : DateTimeToStr(d));
}

// Reads the text into FValue at each change not made by the edit itself. A text that does not
// parse, such as a half-typed date, gives Null until it is complete, so the old value is never
// taken for what is on the screen. The inherited Change comes last and its handlers see the new
// value.
void TCustomDBDateTimeEditVz::Change() {
    if (!FInternalTextSetting && !ComponentState().Contains(csDestroying)) {
        try {
            if (IsMasked()) {
                Variant v = FValue;
                if (!TryTextToValue(EditText(), v, false)) v = Null();
                FValue = v;
            } else {
                TDateTime d;
                FValue = TryStrToDateTime(Text(), d) ? VarFromDateTime(d) : Null();
            }
        } catch (const EConvertError&) {
            FValue = Null();
        }
    }
    TCustomDBEditVz::Change();
}

void TCustomDBDateTimeEditVz::ValidateEdit() {
    if (FEditValidating) return;
    FEditValidating = true;
    // The corrected text shown fires OnChange, whose handler may free the edit.
    const TWeakRef<TCustomDBDateTimeEditVz> self(this);
    try {
        TCustomDBEditVz::ValidateEdit();
        // The text is parsed once more with Correct set and then shown again from the result, so
        // that after validation the text and FValue say the same.
        if (IsMasked()) {
            Variant v = FValue;
            TryTextToValue(EditText(), v, true);
            FValue = v;
            InternalSetDisplayText(VarIsNullish(v) ? String() : FormatDateTime(FDateTimeFormat, VarToDateTime(v)));
        }
    } catch (...) {
        if (self) FEditValidating = false;
        throw;
    }
    if (self) FEditValidating = false;
}

void TCustomDBDateTimeEditVz::DataLinkDataChanged() {
    TField* f = Field();
    Variant value;
    if (f) {
        bool handled = false;
        // A handler may supply the value in place of the field; the field is read only when it
        // leaves handled false.
        if (OnGetFieldData) OnGetFieldData(this, value, handled);
        if (!handled) value = f->AsVariant();
    } else if (DataIndepended()) {
        value = DataLink()->DataIndependentValue;
    } else {
        value = Null();
    }
    const TWeakRef<TCustomDBDateTimeEditVz> self(this);
    InternalSetValue(value);
    if (!self) return;  // freed by its OnChange
    UpdateControlReadOnly();
    // Cleared after the new text is shown, as a value just loaded has nothing to write back,
    // whatever the text change did to the flags.
    SetModified(false);
    DataLink()->SetModified(false);
}

void TCustomDBDateTimeEditVz::InternalUpdateData() {
    const Variant v = FValue;
    // ElementsToValueVz takes base both as the value to start from and as its result, so it is
    // loaded with the stored value before the edited elements are put in.
    Variant base = Field() ? Field()->AsVariant() : DataLink()->DataIndependentValue;
    if (IsMasked()) {
        ElementsToValueVz(ValueToElementsVz(v), FDateTimeMaskPos, base, true);
    } else {
        // An unreadable text throws here, before SetValue is reached, and nothing goes to the data
        // link.
        base = Text().trimmed().isEmpty() ? Null() : VarFromDateTime(StrToDateTime(Text()));
    }
    DataLink()->SetValue(base);
}

void TCustomDBDateTimeEditVz::MarkModified() {
    DataLink()->Modified();
    SetModified(true);
}

String TCustomDBDateTimeEditVz::GetDisplayTextForPaintCopy() {
    if (ComponentState().Contains(csDesigning) && !DataLink()->Active()) return Name();
    // In a paint copy the control is drawn for whatever record the field stands on, so the text is
    // made from the field, in the same formats as InternalSetValue uses, and not from the edit's
    // own text.
    if (ControlState().Contains(csPaintCopy) && Field()) {
        if (Field()->IsNull()) return String();
        const TDateTime d = Field()->AsDateTime();
        return IsMasked() ? FormatDateTime(FDateTimeFormat, d) : DateTimeToStr(d);
    }
    return EditText();
}

// ---- stepping and keys

void TCustomDBDateTimeEditVz::IncrementElementAtCaret(bool Increment) {
    String text = EditText();
    int start = 0, length = 0;
    // SelStart counts from 0 and the element layout from 1, hence the + 1 here and the start - 1
    // below. With the caret at 3, position 4 is asked for; an element returned as start 4, length
    // 2 is then selected from offset 3.
    if (!IncrementTextElementVz(text, EditFormatToElementLayoutVz(FEditFormat), SelStart() + 1, Increment, start,
                                length))
        return;
    const TWeakRef<TCustomDBDateTimeEditVz> self(this);  // OnChange may free the edit
    TCustomMaskEdit::SetEditText(text);
    if (!self) return;
    // The shown text changed without typing: read it into the value.
    Variant v = FValue;
    if (!TryTextToValue(EditText(), v, false)) v = Null();
    FValue = v;
    MarkModified();
    // The stepped element is selected again, so the next step finds the caret on the same element.
    SetSelStart(start - 1);
    SetSelLength(length);
}

void TCustomDBDateTimeEditVz::KeyDown(Word& Key, TShiftState Shift) {
    // While the calendar form is open it takes the keys. Enter and Esc pass on, since KeyPress
    // closes the calendar with them, and Alt+Down is handled just below. A picker of another class
    // gets no keys from here.
    if (FCalendarVisible) {
        if (auto* form = dynamic_cast<TPopupDateTimeCalendarFormVz*>(FDropDownCalendar.Get())) {
            if (Key != VK_RETURN && Key != VK_ESCAPE && !(Key == VK_DOWN && Shift == TShiftState{ssAlt})) {
                form->Calendar()->DoKeyDown(Key, Shift);
                Key = 0;
                return;
            }
        }
    }
    if (Key == VK_DOWN && Shift == TShiftState{ssAlt} && FCalendarVisible) {
        CloseUp(false);
        Key = 0;
        return;
    }
    // The open list of recent dates takes the arrows: they move in the list, not the element.
    if ((Key == VK_UP || Key == VK_DOWN) && !Shift.Contains(ssAlt) && MRUList()->DroppedDown()) {
        TCustomDBEditVz::KeyDown(Key, Shift);
        return;
    }
    // A paste over the first character alone takes the whole text.
    if (((Key == 'V' && Shift == TShiftState{ssCtrl}) || (Key == VK_INSERT && Shift == TShiftState{ssShift})) &&
        SelStart() == 0 && SelLength() == 1 && !QApplication::clipboard()->text().isEmpty())
        SelectAll();
    const bool step = (Key == VK_UP || Key == VK_DOWN) && !ReadOnly();
    // A selection of a single character is left to the inherited handling; a longer one, such as a
    // whole element, is collapsed to one of its ends.
    const bool collapse = (Key == VK_LEFT || Key == VK_RIGHT) && SelLength() > 1;
    if (IsMasked() && Shift.Empty() && (step || collapse)) {
        // The edit's OnKeyDown and the holder of an in-place editor see these keys first; either
        // may free the edit, and the key ends there.
        const TWeakRef<TCustomDBDateTimeEditVz> self(this);
        if (OnKeyDown) {
            OnKeyDown(this, Key, Shift);
            if (!self) Key = 0;
            if (Key == 0) return;
        }
        if (auto* holder = dynamic_cast<IInplaceEditHolderVz*>(InplaceEditHolder())) {
            holder->HandleEditorKeyDown(this, Key, Shift);
            if (!self) Key = 0;
            if (Key == 0) return;
        }
        if (step) {
            // When the data link refuses edit mode nothing is stepped, but the key is still used
            // up below.
            if (DataLink()->Edit()) IncrementElementAtCaret(Key == VK_UP);
        } else {
            // Left goes to the start of the selection and Right to its end: with SelStart 3 and
            // SelLength 2 the caret lands at 3 or at 5.
            const int pos = Key == VK_LEFT ? SelStart() : SelStart() + SelLength();
            SetSelStart(pos);
            SetSelLength(0);
        }
        Key = 0;
        return;
    }
    TCustomDBEditVz::KeyDown(Key, Shift);
}

// Must agree with KeyPress, where an open calendar uses up both keys.
bool TCustomDBDateTimeEditVz::DropDownTakesEnterAndEsc() {
    return FCalendarVisible || TCustomDBEditVz::DropDownTakesEnterAndEsc();
}

void TCustomDBDateTimeEditVz::KeyPress(Char& Key) {
    // Enter closes with the picked date accepted, Esc (27) without it. The key is cleared so that
    // it does nothing further in the edit.
    if (FCalendarVisible && (Key == u'\r' || Key == Char(27))) {
        CloseUp(Key == u'\r');
        Key = Char();
        return;
    }
    if (IsMasked() && (Key == FormatSettings.DateSeparator || Key == FormatSettings.TimeSeparator)) {
        const String text = EditText();
        const int next = text.indexOf(Key, SelStart());
        // Typing a separator jumps to the element after its next occurrence. The index found
        // counts from 0 and p from 1, so + 2 steps past the separator: in "12.05.2024" with the
        // caret at 0, "." is found at 2 and p is 4, the first digit of "05". With no further
        // separator p is 1, which goes back to the first element.
        const int p = next < 0 ? 1 : next + 2;
        Char letter;
        int start = 0, length = 0;
        if (FindLayoutElementVz(EditFormatToElementLayoutVz(FEditFormat), p, letter, start, length)) {
            SetSelStart(start - 1);
            SetSelLength(length);
        } else {
            SetSelStart(p - 1);
            SetSelLength(0);
        }
        Key = Char();
        return;
    }
    TCustomDBEditVz::KeyPress(Key);
}

void TCustomDBDateTimeEditVz::PasteFromClipboard() {
    // The same rule as for the paste keys in KeyDown, applied here to a paste that arrives by
    // another way.
    if (SelStart() == 0 && SelLength() == 1 && !QApplication::clipboard()->text().isEmpty()) SelectAll();
    TCustomDBEditVz::PasteFromClipboard();
}

bool TCustomDBDateTimeEditVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (FCalendarVisible) {
        if (auto* form = dynamic_cast<TPopupDateTimeCalendarFormVz*>(FDropDownCalendar.Get()))
            if (form->Calendar()->DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    }
    if (TCustomDBEditVz::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    // Edit() is tested last because it may put the data set into edit mode, which must not happen
    // for a wheel turn that could not step anything.
    if (WheelDelta == 0 || !Shift.Empty() || ReadOnly() || !IsMasked() || !DataLink()->Edit()) return false;
    IncrementElementAtCaret(WheelDelta > 0);
    return true;
}

void TCustomDBDateTimeEditVz::DoEnter() {
    UpdateFourDigitYear();
    TCustomDBEditVz::DoEnter();
}

namespace {
// The control is the form or one of its direct children.
bool IsFormOrChild(TControl* Control, TWinControl* Form) {
    return Control && Form && (Control == Form || Control->Parent() == Form);
}
} // namespace

void TCustomDBDateTimeEditVz::DoExit() {
    if (FCalendarVisible) {
        QWidget* focus = QApplication::focusWidget();
        QWidget* calendar = FDropDownCalendar && FDropDownCalendar->HandleAllocated()
                                ? static_cast<QWidget*>(FDropDownCalendar->Handle())
                                : nullptr;
        // Focus moving into the calendar window or one of its children is not leaving the edit, so
        // the calendar stays open. For any other target, or none, it is closed without accepting.
        if (!(focus && calendar && (focus == calendar || calendar->isAncestorOf(focus)))) {
            const TWeakRef<TCustomDBDateTimeEditVz> self(this);  // OnCloseUp may free the edit
            CloseUp(false);
            if (!self) return;
        }
    }
    TCustomDBEditVz::DoExit();
}

void TCustomDBDateTimeEditVz::CMCancelMode(TMessage& Message) {
    TCustomDBEditVz::CMCancelMode(Message);
    if (!FCalendarVisible) return;
    // LParam carries the control the message was sent for. The edit, the controls inside it, the
    // calendar form and the form's direct children keep the calendar open; anything else closes it
    // without accepting.
    auto* sender = reinterpret_cast<TControl*>(Message.LParam);
    if (sender == this || (sender && ContainsControl(sender)) || IsFormOrChild(sender, FDropDownCalendar)) return;
    CloseUp(false);
}

// ---- the calendar

// ---- buttons

TEditButtonVz* TCustomDBDateTimeEditVz::CreateEditButton() { return NewEditButtonVz<TVisibleEditButtonVz>(this); }

void TCustomDBDateTimeEditVz::EditButtonDropDown(TEditButtonVz* AEditButton, TEditButtonControlVz* AControl) {
    DropDownFromButton(
        AEditButton, AControl,
        [&] {
            TCustomDBEditVz::EditButtonDropDown(AEditButton, AControl);
            // Kept for PickerClosed, which checks whether the press that closed the calendar fell
            // on this button. It has to be set before DropDown; without a button control it is an
            // empty rectangle.
            FIgnoreMouseScreenRect = AControl ? GetControlScreenRectVz(AControl) : TRect();
            DropDown();
        },
        [this] { return FCalendarVisible; });
}

void TCustomDBDateTimeEditVz::EditButtonDefaultActionDown(TEditButtonVz* AEditButton, TEditButtonControlVz* AControl,
                                                          bool& Handled) {
    if (IsUpDownStyleVz(AEditButton->Style())) {
        // Button number 1 steps up and the other steps down. The press counts as handled even when
        // nothing can be stepped, so an up-down button does not open the calendar.
        if (IsMasked() && !ReadOnly() && DataLink()->Edit())
            IncrementElementAtCaret(AControl && AControl->ButtonNum() == 1);
        Handled = true;
        return;
    }
    if (FCalendarVisible) return;
    Handled = true;
    const TWeakRef<TCustomDBDateTimeEditVz> self(this);
    EditButtonDropDown(AEditButton, AControl);
    if (self) FNoClickCloseUp = true;
}

void TCustomDBDateTimeEditVz::EditButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
    auto* control = dynamic_cast<TEditButtonControlVz*>(Sender);
    if (control && control == GetEditButtonControlByEditButton(EditButton())) {
        const TPoint screen = control->ClientToScreen(TPoint(X, Y));
        // The target is a control of the calendar form, so it is dropped as soon as the calendar
        // is closed or its form is gone.
        if (FDragCalendarTarget && (!FCalendarVisible || !FDropDownCalendar)) FDragCalendarTarget = nullptr;
        if (FDragCalendarTarget) {
            const TPoint p = FDragCalendarTarget->ScreenToClient(screen);
            FDragCalendarTarget->DoMouseMove(Shift, p.X, p.Y);
            return;
        }
        if (FCalendarVisible && FDropDownCalendar && FDropDownCalendar->Visible() && Shift.Contains(ssLeft) &&
            FDropDownCalendar->ClientRect().Contains(FDropDownCalendar->ScreenToClient(screen))) {
            // The calendar takes a press there; the moves and the release that still come to the
            // button are handed on to it.
            FDragCalendarTarget = ControlAtScreenPointVz(FDropDownCalendar, screen);
            const TPoint p = FDragCalendarTarget->ScreenToClient(screen);
            FDragCalendarTarget->DoMouseDown(mbLeft, Shift, p.X, p.Y);
            return;
        }
    }
    TCustomDBEditVz::EditButtonMouseMove(Sender, Shift, X, Y);
}

void TCustomDBDateTimeEditVz::EditButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The field is emptied before the release is passed on, because the release may pick a day and
    // close the calendar, and no drag may be left pending then.
    TControl* target = FDragCalendarTarget;
    FDragCalendarTarget = nullptr;
    auto* control = dynamic_cast<TControl*>(Sender);
    if (target && control && FCalendarVisible) {
        const TPoint p = target->ScreenToClient(control->ClientToScreen(TPoint(X, Y)));
        target->DoMouseUp(Button, Shift, p.X, p.Y);
    }
    TCustomDBEditVz::EditButtonMouseUp(Sender, Button, Shift, X, Y);
}

void TCustomDBDateTimeEditVz::FilterMRUItem(const String& AText, bool& Accept) {
    // Trailing blanks and date separators belong to the unfilled mask and are cut off. With "." as
    // separator, "12.  .    " becomes "12" and matches entries starting with 12; an empty prefix
    // accepts every entry. OnFilterItem has the last word.
    String prefix = EditText();
    while (!prefix.isEmpty() && (prefix.back() == u' ' || prefix.back() == FormatSettings.DateSeparator))
        prefix.chop(1);
    Accept = AnsiCompareText(AText.left(prefix.size()), prefix) == 0;
    if (MRUList()->OnFilterItem) MRUList()->OnFilterItem(this, Accept);
}

// Creates the calendar form on first use, owned by the edit, and keeps it for later drop-downs. If
// the manager's picker class has changed since, the old form is replaced; the field is cleared
// before the old form is freed, so nothing run by the freeing reaches it from here.
TWinControl* TCustomDBDateTimeEditVz::GetDropDownCalendar() {
    TClass cls = GetViZevManager()->PopupDateTimePickerClass();
    if (!cls) cls = TPopupDateTimeCalendarFormVz::StaticClass();
    if (FDropDownCalendar && FDropDownCalendar->ClassType() != cls) {
        TWinControl* old = FDropDownCalendar;
        FDropDownCalendar = nullptr;
        old->Free();
    }
    if (!FDropDownCalendar) FDropDownCalendar = static_cast<TWinControl*>(cls->CreateComponent(this));
    return FDropDownCalendar;
}

IPopupDateTimePickerVz* TCustomDBDateTimeEditVz::Picker() {
    // Null when there is no form yet or when its class does not implement the picker interface;
    // callers test for both at once.
    return FDropDownCalendar ? dynamic_cast<IPopupDateTimePickerVz*>(FDropDownCalendar.Get()) : nullptr;
}

void TCustomDBDateTimeEditVz::DropDown() {
    if (FCalendarVisible) return;
    // Set by PickerClosed, this flag swallows exactly one drop-down and is cleared at the end
    // whether or not the calendar was opened.
    if (!FIgnoreNextDropDown) {
        if (OnDropDown) {
            // Its handler may free the edit (its window closed from there): the opening ends then.
            const TWeakRef<TCustomDBDateTimeEditVz> self(this);
            OnDropDown(this);
            if (!self) return;
        }
        // Read after OnDropDown, so a value set by the handler is the one the calendar opens on. A
        // Null value opens it on today.
        const TDateTime start = VarIsNullish(FValue) ? Date() : VarToDateTime(FValue);
        TWinControl* form = GetDropDownCalendar();
        IPopupDateTimePickerVz* picker = dynamic_cast<IPopupDateTimePickerVz*>(form);
        if (picker) {
            form->HandleNeeded();
            // Units and font are given before the size is updated, and the position is worked out
            // last, for the form as it will be shown.
            picker->SetTimeUnits(GetDateTimeFormatElementsVz(FEditFormat));
            picker->SetPickerFont(Font());
            picker->UpdatePickerSize();
            const TPoint pos =
                CalcDropDownPosForControlVz(this, form, UseRightToLeftAlignment() ? daRight : daLeft);
            // Set before the picker is shown, because a close reported during ShowPicker would be
            // ignored by CloseUp if the flag were still false.
            FCalendarVisible = true;
            try {
                picker->ShowPicker(pos, [this](TObject*, bool Accept, TObject*) { PickerClosed(Accept); }, this, start);
            } catch (...) {
                // Not shown: the keys stay the editor's and the next drop-down opens it.
                FCalendarVisible = false;
                throw;
            }
        }
    }
    FIgnoreNextDropDown = false;
}

void TCustomDBDateTimeEditVz::WndProc(TMessage& Message) {
    TCustomDBEditVz::WndProc(Message);
    // Its form hidden or closed, or the edit itself hidden or taken off its parent: the calendar
    // left on the screen alone would write a day picked into a record no one sees any longer.
    if (Message.Msg == CM_SHOWINGCHANGED && FCalendarVisible && !Showing()) CloseUp(false);
}

// The picker's callback after its form has closed. When the edit itself asked for the close, the
// picker's own answer is replaced by the one CloseUp stored. FClosingFromPicker then sends CloseUp
// straight to its finishing part instead of asking the picker to close again.
void TCustomDBDateTimeEditVz::PickerClosed(bool Accept) {
    // The press on the drop-down button that closed the calendar must not open it again.
    if (DropDownClosedByButtonPressVz(FIgnoreMouseScreenRect)) FIgnoreNextDropDown = true;
    // OnCloseUp may free the edit (its window closed from there).
    const TWeakRef<TCustomDBDateTimeEditVz> self(this);
    if (FClosingFromEdit) {
        Accept = FEditCloseAccept;
        FClosingFromEdit = false;  // the answer is this close's only
    }
    FClosingFromPicker = true;
    try {
        CloseUp(Accept);
    } catch (...) {
        if (self) FClosingFromPicker = false;
        throw;
    }
    if (self) FClosingFromPicker = false;
}

void TCustomDBDateTimeEditVz::CloseUp(bool Accept) {
    if (!FCalendarVisible) return;
    IPopupDateTimePickerVz* picker = Picker();
    // A close begun here (Enter, Esc or Alt+Down in the edit, the focus leaving) is the picker's
    // own: its form closes and its callback comes here again with this answer. A close-up handler
    // that drops the calendar down anew then finds it still shown and keeps it so; hidden first and
    // shown again, it would hear later that it lost the activation and close the new run.
    if (picker && !FClosingFromPicker) {
        const TWeakRef<TCustomDBDateTimeEditVz> self(this);  // OnCloseUp may free the edit
        // Tells whether the callback finished the close. For Enter, CloseUp(true) calls
        // ClosePicker, the callback runs CloseUp a second time and raises the count, and the outer
        // call returns below. If no callback came, the count is unchanged and the outer call
        // finishes the work itself. Only inequality is tested, so wrapping round does no harm.
        const unsigned closes = FCloseUps;
        FClosingFromEdit = true;
        FEditCloseAccept = Accept;
        try {
            picker->ClosePicker();
        } catch (...) {
            if (self) FClosingFromEdit = false;
            throw;
        }
        if (!self) return;
        FClosingFromEdit = false;
        if (FCloseUps != closes || !FCalendarVisible) return;
        picker = Picker();  // the form may be gone
    }
    ++FCloseUps;
    // Cleared before the value is written and OnCloseUp is fired, since DropDown refuses to open
    // while it is set and a handler may want to open the calendar again.
    FCalendarVisible = false;
    if (!picker) return;
    if (HandleAllocated()) {
        const TWeakRef<TCustomDBDateTimeEditVz> alive(this);  // an edit handler of the data set may free it
        // Edit mode is requested only for an accepted close of an edit that is not read-only; a
        // cancelled one leaves the data set as it was.
        const bool editing = Accept && !ReadOnly() && DataLink()->Edit();
        if (!alive) return;
        if (editing) {
            Variant v = FValue;
            // The picked date is put in by elements and mask positions over a copy of the current
            // value, the same way as InternalUpdateData does over the stored one.
            ElementsToValueVz(ValueToElementsVz(VarFromDateTime(picker->GetDateTime())), FDateTimeMaskPos, v, true);
            const TWeakRef<TCustomDBDateTimeEditVz> self(this);  // OnChange may free the editor
            InternalSetValue(v);
            if (!self) return;
            MarkModified();
            if (Focused()) SelectAll();
        }
    }
    ClearDroppedDownState();
    // Fired for cancelled closes too, with Accept telling which it was, and kept last because the
    // handler may free the edit.
    if (OnCloseUp) OnCloseUp(this, Accept);
}

// ---- form streams

void TCustomDBDateTimeEditVz::Published(TPublished<TCustomDBDateTimeEditVz>& P) {
    using T = TCustomDBDateTimeEditVz;
    // A stream gets either Kind or EditFormat: Kind is written for the fixed kinds, even at its
    // first value, and the format for dtkCustomVz through DefineProperties. That is why the
    // EditFormat property below is never stored itself.
    P.Enum("Kind", &T::Kind, &T::SetKind, {"dtkDateVz", "dtkTimeVz", "dtkDateTimeVz", "dtkCustomVz"})
        .NoDefault()
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<T*>(o)->Kind() != dtkCustomVz; }));
    P.String("EditFormat", &T::EditFormat, &T::SetEditFormat).Stored(false);
    P.Event("OnCloseUp", &TCustomDBDateTimeEditVz::OnCloseUp);
    P.Event("OnDropDown", &TCustomDBDateTimeEditVz::OnDropDown);
}

void TCustomDBDateTimeEditVz::DefineProperties(TFiler* Filer) {
    TCustomDBEditVz::DefineProperties(Filer);
    // Reading goes through SetEditFormat, which makes the kind custom, so the stream needs no Kind
    // beside it. An empty custom format is written as well, or the edit would come back with the
    // format of a fixed kind.
    Filer->DefineProperty(
        u"EditFormat"_S, [this](TReader* R) { SetEditFormat(R->ReadString()); },
        [this](TWriter* W) { W->WriteString(FEditFormat); }, FKind == dtkCustomVz);
}

namespace {
// Made by name when a form stream names it.
const bool TDBDateTimeEditVzRegistered = [] {
    // Runs during static initialisation; the constant exists to give this call a place. The lookup
    // keeps a class already registered under that name from being registered again.
    if (!GetClass(u"TDBDateTimeEditVz"_S)) RegisterClass(TDBDateTimeEditVz::StaticClass());
    return true;
}();
}  // namespace

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBDateTimeEditVz::~TDBDateTimeEditVz() = default;

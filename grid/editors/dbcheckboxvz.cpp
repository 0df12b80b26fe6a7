/*
 * Keeps a check box's FState in step with a field, or with the data link's own value when unbound.
 * Data comes in through DataChange, which turns it into a state with GetFieldState and clears the
 * change marks. A user's toggle goes the other way in two steps: it changes FState and marks the
 * link, and UpdateData writes the state later, when the link asks. SetState does both steps at
 * once. These paths meet in InternalSetState, which fires OnClick, so code that runs after it must
 * first test a weak reference to the box.
 */
#include "grid/editors/dbcheckboxvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/dynvarsvz.h"
#include "platform/db/fields.h"
#include "platform/rtl/filer.h"
#include "platform/gui/canvas.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/menus.h"

// The split does not trim, so "Y; 1" offers " 1" with its space. With "Y;1;" the text "y" matches
// the first item and an empty text matches the end of the list.
bool ValueMatches(const String& Values, const String& Text) {
    const QStringList items = Values.split(u';');
    for (const String& item : items)
        if (AnsiCompareTextVz(item, Text) == 0) return true;
    return Text.isEmpty() && (Values.isEmpty() || Values.endsWith(u';'));
}

TCustomDBCheckBoxVz::TCustomDBCheckBoxVz(TComponent* AOwner)
    : TCustomControl(AOwner), FDataLink(NewOwned<TFieldDataLinkVz>()) {
    SetBounds(Left(), Top(), 97, 17);
    SetTabStop(true);
    TControlStyle style = ControlStyle();
    // Without csDoubleClicks the second press of a quick pair arrives as a plain click, so two
    // fast clicks toggle twice.
    style.Exclude(csDoubleClicks);
    style.Include(csClickEvents);
    style.Include(csReplicatable);
    SetControlStyle(style);
    FValueCheck = u"True"_S;
    FValueUncheck = u"False"_S;
    FDataLink->SetControl(this);
    // The link drives the box through these two handlers: DataChange when there is data to show,
    // UpdateData when the state is to be written. The link's OnUpdateData is not the box's event
    // of the same name, which UpdateData fires itself.
    FDataLink->OnDataChange = TNotifyEvent(this, &TCustomDBCheckBoxVz::DataChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TCustomDBCheckBoxVz::UpdateData);
    FDynProps = New<TDynVarsVz>(this);
    // False reads back as cbUnchecked, which agrees with the initial FState, so an unbound box
    // starts with value and state in step.
    FDataLink->DataIndependentValue = Variant(false);
}

TCustomDBCheckBoxVz::~TCustomDBCheckBoxVz() = default;

void TCustomDBCheckBoxVz::BeforeDestruction() {
    // The box being freed reads no state from the data source it lets go (a state changed then
    // would fire its OnClick from its own freeing).
    FDataLink->OnDataChange = nullptr;
    FDataLink->OnUpdateData = nullptr;
    FDataLink->SetDataSource(nullptr);
    if (FDynProps) FreeAndNil(FDynProps);
    TCustomControl::BeforeDestruction();
}

// The free notification moves with the source: it is dropped from the old one while the link still
// holds it, then asked of the new one, so that Notification can clear the link when that source is
// freed.
void TCustomDBCheckBoxVz::SetDataSource(TDataSource* Value) {
    if (Value == FDataLink->DataSource()) return;
    // While a form loads, a link with a fixed source keeps it, whatever the stream names.
    if (FDataLink->DataSourceFixed() && ComponentState().Contains(csLoading)) return;
    if (FDataLink->DataSource()) FDataLink->DataSource()->RemoveFreeNotification(this);
    FDataLink->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
}

void TCustomDBCheckBoxVz::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation == opRemove && FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
}

// The layout is worked out anew at each paint, so a repaint is enough to apply this setting.
void TCustomDBCheckBoxVz::SetAlignment(TAlignment Value) {
    if (FAlignment == Value) return;
    FAlignment = Value;
    Invalidate();
}

void TCustomDBCheckBoxVz::SetAlwaysShowBorder(bool Value) {
    if (FAlwaysShowBorder == Value) return;
    FAlwaysShowBorder = Value;
    Invalidate();
}

void TCustomDBCheckBoxVz::SetFlat(bool Value) {
    if (FFlat == Value) return;
    FFlat = Value;
    Invalidate();
}

void TCustomDBCheckBoxVz::SetWordWrap(bool Value) {
    if (FWordWrap == Value) return;
    FWordWrap = Value;
    Invalidate();
}

// The same field text can mean another state under the new list, so the data is read again. A text
// field holding "Y" is grayed under "True" and becomes checked once the list is "Y;1".
void TCustomDBCheckBoxVz::SetValueChecked(const String& Value) {
    FValueCheck = Value;
    DataChange(this);
}

void TCustomDBCheckBoxVz::SetValueUnchecked(const String& Value) {
    FValueUncheck = Value;
    DataChange(this);
}

// The unbound branch mirrors InternalUpdateData: true, false and Null are written for checked,
// unchecked and grayed, and a value equal to neither true nor false reads as grayed.
TCheckBoxState TCustomDBCheckBoxVz::GetFieldState() const {
    if (FDataLink->DataIndepended()) {
        const Variant& v = FDataLink->DataIndependentValue;
        if (VarEqualsVz(v, Variant(true))) return cbChecked;
        if (VarEqualsVz(v, Variant(false))) return cbUnchecked;
        return cbGrayed;
    }
    TField* f = Field();
    if (!f) return cbUnchecked;
    // The lists are compared exactly here, case included. With "true" in place of "True" a Boolean
    // field goes through its text and the list matching below.
    if (f->DataType() == ftBoolean && FValueCheck == u"True"_S && FValueUncheck == u"False"_S) {
        if (f->IsNull()) return cbGrayed;
        return f->AsBoolean() ? cbChecked : cbUnchecked;
    }
    const String text = f->Text();
    // The checked list is tried first, so a text found in both lists reads as checked. An empty
    // text is grayed unless a list admits it: "N;" as the unchecked list makes it unchecked.
    if (ValueMatches(FValueCheck, text)) return cbChecked;
    if (ValueMatches(FValueUncheck, text)) return cbUnchecked;
    return cbGrayed;
}

void TCustomDBCheckBoxVz::DataChange(TObject*) {
    if (ComponentState().Contains(csDestroying)) return;
    // The state read may fire OnClick, whose handler may free the box.
    const TWeakRef<TCustomDBCheckBoxVz> self(this);
    // A state that differs from the one shown fires OnClick even though nobody clicked, for
    // example when the data moves to a record with another value.
    InternalSetState(GetFieldState());
    if (!self) return;
    // InternalSetState has just marked a change, but this state came from the data. The mark must
    // be cleared after that call, or Esc would be held back from the dialog with nothing to undo.
    FModified = false;
    // The state read now is the stored one: nothing is left to write (a toggle read over when the
    // value lists change would otherwise write the state read, a grayed one clearing the field).
    FDataLink->SetModified(false);
}

// An equal state returns early, with no mark, repaint or event. OnClick is fired through
// TControl::Click by name because the box's own Click would toggle again.
void TCustomDBCheckBoxVz::InternalSetState(TCheckBoxState Value) {
    if (FState == Value) return;
    FState = Value;
    FModified = true;
    Invalidate();
    // OnClick comes last: its handler may free the box.
    if (!FClicksDisabled) TControl::Click();
}

void TCustomDBCheckBoxVz::SetState(TCheckBoxState Value) {
    // An edit handler of the data set, OnClick or OnUpdateData may free the box.
    const TWeakRef<TCustomDBCheckBoxVz> self(this);
    if (!FDataLink->DataIndepended() && FDataLink->DataSet()) FDataLink->DataSet()->Edit();
    if (!self) return;
    // The try covers an exception from OnClick as well as a failed write; both make the link reset
    // before the error goes on.
    try {
        InternalSetState(Value);
        // UpdateData runs even if the state did not change. It is skipped while OnUpdateData is
        // running, so a handler that sets State starts no nested write; if it leaves handled
        // false, the outer UpdateData then writes the state it chose.
        if (self && !FDataPosting) UpdateData(this);
    } catch (...) {
        if (self) FDataLink->Reset();
        throw;
    }
}

void TCustomDBCheckBoxVz::UpdateData(TObject*) {
    bool handled = false;
    if (OnUpdateData) {
        const TWeakRef<TCustomDBCheckBoxVz> self(this);  // its handler may free the box
        FDataPosting = true;
        try {
            OnUpdateData(this, handled);
        } catch (...) {
            if (self) FDataPosting = false;
            throw;
        }
        if (!self) return;  // nothing is written
        FDataPosting = false;
    }
    // A handler that sets handled has taken over the write. FDataPosting is already false here, so
    // the field's own events do not run under it.
    if (!handled) InternalUpdateData();
}

void TCustomDBCheckBoxVz::InternalUpdateData() {
    if (FDataLink->DataIndepended()) {
        FDataLink->SetValue(FState == cbGrayed ? Null() : Variant(FState == cbChecked));
        return;
    }
    TField* f = Field();
    if (!f) return;
    // Grayed is tested before the field type, so a Boolean field is cleared to null too.
    if (FState == cbGrayed) {
        f->Clear();
    } else if (f->DataType() == ftBoolean) {
        // The value lists play no part in writing a Boolean field.
        f->SetAsBoolean(Checked());
    } else {
        const String& values = Checked() ? FValueCheck : FValueUncheck;
        // The first item is the one written: with "Y;1" a field that held "1" gets "Y" after it is
        // toggled off and on again.
        f->SetText(values.section(u';', 0, 0));
    }
}

void TCustomDBCheckBoxVz::Toggle() {
    // If the link refuses to edit, the state stays as it was and no OnClick fires.
    if (!FDataLink->Edit()) return;
    // The box's OnClick may free it.
    const TWeakRef<TCustomDBCheckBoxVz> self(this);
    // With AllowGrayed the cycle is unchecked, grayed, checked, unchecked. Without it a grayed
    // state can still come from the data, and a toggle takes it to checked.
    switch (FState) {
    case cbUnchecked: InternalSetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: InternalSetState(cbUnchecked); break;
    case cbGrayed: InternalSetState(cbChecked); break;
    }
    if (!self) return;
    // This marks the link as changed, which is what lets the state be written later; the field
    // itself is not touched here.
    FDataLink->Modified();
    Invalidate();
}

void TCustomDBCheckBoxVz::Click() {
    // MouseDown sets FDropClick when the press did not bring the focus. The mark is spent on one
    // click, so the next one toggles.
    if (FDropClick) {
        FDropClick = false;
        return;
    }
    Toggle();
}

void TCustomDBCheckBoxVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // A dropped press released outside the box brings no Click to spend the mark, so a new press
    // starts by clearing it.
    FDropClick = false;
    if (Button == mbLeft && !Focused()) {
        // The focus change runs OnExit of the control left and the box's OnEnter, which may free
        // the box: the press ends there.
        const TWeakRef<TCustomDBCheckBoxVz> self(this);
        // Leaving the other control may write data and change this box's state. With clicks
        // disabled InternalSetState still takes the new state but fires no OnClick for it.
        FClicksDisabled = true;
        try {
            SetFocus();
        } catch (...) {
            if (!self) throw;
            FClicksDisabled = false;
            FDropClick = true;
            throw;
        }
        if (!self) return;
        FClicksDisabled = false;
        // The focus was refused, perhaps because the control left could not write its value. The
        // press shows nothing, and the click that follows it must not toggle.
        if (!Focused()) {
            FDropClick = true;
            return;
        }
    }
    if (Button == mbLeft) FMousePressed = true;
    Invalidate();
    // The inherited call comes last because OnMouseDown may free the box, and no member is touched
    // after it.
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomDBCheckBoxVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    FMousePressed = false;
    Invalidate();
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomDBCheckBoxVz::KeyDown(Word& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    // The inherited call runs first, so an OnKeyDown handler that changes Key also stops the
    // toggle. Space with Shift, Ctrl or Alt is ignored.
    if (Key == VK_SPACE && Shift.Empty()) {
        FToggleKeyDown = true;
        Invalidate();
    }
}

void TCustomDBCheckBoxVz::KeyUp(Word& Key, TShiftState Shift) {
    TCustomControl::KeyUp(Key, Shift);
    // The toggle waits for the release and needs the press to have been seen here, so a space
    // pressed in another control does not toggle a box that got the focus meanwhile. The flag is
    // cleared before Toggle, whose OnClick may free the box.
    if (Key == VK_SPACE && FToggleKeyDown) {
        FToggleKeyDown = false;
        Invalidate();
        Toggle();
    }
}

void TCustomDBCheckBoxVz::KeyPress(Char& Key) {
    TCustomControl::KeyPress(Key);
    if (Key == u'\b' || Key == u' ') {
        // Space puts the data into edit already at the key press; the toggle itself follows in
        // KeyUp.
        FDataLink->Edit();
    } else if (Key == u'\x1b') {
        FDataLink->Reset();
    }
}

void TCustomDBCheckBoxVz::Dispatch(TMessage& Message) {
    // FModified decides who gets Esc: with a change pending the box claims the key and KeyPress
    // resets the link, otherwise the message goes on to the inherited handling.
    if (Message.Msg == CM_WANTSPECIALKEY && Message.WParam == VK_ESCAPE && FModified) {
        Message.Result = 1;
        return;
    }
    if (Message.Msg == WM_CANCELMODE) {
        // The press was taken away (a modal window opened): the box is let go as by a release
        // outside it, which toggles nothing.
        TCustomControl::Dispatch(Message);
        if (ControlStyle().Contains(csCaptureMouse) && FMousePressed) MouseUp(mbLeft, {}, -1, -1);
        return;
    }
    // The caption's accelerator focuses the box and, once it has the focus, toggles it.
    if (Message.Msg == CM_DIALOGCHAR && IsAccel(Char(static_cast<char16_t>(Message.WParam)), Caption()) && CanFocus()) {
        // The accelerator counts as taken even if the focus is then refused.
        Message.Result = 1;
        // The focus change runs OnExit of the control left and the box's OnEnter, which may free
        // the box: nothing is toggled then.
        const TWeakRef<TCustomDBCheckBoxVz> self(this);
        SetFocus();
        if (self && Focused()) Toggle();
        return;
    }
    TCustomControl::Dispatch(Message);
}

void TCustomDBCheckBoxVz::CMMouseEnter(TMessage& Message) {
    TCustomControl::CMMouseEnter(Message);
    FMouseAboveControl = true;
    Invalidate();
}

void TCustomDBCheckBoxVz::CMMouseLeave(TMessage& Message) {
    TCustomControl::CMMouseLeave(Message);
    FMouseAboveControl = false;
    Invalidate();
}

void TCustomDBCheckBoxVz::DoEnter() {
    Invalidate();
    TCustomControl::DoEnter();
}

void TCustomDBCheckBoxVz::DoExit() {
    // A handler of the write (OnUpdateData) may free the box as the user leaves it.
    const TWeakRef<TCustomDBCheckBoxVz> self(this);
    try {
        FDataLink->UpdateRecord();
    } catch (...) {
        // After a failed write the focus comes back, so the user stays on the value that could not
        // be stored.
        if (self && CanFocus()) SetFocus();
        throw;
    }
    if (!self) return;
    Invalidate();
    TCustomControl::DoExit();
}

void TCustomDBCheckBoxVz::TextChanged() { Invalidate(); }

void TCustomDBCheckBoxVz::EnabledChanged() {
    TCustomControl::EnabledChanged();
    Invalidate();
}

// ---- painting -----------------------------------------------------------------------------------

void TCustomDBCheckBoxVz::Paint() {
    // A paint copy may stand for another record than the one FState was read from, so its state is
    // taken from the field and it shows no focus, hover or press. In a normal paint a mouse press
    // shows while the pointer is over the box, a held space wherever the pointer is.
    if (ControlState().Contains(csPaintCopy))
        DrawState(GetFieldState(), false, false, false);
    else
        DrawState(FState, Focused(), FMouseAboveControl, (FMouseAboveControl && FMousePressed) || FToggleKeyDown);
}

void TCustomDBCheckBoxVz::DrawState(TCheckBoxState AState, bool AFocused, bool Hot, bool Pressed) {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
    TRect boxRect, captionRect;
    // The box stands at the right when the caption goes left of it: a left caption read left to
    // right, a right caption read right to left.
    const bool rtl = UseRightToLeftAlignment();
    if ((!rtl && FAlignment == taLeftJustify) || (rtl && FAlignment == taRightJustify)) {
        boxRect = GetCheckBoxRectVz(ClientRect(), taRightJustify, tlCenter);
        // Five pixels part the caption from the box: with the box starting at 84 the caption area
        // is 0 to 79.
        captionRect = TRect(0, 0, boxRect.Left - 5, Height());
    } else {
        boxRect = GetCheckBoxRectVz(ClientRect(), taLeftJustify, tlCenter);
        captionRect = TRect(boxRect.Right + 5, 0, Width(), Height());
    }
    DrawCaption(captionRect, AFocused);
    DrawCheckBox(boxRect, AState, AFocused, Hot, Pressed);
}

void TCustomDBCheckBoxVz::DrawCheckBox(const TRect& ARect, TCheckBoxState AState, bool AFocused, bool Hot,
                                       bool Pressed) {
    Canvas()->Brush()->SetColor(Color());
    // FAlwaysShowBorder feeds the same argument as hover and focus, so it gives a resting box the
    // border it would have under the pointer.
    PaintEditButtonVz(Canvas(), ARect, clNone, bcsCheckboxVz, Pressed ? 1 : 0, FFlat,
                      Hot || AFocused || FAlwaysShowBorder, Enabled(), AState);
}

void TCustomDBCheckBoxVz::DrawCaption(const TRect& ARect, bool AFocused) {
    TCanvas* c = Canvas();
    c->SetFont(Font());
    // A clear brush keeps the text from filling its background. The solid style is put back before
    // the focus frame and the box are drawn.
    c->Brush()->SetStyle(bsClear);
    const String text = Caption();
    TRect calc(ARect.Left, 0, ARect.Right, 0);
    // This call draws nothing; it grows calc to the size of the text, over several lines if
    // FWordWrap is set.
    DrawText(c->Handle(), text, calc, DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : DT_SINGLELINE));
    const int h = calc.Height(), w = calc.Width();
    // Centres the text by height: in a box 17 high, text 13 high gets top 8 - 6 = 2 and bottom 15.
    TRect textRect(ARect.Left, Height() / 2 - h / 2, ARect.Left + w, Height() / 2 - h / 2 + h);
    // In this case the box stands at the right, so the text is moved against it: with the area
    // ending at 79, text from 0 to 50 goes to 29 to 79.
    if (UseRightToLeftAlignment() && FAlignment == taRightJustify) textRect.Offset(ARect.Right - textRect.Right, 0);
    const unsigned flags = FWordWrap ? DT_WORDBREAK : DT_SINGLELINE;
    if (Enabled()) {
        DrawText(c->Handle(), text, textRect, flags);
    } else {
        // The light copy, one pixel right and down, must be drawn first so that the gray text lies
        // over it. Both colours change the canvas font, which SetFont sets again at the next
        // paint.
        TRect shadow = textRect;
        shadow.Offset(1, 1);
        c->Font()->SetColor(clHighlightText);
        DrawText(c->Handle(), text, shadow, flags);
        c->Font()->SetColor(clGrayText);
        DrawText(c->Handle(), text, textRect, flags);
    }
    c->Brush()->SetStyle(bsSolid);
    if (AFocused && !text.isEmpty()) {
        TRect focus(textRect.Left - 1, textRect.Top - 1, textRect.Right + 1, textRect.Bottom + 2);
        // The frame is kept inside the box: a caption starting at 0 would put its left edge at -1,
        // which becomes 0.
        focus = TRect(std::max(focus.Left, 0), std::max(focus.Top, 0), std::min(focus.Right, Width()),
                      std::min(focus.Bottom, Height()));
        c->DrawFocusRect(focus);
    }
}

// ---- form streams

void TCustomDBCheckBoxVz::Published(TPublished<TCustomDBCheckBoxVz>& P) {
    using T = TCustomDBCheckBoxVz;
    // Each default must equal the member's initial value in the class. A property at its default
    // is left out of the stream, so a mismatch would load as a different value.
    P.Enum("Alignment", &T::Alignment, &T::SetAlignment, AlignmentNames)
        .Default(taRightJustify);
    P.Boolean("AllowGrayed", &T::AllowGrayed, &T::SetAllowGrayed).Default(0);
    P.Boolean("AlwaysShowBorder", &T::AlwaysShowBorder, &T::SetAlwaysShowBorder).Default(0);
    P.String("DataField", &T::DataField, &T::SetDataField);
    P.Component("DataSource", &T::DataSource, &T::SetDataSource);
    P.Boolean("Flat", &T::Flat, &T::SetFlat).Default(0);
    P.Boolean("ReadOnly", &T::ReadOnly, &T::SetReadOnly).Default(0);
    // The state is stored for an unbound box alone. Reading it back calls SetState, which writes
    // at once, so on a bound box loading a form would edit the data.
    P.Enum("State", &T::State, &T::SetState, {"cbUnchecked", "cbChecked", "cbGrayed"})
        .Stored(std::function<bool(TObject*)>([](TObject* o) {
            auto* c = static_cast<T*>(o);
            return c->DataLink()->DataIndepended() && c->State() != cbUnchecked;
        }));
    P.Boolean("WordWrap", &T::WordWrap, &T::SetWordWrap).Default(0);
    P.Event("OnUpdateData", &TCustomDBCheckBoxVz::OnUpdateData);
}

void TCustomDBCheckBoxVz::DefineProperties(TFiler* Filer) {
    TCustomControl::DefineProperties(Filer);
    // The comparison is exact, so a list of "true" is stored although it matches the same texts as
    // "True".
    Filer->DefineProperty(
        u"ValueChecked"_S, [this](TReader* R) { SetValueChecked(R->ReadString()); },
        [this](TWriter* W) { W->WriteString(FValueCheck); }, FValueCheck != u"True"_S);
    Filer->DefineProperty(
        u"ValueUnchecked"_S, [this](TReader* R) { SetValueUnchecked(R->ReadString()); },
        [this](TWriter* W) { W->WriteString(FValueUncheck); }, FValueUncheck != u"False"_S);
}

namespace {
// Made by name when a form stream names it.
const bool TDBCheckBoxVzRegistered = [] {
    // Runs while the library's static objects are set up. The GetClass test keeps a name that is
    // already registered from being registered twice.
    if (!GetClass(u"TDBCheckBoxVz"_S)) RegisterClass(TDBCheckBoxVz::StaticClass());
    return true;
}();
}  // namespace

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBCheckBoxVz::~TDBCheckBoxVz() = default;

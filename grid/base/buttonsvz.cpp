/*
 * Implements edit buttons twice over: as collection items that hold settings, and as speed-button
 * controls that paint those looks and answer the mouse. A change to an item goes to its own
 * handler or else through the collection, while a linked action feeds the item values until the
 * item departs from them. On the control side, mouse messages update a few flags (pressed half,
 * hot, forced state), and painting and the repeat timer read those flags back, so a method that
 * changes one also invalidates where the look depends on it. Handlers run inside mouse calls and
 * may free the control, which is why a weak reference to it is tested before its fields are
 * touched again. Both kinds of control pick their pictures by state from an external image set
 * when one is given, and from their own set otherwise.
 */
#include "grid/base/buttonsvz.h"

#include "grid/base/dropdownparamsvz.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/gridenvvz.h"
#include "platform/gui/drawtext.h"
#include "platform/gui/forms.h"
#include "platform/gui/themes.h"

#include <algorithm>
#include <cmath>

namespace {

// Milliseconds before the first repeat of a held button, and then between the following ones: a
// button held for a second repeats at about 400, 500, 600 and so on up to 1000.
constexpr unsigned kRepeatDelay = 400;
constexpr unsigned kRepeatInterval = 100;

TDrawButtonControlStyleVz PaintStyleOf(TEditButtonStyleVz Style) {
    switch (Style) {
    case ebsDropDownVz: return bcsDropDownVz;
    case ebsEllipsisVz: return bcsEllipsisVz;
    case ebsGlyphVz: return bcsDropDownVz;  // glyph buttons paint their images, never a face
    case ebsUpDownVz: return bcsUpDownVz;
    case ebsPlusVz: return bcsPlusVz;
    case ebsMinusVz: return bcsMinusVz;
    case ebsAltDropDownVz: return bcsAltDropDownVz;
    case ebsAltUpDownVz: return bcsAltUpDownVz;
    }
    // Reached only by a value outside the enumeration, which is painted as a drop-down.
    return bcsDropDownVz;
}

void FillSolid(TCanvas* Canvas, const TRect& R, TColor Color) {
    Canvas->Brush()->SetStyle(bsSolid);
    Canvas->Brush()->SetColor(Color);
    Canvas->FillRect(R);
}

// The framework's checked pattern: clBtnFace and clBtnHighlight pixels alternating.
void FillCheckedPattern(TCanvas* Canvas, const TRect& R) {
    // The parity comes from canvas coordinates, not from the rectangle's corner, so patterns in
    // neighbouring rectangles join without a seam. Pixel (2, 2) has an even sum and takes
    // clBtnFace, (3, 2) takes clBtnHighlight.
    for (int y = R.Top; y < R.Bottom; ++y)
        for (int x = R.Left; x < R.Right; ++x) Canvas->SetPixels(x, y, ((x + y) & 1) ? clBtnHighlight : clBtnFace);
}

// Draws the picture of one state centred in R and moved by Offset. No image set, no list or an
// index outside the list means that nothing is drawn, so callers need not check first.
void DrawStateImage(TCanvas* Canvas, TButtonImagesVz* Images, TEditButtonStateVz State, const TRect& R,
                    const TPoint& Offset, bool Enabled) {
    if (!Images) return;
    TCustomImageList* list = Images->GetStateImages(State);
    int index = Images->GetStateIndex(State);
    if (!list || index < 0 || index >= list->Count()) return;
    // A 16-pixel image in a 20-pixel rectangle starts 2 pixels in, or 3 with a pressed offset of
    // 1. An image larger than R gets a negative margin and overhangs, since nothing is clipped
    // here.
    int x = R.Left + (R.Width() - list->Width()) / 2 + Offset.X;
    int y = R.Top + (R.Height() - list->Height()) / 2 + Offset.Y;
    list->Draw(Canvas, x, y, index, Enabled);
}

}  // namespace

// ================================================================================================
// TButtonImagesVz

void TButtonImagesVz::Assign(TPersistent* Source) {
    // Goes through the setters, so each value that really differs is reported to the owner, and
    // equal ones stay silent. The lists themselves are shared with the source, only the references
    // are taken over.
    if (auto* s = dynamic_cast<TButtonImagesVz*>(Source)) {
        SetNormalImages(s->FNormalImages);
        SetHotImages(s->FHotImages);
        SetPressedImages(s->FPressedImages);
        SetDisabledImages(s->FDisabledImages);
        SetNormalIndex(s->FNormalIndex);
        SetHotIndex(s->FHotIndex);
        SetPressedIndex(s->FPressedIndex);
        SetDisabledIndex(s->FDisabledIndex);
        return;
    }
    TPersistent::Assign(Source);
}

// The field is a weak reference: the list belongs to someone else. A new list is reported through
// RefComponentChanged, with nullptr when it was cleared, and not through Changed as an index is.
void TButtonImagesVz::SetList(TWeakRef<TCustomImageList>& Field, TCustomImageList* Value) {
    if (Field == Value) return;
    Field = Value;
    RefComponentChanged(Value);
}

void TButtonImagesVz::SetIndex(int& Field, int Value) {
    if (Field == Value) return;
    Field = Value;
    Changed();
}

// A state without a list of its own borrows the normal list. The index is looked up separately in
// GetStateIndex and does not fall back, so a hot state without hot images shows the normal list at
// the hot index.
TCustomImageList* TButtonImagesVz::GetStateImages(TEditButtonStateVz State) const {
    TCustomImageList* list = nullptr;
    switch (State) {
    case ebstNormalVz: list = FNormalImages; break;
    case ebstControlHotVz: list = nullptr; break;
    case ebstHotVz: list = FHotImages; break;
    case ebstPressedVz: list = FPressedImages; break;
    case ebstDisabledVz: list = FDisabledImages; break;
    }
    return list ? list : FNormalImages.Get();
}

int TButtonImagesVz::GetStateIndex(TEditButtonStateVz State) const {
    switch (State) {
    case ebstNormalVz: return FNormalIndex;
    // With -1 DrawStateImage draws nothing, although GetStateImages would offer the normal list
    // for this state.
    case ebstControlHotVz: return -1;
    case ebstHotVz: return FHotIndex;
    case ebstPressedVz: return FPressedIndex;
    case ebstDisabledVz: return FDisabledIndex;
    }
    return -1;
}

TPersistent* TEditButtonImagesVz::GetOwner() { return FOwner; }

void TEditButtonImagesVz::Changed() {
    if (FOwner) FOwner->NotifyChanged();
}

// Passes the component on to the button, which offers it to its own handler first and to the
// collection's otherwise.
void TEditButtonImagesVz::RefComponentChanged(TComponent* RefComponent) {
    if (FOwner) FOwner->RefComponentChanged(RefComponent);
}

// ================================================================================================
// TEditButtonActionLinkVz

namespace {
// Gives nullptr both for no action and for an action that is not a TCustomAction; the callers
// below treat either as not linked.
TCustomAction* CustomActionOf(TBasicAction* Action) { return dynamic_cast<TCustomAction*>(Action); }
}  // namespace

// The cast is unchecked, so the client must be a TEditButtonVz. TEditButtonVz::SetAction keeps to
// this by passing itself.
TEditButtonActionLinkVz::TEditButtonActionLinkVz(TObject* AClient)
    : TActionLink(AClient), FClient(static_cast<TEditButtonVz*>(AClient)) {}

// A value counts as linked while the button still shows what the action holds. If the action is
// enabled and the button was disabled by hand, the two differ, so SetEnabled below leaves the
// button alone and IsEnabledStored reports the value as the button's own. Hint, shortcut and
// visibility follow the same rule.
bool TEditButtonActionLinkVz::IsEnabledLinked() const {
    auto* a = CustomActionOf(FAction);
    return TActionLink::IsEnabledLinked() && a && FClient->Enabled() == a->Enabled();
}

bool TEditButtonActionLinkVz::IsHintLinked() const {
    auto* a = CustomActionOf(FAction);
    return TActionLink::IsHintLinked() && a && FClient->Hint() == a->Hint();
}

bool TEditButtonActionLinkVz::IsShortCutLinked() const {
    auto* a = CustomActionOf(FAction);
    return TActionLink::IsShortCutLinked() && a && FClient->ShortCut() == a->ShortCut();
}

bool TEditButtonActionLinkVz::IsVisibleLinked() const {
    auto* a = CustomActionOf(FAction);
    return TActionLink::IsVisibleLinked() && a && FClient->Visible() == a->Visible();
}

// The comparison uses the value the action holds at the time of this call, so the button must
// still agree with it to be given the new one.
void TEditButtonActionLinkVz::SetEnabled(bool Value) {
    if (IsEnabledLinked()) FClient->SetEnabled(Value);
}

void TEditButtonActionLinkVz::SetHint(const String& Value) {
    if (IsHintLinked()) FClient->SetHint(Value);
}

void TEditButtonActionLinkVz::SetShortCut(TShortCut Value) {
    if (IsShortCutLinked()) FClient->SetShortCut(Value);
}

void TEditButtonActionLinkVz::SetVisible(bool Value) {
    if (IsVisibleLinked()) FClient->SetVisible(Value);
}

// ================================================================================================
// TEditButtonVz

TEditButtonVz::TEditButtonVz(TCollection* Collection) : TCollectionItem(Collection), FCreateCollection(Collection) {}

TEditButtonVz::~TEditButtonVz() = default;

TDropDownFormCallParamsVz* TEditButtonVz::CreateDropDownFormParams() { return New<TDropDownFormCallParamsVz>(); }

// The pointer is not kept: the button's own parameter object takes over the contents. That object
// exists only from AfterConstruction on.
void TEditButtonVz::SetDropDownFormParams(TDropDownFormCallParamsVz* Value) { FDropDownFormParams->Assign(Value); }

void TEditButtonVz::AfterConstruction() {
    // The item joins its collection in the inherited step; the owned parts come first so the
    // collection's notifications see a complete button.
    FGlyph.reset(New<TBitmap>());
    FGlyph->SetTransparent(true);
    // Hooked up after SetTransparent, so preparing the bitmap does not already announce a change.
    FGlyph->OnChange = TNotifyEvent(this, &TEditButtonVz::GlyphChanged);
    FImages = NewOwned<TEditButtonImagesVz>(this);
    FDropDownFormParams.reset(CreateDropDownFormParams());
    // Joining the collection is one change of it, told once the button is complete.
    TCollection* c = FCreateCollection;
    if (c) c->BeginUpdate();
    try {
        TCollectionItem::AfterConstruction();
    } catch (...) {
        // BeginUpdate and EndUpdate must balance even on failure; a count left raised would keep
        // the collection from reporting any later change.
        if (c) c->EndUpdate();
        throw;
    }
    if (c) c->EndUpdate();
}

void TEditButtonVz::GlyphChanged(TObject*) { NotifyChanged(); }

void TEditButtonVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TEditButtonVz*>(Source)) {
        // The action has to come first. Setting it copies the action's enabled state, hint,
        // shortcut and visibility into this button, and the setters below then put the source's
        // own values over them. In the opposite order, values the source had changed by hand would
        // be lost.
        SetAction(s->Action());
        SetDropdownMenu(s->FDropdownMenu);
        SetEnabled(s->FEnabled);
        SetGlyph(s->FGlyph.get());
        SetHint(s->FHint);
        SetNumGlyphs(s->FNumGlyphs);
        SetShortCut(s->FShortCut);
        SetStyle(s->FStyle);
        SetVisible(s->Visible());
        SetWidth(s->FWidth);
        // Events are plain assignments and raise no change notification.
        OnClick = s->OnClick;
        OnDown = s->OnDown;
        SetImages(s->FImages.get());
        return;
    }
    TCollectionItem::Assign(Source);
}

// OnChanged takes the place of the collection's notification, it does not add to it. Otherwise
// Changed(false) reports this one item, which arrives in TEditButtonsVz::Update. A button with
// neither handler nor collection changes silently.
void TEditButtonVz::NotifyChanged() {
    if (OnChanged) OnChanged(this);
    else if (Collection()) Changed(false);
}

void TEditButtonVz::SetAction(TBasicAction* Value) {
    if (!Value) {
        // Only the link goes; the values the action gave the button stay as they are.
        FActionLink.reset();
        return;
    }
    if (!FActionLink) {
        TObject* link = GetActionLinkClass()->CreateObject(this);
        auto* typed = dynamic_cast<TEditButtonActionLinkVz*>(link);
        // The link class may be replaced, so its product is checked. A link of the wrong type is
        // freed before the throw, and FActionLink is still empty afterwards.
        if (!typed) {
            link->Free();
            throw EComponentError(QStringLiteral("Invalid action link class"));
        }
        FActionLink.reset(typed);
        FActionLink->OnChange = TNotifyEvent(this, &TEditButtonVz::ActionLinkChanged);
    }
    FActionLink->SetAction(Value);
    // While the action is still being loaded, only values the button has at their defaults are
    // taken, so settings of the button's own survive.
    ActionChange(Value, Value->ComponentState().Contains(csLoading));
}

// A later change of the action is taken over in full, without the check for defaults.
void TEditButtonVz::ActionLinkChanged(TObject*) {
    if (TBasicAction* a = Action()) ActionChange(a, false);
}

// Copies the action's values into the button. With CheckDefaults a value is replaced only while it
// is enabled, empty, zero or visible respectively: a hint already set stays, and so does the
// Alt+Down shortcut of the drop-down buttons. Actions that are not TCustomAction carry none of
// these values and are ignored.
void TEditButtonVz::ActionChange(TObject* Sender, bool CheckDefaults) {
    auto* a = dynamic_cast<TCustomAction*>(Sender);
    if (!a) return;
    if (!CheckDefaults || FEnabled) SetEnabled(a->Enabled());
    if (!CheckDefaults || FHint.isEmpty()) SetHint(a->Hint());
    // Written to the field directly, so this value by itself raises no notification from here.
    if (!CheckDefaults || FShortCut == 0) FShortCut = a->ShortCut();
    if (!CheckDefaults || Visible()) SetVisible(a->Visible());
}

void TEditButtonVz::InitiateAction() {
    if (FActionLink) FActionLink->Update();
}

// Describes the properties for streaming. The Stored conditions keep values that merely repeat a
// linked action out of the stream, since the action supplies them again.
void TEditButtonVz::Published(TPublished<TEditButtonVz>& P) {
    using T = TEditButtonVz;
    using S = std::function<bool(TObject*)>;
    P.Component("Action", &T::Action, &T::SetAction);
    P.Boolean("DefaultAction", &T::DefaultAction, &T::SetDefaultAction)
        .NoDefault()
        .Stored(S([](TObject* O) { return static_cast<T*>(O)->DefaultActionStored(); }));
    P.Enum("DrawBackTime", &T::DrawBackTime, &T::SetDrawBackTime, {"edbtAlwaysVz", "edbtNeverVz", "edbtWhenHotVz"})
        .NoDefault()
        .Stored(S([](TObject* O) { return static_cast<T*>(O)->DrawBackTimeStored(); }));
    P.Component("DropdownMenu", &T::DropdownMenu, &T::SetDropdownMenu);
    P.Object("DropDownFormParams", &T::DropDownFormParams, &T::SetDropDownFormParams);
    P.Boolean("Enabled", &T::Enabled, &T::SetEnabled)
        .Default(1)
        .Stored(S([](TObject* O) { return static_cast<T*>(O)->IsEnabledStored(); }));
    P.Object("Glyph", &T::Glyph, &T::SetGlyph).Stored(S([](TObject* O) { return !static_cast<T*>(O)->Glyph()->Empty(); }));
    P.String("Hint", &T::Hint, &T::SetHint).Stored(S([](TObject* O) { return static_cast<T*>(O)->IsHintStored(); }));
    P.Integer("NumGlyphs", &T::NumGlyphs, &T::SetNumGlyphs).Default(1);
    P.Integer("ShortCut", &T::ShortCut, &T::SetShortCut)
        .Default(0)
        .Stored(S([](TObject* O) { return static_cast<T*>(O)->IsShortCutStored(); }));
    P.Enum("Style", &T::Style, &T::SetStyle,
           {"ebsDropDownVz", "ebsEllipsisVz", "ebsGlyphVz", "ebsUpDownVz", "ebsPlusVz", "ebsMinusVz",
            "ebsAltDropDownVz", "ebsAltUpDownVz"})
        .Default(ebsDropDownVz);
    P.Boolean("Visible", &T::Visible, &T::SetVisible)
        .NoDefault()
        .Stored(S([](TObject* O) { return static_cast<T*>(O)->IsVisibleStored(); }));
    P.Integer("Width", &T::Width, &T::SetWidth).Default(0);
    P.Event("OnClick", &T::OnClick);
    P.Event("OnDown", &T::OnDown);
}

// Stored when there is no action link, or when the button's value has departed from the action's.
// The three below work alike.
bool TEditButtonVz::IsEnabledStored() const { return !FActionLink || !FActionLink->IsEnabledLinked(); }
bool TEditButtonVz::IsHintStored() const { return !FActionLink || !FActionLink->IsHintLinked(); }
bool TEditButtonVz::IsShortCutStored() const { return !FActionLink || !FActionLink->IsShortCutLinked(); }
bool TEditButtonVz::IsVisibleStored() const { return !FActionLink || !FActionLink->IsVisibleLinked(); }

// Any call marks the value as stored, even one that repeats the current value.
void TEditButtonVz::SetDefaultAction(bool Value) {
    FDefaultAction = Value;
    FDefaultActionStored = true;
}

void TEditButtonVz::SetDropdownMenu(TPopupMenu* Value) {
    if (FDropdownMenu == Value) return;
    FDropdownMenu = Value;
    NotifyChanged();
}

void TEditButtonVz::SetEnabled(bool Value) {
    if (FEnabled == Value) return;
    FEnabled = Value;
    NotifyChanged();
}

// The bitmap object stays the same for the button's lifetime, because its OnChange is hooked to
// GlyphChanged, and that is also how the change is announced. A null Value empties it.
void TEditButtonVz::SetGlyph(TBitmap* Value) {
    if (Value) FGlyph->Assign(Value);
    else FGlyph->SetSize(0, 0);
}

void TEditButtonVz::SetHint(const String& Value) {
    if (FHint == Value) return;
    FHint = Value;
    NotifyChanged();
}

void TEditButtonVz::SetImages(TEditButtonImagesVz* Value) {
    // Null and the button's own set are both ignored, so this cannot be used to clear the images.
    if (Value && Value != FImages.get()) FImages->Assign(Value);
}

void TEditButtonVz::SetNumGlyphs(int Value) {
    // Clamped before the comparison, so 0 acts as 1 and 9 as 4, and an out-of-range value that
    // lands on the current one raises no change.
    Value = std::clamp(Value, 1, 4);
    if (FNumGlyphs == Value) return;
    FNumGlyphs = Value;
    NotifyChanged();
}

void TEditButtonVz::SetStyle(TEditButtonStyleVz Value) {
    if (FStyle == Value) return;
    FStyle = Value;
    NotifyChanged();
}

void TEditButtonVz::DoSetVisible(bool Value) {
    if (FVisible == Value) return;
    FVisible = Value;
    NotifyChanged();
}

void TEditButtonVz::SetWidth(int Value) {
    if (FWidth == Value) return;
    FWidth = Value;
    NotifyChanged();
}

// Asks the collection, which in turn asks its owner through IEditButtonsOwnerVz. A button in no
// such collection always draws its back.
TEditButtonDrawBackTimeVz TEditButtonVz::DefaultDrawBackTime() const {
    if (auto* c = dynamic_cast<TEditButtonsVz*>(Collection())) return c->DefaultDrawBackTime();
    return edbtAlwaysVz;
}

// Without a stored value the default is asked for at each call, so a change of the owner's default
// shows without touching the button.
TEditButtonDrawBackTimeVz TEditButtonVz::DrawBackTime() const {
    return GetDrawBackTimeStored() ? FDrawBackTime : DefaultDrawBackTime();
}

void TEditButtonVz::SetDrawBackTime(TEditButtonDrawBackTimeVz Value) {
    // Setting a value equal to the current default still goes through while nothing is stored: it
    // pins the value, so a later change of the default no longer affects this button.
    if (FDrawBackTimeStored && FDrawBackTime == Value) return;
    FDrawBackTime = Value;
    FDrawBackTimeStored = true;
    NotifyChanged();
}

void TEditButtonVz::SetDrawBackTimeStored(bool Value) {
    if (FDrawBackTimeStored == Value) return;
    // The current default is captured before the flag is raised, so switching to a stored value
    // does not by itself change what DrawBackTime returns.
    if (Value) FDrawBackTime = DefaultDrawBackTime();
    FDrawBackTimeStored = Value;
    NotifyChanged();
}

// A handler replaces the action entirely and decides about Handled itself. Without one the linked
// action runs and Handled becomes true whatever Execute returns; with neither, Handled is left as
// it came.
void TEditButtonVz::Click(TObject* Sender, bool& Handled) {
    if (OnClick) {
        OnClick(Sender, Handled);
        return;
    }
    if (Action()) {
        // The action's target is the edit control, or else the collection's owner if that is a
        // component; it may end up null.
        TComponent* target = FEditControl;
        if (!target && Collection()) target = dynamic_cast<TComponent*>(Collection()->GetOwner());
        FActionLink->Execute(target);
        Handled = true;
    }
}

void TEditButtonVz::RefComponentChanged(TComponent* RefComponent) {
    if (OnRefComponentChanged) {
        OnRefComponentChanged(this, RefComponent);
        return;
    }
    if (auto* c = dynamic_cast<TEditButtonsVz*>(Collection()); c && c->OnRefComponentChanged)
        c->OnRefComponentChanged(this, RefComponent);
}

// FEditControl becomes both owner and parent of the new control. The parent is set last, so the
// control appears there with its style, size and visibility already in place.
TEditButtonControlVz* TEditButtonVz::CreateEditButtonControl() {
    auto* c = New<TEditButtonControlVz>(FEditControl);
    TControlStyle style = c->ControlStyle();
    style.Include(csReplicatable);
    c->SetControlStyle(style);
    c->SetBounds(0, 0, 10, 17);
    c->SetVisible(true);
    c->SetTransparent(false);
    c->SetParent(FEditControl);
    return c;
}

TDropDownEditButtonVz::TDropDownEditButtonVz(TCollection* Collection) : TEditButtonVz(Collection) {
    // The global function needs the leading colons, because the ShortCut property method hides it
    // inside the class.
    FShortCut = ::ShortCut(VK_DOWN, {ssAlt});
}

TVisibleEditButtonVz::TVisibleEditButtonVz(TCollection* Collection) : TEditButtonVz(Collection) {
    FShortCut = ::ShortCut(VK_DOWN, {ssAlt});
    // Set in the field, not by the setter: the button joins its collection only in
    // AfterConstruction, so there is nobody to notify yet.
    FVisible = true;
}

// ================================================================================================
// TEditButtonsVz

TEditButtonsVz::TEditButtonsVz(TPersistent* AOwner, TClass EditButtonClass)
    : TCollection(EditButtonClass), FOwner(AOwner) {}

// The cast also yields null for a missing owner, and the result is then edbtAlwaysVz.
TEditButtonDrawBackTimeVz TEditButtonsVz::DefaultDrawBackTime() const {
    if (auto* o = dynamic_cast<IEditButtonsOwnerVz*>(FOwner)) return o->GetEditButtonsDefaultDrawBackTime();
    return edbtAlwaysVz;
}

// Item is null when the change concerns the collection as a whole, and OnChanged receives that
// null too.
void TEditButtonsVz::Update(TCollectionItem* Item) {
    TCollection::Update(Item);
    if (OnChanged) OnChanged(Item);
}

// ================================================================================================
// TCustomSpeedButtonVz

TCustomSpeedButtonVz::TCustomSpeedButtonVz(TComponent* AOwner) : TSpeedButton(AOwner) {
    FColor = clMenu;
    FInternalEditButtonImages = NewOwned<TButtonImagesVz>();
}

TCustomSpeedButtonVz::~TCustomSpeedButtonVz() = default;

// Passing nullptr returns the button to its internal images.
void TCustomSpeedButtonVz::SetExternalEditButtonImages(TEditButtonImagesVz* Value) {
    FExternalEditButtonImages = Value;
    Invalidate();
}

TButtonImagesVz* TCustomSpeedButtonVz::GetButtonImages() const {
    if (FExternalEditButtonImages) return FExternalEditButtonImages;
    return FInternalEditButtonImages.get();
}

// Disabled outranks pressed, and pressed outranks hot. A button held down by its group counts as
// pressed although no mouse button is down.
TEditButtonStateVz TCustomSpeedButtonVz::GetState() const {
    if (!Enabled()) return ebstDisabledVz;
    if (TSpeedButton::State() == bsDown || Down() || TSpeedButton::State() == bsExclusive) return ebstPressedVz;
    return FMouseInControlVz ? ebstHotVz : ebstNormalVz;
}

void TCustomSpeedButtonVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The press's handlers may free the button (the panel it stands on closes).
    TWeakRef<TCustomSpeedButtonVz> self(this);
    TSpeedButton::MouseDown(Button, Shift, X, Y);
    if (!self || !FAutoRepeat) return;
    if (!FRepeatTimer) {
        FRepeatTimer = New<TTimer>(this);
        FRepeatTimer->SetEnabled(false);
        FRepeatTimer->OnTimer = TNotifyEvent(this, &TCustomSpeedButtonVz::RepeatTimerTick);
    }
    // Set anew for each press, because the first tick shortens the interval; otherwise a second
    // press would start repeating after 100 milliseconds.
    FRepeatTimer->SetInterval(kRepeatDelay);
    FRepeatTimer->SetEnabled(true);
}

void TCustomSpeedButtonVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The click may free the button.
    TWeakRef<TCustomSpeedButtonVz> self(this);
    TSpeedButton::MouseUp(Button, Shift, X, Y);
    if (self && FRepeatTimer) FRepeatTimer->SetEnabled(false);
}

void TCustomSpeedButtonVz::Dispatch(TMessage& Message) {
    // A cancelled press, as when a dialog takes over, may bring no MouseUp, so the repeat is
    // stopped here as well.
    if (Message.Msg == WM_CANCELMODE && FRepeatTimer) FRepeatTimer->SetEnabled(false);
    TSpeedButton::Dispatch(Message);
}

// Repeats the click while the button is held. When the mouse is dragged off, the tick returns
// without stopping the timer, so the clicks resume once the state is bsDown again.
void TCustomSpeedButtonVz::RepeatTimerTick(TObject*) {
    FRepeatTimer->SetInterval(kRepeatInterval);
    // Down under the mouse: the press is still held inside the button.
    if (TSpeedButton::State() != bsDown) return;
    TWeakRef<TCustomSpeedButtonVz> self(this);
    try {
        Click();
    } catch (...) {
        // Ends the repeat, so a failing click does not raise again at every tick.
        if (self) FRepeatTimer->SetEnabled(false);
        throw;
    }
}

void TCustomSpeedButtonVz::CMMouseEnter(TMessage& Message) {
    // The handler may free the button (the panel it stands on closed).
    TWeakRef<TCustomSpeedButtonVz> self(this);
    TSpeedButton::CMMouseEnter(Message);
    if (!self) return;
    FMouseInControlVz = true;
    Invalidate();
}

void TCustomSpeedButtonVz::CMMouseLeave(TMessage& Message) {
    // The handler may free the button (the panel it stands on closed).
    TWeakRef<TCustomSpeedButtonVz> self(this);
    TSpeedButton::CMMouseLeave(Message);
    if (!self) return;
    FMouseInControlVz = false;
    Invalidate();
}

void TCustomSpeedButtonVz::Paint() {
    if (OnPaint) OnPaint(this);
    else DefaultPaint();
}

void TCustomSpeedButtonVz::DefaultPaint() {
    TRect paintRect;
    TPoint offset;
    PaintBackground(paintRect, offset);
    PaintForeground(paintRect, offset);
}

// Paints the face and hands back what PaintForeground needs: PaintRect shrunk to the area inside
// the frame, and the offset that moves the content while pressed.
void TCustomSpeedButtonVz::PaintBackground(TRect& PaintRect, TPoint& PressOffset) {
    TCanvas* canvas = Canvas();
    canvas->SetFont(Font());
    TButtonState state = TSpeedButton::State();
    if (!Enabled()) state = bsDisabled;
    bool pressed = state == bsDown || state == bsExclusive;
    bool hot = FMouseInControlVz;
    PaintRect = ClientRect();
    PressOffset = TPoint(0, 0);
    HDC dc = canvas->Handle();
    // ThemesEnabledVz is always false in the classic look, so it is the part after this block that
    // runs.
    if (ThemesEnabledVz()) {
        const TThemedState ts = state == bsDisabled ? tsDisabled : pressed ? tsPressed : hot ? tsHot : tsNormal;
        // A flat button is a tool-bar button: nothing of a face until it is hot or pressed.
        if (Flat() && ts == tsNormal) {
            if (!Transparent()) FillSolid(canvas, PaintRect, Color());
        } else {
            StyleServices()->DrawButton(dc, PaintRect, ts, Flat());
        }
        // The content of the face: inside its frame.
        PaintRect.Inflate(Flat() ? -1 : -2, Flat() ? -1 : -2);
        if (pressed) {
            if (Flat()) canvas->Font()->SetColor(clHighlightText);
            PressOffset = TPoint(1, 0);
        }
        return;
    }
    if (Flat()) {
        bool design = ComponentState().Contains(csDesigning);
        // A flat button has an edge only while pressed or hot, and always in the designer, where
        // it would otherwise be hard to find.
        if (pressed || (hot && state != bsDisabled) || design) {
            TRect r = PaintRect;
            unsigned flags = BF_RECT | (Transparent() ? 0 : BF_MIDDLE);
            if (!Transparent()) FillSolid(canvas, r, Color());
            DrawEdge(dc, r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, flags);
        } else if (!Transparent()) {
            FillSolid(canvas, PaintRect, Color());
        }
        PaintRect.Inflate(-1, -1);
    } else {
        DrawFrameControl(dc, PaintRect, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
        PaintRect.Inflate(-2, -2);
    }
    if (pressed) {
        PressOffset = TPoint(1, 1);
        // A button held down by its group is told apart by the checked pattern, except for a flat
        // one under the mouse. PaintRect is already shrunk here, so the frame is not painted over.
        if (state == bsExclusive && (!Flat() || !hot)) FillCheckedPattern(canvas, PaintRect);
    }
}

void TCustomSpeedButtonVz::PaintForeground(const TRect& PaintRect, const TPoint& PressOffset) {
    // Enabled is passed as true even for a disabled button: its look comes from the disabled list
    // and index that GetState selects. TEditButtonControlVz::DrawImages passes the real value
    // instead.
    DrawStateImage(Canvas(), GetButtonImages(), GetState(), PaintRect, PressOffset, true);
}

// ================================================================================================
// TEditButtonControlVz

TEditButtonControlVz::TEditButtonControlVz(TComponent* AOwner) : TSpeedButton(AOwner) {
    FInternalEditButtonImages = NewOwned<TButtonImagesVz>();
    FParentColor = true;
}

TEditButtonControlVz::~TEditButtonControlVz() = default;

void TEditButtonControlVz::SetExternalEditButtonImages(TEditButtonImagesVz* Value) {
    FExternalEditButtonImages = Value;
    Invalidate();
}

TButtonImagesVz* TEditButtonControlVz::GetButtonImages() const {
    if (FExternalEditButtonImages) return FExternalEditButtonImages;
    return FInternalEditButtonImages.get();
}

// Themed buttons look active while the mouse is over them; classic ones while their editor says so.
bool TEditButtonControlVz::IsDrawnActive() const { return ThemesEnabledVz() ? FMouseInControl : FActive; }

// A state forced by SetState outranks the mouse. Next, a held up/down button whose mouse has slid
// to the opposite half counts as released, which also pauses the repeat in TimerTick.
bool TEditButtonControlVz::IsPressed() const {
    if (FStateForced) return FForcedState == bsDown || FForcedState == bsExclusive;
    if (FLeftPressedHalf) return false;
    TButtonState s = TSpeedButton::State();
    return s == bsDown || s == bsExclusive || Down();
}

TEditButtonStateVz TEditButtonControlVz::GetState() const {
    if (!Enabled()) return ebstDisabledVz;
    if (IsPressed()) return ebstPressedVz;
    return FMouseInControl ? ebstHotVz : ebstNormalVz;
}

// Lets the caller dictate the look, including which half is pressed. The forced state lasts beyond
// this paint, until the next MouseDown drops it; repeating the same request causes no repaint.
void TEditButtonControlVz::SetState(TButtonState NewState, bool IsActive, int ButtonNum) {
    if (FStateForced && FForcedState == NewState && FActive == IsActive && FButtonNum == ButtonNum) return;
    FStateForced = true;
    FForcedState = NewState;
    FActive = IsActive;
    FButtonNum = ButtonNum;
    Invalidate();
}

// Writes the field alone: no resize or repaint follows from here.
void TEditButtonControlVz::SetWidthNoNotify(int AWidth) { FWidth = AWidth; }

void TEditButtonControlVz::Click() {
    // Raised by MouseUp around the inherited call to swallow a click released on the wrong half.
    if (FNoDoClick) return;
    TSpeedButton::Click();
}

void TEditButtonControlVz::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    Invalidate();
}

void TEditButtonControlVz::SetStyle(TEditButtonStyleVz Value) {
    if (FStyle == Value) return;
    FStyle = Value;
    Invalidate();
}

void TEditButtonControlVz::SetDrawBackTime(TEditButtonDrawBackTimeVz Value) {
    if (FDrawBackTime == Value) return;
    FDrawBackTime = Value;
    Invalidate();
}

void TEditButtonControlVz::SetAlwaysDown(bool Value) {
    FAlwaysDown = Value;
    if (Value) {
        // The order matters: a speed button can stay down only with a non-zero group index, so the
        // group comes first. On the way back, AllowAllUp must be true before SetDown(false),
        // because a group that requires one button down refuses to release it.
        SetGroupIndex(1);
        SetDown(true);
        SetAllowAllUp(false);
        // DefaultPaint draws a pressed face only for a non-zero button number, and 1 stands for
        // the whole button.
        FButtonNum = 1;
    } else {
        SetAllowAllUp(true);
        SetDown(false);
        SetGroupIndex(0);
        FButtonNum = 0;
    }
    Invalidate();
}

// AutoRepeat goes in with the caller's default and comes back as the handler left it. The
// handler's second argument is true for the upper half or a whole button.
void TEditButtonControlVz::EditButtonDown(int ButtonNum, bool& AutoRepeat) {
    bool handled = false;
    if (OnDown) OnDown(this, ButtonNum == 1, AutoRepeat, handled);
}

// Works out which part is pressed: 0 none, 1 the upper half or the whole button, 2 the lower half.
// It reads the speed button's state, so it must run after the inherited mouse handler has updated
// that.
void TEditButtonControlVz::UpdateDownButtonNum(int /*X*/, int Y) {
    int num;
    TButtonState s = TSpeedButton::State();
    if (!(Down() || s == bsDown || s == bsExclusive)) num = 0;
    else if (IsUpDownStyleVz(FStyle)) {
        // At a height of 17 the half is 8: rows 0 to 7 are the upper half, rows from 10 on the
        // lower one, and rows 8 and 9 belong to neither. At a height of 20 only row 10 is neutral.
        int half = FHeight / 2;
        if (Y < half) num = 1;
        else if (Y > FHeight - half) num = 2;
        else num = 0;
    } else {
        num = 1;
    }
    if (num != FButtonNum) {
        FButtonNum = num;
        Invalidate();
    }
}

void TEditButtonControlVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // Up/down buttons repeat by default and others do not; OnDown may change that for this press.
    bool autoRepeat = IsUpDownStyleVz(FStyle);
    // A real press ends any state forced by SetState; otherwise IsPressed would go on ignoring the
    // mouse.
    FStateForced = false;
    FLeftPressedHalf = false;
    // The press's handlers may free the button (an editor closed by its own button).
    TWeakRef<TEditButtonControlVz> self(this);
    TSpeedButton::MouseDown(Button, Shift, X, Y);
    if (!self || Button != mbLeft) return;
    UpdateDownButtonNum(X, Y);
    EditButtonDown(FButtonNum, autoRepeat);
    if (!self || !autoRepeat) return;
    if (!FTimer) {
        FTimer = New<TTimer>(this);
        FTimer->SetEnabled(false);
        FTimer->OnTimer = TNotifyEvent(this, &TEditButtonControlVz::TimerTick);
    }
    // TimerTick shortens the interval, so a new press needs the long one again. A timer already
    // running at the long delay is not restarted.
    if (FTimer->Interval() != kRepeatDelay || !FTimer->Enabled()) {
        FTimer->SetInterval(kRepeatDelay);
        FTimer->SetEnabled(true);
    }
}

void TEditButtonControlVz::MouseMove(TShiftState Shift, int X, int Y) {
    // The move's handler may free the button.
    TWeakRef<TEditButtonControlVz> self(this);
    TSpeedButton::MouseMove(Shift, X, Y);
    if (!self || !IsUpDownStyleVz(FStyle) || TSpeedButton::State() != bsDown) {
        return;
    }
    int half = FHeight / 2;
    // The half that was pressed stays the pressed one; only its look and its repeat pause. At
    // height 17, with the upper half pressed, row 10 releases it and going back to row 9 presses
    // it again.
    bool left = (Y < half && FButtonNum == 2) || (Y > FHeight - half && FButtonNum == 1);
    if (left != FLeftPressedHalf) {
        FLeftPressedHalf = left;
        Invalidate();
    }
}

void TEditButtonControlVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // The speed button would click for a release anywhere on it, so an up/down button not pressed
    // at that moment suppresses the click. This must be read before the inherited call, which
    // resets the state.
    bool suppress = IsUpDownStyleVz(FStyle) && !IsPressed();
    if (suppress) FNoDoClick = true;
    // The click may free the button.
    TWeakRef<TEditButtonControlVz> self(this);
    try {
        TSpeedButton::MouseUp(Button, Shift, X, Y);
    } catch (...) {
        // Left raised, the flag would make the button ignore every later click.
        if (self) FNoDoClick = false;
        throw;
    }
    if (!self) return;
    FNoDoClick = false;
    FLeftPressedHalf = false;
    // The inherited call has ended the press, so this normally returns the number to 0 and
    // repaints; a button that is kept down retains its number.
    UpdateDownButtonNum(X, Y);
    if (FTimer) FTimer->SetEnabled(false);
}

// A cancelled press may bring no MouseUp, so the timer and the half flag are reset here before the
// message goes on.
void TEditButtonControlVz::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_CANCELMODE) {
        if (FTimer) FTimer->SetEnabled(false);
        FLeftPressedHalf = false;
    }
    TSpeedButton::Dispatch(Message);
}

void TEditButtonControlVz::TimerTick(TObject*) {
    // The default is renewed on every tick. For styles other than up/down it is false, so a
    // handler that wants the repeat to continue must set it to true each time.
    bool autoRepeat = IsUpDownStyleVz(FStyle);
    // Not pressed just now, for instance on the other half: the timer keeps running, so the steps
    // resume when the mouse returns.
    if (!IsPressed()) return;
    // The long interval marks the first tick; from here on the short one applies.
    if (FTimer->Interval() == kRepeatDelay) FTimer->SetInterval(kRepeatInterval);
    TWeakRef<TEditButtonControlVz> self(this);
    try {
        EditButtonDown(FButtonNum, autoRepeat);
    } catch (...) {
        // A step that raises ends the repeat: the report is not shown again every tick.
        if (self) FTimer->SetEnabled(false);
        throw;
    }
    if (self && !autoRepeat) FTimer->SetEnabled(false);
}

void TEditButtonControlVz::CMMouseEnter(TMessage& Message) {
    // The handler may free the button (the panel it stands on closed).
    TWeakRef<TEditButtonControlVz> self(this);
    TSpeedButton::CMMouseEnter(Message);
    if (!self) return;
    FMouseInControl = true;
    Invalidate();
}

void TEditButtonControlVz::CMMouseLeave(TMessage& Message) {
    // The handler may free the button (the panel it stands on closed).
    TWeakRef<TEditButtonControlVz> self(this);
    TSpeedButton::CMMouseLeave(Message);
    if (!self) return;
    FMouseInControl = false;
    Invalidate();
}

TColor TEditButtonControlVz::BackColor() const {
    if (FParentColor && FParent) return FParent->Color();
    return FColor;
}

void TEditButtonControlVz::Paint() {
    if (OnPaint) OnPaint(this);
    else DefaultPaint();
}

// Takes one of three routes: glyph style with a normal image list, where face and image are drawn
// here; the other styles, which go to PaintEditButtonVz; and glyph style without a list, which
// falls back on the caption or the speed button's own painting.
void TEditButtonControlVz::DefaultPaint() {
    TCanvas* canvas = Canvas();
    bool pressed = IsPressed();
    bool drawBack = FDrawBackTime == edbtAlwaysVz || (FDrawBackTime == edbtWhenHotVz && (FMouseInControl || pressed));
    // A glyph button with a bitmap gets its back whatever the setting, because the glyph is drawn
    // by TSpeedButton::Paint and the route without a back draws only the caption.
    if (FStyle == ebsGlyphVz && !Glyph()->Empty()) drawBack = true;
    // The number is kept while the press is paused, so it counts only together with pressed.
    int num = pressed ? FButtonNum : 0;
    bool active = IsDrawnActive();
    TRect client = ClientRect();
    TButtonImagesVz* images = GetButtonImages();

    if (FStyle == ebsGlyphVz && images && images->NormalImages()) {
        if (drawBack) {
            FillSolid(canvas, client, BackColor());
            HDC dc = canvas->Handle();
            TRect r = client;
            if (Flat()) {
                FillSolid(canvas, r, clBtnFace);
                // A flat face gets an edge only while active or pressed: sunken when pressed,
                // raised otherwise.
                if (active || num > 0) DrawEdge(dc, r, num > 0 ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
            } else {
                DrawFrameControl(dc, r, DFC_BUTTON, DFCS_BUTTONPUSH | (num > 0 ? DFCS_PUSHED : 0));
            }
        } else {
            FillSolid(canvas, client, BackColor());
        }
        DrawImages(client);
        return;
    }
    if (FStyle != ebsGlyphVz) {
        FillSolid(canvas, client, BackColor());
        PaintEditButtonVz(canvas, client, clNone, PaintStyleOf(FStyle), num, Flat(), active, Enabled(), cbUnchecked, 1.0,
                          drawBack);
        return;
    }
    // Glyph style without image lists: the caption on the parent's background, or the speed
    // button's own look with its glyph.
    if (!drawBack) {
        FillSolid(canvas, client, FParent ? FParent->Color() : FColor);
        PaintCaption();
    } else {
        TSpeedButton::Paint();
    }
    if (Flat()) {
        TRect r = client;
        if (active) {
            DrawEdge(canvas->Handle(), r, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        } else {
            // Covers the outermost pixels with the background colour, so an inactive flat button
            // shows no edge.
            canvas->Brush()->SetColor(FParent ? FParent->Color() : FColor);
            canvas->FrameRect(r);
        }
    }
}

void TEditButtonControlVz::PaintCaption() {
    TCanvas* canvas = Canvas();
    String text = Caption();
    if (text.isEmpty()) return;
    canvas->SetFont(Font());
    // Text must not paint a box over the background already there.
    canvas->Brush()->SetStyle(bsClear);
    unsigned bidi = UseRightToLeftReading() ? DT_RTLREADING : 0;
    TRect client = ClientRect();
    TRect calc = client;
    // DT_CALCRECT only measures: it changes the rectangle and draws nothing, hence the copy of the
    // client area.
    DrawTextVz(canvas->Handle(), text, -1, calc, DT_CALCRECT | bidi);
    int h = calc.Height();
    // DT_VCENTER acts only on single-line text, which is not asked for here, so the rectangle
    // itself is centred. In a client area 20 high, text 13 high gives (20 - 13 + 1) / 2 = 4 and
    // runs from 4 to 17.
    TRect r(client.Left, (client.Top + client.Bottom - h + 1) / 2, client.Right, 0);
    r.Bottom = r.Top + h;
    unsigned flags = DT_CENTER | DT_VCENTER | bidi;
    if (!Enabled()) {
        // The disabled look is engraved: a highlight copy one pixel to the right and down, then
        // the text over it in the shadow colour by the final call.
        TRect shadow = r;
        shadow.Offset(1, 1);
        canvas->Font()->SetColor(clBtnHighlight);
        DrawTextVz(canvas->Handle(), text, -1, shadow, flags);
        canvas->Font()->SetColor(clBtnShadow);
    }
    DrawTextVz(canvas->Handle(), text, -1, r, flags);
}

void TEditButtonControlVz::DrawImages(const TRect& ARect) {
    // The image moves one pixel right and down with a pressed face. With button number 0 the face
    // is drawn raised, so the image stays put too.
    int shift = (IsPressed() && FButtonNum > 0) ? 1 : 0;
    DrawStateImage(Canvas(), GetButtonImages(), GetState(), ARect, TPoint(shift, shift), Enabled());
}

// ================================================================================================

int GetDefaultEditButtonWidthVz() {
    // The screen's own font: the shared screen canvas holds whatever font its last user measured
    // with (a grid's title font, a panel's), which is no measure of the buttons.
    TCanvas* c = GetScreenCanvasVz();
    TFont screenFont;
    c->Font()->Assign(&screenFont);
    TTextMetric tm;
    GetTextMetricsVz(c, tm);
    // Two thirds of the text height, made odd without themes: a height of 16 gives 11, and 15
    // gives 10, which is raised to 11.
    int w = static_cast<int>(std::lround(tm.tmHeight * 2.0 / 3.0));
    // Even with themes (the theme's arrows centre on an even width), odd without.
    if ((w % 2 == 0) != ThemesEnabledVz()) ++w;
    // The width of a vertical scroll bar is the upper limit, and it applies whatever its parity.
    return std::min(w, GetSystemMetrics(SM_CXVSCROLL));
}

namespace {
// Measured on first use after the system's metrics and the screen's font, which tests set: a value of
// the grid environment (0 until measured).
struct TDefaultEditButtonWidthVz {
    int Width = 0;
};
}  // namespace

int DefaultEditButtonWidthVz() {
    // A reference into the environment, so the measured width is kept there. Later changes of font
    // or metrics are not noticed while it is non-zero.
    int& width = GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TDefaultEditButtonWidthVz>>().Width;
    if (width == 0) width = GetDefaultEditButtonWidthVz();
    return width;
}

// A flat button is taller than wide by a third, so width 12 gives 16 and 11 gives 15; others are
// square.
int GetEditButtonHeightVz(int Width, bool Flat) {
    return Flat ? static_cast<int>(std::lround(Width * 4.0 / 3.0)) : Width;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IEditButtonsOwnerVz::~IEditButtonsOwnerVz() = default;
TDropDownEditButtonVz::~TDropDownEditButtonVz() = default;
TSpeedButtonVz::~TSpeedButtonVz() = default;
TVisibleEditButtonVz::~TVisibleEditButtonVz() = default;

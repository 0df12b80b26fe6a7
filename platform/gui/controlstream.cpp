// The framework's controls and forms in a component stream: a control's own place, size, look and
// handlers; a container writes the controls on it that the root owns, a form also the components it
// holds outside any parent (data sets, data sources, timers), a data module every component it
// holds; read back, each control is put on the control it was read under.
#include "platform/gui/colorprops.h"
#include "platform/gui/controls.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/filer.h"

#include <functional>

namespace {
using TStoredFn = std::function<bool(TObject*)>;
}  // namespace

void TControl::Published(TPublished<TControl>& P) {
    using C = TControl;
    P.Integer("Left", &C::Left, &C::SetLeft).Default(0);
    P.Integer("Top", &C::Top, &C::SetTop).Default(0);
    P.Integer("Width", &C::Width, &C::SetWidth).NoDefault();
    P.Integer("Height", &C::Height, &C::SetHeight).NoDefault();
    P.Enum("Align", &C::Align, &C::SetAlign, AlignNames)
        .Default(alNone);
    P.Set("Anchors", &C::Anchors, &C::SetAnchors, AnchorKindNames)
        .Default(TAnchors{akLeft, akTop}.ToBits());
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(1);
    P.Boolean("Enabled", &C::Enabled, &C::SetEnabled).Default(1);
    P.Integer("Color", &C::Color, &C::SetColor)
        .NoDefault()
        .Stored(TStoredFn([](TObject* O) { return !static_cast<C*>(O)->ParentColor(); }))
        .Idents(ColorIntToIdent, IdentToColorInt);
    P.Boolean("ParentColor", &C::ParentColor, &C::SetParentColor).Default(1);
    P.Object("Font", &C::Font, &C::SetFont).Stored(TStoredFn([](TObject* O) { return !static_cast<C*>(O)->ParentFont(); }));
    P.Boolean("ParentFont", &C::ParentFont, &C::SetParentFont).Default(1);
    P.String("Hint", &C::Hint, &C::SetHint);
    P.Boolean("ShowHint", &C::ShowHint, &C::SetShowHint).Default(0);
    P.Event("OnClick", &C::OnClick);
    P.Event("OnDblClick", &C::OnDblClick);
    P.Event("OnMouseDown", &C::OnMouseDown);
    P.Event("OnMouseMove", &C::OnMouseMove);
    P.Event("OnMouseUp", &C::OnMouseUp);
    P.Event("OnMouseWheel", &C::OnMouseWheel);
    P.Event("OnMouseEnter", &C::OnMouseEnter);
    P.Event("OnMouseLeave", &C::OnMouseLeave);
    P.Event("OnResize", &C::OnResize);
    P.Event("OnStartDrag", &C::OnStartDrag);
    P.Event("OnDragOver", &C::OnDragOver);
    P.Event("OnDragDrop", &C::OnDragDrop);
    P.Event("OnEndDrag", &C::OnEndDrag);
}

TComponent* TControl::GetParentComponent() const { return FParent; }

void TControl::SetParentComponent(TComponent* Value) {
    if (auto* p = dynamic_cast<TWinControl*>(Value); p && p != this && p != FParent) SetParent(p);
}

void TControl::ReadState(TReader* Reader) {
    // Put on the control it was read under before its properties come (alignment and anchors
    // work against the parent).
    if (Reader->Parent() && Reader->Parent() != this) SetParentComponent(Reader->Parent());
    inherited::ReadState(Reader);
}

void TWinControl::Published(TPublished<TWinControl>& P) {
    using C = TWinControl;
    P.Event("OnEnter", &C::OnEnter);
    P.Event("OnExit", &C::OnExit);
    P.Event("OnKeyDown", &C::OnKeyDown);
    P.Event("OnKeyPress", &C::OnKeyPress);
    P.Event("OnKeyUp", &C::OnKeyUp);
}

// The controls placed on it that the root owns; the parts a control makes and owns itself (a
// grid's scroll-bar panels) belong to its code and are not written.
void TWinControl::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
    for (int i = 0; i < ControlCount(); ++i)
        if (TControl* c = Controls(i); c->Owner() == Root && c->Owner() != this) Proc(c);
}

void TCustomForm::Published(TPublished<TCustomForm>& P) {
    using C = TCustomForm;
    P.String("Caption", &C::Caption, &C::SetCaption);
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(0);
    P.Event("OnCreate", &C::OnCreate);
    P.Event("OnDestroy", &C::OnDestroy);
    P.Event("OnShow", &C::OnShow);
    P.Event("OnHide", &C::OnHide);
    P.Event("OnActivate", &C::OnActivate);
    P.Event("OnDeactivate", &C::OnDeactivate);
    P.Event("OnClose", &C::OnClose);
    P.Event("OnCloseQuery", &C::OnCloseQuery);
}

void TCustomForm::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
    // A form owns the controls placed on it.
    for (int i = 0; i < ControlCount(); ++i)
        if (TControl* c = Controls(i); c->Owner() == Root) Proc(c);
    if (Root != this) return;
    for (int i = 0; i < ComponentCount(); ++i)
        if (TComponent* c = Components(i); !dynamic_cast<TControl*>(c) && !c->GetParentComponent()) Proc(c);
}

void TDataModule::Published(TPublished<TDataModule>& P) {
    P.Event("OnCreate", &TDataModule::OnCreate);
    P.Event("OnDestroy", &TDataModule::OnDestroy);
}

void TDataModule::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
    if (Root != this) return;
    for (int i = 0; i < ComponentCount(); ++i)
        if (TComponent* c = Components(i); !c->GetParentComponent()) Proc(c);
}

void TLabel::Published(TPublished<TLabel>& P) {
    P.String("Caption", &TLabel::Caption, &TLabel::SetCaption);
    P.Enum("Alignment", &TLabel::Alignment, &TLabel::SetAlignment, AlignmentNames)
        .Default(taLeftJustify);
    P.Boolean("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(1);
    P.Boolean("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(0);
    P.Boolean("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(0);
}

void TPanel::Published(TPublished<TPanel>& P) {
    P.String("Caption", &TPanel::Caption, &TPanel::SetCaption);
    P.Enum("Alignment", &TPanel::Alignment, &TPanel::SetAlignment, AlignmentNames)
        .Default(taCenter);
}

void TButton::Published(TPublished<TButton>& P) { P.String("Caption", &TButton::Caption, &TButton::SetCaption); }

void TCheckBox::Published(TPublished<TCheckBox>& P) {
    P.String("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption);
    P.Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(0);
}

void TRadioButton::Published(TPublished<TRadioButton>& P) {
    P.String("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption);
}

void TCustomGroupBox::Published(TPublished<TCustomGroupBox>& P) {
    P.String("Caption", &TCustomGroupBox::Caption, &TCustomGroupBox::SetCaption);
}

void TEdit::Published(TPublished<TEdit>& P) { P.String("Text", &TEdit::Text, &TEdit::SetText); }

void TTimer::Published(TPublished<TTimer>& P) {
    P.Boolean("Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(1);
    P.Integer("Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
    P.Event("OnTimer", &TTimer::OnTimer);
}

namespace {
// Made by name when a form stream names them.
const bool StandardControlsRegistered = [] {
    for (TClass c : {TForm::StaticClass(), TDataModule::StaticClass(), TLabel::StaticClass(), TPanel::StaticClass(),
                     TButton::StaticClass(), TCheckBox::StaticClass(), TRadioButton::StaticClass(),
                     TGroupBox::StaticClass(), TEdit::StaticClass(), TTimer::StaticClass()})
        if (!GetClass(c->ClassName())) RegisterClass(c);
    return true;
}();
}  // namespace

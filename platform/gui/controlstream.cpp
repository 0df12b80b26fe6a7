// The framework's controls and forms in a component stream: a control's own place, size, look and
// handlers; a container writes the controls on it that the root owns, a form also the components it
// holds outside any parent (data sets, data sources, timers), a data module every component it
// holds; read back, each control is put on the control it was read under.
#include "platform/gui/colorprops.h"
#include "platform/gui/controls.h"
#include "platform/gui/extctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"
#include "platform/rtl/filer.h"

#include <algorithm>
#include <functional>

namespace {
using TStoredFn = std::function<bool(TObject*)>;

// The framework's cursors by name, in a stream as in its text form.
struct TCursorName {
    TCursor Value;
    const char* Name;
};
constexpr TCursorName CursorNames[] = {
    {crDefault, "crDefault"},     {crNone, "crNone"},       {crArrow, "crArrow"},       {crCross, "crCross"},
    {crIBeam, "crIBeam"},         {crSizeNESW, "crSizeNESW"}, {crSizeNS, "crSizeNS"},   {crSizeNWSE, "crSizeNWSE"},
    {crSizeWE, "crSizeWE"},       {crUpArrow, "crUpArrow"}, {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
    {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},   {crVSplit, "crVSplit"},     {crMultiDrag, "crMultiDrag"},
    {crSQLWait, "crSQLWait"},     {crNo, "crNo"},           {crAppStart, "crAppStart"}, {crHelp, "crHelp"},
    {crHandPoint, "crHandPoint"}, {crSizeAll, "crSizeAll"},
};

bool CursorToIdent(Int64 Value, String& Ident) {
    for (const TCursorName& c : CursorNames)
        if (c.Value == Value) {
            Ident = QString::fromLatin1(c.Name);
            return true;
        }
    return false;
}

bool IdentToCursor(const String& Ident, Int64& Value) {
    for (const TCursorName& c : CursorNames)
        if (Ident.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0) {
            Value = c.Value;
            return true;
        }
    // the framework's older name of crSizeAll
    if (Ident.compare(QLatin1String("crSize"), Qt::CaseInsensitive) == 0) {
        Value = crSize;
        return true;
    }
    return false;
}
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
    // A colour of its own is written when the control was made with its parent's or with another;
    // ParentColor when it is not what the control was made with.
    P.Integer("Color", &C::Color, &C::SetColor)
        .NoDefault()
        .Stored(TStoredFn([](TObject* O) {
            auto* c = static_cast<C*>(O);
            return !c->FParentColor && (c->FParentColorDefault || c->FColor != c->FColorDefault);
        }))
        .Idents(ColorIntToIdent, IdentToColorInt);
    P.Boolean("ParentColor", &C::ParentColor, &C::SetParentColor)
        .Stored(TStoredFn([](TObject* O) {
            auto* c = static_cast<C*>(O);
            return c->FParentColor != c->FParentColorDefault;
        }));
    P.Object("Font", &C::Font, &C::SetFont).Stored(TStoredFn([](TObject* O) { return !static_cast<C*>(O)->ParentFont(); }));
    P.Boolean("ParentFont", &C::ParentFont, &C::SetParentFont).Default(1);
    P.String("Hint", &C::Hint, &C::SetHint);
    P.Boolean("ShowHint", &C::ShowHint, &C::SetShowHint).Default(0);
    P.Integer("Cursor", &C::Cursor, &C::SetCursor).Default(crDefault).Idents(CursorToIdent, IdentToCursor);
    P.Component("PopupMenu", &C::PopupMenu, &C::SetPopupMenu);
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

void TControl::AfterConstruction() {
    inherited::AfterConstruction();
    FColorDefault = FColor;
    FParentColorDefault = FParentColor;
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

// A control its owner writes although it is placed on no control (a report made in code) says so,
// and is taken off the control it was read under.
void TControl::DefineProperties(TFiler* Filer) {
    inherited::DefineProperties(Filer);
    Filer->DefineProperty(
        QStringLiteral("HasParent"),
        [this](TReader* Reader) {
            if (!Reader->ReadBoolean() && FParent) SetParent(nullptr);
        },
        [](TWriter* Writer) { Writer->WriteBoolean(false); },
        !FParent && Owner() && Owner() == Filer->Root() && !dynamic_cast<TCustomForm*>(this));
}

void TWinControl::Published(TPublished<TWinControl>& P) {
    using C = TWinControl;
    // Read while the siblings are still coming, a tab order waits for Loaded.
    P.Integer("TabOrder", &C::TabOrder, [](C* W, int V) {
         if (W->ComponentState().Contains(csLoading)) W->FLoadedTabOrder = V;
         else W->SetTabOrder(V);
     }).Default(-1);
    P.Boolean("TabStop", &C::TabStop, &C::SetTabStop)
        .Stored(TStoredFn([](TObject* O) {
            auto* W = static_cast<C*>(O);
            return W->TabStop() != W->FTabStopDefault;
        }));
    P.Event("OnEnter", &C::OnEnter);
    P.Event("OnExit", &C::OnExit);
    P.Event("OnKeyDown", &C::OnKeyDown);
    P.Event("OnKeyPress", &C::OnKeyPress);
    P.Event("OnKeyUp", &C::OnKeyUp);
}

void TWinControl::AfterConstruction() {
    inherited::AfterConstruction();
    FTabStopDefault = FTabStop;
}

// The tab orders read for the children of one parent go in from the lowest, so that each lands
// where it was written whatever the order the children were read in.
void TWinControl::Loaded() {
    inherited::Loaded();
    if (FLoadedTabOrder < 0 || !FParent) return;
    std::vector<TWinControl*> pending;
    for (TWinControl* c : FParent->FTabList)
        if (c->FLoadedTabOrder >= 0) pending.push_back(c);
    std::stable_sort(pending.begin(), pending.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->FLoadedTabOrder < b->FLoadedTabOrder; });
    for (TWinControl* c : pending) {
        const int order = c->FLoadedTabOrder;
        c->FLoadedTabOrder = -1;
        c->SetTabOrder(order);
    }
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
    // Then what it holds outside any control: components, and controls placed on none (other
    // forms it owns are windows of their own).
    for (int i = 0; i < ComponentCount(); ++i)
        if (TComponent* c = Components(i); !c->GetParentComponent() && !dynamic_cast<TCustomForm*>(c)) Proc(c);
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

void TEdit::Published(TPublished<TEdit>& P) {
    P.Boolean("AutoSelect", &TEdit::AutoSelect, &TEdit::SetAutoSelect).Default(1);
    P.Enum("CharCase", &TEdit::CharCase, &TEdit::SetCharCase, EditCharCaseNames).Default(ecNormal);
    P.Integer("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength).Default(0);
    P.Char("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar).Default(0);
    P.Boolean("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly).Default(0);
    P.String("Text", &TEdit::Text, &TEdit::SetText);
}

void TMenuItem::Published(TPublished<TMenuItem>& P) {
    using C = TMenuItem;
    P.Boolean("AutoCheck", &C::AutoCheck, &C::SetAutoCheck).Default(0);
    P.String("Caption", &C::Caption, &C::SetCaption);
    P.Boolean("Checked", &C::Checked, &C::SetChecked).Default(0);
    P.Boolean("Default", &C::Default, &C::SetDefault).Default(0);
    P.Boolean("Enabled", &C::Enabled, &C::SetEnabled).Default(1);
    P.Integer("GroupIndex", &C::GroupIndex, &C::SetGroupIndex).Default(0);
    P.String("Hint", &C::Hint, &C::SetHint);
    P.Integer("ImageIndex", &C::ImageIndex, &C::SetImageIndex).Default(-1);
    P.Boolean("RadioItem", &C::RadioItem, &C::SetRadioItem).Default(0);
    P.Integer("ShortCut", &C::ShortCut, &C::SetShortCut).Default(0);
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(1);
    P.Event("OnClick", &C::OnClick);
}

// An item of the first level belongs to the menu, a deeper one to its parent item.
TComponent* TMenuItem::GetParentComponent() const {
    if (!FParent) return FMenu;
    return FParent->FMenu ? static_cast<TComponent*>(FParent->FMenu) : FParent;
}

void TMenuItem::SetParentComponent(TComponent* Value) {
    if (FParent) return;
    if (auto* m = dynamic_cast<TMenu*>(Value)) m->Items()->Add(this);
    else if (auto* i = dynamic_cast<TMenuItem*>(Value)) i->Add(this);
}

void TMenuItem::ReadState(TReader* Reader) {
    if (Reader->Parent() && Reader->Parent() != this) SetParentComponent(Reader->Parent());
    inherited::ReadState(Reader);
}

void TMenuItem::GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) {
    for (TMenuItem* i : FItems) Proc(i);
}

void TMenu::GetChildren(const TGetChildProc& Proc, TComponent* Root) { FItems->GetChildren(Proc, Root); }

void TCustomPopupMenu::Published(TPublished<TCustomPopupMenu>& P) {
    using C = TCustomPopupMenu;
    P.Enum("Alignment", &C::Alignment, &C::SetAlignment, {"paLeft", "paRight", "paCenter"}).Default(paLeft);
    P.Boolean("AutoPopup", &C::AutoPopup, &C::SetAutoPopup).Default(1);
    P.Event("OnPopup", &C::OnPopup);
}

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
                     TGroupBox::StaticClass(), TEdit::StaticClass(), TTimer::StaticClass(), TPopupMenu::StaticClass(),
                     TMenuItem::StaticClass()})
        if (!GetClass(c->ClassName())) RegisterClass(c);
    return true;
}();
}  // namespace

#include "grid/editors/dbricheditvz.h"

#include "grid/core/gridenvvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/editors/editbuttondropdownvz.h"
#include "grid/editors/richeditformvz.h"
#include "platform/db/fields.h"
#include "platform/gui/cursors.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"


namespace {

struct TDBRichEditUnitVz {
    TDBRichEditUnitVz() { DBRichEditVzDefaultButtonActionProc() = DefaultDBRichEditVzButtonAction; }
} DBRichEditUnitVz;


}  // namespace

namespace {
struct TDBRichEditRoutinesVz {
    TDBRichEditVzButtonActionProc ButtonAction;
    TClass DropDownFormClass = TRichEditWinVz::StaticClass();
};
TDBRichEditRoutinesVz& DBRichEditRoutinesVz() {
    return GridEnvironmentVz().Part<TGridEnvironmentValuesVz<TDBRichEditRoutinesVz>>();
}
}  // namespace

TDBRichEditVzButtonActionProc& DBRichEditVzDefaultButtonActionProc() { return DBRichEditRoutinesVz().ButtonAction; }

TClass& DBRichEditVzDropDownFormClass() { return DBRichEditRoutinesVz().DropDownFormClass; }

TCustomDBRichEditVz::TCustomDBRichEditVz(TComponent* AOwner)
    : TCustomRichEdit(AOwner), FDataLink(NewOwned<TFieldDataLinkVz>()) {
    TCustomRichEdit::SetReadOnly(true);
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TCustomDBRichEditVz::DataChange);
    FDataLink->OnEditingChange = TNotifyEvent(this, &TCustomDBRichEditVz::EditingChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TCustomDBRichEditVz::LinkUpdateData);
    FDataLink->OnDataMoved = TNotifyEvent(this, &TCustomDBRichEditVz::DataMoved);
    FDynProps = New<TDynVarsVz>(this);
    FButtonsBox = New<TEditButtonsBoxVz>(this);
    FButtonsBox->SetVisible(false);
    FButtonsBox->SetBounds(0, 0, 0, 0);
    FButtonsBox->SetParent(this);
    FButtonsBox->OnDown = TButtonDownEventVz(this, &TCustomDBRichEditVz::ButtonControlDown);
    FButtonsBox->OnClick = TNotifyEvent(this, &TCustomDBRichEditVz::ButtonControlClick);
    FButtonsBox->OnCreateEditButtonControl = [this] { return CreateEditButtonControl(); };
    FEditButtons = New<TEditButtonsVz>(this, TVisibleEditButtonVz::StaticClass());
    FEditButtons->OnChanged = TNotifyEvent(this, &TCustomDBRichEditVz::EditButtonsChanged);
    FControlLabelLocation = NewOwned<TControlLabelLocationVz>(static_cast<IControlLabelOwnerVz*>(this));
    FControlLabel = New<TControlLabelVz>(static_cast<TWinControl*>(this), static_cast<IControlLabelOwnerVz*>(this));
    FControlLabel->FreeNotification(this);
    DataLinkEditingChanged();
}

TCustomDBRichEditVz::~TCustomDBRichEditVz() = default;

void TCustomDBRichEditVz::CancelOpenDropDownForm() { CancelEditButtonDropDownFormVz(FOpenDropDownForm, FButtonsBox); }

void TCustomDBRichEditVz::BeforeDestruction() {
    // A form a button opened (the shared editor window) closes now, cancelled; nothing calls back
    // into the control afterwards.
    CancelOpenDropDownForm();
    FDataLink->OnDataMoved = nullptr;
    FDataLink->SetDataSource(nullptr);
    FDataLink->OnDataChange = nullptr;
    FDataLink->OnEditingChange = nullptr;
    FDataLink->OnUpdateData = nullptr;
    if (FEditButtons) {
        FEditButtons->OnChanged = nullptr;
        FreeAndNil(FEditButtons);
    }
    if (FDynProps) FreeAndNil(FDynProps);
    TCustomRichEdit::BeforeDestruction();
}

void TCustomDBRichEditVz::SetDataSource(TDataSource* Value) {
    if (Value == FDataLink->DataSource()) return;
    if (FDataLink->DataSourceFixed() &&
        (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)))
        return;
    if (FDataLink->DataSource()) FDataLink->DataSource()->RemoveFreeNotification(this);
    FDataLink->SetDataSource(Value);
    if (Value) Value->FreeNotification(this);
}

void TCustomDBRichEditVz::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomRichEdit::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FControlLabel) FControlLabel = nullptr;
    if (FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
    if (AComponent == FButtonsBox) FButtonsBox = nullptr;
}

void TCustomDBRichEditVz::SetReadOnly(bool Value) {
    FDataLink->SetReadOnly(Value);
    DataLinkEditingChanged();
}

void TCustomDBRichEditVz::SetAutoDisplay(bool Value) {
    if (FAutoDisplay == Value) return;
    FAutoDisplay = Value;
    if (Value) LoadMemo();
}

// ---- the text

String TCustomDBRichEditVz::RtfText() { return GetRichEditRtfTextVz(this); }

void TCustomDBRichEditVz::SetRtfText(const String& Value) {
    if (ComponentState().Contains(csDesigning) && !DataIndepended()) return;
    // The record read anew as it goes into edit, or the text put in, fires OnChange, whose handler
    // may free the control: nothing is written then.
    const TWeakRef<TCustomDBRichEditVz> self(this);
    if (!DataIndepended() && FDataLink->DataSet()) FDataLink->DataSet()->Edit();
    if (!self) return;
    SetRichEditRtfTextVz(this, Value);
    if (!self) return;
    FMemoLoaded = true;
    try {
        DataLinkUpdateData();
    } catch (...) {
        // The refusal's handler may have freed the control (its window closed from there).
        if (self) FDataLink->Reset();
        throw;
    }
}

void TCustomDBRichEditVz::LoadMemo() {
    TField* f = Field();
    if (FMemoLoaded || !f || !f->IsBlob()) return;
    const TWeakRef<TCustomDBRichEditVz> self(this);  // OnChange may free the control
    try {
        SetRichEditRtfTextVz(this, f->AsString());
        if (!self) return;
        SetModified(false);
        FMemoLoaded = true;
    } catch (const EOutOfResources& E) {
        // A text too large for the control: the reason is shown instead, and the field stays
        // unloaded, so nothing of it is written back.
        ShowPlaceholder(u"("_S + E.Message() + u")"_S);
    }
    if (self) DataLinkEditingChanged();
}

void TCustomDBRichEditVz::ShowPlaceholder(const String& Text) {
    // A placeholder is not the field's content: it is never marked modified nor written back.
    FMemoLoaded = false;
    const TWeakRef<TCustomDBRichEditVz> self(this);  // OnChange may free the control
    SetRichEditRtfTextVz(this, Text);
    if (!self) return;
    FMemoLoaded = false;
    FDataLink->SetModified(false);
}

bool TCustomDBRichEditVz::BeginEditing() {
    if (FDataLink->Editing()) return true;
    TField* f = Field();
    if (f && f->IsBlob()) FDataSave = f->AsString();
    bool ok = false;
    // An edit handler of the data set may free the control: the key that began the edit is dropped.
    const TWeakRef<TCustomDBRichEditVz> self(this);
    try {
        ok = FDataLink->Edit();
    } catch (...) {
        if (self) FDataSave.clear();
        throw;
    }
    if (!self) return false;
    FDataSave.clear();
    return ok;
}

// ---- the data link

void TCustomDBRichEditVz::DataChange(TObject*) {
    // Nothing is shown any more once the control is being freed (its data source let go first).
    if (ComponentState().Contains(csDestroying) || ObjectDestroying()) return;
    const TWeakRef<TCustomDBRichEditVz> self(this);  // OnChange may free the control
    DataLinkDataChanged();
    if (self && FControlLabel) FControlLabel->UpdateCaption();
}

void TCustomDBRichEditVz::EditingChange(TObject*) { DataLinkEditingChanged(); }

// The editor window was filled from the record current when it opened: it closes without a value
// when the record or the bound field moves under the control.
void TCustomDBRichEditVz::DataMoved(TObject*) {
    if (!ComponentState().Contains(csDestroying)) CancelOpenDropDownForm();
}

void TCustomDBRichEditVz::LinkUpdateData(TObject*) { DataLinkUpdateData(); }

void TCustomDBRichEditVz::DataLinkDataChanged() {
    // The text put in fires OnChange, whose handler may free the control: the change ends there.
    const TWeakRef<TCustomDBRichEditVz> self(this);
    TField* f = Field();
    if (f && !f->IsBlob()) {
        SetRichEditRtfTextVz(this, FFocused && FDataLink->CanModify() ? f->Text() : f->DisplayText());
        if (!self) return;
        FMemoLoaded = true;
    } else if (f) {
        if (FAutoDisplay || (FDataLink->Editing() && FMemoLoaded)) {
            // Entering edit mode re-reads the record: a blob that did not change is not reloaded.
            if (!FDataSave.isEmpty() && FDataSave == f->AsString()) return;
            FMemoLoaded = false;
            LoadMemo();
        } else {
            ShowPlaceholder(u"("_S + f->DisplayLabel() + u")"_S);
        }
    } else if (!DataIndepended()) {
        ShowPlaceholder(ComponentState().Contains(csDesigning) ? Name() : String());
    }
    if (!self) return;
    SetModified(false);
    DataLinkEditingChanged();
    Invalidate();
}

void TCustomDBRichEditVz::DataLinkEditingChanged() {
    if (DataIndepended())
        TCustomRichEdit::SetReadOnly(ReadOnly());
    else
        TCustomRichEdit::SetReadOnly(!(FDataLink->Editing() && FMemoLoaded));
}

void TCustomDBRichEditVz::DataLinkUpdateData() {
    if (DataIndepended()) return;
    TField* f = Field();
    if (!f) return;
    if (f->IsBlob()) {
        // "(label)" and other placeholders never reach the blob.
        if (!FMemoLoaded) return;
        f->SetAsString(RtfText());
    } else {
        f->SetAsString(Text());
    }
}

// ---- typing

void TCustomDBRichEditVz::EnableChangeEvent(bool Enable) {
    LPARAM mask = Perform(EM_GETEVENTMASK);
    if (Enable) mask |= ENM_CHANGE;
    else mask &= ~ENM_CHANGE;
    Perform(EM_SETEVENTMASK, 0, mask);
}

void TCustomDBRichEditVz::Change() {
    // With the change notice off the control only knows its text modified.
    if (!(Perform(EM_GETEVENTMASK) & ENM_CHANGE)) {
        TCustomRichEdit::Change();
        return;
    }
    if (FMemoLoaded) FDataLink->Modified();
    FMemoLoaded = true;
    TCustomRichEdit::Change();
}

void TCustomDBRichEditVz::Dispatch(TMessage& Message) {
    switch (Message.Msg) {
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
        // BeginEditing may free the control (an edit handler of the data set): nothing is done then.
        if (!BeginEditing()) return;
        break;
    case EM_SETCHARFORMAT:
    case EM_SETPARAFORMAT: {
        const TWeakRef<TCustomDBRichEditVz> self(this);
        BeginEditing();
        if (!self) return;
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: {
        // The press (and OnMouseDown) changes nothing the record needs to hear about.
        const TWeakRef<TCustomDBRichEditVz> self(this);
        EnableChangeEvent(false);
        try {
            TCustomRichEdit::Dispatch(Message);
        } catch (...) {
            if (self) EnableChangeEvent(true);
            throw;
        }
        if (self) EnableChangeEvent(true);
        return;
    }
    default: break;
    }
    TCustomRichEdit::Dispatch(Message);
}

void TCustomDBRichEditVz::KeyDown(Word& Key, TShiftState Shift) {
    TCustomRichEdit::KeyDown(Key, Shift);
    if (Key == 0 || DataIndepended() || !FMemoLoaded) return;
    const bool edits = Key == VK_DELETE || Key == VK_BACK || (Key == VK_INSERT && Shift == TShiftState{ssShift}) ||
                       ((Key == 'V' || Key == 'X') && Shift == TShiftState{ssCtrl});
    if (edits && !BeginEditing()) Key = 0;
}

void TCustomDBRichEditVz::KeyPress(Char& Key) {
    TCustomRichEdit::KeyPress(Key);
    if (Key.isNull() || DataIndepended()) return;
    const char16_t k = Key.unicode();
    if (!FMemoLoaded) {
        if (k == 13) LoadMemo();
        Key = Char();
        return;
    }
    TField* f = Field();
    if (k >= 32 && f && !f->IsValidChar(Key)) {
        MessageBeep(0);
        Key = Char();
        return;
    }
    const bool passes = k <= 7 || k == 11 || k == 12 || (k >= 14 && k <= 21) || k == 23 || k == 25 || k == 26 ||
                        (k >= 28 && k <= 31);
    if (passes) return;
    if (k == 27) {
        FDataLink->Reset();
        return;
    }
    if (!BeginEditing()) Key = Char();
}

void TCustomDBRichEditVz::DblClick() {
    if (!FMemoLoaded)
        LoadMemo();
    else
        TCustomRichEdit::DblClick();
}

void TCustomDBRichEditVz::SetFocused(bool Value) {
    if (FFocused == Value) return;
    FFocused = Value;
    FDataLink->Reset();
}

void TCustomDBRichEditVz::DoEnter() {
    // The text shown anew fires OnChange, whose handler may free the control.
    const TWeakRef<TCustomDBRichEditVz> self(this);
    SetFocused(true);
    if (!self) return;
    TCustomRichEdit::DoEnter();
}

void TCustomDBRichEditVz::DoExit() {
    // A handler of the write, or OnChange as the text is shown anew, may free the control: the
    // focus then goes on.
    const TWeakRef<TCustomDBRichEditVz> self(this);
    try {
        FDataLink->UpdateRecord();
    } catch (...) {
        if (self && CanFocus()) SetFocus();
        throw;
    }
    if (!self) return;
    SetFocused(false);
    if (!self) return;
    TCustomRichEdit::DoExit();
}

// ---- edit buttons

TEditButtonVz* TCustomDBRichEditVz::ButtonOf(TEditButtonControlVz* Control) const {
    const int i = FButtonsBox ? FButtonsBox->IndexOfControl(Control) : -1;
    return i >= 0 ? FButtonsBox->Entry(i).EditButton : nullptr;
}

TRect TCustomDBRichEditVz::GetButtonsRect() const {
    TRect r(ClientWidth() - ButtonsWidth(), 0, ClientWidth(), ClientHeight());
    if (UseRightToLeftAlignment()) r.Offset(-(ClientWidth() - ButtonsWidth()), 0);
    return r;
}

TRect TCustomDBRichEditVz::CalcEditRect() const {
    if (UseRightToLeftAlignment()) return TRect(ButtonsWidth(), 0, ClientWidth(), ClientHeight());
    return TRect(0, 0, ClientWidth() - ButtonsWidth(), ClientHeight());
}

TEditButtonControlVz* TCustomDBRichEditVz::CreateEditButtonControl() {
    TEditButtonControlVz* c = New<TEditButtonControlVz>(this);
    c->SetControlStyle(c->ControlStyle() + TControlStyle{csReplicatable});
    c->SetBounds(0, 0, 10, 17);
    c->SetVisible(true);
    return c;
}

void TCustomDBRichEditVz::UpdateEditButtons() {
    if (!FButtonsBox || !FEditButtons) return;
    FButtonsBox->BeginLayout();
    FButtonsBox->SetButtonsCount(FEditButtons->Count());
    FButtonsBox->SetMaxButtonHeight(ClientHeight());
    for (int i = 0; i < FEditButtons->Count(); ++i) FButtonsBox->Entry(i).EditButton = FEditButtons->Items(i);
    FButtonsBox->EndLayout();
    if (FButtonsBox->ButtonsWidth() <= 0) {
        FButtonsBox->SetVisible(false);
    } else {
        const TRect r = GetButtonsRect();
        FButtonsBox->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        FButtonsBox->SetVisible(true);
    }
}

void TCustomDBRichEditVz::UpdateEditButtonsState() {
    if (!FButtonsBox || !FEditButtons) return;
    FButtonsBox->SetBorderActive(true);
    FButtonsBox->UpdateEditButtonControlsState();
    bool given = false;
    for (int i = 0; i < FEditButtons->Count(); ++i) {
        TEditButtonVz* b = FEditButtons->Items(i);
        const bool bare = !b->OnClick && !b->OnDown && !b->DropDownFormParams()->DropDownForm() &&
                          b->DropDownFormParams()->DropDownFormClassName().isEmpty();
        b->SetParentDefinedDefaultAction(bare && !given);
        if (bare) given = true;
    }
}

void TCustomDBRichEditVz::EditButtonsChanged(TObject*) {
    UpdateEditButtons();
    UpdateEditButtonsState();
    if (HandleAllocated()) {
        const TRect r = CalcEditRect();
        Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
    }
    Invalidate();
}

void TCustomDBRichEditVz::Resize() {
    TCustomRichEdit::Resize();
    UpdateEditButtons();
}

void TCustomDBRichEditVz::ButtonControlDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled) {
    EditButtonDown(static_cast<TEditButtonControlVz*>(Sender), TopButton, AutoRepeat, Handled);
}

void TCustomDBRichEditVz::ButtonControlClick(TObject* Sender) {
    EditButtonClick(static_cast<TEditButtonControlVz*>(Sender));
}

// After a handler of a button's press or click: the control was freed, or the button deleted (its
// control then goes or serves another button). The button and the control are compared, not
// touched: they may be freed already.
bool TCustomDBRichEditVz::ButtonGone(const TWeakRef<TCustomDBRichEditVz>& Self, const TEditButtonVz* Button,
                                     const TEditButtonControlVz* Control) {
    TCustomDBRichEditVz* c = Self;
    if (!c || !c->FButtonsBox) return true;
    const int i = c->FButtonsBox->IndexOfControl(const_cast<TEditButtonControlVz*>(Control));
    return i < 0 || c->FButtonsBox->Entry(i).EditButton != Button;
}

void TCustomDBRichEditVz::EditButtonDown(TEditButtonControlVz* Control, bool TopButton, bool& AutoRepeat,
                                         bool& Handled) {
    // A handler of the press (the focus change's, the button's, a menu item's) may free the control
    // or delete the button: the press ends there.
    const TWeakRef<TCustomDBRichEditVz> self(this);
    TEditButtonVz* b = ButtonOf(Control);
    if (CanFocus()) SetFocus();
    Handled = false;
    if (!b || ButtonGone(self, b, Control)) return;
    if (b->OnDown) {
        b->OnDown(b, TopButton, AutoRepeat, Handled);
        if (ButtonGone(self, b, Control)) return;
    }
    if (!Handled) {
        EditButtonDropDown(b, Control, Handled);
        if (ButtonGone(self, b, Control)) return;
    }
    if (!Handled && b->DropdownMenu()) {
        // Under the button pressed; the press ends here: the menu takes the mouse, and the button
        // must not stay down.
        const TPoint p = EditButtonMenuPointVz(Control, b->DropdownMenu());
        Control->SetState(bsUp, Control->Active(), 0);
        Handled = true;
        const TWeakRef<TEditButtonControlVz> held(Control);  // a menu item may free the control
        b->DropdownMenu()->Popup(p.X, p.Y);
        if (held) held->SetState(bsUp, held->Active(), 0);
        return;
    }
    if (!Handled && b->DefaultAction() && DBRichEditVzDefaultButtonActionProc())
        DBRichEditVzDefaultButtonActionProc()(this, b, Control, Handled, true);
}

void TCustomDBRichEditVz::EditButtonClick(TEditButtonControlVz* Control) {
    TEditButtonVz* b = ButtonOf(Control);
    if (!b) return;
    const TWeakRef<TCustomDBRichEditVz> self(this);
    bool handled = false;
    b->Click(b, handled);
    if (ButtonGone(self, b, Control)) return;
    if (!handled && b->DefaultAction() && DBRichEditVzDefaultButtonActionProc())
        DBRichEditVzDefaultButtonActionProc()(this, b, Control, handled, false);
}

void TCustomDBRichEditVz::PrepareDropDownParams(TEditButtonVz* Button, TEditButtonControlVz* Control) {
    TDropDownFormCallParamsVz* p = Button->DropDownFormParams();
    p->FEditButton = Button;
    p->FEditButtonControl = Control;
    p->FEditControl = this;
    p->FOnOpenDropDownFormProc = [this](TWinControl* Edit, TEditButtonVz* B, TCustomForm*& Form, TDynVarsVz* D) {
        if (OnOpenDropDownForm) OnOpenDropDownForm(Edit, B, Form, D);
        FOpenDropDownForm = Form;
    };
    p->FOnCloseDropDownFormProc = [this](TWinControl* Edit, TEditButtonVz* B, bool Accept, TCustomForm* Form,
                                         TDynVarsVz* D) {
        FOpenDropDownForm = nullptr;
        if (FButtonsBox)
            for (const TEditButtonControlLineRec& r : FButtonsBox->BtnCtlList())
                if (r.EditButtonControl) r.EditButtonControl->SetAlwaysDown(false);
        if (OnCloseDropDownForm) OnCloseDropDownForm(Edit, B, Accept, Form, D);
    };
    p->FDataLink = FDataLink.get();
    p->FField = Field();
    p->FOnSetVarValueProc = [this](const Variant& V) {
        // A read-only control takes nothing back from its editor window.
        if (ReadOnly() || !FDataLink->CanModify()) return;
        SetRtfText(SafeVarToStrVz(V));
    };
    p->FOnGetVarValueProc = [this](Variant& V) {
        // The editor window edits the field's text, not the "(label)" shown until it is loaded.
        LoadMemo();
        V = Variant(RtfText());
    };
    p->FOnGetActualDropDownFormProc = nullptr;
}

void TCustomDBRichEditVz::EditButtonDropDown(TEditButtonVz* Button, TEditButtonControlVz* Control, bool& Handled) {
    PrepareDropDownParams(Button, Control);
    Button->DropDownFormParams()->CheckShowDropDownForm(Handled);
}

void TCustomDBRichEditVz::CloseUp(bool) {
    if (FButtonsBox && FButtonsBox->ButtonsCount() > 0 && FButtonsBox->Entry(0).EditButtonControl)
        FButtonsBox->Entry(0).EditButtonControl->SetAlwaysDown(false);
}

void TCustomDBRichEditVz::GetActualDropDownFormProc(TCustomForm*& Form, bool& FreeFormOnClose) {
    Form = DBRichEditVzDropDownFormClass() ? TCustomDropDownFormVz::GetGlobalRef(DBRichEditVzDropDownFormClass())
                                           : nullptr;
    if (Form) FreeFormOnClose = false;
}

void DefaultDBRichEditVzButtonAction(TCustomDBRichEditVz* Control, TEditButtonVz* Button,
                                     TEditButtonControlVz* ButtonControl, bool& Handled, bool IsDown) {
    const TEditButtonStyleVz style = Button->Style();
    if (IsDown && (style == ebsDropDownVz || style == ebsAltDropDownVz)) {
        Control->PrepareDropDownParams(Button, ButtonControl);
        Button->DropDownFormParams()->FOnGetActualDropDownFormProc = [Control](TCustomForm*& Form,
                                                                               bool& FreeFormOnClose) {
            Control->GetActualDropDownFormProc(Form, FreeFormOnClose);
        };
        Button->DropDownFormParams()->CheckShowDropDownForm(Handled);
    } else if (!IsDown && style == ebsEllipsisVz) {
        Handled = true;
        TRichEditWinVz* win = TRichEditWinVz::GetGlobalRef();
        // Still dropped down (for this control or another): that use ends first, cancelled, and
        // its editor gets its parameters back before this one hands the window its own.
        win->CancelDropDown();
        // The window edits the field's text, not the "(label)" shown until it is loaded: OK would
        // write the label into the field.
        const TWeakRef<TCustomDBRichEditVz> loaded(Control);  // its OnChange may free it
        Control->LoadMemo();
        if (!loaded) return;
        TOwned<TDynVarsVz> params = NewOwned<TDynVarsVz>(nullptr);
        params->CreateDynVar(String(), Variant(Control->RtfText()));
        win->SetInDynParams(params.get());
        // The shared window shows a text the control may not change read-only, and a writable one
        // editable whatever its last opening was.
        const bool readOnly = Control->ReadOnly() || !Control->DataLink()->CanModify();
        win->SetReadOnly(readOnly);
        // The window is modal, but the data may move or go meanwhile (a timer, another window): the
        // text edited for one record is then written into none, nor into a freed control.
        const TWeakRef<TCustomDBRichEditVz> control(Control);
        const int moves = Control->DataLink()->Moves();
        String text;
        bool ok = false;
        try {
            if (win->ShowModal() == mrOk && !readOnly) {
                TDynVarsVz* out = nullptr;
                win->GetOutDynParams(out);
                ok = out && out->Count() > 0;
                if (ok) text = out->GetItem(0)->AsString();
            }
        } catch (...) {
            win->SetInDynParams(nullptr);
            throw;
        }
        win->SetInDynParams(nullptr);
        if (ok && control && control->DataLink()->Moves() == moves) control->SetRtfText(text);
    }
}

// ---- caption label

void TCustomDBRichEditVz::GetControlLabelCaption(String& Caption) {
    Caption = Field() ? Field()->DisplayName() : Name();
}

int TCustomDBRichEditVz::GetControlTextBaseLine() { return ControlTextBaseLineVz(Font()); }

void TCustomDBRichEditVz::AdjustLabelBounds() {
    if (ComponentState().Contains(csLoading)) return;
    PlaceControlLabelVz(this, FControlLabel, FControlLabelLocation.get(), GetControlTextBaseLine());
}

void TCustomDBRichEditVz::LabelLocationChanged() { AdjustLabelBounds(); }

void TCustomDBRichEditVz::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TCustomRichEdit::SetBounds(ALeft, ATop, AWidth, AHeight);
    AdjustLabelBounds();
}

void TCustomDBRichEditVz::SetParent(TWinControl* AParent) {
    TCustomRichEdit::SetParent(AParent);
    if (FControlLabel) {
        FControlLabel->UpdateParent();
        FControlLabel->UpdateVisibility();
        AdjustLabelBounds();
    }
}

void TCustomDBRichEditVz::SetName(const String& NewName) {
    TCustomRichEdit::SetName(NewName);
    if (FControlLabel) {
        FControlLabel->UpdateCaption();
        AdjustLabelBounds();
    }
}

void TCustomDBRichEditVz::Loaded() {
    TCustomRichEdit::Loaded();
    // While it was read the label had no parent to stand on: it takes its own now.
    if (FControlLabel) FControlLabel->EditControlLoaded();
}

void TCustomDBRichEditVz::VisibleChanged() {
    TCustomRichEdit::VisibleChanged();
    if (FControlLabel) FControlLabel->UpdateVisibility();
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBRichEditVz::~TDBRichEditVz() = default;

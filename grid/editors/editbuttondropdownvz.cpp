#include "grid/editors/editbuttondropdownvz.h"

#include "grid/axis/editbuttonsvz.h"
#include "grid/base/buttonsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/editors/fielddatalinkvz.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/messages.h"

void ShowEditButtonDropDownFormVz(TWinControl* EditControl, TFieldDataLinkVz* DataLink, TField* Field,
                                  const Variant& Value, TEditButtonVz* EditButton,
                                  TEditButtonControlVz* EditButtonControl,
                                  const TEditControlShowDropDownFormEventVz& OnOpenDropDownForm,
                                  TDropDownFormCallbackProcVz CloseCallback, bool& Handled) {
    if (EditButtonControl && EditButtonControl->AlwaysDown()) return;
    TMsg msg;
    if (PeekMessage(msg, EditControl->Handle(), WM_USER, WM_USER, PM_NOREMOVE) &&
        msg.wParam == reinterpret_cast<WPARAM>(EditControl->Handle()) &&
        msg.lParam == reinterpret_cast<LPARAM>(EditButton ? static_cast<TObject*>(EditButton) : EditControl)) {
        Handled = true;
        return;
    }
    TDropDownFormCallParamsVz* p = EditButton->DropDownFormParams();
    p->FEditControl = EditControl;
    p->FDataLink = DataLink;
    p->FField = Field;
    p->FEditButton = EditButton;
    p->FEditButtonControl = EditButtonControl;
    p->FOnOpenDropDownFormProc = OnOpenDropDownForm;
    // The form is the button's own or its class's; a form getter left by an earlier default action
    // (the shared memo window) must not stand in for a form given to the button since.
    p->FOnGetActualDropDownFormProc = {};
    p->FOnGetVarValueProc = [Value](Variant& V) { V = Value; };
    // The form may outlive the edit control (a shared one), or go with it while the control is
    // being freed: the control hears of the close only while it is whole; otherwise the form is
    // hidden and the parameter objects are freed here.
    p->ShowDropDownForm(Handled, [edit = TWeakRef<TWinControl>(EditControl), callback = std::move(CloseCallback)](
                                     TCustomForm* F, bool Accept, TDynVarsVz* D, TDropDownFormSysParams* S) {
        TWinControl* e = edit;
        if (e && !e->ComponentState().Contains(csDestroying)) {
            callback(F, Accept, D, S);
            return;
        }
        if (F && !F->ComponentState().Contains(csDestroying)) F->Hide();
        if (D) D->Free();
        if (S) S->Free();
    });
}

void CloseEditButtonDropDownFormVz(TWinControl* EditControl, TFieldDataLinkVz* DataLink, TCustomForm* DropDownForm,
                                   const TEditControlCloseDropDownFormEventVz& OnCloseDropDownForm,
                                   const TSetVarValueProcVz& SetValueProc, TEditControlDropDownFormSysParams* SysParams,
                                   TDynVarsVz* DynParams, bool Accept) {
    TEditButtonVz* button = SysParams ? SysParams->FEditButton : nullptr;
    TDropDownFormCallParamsVz* p = button ? button->DropDownFormParams() : nullptr;
    // The value written back may free the edit control (its OnChange closes its window), and the
    // button and a form made for it with it: the close ends there, nothing of them is read.
    const TWeakRef<TWinControl> edit(EditControl);
    const TWeakRef<TCustomForm> form(DropDownForm);
    // An edit control already being freed (it closes its form as it goes) is not watched.
    const bool watched = edit;
    const auto gone = [&] { return watched && !edit; };
    try {
        // Values picked for the record the form was opened on never land in another one (the data
        // set moved, or was opened anew, while the form was open).
        if (Accept && p) {
            p->FDataLink = DataLink;
            if (!p->OpeningRecordIsCurrent()) Accept = false;
        }
        if (Accept && p) {
            p->FOnSetVarValueProc = SetValueProc;
            p->AssignBackParams(DynParams);
        }
        if (gone()) {
            if (form) form->Hide();  // a shared form outlives the edit
            if (DynParams) DynParams->Free();
            if (SysParams) SysParams->Free();
            return;
        }
        DropDownForm->Hide();
        if (p) p->KeepFormSize(DropDownForm);
        TObject* mark = button ? static_cast<TObject*>(button) : EditControl;
        // OnCloseDropDownForm may free the edit control (its window closed from there), and the
        // button with it: nothing of them is read afterwards.
        if (OnCloseDropDownForm)
            OnCloseDropDownForm(EditControl, nullptr, Accept, p ? p->DropDownForm() : nullptr, DynParams);
        if (edit && !edit->ComponentState().Contains(csDestroying))
            PostMessage(edit->Handle(), WM_USER, reinterpret_cast<WPARAM>(edit->Handle()),
                        reinterpret_cast<LPARAM>(mark));
    } catch (...) {
        auto* dd = gone() ? nullptr : dynamic_cast<IDropDownFormVz*>(DropDownForm);
        if (dd) dd->SetKeepFormVisible(true);
        Application->HandleException(gone() ? nullptr : EditControl);
        if (dd) dd->SetKeepFormVisible(false);
    }
    if (DynParams) DynParams->Free();
    if (SysParams) SysParams->Free();
}

bool DropDownClosedByButtonPressVz(const TRect& ButtonScreenRect) {
    if (ButtonScreenRect.IsEmpty()) return false;
    if (!IsMouseButtonDownVz(mbLeft) && !IsMouseButtonDownVz(mbRight) && !IsMouseButtonDownVz(mbMiddle)) return false;
    TPoint p;
    GetCursorPosVz(p);
    return ButtonScreenRect.Contains(p);
}

void CancelEditButtonDropDownFormVz(TWeakRef<TCustomForm>& OpenForm, bool OpenerHeld) {
    TCustomForm* form = OpenForm;
    OpenForm = nullptr;
    auto* dd = dynamic_cast<IDropDownFormVz*>(form);
    if (!dd || !OpenerHeld || !form->Visible()) return;
    form->SetModalResult(mrCancel);
    dd->Close();
}

void CancelEditButtonDropDownFormVz(TWeakRef<TCustomForm>& OpenForm, const TEditButtonsBoxVz* Buttons) {
    bool held = false;
    if (Buttons)
        for (const TEditButtonControlLineRec& r : Buttons->BtnCtlList())
            if (r.EditButtonControl && r.EditButtonControl->AlwaysDown()) held = true;
    CancelEditButtonDropDownFormVz(OpenForm, held);
}

TPoint EditButtonMenuPointVz(TControl* ButtonControl, const TCustomPopupMenu* Menu) {
    const int x = Menu && Menu->Alignment() == paRight ? ButtonControl->Width() : 0;
    return ButtonControl->ClientToScreen(TPoint(x, ButtonControl->Height()));
}

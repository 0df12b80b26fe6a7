// How a data-aware editor opens the drop-down form of one of its edit buttons and takes the values
// back when the form closes. The button's drop-down parameters say which form, where and which
// values; the editor hands its own close callback, which calls CloseEditButtonDropDownFormVz.
#pragma once

#include "grid/base/dropdownparamsvz.h"

class TCustomPopupMenu;
class TEditButtonsBoxVz;
class TFieldDataLinkVz;

// Opens the button's form. Handled becomes True when a form was shown, or when this press is the
// one that has just closed the button's form (it must not reopen it).
void ShowEditButtonDropDownFormVz(TWinControl* EditControl, TFieldDataLinkVz* DataLink, TField* Field,
                                  const Variant& Value, TEditButtonVz* EditButton,
                                  TEditButtonControlVz* EditButtonControl,
                                  const TEditControlShowDropDownFormEventVz& OnOpenDropDownForm,
                                  TDropDownFormCallbackProcVz CloseCallback, bool& Handled);

// Takes the values back on Accept (a write that fails leaves the record as it was), hides the form,
// tells OnCloseDropDownForm and marks the edit control's queue so that the press that closed the
// form does not open it again. A failure is reported through the application while the form stays
// up. DynParams and SysParams are freed in every case.
void CloseEditButtonDropDownFormVz(TWinControl* EditControl, TFieldDataLinkVz* DataLink, TCustomForm* DropDownForm,
                                   const TEditControlCloseDropDownFormEventVz& OnCloseDropDownForm,
                                   const TSetVarValueProcVz& SetValueProc, TEditControlDropDownFormSysParams* SysParams,
                                   TDynVarsVz* DynParams, bool Accept);

// The screen point a button's drop-down menu pops up at: the button control's bottom-left corner,
// its bottom-right corner for a menu aligned right (the menu then ends at the button's right edge).
TPoint EditButtonMenuPointVz(TControl* ButtonControl, const TCustomPopupMenu* Menu);

// A drop-down that has just closed was closed by a press on its edit button (a mouse button is
// down and the pointer lies in ButtonScreenRect): the editor keeps that press from opening it again.
bool DropDownClosedByButtonPressVz(const TRect& ButtonScreenRect);

// Closes, as cancelled, the drop-down form an editor's button opened (OpenForm, cleared here) while
// it is still open for that editor: the button that opened it is held down until it closes. Its
// close callback runs at once, while the editor is whole, and writes nothing. The editor calls it
// before it goes and when the data under it moves, so that no value picked for one record lands in
// another.
void CancelEditButtonDropDownFormVz(TWeakRef<TCustomForm>& OpenForm, bool OpenerHeld);
// The same for an editor with a row of buttons: the form is its own while one of them is held.
void CancelEditButtonDropDownFormVz(TWeakRef<TCustomForm>& OpenForm, const TEditButtonsBoxVz* Buttons);

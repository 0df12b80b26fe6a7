// The data-aware in-place editor of the axis grid: the editor the grid shows over its current cell,
// loaded from the selected bar. Beside the base editor's text it carries the bar's edit style and
// edit buttons, the pick-list, calendar and calculator drop-downs, the bar's MRU list, an image in
// front of the text and word wrap. Typed characters complete a value from the bar's pick list or its
// lookup list; Delete, Backspace and the clipboard keep bars that limit their text to the list
// values inside the list; Enter and Escape close an open list, accepting or not, and the accepted
// value goes to the grid's edit text and key and through the grid's UpdateData into the field.
//
// The editor stands on the base grid's editor, not on the editors' edit base, so it lives with the
// axis grid. The edit buttons are controls of the editor itself, laid out at its right edge (left
// for right-to-left). The lists of the layers above come in through registrations: the data list of
// lookup bars through the add-ons' factory (AxisGridDataListFactory), the calendar and the
// calculator through the classes the editors register with the library manager. A list whose
// registration is missing does not drop down.
#pragma once

#include "grid/axis/axiseditstylevz.h"
#include "grid/base/gridsvz.h"
#include "platform/gui/shortcuts.h"

#include <memory>
#include <vector>

class IAxisGridDataListVz;
class IPopupCalculatorVz;
class IPopupDateTimePickerVz;
class TAxisBarVz;
class TCustomDBAxisGridVz;
class TEditButtonControlVz;
class TEditButtonVz;
class TMRUListVz;
class TMRUListboxVz;
class TPopupListboxFormVz;

class TDBAxisGridInplaceEdit;

// The text control of the editor.
class TDBAxisGridnplaceEditCoreControl : public GridsVz::TInplaceEditCoreControl {
    SDELKA_CLASS(TDBAxisGridnplaceEditCoreControl, GridsVz::TInplaceEditCoreControl)
protected:
    explicit TDBAxisGridnplaceEditCoreControl(TComponent* AOwner);
    ~TDBAxisGridnplaceEditCoreControl() override = default;

public:
    TDBAxisGridInplaceEdit* ParentEdit() const;
    TAxisBarVz* AxisBar() const;
    // The alignment of a wrapped text's lines (a one-line text keeps its own).
    void SetTextAlignment(TAlignment Value);

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void KeyUp(Word& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
    void Change() override;
    void InitWidget() override;

private:
    friend class TDBAxisGridInplaceEdit;
    void ApplyTextAlignment();
    TAlignment FTextAlignment = taLeftJustify;
    // Lists first, then the MRU popup; true when the key went no further.
    bool RouteListKey(bool IsChar, Word& Key, TShiftState Shift);
    // The shift state of the last key press (its character follows it).
    TShiftState FLastShift;
    // The key's press was taken: its character goes no further.
    bool FSwallowChar = false;
};

class TDBAxisGridInplaceEdit : public GridsVz::TInplaceEdit {
    SDELKA_CLASS(TDBAxisGridInplaceEdit, GridsVz::TInplaceEdit)
protected:
    explicit TDBAxisGridInplaceEdit(TComponent* AOwner);
    ~TDBAxisGridInplaceEdit() override;

public:
    void AfterConstruction() override;

    TCustomDBAxisGridVz* AxisGrid() const;
    TAxisBarVz* AxisBar() const;
    TEditStyle EditStyle() const { return FEditStyle; }
    TEditStyle EditButtonStyle() const { return FEditButtonStyle; }
    void SetEditButtonStyle(TEditStyle Value);
    void UpdateEditStyle();
    TWinControl* ActiveList() const { return FActiveList; }
    void Notification(TComponent* AComponent, TOperation Operation) override;
    TPopupListboxFormVz* PickList() const { return FPickList; }
    // The lists of the layers above, once used (nil before, or without their registration); the
    // data list is the bar's DataListBox, the editor's while that box lives.
    IAxisGridDataListVz* DataList() const { return FDataList; }
    TWinControl* PopupMonthCalendar() const { return FPopupMonthCalendar; }
    virtual IPopupCalculatorVz* GetPopupCalculator();
    bool ListVisible() const { return FListVisible; }
    bool DroppedDown() const { return FDroppedDown; }
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    int ImageIndex() const { return FImageIndex; }
    bool ReadOnlyStored() const { return FReadOnlyStored; }
    void SetReadOnlyStored(bool Value) { FReadOnlyStored = Value; }
    // The read-only state the cell's parameters gave at the last load (the grid may set the text
    // control's own afterwards); it decides the cell's editing while ReadOnlyStored.
    bool CellReadOnly() const { return FCellReadOnly; }
    // Whether the bar let its value be changed when the editor was loaded (before the cell's hooks).
    bool LoadedCanModify() const { return FLoadedCanModify; }
    bool LockCloseList() const { return FLockCloseList; }
    void SetLockCloseList(bool Value) { FLockCloseList = Value; }
    // An open pick list whose items are no longer those of its bar (its pick or key list changed,
    // or it has none now) closes without taking an item.
    void CloseStalePickList();
    // The pick list shows its bar's items as they are now.
    bool PickListIsCurrent();
    // Item I of the open pick list is still the bar's item I, standing for a key as it did then.
    bool PickItemIsCurrent(int I);
    // Enter in the open data list of a lookup bar with a not-in-list handler, over a text that
    // names no row of the list: the list closes without taking a row.
    bool TypedNameLeftToNotInList();
    // The pick list was opened over a key list (its items stood for keys).
    bool FPickListKeyed = false;
    TMRUListVz* MRUList() const { return FMRUList; }
    // The bar goes: its MRU list, when the editor holds it, is closed and let go.
    void AxisBarDeleting(TAxisBarVz* Bar);
    TMRUListboxVz* GetMRUListControl();

    // ---- loading and lists
    void UpdateContents() override;
    void Hide() override;
    TRect GetEditCoreRect() override;
    void BoundsChangedCore() override;
    void EditCoreKillFocus() override;
    virtual TRect CalcEditRect();
    virtual void UpdateImageIndex();
    virtual void DropDown();
    virtual void CloseUp(bool Accept);
    void DropDownMRUList();
    void CloseUpMRUList(bool Accept);
    virtual void GetEditorValue(Variant& Value);
    virtual void SetEditorValue(const Variant& Value);
    virtual void UserTextChange();
    virtual void FilterMRUItem(const String& Text, bool& Accept);
    // The grid's edit text and key after the text changed by a deletion.
    void UpdateEditKeyValue();

    // ---- keys, completion and the clipboard
    virtual void ListKeyDown(Word& Key, TShiftState Shift);
    virtual void EditKeyDown(Word& Key, TShiftState Shift);
    virtual void EditKeyUp(Word& Key, TShiftState Shift);
    virtual void EditKeyPress(Char& Key);
    void ProcessCharKey(Char& Key);
    virtual void AutoCompleteText(String& Text);
    bool HandlePaste() override;
    bool HandleCut() override;
    bool HandleClear() override;
    String GetTextWithoutSelection();
    // The drop-down box's list filtered by Text (empty: unfiltered), when the box filters its list.
    // A list filtered before that is no longer the box's filtering list has its filter cleared.
    void ApplyListAutoFilter(const String& Text);
    // The list filtered by the typed text gets its filter cleared, whatever the box shows now:
    // through the bar's filtering, or straight when the bar is going.
    void ReleaseFilteredList(bool ThroughBar);
    // Suspend and resume the controls of the bar's drop-down list source data set (when it has one):
    // the list does not show the steps of a completion (its filter cleared, the match looked for).
    void DisableListControls();
    void EnableListControls();
    bool ListAutoFilterActive();

    // ---- edit buttons
    void UpdateEditButtons();
    void UpdateEditButtonsState();
    int ButtonsWidth() const { return FButtonsWidth; }
    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    TEditButtonControlVz* ButtonControl(int Index) const { return FButtons[Index].Control; }
    TEditButtonVz* ButtonOfControl(TEditButtonControlVz* Control) const;
    // Whether Control still stands for Button of Bar, the bar being edited: a handler run from a
    // button may have taken the button, its control or the bar away.
    bool ButtonStillShown(TAxisBarVz* Bar, TEditButtonVz* Button, TEditButtonControlVz* Control) const;
    int FirstVisibleButtonIndex() const;
    TEditButtonVz* FindEditButtonByShortCut(TShortCut ShortCut);
    bool GetMainButtonAlwaysDown() const;
    void SetMainButtonAlwaysDown(bool Value);
    virtual void EditButtonClick(TObject* Sender);
    virtual void EditButtonDown(TObject* Sender, bool TopButton, bool& AutoRepeat, bool& Handled);
    // A drag begun on the main button that reaches the open list goes on in the list: the list
    // takes a press there and the moves and the release that follow. True when the list has it.
    virtual bool EditButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    virtual void EditButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    virtual void DoEditButtonDefaultAction(bool Down, bool& Handled);
    // The drop-down form of the button, when it has one: its parameters filled from the grid, the
    // bar and this editor; Handled when the form was shown.
    virtual void ShowEditButtonDropDownForm(TEditButtonVz* EditButton, TEditButtonControlVz* Control, bool& Handled);
    void SpinValue(bool Down);
    // A drop-down form of the button (or of the editor, without one) has just closed.
    virtual bool CloseUpMessagePending(TEditButtonControlVz* Control, TEditButtonVz* EditButton);

protected:
    GridsVz::TInplaceEditCoreControl* CreateEditCoreControl() override;
    void Paint() override;
    void Dispatch(TMessage& Message) override;
    virtual TMRUListboxVz* CreateMRUListControl();
    bool ListMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);

private:
    friend class TDBAxisGridnplaceEditCoreControl;
    struct TButtonEntry {
        TEditButtonControlVz* Control = nullptr;  // owned
        TEditButtonVz* EditButton = nullptr;
    };
    TDBAxisGridnplaceEditCoreControl* Core() const;
    bool IsCalculatorStyle();
    IPopupDateTimePickerVz* Picker() const;
    // Accepting the lists of the layers above.
    void AcceptDataList(const Variant& Key, bool Selected, const String& Item);
    void AcceptCalendar();
    void AcceptCalculator();
    void PickListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MRUListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // Puts the grid's data set into edit through its link; true when it is editing (and marked).
    bool EditThroughLink();
    // Locates Typed in the bar's list field of its list data set; Display and Key of the found row.
    bool LocateInList(const String& Typed, String& Display, Variant& Key);
    void SetTextSelectingCompletion(const String& Text, int TypedLength, bool Found);
    void SyncListToEditKey();
    void CheckUserTextChanged();

    TWinControl* FActiveList = nullptr;  // owned: one of the editor's lists below
    std::vector<TButtonEntry> FButtons;
    int FButtonsWidth = 0;
    String FCharKeyStr;
    bool FDroppedDown = false;
    TEditStyle FEditButtonStyle = esSimple;
    TEditStyle FEditStyle = esSimple;
    int FImageIndex = -1;
    bool FLockCloseList = false;
    TMRUListVz* FMRUList = nullptr;
    TMRUListboxVz* FMRUListControl = nullptr;  // owned
    bool FNoClickCloseUp = false;
    TPopupListboxFormVz* FPickList = nullptr;  // owned
    IAxisGridDataListVz* FDataList = nullptr;
    TWinControl* FPopupMonthCalendar = nullptr;  // owned
    TWinControl* FPopupCalculator = nullptr;  // owned
    // The calendar or the calculator is closing itself: it is not told to close again.
    bool FClosingFromPopup = false;
    void CloseUpFromPopup(bool Accept);
    // Closes the open list of a bar that is going, touching nothing of the bar.
    void DropListOfGoneBar();
    bool FUserTextChanged = false;
    bool FWordWrap = false;
    int FFixedDownButton = -1;
    bool FListVisible = false;
    // The list source data set DisableListControls suspended, resumed by EnableListControls.
    TWeakRef<TDataSet> FSuspendedList;
    // The list source data set the typed text filters, until its filter is cleared.
    TWeakRef<TDataSet> FFilteredList;
    bool FVisibleListWantFocus = false;
    bool FReadOnlyStored = false;
    bool FCellReadOnly = false;
    bool FLoadedCanModify = false;
    bool FInternalChange = false;
    // owned: the control of one of the editor's lists that took a drag from the main button,
    // until the button is released.
    TControl* FDragListTarget = nullptr;
    TControl* ListDragTarget(TRect& Area);
    // The key the editor saw at its press moves the caret in the text, not the grid.
    bool FKeyStaysInText = false;
};

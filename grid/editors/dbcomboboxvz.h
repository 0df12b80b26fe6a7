// The data-aware combo box: the edit with a list of texts to choose from. Items are the texts
// shown; KeyItems, when filled, are the values stored (the key at the chosen position), otherwise
// the stored value is the text itself. Typing completes the text from the list (a list-only combo
// takes no other text), the arrows, the wheel and up-down buttons step through the list, and the
// drop-down list opens from the main button, Alt+Down, or a click into a list-only combo.
#pragma once

#include "grid/base/listboxvz.h"
#include "grid/base/popupformvz.h"
#include "grid/editors/dbeditvz.h"

class QEvent;
class TCustomPopupListboxVz;
class TPopupListboxFormVz;

// How the drop-down list of a combo box is sized and placed.
class TDropDownBoxVz : public TPersistent {
    SDELKA_CLASS(TDropDownBoxVz, TPersistent)
public:
    TDropDownBoxVz() = default;
    // Align, Rows, Width and Sizable (not AutoDrop).
    void Assign(TPersistent* Source) override;
    static void Published(TPublished<TDropDownBoxVz>& P);  // editorstreamvz.cpp

    TDropDownAlign Align() const { return FAlign; }
    void SetAlign(TDropDownAlign Value) { FAlign = Value; }
    // Typing a printable character opens the list.
    bool AutoDrop() const { return FAutoDrop; }
    void SetAutoDrop(bool Value) { FAutoDrop = Value; }
    int Rows() const { return FRows; }
    void SetRows(int Value) { FRows = Value; }
    bool Sizable() const { return FSizable; }
    void SetSizable(bool Value) { FSizable = Value; }
    // -1 fits the widest text, below 1 the edit's width.
    int Width() const { return FWidth; }
    void SetWidth(int Value) { FWidth = Value; }

private:
    TDropDownAlign FAlign = daLeft;
    bool FAutoDrop = false;
    int FRows = 7;
    bool FSizable = false;
    int FWidth = 0;
};

using TCloseUpEventVz = TEvent<void(TObject* Sender, bool Accept)>;
using TAcceptEventVz = TEvent<void(TObject* Sender, bool& Accept)>;
using TNotInListEventVz = TEvent<void(TObject* Sender, const String& NewText, bool& RecheckInList)>;

class TCustomDBComboBoxVz : public TCustomDBEditVz {
    SDELKA_CLASS(TCustomDBComboBoxVz, TCustomDBEditVz)
protected:
    explicit TCustomDBComboBoxVz(TComponent* AOwner);
    ~TCustomDBComboBoxVz() override;

public:
    void BeforeDestruction() override;
    // Its lists and their matching in a form stream (editorstreamvz.cpp).
    static void Published(TPublished<TCustomDBComboBoxVz>& P);

    TStrings* Items() const { return FItems.get(); }
    void SetItems(TStrings* Value) { FItems->Assign(Value); }
    TStrings* KeyItems() const { return FKeyItems.get(); }
    void SetKeyItems(TStrings* Value) { FKeyItems->Assign(Value); }
    TDropDownBoxVz* DropDownBox() const { return FDropDownBox.get(); }
    void SetDropDownBox(TDropDownBoxVz* Value) { FDropDownBox->Assign(Value); }
    bool CaseInsensitiveTextSearch() const { return FCaseInsensitiveTextSearch; }
    // Items compare texts case-sensitively exactly when the search is not case-insensitive.
    void SetCaseInsensitiveTextSearch(bool Value);
    // While not given explicitly: on for a key-based combo without OnNotInList.
    bool LimitTextToListValues() const;
    void SetLimitTextToListValues(bool Value);
    bool LimitTextToListValuesStored() const { return FLimitTextToListValuesStored; }
    void SetLimitTextToListValuesStored(bool Value);
    bool KeyBased() const { return FKeyBased; }
    // Items usable: all, or as many as there are keys when key-based.
    int ItemsCount() const { return FItemsCount; }
    int ItemIndex() const { return FItemIndex; }
    // Selects the item and writes it (a bound combo puts its dataset into edit first); a failing
    // write makes the combo read the data again and raises.
    void SetItemIndex(int Value);
    bool ListVisible() const { return FListVisible; }
    // The drop-down list, made on first use as an instance of PopupListboxClass: the popup list
    // form (PopupListbox, nil for a list of a bare popup list box class) or a popup list box.
    TWinControl* PopupListControl();
    TPopupListboxFormVz* PopupListbox();
    // The list of items inside the drop-down list (the list box itself for a bare one).
    TCustomPopupListboxVz* PopupListGrid();
    // The class of the drop-down list: nil for the library's popup list form, else a class of
    // one's own descending from it or from the bare popup list box (any other raises). A list
    // made already of another class goes when it is closed, and the next opening makes one of the
    // new class.
    TClass PopupListboxClass() const { return FPopupListboxClass; }
    void SetPopupListboxClass(TClass Value);

    // Opens the list (under the combo, above when there is no room below).
    virtual void DropDown(TEditButtonVz* AEditButton = nullptr);
    // Closes the list; with Accept its selected item becomes the combo's.
    void CloseUp(bool Accept) override;
    // One step back (IsPrior) or forward through the usable items.
    virtual void SelectNextValue(bool IsPrior);
    // Key-based: the value becomes Null; else the text is cleared.
    void Clear() override;
    void UpdateData() override;
    // A list-only combo takes the item the clipboard's text completes to.
    void PasteFromClipboard() override;

    TCloseUpEventVz OnCloseUp;
    TAcceptEventVz OnClosingUp;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnGetItemsList;
    TNotInListEventVz OnNotInList;
    // The image of an item in the list and, for the chosen item, in the edit.
    TListGetImageIndexEventVz OnGetItemImageIndex;

protected:
    TEditButtonVz* CreateEditButton() override;
    TAlignment DefaultAlignment() const override;
    bool IsValidChar(Char InputChar) const override;
    Variant InternalGetValue() const override;
    void InternalSetText(const String& AText) override;
    void InternalSetValue(const Variant& AValue) override;
    void InternalUpdateData() override;
    void DataLinkDataChanged() override;
    void UpdateControlReadOnly() override;
    void ResetMaxLength() override;
    String GetDisplayTextForPaintCopy() override;
    int DefaultImageIndex() const override { return FDefaultItemIndex; }
    void UpdateImageIndex() override;
    void EditButtonDropDown(TEditButtonVz* AEditButton, TEditButtonControlVz* AControl) override;
    void EditButtonDefaultActionDown(TEditButtonVz* AEditButton, TEditButtonControlVz* AControl, bool& Handled) override;
    void EditButtonDefaultActionClick(TEditButtonVz*, TEditButtonControlVz*, bool&) override {}

    virtual TColor GetListColor() { return Color(); }
    virtual TFont* GetListFont() { return Font(); }
    // Whether the position found for Text differs from the one selected before.
    virtual bool LocateText(const String& AText, bool Partial);
    // One step of incremental search with the typed Key (Backspace widens the selected tail).
    virtual bool ProcessSearchKey(const String& Key);
    virtual void RequestItemsList();
    virtual void InternalSetItemIndex(int Index);
    virtual void UpdateItemIndex();
    virtual void UpdateListItemIndex();

    void Change() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    // Enter and Esc are the open list's, not the dialog's.
    bool DropDownTakesEnterAndEsc() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // A drag that began on the combo or its first button and reaches the open list goes on in it.
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void EditButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) override;
    void EditButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Click() override;
    bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
    void DoExit() override;
    void CMCancelMode(TMessage& Message) override;
    bool HostEvent(QEvent* Event) override;

private:
    void ItemsChanged(TObject* Sender);
    // An open list follows the items as they are now: its count, and its height within
    // DropDownBox.Rows (placed again beside the edit).
    void UpdateOpenListCount();
    // Gives the open list Rows rows (and Width, unless -1) and places it under the edit again, its
    // own reactions to sizing held meanwhile.
    void SizeOpenList(TWinControl* List, TPopupListboxFormVz* Form, TCustomPopupListboxVz* Grid, int Rows, int Width);
    // The list's side under the edit: DropDownBox.Align, mirrored for right to left.
    TDropDownAlign ListAlign() const;
    void KeyItemsChanged(TObject* Sender);
    void Recount();
    // A closed list of another class than PopupListboxClass goes (the class set while it was open).
    void DropStaleList();
    void ListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // A selection that may run backwards: the caret stands at Start + Length.
    void SetSelection(int Start, int Length);
    bool PasteSearch();
    // Moves with the button held on Source: true when the list has (or now takes) the drag.
    bool DragIntoList(TControl* Source, TShiftState Shift, int X, int Y);
    // The release of a drag the list has: the list takes it (on an item it chooses it).
    bool EndDragInList(TControl* Source, TMouseButton Button, TShiftState Shift, int X, int Y);

    bool FCaseInsensitiveTextSearch = true;
    TOwned<TDropDownBoxVz> FDropDownBox;
    TOwned<TStringList> FItems;
    TOwned<TStringListVz> FKeyItems;
    bool FLimitTextToListValues = false;
    bool FLimitTextToListValuesStored = false;
    bool FListVisible = false;
    TWinControl* FPopupListbox = nullptr;  // owned
    TClass FPopupListboxClass = nullptr;
    // The list's grid while it has a drag that began outside it.
    TControl* FDragListTarget = nullptr;  // owned: the list's grid
    int FItemIndex = -1;
    int FDefaultItemIndex = -1;
    int FItemsCount = 0;
    bool FKeyBased = false;
    Variant FVarValue;
    // A typed character waiting for the text change it makes (completion runs after it).
    Char FTypedChar;
    bool FSettingItem = false;
};

class TDBComboBoxVz : public TCustomDBComboBoxVz {
    SDELKA_CLASS(TDBComboBoxVz, TCustomDBComboBoxVz)
protected:
    explicit TDBComboBoxVz(TComponent* AOwner) : TCustomDBComboBoxVz(AOwner) {}
    ~TDBComboBoxVz() override;
};

#include "grid/editors/dbcomboboxvz.h"

#include "grid/base/listboxvz.h"
#include "grid/base/popupformvz.h"
#include "grid/core/valueutilsvz.h"
#include "platform/db/fields.h"
#include "platform/gui/imaging.h"
#include "platform/gui/messages.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>

// ---- drop-down box settings

void TDropDownBoxVz::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDropDownBoxVz*>(Source)) {
        FAlign = s->FAlign;
        FRows = s->FRows;
        FWidth = s->FWidth;
        FSizable = s->FSizable;
        return;
    }
    TPersistent::Assign(Source);
}

// ---- construction

TCustomDBComboBoxVz::TCustomDBComboBoxVz(TComponent* AOwner) : TCustomDBEditVz(AOwner) {
    FItems = NewOwned<TStringList>();
    FItems->SetCaseSensitive(false);
    FItems->OnChange = TNotifyEvent(this, &TCustomDBComboBoxVz::ItemsChanged);
    FKeyItems = NewOwned<TStringListVz>();
    FKeyItems->SetCaseSensitive(true);
    FKeyItems->OnChange = TNotifyEvent(this, &TCustomDBComboBoxVz::KeyItemsChanged);
    FVarValue = Variant::Null();
    FDropDownBox = NewOwned<TDropDownBoxVz>();
    FDropDownBox->SetRows(7);
}

TCustomDBComboBoxVz::~TCustomDBComboBoxVz() = default;

void TCustomDBComboBoxVz::BeforeDestruction() {
    SetDataSource(nullptr);
    FItems->OnChange = nullptr;
    FKeyItems->OnChange = nullptr;
    TCustomDBEditVz::BeforeDestruction();
}

TEditButtonVz* TCustomDBComboBoxVz::CreateEditButton() {
    TEditButtonVz* b = NewEditButtonVz<TEditButtonVz>(this);
    b->SetVisible(true);
    b->SetShortCut(ShortCut(VK_DOWN, {ssAlt}));
    return b;
}

// ---- items

void TCustomDBComboBoxVz::Recount() {
    FItemsCount = FItems->Count();
    const bool keyBased = FKeyItems->Count() > 0;
    const bool switched = keyBased != FKeyBased;
    FKeyBased = keyBased;
    if (FKeyBased) {
        FItemsCount = std::min(FItems->Count(), FKeyItems->Count());
        if (switched) TCustomDBEditVz::InternalSetText(String());
    }
    UpdateControlReadOnly();
}

void TCustomDBComboBoxVz::ItemsChanged(TObject*) {
    Recount();
    UpdateOpenListCount();
    // A key-based value stays: it shows the text now at its key's position (texts filled late by
    // OnGetItemsList, or renamed), never a text the list no longer holds.
    if (FKeyBased)
        TCustomDBComboBoxVz::InternalSetValue(FVarValue);
    else
        UpdateItemIndex();
    ResetMaxLength();
}

void TCustomDBComboBoxVz::UpdateOpenListCount() {
    if (!FListVisible || !FPopupListbox) return;
    TWinControl* list = FPopupListbox;
    TPopupListboxFormVz* form = PopupListbox();
    TCustomPopupListboxVz* grid = PopupListGrid();
    grid->SetCount(FItems->Count());
    const int rows = std::max(1, std::min(FDropDownBox->Rows(), FItems->Count()));
    if ((form ? form->RowCount() : grid->RowCount()) == rows) return;
    SizeOpenList(list, form, grid, rows, -1);
}

void TCustomDBComboBoxVz::SizeOpenList(TWinControl* List, TPopupListboxFormVz* Form, TCustomPopupListboxVz* Grid,
                                       int Rows, int Width) {
    auto setResizing = [&](bool Value) {
        if (Form) Form->SetInternalResizing(Value);
        else Grid->SetInternalResizing(Value);
    };
    setResizing(true);
    try {
        if (Width >= 0) List->SetBounds(List->Left(), List->Top(), Width, List->Height());
        if (Form) Form->SetRowCount(Rows);
        else Grid->SetRowCount(Rows);
        const TPoint p = CalcDropDownPosForControlVz(this, List, ListAlign());
        List->SetBounds(p.X, p.Y, List->Width(), List->Height());
    } catch (...) {
        setResizing(false);
        throw;
    }
    setResizing(false);
}

TDropDownAlign TCustomDBComboBoxVz::ListAlign() const {
    // Left and right swap when the edit mirrors for right to left.
    const TDropDownAlign align = FDropDownBox->Align();
    if (UseRightToLeftAlignment() && align == daLeft) return daRight;
    if (UseRightToLeftAlignment() && align == daRight) return daLeft;
    return align;
}

void TCustomDBComboBoxVz::KeyItemsChanged(TObject*) {
    Recount();
    UpdateItemIndex();
    ResetMaxLength();
    DataLinkDataChanged();
    if (ControlLabel()) ControlLabel()->UpdateCaption();
}

void TCustomDBComboBoxVz::SetCaseInsensitiveTextSearch(bool Value) {
    if (FCaseInsensitiveTextSearch == Value) return;
    FCaseInsensitiveTextSearch = Value;
    FItems->SetCaseSensitive(!Value);
    if (!FKeyBased) UpdateItemIndex();
}

bool TCustomDBComboBoxVz::LimitTextToListValues() const {
    if (FLimitTextToListValuesStored) return FLimitTextToListValues;
    return FKeyBased && !OnNotInList;
}

void TCustomDBComboBoxVz::SetLimitTextToListValues(bool Value) {
    if (FLimitTextToListValuesStored && FLimitTextToListValues == Value) return;
    FLimitTextToListValuesStored = true;
    FLimitTextToListValues = Value;
    UpdateControlReadOnly();
}

void TCustomDBComboBoxVz::SetLimitTextToListValuesStored(bool Value) {
    if (FLimitTextToListValuesStored == Value) return;
    FLimitTextToListValuesStored = Value;
    FLimitTextToListValues = FKeyBased && !OnNotInList;
    UpdateControlReadOnly();
}

void TCustomDBComboBoxVz::RequestItemsList() {
    if (FItems->Count() == 0 && OnGetItemsList) OnGetItemsList(this);
}

void TCustomDBComboBoxVz::UpdateImageIndex() {
    FDefaultItemIndex = FItemIndex;
    if (OnGetItemImageIndex) OnGetItemImageIndex(this, FItemIndex, FDefaultItemIndex);
    TCustomDBEditVz::UpdateImageIndex();
}

void TCustomDBComboBoxVz::UpdateListItemIndex() {
    if (FListVisible && FPopupListbox) PopupListGrid()->SetItemIndex(FItemIndex);
}

void TCustomDBComboBoxVz::UpdateItemIndex() {
    FItemIndex = FItems->IndexOf(Text());
    UpdateListItemIndex();
    UpdateImageIndex();
}

void TCustomDBComboBoxVz::InternalSetItemIndex(int Index) {
    if (Index == FItemIndex) return;
    RequestItemsList();
    FSettingItem = true;
    const TWeakRef<TCustomDBComboBoxVz> self(this);  // OnChange may free the box
    try {
        if (Index < 0 || Index >= FItemsCount) {
            FItemIndex = -1;
            FVarValue = Variant::Null();
            UpdateImageIndex();
            UpdateListItemIndex();
            TCustomDBEditVz::InternalSetText(String());
        } else {
            FItemIndex = Index;
            if (FKeyBased) FVarValue = Variant(FKeyItems->Strings(Index));
            UpdateImageIndex();
            UpdateListItemIndex();
            TCustomMaskEdit::SetText(FItems->Strings(Index));
        }
    } catch (...) {
        if (self) FSettingItem = false;
        throw;
    }
    if (!self) return;
    FSettingItem = false;
    // A choice is a change of the user's: it is written on Enter or when the combo is left.
    SetModified(true);
    DataLink()->Modified();
}

void TCustomDBComboBoxVz::SetItemIndex(int Value) {
    if (ComponentState().Contains(csDesigning) && !DataIndepended()) return;
    // An edit handler of the data set, or OnChange, may free the box: nothing is written then.
    const TWeakRef<TCustomDBComboBoxVz> self(this);
    if (!DataIndepended() && DataLink()->DataSet()) DataLink()->DataSet()->Edit();
    if (!self) return;
    InternalSetItemIndex(Value);
    if (!self) return;
    try {
        UpdateData();
    } catch (...) {
        if (self) DataLink()->Reset();
        throw;
    }
}

// ---- value

Variant TCustomDBComboBoxVz::InternalGetValue() const {
    return FKeyBased ? FVarValue : TCustomDBEditVz::InternalGetValue();
}

void TCustomDBComboBoxVz::InternalSetValue(const Variant& AValue) {
    const TWeakRef<TCustomDBComboBoxVz> self(this);  // OnChange may free the box
    if (!FKeyBased) {
        TCustomDBEditVz::InternalSetValue(AValue);
        if (self) UpdateItemIndex();
        return;
    }
    FVarValue = AValue;
    FSettingItem = true;
    try {
        if (!VarIsNullish(AValue)) {
            FItemIndex = FKeyItems->IndexOf(SafeVarToStrVz(AValue));
            TCustomDBEditVz::InternalSetText(FItemIndex >= 0 && FItemIndex < FItemsCount ? FItems->Strings(FItemIndex)
                                                                                      : String());
        } else {
            FItemIndex = -1;
            TCustomDBEditVz::InternalSetText(String());
        }
    } catch (...) {
        if (self) FSettingItem = false;
        throw;
    }
    if (!self) return;
    FSettingItem = false;
    UpdateImageIndex();
    UpdateListItemIndex();
}

void TCustomDBComboBoxVz::InternalSetText(const String& AText) {
    const TWeakRef<TCustomDBComboBoxVz> self(this);  // OnChange may free the box
    if (!FKeyBased) {
        TCustomDBEditVz::InternalSetText(AText);
        if (self) UpdateItemIndex();
        return;
    }
    const int i = FItems->IndexOf(AText);
    if (i < 0 || i >= FItemsCount) return;
    FSettingItem = true;
    FItemIndex = i;
    FVarValue = Variant(FKeyItems->Strings(i));
    try {
        TCustomDBEditVz::InternalSetText(AText);
    } catch (...) {
        if (self) FSettingItem = false;
        throw;
    }
    if (!self) return;
    FSettingItem = false;
    UpdateListItemIndex();
}

void TCustomDBComboBoxVz::InternalUpdateData() {
    if (FKeyBased || !DataIndepended())
        DataLink()->SetText(SafeVarToStrVz(InternalGetValue()));
    else
        DataLink()->SetText(IsMasked() ? EditText() : Text());
}

void TCustomDBComboBoxVz::UpdateData() {
    if (OnNotInList && FItemIndex == -1) {
        bool recheck = false;
        // The handler may free the box (a window of its own opened, the form closed): nothing is
        // written then.
        const TWeakRef<TCustomDBComboBoxVz> self(this);
        OnNotInList(this, IsMasked() ? EditText() : Text(), recheck);
        if (!self) return;
    }
    TCustomDBEditVz::UpdateData();
}

void TCustomDBComboBoxVz::Clear() {
    if (FKeyBased)
        SetValue(Variant::Null());
    else
        TCustomDBEditVz::Clear();
}

void TCustomDBComboBoxVz::DataLinkDataChanged() {
    if (ComponentState().Contains(csDestroying)) return;
    const TWeakRef<TCustomDBComboBoxVz> self(this);  // OnChange may free the box
    TField* f = Field();
    const bool maskGiven = AssignedValues().Contains(evEditMaskVz);
    const bool modifiable = Focused() && DataLink()->CanModify();
    if (f) {
        bool handled = false;
        Variant value;
        if (OnGetFieldData) OnGetFieldData(this, value, handled);
        if (!handled) {
            value = Variant(modifiable || FKeyBased ? f->Text() : f->DisplayText());
            if (!maskGiven) TCustomMaskEdit::SetEditMask(f->EditMask());
            if (!ComponentState().Contains(csDesigning) && (f->DataType() == ftString || f->DataType() == ftWideString) &&
                MaxLength() == 0 && !FKeyBased)
                SetMaxLength(f->Size());
        }
        if (modifiable || FKeyBased)
            InternalSetValue(Variant(SafeVarToStrVz(value)));
        else
            TCustomDBEditVz::InternalSetText(SafeVarToStrVz(value));
    } else if (DataIndepended()) {
        if (!maskGiven) TCustomMaskEdit::SetEditMask(String());
        if (FKeyBased)
            InternalSetValue(DataLink()->DataIndependentValue);
        else
            TCustomDBEditVz::InternalSetText(SafeVarToStrVz(DataLink()->DataIndependentValue));
    } else {
        if (!maskGiven) TCustomMaskEdit::SetEditMask(String());
        TCustomDBEditVz::InternalSetText(String());
    }
    if (!self) return;
    if (!FKeyBased) UpdateItemIndex();
    UpdateControlReadOnly();
    SetModified(false);
    DataLink()->SetModified(false);
}

TAlignment TCustomDBComboBoxVz::DefaultAlignment() const {
    return FKeyBased ? taLeftJustify : TCustomDBEditVz::DefaultAlignment();
}

bool TCustomDBComboBoxVz::IsValidChar(Char InputChar) const {
    return FKeyBased || TCustomDBEditVz::IsValidChar(InputChar);
}

void TCustomDBComboBoxVz::UpdateControlReadOnly() {
    TCustomDBEditVz::UpdateControlReadOnly();
    // A list-only combo types through its own search, never into the edit line.
    const bool limited = FItems && LimitTextToListValues();
    if (limited) TCustomMaskEdit::SetReadOnly(true);
    SetCursor(limited ? crArrow : crDefault);
}

void TCustomDBComboBoxVz::PasteFromClipboard() {
    if (!LimitTextToListValues()) {
        TCustomDBEditVz::PasteFromClipboard();
        return;
    }
    if (!ReadOnly()) PasteSearch();
}

bool TCustomDBComboBoxVz::HostEvent(QEvent* Event) {
    // The list opened by a press may free the combo (its OnDropDown closed its window).
    const TWeakRef<TCustomDBComboBoxVz> self(this);
    const bool handled = TCustomDBEditVz::HostEvent(Event);
    if (!self) return true;
    // The mouse of a list-only combo opens its list; it places no caret and selects no text.
    switch (Event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: return handled || LimitTextToListValues();
    default: return handled;
    }
}

void TCustomDBComboBoxVz::ResetMaxLength() {
    if (MaxLength() <= 0) return;
    if (FKeyBased)
        SetMaxLength(0);
    else
        TCustomDBEditVz::ResetMaxLength();
}

String TCustomDBComboBoxVz::GetDisplayTextForPaintCopy() {
    if (ComponentState().Contains(csDesigning) && !DataLink()->Active()) return Name();
    if (ControlState().Contains(csPaintCopy) && Field()) {
        String text;
        if (!FKeyBased) {
            text = Field()->DisplayText();
        } else {
            const int i = FKeyItems->IndexOf(Field()->Text());
            if (i >= 0 && i < FItemsCount) text = FItems->Strings(i);
        }
        return ApplyCharCase(text, CharCase());
    }
    return EditText();
}

// ---- search

void TCustomDBComboBoxVz::SetSelection(int Start, int Length) {
    auto* line = qobject_cast<QLineEdit*>(Handle());
    if (!line) return;
    if (Length == 0)
        line->setCursorPosition(Start);
    else
        line->setSelection(Start, Length);
}

bool TCustomDBComboBoxVz::LocateText(const String& AText, bool Partial) {
    const int before = FItemIndex;
    if (!EditCanModify()) return false;
    int found = -1;
    // Taking the item found fires OnChange, whose handler may free the combo: the search ends there.
    const TWeakRef<TCustomDBComboBoxVz> self(this);
    try {
        TLocateOptions opts;
        if (Partial) opts.Include(loPartialKey);
        found = LocateInStringsVz(FItems.get(), AText, opts);
        if (found < 0 && FCaseInsensitiveTextSearch) {
            opts.Include(loCaseInsensitive);
            found = LocateInStringsVz(FItems.get(), AText, opts);
        }
        if (found >= FItemsCount) found = -1;
        if (found >= 0) {
            InternalSetItemIndex(found);
            if (!self) return false;
            if (Text() != FItems->Strings(found)) {
                FSettingItem = true;
                TCustomMaskEdit::SetText(FItems->Strings(found));
                if (!self) return false;
                FSettingItem = false;
                SetModified(true);
            }
            const int len = static_cast<int>(Text().size());
            SetSelection(len, static_cast<int>(AText.size()) - len);
        } else if (!LimitTextToListValues()) {
            UpdateItemIndex();
        }
    } catch (...) {
        if (!self) return false;
        FSettingItem = false;
        try {
            InternalSetItemIndex(before);
        } catch (...) {
        }
        return false;
    }
    return (found >= 0 ? found : (LimitTextToListValues() ? before : FItemIndex)) != before;
}

bool TCustomDBComboBoxVz::ProcessSearchKey(const String& Key) {
    if ((!DataIndepended() && !Field()) || !EditCanModify()) return false;
    auto* line = qobject_cast<QLineEdit*>(Handle());
    const int len = static_cast<int>(Text().size());
    if (Key == u"\b"_S) {
        const int selected = line ? static_cast<int>(line->selectedText().size()) : 0;
        if (selected == len)
            SetSelection(len, -1);
        else
            SetSelection(len, -(selected + 1));
        return false;
    }
    const String search = Text().left(SelStart()) + Key;
    if (search.isEmpty()) return false;
    RequestItemsList();
    return LocateText(search, true);
}

bool TCustomDBComboBoxVz::PasteSearch() {
    const String clip = QApplication::clipboard()->text();
    if (clip.isEmpty()) return false;
    ProcessSearchKey(clip);
    return true;
}

// ---- stepping

void TCustomDBComboBoxVz::SelectNextValue(bool IsPrior) {
    if (!EditCanModify()) return;
    RequestItemsList();
    // Nothing to step to: a stored key without a text stays as it is.
    if (FItemsCount <= 0) return;
    int i = FItemIndex;
    if (IsPrior) {
        // A stored key beyond the texts steps back to the last key that has one, never to a
        // position that clears the value.
        if (i == -1 || i >= FItemsCount)
            i = FItemsCount - 1;
        else if (i > 0)
            --i;
    } else {
        if (i < FItemsCount - 1) ++i;
    }
    if (i == FItemIndex) return;
    const TWeakRef<TCustomDBComboBoxVz> self(this);  // OnChange may free the combo
    InternalSetItemIndex(i);
    if (self) SelectAll();
}

// ---- the list

void TCustomDBComboBoxVz::SetPopupListboxClass(TClass Value) {
    if (Value == FPopupListboxClass) return;
    if (Value && !Value->InheritsFrom(TPopupListboxFormVz::StaticClass()) &&
        !Value->InheritsFrom(TPopupListboxVz::StaticClass()))
        throw EInvalidOperation(QStringLiteral("%1 is not a popup list class").arg(Value->ClassName()));
    FPopupListboxClass = Value;
    DropStaleList();
}

void TCustomDBComboBoxVz::DropStaleList() {
    // An open list stays until it closes; a closed one of another class than the one set goes.
    if (FPopupListbox && !FListVisible &&
        FPopupListbox->ClassType() != (FPopupListboxClass ? FPopupListboxClass : TPopupListboxFormVz::StaticClass())) {
        TWinControl* old = FPopupListbox;
        FPopupListbox = nullptr;
        FDragListTarget = nullptr;
        old->Free();
    }
}

TWinControl* TCustomDBComboBoxVz::PopupListControl() {
    if (!FPopupListbox) {
        if (FPopupListboxClass)
            FPopupListbox = static_cast<TWinControl*>(FPopupListboxClass->CreateComponent(this));
        else
            FPopupListbox = New<TPopupListboxFormVz>(this);
        FPopupListbox->SetVisible(false);
        TCustomPopupListboxVz* grid = PopupListGrid();
        grid->SetCtl3D(true);
        // A mouse release in the list reaches the combo from the list form, or from the bare list.
        FPopupListbox->OnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
            ListMouseUp(S, B, Sh, X, Y);
        };
        grid->OnGetImageIndex = [this](TObject*, int Index, int& ImageIndex) {
            if (OnGetItemImageIndex) OnGetItemImageIndex(this, Index, ImageIndex);
        };
    }
    return FPopupListbox;
}

TPopupListboxFormVz* TCustomDBComboBoxVz::PopupListbox() { return dynamic_cast<TPopupListboxFormVz*>(PopupListControl()); }

TCustomPopupListboxVz* TCustomDBComboBoxVz::PopupListGrid() {
    TWinControl* list = PopupListControl();
    if (auto* form = dynamic_cast<TPopupListboxFormVz*>(list)) return form->ListGrid();
    return static_cast<TCustomPopupListboxVz*>(list);
}

void TCustomDBComboBoxVz::DropDown(TEditButtonVz* AEditButton) {
    if (FListVisible) return;
    // A class set while the list was open takes effect now.
    DropStaleList();
    if (!AEditButton) AEditButton = GetFirstDefaultActionEditButton();
    if (AEditButton) SetDroppedDownState(AEditButton, GetEditButtonControlByEditButton(AEditButton));
    // OnDropDown or OnGetItemsList may free the combo (its window closed from there): the opening
    // ends then.
    const TWeakRef<TCustomDBComboBoxVz> self(this);
    if (OnDropDown) OnDropDown(this);
    if (!self) return;
    TWinControl* list = PopupListControl();
    TPopupListboxFormVz* form = PopupListbox();
    TCustomPopupListboxVz* grid = PopupListGrid();
    // The form's own row count, size grip record and sizing guard, else the bare list's.
    if (form) form->HandleNeeded();
    else list->HandleNeeded();
    RequestItemsList();
    if (!self) return;
    // OnGetItemsList may switch the list class, which lets the list made above go: the list of the
    // class set now opens.
    if (list != FPopupListbox) {
        list = PopupListControl();
        form = PopupListbox();
        grid = PopupListGrid();
        if (form) form->HandleNeeded();
        else list->HandleNeeded();
    }
    list->SetColor(GetListColor());
    list->SetFont(GetListFont());
    grid->SetColor(GetListColor());
    grid->SetFont(GetListFont());
    TCustomImageList* images = EditImage()->Images();
    grid->SetImageList(images);
    int itemHeight = grid->GetTextHeight();
    if (images && EditImage()->UseImageHeight() && itemHeight < images->Height()) itemHeight = images->Height();
    grid->SetItemHeight(itemHeight);
    grid->SetExtItems(FItems.get());
    grid->SetCount(FItems->Count());
    grid->SetItemIndex(FItemIndex < FItems->Count() ? FItemIndex : -1);
    int rows = FDropDownBox->Rows();
    int width;
    if (FDropDownBox->Width() == -1) {
        const QFontMetrics fm(qobject_cast<QWidget*>(Handle()) ? qobject_cast<QWidget*>(Handle())->font() : QFont());
        int widest = 0;
        for (int i = 0; i < FItemsCount; ++i) widest = std::max(widest, fm.horizontalAdvance(FItems->Strings(i)));
        const int frame = form ? form->GetBorderSize() + 2 * form->BorderWidth() : grid->GetBorderSize();
        width = widest + 5 + (images ? images->Width() + 4 : 0) + frame;
    } else if (FDropDownBox->Width() <= 0) {
        width = Width();
    } else {
        width = FDropDownBox->Width();
    }
    width = std::max(width, Width());
    if (FItems->Count() < rows) rows = FItems->Count();
    grid->SetSizeGripAlwaysShow(FDropDownBox->Sizable());
    SizeOpenList(list, form, grid, std::max(1, rows), width);
    if (form) {
        form->SetMasterFocusControl(this);
        form->Show();
        form->SetSizeGripResized(false);
    } else {
        // Any other list shows where it was placed, without taking the focus.
        list->SetVisible(true);
        grid->SetSizeGripResized(false);
    }
    FListVisible = true;
}

void TCustomDBComboBoxVz::CloseUp(bool Accept) {
    if (!FListVisible) return;
    TWinControl* list = FPopupListbox;
    list->SetVisible(false);
    TPopupListboxFormVz* form = PopupListbox();
    TCustomPopupListboxVz* grid = PopupListGrid();
    if (form ? form->SizeGripResized() : grid->SizeGripResized()) {
        FDropDownBox->SetRows(form ? form->ResizedRowCount() : grid->ResizedRowCount());
        FDropDownBox->SetWidth(form ? form->ResizedWidth() : grid->ResizedWidth());
    }
    FListVisible = false;
    ClearDroppedDownState();
    TCustomDBEditVz::CloseUp(Accept);
    // OnClosingUp may free the combo (its window closed from there): nothing is taken then. It
    // may also switch the list class, which lets the closed list go: its choice is kept first.
    const TWeakRef<TCustomDBComboBoxVz> self(this);
    const TWeakRef<TWinControl> heldList(list);
    const int chosen = grid->ItemIndex();
    if (OnClosingUp) OnClosingUp(this, Accept);
    if (!self) return;
    // An edit handler of the data set may free the box.
    const bool editing = Accept && !ReadOnly() && DataLink()->Edit();
    if (!self) return;
    // A text without a key (more texts than keys) is no value to store: the stored one stays.
    const int taken = heldList ? grid->ItemIndex() : chosen;
    if (editing && taken < FItemsCount) {
        InternalSetItemIndex(taken);
        if (!self) return;  // freed by its OnChange
        if (Focused()) SelectAll();
    }
    if (OnCloseUp) OnCloseUp(this, Accept);
}

void TCustomDBComboBoxVz::ListMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (Button != mbLeft || !FPopupListbox || !PopupListGrid()->IsMouseUpCloseListbox()) return;
    CloseUp(PopupListGrid()->ClientRect().Contains(TPoint(X, Y)));
}

void TCustomDBComboBoxVz::EditButtonDropDown(TEditButtonVz* AEditButton, TEditButtonControlVz* AControl) {
    if (AControl) AControl->SetAlwaysDown(true);
    TCustomDBEditVz::EditButtonDropDown(AEditButton, AControl);
    DropDown(AEditButton);
}

void TCustomDBComboBoxVz::EditButtonDefaultActionDown(TEditButtonVz* AEditButton, TEditButtonControlVz* AControl,
                                                      bool& Handled) {
    if (IsUpDownStyleVz(AEditButton->Style())) {
        if (!ReadOnly() && DataLink()->Edit()) SelectNextValue(AControl && AControl->ButtonNum() == 1);
        Handled = true;
        return;
    }
    if (DroppedDown()) return;
    Handled = true;
    const TWeakRef<TCustomDBComboBoxVz> self(this);
    EditButtonDropDown(AEditButton, AControl);
    if (self) FNoClickCloseUp = true;
}

// ---- keys

void TCustomDBComboBoxVz::KeyDown(Word& Key, TShiftState Shift) {
    // Enter in the open list is the list's: the list takes the item marked there as it closes
    // (KeyPress). The text is not written first: written, it would be read back and mark its own
    // item in the list again in place of the one the user chose.
    if (FListVisible && Key == VK_RETURN) return;
    // While the list is open its navigation keys go to it.
    if (FListVisible && FPopupListbox) {
        const bool ctrl = Shift.Contains(ssCtrl);
        if (Key == VK_PRIOR || Key == VK_NEXT || Key == VK_UP || Key == VK_DOWN ||
            ((Key == VK_HOME || Key == VK_END) && ctrl)) {
            if (!(Key == VK_DOWN && Shift.Contains(ssAlt))) {
                Word k = Key;
                PopupListGrid()->DoKeyDown(k, Shift);
                Key = 0;
                return;
            }
        }
    }
    TCustomDBEditVz::KeyDown(Key, Shift);
    if (Key == 0) return;
    const bool limited = LimitTextToListValues();
    // A word-wrapped combo keeps Up and Down for its lines unless the whole text is selected.
    const bool wholeSelected = SelStart() == 0 && SelLength() == static_cast<int>(Text().size());
    if ((Key == VK_UP || Key == VK_DOWN) && Shift.Contains(ssAlt) == false && !ReadOnly() && !FListVisible &&
        EditCanModify() && (!WordWrap() || wholeSelected)) {
        SelectNextValue(Key == VK_UP);
        Key = 0;
    } else if (Key == VK_DELETE && limited && !ReadOnly() && EditCanModify() &&
               (DataIndepended() || !Field() || !Field()->Required())) {
        Key = 0;
        const TWeakRef<TCustomDBComboBoxVz> self(this);  // OnChange may free the box
        InternalSetValue(Variant::Null());
        if (!self) return;
        // Emptied by the user: written on Enter or when the combo is left, as a choice is.
        SetModified(true);
        DataLink()->Modified();
    }
}

bool TCustomDBComboBoxVz::DropDownTakesEnterAndEsc() {
    return FListVisible || TCustomDBEditVz::DropDownTakesEnterAndEsc();
}

void TCustomDBComboBoxVz::KeyPress(Char& Key) {
    if (FListVisible && (Key.unicode() == 13 || Key.unicode() == 27)) {
        CloseUp(Key.unicode() == 13);
        Key = Char();
        return;
    }
    TCustomDBEditVz::KeyPress(Key);
    if (Key.isNull()) return;
    const ushort k = Key.unicode();
    const bool limited = LimitTextToListValues();
    if (k == 8 && limited && !ReadOnly()) {
        ProcessSearchKey(u"\b"_S);
        Key = Char();
        return;
    }
    if (k >= 32) {
        if (FDropDownBox->AutoDrop() && !FListVisible && CanDropDown()) {
            const TWeakRef<TCustomDBComboBoxVz> self(this);
            DropDown();
            if (!self) {
                Key = Char();
                return;
            }
        }
        if (limited && !ReadOnly()) {
            ProcessSearchKey(String(Key));
            Key = Char();
            return;
        }
    }
    // The completion of an unlimited combo runs once the character is in the text.
    const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
    if (!limited && k != 46 && !ctrl) FTypedChar = Key;
}

void TCustomDBComboBoxVz::Change() {
    if (!FSettingItem && !ComponentState().Contains(csDestroying)) {
        if (FKeyBased) {
            // Typed text of a key-based combo: the position follows, the key follows the position.
            const int i = FItems->IndexOf(Text());
            FItemIndex = i < FItemsCount ? i : -1;
            if (FItemIndex >= 0) FVarValue = Variant(FKeyItems->Strings(FItemIndex));
            UpdateListItemIndex();
        } else {
            UpdateItemIndex();
        }
    }
    // The handlers of the change may free the box (a window closed by them): the change ends there.
    const TWeakRef<TCustomDBComboBoxVz> self(this);
    TCustomDBEditVz::Change();
    if (!self || FTypedChar.isNull() || FSettingItem) return;
    const Char typed = FTypedChar;
    FTypedChar = Char();
    auto* line = qobject_cast<QLineEdit*>(Handle());
    if (!line) return;
    const int len = static_cast<int>(Text().size());
    if (line->cursorPosition() != len || line->hasSelectedText() || typed.unicode() == 8) {
        const int start = SelStart();
        RequestItemsList();
        if (LocateText(Text(), false)) SetSelection(static_cast<int>(Text().size()), start - static_cast<int>(Text().size()));
    } else {
        ProcessSearchKey(String());
    }
}

// ---- mouse and focus

void TCustomDBComboBoxVz::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    // OnMouseDown, or OnEnter as the press focuses the combo, may free it: the press ends there.
    const TWeakRef<TCustomDBComboBoxVz> self(this);
    TCustomDBEditVz::MouseDown(Button, Shift, X, Y);
    if (!self || !LimitTextToListValues() || Button != mbLeft) return;
    if (ButtonsRect().Contains(TPoint(X, Y)) || !CanDropDown() || FListVisible || Shift.Contains(ssDouble)) return;
    if (!Focused() && CanFocus()) SetFocus();
    if (!self) return;
    FNoClickCloseUp = true;
    DropDown();
}

bool TCustomDBComboBoxVz::DragIntoList(TControl* Source, TShiftState Shift, int X, int Y) {
    if (FDragListTarget) {
        if (!FListVisible) {
            FDragListTarget = nullptr;
            return false;
        }
        // The list has the drag: it follows the pointer.
        const TPoint p = FDragListTarget->ScreenToClient(Source->ClientToScreen(TPoint(X, Y)));
        FDragListTarget->DoMouseMove(Shift, p.X, p.Y);
        return true;
    }
    if (!FListVisible || !FPopupListbox || !Shift.Contains(ssLeft)) return false;
    TControl* target = PopupListGrid();
    const TPoint p = target->ScreenToClient(Source->ClientToScreen(TPoint(X, Y)));
    if (!target->ClientRect().Contains(p)) return false;
    // The list takes a press there; the moves and the release that still come to the pressed
    // control are handed on to it.
    FDragListTarget = target;
    target->DoMouseDown(mbLeft, Shift, p.X, p.Y);
    return true;
}

bool TCustomDBComboBoxVz::EndDragInList(TControl* Source, TMouseButton Button, TShiftState Shift, int X, int Y) {
    TControl* target = FDragListTarget;
    if (!target) return false;
    FDragListTarget = nullptr;
    if (!FListVisible) return false;
    const TPoint p = target->ScreenToClient(Source->ClientToScreen(TPoint(X, Y)));
    target->DoMouseUp(Button, Shift, p.X, p.Y);
    return true;
}

void TCustomDBComboBoxVz::MouseMove(TShiftState Shift, int X, int Y) {
    if (!DragIntoList(this, Shift, X, Y)) TCustomDBEditVz::MouseMove(Shift, X, Y);
}

void TCustomDBComboBoxVz::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (!EndDragInList(this, Button, Shift, X, Y)) TCustomDBEditVz::MouseUp(Button, Shift, X, Y);
}

void TCustomDBComboBoxVz::EditButtonMouseMove(TObject* Sender, TShiftState Shift, int X, int Y) {
    auto* control = dynamic_cast<TEditButtonControlVz*>(Sender);
    if (!control || control != GetEditButtonControlByEditButton(EditButton()) || !DragIntoList(control, Shift, X, Y))
        TCustomDBEditVz::EditButtonMouseMove(Sender, Shift, X, Y);
}

void TCustomDBComboBoxVz::EditButtonMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
    if (auto* control = dynamic_cast<TControl*>(Sender)) EndDragInList(control, Button, Shift, X, Y);
    TCustomDBEditVz::EditButtonMouseUp(Sender, Button, Shift, X, Y);
}

void TCustomDBComboBoxVz::Click() {
    // OnClick may free the combo (its form closed from there): the click ends there.
    const TWeakRef<TCustomDBComboBoxVz> self(this);
    TCustomDBEditVz::Click();
    if (!self) return;
    if (LimitTextToListValues() && CanDropDown() && FListVisible && !FNoClickCloseUp) CloseUp(false);
    if (self) FNoClickCloseUp = false;
}

bool TCustomDBComboBoxVz::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
    if (FListVisible && FPopupListbox && PopupListGrid()->WheelFromOwner(Shift, WheelDelta, MousePos))
        return true;
    if (TCustomDBEditVz::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt)) return false;
    if (ReadOnly() || !DataLink()->Edit()) return false;
    SelectNextValue(WheelDelta > 0);
    return true;
}

void TCustomDBComboBoxVz::DoExit() {
    const TWeakRef<TCustomDBComboBoxVz> self(this);
    CloseUp(false);
    if (self) TCustomDBEditVz::DoExit();
}

void TCustomDBComboBoxVz::CMCancelMode(TMessage& Message) {
    TCustomDBEditVz::CMCancelMode(Message);
    auto* sender = reinterpret_cast<TControl*>(Message.LParam);
    if (!FListVisible) return;
    if (sender == this || (sender && ContainsControl(sender))) return;
    if (FPopupListbox && (sender == FPopupListbox || sender == PopupListGrid())) return;
    CloseUp(false);
}

namespace {
// Made by name when a form stream names it.
const bool TDBComboBoxVzRegistered = [] {
    if (!GetClass(u"TDBComboBoxVz"_S)) RegisterClass(TDBComboBoxVz::StaticClass());
    return true;
}();
}  // namespace

// Out of line: each class's vtable and typeinfo have their home in this library.
TDBComboBoxVz::~TDBComboBoxVz() = default;

/*
 * Connects an edit box, a label, a check box and two combo boxes to a dataset field. Each control
 * owns a TFieldDataLink that finds the field by name and calls back: OnDataChange shows the
 * field's value, and OnUpdateData writes a pending edit. User input goes the other way: Edit()
 * asks for the edit state, Modified() marks the change, and the write follows from UpdateRecord,
 * for instance on losing the focus. The lookup combo box has a second link to a list dataset,
 * copies its keys and texts, and writes a picked key at once. Counters and flags such as FSyncing
 * and FFilling keep updates made by the code apart from those made by the user.
 */
#include "platform/dbctrls/dbctrls.h"
#include "platform/gui/qthost.h"

#include "platform/rtl/sysutils.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

// The focus really leaves the control (not to its own popup menu, not because another window of
// the application became active).
bool IsRealFocusOut(QEvent* Event) {
    // The type must be checked before the cast, because only a focus event carries a reason.
    if (Event->type() != QEvent::FocusOut) return false;
    Qt::FocusReason r = static_cast<QFocusEvent*>(Event)->reason();
    return r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason;
}

// Writes a control's pending edit when it loses the focus. A failure (a value the field refuses)
// is shown through the application and the text stays for the user to correct; false then.
bool UpdateRecordOnExit(TWinControl* Control, TFieldDataLink* Link) {
    // The callers are Qt event handlers, and exceptions must not travel through Qt's event
    // dispatch, so every kind is caught here.
    try {
        Link->UpdateRecord();
        return true;
    } catch (...) {
        HandleGuardedException(Control);
        return false;
    }
}

// ";"-separated alternatives compared without case (the check box's value lists).
bool ValueMatch(const String& ValueList, const String& Value) {
    // With the list "Yes;Y" the value "y" matches through the second entry.
    for (const String& v : ExtractFieldNames(ValueList))
        if (AnsiCompareText(v, Value) == 0) return true;
    return false;
}

}  // namespace

// ================================================================================================
// TFieldDataLink

TFieldDataLink::TFieldDataLink() { SetVisualControl(true); }

// While the dataset is closed the name is just kept; ActiveChanged looks it up when the dataset
// opens.
void TFieldDataLink::SetFieldName(const String& Value) {
    if (FFieldName == Value) return;
    FFieldName = Value;
    UpdateField();
}

bool TFieldDataLink::CanModify() const { return !ReadOnly() && FField && FField->CanModify(); }

// The answer is FEditing, which EditingChanged maintains, not a result of the base call. It is
// therefore also true when the edit state was already on.
bool TFieldDataLink::Edit() {
    if (CanModify()) TDataLink::Edit();
    return FEditing;
}

// Clearing FField before the lookup does two things: an error leaves no old pointer behind, and
// SetField sees a change even when the same field is found, so the control is refreshed.
void TFieldDataLink::UpdateField() {
    if (Active() && !FFieldName.isEmpty()) {
        FField = nullptr;
        TField* f = DataSet()->FindField(FFieldName);
        if (!f) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldNotFound), {FFieldName}, FControl);
        SetField(f);
    } else {
        SetField(nullptr);
    }
}

// FField must be set before EditingChanged, which reads it through CanModify. The null passed to
// RecordChanged stands for the whole record, so the control shows the new field at once.
void TFieldDataLink::SetField(TField* Value) {
    if (FField == Value) return;
    FField = Value;
    EditingChanged();
    RecordChanged(nullptr);
}

// Every change of state clears the modified flag. A control must therefore call Edit() first and
// Modified() after it, or its mark is lost.
void TFieldDataLink::SetEditingValue(bool Value) {
    if (FEditing == Value) return;
    FEditing = Value;
    FModified = false;
    if (OnEditingChange) OnEditingChange(this);
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    FModified = false;
    if (OnActiveChange) OnActiveChange(this);
}

// The dataset may be editing while this link is not: a read-only link or field keeps this false.
void TFieldDataLink::EditingChanged() { SetEditingValue(TDataLink::Editing() && CanModify()); }

// Answers a request to focus the control of a given field. Setting *Field to null marks the
// request as taken, and other links then return at the first test.
void TFieldDataLink::FocusControl(TField** Field) {
    if (!Field || !*Field || *Field != FField) return;
    auto* w = dynamic_cast<TWinControl*>(FControl);
    if (w && w->CanFocus()) {
        *Field = nullptr;
        w->SetFocus();
    }
}

// The field objects may have been replaced along with the layout, so the name is looked up again.
void TFieldDataLink::LayoutChanged() { UpdateField(); }

// The flag is cleared after the callback because showing a value can itself set it:
// TDBEdit::Change marks the link as modified on each text change.
void TFieldDataLink::RecordChanged(TField* Field) {
    if (Field && Field != FField) return;
    if (OnDataChange) OnDataChange(this);
    FModified = false;
}

// OnUpdateData runs only with a field present, so the controls' handlers use Field() without a
// test. When the handler throws, the flag stays set and the edit remains pending.
void TFieldDataLink::UpdateData() {
    if (!FModified) return;
    if (FField && OnUpdateData) OnUpdateData(this);
    FModified = false;
}

// ================================================================================================
// TDBEdit

TDBEdit::TDBEdit(TComponent* AOwner) : TEdit(AOwner), FDataLink(New<TFieldDataLink>()) {
    // The box starts read-only, and EditingChange lifts this once the link is in edit state.
    TEdit::SetReadOnly(true);
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBEdit::DataChange);
    FDataLink->OnEditingChange = TNotifyEvent(this, &TDBEdit::EditingChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TDBEdit::UpdateData);
}

// The link's callbacks point to this control, so the link is freed while the control is still
// complete. The other controls do the same.
TDBEdit::~TDBEdit() { FDataLink.reset(); }

void TDBEdit::SetDataSource(TDataSource* Value) { FDataLink->SetDataSource(Value); }

void TDBEdit::DataChange(TObject*) {
    TField* f = FDataLink->Field();
    if (!f) {
        SetText(String());
        return;
    }
    // A limit of 0 means that none was set, and a text field then supplies its size. A limit other
    // than 0 is left as it is.
    if (MaxLength() == 0 && (f->DataType() == ftString || f->DataType() == ftWideString)) SetMaxLength(f->Size());
    // While the user is in the control the edit text shows; elsewhere the display text.
    SetText(FFocused && FDataLink->CanModify() ? f->Text() : f->DisplayText());
    // Showing a field's value is not an edit by the user, so the mark left by SetText is removed.
    SetModified(false);
}

void TDBEdit::EditingChange(TObject*) { TEdit::SetReadOnly(!FDataLink->Editing()); }

void TDBEdit::UpdateData(TObject*) { FDataLink->Field()->SetText(Text()); }

// The link is marked before the base class reacts, so code called from there already finds the
// change registered.
void TDBEdit::Change() {
    FDataLink->Modified();
    TEdit::Change();
}

// These keys change the text without arriving as a character in KeyPress. The base call goes
// first, so a key it sets to 0 does not start an edit.
void TDBEdit::KeyDown(Word& Key, TShiftState Shift) {
    TEdit::KeyDown(Key, Shift);
    if (Key == VK_DELETE || (Key == VK_INSERT && Shift.Contains(ssShift))) FDataLink->Edit();
}

// Edit() makes the box writable through EditingChange before the character takes effect.
// Characters the field does not accept are swallowed and start no edit. Codes below 32 skip that
// test: 8, 22 and 24 count as edits, and 27 drops the pending text and shows the field again.
void TDBEdit::KeyPress(Char& Key) {
    TEdit::KeyPress(Key);
    if (Key.isNull()) return;
    ushort k = Key.unicode();
    if (k >= 32 && FDataLink->Field() && !FDataLink->Field()->IsValidChar(Key)) {
        Key = Char();
        return;
    }
    if (k == 8 || k == 22 || k == 24 || k >= 32) {
        FDataLink->Edit();
    } else if (k == 27) {
        FDataLink->Reset();
        SelectAll();
        Key = Char();
    }
}

// FFocused has to change before Reset, because DataChange reads it to choose between edit text and
// display text.
void TDBEdit::SetFocused(bool Value) {
    if (FFocused == Value) return;
    FFocused = Value;
    FDataLink->Reset();
}

bool TDBEdit::HostEvent(QEvent* Event) {
    if (Event->type() == QEvent::FocusIn) {
        GuardedCall(this, [this] { SetFocused(true); });
    } else if (IsRealFocusOut(Event)) {
        // The write must come before SetFocused(false), whose Reset would replace the typed text
        // with the field's value. After a failed write FFocused stays true, so the text remains in
        // its edit form.
        if (UpdateRecordOnExit(this, FDataLink.get()))
            GuardedCall(this, [this] { SetFocused(false); });
        else
            SelectAll();
    }
    return TEdit::HostEvent(Event);
}

// ================================================================================================
// TDBText

TDBText::TDBText(TComponent* AOwner) : TLabel(AOwner), FDataLink(New<TFieldDataLink>()) {
    SetAutoSize(false);
    // Without this an "&" in the data would be taken as an accelerator mark instead of being
    // shown.
    SetShowAccelChar(false);
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBText::DataChange);
}

TDBText::~TDBText() { FDataLink.reset(); }

void TDBText::SetDataSource(TDataSource* Value) { FDataLink->SetDataSource(Value); }

// The text is read from the field at each call and not stored. The test for the link covers calls
// that come after the destructor has released it.
String TDBText::GetText() const {
    TField* f = FDataLink ? FDataLink->Field() : nullptr;
    return f ? f->DisplayText() : String();
}

// GetText supplies the new text by itself, so only the size and the painting need an update.
void TDBText::DataChange(TObject*) {
    if (AutoSize()) AdjustBounds();
    Invalidate();
}

// ================================================================================================
// TDBCheckBox

TDBCheckBox::TDBCheckBox(TComponent* AOwner) : TCheckBox(AOwner), FDataLink(New<TFieldDataLink>()) {
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBCheckBox::DataChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TDBCheckBox::UpdateData);
}

TDBCheckBox::~TDBCheckBox() { FDataLink.reset(); }

void TDBCheckBox::SetDataSource(TDataSource* Value) { FDataLink->SetDataSource(Value); }

void TDBCheckBox::SetValueChecked(const String& Value) {
    FValueCheck = Value;
    // The new list may give the current field value another state, so the box is worked out again.
    DataChange(nullptr);
}

void TDBCheckBox::SetValueUnchecked(const String& Value) {
    FValueUncheck = Value;
    DataChange(nullptr);
}

// Without a field the box is unchecked; a null field, or a text in neither list, gives the grayed
// state. A text found in both lists counts as checked, since that list is tried first.
TCheckBoxState TDBCheckBox::GetFieldState() const {
    TField* f = FDataLink->Field();
    if (!f) return cbUnchecked;
    if (f->IsNull()) return cbGrayed;
    if (f->DataType() == ftBoolean) return f->AsBoolean() ? cbChecked : cbUnchecked;
    String text = f->Text();
    if (ValueMatch(FValueCheck, text)) return cbChecked;
    if (ValueMatch(FValueUncheck, text)) return cbUnchecked;
    return cbGrayed;
}

// While FSyncing is above zero, Click takes the new state as coming from the dataset and asks for
// no edit. The count must also come down on an error, or later clicks by the user would never
// reach the field.
void TDBCheckBox::DataChange(TObject*) {
    ++FSyncing;
    try {
        SetState(GetFieldState());
    } catch (...) {
        --FSyncing;
        throw;
    }
    --FSyncing;
}

// FQuiet stops the clicks caused by the state changes below. With FSyncing set the edit part is
// skipped, yet the base Click still runs.
void TDBCheckBox::Click() {
    if (FQuiet) return;
    if (FSyncing == 0) {
        // The user (or code) changed the box: the dataset must take the change, or the box goes
        // back to the field's value. Going into edit state shows the record again, so the
        // choice is put back after it; neither step is a click of its own.
        TCheckBoxState chosen = State();
        ++FQuiet;
        bool editing = false;
        try {
            editing = FDataLink->Edit();
            if (editing) SetState(chosen);
            else DataChange(nullptr);
        } catch (...) {
            --FQuiet;
            throw;
        }
        --FQuiet;
        // The edit was refused: the box already shows the field's state again, and neither the
        // mark nor the base Click follows.
        if (!editing) return;
        FDataLink->Modified();
    }
    TCheckBox::Click();
}

// The reverse of GetFieldState: grayed writes null, and for text the first entry of the matching
// list is written, so "Yes;Y" stores "Yes". An empty list stores an empty text.
void TDBCheckBox::UpdateData(TObject*) {
    TField* f = FDataLink->Field();
    if (State() == cbGrayed) {
        f->Clear();
    } else if (f->DataType() == ftBoolean) {
        f->SetAsBoolean(Checked());
    } else {
        std::vector<String> values = ExtractFieldNames(Checked() ? FValueCheck : FValueUncheck);
        f->SetText(values.empty() ? String() : values.front());
    }
}

bool TDBCheckBox::HostEvent(QEvent* Event) {
    if (IsRealFocusOut(Event)) UpdateRecordOnExit(this, FDataLink.get());
    return TCheckBox::HostEvent(Event);
}

// ================================================================================================
// TDBComboBox

TDBComboBox::TDBComboBox(TComponent* AOwner) : TCustomComboBox(AOwner), FDataLink(New<TFieldDataLink>()) {
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBComboBox::DataChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TDBComboBox::UpdateData);
}

TDBComboBox::~TDBComboBox() { FDataLink.reset(); }

void TDBComboBox::SetDataSource(TDataSource* Value) { FDataLink->SetDataSource(Value); }

// Styles with a text part take any text. The others can only select an item, so a value that is
// not in the list leaves nothing selected. FSyncing keeps Change from treating this as typing.
void TDBComboBox::SetComboText(const String& Value) {
    ++FSyncing;
    try {
        if (Style() == csDropDown || Style() == csSimple)
            SetText(Value);
        else
            SetItemIndex(Value.isEmpty() ? -1 : Items()->IndexOf(Value));
    } catch (...) {
        --FSyncing;
        throw;
    }
    --FSyncing;
}

void TDBComboBox::DataChange(TObject*) {
    if (Style() == csSimple && DroppedDown()) return;
    TField* f = FDataLink->Field();
    SetComboText(f ? f->Text() : String());
}

void TDBComboBox::UpdateData(TObject*) { FDataLink->Field()->SetText(Text()); }

// Entering the edit state shows the record again and overwrites what was typed, so the text is
// saved first and put back. Modified() comes after Edit(), which clears the mark when the state
// changes.
void TDBComboBox::Change() {
    if (FSyncing) return;
    String typed = Text();
    if (!FDataLink->Editing()) {
        FDataLink->Edit();
        if (Text() != typed) SetComboText(typed);
    }
    TCustomComboBox::Change();
    FDataLink->Modified();
}

void TDBComboBox::Select() {
    // A pick from the list: the dataset must go into edit state, or the text goes back.
    int chosen = ItemIndex();
    if (!FDataLink->Edit()) {
        DataChange(nullptr);
        return;
    }
    // Going into edit state shows the record again: the choice is put back after it.
    if (ItemIndex() != chosen) {
        ++FSyncing;
        SetItemIndex(chosen);
        --FSyncing;
    }
    TCustomComboBox::Select();
    FDataLink->Modified();
}

// Up and Down would move the selection, so they are swallowed when the edit is refused. The other
// keys are passed on.
void TDBComboBox::KeyDown(Word& Key, TShiftState Shift) {
    TCustomComboBox::KeyDown(Key, Shift);
    if (Key == VK_BACK || Key == VK_DELETE || Key == VK_UP || Key == VK_DOWN ||
        (Key == VK_INSERT && Shift.Contains(ssShift))) {
        if (!FDataLink->Edit() && (Key == VK_UP || Key == VK_DOWN)) Key = 0;
    }
}

// Works like the edit box, except that no OnEditingChange handler makes this control read-only;
// the refused character itself has to be removed.
void TDBComboBox::KeyPress(Char& Key) {
    TCustomComboBox::KeyPress(Key);
    if (Key.isNull()) return;
    ushort k = Key.unicode();
    if (k >= 32 && FDataLink->Field() && !FDataLink->Field()->IsValidChar(Key)) {
        Key = Char();
        return;
    }
    if (k == 8 || k == 22 || k == 24 || k >= 32) {
        // Typing without an edit state is refused.
        if (!FDataLink->Edit()) Key = Char();
    } else if (k == 27) {
        FDataLink->Reset();
        SelectAll();
        Key = Char();
    }
}

bool TDBComboBox::HostEvent(QEvent* Event) {
    if (IsRealFocusOut(Event)) {
        // The written value stays in place on failure, and selecting it lets the user type over
        // it.
        if (!UpdateRecordOnExit(this, FDataLink.get())) SelectAll();
    }
    return TCustomComboBox::HostEvent(Event);
}

// ================================================================================================
// TDBLookupComboBox

class TDBLookupComboBox::TListSourceLink : public TDataLink {
public:
    // The combo box owns this link and frees it in its destructor, so the pointer remains valid
    // for the life of the link.
    explicit TListSourceLink(TDBLookupComboBox* AOwner) : FOwner(AOwner) {}
    ~TListSourceLink() override;

protected:
    // An opened, closed or rearranged dataset may bring other field objects, so the fields are
    // bound anew. A plain data change below only needs the rows read again.
    void ActiveChanged() override { FOwner->ListLinkActiveChanged(); }
    void LayoutChanged() override { FOwner->ListLinkActiveChanged(); }
    void DataSetChanged() override { FOwner->ListLinkDataChanged(); }
    // The list follows the dataset's records, not its cursor.
    void DataSetScrolled(int) override {}
    void RecordChanged(TField*) override {}

private:
    TDBLookupComboBox* FOwner;
};
TDBLookupComboBox::TListSourceLink::~TListSourceLink() = default;

TDBLookupComboBox::TDBLookupComboBox(TComponent* AOwner)
    : TCustomComboBox(AOwner), FDataLink(New<TFieldDataLink>()), FListLink(New<TListSourceLink>(this)) {
    SetStyle(csDropDownList);
    SetDropDownCount(7);
    // Starts as Null, so a first record with a null key counts as no change.
    FKeyValue = Null();
    FDataLink->SetControl(this);
    // There is no OnUpdateData handler: SelectKeyValue writes the key to the field at once, so
    // nothing is left pending.
    FDataLink->OnDataChange = TNotifyEvent(this, &TDBLookupComboBox::DataLinkDataChange);
}

TDBLookupComboBox::~TDBLookupComboBox() {
    FListLink.reset();
    FDataLink.reset();
}

void TDBLookupComboBox::SetDataSource(TDataSource* Value) {
    // LocateKey moves the list's cursor. With one source for both roles, showing a key would move
    // the very record being shown. SetListSource makes the same test from the other side.
    if (Value && Value == ListSource()) DatabaseError(QString::fromLatin1(DbConsts::SCircularDataLink), this);
    FDataLink->SetDataSource(Value);
}

TDataSource* TDBLookupComboBox::ListSource() const { return FListLink->DataSource(); }

void TDBLookupComboBox::SetListSource(TDataSource* Value) {
    if (Value && Value == DataSource()) DatabaseError(QString::fromLatin1(DbConsts::SCircularDataLink), this);
    FListLink->SetDataSource(Value);
}

void TDBLookupComboBox::SetKeyField(const String& Value) {
    if (FKeyFieldName == Value) return;
    FKeyFieldName = Value;
    UpdateListFields();
}

void TDBLookupComboBox::SetListField(const String& Value) {
    if (FListFieldName == Value) return;
    FListFieldName = Value;
    UpdateListFields();
}

void TDBLookupComboBox::SetListFieldIndex(int Value) {
    if (FListFieldIndex == Value) return;
    FListFieldIndex = Value;
    UpdateListFields();
}

void TDBLookupComboBox::ListLinkActiveChanged() { UpdateListFields(); }

// Binds the key and list fields, then rebuilds the list and the shown text. The state is cleared
// first, so an unknown field name leaves the list inactive and without old field pointers.
void TDBLookupComboBox::UpdateListFields() {
    FListActive = false;
    FKeyFieldObj = nullptr;
    FListFieldObj = nullptr;
    if (FListLink->Active() && !FKeyFieldName.isEmpty()) {
        TDataSet* ds = FListLink->DataSet();
        FKeyFieldObj = ds->FindField(FKeyFieldName);
        if (!FKeyFieldObj) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldNotFound), {FKeyFieldName}, this);
        std::vector<TField*> list;
        ds->GetFieldList(list, FListFieldName);
        // With no list field given, the keys themselves are shown.
        if (list.empty()) list.push_back(FKeyFieldObj);
        // An index outside the list falls back to the first field: with "Name;City", 1 shows City
        // and 5 shows Name.
        int i = FListFieldIndex >= 0 && FListFieldIndex < static_cast<int>(list.size()) ? FListFieldIndex : 0;
        FListFieldObj = list[static_cast<size_t>(i)];
        FListActive = true;
    }
    // The order matters: KeyValueChanged looks for the key's position in FKeys, which RefreshList
    // fills.
    RefreshList();
    KeyValueChanged();
}

// Copies each list record into two parallel rows: item i of the combo box belongs to FKeys[i], and
// selection by index relies on this. An inactive list is just emptied. FFilling shuts out the
// notifications that the walk itself causes.
void TDBLookupComboBox::RefreshList() {
    if (FFilling) return;
    // A list dataset that is being edited keeps its record: walking it would post the edit. The
    // list is read again when the dataset is browsing.
    if (FListActive && FListLink->DataSet()->State() != dsBrowse) return;
    FFilling = true;
    ++FSyncing;
    try {
        FKeys.clear();
        Items()->BeginUpdate();
        Items()->Clear();
        if (FListActive) {
            TDataSet* ds = FListLink->DataSet();
            // Other controls on the list dataset must not follow the walk. Each DisableControls
            // needs its EnableControls, also when reading fails.
            ds->DisableControls();
            try {
                TBookmark bm = ds->GetBookmark();
                ds->First();
                while (!ds->Eof()) {
                    Items()->Add(FListFieldObj->DisplayText());
                    FKeys.push_back(FKeyFieldObj->Value());
                    ds->Next();
                }
                // Puts the cursor back where it was, unless that record no longer exists.
                if (!bm.empty() && ds->BookmarkValid(bm)) ds->GotoBookmark(bm);
            } catch (...) {
                ds->EnableControls();
                throw;
            }
            // FFilling is still set at this point, so a notification released by this call does
            // not start another fill.
            ds->EnableControls();
        }
        Items()->EndUpdate();
    } catch (...) {
        Items()->EndUpdate();
        FFilling = false;
        --FSyncing;
        throw;
    }
    FFilling = false;
    --FSyncing;
    ShowItemIndex();
}

void TDBLookupComboBox::ListLinkDataChanged() {
    if (FFilling) return;
    RefreshList();
    // The shown text follows the list's new contents without moving its cursor.
    int i = IndexOfKey(FKeyValue);
    // A key that has left the list shows an empty text, but FKeyValue keeps it.
    FKeyText = i >= 0 ? Items()->Strings(i) : String();
}

void TDBLookupComboBox::DataLinkDataChange(TObject*) {
    TField* f = FDataLink->Field();
    // Without a field the key becomes Null, which clears the text and the selection.
    SetKeyValue(f ? f->Value() : Null());
}

Variant TDBLookupComboBox::ItemKey(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FKeys.size())) return Null();
    return FKeys[static_cast<size_t>(Index)];
}

// Returns the first match when keys repeat, and -1 for a Null or empty value, so a list record
// with a null key is never taken as selected.
int TDBLookupComboBox::IndexOfKey(const Variant& Value) const {
    if (VarIsNull(Value) || VarIsEmpty(Value)) return -1;
    for (size_t i = 0; i < FKeys.size(); ++i) {
        try {
            if (!VarIsNull(FKeys[i]) && FKeys[i] == Value) return static_cast<int>(i);
        } catch (const Exception&) {
            // A key of another kind (text against a number) is not this one.
        }
    }
    return -1;
}

// Brings the widget's selection in line with FKeyValue; an unknown key selects nothing. FSyncing
// makes Select ignore the change.
void TDBLookupComboBox::ShowItemIndex() {
    ++FSyncing;
    SetItemIndex(IndexOfKey(FKeyValue));
    --FSyncing;
}

// Moves the list dataset to the record with the current key, and KeyValueChanged reads the text
// from that record. A failing search counts as not found.
bool TDBLookupComboBox::LocateKey() {
    if (VarIsNull(FKeyValue) || VarIsEmpty(FKeyValue)) return false;
    bool wasFilling = FFilling;
    FFilling = true;  // the list does not rebuild for its own cursor move
    bool found = false;
    try {
        found = FListLink->DataSet()->Locate(FKeyFieldName, FKeyValue, {});
    } catch (const Exception&) {
        found = false;
    }
    // The earlier value is restored rather than false, so a caller that had set the flag stays
    // covered.
    FFilling = wasFilling;
    return found;
}

// The text comes from the list record just located, not from the copied items.
void TDBLookupComboBox::KeyValueChanged() {
    if (FListActive && LocateKey())
        FKeyText = FListFieldObj->DisplayText();
    else
        FKeyText = String();
    ShowItemIndex();
}

void TDBLookupComboBox::SetKeyValue(const Variant& Value) {
    // A key of another kind (text that is not a number against a number) is a different key,
    // not an error.
    bool same = false;
    try {
        same = VarSameValue(FKeyValue, Value);
    } catch (const EVariantError&) {
    }
    // An equal key ends here, so the list's cursor does not move and no change is reported.
    if (same) return;
    FKeyValue = Value;
    KeyValueChanged();
    TCustomComboBox::Change();
}

String TDBLookupComboBox::GetText() const { return FKeyText; }

// With a field, the key goes to the field first and comes back through DataLinkDataChange and
// SetKeyValue. Without one it is set directly.
void TDBLookupComboBox::SelectKeyValue(const Variant& Value) {
    if (TField* f = FDataLink->Field()) {
        if (!FReadOnly && FDataLink->Edit()) f->SetValue(Value);
    } else if (!FReadOnly) {
        SetKeyValue(Value);
    }
    // After a refused edit FKeyValue is still the old key, and this moves the widget's selection
    // back to it.
    ShowItemIndex();
    TControl::Click();
}

void TDBLookupComboBox::SelectItem(int Index) {
    if (!FListActive || Index < 0 || Index >= static_cast<int>(FKeys.size())) {
        ShowItemIndex();
        return;
    }
    // Taken as a copy, so the key stays valid whatever the steps below do to FKeys.
    Variant key = FKeys[static_cast<size_t>(Index)];
    if (!FReadOnly) {
        // The list dataset goes to the chosen record, also when its key is the one shown.
        bool wasFilling = FFilling;
        FFilling = true;
        try {
            TDataSet* ds = FListLink->DataSet();
            if (!ds->Locate(FKeyFieldName, key, {})) {
                // When the key cannot be located, the position is used instead, as the items were
                // filled in dataset order: index 3 moves three records on from the first.
                ds->First();
                ds->MoveBy(Index);
            }
        } catch (...) {
            FFilling = wasFilling;
            throw;
        }
        FFilling = wasFilling;
    }
    SelectKeyValue(key);
}

void TDBLookupComboBox::DropDown() {
    // The popup opens on the current key, whatever was selected in the widget before.
    ShowItemIndex();
    TCustomComboBox::DropDown();
}

void TDBLookupComboBox::FireCloseUp() {
    if (OnCloseUp) OnCloseUp(this);
}

void TDBLookupComboBox::CloseUp() {
    // The popup has closed. When it closed on a chosen item, the widget reports the choice right
    // after this (Select), and the choice is made before OnCloseUp, as the framework orders them;
    // when it closed without one, OnCloseUp follows from the event loop.
    if (FClosingByCode) return;
    FCloseUpPending = true;
    QWidget* w = HandleAllocated() ? Handle() : nullptr;
    // Without a widget there is no later Select to wait for, so the event fires now.
    if (!w) {
        FCloseUpPending = false;
        FireCloseUp();
        return;
    }
    // Qt drops the timer when the widget is destroyed. The test inside also makes sure that the
    // widget still belongs to this control, and that Select has not already cleared the flag and
    // fired OnCloseUp.
    QTimer::singleShot(0, w, [w, this] {
        THostLink* link = HostLink(w);
        if (!link || link->Control != this || !FCloseUpPending) return;
        GuardedCall(this, [this] {
            FCloseUpPending = false;
            ShowItemIndex();
            FireCloseUp();
        });
    });
}

// Closes the list from code, taking the highlighted item or going back to the current key. The
// highlighted row is read before closing, because it counts only while the popup is open;
// otherwise the selected item is used.
void TDBLookupComboBox::CloseUp(bool Accept) {
    int index = ItemIndex();
    if (HandleAllocated()) {
        auto* c = static_cast<QComboBox*>(Handle());
        if (DroppedDown() && c->view() && c->view()->currentIndex().isValid()) index = c->view()->currentIndex().row();
        if (DroppedDown()) {
            // Hiding the popup calls CloseUp(), which the flag turns away, so OnCloseUp fires
            // once, at the end of this method.
            FClosingByCode = true;
            try {
                SetDroppedDown(false);
            } catch (...) {
                FClosingByCode = false;
                throw;
            }
            FClosingByCode = false;
        }
    }
    // Cancels a notice still waiting in the timer, which would otherwise fire OnCloseUp a second
    // time.
    FCloseUpPending = false;
    if (Accept)
        SelectItem(index);
    else
        ShowItemIndex();
    FireCloseUp();
}

void TDBLookupComboBox::Select() {
    if (FSyncing) return;
    int index = ItemIndex();
    // A popup has just closed on this choice: clearing the flag disarms the timer, and OnCloseUp
    // follows the choice. With no popup involved only the choice is made.
    if (FCloseUpPending) {
        FCloseUpPending = false;
        SelectItem(index);
        FireCloseUp();
    } else {
        SelectItem(index);
    }
}

void TDBLookupComboBox::KeyDown(Word& Key, TShiftState Shift) {
    TCustomComboBox::KeyDown(Key, Shift);
    // These keys would move the selection in a read-only box, so they are swallowed after the base
    // class has handled them.
    if (FReadOnly && (Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT || Key == VK_HOME || Key == VK_END))
        Key = 0;
}

// The axis bar's values: the text a cell shows and the editor starts with, writing a value back,
// whether it may be changed, stepping to the next or previous value, check boxes and the clipboard.
#include "grid/axis/axisbardefvaluesvz.h"
#include "grid/axis/axisbarsvz.h"
#include "grid/axis/columndropdownboxvz.h"
#include "grid/axis/axisgridlinkvz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/axis/dbaxisgridvz.h"
#include "platform/gui/dialogs.h"
#include "grid/base/picturevz.h"
#include "grid/base/specrowvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/valueutilsvz.h"
#include "platform/db/datasource.h"
#include "platform/db/db.h"
#include "platform/db/fields.h"
#include "platform/gui/clipbrd.h"
#include "platform/gui/imaging.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

#include <cmath>

namespace {

bool IsBarNumericStepType(TFieldType T) {
    switch (T) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftSingle: return true;
    default: return false;
    }
}

// ftWord can be stepped but is not taken as a 0/1 check value: CheckboxState and SetCheckboxState
// send it down the key list path instead.
bool IsBarNumericCheckType(TFieldType T) { return T != ftWord && IsBarNumericStepType(T); }

// An OnSetText handler turns text into the field's value itself, so a blob field that has one can
// be edited as text.
bool FieldSetsTextItself(TField* F) { return static_cast<bool>(F->OnSetText); }

// The values of a ";"-separated list, each trimmed (as field-name lists are split).
QStringList SplitKeyItem(const String& Item) {
    QStringList parts = Item.split(u';');
    for (auto& p : parts) p = p.trimmed();
    return parts;
}


}  // namespace

// ---- texts -------------------------------------------------------------------------------------

bool TAxisBarVz::TextInKeyListItem(const String& Text, const String& Item) {
    // An item may hold several values for one key: "Y;Yes" matches "yes", since case is ignored.
    // An empty text matches only an empty item or one ending in a semicolon, such as "N;"; an
    // empty part in the middle, as in "A;;B", is skipped by the loop and matches nothing.
    if (Text.isEmpty() && Item.isEmpty()) return true;
    if (Text.isEmpty() && Item.endsWith(u';')) return true;
    for (const String& v : SplitKeyItem(Item))
        if (!v.isEmpty() && AnsiCompareText(v, Text) == 0) return true;
    return false;
}

int TAxisBarVz::KeyListIndexOf(const String& Text) {
    // -1 stands both for a bar without key list items and for a text that is not among them, so
    // callers test the index before using it.
    if (!HasKeyListItems()) return -1;
    return FKeyList->IndexOf(Text);
}

String FormatFieldText(TField* Field, const String& Format) {
    if (Format.isEmpty()) return Field->DisplayText();
    if (Field->IsNull()) return String();
    // Exact decimals: a decimal field's digits and a large integer's are formatted as they are.
    if (auto* f = dynamic_cast<TFMTBCDField*>(Field)) return FormatBcd(Format, f->AsBCD());
    if (auto* f = dynamic_cast<TBCDField*>(Field)) return FormatCurr(Format, f->AsCurrency());
    if (auto* f = dynamic_cast<TLargeintField*>(Field)) return FormatBcd(Format, IntegerToBcd(f->AsLargeInt()));
    // Tested after the decimal and large integer classes, so that their values never pass through
    // AsFloat, where long digits could be rounded.
    if (dynamic_cast<TNumericField*>(Field)) return FormatFloat(Format, Field->AsFloat());
    if (dynamic_cast<TDateTimeField*>(Field) || dynamic_cast<TSQLTimeStampField*>(Field))
        return FormatDateTime(Format, Field->AsDateTime());
    if (dynamic_cast<TAggregateField*>(Field)) {
        // By the kind of the aggregate's result.
        const Variant v = Field->AsVariant();
        if (VarIsNull(v) || VarIsEmpty(v)) return String();
        if (VarType(v) == varDate) return FormatDateTime(Format, VarToDateTime(v));
        if (VarIsNumeric(v)) return FormatFloat(Format, v.AsExtended());
    }
    return String();
}

// The sources are tried in a fixed order: lookup list, key list with its pick list, memo text,
// formatted field. An active lookup returns from its own branch, so the key list is not consulted
// for it. A ctKeyImageList bar without an active lookup shows no text.
String TAxisBarVz::DisplayText() {
    TDataSet* ds = GridDataSet();
    if (!ds || !ds->Active()) return String();
    TAxisGridDataLinkVz* l = Link();
    if (FLookupParams->Active() && l && l->Active()) {
        // The special row's text replaces the looked-up name when the keys equal the row's value,
        // or when the keys are null and ShowIfNotInKeyList is set.
        if (FDropDownSpecRow->Visible() &&
            (VarEqualsVz(FLookupParams->KeyValues(), FDropDownSpecRow->Value()) ||
             (FDropDownSpecRow->ShowIfNotInKeyList() && FLookupParams->KeyFieldsIsNull())))
            return FDropDownSpecRow->GetCellText(0);
        // A closed or freed list has no display field: the value of a lookup field then comes from
        // the field itself, and is formatted as the field formats it.
        TField* display = FLookupParams->LookupDisplayField();
        if (!display) display = GetField();
        const Variant v = FLookupParams->GetLookupValue();
        return display ? FormatFieldValueVz(v, display, FDisplayFormat) : VarToStr(v);
    }
    TField* f = GetField();
    if (f && GetBarType() != ctKeyImageList) {
        if (HasKeyListItems()) {
            // The two lists run in parallel: with keys "A" and "B" and names "Open" and "Closed",
            // a field text of "B" gives index 1 and shows "Closed". A text with no key shows the
            // string at FNotInKeyListIndex, or nothing if that index is outside the pick list.
            const int i = KeyListIndexOf(f->Text());
            if (i >= 0 && FPickList && i < FPickList->Count()) return FPickList->Strings(i);
            if (FPickList && FNotInKeyListIndex >= 0 && FNotInKeyListIndex < FPickList->Count())
                return FPickList->Strings(FNotInKeyListIndex);
            return String();
        }
        if (IsMemoFieldTypeVz(f->DataType()) && FGrid && FGrid->DrawMemoText()) return f->AsString();
        return FormatFieldText(f, FDisplayFormat);
    }
    return String();
}

String TAxisBarVz::EditText() {
    const TAxisBarVzType t = GetBarType();
    if (t == ctKeyImageList) return String();
    // Key list and lookup bars start the editor with the shown name, because what is typed there
    // names an item and not a key. A plain field starts with its unformatted text, put through the
    // edit mask if it has one, and FDisplayFormat plays no part.
    if (HasKeyListItems()) return DisplayText();
    TField* f = GetField();
    if (f && IsMemoFieldTypeVz(f->DataType()) && FGrid && FGrid->DrawMemoText()) return f->AsString();
    if (t == ctLookupField) return DisplayText();
    if (f) return f->EditMask().isEmpty() ? f->Text() : FormatMaskTextVz(f->EditMask(), f->Text());
    return String();
}

Variant TAxisBarVz::EditValue() {
    if (HasKeyListItems()) return Variant(DisplayText());
    TField* f = GetField();
    if (f && IsMemoFieldTypeVz(f->DataType()) && FGrid && FGrid->DrawMemoText()) return Variant(f->AsString());
    if (GetBarType() == ctLookupField) return Variant(DisplayText());
    // Where EditText would give a plain field's text, this gives its variant, so the type and a
    // null survive.
    if (f) return f->AsVariant();
    return Variant::Null();
}

void TAxisBarVz::PrepareEditText() {
    TAxisGridDataLinkVz* l = Link();
    // Nothing is prepared without a grid and an active link. Otherwise EditKeyValue is set first:
    // to the lookup's keys or the special row's value, to the field's text for a key list, or to
    // Null for a plain field. The text follows at the end, through GetColCellParams.
    if (!FGrid || !l || !l->Active()) return;
    String text;
    TField* f = GetField();
    if (FLookupParams->Active() && !FLookupParams->KeyFieldNames().isEmpty()) {
        const Variant keys = FLookupParams->KeyValues();
        bool special = FDropDownSpecRow->Visible() && VarEqualsVz(keys, FDropDownSpecRow->Value());
        if (!special && FDropDownSpecRow->Visible() && FDropDownSpecRow->ShowIfNotInKeyList()) {
            TDataSet* list = FLookupParams->LookupDataSet();
            // Keys that the list does not hold are treated as the special row, and so are keys
            // that cannot be looked up because the field or an open list is lacking. A successful
            // Locate also moves the list's current record.
            special = !f || !list || !list->Active() ||
                      !list->Locate(FLookupParams->LookupKeyFieldNames(), keys, TLocateOptions{loCaseInsensitive});
        }
        if (IAxisBarsEditingGridVz* e = EditingGrid()) e->EditKeyValue() = special ? FDropDownSpecRow->Value() : keys;
        text = DisplayText();
    } else if (f) {
        if (IAxisBarsEditingGridVz* e = EditingGrid()) e->EditKeyValue() = Variant::Null();
        if (!HasKeyListItems()) {
            if (IsMemoFieldTypeVz(f->DataType()) && FGrid->DrawMemoText()) {
                text = f->AsString();
                // Both steps are needed: line ends are first reduced to a bare line feed and then
                // widened. Widening alone would turn "a\r\nb" into "a\r\r\nb".
                text.replace(u"\r\n"_S, u"\n"_S);
                text.replace(u"\n"_S, u"\r\n"_S);
            } else text = f->Text();
        } else {
            if (IAxisBarsEditingGridVz* e = EditingGrid()) e->EditKeyValue() = Variant(f->Text());
            const int i = KeyListIndexOf(f->Text());
            text = i >= 0 && FPickList && i < FPickList->Count() ? FPickList->Strings(i) : String();
        }
    }
    // A params object of its own, not the shared one from CheckModifyParams, carries the text.
    // EditText is taken from FText after GetColCellParams has had the object.
    std::unique_ptr<TAxisColCellParamsVz> p(FGrid->CreateColCellParams());
    p->FText = text;
    p->FFont = FGrid->AxisGridCanvas() ? FGrid->AxisGridCanvas()->Font() : Font();
    GetColCellParams(true, p.get());
    if (IAxisBarsEditingGridVz* e = EditingGrid()) e->EditText() = p->FText;
}

String TAxisBarVz::GetActualEditMask() {
    TAxisGridDataLinkVz* l = Link();
    if (!l || !l->Active()) return String();
    // The bar's own mask wins over the field's, even for key list and lookup bars; the conditions
    // below only decide whether the field's mask may be used.
    if (!FEditMask.isEmpty()) return FEditMask;
    TField* f = GetField();
    // A lookup bar set up on its key field is typed a name of the list, which the key's mask
    // would refuse or mangle (a lookup field's own mask is that of the names it shows).
    const bool keyOfList = FLookupParams->Active() && !FLookupParams->LookupInDataField();
    if (f && !HasKeyListItems() && !keyOfList) return f->EditMask();
    return String();
}

int TAxisBarVz::GetImageIndex() {
    TField* f = GetField();
    TAxisGridDataLinkVz* l = Link();
    if (!f || !l || !l->Active()) return -1;
    int r = -1;
    if (HasKeyListItems()) r = KeyListIndexOf(f->Text());
    else if (HasPickListItems()) r = FPickList->IndexOf(f->Text());
    else if (!f->IsNull()) {
        switch (f->DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftWord: r = f->AsInteger(); break;
        case ftFloat:
        case ftSingle:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: {
            const double v = f->AsFloat();
            // Converting a double outside the range of int is undefined in C++, so such a value is
            // left at -1. Within the range the fraction is cut off: 2.7 gives image 2.
            if (v >= -2147483648.0 && v <= 2147483647.0) r = static_cast<int>(v);
            break;
        }
        default: break;
        }
    }
    // -1 means that no index was found, so a null field, an unlisted text and a stored value of -1
    // all end with FNotInKeyListIndex.
    return r == -1 ? FNotInKeyListIndex : r;
}

// ---- check boxes -------------------------------------------------------------------------------

TCheckBoxState TAxisBarVz::CheckboxState() {
    TField* f = GetField();
    TDataSet* ds = GridDataSet();
    if (!f || !ds || !ds->Active()) return cbUnchecked;
    if (f->DataType() == ftBoolean && !HasKeyListItems()) {
        if (f->IsNull()) return cbGrayed;
        return f->AsBoolean() ? cbChecked : cbUnchecked;
    }
    if (IsBarNumericCheckType(f->DataType()) && !HasKeyListItems()) {
        // A null number is gray, not unchecked. Of the others only exactly 1 is checked: 0, 2 and
        // 0.5 all show as unchecked.
        if (f->IsNull()) return cbGrayed;
        return f->AsFloat() == 1.0 ? cbChecked : cbUnchecked;
    }
    const String text = f->Text();
    // Item 0 holds the checked values and item 1 the unchecked ones. With "Y;1" and "N;0", a field
    // text of "1" is checked, "n" is unchecked and "X" is gray. With a single item, every text
    // that does not match it is gray.
    if (HasKeyListItems() && TextInKeyListItem(text, FKeyList->Strings(0))) return cbChecked;
    if (FKeyList && FKeyList->Count() >= 2) return TextInKeyListItem(text, FKeyList->Strings(1)) ? cbUnchecked : cbGrayed;
    return cbGrayed;
}

void TAxisBarVz::SetCheckboxState(TCheckBoxState Value) {
    TField* f = GetField();
    if (!f) return;
    if (Value == cbGrayed) {
        UpdateDataValues(String(), Variant::Null(), false);
        return;
    }
    if (f->DataType() == ftBoolean) {
        UpdateDataValues(String(), Variant(Value == cbChecked), false);
        return;
    }
    if (IsBarNumericCheckType(f->DataType()) && !HasKeyListItems()) {
        UpdateDataValues(String(), Variant(Value == cbChecked ? 1 : 0), false);
        return;
    }
    String item;
    // The first value of the item is the one written: with "Y;Yes" as item 0, checking the box
    // writes "Y", although reading accepts both. Without an item for the state, an empty text is
    // written.
    const int i = Value == cbChecked ? 0 : 1;
    if (FKeyList && i < FKeyList->Count()) item = FKeyList->Strings(i);
    const String first = SplitKeyItem(item).value(0);
    UpdateDataValues(first, Variant(first), true);
}

// ---- writing -----------------------------------------------------------------------------------

void TAxisBarVz::UpdateDataValues(const String& AText, const Variant& AValue, bool AUseText) {
    // Takes a text and a value together, with AUseText saying which one is written. OnUpdateData
    // sees local copies of all three first, may change them, and can set handled, which skips both
    // the write and the MRU list.
    if (!FGrid) return;
    TAxisGridDataLinkVz* l = Link();
    // Only the call that raises the link's flag lowers it again. A nested call finds it already up
    // and leaves it to the outer one.
    const bool guard = l && !l->InUpdateData();
    if (guard) l->SetInUpdateData(true);
    // The handler may take the bar away (the columns rebuilt) or free the grid with it: the value
    // is then written nowhere, and the link, if its grid stays, is let go.
    const std::shared_ptr<bool> alive = FAlive;
    TComponent* host = FGrid->AxisGridComponent();
    const TWeakRef<TComponent> hostRef(host);
    // The link goes with the grid: let go only while the grid stays.
    const auto release = [&] {
        if (guard && (!host || hostRef)) l->SetInUpdateData(false);
    };
    try {
        String text = AText;
        Variant value = AValue;
        bool useText = AUseText;
        bool handled = false;
        if (OnUpdateData) OnUpdateData(this, text, value, useText, handled);
        // alive is a local copy of the shared flag, so it can be read after the bar is gone. No
        // member may be touched between the handler and this test.
        if (!*alive) {
            release();
            return;
        }
        TField* f = GetField();
        if (!handled && (f || FLookupParams->Active())) {
            if (!useText) {
                // Null clears every key field, however many the lookup has.
                if (FLookupParams->Active()) SetDataSetFieldValuesVz(GridDataSet(), FLookupParams->KeyFieldNames(), value);
                else f->SetAsVariant(value);
            } else if (f && IsMemoFieldTypeVz(f->DataType()) && FGrid->DrawMemoText()) f->SetAsString(text);
            else if (f) f->SetText(text);
            // The field's handlers (its text, validation or change, or a post they start) may have
            // taken the bar or the grid away: the text then goes into no MRU list.
            if (!*alive) {
                release();
                return;
            }
            // Comes after the write, so a text that the field refused with an exception is not
            // remembered. Steps made with no in-place editor showing add nothing either.
            if (FMRUList->AutoAdd() && FMRUList->Active() && EditingGrid() && EditingGrid()->InplaceEditorShowing())
                FMRUList->Add(text);
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

bool TAxisBarVz::FieldValueIsModifiable(TField* F) {
    if (!F->CanModify()) return false;
    // A blob can be modified as text only if its handler takes the text, or if it is a memo and
    // the grid draws memo text.
    if (F->IsBlob() && !FieldSetsTextItself(F))
        return IsMemoFieldTypeVz(F->DataType()) && FGrid && FGrid->DrawMemoText();
    return true;
}

TAxisColCellParamsVz* TAxisBarVz::CheckModifyParams() {
    // One object is made on first use and then shared by CheckCanModify, SetNextFieldValue and the
    // link tests. Each of them overwrites it, so its contents must not be kept across a call to
    // another. The grid makes it when there is one.
    if (!FCheckModifyColCellParamsVz && FGrid) FCheckModifyColCellParamsVz.reset(FGrid->CreateColCellParams());
    if (!FCheckModifyColCellParamsVz) FCheckModifyColCellParamsVz = std::make_unique<TAxisColCellParamsVz>();
    return FCheckModifyColCellParamsVz.get();
}

bool TAxisBarVz::CheckCanModify(bool TryEdit, bool AsText) {
    TAxisGridDataLinkVz* l = Link();
    // A bar without a grid passes this first test; with a grid, the grid and its active link must
    // both allow writing.
    bool r = !FGrid || (!FGrid->AxisGridReadOnly() && l && l->Active() && !l->ReadOnly());
    r = r && !ReadOnly();
    if (r) {
        TField* tested = nullptr;
        if (FLookupParams->Active()) {
            std::vector<TField*> keys = FLookupParams->KeyFields();
            // A lookup bar writes its key fields, so all of them must be modifiable, and having
            // none means read-only. Once that holds, the first key stands for the rest in the test
            // below.
            if (keys.empty()) r = false;
            for (TField* k : keys)
                if (!k->CanModify()) r = false;
            if (r) tested = keys.front();
        } else tested = GetField();
        if (!tested) r = false;
        if (r) r = (AsText ? FieldValueIsModifiable(tested) : tested->CanModify()) && (!FGrid || FGrid->OperationsAllowEdit());
    }
    TAxisColCellParamsVz* p = CheckModifyParams();
    FillColCellParams(p);
    // FillColCellParams has just set FReadOnly from ReadOnly() alone, so the full result is put in
    // after it. The answer is read back once GetColCellParams has had the object.
    p->FReadOnly = !r;
    GetColCellParams(true, p);
    r = !p->FReadOnly;
    if (TryEdit && r && l) {
        // An edit handler may take the bar away or free the grid with its link: nothing is then
        // to be modified here.
        const std::shared_ptr<bool> alive = FAlive;
        l->Edit();
        if (!*alive) return false;
        // Edit() may return without the data set having entered edit mode, so the link is asked
        // again and marked modified only if it did.
        r = l->Editing();
        if (r) l->SetModified();
    }
    return r;
}

bool TAxisBarVz::CanEditAcceptKey(Char Key) {
    TField* f = GetField();
    // With no field there is nothing to check a character against; typing then makes sense only if
    // an OnUpdateData handler can take the text.
    if (!f) return static_cast<bool>(OnUpdateData);
    // What is typed here is a name from the pick list, so the field's own character rules do not
    // apply: a numeric key may well have a name made of letters.
    if (HasKeyListItems()) return true;
    return f->IsValidChar(Key);
}

String TAxisBarVz::GetAcceptableEditText(const String& InputEditText) {
    String r;
    for (QChar c : InputEditText)
        if (CanEditAcceptKey(c)) r += c;
    return r;
}

bool TAxisBarVz::CanEditCell() {
    TAxisGridDataLinkVz* l = Link();
    if (!FVisible || ReadOnly() || !l || !l->Active()) return false;
    if (FLookupParams->Active()) return true;
    TField* f = GetField();
    if (!f || f->FieldKind() == fkCalculated || f->ReadOnly()) return false;
    if (f->FieldKind() == fkLookup) {
        TDataSet* ds = f->DataSet();
        if (!ds) return false;
        std::vector<TField*> keys;
        ds->GetFieldList(keys, f->KeyFields());
        // One writable key field is enough to open the editor, while CheckCanModify asks more of
        // an active lookup and wants every key modifiable. With no key fields the flag stays true
        // and the cell cannot be edited.
        bool allReadOnly = true;
        for (TField* k : keys)
            if (!k->ReadOnly()) allReadOnly = false;
        return !allReadOnly;
    }
    return true;
}

void TAxisBarVz::CheckDataIsReadOnly(bool& IsReadOnly) {
    IsReadOnly = !CanModify(false);
    if (IsReadOnly) return;
    TAxisGridDataLinkVz* l = Link();
    // A bar that could be modified still counts as read-only while the data set is browsing and
    // its source does not start edits by itself.
    if (l && !l->Editing() && l->DataSource() && !l->DataSource()->AutoEdit()) IsReadOnly = true;
}

// ---- stepping ----------------------------------------------------------------------------------

void TAxisBarVz::SetNextFieldValue(Extended AIncrement) {
    // Only an increment of exactly 1 steps forward through lists and lookups; any other value, 2
    // or 0.5 included, steps back. The size of the increment matters only for image indexes and
    // numbers.
    const bool next = AIncrement == 1.0L;
    TAxisGridDataLinkVz* l = Link();
    if (FGrid && (FGrid->AxisGridReadOnly() || !l || !l->Active() || l->ReadOnly())) return;
    if (ReadOnly()) return;
    TField* f = GetField();
    if (!f) return;
    TField* tested = f;
    TDataSet* ds = GridDataSet();
    if (f->FieldKind() == fkLookup) {
        if (f->KeyFields().isEmpty() || !ds) return;
        std::vector<TField*> keys;
        ds->GetFieldList(keys, f->KeyFields());
        if (keys.empty()) return;
        for (TField* k : keys)
            if (!k->CanModify()) return;
        // A lookup field is changed through its keys, so the first key stands in for it in the
        // tests below, after all the keys have been found modifiable.
        tested = keys.front();
    }
    if (!tested->CanModify() || (tested->IsBlob() && !FieldSetsTextItself(tested))) return;
    if (FGrid && !FGrid->OperationsAllowEdit()) return;
    TAxisColCellParamsVz* p = CheckModifyParams();
    p->FReadOnly = !CanModify(false);
    GetColCellParams(true, p);
    if (p->FReadOnly) return;
    // The test at the top looks at the link only when there is a grid, so a bar without one can
    // arrive here with a null link.
    if (!l) return;
    // A step that fails leaves the record as it was before the step put it in edit mode, and the
    // link with nothing pending that the record's post would write.
    TBarWriteScopeVz scope(ds, l, FGrid ? FGrid->AxisGridComponent() : nullptr);
    // An edit handler may take the bar away or free the grid with its link: the step ends there.
    const std::shared_ptr<bool> alive = FAlive;
    l->Edit();
    if (!*alive || !l->Editing()) return;
    l->SetModified();

    IAxisBarsEditingGridVz* editing = EditingGrid();
    // This text, taken from the open editor if there is one, goes along with the key list, lookup
    // and number steps. They pass AUseText as false, so it serves OnUpdateData and the MRU list
    // unless the handler turns the flag.
    const String current = editing && editing->InplaceEditorShowing() ? editing->InplaceEditorText() : f->Text();
    try {
        switch (GetBarType()) {
        case ctCheckboxes: SetCheckboxState(CheckboxState() == cbChecked ? cbUnchecked : cbChecked); return;
        case ctKeyPickList:
        case ctKeyImageList: {
            const int b = KeyListIndexOf(f->Text());
            if (!HasKeyListItems()) {
                // Without key list items the field holds the image index itself, and the step
                // wraps around. With 5 images, 4 plus 1 gives 5 and becomes 0, while 0 minus 1
                // becomes 4. A null field starts at 0 in either direction.
                Extended c = f->IsNull() ? 0 : std::trunc(static_cast<Extended>(f->AsInteger()) + AIncrement);
                const int n = FImageList ? FImageList->Count() : 0;
                if (n <= 0) return;
                if (c >= n) c = 0;
                if (c < 0) c = n - 1;
                UpdateDataValues(String(), Variant(static_cast<int>(c)), false);
                return;
            }
            const int last = FKeyList->Count() - 1;
            int i;
            // With 3 keys, stepping forward from index 2 gives 0 and stepping back from 0 gives 2.
            // A text that is not in the list enters at the first key going forward and at the last
            // going back.
            if (next) i = b < 0 || b == last ? 0 : b + 1;
            else i = b < 0 || b == 0 ? last : b - 1;
            UpdateDataValues(current, Variant(FKeyList->Strings(i)), false);
            return;
        }
        case ctPickList: {
            const int b = FPickList->IndexOf(f->Text());
            const int last = FPickList->Count() - 1;
            int i;
            if (next) i = b < 0 || b == last ? 0 : b + 1;
            else i = b < 0 || b == 0 ? last : b - 1;
            // The wrap-around goes the same road as typing: OnUpdateData and the MRU list.
            UpdateDataValues(FPickList->Strings(i), Variant(FPickList->Strings(i)), true);
            return;
        }
        case ctLookupField: {
            TDataSet* list = f->FieldKind() == fkLookup ? f->LookupDataSet() : FLookupParams->LookupDataSet();
            const String keyNames = f->FieldKind() == fkLookup ? f->KeyFields() : FLookupParams->KeyFieldNames();
            const String listKeys = f->FieldKind() == fkLookup ? f->LookupKeyFields() : FLookupParams->LookupKeyFieldNames();
            // an empty list has no record to step to: the key stays as it is
            if (!list || !list->Active() || list->IsEmpty() || !ds) return;
            // The step moves the list data set's own current record, and the new keys are read
            // from there. A null key, or keys the list does not hold, start at the first record in
            // either direction.
            if (tested->IsNull()) list->First();
            else if (!list->Locate(listKeys, ds->FieldValues(keyNames), TLocateOptions()))
                list->First();
            else if (next) {
                list->Next();
                // Eof is set when Next finds no further record, so moving on from the last record
                // lands on the first. Prior and Bof do the same the other way round.
                if (list->Eof()) list->First();
            } else {
                list->Prior();
                if (list->Bof()) list->Last();
            }
            UpdateDataValues(current, list->FieldValues(listKeys), false);
            return;
        }
        default: break;
        }
        if (IsBarNumericStepType(f->DataType())) {
            // A null field takes the negated increment as its base, so the first step gives 0
            // whatever the increment: with 5 it is -5 + 5.
            Variant base = f->IsNull() ? Variant(-static_cast<double>(AIncrement)) : f->AsVariant();
            Variant value = base + Variant(static_cast<double>(AIncrement));
            UpdateDataValues(current, value, false);
        }
    } catch (...) {
        scope.TakeBack();
        throw;
    }
}

// ---- clipboard and lists ----------------------------------------------------------------------

void TAxisBarVz::ClearValue() {
    TField* f = GetField();
    if (!f) return;
    // The scope is set up before CanModify(true) can start an edit, so that TakeBack has the
    // earlier state to return to when the clearing throws.
    TBarWriteScopeVz scope(GridDataSet(), Link(), FGrid ? FGrid->AxisGridComponent() : nullptr);
    if (!CanModify(true)) return;
    try {
        // A lookup bar shows a name for its key: clearing it clears every key field (a lookup
        // field has no value of its own to clear).
        if (FLookupParams->Active()) {
            if (TDataSet* ds = GridDataSet()) SetDataSetFieldValuesVz(ds, FLookupParams->KeyFieldNames(), Variant::Null());
            return;
        }
        f->Clear();
    } catch (...) {
        scope.TakeBack();
        throw;
    }
}

void TAxisBarVz::CopyValueToClipboard() {
    TField* f = GetField();
    if (GetBarType() == ctGraphicData && f) {
        TOwned<TPicture> picture = NewOwned<TPicture>();
        AssignPictureFromFieldVz(f, picture.get());
        // A field without a graphic leaves the clipboard as it was.
        if (picture->Graphic()) Clipboard()->Assign(picture.get());
        return;
    }
    Clipboard()->SetAsText(EditText());
}

void TAxisBarVz::CutValueToClipboard() {
    // The copy has to come first, since it reads the value that ClearValue then removes.
    CopyValueToClipboard();
    ClearValue();
}

void TAxisBarVz::PasteValueFromClipboard() {
    TField* f = GetField();
    if (!f) return;
    TBarWriteScopeVz scope(GridDataSet(), Link(), FGrid ? FGrid->AxisGridComponent() : nullptr);
    try {
        PasteClipboardInto(f);
    } catch (...) {
        scope.TakeBack();
        throw;
    }
}

void TAxisBarVz::PasteClipboardInto(TField* f) {
    if (GetBarType() == ctGraphicData) {
        // The format is tested first, so a clipboard without a bitmap does not start an edit.
        if (!Clipboard()->HasFormat(CF_BITMAP) || !CanModifyValue(true)) return;
        TOwned<TPicture> picture = NewOwned<TPicture>();
        picture->Assign(Clipboard());
        AssignGraphicToFieldVz(picture->Graphic(), f);
        return;
    }
    // a clipboard without text (a picture alone) leaves the value and the record as they are
    if (!Clipboard()->HasFormat(CF_UNICODETEXT)) return;
    const String text = Clipboard()->AsText();
    // A bar that shows a text for a key takes the pasted text as typing does: the key of the item
    // or list record showing it is written; a text that names none is refused and the key stays.
    switch (GetBarType()) {
    case ctKeyPickList: {
        const int i = LocatePickList(text, false);
        // The pick list may be longer than the key list, so the index is checked against the keys
        // as well. CanModify(true) comes last: a text that names no item must not put the record
        // in edit mode.
        if (i < 0 || i >= FKeyList->Count() || !CanModify(true)) return;
        UpdateDataValues(text, Variant(FKeyList->Strings(i)), false);
        return;
    }
    case ctLookupField: {
        Variant keys;
        if (!FLookupParams->LocateDisplayText(text, keys) || !CanModify(true)) return;
        UpdateDataValues(text, keys, false);
        return;
    }
    default: break;
    }
    if (!CanModify(true)) return;
    f->SetAsString(text);
}

void TAxisBarVz::LoadFromFileDialog() {
    TField* f = GetField();
    if (!f || GetBarType() != ctGraphicData) return;
    TOwned<TOpenPictureDialog> dialog = NewOwned<TOpenPictureDialog>(nullptr);
    dialog->SetTitle(u"Load Picture"_S);
    const TModalEditRecordVz record(FGrid ? FGrid->AxisGridComponent() : nullptr, this, f);
    // The dialog runs a message loop in which the record may move or the bar may go away. record
    // was taken before it opened, and StillCurrent() has to agree before any member is used again;
    // the write scope is therefore made only afterwards.
    if (!dialog->Execute() || !record.StillCurrent()) return;
    TBarWriteScopeVz scope(GridDataSet(), Link(), FGrid ? FGrid->AxisGridComponent() : nullptr);
    if (!CanModifyValue(true)) return;
    try {
        TOwned<TPicture> picture = NewOwned<TPicture>();
        picture->LoadFromFile(dialog->FileName());
        AssignGraphicToFieldVz(picture->Graphic(), f);
    } catch (...) {
        scope.TakeBack();
        throw;
    }
}

void TAxisBarVz::SaveToFileDialog() {
    TField* f = GetField();
    if (!f || f->IsNull() || GetBarType() != ctGraphicData) return;
    TOwned<TPicture> picture = NewOwned<TPicture>();
    // The picture is read before the dialog opens, so saving does not depend on what happens to
    // the field or the record in the meantime.
    AssignPictureFromFieldVz(f, picture.get());
    if (!picture->Graphic()) return;
    TOwned<TSavePictureDialog> dialog = NewOwned<TSavePictureDialog>(nullptr);
    if (dialog->Execute()) picture->SaveToFile(dialog->FileName());
}

TOwned<TPicture> TAxisBarVz::GetPictureFromBlobField() {
    auto* grid = FGrid ? dynamic_cast<TCustomDBAxisGridVz*>(FGrid->AxisGridComponent()) : nullptr;
    // Only a TCustomDBAxisGridVz can load the picture; with any other host, or with no grid, the
    // result is empty.
    return grid ? grid->LoadPictureFromBlobField(this) : TOwned<TPicture>();
}

int TAxisBarVz::LocatePickList(const String& Str, bool PartialKey) {
    if (!HasPickListItems()) return -1;
    TLocateOptions opts;
    if (PartialKey) opts.Include(loPartialKey);
    int i = LocateInStringsVz(FPickList, Str, opts);
    // The exact search runs first, so with both "ABC" and "abc" in the list the spelling with
    // matching case wins. Case is ignored only when that finds nothing and the bar allows it.
    if (i < 0 && FCaseInsensitiveTextSearch) {
        opts.Include(loCaseInsensitive);
        i = LocateInStringsVz(FPickList, Str, opts);
    }
    return i;
}

void TAxisBarVz::DefaultDropDownBoxApplyTextFilter(TDataSet* DataSet, const String& FieldName,
                                                   TListSearchFilterTypeVz Operation, const String& FilterText) {
    if (!DataSet) return;
    if (FilterText.isEmpty()) {
        // An empty search text removes the condition but leaves the filter options and the
        // Filtered setting as they are.
        DataSet->SetFilter(String());
        return;
    }
    TFilterOptions opts = DataSet->FilterOptions();
    if (FCaseInsensitiveTextSearch) opts.Include(foCaseInsensitive);
    else opts.Exclude(foCaseInsensitive);
    DataSet->SetFilterOptions(opts);
    const String w = FDropDownBox->GetLikeWildcardForSeveralCharacters();
    String quoted = FilterText;
    // A quote inside the text would end the literal, so it is doubled. With % as the wildcard, O'B
    // on field Name gives [Name] like 'O''B%', and a "contains" search puts another % in front of
    // the text.
    quoted.replace(u"'"_S, u"''"_S);
    const String p = Operation == lsftContainsVz ? w : String();
    DataSet->SetFilter(u"["_S + FieldName + u"] like '"_S + p + quoted + w + u"'"_S);
    DataSet->SetFiltered(true);
}

String TAxisBarVz::GetDropDownBoxListField() {
    if (GetBarType() != ctDataList) return FLookupParams->LookupDisplayFieldName();
    const String own = FDropDownBox->GetActualListField();
    if (!own.isEmpty()) return own;
    TDataSet* list = ListDataSet();
    if (!list || list->FieldCount() == 0) return String();
    // With no list field of the box's own, the list's field of the same name as the bar's is used,
    // and failing that the list's first field.
    if (list->FindField(FieldName())) return FieldName();
    return list->Fields()->Fields(0)->FieldName();
}

// ---- cell parameters ---------------------------------------------------------------------------

void TAxisBarVz::FillColCellParams(TAxisColCellParamsVz* Params) {
    // Both stay at -1 for a bar without a grid.
    int col = -1, row = -1;
    if (FGrid) FGrid->GetAxisBarCell(this, col, row);
    Params->FCol = col;
    Params->FRow = row;
    Params->FState = TGridDrawState();
    TFont* font = FGrid ? FGrid->DummyFont() : nullptr;
    if (font) {
        // The bar's font is copied into the grid's scratch font, so that a style set on the
        // params, such as the underline in GetColCellParams, does not reach the bar's own font.
        // The scratch font is shared, so it holds only until the next fill.
        font->Assign(Font());
        Params->FFont = font;
    } else Params->FFont = Font();
    Params->FBackground = Color();
    Params->FAlignment = Alignment();
    Params->FImageIndex = GetImageIndex();
    Params->FText = DisplayText();
    Params->FCheckboxState = CheckboxState();
    Params->FReadOnly = ReadOnly();
    Params->FTextEditing = TextEditing();
    Params->FBlankCell = false;
    Params->FTextIsLink = FCellDataIsLink;
    Params->FImageIsLink = FCellDataIsLink;
    Params->FAxisBarIndex = Index();
}

void TAxisBarVz::GetColCellParams(bool, TAxisColCellParamsVz* Params) {
    IAxisBarsEditingGridVz* editing = EditingGrid();
    if (!editing || !Params->FFont) return;
    const TGridCoord hot = editing->AxisGridHotTrackCell();
    // Adds the underline when this cell is the hot-tracked one and its text is a link. FCol and
    // FRow must be filled in beforehand, and FFont is changed in place.
    if (hot.X == Params->FCol && hot.Y == Params->FRow && editing->IsHotTrackTextLink()) {
        TFontStyles st = Params->FFont->Style();
        st.Include(fsUnderline);
        Params->FFont->SetStyle(st);
    }
}

bool TAxisBarVz::GetCellDataIsLink() {
    if (!FGrid) return FCellDataIsLink;
    // FillColCellParams puts FCellDataIsLink into the params, and the answer is read back after
    // GetColCellParams, so the result can differ from one cell to another. Without a grid the
    // bar's own setting is the answer.
    TAxisColCellParamsVz* p = CheckModifyParams();
    FillColCellParams(p);
    GetColCellParams(false, p);
    return p->FTextIsLink;
}

bool TAxisBarVz::GetCellImageIsLink() {
    if (!FGrid) return FCellDataIsLink;
    TAxisColCellParamsVz* p = CheckModifyParams();
    FillColCellParams(p);
    GetColCellParams(false, p);
    return p->FImageIsLink;
}

void TAxisBarVz::GetFieldValue(Variant& V) {
    TField* f = GetField();
    V = f ? f->AsVariant() : Variant::Null();
}

// The value is written as text, so the variant's type is lost on the way, and a null arrives as
// whatever VarToStr makes of it.
void TAxisBarVz::SetFieldValue(const Variant& V) { SetValueAsText(VarToStr(V)); }

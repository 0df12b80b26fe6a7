/*
 * Implements dataset fields, their conversions between types, the blob stream, the field list and
 * the collections of field and index definitions. A typed setter hands its value to the virtual
 * NativeValue, which converts and checks it, and SetData passes the result to the dataset; typed
 * getters fetch a variant through GetData and convert it back. The record's values live in the
 * dataset, and a field holds only the one being validated and its cached lookup list.
 * TFieldDef::CreateField makes a field from a definition and attaches it last, through SetDataSet,
 * which needs an inactive dataset.
 */
#include "platform/db/fields.h"

#include "platform/db/db.h"
#include "platform/rtl/apphooks.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/sysutils.h"

#include <QFile>
#include <algorithm>
#include <cmath>

namespace {
// Indexed directly by the type's value, so the order must follow TFieldType, with one entry for
// each value below FieldTypeCount. The names also show up in the text of binary and blob fields,
// such as "(Memo)".
const char* const TypeNames[] = {
    "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD",
    "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic",
    "FmtMemo", "ParadoxOle", "dBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString",
    "Largeint", "ADT", "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant",
    "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd", "FixedWideChar", "WideMemo",
    "OraTimeStamp", "OraInterval", "LongWord", "Shortint", "Byte", "Extended", "Connection",
    "Params", "Stream", "TimeStampOffset", "Object", "Single"};

String S(const char* s) { return QString::fromLatin1(s); }

}  // namespace

String FieldTypeName(TFieldType Type) {
    // A value outside the table comes back as its number in digits, so an error text can still be
    // built for a type that is not known here.
    if (Type < 0 || Type >= FieldTypeCount) return IntToStr(static_cast<int>(Type));
    return S(TypeNames[Type]);
}

// TBlobField relies on this map as well: a blob type that maps to varUString is stored as text,
// the others as a byte array. Note that ftCurrency maps to a double, while ftBCD is the type
// carried as Currency.
TVarType FieldTypeVarMap(TFieldType Type) {
    switch (Type) {
        case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftGuid:
        case ftMemo: case ftWideMemo: case ftFmtMemo: case ftOraClob:
            return varUString;
        case ftSmallint: return varSmallint;
        case ftInteger: case ftAutoInc: return varInteger;
        case ftWord: return varWord;
        case ftLongWord: return varLongWord;
        case ftShortint: return varShortInt;
        case ftByte: return varByte;
        case ftLargeint: return varInt64;
        case ftBoolean: return varBoolean;
        case ftFloat: case ftCurrency: case ftExtended: case ftSingle: return varDouble;
        case ftBCD: return varCurrency;
        case ftFMTBcd: return varFMTBcd;
        case ftDate: case ftTime: case ftDateTime: return varDate;
        case ftTimeStamp: return varSQLTimeStamp;
        case ftTimeStampOffset: return varSQLTimeStampOffset;
        case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftTypedBinary:
        case ftParadoxOle: case ftDBaseOle: case ftOraBlob:
            return varArray | varByte;
        default:
            return varVariant;
    }
}

// Overlaps with IsBlobFieldType: the memo types and ftOraClob are both text and blob, so a caller
// that treats the two groups differently has to decide which test comes first.
bool IsStringFieldType(TFieldType Type) {
    switch (Type) {
        case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: case ftMemo:
        case ftFmtMemo: case ftWideMemo: case ftOraClob: case ftGuid:
            return true;
        default:
            return false;
    }
}

bool IsBlobFieldType(TFieldType Type) {
    // The range test depends on the order of the enumeration: by the order of TypeNames it covers
    // ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle and ftTypedBinary. The other
    // three stand further down and are named one by one.
    return (Type >= ftBlob && Type <= ftTypedBinary) || Type == ftOraBlob || Type == ftOraClob || Type == ftWideMemo;
}

// ---- TLookupList -------------------------------------------------------------------------------

void TLookupList::Add(const Variant& AKey, const Variant& AValue) { FList.emplace_back(AKey, AValue); }
void TLookupList::Clear() { FList.clear(); }

// Searches from the front, so the first of several entries with an equal key wins. Null comes back
// for a nullish key, for a key that is not in the list and for an entry whose value is Null; the
// caller cannot tell these apart.
Variant TLookupList::ValueOfKey(const Variant& AKey) const {
    if (VarIsNullish(AKey)) return Null();
    for (auto& [k, v] : FList) {
        // Comparing variants of types that do not convert into each other can raise. Such an entry
        // counts as no match and the search goes on with the next one.
        try {
            if (VarIsArray(AKey) || VarIsArray(k)) {
                // Keys made of several fields are arrays and match when their upper bounds agree
                // and the elements are equal pair by pair: (1, "A") against (1, "B") fails at the
                // second element. An array never matches a single value.
                if (VarIsArray(AKey) && VarIsArray(k) && VarArrayHighBound(AKey, 1) == VarArrayHighBound(k, 1)) {
                    bool same = true;
                    for (int i = VarArrayLowBound(AKey, 1); i <= VarArrayHighBound(AKey, 1) && same; ++i)
                        same = AKey.GetElement(i) == k.GetElement(i);
                    if (same) return v;
                }
            } else if (k == AKey) {
                return v;
            }
        } catch (const Exception&) {
        }
    }
    return Null();
}

// ---- TField ------------------------------------------------------------------------------------

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

TField::~TField() = default;

// Takes a field that is freed on its own out of its dataset. When csDestroying is already set the
// list is not touched here.
void TField::BeforeDestruction() {
    if (!FComponentState.Contains(csDestroying)) {
        if (FDataSet) {
            TDataSet* ds = FDataSet;
            // Cleared before the list changes, so that code called from Remove or FieldListChanged
            // already finds the field detached.
            FDataSet = nullptr;
            ds->Fields()->Remove(this);
            if (!ds->ComponentState().Contains(csDestroying)) ds->FieldListChanged();
        }
    }
    inherited::BeforeDestruction();
}

void TField::CheckInactive() const {
    if (FDataSet) FDataSet->CheckInactive();
}

// Moves the field from one dataset to another, or detaches it with null. Both datasets must be
// inactive. The checks come before the first change, so an active dataset or a duplicate name
// raises with the field still where it was.
void TField::SetDataSet(TDataSet* ADataSet) {
    if (ADataSet == FDataSet) return;
    if (FDataSet) FDataSet->CheckInactive();
    if (ADataSet) {
        ADataSet->CheckInactive();
        if (!FFieldName.isEmpty() && ADataSet->FindField(FFieldName))
            DatabaseErrorFmt(S(DbConsts::SDuplicateFieldName), {DisplayName()}, ADataSet);
    }
    if (FDataSet) {
        TDataSet* old = FDataSet;
        FDataSet = nullptr;
        old->Fields()->Remove(this);
        old->FieldListChanged();
    }
    if (ADataSet) {
        // Add hashes the field's name, so the name should be set by now; CreateField does that
        // first. FDataSet is set before FieldListChanged, so whoever reacts to the change sees the
        // field attached.
        ADataSet->Fields()->Add(this);
        FDataSet = ADataSet;
        ADataSet->FieldListChanged();
    }
}

void TField::SetFieldKind(TFieldKind Value) {
    if (FFieldKind == Value) return;
    CheckInactive();
    FFieldKind = Value;
    if (FDataSet) FDataSet->FieldListChanged();
}

// A change of case only, such as "name" to "Name", skips the duplicate test, because FindField
// ignores case and would find this very field.
void TField::SetFieldName(const String& Value) {
    if (FDataSet && !SameText(Value, FFieldName) && FDataSet->FindField(Value))
        DatabaseErrorFmt(S(DbConsts::SDuplicateFieldName), {Value}, FDataSet);
    FFieldName = Value;
    // FindField searches by hashes taken from the names earlier, so the list has to hear of the
    // new name. The IndexOf test leaves out a field that is not in the list.
    if (FDataSet && FDataSet->Fields()->IndexOf(this) >= 0) FDataSet->Fields()->FieldNameChanged();
    PropertyChanged(true);
}

int TField::Index() const { return FDataSet ? FDataSet->Fields()->IndexOf(this) : -1; }

// Does nothing for a field without a dataset, since the index is the place in the dataset's list.
// SetFieldIndex brings a value outside the list to its nearest end.
void TField::SetIndex(int Value) {
    if (!FDataSet) return;
    FDataSet->Fields()->SetFieldIndex(this, Value);
    PropertyChanged(true);
}

// The size takes part in how values are stored, as NativeValue of the string and binary fields
// cuts to it, so it may not change while the dataset is active.
void TField::SetSize(int Value) {
    CheckInactive();
    FSize = Value;
}

void TField::SetAlignment(TAlignment Value) {
    if (FAlignment != Value) {
        FAlignment = Value;
        PropertyChanged(false);
    }
}

void TField::SetDisplayLabel(const String& Value) {
    // A label equal to the field name is stored as empty, so no separate label is kept for it.
    FDisplayLabel = Value == FFieldName ? String() : Value;
    PropertyChanged(true);
}

// Zero or a negative width means none was set, and the default of the field's class applies.
int TField::DisplayWidth() const { return FDisplayWidth > 0 ? FDisplayWidth : DefaultDisplayWidth(); }

void TField::SetDisplayWidth(int Value) {
    if (FDisplayWidth != Value) {
        FDisplayWidth = Value;
        PropertyChanged(true);
    }
}

void TField::SetEditMask(const String& Value) {
    FEditMask = Value;
    PropertyChanged(false);
}

// Only switching to read-only writes pending input first, and only while the dataset is in an edit
// state. If UpdateRecord raises, FReadOnly keeps its old value.
void TField::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    // What the controls hold typed for the record being edited was typed while the field was
    // writable: it goes into the record first, or a control refuses it here, before the switch.
    if (Value && FDataSet && dsEditModes.Contains(FDataSet->State())) FDataSet->UpdateRecord();
    FReadOnly = Value;
    PropertyChanged(true);
}

void TField::SetVisible(bool Value) {
    if (FVisible != Value) {
        FVisible = Value;
        PropertyChanged(true);
    }
}

// Tells an active dataset that something about the field changed. Setters pass true where the
// layout of controls depends on the value, such as width, label or visibility, and false where
// only the shown text does, such as a format.
void TField::PropertyChanged(bool LayoutAffected) {
    if (FDataSet && FDataSet->Active()) FDataSet->DataEvent(LayoutAffected ? deLayoutChange : deDataSetChange, 0);
}

void TField::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    // The lookup dataset can be freed before this field. SetLookupDataSet asks for this notice,
    // which drops the pointer before it dangles.
    if (Operation == opRemove && AComponent == FLookupDataSet) FLookupDataSet = nullptr;
}

bool TField::IsValidChar(QChar InputChar) const { (void)InputChar; return true; }

// Calculated, lookup and aggregate fields are refused whatever the dataset says; only stored data
// and internally calculated values can be edited, and then the dataset decides.
bool TField::CanModify() const {
    if (FReadOnly || !FDataSet) return false;
    if (FFieldKind != fkData && FFieldKind != fkInternalCalc) return false;
    return FDataSet->CanModify();
}

// The read that the typed getters build on. False means Null, and most getters then give their
// type's empty value, such as 0 or an empty text.
bool TField::GetData(Variant& Value) const {
    // While OnValidate runs, the field shows the proposed value instead of the stored one, so a
    // handler that reads the field sees what is about to be written.
    if (FValidating) {
        Value = FValidateValue;
        return !VarIsNullish(Value);
    }
    if (!FDataSet) DatabaseErrorFmt(S(DbConsts::SFieldHasNoDataSet), {DisplayName()});
    // Aggregates have no place in the record; the dataset works them out.
    if (FFieldKind == fkAggregate) {
        Value = FDataSet->GetAggregateValue(const_cast<TField*>(this));
        return !VarIsNullish(Value);
    }
    // The dataset is given an empty variant, not a leftover from an earlier read. The getters here
    // pass a fresh one, and the test spares them the assignment.
    if (Value.VType() != varEmpty) Value = Variant();
    bool r = FDataSet->GetFieldData(const_cast<TField*>(this), Value);
    if (!r) Value = Null();
    return r;
}

// Puts a value into the record through the dataset. NativeValue runs here even if the caller has
// already run it, as SetAsVariant does, so each NativeValue must accept its own result and leave
// it unchanged: a text cut to 20 characters is cut to 20 again.
void TField::SetData(const Variant& Value) {
    if (!FDataSet) DatabaseErrorFmt(S(DbConsts::SFieldHasNoDataSet), {DisplayName()});
    FDataSet->SetFieldData(this, VarIsNullish(Value) ? Null() : NativeValue(Value));
}

// Without a handler this does nothing. With one, the value is parked in FValidateValue for the
// time of the call, and the handler refuses it by raising.
void TField::Validate(const Variant& Value) {
    if (OnValidate) {
        FValidateValue = Value;
        FValidating = true;
        // A handler that freed the field (its data set freed) ends the write as Abort does.
        const TWeakRef<TField> alive(this);
        try {
            OnValidate(this);
        } catch (...) {
            // The handler may have freed the field before it raised; resetting the members would
            // then write into released memory.
            if (alive) {
                FValidating = false;
                FValidateValue = Variant();
            }
            throw;
        }
        // The same question after a normal return. Abort raises, so the two lines below run only
        // on a field that still exists.
        if (!alive) Abort();
        FValidating = false;
        FValidateValue = Variant();
    }
}

// The base class stores values as they come. Subclasses override this to convert to their own
// type, to check ranges and to cut to size.
Variant TField::NativeValue(const Variant& Value) const { return Value; }

void TField::Change() {
    if (OnChange) OnChange(this);
}

// The event carries the address of a local variable, so a receiver may use it only until DataEvent
// returns.
void TField::FocusControl() {
    if (FDataSet && FDataSet->Active()) {
        TField* f = this;
        FDataSet->DataEvent(deFocusControl, reinterpret_cast<NativeInt>(&f));
    }
}

// A null source clears the field. Another field is read as a variant, so this field's NativeValue
// does the conversion: assigning an integer field to a string field stores its digits.
void TField::Assign(TPersistent* Source) {
    if (!Source) {
        Clear();
        return;
    }
    if (auto* f = dynamic_cast<TField*>(Source)) {
        SetAsVariant(f->AsVariant());
        return;
    }
    inherited::Assign(Source);
}

// Copies how a field is shown and entered, not its name, size, kind or value. The common members
// are set directly, without the notices their setters would send. Formats are copied only between
// fields of the same family: a number field that takes the settings of a date field gets just the
// common ones.
void TField::AssignProps(TField* Source) {
    FAlignment = Source->FAlignment;
    FDisplayLabel = Source->FDisplayLabel;
    FDisplayWidth = Source->FDisplayWidth;
    FEditMask = Source->FEditMask;
    FReadOnly = Source->FReadOnly;
    FRequired = Source->FRequired;
    FVisible = Source->FVisible;
    FDefaultExpression = Source->FDefaultExpression;
    if (auto* n = dynamic_cast<TNumericField*>(this))
        if (auto* s = dynamic_cast<TNumericField*>(Source)) {
            n->SetDisplayFormat(s->DisplayFormat());
            n->SetEditFormat(s->EditFormat());
        }
    if (auto* d = dynamic_cast<TDateTimeField*>(this))
        if (auto* s = dynamic_cast<TDateTimeField*>(Source)) d->SetDisplayFormat(s->DisplayFormat());
}

bool TField::IsNull() const {
    Variant v;
    return !GetData(v);
}

Variant TField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return v;
}

void TField::SetAsVariant(const Variant& Value) {
    if (VarIsNullish(Value)) {
        SetData(Null());
        return;
    }
    SetData(NativeValue(Value));
}

void TField::AccessError(const String& TypeName) const {
    DatabaseErrorFmt(S(DbConsts::SFieldAccessError), {DisplayName(), TypeName});
}

void TField::RangeError(Extended Value, Extended Min, Extended Max) const {
    DatabaseErrorFmt(S(DbConsts::SFieldRangeError), {FloatToStr(Value), DisplayName(), FloatToStr(Min), FloatToStr(Max)});
}

String TField::AsString() const {
    Variant v;
    if (!GetData(v) || VarIsNull(v)) return String();
    return std::move(v).AsString();  // a text is moved out, not copied
}
void TField::SetAsString(const String& Value) { SetAsVariant(Value); }
// AccessError raises, so a conversion that a class does not override ends here. The others lean on
// one another: AsLargeInt calls AsInteger, AsCurrency calls AsFloat, and AsBCD calls AsCurrency. A
// class that overrides AsFloat therefore gets AsCurrency and AsBCD as well.
Integer TField::AsInteger() const { AccessError(QStringLiteral("Integer")); }
void TField::SetAsInteger(Integer Value) { (void)Value; AccessError(QStringLiteral("Integer")); }
Int64 TField::AsLargeInt() const { return AsInteger(); }
// Narrows to 32 bits before SetAsInteger. A class that holds wider numbers has to override it, as
// TIntegerField does.
void TField::SetAsLargeInt(Int64 Value) { SetAsInteger(static_cast<Integer>(Value)); }
double TField::AsFloat() const { AccessError(QStringLiteral("Float")); }
void TField::SetAsFloat(double Value) { (void)Value; AccessError(QStringLiteral("Float")); }
Currency TField::AsCurrency() const { return Currency(AsFloat()); }
void TField::SetAsCurrency(Currency Value) { SetAsFloat(Value.ToDouble()); }
TBcd TField::AsBCD() const { return CurrToBCD(AsCurrency()); }
void TField::SetAsBCD(const TBcd& Value) { SetAsCurrency(BcdToCurrency(Value)); }
bool TField::AsBoolean() const { AccessError(QStringLiteral("Boolean")); }
void TField::SetAsBoolean(bool Value) { (void)Value; AccessError(QStringLiteral("Boolean")); }
TDateTime TField::AsDateTime() const { AccessError(QStringLiteral("DateTime")); }
void TField::SetAsDateTime(TDateTime Value) { (void)Value; AccessError(QStringLiteral("DateTime")); }
TSQLTimeStamp TField::AsSQLTimeStamp() const { return DateTimeToSQLTimeStamp(AsDateTime()); }
void TField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) { SetAsDateTime(SQLTimeStampToDateTime(Value)); }
TBytes TField::AsBytes() const { AccessError(QStringLiteral("Bytes")); }
void TField::SetAsBytes(const TBytes& Value) { (void)Value; AccessError(QStringLiteral("Bytes")); }

// This and the next three go straight to the dataset with no test of FDataSet, so the field must
// be attached to one.
Variant TField::OldValue() const { return FDataSet->GetStateFieldValue(dsOldValue, const_cast<TField*>(this)); }
Variant TField::CurValue() const { return FDataSet->GetStateFieldValue(dsCurValue, const_cast<TField*>(this)); }
Variant TField::NewValue() const { return FDataSet->GetStateFieldValue(dsNewValue, const_cast<TField*>(this)); }
void TField::SetNewValue(const Variant& Value) { FDataSet->SetStateFieldValue(dsNewValue, this, Value); }

void TField::GetText(String& Text, bool DisplayText) const {
    (void)DisplayText;
    Text = AsString();
}

// A handler replaces GetText altogether. The text it receives is empty, so a handler that sets
// nothing makes the field show as empty.
String TField::GetTextValue(bool ADisplay) const {
    String r;
    if (OnGetText)
        const_cast<TField*>(this)->OnGetText(const_cast<TField*>(this), r, ADisplay);
    else
        GetText(r, ADisplay);
    return r;
}

void TField::SetText(const String& Value) {
    if (OnSetText)
        OnSetText(this, Value);
    else
        SetTextValue(Value);
}

// RemoveFreeNotification and FreeNotification come in pairs, so only the current lookup dataset
// reports its end to Notification.
void TField::SetLookupDataSet(TDataSet* Value) {
    if (FLookupDataSet == Value) return;
    if (FLookupDataSet) FLookupDataSet->RemoveFreeNotification(this);
    FLookupDataSet = Value;
    if (Value) Value->FreeNotification(this);
}

void TField::SetLookupCache(bool Value) {
    FLookupCache = Value;
    // Switching the cache on while the dataset is open fills it at once; otherwise CalcLookupValue
    // would find an empty list and give Null for each record.
    if (Value && FDataSet && FDataSet->Active()) RefreshLookupList();
}

// Reads the whole lookup dataset into FLookupList, one pair of key and result for each record. The
// list is emptied first, so with a closed lookup dataset it stays empty.
void TField::RefreshLookupList() {
    FLookupList.Clear();
    if (!FLookupDataSet || !FLookupDataSet->Active()) return;
    TDataSet* ds = FLookupDataSet;
    std::vector<TField*> keys;
    ds->GetFieldList(keys, FLookupKeyFields);
    TField* result = ds->FieldByName(FLookupResultField);
    // The loop moves the lookup dataset's own cursor. The bookmark remembers its place, and the
    // disabled controls do not follow the walk through the records.
    TBookmark bm = ds->GetBookmark();
    ds->DisableControls();
    try {
        ds->First();
        while (!ds->Eof()) {
            Variant key = ds->FieldValues(FLookupKeyFields);
            FLookupList.Add(key, result->AsVariant());
            ds->Next();
        }
        // An empty dataset may have given no bookmark, and a record can vanish in the meantime, so
        // the place is restored only if it still exists. This happens before the controls are
        // enabled, so they wake up on the old record.
        if (!bm.empty() && ds->BookmarkValid(bm)) ds->GotoBookmark(bm);
    } catch (...) {
        // DisableControls has to be matched by one EnableControls on the way out, whether the loop
        // ended or raised.
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
}

// Works out the value of a lookup field for the current record. With the cache on, only
// FLookupList is asked, even if the lookup dataset has changed since it was filled. With neither a
// cache nor an open lookup dataset, the field keeps the value it has.
void TField::CalcLookupValue() {
    Variant v;
    if (FLookupCache)
        v = FLookupList.ValueOfKey(FDataSet->FieldValues(FKeyFields));
    else if (FLookupDataSet && FLookupDataSet->Active()) {
        // The lookup table's handlers may free this field's dataset (and the field with it): the
        // calculation that asked ends then.
        TDataSet::TAlive alive(FDataSet);
        v = FLookupDataSet->Lookup(FLookupKeyFields, FDataSet->FieldValues(FKeyFields), FLookupResultField);
        // Once the dataset is gone this field may be gone too, so not even SetAsVariant may be
        // called on it.
        if (!alive) return;
    } else {
        return;
    }
    SetAsVariant(v);
}

// ---- strings -----------------------------------------------------------------------------------

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    FDataType = ftString;
    // The length a field has until another is set. NativeValue cuts longer texts to it.
    FSize = 20;
}

TWideStringField::TWideStringField(TComponent* AOwner) : TStringField(AOwner) { FDataType = ftWideString; }

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
    FDataType = ftGuid;
    // The length of a GUID written in braces: 32 hexadecimal digits, 4 hyphens and 2 braces.
    FSize = 38;
}

String TStringField::AsString() const {
    Variant v;
    if (!GetData(v) || VarIsNull(v)) return String();
    return std::move(v).AsString();  // a text is moved out, not copied
}

void TStringField::SetAsString(const String& Value) { SetData(NativeValue(Value)); }

Variant TStringField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    if (v.VType() == varUString) return v;  // the text as it came, not a copy
    return Variant(VarToStr(v));
}

// A text longer than the field is cut without an error: with FSize 3, "ABCDE" is stored as "ABC".
// The length counts UTF-16 units, and a size of 0 means no limit.
Variant TStringField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    String s = VarToStr(Value);
    if (FSize > 0 && s.size() > FSize) s.truncate(FSize);
    return Variant(s);
}

// Blanks around the number are ignored, so " 42 " reads as 42. Null reads as an empty text, which
// is not a number, so this raises where TIntegerField would give 0.
Integer TStringField::AsInteger() const {
    String s = AsString();
    Integer v;
    if (!TryStrToInt(Trim(s), v)) DatabaseErrorFmt(S(DbConsts::SInvalidIntegerValue), {s, DisplayName()});
    return v;
}
void TStringField::SetAsInteger(Integer Value) { SetAsString(IntToStr(Value)); }
Int64 TStringField::AsLargeInt() const {
    String s = AsString();
    Int64 v;
    if (!TryStrToInt64(Trim(s), v)) DatabaseErrorFmt(S(DbConsts::SInvalidIntegerValue), {s, DisplayName()});
    return v;
}
void TStringField::SetAsLargeInt(Int64 Value) { SetAsString(IntToStr(Value)); }
double TStringField::AsFloat() const {
    String s = AsString();
    double v;
    if (!TryStrToFloat(s, v)) DatabaseErrorFmt(S(DbConsts::SInvalidFloatValue), {s, DisplayName()});
    return v;
}
void TStringField::SetAsFloat(double Value) { SetAsString(FloatToStr(Value)); }
// Only the first character counts: T or Y in either case is true. Everything else is false,
// including "1", an empty text and Null. SetAsBoolean writes "T" or "F", which read back
// correctly.
bool TStringField::AsBoolean() const {
    String s = AsString();
    if (s.isEmpty()) return false;
    QChar c = s[0].toUpper();
    return c == QLatin1Char('T') || c == QLatin1Char('Y');
}
void TStringField::SetAsBoolean(bool Value) { SetAsString(Value ? QStringLiteral("T") : QStringLiteral("F")); }
TDateTime TStringField::AsDateTime() const {
    String s = AsString();
    TDateTime v;
    if (!TryStrToDateTime(s, v)) DatabaseErrorFmt(S(DbConsts::SInvalidDateTimeValue), {s});
    return v;
}
void TStringField::SetAsDateTime(TDateTime Value) { SetAsString(DateTimeToStr(Value)); }

// ---- numbers -----------------------------------------------------------------------------------

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) { FAlignment = taRightJustify; }

void TNumericField::SetDisplayFormat(const String& Value) {
    FDisplayFormat = Value;
    PropertyChanged(false);
}

void TNumericField::SetEditFormat(const String& Value) {
    FEditFormat = Value;
    PropertyChanged(false);
}

// Lets through what a number can be typed with, including the exponent letter. The decimal
// separator is looked up at each call, so a change of the settings takes effect at once.
bool TNumericField::IsValidChar(QChar InputChar) const {
    const TFormatSettings& fs = FormatSettings;
    return InputChar.isDigit() || InputChar == QLatin1Char('+') || InputChar == QLatin1Char('-') ||
           InputChar == fs.DecimalSeparator || InputChar == QLatin1Char('E') || InputChar == QLatin1Char('e');
}

TIntegerField::TIntegerField(TComponent* AOwner) : TNumericField(AOwner) { FDataType = ftInteger; }
TSmallintField::TSmallintField(TComponent* AOwner) : TIntegerField(AOwner) { FDataType = ftSmallint; }
TShortintField::TShortintField(TComponent* AOwner) : TIntegerField(AOwner) { FDataType = ftShortint; }
TByteField::TByteField(TComponent* AOwner) : TIntegerField(AOwner) { FDataType = ftByte; }
TWordField::TWordField(TComponent* AOwner) : TIntegerField(AOwner) { FDataType = ftWord; }
TLongWordField::TLongWordField(TComponent* AOwner) : TIntegerField(AOwner) { FDataType = ftLongWord; }
TAutoIncField::TAutoIncField(TComponent* AOwner) : TIntegerField(AOwner) {
    FDataType = ftAutoInc;
    FAutoGenerateValue = arAutoInc;
}
TLargeintField::TLargeintField(TComponent* AOwner) : TIntegerField(AOwner) { FDataType = ftLargeint; }

bool TIntegerField::IsValidChar(QChar InputChar) const {
    return InputChar.isDigit() || InputChar == QLatin1Char('+') || InputChar == QLatin1Char('-');
}

// Both limits at 0 mean that none were set. As soon as one differs, both apply and can only narrow
// the range of the type: with 0 and 100, both -1 and 101 raise. The error names the range that was
// really in force.
void TIntegerField::CheckRange(Int64 Value) const {
    Int64 lo = TypeMin(), hi = TypeMax();
    if (FMinValue != 0 || FMaxValue != 0) {
        lo = std::max(lo, FMinValue);
        hi = std::min(hi, FMaxValue);
    }
    if (Value < lo || Value > hi)
        DatabaseErrorFmt(S(DbConsts::SFieldRangeError), {IntToStr(Value), DisplayName(), IntToStr(lo), IntToStr(hi)});
}

// Texts are trimmed and parsed as 64-bit numbers, floats and dates are rounded, and other values
// are converted directly. A text that is no integer, such as "1.5", raises instead of being
// rounded.
Variant TIntegerField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    Int64 v;
    if (VarIsStr(Value)) {
        String s = Trim(VarToStr(Value));
        if (!TryStrToInt64(s, v)) DatabaseErrorFmt(S(DbConsts::SInvalidIntegerValue), {VarToStr(Value), DisplayName()});
    } else if (VarIsFloat(Value) || VarType(Value) == varDate) {
        v = Round(Value.AsExtended());
    } else {
        v = Value.AsInt64();
    }
    // The check runs on the 64-bit value before it is narrowed. After a cast to short, 40000 would
    // already be -25536 and could pass.
    CheckRange(v);
    // The variant gets the type that FieldTypeVarMap names for the field type. The default branch
    // covers ftInteger and ftAutoInc.
    switch (FDataType) {
        case ftSmallint: return Variant(static_cast<short>(v));
        case ftWord: return Variant(static_cast<unsigned short>(v));
        case ftShortint: return Variant(static_cast<signed char>(v));
        case ftByte: return Variant(static_cast<unsigned char>(v));
        case ftLongWord: return Variant(static_cast<unsigned>(v));
        case ftLargeint: return Variant(static_cast<long long>(v));
        default: return Variant(static_cast<int>(v));
    }
}

Variant TIntegerField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return v;
}
// Inline in AsLargeInt and AsInteger: reading a browsed record's integer is the common read.
inline Int64 TIntegerField::ReadLargeInt() const {
    // A stored integer read in place, when the dataset can give it so.
    if (!FValidating && FDataSet && FFieldKind == fkData) [[likely]] {
        // Known is false when the dataset cannot give the integer in place; the slower way through
        // a variant then answers. During validation this shortcut is skipped, because the proposed
        // value is not in the record yet.
        const TFieldIntRead r = FDataSet->GetFieldInt(const_cast<TIntegerField*>(this));
        if (r.Known) [[likely]]
            return r.Value;
    }
    return ReadLargeIntAsVariant();
}
// Goes through GetData, so it also covers a value under validation and kinds other than fkData.
// Null reads as 0.
Int64 TIntegerField::ReadLargeIntAsVariant() const {
    Variant v;
    if (!GetData(v)) return 0;
    return v.AsInt64();
}
Int64 TIntegerField::AsLargeInt() const { return ReadLargeInt(); }
// Keeps only the low 32 bits, so an ftLargeint or ftLongWord value beyond the Integer range has to
// be read with AsLargeInt.
Integer TIntegerField::AsInteger() const { return static_cast<Integer>(ReadLargeInt()); }
double TIntegerField::AsFloat() const { return static_cast<double>(AsLargeInt()); }
bool TIntegerField::AsBoolean() const { return AsLargeInt() != 0; }
// Gives the bare digits whatever formats are set; GetText is the one that applies them.
String TIntegerField::AsString() const {
    Variant v;
    if (!GetData(v)) return String();
    return IntToStr(v.AsInt64());
}
// A blank text means Null, not 0. The float, BCD, Boolean and date fields below treat it the same
// way.
void TIntegerField::SetAsString(const String& Value) {
    if (Trim(Value).isEmpty()) {
        Clear();
        return;
    }
    SetData(NativeValue(Value));
}
void TIntegerField::SetAsInteger(Integer Value) { SetData(NativeValue(Variant(Value))); }
void TIntegerField::SetAsLargeInt(Int64 Value) { SetData(NativeValue(Variant(static_cast<long long>(Value)))); }
// The value is rounded in NativeValue, then checked against the limits.
void TIntegerField::SetAsFloat(double Value) { SetData(NativeValue(Variant(Value))); }

void TIntegerField::GetText(String& Text, bool DisplayText) const {
    Variant v;
    if (!GetData(v)) {
        Text.clear();
        return;
    }
    // Text for display uses the display format. Text for editing uses the edit format, but falls
    // back to the display format when no edit format is set. The other number fields choose the
    // same way.
    String fmt = DisplayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
    if (fmt.isEmpty())
        Text = IntToStr(v.AsInt64());
    else
        Text = FormatFloat(fmt, static_cast<Extended>(v.AsInt64()));
}

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { FDataType = ftFloat; }
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
    FDataType = ftCurrency;
    FCurrency = true;
}
TExtendedField::TExtendedField(TComponent* AOwner) : TFloatField(AOwner) { FDataType = ftExtended; }
TSingleField::TSingleField(TComponent* AOwner) : TFloatField(AOwner) {
    FDataType = ftSingle;
    // A single-precision float carries about seven significant decimal digits; more would show
    // digits that come from rounding.
    FPrecision = 7;
}

void TFloatField::SetCurrency(bool Value) {
    FCurrency = Value;
    PropertyChanged(false);
}

// Keeps the number of significant digits between 2 and 15, the most a double holds reliably: 0
// becomes 2 and 20 becomes 15. A value outside the range is corrected, not refused.
void TFloatField::SetPrecision(int Value) {
    if (Value < 2) Value = 2;
    if (Value > 15) Value = 15;
    FPrecision = Value;
    PropertyChanged(false);
}

// The limits are inclusive and, as with integers, both at 0 mean none. Unlike an integer field,
// this raises RangeError with the limits as floats.
Variant TFloatField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    double d;
    if (VarIsStr(Value)) {
        String s = VarToStr(Value);
        if (!TryStrToFloat(s, d)) DatabaseErrorFmt(S(DbConsts::SInvalidFloatValue), {s, DisplayName()});
    } else {
        d = Value.AsDouble();
    }
    if ((FMinValue != 0 || FMaxValue != 0) && (d < FMinValue || d > FMaxValue)) RangeError(d, FMinValue, FMaxValue);
    return Variant(d);
}

Variant TFloatField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    // The dataset may hand over another numeric type. Callers get a double either way, and a value
    // that is one already is returned as it came.
    if (v.VType() == varDouble) return v;
    return Variant(v.AsDouble());
}
double TFloatField::AsFloat() const {
    Variant v;
    if (!GetData(v)) return 0;
    return v.AsDouble();
}
// Rounds to the nearest whole number, so 2.7 gives 3; TBCDField cuts the fraction off instead.
Integer TFloatField::AsInteger() const { return static_cast<Integer>(Round(AsFloat())); }
Int64 TFloatField::AsLargeInt() const { return Round(AsFloat()); }
::Currency TFloatField::AsCurrency() const { return ::Currency(AsFloat()); }
// Uses FPrecision significant digits and no format or currency sign, so the text can be read back
// by SetAsString.
String TFloatField::AsString() const {
    Variant v;
    if (!GetData(v)) return String();
    return FloatToStrF(v.AsDouble(), ffGeneral, FPrecision, 0);
}
void TFloatField::SetAsString(const String& Value) {
    if (Trim(Value).isEmpty()) {
        Clear();
        return;
    }
    SetData(NativeValue(Value));
}
void TFloatField::SetAsFloat(double Value) { SetData(NativeValue(Variant(Value))); }

void TFloatField::GetText(String& Text, bool DisplayText) const {
    Variant v;
    if (!GetData(v)) {
        Text.clear();
        return;
    }
    double d = v.AsDouble();
    String fmt = DisplayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
    if (!fmt.isEmpty()) {
        Text = FormatFloat(fmt, d);
    } else if (FCurrency) {
        // The currency sign appears only for display. For editing the same decimals come without
        // it, because NativeValue parses the edited text as a plain number.
        Text = DisplayText ? FloatToStrF(d, ffCurrency, FPrecision, FormatSettings.CurrencyDecimals)
                           : FloatToStrF(d, ffFixed, FPrecision, FormatSettings.CurrencyDecimals);
    } else {
        Text = FloatToStrF(d, ffGeneral, FPrecision, 0);
    }
}

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    FDataType = ftBCD;
    // Four decimal places, as many as the Currency type holds, in which this field carries its
    // value.
    FSize = 4;
}

void TBCDField::SetCurrency(bool Value) {
    FCurrency = Value;
    PropertyChanged(false);
}

// Converts to Currency, a decimal type with four places, so an amount such as 0.1 is held exactly.
// The limits count as unset when both are zero.
Variant TBCDField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    ::Currency c;
    if (VarIsStr(Value)) {
        String s = VarToStr(Value);
        if (!TryStrToCurr(s, c)) DatabaseErrorFmt(S(DbConsts::SInvalidFloatValue), {s, DisplayName()});
    } else {
        c = Value.AsCurrency();
    }
    if ((FMinValue != ::Currency() || FMaxValue != ::Currency()) && (c < FMinValue || c > FMaxValue))
        RangeError(c.ToExtended(), FMinValue.ToExtended(), FMaxValue.ToExtended());
    return Variant(c);
}

Variant TBCDField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return Variant(v.AsCurrency());
}
::Currency TBCDField::AsCurrency() const {
    Variant v;
    if (!GetData(v)) return ::Currency();
    return v.AsCurrency();
}
TBcd TBCDField::AsBCD() const { return CurrToBCD(AsCurrency()); }
// Cuts the fraction off instead of rounding as TFloatField does: 2.7 gives 2 and -2.7 gives -2.
// AsLargeInt does the same.
Integer TBCDField::AsInteger() const { return static_cast<Integer>(AsCurrency().Trunc()); }
Int64 TBCDField::AsLargeInt() const { return AsCurrency().Trunc(); }
double TBCDField::AsFloat() const { return AsCurrency().ToDouble(); }
String TBCDField::AsString() const {
    Variant v;
    if (!GetData(v)) return String();
    return CurrToStr(v.AsCurrency());
}
void TBCDField::SetAsString(const String& Value) {
    if (Trim(Value).isEmpty()) {
        Clear();
        return;
    }
    SetData(NativeValue(Value));
}
void TBCDField::SetAsFloat(double Value) { SetData(NativeValue(Variant(Value))); }
void TBCDField::SetAsCurrency(::Currency Value) { SetData(NativeValue(Variant(Value))); }
void TBCDField::SetAsBCD(const TBcd& Value) { SetAsCurrency(BcdToCurrency(Value)); }

// The value stays Currency up to the finished text, with the currency sign for display only, as in
// TFloatField.
void TBCDField::GetText(String& Text, bool DisplayText) const {
    Variant v;
    if (!GetData(v)) {
        Text.clear();
        return;
    }
    ::Currency c = v.AsCurrency();
    String fmt = DisplayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
    if (!fmt.isEmpty())
        Text = FormatCurr(fmt, c);
    else if (FCurrency)
        Text = DisplayText ? CurrToStrF(c, ffCurrency, FormatSettings.CurrencyDecimals)
                           : CurrToStrF(c, ffFixed, FormatSettings.CurrencyDecimals);
    else
        Text = CurrToStr(c);
}

TFMTBCDField::TFMTBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    FDataType = ftFMTBcd;
    FSize = 8;
}

void TFMTBCDField::SetCurrency(bool Value) {
    FCurrency = Value;
    PropertyChanged(false);
}

// Text is parsed straight into a TBcd, without a float or Currency in between, so digits beyond
// what those types hold survive. No minimum or maximum is checked here.
Variant TFMTBCDField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    TBcd b;
    if (VarIsStr(Value)) {
        String s = VarToStr(Value);
        if (!TryStrToBcd(s, b)) DatabaseErrorFmt(S(DbConsts::SInvalidBcdValue), {s});
    } else {
        b = Value.AsBcd();
    }
    return VarFMTBcdCreate(b);
}

Variant TFMTBCDField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return v;
}
TBcd TFMTBCDField::AsBCD() const {
    Variant v;
    if (!GetData(v)) return TBcd();
    return v.AsBcd();
}
Integer TFMTBCDField::AsInteger() const { return static_cast<Integer>(BcdToInt64(AsBCD())); }
// AsInteger takes the same 64-bit conversion and then keeps the low 32 bits.
Int64 TFMTBCDField::AsLargeInt() const { return BcdToInt64(AsBCD()); }
double TFMTBCDField::AsFloat() const { return BcdToDouble(AsBCD()); }
::Currency TFMTBCDField::AsCurrency() const { return BcdToCurrency(AsBCD()); }
String TFMTBCDField::AsString() const {
    Variant v;
    if (!GetData(v)) return String();
    return BcdToStr(v.AsBcd());
}
void TFMTBCDField::SetAsString(const String& Value) {
    if (Trim(Value).isEmpty()) {
        Clear();
        return;
    }
    SetData(NativeValue(Value));
}
void TFMTBCDField::SetAsBCD(const TBcd& Value) { SetData(NativeValue(VarFMTBcdCreate(Value))); }

void TFMTBCDField::GetText(String& Text, bool DisplayText) const {
    Variant v;
    if (!GetData(v)) {
        Text.clear();
        return;
    }
    String fmt = DisplayText || FEditFormat.isEmpty() ? FDisplayFormat : FEditFormat;
    // Every digit of the value, as the format shows it (no float in between).
    if (!fmt.isEmpty())
        Text = FormatBcd(fmt, v.AsBcd());
    else
        Text = BcdToStr(v.AsBcd());
}

// ---- Boolean -----------------------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { FDataType = ftBoolean; }

// Wide enough for the longer of the two texts, so with "Yes;No" the width is 3.
int TBooleanField::DefaultDisplayWidth() const { return std::max(FTextTrue.size(), FTextFalse.size()); }

// "Yes;No" gives the two texts. Without a semicolon the whole value stands for True and False
// shows as nothing; an empty value brings back "True" and "False". Only the first semicolon
// splits, so "A;B;C" gives "A" and "B;C".
void TBooleanField::SetDisplayValues(const String& Value) {
    FDisplayValues = Value;
    int p = Value.indexOf(QLatin1Char(';'));
    if (Value.isEmpty()) {
        FTextTrue = QStringLiteral("True");
        FTextFalse = QStringLiteral("False");
    } else if (p < 0) {
        FTextTrue = Value;
        FTextFalse.clear();
    } else {
        FTextTrue = Value.left(p);
        FTextFalse = Value.mid(p + 1);
    }
    PropertyChanged(true);
}

Variant TBooleanField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    if (VarIsStr(Value)) {
        String s = Trim(VarToStr(Value));
        // The input may be a beginning of the display text, in either case: with "Yes;No", "y" and
        // "ye" mean True and "n" means False. Input longer than the text cannot match. True is
        // tried first, so it wins if both texts begin with the input. An empty display text
        // matches nothing.
        auto starts = [&](const String& t) { return !t.isEmpty() && AnsiCompareText(s, t.left(s.size())) == 0; };
        if (!s.isEmpty()) {
            if (starts(FTextTrue)) return Variant(true);
            if (starts(FTextFalse)) return Variant(false);
        }
        bool b;
        // Texts that fit neither display value still get a try as the usual Boolean words, so
        // "True" works in a field that shows "Yes;No".
        if (TryStrToBool(s, b)) return Variant(b);
        DatabaseErrorFmt(S(DbConsts::SInvalidBoolValue), {VarToStr(Value), DisplayName()});
    }
    return Variant(Value.AsBoolean());
}

Variant TBooleanField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return Variant(v.AsBoolean());
}
bool TBooleanField::AsBoolean() const {
    Variant v;
    if (!GetData(v)) return false;
    return v.AsBoolean();
}
String TBooleanField::AsString() const {
    Variant v;
    if (!GetData(v)) return String();
    return v.AsBoolean() ? FTextTrue : FTextFalse;
}
void TBooleanField::SetAsString(const String& Value) {
    if (Trim(Value).isEmpty()) {
        Clear();
        return;
    }
    SetData(NativeValue(Value));
}
void TBooleanField::SetAsBoolean(bool Value) { SetData(Variant(Value)); }

// ---- dates -------------------------------------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { FDataType = ftDateTime; }
TDateField::TDateField(TComponent* AOwner) : TDateTimeField(AOwner) { FDataType = ftDate; }
TTimeField::TTimeField(TComponent* AOwner) : TDateTimeField(AOwner) { FDataType = ftTime; }

void TDateTimeField::SetDisplayFormat(const String& Value) {
    FDisplayFormat = Value;
    PropertyChanged(false);
}

String TDateTimeField::DefaultFormat() const {
    return FormatSettings.ShortDateFormat + QLatin1Char(' ') + FormatSettings.LongTimeFormat;
}
String TDateField::DefaultFormat() const { return FormatSettings.ShortDateFormat; }
String TTimeField::DefaultFormat() const { return FormatSettings.LongTimeFormat; }

Variant TDateTimeField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    TDateTime d;
    if (VarIsStr(Value)) {
        String s = VarToStr(Value);
        // The field type picks the parser, so a date field does not take a text with a time just
        // because a date-time field would.
        bool ok = FDataType == ftDate ? TryStrToDate(s, d) : FDataType == ftTime ? TryStrToTime(s, d) : TryStrToDateTime(s, d);
        if (!ok) DatabaseErrorFmt(S(DbConsts::SInvalidDateTimeValue), {s});
    } else {
        d = Value.AsDateTime();
    }
    // A date field drops the time and a time field drops the day, whatever the source was:
    // 45000.75 becomes 45000 in the one and 0.75 in the other. Otherwise two values that look
    // equal could compare as different.
    if (FDataType == ftDate) d = DateOf(d);
    if (FDataType == ftTime) d = TimeOf(d);
    return VarFromDateTime(d);
}

Variant TDateTimeField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return VarFromDateTime(v.AsDateTime());
}
// Null reads as 0, which as a TDateTime is 30 December 1899. Ask IsNull first where the two must
// be told apart.
TDateTime TDateTimeField::AsDateTime() const {
    Variant v;
    if (!GetData(v)) return 0;
    return v.AsDateTime();
}
// Asks for the editing text, which ignores FDisplayFormat, so the result keeps to the system
// formats that SetAsString parses.
String TDateTimeField::AsString() const {
    String r;
    GetText(r, false);
    return r;
}
void TDateTimeField::SetAsString(const String& Value) {
    if (Trim(Value).isEmpty()) {
        Clear();
        return;
    }
    SetData(NativeValue(Value));
}
void TDateTimeField::SetAsDateTime(TDateTime Value) { SetData(NativeValue(VarFromDateTime(Value))); }
TSQLTimeStamp TDateTimeField::AsSQLTimeStamp() const { return DateTimeToSQLTimeStamp(AsDateTime()); }
void TDateTimeField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) { SetAsDateTime(SQLTimeStampToDateTime(Value)); }

void TDateTimeField::GetText(String& Text, bool DisplayText) const {
    Variant v;
    if (!GetData(v)) {
        Text.clear();
        return;
    }
    TDateTime d = v.AsDateTime();
    if (DisplayText && !FDisplayFormat.isEmpty())
        Text = FormatDateTime(FDisplayFormat, d);
    else if (FDataType == ftDateTime)
        Text = DateTimeToStr(d);  // the date alone at midnight, as the framework shows it
    else
        Text = FormatDateTime(DefaultFormat(), d);
}

TSQLTimeStampField::TSQLTimeStampField(TComponent* AOwner) : TField(AOwner) { FDataType = ftTimeStamp; }
TSQLTimeStampOffsetField::TSQLTimeStampOffsetField(TComponent* AOwner) : TSQLTimeStampField(AOwner) {
    FDataType = ftTimeStampOffset;
}

void TSQLTimeStampField::SetDisplayFormat(const String& Value) {
    FDisplayFormat = Value;
    PropertyChanged(false);
}

Variant TSQLTimeStampField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    // A time stamp passes untouched, because a detour through TDateTime could lose part of its
    // fraction of a second. Text does take that detour, as it is parsed as a TDateTime.
    if (VarIsSQLTimeStamp(Value)) return Value;
    if (VarIsStr(Value)) {
        TDateTime d;
        if (!TryStrToDateTime(VarToStr(Value), d)) DatabaseErrorFmt(S(DbConsts::SInvalidDateTimeValue), {VarToStr(Value)});
        return VarSQLTimeStampCreate(d);
    }
    return VarSQLTimeStampCreate(VarToSQLTimeStamp(Value));
}

// Works as the method above, but with values that carry a time zone offset. A value without one,
// such as a plain date, is converted by VarToSQLTimeStampOffset.
Variant TSQLTimeStampOffsetField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    if (VarIsSQLTimeStampOffset(Value)) return Value;
    if (VarIsStr(Value)) {
        TDateTime d;
        if (!TryStrToDateTime(VarToStr(Value), d)) DatabaseErrorFmt(S(DbConsts::SInvalidDateTimeValue), {VarToStr(Value)});
        return VarSQLTimeStampOffsetCreate(d);
    }
    return VarSQLTimeStampOffsetCreate(VarToSQLTimeStampOffset(Value));
}

Variant TSQLTimeStampField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return v;
}
TSQLTimeStamp TSQLTimeStampField::AsSQLTimeStamp() const {
    Variant v;
    if (!GetData(v)) return TSQLTimeStamp();
    return VarToSQLTimeStamp(v);
}
TDateTime TSQLTimeStampField::AsDateTime() const {
    Variant v;
    if (!GetData(v)) return 0;
    return v.AsDateTime();
}
String TSQLTimeStampField::AsString() const {
    String r;
    GetText(r, false);
    return r;
}
void TSQLTimeStampField::SetAsString(const String& Value) {
    if (Trim(Value).isEmpty()) {
        Clear();
        return;
    }
    SetData(NativeValue(Value));
}
void TSQLTimeStampField::SetAsDateTime(TDateTime Value) { SetData(NativeValue(VarSQLTimeStampCreate(Value))); }
void TSQLTimeStampField::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) { SetData(NativeValue(VarSQLTimeStampCreate(Value))); }

void TSQLTimeStampField::GetText(String& Text, bool DisplayText) const {
    Variant v;
    if (!GetData(v)) {
        Text.clear();
        return;
    }
    // The text comes from a TDateTime, so it shows no more precision than that type has, even if
    // the stored time stamp is finer.
    TDateTime d = v.AsDateTime();
    if (DisplayText && !FDisplayFormat.isEmpty())
        Text = FormatDateTime(FDisplayFormat, d);
    else
        Text = DateTimeToStr(d);
}

// ---- binary and blobs --------------------------------------------------------------------------

namespace {
// A byte array gives its bytes; any other value gives the UTF-8 bytes of its text, so the number
// 12 becomes the two bytes of its digits. Null gives no bytes.
TBytes BytesOf(const Variant& v) {
    if (VarIsNullish(v)) return {};
    if (VarIsArray(v)) {
        QByteArray a = VarByteArrayToBytes(v);
        return TBytes(a.begin(), a.end());
    }
    QByteArray a = VarToStr(v).toUtf8();
    return TBytes(a.begin(), a.end());
}
// QByteArray copies the bytes, so the vector may go away once this returns.
Variant VarOfBytes(const TBytes& b) {
    return VarByteArrayOf(QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size())));
}
}  // namespace

TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) {}
TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    FDataType = ftBytes;
    FSize = 16;
}
TVarBytesField::TVarBytesField(TComponent* AOwner) : TBytesField(AOwner) { FDataType = ftVarBytes; }

// Longer values are cut to the size. Shorter ones are filled up with zero bytes for ftBytes only,
// while ftVarBytes keeps its length: with FSize 4, two bytes become four in the first and stay two
// in the second.
Variant TBinaryField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    TBytes b = BytesOf(Value);
    if (FSize > 0 && static_cast<int>(b.size()) > FSize) b.resize(FSize);
    if (FDataType == ftBytes && FSize > 0 && static_cast<int>(b.size()) < FSize) b.resize(FSize, 0);
    return VarOfBytes(b);
}
Variant TBinaryField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return v;
}
TBytes TBinaryField::AsBytes() const {
    Variant v;
    if (!GetData(v)) return {};
    return BytesOf(v);
}
void TBinaryField::SetAsBytes(const TBytes& Value) { SetData(NativeValue(VarOfBytes(Value))); }
// Reads the bytes as UTF-8. Bytes that are not valid UTF-8 are replaced on the way, so binary data
// does not survive a trip through text; use AsBytes for it.
String TBinaryField::AsString() const {
    TBytes b = AsBytes();
    return QString::fromUtf8(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}
void TBinaryField::SetAsString(const String& Value) {
    QByteArray a = Value.toUtf8();
    SetAsBytes(TBytes(a.begin(), a.end()));
}
void TBinaryField::GetText(String& Text, bool DisplayText) const {
    (void)DisplayText;
    Text = QStringLiteral("(%1)").arg(FieldTypeName(FDataType));
}

TBlobField::TBlobField(TComponent* AOwner) : TField(AOwner) { FDataType = ftBlob; }
TMemoField::TMemoField(TComponent* AOwner) : TBlobField(AOwner) { FDataType = ftMemo; }
TWideMemoField::TWideMemoField(TComponent* AOwner) : TMemoField(AOwner) { FDataType = ftWideMemo; }
TGraphicField::TGraphicField(TComponent* AOwner) : TBlobField(AOwner) { FDataType = ftGraphic; }

// Needs an inactive dataset, because the type decides in NativeValue whether the value is stored
// as text or as bytes.
void TBlobField::SetBlobType(TBlobType Value) {
    CheckInactive();
    FDataType = Value;
}

// Text types store a string, and bytes given to them are read as UTF-8. Binary types store a byte
// array, and text given to them becomes its UTF-8 bytes.
Variant TBlobField::NativeValue(const Variant& Value) const {
    if (VarIsNullish(Value)) return Null();
    if (FieldTypeVarMap(FDataType) == varUString) {
        if (VarIsArray(Value)) {
            QByteArray a = VarByteArrayToBytes(Value);
            return Variant(QString::fromUtf8(a));
        }
        return Variant(VarToStr(Value));
    }
    return VarOfBytes(BytesOf(Value));
}

// A memo's text comes back as UTF-8, so BlobSize counts bytes, not characters: one "é" counts 2.
// Null and an empty value both give an empty vector.
TBytes TBlobField::ValueBytes() const {
    Variant v;
    if (!GetData(v)) return {};
    return BytesOf(v);
}

// The way back from ValueBytes: the bytes become text again for the text types.
void TBlobField::SetValueBytes(const TBytes& Bytes) {
    if (FieldTypeVarMap(FDataType) == varUString)
        SetData(Variant(QString::fromUtf8(reinterpret_cast<const char*>(Bytes.data()), static_cast<qsizetype>(Bytes.size()))));
    else
        SetData(VarOfBytes(Bytes));
}

int TBlobField::BlobSize() const { return static_cast<int>(ValueBytes().size()); }
Variant TBlobField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return v;
}
TBytes TBlobField::AsBytes() const { return ValueBytes(); }
void TBlobField::SetAsBytes(const TBytes& Value) { SetValueBytes(Value); }
String TBlobField::AsString() const {
    TBytes b = ValueBytes();
    return QString::fromUtf8(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}
void TBlobField::SetAsString(const String& Value) {
    QByteArray a = Value.toUtf8();
    SetValueBytes(TBytes(a.begin(), a.end()));
}

// Takes the whole stream from its start, wherever its position was. Nothing is read when it is
// empty.
void TBlobField::LoadFromStream(TStream* Stream) {
    Stream->SetPosition(0);
    TBytes b(static_cast<size_t>(Stream->Size()));
    if (!b.empty()) Stream->ReadBuffer(b.data(), static_cast<Integer>(b.size()));
    SetValueBytes(b);
}

// Writes at the stream's present position without rewinding, so several values can follow one
// another. Null writes nothing.
void TBlobField::SaveToStream(TStream* Stream) const {
    TBytes b = ValueBytes();
    if (!b.empty()) Stream->WriteBuffer(b.data(), static_cast<Integer>(b.size()));
}

void TBlobField::LoadFromFile(const String& FileName) {
    // The stream is owned here and is freed on both ways out, after a failure before the exception
    // goes on.
    TMemoryStream* s = New<TMemoryStream>();
    try {
        s->LoadFromFile(FileName);
        LoadFromStream(s);
    } catch (...) {
        s->Free();
        throw;
    }
    s->Free();
}

void TBlobField::SaveToFile(const String& FileName) const {
    TMemoryStream* s = New<TMemoryStream>();
    try {
        SaveToStream(s);
        s->SaveToFile(FileName);
    } catch (...) {
        s->Free();
        throw;
    }
    s->Free();
}

// A blob source is copied as bytes and a string list as its text. Anything else, including null,
// goes to TField::Assign, which clears the field for null and reads other fields as variants.
void TBlobField::Assign(TPersistent* Source) {
    if (auto* b = dynamic_cast<TBlobField*>(Source)) {
        SetValueBytes(b->ValueBytes());
        return;
    }
    if (auto* l = dynamic_cast<TStrings*>(Source)) {
        SetAsString(l->Text());
        return;
    }
    inherited::Assign(Source);
}

void TBlobField::GetText(String& Text, bool DisplayText) const {
    (void)DisplayText;
    // The type's name in brackets, in capitals when there is something in the field: "(Memo)",
    // "(MEMO)", "(WideMemo)", "(WIDEMEMO)", "(Blob)", "(BLOB)".
    Text = QStringLiteral("(%1)").arg(FieldTypeName(FDataType));
    // A value that is there but has no bytes keeps the mixed case, the same as Null.
    if (!IsNull() && BlobSize() > 0) Text = Text.toUpper();
}

// A text is returned directly, without the trip through UTF-8 bytes that TBlobField makes. Only a
// value held as an array is decoded.
String TMemoField::AsString() const {
    Variant v;
    if (!GetData(v)) return String();
    return VarIsArray(v) ? QString::fromUtf8(VarByteArrayToBytes(v)) : VarToStr(v);
}
void TMemoField::SetAsString(const String& Value) { SetData(Value.isNull() ? Variant(String()) : Variant(Value)); }
Variant TMemoField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return Variant(AsString());
}

bool HasGraphicHeader(const TBytes& Bytes, int& HeaderSize) {
    // Count 1 (word), type 0x0100 (word), then the size of the rest (dword).
    HeaderSize = 0;
    if (Bytes.size() < 8) return false;
    // Puts two bytes together with the lower one first, whatever the byte order of the machine.
    auto word = [&](size_t i) { return static_cast<unsigned>(Bytes[i]) | (static_cast<unsigned>(Bytes[i + 1]) << 8); };
    unsigned size = word(4) | (word(6) << 16);
    // The size has to match the rest exactly, so that image data which merely begins with the same
    // bytes is not mistaken for a header. A value of 108 bytes with a header starts with 01 00 00
    // 01 64 00 00 00, as hexadecimal 64 is 100.
    if (word(0) == 1 && word(2) == 0x0100 && size == Bytes.size() - 8) {
        HeaderSize = 8;
        return true;
    }
    return false;
}

// Gives the picture without the leading header, if there is one. Only the returned copy is
// shortened; the stored value keeps it.
TBytes TGraphicField::GraphicData() const {
    TBytes b = ValueBytes();
    int h;
    if (HasGraphicHeader(b, h)) b.erase(b.begin(), b.begin() + h);
    return b;
}

// Works on a copy of the field's bytes; the field gets them only when the stream is destroyed.
// Opening for writing needs a field that is not read-only and a dataset in a state that allows
// writing, and raises otherwise.
TBlobStream::TBlobStream(TBlobField* Field, TBlobStreamMode Mode) : FField(Field), FMode(Mode) {
    if (Mode != bmRead) {
        if (Field->ReadOnly()) DatabaseErrorFmt(S(DbConsts::SFieldReadOnly), {Field->DisplayName()});
        if (!Field->DataSet() || !dsWriteModes.Contains(Field->DataSet()->State()))
            DatabaseError(S(DbConsts::SNotEditing), Field->DataSet());
    }
    if (TDataSet* ds = Field->DataSet()) {
        // Remembers the edit the stream belongs to. StateChanges is kept as well because a later
        // edit can have the same state as this one.
        FState = ds->State();
        FStateChanges = ds->StateChanges();
    }
    if (Mode == bmWrite) {
        // Write mode starts empty and counts as modified at once, so a stream that is opened and
        // freed without a single write stores an empty value. The other modes start with the
        // present bytes.
        FModified = true;
    } else {
        FData = Field->AsBytes();
    }
}

TBlobStream::~TBlobStream() {
    // A stream that was opened for reading and writing but never changed leaves the field alone.
    // In read mode changes stay in the copy.
    if (FModified && FMode != bmRead && FField) {
        try {
            // The bytes belong to the edit the stream was opened in: after it ended they would
            // land in whatever record is in edit now.
            TDataSet* ds = FField->DataSet();
            // An equal state is not enough: after a Post and a new Edit the state is the same
            // again, but StateChanges has moved on.
            if (!ds || ds->State() != FState || ds->StateChanges() != FStateChanges)
                DatabaseError(S(DbConsts::SNotEditing), ds);
            FField->SetAsBytes(FData);
            FField->SetModified(true);
        } catch (...) {
            // A destructor must not throw: the value stays as it was, and the user is told the
            // write did not take.
            if (ApplicationHandleException) ApplicationHandleException(this);
        }
    }
}

Integer TBlobStream::Write(const void* Buffer, Integer Count) {
    // Overrides of Write and SetSize are what mark the stream as changed, so the destructor knows
    // there is something to store.
    FModified = true;
    return TMemoryStream::Write(Buffer, Count);
}

void TBlobStream::SetSize(Int64 NewSize) {
    FModified = true;
    TMemoryStream::SetSize(NewSize);
}

// Cuts the data off at the present position. It goes through this class's SetSize and so marks the
// stream as changed.
void TBlobStream::Truncate() { SetSize(Position()); }

// ---- variant, interface, object, aggregate ------------------------------------------------------

TVariantField::TVariantField(TComponent* AOwner) : TField(AOwner) { FDataType = ftVariant; }
Variant TVariantField::AsVariant() const {
    Variant v;
    if (!GetData(v)) return Null();
    return v;
}
String TVariantField::AsString() const { return VarToStr(AsVariant()); }

TInterfaceField::TInterfaceField(TComponent* AOwner) : TField(AOwner) { FDataType = ftInterface; }
TIDispatchField::TIDispatchField(TComponent* AOwner) : TInterfaceField(AOwner) { FDataType = ftIDispatch; }
TObjectField::TObjectField(TComponent* AOwner) : TField(AOwner) { FDataType = ftADT; }

TAggregateField::TAggregateField(TComponent* AOwner) : TField(AOwner) {
    FDataType = ftUnknown;
    // Makes GetData ask the dataset for the aggregate, and makes CanModify refuse edits.
    FFieldKind = fkAggregate;
}
// An unchanged expression returns early, because ResetAggField makes the dataset deal with the
// aggregate anew. SetActive does the same.
void TAggregateField::SetExpression(const String& Value) {
    if (Value == FExpression) return;
    FExpression = Value;
    if (FDataSet) FDataSet->ResetAggField(this);
}

void TAggregateField::SetActive(bool Value) {
    if (Value == FActive) return;
    FActive = Value;
    if (FDataSet) FDataSet->ResetAggField(this);
}

// A switched-off aggregate gives Null without the dataset being asked. A field without a dataset
// also gives Null here, where GetData would raise.
Variant TAggregateField::AsVariant() const {
    if (!FDataSet || !FActive) return Null();
    return FDataSet->GetAggregateValue(const_cast<TAggregateField*>(this));
}
String TAggregateField::AsString() const { return VarToStr(AsVariant()); }
void TAggregateField::GetText(String& Text, bool DisplayText) const {
    Variant v = AsVariant();
    // The format applies to numbers only: an aggregate over dates or texts, or a Null one, is
    // shown through VarToStr.
    if (DisplayText && !FDisplayFormat.isEmpty() && VarIsNumeric(v))
        Text = FormatFloat(FDisplayFormat, v.AsExtended());
    else
        Text = VarToStr(v);
}

// ---- TFields -----------------------------------------------------------------------------------

TField* TFields::Fields(int Index) const {
    // Raises for a bad index, so callers get an exception and never a null field.
    if (Index < 0 || Index >= Count()) throw EListError(QStringLiteral("List index out of bounds (%d)"), {Index});
    return FList[Index];
}

namespace {

// A hash of a name that equal names ignoring case share (each unit case-folded).
size_t FieldNameHash(const String& Name) {
    // Different names can share a hash, so a hit is only a candidate and FindField still compares
    // the names.
    size_t h = 1469598103934665603ull;
    for (QChar c : Name) {
        // ASCII folds to lower case; other units through the Unicode table.
        const char16_t u = c.unicode();
        const char16_t f = u < 0x80 ? (u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u) : c.toCaseFolded().unicode();
        h = (h ^ f) * 1099511628211ull;
    }
    return h;
}

}  // namespace

// Rebuilds the sorted pairs of name hash and list position. The positions shift with each
// insertion or removal, so the methods that change the list call this afterwards. Pairs with the
// same hash are sorted by position, which lets FindField meet the first field in the list first.
void TFields::HashNames() {
    // Counts the changes of the list, so that whoever keeps something derived from it can notice
    // that it is out of date. Clear counts too.
    ++FGeneration;
    FNameHash.clear();
    FNameHash.reserve(FList.size());
    for (size_t i = 0; i < FList.size(); ++i) FNameHash.emplace_back(FieldNameHash(FList[i]->FieldName()), static_cast<int>(i));
    std::sort(FNameHash.begin(), FNameHash.end());
}

void TFields::Add(TField* Field) {
    FList.push_back(Field);
    HashNames();
}

// Only takes the pointer out of the list; the field itself is not freed, and its own FDataSet is
// left to the caller.
void TFields::Remove(TField* Field) {
    FList.erase(std::remove(FList.begin(), FList.end(), Field), FList.end());
    HashNames();
}

void TFields::Clear() {
    ++FGeneration;
    FList.clear();
    FNameHash.clear();
}

int TFields::IndexOf(const TField* Field) const {
    auto it = std::find(FList.begin(), FList.end(), Field);
    return it == FList.end() ? -1 : static_cast<int>(it - FList.begin());
}

// Value is the position the field ends up at: in A, B, C, D, moving A to 2 gives B, C, A, D.
// Values outside the list are brought to its ends, and a field that is not in the list is ignored.
void TFields::SetFieldIndex(TField* Field, int Value) {
    int cur = IndexOf(Field);
    if (cur < 0) return;
    if (Value < 0) Value = 0;
    // The highest position is one less than the present count. After the removal below that is
    // just the end of the shortened list, which insert accepts.
    if (Value >= Count()) Value = Count() - 1;
    FList.erase(FList.begin() + cur);
    FList.insert(FList.begin() + Value, Field);
    HashNames();
}

TField* TFields::FindField(const String& FieldName) const {
    // Names that differ only in case are found through their hash, the first in the list first
    // (a name lookup per value is common); the collation decides what is left.
    const size_t h = FieldNameHash(FieldName);
    // List positions start at 0, so a pair with -1 sorts before all real entries of the same hash
    // and the search begins at the first of them.
    for (auto it = std::lower_bound(FNameHash.begin(), FNameHash.end(), std::make_pair(h, -1));
         it != FNameHash.end() && it->first == h; ++it)
        if (TField* f = FList[static_cast<size_t>(it->second)];
            f->FieldName() == FieldName || f->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0)
            return f;
    // Reached only when no hash led to a match. Full passes are slower, so asking often for names
    // that do not exist costs two walks through the list. An equal name wins over one that only
    // the collation of the next loop takes as equal.
    for (TField* f : FList)
        if (f->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0) return f;
    for (TField* f : FList)
        if (AnsiSameText(f->FieldName(), FieldName)) return f;
    return nullptr;
}

// For callers that need the field: a missing one raises with its name, where FindField returns
// null.
TField* TFields::FieldByName(const String& FieldName) const {
    TField* f = FindField(FieldName);
    if (!f) DatabaseErrorFmt(S(DbConsts::SFieldNotFound), {FieldName}, FDataSet);
    return f;
}

// Goes by the number of the field in the data, not by its place in the list, which SetFieldIndex
// can change.
TField* TFields::FieldByNumber(int FieldNo) const {
    for (TField* f : FList)
        if (f->FieldNo() == FieldNo) return f;
    return nullptr;
}

// ---- TFieldDef / TFieldDefs --------------------------------------------------------------------

TFieldDef::TFieldDef(TCollection* Collection) : TCollectionItem(Collection) {}

// The child definitions are made on demand by ChildDefs and belong to this definition.
TFieldDef::~TFieldDef() {
    if (FChildDefs) {
        FChildDefs->Free();
        FChildDefs = nullptr;
    }
}

// Refuses a name that another definition in the collection has, ignoring case. A change of case
// only is let through, as IndexOf would find this definition itself.
void TFieldDef::SetName(const String& Value) {
    auto* defs = static_cast<TFieldDefs*>(Collection());
    if (defs && !SameText(Value, FName) && defs->IndexOf(Value) >= 0)
        DatabaseErrorFmt(S(DbConsts::SDuplicateName), {Value, defs->ClassName()});
    FName = Value;
    Changed(false);
}

void TFieldDef::SetDataType(TFieldType Value) {
    FDataType = Value;
    // Types with a fixed size take their own.
    switch (Value) {
        case ftGuid: FSize = 38; break;
        // Fills in a size only when there is none yet, so one set earlier survives; the size of an
        // ftGuid is always replaced.
        case ftBCD: if (FSize == 0) FSize = 4; break;
        case ftFMTBcd: if (FSize == 0) FSize = 8; break;
        default: break;
    }
    Changed(false);
}

void TFieldDef::SetRequired(bool Value) {
    if (Value) FAttributes.Include(faRequired); else FAttributes.Exclude(faRequired);
    Changed(false);
}

// Without a number of its own, a definition takes its position counted from 1: the first one is
// field 1.
int TFieldDef::FieldNo() const {
    if (FFieldNo > 0) return FFieldNo;
    return Index() + 1;
}

// Creates the collection at the first call. To test for children use HasChildDefs, which creates
// nothing.
TFieldDefs* TFieldDef::ChildDefs() {
    if (!FChildDefs) FChildDefs = New<TFieldDefs>(this);
    return FChildDefs;
}

bool TFieldDef::HasChildDefs() const { return FChildDefs && FChildDefs->Count() > 0; }

TFieldDef* TFieldDef::ParentDef() const {
    auto* defs = static_cast<TFieldDefs*>(Collection());
    return defs ? defs->ParentDef() : nullptr;
}

// The dataset chooses the class, so a definition outside a collection or without a dataset has
// none, and CreateField cannot make a field from it.
TClass TFieldDef::FieldClass() const {
    auto* defs = static_cast<TFieldDefs*>(Collection());
    if (defs && defs->DataSet()) return defs->DataSet()->GetFieldClass(FDataType);
    return nullptr;
}

// Makes a field from the definition and attaches it to the dataset. With CheckType an unknown type
// raises; without it the result is null, and the caller has to expect that.
TField* TFieldDef::CreateField(TComponent* Owner, TObjectField* ParentField, const String& FieldName, bool CheckType) {
    auto* defs = static_cast<TFieldDefs*>(Collection());
    TDataSet* ds = defs ? defs->DataSet() : nullptr;
    TClass cls = FieldClass();
    if (!cls) {
        if (CheckType) DatabaseErrorFmt(QStringLiteral("Field '%s' is of an unknown type"), {FName}, ds);
        return nullptr;
    }
    TField* f = static_cast<TField*>(cls->CreateComponent(Owner));
    try {
        // The setters run while the field has no dataset yet, so they send no notices, and the
        // test for a duplicate name waits for SetDataSet.
        f->SetSize(FSize);
        f->SetFieldName(FieldName.isEmpty() ? FName : FieldName);
        f->SetRequired(FAttributes.Contains(faRequired));
        f->SetReadOnly(FAttributes.Contains(faReadonly));
        if (FInternalCalcField) f->SetFieldKind(fkInternalCalc);
        if (auto* b = dynamic_cast<TBCDField*>(f)) b->SetPrecision(FPrecision);
        if (auto* b = dynamic_cast<TFMTBCDField*>(f)) b->SetPrecision(FPrecision);
        // One class can serve several blob types, so the exact one is taken from the definition.
        if (auto* b = dynamic_cast<TBlobField*>(f)) b->SetBlobType(FDataType);
        if (dynamic_cast<TStringField*>(f) && (FDataType == ftFixedChar || FDataType == ftFixedWideChar))
            static_cast<TStringField*>(f)->SetFixedChar(true);
        // The string classes set their own type in the constructor, which would lose the
        // fixed-length types; those two are put back and other fields keep what they have.
        f->SetDataTypeInternal(FDataType == ftFixedChar ? ftFixedChar : FDataType == ftFixedWideChar ? ftFixedWideChar : f->DataType());
        f->SetParentField(ParentField);
        // Comes last because it puts the complete field, name included, into the dataset's list.
        // It raises if the dataset is active or has a field of that name; the field is then freed
        // below.
        f->SetDataSet(ds);
    } catch (...) {
        f->Free();
        throw;
    }
    return f;
}

// Copies the members directly and reports the change once. Going around SetName means that no
// duplicate test is made, and going around SetDataType means that the source's size is kept as it
// is. FFieldNo is not copied.
void TFieldDef::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TFieldDef*>(Source)) {
        FName = s->FName;
        FDataType = s->FDataType;
        FSize = s->FSize;
        FPrecision = s->FPrecision;
        FAttributes = s->FAttributes;
        FInternalCalcField = s->FInternalCalcField;
        if (s->HasChildDefs()) ChildDefs()->Assign(s->FChildDefs);
        Changed(false);
        return;
    }
    inherited::Assign(Source);
}

// The owner is either a dataset or, for child definitions, the parent definition. In the second
// case the dataset comes from the parent's own collection, so nested definitions reach the same
// one at any depth.
TFieldDefs::TFieldDefs(TPersistent* AOwner) : TOwnedCollection(AOwner, TFieldDef::StaticClass()) {
    if (auto* ds = dynamic_cast<TDataSet*>(AOwner)) {
        FDataSet = ds;
    } else if (auto* pd = dynamic_cast<TFieldDef*>(AOwner)) {
        FParentDef = pd;
        auto* parent = static_cast<TFieldDefs*>(pd->Collection());
        FDataSet = parent ? parent->DataSet() : nullptr;
    }
}

TFieldDef* TFieldDefs::AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }

void TFieldDefs::Add(const String& Name, TFieldType DataType, int Size, bool Required) {
    if (Name.isEmpty()) DatabaseError(QStringLiteral("Field name missing"), FDataSet);
    if (IndexOf(Name) >= 0) DatabaseErrorFmt(S(DbConsts::SDuplicateName), {Name, ClassName()}, FDataSet);
    // Holds back the notices while the new definition is filled in. EndUpdate has to follow on
    // both ways out, or the collection would stay silent.
    BeginUpdate();
    try {
        TFieldDef* d = AddFieldDef();
        d->SetName(Name);
        d->SetDataType(DataType);
        // SetDataType has just filled in the usual size of the three types named here, and a Size
        // of 0 must not wipe it out: an ftBCD field added with size 0 keeps 4, an ftGuid keeps 38.
        // For other types 0 is stored as given.
        if (Size != 0 || (DataType != ftBCD && DataType != ftFMTBcd && DataType != ftGuid)) d->SetSize(Size);
        d->SetRequired(Required);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

int TFieldDefs::IndexOf(const String& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->Name(), Name)) return i;
    return -1;
}

// Raises for an unknown name; use IndexOf where a missing definition is expected.
TFieldDef* TFieldDefs::Find(const String& Name) const {
    int i = IndexOf(Name);
    if (i < 0) DatabaseErrorFmt(S(DbConsts::SFieldNotFound), {Name}, FDataSet);
    return Items(i);
}

// Asks the dataset for its definitions only while FUpdated is false. The overload below sets the
// flag as well, so definitions made by hand are not replaced.
void TFieldDefs::Update() {
    if (!FUpdated && FDataSet) {
        FDataSet->InitFieldDefs();
        FUpdated = true;
    }
}

void TFieldDefs::Update(TCollectionItem* Item) {
    (void)Item;
    // While a form is being loaded the definitions arrive one after another, and the dataset is
    // not told of each.
    if (FDataSet && !FDataSet->ComponentState().Contains(csLoading)) FDataSet->DataEvent(dePropertyChange, 0);
    FUpdated = true;  // the definitions were set from outside: they are what the dataset has
}

void TFieldDefs::Notify(TCollectionItem* Item, TCollectionNotification Action) { (void)Item; (void)Action; }

// Adds to List without clearing it. A parent comes before its children, whose names get its name
// and a dot in front: "Address", then "Address.City". The recursion does this at each level, so
// deeper names carry the full path.
void TFieldDefs::GetFlatList(std::vector<std::pair<String, TFieldDef*>>& List) const {
    for (int i = 0; i < Count(); ++i) {
        TFieldDef* d = Items(i);
        List.emplace_back(d->Name(), d);
        if (d->HasChildDefs()) {
            std::vector<std::pair<String, TFieldDef*>> child;
            d->ChildDefs()->GetFlatList(child);
            for (auto& [n, cd] : child) List.emplace_back(d->Name() + QLatin1Char('.') + n, cd);
        }
    }
}

// ---- index definitions -------------------------------------------------------------------------

TIndexDef::TIndexDef(TCollection* Collection) : TCollectionItem(Collection) {}

void TIndexDef::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TIndexDef*>(Source)) {
        FName = s->FName;
        FFields = s->FFields;
        FDescFields = s->FDescFields;
        FCaseInsFields = s->FCaseInsFields;
        FExpression = s->FExpression;
        FSource = s->FSource;
        FOptions = s->FOptions;
        FGroupingLevel = s->FGroupingLevel;
        Changed(false);
        return;
    }
    inherited::Assign(Source);
}

TIndexDefs::TIndexDefs(TDataSet* ADataSet) : TOwnedCollection(ADataSet, TIndexDef::StaticClass()), FDataSet(ADataSet) {}

TIndexDef* TIndexDefs::AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }

// Unlike a field definition, an index may have an empty name, but only one can, because a second
// would count as a duplicate.
void TIndexDefs::Add(const String& Name, const String& Fields, TIndexOptions Options) {
    if (IndexOf(Name) >= 0) DatabaseErrorFmt(S(DbConsts::SDuplicateName), {Name, ClassName()}, FDataSet);
    TIndexDef* d = AddIndexDef();
    d->SetName(Name);
    d->SetFields(Fields);
    d->SetOptions(Options);
}

int TIndexDefs::IndexOf(const String& Name) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->Name(), Name)) return i;
    return -1;
}

TIndexDef* TIndexDefs::Find(const String& Name) const {
    int i = IndexOf(Name);
    if (i < 0) DatabaseErrorFmt(S(DbConsts::SIndexNotFound), {Name}, FDataSet);
    return Items(i);
}

// Finds the first index over exactly these fields in this order: for "A;B" neither "B;A" nor
// "A;B;C" will do. Names are compared without regard to case. Descending fields are not looked at,
// so a caller that cares about direction must check the result.
TIndexDef* TIndexDefs::GetIndexForFields(const String& Fields, bool CaseInsensitive) const {
    std::vector<String> want = ExtractFieldNames(Fields);
    for (int i = 0; i < Count(); ++i) {
        TIndexDef* d = Items(i);
        // The order of an expression index comes from its expression, so its field list says
        // nothing about it.
        if (d->Options().Contains(ixExpression)) continue;
        // The option has to agree both ways: a case-sensitive request does not get a
        // case-insensitive index either.
        if (CaseInsensitive != d->Options().Contains(ixCaseInsensitive)) continue;
        std::vector<String> have = ExtractFieldNames(d->Fields());
        if (have.size() != want.size()) continue;
        bool same = true;
        for (size_t k = 0; k < have.size() && same; ++k) same = AnsiSameText(have[k], want[k]);
        if (same) return d;
    }
    return nullptr;
}

void TIndexDefs::Update() {
    if (!FUpdated && FDataSet) FUpdated = true;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TAutoIncField::~TAutoIncField() = default;
TByteField::~TByteField() = default;
TBytesField::~TBytesField() = default;
TCurrencyField::~TCurrencyField() = default;
TExtendedField::~TExtendedField() = default;
TGraphicField::~TGraphicField() = default;
TGuidField::~TGuidField() = default;
TIDispatchField::~TIDispatchField() = default;
TIndexDefs::~TIndexDefs() = default;
TInterfaceField::~TInterfaceField() = default;
TLargeintField::~TLargeintField() = default;
TLongWordField::~TLongWordField() = default;
TObjectField::~TObjectField() = default;
TShortintField::~TShortintField() = default;
TSingleField::~TSingleField() = default;
TSmallintField::~TSmallintField() = default;
TVarBytesField::~TVarBytesField() = default;
TWideMemoField::~TWideMemoField() = default;
TWideStringField::~TWideStringField() = default;
TWordField::~TWordField() = default;

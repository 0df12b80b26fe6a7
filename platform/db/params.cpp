/*
 * Keeps the values that go with a SQL statement and finds where they belong in its text.
 * ScanSQLParams walks the text and reports each marker with its range; ParseSQL uses those ranges
 * to build the "?" form and, on request, to add the parameters that are missing. A TParam then
 * gets its value from a typed setter, a Variant or a field, and each of these routes also sets the
 * bound flag. "No value" is held as Null, which the typed getters turn into an empty or zero
 * result. Access to several names at once goes through GetParamList, so an unknown name raises
 * before a value is read or written.
 */
#include "platform/db/params.h"

#include "platform/db/db.h"
#include "platform/rtl/sysutils.h"

namespace {
TFieldType TypeOfVariant(const Variant& v) {
    switch (VarType(v) & varTypeMask) {
        case varSmallint: return ftSmallint;
        case varShortInt: return ftShortint;
        case varByte: return ftByte;
        case varWord: return ftWord;
        case varInteger: return ftInteger;
        case varLongWord: return ftLongWord;
        case varInt64: case varUInt64: return ftLargeint;
        case varSingle: case varDouble: return ftFloat;
        // A currency Variant is typed ftBCD here, while SetAsCurrency records ftCurrency for the
        // same amount.
        case varCurrency: return ftBCD;
        case varFMTBcd: return ftFMTBcd;
        case varDate: return ftDateTime;
        case varSQLTimeStamp: return ftTimeStamp;
        case varSQLTimeStampOffset: return ftTimeStampOffset;
        case varBoolean: return ftBoolean;
        case varOleStr: case varString: case varUString: return ftWideString;
        default: break;
    }
    if (VarIsArray(v)) return ftBlob;
    // Null and empty Variants end here, so the type stays open and a later SetValue can still
    // derive it.
    return ftUnknown;
}
}  // namespace

// ---- TParam ------------------------------------------------------------------------------------

TParam::TParam(TCollection* ACollection) : TCollectionItem(ACollection) { FData = Null(); }

TParam::TParam(TParams* AParams, TParamType AParamType) : TCollectionItem(AParams), FParamType(AParamType) {
    FData = Null();
}

// The new type is kept even when the value cannot follow it: text "12" becomes the number 12 under
// ftInteger, while "abc" fails to convert and leaves Null. The bound flag is not touched.
void TParam::SetDataType(TFieldType Value) {
    if (FDataType == Value) return;
    FDataType = Value;
    if (!IsNull()) {
        TVarType vt = FieldTypeVarMap(Value);
        // A type that maps to varVariant or to an array kind has no scalar to convert to, so the
        // value stays as it is.
        if (vt != varVariant && !(vt & varArray)) {
            try {
                FData = VarAsType(FData, vt);
            } catch (const Exception&) {
                FData = Null();
            }
        }
    }
}

// Unbinding drops the value as well. Binding leaves it alone, so a bound parameter may hold Null.
void TParam::SetBound(bool Value) {
    FBound = Value;
    if (!Value) FData = Null();
}

// Only an ftUnknown type is derived from the value. A type that is already known stays, and the
// value is stored without conversion to it.
void TParam::SetValue(const Variant& Value) {
    if (FDataType == ftUnknown) FDataType = TypeOfVariant(Value);
    // Empty is stored as Null, and the parameter still counts as bound afterwards.
    FData = VarIsEmpty(Value) ? Null() : Value;
    FBound = true;
}

// Type and bound flag survive, so a bound parameter stays bound with a Null value; SetBound(false)
// is the call that also unbinds.
void TParam::Clear() { FData = Null(); }

String TParam::AsString() const { return IsNull() ? String() : VarToStr(FData); }
// Unlike SetValue, the typed setters replace the data type whatever it was before.
void TParam::SetAsString(const String& Value) { FDataType = ftString; FData = Value; FBound = true; }
void TParam::SetAsWideString(const String& Value) { FDataType = ftWideString; FData = Value; FBound = true; }
// Null reads as 0, just like a stored 0; a caller that must tell them apart asks IsNull first. The
// other numeric getters work the same way.
Integer TParam::AsInteger() const { return IsNull() ? 0 : FData.AsInteger(); }
void TParam::SetAsInteger(Integer Value) { FDataType = ftInteger; FData = Value; FBound = true; }
// The cast keeps the low 16 bits and does not check the range: 70000 is stored as 4464.
void TParam::SetAsSmallInt(Integer Value) { FDataType = ftSmallint; FData = static_cast<short>(Value); FBound = true; }
// Wraps in the same way, but unsigned: -1 is stored as 65535.
void TParam::SetAsWord(Integer Value) { FDataType = ftWord; FData = static_cast<unsigned short>(Value); FBound = true; }
Int64 TParam::AsLargeInt() const { return IsNull() ? 0 : FData.AsInt64(); }
void TParam::SetAsLargeInt(Int64 Value) { FDataType = ftLargeint; FData = static_cast<long long>(Value); FBound = true; }
double TParam::AsFloat() const { return IsNull() ? 0 : FData.AsDouble(); }
void TParam::SetAsFloat(double Value) { FDataType = ftFloat; FData = Value; FBound = true; }
::Currency TParam::AsCurrency() const { return IsNull() ? ::Currency() : FData.AsCurrency(); }
void TParam::SetAsCurrency(::Currency Value) { FDataType = ftCurrency; FData = Value; FBound = true; }
void TParam::SetAsBCD(::Currency Value) { FDataType = ftBCD; FData = Value; FBound = true; }
TBcd TParam::AsFMTBCD() const { return IsNull() ? TBcd() : FData.AsBcd(); }
void TParam::SetAsFMTBCD(const TBcd& Value) { FDataType = ftFMTBcd; FData = VarFMTBcdCreate(Value); FBound = true; }
bool TParam::AsBoolean() const { return IsNull() ? false : FData.AsBoolean(); }
void TParam::SetAsBoolean(bool Value) { FDataType = ftBoolean; FData = Value; FBound = true; }
TDateTime TParam::AsDateTime() const { return IsNull() ? 0 : FData.AsDateTime(); }
void TParam::SetAsDateTime(TDateTime Value) { FDataType = ftDateTime; FData = VarFromDateTime(Value); FBound = true; }
// Only the data type marks this as a date. The value is stored whole, so a time part in it is not
// cut off; SetAsTime likewise keeps the date part.
void TParam::SetAsDate(TDateTime Value) { FDataType = ftDate; FData = VarFromDateTime(Value); FBound = true; }
void TParam::SetAsTime(TDateTime Value) { FDataType = ftTime; FData = VarFromDateTime(Value); FBound = true; }
TSQLTimeStamp TParam::AsSQLTimeStamp() const { return IsNull() ? TSQLTimeStamp() : VarToSQLTimeStamp(FData); }
void TParam::SetAsSQLTimeStamp(const TSQLTimeStamp& Value) {
    FDataType = ftTimeStamp;
    FData = VarSQLTimeStampCreate(Value);
    FBound = true;
}
TBytes TParam::AsBytes() const {
    if (IsNull()) return {};
    // A value that is no array is turned into text first and then into UTF-8, so the number 12
    // gives the two bytes of "12", not its binary form.
    QByteArray a = VarIsArray(FData) ? VarByteArrayToBytes(FData) : VarToStr(FData).toUtf8();
    return TBytes(a.begin(), a.end());
}
void TParam::SetAsBytes(const TBytes& Value) {
    FDataType = ftVarBytes;
    // QByteArray copies the bytes here, so the caller's buffer need not outlive the call.
    FData = VarByteArrayOf(QByteArray(reinterpret_cast<const char*>(Value.data()), static_cast<qsizetype>(Value.size())));
    FBound = true;
}
void TParam::SetAsMemo(const String& Value) { FDataType = ftMemo; FData = Value; FBound = true; }
void TParam::SetAsBlob(const TBytes& Value) {
    SetAsBytes(Value);
    // Must follow SetAsBytes, which sets the type to ftVarBytes.
    FDataType = ftBlob;
}

void TParam::AssignField(TField* Field) {
    if (!Field) return;
    FName = Field->FieldName();
    AssignFieldValue(Field, Field->AsVariant());
}

// Takes type, size and value but leaves the name alone, so a parameter can receive the value of a
// field with another name. Precision and scale keep their old settings.
void TParam::AssignFieldValue(TField* Field, const Variant& Value) {
    if (!Field) return;
    TFieldType t = Field->DataType();
    // The parameter carries a plain number; that the field counts by itself has no meaning here.
    if (t == ftAutoInc) t = ftInteger;
    FDataType = t;
    FSize = Field->Size();
    FData = VarIsEmpty(Value) ? Null() : Value;
    FBound = true;
}

// Another parameter is copied completely, including its name and bound flag. A field goes through
// AssignField, and other sources are left to the base class.
void TParam::Assign(TPersistent* Source) {
    if (auto* p = dynamic_cast<TParam*>(Source)) {
        FName = p->FName;
        FDataType = p->FDataType;
        FParamType = p->FParamType;
        FBound = p->FBound;
        FSize = p->FSize;
        FPrecision = p->FPrecision;
        FNumericScale = p->FNumericScale;
        FData = p->FData;
        return;
    }
    if (auto* f = dynamic_cast<TField*>(Source)) {
        AssignField(f);
        return;
    }
    inherited::Assign(Source);
}

// ---- TParams -----------------------------------------------------------------------------------

TParams::TParams(TPersistent* AOwner) : TOwnedCollection(AOwner, TParam::StaticClass()) {}

// The type is set while the value is still Null, so nothing is converted. The new parameter
// belongs to this collection.
TParam* TParams::CreateParam(TFieldType FldType, const String& ParamName, TParamType ParamType) {
    TParam* p = AddParam();
    p->SetName(ParamName);
    p->SetDataType(FldType);
    p->SetParamType(ParamType);
    return p;
}

// Searches in collection order, so of several parameters with the same name the first one is
// found.
TParam* TParams::FindParam(const String& Value) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->Name(), Value)) return Items(i);
    return nullptr;
}

TParam* TParams::ParamByName(const String& Value) const {
    TParam* p = FindParam(Value);
    if (!p) {
        // The owner is passed along for the error report; it is null when the collection is not
        // owned by a component. The const_cast is there because GetOwner is called on a const
        // object.
        auto* owner = dynamic_cast<TComponent*>(const_cast<TParams*>(this)->GetOwner());
        DatabaseErrorFmt(QString::fromLatin1(DbConsts::SParameterNotFound), {Value}, owner);
    }
    return p;
}

// Matching parameters are copied with Assign, so type, direction, size and bound flag change too,
// and the name takes the source's spelling. Parameters without a match keep what they have.
void TParams::AssignValues(TParams* Value) {
    for (int i = 0; i < Value->Count(); ++i) {
        TParam* src = Value->Items(i);
        if (TParam* p = FindParam(src->Name())) p->Assign(src);
    }
}

// Appends to List without clearing it. An unknown name raises from ParamByName, and the names
// before it are then already in the list.
void TParams::GetParamList(std::vector<TParam*>& List, const String& ParamNames) const {
    for (const String& n : ExtractFieldNames(ParamNames)) List.push_back(ParamByName(n));
}

Variant TParams::ParamValues(const String& ParamName) const {
    std::vector<TParam*> list;
    GetParamList(list, ParamName);
    if (list.size() == 1) return list[0]->Value();
    // The bounds are inclusive: "A;B" gives 0 to 1. A single name never gets here and returns its
    // value without an array.
    Variant r = VarArrayCreate({0, static_cast<int>(list.size()) - 1}, varVariant);
    for (size_t i = 0; i < list.size(); ++i) r.PutElement(static_cast<int>(i), list[i]->Value());
    return r;
}

void TParams::SetParamValues(const String& ParamName, const Variant& Value) {
    std::vector<TParam*> list;
    GetParamList(list, ParamName);
    // An array given for a single name does not take this path; the loop below then stores its
    // first element.
    if (list.size() == 1 && !VarIsArray(Value)) {
        list[0]->SetValue(Value);
        return;
    }
    // Elements are counted from the array's own low bound, so with an array that starts at 1 the
    // second name gets element 2.
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->SetValue(Value.GetElement(VarArrayLowBound(Value, 1) + static_cast<int>(i)));
}

namespace {
// Values that cannot be compared (a text that is no number against a number, an array against a
// scalar) are simply not the same.
bool SameParamValue(const Variant& A, const Variant& B) {
    try {
        return VarSameValue(A, B);
    } catch (const EVariantError&) {
        return false;
    }
}
}  // namespace

// Compares position by position, so the same parameters in another order are not equal. Names must
// match in case here, unlike in FindParam. Size, precision and scale are not compared.
bool TParams::IsEqual(TParams* Value) const {
    if (Count() != Value->Count()) return false;
    for (int i = 0; i < Count(); ++i) {
        TParam* a = Items(i);
        TParam* b = Value->Items(i);
        if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->ParamType() != b->ParamType() ||
            a->Bound() != b->Bound() || !SameParamValue(a->Value(), b->Value()))
            return false;
    }
    return true;
}

// Makes one pass in which each branch moves i beyond what it recognised, so a colon inside quotes
// or comments is never looked at. In "a=:id" the colon is at index 2, which gives Start 3 and
// Length 3.
std::vector<TSQLParamRef> ScanSQLParams(const String& SQL) {
    std::vector<TSQLParamRef> r;
    const int n = static_cast<int>(SQL.size());
    // Letters and digits of any script count, and a digit may come first, so ":1" is a parameter
    // too. A dot ends the name.
    auto nameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    int i = 0;
    while (i < n) {
        QChar c = SQL[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // Quoted text or identifier: skip to the closing quote (doubled quotes stay inside).
            QChar q = c;
            ++i;
            while (i < n) {
                if (SQL[i] == q) {
                    if (i + 1 < n && SQL[i + 1] == q) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps over the closing quote. For an unclosed quote i becomes n + 1, which still
            // ends the outer loop.
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && SQL[i + 1] == QLatin1Char('-')) {
            while (i < n && SQL[i] != QLatin1Char('\n')) ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && SQL[i + 1] == QLatin1Char('*')) {
            int end = SQL.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            continue;
        }
        if (c == QLatin1Char(':')) {
            if (i + 1 < n && SQL[i + 1] == QLatin1Char(':')) {
                // "::type" cast (or a literal "::"): not a parameter.
                i += 2;
                while (i < n && nameChar(SQL[i])) ++i;
                continue;
            }
            int start = i;
            ++i;
            String name;
            if (i < n && SQL[i] == QLatin1Char('"')) {
                // The name ends at the next quote, as doubled quotes have no meaning here; without
                // a closing quote it takes the rest of the text.
                int end = SQL.indexOf(QLatin1Char('"'), i + 1);
                if (end < 0) end = n;
                name = SQL.mid(i + 1, end - i - 1);
                i = end < n ? end + 1 : n;
            } else {
                int s = i;
                while (i < n && nameChar(SQL[i])) ++i;
                name = SQL.mid(s, i - s);
            }
            // A colon with no name after it is dropped from the result and stays in the SQL as it
            // is. Length covers the colon and any quotes: :"my name" has length 10.
            if (!name.isEmpty()) r.push_back({name, start + 1, i - start});
            continue;
        }
        ++i;
    }
    return r;
}

// Joins the text between the markers with "?". For "a=:id AND b=:id" the result is "a=? AND b=?",
// Names receives id twice, and DoCreate adds a single parameter. Names is appended to, and
// parameters already in the collection are kept.
String TParams::ParseSQL(const String& SQL, bool DoCreate, std::vector<String>* Names) {
    std::vector<TSQLParamRef> refs = ScanSQLParams(SQL);
    String out;
    int pos = 0;
    for (const TSQLParamRef& ref : refs) {
        out += SQL.mid(pos, ref.Start - 1 - pos);
        out += QLatin1Char('?');
        // Start is 1-based and pos is 0-based: Start 3 with Length 3 gives pos 5, the first
        // character after ":id".
        pos = ref.Start - 1 + ref.Length;
        if (Names) Names->push_back(ref.Name);
        // The lookup ignores case, so ":ID" and ":id" share one parameter.
        if (DoCreate && !FindParam(ref.Name)) {
            TParam* p = AddParam();
            p->SetName(ref.Name);
            p->SetParamType(ptInput);
        }
    }
    out += SQL.mid(pos);
    return out;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TParams::~TParams() = default;

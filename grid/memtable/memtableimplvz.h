// The in-memory table's own helpers, shared by the files its code is split into: the table's (the
// cursor and the buffers, editing, filters and sorting, views and trees) and its store's (the
// structure, fields, records and records list). Nothing outside grid/memtable includes this header.
#pragma once

#include "grid/core/valueutilsvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/rtl/sysutils.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>

namespace MemTableImplVz {
const char* const SMemTableNoData = "MemTable doesn't have data.";
const char* const SNotInInstantRead = "TCustomMemTableVz not in instant read mode.";
const char* const SNoRecords = "There are no records.";
const char* const SSortInInstantRead = "Sort data in InstantReadMode is not allowed.";
const char* const SRecordsBeingSorted = "Cannot perform this operation while the records are being sorted";
const char* const SAppendBeforeEOF = "Attempt to append a record before all records have been read from DataDriver.";
const char* const SInvalidStreamFormat = "Invalid stream format.";
const char* const SBcdOverflow = "BCD overflow";
const char* const SCircularDataLink = "Circular datalinks are not allowed";
const char* const SExternalWithDriver = "Assigning to ExternalMemData is not allowed if DataDriver is assigned";
const char* const SDriverWithExternalData = "Assigning to DataDriver is not allowed if ExternalMemData is assigned";

inline String L1(const char* s) { return QString::fromLatin1(s); }

inline bool IsDataField(const TField* f) { return f->FieldKind() == fkData || f->FieldKind() == fkInternalCalc; }

inline bool IsTextVar(const Variant& V) { return VarIsStr(V); }

// Null and Empty first; texts by the locale, case-insensitively on request; then Variants.
inline int CompareValuesVz(const Variant& A, const Variant& B, bool CaseIns) {
    const bool na = VarIsNull(A) || VarIsEmpty(A), nb = VarIsNull(B) || VarIsEmpty(B);
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    if (IsTextVar(A) && IsTextVar(B)) {
        const QString& sa = A.AsString();
        const QString& sb = B.AsString();
        return CaseIns ? AnsiCompareText(sa, sb) : AnsiCompareStr(sa, sb);
    }
    int r = 0;
    try {
        switch (VarCompareValue(A, B)) {
            case vrLessThan: r = -1; break;
            case vrGreaterThan: r = 1; break;
            default: r = 0; break;
        }
    } catch (const Exception&) {
        r = 0;
    }
    if (CaseIns) {
        const int t = AnsiCompareText(VarToStr(A), VarToStr(B));
        return t == 0 ? 0 : (t < 0 ? -1 : 1);
    }
    return r;
}

inline Variant KeyAt(const Variant& KeyValues, size_t i, size_t n) {
    if (n == 1 && !VarIsArray(KeyValues)) return KeyValues;
    return KeyValues.GetElement(VarArrayLowBound(KeyValues, 1) + static_cast<int>(i));
}

inline bool IsIntegerVarType(TVarType t) {
    switch (t) {
        case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
            return true;
        default:
            return false;
    }
}

// VarEqualsVz of a record's stored values against one key whose kind is read once: integers
// compare as numbers and texts by their characters (the general rule ties only equal texts), both
// read in place; anything else goes through the general rule.
class TStoredKeyMatchVz {
public:
    explicit TStoredKeyMatchVz(Variant AKey) : FKey(std::move(AKey)) {
        if (IsIntegerVarType(FKey.VType())) {
            FKind = kInteger;
            FInt = FKey.AsInt64();
        } else if (FKey.VType() == varUString) {
            FKind = kText;
            FText = FKey.AsString();
        }
    }
    // The value at Pos of Rec (a valid position) against the key.
    bool Matches(const TMemoryRecordVz* Rec, int Pos) const {
        if (FKind != kOther) {
            TVarType t;
            const TMTValueClassVz c = Rec->ValueClass(Pos, t);
            if (c == mvcNullVz || c == mvcEmptyVz) return false;
            if (FKind == kInteger && c == mvcIntegerVz) return Rec->IntValue(Pos) == FInt;
            if (FKind == kText && c == mvcTextVz && t == varUString) return Rec->TextValue(Pos) == FText;
        }
        return VarEqualsVz(Rec->Value(Pos), FKey);
    }

private:
    enum { kOther, kInteger, kText } FKind = kOther;
    Variant FKey;
    Int64 FInt = 0;
    String FText;
};

inline bool IsNumericVarType(TVarType t) {
    switch (t) {
        case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varDate:
        case varShortInt: case varByte: case varWord: case varLongWord: case varInt64: case varFMTBcd:
            return true;
        default:
            return false;
    }
}


// ---- the store, its fields and records

const char* const SCantAssignDataTypeBase = "Can't assign DataType from Field";
const char* const SCanNotAssignDataType = "Can not assign DataType from Field";
const char* const SInvalidFieldSize = "Invalid field size";
const char* const SFieldNameMissing = "Field name missing";
const char* const SFieldInStructure = "Field '%1' already belongs to a data structure";
const char* const SDuplicateFieldName = "Duplicate field name '%s'";
const char* const SListIndexError = "List index out of bounds (%d)";

// A new identity in the usual braced upper-case text form.
inline String NewGUIDText() {
    static std::mt19937_64 gen{std::random_device{}()};
    std::uint64_t a = gen(), b = gen();
    unsigned char bytes[16];
    std::memcpy(bytes, &a, 8);
    std::memcpy(bytes + 8, &b, 8);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    String s = QStringLiteral("{");
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) s += QLatin1Char('-');
        s += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    }
    s += QLatin1Char('}');
    return s;
}

inline bool IsTextVarType(TVarType t) { return t == varString || t == varOleStr || t == varUString; }

// Keeps digits, Latin letters and the underscore.
inline String FilterComponentNameChars(const String& S) {
    String r;
    for (QChar c : S) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_') r += c;
    }
    return r;
}

template <class T>
void SetIfChanged(T& Field, const T& Value, const std::function<void()>& Changed) {
    if (Field == Value) return;
    Field = Value;
    Changed();
}

// Doubles count as changed on any difference, NaN included.
inline bool SameDouble(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

[[noreturn]] inline void ListIndexError(int Index) { throw EListError(QString::fromLatin1(SListIndexError), {Index}); }

// A decimal value held to its field: DataType ftBCD or ftFMTBcd, Precision digits in all, Scale of
// them after the point (nothing is checked without a precision). A value whose whole part has no
// room raises "BCD overflow"; the decimals beyond the scale are rounded away. The table's field
// writes and a store read from a file hold their values so.
void FitDecimalToFieldVz(TFieldType DataType, int Precision, int Scale, Variant& Value);


const char* const SOldValuesNotAccessible = "TMemoryRecordVz.GetDataValues: Old values is not accessible.";
const char* const SEditValuesNotAccessible = "TMemoryRecordVz.GetDataValues: Edit values is not accessible.";
const char* const SEditForRefreshInEdit = "procedure TMemoryRecordVz.EditForRefresh: The MemoryRecord is in resEditVz state.";
const char* const SNotEditing = "Dataset not in edit or insert mode";
const char* const SRecordsListNotSame = "Record.RecordsList is not the same.";
const char* const SAlreadyAttached = "The record is already attached to RecordsList.";
const char* const SCantMarkDelDeleted = "Can't MarkDel the Deleted record";
const char* const SRangeDeleteCached = "Delete a range of record in CachedUpdates mode is not supported";
}  // namespace MemTableImplVz

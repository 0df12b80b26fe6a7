// The in-memory store's record: its values in the block of its layout, its old and edited values
// and its state.
#include "grid/memtable/memtabledatavz.h"
#include "grid/memtable/memtableimplvz.h"
#include "grid/memtable/memtableindexesvz.h"
#include "grid/memtable/memtablepiecesvz.h"

#include "platform/rtl/filer.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <type_traits>
#include <utility>

using namespace MemTableImplVz;

// ---- TMemoryRecordVz ----------------------------------------------------------------------------

// The header of every stored record: six words, before its value block in one pooled piece.
static_assert(sizeof(TMemoryRecordVz) <= 6 * sizeof(void*));
// A record reads its layout's first part in place (TMemoryRecordVz::PutInPlace).
static_assert(std::is_standard_layout_v<TMTRecLayoutVz> && offsetof(TMTRecLayoutVz, Head) == 0);
static_assert(sizeof(TMemoryRecordVz) % alignof(Int64) == 0);  // the carried value block follows aligned

// The pool is made by the first record of a layout, with pieces of header plus value block: a
// 48-byte header and a 40-byte block give 88-byte pieces. The size is fixed from then on, so a
// layout's Size must not grow once a record has been made with it.
inline void* TMemoryRecordVz::operator new(std::size_t Size, TInlineValuesVz, const TMTRecLayoutVz* Layout) {
    if (!Layout->Pool) Layout->Pool = new TMTRecPoolVz(Size + Layout->Size);
    assert(Layout->Pool->PieceSize() >= Size + Layout->Size);
    return Layout->Pool->Take();
}

// The language calls this form only when the constructor throws inside the matching new
// expression. A finished record is deleted through the destroying form below.
void TMemoryRecordVz::operator delete(void* P, TInlineValuesVz, const TMTRecLayoutVz* Layout) { Layout->Pool->Give(P); }

void TMemoryRecordVz::operator delete(TMemoryRecordVz* P, std::destroying_delete_t) {
    // The pool is found before the record goes (its layout and side part go with it); the pool
    // itself stays while the piece is out.
    TMTRecPoolVz* pool = nullptr;
    // The side part's pool comes first: after SetLayout moved the record to another layout,
    // FLayout->Pool is no longer the pool its piece was taken from.
    if (P->FPooled) pool = P->FSide && P->FSide->PiecePool ? P->FSide->PiecePool : P->FLayout->Pool;
    P->~TMemoryRecordVz();
    if (pool) pool->Give(P);
    else ::operator delete(P);
}

// The layout is released last because it is what clears or frees each value block, the current one
// as well as the two kept in the side part.
TMemoryRecordVz::~TMemoryRecordVz() {
    DropValues();
    if (FSide) {
        FreeValues(FSide->Old);
        FreeValues(FSide->TmpOld);
        FreeAndNil(FSide->UpdateError);
        delete FSide;
    }
    TMTRecLayoutVz::Release(FLayout);
}

// The pointer is taken by reference and ends up null, so a second call on the same block has
// nothing left to free.
void TMemoryRecordVz::FreeValues(std::byte*& B) {
    if (FLayout) FLayout->FreeBlock(B);
    B = nullptr;
}

std::byte* TMemoryRecordVz::SideValues() const { return FSide ? FSide->Values : nullptr; }

// Inline values are cleared where they lie, since their memory belongs to the record's own piece;
// a block in the side part is freed. Once the flag is off, the record looks for its values in the
// side part.
void TMemoryRecordVz::DropValues() {
    if (FInlineValues) {
        FLayout->ClearBlock(InlineValues());
        FInlineValues = false;
    } else if (FSide) {
        FreeValues(FSide->Values);
    }
}

// Only the layout pointer and its reference count change here. Blocks laid out for the former
// layout are neither converted nor freed, so they have to be dealt with before the call.
void TMemoryRecordVz::SetLayout(const TMTRecLayoutVz* Layout) {
    if (Layout == FLayout) return;
    // A record that leaves the layout it was made with keeps its piece: the side part keeps
    // the piece's pool.
    if (FPooled && FLayout && !(FSide && FSide->PiecePool)) Side().PiecePool = FLayout->Pool;
    if (Layout) Layout->AddRef();
    TMTRecLayoutVz::Release(FLayout);
    FLayout = Layout;
}

TMTDataStructVz* TMemoryRecordVz::DataStruct() const { return FLayout ? FLayout->Struct : nullptr; }

int TMemoryRecordVz::ValueCount() const { return FLayout ? FLayout->Count() : 0; }

// The side part is made on first need. Queries test FSide themselves, so that merely asking a
// plain record for its update index or old values allocates nothing.
TMemoryRecordVz::TSideVz& TMemoryRecordVz::Side() {
    if (!FSide) FSide = new TSideVz;
    return *FSide;
}

// This deletes the side part once it holds nothing, which ends any reference taken from Side().
// One that keeps a piece pool stays for the record's whole life, because the delete operator needs
// that pool.
void TMemoryRecordVz::TrimSide() {
    if (FSide && !FSide->Values && !FSide->HasOld && !FSide->HasTmpOld && !FSide->UpdateError && FSide->UpdateIndex < 0 &&
        !FSide->PiecePool) {
        delete FSide;
        FSide = nullptr;
    }
}

bool TMemoryRecordVz::HasOldData() const { return FSide && FSide->HasOld; }

TUpdateErrorVz* TMemoryRecordVz::UpdateError() const { return FSide ? FSide->UpdateError : nullptr; }

void TMemoryRecordVz::SetUpdateError(TUpdateErrorVz* Value) {
    // Setting the error already held must stop here: the record owns its error, and the next step
    // would free the very object about to be stored.
    if (UpdateError() == Value) return;
    if (FSide) FreeAndNil(FSide->UpdateError);
    if (Value) Side().UpdateError = Value;
    TrimSide();
}

int TMemoryRecordVz::UpdateIndex() const { return FSide ? FSide->UpdateIndex : -1; }

void TMemoryRecordVz::SetUpdateIndex(int Value) {
    // No index and no side part mean the same, -1, so clearing the index of a plain record does
    // not create a side part only to trim it again.
    if (Value < 0 && !FSide) return;
    Side().UpdateIndex = Value < 0 ? -1 : Value;
    TrimSide();
}

void TMemoryRecordVz::KeepOldData() {
    // The copy is made before the former old values are freed, so a copy that throws leaves them
    // as they were.
    std::byte* copy = FLayout ? FLayout->CopyBlock(Values()) : nullptr;
    TSideVz& side = Side();
    FreeValues(side.Old);
    side.Old = copy;
    side.HasOld = true;
}

void TMemoryRecordVz::RestoreOldData() {
    // After the swap the replaced values sit in the old block, and DropOldData frees them with it.
    if (FSide && FSide->HasOld && FLayout && FSide->Old) FLayout->SwapBlocks(Values(), FSide->Old);
    DropOldData();
}

void TMemoryRecordVz::DropOldData() {
    if (!FSide) return;
    FreeValues(FSide->Old);
    FSide->Old = nullptr;
    FSide->HasOld = false;
    TrimSide();
}

TRecDataValues TMemoryRecordVz::OldData() const {
    TRecDataValues r;
    if (!HasOldData()) return r;
    r.reserve(static_cast<size_t>(ValueCount()));
    for (int i = 0; i < ValueCount(); ++i) r.push_back(FLayout->Get(FSide->Old, i));
    return r;
}

// A record without a layout has a value count of 0, so every index is refused. That is why callers
// may use FLayout without a null test after this check.
void TMemoryRecordVz::CheckValueIndex(int FieldIndex) const {
    if (FieldIndex < 0 || FieldIndex >= ValueCount()) ListIndexError(FieldIndex);
}

Variant TMemoryRecordVz::Value(int FieldIndex) const {
    CheckValueIndex(FieldIndex);
    return FLayout->Get(Values(), FieldIndex);
}

TMTValueClassVz TMemoryRecordVz::ValueClass(int FieldIndex, TVarType& VarType) const {
    CheckValueIndex(FieldIndex);
    return FLayout->Class(Values(), FieldIndex, VarType);
}

Int64 TMemoryRecordVz::IntValue(int FieldIndex) const {
    CheckValueIndex(FieldIndex);
    return FLayout->GetInt(Values(), FieldIndex);
}

// Only the output that fits the returned class is written, Int or Float. For text, null and the
// other classes both are left as the caller set them, so the class must be looked at first.
TMTValueClassVz TMemoryRecordVz::NumberValue(int FieldIndex, TVarType& VarType, Int64& Int, double& Float) const {
    CheckValueIndex(FieldIndex);
    const std::byte* values = Values();
    const TMTValueClassVz cls = FLayout->Class(values, FieldIndex, VarType);
    switch (cls) {
    case mvcIntegerVz: case mvcCurrencyVz: case mvcBooleanVz: Int = FLayout->GetInt(values, FieldIndex); break;
    case mvcFloatVz: case mvcDateVz: Float = FLayout->GetFloat(values, FieldIndex); break;
    default: break;
    }
    return cls;
}

// Reads one field from many records. The index check and the slot lookup are done once for each
// run of records with the same layout, so 1000 records of one layout cost one lookup, while a
// change of layout in the middle starts a new run.
void TMemoryRecordVz::NumberValues(TMemoryRecordVz* const* Recs, int Count, int FieldIndex, TMTNumberVz* Out) {
    const TMTRecLayoutVz* layout = nullptr;
    // The slot of the run's layout: a plain 32-bit integer or a double is read here, anything else
    // through the layout.
    enum { rdOther, rdInt32, rdDouble } reader = rdOther;
    size_t offset = 0, state = 0;
    TVarType slotType = varEmpty;
    TMTValueClassVz slotClass = mvcVariantVz;
    for (int i = 0; i < Count; ++i) {
        const TMemoryRecordVz* r = Recs[i];
        // The test for the first record is needed because layout starts as null: a first record
        // without a layout would compare equal and slip past the index check.
        if (i == 0 || r->FLayout != layout) {
            r->CheckValueIndex(FieldIndex);
            layout = r->FLayout;
            const TMTRecLayoutVz::TSlot& s = layout->Slots[static_cast<size_t>(FieldIndex)];
            offset = s.Offset;
            state = layout->StatesAt + static_cast<size_t>(FieldIndex);
            slotType = s.VarType;
            slotClass = s.Class;
            reader = s.Kind == skInt32Vz && s.VarType == varInteger ? rdInt32
                     : s.Kind == skDoubleVz                         ? rdDouble
                                                                    : rdOther;
        }
        const std::byte* values = r->Values();
        TMTNumberVz& o = Out[i];
        // Both numbers are zeroed first, since null, empty and non-numeric values set only the
        // class and type.
        o.Int = 0;
        o.Float = 0;
        if (reader == rdOther) {
            o.Class = r->NumberValue(FieldIndex, o.VarType, o.Int, o.Float);
            continue;
        }
        // Each field has one state byte, found at StatesAt plus the field's index: with StatesAt
        // 40, field 3 has its state in byte 43. For null and empty the value bytes are not read at
        // all.
        const unsigned char st = static_cast<unsigned char>(values[state]);
        if (st == vsNullVz || st == vsEmptyVz) {
            o.Class = st == vsNullVz ? mvcNullVz : mvcEmptyVz;
            o.VarType = st == vsNullVz ? varNull : varEmpty;
            continue;
        }
        o.Class = slotClass;
        o.VarType = slotType;
        if (reader == rdInt32) {
            int32_t v;
            // The bytes are copied out instead of being read through a cast pointer, which keeps
            // the read valid under the aliasing rules.
            std::memcpy(&v, values + offset, sizeof v);
            o.Int = v;
        } else {
            std::memcpy(&o.Float, values + offset, sizeof o.Float);
        }
    }
}

double TMemoryRecordVz::FloatValue(int FieldIndex) const {
    CheckValueIndex(FieldIndex);
    return FLayout->GetFloat(Values(), FieldIndex);
}

const String& TMemoryRecordVz::TextValue(int FieldIndex) const {
    CheckValueIndex(FieldIndex);
    return FLayout->GetText(Values(), FieldIndex);
}

Variant TMemoryRecordVz::OldValue(int FieldIndex) const {
    if (!HasOldData()) throw Exception(QString::fromLatin1(SOldValuesNotAccessible));
    CheckValueIndex(FieldIndex);
    return FLayout->Get(FSide->Old, FieldIndex);
}

void TMemoryRecordVz::StoreValue(int FieldIndex, const Variant& Value) {
    CheckValueIndex(FieldIndex);
    FLayout->PutCast(Values(), FieldIndex, Value);
}

// Picks the block that holds a version. Take a price of 10 being edited to 12 for the first time:
// the edit snapshot holds 10, so the current version gives 10 while the edit and stored versions
// give 12. After a post with cached updates 10 is the old value and 12 the current one.
const std::byte* TMemoryRecordVz::ReadValues(TDataValueVersionVz Version) const {
    const std::byte* cur = Values();
    const std::byte* old = FSide ? FSide->Old : nullptr;
    const std::byte* tmp = FSide ? FSide->TmpOld : nullptr;
    const bool hasOld = FSide && FSide->HasOld, hasTmp = FSide && FSide->HasTmpOld;
    switch (Version) {
        case dvvOldValueVz:
            if (!hasOld) throw Exception(QString::fromLatin1(SOldValuesNotAccessible));
            return old;
        case dvvCurValueVz: return hasTmp ? tmp : cur;
        case dvvEditValueVz:
            if (FEditState == resBrowseVz) throw Exception(QString::fromLatin1(SEditValuesNotAccessible));
            return cur;
        case dvvValueVz: return cur;
        case dvvOldestValue:
            // Old values go back further than the edit snapshot: they date from before the first
            // posted change, the snapshot only from the start of the running edit.
            if (hasOld) return old;
            return hasTmp ? tmp : cur;
        case dvvRefreshValue: return hasOld ? old : cur;
    }
    return cur;
}

Variant TMemoryRecordVz::GetDataValue(int FieldIndex, TDataValueVersionVz DataValueVersion) const {
    const std::byte* v = ReadValues(DataValueVersion);
    CheckValueIndex(FieldIndex);
    return FLayout->Get(v, FieldIndex);
}

// The typed writes run in place: a check, a compare and a store, with the Variant made only on the
// way to a cast.
[[gnu::always_inline]] inline std::byte* TMemoryRecordVz::WriteValues(int FieldIndex) const {
    // The cast turns a negative index into a huge one, so a single comparison refuses both -1 and
    // an index past the last slot. The missing layout is tested first because the slots are read
    // through it.
    if (!FLayout || static_cast<size_t>(FieldIndex) >= FLayout->Slots.size()) [[unlikely]]
        ListIndexError(FieldIndex);
    return FInlineValues ? InlineValues() : FSide ? FSide->Values : nullptr;
}

void TMemoryRecordVz::SetDataValue(int FieldIndex, TDataValueVersionVz DataValueVersion, const Variant& Value) {
    // The stored values (what a fetch writes) straight, a value of a typed kind as the typed
    // writes store it; the other versions as ReadValues says.
    if (DataValueVersion == dvvValueVz) [[likely]] {
        std::byte* v = WriteValues(FieldIndex);
        if (!FLayout->PutKnown(v, FieldIndex, Value)) FLayout->PutCast(v, FieldIndex, Value);
        return;
    }
    // The write goes to whichever block ReadValues picks. During an edit, writing the current
    // version therefore changes the snapshot that Cancel would bring back, not the values being
    // edited.
    auto* v = const_cast<std::byte*>(ReadValues(DataValueVersion));
    CheckValueIndex(FieldIndex);
    FLayout->PutCast(v, FieldIndex, Value);
}

void TMemoryRecordVz::SetDataValue(int FieldIndex, TDataValueVersionVz DataValueVersion, Variant&& Value) {
    if (DataValueVersion == dvvValueVz) [[likely]] {
        std::byte* v = WriteValues(FieldIndex);
        // The value is offered twice, so PutKnown must leave it untouched whenever it returns
        // false; the cast then still has the whole value to work on.
        if (!FLayout->PutKnown(v, FieldIndex, std::move(Value))) FLayout->PutCast(v, FieldIndex, std::move(Value));
        return;
    }
    auto* v = const_cast<std::byte*>(ReadValues(DataValueVersion));
    CheckValueIndex(FieldIndex);
    FLayout->PutCast(v, FieldIndex, std::move(Value));
}

template <class V, class T>
[[gnu::noinline, gnu::cold]] void TMemoryRecordVz::StoreAsVariant(int FieldIndex, T Value) {
    // V is a tag named by the caller, not deduced from the value. With TDateTime the value becomes
    // a date variant through VarFromDateTime, with anything else the variant is built from the
    // value itself.
    if constexpr (std::is_same_v<V, TDateTime>) FLayout->PutCast(Values(), FieldIndex, VarFromDateTime(Value));
    else FLayout->PutCast(Values(), FieldIndex, Variant(std::move(Value)));
}

void TMemoryRecordVz::StoreIntegerValue(int FieldIndex, int Value) {
    // WriteValues runs while the arguments are evaluated, so a missing layout or a bad index is
    // refused before PutInteger is entered. The other typed writes rely on the same order, and the
    // fallback needs no check of its own.
    if (!FLayout->PutInteger(WriteValues(FieldIndex), FieldIndex, Value)) [[unlikely]]
        StoreAsVariant<Variant>(FieldIndex, Value);
}

void TMemoryRecordVz::StoreLargeIntValue(int FieldIndex, Int64 Value) {
    if (!FLayout->PutLargeInt(WriteValues(FieldIndex), FieldIndex, Value)) [[unlikely]]
        StoreAsVariant<Variant>(FieldIndex, static_cast<long long>(Value));
}

void TMemoryRecordVz::StoreFloatValue(int FieldIndex, double Value) {
    if (!FLayout->PutFloat(WriteValues(FieldIndex), FieldIndex, Value, false)) [[unlikely]]
        StoreAsVariant<Variant>(FieldIndex, Value);
}

void TMemoryRecordVz::StoreDateTimeValue(int FieldIndex, TDateTime Value) {
    if (!FLayout->PutFloat(WriteValues(FieldIndex), FieldIndex, Value, true)) [[unlikely]]
        StoreAsVariant<TDateTime>(FieldIndex, Value);
}

void TMemoryRecordVz::StoreCurrencyValue(int FieldIndex, Currency Value) {
    if (!FLayout->PutCurrency(WriteValues(FieldIndex), FieldIndex, Value)) [[unlikely]]
        StoreAsVariant<Variant>(FieldIndex, Value);
}

void TMemoryRecordVz::StoreBooleanValue(int FieldIndex, bool Value) {
    if (!FLayout->PutBoolean(WriteValues(FieldIndex), FieldIndex, Value)) [[unlikely]]
        StoreAsVariant<Variant>(FieldIndex, Value);
}

void TMemoryRecordVz::StoreTextValue(int FieldIndex, String Value) {
    // PutText gets the string as a named value, and if it refuses, the string is moved on into the
    // variant. Naming String&& as the type hands it over by reference, without another string
    // object in between.
    if (!FLayout->PutText(WriteValues(FieldIndex), FieldIndex, Value)) [[unlikely]]
        StoreAsVariant<Variant, String&&>(FieldIndex, std::move(Value));
}

void TMemoryRecordVz::SetNullValue(int FieldIndex) { FLayout->PutNull(WriteValues(FieldIndex), FieldIndex); }

void TMemoryRecordVz::SetFieldValue(int FieldIndex, const TField* Field) {
    // How the field's AsVariant makes its value from the dataset's (read by GetData): the
    // framework's classes are known; any other class answers through its own AsVariant.
    enum THow : unsigned char { asIs, asText, asFloat, asCurrency, asBoolean, asDate, asVariant };
    static const std::pair<TClass, THow> known[] = {
        {TIntegerField::StaticClass(), asIs},      {TWideStringField::StaticClass(), asText},
        {TFloatField::StaticClass(), asFloat},     {TDateTimeField::StaticClass(), asDate},
        {TDateField::StaticClass(), asDate},       {TBCDField::StaticClass(), asCurrency},
        {TBooleanField::StaticClass(), asBoolean}, {TStringField::StaticClass(), asText},
        {TLargeintField::StaticClass(), asIs},     {TAutoIncField::StaticClass(), asIs},
        {TSmallintField::StaticClass(), asIs},     {TWordField::StaticClass(), asIs},
        {TLongWordField::StaticClass(), asIs},     {TShortintField::StaticClass(), asIs},
        {TByteField::StaticClass(), asIs},         {TCurrencyField::StaticClass(), asFloat},
        {TExtendedField::StaticClass(), asFloat},  {TSingleField::StaticClass(), asFloat},
        {TTimeField::StaticClass(), asDate},       {TGuidField::StaticClass(), asText},
    };
    const TClass c = Field->ClassType();
    THow how = asVariant;
    // The class must match exactly. A class derived from one of these may make its AsVariant
    // differently, so it finds no entry and is asked through AsVariant.
    for (const auto& [cls, h] : known)
        if (cls == c) {
            how = h;
            break;
        }
    if (how == asVariant) {
        SetDataValue(FieldIndex, dvvValueVz, Field->AsVariant());
        return;
    }
    Variant v;
    // A false result means the field has no value, which is stored as null whatever the field's
    // class.
    if (!Field->GetData(v)) {
        SetNullValue(FieldIndex);
        return;
    }
    switch (how) {
        case asIs: SetDataValue(FieldIndex, dvvValueVz, std::move(v)); break;  // typed kinds go the typed way
        // A string variant gives up its text by move, which spares a copy; any other type is
        // turned into text by VarToStr.
        case asText: SetTextValue(FieldIndex, v.VType() == varUString ? std::move(v).AsString() : VarToStr(v)); break;
        case asFloat: SetFloatValue(FieldIndex, v.AsDouble()); break;
        case asCurrency: SetCurrencyValue(FieldIndex, v.AsCurrency()); break;
        case asBoolean: SetBooleanValue(FieldIndex, v.AsBoolean()); break;
        case asDate: SetDateTimeValue(FieldIndex, v.AsDateTime()); break;
        case asVariant: break;
    }
}

Variant TMemoryRecordVz::GetDataValues(const String& FieldNames, TDataValueVersionVz DataValueVersion) const {
    if (DataValueVersion == dvvOldValueVz && !HasOldData()) throw Exception(QString::fromLatin1(SOldValuesNotAccessible));
    if (FieldNames.contains(QLatin1Char(';'))) {
        std::vector<TMTDataFieldVz*> fields;
        DataStruct()->GetFieldList(&fields, FieldNames);
        // Several names give an array in the order of the names: "A;B;C" gives elements 0 to 2. A
        // single name gives the plain value, not an array of one.
        Variant r = VarArrayCreate({0, static_cast<int>(fields.size()) - 1}, varVariant);
        for (size_t i = 0; i < fields.size(); ++i)
            r.PutElement(static_cast<int>(i), GetDataValue(fields[i]->Index(), DataValueVersion));
        return r;
    }
    const int i = DataStruct()->FieldIndex(FieldNames);
    if (i < 0) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldNotFound), {FieldNames});
    return GetDataValue(i, DataValueVersion);
}

void TMemoryRecordVz::SetDataValues(const String& FieldNames, TDataValueVersionVz DataValueVersion,
                                    const Variant& VarValue) {
    if (FieldNames.contains(QLatin1Char(';'))) {
        std::vector<TMTDataFieldVz*> fields;
        DataStruct()->GetFieldList(&fields, FieldNames);
        for (size_t i = 0; i < fields.size(); ++i)
            SetDataValue(fields[i]->Index(), DataValueVersion, VarValue.GetElement(static_cast<int>(i)));
        return;
    }
    // An unknown name is not reported by name here: its negative index is refused by the index
    // check inside SetDataValue.
    SetDataValue(DataStruct()->FieldIndex(FieldNames), DataValueVersion, VarValue);
}

Variant TMemoryRecordVz::GetDataIndexValues(const TIntArrayVz& FieldIndexes, TDataValueVersionVz DataValueVersion) const {
    if (FieldIndexes.empty()) return Variant(String());
    if (FieldIndexes.size() == 1) return GetDataValue(FieldIndexes[0], DataValueVersion);
    Variant r = VarArrayCreate({0, static_cast<int>(FieldIndexes.size()) - 1}, varVariant);
    for (size_t i = 0; i < FieldIndexes.size(); ++i)
        r.PutElement(static_cast<int>(i), GetDataValue(FieldIndexes[i], DataValueVersion));
    return r;
}

void TMemoryRecordVz::SetDataIndexValues(const TIntArrayVz& FieldIndexes, TDataValueVersionVz DataValueVersion,
                                         const Variant& VarValue) {
    // ListIndexError raises, so the code below can count on at least one index.
    if (FieldIndexes.empty()) ListIndexError(0);
    if (FieldIndexes.size() < 2) {
        SetDataValue(FieldIndexes[0], DataValueVersion, VarValue);
        return;
    }
    for (size_t i = 0; i < FieldIndexes.size(); ++i)
        SetDataValue(FieldIndexes[i], DataValueVersion, VarValue.GetElement(static_cast<int>(i)));
}

void TMemoryRecordVz::Edit() {
    // A second Edit, or one on a record being inserted, does nothing, so the snapshot keeps the
    // values from the start of the edit.
    if (FEditState != resBrowseVz) return;
    // The snapshot is taken before anything else changes: if the copy throws, the record is still
    // in browse state.
    std::byte* copy = FLayout ? FLayout->CopyBlock(Values()) : nullptr;
    TSideVz& side = Side();
    FreeValues(side.TmpOld);
    side.TmpOld = copy;
    side.HasTmpOld = true;
    FEditState = resEditVz;
}

// No snapshot is taken here. Post then only reports the change, without the change log, and Cancel
// has nothing to swap back, so values written meanwhile stay.
void TMemoryRecordVz::EditForRefresh() {
    if (FEditState == resEditVz || FEditState == resInsertVz) throw Exception(QString::fromLatin1(SEditForRefreshInEdit));
    FEditState = resEditForRefresh;
}

void TMemoryRecordVz::DropTmpOldData() {
    if (!FSide) return;
    FreeValues(FSide->TmpOld);
    FSide->TmpOld = nullptr;
    FSide->HasTmpOld = false;
    TrimSide();
}

void TMemoryRecordVz::Post() {
    TRecordsListVz* list = RecordsList();
    switch (FEditState) {
        case resInsertVz: list->AddRecord(this); return;
        case resEditVz: {
            // The list hears of the change while the record is still in edit state with its
            // snapshot. A listener that throws leaves it that way, and the edit can be corrected
            // or cancelled.
            list->Notify(this, Index(), rlnRecChangingVz);
            if (list->CachedUpdates()) {
                if (FUpdateStatus == usUnmodified) FUpdateStatus = usModified;
                if (UpdateIndex() < 0) list->AppendToChangeLog(this);
                // Only the first posted change sets the old values. A price going from 10 to 12
                // and then to 15 keeps 10 as its old value. An inserted record keeps its status
                // and gets no old values.
                if (FUpdateStatus == usModified && !HasOldData()) {
                    // The values from before the edit become the old values.
                    TSideVz& side = Side();
                    if (side.HasTmpOld) {
                        // The block changes owner instead of being copied. Clearing TmpOld keeps
                        // DropTmpOldData below from freeing what are now the old values.
                        side.Old = side.TmpOld;
                        side.TmpOld = nullptr;
                        side.HasTmpOld = false;
                    } else {
                        side.Old = FLayout ? FLayout->NewBlock() : nullptr;
                    }
                    side.HasOld = true;
                }
            }
            DropTmpOldData();
            FEditState = resBrowseVz;
            list->Notify(this, Index(), rlnRecChangedVz);
            return;
        }
        case resEditForRefresh:
            FEditState = resBrowseVz;
            list->Notify(this, Index(), rlnRecChangedVz);
            return;
        default: DatabaseError(QString::fromLatin1(SNotEditing));
    }
}

void TMemoryRecordVz::Cancel() {
    if (FEditState == resBrowseVz) DatabaseError(QString::fromLatin1(SNotEditing));
    if (FEditState == resInsertVz) {
        // The record is gone after this call, so no member may be touched and the return must
        // follow at once.
        Free();
        return;
    }
    // The swap brings back the values from before the edit and puts the edited ones into the
    // snapshot block, which is freed next.
    if (FSide && FSide->HasTmpOld && FLayout && FSide->TmpOld) FLayout->SwapBlocks(Values(), FSide->TmpOld);
    DropTmpOldData();
    FEditState = resBrowseVz;
}

void TMemoryRecordVz::LeaveChangeLog() {
    const int ui = UpdateIndex();
    TRecordsListVz* list = RecordsList();
    // The place in the log is set to null, not removed, so the update indexes of other records
    // stay right: when B leaves A, B, C, C is still at 2. Comparing with this keeps a stale index
    // from clearing another record's entry.
    if (ui >= 0 && list && ui < list->FDeltaList->Count() && list->FDeltaList->Items(ui) == this)
        list->FDeltaList->SetItems(ui, nullptr);
    SetUpdateIndex(-1);
}

void TMemoryRecordVz::DoMergeChanges(bool Immediate) {
    if (FUpdateStatus == usUnmodified) return;
    if (FUpdateStatus == usDeleted) {
        TRecordsListVz* list = RecordsList();
        if (Immediate) {
            // The steps after this branch still use the record, so it has to outlive its removal
            // from the list.
            list->PersistRemoveRecord(Index());
        } else {
            // The position is saved because FIndex becomes -1 before the second notice, which
            // still has to name the place the record had.
            const int idx = Index();
            list->Notify(this, idx, rlnRecDeletingVz);
            list->FDeletedList->Add(this);
            list->BreakRun();
            // The place is left null and the gap is not closed, so later records keep their
            // positions: after record 3 is merged away, record 4 is still at 4.
            list->FRecList->SetItems(idx, nullptr);
            FIndex = -1;
            list->Notify(this, idx, rlnRecDeletedVz);
        }
    }
    DropOldData();
    FUpdateStatus = usUnmodified;
    LeaveChangeLog();
    SetUpdateError(nullptr);
}

void TMemoryRecordVz::MergeChanges() { DoMergeChanges(true); }
void TMemoryRecordVz::MergeChangesDeferred() { DoMergeChanges(false); }

void TMemoryRecordVz::RevertRecord() {
    if (FUpdateStatus == usModified || FUpdateStatus == usDeleted) {
        TRecordsListVz* list = RecordsList();
        if (FEditState == resBrowseVz && FLayout && FSide && FSide->HasOld && FSide->Old && !FSide->HasTmpOld) {
            // The old values go in place first, the ones they replace kept aside as a post keeps
            // them: the list hears of the values the record is to hold, and a unique index or the
            // tree refuses a key another record took meanwhile (or a loop) before anything changed.
            TSideVz& side = Side();
            side.TmpOld = FLayout->CopyBlock(Values());
            side.HasTmpOld = true;
            FLayout->SwapBlocks(Values(), side.Old);
            try {
                list->Notify(this, Index(), rlnRecChangingVz);
            } catch (...) {
                // The first swap left the modified values in the old block, so the same swap
                // undoes it. With 12 modified from 10, the record goes from 12 to 10 and back to
                // 12, and 10 is the old value again.
                FLayout->SwapBlocks(Values(), side.Old);
                DropTmpOldData();
                throw;
            }
            DropTmpOldData();
            DropOldData();
        } else {
            // This way is taken during an edit or when there is no old block to go back to.
            // Without old values, as for a record deleted but never modified, only the status is
            // reverted.
            list->Notify(this, Index(), rlnRecChangingVz);
            RestoreOldData();
        }
        FUpdateStatus = usUnmodified;
        list->Notify(this, Index(), rlnRecChangedVz);
    }
    SetUpdateError(nullptr);
}

void TMemoryRecordVz::RefreshRecord(TMemoryRecordVz* FromRec) {
    // A modified record takes the fresh values into its old block. The user's changes stay in
    // place, and a later revert leads to the refreshed values.
    std::byte* target = FUpdateStatus == usModified && HasOldData() ? FSide->Old : Values();
    if (!FLayout || !target) return;
    if (FromRec->FLayout == FLayout) {
        // Same layout: the block is copied whole (a failure cannot leave half of it).
        std::byte* copy = FLayout->CopyBlock(FromRec->Values());
        FLayout->SwapBlocks(target, copy);
        FLayout->FreeBlock(copy);
        return;
    }
    // With different layouts the values are matched by position and cast into a scratch copy: a
    // record of five fields refreshed from one of three gets nulls in fields 3 and 4. A cast that
    // throws costs only the copy, and the target stays whole.
    std::byte* copy = FLayout->CopyBlock(target);
    try {
        for (int i = 0; i < ValueCount(); ++i)
            FLayout->PutCast(copy, i, i < FromRec->ValueCount() ? FromRec->Value(i) : Null());
    } catch (...) {
        FLayout->FreeBlock(copy);
        throw;
    }
    FLayout->SwapBlocks(target, copy);
    FLayout->FreeBlock(copy);
}

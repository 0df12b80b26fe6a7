/*
 * Implements the field list of an in-memory table store, together with the part of the store that
 * moves its records between memory, a changed structure and a component stream. The structure owns
 * its field objects and a counted record layout derived from their variant types; a change to the
 * field list drops that layout. When fields are removed, moved or replaced by Assign, the stored
 * values are converted into blocks of a new layout first and swapped in afterwards, so positions
 * must be looked up while the old fields are still listed. Listeners are told through
 * StructChanged, which BeginUpdate and EndUpdate hold back. Streaming writes the structure ahead
 * of the records, because record values are saved by position and can be read only against the
 * fields.
 */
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

// ---- free routines ------------------------------------------------------------------------------

TVarType MTFieldTypeVarTypeVz(TFieldType DataType) {
    // This is the storage kind of a value, not its declared type: ftWord shares varInteger with
    // ftInteger, and the blob types share one byte array kind. A type not listed, ftUnknown among
    // them, yields varError instead of raising.
    switch (DataType) {
        case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftOraClob: case ftGuid: case ftOraInterval:
            return varString;
        case ftWideString: return varUString;
        case ftFixedWideChar: case ftWideMemo: return varOleStr;
        case ftSmallint: return varSmallint;
        case ftInteger: case ftWord: case ftAutoInc: return varInteger;
        case ftShortint: return varShortInt;
        case ftByte: return varByte;
        case ftLongWord: return varLongWord;
        case ftLargeint: return varInt64;
        case ftBoolean: return varBoolean;
        case ftFloat: case ftExtended: return varDouble;
        case ftSingle: return varSingle;
        case ftCurrency: case ftBCD: return varCurrency;
        case ftDate: case ftTime: case ftDateTime: return varDate;
        case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle:
        case ftTypedBinary: case ftOraBlob:
            return varByteArrayVz;
        case ftTimeStamp: case ftOraTimeStamp: return varSQLTimeStamp;
        case ftTimeStampOffset: return varSQLTimeStampOffset;
        case ftFMTBcd: return varFMTBcd;
        case ftVariant: return varVariant;
        case ftInterface: return varUnknown;
        case ftIDispatch: return varDispatch;
        case ftObject: return varEmpty;
        default: return varError;
    }
}

// A null result means that no field class can hold the type, and BuildFieldOfType turns it into an
// exception. ftObject is such a type, although it has an entry in MTFieldTypeVarTypeVz. ftUnknown
// does get a class, the one for object references.
TMTDataFieldClassVz DataFieldClassForFieldTypeVz(TFieldType DataType) {
    switch (DataType) {
        case ftUnknown: return TMTRefObjectFieldVz::StaticClass();
        case ftString: case ftFixedChar: case ftWideString: case ftGuid: case ftFixedWideChar: case ftOraInterval:
            return TMTStringDataFieldVz::StaticClass();
        case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftAutoInc:
        case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint: case ftByte: case ftExtended: case ftSingle:
            return TMTNumericDataFieldVz::StaticClass();
        case ftBoolean: return TMTBooleanDataFieldVz::StaticClass();
        case ftDate: case ftTime: case ftDateTime: return TMTDateTimeDataFieldVz::StaticClass();
        case ftBytes: case ftVarBytes: case ftVariant: return TMTVariantDataFieldVz::StaticClass();
        case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
        case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
            return TMTBlobDataFieldVz::StaticClass();
        case ftInterface: case ftIDispatch: return TMTInterfaceDataFieldVz::StaticClass();
        case ftTimeStamp: case ftOraTimeStamp: case ftTimeStampOffset: return TMTSQLTimeStampDataFieldVz::StaticClass();
        default: return nullptr;
    }
}

// Null and unassigned values pass through before any conversion, so the result need not have the
// type asked for. Other values are converted by VarAsType, whose cast error is left to the caller;
// ConvertForRelayout catches it.
Variant CastValueToVarTypeVz(const Variant& Value, TVarType VarType) {
    const TVarType from = Value.VType();
    if (from == varNull) return Null();
    if (from == varEmpty) return Unassigned();
    if (VarType == varVariant || from == VarType) return Value;
    // Bytes become text one for one through Latin-1, so byte 0xE9 turns into the character U+00E9
    // and the length stays the same.
    if (VarType == varString && from == varByteArrayVz) {
        Variant r = VarAsType(Variant(QString::fromLatin1(VarByteArrayToBytes(Value))), varString);
        return r;
    }
    // An object reference is kept as it is when an interface kind is asked for, without going
    // through VarAsType.
    if ((VarType == varUnknown || VarType == varDispatch) && from == varObject) return Value;
    return VarAsType(Value, VarType);
}

// ---- record pieces ------------------------------------------------------------------------------

bool TMTDataStructVz::LayoutFits() const { return FLayout->Fits(FList->List(), FList->Count()); }

// Builds a layout from the variant type of each field in list order and makes it the current one.
// The structure takes its own reference on the new layout before dropping the one on the old. The
// pointer returned is borrowed: a caller that keeps it beyond the next field change needs a
// reference of its own.
const TMTRecLayoutVz* TMTDataStructVz::MakeRecordLayout() {
    std::vector<TVarType> kinds(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i) kinds[static_cast<size_t>(i)] = GetDataField(i)->VarDataType();
    auto* l = new TMTRecLayoutVz(this, kinds);
    l->AddRef();
    ReleaseLayout();
    FLayout = l;
    return l;
}

// Gives up the structure's reference and clears the pointer, so the stale layout cannot be used
// for a changed field list. It may run twice in a row, as in the destructor after FreeFields, so
// the static Release has to accept null.
void TMTDataStructVz::ReleaseLayout() {
    TMTRecLayoutVz::Release(FLayout);
    FLayout = nullptr;
}

// ---- TMTDataStructVz ----------------------------------------------------------------------------

TMTDataStructVz::TMTDataStructVz(TMemTableDataVz* AMemTableData) : TComponent(nullptr), FMemTableData(AMemTableData) {}

// After BeforeDestruction the list is already empty and both calls find nothing to do.
TMTDataStructVz::~TMTDataStructVz() {
    FreeFields();
    ReleaseLayout();
}

void TMTDataStructVz::BeforeDestruction() {
    ++FUpdateCount;  // freeing the fields is no structure change anybody listens to any more
    FreeFields();
    TComponent::BeforeDestruction();
}

// Walks from the end so that deleting an entry shifts no entry still to be visited. Each field is
// unlisted and loses its back pointer before it is freed, so while it is destroyed it no longer
// refers to this structure. No change is announced here; Clear does that itself.
void TMTDataStructVz::FreeFields() {
    for (int i = FList->Count() - 1; i >= 0; --i) {
        auto* f = static_cast<TMTDataFieldVz*>(FList->Items(i));
        FList->Delete(i);
        f->FDataStruct = nullptr;
        f->Free();
    }
    ReleaseLayout();
}

TMTDataFieldVz* TMTDataStructVz::GetDataField(int Index) const {
    return static_cast<TMTDataFieldVz*>(FList->Items(Index));
}

void TMTDataStructVz::Clear() {
    FreeFields();
    StructChanged();
}

// The new field is appended and owned by this structure, still without name or data type. Unlike
// InsertField it announces no change, which lets the Build methods and Assign finish their setup
// first.
TMTDataFieldVz* TMTDataStructVz::CreateField(TMTDataFieldClassVz FieldClass) {
    TComponent* c = FieldClass->CreateComponent(this);
    auto* f = static_cast<TMTDataFieldVz*>(c);
    f->FDataStruct = this;
    FList->Add(f);
    ReleaseLayout();
    f->FFieldId = FNextFieldId++;
    return f;
}

void TMTDataStructVz::InsertField(TMTDataFieldVz* Field) {
    // A field is listed by one structure at a time (the structure frees the fields it lists): one
    // still in a structure, this one included, is first taken out with RemoveField.
    if (Field->FDataStruct) throw Exception(QString::fromLatin1(SFieldInStructure).arg(Field->FieldName()));
    // The field goes to the end and keeps the FFieldId it came with; ReadState hands out an id
    // before it calls this method.
    FList->Add(Field);
    Field->FDataStruct = this;
    ReleaseLayout();
    StructChanged();
}

std::vector<TMTDataFieldVz*> TMTDataStructVz::FieldsInOrder() const {
    std::vector<TMTDataFieldVz*> r;
    for (int i = 0; i < Count(); ++i) r.push_back(GetDataField(i));
    return r;
}

// A field that belongs to another structure, or to none, is ignored. Afterwards the field is no
// longer listed here, and the caller decides whether to free it or insert it elsewhere.
void TMTDataStructVz::RemoveField(TMTDataFieldVz* Field) {
    if (Field->FDataStruct != this) return;
    // The stored records keep the values of the fields that stay, each under its own field.
    std::vector<TMTDataFieldVz*> order = FieldsInOrder();
    order.erase(std::find(order.begin(), order.end(), Field));
    // This must run while Field is still listed, because the old value positions come from
    // IndexOfField. Taking B out of A, B, C maps A to position 0 and C to position 2. If a
    // conversion raises, the list has not been touched yet.
    RelayoutRecordsTo(order);
    FList->Remove(Field);
    Field->FDataStruct = nullptr;
    ReleaseLayout();
    StructChanged();
}

int TMTDataStructVz::IndexOfField(const TMTDataFieldVz* Field) const {
    return FList->IndexOf(const_cast<TMTDataFieldVz*>(Field));
}

// Nothing happens for a field that is not listed here or is already at NewIndex.
void TMTDataStructVz::MoveField(TMTDataFieldVz* Field, int NewIndex) {
    const int cur = IndexOfField(Field);
    if (cur < 0 || cur == NewIndex) return;
    // The stored records' values move with their field (a position out of range raises below).
    if (NewIndex >= 0 && NewIndex < Count()) {
        // NewIndex is the position after the field was taken out, which matches the list's own
        // Move. With A, B, C, D, moving A to 2 leaves B, C, D after the erase and B, C, A, D after
        // the insert.
        std::vector<TMTDataFieldVz*> order = FieldsInOrder();
        order.erase(order.begin() + cur);
        order.insert(order.begin() + NewIndex, Field);
        RelayoutRecordsTo(order);
    }
    FList->Move(cur, NewIndex);
    ReleaseLayout();
    StructChanged();
}

// The first pass over all fields compares without case, and only if it finds nothing does a second
// pass use AnsiSameText. A later field that matches in the first pass therefore wins over an
// earlier one that matches only in the second.
TMTDataFieldVz* TMTDataStructVz::FindField(const String& FieldName) const {
    for (int i = 0; i < Count(); ++i)
        if (GetDataField(i)->FieldName().compare(FieldName, Qt::CaseInsensitive) == 0) return GetDataField(i);
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(GetDataField(i)->FieldName(), FieldName)) return GetDataField(i);
    return nullptr;
}

TMTDataFieldVz* TMTDataStructVz::FieldByName(const String& FieldName) const {
    TMTDataFieldVz* f = FindField(FieldName);
    if (!f) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SFieldNotFound), {FieldName}, const_cast<TMTDataStructVz*>(this));
    return f;
}

// Makes a single SameText pass and answers -1 for an unknown name, where FieldByName raises and
// FindField has a second comparison to fall back on.
int TMTDataStructVz::FieldIndex(const String& FieldName) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(GetDataField(i)->FieldName(), FieldName)) return i;
    return -1;
}

// The two forms treat an unknown name differently. With a semicolon, as in "A;B", the names go
// through FieldByName and a missing one raises; a single name "A" that is missing gives an empty
// array.
TIntArrayVz TMTDataStructVz::FieldsIndex(const String& FieldNames) const {
    TIntArrayVz r;
    if (FieldNames.contains(QLatin1Char(';'))) {
        for (const String& n : ExtractFieldNames(FieldNames)) r.push_back(IndexOfField(FieldByName(n)));
    } else {
        const int i = FieldIndex(FieldNames);
        if (i >= 0) r.push_back(i);
    }
    return r;
}

// With a null List this only checks that the names exist, raising at the first unknown one. With a
// list, the fields found before the failing name have already been added to it.
void TMTDataStructVz::GetFieldList(std::vector<TMTDataFieldVz*>* List, const String& FieldNames) const {
    for (const String& n : ExtractFieldNames(FieldNames)) {
        TMTDataFieldVz* f = FieldByName(n);
        if (List) List->push_back(f);
    }
}

// The GUID is what ties a field to its counterpart in a copied structure, independent of name and
// position; RelayoutRecords relies on it to find old values.
TMTDataFieldVz* TMTDataStructVz::FindFieldByGIUD(const String& GUID) const {
    for (int i = 0; i < Count(); ++i)
        if (GetDataField(i)->FGUID == GUID) return GetDataField(i);
    return nullptr;
}

// The duplicate test uses FindField, so a name that differs from a listed one only by case is
// refused too.
void TMTDataStructVz::CheckFieldName(const String& FieldName) const {
    if (FieldName.isEmpty()) DatabaseError(QString::fromLatin1(SFieldNameMissing), FMemTableData);
    if (FindField(FieldName)) DatabaseErrorFmt(QString::fromLatin1(SDuplicateFieldName), {FieldName}, FMemTableData);
}

// Replaces a field by one of another class at the same position, keeping its name and GUID. The
// old field object is freed, so pointers to it held by a caller are dead afterwards; the result is
// the field to use.
TMTDataFieldVz* TMTDataStructVz::ChangeFieldType(const String& FieldName, TMTDataFieldClassVz FieldClass) {
    TMTDataFieldVz* old = FieldByName(FieldName);
    const int pos = IndexOfField(old);
    // Holds back StructChanged while both the old and the new field exist, so a listener does not
    // see the half-made state.
    BeginUpdate();
    TMTDataFieldVz* nf = nullptr;
    try {
        nf = CreateField(FieldClass);
        // The new field takes the old one's index and pushes it back by one, so the removal closes
        // the gap. Replacing B in A, B, C gives A, B, C, N, then A, N, B, C, then A, N, C.
        FList->Move(FList->Count() - 1, pos);
        FList->Remove(old);
        old->FDataStruct = nullptr;
        ReleaseLayout();
        nf->Assign(old);
        // The alignment that Assign brought over stays when both classes have the same default;
        // otherwise the new class's default replaces it, also where the old field had a setting of
        // its own.
        if (nf->GetDefaultAlignment() != old->GetDefaultAlignment()) nf->SetAlignment(nf->GetDefaultAlignment());
        nf->CopyGUIDFrom(old);
        // The name is copied into a local variable because the old field is freed before the name
        // is set again.
        const String name = old->FieldName();
        old->Free();
        // Without a name the new field cannot be found by FindField as a duplicate of itself when
        // the name is put back.
        nf->FFieldName.clear();
        nf->SetFieldName(name);
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
    return nf;
}

// The field is already listed when its data type is assigned, so a failure has to take it out of
// the structure before freeing it. A type without a field class raises before anything is created.
TMTDataFieldVz* TMTDataStructVz::BuildFieldOfType(TFieldType DataType) {
    TMTDataFieldClassVz cls = DataFieldClassForFieldTypeVz(DataType);
    if (!cls) throw Exception(QString::fromLatin1(SCanNotAssignDataType));
    TMTDataFieldVz* f = CreateField(cls);
    try {
        f->AssignDataType(DataType);
    } catch (...) {
        RemoveField(f);
        f->Free();
        throw;
    }
    return f;
}

namespace {
// Runs the setup of a freshly built field; a failure takes the field out again.
template <class F>
TMTDataFieldVz* SetUpBuiltField(TMTDataStructVz* S, TMTDataFieldVz* Field, F Setup) {
    try {
        Setup(Field);
    } catch (...) {
        S->RemoveField(Field);
        Field->Free();
        throw;
    }
    return Field;
}
}  // namespace

TMTDataFieldVz* TMTDataStructVz::BuildDataFieldForFieldDef(TFieldDef* FieldDef) {
    return SetUpBuiltField(this, BuildFieldOfType(FieldDef->DataType()), [FieldDef](TMTDataFieldVz* f) {
    f->SetFieldName(FieldDef->Name());
    f->SetRequired(FieldDef->Required());
    // A precision of 0 counts as not given, and the field keeps the one it started with.
    if (auto* n = dynamic_cast<TMTNumericDataFieldVz*>(f); n && FieldDef->Precision() != 0)
        n->SetPrecision(FieldDef->Precision());
    // The size is passed on only to fields that report a changeable size through CanDinaSize; for
    // the others the definition's size is ignored.
    if (f->CanDinaSize()) f->SetSize(FieldDef->Size());
    if (FieldDef->DataType() == ftAutoInc) f->SetAutoIncrement(true);
    f->SetCalculated(FieldDef->InternalCalcField());
    });
}

TMTDataFieldVz* TMTDataStructVz::BuildDataFieldForDef(const String& Name, TFieldType DataType, int Precision, int Size) {
    return SetUpBuiltField(this, BuildFieldOfType(DataType), [&](TMTDataFieldVz* f) {
        f->SetFieldName(Name);
        if (auto* n = dynamic_cast<TMTNumericDataFieldVz*>(f); n && Precision != 0) n->SetPrecision(Precision);
        if (f->CanDinaSize()) f->SetSize(Size);
    });
}

// Takes over nothing but the data type: the new field has neither the name nor the properties of
// Field. BuildAndCopyDataFieldForField adds those.
TMTDataFieldVz* TMTDataStructVz::BuildDataFieldForField(TField* Field) { return BuildFieldOfType(Field->DataType()); }

TMTDataFieldVz* TMTDataStructVz::BuildAndCopyDataFieldForField(TField* Field) {
    return SetUpBuiltField(this, BuildDataFieldForField(Field), [Field](TMTDataFieldVz* f) {
        f->SetFieldName(Field->FieldName());
        f->AssignProps(Field);
    });
}

// A structure that belongs to a store goes through the store's DestroyTable, since records laid
// out for the old fields may exist; one on its own only clears its fields. A definition that fails
// midway leaves the fields built before it in place.
void TMTDataStructVz::BuildStructFromFieldDefs(TFieldDefs* FieldDefs) {
    if (FMemTableData) FMemTableData->DestroyTable();
    else Clear();
    for (int i = 0; i < FieldDefs->Count(); ++i) BuildDataFieldForFieldDef(FieldDefs->Items(i));
}

void TMTDataStructVz::BuildStructFromFields(TFields* Fields) {
    if (FMemTableData) FMemTableData->DestroyTable();
    else Clear();
    // Fields of other kinds, lookup fields for instance, get no place in the structure and so no
    // value in the records.
    for (TField* fld : *Fields)
        if (fld->FieldKind() == fkData || fld->FieldKind() == fkInternalCalc) BuildAndCopyDataFieldForField(fld);
}

// The definitions are replaced, not added to. EndUpdate is called on both ways out, as an
// unbalanced BeginUpdate would leave the caller's definitions locked in their update state.
void TMTDataStructVz::BuildFieldDefsFromStruct(TFieldDefs* FieldDefs) const {
    FieldDefs->BeginUpdate();
    try {
        FieldDefs->Clear();
        for (int i = 0; i < Count(); ++i) {
            TMTDataFieldVz* f = GetDataField(i);
            TFieldDef* d = FieldDefs->AddFieldDef();
            d->SetName(f->FieldName());
            d->SetDataType(f->DataType());
            d->SetSize(f->Size());
            d->SetInternalCalcField(f->Calculated());
            if (f->Required()) d->SetRequired(true);
            if (auto* n = dynamic_cast<TMTNumericDataFieldVz*>(f)) d->SetPrecision(n->Precision());
        }
    } catch (...) {
        FieldDefs->EndUpdate();
        throw;
    }
    FieldDefs->EndUpdate();
}

// Returns a structure without a store, owned by the caller. The GUIDs are copied along, so when an
// edited copy is handed to EndRestructure, Assign can match each of its fields with the one that
// holds the stored values.
TMTDataStructVz* TMTDataStructVz::GetCopy() const {
    auto* copy = New<TMTDataStructVz>(nullptr);
    copy->BeginUpdate();
    for (int i = 0; i < Count(); ++i) {
        TMTDataFieldVz* src = GetDataField(i);
        TMTDataFieldVz* f = copy->CreateField(src->ClassType());
        f->Assign(src);
        f->CopyGUIDFrom(src);
    }
    // The count is reset directly instead of through EndUpdate, so building the copy neither calls
    // a listener nor counts as a change.
    copy->FUpdateCount = 0;
    copy->FStructChanged = false;
    return copy;
}

// Takes over NewStructure and frees it whether it is applied, discarded or fails to apply. The
// caller must not touch it after this call.
void TMTDataStructVz::EndRestructure(TMTDataStructVz* NewStructure, bool ApplyNewStructure) {
    try {
        if (ApplyNewStructure) Assign(NewStructure);
    } catch (...) {
        NewStructure->Free();
        throw;
    }
    NewStructure->Free();
}

namespace {

// The value of Current converted for Target, under the rules of a structure replacement.
Variant ConvertForRelayout(const Variant& Value, const TMTDataFieldVz* Current, const TMTDataFieldVz* Target) {
    const TVarType vt = Target->VarDataType();
    Variant r;
    try {
        r = CastValueToVarTypeVz(Value, vt);
    } catch (const EVariantTypeCastError&) {
        // A value that cannot be converted to the new type becomes null, so one bad value does not
        // stop the whole replacement. Other exceptions pass through and abort it.
        return Null();
    }
    const bool targetText = Target->InheritsFrom(TMTStringDataFieldVz::StaticClass());
    const bool currentText = Current->InheritsFrom(TMTStringDataFieldVz::StaticClass());
    // Text is cut only where it may have become too long: when it comes from a field that was not
    // a string field, or from a wider one. The integer 1234567 going into a string field of size 5
    // becomes "12345"; a string field of equal or greater size skips the check.
    if (targetText && IsTextVarType(r.VType()) && (!currentText || Target->Size() < Current->Size())) {
        const String s = r.AsString();
        if (s.size() > Target->Size()) r = VarAsType(Variant(s.left(Target->Size())), vt);
    }
    return r;
}

}  // namespace

// Runs before the current fields are freed, since it needs their positions and types. With current
// fields A, B, C and a source of C, X, A, where X is new, the positions found are 2, -1 and 0, and
// X gets no old value.
void TMTDataStructVz::RelayoutRecords(const TMTDataStructVz* Source) {
    TRecordsListVz* list = FMemTableData ? FMemTableData->RecordsList() : nullptr;
    if (!list || list->Count() == 0) return;
    std::vector<std::pair<TMTDataFieldVz*, int>> map;  // current field and its position per source field
    std::vector<const TMTDataFieldVz*> to;
    for (int i = 0; i < Source->Count(); ++i) {
        TMTDataFieldVz* cur = FindFieldByGIUD(Source->GetDataField(i)->FGUID);
        map.emplace_back(cur, cur ? IndexOfField(cur) : -1);
        to.push_back(Source->GetDataField(i));
    }
    RelayoutRecordValues(map, to);
}

// Used when the field objects stay and only their order or number changes. Position i of the new
// records takes the value that Order[i] has now, and a field missing from Order loses its values.
void TMTDataStructVz::RelayoutRecordsTo(const std::vector<TMTDataFieldVz*>& Order) {
    TRecordsListVz* list = FMemTableData ? FMemTableData->RecordsList() : nullptr;
    if (!list || list->Count() == 0) return;
    std::vector<std::pair<TMTDataFieldVz*, int>> map;
    std::vector<const TMTDataFieldVz*> to;
    for (TMTDataFieldVz* f : Order) {
        map.emplace_back(f, IndexOfField(f));
        to.push_back(f);
    }
    RelayoutRecordValues(map, to);
}

// From and To run in parallel: From[i] names the current field and old position whose value goes
// into new position i, converted for To[i]. A null field or a position of -1 leaves the slot as
// the fresh block has it.
void TMTDataStructVz::RelayoutRecordValues(const std::vector<std::pair<TMTDataFieldVz*, int>>& From,
                                           const std::vector<const TMTDataFieldVz*>& To) {
    TRecordsListVz* list = FMemTableData ? FMemTableData->RecordsList() : nullptr;
    if (!list || list->Count() == 0) return;
    const std::vector<std::pair<TMTDataFieldVz*, int>>& map = From;
    const int count = static_cast<int>(To.size());
    std::vector<TVarType> kinds;
    for (const TMTDataFieldVz* f : To) kinds.push_back(f->VarDataType());
    // The new layout is the one the structure makes for these kinds once the fields are replaced.
    auto* layout = new TMTRecLayoutVz(this, kinds);
    // This reference is the one FLayout takes over at the end; on failure it is released in the
    // catch block.
    layout->AddRef();
    layout->Head.List = list;
    // Converts one block of values. If a conversion raises, the block is freed right here, because
    // it has not been entered in the list that the outer catch cleans up.
    auto relay = [&](const TMemoryRecordVz* rec, const std::byte* values) {
        std::byte* r = layout->NewBlock();
        try {
            for (int i = 0; i < count; ++i) {
                const auto& [cur, pos] = map[static_cast<size_t>(i)];
                // A record may hold fewer values than the structure has fields; positions beyond
                // its count are skipped instead of being read past its block.
                if (cur && pos >= 0 && pos < rec->ValueCount())
                    layout->PutCast(r, i, ConvertForRelayout(rec->FLayout->Get(values, pos), cur, To[static_cast<size_t>(i)]));
            }
        } catch (...) {
            layout->FreeBlock(r);
            throw;
        }
        return r;
    };
    // Everything is converted before any record changes, so a failure leaves the store as it was.
    struct TLaid {
        std::byte* Values = nullptr;
        std::byte* Old = nullptr;
        std::byte* TmpOld = nullptr;
    };
    std::vector<TLaid> laid(static_cast<size_t>(list->Count()));
    try {
        for (int i = 0; i < list->Count(); ++i) {
            const TMemoryRecordVz* rec = list->Rec(i);
            TLaid& l = laid[static_cast<size_t>(i)];
            l.Values = relay(rec, rec->Values());
            if (rec->FSide && rec->FSide->HasOld) l.Old = relay(rec, rec->FSide->Old);
            if (rec->FSide && rec->FSide->HasTmpOld) l.TmpOld = relay(rec, rec->FSide->TmpOld);
        }
    } catch (...) {
        for (TLaid& l : laid) {
            layout->FreeBlock(l.Values);
            layout->FreeBlock(l.Old);
            layout->FreeBlock(l.TmpOld);
        }
        TMTRecLayoutVz::Release(layout);
        throw;
    }
    for (int i = 0; i < list->Count(); ++i) {
        TMemoryRecordVz* rec = list->Rec(i);
        TLaid& l = laid[static_cast<size_t>(i)];
        // The old blocks are released while the record still has the layout they were made with,
        // so SetLayout has to stay the last step for each record.
        rec->DropValues();
        if (l.Values) rec->Side().Values = l.Values;
        if (rec->FSide) {
            rec->FreeValues(rec->FSide->Old);
            rec->FSide->Old = l.Old;
            rec->FreeValues(rec->FSide->TmpOld);
            rec->FSide->TmpOld = l.TmpOld;
        }
        rec->SetLayout(layout);
    }
    ReleaseLayout();
    // Takes over the reference added when the layout was created, so there is no second AddRef.
    FLayout = layout;
}

// Replaces all fields by copies of the source's fields and carries the stored values along. The
// source stays unchanged and remains the caller's.
void TMTDataStructVz::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TMTDataStructVz*>(Source);
    if (!src) {
        TComponent::Assign(Source);
        return;
    }
    // A structure is already what it would copy from itself (freeing its fields first would leave
    // it none, and its records no values).
    if (src == this) return;
    // A name the copy would refuse (two source fields named alike, told apart by case or not) is
    // refused before any record is laid out anew or any field freed.
    for (int i = 0; i < src->Count(); ++i) {
        const String& name = src->GetDataField(i)->FieldName();
        // Unnamed fields are not compared, so several of them may be copied side by side.
        if (name.isEmpty()) continue;
        for (int j = 0; j < i; ++j) {
            const String& other = src->GetDataField(j)->FieldName();
            if (other.compare(name, Qt::CaseInsensitive) == 0 || AnsiSameText(other, name))
                DatabaseErrorFmt(QString::fromLatin1(SDuplicateFieldName), {name}, FMemTableData);
        }
    }
    BeginUpdate();
    try {
        // Must come before FreeFields: the match by GUID needs the current fields, and the old
        // values can be read only by their positions.
        RelayoutRecords(src);
        FreeFields();
        for (int i = 0; i < src->Count(); ++i) {
            TMTDataFieldVz* s = src->GetDataField(i);
            TMTDataFieldVz* f = CreateField(s->ClassType());
            f->Assign(s);
        }
        // Before anyone hears of the new structure: the store's indexes key the records anew.
        if (FMemTableData && Count() > 0) FMemTableData->IndexesFollowStructure();
    } catch (...) {
        // The change is announced on failure too, because the old fields may already be gone and
        // only part of the new ones created.
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

// Only the call that brings the count to zero can announce a change, and only its own argument
// counts: an inner EndUpdate(true) inside an outer EndUpdate(false) notifies nobody. An extra call
// does not push the count below zero.
void TMTDataStructVz::EndUpdate(bool AStructChanged) {
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0 && AStructChanged) StructChanged();
}

// During an update the call is dropped, not remembered, so the closing EndUpdate must itself say
// that something changed. A structure without a store keeps a flag instead of informing one.
void TMTDataStructVz::StructChanged() {
    if (FUpdateCount > 0) return;
    if (FMemTableData) FMemTableData->DataStructChanged();
    else FStructChanged = true;
    if (OnStructChanged.Assigned()) OnStructChanged(this);
}

// The fields are handed out in list order, and since reading appends each one through InsertField,
// their positions survive a round trip.
void TMTDataStructVz::GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) {
    for (int i = 0; i < Count(); ++i) Proc(GetDataField(i));
}

// ---- store: counter, records, streaming ---------------------------------------------------------

void TMemTableDataVz::ResetRecords() {
    // The indexes are emptied before the records go, so that no index entry is left pointing at a
    // removed record.
    if (TMTIndexesVz* ix = FRecordsList->Indexes()) ix->ClearIndexes();
    FRecordsList->Clear();
    FAutoIncrement->Reset();
}

// Each receiver is asked for the full Count, not for what is still missing, so two receivers that
// deliver 10 records each for a Count of 10 give a result of 20.
int TMemTableDataVz::FetchRecords(int Count) {
    int r = 0;
    NotifyReceiversVz(*FNotificators, [&](TRecordsListNotificatorVz* n) { r += n->DoFetchRecords(Count); });
    return r;
}

void TMemTableDataVz::NotifyApplyUpdates(TMemTableDataVz* AMemTableData) {
    NotifyReceiversVz(*FNotificators, [&](TRecordsListNotificatorVz* n) { n->DoApplyUpdates(AMemTableData); });
}

bool TMemTableDataVz::HandlesApplyUpdates() const {
    for (int i = 0; i < FNotificators->Count(); ++i)
        if (static_cast<TRecordsListNotificatorVz*>(FNotificators->Items(i))->OnApplyUpdates.Assigned()) return true;
    return false;
}

// The shadow table takes over the master's structure once, at the end of construction; records are
// not copied here.
void TMemTableDataShadowVz::AfterConstruction() {
    TMemTableDataVz::AfterConstruction();
    DataStruct()->Assign(FMasterTable->DataStruct());
}

// A number is drawn at most once per record and only when a field needs it, so a structure without
// such fields uses up none. If the counter gives 7 and two fields are auto-incremented, both get
// 7.
void TMemTableDataVz::SetAutoIncValues(TMemoryRecordVz* Rec) {
    bool drawn = false;
    int value = 0;
    for (int i = 0; i < FDataStruct->Count(); ++i) {
        TMTDataFieldVz* f = FDataStruct->GetDataField(i);
        if (f->DataType() != ftAutoInc && !f->AutoIncrement()) continue;
        if (!drawn) {
            value = FAutoIncrement->Promote();
            drawn = true;
        }
        Rec->SetIntegerValue(i, value);
    }
}

void TMemTableDataVz::GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) {
    // The structure has to come before the records: ReadData skips every value for which no field
    // exists yet.
    if (FStoreStructInStream) Proc(FDataStruct.get());
    if (FStoreRecordsInStream) Proc(FRecordsList.get());
}

void TMemTableDataVz::DefineProperties(TFiler* Filer) {
    TComponent::DefineProperties(Filer);
    // The counter is written only once it has been used, and reading sets it again so that
    // numbering resumes from the stored value.
    Filer->DefineProperty(
        u"AutoIncCurValue"_S, [this](TReader* R) { FAutoIncrement->SetCurValue(R->ReadInteger()); },
        [this](TWriter* W) { W->WriteInteger(FAutoIncrement->CurValue()); }, FAutoIncrement->Used());
}

// Moves the records by value position, not by field name; with different counts only the common
// leading values are copied. A record of 3 values taken into a list of 5 fields fills positions 0
// to 2. The loop ends because each pass deletes the source's first record. After a failure the
// records already moved stay here.
void TRecordsListVz::TakeRecordsFrom(TRecordsListVz* Source) {
    BeginUpdate();
    try {
        while (Source->Count() > 0) {
            TMemoryRecordVz* src = Source->Rec(0);
            TMemoryRecordVz* rec = NewRecord();
            try {
                for (int i = 0; i < rec->ValueCount() && i < src->ValueCount(); ++i) rec->StoreValue(i, src->Value(i));
            } catch (...) {
                rec->Free();
                throw;
            }
            // The source record is deleted only after its values are copied, so a failing copy
            // leaves it in its list.
            Source->PersistDeleteRecord(0);
            FetchRecord(rec);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

namespace {
const char* const SWriteDataEmpty = "\"TMemoryRecordVz.WriteData\" - Invalid variant type - varEmpty";

// This list has to agree with the types that MTFieldTypeVarTypeVz maps to varByteArrayVz, because
// the values are written and read as raw bytes and then cast to that kind.
bool IsByteFieldType(TFieldType t) {
    switch (t) {
        case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle:
        case ftTypedBinary: case ftOraBlob:
            return true;
        default:
            return false;
    }
}

// The fraction is written as three digits with leading zeros, so 7 gives ".007" and is read back
// as 7. A zero fraction is left out altogether.
String TimeStampText(const TSQLTimeStamp& t) {
    String s = QString::asprintf("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", int(t.Year), int(t.Month), int(t.Day), int(t.Hour),
                                 int(t.Minute), int(t.Second));
    if (t.Fractions != 0) s += QString::asprintf(".%.3d", int(t.Fractions));
    return s;
}

// "yyyy-mm-ddThh:nn:ss[.zzz][±hh:nn]"; a malformed text fails with the conversion error.
TSQLTimeStampOffset ParseTimeStampText(const String& Text) {
    // Each part is taken from a fixed position, and one that is not a number raises. In
    // "2024-03-05T10:20:30.125-05:30" the point at 19 gives the fraction 125 and moves p to 23,
    // where the minus sign makes the offset -5 hours and -30 minutes. Both parts carry the sign.
    auto num = [&Text](int from, int len) {
        bool ok = false;
        const int v = Text.mid(from, len).toInt(&ok);
        if (!ok) throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text));
        return v;
    };
    if (Text.size() < 19) throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text));
    TSQLTimeStampOffset r{};
    r.Year = static_cast<SmallInt>(num(0, 4));
    r.Month = static_cast<Word>(num(5, 2));
    r.Day = static_cast<Word>(num(8, 2));
    r.Hour = static_cast<Word>(num(11, 2));
    r.Minute = static_cast<Word>(num(14, 2));
    r.Second = static_cast<Word>(num(17, 2));
    int p = 19;
    if (p < Text.size() && Text[p] == u'.') {
        r.Fractions = static_cast<LongWord>(num(p + 1, 3));
        p += 4;
    }
    if (p < Text.size() && (Text[p] == u'+' || Text[p] == u'-')) {
        const int sign = Text[p] == u'-' ? -1 : 1;
        r.TimeZoneHour = static_cast<SmallInt>(sign * num(p + 1, 2));
        r.TimeZoneMinute = static_cast<SmallInt>(sign * num(p + 4, 2));
    }
    return r;
}

// A stamp read from a file: the blank stamp (all zeros, what a blank stamp is written as) is no
// stamp; any other must be a real date and time with an offset within a day, else the file is
// refused with the conversion error.
Variant StampFromFile(const TSQLTimeStampOffset& o, bool WithOffset) {
    const TSQLTimeStamp t{o.Year, o.Month, o.Day, o.Hour, o.Minute, o.Second, o.Fractions};
    if (t == TSQLTimeStamp() && o.TimeZoneHour == 0 && o.TimeZoneMinute == 0) return Null();
    if (t.Year < 1 || std::abs(int(o.TimeZoneHour)) > 23 || std::abs(int(o.TimeZoneMinute)) > 59)
        throw EConvertError(QStringLiteral("Invalid SQL date/time values"));
    // The result is not used; the call stands here for the date check it makes.
    SQLTimeStampToDateTime(t);
    return WithOffset ? VarSQLTimeStampOffsetCreate(o) : VarSQLTimeStampCreate(t);
}
}  // namespace

void TRecordsListVz::DefineProperties(TFiler* Filer) {
    TComponent::DefineProperties(Filer);
    Filer->DefineProperty(u"Data"_S, [this](TReader* R) { ReadData(R); }, [this](TWriter* W) { WriteData(W); },
                          Count() > 0);
}

// For byte fields the field type decides the form, for the others the type of the value itself. In
// a byte field null and unassigned are written as zero bytes, so they come back as an empty array,
// not as null. In other fields null has its own mark and an unassigned value raises.
void TMTDataFieldVz::WriteDataToWriter(const Variant& v, TWriter* Writer) const {
    if (IsByteFieldType(DataType())) {
        QByteArray bytes;
        if (VarIsArray(v)) {
            const int lo = VarArrayLowBound(v, 1), hi = VarArrayHighBound(v, 1);
            for (int k = lo; k <= hi; ++k) bytes.append(static_cast<char>(v.GetElement(k).AsInteger()));
        } else if (!VarIsNull(v) && !VarIsEmpty(v)) {
            bytes = v.AsString().toLatin1();
        }
        Writer->WriteBinary(bytes);
        return;
    }
    if (VarIsEmpty(v)) throw Exception(QString::fromLatin1(SWriteDataEmpty));
    if (VarIsNull(v)) {
        Writer->WriteValue(vaNil);
    } else if (VarIsSQLTimeStamp(v)) {
        Writer->WriteString(TimeStampText(VarToSQLTimeStamp(v)));
    } else if (VarIsSQLTimeStampOffset(v)) {
        const TSQLTimeStampOffset o = VarToSQLTimeStampOffset(v);
        TSQLTimeStamp t{o.Year, o.Month, o.Day, o.Hour, o.Minute, o.Second, o.Fractions};
        String s = TimeStampText(t);
        if (o.TimeZoneHour != 0 || o.TimeZoneMinute != 0) {
            // The sign comes from the whole offset in minutes, since the hour alone may be 0: an
            // offset of 0 hours and -30 minutes gives -30 and is written as "-00:30".
            const int m = o.TimeZoneHour * 60 + o.TimeZoneMinute;
            s += m < 0 ? u'-' : u'+';
            s += QString::asprintf("%.2d:%.2d", std::abs(int(o.TimeZoneHour)), std::abs(int(o.TimeZoneMinute)));
        }
        Writer->WriteString(s);
    } else if (VarIsFMTBcd(v)) {
        // The decimal separator is always written as a point, so the file does not depend on the
        // regional settings; reading replaces it with the local one again.
        Writer->WriteString(BcdToStr(v.AsBcd()).replace(FormatSettings.DecimalSeparator, u'.'));
    } else if (VarIsArray(v)) {
        throw EWriteError(u"Stream write error"_S);
    } else {
        switch (VarType(v)) {
            case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
            case varLongWord: case varInt64:
                // All integer widths share one form in the stream, and the cast at the end of
                // ReadDataFromReader restores the width the field uses.
                Writer->WriteInteger(v.AsInt64());
                break;
            case varSingle: Writer->WriteSingle(static_cast<Single>(v.AsDouble())); break;
            case varDouble: Writer->WriteFloat(v.AsExtended()); break;
            case varCurrency: Writer->WriteCurrency(v.AsCurrency()); break;
            case varDate: Writer->WriteDate(v.AsDateTime()); break;
            case varBoolean: Writer->WriteBoolean(v.AsBoolean()); break;
            default: Writer->WriteString(v.AsString()); break;
        }
    }
}

// The stream carries no field type, so the form expected follows from this field's data type,
// which should match the one the value was written with. Whatever is read is finally cast to the
// field's storage kind, where null stays null.
Variant TMTDataFieldVz::ReadDataFromReader(TReader* Reader) const {
    const TFieldType t = DataType();
    Variant v;
    if (IsByteFieldType(t)) {
        if (Reader->NextValue() != vaBinary) throw EReadError(u"Invalid property value"_S);
        const QByteArray bytes = Reader->ReadBinary();
        // Zero bytes give the bounds 0 to -1, which is an empty array.
        v = VarArrayCreate({0, static_cast<int>(bytes.size()) - 1}, varByte);
        for (int k = 0; k < bytes.size(); ++k) v.PutElement(k, Variant(static_cast<Byte>(bytes[k])));
    } else if (Reader->NextValue() == vaNil || Reader->NextValue() == vaNull) {
        // NextValue only looks ahead, so the null mark must be consumed here or the next value
        // would be read from the wrong place.
        Reader->ReadValue();
        v = Null();
    } else if (t == ftTimeStamp || t == ftOraTimeStamp) {
        TSQLTimeStampOffset o = ParseTimeStampText(Reader->ReadString());
        // These types hold no offset, so one found in the text is discarded before the stamp is
        // checked.
        o.TimeZoneHour = o.TimeZoneMinute = 0;
        v = StampFromFile(o, false);
    } else if (t == ftTimeStampOffset) {
        v = StampFromFile(ParseTimeStampText(Reader->ReadString()), true);
    } else if (t == ftFMTBcd) {
        String s = Reader->ReadString();
        v = VarFMTBcdCreate(StrToBcd(s.replace(u'.', FormatSettings.DecimalSeparator)));
    } else {
        v = Reader->ReadVariant();
    }
    v = CastValueToVarTypeVz(v, VarDataType());
    // A date read as it was written in binary form is taken only when it reads as a date (a damaged
    // one, out of range or not a number, refuses the file instead of each later read of the value).
    if (VarType(v) == varDate) (void)v.AsDateTime();
    // A decimal keeps to its field's precision and scale, as a field write holds it.
    if (const auto* n = dynamic_cast<const TMTNumericDataFieldVz*>(this); n && (t == ftBCD || t == ftFMTBcd))
        FitDecimalToFieldVz(t, n->Precision(), n->Scale(), v);
    return v;
}

// Writes a list of records, each a nested list of values in field order, without names or types.
// The values make sense only together with the same order of fields.
void TRecordsListVz::WriteData(TWriter* Writer) {
    TMTDataStructVz* st = DataStruct();
    const int n = st ? st->Count() : 0;
    Writer->WriteListBegin();
    for (int r = 0; r < Count(); ++r) {
        TMemoryRecordVz* rec = Rec(r);
        if (!rec) continue;
        Writer->WriteListBegin();
        for (int i = 0; i < n; ++i) st->GetDataField(i)->WriteDataToWriter(rec->Value(i), Writer);
        Writer->WriteListEnd();
    }
    Writer->WriteListEnd();
}

// Each record is built detached and joins the list only when all its values have been read. If a
// later record fails, the ones already fetched remain in the list.
void TRecordsListVz::ReadData(TReader* Reader) {
    TMTDataStructVz* st = DataStruct();
    const int n = st ? st->Count() : 0;
    Reader->ReadListBegin();
    BeginUpdate();
    try {
        while (!Reader->EndOfList()) {
            TMemoryRecordVz* rec = NewRecord();
            try {
                Reader->ReadListBegin();
                int i = 0;
                while (!Reader->EndOfList()) {
                    // A surplus value is read over so that the reader stays in step with the
                    // record's end mark. A record with too few values keeps the initial state of
                    // its remaining positions.
                    if (i >= n) Reader->SkipValue();
                    else rec->StoreValue(i, st->GetDataField(i)->ReadDataFromReader(Reader));
                    ++i;
                }
                Reader->ReadListEnd();
                FetchRecord(rec);
            } catch (...) {
                // Once FetchRecord has attached the record it belongs to the list, so only one
                // that is still detached may be freed here.
                if (!rec->Attached()) rec->Free();
                throw;
            }
        }
        Reader->ReadListEnd();
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ---- published properties of the field classes (the stream's order) -----------------------------

namespace {
// Declares the properties that most field classes begin with. The order of the calls is the order
// in the stream, and the default alignment is a parameter because numeric fields align right while
// the others align left.
template <class C>
void CommonHead(TPublished<C>& P, TAlignment DefaultAlignment) {
    P.Enum("Alignment", &C::Alignment, &C::SetAlignment, AlignmentNames).Default(DefaultAlignment);
    P.String("DefaultExpression", &C::DefaultExpression, &C::SetDefaultExpression);
    P.String("DisplayLabel", &C::DisplayLabel, &C::SetDisplayLabel);
    P.Integer("DisplayWidth", &C::DisplayWidth, &C::SetDisplayWidth)
        .NoDefault()
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<C*>(o)->DisplayWidthStored(); }));
}
// Kept apart from CommonHead because interface and variant fields have no EditMask and declare
// Required and Visible themselves.
template <class C>
void EditMaskRequiredVisible(TPublished<C>& P) {
    P.String("EditMask", &C::EditMask, &C::SetEditMask);
    P.Boolean("Required", &C::Required, &C::SetRequired).Default(0);
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(1);
}
}  // namespace

void TMTStringDataFieldVz::Published(TPublished<TMTStringDataFieldVz>& P) {
    using C = TMTStringDataFieldVz;
    P.Enum("StringDataType", &C::StringDataType, &C::SetStringDataType,
           {"fdtStringVz", "fdtFixedCharVz", "fdtWideStringVz", "fdtGuidVz", "fdtFixedWideCharVz", "fdtOraIntervalVz"})
        .NoDefault();
    CommonHead(P, taLeftJustify);
    EditMaskRequiredVisible(P);
    P.Boolean("FixedChar", &C::FixedChar, &C::SetFixedChar).Default(0);
    // The default only tells the writer which value it may leave out and sets nothing itself, so
    // it has to equal the size a new string field starts with.
    P.Integer("Size", &C::Size, &C::SetSize).Default(20);
    P.Boolean("Transliterate", &C::Transliterate, &C::SetTransliterate).Default(0);
}

void TMTNumericDataFieldVz::Published(TPublished<TMTNumericDataFieldVz>& P) {
    using C = TMTNumericDataFieldVz;
    P.Enum("NumericDataType", &C::NumericDataType, &C::SetNumericDataType,
           {"fdtSmallintVz", "fdtIntegerVz", "fdtWordVz", "fdtFloatVz", "fdtCurrencyVz", "fdtBCDVz", "fdtAutoIncVz",
            "fdtLargeintVz", "fdtFMTBcdVz", "fdtLongWordVz", "fdtShortintVz", "fdtByteVz", "fdtExtendedVz",
            "fdtSingleVz"})
        .NoDefault();
    P.Boolean("AutoIncrement", &C::AutoIncrement, &C::SetAutoIncrement).NoDefault();
    CommonHead(P, taRightJustify);
    EditMaskRequiredVisible(P);
    P.String("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat);
    P.String("EditFormat", &C::EditFormat, &C::SetEditFormat);
    P.Boolean("currency", &C::currency, &C::Setcurrency).NoDefault();
    // A limit of 0 is not written; the same goes for MinValue.
    P.Extended("MaxValue", &C::MaxValue, &C::SetMaxValue).Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<C*>(o)->MaxValue() != 0; }));
    P.Extended("MinValue", &C::MinValue, &C::SetMinValue).Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<C*>(o)->MinValue() != 0; }));
    P.Integer("Precision", &C::Precision, &C::SetPrecision).NoDefault();
    // Scale is written for the two decimal types alone. As it has no default, a scale of 0 is
    // written for them too.
    P.Integer("Scale", &C::Scale, &C::SetScale).NoDefault().Stored(std::function<bool(TObject*)>([](TObject* o) {
        const auto t = static_cast<C*>(o)->NumericDataType();
        return t == fdtBCDVz || t == fdtFMTBcdVz;
    }));
}

void TMTDateTimeDataFieldVz::Published(TPublished<TMTDateTimeDataFieldVz>& P) {
    using C = TMTDateTimeDataFieldVz;
    P.Enum("DateTimeDataType", &C::DateTimeDataType, &C::SetDateTimeDataType, {"fdtDateVz", "fdtTimeVz", "fdtDateTimeVz"})
        .NoDefault();
    CommonHead(P, taLeftJustify);
    EditMaskRequiredVisible(P);
    P.String("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat);
}

void TMTBlobDataFieldVz::Published(TPublished<TMTBlobDataFieldVz>& P) {
    using C = TMTBlobDataFieldVz;
    CommonHead(P, taLeftJustify);
    EditMaskRequiredVisible(P);
    P.Enum("BlobType", &C::BlobType, &C::SetBlobType, FieldTypeIdentNames()).Default(ftBlob);
    P.Boolean("GraphicHeader", &C::GraphicHeader, &C::SetGraphicHeader).Default(1);
    P.Boolean("Transliterate", &C::Transliterate, &C::SetTransliterate).NoDefault();
}

void TMTBooleanDataFieldVz::Published(TPublished<TMTBooleanDataFieldVz>& P) {
    using C = TMTBooleanDataFieldVz;
    CommonHead(P, taLeftJustify);
    EditMaskRequiredVisible(P);
    P.String("DisplayValues", &C::DisplayValues, &C::SetDisplayValues);
}

void TMTInterfaceDataFieldVz::Published(TPublished<TMTInterfaceDataFieldVz>& P) {
    using C = TMTInterfaceDataFieldVz;
    CommonHead(P, taLeftJustify);
    P.Enum("InterfaceDataType", &C::InterfaceDataType, &C::SetInterfaceDataType, {"fdtInterfaceVz", "fdtIDispatchVz"})
        .NoDefault();
    P.Boolean("Required", &C::Required, &C::SetRequired).Default(0);
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(1);
}

void TMTVariantDataFieldVz::Published(TPublished<TMTVariantDataFieldVz>& P) {
    using C = TMTVariantDataFieldVz;
    CommonHead(P, taLeftJustify);
    P.Enum("VariantDataType", &C::VariantDataType, &C::SetVariantDataType, {"fdtVariant", "fdtBytes", "fdtVarBytes"})
        .NoDefault();
    P.Boolean("Required", &C::Required, &C::SetRequired).Default(0);
    // Size is written for the two byte kinds unless it is 16, so a size of 8 is stored; a plain
    // variant field does not store it.
    P.Integer("Size", &C::Size, &C::SetSize).NoDefault().Stored(std::function<bool(TObject*)>([](TObject* o) {
        auto* f = static_cast<C*>(o);
        return f->VariantDataType() != fdtVariant && f->Size() != 16;
    }));
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(1);
}

// Declares its head by hand, because CommonHead would also publish DefaultExpression, which is
// left out here.
void TMTRefObjectFieldVz::Published(TPublished<TMTRefObjectFieldVz>& P) {
    using C = TMTRefObjectFieldVz;
    P.Enum("Alignment", &C::Alignment, &C::SetAlignment, AlignmentNames).Default(taLeftJustify);
    P.String("DisplayLabel", &C::DisplayLabel, &C::SetDisplayLabel);
    P.Integer("DisplayWidth", &C::DisplayWidth, &C::SetDisplayWidth)
        .NoDefault()
        .Stored(std::function<bool(TObject*)>([](TObject* o) { return static_cast<C*>(o)->DisplayWidthStored(); }));
    P.Boolean("Required", &C::Required, &C::SetRequired).Default(0);
    P.Boolean("Visible", &C::Visible, &C::SetVisible).Default(1);
}

void TMTSQLTimeStampDataFieldVz::Published(TPublished<TMTSQLTimeStampDataFieldVz>& P) {
    using C = TMTSQLTimeStampDataFieldVz;
    P.Enum("SQLTimeStampDataFieldType", &C::SQLTimeStampDataFieldType, &C::SetSQLTimeStampDataFieldType,
           {"fdtTimeStampVz", "fdtOraTimeStampVz", "fdtTimeStampOffsetVz"})
        .NoDefault();
    CommonHead(P, taLeftJustify);
    EditMaskRequiredVisible(P);
    P.String("DisplayFormat", &C::DisplayFormat, &C::SetDisplayFormat);
}

// The base call reads the field's own properties first, so the field joins the structure with its
// name and type set. A field that is already listed, or whose parent is not a structure, is left
// as it is.
void TMTDataFieldVz::ReadState(TReader* Reader) {
    TComponent::ReadState(Reader);
    if (FDataStruct) return;
    if (auto* s = dynamic_cast<TMTDataStructVz*>(Reader->Parent())) {
        // The id is given before the insertion, as InsertField assigns none and may already notify
        // listeners.
        FFieldId = s->FNextFieldId++;
        s->InsertField(this);
    }
}

// The store's classes are created by name when a stream is read.
namespace {
// The registration runs during static initialisation; the constant exists only to trigger it. A
// class missing from the list cannot be created by name when a stream is read.
const bool StoreClassesRegistered = [] {
    RegisterClasses({TMemTableDataVz::StaticClass(), TMTDataStructVz::StaticClass(), TRecordsListVz::StaticClass(),
                     TMTDataFieldVz::StaticClass(), TMTStringDataFieldVz::StaticClass(),
                     TMTNumericDataFieldVz::StaticClass(), TMTDateTimeDataFieldVz::StaticClass(),
                     TMTBooleanDataFieldVz::StaticClass(), TMTBlobDataFieldVz::StaticClass(),
                     TMTInterfaceDataFieldVz::StaticClass(), TMTVariantDataFieldVz::StaticClass(),
                     TMTRefObjectFieldVz::StaticClass(), TMTSQLTimeStampDataFieldVz::StaticClass()});
    return true;
}();
}  // namespace

// Out of line: each class's vtable and typeinfo have their home in this library.
TUpdateErrorVz::~TUpdateErrorVz() = default;

// An error captured from a throw, with no exception object supplied separately, is rethrown with
// its original type. Otherwise the message alone is raised as a database error, and it is empty if
// there is no exception object.
void TUpdateErrorVz::Raise(TComponent* Component) const {
    if (!FException && FThrown) std::rethrow_exception(FThrown);
    DatabaseError(ExceptionObject() ? ExceptionObject()->Message() : String(), Component);
}

// Rethrows the error locally just to get at the object behind the pointer. If it is not an
// Exception, FThrownObject is not set here, but FThrown still holds the error and Raise can pass
// it on.
TUpdateErrorVz::TUpdateErrorVz(std::exception_ptr AError) : FThrown(std::move(AError)) {
    // Rethrown, the object is the one the pointer holds (not a copy), and it lives as long as the
    // pointer does.
    if (!FThrown) return;
    try {
        std::rethrow_exception(FThrown);
    } catch (Exception& E) {
        FThrownObject = &E;
    } catch (...) {
    }
}

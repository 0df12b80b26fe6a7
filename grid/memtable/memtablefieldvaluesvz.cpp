// The in-memory table's field values: reading and writing a field's value in the record buffer or
// the store, and the field that holds a reference to an object.
#include "grid/memtable/memtablevz.h"

#include "grid/core/bmlistvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/memtable/memtableimplvz.h"
#include "grid/memtable/memtableindexesvz.h"
#include "grid/memtable/recordsviewvz.h"
#include "platform/db/dbfilter.h"
#include "platform/rtl/apphooks.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace MemTableImplVz;

// ---- field values -------------------------------------------------------------------------------

bool TCustomMemTableVz::GetFieldData(TField* Field, Variant& Value) {
    // A false result means Null and leaves Value untouched. Otherwise the value is taken from the
    // stored record or from the buffer's own Values, offered to OnGetFieldValue, and converted to
    // the kind that belongs to the field's type.
    TMTRecBuf* b;
    if (!GetActiveRecBuf(b)) return false;
    if (Field->FieldKind() == fkAggregate) return false;
    Variant v;
    const int fieldNo = Field->FieldNo();
    const TDataSetState st = State();
    // The record holds the value while the buffer is unedited. StoreFieldValue turns UseMemRec off
    // at the first write to a data field, after which reads come from Values, except for
    // dsOldValue and dsCurValue, which still ask the record. Record slots count from 0 and FieldNo
    // from 1, so FieldNo 3 reads slot 2.
    if (fieldNo > 0 && b->MemRec && (b->UseMemRec || st == dsOldValue || st == dsCurValue)) {
        TMemoryRecordVz* rec = b->MemRec;
        const int i = fieldNo - 1;
        // A record without old data answers dsOldValue with its present value.
        const bool old = st == dsOldValue && rec->HasOldData();
        if (i < rec->ValueCount()) {
            // An assigned handler rules out this shortcut: it has to be called for Null as well,
            // and the early returns below would skip it.
            if (!old && !OnGetFieldValue.Assigned()) {
                // A Null answers at once, and the common kinds are handed over in the field's kind
                // as the cast below makes them (a stored text as the one text, shared), without
                // making the stored value's Variant first.
                TVarType vt;
                Int64 n = 0;
                double d = 0;
                const TVarType kind = FieldTypeVarMap(Field->DataType());
                switch (rec->NumberValue(i, vt, n, d)) {
                    case mvcNullVz:
                    case mvcEmptyVz:
                        return false;
                    case mvcTextVz:
                        // A break here is no failure: it leaves the switch for the general path,
                        // which fetches the Variant and casts it.
                        if (kind != varUString) break;
                        Value = Variant(rec->TextValue(i));
                        return true;
                    case mvcFloatVz:
                        if (kind != varDouble || vt != varDouble) break;
                        Value = Variant(d);
                        return true;
                    case mvcCurrencyVz:
                        if (kind != varDouble) break;
                        // The raw integer of a Currency counts ten-thousandths, so a raw 125000 is
                        // handed over as 12.5.
                        Value = Variant(double(::Currency::FromRaw(n).ToExtended()));
                        return true;
                    case mvcIntegerVz:
                        if (kind != varInteger || vt != varInteger) break;
                        Value = Variant(int(n));
                        return true;
                    default: break;
                }
            }
            v = old ? rec->OldValue(i) : rec->Value(i);
        }
    } else {
        const size_t i = static_cast<size_t>(Field->Index());
        // Values may be shorter than the field list. A field beyond its end leaves v empty, which
        // reads as Null below.
        if (i < b->Values.size()) v = b->Values[i];
    }
    if (OnGetFieldValue.Assigned()) {
        // A handler that freed the table (the field with it) ends the read as Abort does.
        TAlive alive(this);
        OnGetFieldValue(this, Field, v);
        if (!alive) Abort();
    }
    if (VarIsNull(v) || VarIsEmpty(v)) return false;
    // The value in the kind the field type reads (see fields.h); one already of that kind is
    // handed over as it is.
    const TVarType kind = FieldTypeVarMap(Field->DataType());
    // Arrays pass through unconverted, and so does everything for a field type that maps to
    // varVariant.
    if (kind == varVariant || v.VType() == kind || VarIsArray(v)) Value = std::move(v);
    else Value = VarAsType(v, kind);
    return true;
}

// An empty result says that no integer was read here, which is different from Null: Null gives 0
// with the second member true. A caller has to test that member before using the number.
TFieldIntRead TCustomMemTableVz::GetFieldInt(TField* Field) {
    // In other states the value may stand in an edited or temporary buffer, and a handler may
    // replace it, so reading the stored record could give a different answer from GetFieldData.
    if (State() != dsBrowse || OnGetFieldValue.Assigned()) return {};
    // The browsed record's buffer, as GetActiveRecBuf picks it in this state.
    TMTRecBuf* b = !FInstantBuffers.empty() ? GetRecBuf(FInstantBuffers.back()) : IsEmpty() ? nullptr : GetRecBuf(ActiveBuffer());
    // With UseMemRec off, the buffer's Values are ahead of the record.
    if (!b || !b->UseMemRec || !b->MemRec) return {};
    const int i = Field->FieldNo() - 1;
    TMemoryRecordVz* rec = b->MemRec;
    // The common kinds straight from the record's block (the kind the field reads is the slot's).
    const TFieldType type = Field->DataType();
    // varEmpty means that this type has no in-place read. Such fields, and slots that IntInPlace
    // declines, go on to GetRecordInt.
    const TVarType wanted = type == ftInteger || type == ftAutoInc ? varInteger : type == ftLargeint ? varInt64 : varEmpty;
    Int64 n = 0;
    bool isNull = false;
    if (wanted != varEmpty && rec->IntInPlace(i, wanted, n, isNull)) [[likely]]
        return {isNull ? 0 : n, true};
    return GetRecordInt(rec, i, type);
}

// Works on a given record without looking at buffers, state or handlers, so the caller must
// already have settled that the stored value is the one to show. A slot outside the record gives
// the empty result, including the -1 that a FieldNo of 0 leads to.
TFieldIntRead TCustomMemTableVz::GetRecordInt(TMemoryRecordVz* Rec, int FieldIndex, TFieldType Type) {
    TMemoryRecordVz* rec = Rec;
    const int i = FieldIndex;
    if (i < 0 || i >= rec->ValueCount()) return {};
    TVarType kind = varEmpty;
    Int64 n = 0;
    double f = 0;
    switch (rec->NumberValue(i, kind, n, f)) {
        case mvcNullVz:
        case mvcEmptyVz:
            return {0, true};
        case mvcIntegerVz:
            // Another integer kind goes through the conversion GetFieldData makes.
            if (kind != FieldTypeVarMap(Type)) return {};
            return {n, true};
        default:
            return {};
    }
}

// ---- reading rows without an instant read --------------------------------------------------------

TMTRowReaderVz::TMTRowReaderVz(TCustomMemTableVz* Table, const std::vector<TField*>& Fields)
    : FTable(Table), FView(Table->RecordsView()) {
    // What every read of the table takes into account besides the stored values.
    const bool plain = Table->Active() && Table->State() == dsBrowse && !Table->OnGetFieldValue.Assigned() &&
                       Table->CalcFieldsCount() == 0;
    // The way to read each field is chosen once, here. The read methods do not test the table's
    // state or its handlers again, so a reader describes the table as it was when the reader was
    // made.
    FFields.reserve(Fields.size());
    for (TField* f : Fields) {
        // Every field starts as an instant read and is moved to a direct one when the tests below
        // allow it. The class comparison is exact, so a class derived from one of those listed
        // keeps the instant read.
        TFieldReadVz r{f, rhInstantVz, -1, varEmpty};
        if (plain && f && f->DataSet() == Table && f->FieldKind() == fkData && f->FieldNo() > 0) {
            // The framework's own classes, whose AsVariant is known (a class of another program
            // may read otherwise).
            const TClass c = f->ClassType();
            if (c == TStringField::StaticClass() || c == TWideStringField::StaticClass() || c == TGuidField::StaticClass())
                r.How = rhTextVz;
            else if (c == TIntegerField::StaticClass() || c == TSmallintField::StaticClass() ||
                     c == TShortintField::StaticClass() || c == TByteField::StaticClass() || c == TWordField::StaticClass() ||
                     c == TAutoIncField::StaticClass() || c == TLongWordField::StaticClass() ||
                     c == TLargeintField::StaticClass())
                r.How = rhAsIsVz;
            else if (c == TFloatField::StaticClass() || c == TCurrencyField::StaticClass() ||
                     c == TExtendedField::StaticClass() || c == TSingleField::StaticClass())
                r.How = rhDoubleVz;
            else if (c == TBCDField::StaticClass())
                r.How = rhCurrencyVz;
            else if (c == TBooleanField::StaticClass())
                r.How = rhBooleanVz;
            else if (c == TDateTimeField::StaticClass() || c == TDateField::StaticClass() || c == TTimeField::StaticClass())
                r.How = rhDateVz;
            r.Slot = f->FieldNo() - 1;
            r.Kind = FieldTypeVarMap(f->DataType());
        }
        // A single field that needs the instant read is enough to clear FDirect for the whole
        // reader.
        if (r.How == rhInstantVz) FDirect = false;
        FFields.push_back(r);
    }
}

// Enter and leave must pair on both paths. If the field's read raises, the row is left before the
// exception goes on; otherwise the table would stay on the instant row.
Variant TMTRowReaderVz::InstantValue(int Row, TField* Field) const {
    FTable->InstantReadEnter(Row);
    Variant v;
    try {
        v = Field->AsVariant();
    } catch (...) {
        FTable->InstantReadLeave();
        throw;
    }
    FTable->InstantReadLeave();
    return v;
}

// Keeps the last row and its record, so reading several fields of one row looks the record up
// once. The pair is not checked against the view, which must therefore keep its rows in place
// between reads.
const TMemoryRecordVz* TMTRowReaderVz::Record(int Row) const {
    if (Row == FRow) return FRec;
    // Has to be worked out before FRow is overwritten on the next line.
    const bool next = Row == FRow + 1;
    FRow = Row;
    FRec = FView->GetRec(Row);
    // A walk in row order: the view's item some rows on, and the record of the item fetched
    // before (rows read in another order are not guessed at).
    if (next) {
        constexpr int ItemsAhead = 16, RecordsAhead = 8;
        const int n = FView->Count();
        // Both look-aheads stop at the end of the view. With 100 rows, row 83 still prefetches
        // item 99 and row 84 prefetches none, while records are fetched ahead up to row 91.
        if (Row + ItemsAhead < n) __builtin_prefetch(FView->GetRecordView(Row + ItemsAhead));
        if (Row + RecordsAhead < n) FView->GetRec(Row + RecordsAhead)->Prefetch();
    }
    return FRec;
}

// Gives what the field's AsVariant would give in an instant read, but from the stored record. It
// repeats the two steps of that route, so a change to the conversion in GetFieldData has to be
// made here too.
Variant TMTRowReaderVz::Value(int Row, int Index) const {
    const TFieldReadVz& f = FFields[static_cast<size_t>(Index)];
    if (f.How == rhInstantVz) return InstantValue(Row, f.Field);
    // No row there: an instant read reads every field as Null.
    if (Row < 0 || Row >= FView->Count()) return Null();
    // What the dataset hands the field (GetFieldData) ...
    const TMemoryRecordVz* rec = Record(Row);
    // A record can hold fewer values than the fields expect; GetFieldData reports such a slot as
    // Null as well.
    if (f.Slot >= rec->ValueCount()) return Null();
    TVarType vt;
    Int64 n = 0;
    double d = 0;
    const TMTValueClassVz cls = rec->NumberValue(f.Slot, vt, n, d);
    switch (cls) {
        case mvcNullVz:
        case mvcEmptyVz:
            return Null();
        // The common kinds as the casts below would make them, without the round trip.
        case mvcTextVz:
            if (f.How == rhTextVz && f.Kind == varUString) return Variant(rec->TextValue(f.Slot));
            break;
        case mvcFloatVz:
            // The class alone does not settle the kind. A floating value whose vt is not varDouble
            // breaks out and goes through the casts below.
            if (f.How == rhDoubleVz && vt == varDouble) return Variant(d);
            break;
        case mvcCurrencyVz:
            if (f.How == rhDoubleVz && f.Kind == varDouble) return Variant(double(Currency::FromRaw(n).ToExtended()));
            break;
        case mvcIntegerVz:
            if (f.How == rhAsIsVz && vt == f.Kind && vt == varInteger) return Variant(int(n));
            break;
        default: break;
    }
    Variant v = rec->Value(f.Slot);
    if (v.VType() == varNull || v.VType() == varEmpty) return Null();
    // The cast to the field's kind comes before the switch on How because GetFieldData converts
    // the value before the field's own AsVariant sees it.
    if (f.Kind != varVariant && v.VType() != f.Kind && !VarIsArray(v)) v = VarAsType(v, f.Kind);
    // ... and what the field's AsVariant makes of it.
    switch (f.How) {
        case rhTextVz: return v.VType() == varUString ? v : Variant(VarToStr(v));
        case rhDoubleVz: return v.VType() == varDouble ? v : Variant(v.AsDouble());
        case rhCurrencyVz: return Variant(v.AsCurrency());
        case rhBooleanVz: return Variant(v.AsBoolean());
        case rhDateVz: return VarFromDateTime(v.AsDateTime());
        default: return v;
    }
}

// Meaningful after a read that set Type to varDouble or varDate. Integer reads fill Int and leave
// Float as it was. Money is kept scaled by 10,000, so Int 125000 gives 12.5.
double TMTRowReaderVz::TTypedVz::RealValue() const {
    return Money ? double(Currency::FromRaw(Int).ToExtended()) : Float;
}

// False means that the value has no typed form here and must be read through Value. True with Type
// varNull means Null, also for a row outside the view. Text is a pointer into the record and not a
// copy, so it lasts no longer than the stored value.
bool TMTRowReaderVz::Typed(int Row, int Index, TTypedVz& Out) const {
    if (FFields[static_cast<size_t>(Index)].How == rhInstantVz) return false;
    Out.Type = varNull;
    if (Row < 0 || Row >= FView->Count()) return true;
    return TypedInRecord(Record(Row), Index, Out);
}

// Typed for a whole row: Out must have room for one entry per field. Having no result to return
// for each field, it marks with varEmpty those that Typed would answer with false, and the caller
// reads them through Value.
void TMTRowReaderVz::TypedRow(int Row, TTypedVz* Out) const {
    const size_t n = FFields.size();
    if (Row < 0 || Row >= FView->Count()) {
        for (size_t i = 0; i < n; ++i) Out[i].Type = FFields[i].How == rhInstantVz ? varEmpty : varNull;
        return;
    }
    const TMemoryRecordVz* rec = Record(Row);
    const TMTRecLayoutHeadVz* head = nullptr;
    const std::byte* values = rec->ValuesInPlace(head);
    // The plan in FInPlace depends on the layout and the fields, not on the record, so it is built
    // once and reused while records share the same layout head. A record with another head causes
    // it to be built again.
    if (values && head != FInPlaceLayout) {
        // Where each field stands in the records of this layout, and whether its value reads as
        // TypedInRecord would read it straight from there.
        FInPlaceLayout = head;
        FInPlace.assign(n, TInPlaceReadVz{ipOtherVz, 0, 0});
        for (size_t i = 0; i < n; ++i) {
            const TFieldReadVz& f = FFields[i];
            TInPlaceReadVz& r = FInPlace[i];
            if (f.How == rhInstantVz) continue;
            // The cast also catches a negative slot: -1 becomes the largest unsigned number and
            // fails the same test.
            if (static_cast<unsigned>(f.Slot) >= head->SlotCount) {
                r.How = ipNullVz;
                continue;
            }
            const TMTRecSlotVz& slot = head->Slots[f.Slot];
            r.Offset = slot.Offset;
            // States take one byte per slot, starting at StatesAt, apart from the values
            // themselves. With StatesAt at 40, slot 3 has its state in byte 43.
            r.State = head->StatesAt + static_cast<unsigned>(f.Slot);
            const TVarType vt = slot.VarType;
            // A pairing that none of these tests accepts keeps ipOtherVz and is left to
            // TypedInRecord. Slots holding a Variant are ruled out first, so that their bytes are
            // not taken for a plain number or text.
            if (slot.Class == mvcVariantVz) r.How = ipOtherVz;
            else if (slot.Class == mvcTextVz && f.How == rhTextVz && f.Kind == varUString) r.How = ipTextVz;
            else if (vt == varDouble && f.How == rhDoubleVz) r.How = ipDoubleVz;
            else if (vt == varCurrency && f.How == rhDoubleVz && f.Kind == varDouble) r.How = ipMoneyVz;
            else if (vt == varDate && f.How == rhDateVz && f.Kind == varDate) r.How = ipDateVz;
            else if (vt == varInteger && f.How == rhAsIsVz && f.Kind == varInteger) r.How = ipIntVz;
            else if (vt == varInt64 && f.How == rhAsIsVz && f.Kind == varInt64) r.How = ipInt64Vz;
        }
    }
    for (size_t i = 0; i < n; ++i) {
        TTypedVz& o = Out[i];
        // Out may still hold the previous row. A Money flag left true would make RealValue take a
        // plain double from Int.
        o.Money = false;
        // A record without in-place values sends every field to ipOtherVz and leaves the stored
        // plan alone for later records.
        const TInPlaceReadVz r = values ? FInPlace[i] : TInPlaceReadVz{ipOtherVz, 0, 0};
        if (r.How == ipOtherVz) {
            if (FFields[i].How == rhInstantVz || !TypedInRecord(rec, static_cast<int>(i), o)) o.Type = varEmpty;
            continue;
        }
        // ipNullVz has to be tested first: its State was not filled in, so it points at no state
        // byte of this field.
        if (r.How == ipNullVz || static_cast<unsigned char>(values[r.State]) != TMTRecLayoutHeadVz::ValueState) {
            o.Type = varNull;
            continue;
        }
        const std::byte* p = values + r.Offset;
        switch (r.How) {
            case ipTextVz:
                o.Type = varUString;
                // The entry borrows the String inside the record's block; nothing is copied.
                o.Text = reinterpret_cast<const String*>(p);
                break;
            case ipDoubleVz:
            case ipDateVz:
                o.Type = r.How == ipDateVz ? varDate : varDouble;
                // memcpy asks neither alignment nor a matching type of the bytes in the block. A
                // date is read as a double like any other real number, and Type alone tells them
                // apart.
                std::memcpy(&o.Float, p, sizeof(double));
                break;
            case ipMoneyVz:
                o.Type = varDouble;
                // The amount stays a scaled integer; RealValue makes the double when it is asked
                // for.
                o.Money = true;
                std::memcpy(&o.Int, p, sizeof(Int64));
                break;
            case ipIntVz: {
                // Read at its stored width and then widened, which keeps the sign: -5 in four
                // bytes becomes -5 in Int.
                int32_t v;
                std::memcpy(&v, p, sizeof v);
                o.Type = varInteger;
                o.Int = v;
                break;
            }
            default:
                o.Type = varInt64;
                std::memcpy(&o.Int, p, sizeof(Int64));
                break;
        }
    }
}

// Callers rule out rhInstantVz fields first, because the Slot of such a field may be -1 and the
// upper-bound test below would let it through.
bool TMTRowReaderVz::TypedInRecord(const TMemoryRecordVz* Rec, int Index, TTypedVz& Out) const {
    const TFieldReadVz& f = FFields[static_cast<size_t>(Index)];
    const TMemoryRecordVz* rec = Rec;
    Out.Type = varNull;
    Out.Money = false;
    if (f.Slot >= rec->ValueCount()) return true;
    // The kinds Value hands over as the store keeps them (or, money in a real-number field, as
    // the one conversion it makes).
    TVarType vt;
    Int64 n = 0;
    double d = 0;
    switch (rec->NumberValue(f.Slot, vt, n, d)) {
        case mvcNullVz:
        case mvcEmptyVz:
            return true;
        case mvcTextVz:
            // On a false result Out.Type is still varNull, so the result must be tested before
            // Type, or a value that needs a cast would pass for Null.
            if (f.How != rhTextVz || f.Kind != varUString) return false;
            Out.Type = varUString;
            Out.Text = &rec->TextValue(f.Slot);
            return true;
        case mvcFloatVz:
            if (f.How != rhDoubleVz || vt != varDouble) return false;
            Out.Type = varDouble;
            Out.Float = d;
            return true;
        case mvcCurrencyVz:
            if (f.How != rhDoubleVz || f.Kind != varDouble) return false;
            Out.Type = varDouble;
            Out.Money = true;
            Out.Int = n;
            return true;
        case mvcDateVz:
            if (f.How != rhDateVz || vt != varDate || f.Kind != varDate) return false;
            Out.Type = varDate;
            Out.Float = d;
            return true;
        case mvcIntegerVz:
            // Value shortcuts varInteger alone, while here the listed integer kinds qualify as
            // long as the stored kind is the field's. Int holds the number at 64 bits whatever
            // Type says.
            if (f.How != rhAsIsVz || vt != f.Kind) return false;
            switch (vt) {
                case varSmallint:
                case varInteger:
                case varShortInt:
                case varByte:
                case varWord:
                case varLongWord:
                case varInt64:
                    Out.Type = vt;
                    Out.Int = n;
                    return true;
                default: return false;
            }
        default: return false;
    }
}

// Aggregate fields are read here because GetFieldData refuses them. Without an aggregate behind
// the field's Handle the answer is Null.
Variant TCustomMemTableVz::GetAggregateValue(TField* Field) {
    // The value folds the whole view and needs no current record: over an empty view COUNT(*)
    // is 0, while the other aggregates of no record are Null.
    auto* f = dynamic_cast<TAggregateField*>(Field);
    if (!f || !AggregatesActive() || !Active()) return Null();
    auto* a = static_cast<TMTAggregateVz*>(f->Handle());
    return a ? a->Value() : Null();
}

void TCustomMemTableVz::ResetAggField(TField* Field) {
    auto* f = dynamic_cast<TAggregateField*>(Field);
    auto* a = f ? static_cast<TMTAggregateVz*>(f->Handle()) : nullptr;
    if (!a) return;
    TMTAggregatesVz* all = FRecordsView->Aggregates();
    // The update bracket is closed on both paths; an Assign that raises must not leave the
    // aggregates in an update. Reset and Recalc follow once the bracket is closed, so they work
    // with the new definition.
    all->BeginUpdate();
    try {
        a->Assign(f);
    } catch (...) {
        all->EndUpdate();
        throw;
    }
    all->EndUpdate();
    a->Reset();
    a->Recalc();
    if (Active()) DataEvent(deDataSetChange, 0);
}

bool TCustomMemTableVz::AggregatesActive() const { return FRecordsView->Aggregates()->Active(); }

// Rows are shown again only if the table is open and has an aggregate field. UpdateCursorPos comes
// before Resync so that the rows are fetched around the active record.
void TCustomMemTableVz::SetAggregatesActive(bool Value) {
    if (Value == AggregatesActive()) return;
    FRecordsView->Aggregates()->SetActive(Value);
    bool hasAggFields = false;
    for (TField* f : *Fields())
        if (f->FieldKind() == fkAggregate) hasAggFields = true;
    if (Active() && hasAggFields) {
        UpdateCursorPos();
        Resync({});
    }
}

// Changes Value in place, and raises before changing it if the number does not fit. Null passes,
// and a Precision of 0 or less sets no limit.
void MemTableImplVz::FitDecimalToFieldVz(TFieldType DataType, int Precision, int Scale, Variant& Value) {
    if (VarIsNull(Value) || Precision <= 0) return;
    if (DataType == ftBCD) {
        const int s = Scale;
        // The limit is the first magnitude too large for the integer digits. Precision 5 with
        // scale 2 leaves three of them, so the limit is 1000: 999.99 passes, 1000 and -1000 are
        // refused.
        const double limit = std::pow(10.0, Precision - s);
        if (std::fabs(Value.AsDouble()) >= limit) throw EBcdOverflowException(L1(SBcdOverflow));
        // From scale 4 on there is nothing to round in a Currency, and the value keeps the kind it
        // came with.
        if (s < 4) {
            const Currency c = Value.AsCurrency();
            // Currency keeps four decimals: round the scaled integer to s places, ties to even.
            const Int64 unit = static_cast<Int64>(std::pow(10.0, 4 - s) + 0.5);
            Int64 raw = c.Raw();
            // With s = 2, 1.235 is raw 12350: q is 123 and rem 50, an exact tie, and the odd q
            // goes up to 124, giving 1.24. For 1.225, q is 122, already even, and the result is
            // 1.22. Division truncates toward zero, so rem is negative for negative amounts and
            // its magnitude is compared.
            Int64 q = raw / unit, rem = raw % unit;
            const Int64 twice = 2 * (rem < 0 ? -rem : rem);
            // The direction comes from raw because q may have lost the sign: -0.006 is raw -60, so
            // q is 0 and rem -60, and q has to become -1 to give -0.01.
            if (twice > unit || (twice == unit && (q % 2 != 0))) q += raw < 0 ? -1 : 1;
            // Rounding up may carry into a digit the precision has no room for (999.996 in 5,2).
            const Currency rounded = Currency::FromRaw(q * unit);
            if (std::fabs(rounded.ToDouble()) >= limit) throw EBcdOverflowException(L1(SBcdOverflow));
            Value = Variant(rounded);
        }
    } else if (DataType == ftFMTBcd) {
        const TBcd bcd = Value.AsBcd();
        // Zero fits any precision and is left exactly as it came.
        if (BcdCompare(bcd, IntegerToBcd(0)) == 0) return;
        // the integer part must fit in the digits the scale leaves; the decimals are rounded to it
        TBcd normal;
        if (!NormalizeBcd(bcd, normal, static_cast<Word>(Precision), static_cast<Word>(Scale)))
            throw EBcdOverflowException(L1(SBcdOverflow));
        Value = VarFMTBcdCreate(normal);
    }
}

// The field's Size is passed as the scale. A field that has one of these data types but not the
// matching class keeps its value unchanged.
void TCustomMemTableVz::CheckFieldDataVarValue(TField* Field, Variant& Value) {
    if (VarIsNull(Value)) return;
    if (Field->DataType() == ftBCD) {
        if (auto* bf = dynamic_cast<TBCDField*>(Field)) FitDecimalToFieldVz(ftBCD, bf->Precision(), Field->Size(), Value);
    } else if (Field->DataType() == ftFMTBcd) {
        if (auto* ff = dynamic_cast<TFMTBCDField*>(Field))
            FitDecimalToFieldVz(ftFMTBcd, ff->Precision(), Field->Size(), Value);
    }
}

// The refusals come before anything is stored, so a rejected write leaves the buffer as it was.
// The state is taken once, at the start, and StoreFieldValue compares it with the state after its
// handler has run.
void TCustomMemTableVz::SetFieldData(TField* Field, const Variant& Value) {
    const bool dataField = IsDataField(Field);
    const TDataSetState st = State();
    if ((dataField || Field->FieldKind() == fkAggregate) && !dsWriteModes.Contains(st))
        DatabaseError(L1(DbConsts::SNotEditing), this);
    if (dataField && Field->ReadOnly() && st != dsSetKey && st != dsFilter)
        DatabaseErrorFmt(L1(DbConsts::SFieldReadOnly), {Field->DisplayName()}, this);
    // Made read-only while a record is edited: nothing more lands in the record (a post or a
    // cancel still ends the edit).
    if (dataField && FReadOnly && (st == dsEdit || st == dsInsert))
        DatabaseError(L1(DbConsts::SDataSetReadOnly), this);
    TMTRecBuf* b;
    // Without an active buffer the write is dropped silently.
    if (!GetActiveRecBuf(b, true)) return;
    Field->Validate(Value);
    Variant v = Value;
    // Runs on a copy and after Validate: validation sees the value as given, while the buffer
    // receives the one rounded to the field's scale.
    CheckFieldDataVarValue(Field, v);
    StoreFieldValue(b, Field, std::move(v), st);
}

// The common end of SetFieldData and SetFieldDataAsObject. It writes to the buffer alone; the
// stored record keeps its values until CopyBufferToRecord.
void TCustomMemTableVz::StoreFieldValue(TMTRecBuf* b, TField* Field, Variant v, TDataSetState st) {
    const bool dataField = IsDataField(Field);
    if (OnSetFieldValue.Assigned()) {
        // A handler that freed the table ends the write as Abort does; one that ended the edit
        // (a cancel or a post) left the value nowhere to go, and it goes nowhere.
        TAlive alive(this);
        OnSetFieldValue(this, Field, v);
        if (!alive || State() != st) Abort();
    }
    const size_t idx = static_cast<size_t>(Field->Index());
    // Grows to the whole field count at once: with 5 fields and index 2 the size becomes 5. The
    // entries added are empty and read as Null.
    if (b->Values.size() <= idx) b->Values.resize(static_cast<size_t>(FieldCount()) > idx ? FieldCount() : idx + 1);
    if (!dataField || Field->FieldNo() <= 0) {
        // Calculated and other non-data values do not touch UseMemRec, so the data fields beside
        // them are still read from the record.
        b->Values[idx] = v;
    } else {
        // The first write to a data field copies the record's other values over before the buffer
        // stops reading the record. Without this, writing one field of three would make the other
        // two read as whatever Values held. The record is addressed by FieldNo - 1 and Values by
        // Index.
        if (b->UseMemRec && b->MemRec) {
            const TMemoryRecordVz* data = b->MemRec;
            for (TField* f : *Fields())
                if (f->FieldNo() > 0 && f->FieldNo() - 1 < data->ValueCount() &&
                    static_cast<size_t>(f->Index()) < b->Values.size())
                    b->Values[static_cast<size_t>(f->Index())] = data->Value(f->FieldNo() - 1);
        }
        b->UseMemRec = false;
        // Must follow the copying loop, which also writes this field's old value at idx.
        b->Values[idx] = v;
    }
    // Values set while calculating or filtering are not edits of the record, so no field change is
    // announced for them.
    if (st != dsCalcFields && st != dsFilter && st != dsNewValue && st != dsInternalCalc)
        DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

bool TCustomMemTableVz::GetFieldDataAsObject(TField* Field, TObject*& Value) {
    Value = nullptr;
    Variant v;
    // Goes through GetFieldData, so OnGetFieldValue also applies to object references. For Null
    // the result is false and Value stays nullptr.
    if (!GetFieldData(Field, v)) return false;
    Value = VarToRefObjectVz(v);
    return true;
}

// An OnGetText handler has the first say. Without one, the text kinds, memos included, give their
// whole value rather than what DisplayText would make of it.
String TCustomMemTableVz::GetFieldDisplayText(TField* Field) {
    if (Field->OnGetText.Assigned()) return Field->DisplayText();
    switch (Field->DataType()) {
    case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString: case ftFixedWideChar:
    case ftWideMemo: {
        Variant v;
        if (!GetFieldData(Field, v) || VarIsNull(v) || VarIsEmpty(v)) return String();
        return VarToStr(v);
    }
    default:
        return Field->DisplayText();
    }
}

void TCustomMemTableVz::SetFieldDataAsObject(TField* Field, TObject* Value) {
    const TDataSetState st = State();
    if ((IsDataField(Field) || Field->FieldKind() == fkAggregate) && !dsWriteModes.Contains(st))
        DatabaseError(L1(DbConsts::SNotEditing), this);
    TMTRecBuf* b;
    if (!GetActiveRecBuf(b, true)) return;
    // A null pointer is stored as Null, which reads back as nullptr.
    Variant v = Null();
    if (Value) RefObjectToVarVz(Value, v);
    StoreFieldValue(b, Field, std::move(v), st);
}

// ftUnknown stands for an object reference in this table, matching the data type that the
// constructor of TRefObjectField sets.
TClass TCustomMemTableVz::GetFieldClass(TFieldType FieldType) const {
    if (FieldType == ftUnknown) return TRefObjectField::StaticClass();
    return TDataSet::GetFieldClass(FieldType);
}

// ---- blob streams ---------------------------------------------------------------------------

TMemBlobStreamVz::TMemBlobStreamVz(TBlobField* Field, TBlobStreamMode Mode)
    : TBlobStream(Field, Mode), FFieldNo(Field->FieldNo() - 1) {}

TMemBlobStreamVz::~TMemBlobStreamVz() = default;

TStream* TCustomMemTableVz::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
    auto* blob = dynamic_cast<TBlobField*>(Field);
    if (!blob) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SNotABlobField), {Field->DisplayName()}, this);
    return New<TMemBlobStreamVz>(blob, Mode);
}

// ---- TRefObjectField ----------------------------------------------------------------------------

TRefObjectField::TRefObjectField(TComponent* AOwner) : TField(AOwner) { FDataType = ftUnknown; }

namespace {
// A field with no dataset raises. One in another kind of dataset gives nullptr, which tells the
// callers to go through the field's own GetData and SetData.
TCustomMemTableVz* RefObjectFieldDataSet(const TField* Field) {
    if (!Field->DataSet()) DatabaseErrorFmt(L1(DbConsts::SFieldHasNoDataSet), {Field->DisplayName()});
    return dynamic_cast<TCustomMemTableVz*>(Field->DataSet());
}
}  // namespace

TObject* TRefObjectField::Value() const {
    TObject* r = nullptr;
    if (TCustomMemTableVz* t = RefObjectFieldDataSet(this)) {
        t->GetFieldDataAsObject(const_cast<TRefObjectField*>(this), r);
        return r;
    }
    Variant v;
    if (GetData(v)) r = VarToRefObjectVz(v);
    return r;
}

void TRefObjectField::SetValue(TObject* Value) {
    if (TCustomMemTableVz* t = RefObjectFieldDataSet(this)) {
        t->SetFieldDataAsObject(this, Value);
        return;
    }
    Variant v = Null();
    if (Value) RefObjectToVarVz(Value, v);
    SetData(v);
}

Variant TRefObjectField::AsVariant() const {
    TObject* o = Value();
    if (!o) return Null();
    Variant v;
    RefObjectToVarVz(o, v);
    return v;
}

// Null and empty both clear the reference.
void TRefObjectField::SetAsVariant(const Variant& Value) {
    SetValue(VarIsNull(Value) || VarIsEmpty(Value) ? nullptr : VarToRefObjectVz(Value));
}

// The text is the class name of the object, so two objects of one class read alike; without an
// object it is empty.
String TRefObjectField::AsString() const {
    TObject* o = Value();
    return o ? o->ClassName() : String();
}

// Values is indexed by Field->Index(), so after fields are added, removed or moved, the buffers'
// entries would belong to the wrong fields. This compares the present order with the one last seen
// and carries the values over.
void TCustomMemTableVz::FollowFieldOrder() {
    const int n = FieldCount();
    const auto same = [&] {
        // The size test has to come first, as the loop reads FBufferFieldOrder up to n.
        if (FBufferFieldOrder.size() != static_cast<size_t>(n)) return false;
        for (int i = 0; i < n; ++i)
            if (FBufferFieldOrder[static_cast<size_t>(i)] != Fields()->Fields(i)) return false;
        return true;
    };
    if (same()) return;
    // On the first call no earlier order is known, so nothing is moved and the present one is just
    // recorded.
    if (!FBufferFieldOrder.empty()) {
        // Where each field's value stood in the buffers (-1: a field they had no place for).
        std::vector<int> from(static_cast<size_t>(n), -1);
        // If the order A, B, C becomes C, A, B, from holds 2, 0, 1: the new place 0 takes its
        // value from the old place 2.
        for (int i = 0; i < n; ++i) {
            const auto at = std::find(FBufferFieldOrder.begin(), FBufferFieldOrder.end(), Fields()->Fields(i));
            if (at != FBufferFieldOrder.end()) from[static_cast<size_t>(i)] = static_cast<int>(at - FBufferFieldOrder.begin());
        }
        for (TMTRecBuf* b : FRecordCache) {
            if (b->Values.empty()) continue;
            // A separate vector is needed because moving within Values would overwrite entries
            // still to be read. Values of removed fields are dropped, and a new field's entry
            // stays empty.
            std::vector<Variant> moved(std::max(b->Values.size(), static_cast<size_t>(n)));
            for (size_t i = 0; i < from.size(); ++i)
                if (from[i] >= 0 && static_cast<size_t>(from[i]) < b->Values.size())
                    moved[i] = std::move(b->Values[static_cast<size_t>(from[i])]);
            b->Values = std::move(moved);
        }
    }
    // Recorded after the move, since the loops above still need the old order.
    FBufferFieldOrder.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) FBufferFieldOrder[static_cast<size_t>(i)] = Fields()->Fields(i);
}

// Clears calculated and lookup values and leaves data fields alone. An entry beyond the end of
// Values needs no clearing, as it already reads as Null.
void TCustomMemTableVz::ClearCalcFields(TRecordBuffer Buffer) {
    TMTRecBuf* b = GetRecBuf(Buffer);
    if (!b) return;
    for (TField* f : *Fields())
        if ((f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) && static_cast<size_t>(f->Index()) < b->Values.size())
            b->Values[static_cast<size_t>(f->Index())] = Null();
}

// An unedited buffer is calculated once and then skipped until NeedUpdateCalcFields is set again.
// An edited one is calculated at every call, since its data may have changed in between.
void TCustomMemTableVz::CalculateFields(TRecordBuffer Buffer) {
    TMTRecBuf* b = GetRecBuf(Buffer);
    if (b && b->UseMemRec && !b->NeedUpdateCalcFields) return;
    TDataSet::CalculateFields(Buffer);
    // Cleared after the calculation has returned, so one that raises is tried again next time.
    if (b) b->NeedUpdateCalcFields = false;
}

// Writes the buffer's data fields into Rec, taking them from the record the buffer shows or, once
// edited, from Values. If the buffer merely shows Rec itself, there is nothing to copy.
void TCustomMemTableVz::CopyBufferToRecord(TMTRecBuf* Buffer, TMemoryRecordVz* Rec) {
    if (State() == dsFilter) DatabaseError(L1(DbConsts::SNotEditing), this);
    if (Buffer->UseMemRec && Buffer->MemRec == Rec) return;
    for (TField* f : *Fields()) {
        if (f->FieldNo() <= 0 || !IsDataField(f)) continue;
        Variant v;
        if (Buffer->UseMemRec && Buffer->MemRec) v = Buffer->MemRec->Value(f->FieldNo() - 1);
        else if (static_cast<size_t>(f->Index()) < Buffer->Values.size()) v = Buffer->Values[static_cast<size_t>(f->Index())];
        else v = Null();
        // A field that was given no value is stored as Null, so an empty Variant does not reach
        // the record from here.
        if (VarIsEmpty(v)) v = Null();
        Rec->SetDataValue(f->FieldNo() - 1, dvvValueVz, v);
    }
}

/*
 * Keeps sorted lists of record keys over a record list, so that records can be found by field
 * values and unique keys enforced. Each entry pairs a key with the record's position in the list;
 * when the keys are all integers a parallel array of plain numbers is kept in step with the
 * entries, and a hash may be built from it for direct lookup. A collection of indexes passes list
 * notices on to its items, which check a change in the adding and changing notices and alter their
 * entries in the notices that follow. Record positions are stored in the entries, the number array
 * and the hash alike, so whatever shifts positions must update all three.
 */
#include "grid/memtable/memtableindexesvz.h"

#include "grid/core/valueutilsvz.h"
#include "platform/db/db.h"
#include "platform/rtl/exceptions.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <vector>

namespace {

const char* const SValuesNotComparable = "TMTIndexVz.FindKeyValueIndex: values is not comparable.";

// ASCII-only case folding, so that non-ASCII letters compare exactly.
bool SameTextAscii(const String& A, const String& B) {
    if (A.size() != B.size()) return false;
    // The sizes are already known to be equal, so two strings that share one buffer hold the same
    // text and need no scan.
    if (A.constData() == B.constData()) return true;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        // The capital lies 32 below the small letter: 'q' (113) becomes 'Q' (81), while a letter
        // outside a to z keeps its code and must match exactly.
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
        if (a != b) return false;
    }
    return true;
}

// CompareVarValuesVz with a shortcut for two keys of one integer or floating kind (the common
// single-field key): the same answer without the general conversion rules.
TVariantRelationship CompareKeysVz(const Variant& A, const Variant& B) {
    const TVarType ta = A.VType();
    if (ta == B.VType()) {
        // Only pairs of the same kind get here. The integer kinds listed all fit into Int64
        // without loss; the remaining kinds go to the general rule below.
        switch (ta) {
            case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
            case varInt64: {
                const Int64 a = A.AsInt64(), b = B.AsInt64();
                return a < b ? vrLessThan : (b < a ? vrGreaterThan : vrEqual);
            }
            case varDouble: case varDate: {
                const double a = A.AsDouble(), b = B.AsDouble();
                if (a < b) return vrLessThan;
                if (b < a) return vrGreaterThan;
                if (a == b) return vrEqual;
                break;  // NaN: the general rule
            }
            default: break;
        }
    }
    return CompareVarValuesVz(A, B);
}

}  // namespace

// ---- TMTIndexVz ---------------------------------------------------------------------------------

TMTIndexVz::TMTIndexVz(TCollection* Collection) : TCollectionItem(Collection) {}

TMTIndexVz::~TMTIndexVz() = default;

// Makes an index that belongs to no collection and reads its records from the given list.
// RecordsList returns that list first, so the missing owner is never asked for one.
TMTIndexVz* TMTIndexVz::CreateApart(TRecordsListVz* ARecordsList) {
    auto* idx = New<TMTIndexVz>(static_cast<TCollection*>(nullptr));
    idx->FRecordsList = ARecordsList;
    return idx;
}

// The pointer leads into the entry vector itself, so inserting, erasing or rebuilding can leave it
// dangling or pointing at another entry. Changing Value through it would bypass the number array
// and the hash.
TIndexItemVz* TMTIndexVz::Items(int Index) const {
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return const_cast<TIndexItemVz*>(&FEntries[static_cast<size_t>(Index)]);
}

TRecordsListVz* TMTIndexVz::RecordsList() const {
    if (FRecordsList) return FRecordsList;
    TCollection* c = Collection();
    if (!c) return nullptr;
    // The usual owner is checked by its class alone (this runs on every lookup).
    if (c->ClassType() == TMTIndexesVz::StaticClass()) return static_cast<TMTIndexesVz*>(c)->RecList();
    auto* ix = dynamic_cast<TMTIndexesVz*>(c);
    return ix ? ix->RecList() : nullptr;
}

void TMTIndexVz::SetActive(bool Value) {
    if (FActive == Value) return;
    FActive = Value;
    if (!Value) {
        ClearIndex();
        return;
    }
    try {
        RebuildIndex();
    } catch (...) {
        // An index whose keys break its uniqueness is not put to use.
        FActive = false;
        ClearIndex();
        throw;
    }
}

// Changes one setting and rebuilds under it, so the setting and the entries agree when the call
// returns. The new value has to be stored first, because the rebuild reads the settings from the
// members. The caller sees the exception of the first rebuild, even when the second one fails as
// well.
template <class T>
void TMTIndexVz::SetAndRebuild(T& Setting, const T& Value) {
    T old = Setting;
    Setting = Value;
    try {
        RebuildIndex();
    } catch (...) {
        // Refused: the index goes on as it was (it was built so before). Should even that fail,
        // it is put out of use rather than left answering from entries it does not hold.
        Setting = std::move(old);
        try {
            RebuildIndex();
        } catch (...) {
            FActive = false;
            ClearIndex();
        }
        throw;
    }
}

void TMTIndexVz::SetFields(const String& Value) {
    if (FFields == Value) return;
    auto* owner = dynamic_cast<TMTIndexesVz*>(Collection());
    try {
        SetAndRebuild(FFields, Value);
    } catch (...) {
        // The stamp changes on the failed path too, since a refused change may have left the index
        // out of use. An index outside a TMTIndexesVz collection has no stamp to renew.
        if (owner) owner->Restamp();
        throw;
    }
    if (owner) owner->Restamp();
}

void TMTIndexVz::SetPrimary(bool Value) {
    if (FPrimary != Value) SetAndRebuild(FPrimary, Value);
}

void TMTIndexVz::SetUnical(bool Value) {
    if (FUnical != Value) SetAndRebuild(FUnical, Value);
}

// Takes over entries that another index has already built, sparing a second rebuild. Nothing is
// checked here: Built must have been made for the same fields over the same list, or the keys and
// record positions taken would be wrong. The hash is not carried over.
void TMTIndexVz::TakeBuiltEntries(TMTIndexVz& Built) {
    ClearIndex();
    FEntries.swap(Built.FEntries);
    FIntKeys.swap(Built.FIntKeys);
    // This must be read before Built is cleared, because ClearIndex sets the flag back to true.
    FIntKeysValid = Built.FIntKeysValid;
    Built.ClearIndex();
    FActive = true;
}

// Drops the entries and what is derived from them, but leaves the settings and FActive alone.
// Swapping with an empty vector gives the memory back, which clear() need not do. No entries
// counts as all integers, so the first key inserted decides whether the number array stays in use.
void TMTIndexVz::ClearIndex() {
    std::vector<TIndexItemVz>().swap(FEntries);
    std::vector<TIntKeyVz>().swap(FIntKeys);
    FIntKeysValid = true;
    DropHash();
}

// ---- the hash of unique keys ----

void TMTIndexVz::TKeyHashVz::Build(const std::vector<TIntKeyVz>& Sorted) {
    Clear();
    if (Sorted.empty()) return;
    const Int64 low = Sorted.front().Key;
    // Unsigned subtraction gives the right distance even where the signed difference would
    // overflow, as between a large negative and a large positive key.
    const UInt64 span = static_cast<UInt64>(Sorted.back().Key) - static_cast<UInt64>(low);
    if (DenseFits(span, Sorted.size())) {
        // One slot for each number in the range, -1 meaning no record. Keys 100, 103 and 106 give
        // a span of 6 and 7 slots, with key 103 at slot 3.
        FDense.assign(static_cast<size_t>(span) + 1, -1);
        FDenseSize = FDense.size();
        FLow = low;
        for (const TIntKeyVz& k : Sorted) FDense[static_cast<size_t>(static_cast<UInt64>(k.Key) - static_cast<UInt64>(low))] = k.RecIndex;
        FCount = Sorted.size();
        return;
    }
    FDenseMode = false;
    Reserve(Sorted.size());
    for (const TIntKeyVz& k : Sorted) InsertHashed(k.Key, k.RecIndex);
}

// Moves the dense array to a new range, each key keeping its record. The new range must contain
// all keys held, because the target slot is computed without a bounds check.
void TMTIndexVz::TKeyHashVz::MakeDense(Int64 Low, size_t Size) {
    std::vector<int> dense(Size, -1);
    for (size_t i = 0; i < FDenseSize; ++i)
        if (FDense[i] >= 0)
            dense[static_cast<size_t>(static_cast<UInt64>(FLow) + i - static_cast<UInt64>(Low))] = FDense[i];
    FDense.swap(dense);
    FDenseSize = Size;
    FLow = Low;
}

// Turns the dense array into a hash. The array gives the keys implicitly, as FLow plus the slot
// number, so both are saved before the members are reset.
void TMTIndexVz::TKeyHashVz::MakeHashed() {
    std::vector<int> dense;
    dense.swap(FDense);
    const Int64 low = FLow;
    FDenseSize = 0;
    FLow = 0;
    FDenseMode = false;
    Reserve(FCount);
    FCount = 0;
    for (size_t i = 0; i < dense.size(); ++i)
        if (dense[i] >= 0) InsertHashed(static_cast<Int64>(static_cast<UInt64>(low) + i), dense[i]);
}

// Sizes the table to a power of two at least twice Count, then inserts the old keys anew, since
// their home slots depend on the size. For a Count of 5 it goes from 8 to 16 slots, with a mask of
// 15 and a shift of 60. The power of two is what lets a probe wrap around with the mask.
void TMTIndexVz::TKeyHashVz::Reserve(size_t Count) {
    size_t size = 8;
    unsigned bits = 3;
    while (size < Count * 2) {
        size *= 2;
        ++bits;
    }
    std::vector<TIntKeyVz> old;
    old.swap(FSlots);
    FSlots.assign(size, TIntKeyVz{0, -1});
    FMask = size - 1;
    FShift = 64 - bits;
    FCount = 0;
    for (const TIntKeyVz& e : old)
        if (e.RecIndex >= 0) InsertHashed(e.Key, e.RecIndex);
}

// Returns false and changes no stored record when the key is already held; the callers then give
// up the hash, as it can keep only one record for a key.
bool TMTIndexVz::TKeyHashVz::Insert(Int64 Key, int RecIndex) {
    if (!FDenseMode) return InsertHashed(Key, RecIndex);
    // A key below FLow wraps round to a huge number, so the single comparison that follows catches
    // keys on either side of the array.
    UInt64 d = static_cast<UInt64>(Key) - static_cast<UInt64>(FLow);
    if (d >= FDenseSize) {
        // Outside the array: widen it over the keys held and this one, with room on the side it
        // grew, while they stay close enough; otherwise the keys go into a hash.
        Int64 low = Key, high = Key;
        for (size_t i = 0; i < FDenseSize; ++i)
            if (FDense[i] >= 0) {
                const Int64 k = static_cast<Int64>(static_cast<UInt64>(FLow) + i);
                low = std::min(low, k);
                high = std::max(high, k);
            }
        const UInt64 span = static_cast<UInt64>(high) - static_cast<UInt64>(low);
        if (!DenseFits(span, FCount + 1)) {
            MakeHashed();
            return InsertHashed(Key, RecIndex);
        }
        // The room stays within what DenseFits allows and inside the Int64 range.
        const UInt64 room = std::min<UInt64>(span / 2 + 8, 4 * static_cast<UInt64>(FCount + 1) + 15 - span);
        if (Key == low && low != high) {
            const UInt64 below = std::min(room, static_cast<UInt64>(low) - static_cast<UInt64>(INT64_MIN));
            low = static_cast<Int64>(static_cast<UInt64>(low) - below);
        } else {
            high = static_cast<Int64>(static_cast<UInt64>(high) + std::min(room, static_cast<UInt64>(INT64_MAX) - static_cast<UInt64>(high)));
        }
        MakeDense(low, static_cast<size_t>(static_cast<UInt64>(high) - static_cast<UInt64>(low)) + 1);
        d = static_cast<UInt64>(Key) - static_cast<UInt64>(FLow);
    }
    int& slot = FDense[static_cast<size_t>(d)];
    if (slot >= 0) return false;
    slot = RecIndex;
    ++FCount;
    return true;
}

bool TMTIndexVz::TKeyHashVz::InsertHashed(Int64 Key, int RecIndex) {
    // Growing before the table is more than half full guarantees an empty slot, without which the
    // probe loop below would not end for a new key. Passing the current slot count to Reserve
    // doubles the table: with 8 slots and 4 keys, the fifth key leads to 16.
    if ((FCount + 1) * 2 > FSlots.size()) Reserve(std::max<size_t>(FCount + 1, FSlots.size()));
    size_t i = Home(Key);
    for (; FSlots[i].RecIndex >= 0; i = (i + 1) & FMask)
        if (FSlots[i].Key == Key) return false;
    FSlots[i] = {Key, RecIndex};
    ++FCount;
    return true;
}

void TMTIndexVz::TKeyHashVz::Erase(Int64 Key) {
    if (FDenseMode) {
        const UInt64 d = static_cast<UInt64>(Key) - static_cast<UInt64>(FLow);
        if (d < FDenseSize && FDense[static_cast<size_t>(d)] >= 0) {
            FDense[static_cast<size_t>(d)] = -1;
            --FCount;
        }
        return;
    }
    if (FSlots.empty()) return;
    size_t i = Home(Key);
    for (;; i = (i + 1) & FMask) {
        if (FSlots[i].RecIndex < 0) return;
        if (FSlots[i].Key == Key) break;
    }
    // The keys after the hole that would no longer be reached from their home slot move back
    // into it, so a search still stops at the first empty slot.
    for (size_t j = (i + 1) & FMask; FSlots[j].RecIndex >= 0; j = (j + 1) & FMask) {
        const size_t home = Home(FSlots[j].Key);
        // True when the key's home lies after the hole and no later than its present slot, counted
        // around the end of the table. With the hole at 6 and a key at slot 1, a home of 7 lets
        // the key stay, but a home of 5 means its search would stop at 6, so it moves there.
        const bool reachable = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (reachable) continue;
        FSlots[i] = FSlots[j];
        // Moving a key leaves a new hole at its old slot, and the keys after that one are now
        // checked against it. Only the last hole is finally marked empty.
        i = j;
    }
    FSlots[i] = {0, -1};
    --FCount;
}

// Goes back to the dense form with no array, from which the next Insert can start at whatever key
// it is given.
void TMTIndexVz::TKeyHashVz::Clear() {
    std::vector<int>().swap(FDense);
    FDenseSize = 0;
    FLow = 0;
    FDenseMode = true;
    std::vector<TIntKeyVz>().swap(FSlots);
    FMask = 0;
    FShift = 64;
    FCount = 0;
}

// Builds the hash from the sorted number array, and only when no key repeats. Repeats are recorded
// as KeysRepeat; erasing one of the twins later does not undo that, and the state lasts until
// DropHash resets it.
bool TMTIndexVz::BuildHash() const {
    if (!FIntKeysValid || !Maintained()) return false;
    // The integer keys lie sorted: a repeated key sits next to its twin.
    for (size_t i = 1; i < FIntKeys.size(); ++i)
        if (FIntKeys[i].Key == FIntKeys[i - 1].Key) {
            FHashState = THashStateVz::KeysRepeat;
            return false;
        }
    FHash.Build(FIntKeys);
    FHashState = THashStateVz::Built;
    return true;
}

void TMTIndexVz::DropHash() {
    FHash.Clear();
    FHashState = THashStateVz::None;
}

// Reads the record's key for the index fields. The positions of the fields are cached between
// calls, and the cache is rewritten here even though the method is const.
Variant TMTIndexVz::RecordKey(const TMemoryRecordVz* Rec, TDataValueVersionVz Version) const {
    const TMTDataStructVz* st = Rec->DataStruct();
    if (!st) return Rec->GetDataValues(FFields, Version);
    // The names, the structure and its field count do not prove the cache right, because fields
    // may have been replaced or reordered in place; the field ids settle that. The count is
    // compared first, before the old positions are used to read fields.
    bool same = FFieldIdxOf == FFields && FFieldIdxStruct == st && FFieldIdxCount == st->Count();
    for (size_t i = 0; same && i < FFieldIdx.size(); ++i)
        same = st->GetDataField(FFieldIdx[i])->FieldId() == FFieldIdxIds[i];
    if (!same) {
        FFieldIdx = st->FieldsIndex(FFields);
        FFieldIdxOf = FFields;
        FFieldIdxStruct = const_cast<TMTDataStructVz*>(st);
        FFieldIdxCount = st->Count();
        FFieldIdxIds.clear();
        for (int i : FFieldIdx) FFieldIdxIds.push_back(st->GetDataField(i)->FieldId());
    }
    if (FFieldIdx.empty()) return Rec->GetDataValues(FFields, Version);  // raises for an unknown name
    return Rec->GetDataIndexValues(FFieldIdx, Version);
}

// Gives the column numbers of the index fields in the order they are named. An unknown name in a
// list gives -1, which cannot match in GetIndexForColumns, as that refuses negative columns.
TIntArrayVz TMTIndexVz::Columns(const TMTDataStructVz* Struct) const {
    TIntArrayVz r;
    if (!Struct || FFields.isEmpty()) return r;
    // As the structure resolves the names for the keys, without raising for an unknown one.
    if (!FFields.contains(QLatin1Char(';'))) {
        r.push_back(Struct->FieldIndex(FFields));
        return r;
    }
    for (const String& n : ExtractFieldNames(FFields)) {
        const TMTDataFieldVz* f = Struct->FindField(n);
        r.push_back(f ? Struct->IndexOfField(f) : -1);
    }
    return r;
}

// Reads a key for each record of the list, sorts the entries and derives the number array from
// them. Without a list, or when the index is not maintained, it ends up empty. If reading a key
// fails, no half-filled index is left behind.
void TMTIndexVz::RebuildIndex() {
    ClearIndex();
    TRecordsListVz* list = RecordsList();
    if (!Maintained() || !list) return;
    std::vector<TIndexItemVz>& entries = FEntries;
    entries.reserve(static_cast<size_t>(list->Count()));
    try {
        for (int i = 0; i < list->Count(); ++i) {
            TMemoryRecordVz* r = list->Rec(i);
            // Records flagged deleted have no entry, as after the mark itself, so that a rebuild
            // does not change what the index answers.
            if (!r || r->UpdateStatus() == usDeleted) continue;
            entries.emplace_back(RecordKey(r, dvvValueVz), i);
        }
    } catch (...) {
        ClearIndex();
        throw;
    }
    // Equal keys keep the records' order. Integer keys sort as plain numbers; a merge sort over
    // the general rule stays sound even where it finds two keys incomparable.
    std::vector<Int64> ints(entries.size());
    bool integers = true;
    // One key that is not an integer ends the loop and sends the whole index to the general
    // comparison. An index with no entries passes as integer.
    for (size_t i = 0; i < entries.size() && integers; ++i) integers = IntKeyOf(entries[i].Value, ints[i]);
    std::vector<int> order;
    if (integers) {
        if (!std::is_sorted(ints.begin(), ints.end())) {
            // (key, position) pairs: the position breaks ties, so an unstable sort keeps the order.
            std::vector<std::pair<Int64, int>> keyed(entries.size());
            // Keys 30, 10, 30 become (30,0), (10,1), (30,2) and sort to (10,1), (30,0), (30,2), so
            // the order is 1, 0, 2 and the two equal keys stay as the records lie.
            for (size_t i = 0; i < entries.size(); ++i) keyed[i] = {ints[i], static_cast<int>(i)};
            std::sort(keyed.begin(), keyed.end());
            order.resize(keyed.size());
            for (size_t i = 0; i < keyed.size(); ++i) {
                order[i] = keyed[i].second;
                ints[i] = keyed[i].first;
            }
        }
    } else {
        order.resize(entries.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return CompareKeysVz(entries[static_cast<size_t>(a)].Value, entries[static_cast<size_t>(b)].Value) == vrLessThan;
        });
    }
    // An empty order means that the numbers were already sorted, or that there are no entries, and
    // the entries stay where they are.
    if (!order.empty()) {
        std::vector<TIndexItemVz> sorted;
        sorted.reserve(entries.size());
        for (int i : order) sorted.push_back(std::move(entries[static_cast<size_t>(i)]));
        entries.swap(sorted);
    }
    FIntKeysValid = integers;
    if (integers) {
        FIntKeys.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) FIntKeys[i] = {ints[i], entries[i].RecIndex};
    }
    // Comes last, so that a violation is raised over a complete and sorted index. The entries are
    // not cleared here; SetActive and SetAndRebuild undo the change when this raises.
    if (MustBeUnique()) CheckUnical();
}

// Sorts a range in place, exchanging the number array along with the entries. Unlike the sort in
// RebuildIndex it may reorder equal keys. The left part is sorted by recursion and the right part
// by going round the outer loop.
void TMTIndexVz::QuickSort(int L, int R) {
    while (L < R) {
        int i = L, j = R;
        // The pivot is an entry, not a copied key: it follows its position.
        int pivot = (L + R) / 2;
        do {
            while (CompareKeysVz(FEntries[static_cast<size_t>(i)].Value, FEntries[static_cast<size_t>(pivot)].Value) == vrLessThan) ++i;
            while (CompareKeysVz(FEntries[static_cast<size_t>(j)].Value, FEntries[static_cast<size_t>(pivot)].Value) == vrGreaterThan) --j;
            if (i <= j) {
                if (i != j) {
                    ExchangeEntries(i, j);
                    if (pivot == i) pivot = j;
                    else if (pivot == j) pivot = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (L < j) QuickSort(L, j);
        L = i;
    }
}

// Binary search that returns whether the key is present. Index receives the place of an equal
// entry, not necessarily the first, or else the place where the key belongs: among 10, 20, 30 a
// search for 25 gives false and 2. Insertions rely on that second meaning.
bool TMTIndexVz::FindKeyValueIndex(const Variant& Value, int& Index) const {
    int lo = 0, hi = Count() - 1;
    bool found = false;
    Int64 key = 0;
    if (IntSearch(Value, key)) {
        // The same probes as below, over the numbers.
        const TIntKeyVz* keys = FIntKeys.data();
        while (hi >= lo) {
            const int mid = (lo + hi) / 2;
            if (keys[mid].Key < key) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
                if (keys[mid].Key == key) {
                    // Setting both ends here makes hi less than lo, so the loop stops at this
                    // entry. Among 3, 5, 5, 5, 9 a search for 5 stops at position 2, the middle
                    // one of the three.
                    lo = mid;
                    found = true;
                }
            }
        }
        Index = lo;
        return found;
    }
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const TVariantRelationship c = CompareKeysVz(FEntries[static_cast<size_t>(mid)].Value, Value);
        // An entry that has no order relative to the value gives no direction to search in, so the
        // search raises rather than answer with a wrong place.
        if (c == vrNotEqual) throw Exception(QString::fromLatin1(SValuesNotComparable));
        if (c == vrLessThan) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == vrEqual) {
                lo = mid;
                found = true;
            }
        }
    }
    Index = lo;
    return found;
}

// On success Index is a record position, not an entry position. When nothing is found it holds the
// insertion place from the search and must not be used as a record.
bool TMTIndexVz::FindRecordIndexByKey(const Variant& Value, int& Index) const {
    Int64 key = 0;
    if (IntSearch(Value, key) && UniqueHashReady()) {
        const int rec = FHash.Find(key);
        if (rec >= 0) {
            Index = rec;
            return true;
        }
    }
    // A key the hash does not hold is searched for once more in the sorted entries, which also
    // sets Index for the negative answer.
    const bool found = FindKeyValueIndex(Value, Index);
    if (found) Index = FEntries[static_cast<size_t>(Index)].RecIndex;
    return found;
}

// Adds the entries before the place found in descending order, then those from it onwards: with
// equal keys at 3 to 6 and the search landing on 5, the list receives 4, 3, 5, 6. The list holds
// pointers into the index, valid only while its entries stay unchanged.
void TMTIndexVz::FillMatchedKeyList(const Variant& Value, TList* List) const {
    int pos = 0;
    if (!FindKeyValueIndex(Value, pos)) return;
    for (int i = pos - 1; i >= 0 && KeyEquals(i, Value); --i) List->Add(Items(i));
    for (int i = pos; i < Count() && KeyEquals(i, Value); ++i) List->Add(Items(i));
}

// Index must be within the entries, as neither branch checks it; the loops that call this test the
// bound first.
bool TMTIndexVz::KeyEquals(int Index, const Variant& Value) const {
    Int64 key = 0;
    if (IntSearch(Value, key)) return FIntKeys[static_cast<size_t>(Index)].Key == key;
    return CompareKeysVz(FEntries[static_cast<size_t>(Index)].Value, Value) == vrEqual;
}

void TMTIndexVz::FillMatchedRecsList(const Variant& Value, TList* List) const {
    ForEachMatchedRec(Value, [&](TMemoryRecordVz* Rec) { List->Add(Rec); });
}

void TMTIndexVz::UniqueKeyViolation(const Variant& Key) const {
    DatabaseError(u"Unique key violation \r\n FieldNames: "_S + FFields + u"\r\n Value: \""_S + VarArrayToStrVz(Key) +
                  u"\""_S);
}

// Equal keys lie side by side after sorting, so comparing neighbours is enough. Under the general
// rule null keys are passed over, in agreement with KeyHeldByOther.
void TMTIndexVz::CheckUnical() const {
    for (int i = 0; i + 1 < Count(); ++i) {
        const Variant& key = FEntries[static_cast<size_t>(i)].Value;
        if (FIntKeysValid ? FIntKeys[static_cast<size_t>(i)].Key == FIntKeys[static_cast<size_t>(i) + 1].Key
                          : !VarIsNull(key) && CompareKeysVz(key, FEntries[static_cast<size_t>(i) + 1].Value) == vrEqual)
            UniqueKeyViolation(key);
    }
}

bool TMTIndexVz::FindRecordEntry(const Variant& Key, int RecIndex, int& Index) const {
    int pos = 0;
    // An empty key means that no old key was noted, as after Notify has reset FOldValue. The
    // answer is then false, and the changed notice falls back to looking by position.
    if (VarIsEmpty(Key) || !FindKeyValueIndex(Key, pos)) return false;
    // With duplicate keys the search lands on any equal entry: look for the record's own.
    for (int i = pos; i >= 0 && KeyEquals(i, Key); --i)
        if (FEntries[static_cast<size_t>(i)].RecIndex == RecIndex) {
            Index = i;
            return true;
        }
    for (int i = pos + 1; i < Count() && KeyEquals(i, Key); ++i)
        if (FEntries[static_cast<size_t>(i)].RecIndex == RecIndex) {
            Index = i;
            return true;
        }
    return false;
}

// Looks in both directions from the place found, because the search may land anywhere in a run of
// equal keys and the record's own entry may be among them.
bool TMTIndexVz::KeyHeldByOther(const Variant& Key, int RecIndex) const {
    // Null keys may repeat in a unique index.
    if (VarIsNull(Key)) return false;
    int pos = 0;
    if (!FindKeyValueIndex(Key, pos)) return false;
    for (int i = pos; i >= 0 && KeyEquals(i, Key); --i)
        if (FEntries[static_cast<size_t>(i)].RecIndex != RecIndex) return true;
    for (int i = pos + 1; i < Count() && KeyEquals(i, Key); ++i)
        if (FEntries[static_cast<size_t>(i)].RecIndex != RecIndex) return true;
    return false;
}

// Adds Delta to each stored record position from From on: with From 3 and Delta 1, positions 2, 3,
// 5 become 2, 4, 6. The order of the entries does not depend on positions, so nothing has to move.
void TMTIndexVz::ShiftRecIndexes(int From, int Delta) {
    for (TIndexItemVz& e : FEntries)
        if (e.RecIndex >= From) e.RecIndex += Delta;
    for (TIntKeyVz& e : FIntKeys)
        if (e.RecIndex >= From) e.RecIndex += Delta;
    if (FHashState == THashStateVz::Built)
        FHash.ForEachRecIndex([&](int& r) {
            if (r >= From) r += Delta;
        });
}

// Index must be the place a search gave for this key; only its bounds are checked, not the sort
// order.
void TMTIndexVz::InsertEntry(int Index, TIndexItemVz Entry) {
    if (Index < 0 || Index > Count()) throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    Int64 key = 0;
    if (FIntKeysValid) {
        if (IntKeyOf(Entry.Value, key)) {
            FIntKeys.insert(FIntKeys.begin() + Index, TIntKeyVz{key, Entry.RecIndex});
            if (FHashState == THashStateVz::Built && !FHash.Insert(key, Entry.RecIndex)) {
                // The key is already held by another record. The hash is given up, while the
                // sorted arrays, which allow repeats, go on serving searches.
                FHash.Clear();
                FHashState = THashStateVz::KeysRepeat;
            }
        } else {
            // The first key that is not an integer ends the use of numbers for the whole index,
            // until it is next cleared or rebuilt.
            FIntKeysValid = false;
            std::vector<TIntKeyVz>().swap(FIntKeys);
            DropHash();
        }
    }
    FEntries.insert(FEntries.begin() + Index, std::move(Entry));
}

void TMTIndexVz::EraseEntry(int Index) {
    // The hash needs the key, so it comes first, while the number array still has it at this
    // place. A built hash implies a valid number array, because each step that gives up the array
    // drops the hash too.
    if (FHashState == THashStateVz::Built) FHash.Erase(FIntKeys[static_cast<size_t>(Index)].Key);
    FEntries.erase(FEntries.begin() + Index);
    if (FIntKeysValid) FIntKeys.erase(FIntKeys.begin() + Index);
}

// Moves one entry and slides those between by one place: with A B C D, moving from 0 to 2 gives B
// C A D. To is the place the entry has afterwards. The hash maps keys to records and not to
// places, so it needs no change.
void TMTIndexVz::MoveEntry(int From, int To) {
    if (From == To) return;
    auto move = [&](auto& V) {
        if (From < To) std::rotate(V.begin() + From, V.begin() + From + 1, V.begin() + To + 1);
        else std::rotate(V.begin() + To, V.begin() + From, V.begin() + From + 1);
    };
    move(FEntries);
    if (FIntKeysValid) move(FIntKeys);
}

// Replaces the key without moving the entry, so the index may be out of order until MoveEntry
// follows. No search may run in between.
void TMTIndexVz::SetEntryKey(int Index, const Variant& Key) {
    FEntries[static_cast<size_t>(Index)].Value = Key;
    Int64 k = 0;
    if (!FIntKeysValid) return;
    if (IntKeyOf(Key, k)) {
        TIntKeyVz& e = FIntKeys[static_cast<size_t>(Index)];
        if (FHashState == THashStateVz::Built && e.Key != k) {
            FHash.Erase(e.Key);
            if (!FHash.Insert(k, e.RecIndex)) {
                FHash.Clear();
                FHashState = THashStateVz::KeysRepeat;
            }
        }
        e.Key = k;
    } else {
        FIntKeysValid = false;
        std::vector<TIntKeyVz>().swap(FIntKeys);
        DropHash();
    }
}

void TMTIndexVz::ExchangeEntries(int A, int B) {
    std::swap(FEntries[static_cast<size_t>(A)], FEntries[static_cast<size_t>(B)]);
    if (FIntKeysValid) std::swap(FIntKeys[static_cast<size_t>(A)], FIntKeys[static_cast<size_t>(B)]);
}

void TMTIndexVz::Notify(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action) {
    if (!Maintained()) return;
    switch (Action) {
        case rlnRecAddingVz:
            if (MustBeUnique()) {
                const Variant key = RecordKey(MemRec, dvvValueVz);
                // The record has no entry yet, and -1 matches no record position, so any entry
                // with this key counts as another record's.
                if (KeyHeldByOther(key, -1)) UniqueKeyViolation(key);
            }
            break;
        case rlnRecAddedVz: {
            Variant key = RecordKey(MemRec, dvvValueVz);
            int pos = 0;
            FindKeyValueIndex(key, pos);
            // Every entry at or after the new position moves down, however many entries the
            // index holds (records flagged deleted have none).
            ShiftRecIndexes(Index, 1);
            // The insertion comes after the shift; the other way round, the new entry would be
            // shifted as well and point one record too far.
            InsertEntry(pos, TIndexItemVz(std::move(key), Index));
            break;
        }
        case rlnRecChangingVz:
            // Kept for the changed notice, which finds the record's entry by its old key. It is
            // noted for indexes that allow repeats too, since they must move their entries just
            // the same.
            FOldValue = RecordKey(MemRec, dvvCurValueVz);
            if (MustBeUnique()) {
                const Variant key = RecordKey(MemRec, dvvValueVz);
                int own = 0;
                // A record without an entry (flagged deleted, being reverted) is checked even
                // when its key stays the same.
                const bool check = !VarEqualsVz(key, FOldValue) || !FindRecordEntry(FOldValue, MemRec->Index(), own);
                if (check && KeyHeldByOther(key, MemRec->Index())) UniqueKeyViolation(key);
            }
            break;
        case rlnRecChangedVz: {
            Variant key = RecordKey(MemRec, dvvValueVz);
            int o = 0, n = 0;
            // A change that came without a changing notice (a refresh edit) left no old key:
            // the record's entry is then looked up by its position.
            bool found = FindRecordEntry(FOldValue, MemRec->Index(), o);
            for (int i = 0; !found && i < Count(); ++i)
                if (FEntries[static_cast<size_t>(i)].RecIndex == MemRec->Index()) {
                    o = i;
                    found = true;
                }
            FOldValue = Variant();
            if (!found) {
                // No entry: a record flagged deleted. Once reverted it is indexed again.
                if (MemRec->UpdateStatus() != usDeleted) {
                    FindKeyValueIndex(key, n);
                    InsertEntry(n, TIndexItemVz(std::move(key), MemRec->Index()));
                }
                break;
            }
            // The insertion place is found while the entry still holds its old key.
            FindKeyValueIndex(key, n);
            SetEntryKey(o, key);
            // The place was found with the entry still counted. If 10 becomes 35 among 10, 20, 30,
            // 40, the search gives 3, but once the entry leaves place 0 the others slide down and
            // the right place is 2.
            if (o < n) --n;
            MoveEntry(o, n);
            break;
        }
        case rlnRecDeletedVz: {
            int o = 0;
            if (FindRecordEntry(RecordKey(MemRec, dvvValueVz), Index, o)) EraseEntry(o);
            // Runs after the entry is erased, and also when there was none, as for a record
            // flagged deleted earlier: the records behind it move up either way.
            ShiftRecIndexes(Index, -1);
            break;
        }
        // The flagged record stays in the list, so only its entry goes and no position shifts.
        case rlnRecMarkedForDelVz: {
            int o = 0;
            if (FindRecordEntry(RecordKey(MemRec, dvvValueVz), Index, o)) EraseEntry(o);
            break;
        }
        case rlnListChangedVz:
            RebuildIndex();
            break;
        default:
            break;
    }
}

void TMTIndexVz::NotifyRecordMoved(TMemoryRecordVz* /*Item*/, int OldIndex, int NewIndex) {
    if (OldIndex == NewIndex) return;
    // Moving a record from 5 to 2 turns 5 into 2 and 2 to 4 into 3 to 5; moving it from 1 to 3
    // turns 1 into 3 and 2, 3 into 1, 2. The branches exclude each other, so a position is
    // adjusted at most once.
    auto follow = [&](int& r) {
        if (r == OldIndex) r = NewIndex;
        else if (NewIndex < OldIndex && r >= NewIndex && r < OldIndex) ++r;
        else if (NewIndex > OldIndex && r > OldIndex && r <= NewIndex) --r;
    };
    for (TIndexItemVz& e : FEntries) follow(e.RecIndex);
    for (TIntKeyVz& e : FIntKeys) follow(e.RecIndex);
    if (FHashState == THashStateVz::Built) FHash.ForEachRecIndex(follow);
}

// ---- TMTIndexesVz -------------------------------------------------------------------------------

TMTIndexesVz::TMTIndexesVz(TRecordsListVz* ARecList) : TCollection(TMTIndexVz::StaticClass()), FRecList(ARecList) {
    Restamp();
}

void TMTIndexesVz::Restamp() {
    // One counter for every collection (of any thread): a stamp is never given twice.
    static std::atomic<UInt64> last{0};
    // The counter starts at zero and is raised before use, so the first stamp given out is 1.
    FStamp = ++last;
}

void TMTIndexesVz::Notify(TCollectionItem* Item, TCollectionNotification Action) {
    TCollection::Notify(Item, Action);
    Restamp();
}

void TMTIndexesVz::Update(TCollectionItem* Item) {
    TCollection::Update(Item);
    Restamp();
}

// Returns the first index in collection order whose field text matches, active or not. The order
// of the names counts: an index on A;B does not answer for B;A.
TMTIndexVz* TMTIndexesVz::GetIndexForFields(const String& Fields) const {
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        TMTIndexVz* ix = Items(i);
        const String& own = ix->Fields();
        // The same characters (the text the index was given, asked again) need no comparing.
        if ((own.constData() == Fields.constData() && own.size() == Fields.size()) || SameTextAscii(own, Fields))
            return ix;
    }
    return nullptr;
}

TMTIndexVz* TMTIndexesVz::GetIndexForColumns(const TIntArrayVz& Columns) const {
    const TMTDataStructVz* st = FRecList ? FRecList->DataStruct() : nullptr;
    if (!st || Columns.empty()) return nullptr;
    // Bad columns are refused before comparing, since an index with an unknown field name yields
    // -1 there and could otherwise match a -1 passed in.
    for (const int c : Columns)
        if (c < 0 || c >= st->Count()) return nullptr;
    const int n = Count();
    for (int i = 0; i < n; ++i)
        if (Items(i)->Columns(st) == Columns) return Items(i);
    return nullptr;
}

// The list-changed notice makes the items rebuild from the list and reads neither the record nor
// the position, hence the null and -1.
void TMTIndexesVz::UpdateIndexes() { Notify(nullptr, -1, rlnListChangedVz); }

// Empties the indexes but leaves them switched on, so they answer as if there were no records
// until UpdateIndexes or another rebuild fills them.
void TMTIndexesVz::ClearIndexes() {
    for (int i = 0; i < Count(); ++i) Items(i)->ClearIndex();
}

void TMTIndexesVz::Notify(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action) {
    if (Action != rlnListChangedVz) {
        // The first index that refuses a change stops it.
        for (int i = 0; i < Count(); ++i) Items(i)->Notify(MemRec, Index, Action);
        return;
    }
    // The list is as it is: every index is rebuilt over it, and the first failure is raised after.
    std::exception_ptr failure;
    for (int i = 0; i < Count(); ++i) {
        try {
            Items(i)->Notify(MemRec, Index, Action);
        } catch (...) {
            // Only the first exception is kept, and the loop goes on so that one index with
            // repeated keys does not leave those after it with outdated entries.
            if (!failure) failure = std::current_exception();
        }
    }
    if (failure) std::rethrow_exception(failure);
}

void TMTIndexesVz::NotifyRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex) {
    for (int i = 0; i < Count(); ++i) Items(i)->NotifyRecordMoved(Item, OldIndex, NewIndex);
}

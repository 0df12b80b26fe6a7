/*
 * Holds key/display pairs on the heap behind a block list of raw pointers, which owns them. Add
 * only appends, so pairs added out of key order need SortData before a lookup, a keyed change or a
 * merge. Lookup, update and removal share one halving search, whose index is either the match or
 * the place to insert. Sorting and merging rearrange pointers in plain vectors and hand the result
 * back in one Assign, without copying a pair.
 */
#include "grid/axis/lookuplistvz.h"

#include "grid/core/valueutilsvz.h"
#include "platform/rtl/blocklistvz.h"

#include <utility>
#include <vector>

struct TLookupListVz::TPairs {
    TBlockListVz<TLookupPairVz> List;
    ~TPairs() { DeleteAll(); }
    void DeleteAll() {
        List.ForEach([](TLookupPairVz* P) { delete P; });
        List.Clear();
    }
};

namespace {

// Sorts L..R in place; equal keys may change their relative order. With keys 3, 1, 2 the pivot 1
// swaps with 3, giving 1, 3, 2; the outer loop then goes on with 3, 2 and swaps those.
void QuickSort(std::vector<TLookupPairVz*>& List, int L, int R) {
    auto key = [&List](int I) -> const Variant& { return List[static_cast<size_t>(I)]->KeyValue; };
    int i = 0;
    do {
        i = L;
        int j = R;
        int p = (L + R) >> 1;
        do {
            while (CompareVarValuesVz(key(i), key(p)) == vrLessThan) ++i;
            while (CompareVarValuesVz(key(j), key(p)) == vrGreaterThan) --j;
            if (i <= j) {
                if (i != j) std::swap(List[static_cast<size_t>(i)], List[static_cast<size_t>(j)]);
                // The pivot is known by its index, so p must follow when the swap moves it, or the
                // next comparisons would use another key.
                if (p == i) p = j;
                else if (p == j) p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        // Only the left part recurses; the right part is handled by the outer loop with a new L.
        if (L < j) QuickSort(List, L, j);
        L = i;
    } while (i < R);
}

}  // namespace

TLookupListVz::TLookupListVz() : FPairs(std::make_unique<TPairs>()) {}
TLookupListVz::~TLookupListVz() = default;
// Other receives a fresh empty holder, so it stays usable after the move.
TLookupListVz::TLookupListVz(TLookupListVz&& Other) noexcept : FPairs(std::make_unique<TPairs>()) {
    std::swap(FPairs, Other.FPairs);
}
TLookupListVz& TLookupListVz::operator=(TLookupListVz&& Other) noexcept {
    // Other now holds this list's former pairs and frees them when it is cleared or destroyed.
    std::swap(FPairs, Other.FPairs);
    return *this;
}

void TLookupListVz::Add(const Variant& KeyValue, const Variant& DisplayValue) {
    auto pair = std::make_unique<TLookupPairVz>(TLookupPairVz{KeyValue, DisplayValue});
    // The unique_ptr keeps ownership until the list has taken the pointer, so the pair is freed if
    // Add raises.
    FPairs->List.Add(pair.get());
    pair.release();
}

void TLookupListVz::Clear() { FPairs->DeleteAll(); }

int TLookupListVz::Count() const { return FPairs->List.Count(); }

const TLookupPairVz& TLookupListVz::Items(int Index) const { return *FPairs->List.Items(Index); }

Variant TLookupListVz::ValueOfKey(const Variant& KeyValue) const {
    int i = 0;
    if (FindKeyIndex(KeyValue, i)) return Items(i).DisplayValue;
    return Variant::Unassigned();
}

bool TLookupListVz::FindKeyIndex(const Variant& KeyValue, int& Index) const {
    bool found = false;
    int lo = 0;
    // An empty list gives hi = -1: the loop is skipped and Index becomes 0, the place for a first
    // pair. For keys 10, 20, 30 and a search for 25, lo ends at 2, just before 30.
    int hi = Count() - 1;
    while (hi >= lo) {
        const int mid = static_cast<int>((static_cast<unsigned>(lo) + static_cast<unsigned>(hi)) >> 1);
        switch (CompareVarValuesVz(Items(mid).KeyValue, KeyValue)) {
        case vrNotEqual:
            throw Exception(QStringLiteral("TMTIndexVz.FindKeyValueIndex: values is not comparable."));
        case vrLessThan:
            lo = mid + 1;
            break;
        case vrEqual:
            hi = mid - 1;
            found = true;
            // With hi already at mid - 1, this ends the loop and makes mid the answer.
            lo = mid;
            break;
        case vrGreaterThan:
            hi = mid - 1;
            break;
        }
    }
    Index = lo;
    return found;
}

void TLookupListVz::SortData() {
    // QuickSort reads its pivot at once, so it must not be called with R = -1.
    if (Count() == 0) return;
    std::vector<TLookupPairVz*> list = FPairs->List.ToVector();
    QuickSort(list, 0, static_cast<int>(list.size()) - 1);
    FPairs->List.Assign(list);
}

void TLookupListVz::SetValueOfKey(const Variant& KeyValue, const Variant& DisplayValue) {
    int i = 0;
    if (FindKeyIndex(KeyValue, i)) {
        FPairs->List.Items(i)->DisplayValue = DisplayValue;
        return;
    }
    auto pair = std::make_unique<TLookupPairVz>(TLookupPairVz{KeyValue, DisplayValue});
    FPairs->List.Insert(i, pair.get());
    pair.release();
}

bool TLookupListVz::RemoveKey(const Variant& KeyValue) {
    int i = 0;
    if (!FindKeyIndex(KeyValue, i)) return false;
    TLookupPairVz* pair = FPairs->List.Items(i);
    FPairs->List.Delete(i);
    delete pair;
    return true;
}

// Keys 1, 3, 5 merged with 3, 4 give 1, 3, 4, 5, where 3 is Newer's pair. Newer must be another
// list and ends up empty.
void TLookupListVz::MergeFrom(TLookupListVz& Newer) {
    const std::vector<TLookupPairVz*> a = FPairs->List.ToVector(), b = Newer.FPairs->List.ToVector();
    std::vector<TLookupPairVz*> merged, replaced;
    merged.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        if (j == b.size()) {
            merged.push_back(a[i++]);
        } else if (i == a.size()) {
            merged.push_back(b[j++]);
        } else {
            switch (CompareVarValuesVz(a[i]->KeyValue, b[j]->KeyValue)) {
            case vrLessThan: merged.push_back(a[i++]); break;
            case vrEqual:
                replaced.push_back(a[i++]);
                merged.push_back(b[j++]);
                break;
            default: merged.push_back(b[j++]); break;
            }
        }
    }
    Newer.FPairs->List.Clear();  // its pairs are this list's now
    FPairs->List.Assign(merged);
    // The replaced pairs are freed only after Assign has dropped their pointers from the list.
    for (TLookupPairVz* p : replaced) delete p;
}

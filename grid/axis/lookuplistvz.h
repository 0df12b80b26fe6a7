// The lookup cache: key/display pairs of a lookup list, kept sorted by key so that the text shown for
// a key is found by halving instead of by reading the list data set.
#pragma once

#include "platform/rtl/variant.h"

#include <memory>

struct TLookupPairVz {
    Variant KeyValue;
    Variant DisplayValue;
};

// The pairs sit in a block list, so that a pair put in or taken out in the middle of a long cache
// moves one block's slots, not the whole cache.
class TLookupListVz {
public:
    TLookupListVz();
    ~TLookupListVz();
    TLookupListVz(TLookupListVz&& Other) noexcept;
    TLookupListVz& operator=(TLookupListVz&& Other) noexcept;
    TLookupListVz(const TLookupListVz&) = delete;
    TLookupListVz& operator=(const TLookupListVz&) = delete;

    void Add(const Variant& KeyValue, const Variant& DisplayValue);
    void Clear();
    int Count() const;
    const TLookupPairVz& Items(int Index) const;
    // The display value of the key; Unassigned (not Null) when the key is not in the list.
    Variant ValueOfKey(const Variant& KeyValue) const;
    // Sorts ascending by key (CompareVarValuesVz); pairs that cannot be compared stay where the
    // partitioning leaves them, the sort itself never raises.
    void SortData();
    // On a sorted list: the key's display value is set, the pair added in its place when the key is
    // new; and the key's pair taken out (false when there is none).
    void SetValueOfKey(const Variant& KeyValue, const Variant& DisplayValue);
    bool RemoveKey(const Variant& KeyValue);
    // On a sorted list: the pairs of Newer (sorted too) replace those of their keys, and the keys
    // Newer does not hold keep theirs.
    void MergeFrom(TLookupListVz& Newer);
    // Halving search over a sorted list: Index is the position of the first equal key the halving
    // meets, or the insertion position when none is found. Raises for keys that cannot be compared.
    bool FindKeyIndex(const Variant& KeyValue, int& Index) const;

private:
    struct TPairs;
    std::unique_ptr<TPairs> FPairs;
};

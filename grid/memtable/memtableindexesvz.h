// In-memory indexes of a record list: sorted (key, record position) entries over one or more
// fields, kept in step with the list's notifications and rebuilt after bulk changes. The entries
// lie in one array; while every key is an integer, a second array holds the keys as plain numbers
// and the searches run over it; each number sits next to its record position, so a search ends on
// the line that names the record. Exact lookups of unique integer keys go through a hash kept
// beside them; the sorted entries still answer ranges, order and repeated keys.
#pragma once

#include "grid/memtable/memtabledatavz.h"
#include "platform/rtl/collections.h"
#include "platform/rtl/lists.h"
#include "platform/rtl/variant.h"

#include <algorithm>
#include <utility>
#include <vector>

class TMTIndexesVz;

// One entry: the key (the field's value, or an array of the values of several fields in the
// listed order) and the record's position in the record list. Entries are held by their index; a
// pointer to one is valid until the index changes.
struct TIndexItemVz {
    TIndexItemVz() = default;
    TIndexItemVz(Variant AValue, int ARecIndex) : Value(std::move(AValue)), RecIndex(ARecIndex) {}
    Variant Value;
    int RecIndex = -1;
};

class TMTIndexVz : public TCollectionItem {
    SDELKA_CLASS(TMTIndexVz, TCollectionItem)
protected:
    explicit TMTIndexVz(TCollection* Collection);
    ~TMTIndexVz() override;

public:
    // An index outside any collection, over ARecordsList; the caller owns it and hands it the
    // list's notifications.
    static TMTIndexVz* CreateApart(TRecordsListVz* ARecordsList);

    bool Active() const { return FActive; }
    // True rebuilds; a rebuild that finds a unique-key violation leaves the index inactive.
    void SetActive(bool Value);
    const String& Fields() const { return FFields; }
    void SetFields(const String& Value);
    // The structure positions its fields name, in order, found as its keys are read (-1 for a
    // name the structure lacks).
    TIntArrayVz Columns(const TMTDataStructVz* Struct) const;
    bool Primary() const { return FPrimary; }
    void SetPrimary(bool Value);
    bool Unical() const { return FUnical; }
    void SetUnical(bool Value);
    // Fields, Primary and Unical rebuild an active index; a rebuild that fails (keys that break
    // uniqueness, a field the structure lacks) raises and leaves the setting and the index as
    // they were.

    void ClearIndex();
    void RebuildIndex();
    // Starts this inactive index with the entries of Built, an index over the same fields built
    // over another list whose records stand at the same positions with the same values (a store
    // read from a stream, before its records were taken over): the keys are not read and sorted
    // again. Built is left empty.
    void TakeBuiltEntries(TMTIndexVz& Built);
    void QuickSort(int L, int R);
    // Binary search; Index receives the position of an equal entry or the insertion position.
    bool FindKeyValueIndex(const Variant& Value, int& Index) const;
    // As FindKeyValueIndex, Index receiving the record position of the entry found.
    bool FindRecordIndexByKey(const Variant& Value, int& Index) const;
    // Append every entry with an equal key (as TIndexItemVz*, or as the TMemoryRecordVz* at its
    // position): those before the one found, walking backwards, then it and those after it.
    void FillMatchedKeyList(const Variant& Value, TList* List) const;
    void FillMatchedRecsList(const Variant& Value, TList* List) const;
    // Visit(TMemoryRecordVz*) for the same records in the same order, without building lists.
    template <class Fn>
    void ForEachMatchedRec(const Variant& Value, Fn&& Visit) const {
        int pos = 0;
        if (!FindKeyValueIndex(Value, pos)) return;
        TRecordsListVz* list = RecordsList();
        for (int i = pos - 1; i >= 0 && KeyEquals(i, Value); --i) Visit(list->Rec(FEntries[static_cast<size_t>(i)].RecIndex));
        for (int i = pos; i < Count() && KeyEquals(i, Value); ++i) Visit(list->Rec(FEntries[static_cast<size_t>(i)].RecIndex));
    }
    // Visit(int RecIndex) with the record position of the same entries (an integer key: converted
    // once, searched over the numbers, its entries visited in index order; otherwise in
    // ForEachMatchedRec's order).
    template <class Fn>
    void ForEachMatchedRecIndex(const Variant& Value, Fn&& Visit) const {
        Int64 key = 0;
        if (IntSearch(Value, key)) {
            // Unique keys: the hash names the one record, or none.
            if (UniqueHashReady()) {
                const int rec = FHash.Find(key);
                if (rec >= 0) Visit(rec);
                return;
            }
            // The first entry not below the key, as FindKeyValueIndex finds it: no equal entry
            // lies before it.
            const TIntKeyVz* end = FIntKeys.data() + FIntKeys.size();
            for (const TIntKeyVz* k = IntLowerBound(key); k != end && k->Key == key; ++k) Visit(k->RecIndex);
            return;
        }
        int pos = 0;
        if (!FindKeyValueIndex(Value, pos)) return;
        for (int i = pos - 1; i >= 0 && KeyEquals(i, Value); --i) Visit(FEntries[static_cast<size_t>(i)].RecIndex);
        for (int i = pos; i < Count() && KeyEquals(i, Value); ++i) Visit(FEntries[static_cast<size_t>(i)].RecIndex);
    }
    // The record position of an integer key through the unique keys' table (built on the first
    // ask), as ForEachMatchedRecIndex would visit it: false when the index cannot answer so
    // (inactive, a key not an integer, a key held twice); Rec -1 when no record has the key.
    [[gnu::always_inline]] bool FindUniqueIntKey(Int64 Key, int& Rec) const {
        // A table built is dropped as the index stops, or a key stops being an integer.
        if (FHashState != THashStateVz::Built) [[unlikely]]
            if (!FActive || !FIntKeysValid || !UniqueHashReady()) return false;
        Rec = FHash.Find(Key);
        return true;
    }
    // An integer key (of any integer kind: they compare as numbers) in Out.
    static bool IntKeyOf(const Variant& V, Int64& Out) {
        switch (V.VType()) {
            case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
            case varInt64:
                Out = V.AsInt64();
                return true;
            default:
                return false;
        }
    }
    // The table of unique keys is an array by key (for the tests).
    bool UniqueKeysDense() const { return FHashState == THashStateVz::Built && FHash.Dense(); }
    // The entry's key equals Value.
    bool KeyEquals(int Index, const Variant& Value) const;
    Variant GetKeyValue(int Index) const { return Items(Index)->Value; }
    int Count() const { return static_cast<int>(FEntries.size()); }
    // The entry at Index (EListError outside the entries).
    TIndexItemVz* Items(int Index) const;
    TRecordsListVz* RecordsList() const;
    // Raises the unique-key violation for the first two equal non-Null neighbouring keys.
    void CheckUnical() const;

    // Follows one change of the record list.
    void Notify(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action);
    virtual void NotifyRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex);
    // Inserts an entry at Index; Index = Count appends.
    virtual void InsertEntry(int Index, TIndexItemVz Entry);

private:
    // Sets Setting to Value and rebuilds; a failed rebuild puts the old value back and rebuilds.
    template <class T>
    void SetAndRebuild(T& Setting, const T& Value);
    bool Maintained() const { return FActive && !FFields.isEmpty(); }
    bool MustBeUnique() const { return FUnical || FPrimary; }
    Variant RecordKey(const TMemoryRecordVz* Rec, TDataValueVersionVz Version) const;
    // The entry of the record at RecIndex among the entries equal to Key.
    bool FindRecordEntry(const Variant& Key, int RecIndex, int& Index) const;
    // True when an entry equal to Key belongs to another record than RecIndex.
    bool KeyHeldByOther(const Variant& Key, int RecIndex) const;
    void ShiftRecIndexes(int From, int Delta);
    // The entries change only through these, which keep the integer keys in step.
    void EraseEntry(int Index);
    void MoveEntry(int From, int To);
    void SetEntryKey(int Index, const Variant& Key);
    void ExchangeEntries(int A, int B);
    // The integer keys are in use and Value is an integer: its number in Key (inline: every
    // lookup asks it first).
    bool IntSearch(const Variant& Value, Int64& Key) const { return FIntKeysValid && IntKeyOf(Value, Key); }
    [[noreturn]] void UniqueKeyViolation(const Variant& Key) const;

    bool FActive = false;
    String FFields;
    // FFields resolved to structure positions (names are not looked up per record).
    mutable TIntArrayVz FFieldIdx;
    mutable String FFieldIdxOf;
    // The structure they were resolved in: nil once it is freed, so a new one at its address
    // resolves them again.
    mutable TWeakRef<TMTDataStructVz> FFieldIdxStruct;
    mutable int FFieldIdxCount = -1;
    // The creation numbers of the fields found there: a restructure that puts other fields at
    // those places (as many fields, moved) resolves the names again; a rename does not.
    mutable std::vector<Int64> FFieldIdxIds;
    Variant FOldValue;
    bool FPrimary = false;
    std::vector<TIndexItemVz> FEntries;
    // The keys as numbers with the entries' record positions, entry by entry, while FIntKeysValid
    // (every key an integer). The positions change together with FEntries' own.
    struct TIntKeyVz {
        Int64 Key;
        int RecIndex;
    };
    std::vector<TIntKeyVz> FIntKeys;
    // The first integer key not below Key (the end when none). The keys' spread gives a guess
    // first, kept when it is that key (keys numbered without gaps are found at once, reading one
    // line); otherwise a search without branches that asks for both of the next probes' lines
    // ahead, so that the misses of a large index overlap.
    const TIntKeyVz* IntLowerBound(Int64 Key) const {
        const TIntKeyVz* base = FIntKeys.data();
        size_t n = FIntKeys.size();
        if (n == 0 || Key <= base[0].Key) return base;
        if (Key > base[n - 1].Key) return base + n;
        const double spread = static_cast<double>(base[n - 1].Key) - static_cast<double>(base[0].Key);
        const double at = (static_cast<double>(Key) - static_cast<double>(base[0].Key)) / spread * static_cast<double>(n - 1);
        const size_t guess = std::min(n - 1, static_cast<size_t>(std::max(0.0, at)));
        if (base[guess].Key >= Key && (guess == 0 || base[guess - 1].Key < Key)) return base + guess;
        while (n > 1) {
            const size_t half = n / 2;
            __builtin_prefetch(base + half / 2);
            __builtin_prefetch(base + half + half / 2);
            base = base[half].Key < Key ? base + half : base;
            n -= half;
        }
        return base + (base->Key < Key ? 1 : 0);
    }
    bool FIntKeysValid = true;

    // Exact-key lookups over unique integer keys: a table from each key to its record position,
    // built on the first lookup that can use it and kept in step with every change of the entries
    // after that (dropped with the integer keys, given up when a key comes in twice; a rebuild
    // asks again). Keys that lie close together (numbered rows) go into an array by their distance
    // from the lowest, one line read a lookup and less memory than a hash; keys spread wider
    // go into a hash.
    class TKeyHashVz {
    public:
        // The record position of Key, or -1.
        [[gnu::always_inline]] int Find(Int64 Key) const {
            // The array is empty while the keys are hashed.
            const UInt64 d = static_cast<UInt64>(Key) - static_cast<UInt64>(FLow);
            if (d < FDenseSize) return FDense[d];
            if (FSlots.empty()) return -1;
            for (size_t i = Home(Key);; i = (i + 1) & FMask) {
                const TIntKeyVz& s = FSlots[i];
                if (s.RecIndex < 0) return -1;
                if (s.Key == Key) return s.RecIndex;
            }
        }
        // Fills the table anew from keys in ascending order, none repeated.
        void Build(const std::vector<TIntKeyVz>& Sorted);
        // False (and nothing added) when Key is held already.
        bool Insert(Int64 Key, int RecIndex);
        void Erase(Int64 Key);
        void Clear();
        // Fn(int& RecIndex) for every key held.
        template <class Fn>
        void ForEachRecIndex(Fn&& F) {
            for (int& r : FDense)
                if (r >= 0) F(r);
            for (TIntKeyVz& s : FSlots)
                if (s.RecIndex >= 0) F(s.RecIndex);
        }
        size_t Count() const { return FCount; }
        // The keys lie in the array (for the tests).
        bool Dense() const { return FDenseMode; }

    private:
        size_t Home(Int64 Key) const {
            return static_cast<size_t>((static_cast<UInt64>(Key) * 0x9E3779B97F4A7C15ull) >> FShift);
        }
        // Keys from Low to High (High - Low = Span) fit the array while it stays within a few
        // slots a key.
        static bool DenseFits(UInt64 Span, size_t Keys) { return Span < 4 * static_cast<UInt64>(Keys) + 16; }
        // The array from Low over Size slots, holding the keys held now.
        void MakeDense(Int64 Low, size_t Size);
        void MakeHashed();
        void Reserve(size_t Count);
        bool InsertHashed(Int64 Key, int RecIndex);
        // Array: the record position of key FLow + i at i (-1: none).
        std::vector<int> FDense;
        size_t FDenseSize = 0;
        Int64 FLow = 0;
        bool FDenseMode = true;
        // Hash: empty slots hold RecIndex -1; kept at most half full.
        std::vector<TIntKeyVz> FSlots;
        size_t FMask = 0;
        unsigned FShift = 64;
        size_t FCount = 0;
    };
    enum class THashStateVz : unsigned char { None, Built, KeysRepeat };
    // The hash answers exact lookups (building it when it has not been asked for since the last
    // rebuild).
    bool UniqueHashReady() const {
        if (FHashState == THashStateVz::Built) return true;
        if (FHashState == THashStateVz::KeysRepeat) return false;
        return BuildHash();
    }
    bool BuildHash() const;
    void DropHash();
    mutable TKeyHashVz FHash;
    mutable THashStateVz FHashState = THashStateVz::None;

    TRecordsListVz* FRecordsList = nullptr;  // owner
    bool FUnical = false;
};

class TMTIndexesVz : public TCollection {
    SDELKA_CLASS(TMTIndexesVz, TCollection)
protected:
    explicit TMTIndexesVz(TRecordsListVz* ARecList);
    ~TMTIndexesVz() override = default;

public:
    TMTIndexVz* Add() { return static_cast<TMTIndexVz*>(TCollection::Add()); }
    TMTIndexVz* Items(int Index) const { return ItemsAs<TMTIndexVz>(Index); }
    TRecordsListVz* RecList() const { return FRecList; }
    // The first index whose Fields equal the text (ASCII case-insensitive, whole text), or nullptr.
    TMTIndexVz* GetIndexForFields(const String& Fields) const;
    // The first index whose fields name exactly these positions of the store's structure, in
    // this order, or nullptr: the columns, not the names, decide, so that fields renamed since
    // (a name given to another column) find the index over their own columns.
    TMTIndexVz* GetIndexForColumns(const TIntArrayVz& Columns) const;
    // Changes whenever GetIndexForFields or GetIndexForColumns could answer otherwise over the same
    // structure (an index added, removed, moved or given other fields), and is never the same for
    // two collections: a caller that keeps an answer with the stamp it was found under may use it
    // while the stamp holds and no update of the collection is under way.
    UInt64 Stamp() const { return FStamp; }
    void Restamp();
    // Every index rebuilds (a list-changed notification).
    void UpdateIndexes();
    void ClearIndexes();
    // Passes a record-list change to every index in collection order.
    void Notify(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action);
    virtual void NotifyRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex);

protected:
    using TCollection::Notify;
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
    void Update(TCollectionItem* Item) override;

private:
    TRecordsListVz* FRecList = nullptr;  // owner
    UInt64 FStamp = 0;
};

// How the in-memory store keeps a record: the kinds of the value slots, the pools the records'
// pieces are cut from, the layout of a record's value block and the part a record holds only while
// it is edited. Private to the store's files (structure, records, records list); nothing outside
// grid/memtable includes this header.
#pragma once

#include "grid/memtable/memtabledatavz.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// ---- record value blocks ------------------------------------------------------------------------

// How a field's value is kept in a block.
enum TMTSlotKindVz : unsigned char { skVariantVz, skStringVz, skInt64Vz, skDoubleVz, skInt32Vz, skSingleVz, skBoolVz };
// The state byte of a packed slot (a whole Variant slot keeps its own); a boolean is kept in its
// state byte alone.
enum : unsigned char { vsValueVz = 0, vsNullVz = 1, vsEmptyVz = 2, vsTrueVz = 3 };
static_assert(vsValueVz == TMTRecLayoutHeadVz::ValueState && vsTrueVz == TMTRecLayoutHeadVz::TrueState);

// ---- record pieces ------------------------------------------------------------------------------

namespace {
#if defined(__SANITIZE_ADDRESS__)
#define SDELKA_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SDELKA_POOL_ASAN 1
#endif
#endif
#ifdef SDELKA_POOL_ASAN
extern "C" void __asan_poison_memory_region(void const volatile* Addr, size_t Size);
extern "C" void __asan_unpoison_memory_region(void const volatile* Addr, size_t Size);
// A free piece is poisoned, so a record used after it was freed is caught as on the heap.
inline void PoisonPiece(const void* P, size_t Size) { __asan_poison_memory_region(P, Size); }
inline void UnpoisonPiece(const void* P, size_t Size) { __asan_unpoison_memory_region(P, Size); }
#else
inline void PoisonPiece(const void*, size_t) {}
inline void UnpoisonPiece(const void*, size_t) {}
#endif
}  // namespace

// The pieces (record header and value block) of the records made with one layout: all of one
// size, cut from slabs taken from the heap, with a list of the freed ones for the next records;
// no heap word or rounding per record. The layout holds its pool; the pool goes once the layout
// let go and the last piece came back. A record finds the pool of its piece through its layout,
// or, once a restructure moved it to another layout, through its side part. When every piece is
// back the slabs go too, so an emptied or closed table gives its memory back.
class TMTRecPoolVz {
public:
    // Pieces keep the record's alignment (the value block after the header needs no more).
    static constexpr size_t PieceAlign = alignof(TMemoryRecordVz);
    static_assert(PieceAlign >= alignof(Int64) && PieceAlign >= alignof(void*));

    explicit TMTRecPoolVz(size_t PieceSize) : FPieceSize((PieceSize + PieceAlign - 1) / PieceAlign * PieceAlign) {}
    TMTRecPoolVz(const TMTRecPoolVz&) = delete;
    TMTRecPoolVz& operator=(const TMTRecPoolVz&) = delete;
    ~TMTRecPoolVz() { FreeSlabs(); }

    size_t PieceSize() const { return FPieceSize; }

    void* Take() {
        void* p = FFree;
        if (p) {
            UnpoisonPiece(p, FPieceSize);
            FFree = *static_cast<void**>(p);
        } else {
            if (static_cast<size_t>(FEnd - FNext) < FPieceSize) [[unlikely]] NewSlab();
            p = FNext;
            UnpoisonPiece(p, FPieceSize);
            FNext += FPieceSize;
            // A filling table takes the pieces in address order: the lines of the piece a few
            // records on are asked for, to be written, now. Writing a record then finds its memory
            // at hand instead of holding up what follows (a text's count taken with a locked
            // instruction waits for every store before it).
            // Each line once: those that start inside the piece (the line it starts in began in
            // the piece before, or is its first).
            const std::byte* ahead = FNext + PrefetchPieces * FPieceSize;
            if (ahead < FEnd) {
                const std::byte* end = ahead + FPieceSize;
                for (auto* at = reinterpret_cast<const std::byte*>((reinterpret_cast<std::uintptr_t>(ahead) + 63) & ~std::uintptr_t{63});
                     at < end; at += 64)
                    __builtin_prefetch(at, 1);
            }
        }
        ++FLive;
        return p;
    }
    // Takes a piece back; the last one back frees the slabs (and the pool the layout let go of).
    void Give(void* P) {
        *static_cast<void**>(P) = FFree;
        FFree = P;
        PoisonPiece(P, FPieceSize);
        if (--FLive > 0) return;
        if (!FHeld) delete this;
        else FreeSlabs();
    }
    // The layout lets go of the pool.
    void Drop() {
        FHeld = false;
        if (FLive == 0) delete this;
    }

private:
    // A slab starts with the link to the slab before it (a whole alignment unit, so the pieces
    // after it stay aligned).
    static constexpr size_t HeadSize = PieceAlign > sizeof(void*) ? PieceAlign : sizeof(void*);
    // Slabs grow from a few pieces (a small table takes little) to MaxSlab, a size the heap
    // still cuts from its own arena and takes back for reuse.
    static constexpr size_t MaxSlab = size_t{64} * 1024 - 64;

    [[gnu::noinline]] void NewSlab() {
        size_t size = HeadSize + FPieceSize * FSlabPieces;
        if (size > MaxSlab) size = std::max(MaxSlab, HeadSize + FPieceSize);
        else FSlabPieces *= 2;
        auto* slab = static_cast<std::byte*>(::operator new(size));
        *reinterpret_cast<std::byte**>(slab) = FSlabs;
        FSlabs = slab;
        FNext = slab + HeadSize;
        FEnd = FNext + (size - HeadSize) / FPieceSize * FPieceSize;
        PoisonPiece(FNext, size - HeadSize);
    }
    void FreeSlabs() {
        for (std::byte* slab = FSlabs; slab;) {
            std::byte* before = *reinterpret_cast<std::byte**>(slab);
            ::operator delete(slab);
            slab = before;
        }
        FSlabs = nullptr;
        FFree = nullptr;
        FNext = FEnd = nullptr;
        FSlabPieces = FirstSlabPieces;
    }

    static constexpr size_t FirstSlabPieces = 8;
    static constexpr size_t PrefetchPieces = 4;
    size_t FPieceSize;
    bool FHeld = true;
    size_t FSlabPieces = FirstSlabPieces;
    size_t FLive = 0;
    void* FFree = nullptr;
    std::byte* FNext = nullptr;  // the current slab's unused pieces
    std::byte* FEnd = nullptr;
    std::byte* FSlabs = nullptr;  // the newest slab (each links to the one before)
};

// The layout of a record's value block: per field the slot's kind and place, the slots sorted by
// alignment so the block has no holes. The Variant and text slots come first, then plain data
// (numbers and the state bytes, which also hold the booleans) that a copy moves as bytes. A layout is shared by the
// records made with it and freed with the last of them; a structure change makes a new one for
// new records, and RelayoutRecords moves the stored records over.
struct TMTRecLayoutVz {
    // What a record's typed writes read in place (first, so that the layout is read as it).
    TMTRecLayoutHeadVz Head;
    using TSlot = TMTRecSlotVz;
    TMTDataStructVz* Struct = nullptr;  // owner
    std::vector<TSlot> Slots;
    size_t Size = 0;
    size_t PlainEnd = 0;   // bytes before this are plain data (the numbers and the states)
    size_t StatesAt = 0;   // one state byte per field
    mutable long Refs = 0;
    // The pieces of the records made with the layout (made with the first of them).
    mutable TMTRecPoolVz* Pool = nullptr;

    static TMTSlotKindVz KindOf(TVarType VarType) {
        switch (VarType) {
            case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
                return skInt32Vz;
            case varInt64: case varUInt64: case varCurrency: return skInt64Vz;
            case varDouble: case varDate: return skDoubleVz;
            case varSingle: return skSingleVz;
            case varBoolean: return skBoolVz;
            case varString: case varUString: case varOleStr: return skStringVz;
            default: return skVariantVz;
        }
    }
    static TMTValueClassVz ClassOf(TVarType VarType) {
        switch (VarType) {
            case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord:
            case varInt64:
                return mvcIntegerVz;
            case varCurrency: return mvcCurrencyVz;
            case varBoolean: return mvcBooleanVz;
            case varDouble: case varSingle: return mvcFloatVz;
            case varDate: return mvcDateVz;
            case varString: case varUString: case varOleStr: return mvcTextVz;
            default: return mvcVariantVz;  // varUInt64 and the whole Variant slots
        }
    }

    explicit TMTRecLayoutVz(TMTDataStructVz* AStruct, const std::vector<TVarType>& Kinds) : Struct(AStruct) {
        const size_t n = Kinds.size();
        Slots.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const TMTSlotKindVz k = KindOf(Kinds[i]);
            Slots[i] = TSlot{Kinds[i], k, k == skVariantVz ? mvcVariantVz : ClassOf(Kinds[i]), 0};
        }
        // The plain data first, largest alignment first, and the state bytes after it: a walk
        // that tests numbers finds them next to the record's header. The Variant and text slots
        // follow, aligned.
        static constexpr TMTSlotKindVz order[] = {skInt64Vz, skDoubleVz, skInt32Vz, skSingleVz, skBoolVz, skVariantVz, skStringVz};
        size_t at = 0;
        for (TMTSlotKindVz k : order) {
            if (k == skVariantVz) {
                StatesAt = at;
                at = (at + n + alignof(Int64) - 1) / alignof(Int64) * alignof(Int64);
                PlainEnd = at;
            }
            for (TSlot& s : Slots) {
                if (s.Kind != k) continue;
                s.Offset = static_cast<unsigned>(at);
                at += SlotSize(k);
            }
        }
        static_assert(sizeof(Variant) % alignof(Int64) == 0 && sizeof(String) % alignof(Int64) == 0 &&
                      alignof(Variant) <= alignof(Int64) && alignof(String) <= alignof(Int64));
        Size = at;
        for (const TSlot& s : Slots) {
            if (s.Kind == skVariantVz) ++VariantCount;
            else if (s.Kind == skStringVz) ++TextCount;
        }
        Head = TMTRecLayoutHeadVz{Slots.data(), static_cast<unsigned>(n), static_cast<unsigned>(StatesAt)};
        // A new block's plain data: zero numbers, every state Null.
        Blank.assign(PlainEnd, std::byte{0});
        if (n > 0) std::memset(Blank.data() + StatesAt, vsNullVz, n);
    }
    // The Variant slots follow the plain data, the text slots follow them.
    size_t VariantCount = 0;
    size_t TextCount = 0;
    std::vector<std::byte> Blank;
    Variant* VariantSlots(std::byte* B) const { return reinterpret_cast<Variant*>(B + PlainEnd); }
    String* TextSlots(std::byte* B) const { return reinterpret_cast<String*>(B + PlainEnd + VariantCount * sizeof(Variant)); }

    static size_t SlotSize(TMTSlotKindVz Kind) {
        switch (Kind) {
            case skVariantVz: return sizeof(Variant);
            case skStringVz: return sizeof(String);
            case skInt64Vz: return sizeof(Int64);
            case skDoubleVz: return sizeof(double);
            case skInt32Vz: return sizeof(int32_t);
            case skSingleVz: return sizeof(float);
            case skBoolVz: return 0;
        }
        return 0;
    }

    ~TMTRecLayoutVz() {
        if (Pool) Pool->Drop();
    }
    TMTRecLayoutVz(const TMTRecLayoutVz&) = delete;
    TMTRecLayoutVz& operator=(const TMTRecLayoutVz&) = delete;

    int Count() const { return static_cast<int>(Slots.size()); }
    void AddRef() const { ++Refs; }
    static void Release(const TMTRecLayoutVz* L) {
        if (L && --L->Refs == 0) delete L;
    }

    // Makes every value of the Size bytes at B Null.
    void InitBlock(std::byte* B) const {
        // The plain data is whole words (the Variant and text slots after it are word-aligned).
        const size_t plain = PlainEnd, variants = VariantCount, texts = TextCount;
        const std::byte* blank = Blank.data();
        size_t i = 0;
        for (; i + 2 * sizeof(UInt64) <= plain; i += 2 * sizeof(UInt64)) std::memcpy(B + i, blank + i, 2 * sizeof(UInt64));
        if (i < plain) std::memcpy(B + i, blank + i, sizeof(UInt64));
        Variant* v = reinterpret_cast<Variant*>(B + plain);
        if (variants > 0) [[unlikely]] InitVariants(v);
        String* t = reinterpret_cast<String*>(v + variants);
        for (size_t i = 0; i < texts; ++i) new (t + i) String();
    }
    // Out of the way of the common blocks, which have no whole-Variant slot.
    [[gnu::noinline]] void InitVariants(Variant* V) const {
        for (size_t i = 0; i < VariantCount; ++i) new (V + i) Variant(Null());
    }
    // A new block with every value Null.
    std::byte* NewBlock() const {
        if (Size == 0) return nullptr;
        auto* b = static_cast<std::byte*>(::operator new(Size));
        InitBlock(b);
        return b;
    }
    std::byte* CopyBlock(const std::byte* Source) const {
        if (Size == 0) return nullptr;
        auto* b = static_cast<std::byte*>(::operator new(Size));
        std::memcpy(b, Source, PlainEnd);
        auto* from = const_cast<std::byte*>(Source);
        const Variant* sv = VariantSlots(from);
        Variant* v = VariantSlots(b);
        for (size_t i = 0; i < VariantCount; ++i) new (v + i) Variant(sv[i]);
        const String* st = TextSlots(from);
        String* t = TextSlots(b);
        for (size_t i = 0; i < TextCount; ++i) new (t + i) String(st[i]);
        return b;
    }
    // Ends the values' lives (the memory stays).
    void ClearBlock(std::byte* B) const {
        Variant* v = VariantSlots(B);
        for (size_t i = 0; i < VariantCount; ++i) v[i].~Variant();
        String* t = TextSlots(B);
        for (size_t i = 0; i < TextCount; ++i) t[i].~String();
    }
    void FreeBlock(std::byte* B) const {
        if (!B) return;
        ClearBlock(B);
        ::operator delete(B);
    }
    // Exchanges the values of two blocks (cannot fail).
    void SwapBlocks(std::byte* A, std::byte* B) const {
        for (size_t i = 0; i < PlainEnd; ++i) std::swap(A[i], B[i]);
        std::swap_ranges(VariantSlots(A), VariantSlots(A) + VariantCount, VariantSlots(B));
        std::swap_ranges(TextSlots(A), TextSlots(A) + TextCount, TextSlots(B));
    }

    Variant Get(const std::byte* B, int Index) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        const std::byte* p = B + s.Offset;
        if (s.Kind == skVariantVz) return *reinterpret_cast<const Variant*>(p);
        const unsigned char state = static_cast<unsigned char>(B[StatesAt + static_cast<size_t>(Index)]);
        if (s.Kind == skBoolVz) {
            if (state == vsNullVz || state == vsEmptyVz) return state == vsNullVz ? Null() : Unassigned();
            return Variant(state == vsTrueVz);
        }
        if (state != vsValueVz) return state == vsNullVz ? Null() : Unassigned();
        switch (s.VarType) {
            case varSmallint: return Variant(static_cast<short>(Load<int32_t>(p)));
            case varInteger: return Variant(static_cast<int>(Load<int32_t>(p)));
            case varShortInt: return Variant(static_cast<signed char>(Load<int32_t>(p)));
            case varByte: return Variant(static_cast<unsigned char>(Load<int32_t>(p)));
            case varWord: return Variant(static_cast<unsigned short>(Load<int32_t>(p)));
            case varLongWord: return Variant(static_cast<unsigned>(Load<uint32_t>(p)));
            case varInt64: return Variant(static_cast<long long>(Load<Int64>(p)));
            case varUInt64: return Variant(static_cast<unsigned long long>(Load<UInt64>(p)));
            case varCurrency: return Variant(Currency::FromRaw(Load<Int64>(p)));
            case varDouble: return Variant(Load<double>(p));
            case varDate: return VarFromDateTime(TDateTime(Load<double>(p)));
            case varSingle: return Variant(Load<float>(p));
            case varUString: return Variant(*reinterpret_cast<const String*>(p));
            default: return VarAsType(Variant(*reinterpret_cast<const String*>(p)), s.VarType);
        }
    }

    // The class of a value in the block and the kind its Variant would have.
    TMTValueClassVz Class(const std::byte* B, int Index, TVarType& VarType) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        if (s.Kind == skVariantVz) {
            VarType = reinterpret_cast<const Variant*>(B + s.Offset)->VType();
            if (VarType == varNull) return mvcNullVz;
            return VarType == varEmpty ? mvcEmptyVz : mvcVariantVz;
        }
        const unsigned char state = static_cast<unsigned char>(B[StatesAt + static_cast<size_t>(Index)]);
        if (state == vsNullVz || state == vsEmptyVz) {
            VarType = state == vsNullVz ? varNull : varEmpty;
            return state == vsNullVz ? mvcNullVz : mvcEmptyVz;
        }
        VarType = s.VarType;
        return s.Class;
    }
    Int64 GetInt(const std::byte* B, int Index) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        const std::byte* p = B + s.Offset;
        switch (s.Class) {
            case mvcBooleanVz:
                return static_cast<unsigned char>(B[StatesAt + static_cast<size_t>(Index)]) == vsTrueVz ? -1 : 0;
            case mvcIntegerVz: case mvcCurrencyVz: break;
            default: return 0;
        }
        switch (s.VarType) {
            case varSmallint: return static_cast<short>(Load<int32_t>(p));
            case varInteger: return Load<int32_t>(p);
            case varShortInt: return static_cast<signed char>(Load<int32_t>(p));
            case varByte: return static_cast<unsigned char>(Load<int32_t>(p));
            case varWord: return static_cast<unsigned short>(Load<int32_t>(p));
            case varLongWord: return Load<uint32_t>(p);
            default: return Load<Int64>(p);  // varInt64, varCurrency
        }
    }
    double GetFloat(const std::byte* B, int Index) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        if (s.Class != mvcFloatVz && s.Class != mvcDateVz) return 0;
        return s.Kind == skSingleVz ? static_cast<double>(Load<float>(B + s.Offset)) : Load<double>(B + s.Offset);
    }
    const String& GetText(const std::byte* B, int Index) const {
        static const String empty;
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        return s.Class == mvcTextVz ? *reinterpret_cast<const String*>(B + s.Offset) : empty;
    }

    // Stores a value that is of the slot's kind, Null or Unassigned (a whole Variant slot takes
    // anything).
    void Put(std::byte* B, int Index, const Variant& Value) const { PutAs(B, Index, Value); }
    // The same from a value about to go: a text or a whole Variant is moved into its slot, not
    // copied (no count taken on the text only to drop it with the Variant).
    void Put(std::byte* B, int Index, Variant&& Value) const { PutAs(B, Index, std::move(Value)); }

    // Stores any value, cast to the slot's kind first (the cast's errors propagate, the block is
    // then unchanged).
    void PutCast(std::byte* B, int Index, const Variant& Value) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        const TVarType vt = Value.VType();
        if (s.Kind == skVariantVz || vt == s.VarType || vt == varNull || vt == varEmpty) Put(B, Index, Value);
        else Put(B, Index, CastValueToVarTypeVz(Value, s.VarType));
    }
    void PutCast(std::byte* B, int Index, Variant&& Value) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        const TVarType vt = Value.VType();
        if (s.Kind == skVariantVz || vt == s.VarType || vt == varNull || vt == varEmpty) Put(B, Index, std::move(Value));
        else Put(B, Index, CastValueToVarTypeVz(Value, s.VarType));
    }

    // Typed stores of a value of one kind, without a Variant: each writes into a slot of that kind
    // (and of the kinds whose cast from it is exact, as the Variant cast would store them) and
    // answers true; for any other slot (a whole Variant slot too) it does nothing and answers
    // false, and the caller stores the value's Variant through PutCast, whose casts and errors
    // are the rule.
    bool PutInteger(std::byte* B, int Index, int Value) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        std::byte* p = B + s.Offset;
        if (s.VarType == varInteger) [[likely]] Store<int32_t>(p, Value);
        else if (s.VarType == varInt64) Store<Int64>(p, Value);
        else if (s.VarType == varDouble) Store<double>(p, Value);
        else return false;
        SetValueState(B, Index);
        return true;
    }
    bool PutLargeInt(std::byte* B, int Index, Int64 Value) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        std::byte* p = B + s.Offset;
        if (s.VarType == varInt64) [[likely]] {
            Store<Int64>(p, Value);
        } else if (s.VarType == varInteger && Value >= INT32_MIN && Value <= INT32_MAX) {
            Store<int32_t>(p, static_cast<int32_t>(Value));
        } else {
            return false;  // out of an integer's range too: the cast raises its overflow error
        }
        SetValueState(B, Index);
        return true;
    }
    // A double as Variant(double) (AsDate false) or as a date (VarFromDateTime).
    bool PutFloat(std::byte* B, int Index, double Value, bool AsDate) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        if (s.VarType != (AsDate ? varDate : varDouble)) return false;
        Store<double>(B + s.Offset, Value);
        SetValueState(B, Index);
        return true;
    }
    bool PutCurrency(std::byte* B, int Index, Currency Value) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        if (s.VarType != varCurrency) return false;
        Store<Int64>(B + s.Offset, Value.Raw());
        SetValueState(B, Index);
        return true;
    }
    bool PutBoolean(std::byte* B, int Index, bool Value) const {
        if (Slots[static_cast<size_t>(Index)].VarType != varBoolean) return false;
        B[StatesAt + static_cast<size_t>(Index)] = static_cast<std::byte>(Value ? vsTrueVz : vsValueVz);
        return true;
    }
    // Value is moved from only when the answer is true. Every text slot takes it: the cast
    // between the text kinds keeps the text.
    bool PutText(std::byte* B, int Index, String& Value) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        if (s.Kind != skStringVz) return false;
        *reinterpret_cast<String*>(B + s.Offset) = std::move(Value);
        SetValueState(B, Index);
        return true;
    }
    // A value of a kind with a typed store, stored through it (true); false, with nothing done,
    // for another kind or a slot the typed store does not take.
    template <class V>
    bool PutKnown(std::byte* B, int Index, V&& Value) const {
        switch (Value.VType()) {
            case varInteger: return PutInteger(B, Index, Value.AsInteger());
            case varInt64: return PutLargeInt(B, Index, Value.AsInt64());
            case varDouble: return PutFloat(B, Index, Value.AsDouble(), false);
            case varDate: return PutFloat(B, Index, Value.AsDouble(), true);
            case varCurrency: return PutCurrency(B, Index, Value.AsCurrency());
            case varBoolean: return PutBoolean(B, Index, Value.AsBoolean());
            case varUString: case varString: case varOleStr: {
                const TSlot& s = Slots[static_cast<size_t>(Index)];
                if (s.Kind != skStringVz) return false;
                *reinterpret_cast<String*>(B + s.Offset) = std::forward<V>(Value).AsString();
                SetValueState(B, Index);
                return true;
            }
            default: return false;
        }
    }
    void PutNull(std::byte* B, int Index) const {
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        std::byte* p = B + s.Offset;
        if (s.Kind == skVariantVz) {
            *reinterpret_cast<Variant*>(p) = Null();
            return;
        }
        if (s.Kind == skStringVz) reinterpret_cast<String*>(p)->clear();
        B[StatesAt + static_cast<size_t>(Index)] = static_cast<std::byte>(vsNullVz);
    }

    // True when the layout was made for the kinds of these fields (asked for every new record:
    // a plain walk over the field list).
    bool Fits(void* const* Fields, int FieldCount) const {
        if (FieldCount != Count()) return false;
        for (size_t i = 0; i < Slots.size(); ++i)
            if (static_cast<const TMTDataFieldVz*>(Fields[i])->VarDataType() != Slots[i].VarType) return false;
        return true;
    }

private:
    // Both Puts in one body, so a record's write of a fresh value runs it in place.
    template <class V>
    [[gnu::always_inline]] void PutAs(std::byte* B, int Index, V&& Value) const {
        constexpr bool moved = !std::is_lvalue_reference_v<V>;
        const TSlot& s = Slots[static_cast<size_t>(Index)];
        std::byte* p = B + s.Offset;
        if (s.Kind == skVariantVz) {
            *reinterpret_cast<Variant*>(p) = std::forward<V>(Value);
            return;
        }
        auto& state = reinterpret_cast<unsigned char&>(B[StatesAt + static_cast<size_t>(Index)]);
        const TVarType vt = Value.VType();
        if (vt == varNull || vt == varEmpty) {
            if (s.Kind == skStringVz) reinterpret_cast<String*>(p)->clear();
            state = vt == varNull ? vsNullVz : vsEmptyVz;
            return;
        }
        switch (s.Kind) {
            case skStringVz:
                if constexpr (moved) *reinterpret_cast<String*>(p) = std::move(Value).AsString();
                else *reinterpret_cast<String*>(p) = Value.AsString();
                break;
            case skInt32Vz:
                if (s.VarType == varLongWord) Store<uint32_t>(p, static_cast<uint32_t>(Value.AsInt64()));
                else Store<int32_t>(p, Value.AsInteger());
                break;
            case skInt64Vz:
                if (s.VarType == varCurrency) Store<Int64>(p, Value.AsCurrency().Raw());
                else if (s.VarType == varUInt64) Store<UInt64>(p, Value.AsUInt64());
                else Store<Int64>(p, Value.AsInt64());
                break;
            case skDoubleVz: Store<double>(p, Value.AsDouble()); break;
            case skSingleVz: Store<float>(p, static_cast<float>(Value.AsDouble())); break;
            case skBoolVz: state = Value.AsBoolean() ? vsTrueVz : vsValueVz; return;
            default: break;
        }
        state = vsValueVz;
    }

    void SetValueState(std::byte* B, int Index) const { B[StatesAt + static_cast<size_t>(Index)] = static_cast<std::byte>(vsValueVz); }

    template <class T>
    static T Load(const std::byte* P) {
        T v;
        std::memcpy(&v, P, sizeof(T));
        return v;
    }
    template <class T>
    static void Store(std::byte* P, T V) {
        std::memcpy(P, &V, sizeof(T));
    }
};

// What a record holds only while it is edited or has changes.
struct TMemoryRecordVz::TSideVz {
    std::byte* Values = nullptr;  // the current values when the record does not carry them
    std::byte* Old = nullptr;     // the old values (while HasOld)
    std::byte* TmpOld = nullptr;  // the values when the edit began (while HasTmpOld)
    TUpdateErrorVz* UpdateError = nullptr;
    // The pool of the record's piece once the record left the layout it was made with.
    TMTRecPoolVz* PiecePool = nullptr;
    int UpdateIndex = -1;
    bool HasOld = false;
    bool HasTmpOld = false;
};

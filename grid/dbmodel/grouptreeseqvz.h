// A sequence of a million entries that takes an insertion or a deletion anywhere in logarithmic
// time: the entries stand in blocks of at most a few hundred, the blocks in order, and a Fenwick
// tree over the blocks' sizes turns a position into its block and back. An entry can tell where it
// stands (the hook gives it its block's number whenever it is put in a block), so that its
// position is found without a search of the whole sequence. Private to the group tree.
#pragma once

#include "grid/dbmodel/grouptreememvz.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

template <class T>
class TGroupTreeSeqVz {
public:
    static constexpr std::uint32_t NoBlock = UINT32_MAX;
    // Called with each entry and the number of the block it now stands in.
    using TPlacedFn = void (*)(const T&, std::uint32_t);

    explicit TGroupTreeSeqVz(TPlacedFn Placed = nullptr) : FPlaced(Placed) {}

    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }

    // The blocks stay allocated (with their room) for the entries that come next: a sequence
    // listed anew from a million entries does not ask the system for its memory again.
    void clear() {
        FOrder.clear();
        for (std::size_t I = 0; I < FTaken; ++I) {
            FBlocks[I]->Items.clear();
            FBlocks[I]->Order = NoBlock;
        }
        FTaken = 0;
        FTree.clear();
        FSize = 0;
        FCacheValid = false;
    }

    // Replaces every entry by Items, in blocks filled to half their room.
    void assign(const std::vector<T>& Items) {
        assign(Items.size(), [&Items](std::size_t I) -> const T& { return Items[I]; });
    }
    // The same with the entries Make(0) .. Make(Count - 1).
    template <class F>
    void assign(std::size_t Count, F Make) {
        clear();
        for (std::size_t From = 0; From < Count; From += Half) {
            TBlock* B = NewBlock();
            const std::size_t To = std::min(Count, From + Half);
            B->Items.reserve(To - From);
            for (std::size_t I = From; I < To; ++I) B->Items.push_back(Make(I));
            B->Order = std::uint32_t(FOrder.size());
            FOrder.push_back(B);
            Placed(B);
        }
        FSize = Count;
        RebuildTree();
    }

    // Filling from empty at the end only: Append each entry, then Appended before any other use.
    void Append(const T& Value) {
        if (FOrder.empty() || FOrder.back()->Items.size() >= Half) {
            TBlock* B = NewBlock();
            B->Order = std::uint32_t(FOrder.size());
            B->Items.reserve(Half);
            FOrder.push_back(B);
        }
        TBlock* B = FOrder.back();
        B->Items.push_back(Value);
        if (FPlaced) FPlaced(Value, B->Id);
        ++FSize;
    }
    void Appended() { RebuildTree(); }

    T& operator[](std::size_t Index) {
        std::size_t Offset;
        TBlock* B = Locate(Index, Offset);
        return B->Items[Offset];
    }
    const T& operator[](std::size_t Index) const { return const_cast<TGroupTreeSeqVz*>(this)->operator[](Index); }

    void insert(std::size_t Index, const T& Value) {
        if (FOrder.empty()) {
            TBlock* B = NewBlock();
            B->Order = 0;
            FOrder.push_back(B);
            RebuildTree();
        }
        TBlock* B;
        std::size_t Offset;
        if (Index >= FSize) {
            B = FOrder.back();
            Offset = B->Items.size();
        } else {
            B = Locate(Index, Offset);
        }
        B->Items.insert(B->Items.begin() + std::ptrdiff_t(Offset), Value);
        if (FPlaced) FPlaced(Value, B->Id);
        ++FSize;
        FCacheValid = false;
        if (B->Items.size() > 2 * Half) Split(B);
        else Add(B->Order, 1);
    }

    void erase(std::size_t Index) {
        std::size_t Offset;
        TBlock* B = Locate(Index, Offset);
        B->Items.erase(B->Items.begin() + std::ptrdiff_t(Offset));
        --FSize;
        FCacheValid = false;
        if (B->Items.empty()) {
            // An empty block leaves the order (it stays allocated: entries may still name it).
            FOrder.erase(FOrder.begin() + B->Order);
            for (std::size_t I = B->Order; I < FOrder.size(); ++I) FOrder[I]->Order = std::uint32_t(I);
            B->Order = NoBlock;
            RebuildTree();
        } else {
            Add(B->Order, -1);
        }
    }

    // The position of an entry equal to Value in block BlockNo, else -1.
    std::ptrdiff_t IndexIn(std::uint32_t BlockNo, const T& Value) const {
        if (BlockNo >= FTaken) return -1;
        const TBlock* B = FBlocks[BlockNo].get();
        if (B->Order == NoBlock) return -1;
        auto It = std::find(B->Items.begin(), B->Items.end(), Value);
        if (It == B->Items.end()) return -1;
        return std::ptrdiff_t(Prefix(B->Order) + std::size_t(It - B->Items.begin()));
    }

private:
    // Blocks split at twice this many entries; the two halves keep this many each.
    static constexpr std::size_t Half = 256;

    struct TBlock {
        TGroupTreeArrayVz<T> Items;
        std::uint32_t Id = 0;
        std::uint32_t Order = NoBlock;
    };

    // A block not in use: one kept from before the last clear, else a new one. A block's number
    // is its place among all blocks, so an entry that names a block taken again is not found
    // in it (or is, when it stands there again).
    TBlock* NewBlock() {
        if (FTaken == FBlocks.size()) {
            FBlocks.push_back(std::make_unique<TBlock>());
            FBlocks.back()->Id = std::uint32_t(FBlocks.size() - 1);
        }
        return FBlocks[FTaken++].get();
    }

    void Placed(TBlock* B) {
        if (FPlaced)
            for (const T& X : B->Items) FPlaced(X, B->Id);
    }

    void Split(TBlock* B) {
        TBlock* C = NewBlock();
        C->Items.assign(B->Items.begin() + std::ptrdiff_t(Half), B->Items.end());
        B->Items.resize(Half);
        Placed(C);
        FOrder.insert(FOrder.begin() + B->Order + 1, C);
        for (std::size_t I = B->Order + 1; I < FOrder.size(); ++I) FOrder[I]->Order = std::uint32_t(I);
        RebuildTree();
    }

    // ---- the Fenwick tree over the blocks' sizes (1-based inside) ----
    void RebuildTree() {
        const std::size_t N = FOrder.size();
        FTree.assign(N + 1, 0);
        for (std::size_t I = 1; I <= N; ++I) {
            FTree[I] += FOrder[I - 1]->Items.size();
            const std::size_t J = I + (I & (~I + 1));
            if (J <= N) FTree[J] += FTree[I];
        }
        FTop = 1;
        while (FTop * 2 <= N) FTop *= 2;
        FCacheValid = false;
    }
    void Add(std::size_t Order, std::ptrdiff_t Delta) {
        for (std::size_t I = Order + 1; I < FTree.size(); I += I & (~I + 1)) FTree[I] = std::size_t(std::ptrdiff_t(FTree[I]) + Delta);
    }
    // The entries in the blocks before block Order.
    std::size_t Prefix(std::size_t Order) const {
        std::size_t S = 0;
        for (std::size_t I = Order; I > 0; I -= I & (~I + 1)) S += FTree[I];
        return S;
    }
    // The block that holds position Index and the position inside it.
    TBlock* Locate(std::size_t Index, std::size_t& Offset) {
        if (FCacheValid && Index >= FCacheStart && Index < FCacheStart + FCache->Items.size()) {
            Offset = Index - FCacheStart;
            return FCache;
        }
        std::size_t Pos = 0, Rest = Index;
        for (std::size_t Step = FTop; Step > 0; Step /= 2) {
            const std::size_t Next = Pos + Step;
            if (Next < FTree.size() && FTree[Next] <= Rest) {
                Pos = Next;
                Rest -= FTree[Next];
            }
        }
        // Pos blocks lie wholly before Index.
        FCache = FOrder[Pos];
        FCacheStart = Index - Rest;
        FCacheValid = true;
        Offset = Rest;
        return FCache;
    }

    TPlacedFn FPlaced;
    std::vector<TBlock*> FOrder;
    std::vector<std::unique_ptr<TBlock>> FBlocks;
    std::size_t FTaken = 0;
    std::vector<std::size_t> FTree;
    std::size_t FTop = 1;
    std::size_t FSize = 0;
    TBlock* FCache = nullptr;
    std::size_t FCacheStart = 0;
    bool FCacheValid = false;
};

// The memory of the group tree's nodes and arrays. A tree over a large view holds a node per
// record, made and freed by the hundred thousand at every regrouping: nodes are cut from large
// blocks (a pointer bump, or a node freed before in the same block) aligned to their size, and a
// block whose last node is freed is kept for the next build (as the general heap keeps what a tree
// of small nodes frees), so that grouping again does not fault in fresh memory. A block is the size
// of a large page and asks the system for one, so that the first grouping of a large view takes a
// fault per block rather than one per small page. Nodes of another size (a node class derived from
// the tree's) come from the general heap. The tree's arrays (grouptreememvz.h) take the same way:
// the small blocks of its sequences from pools of their sizes, arrays of megabytes as whole large
// pages, kept when freed for the next build. Under the address sanitizer the memory not handed out
// is poisoned and a freed node is never handed out again (its block goes when all its nodes have
// gone), so that a node used after it was freed is caught; arrays come from the general heap there.
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbmodel/grouptreememvz.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define SDELKA_GROUP_NODE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SDELKA_GROUP_NODE_ASAN 1
#endif
#endif
#ifndef SDELKA_GROUP_NODE_ASAN
#define SDELKA_GROUP_NODE_ASAN 0
#endif

#if SDELKA_GROUP_NODE_ASAN
#include <sanitizer/asan_interface.h>
#define GROUP_NODE_POISON(P, N) ASAN_POISON_MEMORY_REGION(P, N)
#define GROUP_NODE_UNPOISON(P, N) ASAN_UNPOISON_MEMORY_REGION(P, N)
#else
#define GROUP_NODE_POISON(P, N) ((void)(P), (void)(N))
#define GROUP_NODE_UNPOISON(P, N) ((void)(P), (void)(N))
#endif

namespace {

// A block is aligned to its size, so a node's block is found from the node's address.
constexpr std::size_t GroupNodeBlockBytes = std::size_t(1) << 21;

// Bytes (a whole number of large pages) aligned to a large page, asking the system for large pages.
void* LargePages(std::size_t Bytes) {
    void* Mem = std::aligned_alloc(GroupNodeBlockBytes, Bytes);
    if (!Mem) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A hint only: where large pages are not to be had the memory is faulted in as before.
    madvise(Mem, Bytes, MADV_HUGEPAGE);
#endif
    return Mem;
}

struct TGroupNodeBlockVz {
    TGroupNodeBlockVz* Prev = nullptr;  // the blocks with room, doubly linked
    TGroupNodeBlockVz* Next = nullptr;
    void* Free = nullptr;               // nodes freed in this block, linked through their first word
    char* Bump = nullptr;               // the part of the block never handed out starts here
    char* End = nullptr;
    std::size_t Live = 0;
    bool Listed = false;
};

struct TGroupNodePoolVz {
    std::size_t NodeBytes = 0;
    TGroupNodeBlockVz* Room = nullptr;  // blocks that can hand out a node
    TGroupNodeBlockVz* Spare = nullptr; // empty blocks kept back, linked through Next

    static TGroupNodeBlockVz* BlockOf(void* P) {
        return reinterpret_cast<TGroupNodeBlockVz*>(reinterpret_cast<std::uintptr_t>(P) & ~(GroupNodeBlockBytes - 1));
    }

    void List(TGroupNodeBlockVz* B) {
        B->Prev = nullptr;
        B->Next = Room;
        if (Room) Room->Prev = B;
        Room = B;
        B->Listed = true;
    }

    void Unlist(TGroupNodeBlockVz* B) {
        if (B->Prev) B->Prev->Next = B->Next;
        else Room = B->Next;
        if (B->Next) B->Next->Prev = B->Prev;
        B->Prev = B->Next = nullptr;
        B->Listed = false;
    }

    TGroupNodeBlockVz* NewBlock() {
        TGroupNodeBlockVz* B = Spare;
        if (B) Spare = B->Next;
        if (!B) B = new (LargePages(GroupNodeBlockBytes)) TGroupNodeBlockVz;
        const std::size_t Head = (sizeof(TGroupNodeBlockVz) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
        B->Prev = B->Next = nullptr;
        B->Free = nullptr;
        B->Bump = reinterpret_cast<char*>(B) + Head;
        B->End = reinterpret_cast<char*>(B) + GroupNodeBlockBytes;
        B->Live = 0;
        GROUP_NODE_POISON(B->Bump, std::size_t(B->End - B->Bump));
        return B;
    }

    void* Take() {
        if (!Room) List(NewBlock());
        TGroupNodeBlockVz* B = Room;
        void* P;
        if (B->Free) {
            P = B->Free;
            B->Free = *static_cast<void**>(P);
        } else {
            P = B->Bump;
            B->Bump += NodeBytes;
        }
        ++B->Live;
        if (!B->Free && B->Bump + NodeBytes > B->End) Unlist(B);
        GROUP_NODE_UNPOISON(P, NodeBytes);
        return P;
    }

    void Give(void* P) {
        TGroupNodeBlockVz* B = BlockOf(P);
        if (--B->Live == 0) {
            if (B->Listed) Unlist(B);
            if (SDELKA_GROUP_NODE_ASAN) {
                std::free(B);
                return;
            }
            B->Next = Spare;
            Spare = B;
            return;
        }
        if (SDELKA_GROUP_NODE_ASAN) {
            GROUP_NODE_POISON(P, NodeBytes);
            return;
        }
        *static_cast<void**>(P) = B->Free;
        B->Free = P;
        if (!B->Listed) List(B);
    }
};

TGroupNodePoolVz& GroupNodePool() {
    // Nodes belong to the thread that runs the grid; the pool is never freed, as nodes may outlive
    // static destruction order.
    static TGroupNodePoolVz* Pool = new TGroupNodePoolVz{
        (sizeof(TGroupDataTreeNodeVz) + alignof(TGroupDataTreeNodeVz) - 1) & ~(alignof(TGroupDataTreeNodeVz) - 1), nullptr, nullptr};
    return *Pool;
}

// The sequences' blocks: sizes of 1 KB to 16 KB, each rounded up to a power of two, from a pool
// of their own.
constexpr std::size_t SmallArrayMin = std::size_t(1) << 10;
constexpr std::size_t SmallArrayMax = std::size_t(1) << 14;
// Arrays from this size on are whole large pages.
constexpr std::size_t LargeArrayMin = std::size_t(1) << 20;
// Freed large arrays kept for the next build, at most this many bytes.
constexpr std::size_t LargeArraysKept = std::size_t(64) << 20;

TGroupNodePoolVz& SmallArrayPool(std::size_t Bytes) {
    static std::array<TGroupNodePoolVz*, 5> Pools{};
    std::size_t K = 0;
    while ((SmallArrayMin << K) < Bytes) ++K;
    if (!Pools[K]) Pools[K] = new TGroupNodePoolVz{SmallArrayMin << K, nullptr, nullptr};
    return *Pools[K];
}

struct TLargeArraysVz {
    struct TKeptVz {
        void* Mem;
        std::size_t Bytes;
    };
    std::vector<TKeptVz> Kept;
    std::size_t KeptBytes = 0;
};

TLargeArraysVz& LargeArrays() {
    static TLargeArraysVz* A = new TLargeArraysVz;
    return *A;
}

std::size_t LargePageBytes(std::size_t Bytes) { return (Bytes + GroupNodeBlockBytes - 1) & ~(GroupNodeBlockBytes - 1); }

}  // namespace

void* GroupTreeArrayTake(std::size_t Bytes) {
    if (SDELKA_GROUP_NODE_ASAN || Bytes < SmallArrayMin || (Bytes > SmallArrayMax && Bytes < LargeArrayMin))
        return ::operator new(Bytes);
    if (Bytes <= SmallArrayMax) return SmallArrayPool(Bytes).Take();
    // The smallest kept array that is large enough and not more than twice the size.
    const std::size_t Want = LargePageBytes(Bytes);
    TLargeArraysVz& A = LargeArrays();
    std::size_t Best = A.Kept.size();
    for (std::size_t I = 0; I < A.Kept.size(); ++I)
        if (A.Kept[I].Bytes >= Want && A.Kept[I].Bytes <= 2 * Want && (Best == A.Kept.size() || A.Kept[I].Bytes < A.Kept[Best].Bytes))
            Best = I;
    if (Best < A.Kept.size()) {
        void* Mem = A.Kept[Best].Mem;
        A.KeptBytes -= A.Kept[Best].Bytes;
        A.Kept.erase(A.Kept.begin() + std::ptrdiff_t(Best));
        return Mem;
    }
    return LargePages(Want);
}

void GroupTreeArrayGive(void* P, std::size_t Bytes) {
    if (!P) return;
    if (SDELKA_GROUP_NODE_ASAN || Bytes < SmallArrayMin || (Bytes > SmallArrayMax && Bytes < LargeArrayMin)) {
        ::operator delete(P);
        return;
    }
    if (Bytes <= SmallArrayMax) {
        SmallArrayPool(Bytes).Give(P);
        return;
    }
    const std::size_t Have = LargePageBytes(Bytes);
    TLargeArraysVz& A = LargeArrays();
    // The oldest kept arrays go first when keeping this one would pass the bound.
    while (!A.Kept.empty() && A.KeptBytes + Have > LargeArraysKept) {
        std::free(A.Kept.front().Mem);
        A.KeptBytes -= A.Kept.front().Bytes;
        A.Kept.erase(A.Kept.begin());
    }
    if (Have > LargeArraysKept) {
        std::free(P);
        return;
    }
    A.Kept.push_back({P, Have});
    A.KeptBytes += Have;
}

void* TGroupDataTreeNodeVz::operator new(std::size_t Size) {
    if (Size != sizeof(TGroupDataTreeNodeVz)) return ::operator new(Size);
    return GroupNodePool().Take();
}

void TGroupDataTreeNodeVz::operator delete(void* P, std::size_t Size) {
    if (!P) return;
    if (Size != sizeof(TGroupDataTreeNodeVz)) {
        ::operator delete(P);
        return;
    }
    GroupNodePool().Give(P);
}


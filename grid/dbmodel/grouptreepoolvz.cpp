// The memory of the group tree's nodes. A tree over a large view holds a node per record, made and
// freed by the hundred thousand at every regrouping: nodes are cut from large blocks (a pointer
// bump, or a node freed before in the same block) aligned to their size, and a block whose last node
// is freed is kept for the next build (as the general heap keeps what a tree of small nodes frees),
// so that grouping again does not fault in fresh memory. A block is the size of a large page and
// asks the system for one, so that the first grouping of a large view takes a fault per block
// rather than one per small page. Nodes of another size (a
// node class derived from the tree's) come from the general heap. Under the address sanitizer
// the memory not handed out is poisoned and a freed node is never handed out again (its block goes
// when all its nodes have gone), so that a node used after it was freed is caught.
#include "grid/dbmodel/grouptreevz.h"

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
        if (!B) {
            void* Mem = std::aligned_alloc(GroupNodeBlockBytes, GroupNodeBlockBytes);
            if (!Mem) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
            // A hint only: where large pages are not to be had the block is faulted in as before.
            madvise(Mem, GroupNodeBlockBytes, MADV_HUGEPAGE);
#endif
            B = new (Mem) TGroupNodeBlockVz;
        }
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

}  // namespace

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


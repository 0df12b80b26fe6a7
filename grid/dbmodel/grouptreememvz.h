// The memory of the group tree's arrays of a value per record (the build's keys, order and footer
// values, the blocks of the record look-up and of the visible rows). A first grouping of a large
// view asks the system for a hundred megabytes or more, and every small page of it costs a fault
// when first written: large arrays take large pages, and their memory is kept for the next build
// when they are freed; the sequences' small blocks are cut from large pages as the tree's nodes are
// (grouptreepoolvz.cpp). Private to the group tree.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

void* GroupTreeArrayTake(std::size_t Bytes);
void GroupTreeArrayGive(void* P, std::size_t Bytes);

template <class T>
struct TGroupTreeArrayAllocVz {
    using value_type = T;
    TGroupTreeArrayAllocVz() = default;
    template <class U>
    TGroupTreeArrayAllocVz(const TGroupTreeArrayAllocVz<U>&) {}
    T* allocate(std::size_t N) {
        if (N > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(GroupTreeArrayTake(N * sizeof(T)));
    }
    void deallocate(T* P, std::size_t N) { GroupTreeArrayGive(P, N * sizeof(T)); }
    template <class U>
    bool operator==(const TGroupTreeArrayAllocVz<U>&) const { return true; }
};

template <class T>
using TGroupTreeArrayVz = std::vector<T, TGroupTreeArrayAllocVz<T>>;

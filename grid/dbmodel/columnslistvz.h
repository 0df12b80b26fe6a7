// Lists of columns kept as pointers only (visible, sort-marked, selected columns), and the column
// as the selection sees it.
#pragma once

#include <utility>
#include <vector>

// A list of objects that the list does not own, in the order they were put in.
template <class T> class TRefListVz {
public:
    TRefListVz() = default;
    // A list of a derived type's pointers as pointers of this type.
    template <class U> explicit TRefListVz(const std::vector<U*>& Source) : FItems(Source.begin(), Source.end()) {}
    int Count() const { return static_cast<int>(FItems.size()); }
    T* Items(int Index) const { return FItems[static_cast<std::size_t>(Index)]; }
    void Add(T* Item) { FItems.push_back(Item); }
    void Insert(int Index, T* Item) { FItems.insert(FItems.begin() + Index, Item); }
    int IndexOf(const T* Item) const {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i] == Item) return static_cast<int>(i);
        return -1;
    }
    void Remove(const T* Item) {
        const int i = IndexOf(Item);
        if (i >= 0) Delete(i);
    }
    void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
    void Exchange(int A, int B) { std::swap(FItems[static_cast<std::size_t>(A)], FItems[static_cast<std::size_t>(B)]); }
    void Clear() { FItems.clear(); }
    const std::vector<T*>& Vector() const { return FItems; }

private:
    std::vector<T*> FItems;
};

// A grid column as the selection keeps it: the selection follows the column when it moves and
// drops it when it leaves the grid, so it holds the column itself, not its index.
class ISelectionColumnVz {
public:
    virtual int SelectionIndex() = 0;     // the column's index among the grid's columns
    virtual bool SelectionVisible() = 0;  // the column is shown

protected:
    virtual ~ISelectionColumnVz();
};

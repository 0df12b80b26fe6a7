// The data grid's lists of columns, kept by the grid and by its models as pointers only.
#pragma once

#include <utility>
#include <vector>

class TColumnVz;

// Columns that the list does not own (visible, sort-marked, selected columns).
class TColumnsVzList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    TColumnVz* Items(int Index) const { return FItems[static_cast<std::size_t>(Index)]; }
    void Add(TColumnVz* Column) { FItems.push_back(Column); }
    void Insert(int Index, TColumnVz* Column) { FItems.insert(FItems.begin() + Index, Column); }
    int IndexOf(TColumnVz* Column) const;
    void Remove(TColumnVz* Column);
    void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
    void Exchange(int A, int B) { std::swap(FItems[static_cast<std::size_t>(A)], FItems[static_cast<std::size_t>(B)]); }
    void Clear() { FItems.clear(); }
    const std::vector<TColumnVz*>& Vector() const { return FItems; }

private:
    std::vector<TColumnVz*> FItems;
};

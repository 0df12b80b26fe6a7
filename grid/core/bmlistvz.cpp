#include "grid/core/bmlistvz.h"

#include "grid/core/coretoolsvz.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void ListIndexErrorVz(int Index) {
    throw EListError(u"List index out of bounds (%d)"_S, {Index});
}

}  // namespace

TBMListVz::~TBMListVz() = default;

void TBMListVz::BeforeDestruction() {
    TStackMark::ObjectGone(FAlive);
    Clear();
    UpdateState();
    TObject::BeforeDestruction();
}

int TBMListVz::Compare(const TBookmark& A, const TBookmark& B) {
    return DataSetCompareBookmarksVz(GetDataSet(), A, B);
}

void TBMListVz::ClearCache() {
    FCache.clear();
    FCacheFind = false;
    FCacheIndex = -1;
}

void TBMListVz::Changed() { ClearCache(); }

void TBMListVz::Error(const String& Msg) { throw Exception(Msg); }

bool TBMListVz::Find(const TBookmark& Item, int& Index) {
    if (FCacheIndex != -1 && Item == FCache) {
        Index = FCacheIndex;
        return FCacheFind;
    }
    bool found = false;
    const int n = Count();
    if (n == 0 || Compare(FList.front(), Item) > 0) {
        Index = 0;
    } else if (Compare(FList.back(), Item) < 0) {
        Index = n;
    } else {
        int low = 0, high = n - 1;
        while (low <= high) {
            const int mid = (low + high) / 2;
            const int c = Compare(FList[static_cast<std::size_t>(mid)], Item);
            if (c < 0) {
                low = mid + 1;
            } else {
                high = mid - 1;
                if (c == 0) {
                    low = mid;
                    found = true;
                    break;
                }
            }
        }
        Index = low;
    }
    FCache = Item;
    FCacheIndex = Index;
    FCacheFind = found;
    return found;
}

int TBMListVz::IndexOf(const TBookmark& Item) {
    int index;
    return Find(Item, index) ? index : -1;
}

const TBookmark& TBMListVz::Items(int Index) const {
    if (Index < 0 || Index >= Count()) ListIndexErrorVz(Index);
    return FList[static_cast<std::size_t>(Index)];
}

void TBMListVz::SetItems(int Index, const TBookmark& Item) {
    if (Index < 0 || Index >= Count()) ListIndexErrorVz(Index);
    FList[static_cast<std::size_t>(Index)] = Item;
    ClearCache();
}

void TBMListVz::InsertItem(int Index, const TBookmark& Item) {
    if (Index < 0 || Index > Count()) ListIndexErrorVz(Index);
    FList.insert(FList.begin() + Index, Item);
    // The find cache holds an index: it is stale after any insert, inside an update bracket too.
    ClearCache();
    if (!Updating()) Changed();
}

void TBMListVz::DeleteItem(int Index) {
    if (Index < 0 || Index >= Count()) ListIndexErrorVz(Index);
    FList.erase(FList.begin() + Index);
    ClearCache();
    if (!Updating()) Changed();
}

void TBMListVz::AppendItem(const TBookmark& Item) { InsertItem(Count(), Item); }

void TBMListVz::AppendBookmark(const TBookmark& Item) {
    int index;
    if (!Find(Item, index)) InsertItem(index, Item);
}

bool TBMListVz::DeleteBookmark(const TBookmark& Item) {
    int index;
    if (!Find(Item, index)) return false;
    DeleteItem(index);
    return true;
}

void TBMListVz::EndUpdate() {
    if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TBMListVz::Clear() {
    if (FList.empty()) return;
    // Each mark that leaves is told to the owner, whose handler may free the list.
    const TAliveVz alive(this);
    BeginUpdate();
    try {
        for (int i = Count() - 1; i >= 0 && alive; --i)
            if (i < Count()) DeleteItem(i);
    } catch (...) {
        if (alive) EndUpdate();
        throw;
    }
    if (!alive) return;
    EndUpdate();
    if (!alive) return;
    Changed();
    if (!alive) return;
    Invalidate();
}

TDataSet* TBMListVz::CheckedDataSet() {
    // A list whose owner has no data set (a grid without a data source) is as one on a closed
    // data set: what needs the data set says so instead of reaching through nothing.
    TDataSet* ds = GetDataSet();
    if (!ds) Error(String::fromLatin1(DbConsts::SDataSetClosed));
    return ds;
}

TBookmark TBMListVz::CurrentRow() {
    if (!FLinkActive) Error(String::fromLatin1(DbConsts::SDataSetClosed));
    return CheckedDataSet()->GetBookmark();
}

bool TBMListVz::CurrentRowSelected() {
    if (FList.empty()) return false;
    const TBookmark current = CurrentRow();
    int index;
    return !current.empty() && Find(current, index);
}

void TBMListVz::SetCurrentRowSelected(bool Value) {
    const TBookmark current = CurrentRow();
    // A record being inserted has no bookmark yet: marking it would keep an entry that names no
    // record, counted among the marked ones and never found again.
    if (current.empty()) return;
    int index;
    if (Find(current, index) == Value) return;
    if (Value) InsertItem(index, current);
    else DeleteItem(index);
}

void TBMListVz::SelectAll() {
    if (!FLinkActive) return;
    TDataSet* ds = CheckedDataSet();
    // A record marked is told to the owner, whose handler may free the list (and the grid with it)
    // or the data set: the marking ends there, and only what is still there is put back.
    const TAliveVz alive(this);
    const TWeakRef<TDataSet> dsAlive(ds);
    ds->DisableControls();
    BeginUpdate();
    const TBookmark bm = ds->GetBookmark();
    // The way back may fail as well (a scroll handler that raises): the controls are enabled and
    // the bracket ends all the same.
    auto finish = [&] {
        try {
            if (dsAlive && !bm.empty() && ds->BookmarkValid(bm)) ds->GotoBookmark(bm);
        } catch (...) {
            if (dsAlive) ds->EnableControls();
            if (alive) EndUpdate();
            throw;
        }
        if (dsAlive) ds->EnableControls();
        if (alive) EndUpdate();
    };
    try {
        ds->First();
        while (alive && dsAlive && !ds->Eof()) {
            SetCurrentRowSelected(true);
            if (!alive || !dsAlive) break;
            ds->Next();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TBMListVz::Delete() {
    if (FList.empty() && !GetDataSet()) return;
    TDataSet* ds = CheckedDataSet();
    // A delete event of the data set may free the list's owner (and the list with it) or the data
    // set, or close the data set (and open it again), which empties the list: the delete stops
    // there and touches nothing that went.
    const TAliveVz alive(this);
    TWeakRef<TDataSet> dsAlive(ds);
    if (auto* batch = dynamic_cast<IBatchDeleteVz*>(ds)) {
        std::vector<TBookmark> valid;
        valid.reserve(FList.size());
        for (const TBookmark& bm : FList)
            if (DataSetBookmarkValidVz(ds, bm)) valid.push_back(bm);
        batch->DeleteBookmarkedRecords(valid);
        if (!alive) return;
        // Every mark leaves through DeleteItem, as one by one, so that the owner hears of each.
        BeginUpdate();
        try {
            for (int i = Count() - 1; i >= 0 && alive; --i)
                if (i < Count()) DeleteItem(i);
        } catch (...) {
            if (alive) {
                EndUpdate();
                UpdateState();
            }
            throw;
        }
        if (!alive) return;
        EndUpdate();
        if (alive) UpdateState();
        return;
    }
    ds->DisableControls();
    auto finish = [&] {
        if (dsAlive) ds->EnableControls();
        if (alive) UpdateState();
    };
    try {
        for (int i = Count() - 1; i >= 0; --i) {
            if (i >= Count()) continue;  // emptied meanwhile
            // A bookmark the data set no longer takes (its record is gone, or hidden) names no
            // record to delete: it only leaves the list.
            const TBookmark bm = FList[static_cast<std::size_t>(i)];
            if (DataSetBookmarkValidVz(ds, bm)) {
                ds->GotoBookmark(bm);
                ds->Delete();
            }
            if (!alive || !dsAlive || !ds->Active()) break;
            if (i < Count()) DeleteItem(i);
            if (!alive) break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

bool TBMListVz::Refresh(bool DeleteInvalid) {
    TDataSet* ds = CheckedDataSet();
    const bool hadItems = !FList.empty();
    bool removed = false;
    // Each mark that leaves is told to the owner, whose handler may free the list.
    const TAliveVz alive(this);
    const TWeakRef<TDataSet> dsAlive(ds);
    auto finish = [&] {
        if (!alive) return;
        UpdateState();
        if (dsAlive) ds->UpdateCursorPos();
        if (alive && hadItems && removed) Changed();
        if (alive && removed) Invalidate();
    };
    try {
        ds->CheckBrowseMode();
        if (DeleteInvalid) {
            // The marks the data set no longer takes are gathered behind the others (in their
            // order; the list is sorted again below) and leave from the end: one taken out of the
            // middle would move every mark behind it, which for many marks scattered over a long
            // list (a filter hiding half of them) takes minutes. Each still leaves through
            // DeleteItem, so that the owner hears of it; the owner is told of the change once.
            std::vector<bool> valid(FList.size());
            for (std::size_t i = 0; i < FList.size(); ++i) valid[i] = DataSetBookmarkValidVz(ds, FList[i]);
            std::vector<TBookmark> ordered;
            ordered.reserve(FList.size());
            for (int pass = 0; pass < 2; ++pass)
                for (std::size_t i = 0; i < FList.size(); ++i)
                    if (valid[i] == (pass == 0)) ordered.push_back(std::move(FList[i]));
            FList.swap(ordered);
            ClearCache();
            const int keep = static_cast<int>(std::count(valid.begin(), valid.end(), true));
            if (keep < Count()) {
                removed = true;
                BeginUpdate();
                try {
                    for (int i = Count() - 1; i >= keep && alive; --i)
                        if (i < Count()) DeleteItem(i);
                } catch (...) {
                    if (alive) EndUpdate();
                    throw;
                }
                if (!alive) return removed;
                EndUpdate();
                if (!alive) return removed;
            }
        }
        Sort();
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return removed;
}

void TBMListVz::FollowDataSetOrder() {
    ClearCache();
    for (std::size_t i = 1; i < FList.size(); ++i)
        if (Compare(FList[i - 1], FList[i]) >= 0) {
            Sort();
            return;
        }
}

void TBMListVz::Sort() {
    CustomSort(GetDataSet(), [this](TObject*, int I1, int I2) {
        return Compare(FList[static_cast<std::size_t>(I1)], FList[static_cast<std::size_t>(I2)]);
    });
}

void TBMListVz::CustomSort(TObject* Param, const TBMListSortCompareVz& CompareFunc) {
    if (Count() < 2) return;
    QuickSort(0, Count() - 1, Param, CompareFunc);
    ClearCache();
}

void TBMListVz::QuickSort(int L, int R, TObject* Param, const TBMListSortCompareVz& CompareFunc) {
    int low = L;
    do {
        int i = low, j = R;
        int p = (low + R) / 2;
        do {
            while (CompareFunc(Param, i, p) < 0) ++i;
            while (CompareFunc(Param, j, p) > 0) --j;
            if (i <= j) {
                if (i != j) {
                    std::swap(FList[static_cast<std::size_t>(i)], FList[static_cast<std::size_t>(j)]);
                    if (p == i) p = j;
                    else if (p == j) p = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (low < j) QuickSort(low, j, Param, CompareFunc);
        low = i;
    } while (low < R);
}

void TBMListVz::SetLinkActive(bool Value) {
    // Each mark that leaves is told to the owner, whose handler may free the list.
    const TAliveVz alive(this);
    Clear();
    if (!alive) return;
    UpdateState();
    if (!alive) return;
    FLinkActive = Value;
}

// The in-memory store's records list with its change log, the store object over it, the notifier of
// the list's changes and the auto-increment counter.
#include "grid/memtable/memtabledatavz.h"
#include "grid/memtable/memtableimplvz.h"
#include "grid/memtable/memtableindexesvz.h"
#include "grid/memtable/memtablepiecesvz.h"

#include "platform/rtl/filer.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <type_traits>
#include <utility>

using namespace MemTableImplVz;

// ---- TRecordsListVz -----------------------------------------------------------------------------

TRecordsListVz::TRecordsListVz(TComponent* AOwner) : TComponent(AOwner) {
    if (AOwner && !AOwner->InheritsFrom(TMemTableDataVz::StaticClass())) throw Exception(AOwner->ClassName());
    FMemTableData = static_cast<TMemTableDataVz*>(AOwner);
    FIndexes = NewOwned<TMTIndexesVz>(this);
}

TRecordsListVz::~TRecordsListVz() {
    // The records block by block (the walk does not change the list; it is emptied after).
    FRecList->ForEach([](TMemoryRecordVz* r) {
        if (!r) return;
        r->FIndex = -1;
        r->Free();
    });
    BreakRun();
    FRecList->Clear();
    FreeDeletedRecords();
    FIndexes.reset();
}

void TRecordsListVz::BeforeDestruction() {
    FRecList->ForEach([](TMemoryRecordVz* r) {
        if (r && r->FSide) r->SetUpdateIndex(-1);
    });
    ++FUpdateCount;  // nobody is told about a list that goes away
    Clear();
    TComponent::BeforeDestruction();
}

TMTDataStructVz* TRecordsListVz::DataStruct() const { return FMemTableData ? FMemTableData->DataStruct() : nullptr; }

int TRecordsListVz::RecValCount() const { return DataStruct() ? DataStruct()->Count() : 0; }

TMemoryRecordVz* TRecordsListVz::NewRecord() {
    TMTDataStructVz* st = FMemTableData ? FMemTableData->DataStruct() : nullptr;
    const TMTRecLayoutVz* layout = st ? st->RecordLayout() : nullptr;
    TMemoryRecordVz* r;
    if (layout) {
        // The header and the values in one piece of the layout's pool.
        r = new (TMemoryRecordVz::TInlineValuesVz{}, layout) TMemoryRecordVz();
        r->FPooled = true;
        layout->AddRef();
        r->FLayout = layout;
        layout->Head.List = this;
        if (layout->Size > 0) {
            layout->InitBlock(r->InlineValues());
            r->FInlineValues = true;
        }
    } else {
        r = NewBareRecord();
    }
    try {
        // The record is exactly a TMemoryRecordVz: its own completion, called directly.
        r->TMemoryRecordVz::AfterConstruction();
    } catch (...) {
        r->Free();
        throw;
    }
    r->FHashCode = static_cast<LongWord>(FNewStamp);
    r->FStampHigh = static_cast<unsigned char>((FNewStamp >> 32) & 0x3F);
    ++FNewStamp;
    return r;
}

TMemoryRecordVz* TRecordsListVz::NewBareRecord() { return new TMemoryRecordVz(); }

void TMemoryRecordVz::SetUpdateStatus(TUpdateStatus Value) {
    FUpdateStatus = static_cast<unsigned char>(Value);
    if (TRecordsListVz* list = RecordsList()) list->BreakRun();
}

void TRecordsListVz::Notify(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action) {
    // A record told of (changed, added, deleted), inside an update or as one ends, ends a run of
    // fetches; what is told of the whole list comes with a change that ends it or with none.
    if (MemRec) BreakRun();
    if (FUpdateCount > 0) return;
    if (MemRec && FMemTableData && (Action == rlnRecAddedVz || Action == rlnRecChangedVz)) {
        try {
            FMemTableData->CalcRecordFields(MemRec);
        } catch (...) {
            // The change is made: the indexes and the views hear of it all the same, and the
            // calculation's error then reaches whoever made the change.
            TellReceivers(MemRec, Index, Action);
            throw;
        }
    }
    TellReceivers(MemRec, Index, Action);
}

void TRecordsListVz::TellReceivers(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action) {
    if (FIndexes) {
        try {
            FIndexes->Notify(MemRec, Index, Action);
        } catch (...) {
            // A unique index that cannot be rebuilt over the whole list (a bulk load brought a key
            // twice) raises, but the records are in the list: the views must still hear of them,
            // or they show a list the store no longer holds.
            if (Action == rlnListChangedVz && FMemTableData) {
                try {
                    FMemTableData->NotifyDataEvent(MemRec, Index, Action);
                } catch (...) {
                }
            }
            throw;
        }
    }
    if (FMemTableData) FMemTableData->NotifyDataEvent(MemRec, Index, Action);
}

void TRecordsListVz::NotifyRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex) {
    if (FIndexes) FIndexes->NotifyRecordMoved(Item, OldIndex, NewIndex);
    if (FMemTableData) FMemTableData->NotifyRecordMoved(Item, OldIndex, NewIndex);
}

bool TRecordsListVz::Holds(const TMemoryRecordVz* Item) const {
    if (!Item) return false;
    bool found = false;
    FRecList->ForEachRun([&](void* const* Slots, int N) {
        if (found) return;
        for (int i = 0; i < N; ++i)
            if (Slots[i] == Item) {
                found = true;
                return;
            }
    });
    return found;
}

void TRecordsListVz::SetAutoIncValue(TMemoryRecordVz* Rec) {
    if (FMemTableData) FMemTableData->SetAutoIncValues(Rec);
}

void TRecordsListVz::RenumberFrom(int Index) {
    int i = std::max(std::min(Index, FStaleFrom), 0);
    if (i < FRecList->Count()) {
        // A walk from position i: the block list is read in order.
        int k = 0;
        FRecList->ForEach([&](TMemoryRecordVz* r) {
            if (k >= i && r) r->FIndex = k;
            ++k;
        });
    }
    FStaleFrom = INT_MAX;
    FBlockLookups = 0;
}

void TRecordsListVz::Shifted(int Index) {
    if (Index < Count()) FStaleFrom = std::min(FStaleFrom, Index);
}

int TRecordsListVz::PositionOf(const TMemoryRecordVz* Rec) const {
    if (++FBlockLookups > std::max(Count() / 4, 64)) {
        const_cast<TRecordsListVz*>(this)->RenumberFrom(FStaleFrom);
        if (Rec->FIndex >= 0 && Rec->FIndex < Count() && FRecList->Items(Rec->FIndex) == Rec) return Rec->FIndex;
    }
    const int i = FRecList->IndexOf(Rec);
    if (i >= 0) Rec->FIndex = i;
    return i;
}

void TRecordsListVz::AppendToChangeLog(TMemoryRecordVz* Rec) {
    Rec->SetUpdateIndex(FDeltaList->Add(Rec));
}

void TRecordsListVz::AttachRecord(int Index, TMemoryRecordVz* Rec, bool Append, bool Fetched) {
    if (Rec->RecordsList() != this) throw Exception(QString::fromLatin1(SRecordsListNotSame));
    if (Rec->Attached()) throw Exception(QString::fromLatin1(SAlreadyAttached));
    const int pos = Append ? Count() : Index;
    Notify(Rec, pos, rlnRecAddingVz);
    if (!Fetched) SetAutoIncValue(Rec);
    BreakRun();
    if (Append) FRecList->Add(Rec);
    else FRecList->Insert(pos, Rec);
    Rec->FIndex = pos;
    if (!Append) Shifted(pos);
    if (FCachedUpdates) {
        Rec->FUpdateStatus = usInserted;
        if (Rec->UpdateIndex() < 0) AppendToChangeLog(Rec);
    } else {
        Rec->FUpdateStatus = usUnmodified;
    }
    Rec->FEditState = resBrowseVz;
    if (Rec->FSide) Rec->DropTmpOldData();
    Notify(Rec, pos, rlnRecAddedVz);
}

int TRecordsListVz::AddRecord(TMemoryRecordVz* Rec) {
    AttachRecord(0, Rec, true, false);
    return Rec->Index();
}

void TRecordsListVz::InsertRecord(int Index, TMemoryRecordVz* Rec) {
    if (Index < 0 || Index > Count()) ListIndexError(Index);
    AttachRecord(Index, Rec, false, false);
}

int TRecordsListVz::AttachFetched(TMemoryRecordVz* Rec) {
    // A fetched record is no change to apply: it is attached as without cached updates.
    if (!FCachedUpdates) {
        AttachRecord(0, Rec, true, true);
        return Rec->Index();
    }
    FCachedUpdates = false;
    try {
        AttachRecord(0, Rec, true, true);
    } catch (...) {
        FCachedUpdates = true;
        throw;
    }
    FCachedUpdates = true;
    return Rec->Index();
}

void TRecordsListVz::DeleteRecord(int Index) {
    TMemoryRecordVz* r = Rec(Index);
    if (FCachedUpdates && r->FUpdateStatus != usInserted) {
        if (r->FUpdateStatus == usDeleted) throw Exception(QString::fromLatin1(SCantMarkDelDeleted));
        // A modified record keeps its oldest values: the writer finds the row by them.
        if (r->FUpdateStatus == usModified && !r->HasOldData()) r->KeepOldData();
        r->SetUpdateError(nullptr);
        r->FUpdateStatus = usDeleted;
        if (r->UpdateIndex() < 0) AppendToChangeLog(r);
        Notify(r, Index, rlnRecMarkedForDelVz);
        return;
    }
    PersistDeleteRecord(Index);
}

void TRecordsListVz::PersistDeleteRecord(int Index) {
    TMemoryRecordVz* r = Rec(Index);
    Notify(r, Index, rlnRecDeletingVz);
    BreakRun();
    FRecList->Delete(Index);
    r->FIndex = -1;
    Shifted(Index);
    // A record must not stay in the change log once it is freed.
    r->LeaveChangeLog();
    // Out of the list, the record goes whatever its receivers answer (a calculation the sums
    // read that raised, or that freed the table and this list with it).
    ++FFreedCount;
    try {
        Notify(r, Index, rlnRecDeletedVz);
    } catch (...) {
        r->Free();
        throw;
    }
    r->Free();
}

void TRecordsListVz::PersistRemoveRecord(int Index) {
    TMemoryRecordVz* r = Rec(Index);
    Notify(r, Index, rlnRecDeletingVz);
    FDeletedList->Add(r);
    BreakRun();
    FRecList->Delete(Index);
    r->FIndex = -1;
    Shifted(Index);
    Notify(r, Index, rlnRecDeletedVz);
}

void TRecordsListVz::DeleteRecords(const TRecordsRangesVz& RecordsRanges) {
    if (FCachedUpdates) throw Exception(QString::fromLatin1(SRangeDeleteCached));
    PersistDeleteRecords(RecordsRanges);
}

void TRecordsListVz::PersistDeleteRecords(const TRecordsRangesVz& RecordsRanges) {
    // Every range is checked first: a bad one found half-way would leave records freed that the
    // views still show and holes in the list.
    for (const auto& [first, last] : RecordsRanges)
        if (first <= last && (first < 0 || last >= Count())) ListIndexError(first < 0 ? first : last);
    for (const auto& [first, last] : RecordsRanges)
        for (int i = first; i <= last; ++i) {
            TMemoryRecordVz* r = Rec(i);
            if (!r) continue;
            BreakRun();
            FRecList->SetItems(i, nullptr);
            r->FIndex = -1;
            r->LeaveChangeLog();
            ++FFreedCount;
            r->Free();
        }
    BreakRun();
    FRecList->Pack();
    RenumberFrom(0);
    Notify(nullptr, -1, rlnListChangedVz);
}

Variant TRecordsListVz::GetValue(int RecNo, int ValNo) const {
    return Rec(RecNo)->Value(ValNo);
}

void TRecordsListVz::SetValue(int RecNo, int ValNo, const Variant& Value) {
    TMemoryRecordVz* r = Rec(RecNo);
    r->CheckValueIndex(ValNo);
    // The value is cast to the field's kind before anybody is told of a change.
    const Variant v = CastValueToVarTypeVz(Value, r->FLayout->Slots[static_cast<size_t>(ValNo)].VarType);
    if (r->FEditState != resBrowseVz) {
        Notify(r, RecNo, rlnRecChangingVz);
        r->StoreValue(ValNo, v);
        Notify(r, RecNo, rlnRecChangedVz);
        return;
    }
    // Told as a post tells an edit: the new value is in place while the list hears of the change,
    // the one before kept aside, so that a unique index or the tree may refuse it; refused, the
    // record keeps what it held.
    r->Edit();
    try {
        r->StoreValue(ValNo, v);
        Notify(r, RecNo, rlnRecChangingVz);
    } catch (...) {
        r->Cancel();
        throw;
    }
    r->DropTmpOldData();
    r->FEditState = resBrowseVz;
    Notify(r, RecNo, rlnRecChangedVz);
}

void TRecordsListVz::FreeDeletedRecords() {
    for (int i = 0; i < FDeletedList->Count(); ++i)
        if (TObject* r = static_cast<TObject*>(FDeletedList->Items(i))) {
            ++FFreedCount;
            r->Free();
        }
    FDeletedList->Clear();
}

void TRecordsListVz::Clear() {
    // Records removed by a merge are no longer in the list: they are freed here, not forgotten.
    FreeDeletedRecords();
    FDeltaList->Clear();
    if (FIndexes) FIndexes->ClearIndexes();
    FRecList->ForEach([this](TMemoryRecordVz* r) {
        if (!r) return;
        r->FIndex = -1;
        if (r->FSide) r->SetUpdateIndex(-1);
        ++FFreedCount;
        r->Free();
    });
    BreakRun();
    FRecList->Clear();
    FStaleFrom = INT_MAX;
    Notify(nullptr, -1, rlnListChangedVz);
}

void TRecordsListVz::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    TMemoryRecordVz* r = Rec(CurIndex);
    BreakRun();
    FRecList->Move(CurIndex, NewIndex);
    Shifted(std::min(CurIndex, NewIndex));
    NotifyRecordMoved(r, CurIndex, NewIndex);
}

void TRecordsListVz::QuickSort(int L, int R, TObject* ParamSort, const TCompareRecords& Compare) {
    while (L < R) {
        int i = L, j = R;
        TMemoryRecordVz* pivot = Rec((L + R) / 2);
        do {
            while (Compare(Rec(i), pivot, ParamSort) < 0) ++i;
            while (Compare(Rec(j), pivot, ParamSort) > 0) --j;
            if (i <= j) {
                if (i != j) {
                    BreakRun();
                    FRecList->Exchange(i, j);
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (L < j) QuickSort(L, j, ParamSort, Compare);
        L = i;
    }
}

void TRecordsListVz::SortData(TObject* ParamSort, const TCompareRecords& Compare) {
    SettlePositions();  // the comparison may read positions while records trade places
    if (Count() > 1) QuickSort(0, Count() - 1, ParamSort, Compare);
    RenumberFrom(0);
    Notify(nullptr, -1, rlnListChangedVz);
}

void TRecordsListVz::RevertRecord(int Index) {
    TMemoryRecordVz* r = Rec(Index);
    if (r->FUpdateStatus == usInserted) PersistDeleteRecord(Index);
    else r->RevertRecord();
}

void TRecordsListVz::RefreshRecord(int Index, TMemoryRecordVz* FromRec) { Rec(Index)->RefreshRecord(FromRec); }

void TRecordsListVz::EndUpdate() {
    if (FUpdateCount == 0) return;
    if (--FUpdateCount == 0) {
        // The run of fetches holds only while the receivers hear of it.
        try {
            try {
                if (FMemTableData) FMemTableData->CalcAllRecordFields();
            } catch (...) {
                Notify(nullptr, -1, rlnListChangedVz);  // the records are in: everyone hears of them
                throw;
            }
            Notify(nullptr, -1, rlnListChangedVz);
        } catch (...) {
            BreakRun();
            throw;
        }
        BreakRun();
    }
}

void TRecordsListVz::MergeChangeLog() {
    const int n = FDeltaList->Count();
    if (n == 0) return;
    if (n >= 2) BeginUpdate();
    try {
        for (int i = 0; i < n; ++i) {
            auto* r = static_cast<TMemoryRecordVz*>(FDeltaList->Items(i));
            if (!r) continue;
            if (n == 1) r->MergeChanges();
            else r->MergeChangesDeferred();
            // A reverted record stays in the log unmodified; it must not keep a stale position.
            r->SetUpdateIndex(-1);
        }
        FreeDeletedRecords();
        const int before = FRecList->Count();
        BreakRun();
        FRecList->Pack();
        if (FRecList->Count() != before) RenumberFrom(0);
        FDeltaList->Clear();
    } catch (...) {
        if (n >= 2) EndUpdate();
        throw;
    }
    if (n >= 2) EndUpdate();
}

void TRecordsListVz::CancelUpdates() {
    for (int i = Count() - 1; i >= 0; --i) {
        TMemoryRecordVz* r = Rec(i);
        switch (r->FUpdateStatus) {
            case usModified:
            case usDeleted:
                // A modified record without old values has nothing to go back to; the others
                // are still cancelled.
                r->RestoreOldData();
                r->FUpdateStatus = usUnmodified;
                r->SetUpdateIndex(-1);
                break;
            case usInserted:
                r->LeaveChangeLog();
                BreakRun();
                FRecList->Delete(i);
                r->FIndex = -1;
                Shifted(i);
                ++FFreedCount;
                r->Free();
                break;
            case usUnmodified:
                r->SetUpdateIndex(-1);
                break;
        }
    }
    FDeltaList->Clear();
    Notify(nullptr, -1, rlnListChangedVz);
}

void TRecordsListVz::CleanupChangedRecs() {
    FreeDeletedRecords();
    FDeltaList->Pack();
    for (int i = 0; i < FDeltaList->Count(); ++i) static_cast<TMemoryRecordVz*>(FDeltaList->Items(i))->SetUpdateIndex(i);
}

// ---- TMemTableDataVz ----------------------------------------------------------------------------

TMemTableDataVz::~TMemTableDataVz() = default;

void TMemTableDataVz::AfterConstruction() {
    TComponent::AfterConstruction();
    FDataStruct = NewOwned<TMTDataStructVz>(this);
    FDataStruct->SetName(u"DataStruct"_S);
    FRecordsList = CreateRecordsList();
    FRecordsList->SetName(u"RecordsList"_S);
}

TOwned<TRecordsListVz> TMemTableDataVz::CreateRecordsList() { return NewOwned<TRecordsListVz>(this); }

TMTDataStructVz* TMemTableDataVz::BeginRestruct() {
    if (FRestructStruct) throw Exception(u"MemTableData already in RestructMode."_S);
    FRestructStruct = FDataStruct->BeginRestructure();
    return FRestructStruct;
}

void TMemTableDataVz::CancelRestruct() {
    if (TMTDataStructVz* s = std::exchange(FRestructStruct, nullptr)) FDataStruct->EndRestructure(s, false);
}

void TMemTableDataVz::CommitRestruct() {
    if (TMTDataStructVz* s = std::exchange(FRestructStruct, nullptr)) FDataStruct->EndRestructure(s, true);
}

void TMemTableDataVz::BeforeDestruction() {
    CancelRestruct();
    // Receivers let go one at a time before anything is freed.
    while (FNotificators->Count() > 0)
        static_cast<TRecordsListNotificatorVz*>(FNotificators->Last())->SetDataObject(nullptr);
    // The records go before their structure; each pointer is cleared before its object is freed.
    FRecordsList.reset();
    FDataStruct.reset();
    TComponent::BeforeDestruction();
}

void TMemTableDataVz::DestroyTable() {
    // The records go and numbering starts again. The indexes stay: a table opened again over
    // its driver keeps the ones its program made.
    FRecordsList->Clear();
    FAutoIncrement->Reset();
    FDataStruct->Clear();
}

void TMemTableDataVz::RegisterNotificator(TRecordsListNotificatorVz* Receiver) {
    if (FNotificators->IndexOf(Receiver) < 0) FNotificators->Add(Receiver);
}

void TMemTableDataVz::UnregisterNotificator(TRecordsListNotificatorVz* Receiver) { FNotificators->Remove(Receiver); }


void TMemTableDataVz::DropIndexesOverGoneFields() {
    TMTIndexesVz* indexes = FRecordsList ? FRecordsList->Indexes() : nullptr;
    if (!indexes) return;
    for (int i = indexes->Count() - 1; i >= 0; --i) {
        const TIntArrayVz columns = indexes->Items(i)->Columns(FDataStruct.get());
        if (std::find(columns.begin(), columns.end(), -1) != columns.end()) indexes->Items(i)->Free();
    }
}

void TMemTableDataVz::IndexesFollowStructure() {
    DropIndexesOverGoneFields();
    TMTIndexesVz* indexes = FRecordsList ? FRecordsList->Indexes() : nullptr;
    if (!indexes || FRecordsList->Count() == 0) return;
    for (int i = 0; i < indexes->Count(); ++i) {
        TMTIndexVz* ix = indexes->Items(i);
        if (!ix->Active()) continue;
        ix->SetActive(false);
        try {
            ix->SetActive(true);
        } catch (const Exception&) {
            // Keys that repeat now under a unique index: it stays inactive.
        }
    }
}

void TMemTableDataVz::DataStructChanged() {
    NotifyReceiversVz(*FNotificators, [&](TRecordsListNotificatorVz* r) { r->DoStructChanged(this); });
}


void TMemTableDataVz::SetOnFieldCalculation(const TMemoryRecordEventVz& Value) {
    FOnFieldCalculation = Value;
    CalcAllRecordFields();
}

void TMemTableDataVz::CalcRecordFields(TMemoryRecordVz* MemRec) {
    if (!FOnFieldCalculation.Assigned() || !FDataStruct) return;
    const int n = FDataStruct->Count();
    bool any = false;
    for (int i = 0; i < n && !any; ++i) any = FDataStruct->GetDataField(i)->Calculated();
    if (!any) return;
    std::vector<Variant> values(static_cast<size_t>(n));
    FOnFieldCalculation(MemRec, values);
    // A handler may have resized the array: what it no longer holds is left empty (Null).
    for (int i = 0; i < n; ++i)
        if (FDataStruct->GetDataField(i)->Calculated()) {
            const size_t at = static_cast<size_t>(i);
            if (at >= values.size() || VarIsEmpty(values[at])) MemRec->SetDataValue(i, dvvValueVz, Variant::Null());
            else MemRec->SetDataValue(i, dvvValueVz, std::move(values[at]));
        }
}

void TMemTableDataVz::CalcAllRecordFields() {
    if (!FOnFieldCalculation.Assigned() || !FRecordsList) return;
    for (int i = 0; i < FRecordsList->Count(); ++i) CalcRecordFields(FRecordsList->Rec(i));
}

void TMemTableDataVz::NotifyDataEvent(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action) {
    NotifyReceiversVz(*FNotificators, [&](TRecordsListNotificatorVz* r) { r->DoDataEvent(MemRec, Index, Action); });
}

void TMemTableDataVz::NotifyRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex) {
    NotifyReceiversVz(*FNotificators, [&](TRecordsListNotificatorVz* r) { r->DoRecordMoved(Item, OldIndex, NewIndex); });
}

// ---- TRecordsListNotificatorVz ------------------------------------------------------------------

void TRecordsListNotificatorVz::BeforeDestruction() {
    TStackMark::ObjectGone(FAlive);
    SetDataObject(nullptr);
    TComponent::BeforeDestruction();
}

void TRecordsListNotificatorVz::SetDataObject(TComponent* Value) {
    if (Value == FDataObject) return;
    {
        // A handler that frees the receiver as it is let go ends the call there (it let go of
        // its data object on the way out).
        TAliveVz alive(this);
        DoDataEvent(nullptr, -1, rlnListChangingVz);
        if (!alive) return;
    }
    Detach();
    Attach(Value);
    FDataObject = Value;
    DoDataEvent(nullptr, -1, rlnListChangedVz);
}

void TRecordsListNotificatorVz::Detach() {
    if (!FDataObject) return;
    if (auto* store = dynamic_cast<TMemTableDataVz*>(FDataObject.Get())) store->UnregisterNotificator(this);
    else if (auto* r = dynamic_cast<TRecordsListNotificatorVz*>(FDataObject.Get())) r->UnregisterNotificator(this);
    FDataObject->RemoveFreeNotification(this);
}

void TRecordsListNotificatorVz::Attach(TComponent* Value) {
    if (!Value) return;
    bool attached = false;
    if (auto* store = dynamic_cast<TMemTableDataVz*>(Value)) {
        store->RegisterNotificator(this);
        attached = true;
    } else if (auto* r = dynamic_cast<TRecordsListNotificatorVz*>(Value)) {
        attached = r->RegisterNotificator(this);
    }
    if (attached) Value->FreeNotification(this);
}

void TRecordsListNotificatorVz::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDataObject && AComponent) SetDataObject(nullptr);
}

void TRecordsListNotificatorVz::DoAfterDataEvent(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action) {
    if (OnAfterDataEvent.Assigned()) OnAfterDataEvent(MemRec, Index, Action);
}

void TRecordsListNotificatorVz::DoDataEvent(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action) {
    if (OnDataEvent.Assigned()) {
        // A handler that frees its receiver ends the call there.
        TAliveVz alive(this);
        OnDataEvent(MemRec, Index, Action);
        if (!alive) return;
    }
    switch (Action) {
    case rlnRecAddedVz: RecordAdded(MemRec, Index); break;
    case rlnRecChangedVz: RecordChanged(MemRec, Index); break;
    case rlnRecDeletedVz: RecordDeleted(MemRec, Index); break;
    case rlnListChangedVz: ListChanged(); break;
    default: break;
    }
}

void TRecordsListNotificatorVz::DoRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex) {
    if (OnRecordMoved.Assigned()) OnRecordMoved(Item, OldIndex, NewIndex);
}

void TRecordsListNotificatorVz::DoStructChanged(TMemTableDataVz* AMemTableData) {
    if (OnStructChanged.Assigned()) OnStructChanged(AMemTableData);
}

// ---- TAutoIncrementVz ---------------------------------------------------------------------------

void TAutoIncrementVz::Published(TPublished<TAutoIncrementVz>& P) {
    P.Integer("InitValue", &TAutoIncrementVz::InitValue, &TAutoIncrementVz::SetInitValue).Default(-1);
    P.Integer("Step", &TAutoIncrementVz::Step, &TAutoIncrementVz::SetStep).Default(-1);
}

void TAutoIncrementVz::SetInitValue(int Value) {
    if (FCurValue == FInitValue) FCurValue = Value;
    FInitValue = Value;
}

int TAutoIncrementVz::Promote() {
    const int r = FCurValue;
    FCurValue += FStep;
    return r;
}

void TAutoIncrementVz::Assign(TPersistent* Source) {
    auto* src = dynamic_cast<TAutoIncrementVz*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    SetStep(src->Step());
    SetInitValue(src->InitValue());
}

#include "grid/dbmodel/sumlistvz.h"

#include "grid/core/coretoolsvz.h"
#include "grid/dbmodel/groupsintfvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <memory>
#include <vector>

// ---- TDBSum, TDBSumCollection, TSLBookmarkListVz ---------------------------------------------

void TDBSumRefVz::Set(TDBSum* Value) {
    if (FSum == Value) return;
    if (FSum) std::erase(FSum->FRefs, this);
    FSum = Value;
    if (FSum) FSum->FRefs.push_back(this);
}

TDBSum::TDBSum(TCollection* Collection) : TCollectionItem(Collection) {}

TDBSum::~TDBSum() {
    for (TDBSumRefVz* r : std::exchange(FRefs, {})) r->FSum = nullptr;
}

void TDBSum::Published(TPublished<TDBSum>& P) {
    P.String("FieldName", &TDBSum::FieldName, &TDBSum::SetFieldName);
    P.Enum("GroupOperation", &TDBSum::GroupOperation, &TDBSum::SetGroupOperation, {"goSum", "goAvg", "goCount"});
}

void TDBSum::Assign(TPersistent* Source) {
    if (auto* s = dynamic_cast<TDBSum*>(Source)) {
        SetGroupOperation(s->GroupOperation());
        SetFieldName(s->FieldName());
        Value = s->Value;
        SumValue = s->SumValue;
        return;
    }
    TCollectionItem::Assign(Source);
}

void TDBSum::SetFieldName(const String& Value) {
    if (FFieldName == Value) return;
    FFieldName = Value;
    Changed(false);
}

void TDBSum::SetGroupOperation(TGroupOperation Value) {
    if (FGroupOperation == Value) return;
    FGroupOperation = Value;
    Changed(false);
}

TDBSumCollection::TDBSumCollection(TDBSumListProducer* AOwner) : TCollection(TDBSum::StaticClass()), FOwner(AOwner) {}

TPersistent* TDBSumCollection::GetOwner() { return FOwner; }

void TDBSumCollection::Update(TCollectionItem*) {
    if (FOwner) FOwner->SumCollectionChanged();
}

TDBSum* TDBSumCollection::GetSumByOpAndFName(TGroupOperation AGroupOperation, const String& AFieldName) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->GroupOperation() == AGroupOperation && AnsiCompareText(Items(i)->FieldName(), AFieldName) == 0)
            return Items(i);
    return nullptr;
}

TDataSet* TSLBookmarkListVz::GetDataSet() { return FProducer ? FProducer->DataSet() : nullptr; }

// ---- TDBSumListProducer ----------------------------------------------------------------------

namespace {

IMemTableVz* SumListMemTableVz(TDataSet* DataSet) { return dynamic_cast<IMemTableVz*>(DataSet); }

// Every producer alive, so that one letting its data set go can hand its place in a chain of
// handlers to a producer that came after it (main thread only). Never freed: a producer may go
// after the static objects at the process's end.
std::vector<TDBSumListProducer*>& SumListProducersVz() {
    static auto* all = new std::vector<TDBSumListProducer*>;
    return *all;
}

TSumValueVz SumListFieldValueVz(TField* Field) { return TSumValueVz::OfField(Field); }

TSumValueVz SumListAverageVz(const TDBSum* S) { return S->FSumValueAsSum.DividedBy(S->FNotNullRecordCount); }

}  // namespace

// The handlers a producer puts on its data set (and the master's AfterScroll). Each one goes
// through the producer's hooks: once the producer has let go, a handler still called by whoever
// kept it as the one before theirs calls the handler the producer had found there.
struct TDBSumListProducer::THooksVz {
    static constexpr int Count = 11;
    struct TEventVz {
        TDataSetNotifyEvent TDataSet::*Event;
        TDataSetNotifyEvent TDBSumListProducer::*Old;
        void (TDBSumListProducer::*Handler)(TDataSet*);
        bool Master;
    };
    static const TEventVz& Events(int K) {
        using P = TDBSumListProducer;
        static const TEventVz events[Count] = {
            {&TDataSet::AfterEdit, &P::OldAfterEdit, &P::DataSetAfterEdit, false},
            {&TDataSet::AfterInsert, &P::OldAfterInsert, &P::DataSetAfterInsert, false},
            {&TDataSet::AfterOpen, &P::OldAfterOpen, &P::DataSetAfterOpen, false},
            {&TDataSet::BeforePost, &P::OldBeforePost, &P::DataSetBeforePost, false},
            {&TDataSet::AfterPost, &P::OldAfterPost, &P::DataSetAfterPost, false},
            {&TDataSet::AfterScroll, &P::OldAfterScroll, &P::DataSetAfterScroll, false},
            {&TDataSet::BeforeDelete, &P::OldBeforeDelete, &P::DataSetBeforeDelete, false},
            {&TDataSet::AfterDelete, &P::OldAfterDelete, &P::DataSetAfterDelete, false},
            {&TDataSet::AfterClose, &P::OldAfterClose, &P::DataSetAfterClose, false},
            {&TDataSet::AfterCancel, &P::OldAfterCancel, &P::DataSetAfterCancel, false},
            {&TDataSet::AfterScroll, &P::OldMasterAfterScroll, &P::MasterDataSetAfterScroll, true},
        };
        return events[K];
    }
    TDBSumListProducer* Producer = nullptr;
    TDataSetNotifyEvent Old[Count];
};

TDBSumListProducer::TDBSumListProducer(TComponent* AOwner)
    : FActive(true),
      FOwner(AOwner),
      FSumCollection(NewOwned<TDBSumCollection>(this)),
      FVirtualRecList(NewOwned<TSLBookmarkListVz>(this)) {
    SumListProducersVz().push_back(this);
}

TDBSumListProducer::~TDBSumListProducer() {
    Deactivate(false);
    // Let go even where Deactivate does not (the owner loading or designed): no handler outlives
    // the producer pointing at it.
    if (FHooks) FHooks->Producer = nullptr;
    auto& all = SumListProducersVz();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

bool TDBSumListProducer::OwnerLoading() const {
    return FOwner && FOwner->ComponentState().Contains(csLoading);
}

bool TDBSumListProducer::OwnerDesigning() const {
    return FOwner && FOwner->ComponentState().Contains(csDesigning);
}

void TDBSumListProducer::Assign(TPersistent* Source) {
    auto* s = dynamic_cast<TDBSumListProducer*>(Source);
    if (!s) {
        TPersistent::Assign(Source);
        return;
    }
    if (s == this) return;
    // Each setter may recalculate, and the notices of a recalculation may free the owner and this
    // producer with it, or the source: the assignment ends there.
    TWeakRef<TComponent> owner(FOwner);
    TWeakRef<TComponent> sourceOwner(s->FOwner);
    auto gone = [&] { return (FOwner && !owner) || (s->FOwner && !sourceOwner); };
    const bool keep = KeepsOwnHandlers();
    SetActive(s->Active());
    if (gone()) return;
    SetDataSet(s->DataSet());
    if (gone()) return;
    SetExternalRecalc(s->ExternalRecalc());
    if (gone()) return;
    FSumCollection->Assign(s->SumCollection());
    if (gone()) return;
    if (!keep) SumListChanged = s->SumListChanged;
    SetVirtualRecords(s->VirtualRecords());
    if (gone()) return;
    if (!keep) {
        OnAfterRecalcAll = s->OnAfterRecalcAll;
        OnRecalcAll = s->OnRecalcAll;
    }
}

void TDBSumListProducer::SetActive(bool Value) {
    if (FActive == Value) return;
    if (Value) Activate(true);
    else Deactivate(true);
}

void TDBSumListProducer::Activate(bool ARecalcAll) {
    FActive = true;
    if (OwnerLoading() || (OwnerDesigning() && !FDesignTimeWork)) return;
    SetDataSetEvents();
    if (ARecalcAll) RecalcAll();
}

void TDBSumListProducer::Deactivate(bool AClearSumValues) {
    FActive = false;
    if (OwnerLoading() || (OwnerDesigning() && !FDesignTimeWork)) return;
    RestoreDataSetEvents();
    if (AClearSumValues && !FDataSetChanging) ClearSumValues();
}

void TDBSumListProducer::ActivateAfterLoading() {
    if (FDataSet && FActive) Activate(true);
}

void TDBSumListProducer::SetDataSet(TDataSet* Value) {
    if (Value == FDataSet && Value && Value->ComponentState().Contains(csDestroying)) {
        RestoreDataSetEvents();
        FDataSet = nullptr;
    }
    if (Value == FDataSet) return;
    if (OwnerLoading() || (OwnerDesigning() && !FDesignTimeWork)) {
        FDataSet = Value;
        return;
    }
    const bool wasActive = FActive;
    FDataSetChanging = true;
    try {
        Deactivate(true);
        FDataSet = Value;
    } catch (...) {
        FDataSetChanging = false;
        throw;
    }
    FDataSetChanging = false;
    if (wasActive) Activate(true);
    else ClearSumValues();
}

void TDBSumListProducer::SetExternalRecalc(bool Value) {
    if (FExternalRecalc == Value) return;
    FExternalRecalc = Value;
    RecalcAll();
}

void TDBSumListProducer::SetVirtualRecords(bool Value) {
    if (FVirtualRecords == Value) return;
    FVirtualRecords = Value;
    if (Value) RecalcAll();
}

void TDBSumListProducer::ClearSumValues() {
    for (int i = 0; i < FSumCollection->Count(); ++i) {
        TDBSum* s = FSumCollection->Items(i);
        s->SumValue = s->Value = s->FSumValueAsSum = TSumValueVz();
        s->FNotNullRecordCount = 0;
    }
    NotifySumListChanged();
}

void TDBSumListProducer::NotifySumListChanged() {
    if (!FRecalcAllSilently && SumListChanged) SumListChanged(this);
}

void TDBSumListProducer::RecalcAllSilently() {
    FRecalcAllSilently = true;
    try {
        RecalcAll();
    } catch (...) {
        FRecalcAllSilently = false;
        throw;
    }
    FRecalcAllSilently = false;
}

void TDBSumListProducer::SumCollectionChanged() {
    if (FOwner && (FOwner->ComponentState().Contains(csLoading) || FOwner->ComponentState().Contains(csDestroying))) return;
    RecalcAll();
}

void TDBSumListProducer::SetDataSetEvents() {
    if (!FDataSet || FEventsOverloaded) return;
    if (PPropInfo p = GetPropInfo(FDataSet, u"MasterSource"_S)) FMasterDataset = GetDataSetFromSourcePropVz(FDataSet, p);
    FHooks = std::make_shared<THooksVz>();
    FHooks->Producer = this;
    for (int k = 0; k < THooksVz::Count; ++k) {
        const THooksVz::TEventVz& e = THooksVz::Events(k);
        TDataSet* ds = e.Master ? FMasterDataset.Get() : FDataSet.Get();
        if (!ds) continue;
        this->*e.Old = ds->*e.Event;
        FInstalled[k] = TDataSetNotifyEvent([hooks = FHooks, k](TDataSet* DataSet) {
            if (TDBSumListProducer* p = hooks->Producer) (p->*THooksVz::Events(k).Handler)(DataSet);
            else if (hooks->Old[k]) hooks->Old[k](DataSet);
        });
        ds->*e.Event = FInstalled[k];
    }
    FEventsOverloaded = true;
}

void TDBSumListProducer::RestoreDataSetEvents() {
    // A data set freed under the producer leaves it fastened to nothing: that is let go as well, so
    // that the next data set gets the handlers (the master may still be there to give its back).
    if (!FEventsOverloaded) return;
    for (int k = 0; k < THooksVz::Count; ++k) {
        const THooksVz::TEventVz& e = THooksVz::Events(k);
        TDataSet* ds = e.Master ? FMasterDataset.Get() : FDataSet.Get();
        if (FHooks) FHooks->Old[k] = this->*e.Old;
        if (!ds || ds->ComponentState().Contains(csDestroying) || !FInstalled[k]) continue;
        if (ds->*e.Event == FInstalled[k]) {
            // Still the data set's handler: the one found there goes back.
            ds->*e.Event = this->*e.Old;
            continue;
        }
        // Another producer came later and calls this one's handler as its old one: it calls the
        // one this producer found from now on. Anyone else who kept it goes through the hooks.
        for (TDBSumListProducer* other : SumListProducersVz())
            if (other != this && other->FEventsOverloaded)
                for (int m = 0; m < THooksVz::Count; ++m)
                    if (other->*THooksVz::Events(m).Old == FInstalled[k]) other->*THooksVz::Events(m).Old = this->*e.Old;
    }
    if (FHooks) FHooks->Producer = nullptr;
    FHooks.reset();
    for (TDataSetNotifyEvent& e : FInstalled) e = nullptr;
    OldAfterEdit = OldAfterInsert = OldAfterOpen = OldBeforePost = OldAfterPost = OldAfterScroll = OldBeforeDelete =
        OldAfterDelete = OldAfterClose = OldAfterCancel = OldMasterAfterScroll = nullptr;
    FMasterDataset = nullptr;
    FEventsOverloaded = false;
    ForgetPendingDeletes();
    FPendingPost = {};
    FVirtualRecList->Clear();
}

void TDBSumListProducer::RecalcAllForIntMemTable() {
    IMemTableVz* mt = SumListMemTableVz(FDataSet);
    if (OwnerLoading() || !FActive || !FDataSet || !FDataSet->Active() || !mt) return;
    // A handler may free the owner, the producer with it, or give the producer another data set:
    // the count ends there.
    TDataSet* const ds = FDataSet;
    const bool owned = FOwner;
    const TWeakRef<TComponent> owner(FOwner);
    auto stopped = [&] { return (owned && !owner) || FDataSet.Get() != ds || !ds->Active(); };
    mt->FetchRecords(-1);
    if (stopped()) return;
    if (OnRecalcAll) OnRecalcAll(this);
    if (stopped()) return;
    for (int i = 0; i < FSumCollection->Count(); ++i) {
        TDBSum* s = FSumCollection->Items(i);
        if (!Reads(s)) continue;
        TAggrResultsVz r;
        r.fill(Null());
        const TAggrFunctionVz f = s->GroupOperation() == goSum ? agfSumVz : s->GroupOperation() == goAvg ? agfAvg : agfCountVz;
        // An average also takes its running total and count, which later corrections adjust.
        TAggrFunctionsVz fs = {f};
        if (f == agfAvg) fs = {agfAvg, agfSumVz, agfCountVz};
        mt->GetAggregatedValuesForRange(TBookmark(), TBookmark(), s->FieldName(), r, fs);
        // The results as a field's values are added: in the money type while they fit, never raising.
        auto result = [&](TAggrFunctionVz F) { return TSumValueVz::OfVariant(r[size_t(F)]); };
        s->SumValue = result(f);
        if (f == agfAvg) {
            s->FSumValueAsSum = result(agfSumVz);
            s->FNotNullRecordCount = VarIsNullish(r[size_t(agfCountVz)]) ? 0 : int(r[size_t(agfCountVz)].AsInt64());
        }
    }
    if (OnAfterRecalcAll) OnAfterRecalcAll(this);
    if (owned && !owner) return;
    NotifySumListChanged();
}

bool TDBSumListProducer::CanSaveBookmark() { return !SumListMemTableVz(FDataSet) || FDataSet->RecordCount() > 0; }

void TDBSumListProducer::DataSetViewReset() {
    // A count running now (the table loading records for it), or a record being written or
    // deleted (its own correction is still to come), leaves the values as they are.
    if (!FActive || Changing || FRecalculating || !FDataSet || !FDataSet->Active() || FDataSet->State() != dsBrowse ||
        FPendingPost.Pending || FPendingDelete.Pending || FPendingBatchNext < FPendingBatch.size())
        return;
    RecalcAll();
}

void TDBSumListProducer::RecalcAll() {
    const bool outer = !FRecalculating;
    FRecalculating = true;
    const unsigned run = ++FRecalcRuns;
    // A handler may free the owner, the producer with it: nothing is touched after that.
    const bool owned = FOwner;
    const TWeakRef<TComponent> owner(FOwner);
    auto gone = [&] { return owned && !owner; };
    TGroupFinallyVz done([this, outer, &gone] {
        if (outer && !gone()) FRecalculating = false;
    });
    ForgetPendingDeletes();
    if (!OwnerLoading() && FActive && FDataSet && FDataSet->Active() && SumListMemTableVz(FDataSet)) {
        bool calculated = false;
        for (int i = 0; i < FSumCollection->Count(); ++i) {
            TField* f = FSumCollection->Items(i)->FieldName().isEmpty() ? nullptr
                                                                       : FDataSet->FindField(FSumCollection->Items(i)->FieldName());
            calculated = calculated || (f && f->FieldKind() == fkCalculated);
        }
        if (!calculated) {
            RecalcAllForIntMemTable();
            if (gone() || !FDataSet) return;
            Filtered = FDataSet->Filtered();
            Filter = FDataSet->Filter();
            return;
        }
    }
    if (OwnerLoading() || (OwnerDesigning() && !FDesignTimeWork) || !FActive || !FDataSet || !FDataSet->Active() ||
        !FEventsOverloaded)
        return;
    TDataSet* const ds = FDataSet;
    auto finish = [&] {
        if (gone()) return;
        if (FDataSet) {
            Filtered = FDataSet->Filtered();
            Filter = FDataSet->Filter();
        }
        Changing = false;
        NotifySumListChanged();
    };
    try {
        ClearSumValues();
        FOldRecNo = -1;
        if (OnRecalcAll) OnRecalcAll(this);
        if (gone()) return;
        // The handler reopened the data set (or recounted itself): that count is the whole one,
        // this one would add the records a second time.
        if (FRecalcRuns != run) {
            finish();
            return;
        }
        if (!FExternalRecalc && FDataSet.Get() == ds && ds->Active()) {
            bool scan = FVirtualRecords;
            for (int i = 0; i < FSumCollection->Count(); ++i) scan = scan || Reads(FSumCollection->Items(i));
            if (scan) {
                std::vector<TField*> fields(size_t(FSumCollection->Count()), nullptr);
                for (int i = 0; i < FSumCollection->Count(); ++i)
                    if (!FSumCollection->Items(i)->FieldName().isEmpty())
                        fields[size_t(i)] = FDataSet->FieldByName(FSumCollection->Items(i)->FieldName());
                TBookmark saved;
                if (CanSaveBookmark()) saved = ds->GetBookmark();
                // The data set's own scroll handlers run at each record: one may free the owner (the
                // producer with it), close or free the data set, or change the definitions (which
                // counts them anew from inside). This count ends there.
                const TWeakRef<TDataSet> dsAlive(ds);
                auto ended = [&] {
                    return gone() || !dsAlive || FDataSet.Get() != ds || !ds->Active() || FRecalcRuns != run ||
                           FSumCollection->Count() != int(fields.size());
                };
                ds->DisableControls();
                try {
                    FVirtualRecList->Clear();
                    Changing = true;
                    ds->First();
                    while (!ended() && !ds->Eof()) {
                        for (int i = 0; i < FSumCollection->Count(); ++i) {
                            TDBSum* s = FSumCollection->Items(i);
                            TField* f = fields[size_t(i)];
                            switch (s->GroupOperation()) {
                                case goSum:
                                    if (f && !f->IsNull()) s->SumValue += SumListFieldValueVz(f);
                                    break;
                                case goAvg:
                                    if (!f) break;
                                    if (!f->IsNull()) ++s->FNotNullRecordCount;
                                    s->FSumValueAsSum += SumListFieldValueVz(f);
                                    break;
                                case goCount:
                                    if (!f || !f->IsNull()) s->SumValue += TSumValueVz(Currency(1));
                                    break;
                            }
                        }
                        if (FVirtualRecords) FVirtualRecList->AppendItem(ds->GetBookmark());
                        ds->Next();
                    }
                    if (!ended()) {
                        if (!saved.empty() && BookmarkInVisibleView(saved)) ds->GotoBookmark(saved);
                        else ds->First();
                    }
                    if (!ended())
                        for (int i = 0; i < FSumCollection->Count(); ++i)
                            if (FSumCollection->Items(i)->GroupOperation() == goAvg)
                                FSumCollection->Items(i)->SumValue = SumListAverageVz(FSumCollection->Items(i));
                } catch (...) {
                    if (dsAlive) ds->EnableControls();
                    throw;
                }
                const bool cut = ended();
                if (dsAlive) ds->EnableControls();
                if (gone()) return;
                if (cut) {
                    finish();
                    return;
                }
            }
            if (OnAfterRecalcAll) OnAfterRecalcAll(this);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

bool TDBSumListProducer::PassOn(TDataSetNotifyEvent Old, TDataSet* DataSet) {
    if (!Old) return true;
    const bool owned = FOwner;
    const TWeakRef<TComponent> owner(FOwner);
    Old(DataSet);
    return !owned || owner;
}

// ---- record-by-record corrections ------------------------------------------------------------
// A definition whose field the dataset does not have is left out of the corrections: the record
// is already written, so the handler chain must go on.

void TDBSumListProducer::DataSetAfterEdit(TDataSet* DataSet) {
    if (FActive) {
        for (int i = 0; i < FSumCollection->Count(); ++i) {
            TDBSum* s = FSumCollection->Items(i);
            if (!Reads(s)) continue;
            TField* f = s->FieldName().isEmpty() ? nullptr : FDataSet->FindField(s->FieldName());
            if (s->GroupOperation() == goCount) {
                s->Value = !s->FieldName().isEmpty() && (!f || f->IsNull()) ? TSumValueVz() : TSumValueVz(Currency(1));
            } else if (f) {
                s->Value = SumListFieldValueVz(f);
                s->VarValue = f->AsVariant();
            }
        }
    }
    PassOn(OldAfterEdit, DataSet);
}

void TDBSumListProducer::DataSetAfterInsert(TDataSet* DataSet) {
    if (FActive) {
        for (int i = 0; i < FSumCollection->Count(); ++i) {
            TDBSum* s = FSumCollection->Items(i);
            if (!Reads(s)) continue;
            s->Value = TSumValueVz();
            if (s->GroupOperation() != goCount) s->VarValue = Null();
        }
        if (!FDataSet->IsSequenced() && FVirtualRecords) {
            const TBookmark bm = FDataSet->GetBookmark();
            if (!bm.empty()) FVirtualRecList->AppendItem(bm);
            else FTryedInsert = true;
        }
    }
    PassOn(OldAfterInsert, DataSet);
}

void TDBSumListProducer::DataSetBeforePost(TDataSet* DataSet) {
    if (!PassOn(OldBeforePost, DataSet)) return;
    FPendingPost = {};
    // A count walking the data set posts the record being edited as it starts: it takes the record
    // as it is then, with no correction of its own.
    if (!FActive || Changing) return;
    // The record's new share as it goes to the data set (what the handlers before have left).
    FPendingPost.Pending = true;
    FPendingPost.Inserted = FDataSet->State() == dsInsert;
    if (FPendingPost.Inserted) FPendingPost.RecordCount = FDataSet->RecordCount();
    else FPendingPost.Bookmark = FDataSet->GetBookmark();
    for (int i = 0; i < FSumCollection->Count(); ++i) {
        TDBSum* s = FSumCollection->Items(i);
        TField* f = s->FieldName().isEmpty() ? nullptr : FDataSet->FindField(s->FieldName());
        FPendingPost.Shares.push_back(SumListFieldValueVz(f));
        FPendingPost.NotNull.push_back(f && !f->IsNull());
    }
}

void TDBSumListProducer::DataSetAfterPost(TDataSet* DataSet) {
    const TPendingPostVz post = std::move(FPendingPost);
    FPendingPost = {};
    if (FActive && Changing) FTryedInsert = false;
    else if (FActive) {
        // The posted record counts while it is in the view: an edited one where its bookmark
        // still lies in it, an inserted one when the view has one record more. Without a note
        // (the producer came between the two), the current record is the posted one.
        const bool noted = post.Pending && int(post.Shares.size()) == FSumCollection->Count();
        bool inView = true;
        if (noted && !post.Inserted) inView = !post.Bookmark.empty() && BookmarkInVisibleView(post.Bookmark);
        else if (noted && post.RecordCount >= 0) inView = FDataSet->RecordCount() > post.RecordCount;
        for (int i = 0; i < FSumCollection->Count(); ++i) {
            TDBSum* s = FSumCollection->Items(i);
            if (!Reads(s)) continue;
            TField* f = s->FieldName().isEmpty() ? nullptr : FDataSet->FindField(s->FieldName());
            if (!s->FieldName().isEmpty() && !f) continue;
            // The share that goes in: none for a record that left the view.
            const bool hasField = !s->FieldName().isEmpty();
            const bool notNull = inView && (noted ? post.NotNull[size_t(i)] : f && !f->IsNull());
            const TSumValueVz share = !inView ? TSumValueVz() : noted ? post.Shares[size_t(i)] : SumListFieldValueVz(f);
            switch (s->GroupOperation()) {
                case goSum:
                    s->SumValue = s->SumValue + share - s->Value;
                    break;
                case goAvg:
                    if (!VarIsNull(s->VarValue)) --s->FNotNullRecordCount;
                    if (notNull) ++s->FNotNullRecordCount;
                    s->FSumValueAsSum += share - s->Value;
                    s->SumValue = SumListAverageVz(s);
                    break;
                case goCount:
                    s->SumValue = s->SumValue + TSumValueVz(Currency(inView && (!hasField || notNull) ? 1 : 0)) - s->Value;
                    break;
            }
        }
        if (!FDataSet->IsSequenced() && FVirtualRecords && FTryedInsert) {
            if (inView) InsertVirtualRecord(FDataSet->GetBookmark());
            FTryedInsert = false;
        }
        NotifySumListChanged();
    }
    PassOn(OldAfterPost, DataSet);
}

void TDBSumListProducer::ForgetPendingDeletes() {
    FPendingDelete = {};
    FPendingBatch.clear();
    FPendingBatchNext = 0;
}

TDBSumListProducer::TPendingDeleteVz TDBSumListProducer::NotePendingDelete() {
    TPendingDeleteVz d;
    d.Pending = true;
    for (int i = 0; i < FSumCollection->Count(); ++i) {
        TDBSum* s = FSumCollection->Items(i);
        TField* f = s->FieldName().isEmpty() ? nullptr : FDataSet->FindField(s->FieldName());
        d.Shares.push_back(SumListFieldValueVz(f));
        d.NotNull.push_back(s->FieldName().isEmpty() || (f && !f->IsNull()));
    }
    if (!FDataSet->IsSequenced() && FVirtualRecords) d.Bookmark = FDataSet->GetBookmark();
    return d;
}

void TDBSumListProducer::DataSetBeforeDelete(TDataSet* DataSet) {
    if (!PassOn(OldBeforeDelete, DataSet)) return;
    // The record's share is noted here and taken off only when the delete has happened: a record
    // of several deleted together in a list of them (begun anew with the first), any other alone.
    const int batch = DataSet->BatchDeleteIndex();
    if (batch >= 0) {
        if (batch == 0) {
            FPendingBatch.clear();
            FPendingBatchNext = 0;
        }
        FPendingBatch.push_back(FActive ? NotePendingDelete() : TPendingDeleteVz{});
    } else {
        FPendingDelete = FActive ? NotePendingDelete() : TPendingDeleteVz{};
    }
}

void TDBSumListProducer::TakeOffDeleted(const TPendingDeleteVz& Delete) {
    if (!FActive || !Delete.Pending || int(Delete.Shares.size()) != FSumCollection->Count()) return;
    for (int i = 0; i < FSumCollection->Count(); ++i) {
        TDBSum* s = FSumCollection->Items(i);
        if (!Reads(s)) continue;
        if (!s->FieldName().isEmpty() && !FDataSet->FindField(s->FieldName())) continue;
        const TSumValueVz& share = Delete.Shares[size_t(i)];
        const bool notNull = Delete.NotNull[size_t(i)];
        switch (s->GroupOperation()) {
            case goSum: s->SumValue -= share; break;
            case goAvg:
                s->FSumValueAsSum -= share;
                if (notNull) --s->FNotNullRecordCount;
                s->SumValue = SumListAverageVz(s);
                break;
            case goCount:
                if (notNull) s->SumValue -= TSumValueVz(Currency(1));
                break;
        }
    }
    if (!Delete.Bookmark.empty()) {
        const int k = IndexOfVirtualRecord(Delete.Bookmark);
        if (k >= 0) FVirtualRecList->DeleteItem(k);
    }
    NotifySumListChanged();
}

void TDBSumListProducer::DataSetAfterDelete(TDataSet* DataSet) {
    if (DataSet->DeletedRecordChecked()) {
        if (FPendingBatchNext < FPendingBatch.size()) {
            const TPendingDeleteVz d = std::move(FPendingBatch[FPendingBatchNext++]);
            if (FPendingBatchNext == FPendingBatch.size()) {
                FPendingBatch.clear();
                FPendingBatchNext = 0;
            }
            TakeOffDeleted(d);
        }
    } else {
        const TPendingDeleteVz d = std::move(FPendingDelete);
        FPendingDelete = {};
        TakeOffDeleted(d);
    }
    PassOn(OldAfterDelete, DataSet);
}

void TDBSumListProducer::DataSetAfterCancel(TDataSet* DataSet) {
    if (!PassOn(OldAfterCancel, DataSet)) return;
    FTryedInsert = false;
    FPendingPost = {};
}

void TDBSumListProducer::DataSetAfterClose(TDataSet* DataSet) {
    if (FActive) {
        ClearSumValues();
        NotifySumListChanged();
        Changing = false;
    }
    FVirtualRecList->Clear();
    PassOn(OldAfterClose, DataSet);
}

void TDBSumListProducer::DataSetAfterOpen(TDataSet* DataSet) {
    // The count's handlers may free the owner, the producer with it (a window closed by them): the
    // handler found on the data set still hears the opening.
    const TDataSetNotifyEvent old = OldAfterOpen;
    const bool owned = FOwner;
    const TWeakRef<TComponent> owner(FOwner);
    if (FActive) RecalcAll();
    if (owned && !owner) {
        if (old) old(DataSet);
        return;
    }
    PassOn(OldAfterOpen, DataSet);
}

void TDBSumListProducer::DataSetAfterScroll(TDataSet* DataSet) {
    if (PassOn(OldAfterScroll, DataSet)) RecalcIfFilterChanged();
}

void TDBSumListProducer::RecalcIfFilterChanged() {
    if (!FActive || Changing || !FDataSet || !FDataSet->Active()) return;
    if (!FDataSet->Filtered()) {
        if (Filtered) RecalcAll();
    } else if (!Filtered || FDataSet->Filter() != Filter) {
        RecalcAll();
    }
}

void TDBSumListProducer::MasterDataSetAfterScroll(TDataSet* DataSet) {
    if (PassOn(OldMasterAfterScroll, DataSet) && FActive && !Changing) RecalcAll();
}

// ---- virtual records -------------------------------------------------------------------------

int TDBSumListProducer::IndexOfVirtualRecord(const TBookmark& Bookmark) {
    const int n = FVirtualRecList->Count();
    if (n == 0) return -1;
    int i = FOldRecNo < 0 || FOldRecNo >= n ? 0 : FOldRecNo;
    int step = 0;
    for (;;) {
        const int c = DataSetCompareBookmarksVz(FDataSet, FVirtualRecList->Items(i), Bookmark);
        if (c == 0) break;
        // Turning back means the bookmark sorts between two neighbours: it is not in the list (the
        // walk would go to and fro between them for ever).
        const int next = c > 0 ? -1 : 1;
        if (step != 0 && next != step) {
            FOldRecNo = i;
            return -1;
        }
        step = next;
        i += step;
        if (i < 0 || i >= n) {
            FOldRecNo = i;
            return -1;
        }
    }
    FOldRecNo = i;
    return i;
}

void TDBSumListProducer::InsertVirtualRecord(const TBookmark& Bookmark) {
    const int n = FVirtualRecList->Count();
    int i = FOldRecNo < 0 || FOldRecNo >= n ? 0 : FOldRecNo;
    while (i > 0 && DataSetCompareBookmarksVz(FDataSet, FVirtualRecList->Items(i - 1), Bookmark) > 0) --i;
    while (i < n && DataSetCompareBookmarksVz(FDataSet, FVirtualRecList->Items(i), Bookmark) < 0) ++i;
    FVirtualRecList->InsertAt(i, Bookmark);
}

bool TDBSumListProducer::CountsVirtualRecords() {
    // A data set with record numbers of its own answers for itself: the list is neither kept for
    // it (the in-memory table leaves the counting to its aggregates, an insert or a delete is not
    // listed) nor put in its order again when it is sorted anew.
    return FVirtualRecords && FActive && FDataSet && !FDataSet->IsSequenced();
}

int TDBSumListProducer::GetRecNo() {
    if (CountsVirtualRecords()) return IndexOfVirtualRecord(FDataSet->GetBookmark()) + 1;
    return FDataSet ? FDataSet->RecNo() : -1;
}

void TDBSumListProducer::SetRecNo(int Value) {
    if (!FDataSet) return;
    if (!FDataSet->IsSequenced() && FVirtualRecords && FActive) FDataSet->GotoBookmark(FVirtualRecList->Items(Value - 1));
    else FDataSet->SetRecNo(Value);
}

int TDBSumListProducer::RecordCount() {
    if (!FDataSet) return 0;
    if (CountsVirtualRecords()) return FVirtualRecList->Count();
    return FDataSet->RecordCount();
}

bool TDBSumListProducer::IsSequenced() {
    if (FDataSet && FDataSet->IsSequenced()) return true;
    if (!FDataSet || !FVirtualRecords || !FActive) return false;
    return FVirtualRecList->Count() > 0 || (FDataSet->Bof() && FDataSet->Eof());
}

bool TDBSumListProducer::BookmarkInVisibleView(const TBookmark& Bookmark) {
    if (IMemTableVz* mt = SumListMemTableVz(FDataSet)) return mt->BookmarkInVisibleView(Bookmark);
    return DataSetBookmarkValidVz(FDataSet, Bookmark);
}

// ---- TDBGridVzSumList ------------------------------------------------------------------------

TDBGridVzSumList::TDBGridVzSumList(TComponent* AOwner) : TDBSumListProducer(AOwner) {
    FDesignTimeWork = true;
    SetActive(false);
}

void TDBGridVzSumList::Published(TPublished<TDBGridVzSumList>& P) {
    using C = TDBGridVzSumList;
    P.Boolean("Active", &C::Active, &C::SetActive).Default(false);
    P.Boolean("ExternalRecalc", &C::ExternalRecalc, &C::SetExternalRecalc).Default(false);
    P.Boolean("VirtualRecords", &C::VirtualRecords, &C::SetVirtualRecords).Default(false);
}

void TDBGridVzSumList::SetDataSetEvents() {
    if (OwnerDesigning()) FEventsOverloaded = true;
    else TDBSumListProducer::SetDataSetEvents();
}

void TDBGridVzSumList::RestoreDataSetEvents() {
    if (OwnerDesigning()) FEventsOverloaded = false;
    else TDBSumListProducer::RestoreDataSetEvents();
}

void TDBGridVzSumList::RecalcAll() {
    if (!OwnerLoading() && Owner()) TDBSumListProducer::RecalcAll();
}

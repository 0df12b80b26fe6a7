// The in-memory table's editing: inserting, posting and deleting records (handed through to the
// data driver at once unless updates are cached), the data driver, moving records and the
// aggregates over a range.
#include "grid/memtable/memtablevz.h"

#include "grid/core/bmlistvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/memtable/memtableimplvz.h"
#include "grid/memtable/memtableindexesvz.h"
#include "grid/memtable/recordsviewvz.h"
#include "platform/db/dbfilter.h"
#include "platform/rtl/apphooks.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace MemTableImplVz;

// ---- editing ------------------------------------------------------------------------------------

bool TCustomMemTableVz::CachedUpdates() const { return MemTableData()->RecordsList()->CachedUpdates(); }

void TCustomMemTableVz::SetCachedUpdates(bool Value) { MemTableData()->RecordsList()->SetCachedUpdates(Value); }

bool TCustomMemTableVz::HasCachedChanges() const { return MemTableData()->RecordsList()->HasCachedChanges(); }

void TCustomMemTableVz::InternalInitRecord(TRecordBuffer Buffer) {
    TMTRecBuf* b = GetRecBuf(Buffer);
    b->SetLength(FieldCount());
    b->MemRec = nullptr;
    b->RecView = nullptr;
    b->UseMemRec = false;
    b->RecordNumber = -1;
    b->BookmarkData = {};
    b->NeedUpdateCalcFields = true;
    // A new record's node starts as the tree's settings say unless it is told otherwise while
    // the record is typed (SetTreeNodeExpanded, SetTreeNodeHasVisibleChildren).
    b->NewTreeNodeExpanded = FRecordsView->DefaultNodeExpanded();
    b->NewTreeNodeHasChildren = FRecordsView->DefaultNodeHasChildren();
}

void TCustomMemTableVz::InternalInsert() {
    TMTRecBuf* b = GetRecBuf(ActiveBuffer());
    if (b && b->BookmarkFlag == bfEOF) {
        if (FDataDriver && !FDataDriver->ProviderEOF()) {
            Resync({});
            throw Exception(L1(SAppendBeforeEOF));
        }
        FInstantReadCurRowNum = FRecordsView->ViewItemsCount();
    }
}

void TCustomMemTableVz::InternalEdit() {
    if (TMTRecBuf* b = GetRecBuf(ActiveBuffer())) {
        b->NeedUpdateCalcFields = true;
        if (b->MemRec) FEditRecHash = b->MemRec->HashCode();
    }
    FSeenFreedCount = MemTableData()->RecordsList()->FreedCount();
}

void TCustomMemTableVz::ReleaseRecordBuffers(const TMemoryRecordVz* Rec, bool Alive) {
    for (TMTRecBuf* b : FRecordCache) {
        if (!b->InUse || b->MemRec != Rec) continue;
        if (Alive && b->UseMemRec)
            for (TField* f : *Fields())
                if (f->FieldNo() > 0 && f->FieldNo() - 1 < Rec->ValueCount() &&
                    static_cast<size_t>(f->Index()) < b->Values.size())
                    b->Values[static_cast<size_t>(f->Index())] = Rec->Value(f->FieldNo() - 1);
        b->UseMemRec = false;
        b->MemRec = nullptr;
        b->RecView = nullptr;
        b->BookmarkData = {};
    }
}

void TCustomMemTableVz::StoreDataEvent(TMemoryRecordVz* MemRec, TRecordsListNotification Action) {
    if (!Active()) return;
    switch (Action) {
    case rlnRecDeletingVz:
    case rlnRecMarkedForDelVz:
        // The table that deletes lets its buffers go too: it reads its rows again after.
        ReleaseRecordBuffers(MemRec, true);
        break;
    case rlnListChangedVz: {
        // Records may have gone in bulk (emptied, read again, deleted by ranges): every buffer
        // still pointing at one lets it go, found by address (a freed record is not read); the
        // record being edited must also be the one the edit began on.
        TRecordsListVz* list = MemTableData()->RecordsList();
        if (list->FreedCount() == FSeenFreedCount) break;
        FSeenFreedCount = list->FreedCount();
        TMTRecBuf* edited = State() == dsEdit ? GetRecBuf(ActiveBuffer()) : nullptr;
        for (TMTRecBuf* b : FRecordCache) {
            if (!b->InUse || !b->MemRec) continue;
            const bool held = list->Holds(b->MemRec);
            if (!held || (b == edited && b->MemRec->HashCode() != FEditRecHash)) ReleaseRecordBuffers(b->MemRec, held);
        }
        break;
    }
    default: break;
    }
}

// ---- writing through to the driver -------------------------------------------------------------
// Without cached updates each change reaches the driver at once, as a store of its own that holds
// that one change (the table's own change log, which may still hold changes made while updates
// were cached, is neither written nor touched by it): the changed record's oldest values (what the
// database holds), and for an edit or an insert its values now.

namespace {
std::vector<Variant> RecordValuesVz(const TMemoryRecordVz* Rec, TDataValueVersionVz Version) {
    std::vector<Variant> v(static_cast<size_t>(Rec->ValueCount()));
    for (int i = 0; i < Rec->ValueCount(); ++i) v[static_cast<size_t>(i)] = Rec->GetDataValue(i, Version);
    return v;
}

// The record's values become Values (an edit told to everyone; nothing is logged or written
// through, the table's updates not being cached).
// Hands the shadow store's changes to the store's appliers; a change the driver left in the log
// (it skipped the record on an error) was not written, and its error is raised.
void ApplyShadowVz(TMemTableDataVz* Data, TMemTableDataShadowVz* Shadow, TComponent* Sender) {
    Data->NotifyApplyUpdates(Shadow);
    TObjectListVz* log = Shadow->RecordsList()->DeltaList();
    for (int i = 0; i < log->Count(); ++i)
        if (auto* r = static_cast<TMemoryRecordVz*>(log->Items(i)); r && r->UpdateStatus() != usUnmodified && r->UpdateError())
            if (r->UpdateError()->ExceptionObject()) r->UpdateError()->Raise(Sender);
}

void PutRecordValuesVz(TMemoryRecordVz* Rec, const std::vector<Variant>& Values) {
    Rec->Edit();
    try {
        for (int i = 0; i < Rec->ValueCount() && i < static_cast<int>(Values.size()); ++i)
            Rec->SetDataValue(i, dvvValueVz, Values[static_cast<size_t>(i)]);
    } catch (...) {
        Rec->Cancel();
        throw;
    }
    Rec->Post();
}
}  // namespace

// The store's receivers that apply updates are the datasets with a driver: the one that owns the
// store, whichever dataset over it made the change.
bool TCustomMemTableVz::WritesThrough() const {
    return !FDeletesWritten && !CachedUpdates() && MemTableData()->HandlesApplyUpdates();
}

void TCustomMemTableVz::WriteRecordThrough(TMemoryRecordVz* Rec, TUpdateStatus Kind, const std::vector<Variant>& Oldest) {
    auto shadow = NewOwned<TMemTableDataShadowVz>(MemTableData());
    TRecordsListVz* list = shadow->RecordsList();
    list->SetCachedUpdates(true);
    TMemoryRecordVz* s = list->NewRecord();
    const int n = std::min(s->ValueCount(), Rec->ValueCount());
    auto fill = [&](auto&& Value) {
        for (int i = 0; i < n; ++i) s->SetDataValue(i, dvvValueVz, Value(i));
    };
    try {
        if (Kind == usInserted) fill([&](int i) { return Rec->Value(i); });
        else fill([&](int i) { return Oldest[static_cast<size_t>(i)]; });
    } catch (...) {
        s->Free();
        throw;
    }
    if (Kind == usInserted) {
        list->AddRecord(s);
    } else {
        list->FetchRecord(s);
        if (Kind == usModified) {
            s->Edit();
            fill([&](int i) { return Rec->Value(i); });
            s->Post();
        } else {
            list->DeleteRecord(s->Index());
        }
    }
    ApplyShadowVz(MemTableData(), shadow.get(), this);
    if (Kind == usDeleted) return;
    // What the writing side changed in the record (a key the server made) comes back.
    std::vector<Variant> back = RecordValuesVz(Rec, dvvValueVz);
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        const Variant v = s->Value(i);
        if (!VarEqualsVz(v, back[static_cast<size_t>(i)])) {
            back[static_cast<size_t>(i)] = v;
            changed = true;
        }
    }
    if (changed) PutRecordValuesVz(Rec, back);
}

void TCustomMemTableVz::WriteDeletesThrough(const std::vector<TMemoryRecordVz*>& Recs) {
    auto shadow = NewOwned<TMemTableDataShadowVz>(MemTableData());
    TRecordsListVz* list = shadow->RecordsList();
    list->SetCachedUpdates(true);
    for (TMemoryRecordVz* rec : Recs) {
        // A record inserted while updates were cached is not in the database.
        if (rec->UpdateStatus() == usInserted) continue;
        TMemoryRecordVz* s = list->NewRecord();
        const int n = std::min(s->ValueCount(), rec->ValueCount());
        try {
            for (int i = 0; i < n; ++i) s->SetDataValue(i, dvvValueVz, rec->GetDataValue(i, dvvOldestValue));
        } catch (...) {
            s->Free();
            throw;
        }
        list->FetchRecord(s);
        list->DeleteRecord(s->Index());
    }
    if (list->DeltaList()->Count() > 0) ApplyShadowVz(MemTableData(), shadow.get(), this);
}

void TCustomMemTableVz::DeleteBookmarkedRecords(const std::vector<TBookmark>& Bookmarks) {
    CheckBrowseMode();
    std::vector<TBookmark> live;
    std::vector<TMemoryRecordVz*> recs;
    for (const TBookmark& bm : Bookmarks)
        if (BookmarkValid(bm))
            if (TMemoryRecordVz* r = BookmarkToRec(bm)) {
                live.push_back(bm);
                recs.push_back(r);
            }
    if (live.empty()) return;
    // A table that takes no deletes refuses them before the database sees any, and so does a
    // BeforeDelete that refuses one of the records.
    CheckCanModify();
    CheckBookmarkedDeletes(this, live);
    if (WritesThrough()) WriteDeletesThrough(recs);
    // The database holds the deletes now: the records only leave the table.
    DeleteWrittenRecords(this, live, FDeletesWritten);
}

void TCustomMemTableVz::EditRecord(TMemoryRecordVz* Rec, const std::function<void()>& SetValues) {
    const bool through = WritesThrough();
    Rec->Edit();
    std::vector<Variant> before, oldest;
    try {
        SetValues();
        if (through) {
            before = RecordValuesVz(Rec, dvvCurValueVz);
            oldest = RecordValuesVz(Rec, dvvOldestValue);
        }
    } catch (...) {
        Rec->Cancel();
        throw;
    }
    // The table's own checks (unique indexes) first; a record refused stays in edit.
    Rec->Post();
    if (!through) return;
    try {
        // A record inserted while updates were cached is not in the database yet.
        WriteRecordThrough(Rec, Rec->UpdateStatus() == usInserted ? usInserted : usModified, oldest);
    } catch (...) {
        PutRecordValuesVz(Rec, before);
        throw;
    }
    // The database now holds the record as it stands: a change logged for it earlier has been
    // written with it.
    if (Rec->UpdateStatus() != usUnmodified) Rec->MergeChanges();
}

void TCustomMemTableVz::InternalPost() {
    TDataSet::InternalPost();
    TMTRecBuf* b = GetRecBuf(ActiveBuffer());
    BeginViewUpdate();
    TAlive alive(this);  // a filter or a calculation the record meets may free the table
    try {
        if (State() == dsEdit) {
            TMemoryRecordVz* rec = b->MemRec;
            if (!rec) DatabaseError(L1(DbConsts::SRecordNotFound), this);
            FRecordsView->SetIndexHint(rec, FRecordPos);
            const int was = FRecordsView->IndexOfLiveRec(rec);
            EditRecord(rec, [&] {
                CopyBufferToRecord(b, rec);
                if (FRecordsView->ViewAsTreeList() && FRecordsView->CheckReferenceLoop(rec, Variant()))
                    throw Exception(u"Reference-loop found"_S);
            });
            // A record the filter no longer passes leaves the view: the cursor stays on its row,
            // now the next record's, or on the last row when it was the last.
            const int row = FRecordsView->IndexOfLiveRec(rec);
            FRecordPos = row >= 0 ? row : std::min(was >= 0 ? was : FRecordPos, FRecordsView->ViewItemsCount() - 1);
        } else {
            InternalAddRecord(ActiveBuffer(), b->BookmarkFlag == bfEOF);
        }
    } catch (...) {
        if (alive) EndViewUpdate(false);
        throw;
    }
    EndViewUpdate(false);
}

void TCustomMemTableVz::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
    TMTRecBuf* b = GetRecBuf(Buffer);
    TMemoryRecordVz* rec = FRecordsView->NewRecord();
    TMemoryTreeListVz* tree = FRecordsView->ViewAsTreeList() ? FRecordsView->MemoryTreeList() : nullptr;
    TAlive alive(this);  // a filter the new record meets may free the table (and the record)
    try {
        CopyBufferToRecord(b, rec);
        if (tree) tree->PresetNewNode(rec, b->NewTreeNodeExpanded, b->NewTreeNodeHasChildren);
        if (Append) FRecordsView->AddRecord(rec);
        else FRecordsView->InsertRecord(FRecordPos < 0 ? 0 : FRecordPos, rec);
    } catch (...) {
        if (!alive) throw;
        if (!rec->Attached()) {
            if (tree) tree->ForgetRecord(rec);
            rec->Free();
        }
        throw;
    }
    if (WritesThrough()) {
        try {
            WriteRecordThrough(rec, usInserted, {});
        } catch (...) {
            // The record the database refused leaves the table again.
            const int at = rec->Index();
            if (at >= 0) rec->RecordsList()->PersistDeleteRecord(at);
            throw;
        }
    }
    FRecordPos = FRecordsView->IndexOfLiveRec(rec);
}

void TCustomMemTableVz::InternalDelete() {
    CheckNotSorting();
    BeginViewUpdate();
    TAlive alive(this);  // a calculation the sums read may free the table
    try {
        // The view finds the row where the dataset stands, without a search.
        if (FRecordPos >= 0 && FRecordPos < FRecordsView->Count()) {
            TMemoryRecordVz* rec = FRecordsView->GetRec(FRecordPos);
            FRecordsView->SetIndexHint(rec, FRecordPos);
            // The database first (a record inserted while updates were cached is not in it).
            if (WritesThrough() && rec->UpdateStatus() != usInserted)
                WriteRecordThrough(rec, usDeleted, RecordValuesVz(rec, dvvOldestValue));
        }
        FRecordsView->DeleteRecord(FRecordPos);
    } catch (...) {
        if (alive) EndViewUpdate(false);
        throw;
    }
    EndViewUpdate(false);
    if (FRecordPos >= FRecordsView->ViewItemsCount()) --FRecordPos;
}

void TCustomMemTableVz::InternalCancel() {
    BeginViewUpdate();
    try {
        TMTRecBuf* b = GetRecBuf(ActiveBuffer());
        if (State() == dsEdit && b && b->MemRec && b->MemRec->EditState() == resEditVz) b->MemRec->Cancel();
        // Only what was typed goes. Changes left in the log from a time of cached updates (each
        // change since reached the driver through a store of its own, not the log) are the
        // user's, still to be applied or cancelled as a whole.
        if (State() == dsEdit && b && b->MemRec) b->UseMemRec = true;
    } catch (...) {
        EndViewUpdate(false);
        throw;
    }
    EndViewUpdate(false);
}

void TCustomMemTableVz::InternalRefresh() {
    DisableControls();
    TAlive alive(this);  // a filter or calculation the records meet may free the table
    try {
        if (FDataDriver) {
            FDataDriver->RefreshReader();
            if (MasterSource() && ProviderSide()) {
                FMasterValList->Clear();
                SetReaderParamsFromMaster();
            }
            FDataSetReader = FDataDriver->GetDataReader();
            BeginViewUpdate();
            try {
                MemTableData()->ResetRecords();
                FetchFromDriver(FFetchAllOnOpen ? -1 : 1);
            } catch (...) {
                if (alive) EndViewUpdate(false);
                throw;
            }
            EndViewUpdate(false);
        }
        RefreshFilteredView();
    } catch (...) {
        if (alive) EnableControls();
        throw;
    }
    EnableControls();
}

int TCustomMemTableVz::ApplyUpdatesToDriver(TMemTableDataVz* AMemTableData, int /*MaxErrors*/) {
    if (FDataDriver) return FDataDriver->ApplyUpdates(AMemTableData);
    AMemTableData->RecordsList()->MergeChangeLog();
    return 0;
}

int TCustomMemTableVz::ApplyUpdates(int MaxErrors) {
    CheckActive();
    CheckBrowseMode();
    UpdateCursorPos();
    int r;
    // A handler of the apply may free the table.
    TWeakRef<TCustomMemTableVz> self(this);
    BeginViewUpdate();
    try {
        r = ApplyUpdatesToDriver(MemTableData(), MaxErrors);
    } catch (...) {
        if (!self) throw;
        EndViewUpdate(false);
        FRecordsViewUpdated = false;
        ResyncView();
        throw;
    }
    if (!self) return r;
    EndViewUpdate(false);
    FRecordsViewUpdated = false;
    ResyncView();
    return r;
}

void TCustomMemTableVz::CancelUpdates() {
    if (Active()) CheckBrowseMode();
    ChangeLogInViewUpdate([this] { FRecordsView->CancelUpdates(); }, true);
}

void TCustomMemTableVz::MergeChangeLog() {
    ChangeLogInViewUpdate([this] { FRecordsView->MergeChangeLog(); }, false);
}

void TCustomMemTableVz::RevertRecord() {
    Cancel();
    CheckBrowseMode();
    UpdateCursorPos();
    if (RecordCount() == 0) throw Exception(L1(SNoRecords));
    ChangeLogInViewUpdate([this] { FRecordsView->RevertRecord(RecNo() - 1); }, true);
}

void TCustomMemTableVz::ChangeLogInViewUpdate(const std::function<void()>& Work, bool ResyncAfter) {
    BeginViewUpdate();
    try {
        Work();
    } catch (...) {
        EndViewUpdate(true);
        throw;
    }
    EndViewUpdate(!ResyncAfter);
    if (ResyncAfter) {
        FRecordsViewUpdated = false;
        ResyncView();
    }
}

void TCustomMemTableVz::RefreshRecord() {
    CheckActive();
    UpdateCursorPos();
    if (FDataDriver && RecordCount() > 0 && FRecordPos >= 0 && FRecordPos < RecordCount()) {
        FDataDriver->RefreshRecord(FRecordsView->GetRec(FRecordPos));
        ResyncView();
    }
}

TUpdateStatus TCustomMemTableVz::UpdateStatus() {
    CheckActive();
    TMTRecBuf* b;
    if (!GetActiveRecBuf(b) || !b->MemRec) return usUnmodified;
    return b->MemRec->UpdateStatus();
}

TUpdateErrorVz* TCustomMemTableVz::UpdateError() {
    CheckActive();
    TMTRecBuf* b;
    if (!GetActiveRecBuf(b) || !b->MemRec) return nullptr;
    return b->MemRec->UpdateError();
}

TUpdateStatusSet TCustomMemTableVz::StatusFilter() const { return FRecordsView->StatusFilter(); }

void TCustomMemTableVz::SetStatusFilter(TUpdateStatusSet Value) {
    if (Active()) CheckBrowseMode();
    BeginViewUpdate();
    FRecordsView->SetStatusFilter(Value);
    EndViewUpdate(false);
    FRecordsViewUpdated = false;
    if (Active()) First();
}

// ---- data driver --------------------------------------------------------------------------------

void TCustomMemTableVz::SetDataDriver(TDataDriverVz* Value) {
    if (Value == FDataDriver) return;
    if (Value && FExternalMemData) throw Exception(L1(SDriverWithExternalData));
    if (FDataDriver) {
        IDataDriverConsumerVz* c = FDataDriver;
        if (c->GetDataDriverConsumer() == this) c->SetDataDriverConsumer(nullptr);
    }
    FDataDriver = Value;
    if (Value) {
        IDataDriverConsumerVz* c = Value;
        if (auto* other = dynamic_cast<TCustomMemTableVz*>(c->GetDataDriverConsumer()); other && other != this)
            other->SetDataDriver(nullptr);
        c->SetDataDriverConsumer(this);
        DriverStructChanged();
        // Bound to the driver: once it is freed nothing is written through (as when detached).
        FRecordsView->OnApplyUpdates = BoundTo(Value, [this](TMemTableDataVz* Data) { ApplyUpdatesToDriver(Data, -1); });
    } else {
        FRecordsView->OnApplyUpdates.Clear();
    }
}

int TCustomMemTableVz::FetchFromDriver(int Count) {
    if (!FDataDriver) return 0;
    if (Count < 0) {
        // Every record the driver has left: appended in one update of the store, whose indexes,
        // internal-calculated fields and view take them all at once when it ends (also when the
        // reader fails part way: what was read stays, as one by one).
        TRecordsListVz* list = MemTableData()->RecordsList();
        list->BeginUpdate();
        int read = 0;
        try {
            read = FDataDriver->ReadData(MemTableData(), Count);
        } catch (...) {
            list->EndUpdate();
            throw;
        }
        list->EndUpdate();
        return read;
    }
    const int before = FRecordsView->ViewItemsCount();
    int read = FDataDriver->ReadData(MemTableData(), Count);
    if (Count > 0)
        while (FRecordsView->ViewItemsCount() < before + Count && !FDataDriver->ProviderEOF()) {
            const int one = FDataDriver->ReadData(MemTableData(), 1);
            if (one <= 0) break;
            read += one;
        }
    return read;
}

int TCustomMemTableVz::FetchAll() { return FetchFromDriver(-1); }

int TCustomMemTableVz::FetchRecords(int Count) {
    if (!Active()) return 0;
    BeginViewUpdate();
    int r;
    try {
        r = MemTableData()->FetchRecords(Count);
        if (r == 0) r = FetchFromDriver(Count);
    } catch (...) {
        EndViewUpdate(false);
        throw;
    }
    EndViewUpdate(r > 0);
    return r;
}

// ---- record moving and range aggregates ---------------------------------------------------------

bool TCustomMemTableVz::MoveRecord(int FromIndex, int ToIndex, int TreeLevel, bool CheckOnly) {
    if (!Active()) return true;
    // A record being typed is posted first (the move re-reads every row); the rows are counted
    // after the post, which may have taken one out of the view.
    if (!CheckOnly) CheckBrowseMode();
    const int n = RecordCount();
    if (FromIndex < 0 || ToIndex < 0 || FromIndex >= n || ToIndex >= n) return true;
    if (FRecordsView->ViewAsTreeList()) return MoveTreeNode(FromIndex, ToIndex, TreeLevel, CheckOnly);
    if (CheckOnly) return true;
    TMemoryRecordVz* cur = Rec();
    TRecordsListVz* list = MemTableData()->RecordsList();
    BeginViewUpdate();
    try {
        list->Move(FRecordsView->GetRec(FromIndex)->Index(), FRecordsView->GetRec(ToIndex)->Index());
    } catch (...) {
        EndViewUpdate(false);
        throw;
    }
    EndViewUpdate(false);
    StayOnMovedRecord(cur);
    return true;
}

void TCustomMemTableVz::StayOnMovedRecord(TMemoryRecordVz* Current) {
    FRecordsViewUpdated = false;
    if (Current) {
        const int row = FRecordsView->IndexOfLiveRec(Current);
        if (row >= 0) FRecordPos = row;
    }
    ClearBuffers();
    Resync({});
}

bool TCustomMemTableVz::MoveTreeNode(int FromIndex, int ToIndex, int TreeLevel, bool CheckOnly) {
    const int n = RecordCount();
    TRecordsViewVz* v = FRecordsView.get();
    TMemRecViewVz* src = v->GetRecordView(FromIndex);
    // The rows around the gap the node is dropped into.
    TMemRecViewVz* above = nullptr;
    TMemRecViewVz* below = nullptr;
    if (FromIndex < ToIndex) {
        above = v->GetRecordView(ToIndex);
        if (ToIndex + 1 < n) below = v->GetRecordView(ToIndex + 1);
    } else {
        if (ToIndex > 0) above = v->GetRecordView(ToIndex - 1);
        below = v->GetRecordView(ToIndex);
    }
    enum { kNone, kAfter, kBefore, kUnder } place = kNone;
    TMemRecViewVz* node = nullptr;
    if (above && above->NodeLevel() == TreeLevel) {
        place = kAfter;
        node = above;
    } else if (below && below->NodeLevel() == TreeLevel) {
        place = kBefore;
        node = below;
    } else if (above && above->NodeLevel() < TreeLevel) {
        place = kUnder;
        node = above;
    } else if (above && above->NodeLevel() > TreeLevel) {
        node = above;
        while (node && node->NodeLevel() > TreeLevel) node = node->NodeParent();
        if (!node) return true;  // climbed past the top level
        place = kAfter;
    }
    if (place == kNone) return true;
    if (node == src) return place != kUnder;  // beside itself: nothing changes; under itself: refused
    // The new parent reference: the node's own parent's (beside it) or the node's key (under it).
    TMemoryRecordVz* rec = src->Rec();
    const TIntArrayVz& refFields = v->TreeViewRefParentFields();
    const TIntArrayVz& from = place == kUnder ? v->TreeViewKeyFields() : refFields;
    if (refFields.empty() || from.size() != refFields.size()) return true;
    Variant ref;
    if (from.size() == 1) {
        ref = node->Rec()->Value(from[0]);
    } else {
        ref = VarArrayCreate({0, static_cast<int>(from.size()) - 1}, varVariant);
        for (size_t i = 0; i < from.size(); ++i) ref.PutElement(static_cast<int>(i), node->Rec()->Value(from[i]));
    }
    TRecordsListVz* list = MemTableData()->RecordsList();
    const int at = rec->Index(), nodeAt = node->Rec()->Index();
    int target = at;
    if (place == kAfter) target = at < nodeAt ? nodeAt : nodeAt + 1;
    else if (place == kBefore) target = at < nodeAt ? nodeAt - 1 : nodeAt;
    if (OnRecordsViewCheckMoveNode.Assigned()) {
        // A handler that freed the table ends the move as Abort does; one that freed records (the
        // table emptied), closed the table or switched the tree off leaves nothing to move.
        TAlive alive(this);
        const unsigned freed = list->FreedCount();
        const bool allowed =
            OnRecordsViewCheckMoveNode(this, src, place == kUnder ? node : node->NodeParent(), place == kUnder ? 0 : target);
        if (!alive) Abort();
        if (!allowed || list->FreedCount() != freed || !Active() || !v->ViewAsTreeList()) return false;
    }
    // A Null reference (a top-level neighbour) is no loop; Empty would mean the record's own.
    const bool loop = !VarIsNull(ref) && v->CheckReferenceLoop(rec, ref);
    if (CheckOnly || loop) return !loop;
    TMemoryRecordVz* cur = Rec();
    BeginViewUpdate();
    try {
        EditRecord(rec, [&] {
            for (size_t i = 0; i < refFields.size(); ++i)
                rec->SetDataValue(refFields[i], dvvValueVz, refFields.size() == 1 ? ref : ref.GetElement(static_cast<int>(i)));
        });
        if (place != kUnder && rec->Index() != target) list->Move(rec->Index(), target);
    } catch (...) {
        EndViewUpdate(false);
        throw;
    }
    EndViewUpdate(false);
    StayOnMovedRecord(cur);
    return true;
}

bool TCustomMemTableVz::MoveRecords(TBMListVz* BookmarkList, int ToRecNo, int TreeLevel, bool CheckOnly) {
    if (!CheckOnly && Active()) CheckBrowseMode();
    std::vector<TMemoryRecordVz*> recs;
    for (int i = 0; i < BookmarkList->Count(); ++i)
        if (TMemoryRecordVz* r = BookmarkToRec(BookmarkList->Items(i))) recs.push_back(r);
    if (!CheckOnly) BeginViewUpdate();
    // A node's move asks a handler first, which may free the table (the move ends there) or the
    // grid with its list of selected rows (the rows still move; the list is left alone).
    TAlive alive(this);
    TBMListVz::TAliveVz listAlive(BookmarkList);
    bool ok = true;
    try {
        int to = ToRecNo - 1;
        for (size_t k = recs.size(); k-- > 0 && ok;) {
            const int from = FRecordsView->IndexOfRec(recs[k]);
            if (from < 0) continue;
            // Each record above the gap, once the one after it went in, leaves a row less above it:
            // the gap rises by one for every such record, so the records keep their order.
            if (k + 1 < recs.size() && from < to) --to;
            ok = MoveRecord(from, to, TreeLevel, CheckOnly);
        }
        if (!CheckOnly && listAlive) {
            BookmarkList->BeginUpdate();
            for (int i = 0; i < BookmarkList->Count(); ++i)
                if (TMemoryRecordVz* r = BookmarkToRec(BookmarkList->Items(i))) {
                    TBookmarkDataVz d;
                    d.MemRec = r;
                    StampBookmark(d, r);
                    RefreshBookmarkHints(d);
                    TBookmark b(sizeof(d));
                    std::memcpy(b.data(), &d, sizeof(d));
                    BookmarkList->SetItems(i, b);
                }
            BookmarkList->Sort();
            // The list's owner hears of the renewed selection (a grid's handler may free the table).
            BookmarkList->EndUpdate();
            if (!alive) Abort();
        }
    } catch (...) {
        if (!CheckOnly && alive) EndViewUpdate(true);
        throw;
    }
    if (!CheckOnly) EndViewUpdate(true);
    return ok;
}

void TCustomMemTableVz::GetAggregatedValuesForRange(const TBookmark& FromBM, const TBookmark& ToBM,
                                                    const String& FieldName, TAggrResultsVz& Results,
                                                    TAggrFunctionsVz Functions) {
    Results = {Null(), Variant(0), Null(), Null(), Null()};
    if (!Active()) return;
    if ((!FromBM.empty() && !BookmarkValid(FromBM)) || (!ToBM.empty() && !BookmarkValid(ToBM))) return;
    const int first = FromBM.empty() ? 1 : BookmarkToRecNo(FromBM);
    const int last = ToBM.empty() ? RecordCount() : BookmarkToRecNo(ToBM);
    if (FieldName.isEmpty()) {
        if (Functions == TAggrFunctionsVz{agfCountVz}) Results[agfCountVz] = Variant(last >= first ? last - first + 1 : 0);
        return;
    }
    TMTDataFieldVz* df = MemTableData()->DataStruct()->FindField(FieldName);
    if (!df) return;
    const int idx = df->Index();
    const bool numeric = IsNumericVarType(df->VarDataType());
    const bool isDate = df->VarDataType() == varDate;
    const bool wantSum = Functions.Contains(agfSumVz) || Functions.Contains(agfAvg);
    const bool wantCount = Functions.Contains(agfCountVz) || Functions.Contains(agfAvg);
    int count = 0;
    Variant sum = Null(), mn = Null(), mx = Null();
    for (int row = first; row <= last; ++row) {
        const Variant& v = FRecordsView->GetRec(row - 1)->Value(idx);
        if (VarIsNull(v) || VarIsEmpty(v)) continue;
        if (wantCount) ++count;
        if (!numeric) continue;
        if (wantSum && !isDate) sum = VarIsNull(sum) ? v : sum + v;
        if (Functions.Contains(agfMin) && (VarIsNull(mn) || v < mn)) mn = v;
        if (Functions.Contains(agfMax) && (VarIsNull(mx) || v > mx)) mx = v;
    }
    if (Functions.Contains(agfSumVz)) Results[agfSumVz] = sum;
    Results[agfCountVz] = Variant(count);
    if (Functions.Contains(agfAvg) && !VarIsNull(sum) && count > 0) Results[agfAvg] = sum / Variant(count);
    Results[agfMin] = mn;
    Results[agfMax] = mx;
}

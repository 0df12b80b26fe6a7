#include "grid/memtable/datadrivervz.h"

#include "grid/core/valueutilsvz.h"
#include "grid/memtable/memtabledatavz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/ado/adodb.h"
#include "platform/db/fields.h"
#include "platform/rtl/filer.h"

#include <QStringList>

#include <memory>
#include <utility>

namespace {

const char* const SKeyFieldsRequired = "It is required to set DataDriver.KeyFields to refresh record values";
const char* const SKeyNotFound = "Key is not found in ProviderDataSet";
const char* const SRecordNotLocated = "The record to write is not found in ProviderDataSet";
const char* const SProviderFreed = "The provider data set was freed before all its rows were read";
const char* const SDriverFreedWhileReading = "The data driver was freed before all its rows were read";
const char* const SCircularProvider = "Circular of ProviderDataSet and TMemTableVz.DataDriver assigning is not allowed";

bool KeyCapable(TFieldType T) {
    switch (T) {
        case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
        case ftTypedBinary: case ftCursor: case ftDataSet: case ftOraBlob: case ftOraClob: case ftConnection:
        case ftParams: case ftStream: case ftTimeStampOffset: case ftObject:
            return false;
        default:
            return true;
    }
}

// Returns the provider to its bookmark at the end when that row still exists.
struct BookmarkKeeper {
    TDataSet* DS;  // for the call
    TBookmark Mark;
    explicit BookmarkKeeper(TDataSet* D) : DS(D), Mark(D->GetBookmark()) {}
    ~BookmarkKeeper() {
        try {
            if (!Mark.empty() && DS->Active() && DS->BookmarkValid(Mark)) DS->GotoBookmark(Mark);
        } catch (...) {
        }
    }
};

}  // namespace

TDataDriverVz::~TDataDriverVz() {
    // Freed while it applies (by a handler of the apply): what it wrote is not kept.
    FResolveApply.End(false);
    SetProviderEOF(true);
}

void TDataDriverVz::SetProviderDataSet(TDataSet* Value) {
    if (Value == FProviderDataSet) return;
    // The table would read itself through its own driver without end.
    if (auto* t = dynamic_cast<TCustomMemTableVz*>(Value); t && t->DataDriver() == this)
        DatabaseError(QString::fromLatin1(SCircularProvider), this);
    TDataSet* old = FProviderDataSet;
    if (old) old->RemoveFreeNotification(this);
    FProviderDataSet = Value;
    if (Value) Value->FreeNotification(this);
    // A read from the provider that was left ends with it: the rows it has not given yet are not
    // the new provider's, and the next reader is asked of the new one.
    if (old && FReaderDataSet == old && !FReaderDataSetFreeOnEof) {
        FReaderDataSet = nullptr;
        FDataToRecFields.clear();
        SetProviderEOF(true);
    }
    StructChanged();
}

void TDataDriverVz::StructChanged() {
    if (auto* t = dynamic_cast<TCustomMemTableVz*>(FConsumer.Get())) t->DriverStructChanged();
}

void TDataDriverVz::SetSideParent(TComponent* AComponent) {
    if (!FSideParentable || AComponent == FSideParent) return;
    FSideParent = AComponent;
}

void TDataDriverVz::DefineProperties(TFiler* Filer) {
    TComponent::DefineProperties(Filer);
    if (!FSideParentable) return;
    Filer->DefineProperty(
        u"SideParentName"_S, [this](TReader* R) { FSideParentName = R->ReadString(); },
        [this](TWriter* W) { W->WriteString(FSideParent ? FSideParent->Name() : String()); }, FSideParent != nullptr);
}

void TDataDriverVz::Loaded() {
    TComponent::Loaded();
    if (!FSideParentName.isEmpty() && Owner()) SetSideParent(Owner()->FindComponent(FSideParentName));
    FSideParentName.clear();
}

void TDataDriverVz::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // The side parent and the reader are weak references; the table is told the provider went.
    if (Operation == opRemove && AComponent == FProviderDataSet) {
        // Freed while a table read from it on demand: the rows it had not given yet are lost, not
        // the end of the table's rows.
        const bool reading = FReaderDataSet == FProviderDataSet && !FReaderDataSetFreeOnEof && !FProviderEOF;
        SetProviderDataSet(nullptr);
        if (reading) {
            FReaderFreed = true;
            FProviderEOF = false;
        }
    }
}

void TDataDriverVz::SetProviderEOF(bool Value) {
    if (Value == FProviderEOF) return;
    FProviderEOF = Value;
    if (Value && FReaderDataSet && FReaderDataSetFreeOnEof) {
        TOwned<TDataSet> r(FReaderDataSet.Get());
        FReaderDataSet = nullptr;
        FReaderDataSetFreeOnEof = false;
    }
}

TDataSet* TDataDriverVz::GetDataReader() {
    FDataToRecFields.clear();
    FReaderFreed = false;
    if (FReaderDataSet && !FProviderEOF) return FReaderDataSet;
    FReaderDataSetFreeOnEof = false;
    SetProviderEOF(false);
    TDataSet* reader = FReaderDataSet;
    if (OnProduceDataReader.Assigned()) OnProduceDataReader(this, reader, FReaderDataSetFreeOnEof);
    else DefaultProduceDataReader(reader, FReaderDataSetFreeOnEof);
    FReaderDataSet = reader;
    return FReaderDataSet;
}

void TDataDriverVz::DefaultProduceDataReader(TDataSet*& DataReader, bool& FreeOnEof) {
    if (!FProviderDataSet) return;
    FProviderDataSet->Open();
    FProviderDataSet->First();
    FreeOnEof = false;
    DataReader = FProviderDataSet;
}

void TDataDriverVz::BuildDataStruct(TMTDataStructVz* DataStruct) {
    if (OnBuildDataStruct.Assigned()) {
        OnBuildDataStruct(this, DataStruct);
    } else if (OnProduceDataReader.Assigned()) {
        if (TDataSet* r = GetDataReader()) DataStruct->BuildStructFromFields(r->Fields());
    } else {
        DefaultBuildDataStruct(DataStruct);
    }
}

void TDataDriverVz::DefaultBuildDataStruct(TMTDataStructVz* DataStruct) {
    if (FReaderDataSet) {
        DataStruct->BuildStructFromFields(FReaderDataSet->Fields());
        AdjustDataStruct(FReaderDataSet->Fields(), DataStruct);
    } else if (FProviderDataSet) {
        if (FProviderDataSet->Fields()->Count() == 0) {
            FProviderDataSet->Open();
            DataStruct->BuildStructFromFields(FProviderDataSet->Fields());
            FProviderDataSet->Close();
        } else {
            DataStruct->BuildStructFromFields(FProviderDataSet->Fields());
        }
        AdjustDataStruct(FProviderDataSet->Fields(), DataStruct);
    }
}

int TDataDriverVz::ReadData(TMemTableDataVz* MemTableData, int Count) {
    if (std::exchange(FReaderFreed, false) && !FProviderEOF) {
        SetProviderEOF(true);
        DatabaseError(QString::fromLatin1(SProviderFreed), this);
    }
    if (FProviderEOF || Count == 0) return 0;
    TRecordsListVz* list = MemTableData->RecordsList();
    // A handler of the reading (OnReadRecord, OnAssignFieldValue, or the table's filter hearing of
    // a record) may free the driver: the reading ends there, the record being read goes with it.
    TWeakRef<TDataDriverVz> self(this);
    int added = 0;
    for (;;) {
        TOwned<TMemoryRecordVz> rec(list->NewRecord());
        bool eof = false;
        if (OnReadRecord.Assigned()) OnReadRecord(this, MemTableData, rec.get(), eof);
        else DefaultReadRecord(MemTableData, rec.get(), eof);
        if (!self) DatabaseError(QString::fromLatin1(SDriverFreedWhileReading));
        if (eof != FProviderEOF) SetProviderEOF(eof);
        if (eof) break;
        list->FetchRecord(rec.release());
        ++added;
        if (--Count == 0 || !self) break;
    }
    return added;
}

void TDataDriverVz::DefaultReadRecord(TMemTableDataVz* MemTableData, TMemoryRecordVz* MemRec, bool& ProviderEOF) {
    TDataSet* r = FReaderDataSet;
    ProviderEOF = !r || !r->Active() || r->Eof();
    if (ProviderEOF) return;
    const int n = MemRec->DataStruct()->Count();
    if (OnAssignFieldValue.Assigned()) {
        // The handler may free the driver (the caller tells so) or the reader.
        TWeakRef<TDataDriverVz> self(this);
        TWeakRef<TDataSet> reader(r);
        for (int i = 0; i < n; ++i) {
            AssignFieldValue(MemTableData, MemRec, i, dvvValueVz, r);
            if (!self) return;
            if (!reader) {
                FReaderFreed = false;
                SetProviderEOF(true);
                DatabaseError(QString::fromLatin1(SProviderFreed), this);
            }
        }
    } else {
        for (int i = 0; i < n; ++i) AssignFieldValue(MemTableData, MemRec, i, dvvValueVz, r);
    }
    r->Next();
}

void TDataDriverVz::AssignFieldValue(TMemTableDataVz* MemTableData, TMemoryRecordVz* MemRec, int DataFieldIndex,
                                     TDataValueVersionVz DataValueVersion, TDataSet* ReaderDataSet) {
    if (OnAssignFieldValue.Assigned())
        OnAssignFieldValue(this, MemTableData, MemRec, DataFieldIndex, DataValueVersion, ReaderDataSet);
    else
        DefaultAssignFieldValue(MemTableData, MemRec, DataFieldIndex, DataValueVersion, ReaderDataSet);
}

void TDataDriverVz::DefaultAssignFieldValue(TMemTableDataVz*, TMemoryRecordVz* MemRec, int DataFieldIndex,
                                            TDataValueVersionVz DataValueVersion, TDataSet* ReaderDataSet) {
    TMTDataStructVz* ds = MemRec->DataStruct();
    TFields* fields = ReaderDataSet->Fields();
    if (FDataToRecFields.empty()) {
        FDataToRecFields.assign(static_cast<size_t>(ds->Count()), -1);
        for (int i = 0; i < ds->Count(); ++i) {
            const String& name = ds->GetDataField(i)->FieldName();
            for (int j = 0; j < fields->Count(); ++j)
                if (QString::compare(fields->Fields(j)->FieldName(), name, Qt::CaseInsensitive) == 0) {
                    FDataToRecFields[static_cast<size_t>(i)] = j;
                    break;
                }
        }
    }
    if (DataFieldIndex < 0 || DataFieldIndex >= static_cast<int>(FDataToRecFields.size())) return;
    const int j = FDataToRecFields[static_cast<size_t>(DataFieldIndex)];
    if (j < 0) return;
    if (DataValueVersion == dvvValueVz) MemRec->SetFieldValue(DataFieldIndex, fields->Fields(j));
    else MemRec->SetDataValue(DataFieldIndex, DataValueVersion, fields->Fields(j)->AsVariant());
}

namespace {
// The values of a record as they were before an apply wrote it. Writing may put values of the
// server's into the record (a key drawn from a sequence, a generated key read back); when the
// write does not stay (the record failed, or the transaction was rolled back) the record shows
// again what it held, not a key the server never kept.
struct TRecordValuesBeforeApply {
    TMemoryRecordVz* Rec = nullptr;
    std::vector<Variant> Values;

    explicit TRecordValuesBeforeApply(TMemoryRecordVz* ARec) : Rec(ARec) {
        Values.reserve(static_cast<size_t>(Rec->ValueCount()));
        for (int i = 0; i < Rec->ValueCount(); ++i) Values.push_back(Rec->Value(i));
    }
    bool Changed() const {
        for (int i = 0; i < Rec->ValueCount() && i < static_cast<int>(Values.size()); ++i)
            if (!VarEqualsVz(Rec->Value(i), Values[static_cast<size_t>(i)])) return true;
        return false;
    }
    // Through the list, as any change of a stored value: the views and indexes follow; nothing is
    // logged or written.
    void Restore() const {
        TRecordsListVz* list = Rec->RecordsList();
        if (!list || Rec->Index() < 0) return;
        for (int i = 0; i < Rec->ValueCount() && i < static_cast<int>(Values.size()); ++i)
            if (!VarEqualsVz(Rec->Value(i), Values[static_cast<size_t>(i)]))
                list->SetValue(Rec->Index(), i, Values[static_cast<size_t>(i)]);
    }
};
}  // namespace

int TDataDriverVz::ApplyUpdates(TMemTableDataVz* MemTableData) {
    TRecordsListVz* list = MemTableData->RecordsList();
    const int n = list->DeltaList()->Count();
    // A handler (of a record's write or of its error) may free this driver or the store, or take
    // records out of the change log (cancel the updates, empty the table): the walk then has
    // nothing left to go on with, and the records it noted may be gone.
    TWeakRef<TDataDriverVz> self(this);
    TWeakRef<TMemTableDataVz> data(MemTableData);
    const unsigned freedBefore = list->FreedCount();
    auto hostKept = [&] {
        return self && data && list->FreedCount() == freedBefore && list->DeltaList()->Count() >= n;
    };
    std::vector<TMemoryRecordVz*> written;
    // Of the records written so far, those the writing changed (most records keep their values).
    std::vector<TRecordValuesBeforeApply> changedByWrite;
    auto restoreWritten = [&] {
        for (auto it = changedByWrite.rbegin(); it != changedByWrite.rend(); ++it) it->Restore();
    };
    int result = 0;
    BeginApplyUpdates();
    try {
        for (int i = 0; i < n; ++i) {
            auto* rec = static_cast<TMemoryRecordVz*>(list->DeltaList()->Items(i));
            if (!rec) continue;
            const TRecordValuesBeforeApply before(rec);
            TUpdateErrorActionVz action = ueaBreakRaiseVz;
            bool ok = false;
            for (;;) {
                BeginRecordUpdate();
                try {
                    UpdateRecord(MemTableData, rec);
                    if (!hostKept()) ApplyHostChanged();
                    EndRecordUpdate(true);
                    ok = true;
                    break;
                } catch (const EDatabaseError& E) {
                    if (!hostKept()) throw;
                    // Nothing of the record was written: a key the attempt drew goes with it.
                    before.Restore();
                    // A record that cannot even be undone (the session is lost) leaves the
                    // transaction unusable: the handler still hears of the record's error, and then
                    // the apply fails as a whole with it whatever the handler answered.
                    bool undone = true;
                    try {
                        EndRecordUpdate(false);
                    } catch (...) {
                        undone = false;
                    }
                    if (OnUpdateError.Assigned()) OnUpdateError(this, MemTableData, rec, action);
                    else DefaultUpdateError(MemTableData, rec, action);
                    if (!hostKept()) ApplyHostChanged();
                    if (action == ueaBreakRaiseVz) throw;
                    rec->SetUpdateError(New<TUpdateErrorVz>(std::current_exception()));
                    if (!undone) throw;
                    if (action != ueaRetryVz) break;
                } catch (...) {
                    if (!hostKept()) throw;
                    try {
                        EndRecordUpdate(false);
                    } catch (...) {
                    }
                    before.Restore();
                    throw;
                }
            }
            if (ok) ++result;
            if (action == ueaBreakAbortVz && !ok) break;
            // A skipped record keeps its change and its error; a continued one counts as done.
            if (ok || action == ueaCountinueVz) {
                written.push_back(rec);
                if (ok && before.Changed()) changedByWrite.push_back(before);
            }
        }
    } catch (...) {
        // Freed, the driver rolled its transaction back as it went.
        if (!self) throw;
        const bool undone = ApplyInTransaction();
        EndApplyUpdates(false);
        // The records noted may be gone: the table shows what the handler left, the server
        // keeps nothing of the apply where a transaction frames it.
        if (!hostKept()) throw;
        // Written where nothing rolls back: these records are in the target already, and left
        // in the change log the next apply would write them a second time. Rolled back, they
        // show again what they held before.
        if (!undone)
            for (TMemoryRecordVz* rec : written) rec->MergeChanges();
        else
            restoreWritten();
        throw;
    }
    // A commit the server refuses takes the writes back with it.
    const bool inTransaction = ApplyInTransaction();
    try {
        EndApplyUpdates(true);
    } catch (...) {
        if (inTransaction) restoreWritten();
        throw;
    }
    // Merged only once the writes are final, so a failed commit leaves every change in the log.
    for (TMemoryRecordVz* rec : written) rec->MergeChanges();
    list->CleanupChangedRecs();
    return result;
}

// ---- TADOApplyTransactionVz ---------------------------------------------------------------------

void ApplyHostChanged() {
    DatabaseError(u"The data driver or the records of the apply were freed or cancelled before the apply ended; nothing of it is kept"_S);
}

void ApplyConnectionGone() {
    DatabaseError(u"The connection of the apply was freed before the apply ended; nothing of it is kept"_S);
}

void TADOApplyTransactionVz::Begin(TADOConnection* Connection) {
    FConnection = Connection;
    FStarted = Connection != nullptr;
    FOwnTransaction = false;
    if (!Connection) return;
    Connection->Open();
    if (!Connection->InTransaction()) {
        Connection->BeginTrans();
        FOwnTransaction = true;
    }
}

TADOConnection* TADOApplyTransactionVz::Current() const {
    if (FStarted && !FConnection) ApplyConnectionGone();
    return FConnection;
}

void TADOApplyTransactionVz::End(bool Commit) {
    TADOConnection* c = FConnection;
    const bool started = std::exchange(FStarted, false), own = std::exchange(FOwnTransaction, false);
    FConnection = nullptr;
    if (!started) return;
    if (!c) {
        if (Commit) ApplyConnectionGone();
        return;
    }
    if (!own) return;
    if (Commit) {
        c->CommitTrans();
    } else {
        try {
            c->RollbackTrans();
        } catch (...) {
        }
    }
}

void TADOApplyTransactionVz::BeginRecord() {
    if (TADOConnection* c = Current()) c->Execute(u"savepoint sdelka_record"_S);
}

void TADOApplyTransactionVz::EndRecord(bool Success) {
    TADOConnection* c = Current();
    if (!c) return;
    if (Success) c->Execute(u"release savepoint sdelka_record"_S);
    else c->Execute(u"rollback to savepoint sdelka_record"_S);
}

// ---- the resolve-to-dataset path's transaction --------------------------------------------------

void TDataDriverVz::BeginApplyUpdates() {
    auto* p = FResolveToDataSet ? dynamic_cast<TCustomADODataSet*>(FProviderDataSet.Get()) : nullptr;
    FResolveApply.Begin(p ? p->Connection() : nullptr);
}

void TDataDriverVz::EndApplyUpdates(bool Commit) {
    const bool own = FResolveApply.OwnTransaction();
    FResolveApply.End(Commit);
    if (!Commit && own && FProviderDataSet && FProviderDataSet->Active()) {
        try {
            FProviderDataSet->Refresh();
        } catch (...) {
        }
    }
}

void TDataDriverVz::BeginRecordUpdate() { FResolveApply.BeginRecord(); }
void TDataDriverVz::EndRecordUpdate(bool Success) { FResolveApply.EndRecord(Success); }

void TDataDriverVz::UpdateRecord(TMemTableDataVz* MemTableData, TMemoryRecordVz* MemRec) {
    if (OnUpdateRecord.Assigned()) OnUpdateRecord(this, MemTableData, MemRec);
    else DefaultUpdateRecord(MemTableData, MemRec);
}

void TDataDriverVz::DefaultUpdateError(TMemTableDataVz*, TMemoryRecordVz*, TUpdateErrorActionVz& Action) {
    Action = ueaBreakRaiseVz;
}

String TDataDriverVz::ProviderKeyFields() const {
    if (!FKeyFields.isEmpty() || !FProviderDataSet) return FKeyFields;
    QStringList names;
    for (TField* f : *FProviderDataSet->Fields())
        if (KeyCapable(f->DataType())) names << f->FieldName();
    return names.join(u';');
}

bool TDataDriverVz::DefaultUpdateRecord(TMemTableDataVz*, TMemoryRecordVz* MemRec) {
    if (!FResolveToDataSet || !FProviderDataSet) return false;
    TDataSet* p = FProviderDataSet;
    auto keeper = std::make_unique<BookmarkKeeper>(p);
    const TUpdateStatus status = MemRec->UpdateStatus();
    if (status == usModified || status == usDeleted) {
        const String keys = ProviderKeyFields();
        if (keys.isEmpty()) DatabaseError(QString::fromLatin1(SRecordNotLocated), this);
        if (!p->Locate(keys, MemRec->GetDataValues(keys, dvvOldestValue), TLocateOptions()))
            DatabaseError(QString::fromLatin1(SRecordNotLocated), this);
        if (status == usDeleted && !keeper->Mark.empty() && p->CompareBookmarks(p->GetBookmark(), keeper->Mark) == 0)
            keeper->Mark.clear();
    }
    if (status == usModified) p->Edit();
    else if (status == usInserted) p->Insert();
    else if (status == usDeleted) {
        p->Delete();
        return true;
    } else {
        return false;
    }
    TMTDataStructVz* ds = MemRec->DataStruct();
    try {
        for (int i = 0; i < ds->Count(); ++i) {
            TField* f = p->FindField(ds->GetDataField(i)->FieldName());
            if (f && !f->ReadOnly()) f->SetAsVariant(MemRec->GetDataValue(i, dvvValueVz));
        }
        p->Post();
    } catch (...) {
        // Whatever failed (the post, or a field refusing its value), the provider's row is not
        // left half written for its next move to post.
        if (p->State() == dsEdit || p->State() == dsInsert || p->State() == dsSetKey) p->Cancel();
        throw;
    }
    MemRec->Edit();
    for (int i = 0; i < ds->Count(); ++i)
        if (TField* f = p->FindField(ds->GetDataField(i)->FieldName()))
            MemRec->SetFieldValue(i, f);
    MemRec->Post();
    return true;
}

void TDataDriverVz::RefreshRecord(TMemoryRecordVz* MemRec) {
    if (OnRefreshRecord.Assigned()) OnRefreshRecord(this, MemRec->RecordsList()->MemTableData(), MemRec);
    else DefaultRefreshRecord(MemRec);
}

void TDataDriverVz::DefaultRefreshRecord(TMemoryRecordVz* MemRec) {
    if (!FProviderDataSet) return;
    if (FKeyFields.isEmpty()) throw Exception(QString::fromLatin1(SKeyFieldsRequired));
    TDataSet* p = FProviderDataSet;
    BookmarkKeeper keeper(p);
    const TDataValueVersionVz v = MemRec->UpdateStatus() == usModified ? dvvOldValueVz : dvvValueVz;
    if (!p->Locate(FKeyFields, MemRec->GetDataValues(FKeyFields, v), TLocateOptions()))
        throw Exception(QString::fromLatin1(SKeyNotFound));
    // Written in the record's refresh state, so the store, its indexes and the views hear of the
    // change as of any other (a sorted view or an index over a refreshed field follows it).
    MemRec->EditForRefresh();
    FDataToRecFields.clear();
    try {
        for (int i = 0; i < MemRec->DataStruct()->Count(); ++i)
            AssignFieldValue(MemRec->RecordsList()->MemTableData(), MemRec, i, dvvRefreshValue, p);
    } catch (...) {
        FDataToRecFields.clear();
        MemRec->Post();
        throw;
    }
    FDataToRecFields.clear();
    MemRec->Post();
}

void TDataDriverVz::RefreshReader() {
    // Without a provider the reader is the driver's own (a select it ran): one read only part way
    // would go on from where it stood, so the refreshed table lost the rows it had. It is let go,
    // and the next reader is asked for afresh.
    if (!FProviderDataSet) {
        SetProviderEOF(true);
        return;
    }
    FProviderDataSet->Refresh();
    FProviderDataSet->First();
}

void TDataDriverVz::ConsumerClosed(TDataSet*) {
    if (FProviderDataSet) FProviderDataSet->Close();
    SetProviderEOF(true);
}

void TDataDriverVz::SetReaderParamsFromCursor(TDataSet* DataSet) {
    auto* p = dynamic_cast<TCustomADODataSet*>(FProviderDataSet.Get());
    if (!p || !DataSet || p->Parameters()->Count() == 0) return;
    DataSet->FieldDefs()->Update();
    for (int i = 0; i < p->Parameters()->Count(); ++i) {
        TParameter* prm = p->Parameters()->Items(i);
        prm->SetValue(DataSet->FieldByName(prm->Name())->AsVariant());
    }
}

bool TDataDriverVz::RefreshReaderParamsFromCursor(TDataSet* DataSet) {
    auto* p = dynamic_cast<TCustomADODataSet*>(FProviderDataSet.Get());
    if (!p || !DataSet) return false;
    for (int i = 0; i < p->Parameters()->Count(); ++i) {
        TParameter* prm = p->Parameters()->Items(i);
        if (TField* f = DataSet->FindField(prm->Name()); f && !VarEqualsVz(f->AsVariant(), prm->Value())) return true;
    }
    return false;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IDataDriverConsumerVz::~IDataDriverConsumerVz() = default;
ISideOwnedComponentVz::~ISideOwnedComponentVz() = default;

#include "grid/memtable/memtablevz.h"

#include "grid/core/bmlistvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/memtable/memtableimplvz.h"
#include "grid/memtable/memtableindexesvz.h"
#include "grid/memtable/recordsviewvz.h"
#include "platform/db/dbfilter.h"
#include "platform/db/params.h"
#include "platform/rtl/apphooks.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "platform/rtl/sysutils.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace MemTableImplVz;

// ---- TMTRecBuf ----------------------------------------------------------------------------------

void TMTRecBuf::SetLength(int Len) {
    if (static_cast<int>(Values.size()) != Len) Values.resize(static_cast<size_t>(Len));
    Clear();
}

void TMTRecBuf::Clear() {
    for (Variant& v : Values) v = Null();
}

// ---- construction -------------------------------------------------------------------------------

TCustomMemTableVz::TCustomMemTableVz(TComponent* AOwner) : TDataSet(AOwner) {}

TCustomMemTableVz::~TCustomMemTableVz() {
    for (TMTRecBuf* b : FRecordCache) b->Free();
}

void TCustomMemTableVz::AfterConstruction() {
    TDataSet::AfterConstruction();
    FInternMemTableData = NewOwned<TMemTableDataVz>(nullptr);
    FInternMemTableData->SetName(u"MemTableData"_S);
    FRecordsView = NewOwned<TRecordsViewVz>(this);
    TRecordsViewVz* v = FRecordsView.get();
    v->OnFilterRecord = [this](TMemoryRecordVz* Rec, TMemRecViewVz* Node) { return IsRecordAccepted(Rec, Node); };
    v->OnFilterRecords = [this](TMemoryRecordVz* const* Recs, int Count, unsigned char* Passes) {
        return AcceptRecords(Recs, Count, Passes);
    };
    v->OnCompareRecords = [this](TMemoryRecordVz* a, TMemoryRecordVz* b, TObject* p) { return CompareRecords(a, b, p); };
    v->OnGetSortValue = [this](TMemoryRecordVz* r, const TOrderByItemVz* i) { return SortValue(r, i); };
    v->OnParseOrderByStr = [this](const String& Text) { return ParseSortOrder(Text); };
    v->OnCompareTreeNode = [this](TBaseTreeNodeVz* a, TBaseTreeNodeVz* b, TObject* p) { return CompareTreeNodes(a, b, p); };
    v->OnViewDataEvent = [this](TMemoryRecordVz* r, int i, TRecordsListNotification a) { ViewDataEvent(r, i, a); };
    v->OnViewRecordMovedEvent = [this](TMemoryRecordVz* r, int o, int n) { ViewRecordMoved(r, o, n); };
    v->OnDataEvent = [this](TMemoryRecordVz* r, int, TRecordsListNotification a) { StoreDataEvent(r, a); };
    v->OnStructChanged = [this](TMemTableDataVz*) { StructChanged(); };
    v->SetMemTableData(FInternMemTableData.get());
    v->SetFullBuildCheck(true);
    // CompareRecords below is the standard rule: the view may sort whole lists by keys. A
    // descendant with its own comparison turns this off.
    v->SetStandardCompare(true);
    // A handler that frees the table (its window closed) ends the expansion as Abort does.
    v->OnTreeNodeExpanding = [this](TMemRecViewVz* Node) {
        bool allow = true;
        if (Node->NodeExpanded()) return allow;
        TAlive alive(this);
        if (OnRecordsViewTreeNodeExpanding.Assigned()) OnRecordsViewTreeNodeExpanding(this, Node, allow);
        if (!alive) Abort();
        if (allow && Active() && OnTreeNodeExpanding.Assigned()) {
            const int row = FRecordsView->IndexOfLiveRec(Node->Rec());
            if (TreeNode() == Node) {
                OnTreeNodeExpanding(this, row + 1, allow);
            } else {
                // The event reads the node's fields.
                InstantReadEnter(Node->Rec(), Node, row);
                try {
                    OnTreeNodeExpanding(this, row + 1, allow);
                } catch (...) {
                    if (alive) InstantReadLeave();
                    throw;
                }
                if (!alive) Abort();
                InstantReadLeave();
            }
            if (!alive) Abort();
        }
        return allow;
    };
    v->OnTreeNodeExpanded = [this](TMemRecViewVz* Node) {
        if (!OnRecordsViewTreeNodeExpanded.Assigned()) return;
        TAlive alive(this);
        OnRecordsViewTreeNodeExpanded(this, Node);
        if (!alive) Abort();
    };
    FTreeList = NewOwned<TMemTableTreeListVz>(this);
    FParams = NewOwned<TParams>(this);
    FExtraFilters = NewOwned<TMemTableFiltersVz>(this);
    FMasterDataLink = NewOwned<TMasterDataLink>(this);
    FMasterDataLink->OnMasterChange = [this](TObject*) { MasterChanged(); };
    FMasterDataLink->OnMasterDisable = [this](TObject*) { MasterChanged(true); };
}

void TCustomMemTableVz::SetParams(TParams* Value) { FParams->Assign(Value); }

void TCustomMemTableVz::DriverStructChanged() {
    // The same data event as a change of the field definitions, which it is not.
    FDriverStructChanging = true;
    try {
        DataEvent(dePropertyChange, 0);
    } catch (...) {
        FDriverStructChanging = false;
        throw;
    }
    FDriverStructChanging = false;
}

void TCustomMemTableVz::BeforeDestruction() {
    TDataSet::BeforeDestruction();
    FInstantBuffers.clear();
    FInstantSpare.clear();
    SetDataDriver(nullptr);
    if (FRecordsView) FRecordsView->SetMemTableData(nullptr);
    FRecordsView.reset();
    FFilterExpr.reset();
    FExtraFilters.reset();
    if (FMasterDataLink) FMasterDataLink->SetDataSource(nullptr);
    FMasterDataLink.reset();
    FInternMemTableData.reset();
}

void TCustomMemTableVz::Notification(TComponent* AComponent, TOperation Operation) {
    TDataSet::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FExternalMemData) {
        // Shown again over its own store, which may hold nothing to show.
        const bool was = Active();
        if (was) Close();
        FExternalMemData = nullptr;
        FRecordsView->SetMemTableData(FInternMemTableData.get());
        if (was && !FInternMemTableData->IsEmpty() && !ComponentState().Contains(csDestroying)) Open();
    }
    auto it = std::find(FEventReceivers.begin(), FEventReceivers.end(), AComponent);
    if (it != FEventReceivers.end()) FEventReceivers.erase(it);
}

// ---- structure ----------------------------------------------------------------------------------

void TCustomMemTableVz::CreateDataSet() {
    CheckInactive();
    bool persistent = false;
    for (TField* f : *Fields())
        if (IsDataField(f)) persistent = true;
    if (persistent) FieldDefs()->Clear();
    if (FieldDefs()->Count() == 0) {
        FAutoIncrementFieldName.clear();
        FieldDefs()->BeginUpdate();
        try {
            for (TField* f : *Fields()) {
                if (!IsDataField(f)) continue;
                const TFieldType t = f->DataType();
                if (t == ftCursor || t == ftArray || t == ftReference || t == ftDataSet || t == ftConnection ||
                    t == ftParams || t == ftStream || t == ftObject)
                    DatabaseErrorFmt(u"Field '%s' is of an unknown type"_S, {f->DisplayName()}, this);
                if (t == ftAutoInc) FAutoIncrementFieldName = f->FieldName();
                FieldDefs()->Add(f->FieldName(), t, f->Size(), f->Required());
                TFieldDef* d = FieldDefs()->Items(FieldDefs()->Count() - 1);
                if (f->FieldKind() == fkInternalCalc) d->SetInternalCalcField(true);
                if (t == ftBCD || t == ftFMTBcd)
                    if (auto* bf = dynamic_cast<TBCDField*>(f)) d->SetPrecision(bf->Precision());
            }
        } catch (...) {
            FieldDefs()->EndUpdate();
            throw;
        }
        FieldDefs()->EndUpdate();
    }
    TMemTableDataVz* store = MemTableData();
    store->DestroyTable();
    store->DataStruct()->BuildStructFromFieldDefs(FieldDefs());
    if (!FAutoIncrementFieldName.isEmpty())
        if (TMTDataFieldVz* f = store->DataStruct()->FindField(FAutoIncrementFieldName)) f->SetAutoIncrement(true);
    MemTableData()->DropIndexesOverGoneFields();
    CreateIndexesFromDefs();
    Open();
}

void TCustomMemTableVz::SetExternalMemData(TCustomMemTableVz* Value) {
    if (Value == FExternalMemData) return;
    if (Value == this) throw Exception(L1(SCircularDataLink));
    if (FDataDriver) throw Exception(L1(SExternalWithDriver));
    // A record being typed goes into the store it was typed for before the table closes over it
    // (a post that fails leaves the table on the store it shows, still typing).
    if (Active() && !ComponentState().Contains(csLoading)) CheckBrowseMode();
    const bool was = Active();
    if (!ComponentState().Contains(csLoading)) Close();
    if (FExternalMemData) FExternalMemData->RemoveFreeNotification(this);
    FExternalMemData = Value;
    FRecordsView->SetMemTableData(MemTableData());
    if (Value) Value->FreeNotification(this);
    if (was && !ComponentState().Contains(csDestroying)) Open();
}

TIndexDefs* TCustomMemTableVz::IndexDefs() {
    if (!FIndexDefs) FIndexDefs = NewOwned<TIndexDefs>(this);
    return FIndexDefs.get();
}

void TCustomMemTableVz::SetIndexDefs(TIndexDefs* Value) { IndexDefs()->Assign(Value); }

namespace {
// Activates an index: with the entries of an index built over the same fields among Built (the
// first not yet handed over), else by building it.
void ActivateIndex(TMTIndexVz* Index, std::vector<TOwned<TMTIndexVz>>* Built) {
    if (Built)
        for (TOwned<TMTIndexVz>& b : *Built)
            if (b && b->Fields() == Index->Fields() && b->Unical() == (Index->Unical() || Index->Primary())) {
                Index->TakeBuiltEntries(*b);
                b.reset();
                return;
            }
    Index->SetActive(true);
}
}  // namespace

void TCustomMemTableVz::CreateIndexesFromDefs() { MakeIndexesFromDefs(nullptr); }

void TCustomMemTableVz::MakeIndexesFromDefs(std::vector<TOwned<TMTIndexVz>>* Built) {
    TMTIndexesVz* indexes = MemTableData()->RecordsList()->Indexes();
    if (FIndexDefs)
        for (int i = 0; i < FIndexDefs->Count(); ++i) {
            TIndexDef* d = FIndexDefs->Items(i);
            // Made once: opening again finds the index of the definition there.
            bool there = false;
            for (int k = 0; k < indexes->Count() && !there; ++k)
                there = QString::compare(indexes->Items(k)->Fields(), d->Fields(), Qt::CaseInsensitive) == 0;
            if (there) continue;
            TMTIndexVz* ix = indexes->Add();
            ix->SetFields(d->Fields());
            ix->SetUnical(d->Options().Contains(ixUnique));
            ix->SetPrimary(d->Options().Contains(ixPrimary));
        }
    for (int i = 0; i < indexes->Count(); ++i)
        if (!indexes->Items(i)->Active()) ActivateIndex(indexes->Items(i), Built);
}

void TCustomMemTableVz::DestroyTable() {
    CheckNotSorting();
    Close();
    MemTableData()->DestroyTable();
}

void TCustomMemTableVz::EmptyTable() {
    if (!Active()) return;
    CheckNotSorting();
    // The post of a record being typed may free the table (its AfterPost).
    TWeakRef<TCustomMemTableVz> self(this);
    BeginViewUpdate();
    try {
        CheckBrowseMode();
        ClearBuffers();
        MemTableData()->ResetRecords();
        FRecordPos = -1;
        FInstantReadCurRowNum = 0;
    } catch (...) {
        if (!self) throw;
        EndViewUpdate(true);
        throw;
    }
    EndViewUpdate(true);
}

void TCustomMemTableVz::CopyStructure(TDataSet* Source) {
    CheckInactive();
    for (int i = FieldCount() - 1; i >= 0; --i) Fields()->Fields(i)->Free();
    if (!Source) return;
    Source->FieldDefs()->Update();
    FieldDefs()->Assign(Source->FieldDefs());
    for (int i = FieldDefs()->Count() - 1; i >= 0; --i) {
        const TFieldType t = FieldDefs()->Items(i)->DataType();
        if (t == ftCursor || t == ftArray || t == ftReference || t == ftDataSet || t == ftConnection ||
            t == ftParams || t == ftStream || t == ftObject)
            FieldDefs()->Items(i)->Free();
    }
}

void TCustomMemTableVz::SetReadOnly(bool Value) {
    if (FReadOnly == Value) return;
    // What the controls hold typed for the record being edited was typed while the table was
    // writable: it goes into the record first, before the switch refuses further writes.
    if (Value && Active() && dsEditModes.Contains(State())) UpdateRecord();
    FReadOnly = Value;
    DataEvent(deDataSetChange, 0);
}

void TCustomMemTableVz::SetOptions(TMemTableOptionsVz Value) {
    if (FOptions == Value) return;
    // The view sorts and filters again by the new case rule: a record being typed is posted first.
    if (Active() && FOptions.Contains(mtoTextFieldsCaseInsensitive) != Value.Contains(mtoTextFieldsCaseInsensitive))
        CheckBrowseMode();
    FOptions = Value;
    TFilterOptions fo = FilterOptions();
    if (Value.Contains(mtoTextFieldsCaseInsensitive)) fo.Include(foCaseInsensitive);
    else fo.Exclude(foCaseInsensitive);
    SetFilterOptions(fo);
    FRecordsView->SetSortOrderCaseInsensitive(Value.Contains(mtoTextFieldsCaseInsensitive));
}

TAutoIncrementVz* TCustomMemTableVz::AutoIncrement() const { return MemTableData()->AutoIncrement(); }

// ---- open and close -----------------------------------------------------------------------------

void TCustomMemTableVz::OpenCursor(bool InfoQuery) {
    if (!InfoQuery) {
        TMemTableDataVz* store = MemTableData();
        if (FDataDriver) {
            if (MasterSource() && ProviderSide()) SetReaderParamsFromMaster();
            FDataSetReader = FDataDriver->GetDataReader();
            if (FOptions.Contains(mtoPersistentStructVz) && store->DataStruct()->Count() > 0) {
                store->ResetRecords();
            } else {
                bool persistent = false;
                for (TField* f : *Fields())
                    if (IsDataField(f)) persistent = true;
                if (persistent) {
                    store->DataStruct()->BuildStructFromFields(Fields());
                } else {
                    store->DestroyTable();
                    FDataDriver->BuildDataStruct(store->DataStruct());
                }
            }
        } else if (store->IsEmpty()) {
            DatabaseError(L1(SMemTableNoData), this);
        }
        if (FIndexDefs && FIndexDefs->Count() > 0 && !FExternalMemData) CreateIndexesFromDefs();
        FActive = true;
    }
    TAlive alive(this);  // a filter or a calculation the records meet may free the table
    try {
        TDataSet::OpenCursor(InfoQuery);
    } catch (...) {
        if (!alive) throw;
        if (!InfoQuery) FActive = false;
        throw;
    }
}

void TCustomMemTableVz::StructChanged() {
    // An open (FActive is set once the structure is made) or a reopen under way is not a change
    // under the open table.
    if (!FActive || !Active() || FInStructChanged) return;
    FInStructChanged = true;
    TWeakRef<TDataDriverVz> driver(FDataDriver);  // the driver may go meanwhile
    FDataDriver = nullptr;
    try {
        // A field removed from under the table takes the indexes over it along: they are not
        // rebuilt (and refused) when the table reads its records again.
        MemTableData()->DropIndexesOverGoneFields();
        Close();
        if (MemTableData()->DataStruct()->Count() > 0) Open();
    } catch (...) {
        FDataDriver = driver;
        FInStructChanged = false;
        throw;
    }
    FDataDriver = driver;
    FInStructChanged = false;
}

void TCustomMemTableVz::InternalInitFieldDefs() {
    MemTableData()->DataStruct()->BuildFieldDefsFromStruct(FieldDefs());
    FieldDefs()->SetUpdated(true);
}

void TCustomMemTableVz::InternalOpen() {
    SetBookmarkSize(static_cast<int>(sizeof(TBookmarkDataVz)));
    FieldDefs()->SetUpdated(false);
    InternalInitFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    if (FieldCount() == 0) DatabaseError(L1(DbConsts::SNoFieldsDefined), this);
    for (TField* f : *Fields())
        if (f->FieldKind() == fkData)
            if (TMTDataFieldVz* df = MemTableData()->DataStruct()->FindField(f->FieldName())) df->AssignPropsTo(f);
    FRecordPos = -1;
    FInstantReadCurRowNum = 0;
    UpdateDetailMode(false);
    // The master may have moved (or the side changed) while this dataset was closed.
    if (FDetailMode && FMasterDetailSide != mdsOnProviderVz) {
        FMasterValues = CurrentMasterValues();
        FMasterKeysStale = true;
    }
    ParseFilterExpr();
    // Extra filters given while the table was closed are read over its fields now.
    if (FExtraFilters) FExtraFilters->RecreateFilterExpr();
    FRecordsView->UpdateFields();
    // The store computes internal-calculated fields into its records (on every post and load).
    bool internalCalc = false;
    for (TField* f : *Fields()) internalCalc = internalCalc || f->FieldKind() == fkInternalCalc;
    if (internalCalc && !FExternalMemData)
        FInternMemTableData->SetOnFieldCalculation(
            [this](TMemoryRecordVz* r, std::vector<Variant>& v) { CalcInternalFields(r, v); });
    else if (FInternMemTableData->OnFieldCalculation().Assigned())
        FInternMemTableData->SetOnFieldCalculation({});
    ApplySortOrderToView();
    BeginViewUpdate();
    TAlive alive(this);  // a filter or a calculation the records meet may free the table
    try {
        FRecordsView->RefreshFilteredRecsList(false);
        if (FDataDriver) FetchFromDriver(FFetchAllOnOpen ? -1 : 1);
    } catch (...) {
        if (alive) EndViewUpdate(false);
        throw;
    }
    EndViewUpdate(false);
    FRecordsViewUpdated = false;
}

void TCustomMemTableVz::SetActive(bool Value) {
    const bool was = Active();
    TDataSet::SetActive(Value);
    if (Value && !was && Active()) {
        // An aggregate whose expression does not read fails the open: the table is not left open
        // behind the error, with its aggregates half made.
        try {
            FRecordsView->Aggregates()->Reset();
        } catch (...) {
            Close();
            throw;
        }
    }
}

void TCustomMemTableVz::CalcInternalFields(TMemoryRecordVz* MemRec, std::vector<Variant>& FieldValues) {
    if (!FActive) return;
    const TDataSetState old = SetTempState(dsInternalCalc);
    InstantReadEnter(MemRec, nullptr, -1);
    try {
        TRecordBuffer h = FInstantBuffers.back();
        GetRecBuf(h)->NeedUpdateCalcFields = true;
        CalculateFields(h);
        for (TField* f : *Fields())
            if (f->FieldKind() == fkInternalCalc && f->FieldNo() > 0 && static_cast<size_t>(f->FieldNo()) <= FieldValues.size())
                FieldValues[static_cast<size_t>(f->FieldNo() - 1)] = f->AsVariant();
    } catch (...) {
        InstantReadLeave();
        RestoreState(old);
        throw;
    }
    InstantReadLeave();
    RestoreState(old);
}

void TCustomMemTableVz::InternalClose() {
    FInternMemTableData->SetOnFieldCalculation({});
    FMasterValList->Clear();
    FActive = false;
    FFilterExpr.reset();
    // The extra filters' expressions were read over the fields that go now.
    if (FExtraFilters) FExtraFilters->RecreateFilterExpr();
    FRecordsView->Aggregates()->Clear();
    // Reads still entered end here; their readers leave them later, on a closed table.
    FInstantReadsClosed += static_cast<int>(FInstantBuffers.size());
    for (TRecordBuffer h : FInstantBuffers) FreeRecordBuffer(h);
    FInstantBuffers.clear();
    DropInstantSpare();
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FDataSetReader = nullptr;
    if (FDataDriver) FDataDriver->ConsumerClosed(this);
    FStateInsert = false;
    FStateInsertRowNum = -1;
}

void TCustomMemTableVz::InternalHandleException() {
    if (ApplicationHandleException) ApplicationHandleException(this);
}

// ---- record buffers -----------------------------------------------------------------------------

TRecordBuffer TCustomMemTableVz::AllocRecordBuffer() {
    int slot;
    if (!FFreeBuffers.empty()) {
        slot = FFreeBuffers.back();
        FFreeBuffers.pop_back();
    } else {
        slot = static_cast<int>(FRecordCache.size());
        FRecordCache.push_back(New<TMTRecBuf>());
    }
    TMTRecBuf* b = FRecordCache[static_cast<size_t>(slot)];
    b->InUse = true;
    b->BookmarkData = {};
    b->BookmarkFlag = bfCurrent;
    b->RecordNumber = -2;
    b->RecView = nullptr;
    b->MemRec = nullptr;
    b->UseMemRec = false;
    b->NeedUpdateCalcFields = false;
    b->SetLength(FieldCount());
    return slot + 1;
}

void TCustomMemTableVz::FreeRecordBuffer(TRecordBuffer& Buffer) {
    if (Buffer <= 0) return;
    const int slot = static_cast<int>(Buffer - 1);
    TMTRecBuf* b = FRecordCache[static_cast<size_t>(slot)];
    b->InUse = false;
    b->MemRec = nullptr;
    b->RecView = nullptr;
    b->Values.clear();
    // The pool shrinks only from its end.
    if (slot == static_cast<int>(FRecordCache.size()) - 1) {
        b->Free();
        FRecordCache.pop_back();
        while (!FRecordCache.empty() && !FRecordCache.back()->InUse) {
            const int last = static_cast<int>(FRecordCache.size()) - 1;
            FFreeBuffers.erase(std::remove(FFreeBuffers.begin(), FFreeBuffers.end(), last), FFreeBuffers.end());
            FRecordCache.back()->Free();
            FRecordCache.pop_back();
        }
    } else {
        FFreeBuffers.push_back(slot);
    }
    Buffer = 0;
}

namespace {

// What every filled buffer starts from: the record and its row, and the view item when known (its
// values read before the buffer is written, so that each field is written once).
[[gnu::always_inline]] inline void FillBufferHead(TMemoryRecordVz* MemRec, int RowNum, TMTRecBuf* Buf,
                                                  TMemRecViewVz* View = nullptr, unsigned ItemId = 0) {
    Buf->RecordNumber = RowNum;
    Buf->BookmarkFlag = bfCurrent;
    Buf->MemRec = MemRec;
    Buf->BookmarkData.MemRec = MemRec;
    Buf->BookmarkData.RecViewIndex = RowNum;
    // The sorted-list place only when it is known without renumbering: the bookmark's hints fill
    // it in when they are asked.
    Buf->BookmarkData.InSortedListIndex = -1;
    Buf->BookmarkData.ItemId = ItemId;
    Buf->BookmarkData.ItemHint = View;
    Buf->BookmarkData.Stamp = 0;  // read when a bookmark is taken
    Buf->RecView = View;
    Buf->UseMemRec = true;
    Buf->NeedUpdateCalcFields = true;
}

void FillBufferView(TMemRecViewVz* View, TMTRecBuf* Buf) {
    Buf->RecView = View;
    Buf->BookmarkData.ItemId = View->Id();
    Buf->BookmarkData.ItemHint = View;
}

}  // namespace

void TCustomMemTableVz::FillBufferFromRecord(TMemoryRecordVz* MemRec, int RowNum, TMTRecBuf* Buf) {
    FillBufferHead(MemRec, RowNum, Buf);
    if (Buf->ValueCount() != FieldCount()) Buf->SetLength(FieldCount());
    if (RowNum >= 0 && RowNum < FRecordsView->Count()) FillBufferView(FRecordsView->GetRecordView(RowNum), Buf);
}

// Inline: the window's fill runs it once a row.
inline void TCustomMemTableVz::FillBufferFromItem(TMemRecViewVz* Item, int RowNum, TMTRecBuf* Buf) {
    FillBufferHead(Item->Rec(), RowNum, Buf, Item, Item->Id());
    if (Buf->ValueCount() != FieldCount()) Buf->SetLength(FieldCount());
}

void TCustomMemTableVz::FillBufferFromRow(int RowNum, TMTRecBuf* Buf) { FillBufferFromItem(FRecordsView->GetRecordView(RowNum), RowNum, Buf); }

TGetResult TCustomMemTableVz::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    int count = FRecordsView->ViewItemsCount();
    TGetResult r = grOK;
    switch (GetMode) {
        case gmCurrent:
            if (FRecordPos < 0 || FRecordPos >= count) r = grError;
            break;
        case gmNext:
            if (FRecordPos >= count - 1 && FDataDriver && !FDataDriver->ProviderEOF()) {
                BeginViewUpdate();
                try {
                    FetchFromDriver(FFetchAllOnOpen ? -1 : 1);
                } catch (...) {
                    EndViewUpdate(false);
                    throw;
                }
                EndViewUpdate(false);
                // A filter or calculation handler the new records reached that closed the table
                // ends the move here.
                EndStepIfClosed();
                count = FRecordsView->ViewItemsCount();
            }
            if (FRecordPos < count - 1) {
                ++FRecordPos;
            } else {
                FRecordPos = count;
                r = grEOF;
            }
            break;
        case gmPrior:
            if (FRecordPos > count) FRecordPos = count;
            if (FRecordPos > 0) {
                --FRecordPos;
            } else {
                FRecordPos = -1;
                FInstantReadCurRowNum = 0;
                r = grBOF;
            }
            break;
    }
    if (FRecordPos >= 0 && FRecordPos < count) FInstantReadCurRowNum = FRecordPos;
    if (r == grOK) {
        TMTRecBuf* b = GetRecBuf(Buffer);
        FillBufferFromRow(FRecordPos, b);
        GetCalcFields(Buffer);
    } else if (r == grError && DoCheck) {
        DatabaseError(L1(DbConsts::SNoDataFound), this);
    }
    return r;
}

bool TCustomMemTableVz::GetActiveRecBuf(TMTRecBuf*& Buf, bool IgnoreInstantRead) {
    Buf = nullptr;
    if (!IgnoreInstantRead && !FInstantBuffers.empty()) {
        Buf = GetRecBuf(FInstantBuffers.back());
        return Buf != nullptr;
    }
    switch (State()) {
        case dsBrowse:
        case dsBlockRead:
            if (!IsEmpty()) Buf = GetRecBuf(ActiveBuffer());
            break;
        case dsEdit:
        case dsInsert:
        case dsNewValue:
            Buf = GetRecBuf(ActiveBuffer());
            break;
        case dsCalcFields:
            Buf = GetRecBuf(CalcBuffer());
            break;
        case dsFilter:
            Buf = GetRecBuf(TempBuffer());
            break;
        case dsOldValue:
        case dsCurValue:
            if (!IsEmpty()) {
                TMTRecBuf* b = GetRecBuf(ActiveBuffer());
                if (b && b->BookmarkFlag == bfCurrent) Buf = b;
            }
            break;
        case dsInternalCalc:
            if (!FInstantBuffers.empty()) Buf = GetRecBuf(FInstantBuffers.back());
            break;
        default:
            break;
    }
    return Buf != nullptr;
}

TMemoryRecordVz* TCustomMemTableVz::Rec() {
    TMTRecBuf* b;
    return GetActiveRecBuf(b) ? b->MemRec : nullptr;
}

TMemRecViewVz* TCustomMemTableVz::RecView() {
    TMTRecBuf* b;
    return GetActiveRecBuf(b) ? b->RecView : nullptr;
}

// ---- record count and number --------------------------------------------------------------------

int TCustomMemTableVz::GetRecordCount() {
    CheckActive();
    return FRecordsView->ViewItemsCount();
}

int TCustomMemTableVz::GetRecNo() {
    CheckActive();
    TMTRecBuf* b;
    if (!GetActiveRecBuf(b)) return -1;
    return b->RecordNumber + 1;
}

void TCustomMemTableVz::SetRecNoValue(int Value) {
    CheckBrowseMode();
    if (Value <= 0 || Value > FRecordsView->ViewItemsCount()) return;
    DoBeforeScroll();
    FRecordPos = Value - 1;
    Resync({});
    DoAfterScroll();
}

// ---- bookmarks ----------------------------------------------------------------------------------

void TCustomMemTableVz::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
    TMTRecBuf* b = GetRecBuf(Buffer);
    // The stamp of the buffer's own record (a buffer lets its record go when it is deleted, so
    // the record is live); a bookmark put into the buffer brings its own.
    TBookmarkDataVz& d = b->BookmarkData;
    if (!d.Stamp && d.MemRec && d.MemRec == b->MemRec) StampBookmark(d, d.MemRec);
    Data.resize(sizeof(TBookmarkDataVz));
    std::memcpy(Data.data(), &b->BookmarkData, sizeof(TBookmarkDataVz));
}

void TCustomMemTableVz::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
    TMTRecBuf* b = GetRecBuf(Buffer);
    if (Data.size() == sizeof(TBookmarkDataVz)) std::memcpy(&b->BookmarkData, Data.data(), sizeof(TBookmarkDataVz));
    else b->BookmarkData = {};
}

TBookmarkFlag TCustomMemTableVz::GetBookmarkFlag(TRecordBuffer Buffer) { return GetRecBuf(Buffer)->BookmarkFlag; }

void TCustomMemTableVz::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) { GetRecBuf(Buffer)->BookmarkFlag = Value; }

bool TCustomMemTableVz::ReadBookmark(const TBookmark& Bookmark, TBookmarkDataVz& Data) {
    if (Bookmark.size() != sizeof(TBookmarkDataVz)) return false;
    std::memcpy(&Data, Bookmark.data(), sizeof(TBookmarkDataVz));
    return Data.MemRec != nullptr;
}

void TCustomMemTableVz::StampBookmark(TBookmarkDataVz& Data, const TMemoryRecordVz* Rec) const {
    Data.Stamp = Rec->Stamp();
    Data.FreedSeen = FreedRecordCount();
}

int TCustomMemTableVz::RefreshBookmarkHints(TBookmarkDataVz& Data, bool NeedSortedPlace) const {
    // While no record was freed since the bookmark was taken, the record at its address is its
    // own; else the record's stamp is read once the view shows that a record stands there (it
    // is fetched while the item table is read: a prefetch never faults, even where it is gone).
    const unsigned freed = FreedRecordCount();
    const bool check = Data.Stamp && Data.FreedSeen != freed;
    if (Data.ItemHint) __builtin_prefetch(Data.ItemHint);
    if (check) __builtin_prefetch(Data.MemRec);
    // Whether the live record at the bookmark's address is its own.
    auto ownRecord = [&] {
        if (!check) return true;
        if (Data.MemRec->Stamp() != Data.Stamp) return false;
        Data.FreedSeen = freed;
        return true;
    };
    TMemRecViewVz* item = FRecordsView->ItemById(Data.ItemId, Data.MemRec);
    const int oldRow = Data.RecViewIndex;
    if (item) {
        // The item the bookmark names knows its row (the old row is tried first).
        if (!ownRecord()) return ForgetBookmarkRecord(Data);
        Data.RecViewIndex = FRecordsView->IndexOfItem(item, oldRow);
    } else if (oldRow >= 0 && oldRow < FRecordsView->Count() && FRecordsView->GetRec(oldRow) == Data.MemRec) {
        if (!ownRecord()) return ForgetBookmarkRecord(Data);
        item = FRecordsView->GetRecordView(oldRow);
    } else {
        Data.RecViewIndex = FRecordsView->IndexOfRec(Data.MemRec);
        if (Data.RecViewIndex >= 0) {
            if (!ownRecord()) return ForgetBookmarkRecord(Data);
            item = FRecordsView->GetRecordView(Data.RecViewIndex);
        }
    }
    if (Data.RecViewIndex != oldRow) Data.InSortedListIndex = -1;
    if (item) {
        Data.ItemId = item->Id();
        Data.ItemHint = item;
    }
    if (Data.RecViewIndex < 0) {
        Data.InSortedListIndex = item ? item->InSortedListIndex() : FRecordsView->IndexOfSortedListRec(Data.MemRec);
        // A record the view hides is live when its sorted list holds it.
        if (Data.InSortedListIndex >= 0 && !item && !ownRecord()) return ForgetBookmarkRecord(Data);
        if (Data.InSortedListIndex < 0) {
            Data.ItemId = 0;
            Data.ItemHint = nullptr;
        }
    } else if (NeedSortedPlace && Data.InSortedListIndex < 0) {
        Data.InSortedListIndex = item->InSortedListIndex();
    }
    return Data.RecViewIndex;
}

int TCustomMemTableVz::ForgetBookmarkRecord(TBookmarkDataVz& Data) {
    Data.RecViewIndex = -1;
    Data.InSortedListIndex = -1;
    Data.ItemId = 0;
    Data.ItemHint = nullptr;
    return -1;
}

TBookmark TCustomMemTableVz::GetBookmark() {
    if (!FInstantBuffers.empty()) {
        TBookmark r;
        GetBookmarkData(FInstantBuffers.back(), r);
        return r;
    }
    return TDataSet::GetBookmark();
}

bool TCustomMemTableVz::BookmarkValid(const TBookmark& Bookmark) {
    TBookmarkDataVz d;
    if (!ReadBookmark(Bookmark, d) || !FActive) return false;
    const int row = RefreshBookmarkHints(d, false);
    return row >= 0 && row < FRecordsView->ViewItemsCount();
}

bool TCustomMemTableVz::FindRecord(bool Restart, bool GoForward) {
    CheckBrowseMode();
    SetFound(false);
    // The filter text is read whether or not the table is filtered, in the table's own language;
    // the walk goes over the rows of the view (records a driver has yet to give are read on the
    // way, as moving to them would read them).
    TOwned<TDataSetExprParserVz> expr;
    if (!Trim(Filter()).isEmpty()) expr = MakeRecordFilter(Filter());
    const bool found = ScanRecords(Restart, GoForward, [&] {
        TMTRecBuf* b = GetRecBuf(TempBuffer());
        bool accept = !expr || !b->MemRec || expr->IsCurRecordInFilter(b->MemRec);
        if (accept && FOnFilterRecord.Assigned()) FOnFilterRecord(this, accept);
        return accept;
    });
    if (found) MoveToScanned();
    SetFound(found);
    return found;
}

int TCustomMemTableVz::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    if (Bookmark1.empty() || Bookmark2.empty()) {
        if (Bookmark1.empty() && Bookmark2.empty()) return 0;
        return Bookmark1.empty() ? -1 : 1;
    }
    TBookmarkDataVz a, b;
    ReadBookmark(Bookmark1, a);
    ReadBookmark(Bookmark2, b);
    // One record; a record made at a freed one's address is another (its stamp differs).
    if (a.MemRec == b.MemRec && (a.Stamp == b.Stamp || !a.Stamp || !b.Stamp)) return 0;
    RefreshBookmarkHints(a);
    RefreshBookmarkHints(b);
    // Rows of the view first; a record the view hides goes by its place in the sorted list.
    if (a.RecViewIndex >= 0 && b.RecViewIndex >= 0)
        return a.RecViewIndex < b.RecViewIndex ? -1 : (a.RecViewIndex > b.RecViewIndex ? 1 : 0);
    return a.InSortedListIndex < b.InSortedListIndex ? -1 : (a.InSortedListIndex > b.InSortedListIndex ? 1 : 0);
}

TBookmark TCustomMemTableVz::RecToBookmark(TMemoryRecordVz* Rec) const {
    TBookmarkDataVz d;
    d.MemRec = Rec;
    if (Rec) StampBookmark(d, Rec);
    TBookmark r(sizeof(TBookmarkDataVz));
    std::memcpy(r.data(), &d, sizeof(d));
    return r;
}

TMemoryRecordVz* TCustomMemTableVz::BookmarkToRec(const TBookmark& Bookmark) const {
    // Only a record that is still stored (shown or not): a bookmark of a record that is gone
    // names none.
    TBookmarkDataVz d;
    if (!ReadBookmark(Bookmark, d)) return nullptr;
    RefreshBookmarkHints(d, false);
    return d.RecViewIndex >= 0 || d.InSortedListIndex >= 0 ? d.MemRec : nullptr;
}

int TCustomMemTableVz::BookmarkToRecNo(const TBookmark& Bookmark) {
    TBookmarkDataVz d;
    if (!ReadBookmark(Bookmark, d)) return 0;
    return RefreshBookmarkHints(d, false) + 1;
}

bool TCustomMemTableVz::BookmarkInVisibleView(const TBookmark& Bookmark) {
    TBookmarkDataVz d;
    if (!ReadBookmark(Bookmark, d)) return false;
    return RefreshBookmarkHints(d, false) >= 0;
}

int TCustomMemTableVz::InstantReadIndexOfBookmark(const TBookmark& Bookmark) {
    if (Bookmark.empty()) return -1;
    return BookmarkToRecNo(Bookmark) - 1;
}

void TCustomMemTableVz::InternalGotoBookmark(const TBookmark& Bookmark) {
    TBookmarkDataVz d;
    if (!ReadBookmark(Bookmark, d)) DatabaseError(L1(DbConsts::SRecordNotFound), this);
    const int row = RefreshBookmarkHints(d, false);
    if (row < 0 || row >= FRecordsView->ViewItemsCount()) DatabaseError(L1(DbConsts::SRecordNotFound), this);
    FRecordPos = row;
    FInstantReadCurRowNum = row;
}

void TCustomMemTableVz::InternalSetToRecord(TRecordBuffer Buffer) {
    TMTRecBuf* b = GetRecBuf(Buffer);
    TBookmarkDataVz d = b->BookmarkData;
    if (!d.MemRec) {
        d.MemRec = b->MemRec;
        d.Stamp = 0;  // the buffer's own record is live
    }
    const int row = d.MemRec ? RefreshBookmarkHints(d, false) : -1;
    if (row < 0 || row >= FRecordsView->ViewItemsCount()) DatabaseError(L1(DbConsts::SRecordNotFound), this);
    b->BookmarkData = d;
    FRecordPos = row;
    FInstantReadCurRowNum = row;
}

void TCustomMemTableVz::InternalFirst() {
    FRecordPos = -1;
    FInstantReadCurRowNum = 0;
}

void TCustomMemTableVz::InternalLast() {
    if (FDataDriver && !FDataDriver->ProviderEOF()) {
        BeginViewUpdate();
        try {
            FetchFromDriver(-1);
        } catch (...) {
            EndViewUpdate(false);
            throw;
        }
        EndViewUpdate(false);
        EndStepIfClosed();
    }
    const int n = FRecordsView->ViewItemsCount();
    FRecordPos = n;
    FInstantReadCurRowNum = dsEditModes.Contains(State()) ? n : n - 1;
}

bool TCustomMemTableVz::GotoRec(TMemoryRecordVz* Rec) {
    const int row = FRecordsView->IndexOfRec(Rec);
    if (row < 0) return false;
    SetRecNo(row + 1);
    return true;
}

// ---- view updates and resynchronisation ---------------------------------------------------------

void TCustomMemTableVz::EndViewUpdate(bool Resync) {
    if (FRecordsViewUpdating > 0) --FRecordsViewUpdating;
    if (Resync && FRecordsViewUpdating == 0 && FRecordsViewUpdated) {
        FRecordsViewUpdated = false;
        if (State() != dsEdit && State() != dsInsert) ResyncView();
    }
}

void TCustomMemTableVz::Resync(TResyncMode Mode) {
    TDataSet::Resync(Mode);
    // A write's own view change (noted inside its update) is in the window now: the next move
    // has nothing to catch up on.
    if (FRecordsViewUpdating == 0) FRecordsViewUpdated = false;
}

// Puts the cursor on the active record again (its row may have moved) and re-reads the window.
void TCustomMemTableVz::ResyncView() {
    if (FRecordsViewUpdating > 0) {
        FRecordsViewUpdated = true;
        return;
    }
    if (!Active() || State() != dsBrowse) return;
    const int n = FRecordsView->ViewItemsCount();
    if (BufferedRecordCount() > 0) {
        TMTRecBuf* b = GetRecBuf(ActiveBuffer());
        if (b && b->BookmarkFlag == bfCurrent && b->MemRec) {
            TBookmarkDataVz d = b->BookmarkData;
            if (d.MemRec != b->MemRec) d.Stamp = 0;  // the buffer's own record is live
            d.MemRec = b->MemRec;
            const int row = RefreshBookmarkHints(d, false);
            if (row >= 0) FRecordPos = row;
        }
    }
    if (FRecordPos >= n) FRecordPos = n - 1;
    if (FRecordPos < 0 && n > 0) FRecordPos = 0;
    Resync({});
}

// ---- search -------------------------------------------------------------------------------------

Variant TCustomMemTableVz::StoredKeyValue(TMemoryRecordVz* Rec, const std::vector<int>& StoreFields) const {
    if (StoreFields.size() == 1) return Rec->Value(StoreFields[0]);
    Variant r = VarArrayCreate({0, static_cast<int>(StoreFields.size()) - 1}, varVariant);
    for (size_t i = 0; i < StoreFields.size(); ++i) r.PutElement(static_cast<int>(i), Rec->Value(StoreFields[i]));
    return r;
}

const std::vector<TField*>& TCustomMemTableVz::ResolveKeyFieldList(const String& KeyFields) {
    // Any field joining, leaving or renamed changes the generation.
    const bool same = !FKeyFields.empty() && FKeyFieldsGeneration == Fields()->Generation() && KeyFields == FKeyFieldsText;
    if (!same) {
        FKeyFields.clear();
        FKeyField = nullptr;
        FKeyFieldsText.clear();
        std::vector<TField*> fields;
        GetFieldList(fields, KeyFields);
        FKeyFields = std::move(fields);
        FKeyField = FKeyFields.size() == 1 ? FKeyFields[0] : nullptr;
        FKeyFieldsText = KeyFields;
        FKeyFieldsGeneration = Fields()->Generation();
        FKeyIndexStamp = 0;
    } else if (KeyFields.data_ptr().data() != FKeyFieldsText.data_ptr().data()) {
        // The same text in other characters: kept, so that the next search with them is known.
        FKeyFieldsText = KeyFields;
    }
    return FKeyFields;
}

TMTIndexVz* TCustomMemTableVz::FindKeyIndex(TMTIndexesVz* All) const {
    // An index keys the columns its names found in the store; a field keeps its column under any
    // name. The index over the key fields' own columns answers, whatever the names say now.
    TIntArrayVz columns;
    columns.reserve(FKeyFields.size());
    for (const TField* f : FKeyFields) columns.push_back(f->FieldNo() - 1);
    return All->GetIndexForColumns(columns);
}

inline TMTIndexVz* TCustomMemTableVz::KeyIndex(TRecordsListVz* List) {
    TMTIndexesVz* all = List->Indexes();
    if (all->UpdateCount() > 0) return FindKeyIndex(all);
    if (FKeyIndexStamp != all->Stamp()) {
        FKeyIndex = FindKeyIndex(all);
        FKeyIndexStamp = all->Stamp();
    }
    return FKeyIndex;
}

int TCustomMemTableVz::FindRec(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                               int StartRecIndex, bool TryUseIndex, TMemRecViewVz** Item) {
    if (Item) *Item = nullptr;
    const std::vector<TField*>& keyFields = KeyFieldList(KeyFields);
    const size_t n = keyFields.size();
    if (n == 0) return -1;
    bool storedPath = Options.Empty();
    for (TField* f : keyFields)
        if (f->FieldKind() != fkData) storedPath = false;
    TRecordsListVz* list = MemTableData()->RecordsList();
    TMTIndexVz* index = storedPath && TryUseIndex ? KeyIndex(list) : nullptr;
    if (index && !index->Active()) index = nullptr;
    int found = -1;
    if (index) {
        // The index names the records by their store position: the view answers their rows.
        auto visit = [&](int recIndex) {
            TMemRecViewVz* item = nullptr;
            const int row = FRecordsView->IndexOfStoredRec(list, recIndex, &item);
            if (row >= StartRecIndex && (found < 0 || row < found)) {
                found = row;
                if (Item) *Item = item;
            }
        };
        if (n == 1 && (KeyValues.VType() & varArray) != 0) index->ForEachMatchedRecIndex(KeyAt(KeyValues, 0, 1), visit);
        else index->ForEachMatchedRecIndex(KeyValues, visit);
        if (found >= 0 || !FDataDriver) return found;
    }
    // The search over the rows lives apart, so that an indexed lookup does not set up its frame.
    return FindRecByRows(keyFields, KeyValues, Options, StartRecIndex, storedPath, index != nullptr);
}

int TCustomMemTableVz::FindRecByRows(const std::vector<TField*>& KeyFields, const Variant& KeyValues,
                                     TLocateOptions Options, int StartRecIndex, bool StoredPath, bool Indexed) {
    const std::vector<TField*>& keyFields = KeyFields;
    const bool storedPath = StoredPath;
    const size_t n = keyFields.size();
    int found = -1;
    // Reading fields runs handlers, which may look up other key lists: they read a copy.
    std::vector<TField*> fields;
    if (!storedPath || FDataDriver) fields = keyFields;
    auto fieldPathMatch = [&](int row) {
        InstantReadEnter(row);
        bool ok = true;
        try {
            for (size_t i = 0; i < n && ok; ++i) {
                TField* f = fields[i];
                const Variant key = KeyAt(KeyValues, i, n);
                if (!Options.Contains(loPartialKey) && !IsStringFieldType(f->DataType())) {
                    ok = VarEqualsVz(f->AsVariant(), key);
                } else {
                    String text = f->AsString();
                    const String k = VarToStr(key);
                    if (Options.Contains(loPartialKey)) text = text.left(k.size());
                    ok = Options.Contains(loCaseInsensitive) ? AnsiCompareText(text, k) == 0 : AnsiCompareStr(text, k) == 0;
                }
            }
        } catch (...) {
            InstantReadLeave();
            throw;
        }
        InstantReadLeave();
        return ok;
    };
    const int count = FRecordsView->ViewItemsCount();
    if (Indexed) {
        // Searched above: the records still to come from the driver are matched below.
    } else if (storedPath) {
        std::vector<int> sf;
        std::vector<TStoredKeyMatchVz> keys;
        for (size_t i = 0; i < n; ++i) {
            sf.push_back(keyFields[i]->FieldNo() - 1);
            keys.emplace_back(KeyAt(KeyValues, i, n));
        }
        for (int row = std::max(StartRecIndex, 0); row < count && found < 0; ++row) {
            TMemoryRecordVz* rec = FRecordsView->GetRec(row);
            bool ok = true;
            for (size_t i = 0; i < n && ok; ++i) ok = keys[i].Matches(rec, sf[i]);
            if (ok) found = row;
        }
    } else {
        for (int row = std::max(StartRecIndex, 0); row < count && found < 0; ++row)
            if (fieldPathMatch(row)) found = row;
    }
    TRecordsListVz* stored = MemTableData()->RecordsList();
    while (found < 0 && FDataDriver && !FDataDriver->ProviderEOF()) {
        const int before = stored->Count();
        BeginViewUpdate();
        int read = 0;
        try {
            read = FetchFromDriver(1);
        } catch (...) {
            EndViewUpdate(false);
            throw;
        }
        EndViewUpdate(false);
        if (read <= 0) break;
        // A record read lands where the view's order puts it (the last row unless the view is
        // sorted or a tree), or nowhere when a filter refuses it: it is tested at its own row.
        for (int i = before; i < stored->Count() && found < 0; ++i) {
            TMemoryRecordVz* rec = stored->Rec(i);
            const int last = FRecordsView->ViewItemsCount() - 1;
            const int row = last >= 0 && FRecordsView->GetRec(last) == rec ? last : FRecordsView->IndexOfLiveRec(rec);
            if (row >= 0 && row >= StartRecIndex && fieldPathMatch(row)) found = row;
        }
    }
    return found;
}

// FindRec's answer for a lookup without options of one integer by the fields of the last search,
// when their index's table of unique keys answers it (false: FindRec is asked).
[[gnu::always_inline]] inline bool TCustomMemTableVz::FindUniqueKey(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                                             int& Row, TMemRecViewVz*& Item) {
    Int64 key = 0;
    // The field and its index as the last search left them, while nothing changed since (the same
    // characters are the same text: the text kept shares them).
    if (!Options.Empty() || KeyFields.data_ptr().data() != FKeyFieldsText.data_ptr().data() ||
        KeyFields.size() != FKeyFieldsText.size() || FKeyFieldsGeneration != Fields()->Generation() || !FKeyField ||
        !FKeyIndex || !TMTIndexVz::IntKeyOf(KeyValues, key))
        return false;
    TRecordsListVz* list = MemTableData()->RecordsList();
    const TMTIndexesVz* all = list->Indexes();
    int rec = -1;
    if (FKeyIndexStamp != all->Stamp() || all->UpdateCount() > 0 || FKeyField->FieldKind() != fkData ||
        !FKeyIndex->FindUniqueIntKey(key, rec))
        return false;
    if (rec >= 0) [[likely]] {
        if ((Item = FRecordsView->ItemAtStoredRow(list, rec))) [[likely]] {
            Row = rec;
            return true;
        }
        Row = FRecordsView->IndexOfLiveRec(list->Rec(rec));
    } else {
        Row = -1;
    }
    // A record not (yet) in the view may still come from the driver.
    return Row >= 0 || !FDataDriver;
}

// With nobody to tell (no data source, no grid, no view event waiting) the browse check and the
// change event reach no one: the move only fills the window's one record.
inline bool TCustomMemTableVz::LocateUnwatched() const {
    return State() == dsBrowse && Unwatched() && FEventReceivers.empty() && FMTViewDataEventInactiveCount == 0 && FOldActive;
}

inline bool TCustomMemTableVz::CanSettleInPlace() const {
    return !BeforeScroll && !FRecordsViewUpdated && CalcFieldsCount() == 0 && !InternalCalcFields();
}

inline void TCustomMemTableVz::SettleInPlace(TMemRecViewVz* Item, int Row) {
    FRecordPos = Row;
    FInstantReadCurRowNum = Row;
    FillBufferFromItem(Item, Row, GetRecBuf(Buffers(0)));
    ActivateBuffers();
    DoAfterScroll();
}

bool TCustomMemTableVz::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    // An unwatched move to a unique integer key, without scroll events or calculated fields to
    // run, goes straight from the index to the window's one buffer; anything else (or a search
    // the index cannot answer so) takes the whole way.
    if (LocateUnwatched() && CanSettleInPlace()) {
        if (Bof() && Eof()) return false;
        TMemRecViewVz* item = nullptr;
        int row = -1;
        if (FindUniqueKey(KeyFields, KeyValues, Options, row, item)) {
            if (row < 0) return false;
            if (item) {
                SettleInPlace(item, row);
                return true;
            }
        }
    }
    return LocateAnyway(KeyFields, KeyValues, Options);
}

bool TCustomMemTableVz::LocateAnyway(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
    auto quiet = [this] { return LocateUnwatched(); };
    bool unwatched = quiet();
    if (!unwatched) CheckBrowseMode();
    if (Bof() && Eof()) return false;
    TMemRecViewVz* item = nullptr;
    int row = -1;
    if (!FindUniqueKey(KeyFields, KeyValues, Options, row, item)) row = FindRec(KeyFields, KeyValues, Options, 0, true, &item);
    if (row < 0) return false;
    // The search brought no view change to catch up on, and without calculated fields the fill
    // cannot fail: the window's one buffer takes the row's item read by the search, in place.
    if (unwatched && item && CanSettleInPlace()) {
        SettleInPlace(item, row);
        return true;
    }
    BeginViewUpdate();
    TAlive alive(this);  // a calculation may free the table while the record is read
    try {
        // A handler may link a control or start an edit before the move.
        if (BeforeScroll) {
            DoBeforeScroll();
            unwatched = unwatched && quiet();
        }
        FRecordPos = row;
        if (unwatched) ResyncUnwatched();
        else Resync({rmExact, rmCenter});
    } catch (...) {
        if (alive) EndViewUpdate(true);
        throw;
    }
    EndViewUpdate(true);
    DoAfterScroll();
    return true;
}

Variant TCustomMemTableVz::Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) {
    Variant result;
    FRecordsView->SetCatchChanged(false);
    const int row = FindRec(KeyFields, KeyValues, {}, 0, true);
    if (row >= 0) {
        InstantReadEnter(row);
        try {
            result = FieldValues(ResultFields);
        } catch (...) {
            InstantReadLeave();
            throw;
        }
        InstantReadLeave();
    }
    if (FRecordsView->CatchChanged()) ResyncView();
    return result;
}

Variant TCustomMemTableVz::LookupAll(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) {
    std::vector<Variant> values;
    int row = FindRec(KeyFields, KeyValues, {}, 0, false);
    while (row >= 0) {
        InstantReadEnter(row);
        try {
            values.push_back(FieldValues(ResultFields));
        } catch (...) {
            InstantReadLeave();
            throw;
        }
        InstantReadLeave();
        row = FindRec(KeyFields, KeyValues, {}, row + 1, false);
    }
    if (values.empty()) return Variant();
    if (values.size() == 1) return values[0];
    Variant r = VarArrayCreate({0, static_cast<int>(values.size()) - 1}, varVariant);
    for (size_t i = 0; i < values.size(); ++i) r.PutElement(static_cast<int>(i), values[i]);
    return r;
}

// ---- loading, copying, saving -------------------------------------------------------------------

int TCustomMemTableVz::LoadFromDataSet(TDataSet* Source, int RecordCount, TLoadMode Mode, bool UseCachedUpdates) {
    if (!Source || Source == this) return 0;
    // A table over this table's store (or the one whose store this table shows): its cursor walks
    // the very records the load drops or adds to. The stores copy what it shows instead.
    if (auto* mt = dynamic_cast<TCustomMemTableVz*>(Source); mt && mt->MemTableData() == MemTableData()) {
        TMemTableLoadOptionsVz options;
        if (Mode != lmCopyStructureOnly) options.Include(tloOpenOnLoad);
        if (UseCachedUpdates && CachedUpdates()) options.Include(tloUseCachedUpdatesVz);
        return LoadFromMemTableVz(mt, RecordCount, Mode, options);
    }
    const bool sourceActive = Source->Active();
    Source->DisableControls();
    DisableControls();
    int copied = 0;
    try {
        Source->Open();
        Source->CheckBrowseMode();
        Source->UpdateCursorPos();
        if (Mode == lmCopy || Mode == lmCopyStructureOnly) {
            Close();
            MemTableData()->DestroyTable();
            MemTableData()->DataStruct()->BuildStructFromFields(Source->Fields());
            FieldDefs()->SetUpdated(false);
            InternalInitFieldDefs();
        }
        if (Mode != lmCopyStructureOnly) {
            if (!Active()) Open();
            CheckBrowseMode();
            if (RecordCount <= 0) Source->First();
            TMTDataStructVz* st = MemTableData()->DataStruct();
            // Store field → source field, by name.
            std::vector<TField*> map(static_cast<size_t>(st->Count()), nullptr);
            std::vector<TField*> dsMap;  // this dataset's fields → source fields
            if (!(Source->Bof() && Source->Eof())) {
                for (int i = 0; i < st->Count(); ++i) map[static_cast<size_t>(i)] = Source->FindField(st->GetDataField(i)->FieldName());
                for (TField* f : *Fields()) dsMap.push_back(Source->FindField(f->FieldName()));
            }
            TRecordsListVz* list = MemTableData()->RecordsList();
            const bool viaEdits = UseCachedUpdates && CachedUpdates();
            try {
                if (!viaEdits) list->BeginUpdate();
                try {
                    while (!Source->Eof() && (RecordCount <= 0 || copied < RecordCount)) {
                        if (viaEdits) {
                            Append();
                            int k = 0;
                            for (TField* f : *Fields()) {
                                TField* s = dsMap.empty() ? nullptr : dsMap[static_cast<size_t>(k)];
                                ++k;
                                if (!s || !IsDataField(f)) continue;
                                if (Mode == lmAppend && (f->DataType() == ftAutoInc || f->AutoGenerateValue() == arAutoInc)) continue;
                                f->SetAsVariant(s->AsVariant());
                            }
                            Post();
                        } else {
                            TMemoryRecordVz* rec = list->NewRecord();
                            try {
                                for (int i = 0; i < st->Count(); ++i) {
                                    TMTDataFieldVz* df = st->GetDataField(i);
                                    if (Mode == lmAppend && (df->AutoIncrement() || df->DataType() == ftAutoInc)) {
                                        rec->SetIntegerValue(i, MemTableData()->AutoIncrement()->Promote());
                                        continue;
                                    }
                                    TField* s = map[static_cast<size_t>(i)];
                                    if (s) rec->SetFieldValue(i, s);
                                }
                                list->FetchRecord(rec);
                            } catch (...) {
                                if (!rec->Attached()) rec->Free();
                                throw;
                            }
                        }
                        ++copied;
                        Source->Next();
                    }
                } catch (...) {
                    if (!viaEdits) list->EndUpdate();
                    throw;
                }
                if (!viaEdits) list->EndUpdate();
            } catch (...) {
                // The record that failed is not left half made: the move below would post it.
                if (State() == dsInsert) Cancel();
                First();
                throw;
            }
            First();
        }
    } catch (...) {
        EnableControls();
        Source->EnableControls();
        if (!sourceActive) Source->Close();
        throw;
    }
    EnableControls();
    Source->EnableControls();
    if (!sourceActive) Source->Close();
    return copied;
}

int TCustomMemTableVz::LoadFromMemTableVz(TCustomMemTableVz* Source, int RecordCount, TLoadMode Mode,
                                          TMemTableLoadOptionsVz Options) {
    if (!Source || Source == this) return 0;
    const bool wasActive = Active();
    DisableControls();
    int copied = 0;
    try {
        TMemTableDataVz* src = Source->MemTableData();
        // The records to copy, taken before anything changes.
        std::vector<TMemoryRecordVz*> recs;
        if (Mode != lmCopyStructureOnly) {
            const bool all = Options.Contains(tloDisregardFilterVz) || !Source->Active();
            if (all) {
                for (int i = 0; i < src->RecordsList()->Count(); ++i) recs.push_back(src->RecordsList()->Rec(i));
            } else {
                // What the source shows; in tree mode every visible node, a folded branch's too.
                TRecordsViewVz* v = Source->RecordsView();
                const int n = v->AccountableItemsCount();
                for (int i = 0; i < n; ++i) recs.push_back(v->GetAccountableRecord(i));
            }
            if (RecordCount > 0) {
                TMemoryRecordVz* cur = Source->Active() ? Source->Rec() : nullptr;
                auto it = cur ? std::find(recs.begin(), recs.end(), cur) : recs.begin();
                recs.erase(recs.begin(), it);
                if (static_cast<int>(recs.size()) > RecordCount) recs.resize(static_cast<size_t>(RecordCount));
            }
        }
        // A store loaded from itself (one table shows the other's store) is made again from a copy
        // of what it is to hold, taken aside before it is emptied.
        TOwned<TMemTableDataVz> aside;
        if (src == MemTableData() && Mode != lmAppend) {
            aside = NewOwned<TMemTableDataVz>(nullptr);
            aside->DataStruct()->Assign(src->DataStruct());
            TRecordsListVz* to = aside->RecordsList();
            const int n = src->DataStruct()->Count();
            for (TMemoryRecordVz* r : recs) {
                TMemoryRecordVz* copy = to->NewRecord();
                try {
                    for (int i = 0; i < n; ++i) copy->SetDataValue(i, dvvValueVz, r->Value(i));
                    to->FetchRecord(copy);
                } catch (...) {
                    if (!copy->Attached()) copy->Free();
                    throw;
                }
            }
            recs.clear();
            for (int i = 0; i < to->Count(); ++i) recs.push_back(to->Rec(i));
            src = aside.get();
        }
        if (Mode == lmCopy || Mode == lmCopyStructureOnly) {
            Close();
            MemTableData()->DestroyTable();
            TMTDataStructVz* st = MemTableData()->DataStruct();
            st->Assign(src->DataStruct());
            // The copy shows its columns as the source's fields show them: caption, alignment and
            // visibility set on a source field (not on its store field) come along.
            for (TField* f : *Source->Fields())
                if (TMTDataFieldVz* df = st->FindField(f->FieldName())) {
                    if (f->DisplayLabel() != f->FieldName()) df->SetDisplayLabel(f->DisplayLabel());
                    df->SetAlignment(f->Alignment());
                    df->SetVisible(f->Visible());
                }
        }
        if (Mode != lmCopyStructureOnly) {
            TMTDataStructVz* st = MemTableData()->DataStruct();
            TMTDataStructVz* sst = src->DataStruct();
            std::vector<int> map(static_cast<size_t>(st->Count()), -1);
            for (int i = 0; i < st->Count(); ++i)
                map[static_cast<size_t>(i)] = Mode == lmAppend ? sst->FieldIndex(st->GetDataField(i)->FieldName())
                                                               : (i < sst->Count() ? i : -1);
            TRecordsListVz* list = MemTableData()->RecordsList();
            const bool asUser = Options.Contains(tloUseCachedUpdatesVz);
            // Added as the user's inserts without cached updates: each is written through at once.
            const bool through = asUser && WritesThrough();
            list->BeginUpdate();
            try {
                for (TMemoryRecordVz* s : recs) {
                    TMemoryRecordVz* rec = list->NewRecord();
                    try {
                        for (int i = 0; i < st->Count(); ++i)
                            if (map[static_cast<size_t>(i)] >= 0)
                                rec->SetDataValue(i, dvvValueVz, s->Value(map[static_cast<size_t>(i)]));
                        if (asUser) list->AddRecord(rec);
                        else list->FetchRecord(rec);
                    } catch (...) {
                        if (!rec->Attached()) rec->Free();
                        throw;
                    }
                    if (through) {
                        try {
                            WriteRecordThrough(rec, usInserted, {});
                        } catch (...) {
                            // The record the database refused leaves the table again.
                            if (const int at = rec->Index(); at >= 0) list->PersistDeleteRecord(at);
                            throw;
                        }
                    }
                    ++copied;
                }
            } catch (...) {
                list->EndUpdate();
                throw;
            }
            list->EndUpdate();
        }
        if (Options.Contains(tloOpenOnLoad) || wasActive) Open();
        else Close();
        if (Active() && Source->Active())
            for (TField* f : *Fields())
                if (TField* s = Source->FindField(f->FieldName()); s && s->Index() < FieldCount()) f->SetIndex(s->Index());
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
    return copied;
}

int TCustomMemTableVz::SaveToDataSet(TDataSet* Dest, int RecordCount) {
    if (!Dest || Dest == this) return 0;
    CheckBrowseMode();
    // A table over this table's store (or the one whose store this table shows): each record
    // appended there is one more row here, and the walk would never reach the end. The rows shown
    // are copied through the store instead, added as that table's own new records.
    if (auto* mt = dynamic_cast<TCustomMemTableVz*>(Dest); mt && mt->MemTableData() == MemTableData()) {
        TMemTableLoadOptionsVz options;
        options.Include(tloUseCachedUpdatesVz);
        options.Include(tloOpenOnLoad);
        return mt->LoadFromMemTableVz(this, RecordCount, lmAppend, options);
    }
    UpdateCursorPos();
    DisableControls();
    Dest->DisableControls();
    int written = 0;
    try {
        if (Dest->Active()) Dest->CheckBrowseMode();
        else Dest->Open();
        if (RecordCount <= 0) First();
        std::vector<std::pair<TField*, TField*>> pairs;
        for (TField* d : *Dest->Fields())
            if (IsDataField(d))
                if (TField* s = FindField(d->FieldName())) pairs.emplace_back(d, s);
        while (!Eof() && (RecordCount <= 0 || written < RecordCount)) {
            Dest->Append();
            for (auto& [d, s] : pairs) d->SetAsVariant(s->AsVariant());
            Dest->Post();
            ++written;
            Next();
        }
        Dest->First();
    } catch (...) {
        // The record that failed is not left half made in Dest, where the next move would post it.
        if (Dest->State() == dsInsert) {
            try {
                Dest->Cancel();
            } catch (...) {
            }
        }
        Dest->EnableControls();
        EnableControls();
        throw;
    }
    Dest->EnableControls();
    EnableControls();
    return written;
}

void TCustomMemTableVz::SaveToStream(TStream* Stream, TDfmStreamFormatVz Format) {
    TMemTableDataVz* store = MemTableData();
    store->SetStoreStructInStream(true);
    store->SetStoreRecordsInStream(true);
    auto write = [store](TStream* To) {
        auto w = NewOwned<TWriter>(To);
        w->WriteRootComponent(store);
        w->FlushBuffer();
    };
    if (Format == dfmTextVz) {
        auto bin = NewOwned<TMemoryStream>();
        write(bin.get());
        bin->SetPosition(0);
        ObjectBinaryToText(bin.get(), Stream);
    } else {
        write(Stream);
    }
}

void TCustomMemTableVz::LoadFromStream(TStream* Stream) {
    const TStreamOriginalFormat fmt = TestStreamFormat(Stream);
    if (fmt == sofUnknown) throw Exception(L1(SInvalidStreamFormat));
    auto bin = NewOwned<TMemoryStream>();
    if (fmt == sofText) {
        ObjectTextToBinary(Stream, bin.get());
    } else {
        bin->CopyFrom(Stream, Stream->Size() - Stream->Position());
    }
    bin->SetPosition(0);
    // Read into a fresh store: a stream that fails leaves the records as they were.
    auto fresh = NewOwned<TMemTableDataVz>(nullptr);
    {
        TMemTableDataVz* f = fresh.get();
        auto r = NewOwned<TReader>(bin.get());
        r->OnCreateComponent = [f](TReader*, TClass Cls, TComponent*& Component) {
            if (Cls->InheritsFrom(TMTDataStructVz::StaticClass())) Component = f->DataStruct();
            else if (Cls->InheritsFrom(TRecordsListVz::StaticClass())) Component = f->RecordsList();
        };
        r->ReadRootComponent(f);
    }
    std::vector<TOwned<TMTIndexVz>> built;
    CheckStoreFitsTable(fresh.get(), built);
    const bool wasActive = Active();
    Close();
    TMemTableDataVz* store = MemTableData();
    store->DestroyTable();
    store->DataStruct()->Assign(fresh->DataStruct());
    store->AutoIncrement()->Assign(fresh->AutoIncrement());
    store->AutoIncrement()->SetCurValue(fresh->AutoIncrement()->CurValue());
    // The indexes built over the loaded records to check them are handed over as they are (the
    // records keep their places): the store's own indexes rest while the records come and then
    // take them, and so do those the definitions make when the table opens again.
    TMTIndexesVz* indexes = store->RecordsList()->Indexes();
    std::vector<TMTIndexVz*> resting;
    for (int i = 0; i < indexes->Count(); ++i) {
        TMTIndexVz* ix = indexes->Items(i);
        const bool handed = std::any_of(built.begin(), built.end(), [ix](const TOwned<TMTIndexVz>& b) {
            return b->Fields() == ix->Fields() && b->Unical() == (ix->Unical() || ix->Primary());
        });
        if (ix->Active() && handed) {
            ix->SetActive(false);
            resting.push_back(ix);
        }
    }
    try {
        store->RecordsList()->TakeRecordsFrom(fresh->RecordsList());
    } catch (...) {
        // What was taken keys the indexes, built anew.
        for (TMTIndexVz* ix : resting) try {
                ix->SetActive(true);
            } catch (...) {
            }
        throw;
    }
    for (TMTIndexVz* ix : resting) ActivateIndex(ix, &built);
    if (wasActive) {
        if (FIndexDefs && FIndexDefs->Count() > 0 && !FExternalMemData) MakeIndexesFromDefs(&built);
        Open();
    }
}

void TCustomMemTableVz::CheckStoreFitsTable(TMemTableDataVz* Loaded, std::vector<TOwned<TMTIndexVz>>& Built) {
    if (Loaded->IsEmpty()) DatabaseError(L1(SMemTableNoData), this);
    // The indexes the store keeps over fields the loaded structure has, and those the table makes
    // from its definitions, each built once over the loaded records as it would be afterwards: a
    // name it lacks or a unique key held twice is refused now, before the table lets go of what
    // it holds.
    std::vector<std::pair<String, bool>> wanted;
    TMTIndexesVz* indexes = MemTableData()->RecordsList()->Indexes();
    for (int i = 0; i < indexes->Count(); ++i) {
        TMTIndexVz* ix = indexes->Items(i);
        const TIntArrayVz columns = ix->Columns(Loaded->DataStruct());
        if (ix->Active() && std::find(columns.begin(), columns.end(), -1) == columns.end())
            wanted.emplace_back(ix->Fields(), ix->Unical() || ix->Primary());
    }
    if (FIndexDefs && !FExternalMemData)
        for (int i = 0; i < FIndexDefs->Count(); ++i) {
            const TIndexDef* d = FIndexDefs->Items(i);
            wanted.emplace_back(d->Fields(), d->Options().Contains(ixUnique) || d->Options().Contains(ixPrimary));
        }
    for (const auto& [fields, unique] : wanted) {
        TOwned<TMTIndexVz> probe(TMTIndexVz::CreateApart(Loaded->RecordsList()));
        probe->SetFields(fields);
        probe->SetUnical(unique);
        probe->SetActive(true);
        Built.push_back(std::move(probe));
    }
}

void TCustomMemTableVz::SaveToFile(const String& FileName, TDfmStreamFormatVz Format) {
    auto f = NewOwned<TSafeFileStream>(FileName);
    SaveToStream(f.get(), Format);
    f->Commit();
}

void TCustomMemTableVz::LoadFromFile(const String& FileName) {
    auto f = NewOwned<TFileStream>(FileName, fmOpenRead);
    LoadFromStream(f.get());
}

// ---- component streams --------------------------------------------------------------------------

void TMemTableVz::Published(TPublished<TMemTableVz>& P) {
    P.Boolean("AggregatesActive", &TMemTableVz::AggregatesActive, &TMemTableVz::SetAggregatesActive).Default(0);
    // The counter's settings (InitValue, Step); its current value goes with the store.
    P.Object("AutoIncrement", [](TMemTableVz* T) { return T->AutoIncrement(); });
    P.Boolean("CachedUpdates", &TMemTableVz::CachedUpdates, &TMemTableVz::SetCachedUpdates).Default(0);
    P.String("DetailFields", &TMemTableVz::DetailFields, &TMemTableVz::SetDetailFields);
    P.Component("ExternalMemData", &TMemTableVz::ExternalMemData, &TMemTableVz::SetExternalMemData);
    P.Boolean("FetchAllOnOpen", &TMemTableVz::FetchAllOnOpen, &TMemTableVz::SetFetchAllOnOpen).Default(0);
    P.Enum("MasterDetailSide", &TMemTableVz::MasterDetailSide, &TMemTableVz::SetMasterDetailSide,
           {"mdsOnSelfVz", "mdsOnProviderVz", "mdsOnSelfAfterProviderVz"})
        .Default(mdsOnSelfVz);
    P.String("MasterFields", &TMemTableVz::MasterFields, &TMemTableVz::SetMasterFields);
    P.Component("MasterSource", &TMemTableVz::MasterSource, &TMemTableVz::SetMasterSource);
    P.Component("DataDriver", &TMemTableVz::DataDriver, &TMemTableVz::SetDataDriver);
    P.Set("Options", &TMemTableVz::Options, &TMemTableVz::SetOptions,
          {"mtoPersistentStructVz", "mtoTextFieldsCaseInsensitive"})
        .Default(0);
    P.Object("Params", [](TMemTableVz* T) { return T->Params(); });
    P.Boolean("ReadOnly", &TMemTableVz::ReadOnly, &TMemTableVz::SetReadOnly).Default(0);
    P.String("SortOrder", &TMemTableVz::SortOrder, &TMemTableVz::SetSortOrder);
    P.Boolean("StoreDefs", &TMemTableVz::StoreDefs, &TMemTableVz::SetStoreDefs).Default(0);
    P.Object("TreeList", &TMemTableVz::TreeList);
    // The definitions a table is to be created from: an open table's structure goes with its store.
    P.Object("FieldDefs", [](TMemTableVz* T) { return T->FieldDefs(); })
        .Stored(std::function<bool(TObject*)>([](TObject* O) { return !static_cast<TMemTableVz*>(O)->Active(); }));
    P.Object("IndexDefs", [](TMemTableVz* T) { return T->IndexDefs(); });
    P.Event("OnGetFieldValue", &TMemTableVz::OnGetFieldValue);
    P.Event("OnSetFieldValue", &TMemTableVz::OnSetFieldValue);
    P.Event("OnTreeNodeExpanding", &TMemTableVz::OnTreeNodeExpanding);
    P.Event("OnRecordsViewTreeNodeExpanding", &TMemTableVz::OnRecordsViewTreeNodeExpanding);
    P.Event("OnRecordsViewTreeNodeExpanded", &TMemTableVz::OnRecordsViewTreeNodeExpanded);
    P.Event("OnRecordsViewCheckMoveNode", &TMemTableVz::OnRecordsViewCheckMoveNode);
}

// Forms create their tables by name when they are read.
namespace {
const bool MemTableClassRegistered = [] {
    RegisterClass(TMemTableVz::StaticClass());
    return true;
}();
}  // namespace

void TMemTableTreeListVz::Published(TPublished<TMemTableTreeListVz>& P) {
    P.Boolean("Active", &TMemTableTreeListVz::Active, &TMemTableTreeListVz::SetActive).Default(0);
    P.Boolean("DefaultNodeExpanded", &TMemTableTreeListVz::DefaultNodeExpanded,
              &TMemTableTreeListVz::SetDefaultNodeExpanded).Default(0);
    P.Boolean("DefaultNodeHasChildren", &TMemTableTreeListVz::DefaultNodeHasChildren,
              &TMemTableTreeListVz::SetDefaultNodeHasChildren).Default(0);
    P.Boolean("FilterNodeIfParentVisible", &TMemTableTreeListVz::FilterNodeIfParentVisible,
              &TMemTableTreeListVz::SetFilterNodeIfParentVisible).Default(1);
    P.Boolean("FullBuildCheck", &TMemTableTreeListVz::FullBuildCheck, &TMemTableTreeListVz::SetFullBuildCheck)
        .Default(1);
    P.String("KeyFieldName", &TMemTableTreeListVz::KeyFieldName, &TMemTableTreeListVz::SetKeyFieldName);
    P.String("RefParentFieldName", &TMemTableTreeListVz::RefParentFieldName,
             &TMemTableTreeListVz::SetRefParentFieldName);
}

void TCustomMemTableVz::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
    TDataSet::GetChildren(Proc, Root);
    TMemTableDataVz* store = FInternMemTableData.get();
    if (!FExternalMemData && !FDataDriver && !store->IsEmpty()) {
        store->SetStoreStructInStream(true);
        store->SetStoreRecordsInStream(true);
        Proc(store);
    } else if (!FExternalMemData && FDataDriver && FOptions.Contains(mtoPersistentStructVz)) {
        store->SetStoreStructInStream(true);
        store->SetStoreRecordsInStream(false);
        Proc(store);
    } else {
        store->SetStoreStructInStream(true);
        store->SetStoreRecordsInStream(true);
    }
}

void TCustomMemTableVz::ReadState(TReader* Reader) {
    // The stream's store, its structure and its records are read into the table's own.
    TMemTableDataVz* store = FInternMemTableData.get();
    const bool active = Active();
    const TReaderHooksKeeper keep(Reader);
    const TCreateComponentEvent& oldCreate = keep.OldCreate;
    const TAncestorNotFoundEvent& oldAncestor = keep.OldAncestor;
    Reader->OnCreateComponent = [store, active, oldCreate](TReader* R, TClass Cls, TComponent*& Component) {
        if (Cls->InheritsFrom(TMemTableDataVz::StaticClass())) {
            // What the stream holds replaces what the closed table held.
            if (!active) store->DestroyTable();
            Component = store;
        } else if (Cls->InheritsFrom(TMTDataStructVz::StaticClass())) {
            Component = store->DataStruct();
        } else if (Cls->InheritsFrom(TRecordsListVz::StaticClass())) {
            Component = store->RecordsList();
        } else if (oldCreate) {
            oldCreate(R, Cls, Component);
        }
    };
    Reader->OnAncestorNotFound = [store, oldAncestor](TReader* R, const String& Name, TClass Cls, TComponent*& Component) {
        if (Name == u"MemTableData"_S) Component = store;
        else if (oldAncestor) oldAncestor(R, Name, Cls, Component);
    };
    TDataSet::ReadState(Reader);
}

void TCustomMemTableVz::Loaded() {
    TDataSet::Loaded();
    if (FTreeList->FStreamedActive) {
        FTreeList->FStreamedActive = false;
        FTreeList->SetActive(true);
    }
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IMTEventReceiverVz::~IMTEventReceiverVz() = default;
IMemTableVz::~IMemTableVz() = default;
TMTRecBuf::~TMTRecBuf() = default;
TMemTableTreeListVz::~TMemTableTreeListVz() = default;
TMemTableVz::~TMemTableVz() = default;
TSortedVarItemVz::~TSortedVarItemVz() = default;
TSortedVarlistVz::~TSortedVarlistVz() = default;

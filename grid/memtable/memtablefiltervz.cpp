// The in-memory table's filters and sorting: the record filter and the filter text, the sort order,
// the lists of a field's values and the extra filters.
#include "grid/memtable/memtablevz.h"

#include "grid/core/bmlistvz.h"
#include "grid/core/coretoolsvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/memtable/memtableimplvz.h"
#include "grid/memtable/memorytreelistvz.h"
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

// ---- filters ------------------------------------------------------------------------------------

void TCustomMemTableVz::ParseFilterExpr() {
    FFilterExpr.reset();
    if (!FActive || !Filtered() || Trim(Filter()).isEmpty()) return;
    FFilterExpr = MakeRecordFilter(Filter());
}

TOwned<TDataSetExprParserVz> TCustomMemTableVz::MakeRecordFilter(const String& Text) {
    auto expr = NewOwned<TDataSetExprParserVz>(this, dsptFilterVz);
    expr->ParseExpression(Text);
    return expr;
}

void TCustomMemTableVz::SetFilterText(const String& Value) {
    if (!Active() || !Filtered()) {
        TDataSet::SetFilterText(Value);
        return;
    }
    if (Value == Filter()) return;
    CheckNotSorting();
    // A record being typed is posted first: the view is built again under it.
    CheckBrowseMode();
    // A text that does not read changes nothing: the filter in force stays, with its text.
    TOwned<TDataSetExprParserVz> expr;
    if (!Trim(Value).isEmpty()) expr = MakeRecordFilter(Value);
    TDataSet::SetFilterText(Value);
    FFilterExpr = std::move(expr);
    RefreshFilteredView();
    MoveToFirstAfterFilter();
}

void TCustomMemTableVz::SetFiltered(bool Value) {
    if (!Active()) {
        TDataSet::SetFiltered(Value);
        return;
    }
    CheckBrowseMode();
    if (Value == Filtered()) return;
    CheckNotSorting();
    // A filter text that does not read leaves the table as it was, unfiltered.
    TOwned<TDataSetExprParserVz> expr;
    if (Value && !Trim(Filter()).isEmpty()) expr = MakeRecordFilter(Filter());
    TDataSet::SetFiltered(Value);
    FFilterExpr = std::move(expr);
    RefreshFilteredView();
    MoveToFirstAfterFilter();
}

// A new filter leaves the cursor on the first row as a move there does: the scroll events fire,
// and whoever follows the cursor by them (a sum over the rows shown) sees the new rows.
void TCustomMemTableVz::MoveToFirstAfterFilter() {
    CursorPosChanged();
    UpdateCursorPos();
    First();
}

void TCustomMemTableVz::SetOnFilterRecord(const TFilterRecordEvent& Value) {
    if (!Active()) {
        TDataSet::SetOnFilterRecord(Value);
        return;
    }
    CheckBrowseMode();
    if (Filtered()) CheckNotSorting();
    TDataSet::SetOnFilterRecord(Value);
    if (Filtered()) RefreshFilteredView();
}

void TCustomMemTableVz::SetFilterOptions(TFilterOptions Value) {
    if (Value != FilterOptions() && Active() && Filtered()) CheckBrowseMode();
    TDataSet::SetFilterOptions(Value);
    if (Active() && Filtered()) {
        ParseFilterExpr();
        RefreshFilteredView();
    }
}

bool TCustomMemTableVz::IsRecordAccepted(TMemoryRecordVz* Rec, TMemRecViewVz* /*ViewItem*/) {
    if (!FActive) return true;
    const bool extra = FExtraFilters && FExtraFilters->ActiveFilterCount() > 0;
    const bool hasText = Filtered() && FFilterExpr && FFilterExpr->HasData();
    const bool hasEvent = Filtered() && FOnFilterRecord.Assigned();
    const bool extraEvent = extra && FExtraFilters->HasEventActiveFilter();
    const bool detail = FDetailMode && FMasterDetailSide != mdsOnProviderVz && !FDetailStoreFields.empty();
    if (!hasText && !hasEvent && !extra && !detail) return true;
    bool accept = true;
    TDataSetState old = dsInactive;
    bool tempState = false;
    bool instant = false;
    auto leave = [&] {
        if (instant) InstantReadLeave();
        if (tempState) RestoreState(old);
    };
    // A handler that frees records (the table emptied) ends the test: the record and those after
    // it may be gone, and the view is built anew from what is left.
    TRecordsListVz* records = MemTableData()->RecordsList();
    const unsigned freed = records->FreedCount();
    // A handler that freed the table ends the test, and the walk that asked, as Abort does.
    TAlive alive(this);
    auto recordsFreed = [&] {
        if (!alive) Abort();
        if (records->FreedCount() == freed) return false;
        SetFilterAborted();
        return true;
    };
    try {
        // Events read fields; so does an expression over calculated fields: the temporary buffer
        // shows the record with its calculated values. While the table opens it has no buffers
        // yet: a buffer of an instant read shows the record.
        if (hasEvent || extraEvent || ((hasText || extra) && CalcFieldsCount() > 0)) {
            old = SetTempState(dsFilter);
            tempState = true;
            if (FBuffers.empty()) {
                InstantReadEnter(Rec, nullptr, -1);  // a calculation that raises leaves it
                instant = true;
            } else {
                TMTRecBuf* b = GetRecBuf(TempBuffer());
                FillBufferFromRecord(Rec, -1, b);
                CalculateFields(TempBuffer());
            }
        }
        if (recordsFreed()) {
            leave();
            return false;
        }
        // The calculation may have switched the filter (its text, Filtered): the record meets the
        // one now in force.
        if (hasText && Filtered() && FFilterExpr) accept = FFilterExpr->IsCurRecordInFilter(Rec);
        if (hasEvent && Filtered() && FOnFilterRecord.Assigned()) FOnFilterRecord(this, accept);
        if (recordsFreed()) {
            leave();
            return false;
        }
        if (accept && detail) {
            const size_t n = FDetailStoreFields.size();
            if (FMasterKeysStale || FMasterKeys.size() != n) {
                FMasterKeys.clear();
                for (size_t i = 0; i < n; ++i) FMasterKeys.push_back(KeyAt(FMasterValues, i, n));
                FMasterKeysStale = false;
            }
            for (size_t i = 0; i < n && accept; ++i)
                accept = TStoredKeyMatchVz(FMasterKeys[i]).Matches(Rec, FDetailStoreFields[i]);
        }
        if (accept && extra) accept = FExtraFilters->IsCurRecordInFilter(Rec);
    } catch (EAbort&) {
        if (alive) leave();
        throw;
    } catch (...) {
        if (!alive) throw;
        leave();
        InternalHandleException();
        return accept;
    }
    leave();
    return accept;
}

bool TCustomMemTableVz::RecordMeetsExpr(TDataSetExprParserVz* Expr, TMemoryRecordVz* Rec) {
    if (!FActive || CalcFieldsCount() == 0 || FBuffers.empty()) return Expr->IsCurRecordInFilter(Rec);
    bool meets = false;
    ShowRecordCalculated(Rec, [&] { meets = Expr->IsCurRecordInFilter(Rec); });
    return meets;
}

bool TCustomMemTableVz::RecordFieldValue(TMemoryRecordVz* Rec, const String& FieldName, Variant& Value) {
    if (!FActive || CalcFieldsCount() == 0 || FBuffers.empty() || !Rec) return false;
    TField* field = FindField(FieldName);
    if (!field) return false;
    ShowRecordCalculated(Rec, [&] { Value = field->AsVariant(); });
    return true;
}

void TCustomMemTableVz::ShowRecordCalculated(TMemoryRecordVz* Rec, const std::function<void()>& Read) {
    // The record is shown in the temporary buffer with its calculated values, as a filter sees it.
    const TDataSetState old = SetTempState(dsFilter);
    TAlive alive(this);  // a calculation that frees the table ends the read as Abort does
    try {
        FillBufferFromRecord(Rec, -1, GetRecBuf(TempBuffer()));
        CalculateFields(TempBuffer());
        Read();
    } catch (...) {
        if (alive) RestoreState(old);
        throw;
    }
    RestoreState(old);
}

TRecordsTestVz TCustomMemTableVz::AcceptRecords(TMemoryRecordVz* const* Recs, int Count, unsigned char* Passes) {
    if (!FActive) return rtAllPassVz;
    const bool extra = FExtraFilters && FExtraFilters->ActiveFilterCount() > 0;
    const bool hasText = Filtered() && FFilterExpr && FFilterExpr->HasData();
    const bool hasEvent = Filtered() && FOnFilterRecord.Assigned();
    const bool detail = FDetailMode && FMasterDetailSide != mdsOnProviderVz && !FDetailStoreFields.empty();
    // What IsRecordAccepted shows a record in the temporary buffer for goes one by one.
    if (hasEvent || detail || ((hasText || extra) && CalcFieldsCount() > 0) ||
        (extra && FExtraFilters->HasEventActiveFilter()))
        return rtOneByOneVz;
    if (!hasText && !extra) return rtAllPassVz;
    // The tests run as IsRecordAccepted runs them, a test at a time over all the records: the
    // filter text, then each extra filter in force over the records that passed so far. A record
    // whose test raises is handled as IsRecordAccepted handles it: it passes, with no further
    // test; a test that raises for a record already refused is one IsRecordAccepted never makes.
    std::vector<unsigned char>& settled = FAcceptSettled;
    settled.assign(static_cast<size_t>(Count), 0);
    std::fill(Passes, Passes + Count, static_cast<unsigned char>(1));
    auto runOver = [&](TDataSetExprParserVz* Expr, unsigned char* Out, bool First) {
        int at = 0;
        while (at < Count) {
            try {
                Expr->FilterRecords(Recs, Count, Out, at);
            } catch (EAbort&) {
                throw;
            } catch (...) {
                if (First || (Passes[at] && !settled[static_cast<size_t>(at)])) {
                    InternalHandleException();
                    settled[static_cast<size_t>(at)] = 1;
                }
                Out[at++] = 1;
            }
        }
    };
    if (hasText) runOver(FFilterExpr.get(), Passes, true);
    if (extra && FExtraFilters->HasTextActiveFilter()) {
        std::vector<unsigned char>& item = FAcceptItem;
        item.resize(static_cast<size_t>(Count));
        for (int k = 0; k < FExtraFilters->ActiveFilterCount(); ++k) {
            TMemTableFilterItemVz* f = FExtraFilters->GetActiveFilterItem(k);
            if (!f->FFilterExpr) continue;
            runOver(f->FFilterExpr.get(), item.data(), false);
            for (size_t i = 0; i < static_cast<size_t>(Count); ++i)
                if (!settled[i]) Passes[i] &= item[i];
        }
    }
    return rtTestedVz;
}

void TCustomMemTableVz::RefreshFilteredView() {
    if (!Active()) return;
    CheckNotSorting();
    BeginViewUpdate();
    TAlive alive(this);  // a filter or a calculation the records meet may free the table
    try {
        FRecordsView->RefreshFilteredRecsList(false);
        while (FDataDriver && !FDataDriver->ProviderEOF() && FRecordsView->ViewItemsCount() == 0 && FetchFromDriver(1) > 0) {
        }
    } catch (...) {
        if (alive) EndViewUpdate(false);
        throw;
    }
    EndViewUpdate(false);
    // A filter event that closed the table ends the step: its buffers are gone.
    EndStepIfClosed();
    FRecordsViewUpdated = false;
    ClearBuffers();
    FRecordPos = -1;
    FInstantReadCurRowNum = 0;
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
    MTViewDataEvent(-1, mtViewDataChangedVz, -1);
    DataEvent(deDataSetChange, 0);
}

// ---- sorting ------------------------------------------------------------------------------------

void TCustomMemTableVz::SetSortOrder(const String& Value) {
    if (Value == FSortOrder) return;
    if (Active()) {
        CheckBrowseMode();
        const String Old = FSortOrder;
        FSortOrder = Value;
        if (FRecordsView->HandlersRunning()) {
            // Asked by a handler while the filter tests the records or a sort reads their values:
            // the view takes the order when the walk or the sort ends and tells the table then;
            // the rows are not read meanwhile.
            try {
                ApplySortOrderToView();
            } catch (...) {
                FSortOrder = Old;
                throw;
            }
            return;
        }
        BeginViewUpdate();
        TAlive alive(this);  // a calculation the new order reads may free the table
        try {
            ApplySortOrderToView();
        } catch (...) {
            if (!alive) throw;
            EndViewUpdate(false);
            FSortOrder = Old;
            throw;
        }
        EndViewUpdate(false);
        // The current record stays current, at the row the new order gives it (a click on a
        // column's title leaves the user on the record being looked at).
        FRecordsViewUpdated = false;
        ResyncView();
    } else {
        FSortOrder = Value;
    }
}

void TCustomMemTableVz::ApplySortOrderToView() { FRecordsView->SetSortOrder(FSortOrder); }

TOwned<TRecordsViewOrderByList> TCustomMemTableVz::ParseSortOrder(const String& Text) {
    auto list = NewOwned<TRecordsViewOrderByList>(FRecordsView.get());
    list->ParseOrderByStr(Text);
    const bool ci = FOptions.Contains(mtoTextFieldsCaseInsensitive);
    for (int i = 0; i < list->Count(); ++i) list->Items(i)->CaseIns = ci && IsTextSortTypeVz(list->Items(i)->DataType);
    return list;
}

Variant TCustomMemTableVz::SortValue(TMemoryRecordVz* Rec, const TOrderByItemVz* Item) {
    if (FGetOrderVarValueProc && Rec && Item->ExtObjIndex >= 0) {
        const auto it = FSortingValues.find(Rec);
        if (it == FSortingValues.end()) return Null();
        const Variant& v = it->second;
        return VarIsArray(v) ? v.GetElement(Item->ExtObjIndex) : v;
    }
    if (!Rec || Item->FieldIndex < 0 || Item->FieldIndex >= FieldCount()) return Null();
    // The calculated fields' handlers run while the records are being sorted: a new order they
    // ask for waits for the sort's end, and what would free or hide the records being sorted
    // (CheckNotSorting) is refused. An error goes to the application, as a filter handler's
    // does, and the record sorts by the value the calculation left.
    ++FSortValueReads;
    FRecordsView->HandlersEnter();
    auto leave = [this] {
        FRecordsView->HandlersLeave();
        --FSortValueReads;
    };
    Variant v;
    // A calculation that raises leaves the read entered: it is left here. One that freed the
    // table ends the sort with nothing more touched.
    const size_t reads = FInstantBuffers.size();
    TAlive alive(this);
    try {
        InstantReadEnter(Rec, FRecordsView->ItemOfLiveRec(Rec), -1, true);
        v = Fields()->Fields(Item->FieldIndex)->AsVariant();
    } catch (EAbort&) {
        if (!alive) throw;
        if (FInstantBuffers.size() > reads) InstantReadLeave();
        leave();
        throw;
    } catch (...) {
        InternalHandleException();
        // The value as the calculation left it.
        if (FInstantBuffers.size() > reads) {
            try {
                v = Fields()->Fields(Item->FieldIndex)->AsVariant();
            } catch (...) {
                v = Null();
            }
            InstantReadLeave();
        }
        leave();
        return v;
    }
    InstantReadLeave();
    leave();
    return v;
}

void TCustomMemTableVz::CheckNotSorting() {
    if (FSortValueReads > 0) DatabaseError(L1(SRecordsBeingSorted), this);
}

int TCustomMemTableVz::CompareRecords(TMemoryRecordVz* Rec1, TMemoryRecordVz* Rec2, TObject* ParamSort) {
    auto* list = dynamic_cast<TOrderByList*>(ParamSort);
    if (list) {
        for (int i = 0; i < list->Count(); ++i) {
            const TOrderByItemVz* item = list->Items(i);
            const int idx = item->MTFieldIndex;
            int c;
            if (idx < 0 && (item->FieldIndex >= 0 || item->ExtObjIndex >= 0)) {
                c = CompareValuesVz(SortValue(Rec1, item), SortValue(Rec2, item), item->CaseIns);
                if (item->Desc) c = -c;
                if (c != 0) return c;
                continue;
            }
            if (idx < 0 || idx >= Rec1->ValueCount() || idx >= Rec2->ValueCount()) continue;
            c = CompareValuesVz(Rec1->Value(idx), Rec2->Value(idx), item->CaseIns);
            if (item->Desc) c = -c;
            if (c != 0) return c;
        }
    }
    const int d = Rec1->Index() - Rec2->Index();
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int TCustomMemTableVz::CompareTreeNodes(TBaseTreeNodeVz* Node1, TBaseTreeNodeVz* Node2, TObject* ParamSort) {
    TMemRecViewVz* a = TMemoryTreeListVz::ItemOf(Node1);
    TMemRecViewVz* b = TMemoryTreeListVz::ItemOf(Node2);
    if (!a || !b) return 0;
    return CompareRecords(a->Rec(), b->Rec(), ParamSort);
}

void TCustomMemTableVz::SortByFieldsText(const String& SortText) {
    if (!Active() || RecordCount() == 0) return;
    CheckBrowseMode();
    if (InstantReadMode()) throw Exception(L1(SSortInInstantRead));
    auto list = ParseSortOrder(SortText);
    BeginViewUpdate();
    TAlive alive(this);  // a calculation the sort reads may free the table
    try {
        if (FRecordsView->ViewAsTreeList())
            // The tree sorts its nodes, each one's children among themselves, at every level.
            FRecordsView->MemoryTreeList()->SortData(
                [this](TBaseTreeNodeVz* a, TBaseTreeNodeVz* b, TObject* p) { return CompareTreeNodes(a, b, p); }, list.get(), true);
        else
            MemTableData()->RecordsList()->SortData(list.get(), [this](TMemoryRecordVz* a, TMemoryRecordVz* b, TObject* p) {
                return CompareRecords(a, b, p);
            });
        // An order a calculation asked for while the records were sorted.
        FRecordsView->ApplyDeferredSort();
    } catch (...) {
        if (alive) EndViewUpdate(false);
        throw;
    }
    EndViewUpdate(false);
    // The current record stays current at its new row.
    FRecordsViewUpdated = false;
    ResyncView();
}

void TCustomMemTableVz::SortWithExternalProc(const std::vector<bool>& DescDirections, const TGetOrderVarValueProcVz& Proc) {
    if (!Active() || RecordCount() == 0 || DescDirections.empty()) return;
    CheckBrowseMode();
    if (InstantReadMode()) throw Exception(L1(SSortInInstantRead));
    auto list = NewOwned<TRecordsViewOrderByList>(FRecordsView.get());
    const bool ci = FOptions.Contains(mtoTextFieldsCaseInsensitive);
    for (size_t i = 0; i < DescDirections.size(); ++i) {
        auto* item = New<TOrderByItemVz>();
        item->FieldIndex = -1;
        item->MTFieldIndex = -1;
        item->Desc = DescDirections[i];
        item->CaseIns = ci;
        item->ExtObjIndex = static_cast<int>(i);
        list->Add(item);
    }
    // Every stored record's keys.
    TRecordsListVz* records = MemTableData()->RecordsList();
    FSortingValues.reserve(static_cast<size_t>(records->Count()));
    const int n = static_cast<int>(DescDirections.size());
    auto release = [&] {
        FGetOrderVarValueProc = nullptr;
        std::unordered_map<const TMemoryRecordVz*, Variant>().swap(FSortingValues);
    };
    try {
        for (int r = 0; r < records->Count(); ++r) {
            TMemoryRecordVz* rec = records->Rec(r);
            InstantReadEnter(rec, FRecordsView->ItemOfLiveRec(rec), -1);
            try {
                Variant& key = FSortingValues[rec];
                if (n < 2) {
                    Proc(key, 0);
                } else {
                    key = VarArrayCreate({0, n - 1}, varVariant);
                    for (int i = 0; i < n; ++i) {
                        Variant v;
                        Proc(v, i);
                        key.PutElement(i, v);
                    }
                }
            } catch (...) {
                InstantReadLeave();
                throw;
            }
            InstantReadLeave();
        }
        FGetOrderVarValueProc = Proc;
        BeginViewUpdate();
        try {
            records->SortData(list.get(), [this](TMemoryRecordVz* a, TMemoryRecordVz* b, TObject* p) {
                return CompareRecords(a, b, p);
            });
        } catch (...) {
            EndViewUpdate(false);
            throw;
        }
        EndViewUpdate(false);
    } catch (...) {
        release();
        throw;
    }
    release();
    FRecordsViewUpdated = false;
    ResyncView();
}

void TCustomMemTableVz::SetFilterAborted() { FRecordsView->SetFilterAborted(true); }

// ---- value lists --------------------------------------------------------------------------------

void TFieldValueListDeleterVz::operator()(IMemTableDataFieldValueListVz* P) const {
    if (auto* o = dynamic_cast<TObject*>(P)) o->Free();
}

TFieldValueListPtrVz TCustomMemTableVz::GetFieldValueList(const String& FieldName) {
    TField* f = FindField(FieldName);
    if (!f) return nullptr;
    if (f->FieldKind() == fkLookup) {
        auto* l = New<TDatasetFieldValueListVz>();
        l->SetDataSet(f->LookupDataSet());
        l->SetFieldName(f->LookupResultField());
        return TFieldValueListPtrVz(l);
    }
    auto* l = New<TMemTableDataFieldValueListVz>(this);
    l->SetDataObject(MemTableData());
    l->SetFieldName(FieldName);
    return TFieldValueListPtrVz(l);
}

TMemTableDataFieldValueListVz::TMemTableDataFieldValueListVz(TCustomMemTableVz* ADataSet)
    : FDataSet(ADataSet), FNotificator(NewOwned<TRecordsListNotificatorVz>(nullptr)), FValues(NewOwned<TStringList>()) {
    FNotificator->OnDataEvent = [this](TMemoryRecordVz*, int, TRecordsListNotification) { FDataObsoleted = true; };
}

TMemTableDataFieldValueListVz::~TMemTableDataFieldValueListVz() {
    TStackMark::ObjectGone(FAlive);
    if (FNotificator) FNotificator->SetDataObject(nullptr);
}

TComponent* TMemTableDataFieldValueListVz::DataObject() const { return FNotificator->DataObject(); }

void TMemTableDataFieldValueListVz::SetDataObject(TComponent* Value) {
    FNotificator->SetDataObject(Value);
    FDataObsoleted = true;
}

void TMemTableDataFieldValueListVz::SetFieldName(const String& Value) {
    if (Value == FFieldName) return;
    FFieldName = Value;
    FDataObsoleted = true;
    Rebuild();
}

void TMemTableDataFieldValueListVz::SetFilter(const String& Filter) {
    if (Filter == FFilter) return;
    // The text is read in the language of the table the list was made for, while it lives. A
    // text that does not read changes nothing: the list keeps the filter it had, with its text,
    // so the same text given again is refused again.
    TOwned<TDataSetExprParserVz> expr;
    if (FDataSet && !Trim(Filter).isEmpty()) {
        expr = NewOwned<TDataSetExprParserVz>(FDataSet, dsptFilterVz);
        expr->ParseExpression(Filter);
    }
    FFilter = Filter;
    FFilterExpr = std::move(expr);
    FDataObsoleted = true;
}

bool TMemTableDataFieldValueListVz::Passes(TMemoryRecordVz* Rec) {
    if (!FFilterExpr) return true;
    if (!FDataSet) return FFilterExpr->IsCurRecordInFilter(Rec);
    // The expression is held here across the test: a calculation may free the list (the table
    // raises EAbort itself when it is freed). A filter given meanwhile stays.
    TStackMark alive(FAlive);
    TOwned<TDataSetExprParserVz> expr = std::move(FFilterExpr);
    const String text = FFilter;
    const auto putBack = [&] {
        if (alive && !FFilterExpr && FFilter == text) FFilterExpr = std::move(expr);
    };
    bool meets = false;
    try {
        meets = FDataSet->RecordMeetsExpr(expr.get(), Rec);
    } catch (...) {
        putBack();
        throw;
    }
    putBack();
    if (!alive) Abort();
    return meets;
}

TStrings* TMemTableDataFieldValueListVz::GetValues() {
    if (FDataObsoleted) Rebuild();
    return FValues.get();
}

void TMemTableDataFieldValueListVz::Rebuild() {
    FDataObsoleted = false;
    TStackMark alive(FAlive);
    try {
        ReadValues();
    } catch (...) {
        // What was read is no list of the values (a filter's calculation failed midway): the
        // records are read again when the values are asked for next.
        if (alive) FDataObsoleted = true;
        throw;
    }
}

void TMemTableDataFieldValueListVz::ReadValues() {
    FValues->Clear();
    FValues->SetSorted(false);
    // The table the list was made for is gone (a store it shared may live on): the list offers
    // nothing, and its filter, read in that table's terms, goes with it.
    if (!FDataSet) {
        FFilterExpr.reset();
        return;
    }
    TComponent* obj = DataObject();
    if (auto* view = dynamic_cast<TRecordsViewVz*>(obj)) {
        TMTDataStructVz* st = view->MemTableData() ? view->MemTableData()->DataStruct() : nullptr;
        const int idx = st ? st->FieldIndex(FFieldName) : -1;
        if (idx < 0) return;
        auto all = NewOwned<TStringList>();
        for (int i = 0; i < view->Count(); ++i) all->Add(VarToDisplayStrVz(view->GetRec(i)->Value(idx)));
        all->Sort();
        for (int i = 0; i < all->Count(); ++i)
            if (FValues->Count() == 0 || FValues->Strings(FValues->Count() - 1) != all->Strings(i)) FValues->Add(all->Strings(i));
        return;
    }
    auto* store = dynamic_cast<TMemTableDataVz*>(obj);
    if (!store) return;
    TMTDataFieldVz* df = store->DataStruct()->FindField(FFieldName);
    if (!df) return;
    const TFieldType t = df->DataType();
    switch (t) {
        case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftCursor:
        case ftArray: case ftReference: case ftDataSet: case ftOraBlob: case ftVariant: case ftConnection:
        case ftParams: case ftStream: case ftObject:
            return;
        default:
            if (static_cast<int>(t) > 51) return;
    }
    const int idx = df->Index();
    TRecordsListVz* list = store->RecordsList();
    if (t == ftString || t == ftWideString) {
        const bool caseSensitive = !FDataSet->FilterOptions().Contains(foCaseInsensitive);
        FValues->SetCaseSensitive(caseSensitive);
        FValues->SetDuplicates(dupIgnore);
        // Sorted once and the repeats dropped: put one by one into the sorted list, every value
        // would move the ones after it, which a large table's distinct texts make slow.
        auto all = NewOwned<TStringList>();
        all->SetCaseSensitive(caseSensitive);
        for (int i = 0; i < list->Count(); ++i) {
            TMemoryRecordVz* r = list->Rec(i);
            // A record deleted in cached updates stays stored until applied, but shows nowhere.
            if (r && r->UpdateStatus() != usDeleted && Passes(r)) all->Add(VarToStr(r->Value(idx)));
        }
        all->Sort();  // stable: of equal texts the first stored stays first
        const auto same = [caseSensitive](const String& A, const String& B) {
            return (caseSensitive ? AnsiCompareStr(A, B) : AnsiCompareText(A, B)) == 0;
        };
        FValues->BeginUpdate();
        for (int i = 0; i < all->Count(); ++i)
            if (FValues->Count() == 0 || !same(FValues->Strings(FValues->Count() - 1), all->Strings(i)))
                FValues->Add(all->Strings(i));
        FValues->EndUpdate();
        FValues->SetSorted(true);
        return;
    }
    TMTIndexVz* index = TMTIndexVz::CreateApart(list);
    try {
        index->SetFields(df->FieldName());
        index->SetActive(true);
        String last;
        bool any = false;
        for (int i = 0; i < index->Count(); ++i) {
            TMemoryRecordVz* r = list->Rec(index->Items(i)->RecIndex);
            if (!r || !Passes(r)) continue;
            const String text = VarToDisplayStrVz(index->Items(i)->Value);
            if (any && text == last) continue;
            FValues->Add(text);
            last = text;
            any = true;
        }
    } catch (...) {
        index->Free();
        throw;
    }
    index->Free();
}

// ---- extra filters ------------------------------------------------------------------------------

TMemTableFilterItemVz::TMemTableFilterItemVz(TCollection* Collection) : TCollectionItem(Collection) {}

TMemTableFilterItemVz::~TMemTableFilterItemVz() = default;

TMemTableFiltersVz* TMemTableFilterItemVz::MemTableFilters() const { return dynamic_cast<TMemTableFiltersVz*>(Collection()); }

TCustomMemTableVz* TMemTableFilterItemVz::MemTable() const {
    TMemTableFiltersVz* c = MemTableFilters();
    return c ? c->MemTable() : nullptr;
}

void TMemTableFilterItemVz::RecreateFilterExpr() {
    FFilterExpr.reset();
    TCustomMemTableVz* t = MemTable();
    // Read while the table's cursor is open (from the moment its open made the fields).
    if (FActive && !Trim(FFilter).isEmpty() && t && t->FActive) FFilterExpr = t->MakeRecordFilter(FFilter);
}

// A text that does not read changes nothing: the filters in force stay, each with its text (once
// the collection began to read them again, a failure would leave some out of force unseen).
void TMemTableFilterItemVz::CheckFilterText(TCustomMemTableVz* Table, const String& Text) {
    if (Table && Table->FActive && !Trim(Text).isEmpty()) Table->MakeRecordFilter(Text);
}

void TMemTableFilterItemVz::SetActive(bool Value) {
    if (Value == FActive) return;
    if (Value) CheckFilterText(MemTable(), FFilter);
    FActive = Value;
    Changed(false);
}

void TMemTableFilterItemVz::SetFilter(const String& Value) {
    if (Value == FFilter) return;
    if (FActive) CheckFilterText(MemTable(), Value);
    FFilter = Value;
    if (FActive) Changed(false);
}

void TMemTableFilterItemVz::SetOnFilterRecord(const TFilterRecordEvent& Value) {
    FOnFilterRecord = Value;
    if (FActive) Changed(false);
}

void TMemTableFilterItemVz::Assign(TPersistent* Source) {
    auto* f = dynamic_cast<TMemTableFilterItemVz*>(Source);
    if (!f) {
        TCollectionItem::Assign(Source);
        return;
    }
    if (f == this) return;
    if (f->FActive) CheckFilterText(MemTable(), f->FFilter);
    FActive = f->FActive;
    FFilter = f->FFilter;
    FOnFilterRecord = f->FOnFilterRecord;
    Changed(false);
}

void TMemTableFilterItemVz::FilterProcChanged() {
    if (FActive) Changed(false);
}

bool TMemTableFilterItemVz::IsCurRecordInFilter(TMemoryRecordVz* Rec) {
    // The expression is made only while the item belongs to an active dataset.
    bool accept = true;
    if (FFilterExpr) accept = FFilterExpr->IsCurRecordInFilter(Rec);
    if (FActive && FOnFilterRecord.Assigned())
        if (TCustomMemTableVz* t = MemTable()) {
            // A handler that freed the table (the filters with it) ends the test as Abort does.
            TDataSet::TAlive alive(t);
            FOnFilterRecord(t, accept);
            if (!alive) Abort();
        }
    return accept;
}

int TMemTableFiltersVz::IndexOfFilter(TMemTableFilterItemVz* Item) const {
    for (int i = 0; i < Count(); ++i)
        if (GetFilterItem(i) == Item) return i;
    return -1;
}

bool TMemTableFiltersVz::HasTextActiveFilter() const {
    for (TMemTableFilterItemVz* i : FActiveItems)
        if (!i->Filter().isEmpty()) return true;
    return false;
}

bool TMemTableFiltersVz::HasEventActiveFilter() const {
    for (TMemTableFilterItemVz* i : FActiveItems)
        if (i->OnFilterRecord().Assigned()) return true;
    return false;
}

bool TMemTableFiltersVz::IsCurRecordInFilter(TMemoryRecordVz* Rec) {
    for (TMemTableFilterItemVz* i : FActiveItems)
        if (!i->IsCurRecordInFilter(Rec)) return false;
    return true;
}

void TMemTableFiltersVz::RecreateFilterExpr() {
    for (int i = 0; i < Count(); ++i) GetFilterItem(i)->RecreateFilterExpr();
}

void TMemTableFiltersVz::Assign(TPersistent* Source) {
    // Every text is read before the items go: once they were cleared, a text that fails would
    // leave only the part taken over so far in force.
    if (auto* src = dynamic_cast<TMemTableFiltersVz*>(Source); src && src != this)
        for (int i = 0; i < src->Count(); ++i)
            if (TMemTableFilterItemVz* f = src->GetFilterItem(i); f->Active())
                TMemTableFilterItemVz::CheckFilterText(FMemTable, f->Filter());
    TCollection::Assign(Source);
}

void TMemTableFiltersVz::Update(TCollectionItem* Item) {
    TCollection::Update(Item);
    const bool hadActive = !FActiveItems.empty();
    std::vector<TMemTableFilterItemVz*> active;
    for (int i = 0; i < Count(); ++i) {
        TMemTableFilterItemVz* f = GetFilterItem(i);
        f->RecreateFilterExpr();
        if (f->Filtered()) active.push_back(f);
    }
    FActiveItems = std::move(active);
    if (!Item && !hadActive && FActiveItems.empty()) return;
    if (FMemTable && FMemTable->Active() && !FMemTable->ComponentState().Contains(csDestroying)) {
        FMemTable->CheckBrowseMode();
        FMemTable->RefreshFilteredView();
    }
    if (OnChanged.Assigned()) OnChanged(this);
}

TPersistent* TMemTableFiltersVz::GetOwner() { return FMemTable; }

TMemTableFilterItemVz* TCustomMemTableVz::AddFilter(const String& FilterText, const TFilterRecordEvent& FilterProc) {
    TMemTableFilterItemVz::CheckFilterText(this, FilterText);
    FExtraFilters->BeginUpdate();
    auto* item = static_cast<TMemTableFilterItemVz*>(FExtraFilters->Add());
    item->SetFilter(FilterText);
    item->SetOnFilterRecord(FilterProc);
    item->SetActive(true);
    FExtraFilters->EndUpdate();
    return item;
}

bool TCustomMemTableVz::UpdateFilter(TMemTableFilterItemVz* Item, const String& FilterText,
                                     const TFilterRecordEvent& FilterProc) {
    if (FExtraFilters->IndexOfFilter(Item) < 0) return false;
    if (Item->Filter() != FilterText) {
        if (Item->Active()) TMemTableFilterItemVz::CheckFilterText(this, FilterText);
        FExtraFilters->BeginUpdate();
        Item->SetFilter(FilterText);
        Item->SetOnFilterRecord(FilterProc);
        FExtraFilters->EndUpdate();
    } else if (Item->OnFilterRecord() == FilterProc) {
        Item->FilterProcChanged();
    } else {
        Item->SetOnFilterRecord(FilterProc);
    }
    return true;
}

bool TCustomMemTableVz::DeleteFilter(TMemTableFilterItemVz* Item) {
    const int i = FExtraFilters->IndexOfFilter(Item);
    if (i < 0) return false;
    FExtraFilters->Delete(i);
    return true;
}

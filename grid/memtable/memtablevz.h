// The in-memory dataset: a TDataSet whose records live in a record store (TMemTableDataVz) and are
// seen through one records view (TRecordsViewVz) that filters and sorts them.
//
// Record buffers are handles into a pool of TMTRecBuf objects (handle = pool index + 1). A buffer
// filled from a stored record reads through to it (UseMemRec) until the first write of a data
// field copies the values, so browsing costs no copy per row. A bookmark is the stored record
// with its stamp plus hints (its row in the view and in the view's sorted list, its view item);
// the record and its stamp are the identity (a freed record's memory serves later records, the
// stamp never) and the hints make GotoBookmark O(1) while they hold.
//
// Grids read any row without moving the cursor through instant reads (InstantReadEnter/Leave)
// and hear of single-row changes through view events sent to the registered receivers.
#pragma once

#include "grid/memtable/datadrivervz.h"
#include "grid/memtable/memtabledatavz.h"
#include "grid/memtable/mtexprparservz.h"
#include "grid/core/bmlistvz.h"
#include "grid/core/datalinkvz.h"
#include "platform/db/db.h"
#include "platform/rtl/collections.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TRecordsViewVz;
class TRecordsViewOrderByList;
class TMemRecViewVz;
class TBaseTreeNodeVz;
class TMTIndexVz;
class TMTIndexesVz;
class TCustomMemTableVz;
class TBMListVz;
class TOrderByItemVz;
class TParams;

enum TMemTableOptionVz { mtoPersistentStructVz, mtoTextFieldsCaseInsensitive };
using TMemTableOptionsVz = TSet<TMemTableOptionVz>;
enum TMasterDetailSideVz { mdsOnSelfVz, mdsOnProviderVz, mdsOnSelfAfterProviderVz };
enum TMTViewEventTypeVz { mtRowInsertedVz, mtRowChangedVz, mtRowDeletedVz, mtRowMovedVz, mtViewDataChangedVz };
enum TLoadMode { lmCopy, lmAppend, lmCopyStructureOnly };
enum TMemTableLoadOptionVz { tloUseCachedUpdatesVz, tloDisregardFilterVz, tloOpenOnLoad };
using TMemTableLoadOptionsVz = TSet<TMemTableLoadOptionVz>;
enum TDfmStreamFormatVz { dfmBinaryVz, dfmTextVz };
enum TAggrFunctionVz { agfSumVz, agfCountVz, agfAvg, agfMin, agfMax };
using TAggrFunctionsVz = TSet<TAggrFunctionVz>;
// Sum, count, average, minimum, maximum.
using TAggrResultsVz = std::array<Variant, 5>;

using TMemTableChangeFieldValueEventVz = TEvent<void(TCustomMemTableVz* MemTable, TField* Field, Variant& Value)>;

// A receiver of the dataset's view events (a grid): one call per change of the rows.
class IMTEventReceiverVz {
public:
    virtual ~IMTEventReceiverVz();
    virtual void MTViewDataEvent(int RowNum, TMTViewEventTypeVz Event, int OldRowNum) = 0;
};

// The bookmark bytes.
struct TBookmarkDataVz {
    TMemoryRecordVz* MemRec = nullptr;
    Integer RecViewIndex = -1;
    Integer InSortedListIndex = -1;
    // The number of the view's item of the record: found again at once when the row moved (it
    // is checked against MemRec, which is never read through).
    unsigned ItemId = 0;
    // How many records the store had freed (TRecordsListVz::FreedCount) when Stamp was read:
    // while none has gone since, the record at MemRec is the bookmark's own and is not read.
    unsigned FreedSeen = 0;
    // Where that item was: only prefetched while the item is checked, never read through.
    const void* ItemHint = nullptr;
    // The record's stamp (TMemoryRecordVz::Stamp), read only once the record is known to be
    // live: a record since made at the same address has another. 0 in a buffer until a
    // bookmark is taken of it.
    std::uint64_t Stamp = 0;
};

// One pooled record buffer.
class TMTRecBuf : public TObject {
    SDELKA_CLASS(TMTRecBuf, TObject)
public:
    ~TMTRecBuf() override;
    TMTRecBuf() = default;
    bool InUse = false;
    TBookmarkDataVz BookmarkData;
    TBookmarkFlag BookmarkFlag = bfCurrent;
    int RecordStatus = -2;
    int RecordNumber = -2;
    bool NewTreeNodeExpanded = false;
    bool NewTreeNodeHasChildren = false;
    TMemRecViewVz* RecView = nullptr;
    TMemoryRecordVz* MemRec = nullptr;
    std::vector<Variant> Values;  // by the dataset field's Index
    bool UseMemRec = false;
    bool NeedUpdateCalcFields = false;

    int ValueCount() const { return static_cast<int>(Values.size()); }
    void SetLength(int Len);
    void Clear();
};

using TMTTreeNodeExpandingEventVz = TEvent<void(TObject* Sender, int RecNo, bool& AllowExpansion)>;
using TRecordsViewTreeNodeExpandingEventVz = TEvent<void(TObject* Sender, TMemRecViewVz* Node, bool& AllowExpansion)>;
using TRecordsViewTreeNodeExpandedEventVz = TEvent<void(TObject* Sender, TMemRecViewVz* Node)>;
// Asked before a tree-mode move: False refuses it.
using TRecordsViewCheckMoveNodeEventVz =
    TEvent<bool(TObject* Sender, TMemRecViewVz* SourceNode, TMemRecViewVz* AppointedParent, int AppointedIndex)>;

// Tree-mode settings of the dataset, kept in its records view.
class TMemTableTreeListVz : public TPersistent {
    SDELKA_CLASS(TMemTableTreeListVz, TPersistent)
public:
    ~TMemTableTreeListVz() override;
    explicit TMemTableTreeListVz(TCustomMemTableVz* AMemTable) : FMemTable(AMemTable) {}
    static void Published(TPublished<TMemTableTreeListVz>& P);

    bool Active() const;
    void SetActive(bool Value);
    const String& KeyFieldName() const;
    void SetKeyFieldName(const String& Value);
    const String& RefParentFieldName() const;
    void SetRefParentFieldName(const String& Value);
    bool DefaultNodeExpanded() const;
    void SetDefaultNodeExpanded(bool Value);
    bool DefaultNodeHasChildren() const;
    void SetDefaultNodeHasChildren(bool Value);
    bool FullBuildCheck() const;
    void SetFullBuildCheck(bool Value);
    bool FilterNodeIfParentVisible() const;
    void SetFilterNodeIfParentVisible(bool Value);
    void FullExpand();
    void FullCollapse();
    // Finds a record in the whole tree (collapsed branches too), expands its ancestors and moves
    // the dataset to it.
    bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options);

private:
    friend class TCustomMemTableVz;
    TCustomMemTableVz* FMemTable;  // owner
    // Active as read from a stream while the dataset loads (the tree is made once it has loaded).
    bool FStreamedActive = false;
};

// ---- extra filters ------------------------------------------------------------------------------
// Filters beside Filter/OnFilterRecord (the grid's column filters): an item is in force while it
// is active and has a text or an event; a record is shown when every item in force accepts it.
class TMemTableFiltersVz;
class TMemTableFilterItemVz : public TCollectionItem {
    SDELKA_CLASS(TMemTableFilterItemVz, TCollectionItem)
protected:
    explicit TMemTableFilterItemVz(TCollection* Collection);
    ~TMemTableFilterItemVz() override;

public:
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    const String& Filter() const { return FFilter; }
    void SetFilter(const String& Value);
    const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
    void SetOnFilterRecord(const TFilterRecordEvent& Value);
    // Active with a text or an event.
    bool Filtered() const { return FActive && (!FFilter.isEmpty() || FOnFilterRecord.Assigned()); }
    TMemTableFiltersVz* MemTableFilters() const;
    // The event was changed in place: the records are tested again.
    void FilterProcChanged();
    bool IsCurRecordInFilter(TMemoryRecordVz* Rec);
    void RecreateFilterExpr();
    // Takes the activity, the text and the event of another filter item (the records are tested
    // again once); a text in force that the open table cannot read raises and changes nothing.
    void Assign(TPersistent* Source) override;

private:
    friend class TCustomMemTableVz;
    friend class TMemTableFiltersVz;
    TCustomMemTableVz* MemTable() const;
    // Raises when Text would be read (by an open table) and does not read.
    static void CheckFilterText(TCustomMemTableVz* Table, const String& Text);
    TOwned<TDataSetExprParserVz> FFilterExpr;
    bool FActive = false;
    String FFilter;
    TFilterRecordEvent FOnFilterRecord;
};

class TMemTableFiltersVz : public TCollection {
    SDELKA_CLASS(TMemTableFiltersVz, TCollection)
protected:
    explicit TMemTableFiltersVz(TCustomMemTableVz* AMemTable)
        : TCollection(TMemTableFilterItemVz::StaticClass()), FMemTable(AMemTable) {}
    ~TMemTableFiltersVz() override = default;

public:
    TCustomMemTableVz* MemTable() const { return FMemTable; }
    TMemTableFilterItemVz* GetFilterItem(int Index) const { return ItemsAs<TMemTableFilterItemVz>(Index); }
    // Assigns Item into the item at Index.
    void SetFilterItem(int Index, TMemTableFilterItemVz* Item) { GetFilterItem(Index)->Assign(Item); }
    // The items in force (active, with a text or an event), in collection order.
    TMemTableFilterItemVz* GetActiveFilterItem(int Index) const { return FActiveItems.at(static_cast<size_t>(Index)); }
    int ActiveFilterCount() const { return static_cast<int>(FActiveItems.size()); }
    int IndexOfFilter(TMemTableFilterItemVz* Item) const;
    bool HasTextActiveFilter() const;
    bool HasEventActiveFilter() const;
    bool IsCurRecordInFilter(TMemoryRecordVz* Rec);
    // Every item reads its text again (or lets it go while the table is closed).
    void RecreateFilterExpr();
    // Takes the items of another filter collection; a text in force there that this open table
    // cannot read raises before anything changes.
    void Assign(TPersistent* Source) override;
    void Update(TCollectionItem* Item) override;
    TPersistent* GetOwner() override;
    // Told after every change of the items, once the table shows the rows they leave.
    TNotifyEvent OnChanged;

private:
    friend class TCustomMemTableVz;
    TCustomMemTableVz* FMemTable;  // owner
    std::vector<TMemTableFilterItemVz*> FActiveItems;
};

// A list of values kept in ascending order by CompareVarValuesVz (the master values whose detail
// records were already read from the provider).
class TSortedVarItemVz : public TObject {
    SDELKA_CLASS(TSortedVarItemVz, TObject)
public:
    ~TSortedVarItemVz() override;
    TSortedVarItemVz() = default;
    explicit TSortedVarItemVz(const Variant& AValue) : Value(AValue) {}
    Variant Value;
};

class TSortedVarlistVz : public TObjectListVz {
    SDELKA_CLASS(TSortedVarlistVz, TObjectListVz)
protected:
    TSortedVarlistVz() : TObjectListVz(true) {}
    ~TSortedVarlistVz() override;

public:
    TSortedVarItemVz* Items(int Index) const { return static_cast<TSortedVarItemVz*>(TObjectListVz::Items(Index)); }
    // Binary search: True when found (Index: the first equal item), else Index is where the
    // value would go. Values that do not compare raise.
    bool FindKeyValueIndex(const Variant& Value, int& Index) const;
    // Insert at the sorted place (the index given to Insert is not used); the list owns the item.
    int Add(TSortedVarItemVz* Item);
    int Insert(int Index, TSortedVarItemVz* Item);
};

// A value list is a framework object: the pointer frees it through Free.
struct TFieldValueListDeleterVz {
    void operator()(IMemTableDataFieldValueListVz* P) const;
};
using TFieldValueListPtrVz = std::unique_ptr<IMemTableDataFieldValueListVz, TFieldValueListDeleterVz>;

class TMemTableFilterItemVz;

// How grids, lookups and grouping read an in-memory dataset beside the dataset protocol:
// instant reads of any row, read-ahead, tree nodes, record moving, range aggregates, value
// lists and view-event receivers. The Boolean tree queries answer False without a current row.
class IMemTableVz {
public:
    virtual int FetchRecords(int Count) = 0;
    virtual int GetInstantReadCurRow() = 0;
    virtual bool GetReservedFlagA() = 0;
    virtual bool GetTreeNodeExpanded() = 0;
    virtual bool GetTreeNodeHasVisibleChildren() = 0;
    virtual int GetTreeNodeLevel() = 0;
    virtual int GetPriorRowTreeNodeLevel() = 0;
    virtual int GetNextRowTreeNodeLevel() = 0;
    virtual TMemoryRecordVz* GetRec() = 0;
    virtual int InstantReadIndexOfBookmark(const TBookmark& Bookmark) = 0;
    virtual int InstantReadRowCount() = 0;
    virtual int InstantReadViewRow() = 0;
    virtual bool GetReservedFlagB() = 0;
    virtual bool GetViewAsTreeList() const = 0;
    virtual TMemTableFilterItemVz* AddFilter(const String& FilterText, const TFilterRecordEvent& FilterProc) = 0;
    virtual bool UpdateFilter(TMemTableFilterItemVz* Item, const String& FilterText, const TFilterRecordEvent& FilterProc) = 0;
    virtual bool DeleteFilter(TMemTableFilterItemVz* Item) = 0;
    virtual bool AncestorHasNextSibling(int Level) = 0;
    virtual bool AncestorHasPriorSibling(int Level) = 0;
    virtual bool GotoRec(TMemoryRecordVz* Rec) = 0;
    virtual int SetRowTreeNodeExpanded(int RowNum, bool Expanded) = 0;
    virtual TFieldValueListPtrVz GetFieldValueList(const String& FieldName) = 0;
    virtual bool MoveRecords(TBMListVz* BookmarkList, int ToRecNo, int TreeLevel, bool CheckOnly) = 0;
    virtual String GetLikeWildcardOneChar() = 0;
    virtual String GetLikeWildcardAnyChars() = 0;
    virtual bool BookmarkInVisibleView(const TBookmark& Bookmark) = 0;
    virtual void GetAggregatedValuesForRange(const TBookmark& FromBM, const TBookmark& ToBM, const String& FieldName,
                                             TAggrResultsVz& Results, TAggrFunctionsVz Functions) = 0;
    virtual void MTDisableControls() = 0;
    virtual void MTEnableControls(bool ForceUpdateState) = 0;
    // A read entered ends with its leave call, also when the table was closed in between (closing
    // ends the reads, and their leave calls still come).
    virtual void InstantReadEnter(int RowNum) = 0;
    virtual void InstantReadLeave() = 0;
    virtual void RegisterEventReceiver(TComponent* Receiver) = 0;
    virtual int UnregisterEventReceiver(TComponent* Receiver) = 0;
    virtual void SetFilterAborted() = 0;

protected:
    virtual ~IMemTableVz();
};

// A field whose value is an object reference (the store's object-reference fields, of the
// unknown type). Value reads and writes the object through its dataset; the Variant form keeps the
// reference as an object Variant. Without a dataset the field raises "Field '%s' has no dataset".
class TRefObjectField : public TField {
    SDELKA_CLASS(TRefObjectField, TField)
protected:
    explicit TRefObjectField(TComponent* AOwner);
    ~TRefObjectField() override = default;

public:
    TObject* Value() const;
    void SetValue(TObject* Value);
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& Value) override;
    String AsString() const override;
    Variant NativeValue(const Variant& Value) const override { return Value; }
};

// The stream the in-memory table gives over one of its blob fields: reading sees the field's value
// for the current record as the table reads it (OnGetFieldValue included); a stream that was
// written stores its bytes in the field when it is freed. Writing needs an editable field and the
// table in edit or insert state.
class TMemBlobStreamVz : public TBlobStream {
    SDELKA_CLASS(TMemBlobStreamVz, TBlobStream)
public:
    TMemBlobStreamVz(TBlobField* Field, TBlobStreamMode Mode);
    ~TMemBlobStreamVz() override;
    // The field's number less one: its place among the table's fields.
    int FieldNo() const { return FFieldNo; }

private:
    int FFieldNo = -1;
};

class TCustomMemTableVz : public TDataSet, public IMemTableVz, public IBatchDeleteVz {
    SDELKA_CLASS(TCustomMemTableVz, TDataSet)
protected:
    explicit TCustomMemTableVz(TComponent* AOwner);
    ~TCustomMemTableVz() override;

public:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    // Opening also sets up the aggregates of the aggregate fields.
    void SetActive(bool Value) override;

    // ---- structure
    void CreateDataSet();
    void DestroyTable();
    void EmptyTable();
    // Refuses (a database error) what would free or hide records while a sort reads their
    // calculated values.
    void CheckNotSorting();
    void CopyStructure(TDataSet* Source);
    // The store the dataset shows: its own, or ExternalMemData's.
    TMemTableDataVz* MemTableData() const {
        return FExternalMemData ? FExternalMemData->FInternMemTableData.get() : FInternMemTableData.get();
    }
    // Shows the records of another dataset's store (nullptr: its own again); the dataset closes
    // and reopens around the change. Refused for the dataset itself and while a data driver is
    // attached; the other dataset's freeing detaches it.
    TCustomMemTableVz* ExternalMemData() const { return FExternalMemData; }
    void SetExternalMemData(TCustomMemTableVz* Value);
    // Index definitions: made into the store's indexes (CreateIndexesFromDefs) on open and by
    // CreateDataSet.
    TIndexDefs* IndexDefs();
    void SetIndexDefs(TIndexDefs* Value);
    virtual void CreateIndexesFromDefs();
    TRecordsViewVz* RecordsView() const { return FRecordsView.get(); }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    TMemTableOptionsVz Options() const { return FOptions; }
    void SetOptions(TMemTableOptionsVz Value);
    bool FetchAllOnOpen() const { return FFetchAllOnOpen; }
    void SetFetchAllOnOpen(bool Value) { FFetchAllOnOpen = Value; }
    // The aggregates of the records view are computed (off at creation).
    bool AggregatesActive() const;
    void SetAggregatesActive(bool Value);

    // ---- positions
    bool IsSequenced() override { return true; }
    TMemoryRecordVz* Rec();
    TMemRecViewVz* RecView();

    // ---- bookmarks
    TBookmark GetBookmark() override;
    // A bookmark of a record the view shows: one a filter hides, or in a collapsed branch of the
    // tree, is not valid, as GotoBookmark refuses it.
    bool BookmarkValid(const TBookmark& Bookmark) override;
    bool UniBookmarkValid(const TBookmark& Bookmark) { return BookmarkValid(Bookmark); }
    bool BookmarkStrValid(const TBookmarkStr& Bookmark) { return BookmarkValid(Bookmark); }
    int CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) override;
    TBookmark RecToBookmark(TMemoryRecordVz* Rec) const;
    TMemoryRecordVz* BookmarkToRec(const TBookmark& Bookmark) const;
    int BookmarkToRecNo(const TBookmark& Bookmark);
    int UniBookmarkToRecNo(const TBookmark& Bookmark) { return BookmarkToRecNo(Bookmark); }
    int BookmarkStrToRecNo(const TBookmarkStr& Bookmark) { return BookmarkToRecNo(Bookmark); }
    // The next row of the view (FindFirst, FindNext, FindPrior, FindLast) that the Filter text and
    // OnFilterRecord accept, whether or not the table is filtered; the cursor moves to it.
    bool FindRecord(bool Restart, bool GoForward) override;
    bool BookmarkInVisibleView(const TBookmark& Bookmark) override;
    int InstantReadIndexOfBookmark(const TBookmark& Bookmark) override;
    bool GotoRec(TMemoryRecordVz* Rec) override;

    // ---- filters, search and sort
    void SetFiltered(bool Value) override;
    void SetOnFilterRecord(const TFilterRecordEvent& Value) override;
    void SetFilterOptions(TFilterOptions Value) override;
    bool Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) override;
    Variant Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) override;
    Variant LookupAll(const String& KeyFields, const Variant& KeyValues, const String& ResultFields);
    // The view row of the first match from StartRecIndex on, or -1. *Item, when asked for, is the
    // row's view item when the search read it (nullptr otherwise).
    int FindRec(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options, int StartRecIndex,
                bool TryUseIndex, TMemRecViewVz** Item = nullptr);
    const String& SortOrder() const { return FSortOrder; }
    void SetSortOrder(const String& Value);
    // Gives the records view the maintained order (SortOrder); an unknown name raises and the view
    // keeps its order.
    virtual void ApplySortOrderToView();
    // Reorders the store once by the text (the new physical order).
    void SortByFields(const String& SortText) { SortByFieldsText(SortText); }
    virtual void SortByFieldsText(const String& SortText);
    // The sort list of a text: fields by name, each ASC or DESC, separated by ";" or ","; texts
    // compare without case under mtoTextFieldsCaseInsensitive. An unknown name raises.
    TOwned<TRecordsViewOrderByList> ParseSortOrder(const String& Text);
    // Reorders the store once by values Proc computes: for every record (read through an
    // instant read) Proc(Value, i) gives the value of the i-th key, one key per direction
    // (True: descending); texts compare without case under mtoTextFieldsCaseInsensitive.
    using TGetOrderVarValueProcVz = std::function<void(Variant& VarValue, int Index)>;
    void SortWithExternalProc(const std::vector<bool>& DescDirections, const TGetOrderVarValueProcVz& Proc);
    virtual int CompareRecords(TMemoryRecordVz* Rec1, TMemoryRecordVz* Rec2, TObject* ParamSort);
    // Two nodes of the view's tree in the order of ParamSort: CompareRecords of their records.
    virtual int CompareTreeNodes(TBaseTreeNodeVz* Node1, TBaseTreeNodeVz* Node2, TObject* ParamSort);
    // The value a record sorts by for an item whose field is not stored (a calculated or lookup
    // field): read through an instant read of the record.
    Variant SortValue(TMemoryRecordVz* Rec, const TOrderByItemVz* Item);
    virtual void RefreshFilteredView();
    // After a filter change: the cursor to the first row, by a move (scroll events included).
    void MoveToFirstAfterFilter();
    TMemTableFiltersVz* ExtraFilters() const { return FExtraFilters.get(); }
    // Takes copies of the items of another collection (another table's, say) in place of its own.
    void SetExtraFilters(TMemTableFiltersVz* Value) { FExtraFilters->Assign(Value); }
    // Adds an active filter item with the text and the event; the item stays the collection's.
    TMemTableFilterItemVz* AddFilter(const String& FilterText, const TFilterRecordEvent& FilterProc) override;
    bool UpdateFilter(TMemTableFilterItemVz* Item, const String& FilterText, const TFilterRecordEvent& FilterProc) override;
    bool DeleteFilter(TMemTableFilterItemVz* Item) override;
    bool IsRecordAccepted(TMemoryRecordVz* Rec, TMemRecViewVz* ViewItem);
    // Whether a stored record meets an expression read over this table's fields; a calculated
    // or lookup field in it reads the record's own value (not the current record's).
    bool RecordMeetsExpr(TDataSetExprParserVz* Expr, TMemoryRecordVz* Rec);
    // A field's value for a stored record read as a filter reads it, the record shown with its
    // calculated values (an aggregate folding a calculated or lookup field over the view). False
    // when the table is closed, has no calculated field or does not know the field: the caller
    // reads the value itself.
    bool RecordFieldValue(TMemoryRecordVz* Rec, const String& FieldName, Variant& Value);
    // A TMemBlobStreamVz over the field, which must be a blob field.
    TStream* CreateBlobStream(TField* Field, TBlobStreamMode Mode) override;
    // IsRecordAccepted over many records at once, where only texts decide (the filter text and
    // the extra filters' texts; no event, no record buffer, no master-detail filter): the records
    // view's OnFilterRecords.
    TRecordsTestVz AcceptRecords(TMemoryRecordVz* const* Recs, int Count, unsigned char* Passes);

    // ---- editing, cached updates, driver
    bool CachedUpdates() const;
    void SetCachedUpdates(bool Value);
    virtual int ApplyUpdates(int MaxErrors);
    virtual int ApplyUpdatesToDriver(TMemTableDataVz* AMemTableData, int MaxErrors);
    void CancelUpdates();
    void MergeChangeLog();
    bool HasCachedChanges() const;
    void RevertRecord();
    void RefreshRecord();
    TUpdateStatus UpdateStatus() override;
    TUpdateErrorVz* UpdateError();
    TUpdateStatusSet StatusFilter() const;
    void SetStatusFilter(TUpdateStatusSet Value);
    // ---- master-detail: the view shows the records whose DetailFields equal the master's
    // current MasterFields (all records stay in the store); a new record takes the master's values.
    TDataSource* MasterSource() const;
    void SetMasterSource(TDataSource* Value);
    const String& MasterFields() const;
    void SetMasterFields(const String& Value);
    const String& DetailFields() const { return FDetailFields; }
    void SetDetailFields(const String& Value);
    // mdsOnSelfVz: the view shows the store's records that match the master. mdsOnProviderVz:
    // the driver reads the master's details alone (its reader's parameters from the master's
    // fields of the same names) and the dataset reopens when they change. mdsOnSelfAfterProviderVz:
    // each new master's details are read once and added to the store, which is then filtered.
    TMasterDetailSideVz MasterDetailSide() const { return FMasterDetailSide; }
    void SetMasterDetailSide(TMasterDetailSideVz Value);
    bool DetailMode() const { return FDetailMode; }
    TDataSource* DataSource() const override { return MasterSource(); }
    TDataDriverVz* DataDriver() const { return FDataDriver; }
    // One driver serves one dataset: a driver another dataset consumes leaves that one first.
    // Refused while ExternalMemData is set.
    void SetDataDriver(TDataDriverVz* Value);
    // The driver's structure settings changed: the property-change data event.
    void DriverStructChanged();
    // Set whenever the field definitions change; kept for the form stream.
    bool StoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool Value) { FStoreDefs = Value; }
    // Parameters kept with the table for its users; the setter assigns them as a whole.
    TParams* Params() const { return FParams.get(); }
    void SetParams(TParams* Value);
    // The store's structure changed under the open table (restructured, or made again by the
    // table whose store this one shows): the table closes and, when the structure has fields,
    // opens again over the store as it is, the driver set aside meanwhile so that it reads nothing.
    void StructChanged();
    int FetchRecords(int Count) override;
    // The table's parameters are its own: there is nothing to fetch for them.
    void FetchParams() {}
    int FetchFromDriver(int Count);
    TAutoIncrementVz* AutoIncrement() const;

    // ---- loading, copying, saving
    int LoadFromDataSet(TDataSet* Source, int RecordCount, TLoadMode Mode, bool UseCachedUpdates);
    int LoadFromMemTableVz(TCustomMemTableVz* Source, int RecordCount, TLoadMode Mode, TMemTableLoadOptionsVz Options);
    int SaveToDataSet(TDataSet* Dest, int RecordCount);
    void SaveToStream(TStream* Stream, TDfmStreamFormatVz Format = dfmBinaryVz);
    // Reads the stream into a store of its own first: a stream that fails, or a store the table
    // cannot take (no fields; records its indexes or index definitions refuse), leaves the table
    // as it was.
    void LoadFromStream(TStream* Stream);
    void SaveToFile(const String& FileName, TDfmStreamFormatVz Format = dfmBinaryVz);
    void LoadFromFile(const String& FileName);
private:
    // Raises when the table could not take a store read from a stream (see LoadFromStream); Built
    // receives the indexes it built over the loaded records to find out.
    void CheckStoreFitsTable(TMemTableDataVz* Loaded, std::vector<TOwned<TMTIndexVz>>& Built);
    // CreateIndexesFromDefs, an index whose entries Built holds taking them instead of being built.
    void MakeIndexesFromDefs(std::vector<TOwned<TMTIndexVz>>* Built);
public:

    // ---- the grid's side (IMemTableVz: instant reads, view events)
    bool GetReservedFlagA() override { return false; }
    bool GetReservedFlagB() override { return true; }
    bool GetTreeNodeExpanded() override { return TreeNodeExpanded(); }
    bool GetTreeNodeHasVisibleChildren() override { return TreeNodeHasVisibleChildren(); }
    int GetTreeNodeLevel() override { return TreeNodeLevel(); }
    TMemoryRecordVz* GetRec() override { return Rec(); }
    String GetLikeWildcardOneChar() override { return u"_"_S; }
    String GetLikeWildcardAnyChars() override { return u"%"_S; }
    // The view stops filtering (a long filter pass given up).
    void SetFilterAborted() override;
    int GetInstantReadCurRow() override;
    // The row the grid counts for the current record (the row being inserted while one is).
    int InstantReadCurRow() { return GetInstantReadCurRow(); }
    void InstantReadEnter(int RowNum) override;
    // The internal entry forms: a stored record with its view item (or none) and a row number.
    // A calculation that raises leaves the read, unless KeepOnRaise (the caller reads what the
    // calculation left, then leaves it).
    void InstantReadEnter(TMemoryRecordVz* Rec, TMemRecViewVz* Item, int RowNum, bool KeepOnRaise = false);
    void InstantReadLeave() override;
    int InstantReadViewRow() override;
    int InstantReadRowCount() override;
    bool InstantReadMode() const { return !FInstantBuffers.empty(); }
    void RegisterEventReceiver(TComponent* Receiver) override;
    int UnregisterEventReceiver(TComponent* Receiver) override;
    void MTDisableControls() override { DisableControls(); }
    void MTEnableControls(bool ForceUpdateState) override;
    virtual void MTViewDataEvent(int RowNum, TMTViewEventTypeVz Event, int OldRowNum);
    void BeginViewUpdate() { ++FRecordsViewUpdating; }
    void EndViewUpdate(bool Resync);
    // The window read again outside a view update catches up any view change noted before it.
    void Resync(TResyncMode Mode) override;

    // ---- tree mode
    TMemTableTreeListVz* TreeList() const { return FTreeList.get(); }
    bool GetViewAsTreeList() const override;
    TMemRecViewVz* TreeNode();
    int TreeNodeLevel();
    bool TreeNodeExpanded();
    void SetTreeNodeExpanded(bool Value);
    bool TreeNodeHasChildren();
    bool TreeNodeHasVisibleChildren();
    // A record not yet in the tree keeps the wish in its buffer.
    void SetTreeNodeHasVisibleChildren(bool Value);
    int TreeNodeChildCount();
    int GetPriorRowTreeNodeLevel() override;
    int GetNextRowTreeNodeLevel() override;
    bool AncestorHasNextSibling(int Level) override;
    bool AncestorHasPriorSibling(int Level) override;
    // Expands or collapses the node of a row; when that hides the current record, the row + 1 of
    // its nearest shown ancestor, else -1.
    int SetRowTreeNodeExpanded(int RowNum, bool Expanded) override;
    // Before a collapsed node expands (the node's record is what the fields show: the current
    // record, or an instant read of the node's row) and after; OnRecordsViewTreeNodeExpanding
    // is asked first, with the node itself.
    TMTTreeNodeExpandingEventVz OnTreeNodeExpanding;
    TRecordsViewTreeNodeExpandingEventVz OnRecordsViewTreeNodeExpanding;
    TRecordsViewTreeNodeExpandedEventVz OnRecordsViewTreeNodeExpanded;
    TRecordsViewCheckMoveNodeEventVz OnRecordsViewCheckMoveNode;

    // ---- record moving, range aggregates, value lists
    // Moves the row FromIndex to the row ToIndex (0-based). In tree mode the row goes to level
    // TreeLevel beside or under the rows around the gap: its parent field changes and, beside a
    // node, its place in the store follows that node. False when OnRecordsViewCheckMoveNode
    // refuses or the new parent would make the node its own ancestor (CheckOnly: only asks).
    bool MoveRecord(int FromIndex, int ToIndex, int TreeLevel, bool CheckOnly);
    bool MoveRecords(TBMListVz* BookmarkList, int ToRecNo, int TreeLevel, bool CheckOnly) override;
    void GetAggregatedValuesForRange(const TBookmark& FromBM, const TBookmark& ToBM, const String& FieldName,
                                     TAggrResultsVz& Results, TAggrFunctionsVz Functions) override;
    // The distinct values of a field as texts (the column filter drop-downs); nullptr for a field
    // the dataset does not have.
    TFieldValueListPtrVz GetFieldValueList(const String& FieldName) override;

    // ---- field values
    bool GetFieldData(TField* Field, Variant& Value) override;
    // A stored integer of the field's own kind read in place (browsing, no value handler).
    TFieldIntRead GetFieldInt(TField* Field) override;
    // GetFieldInt's read of a value its record does not keep in place as the field's integer.
    [[gnu::noinline]] static TFieldIntRead GetRecordInt(TMemoryRecordVz* Rec, int FieldIndex, TFieldType Type);
    // The value of an aggregate field's aggregate (Null while aggregates are off or no row is shown).
    Variant GetAggregateValue(TField* Field) override;
    // The aggregate of the field takes the field's definition and is recalculated.
    void ResetAggField(TField* Field) override;
    void SetFieldData(TField* Field, const Variant& Value) override;
    // A BCD value fits the field's precision and keeps its decimals (else "BCD overflow"); an
    // FMT-BCD value is brought to the field's precision and scale.
    virtual void CheckFieldDataVarValue(TField* Field, Variant& Value);
    // The object a field's value references (after OnGetFieldValue); nil and false for Null or
    // no current buffer.
    virtual bool GetFieldDataAsObject(TField* Field, TObject*& Value);
    // The text a field shows: its own text event's when it has one; a text or memo field's whole
    // value as it is (no display format, empty for Null); any other field's display text.
    String GetFieldDisplayText(TField* Field);
    // Stores an object reference as the field's value (nil stores Null): the edit-state check,
    // OnSetFieldValue and the field-change event as for any write, without the field's validation.
    virtual void SetFieldDataAsObject(TField* Field, TObject* Value);
    // TRefObjectField for the unknown type (the store's object-reference fields).
    TClass GetFieldClass(TFieldType FieldType) const override;
    TMemTableChangeFieldValueEventVz OnGetFieldValue;
    TMemTableChangeFieldValueEventVz OnSetFieldValue;

    [[gnu::always_inline]] TMTRecBuf* GetRecBuf(TRecordBuffer Handle) const {
        // Handles from 1 on name the pool's slots; 0 (and anything past the pool) none.
        const size_t slot = static_cast<size_t>(Handle) - 1;
        return slot < FRecordCache.size() ? FRecordCache[slot] : nullptr;
    }
    virtual bool GetActiveRecBuf(TMTRecBuf*& Buf, bool IgnoreInstantRead = false);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // Component streams: the store goes in as the table's child (structure and records without a
    // driver, the structure alone with a driver and a kept structure, nothing for another table's
    // store), and is read back into the table's own store; a table written active opens, in tree
    // mode when it was, once the stream has been read.
    void GetChildren(const TGetChildProc& Proc, TComponent* Root) override;
    void ReadState(TReader* Reader) override;
    void Loaded() override;
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& Buffer) override;
    TGetResult GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) override;
    void GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) override;
    void SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) override;
    void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalHandleException() override;
    void InternalGotoBookmark(const TBookmark& Bookmark) override;
    void InternalSetToRecord(TRecordBuffer Buffer) override;
    void InternalInitRecord(TRecordBuffer Buffer) override;
    void InternalAddRecord(TRecordBuffer Buffer, bool Append) override;
    void InternalDelete() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalEdit() override;
    void InternalInsert() override;
    void InternalRefresh() override;
    bool IsCursorOpen() const override { return FActive; }
    int GetRecordCount() override;
    int GetRecNo() override;
    void SetRecNoValue(int Value) override;
    bool GetCanModify() override { return !FReadOnly; }
    void ClearCalcFields(TRecordBuffer Buffer) override;
    void SetFilterText(const String& Value) override;
    void OpenCursor(bool InfoQuery) override;
    void CalculateFields(TRecordBuffer Buffer) override;
    void DataEventHook(TDataEvent Event, NativeInt Info) override;
    void DoOnNewRecord() override;
    virtual void CopyBufferToRecord(TMTRecBuf* Buffer, TMemoryRecordVz* Rec);

private:
    friend class TMemTableTreeListVz;
    // OnSetFieldValue, then the value into the buffer and the field-change event (the state
    // checks and validation are the caller's).
    void StoreFieldValue(TMTRecBuf* Buf, TField* Field, Variant Value, TDataSetState State);
    friend class TMemTableFilterItemVz;
    // A filter expression over this dataset that reads the record *Current points to.
    TOwned<TDataSetExprParserVz> MakeRecordFilter(const String& Text);
    void FillBufferFromRecord(TMemoryRecordVz* MemRec, int RowNum, TMTRecBuf* Buf);
    // Runs Read with Rec shown in the temporary buffer with its calculated values, in the filter
    // state; the state comes back also on failure.
    void ShowRecordCalculated(TMemoryRecordVz* Rec, const std::function<void()>& Read);
    // The same for the view's row RowNum (in range), its item read once, or given.
    void FillBufferFromRow(int RowNum, TMTRecBuf* Buf);
    void FillBufferFromItem(TMemRecViewVz* Item, int RowNum, TMTRecBuf* Buf);
    void ResyncView();
    // Runs Work, a change of the view's change log, inside one view update. With ResyncAfter the
    // cursor is put on its record again afterwards and the window read anew; else the update's
    // end catches up what Work changed. An error ends the update with that catch-up and goes on.
    void ChangeLogInViewUpdate(const std::function<void()>& Work, bool ResyncAfter);
    void AfterTreeChange();
    // Without cached updates, and with a driver, each change is written through at once.
    bool WritesThrough() const;
    // The records of the bookmarks leave the table as one change: written through, all their
    // deletes go to the driver in one apply (one transaction), and only once it has taken them all
    // do the records leave the table; a refusal leaves every one of them in place, and so does a
    // BeforeDelete that aborts for any of them (it runs for each before anything is written).
    void DeleteBookmarkedRecords(const std::vector<TBookmark>& Bookmarks) override;
    // Hands the driver one change of Rec (Kind: usModified, usInserted or usDeleted) in a store of
    // its own (Oldest: the record's oldest values, for an edit or a delete); values the writing
    // side changed come back into Rec. A change the driver did not write raises.
    void WriteRecordThrough(TMemoryRecordVz* Rec, TUpdateStatus Kind, const std::vector<Variant>& Oldest);
    // The deletes of Recs handed to the driver together, in one store of their own.
    void WriteDeletesThrough(const std::vector<TMemoryRecordVz*>& Recs);
    // Edits Rec: SetValues writes the new values, the record posts (the table's own checks) and,
    // without cached updates, the change is written through; a refused write puts the old values
    // back and raises.
    void EditRecord(TMemoryRecordVz* Rec, const std::function<void()>& SetValues);
    void UpdateDetailMode(bool Refresh);
    // Disabled: the master closed, went or was unlinked (often while it is being freed, where
    // nothing may raise).
    void MasterChanged(bool Disabled = false);
    // The driver's reader parameters from the master's current record (master-detail on the
    // provider's side).
    void SetReaderParamsFromMaster();
    void ProviderMasterChanged();
    bool ProviderSide() const { return FMasterDetailSide == mdsOnProviderVz || FMasterDetailSide == mdsOnSelfAfterProviderVz; }
    Variant CurrentMasterValues() const;
    void ParseFilterExpr();
    void ViewDataEvent(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action);
    // The record being edited (not inserted), and its row kept in step with the view's changes.
    TMemoryRecordVz* EditedRecord();
    void FollowEditedRow(TMemoryRecordVz* MemRec, int Index, TRecordsListNotification Action);
    // What the store tells of its records, before the view hears it: a record another table
    // over the store takes away leaves no buffer of this one pointing at it (the buffer keeps the
    // values it shows, and a post of it finds no record).
    void StoreDataEvent(TMemoryRecordVz* MemRec, TRecordsListNotification Action);
    // Buffers showing Rec keep its values (when Alive) and let it go.
    void ReleaseRecordBuffers(const TMemoryRecordVz* Rec, bool Alive);
    // The buffers hold a value for each field at its Index: when the fields were put in another
    // order (a grid's column or bar moved), every buffer's values move with their fields.
    void FollowFieldOrder();
    void ViewRecordMoved(TMemoryRecordVz* Item, int OldIndex, int NewIndex);
    bool MoveTreeNode(int FromIndex, int ToIndex, int TreeLevel, bool CheckOnly);
    // After a move of records the cursor stays on the record it was on (when still shown).
    void StayOnMovedRecord(TMemoryRecordVz* Current);
    // The store's field-calculation hook while open with internal-calculated fields.
    void CalcInternalFields(TMemoryRecordVz* MemRec, std::vector<Variant>& FieldValues);
    int GridRowOfViewIndex(int Index) const;
    // The bookmark's row (-1 when the view hides the record); its hints are brought up to date,
    // the sorted-list place only when NeedSortedPlace (or the record is hidden). A bookmark of a
    // record that is gone has neither row nor sorted-list place, also where a record made since
    // stands at its address.
    int RefreshBookmarkHints(TBookmarkDataVz& Data, bool NeedSortedPlace = true) const;
    // The store's count of freed records (TRecordsListVz::FreedCount).
    unsigned FreedRecordCount() const {
        const TMemTableDataVz* store = MemTableData();
        return store && store->RecordsList() ? store->RecordsList()->FreedCount() : 0;
    }
    // The record and store the bookmark names, taken from a live record.
    void StampBookmark(TBookmarkDataVz& Data, const TMemoryRecordVz* Rec) const;
    // The hints of a bookmark whose record is gone: no row, no place; answers -1.
    static int ForgetBookmarkRecord(TBookmarkDataVz& Data);
    static bool ReadBookmark(const TBookmark& Bookmark, TBookmarkDataVz& Data);
    Variant StoredKeyValue(TMemoryRecordVz* Rec, const std::vector<int>& StoreFields) const;
    int FetchAll();
    // The fields of a key list (as GetFieldList), resolved again only when the text or the
    // fields change. The same text is often the same characters (a literal): they need no
    // comparing.
    const std::vector<TField*>& KeyFieldList(const String& KeyFields) {
        if (FKeyFieldsGeneration == Fields()->Generation() && !FKeyFields.empty() &&
            KeyFields.constData() == FKeyFieldsText.constData() && KeyFields.size() == FKeyFieldsText.size())
            return FKeyFields;
        return ResolveKeyFieldList(KeyFields);
    }
    const std::vector<TField*>& ResolveKeyFieldList(const String& KeyFields);
    // FindRec's search row by row (the index, when Indexed, was asked already).
    [[gnu::noinline]] int FindRecByRows(const std::vector<TField*>& KeyFields, const Variant& KeyValues,
                                        TLocateOptions Options, int StartRecIndex, bool StoredPath, bool Indexed);
    // The index over the columns of the fields KeyFieldList last resolved (it is called first),
    // found again only when the record list's indexes or the fields change.
    TMTIndexVz* KeyIndex(TRecordsListVz* List);
    TMTIndexVz* FindKeyIndex(TMTIndexesVz* All) const;
    inline bool LocateUnwatched() const;
    // Locate's whole way (Locate takes a shortcut first).
    [[gnu::noinline]] bool LocateAnyway(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options);
    inline bool FindUniqueKey(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options, int& Row,
                              TMemRecViewVz*& Item);
    // A found row can be moved to in place: no scroll handler, no view change to catch up on and
    // no calculated fields (the fill cannot fail).
    inline bool CanSettleInPlace() const;
    // The move to a found row in place: the window's one buffer takes the row's item read by the
    // search, then the after-scroll event.
    inline void SettleInPlace(TMemRecViewVz* Item, int Row);

    bool FStateInsert = false;
    int FStateInsertRowNum = -1;
    std::vector<TComponent*> FEventReceivers;
    std::vector<TMTRecBuf*> FRecordCache;  // the pool, owned
    std::vector<int> FFreeBuffers;         // pool slots handed back
    std::vector<const TField*> FBufferFieldOrder;  // the fields in the order the buffers hold them (compared, never read)
    unsigned FSeenFreedCount = 0;          // the store's freed-record count last looked at
    LongWord FEditRecHash = 0;             // the hash code of the record being edited
    bool FActive = false;
    bool FInStructChanged = false;
    TWeakRef<TDataDriverVz> FDataDriver;
    TWeakRef<TDataSet> FDataSetReader;
    bool FFetchAllOnOpen = false;
    TOwned<TDataSetExprParserVz> FFilterExpr;
    // The fields last named for a search, good while the field list's generation is the same.
    String FKeyFieldsText;
    std::vector<TField*> FKeyFields;
    TWeakRef<TField> FKeyField;  // the one field of FKeyFields, when it names one
    unsigned FKeyFieldsGeneration = 0;
    TMTIndexVz* FKeyIndex = nullptr;
    UInt64 FKeyIndexStamp = 0;  // the indexes' stamp FKeyIndex was found under (0: none)
    std::vector<TRecordBuffer> FInstantBuffers;
    // Instant reads the table ended itself when it closed: their readers' leave calls still come
    // and are taken without a read to end.
    int FInstantReadsClosed = 0;
    // Buffers of instant reads that ended, kept for the next ones (a pass over every row enters
    // and leaves a read once a row): they hold no record and only Null values.
    std::vector<TRecordBuffer> FInstantSpare;
    TRecordBuffer TakeInstantBuffer();
    void DropInstantSpare();
    // The calculation of a read just entered into Buffer; one that raises leaves the read.
    void CalculateEntered(TRecordBuffer Buffer);
    int FInstantReadCurRowNum = -1;
    bool FReadOnly = false;
    int FRecordPos = -1;
    bool FDeletesWritten = false;  // the deletes under way are in the database already
    TOwned<TRecordsViewVz> FRecordsView;
    TOwned<TMemTableTreeListVz> FTreeList;
    TOwned<TParams> FParams;
    bool FStoreDefs = false;
    bool FDriverStructChanging = false;
    TOwned<TMemTableFiltersVz> FExtraFilters;
    TOwned<TMasterDataLink> FMasterDataLink;
    String FDetailFields;
    std::vector<int> FDetailStoreFields;
    // FMasterValues taken apart, one key per detail field (made again when stale).
    std::vector<Variant> FMasterKeys;
    bool FMasterKeysStale = true;
    // AcceptRecords' answers of one test and the records a raising test settled (kept between
    // calls so that a filter pass allocates them once).
    std::vector<unsigned char> FAcceptItem;
    std::vector<unsigned char> FAcceptSettled;
    TMasterDetailSideVz FMasterDetailSide = mdsOnSelfVz;
    bool FDetailMode = false;
    Variant FMasterValues;
    TOwned<TSortedVarlistVz> FMasterValList = NewOwned<TSortedVarlistVz>();
    TOwned<TMemTableDataVz> FInternMemTableData;
    int FRecordsViewUpdating = 0;
    int FSortValueReads = 0;  // calculated values read for a sort (SortValue)
    bool FRecordsViewUpdated = false;
    String FSortOrder;
    int FMTViewDataEventInactiveCount = 0;
    int FInactiveEventRowNum = -1;
    TMTViewEventTypeVz FInactiveEvent = mtViewDataChangedVz;
    int FInactiveEventOldRowNum = -1;
    bool FOldActive = false;
    TMemTableOptionsVz FOptions;
    String FAutoIncrementFieldName;
    bool FInViewEvent = false;
    TWeakRef<TCustomMemTableVz> FExternalMemData;
    TOwned<TIndexDefs> FIndexDefs;
    // While SortWithExternalProc runs: the routine and each stored record's key.
    TGetOrderVarValueProcVz FGetOrderVarValueProc;
    std::unordered_map<const TMemoryRecordVz*, Variant> FSortingValues;
};

// Reads fields of any row of a table's view straight from the stored records, without an instant
// read: each value is what the field's AsVariant gives on an instant read of the row. The
// framework's own number, text, Boolean and date fields over the table's stored values are read
// so; any other field (another class, calculated, lookup), and every field while the table has
// calculated fields, a get-value handler or is not browsing, is read through an instant read of
// the row. A reader is good while the table stays as it was when the reader was made (no edit,
// no change of fields or handlers).
class TMTRowReaderVz {
public:
    TMTRowReaderVz(TCustomMemTableVz* Table, const std::vector<TField*>& Fields);
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    // True when every field is read from the records (no instant read at all).
    bool Direct() const { return FDirect; }
    bool Direct(int Index) const { return FFields[static_cast<size_t>(Index)].How != rhInstantVz; }
    // Field Index's value on view row Row.
    Variant Value(int Row, int Index) const;
    // The same value without a Variant, for the common kinds: Type is the kind Value's result has
    // (varNull for Null), with the number in Int (varInteger, varInt64) or Float (varDouble,
    // varDate), or the stored text in Text (varUString; good while the record is not changed).
    // A real number kept as money has Money set, its count of ten-thousandths in Int and no Float:
    // RealValue gives it (as for any real number). False when the value does not read so: Value
    // reads it then.
    struct TTypedVz {
        TVarType Type = varNull;
        bool Money = false;
        Int64 Int = 0;
        double Float = 0;
        const String* Text = nullptr;
        double RealValue() const;
    };
    bool Typed(int Row, int Index, TTypedVz& Out) const;
    // Every field of row Row so (Out has FieldCount places); a field that does not read so gets
    // Type varEmpty.
    void TypedRow(int Row, TTypedVz* Out) const;

private:
    // How a field's AsVariant turns the value of the field type's kind into its own.
    enum THowVz : unsigned char { rhInstantVz, rhTextVz, rhAsIsVz, rhDoubleVz, rhCurrencyVz, rhBooleanVz, rhDateVz };
    struct TFieldReadVz {
        TField* Field;  // for the call
        THowVz How;
        int Slot;      // the store's field index
        TVarType Kind; // the kind the dataset hands the field
    };
    // How a field's slot of one layout reads in place for TypedRow.
    enum TInPlaceVz : unsigned char { ipOtherVz, ipNullVz, ipTextVz, ipDoubleVz, ipMoneyVz, ipDateVz, ipIntVz, ipInt64Vz };
    struct TInPlaceReadVz {
        TInPlaceVz How;
        unsigned Offset;
        unsigned State;
    };
    bool TypedInRecord(const TMemoryRecordVz* Rec, int Index, TTypedVz& Out) const;
    Variant InstantValue(int Row, TField* Field) const;
    // Row's record; in a walk in row order the records some rows on are asked for ahead.
    const TMemoryRecordVz* Record(int Row) const;
    TCustomMemTableVz* FTable;  // for the call: a reader lives for one walk over the rows
    TRecordsViewVz* FView;  // for the call
    mutable int FRow = -1;
    mutable const TMemoryRecordVz* FRec = nullptr;
    std::vector<TFieldReadVz> FFields;
    bool FDirect = true;
    // TypedRow's reads for the records of one layout (the layout's head).
    mutable const void* FInPlaceLayout = nullptr;
    mutable std::vector<TInPlaceReadVz> FInPlace;
};

// The distinct values of one field of a store (or of the rows of a records view) as texts: texts
// sorted without duplicates, other types in key order through a temporary index. Rebuilt on
// demand after any change of the data.
class TMemTableDataFieldValueListVz : public TObject, public IMemTableDataFieldValueListVz {
    SDELKA_CLASS(TMemTableDataFieldValueListVz, TObject)
public:
    explicit TMemTableDataFieldValueListVz(TCustomMemTableVz* ADataSet);
    ~TMemTableDataFieldValueListVz() override;

    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& Value);
    TComponent* DataObject() const;
    void SetDataObject(TComponent* Value);
    TStrings* Values() { return GetValues(); }
    TStrings* GetValues() override;
    void SetFilter(const String& Filter) override;

private:
    void Rebuild();
    void ReadValues();
    // A filter's calculation that frees the list ends the read as Abort does.
    bool Passes(TMemoryRecordVz* Rec);

    TStackMark* FAlive = nullptr;  // the innermost mark held on the list across a filter's test
    bool FDataObsoleted = true;
    TWeakRef<TCustomMemTableVz> FDataSet;
    String FFieldName;
    String FFilter;
    TOwned<TDataSetExprParserVz> FFilterExpr;
    TOwned<TRecordsListNotificatorVz> FNotificator;
    TOwned<TStringList> FValues;
};

class TMemTableVz : public TCustomMemTableVz {
    SDELKA_CLASS(TMemTableVz, TCustomMemTableVz)
protected:
    ~TMemTableVz() override;
    explicit TMemTableVz(TComponent* AOwner) : TCustomMemTableVz(AOwner) {}

public:
    static void Published(TPublished<TMemTableVz>& P);
};

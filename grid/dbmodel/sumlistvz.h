// The sum list producer: totals, averages and counts of a dataset's fields kept up to date for
// the grid's footers. One pass over the data when the dataset opens, its filter or master record
// changes or the definitions change; afterwards each edit, insert, post and delete corrects the
// values by the record's share, without rescanning. Over the in-memory table the table's own
// aggregates compute everything. Optionally it keeps every record's bookmark (virtual records),
// which gives record numbers to datasets that have none.
#pragma once

#include "grid/core/bmlistvz.h"
#include "grid/dbmodel/sumrefvz.h"
#include "grid/dbmodel/sumvaluevz.h"
#include "platform/db/db.h"
#include "platform/rtl/collections.h"

enum TGroupOperation { goSum, goAvg, goCount };

class TDBSumListProducer;

class TDBSum : public TCollectionItem {
    SDELKA_CLASS(TDBSum, TCollectionItem)
protected:
    explicit TDBSum(TCollection* Collection);
    ~TDBSum() override;

public:
    static void Published(TPublished<TDBSum>& P);
    void Assign(TPersistent* Source) override;

    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& Value);
    TGroupOperation GroupOperation() const { return FGroupOperation; }
    void SetGroupOperation(TGroupOperation Value);

    // Exact for a money or whole-number field, a floating number for a float field (see
    // TSumValueVz).
    TSumValueVz Value;            // the current record's share, taken when editing or inserting begins
    Variant VarValue = Null();    // goAvg: the field's value when editing began (Null for a new record)
    TSumValueVz SumValue;         // the total, average or count
    int FNotNullRecordCount = 0;  // goAvg
    TSumValueVz FSumValueAsSum;   // goAvg

private:
    friend class TDBSumRefVz;
    String FFieldName;
    TGroupOperation FGroupOperation = goSum;
    std::vector<TDBSumRefVz*> FRefs;  // the references held on it, each cleared as it goes
};

class TDBSumCollection : public TCollection {
    SDELKA_CLASS(TDBSumCollection, TCollection)
protected:
    explicit TDBSumCollection(TDBSumListProducer* AOwner = nullptr);
    ~TDBSumCollection() override = default;

public:
    TDBSum* Items(int Index) const { return ItemsAs<TDBSum>(Index); }
    TDBSum* Add() { return static_cast<TDBSum*>(TCollection::Add()); }
    TDBSum* GetSumByOpAndFName(TGroupOperation AGroupOperation, const String& AFieldName) const;
    TPersistent* GetOwner() override;

protected:
    void Update(TCollectionItem* Item) override;

private:
    TDBSumListProducer* FOwner;
};

class TSLBookmarkListVz : public TBMListVz {
    SDELKA_CLASS(TSLBookmarkListVz, TBMListVz)
protected:
    explicit TSLBookmarkListVz(TDBSumListProducer* ASumListProducer = nullptr) : FProducer(ASumListProducer) {}
    ~TSLBookmarkListVz() override = default;

public:
    TDataSet* GetDataSet() override;
    // Items kept in the dataset's order as the producer puts them (no sorting of its own).
    void InsertAt(int Index, const TBookmark& Item) { InsertItem(Index, Item); }

private:
    TDBSumListProducer* FProducer;
};

class TDBSumListProducer : public TPersistent {
    SDELKA_CLASS(TDBSumListProducer, TPersistent)
protected:
    explicit TDBSumListProducer(TComponent* AOwner = nullptr);
    ~TDBSumListProducer() override;

public:
    TComponent* Owner() const { return FOwner; }
    // From another producer: Active, DataSet, ExternalRecalc, the sum definitions, SumListChanged,
    // VirtualRecords, OnAfterRecalcAll and OnRecalcAll, through their setters in this order.
    void Assign(TPersistent* Source) override;
    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* Value);
    bool Active() const { return FActive; }
    void SetActive(bool Value);
    bool ExternalRecalc() const { return FExternalRecalc; }
    void SetExternalRecalc(bool Value);
    bool VirtualRecords() const { return FVirtualRecords; }
    void SetVirtualRecords(bool Value);
    TDBSumCollection* SumCollection() const { return FSumCollection.get(); }
    TSLBookmarkListVz* VirtualRecList() const { return FVirtualRecList.get(); }

    TNotifyEvent SumListChanged;
    TNotifyEvent OnRecalcAll;
    TNotifyEvent OnAfterRecalcAll;

    void Activate(bool ARecalcAll);
    void Deactivate(bool AClearSumValues);
    void ActivateAfterLoading();
    void ClearSumValues();
    void NotifySumListChanged();
    virtual void RecalcAll();
    void RecalcAllSilently();
    void SumCollectionChanged();
    // The data set's filter is not the one the sums were counted under: count them again. A data
    // set filtered anew need not scroll (an in-memory table, or a filter that leaves no record).
    void RecalcIfFilterChanged();
    // The data set's whole view changed without a scroll (an in-memory table emptied, or its
    // records loaded anew): count again.
    void DataSetViewReset();

    // Record numbers and the record count come from the virtual records only for a data set
    // without numbers of its own (not sequenced); any other answers for itself.
    int GetRecNo();
    void SetRecNo(int Value);
    int RecordCount();
    bool IsSequenced();
    int IndexOfVirtualRecord(const TBookmark& Bookmark);
    bool BookmarkInVisibleView(const TBookmark& Bookmark);

protected:
    bool CountsVirtualRecords();
    virtual void SetDataSetEvents();
    virtual void RestoreDataSetEvents();
    void RecalcAllForIntMemTable();
    // The current record's bookmark may be taken before a scan: an in-memory table only while it
    // has records, any other data set always.
    bool CanSaveBookmark();
    bool OwnerLoading() const;
    bool OwnerDesigning() const;
    // The owner has put its own handlers on SumListChanged, OnRecalcAll and OnAfterRecalcAll and
    // keeps them when another producer is assigned.
    virtual bool KeepsOwnHandlers() const { return false; }

    bool FDesignTimeWork = false;
    bool FEventsOverloaded = false;
    bool FActive = false;

private:
    void DataSetAfterEdit(TDataSet* DataSet);
    void DataSetAfterInsert(TDataSet* DataSet);
    void DataSetAfterOpen(TDataSet* DataSet);
    void DataSetBeforePost(TDataSet* DataSet);
    void DataSetAfterPost(TDataSet* DataSet);
    void DataSetAfterScroll(TDataSet* DataSet);
    void DataSetBeforeDelete(TDataSet* DataSet);
    void DataSetAfterDelete(TDataSet* DataSet);
    void DataSetAfterClose(TDataSet* DataSet);
    void DataSetAfterCancel(TDataSet* DataSet);
    void MasterDataSetAfterScroll(TDataSet* DataSet);
    // Passes an event on to the handler found on the data set, called from a copy of it: it may
    // free the owner, the producer with it. Answers whether the producer is still there.
    bool PassOn(TDataSetNotifyEvent Old, TDataSet* DataSet);
    // The definitions that read the data: goCount ones and those with a field.
    bool Reads(TDBSum* Sum) const { return Sum->GroupOperation() == goCount || !Sum->FieldName().isEmpty(); }
    void InsertVirtualRecord(const TBookmark& Bookmark);
    void ForgetPendingDeletes();

    bool Changing = false;
    bool FRecalculating = false;  // inside RecalcAll
    unsigned FRecalcRuns = 0;     // RecalcAll calls begun, to tell one begun inside a handler
    TWeakRef<TDataSet> FDataSet;
    bool FExternalRecalc = false;
    String Filter;
    bool Filtered = false;
    TWeakRef<TDataSet> FMasterDataset;
    int FOldRecNo = -1;
    TComponent* FOwner;  // owner
    bool FRecalcAllSilently = false;
    TOwned<TDBSumCollection> FSumCollection;
    bool FTryedInsert = false;
    bool FVirtualRecords = false;
    TOwned<TSLBookmarkListVz> FVirtualRecList;
    bool FDataSetChanging = false;
    // A delete whose share is taken off once the dataset has really deleted the record: one record
    // on its own, and the records deleted together in the order they go (their BeforeDelete runs
    // for all of them first, their AfterDelete one after another as they go).
    struct TPendingDeleteVz {
        bool Pending = false;
        std::vector<TSumValueVz> Shares;
        std::vector<bool> NotNull;
        TBookmark Bookmark;
    };
    TPendingDeleteVz FPendingDelete;
    std::vector<TPendingDeleteVz> FPendingBatch;
    std::size_t FPendingBatchNext = 0;  // the entry the next of them to go takes off
    TPendingDeleteVz NotePendingDelete();
    void TakeOffDeleted(const TPendingDeleteVz& Delete);
    // A post's new share, noted before the post: once it is over the cursor may stand on another
    // record (the posted one left the view). Where the record was (an edit's bookmark) and how
    // many records the view held tell whether it is still in the view.
    struct TPendingPostVz {
        bool Pending = false;
        bool Inserted = false;
        TBookmark Bookmark;
        int RecordCount = -1;
        std::vector<TSumValueVz> Shares;
        std::vector<bool> NotNull;
    } FPendingPost;
    TDataSetNotifyEvent OldAfterCancel, OldAfterClose, OldAfterEdit, OldAfterInsert, OldAfterOpen, OldBeforePost,
        OldAfterPost, OldAfterScroll, OldBeforeDelete, OldAfterDelete, OldMasterAfterScroll;
    // The handlers put on the data set and what they call through (RestoreDataSetEvents).
    struct THooksVz;
    std::shared_ptr<THooksVz> FHooks;
    TDataSetNotifyEvent FInstalled[11];
};

// The data grid's producer: inactive until its Active is set; while the grid is designed it
// computes sums without replacing the dataset's handlers.
class TDBGridVzSumList : public TDBSumListProducer {
    SDELKA_CLASS(TDBGridVzSumList, TDBSumListProducer)
protected:
    explicit TDBGridVzSumList(TComponent* AOwner = nullptr);
    ~TDBGridVzSumList() override = default;

public:
    static void Published(TPublished<TDBGridVzSumList>& P);
    void RecalcAll() override;

protected:
    // The grid's own notices stay on its sum list: another's would cut the grid off from it.
    bool KeepsOwnHandlers() const override { return Owner() != nullptr; }
    void SetDataSetEvents() override;
    void RestoreDataSetEvents() override;
};

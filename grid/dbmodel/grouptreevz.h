// The group tree of the data grid: over the rows of the in-memory table's current view, one group
// node per distinct key of each active level, the record nodes (by view number) under the groups
// of the deepest level and footer nodes at the end of every group's children (the root's footers
// are the grand totals). It is built in one pass, then follows inserted, changed and deleted rows
// one at a time, and keeps the flat list of the rows that are visible (expanded) for the grid.
// A group that the one-pass build fills keeps its records as a range of view numbers until
// something asks for their nodes: its record nodes are made then, all at once, in its order.
#pragma once

#include "grid/dbmodel/groupsintfvz.h"
#include "grid/memtable/treelistvz.h"
#include "platform/rtl/checkboxstate.h"
#include "platform/rtl/variant.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class IMemTableVz;
class TField;
struct TGroupFooterRowsVz;
class TDataSet;
class TGridDataGroupsVz;
class TGridDataGroupLevelVz;
class TGridDataGroupFooterVz;
class TGridDataGroupFooterColumnItemsVz;
class TGridGroupDataTreeVz;
template <class T>
class TGroupTreeSeqVz;

class TGroupDataTreeNodeVz : public TBaseTreeNodeVz {
    SDELKA_CLASS(TGroupDataTreeNodeVz, TBaseTreeNodeVz)
public:
    TGroupDataTreeNodeVz() = default;

    TGridDataGroupFooterVz* DataGroupFooter() const { return FExtra ? FExtra->DataGroupFooter : nullptr; }
    void SetDataGroupFooter(TGridDataGroupFooterVz* Value) {
        if (FExtra || Value) Extra().DataGroupFooter = Value;
    }
    TGridDataGroupLevelVz* DataGroupLevel() const { return FExtra ? FExtra->DataGroupLevel : nullptr; }
    void SetDataGroupLevel(TGridDataGroupLevelVz* Value) {
        if (FExtra || Value) Extra().DataGroupLevel = Value;
    }
    // The tree renumbers its nodes lazily: a number is brought up to date when it is read.
    inline Integer DataSetRecordViewNo() const;
    inline void SetDataSetRecordViewNo(Integer Value);
    const String& DisplayValue() const;
    void SetDisplayValue(const String& Value) {
        if (FExtra || !Value.isEmpty()) Extra().DisplayValue = Value;
    }
    Integer FooterItemCount() const { return FExtra ? FExtra->FooterItemCount : 0; }
    // Appends footer children at the end, or deletes them from the last one down.
    void SetFooterItemCount(Integer Value);
    // The keys of the record's groups and its view number, as an array (a record placed by a
    // rebuild keeps none of its own: it is read from the groups above it).
    Variant FullKey() const;
    bool FullKeyStored() const { return FExtra && !VarIsEmpty(FExtra->FullKey); }
    void SetFullKey(const Variant& Value) {
        if (FExtra || !VarIsEmpty(Value)) Extra().FullKey = Value;
    }
    TGroupDataTreeNodeTypeVz NodeType() const { return TGroupDataTreeNodeTypeVz(FGroupDataTreeNodeType); }
    void SetNodeType(TGroupDataTreeNodeTypeVz Value) { FGroupDataTreeNodeType = std::uint8_t(Value); }
    // A group's key; a record's key is its view number (Unassigned before it has one).
    Variant KeyValue() const;
    // Kept for a node that is not a record (a record's key follows its view number).
    void SetKeyValue(const Variant& Value) {
        if (FExtra || !VarIsEmpty(Value)) Extra().KeyValue = Value;
    }
    // Recomputed on read when flagged.
    Integer RowHeight();
    void SetRowHeight(Integer Value) {
        FRowHeight = Value;
        FRowHeightNeedUpdate = false;
    }
    bool RowHeightNeedUpdate() const { return FRowHeightNeedUpdate; }
    void SetRowHeightNeedUpdate(bool Value) { FRowHeightNeedUpdate = Value; }
    std::vector<Variant>& FooterValue() { return Extra().FooterValue; }
    // The values as they stood before their last step (a sum and a count for an average): what
    // the footers of a parent group are combined from.
    std::vector<Variant>& FooterAcc() { return Extra().FooterAcc; }
    // A copy of footer value Index (Unassigned out of range).
    Variant FooterValues(int Index) const;

    // Data children: all children but the footers.
    Integer Count() const;
    Integer FullItemCount() const { return TBaseTreeNodeVz::Count(); }
    TGroupDataTreeNodeVz* Items(Integer Index) const { return static_cast<TGroupDataTreeNodeVz*>(Item(Index)); }
    // The footers stand after every data child: they are there while the records are pending.
    TGroupDataTreeNodeVz* FooterItems(Integer Index) const {
        return static_cast<TGroupDataTreeNodeVz*>(MadeItem(MadeCount() - FooterItemCount() + Index));
    }
    TGroupDataTreeNodeVz* Parent() const { return static_cast<TGroupDataTreeNodeVz*>(TBaseTreeNodeVz::Parent()); }
    TGridGroupDataTreeVz* Owner() const;
    // The selection state of the records below (unchecked for a group without records).
    TCheckBoxState ChildSelectionState();
    // Runs Fn with the view number of every record below, in the subtree's order (records not
    // made yet by their numbers).
    void ForEachRecordViewNo(const std::function<void(Integer ViewNo)>& Fn);

    // Sorts only the data children; footers stay last.
    void SortData(const TCompareNodesVz& CompareProg, TObject* ParamSort, bool ARecurse) override;
    // Makes the group's pending record nodes (see the tree's MakePendingRecords).
    void MakePendingChildren(Integer Count) override;

    // Gives the node its footer children: one per footer of its level (the root: of the grouping
    // object), each with an Unassigned value per column item.
    void ResetFooters();
    void RowDataChanged() { FRowHeightNeedUpdate = true; }
    void UpdateRowHeight();
    bool RecordNodeLastInGroup() const;
    // The view number of the record the data set stands on while this node's row is the grid's
    // current row, and that the row is read on: a record row its own, a group row its group's
    // first record, a footer row the nearest record before it (the last record of its group); -1
    // when there is none.
    Integer RowRecordViewNo() const;
    // True for a group of the deepest active level and for its first footer.
    bool CanAppendDataRec() const;
    // Starts a new record at the end of this group (see the tree's AppendDataRec).
    void AppendDataRec(IMemTableVz* AIntMemTable, TDataSet* ADataSet);

protected:
    // Nodes come from blocks of their own (grouptreepoolvz.cpp).
    static void* operator new(std::size_t Size);
    static void operator delete(void* P, std::size_t Size);

private:
    friend class TGridGroupDataTreeVz;
    // What only some nodes hold (a group its level, key, text and footers, a footer its footer
    // and values, a record placed one at a time its key), made on the first write: a record node
    // of a rebuild has none, and a tree holds a node per record.
    struct TExtraVz {
        TGridDataGroupLevelVz* DataGroupLevel = nullptr;
        Integer FooterItemCount = 0;
        // A group with pending records: where its view numbers start in the tree's array of them.
        Integer PendingFrom = 0;
        Variant KeyValue;
        String DisplayValue;
        TGridDataGroupFooterVz* DataGroupFooter = nullptr;
        std::vector<Variant> FooterValue;
        std::vector<Variant> FooterAcc;
        Variant FullKey;
    };
    TExtraVz& Extra() {
        if (!FExtra) FExtra = std::make_unique<TExtraVz>();
        return *FExtra;
    }

    // Applies the renumberings of the tree this node has not seen yet.
    void FollowViewShifts() const;

    // A record's node holds only what a record needs, packed: what groups and footers hold
    // besides is in the extra part.
    mutable Integer FDataSetRecordViewNo = -1;
    std::unique_ptr<TExtraVz> FExtra;
    // How many of the tree's renumberings the number has followed.
    mutable std::uint32_t FViewShiftsSeen = 0;
    // The block of the visible-rows list the node's row stands in, when it is listed.
    std::uint32_t FFlatBlock = UINT32_MAX;
    Integer FRowHeight = 0;
    std::uint8_t FGroupDataTreeNodeType = dntDataSetRecordVz;
    bool FRowHeightNeedUpdate = true;
};

class TGridGroupDataTreeVz : public TTreeListVz {
    SDELKA_CLASS(TGridGroupDataTreeVz, TTreeListVz)
protected:
    TGridGroupDataTreeVz(TGridDataGroupsVz* AGridDataGroups, TTreeNodeClassVz ItemClass);
    ~TGridGroupDataTreeVz() override;

public:
    TGridDataGroupsVz* GridDataGroups() const { return FGridDataGroups; }
    TGroupDataTreeNodeVz* Root() const { return static_cast<TGroupDataTreeNodeVz*>(TTreeListVz::Root()); }
    Integer UpdateCount() const { return FUpateCount; }
    void BeginUpdate() { ++FUpateCount; }
    void EndUpdate() { --FUpateCount; }

    // ---- the visible rows ----
    Integer FlatVisibleCount() const;
    // EListError out of range. The row of a record not made yet makes its group's records.
    TGroupDataTreeNodeVz* FlatVisibleItem(Integer Index) const;
    // The kind of the row's node, without making a record for it.
    TGroupDataTreeNodeTypeVz FlatVisibleNodeType(Integer Index) const;
    Integer IndexOfVisibleNode(TGroupDataTreeNodeVz* Node) const;
    // The first flat-list index whose node (of any type) carries that view number, else -1.
    Integer IndexOfVisibleRecordViewNo(Integer RecordViewNo) const;
    // Every visible node except the root's footers, the first footer of a group whose level shows
    // it in the group row and footers whose Visible is False.
    void RebuildFlatVisibleList();
    // How many times the visible rows were listed from the whole tree (a record that comes or
    // goes inside a standing group moves only its own row).
    Integer FlatListBuilds() const { return FFlatListBuilds; }
    // How many record nodes were made for groups whose records were pending.
    long long PendingRecordsMade() const { return FPendingRecordsMade; }

    // ---- navigation ----
    TGroupDataTreeNodeVz* GetFirst() const { return Cast(TTreeListVz::GetFirst()); }
    TGroupDataTreeNodeVz* GetNext(TGroupDataTreeNodeVz* Node) const { return Cast(TTreeListVz::GetNext(Node)); }
    TGroupDataTreeNodeVz* GetPrevious(TGroupDataTreeNodeVz* Node) const { return Cast(TTreeListVz::GetPrevious(Node)); }
    TGroupDataTreeNodeVz* GetFirstVisible() const { return Cast(TTreeListVz::GetFirstVisible()); }
    TGroupDataTreeNodeVz* GetNextVisible(TGroupDataTreeNodeVz* Node, bool ConsiderCollapsed) const {
        return Cast(TTreeListVz::GetNextVisible(Node, ConsiderCollapsed));
    }
    bool GetPathVisible(TGroupDataTreeNodeVz* Node, bool ConsiderCollapsed) const {
        return NodeParentsVisible(Node, ConsiderCollapsed);
    }
    // The record node of a view number, else nil.
    TGroupDataTreeNodeVz* GetNodeByRecordViewNo(Integer RecordViewNo) const;
    TGroupDataTreeNodeVz* GetFirstNodeAtLevel(Integer Level) const;
    TGroupDataTreeNodeVz* GetNextNodeAtLevel(TGroupDataTreeNodeVz* Node, Integer Level) const;
    // The compare routine of re-sorting: -1, 0 or 1 as Node1's group key is less than, equal to
    // (or not comparable with) or greater than Node2's, negated for soDescVz; 0 for other nodes.
    Integer CompareNodes(TBaseTreeNodeVz* Node1, TBaseTreeNodeVz* Node2, TSortOrderVz SortOrder);

    // ---- building and maintenance ----
    // Rebuilds the records below the groups that survive (unchanged levels keep their nodes and
    // their expansion), then the footer values and the flat list.
    void RebuildDataTreeEx(IMemTableVz* AIntMemTable);
    // Whether a rebuild places every record in one go (the default) or one record at a time,
    // as it does anyway when a level's keys are of mixed kinds. Both give the same tree.
    bool BulkBuild() const { return FBulkBuild; }
    void SetBulkBuild(bool Value) { FBulkBuild = Value; }
    // Empties the whole tree and adds every record again.
    void RebuildDataTree(IMemTableVz* AIntMemTable);
    void RecordInserted(Integer RecNum);
    void RecordChanged(Integer RecNum);
    void RecordDeleted(Integer RecNum);
    void ResortLevel(Integer LevelIndex, TSortOrderVz SortOrder);
    void RebuildFooters();
    // Sums every footer from the records again. The rows listed do not change (footer rows are
    // listed by their footers' visibility, not their values); only the footers' heights are
    // measured again. The application's handlers that aggregate or finalise the values may free
    // the grid, and this tree with it: the summing then ends at once, and a caller holding the
    // tree's mark (TAliveVz) touches nothing of it after.
    void RecalculateFootersValues();
    // After a record came, went or changed: the footers of the groups on the paths from the given
    // nodes up to the root are summed again, the deepest from their records and the others from
    // their groups' footers. Every footer when that cannot give the same values (event handlers
    // that aggregate, levels with footers of their own, footers not summed yet). Ends at once
    // when a handler frees the tree, as RecalculateFootersValues does.
    void RecalculateFootersOnPaths(std::initializer_list<TGroupDataTreeNodeVz*> From);
    void UpdateAllDataRowHeights();
    void DeleteEmptyNodes();
    void DeleteRecordNodes();
    // Deletes the record node and up to one ancestor per active level left without data children.
    void DeleteRecordNode(TGroupDataTreeNodeVz* RecNode);
    void DeleteRecordNodesUpToLevel(Integer Level);
    void UpdateRecordNodePosInTree(TGroupDataTreeNodeVz* RecNode);
    void ExpandNodePathToView(TGroupDataTreeNodeVz* Node);
    // Writes the inserting key into the key fields of the record being inserted.
    void SetDataSetkeyValue();
    TGroupDataTreeNodeVz* AddRecordNodeForKey(const Variant& AKey, Integer RecViewNo);
    TGroupDataTreeNodeVz* GetNodeToInsertForKey1(TGroupDataTreeNodeVz* ParentNode, const Variant& Key1,
                                                 TNodeAttachModeVz& InsertMode, TSortOrderVz SortOrder);
    void AddDataNode(TGroupDataTreeNodeVz* Node, TGroupDataTreeNodeVz* Destination, bool ReIndex, TNodeAttachModeVz Mode);
    TGroupDataTreeNodeVz* AddChildDataNode(const String& Text, TGroupDataTreeNodeVz* Parent, TObject* Data);
    // Collapses or expands every node at a depth.
    void SetLevelExpanded(Integer Level, bool Expanded);
    // Starts a new record at the end of a group of the deepest level.
    void AppendDataRec(TGroupDataTreeNodeVz* Group, IMemTableVz* AIntMemTable, TDataSet* ADataSet);

    void ExpandedChanged(TBaseTreeNodeVz* Node) override;
    // Lists the shown rows again after groups opened or shut, the grid told before and after.
    void RelistExpanded();
    // Frees every node, and with them the visible rows, the look-up of the records and the
    // values kept per record: nothing is listed or found until the tree is built again.
    void Clear() override;

    // How many times view numbers were moved (by an inserted or deleted record) since the tree was
    // made: a node whose number has followed fewer catches up when it is read.
    std::uint32_t ViewShiftCount() const { return FViewShiftBase + std::uint32_t(FViewShifts.size()); }

    // Held on the stack across a call into the grid that runs the application's handlers (a group
    // row measured): reads false from the moment the tree is freed (with its grid); the call then
    // ends without touching the tree or its nodes.
    class TAliveVz : public TStackMark {
    public:
        explicit TAliveVz(TGridGroupDataTreeVz* Tree) : TStackMark(Tree->FAlive) {}
    };

private:
    friend class TGroupDataTreeNodeVz;
    TStackMark* FAlive = nullptr;  // the innermost call's mark, each outer one behind it
    static TGroupDataTreeNodeVz* Cast(TBaseTreeNodeVz* N) { return static_cast<TGroupDataTreeNodeVz*>(N); }
    // ---- records made on demand ----
    // A group of the deepest level filled by the bulk build keeps its records as a range of the
    // build's view numbers in their order (FBulkSpace's Sorted) and Count pending children. The
    // numbers follow the view's renumberings as nodes do: they have all followed the first
    // FPendingShiftsSeen of them.
    void MakePendingRecords(TGroupDataTreeNodeVz* Group, Integer Count);
    // Makes the records of Sorted[From, From + Count) and links them to Group from position At on.
    void MakeRecordsOfRun(TGroupDataTreeNodeVz* Group, Integer From, Integer Count, Integer At);
    // The group's pending view numbers, brought up to date (ChildrenPending() of them).
    const int* PendingRows(TGroupDataTreeNodeVz* Group);
    // Puts the group's records just made in the places of the rows listed for them (its tag each).
    void PendingRecordsListed(TGroupDataTreeNodeVz* Group);
    // Brings every pending view number up to date with the renumberings noted.
    void CatchUpPendingRows();
    // Calls Fn for every group below P (P included) whose records are pending, making nothing.
    void ForEachPendingGroup(TGroupDataTreeNodeVz* P, const std::function<void(TGroupDataTreeNodeVz*)>& Fn);
    // A record look-up entry of a pending record names its group, tagged in the lowest bit.
    static TGroupDataTreeNodeVz* PendingTag(TGroupDataTreeNodeVz* Group) {
        return reinterpret_cast<TGroupDataTreeNodeVz*>(reinterpret_cast<std::uintptr_t>(Group) | 1u);
    }
    static TGroupDataTreeNodeVz* PendingGroupOf(TGroupDataTreeNodeVz* Entry) {
        const std::uintptr_t P = reinterpret_cast<std::uintptr_t>(Entry);
        return P & 1u ? reinterpret_cast<TGroupDataTreeNodeVz*>(P & ~std::uintptr_t(1)) : nullptr;
    }
    // Whether the data children of P are records (pending or made).
    static bool HoldsRecords(TGroupDataTreeNodeVz* P) {
        return P->ChildrenPending() > 0 || (P->Count() > 0 && P->Items(0)->NodeType() == dntDataSetRecordVz);
    }
    // The group of a record still pending (no node made for it yet), else nil.
    TGroupDataTreeNodeVz* PendingGroupOfRecord(Integer RecNum) const;
    // The row of a pending record of Group in the visible rows, else -1.
    Integer PendingRecordRow(TGroupDataTreeNodeVz* Group, Integer RecNum) const;
    // A pending record changed: true when it stayed in its groups and was followed without making
    // its node; false, with nothing changed, when the general road must take it.
    bool PendingRecordChanged(TGroupDataTreeNodeVz* Group, Integer RecNum);
    std::uint32_t FPendingShiftsSeen = 0;
    long long FPendingRecordsMade = 0;
    void FillRecordNode(TGroupDataTreeNodeVz* Node, Integer ViewNo, const Variant& FullKey);
    // Every number from From on moves by Delta: noted, and applied to each node when it is next
    // read; once many are noted, every node is brought up to date and the notes go.
    void ShiftViewNumbers(Integer From, Integer Delta);
    // Whether a node is a row of the flat list when its path is open (see RebuildFlatVisibleList).
    bool IsRowNode(TGroupDataTreeNodeVz* N) const;
    void CollectRows(TGroupDataTreeNodeVz* N, std::vector<TGroupDataTreeNodeVz*>& Out) const;
    // The record node, or the highest group that holds nothing but it.
    TGroupDataTreeNodeVz* LoneChainTop(TGroupDataTreeNodeVz* RecNode) const;
    // Take out / put in the rows of X's subtree where they stand (none when a group above is
    // shut); false when the rows must be listed anew.
    bool UnlistRows(TGroupDataTreeNodeVz* X);
    bool ListRows(TGroupDataTreeNodeVz* X);
    void IndexRecordNodes();
    // Marks the rows to be measured again: every row, or (Records false) every row but the
    // records', for records just made, which are marked already.
    void MarkRowHeights(bool Records);
    bool RecalculateFooterPaths(std::vector<TGroupDataTreeNodeVz*> Dirty);
    // Places every record of the view under its groups in one go (see grouptreebuildvz.cpp);
    // false, with the tree untouched, for keys it cannot order that way.
    // FooterRows, when given, takes the values the footers read from each record on the way.
    bool BuildRecordNodesInBulk(IMemTableVz* MT, Integer Rows, TGroupFooterRowsVz* FooterRows);
    // The bulk build's arrays of a value per record, kept with their memory for the next build:
    // a million records' worth asked of the system anew faults in every page again.
    struct TBulkSpaceVz;
    struct TBulkSpaceFreeVz {
        void operator()(TBulkSpaceVz* P) const;
    };
    std::unique_ptr<TBulkSpaceVz, TBulkSpaceFreeVz> FBulkSpace;
    // Gives each item of Items its place among Fields (a field read for several items once).
    static void AssignFooterSlots(TGridDataGroupFooterColumnItemsVz* Items, std::vector<TField*>& Fields);
    // The footer nodes of P and of the groups below it, in the tree's order.
    void CollectFooterNodes(TGroupDataTreeNodeVz* P, std::vector<TGroupDataTreeNodeVz*>& Out);
    // The nodes below P (P itself included) whose data children are records, in the tree's order.
    void CollectRecordParents(TGroupDataTreeNodeVz* P, std::vector<TGroupDataTreeNodeVz*>& Out);
    // The record nodes below P in the tree's order, until Fn answers false (false then).
    bool ForEachRecordNode(TGroupDataTreeNodeVz* P, const std::function<bool(TGroupDataTreeNodeVz*)>& Fn);
    // Sums the footer nodes' items over plain numbers (see groupfooterssumvz.cpp); false, with
    // the values to be summed the general way, when a field's values are not of one such kind.
    bool SumFootersTyped(const std::vector<TGroupDataTreeNodeVz*>& FooterNodes, const std::vector<TField*>& Fields);
    Integer ActiveCount() const;
    // The values the footers read from every record, kept from the last build and following every
    // record event, so that an edit changes its footers by the difference (groupfootersdeltavz.cpp).
    void KeepRowValues(TGroupFooterRowsVz* Rows);
    // Keeps values read for every record, each at its view number.
    void KeepRowValuesInViewOrder(TGroupFooterRowsVz& Rows);
    void RowValuesInserted(Integer RecNum);
    void RowValuesDeleted(Integer RecNum);
    void RowValuesRead(Integer RecNum);
    // The same for the record the table's instant read stands on (a group summed again from its
    // records keeps what it counted, so that a record deleted later takes out what it put in).
    void RowValuesReadEntered(Integer RecNum);
    // False, with nothing changed, when the difference cannot give what summing again gives.
    // Group is the record's group, V its view number (the record's node need not be made).
    bool AdjustFootersForEdit(TGroupDataTreeNodeVz* Group, Integer V);
    // The same for a record just inserted into standing groups (Inserted): its values join theirs.
    bool AdjustFootersByRecord(TGroupDataTreeNodeVz* Group, Integer V, bool Inserted);
    // The same for a record deleted (its values at Slot) from the groups From and above.
    bool AdjustFootersForDelete(TGroupDataTreeNodeVz* From, std::uint32_t Slot);

    std::unique_ptr<TGroupFooterRowsVz> FRowValues;
    TGridDataGroupsVz* FGridDataGroups;
    // The visible rows (see grouptreeseqvz.h: a row comes or goes in logarithmic time).
    std::unique_ptr<TGroupTreeSeqVz<TGroupDataTreeNodeVz*>> FFlatVisibleList;
    Integer FUpateCount = 0;
    Integer FFlatListBuilds = 0;
    // The record node of each view number (a look-up kept beside the tree), with the record's
    // slot among the kept footer values (FRowValues), which do not move when records come or go.
    struct TRecordEntryVz {
        TGroupDataTreeNodeVz* Node = nullptr;
        std::uint32_t Slot = UINT32_MAX;
        bool operator==(const TRecordEntryVz& O) const { return Node == O.Node && Slot == O.Slot; }
    };
    std::unique_ptr<TGroupTreeSeqVz<TRecordEntryVz>> FRecordNodes;
    // Slots of FRowValues that deleted records left, for the next records to take.
    std::vector<std::uint32_t> FFreeSlots;
    // The slot of view number V among the kept footer values, else UINT32_MAX.
    std::uint32_t RowSlot(Integer V) const;
    // The kept values' slot of a record, or none (UINT32_MAX) when no values are kept; a record
    // without a slot of its own drops the kept values (the footers are summed again).
    std::uint32_t KeptRowSlot(Integer RecNum);
    // Makes FRecordNodes the given nodes in view order, each with the slot of its number.
    void SetRecordNodes(TGroupDataTreeNodeVz* const* Nodes, std::size_t Count);
    // Lists Rows as the visible rows.
    void SetFlatVisibleList(const std::vector<TGroupDataTreeNodeVz*>& Rows);
    bool FRecordNodesValid = false;
    // The records' footer values read by the build that has just run, while its footers are summed.
    const TGroupFooterRowsVz* FFooterRows = nullptr;
    bool FBulkBuild = true;
    // The nearest ancestor that DeleteRecordNode left standing.
    TGroupDataTreeNodeVz* FSurvivingParent = nullptr;
    struct TViewShiftVz {
        Integer From, Delta;
    };
    // The renumberings not yet applied to every node; FViewShiftBase were applied before them.
    std::vector<TViewShiftVz> FViewShifts;
    std::uint32_t FViewShiftBase = 0;
};

inline Integer TGroupDataTreeNodeVz::DataSetRecordViewNo() const {
    // A number below 0 is never moved.
    if (FDataSetRecordViewNo >= 0) {
        const TTreeListVz* T = TBaseTreeNodeVz::Owner();
        if (T && FViewShiftsSeen != static_cast<const TGridGroupDataTreeVz*>(T)->ViewShiftCount()) FollowViewShifts();
    }
    return FDataSetRecordViewNo;
}

inline void TGroupDataTreeNodeVz::SetDataSetRecordViewNo(Integer Value) {
    FDataSetRecordViewNo = Value;
    if (const TTreeListVz* T = TBaseTreeNodeVz::Owner()) FViewShiftsSeen = static_cast<const TGridGroupDataTreeVz*>(T)->ViewShiftCount();
}

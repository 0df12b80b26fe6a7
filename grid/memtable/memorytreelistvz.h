// The tree of a records view in tree mode: a general tree list (TTreeListVz) whose nodes
// (TMemRecNodeVz) stand for the view's items, one node per record, the record as the node's data.
// A node's parent is the node of the record whose key values (the view's TreeViewKeyFieldName)
// equal this record's parent-key values (TreeViewRefParentFieldName). Records naming no record, or
// themselves, hang under the root.
//
// A program reaches it as any tree list: the root's children, a node's children, parent, level,
// index, expansion and visibility, the walks, Expand and Collapse (the view's rows follow; the
// view's expanding event may refuse), MoveTo and SortData (the rows are listed anew). The
// view's own calls go by view item (TMemRecViewVz: nullptr stands for the root).
//
// The tree is built once from all records and then kept record by record; parents are found
// through a map of the keys beside the tree, never by searching it (a key held by several records
// names the first of them in storage or sort order, as the whole build has it). It keeps three
// derived lists, rebuilt only when asked after a change: every node depth first (the flat list),
// the visible nodes under visible ancestors (the accountable items) and, of those, the ones under
// expanded ancestors (the view's rows).
#pragma once

#include "grid/memtable/treelistvz.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

#include <QHash>
#include <QSet>

#include <vector>

class TRecordsViewVz;
class TMemRecViewVz;
class TMemoryRecordVz;
class TMemoryTreeListVz;

// The node of one view item: its data is the item's record.
class TMemRecNodeVz : public TBaseTreeNodeVz {
    SDELKA_CLASS(TMemRecNodeVz, TBaseTreeNodeVz)
public:
    TMemRecNodeVz() = default;
    // A node freed while its item still names it (a program deleting it) leaves the item without.
    ~TMemRecNodeVz() override;

    // The view item (nullptr for the root, and for a node a program made itself).
    TMemRecViewVz* ViewItem() const { return FItem; }
    TMemoryRecordVz* Rec() const;
    // While set the node's expansion changes without telling anybody (the view's events, the
    // rows).
    bool LockUpdate() const { return FLockUpdate; }
    void SetLockUpdate(bool Value) { FLockUpdate = Value; }

    bool ExpandedChanging() override;
    void ExpandedChanged() override;
    // The record is the node's data (kept by the item, not in the node).
    TObject* NodeData() const override;

private:
    friend class TMemoryTreeListVz;
    friend class TRecordsViewVz;
    TMemRecViewVz* FItem = nullptr;
    // Scratch of the tree's walks over every node (set before it is read in each walk).
    unsigned char FMark = 0;
    bool FLockUpdate = false;
};

class TMemoryTreeListVz : public TTreeListVz {
    SDELKA_CLASS(TMemoryTreeListVz, TTreeListVz)
protected:
    explicit TMemoryTreeListVz(TRecordsViewVz* ARecordsView);
    ~TMemoryTreeListVz() override;

public:
    // NodesFreed (the tree list's) counts the nodes freed here too: a node or item taken before a
    // handler ran may be gone when it moved. The tree list's TNodeWatchVz tells whether one node
    // was freed (by a handler) while the watch lives.
    void AfterConstruction() override;
    // Frees the nodes one by one (a chain of records may be deep).
    void BeforeDestruction() override;

    TRecordsViewVz* RecordsView() const { return FRecordsView; }

    // ---- settings ----
    // The expansion a new node gets (changing it forgets every node expanded or collapsed since).
    bool DefaultNodeExpanded() const { return FDefaultNodeExpanded; }
    void SetDefaultNodeExpanded(bool Value);
    // Whether a new node shows children before it has any; it shows them so until its first child
    // comes.
    bool DefaultNodeHasChildren() const { return FDefaultNodeHasChildren; }
    void SetDefaultNodeHasChildren(bool Value);
    // How the node of Rec, a record about to be added, starts: expanded or not, and showing
    // children before it has any or not (a record typed into a table in tree mode). A record that
    // was not added after all is forgotten with ForgetRecord.
    void PresetNewNode(TMemoryRecordVz* Rec, bool Expanded, bool HasChildren);
    void ForgetRecord(TMemoryRecordVz* Rec);
    // Kept for callers; the tree itself never reads it.
    TMemRecViewVz* DefaultParentNode() const { return FDefaultParentNode; }
    void SetDefaultParentNode(TMemRecViewVz* Value) { FDefaultParentNode = Value; }
    // False: every descendant of a node that passes the filter is shown too.
    bool FilterNodeIfParentVisible() const { return FFilterNodeIfParentVisible; }
    void SetFilterNodeIfParentVisible(bool Value);
    // True: a record added after its children takes them under it.
    bool FullBuildCheck() const { return FFullBuildCheck; }
    void SetFullBuildCheck(bool Value) { FFullBuildCheck = Value; }
    const String& KeyFieldNames() const;
    const String& ParentFieldNames() const;
    // The view's sort order: siblings are sorted by it (else they keep storage order).
    const String& SortOrder() const;

    // ---- nodes and items ----
    // The node of a view item (nullptr when the item has none: not in the tree).
    static TMemRecNodeVz* NodeOf(const TMemRecViewVz* Item);
    // The item of a node (nullptr for the root).
    static TMemRecViewVz* ItemOf(const TBaseTreeNodeVz* Node) {
        return Node ? static_cast<const TMemRecNodeVz*>(Node)->ViewItem() : nullptr;
    }
    TMemRecNodeVz* Root() const { return static_cast<TMemRecNodeVz*>(TTreeListVz::Root()); }

    // ---- the derived lists (rebuilt first when out of date; an index outside gives nullptr) ----
    bool VisibleItemsObsolete() const { return FVisibleItemsObsolete; }
    void VisibleItemsBecomeObsolete() { FVisibleItemsObsolete = true; }
    int FlatListCount();
    TMemRecViewVz* FlatListItems(int Index);
    int AccountableCount();
    TMemRecViewVz* AccountableItems(int Index);
    int VisibleExpandedCount();
    TMemRecViewVz* VisibleExpandedItems(int Index) { return GetVisibleExpandedItem(Index); }
    virtual TMemRecViewVz* GetVisibleExpandedItem(int Index);
    const std::vector<TMemRecViewVz*>& FlatItems();
    const std::vector<TMemRecViewVz*>& VisibleItems();
    // The items of the root's children.
    std::vector<TMemRecViewVz*> RootItems() const { return ChildItems(nullptr); }
    // The items of an item's children (nullptr: the root's).
    std::vector<TMemRecViewVz*> ChildItems(const TMemRecViewVz* Parent) const;

    // ---- building ----
    // Frees every node and forgets the keys (the derived lists are out of date).
    void Clear() override;
    // The whole tree from the view's items: parents by key, siblings in storage or sort order,
    // then the derived lists and the view's rows.
    void Build();
    // Adds the node of a record that came after the tree was built and answers its parent
    // (nullptr for the root). The derived lists become out of date.
    TMemRecViewVz* AddChildAtKey(TMemRecViewVz* Node);
    // Gives a node just added by AddChildAtKey its level, expansion and visibility and, when it
    // is a row, its row; False when the addition changed more than that (the caller then builds
    // the visible items again). ListsCurrent: the derived lists were up to date before the node
    // came; they take it in its place and stay so (an append does not list the tree anew).
    bool ShowAddedNode(TMemRecViewVz* Node, bool ListsCurrent = false);
    // Puts Node among Parent's children (nullptr: the root): after the last child whose record is
    // stored before it, or at its sorted place.
    void AddChild(TMemRecViewVz* Parent, TMemRecViewVz* Node);
    // Where a node of Rec would go among ParentNode's children; -1 for "at the end".
    int GetIndexForNode(TMemoryRecordVz* Rec, TMemRecViewVz* ParentNode) const;
    // Moves a node whose record's parent key (or sort value) changed to its new place; answers
    // the parent.
    TMemRecViewVz* UpdateParent(TMemRecViewVz* Node);
    // True when giving Rec the parent reference NewRefValue (Empty: its own) would make it its own
    // ancestor. Naming itself is not a loop.
    bool CheckReferenceLoop(TMemoryRecordVz* Rec, const Variant& NewRefValue) const;

    // ---- lookups (StartNode nullptr: the whole tree) ----
    TMemRecViewVz* GetNode(TMemRecViewVz* StartNode, TMemoryRecordVz* MemRecord) const;
    TMemRecViewVz* GetNodeAtValue(TMemRecViewVz* StartNode, const String& FieldNames, const Variant& Value) const;
    TMemRecViewVz* GetParentNodeForRec(TMemoryRecordVz* MemRecord) const;
    // The first node below StartNode, depth first, whose values over KeyFieldNames equal
    // MemRecord's values over ParentFieldNames (or, for the second form, RefKeyValue); nullptr for
    // the root when none does or when the reference is Null.
    TMemRecViewVz* GetParentNodeAtKey(TMemRecViewVz* StartNode, const String& KeyFieldNames,
                                      TMemoryRecordVz* MemRecord, const String& ParentFieldNames) const;
    TMemRecViewVz* GetParentNodeAtKeyValue(TMemRecViewVz* StartNode, const String& KeyFieldNames,
                                           const Variant& RefKeyValue, const String& ParentFieldNames) const;
    TMemRecViewVz* GetParentNodeForRefValue(const Variant& RefValue) const;
    // Every node below StartNode whose record names MemRecord as its parent, without descending
    // into the collected ones.
    void GetChildNodesForKey(TMemRecViewVz* StartNode, std::vector<TMemRecViewVz*>& ChildList,
                             TMemoryRecordVz* MemRecord) const;
    // The records of Node's children (ARecurse: of its whole subtree, depth first).
    void GetRecordsList(std::vector<TMemoryRecordVz*>& List, TMemRecViewVz* Node, bool ARecurse) const;

    // ---- navigation ----
    // Depth first over every node.
    TMemRecViewVz* GetNext(TMemRecViewVz* Node) const;
    TMemRecViewVz* GetPrevious(TMemRecViewVz* Node) const;
    TMemRecViewVz* GetNextVisibleSibling(TMemRecViewVz* Node) const;
    TMemRecViewVz* GetPriorVisibleSibling(TMemRecViewVz* Node) const;
    // Expands or collapses a node (with Recurse its whole subtree); False when the view's
    // OnTreeNodeExpanding refused. The view's rows follow.
    bool Expand(TMemRecViewVz* Node, bool Recurse);
    bool Collapse(TMemRecViewVz* Node, bool Recurse);
    bool SetNodeExpanded(TMemRecViewVz* Node, bool Value);
    void FullExpand();
    void FullCollapse();

    // ---- visibility ----
    // A node is visible when its record passes the view's filter or it has visible children; with
    // IsUpdateParent the ancestors follow.
    void UpdateNodeState(TMemRecViewVz* Node, bool IsUpdateParent);
    // Every node below Parent (nullptr: the root), children before their parent.
    void UpdateNodesState(TMemRecViewVz* Parent);
    // A visible node without visible children shows its whole subtree.
    virtual void ShowSubtreesOfVisibleNodes(TMemRecViewVz* Node);
    // The three derived lists and the view's rows, from the tree as it stands.
    void BuildVisibleItems();

    // ---- sorting ----
    virtual void Resort();
    // The order of two nodes' records (the view's record comparison).
    int CompareItems(TMemRecViewVz* Node1, TMemRecViewVz* Node2) const;

    // ---- the general tree list ----
    Integer CompareTreeNodes(TBaseTreeNodeVz* Node1, TBaseTreeNodeVz* Node2, TObject* ParamSort) override;
    // A move through the tree list: the derived lists and the view's rows follow.
    void MoveTo(TBaseTreeNodeVz* Node, TBaseTreeNodeVz* Destination, TNodeAttachModeVz Mode, bool ReIndex) override;
    // Sorts the siblings with CompareProg; the derived lists and the view's rows follow.
    void SortData(const TCompareNodesVz& CompareProg, TObject* ParamSort, bool ARecurse) override;
    // Sorts Node's own children (nullptr: the top nodes) with CompareProg, not deeper; the
    // derived lists and the view's rows follow.
    void SortChildren(TMemRecViewVz* Node, const TCompareNodesVz& CompareProg, TObject* ParamSort);
    // The view may refuse an expansion (its OnTreeNodeExpanding); an expansion changed through the
    // tree list is kept for the node's record, and the rows follow.
    bool ExpandedChanging(TBaseTreeNodeVz* Node) override;
    void ExpandedChanged(TBaseTreeNodeVz* Node) override;

    // The key of a record over some fields as one text (Null when every value is Null).
    static String KeyText(TMemoryRecordVz* Rec, const std::vector<int>& Fields);
    // The same for a reference value (a value, or an array of one per field).
    static String KeyTextOfValue(const Variant& Value, size_t FieldCount);

private:
    friend class TRecordsViewVz;
    friend class TMemRecNodeVz;
    // Frees every node but the root without recursion.
    void FreeNodes();
    // A node about to be freed: counted (its watches hear of it as it goes).
    void NodeFreeing(const TBaseTreeNodeVz* Node);
    // Empties every node's list of children (the root's too) and answers the nodes.
    std::vector<TBaseTreeNodeVz*> UnlinkNodes();
    // A node going: its item forgets it (when it still names it), the derived lists are out of date.
    static void NodeGone(TMemRecNodeVz* Node);
    // The node of a parent item, the root for nullptr.
    TBaseTreeNodeVz* ParentNode(const TMemRecViewVz* Parent) const;
    // The item's node, made (and linked to the item) when it has none.
    TMemRecNodeVz* NodeFor(TMemRecViewVz* Item);
    static TMemRecNodeVz* Child(const TBaseTreeNodeVz* Node, Integer Index) {
        return static_cast<TMemRecNodeVz*>(Node->Item(Index));
    }
    std::vector<TMemRecViewVz*> Subtree(TMemRecViewVz* Node) const;
    // Links Node under Parent (nullptr: the root) at Index (-1 or beyond: last), its siblings
    // renumbered after it; Detach takes it out. Neither walks its subtree (the levels below are
    // set by the next walk).
    void Attach(TMemRecViewVz* Parent, TMemRecViewVz* Node, int Index);
    void Detach(TMemRecViewVz* Node);
    // The node whose key is Key (the first in storage or sort order among equal keys).
    TMemRecViewVz* NodeOfKey(const String& Key) const { return Key.isNull() ? nullptr : FByKey.value(Key, nullptr); }
    // Levels, expansion and the flat list by a walk from the root; then visibility and rows.
    void Walk();
    // False when a filter handler had the tree built anew meanwhile (the walk's nodes are gone).
    bool Visibility();
    void Rows();
    bool Linked() const;
    // The rows and the view's event after a change made through the tree list.
    void ListAnew();
    // The rows of Node's subtree after its expansion changed to Value.
    void ExpansionRows(TMemRecViewVz* Node, bool Value);
    // Puts a node just added into the flat list and, Listed, into the accountable items, each
    // after the nearest node before it there; the lists are up to date then.
    void ListAddedNode(TMemRecViewVz* Node, bool Listed);
    // A childless node of a record in FChildrenAhead shows children (its list of visible
    // children stays empty); one that has children now leaves the set.
    void ShowChildrenAhead(TMemRecNodeVz* Node);

    TRecordsViewVz* FRecordsView;  // owner
    bool FDefaultNodeExpanded = false;
    bool FDefaultNodeHasChildren = false;
    TMemRecViewVz* FDefaultParentNode = nullptr;
    bool FFilterNodeIfParentVisible = true;
    bool FFullBuildCheck = true;
    bool FVisibleItemsObsolete = true;
    // How many times the tree was built: a walk that calls handlers sees a build made under it.
    unsigned FBuilds = 0;
    std::vector<TMemRecViewVz*> FFlat;
    std::vector<TMemRecViewVz*> FVisible;
    // Key text -> the node holding that key: the index of the keys beside the tree.
    QHash<String, TMemRecViewVz*> FByKey;
    // Parent key text -> the nodes that hang under the root because no node had that key when
    // they came: the parent they wait for takes them when it comes (see AddChildAtKey). A node
    // that has moved since (or names another parent now) is passed over then.
    QHash<String, std::vector<TMemRecViewVz*>> FWaiting;
    // Records whose node is not in the default expansion state.
    QSet<TMemoryRecordVz*> FToggledNodes;
    // Records whose node shows children before it has any, and records whose node is not to
    // though FDefaultNodeHasChildren says so (until their node is made).
    QSet<TMemoryRecordVz*> FChildrenAhead;
    QSet<TMemoryRecordVz*> FNoChildrenAhead;
};

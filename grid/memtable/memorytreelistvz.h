// The tree of a records view in tree mode: every view item is a node whose parent is the item of
// the record whose key values (the view's TreeViewKeyFieldName) equal this record's parent-key
// values (TreeViewRefParentFieldName). Records naming no record, or themselves, hang under the
// root; the root is not a node here (nullptr stands for it).
//
// The tree is built once from all records and then kept record by record; parents are found
// through a map of the keys, never by searching the tree (a key held by several records names
// the first of them in storage or sort order, as the whole build has it). It keeps three derived
// lists, rebuilt only when asked after a change: every node depth first (the flat list), the
// visible nodes under visible ancestors (the accountable items) and, of those, the ones under
// expanded ancestors (the view's rows).
#pragma once

#include "platform/rtl/classes.h"
#include "platform/rtl/variant.h"

#include <QHash>
#include <QSet>

#include <vector>

class TRecordsViewVz;
class TMemRecViewVz;
class TMemoryRecordVz;

class TMemoryTreeListVz : public TObject {
    SDELKA_CLASS(TMemoryTreeListVz, TObject)
protected:
    explicit TMemoryTreeListVz(TRecordsViewVz* ARecordsView) : FRecordsView(ARecordsView) {}
    ~TMemoryTreeListVz() override = default;

public:
    TRecordsViewVz* RecordsView() const { return FRecordsView; }

    // ---- settings ----
    // The expansion a new node gets (changing it forgets every node expanded or collapsed since).
    bool DefaultNodeExpanded() const { return FDefaultNodeExpanded; }
    void SetDefaultNodeExpanded(bool Value);
    bool DefaultNodeHasChildren() const { return FDefaultNodeHasChildren; }
    void SetDefaultNodeHasChildren(bool Value) { FDefaultNodeHasChildren = Value; }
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
    // The root's children.
    const std::vector<TMemRecViewVz*>& RootItems() const { return FTop; }

    // ---- building ----
    void Clear();
    // The whole tree from the view's items: parents by key, siblings in storage or sort order,
    // then the derived lists and the view's rows.
    void Build();
    // Adds the node of a record that came after the tree was built and answers its parent
    // (nullptr for the root). The derived lists become out of date.
    TMemRecViewVz* AddChildAtKey(TMemRecViewVz* Node);
    // Gives a node just added by AddChildAtKey its level, expansion and visibility and, when it
    // is a row, its row; False when the addition changed more than that (the caller then builds
    // the visible items again).
    bool ShowAddedNode(TMemRecViewVz* Node);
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
    virtual int CompareTreeNodes(TMemRecViewVz* Node1, TMemRecViewVz* Node2) const;

    // The key of a record over some fields as one text (Null when every value is Null).
    static String KeyText(TMemoryRecordVz* Rec, const std::vector<int>& Fields);
    // The same for a reference value (a value, or an array of one per field).
    static String KeyTextOfValue(const Variant& Value, size_t FieldCount);

private:
    friend class TRecordsViewVz;
    std::vector<TMemRecViewVz*>& ChildrenOf(TMemRecViewVz* Parent);
    const std::vector<TMemRecViewVz*>& ChildrenOfConst(TMemRecViewVz* Parent) const;
    std::vector<TMemRecViewVz*> Subtree(TMemRecViewVz* Node) const;
    void Attach(TMemRecViewVz* Parent, TMemRecViewVz* Node, int Index);
    void Detach(TMemRecViewVz* Node);
    void Renumber(std::vector<TMemRecViewVz*>& Siblings, size_t From);
    // The node whose key is Key (the first in storage or sort order among equal keys).
    TMemRecViewVz* NodeOfKey(const String& Key) const { return Key.isNull() ? nullptr : FByKey.value(Key, nullptr); }
    // Levels, expansion and the flat list by a walk from the root; then visibility and rows.
    void Walk();
    void Visibility();
    void Rows();
    bool Linked() const;

    TRecordsViewVz* FRecordsView;  // owner
    bool FDefaultNodeExpanded = false;
    bool FDefaultNodeHasChildren = false;
    TMemRecViewVz* FDefaultParentNode = nullptr;
    bool FFilterNodeIfParentVisible = true;
    bool FFullBuildCheck = true;
    bool FVisibleItemsObsolete = true;
    std::vector<TMemRecViewVz*> FTop;
    std::vector<TMemRecViewVz*> FFlat;
    std::vector<TMemRecViewVz*> FVisible;
    // Key text -> the node holding that key.
    QHash<String, TMemRecViewVz*> FByKey;
    // Parent key text -> the nodes that hang under the root because no node had that key when
    // they came: the parent they wait for takes them when it comes (see AddChildAtKey). A node
    // that has moved since (or names another parent now) is passed over then.
    QHash<String, std::vector<TMemRecViewVz*>> FWaiting;
    // Records whose node is not in the default expansion state.
    QSet<TMemoryRecordVz*> FToggledNodes;
};

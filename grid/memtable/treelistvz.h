// A general in-memory tree: a container with an invisible root node under which nodes of a
// configurable node class form an ordered tree. Nodes carry a text, an untyped data object (not
// owned), their level and index, expanded and visible flags, and a lazily rebuilt list of their
// visible children (both lists are made when first needed: a leaf has none). A descendant may
// leave a node's first children to be made on the first need (see SetChildrenPending). The tree
// attaches, moves, detaches and deletes nodes, walks them depth-first
// (all nodes or only the visible ones), expands and collapses them with a veto event, and sorts
// siblings with a compare routine. The in-memory dataset's tree mode, the data grid's row grouping
// and its multi-level titles build their trees on it.
#pragma once

#include "grid/core/coretoolsvz.h"
#include "platform/rtl/classes.h"
#include "platform/rtl/events.h"

#include <memory>
#include <vector>

class TBaseTreeNodeVz;
class TTreeListVz;

enum TNodeAttachModeVz { naAddVz, naAddFirstVz, naAddChildVz, naAddChildFirstVz, naInsertVz, naAddAfterVz };

// Negative, zero or positive as Node1 sorts before, with or after Node2.
using TCompareNodesVz = TEvent<Integer(TBaseTreeNodeVz* Node1, TBaseTreeNodeVz* Node2, TObject* ParamSort)>;
using TTreeNodeNotifyEvent = TEvent<void(TBaseTreeNodeVz* Sender)>;
using TTreeNodeNotifyResultEvent = TEvent<bool(TBaseTreeNodeVz* Sender)>;
// The class of a node class: TBaseTreeNodeVz or a descendant made through its virtual
// constructor (a public default constructor).
using TTreeNodeClassVz = TClass;

class TBaseTreeNodeVz : public TPersistent {
    SDELKA_CLASS(TBaseTreeNodeVz, TPersistent)
public:
    // The virtual constructor: Visible set, Expanded clear, Index -1, no lists yet.
    TBaseTreeNodeVz();
    // Frees every child first (each frees its own subtree), then the two lists. A node freed while
    // still linked (not through DeleteNode) leaves its parent's lists first, its later siblings
    // numbered again.
    ~TBaseTreeNodeVz() override;

    // ---- fields ----
    // The data object set, else the one the node's class knows without keeping it (NodeData).
    TObject* Data() const { return FAux && FAux->Data ? FAux->Data : NodeData(); }
    void SetData(TObject* Value) {
        if (FAux || Value) Aux().Data = Value;
    }
    bool Expanded() const { return FExpanded; }
    // Stores the value when it differs and ExpandedChanging allows it, then ExpandedChanged. A
    // handler asked first that freed the node (or its tree) leaves it alone.
    void SetExpanded(bool Value);
    bool HasChildren() const { return FHasChildren; }
    void SetHasChildren(bool Value) { FHasChildren = Value; }
    // Rebuilds the visible list first when it is obsolete.
    bool HasVisibleChildren();
    // Shows (or hides) the expand sign until the visible list is next built.
    void SetHasVisibleChildren(bool Value) { FHasVisibleChildren = Value; }
    Integer Index() const { return FIndex; }
    void SetIndex(Integer Value) { FIndex = Value; }
    // The children in order (those still pending are made first); the list does not free them.
    TObjectListVz* Items() const { return FAux && FAux->Items && !FAux->Pending ? FAux->Items.get() : ItemsSlow(); }
    Integer Level() const { return FLevel; }
    // Sets the level and renumbers the subtree below it. A level beyond the owner's MaxLevel for
    // this node or any of its descendants raises "TBaseTreeNodeVz.SetLevel: Max level exceed - "
    // plus MaxLevel, and nothing is renumbered.
    void SetLevel(Integer NewLevel);
    TTreeListVz* Owner() const { return FOwner; }
    void SetOwner(TTreeListVz* Value) { FOwner = Value; }
    // A detached node keeps the parent it left; that one may be freed meanwhile, so the tree reads
    // a node's parent only while the node is linked (in its parent's list).
    TBaseTreeNodeVz* Parent() const { return FParent; }
    void SetParent(TBaseTreeNodeVz* Value) { FParent = Value; }
    // True while the node stands in its parent's list of children (Add, Insert, an attach), False
    // once it left it (Delete, Clear, a detach).
    bool Linked() const { return FLinked; }
    // The parent while the node is linked, else nullptr.
    TBaseTreeNodeVz* LinkedParent() const { return FLinked ? FParent : nullptr; }
    const String& Text() const;
    void SetText(const String& Value);
    bool Visible() const { return FVisible; }
    // Stores the value when it differs and VisibleChanging allows it, then VisibleChanged. The
    // root's Visible is never changed.
    void SetVisible(bool Value);
    // The number of visible children (the visible list is rebuilt first when obsolete).
    Integer VisibleCount();
    // Position among the parent's visible children, valid for visible children after a rebuild.
    Integer VisibleIndex() const { return FVisibleIndex; }
    // The visible children in order: Items itself while every child is visible.
    TObjectListVz* VisibleItems();
    bool VisibleItemsObsolete() const { return FVisibleItemsObsolete; }
    // The node's own list of visible children as it stands (no rebuild).
    TObjectListVz* VisibleItemsList() const {
        return FAux && FAux->VisibleItems ? FAux->VisibleItems.get() : MakeVisibleItems();
    }

    // ---- children ----
    // Every child, the pending ones included (counting them does not make them).
    Integer Count() const { return FAux ? (FAux->Items ? FAux->Items->Count() : 0) + FAux->Pending : 0; }
    TBaseTreeNodeVz* Item(Integer Index) const { return static_cast<TBaseTreeNodeVz*>(Items()->Items(Index)); }
    // Children made on demand: Count leaves, standing before the children made so far, that
    // MakePendingChildren makes the first time the children are handed out (Items, Item, the
    // visible children, an attach under the node); counting them makes nothing. Zero drops them
    // unmade (a node freed or emptied drops them so).
    Integer ChildrenPending() const { return FAux ? FAux->Pending : 0; }
    void SetChildrenPending(Integer Count);
    // The children made so far, as they stand (nothing is made): with pending children, the
    // ones after them.
    Integer MadeCount() const { return FAux && FAux->Items ? FAux->Items->Count() : 0; }
    TBaseTreeNodeVz* MadeItem(Integer Index) const { return static_cast<TBaseTreeNodeVz*>(FAux->Items->Items(Index)); }
    // The Index-th visible child.
    TBaseTreeNodeVz* VisibleItem(Integer Index);

    // Appends Child and answers its position. A child of another tree is refused with
    // "TBaseTreeNodeVz.Add: Tree nodes can not has different Owners" and nothing changes.
    Integer Add(TBaseTreeNodeVz* Child);
    // Inserts Child at Index, with the same owner check.
    void Insert(Integer Index, TBaseTreeNodeVz* Child);
    // Removes the child at Index from Items without freeing it.
    void Delete(Integer Index);
    // Swaps two children and gives both their new Index.
    void Exchange(Integer Index1, Integer Index2);
    void BuildVisibleItems();
    // Hoare quicksort of the children L..R with CompareProg.
    void QuickSort(Integer L, Integer R, const TCompareNodesVz& CompareProg, TObject* ParamSort);
    // True when Node is this node or one of its ancestors (the walk up ends at a detached node).
    bool IsNodeOrAncestor(const TBaseTreeNodeVz* Node) const;
    // Raises the level message unless this subtree fits below MaxLevel when this node is at NewLevel.
    void CheckLevel(Integer NewLevel) const;

    // ---- virtual operations ----
    // The data of a node given none: nullptr here.
    virtual TObject* NodeData() const { return nullptr; }
    // Makes the Count pending children and links them as the first children (AttachChildren).
    // The pending count is already zero when it is called.
    virtual void MakePendingChildren(Integer Count);
    virtual bool ExpandedChanging();
    virtual bool VisibleChanging();
    virtual void VisibleItemsBecomeObsolete();
    virtual void ChildVisibleChanged(TBaseTreeNodeVz* Child);
    // Empties Items and VisibleItems without freeing the children (the tree frees them first).
    virtual void Clear();
    virtual void ExpandedChanged();
    // Sorts the children with CompareProg and, with ARecurse, every subtree the same way.
    virtual void SortData(const TCompareNodesVz& CompareProg, TObject* ParamSort, bool ARecurse);
    virtual void VisibleChanged();

private:
    friend class TTreeListVz;
    TObjectListVz* MakeItems() const;
    // Items when the list is not made yet or children are pending.
    TObjectListVz* ItemsSlow() const;
    TObjectListVz* MakeVisibleItems() const;
    // Unlinks a child that is being freed (nothing when it is not in the list).
    void ForgetChild(TBaseTreeNodeVz* Child);
    // What only a node with children, a text or data holds, made on the first need: a tree may
    // hold a node per record of a large view, and a leaf has none of it.
    struct TAuxVz {
        TOwned<TObjectListVz> Items;
        TOwned<TObjectListVz> VisibleItems;
        Integer VisibleCount = 0;
        // Children still to be made (see SetChildrenPending).
        Integer Pending = 0;
        TObject* Data = nullptr;
        String Text;
    };
    TAuxVz& Aux() const {
        if (!FAux) FAux = std::make_unique<TAuxVz>();
        return *FAux;
    }
    Integer VisibleCountNow() const { return FAux ? FAux->VisibleCount : 0; }

    // The fields packed, the flags first (beside the object's own).
    bool FExpanded = false;
    bool FHasChildren = false;
    bool FHasVisibleChildren = false;
    bool FVisible = true;
    bool FVisibleItemsObsolete = false;
    bool FLinked = false;
    bool FWatched = false;  // a TTreeListVz::TNodeWatchVz is held on it: its freeing is told
    Integer FIndex = -1;
    Integer FLevel = 0;
    mutable std::unique_ptr<TAuxVz> FAux;
    TTreeListVz* FOwner = nullptr;  // owner
    TBaseTreeNodeVz* FParent = nullptr;
    Integer FVisibleIndex = -1;
};

class TTreeListVz : public TComponent {
    SDELKA_CLASS(TTreeListVz, TComponent)
protected:
    // Made without an owner: New<TTreeListVz>(TBaseTreeNodeVz::StaticClass()). The root is made
    // in AfterConstruction through the node class's virtual constructor; a class that is not a
    // node class raises EInvalidCast.
    explicit TTreeListVz(TTreeNodeClassVz AItemClass);
    ~TTreeListVz() override;

public:
    // Held on the stack across a call that runs handlers which may free Node: Gone() reads true
    // from the moment Node is freed, or the tree with it.
    class TNodeWatchVz {
    public:
        TNodeWatchVz(TTreeListVz* Tree, const TBaseTreeNodeVz* Node);
        ~TNodeWatchVz();
        TNodeWatchVz(const TNodeWatchVz&) = delete;
        TNodeWatchVz& operator=(const TNodeWatchVz&) = delete;
        bool Gone() const { return FGone; }

    private:
        friend class TTreeListVz;
        // for the call; the tree clears it when it goes first (a handler freeing the tree)
        TTreeListVz* FTree;
        TBaseTreeNodeVz* FNode;
        bool FGone = false;
    };
    // A watched node being freed: its watches read Gone.
    void WatchedNodeGone(const TBaseTreeNodeVz* Node);

    void AfterConstruction() override;
    // Frees the root and so every node.
    void BeforeDestruction() override;
    // Grows with every node freed through the tree (DeleteChildren, DeleteNode, Clear, a
    // descendant's own frees): a walk over nodes listed before a handler ran knows they are all
    // still there while it reads the same.
    unsigned NodesFreed() const { return FNodesFreed; }

    TTreeNodeClassVz ItemClass() const { return FItemClass; }
    Integer MaxLevel() const { return FMaxLevel; }
    void SetMaxLevel(Integer Value) { FMaxLevel = Value; }
    TBaseTreeNodeVz* Root() const { return FRoot; }

    TTreeNodeNotifyEvent OnExpandedChanged;
    TTreeNodeNotifyResultEvent OnExpandedChanging;

    // A detached node of ItemClass: no parent, owner this tree, level 0, Index -1.
    TBaseTreeNodeVz* CreateNode(const String& Text, TObject* Data);
    // A new last child of Parent (the root when nil).
    TBaseTreeNodeVz* AddChild(const String& Text, TBaseTreeNodeVz* Parent, TObject* Data);
    // Links a detached node relative to Destination (the root when nil; the root takes only the
    // child modes; the sibling modes need a linked Destination). Every call that links ends with
    // NodeLocationChanged(Node, false, -1, nil). Without ReIndex the Index of siblings after an
    // insertion point is left stale. A new parent within Node's own subtree raises
    // "Reference-loop found" and nothing changes.
    void AttachNode(TBaseTreeNodeVz* Node, TBaseTreeNodeVz* Destination, TNodeAttachModeVz Mode, bool ReIndex);
    // Links Count detached nodes as children of Parent (the root when nil) from position At on, in
    // their order; the children that stood from At on follow them. Each gets its Index and level
    // and NodeLocationChanged(Node, false, -1, nil), as AttachNode gives it. A node of another
    // tree or past MaxLevel is refused, as AttachNode refuses it, before anything is linked.
    void AttachChildren(TBaseTreeNodeVz* Parent, Integer At, TBaseTreeNodeVz* const* Nodes, Integer Count);
    // Unlinks the node from its parent (it keeps its Parent and Index fields), then
    // NodeLocationChanged(Node, true, old index, old parent).
    void DetachNode(TBaseTreeNodeVz* Node, bool ReIndex);
    // Frees every child of Node with their subtrees.
    void DeleteChildren(TBaseTreeNodeVz* Node);
    // Frees the node's subtree, detaches and frees it. The root only loses its children.
    void DeleteNode(TBaseTreeNodeVz* Node, bool ReIndex);
    // Frees every node but the root (a descendant drops what it keeps about them too).
    virtual void Clear();
    // Renumbers Node's children FromIndex..ToIndex (-1: first, last); Node nil means the root.
    void UpdateNodeIndexes(TBaseTreeNodeVz* Node, bool Recurse, Integer FromIndex, Integer ToIndex);
    // A handler that frees a node on the way (or the tree) ends the walk there; one that only
    // replaces the children of the node it was asked about lets it go on over the new ones.
    void Expand(TBaseTreeNodeVz* Node, bool Recurse);
    void Collapse(TBaseTreeNodeVz* Node, bool Recurse);

    // ---- navigation (nil where no node qualifies) ----
    TBaseTreeNodeVz* GetFirstChild(TBaseTreeNodeVz* Node) const;
    TBaseTreeNodeVz* GetLastChild(TBaseTreeNodeVz* Node) const;
    TBaseTreeNodeVz* GetPrevSibling(TBaseTreeNodeVz* Node) const;
    TBaseTreeNodeVz* GetNextSibling(TBaseTreeNodeVz* Node) const;
    TBaseTreeNodeVz* GetFirst() const;
    TBaseTreeNodeVz* GetLast(TBaseTreeNodeVz* Node) const;
    TBaseTreeNodeVz* GetNext(TBaseTreeNodeVz* Node) const;
    TBaseTreeNodeVz* GetPrevious(TBaseTreeNodeVz* Node) const;
    bool HasChildNodes(TBaseTreeNodeVz* Node) const;
    TBaseTreeNodeVz* GetNode(TBaseTreeNodeVz* StartNode, TObject* Data) const;
    TBaseTreeNodeVz* GetFirstVisible() const;
    bool NodeParentsVisible(TBaseTreeNodeVz* Node, bool ConsiderCollapsed) const;
    // The next node in depth-first order that is visible with visible (and, with
    // ConsiderCollapsed, expanded) ancestors. From a node that is itself out of reach, the search
    // goes on after the outermost hidden or collapsed node on its path, so it never answers a
    // node that precedes the start node.
    TBaseTreeNodeVz* GetNextVisible(TBaseTreeNodeVz* Node, bool ConsiderCollapsed) const;
    TBaseTreeNodeVz* GetNextVisibleSibling(TBaseTreeNodeVz* Node) const;
    TBaseTreeNodeVz* GetPriorVisibleSibling(TBaseTreeNodeVz* Node) const;

    // ---- virtual operations ----
    // 0 here; descendants compare.
    virtual Integer CompareTreeNodes(TBaseTreeNodeVz* Node1, TBaseTreeNodeVz* Node2, TObject* ParamSort);
    virtual bool ExpandedChanging(TBaseTreeNodeVz* Node);
    virtual void ExpandedChanged(TBaseTreeNodeVz* Node);
    // Moves an attached node relative to Destination (a node, not nil). Moving a node under
    // itself raises "Reference-loop found"; an attach that would be refused (another tree,
    // MaxLevel) raises before the node is unlinked. The tree is unchanged on every error.
    virtual void MoveTo(TBaseTreeNodeVz* Node, TBaseTreeNodeVz* Destination, TNodeAttachModeVz Mode, bool ReIndex);
    virtual void SortData(const TCompareNodesVz& CompareProg, TObject* ParamSort, bool ARecurse);
    // A hook for descendants: called after a node was attached or detached.
    virtual void NodeLocationChanged(TBaseTreeNodeVz* Node, bool Detached, Integer OldIndex,
                                     TBaseTreeNodeVz* OldParent);

protected:
    // For a descendant that frees nodes itself: counted in NodesFreed.
    void CountNodeFreed() { ++FNodesFreed; }
    // For a descendant that sets its nodes' states itself in walks over the whole tree: each set
    // without a word to anybody (no event, no level check, nothing below the node touched; a
    // visibility set so leaves the parent's list of visible children to be marked obsolete).
    static void PutNodeLevel(TBaseTreeNodeVz* Node, Integer Level) { Node->FLevel = Level; }
    static void PutNodeExpanded(TBaseTreeNodeVz* Node, bool Value) { Node->FExpanded = Value; }
    static void PutNodeVisible(TBaseTreeNodeVz* Node, bool Value) { Node->FVisible = Value; }

private:
    TBaseTreeNodeVz* NewNode();
    void FreeRoot();
    // Expand and Collapse: false once a handler freed the tree or deleted nodes through it.
    bool SetExpandedWalk(TBaseTreeNodeVz* Node, bool Value, bool Recurse);

    TTreeNodeClassVz FItemClass = nullptr;
    Integer FMaxLevel = 1000;
    TBaseTreeNodeVz* FRoot = nullptr;
    unsigned FNodesFreed = 0;
    std::vector<TNodeWatchVz*> FWatches;
};

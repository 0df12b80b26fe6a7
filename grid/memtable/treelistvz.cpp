#include "grid/memtable/treelistvz.h"

#include <algorithm>
#include <vector>

namespace {

const char* const SDifferentOwners = "TBaseTreeNodeVz.Add: Tree nodes can not has different Owners";
const char* const SMaxLevelExceed = "TBaseTreeNodeVz.SetLevel: Max level exceed - ";
const char* const SReferenceLoop = "Reference-loop found";

// Where the node really sits in its parent's Items: its Index when that is still current, else
// a search (siblings' indexes go stale after an attach without renumbering). -1 when the node is
// not linked.
Integer PositionInParent(const TBaseTreeNodeVz* Node) {
    TBaseTreeNodeVz* P = Node ? Node->LinkedParent() : nullptr;
    if (!P) return -1;
    Integer I = Node->Index();
    if (I >= 0 && I < P->Count() && P->Item(I) == Node) return I;
    return P->Items()->IndexOf(const_cast<TBaseTreeNodeVz*>(Node));
}

// Depth of the subtree below Node (0 for a leaf; pending children are leaves).
Integer SubtreeHeight(const TBaseTreeNodeVz* Node) {
    Integer H = Node->ChildrenPending() > 0 ? 1 : 0;
    for (Integer I = 0; I < Node->MadeCount(); ++I) H = std::max(H, SubtreeHeight(Node->MadeItem(I)) + 1);
    return H;
}

bool IsChildMode(TNodeAttachModeVz Mode) { return Mode == naAddChildVz || Mode == naAddChildFirstVz; }

// The children made so far, taken before any is expanded or collapsed (which may make the pending
// ones in front of them). Pending children are new leaves, collapsed, with nothing below them: a
// recursive expand or collapse leaves them as they are made.
std::vector<TBaseTreeNodeVz*> MadeChildren(const TBaseTreeNodeVz* Node) {
    std::vector<TBaseTreeNodeVz*> Out;
    for (Integer I = 0; I < Node->MadeCount(); ++I) Out.push_back(Node->MadeItem(I));
    return Out;
}

}  // namespace

// ---- TBaseTreeNodeVz ----------------------------------------------------------------------------

TBaseTreeNodeVz::TBaseTreeNodeVz() = default;

TBaseTreeNodeVz::~TBaseTreeNodeVz() {
    // The children go first, each let go of by this node before it is freed.
    for (Integer I = 0; I < MadeCount(); ++I) {
        MadeItem(I)->FParent = nullptr;
        MadeItem(I)->Free();
    }
    // Freed while still linked (not through DeleteNode): the parent lets go of it, as a detach
    // would, so that no list keeps a node that is gone. A detached node's parent may be gone.
    if (FLinked && FParent) FParent->ForgetChild(this);
    // A watched node's tree stands (it clears the mark when it goes first).
    if (FWatched && FOwner) FOwner->WatchedNodeGone(this);
}

void TBaseTreeNodeVz::ForgetChild(TBaseTreeNodeVz* Child) {
    if (!FAux || !FAux->Items) return;
    TObjectListVz* L = FAux->Items.get();
    Integer Pos = Child->FIndex;
    if (Pos < 0 || Pos >= L->Count() || L->Items(Pos) != Child) Pos = L->IndexOf(Child);
    if (Pos < 0) return;
    L->Delete(Pos);
    Child->FLinked = false;
    if (FAux->VisibleItems) FAux->VisibleItems->Remove(Child);
    for (Integer I = Pos; I < L->Count(); ++I) MadeItem(I)->FIndex = I;
    FHasChildren = Count() > 0;
    VisibleItemsBecomeObsolete();
}

const String& TBaseTreeNodeVz::Text() const {
    static const String Empty;
    return FAux ? FAux->Text : Empty;
}

void TBaseTreeNodeVz::SetText(const String& Value) {
    if (FAux || !Value.isEmpty()) Aux().Text = Value;
}

TObjectListVz* TBaseTreeNodeVz::MakeItems() const {
    TAuxVz& A = Aux();
    A.Items = NewOwned<TObjectListVz>();
    return A.Items.get();
}

TObjectListVz* TBaseTreeNodeVz::ItemsSlow() const {
    if (FAux && FAux->Pending > 0) {
        const Integer N = FAux->Pending;
        FAux->Pending = 0;
        const_cast<TBaseTreeNodeVz*>(this)->MakePendingChildren(N);
    }
    return FAux && FAux->Items ? FAux->Items.get() : MakeItems();
}

void TBaseTreeNodeVz::SetChildrenPending(Integer Count) {
    Count = std::max<Integer>(Count, 0);
    if (!FAux && Count == 0) return;
    Aux().Pending = Count;
    FHasChildren = this->Count() > 0;
    // The visible children are listed again, with the pending ones made.
    VisibleItemsBecomeObsolete();
}

void TBaseTreeNodeVz::MakePendingChildren(Integer /*Count*/) {}

TObjectListVz* TBaseTreeNodeVz::MakeVisibleItems() const {
    TAuxVz& A = Aux();
    A.VisibleItems = NewOwned<TObjectListVz>();
    return A.VisibleItems.get();
}

void TBaseTreeNodeVz::SetExpanded(bool Value) {
    if (Value == FExpanded) return;
    if (!FOwner) {
        if (!ExpandedChanging()) return;
        FExpanded = Value;
        ExpandedChanged();
        return;
    }
    // The handler asked may free this node, or the tree.
    TTreeListVz::TNodeWatchVz Watch(FOwner, this);
    const bool Allowed = ExpandedChanging();
    if (Watch.Gone() || !Allowed) return;
    FExpanded = Value;
    ExpandedChanged();
}

bool TBaseTreeNodeVz::ExpandedChanging() { return FOwner ? FOwner->ExpandedChanging(this) : true; }

void TBaseTreeNodeVz::ExpandedChanged() {
    if (FOwner) FOwner->ExpandedChanged(this);
}

void TBaseTreeNodeVz::SetVisible(bool Value) {
    if ((FOwner && FOwner->Root() == this) || Value == FVisible || !VisibleChanging()) return;
    FVisible = Value;
    VisibleChanged();
}

bool TBaseTreeNodeVz::VisibleChanging() { return true; }

void TBaseTreeNodeVz::VisibleChanged() {
    if (FParent) FParent->ChildVisibleChanged(this);
}

void TBaseTreeNodeVz::ChildVisibleChanged(TBaseTreeNodeVz* /*Child*/) { VisibleItemsBecomeObsolete(); }

void TBaseTreeNodeVz::VisibleItemsBecomeObsolete() { FVisibleItemsObsolete = true; }

void TBaseTreeNodeVz::BuildVisibleItems() {
    TObjectListVz* L = VisibleItemsList();
    L->Clear();
    for (Integer I = 0; I < Count(); ++I) {
        TBaseTreeNodeVz* C = Item(I);
        if (C->Visible()) C->FVisibleIndex = L->Add(C);
    }
    Aux().VisibleCount = L->Count();
    FVisibleItemsObsolete = false;
    FHasVisibleChildren = L->Count() > 0;
}

bool TBaseTreeNodeVz::HasVisibleChildren() {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    return FHasVisibleChildren;
}

Integer TBaseTreeNodeVz::VisibleCount() {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    return VisibleCountNow();
}

TObjectListVz* TBaseTreeNodeVz::VisibleItems() {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    return Count() == VisibleCountNow() ? Items() : VisibleItemsList();
}

TBaseTreeNodeVz* TBaseTreeNodeVz::VisibleItem(Integer Index) {
    return static_cast<TBaseTreeNodeVz*>(VisibleItems()->Items(Index));
}

Integer TBaseTreeNodeVz::Add(TBaseTreeNodeVz* Child) {
    if (Child->Owner() != FOwner) throw Exception(QString::fromLatin1(SDifferentOwners));
    bool AllVisible = Count() == VisibleCountNow();
    Integer Pos = Items()->Add(Child);
    Child->FLinked = true;
    if (AllVisible && Child->Visible()) {
        Child->FVisibleIndex = Pos;
        ++Aux().VisibleCount;
    }
    VisibleItemsBecomeObsolete();
    return Pos;
}

void TBaseTreeNodeVz::Insert(Integer Index, TBaseTreeNodeVz* Child) {
    if (Child->Owner() != FOwner) throw Exception(QString::fromLatin1(SDifferentOwners));
    bool AllVisible = Count() == VisibleCountNow();
    Items()->Insert(Index, Child);
    Child->FLinked = true;
    // While every child is visible the visible list is not used, so it stays valid.
    if (AllVisible && Child->Visible())
        ++Aux().VisibleCount;
    else
        VisibleItemsBecomeObsolete();
}

void TBaseTreeNodeVz::Delete(Integer Index) {
    Item(Index)->FLinked = false;
    Items()->Delete(Index);
    VisibleItemsBecomeObsolete();
}

void TBaseTreeNodeVz::Exchange(Integer Index1, Integer Index2) {
    if (Index1 == Index2) return;
    Items()->Exchange(Index1, Index2);
    Item(Index1)->FIndex = Index1;
    Item(Index2)->FIndex = Index2;
}

void TBaseTreeNodeVz::CheckLevel(Integer NewLevel) const {
    if (!FOwner) return;
    Integer Max = FOwner->MaxLevel();
    if (NewLevel > Max || NewLevel + SubtreeHeight(this) > Max)
        throw Exception(QString::fromLatin1(SMaxLevelExceed) + QString::number(Max));
}

void TBaseTreeNodeVz::SetLevel(Integer NewLevel) {
    if (NewLevel == FLevel) return;
    CheckLevel(NewLevel);
    FLevel = NewLevel;
    // Pending children take their level when they are made.
    for (Integer I = 0; I < MadeCount(); ++I) MadeItem(I)->SetLevel(NewLevel + 1);
}

void TBaseTreeNodeVz::Clear() {
    if (FAux) FAux->Pending = 0;
    for (Integer I = 0; I < MadeCount(); ++I) MadeItem(I)->FLinked = false;
    if (FAux && FAux->Items) FAux->Items->Clear();
    if (FAux && FAux->VisibleItems) FAux->VisibleItems->Clear();
    // The visible count still tells the old number of children: read it afresh next time.
    VisibleItemsBecomeObsolete();
}

void TBaseTreeNodeVz::SortData(const TCompareNodesVz& CompareProg, TObject* ParamSort, bool ARecurse) {
    if (Count() == 0) return;
    try {
        QuickSort(0, Count() - 1, CompareProg, ParamSort);
    } catch (...) {
        // A compare that raised midway leaves the children partly sorted: the visible ones are
        // listed again in the order they now stand.
        if (Count() != VisibleCountNow()) VisibleItemsBecomeObsolete();
        throw;
    }
    if (Count() != VisibleCountNow()) VisibleItemsBecomeObsolete();
    if (ARecurse)
        for (Integer I = 0; I < Count(); ++I) Item(I)->SortData(CompareProg, ParamSort, ARecurse);
}

void TBaseTreeNodeVz::QuickSort(Integer L, Integer R, const TCompareNodesVz& CompareProg, TObject* ParamSort) {
    Integer I = 0;
    do {
        I = L;
        Integer J = R;
        TBaseTreeNodeVz* Pivot = Item((L + R) / 2);
        do {
            while (CompareProg(Item(I), Pivot, ParamSort) < 0) ++I;
            while (CompareProg(Item(J), Pivot, ParamSort) > 0) --J;
            if (I <= J) {
                Exchange(I, J);
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J) QuickSort(L, J, CompareProg, ParamSort);
        L = I;
    } while (I < R);
}

bool TBaseTreeNodeVz::IsNodeOrAncestor(const TBaseTreeNodeVz* Node) const {
    for (const TBaseTreeNodeVz* N = this; N; N = N->LinkedParent())
        if (N == Node) return true;
    return false;
}

// ---- TTreeListVz --------------------------------------------------------------------------------

TTreeListVz::TTreeListVz(TTreeNodeClassVz AItemClass) : TComponent(nullptr), FItemClass(AItemClass) {}

TTreeListVz::~TTreeListVz() { FreeRoot(); }

void TTreeListVz::AfterConstruction() {
    inherited::AfterConstruction();
    if (!FItemClass || !FItemClass->InheritsFrom(TBaseTreeNodeVz::StaticClass()))
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    FRoot = NewNode();
    FMaxLevel = 1000;
}

void TTreeListVz::BeforeDestruction() {
    FreeRoot();
    // A watch outliving the tree (a handler freed it) neither reads nor unlists it; a detached
    // node it watches is left unmarked.
    for (TNodeWatchVz* W : FWatches) {
        if (!W->FGone && W->FNode) W->FNode->FWatched = false;
        W->FGone = true;
        W->FTree = nullptr;
    }
    FWatches.clear();
    inherited::BeforeDestruction();
}

void TTreeListVz::FreeRoot() { FreeAndNil(FRoot); }

TBaseTreeNodeVz* TTreeListVz::NewNode() {
    auto* Node = static_cast<TBaseTreeNodeVz*>(FItemClass->Create());
    Node->SetOwner(this);
    return Node;
}

TBaseTreeNodeVz* TTreeListVz::CreateNode(const String& Text, TObject* Data) {
    TBaseTreeNodeVz* Node = NewNode();
    Node->SetData(Data);
    Node->SetText(Text);
    Node->SetIndex(-1);
    return Node;
}

TBaseTreeNodeVz* TTreeListVz::AddChild(const String& Text, TBaseTreeNodeVz* Parent, TObject* Data) {
    TBaseTreeNodeVz* Node = CreateNode(Text, Data);
    try {
        AttachNode(Node, Parent, naAddChildVz, true);
    } catch (...) {
        Node->Free();
        throw;
    }
    return Node;
}

void TTreeListVz::AttachNode(TBaseTreeNodeVz* Node, TBaseTreeNodeVz* Destination, TNodeAttachModeVz Mode,
                             bool ReIndex) {
    if (!Node || Node == FRoot) return;
    if (!Destination) Destination = FRoot;
    if (Destination == FRoot && !IsChildMode(Mode)) return;
    // A sibling mode needs a destination that stands among siblings: a detached one's parent is
    // only the one it left (and may be gone).
    if (!IsChildMode(Mode) && !Destination->Linked()) return;
    // A node still linked elsewhere would stand in two lists (and be freed twice): it moves.
    if (Node->Linked()) {
        MoveTo(Node, Destination, Mode, ReIndex);
        return;
    }
    // Below its own subtree the node would make a cycle that no walk leaves.
    if ((IsChildMode(Mode) ? Destination : Destination->Parent())->IsNodeOrAncestor(Node))
        throw Exception(QString::fromLatin1(SReferenceLoop));

    switch (Mode) {
    case naAddVz:
        AttachNode(Node, Destination->Parent(), naAddChildVz, false);
        break;
    case naAddFirstVz:
        AttachNode(Node, Destination->Parent(), naAddChildFirstVz, ReIndex);
        break;
    case naAddChildVz: {
        Node->CheckLevel(Destination->Level() + 1);
        Integer Pos = Destination->Add(Node);
        Node->SetParent(Destination);
        Destination->SetHasChildren(true);
        Node->SetIndex(Pos);
        Node->SetLevel(Destination->Level() + 1);
        break;
    }
    case naAddChildFirstVz:
        Node->CheckLevel(Destination->Level() + 1);
        Destination->Insert(0, Node);
        Node->SetParent(Destination);
        Destination->SetHasChildren(true);
        Node->SetIndex(0);
        Node->SetLevel(Destination->Level() + 1);
        if (ReIndex) UpdateNodeIndexes(Destination, false, -1, -1);
        break;
    case naInsertVz: {
        TBaseTreeNodeVz* P = Destination->Parent();
        Integer Pos = PositionInParent(Destination);
        if (Pos < 0) return;
        Node->CheckLevel(P->Level() + 1);
        P->Insert(Pos, Node);
        Node->SetParent(P);
        P->SetHasChildren(true);
        Node->SetIndex(Pos);
        Node->SetLevel(P->Level() + 1);
        if (ReIndex) UpdateNodeIndexes(P, false, Pos, -1);
        break;
    }
    case naAddAfterVz: {
        TBaseTreeNodeVz* P = Destination->Parent();
        Integer Pos = PositionInParent(Destination);
        if (Pos < 0) return;
        if (Pos == P->Count() - 1)
            AttachNode(Node, Destination, naAddVz, ReIndex);
        else
            AttachNode(Node, P->Item(Pos + 1), naInsertVz, ReIndex);
        break;
    }
    }
    NodeLocationChanged(Node, false, -1, nullptr);
}

void TTreeListVz::AttachChildren(TBaseTreeNodeVz* Parent, Integer At, TBaseTreeNodeVz* const* Nodes, Integer Count) {
    if (!Parent) Parent = FRoot;
    if (Count <= 0) return;
    const Integer Level = Parent->Level() + 1;
    const Integer Max = Parent->Owner() ? Parent->Owner()->MaxLevel() : Level;
    for (Integer I = 0; I < Count; ++I) {
        if (Nodes[I]->Owner() != Parent->Owner()) throw Exception(QString::fromLatin1(SDifferentOwners));
        // A leaf fits when its own level does (the common case: a parent takes many leaves).
        if (Nodes[I]->Count() > 0 || Level > Max) Nodes[I]->CheckLevel(Level);
    }
    TObjectListVz* L = Parent->Items();
    const Integer Old = L->Count();
    At = std::clamp<Integer>(At, 0, Old);
    const bool AllVisible = Old == Parent->VisibleCountNow();
    if (Old + Count > L->Capacity()) L->SetCapacity(std::max(Old + Count, 2 * Old));
    L->SetCount(Old + Count);
    for (Integer J = Old - 1; J >= At; --J) {
        TBaseTreeNodeVz* C = Parent->Item(J);
        L->SetItems(J + Count, C);
        C->FIndex = J + Count;
    }
    bool Visible = true;
    for (Integer I = 0; I < Count; ++I) {
        TBaseTreeNodeVz* N = Nodes[I];
        L->SetItems(At + I, N);
        N->FParent = Parent;
        N->FLinked = true;
        N->FIndex = At + I;
        if (N->Count() > 0) N->SetLevel(Level);
        else N->FLevel = Level;
        Visible = Visible && N->Visible();
    }
    Parent->SetHasChildren(true);
    // As Add keeps it: while every child is visible the count follows them.
    if (AllVisible && Visible && At == Old) {
        for (Integer I = 0; I < Count; ++I) Nodes[I]->FVisibleIndex = Old + I;
        Parent->Aux().VisibleCount += Count;
    }
    Parent->VisibleItemsBecomeObsolete();
    for (Integer I = 0; I < Count; ++I) NodeLocationChanged(Nodes[I], false, -1, nullptr);
}

void TTreeListVz::DetachNode(TBaseTreeNodeVz* Node, bool ReIndex) {
    if (!Node) return;
    TBaseTreeNodeVz* P = Node->Parent();
    // The node is looked up by identity: a stale Index must not unlink a sibling, and a node
    // detached before is not in the list any more.
    Integer Pos = PositionInParent(Node);
    if (Pos < 0) return;
    P->Delete(Pos);
    P->SetHasChildren(P->Count() > 0);
    if (ReIndex && Pos < P->Count()) UpdateNodeIndexes(P, false, -1, -1);
    NodeLocationChanged(Node, true, Pos, P);
}

void TTreeListVz::DeleteChildren(TBaseTreeNodeVz* Node) {
    if (!Node) return;
    // Children still pending are dropped unmade. The list lets go of the children before they
    // are freed.
    std::vector<TBaseTreeNodeVz*> Children = MadeChildren(Node);
    Node->Clear();
    Node->SetHasChildren(false);
    for (TBaseTreeNodeVz* C : Children) {
        C->FParent = nullptr;
        ++FNodesFreed;
        C->Free();
    }
}

void TTreeListVz::DeleteNode(TBaseTreeNodeVz* Node, bool ReIndex) {
    if (!Node) return;
    DeleteChildren(Node);
    if (Node == FRoot) return;  // the root stays: it only loses its children
    DetachNode(Node, ReIndex);
    Node->FParent = nullptr;
    ++FNodesFreed;
    Node->Free();
}

void TTreeListVz::Clear() { DeleteChildren(FRoot); }

void TTreeListVz::UpdateNodeIndexes(TBaseTreeNodeVz* Node, bool Recurse, Integer FromIndex, Integer ToIndex) {
    if (!Node) Node = FRoot;
    if (Node->FAux && Node->FAux->VisibleItems) Node->FAux->VisibleItems->Clear();
    if (FromIndex == -1) FromIndex = 0;
    if (ToIndex == -1) ToIndex = Node->Count() - 1;
    for (Integer I = FromIndex; I <= ToIndex; ++I) {
        TBaseTreeNodeVz* C = Node->Item(I);
        C->SetIndex(I);
        if (Recurse) UpdateNodeIndexes(C, true, -1, -1);
    }
    Node->VisibleItemsBecomeObsolete();
}

// ---- expansion ----

void TTreeListVz::Expand(TBaseTreeNodeVz* Node, bool Recurse) { SetExpandedWalk(Node, true, Recurse); }

void TTreeListVz::Collapse(TBaseTreeNodeVz* Node, bool Recurse) { SetExpandedWalk(Node, false, Recurse); }

bool TTreeListVz::SetExpandedWalk(TBaseTreeNodeVz* Node, bool Value, bool Recurse) {
    if (!Node) Node = FRoot;
    // Expanding leaves a childless node and the root alone; collapsing takes both.
    if (Value && Node->Count() == 0) return true;
    // The handlers may free this node or the tree (the watch reads Gone then), or replace the
    // node's children (read afresh below).
    TNodeWatchVz Watch(this, Node);
    if (!Value || Node != FRoot) Node->SetExpanded(Value);
    if (Watch.Gone()) return false;
    if (!Recurse) return true;
    if (Node->ChildrenPending() > 0) {
        // Children made so far: a handler that frees one of them ends the walk.
        const std::vector<TBaseTreeNodeVz*> Made = MadeChildren(Node);
        std::vector<std::unique_ptr<TNodeWatchVz>> Kept;
        for (TBaseTreeNodeVz* C : Made) Kept.push_back(std::make_unique<TNodeWatchVz>(this, C));
        for (size_t I = 0; I < Made.size(); ++I) {
            if (Kept[I]->Gone()) return false;
            if (!SetExpandedWalk(Made[I], Value, true) || Watch.Gone()) return false;
        }
        return true;
    }
    for (Integer I = 0; I < Node->Count(); ++I)
        if (!SetExpandedWalk(Node->Item(I), Value, true) || Watch.Gone()) return false;
    return true;
}

TTreeListVz::TNodeWatchVz::TNodeWatchVz(TTreeListVz* Tree, const TBaseTreeNodeVz* Node)
    : FTree(Tree), FNode(const_cast<TBaseTreeNodeVz*>(Node)) {
    if (FNode) FNode->FWatched = true;
    FTree->FWatches.push_back(this);
}

TTreeListVz::TNodeWatchVz::~TNodeWatchVz() {
    if (!FTree) return;
    auto& W = FTree->FWatches;
    for (auto It = W.end(); It != W.begin();) {
        --It;
        if (*It == this) {
            W.erase(It);
            break;
        }
    }
    // The node stays marked while another watch holds it.
    if (!FGone && FNode)
        FNode->FWatched = std::any_of(W.begin(), W.end(), [this](const TNodeWatchVz* O) { return !O->FGone && O->FNode == FNode; });
}

void TTreeListVz::WatchedNodeGone(const TBaseTreeNodeVz* Node) {
    for (TNodeWatchVz* W : FWatches)
        if (W->FNode == Node) W->FGone = true;
}

bool TTreeListVz::ExpandedChanging(TBaseTreeNodeVz* Node) {
    return OnExpandedChanging ? OnExpandedChanging(Node) : true;
}

void TTreeListVz::ExpandedChanged(TBaseTreeNodeVz* Node) {
    if (OnExpandedChanged) OnExpandedChanged(Node);
}

void TTreeListVz::NodeLocationChanged(TBaseTreeNodeVz* /*Node*/, bool /*Detached*/, Integer /*OldIndex*/,
                                      TBaseTreeNodeVz* /*OldParent*/) {}

Integer TTreeListVz::CompareTreeNodes(TBaseTreeNodeVz* /*Node1*/, TBaseTreeNodeVz* /*Node2*/,
                                      TObject* /*ParamSort*/) {
    return 0;
}

void TTreeListVz::SortData(const TCompareNodesVz& CompareProg, TObject* ParamSort, bool ARecurse) {
    FRoot->SortData(CompareProg, ParamSort, ARecurse);
}

void TTreeListVz::MoveTo(TBaseTreeNodeVz* Node, TBaseTreeNodeVz* Destination, TNodeAttachModeVz Mode,
                         bool ReIndex) {
    if (!Node || Node == FRoot || !Destination) return;
    if (Destination == FRoot && !IsChildMode(Mode)) return;
    if (Destination->IsNodeOrAncestor(Node)) throw Exception(QString::fromLatin1(SReferenceLoop));

    // Refuse what the attach would refuse before the node is unlinked, so a failed move does
    // not leave it hanging nowhere.
    TBaseTreeNodeVz* NewParent = Destination;
    if (!IsChildMode(Mode)) {
        // As the attach: a sibling mode needs a destination that stands among siblings.
        if (!Destination->Linked()) return;
        NewParent = Destination->Parent();
    }
    if (Node->Owner() != NewParent->Owner()) throw Exception(QString::fromLatin1(SDifferentOwners));
    if (NewParent->Level() + 1 != Node->Level()) Node->CheckLevel(NewParent->Level() + 1);

    TBaseTreeNodeVz* OldParent = Node->Parent();
    Integer Pos = PositionInParent(Node);
    if (Pos >= 0) {
        OldParent->Delete(Pos);
        OldParent->SetHasChildren(OldParent->Count() > 0);
        if (ReIndex) UpdateNodeIndexes(OldParent, false, -1, -1);
    }
    Node->FLinked = false;
    AttachNode(Node, Destination, Mode, ReIndex);
}

// ---- navigation ----

TBaseTreeNodeVz* TTreeListVz::GetFirstChild(TBaseTreeNodeVz* Node) const {
    return Node && Node->Count() > 0 ? Node->Item(0) : nullptr;
}

TBaseTreeNodeVz* TTreeListVz::GetLastChild(TBaseTreeNodeVz* Node) const {
    return Node && Node->Count() > 0 ? Node->Item(Node->Count() - 1) : nullptr;
}

TBaseTreeNodeVz* TTreeListVz::GetPrevSibling(TBaseTreeNodeVz* Node) const {
    Integer Pos = PositionInParent(Node);
    return Pos > 0 ? Node->Parent()->Item(Pos - 1) : nullptr;
}

TBaseTreeNodeVz* TTreeListVz::GetNextSibling(TBaseTreeNodeVz* Node) const {
    Integer Pos = PositionInParent(Node);
    if (Pos < 0 || Pos >= Node->Parent()->Count() - 1) return nullptr;
    return Node->Parent()->Item(Pos + 1);
}

TBaseTreeNodeVz* TTreeListVz::GetFirst() const { return GetFirstChild(FRoot); }

TBaseTreeNodeVz* TTreeListVz::GetLast(TBaseTreeNodeVz* Node) const {
    if (!Node) Node = FRoot;
    if (Node->Count() == 0) return nullptr;
    while (Node->Count() > 0) Node = Node->Item(Node->Count() - 1);
    return Node;
}

TBaseTreeNodeVz* TTreeListVz::GetNext(TBaseTreeNodeVz* Node) const {
    if (!Node || Node == FRoot) return Node;
    if (Node->Count() > 0) return Node->Item(0);
    for (TBaseTreeNodeVz* N = Node; N && N != FRoot; N = N->LinkedParent())
        if (TBaseTreeNodeVz* S = GetNextSibling(N)) return S;
    return nullptr;
}

TBaseTreeNodeVz* TTreeListVz::GetPrevious(TBaseTreeNodeVz* Node) const {
    if (!Node || Node == FRoot) return Node;
    if (TBaseTreeNodeVz* S = GetPrevSibling(Node)) {
        TBaseTreeNodeVz* L = GetLast(S);
        return L ? L : S;
    }
    TBaseTreeNodeVz* P = Node->LinkedParent();
    return P == FRoot ? nullptr : P;
}

bool TTreeListVz::HasChildNodes(TBaseTreeNodeVz* Node) const { return (Node ? Node : FRoot)->Count() > 0; }

TBaseTreeNodeVz* TTreeListVz::GetNode(TBaseTreeNodeVz* StartNode, TObject* Data) const {
    if (!StartNode) StartNode = FRoot;
    TBaseTreeNodeVz* N = GetFirstChild(StartNode);
    while (N) {
        if (N->Data() == Data) return N;
        if (N->Count() > 0) {
            N = N->Item(0);
            continue;
        }
        // Climb to the next sibling, staying below StartNode.
        while (N != StartNode) {
            TBaseTreeNodeVz* S = GetNextSibling(N);
            if (S) {
                N = S;
                break;
            }
            N = N->Parent();
        }
        if (N == StartNode) return nullptr;
    }
    return nullptr;
}

TBaseTreeNodeVz* TTreeListVz::GetFirstVisible() const {
    for (Integer I = 0; I < FRoot->Count(); ++I)
        if (FRoot->Item(I)->Visible()) return FRoot->Item(I);
    return nullptr;
}

bool TTreeListVz::NodeParentsVisible(TBaseTreeNodeVz* Node, bool ConsiderCollapsed) const {
    if (!Node || Node == FRoot) return false;
    for (TBaseTreeNodeVz* P = Node->LinkedParent(); P && P != FRoot; P = P->LinkedParent())
        if (!P->Visible() || (ConsiderCollapsed && !P->Expanded())) return false;
    return true;
}

TBaseTreeNodeVz* TTreeListVz::GetNextVisible(TBaseTreeNodeVz* Node, bool ConsiderCollapsed) const {
    if (!Node || Node == FRoot) return nullptr;
    TBaseTreeNodeVz* Cur = Node;
    if (Node->Visible() && NodeParentsVisible(Node, ConsiderCollapsed)) {
        if (Node->Count() > 0 && (Node->Expanded() || !ConsiderCollapsed)) {
            TBaseTreeNodeVz* C = Node->Item(0);
            if (C->Visible()) return C;
            Cur = C;
        }
    } else {
        // Out of reach: go on after the outermost node on the path that hides the start node
        // (a hidden node, or with ConsiderCollapsed a collapsed one).
        TBaseTreeNodeVz* Block = nullptr;
        for (TBaseTreeNodeVz* N = Node; N && N != FRoot; N = N->LinkedParent()) {
            if (!N->Visible() || (ConsiderCollapsed && N != Node && !N->Expanded())) Block = N;
        }
        if (!Block) return nullptr;
        Cur = Block;
    }
    for (;;) {
        if (TBaseTreeNodeVz* S = GetNextSibling(Cur)) {
            if (S->Visible()) return S;
            Cur = S;
        } else {
            Cur = Cur->LinkedParent();
            if (!Cur || Cur == FRoot) return nullptr;
        }
    }
}

TBaseTreeNodeVz* TTreeListVz::GetNextVisibleSibling(TBaseTreeNodeVz* Node) const {
    TBaseTreeNodeVz* P = Node ? Node->LinkedParent() : nullptr;
    if (!P) return nullptr;
    if (P->VisibleCount() == P->Count()) return GetNextSibling(Node);
    if (Node->Visible()) {
        Integer I = Node->VisibleIndex() + 1;
        return I < P->VisibleCount() ? P->VisibleItem(I) : nullptr;
    }
    // A hidden node has no place in the visible list: take the next visible one after it.
    for (Integer I = PositionInParent(Node) + 1; I > 0 && I < P->Count(); ++I)
        if (P->Item(I)->Visible()) return P->Item(I);
    return nullptr;
}

TBaseTreeNodeVz* TTreeListVz::GetPriorVisibleSibling(TBaseTreeNodeVz* Node) const {
    TBaseTreeNodeVz* P = Node ? Node->LinkedParent() : nullptr;
    if (!P) return nullptr;
    if (P->VisibleCount() == P->Count()) return GetPrevSibling(Node);
    if (Node->Visible()) {
        Integer I = Node->VisibleIndex() - 1;
        return I >= 0 ? P->VisibleItem(I) : nullptr;
    }
    for (Integer I = PositionInParent(Node) - 1; I >= 0; --I)
        if (P->Item(I)->Visible()) return P->Item(I);
    return nullptr;
}

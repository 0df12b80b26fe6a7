#include "grid/memtable/memorytreelistvz.h"

#include "grid/memtable/recordsviewvz.h"
#include "platform/rtl/exceptions.h"

#include <algorithm>

// ---- settings -----------------------------------------------------------------------------------

void TMemoryTreeListVz::SetDefaultNodeExpanded(bool Value) {
    if (Value == FDefaultNodeExpanded) return;
    FDefaultNodeExpanded = Value;
    FToggledNodes.clear();
}

void TMemoryTreeListVz::SetFilterNodeIfParentVisible(bool Value) {
    if (Value == FFilterNodeIfParentVisible) return;
    FFilterNodeIfParentVisible = Value;
    if (FRecordsView->ViewAsTreeList()) FRecordsView->RefreshFilteredRecsList(true);
}

const String& TMemoryTreeListVz::KeyFieldNames() const { return FRecordsView->TreeViewKeyFieldName(); }
const String& TMemoryTreeListVz::ParentFieldNames() const { return FRecordsView->TreeViewRefParentFieldName(); }
const String& TMemoryTreeListVz::SortOrder() const { return FRecordsView->SortOrder(); }

bool TMemoryTreeListVz::Linked() const {
    return !FRecordsView->TreeViewKeyFields().empty() && !FRecordsView->TreeViewRefParentFields().empty();
}

// ---- keys ---------------------------------------------------------------------------------------

namespace {
void AppendKeyPartVz(String& Key, bool& Any, const Variant& V) {
    if (VarIsNull(V) || VarIsEmpty(V)) {
        Key += u'\x01';
    } else {
        Any = true;
        Key += VarIsNumeric(V) ? u'n' : u's';
        Key += VarToStr(V);
    }
    Key += u'\x02';
}
}  // namespace

String TMemoryTreeListVz::KeyText(TMemoryRecordVz* Rec, const std::vector<int>& Fields) {
    String k;
    bool any = false;
    if (Fields.size() == 1) {
        // A record naming no key (a top-level record's empty parent reference) makes no text.
        const Variant v = Rec->Value(Fields[0]);
        if (VarIsNull(v) || VarIsEmpty(v)) return k;
        AppendKeyPartVz(k, any, v);
        return k;
    }
    for (int f : Fields) AppendKeyPartVz(k, any, Rec->Value(f));
    return any ? k : String();
}

String TMemoryTreeListVz::KeyTextOfValue(const Variant& Value, size_t FieldCount) {
    String k;
    bool any = false;
    const bool arr = VarIsArray(Value);
    for (size_t i = 0; i < FieldCount; ++i)
        AppendKeyPartVz(k, any, arr ? Value.GetElement(VarArrayLowBound(Value, 1) + static_cast<int>(i)) : Value);
    return any ? k : String();
}

// ---- the derived lists --------------------------------------------------------------------------

int TMemoryTreeListVz::FlatListCount() { return static_cast<int>(FlatItems().size()); }

TMemRecViewVz* TMemoryTreeListVz::FlatListItems(int Index) {
    const std::vector<TMemRecViewVz*>& l = FlatItems();
    return Index >= 0 && Index < static_cast<int>(l.size()) ? l[static_cast<size_t>(Index)] : nullptr;
}

int TMemoryTreeListVz::AccountableCount() { return static_cast<int>(VisibleItems().size()); }

TMemRecViewVz* TMemoryTreeListVz::AccountableItems(int Index) {
    const std::vector<TMemRecViewVz*>& l = VisibleItems();
    return Index >= 0 && Index < static_cast<int>(l.size()) ? l[static_cast<size_t>(Index)] : nullptr;
}

int TMemoryTreeListVz::VisibleExpandedCount() {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    return FRecordsView->Count();
}

TMemRecViewVz* TMemoryTreeListVz::GetVisibleExpandedItem(int Index) {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    return Index >= 0 && Index < FRecordsView->Count() ? FRecordsView->GetRecordView(Index) : nullptr;
}

const std::vector<TMemRecViewVz*>& TMemoryTreeListVz::FlatItems() {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    return FFlat;
}

const std::vector<TMemRecViewVz*>& TMemoryTreeListVz::VisibleItems() {
    if (FVisibleItemsObsolete) BuildVisibleItems();
    return FVisible;
}

// ---- building -----------------------------------------------------------------------------------

void TMemoryTreeListVz::Clear() {
    FTop.clear();
    FFlat.clear();
    FVisible.clear();
    FByKey.clear();
    FWaiting.clear();
    FVisibleItemsObsolete = true;
}

std::vector<TMemRecViewVz*>& TMemoryTreeListVz::ChildrenOf(TMemRecViewVz* Parent) {
    return Parent ? FRecordsView->ExtraOf(Parent).NodeItems : FTop;
}

void TMemoryTreeListVz::Renumber(std::vector<TMemRecViewVz*>& Siblings, size_t From) {
    for (size_t i = From; i < Siblings.size(); ++i) FRecordsView->Ext(Siblings[i])->NodeIndex = static_cast<int>(i);
}

void TMemoryTreeListVz::Attach(TMemRecViewVz* Parent, TMemRecViewVz* Node, int Index) {
    std::vector<TMemRecViewVz*>& sib = ChildrenOf(Parent);
    const size_t at = Index < 0 || Index > static_cast<int>(sib.size()) ? sib.size() : static_cast<size_t>(Index);
    sib.insert(sib.begin() + static_cast<std::ptrdiff_t>(at), Node);
    FRecordsView->ExtraOf(Node).NodeParent = Parent;
    Renumber(sib, at);
    FVisibleItemsObsolete = true;
}

void TMemoryTreeListVz::Detach(TMemRecViewVz* Node) {
    TMemRecViewVz::TExtra& e = FRecordsView->ExtraOf(Node);
    std::vector<TMemRecViewVz*>& sib = ChildrenOf(e.NodeParent);
    const auto it = std::find(sib.begin(), sib.end(), Node);
    if (it != sib.end()) {
        const size_t at = static_cast<size_t>(it - sib.begin());
        sib.erase(it);
        Renumber(sib, at);
    }
    e.NodeParent = nullptr;
    e.NodeIndex = -1;
    FVisibleItemsObsolete = true;
}

void TMemoryTreeListVz::Build() {
    TRecordsViewVz* v = FRecordsView;
    v->ViewClear();
    Clear();
    v->MaterializeSorted();
    std::vector<TMemRecViewVz*> nodes;
    nodes.reserve(static_cast<size_t>(v->FSorderViewList.Count()));
    v->FSorderViewList.ForEach([&](TMemRecViewVz* n) {
        TMemRecViewVz::TExtra& e = v->ExtraOf(n);
        e.NodeParent = nullptr;
        e.NodeItems.clear();
        e.NodeVisible = false;
        e.NodeLevel = 0;
        e.NodeIndex = -1;
        if (v->FStatusFilter.Contains(n->Rec()->UpdateStatus())) nodes.push_back(n);
    });
    // Parents by key.
    if (Linked()) {
        const std::vector<int>& keys = v->TreeViewKeyFields();
        const std::vector<int>& refs = v->TreeViewRefParentFields();
        FByKey.reserve(static_cast<int>(nodes.size()));
        for (TMemRecViewVz* n : nodes) {
            const String k = KeyText(n->Rec(), keys);
            if (!k.isNull() && !FByKey.contains(k)) FByKey.insert(k, n);
        }
        for (TMemRecViewVz* n : nodes) {
            const String ref = KeyText(n->Rec(), refs);
            TMemRecViewVz* p = NodeOfKey(ref);
            v->Ext(n)->NodeParent = p == n ? nullptr : p;
            if (!p && !ref.isNull()) FWaiting[ref].push_back(n);
        }
        // A reference loop among records would leave them without a way to the top: the node
        // where a walk meets itself again goes to the top level.
        // NodeMark: 0 not met yet, 1 on the walk under way, 2 done.
        for (TMemRecViewVz* n : nodes) v->Ext(n)->NodeMark = 0;
        std::vector<TMemRecViewVz*> path;
        for (TMemRecViewVz* n : nodes) {
            path.clear();
            TMemRecViewVz* c = n;
            while (c && v->Ext(c)->NodeMark == 0) {
                v->Ext(c)->NodeMark = 1;
                path.push_back(c);
                c = v->Ext(c)->NodeParent;
            }
            if (c && v->Ext(c)->NodeMark == 1) v->Ext(c)->NodeParent = nullptr;
            for (TMemRecViewVz* q : path) v->Ext(q)->NodeMark = 2;
        }
    }
    for (TMemRecViewVz* n : nodes) ChildrenOf(v->Ext(n)->NodeParent).push_back(n);
    const bool sorted = !v->FSortOrder.isEmpty() && v->OnCompareRecords.Assigned();
    auto arrange = [&](std::vector<TMemRecViewVz*>& list) {
        if (sorted)
            std::stable_sort(list.begin(), list.end(),
                             [this](TMemRecViewVz* a, TMemRecViewVz* b) { return CompareTreeNodes(a, b) < 0; });
        Renumber(list, 0);
    };
    arrange(FTop);
    for (TMemRecViewVz* n : nodes) arrange(v->Ext(n)->NodeItems);
    BuildVisibleItems();
}

int TMemoryTreeListVz::CompareTreeNodes(TMemRecViewVz* Node1, TMemRecViewVz* Node2) const {
    return FRecordsView->CompareRecs(Node1->Rec(), Node2->Rec());
}

int TMemoryTreeListVz::GetIndexForNode(TMemoryRecordVz* Rec, TMemRecViewVz* ParentNode) const {
    const std::vector<TMemRecViewVz*>& sib = ParentNode ? ParentNode->NodeItems() : FTop;
    // Siblings stand in the view's order (the sort order, else storage order), equals by storage.
    auto before = [this, Rec](TMemRecViewVz* n) {
        const int c = FRecordsView->CompareRecs(n->Rec(), Rec);
        return c < 0 || (c == 0 && n->Rec()->Index() < Rec->Index());
    };
    if (sib.empty() || before(sib.back())) return -1;
    const auto it = std::partition_point(sib.begin(), sib.end(), before);
    return static_cast<int>(it - sib.begin());
}

void TMemoryTreeListVz::AddChild(TMemRecViewVz* Parent, TMemRecViewVz* Node) {
    Attach(Parent, Node, GetIndexForNode(Node->Rec(), Parent));
    TMemRecViewVz::TExtra& e = FRecordsView->ExtraOf(Node);
    e.NodeExpanded = FDefaultNodeExpanded != FToggledNodes.contains(Node->Rec());
}

TMemRecViewVz* TMemoryTreeListVz::AddChildAtKey(TMemRecViewVz* Node) {
    TRecordsViewVz* v = FRecordsView;
    TMemRecViewVz::TExtra& e = v->ExtraOf(Node);
    e.NodeParent = nullptr;
    e.NodeItems.clear();
    e.NodeVisible = false;
    e.NodeLevel = 0;
    e.NodeIndex = -1;
    TMemRecViewVz* parent = nullptr;
    bool newKey = false;
    String key;
    if (Linked()) {
        const String ref = KeyText(Node->Rec(), v->TreeViewRefParentFields());
        parent = NodeOfKey(ref);
        if (parent == Node) parent = nullptr;
        key = KeyText(Node->Rec(), v->TreeViewKeyFields());
        if (!key.isNull()) {
            // One look into the keys: an unknown key is taken by this node.
            TMemRecViewVz*& holder = FByKey[key];
            if (!holder) {
                holder = Node;
                newKey = true;
            }
        }
        if (!parent && !ref.isNull() && ref != key) FWaiting[ref].push_back(Node);
    }
    AddChild(parent, Node);
    // Records that came before their parent hang under the root: the parent takes them now
    // (all but its own ancestors, which would close a loop). They are found by the key they
    // wait for, not by a look at every node of the root.
    if (FFullBuildCheck && newKey) {
        std::vector<TMemRecViewVz*> orphans;
        if (auto w = FWaiting.find(key); w != FWaiting.end()) {
            for (TMemRecViewVz* n : w.value())
                if (n != Node && !n->NodeParent() && v->Ext(n)->NodeIndex >= 0 &&
                    std::find(orphans.begin(), orphans.end(), n) == orphans.end() &&
                    KeyText(n->Rec(), v->TreeViewRefParentFields()) == key)
                    orphans.push_back(n);
            FWaiting.erase(w);
        }
        // In the order they stand under the root, as they would be met there.
        std::sort(orphans.begin(), orphans.end(),
                  [v](TMemRecViewVz* a, TMemRecViewVz* b) { return v->Ext(a)->NodeIndex < v->Ext(b)->NodeIndex; });
        for (TMemRecViewVz* n : orphans) {
            bool ancestor = false;
            for (TMemRecViewVz* p = parent; p && !ancestor; p = p->NodeParent()) ancestor = p == n;
            if (ancestor) continue;
            Detach(n);
            AddChild(Node, n);
        }
    }
    FVisibleItemsObsolete = true;
    return parent;
}

bool TMemoryTreeListVz::ShowAddedNode(TMemRecViewVz* Node) {
    TRecordsViewVz* v = FRecordsView;
    // A node that took children, or whose ancestors' visibility may follow it, needs the walk.
    if (!Node->NodeItems().empty() || !FFilterNodeIfParentVisible) return false;
    TMemRecViewVz::TExtra& e = v->ExtraOf(Node);
    TMemRecViewVz* parent = e.NodeParent;
    e.NodeLevel = parent ? v->Ext(parent)->NodeLevel + 1 : 1;
    e.NodeVisible = v->RecordPassesFilter(Node->Rec(), Node);
    if (!e.NodeVisible) return true;
    bool shown = true;
    for (TMemRecViewVz* p = parent; p; p = v->Ext(p)->NodeParent) {
        if (!v->Ext(p)->NodeVisible) return false;
        if (!v->Ext(p)->NodeExpanded) shown = false;
    }
    if (shown) {
        // After the nearest row before it in depth-first order.
        int row = -1;
        for (TMemRecViewVz* p = GetPrevious(Node); p && row < 0; p = GetPrevious(p)) {
            row = v->IndexOfItem(p);
            if (row >= 0) break;
        }
        v->ViewInsert(row + 1, Node);
        v->CalcLookupBuffer(Node);
    }
    return true;
}

TMemRecViewVz* TMemoryTreeListVz::UpdateParent(TMemRecViewVz* Node) {
    TMemRecViewVz* parent =
        Linked() ? NodeOfKey(KeyText(Node->Rec(), FRecordsView->TreeViewRefParentFields())) : nullptr;
    if (parent == Node) parent = nullptr;
    for (TMemRecViewVz* p = parent; p; p = p->NodeParent())
        if (p == Node) throw Exception("Reference-loop found");
    Detach(Node);
    AddChild(parent, Node);
    if (!parent && Linked()) {
        const String ref = KeyText(Node->Rec(), FRecordsView->TreeViewRefParentFields());
        if (!ref.isNull() && !NodeOfKey(ref)) FWaiting[ref].push_back(Node);
    }
    return parent;
}

bool TMemoryTreeListVz::CheckReferenceLoop(TMemoryRecordVz* Rec, const Variant& NewRefValue) const {
    if (!Linked()) return false;
    const std::vector<int>& refs = FRecordsView->TreeViewRefParentFields();
    const String ref = VarIsEmpty(NewRefValue) ? KeyText(Rec, refs) : KeyTextOfValue(NewRefValue, refs.size());
    if (ref.isNull() || ref == KeyText(Rec, FRecordsView->TreeViewKeyFields())) return false;
    // The node the reference names, and its ancestors.
    for (TMemRecViewVz* p = NodeOfKey(ref); p; p = p->NodeParent())
        if (p->Rec() == Rec) return true;
    return false;
}

// ---- lookups ------------------------------------------------------------------------------------

TMemRecViewVz* TMemoryTreeListVz::GetNode(TMemRecViewVz* StartNode, TMemoryRecordVz* MemRecord) const {
    TMemRecViewVz* n = FRecordsView->ItemOfLiveRec(MemRecord);
    if (!n || !FRecordsView->Ext(n) || FRecordsView->Ext(n)->NodeIndex < 0) return nullptr;
    if (!StartNode) return n;
    for (TMemRecViewVz* p = n->NodeParent(); p; p = p->NodeParent())
        if (p == StartNode) return n;
    return nullptr;
}

TMemRecViewVz* TMemoryTreeListVz::GetNodeAtValue(TMemRecViewVz* StartNode, const String& FieldNames,
                                                 const Variant& Value) const {
    TMemTableDataVz* store = FRecordsView->MemTableData();
    if (!store) return nullptr;
    const std::vector<int> fields = store->DataStruct()->FieldsIndex(FieldNames);
    const String want = KeyTextOfValue(Value, fields.size());
    std::vector<TMemRecViewVz*> stack(ChildrenOfConst(StartNode).rbegin(), ChildrenOfConst(StartNode).rend());
    while (!stack.empty()) {
        TMemRecViewVz* n = stack.back();
        stack.pop_back();
        if (KeyText(n->Rec(), fields) == want) return n;
        stack.insert(stack.end(), n->NodeItems().rbegin(), n->NodeItems().rend());
    }
    return nullptr;
}

TMemRecViewVz* TMemoryTreeListVz::GetParentNodeForRec(TMemoryRecordVz* MemRecord) const {
    if (!Linked()) return nullptr;
    TMemRecViewVz* p = NodeOfKey(KeyText(MemRecord, FRecordsView->TreeViewRefParentFields()));
    return p && p->Rec() == MemRecord ? nullptr : p;
}

TMemRecViewVz* TMemoryTreeListVz::GetParentNodeForRefValue(const Variant& RefValue) const {
    if (!Linked()) return nullptr;
    return NodeOfKey(KeyTextOfValue(RefValue, FRecordsView->TreeViewRefParentFields().size()));
}

void TMemoryTreeListVz::GetChildNodesForKey(TMemRecViewVz* StartNode, std::vector<TMemRecViewVz*>& ChildList,
                                            TMemoryRecordVz* MemRecord) const {
    if (!Linked()) return;
    const String key = KeyText(MemRecord, FRecordsView->TreeViewKeyFields());
    if (key.isNull()) return;
    std::vector<TMemRecViewVz*> stack(ChildrenOfConst(StartNode).rbegin(), ChildrenOfConst(StartNode).rend());
    while (!stack.empty()) {
        TMemRecViewVz* n = stack.back();
        stack.pop_back();
        if (n->Rec() != MemRecord && KeyText(n->Rec(), FRecordsView->TreeViewRefParentFields()) == key) {
            ChildList.push_back(n);
            continue;
        }
        stack.insert(stack.end(), n->NodeItems().rbegin(), n->NodeItems().rend());
    }
}

void TMemoryTreeListVz::GetRecordsList(std::vector<TMemoryRecordVz*>& List, TMemRecViewVz* Node, bool ARecurse) const {
    if (!ARecurse) {
        for (TMemRecViewVz* c : ChildrenOfConst(Node)) List.push_back(c->Rec());
        return;
    }
    for (TMemRecViewVz* n : Subtree(Node)) List.push_back(n->Rec());
}

// The nodes below Node (nullptr: the root), depth first, without recursion: chains may be deep.
std::vector<TMemRecViewVz*> TMemoryTreeListVz::Subtree(TMemRecViewVz* Node) const {
    std::vector<TMemRecViewVz*> out;
    std::vector<TMemRecViewVz*> stack(ChildrenOfConst(Node).rbegin(), ChildrenOfConst(Node).rend());
    while (!stack.empty()) {
        TMemRecViewVz* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        stack.insert(stack.end(), n->NodeItems().rbegin(), n->NodeItems().rend());
    }
    return out;
}

const std::vector<TMemRecViewVz*>& TMemoryTreeListVz::ChildrenOfConst(TMemRecViewVz* Parent) const {
    return Parent ? Parent->NodeItems() : FTop;
}

// ---- navigation ---------------------------------------------------------------------------------

TMemRecViewVz* TMemoryTreeListVz::GetNext(TMemRecViewVz* Node) const {
    if (!Node) return FTop.empty() ? nullptr : FTop.front();
    if (!Node->NodeItems().empty()) return Node->NodeItems().front();
    for (TMemRecViewVz* n = Node; n; n = n->NodeParent()) {
        const std::vector<TMemRecViewVz*>& sib = ChildrenOfConst(n->NodeParent());
        const size_t next = static_cast<size_t>(n->NodeIndex()) + 1;
        if (next < sib.size()) return sib[next];
    }
    return nullptr;
}

TMemRecViewVz* TMemoryTreeListVz::GetPrevious(TMemRecViewVz* Node) const {
    if (!Node) return nullptr;
    const int at = Node->NodeIndex();
    if (at <= 0) return Node->NodeParent();
    TMemRecViewVz* n = ChildrenOfConst(Node->NodeParent())[static_cast<size_t>(at - 1)];
    while (!n->NodeItems().empty()) n = n->NodeItems().back();
    return n;
}

TMemRecViewVz* TMemoryTreeListVz::GetNextVisibleSibling(TMemRecViewVz* Node) const {
    if (!Node || Node->NodeIndex() < 0) return nullptr;
    const std::vector<TMemRecViewVz*>& sib = ChildrenOfConst(Node->NodeParent());
    for (size_t i = static_cast<size_t>(Node->NodeIndex()) + 1; i < sib.size(); ++i)
        if (sib[i]->NodeVisible()) return sib[i];
    return nullptr;
}

TMemRecViewVz* TMemoryTreeListVz::GetPriorVisibleSibling(TMemRecViewVz* Node) const {
    if (!Node || Node->NodeIndex() < 0) return nullptr;
    const std::vector<TMemRecViewVz*>& sib = ChildrenOfConst(Node->NodeParent());
    for (int i = Node->NodeIndex() - 1; i >= 0; --i)
        if (sib[static_cast<size_t>(i)]->NodeVisible()) return sib[static_cast<size_t>(i)];
    return nullptr;
}

bool TMemoryTreeListVz::Expand(TMemRecViewVz* Node, bool Recurse) {
    if (!SetNodeExpanded(Node, true)) return false;
    if (Recurse) {
        // A node whose expansion is refused keeps its subtree as it is.
        std::vector<TMemRecViewVz*> stack(Node->NodeItems().rbegin(), Node->NodeItems().rend());
        while (!stack.empty()) {
            TMemRecViewVz* n = stack.back();
            stack.pop_back();
            if (SetNodeExpanded(n, true)) stack.insert(stack.end(), n->NodeItems().rbegin(), n->NodeItems().rend());
        }
    }
    return true;
}

bool TMemoryTreeListVz::Collapse(TMemRecViewVz* Node, bool Recurse) {
    if (Recurse) {
        const std::vector<TMemRecViewVz*> below = Subtree(Node);
        for (auto it = below.rbegin(); it != below.rend(); ++it) SetNodeExpanded(*it, false);
    }
    return SetNodeExpanded(Node, false);
}

bool TMemoryTreeListVz::SetNodeExpanded(TMemRecViewVz* Node, bool Value) {
    TRecordsViewVz* v = FRecordsView;
    if (!Node || Node->NodeExpanded() == Value) return true;
    if (Value && v->OnTreeNodeExpanding.Assigned() && !v->OnTreeNodeExpanding(Node)) return false;
    if (Value != FDefaultNodeExpanded) FToggledNodes.insert(Node->Rec());
    else FToggledNodes.remove(Node->Rec());
    v->ExtraOf(Node).NodeExpanded = Value;
    if (FVisibleItemsObsolete) {
        BuildVisibleItems();
    } else {
        // Only the rows of the node's subtree change, and only when the node itself is a row.
        const int row = v->Ext(Node)->NodeVisible ? v->IndexOfItem(Node) : -1;
        if (row >= 0) {
            if (Value) {
                // The visible descendants under expanded nodes, depth first, go in after the node.
                int at = row + 1;
                std::vector<TMemRecViewVz*> stack(Node->NodeItems().rbegin(), Node->NodeItems().rend());
                while (!stack.empty()) {
                    TMemRecViewVz* n = stack.back();
                    stack.pop_back();
                    if (!v->Ext(n)->NodeVisible) continue;
                    v->ViewInsert(at++, n);
                    v->CalcLookupBuffer(n);
                    if (v->Ext(n)->NodeExpanded)
                        stack.insert(stack.end(), v->Ext(n)->NodeItems.rbegin(), v->Ext(n)->NodeItems.rend());
                }
            } else {
                // The rows after the node that lie deeper than it are its subtree.
                const int level = v->Ext(Node)->NodeLevel;
                while (row + 1 < v->Count() && v->Ext(v->GetRecordView(row + 1))->NodeLevel > level) v->ViewDelete(row + 1);
            }
        }
    }
    v->DoViewDataEvent(nullptr, -1, rlnListChangedVz);
    if (Value && v->OnTreeNodeExpanded.Assigned()) v->OnTreeNodeExpanded(Node);
    return true;
}

void TMemoryTreeListVz::FullExpand() {
    FToggledNodes.clear();
    if (!FDefaultNodeExpanded)
        for (TMemRecViewVz* n : FFlat) FToggledNodes.insert(n->Rec());
    BuildVisibleItems();
    FRecordsView->DoViewDataEvent(nullptr, -1, rlnListChangedVz);
}

void TMemoryTreeListVz::FullCollapse() {
    FToggledNodes.clear();
    if (FDefaultNodeExpanded)
        for (TMemRecViewVz* n : FFlat) FToggledNodes.insert(n->Rec());
    BuildVisibleItems();
    FRecordsView->DoViewDataEvent(nullptr, -1, rlnListChangedVz);
}

// ---- visibility ---------------------------------------------------------------------------------

void TMemoryTreeListVz::UpdateNodeState(TMemRecViewVz* Node, bool IsUpdateParent) {
    FVisibleItemsObsolete = true;
    for (TMemRecViewVz* n = Node; n;) {
        TMemRecViewVz::TExtra& e = FRecordsView->ExtraOf(n);
        e.NodeVisible = n->NodeHasVisibleChildren() || FRecordsView->RecordPassesFilter(n->Rec(), n);
        FRecordsView->CalcLookupBuffer(n);
        TMemRecViewVz* p = n->NodeParent();
        n = IsUpdateParent && p && p->NodeVisible() != e.NodeVisible ? p : nullptr;
    }
}

void TMemoryTreeListVz::UpdateNodesState(TMemRecViewVz* Parent) {
    // Children before their parent: the depth-first order backwards.
    const std::vector<TMemRecViewVz*> below = Subtree(Parent);
    for (auto it = below.rbegin(); it != below.rend(); ++it) UpdateNodeState(*it, false);
}

void TMemoryTreeListVz::ShowSubtreesOfVisibleNodes(TMemRecViewVz* Node) {
    FVisibleItemsObsolete = true;
    std::vector<TMemRecViewVz*> stack(ChildrenOfConst(Node).begin(), ChildrenOfConst(Node).end());
    while (!stack.empty()) {
        TMemRecViewVz* c = stack.back();
        stack.pop_back();
        if (!c->NodeVisible()) continue;
        if (c->NodeHasVisibleChildren()) stack.insert(stack.end(), c->NodeItems().begin(), c->NodeItems().end());
        else
            for (TMemRecViewVz* n : Subtree(c)) FRecordsView->ExtraOf(n).NodeVisible = true;
    }
}

void TMemoryTreeListVz::Walk() {
    TRecordsViewVz* v = FRecordsView;
    FFlat.clear();
    // Depth-first order (iterative: chains may be deep).
    std::vector<std::pair<TMemRecViewVz*, int>> stack;
    for (auto it = FTop.rbegin(); it != FTop.rend(); ++it) stack.emplace_back(*it, 1);
    while (!stack.empty()) {
        auto [n, level] = stack.back();
        stack.pop_back();
        TMemRecViewVz::TExtra* e = v->Ext(n);
        e->NodeLevel = level;
        e->NodeExpanded = FDefaultNodeExpanded != FToggledNodes.contains(n->Rec());
        FFlat.push_back(n);
        for (auto it = e->NodeItems.rbegin(); it != e->NodeItems.rend(); ++it) stack.emplace_back(*it, level + 1);
    }
}

void TMemoryTreeListVz::Visibility() {
    TRecordsViewVz* v = FRecordsView;
    // A node passes the filter, or a descendant does (children come after their parent in the
    // flat order, so a backward walk sees them first); optionally the subtree of a passing node.
    // NodeMark: the node passes.
    for (TMemRecViewVz* n : FFlat) {
        TMemRecViewVz::TExtra* e = v->Ext(n);
        e->NodeVisible = false;
        e->NodeMark = 0;
    }
    v->SetFilterAborted(false);
    for (size_t i = 0; i < FFlat.size() && !v->FilterAborted(); ++i)
        v->Ext(FFlat[i])->NodeMark = v->RecordPassesFilter(FFlat[i]->Rec(), FFlat[i]) ? 1 : 0;
    for (size_t i = FFlat.size(); i-- > 0;) {
        TMemRecViewVz::TExtra* e = v->Ext(FFlat[i]);
        if (e->NodeMark) e->NodeVisible = true;
        if (e->NodeVisible && e->NodeParent) v->Ext(e->NodeParent)->NodeVisible = true;
    }
    if (!FFilterNodeIfParentVisible)
        for (TMemRecViewVz* n : FFlat) {
            TMemRecViewVz::TExtra* e = v->Ext(n);
            if (e->NodeParent && v->Ext(e->NodeParent)->NodeVisible && v->Ext(e->NodeParent)->NodeMark) {
                e->NodeVisible = true;
                e->NodeMark = 1;
            }
        }
}

void TMemoryTreeListVz::Rows() {
    TRecordsViewVz* v = FRecordsView;
    v->ViewClear();
    FVisible.clear();
    // Rows: visible nodes whose ancestors are visible and expanded. A parent comes before its
    // children in the flat order, so each node takes its answers from its parent's.
    // NodeMark: 1 listed, 2 shown.
    for (TMemRecViewVz* n : FFlat) {
        TMemRecViewVz* p = v->Ext(n)->NodeParent;
        const unsigned char ps = p ? v->Ext(p)->NodeMark : 3;
        const bool listed = v->Ext(n)->NodeVisible && (ps & 1);
        const bool shown = listed && (ps & 2) && (!p || v->Ext(p)->NodeExpanded);
        v->Ext(n)->NodeMark = static_cast<unsigned char>((listed ? 1 : 0) | (shown ? 2 : 0));
        if (listed) FVisible.push_back(n);
        if (shown) {
            v->ViewAdd(n);
            v->CalcLookupBuffer(n);
        }
    }
}

void TMemoryTreeListVz::BuildVisibleItems() {
    FVisibleItemsObsolete = false;
    Walk();
    Visibility();
    Rows();
}

// ---- sorting ------------------------------------------------------------------------------------

void TMemoryTreeListVz::Resort() {
    auto arrange = [this](std::vector<TMemRecViewVz*>& list) {
        std::stable_sort(list.begin(), list.end(),
                         [this](TMemRecViewVz* a, TMemRecViewVz* b) { return CompareTreeNodes(a, b) < 0; });
        Renumber(list, 0);
    };
    arrange(FTop);
    for (TMemRecViewVz* n : FlatItems()) arrange(FRecordsView->ExtraOf(n).NodeItems);
    BuildVisibleItems();
    FRecordsView->DoViewDataEvent(nullptr, -1, rlnListChangedVz);
}

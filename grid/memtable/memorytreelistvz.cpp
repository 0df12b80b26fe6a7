#include "grid/memtable/memorytreelistvz.h"

#include "grid/memtable/recordsviewvz.h"
#include "platform/rtl/exceptions.h"

#include <algorithm>
#include <climits>

// ---- nodes --------------------------------------------------------------------------------------

TMemRecNodeVz::~TMemRecNodeVz() {
    if (FItem) TMemoryTreeListVz::NodeGone(this);
}

TMemoryRecordVz* TMemRecNodeVz::Rec() const { return FItem ? FItem->Rec() : nullptr; }

TObject* TMemRecNodeVz::NodeData() const { return Rec(); }

bool TMemRecNodeVz::ExpandedChanging() { return FLockUpdate || TBaseTreeNodeVz::ExpandedChanging(); }

void TMemRecNodeVz::ExpandedChanged() {
    if (!FLockUpdate) TBaseTreeNodeVz::ExpandedChanged();
}

// ---- the tree -----------------------------------------------------------------------------------

TMemoryTreeListVz::TMemoryTreeListVz(TRecordsViewVz* ARecordsView)
    : TTreeListVz(TMemRecNodeVz::StaticClass()), FRecordsView(ARecordsView) {}

TMemoryTreeListVz::~TMemoryTreeListVz() = default;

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

// ---- nodes and items ----------------------------------------------------------------------------

TMemRecNodeVz* TMemoryTreeListVz::NodeOf(const TMemRecViewVz* Item) { return Item ? Item->Node() : nullptr; }

TBaseTreeNodeVz* TMemoryTreeListVz::ParentNode(const TMemRecViewVz* Parent) const {
    if (!Parent) return TTreeListVz::Root();
    return NodeOf(Parent);
}

TMemRecNodeVz* TMemoryTreeListVz::NodeFor(TMemRecViewVz* Item) {
    std::vector<TMemRecNodeVz*>& nodes = FRecordsView->FTreeNodes;
    if (nodes.size() <= Item->FId) nodes.resize(std::max<size_t>(FRecordsView->FItemSlots, Item->FId + 1));
    TMemRecNodeVz*& n = nodes[Item->FId];
    if (!n) {
        // No data of its own: the item's record is its data.
        n = static_cast<TMemRecNodeVz*>(CreateNode(String(), nullptr));
        n->FItem = Item;
        if (TMemoryRecordVz* rec = Item->Rec(); rec && FDefaultNodeHasChildren && !FNoChildrenAhead.remove(rec))
            FChildrenAhead.insert(rec);
    }
    return n;
}

void TMemoryTreeListVz::SetDefaultNodeHasChildren(bool Value) {
    if (Value == FDefaultNodeHasChildren) return;
    FDefaultNodeHasChildren = Value;
    FNoChildrenAhead.clear();
}

void TMemoryTreeListVz::PresetNewNode(TMemoryRecordVz* Rec, bool Expanded, bool HasChildren) {
    if (Expanded != FDefaultNodeExpanded) FToggledNodes.insert(Rec);
    else FToggledNodes.remove(Rec);
    if (HasChildren) FChildrenAhead.insert(Rec);
    else FChildrenAhead.remove(Rec);
    if (!HasChildren && FDefaultNodeHasChildren) FNoChildrenAhead.insert(Rec);
    else FNoChildrenAhead.remove(Rec);
}

void TMemoryTreeListVz::ForgetRecord(TMemoryRecordVz* Rec) {
    FToggledNodes.remove(Rec);
    FChildrenAhead.remove(Rec);
    FNoChildrenAhead.remove(Rec);
}

void TMemoryTreeListVz::ShowChildrenAhead(TMemRecNodeVz* Node) {
    TMemRecViewVz* item = Node->ViewItem();
    if (!item || !FChildrenAhead.contains(item->Rec())) return;
    if (Node->Count() > 0) {
        FChildrenAhead.remove(item->Rec());
        return;
    }
    // Its (empty) list of visible children is current; only the flag says otherwise.
    Node->BuildVisibleItems();
    Node->SetHasVisibleChildren(true);
}

std::vector<TMemRecViewVz*> TMemoryTreeListVz::ChildItems(const TMemRecViewVz* Parent) const {
    std::vector<TMemRecViewVz*> out;
    const TBaseTreeNodeVz* p = ParentNode(Parent);
    if (!p) return out;
    out.reserve(static_cast<size_t>(p->Count()));
    for (Integer i = 0; i < p->Count(); ++i)
        if (TMemRecViewVz* c = Child(p, i)->ViewItem()) out.push_back(c);
    return out;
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

void TMemoryTreeListVz::FreeNodes() {
    ++FBuilds;  // a walk over the nodes ends
    // A node frees its children with it: each goes alone once the lists are emptied.
    for (TBaseTreeNodeVz* n : UnlinkNodes()) {
        NodeFreeing(n);
        n->Free();
    }
}

void TMemoryTreeListVz::AfterConstruction() {
    TTreeListVz::AfterConstruction();
    // A chain of records is as deep as it is long.
    SetMaxLevel(INT_MAX / 2);
}

void TMemoryTreeListVz::BeforeDestruction() {
    FreeNodes();
    TTreeListVz::BeforeDestruction();
}

void TMemoryTreeListVz::NodeFreeing(const TBaseTreeNodeVz* /*Node*/) { CountNodeFreed(); }

void TMemoryTreeListVz::NodeGone(TMemRecNodeVz* Node) {
    if (TTreeListVz* owner = Node->Owner()) {
        auto* t = static_cast<TMemoryTreeListVz*>(owner);
        t->NodeFreeing(Node);
        t->FVisibleItemsObsolete = true;
        std::vector<TMemRecNodeVz*>& nodes = t->FRecordsView->FTreeNodes;
        if (Node->FItem->FId < nodes.size() && nodes[Node->FItem->FId] == Node) nodes[Node->FItem->FId] = nullptr;
    }
}

void TMemoryTreeListVz::Clear() {
    FreeNodes();
    FFlat.clear();
    FVisible.clear();
    FByKey.clear();
    FWaiting.clear();
    FVisibleItemsObsolete = true;
}

void TMemoryTreeListVz::Attach(TMemRecViewVz* Parent, TMemRecViewVz* Node, int Index) {
    TBaseTreeNodeVz* p = ParentNode(Parent);
    TMemRecNodeVz* n = NodeFor(Node);
    Integer at;
    if (Index < 0 || Index >= p->Count()) {
        at = p->Add(n);
    } else {
        at = Index;
        p->Insert(at, n);
        for (Integer i = at + 1; i < p->Count(); ++i) p->Item(i)->SetIndex(i);
    }
    n->SetParent(p);
    n->SetIndex(at);
    p->SetHasChildren(true);
    // A node's children are known once it has one.
    if (Parent && !FChildrenAhead.isEmpty()) FChildrenAhead.remove(Parent->Rec());
    PutNodeLevel(n, p->Level() + 1);
    FVisibleItemsObsolete = true;
}

void TMemoryTreeListVz::Detach(TMemRecViewVz* Node) {
    TMemRecNodeVz* n = NodeOf(Node);
    TBaseTreeNodeVz* p = n ? n->Parent() : nullptr;
    if (p) {
        Integer at = n->Index();
        if (at < 0 || at >= p->Count() || p->Item(at) != n) at = p->Items()->IndexOf(n);
        if (at >= 0) {
            p->Delete(at);
            for (Integer i = at; i < p->Count(); ++i) p->Item(i)->SetIndex(i);
            p->SetHasChildren(p->Count() > 0);
        }
    }
    if (n) {
        n->SetParent(nullptr);
        n->SetIndex(-1);
    }
    FVisibleItemsObsolete = true;
}

std::vector<TBaseTreeNodeVz*> TMemoryTreeListVz::UnlinkNodes() {
    // Without recursion (chains may be deep): every node's list of children is emptied.
    TBaseTreeNodeVz* root = TTreeListVz::Root();
    std::vector<TBaseTreeNodeVz*> all;
    if (!root) return all;
    for (Integer i = 0; i < root->Count(); ++i) all.push_back(root->Item(i));
    for (size_t k = 0; k < all.size(); ++k)
        for (Integer i = 0; i < all[k]->Count(); ++i) all.push_back(all[k]->Item(i));
    for (TBaseTreeNodeVz* n : all) {
        n->Clear();
        n->SetHasChildren(false);
        n->SetParent(nullptr);
        n->SetIndex(-1);
    }
    root->Clear();
    root->SetHasChildren(false);
    FVisibleItemsObsolete = true;
    return all;
}

void TMemoryTreeListVz::Build() {
    ++FBuilds;
    TRecordsViewVz* v = FRecordsView;
    v->ViewClear();
    // The nodes of items still there are linked again (they keep their lists); the others go.
    for (TBaseTreeNodeVz* n : UnlinkNodes()) {
        TMemRecViewVz* item = ItemOf(n);
        if (!item || NodeOf(item) != n) {
            NodeFreeing(n);
            n->Free();
        }
    }
    FFlat.clear();
    FVisible.clear();
    FByKey.clear();
    FWaiting.clear();
    v->MaterializeSorted();
    std::vector<TMemRecViewVz*> items;
    items.reserve(static_cast<size_t>(v->FSorderViewList.Count()));
    v->FSorderViewList.ForEach([&](TMemRecViewVz* n) {
        if (v->FStatusFilter.Contains(n->Rec()->UpdateStatus())) {
            items.push_back(n);
        } else if (TMemRecNodeVz* node = NodeOf(n)) {
            NodeFreeing(node);
            node->Free();  // a record the tree does not show has no node
        }
    });
    // What is kept of records that have gone since (a table emptied, a store read anew) goes
    // too: a record made later at the same place is another.
    if (!FToggledNodes.isEmpty() || !FChildrenAhead.isEmpty() || !FNoChildrenAhead.isEmpty()) {
        QSet<TMemoryRecordVz*> live;
        live.reserve(v->FSorderViewList.Count());
        v->FSorderViewList.ForEach([&](TMemRecViewVz* n) { live.insert(n->Rec()); });
        FToggledNodes.intersect(live);
        FChildrenAhead.intersect(live);
        FNoChildrenAhead.intersect(live);
    }
    // A node per record, numbered by its place here until it is linked; its parent's place by
    // key (none: the root).
    const size_t count = items.size();
    std::vector<TMemRecNodeVz*> nodes(count);
    for (size_t i = 0; i < count; ++i) {
        nodes[i] = NodeFor(items[i]);
        nodes[i]->SetIndex(static_cast<Integer>(i));
        nodes[i]->FMark = 0;
    }
    constexpr size_t none = static_cast<size_t>(-1);
    std::vector<size_t> parent(count, none);
    if (Linked()) {
        const std::vector<int>& keys = v->TreeViewKeyFields();
        const std::vector<int>& refs = v->TreeViewRefParentFields();
        FByKey.reserve(static_cast<int>(count));
        for (TMemRecViewVz* n : items) {
            const String k = KeyText(n->Rec(), keys);
            if (!k.isNull() && !FByKey.contains(k)) FByKey.insert(k, n);
        }
        for (size_t i = 0; i < count; ++i) {
            const String ref = KeyText(items[i]->Rec(), refs);
            TMemRecViewVz* p = NodeOfKey(ref);
            if (p && p != items[i]) parent[i] = static_cast<size_t>(NodeOf(p)->Index());
            if (!p && !ref.isNull()) FWaiting[ref].push_back(items[i]);
        }
        // A reference loop among records would leave them without a way to the top: the node
        // where a walk meets itself again goes to the top level.
        // FMark: 0 not met yet, 1 on the walk under way, 2 done.
        std::vector<size_t> path;
        for (size_t i = 0; i < count; ++i) {
            path.clear();
            size_t c = i;
            while (c != none && nodes[c]->FMark == 0) {
                nodes[c]->FMark = 1;
                path.push_back(c);
                c = parent[c];
            }
            if (c != none && nodes[c]->FMark == 1) parent[c] = none;
            for (size_t q : path) nodes[q]->FMark = 2;
        }
    }
    // Each node's children in storage order (the order of the items), or by the sort order.
    std::vector<std::vector<TBaseTreeNodeVz*>> kids(count);
    std::vector<TBaseTreeNodeVz*> top;
    for (size_t i = 0; i < count; ++i) (parent[i] == none ? top : kids[parent[i]]).push_back(nodes[i]);
    if (!v->FSortOrder.isEmpty() && v->OnCompareRecords.Assigned()) {
        auto arrange = [this](std::vector<TBaseTreeNodeVz*>& List) {
            std::stable_sort(List.begin(), List.end(), [this](TBaseTreeNodeVz* a, TBaseTreeNodeVz* b) {
                return CompareItems(ItemOf(a), ItemOf(b)) < 0;
            });
        };
        arrange(top);
        for (std::vector<TBaseTreeNodeVz*>& k : kids) arrange(k);
    }
    // Linked from the top down, each node while it is still a leaf (its children come after it),
    // so no subtree is walked. The places are read before a link numbers the nodes afresh.
    std::vector<std::pair<TBaseTreeNodeVz*, size_t>> queue;
    queue.reserve(count);
    for (TBaseTreeNodeVz* n : top) queue.emplace_back(n, static_cast<size_t>(n->Index()));
    if (!top.empty()) AttachChildren(TTreeListVz::Root(), 0, top.data(), static_cast<Integer>(top.size()));
    for (size_t k = 0; k < queue.size(); ++k) {
        const auto [n, i] = queue[k];
        std::vector<TBaseTreeNodeVz*>& c = kids[i];
        if (c.empty()) continue;
        for (TBaseTreeNodeVz* child : c) queue.emplace_back(child, static_cast<size_t>(child->Index()));
        AttachChildren(n, 0, c.data(), static_cast<Integer>(c.size()));
        std::vector<TBaseTreeNodeVz*>().swap(c);
    }
    BuildVisibleItems();
}

int TMemoryTreeListVz::CompareItems(TMemRecViewVz* Node1, TMemRecViewVz* Node2) const {
    return FRecordsView->CompareRecs(Node1->Rec(), Node2->Rec());
}

Integer TMemoryTreeListVz::CompareTreeNodes(TBaseTreeNodeVz* Node1, TBaseTreeNodeVz* Node2, TObject* /*ParamSort*/) {
    TMemRecViewVz* a = ItemOf(Node1);
    TMemRecViewVz* b = ItemOf(Node2);
    if (!a || !b) return 0;
    return CompareItems(a, b);
}

int TMemoryTreeListVz::GetIndexForNode(TMemoryRecordVz* Rec, TMemRecViewVz* ParentNode) const {
    const TBaseTreeNodeVz* p = this->ParentNode(ParentNode);
    const Integer n = p ? p->Count() : 0;
    // Siblings stand in the view's order (the sort order, else storage order), equals by storage.
    auto before = [this, Rec](TMemRecViewVz* s) {
        if (!s) return true;
        const int c = FRecordsView->CompareRecs(s->Rec(), Rec);
        return c < 0 || (c == 0 && s->Rec()->Index() < Rec->Index());
    };
    if (n == 0 || before(Child(p, n - 1)->ViewItem())) return -1;
    Integer lo = 0, hi = n;
    while (lo < hi) {
        const Integer mid = (lo + hi) / 2;
        if (before(Child(p, mid)->ViewItem())) lo = mid + 1;
        else hi = mid;
    }
    return static_cast<int>(lo);
}

void TMemoryTreeListVz::AddChild(TMemRecViewVz* Parent, TMemRecViewVz* Node) {
    Attach(Parent, Node, GetIndexForNode(Node->Rec(), Parent));
    PutNodeExpanded(NodeOf(Node), FDefaultNodeExpanded != FToggledNodes.contains(Node->Rec()));
}

TMemRecViewVz* TMemoryTreeListVz::AddChildAtKey(TMemRecViewVz* Node) {
    TRecordsViewVz* v = FRecordsView;
    Detach(Node);
    TMemRecNodeVz* own = NodeFor(Node);
    PutNodeVisible(own, false);
    PutNodeLevel(own, 0);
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
            for (TMemRecViewVz* n : w.value()) {
                TMemRecNodeVz* nn = NodeOf(n);
                if (n != Node && nn && nn->Parent() == TTreeListVz::Root() && nn->Index() >= 0 &&
                    std::find(orphans.begin(), orphans.end(), n) == orphans.end() &&
                    KeyText(n->Rec(), v->TreeViewRefParentFields()) == key)
                    orphans.push_back(n);
            }
            FWaiting.erase(w);
        }
        // In the order they stand under the root, as they would be met there.
        std::sort(orphans.begin(), orphans.end(),
                  [](TMemRecViewVz* a, TMemRecViewVz* b) { return NodeOf(a)->Index() < NodeOf(b)->Index(); });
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

bool TMemoryTreeListVz::ShowAddedNode(TMemRecViewVz* Node, bool ListsCurrent) {
    TRecordsViewVz* v = FRecordsView;
    TMemRecNodeVz* n = NodeOf(Node);
    // A node that took children, or whose ancestors' visibility may follow it, needs the walk.
    if (!n || n->Count() > 0 || !FFilterNodeIfParentVisible) return false;
    TBaseTreeNodeVz* parent = n->Parent();
    PutNodeLevel(n, parent ? parent->Level() + 1 : 1);
    PutNodeVisible(n, v->RecordPassesFilter(Node->Rec(), Node));
    if (parent) parent->VisibleItemsBecomeObsolete();
    ShowChildrenAhead(n);
    if (!n->Visible()) {
        if (ListsCurrent) ListAddedNode(Node, false);
        return true;
    }
    bool shown = true;
    for (TBaseTreeNodeVz* p = parent; p && p != TTreeListVz::Root(); p = p->Parent()) {
        if (!p->Visible()) return false;
        if (!p->Expanded()) shown = false;
    }
    if (ListsCurrent) ListAddedNode(Node, true);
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

void TMemoryTreeListVz::ListAddedNode(TMemRecViewVz* Node, bool Listed) {
    // The place after Prev in L (0 without Prev), looked for from the end, where an appended
    // record's node mostly lands; L.size() + 1 when Prev is not there.
    auto after = [](const std::vector<TMemRecViewVz*>& L, const TMemRecViewVz* Prev) {
        if (!Prev) return size_t(0);
        for (size_t i = L.size(); i-- > 0;)
            if (L[i] == Prev) return i + 1;
        return L.size() + 1;
    };
    auto listed = [](const TMemRecViewVz* Item) {
        for (const TBaseTreeNodeVz* p = NodeOf(Item); p && p->Parent(); p = p->Parent())
            if (!p->Visible()) return false;
        return true;
    };
    TMemRecViewVz* prev = GetPrevious(Node);
    const size_t at = after(FFlat, prev);
    size_t vat = 0;
    if (Listed) {
        TMemRecViewVz* p = prev;
        while (p && !listed(p)) p = GetPrevious(p);
        vat = after(FVisible, p);
    }
    // A list that does not hold the node before it is not the tree's: built anew when asked.
    if (at > FFlat.size() || vat > FVisible.size()) return;
    FFlat.insert(FFlat.begin() + static_cast<std::ptrdiff_t>(at), Node);
    if (Listed) FVisible.insert(FVisible.begin() + static_cast<std::ptrdiff_t>(vat), Node);
    FVisibleItemsObsolete = false;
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
    TMemRecNodeVz* node = NodeOf(n);
    if (!node || !node->Parent()) return nullptr;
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
    for (TMemRecViewVz* n : Subtree(StartNode))
        if (KeyText(n->Rec(), fields) == want) return n;
    return nullptr;
}

namespace {
// The first item of Items whose key text over Fields is Want; nullptr for a Null reference.
TMemRecViewVz* FirstOfKey(const std::vector<TMemRecViewVz*>& Items, const std::vector<int>& Fields, const String& Want) {
    if (Want.isNull() || Fields.empty()) return nullptr;
    for (TMemRecViewVz* n : Items)
        if (TMemoryTreeListVz::KeyText(n->Rec(), Fields) == Want) return n;
    return nullptr;
}
}  // namespace

TMemRecViewVz* TMemoryTreeListVz::GetParentNodeAtKey(TMemRecViewVz* StartNode, const String& KeyFieldNames,
                                                     TMemoryRecordVz* MemRecord, const String& ParentFieldNames) const {
    TMemTableDataVz* store = FRecordsView->MemTableData();
    if (!store || !MemRecord) return nullptr;
    const std::vector<int> keys = store->DataStruct()->FieldsIndex(KeyFieldNames);
    const std::vector<int> parents = store->DataStruct()->FieldsIndex(ParentFieldNames);
    if (keys.size() != parents.size()) return nullptr;
    return FirstOfKey(Subtree(StartNode), keys, KeyText(MemRecord, parents));
}

TMemRecViewVz* TMemoryTreeListVz::GetParentNodeAtKeyValue(TMemRecViewVz* StartNode, const String& KeyFieldNames,
                                                          const Variant& RefKeyValue,
                                                          const String& /*ParentFieldNames*/) const {
    TMemTableDataVz* store = FRecordsView->MemTableData();
    if (!store) return nullptr;
    const std::vector<int> keys = store->DataStruct()->FieldsIndex(KeyFieldNames);
    return FirstOfKey(Subtree(StartNode), keys, KeyTextOfValue(RefKeyValue, keys.size()));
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
    const TBaseTreeNodeVz* start = ParentNode(StartNode);
    if (!start) return;
    std::vector<const TMemRecNodeVz*> stack;
    for (Integer i = start->Count(); i-- > 0;) stack.push_back(Child(start, i));
    while (!stack.empty()) {
        const TMemRecNodeVz* n = stack.back();
        stack.pop_back();
        TMemRecViewVz* item = n->ViewItem();
        if (item && item->Rec() != MemRecord && KeyText(item->Rec(), FRecordsView->TreeViewRefParentFields()) == key) {
            ChildList.push_back(item);
            continue;
        }
        for (Integer i = n->Count(); i-- > 0;) stack.push_back(Child(n, i));
    }
}

void TMemoryTreeListVz::GetRecordsList(std::vector<TMemoryRecordVz*>& List, TMemRecViewVz* Node, bool ARecurse) const {
    if (!ARecurse) {
        for (TMemRecViewVz* c : ChildItems(Node)) List.push_back(c->Rec());
        return;
    }
    for (TMemRecViewVz* n : Subtree(Node)) List.push_back(n->Rec());
}

// The items below Node (nullptr: the root), depth first, without recursion: chains may be deep.
std::vector<TMemRecViewVz*> TMemoryTreeListVz::Subtree(TMemRecViewVz* Node) const {
    std::vector<TMemRecViewVz*> out;
    const TBaseTreeNodeVz* start = ParentNode(Node);
    if (!start) return out;
    std::vector<const TMemRecNodeVz*> stack;
    for (Integer i = start->Count(); i-- > 0;) stack.push_back(Child(start, i));
    while (!stack.empty()) {
        const TMemRecNodeVz* n = stack.back();
        stack.pop_back();
        if (n->ViewItem()) out.push_back(n->ViewItem());
        for (Integer i = n->Count(); i-- > 0;) stack.push_back(Child(n, i));
    }
    return out;
}

// ---- navigation ---------------------------------------------------------------------------------

TMemRecViewVz* TMemoryTreeListVz::GetNext(TMemRecViewVz* Node) const {
    const TBaseTreeNodeVz* n = ParentNode(Node);
    if (!n) return nullptr;
    for (;;) {
        const TBaseTreeNodeVz* next = nullptr;
        if (n->Count() > 0) {
            next = n->Item(0);
        } else {
            for (const TBaseTreeNodeVz* c = n; c && c->Parent(); c = c->Parent())
                if (c->Index() + 1 < c->Parent()->Count()) {
                    next = c->Parent()->Item(c->Index() + 1);
                    break;
                }
        }
        if (!next) return nullptr;
        if (TMemRecViewVz* item = ItemOf(next)) return item;
        n = next;  // a node without an item (a program's own) is passed over
    }
}

TMemRecViewVz* TMemoryTreeListVz::GetPrevious(TMemRecViewVz* Node) const {
    const TBaseTreeNodeVz* n = NodeOf(Node);
    while (n && n->Parent()) {
        const TBaseTreeNodeVz* p = n->Parent();
        const Integer at = n->Index();
        const TBaseTreeNodeVz* prev;
        if (at <= 0) {
            prev = p;
        } else {
            prev = p->Item(at - 1);
            while (prev->Count() > 0) prev = prev->Item(prev->Count() - 1);
        }
        if (prev == TTreeListVz::Root()) return nullptr;
        if (TMemRecViewVz* item = ItemOf(prev)) return item;
        n = prev;
    }
    return nullptr;
}

TMemRecViewVz* TMemoryTreeListVz::GetNextVisibleSibling(TMemRecViewVz* Node) const {
    const TMemRecNodeVz* n = NodeOf(Node);
    if (!n || !n->Parent() || n->Index() < 0) return nullptr;
    const TBaseTreeNodeVz* p = n->Parent();
    for (Integer i = n->Index() + 1; i < p->Count(); ++i)
        if (p->Item(i)->Visible() && ItemOf(p->Item(i))) return ItemOf(p->Item(i));
    return nullptr;
}

TMemRecViewVz* TMemoryTreeListVz::GetPriorVisibleSibling(TMemRecViewVz* Node) const {
    const TMemRecNodeVz* n = NodeOf(Node);
    if (!n || !n->Parent() || n->Index() < 0) return nullptr;
    const TBaseTreeNodeVz* p = n->Parent();
    for (Integer i = n->Index() - 1; i >= 0; --i)
        if (p->Item(i)->Visible() && ItemOf(p->Item(i))) return ItemOf(p->Item(i));
    return nullptr;
}

bool TMemoryTreeListVz::Expand(TMemRecViewVz* Node, bool Recurse) {
    const unsigned freed = NodesFreed();
    if (!SetNodeExpanded(Node, true)) return false;
    if (Recurse && NodesFreed() == freed) {
        // A node whose expansion is refused keeps its subtree as it is.
        std::vector<TMemRecViewVz*> stack;
        std::vector<TMemRecViewVz*> kids = ChildItems(Node);
        stack.assign(kids.rbegin(), kids.rend());
        // A handler that freed nodes may have taken the items listed here with them.
        while (!stack.empty() && NodesFreed() == freed) {
            TMemRecViewVz* n = stack.back();
            stack.pop_back();
            if (SetNodeExpanded(n, true) && NodesFreed() == freed) {
                kids = ChildItems(n);
                stack.insert(stack.end(), kids.rbegin(), kids.rend());
            }
        }
    }
    return true;
}

bool TMemoryTreeListVz::Collapse(TMemRecViewVz* Node, bool Recurse) {
    const unsigned freed = NodesFreed();
    if (Recurse) {
        const std::vector<TMemRecViewVz*> below = Subtree(Node);
        for (auto it = below.rbegin(); it != below.rend() && NodesFreed() == freed; ++it) SetNodeExpanded(*it, false);
        if (NodesFreed() != freed) return false;
    }
    return SetNodeExpanded(Node, false);
}

bool TMemoryTreeListVz::SetNodeExpanded(TMemRecViewVz* Node, bool Value) {
    TMemRecNodeVz* n = NodeOf(Node);
    if (!n || n->Expanded() == Value) return true;
    // The node's change runs through the tree list (ExpandedChanging, ExpandedChanged). A handler
    // there that freed the node (the table emptied, the tree switched off) ends it.
    TNodeWatchVz watch(this, n);
    n->SetExpanded(Value);
    if (watch.Gone()) return false;
    return n->Expanded() == Value;
}

bool TMemoryTreeListVz::ExpandedChanging(TBaseTreeNodeVz* Node) {
    TMemRecViewVz* item = ItemOf(Node);
    TRecordsViewVz* v = FRecordsView;
    if (item && !Node->Expanded() && v->OnTreeNodeExpanding.Assigned()) {
        TNodeWatchVz watch(this, Node);
        const bool allow = v->OnTreeNodeExpanding(item);
        // A handler that freed the node: nothing expands.
        if (!allow || watch.Gone()) return false;
    }
    return TTreeListVz::ExpandedChanging(Node);
}

void TMemoryTreeListVz::ExpandedChanged(TBaseTreeNodeVz* Node) {
    if (TMemRecViewVz* item = ItemOf(Node)) {
        const bool value = Node->Expanded();
        if (value != FDefaultNodeExpanded) FToggledNodes.insert(item->Rec());
        else FToggledNodes.remove(item->Rec());
        ExpansionRows(item, value);
        TNodeWatchVz watch(this, Node);
        FRecordsView->DoViewDataEvent(nullptr, -1, rlnListChangedVz);
        if (watch.Gone()) return;
        if (value && FRecordsView->OnTreeNodeExpanded.Assigned()) FRecordsView->OnTreeNodeExpanded(item);
        // A handler that freed the node ends the step here.
        if (watch.Gone()) return;
    }
    TTreeListVz::ExpandedChanged(Node);
}

void TMemoryTreeListVz::ExpansionRows(TMemRecViewVz* Node, bool Value) {
    TRecordsViewVz* v = FRecordsView;
    if (FVisibleItemsObsolete) {
        BuildVisibleItems();
        return;
    }
    // Only the rows of the node's subtree change, and only when the node itself is a row.
    const TMemRecNodeVz* node = NodeOf(Node);
    const int row = node->Visible() ? v->IndexOfItem(Node) : -1;
    if (row < 0) return;
    if (Value) {
        // The visible descendants under expanded nodes, depth first, go in after the node.
        int at = row + 1;
        std::vector<const TMemRecNodeVz*> stack;
        for (Integer i = node->Count(); i-- > 0;) stack.push_back(Child(node, i));
        while (!stack.empty()) {
            const TMemRecNodeVz* n = stack.back();
            stack.pop_back();
            if (!n->Visible() || !n->ViewItem()) continue;
            v->ViewInsert(at++, n->ViewItem());
            v->CalcLookupBuffer(n->ViewItem());
            if (n->Expanded())
                for (Integer i = n->Count(); i-- > 0;) stack.push_back(Child(n, i));
        }
    } else {
        // The rows after the node that lie deeper than it are its subtree.
        const Integer level = node->Level();
        while (row + 1 < v->Count()) {
            const TMemRecNodeVz* next = NodeOf(v->GetRecordView(row + 1));
            if (!next || next->Level() <= level) break;
            v->ViewDelete(row + 1);
        }
    }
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
        TMemRecNodeVz* node = NodeOf(n);
        if (!node) return;
        // Children shown ahead of any (ShowChildrenAhead) do not make a node visible.
        const bool visible = (node->Count() > 0 && node->HasVisibleChildren()) ||
                             FRecordsView->RecordPassesFilter(n->Rec(), n);
        node->SetVisible(visible);
        FRecordsView->CalcLookupBuffer(n);
        TMemRecViewVz* p = n->NodeParent();
        n = IsUpdateParent && p && p->NodeVisible() != visible ? p : nullptr;
    }
}

void TMemoryTreeListVz::UpdateNodesState(TMemRecViewVz* Parent) {
    // Children before their parent: the depth-first order backwards.
    const std::vector<TMemRecViewVz*> below = Subtree(Parent);
    for (auto it = below.rbegin(); it != below.rend(); ++it) UpdateNodeState(*it, false);
}

void TMemoryTreeListVz::ShowSubtreesOfVisibleNodes(TMemRecViewVz* Node) {
    FVisibleItemsObsolete = true;
    const TBaseTreeNodeVz* start = ParentNode(Node);
    if (!start) return;
    std::vector<TMemRecNodeVz*> stack;
    for (Integer i = 0; i < start->Count(); ++i) stack.push_back(Child(start, i));
    while (!stack.empty()) {
        TMemRecNodeVz* c = stack.back();
        stack.pop_back();
        if (!c->Visible()) continue;
        if (c->HasVisibleChildren()) {
            for (Integer i = 0; i < c->Count(); ++i) stack.push_back(Child(c, i));
        } else if (c->ViewItem()) {
            for (TMemRecViewVz* n : Subtree(c->ViewItem())) NodeOf(n)->SetVisible(true);
        }
    }
}

void TMemoryTreeListVz::Walk() {
    FFlat.clear();
    // Depth-first order (iterative: chains may be deep); each node's level from its parent's.
    TBaseTreeNodeVz* root = TTreeListVz::Root();
    std::vector<TMemRecNodeVz*> stack;
    for (Integer i = root->Count(); i-- > 0;) stack.push_back(Child(root, i));
    while (!stack.empty()) {
        TMemRecNodeVz* n = stack.back();
        stack.pop_back();
        PutNodeLevel(n, n->Parent()->Level() + 1);
        // A node whose item no longer names it (the item went) is passed over until the next build.
        if (n->ViewItem() && NodeOf(n->ViewItem()) == n) {
            PutNodeExpanded(n, FDefaultNodeExpanded != FToggledNodes.contains(n->ViewItem()->Rec()));
            FFlat.push_back(n->ViewItem());
        }
        for (Integer i = n->Count(); i-- > 0;) stack.push_back(Child(n, i));
    }
}

bool TMemoryTreeListVz::Visibility() {
    TRecordsViewVz* v = FRecordsView;
    // A node passes the filter, or a descendant does (children come after their parent in the
    // flat order, so a backward walk sees them first); optionally the subtree of a passing node.
    // FMark: the node passes.
    std::vector<TMemRecNodeVz*> flat;
    flat.reserve(FFlat.size());
    for (TMemRecViewVz* n : FFlat) {
        TMemRecNodeVz* node = NodeOf(n);
        flat.push_back(node);
        PutNodeVisible(node, false);
        node->FMark = 0;
    }
    v->SetFilterAborted(false);
    const unsigned builds = FBuilds;
    for (size_t i = 0; i < FFlat.size() && !v->FilterAborted(); ++i) {
        const bool pass = v->RecordPassesFilter(FFlat[i]->Rec(), FFlat[i]);
        // A handler that emptied the table had the tree built anew: the nodes walked here are gone.
        if (FBuilds != builds) return false;
        flat[i]->FMark = pass ? 1 : 0;
    }
    TBaseTreeNodeVz* root = TTreeListVz::Root();
    for (size_t i = flat.size(); i-- > 0;) {
        TMemRecNodeVz* n = flat[i];
        if (n->FMark) PutNodeVisible(n, true);
        if (n->Visible() && n->Parent() != root) PutNodeVisible(n->Parent(), true);
    }
    if (!FFilterNodeIfParentVisible)
        for (TMemRecNodeVz* n : flat) {
            auto* p = static_cast<TMemRecNodeVz*>(n->Parent());
            if (p != root && p->Visible() && p->FMark) {
                PutNodeVisible(n, true);
                n->FMark = 1;
            }
        }
    // The lists of visible children are made again when asked.
    root->VisibleItemsBecomeObsolete();
    for (TMemRecNodeVz* n : flat) n->VisibleItemsBecomeObsolete();
    if (!FChildrenAhead.isEmpty())
        for (TMemRecNodeVz* n : flat) ShowChildrenAhead(n);
    return true;
}

void TMemoryTreeListVz::Rows() {
    TRecordsViewVz* v = FRecordsView;
    // The view's rows are the tree's only in tree mode: a flat view asked for the tree's lists
    // keeps its own.
    const bool rows = v->ViewAsTreeList();
    if (rows) v->ViewClear();
    FVisible.clear();
    // Rows: visible nodes whose ancestors are visible and expanded. A parent comes before its
    // children in the flat order, so each node takes its answers from its parent's.
    // FMark: 1 listed, 2 shown.
    const TBaseTreeNodeVz* root = TTreeListVz::Root();
    for (TMemRecViewVz* item : FFlat) {
        TMemRecNodeVz* n = NodeOf(item);
        const auto* p = static_cast<const TMemRecNodeVz*>(n->Parent());
        const bool top = p == root;
        const unsigned char ps = top ? 3 : p->FMark;
        const bool listed = n->Visible() && (ps & 1);
        const bool shown = listed && (ps & 2) && (top || p->Expanded());
        n->FMark = static_cast<unsigned char>((listed ? 1 : 0) | (shown ? 2 : 0));
        if (listed) FVisible.push_back(item);
        if (shown && rows) {
            v->ViewAdd(item);
            v->CalcLookupBuffer(item);
        }
    }
}

void TMemoryTreeListVz::BuildVisibleItems() {
    FVisibleItemsObsolete = false;
    Walk();
    if (Visibility()) Rows();
    // An order a filter handler asked for while the nodes were tested: the tree takes it now.
    FRecordsView->ApplyDeferredSort();
}

void TMemoryTreeListVz::ListAnew() {
    BuildVisibleItems();
    FRecordsView->DoViewDataEvent(nullptr, -1, rlnListChangedVz);
}

// ---- sorting ------------------------------------------------------------------------------------

void TMemoryTreeListVz::Resort() {
    auto arrange = [this](TBaseTreeNodeVz* Parent) {
        const Integer n = Parent->Count();
        if (n < 2) return;
        std::vector<TMemRecNodeVz*> list;
        list.reserve(static_cast<size_t>(n));
        for (Integer i = 0; i < n; ++i) list.push_back(Child(Parent, i));
        std::stable_sort(list.begin(), list.end(), [this](TMemRecNodeVz* a, TMemRecNodeVz* b) {
            return a->ViewItem() && b->ViewItem() && CompareItems(a->ViewItem(), b->ViewItem()) < 0;
        });
        TObjectListVz* items = Parent->Items();
        for (Integer i = 0; i < n; ++i) {
            items->SetItems(i, list[static_cast<size_t>(i)]);
            list[static_cast<size_t>(i)]->SetIndex(i);
        }
        Parent->VisibleItemsBecomeObsolete();
    };
    arrange(TTreeListVz::Root());
    for (TMemRecViewVz* n : FlatItems()) arrange(NodeOf(n));
    ListAnew();
}

// ---- the general tree list ----------------------------------------------------------------------

void TMemoryTreeListVz::MoveTo(TBaseTreeNodeVz* Node, TBaseTreeNodeVz* Destination, TNodeAttachModeVz Mode,
                               bool ReIndex) {
    TBaseTreeNodeVz* from = Node ? Node->Parent() : nullptr;
    TTreeListVz::MoveTo(Node, Destination, Mode, ReIndex);
    // The siblings left and joined are numbered again whatever ReIndex asked: the tree's own
    // walks read the numbers.
    for (TBaseTreeNodeVz* p : {from, Node ? Node->Parent() : nullptr})
        if (p)
            for (Integer i = 0; i < p->Count(); ++i) p->Item(i)->SetIndex(i);
    ListAnew();
}

void TMemoryTreeListVz::SortData(const TCompareNodesVz& CompareProg, TObject* ParamSort, bool ARecurse) {
    TTreeListVz::SortData(CompareProg, ParamSort, ARecurse);
    ListAnew();
}

void TMemoryTreeListVz::SortChildren(TMemRecViewVz* Node, const TCompareNodesVz& CompareProg, TObject* ParamSort) {
    ParentNode(Node)->SortData(CompareProg, ParamSort, false);
    ListAnew();
}

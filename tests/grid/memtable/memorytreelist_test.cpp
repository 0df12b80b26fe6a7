#include "grid/memtable/memorytreelistvz.h"

#include "grid/memtable/memtablevz.h"
#include "grid/memtable/recordsviewvz.h"
#include "grid/memtable/treelistvz.h"
#include "platform/rtl/exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace {

using IdLevel = std::vector<std::pair<int, int>>;

struct MemoryTreeFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    MemoryTreeFixture() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Parent"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 10);
        T->CreateDataSet();
        T->TreeList()->SetKeyFieldName(u"Id"_S);
        T->TreeList()->SetRefParentFieldName(u"Parent"_S);
        T->TreeList()->SetDefaultNodeExpanded(true);
    }
    TRecordsViewVz* View() const { return T->RecordsView(); }
    TMemoryTreeListVz* Tree() const { return View()->MemoryTreeList(); }
    void Add(int Id, int Parent, const String& Name) {
        T->AppendRecord({Variant(Id), Parent ? Variant(Parent) : Null(), Variant(Name)});
    }
    static int IdOf(const TMemRecViewVz* N) { return N ? N->Rec()->Value(0).AsInteger() : 0; }
    IdLevel Rows() const {
        IdLevel r;
        for (int i = 0; i < View()->Count(); ++i)
            r.emplace_back(IdOf(View()->GetRecordView(i)), View()->GetRecordView(i)->NodeLevel());
        return r;
    }
    // The rows after the tree is built again from the records.
    IdLevel Rebuilt() const {
        View()->RefreshFilteredRecsList(true);
        return Rows();
    }
    TMemRecViewVz* Node(int Id) const { return Tree()->GetNodeAtValue(nullptr, u"Id"_S, Variant(Id)); }
};

// Records added one by one while the tree is shown find their place as the whole build would put
// them: parents stored before or after their children, parents that do not exist, a record that
// names itself, a pair naming each other, a key held twice, under every sort.
TEST_F(MemoryTreeFixture, AddedRecordsTakeThePlaceAWholeBuildGivesThem) {
    struct Case {
        const char* Name;
        String Sort;
        std::vector<std::tuple<int, int, const char16_t*>> Recs;
    };
    const std::vector<Case> cases = {
        {"parents first", String(), {{1, 0, u"a"}, {2, 1, u"b"}, {3, 2, u"c"}, {4, 1, u"d"}}},
        {"children first", String(), {{3, 2, u"c"}, {4, 1, u"d"}, {2, 1, u"b"}, {1, 0, u"a"}}},
        {"children first, sorted", u"Name DESC"_S, {{3, 2, u"c"}, {4, 1, u"d"}, {2, 1, u"b"}, {1, 0, u"a"}, {5, 1, u"z"}}},
        {"missing parent and self", String(), {{1, 99, u"a"}, {2, 2, u"b"}, {3, 2, u"c"}}},
        {"a pair naming each other", String(), {{1, 2, u"a"}, {2, 1, u"b"}, {3, 1, u"c"}}},
        {"a key held twice", u"Name"_S, {{1, 0, u"m"}, {2, 1, u"b"}, {1, 0, u"a"}, {3, 1, u"c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        T->EmptyTable();
        T->TreeList()->SetActive(true);
        T->SetSortOrder(c.Sort);
        for (auto [id, parent, name] : c.Recs) {
            Add(id, parent, String::fromUtf16(name));
            const IdLevel now = Rows();
            EXPECT_EQ(Rebuilt(), now) << "after adding " << id;
        }
        T->TreeList()->SetActive(false);
    }
}

// A larger random forest added in random order, parents sometimes after their children.
TEST_F(MemoryTreeFixture, ARandomForestAddedRecordByRecordMatchesItsBuild) {
    std::mt19937 rnd(7);
    std::vector<int> ids(200);
    for (int i = 0; i < 200; ++i) ids[static_cast<size_t>(i)] = i + 1;
    std::shuffle(ids.begin(), ids.end(), rnd);
    T->TreeList()->SetActive(true);
    for (int id : ids) {
        const int parent = id == 1 ? 0 : static_cast<int>(rnd() % static_cast<unsigned>(id - 1)) + 1;
        Add(id, rnd() % 10 == 0 ? 0 : parent, String::number(rnd() % 50));
    }
    const IdLevel now = Rows();
    ASSERT_EQ(now.size(), 200u);
    EXPECT_EQ(Rebuilt(), now);
    T->SetSortOrder(u"Name"_S);
    Add(201, 1, u"0"_S);
    Add(202, 201, u"9"_S);
    const IdLevel sorted = Rows();
    EXPECT_EQ(Rebuilt(), sorted);
    // Under a filter, with a collapsed branch: added records that pass, that do not, and that
    // would show a hidden parent.
    T->SetFilter(u"Name <> '7'"_S);
    T->SetFiltered(true);
    Tree()->Collapse(Node(201), false);
    const std::vector<std::tuple<int, int, const char16_t*>> more = {
        {203, 201, u"1"}, {204, 1, u"7"}, {205, 204, u"2"}, {206, 202, u"7"}, {207, 0, u"3"}};
    for (auto [id, parent, name] : more) {
        Add(id, parent, String::fromUtf16(name));
        const IdLevel now = Rows();
        EXPECT_EQ(Rebuilt(), now) << "after adding " << id;
    }
}

TEST_F(MemoryTreeFixture, LookupsWalksAndTheDerivedLists) {
    // 1 -> {2 -> {3}, 4}; 5 names no record; 6 -> {7}.
    for (auto [id, parent, name] : std::vector<std::tuple<int, int, const char16_t*>>{
             {1, 0, u"a"}, {2, 1, u"d"}, {3, 2, u"x"}, {4, 1, u"b"}, {5, 99, u"e"}, {6, 0, u"c"}, {7, 6, u"y"}})
        Add(id, parent, String::fromUtf16(name));
    T->TreeList()->SetActive(true);
    TMemoryTreeListVz* t = Tree();
    EXPECT_EQ(t->KeyFieldNames(), u"Id"_S);
    EXPECT_EQ(t->ParentFieldNames(), u"Parent"_S);
    // Depth first, forwards and backwards, over every node.
    std::vector<int> walk, back;
    for (TMemRecViewVz* n = t->GetNext(nullptr); n; n = t->GetNext(n)) walk.push_back(IdOf(n));
    EXPECT_EQ(walk, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    for (TMemRecViewVz* n = t->FlatListItems(t->FlatListCount() - 1); n; n = t->GetPrevious(n)) back.push_back(IdOf(n));
    EXPECT_EQ(back, (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(t->FlatListItems(7), nullptr);
    EXPECT_EQ(t->VisibleExpandedItems(-1), nullptr);
    // Lookups.
    EXPECT_EQ(IdOf(t->GetParentNodeForRefValue(Variant(2))), 2);
    EXPECT_EQ(t->GetParentNodeForRefValue(Variant(99)), nullptr);
    EXPECT_EQ(IdOf(t->GetParentNodeForRec(Node(3)->Rec())), 2);
    EXPECT_EQ(t->GetNode(Node(1), Node(3)->Rec()), Node(3));
    EXPECT_EQ(t->GetNode(Node(6), Node(3)->Rec()), nullptr);
    std::vector<TMemRecViewVz*> kids;
    t->GetChildNodesForKey(nullptr, kids, Node(1)->Rec());
    EXPECT_EQ(kids, (std::vector<TMemRecViewVz*>{Node(2), Node(4)}));
    std::vector<TMemoryRecordVz*> recs;
    t->GetRecordsList(recs, Node(1), true);
    EXPECT_EQ(recs, (std::vector<TMemoryRecordVz*>{Node(2)->Rec(), Node(3)->Rec(), Node(4)->Rec()}));
    // Reference loops: naming a descendant is one, naming itself or a stranger is not.
    EXPECT_TRUE(t->CheckReferenceLoop(Node(1)->Rec(), Variant(3)));
    EXPECT_FALSE(t->CheckReferenceLoop(Node(1)->Rec(), Variant(1)));
    EXPECT_FALSE(t->CheckReferenceLoop(Node(1)->Rec(), Variant(7)));
    // Collapsing 1 with its subtree and expanding it alone: 2 stays collapsed.
    t->Collapse(Node(1), true);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {5, 1}, {6, 1}, {7, 2}}));
    t->Expand(Node(1), false);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {4, 2}, {5, 1}, {6, 1}, {7, 2}}));
    EXPECT_EQ(t->VisibleExpandedCount(), 6);
    EXPECT_EQ(t->AccountableCount(), 7);
    // A parent moved by key: 2 (with 3) goes under 6; under itself is refused.
    T->TreeList()->Locate(u"Id"_S, Variant(2), {});
    T->Edit();
    T->FieldByName(u"Parent"_S)->SetAsInteger(6);
    T->Post();
    EXPECT_EQ(IdOf(Node(2)->NodeParent()), 6);
    EXPECT_EQ(IdOf(t->UpdateParent(Node(2))), 6);
}

// A node's visible children are the children the filter lets through, each at its place among
// them; a node the filter hides has none.
TEST_F(MemoryTreeFixture, ANodeKnowsItsVisibleChildrenAndItsTree) {
    for (auto [id, parent, name] : std::vector<std::tuple<int, int, const char16_t*>>{
             {1, 0, u"a"}, {2, 1, u"b"}, {3, 1, u"x"}, {4, 1, u"c"}, {5, 0, u"d"}})
        Add(id, parent, String::fromUtf16(name));
    T->TreeList()->SetActive(true);
    EXPECT_EQ(Node(1)->VisibleNodeItems(), (std::vector<TMemRecViewVz*>{Node(2), Node(3), Node(4)}));
    EXPECT_EQ(Node(4)->VisibleNodeIndex(), 2);
    EXPECT_EQ(Node(5)->VisibleNodeIndex(), 1);  // the second top node
    EXPECT_EQ(Node(1)->NodeOwner(), Tree());
    T->SetFilter(u"Name <> 'x'"_S);
    T->SetFiltered(true);
    EXPECT_EQ(Node(1)->VisibleNodeItems(), (std::vector<TMemRecViewVz*>{Node(2), Node(4)}));
    EXPECT_EQ(Node(4)->VisibleNodeIndex(), 1);
    if (TMemRecViewVz* n = Node(3)) {
        EXPECT_EQ(n->VisibleNodeIndex(), -1);
    }
    EXPECT_TRUE(Node(2)->VisibleNodeItems().empty());
}

// A chain of records each the parent of the next is walked, collapsed, expanded and given its
// visibility without recursion: a deep chain does not exhaust the stack.
TEST_F(MemoryTreeFixture, ADeepChainIsWalkedWithoutRecursion) {
    constexpr int depth = 20000;
    for (int id = 1; id <= depth; ++id) Add(id, id - 1, u"n"_S);
    T->TreeList()->SetActive(true);
    TMemoryTreeListVz* t = Tree();
    ASSERT_EQ(View()->Count(), depth);
    std::vector<TMemoryRecordVz*> recs;
    t->GetRecordsList(recs, nullptr, true);
    EXPECT_EQ(recs.size(), static_cast<size_t>(depth));
    TMemRecViewVz* top = t->RootItems().front();
    t->Collapse(top, true);
    EXPECT_EQ(View()->Count(), 1);
    t->Expand(top, true);
    EXPECT_EQ(View()->Count(), depth);
    t->UpdateNodesState(nullptr);
    t->ShowSubtreesOfVisibleNodes(nullptr);
    EXPECT_EQ(t->AccountableCount(), depth);
}

// The tree is a general tree list: through TTreeListVz a program walks the nodes, each one's data
// its record, with their parents, levels and places; it expands and collapses them (the table's
// rows follow, and the table's expanding event may refuse), moves and sorts them (the rows are
// listed anew).
TEST_F(MemoryTreeFixture, ATreeListProgramWalksExpandsMovesAndSortsTheNodes) {
    T->TreeList()->SetDefaultNodeExpanded(false);
    for (auto [id, parent] : std::vector<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 0}})
        Add(id, parent, String::number(id));
    T->TreeList()->SetActive(true);
    TTreeListVz* tl = Tree();
    auto id = [](TBaseTreeNodeVz* N) { return N ? static_cast<TMemoryRecordVz*>(N->Data())->Value(0).AsInteger() : 0; };
    auto rowIds = [&] {
        std::vector<int> r;
        for (auto [i, level] : Rows()) r.push_back(i);
        return r;
    };
    // Depth first, with levels and places; the parent of a node is its record's parent's node.
    std::vector<std::tuple<int, int, int, int>> walk;  // id, level, index, parent's id
    for (TBaseTreeNodeVz* n = tl->GetFirst(); n; n = tl->GetNext(n))
        walk.emplace_back(id(n), n->Level(), n->Index(), n->Parent() == tl->Root() ? 0 : id(n->Parent()));
    EXPECT_EQ(walk, (std::vector<std::tuple<int, int, int, int>>{{1, 1, 0, 0}, {2, 2, 0, 1}, {3, 3, 0, 2}, {4, 2, 1, 1}, {5, 1, 1, 0}}));
    EXPECT_EQ(tl->Root()->Count(), 2);
    EXPECT_EQ(tl->GetNode(nullptr, Node(3)->Rec()), static_cast<TBaseTreeNodeVz*>(Node(3)->Node()));
    EXPECT_EQ(rowIds(), (std::vector<int>{1, 5}));

    TBaseTreeNodeVz* one = tl->GetFirst();
    tl->Expand(one, false);
    EXPECT_TRUE(Node(1)->NodeExpanded());
    EXPECT_EQ(rowIds(), (std::vector<int>{1, 2, 4, 5}));
    tl->Expand(nullptr, true);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}}));
    tl->Collapse(one, true);
    EXPECT_EQ(rowIds(), (std::vector<int>{1, 5}));
    // The table's expanding event refuses: the node stays collapsed.
    T->OnRecordsViewTreeNodeExpanding = [](TObject*, TMemRecViewVz*, bool& Allow) { Allow = false; };
    tl->Expand(one, false);
    EXPECT_FALSE(one->Expanded());
    EXPECT_EQ(rowIds(), (std::vector<int>{1, 5}));
    T->OnRecordsViewTreeNodeExpanding = nullptr;

    // Node 5 moved under node 1 as its first child, then the top nodes sorted by id descending.
    tl->MoveTo(Node(5)->Node(), one, naAddChildFirstVz, true);
    tl->Expand(one, false);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {5, 2}, {2, 2}, {4, 2}}));
    EXPECT_EQ(IdOf(Node(5)->NodeParent()), 1);
    tl->SortData([&](TBaseTreeNodeVz* A, TBaseTreeNodeVz* B, TObject*) { return id(B) - id(A); }, nullptr, true);
    EXPECT_EQ(rowIds(), (std::vector<int>{1, 5, 4, 2}));
}

// A record typed in tree mode is told how its node starts: expanded or not, and showing children
// before it has any. Its node takes that when it is posted (not the tree's defaults); a record
// that is not told takes the defaults; the sign of children ahead lasts through builds of the
// tree until the first child comes, and does not show a node the filter hides.
TEST_F(MemoryTreeFixture, ARecordTypedInTreeModeStartsItsNodeAsItWasTold) {
    T->TreeList()->SetDefaultNodeExpanded(false);
    Add(1, 0, u"a"_S);
    T->TreeList()->SetActive(true);
    auto typed = [&](int Id, bool Expanded, bool HasChildren) {
        T->Append();
        T->FieldByName(u"Id"_S)->SetAsInteger(Id);
        T->FieldByName(u"Name"_S)->SetAsString(u"n"_S);
        T->SetTreeNodeExpanded(Expanded);
        T->SetTreeNodeHasVisibleChildren(HasChildren);
        T->Post();
    };
    typed(2, true, true);
    EXPECT_EQ(IdOf(T->TreeNode()), 2);
    EXPECT_TRUE(T->TreeNodeExpanded());
    EXPECT_TRUE(T->TreeNodeHasVisibleChildren());
    EXPECT_TRUE(T->GetTreeNodeHasVisibleChildren());
    typed(3, false, false);
    EXPECT_FALSE(T->TreeNodeExpanded());
    EXPECT_FALSE(T->TreeNodeHasVisibleChildren());
    // The sign lasts through a build of the whole tree.
    EXPECT_EQ(Rebuilt(), (IdLevel{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_TRUE(Node(2)->NodeHasVisibleChildren());
    EXPECT_FALSE(Node(3)->NodeHasVisibleChildren());
    // Children under the expanded node show at once, under the collapsed one they wait.
    Add(4, 2, u"b"_S);
    Add(5, 3, u"c"_S);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 1}, {4, 2}, {3, 1}}));
    EXPECT_TRUE(Node(3)->NodeHasVisibleChildren());
    // Once its children are known they decide: a node whose only child went has none.
    T->Locate(u"Id"_S, 4, {});
    T->Delete();
    EXPECT_FALSE(Node(2)->NodeHasVisibleChildren());
    EXPECT_EQ(Rebuilt(), (IdLevel{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_FALSE(Node(2)->NodeHasVisibleChildren());

    // Not told: the defaults, whichever they are when the record is begun.
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetDefaultNodeHasChildren(true);
    T->Append();
    T->FieldByName(u"Id"_S)->SetAsInteger(6);
    T->Post();
    EXPECT_TRUE(T->TreeNodeExpanded());
    EXPECT_TRUE(T->TreeNodeHasVisibleChildren());
    typed(7, false, false);
    EXPECT_FALSE(T->TreeNodeExpanded());
    EXPECT_FALSE(T->TreeNodeHasVisibleChildren());
    EXPECT_FALSE(Node(7)->NodeHasVisibleChildren());
    // A node showing children ahead is not shown by them when the filter hides it.
    T->SetFilter(u"Id <> 6"_S);
    T->SetFiltered(true);
    std::vector<int> ids;
    for (auto [id, level] : Rows()) ids.push_back(id);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 6), 0);
}

// A sort order taken off a tree on show puts the siblings back in storage order, as a tree built
// anew from the records has them, after the records were read again under the sort (changes
// cancelled); records inserted later then land where such a build puts them.
TEST_F(MemoryTreeFixture, ClearingTheSortOrderPutsSiblingsBackInStorageOrder) {
    Add(1, 0, u"d"_S);
    Add(2, 90, u"b"_S);  // names no record
    Add(3, 0, u"c"_S);
    Add(4, 1, u"b"_S);
    Add(5, 1, u"a"_S);
    Add(6, 91, u"a"_S);  // names no record
    T->TreeList()->SetActive(true);
    T->SetCachedUpdates(true);
    T->SetSortOrder(u"Name"_S);
    T->Locate(u"Id"_S, 3, {});
    T->Delete();
    T->CancelUpdates();
    EXPECT_EQ(Rows(), (IdLevel{{6, 1}, {2, 1}, {3, 1}, {1, 1}, {5, 2}, {4, 2}}));
    T->SetSortOrder(String());
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {4, 2}, {5, 2}, {2, 1}, {3, 1}, {6, 1}}));
    // Inserted in front of 3 (stored there), under no parent found.
    T->Locate(u"Id"_S, 3, {});
    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(7);
    T->FieldByName(u"Parent"_S)->SetAsInteger(92);
    T->Post();
    const IdLevel kept = Rows();
    EXPECT_EQ(kept, (IdLevel{{1, 1}, {4, 2}, {5, 2}, {2, 1}, {7, 1}, {3, 1}, {6, 1}}));
    T->TreeList()->SetActive(false);
    T->TreeList()->SetActive(true);
    EXPECT_EQ(Rows(), kept);
}

}  // namespace

/*
 * Drives an in-memory table through its dataset calls and compares the visible rows with an
 * independent expectation after the steps. EditPaths gives each test its own three-field table;
 * the plain cases compare Id lists worked out by hand, and CheckIndex compares an index with the
 * record list itself. TreeOracle compares the tree as kept so far with the same tree after it is
 * switched off and on, while GridModel replays view events into a row list and compares that with
 * direct reads. Steps inside a test build on one another, so adding or dropping one shifts the row
 * numbers and expected lists after it.
 */
#include "grid/memtable/memtablevz.h"
#include "grid/memtable/memtabledatavz.h"
#include "grid/memtable/memtableindexesvz.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Edits, inserts and deletes over sorted, filtered, indexed and tree views, with cached updates
// applied, reverted or cancelled part-way; each checked against what a fresh build shows.

namespace {

// A table of (Id integer, Name string, Parent integer).
struct EditPaths : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    // The order of the definitions matters: Add passes its values by position, and CheckIndex
    // reads Name as field 1, counting from 0.
    EditPaths() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Parent"_S, ftInteger);
        T->CreateDataSet();
    }
    // Leaving out Parent stores Null, which makes the record a root in the tree tests.
    void Add(int Id, const char16_t* Name, const Variant& Parent = Null()) {
        T->AppendRecord({Variant(Id), Variant(String::fromUtf16(Name)), Parent});
    }
    // Walks the view from First to Eof, so the cursor ends past the last row. Callers must Locate
    // or SetRecNo before they edit, delete or revert.
    std::vector<int> Ids() {
        std::vector<int> r;
        for (T->First(); !T->Eof(); T->Next()) r.push_back(T->FieldByName(u"Id"_S)->AsInteger());
        return r;
    }
    int Cur() { return T->FieldByName(u"Id"_S)->AsInteger(); }
};

// Names run against the Ids (1=d, 2=c, 3=b, 4=a), so sorting by Name gives 4, 3, 2, 1 and the
// filter then drops 1.
TEST_F(EditPaths, RevertOverSortedFiltered) {
    Add(1, u"d"); Add(2, u"c"); Add(3, u"b"); Add(4, u"a");
    T->SetCachedUpdates(true);
    T->SetSortOrder(u"Name"_S);
    T->SetFilter(u"Id > 1"_S);
    T->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{4, 3, 2}));
    // RecNo counts from 1 over the sorted and filtered view, so row 2 of 4, 3, 2 is record 3.
    T->SetRecNo(2);
    EXPECT_EQ(Cur(), 3);
    T->Edit();
    // Renaming 3 from b to z puts it after 2 (c), so the row has to move on Post and move back on
    // revert.
    T->FieldByName(u"Name"_S)->SetAsString(u"z"_S);
    T->Post();
    EXPECT_EQ(Ids(), (std::vector<int>{4, 2, 3}));
    T->Locate(u"Id"_S, Variant(3), {});
    T->RevertRecord();
    EXPECT_EQ(Ids(), (std::vector<int>{4, 3, 2}));
    T->Locate(u"Id"_S, Variant(3), {});
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"b"_S);
    EXPECT_EQ(T->UpdateStatus(), usUnmodified);
    // delete then cancel
    T->Locate(u"Id"_S, Variant(4), {});
    T->Delete();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 2}));
    T->Append();
    T->FieldByName(u"Id"_S)->SetAsInteger(9);
    // "bb" sorts between b (3) and c (2), so record 9 must land in the middle although it was
    // appended.
    T->FieldByName(u"Name"_S)->SetAsString(u"bb"_S);
    T->Post();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 9, 2}));
    // One cancel has to undo both pending changes, bringing 4 back and removing 9, and leave
    // nothing cached.
    T->CancelUpdates();
    EXPECT_EQ(Ids(), (std::vector<int>{4, 3, 2}));
    EXPECT_FALSE(T->HasCachedChanges());
}

// The filter hides both records, so the first insert has no neighbouring row to take its position
// from. The new row is expected to stay current after Post, even when the sort puts it elsewhere.
TEST_F(EditPaths, InsertIntoEmptyFilteredSortedView) {
    Add(1, u"a"); Add(2, u"b");
    T->SetSortOrder(u"Name DESC"_S);
    T->SetFilter(u"Id > 5"_S);
    T->SetFiltered(true);
    EXPECT_EQ(T->RecordCount(), 0);
    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(7);
    T->FieldByName(u"Name"_S)->SetAsString(u"c"_S);
    T->Post();
    EXPECT_EQ(Cur(), 7);
    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(8);
    // "0" sorts below the letters, so under Name DESC record 8 goes last: after 7 (c) here, and
    // after 2 (b) and 1 (a) once the filter is off.
    T->FieldByName(u"Name"_S)->SetAsString(u"0"_S);
    T->Post();
    EXPECT_EQ(Cur(), 8);
    EXPECT_EQ(Ids(), (std::vector<int>{7, 8}));
    T->SetFiltered(false);
    EXPECT_EQ(Ids(), (std::vector<int>{7, 2, 1, 8}));
}

// The tree is 1 > (2 > 3, 4), with roots at level 1, so record 3 starts at level 3.
TEST_F(EditPaths, TreeDeleteParentCancel) {
    Add(1, u"a"); Add(2, u"b", Variant(1)); Add(3, u"c", Variant(2)); Add(4, u"d", Variant(1));
    T->SetCachedUpdates(true);
    T->TreeList()->SetKeyFieldName(u"Id"_S);
    T->TreeList()->SetRefParentFieldName(u"Parent"_S);
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    T->Locate(u"Id"_S, Variant(2), {});
    T->Delete();
    // With 2 gone, 3 has no visible parent and is listed as a root, after the whole subtree of 1.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 4, 3}));
    T->CancelUpdates();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    T->Locate(u"Id"_S, Variant(3), {});
    EXPECT_EQ(T->TreeNodeLevel(), 3);
    // change parent of 4 under 3 then revert
    T->Locate(u"Id"_S, Variant(4), {});
    T->Edit();
    T->FieldByName(u"Parent"_S)->SetAsInteger(3);
    T->Post();
    // The Id order is the same whether 4 hangs under 1 or under 3, so only the level shows the
    // reparenting: 2 before, 4 after.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    T->Locate(u"Id"_S, Variant(4), {});
    EXPECT_EQ(T->TreeNodeLevel(), 4);
    T->CancelUpdates();
    T->Locate(u"Id"_S, Variant(4), {});
    EXPECT_EQ(T->TreeNodeLevel(), 2);
}

// Every entry of an index names a live record holding its key, in key order, once.
void CheckIndex(TMemTableVz* T, TMTIndexVz* ix, const char* where) {
    SCOPED_TRACE(where);
    TRecordsListVz* list = T->MemTableData()->RecordsList();
    int live = 0;
    // Null slots and records marked usDeleted are not counted, so the index must have given up a
    // key as soon as its record is deleted, even while that delete is still pending.
    for (int i = 0; i < list->Count(); ++i) if (list->Rec(i) && list->Rec(i)->UpdateStatus() != usDeleted) ++live;
    EXPECT_EQ(ix->Count(), live);
    std::vector<int> seen;
    for (int i = 0; i < ix->Count(); ++i) {
        const int r = ix->Items(i)->RecIndex;
        // These are ASSERTs because r indexes the list just below. A failure leaves CheckIndex
        // only; the calling test carries on.
        ASSERT_GE(r, 0);
        ASSERT_LT(r, list->Count());
        seen.push_back(r);
        EXPECT_EQ(list->Rec(r)->GetDataValue(1, dvvValueVz).AsString(), ix->Items(i)->Value.AsString()) << i;
        if (i > 0) {
            // Equal neighbours are allowed because several records can share a Name.
            EXPECT_LE(ix->Items(i - 1)->Value.AsString(), ix->Items(i)->Value.AsString());
        }
    }
    // Sorting brings repeated record numbers together, so a record indexed twice shows up as an
    // adjacent pair.
    std::sort(seen.begin(), seen.end());
    EXPECT_TRUE(std::adjacent_find(seen.begin(), seen.end()) == seen.end());
}

TEST_F(EditPaths, IndexFollowsEveryChange) {
    // Gives odd to 1, 3, 5, 7, two to 2, 4, 8 and six to 6, so keys repeat and an entry can't be
    // found by its value alone.
    for (int i = 1; i <= 8; ++i) Add(i, i % 2 ? u"odd" : (i % 3 ? u"two" : u"six"));
    auto* ix = T->MemTableData()->RecordsList()->Indexes()->Add();
    ix->SetFields(u"Name"_S);
    ix->SetActive(true);
    CheckIndex(T.get(), ix, "start");
    // Moving a record changes positions in the record list but no key, so what can go stale is
    // RecIndex in the entries.
    T->MoveRecord(0, 5, 0, false);
    CheckIndex(T.get(), ix, "move down");
    T->MoveRecord(6, 1, 0, false);
    CheckIndex(T.get(), ix, "move up");
    T->SortByFields(u"Name DESC; Id"_S);
    CheckIndex(T.get(), ix, "sort");
    // Sorting by Id makes the row numbers below predictable: row 3 is record 3, and once it is
    // deleted row 2 is still record 2.
    T->SetSortOrder(u"Id"_S);
    T->SetCachedUpdates(true);
    T->SetRecNo(3);
    T->Delete();
    CheckIndex(T.get(), ix, "cached delete");
    T->SetRecNo(2);
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"aaa"_S);
    T->Post();
    CheckIndex(T.get(), ix, "cached edit");
    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(20);
    T->FieldByName(u"Name"_S)->SetAsString(u"two"_S);
    T->Post();
    CheckIndex(T.get(), ix, "cached insert");
    T->SetRecNo(5);
    T->Delete();
    CheckIndex(T.get(), ix, "cached delete 2");
    T->SetRecNo(1);
    T->RevertRecord();
    CheckIndex(T.get(), ix, "revert");
    T->MergeChangeLog();
    CheckIndex(T.get(), ix, "merge");
    T->SetRecNo(1);
    T->Delete();
    T->SetRecNo(1);
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"zzz"_S);
    T->Post();
    T->CancelUpdates();
    CheckIndex(T.get(), ix, "cancel");
    T->SetCachedUpdates(false);
    T->SetRecNo(2);
    T->Delete();
    CheckIndex(T.get(), ix, "delete");
    T->SetRecNo(2);
    T->Edit();
    // Row 2 is now record 4, which already holds "two" like 8 and 20, so its entry must survive a
    // post that leaves the key as it was.
    T->FieldByName(u"Name"_S)->SetAsString(u"two"_S);
    T->Post();
    CheckIndex(T.get(), ix, "edit same as others");
    T->EmptyTable();
    CheckIndex(T.get(), ix, "empty");
}

// The rows of a tree kept up to date change by change are the rows of a tree built anew.
struct TreeOracle : EditPaths {
    std::vector<std::pair<int, int>> Rows() {
        std::vector<std::pair<int, int>> r;
        for (T->First(); !T->Eof(); T->Next()) r.emplace_back(T->FieldByName(u"Id"_S)->AsInteger(), T->TreeNodeLevel());
        return r;
    }
    // The rows and count must be taken before Active is toggled, since toggling replaces the state
    // under test. It also means the next step starts from a rebuilt tree, so errors don't build up
    // across steps, and the cursor is left at Eof.
    void Check(const char* where) {
        SCOPED_TRACE(where);
        auto inc = Rows();
        const int cnt = T->RecordCount();
        T->TreeList()->SetActive(false);
        T->TreeList()->SetActive(true);
        auto full = Rows();
        EXPECT_EQ(inc, full);
        EXPECT_EQ(cnt, T->RecordCount());
    }
};

TEST_F(TreeOracle, IncrementalMatchesRebuild) {
    Add(1, u"a"); Add(2, u"b", Variant(1)); Add(3, u"c", Variant(2)); Add(4, u"d", Variant(1));
    // Record 8 names parent 99, which doesn't exist until a later step appends it.
    Add(5, u"e"); Add(6, u"f", Variant(5)); Add(7, u"g", Variant(6)); Add(8, u"h", Variant(99));
    T->TreeList()->SetKeyFieldName(u"Id"_S);
    T->TreeList()->SetRefParentFieldName(u"Parent"_S);
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    T->SetSortOrder(u"Name DESC"_S);
    Check("sorted");
    T->SetFilter(u"Name <> 'c'"_S);
    T->SetFiltered(true);
    Check("filtered");
    T->SetCachedUpdates(true);
    T->Locate(u"Id"_S, Variant(2), {});
    // Moves 2 from under 1 to under 7, giving the chain 5 > 6 > 7 > 2. Its child 3 is hidden by
    // the filter at this point.
    T->Edit(); T->FieldByName(u"Parent"_S)->SetAsInteger(7); T->Post();
    Check("reparent");
    T->Locate(u"Id"_S, Variant(6), {});
    // Removes the middle of that chain, so 7 loses its parent while still carrying 2 beneath it.
    T->Delete();
    Check("delete mid");
    T->Append(); T->FieldByName(u"Id"_S)->SetAsInteger(9); T->FieldByName(u"Name"_S)->SetAsString(u"c"_S);
    T->FieldByName(u"Parent"_S)->SetAsInteger(4); T->Post();
    Check("append filtered out leaf");
    T->Append(); T->FieldByName(u"Id"_S)->SetAsInteger(99); T->FieldByName(u"Name"_S)->SetAsString(u"zz"_S); T->Post();
    Check("parent of orphan appended");
    T->Locate(u"Id"_S, Variant(4), {});
    T->Edit(); T->FieldByName(u"Name"_S)->SetAsString(u"c"_S); T->Post();
    Check("parent filtered out");
    T->Locate(u"Id"_S, Variant(1), {});
    T->RevertRecord();
    Check("revert");
    T->CancelUpdates();
    Check("cancel");
    T->Locate(u"Id"_S, Variant(5), {});
    T->Delete();
    T->MergeChangeLog();
    Check("merge");
    T->SetFiltered(false);
    Check("unfiltered");
    T->SetCachedUpdates(false);
    T->Locate(u"Id"_S, Variant(1), {});
    T->Delete();
    Check("delete root");
    T->Locate(u"Id"_S, Variant(3), {});
    // Record 3 takes Id 1 but keeps Parent 2, while record 2 has Parent 1, so the two name each
    // other as parent. The check asks only that the kept tree and the rebuilt one agree on the
    // result.
    T->Edit(); T->FieldByName(u"Id"_S)->SetAsInteger(1); T->Post();
    Check("rekey");
}

// A grid stand-in that keeps its own copy of the rows from the view events alone, as the grid
// keeps its per-row lookup texts and heights.
class TModelGrid : public TComponent, public IMTEventReceiverVz {
    SDELKA_CLASS(TModelGrid, TComponent)
protected:
    explicit TModelGrid(TComponent* AOwner) : TComponent(AOwner) {}
    ~TModelGrid() override = default;
public:
    TMemTableVz* T = nullptr;
    std::vector<int> Rows;
    std::vector<std::string> Log;
    // Takes a row number counted from 0, unlike SetRecNo, and returns -2 for a null Id, which
    // keeps it apart from the -3 placeholder.
    int Read(int r) {
        T->InstantReadEnter(r);
        const int id = T->FieldByName(u"Id"_S)->IsNull() ? -2 : T->FieldByName(u"Id"_S)->AsInteger();
        T->InstantReadLeave();
        return id;
    }
    void Reload() {
        Rows.clear();
        const int n = T->InstantReadRowCount();
        for (int r = 0; r < n; ++r) Rows.push_back(Read(r));
    }
    void MTViewDataEvent(int RowNum, TMTViewEventTypeVz Event, int OldRowNum) override {
        // Logged before the switch, so an event that trips an ASSERT below still appears in the
        // failure message.
        Log.push_back(std::to_string(RowNum) + ":" + std::to_string(int(Event)) + ":" + std::to_string(OldRowNum));
        switch (Event) {
            case mtRowInsertedVz:
                ASSERT_LE(RowNum, int(Rows.size()));
                // The Id is left as a -3 placeholder for Check to fill in; only the position is
                // tested. If {2, 4} becomes {2, -3, 4} but the table shows {9, 2, 4}, the filled
                // model is {2, 2, 4} and the comparison fails.
                Rows.insert(Rows.begin() + RowNum, -3);
                break;
            case mtRowDeletedVz:
                ASSERT_LT(RowNum, int(Rows.size()));
                Rows.erase(Rows.begin() + RowNum);
                break;
            case mtRowMovedVz: {
                ASSERT_LT(OldRowNum, int(Rows.size()));
                int v = Rows[OldRowNum];
                // RowNum is applied after the old row is taken out. Moving row 1 to 3 in {a, b, c,
                // d} gives {a, c, d} and then {a, c, d, b}, which is why RowNum may equal the
                // shortened size.
                Rows.erase(Rows.begin() + OldRowNum);
                ASSERT_LE(RowNum, int(Rows.size()));
                Rows.insert(Rows.begin() + RowNum, v);
                break;
            }
            // The stored Id is kept, so an edit that changes the Id of a row staying in view would
            // fail Check.
            case mtRowChangedVz: break;
            default: Reload(); break;
        }
    }
};

struct GridModel : EditPaths {
    TModelGrid* G = nullptr;
    GridModel() {
        for (int i = 1; i <= 8; ++i) Add(i, i % 2 ? u"m" : u"d");
        G = New<TModelGrid>(nullptr);
        // T must be set before registering, because the event handler may call Reload, which reads
        // through it.
        G->T = T.get();
        T->RegisterEventReceiver(G);
    }
    // Unregisters while both objects exist: this body runs before the base fixture releases T. G
    // was created without an owner, so it is freed here.
    ~GridModel() override { T->UnregisterEventReceiver(G); G->Free(); }
    void Check(const char* where) {
        SCOPED_TRACE(where);
        std::vector<int> actual;
        for (int r = 0; r < T->InstantReadRowCount(); ++r) actual.push_back(G->Read(r));
        std::vector<int> model = G->Rows;
        // placeholders take the row's current value
        for (size_t i = 0; i < model.size() && i < actual.size(); ++i) if (model[i] == -3) model[i] = actual[i];
        std::string log;
        for (auto& e : G->Log) log += e + " ";
        EXPECT_EQ(model, actual) << log;
        // Starts the next step from the real rows, so one wrong event fails one check rather than
        // all that follow.
        G->Rows = actual; G->Log.clear();
    }
};

TEST_F(GridModel, EventsKeepAGridInStep) {
    T->SetSortOrder(u"Name; Id DESC"_S);
    // Rows is loaded once in full here as the baseline; later steps depend on events.
    G->Reload();
    Check("sorted");
    T->SetFilter(u"Id <> 3"_S);
    T->SetFiltered(true);
    Check("filtered");
    T->SetRecNo(2);
    // The view is 8, 6, 4, 2, 7, 5, 1, so row 2 is record 6, and z sends it to the end.
    T->Edit(); T->FieldByName(u"Name"_S)->SetAsString(u"z"_S); T->Post();
    Check("edit moves down");
    T->SetRecNo(5);
    T->Edit(); T->FieldByName(u"Name"_S)->SetAsString(u"a"_S); T->Post();
    Check("edit moves up");
    T->SetRecNo(4);
    // Row 4 is record 2 by now. Giving it Id 3 makes the filter reject it, so the model has to
    // lose a row without any Delete call.
    T->Edit(); T->FieldByName(u"Id"_S)->SetAsInteger(3); T->Post();
    Check("edit out of filter");
    T->SetRecNo(3);
    T->Insert(); T->FieldByName(u"Id"_S)->SetAsInteger(20); T->FieldByName(u"Name"_S)->SetAsString(u"m"_S); T->Post();
    Check("insert sorted");
    T->SetRecNo(3);
    T->Insert(); T->FieldByName(u"Id"_S)->SetAsInteger(3); T->FieldByName(u"Name"_S)->SetAsString(u"m"_S); T->Post();
    Check("insert filtered out");
    // Names tie at a with record 5, and Id DESC puts 21 before it, so an append ends up as the
    // first row.
    T->Append(); T->FieldByName(u"Id"_S)->SetAsInteger(21); T->FieldByName(u"Name"_S)->SetAsString(u"a"_S); T->Post();
    Check("append sorted to top");
    T->SetRecNo(2);
    T->Delete();
    Check("delete");
    T->SetCachedUpdates(true);
    T->SetRecNo(3);
    T->Delete();
    T->SetRecNo(1);
    T->Edit(); T->FieldByName(u"Name"_S)->SetAsString(u"zz"_S); T->Post();
    Check("cached");
    // The edit to zz put record 21 last, so Last finds it; reverting to a must send it back to the
    // top.
    T->Last();
    T->RevertRecord();
    Check("revert");
    T->CancelUpdates();
    Check("cancel");
    T->SetRecNo(1);
    T->Insert(); T->FieldByName(u"Id"_S)->SetAsInteger(30); T->Cancel();
    Check("insert cancel");
    // The row moves while controls are disabled, and the model is compared only after
    // EnableControls, by which time the events must have accounted for the move.
    T->DisableControls();
    T->SetRecNo(2);
    T->Edit(); T->FieldByName(u"Name"_S)->SetAsString(u"zzz"_S); T->Post();
    T->EnableControls();
    Check("held move");
    T->SetSortOrder(String());
    Check("unsorted");
    T->DisableControls();
    T->MoveRecord(0, 3, 0, false);
    T->EnableControls();
    Check("held storage move");
    T->MoveRecord(4, 1, 0, false);
    Check("storage move");
}

}  // namespace

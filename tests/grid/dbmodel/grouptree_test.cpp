// The group tree over an in-memory table: building, following the table's changes, expansion,
// re-sorting and changes of the level structure.
#include "support/groupstestgrid.h"

#include "grid/core/valueutilsvz.h"
#include "platform/rtl/sysutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>

using namespace groupstest;

namespace {

struct GroupTreeFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    std::vector<TOwned<TTestGroupGrid>> Grids;

    GroupTreeFixture() {
        FormatSettings.DecimalSeparator = u'.';
        T->FieldDefs()->Add(u"Shop"_S, ftString, 20);
        T->FieldDefs()->Add(u"Kind"_S, ftInteger);
        T->FieldDefs()->Add(u"Amount"_S, ftFloat);
        T->FieldDefs()->Add(u"Qty"_S, ftInteger);
        T->CreateDataSet();
    }
    void Add(const Variant& Shop, const Variant& Kind, const Variant& Amount, const Variant& Qty) {
        T->AppendRecord({Shop, Kind, Amount, Qty});
    }
    void AddSample() {
        Add(u"B"_S, 1, 10.0, 1);
        Add(u"A"_S, 2, 5.0, Null());
        Add(Null(), 1, 1.5, 2);
        Add(u"B"_S, Null(), Null(), 3);
        Add(u"A"_S, 2, 2.5, 4);
        Add(u"B"_S, 1, 4.0, 5);
    }
    // A grid grouped by Shop, then Kind, with one visible footer: a fixed text under Shop, the
    // sum of Amount and the count of Qty.
    TTestGroupGrid* MakeGrid(bool Expanded = true, int Levels = 2) {
        Grids.push_back(NewOwned<TTestGroupGrid>(nullptr));
        TTestGroupGrid* G = Grids.back().get();
        for (const char16_t* F : {u"Shop", u"Kind", u"Amount", u"Qty"}) G->Columns->Add(T.get(), String::fromUtf16(F));
        G->Bind(T.get());
        G->Groups->SetDefaultStateExpanded(Expanded);
        TGridDataGroupFooterVz* F = G->Groups->Footers()->Add();
        F->SetVisible(true);
        F->ColumnItems()->Items(0)->SetValueType(gfvStaticTextVz);
        F->ColumnItems()->Items(0)->SetText(u"ИТОГО:"_S);
        F->ColumnItems()->Items(2)->SetValueType(gfvSumVz);
        F->ColumnItems()->Items(3)->SetValueType(gfvCountVz);
        G->Groups->GroupLevels()->Add()->SetColumn(G->Columns->Items(0));
        if (Levels > 1) G->Groups->GroupLevels()->Add()->SetColumn(G->Columns->Items(1));
        G->Groups->SetActive(true);
        return G;
    }
    std::string Fresh() { return Dump(MakeGrid()->Tree()); }
    // A new grid's level changes make every grid over the table rebuild: the tree is read first.
    // The visible rows it kept by itself are the rows it lists from the whole tree.
    void ExpectSameAsFresh(TGridGroupDataTreeVz* Tr) {
        const std::string Incremental = Dump(Tr);
        const std::string Rows = DumpFlat(Tr);
        Tr->RebuildFlatVisibleList();
        EXPECT_EQ(Rows, DumpFlat(Tr));
        EXPECT_EQ(Incremental, Fresh());
        Grids.resize(1);
    }
};

TEST_F(GroupTreeFixture, BuildsGroupsRecordsAndFootersFromTheView) {
    AddSample();
    TTestGroupGrid* G = MakeGrid();
    // Null keys first, records by view number, footers last, the grand totals at the root.
    EXPECT_EQ(Dump(G->Tree()),
              "{1{r2 [ИТОГО:||1.5|1]} [ИТОГО:||1.5|1]} "
              "A{2{r1 r4 [ИТОГО:||7.5|1]} [ИТОГО:||7.5|1]} "
              "B{{r3 [ИТОГО:|||1]} 1{r0 r5 [ИТОГО:||14|2]} [ИТОГО:||14|3]} "
              "[ИТОГО:||23|5]");
    EXPECT_EQ(DumpFlat(G->Tree()), "G: G:1 r2 F F G:A G:2 r1 r4 F F G:B G: r3 F G:1 r0 r5 F F");
    // A group carries the view number of the record that made it.
    TGroupDataTreeNodeVz* B = G->Tree()->Root()->Items(2);
    EXPECT_EQ(B->DataSetRecordViewNo(), 0);
    EXPECT_EQ(B->Items(0)->DataSetRecordViewNo(), 3);
    EXPECT_EQ(G->Tree()->IndexOfVisibleRecordViewNo(3), G->Tree()->IndexOfVisibleNode(B->Items(0)));
    // The full key of a record: every level's key, then its view number.
    TGroupDataTreeNodeVz* R = G->Tree()->GetNodeByRecordViewNo(5);
    EXPECT_EQ(VarArrayToStrVz(R->FullKey()), u"[B, 1, 5]"_S);
    EXPECT_TRUE(R->RecordNodeLastInGroup());
    EXPECT_EQ(G->Tree()->GetNodeByRecordViewNo(6), nullptr);
}

TEST_F(GroupTreeFixture, WithoutLevelsTheRootHoldsEveryRecord) {
    AddSample();
    TTestGroupGrid* G = MakeGrid();
    G->Groups->GroupLevels()->Clear();
    EXPECT_EQ(G->Groups->ActiveGroupLevelsCount(), 0);
    EXPECT_EQ(Dump(G->Tree()), "r0 r1 r2 r3 r4 r5 [ИТОГО:||23|5]");
    // The grand totals are not a row of the flat list.
    EXPECT_EQ(DumpFlat(G->Tree()), "r0 r1 r2 r3 r4 r5");
}

TEST_F(GroupTreeFixture, DescendingLevelReversesItsGroupsOnly) {
    AddSample();
    TTestGroupGrid* G = MakeGrid();
    G->Groups->GroupLevels()->Items(0)->SetSortOrder(soDescVz);
    const std::string Resorted = Dump(G->Tree());
    EXPECT_EQ(Resorted,
              "B{{r3 [ИТОГО:|||1]} 1{r0 r5 [ИТОГО:||14|2]} [ИТОГО:||14|3]} "
              "A{2{r1 r4 [ИТОГО:||7.5|1]} [ИТОГО:||7.5|1]} "
              "{1{r2 [ИТОГО:||1.5|1]} [ИТОГО:||1.5|1]} "
              "[ИТОГО:||23|5]");
    // Descending on the inner level: Null goes last.
    G->Groups->GroupLevels()->Items(1)->SetSortOrder(soDescVz);
    EXPECT_NE(Dump(G->Tree()).find("B{1{r0 r5 [ИТОГО:||14|2]} {r3 [ИТОГО:|||1]}"), std::string::npos) << Dump(G->Tree());
    // A rebuild places new records by the same order.
    G->Tree()->RebuildDataTreeEx(T.get());
    EXPECT_NE(Dump(G->Tree()).find("B{1{r0 r5 [ИТОГО:||14|2]} {r3 [ИТОГО:|||1]}"), std::string::npos) << Dump(G->Tree());
    // A level without a column takes no part: its sort order changes nothing.
    const std::string Before = Dump(G->Tree());
    G->Groups->GroupLevels()->Add()->SetSortOrder(soDescVz);
    EXPECT_EQ(Dump(G->Tree()), Before);
}

// Every change of the table reaches the tree one record at a time; after each the tree equals a
// tree built from scratch over the same rows, and an edit that keeps the keys keeps every node.
// The footers are summed again along the changed paths, or, with an aggregate event, all of them.
class GroupTreeChanges : public GroupTreeFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(GroupTreeChanges, MatchAFullRebuild) {
    AddSample();
    TTestGroupGrid* G = MakeGrid();
    G->AggregateEvents = GetParam();
    // Records also come and go under a shut group.
    G->Tree()->Root()->Items(1)->Items(0)->SetExpanded(false);
    std::mt19937 Rnd(55);
    auto Pick = [&](int N) { return int(Rnd() % unsigned(N)); };
    const Variant Shops[] = {Variant(u"A"_S), Variant(u"B"_S), Variant(u"C"_S), Null()};
    const Variant Kinds[] = {Variant(1), Variant(2), Null()};
    for (int Step = 0; Step < 120; ++Step) {
        const int Rows = T->RecordCount();
        const int Op = Rows < 3 ? 0 : Pick(6);
        std::string What;
        if (Op == 0) {
            Add(Shops[Pick(4)], Kinds[Pick(3)], double(Pick(100)) / 4, Pick(5) ? Variant(Pick(9)) : Null());
            What = "append";
        } else if (Op == 1) {
            T->SetRecNo(1 + Pick(Rows));
            T->Insert();
            T->FieldByName(u"Shop"_S)->SetValue(Shops[Pick(4)]);
            T->FieldByName(u"Kind"_S)->SetValue(Kinds[Pick(3)]);
            T->FieldByName(u"Amount"_S)->SetValue(Variant(double(Pick(40))));
            T->Post();
            What = "insert";
        } else if (Op == 2) {
            T->SetRecNo(1 + Pick(Rows));
            T->Delete();
            What = "delete";
        } else if (Op == 3) {
            T->SetRecNo(1 + Pick(Rows));
            T->Edit();
            if (Pick(2))
                T->FieldByName(u"Shop"_S)->SetValue(Shops[Pick(4)]);
            else
                T->FieldByName(u"Kind"_S)->SetValue(Kinds[Pick(3)]);
            T->Post();
            What = "edit key";
        } else {
            // An edit inside a group: no node is made or freed, the sums follow.
            const int Row = Pick(Rows);
            T->SetRecNo(Row + 1);
            std::vector<TGroupDataTreeNodeVz*> Before;
            for (TGroupDataTreeNodeVz* N = G->Tree()->GetFirst(); N; N = G->Tree()->GetNext(N)) Before.push_back(N);
            const int Rebuilds = G->FullRebuilds;
            T->Edit();
            T->FieldByName(u"Amount"_S)->SetValue(Pick(3) ? Variant(double(Pick(1000)) / 8) : Null());
            T->FieldByName(u"Qty"_S)->SetValue(Pick(3) ? Variant(Pick(9)) : Null());
            T->Post();
            std::vector<TGroupDataTreeNodeVz*> After;
            for (TGroupDataTreeNodeVz* N = G->Tree()->GetFirst(); N; N = G->Tree()->GetNext(N)) After.push_back(N);
            EXPECT_EQ(Before, After) << "step " << Step;
            EXPECT_EQ(G->FullRebuilds, Rebuilds) << "step " << Step;
            What = "edit value";
        }
        ExpectSameAsFresh(G->Tree());
        ASSERT_FALSE(HasFailure()) << "step " << Step << ": " << What;
    }
}

INSTANTIATE_TEST_SUITE_P(Footers, GroupTreeChanges, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "SummedOverAll" : "SummedAlongPaths"; });

// An edit that keeps a record in its groups moves the footers on its path by the difference of its
// values where that gives what summing again gives (sums of 64-bit integers, counts, a maximum or a
// minimum passed), else they are summed again; the values kept per record follow records that come
// and go, so that after every step the footers equal those summed over every record.
TEST(GroupTreeEdits, FootersFollowByTheDifference) {
    FormatSettings.DecimalSeparator = u'.';
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    T->FieldDefs()->Add(u"Shop"_S, ftString, 20);
    T->FieldDefs()->Add(u"Big"_S, ftLargeint);
    T->FieldDefs()->Add(u"Qty"_S, ftInteger);
    T->CreateDataSet();
    std::vector<TOwned<TTestGroupGrid>> Grids;
    auto Make = [&] {
        Grids.push_back(NewOwned<TTestGroupGrid>(nullptr));
        TTestGroupGrid* G = Grids.back().get();
        for (const char16_t* F : {u"Shop", u"Big", u"Qty", u"Big", u"Qty"}) G->Columns->Add(T.get(), String::fromUtf16(F));
        G->Bind(T.get());
        G->Groups->SetDefaultStateExpanded(true);
        TGridDataGroupFooterVz* F = G->Groups->Footers()->Add();
        F->SetVisible(true);
        const TGroupFooterValueTypeVz Types[] = {gfvCountVz, gfvSumVz, gfvMaxVz, gfvMinVz, gfvCountVz};
        for (int J = 0; J < 5; ++J) F->ColumnItems()->Items(J)->SetValueType(Types[J]);
        G->Groups->GroupLevels()->Add()->SetColumn(G->Columns->Items(0));
        G->Groups->SetActive(true);
        return G;
    };
    std::mt19937 Rnd(81);
    auto Pick = [&](int N) { return int(Rnd() % unsigned(N)); };
    const Variant Shops[] = {Variant(u"A"_S), Variant(u"B"_S), Variant(u"C"_S)};
    auto Big = [&] { return Pick(6) ? Variant(static_cast<long long>(Pick(2000)) * 3000000000LL - 3000000000000LL) : Null(); };
    auto Qty = [&] { return Pick(5) ? Variant(Pick(50) - 10) : Null(); };
    for (int R = 0; R < 40; ++R) T->AppendRecord({Shops[Pick(3)], Big(), Qty()});
    TTestGroupGrid* G = Make();
    // The other grid sums every footer over every record after each change (an aggregate event).
    TTestGroupGrid* All = Make();
    All->AggregateEvents = true;
    for (int Step = 0; Step < 200; ++Step) {
        const int Rows = T->RecordCount();
        const int Op = Pick(10);
        if (Op == 0) {
            T->SetRecNo(1 + Pick(Rows));
            T->Insert();
            T->FieldByName(u"Shop"_S)->SetValue(Shops[Pick(3)]);
            T->FieldByName(u"Big"_S)->SetValue(Big());
            T->FieldByName(u"Qty"_S)->SetValue(Qty());
            T->Post();
        } else if (Op == 1 && Rows > 10) {
            T->SetRecNo(1 + Pick(Rows));
            T->Delete();
        } else {
            T->SetRecNo(1 + Pick(Rows));
            T->Edit();
            // Mostly small steps, so that extremes are passed, kept and moved back.
            if (Pick(2)) T->FieldByName(u"Big"_S)->SetValue(Big());
            if (Pick(2)) T->FieldByName(u"Qty"_S)->SetValue(Qty());
            if (Op == 2) T->FieldByName(u"Shop"_S)->SetValue(Shops[Pick(3)]);
            T->Post();
        }
        ASSERT_EQ(Dump(G->Tree()), Dump(All->Tree())) << "step " << Step << " op " << Op;
    }
    const std::string Incremental = Dump(G->Tree());
    EXPECT_EQ(Incremental, Dump(Make()->Tree()));
}

// Money in a real-number field is summed in exact ten-thousandths: an edit (or an appended record)
// moves its groups' sums by the difference, reading that record alone (never the group's other
// records), and after many edits the sums are to the cent what summing every record anew gives,
// and what the amounts' exact sum is.
TEST(GroupTreeEdits, MoneyEditsMoveTheSumsByTheDifferenceToTheCent) {
    FormatSettings.DecimalSeparator = u'.';
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    T->FieldDefs()->Add(u"Shop"_S, ftString, 20);
    T->FieldDefs()->Add(u"Amount"_S, ftCurrency);
    T->CreateDataSet();
    std::mt19937 Rnd(7);
    auto Cents = [&] { return static_cast<long long>(Rnd() % 20000001) - 10000000; };
    const Variant Shops[] = {Variant(u"A"_S), Variant(u"B"_S), Variant(u"C"_S)};
    std::vector<long long> Amount;
    std::vector<int> ShopOf;
    T->DisableControls();
    for (int R = 0; R < 600; ++R) {
        ShopOf.push_back(R % 3);
        Amount.push_back(Cents());
        T->AppendRecord({Shops[R % 3], Variant(double(Amount.back()) / 100)});
    }
    T->EnableControls();
    auto G = NewOwned<TTestGroupGrid>(nullptr);
    for (const char16_t* F : {u"Shop", u"Amount", u"Amount"}) G->Columns->Add(T.get(), String::fromUtf16(F));
    G->Bind(T.get());
    TGridDataGroupFooterVz* F = G->Groups->Footers()->Add();
    F->ColumnItems()->Items(1)->SetValueType(gfvSumVz);
    F->ColumnItems()->Items(2)->SetValueType(gfvCountVz);
    G->Groups->GroupLevels()->Add()->SetColumn(G->Columns->Items(0));
    G->Groups->SetActive(true);
    TGridGroupDataTreeVz* Tr = G->Tree();

    int Reads = 0;
    TField* AmountField = T->FieldByName(u"Amount"_S);
    T->OnGetFieldValue = [&](TCustomMemTableVz*, TField* Fd, Variant&) { Reads += Fd == AmountField; };
    for (int Step = 0; Step < 2000; ++Step) {
        const int Row = int(Rnd() % Amount.size());
        Amount[std::size_t(Row)] = Cents();
        T->SetRecNo(Row + 1);
        T->Edit();
        AmountField->SetValue(Variant(double(Amount[std::size_t(Row)]) / 100));
        Reads = 0;
        T->Post();
        ASSERT_LT(Reads, 20) << "step " << Step;
    }
    // Records appended to standing groups add their amounts the same way.
    for (int Step = 0; Step < 300; ++Step) {
        ShopOf.push_back(int(Rnd() % 3));
        Amount.push_back(Cents());
        Reads = 0;
        T->AppendRecord({Shops[ShopOf.back()], Variant(double(Amount.back()) / 100)});
        ASSERT_LT(Reads, 20) << "append " << Step;
    }
    // A record deleted takes its amount out of its groups' sums without reading the others.
    for (int Step = 0; Step < 300; ++Step) {
        const int Row = int(Rnd() % Amount.size());
        T->SetRecNo(Row + 1);
        Reads = 0;
        T->Delete();
        ASSERT_LT(Reads, 20) << "delete " << Step;
        Amount.erase(Amount.begin() + Row);
        ShopOf.erase(ShopOf.begin() + Row);
    }
    T->OnGetFieldValue = nullptr;

    auto SumOf = [](TGroupDataTreeNodeVz* N) { return N->FooterItems(0)->FooterValues(1).AsCurrency().Raw(); };
    long long All = 0;
    for (int S = 0; S < 3; ++S) {
        long long Exact = 0;
        for (std::size_t R = 0; R < Amount.size(); ++R)
            if (ShopOf[R] == S) Exact += Amount[R];
        All += Exact;
        EXPECT_EQ(SumOf(Tr->Root()->Items(S)), Exact * 100) << "shop " << S;
    }
    EXPECT_EQ(SumOf(Tr->Root()), All * 100);
    const std::string ByDifference = Dump(Tr);
    Tr->RecalculateFootersValues();
    EXPECT_EQ(Dump(Tr), ByDifference);

    // A group whittled down to one record by deletes (after the footers were summed anew): its
    // sums, counts and the column that shows nothing are what summing its records gives.
    for (std::size_t Left = std::size_t(std::count(ShopOf.begin(), ShopOf.end(), 2)); Left > 1; --Left) {
        const std::size_t Row = std::size_t(std::find(ShopOf.begin(), ShopOf.end(), 2) - ShopOf.begin());
        T->SetRecNo(int(Row) + 1);
        T->Delete();
        ShopOf.erase(ShopOf.begin() + std::ptrdiff_t(Row));
    }
    const std::string Whittled = Dump(Tr);
    Tr->RecalculateFootersValues();
    EXPECT_EQ(Dump(Tr), Whittled);
}

// A large table: a record appended, inserted inside the view (it starts blank, in groups of its
// own, and moves when posted) or deleted moves only its own rows and its groups' sums; nothing is
// built again from the whole table or tree, the rows are not listed anew, also when every change
// sums every footer again (an aggregate event assigned).
class GroupTreeRecordsComingAndGoing : public GroupTreeFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(GroupTreeRecordsComingAndGoing, RebuildNothing) {
    const Variant Shops[] = {Variant(u"A"_S), Variant(u"B"_S), Variant(u"C"_S), Null()};
    T->DisableControls();
    for (int I = 0; I < 20000; ++I) Add(Shops[I % 4], Variant(I % 3), Variant(double(I % 50) / 4), Variant(I % 7));
    T->EnableControls();
    TTestGroupGrid* G = MakeGrid();
    G->AggregateEvents = GetParam();
    TGridGroupDataTreeVz* Tr = G->Tree();
    auto Groups = [Tr] {
        std::vector<TGroupDataTreeNodeVz*> Out;
        for (TGroupDataTreeNodeVz* N = Tr->GetFirst(); N; N = Tr->GetNext(N))
            if (N->NodeType() != dntDataSetRecordVz) Out.push_back(N);
        return Out;
    };
    const std::vector<TGroupDataTreeNodeVz*> Before = Groups();
    const Integer Lists = Tr->FlatListBuilds();
    const int Rows = T->RecordCount();

    Add(u"B"_S, 1, 2.5, 4);                                  // appended
    T->SetRecNo(101);
    T->Insert();                                             // inside the view, into C / 2
    T->FieldByName(u"Shop"_S)->SetValue(Variant(u"C"_S));
    T->FieldByName(u"Kind"_S)->SetValue(Variant(2));
    T->FieldByName(u"Amount"_S)->SetValue(Variant(7.75));
    T->Post();
    T->SetRecNo(5000);
    T->Delete();
    T->First();
    T->Delete();

    EXPECT_EQ(T->RecordCount(), Rows);
    EXPECT_EQ(G->FullRebuilds, 0);
    EXPECT_EQ(Tr->FlatListBuilds(), Lists);
    // The groups the blank records made for a moment are gone again.
    EXPECT_EQ(Groups(), Before);
    // Every record keeps its number in the view, and the look-up by number finds it.
    for (int V = 0; V < Rows; V += 997) {
        TGroupDataTreeNodeVz* N = Tr->GetNodeByRecordViewNo(V);
        ASSERT_NE(N, nullptr);
        EXPECT_EQ(N->DataSetRecordViewNo(), V);
        EXPECT_EQ(VarToStr(N->KeyValue()), QString::number(V));
    }
    ExpectSameAsFresh(Tr);
}

INSTANTIATE_TEST_SUITE_P(Footers, GroupTreeRecordsComingAndGoing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "SummedOverAll" : "SummedAlongPaths"; });

// Records coming and going renumber the records after them. Over thousands of changes (the
// numbers are moved when they are next read) every record keeps its number in the view, its key
// and its place, read at any time, and the tree stays what a fresh build gives.
TEST_F(GroupTreeFixture, ThousandsOfInsertsAndDeletesKeepEveryViewNumber) {
    const Variant Shops[] = {Variant(u"A"_S), Variant(u"B"_S), Null()};
    for (int I = 0; I < 40; ++I) Add(Shops[I % 3], Variant(I % 4), Variant(double(I)), Variant(I % 5));
    TTestGroupGrid* G = MakeGrid();
    TGridGroupDataTreeVz* Tr = G->Tree();
    std::mt19937 Rnd(12);
    auto Pick = [&](int N) { return int(Rnd() % unsigned(N)); };
    auto CheckNumbers = [&](int Step) {
        for (int V = 0; V < T->RecordCount(); ++V) {
            TGroupDataTreeNodeVz* N = Tr->GetNodeByRecordViewNo(V);
            ASSERT_NE(N, nullptr) << "step " << Step;
            ASSERT_EQ(N->DataSetRecordViewNo(), V) << "step " << Step;
            ASSERT_EQ(N->KeyValue().AsInteger(), V) << "step " << Step;
        }
    };
    for (int Step = 0; Step < 6000; ++Step) {
        const int Rows = T->RecordCount();
        if (Rows < 20 || (Rows < 60 && Pick(2))) {
            T->SetRecNo(1 + Pick(Rows));
            T->Insert();
            T->FieldByName(u"Shop"_S)->SetValue(Shops[Pick(3)]);
            T->FieldByName(u"Kind"_S)->SetValue(Variant(Pick(4)));
            T->Post();
        } else {
            T->SetRecNo(1 + Pick(Rows));
            T->Delete();
        }
        // Now and then a few numbers are read, so that nodes catch up at different times.
        if (Step % 7 == 0) Tr->GetNodeByRecordViewNo(Pick(T->RecordCount()))->DataSetRecordViewNo();
        if (Step % 1500 == 0) {
            CheckNumbers(Step);
            ASSERT_FALSE(HasFailure());
        }
    }
    CheckNumbers(6000);
    ExpectSameAsFresh(Tr);
}

// Thousands of records appended, typed in and deleted over a table of a few thousand (enough for
// the look-up and the visible rows to grow, split and empty their blocks): after each thousand
// the tree, its footers and its visible rows are what a fresh build gives, every record is found
// by its number and every listed row by its node.
TEST_F(GroupTreeFixture, ThousandsOfRecordsComingAndGoingMatchAFreshBuild) {
    const Variant Shops[] = {Variant(u"A"_S), Variant(u"B"_S), Variant(u"C"_S), Null()};
    T->DisableControls();
    for (int I = 0; I < 1500; ++I) Add(Shops[I % 4], Variant(I % 5), Variant(double(I % 9)), Variant(I % 7));
    T->EnableControls();
    TTestGroupGrid* G = MakeGrid();
    TGridGroupDataTreeVz* Tr = G->Tree();
    std::mt19937 Rnd(81);
    auto Pick = [&](int N) { return int(Rnd() % unsigned(N)); };
    for (int Step = 0; Step < 4000; ++Step) {
        const int Rows = T->RecordCount();
        const int Op = Step < 1500 ? Pick(2) : Step < 3000 ? 2 + Pick(2) : Pick(4);
        if (Op == 0) {
            Add(Shops[Pick(4)], Variant(Pick(5)), Variant(double(Pick(9))), Pick(3) ? Variant(Pick(7)) : Null());
        } else if (Op == 1) {
            T->SetRecNo(1 + Pick(Rows));
            T->Insert();
            T->FieldByName(u"Shop"_S)->SetValue(Shops[Pick(4)]);
            T->FieldByName(u"Kind"_S)->SetValue(Variant(Pick(5)));
            T->FieldByName(u"Qty"_S)->SetValue(Variant(Pick(7)));
            T->Post();
        } else {
            // Deletes also at the top, so that the first blocks empty.
            T->SetRecNo(Op == 2 ? 1 : 1 + Pick(Rows));
            T->Delete();
        }
        if (Step % 1000 != 999) continue;
        for (int V = 0; V < T->RecordCount(); ++V) {
            TGroupDataTreeNodeVz* N = Tr->GetNodeByRecordViewNo(V);
            ASSERT_NE(N, nullptr) << "step " << Step;
            ASSERT_EQ(N->DataSetRecordViewNo(), V) << "step " << Step;
        }
        for (Integer I = 0; I < Tr->FlatVisibleCount(); ++I)
            ASSERT_EQ(Tr->IndexOfVisibleNode(Tr->FlatVisibleItem(I)), I) << "step " << Step;
        ExpectSameAsFresh(Tr);
        ASSERT_FALSE(HasFailure()) << "step " << Step;
    }
}

TEST_F(GroupTreeFixture, FlatListFollowsExpansionAndFooterSettings) {
    AddSample();
    TTestGroupGrid* G = MakeGrid(false);
    TGridGroupDataTreeVz* Tr = G->Tree();
    // New groups start collapsed: only the outer group rows show.
    EXPECT_EQ(DumpFlat(Tr), "G: G:A G:B");
    Tr->Root()->Items(2)->SetExpanded(true);
    EXPECT_EQ(DumpFlat(Tr), "G: G:A G:B G: G:1 F");
    TGridDataGroupLevelVz* Inner = G->Groups->GroupLevels()->Items(1);
    Inner->ExpandNodes();
    EXPECT_EQ(DumpFlat(Tr), "G: G:A G:B G: r3 F G:1 r0 r5 F F");
    // The first footer of a level that shows it in the group row, and invisible footers, are no rows.
    Inner->SetFooterInGroupRow(true);
    EXPECT_EQ(DumpFlat(Tr), "G: G:A G:B G: r3 G:1 r0 r5 F");
    Inner->SetFooterInGroupRowStored(false);
    G->Groups->Footers()->Items(0)->SetVisible(false);
    EXPECT_EQ(DumpFlat(Tr), "G: G:A G:B G: r3 G:1 r0 r5");
    // An invisible footer still has its nodes and values.
    EXPECT_NE(Dump(Tr).find("} [ИТОГО:||23|5]"), std::string::npos);
    Inner->CollapseNodes();
    EXPECT_EQ(DumpFlat(Tr), "G: G:A G:B G: G:1");
    // New groups stay shut, except the groups of the row the user is inserting.
    G->Groups->Footers()->Items(0)->SetVisible(true);
    T->Append();
    EXPECT_EQ(DumpFlat(Tr), "G: G: r6 F G:1 F G:A G:B G: G:1 F");
    T->FieldByName(u"Shop"_S)->SetValue(Variant(u"C"_S));
    T->Post();
    EXPECT_EQ(DumpFlat(Tr), "G: G:1 F G:A G:B G: G:1 F G:C");
}

// A level given back the grouping's default (its own value no longer stored) lays its group rows
// out again as the default has them: the footer rows the own value kept in the group rows return.
TEST_F(GroupTreeFixture, ALevelGivenBackTheDefaultFooterPlaceShowsItsFooterRowsAgain) {
    AddSample();
    TTestGroupGrid* G = MakeGrid(false);
    TGridGroupDataTreeVz* Tr = G->Tree();
    Tr->Root()->Items(2)->SetExpanded(true);
    TGridDataGroupLevelVz* Inner = G->Groups->GroupLevels()->Items(1);
    Inner->ExpandNodes();
    const std::string shown = "G: G:A G:B G: r3 F G:1 r0 r5 F F";
    ASSERT_EQ(DumpFlat(Tr), shown);
    Inner->SetFooterInGroupRow(true);
    ASSERT_EQ(DumpFlat(Tr), "G: G:A G:B G: r3 G:1 r0 r5 F");
    Inner->SetFooterInGroupRowStored(false);
    EXPECT_FALSE(Inner->FooterInGroupRow());
    EXPECT_EQ(DumpFlat(Tr), shown);
    // The default itself in the group rows: a level that stores its own (off) keeps its footers.
    G->Groups->GroupRowDefValues()->SetFooterInGroupRow(true);
    const std::string inGroupRows = "G: G:A G:B G: r3 G:1 r0 r5";
    ASSERT_EQ(DumpFlat(Tr), inGroupRows);
    Inner->SetFooterInGroupRowStored(true);
    EXPECT_TRUE(Inner->FooterInGroupRow());
    Inner->SetFooterInGroupRow(false);
    EXPECT_EQ(DumpFlat(Tr), "G: G:A G:B G: r3 F G:1 r0 r5 F");
    Inner->SetFooterInGroupRowStored(false);
    EXPECT_EQ(DumpFlat(Tr), inGroupRows);
}

TEST_F(GroupTreeFixture, LevelChangesKeepTheUnchangedUpperLevels) {
    AddSample();
    TTestGroupGrid* G = MakeGrid(false);
    TGridGroupDataTreeVz* Tr = G->Tree();
    TGroupDataTreeNodeVz* A = Tr->Root()->Items(1);
    A->SetExpanded(true);
    // A third level below two unchanged ones: the outer groups survive with their expansion.
    G->Columns->Add(T.get(), u"Qty"_S);
    G->Groups->GroupLevels()->Add()->SetColumn(G->Columns->Items(3));
    EXPECT_EQ(Tr->Root()->Items(1), A);
    EXPECT_TRUE(A->Expanded());
    EXPECT_EQ(A->Items(0)->Level(), 2);
    EXPECT_NE(Dump(Tr).find("A{2{{r1 [ИТОГО:||5|0]} 4{r4 [ИТОГО:||2.5|1]} [ИТОГО:||7.5|1]} [ИТОГО:||7.5|1]}"), std::string::npos)
        << Dump(Tr);
    // A level without a column is no active level; giving it one inserts it at its place.
    TGridDataGroupLevelVz* Loose = G->Groups->GroupLevels()->Add();
    Loose->SetIndex(0);
    EXPECT_EQ(G->Groups->ActiveGroupLevelsCount(), 3);
    EXPECT_EQ(Tr->Root()->Items(1), A);
    Loose->SetColumn(G->Columns->Items(1));
    EXPECT_EQ(G->Groups->ActiveGroupLevels(0), Loose);
    EXPECT_EQ(Dump(Tr).substr(0, 3), "{B{");
    // Swapping the two first levels leaves no group node of before.
    G->Groups->GroupLevels()->Items(1)->SetIndex(0);
    EXPECT_EQ(VarToStr(Tr->Root()->Items(0)->KeyValue()), u""_S);
    EXPECT_FALSE(Tr->Root()->Items(0)->Expanded());
    EXPECT_THROW(G->Groups->ActiveGroupLevels(4), EListError);
}

TEST_F(GroupTreeFixture, InsertIntoAGroupTakesItsKeyAndStandsLast) {
    AddSample();
    TTestGroupGrid* G = MakeGrid();
    TGridGroupDataTreeVz* Tr = G->Tree();
    TGroupDataTreeNodeVz* A2 = Tr->Root()->Items(1)->Items(0);
    ASSERT_TRUE(A2->CanAppendDataRec());
    EXPECT_TRUE(A2->FooterItems(0)->CanAppendDataRec());
    EXPECT_FALSE(Tr->Root()->Items(1)->CanAppendDataRec());
    EXPECT_FALSE(A2->Items(0)->CanAppendDataRec());
    A2->AppendDataRec(T.get(), T.get());
    ASSERT_EQ(T->State(), dsInsert);
    EXPECT_EQ(T->FieldByName(u"Shop"_S)->AsString(), u"A"_S);
    EXPECT_EQ(T->FieldByName(u"Kind"_S)->AsInteger(), 2);
    EXPECT_TRUE(VarIsEmpty(G->Groups->InsertingKeyValue()));
    T->FieldByName(u"Amount"_S)->SetValue(Variant(1.25));
    T->Post();
    EXPECT_NE(Dump(Tr).find("A{2{r1 r4 r5 [ИТОГО:||8.75|1]}"), std::string::npos) << Dump(Tr);
    ExpectSameAsFresh(Tr);

    // The last record of the view: the new one is appended.
    TGroupDataTreeNodeVz* B1 = Tr->Root()->Items(2)->Items(1);
    B1->FooterItems(0)->AppendDataRec(T.get(), T.get());
    T->Post();
    EXPECT_NE(Dump(Tr).find("1{r0 r6 r7 [ИТОГО:||14|2]}"), std::string::npos) << Dump(Tr);

    // A key prepared for an insert that never happens does not reach a later insert.
    T->BeforeInsert = [](TDataSet*) { Abort(); };
    EXPECT_THROW(Tr->Root()->Items(1)->Items(0)->AppendDataRec(T.get(), T.get()), EAbort);
    EXPECT_TRUE(VarIsEmpty(G->Groups->InsertingKeyValue()));
    T->BeforeInsert = nullptr;
    T->Append();
    T->FieldByName(u"Shop"_S)->SetValue(Variant(u"C"_S));
    T->Post();
    T->Last();
    EXPECT_EQ(T->FieldByName(u"Shop"_S)->AsString(), u"C"_S);
    EXPECT_TRUE(T->FieldByName(u"Kind"_S)->IsNull());
    ExpectSameAsFresh(Tr);
}


// A rebuild places every record in one go; placing them one at a time gives the same tree: the
// same groups in the same order with the same keys, first records, texts and expansion, the same
// records under them and the same sums. Groups that survive a rebuild are merged with the new keys.
TEST_F(GroupTreeFixture, BuildingInOneGoGivesTheTreeOfOneRecordAtATime) {
    auto Groups = [](TGridGroupDataTreeVz* Tr) {
        std::string S;
        for (TGroupDataTreeNodeVz* N = Tr->GetFirst(); N; N = Tr->GetNext(N))
            if (N->NodeType() == dntDataGroupVz)
                S += (N->DisplayValue() + u":"_S + QString::number(N->DataSetRecordViewNo()) + (N->Expanded() ? u"+ "_S : u"- "_S))
                         .toStdString();
        return S;
    };
    struct Case {
        const char* Name;
        bool Descending;
        bool Amount;  // group the second level by the real numbers
        int Many;     // records added with many distinct keys, some in runs of one key
        bool Unique = false;  // each of them with a second-level key of its own
    };
    for (const Case& C : {Case{"ascending", false, false, 0}, Case{"descending", true, false, 0}, Case{"by real numbers", false, true, 0},
                          Case{"many keys", false, false, 700}, Case{"many real numbers", true, true, 700},
                          Case{"more keys than two bytes number", false, false, 66000, true}}) {
        SCOPED_TRACE(C.Name);
        T->EmptyTable();
        AddSample();
        for (int I = 0; I < C.Many; ++I)
            Add(u"S"_S + QString::number(I * 37 % 211), C.Unique ? 70000 - I : I / 3 % 157, double(I / 2 % 163) / 4 - 10,
                I % 5 ? Variant(I) : Null());
        Add(u"A"_S, 2, -0.0, 1);  // -0 and 0 are one key, whose group keeps the first record's
        Add(u"C"_S, 2, 0.0, 1);
        TTestGroupGrid* Bulk = MakeGrid(false);
        TTestGroupGrid* One = MakeGrid(false);
        One->Tree()->SetBulkBuild(false);
        for (TTestGroupGrid* G : {Bulk, One}) {
            if (C.Amount) G->Groups->GroupLevels()->Items(1)->SetColumn(G->Columns->Items(2));
            if (C.Descending) G->Groups->GroupLevels()->Items(0)->SetSortOrder(soDescVz);
            G->Tree()->RebuildDataTreeEx(T.get());
            // An open group survives the next rebuild with its expansion.
            G->Tree()->Root()->Items(1)->SetExpanded(true);
        }
        ASSERT_EQ(Dump(Bulk->Tree()), Dump(One->Tree()));
        EXPECT_EQ(Groups(Bulk->Tree()), Groups(One->Tree()));
        if (C.Unique) {
            Grids.clear();
            continue;
        }
        // New keys before, between and after the standing groups, then one whole-view change.
        T->DisableControls();
        for (const char16_t* Shop : {u"0", u"AA", u"Z", u"B"}) Add(String::fromUtf16(Shop), 3, 0.25, 2);
        Add(Null(), 9, Null(), Null());
        T->EnableControls();
        for (TTestGroupGrid* G : {Bulk, One}) G->Tree()->RebuildDataTreeEx(T.get());
        EXPECT_EQ(Dump(Bulk->Tree()), Dump(One->Tree()));
        EXPECT_EQ(Groups(Bulk->Tree()), Groups(One->Tree()));
        EXPECT_EQ(DumpFlat(Bulk->Tree()), DumpFlat(One->Tree()));
        // The key of a placed record is read from its groups.
        TGroupDataTreeNodeVz* R = Bulk->Tree()->GetNodeByRecordViewNo(0);
        EXPECT_EQ(VarArrayToStrVz(R->FullKey()), VarArrayToStrVz(One->Tree()->GetNodeByRecordViewNo(0)->FullKey()));
        Grids.clear();
    }
}

// The tree's nodes share large blocks of memory: nodes freed in a scattered order across several
// blocks and made again never share memory with a node still alive.
TEST_F(GroupTreeFixture, NodesFreedAndMadeAgainKeepTheirOwnValues) {
    TGridGroupDataTreeVz* Tr = MakeGrid()->Tree();
    std::vector<TGroupDataTreeNodeVz*> Live;
    int Next = 0;
    auto Make = [&](int Count) {
        for (int I = 0; I < Count; ++I, ++Next) {
            auto* N = static_cast<TGroupDataTreeNodeVz*>(Tr->CreateNode(String(), nullptr));
            N->SetDataSetRecordViewNo(Next);
            N->SetKeyValue(Variant(Next));
            if (Next % 7 == 0) N->SetDisplayValue(QString::number(Next));
            Live.push_back(N);
        }
    };
    auto Check = [&] {
        std::set<TGroupDataTreeNodeVz*> Seen(Live.begin(), Live.end());
        ASSERT_EQ(Seen.size(), Live.size());
        for (TGroupDataTreeNodeVz* N : Live) {
            const int V = N->DataSetRecordViewNo();
            ASSERT_EQ(N->KeyValue().AsInteger(), V);
            ASSERT_EQ(N->DisplayValue(), V % 7 == 0 ? QString::number(V) : String());
        }
    };
    Make(40000);
    // Every third node, then a whole run in the middle (a block of its own emptied).
    std::vector<TGroupDataTreeNodeVz*> Keep;
    for (std::size_t I = 0; I < Live.size(); ++I) {
        if (I % 3 == 0 || (I >= 12000 && I < 26000)) Live[I]->Free();
        else Keep.push_back(Live[I]);
    }
    Live = Keep;
    Make(30000);
    Check();
    for (TGroupDataTreeNodeVz* N : Live) N->Free();
    Live.clear();
    Make(1000);
    Check();
    for (TGroupDataTreeNodeVz* N : Live) N->Free();
}

// The rows of the visible list as the grid reads them: the kind of every row, and for the rows
// From..To - 1 (the rows a grid paints) the view number, text, depth, the record the row stands
// for and a footer's values. The groups with their footers down to the groups that hold records.
// Neither makes a record outside the rows painted.
std::string RowsOf(TGridGroupDataTreeVz* Tr, Integer From = 0, Integer To = INT_MAX) {
    String S;
    for (Integer I = 0; I < Tr->FlatVisibleCount(); ++I) {
        if (I < From || I >= To) {
            S += QString::number(int(Tr->FlatVisibleNodeType(I))) + u' ';
            continue;
        }
        TGroupDataTreeNodeVz* N = Tr->FlatVisibleItem(I);
        S += QString::number(int(N->NodeType())) + u':' + QString::number(N->DataSetRecordViewNo()) + u':' + N->DisplayValue() +
             u':' + QString::number(N->Level()) + u':' + QString::number(N->RowRecordViewNo());
        for (const Variant& V : N->FooterValue()) S += u'|' + (VarIsEmpty(V) ? u"?"_S : VarToStr(V));
        if (Tr->IndexOfVisibleNode(N) != I) S += u"(misplaced)"_S;
        S += u' ';
    }
    return S.toStdString();
}

void GroupsOf(TGroupDataTreeNodeVz* P, std::vector<TGroupDataTreeNodeVz*>& Out) {
    if (P->ChildrenPending() > 0 || P->Count() == 0 || P->Items(0)->NodeType() != dntDataGroupVz) return;
    for (Integer I = 0; I < P->Count(); ++I) {
        Out.push_back(P->Items(I));
        GroupsOf(P->Items(I), Out);
    }
}

std::string GroupsDump(TGridGroupDataTreeVz* Tr) {
    std::vector<TGroupDataTreeNodeVz*> Groups{Tr->Root()};
    GroupsOf(Tr->Root(), Groups);
    String S;
    for (TGroupDataTreeNodeVz* G : Groups) {
        S += VarToStr(G->KeyValue()) + u':' + QString::number(G->Count()) + u':' + QString::number(G->DataSetRecordViewNo()) +
             (G->Expanded() ? u"+"_S : u"-"_S);
        for (Integer K = 0; K < G->FooterItemCount(); ++K)
            for (const Variant& V : G->FooterItems(K)->FooterValue()) S += u'|' + (VarIsEmpty(V) ? u"?"_S : VarToStr(V));
        S += u' ';
    }
    return S.toStdString();
}

// A record asked for by its view number: the record, its depth and its groups' keys.
std::string RecordOf(TGridGroupDataTreeVz* Tr, Integer V) {
    // The row first: a record of a shut group is not made for it.
    const Integer Row = Tr->IndexOfVisibleRecordViewNo(V);
    TGroupDataTreeNodeVz* N = Tr->GetNodeByRecordViewNo(V);
    if (!N) return "none";
    return (QString::number(Row) + u':' + QString::number(N->DataSetRecordViewNo()) + u':' + QString::number(N->Level()) + u':' +
            VarArrayToStrVz(N->FullKey()))
        .toStdString();
}

// The records of a group built in one go are made only when something asks for them. Such a
// tree answers as a tree built one record at a time, before and after records come, go, change
// their groups or their values, groups open and shut, and records are asked for here and there
// (the rest stay unmade).
class GroupTreeRecordsOnDemand : public GroupTreeFixture, public ::testing::WithParamInterface<std::tuple<unsigned, bool>> {};

TEST_P(GroupTreeRecordsOnDemand, AnswerAsATreeBuiltRecordByRecord) {
    const unsigned Seed = std::get<0>(GetParam());
    const bool Expanded = std::get<1>(GetParam());
    std::mt19937 Rnd(Seed);
    auto Pick = [&](int N) { return int(Rnd() % unsigned(N)); };
    const Variant Shops[] = {Variant(u"A"_S), Variant(u"B"_S), Variant(u"C"_S), Variant(u"D"_S), Null()};
    auto Kind = [&] { return Pick(9) ? Variant(Pick(40)) : Null(); };
    T->DisableControls();
    for (int I = 0; I < 600; ++I)
        Add(Shops[Pick(5)], Kind(), Pick(6) ? Variant(double(Pick(400)) / 4) : Null(), Pick(4) ? Variant(Pick(9)) : Null());
    T->EnableControls();
    TGridGroupDataTreeVz* Lazy = MakeGrid(Expanded)->Tree();
    TTestGroupGrid* OneGrid = MakeGrid(Expanded);
    TGridGroupDataTreeVz* One = OneGrid->Tree();
    One->SetBulkBuild(false);
    // With one seed the groups show no footer rows: a group's last row is its last record's.
    if (Seed == 17)
        for (TTestGroupGrid* G : {Grids[0].get(), OneGrid}) G->Groups->Footers()->Items(0)->SetVisible(false);
    const long long Made = Lazy->PendingRecordsMade();
    Lazy->RebuildDataTreeEx(T.get());
    One->RebuildDataTreeEx(T.get());
    // Shut groups show no record, and open ones only those of the rows painted: none is made
    // by the build, none for the rows not painted.
    EXPECT_EQ(Lazy->PendingRecordsMade(), Made);
    ASSERT_EQ(RowsOf(Lazy, 20, 30), RowsOf(One, 20, 30));
    ASSERT_EQ(GroupsDump(Lazy), GroupsDump(One));
    EXPECT_LT(Lazy->PendingRecordsMade() - Made, T->RecordCount() / 4);
    for (int Step = 0; Step < 120; ++Step) {
        const int Rows = T->RecordCount();
        const int Op = Rows < 3 ? 0 : Pick(9);
        if (Op == 0) {
            Add(Shops[Pick(5)], Kind(), Variant(double(Pick(100)) / 4), Pick(5) ? Variant(Pick(9)) : Null());
        } else if (Op == 1) {
            // A record typed in the middle: every number after it moves, the pending ones too.
            T->SetRecNo(1 + Pick(Rows));
            T->Insert();
            T->FieldByName(u"Shop"_S)->SetValue(Shops[Pick(5)]);
            T->FieldByName(u"Kind"_S)->SetValue(Kind());
            T->FieldByName(u"Amount"_S)->SetValue(Variant(double(Pick(40))));
            T->Post();
        } else if (Op == 2) {
            T->SetRecNo(1 + Pick(Rows));
            T->Delete();
        } else if (Op == 3) {
            T->SetRecNo(1 + Pick(Rows));
            T->Edit();
            if (Pick(2)) T->FieldByName(u"Shop"_S)->SetValue(Shops[Pick(5)]);
            else T->FieldByName(u"Kind"_S)->SetValue(Kind());
            T->Post();
        } else if (Op == 4) {
            T->SetRecNo(1 + Pick(Rows));
            T->Edit();
            T->FieldByName(u"Amount"_S)->SetValue(Pick(4) ? Variant(double(Pick(1000)) / 8) : Null());
            T->FieldByName(u"Qty"_S)->SetValue(Pick(3) ? Variant(Pick(9)) : Null());
            T->Post();
        } else if (Op == 5) {
            // The same group opened or shut in both trees, one at a time or with all below it.
            std::vector<TGroupDataTreeNodeVz*> A, B;
            GroupsOf(Lazy->Root(), A);
            GroupsOf(One->Root(), B);
            ASSERT_EQ(A.size(), B.size());
            const std::size_t K = std::size_t(Pick(int(A.size())));
            const int How = Pick(3);
            for (auto [Tr, G] : {std::pair{Lazy, A[K]}, std::pair{One, B[K]}}) {
                if (How == 0) G->SetExpanded(!G->Expanded());
                else if (How == 1) Tr->Expand(G, true);
                else Tr->Collapse(G, true);
            }
        } else if (Op == 6) {
            // Every footer summed again over every record (the pending ones by their numbers).
            const TGroupFooterValueTypeVz Type = Pick(2) ? gfvMaxVz : gfvSumVz;
            for (TTestGroupGrid* G : {Grids[0].get(), OneGrid}) G->Groups->Footers()->Items(0)->ColumnItems()->Items(2)->SetValueType(Type);
        } else {
            const Integer V = Pick(Rows);
            ASSERT_EQ(RecordOf(Lazy, V), RecordOf(One, V)) << "step " << Step;
        }
        const Integer Top = Pick(std::max(1, One->FlatVisibleCount()));
        ASSERT_EQ(RowsOf(Lazy, Top, Top + 8), RowsOf(One, Top, Top + 8)) << "step " << Step << ", op " << Op;
        ASSERT_EQ(GroupsDump(Lazy), GroupsDump(One)) << "step " << Step << ", op " << Op;
    }
    // Every row and every record in the end.
    EXPECT_EQ(RowsOf(Lazy), RowsOf(One));
    EXPECT_EQ(Dump(Lazy), Dump(One));
    for (Integer V = 0; V < T->RecordCount(); ++V) ASSERT_EQ(RecordOf(Lazy, V), RecordOf(One, V));
    // A level changed: the records go unmade and come again as a range.
    for (TTestGroupGrid* G : {Grids[0].get(), OneGrid}) G->Groups->GroupLevels()->Items(1)->SetSortOrder(soDescVz);
    Lazy->RebuildDataTreeEx(T.get());
    One->RebuildDataTreeEx(T.get());
    EXPECT_EQ(RowsOf(Lazy), RowsOf(One));
    EXPECT_EQ(Dump(Lazy), Dump(One));
}

// A tree emptied by a program lists no row and names no record until it is built again: its rows
// and its look-up by view number do not keep the nodes it freed.
TEST_F(GroupTreeFixture, AnEmptiedTreeKeepsNoRowOrRecordItFreed) {
    AddSample();
    TTestGroupGrid* Grid = MakeGrid(true);
    TGridGroupDataTreeVz* Tr = Grid->Tree();
    ASSERT_GT(Tr->FlatVisibleCount(), 0);
    ASSERT_NE(Tr->GetNodeByRecordViewNo(0), nullptr);
    Tr->Clear();
    EXPECT_EQ(Tr->FlatVisibleCount(), 0);
    EXPECT_EQ(Tr->GetNodeByRecordViewNo(0), nullptr);
    EXPECT_EQ(Tr->IndexOfVisibleRecordViewNo(0), -1);
    // Built again, it stands as a fresh tree does.
    Tr->Root()->SetFooterItemCount(0);
    Tr->RebuildDataTreeEx(T.get());
    TTestGroupGrid* Fresh = MakeGrid(true);
    EXPECT_EQ(Dump(Tr), Dump(Fresh->Tree()));
    EXPECT_EQ(RowsOf(Tr), RowsOf(Fresh->Tree()));
}

// An edit that leaves a record in its groups is followed without making the records of its group
// (the footers move by the difference, the row keeps its place); one that moves it to another
// group makes them and goes the general way. Open and shut groups alike.
TEST_F(GroupTreeFixture, AnEditInsideItsGroupsMakesNoRecord) {
    for (const bool Expanded : {true, false}) {
        SCOPED_TRACE(Expanded ? "open" : "shut");
        T->EmptyTable();
        for (int I = 0; I < 60; ++I) Add(I % 3 ? Variant(u"A"_S) : Variant(u"B"_S), I % 4, double(I) / 2, I % 5 ? Variant(I % 7) : Null());
        TGridGroupDataTreeVz* Lazy = MakeGrid(Expanded)->Tree();
        TGridGroupDataTreeVz* One = MakeGrid(Expanded)->Tree();
        One->SetBulkBuild(false);
        Lazy->RebuildDataTreeEx(T.get());
        One->RebuildDataTreeEx(T.get());
        const long long Made = Lazy->PendingRecordsMade();
        for (const int RecNo : {11, 40, 12}) {
            T->SetRecNo(RecNo);
            T->Edit();
            T->FieldByName(u"Amount"_S)->SetValue(Variant(100.0 + RecNo));
            T->FieldByName(u"Qty"_S)->SetValue(RecNo == 40 ? Null() : Variant(3));
            T->Post();
            EXPECT_EQ(Lazy->PendingRecordsMade(), Made);
            EXPECT_EQ(GroupsDump(Lazy), GroupsDump(One));
            EXPECT_EQ(RowsOf(Lazy, 0, 0), RowsOf(One, 0, 0));
        }
        T->SetRecNo(11);
        T->Edit();
        T->FieldByName(u"Shop"_S)->SetValue(Variant(u"B"_S));
        T->Post();
        EXPECT_GT(Lazy->PendingRecordsMade(), Made);
        EXPECT_EQ(GroupsDump(Lazy), GroupsDump(One));
        EXPECT_EQ(RowsOf(Lazy), RowsOf(One));
        EXPECT_EQ(Dump(Lazy), Dump(One));
        Grids.clear();
    }
}

// The rows as the grid reads them: each row's kind and key, and the record the data set stands on
// while the row is current.
std::string RowRecords(TGridGroupDataTreeVz* Tr) {
    String S;
    for (Integer I = 0; I < Tr->FlatVisibleCount(); ++I) {
        TGroupDataTreeNodeVz* N = Tr->FlatVisibleItem(I);
        S += QString::number(int(N->NodeType())) + u':' + VarToStr(N->KeyValue()) + u'@' + QString::number(N->RowRecordViewNo()) + u' ';
    }
    return S.toStdString();
}

// Over a filtered or sorted table, a posted record may leave the view or take another row. Every
// edit reaches the tree while the table still edits: the tree then reads the row that took the
// edited record's place, and the rows after it, as the records they are (not as the record being
// posted), so that every record stays under its own keys and every sum is what summing the view
// gives. Open and shut groups (whose records are not made) alike, with the footers summed along the
// changed paths or, as with an aggregate event, over every record.
struct GroupTreeViewCase {
    const char* Name;
    const char16_t* Filter;
    const char16_t* Sort;
};
struct GroupTreeChangeCase {
    const char* Name;
    int Qty;  // the record changed, by its Qty
    std::function<void(TMemTableVz*)> Change;
};

TEST_F(GroupTreeFixture, ChangesOverAFilteredOrSortedViewMatchAFreshBuild) {
    const GroupTreeViewCase Views[] = {
        {"filter", u"Qty > 9", nullptr},
        {"sort by the key", nullptr, u"Shop"},
        {"sort by the sum", nullptr, u"Amount"},
        {"filter and sort", u"Qty > 9", u"Shop DESC"},
    };
    auto Set = [](const char16_t* F, const Variant& V) {
        return [F, V](TMemTableVz* T) { T->FieldByName(String::fromUtf16(F))->SetValue(V); };
    };
    auto Both = [](std::function<void(TMemTableVz*)> A, std::function<void(TMemTableVz*)> B) {
        return [A, B](TMemTableVz* T) {
            A(T);
            B(T);
        };
    };
    const GroupTreeChangeCase Changes[] = {
        {"edit in", 20, Set(u"Amount", 25.0)},
        {"edit in, to the first place", 20, Set(u"Amount", 0.5)},
        {"edit out", 10, Set(u"Qty", 3)},
        {"key edit", 11, Set(u"Shop", Variant(u"z"_S))},
        {"key edit, to the first place", 50, Set(u"Shop", Variant(u"0"_S))},
        {"key edit out", 12, Both(Set(u"Shop", Variant(u"c"_S)), Set(u"Qty", 1))},
        {"append in", -1, Both(Set(u"Shop", Variant(u"b"_S)), Set(u"Qty", 30))},
        {"append out", -1, Both(Set(u"Shop", Variant(u"b"_S)), Set(u"Qty", 4))},
        {"insert in", 20, Both(Set(u"Shop", Variant(u"a"_S)), Set(u"Qty", 31))},
    };
    for (const bool Expanded : {true, false})
        for (const bool SumAll : {false, true})
        for (const GroupTreeViewCase& V : Views)
            for (const GroupTreeChangeCase& C : Changes) {
                SCOPED_TRACE(std::string(V.Name) + ", " + C.Name + (Expanded ? ", open" : ", shut") +
                             (SumAll ? ", summed over all" : ""));
                Grids.clear();
                T->SetFiltered(false);
                T->SetSortOrder(String());
                T->EmptyTable();
                Add(u"x"_S, 1, 10.0, 10);
                Add(u"x"_S, 1, 20.0, 20);
                Add(u"y"_S, 2, 50.0, 50);
                Add(u"a"_S, 1, 1.0, 11);
                Add(u"b"_S, 2, 2.0, 12);
                Add(u"b"_S, 1, 4.0, 5);
                if (V.Filter) {
                    T->SetFilter(String::fromUtf16(V.Filter));
                    T->SetFiltered(true);
                }
                if (V.Sort) T->SetSortOrder(String::fromUtf16(V.Sort));
                TTestGroupGrid* G = MakeGrid(Expanded);
                G->AggregateEvents = SumAll;
                if (C.Qty < 0) {
                    T->Append();
                } else {
                    ASSERT_TRUE(T->Locate(u"Qty"_S, C.Qty, {}));
                    if (std::string(C.Name).rfind("insert", 0) == 0) T->Insert();
                    else T->Edit();
                }
                C.Change(T.get());
                T->Post();
                // The rows and their records before anything makes the shut groups' records.
                const std::string Rows = RowRecords(G->Tree());
                const std::string Incremental = Dump(G->Tree());
                TTestGroupGrid* F = MakeGrid(Expanded);
                EXPECT_EQ(Incremental, Dump(F->Tree()));
                EXPECT_EQ(Rows, RowRecords(F->Tree()));
            }
}

// The two cases as a user meets them. Filter Qty > 9 over (x, 10), (x, 20), (y, 50), grouped by
// the first column: 10 edited to 3 leaves group x with 20 (not 3) and the grand total 70 (not 53).
// Sorted by the grouped key, a1's key edited to "z" leaves b1 under b.
TEST_F(GroupTreeFixture, ARecordLeavingTheViewTakesOffExactlyItsShare) {
    Add(u"x"_S, 1, 10.0, 10);
    Add(u"x"_S, 1, 20.0, 20);
    Add(u"y"_S, 2, 50.0, 50);
    T->SetFilter(u"Qty > 9"_S);
    T->SetFiltered(true);
    TTestGroupGrid* G = MakeGrid(true, 1);
    ASSERT_TRUE(T->Locate(u"Qty"_S, 10, {}));
    T->Edit();
    T->FieldByName(u"Amount"_S)->SetValue(3.0);
    T->FieldByName(u"Qty"_S)->SetValue(3);
    T->Post();
    EXPECT_EQ(Dump(G->Tree()), "x{r0 [ИТОГО:||20|1]} y{r1 [ИТОГО:||50|1]} [ИТОГО:||70|2]");
}

TEST_F(GroupTreeFixture, AKeyEditInASortedViewMovesOnlyItsRecord) {
    Add(u"a"_S, 1, 1.0, 1);
    Add(u"b"_S, 1, 2.0, 2);
    Add(u"c"_S, 1, 4.0, 3);
    T->SetSortOrder(u"Shop"_S);
    TTestGroupGrid* G = MakeGrid(true, 1);
    ASSERT_TRUE(T->Locate(u"Qty"_S, 1, {}));
    T->Edit();
    T->FieldByName(u"Shop"_S)->SetValue(u"z"_S);
    T->Post();
    // The view is b, c, z now.
    EXPECT_EQ(Dump(G->Tree()), "b{r0 [ИТОГО:||2|1]} c{r1 [ИТОГО:||4|1]} z{r2 [ИТОГО:||1|1]} [ИТОГО:||7|3]");
}

// A group row's record is its group's first record: after the record that started the group left
// it, or was deleted, the data set stands on a record of the group while the group row is current.
TEST_F(GroupTreeFixture, AGroupRowStandsOnItsFirstRecord) {
    for (const bool Delete : {false, true}) {
        SCOPED_TRACE(Delete ? "deleted" : "moved to another group");
        Grids.clear();
        T->EmptyTable();
        Add(u"x"_S, 1, 1.0, 1);
        Add(u"y"_S, 1, 2.0, 2);
        Add(u"x"_S, 1, 4.0, 3);
        TTestGroupGrid* G = MakeGrid(true, 1);
        ASSERT_EQ(G->Tree()->Root()->Items(0)->RowRecordViewNo(), 0);
        T->First();
        if (Delete) {
            T->Delete();
        } else {
            T->Edit();
            T->FieldByName(u"Shop"_S)->SetValue(u"z"_S);
            T->Post();
        }
        TGroupDataTreeNodeVz* X = G->Tree()->Root()->Items(0);
        ASSERT_EQ(VarToStr(X->KeyValue()), u"x"_S);
        const Integer V = X->RowRecordViewNo();
        EXPECT_EQ(V, Delete ? 1 : 2);
        // The record is x's own.
        T->SetRecNo(int(V) + 1);
        EXPECT_EQ(T->FieldByName(u"Shop"_S)->AsString(), u"x"_S);
        EXPECT_EQ(RowRecords(G->Tree()), RowRecords(MakeGrid(true, 1)->Tree()));
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, GroupTreeRecordsOnDemand, ::testing::Combine(::testing::Values(3u, 17u, 81u), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<unsigned, bool>>& I) {
                             return "Seed" + std::to_string(std::get<0>(I.param)) + (std::get<1>(I.param) ? "Open" : "Shut");
                         });

}  // namespace

// Averages, maxima and minima follow record edits, deletes and inserts over a sorted and a
// filtered view as the sums do: the extreme record leaving or shrinking, a group's last non-empty
// value going, values turning empty. After every change the tree is what a fresh build gives.
TEST_F(GroupTreeFixture, EveryAggregateFollowsRandomChangesAsAFreshBuild) {
    auto Make = [&](bool Expanded) {
        Grids.push_back(NewOwned<TTestGroupGrid>(nullptr));
        TTestGroupGrid* G = Grids.back().get();
        for (const char16_t* F : {u"Shop", u"Kind", u"Amount", u"Qty"}) G->Columns->Add(T.get(), String::fromUtf16(F));
        G->Columns->Add(T.get(), u"Amount"_S);
        G->Columns->Add(T.get(), u"Qty"_S);
        G->Columns->Add(T.get(), u"Amount"_S);
        G->Bind(T.get());
        G->Groups->SetDefaultStateExpanded(Expanded);
        TGridDataGroupFooterVz* F = G->Groups->Footers()->Add();
        F->SetVisible(true);
        F->ColumnItems()->Items(1)->SetValueType(gfvMinVz);
        F->ColumnItems()->Items(2)->SetValueType(gfvMaxVz);
        F->ColumnItems()->Items(3)->SetValueType(gfvAvgVz);
        F->ColumnItems()->Items(4)->SetValueType(gfvMinVz);
        F->ColumnItems()->Items(5)->SetValueType(gfvMaxVz);
        F->ColumnItems()->Items(6)->SetValueType(gfvAvgVz);
        G->Groups->GroupLevels()->Add()->SetColumn(G->Columns->Items(0));
        G->Groups->SetActive(true);
        return G;
    };
    const Variant Shops[] = {Variant(u"A"_S), Variant(u"B"_S), Variant(u"C"_S), Null()};
    const struct {
        const char* Name;
        const char16_t* Filter;
        const char16_t* Sort;
    } Views[] = {{"plain", nullptr, nullptr}, {"sorted", nullptr, u"Amount DESC"}, {"filtered", u"Kind > 0", nullptr}};
    for (const auto& View : Views) {
        SCOPED_TRACE(View.Name);
        Grids.clear();
        T->SetFiltered(false);
        T->SetSortOrder(String());
        T->EmptyTable();
        std::mt19937 Rnd(7);
        auto Pick = [&](int N) { return int(Rnd() % unsigned(N)); };
        auto Value = [&](int N) { return Pick(4) ? Variant(Pick(N)) : Null(); };
        for (int I = 0; I < 30; ++I) Add(Shops[Pick(4)], Variant(Pick(3)), Pick(4) ? Variant(double(Pick(9))) : Null(), Value(7));
        if (View.Filter) {
            T->SetFilter(String::fromUtf16(View.Filter));
            T->SetFiltered(true);
        }
        if (View.Sort) T->SetSortOrder(String::fromUtf16(View.Sort));
        TTestGroupGrid* G = Make(true);
        for (int Step = 0; Step < 300 && !HasFailure(); ++Step) {
            const int Rows = T->RecordCount();
            const int Op = Rows < 5 ? 0 : Pick(4);
            if (Op == 0) {
                T->Append();
            } else if (Op == 3) {
                T->SetRecNo(1 + Pick(Rows));
                T->Delete();
                continue;
            } else {
                T->SetRecNo(1 + Pick(Rows));
                T->Edit();
            }
            if (Op != 2) T->FieldByName(u"Shop"_S)->SetValue(Shops[Pick(4)]);
            T->FieldByName(u"Kind"_S)->SetValue(Variant(Pick(3)));
            T->FieldByName(u"Amount"_S)->SetValue(Pick(4) ? Variant(double(Pick(9))) : Null());
            T->FieldByName(u"Qty"_S)->SetValue(Value(7));
            T->Post();
            const std::string Incremental = Dump(G->Tree());
            EXPECT_EQ(Incremental, Dump(Make(true)->Tree())) << "step " << Step;
            Grids.resize(1);
        }
    }
}

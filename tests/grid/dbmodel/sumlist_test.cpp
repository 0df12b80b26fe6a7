// The sum list over a dataset without aggregates of its own: one scan, then corrections per record.
#include "grid/dbmodel/sumlistvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/testing/memdata.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

// sum|avg|count|count of V, with four decimals.
std::string SumValues(TDBSumListProducer* P) {
    std::string r;
    for (int i = 0; i < P->SumCollection()->Count(); ++i) {
        char b[32];
        std::snprintf(b, sizeof b, "%s%.4f", i ? "|" : "", P->SumCollection()->Items(i)->SumValue.ToDouble());
        r += b;
    }
    return r;
}

struct SumListFixture : ::testing::Test {
    TOwned<TTestTableDataSet> D = NewOwned<TTestTableDataSet>(nullptr);
    TOwned<TDBSumListProducer> P = NewOwned<TDBSumListProducer>(nullptr);
    SumListFixture() {
        D->FieldDefs()->Add(u"Id"_S, ftInteger);
        D->FieldDefs()->Add(u"V"_S, ftFloat);
        D->CreateDataSet();
        for (int i = 1; i <= 4; ++i) D->AppendRecord({Variant(i), i % 2 ? Variant(i * 1.5) : Null()});
        Add(goSum, u"V");
        Add(goAvg, u"V");
        Add(goCount, u"");
        Add(goCount, u"V");
        P->SetDataSet(D.get());
    }
    void Add(TGroupOperation Op, const char16_t* Field) {
        TDBSum* s = P->SumCollection()->Add();
        s->SetGroupOperation(Op);
        s->SetFieldName(String::fromUtf16(Field));
    }
    std::string Values() { return SumValues(P.get()); }
};

TEST_F(SumListFixture, ScanThenCorrections) {
    EXPECT_EQ(Values(), "6.0000|3.0000|4.0000|2.0000");
    // An edit cancelled and a post of an unchanged record change nothing.
    D->First();
    D->Edit();
    D->FieldByName(u"V"_S)->SetAsFloat(100);
    D->Cancel();
    D->Edit();
    D->Post();
    EXPECT_EQ(Values(), "6.0000|3.0000|4.0000|2.0000");
    // A Null given a value, a value cleared.
    D->Next();
    D->Edit();
    D->FieldByName(u"V"_S)->SetAsFloat(3);
    D->Post();
    EXPECT_EQ(Values(), "9.0000|3.0000|4.0000|3.0000");
    D->First();
    D->Edit();
    D->FieldByName(u"V"_S)->Clear();
    D->Post();
    EXPECT_EQ(Values(), "7.5000|3.7500|4.0000|2.0000");
    // A new record whose counted field already holds a value is counted once, when posted.
    D->OnNewRecord = [](TDataSet* DS) { DS->FieldByName(u"V"_S)->SetAsFloat(0.5); };
    D->Append();
    D->FieldByName(u"Id"_S)->SetAsInteger(5);
    EXPECT_EQ(Values(), "7.5000|3.7500|4.0000|2.0000");
    D->Post();
    EXPECT_EQ(Values(), "8.0000|2.6667|5.0000|3.0000");
    // A delete takes the record's share off once it is done.
    D->Delete();
    EXPECT_EQ(Values(), "7.5000|3.7500|4.0000|2.0000");
}

TEST_F(SumListFixture, AverageOfNothingButNullsIsZero) {
    D->First();
    while (!D->Eof()) {
        D->Edit();
        D->FieldByName(u"V"_S)->Clear();
        D->Post();
        D->Next();
    }
    EXPECT_EQ(Values(), "0.0000|0.0000|4.0000|0.0000");
    P->RecalcAll();
    EXPECT_EQ(Values(), "0.0000|0.0000|4.0000|0.0000");
}

TEST_F(SumListFixture, FilterChangesRecalculateAtTheNextScroll) {
    D->SetFilter(u"Id <= 2"_S);
    D->SetFiltered(true);
    D->First();
    D->Next();
    EXPECT_EQ(Values(), "1.5000|1.5000|2.0000|1.0000");
    D->SetFilter(u"Id >= 2"_S);
    D->Next();
    EXPECT_EQ(Values(), "4.5000|4.5000|3.0000|1.0000");
    D->SetFiltered(false);
    D->Next();
    EXPECT_EQ(Values(), "6.0000|3.0000|4.0000|2.0000");
}

// The virtual records of a filtered table: a record the filter hides is not among them, and
// asking for it answers "none" from either side (it sorts between two listed records) instead of
// walking to and fro between them.
TEST_F(SumListFixture, ARecordMissingFromTheVirtualRecordsIsNotFound) {
    P->SetVirtualRecords(true);
    std::vector<TBookmark> marks;
    for (D->First(); !D->Eof(); D->Next()) marks.push_back(D->GetBookmark());
    ASSERT_EQ(marks.size(), 4u);
    D->SetFilter(u"Id <> 2"_S);
    D->SetFiltered(true);
    D->First();
    D->Next();
    ASSERT_EQ(P->RecordCount(), 3);
    for (const int from : {0, 3}) {  // start the walk below and above the missing record
        EXPECT_EQ(P->IndexOfVirtualRecord(marks[size_t(from)]), from == 0 ? 0 : 2);
        EXPECT_EQ(P->IndexOfVirtualRecord(marks[1]), -1) << "after " << from;
    }
    EXPECT_EQ(P->IndexOfVirtualRecord(marks[2]), 1);
}

// A producer assigned from another takes its settings, definitions and handlers, and counts its
// data set with them; a definition kept by reference reads nil once the assignment lets it go.
TEST_F(SumListFixture, AssignedFromAnotherProducerTakesItsSettingsDefinitionsAndHandlers) {
    TOwned<TDBSumListProducer> Q = NewOwned<TDBSumListProducer>(nullptr);
    TDBSum* s = Q->SumCollection()->Add();
    s->SetFieldName(u"V"_S);
    Q->SumCollection()->Add()->SetGroupOperation(goCount);
    Q->SetExternalRecalc(true);
    Q->SetVirtualRecords(true);
    std::string heard;
    Q->SumListChanged = [&heard](TObject*) { heard += "c"; };
    Q->OnRecalcAll = [&heard](TObject*) { heard += "r"; };
    Q->OnAfterRecalcAll = [&heard](TObject*) { heard += "a"; };
    TDBSumRefVz kept;
    kept.Set(P->SumCollection()->Items(0));

    P->Assign(Q.get());
    EXPECT_EQ(kept.Get(), nullptr);
    EXPECT_TRUE(P->Active());
    EXPECT_EQ(P->DataSet(), nullptr);
    EXPECT_TRUE(P->ExternalRecalc());
    EXPECT_TRUE(P->VirtualRecords());
    ASSERT_EQ(P->SumCollection()->Count(), 2);
    EXPECT_EQ(P->SumCollection()->Items(0)->FieldName().toStdString(), "V");
    EXPECT_EQ(P->SumCollection()->Items(1)->GroupOperation(), goCount);
    EXPECT_NE(P->SumCollection()->Items(0), s);

    // Over the data set the handlers taken are the ones that hear of the count.
    Q->SetDataSet(D.get());
    Q->SetExternalRecalc(false);
    P->Assign(Q.get());
    EXPECT_FALSE(P->ExternalRecalc());
    EXPECT_EQ(P->DataSet(), D.get());
    EXPECT_EQ(Values(), "6.0000|4.0000");
    EXPECT_EQ(P->VirtualRecList()->Count(), 4);
    heard.clear();
    P->RecalcAll();
    for (const char c : {'r', 'a', 'c'}) EXPECT_NE(heard.find(c), std::string::npos) << c;
    // An inactive one leaves it inactive, its handlers given back to the data set.
    Q->SetActive(false);
    P->Assign(Q.get());
    EXPECT_FALSE(P->Active());
    EXPECT_EQ(Values(), "0.0000|0.0000");
    // Both freed in either order once they are apart.
    Q.reset();
    D->First();
    D->Edit();
    D->Post();
}

TEST_F(SumListFixture, DeactivatedProducerGivesBackTheHandlers) {
    int mine = 0;
    P->SetActive(false);
    EXPECT_FALSE(D->AfterPost.Assigned());
    D->AfterPost = [&](TDataSet*) { ++mine; };
    P->SetActive(true);
    D->Edit();
    D->Post();
    EXPECT_EQ(mine, 1);  // chained through the producer
    P->SetActive(false);
    D->Edit();
    D->Post();
    EXPECT_EQ(mine, 2);
    EXPECT_EQ(Values(), "0.0000|0.0000|0.0000|0.0000");
}

// A posted record that leaves the filter takes off exactly its old share, and one posted outside
// the filter adds nothing: the new share is noted before the post and added only when the record is
// still in the view (never the share of the record the cursor lands on). Over the in-memory table
// and over a data set without aggregates of its own; after every change the values are those a
// full recalculation gives.
struct SumListViewCase {
    const char* Name;
    const char16_t* Sort;  // the in-memory table only
    std::function<void(TDataSet*)> Change;
    const char* Expected;  // sum|avg|count|count of V; the view before: 20, 30, 40, 50
};

TEST(SumListOverAView, PostedRecordsAddTheirShareOnlyWhileInTheView) {
    auto Edit = [](int Id, const Variant& V) {
        return [Id, V](TDataSet* D) {
            ASSERT_TRUE(D->Locate(u"Id"_S, Id, {}));
            D->Edit();
            D->FieldByName(u"V"_S)->SetValue(V);
            D->Post();
        };
    };
    auto Append = [](const Variant& V) {
        return [V](TDataSet* D) {
            D->Append();
            D->FieldByName(u"Id"_S)->SetAsInteger(9);
            D->FieldByName(u"V"_S)->SetValue(V);
            D->Post();
        };
    };
    auto Insert = [](const Variant& V) {
        return [V](TDataSet* D) {
            D->First();
            D->Next();
            D->Insert();
            D->FieldByName(u"Id"_S)->SetAsInteger(9);
            D->FieldByName(u"V"_S)->SetValue(V);
            D->Post();
        };
    };
    const SumListViewCase Cases[] = {
        {"edit out", nullptr, Edit(2, 5.0), "120.0000|40.0000|3.0000|3.0000"},
        {"edit out to Null", nullptr, Edit(2, Null()), "120.0000|40.0000|3.0000|3.0000"},
        {"edit in", nullptr, Edit(3, 35.0), "145.0000|36.2500|4.0000|4.0000"},
        {"edit in, sorted to the end", u"V", Edit(2, 60.0), "180.0000|45.0000|4.0000|4.0000"},
        {"edit out of a sorted view", u"V DESC", Edit(5, 1.0), "90.0000|30.0000|3.0000|3.0000"},
        {"append out", nullptr, Append(1.0), "140.0000|35.0000|4.0000|4.0000"},
        {"append in", nullptr, Append(60.0), "200.0000|40.0000|5.0000|5.0000"},
        {"insert out", nullptr, Insert(2.0), "140.0000|35.0000|4.0000|4.0000"},
        {"insert in", u"V", Insert(16.0), "156.0000|31.2000|5.0000|5.0000"},
    };
    for (const bool Memory : {true, false})
        for (const SumListViewCase& C : Cases) {
            if (C.Sort && !Memory) continue;
            SCOPED_TRACE(std::string(C.Name) + (Memory ? ", in-memory table" : ", plain data set"));
            TOwned<TDataSet> D(Memory ? static_cast<TDataSet*>(New<TMemTableVz>(nullptr)) : New<TTestTableDataSet>(nullptr));
            D->FieldDefs()->Add(u"Id"_S, ftInteger);
            D->FieldDefs()->Add(u"V"_S, ftFloat);
            if (Memory) static_cast<TMemTableVz*>(D.get())->CreateDataSet();
            else static_cast<TTestTableDataSet*>(D.get())->CreateDataSet();
            for (int I = 1; I <= 5; ++I) D->AppendRecord({Variant(I), Variant(10.0 * I)});
            D->SetFilter(u"V > 15"_S);
            D->SetFiltered(true);
            if (C.Sort) static_cast<TMemTableVz*>(D.get())->SetSortOrder(String::fromUtf16(C.Sort));
            TOwned<TDBSumListProducer> P = NewOwned<TDBSumListProducer>(nullptr);
            for (auto [Op, Field] : {std::pair{goSum, u"V"}, {goAvg, u"V"}, {goCount, u""}, {goCount, u"V"}}) {
                TDBSum* S = P->SumCollection()->Add();
                S->SetGroupOperation(Op);
                S->SetFieldName(String::fromUtf16(Field));
            }
            P->SetDataSet(D.get());
            auto Values = [&] { return SumValues(P.get()); };
            ASSERT_EQ(Values(), "140.0000|35.0000|4.0000|4.0000");
            C.Change(D.get());
            EXPECT_EQ(Values(), C.Expected);
            P->RecalcAll();
            EXPECT_EQ(Values(), C.Expected);
        }
}

}  // namespace

namespace {

// A recount whose start handler reopens the data set (a query run again) counts the records once:
// the reopening counts them, the recount it interrupted adds nothing more.
TEST_F(SumListFixture, ARecountWhoseHandlerReopensTheDataSetCountsOnce) {
    EXPECT_EQ(Values(), "6.0000|3.0000|4.0000|2.0000");
    int reopened = 0, finished = 0;
    P->OnRecalcAll = [&](TObject*) {
        if (reopened++) return;
        D->Close();
        D->Open();
    };
    P->OnAfterRecalcAll = [&](TObject*) { ++finished; };
    P->RecalcAll();
    EXPECT_EQ(reopened, 2);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(Values(), "6.0000|3.0000|4.0000|2.0000");
    // The corrections go on from there.
    D->First();
    D->Edit();
    D->FieldByName(u"V"_S)->SetAsFloat(2.5);
    D->Post();
    EXPECT_EQ(Values(), "7.0000|3.5000|4.0000|2.0000");
}

// The data set freed under the producer: the next data set gets the handlers, and its edits and
// deletions correct the values as the first one's did.
TEST_F(SumListFixture, ADataSetFreedFirstLeavesTheProducerFreeForTheNext) {
    EXPECT_EQ(Values(), "6.0000|3.0000|4.0000|2.0000");
    D.reset();
    EXPECT_EQ(P->DataSet(), nullptr);
    TOwned<TTestTableDataSet> next = NewOwned<TTestTableDataSet>(nullptr);
    next->FieldDefs()->Add(u"Id"_S, ftInteger);
    next->FieldDefs()->Add(u"V"_S, ftFloat);
    next->CreateDataSet();
    for (int i = 1; i <= 3; ++i) next->AppendRecord({Variant(i), Variant(10.0)});
    P->SetDataSet(next.get());
    EXPECT_EQ(Values(), "30.0000|10.0000|3.0000|3.0000");
    next->First();
    next->Edit();
    next->FieldByName(u"V"_S)->SetAsFloat(40);
    next->Post();
    EXPECT_EQ(Values(), "60.0000|20.0000|3.0000|3.0000");
    next->Delete();
    EXPECT_EQ(Values(), "20.0000|10.0000|2.0000|2.0000");
    P->SetActive(false);
    EXPECT_FALSE(next->AfterPost.Assigned()) << "the handlers go back when the producer stops";
}

}  // namespace

namespace {

// Virtual records over data sets with record numbers of their own: the record number and count
// are the data set's, also after it was sorted anew or had records inserted.
TEST(SumListVirtualRecords, ADataSetWithItsOwnNumbersAnswersForItself) {
    struct TCase {
        const char* Name;
        bool Memory;
        std::function<void(TDataSet*)> Change;
    };
    const TCase cases[] = {
        {"in-memory table", true, [](TDataSet*) {}},
        {"in-memory table sorted anew", true,
         [](TDataSet* D) { static_cast<TMemTableVz*>(D)->SortByFields(u"Id DESC"_S); }},
        {"plain data set", false, [](TDataSet*) {}},
        {"plain data set with a record inserted", false,
         [](TDataSet* D) {
             D->First();
             D->Insert();
             D->FieldByName(u"Id"_S)->SetAsInteger(0);
             D->Post();
         }},
        {"plain data set with a record deleted", false,
         [](TDataSet* D) {
             D->First();
             D->Delete();
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwned<TDataSet> D(c.Memory ? static_cast<TDataSet*>(New<TMemTableVz>(nullptr)) : New<TTestTableDataSet>(nullptr));
        D->FieldDefs()->Add(u"Id"_S, ftInteger);
        D->FieldDefs()->Add(u"V"_S, ftFloat);
        if (c.Memory) static_cast<TMemTableVz*>(D.get())->CreateDataSet();
        else static_cast<TTestTableDataSet*>(D.get())->CreateDataSet();
        for (int I = 1; I <= 5; ++I) D->AppendRecord({Variant(I), Variant(10.0 * I)});
        TOwned<TDBSumListProducer> P = NewOwned<TDBSumListProducer>(nullptr);
        TDBSum* S = P->SumCollection()->Add();
        S->SetGroupOperation(goSum);
        S->SetFieldName(u"V"_S);
        P->SetDataSet(D.get());
        P->SetVirtualRecords(true);
        c.Change(D.get());
        EXPECT_EQ(P->RecordCount(), D->RecordCount());
        std::string numbers, expected;
        for (D->First(); !D->Eof(); D->Next()) {
            numbers += std::to_string(P->GetRecNo()) + " ";
            expected += std::to_string(D->RecNo()) + " ";
        }
        EXPECT_EQ(numbers, expected);
        // a number set goes to that record
        P->SetRecNo(2);
        EXPECT_EQ(D->RecNo(), 2);
    }
}

}  // namespace

namespace {

// The data set's own AfterScroll handler runs at each record of a count: one that changes the
// definitions there (a new one, another kind) has the values counted once, as a fresh count gives
// them; one that closes the data set ends the count with the values of no record.
TEST(SumListScrollHandlers, ACountsScrollHandlerThatChangesTheDefinitionsOrClosesTheDataSet) {
    const struct {
        const char* Name;
        std::function<void(SumListFixture&)> Change;
        const char* Expected;
    } cases[] = {
        {"a definition added", [](SumListFixture& F) { F.Add(goSum, u"Id"); }, "6.0000|3.0000|4.0000|2.0000|10.0000"},
        {"a kind switched",
         [](SumListFixture& F) { F.P->SumCollection()->Items(0)->SetGroupOperation(goAvg); },
         "3.0000|3.0000|4.0000|2.0000"},
        {"the data set closed", [](SumListFixture& F) { F.D->Close(); }, "0.0000|0.0000|0.0000|0.0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        struct TFresh : SumListFixture {
            void TestBody() override {}
        } F;
        int scrolls = 0;
        bool armed = false;
        F.P->SetActive(false);
        F.D->AfterScroll = [&](TDataSet*) {
            if (armed && ++scrolls == 2) c.Change(F);
        };
        F.P->SetActive(true);
        armed = true;
        EXPECT_NO_THROW(F.P->RecalcAll());
        EXPECT_GE(scrolls, 2);
        armed = false;
        EXPECT_EQ(F.Values(), c.Expected);
        EXPECT_FALSE(F.D->ControlsDisabled());
        if (F.D->Active()) {
            F.P->RecalcAll();
            EXPECT_EQ(F.Values(), c.Expected);
        }
    }
}

}  // namespace

namespace {

// The values counted again while a record is being edited (a footer's setting switched meanwhile):
// once the record is posted its change is in the values once, as a fresh count gives them. Over
// the in-memory table (which counts the stored record) and over a data set that is walked (the
// walk posts the record first).
TEST(SumListMidEdit, ACountWhileARecordIsEditedTakesItsChangeOnce) {
    for (const bool Memory : {true, false})
        for (const bool Switch : {false, true}) {
            SCOPED_TRACE(std::string(Memory ? "in-memory table" : "plain data set") + (Switch ? ", kind switched" : ", recount"));
            TOwned<TDataSet> D(Memory ? static_cast<TDataSet*>(New<TMemTableVz>(nullptr)) : New<TTestTableDataSet>(nullptr));
            D->FieldDefs()->Add(u"Id"_S, ftInteger);
            D->FieldDefs()->Add(u"V"_S, ftFloat);
            if (Memory) static_cast<TMemTableVz*>(D.get())->CreateDataSet();
            else static_cast<TTestTableDataSet*>(D.get())->CreateDataSet();
            for (int I = 1; I <= 4; ++I) D->AppendRecord({Variant(I), I == 4 ? Null() : Variant(10.0 * I)});
            TOwned<TDBSumListProducer> P = NewOwned<TDBSumListProducer>(nullptr);
            for (auto [Op, Field] : {std::pair{goSum, u"V"}, {goAvg, u"V"}, {goCount, u""}, {goCount, u"V"}}) {
                TDBSum* S = P->SumCollection()->Add();
                S->SetGroupOperation(Op);
                S->SetFieldName(String::fromUtf16(Field));
            }
            P->SetDataSet(D.get());
            ASSERT_EQ(SumValues(P.get()), "60.0000|20.0000|4.0000|3.0000");
            for (const int Id : {1, 4}) {  // a value changed, a Null given one
                ASSERT_TRUE(D->Locate(u"Id"_S, Id, {}));
                D->Edit();
                D->FieldByName(u"V"_S)->SetAsFloat(D->FieldByName(u"V"_S)->AsFloat() + 100);
                if (Switch) {
                    P->SumCollection()->Items(0)->SetGroupOperation(goAvg);
                    P->SumCollection()->Items(0)->SetGroupOperation(goSum);
                } else {
                    P->RecalcAll();
                }
                if (D->State() == dsEdit) D->Post();
                const std::string corrected = SumValues(P.get());
                P->RecalcAll();
                EXPECT_EQ(corrected, SumValues(P.get())) << Id;
            }
            EXPECT_EQ(SumValues(P.get()), "260.0000|65.0000|4.0000|4.0000");
        }
}

}  // namespace

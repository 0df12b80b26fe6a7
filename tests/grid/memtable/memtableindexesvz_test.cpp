#include "grid/memtable/memtableindexesvz.h"

#include "grid/core/valueutilsvz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace {

struct IndexFixture : ::testing::Test {
    TMemTableDataVz* Store = New<TMemTableDataVz>(nullptr);
    TMTDataStructVz* S = Store->DataStruct();
    TRecordsListVz* L = Store->RecordsList();
    IndexFixture() {
        S->BuildDataFieldForDef("Id", ftInteger, 0, 0);
        S->BuildDataFieldForDef("Name", ftString, 0, 20);
    }
    ~IndexFixture() override { Store->Free(); }

    TMemoryRecordVz* Make(const Variant& Id, const String& Name = String()) {
        TMemoryRecordVz* r = L->NewRecord();
        r->SetDataValue(0, dvvValueVz, Id);
        r->SetDataValue(1, dvvValueVz, Name);
        return r;
    }
    TMemoryRecordVz* Fetch(const Variant& Id, const String& Name = String()) {
        TMemoryRecordVz* r = Make(Id, Name);
        L->FetchRecord(r);
        return r;
    }
    TMTIndexVz* Index(const String& Fields, bool Unique = false) {
        TMTIndexVz* idx = L->Indexes()->Add();
        idx->SetFields(Fields);
        idx->SetUnical(Unique);
        idx->SetActive(true);
        return idx;
    }
    // (key, record position) of every entry in index order.
    static std::vector<std::pair<Variant, int>> Entries(const TMTIndexVz* Idx) {
        std::vector<std::pair<Variant, int>> e;
        for (int i = 0; i < Idx->Count(); ++i) e.emplace_back(Idx->Items(i)->Value, Idx->Items(i)->RecIndex);
        return e;
    }
    // The index answers what a fresh build over the list answers: sorted, one entry per
    // non-deleted record, each entry's key equal to its record's values.
    void ExpectInStep(const TMTIndexVz* Idx) {
        std::vector<int> seen(static_cast<size_t>(L->Count()), 0);
        int live = 0;
        for (int i = 0; i < L->Count(); ++i)
            if (L->Rec(i)->UpdateStatus() != usDeleted) ++live;
        ASSERT_EQ(Idx->Count(), live);
        for (int i = 0; i < Idx->Count(); ++i) {
            const TIndexItemVz* e = Idx->Items(i);
            ASSERT_GE(e->RecIndex, 0);
            ASSERT_LT(e->RecIndex, L->Count());
            ++seen[static_cast<size_t>(e->RecIndex)];
            EXPECT_TRUE(VarEqualsVz(e->Value, L->Rec(e->RecIndex)->GetDataValues(Idx->Fields(), dvvValueVz)))
                << "entry " << i;
            if (i > 0) {
                EXPECT_NE(CompareVarValuesVz(Idx->Items(i - 1)->Value, e->Value), vrGreaterThan) << "entry " << i;
            }
            // A search by an integer key (held apart with the record positions) names the entry's
            // record among those it visits.
            const TVarType t = e->Value.VType();
            if (t == varInteger || t == varInt64 || t == varSmallint) {
                bool named = false;
                Idx->ForEachMatchedRecIndex(e->Value, [&](int RecIndex) { named = named || RecIndex == e->RecIndex; });
                EXPECT_TRUE(named) << "entry " << i;
            }
        }
        for (int i = 0; i < L->Count(); ++i)
            if (L->Rec(i)->UpdateStatus() != usDeleted) {
                EXPECT_EQ(seen[static_cast<size_t>(i)], 1) << "record " << i;
            }
    }
    static String ErrorOf(const std::function<void()>& F) {
        try {
            F();
        } catch (const EDatabaseError& E) {
            return E.Message();
        }
        return String();
    }
};

// ---- building and lookups -----------------------------------------------------------------------

// A structure replaced while records are stored (fields moved, a key field turned to text, a field
// added before it): the index keys the same fields afterwards and follows later changes.
TEST_F(IndexFixture, ARestructureKeepsTheIndexOnItsFields) {
    Fetch(2, "b");
    Fetch(1, "a");
    Fetch(3, "c");
    TMTIndexVz* byId = Index("Id");
    TMTIndexVz* byName = Index("Name");
    TMTDataStructVz* copy = S->BeginRestructure();
    copy->GetDataField(1)->SetIndex(0);  // Name, Id: as many fields, in other places
    S->EndRestructure(copy, true);
    ASSERT_EQ(S->FieldIndex("Id"), 1);
    ExpectInStep(byId);
    ExpectInStep(byName);
    TMemoryRecordVz* r = L->Rec(1);  // Id 1
    r->Edit();
    r->SetDataValue(1, dvvValueVz, 7);
    r->Post();
    ExpectInStep(byId);
    ExpectInStep(byName);
    copy = S->BeginRestructure();
    copy->BuildDataFieldForDef("Extra", ftInteger, 0, 0)->SetIndex(0);  // Extra, Name, Id
    S->EndRestructure(copy, true);
    ASSERT_EQ(S->FieldIndex("Id"), 2);
    ExpectInStep(byId);
    ExpectInStep(byName);
    r->Edit();
    r->SetDataValue(2, dvvValueVz, 9);
    r->Post();
    ExpectInStep(byId);
    ExpectInStep(byName);
    int at = -1;
    ASSERT_TRUE(byId->FindRecordIndexByKey(Variant(9), at));
    EXPECT_EQ(at, 1);
    // Id becomes text: the keys are the texts now.
    copy = S->BeginRestructure();
    copy->ChangeFieldType("Id", TMTStringDataFieldVz::StaticClass());
    S->EndRestructure(copy, true);
    ExpectInStep(byId);
    ASSERT_TRUE(byId->FindRecordIndexByKey(Variant(u"9"_S), at));
    EXPECT_EQ(at, 1);
}

// A restructure of a store that no table shows: an index over a field removed goes with it, and
// the others key their records as the new structure holds them (a key field turned to text
// orders by text), so records come and go afterwards as before.
TEST_F(IndexFixture, ARestructureWithoutATableDropsIndexesOverGoneFieldsAndRekeysTheRest) {
    Fetch(9, "b");
    Fetch(10, "a");
    Fetch(2, "c");
    Index("Name");
    Index("Id;Name");
    TMTIndexVz* byId = Index("Id");
    TMTDataStructVz* copy = S->BeginRestructure();
    copy->ChangeFieldType("Id", TMTStringDataFieldVz::StaticClass());
    copy->RemoveField(copy->FindField("Name"));
    ASSERT_NO_THROW(S->EndRestructure(copy, true));
    ASSERT_EQ(L->Indexes()->Count(), 1);
    ASSERT_EQ(L->Indexes()->Items(0), byId);
    std::vector<int> order;
    for (const auto& e : Entries(byId)) order.push_back(e.second);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));  // "10", "2", "9"
    ExpectInStep(byId);
    TMemoryRecordVz* r = L->NewRecord();
    r->SetDataValue(0, dvvValueVz, u"1"_S);
    ASSERT_NO_THROW(L->FetchRecord(r));
    ExpectInStep(byId);
    int at = -1;
    ASSERT_TRUE(byId->FindRecordIndexByKey(Variant(u"10"_S), at));
    EXPECT_EQ(at, 1);
    L->DeleteRecord(0);
    ExpectInStep(byId);
}

TEST_F(IndexFixture, BuildsSortedEntriesWithNullFirstAndFindsKeys) {
    for (const Variant& v : {Variant(30), Variant(10), Null(), Variant(20), Variant(10)}) Fetch(v);
    TMTIndexVz* idx = Index("Id");
    ASSERT_EQ(idx->Count(), 5);
    EXPECT_TRUE(VarIsNull(idx->GetKeyValue(0)));
    EXPECT_EQ(idx->Items(0)->RecIndex, 2);
    EXPECT_EQ(idx->GetKeyValue(4).AsInteger(), 30);
    EXPECT_EQ(idx->Items(4)->RecIndex, 0);
    ExpectInStep(idx);

    struct Case {
        Variant Key;
        bool Found;
        int Pos;  // entry position, or insertion position when not found
    };
    for (const Case& c : {Case{20, true, 3}, Case{30, true, 4}, Case{25, false, 4}, Case{40, false, 5},
                          Case{5, false, 1}, Case{Null(), true, 0}}) {
        int pos = -1;
        EXPECT_EQ(idx->FindKeyValueIndex(c.Key, pos), c.Found) << VarToStr(c.Key).toStdString();
        EXPECT_EQ(pos, c.Pos) << VarToStr(c.Key).toStdString();
    }
    int rec = -1;
    ASSERT_TRUE(idx->FindRecordIndexByKey(20, rec));
    EXPECT_EQ(rec, 3);
    int pos = -1;
    ASSERT_TRUE(idx->FindKeyValueIndex(10, pos));
    EXPECT_EQ(idx->GetKeyValue(pos).AsInteger(), 10);
}

TEST_F(IndexFixture, SeveralFieldsMakeArrayKeysComparedElementByElement) {
    Fetch(2, "b");
    Fetch(1, "z");
    Fetch(2, "a");
    TMTIndexVz* idx = Index("Id;Name");
    std::vector<int> order;
    for (const auto& e : Entries(idx)) order.push_back(e.second);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
    Variant key = VarArrayCreate({0, 1}, varVariant);
    key.PutElement(0, 2);
    key.PutElement(1, u"b"_S);
    int rec = -1;
    ASSERT_TRUE(idx->FindRecordIndexByKey(key, rec));
    EXPECT_EQ(rec, 0);
}

TEST_F(IndexFixture, FillMatchedListsReturnEveryRecordWithTheKey) {
    for (int v : {7, 3, 7, 9, 7, 1}) Fetch(v);
    TMTIndexVz* idx = Index("Id");
    auto recs = NewOwned<TList>();
    idx->FillMatchedRecsList(7, recs.get());
    std::vector<int> got;
    for (int i = 0; i < recs->Count(); ++i) got.push_back(static_cast<TMemoryRecordVz*>(recs->Items(i))->Index());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{0, 2, 4}));
    auto keys = NewOwned<TList>();
    idx->FillMatchedKeyList(8, keys.get());
    EXPECT_EQ(keys->Count(), 0);
    idx->FillMatchedKeyList(1, keys.get());
    ASSERT_EQ(keys->Count(), 1);
    EXPECT_EQ(static_cast<TIndexItemVz*>(keys->Items(0))->RecIndex, 5);
}

TEST_F(IndexFixture, IncomparableLookupKeyRaises) {
    Fetch(1);
    Fetch(2);
    TMTIndexVz* idx = Index("Id");
    // An array key against the scalar keys of a one-field index cannot be ordered.
    Variant arr = VarArrayCreate({0, 1}, varVariant);
    arr.PutElement(0, 1);
    arr.PutElement(1, 2);
    int pos = 0;
    try {
        idx->FindKeyValueIndex(arr, pos);
        FAIL() << "no error";
    } catch (const EDatabaseError&) {
        FAIL() << "plain exception expected";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"TMTIndexVz.FindKeyValueIndex: values is not comparable."_S);
    }
    EXPECT_THROW(idx->FindRecordIndexByKey(arr, pos), Exception);
}

TEST_F(IndexFixture, InactiveOrFieldlessIndexHasNoEntriesAndFollowsNothing) {
    Fetch(1);
    TMTIndexVz* idx = L->Indexes()->Add();
    idx->SetFields("Id");
    EXPECT_EQ(idx->Count(), 0);
    Fetch(2);
    EXPECT_EQ(idx->Count(), 0);
    idx->SetActive(true);
    EXPECT_EQ(idx->Count(), 2);
    idx->SetFields(String());
    EXPECT_EQ(idx->Count(), 0);
    idx->SetFields("Name");
    EXPECT_EQ(idx->Count(), 2);
    idx->SetActive(false);
    EXPECT_EQ(idx->Count(), 0);
}

TEST_F(IndexFixture, GetIndexForFieldsIgnoresAsciiCaseButNotOrder) {
    TMTIndexVz* ab = L->Indexes()->Add();
    ab->SetFields("Id;Name");
    TMTIndexVz* n = L->Indexes()->Add();
    n->SetFields("Name");
    EXPECT_EQ(L->Indexes()->GetIndexForFields("id;name"), ab);
    EXPECT_EQ(L->Indexes()->GetIndexForFields("NAME"), n);
    EXPECT_EQ(L->Indexes()->GetIndexForFields("Name;Id"), nullptr);
    EXPECT_EQ(L->Indexes()->GetIndexForFields("Id"), nullptr);
    EXPECT_EQ(L->Indexes()->GetIndexForFields("Id;Name "), nullptr);
}

// By columns the names count only for the columns they find: in the order given, whatever their
// case, and a name the structure lacks finds none.
TEST_F(IndexFixture, GetIndexForColumnsMatchesTheColumnsTheNamesFind) {
    TMTIndexVz* lost = L->Indexes()->Add();
    lost->SetFields("Gone");
    TMTIndexVz* nameId = L->Indexes()->Add();
    nameId->SetFields("name; ID");
    TMTIndexVz* id = L->Indexes()->Add();
    id->SetFields("ID");
    const std::vector<std::pair<TIntArrayVz, TMTIndexVz*>> cases = {
        {{0}, id}, {{1, 0}, nameId}, {{0, 1}, nullptr}, {{1}, nullptr}, {{-1}, nullptr}, {{2}, nullptr}, {{}, nullptr},
    };
    for (const auto& [columns, want] : cases) EXPECT_EQ(L->Indexes()->GetIndexForColumns(columns), want) << columns.size();
    EXPECT_EQ(lost->Columns(S), TIntArrayVz{-1});
    EXPECT_EQ(nameId->Columns(S), (TIntArrayVz{1, 0}));
}

// ---- uniqueness ---------------------------------------------------------------------------------

TEST_F(IndexFixture, UniqueIndexOverDuplicatesFailsToActivateAndNamesTheKey) {
    for (int v : {1, 2, 2}) Fetch(v);
    TMTIndexVz* idx = L->Indexes()->Add();
    idx->SetFields("Id");
    idx->SetUnical(true);
    EXPECT_EQ(ErrorOf([&] { idx->SetActive(true); }),
              u"Unique key violation \r\n FieldNames: Id\r\n Value: \"2\""_S);
    EXPECT_FALSE(idx->Active());
    EXPECT_EQ(idx->Count(), 0);
    // Adding now is not refused: the failed index follows nothing.
    EXPECT_NO_THROW(Fetch(1));
}

// A bulk fetch that brings a unique key twice: the unique index's rebuild at the end of the
// update raises, and the indexes after it are rebuilt all the same.
// A setting changed on an active index whose rebuild fails (keys that break uniqueness, a field the
// structure lacks) is refused and leaves the index as it was: its setting, its entries, and a
// plain index still taking repeated keys.
TEST_F(IndexFixture, ASettingWhoseRebuildFailsLeavesTheIndexAsItWas) {
    const struct {
        const char* Name;
        std::function<void(TMTIndexVz*)> Change;
    } cases[] = {
        {"made unique", [](TMTIndexVz* I) { I->SetUnical(true); }},
        {"made primary", [](TMTIndexVz* I) { I->SetPrimary(true); }},
        {"set to a field the structure lacks", [](TMTIndexVz* I) { I->SetFields(u"Nope"_S); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        L->Indexes()->Clear();
        L->Clear();
        for (int v : {2, 1, 2}) Fetch(v, u"n"_S + String::number(v));
        TMTIndexVz* idx = Index(u"Id"_S);
        EXPECT_THROW(c.Change(idx), Exception);
        EXPECT_TRUE(idx->Active());
        EXPECT_EQ(idx->Fields(), u"Id"_S);
        EXPECT_FALSE(idx->Unical());
        EXPECT_FALSE(idx->Primary());
        ExpectInStep(idx);
        int at = -1;
        EXPECT_TRUE(idx->FindRecordIndexByKey(Variant(1), at));
        EXPECT_EQ(at, 1);
        EXPECT_NO_THROW(Fetch(1));
        ExpectInStep(idx);
    }
}

TEST_F(IndexFixture, AUniqueRebuildFailingLeavesTheOtherIndexesInStep) {
    Fetch(1, "a");
    Fetch(2, "b");
    TMTIndexVz* ids = Index("Id", true);
    TMTIndexVz* names = Index("Name");
    L->BeginUpdate();
    Fetch(3, "c");
    Fetch(1, "again");
    EXPECT_THROW(L->EndUpdate(), EDatabaseError);
    ASSERT_EQ(L->Count(), 4);
    ExpectInStep(names);
    int at = -1;
    EXPECT_TRUE(names->FindRecordIndexByKey(Variant(u"again"_S), at));
    EXPECT_EQ(at, 3);
    EXPECT_EQ(ids->Count(), 4);  // built and sorted, the duplicate with it
}

TEST_F(IndexFixture, UniqueIndexAllowsRepeatedNullKeysAndNamesArrayKeys) {
    Fetch(1, "x");
    Fetch(Null(), "y");
    Fetch(Null(), "z");
    TMTIndexVz* idx = Index("Id", true);
    EXPECT_TRUE(idx->Active());
    EXPECT_EQ(idx->Count(), 3);
    // Another Null key is accepted on add as on a rebuild.
    EXPECT_NO_THROW(Fetch(Null(), "w"));
    ExpectInStep(idx);

    idx->SetActive(false);
    TMTIndexVz* pair = L->Indexes()->Add();
    pair->SetFields("Name;Id");
    pair->SetPrimary(true);
    pair->SetActive(true);
    TMemoryRecordVz* dup = Make(1, "x");
    EXPECT_EQ(ErrorOf([&] { L->FetchRecord(dup); }),
              u"Unique key violation \r\n FieldNames: Name;Id\r\n Value: \"[x, 1]\""_S);
    EXPECT_FALSE(dup->Attached());
    dup->Free();
}

TEST_F(IndexFixture, AddingAnExistingKeyIsRefusedBeforeTheRecordIsAttached) {
    Fetch(10);
    Fetch(20);
    TMTIndexVz* idx = Index("Id", true);
    TMemoryRecordVz* dup = Make(20);
    EXPECT_EQ(ErrorOf([&] { L->InsertRecord(0, dup); }), u"Unique key violation \r\n FieldNames: Id\r\n Value: \"20\""_S);
    EXPECT_FALSE(dup->Attached());
    EXPECT_EQ(L->Count(), 2);
    ExpectInStep(idx);
    dup->SetDataValue(0, dvvValueVz, 15);
    L->InsertRecord(0, dup);
    // The new entry sits between 10 and 20; the records after it moved one place on.
    EXPECT_EQ(Entries(idx), (std::vector<std::pair<Variant, int>>{{10, 1}, {15, 0}, {20, 2}}));
    ExpectInStep(idx);
}

TEST_F(IndexFixture, ChangingToAnExistingKeyIsRefusedAndTheRecordStaysInEdit) {
    Fetch(1);
    TMemoryRecordVz* r = Fetch(2);
    TMTIndexVz* idx = Index("Id", true);
    r->Edit();
    r->SetDataValue(0, dvvValueVz, 1);
    EXPECT_EQ(ErrorOf([&] { r->Post(); }), u"Unique key violation \r\n FieldNames: Id\r\n Value: \"1\""_S);
    EXPECT_EQ(r->EditState(), resEditVz);
    r->Cancel();
    ExpectInStep(idx);
    // Posting an edit that keeps the key is no violation.
    r->Edit();
    r->SetDataValue(1, dvvValueVz, u"n"_S);
    EXPECT_NO_THROW(r->Post());
    ExpectInStep(idx);
}

// ---- following the record list ------------------------------------------------------------------

// The store's field calculation failing for a record that was just posted or added: the error
// reaches the caller, the change stays made, and the index keys the record as it now is.
TEST_F(IndexFixture, ACalculationFailingAfterAChangeLeavesTheIndexInStep) {
    S->BuildDataFieldForDef("Twice", ftInteger, 0, 0)->SetCalculated(true);
    Store->SetOnFieldCalculation([](TMemoryRecordVz* Rec, std::vector<Variant>& Values) {
        const int id = Rec->Value(0).AsInteger();
        if (id >= 100) throw Exception(u"no calculation for "_S + String::number(id));
        Values[2] = Variant(id * 2);
    });
    for (int v : {30, 10, 20}) Fetch(v);
    TMTIndexVz* idx = Index("Id", true);
    TMemoryRecordVz* r = L->Rec(1);
    r->Edit();
    r->SetDataValue(0, dvvValueVz, 150);
    EXPECT_THROW(r->Post(), Exception);
    EXPECT_EQ(r->Value(0), Variant(150));
    ExpectInStep(idx);
    int at = -1;
    EXPECT_TRUE(idx->FindRecordIndexByKey(Variant(150), at));
    EXPECT_EQ(at, 1);
    EXPECT_FALSE(idx->FindRecordIndexByKey(Variant(10), at));
    EXPECT_THROW(L->AddRecord(Make(120)), Exception);
    ASSERT_EQ(L->Count(), 4);
    ExpectInStep(idx);
    EXPECT_TRUE(idx->FindRecordIndexByKey(Variant(120), at));
    EXPECT_EQ(at, 3);
    // Fetched in one update: the calculation at its end fails, the index holds the new record.
    L->BeginUpdate();
    Fetch(5);
    EXPECT_THROW(L->EndUpdate(), Exception);
    ASSERT_EQ(L->Count(), 5);
    ExpectInStep(idx);
    EXPECT_TRUE(idx->FindRecordIndexByKey(Variant(5), at));
    EXPECT_EQ(at, 4);
}

TEST_F(IndexFixture, EditsInsertsDeletesAndMovesKeepTheIndexInStep) {
    for (int v : {50, 10, 40, 20, 30}) Fetch(v);
    TMTIndexVz* idx = Index("Id");
    TMTIndexVz* byName = Index("Name");

    TMemoryRecordVz* r = L->Rec(1);
    r->Edit();
    r->SetDataValue(0, dvvValueVz, 45);
    r->Post();
    ExpectInStep(idx);
    EXPECT_EQ(idx->Items(3)->RecIndex, 1);

    L->SetValue(4, 0, Variant(5));
    ExpectInStep(idx);
    EXPECT_EQ(idx->Items(0)->RecIndex, 4);

    L->InsertRecord(2, Make(25));
    ExpectInStep(idx);
    L->AddRecord(Make(60));
    ExpectInStep(idx);

    L->DeleteRecord(0);
    ExpectInStep(idx);
    L->DeleteRecord(L->Count() - 1);
    ExpectInStep(idx);

    L->Move(0, 3);
    ExpectInStep(idx);
    L->Move(3, 1);
    ExpectInStep(idx);

    L->PersistDeleteRecords({{0, 1}});
    ExpectInStep(idx);
    ExpectInStep(byName);
    L->Clear();
    EXPECT_EQ(idx->Count(), 0);
}

// Integer keys are searched as numbers; a Null key among them, or a search value of another
// kind, falls back to the general comparison. Either way every search answers as a walk over the
// entries does, through inserts, edits, moves and deletes with repeated keys.
TEST_F(IndexFixture, IntegerKeysAnswerAsTheGeneralComparisonThroughEveryChange) {
    unsigned seed = 17;
    auto next = [&seed](unsigned Mod) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % Mod);
    };
    for (int i = 0; i < 40; ++i) Fetch(next(30));
    TMTIndexVz* idx = Index("Id");
    auto expectSearches = [&](int Step) {
        ExpectInStep(idx);
        for (const Variant& key : {Variant(-1), Variant(0), Variant(7), Variant(29), Variant(31), Variant(7LL),
                                   Variant(static_cast<short>(12)), Variant(12.0), Variant(12.5)}) {
            int want = 0;
            for (int i = 0; i < idx->Count(); ++i)
                if (VarEqualsVz(idx->Items(i)->Value, key)) ++want;
            int pos = -1;
            const bool found = idx->FindKeyValueIndex(key, pos);
            EXPECT_EQ(found, want > 0) << "step " << Step << " key " << VarToStr(key).toStdString();
            if (found) {
                EXPECT_TRUE(VarEqualsVz(idx->Items(pos)->Value, key)) << "step " << Step;
            } else if (pos < idx->Count()) {
                EXPECT_EQ(CompareVarValuesVz(idx->Items(pos)->Value, key), vrGreaterThan) << "step " << Step;
            }
            auto matched = NewOwned<TList>();
            idx->FillMatchedRecsList(key, matched.get());
            EXPECT_EQ(matched->Count(), want) << "step " << Step;
        }
    };
    expectSearches(0);
    for (int step = 1; step <= 120; ++step) {
        switch (next(5)) {
        case 0: L->InsertRecord(next(static_cast<unsigned>(L->Count()) + 1), Make(next(30))); break;
        case 1:
            if (L->Count() > 5) L->DeleteRecord(next(static_cast<unsigned>(L->Count())));
            break;
        case 2: L->SetValue(next(static_cast<unsigned>(L->Count())), 0, Variant(next(30))); break;
        case 3: L->Move(next(static_cast<unsigned>(L->Count())), next(static_cast<unsigned>(L->Count()))); break;
        default:
            // Now and then a Null key: the numbers are set aside until the next rebuild.
            L->SetValue(next(static_cast<unsigned>(L->Count())), 0, step % 20 == 0 ? Null() : Variant(next(30)));
            if (step % 30 == 0) idx->RebuildIndex();
            break;
        }
        expectSearches(step);
    }
}

TEST_F(IndexFixture, DuplicateKeysChangeAndDeleteTheRecordsOwnEntry) {
    for (int v : {7, 7, 7}) Fetch(v);
    TMTIndexVz* idx = Index("Id");
    TMemoryRecordVz* r = L->Rec(2);
    r->Edit();
    r->SetDataValue(0, dvvValueVz, 8);
    r->Post();
    ExpectInStep(idx);
    L->DeleteRecord(0);
    ExpectInStep(idx);
    L->DeleteRecord(0);
    ExpectInStep(idx);
    ASSERT_EQ(idx->Count(), 1);
    EXPECT_EQ(idx->GetKeyValue(0).AsInteger(), 8);
}

TEST_F(IndexFixture, BulkChangesRebuildAndUpdateBracketDefersToItsEnd) {
    for (int v : {3, 1, 2}) Fetch(v);
    TMTIndexVz* idx = Index("Id");
    L->BeginUpdate();
    L->AddRecord(Make(0));
    L->SetValue(0, 0, Variant(9));
    EXPECT_EQ(idx->Count(), 3);
    L->EndUpdate();
    ExpectInStep(idx);
    L->SortData(nullptr, TCompareRecords([](TMemoryRecordVz* A, TMemoryRecordVz* B, TObject*) {
        return A->GetDataValue(0, dvvValueVz).AsInteger() - B->GetDataValue(0, dvvValueVz).AsInteger();
    }));
    ExpectInStep(idx);
    EXPECT_EQ(idx->Items(0)->RecIndex, 0);
    // A unique violation that arises inside a bracket is reported when the bracket ends.
    Index("Id", true);
    L->BeginUpdate();
    L->AddRecord(Make(1));
    EXPECT_THROW(L->EndUpdate(), EDatabaseError);
}

TEST_F(IndexFixture, RefreshEditWithoutChangingNoticeStillRekeysTheEntry) {
    Fetch(1);
    TMemoryRecordVz* r = Fetch(2);
    TMTIndexVz* idx = Index("Id");
    r->EditForRefresh();
    r->SetDataValue(0, dvvValueVz, 0);
    r->Post();
    ExpectInStep(idx);
    EXPECT_EQ(idx->Items(0)->RecIndex, 1);
}

// ---- cached updates -----------------------------------------------------------------------------

TEST_F(IndexFixture, RecordsFlaggedDeletedHaveNoEntryUntilReverted) {
    for (int v : {1, 2, 3}) Fetch(v);
    TMTIndexVz* idx = Index("Id", true);
    L->SetCachedUpdates(true);
    L->DeleteRecord(1);
    ASSERT_EQ(L->Count(), 3);
    ExpectInStep(idx);
    int pos = 0;
    EXPECT_FALSE(idx->FindKeyValueIndex(2, pos));
    // A rebuild answers the same as before it.
    L->Indexes()->UpdateIndexes();
    ExpectInStep(idx);
    EXPECT_FALSE(idx->FindKeyValueIndex(2, pos));
    // A value written into the flagged record does not bring its entry back.
    L->SetValue(1, 1, Variant(u"x"_S));
    ExpectInStep(idx);

    L->RevertRecord(1);
    ExpectInStep(idx);
    EXPECT_TRUE(idx->FindKeyValueIndex(2, pos));
}

TEST_F(IndexFixture, RevertingADeletedRecordWhoseKeyWasTakenIsRefused) {
    Fetch(1);
    Fetch(2);
    TMTIndexVz* idx = Index("Id", true);
    L->SetCachedUpdates(true);
    L->DeleteRecord(1);
    L->AddRecord(Make(2));
    ExpectInStep(idx);
    EXPECT_THROW(L->RevertRecord(1), EDatabaseError);
    EXPECT_EQ(L->Rec(1)->UpdateStatus(), usDeleted);
    ExpectInStep(idx);
}

// The key an edited record had is taken by another record meanwhile: reverting the edit, or
// setting that key in place, is refused as a post of it would be, and the record keeps its values.
TEST_F(IndexFixture, RevertingOrSettingAKeyAnotherRecordTookIsRefused) {
    Fetch(1);
    Fetch(2);
    TMTIndexVz* idx = Index("Id", true);
    L->SetCachedUpdates(true);
    auto post = [&](int At, int Key) {
        TMemoryRecordVz* r = L->Rec(At);
        r->Edit();
        r->SetDataValue(0, dvvValueVz, Key);
        r->Post();
    };
    post(0, 10);
    post(1, 1);
    EXPECT_EQ(ErrorOf([&] { L->RevertRecord(0); }), u"Unique key violation \r\n FieldNames: Id\r\n Value: \"1\""_S);
    EXPECT_EQ(L->Rec(0)->Value(0), Variant(10));
    EXPECT_EQ(L->Rec(0)->UpdateStatus(), usModified);
    EXPECT_EQ(L->Rec(0)->GetDataValue(0, dvvOldValueVz), Variant(1));
    ExpectInStep(idx);
    EXPECT_THROW(L->SetValue(0, 0, Variant(1)), EDatabaseError);
    EXPECT_EQ(L->Rec(0)->Value(0), Variant(10));
    EXPECT_EQ(L->Rec(0)->EditState(), resBrowseVz);
    ExpectInStep(idx);
    // In the order that frees each key first, both go back.
    L->RevertRecord(1);
    L->RevertRecord(0);
    EXPECT_EQ(L->Rec(0)->Value(0), Variant(1));
    EXPECT_EQ(L->Rec(1)->Value(0), Variant(2));
    ExpectInStep(idx);
    L->SetValue(0, 0, Variant(5));
    ExpectInStep(idx);
}

TEST_F(IndexFixture, MergingADeletedRecordKeepsTheEntryOfAnotherWithTheSameKey) {
    Fetch(5);
    Fetch(5);
    Fetch(6);
    TMTIndexVz* idx = Index("Id");
    L->SetCachedUpdates(true);
    L->DeleteRecord(0);
    L->Rec(0)->MergeChanges();
    ASSERT_EQ(L->Count(), 2);
    ExpectInStep(idx);
    int rec = -1;
    ASSERT_TRUE(idx->FindRecordIndexByKey(5, rec));
    EXPECT_EQ(rec, 0);
}

TEST_F(IndexFixture, IndexMadeApartFollowsWhatItIsHanded) {
    for (int v : {2, 1}) Fetch(v);
    TMTIndexVz* idx = TMTIndexVz::CreateApart(L);
    EXPECT_EQ(idx->RecordsList(), L);
    EXPECT_EQ(L->Indexes()->Count(), 0);
    idx->SetFields("Id");
    idx->SetActive(true);
    ExpectInStep(idx);
    TMemoryRecordVz* r = Make(0);
    idx->Notify(r, 2, rlnRecAddingVz);
    L->AddRecord(r);
    idx->Notify(r, 2, rlnRecAddedVz);
    ExpectInStep(idx);
    idx->Free();
}

}  // namespace

namespace {

// The search over integer keys guesses a place from the keys' spread before it searches: whatever
// the keys (without gaps, with gaps, repeated, negative, spread over the whole range), a key
// visits exactly the records that hold it.
TEST_F(IndexFixture, IntegerSearchVisitsExactlyTheRecordsOfTheKey) {
    std::vector<std::vector<int>> sets = {
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
        {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 1, 1, 10},
        {0, 5, 6, 7, 100, 101, 5000, 5001},
        {-40, -3, -2, -1, 0, 1, 2, 900},
        {INT32_MIN, -1, 0, 1, INT32_MAX, INT32_MAX},
        {7, 7, 7, 7},
        {42},
    };
    for (size_t s = 0; s < sets.size(); ++s) {
        L->Clear();
        for (int k : sets[s]) Fetch(k);
        TMTIndexVz* idx = Index("Id");
        std::vector<Int64> probes = {INT64_MIN, INT64_MAX, static_cast<Int64>(INT32_MIN) - 1, -41, -4, 0, 1, 3, 4, 6, 8, 11, 99, 102, 4999, 5002};
        for (int k : sets[s]) probes.push_back(k);
        for (Int64 key : probes) {
            std::vector<int> want, got;
            for (int i = 0; i < L->Count(); ++i)
                if (L->Rec(i)->Value(0).AsInt64() == key) want.push_back(i);
            idx->ForEachMatchedRecIndex(Variant(static_cast<long long>(key)), [&](int RecIndex) { got.push_back(RecIndex); });
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << "set " << s << " key " << key;
        }
        idx->Collection()->Delete(idx->Index());
    }
}

}  // namespace

namespace {

// Exact lookups over unique integer keys go through a table the index keeps beside its sorted
// entries (an array by key while the keys lie close, a hash otherwise). Every lookup, of keys
// held, keys gone and keys never held, must answer as a walk over the records does, through
// inserts, edits, deletes, moves, cached deletes and their reverts, a key held twice for a while,
// a Null key, and rebuilds, for keys a few apart and keys far apart.
struct UniqueLookupFixture : IndexFixture, ::testing::WithParamInterface<unsigned> {};

TEST_P(UniqueLookupFixture, ExactLookupsOfUniqueKeysStayRightThroughEveryChange) {
    const unsigned spread = GetParam();
    unsigned seed = 5;
    auto next = [&seed](unsigned Mod) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % Mod);
    };
    int fresh = 1000;
    for (int i = 0; i < 60; ++i) Fetch(fresh += 1 + next(spread));
    TMTIndexVz* idx = Index("Id");
    TMTIndexVz* byName = Index("Name");
    int probe = -1;
    idx->FindRecordIndexByKey(Variant(1), probe);
    EXPECT_EQ(idx->UniqueKeysDense(), spread < 8);
    auto expectLookups = [&](int Step) {
        std::vector<Int64> probes = {0, 999, 1000, 1001, static_cast<Int64>(fresh) + 1, INT64_MIN, INT64_MAX};
        for (int i = 0; i < L->Count(); ++i) {
            const Variant v = L->Rec(i)->Value(0);
            if (!VarIsNull(v)) probes.push_back(v.AsInt64());
        }
        for (int k = 1000; k <= fresh; k += 3) probes.push_back(k);  // many of them gone by now
        for (Int64 key : probes) {
            std::vector<int> want, got;
            for (int i = 0; i < L->Count(); ++i) {
                const Variant v = L->Rec(i)->Value(0);
                if (L->Rec(i)->UpdateStatus() != usDeleted && !VarIsNull(v) && v.AsInt64() == key) want.push_back(i);
            }
            const Variant lookup(static_cast<long long>(key));
            idx->ForEachMatchedRecIndex(lookup, [&](int RecIndex) { got.push_back(RecIndex); });
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, want) << "step " << Step << " key " << key;
            int rec = -1;
            const bool found = idx->FindRecordIndexByKey(lookup, rec);
            ASSERT_EQ(found, !want.empty()) << "step " << Step << " key " << key;
            if (found) {
                EXPECT_NE(std::find(want.begin(), want.end(), rec), want.end()) << "step " << Step << " key " << key;
            }
        }
    };
    auto randomChange = [&] {
        const unsigned n = static_cast<unsigned>(L->Count());
        switch (next(6)) {
        case 0: L->InsertRecord(next(n + 1), Make(fresh += 1 + next(3))); break;
        case 1: L->AddRecord(Make(fresh += 1)); break;
        case 2:
            if (n > 10) L->DeleteRecord(next(n));
            break;
        case 3: {
            // An edit through the record (changing, then changed) to a key not held.
            TMemoryRecordVz* r = L->Rec(next(n));
            r->Edit();
            r->SetDataValue(0, dvvValueVz, Variant(fresh += 1));
            r->Post();
            break;
        }
        case 4: L->SetValue(next(n), 0, Variant(fresh += 2)); break;
        default: L->Move(next(n), next(n)); break;
        }
    };
    expectLookups(0);
    for (int step = 1; step <= 150; ++step) {
        randomChange();
        expectLookups(step);
        if (step % 50 == 0) {
            idx->RebuildIndex();
            expectLookups(step);
        }
    }
    ExpectInStep(idx);
    ExpectInStep(byName);

    // A key held twice: both records are named, and the one left after a delete.
    const int twin = L->Rec(3)->Value(0).AsInteger();
    L->SetValue(7, 0, Variant(twin));
    expectLookups(1000);
    L->DeleteRecord(7);
    expectLookups(1001);
    for (int step = 1002; step < 1020; ++step) {
        randomChange();
        expectLookups(step);
    }
    // Unique again after a rebuild, and a Null key among the integers for a while.
    idx->RebuildIndex();
    expectLookups(1100);
    L->SetValue(2, 0, Null());
    expectLookups(1101);
    L->SetValue(2, 0, Variant(fresh += 1));
    idx->RebuildIndex();
    expectLookups(1102);
    for (int step = 1103; step < 1120; ++step) {
        randomChange();
        expectLookups(step);
    }

    // Cached deletes drop the key until the record is reverted.
    L->SetCachedUpdates(true);
    const int gone = L->Rec(5)->Value(0).AsInteger();
    L->DeleteRecord(5);
    expectLookups(1200);
    int rec = -1;
    EXPECT_FALSE(idx->FindRecordIndexByKey(Variant(gone), rec));
    L->RevertRecord(5);
    expectLookups(1201);
    ASSERT_TRUE(idx->FindRecordIndexByKey(Variant(gone), rec));
    EXPECT_EQ(rec, 5);
    ExpectInStep(idx);
}

INSTANTIATE_TEST_SUITE_P(Spreads, UniqueLookupFixture, ::testing::Values(5u, 200u));

// The array of close keys follows keys that come below and above it and gives way to a hash when a
// key comes too far out; keys at the ends of the Int64 range stay apart from their neighbours.
TEST(UniqueKeyTable, ArrayWidensAndGivesWayToAHashAsKeysSpread) {
    TMemTableDataVz* store = New<TMemTableDataVz>(nullptr);
    store->DataStruct()->BuildDataFieldForDef("Id", ftLargeint, 0, 0);
    TRecordsListVz* list = store->RecordsList();
    auto add = [&](Int64 Key) {
        TMemoryRecordVz* r = list->NewRecord();
        r->SetDataValue(0, dvvValueVz, Variant(static_cast<long long>(Key)));
        list->FetchRecord(r);
    };
    auto expectLookups = [&](TMTIndexVz* Idx, const std::vector<Int64>& Extra, const std::string& When) {
        std::vector<Int64> probes = Extra;
        for (int i = 0; i < list->Count(); ++i) {
            const Int64 k = list->Rec(i)->Value(0).AsInt64();
            for (Int64 d : {-1, 0, 1})
                if ((d < 0 && k > INT64_MIN) || d == 0 || (d > 0 && k < INT64_MAX)) probes.push_back(k + d);
        }
        for (Int64 key : probes) {
            int want = -1;
            for (int i = 0; i < list->Count(); ++i)
                if (list->Rec(i)->Value(0).AsInt64() == key) want = i;
            int rec = -1;
            ASSERT_TRUE(Idx->FindUniqueIntKey(key, rec)) << When;
            ASSERT_EQ(rec, want) << When << ", key " << key;
        }
    };
    struct Step {
        const char* What;
        std::vector<Int64> Keys;  // added in turn
        bool Dense;               // the table after them
    };
    const std::vector<Step> steps = {
        {"numbered rows", {}, true},
        {"above", {51, 52, 60, 75}, true},
        {"below", {0, -3, -20}, true},
        {"far above", {1000000000000LL}, false},
        {"after it, close again", {76, 77}, false},
    };
    for (int i = 1; i <= 50; ++i) add(i);
    TMTIndexVz* idx = store->RecordsList()->Indexes()->Add();
    idx->SetFields("Id");
    idx->SetActive(true);
    for (const Step& s : steps) {
        for (Int64 k : s.Keys) add(k);
        expectLookups(idx, {INT64_MIN, INT64_MAX, 0, 1000}, s.What);
        EXPECT_EQ(idx->UniqueKeysDense(), s.Dense) << s.What;
    }
    // Deleted keys are gone from either table; a rebuild makes the array again when it fits.
    list->DeleteRecord(list->Count() - 1);
    list->DeleteRecord(3);
    expectLookups(idx, {4, 77}, "deleted");
    for (int i = 0; i < list->Count(); ++i)
        if (list->Rec(i)->Value(0).AsInt64() > 1000) list->DeleteRecord(i);
    idx->RebuildIndex();
    expectLookups(idx, {1000000000000LL}, "rebuilt");
    EXPECT_TRUE(idx->UniqueKeysDense());

    // The ends of the range: a few keys next to each, apart from each other.
    list->Clear();
    idx->RebuildIndex();
    for (Int64 k : {INT64_MAX, INT64_MAX - 2, INT64_MAX - 1}) add(k);
    expectLookups(idx, {INT64_MIN, 0}, "top end");
    EXPECT_TRUE(idx->UniqueKeysDense());
    for (Int64 k : {INT64_MIN + 1, INT64_MIN}) add(k);
    expectLookups(idx, {0, -1}, "both ends");
    EXPECT_FALSE(idx->UniqueKeysDense());
    list->Clear();
    idx->RebuildIndex();
    for (Int64 k : {INT64_MIN + 3, INT64_MIN + 2}) add(k);
    expectLookups(idx, {INT64_MAX, 0}, "bottom end");
    add(INT64_MIN);
    add(INT64_MIN + 1);
    add(INT64_MIN + 9);
    expectLookups(idx, {INT64_MAX, 0}, "bottom end widened");
    EXPECT_TRUE(idx->UniqueKeysDense());
    store->Free();
}

}  // namespace

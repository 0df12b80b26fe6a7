// The lookup definition and its cache without a grid: sorting and halving over the cache, the
// display value for the grid's current record, the list following opens, closes and new records.
#include "grid/axis/lookupdatavz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(LookupCache, SortsByKeyAndFindsByHalving) {
    TLookupListVz l;
    for (int k : {5, 1, 4, 1, 3, 9, 2, 6}) l.Add(Variant(k), Variant(QString::number(k * 10)));
    l.Add(Null(), Variant(u"none"_S));
    l.SortData();
    for (int i = 1; i < l.Count(); ++i)
        EXPECT_NE(CompareVarValuesVz(l.Items(i - 1).KeyValue, l.Items(i).KeyValue), vrGreaterThan) << i;
    EXPECT_EQ(l.ValueOfKey(Variant(4)).AsString(), u"40"_S);
    EXPECT_EQ(l.ValueOfKey(Variant(1)).AsString(), u"10"_S);
    EXPECT_EQ(l.ValueOfKey(Null()).AsString(), u"none"_S);
    // A key that is not there answers Unassigned, not Null; the index is where it would go.
    EXPECT_TRUE(VarIsEmpty(l.ValueOfKey(Variant(7))));
    int at = -1;
    EXPECT_FALSE(l.FindKeyIndex(Variant(7), at));
    EXPECT_EQ(CompareVarValuesVz(l.Items(at).KeyValue, Variant(9)), vrEqual);
    TLookupListVz empty;
    EXPECT_FALSE(empty.FindKeyIndex(Variant(1), at));
    EXPECT_EQ(at, 0);
}

TEST(LookupCache, TwoFieldKeysCompareElementByElementAndIncomparableKeysRaiseOnSearchOnly) {
    TLookupListVz l;
    l.Add(VarArrayOf({Variant(2), Variant(u"a"_S)}), Variant(u"2a"_S));
    l.Add(VarArrayOf({Variant(1), Variant(u"b"_S)}), Variant(u"1b"_S));
    l.Add(VarArrayOf({Variant(1), Variant(u"a"_S)}), Variant(u"1a"_S));
    l.SortData();
    EXPECT_EQ(l.ValueOfKey(VarArrayOf({Variant(1), Variant(u"b"_S)})).AsString(), u"1b"_S);
    EXPECT_EQ(l.Items(0).DisplayValue.AsString(), u"1a"_S);
    // An array key against a single value cannot be compared: sorting goes on, the search raises.
    l.Add(Variant(3), Variant(u"3"_S));
    EXPECT_NO_THROW(l.SortData());
    TLookupListVz m;
    m.Add(VarArrayOf({Variant(1), Variant(2)}), Variant(1));
    try {
        m.ValueOfKey(Variant(1));
        FAIL() << "an incomparable key was searched without raising";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"TMTIndexVz.FindKeyValueIndex: values is not comparable."_S);
    }
}

struct Owner : ILookupDataOwnerVz {
    TDataSet* DataSet = nullptr;
    TField* Field = nullptr;
    TDataLink* Link = nullptr;
    int Changes = 0;
    TDataSet* LookupOwnerDataSet() override { return DataSet; }
    TDataLink* LookupOwnerDataLink() override { return Link; }
    TField* LookupOwnerField() override { return Field; }
    void LookupStateChanged() override { ++Changes; }
};

struct LookupFixture : ::testing::Test {
    TOwned<TMemTableVz> Orders = NewOwned<TMemTableVz>(nullptr);
    TOwned<TMemTableVz> Kinds = NewOwned<TMemTableVz>(nullptr);
    Owner O;
    TOwned<TDBLookupDataVz> L;

    LookupFixture() {
        Orders->FieldDefs()->Add(u"ID"_S, ftInteger);
        Orders->FieldDefs()->Add(u"Kind"_S, ftInteger);
        Orders->CreateDataSet();
        Orders->AppendRecord({Variant(1), Variant(2)});
        Orders->AppendRecord({Variant(2), Variant(7)});
        Orders->AppendRecord({Variant(3), Null()});
        Orders->First();
        Kinds->FieldDefs()->Add(u"Code"_S, ftInteger);
        Kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
        Kinds->CreateDataSet();
        Kinds->AppendRecord({Variant(1), Variant(u"Резка"_S)});
        Kinds->AppendRecord({Variant(2), Variant(u"Сварка"_S)});
        Kinds->First();
        O.DataSet = Orders.get();
        L.reset(New<TDBLookupDataVz>(&O));
        L->SetKeyFieldNames(u"Kind"_S);
        L->SetLookupKeyFieldNames(u"Code"_S);
        L->SetLookupDisplayFieldName(u"Title"_S);
        L->SetLookupDataSet(Kinds.get());
    }
    ~LookupFixture() override { L.reset(); }
};

TEST_F(LookupFixture, AnswersTheListTextForTheCurrentRecordFromTheCache) {
    EXPECT_TRUE(L->LookupIsSetUp());
    EXPECT_TRUE(L->LookupActive());
    EXPECT_EQ(L->LookupListCache().Count(), 2);
    EXPECT_EQ(L->GetLookupValue().AsString(), u"Сварка"_S);
    Orders->Next();  // kind 7 is not in the list
    EXPECT_TRUE(VarIsEmpty(L->GetLookupValue()));
    // Without the cache the list data set is searched instead.
    L->SetLookupCache(false);
    EXPECT_EQ(L->LookupListCache().Count(), 0);
    EXPECT_EQ(L->GetLookupValue().AsString(), String());
    Orders->First();
    EXPECT_EQ(L->GetLookupValue().AsString(), u"Сварка"_S);
    L->SetLookupCache(true);
    EXPECT_EQ(L->LookupListCache().Count(), 2);
}

// The cache switched on while the list edits a record cannot be read yet (moving would post the
// record): the texts come from the list meanwhile, the edit stays pending, and the post fills the
// cache.
TEST_F(LookupFixture, ACacheSwitchedOnDuringAListEditAnswersBeforeThePost) {
    L->SetLookupCache(false);
    Kinds->Locate(u"Code"_S, Variant(1), {});
    Kinds->Edit();
    Kinds->FieldByName(u"Title"_S)->SetAsString(u"Резка листа"_S);
    L->SetLookupCache(true);
    Orders->First();  // kind 2
    EXPECT_EQ(L->GetLookupValue().AsString(), u"Сварка"_S);
    Orders->Next();  // kind 7: in no record
    EXPECT_EQ(L->GetLookupValue().AsString(), String());
    EXPECT_EQ(Kinds->State(), dsEdit);
    EXPECT_EQ(Kinds->FieldByName(u"Title"_S)->AsString(), u"Резка листа"_S);
    Kinds->Post();
    EXPECT_EQ(L->LookupListCache().Count(), 2);
    EXPECT_EQ(L->LookupListCache().ValueOfKey(Variant(1)).AsString(), u"Резка листа"_S);
    Orders->First();
    EXPECT_EQ(L->GetLookupValue().AsString(), u"Сварка"_S);
}

TEST_F(LookupFixture, TheCacheFollowsTheListTableAndAClosedListAnswersNull) {
    Kinds->AppendRecord({Variant(7), Variant(u"Покраска"_S)});
    Orders->Next();
    EXPECT_EQ(L->GetLookupValue().AsString(), u"Покраска"_S);
    Kinds->Locate(u"Code"_S, Variant(2), {});
    Kinds->Edit();
    Kinds->FieldByName(u"Title"_S)->SetAsString(u"Сварка шва"_S);
    Kinds->Post();
    Orders->First();
    EXPECT_EQ(L->GetLookupValue().AsString(), u"Сварка шва"_S);
    Kinds->Delete();
    EXPECT_TRUE(VarIsEmpty(L->GetLookupValue()));
    // The rebuild leaves the list's cursor where it was.
    Kinds->First();
    Kinds->Next();
    Kinds->AppendRecord({Variant(9), Variant(u"Сборка"_S)});
    EXPECT_EQ(Kinds->FieldByName(u"Code"_S)->AsInteger(), 9);
    const int changes = O.Changes;
    Kinds->Close();
    EXPECT_FALSE(L->LookupActive());
    EXPECT_GT(O.Changes, changes);
    EXPECT_EQ(L->LookupListCache().Count(), 0);
    EXPECT_TRUE(VarIsNull(L->GetLookupValue()));
    Kinds->Open();
    EXPECT_TRUE(L->LookupActive());
    EXPECT_EQ(L->LookupListCache().Count(), Kinds->RecordCount());
}

// The bar hears of what changes the texts its cells show, whether or not the lookup's state
// changes with it: a list record edited, appended or deleted, the list rebound under the same
// state. An inactive lookup that stays inactive tells nothing.
TEST_F(LookupFixture, TheBarHearsOfEveryTextChangeOfAnActiveList) {
    ASSERT_TRUE(L->LookupActive());
    struct Case {
        const char* What;
        std::function<void()> Change;
    };
    const Case cases[] = {
        {"edited", [&] {
             ASSERT_TRUE(Kinds->Locate(u"Code"_S, Variant(2), {}));
             Kinds->Edit();
             Kinds->FieldByName(u"Title"_S)->SetAsString(u"Сварка шва"_S);
             Kinds->Post();
         }},
        {"appended", [&] { Kinds->AppendRecord({Variant(7), Variant(u"Покраска"_S)}); }},
        {"deleted", [&] {
             ASSERT_TRUE(Kinds->Locate(u"Code"_S, Variant(7), {}));
             Kinds->Delete();
         }},
        {"rebound", [&] { L->UpdateLookupState(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const int changes = O.Changes;
        c.Change();
        EXPECT_TRUE(L->LookupActive());
        EXPECT_GT(O.Changes, changes);
    }
    Orders->First();
    EXPECT_EQ(L->GetLookupValue().AsString(), u"Сварка шва"_S);

    Kinds->Close();
    ASSERT_FALSE(L->LookupActive());
    const int changes = O.Changes;
    L->UpdateLookupState();
    EXPECT_EQ(O.Changes, changes);
}

// Whether the current record's key is null is answered for an active lookup only.
TEST_F(LookupFixture, KeyFieldsIsNullAnswersFalseForALookupThatIsNotActive) {
    Orders->Last();  // kind Null
    EXPECT_TRUE(L->KeyFieldsIsNull());
    Orders->First();  // kind 2
    EXPECT_FALSE(L->KeyFieldsIsNull());
    Orders->Last();
    Kinds->Close();
    ASSERT_TRUE(L->LookupIsSetUp());
    ASSERT_FALSE(L->LookupActive());
    EXPECT_FALSE(L->KeyFieldsIsNull());
    TOwned<TDBLookupDataVz> bare = NewOwned<TDBLookupDataVz>(&O);
    EXPECT_FALSE(bare->KeyFieldsIsNull());
    Kinds->Open();
    EXPECT_TRUE(L->KeyFieldsIsNull());
}

TEST_F(LookupFixture, SettingsCheckTheirNamesAndRefuseChangesOnALookupField) {
    const int changes = O.Changes;
    L->SetKeyFieldNames(u"Kind"_S);  // the same value: nothing happens
    EXPECT_EQ(O.Changes, changes);
    EXPECT_THROW(L->SetLookupDisplayFieldName(u"Nope"_S), EDatabaseError);
    EXPECT_FALSE(L->LookupActive());
    L->SetLookupDisplayFieldName(u"Title"_S);
    EXPECT_TRUE(L->LookupActive());
    // The list cannot be the grid's own data set.
    EXPECT_THROW(L->SetLookupDataSet(Orders.get()), EDatabaseError);
    L->SetLookupDataSet(Kinds.get());

    TField* look = New<TWideStringField>(Orders.get());
    look->SetFieldName(u"KindTitle"_S);
    look->SetFieldKind(fkLookup);
    O.Field = look;
    try {
        L->SetKeyFieldNames(u"ID"_S);
        FAIL() << "a lookup field's definition was changed";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"SPropDefByLookup"_S);
    }
    O.Field = nullptr;
    EXPECT_EQ(L->KeyFieldNames(), u"Kind"_S);
}

// The list may not follow the grid's data source as a detail, directly or through a detail of a
// detail; and nothing of the definition changes while the grid's data source is fixed.
TEST_F(LookupFixture, AListLinkedToTheGridsSourceAndAFixedSourceAreRefused) {
    TOwned<TDataSource> gridSource = NewOwned<TDataSource>(nullptr);
    gridSource->SetDataSet(Orders.get());
    TDataLink link;
    link.SetDataSource(gridSource.get());
    O.Link = &link;
    auto detailOf = [](TDataSource* Master) {
        TOwned<TMemTableVz> t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Code"_S, ftInteger);
        t->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
        t->CreateDataSet();
        t->SetMasterSource(Master);
        return t;
    };
    TOwned<TMemTableVz> lines = detailOf(gridSource.get());
    TOwned<TDataSource> linesSource = NewOwned<TDataSource>(nullptr);
    linesSource->SetDataSet(lines.get());
    TOwned<TMemTableVz> subLines = detailOf(linesSource.get());
    for (TDataSet* list : {static_cast<TDataSet*>(lines.get()), static_cast<TDataSet*>(subLines.get())}) {
        try {
            L->SetLookupDataSet(list);
            ADD_FAILURE() << "a list linked to the grid's data source was taken";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), u"Circular datalinks are not allowed"_S);
        }
        EXPECT_FALSE(L->LookupActive());
    }
    L->SetLookupDataSet(Kinds.get());
    EXPECT_TRUE(L->LookupActive());

    link.SetDataSourceFixed(true);
    const std::vector<std::function<void()>> changes = {
        [&] { L->SetKeyFieldNames(u"ID"_S); },
        [&] { L->SetLookupKeyFieldNames(u"Title"_S); },
        [&] { L->SetLookupDisplayFieldName(u"Code"_S); },
        [&] { L->SetLookupDataSet(nullptr); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        try {
            changes[i]();
            ADD_FAILURE() << "change " << i << " was made on a fixed data source";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), u"SDataSourceFixed"_S) << i;
        }
    }
    EXPECT_EQ(L->KeyFieldNames(), u"Kind"_S);
    EXPECT_EQ(L->LookupKeyFieldNames(), u"Code"_S);
    EXPECT_EQ(L->LookupDisplayFieldName(), u"Title"_S);
    EXPECT_EQ(L->LookupDataSet(), Kinds.get());
    EXPECT_TRUE(L->LookupActive());
    link.SetDataSourceFixed(false);
    L.reset();
    link.SetDataSource(nullptr);
    O.Link = nullptr;
}

TEST_F(LookupFixture, AListDataSetThatIsFreedIsForgotten) {
    Kinds.reset();
    EXPECT_EQ(L->LookupDataSet(), nullptr);
    EXPECT_FALSE(L->LookupActive());
    EXPECT_TRUE(VarIsNull(L->GetLookupValue()));
}

// A key field of the grid's data set freed while the lookup is active: the key cannot be read, so
// the value is Null rather than an error on every paint.
TEST_F(LookupFixture, AKeyFieldFreedUnderAnActiveLookupAnswersNull) {
    ASSERT_EQ(L->GetLookupValue().AsString(), u"Сварка"_S);
    Orders->FieldByName(u"Kind"_S)->Free();
    EXPECT_TRUE(L->KeyFields().empty());
    EXPECT_TRUE(VarIsNull(L->GetLookupValue()));
    Variant v = u"как было"_S;
    L->GetLookupValueForRow(1, v);
    EXPECT_TRUE(VarIsNull(v) || v.AsString() == u"как было"_S);
}

// A key or display field of the list freed while the list stays open: whatever the list does
// next (a record posted, edited, deleted, a move, a reread) finds the lookup unbound, the cache
// empty and the bar told, and reads nothing of the freed field.
TEST_F(LookupFixture, AListFieldFreedWhileTheListIsOpenUnbindsTheLookup) {
    for (const char16_t* gone : {u"Code", u"Title"}) {
        SCOPED_TRACE(String::fromUtf16(gone).toStdString());
        struct Step {
            const char* Name;
            std::function<void()> Run;
        } steps[] = {
            {"append", [&] { Kinds->AppendRecord({Variant(3), Variant(u"Гибка"_S)}); }},
            {"edit", [&] {
                 Kinds->First();
                 Kinds->Edit();
                 Kinds->FieldByName(u"Title"_S)->SetAsString(u"Пайка"_S);
                 Kinds->Post();
             }},
            {"delete", [&] {
                 Kinds->Last();
                 Kinds->Delete();
             }},
            {"move", [&] { Kinds->First(); }},
            {"reread", [&] { L->RefreshLookupListCache(); }},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.Name);
            Kinds = NewOwned<TMemTableVz>(nullptr);
            Kinds->FieldDefs()->Add(u"Code"_S, ftInteger);
            Kinds->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
            Kinds->CreateDataSet();
            Kinds->AppendRecord({Variant(1), Variant(u"Резка"_S)});
            Kinds->AppendRecord({Variant(2), Variant(u"Сварка"_S)});
            L->SetLookupDataSet(Kinds.get());
            ASSERT_TRUE(L->LookupActive());
            ASSERT_EQ(L->GetLookupValue().AsString(), u"Сварка"_S);
            const int told = O.Changes;
            Kinds->FieldByName(String::fromUtf16(gone))->Free();
            // what the list does next may miss the field it lost (the data set's own error); the
            // lookup reads nothing of it
            try {
                step.Run();
            } catch (const EDatabaseError&) {
            }
            EXPECT_FALSE(L->LookupActive());
            EXPECT_FALSE(L->LookupListActive());
            EXPECT_EQ(L->LookupListCache().Count(), 0);
            EXPECT_GT(O.Changes, told);
            L->SetLookupDataSet(nullptr);
        }
    }
}

// Every key keeps its text while the list inserts, edits or is filtered; a posted, inserted or
// deleted list record changes its own pair without the list being walked again.
TEST_F(LookupFixture, TheCacheKeepsEveryTextWhateverTheListsStateAndFilter) {
    Orders->First();  // kind 2
    auto Shown = [&] { return L->GetLookupValue().AsString(); };
    struct Case {
        const char* Name;
        std::function<void()> Begin, End;
        int Gone = 0;  // the key Begin deletes
        int Count = 2;
    } Cases[] = {
        {"while a record is appended", [&] { Kinds->Append(); }, [&] { Kinds->Cancel(); }},
        {"while a record is edited",
         [&] {
             Kinds->Locate(u"Code"_S, Variant(2), {});
             Kinds->Edit();
             Kinds->FieldByName(u"Title"_S)->SetAsString(u"Свар"_S);
         },
         [&] { Kinds->Cancel(); }},
        {"while the list shows another record only",
         [&] {
             Kinds->SetFilter(u"Code = 1"_S);
             Kinds->SetFiltered(true);
         },
         [&] { Kinds->SetFiltered(false); }},
        {"after a delete in the filtered list",
         [&] {
             Kinds->SetFilter(u"Code = 1"_S);
             Kinds->SetFiltered(true);
             Kinds->Delete();
         },
         [&] {
             Kinds->SetFiltered(false);
             Kinds->AppendRecord({Variant(1), Variant(u"Резка"_S)});
         },
         1, 1},
        {"after a delete unseen while the last check was on another record",
         [&] {
             Kinds->AppendRecord({Variant(5), Variant(u"Покраска"_S)});
             Kinds->Locate(u"Code"_S, Variant(2), {});
             Kinds->CheckBrowseMode();
             Kinds->DisableControls();
             Kinds->Locate(u"Code"_S, Variant(1), {});
             Kinds->Delete();
             Kinds->Locate(u"Code"_S, Variant(5), {});
             Kinds->EnableControls();
         },
         [&] {
             Kinds->Delete();
             Kinds->AppendRecord({Variant(1), Variant(u"Резка"_S)});
         },
         1, 2},
    };
    for (const Case& C : Cases) {
        C.Begin();
        EXPECT_EQ(Shown(), u"Сварка"_S) << C.Name;
        EXPECT_EQ(L->LookupListCache().Count(), C.Count) << C.Name;
        if (C.Gone) {
            EXPECT_TRUE(VarIsEmpty(L->LookupListCache().ValueOfKey(Variant(C.Gone)))) << C.Name;
        }
        C.End();
        EXPECT_EQ(L->LookupListCache().Count(), 2) << C.Name;
        EXPECT_EQ(Shown(), u"Сварка"_S) << C.Name;
    }

    // posts, an insert, a new key and a delete change one pair each; the list is not walked
    int Walked = 0;
    Kinds->AfterScroll = [&](TDataSet*) { ++Walked; };
    Kinds->Locate(u"Code"_S, Variant(2), {});
    Walked = 0;
    Kinds->Edit();
    Kinds->FieldByName(u"Title"_S)->SetAsString(u"Сварка шва"_S);
    Kinds->Post();
    EXPECT_EQ(Shown(), u"Сварка шва"_S);
    Kinds->Edit();
    Kinds->FieldByName(u"Code"_S)->SetAsInteger(7);  // the order of kind 7 finds it now, kind 2 no more
    Kinds->Post();
    EXPECT_TRUE(VarIsEmpty(L->GetLookupValue()));
    Orders->Next();
    EXPECT_EQ(Shown(), u"Сварка шва"_S);
    EXPECT_EQ(Walked, 0);
    Kinds->AppendRecord({Variant(2), Variant(u"Пайка"_S)});
    Orders->First();
    EXPECT_EQ(Shown(), u"Пайка"_S);
    EXPECT_EQ(L->LookupListCache().Count(), 3);
    Kinds->Delete();
    EXPECT_TRUE(VarIsEmpty(L->GetLookupValue()));
    EXPECT_EQ(L->LookupListCache().Count(), 2);
    EXPECT_LE(Walked, 2) << "an append and a delete move the list once each, a walk would move it per record";
    Kinds->AfterScroll = nullptr;
}

// A list record edited so that it leaves the list's own filter keeps its pair, with the key and
// the text it was posted with (not the record current after the post); a cancelled edit changes
// no pair.
TEST_F(LookupFixture, AnEditThatLeavesTheListsFilterKeepsThePostedPair) {
    Kinds->AppendRecord({Variant(3), Variant(u"Пайка"_S)});
    Kinds->SetFilter(u"Code < 5 and Title <> 'скрыто'"_S);
    Kinds->SetFiltered(true);
    struct Case {
        const char* Name;
        int Code;
        String Title;
    };
    for (const Case& C : {Case{"the text leaves", 2, u"скрыто"_S}, Case{"the key leaves", 7, u"Сварка шва"_S}}) {
        SCOPED_TRACE(C.Name);
        ASSERT_TRUE(Kinds->Locate(u"Code"_S, Variant(2), {}));
        // a cancelled edit first: the pairs stay
        Kinds->Edit();
        Kinds->FieldByName(u"Code"_S)->SetAsInteger(C.Code);
        Kinds->FieldByName(u"Title"_S)->SetAsString(C.Title);
        Kinds->Cancel();
        EXPECT_EQ(L->LookupListCache().ValueOfKey(Variant(2)).AsString(), u"Сварка"_S);
        EXPECT_TRUE(VarIsEmpty(L->LookupListCache().ValueOfKey(Variant(7))));

        Kinds->Edit();
        Kinds->FieldByName(u"Code"_S)->SetAsInteger(C.Code);
        Kinds->FieldByName(u"Title"_S)->SetAsString(C.Title);
        Kinds->Post();
        ASSERT_NE(Kinds->FieldByName(u"Code"_S)->AsInteger(), C.Code);  // another record is current
        EXPECT_EQ(L->LookupListCache().ValueOfKey(Variant(C.Code)).AsString(), C.Title);
        if (C.Code != 2) {
            EXPECT_TRUE(VarIsEmpty(L->LookupListCache().ValueOfKey(Variant(2))));
        }
        EXPECT_EQ(L->LookupListCache().ValueOfKey(Variant(1)).AsString(), u"Резка"_S);
        EXPECT_EQ(L->LookupListCache().ValueOfKey(Variant(3)).AsString(), u"Пайка"_S);
        Orders->First();  // kind 2
        EXPECT_EQ(L->GetLookupValue().AsString(), C.Code == 2 ? C.Title : String());
        // the record back into the list
        Kinds->SetFiltered(false);
        ASSERT_TRUE(Kinds->Locate(u"Code"_S, Variant(C.Code), {}));
        Kinds->Edit();
        Kinds->FieldByName(u"Code"_S)->SetAsInteger(2);
        Kinds->FieldByName(u"Title"_S)->SetAsString(u"Сварка"_S);
        Kinds->Post();
        Kinds->SetFiltered(true);
        EXPECT_EQ(L->GetLookupValue().AsString(), u"Сварка"_S);
    }
}

}  // namespace

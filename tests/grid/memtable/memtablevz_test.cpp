#include "grid/memtable/memtablevz.h"
#include "bmlist.h"
#include "calcfield.h"

#include "grid/core/coretoolsvz.h"
#include "grid/core/datalinkvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/memtable/memtableindexesvz.h"
#include "grid/memtable/recordsviewvz.h"
#include "platform/ado/pgclient.h"
#include "platform/db/datasource.h"
#include "platform/db/params.h"
#include "platform/testing/memdata.h"
#include "platform/rtl/apphooks.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "support/componentstream.h"
#include "support/safefile_check.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A table of (Id integer, Name string, Price float) made through CreateDataSet.
struct MemTableFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);

    MemTableFixture() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Price"_S, ftFloat);
        T->CreateDataSet();
    }
    void Add(int Id, const Variant& Name, const Variant& Price = Null()) { T->AppendRecord({Variant(Id), Name, Price}); }
    // The Id column in cursor order.
    std::vector<int> Ids() {
        std::vector<int> r;
        TBookmark bm = T->GetBookmark();
        T->First();
        while (!T->Eof()) {
            r.push_back(T->FieldByName(u"Id"_S)->AsInteger());
            T->Next();
        }
        if (!bm.empty() && T->BookmarkValid(bm)) T->GotoBookmark(bm);
        return r;
    }
};

TEST_F(MemTableFixture, AppendNavigateAndRecNo) {
    Add(1, u"a"_S, 1.5);
    Add(2, u"b"_S);
    Add(3, Null(), 3.0);
    EXPECT_EQ(T->RecordCount(), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
    T->First();
    EXPECT_EQ(T->RecNo(), 1);
    T->Next();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"b"_S);
    EXPECT_TRUE(T->FieldByName(u"Price"_S)->IsNull());
    T->SetRecNo(3);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 3);
    EXPECT_TRUE(T->FieldByName(u"Name"_S)->IsNull());
    T->Last();
    EXPECT_TRUE(T->Eof());
    EXPECT_EQ(T->RecNo(), 3);
    // Closing keeps the records; reopening shows them again.
    T->Close();
    T->Open();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
}

// A table made again with other fields: the store's indexes over fields still there stay (a
// program's own), one naming a field gone goes with it instead of refusing every new record.
TEST_F(MemTableFixture, MadeAgainWithOtherFieldsDropsIndexesOverGoneFields) {
    TMTIndexesVz* indexes = T->MemTableData()->RecordsList()->Indexes();
    for (const char* fields : {"Name", "Id", "Id;Price"}) {
        TMTIndexVz* ix = indexes->Add();
        ix->SetFields(String::fromLatin1(fields));
        ix->SetActive(true);
    }
    Add(1, u"a"_S, 1.0);
    T->Close();
    T->FieldDefs()->Clear();
    T->FieldDefs()->Add(u"Id"_S, ftInteger);
    T->FieldDefs()->Add(u"Code"_S, ftString, 10);
    T->CreateDataSet();
    ASSERT_EQ(indexes->Count(), 1);
    EXPECT_EQ(indexes->Items(0)->Fields(), u"Id"_S);
    T->AppendRecord({7, u"x"_S});
    T->AppendRecord({3, u"y"_S});
    EXPECT_EQ(T->RecordCount(), 2);
    EXPECT_TRUE(T->Locate(u"Id"_S, 3, {}));
    EXPECT_EQ(T->FieldByName(u"Code"_S)->AsString(), u"y"_S);
}

// A field removed from the structure of an open table holding records (and changes) takes the
// indexes over it along; the table opens again over the new structure and keeps working.
TEST_F(MemTableFixture, AFieldRemovedUnderAnOpenTableDropsTheIndexesOverIt) {
    Add(1, u"c"_S, 5.0);
    Add(2, u"a"_S, 2.0);
    TMTIndexesVz* indexes = T->MemTableData()->RecordsList()->Indexes();
    for (const char* fields : {"Name", "Id", "Id;Name"}) {
        TMTIndexVz* ix = indexes->Add();
        ix->SetFields(String::fromLatin1(fields));
        ix->SetActive(true);
    }
    T->SetCachedUpdates(true);
    T->First();
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"q"_S);
    T->Post();
    TMTDataStructVz* st = T->MemTableData()->DataStruct();
    TMTDataStructVz* copy = st->BeginRestructure();
    copy->RemoveField(copy->GetDataField(1));
    ASSERT_NO_THROW(st->EndRestructure(copy, true));
    ASSERT_EQ(st->Count(), 2);
    ASSERT_EQ(indexes->Count(), 1);
    EXPECT_EQ(indexes->Items(0)->Fields(), u"Id"_S);
    ASSERT_TRUE(T->Active());
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(T->Locate(u"Id"_S, 2, {}));
    T->Edit();
    T->FieldByName(u"Price"_S)->SetAsFloat(9);
    T->Post();
    T->CancelUpdates();
    EXPECT_TRUE(T->Locate(u"Id"_S, 2, {}));
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 2.0);
}

// The same restructure while the table is closed: the store drops the index over the field gone
// by itself, and the table opens over the new structure.
TEST_F(MemTableFixture, AFieldRemovedUnderAClosedTableDropsTheIndexesOverIt) {
    Add(2, u"c"_S, 5.0);
    Add(1, u"a"_S, 2.0);
    TMTIndexesVz* indexes = T->MemTableData()->RecordsList()->Indexes();
    for (const char* fields : {"Name", "Id"}) {
        TMTIndexVz* ix = indexes->Add();
        ix->SetFields(String::fromLatin1(fields));
        ix->SetActive(true);
    }
    T->Close();
    TMTDataStructVz* st = T->MemTableData()->DataStruct();
    TMTDataStructVz* copy = st->BeginRestructure();
    copy->RemoveField(copy->GetDataField(1));
    ASSERT_NO_THROW(st->EndRestructure(copy, true));
    ASSERT_EQ(indexes->Count(), 1);
    EXPECT_EQ(indexes->Items(0)->Fields(), u"Id"_S);
    ASSERT_NO_THROW(T->Open());
    EXPECT_EQ(Ids(), (std::vector<int>{2, 1}));
    T->AppendRecord({3, 1.0});
    EXPECT_TRUE(T->Locate(u"Id"_S, 1, {}));
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 2.0);
}

// The table's blob stream: a wide memo written through it reads back the same text, a read
// stream sees the value as the table gives it (OnGetFieldValue included), and writing outside
// edit or over a field that is no blob is refused.
TEST(MemBlobStream, WritesAndReadsAWideMemoThroughTheTable) {
    TOwned<TMemTableVz> t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Note"_S, ftWideMemo);
    t->CreateDataSet();
    t->AppendRecord({1, Null()});
    TField* note = t->FieldByName(u"Note"_S);
    EXPECT_THROW(t->CreateBlobStream(note, bmWrite), EDatabaseError);
    EXPECT_THROW(t->CreateBlobStream(t->FieldByName(u"Id"_S), bmRead), EDatabaseError);
    const String text = u"Сдельная оплата, смена 2"_S;
    const QByteArray bytes = text.toUtf8();
    t->Edit();
    TStream* w = t->CreateBlobStream(note, bmWrite);
    auto* mine = dynamic_cast<TMemBlobStreamVz*>(w);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->FieldNo(), 1);
    w->WriteBuffer(bytes.constData(), static_cast<Integer>(bytes.size()));
    w->Free();
    t->Post();
    EXPECT_EQ(note->AsString(), text);
    t->OnGetFieldValue = [](TCustomMemTableVz*, TField* F, Variant& V) {
        if (F->FieldName() == u"Note"_S) V = Variant(VarToStr(V) + u"!"_S);
    };
    TStream* r = t->CreateBlobStream(note, bmRead);
    QByteArray back(static_cast<qsizetype>(r->Size()), 0);
    r->ReadBuffer(back.data(), static_cast<Integer>(back.size()));
    r->Free();
    EXPECT_EQ(QString::fromUtf8(back), text + u"!"_S);
}

TEST_F(MemTableFixture, OpenWithoutStructureFails) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    EXPECT_THROW(t->Open(), EDatabaseError);
    EXPECT_FALSE(t->Active());
}

TEST_F(MemTableFixture, EditInsertDeleteCancel) {
    for (int i = 1; i <= 4; ++i) Add(i, String(QChar(u'a' + i - 1)));
    T->SetRecNo(2);
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"B"_S);
    // The edit is the buffer's own until posted.
    EXPECT_EQ(T->MemTableData()->RecordsList()->Rec(1)->Value(1).AsString(), u"b"_S);
    T->Post();
    EXPECT_EQ(T->MemTableData()->RecordsList()->Rec(1)->Value(1).AsString(), u"B"_S);
    EXPECT_EQ(T->RecNo(), 2);

    T->SetRecNo(3);
    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(99);
    T->Post();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 99, 3, 4}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 99);

    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(100);
    T->Cancel();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 99, 3, 4}));

    T->Edit();
    T->FieldByName(u"Id"_S)->SetAsInteger(7);
    T->Cancel();
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 99);

    T->Delete();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 3);
    T->Last();
    T->Delete();
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 3);
    EXPECT_EQ(T->RecordCount(), 3);
}

// Without a sort order the stored order is the view's order: bookmarks compare by storage place
// through inserts, deletes, a filter that hides some, and a sort order set and taken away again.
TEST_F(MemTableFixture, UnsortedBookmarksCompareByStoragePlace) {
    for (int i = 1; i <= 5; ++i) Add(i, String(QChar(u'e' - i + 1)));
    std::vector<TBookmark> bm;
    T->First();
    while (!T->Eof()) {
        bm.push_back(T->GetBookmark());
        T->Next();
    }
    ASSERT_EQ(bm.size(), 5u);
    auto inOrder = [&](const std::vector<TBookmark>& Marks) {
        for (size_t i = 1; i < Marks.size(); ++i) {
            if (T->CompareBookmarks(Marks[i - 1], Marks[i]) != -1 || T->CompareBookmarks(Marks[i], Marks[i - 1]) != 1)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(inOrder(bm));
    T->SetRecNo(3);
    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(99);
    T->Post();
    const TBookmark b99 = T->GetBookmark();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 99, 3, 4, 5}));
    EXPECT_TRUE(inOrder({bm[0], bm[1], b99, bm[2], bm[3], bm[4]}));

    // Hidden records keep their place.
    T->SetFilter(u"Id <> 2 and Id <> 99"_S);
    T->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_TRUE(inOrder({bm[0], bm[1], b99, bm[2], bm[3], bm[4]}));
    T->SetFiltered(false);

    T->SetRecNo(5);  // Id 4
    T->Delete();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 99, 3, 5}));
    EXPECT_FALSE(T->BookmarkValid(bm[3]));
    EXPECT_TRUE(inOrder({bm[0], bm[1], b99, bm[2], bm[4]}));

    T->SetSortOrder(u"Name"_S);
    EXPECT_EQ(Ids(), (std::vector<int>{99, 5, 3, 2, 1}));  // no name sorts first
    EXPECT_TRUE(inOrder({b99, bm[4], bm[2], bm[1], bm[0]}));
    T->SetSortOrder(String());
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 99, 3, 5}));
    EXPECT_TRUE(inOrder({bm[0], bm[1], b99, bm[2], bm[4]}));
    Add(6, u"z"_S);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 99, 3, 5, 6}));
    T->GotoBookmark(b99);
    EXPECT_EQ(T->RecNo(), 3);
}

TEST_F(MemTableFixture, BookmarksSurviveSortAndFilter) {
    Add(1, u"c"_S);
    Add(2, u"a"_S);
    Add(3, u"b"_S);
    T->SetRecNo(3);
    TBookmark bm = T->GetBookmark();
    T->SetRecNo(1);
    TBookmark first = T->GetBookmark();
    EXPECT_EQ(T->CompareBookmarks(first, bm), -1);
    T->SetSortOrder(u"Name"_S);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 1}));
    ASSERT_TRUE(T->BookmarkValid(bm));
    T->GotoBookmark(bm);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 3);
    EXPECT_EQ(T->RecNo(), 2);
    EXPECT_EQ(T->CompareBookmarks(first, bm), 1);

    T->SetFilter(u"Id <> 3"_S);
    T->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 1}));
    EXPECT_EQ(T->BookmarkToRecNo(bm), 0);
    EXPECT_FALSE(T->BookmarkInVisibleView(bm));
    EXPECT_THROW(T->GotoBookmark(bm), EDatabaseError);
}

// Rows move under bookmarks (a re-sort, edits that move rows in a sorted view, deletes in front):
// every bookmark still goes to its record; a deleted record's bookmark to none, even when its
// view item's number went to a new record.
TEST_F(MemTableFixture, BookmarksFollowRowsThatMoved) {
    T->SetCachedUpdates(false);
    const int n = 600;
    for (int i = 0; i < n; ++i) Add(i, String::number((i * 7919) % 1000));
    std::vector<TBookmark> bms;
    for (int i = 1; i <= n; ++i) {
        T->SetRecNo(i);
        bms.push_back(T->GetBookmark());
    }
    auto expectAll = [&](const char* When) {
        for (int i = 0; i < n; ++i) {
            if (i % 50 == 7) continue;  // deleted below
            T->GotoBookmark(bms[static_cast<size_t>(i)]);
            ASSERT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), i) << When;
            ASSERT_EQ(T->BookmarkToRecNo(bms[static_cast<size_t>(i)]), T->RecNo()) << When;
        }
    };
    T->SetSortOrder(u"Name; Id"_S);
    expectAll("sorted");
    for (int k = 0; k < 200; ++k) {
        T->SetRecNo(1 + (k * 37) % n);
        T->Edit();
        T->FieldByName(u"Name"_S)->SetAsString(String::number((k * 611) % 1000));
        T->Post();
    }
    // Delete a few records first, then check all the bookmarks.
    TMemoryRecordVz* gone = nullptr;
    TBookmark goneBm;
    for (int i = 7; i < n; i += 50) {
        T->GotoBookmark(bms[static_cast<size_t>(i)]);
        gone = T->Rec();
        goneBm = bms[static_cast<size_t>(i)];
        T->Delete();
    }
    expectAll("edited and deleted");
    Add(n, u"new"_S);  // may take the number of a deleted record's view item
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), n);
    if (T->Rec() != gone) {
        EXPECT_FALSE(T->BookmarkInVisibleView(goneBm));
        EXPECT_THROW(T->GotoBookmark(goneBm), EDatabaseError);
    }
    T->SetSortOrder(String());
    expectAll("storage order");
}

// Locate through an index in a view that shows every record in storage order (the row is then
// the record's position), while records go in and out in the middle, and after a filter hides some.
TEST_F(MemTableFixture, IndexedLocateFindsTheRowAsRecordsComeAndGo) {
    T->SetCachedUpdates(false);
    for (int i = 0; i < 300; ++i) Add(i, u"x"_S);
    TMTIndexVz* ix = T->MemTableData()->RecordsList()->Indexes()->Add();
    ix->SetFields(u"Id"_S);
    ix->SetActive(true);
    auto expectRows = [&](const char* When) {
        const std::vector<int> ids = Ids();
        for (size_t row = 0; row < ids.size(); row += 7) {
            ASSERT_TRUE(T->Locate(u"Id"_S, Variant(ids[row]), {})) << When;
            ASSERT_EQ(T->RecNo(), static_cast<int>(row) + 1) << When;
        }
    };
    expectRows("loaded");
    for (int k = 0; k < 40; ++k) {
        T->SetRecNo(1 + (k * 53) % T->RecordCount());
        T->InsertRecord({Variant(1000 + k), u"y"_S, Null()});
        T->SetRecNo(1 + (k * 31) % T->RecordCount());
        T->Delete();
    }
    expectRows("inserted and deleted in the middle");
    T->SetFilter(u"Id > 100"_S);
    T->SetFiltered(true);
    expectRows("filtered");
    EXPECT_FALSE(T->Locate(u"Id"_S, Variant(50), {}));
}

// An integer field's read in place gives what the Variant read gives, for every integer kind,
// Null, a record being edited (the edit, not the stored value), a value handler and a calculated
// field, and after the cursor moved by Locate.
TEST(MemTableIntegerRead, AgreesWithTheVariantRead) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    const std::vector<std::pair<const char16_t*, TFieldType>> cols = {
        {u"Int", ftInteger}, {u"Small", ftSmallint}, {u"Word", ftWord}, {u"Large", ftLargeint}, {u"Auto", ftAutoInc}};
    for (const auto& [name, type] : cols) t->FieldDefs()->Add(String::fromUtf16(name), type);
    t->FieldDefs()->Add(u"Key"_S, ftInteger);
    t->CreateDataSet();
    t->AppendRecord({Variant(-7), Variant(static_cast<short>(300)), Variant(static_cast<unsigned short>(65535)),
                     Variant(static_cast<long long>(1) << 40), Variant(5), Variant(1)});
    t->AppendRecord({Null(), Null(), Null(), Null(), Variant(6), Variant(2)});
    auto expectAgree = [&](const char* When) {
        for (TField* f : *t->Fields()) {
            const Variant v = f->AsVariant();
            const Int64 want = VarIsNull(v) ? 0 : v.AsInt64();
            EXPECT_EQ(f->AsLargeInt(), want) << When << " " << f->FieldName().toStdString();
            EXPECT_EQ(f->AsInteger(), static_cast<Integer>(want)) << When << " " << f->FieldName().toStdString();
        }
    };
    for (int key : {1, 2, 1}) {
        ASSERT_TRUE(t->Locate(u"Key"_S, Variant(key), {}));
        expectAgree("browsing");
    }
    TField* n = t->FieldByName(u"Int"_S);
    EXPECT_EQ(n->AsInteger(), -7);
    t->Edit();
    n->SetAsInteger(42);
    EXPECT_EQ(n->AsInteger(), 42);
    expectAgree("editing");
    t->Cancel();
    EXPECT_EQ(n->AsInteger(), -7);
    t->OnGetFieldValue = [&](TCustomMemTableVz*, TField* F, Variant& V) {
        if (F == n) V = Variant(99);
    };
    EXPECT_EQ(n->AsInteger(), 99);
    t->OnGetFieldValue = {};
    ASSERT_TRUE(t->Locate(u"Key"_S, Variant(2), {}));
    EXPECT_EQ(n->AsInteger(), 0);
    EXPECT_TRUE(n->IsNull());
}

// The key fields a search found by name are found again once a field is renamed or replaced,
// even when the search names them with the very same text.
TEST_F(MemTableFixture, LocateFollowsRenamedFields) {
    for (int i = 1; i <= 5; ++i) Add(i, u"x"_S, Variant(i * 1.5));
    const String id = u"Id"_S;
    ASSERT_TRUE(T->Locate(id, Variant(3), {}));
    EXPECT_EQ(T->RecNo(), 3);
    T->FieldByName(u"Price"_S)->SetFieldName(u"Id2"_S);
    T->FieldByName(u"Id"_S)->SetFieldName(u"Key"_S);
    EXPECT_THROW(T->Locate(id, Variant(4), {}), EDatabaseError);
    T->FieldByName(u"Id2"_S)->SetFieldName(u"Id"_S);
    // "Id" is the price now: 3.0 is the second record's.
    ASSERT_TRUE(T->Locate(id, Variant(3.0), {}));
    EXPECT_EQ(T->RecNo(), 2);
    ASSERT_TRUE(T->Locate(u"Key"_S, Variant(5), {}));
    EXPECT_EQ(T->RecNo(), 5);
}

// An index answers a search by the columns its fields named when it was set up: once the fields
// are renamed so that its text names another column, indexed and unindexed searches still end on
// the same record, whether or not a control watches the table (the unwatched search by one
// integer takes its own quick way), and a rename that leaves the indexed column its name keeps
// the answers too.
TEST(MemTableIndexedLocate, AgreesWithTheRowSearchAfterFieldsAreRenamed) {
    struct Case {
        const char* Name;
        String IndexFields;
        std::vector<std::pair<String, String>> Renames;  // old name, new name, in turn
        Variant Key;
        int Row;  // the record the search must end on (0: none)
    };
    const std::vector<Case> cases = {
        {"integer key, names swapped", u"Id"_S, {{u"Id"_S, u"T"_S}, {u"Code"_S, u"Id"_S}, {u"T"_S, u"Code"_S}}, Variant(2), 4},
        {"integer key, its column renamed away and another given the name", u"Id"_S,
         {{u"Id"_S, u"Was"_S}, {u"Code"_S, u"Id"_S}}, Variant(5), 1},
        {"text key, names swapped", u"Name"_S, {{u"Name"_S, u"T"_S}, {u"Alias"_S, u"Name"_S}, {u"T"_S, u"Alias"_S}},
         Variant(u"n2"_S), 4},
        {"two-field key, one name swapped", u"Id;Name"_S, {{u"Id"_S, u"T"_S}, {u"Code"_S, u"Id"_S}, {u"T"_S, u"Code"_S}},
         VarArrayOf({Variant(2), Variant(u"n4"_S)}), 4},
        {"integer key keeps its name", u"Id"_S, {{u"Code"_S, u"Other"_S}, {u"Name"_S, u"Code"_S}}, Variant(2), 2},
        {"two-field key keeps its names", u"Id;Name"_S, {{u"Alias"_S, u"A2"_S}}, VarArrayOf({Variant(3), Variant(u"n3"_S)}), 3},
    };
    for (const Case& c : cases) {
        for (bool watched : {false, true}) {
            const std::string when = std::string(c.Name) + (watched ? ", watched" : ", unwatched");
            // Id 1..5, Code 5..1; Name n1..n5, Alias n5..n1.
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->FieldDefs()->Add(u"Id"_S, ftInteger);
            t->FieldDefs()->Add(u"Code"_S, ftInteger);
            t->FieldDefs()->Add(u"Name"_S, ftString, 20);
            t->FieldDefs()->Add(u"Alias"_S, ftString, 20);
            t->CreateDataSet();
            for (int i = 1; i <= 5; ++i)
                t->AppendRecord({Variant(i), Variant(6 - i), String(u"n%1"_S).arg(i), String(u"n%1"_S).arg(6 - i)});
            auto src = NewOwned<TDataSource>(nullptr);
            auto link = NewOwned<TDataLinkVz>();
            if (watched) {
                src->SetDataSet(t.get());
                link->SetDataSource(src.get());
            }
            TMTIndexVz* ix = t->MemTableData()->RecordsList()->Indexes()->Add();
            ix->SetFields(c.IndexFields);
            ix->SetActive(true);
            // The search is made once before the renames with the very same text, so that what
            // it found is kept.
            const String keyFields = c.IndexFields;
            t->Locate(keyFields, c.Key, {});
            for (const auto& [from, to] : c.Renames) t->FieldByName(from)->SetFieldName(to);
            for (bool indexed : {true, false, true}) {
                ix->SetActive(indexed);
                t->First();
                const std::string how = when + (indexed ? ", indexed" : ", not indexed");
                ASSERT_EQ(t->Locate(keyFields, c.Key, {}), c.Row > 0) << how;
                if (c.Row > 0) {
                    EXPECT_EQ(t->RecNo(), c.Row) << how;
                }
                // Twice: the second search finds what the first left.
                ASSERT_EQ(t->Locate(keyFields, c.Key, {}), c.Row > 0) << how << ", again";
                if (c.Row > 0) {
                    EXPECT_EQ(t->RecNo(), c.Row) << how << ", again";
                }
            }
        }
    }
}

// With repeated integer keys an index answers what the walk over the rows answers: the first row
// of the view holding the key, in storage order, in a sorted view, in a filtered one and after
// records moved, went and came in the middle of the store.
// A table nobody watches fills only its current record on Locate; a twin with a grid's window of
// five rows hears the browse check and one change per move. Both end on the same record, with and
// without an index, and step on from it alike.
TEST_F(MemTableFixture, LocateWithAndWithoutAWatcherEndsOnTheSameRecord) {
    auto twin = NewOwned<TMemTableVz>(nullptr);
    twin->FieldDefs()->Assign(T->FieldDefs());
    twin->CreateDataSet();
    for (int i = 1; i <= 30; ++i) {
        Add(i * 3, String(u"n%1"_S).arg(i));
        twin->AppendRecord({Variant(i * 3), String(u"n%1"_S).arg(i), Null()});
    }
    auto src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(twin.get());
    auto link = NewOwned<TDataLinkVz>();
    link->SetBufferCount(5);
    link->SetDataSource(src.get());
    std::vector<TDataEvent> heard;
    link->OnDataEvent = [&heard](TDataEvent Event, NativeInt) { heard.push_back(Event); };
    std::string scrolls;
    T->BeforeScroll = [&scrolls](TDataSet*) { scrolls += 'B'; };
    T->AfterScroll = [&scrolls](TDataSet*) { scrolls += 'A'; };
    auto at = [](TDataSet* D) { return std::make_tuple(D->RecNo(), D->FieldByName(u"Id"_S)->AsInteger(), D->FieldByName(u"Name"_S)->AsString(), D->Bof(), D->Eof()); };
    for (bool indexed : {false, true}) {
        for (TMemTableVz* t : {T.get(), twin.get()}) {
            TMTIndexVz* ix = t->MemTableData()->RecordsList()->Indexes()->Add();
            ix->SetFields(u"Id"_S);
            ix->SetActive(indexed);
        }
        for (int key : {3, 90, 45, 46, 60, 3}) {
            const std::string when = (indexed ? "indexed, key " : "key ") + std::to_string(key);
            heard.clear();
            scrolls.clear();
            const bool found = T->Locate(u"Id"_S, Variant(key), {});
            ASSERT_EQ(twin->Locate(u"Id"_S, Variant(key), {}), found) << when;
            ASSERT_EQ(found, key % 3 == 0) << when;
            EXPECT_EQ(heard, found ? (std::vector<TDataEvent>{deCheckBrowseMode, deDataSetChange})
                                   : std::vector<TDataEvent>{deCheckBrowseMode}) << when;
            EXPECT_EQ(scrolls, found ? "BA" : "") << when;
            EXPECT_EQ(at(T.get()), at(twin.get())) << when;
            for (int step : {1, -2, 1}) {
                T->MoveBy(step);
                twin->MoveBy(step);
                EXPECT_EQ(at(T.get()), at(twin.get())) << when << ", moved by " << step;
            }
        }
        for (TMemTableVz* t : {T.get(), twin.get()}) t->MemTableData()->RecordsList()->Indexes()->Clear();
    }
}

// A search keeps the index it found for its fields only while the table's indexes stay as they
// were: one given other fields, removed, replaced, moved behind another or switched off is looked
// for again, and the record found is the one the fields name (read, edited and found again).
TEST_F(MemTableFixture, IndexedLocateFollowsTheIndexesAsTheyChange) {
    T->SetCachedUpdates(false);
    for (int i = 1; i <= 40; ++i) Add(i, String(u"n%1"_S).arg(41 - i));
    TMTIndexesVz* all = T->MemTableData()->RecordsList()->Indexes();
    auto expectFound = [&](const std::string& When) {
        for (int id : {7, 40, 1, 23}) {
            ASSERT_TRUE(T->Locate(u"Id"_S, Variant(id), {})) << When;
            EXPECT_EQ(T->RecNo(), id) << When;
            EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), String(u"n%1"_S).arg(41 - id)) << When;
            const TBookmark bm = T->GetBookmark();
            T->First();
            T->GotoBookmark(bm);
            EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), id) << When;
        }
        ASSERT_TRUE(T->Locate(u"Name"_S, u"n30"_S, {})) << When;
        EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 11) << When;
        EXPECT_FALSE(T->Locate(u"Id"_S, Variant(99), {})) << When;
    };
    expectFound("no index");
    TMTIndexVz* ix = all->Add();
    ix->SetFields(u"Id"_S);
    ix->SetActive(true);
    expectFound("indexed");
    ix->SetFields(u"Name"_S);
    expectFound("the index given other fields");
    ix->SetFields(u"Id"_S);
    expectFound("given its fields back");
    ix->SetActive(false);
    expectFound("switched off");
    ix->SetActive(true);
    TMTIndexVz* other = all->Add();
    other->SetFields(u"Id"_S);
    other->SetActive(true);
    ix->SetActive(false);
    other->SetIndex(0);
    expectFound("another in front");
    other->Free();
    expectFound("the one in front removed");
    all->Clear();
    expectFound("all removed");
    ix = all->Add();
    ix->SetFields(u"Name"_S);
    ix->SetActive(true);
    expectFound("a new one over other fields");
    // An edit of a key through the record the search found.
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(5), {}));
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"renamed"_S);
    T->Post();
    ASSERT_TRUE(T->Locate(u"Name"_S, u"renamed"_S, {}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 5);
}

// A write re-reads the window as it ends: the move after it tells a linked control once, as any
// other move does, and not a second time for the write's own change of the view.
TEST_F(MemTableFixture, TheMoveAfterAWriteTellsALinkOnce) {
    for (int i = 1; i <= 10; ++i) Add(i, String(u"n%1"_S).arg(i));
    auto src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(T.get());
    auto link = NewOwned<TDataLinkVz>();
    link->SetBufferCount(4);
    link->SetDataSource(src.get());
    std::vector<TDataEvent> heard;
    link->OnDataEvent = [&heard](TDataEvent Event, NativeInt) { heard.push_back(Event); };
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"append", [&] { Add(11, u"new"_S); }},
        {"insert", [&] { T->SetRecNo(3); T->InsertRecord({Variant(12), u"ins"_S, Null()}); }},
        {"edit", [&] { T->SetRecNo(5); T->Edit(); T->FieldByName(u"Name"_S)->SetAsString(u"ed"_S); T->Post(); }},
        {"delete", [&] { T->SetRecNo(2); T->Delete(); }},
    };
    for (const auto& [what, write] : writes) {
        write();
        for (int key : {7, 1}) {
            heard.clear();
            ASSERT_TRUE(T->Locate(u"Id"_S, Variant(key), {})) << what;
            EXPECT_EQ(heard, (std::vector<TDataEvent>{deCheckBrowseMode, deDataSetChange})) << what << ", key " << key;
            EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), key) << what;
        }
    }
}

// A Locate on an unwatched table still leaves an edit first (posting it), computes the new record's
// calculated fields, and tells a control that a BeforeScroll handler linked.
TEST_F(MemTableFixture, UnwatchedLocatePostsEditsCalculatesAndTellsALateLink) {
    T->Close();
    for (int i = 0; i < T->FieldDefs()->Count(); ++i) T->FieldDefs()->Items(i)->CreateField(T.get());
    TIntegerField* twice = New<TIntegerField>(T.get());
    twice->SetFieldName(u"Twice"_S);
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(T.get());
    T->OnCalcFields = [](TDataSet* d) { d->FieldByName(u"Twice"_S)->SetAsInteger(d->FieldByName(u"Id"_S)->AsInteger() * 2); };
    T->Open();
    for (int i = 1; i <= 10; ++i) Add(i, String(u"n%1"_S).arg(i));
    T->First();
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"changed"_S);
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(7), {}));
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(twice->AsInteger(), 14);
    ASSERT_TRUE(T->Locate(u"Name"_S, u"changed"_S, {}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 1);

    auto src = NewOwned<TDataSource>(nullptr);
    auto link = NewOwned<TDataLinkVz>();
    link->SetBufferCount(3);
    link->SetDataSource(src.get());
    std::vector<TDataEvent> heard;
    link->OnDataEvent = [&heard](TDataEvent Event, NativeInt) { heard.push_back(Event); };
    T->BeforeScroll = [&](TDataSet* d) {
        if (!src->DataSet()) src->SetDataSet(d);
        heard.clear();
    };
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(5), {}));
    EXPECT_EQ(heard, (std::vector<TDataEvent>{deDataSetChange}));
    EXPECT_EQ(twice->AsInteger(), 10);
    EXPECT_EQ(link->RecordCount(), 3);
}

TEST_F(MemTableFixture, IndexedLocateWithRepeatedKeysFindsTheFirstRow) {
    T->SetCachedUpdates(false);
    const char16_t* names[] = {u"в", u"а", u"б", u"г"};
    for (int i = 0; i < 60; ++i) Add(i % 9, String::fromUtf16(names[i % 4]), i);
    TMTIndexVz* ix = T->MemTableData()->RecordsList()->Indexes()->Add();
    ix->SetFields(u"Id"_S);
    auto expectSame = [&](const char* When) {
        for (int key = -1; key <= 10; ++key) {
            ix->SetActive(false);
            T->First();
            const int want = T->Locate(u"Id"_S, Variant(key), {}) ? T->RecNo() : 0;
            ix->SetActive(true);
            T->First();
            const int got = T->Locate(u"Id"_S, Variant(key), {}) ? T->RecNo() : 0;
            ASSERT_EQ(got, want) << When << ", key " << key;
            if (key >= 0 && key < 9) {
                ASSERT_GT(got, 0) << When << ", key " << key;
                ASSERT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), key) << When;
            }
        }
    };
    ix->SetActive(true);
    expectSame("storage order");
    T->SetSortOrder(u"Name DESC; Price"_S);
    expectSame("sorted");
    T->SetSortOrder(String());
    ix->SetActive(true);
    for (int k = 0; k < 12; ++k) {
        T->SetRecNo(1 + (k * 17) % T->RecordCount());
        T->InsertRecord({Variant(k % 5), u"д"_S, Variant(100 + k)});
        T->SetRecNo(1 + (k * 29) % T->RecordCount());
        T->Delete();
    }
    T->MoveRecord(3, 40, 0, false);
    T->MoveRecord(50, 1, 0, false);
    expectSame("inserted, deleted and moved");
    T->SetFilter(u"Price > 20"_S);
    T->SetFiltered(true);
    expectSame("filtered");
    T->SetSortOrder(u"Name; Price DESC"_S);
    expectSame("filtered and sorted");
}

// A table made again with its fields in other places, or its store restructured while open, sorts
// by the fields its sort order names, not by the places they had.
TEST_F(MemTableFixture, TheSortOrderFollowsItsFieldsThroughStructureChanges) {
    T->SetSortOrder(u"Name"_S);
    T->Close();
    T->FieldDefs()->Clear();
    T->FieldDefs()->Add(u"Code"_S, ftInteger);
    T->FieldDefs()->Add(u"Id"_S, ftInteger);
    T->FieldDefs()->Add(u"Name"_S, ftString, 20);
    T->CreateDataSet();
    for (auto [code, id, name] : std::vector<std::tuple<int, int, const char16_t*>>{{3, 1, u"b"}, {1, 2, u"c"}, {2, 3, u"a"}})
        T->AppendRecord({Variant(code), Variant(id), Variant(String::fromUtf16(name))});
    EXPECT_EQ(Ids(), (std::vector<int>{3, 1, 2}));
    // The store restructured under the open table: Name moves to the front.
    TMTDataStructVz* s = T->MemTableData()->DataStruct();
    TMTDataStructVz* copy = s->BeginRestructure();
    copy->GetDataField(2)->SetIndex(0);
    s->EndRestructure(copy, true);
    T->Close();
    T->Open();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 1, 2}));
    T->AppendRecord({Variant(u"aa"_S), Variant(0), Variant(4)});
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 1, 2}));
}

// The store's structure changed under an open table: the table opens again over the store as it
// is, its fields made again from the new structure (restructured: the values follow their
// fields); a table showing the store of one that makes its table again closes with the emptied
// structure and shows the new one when opened. A driver attached is set aside meanwhile: it
// reads nothing for the reopen and serves the table again afterwards.
TEST_F(MemTableFixture, AStructureChangedUnderAnOpenTableOpensItAgain) {
    for (int i = 1; i <= 3; ++i) Add(i, String(QChar(u'a' + i - 1)), Variant(i * 1.5));
    T->SetRecNo(2);
    TMTDataStructVz* s = T->MemTableData()->DataStruct();
    TMTDataStructVz* copy = s->BeginRestructure();
    copy->GetDataField(1)->SetIndex(0);
    s->EndRestructure(copy, true);
    ASSERT_TRUE(T->Active());
    EXPECT_EQ(T->Fields()->Fields(0)->FieldName(), u"Name"_S);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
    T->Last();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"c"_S);
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 4.5);

    auto viewer = NewOwned<TMemTableVz>(nullptr);
    viewer->SetExternalMemData(T.get());
    viewer->Open();
    T->Close();
    T->FieldDefs()->Clear();
    T->FieldDefs()->Add(u"Id"_S, ftInteger);
    T->FieldDefs()->Add(u"K"_S, ftInteger);
    T->CreateDataSet();
    T->AppendRecord({Variant(7), Variant(70)});
    EXPECT_FALSE(viewer->Active());
    viewer->Open();
    EXPECT_EQ(viewer->FieldCount(), 2);
    EXPECT_EQ(viewer->FieldByName(u"K"_S)->AsInteger(), 70);
    viewer.reset();

    auto drv = NewOwned<TDataDriverVz>(nullptr);
    int reads = 0;
    drv->OnBuildDataStruct = [](TDataDriverVz*, TMTDataStructVz* S) { S->BuildDataFieldForDef(u"Id"_S, ftInteger, 0, 0); };
    drv->OnReadRecord = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz* Rec, bool& Eof) {
        Eof = reads >= 4;
        if (!Eof) Rec->SetDataValue(0, dvvValueVz, Variant(++reads));
    };
    T->Close();
    T->SetDataDriver(drv.get());
    T->Open();
    const int before = reads;
    ASSERT_LT(before, 4);
    copy = s->BeginRestructure();
    copy->BuildDataFieldForDef(u"Note"_S, ftString, 0, 10);
    s->EndRestructure(copy, true);
    ASSERT_TRUE(T->Active());
    EXPECT_EQ(reads, before);
    EXPECT_EQ(T->DataDriver(), drv.get());
    EXPECT_NE(T->FindField(u"Note"_S), nullptr);
    T->Last();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    T->SetDataDriver(nullptr);
}

TEST_F(MemTableFixture, SortOrderTexts) {
    Add(1, u"b"_S);
    Add(2, u"a"_S);
    Add(3, u"b"_S);
    Add(4, Null());
    Add(5, u"B"_S);
    struct Case {
        const char16_t* Order;
        std::vector<int> Expected;
    } cases[] = {
        {u"Name DESC; Id", {5, 1, 3, 2, 4}},
        {u"Name ASC DESC, Id DESC", {5, 3, 1, 2, 4}},
        {u"Name", {4, 2, 1, 3, 5}},
        {u"", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        T->SetSortOrder(String::fromUtf16(c.Order));
        EXPECT_EQ(Ids(), c.Expected) << String::fromUtf16(c.Order).toStdString();
    }
    EXPECT_ANY_THROW(T->SetSortOrder(u"Name Id"_S));
    EXPECT_ANY_THROW(T->SetSortOrder(u"Nope"_S));
    // Case-insensitive texts sort as equal, then by storage position.
    T->SetOptions({mtoTextFieldsCaseInsensitive});
    T->SetSortOrder(u"Name"_S);
    EXPECT_EQ(Ids(), (std::vector<int>{4, 2, 1, 3, 5}));
    T->SetSortOrder(u"Name DESC"_S);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 5, 2, 4}));
}

// A new order, maintained or one-time, leaves the user on the record they were on, at the row the
// order gives it, with a window of rows around it (a grid's) read in the new order; an order that
// does not read changes neither the rows nor the current record.
TEST_F(MemTableFixture, SortingKeepsTheCurrentRecord) {
    auto src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(T.get());
    auto link = NewOwned<TDataLinkVz>();
    link->SetBufferCount(4);
    link->SetDataSource(src.get());
    const std::function<void()> sorts[] = {
        [&] { T->SetSortOrder(u"Name"_S); },
        [&] { T->SortByFields(u"Name"_S); },
        [&] { T->SortWithExternalProc({false}, [&](Variant& V, int) { V = T->FieldByName(u"Name"_S)->AsVariant(); }); },
    };
    for (size_t k = 0; k < std::size(sorts); ++k) {
        SCOPED_TRACE(k);
        T->SetSortOrder(String());
        T->EmptyTable();
        // Names from e (Id 1) down to a (Id 5): the order by name reverses the rows.
        for (int i = 1; i <= 5; ++i) Add(i, String(QChar(u'f' - i)));
        T->SetRecNo(2);
        sorts[k]();
        EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 2);
        EXPECT_EQ(T->RecNo(), 4);
        std::vector<int> window;
        const int active = link->ActiveRecord();
        for (int r = 0; r < link->RecordCount(); ++r) {
            link->SetActiveRecord(r);
            window.push_back(T->FieldByName(u"Id"_S)->AsInteger());
        }
        link->SetActiveRecord(active);
        ASSERT_EQ(window.size(), 4u);
        EXPECT_TRUE(std::is_sorted(window.rbegin(), window.rend())) << "rows in the new order";
        EXPECT_EQ(window[static_cast<size_t>(active)], 2);
        T->Next();
        EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 1);
    }
    T->SetSortOrder(u"Name"_S);
    T->SetRecNo(3);
    EXPECT_ANY_THROW(T->SetSortOrder(u"Nope"_S));
    EXPECT_EQ(T->SortOrder(), u"Name"_S);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{5, 4, 3, 2, 1}));
    // An empty table sorts without a row to keep.
    T->EmptyTable();
    EXPECT_NO_THROW(T->SetSortOrder(u"Id"_S));
    EXPECT_TRUE(T->IsEmpty());
    link->SetDataSource(nullptr);
}

TEST_F(MemTableFixture, MaintainedOrderFollowsEdits) {
    Add(1, u"a"_S);
    Add(2, u"b"_S);
    Add(3, u"c"_S);
    T->SetSortOrder(u"Name"_S);
    T->SetRecNo(1);
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"z"_S);
    T->Post();
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 1);
    EXPECT_EQ(T->RecNo(), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 1}));
    T->Append();
    T->FieldByName(u"Id"_S)->SetAsInteger(4);
    T->FieldByName(u"Name"_S)->SetAsString(u"a"_S);
    T->Post();
    EXPECT_EQ(T->RecNo(), 1);
    EXPECT_EQ(Ids(), (std::vector<int>{4, 2, 3, 1}));
}

TEST_F(MemTableFixture, FilterTextEventAndNullResult) {
    for (int i = 1; i <= 6; ++i) Add(i, i % 2 ? u"odd"_S : u"even"_S, i <= 3 ? Variant(i * 10.0) : Null());
    T->SetFilter(u"Price > 15"_S);
    T->SetFiltered(true);
    // A Null price makes the comparison Null: the record is left out, without an error.
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3}));
    T->SetFilter(u"Name = 'odd' and Id > 1"_S);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 5}));
    T->SetOnFilterRecord([](TDataSet* DS, bool& Accept) { Accept = Accept && DS->FieldByName(u"Id"_S)->AsInteger() != 5; });
    EXPECT_EQ(Ids(), (std::vector<int>{3}));
    T->SetFiltered(false);
    EXPECT_EQ(T->RecordCount(), 6);
    // A record that no longer passes leaves the view when posted.
    T->SetOnFilterRecord({});
    T->SetFilter(u"Name = 'odd'"_S);
    T->SetFiltered(true);
    T->First();
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"even"_S);
    T->Post();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 5}));
}

// A posted edit that takes the record out of the filter leaves the cursor on the row the record
// left (now holding the record that moved up into it) or, from the last row, on the new last row.
// In storage and in sorted order alike.
TEST_F(MemTableFixture, ARecordPostedOutOfTheFilterLeavesTheCursorOnItsRow) {
    const struct {
        const char* Name;
        const char* Sort;
        int RecNo;     // the row edited
        int WantId;    // the record current after the post (0: the table is empty)
        int WantRecNo;
    } cases[] = {
        {"storage order, a middle row", "", 2, 5, 2},
        {"storage order, the first row", "", 1, 3, 1},
        {"storage order, the last row", "", 3, 3, 2},
        {"sorted, a middle row", "Price", 2, 1, 2},
        {"sorted, the last row", "Price", 3, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        T->SetFiltered(false);
        T->SetSortOrder(String());
        T->EmptyTable();
        // Prices run backwards so that the sorted order differs from the storage order.
        for (int i = 1; i <= 6; ++i) Add(i, i % 2 ? u"odd"_S : u"even"_S, Variant(100.0 - i));
        T->SetSortOrder(String::fromLatin1(c.Sort));
        T->SetFilter(u"Name = 'odd'"_S);
        T->SetFiltered(true);
        T->SetRecNo(c.RecNo);
        const int left = T->FieldByName(u"Id"_S)->AsInteger();
        T->Edit();
        T->FieldByName(u"Name"_S)->SetAsString(u"even"_S);
        T->Post();
        EXPECT_EQ(T->RecordCount(), 2);
        EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), c.WantId);
        EXPECT_EQ(T->RecNo(), c.WantRecNo);
        EXPECT_NE(T->FieldByName(u"Id"_S)->AsInteger(), left);
    }
    // The only record leaving: the table shows none.
    T->SetSortOrder(String());
    T->SetFilter(u"Id = 1"_S);
    T->First();
    T->Edit();
    T->FieldByName(u"Id"_S)->SetAsInteger(7);
    T->Post();
    EXPECT_TRUE(T->IsEmpty());
    EXPECT_TRUE(T->Eof());
}

// A filter switched on or changed leaves the cursor on the first row as a move there does: the
// scroll events fire once each, with the new rows in place.
TEST_F(MemTableFixture, AFilterChangeMovesToTheFirstRowWithTheScrollEvents) {
    for (int i = 1; i <= 6; ++i) Add(i, i % 2 ? u"odd"_S : u"even"_S, Variant(i * 10.0));
    T->Last();
    int before = 0;
    std::vector<int> after;
    T->BeforeScroll = [&](TDataSet*) { ++before; };
    T->AfterScroll = [&](TDataSet* DS) { after.push_back(DS->FieldByName(u"Id"_S)->AsInteger()); };
    T->SetFilter(u"Name = 'even'"_S);
    EXPECT_TRUE(after.empty()) << "not filtered yet: the text is only kept";
    T->SetFiltered(true);
    T->SetFilter(u"Price > 35"_S);
    T->SetFiltered(false);
    EXPECT_EQ(after, (std::vector<int>{2, 4, 1}));
    EXPECT_EQ(before, 3);
    EXPECT_EQ(T->RecNo(), 1);
}

// A filter pass tests many records at once when only texts decide (the filter's and the extra
// filters'); with an event in the chain it goes record by record. Both give the same rows in storage and in sorted order,
// under every status filter, and a record whose test raises is reported and shown either way.
TEST_F(MemTableFixture, FilterOverManyRecordsMatchesOneByOne) {
    for (int i = 1; i <= 300; ++i)
        Add(i, i % 7 == 0 ? Null() : Variant(i % 3 == 0 ? u"True"_S : (i % 2 ? u"odd"_S : u"even"_S)),
            i % 5 == 0 ? Null() : Variant((i * 37) % 200 + 0.5));
    // Changes in the log: modified, deleted and inserted records.
    T->SetRecNo(10);
    T->Edit();
    T->FieldByName(u"Price"_S)->SetAsFloat(150.5);
    T->Post();
    T->SetRecNo(20);
    T->Delete();
    T->Append();
    T->FieldByName(u"Id"_S)->SetAsInteger(1000);
    T->FieldByName(u"Price"_S)->SetAsFloat(199);
    T->Post();

    static int reported = 0;
    auto* const oldHook = ApplicationHandleException;
    ApplicationHandleException = [](TObject*) { ++reported; };
    auto rows = [&](bool OneByOne, int& Reported) {
        if (OneByOne) T->SetOnFilterRecord([](TDataSet*, bool&) {});
        reported = 0;
        T->SetFiltered(true);
        Reported = reported;
        std::vector<int> r = Ids();
        T->SetFiltered(false);
        T->SetOnFilterRecord({});
        return r;
    };
    const TUpdateStatusSet statuses[] = {{usUnmodified, usModified, usInserted}, {usModified, usInserted}, {usDeleted},
                                         {usUnmodified, usModified, usInserted, usDeleted}};
    const char16_t* texts[] = {u"Price > 100", u"150 < Price", u"Price <= 50 OR Id >= 290", u"Name = 'odd' AND Price IS NOT NULL",
                               u"NOT (Id IN (3, 9, 1000))", u"UPPER(Name) = 'EVEN'", u"Name"};
    for (const String& order : {String(), u"Price;Id"_S}) {
        T->SetSortOrder(order);
        for (const TUpdateStatusSet& status : statuses) {
            T->SetStatusFilter(status);
            for (const char16_t* text : texts) {
                T->SetFilter(String::fromUtf16(text));
                int atOnce = 0, oneByOne = 0;
                const std::vector<int> want = rows(true, oneByOne);
                EXPECT_EQ(rows(false, atOnce), want) << String::fromUtf16(text).toStdString() << " sorted by '"
                                                     << order.toStdString() << "'";
                EXPECT_EQ(atOnce, oneByOne) << String::fromUtf16(text).toStdString();
            }
        }
    }

    // The same texts as extra filters (a grid's column filters), alone and after a filter text:
    // at once, and record by record when an extra filter's event is in the chain.
    for (const String& order : {String(), u"Price;Id"_S}) {
        T->SetSortOrder(order);
        for (const String& first : {String(), u"Price > 100"_S}) {
            T->SetFilter(first);
            for (const char16_t* text : texts) {
                auto extraRows = [&](bool OneByOne, int& Reported) {
                    TMemTableFilterItemVz* item = T->AddFilter(String::fromUtf16(text), {});
                    TMemTableFilterItemVz* pass = OneByOne ? T->AddFilter(String(), [](TDataSet*, bool&) {}) : nullptr;
                    reported = 0;
                    T->SetFiltered(true);
                    Reported = reported;
                    std::vector<int> r = Ids();
                    T->SetFiltered(false);
                    T->DeleteFilter(item);
                    if (pass) T->DeleteFilter(pass);
                    return r;
                };
                int atOnce = 0, oneByOne = 0;
                const std::vector<int> want = extraRows(true, oneByOne);
                EXPECT_EQ(extraRows(false, atOnce), want) << String::fromUtf16(text).toStdString() << " after '"
                                                          << first.toStdString() << "' sorted by '" << order.toStdString() << "'";
                EXPECT_EQ(atOnce, oneByOne) << String::fromUtf16(text).toStdString() << " after '" << first.toStdString() << "'";
            }
        }
    }

    // Pinned: the rows a plain loop picks, and the records whose test raised shown.
    T->SetSortOrder(String());
    T->SetFilter(String());
    T->SetStatusFilter({usUnmodified, usModified, usInserted});
    T->SetFilter(u"Price > 100"_S);
    std::vector<int> want;
    for (int i = 1; i <= 300; ++i) {
        const double price = i == 10 ? 150.5 : (i * 37) % 200 + 0.5;
        if (i != 20 && (i == 10 || i % 5 != 0) && price > 100) want.push_back(i);
    }
    want.push_back(1000);
    int count = 0;
    EXPECT_EQ(rows(false, count), want);
    T->SetFilter(u"Name"_S);
    const std::vector<int> named = rows(false, count);
    EXPECT_GT(count, 0);
    EXPECT_EQ(named.size(), 300u - 300u / 7 - 1) << "every record but the Nulls and the deleted one";
    ApplicationHandleException = oldHook;
}

TEST_F(MemTableFixture, LocateLookupAndLookupAll) {
    Add(1, u"Иванов"_S, 10.0);
    Add(2, u"Петров"_S, 12.0);
    Add(12, u"Иванов"_S, 5.0);
    Add(4, u"Сидоров"_S);
    EXPECT_TRUE(T->Locate(u"Name"_S, u"Петров"_S, {}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 2);
    EXPECT_TRUE(T->Locate(u"Name"_S, u"сид"_S, {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 4);
    EXPECT_FALSE(T->Locate(u"Name"_S, u"Нет"_S, {}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 4);
    // Partial keys compare texts, also for numbers: 12 matches 1 only after 1 itself.
    T->SetRecNo(1);
    EXPECT_TRUE(T->Locate(u"Price"_S, Variant(u"1"_S), {loPartialKey}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 1);
    EXPECT_TRUE(T->Locate(u"Id;Name"_S, VarArrayOf({Variant(12), Variant(u"Иванов"_S)}), {}));
    EXPECT_EQ(T->RecNo(), 3);

    T->SetRecNo(1);
    EXPECT_EQ(T->Lookup(u"Id"_S, Variant(4), u"Name"_S).AsString(), u"Сидоров"_S);
    EXPECT_EQ(T->RecNo(), 1);
    EXPECT_TRUE(VarIsEmpty(T->Lookup(u"Id"_S, Variant(77), u"Name"_S)));
    Variant all = T->LookupAll(u"Name"_S, u"Иванов"_S, u"Id"_S);
    ASSERT_TRUE(VarIsArray(all));
    EXPECT_EQ(all.GetElement(0).AsInteger(), 1);
    EXPECT_EQ(all.GetElement(1).AsInteger(), 12);
    EXPECT_EQ(T->LookupAll(u"Name"_S, u"Петров"_S, u"Id"_S).AsInteger(), 2);

    // With an index on the key the lookup takes it and finds the same record.
    TMTIndexVz* ix = T->MemTableData()->RecordsList()->Indexes()->Add();
    ix->SetFields(u"Id"_S);
    ix->SetActive(true);
    EXPECT_TRUE(T->Locate(u"Id"_S, Variant(12), {}));
    EXPECT_EQ(T->RecNo(), 3);
}

// Without an index Locate walks the stored values: the key's kind is read once, and each row
// answers as the general equality does (integers of any kind as numbers, texts exactly, Null
// never, other kinds by the general rule).
TEST_F(MemTableFixture, LocateWithoutIndexMatchesTheGeneralEquality) {
    T->AppendRecord({Null(), u"Иванов"_S, 12.0});
    Add(12, Null(), 3.0);
    Add(7, u"иванов"_S, Null());
    Add(12, u"12"_S, 12.5);
    const Variant keys[] = {Variant(12), Variant(static_cast<short>(12)), Variant(12LL), Variant(12.0), Variant(u"12"_S),
                            Variant(u"Иванов"_S), Variant(u"иванов"_S), Variant(u"ИВАНОВ"_S), Null(), Variant(),
                            Variant(7), Variant(12.5), Variant(3)};
    for (const String& field : {u"Id"_S, u"Name"_S, u"Price"_S}) {
        const int pos = T->FieldByName(field)->FieldNo() - 1;
        for (const Variant& key : keys) {
            int want = 0;
            for (int i = 0; i < T->MemTableData()->RecordsList()->Count() && want == 0; ++i)
                if (VarEqualsVz(T->MemTableData()->RecordsList()->Rec(i)->Value(pos), key)) want = i + 1;
            T->First();
            const bool found = T->Locate(field, key, {});
            EXPECT_EQ(found ? T->RecNo() : 0, want) << field.toStdString() << " = " << VarToStr(key).toStdString();
        }
    }
    // The key fields are resolved again once the dataset has made new fields.
    EXPECT_TRUE(T->Locate(u"Id"_S, Variant(7), {}));
    T->Close();
    T->Open();
    EXPECT_TRUE(T->Locate(u"id"_S, Variant(7), {}));
    EXPECT_EQ(T->RecNo(), 3);
}

// Locate by a unique indexed integer field answers as it does without the index for keys of other
// kinds (other integer kinds, a float equal to a key or not, texts of numbers, Null, numbers out of
// the field's range), each asked right after an integer key found the record by the index. (A
// text that is no number, or Unassigned, cannot be compared with the index's keys: the index
// raises for them.)
TEST_F(MemTableFixture, IndexedLocateOfAnyKeyKindAnswersAsTheRowSearch) {
    T->SetCachedUpdates(false);
    for (int i = 1; i <= 40; ++i) Add(i * 2, String(u"n%1"_S).arg(i), Variant(i * 0.5));
    T->AppendRecord({Null(), u"null"_S, Null()});
    TMTIndexVz* ix = T->MemTableData()->RecordsList()->Indexes()->Add();
    ix->SetFields(u"Id"_S);
    const Variant keys[] = {Variant(42), Variant(43), Variant(static_cast<short>(42)), Variant(42LL), Variant(42.0), Variant(42.5),
                            Variant(u"42"_S), Variant(u" 42"_S), Variant(u"43"_S), Null(), Variant(5000000000LL),
                            Variant(-4294967254LL), Variant(static_cast<unsigned char>(80)), Variant(true)};
    auto answer = [&](const Variant& Key) -> std::string {
        T->First();
        try {
            if (!T->Locate(u"Id"_S, Key, {})) return "not found at " + std::to_string(T->RecNo());
            return std::to_string(T->RecNo()) + " " + T->FieldByName(u"Name"_S)->AsString().toStdString();
        } catch (const Exception& E) {
            return "error " + E.Message().toStdString();
        }
    };
    for (const Variant& key : keys) {
        ix->SetActive(false);
        const std::string want = answer(key);
        ix->SetActive(true);
        ASSERT_TRUE(T->Locate(u"Id"_S, Variant(10), {}));
        EXPECT_EQ(T->RecNo(), 5);
        EXPECT_EQ(answer(key), want) << VarToStr(key).toStdString();
    }
    // The same text made anew, and a key field list of another text.
    const String id = String(u"I"_S) + u'd';
    ASSERT_TRUE(T->Locate(id, Variant(80), {}));
    EXPECT_EQ(T->RecNo(), 40);
    ASSERT_TRUE(T->Locate(u"Name"_S, u"n3"_S, {}));
    EXPECT_EQ(T->RecNo(), 3);
    ASSERT_TRUE(T->Locate(id, Variant(8), {}));
    EXPECT_EQ(T->RecNo(), 4);
}

// The mend to the index shift: records 1..5, cached updates, delete the first two, insert Id 99
// at position 4 of the store, look up 5.
TEST_F(MemTableFixture, IndexLookupAfterCachedDeletesAndInsert) {
    for (int i = 1; i <= 5; ++i) Add(i, u"x"_S);
    TMTIndexVz* ix = T->MemTableData()->RecordsList()->Indexes()->Add();
    ix->SetFields(u"Id"_S);
    ix->SetActive(true);
    T->SetCachedUpdates(true);
    T->First();
    T->Delete();
    T->Delete();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5}));
    T->SetRecNo(2);  // Id 4, store position 3
    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(99);
    T->Post();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 99, 4, 5}));
    EXPECT_EQ(T->Lookup(u"Id"_S, Variant(5), u"Id"_S).AsInteger(), 5);
    EXPECT_EQ(T->Lookup(u"Id"_S, Variant(4), u"Id"_S).AsInteger(), 4);
    EXPECT_EQ(T->Lookup(u"Id"_S, Variant(99), u"Id"_S).AsInteger(), 99);
}

TEST_F(MemTableFixture, CachedUpdatesApplyCancelRevert) {
    for (int i = 1; i <= 3; ++i) Add(i, u"x"_S);
    T->SetCachedUpdates(true);
    EXPECT_FALSE(T->HasCachedChanges());
    T->First();
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"y"_S);
    T->Post();
    EXPECT_EQ(T->UpdateStatus(), usModified);
    EXPECT_TRUE(T->HasCachedChanges());
    T->Append();
    T->FieldByName(u"Id"_S)->SetAsInteger(4);
    T->Post();
    EXPECT_EQ(T->UpdateStatus(), usInserted);
    T->SetRecNo(2);
    T->Delete();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4}));
    T->CancelUpdates();
    EXPECT_FALSE(T->HasCachedChanges());
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
    T->First();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"x"_S);

    // A modified record that is then deleted keeps its oldest values for the writer.
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"z"_S);
    T->Post();
    TMemoryRecordVz* rec = T->Rec();
    T->Delete();
    EXPECT_EQ(rec->UpdateStatus(), usDeleted);
    EXPECT_EQ(rec->GetDataValue(1, dvvOldestValue).AsString(), u"x"_S);
    T->SetStatusFilter({usDeleted});
    EXPECT_EQ(Ids(), (std::vector<int>{1}));
    T->RevertRecord();
    T->SetStatusFilter({usUnmodified, usModified, usInserted});
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
    T->First();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"x"_S);

    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"w"_S);
    T->Post();
    EXPECT_EQ(T->ApplyUpdates(-1), 0);  // no driver: the log is merged
    EXPECT_FALSE(T->HasCachedChanges());
    EXPECT_EQ(T->UpdateStatus(), usUnmodified);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"w"_S);
}

// A driver that records what reaches it and can fail.
class TRecordingDriver : public TDataDriverVz {
    SDELKA_CLASS(TRecordingDriver, TDataDriverVz)
protected:
    explicit TRecordingDriver(TComponent* AOwner) : TDataDriverVz(AOwner) {}
    ~TRecordingDriver() override = default;

public:
    std::vector<std::pair<TUpdateStatus, int>> Applied;
    bool Fail = false;
    int ApplyUpdates(TMemTableDataVz* Store) override {
        if (Fail) throw EDatabaseError(u"server said no"_S);
        TObjectListVz* log = Store->RecordsList()->DeltaList();
        for (int i = 0; i < log->Count(); ++i)
            if (auto* r = static_cast<TMemoryRecordVz*>(log->Items(i)))
                Applied.push_back({r->UpdateStatus(), r->GetDataValue(0, dvvOldestValue).AsInteger()});
        Store->RecordsList()->MergeChangeLog();
        return 0;
    }
};

// A record whose apply failed keeps the error as it was raised, of its own class: a server's error
// keeps its state and whether the connection was lost with it, as the apply's own error does.
TEST_F(MemTableFixture, AStoredUpdateErrorKeepsWhetherTheConnectionWasLost) {
    Add(1, u"x"_S);
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    T->SetDataDriver(drv.get());
    T->SetCachedUpdates(true);
    T->First();
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"y"_S);
    T->Post();
    // Every record's write fails (the connection lost or not), and the handler skips it.
    auto failSkipped = [&](bool lost) {
        drv->OnUpdateRecord = [lost](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*) {
            EPgError e(u"server gone"_S, lost ? u"08006"_S : u"23505"_S);
            e.SetConnectionLost(lost);
            throw e;
        };
        drv->OnUpdateError = [](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*, TUpdateErrorActionVz& A) {
            A = ueaCountinueSkip;
        };
    };
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "connection lost" : "refused by the server");
        failSkipped(lost);
        EXPECT_EQ(T->ApplyUpdates(-1), 0);
        ASSERT_NE(T->UpdateError(), nullptr);
        auto* stored = dynamic_cast<EPgError*>(T->UpdateError()->ExceptionObject());
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->ConnectionLost(), lost);
        EXPECT_EQ(stored->SqlState(), lost ? u"08006"_S : u"23505"_S);
        EXPECT_EQ(stored->Message(), u"server gone"_S);
        // Answered to raise, the apply's own error is the same.
        drv->OnUpdateError = nullptr;
        try {
            T->ApplyUpdates(-1);
            ADD_FAILURE() << "no error";
        } catch (const EPgError& E) {
            EXPECT_EQ(E.ConnectionLost(), lost);
        }
    }
    // Written through (no cached updates), a record the handler skipped raises its stored error
    // as it was, the lost connection with it.
    ASSERT_NO_THROW(T->CancelUpdates());
    T->SetCachedUpdates(false);
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "written through, connection lost" : "written through, refused");
        failSkipped(lost);
        T->First();
        T->Edit();
        T->FieldByName(u"Name"_S)->SetAsString(u"z"_S);
        try {
            T->Post();
            ADD_FAILURE() << "a skipped write-through posted";
        } catch (const EPgError& E) {
            EXPECT_EQ(E.ConnectionLost(), lost);
            EXPECT_EQ(E.SqlState(), lost ? u"08006"_S : u"23505"_S);
            EXPECT_EQ(E.Message(), u"server gone"_S);
        }
        T->Cancel();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"x"_S);
    }
    T->SetDataDriver(nullptr);
}

// Without cached updates each change reaches the driver at once, made through the table itself or
// through another table showing its store (the store's receivers that apply updates write it); a
// failing write leaves the store as it was; a driver detached or freed writes nothing more.
TEST_F(MemTableFixture, WithoutCachedUpdatesEachChangeReachesTheDriverAtOnce) {
    for (bool viaOther : {false, true}) {
        SCOPED_TRACE(viaOther ? "through another table over the store" : "through the table");
        T->EmptyTable();
        Add(1, u"x"_S);
        Add(2, u"x"_S);
        auto drv = NewOwned<TRecordingDriver>(nullptr);
        T->SetDataDriver(drv.get());
        TOwned<TMemTableVz> other;
        TCustomMemTableVz* t = T.get();
        if (viaOther) {
            other = NewOwned<TMemTableVz>(nullptr);
            other->SetExternalMemData(T.get());
            other->Open();
            t = other.get();
        }
        t->First();
        t->Edit();
        t->FieldByName(u"Id"_S)->SetAsInteger(10);
        t->Post();
        t->Append();
        t->FieldByName(u"Id"_S)->SetAsInteger(3);
        t->Post();
        t->First();
        t->Delete();
        using P = std::pair<TUpdateStatus, int>;
        EXPECT_EQ(drv->Applied, (std::vector<P>{{usModified, 1}, {usInserted, 3}, {usDeleted, 10}}));
        EXPECT_FALSE(t->HasCachedChanges());
        // A failing write leaves the store as it was.
        drv->Fail = true;
        t->Edit();
        t->FieldByName(u"Id"_S)->SetAsInteger(20);
        EXPECT_THROW(t->Post(), EDatabaseError);
        t->Cancel();
        EXPECT_EQ(Ids(), (std::vector<int>{2, 3}));
        EXPECT_THROW(t->Delete(), EDatabaseError);
        EXPECT_EQ(Ids(), (std::vector<int>{2, 3}));
        EXPECT_FALSE(t->HasCachedChanges());
        drv->Fail = false;
        // The driver detached, then freed: the edits stay in memory, as with none.
        drv->Applied.clear();
        T->SetDataDriver(nullptr);
        t->First();
        t->Edit();
        t->FieldByName(u"Id"_S)->SetAsInteger(11);
        t->Post();
        EXPECT_TRUE(drv->Applied.empty());
        T->SetDataDriver(drv.get());
        drv.reset();
        t->Edit();
        t->FieldByName(u"Id"_S)->SetAsInteger(12);
        t->Post();
        EXPECT_EQ(Ids(), (std::vector<int>{12, 3}));
        EXPECT_FALSE(t->HasCachedChanges());
    }
}


// Loading from another in-memory table: what its filter shows or every stored record, from its
// current record on; as the user's inserts the records are logged under cached updates and, without
// them, each is written through at once (one the database refuses is not loaded).
TEST_F(MemTableFixture, LoadFromAnotherMemTable) {
    for (int i = 1; i <= 4; ++i) Add(i, String(QChar(u'a' + i - 1)));
    T->SetFilter(u"Id > 1"_S);
    T->SetFiltered(true);
    auto u = NewOwned<TMemTableVz>(nullptr);
    auto ids = [&] {
        std::vector<int> r;
        for (u->First(); !u->Eof(); u->Next()) r.push_back(u->FieldByName(u"Id"_S)->AsInteger());
        return r;
    };
    EXPECT_EQ(u->LoadFromMemTableVz(T.get(), 0, lmCopy, {tloOpenOnLoad}), 3);
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(u->LoadFromMemTableVz(T.get(), 0, lmCopy, {tloDisregardFilterVz}), 4);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(u->HasCachedChanges());
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(3), {}));
    EXPECT_EQ(u->LoadFromMemTableVz(T.get(), 5, lmAppend, {}), 2);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 3, 4}));

    u->SetCachedUpdates(true);
    EXPECT_EQ(u->LoadFromMemTableVz(T.get(), 1, lmAppend, {tloUseCachedUpdatesVz}), 1);
    EXPECT_TRUE(u->HasCachedChanges());
    u->Last();
    EXPECT_EQ(u->UpdateStatus(), usInserted);
    u->CancelUpdates();
    u->SetCachedUpdates(false);

    auto drv = NewOwned<TRecordingDriver>(nullptr);
    u->SetDataDriver(drv.get());
    EXPECT_EQ(u->LoadFromMemTableVz(T.get(), 2, lmAppend, {tloUseCachedUpdatesVz}), 2);
    using P = std::pair<TUpdateStatus, int>;
    EXPECT_EQ(drv->Applied, (std::vector<P>{{usInserted, 3}, {usInserted, 4}}));
    EXPECT_FALSE(u->HasCachedChanges());
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 3, 4, 3, 4}));
    drv->Fail = true;
    EXPECT_THROW(u->LoadFromMemTableVz(T.get(), 1, lmAppend, {tloUseCachedUpdatesVz}), EDatabaseError);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4, 3, 4, 3, 4}));
    u->SetDataDriver(nullptr);
}

// A copy of another in-memory table shows its columns as the source's fields show them: the
// caption, alignment and visibility given to a source field come along with the structure.
TEST_F(MemTableFixture, ACopiedTableShowsTheSourceFieldsCaptionsAlignmentAndVisibility) {
    Add(1, u"a"_S, 1.5);
    T->FieldByName(u"Name"_S)->SetDisplayLabel(u"Фамилия"_S);
    T->FieldByName(u"Name"_S)->SetAlignment(taCenter);
    T->FieldByName(u"Price"_S)->SetVisible(false);
    for (TLoadMode mode : {lmCopy, lmCopyStructureOnly}) {
        SCOPED_TRACE(mode == lmCopy ? "copy" : "structure only");
        auto u = NewOwned<TMemTableVz>(nullptr);
        u->LoadFromMemTableVz(T.get(), 0, mode, {tloOpenOnLoad});
        ASSERT_TRUE(u->Active());
        EXPECT_EQ(u->FieldByName(u"Name"_S)->DisplayLabel(), u"Фамилия"_S);
        EXPECT_EQ(u->FieldByName(u"Name"_S)->Alignment(), taCenter);
        EXPECT_TRUE(u->FieldByName(u"Name"_S)->Visible());
        EXPECT_FALSE(u->FieldByName(u"Price"_S)->Visible());
        EXPECT_EQ(u->FieldByName(u"Id"_S)->DisplayLabel(), u"Id"_S);
        EXPECT_EQ(u->FieldByName(u"Id"_S)->Alignment(), taRightJustify);
        EXPECT_EQ(u->RecordCount(), mode == lmCopy ? 1 : 0);
    }
}

// Cached updates switched off while the change log still holds a change: Cancel drops what was
// typed into an edit, an append or an insert (it posts nothing) and leaves the logged change of
// another record alone, also after a unique index refused the post; the table then leaves edit
// and moves freely, and the logged change can still be cancelled as a whole.
TEST(MemTableCancelWithALeftOverLog, DropsTheTypedRecordAndLeavesEdit) {
    enum Op { kEdit, kAppend, kInsert };
    for (Op op : {kEdit, kAppend, kInsert})
        for (bool refused : {false, true}) {
            SCOPED_TRACE(testing::Message() << "op " << op << (refused ? ", post refused" : ""));
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->FieldDefs()->Add(u"Id"_S, ftInteger);
            t->FieldDefs()->Add(u"Name"_S, ftString, 20);
            t->CreateDataSet();
            TMTIndexVz* ix = t->MemTableData()->RecordsList()->Indexes()->Add();
            ix->SetFields(u"Id"_S);
            ix->SetUnical(true);
            ix->SetActive(true);
            for (int i = 1; i <= 3; ++i) t->AppendRecord({Variant(i), String(QChar(u'a' + i - 1))});
            t->SetCachedUpdates(true);
            ASSERT_TRUE(t->Locate(u"Id"_S, Variant(3), {}));
            t->Edit();
            t->FieldByName(u"Name"_S)->SetAsString(u"C"_S);
            t->Post();
            t->SetCachedUpdates(false);
            ASSERT_TRUE(t->HasCachedChanges());

            ASSERT_TRUE(t->Locate(u"Id"_S, Variant(op == kInsert ? 2 : 1), {}));
            if (op == kEdit) t->Edit();
            else if (op == kAppend) t->Append();
            else t->Insert();
            t->FieldByName(u"Id"_S)->SetAsInteger(refused ? 2 : 100);
            t->FieldByName(u"Name"_S)->SetAsString(u"typed"_S);
            if (refused) {
                EXPECT_THROW(t->Post(), Exception);
                EXPECT_EQ(t->State(), op == kEdit ? dsEdit : dsInsert);
            }
            ASSERT_NO_THROW(t->Cancel());
            EXPECT_EQ(t->State(), dsBrowse);
            ASSERT_NO_THROW(t->First());
            ASSERT_NO_THROW(t->Next());
            std::vector<std::pair<int, String>> rows;
            for (t->First(); !t->Eof(); t->Next())
                rows.emplace_back(t->FieldByName(u"Id"_S)->AsInteger(), t->FieldByName(u"Name"_S)->AsString());
            EXPECT_EQ(rows, (std::vector<std::pair<int, String>>{{1, u"a"_S}, {2, u"b"_S}, {3, u"C"_S}}));
            EXPECT_TRUE(t->HasCachedChanges());
            t->CancelUpdates();
            ASSERT_TRUE(t->Locate(u"Id"_S, Variant(3), {}));
            EXPECT_EQ(t->FieldByName(u"Name"_S)->AsString(), u"c"_S);
            EXPECT_FALSE(t->HasCachedChanges());
        }
}

// With changes left in the log from a time of cached updates, each change made without them
// reaches the driver alone, the log keeping the others; a record inserted in that time reaches
// it as an insert when it is edited, and its logged change is then written.
TEST_F(MemTableFixture, AWriteThroughHandsTheDriverOnlyItsOwnChange) {
    for (int i = 1; i <= 3; ++i) Add(i, u"x"_S);
    T->SetCachedUpdates(true);
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(3), {}));
    T->Edit();
    T->FieldByName(u"Id"_S)->SetAsInteger(30);
    T->Post();
    Add(4, u"x"_S);
    T->SetCachedUpdates(false);
    auto drv = NewOwned<TRecordingDriver>(nullptr);
    T->SetDataDriver(drv.get());
    using P = std::pair<TUpdateStatus, int>;
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(1), {}));
    T->Edit();
    T->FieldByName(u"Id"_S)->SetAsInteger(10);
    T->Post();
    EXPECT_EQ(drv->Applied, (std::vector<P>{{usModified, 1}}));
    Add(5, u"x"_S);
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(2), {}));
    T->Delete();
    EXPECT_EQ(drv->Applied, (std::vector<P>{{usModified, 1}, {usInserted, 5}, {usDeleted, 2}}));
    EXPECT_TRUE(T->HasCachedChanges());
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(4), {}));
    T->Edit();
    T->FieldByName(u"Id"_S)->SetAsInteger(40);
    T->Post();
    EXPECT_EQ(drv->Applied.back(), (P{usInserted, 40}));
    EXPECT_EQ(T->UpdateStatus(), usUnmodified);
    // What is left in the log is the edit of record 3 alone.
    drv->Applied.clear();
    T->ApplyUpdates(-1);
    EXPECT_EQ(drv->Applied, (std::vector<P>{{usModified, 3}}));
    EXPECT_EQ(Ids(), (std::vector<int>{10, 30, 40, 5}));
    T->SetDataDriver(nullptr);
}

TEST_F(MemTableFixture, LoadFromDataSetAndSaveToDataSet) {
    auto src = NewOwned<TTestTableDataSet>(nullptr);
    src->FieldDefs()->Add(u"Id"_S, ftInteger);
    src->FieldDefs()->Add(u"Name"_S, ftString, 20);
    src->FieldDefs()->Add(u"Qty"_S, ftInteger);
    src->CreateDataSet();
    for (int i = 1; i <= 5; ++i) src->AppendRecord({Variant(i), Variant(u"n"_S + String::number(i)), Variant(i * 2)});
    src->Close();

    EXPECT_EQ(T->LoadFromDataSet(src.get(), 0, lmCopy, false), 5);
    EXPECT_FALSE(src->Active());
    EXPECT_EQ(T->FieldCount(), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(T->FieldByName(u"Qty"_S)->AsInteger(), 2);
    EXPECT_EQ(T->UpdateStatus(), usUnmodified);

    // A positive count starts at the source's current record.
    src->Open();
    src->SetRecNo(4);
    EXPECT_EQ(T->LoadFromDataSet(src.get(), 10, lmAppend, false), 2);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 4, 5}));

    auto dest = NewOwned<TTestTableDataSet>(nullptr);
    dest->FieldDefs()->Add(u"Qty"_S, ftInteger);
    dest->FieldDefs()->Add(u"Id"_S, ftInteger);
    dest->CreateDataSet();
    EXPECT_EQ(T->SaveToDataSet(dest.get(), 0), 7);
    dest->Last();
    EXPECT_EQ(dest->FieldByName(u"Id"_S)->AsInteger(), 5);
    EXPECT_EQ(dest->FieldByName(u"Qty"_S)->AsInteger(), 10);
}

// A copy that fails on a record, through this table's edits or into another dataset, leaves no
// half-made record behind in insert state, where the next move would post it: the records
// copied before the failure stay and the failing one is not added.
TEST_F(MemTableFixture, ACopyThatFailsMidwayLeavesNoHalfMadeRecord) {
    auto src = NewOwned<TMemTableVz>(nullptr);
    src->FieldDefs()->Add(u"Id"_S, ftString, 5);
    src->CreateDataSet();
    for (const char* id : {"1", "x", "3"}) src->AppendRecord({Variant(QString::fromLatin1(id))});
    T->SetCachedUpdates(true);
    EXPECT_ANY_THROW(T->LoadFromDataSet(src.get(), 0, lmAppend, true));
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(Ids(), (std::vector<int>{1}));

    Add(2, u"b"_S);
    auto dest = NewOwned<TMemTableVz>(nullptr);
    dest->FieldDefs()->Assign(T->FieldDefs());
    dest->CreateDataSet();
    dest->BeforePost = [](TDataSet* D) {
        if (D->FieldByName(u"Id"_S)->AsInteger() == 2) DatabaseError(u"refused"_S);
    };
    EXPECT_THROW(T->SaveToDataSet(dest.get(), 0), EDatabaseError);
    EXPECT_EQ(dest->State(), dsBrowse);
    dest->BeforePost = nullptr;
    dest->First();
    EXPECT_EQ(dest->RecordCount(), 1);
}

// A loader copies a field's value into a record by the field's kind (SetFieldValue): every kind of
// source field, with a value and Null, stores what the field's AsVariant would, into a field of the
// same kind, of another kind (the casts and their errors) and into whole Variant fields; a copy of
// the whole dataset reads back as the source.
TEST_F(MemTableFixture, FieldValuesCopiedByKindAgreeWithTheirVariants) {
    struct Col {
        const char16_t* Name;
        TFieldType Type;
        int Size;
        Variant Value;
    };
    Variant bytes = VarArrayCreate({0, 2}, varByte);
    for (int i = 0; i < 3; ++i) bytes.PutElement(i, Variant(static_cast<unsigned char>(1 + i)));
    const std::vector<Col> cols = {
        {u"Int", ftInteger, 0, Variant(-7)},
        {u"Auto", ftAutoInc, 0, Variant(5)},
        {u"Small", ftSmallint, 0, Variant(static_cast<short>(300))},
        {u"Word", ftWord, 0, Variant(static_cast<unsigned short>(65535))},
        {u"Large", ftLargeint, 0, Variant(static_cast<long long>(1) << 40)},
        {u"Float", ftFloat, 0, Variant(2.5)},
        {u"Money", ftCurrency, 0, Variant(12.34)},
        {u"Single", ftSingle, 0, Variant(1.5)},
        {u"Bcd", ftBCD, 4, Variant(Currency::FromRaw(123456))},
        {u"Fmt", ftFMTBcd, 4, VarFMTBcdCreate(12345.6789, 18, 4)},
        {u"Day", ftDate, 0, VarFromDateTime(45000.0)},
        {u"Hour", ftTime, 0, VarFromDateTime(0.5)},
        {u"Moment", ftDateTime, 0, VarFromDateTime(45000.75)},
        {u"Stamp", ftTimeStamp, 0, VarSQLTimeStampCreate(TSQLTimeStamp{2024, 2, 29, 13, 5, 7, 120})},
        {u"Flag", ftBoolean, 0, Variant(true)},
        {u"Text", ftString, 20, Variant(u"12"_S)},
        {u"Wide", ftWideString, 20, Variant(u"широкий"_S)},
        {u"Memo", ftMemo, 0, Variant(u"заметка"_S)},
        {u"WideMemo", ftWideMemo, 0, Variant(u"длинная заметка"_S)},
        {u"Blob", ftBlob, 0, bytes},
        {u"Any", ftVariant, 0, Variant(42)},
    };
    const int n = static_cast<int>(cols.size());
    auto src = NewOwned<TTestTableDataSet>(nullptr);
    for (const Col& c : cols) src->FieldDefs()->Add(String::fromUtf16(c.Name), c.Type, c.Size);
    src->CreateDataSet();
    src->Append();
    for (int i = 0; i < n; ++i)
        if (cols[static_cast<size_t>(i)].Type != ftAutoInc) src->Fields()->Fields(i)->SetAsVariant(cols[static_cast<size_t>(i)].Value);
    src->Post();
    src->Append();
    src->Post();  // every value Null but the counter

    // Destinations: the source's own kinds, each field the kind of the next source field, every
    // field a whole Variant, every field an integer.
    std::vector<std::vector<TFieldType>> dests(4);
    for (int i = 0; i < n; ++i) {
        dests[0].push_back(cols[static_cast<size_t>(i)].Type);
        dests[1].push_back(cols[static_cast<size_t>((i + 1) % n)].Type);
        dests[2].push_back(ftVariant);
        dests[3].push_back(ftInteger);
    }
    auto outcome = [](TMemoryRecordVz* r, int i, const std::function<void()>& w) {
        std::string error;
        try {
            w();
        } catch (const Exception& e) {
            error = e.ClassName().toStdString() + ": " + e.Message().toStdString();
        }
        return std::make_pair(r->Value(i), error);
    };
    int errors = 0;
    for (const std::vector<TFieldType>& kinds : dests) {
        auto store = NewOwned<TMemTableDataVz>(nullptr);
        for (int i = 0; i < n; ++i) store->DataStruct()->BuildDataFieldForDef(u"F"_S + String::number(i), kinds[static_cast<size_t>(i)], 4, 20);
        TMemoryRecordVz* viaVariant = store->RecordsList()->NewRecord();
        TMemoryRecordVz* byKind = store->RecordsList()->NewRecord();
        for (src->First(); !src->Eof(); src->Next())
            for (int i = 0; i < n; ++i) {
                TField* f = src->Fields()->Fields(i);
                SCOPED_TRACE(f->FieldName().toStdString() + " -> " + FieldTypeName(kinds[static_cast<size_t>(i)]).toStdString() +
                             (f->IsNull() ? " (Null)" : ""));
                viaVariant->SetDataValue(i, dvvValueVz, Unassigned());
                byKind->SetDataValue(i, dvvValueVz, Unassigned());
                const auto [want, wantError] = outcome(viaVariant, i, [&] { viaVariant->SetDataValue(i, dvvValueVz, f->AsVariant()); });
                const auto [got, gotError] = outcome(byKind, i, [&] { byKind->SetFieldValue(i, f); });
                EXPECT_EQ(gotError, wantError);
                ASSERT_EQ(got.VType(), want.VType());
                if (!VarIsArray(want)) {
                    EXPECT_TRUE(VarSameValue(got, want) || (VarIsNull(got) && VarIsNull(want)) || (VarIsEmpty(got) && VarIsEmpty(want)));
                } else {
                    EXPECT_EQ(VarByteArrayToBytes(got), VarByteArrayToBytes(want));
                }
                if (!wantError.empty()) ++errors;
            }
        viaVariant->Free();
        byKind->Free();
    }
    EXPECT_GE(errors, 5);

    // The copy of the whole dataset reads as the source, kinds and all.
    T->LoadFromDataSet(src.get(), 0, lmCopy, false);
    ASSERT_EQ(T->RecordCount(), 2);
    src->First();
    for (T->First(); !T->Eof(); T->Next(), src->Next())
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(src->Fields()->Fields(i)->FieldName().toStdString());
            const Variant want = src->Fields()->Fields(i)->AsVariant(), got = T->Fields()->Fields(i)->AsVariant();
            ASSERT_EQ(got.VType(), want.VType());
            if (VarIsArray(want)) {
                EXPECT_EQ(VarByteArrayToBytes(got), VarByteArrayToBytes(want));
            } else {
                EXPECT_TRUE(VarIsNull(want) || VarSameValue(got, want));
            }
        }
}

TEST_F(MemTableFixture, AutoIncrementNumbersNewRecords) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftAutoInc);
    t->FieldDefs()->Add(u"Name"_S, ftString, 10);
    t->CreateDataSet();
    t->AppendRecord({Variant(), Variant(u"a"_S)});
    t->AppendRecord({Variant(), Variant(u"b"_S)});
    t->First();
    EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), -1);
    t->Next();
    EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), -2);
    t->AutoIncrement()->SetInitValue(1);  // numbers were handed out: the counter stays
    EXPECT_EQ(t->AutoIncrement()->CurValue(), -3);
    // A table made anew numbers its records from the start again, in its own fields.
    t->Close();
    t->FieldDefs()->Clear();
    t->FieldDefs()->Add(u"No"_S, ftAutoInc);
    t->CreateDataSet();
    t->AppendRecord({Variant()});
    EXPECT_EQ(t->FieldByName(u"No"_S)->AsInteger(), 1);
}

// The shown text of a field: a text or memo field's value whole and plain, any other field's
// display text, and a field's own text event before either.
TEST(MemTableDisplayText, TextsPlainOthersFormattedTheEventFirst) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Name"_S, ftString, 20);
    t->FieldDefs()->Add(u"Note"_S, ftMemo);
    t->FieldDefs()->Add(u"Price"_S, ftFloat);
    t->CreateDataSet();
    static_cast<TFloatField*>(t->FieldByName(u"Price"_S))->SetDisplayFormat(u"0 шт"_S);
    t->AppendRecord({Variant(u"a"_S), Variant(u"line one\nline two"_S), Variant(15.0)});
    t->AppendRecord({Null(), Null(), Null()});
    t->First();
    EXPECT_EQ(t->GetFieldDisplayText(t->FieldByName(u"Name"_S)), u"a"_S);
    EXPECT_EQ(t->GetFieldDisplayText(t->FieldByName(u"Note"_S)), u"line one\nline two"_S);
    EXPECT_EQ(t->GetFieldDisplayText(t->FieldByName(u"Price"_S)), u"15 шт"_S);
    t->FieldByName(u"Name"_S)->OnGetText = [](TField*, String& Text, bool) { Text = u"shown"_S; };
    EXPECT_EQ(t->GetFieldDisplayText(t->FieldByName(u"Name"_S)), u"shown"_S);
    t->Next();
    EXPECT_EQ(t->GetFieldDisplayText(t->FieldByName(u"Note"_S)), String());
    EXPECT_EQ(t->GetFieldDisplayText(t->FieldByName(u"Price"_S)), String());
}

// Calls the table refuses raise their own message and leave it open with its rows.
TEST_F(MemTableFixture, RefusalsNameTheirCauseAndLeaveTheTableAsItWas) {
    Add(1, u"b"_S);
    Add(2, u"a"_S);
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    auto driven = NewOwned<TMemTableVz>(nullptr);
    driven->SetDataDriver(drv.get());
    auto shown = NewOwned<TMemTableVz>(nullptr);
    shown->SetExternalMemData(T.get());
    auto message = [](const std::function<void()>& Call) {
        try {
            Call();
        } catch (const Exception& E) {
            return E.Message();
        }
        return u"(nothing raised)"_S;
    };
    const struct {
        const char* Expected;
        std::function<void()> Call;
    } cases[] = {
        {"Circular datalinks are not allowed", [&] { T->SetExternalMemData(T.get()); }},
        {"Assigning to ExternalMemData is not allowed if DataDriver is assigned",
         [&] { driven->SetExternalMemData(T.get()); }},
        {"Assigning to DataDriver is not allowed if ExternalMemData is assigned", [&] { shown->SetDataDriver(drv.get()); }},
        {"TCustomMemTableVz not in instant read mode.", [&] { T->InstantReadLeave(); }},
        {"Sort data in InstantReadMode is not allowed.",
         [&] {
             T->InstantReadEnter(1);
             try {
                 T->SortByFields(u"Name"_S);
             } catch (...) {
                 T->InstantReadLeave();
                 throw;
             }
             T->InstantReadLeave();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(message(c.Call), String::fromLatin1(c.Expected));
        EXPECT_TRUE(T->Active());
        EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    }
    EXPECT_EQ(shown->ExternalMemData(), T.get());
    EXPECT_EQ(driven->DataDriver(), drv.get());
    // An empty table has nothing to revert; a table with neither structure nor driver nothing to open.
    T->EmptyTable();
    EXPECT_EQ(message([&] { T->RevertRecord(); }), u"There are no records."_S);
    auto bare = NewOwned<TMemTableVz>(nullptr);
    EXPECT_EQ(message([&] { bare->Open(); }), u"MemTable doesn't have data."_S);
    EXPECT_FALSE(bare->Active());
    driven->SetDataDriver(nullptr);
    shown->SetExternalMemData(nullptr);
}

// The table made read-only while a record is edited or inserted: what a control holds typed goes
// in first, nothing more lands in the record afterwards (the write names the cause), and the edit
// still ends by a post of what was written before or a cancel.
TEST_F(MemTableFixture, ATableMadeReadOnlyWhileARecordIsEditedTakesNoMoreValues) {
    Add(1, u"a"_S, 1.0);
    auto src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(T.get());
    struct TypedLink : TDataLink {
        TField* F = nullptr;
        void UpdateData() override { F->SetAsString(u"typed"_S); }
    };
    for (const bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "inserted" : "edited");
        T->SetReadOnly(false);
        T->First();
        TypedLink link;
        link.F = T->FieldByName(u"Name"_S);
        link.SetDataSource(src.get());
        if (insert) {
            T->Append();
            T->FieldByName(u"Id"_S)->SetAsInteger(2);
        } else {
            T->Edit();
        }
        T->FieldByName(u"Price"_S)->SetAsFloat(5.0);
        T->SetReadOnly(true);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"typed"_S);
        link.SetDataSource(nullptr);
        try {
            T->FieldByName(u"Price"_S)->SetAsFloat(7.0);
            ADD_FAILURE() << "the write went through";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), u"Cannot modify a read-only dataset"_S);
        }
        EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 5.0);
        T->Post();
        EXPECT_EQ(T->State(), dsBrowse);
        EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 5.0);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"typed"_S);
    }
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    // Cancelled, the record keeps its stored values.
    T->SetReadOnly(false);
    T->First();
    T->Edit();
    T->FieldByName(u"Price"_S)->SetAsFloat(9.0);
    T->SetReadOnly(true);
    T->Cancel();
    EXPECT_EQ(T->FieldByName(u"Price"_S)->AsFloat(), 5.0);
}

TEST_F(MemTableFixture, RangeAggregates) {
    Add(1, u"a"_S, 10.0);
    Add(2, u"b"_S, Null());
    Add(3, u"c"_S, 2.5);
    Add(4, u"d"_S, 7.5);
    TAggrResultsVz r;
    const TAggrFunctionsVz all{agfSumVz, agfCountVz, agfAvg, agfMin, agfMax};
    T->GetAggregatedValuesForRange({}, {}, u"Price"_S, r, all);
    EXPECT_DOUBLE_EQ(r[agfSumVz].AsDouble(), 20.0);
    EXPECT_EQ(r[agfCountVz].AsInteger(), 3);
    EXPECT_NEAR(r[agfAvg].AsDouble(), 20.0 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(r[agfMin].AsDouble(), 2.5);
    EXPECT_DOUBLE_EQ(r[agfMax].AsDouble(), 10.0);
    T->SetRecNo(2);
    TBookmark from = T->GetBookmark();
    T->SetRecNo(3);
    TBookmark to = T->GetBookmark();
    T->GetAggregatedValuesForRange(from, to, u"Price"_S, r, all);
    EXPECT_DOUBLE_EQ(r[agfSumVz].AsDouble(), 2.5);
    EXPECT_EQ(r[agfCountVz].AsInteger(), 1);
    // Only Nulls: count 0 with a field, the row count without.
    T->GetAggregatedValuesForRange(from, from, u"Price"_S, r, all);
    EXPECT_EQ(r[agfCountVz].AsInteger(), 0);
    EXPECT_TRUE(VarIsNull(r[agfSumVz]));
    T->GetAggregatedValuesForRange(from, to, String(), r, {agfCountVz});
    EXPECT_EQ(r[agfCountVz].AsInteger(), 2);
    T->GetAggregatedValuesForRange(from, to, u"Nope"_S, r, all);
    EXPECT_EQ(r[agfCountVz].AsInteger(), 0);
    // Dates have a minimum and a maximum, no sum and no average.
    auto dates = NewOwned<TMemTableVz>(nullptr);
    dates->FieldDefs()->Add(u"D"_S, ftDateTime);
    dates->CreateDataSet();
    dates->AppendRecord({VarFromDateTime(45010.0)});
    dates->AppendRecord({VarFromDateTime(45000.0)});
    dates->GetAggregatedValuesForRange({}, {}, u"D"_S, r, all);
    EXPECT_TRUE(VarIsNull(r[agfSumVz]));
    EXPECT_TRUE(VarIsNull(r[agfAvg]));
    EXPECT_EQ(r[agfCountVz].AsInteger(), 2);
    EXPECT_DOUBLE_EQ(r[agfMin].AsDouble(), 45000.0);
    EXPECT_DOUBLE_EQ(r[agfMax].AsDouble(), 45010.0);
}

// A reader that closes the table while it reads rows (an event of the read closing it) still
// makes its leave calls: they end nothing and raise nothing, and the table reopens reading its
// current record. A leave with no read entered still raises.
TEST_F(MemTableFixture, ClosingEndsTheInstantReadsStillEntered) {
    for (int i = 1; i <= 3; ++i) Add(i, u"x"_S);
    T->First();
    T->InstantReadEnter(2);
    T->InstantReadEnter(1);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 2);
    T->Close();
    EXPECT_FALSE(T->InstantReadMode());
    EXPECT_NO_THROW(T->InstantReadLeave());
    T->Open();
    EXPECT_NO_THROW(T->InstantReadLeave());
    EXPECT_EQ(T->RecordCount(), 3);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 1);
    T->InstantReadEnter(2);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 3);
    T->InstantReadLeave();
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 1);
    EXPECT_THROW(T->InstantReadLeave(), Exception);
}

// A grid stand-in that records the view events it hears.
class TEventGrid : public TComponent, public IMTEventReceiverVz {
    SDELKA_CLASS(TEventGrid, TComponent)
protected:
    explicit TEventGrid(TComponent* AOwner) : TComponent(AOwner) {}
    ~TEventGrid() override = default;

public:
    std::vector<std::tuple<int, TMTViewEventTypeVz, int>> Events;
    void MTViewDataEvent(int RowNum, TMTViewEventTypeVz Event, int OldRowNum) override {
        Events.emplace_back(RowNum, Event, OldRowNum);
    }
};

TEST_F(MemTableFixture, ViewEventsAndInstantReads) {
    for (int i = 1; i <= 3; ++i) Add(i, u"x"_S);
    TEventGrid* grid = New<TEventGrid>(nullptr);
    T->RegisterEventReceiver(grid);
    using E = std::tuple<int, TMTViewEventTypeVz, int>;
    T->SetRecNo(2);
    T->Insert();
    EXPECT_EQ(grid->Events, (std::vector<E>{{1, mtRowInsertedVz, -1}}));
    T->FieldByName(u"Id"_S)->SetAsInteger(50);
    // The grid reads the row being typed and the rows around it through instant reads.
    EXPECT_EQ(T->InstantReadRowCount(), 4);
    T->InstantReadEnter(1);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 50);
    T->InstantReadLeave();
    T->InstantReadEnter(2);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 2);
    EXPECT_EQ(T->InstantReadViewRow(), 2);
    T->InstantReadLeave();
    T->Cancel();
    EXPECT_EQ(grid->Events.back(), (E{1, mtRowDeletedVz, -1}));
    EXPECT_THROW(T->InstantReadLeave(), Exception);

    grid->Events.clear();
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"y"_S);
    T->Post();
    EXPECT_EQ(grid->Events, (std::vector<E>{{1, mtRowChangedVz, -1}}));

    // Held back while controls are disabled: one change stays itself, more become one rebuild.
    grid->Events.clear();
    T->DisableControls();
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"z"_S);
    T->Post();
    T->EnableControls();
    EXPECT_EQ(grid->Events, (std::vector<E>{{1, mtRowChangedVz, -1}}));
    grid->Events.clear();
    T->DisableControls();
    T->First();
    T->Delete();
    T->Delete();
    T->EnableControls();
    EXPECT_EQ(grid->Events, (std::vector<E>{{-1, mtViewDataChangedVz, -1}}));

    // A receiver that goes away is forgotten.
    grid->Free();
    T->Append();
    T->FieldByName(u"Id"_S)->SetAsInteger(9);
    T->Post();
    EXPECT_EQ(T->UnregisterEventReceiver(grid), -1);
}

// A receiver that, at every view event heard while a record is posted, reads every row as a grid
// does: the Id of each row (the row being inserted shows the values typed), and the row the table
// calls current.
class TReadingGrid : public TComponent, public IMTEventReceiverVz {
    SDELKA_CLASS(TReadingGrid, TComponent)
protected:
    explicit TReadingGrid(TComponent* AOwner) : TComponent(AOwner) {}
    ~TReadingGrid() override = default;

public:
    TMemTableVz* Table = nullptr;
    std::vector<std::string> Reads;
    void MTViewDataEvent(int, TMTViewEventTypeVz Event, int) override {
        if (Table->State() == dsBrowse || Event == mtViewDataChangedVz) return;
        std::string r;
        for (int Row = 0; Row < Table->InstantReadRowCount(); ++Row) {
            Table->InstantReadEnter(Row);
            r += Table->FieldByName(u"Id"_S)->AsString().toStdString();
            r += ' ';
            Table->InstantReadLeave();
        }
        Reads.push_back(r + "(at " + std::to_string(Table->GetInstantReadCurRow()) + ")");
    }
};

// While a record is posted the table tells its receivers how the view changed, before the post is
// over. Each row they read then is the record the view holds there: the row that took the edited
// record's place reads that record (not the values being posted), the edited record is current at
// its new row (at none once it left the view), and the row being inserted moves down when the
// posted record goes before it.
TEST_F(MemTableFixture, RowsReadDuringAPostAreTheirOwnRecords) {
    struct Case {
        const char* Name;
        const char16_t* Filter;
        const char16_t* Sort;
        int RecNo;           // the record edited, or where the insert starts
        bool Insert;
        int Id;              // the values posted
        const char16_t* Str;
        const char* Read;    // the rows read at the post's event
    };
    // Ids 1..6 named f, e, d, c, b, a.
    const Case Cases[] = {
        {"edit moves down", nullptr, u"Name", 1, false, 6, u"z", "5 4 3 2 1 6 (at 5)"},
        {"edit moves up", nullptr, u"Name", 5, false, 2, u"0", "2 6 5 4 3 1 (at 0)"},
        {"edit leaves the filter", u"Id <> 7", nullptr, 2, false, 7, u"e", "1 3 4 5 6 (at -1)"},
        {"edit leaves a sorted filter", u"Id <> 7", u"Name", 2, false, 7, u"e", "6 4 3 2 1 (at -1)"},
        {"insert goes before", nullptr, u"Name", 4, true, 9, u"0", "9 6 5 4 9 3 2 1 (at 4)"},
        {"insert goes after", nullptr, u"Name", 2, true, 9, u"z", "6 9 5 4 3 2 1 9 (at 1)"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        T->SetFiltered(false);
        T->SetSortOrder(String());
        T->EmptyTable();
        const char16_t* Names[] = {u"f", u"e", u"d", u"c", u"b", u"a"};
        for (int i = 1; i <= 6; ++i) Add(i, String::fromUtf16(Names[i - 1]));
        if (C.Filter) {
            T->SetFilter(String::fromUtf16(C.Filter));
            T->SetFiltered(true);
        }
        if (C.Sort) T->SetSortOrder(String::fromUtf16(C.Sort));
        TOwned<TReadingGrid> Grid = NewOwned<TReadingGrid>(nullptr);
        Grid->Table = T.get();
        T->RegisterEventReceiver(Grid.get());
        T->SetRecNo(C.RecNo);
        if (C.Insert) T->Insert();
        else T->Edit();
        Grid->Reads.clear();
        T->FieldByName(u"Id"_S)->SetAsInteger(C.Id);
        T->FieldByName(u"Name"_S)->SetAsString(String::fromUtf16(C.Str));
        T->Post();
        ASSERT_FALSE(Grid->Reads.empty());
        EXPECT_EQ(Grid->Reads.back(), C.Read);
        T->UnregisterEventReceiver(Grid.get());
    }
}

TEST_F(MemTableFixture, AFailingReceiverDoesNotSilenceTheOthers) {
    Add(1, u"a"_S);
    auto failing = NewOwned<TRecordsListNotificatorVz>(nullptr);
    auto listening = NewOwned<TRecordsListNotificatorVz>(nullptr);
    int heard = 0;
    failing->OnDataEvent = [](TMemoryRecordVz* r, int, TRecordsListNotification a) {
        if (r && a == rlnRecChangedVz) throw Exception(u"receiver failed"_S);
    };
    listening->OnDataEvent = [&heard](TMemoryRecordVz* r, int, TRecordsListNotification a) {
        if (r && a == rlnRecChangedVz) ++heard;
    };
    failing->SetDataObject(T->MemTableData());
    listening->SetDataObject(T->MemTableData());
    TMemoryRecordVz* rec = T->MemTableData()->RecordsList()->Rec(0);
    EXPECT_THROW(T->MemTableData()->RecordsList()->SetValue(0, 1, Variant(u"b"_S)), Exception);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(rec->Value(1).AsString(), u"b"_S);
    failing->SetDataObject(nullptr);
    listening->SetDataObject(nullptr);
}

TEST_F(MemTableFixture, FieldValueLists) {
    Add(10, u"b"_S, 2.0);
    Add(9, u"a"_S, 1.0);
    Add(100, u"b"_S, 2.0);
    Add(9, u"c"_S, Null());
    TFieldValueListPtrVz ids = T->GetFieldValueList(u"Id"_S);
    ASSERT_TRUE(ids);
    // Numbers in numeric order, texts in text order, each once.
    EXPECT_EQ(ids->GetValues()->CommaText(), u"9,10,100"_S);
    TFieldValueListPtrVz names = T->GetFieldValueList(u"Name"_S);
    EXPECT_EQ(names->GetValues()->CommaText(), u"a,b,c"_S);
    names->SetFilter(u"Id > 9"_S);
    EXPECT_EQ(names->GetValues()->CommaText(), u"b"_S);
    // A change of the data makes the list read the records again.
    Add(1, u"z"_S);
    EXPECT_EQ(ids->GetValues()->CommaText(), u"1,9,10,100"_S);
    EXPECT_FALSE(T->GetFieldValueList(u"Nope"_S));
}

// A record deleted in cached updates stays stored until applied, but no list offers its value,
// whether listed by text or through an index; cancelling the updates brings it back.
TEST_F(MemTableFixture, AValueListLeavesOutRecordsDeletedInCachedUpdates) {
    for (int i = 1; i <= 3; ++i) Add(i, String(QChar(u'a' + i - 1)));
    T->SetCachedUpdates(true);
    T->SetRecNo(2);
    T->Delete();
    TFieldValueListPtrVz names = T->GetFieldValueList(u"Name"_S);
    TFieldValueListPtrVz ids = T->GetFieldValueList(u"Id"_S);
    EXPECT_EQ(names->GetValues()->CommaText(), u"a,c"_S);
    EXPECT_EQ(ids->GetValues()->CommaText(), u"1,3"_S);
    T->CancelUpdates();
    EXPECT_EQ(names->GetValues()->CommaText(), u"a,b,c"_S);
    EXPECT_EQ(ids->GetValues()->CommaText(), u"1,2,3"_S);
}

// A value list filtered by a calculated field (a grid's filter on a calculated column narrowing
// another column's list) tests each record's own calculated value, not the current record's, by
// text and through an index alike; the cursor stays where it was.
TEST_F(MemTableFixture, AValueListFilteredByACalculatedFieldTestsEachRecord) {
    AddCalculatedFloatField(T.get(), u"Twice"_S);
    T->OnCalcFields = [](TDataSet* D) { D->FieldByName(u"Twice"_S)->SetAsFloat(D->FieldByName(u"Id"_S)->AsInteger() * 2); };
    T->Open();
    for (int i = 1; i <= 3; ++i) Add(i, String(QChar(u'a' + i - 1)));
    T->First();
    TFieldValueListPtrVz names = T->GetFieldValueList(u"Name"_S);
    names->SetFilter(u"Twice > 4"_S);
    EXPECT_EQ(names->GetValues()->CommaText(), u"c"_S);
    TFieldValueListPtrVz ids = T->GetFieldValueList(u"Id"_S);
    ids->SetFilter(u"Twice < 5"_S);
    EXPECT_EQ(ids->GetValues()->CommaText(), u"1,2"_S);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 1);
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Twice"_S)->AsFloat(), 2.0);
}

// A value list whose filter's calculation fails midway reports the failure and reads the records
// again when asked next, by text and through an index alike, instead of offering the part it had
// read (or nothing) as the whole list.
TEST_F(MemTableFixture, AValueListThatFailedToReadReadsAgainWhenAskedNext) {
    AddCalculatedFloatField(T.get(), u"Twice"_S);
    bool failing = false;
    T->OnCalcFields = [&](TDataSet* D) {
        const int id = D->FieldByName(u"Id"_S)->AsInteger();
        if (failing && id == 3) throw Exception(u"calc failed"_S);
        D->FieldByName(u"Twice"_S)->SetAsFloat(id * 2);
    };
    T->Open();
    for (int i = 1; i <= 4; ++i) Add(i, String(QChar(u'a' + i - 1)));
    T->First();
    for (const char16_t* field : {u"Name", u"Id"}) {
        SCOPED_TRACE(QString::fromUtf16(field).toStdString());
        TFieldValueListPtrVz list = T->GetFieldValueList(String::fromUtf16(field));
        list->SetFilter(u"Twice > 2"_S);
        failing = true;
        EXPECT_THROW(list->GetValues(), Exception);
        failing = false;
        EXPECT_EQ(list->GetValues()->CommaText(), String::fromUtf16(field) == u"Id"_S ? u"2,3,4"_S : u"b,c,d"_S);
    }
}

// A filter text the list cannot read is refused each time it is given, and the list goes on with
// the filter it had, by text and through an index alike (not with a filter that passes nothing).
TEST_F(MemTableFixture, AValueListRefusingAFilterTextKeepsTheFilterItHad) {
    for (int i = 1; i <= 4; ++i) Add(i, String(QChar(u'a' + i - 1)));
    for (const char16_t* field : {u"Name", u"Id"}) {
        SCOPED_TRACE(QString::fromUtf16(field).toStdString());
        const String want = String::fromUtf16(field) == u"Id"_S ? u"3,4"_S : u"c,d"_S;
        TFieldValueListPtrVz list = T->GetFieldValueList(String::fromUtf16(field));
        list->SetFilter(u"Id > 2"_S);
        EXPECT_EQ(list->GetValues()->CommaText(), want);
        EXPECT_THROW(list->SetFilter(u"Id >"_S), Exception);
        EXPECT_THROW(list->SetFilter(u"Id >"_S), Exception) << "the same bad text is refused again";
        EXPECT_EQ(list->GetValues()->CommaText(), want);
        // A change of the data reads the records again, still through the filter it had.
        Add(5, u"e"_S);
        EXPECT_EQ(list->GetValues()->CommaText(), want + (String::fromUtf16(field) == u"Id"_S ? u",5"_S : u",e"_S));
        T->Last();
        T->Delete();
    }
}

// A value handler that ends the edit (a cancel or a post) or frees the table ends the write there:
// nothing lands in the row the table shows afterwards (the stored value stays what it shows), and
// a freed table is not written to.
TEST(MemTableValues, AValueHandlerThatEndsTheEditOrFreesTheTableEndsTheWrite) {
    enum { kCancel, kPost, kFree };
    for (int how : {kCancel, kPost, kFree}) {
        SCOPED_TRACE(how);
        TOwned<TMemTableVz> t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->FieldDefs()->Add(u"Name"_S, ftString, 20);
        t->CreateDataSet();
        t->AppendRecord({Variant(1), Variant(u"a"_S)});
        t->Edit();
        t->OnSetFieldValue = [&](TCustomMemTableVz* T, TField*, Variant&) {
            if (how == kCancel) T->Cancel();
            else if (how == kPost) T->Post();
            else t.reset();
        };
        TField* name = t->FieldByName(u"Name"_S);
        EXPECT_THROW(name->SetAsString(u"b"_S), EAbort);
        if (how == kFree) {
            EXPECT_FALSE(t);
            continue;
        }
        t->OnSetFieldValue = {};
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(t->FieldByName(u"Name"_S)->AsString(), u"a"_S);
        EXPECT_EQ(t->MemTableData()->RecordsList()->Rec(0)->Value(1).AsString(), u"a"_S);
    }
}

// A read handler that frees the table (and the field being read with it) ends the read as Abort
// does, for a value read whole or as a number alike.
TEST(MemTableValues, AReadHandlerThatFreesTheTableEndsTheRead) {
    for (bool number : {false, true}) {
        SCOPED_TRACE(number);
        TOwned<TMemTableVz> t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->CreateDataSet();
        t->AppendRecord({Variant(1)});
        t->OnGetFieldValue = [&](TCustomMemTableVz*, TField*, Variant&) { t.reset(); };
        TField* id = t->FieldByName(u"Id"_S);
        EXPECT_THROW(number ? (void)id->AsInteger() : (void)id->AsVariant(), EAbort);
        EXPECT_FALSE(t);
    }
}

// A grid may keep a value list longer than the table it asked: made by a table showing another
// table's store, the list outlives it (the store lives on) and then offers nothing.
TEST_F(MemTableFixture, AValueListOutlivesTheTableThatMadeIt) {
    for (int i = 1; i <= 3; ++i) Add(i, String(QChar(u'a' + i - 1)));
    auto view = NewOwned<TMemTableVz>(nullptr);
    view->SetExternalMemData(T.get());
    view->Open();
    TFieldValueListPtrVz names = view->GetFieldValueList(u"Name"_S);
    names->SetFilter(u"Id > 1"_S);
    EXPECT_EQ(names->GetValues()->CommaText(), u"b,c"_S);
    view.reset();
    Add(4, u"d"_S);
    EXPECT_EQ(names->GetValues()->Count(), 0);
    names->SetFilter(u"Id > 2"_S);
    EXPECT_EQ(names->GetValues()->Count(), 0);
}

TEST_F(MemTableFixture, ExtraFiltersCombineWithTheFilter) {
    for (int i = 1; i <= 6; ++i) Add(i, i % 2 ? u"odd"_S : u"even"_S);
    TMemTableFilterItemVz* byText = T->AddFilter(u"Id > 2"_S, {});
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 6}));
    T->SetFilter(u"Name = 'odd'"_S);
    T->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 5}));
    // An event that refuses every record empties the view; deleting it brings the rows back.
    TMemTableFilterItemVz* none = T->AddFilter(String(), [](TDataSet*, bool& Accept) { Accept = false; });
    EXPECT_EQ(T->RecordCount(), 0);
    EXPECT_TRUE(T->DeleteFilter(none));
    EXPECT_EQ(Ids(), (std::vector<int>{3, 5}));
    EXPECT_TRUE(T->UpdateFilter(byText, u"Id > 4"_S, {}));
    EXPECT_EQ(Ids(), (std::vector<int>{5}));
    byText->SetActive(false);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 5}));
    EXPECT_FALSE(T->DeleteFilter(none));
}

// An extra filter text that does not read is refused and changes nothing, however it comes: added,
// given to a filter in force, or in force through its filter switched on. The filters in force stay
// in force, each with its text, and records added later are tested by all of them.
TEST_F(MemTableFixture, AnExtraFilterTextThatDoesNotReadChangesNothing) {
    for (int i = 1; i <= 6; ++i) Add(i, u"n"_S);
    TMemTableFilterItemVz* low = T->AddFilter(u"Id > 1"_S, {});
    TMemTableFilterItemVz* high = T->AddFilter(u"Id < 6"_S, {});
    TMemTableFilterItemVz* off = T->AddFilter(u"Id > 0"_S, {});
    off->SetActive(false);
    off->SetFilter(u"Id >"_S);  // not in force: not read yet
    const std::vector<int> want{2, 3, 4, 5};
    ASSERT_EQ(Ids(), want);
    struct Case {
        const char* Name;
        std::function<void()> Step;
    };
    const std::vector<Case> cases = {
        {"added", [&] { T->AddFilter(u"Id >"_S, {}); }},
        {"updated", [&] { T->UpdateFilter(low, u"Id >"_S, {}); }},
        {"text set", [&] { low->SetFilter(u"Id >"_S); }},
        {"switched on", [&] { off->SetActive(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(c.Step(), Exception);
        EXPECT_EQ(T->ExtraFilters()->Count(), 3);
        EXPECT_EQ(low->Filter(), u"Id > 1"_S);
        EXPECT_FALSE(off->Active());
        EXPECT_EQ(T->ExtraFilters()->ActiveFilterCount(), 2);
        EXPECT_EQ(Ids(), want);
    }
    Add(0, u"n"_S);
    Add(7, u"n"_S);
    EXPECT_EQ(Ids(), want);
    // The collection still hears of its changes.
    EXPECT_TRUE(T->UpdateFilter(low, u"Id > 2"_S, {}));
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5}));
    EXPECT_TRUE(T->DeleteFilter(high));
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 6, 7}));
}

// Filters taken over from another collection (a whole one, or one item) whose text in force does not
// read are refused before anything changes: the filters in force stay, each with its text, and test
// the records added later.
TEST_F(MemTableFixture, ExtraFiltersTakenOverWithATextThatDoesNotReadChangeNothing) {
    for (int i = 1; i <= 6; ++i) Add(i, u"n"_S);
    T->AddFilter(u"Id > 1"_S, {});
    T->AddFilter(u"Id < 6"_S, {});
    const std::vector<int> want{2, 3, 4, 5};
    ASSERT_EQ(Ids(), want);
    // A closed table does not read its filter texts: the source may hold one that does not read.
    TOwned<TMemTableVz> other = NewOwned<TMemTableVz>(nullptr);
    other->ExtraFilters()->Add();
    other->ExtraFilters()->Add();
    other->ExtraFilters()->GetFilterItem(0)->SetFilter(u"Id > 2"_S);
    other->ExtraFilters()->GetFilterItem(0)->SetActive(true);
    other->ExtraFilters()->GetFilterItem(1)->SetFilter(u"Id >"_S);
    other->ExtraFilters()->GetFilterItem(1)->SetActive(true);
    struct Case {
        const char* Name;
        std::function<void()> Step;
    };
    const std::vector<Case> cases = {
        {"collection", [&] { T->SetExtraFilters(other->ExtraFilters()); }},
        {"item", [&] { T->ExtraFilters()->SetFilterItem(1, other->ExtraFilters()->GetFilterItem(1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(c.Step(), Exception);
        ASSERT_EQ(T->ExtraFilters()->Count(), 2);
        EXPECT_EQ(T->ExtraFilters()->GetFilterItem(0)->Filter(), u"Id > 1"_S);
        EXPECT_EQ(T->ExtraFilters()->GetFilterItem(1)->Filter(), u"Id < 6"_S);
        EXPECT_EQ(T->ExtraFilters()->ActiveFilterCount(), 2);
        EXPECT_EQ(Ids(), want);
    }
    Add(0, u"n"_S);
    Add(7, u"n"_S);
    EXPECT_EQ(Ids(), want);
    // Texts that read are taken over whole.
    other->ExtraFilters()->GetFilterItem(1)->SetFilter(u"Id < 5"_S);
    T->SetExtraFilters(other->ExtraFilters());
    EXPECT_EQ(T->ExtraFilters()->ActiveFilterCount(), 2);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4}));
}

// Extra filters (a grid's column filters) given or taken away while the table is closed are in
// force from its next open, and stay so through a close and an open.
TEST_F(MemTableFixture, ExtraFiltersGivenWhileClosedHoldFromTheOpen) {
    for (int i = 1; i <= 4; ++i) Add(i, i % 2 ? u"odd"_S : u"even"_S);
    T->Close();
    TMemTableFilterItemVz* byId = T->AddFilter(u"Id > 1"_S, {});
    T->AddFilter(u"Name = 'odd'"_S, {});
    T->Open();
    EXPECT_EQ(Ids(), (std::vector<int>{3}));
    T->Close();
    T->Open();
    EXPECT_EQ(Ids(), (std::vector<int>{3}));
    T->Close();
    EXPECT_TRUE(T->DeleteFilter(byId));
    T->Open();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3}));
}

// A filter text that does not read is refused and changes nothing: the filter in force stays in
// force with its text (also after the view is built again), and a table switched to filtered by
// such a text stays unfiltered.
TEST_F(MemTableFixture, AFilterTextThatDoesNotReadChangesNothing) {
    for (int i = 1; i <= 4; ++i) Add(i, u"x"_S);
    T->SetFilter(u"Id > 2"_S);
    T->SetFiltered(true);
    EXPECT_ANY_THROW(T->SetFilter(u"Id >"_S));
    EXPECT_EQ(T->Filter(), u"Id > 2"_S);
    T->Refresh();
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4}));
    T->SetFiltered(false);
    T->SetFilter(u"Id >"_S);
    EXPECT_ANY_THROW(T->SetFiltered(true));
    EXPECT_FALSE(T->Filtered());
    T->Refresh();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    T->SetFilter(u"Id < 2"_S);
    T->SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int>{1}));
}

// A filter changed while a record is being typed (an edit, an insert or an append) posts the
// record first, as switching Filtered does: the typed values are kept, nothing else is written.
TEST_F(MemTableFixture, AFilterChangedWhileTypingPostsTheRecordFirst) {
    enum Change { kText, kOptions, kExtra };
    enum Op { kEdit, kInsert, kAppend };
    for (Change change : {kText, kOptions, kExtra})
        for (Op op : {kEdit, kInsert, kAppend}) {
            SCOPED_TRACE(testing::Message() << "change " << change << ", op " << op);
            T->SetFiltered(false);
            T->ExtraFilters()->Clear();
            T->SetFilterOptions({});
            T->EmptyTable();
            for (int i = 1; i <= 3; ++i) Add(i, u"x"_S);
            T->SetFilter(u"Id > 0"_S);
            T->SetFiltered(true);
            ASSERT_TRUE(T->Locate(u"Id"_S, Variant(2), {}));
            if (op == kEdit) T->Edit();
            else if (op == kInsert) T->Insert();
            else T->Append();
            T->FieldByName(u"Id"_S)->SetAsInteger(9);
            T->FieldByName(u"Name"_S)->SetAsString(u"typed"_S);
            if (change == kText) T->SetFilter(u"Id > 1"_S);
            else if (change == kOptions) T->SetFilterOptions(TFilterOptions{foCaseInsensitive});
            else T->AddFilter(u"Id > 1"_S, {});
            EXPECT_EQ(T->State(), dsBrowse);
            T->SetFiltered(false);
            T->ExtraFilters()->Clear();
            std::vector<int> want = op == kEdit ? std::vector<int>{1, 9, 3}
                                    : op == kInsert ? std::vector<int>{1, 9, 2, 3}
                                                    : std::vector<int>{1, 2, 3, 9};
            EXPECT_EQ(Ids(), want);
            ASSERT_TRUE(T->Locate(u"Id"_S, Variant(9), {}));
            EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"typed"_S);
        }
}

TEST_F(MemTableFixture, ExtraFiltersInForceAndAssignedOneIntoAnother) {
    for (int i = 1; i <= 6; ++i) Add(i, u"x"_S);
    TMemTableFiltersVz* filters = T->ExtraFilters();
    TMemTableFilterItemVz* byText = T->AddFilter(u"Id > 2"_S, {});
    TMemTableFilterItemVz* byEvent =
        T->AddFilter(String(), [](TDataSet* D, bool& Accept) { Accept = D->FieldByName(u"Id"_S)->AsInteger() % 2 == 0; });
    ASSERT_EQ(filters->ActiveFilterCount(), 2);
    EXPECT_EQ(filters->GetActiveFilterItem(0), byText);
    EXPECT_EQ(filters->GetActiveFilterItem(1), byEvent);
    EXPECT_TRUE(filters->HasTextActiveFilter());
    EXPECT_TRUE(filters->HasEventActiveFilter());
    EXPECT_EQ(Ids(), (std::vector<int>{4, 6}));
    byText->SetActive(false);
    ASSERT_EQ(filters->ActiveFilterCount(), 1);
    EXPECT_EQ(filters->GetActiveFilterItem(0), byEvent);
    EXPECT_FALSE(filters->HasTextActiveFilter());
    EXPECT_EQ(Ids(), (std::vector<int>{2, 4, 6}));
    // The event's item takes the text, the missing event and the inactivity of the other one, and
    // the rows follow at once.
    filters->SetFilterItem(filters->IndexOfFilter(byEvent), byText);
    EXPECT_EQ(filters->ActiveFilterCount(), 0);
    EXPECT_FALSE(byEvent->OnFilterRecord().Assigned());
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    byText->SetActive(true);
    filters->SetFilterItem(filters->IndexOfFilter(byEvent), byText);
    EXPECT_EQ(byEvent->Filter(), u"Id > 2"_S);
    EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 5, 6}));
}

// The extra filters tell of each change once the table shows the rows they leave; an item knows
// its collection, and the collection its table.
TEST_F(MemTableFixture, ExtraFiltersTellTheirChanges) {
    for (int i = 1; i <= 6; ++i) Add(i, u"x"_S);
    TMemTableFiltersVz* filters = T->ExtraFilters();
    EXPECT_EQ(filters->GetOwner(), T.get());
    std::vector<int> rowsTold;
    filters->OnChanged = [&](TObject* Sender) {
        EXPECT_EQ(Sender, filters);
        rowsTold.push_back(T->RecordCount());
    };
    TMemTableFilterItemVz* item = T->AddFilter(u"Id > 2"_S, {});
    EXPECT_EQ(item->MemTableFilters(), filters);
    T->UpdateFilter(item, u"Id > 4"_S, {});
    item->SetActive(false);
    item->SetActive(true);
    T->DeleteFilter(item);
    EXPECT_EQ(rowsTold, (std::vector<int>{4, 2, 6, 2, 6}));
    filters->OnChanged = {};
}

// A table takes another table's extra filters as copies of its own: texts read over its own
// fields, events as they are; an empty collection takes them all away.
TEST_F(MemTableFixture, ExtraFiltersTakenFromAnotherTable) {
    for (int i = 1; i <= 6; ++i) Add(i, u"x"_S);
    auto other = NewOwned<TMemTableVz>(nullptr);
    other->FieldDefs()->Add(u"Id"_S, ftInteger);
    other->CreateDataSet();
    other->AddFilter(u"Id > 2"_S, {});
    other->AddFilter(String(), [](TDataSet* D, bool& Accept) { Accept = D->FieldByName(u"Id"_S)->AsInteger() % 2 == 0; });
    T->AddFilter(u"Id < 3"_S, {});
    T->SetExtraFilters(other->ExtraFilters());
    ASSERT_EQ(T->ExtraFilters()->Count(), 2);
    EXPECT_EQ(T->ExtraFilters()->ActiveFilterCount(), 2);
    EXPECT_EQ(Ids(), (std::vector<int>{4, 6}));
    other.reset();
    T->Refresh();
    EXPECT_EQ(Ids(), (std::vector<int>{4, 6}));
    auto none = NewOwned<TMemTableFiltersVz>(nullptr);
    T->SetExtraFilters(none.get());
    EXPECT_EQ(T->ExtraFilters()->Count(), 0);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MemTableFixture, ParseSortOrderReadsFieldsDirectionsAndCase) {
    T->SetOptions({mtoTextFieldsCaseInsensitive});
    T->Open();
    auto list = T->ParseSortOrder(u"Name DESC, Price asc;Id"_S);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->Items(0)->FieldIndex, 1);
    EXPECT_TRUE(list->Items(0)->Desc);
    EXPECT_TRUE(list->Items(0)->CaseIns);  // a text field, without case
    EXPECT_FALSE(list->Items(1)->Desc);
    EXPECT_FALSE(list->Items(1)->CaseIns);
    EXPECT_EQ(list->Items(2)->DataType, ftInteger);
    EXPECT_EQ(T->ParseSortOrder(String())->Count(), 0);
    const struct {
        const char16_t* Text;
        const char16_t* Message;
    } Errors[] = {
        {u"Nope", u" Field - \"Nope\" not found."},
        {u"Name Id", u" Invalid token - \"Id\""},
    };
    for (const auto& E : Errors) {
        try {
            T->ParseSortOrder(String::fromUtf16(E.Text));
            ADD_FAILURE() << "no error for " << String::fromUtf16(E.Text).toStdString();
        } catch (const Exception& Ex) {
            EXPECT_EQ(Ex.Message(), String::fromUtf16(E.Message));
        }
    }
}

// A decimal of precision 5 and scale 2 keeps three integer digits: a wider value is refused as
// the BCD field refuses it, and more decimals are rounded to two.
TEST(MemTableFmtBcd, ValuesFitThePrecisionAndScale) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Sum"_S, ftFMTBcd, 2);
    t->FieldDefs()->Items(0)->SetPrecision(5);
    t->CreateDataSet();
    t->Open();
    t->Append();
    TField* sum = t->FieldByName(u"Sum"_S);
    const struct {
        const char16_t* In;
        const char16_t* Stored;  // nullptr: refused
    } Cases[] = {{u"999,99", u"999,99"}, {u"12,345", u"12,35"}, {u"-12,344", u"-12,34"}, {u"0", u"0"},
                 {u"1000", nullptr},     {u"-1000,5", nullptr}};
    for (const auto& C : Cases) {
        const String in = String::fromUtf16(C.In);
        if (!C.Stored) {
            EXPECT_THROW(sum->SetAsBCD(StrToBcd(in)), EBcdOverflowException) << in.toStdString();
            continue;
        }
        sum->SetAsBCD(StrToBcd(in));
        EXPECT_EQ(BcdToStr(sum->AsBCD()), String::fromUtf16(C.Stored)) << in.toStdString();
    }
    sum->Clear();
    EXPECT_TRUE(sum->IsNull());
    t->Cancel();
}

TEST_F(MemTableFixture, CalculatedFieldsBlobsAndBcdValues) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Price"_S, ftFloat);
    t->FieldDefs()->Add(u"Sum"_S, ftBCD, 2);
    t->FieldDefs()->Items(1)->SetPrecision(5);
    t->FieldDefs()->Add(u"Note"_S, ftWideMemo);
    t->CreateDataSet();
    TFloatField* total = AddCalculatedFloatField(t.get(), u"Total"_S);
    t->OnCalcFields = [](TDataSet* d) {
        d->FieldByName(u"Total"_S)->SetAsFloat(d->FieldByName(u"Price"_S)->AsFloat() * 10);
    };
    t->Open();
    t->AppendRecord({Variant(1.5)});
    t->AppendRecord({Variant(4.0)});
    t->First();
    EXPECT_DOUBLE_EQ(total->AsFloat(), 15);
    t->Next();
    EXPECT_DOUBLE_EQ(total->AsFloat(), 40);
    t->Edit();
    t->FieldByName(u"Price"_S)->SetAsFloat(7);
    EXPECT_DOUBLE_EQ(total->AsFloat(), 70);
    t->Post();
    EXPECT_DOUBLE_EQ(total->AsFloat(), 70);
    t->SetFilter(u"Total > 50"_S);
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 1);
    t->SetFiltered(false);

    // BCD with precision 5 and 2 decimals: 1000.5 overflows; 12.345 and 12.355 round half to even.
    TField* sum = t->FieldByName(u"Sum"_S);
    t->First();
    t->Edit();
    EXPECT_ANY_THROW(sum->SetAsFloat(1000.5));
    sum->SetAsFloat(12.345);
    EXPECT_EQ(sum->AsCurrency(), Currency(12.34));
    sum->SetAsFloat(12.355);
    EXPECT_EQ(sum->AsCurrency(), Currency(12.36));
    // A value that rounds up past the precision overflows too; the value before stays.
    EXPECT_THROW(sum->SetAsFloat(999.996), EBcdOverflowException);
    EXPECT_THROW(sum->SetAsFloat(-999.996), EBcdOverflowException);
    EXPECT_EQ(sum->AsCurrency(), Currency(12.36));
    sum->SetAsFloat(999.994);
    EXPECT_EQ(sum->AsCurrency(), Currency(999.99));
    sum->SetAsFloat(12.355);
    // A wide memo written through a blob stream reads back the same text.
    t->FieldByName(u"Note"_S)->SetAsString(u"Примечание O'Hara"_S);
    t->Post();
    EXPECT_EQ(t->FieldByName(u"Note"_S)->AsString(), u"Примечание O'Hara"_S);
    EXPECT_EQ(sum->AsCurrency(), Currency(12.36));
}

// A blob written through a stream reaches the record when the stream goes; a write the table
// refuses then is reported to the application, not dropped in silence.
TEST_F(MemTableFixture, BlobStreamsWriteBackOrReportTheFailure) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Note"_S, ftWideMemo);
    t->FieldDefs()->Add(u"Data"_S, ftBlob);
    t->CreateDataSet();
    t->Append();
    const QByteArray text = u"Наряд № 5"_S.toUtf8();
    const std::vector<unsigned char> bytes{0, 1, 2, 255};
    TStream* s = t->CreateBlobStream(t->FieldByName(u"Note"_S), bmWrite);
    s->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
    s->Free();
    s = t->CreateBlobStream(t->FieldByName(u"Data"_S), bmWrite);
    s->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
    s->Free();
    t->Post();
    EXPECT_EQ(t->FieldByName(u"Note"_S)->AsString(), u"Наряд № 5"_S);
    s = t->CreateBlobStream(t->FieldByName(u"Data"_S), bmRead);
    std::vector<unsigned char> back(static_cast<size_t>(s->Size()));
    if (!back.empty()) s->ReadBuffer(back.data(), static_cast<Integer>(back.size()));
    s->Free();
    EXPECT_EQ(back, bytes);
    EXPECT_THROW(t->CreateBlobStream(t->FieldByName(u"Data"_S), bmWrite), EDatabaseError);

    static int reported;
    reported = 0;
    auto* const oldHook = ApplicationHandleException;
    ApplicationHandleException = [](TObject*) { ++reported; };
    t->Edit();
    t->OnSetFieldValue = [](TCustomMemTableVz*, TField*, Variant&) { throw Exception(u"refused"_S); };
    s = t->CreateBlobStream(t->FieldByName(u"Data"_S), bmWrite);
    s->WriteBuffer(bytes.data(), 1);
    s->Free();
    ApplicationHandleException = oldHook;
    EXPECT_EQ(reported, 1);
    t->OnSetFieldValue = {};
    t->Cancel();
    EXPECT_EQ(t->FieldByName(u"Note"_S)->AsString(), u"Наряд № 5"_S);

    // A stream still open when its table closes (the fields freed with it), or is freed, writes
    // nothing when it goes.
    for (bool freed : {false, true}) {
        auto u = NewOwned<TMemTableVz>(nullptr);
        u->LoadFromMemTableVz(t.get(), 0, lmCopy, {tloOpenOnLoad});
        u->Edit();
        s = u->CreateBlobStream(u->FieldByName(u"Note"_S), bmWrite);
        s->WriteBuffer(text.data(), 2);
        if (freed) u.reset();
        else u->Close();
        s->Free();
        if (!freed) {
            u->Open();
            EXPECT_EQ(u->FieldByName(u"Note"_S)->AsString(), u"Наряд № 5"_S);
        }
    }
}

// A stream opened in one record's edit of a sorted table and freed after that edit was posted
// (the record moved to its sorted place) and another record was put in edit writes into neither;
// the lost write is reported. Freed within its edit, after the edit's record was refreshed in
// place, it writes into the record it was opened on.
TEST_F(MemTableFixture, BlobStreamFreedAfterItsEditWritesIntoNoOtherRecord) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Name"_S, ftString, 10);
    t->FieldDefs()->Add(u"Note"_S, ftWideMemo);
    t->CreateDataSet();
    for (int i = 1; i <= 3; ++i)
        t->AppendRecord({Variant(i), Variant(String(QChar(u'a' + i - 1))), Variant(u"запись "_S + QString::number(i))});
    t->SetSortOrder(u"Name"_S);
    auto notes = [&] {
        std::vector<String> r(4);
        for (t->First(); !t->Eof(); t->Next())
            r[static_cast<size_t>(t->FieldByName(u"Id"_S)->AsInteger())] = t->FieldByName(u"Note"_S)->AsString();
        return r;
    };
    static int reported;
    reported = 0;
    auto* const oldHook = ApplicationHandleException;
    ApplicationHandleException = [](TObject*) { ++reported; };
    const QByteArray text = u"наряд"_S.toUtf8();

    t->First();
    t->Edit();
    t->FieldByName(u"Name"_S)->SetAsString(u"z"_S);  // record 1 sorts last once posted
    TStream* s = t->CreateBlobStream(t->FieldByName(u"Note"_S), bmWrite);
    s->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
    t->Post();
    t->First();  // record 2 now
    t->Edit();
    s->Free();
    t->Post();
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(notes(), (std::vector<String>{String(), u"запись 1"_S, u"запись 2"_S, u"запись 3"_S}));

    // Within one edit: the controls disabled and enabled again, the edit asked for again.
    reported = 0;
    t->Last();  // record 1
    t->DisableControls();
    t->Edit();
    s = t->CreateBlobStream(t->FieldByName(u"Note"_S), bmWrite);
    s->WriteBuffer(text.data(), static_cast<Integer>(text.size()));
    t->EnableControls();
    t->Edit();
    s->Free();
    t->Post();
    EXPECT_EQ(reported, 0);
    EXPECT_EQ(notes(), (std::vector<String>{String(), u"наряд"_S, u"запись 2"_S, u"запись 3"_S}));
    ApplicationHandleException = oldHook;
}

TEST_F(MemTableFixture, DetailFollowsItsMaster) {
    for (int i = 1; i <= 3; ++i) Add(i, String(QChar(u'a' + i - 1)));
    auto src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(T.get());
    auto d = NewOwned<TMemTableVz>(nullptr);
    d->FieldDefs()->Add(u"Id"_S, ftInteger);
    d->FieldDefs()->Add(u"MasterId"_S, ftInteger);
    d->CreateDataSet();
    for (auto [id, m] : std::vector<std::pair<int, int>>{{10, 1}, {11, 2}, {12, 1}, {13, 3}, {14, 1}})
        d->AppendRecord({Variant(id), Variant(m)});
    d->SetDetailFields(u"MasterId"_S);
    d->SetMasterFields(u"Id"_S);
    d->SetMasterSource(src.get());
    EXPECT_TRUE(d->DetailMode());
    T->First();
    EXPECT_EQ(d->RecordCount(), 3);
    T->Next();
    EXPECT_EQ(d->RecordCount(), 1);
    EXPECT_EQ(d->FieldByName(u"Id"_S)->AsInteger(), 11);
    // A new detail record takes the master's key.
    d->Append();
    d->FieldByName(u"Id"_S)->SetAsInteger(15);
    d->Post();
    EXPECT_EQ(d->FieldByName(u"MasterId"_S)->AsInteger(), 2);
    EXPECT_EQ(d->RecordCount(), 2);
    T->Last();
    EXPECT_EQ(d->RecordCount(), 1);
    d->SetMasterSource(nullptr);
    EXPECT_FALSE(d->DetailMode());
    EXPECT_EQ(d->RecordCount(), 6);
}

// The master-detail settings changed while a detail record is being typed: the record is posted
// first (it keeps its master's key), then the detail shows its rows by the new settings.
TEST_F(MemTableFixture, AMasterDetailSettingChangedWhileTypingPostsTheRecordFirst) {
    enum Change { kSource, kDetailFields, kMasterFields, kSide };
    for (Change change : {kSource, kDetailFields, kMasterFields, kSide}) {
        SCOPED_TRACE(testing::Message() << "change " << change);
        T->EmptyTable();
        for (int i = 1; i <= 2; ++i) Add(i, u"m"_S);
        auto src = NewOwned<TDataSource>(nullptr);
        src->SetDataSet(T.get());
        auto d = NewOwned<TMemTableVz>(nullptr);
        d->FieldDefs()->Add(u"Id"_S, ftInteger);
        d->FieldDefs()->Add(u"MasterId"_S, ftInteger);
        d->CreateDataSet();
        for (auto [id, m] : std::vector<std::pair<int, int>>{{10, 1}, {11, 2}}) d->AppendRecord({Variant(id), Variant(m)});
        d->SetDetailFields(u"MasterId"_S);
        d->SetMasterFields(u"Id"_S);
        d->SetMasterSource(src.get());
        T->Last();
        d->Append();
        d->FieldByName(u"Id"_S)->SetAsInteger(12);
        if (change == kSource) d->SetMasterSource(nullptr);
        else if (change == kDetailFields) d->SetDetailFields(String());
        else if (change == kMasterFields) d->SetMasterFields(String());
        else d->SetMasterDetailSide(mdsOnSelfAfterProviderVz);
        EXPECT_EQ(d->State(), dsBrowse);
        if (change == kSide) {
            // Kept on this side without a driver to read from, the detail follows its master.
            T->First();
            EXPECT_EQ(d->RecordCount(), 1);
            EXPECT_EQ(d->FieldByName(u"Id"_S)->AsInteger(), 10);
        }
        d->SetMasterSource(nullptr);
        std::vector<std::pair<int, int>> rows;
        for (d->First(); !d->Eof(); d->Next())
            rows.emplace_back(d->FieldByName(u"Id"_S)->AsInteger(), d->FieldByName(u"MasterId"_S)->AsInteger());
        EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{10, 1}, {11, 2}, {12, 2}}));
    }
}

// The master closed, freed or unlinked while a detail record is being typed: the record is posted
// first, as typed and with its master's key, instead of the view being read again under it (the
// record typed became a copy of the first row shown). A post that fails there drops the typed
// record and reports the failure; the stored records stay as they were.
TEST_F(MemTableFixture, AMasterGoneWhileADetailIsTypedPostsTheRecordFirst) {
    enum Goes { kClosed, kFreed, kSourceFreed, kSourceUnset };
    static int reported;
    auto* const oldHook = ApplicationHandleException;
    ApplicationHandleException = [](TObject*) { ++reported; };
    for (bool fails : {false, true})
        for (Goes goes : {kClosed, kFreed, kSourceFreed, kSourceUnset}) {
            SCOPED_TRACE(testing::Message() << "goes " << goes << " fails " << fails);
            reported = 0;
            auto m = NewOwned<TMemTableVz>(nullptr);
            m->FieldDefs()->Add(u"Id"_S, ftInteger);
            m->CreateDataSet();
            for (int id : {1, 2}) m->AppendRecord({Variant(id)});
            auto src = NewOwned<TDataSource>(nullptr);
            src->SetDataSet(m.get());
            auto d = NewOwned<TMemTableVz>(nullptr);
            d->FieldDefs()->Add(u"Id"_S, ftInteger);
            d->FieldDefs()->Add(u"MasterId"_S, ftInteger);
            d->CreateDataSet();
            for (auto [id, mid] : std::vector<std::pair<int, int>>{{10, 1}, {11, 2}}) d->AppendRecord({Variant(id), Variant(mid)});
            d->SetDetailFields(u"MasterId"_S);
            d->SetMasterFields(u"Id"_S);
            d->SetMasterSource(src.get());
            m->Last();
            d->Append();
            d->FieldByName(u"Id"_S)->SetAsInteger(12);
            if (fails) d->BeforePost = [](TDataSet*) { throw EDatabaseError(u"refused"_S); };
            if (goes == kClosed) m->Close();
            else if (goes == kFreed) m.reset();
            else if (goes == kSourceFreed) src.reset();
            else src->SetDataSet(nullptr);
            d->BeforePost = nullptr;
            EXPECT_EQ(d->State(), dsBrowse);
            EXPECT_EQ(reported, fails ? 1 : 0);
            d->SetMasterSource(nullptr);
            std::vector<std::pair<int, int>> rows;
            for (d->First(); !d->Eof(); d->Next())
                rows.emplace_back(d->FieldByName(u"Id"_S)->AsInteger(), d->FieldByName(u"MasterId"_S)->AsInteger());
            if (fails) EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{10, 1}, {11, 2}}));
            else EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{10, 1}, {11, 2}, {12, 2}}));
        }
    ApplicationHandleException = oldHook;
}

// A move re-reads every row: a record being typed is posted first, and the rows are counted after
// the post (which may take the record out of a filtered view). Asking whether a move can be made
// leaves the typing alone.
TEST_F(MemTableFixture, AMoveWhileTypingPostsTheRecordFirst) {
    enum Op { kEdit, kInsert, kEditOutOfFilter };
    for (Op op : {kEdit, kInsert, kEditOutOfFilter}) {
        SCOPED_TRACE(op);
        T->SetFiltered(false);
        T->EmptyTable();
        for (int i = 1; i <= 4; ++i) Add(i, u"x"_S);
        T->SetFilter(u"Name <> 'gone'"_S);
        T->SetFiltered(true);
        T->SetRecNo(op == kEditOutOfFilter ? 4 : 2);
        if (op == kInsert) {
            T->Insert();
            T->FieldByName(u"Id"_S)->SetAsInteger(9);
        } else {
            T->Edit();
        }
        T->FieldByName(u"Name"_S)->SetAsString(op == kEditOutOfFilter ? u"gone"_S : u"typed"_S);
        EXPECT_TRUE(T->MoveRecord(0, 3, 0, true));
        EXPECT_NE(T->State(), dsBrowse);
        EXPECT_TRUE(T->MoveRecord(0, 3, 0, false));
        EXPECT_EQ(T->State(), dsBrowse);
        if (op == kEdit) {
            EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 4, 1}));
            EXPECT_EQ(T->MemTableData()->RecordsList()->Rec(0)->Value(1).AsString(), u"typed"_S);
        } else if (op == kInsert) {
            EXPECT_EQ(Ids(), (std::vector<int>{9, 2, 3, 1, 4}));
            EXPECT_EQ(T->MemTableData()->RecordsList()->Rec(0)->Value(1).AsString(), u"typed"_S);
        } else {
            // Three rows are left: row 3 is past the end, and nothing moves.
            EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
            EXPECT_EQ(T->MemTableData()->RecordsList()->Rec(3)->Value(1).AsString(), u"gone"_S);
        }
    }
}

TEST_F(MemTableFixture, MoveRecordKeepsRangeChecks) {
    for (int i = 1; i <= 4; ++i) Add(i, u"x"_S);
    EXPECT_TRUE(T->MoveRecord(0, 2, 0, false));
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 1, 4}));
    EXPECT_TRUE(T->MoveRecord(-1, 2, 0, false));
    EXPECT_TRUE(T->MoveRecord(1, 4, 0, false));
    EXPECT_EQ(Ids(), (std::vector<int>{2, 3, 1, 4}));
}

// Rows moved together (a grid's drag of its selected rows) land together at the drop row, in the
// order they had, whether they move down, up, or from both sides of the drop row.
TEST_F(MemTableFixture, MovedRowsLandTogetherInTheirOrder) {
    struct Case {
        const char* Name;
        std::vector<int> Rows;  // 1-based rows selected
        int ToRecNo;
        std::vector<int> Ids;
    };
    const std::vector<Case> cases = {
        {"three down to the last row", {2, 3, 4}, 6, {1, 5, 6, 2, 3, 4}},
        {"two apart down", {1, 3}, 5, {2, 4, 5, 1, 3, 6}},
        {"two up to the first row", {4, 6}, 1, {4, 6, 1, 2, 3, 5}},
        {"from both sides", {1, 5}, 3, {2, 1, 5, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        T->EmptyTable();
        for (int i = 1; i <= 6; ++i) Add(i, u"x"_S);
        auto marks = NewOwned<TDataSetBMListVz>(T.get());
        marks->SetLinkActive(true);
        for (int r : c.Rows) {
            T->SetRecNo(r);
            marks->SetCurrentRowSelectedValue(true);
        }
        EXPECT_TRUE(T->MoveRecords(marks.get(), c.ToRecNo, 0, false));
        EXPECT_EQ(Ids(), c.Ids);
        // The list names the same records, in their new order.
        std::vector<int> listed;
        for (int i = 0; i < marks->Count(); ++i) {
            T->GotoBookmark(marks->Items(i));
            listed.push_back(T->FieldByName(u"Id"_S)->AsInteger());
        }
        std::vector<int> moved;
        for (int r : c.Rows) moved.push_back(r);
        EXPECT_EQ(listed, moved);
    }
}

TEST_F(MemTableFixture, EmptyTableKeepsStructure) {
    Add(1, u"a"_S);
    Add(2, u"b"_S);
    T->EmptyTable();
    EXPECT_EQ(T->RecordCount(), 0);
    EXPECT_TRUE(T->Eof());
    Add(3, u"c"_S);
    EXPECT_EQ(Ids(), (std::vector<int>{3}));
    T->Close();
    T->EmptyTable();  // inactive: nothing
    T->Open();
    EXPECT_EQ(T->RecordCount(), 1);
}

TEST_F(MemTableFixture, ExternalStoreShowsAnotherTablesRecords) {
    for (int i = 1; i <= 3; ++i) Add(i, String(QChar(u'a' + i - 1)), Variant(i * 1.5));
    auto view = NewOwned<TMemTableVz>(nullptr);
    EXPECT_THROW(view->SetExternalMemData(view.get()), Exception);
    view->SetExternalMemData(T.get());
    view->Open();
    EXPECT_EQ(view->RecordCount(), 3);
    // Each keeps its own cursor, filter and order over the one store; a change shows in both.
    view->SetSortOrder(u"Id DESC"_S);
    view->First();
    EXPECT_EQ(view->FieldByName(u"Id"_S)->AsInteger(), 3);
    T->SetRecNo(2);
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"B"_S);
    T->Post();
    ASSERT_TRUE(view->Locate(u"Id"_S, Variant(2), {}));
    EXPECT_EQ(view->FieldByName(u"Name"_S)->AsString(), u"B"_S);
    view->Append();
    view->FieldByName(u"Id"_S)->SetAsInteger(4);
    view->Post();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
    // No driver beside an external store, either way round.
    auto drv = NewOwned<TRecordingDriver>(nullptr);
    EXPECT_THROW(view->SetDataDriver(drv.get()), Exception);
    // The other table freed: the view is detached (its own store is empty: it stays closed).
    T.reset();
    EXPECT_EQ(view->ExternalMemData(), nullptr);
    EXPECT_FALSE(view->Active());
    view->SetDataDriver(drv.get());
    EXPECT_THROW(view->SetExternalMemData(view.get()), Exception);
    view->SetDataDriver(nullptr);
    T = NewOwned<TMemTableVz>(nullptr);
}

// A table pointed at another table's store, or back at its own, while a record is typed posts the
// record into the store it was typed for first; a post refused there leaves the table where it was.
TEST_F(MemTableFixture, AStoreSwitchedWhileTypingPostsTheRecordFirst) {
    Add(1, u"a"_S);
    auto other = NewOwned<TMemTableVz>(nullptr);
    other->FieldDefs()->Add(u"Id"_S, ftInteger);
    other->FieldDefs()->Add(u"Name"_S, ftString, 20);
    other->FieldDefs()->Add(u"Price"_S, ftFloat);
    other->CreateDataSet();
    other->AppendRecord({Variant(10), Variant(u"x"_S), Null()});
    // Typed into the own store, then pointed at the other table's.
    T->Append();
    T->FieldByName(u"Id"_S)->SetAsInteger(2);
    T->SetExternalMemData(other.get());
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(Ids(), (std::vector<int>{10}));
    // An edit of the other table's record, then back to the own store.
    T->First();
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"y"_S);
    T->SetExternalMemData(nullptr);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    ASSERT_TRUE(other->Locate(u"Id"_S, Variant(10), {}));
    EXPECT_EQ(other->FieldByName(u"Name"_S)->AsString(), u"y"_S);
    // A post the table refuses keeps the typing and the store.
    T->FieldByName(u"Name"_S)->SetRequired(true);
    T->Append();
    T->FieldByName(u"Id"_S)->SetAsInteger(3);
    EXPECT_THROW(T->SetExternalMemData(other.get()), EDatabaseError);
    EXPECT_EQ(T->ExternalMemData(), nullptr);
    EXPECT_EQ(T->State(), dsInsert);
    T->FieldByName(u"Name"_S)->SetAsString(u"c"_S);
    T->Post();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
}

// Two tables over one store: one edits a record, the other takes it away (deleted, marked for
// delete under cached updates, or the table emptied), maybe appends, then the first posts. The
// post finds the record gone and says so; no other record is written, none comes back.
TEST_F(MemTableFixture, SharedStorePostOfARecordTakenAwayFails) {
    enum class Away { Delete, MarkDeleted, Empty };
    struct Case {
        const char* Name;
        bool ViewEdits;      // the sharing table edits and the owner takes away, or the other way round
        Away How;
        int AppendAfter;     // records appended by the other table after the record went
        std::vector<int> Left;  // the ids in the store afterwards
    };
    const std::vector<Case> cases = {
        {"view edits, owner deletes", true, Away::Delete, 0, {1, 2, 4}},
        {"view edits, owner deletes and appends", true, Away::Delete, 1, {1, 2, 4, 10}},
        {"owner edits, view deletes and appends two", false, Away::Delete, 2, {1, 2, 4, 10, 11}},
        {"owner edits, view deletes", false, Away::Delete, 0, {1, 2, 4}},
        {"view edits, owner marks deleted", true, Away::MarkDeleted, 1, {1, 2, 4, 10}},
        {"view edits, owner empties and appends", true, Away::Empty, 3, {10, 11, 12}},
        {"owner edits, view empties and appends", false, Away::Empty, 1, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        T->Close();
        T->SetCachedUpdates(false);
        T->Open();
        T->EmptyTable();
        for (int i = 1; i <= 4; ++i) Add(i, String(QChar(u'a' + i - 1)));
        auto view = NewOwned<TMemTableVz>(nullptr);
        view->SetExternalMemData(T.get());
        view->Open();
        TMemTableVz* editor = c.ViewEdits ? view.get() : T.get();
        TMemTableVz* other = c.ViewEdits ? T.get() : view.get();
        ASSERT_TRUE(editor->Locate(u"Id"_S, Variant(3), {}));
        editor->Edit();
        editor->FieldByName(u"Name"_S)->SetAsString(u"edited"_S);
        if (c.How == Away::MarkDeleted) T->SetCachedUpdates(true);
        if (c.How == Away::Empty) {
            other->EmptyTable();
        } else {
            ASSERT_TRUE(other->Locate(u"Id"_S, Variant(3), {}));
            other->Delete();
        }
        for (int k = 0; k < c.AppendAfter; ++k) other->AppendRecord({Variant(10 + k), u"new"_S, Null()});
        // The edit still shows what was typed.
        EXPECT_EQ(editor->FieldByName(u"Name"_S)->AsString(), u"edited"_S);
        try {
            editor->Post();
            ADD_FAILURE() << "the post of a record taken away succeeded";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), u"Record not found"_S);
        }
        editor->Cancel();
        EXPECT_EQ(editor->State(), dsBrowse);
        std::vector<int> ids;
        std::vector<String> names;
        TRecordsListVz* list = T->MemTableData()->RecordsList();
        for (int i = 0; i < list->Count(); ++i) {
            if (list->Rec(i)->UpdateStatus() == usDeleted) continue;
            ids.push_back(list->Rec(i)->Value(0).AsInteger());
            names.push_back(list->Rec(i)->Value(1).AsString());
        }
        EXPECT_EQ(ids, c.Left);
        for (const String& n : names) EXPECT_NE(n, u"edited"_S);
        // Both tables go on over the store.
        EXPECT_EQ(editor->RecordCount(), static_cast<int>(c.Left.size()));
        EXPECT_EQ(other->RecordCount(), static_cast<int>(c.Left.size()));
        editor->First();
        editor->Edit();
        editor->FieldByName(u"Name"_S)->SetAsString(u"first"_S);
        editor->Post();
        EXPECT_EQ(list->Rec(0)->Value(1).AsString(), u"first"_S);
        if (c.How == Away::MarkDeleted) T->CancelUpdates();
        view.reset();
    }
}

// A record the other table deletes leaves an edit of another record alone.
TEST_F(MemTableFixture, SharedStoreEditOfAnotherRecordPosts) {
    for (int i = 1; i <= 4; ++i) Add(i, String(QChar(u'a' + i - 1)));
    auto view = NewOwned<TMemTableVz>(nullptr);
    view->SetExternalMemData(T.get());
    view->Open();
    ASSERT_TRUE(view->Locate(u"Id"_S, Variant(3), {}));
    view->Edit();
    view->FieldByName(u"Name"_S)->SetAsString(u"C"_S);
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(2), {}));
    T->Delete();
    T->AppendRecord({Variant(5), u"e"_S, Null()});
    view->Post();
    EXPECT_EQ(view->FieldByName(u"Id"_S)->AsInteger(), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4, 5}));
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(3), {}));
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"C"_S);
}

// A bookmark is valid while the view shows its record: a filter that hides it makes it invalid,
// as going to it is refused; the string and unicode forms answer the same.
TEST_F(MemTableFixture, BookmarkOfAHiddenRecordIsNotValid) {
    for (int i = 1; i <= 4; ++i) Add(i, String(QChar(u'a' + i - 1)));
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(3), {}));
    const TBookmark bm = T->GetBookmark();
    EXPECT_TRUE(T->BookmarkValid(bm));
    EXPECT_EQ(T->BookmarkStrToRecNo(T->BookmarkStr()), 3);
    T->SetFilter(u"Id <> 3"_S);
    T->SetFiltered(true);
    EXPECT_FALSE(T->BookmarkValid(bm));
    EXPECT_FALSE(T->UniBookmarkValid(bm));
    EXPECT_FALSE(T->BookmarkStrValid(bm));
    EXPECT_THROW(T->GotoBookmark(bm), EDatabaseError);
    T->SetFiltered(false);
    EXPECT_TRUE(T->BookmarkStrValid(bm));
    EXPECT_EQ(T->UniBookmarkToRecNo(bm), 3);
    T->First();
    T->SetBookmarkStr(bm);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 3);
}

// A deleted record's bookmark names no record, also once records appended after it took its
// memory and its view item, in storage order, in a sorted and in a filtered view: it is invalid,
// going to it is refused, it equals no live record's bookmark, a bookmark list shows no new
// record as selected, drops it on Refresh(True), and deleting the selected records deletes
// exactly the live ones.
TEST(MemTableStaleBookmark, NamesNoRecordMadeAfterItsRecordWent) {
    struct Case {
        const char* Name;
        int Appends;
        String Sort, Filter;
    };
    for (const Case& c : {Case{"delete", 0, String(), String()}, Case{"delete then appends", 3, String(), String()},
                          Case{"sort", 3, u"Name DESC"_S, String()}, Case{"filter", 3, String(), u"Id > 1"_S}}) {
        SCOPED_TRACE(c.Name);
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->FieldDefs()->Add(u"Name"_S, ftString, 20);
        t->CreateDataSet();
        t->SetCachedUpdates(false);  // a deleted record is freed at once
        for (int i = 1; i <= 5; ++i) t->AppendRecord({Variant(i), String(QChar(u'a' + i - 1))});
        if (!c.Sort.isEmpty()) t->SetSortOrder(c.Sort);
        if (!c.Filter.isEmpty()) {
            t->SetFilter(c.Filter);
            t->SetFiltered(true);
        }
        auto bookmarkOf = [&](int Id) {
            EXPECT_TRUE(t->Locate(u"Id"_S, Variant(Id), {}));
            return t->GetBookmark();
        };
        auto ids = [&] {
            std::vector<int> r;
            for (t->First(); !t->Eof(); t->Next()) r.push_back(t->FieldByName(u"Id"_S)->AsInteger());
            std::sort(r.begin(), r.end());
            return r;
        };
        auto selected = NewOwned<TDataSetBMListVz>(t.get());
        auto toDelete = NewOwned<TDataSetBMListVz>(t.get());
        for (TDataSetBMListVz* l : {selected.get(), toDelete.get()}) {
            l->SetLinkActive(true);
            l->AppendBookmark(bookmarkOf(3));
            l->AppendBookmark(bookmarkOf(5));
        }
        const TBookmark stale = bookmarkOf(3);
        TMemoryRecordVz* gone = t->Rec();
        t->Delete();
        bool reused = false;
        std::vector<TBookmark> fresh;
        for (int k = 0; k < c.Appends; ++k) {
            t->AppendRecord({Variant(10 + k), String(QChar(u'x' + k))});
            reused = reused || t->Rec() == gone;
            fresh.push_back(t->GetBookmark());
        }
        // The case only shows the fault when a new record stands where the deleted one stood.
        if (c.Appends > 0) {
            ASSERT_TRUE(reused);
        }

        EXPECT_FALSE(t->BookmarkValid(stale));
        EXPECT_FALSE(t->BookmarkInVisibleView(stale));
        EXPECT_EQ(t->BookmarkToRecNo(stale), 0);
        EXPECT_EQ(t->BookmarkToRec(stale), nullptr);
        try {
            t->GotoBookmark(stale);
            ADD_FAILURE() << "went to a deleted record's bookmark";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), u"Record not found"_S);
        }
        for (const TBookmark& b : fresh) {
            EXPECT_NE(t->CompareBookmarks(stale, b), 0);
            t->GotoBookmark(b);
            EXPECT_FALSE(selected->CurrentRowSelected()) << t->FieldByName(u"Id"_S)->AsInteger();
        }
        EXPECT_TRUE(selected->Refresh(true));
        ASSERT_EQ(selected->Count(), 1);
        EXPECT_EQ(t->CompareBookmarks(selected->Items(0), bookmarkOf(5)), 0);

        toDelete->Delete();
        EXPECT_EQ(toDelete->Count(), 0);
        std::vector<int> left{2, 4};
        if (c.Filter.isEmpty()) left.insert(left.begin(), 1);
        for (int k = 0; k < c.Appends; ++k) left.push_back(10 + k);
        EXPECT_EQ(ids(), left);
    }
}

// FindFirst, FindNext, FindPrior and FindLast walk the view's rows (in its order, the filter in
// force applied) to the next one the Filter text, read in the table's own filter language, and
// OnFilterRecord accept, whether or not the table is filtered; a search that finds nothing leaves
// the cursor where it was.
TEST_F(MemTableFixture, FindRecordsMeetingTheFilterInTheViewsOrder) {
    EXPECT_FALSE(T->FindFirst()) << "an empty table";
    EXPECT_FALSE(T->FindNext()) << "an empty table";
    for (int i = 1; i <= 10; ++i) Add(i, i % 2 ? u"Odd"_S : u"even"_S, Variant(double(i)));
    int scrolls = 0;
    T->AfterScroll = [&](TDataSet*) { ++scrolls; };
    auto id = [&] { return T->FieldByName(u"Id"_S)->AsInteger(); };
    enum TFind { First, Next, Prior, Last };
    auto find = [&](TFind F) {
        switch (F) {
        case First: return T->FindFirst();
        case Next: return T->FindNext();
        case Prior: return T->FindPrior();
        case Last: return T->FindLast();
        }
        return false;
    };
    struct Step {
        const char* What;
        TFind Find;
        bool Found;
        int Id;
    };
    auto walk = [&](const char* Setting, std::initializer_list<Step> Steps) {
        for (const Step& s : Steps) {
            scrolls = 0;
            EXPECT_EQ(find(s.Find), s.Found) << Setting << ": " << s.What;
            EXPECT_EQ(T->Found(), s.Found) << Setting << ": " << s.What;
            EXPECT_EQ(id(), s.Id) << Setting << ": " << s.What;
            EXPECT_EQ(scrolls, s.Found ? 1 : 0) << Setting << ": " << s.What;
        }
    };
    T->SetFilter(u"Price > 6"_S);  // ids 7..10
    walk("unfiltered", {{"first", First, true, 7}, {"next", Next, true, 8}, {"prior", Prior, true, 7},
                        {"prior past the first", Prior, false, 7}, {"last", Last, true, 10},
                        {"next past the last", Next, false, 10}, {"prior", Prior, true, 9}});
    EXPECT_FALSE(T->Filtered());
    EXPECT_EQ(T->RecordCount(), 10);
    // The table's own language: a trailing * compares the beginning, case as the options say.
    T->SetFilter(u"Name = 'od*'"_S);
    walk("partial text", {{"none in this case", First, false, 9}});
    T->SetFilterOptions({foCaseInsensitive});
    walk("partial text ignoring case", {{"first", First, true, 1}, {"next", Next, true, 3}});
    T->SetFilterOptions({});
    // The event decides too, and sees the record's fields.
    T->SetFilter(u"Price > 2"_S);
    T->SetOnFilterRecord([](TDataSet* D, bool& Accept) { Accept = D->FieldByName(u"Id"_S)->AsInteger() % 4 == 0; });
    walk("with an event", {{"first", First, true, 4}, {"next", Next, true, 8}, {"next past the last", Next, false, 8}});
    T->SetOnFilterRecord({});
    // A sorted view is walked in its order; a filtered one over its rows only.
    T->SetSortOrder(u"Price DESC"_S);
    T->SetFilter(u"Price < 4"_S);
    walk("sorted", {{"first", First, true, 3}, {"next", Next, true, 2}, {"last", Last, true, 1}});
    T->SetSortOrder(String());
    TMemTableFilterItemVz* hide = T->AddFilter(u"Id <> 5"_S, {});
    T->SetFilter(u"Id > 3 AND Id < 7"_S);
    walk("filtered", {{"first", First, true, 4}, {"next", Next, true, 6}, {"next past the last", Next, false, 6}});
    T->DeleteFilter(hide);
    // No text and no event: every row.
    T->SetFilter(String());
    walk("no text", {{"last", Last, true, 10}, {"first", First, true, 1}});
}

TEST_F(MemTableFixture, IndexDefsBecomeStoreIndexes) {
    T->Close();
    T->IndexDefs()->Add(u"ByName"_S, u"Name"_S, {});
    T->IndexDefs()->Add(u"ById"_S, u"Id"_S, {ixUnique, ixPrimary});
    T->CreateDataSet();
    // Made once, however often the table opens.
    T->Close();
    T->Open();
    TMTIndexesVz* ix = T->MemTableData()->RecordsList()->Indexes();
    ASSERT_EQ(ix->Count(), 2);
    EXPECT_EQ(ix->Items(1)->Fields(), u"Id"_S);
    EXPECT_TRUE(ix->Items(1)->Unical());
    EXPECT_TRUE(ix->Items(1)->Primary());
    EXPECT_TRUE(ix->Items(0)->Active() && ix->Items(1)->Active());
    Add(2, Variant(u"b"_S));
    Add(1, Variant(u"a"_S));
    int at = -1;
    EXPECT_TRUE(ix->Items(1)->FindRecordIndexByKey(Variant(1), at));
    EXPECT_EQ(at, 1);
}

// A load that brings a key the table's unique index already holds raises; the records it copied
// stay, and the table shows every record its store holds (the view hears of the whole list even
// though the index could not be rebuilt over it).
TEST_F(MemTableFixture, ALoadBreakingAUniqueIndexShowsWhatTheStoreHolds) {
    auto src = NewOwned<TMemTableVz>(nullptr);
    src->FieldDefs()->Add(u"Id"_S, ftInteger);
    src->FieldDefs()->Add(u"Name"_S, ftString, 20);
    src->CreateDataSet();
    src->AppendRecord({Variant(3), Variant(u"c"_S)});
    src->AppendRecord({Variant(1), Variant(u"again"_S)});
    const std::vector<std::pair<const char*, std::function<void()>>> loads{
        {"from a dataset", [&] { T->LoadFromDataSet(src.get(), 0, lmAppend, false); }},
        {"from an in-memory table", [&] { T->LoadFromMemTableVz(src.get(), 0, lmAppend, {}); }},
    };
    for (const auto& [name, load] : loads) {
        SCOPED_TRACE(name);
        T->Close();
        T->IndexDefs()->Clear();
        T->IndexDefs()->Add(u"ById"_S, u"Id"_S, {ixUnique});
        T->CreateDataSet();
        T->EmptyTable();
        Add(1, u"a"_S);
        Add(2, u"b"_S);
        EXPECT_THROW(load(), EDatabaseError);
        EXPECT_TRUE(T->Active());
        EXPECT_FALSE(T->ControlsDisabled());
        EXPECT_EQ(T->RecordCount(), T->MemTableData()->RecordsList()->Count());
        EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 1}));
    }
}

TEST_F(MemTableFixture, SortWithExternalProcOrdersByComputedKeys) {
    for (auto [id, name] : std::vector<std::pair<int, const char16_t*>>{{1, u"bb"}, {2, u"A"}, {3, u"ccc"}, {4, u"b"}, {5, u"a"}})
        Add(id, Variant(String::fromUtf16(name)));
    // Length of the name descending, then the name itself (lower case first, as the collation
    // orders it).
    T->SortWithExternalProc({true, false}, [&](Variant& V, int Index) {
        const String n = T->FieldByName(u"Name"_S)->AsString();
        V = Index == 0 ? Variant(static_cast<int>(n.size())) : Variant(n);
    });
    EXPECT_EQ(Ids(), (std::vector<int>{3, 1, 5, 2, 4}));
    // One key; texts without case: equal keys keep the store order (which the sort above made).
    T->SetOptions({mtoTextFieldsCaseInsensitive});
    T->SortWithExternalProc({false}, [&](Variant& V, int) { V = Variant(T->FieldByName(u"Name"_S)->AsString()); });
    EXPECT_EQ(Ids(), (std::vector<int>{5, 2, 4, 1, 3}));
    T->InstantReadEnter(0);
    EXPECT_THROW(T->SortWithExternalProc({false}, [](Variant&, int) {}), Exception);
    T->InstantReadLeave();
}

TEST(SortedVarlist, KeepsValuesInOrderAndFindsTheFirstEqual) {
    auto l = NewOwned<TSortedVarlistVz>();
    for (int v : {5, 1, 3, 3, 9}) l->Add(New<TSortedVarItemVz>(Variant(v)));
    l->Insert(0, New<TSortedVarItemVz>(Null()));
    std::vector<String> got;
    for (int i = 0; i < l->Count(); ++i) got.push_back(VarToStr(l->Items(i)->Value));
    EXPECT_EQ(got, (std::vector<String>{String(), u"1"_S, u"3"_S, u"3"_S, u"5"_S, u"9"_S}));
    int at = -1;
    EXPECT_TRUE(l->FindKeyValueIndex(Variant(3), at));
    EXPECT_EQ(at, 2);
    EXPECT_FALSE(l->FindKeyValueIndex(Variant(4), at));
    EXPECT_EQ(at, 4);
    EXPECT_THROW(l->FindKeyValueIndex(Variant(u"x"_S), at), Exception);
}

// A driver's whole read (on open, or for Last) comes into the store in one update: the table
// shows every record in its order and its index finds them; a reader that fails part way keeps
// what it read and leaves the table taking changes.
TEST_F(MemTableFixture, ADriversWholeReadShowsEveryRecordAndAFailureLeavesTheTableWorking) {
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    constexpr int n = 600;
    int next = 0, failAt = -1;
    bool stop = false;
    drv->OnBuildDataStruct = [](TDataDriverVz*, TMTDataStructVz* S) {
        S->BuildDataFieldForDef(u"Id"_S, ftInteger, 0, 0);
        S->BuildDataFieldForDef(u"Name"_S, ftString, 0, 20);
        S->BuildDataFieldForDef(u"Price"_S, ftFloat, 0, 0);
    };
    drv->OnReadRecord = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz* Rec, bool& Eof) {
        Eof = stop || next >= n;
        if (Eof) return;
        if (++next == failAt) {
            stop = true;
            throw EDatabaseError(u"connection lost"_S);
        }
        const int id = next * 7 % n + 1;  // every id from 1 to n once, out of order
        Rec->SetDataValue(0, dvvValueVz, Variant(id));
        Rec->SetDataValue(1, dvvValueVz, Variant(u"n"_S + String::number(id)));
        Rec->SetDataValue(2, dvvValueVz, Variant(id * 0.5));
    };
    T->Close();
    T->SetDataDriver(drv.get());
    T->SetFetchAllOnOpen(true);
    T->SetSortOrder(u"Id"_S);
    TMTIndexVz* ix = T->MemTableData()->RecordsList()->Indexes()->Add();
    ix->SetFields(u"Name"_S);
    ix->SetActive(true);
    T->Open();
    std::vector<int> want(n);
    for (int i = 0; i < n; ++i) want[static_cast<size_t>(i)] = i + 1;
    EXPECT_EQ(Ids(), want);
    int rec = -1;
    ASSERT_TRUE(ix->FindRecordIndexByKey(Variant(u"n300"_S), rec));
    EXPECT_EQ(T->MemTableData()->RecordsList()->Rec(rec)->GetDataValue(0, dvvValueVz).AsInteger(), 300);
    EXPECT_TRUE(T->Locate(u"Name"_S, Variant(u"n77"_S), {}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 77);

    // Opened with one record read, then the rest asked for by Last: the reader fails at the 300th.
    T->Close();
    T->SetFetchAllOnOpen(false);
    next = 0;
    failAt = 300;
    T->Open();
    EXPECT_THROW(T->Last(), EDatabaseError);
    EXPECT_EQ(T->RecordCount(), failAt - 1);
    T->Last();  // the reader has nothing more now
    EXPECT_EQ(T->RecordCount(), failAt - 1);
    T->Append();
    T->FieldByName(u"Id"_S)->SetAsInteger(5000);
    T->Post();
    EXPECT_EQ(T->RecordCount(), failAt);
    EXPECT_EQ(Ids().back(), 5000);
    ASSERT_TRUE(ix->FindRecordIndexByKey(Variant(u"n8"_S), rec));  // the first read
    T->SetDataDriver(nullptr);
}

// An append while the driver still has records to give is refused with its message and adds
// nothing; an insert in the middle is not; once every record is read (Last) the append goes in.
// A search reads on from the driver until it finds the key, testing each record read at the row
// the view gives it: with a sort order that row is seldom the last one, and a filter may refuse
// the record.
TEST_F(MemTableFixture, ASearchReadsOnFromTheDriverIntoASortedOrFilteredView) {
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    int next = 0;
    drv->OnBuildDataStruct = [](TDataDriverVz*, TMTDataStructVz* S) {
        S->BuildDataFieldForDef(u"Id"_S, ftInteger, 0, 0);
        S->BuildDataFieldForDef(u"Name"_S, ftString, 0, 20);
        S->BuildDataFieldForDef(u"Price"_S, ftFloat, 0, 0);
    };
    // Ids 9 down to 5, each named by its number.
    drv->OnReadRecord = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz* Rec, bool& Eof) {
        Eof = next >= 5;
        if (Eof) return;
        ++next;
        Rec->SetDataValue(0, dvvValueVz, Variant(10 - next));
        Rec->SetDataValue(1, dvvValueVz, Variant(String::number(10 - next)));
    };
    T->Close();
    T->SetDataDriver(drv.get());
    T->SetFetchAllOnOpen(false);
    struct Case {
        const char* SortOrder;
        const char* Filter;
        TLocateOptions Options;
        std::vector<int> Rows;  // the Ids shown once all are read
    };
    for (const Case& c : std::vector<Case>{{"Id", "", {}, {5, 6, 7, 8, 9}},
                                          {"Id", "", {loCaseInsensitive}, {5, 6, 7, 8, 9}},
                                          {"Name DESC", "Id <> 8", {}, {9, 7, 6, 5}},
                                          {"", "Id <> 8", {}, {9, 7, 6, 5}}}) {
        SCOPED_TRACE(testing::Message() << c.SortOrder << " / " << c.Filter << " / " << c.Options.Empty());
        T->Close();
        next = 0;
        T->SetSortOrder(String::fromUtf8(c.SortOrder));
        T->SetFilter(String::fromUtf8(c.Filter));
        T->SetFiltered(*c.Filter != 0);
        T->Open();
        ASSERT_LT(T->MemTableData()->RecordsList()->Count(), 5);
        ASSERT_TRUE(T->Locate(u"Name"_S, Variant(u"7"_S), c.Options));
        EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 7);
        EXPECT_EQ(T->MemTableData()->RecordsList()->Count(), 3);  // read no further than 7
        EXPECT_EQ(T->Lookup(u"Id"_S, Variant(5), u"Name"_S).AsString(), u"5"_S);
        EXPECT_FALSE(T->Locate(u"Id"_S, Variant(8), {}) && *c.Filter);
        EXPECT_EQ(Ids(), c.Rows);
    }
}

TEST_F(MemTableFixture, AnAppendBeforeTheDriversLastRecordIsRefused) {
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    int next = 0;
    drv->OnBuildDataStruct = [](TDataDriverVz*, TMTDataStructVz* S) {
        S->BuildDataFieldForDef(u"Id"_S, ftInteger, 0, 0);
        S->BuildDataFieldForDef(u"Name"_S, ftString, 0, 20);
        S->BuildDataFieldForDef(u"Price"_S, ftFloat, 0, 0);
    };
    drv->OnReadRecord = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz* Rec, bool& Eof) {
        Eof = next >= 5;
        if (!Eof) Rec->SetDataValue(0, dvvValueVz, Variant(++next));
    };
    T->Close();
    T->SetDataDriver(drv.get());
    T->SetFetchAllOnOpen(false);
    T->SetCachedUpdates(true);
    T->Open();
    const int read = T->MemTableData()->RecordsList()->Count();
    ASSERT_LT(read, 5);
    try {
        T->Append();
        ADD_FAILURE() << "appended before the driver's end";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Attempt to append a record before all records have been read from DataDriver."_S);
    }
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->MemTableData()->RecordsList()->Count(), read);
    T->Insert();
    T->FieldByName(u"Id"_S)->SetAsInteger(0);
    T->Post();
    T->Last();
    T->Append();
    T->FieldByName(u"Id"_S)->SetAsInteger(6);
    T->Post();
    EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    T->SetDataDriver(nullptr);
}

// A table loaded from the table whose store it shows (or the other way round) loads the store from
// itself: the store holds what the copy takes (every record, or what the source shows from its
// current record on); the records are not lost with the table made again. An append adds copies.
TEST_F(MemTableFixture, AStoreLoadedFromItselfKeepsItsRecords) {
    for (bool viewerLoads : {true, false}) {
        SCOPED_TRACE(viewerLoads ? "the viewer loads from the owner" : "the owner loads from the viewer");
        T->SetFiltered(false);
        T->EmptyTable();
        for (int i = 1; i <= 4; ++i) Add(i, String(QChar(u'a' + i - 1)));
        auto viewer = NewOwned<TMemTableVz>(nullptr);
        viewer->SetExternalMemData(T.get());
        viewer->Open();
        TMemTableVz* dest = viewerLoads ? viewer.get() : T.get();
        TMemTableVz* source = viewerLoads ? T.get() : viewer.get();
        EXPECT_EQ(dest->LoadFromMemTableVz(source, 0, lmCopy, {tloOpenOnLoad}), 4);
        T->Open();  // the owner closed with the structure made again
        EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"a"_S);
        source->Open();
        source->SetFilter(u"Id > 1"_S);
        source->SetFiltered(true);
        ASSERT_TRUE(source->Locate(u"Id"_S, Variant(3), {}));
        EXPECT_EQ(dest->LoadFromMemTableVz(source, 5, lmCopy, {tloOpenOnLoad}), 2);
        T->Open();
        T->SetFiltered(false);
        EXPECT_EQ(Ids(), (std::vector<int>{3, 4}));
        source->Open();
        source->SetFiltered(false);
        EXPECT_EQ(dest->LoadFromMemTableVz(source, 0, lmAppend, {tloOpenOnLoad}), 2);
        T->Open();
        EXPECT_EQ(Ids(), (std::vector<int>{3, 4, 3, 4}));
    }
}

// A table loaded, as from any dataset, from a table over its own store takes what that table
// shows, as a load from an in-memory table does: no record is lost with the store made again,
// and an append does not walk on over the records it adds.
TEST_F(MemTableFixture, ALoadFromADataSetOverTheSameStoreKeepsItsRecords) {
    for (int i = 1; i <= 3; ++i) Add(i, String(QChar(u'a' + i - 1)));
    auto viewer = NewOwned<TMemTableVz>(nullptr);
    viewer->SetExternalMemData(T.get());
    viewer->Open();
    EXPECT_EQ(T->LoadFromDataSet(viewer.get(), 0, lmCopy, false), 3);
    ASSERT_TRUE(T->Active());
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3}));
    T->SetCachedUpdates(true);
    viewer->Open();
    viewer->First();
    EXPECT_EQ(T->LoadFromDataSet(viewer.get(), 5, lmAppend, true), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    EXPECT_TRUE(T->HasCachedChanges());
}

// A table saved into a table over its own store (either way round) appends the rows it shows
// once, as that table's new records, instead of walking on over the records it adds (which never
// ended and took all memory), sorted or not, all of them or a count from the current row.
TEST_F(MemTableFixture, ASaveIntoADataSetOverTheSameStoreAppendsItsRowsOnce) {
    for (int i = 1; i <= 3; ++i) Add(i, String(QChar(u'a' + i - 1)));
    auto viewer = NewOwned<TMemTableVz>(nullptr);
    viewer->SetExternalMemData(T.get());
    viewer->Open();
    EXPECT_EQ(T->SaveToDataSet(viewer.get(), 0), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    T->SetCachedUpdates(true);
    viewer->SetSortOrder(u"Id DESC"_S);
    viewer->First();
    viewer->Next();
    EXPECT_EQ(viewer->SaveToDataSet(T.get(), 3), 3);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 1, 2, 3, 3, 2, 2}));
    EXPECT_TRUE(T->HasCachedChanges());
}

// A new record the driver refuses to write (appended or inserted, without cached updates) is not
// added: the error reaches the caller, the table is still inserting and nothing is logged.
TEST_F(MemTableFixture, ANewRecordTheDriverRefusesIsNotAdded) {
    Add(1, u"a"_S);
    Add(2, u"b"_S);
    auto drv = NewOwned<TRecordingDriver>(nullptr);
    T->SetDataDriver(drv.get());
    drv->Fail = true;
    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "insert");
        T->First();
        if (append) T->Append();
        else T->Insert();
        T->FieldByName(u"Id"_S)->SetAsInteger(9);
        EXPECT_THROW(T->Post(), EDatabaseError);
        EXPECT_EQ(T->State(), dsInsert);
        EXPECT_EQ(T->MemTableData()->RecordsList()->Count(), 2);
        EXPECT_FALSE(T->HasCachedChanges());
        T->Cancel();
        EXPECT_EQ(Ids(), (std::vector<int>{1, 2}));
    }
    T->SetDataDriver(nullptr);
}

// The update-error step decides what a database error does to an apply: ueaBreakAbortVz stops it
// there, the failing record and those after it keep their changes (the failing one its error); any
// other exception leaves the apply at once, the error step unasked.
TEST_F(MemTableFixture, AnApplyStopsWhereTheErrorStepSays) {
    for (int i = 1; i <= 3; ++i) Add(i, u"x"_S);
    auto u = NewOwned<TMemTableVz>(nullptr);
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    drv->SetProviderDataSet(T.get());
    u->SetDataDriver(drv.get());
    u->SetFetchAllOnOpen(true);
    u->SetCachedUpdates(true);
    u->Open();
    for (u->First(); !u->Eof(); u->Next()) {
        u->Edit();
        u->FieldByName(u"Name"_S)->SetAsString(u"y"_S);
        u->Post();
    }
    int calls = 0, asked = 0;
    bool foreign = false;
    drv->OnUpdateRecord = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*) {
        if (++calls != 2) return;
        if (foreign) throw std::runtime_error("not a database error");
        throw EDatabaseError(u"refused"_S);
    };
    drv->OnUpdateError = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*, TUpdateErrorActionVz& Action) {
        ++asked;
        Action = ueaBreakAbortVz;
    };
    EXPECT_EQ(u->ApplyUpdates(-1), 1);
    EXPECT_EQ(asked, 1);
    std::vector<TUpdateStatus> status;
    std::vector<bool> errors;
    for (u->First(); !u->Eof(); u->Next()) {
        status.push_back(u->UpdateStatus());
        errors.push_back(u->UpdateError() != nullptr);
    }
    EXPECT_EQ(status, (std::vector<TUpdateStatus>{usUnmodified, usModified, usModified}));
    EXPECT_EQ(errors, (std::vector<bool>{false, true, false}));
    calls = 0;
    asked = 0;
    foreign = true;
    EXPECT_THROW(u->ApplyUpdates(-1), std::runtime_error);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(u->HasCachedChanges());
    u->Close();
    u->SetDataDriver(nullptr);
}

// A provider field that refuses its value with an error of its own (not a database error) while
// a record is written into the provider: the provider's row is not left half written for its
// next move to post, and the record keeps its change.
TEST_F(MemTableFixture, AFieldRefusingItsValueLeavesTheProviderRowAsItWas) {
    for (int i = 1; i <= 3; ++i) Add(i, u"x"_S, 1.0);
    auto u = NewOwned<TMemTableVz>(nullptr);
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    drv->SetProviderDataSet(T.get());
    u->SetDataDriver(drv.get());
    u->SetFetchAllOnOpen(true);
    u->SetCachedUpdates(true);
    u->Open();
    ASSERT_TRUE(u->Locate(u"Id"_S, Variant(2), {}));
    u->Edit();
    u->FieldByName(u"Name"_S)->SetAsString(u"y"_S);
    u->FieldByName(u"Price"_S)->SetAsFloat(-1.0);
    u->Post();
    T->FieldByName(u"Price"_S)->OnValidate = [](TField* F) {
        if (F->AsFloat() < 0) throw Exception(u"no negative prices"_S);
    };
    EXPECT_THROW(u->ApplyUpdates(-1), Exception);
    T->FieldByName(u"Price"_S)->OnValidate = nullptr;
    EXPECT_EQ(T->State(), dsBrowse);
    ASSERT_TRUE(T->Locate(u"Id"_S, Variant(2), {}));
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"x"_S);
    EXPECT_TRUE(u->HasCachedChanges());
    u->Close();
    u->SetDataDriver(nullptr);
}

// Writes that no transaction frames (here into a table in memory) cannot be taken back: the
// records written before a failing one leave the change log with the failed apply, so the next
// apply does not write them a second time.
TEST_F(MemTableFixture, RecordsWrittenBeforeAFailureWithoutATransactionAreNotWrittenAgain) {
    Add(1, u"x"_S);
    auto u = NewOwned<TMemTableVz>(nullptr);
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    drv->SetProviderDataSet(T.get());
    u->SetDataDriver(drv.get());
    u->SetFetchAllOnOpen(true);
    u->SetCachedUpdates(true);
    u->Open();
    for (int id : {4, 5}) u->AppendRecord({Variant(id), Variant(u"n"_S), Null()});
    bool refuse = true;
    T->BeforePost = [&](TDataSet* D) {
        if (refuse && D->FieldByName(u"Id"_S)->AsInteger() == 5) DatabaseError(u"refused"_S);
    };
    auto sortedIds = [&] {
        std::vector<int> r = Ids();
        std::sort(r.begin(), r.end());
        return r;
    };
    EXPECT_THROW(u->ApplyUpdates(-1), EDatabaseError);
    EXPECT_EQ(sortedIds(), (std::vector<int>{1, 4}));
    refuse = false;
    EXPECT_EQ(u->ApplyUpdates(-1), 1);
    EXPECT_EQ(sortedIds(), (std::vector<int>{1, 4, 5}));
    EXPECT_FALSE(u->HasCachedChanges());
    T->BeforePost = nullptr;
    u->Close();
    u->SetDataDriver(nullptr);
}

// ReadData reads as many rows as asked: none for 0, one at a time, and a fourth call on a reader of
// three rows that reads nothing and ends the reader; after that nothing more is read.
TEST_F(MemTableFixture, ADriverReadsAsManyRowsAsAsked) {
    for (int i = 1; i <= 3; ++i) Add(i, u"x"_S);
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    drv->SetProviderDataSet(T.get());
    auto store = NewOwned<TMemTableDataVz>(nullptr);
    ASSERT_EQ(drv->GetDataReader(), T.get());
    drv->BuildDataStruct(store->DataStruct());
    EXPECT_EQ(drv->ReadData(store.get(), 0), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(drv->ReadData(store.get(), 1), 1);
    EXPECT_FALSE(drv->ProviderEOF());
    EXPECT_EQ(drv->ReadData(store.get(), 1), 0);
    EXPECT_TRUE(drv->ProviderEOF());
    EXPECT_EQ(drv->ReadData(store.get(), -1), 0);
    EXPECT_EQ(store->RecordsList()->Count(), 3);
    EXPECT_EQ(store->RecordsList()->Rec(2)->Value(0).AsInteger(), 3);
}

// A provider switched while a read from it is under way: the read of the old one ends there, and
// the next reader is the new provider, read from its first row.
TEST_F(MemTableFixture, AProviderSwitchedDuringAReadIsNotReadFurther) {
    for (int i = 1; i <= 4; ++i) Add(i, u"x"_S);
    auto other = NewOwned<TMemTableVz>(nullptr);
    other->FieldDefs()->Assign(T->FieldDefs());
    other->CreateDataSet();
    for (int id : {10, 20}) other->AppendRecord({Variant(id), Variant(u"y"_S), Null()});
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    drv->SetProviderDataSet(T.get());
    auto store = NewOwned<TMemTableDataVz>(nullptr);
    ASSERT_EQ(drv->GetDataReader(), T.get());
    drv->BuildDataStruct(store->DataStruct());
    EXPECT_EQ(drv->ReadData(store.get(), 1), 1);
    drv->SetProviderDataSet(other.get());
    EXPECT_TRUE(drv->ProviderEOF());
    EXPECT_EQ(drv->ReaderDataSet(), nullptr);
    EXPECT_EQ(drv->ReadData(store.get(), -1), 0);
    ASSERT_EQ(drv->GetDataReader(), other.get());
    EXPECT_EQ(drv->ReadData(store.get(), -1), 2);
    std::vector<int> ids;
    for (int i = 0; i < store->RecordsList()->Count(); ++i) ids.push_back(store->RecordsList()->Rec(i)->Value(0).AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 10, 20}));
}

TEST_F(MemTableFixture, ADriverServesOneTable) {
    auto drv = NewOwned<TRecordingDriver>(nullptr);
    auto other = NewOwned<TMemTableVz>(nullptr);
    other->SetDataDriver(drv.get());
    T->SetDataDriver(drv.get());
    EXPECT_EQ(other->DataDriver(), nullptr);
    IDataDriverConsumerVz* c = drv.get();
    EXPECT_EQ(c->GetDataDriverConsumer(), T.get());
    T->SetDataDriver(nullptr);
    EXPECT_EQ(c->GetDataDriverConsumer(), nullptr);
}

// A record refreshed from the driver's provider dataset takes its new values as an edit would: a
// sorted view moves it, an index finds it by its new key and no longer by its old one. A record
// the provider no longer has, or a driver without key fields, refuses with its message and
// leaves the record as it was.
TEST_F(MemTableFixture, ARefreshedRecordTakesItsPlaceInTheOrderAndTheIndex) {
    for (int i = 1; i <= 3; ++i) Add(i, String(QChar(u'a' + i - 1)));
    auto u = NewOwned<TMemTableVz>(nullptr);
    auto drv = NewOwned<TDataDriverVz>(nullptr);
    drv->SetProviderDataSet(T.get());
    u->IndexDefs()->Add(u"ByName"_S, u"Name"_S, {});
    u->SetDataDriver(drv.get());
    u->SetFetchAllOnOpen(true);
    u->SetSortOrder(u"Name"_S);
    u->Open();
    auto ids = [&] {
        std::vector<int> r;
        for (u->First(); !u->Eof(); u->Next()) r.push_back(u->FieldByName(u"Id"_S)->AsInteger());
        return r;
    };
    ASSERT_EQ(ids(), (std::vector<int>{1, 2, 3}));
    auto refresh = [&](int Id) {
        ASSERT_TRUE(u->Locate(u"Id"_S, Variant(Id), {}));
        u->RefreshRecord();
    };
    // Without key fields the driver cannot find the provider's row.
    try {
        refresh(1);
        ADD_FAILURE() << "refreshed without key fields";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"It is required to set DataDriver.KeyFields to refresh record values"_S);
    }
    drv->SetKeyFields(u"Id"_S);
    T->First();
    T->Edit();
    T->FieldByName(u"Name"_S)->SetAsString(u"q"_S);
    T->Post();
    refresh(1);
    EXPECT_EQ(u->FieldByName(u"Name"_S)->AsString(), u"q"_S);
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 1}));
    EXPECT_TRUE(u->Locate(u"Name"_S, Variant(u"q"_S), {}));
    EXPECT_EQ(u->FieldByName(u"Id"_S)->AsInteger(), 1);
    EXPECT_FALSE(u->Locate(u"Name"_S, Variant(u"a"_S), {}));
    // The provider's row gone: the record stays, and can be edited as before.
    T->Last();
    T->Delete();
    try {
        refresh(3);
        ADD_FAILURE() << "refreshed a row the provider no longer has";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Key is not found in ProviderDataSet"_S);
    }
    EXPECT_EQ(u->FieldByName(u"Name"_S)->AsString(), u"c"_S);
    drv->SetResolveToDataSet(false);  // the edit stays in memory
    u->Edit();
    u->FieldByName(u"Name"_S)->SetAsString(u"b2"_S);
    u->Post();
    EXPECT_EQ(ids(), (std::vector<int>{2, 3, 1}));
    u->Close();
    u->SetDataDriver(nullptr);
}

// ---- tree mode ------------------------------------------------------------------------------------

struct MemTreeFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    MemTreeFixture() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Parent"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 10);
        T->CreateDataSet();
        // 1 -> {2 -> {3}, 4}; 5 names a parent that does not exist; 6 -> {7}.
        for (auto [id, parent, name] : std::vector<std::tuple<int, int, const char16_t*>>{
                 {1, 0, u"a"}, {2, 1, u"d"}, {3, 2, u"x"}, {4, 1, u"b"}, {5, 99, u"e"}, {6, 0, u"c"}, {7, 6, u"y"}})
            T->AppendRecord({Variant(id), parent ? Variant(parent) : Null(), Variant(String::fromUtf16(name))});
        T->TreeList()->SetKeyFieldName(u"Id"_S);
        T->TreeList()->SetRefParentFieldName(u"Parent"_S);
    }
    // Id and level of every row.
    std::vector<std::pair<int, int>> Rows() {
        std::vector<std::pair<int, int>> r;
        T->First();
        while (!T->Eof()) {
            r.emplace_back(T->FieldByName(u"Id"_S)->AsInteger(), T->TreeNodeLevel());
            T->Next();
        }
        return r;
    }
};

using IdLevel = std::vector<std::pair<int, int>>;

// A one-time sort in tree mode sorts the tree's nodes, each node's children among themselves
// at every level; the store keeps its order (the flat view shows it again).
TEST_F(MemTreeFixture, SortByFieldsInTreeModeSortsEachLevel) {
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    T->SortByFields(u"Name"_S);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {4, 2}, {2, 2}, {3, 3}, {6, 1}, {7, 2}, {5, 1}}));
    T->SortByFields(u"Name DESC"_S);
    EXPECT_EQ(Rows(), (IdLevel{{5, 1}, {6, 1}, {7, 2}, {1, 1}, {2, 2}, {3, 3}, {4, 2}}));
    T->TreeList()->SetActive(false);
    std::vector<int> ids;
    for (T->First(); !T->Eof(); T->Next()) ids.push_back(T->FieldByName(u"Id"_S)->AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

// A node sorts its own children by a sort text, not deeper and not its siblings; the rows follow.
// A view with no reader of sort texts leaves the order alone.
TEST_F(MemTreeFixture, ANodeSortsItsOwnChildrenByFields) {
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    T->First();
    TMemRecViewVz* top = T->TreeNode();
    ASSERT_NE(top, nullptr);
    top->SortByFields(u"Name"_S);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {4, 2}, {2, 2}, {3, 3}, {5, 1}, {6, 1}, {7, 2}}));
    top->SortByFields(u"Name DESC"_S);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}, {7, 2}}));
    try {
        top->SortByFields(u"Nope"_S);
        ADD_FAILURE() << "an unknown field sorted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u" Field - \"Nope\" not found."_S);
    }
    T->RecordsView()->OnParseOrderByStr = nullptr;
    top->SortByFields(u"Name"_S);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}, {7, 2}}));
}

// A record's parent looked up by field names: the first node, depth first below the start, whose
// key equals the record's parent reference; none (the root) for a Null or unknown reference.
TEST_F(MemTreeFixture, ParentsAreFoundByNamedKeyFields) {
    T->TreeList()->SetActive(true);
    TMemoryTreeListVz* tree = T->RecordsView()->MemoryTreeList();
    TRecordsListVz* list = T->MemTableData()->RecordsList();
    auto id = [](TMemRecViewVz* N) { return N ? N->Rec()->Value(0).AsInteger() : 0; };
    TMemRecViewVz* six = tree->GetNodeAtValue(nullptr, u"Id"_S, Variant(6));
    const struct {
        int Rec;  // storage position
        TMemRecViewVz* Start;
        int Parent;  // 0: the root
    } cases[] = {{2, nullptr, 2}, {6, nullptr, 6}, {1, nullptr, 1}, {0, nullptr, 0}, {4, nullptr, 0}, {2, six, 0}, {6, six, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rec);
        EXPECT_EQ(id(tree->GetParentNodeAtKey(c.Start, u"Id"_S, list->Rec(c.Rec), u"Parent"_S)), c.Parent);
    }
    EXPECT_EQ(id(tree->GetParentNodeAtKeyValue(nullptr, u"id"_S, Variant(2), u"Parent"_S)), 2);
    EXPECT_EQ(id(tree->GetParentNodeAtKeyValue(nullptr, u"Id"_S, Null(), u"Parent"_S)), 0);
    EXPECT_EQ(id(tree->GetParentNodeAtKeyValue(nullptr, u"Id"_S, Variant(99), u"Parent"_S)), 0);
}

// A filter whose answers changed is applied to the tree by the tree refresh alone: the rows are
// those a whole refresh gives, with the tree sorted or not.
TEST_F(MemTreeFixture, TheTreeRefreshAppliesTheFilterAsItNowAnswers) {
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    int above = 0;
    T->SetOnFilterRecord([&above](TDataSet* D, bool& Accept) { Accept = D->FieldByName(u"Id"_S)->AsInteger() > above; });
    T->SetFiltered(true);
    EXPECT_EQ(Rows().size(), 7u);
    for (const char16_t* order : {u"", u"Name DESC"}) {
        T->SetSortOrder(String::fromUtf16(order));
        for (int a : {2, 5, 0}) {
            SCOPED_TRACE(a);
            above = a;
            T->RecordsView()->RefreshFilteredRecsTreeList();
            const IdLevel shown = Rows();
            T->RecordsView()->RefreshFilteredRecsList(true);
            EXPECT_EQ(shown, Rows());
        }
    }
    above = 5;
    T->RecordsView()->RefreshFilteredRecsTreeList();
    EXPECT_EQ(Rows(), (IdLevel{{6, 1}, {7, 2}}));
}

TEST_F(MemTreeFixture, RowsAreVisibleExpandedNodesDepthFirst) {
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}, {7, 2}}));
    T->TreeList()->FullCollapse();
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {5, 1}, {6, 1}}));
    T->First();
    EXPECT_TRUE(T->TreeNodeHasChildren());
    EXPECT_EQ(T->TreeNodeChildCount(), 2);
    T->SetTreeNodeExpanded(true);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {4, 2}, {5, 1}, {6, 1}}));
    // Collapsing the parent of the current row answers the parent's row.
    T->SetRecNo(3);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 4);
    EXPECT_TRUE(T->AncestorHasPriorSibling(2));
    EXPECT_FALSE(T->AncestorHasNextSibling(2));
    EXPECT_TRUE(T->AncestorHasNextSibling(1));
    EXPECT_EQ(T->SetRowTreeNodeExpanded(0, false), 1);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 1);
    // Locate finds a record in a collapsed branch and opens the way to it.
    EXPECT_TRUE(T->TreeList()->Locate(u"Id"_S, Variant(3), {}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 3);
    EXPECT_EQ(T->TreeNodeLevel(), 3);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}}));
    // A refused expansion keeps the node collapsed.
    T->OnTreeNodeExpanding = [](TObject*, int, bool& Allow) { Allow = false; };
    T->SetRecNo(6);
    T->SetTreeNodeExpanded(true);
    EXPECT_FALSE(T->TreeNodeExpanded());
    T->TreeList()->SetActive(false);
    EXPECT_EQ(T->RecordCount(), 7);
}

TEST_F(MemTreeFixture, SortFilterAndReferenceLoops) {
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    T->SetSortOrder(u"Name DESC"_S);
    EXPECT_EQ(Rows(), (IdLevel{{5, 1}, {6, 1}, {7, 2}, {1, 1}, {2, 2}, {3, 3}, {4, 2}}));
    T->SetSortOrder(String());
    // A filter that accepts a leaf shows its ancestors.
    T->SetFilter(u"Id = 3"_S);
    T->SetFiltered(true);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {3, 3}}));
    T->SetFilter(u"Id = 1"_S);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}}));
    T->TreeList()->SetFilterNodeIfParentVisible(false);
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}}));
    T->SetFiltered(false);
    // Naming a descendant as parent is refused and changes nothing; naming itself is accepted.
    T->First();
    T->Edit();
    T->FieldByName(u"Parent"_S)->SetAsInteger(3);
    EXPECT_THROW(T->Post(), Exception);
    T->Cancel();
    EXPECT_TRUE(T->FieldByName(u"Parent"_S)->IsNull());
    T->Edit();
    T->FieldByName(u"Parent"_S)->SetAsInteger(1);
    T->Post();
    // Moving a subtree: 2 goes under 6.
    T->TreeList()->Locate(u"Id"_S, Variant(2), {});
    T->Edit();
    T->FieldByName(u"Parent"_S)->SetAsInteger(6);
    T->Post();
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {4, 2}, {5, 1}, {6, 1}, {2, 2}, {3, 3}, {7, 2}}));
    // Deleting a parent lifts its children to the top.
    T->TreeList()->Locate(u"Id"_S, Variant(6), {});
    T->Delete();
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {4, 2}, {2, 1}, {3, 2}, {5, 1}, {7, 1}}));
}

// The tree's lists asked for, or the tree expanded and collapsed, while the table shows its
// records flat (before the tree was ever on, and after it was turned off): the rows stay the flat
// view's, and the table goes on working over them.
TEST_F(MemTreeFixture, TheTreesListsAskedWhileTheViewIsFlatLeaveItsRows) {
    TMemoryTreeListVz* tree = T->RecordsView()->MemoryTreeList();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(tree->FlatListCount(), 0);
        EXPECT_EQ(tree->AccountableCount(), 0);
        T->TreeList()->FullCollapse();
        T->TreeList()->FullExpand();
        T->TreeList()->Locate(u"Id"_S, Variant(3), {});
        ASSERT_EQ(T->RecordsView()->Count(), 7 - pass);
        ASSERT_EQ(T->RecordCount(), 7 - pass);
        T->Locate(u"Id"_S, Variant(7 - pass), {});
        T->Delete();
        EXPECT_EQ(T->RecordCount(), 6 - pass);
        T->TreeList()->SetActive(true);
        EXPECT_EQ(tree->FlatListCount(), 6 - pass);
        T->TreeList()->SetActive(false);
    }
}

// A program that edits the store's records directly meets the same refusal as the table's own
// edits: the change is not posted and the tree keeps its shape.
TEST_F(MemTreeFixture, AStoreEditMakingALoopIsRefusedBeforeItIsPosted) {
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    const IdLevel before = Rows();
    TMemoryRecordVz* r = T->MemTableData()->RecordsList()->Rec(0);  // Id 1, the top of 1 -> 2 -> 3
    r->Edit();
    r->SetDataValue(1, dvvValueVz, Variant(3));
    EXPECT_THROW(r->Post(), Exception);
    EXPECT_EQ(r->EditState(), resEditVz);
    r->Cancel();
    EXPECT_TRUE(VarIsNull(r->Value(1)));
    EXPECT_EQ(Rows(), before);
    // Its own key as parent, or a record outside its subtree, is taken.
    for (int parent : {1, 6}) {
        r->Edit();
        r->SetDataValue(1, dvvValueVz, Variant(parent));
        EXPECT_NO_THROW(r->Post());
    }
    EXPECT_EQ(Rows(), (IdLevel{{5, 1}, {6, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 3}, {7, 2}}));
}

// Reverting a record, or setting a stored value in place, is refused as a post would be when the
// values it puts back make a loop in the tree; the record keeps what it holds.
TEST_F(MemTreeFixture, ARevertOrAValueSetThatMakesALoopIsRefused) {
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    T->SetCachedUpdates(true);
    const IdLevel original = Rows();
    auto setParent = [&](int Id, const Variant& Parent) {
        ASSERT_TRUE(T->Locate(u"Id"_S, Id, {}));
        T->Edit();
        T->FieldByName(u"Parent"_S)->SetAsVariant(Parent);
        T->Post();
    };
    // 2 goes to the top, then 1 under it: 2's old parent (1) would close the loop 1 -> 2 -> 1.
    setParent(2, Null());
    setParent(1, 2);
    const IdLevel before = Rows();
    ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
    EXPECT_THROW(T->RevertRecord(), Exception);
    EXPECT_EQ(Rows(), before);
    ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
    EXPECT_TRUE(T->FieldByName(u"Parent"_S)->IsNull());
    EXPECT_EQ(T->UpdateStatus(), usModified);
    TRecordsViewVz* view = T->RecordsView();
    EXPECT_THROW(view->SetValue(T->RecNo() - 1, 1, Variant(3)), Exception);  // 3 hangs under 2
    EXPECT_EQ(Rows(), before);
    // Once 1 is back at the top, 2 goes back under it.
    ASSERT_TRUE(T->Locate(u"Id"_S, 1, {}));
    T->RevertRecord();
    ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
    T->RevertRecord();
    EXPECT_EQ(Rows(), original);
}

// A tree over two key fields, named before the table has its fields, as a program or a form does.
TEST(MemTableTreeKeys, NamedBeforeTheFieldsExistMakeTheTreeOnceTheyDo) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->TreeList()->SetKeyFieldName(u"Shop;Id"_S);
    t->TreeList()->SetRefParentFieldName(u"Shop;Parent"_S);
    t->TreeList()->SetDefaultNodeExpanded(true);
    t->FieldDefs()->Add(u"Shop"_S, ftInteger);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Parent"_S, ftInteger);
    t->CreateDataSet();
    t->TreeList()->SetActive(true);
    // Shop 1: 1 -> {2}; shop 2: 1 -> {2}, with the same ids.
    for (auto [shop, id, parent] : std::vector<std::tuple<int, int, int>>{{1, 1, 0}, {2, 1, 0}, {2, 2, 1}, {1, 2, 1}})
        t->AppendRecord({Variant(shop), Variant(id), parent ? Variant(parent) : Null()});
    std::vector<std::tuple<int, int, int>> rows;
    t->First();
    while (!t->Eof()) {
        rows.emplace_back(t->FieldByName(u"Shop"_S)->AsInteger(), t->FieldByName(u"Id"_S)->AsInteger(), t->TreeNodeLevel());
        t->Next();
    }
    EXPECT_EQ(rows, (std::vector<std::tuple<int, int, int>>{{1, 1, 1}, {1, 2, 2}, {2, 1, 1}, {2, 2, 2}}));
    // A name the fields lack leaves the tree flat and the table working.
    t->TreeList()->SetRefParentFieldName(u"Shop;Nope"_S);
    t->Close();
    t->FieldDefs()->Add(u"Note"_S, ftString, 10);
    EXPECT_NO_THROW(t->CreateDataSet());
    EXPECT_EQ(t->RecordCount(), 0);
}

// Ids and levels of the view's rows as they are now, and after the whole tree is built again from
// the records: an expand, a collapse or a move that changes only part of the rows must leave the
// same rows as a rebuild.
struct TreeRows {
    TMemTableVz* T;
    IdLevel Now() const {
        IdLevel r;
        TRecordsViewVz* v = T->RecordsView();
        for (int i = 0; i < v->Count(); ++i)
            r.emplace_back(v->GetRecordView(i)->Rec()->Value(0).AsInteger(), v->GetRecordView(i)->NodeLevel());
        return r;
    }
    IdLevel Checked() const {
        const IdLevel now = Now();
        T->RecordsView()->RefreshFilteredRecsList(true);
        EXPECT_EQ(Now(), now) << "rows differ from a rebuilt tree";
        return now;
    }
};

// The tree's fields renamed while it is on show: the rows hang by the fields named now, and so do
// records added afterwards; a name the fields lack shows every record at the top.
TEST(MemTableTreeKeys, RenamedWhileShownHangTheRowsByTheNewFields) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Parent"_S, ftInteger);
    t->FieldDefs()->Add(u"Boss"_S, ftInteger);
    t->CreateDataSet();
    // By Parent: 1 -> {2}, 3. By Boss: 2, 3 -> {1}.
    t->AppendRecord({Variant(1), Null(), Variant(3)});
    t->AppendRecord({Variant(2), Variant(1), Null()});
    t->AppendRecord({Variant(3), Null(), Null()});
    t->TreeList()->SetKeyFieldName(u"Id"_S);
    t->TreeList()->SetRefParentFieldName(u"Parent"_S);
    t->TreeList()->SetDefaultNodeExpanded(true);
    t->TreeList()->SetActive(true);
    auto rows = [&] {
        IdLevel r;
        for (t->First(); !t->Eof(); t->Next()) r.emplace_back(t->FieldByName(u"Id"_S)->AsInteger(), t->TreeNodeLevel());
        return r;
    };
    ASSERT_EQ(rows(), (IdLevel{{1, 1}, {2, 2}, {3, 1}}));
    t->TreeList()->SetRefParentFieldName(u"Boss"_S);
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(rows(), (IdLevel{{2, 1}, {3, 1}, {1, 2}}));
    t->AppendRecord({Variant(4), Variant(2), Variant(1)});
    EXPECT_EQ(rows(), (IdLevel{{2, 1}, {3, 1}, {1, 2}, {4, 3}}));
    EXPECT_EQ(rows(), TreeRows{t.get()}.Checked());
    t->TreeList()->SetKeyFieldName(u"Nope"_S);
    EXPECT_EQ(rows(), (IdLevel{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
    t->TreeList()->SetKeyFieldName(u"Id"_S);
    t->TreeList()->SetRefParentFieldName(u"Parent"_S);
    EXPECT_EQ(rows(), (IdLevel{{1, 1}, {2, 2}, {4, 3}, {3, 1}}));
}

TEST_F(MemTreeFixture, ExpandAndCollapseChangeTheNodesRowsAsARebuildWould) {
    T->TreeList()->SetActive(true);
    TreeRows rows{T.get()};
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {5, 1}, {6, 1}}));
    T->SetRowTreeNodeExpanded(0, true);
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {2, 2}, {4, 2}, {5, 1}, {6, 1}}));
    T->SetRowTreeNodeExpanded(1, true);
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}}));
    // Collapsing the top node hides its whole subtree; expanding it again shows the expanded
    // child's rows too.
    T->SetRowTreeNodeExpanded(0, false);
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {5, 1}, {6, 1}}));
    T->SetRowTreeNodeExpanded(0, true);
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}}));
    // A node under a collapsed parent changes no row.
    T->SetRowTreeNodeExpanded(0, false);
    T->RecordsView()->SetNodeExpanded(T->RecordsView()->TreeFlatItems()[1], false);
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {5, 1}, {6, 1}}));
    T->SetRowTreeNodeExpanded(0, true);
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {2, 2}, {4, 2}, {5, 1}, {6, 1}}));
    // With a filter the hidden nodes stay hidden.
    T->SetFilter(u"Id <> 4"_S);
    T->SetFiltered(true);
    T->SetRowTreeNodeExpanded(0, false);
    T->SetRowTreeNodeExpanded(0, true);
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {2, 2}, {5, 1}, {6, 1}}));
}

TEST_F(MemTreeFixture, TheGridInterfaceAnswersForTheCurrentRow) {
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    IMemTableVz* m = T.get();
    T->SetRecNo(2);  // node 2: level 2, child 3
    EXPECT_EQ(m->GetRec()->Value(0).AsInteger(), 2);
    EXPECT_EQ(m->GetTreeNodeLevel(), 2);
    EXPECT_TRUE(m->GetTreeNodeExpanded());
    EXPECT_TRUE(m->GetTreeNodeHasVisibleChildren());
    EXPECT_EQ(m->GetPriorRowTreeNodeLevel(), 1);
    EXPECT_EQ(m->GetNextRowTreeNodeLevel(), 3);
    EXPECT_TRUE(m->GetViewAsTreeList());
    EXPECT_EQ(m->InstantReadRowCount(), 7);
    m->InstantReadEnter(6);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 7);
    m->InstantReadLeave();
    EXPECT_EQ(m->GetLikeWildcardOneChar(), u"_"_S);
    EXPECT_EQ(m->GetLikeWildcardAnyChars(), u"%"_S);
    EXPECT_FALSE(m->GetReservedFlagA());
    EXPECT_TRUE(m->GetReservedFlagB());
    EXPECT_EQ(m->SetRowTreeNodeExpanded(0, false), 1);
    EXPECT_EQ(m->GetRec()->Value(0).AsInteger(), 1);
}

TEST_F(MemTreeFixture, ExpandingEventsSeeTheNodeBeingExpanded) {
    T->TreeList()->SetActive(true);
    T->First();  // the current record is 1; node 6 expands
    std::vector<std::string> seen;
    T->OnRecordsViewTreeNodeExpanding = [&](TObject*, TMemRecViewVz* Node, bool& Allow) {
        seen.push_back("node " + std::to_string(Node->Rec()->Value(0).AsInteger()));
        Allow = true;
    };
    T->OnTreeNodeExpanding = [&](TObject*, int RecNo, bool&) {
        seen.push_back("row " + std::to_string(RecNo) + " " + T->FieldByName(u"Name"_S)->AsString().toStdString());
    };
    T->OnRecordsViewTreeNodeExpanded = [&](TObject*, TMemRecViewVz* Node) {
        seen.push_back("expanded " + std::to_string(Node->Rec()->Value(0).AsInteger()));
    };
    T->SetRowTreeNodeExpanded(2, true);
    EXPECT_EQ(seen, (std::vector<std::string>{"node 6", "row 3 c", "expanded 6"}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 1);  // the cursor did not move
    // The current record's own node is read as it stands.
    seen.clear();
    T->SetTreeNodeExpanded(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"node 1", "row 1 a", "expanded 1"}));
}

// What a user of a tree meets beside expanding a row: a located record shows its children, a full
// collapse tells the scroll watchers the record moved, and an insert given up in tree mode asks the
// grid to read every row again (the rows below the new one may have moved under other parents).
TEST_F(MemTreeFixture, LocateCollapseAndAnInsertGivenUpInTreeMode) {
    T->TreeList()->SetActive(true);
    EXPECT_TRUE(T->TreeList()->Locate(u"Id"_S, Variant(2), {}));
    EXPECT_TRUE(T->TreeNodeExpanded());
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}}));
    // A partial key of one field compares texts.
    EXPECT_TRUE(T->TreeList()->Locate(u"Name"_S, Variant(u"Y"_S), {loCaseInsensitive, loPartialKey}));
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 7);

    int scrolled = 0;
    T->AfterScroll = [&](TDataSet*) { ++scrolled; };
    T->TreeList()->FullExpand();
    EXPECT_EQ(scrolled, 0);
    T->TreeList()->FullCollapse();
    EXPECT_EQ(scrolled, 1);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 6);  // 7's parent: the nearest row still shown
    T->AfterScroll = {};
    // A program may show an expand sign on a leaf whose children it has yet to load.
    T->SetRecNo(2);  // node 5
    EXPECT_FALSE(T->TreeNodeHasVisibleChildren());
    T->SetTreeNodeHasVisibleChildren(true);
    EXPECT_TRUE(T->TreeNodeHasVisibleChildren());

    TEventGrid* grid = New<TEventGrid>(nullptr);
    T->RegisterEventReceiver(grid);
    using E = std::tuple<int, TMTViewEventTypeVz, int>;
    T->First();
    T->Insert();
    T->Cancel();
    EXPECT_EQ(grid->Events, (std::vector<E>{{0, mtRowInsertedVz, -1}, {-1, mtViewDataChangedVz, -1}}));
    T->UnregisterEventReceiver(grid);
    grid->Free();
}

// A grid may open or fold a branch, or a program switch the tree, while a record is being typed:
// the typed values reach the table and the rows stay those of the tree.
// The tree's Locate by a calculated key reads each node's calculated value, in a collapsed branch
// too, and opens the way to the node it finds.
TEST_F(MemTreeFixture, TreeLocateByACalculatedKey) {
    AddCalculatedFloatField(T.get(), u"Twice"_S);
    T->OnCalcFields = [](TDataSet* D) { D->FieldByName(u"Twice"_S)->SetAsFloat(D->FieldByName(u"Id"_S)->AsInteger() * 2); };
    T->Open();
    T->TreeList()->SetActive(true);
    struct Case {
        Variant Key;
        TLocateOptions Options;
        int Id;  // 0: none found
    };
    for (const Case& c : std::vector<Case>{{Variant(6.0), {}, 3}, {Variant(u"1"_S), {loPartialKey}, 5}, {Variant(7.0), {}, 0}}) {
        SCOPED_TRACE(VarToStr(c.Key).toStdString());
        T->TreeList()->FullCollapse();
        EXPECT_EQ(T->TreeList()->Locate(u"Twice"_S, c.Key, c.Options), c.Id != 0);
        if (c.Id == 0) continue;
        EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), c.Id);
        EXPECT_DOUBLE_EQ(T->FieldByName(u"Twice"_S)->AsFloat(), c.Id * 2.0);
    }
    EXPECT_FALSE(T->InstantReadMode());
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {5, 1}, {6, 1}}));
    T->TreeList()->FullCollapse();
    ASSERT_TRUE(T->TreeList()->Locate(u"Twice"_S, Variant(6.0), {}));
    EXPECT_EQ(Rows(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}}));
}

TEST_F(MemTreeFixture, TreeChangesWhileTypingKeepTheTypedRecord) {
    enum Op { kExpandRow, kCollapseRow, kFullExpand, kFullCollapse, kTreeOff, kKeysRenamed };
    for (bool insert : {false, true})
        for (Op op : {kExpandRow, kCollapseRow, kFullExpand, kFullCollapse, kTreeOff, kKeysRenamed}) {
            SCOPED_TRACE(testing::Message() << "insert " << insert << ", op " << op);
            T->TreeList()->SetActive(true);
            T->TreeList()->FullCollapse();
            T->SetRowTreeNodeExpanded(0, true);  // rows 1, 2, 4, 5, 6
            ASSERT_TRUE(T->TreeList()->Locate(u"Id"_S, Variant(4), {}));
            if (insert) {
                T->Insert();
                T->FieldByName(u"Id"_S)->SetAsInteger(8);
                T->FieldByName(u"Parent"_S)->SetAsInteger(1);
            } else {
                T->Edit();
            }
            T->FieldByName(u"Name"_S)->SetAsString(u"typed"_S);
            switch (op) {
                case kExpandRow: T->SetRowTreeNodeExpanded(1, true); break;
                case kCollapseRow: T->SetRowTreeNodeExpanded(0, false); break;
                case kFullExpand: T->TreeList()->FullExpand(); break;
                case kFullCollapse: T->TreeList()->FullCollapse(); break;
                case kTreeOff: T->TreeList()->SetActive(false); break;
                case kKeysRenamed:  // named again in another letter case: the same fields
                    T->TreeList()->SetKeyFieldName(u"ID"_S);
                    T->TreeList()->SetRefParentFieldName(u"Id"_S);
                    T->TreeList()->SetRefParentFieldName(u"Parent"_S);
                    break;
            }
            if (T->State() != dsBrowse) T->Post();
            const int id = insert ? 8 : 4;
            auto locate = [&] {
                return op == kTreeOff ? T->Locate(u"Id"_S, Variant(id), {}) : T->TreeList()->Locate(u"Id"_S, Variant(id), {});
            };
            ASSERT_TRUE(locate());
            EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"typed"_S);
            EXPECT_EQ(T->MemTableData()->RecordsList()->Count(), insert ? 8 : 7);
            TreeRows rows{T.get()};
            rows.Checked();
            // The window holds the rows the view shows, in its order.
            std::vector<int> seen;
            T->First();
            while (!T->Eof()) {
                seen.push_back(T->FieldByName(u"Id"_S)->AsInteger());
                T->Next();
            }
            std::vector<int> want;
            for (auto [i, level] : rows.Now()) want.push_back(i);
            EXPECT_EQ(seen, want);
            // Back to the fixture's records.
            ASSERT_TRUE(locate());
            if (insert) {
                T->Delete();
            } else {
                T->Edit();
                T->FieldByName(u"Name"_S)->SetAsString(u"b"_S);
                T->Post();
            }
        }
}

TEST_F(MemTreeFixture, TreeMovesPlaceTheNodeByLevelAndMatchARebuild) {
    T->TreeList()->SetDefaultNodeExpanded(true);
    T->TreeList()->SetActive(true);
    TreeRows rows{T.get()};
    auto parentOf = [&](int Id) {
        EXPECT_TRUE(T->Lookup(u"Id"_S, Variant(Id), u"Parent"_S).VType() != varEmpty);
        const Variant v = T->Lookup(u"Id"_S, Variant(Id), u"Parent"_S);
        return VarIsNull(v) ? 0 : v.AsInteger();
    };
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}, {7, 2}}));
    // Up to the first row at level 1: before node 1, on the top level.
    EXPECT_TRUE(T->MoveRecord(6, 0, 1, false));
    EXPECT_EQ(rows.Checked(), (IdLevel{{7, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 2}, {5, 1}, {6, 1}}));
    EXPECT_EQ(parentOf(7), 0);
    // Down below node 3, one level deeper than it: its child.
    EXPECT_TRUE(T->MoveRecord(0, 3, 4, false));
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {7, 4}, {4, 2}, {5, 1}, {6, 1}}));
    EXPECT_EQ(parentOf(7), 3);
    // Node 2 under its own descendant 7: refused, asked or done, and nothing changes.
    EXPECT_FALSE(T->MoveRecord(1, 3, 5, true));
    EXPECT_FALSE(T->MoveRecord(1, 3, 5, false));
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {7, 4}, {4, 2}, {5, 1}, {6, 1}}));
    // Node 5 up between 3 and 7 at level 2: the rows there are deeper, so it follows their
    // ancestor on level 2 (node 2), as 2's next sibling.
    EXPECT_TRUE(T->MoveRecord(5, 3, 2, false));
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {7, 4}, {5, 2}, {4, 2}, {6, 1}}));
    EXPECT_EQ(parentOf(5), 1);
    // The check event sees the node, the parent it would get and its place, and may refuse.
    int asked = 0;
    T->OnRecordsViewCheckMoveNode = [&](TObject*, TMemRecViewVz* Source, TMemRecViewVz* Parent, int) {
        ++asked;
        EXPECT_EQ(Source->Rec()->Value(0).AsInteger(), 6);
        EXPECT_EQ(Parent->Rec()->Value(0).AsInteger(), 1);
        return false;
    };
    EXPECT_FALSE(T->MoveRecord(6, 1, 2, false));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {2, 2}, {3, 3}, {7, 4}, {5, 2}, {4, 2}, {6, 1}}));
    T->OnRecordsViewCheckMoveNode = {};
    // Moving a node takes its subtree along: 2 (with 3 and 7) dropped on the last row at level 1
    // follows node 6 on the top level.
    EXPECT_TRUE(T->MoveRecord(1, 6, 1, false));
    EXPECT_EQ(rows.Checked(), (IdLevel{{1, 1}, {5, 2}, {4, 2}, {6, 1}, {2, 1}, {3, 2}, {7, 3}}));
    EXPECT_EQ(parentOf(2), 0);
}

// A record inserted in tree mode is stored right after the row above it, so among its siblings
// (in storage order, or by the sort order with ties by storage) it shows where it was typed in,
// also when the row above is a node appended to its parent later, or the rows are sorted or
// filtered.
TEST_F(MemTreeFixture, AnInsertedNodeShowsWhereItWasTypedIn) {
    struct Case {
        const char* Name;
        const char16_t* SortOrder;
        const char16_t* Filter;
        int At;  // the Id of the row the insert starts on
        IdLevel Want;
    };
    const Case cases[] = {
        {"storage order", u"", u"", 5, {{1, 1}, {2, 2}, {3, 3}, {4, 2}, {8, 2}, {9, 2}, {5, 1}, {6, 1}, {7, 2}}},
        {"sorted, a tie with the row above", u"Name", u"", 6,
         {{1, 1}, {4, 2}, {2, 2}, {3, 3}, {8, 2}, {9, 2}, {6, 1}, {7, 2}, {5, 1}}},
        {"filtered", u"", u"Name <> 'x'", 5, {{1, 1}, {2, 2}, {4, 2}, {8, 2}, {9, 2}, {5, 1}, {6, 1}, {7, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->LoadFromMemTableVz(T.get(), 0, lmCopy, {tloOpenOnLoad});
        t->AppendRecord({Variant(8), Variant(1), Variant(u"m"_S)});  // 1's last child, stored last
        t->TreeList()->SetKeyFieldName(u"Id"_S);
        t->TreeList()->SetRefParentFieldName(u"Parent"_S);
        t->TreeList()->SetDefaultNodeExpanded(true);
        t->TreeList()->SetActive(true);
        t->SetSortOrder(String::fromUtf16(c.SortOrder));
        t->SetFilter(String::fromUtf16(c.Filter));
        t->SetFiltered(true);
        ASSERT_TRUE(t->Locate(u"Id"_S, Variant(c.At), {}));
        const int row = t->RecNo();
        t->Insert();
        t->FieldByName(u"Id"_S)->SetAsInteger(9);
        t->FieldByName(u"Parent"_S)->SetAsInteger(1);
        t->FieldByName(u"Name"_S)->SetAsString(u"m"_S);
        t->Post();
        EXPECT_EQ(TreeRows{t.get()}.Checked(), c.Want);
        EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), 9);
        EXPECT_EQ(t->RecNo(), row);
    }
}

// Aggregates of a tree count every node the filter lets through, in folded branches too: opening
// or folding a branch changes the rows, not the sums.
TEST_F(MemTreeFixture, AggregatesCountTheNodesOfFoldedBranches) {
    T->Close();
    for (int i = 0; i < T->FieldDefs()->Count(); ++i) T->FieldDefs()->Items(i)->CreateField(T.get());
    auto agg = [&](const String& Name, const String& Expr) {
        auto* a = New<TAggregateField>(T.get());
        a->SetFieldName(Name);
        a->SetExpression(Expr);
        a->SetActive(true);
        a->SetDataSet(T.get());
        return a;
    };
    TAggregateField* sum = agg(u"S"_S, u"SUM(Id)"_S);
    TAggregateField* count = agg(u"C"_S, u"COUNT(*)"_S);
    T->SetAggregatesActive(true);
    T->Open();
    T->TreeList()->SetActive(true);
    ASSERT_EQ(T->RecordCount(), 3);  // 1, 5, 6 folded
    auto sums = [&] { return std::pair{sum->AsVariant().AsInteger(), count->AsVariant().AsInteger()}; };
    EXPECT_EQ(sums(), (std::pair{28, 7}));
    T->TreeList()->FullExpand();
    EXPECT_EQ(sums(), (std::pair{28, 7}));
    T->SetRowTreeNodeExpanded(0, false);
    EXPECT_EQ(sums(), (std::pair{28, 7}));
    // Node 3 filtered out, its branch folded or not.
    T->SetFilter(u"Name <> 'x'"_S);
    T->SetFiltered(true);
    EXPECT_EQ(sums(), (std::pair{25, 6}));
    T->TreeList()->FullExpand();
    EXPECT_EQ(sums(), (std::pair{25, 6}));
}

// An append to a tree whose lists are up to date (aggregates read them after every change) puts
// the new node into them in its place instead of listing the whole tree again: after appends under
// every kind of parent, in folded branches, under a filter and a sort, and after edits, deletes,
// folding and unfolding, the lists, the rows and the sums are what a whole build gives.
TEST_F(MemTreeFixture, AnAppendKeepsTheTreesListsAndSumsAsAWholeBuildHasThem) {
    // A calculated field tells how many rows were listed (each listed row is calculated).
    TFloatField* twice = AddCalculatedFloatField(T.get(), u"Twice"_S);
    int calculated = 0;
    T->OnCalcFields = [&](TDataSet* D) {
        ++calculated;
        twice->SetAsFloat(2 * D->FieldByName(u"Id"_S)->AsInteger());
    };
    auto agg = [&](const String& Name, const String& Expr) {
        auto* a = New<TAggregateField>(T.get());
        a->SetFieldName(Name);
        a->SetExpression(Expr);
        a->SetActive(true);
        a->SetDataSet(T.get());
        return a;
    };
    TAggregateField* sum = agg(u"S"_S, u"SUM(Id)"_S);
    TAggregateField* count = agg(u"C"_S, u"COUNT(*)"_S);
    TAggregateField* top = agg(u"M"_S, u"MAX(Id)"_S);
    TAggregateField* first = agg(u"N"_S, u"MIN(Name)"_S);
    TAggregateField* mean = agg(u"A"_S, u"AVG(Twice) + COUNT(Parent)"_S);
    T->SetAggregatesActive(true);
    T->Open();
    T->TreeList()->SetActive(true);
    TRecordsViewVz* view = T->RecordsView();
    TMemoryTreeListVz* tree = view->MemoryTreeList();
    using Ids = std::vector<int>;
    auto ids = [](const std::vector<TMemRecViewVz*>& L) {
        Ids r;
        for (TMemRecViewVz* n : L) r.push_back(n->Rec()->Value(0).AsInteger());
        return r;
    };
    struct State {
        Ids Flat, Listed;
        IdLevel Rows;
        std::vector<Variant> Sums;
        bool operator==(const State& O) const {
            return Flat == O.Flat && Listed == O.Listed && Rows == O.Rows &&
                   std::equal(Sums.begin(), Sums.end(), O.Sums.begin(), O.Sums.end(), VarEqualsVz);
        }
    };
    auto state = [&] {
        return State{ids(tree->FlatItems()), ids(tree->VisibleItems()), Rows(),
                     {sum->AsVariant(), count->AsVariant(), top->AsVariant(), first->AsVariant(), mean->AsVariant()}};
    };
    auto check = [&](const char* Step) {
        SCOPED_TRACE(Step);
        const State now = state();
        view->RefreshFilteredRecsList(true);
        const State built = state();
        EXPECT_TRUE(now == built);
        EXPECT_EQ(now.Flat, built.Flat);
        EXPECT_EQ(now.Listed, built.Listed);
        EXPECT_EQ(now.Rows, built.Rows);
    };
    int cameLast = 0;
    auto add = [&](int Id, int Parent, const char16_t* Name) {
        T->Append();
        T->FieldByName(u"Id"_S)->SetAsInteger(Id);
        if (Parent) T->FieldByName(u"Parent"_S)->SetAsInteger(Parent);
        T->FieldByName(u"Name"_S)->SetAsString(String::fromUtf16(Name));
        calculated = 0;
        T->Post();
        EXPECT_FALSE(T->TreeList()->Active() && tree->VisibleItemsObsolete()) << Id;
        // Neither the rows were listed anew for a record that came last nor the sums taken
        // over every record again: the new record is calculated, and a few rows the table
        // shows again after the post.
        const bool last = T->TreeList()->Active()
                              ? !tree->VisibleItems().empty() && tree->VisibleItems().back()->Rec()->Value(0).AsInteger() == Id
                              : (T->Last(), T->FieldByName(u"Id"_S)->AsInteger() == Id);
        if (last) {
            ++cameLast;
            EXPECT_LE(calculated, 4) << Id;
        }
    };
    check("opened");
    add(8, 0, u"f");   // a top node
    add(9, 3, u"g");   // under a leaf in a folded branch
    add(10, 2, u"h");  // the last child of a node in the middle
    add(11, 99, u"i");  // naming no record
    check("appended, folded");
    T->TreeList()->FullExpand();
    add(12, 1, u"j");
    add(13, 12, u"k");
    check("appended, unfolded");
    T->SetFilter(u"Name <> 'z'"_S);
    T->SetFiltered(true);
    add(14, 6, u"z");  // filtered out
    add(15, 7, u"l");
    check("appended under a filter");
    T->SetFiltered(false);
    T->SetSortOrder(u"Name DESC"_S);
    add(16, 1, u"a");
    add(17, 0, u"zz");
    check("appended under a sort");
    T->Locate(u"Id"_S, 10, {});
    T->Edit();
    T->FieldByName(u"Id"_S)->SetAsInteger(110);
    T->Post();
    check("edited");
    T->Locate(u"Id"_S, 2, {});
    T->Delete();
    check("deleted");
    T->SetRowTreeNodeExpanded(0, false);
    check("folded");
    T->TreeList()->FullCollapse();
    add(18, 17, u"m");
    check("appended after a collapse");
    // Enough rows that a listing anew would show.
    T->SetSortOrder(String());
    T->TreeList()->FullExpand();
    for (int id = 100; id < 140; ++id) add(id, id % 3 ? 0 : 1, u"n");
    check("many appended");
    EXPECT_GE(cameLast, 25);
    // The same in a flat view, under a filter and without.
    T->TreeList()->SetActive(false);
    T->SetSortOrder(String());
    for (int id = 140; id < 150; ++id) add(id, 0, u"p");
    check("appended to a flat view");
    T->SetFiltered(true);
    for (int id = 150; id < 160; ++id) add(id, 0, id % 2 ? u"z" : u"q");
    check("appended to a filtered flat view");
    EXPECT_GE(cameLast, 40);
    EXPECT_EQ(count->AsVariant().AsInteger(), T->RecordCount());
}

// A table loaded from a tree takes every node the tree shows, those of folded branches too.
TEST_F(MemTreeFixture, ALoadFromATreeTakesTheNodesOfFoldedBranches) {
    T->TreeList()->SetActive(true);
    ASSERT_EQ(T->RecordCount(), 3);  // 1, 5, 6 folded
    auto copy = NewOwned<TMemTableVz>(nullptr);
    EXPECT_EQ(copy->LoadFromMemTableVz(T.get(), 0, lmCopy, {tloOpenOnLoad}), 7);
    EXPECT_EQ(copy->RecordCount(), 7);
    T->SetFilter(u"Name <> 'x'"_S);
    T->SetFiltered(true);
    EXPECT_EQ(copy->LoadFromMemTableVz(T.get(), 0, lmCopy, {tloOpenOnLoad}), 6);
    std::vector<int> ids;
    for (copy->First(); !copy->Eof(); copy->Next()) ids.push_back(copy->FieldByName(u"Id"_S)->AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 5, 6, 7}));
}

// A store field of the unknown type is an object-reference field: it keeps the object itself (not
// a copy, not owned), finds rows by the object and obeys the dataset's write rules.
TEST(MemTableRefObjectField, KeepsFindsAndWritesObjectReferences) {
    TObject a, b, c;
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Ref"_S, ftUnknown);
    t->CreateDataSet();
    auto* ref = dynamic_cast<TRefObjectField*>(t->FieldByName(u"Ref"_S));
    ASSERT_NE(ref, nullptr);
    auto objVar = [](TObject* o) {
        Variant v;
        RefObjectToVarVz(o, v);
        return v;
    };
    t->AppendRecord({Variant(1), objVar(&a)});
    t->AppendRecord({Variant(2), Null()});
    t->AppendRecord({Variant(3), objVar(&b)});

    t->First();
    EXPECT_EQ(ref->Value(), &a);
    EXPECT_EQ(VarToRefObjectVz(ref->AsVariant()), &a);
    TObject* got = &c;
    EXPECT_TRUE(t->GetFieldDataAsObject(ref, got));
    EXPECT_EQ(got, &a);
    t->Next();
    EXPECT_EQ(ref->Value(), nullptr);
    EXPECT_TRUE(ref->IsNull());
    EXPECT_FALSE(t->GetFieldDataAsObject(ref, got));
    EXPECT_EQ(got, nullptr);

    // Rows are found by the object they reference.
    EXPECT_TRUE(t->Locate(u"Ref"_S, objVar(&b), {}));
    EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), 3);
    EXPECT_FALSE(t->Locate(u"Ref"_S, objVar(&c), {}));

    // Writes need an edit state; the write skips the field's validation but not OnSetFieldValue,
    // and a cancel brings the old object back.
    EXPECT_THROW(ref->SetValue(&c), EDatabaseError);
    int validated = 0;
    ref->OnValidate = [&](TField*) { ++validated; };
    std::vector<TObject*> seen;
    t->OnSetFieldValue = [&](TCustomMemTableVz*, TField*, Variant& V) {
        seen.push_back(VarIsNull(V) ? nullptr : VarToRefObjectVz(V));
    };
    t->Edit();
    ref->SetValue(&c);
    EXPECT_EQ(ref->Value(), &c);
    t->Cancel();
    EXPECT_EQ(ref->Value(), &b);
    t->Edit();
    ref->SetAsVariant(objVar(&a));
    t->Post();
    t->Edit();
    ref->SetValue(nullptr);
    EXPECT_TRUE(ref->IsNull());
    t->Post();
    EXPECT_EQ(seen, (std::vector<TObject*>{&c, &a, nullptr}));
    EXPECT_EQ(validated, 0);
    EXPECT_TRUE(t->Locate(u"Id"_S, Variant(3), {}));
    EXPECT_EQ(ref->Value(), nullptr);

    // A read may be replaced on its way out.
    t->OnGetFieldValue = [&](TCustomMemTableVz*, TField* F, Variant& V) {
        if (F == ref) RefObjectToVarVz(&c, V);
    };
    EXPECT_EQ(ref->Value(), &c);
    t->OnGetFieldValue = {};
    // A Variant that holds no object is refused.
    t->Edit();
    EXPECT_THROW(ref->SetAsVariant(Variant(5)), EInvalidCast);
    t->Cancel();

    // A field that belongs to no dataset says so.
    auto loose = NewOwned<TRefObjectField>(nullptr);
    loose->SetFieldName(u"Loose"_S);
    try {
        (void)loose->Value();
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), u"Field 'Loose' has no dataset"_S);
    }
    EXPECT_THROW(loose->SetValue(&a), EDatabaseError);
}

// Calculated, internal-calculated and lookup fields sort and filter as stored ones do.
TEST(MemTableComputedFields, SortAndFilterByCalculatedInternalAndLookupFields) {
    auto cats = NewOwned<TMemTableVz>(nullptr);
    cats->FieldDefs()->Add(u"Id"_S, ftInteger);
    cats->FieldDefs()->Add(u"Title"_S, ftString, 10);
    cats->CreateDataSet();
    cats->AppendRecord({Variant(1), Variant(u"zeta"_S)});
    cats->AppendRecord({Variant(2), Variant(u"alpha"_S)});
    cats->AppendRecord({Variant(3), Variant(u"Mid"_S)});

    auto t = NewOwned<TMemTableVz>(nullptr);
    auto field = [&](TField* f, const char16_t* Name, TFieldKind Kind) {
        f->SetFieldName(String::fromUtf16(Name));
        f->SetFieldKind(Kind);
        f->SetDataSet(t.get());
        return f;
    };
    field(New<TIntegerField>(t.get()), u"Id", fkData);
    field(New<TFloatField>(t.get()), u"Price", fkData);
    field(New<TIntegerField>(t.get()), u"CatId", fkData);
    field(New<TFloatField>(t.get()), u"Neg", fkCalculated);
    field(New<TFloatField>(t.get()), u"Tax", fkInternalCalc);
    auto* title = static_cast<TStringField*>(field(New<TStringField>(t.get()), u"Cat", fkLookup));
    title->SetSize(10);
    title->SetLookupDataSet(cats.get());
    title->SetKeyFields(u"CatId"_S);
    title->SetLookupKeyFields(u"Id"_S);
    title->SetLookupResultField(u"Title"_S);
    int taxRuns = 0;
    t->OnCalcFields = [&](TDataSet* d) {
        d->FieldByName(u"Neg"_S)->SetAsFloat(-d->FieldByName(u"Price"_S)->AsFloat());
        if (d->State() == dsInternalCalc || d->FieldByName(u"Tax"_S)->IsNull()) ++taxRuns;
        d->FieldByName(u"Tax"_S)->SetAsFloat(d->FieldByName(u"Price"_S)->AsFloat() * 10 + d->FieldByName(u"CatId"_S)->AsInteger());
    };
    t->CreateDataSet();
    t->SetOptions({mtoTextFieldsCaseInsensitive});
    for (auto [id, price, cat] : std::vector<std::tuple<int, double, int>>{{1, 5, 1}, {2, 9, 2}, {3, 10, 3}, {4, 100, 2}, {5, 1, 1}})
        t->AppendRecord({Variant(id), Variant(price), Variant(cat)});
    auto ids = [&] {
        std::vector<int> r;
        t->First();
        while (!t->Eof()) {
            r.push_back(t->FieldByName(u"Id"_S)->AsInteger());
            t->Next();
        }
        return r;
    };
    // The internal-calculated values are in the store, as stored values.
    const int taxField = t->MemTableData()->DataStruct()->FieldIndex(u"Tax"_S);
    ASSERT_GE(taxField, 0);
    EXPECT_DOUBLE_EQ(t->MemTableData()->RecordsList()->Rec(3)->Value(taxField).AsDouble(), 1002);
    EXPECT_GT(taxRuns, 0);

    t->SetSortOrder(u"Neg"_S);
    EXPECT_EQ(ids(), (std::vector<int>{4, 3, 2, 1, 5}));
    t->SetSortOrder(u"Tax DESC"_S);
    EXPECT_EQ(ids(), (std::vector<int>{4, 3, 2, 1, 5}));
    // Lookup texts sort without case (alpha, Mid, zeta), ties by the store's order.
    t->SetSortOrder(u"Cat; Id DESC"_S);
    EXPECT_EQ(ids(), (std::vector<int>{4, 2, 3, 5, 1}));
    // An edit moves the row by its computed values.
    ASSERT_TRUE(t->Locate(u"Id"_S, Variant(3), {}));
    t->Edit();
    t->FieldByName(u"CatId"_S)->SetAsInteger(1);
    t->Post();
    EXPECT_EQ(ids(), (std::vector<int>{4, 2, 5, 3, 1}));
    t->SetSortOrder(u"Tax"_S);
    EXPECT_EQ(ids(), (std::vector<int>{5, 1, 2, 3, 4}));
    t->SetSortOrder(String());
    t->SortByFields(u"Neg"_S);
    EXPECT_EQ(ids(), (std::vector<int>{4, 3, 2, 1, 5}));

    t->SetFilter(u"Tax > 60"_S);
    t->SetFiltered(true);
    EXPECT_EQ(t->RecordCount(), 3);
    t->SetFilter(u"Neg < -9.5"_S);
    EXPECT_EQ(t->RecordCount(), 2);
    t->SetFilter(u"Cat = 'alpha'"_S);
    EXPECT_EQ(ids(), (std::vector<int>{4, 2}));
    t->SetFiltered(false);
    t->SetFilter(String());
    EXPECT_TRUE(t->Locate(u"Tax"_S, Variant(1002.0), {}));
    EXPECT_EQ(t->FieldByName(u"Id"_S)->AsInteger(), 4);
    // Records loaded in bulk get their values too.
    t->Close();
    TRecordsListVz* list = t->MemTableData()->RecordsList();
    list->BeginUpdate();
    TMemoryRecordVz* r = list->NewRecord();
    r->SetIntegerValue(0, 6);
    r->SetFloatValue(1, 2);
    r->SetIntegerValue(2, 3);
    list->FetchRecord(r);
    list->EndUpdate();
    t->Open();
    EXPECT_DOUBLE_EQ(r->Value(taxField).AsDouble(), 23);
}

// ---- the stream ---------------------------------------------------------------------------------

QByteArray StreamBytes(TMemTableVz* T, TDfmStreamFormatVz Format) {
    auto s = NewOwned<TMemoryStream>();
    T->SaveToStream(s.get(), Format);
    return QByteArray(static_cast<const char*>(s->Memory()), static_cast<int>(s->Size()));
}

TEST(MemTableStream, OneIntegerFieldWritesTheExactRecordBytes) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"N"_S, ftInteger);
    t->CreateDataSet();
    t->AppendRecord({Variant(5)});
    t->AppendRecord({Null()});
    t->AppendRecord({Variant(300)});
    const QByteArray bytes = StreamBytes(t.get(), dfmBinaryVz);
    const QByteArray data = QByteArray("\x04" "Data", 5) +
                            QByteArray("\x01" "\x01\x02\x05\x00" "\x01\x0D\x00" "\x01\x03\x2C\x01\x00" "\x00", 14);
    ASSERT_TRUE(bytes.startsWith("TPF0"));
    EXPECT_TRUE(bytes.contains(QByteArray("\x0FTMemTableDataVz\x0CMemTableData", 29)));
    EXPECT_TRUE(bytes.contains(QByteArray("\x0FTMTDataStructVz\x0A" "DataStruct", 27)));
    EXPECT_TRUE(bytes.contains(QByteArray("\x0ETRecordsListVz\x0BRecordsList", 27)));
    EXPECT_TRUE(bytes.contains(data)) << bytes.toHex().toStdString();
    // A counter never used writes no current value.
    EXPECT_FALSE(bytes.contains("AutoIncCurValue"));
    // The field's stored properties, in the text form.
    const QByteArray text = StreamBytes(t.get(), dfmTextVz);
    for (const char* line : {"FieldName = 'N'", "NumericDataType = fdtIntegerVz", "AutoIncrement = False",
                             "currency = False", "Precision = 15"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains("Alignment")) << text.toStdString();
    EXPECT_FALSE(text.contains("Scale")) << text.toStdString();
    EXPECT_FALSE(text.contains("Calculated")) << text.toStdString();
    // A file whose structure and list bear no names (as written before they had them) loads.
    QByteArray unnamed = text;
    unnamed.replace("object DataStruct: ", "object ").replace("object RecordsList: ", "object ");
    ASSERT_NE(unnamed, text);
    auto s = NewOwned<TMemoryStream>();
    s->Write(unnamed.constData(), unnamed.size());
    s->SetPosition(0);
    auto u = NewOwned<TMemTableVz>(nullptr);
    u->LoadFromStream(s.get());
    u->Open();
    EXPECT_EQ(u->RecordCount(), 3);
    u->Last();
    EXPECT_EQ(u->FieldByName(u"N"_S)->AsInteger(), 300);
}

// Values the stream writes as text or as bytes of their own: time-stamps with milliseconds and a
// zone offset, texts of each encoding, a Null blob; all read back as they were (the blob as no
// bytes).
TEST(MemTableStream, TimeStampsTextsAndBlobsReadBackAsWritten) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Stamp"_S, ftTimeStamp);
    t->FieldDefs()->Add(u"Zoned"_S, ftTimeStampOffset);
    t->FieldDefs()->Add(u"Text"_S, ftWideString, 20);
    t->FieldDefs()->Add(u"Pic"_S, ftBlob);
    t->CreateDataSet();
    const TSQLTimeStamp stamp{2024, 5, 1, 10, 20, 30, 250};
    const TSQLTimeStampOffset zoned{2024, 5, 1, 10, 20, 30, 0, -5, 0};
    t->AppendRecord({VarSQLTimeStampCreate(stamp), VarSQLTimeStampOffsetCreate(zoned), Variant(u"abc"_S), Null()});
    t->AppendRecord({Null(), Null(), Variant(u"Цех"_S), Null()});
    t->AppendRecord({Null(), Null(), Variant(String()), Null()});
    const QByteArray bin = StreamBytes(t.get(), dfmBinaryVz);
    EXPECT_TRUE(bin.contains(QByteArray("\x06\x17" "2024-05-01T10:20:30.250")));
    EXPECT_TRUE(bin.contains(QByteArray("\x06\x19" "2024-05-01T10:20:30-05:00")));
    EXPECT_TRUE(bin.contains(QByteArray("\x06\x03" "abc", 5)));
    EXPECT_TRUE(bin.contains(QByteArray("\x12\x03\x00\x00\x00", 5)));       // Цех: UTF-16
    EXPECT_TRUE(bin.contains(QByteArray("\x12\x00\x00\x00\x00", 5)));       // the empty text
    EXPECT_TRUE(bin.contains(QByteArray("\x0A\x00\x00\x00\x00\x00", 6)));  // a Null blob: no bytes
    for (TDfmStreamFormatVz fmt : {dfmBinaryVz, dfmTextVz}) {
        auto s = NewOwned<TMemoryStream>();
        t->SaveToStream(s.get(), fmt);
        s->SetPosition(0);
        auto u = NewOwned<TMemTableVz>(nullptr);
        u->LoadFromStream(s.get());
        u->Open();
        ASSERT_EQ(u->RecordCount(), 3);
        EXPECT_TRUE(VarToSQLTimeStamp(u->FieldByName(u"Stamp"_S)->AsVariant()) == stamp);
        EXPECT_TRUE(VarToSQLTimeStampOffset(u->FieldByName(u"Zoned"_S)->AsVariant()) == zoned);
        EXPECT_EQ(u->FieldByName(u"Text"_S)->AsString(), u"abc"_S);
        const Variant pic = u->Rec()->Value(3);
        EXPECT_TRUE(VarIsArray(pic) && VarArrayHighBound(pic, 1) < VarArrayLowBound(pic, 1));
        u->Next();
        EXPECT_EQ(u->FieldByName(u"Text"_S)->AsString(), u"Цех"_S);
        EXPECT_TRUE(u->FieldByName(u"Stamp"_S)->IsNull());
    }
}

// Fields whose names give the same component name, or one another's numbered name, read back
// under the names they were written with, as often as the table is saved and loaded.
TEST(MemTableStream, FieldsNamedAlikeReadBackUnderTheirNames) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    for (const String& name : {u"Имя"_S, u"Отчество"_S, u"Sum"_S, u"Sum2"_S, u"Id"_S})
        t->FieldDefs()->Add(name, ftInteger);
    t->CreateDataSet();
    t->AppendRecord({Variant(1), Variant(2), Variant(3), Variant(4), Variant(5)});
    auto names = [](TMemTableVz* T) {
        std::vector<std::pair<String, String>> r;
        TMTDataStructVz* st = T->MemTableData()->DataStruct();
        for (int i = 0; i < st->Count(); ++i) r.emplace_back(st->GetDataField(i)->FieldName(), st->GetDataField(i)->Name());
        return r;
    };
    const auto want = names(t.get());
    ASSERT_EQ(want[1].second, u"MTNumericDataFieldVz2"_S);
    for (TDfmStreamFormatVz fmt : {dfmBinaryVz, dfmTextVz}) {
        TOwned<TMemTableVz> from = NewOwned<TMemTableVz>(nullptr);
        from->LoadFromStream([&] {
            auto s = NewOwned<TMemoryStream>();
            t->SaveToStream(s.get(), fmt);
            s->SetPosition(0);
            return s;
        }().get());
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            EXPECT_EQ(names(from.get()), want);
            from->Open();
            ASSERT_EQ(from->RecordCount(), 1);
            EXPECT_EQ(from->FieldByName(u"Sum2"_S)->AsInteger(), 4);
            auto s = NewOwned<TMemoryStream>();
            from->SaveToStream(s.get(), fmt);
            s->SetPosition(0);
            from = NewOwned<TMemTableVz>(nullptr);
            from->LoadFromStream(s.get());
        }
    }
}

TEST(MemTableStream, AFailedSaveKeepsTheOldFile) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    t->CreateDataSet();
    for (int i = 0; i < 50; ++i) t->AppendRecord({Variant(i), Variant(u"Работник %1"_S.arg(i))});
    for (TDfmStreamFormatVz fmt : {dfmBinaryVz, dfmTextVz})
        sdelka::test::ExpectSaverKeepsOldFile([&](const String& Name) { t->SaveToFile(Name, fmt); }, u"table.dat"_S);
}

TEST(MemTableStream, RoundTripInBothFormsAndBadFilesKeepTheRecords) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    t->FieldDefs()->Add(u"When"_S, ftDateTime);
    t->FieldDefs()->Add(u"Sum"_S, ftBCD, 2);
    t->FieldDefs()->Add(u"Pic"_S, ftBlob);
    t->CreateDataSet();
    t->AppendRecord({Variant(1), Variant(u"Пётр О'Нил"_S), VarFromDateTime(45000.5), Variant(Currency(12.34)), Null()});
    t->AppendRecord({Variant(2), Null(), Null(), Null(), Null()});
    QTemporaryDir dir;
    for (TDfmStreamFormatVz fmt : {dfmBinaryVz, dfmTextVz}) {
        const String file = dir.filePath(fmt == dfmTextVz ? u"t.txt"_S : u"t.bin"_S);
        t->SaveToFile(file, fmt);
        auto u = NewOwned<TMemTableVz>(nullptr);
        u->LoadFromFile(file);
        u->Open();
        ASSERT_EQ(u->RecordCount(), 2);
        EXPECT_EQ(u->FieldByName(u"Name"_S)->AsString(), u"Пётр О'Нил"_S);
        EXPECT_DOUBLE_EQ(u->FieldByName(u"When"_S)->AsDateTime(), 45000.5);
        EXPECT_EQ(u->FieldByName(u"Sum"_S)->AsCurrency(), Currency(12.34));
        EXPECT_EQ(u->FieldByName(u"Name"_S)->DataType(), ftWideString);
        u->Next();
        EXPECT_TRUE(u->FieldByName(u"Name"_S)->IsNull());
        EXPECT_TRUE(u->FieldByName(u"Sum"_S)->IsNull());

        // A truncated file fails and leaves the loaded records as they were.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray all = f.readAll();
        f.close();
        const String cut = dir.filePath(u"cut"_S);
        QFile c(cut);
        ASSERT_TRUE(c.open(QIODevice::WriteOnly));
        c.write(all.left(all.size() - 12));
        c.close();
        EXPECT_ANY_THROW(u->LoadFromFile(cut));
        EXPECT_TRUE(u->Active());
        EXPECT_EQ(u->RecordCount(), 2);
    }
    // Damaged or empty files are refused and leave an open table with its records.
    auto bad = NewOwned<TMemTableVz>(nullptr);
    bad->FieldDefs()->Add(u"Id"_S, ftInteger);
    bad->CreateDataSet();
    bad->AppendRecord({Variant(7)});
    const String junk = dir.filePath(u"junk"_S);
    for (const QByteArray& content : {QByteArray("hello"), QByteArray(), QByteArray("TPF0"), QByteArray("TPF0\x0FTMemTableDataVz"),
                                      QByteArray("object MemTableData: TMemTableDataVz\n"),
                                      QByteArray("object MemTableData: TMemTableDataVz\n  object DataStruct: TMTDataStructVz\n")}) {
        SCOPED_TRACE(content.toStdString());
        QFile j(junk);
        ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
        j.write(content);
        j.close();
        EXPECT_THROW(bad->LoadFromFile(junk), Exception);
        EXPECT_TRUE(bad->Active());
        ASSERT_EQ(bad->RecordCount(), 1);
        EXPECT_EQ(bad->FieldByName(u"Id"_S)->AsInteger(), 7);
    }
}


// A file that reads well but cannot be what the table holds (a store without fields, records whose
// keys repeat under the table's unique index, an index definition naming a field the file lacks)
// is refused before anything changes: the table keeps its fields, records and changes, open.
TEST(MemTableStream, AFileTheTableCannotTakeLeavesItAsItWas) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
    t->IndexDefs()->Add(u"ById"_S, u"Id"_S, {ixUnique});
    t->CreateDataSet();
    t->AppendRecord({Variant(1), Variant(u"a"_S)});
    t->AppendRecord({Variant(2), Variant(u"b"_S)});
    t->SetCachedUpdates(true);
    t->AppendRecord({Variant(3), Variant(u"c"_S)});

    auto repeated = NewOwned<TMemTableVz>(nullptr);
    repeated->FieldDefs()->Add(u"Id"_S, ftInteger);
    repeated->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
    repeated->CreateDataSet();
    repeated->AppendRecord({Variant(5), Variant(u"x"_S)});
    repeated->AppendRecord({Variant(5), Variant(u"y"_S)});
    auto noId = NewOwned<TMemTableVz>(nullptr);
    noId->FieldDefs()->Add(u"Code"_S, ftWideString, 20);
    noId->CreateDataSet();
    noId->AppendRecord({Variant(u"z"_S)});
    const QByteArray empty("object MemTableData: TMemTableDataVz\nend\n");
    for (const QByteArray& file : {empty, StreamBytes(repeated.get(), dfmBinaryVz), StreamBytes(noId.get(), dfmTextVz)}) {
        SCOPED_TRACE(file.left(60).toStdString());
        auto s = NewOwned<TMemoryStream>();
        s->Write(file.constData(), file.size());
        s->SetPosition(0);
        EXPECT_THROW(t->LoadFromStream(s.get()), Exception);
        ASSERT_TRUE(t->Active());
        ASSERT_EQ(t->MemTableData()->DataStruct()->Count(), 2);
        EXPECT_EQ(t->RecordCount(), 3);
        EXPECT_TRUE(t->HasCachedChanges());
        EXPECT_TRUE(t->Locate(u"Id"_S, 3, {}));
        EXPECT_EQ(t->FieldByName(u"Name"_S)->AsString(), u"c"_S);
    }
}


// The indexes a loaded file is checked with are the ones the table goes on with: the store's own
// index, a definition's index made when the table opens again and one made at a later open each
// hold every record of the file in key order, as an index built over them holds them, and keep
// following changes; a table closed at the load makes its definitions' indexes when it opens.
TEST(MemTableStream, TheIndexesALoadChecksWithKeepTheRecordsInKeyOrder) {
    auto src = NewOwned<TMemTableVz>(nullptr);
    src->FieldDefs()->Add(u"Id"_S, ftInteger);
    src->FieldDefs()->Add(u"Code"_S, ftWideString, 10);
    src->CreateDataSet();
    const std::vector<int> ids = {40, 7, 13, 2, 99, 58, 21};
    for (int id : ids) src->AppendRecord({Variant(id), Variant(String::number(id % 5) + u"x"_S)});
    const QByteArray file = StreamBytes(src.get(), dfmBinaryVz);
    // Each index's record positions in its order against a fresh build over the same records.
    auto asBuilt = [](TMTIndexVz* Ix) {
        SCOPED_TRACE(Ix->Fields().toStdString());
        ASSERT_TRUE(Ix->Active());
        TOwned<TMTIndexVz> fresh(TMTIndexVz::CreateApart(Ix->RecordsList()));
        fresh->SetFields(Ix->Fields());
        fresh->SetActive(true);
        ASSERT_EQ(Ix->Count(), fresh->Count());
        for (int i = 0; i < Ix->Count(); ++i) {
            EXPECT_EQ(Ix->Items(i)->RecIndex, fresh->Items(i)->RecIndex) << i;
            EXPECT_TRUE(VarEqualsVz(Ix->Items(i)->Value, fresh->Items(i)->Value)) << i;
        }
    };
    auto load = [&](TMemTableVz* T) {
        auto in = NewOwned<TMemoryStream>();
        in->Write(file.constData(), file.size());
        in->SetPosition(0);
        T->LoadFromStream(in.get());
    };
    for (bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->FieldDefs()->Add(u"Code"_S, ftWideString, 10);
        t->CreateDataSet();
        t->AppendRecord({Variant(1), Variant(u"a"_S)});
        TMTIndexesVz* indexes = t->MemTableData()->RecordsList()->Indexes();
        TMTIndexVz* own = indexes->Add();
        own->SetFields(u"Code"_S);
        own->SetActive(true);
        t->IndexDefs()->Add(u"ById"_S, u"Id"_S, {ixUnique});
        if (!open) t->Close();
        load(t.get());
        EXPECT_EQ(t->Active(), open);
        t->Open();
        ASSERT_EQ(indexes->Count(), 2);
        asBuilt(indexes->Items(0));
        asBuilt(indexes->Items(1));
        EXPECT_EQ(t->RecordCount(), static_cast<int>(ids.size()));
        EXPECT_TRUE(t->Locate(u"Id"_S, 13, {}));
        EXPECT_EQ(t->FieldByName(u"Code"_S)->AsString(), u"3x"_S);
        // The unique index refuses a key the file brought; the others still follow changes.
        EXPECT_ANY_THROW(t->AppendRecord({Variant(99), Variant(u"z"_S)}));
        if (t->State() != dsBrowse) t->Cancel();
        t->AppendRecord({Variant(5), Variant(u"0x"_S)});
        t->Locate(u"Id"_S, 40, {});
        t->Delete();
        asBuilt(indexes->Items(0));
        asBuilt(indexes->Items(1));
        // A second load into the same table hands its indexes over again.
        load(t.get());
        asBuilt(indexes->Items(0));
        asBuilt(indexes->Items(1));
        EXPECT_EQ(t->RecordCount(), static_cast<int>(ids.size()));
    }
}

// A file's values are held to their fields as a field write holds them: a decimal whose whole
// part has no room in its field, or a time stamp that is no date and time, refuses the file and
// leaves the table as it was; decimals beyond the scale are rounded as a write rounds them; the
// blank stamp (all zeros, which a blank stamp is written as) reads back as no stamp.
TEST(MemTableStream, ValuesThatDoNotFitTheirFieldsRefuseTheFile) {
    auto made = [] {
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->FieldDefs()->Add(u"Sum"_S, ftBCD, 2);
        t->FieldDefs()->Items(0)->SetPrecision(5);
        t->FieldDefs()->Add(u"Big"_S, ftFMTBcd, 2);
        t->FieldDefs()->Items(1)->SetPrecision(6);
        t->FieldDefs()->Add(u"Stamp"_S, ftTimeStamp);
        t->FieldDefs()->Add(u"Zoned"_S, ftTimeStampOffset);
        t->CreateDataSet();
        return t;
    };
    auto src = made();
    src->AppendRecord({Variant(Currency(12.5)), VarFMTBcdCreate(StrToBcd(u"1,5"_S)),
                       VarSQLTimeStampCreate(TSQLTimeStamp{2024, 5, 1, 10, 20, 30, 0}),
                       VarSQLTimeStampOffsetCreate(TSQLTimeStampOffset{2024, 5, 1, 10, 20, 30, 0, 3, 0})});
    TRecordsListVz* list = src->MemTableData()->RecordsList();
    // A file as a hand or a damaged disk may leave it: a decimal goes into the store unchecked, a
    // stamp's text is put in place of the one written.
    const QByteArray good = StreamBytes(src.get(), dfmBinaryVz);
    auto file = [&](int Field, const Variant& Value) {
        if (Field >= 2) {
            QByteArray bytes = good;
            const QByteArray was = Field == 2 ? "2024-05-01T10:20:30\x06" : "2024-05-01T10:20:30+03:00";
            const QByteArray now = Value.AsString().toLatin1() + (Field == 2 ? "\x06" : "");
            EXPECT_EQ(was.size(), now.size());
            EXPECT_EQ(bytes.count(was), 1);
            return bytes.replace(was, now);
        }
        const Variant was = list->Rec(0)->Value(Field);
        list->SetValue(0, Field, Value);
        QByteArray bytes = StreamBytes(src.get(), dfmBinaryVz);
        list->SetValue(0, Field, was);
        return bytes;
    };
    auto stamp = [](const char* Text) { return Variant(String::fromLatin1(Text)); };
    auto t = made();
    t->AppendRecord({Variant(Currency(1)), Null(), Null(), Null()});
    struct Case {
        const char* Name;
        int Field;
        Variant Value;
    };
    const std::vector<Case> refused = {
        {"a decimal too wide", 0, Variant(Currency(1000.5))},
        {"a decimal too wide once rounded", 0, Variant(Currency(999.996))},
        {"an FMT decimal too wide", 1, VarFMTBcdCreate(StrToBcd(u"12345,5"_S))},
        {"month 13", 2, stamp("2024-13-01T10:00:00")},
        {"30 February", 2, stamp("2024-02-30T10:00:00")},
        {"hour 25", 2, stamp("2024-02-01T25:00:00")},
        {"year 0 with a date", 2, stamp("0000-05-01T00:00:00")},
        {"a stamp with a zone of 30 hours", 3, stamp("2024-05-01T10:20:30+30:00")},
        {"day 0 in a zoned stamp", 3, stamp("2024-05-00T10:20:30+03:00")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.Name);
        const QByteArray bytes = file(c.Field, c.Value);
        auto s = NewOwned<TMemoryStream>();
        s->Write(bytes.constData(), bytes.size());
        s->SetPosition(0);
        EXPECT_THROW(t->LoadFromStream(s.get()), Exception);
        ASSERT_TRUE(t->Active());
        ASSERT_EQ(t->RecordCount(), 1);
        EXPECT_EQ(t->FieldByName(u"Sum"_S)->AsCurrency(), Currency(1));
    }
    // Taken, as a write takes them.
    auto load = [&](int Field, const Variant& Value) {
        const QByteArray bytes = file(Field, Value);
        auto s = NewOwned<TMemoryStream>();
        s->Write(bytes.constData(), bytes.size());
        s->SetPosition(0);
        t->LoadFromStream(s.get());
        return t->MemTableData()->RecordsList()->Rec(0)->Value(Field);
    };
    EXPECT_EQ(load(0, Variant(Currency(12.345))).AsCurrency(), Currency(12.34));
    EXPECT_EQ(load(0, Variant(Currency(12.355))).AsCurrency(), Currency(12.36));
    EXPECT_EQ(BcdToStr(load(1, VarFMTBcdCreate(StrToBcd(u"1,255"_S))).AsBcd()), u"1,26"_S);
    EXPECT_TRUE(VarIsNull(load(2, stamp("0000-00-00T00:00:00"))));
    EXPECT_TRUE(VarIsNull(load(3, stamp("0000-00-00T00:00:00+00:00"))));
    EXPECT_TRUE(VarToSQLTimeStamp(load(2, stamp("2024-02-29T23:59:59"))) == (TSQLTimeStamp{2024, 2, 29, 23, 59, 59, 0}));
    // A blank stamp the table holds is saved so and loads again.
    auto blank = made();
    blank->AppendRecord({Null(), Null(), VarSQLTimeStampCreate(TSQLTimeStamp()), Null()});
    auto s = NewOwned<TMemoryStream>();
    blank->SaveToStream(s.get(), dfmTextVz);
    s->SetPosition(0);
    t->LoadFromStream(s.get());
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_TRUE(t->FieldByName(u"Stamp"_S)->IsNull());
}

}  // namespace

namespace {
// A root that writes the components it owns, as a form does.
class TStreamRootVz : public TComponent {
    SDELKA_CLASS(TStreamRootVz, TComponent)
protected:
    explicit TStreamRootVz(TComponent* AOwner) : TComponent(AOwner) {}

public:
    void GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
};
}  // namespace

// A table in a component stream carries its settings and its store: one written active reads back
// open with its records, in tree mode when it was; a closed one reads back closed with them; one
// showing another table's store writes none of its own and shows that store again.
// The counter's settings, the parameters and the mark that the field definitions were set travel
// with the table in a form stream. A change of the driver's structure is not one of the
// definitions.
// A date in a binary file that a damaged disk left out of range or not a number refuses the file,
// as its text form does, instead of loading a value that every later read fails on.
TEST(MemTableStream, ADamagedDateInABinaryFileRefusesTheFile) {
    auto src = NewOwned<TMemTableVz>(nullptr);
    src->FieldDefs()->Add(u"When"_S, ftDateTime);
    src->CreateDataSet();
    src->AppendRecord({VarFromDateTime(45000.5)});
    const QByteArray good = StreamBytes(src.get(), dfmBinaryVz);
    auto bytesOf = [](double D) { return QByteArray(reinterpret_cast<const char*>(&D), sizeof D); };
    ASSERT_EQ(good.count(bytesOf(45000.5)), 1);
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"When"_S, ftDateTime);
    t->CreateDataSet();
    t->AppendRecord({VarFromDateTime(100.0)});
    auto load = [&](double D) {
        QByteArray bytes = good;
        bytes.replace(bytesOf(45000.5), bytesOf(D));
        auto s = NewOwned<TMemoryStream>();
        s->Write(bytes.constData(), bytes.size());
        s->SetPosition(0);
        t->LoadFromStream(s.get());
    };
    for (const double bad : {45000.5 * 65536, -1e9, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(load(bad), Exception);
        ASSERT_TRUE(t->Active());
        ASSERT_EQ(t->RecordCount(), 1);
        EXPECT_EQ(t->FieldByName(u"When"_S)->AsDateTime(), 100.0);
    }
    load(45001.25);
    EXPECT_EQ(t->FieldByName(u"When"_S)->AsDateTime(), 45001.25);
}

TEST(MemTableStream, TheCounterTheParamsAndTheDefinitionsMarkReadBack) {
    auto root = NewOwned<TStreamRootVz>(nullptr);
    auto* t = New<TMemTableVz>(root.get());
    t->SetName(u"Wages"_S);
    auto drv = NewOwned<TRecordingDriver>(nullptr);
    t->SetDataDriver(drv.get());
    drv->StructChanged();
    EXPECT_FALSE(t->StoreDefs());
    t->SetDataDriver(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    EXPECT_TRUE(t->StoreDefs());
    t->CreateDataSet();
    t->AutoIncrement()->SetStep(5);
    t->Params()->CreateParam(ftInteger, u"Year"_S, ptInput);

    auto stream = NewOwned<TMemoryStream>();
    WriteComponentToStream(stream.get(), root.get());
    stream->SetPosition(0);
    auto back = NewOwned<TStreamRootVz>(nullptr);
    ReadComponentFromStream(stream.get(), back.get());
    auto* w = static_cast<TMemTableVz*>(back->FindComponent(u"Wages"_S));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->StoreDefs());
    EXPECT_EQ(w->AutoIncrement()->Step(), 5);
    ASSERT_EQ(w->Params()->Count(), 1);
    EXPECT_EQ(w->Params()->Items(0)->Name(), u"Year"_S);
}

TEST(MemTableStream, TablesReadBackWithTheirRecordsAndSettings) {
    auto root = NewOwned<TStreamRootVz>(nullptr);
    auto make = [&](const char* Name) {
        auto* t = New<TMemTableVz>(root.get());
        t->SetName(QString::fromLatin1(Name));
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->FieldDefs()->Add(u"Parent"_S, ftInteger);
        t->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        t->CreateDataSet();
        return t;
    };
    TMemTableVz* orders = make("Orders");
    orders->AppendRecord({1, Null(), u"корень"_S});
    orders->AppendRecord({2, 1, u"b"_S});
    orders->AppendRecord({3, 1, u"a"_S});
    orders->SetOptions({mtoTextFieldsCaseInsensitive});
    orders->SetFetchAllOnOpen(true);
    orders->SetSortOrder(u"Name"_S);
    orders->SetFilter(u"Id > 0"_S);
    orders->TreeList()->SetKeyFieldName(u"Id"_S);
    orders->TreeList()->SetRefParentFieldName(u"Parent"_S);
    orders->TreeList()->SetDefaultNodeExpanded(true);
    orders->TreeList()->SetActive(true);
    TMemTableVz* closed = make("Closed");
    closed->AppendRecord({7, Null(), u"x"_S});
    closed->AppendRecord({8, 7, u"y"_S});
    closed->Close();
    auto* shared = New<TMemTableVz>(root.get());
    shared->SetName(u"Shared"_S);
    shared->SetExternalMemData(orders);

    auto stream = NewOwned<TMemoryStream>();
    WriteComponentToStream(stream.get(), root.get());
    stream->SetPosition(0);
    auto back = NewOwned<TStreamRootVz>(nullptr);
    ReadComponentFromStream(stream.get(), back.get());

    auto* o = static_cast<TMemTableVz*>(back->FindComponent(u"Orders"_S));
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->Active());
    EXPECT_TRUE(o->TreeList()->Active());
    EXPECT_EQ(o->TreeList()->KeyFieldName(), u"Id"_S);
    EXPECT_EQ(o->TreeList()->RefParentFieldName(), u"Parent"_S);
    EXPECT_TRUE(o->TreeList()->DefaultNodeExpanded());
    EXPECT_EQ(o->Options(), TMemTableOptionsVz({mtoTextFieldsCaseInsensitive}));
    EXPECT_TRUE(o->FetchAllOnOpen());
    EXPECT_EQ(o->SortOrder(), u"Name"_S);
    EXPECT_EQ(o->Filter(), u"Id > 0"_S);
    EXPECT_FALSE(o->Filtered());
    // The tree: the root record, its children sorted by name under it.
    std::vector<std::pair<int, int>> rows;  // (Id, level)
    for (o->First(); !o->Eof(); o->Next()) rows.emplace_back(o->FieldByName(u"Id"_S)->AsInteger(), o->TreeNodeLevel());
    EXPECT_EQ(rows, (std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {2, 2}}));
    ASSERT_TRUE(o->Locate(u"Id"_S, 1, {}));
    EXPECT_EQ(o->FieldByName(u"Name"_S)->AsString(), u"корень"_S);

    auto* c = static_cast<TMemTableVz*>(back->FindComponent(u"Closed"_S));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->Active());
    c->Open();
    EXPECT_EQ(c->RecordCount(), 2);
    ASSERT_TRUE(c->Locate(u"Id"_S, 8, {}));
    EXPECT_EQ(c->FieldByName(u"Parent"_S)->AsInteger(), 7);

    auto* s = static_cast<TMemTableVz*>(back->FindComponent(u"Shared"_S));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ExternalMemData(), o);
    s->Open();
    EXPECT_EQ(s->RecordCount(), 3);
    s->Close();
    s->SetExternalMemData(nullptr);
    EXPECT_TRUE(s->MemTableData()->IsEmpty()) << "its own store was not in the stream";
}

// The line after the end of the object record that starts on the first line holding What (its end
// stands at the same indentation), or -1.
int LineAfterStreamRecord(const QStringList& Lines, const String& What) {
    for (int i = 0; i < Lines.size(); ++i) {
        if (!Lines[i].contains(What)) continue;
        const qsizetype indent = Lines[i].indexOf(u"object"_S);
        for (int j = i + 1; j < Lines.size(); ++j)
            if (Lines[j].indexOf(u"end"_S) == indent && Lines[j].trimmed() == u"end"_S) return j + 1;
    }
    return -1;
}

// A stream that fails (a class nobody registered) after an in-memory table with a field of its
// store: the reader frees what it made once, in the text and in the binary form, whether it reads
// into a root of the caller's (which keeps what was read before the failure) or makes the root
// itself. The store's fields are components of the root read, but their structure frees them: none
// is touched once freed.
TEST(MemTableStream, AStreamThatFailsAfterATableWithAFieldFreesWhatItMadeOnce) {
    RegisterClass(TStreamRootVz::StaticClass());
    String text;
    {
        auto root = NewOwned<TStreamRootVz>(nullptr);
        root->SetName(u"Root"_S);
        auto* t = New<TMemTableVz>(root.get());
        t->SetName(u"Plan"_S);
        t->FieldDefs()->Add(u"Id"_S, ftInteger);
        t->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        t->CreateDataSet();
        t->AppendRecord({1, u"Болт"_S});
        text = ComponentToText(root.get());
    }
    const QStringList lines = text.split(u'\n');
    const int afterField = LineAfterStreamRecord(lines, u"object Id:"_S);
    const int afterTable = LineAfterStreamRecord(lines, u"object Plan:"_S);
    ASSERT_GT(afterField, 0) << text.toStdString();
    ASSERT_GT(afterTable, 0) << text.toStdString();
    auto broken = [&](int At) {
        QStringList l = lines;
        l.insert(At, u"object Bad: TNoSuchClassInStreams"_S);
        l.insert(At + 1, u"end"_S);
        return l.join(u'\n');
    };
    for (const int at : {afterField, afterTable}) {
        for (const bool binary : {false, true}) {
            for (const bool intoOwn : {false, true}) {
                SCOPED_TRACE(std::string(at == afterField ? "after a field of the store" : "after the table") +
                             (binary ? ", binary" : ", text") + (intoOwn ? ", into a root" : ", new root"));
                TOwned<TStreamRootVz> own = intoOwn ? NewOwned<TStreamRootVz>(nullptr) : TOwned<TStreamRootVz>();
                EXPECT_THROW(sdelka::test::ReadStreamText(broken(at), own.get(), binary), Exception);
                if (!own) continue;
                for (int i = 0; i < own->ComponentCount(); ++i) {
                    TComponent* k = own->Components(i);
                    EXPECT_FALSE(k->ComponentState().Contains(csLoading)) << k->Name().toStdString();
                }
            }
        }
    }
    UnRegisterClass(TStreamRootVz::StaticClass());
}

// A table defined but not yet created keeps its field and index definitions in the stream: the
// table read back is created from them, with the same fields and a unique index that holds.
TEST(MemTableStream, ATablesDefinitionsReadBackAndCreateTheSameTable) {
    auto root = NewOwned<TStreamRootVz>(nullptr);
    auto* t = New<TMemTableVz>(root.get());
    t->SetName(u"Plan"_S);
    t->FieldDefs()->Add(u"Id"_S, ftInteger, 0, true);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    t->FieldDefs()->Add(u"Price"_S, ftBCD, 2);
    t->FieldDefs()->Items(2)->SetPrecision(12);
    t->IndexDefs()->Add(u"ByName"_S, u"Name"_S, {ixUnique, ixCaseInsensitive});
    const String text = ComponentToText(root.get());
    EXPECT_TRUE(text.contains(u"DataType = ftWideString"_S)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Options = [ixUnique, ixCaseInsensitive]"_S)) << text.toStdString();

    auto back = NewOwned<TStreamRootVz>(nullptr);
    TextToComponent(text, back.get());
    EXPECT_EQ(ComponentToText(back.get()).toStdString(), text.toStdString());
    auto* p = static_cast<TMemTableVz*>(back->FindComponent(u"Plan"_S));
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->Active());
    p->CreateDataSet();
    ASSERT_EQ(p->FieldCount(), 3);
    EXPECT_EQ(p->Fields()->Fields(0)->DataType(), ftInteger);
    EXPECT_TRUE(p->Fields()->Fields(0)->Required());
    EXPECT_EQ(p->Fields()->Fields(1)->DataType(), ftWideString);
    EXPECT_EQ(p->Fields()->Fields(1)->Size(), 30);
    EXPECT_EQ(p->Fields()->Fields(2)->DataType(), ftBCD);
    p->AppendRecord({1, u"Болт"_S, 10});
    ASSERT_EQ(p->IndexDefs()->Count(), 1);
    EXPECT_EQ(p->IndexDefs()->Items(0)->Options(), TIndexOptions({ixUnique, ixCaseInsensitive}));
    EXPECT_THROW(p->AppendRecord({2, u"Болт"_S, 11}), EDatabaseError) << "the unique index";
    p->Cancel();
    EXPECT_EQ(p->RecordCount(), 1);
}


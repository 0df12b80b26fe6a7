// The data grid's cache of a lookup column's texts, one per row of the in-memory table's view: the
// painted texts stay true when the list is edited, when a record's key changes and when records
// are inserted, moved or deleted around the cached rows.
#include "lookupcolumnfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"
#include "grid/base/specrowvz.h"

#include <map>

namespace {

class LookupCache : public LookupColumnFixture {
protected:
    void SetUp() override {
        LookupColumnFixture::SetUp();
        Bar->OnGetCellParams = [this](TColumnVz*, bool, TColCellParamsVz* P) {
            Painted[T->FieldByName(u"C0"_S)->AsInteger()] = P->FText;
        };
        Show();
    }
    // The lookup texts painted, by the record's C0 value.
    std::map<int, String> Paint() {
        Painted.clear();
        Grab(G);
        return Painted;
    }
    std::map<int, String> Painted;
};

TEST_F(LookupCache, PaintedTextsFollowTheListAndTheRecords) {
    ASSERT_TRUE(TDBGridVzTestAccess::MemTableRowMode(G));
    ASSERT_TRUE(Bar->LookupParams()->LookupActive());
    using M = std::map<int, String>;
    EXPECT_EQ(Paint(), (M{{0, u"Резка"_S}, {10, u"Сварка"_S}, {20, u"Покраска"_S}}));
    auto* cache = dynamic_cast<TDBGridColumnLookupDataVz*>(Bar->LookupParams());
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->LookupValuesCached());

    // The list edited: its record's new title shows.
    ASSERT_TRUE(Kinds->Locate(u"Code"_S, Variant(11), {}));
    Kinds->Edit();
    Kinds->FieldByName(u"Title"_S)->SetAsString(u"Шлифовка"_S);
    Kinds->Post();
    EXPECT_EQ(Paint()[10], u"Шлифовка"_S);

    // A record's key changed: its row shows the other title, the others theirs.
    T->First();
    T->Edit();
    T->FieldByName(u"C1"_S)->SetAsInteger(21);
    T->Post();
    EXPECT_EQ(Paint(), (M{{0, u"Покраска"_S}, {10, u"Шлифовка"_S}, {20, u"Покраска"_S}}));

    // A record inserted between cached rows, and one deleted: every row keeps its own text.
    T->First();
    T->Next();
    T->Insert();
    T->FieldByName(u"C0"_S)->SetAsInteger(5);
    T->FieldByName(u"C1"_S)->SetAsInteger(1);
    T->Post();
    EXPECT_EQ(Paint(), (M{{0, u"Покраска"_S}, {5, u"Резка"_S}, {10, u"Шлифовка"_S}, {20, u"Покраска"_S}}));
    T->First();
    T->Delete();
    EXPECT_EQ(Paint(), (M{{5, u"Резка"_S}, {10, u"Шлифовка"_S}, {20, u"Покраска"_S}}));

    // A list record deleted: the rows of its key have no text.
    ASSERT_TRUE(Kinds->Locate(u"Code"_S, Variant(21), {}));
    Kinds->Delete();
    EXPECT_EQ(Paint()[20], String());
}

// The list closed switches the lookup off and its kept texts go; opened again, the rows' texts
// are read afresh.
TEST_F(LookupCache, SwitchingTheLookupOffAndOnStartsTheKeptTextsOver) {
    using M = std::map<int, String>;
    const M texts{{0, u"Резка"_S}, {10, u"Сварка"_S}, {20, u"Покраска"_S}};
    EXPECT_EQ(Paint(), texts);
    auto* cache = dynamic_cast<TDBGridColumnLookupDataVz*>(Bar->LookupParams());
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->LookupValues().size(), 3u);

    Kinds->Close();
    EXPECT_FALSE(cache->LookupActive());
    EXPECT_TRUE(cache->LookupValues().empty());

    Kinds->Open();
    ASSERT_TRUE(cache->LookupActive());
    for (const Variant& v : cache->LookupValues()) EXPECT_TRUE(VarIsEmpty(v));
    EXPECT_EQ(Paint(), texts);

    // Told of a change while the lookup reads through the table, the grid gives every row of the
    // view an empty place again.
    ASSERT_EQ(cache->LookupValues().size(), 3u);
    G->AxisBarLookupChanged(Bar);
    ASSERT_EQ(cache->LookupValues().size(), 3u);
    for (const Variant& v : cache->LookupValues()) EXPECT_TRUE(VarIsEmpty(v));
    EXPECT_EQ(Paint(), texts);
}

// A list edited many times over drops the kept texts only once, when they are next read: records
// inserted, edited and deleted in the table meanwhile are read with the list as it is then.
TEST_F(LookupCache, TextsOutOfDateAreReadAgainWithTheRecordsAsTheyAreThen) {
    using M = std::map<int, String>;
    EXPECT_EQ(Paint(), (M{{0, u"Резка"_S}, {10, u"Сварка"_S}, {20, u"Покраска"_S}}));
    ASSERT_TRUE(Kinds->Locate(u"Code"_S, Variant(1), {}));
    for (const char16_t* title : {u"Рубка", u"Гибка", u"Зачистка"}) {
        Kinds->Edit();
        Kinds->FieldByName(u"Title"_S)->SetAsString(String::fromUtf16(title));
        Kinds->Post();
    }
    T->Last();
    T->Edit();
    T->FieldByName(u"C1"_S)->SetAsInteger(1);
    T->Post();
    T->First();
    T->Insert();
    T->FieldByName(u"C0"_S)->SetAsInteger(-10);
    T->FieldByName(u"C1"_S)->SetAsInteger(11);
    T->Post();
    ASSERT_TRUE(T->Locate(u"C0"_S, Variant(10), {}));
    T->Delete();
    EXPECT_EQ(Paint(), (M{{-10, u"Сварка"_S}, {0, u"Зачистка"_S}, {20, u"Зачистка"_S}}));
    auto* cache = dynamic_cast<TDBGridColumnLookupDataVz*>(Bar->LookupParams());
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->LookupValues().size(), 3u);
}

// The special row of the column's drop-down stands for its value and, when it shows for keys the
// list does not hold, for those too; a change of the row is painted at once, over the table's rows
// read in place and over the data link's alike.
TEST_F(LookupCache, TheSpecialRowsTextStandsForItsValueAndForKeysNotInTheList) {
    using M = std::map<int, String>;
    for (const bool inPlace : {true, false}) {
        G->SetTryUseMemTableInt(inPlace);
        ASSERT_EQ(TDBGridVzTestAccess::MemTableRowMode(G), inPlace);
        T->First();
        T->Edit();
        T->FieldByName(u"C1"_S)->SetAsInteger(999);
        T->Post();
        TSpecRowVz* spec = Bar->DropDownSpecRow();
        spec->SetVisible(false);
        spec->SetShowIfNotInKeyList(true);
        EXPECT_EQ(Paint(), (M{{0, String()}, {10, u"Сварка"_S}, {20, u"Покраска"_S}})) << inPlace;
        spec->SetCellsText(u"(нет)"_S);
        spec->SetValue(Variant(11));
        spec->SetVisible(true);
        EXPECT_EQ(Paint(), (M{{0, u"(нет)"_S}, {10, u"(нет)"_S}, {20, u"Покраска"_S}})) << inPlace;
        T->First();
        EXPECT_EQ(Bar->DisplayText(), u"(нет)"_S) << inPlace;
        spec->SetShowIfNotInKeyList(false);
        EXPECT_EQ(Paint(), (M{{0, String()}, {10, u"(нет)"_S}, {20, u"Покраска"_S}})) << inPlace;
        spec->SetVisible(false);
        T->Edit();
        T->FieldByName(u"C1"_S)->SetAsInteger(1);
        T->Post();
    }
}

// A lookup column takes its place in the cell from the list's display field, not from its key.
TEST_F(LookupCache, ALookupColumnIsPlacedAsItsDisplayField) {
    ASSERT_EQ(T->FieldByName(u"C1"_S)->Alignment(), taRightJustify);
    EXPECT_EQ(Bar->Alignment(), taLeftJustify);
    Kinds->FieldByName(u"Title"_S)->SetAlignment(taCenter);
    EXPECT_EQ(Bar->Alignment(), taCenter);
    Bar->LookupParams()->SetLookupDisplayFieldName(u"Code"_S);
    EXPECT_EQ(Bar->Alignment(), taRightJustify);
    Bar->SetAlignment(taLeftJustify);
    EXPECT_EQ(Bar->Alignment(), taLeftJustify) << "a set alignment is the column's own";
}

// Over a sorted table the cached texts stay with their records: an edit of the sort key, and
// marked records deleted together, leave every row its own text.
TEST_F(LookupCache, TextsStayWithTheirRecordsWhenASortKeyChangesAndMarkedRowsGo) {
    using M = std::map<int, String>;
    T->SortByFields(u"C1 DESC"_S);
    EXPECT_EQ(Paint(), (M{{0, u"Резка"_S}, {10, u"Сварка"_S}, {20, u"Покраска"_S}}));
    // The record of C0 = 0 takes a key that sorts it first.
    ASSERT_TRUE(T->Locate(u"C0"_S, Variant(0), {}));
    T->Edit();
    T->FieldByName(u"C1"_S)->SetAsInteger(31);
    T->Post();
    Kinds->AppendRecord({Variant(31), Variant(u"Сборка"_S)});
    EXPECT_EQ(Paint(), (M{{0, u"Сборка"_S}, {10, u"Сварка"_S}, {20, u"Покраска"_S}}));

    for (int c0 : {0, 20}) {
        ASSERT_TRUE(T->Locate(u"C0"_S, Variant(c0), {}));
        G->SelectedRows()->SetCurrentRowSelected(true);
    }
    G->SelectedRows()->Delete();
    ASSERT_EQ(T->RecordCount(), 1);
    EXPECT_EQ(Paint(), (M{{10, u"Сварка"_S}}));
}

}  // namespace

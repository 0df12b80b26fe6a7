// The column filter, the grid filter settings and the behaviour centre, over a grid of a small
// in-memory table.
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/rtl/exceptions.h"
#include "support/testutil.h"

#include "filtergrid.h"

#include <gtest/gtest.h>

namespace {

struct ColumnFilterFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    std::unique_ptr<TTestFilterGrid> G;
    ColumnFilterFixture() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Kind"_S, ftString, 5);
        T->CreateDataSet();
        const struct {
            int Id;
            const char16_t* Name;
            const char16_t* Kind;
        } rows[] = {{1, u"Иванов", u"1"}, {2, u"Петров", u"0"}, {3, u"Сидоров", u"1"}, {4, u"Иванова", u"0"}, {5, u"", u"1"}};
        for (const auto& r : rows) T->AppendRecord({Variant(r.Id), String::fromUtf16(r.Name), String::fromUtf16(r.Kind)});
        G = std::make_unique<TTestFilterGrid>(T.get(), std::initializer_list<const char16_t*>{u"Id", u"Name", u"Kind"});
    }
    TSTColumnFilterVz* F(int Column) { return G->Column(Column)->Filter.get(); }
};

TEST_F(ColumnFilterFixture, ParsesByTheColumnsFieldAndKeepsTheLastGoodText) {
    TSTColumnFilterVz* f = F(0);
    EXPECT_EQ(f->DropDownListRows(), 15);
    EXPECT_TRUE(f->Visible());
    EXPECT_EQ(f->Expression().Operator1, foNon);
    EXPECT_TRUE(VarIsNull(f->KeyValues()));

    f->SetExpressionStr(u"=5"_S);
    EXPECT_EQ(f->Expression().ExpressionType, botNumber);
    EXPECT_EQ(f->Expression().Operator1, foEqual);
    EXPECT_EQ(f->Expression().Operand1.AsDouble(), 5.0);
    EXPECT_EQ(f->GetExpressionAsText(), u"= 5"_S);
    EXPECT_GT(G->TitleRepaints, 0);

    // A text that does not parse leaves the previous text and condition in force.
    EXPECT_THROW(f->SetExpressionStr(u"=1 =2"_S), Exception);
    EXPECT_THROW(f->SetExpressionStr(u"=abc"_S), EConvertError);
    EXPECT_EQ(f->ExpressionStr(), u"=5"_S);
    EXPECT_EQ(f->Expression().Operator1, foEqual);
    EXPECT_EQ(f->Expression().Operand1.AsDouble(), 5.0);

    // The column's field decides the default operator of a bare value.
    F(1)->SetExpressionStr(u"Иван%"_S);
    EXPECT_EQ(F(1)->Expression().Operator1, foLike);
    G->Center->STFilterDefaultStringOperator = fdoContains;
    F(1)->SetExpressionStr(u"ван"_S);
    EXPECT_EQ(F(1)->Expression().Operator1, foLike);
    EXPECT_EQ(VarToStr(F(1)->Expression().Operand1), u"%ван%"_S);
    G->Center->STFilterDefaultStringOperator = fdoAuto;
    // A filter with a key field always compares equal.
    F(1)->SetKeyField(u"Id"_S);
    F(1)->SetExpressionStr(u"Петров"_S);
    EXPECT_EQ(F(1)->Expression().Operator1, foEqual);
}

// Keys picked from a list stand for the condition until a text is typed or an expression written
// in its place: that condition is the one filtered by, not the keys picked before it.
TEST_F(ColumnFilterFixture, ATypedConditionReplacesTheKeysPickedBefore) {
    TSTColumnFilterVz* f = F(1);
    f->SetKeyField(u"Id"_S);
    f->SetKeyListValues(u"'Петров','Иванова'"_S, VarArrayOf({Variant(2), Variant(4)}));
    EXPECT_EQ(f->Expression().Operator1, foIn);
    EXPECT_TRUE(VarIsArray(f->GetOperand1()));
    f->SetExpressionStr(u"=Сидоров"_S);
    EXPECT_EQ(f->Expression().Operator1, foEqual);
    EXPECT_EQ(VarToStr(f->GetOperand1()), u"Сидоров"_S);
    EXPECT_TRUE(VarIsNull(f->KeyValues()));
    // A text that does not parse changes nothing, the picked keys included.
    f->SetKeyListValues(u"'Петров'"_S, VarArrayOf({Variant(2)}));
    EXPECT_THROW(f->SetExpressionStr(u"=1 =2"_S), Exception);
    EXPECT_TRUE(VarIsArray(f->GetOperand1()));
    // A condition the program writes as an expression takes their place as a typed one does.
    TSTFilterExpressionVz e = f->Expression();
    e.Operator1 = foEqual;
    e.Operand1 = Variant(u"Сидоров"_S);
    f->SetExpression(e);
    EXPECT_TRUE(VarIsNull(f->KeyValues()));
    EXPECT_EQ(VarToStr(f->GetOperand1()), u"Сидоров"_S);
}

// Values picked from a list data set that names no key field filter by themselves: the list's
// values are the keys, and the text shows each of them quoted as it would be typed.
TEST_F(ColumnFilterFixture, ValuesPickedFromAListWithoutKeysFilterByThemselves) {
    T->AppendRecord({Variant(6), u"Д'Артаньян"_S, u"1"_S});
    auto list = NewOwned<TMemTableVz>(nullptr);
    list->FieldDefs()->Add(u"Name"_S, ftString, 20);
    list->CreateDataSet();
    for (const String& n : {u"Петров"_S, u"Д'Артаньян"_S, u"Сидоров"_S}) list->AppendRecord({n});
    auto source = NewOwned<TDataSource>(nullptr);
    source->SetDataSet(list.get());
    TSTColumnFilterVz* f = F(1);
    f->SetListField(u"Name"_S);
    f->SetListSource(source.get());
    auto picked = NewOwned<TStringList>();
    picked->Add(u"Петров"_S);
    picked->Add(u"Д'Артаньян"_S);
    f->SetKeysFromListValues(picked.get());
    EXPECT_EQ(f->ExpressionStr(), u"'Петров','Д''Артаньян'"_S);
    G->STFilterApply();
    EXPECT_EQ(T->RecordCount(), 2);
    f->SetListSource(nullptr);
}

// Texts picked from a keyed list filter by the keys of every row that shows them: two kinds of one
// name stand for both their keys.
TEST_F(ColumnFilterFixture, ATextPickedFromAKeyedListStandsForEveryKeyThatShowsIt) {
    auto list = NewOwned<TMemTableVz>(nullptr);
    list->FieldDefs()->Add(u"Code"_S, ftString, 5);
    list->FieldDefs()->Add(u"Title"_S, ftString, 20);
    list->CreateDataSet();
    list->AppendRecord({u"0"_S, u"Сдельно"_S});
    list->AppendRecord({u"1"_S, u"Сдельно"_S});
    list->AppendRecord({u"2"_S, u"Повременно"_S});
    auto source = NewOwned<TDataSource>(nullptr);
    source->SetDataSet(list.get());
    TSTColumnFilterVz* f = F(2);
    f->SetListField(u"Title"_S);
    f->SetKeyField(u"Code"_S);
    f->SetListSource(source.get());
    auto picked = NewOwned<TStringList>();
    picked->Add(u"Сдельно"_S);
    f->SetKeysFromListValues(picked.get());
    G->STFilterApply();
    EXPECT_EQ(T->RecordCount(), 5);
    f->SetListSource(nullptr);
}

// Values picked from a list are ticked in that list when it opens again: by their texts for a list
// without keys, by the texts of their keys for a keyed one, and for keys handed over directly.
TEST_F(ColumnFilterFixture, ValuesPickedFromAListAreTickedWhenItOpensAgain) {
    auto list = NewOwned<TMemTableVz>(nullptr);
    list->FieldDefs()->Add(u"Code"_S, ftString, 5);
    list->FieldDefs()->Add(u"Title"_S, ftString, 20);
    list->CreateDataSet();
    list->AppendRecord({u"0"_S, u"Сдельно"_S});
    list->AppendRecord({u"1"_S, u"Сдельно"_S});
    list->AppendRecord({u"2"_S, u"Повременно"_S});
    list->AppendRecord({u"3"_S, u"Д'Артаньян"_S});
    auto source = NewOwned<TDataSource>(nullptr);
    source->SetDataSet(list.get());
    TOwned<TStandInFilterListItem> data = NewOwned<TStandInFilterListItem>(true),
                                   command = NewOwned<TStandInFilterListItem>(false);
    auto items = NewOwned<TStringList>();
    items->AddObject(u"(Все)"_S, command.get());
    for (const String& t : {u"Сдельно"_S, u"Повременно"_S, u"Д'Артаньян"_S}) items->AddObject(t, data.get());
    TSTColumnFilterVz* f = F(2);
    f->SetListField(u"Title"_S);
    f->SetListSource(source.get());
    struct Case {
        const char* Name;
        const char16_t* KeyField;
        std::vector<const char16_t*> Picked;
        std::vector<bool> Want;
    };
    for (const Case& c : {Case{"no key field", u"", {u"Повременно", u"Д'Артаньян"}, {false, false, true, true}},
                          Case{"keyed", u"Code", {u"Сдельно", u"Д'Артаньян"}, {false, true, false, true}},
                          Case{"keyed, one value", u"Code", {u"Повременно"}, {false, false, true, false}}}) {
        SCOPED_TRACE(c.Name);
        f->SetKeyField(String::fromUtf16(c.KeyField));
        auto picked = NewOwned<TStringList>();
        for (const char16_t* p : c.Picked) picked->Add(String::fromUtf16(p));
        f->SetKeysFromListValues(picked.get());
        std::vector<bool> checked;
        f->SetCheckedItemsFromExpression(items.get(), checked);
        EXPECT_EQ(checked, c.Want);
    }
    // Keys handed over with their text directly are ticked the same way.
    f->SetKeyField(u"Code"_S);
    f->SetKeyListValues(u"'Повременно'"_S, VarArrayOf({Variant(u"2"_S)}));
    std::vector<bool> checked;
    f->SetCheckedItemsFromExpression(items.get(), checked);
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false}));
    // Keys let go tick nothing.
    f->SetKeyListValues(String(), Null());
    f->SetCheckedItemsFromExpression(items.get(), checked);
    EXPECT_EQ(checked, (std::vector<bool>{false, false, false, false}));
    f->SetListSource(nullptr);
}

// Several values of a list filter set as an array read back as the values picked from the list
// do: each quoted, a quote inside doubled.
TEST_F(ColumnFilterFixture, AListFiltersArrayOfValuesReadsBackQuotedAsTyped) {
    auto list = NewOwned<TMemTableVz>(nullptr);
    list->FieldDefs()->Add(u"Name"_S, ftString, 20);
    list->CreateDataSet();
    auto source = NewOwned<TDataSource>(nullptr);
    source->SetDataSet(list.get());
    TSTColumnFilterVz* f = F(1);
    f->SetListField(u"Name"_S);
    f->SetListSource(source.get());
    TSTFilterExpressionVz e = f->Expression();
    e.ExpressionType = botString;
    e.Operator1 = foIn;
    e.Operand1 = FilterArrayOfVz({Variant(u"Д'Артаньян"_S), Variant(u"Петров"_S)});
    f->SetExpression(e);
    EXPECT_EQ(f->ExpressionStr(), u"'Д''Артаньян','Петров'"_S);
    f->SetListSource(nullptr);
}

// A list or key field that the list data set lacks: the list opens, no values are read, and the
// filter's list stays usable once the names are put right.
TEST_F(ColumnFilterFixture, AListNamingFieldsItLacksOpensWithoutValues) {
    auto list = NewOwned<TMemTableVz>(nullptr);
    list->FieldDefs()->Add(u"Id"_S, ftInteger);
    list->FieldDefs()->Add(u"Name"_S, ftString, 20);
    list->CreateDataSet();
    for (int i = 1; i <= 2; ++i) list->AppendRecord({Variant(i), Variant(u"Ряд "_S + String::number(i))});
    list->Close();
    auto source = NewOwned<TDataSource>(nullptr);
    source->SetDataSet(list.get());
    const struct {
        const char16_t* ListField;
        const char16_t* KeyField;
        int Read;
    } cases[] = {{u"Nmae", u"Id", 0}, {u"Name", u"Key", 0}, {u"Name", u"Id", 2}};
    TSTColumnFilterVz* f = F(1);
    for (const auto& c : cases) {
        f->SetListField(String::fromUtf16(c.ListField));
        f->SetKeyField(String::fromUtf16(c.KeyField));
        f->SetListSource(source.get());
        const std::string names = sdelka::test::S(String::fromUtf16(c.ListField) + u"/"_S + String::fromUtf16(c.KeyField));
        EXPECT_NO_THROW(list->Open()) << names;
        EXPECT_TRUE(list->Active());
        EXPECT_EQ(f->List()->Count(), c.Read) << names;
        list->Close();
    }
    f->SetListSource(nullptr);
}

// A scroll handler of the list data set that closes it or frees it while the filter reads its
// texts and keys: the reading ends there and keeps nothing half read; opened again the list is
// read whole.
TEST_F(ColumnFilterFixture, AListClosedOrFreedWhileItIsReadKeepsNothingHalfRead) {
    for (const bool free : {false, true}) {
        SCOPED_TRACE(free);
        TMemTableVz* list = New<TMemTableVz>(nullptr);
        const TWeakRef<TMemTableVz> alive(list);
        list->FieldDefs()->Add(u"Id"_S, ftInteger);
        list->FieldDefs()->Add(u"Name"_S, ftString, 20);
        list->CreateDataSet();
        for (int i = 1; i <= 3; ++i) list->AppendRecord({Variant(i), Variant(u"Ряд "_S + String::number(i))});
        auto source = NewOwned<TDataSource>(nullptr);
        source->SetDataSet(list);
        TSTColumnFilterVz* f = F(1);
        f->SetListField(u"Name"_S);
        f->SetKeyField(u"Id"_S);
        bool cut = false;
        list->AfterScroll = [&](TDataSet* DS) {
            if (cut || DS->RecNo() != 2) return;
            cut = true;
            if (free) {
                DS->Free();
            } else {
                DS->Close();
            }
        };
        EXPECT_NO_THROW(f->SetListSource(source.get()));
        EXPECT_TRUE(cut);
        EXPECT_EQ(f->List()->Count(), 0);
        EXPECT_EQ(f->Keys()->Count(), 0);
        if (alive) {
            list->Open();
            EXPECT_EQ(f->List()->Count(), 3);
            EXPECT_EQ(f->Keys()->Count(), 3);
            list->Free();
        }
        f->SetListSource(nullptr);
    }
}

TEST_F(ColumnFilterFixture, PickListTextsFilterByTheirKeys) {
    TTestFilterColumn* c = G->Column(2);
    c->PickList->SetCommaText(u"Да,Нет"_S);
    c->KeyList->SetCommaText(u"1,0"_S);
    c->Filter->SetExpressionStr(u"=Нет"_S);
    EXPECT_EQ(c->Filter->Expression().ExpressionType, botString);
    EXPECT_EQ(VarToStr(c->Filter->Expression().Operand1), u"0"_S);
    G->STFilterApply();
    EXPECT_EQ(T->RecordCount(), 2);
    // The drop-down list shows the picked texts of the other columns' rows, sorted.
    F(1)->SetExpressionStr(u"Иван%"_S);
    auto items = NewOwned<TStringList>();
    G->Center->StandardFillSTFilterListDataValues(G.get(), c, items.get());
    EXPECT_EQ(items->CommaText(), u"Да,Нет"_S);
    F(1)->SetExpressionStr(u"Петров"_S);
    items->Clear();
    G->Center->StandardFillSTFilterListDataValues(G.get(), c, items.get());
    EXPECT_EQ(items->CommaText(), u"Нет"_S);
}

TEST_F(ColumnFilterFixture, ValueListLeavesOutTheColumnsOwnFilterOnly) {
    F(1)->SetExpressionStr(u"=Петров"_S);
    F(0)->SetExpressionStr(u">=2"_S);
    auto items = NewOwned<TStringList>();
    G->Center->StandardFillSTFilterListDataValues(G.get(), G->Column(1), items.get());
    // Every name the Id filter lets through (the empty one included), not just "Петров".
    EXPECT_EQ(items->Count(), 4);
    EXPECT_EQ(items->IndexOf(u"Иванов"_S), -1);
    EXPECT_GE(items->IndexOf(u"Сидоров"_S), 0);
    EXPECT_EQ(F(1)->Expression().Operator1, foEqual);  // the own condition is back
}

TEST_F(ColumnFilterFixture, CheckedItemsBecomeAFilterAndBack) {
    auto items = NewOwned<TStringList>();
    TOwned<TStandInFilterListItem> data = NewOwned<TStandInFilterListItem>(true),
                                   command = NewOwned<TStandInFilterListItem>(false);
    items->AddObject(u"(Все)"_S, command.get());
    items->AddObject(u"a"_S, data.get());
    items->AddObject(u"b'c"_S, data.get());
    items->AddObject(u""_S, data.get());
    F(1)->SetExpressionFromCheckedItems(items.get(), {true, true, true, false});
    EXPECT_EQ(F(1)->ExpressionStr(), u"in ('a','b''c')"_S);
    std::vector<bool> checked;
    F(1)->SetCheckedItemsFromExpression(items.get(), checked);
    EXPECT_EQ(checked, (std::vector<bool>{false, true, true, false}));
    // The same state read again after the condition changed: only what it names now is checked.
    F(1)->SetExpressionStr(u"=a"_S);
    F(1)->SetCheckedItemsFromExpression(items.get(), checked);
    EXPECT_EQ(checked, (std::vector<bool>{false, true, false, false}));
    // Only the empty item on a number column is the Null test.
    F(0)->SetExpressionFromCheckedItems(items.get(), {false, false, false, true});
    EXPECT_EQ(F(0)->ExpressionStr(), u"=Null"_S);
    EXPECT_EQ(F(0)->Expression().Operator1, foNull);
    // With InstantApply the grid applies at once.
    G->Settings->SetLocal(true);
    F(1)->SetExpressionFromCheckedItems(items.get(), {false, true, false, false});
    EXPECT_EQ(T->RecordCount(), 0);
    F(1)->Clear();
    F(0)->Clear();
    G->STFilterApply();
    EXPECT_EQ(T->RecordCount(), 5);
}

TEST_F(ColumnFilterFixture, OperandTextsForDialogsAreQuotedWhenTheyWouldMisread) {
    TSTColumnFilterVz* f = F(1);
    EXPECT_EQ(f->GetOperandAsString(foEqual, u"abc"_S), u"abc"_S);
    EXPECT_EQ(f->GetOperandAsString(foIn, u"a,b"_S), u"'a,b'"_S);
    EXPECT_EQ(f->GetOperandAsString(foEqual, u"a,b"_S), u"a,b"_S);
    EXPECT_EQ(f->GetOperandAsString(foEqual, u" x"_S), u"' x'"_S);
    EXPECT_EQ(f->GetOperandAsString(foEqual, u"it's"_S), u"it's"_S);
    EXPECT_EQ(f->GetOperandAsString(foEqual, u"'q"_S), u"'''q'"_S);
    EXPECT_EQ(f->GetOperandAsString(foEqual, u"black or"_S), u"'black or'"_S);
    EXPECT_EQ(f->GetOperandAsString(foEqual, u"AND"_S), u"'AND'"_S);
}

// The column filters stand in one extra filter of the table; a filter the application takes away
// and one it puts in its place (possibly where the old one stood in memory) are its own: the next
// apply adds a filter of the grid's again and leaves the application's alone.
TEST_F(ColumnFilterFixture, TheGridKeepsToItsOwnExtraFilterOfTheTable) {
    auto count = [&] {
        int n = 0;
        for (T->First(); !T->Eof(); T->Next()) ++n;
        return n;
    };
    F(1)->SetExpressionStr(u"Иван%"_S);
    G->STFilterApply();
    ASSERT_EQ(T->ExtraFilters()->Count(), 1);
    EXPECT_EQ(count(), 2);
    T->DeleteFilter(T->ExtraFilters()->GetFilterItem(0));
    TMemTableFilterItemVz* own = T->AddFilter(u"Kind = '1'"_S, nullptr);
    EXPECT_EQ(count(), 3);
    F(1)->SetExpressionStr(u"Сид%"_S);
    G->STFilterApply();
    ASSERT_EQ(T->ExtraFilters()->Count(), 2);
    EXPECT_EQ(own->Filter(), u"Kind = '1'"_S);
    EXPECT_EQ(count(), 1);
    F(1)->Clear();
    G->STFilterApply();
    ASSERT_EQ(T->ExtraFilters()->Count(), 1);
    EXPECT_EQ(T->ExtraFilters()->GetFilterItem(0), own);
    EXPECT_EQ(count(), 3);
}

// A condition typed while the table was closed (its columns without fields) filters once the table
// is open again; one that does not read for the field's values is refused when applied.
TEST_F(ColumnFilterFixture, AConditionTypedWhileTheTableWasClosedFiltersOnceItIsOpen) {
    T->Close();
    F(0)->SetExpressionStr(u">2"_S);
    F(1)->SetExpressionStr(u"Иван%"_S);
    T->Open();
    G->STFilterApply();
    EXPECT_EQ(F(0)->Expression().ExpressionType, botNumber);
    EXPECT_EQ(F(0)->ExpressionStr(), u">2"_S);
    EXPECT_EQ(T->RecordCount(), 1);  // Иванова
    F(1)->Clear();
    T->Close();
    F(0)->SetExpressionStr(u"abc"_S);
    T->Open();
    EXPECT_THROW(G->STFilterApply(), EConvertError);
    EXPECT_EQ(F(0)->ExpressionStr(), u"abc"_S);
}

TEST_F(ColumnFilterFixture, GridFilterSettings) {
    TSTDBGridVzFilter* s = G->Settings.get();
    EXPECT_FALSE(s->Visible());
    EXPECT_FALSE(s->InstantApply());
    s->SetLocal(true);
    EXPECT_TRUE(s->InstantApply());
    s->SetInstantApply(false);
    EXPECT_FALSE(s->InstantApply());  // a stored value wins over Local
    EXPECT_TRUE(s->IsInstantApplyStored());
    EXPECT_TRUE(s->ParentFont());
    EXPECT_EQ(s->Font()->Color(), clBlue);
    s->Font()->SetSize(14);
    EXPECT_FALSE(s->ParentFont());
    const int layouts = G->Layouts;
    s->SetRowLines(2);
    EXPECT_GT(G->Layouts, layouts);
    EXPECT_EQ(s->RowFullRowHeight(15, 18, 16, 3), 30);
    s->SetRowLines(0);
    EXPECT_EQ(s->RowFullRowHeight(15, 18, 16, 3), 19);  // another font size than the grid's
    EXPECT_EQ(s->FilterButtonDrawBackTime(edbtWhenHotVz), edbtWhenHotVz);
    s->SetFilterButtonDrawBackTime(edbtNeverVz);
    EXPECT_EQ(s->FilterButtonDrawBackTime(edbtWhenHotVz), edbtNeverVz);
}

TEST(GridCenterTest, DefaultsAndChangeNotification) {
    auto centre = NewOwned<TDBGridVzCenter>();
    EXPECT_TRUE(centre->IndicatorTitleMenus.Contains(itmVisibleColumnsVz) && centre->IndicatorTitleMenus.Contains(itmSelectAll));
    EXPECT_EQ(centre->STFilterDefaultNumberOperator, fdoAuto);
    EXPECT_EQ(centre->ColWidthsOptimizationMaxWaitingTime, 2000);
    EXPECT_TRUE(centre->UseExtendedScrollingForMemTable);
    EXPECT_TRUE(centre->TryUseViewScroll);
    TTestFilterGrid a(nullptr), b(nullptr);
    a.Center = b.Center = centre.get();
    centre->AddChangeNotification(&a);
    centre->AddChangeNotification(&b);
    centre->AddChangeNotification(&a);
    centre.reset();
    EXPECT_EQ(a.Center, nullptr);
    EXPECT_EQ(b.Center, nullptr);
}

TEST(GridCenterTest, FilterListCommands) {
    TTestFilterGrid g(nullptr, {u"A"});
    auto items = NewOwned<TStringList>();
    g.Center->StandardFillSTFilterListCommandValues(&g, g.Column(0), items.get(), true, true);
    EXPECT_EQ(JoinedVz(items.get()), u"(Очистить фильтр)|(Применить фильтр)|(Условие...)|(Все)|(Не пустые)|(Пустые)"_S);
    g.SortItems = true;
    g.Settings->SetInstantApply(true);
    items->Clear();
    g.Center->StandardFillSTFilterListCommandValues(&g, g.Column(0), items.get(), false, false);
    EXPECT_EQ(JoinedVz(items.get()), u"(Сортировка по возрастанию)|(Сортировка по убыванию)|-|(Очистить фильтр)|(Условие...)|(Все)"_S);
}

}  // namespace

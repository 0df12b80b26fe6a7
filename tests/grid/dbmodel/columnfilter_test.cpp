// The column filter and the filter row's settings as models: over an in-memory table and a
// stand-in grid, without any control or window.
#include "grid/dbmodel/columnfiltervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/rtl/exceptions.h"

#include "support/filterhoststandin.h"

#include <gtest/gtest.h>

namespace {

struct ColumnFilterModel : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    std::unique_ptr<TStandInFilterGrid> G;
    ColumnFilterModel() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Kind"_S, ftString, 5);
        T->CreateDataSet();
        T->AppendRecord({Variant(1), u"Иванов"_S, u"1"_S});
        T->AppendRecord({Variant(2), u"Петров"_S, u"0"_S});
        G = std::make_unique<TStandInFilterGrid>(T.get(), std::initializer_list<const char16_t*>{u"Id", u"Name", u"Kind"});
    }
    TSTColumnFilterVz* F(int Column) { return G->Column(Column)->Filter.get(); }
};

TEST_F(ColumnFilterModel, ParsesByTheFieldAndTheGridsDefaultOperator) {
    F(0)->SetExpressionStr(u"=5"_S);
    EXPECT_EQ(F(0)->Expression().ExpressionType, botNumber);
    EXPECT_EQ(F(0)->Expression().Operator1, foEqual);
    EXPECT_EQ(F(0)->Expression().Operand1.AsDouble(), 5.0);
    // A text that does not parse leaves the last good one in force.
    EXPECT_THROW(F(0)->SetExpressionStr(u"=abc"_S), EConvertError);
    EXPECT_EQ(F(0)->ExpressionStr(), u"=5"_S);

    // A bare value takes the operator the grid answers for the column.
    G->DefaultOperator = fdoContains;
    F(1)->SetExpressionStr(u"ван"_S);
    EXPECT_EQ(F(1)->Expression().ExpressionType, botString);
    EXPECT_EQ(F(1)->Expression().Operator1, foLike);
    EXPECT_EQ(VarToStr(F(1)->Expression().Operand1), u"%ван%"_S);
    G->DefaultOperator = fdoBeginsWith;
    F(1)->SetExpressionStr(u"ван"_S);
    EXPECT_EQ(VarToStr(F(1)->Expression().Operand1), u"ван%"_S);
}

TEST_F(ColumnFilterModel, PickListTextsBecomeKeysInTheDatasetFilter) {
    TStandInFilterColumn* kind = G->Column(2);
    kind->PickList->SetCommaText(u"Да,Нет"_S);
    kind->KeyList->SetCommaText(u"1,0"_S);
    kind->Filter->SetExpressionStr(u"=Нет"_S);
    EXPECT_EQ(VarToStr(kind->Filter->Expression().Operand1), u"0"_S);
    F(0)->SetExpressionStr(u">=2"_S);
    EXPECT_EQ(BuildGridFilterText(G.get(), BuildFilterOperationText, nullptr, false, true, false, true),
              u" [Id] >= 2 AND  [Kind] = '0' "_S);
    // Cleared filters leave nothing; a grid without a dataset gives nothing either.
    F(0)->Clear();
    kind->Filter->Clear();
    EXPECT_EQ(BuildGridFilterText(G.get(), BuildFilterOperationText, nullptr, false, true, false, true), String());
    G->DataSet = nullptr;
    EXPECT_EQ(BuildGridFilterText(G.get(), BuildFilterOperationText, nullptr, false, true, false, true), String());
}

// A column's value list is filtered by the other columns' conditions only; its own is back after,
// also when building the text fails.
TEST_F(ColumnFilterModel, AColumnsOwnConditionIsLeftOutOfTheFilterOfItsValueList) {
    F(0)->SetExpressionStr(u">=2"_S);
    F(1)->SetExpressionStr(u"=Петров"_S);
    auto build = [&] { return BuildGridFilterText(G.get(), BuildFilterOperationText, nullptr, false, true, false, true); };
    EXPECT_EQ(F(1)->WithoutOwnCondition(build), u" [Id] >= 2 "_S);
    EXPECT_EQ(build(), u" [Id] >= 2 AND  [Name] = 'Петров' "_S);
    EXPECT_THROW(F(1)->WithoutOwnCondition([]() -> String { throw EConvertError(u"no"_S); }), EConvertError);
    EXPECT_EQ(F(1)->Expression().Operator1, foEqual);
    EXPECT_EQ(build(), u" [Id] >= 2 AND  [Name] = 'Петров' "_S);
}

TEST_F(ColumnFilterModel, FilterRowSettingsDecideWhenTheGridApplies) {
    TSTFilterRowSettingsVz* s = G->Settings.get();
    auto items = NewOwned<TStringList>();
    TOwned<TStandInFilterListItem> data = NewOwned<TStandInFilterListItem>();
    items->AddObject(u"Иванов"_S, data.get());
    // Not instant: checking items only sets the condition.
    F(1)->SetExpressionFromCheckedItems(items.get(), {true});
    EXPECT_EQ(F(1)->ExpressionStr(), u"='Иванов'"_S);
    EXPECT_EQ(G->Applies, 0);
    // InstantApply follows Local until it is set itself.
    s->SetLocal(true);
    EXPECT_TRUE(s->InstantApply());
    F(1)->SetExpressionFromCheckedItems(items.get(), {true});
    EXPECT_EQ(G->Applies, 1);
    s->SetInstantApply(false);
    EXPECT_FALSE(s->InstantApply());
    F(1)->SetExpressionFromCheckedItems(items.get(), {true});
    EXPECT_EQ(G->Applies, 1);

    // Showing the row lays the grid out; hiding it also ends the filter editing.
    s->SetVisible(true);
    EXPECT_EQ(G->Layouts, 1);
    EXPECT_EQ(G->EditingEnds, 0);
    s->SetVisible(false);
    EXPECT_EQ(G->Layouts, 2);
    EXPECT_EQ(G->EditingEnds, 1);

    // Assign copies Visible and Local only.
    auto other = NewOwned<TSTFilterRowSettingsVz>(nullptr);
    other->SetVisible(true);
    other->SetLocal(false);
    other->SetLocation(stflInTitleFilterVz);
    other->SetRowLines(3);
    s->Assign(other.get());
    EXPECT_TRUE(s->Visible());
    EXPECT_FALSE(s->Local());
    EXPECT_EQ(s->Location(), stflUnderTitleFilterVz);
    EXPECT_EQ(s->RowLines(), 0);
}

}  // namespace

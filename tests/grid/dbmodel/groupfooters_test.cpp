// Group footers: the aggregates and their display texts and the items following the grid's
// columns, over the stand-in grid without the GUI library.
#include "support/componentstream.h"
#include "support/groupstestgrid.h"

#include "grid/memtable/recordsviewvz.h"
#include "platform/rtl/sysutils.h"

#include <gtest/gtest.h>

using namespace groupstest;

namespace {

struct GroupFootersFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    TOwned<TTestGroupGrid> G = NewOwned<TTestGroupGrid>(nullptr);

    GroupFootersFixture() {
        FormatSettings.DecimalSeparator = u'.';
        T->FieldDefs()->Add(u"G"_S, ftString, 10);
        T->FieldDefs()->Add(u"V"_S, ftFloat);
        T->FieldDefs()->Add(u"T"_S, ftString, 10);
        T->CreateDataSet();
        for (const char16_t* F : {u"G", u"V", u"T"}) G->Columns->Add(T.get(), String::fromUtf16(F));
        G->Columns->Add(T.get(), String());  // a column without a field
        G->Bind(T.get());
        G->SetName(u"Grid1"_S);
    }
    void Add(const char16_t* Group, const Variant& V, const Variant& Text = Null()) {
        T->AppendRecord({Variant(String::fromUtf16(Group)), V, Text});
    }
    TGridDataGroupFooterColumnItemVz* Item(TGridDataGroupFooterVz* F, int Column) { return F->ColumnItems()->Items(Column); }
    TGroupDataTreeNodeVz* Group(int I) { return G->Tree()->Root()->Items(I); }
    // The text of footer Footer's item Column under group I (-1: the grand totals).
    String Text(int I, int Footer, int Column) {
        TGroupDataTreeNodeVz* N = I < 0 ? G->Tree()->Root() : Group(I);
        TGroupDataTreeNodeVz* F = N->FooterItems(Footer);
        return F->DataGroupFooter()->ColumnItems()->Items(Column)->ConvertToDisplayText(F->FooterValues(Column));
    }
};

TEST_F(GroupFootersFixture, AggregatesAndTheirTexts) {
    Add(u"a", 1.0, u"fig"_S);
    Add(u"a", Null(), u"pear"_S);
    Add(u"a", 2.0, u"apple"_S);
    Add(u"b", Null());
    Add(u"b", Null());
    Add(u"c", 1.0);
    Add(u"c", 2.0);
    Add(u"c", 4.0);
    const TGroupFooterValueTypeVz Types[] = {gfvSumVz, gfvAvgVz, gfvCountVz, gfvMaxVz, gfvMinVz, gfvNonVz};
    for (TGroupFooterValueTypeVz Type : Types) {
        TGridDataGroupFooterVz* F = G->Groups->Footers()->Add();
        Item(F, 1)->SetValueType(Type);
        const bool ForText = Type == gfvCountVz || Type == gfvMaxVz || Type == gfvMinVz;
        Item(F, 2)->SetValueType(ForText ? Type : Type == gfvNonVz ? gfvCustomVz : gfvNonVz);
        Item(F, 3)->SetValueType(gfvStaticTextVz);
        Item(F, 3)->SetText(u"ИТОГО:"_S);
    }
    G->Groups->GroupLevels()->Add()->SetColumn(G->Columns->Items(0));
    G->Groups->SetActive(true);
    struct Case {
        int Footer;
        const char16_t* A;
        const char16_t* B;
        const char16_t* C;
        const char16_t* All;
    } Cases[] = {
        {0, u"3", u"", u"7", u"10"},
        {1, u"1.5", u"", u"2.3333", u"2"},
        {2, u"2", u"0", u"3", u"5"},
        {3, u"2", u"", u"4", u"4"},
        {4, u"1", u"", u"1", u"1"},
        {5, u"", u"", u"", u""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Footer);
        EXPECT_EQ(Text(0, C.Footer, 1), String::fromUtf16(C.A));
        EXPECT_EQ(Text(1, C.Footer, 1), String::fromUtf16(C.B));
        EXPECT_EQ(Text(2, C.Footer, 1), String::fromUtf16(C.C));
        EXPECT_EQ(Text(-1, C.Footer, 1), String::fromUtf16(C.All));
        // The fixed text shows everywhere, also under a column without a field.
        EXPECT_EQ(Text(1, C.Footer, 3), u"ИТОГО:"_S);
        EXPECT_EQ(Text(-1, C.Footer, 3), u"ИТОГО:"_S);
    }
    // Texts by the Variant comparison; a count of texts; a custom value without a handler.
    EXPECT_EQ(Text(0, 3, 2), u"pear"_S);
    EXPECT_EQ(Text(0, 4, 2), u"apple"_S);
    EXPECT_EQ(Text(0, 2, 2), u"3"_S);
    EXPECT_EQ(Text(0, 5, 2), u"Custom"_S);
    // An explicit format of the item wins over the average's own.
    Item(G->Groups->Footers()->Items(1), 1)->SetDisplayFormat(u"0.0"_S);
    EXPECT_EQ(Text(2, 1, 1), u"2.3"_S);

    // The function's name: from the footers' default, unless the footer or item stores its own.
    G->Groups->FootersDefValues()->SetShowFunctionName(true);
    EXPECT_EQ(Text(0, 0, 1), u"Sum = 3"_S);
    EXPECT_EQ(Text(0, 1, 1), u"Avg = 1.5"_S);
    EXPECT_EQ(Text(1, 2, 1), u"Cnt = 0"_S);
    EXPECT_EQ(Text(0, 3, 1), u"Max = 2"_S);
    EXPECT_EQ(Text(0, 5, 2), u"Custom"_S);
    EXPECT_EQ(Text(0, 0, 3), u"ИТОГО:"_S);
    Item(G->Groups->Footers()->Items(0), 1)->SetShowFunctionName(false);
    EXPECT_EQ(Text(0, 0, 1), u"3"_S);
    G->Groups->Footers()->Items(4)->SetShowFunctionName(false);
    EXPECT_EQ(Text(0, 4, 1), u"1"_S);
    G->Groups->Footers()->Items(4)->SetShowFunctionNameStored(false);
    EXPECT_EQ(Text(0, 4, 1), u"Min = 1"_S);

    // A handler that processes the last step decides the value.
    G->OnFinalize = [](TGridDataGroupFooterColumnItemVz* I, Variant& V) {
        if (I->ValueType() != gfvAvgVz) return false;
        V = Variant(u"n/a"_S);
        return true;
    };
    Item(G->Groups->Footers()->Items(1), 1)->SetValueType(gfvSumVz);
    Item(G->Groups->Footers()->Items(1), 1)->SetValueType(gfvAvgVz);
    EXPECT_EQ(G->Tree()->Root()->FooterItems(1)->FooterValues(1).AsString(), u"n/a"_S);
}

TEST_F(GroupFootersFixture, LevelsWithFootersOfTheirOwn) {
    Add(u"a", 1.0);
    Add(u"b", 2.0);
    TGridDataGroupFooterVz* Shared = G->Groups->Footers()->Add();
    Item(Shared, 1)->SetValueType(gfvSumVz);
    TGridDataGroupLevelVz* L = G->Groups->GroupLevels()->Add();
    L->SetColumn(G->Columns->Items(0));
    G->Groups->SetActive(true);
    EXPECT_EQ(Group(0)->FooterItemCount(), 1);
    L->SetParentFooters(false);
    TGridDataGroupFooterVz* Own = L->Footers()->Add();
    Own->SetVisible(true);
    Item(Own, 1)->SetValueType(gfvCountVz);
    Own = L->Footers()->Add();
    EXPECT_EQ(L->VisibleFootersCount(), 2);
    EXPECT_EQ(L->Footers()->VisibleItemsCount(), 1);
    EXPECT_EQ(Group(1)->FooterItemCount(), 2);
    EXPECT_EQ(Group(1)->FooterItems(0)->DataGroupFooter(), L->Footers()->Items(0));
    EXPECT_EQ(Text(1, 0, 1), u"1"_S);
    // The grand totals keep the grouping object's footers.
    EXPECT_EQ(Text(-1, 0, 1), u"3"_S);
    // Only the footer marked visible is a row.
    EXPECT_EQ(DumpFlat(G->Tree()), "G:a G:b");
    L->ExpandNodes();
    EXPECT_EQ(DumpFlat(G->Tree()), "G:a r0 F G:b r1 F");
    EXPECT_EQ(Own->DisplayName(), u"Grid1.DataGrouping"_S);
    EXPECT_EQ(Shared->DisplayName(), u"Grid1.DataGrouping.Footers[0]"_S);
    EXPECT_EQ(Item(Shared, 1)->DisplayName(), u"Grid1.DataGrouping.Footers[0][V]"_S);
    EXPECT_EQ(L->DisplayName(), u"Grid1.DataGrouping['G']"_S);
}

TEST_F(GroupFootersFixture, ItemsFollowTheGridColumns) {
    Add(u"a", 1.0);
    TGridDataGroupFooterVz* F = G->Groups->Footers()->Add();
    ASSERT_EQ(F->ColumnItems()->Count(), 4);
    EXPECT_EQ(Item(F, 1)->FieldName(), u"V"_S);
    Item(F, 1)->SetValueType(gfvSumVz);
    TGridDataGroupLevelVz* L = G->Groups->GroupLevels()->Add();
    L->SetColumn(G->Columns->Items(0));
    L->SetParentFooters(false);
    TGridDataGroupFooterVz* Own = L->Footers()->Add();
    G->Groups->SetActive(true);
    G->Groups->ColumnsLoaded();
    EXPECT_FALSE(F->UpdateColumnItems(G->Columns.get()));

    // A column moved: its item moves with it; a new field name is taken.
    G->Columns->Items(1)->SetIndex(2);
    G->Groups->ColumnsChanged();
    EXPECT_EQ(Item(F, 2)->FieldName(), u"V"_S);
    EXPECT_EQ(Item(F, 2)->ValueType(), gfvSumVz);
    G->Columns->Items(2)->FieldName = u"T"_S;
    EXPECT_TRUE(F->UpdateColumnItems(G->Columns.get()));
    EXPECT_EQ(Item(F, 2)->FieldName(), u"T"_S);
    G->Columns->Items(2)->FieldName = u"V"_S;
    G->Groups->ColumnsChanged();

    // A removed column loses its item in the grouping object's footers, and the footer nodes
    // follow; the level's own footers are not aligned this way.
    G->Columns->Delete(2);
    G->Groups->ColumnsChanged();
    EXPECT_EQ(F->ColumnItems()->Count(), 3);
    EXPECT_EQ(F->ColumnItems()->ItemIndexByColumn(G->Columns->Items(1)), 1);
    EXPECT_EQ(Own->ColumnItems()->Count(), 4);
    EXPECT_EQ(Own->ColumnItems()->Items(1)->Column(), nullptr);  // it was the V column
    EXPECT_EQ(G->Tree()->Root()->FooterItems(0)->FooterValue().size(), 3u);
    // An item's value is found by its column's place in the grid.
    EXPECT_TRUE(VarIsEmpty(Item(F, 0)->AggrValue(G->Tree()->Root()->FooterItems(0))) ||
                VarIsNull(Item(F, 0)->AggrValue(G->Tree()->Root()->FooterItems(0))));

    // A layout saved with more items than the grid has columns binds the columns that exist.
    F->ColumnItems()->Add();
    F->ColumnItems()->Add();
    EXPECT_NO_THROW(G->Groups->ColumnsLoaded());
    EXPECT_EQ(Item(F, 2)->Column(), G->Columns->Items(2));
    EXPECT_EQ(Item(F, 4)->Column(), nullptr);
    G->Groups->ColumnsChanged();
    EXPECT_EQ(F->ColumnItems()->Count(), 3);
}

// Without the grid's look the models keep their colours, have no fonts and stream their colours
// as numbers; a font of their own is neither written nor asked for.
TEST_F(GroupFootersFixture, ColoursWithoutTheGridsLook) {
    TGridDataGroupsVz* A = G->Groups.get();
    TGridDataGroupLevelVz* L = A->GroupLevels()->Add();
    TGridDataGroupFooterVz* F = A->Footers()->Add();
    TGridDataGroupFooterColumnItemVz* I = Item(F, 1);
    const TColor Yellow = 0x00FFFF, Green = 0x008000;
    A->SetColor(Yellow);
    EXPECT_EQ(L->Color(), Yellow);
    EXPECT_EQ(I->Color(), Yellow);
    F->SetColor(Green);
    EXPECT_EQ(I->Color(), Green);
    EXPECT_FALSE(F->ParentColor());
    EXPECT_EQ(A->Font(), nullptr);
    EXPECT_EQ(I->Font(), nullptr);
    L->SetParentFont(false);
    I->SetParentFont(true);

    const sdelka::test::TStreamedComponent Stream = sdelka::test::StreamComponent(G.get());
    const QByteArray& Dfm = Stream.Text;
    EXPECT_TRUE(Dfm.contains("Color = 65535")) << Dfm.toStdString();
    EXPECT_FALSE(Dfm.contains("Font")) << Dfm.toStdString();

    auto Copy = NewOwned<TTestGroupGrid>(nullptr);
    Stream.ReadInto(Copy.get());
    EXPECT_EQ(Copy->Groups->Color(), Yellow);
    ASSERT_EQ(Copy->Groups->Footers()->Count(), 1);
    EXPECT_EQ(Copy->Groups->Footers()->Items(0)->Color(), Green);
    EXPECT_EQ(Copy->Groups->Footers()->Items(0)->ColumnItems()->Items(1)->Color(), Green);
}

}  // namespace

namespace {

// Footers summed over plain numbers give what stepping the values one record at a time gives:
// the same values of the same types (an integer sum that leaves the 32-bit range turns 64-bit and
// stays so, a real sum is rounded at every step, money stays money), for every aggregate, over
// groups with one record, with Nulls only and with many.
TEST(GroupFooterSums, PlainNumbersSumAsTheValuesStepByStep) {
    FormatSettings.DecimalSeparator = u'.';
    struct Kind {
        TFieldType Type;
        std::vector<Variant> Values;
        // The values put into the store as they stand, as a driver puts fetched amounts (a
        // field's writes go through a real number).
        bool Stored = false;
    };
    const Kind Kinds[] = {
        {ftInteger, {Variant(2000000000), Variant(2000000000), Variant(-2000000000), Variant(-2000000000), Variant(7)}},
        {ftLargeint, {Variant(1LL << 40), Variant(-3LL), Variant(5LL), Variant(9LL), Variant(1LL)}},
        {ftCurrency, {Variant(Currency(0.1)), Variant(Currency(12.3456)), Variant(Currency(-3)), Variant(Currency(1e9)), Variant(Currency(0))}},
        // Amounts whose real number holds every digit, and larger ones whose real number does not.
        {ftCurrency,
         {Variant(Currency::FromRaw((1LL << 49) - 1)), Variant(Currency::FromRaw(-(1LL << 49) + 3)),
          Variant(Currency::FromRaw(1000000000000007LL)), Variant(Currency::FromRaw(-900000000000000003LL)),
          Variant(Currency::FromRaw(123456789012345LL))},
         true},
        {ftFloat, {Variant(0.1), Variant(1e16), Variant(1.0), Variant(1.0), Variant(-0.0)}},
    };
    for (const Kind& K : Kinds) {
        SCOPED_TRACE(int(K.Type));
        auto T = NewOwned<TMemTableVz>(nullptr);
        T->FieldDefs()->Add(u"G"_S, ftString, 10);
        T->FieldDefs()->Add(u"V"_S, K.Type);
        T->CreateDataSet();
        // Group a: every value; b: one value; c: Nulls only.
        for (const Variant& V : K.Values) T->AppendRecord({Variant(u"a"_S), V});
        T->AppendRecord({Variant(u"a"_S), Null()});
        T->AppendRecord({Variant(u"b"_S), K.Values[1]});
        T->AppendRecord({Variant(u"c"_S), Null()});
        T->AppendRecord({Variant(u"c"_S), Null()});
        if (K.Stored)
            for (int Row = 0; Row < 7; ++Row)
                if (Row != 5) T->RecordsView()->GetRec(Row)->SetCurrencyValue(1, K.Values[Row < 5 ? Row : 1].AsCurrency());
        auto G = NewOwned<TTestGroupGrid>(nullptr);
        for (const char16_t* F : {u"G", u"V", u"V", u"V", u"V", u"V", u"V", u"V"}) G->Columns->Add(T.get(), String::fromUtf16(F));
        G->Bind(T.get());
        TGridDataGroupFooterVz* F = G->Groups->Footers()->Add();
        const TGroupFooterValueTypeVz Types[] = {gfvSumVz, gfvAvgVz, gfvCountVz, gfvMaxVz, gfvMinVz, gfvNonVz, gfvStaticTextVz};
        for (int I = 0; I < 7; ++I) F->ColumnItems()->Items(I + 1)->SetValueType(Types[I]);
        G->Groups->GroupLevels()->Add()->SetColumn(G->Columns->Items(0));
        G->Groups->SetActive(true);
        auto Values = [&G] {
            std::string S;
            std::vector<TGroupDataTreeNodeVz*> Nodes{G->Tree()->Root()};
            for (Integer I = 0; I < G->Tree()->Root()->Count(); ++I) Nodes.push_back(G->Tree()->Root()->Items(I));
            for (TGroupDataTreeNodeVz* N : Nodes)
                for (const Variant& V : N->FooterItems(0)->FooterValue())
                    S += std::to_string(VarType(V)) + ":" + VarToStr(V).toStdString() + " ";
            return S;
        };
        const std::string Typed = Values();
        G->AggregateEvents = true;  // the values stepped one record at a time
        G->Tree()->RecalculateFootersValues();
        EXPECT_EQ(Typed, Values());
    }
}

}  // namespace

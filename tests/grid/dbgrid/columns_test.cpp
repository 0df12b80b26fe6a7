// The data grid's columns without a window: the visible ends of the frozen, scrolling and pinned
// zones, the footers' value types, the typed in-cell buttons, the drop-down box's text filter and
// the value list kept for the filter's drop-down.
#include "grid/core/datalinkvz.h"
#include "windowlessgrid.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class ColumnsTest : public WindowlessGridTest {
protected:
    void SetUp() override {
        for (const char16_t* f : {u"A", u"B", u"C", u"D", u"E", u"F"}) T->FieldDefs()->Add(String::fromUtf16(f), ftString, 10);
        T->CreateDataSet();
        for (const char16_t* v : {u"x", u"y", u"x"})
            T->AppendRecord({Variant(String::fromUtf16(v)), Variant(u"b"_S), Variant(u"c"_S), Variant(u"d"_S),
                             Variant(u"e"_S), Variant(u"f"_S)});
        MakeGrid();
        G->Columns()->SetState(csCustomized);
    }
    TColumnVz* Col(int I) { return G->Columns()->Items(I); }
    static std::string Values(IMemTableDataFieldValueListVz* L) {
        std::string s;
        for (int i = 0; L && i < L->GetValues()->Count(); ++i) s += L->GetValues()->Strings(i).toStdString();
        return s;
    }
};

TEST_F(ColumnsTest, EachZoneKnowsItsFirstAndLastVisibleColumn) {
    G->SetFrozenCols(2);
    G->SetContraColCount(2);
    TDBGridColumnsVz* c = G->Columns();
    struct Case {
        std::vector<int> Hidden;
        TColumnVz *FirstFrozen, *LastFrozen, *FirstScroll, *LastScroll, *FirstContra, *LastContra;
    };
    for (const Case& k : {Case{{}, Col(0), Col(1), Col(2), Col(3), Col(4), Col(5)},
                          Case{{0, 2, 5}, Col(1), Col(1), Col(3), Col(3), Col(4), Col(4)},
                          Case{{0, 1, 4, 5}, nullptr, nullptr, Col(2), Col(3), nullptr, nullptr}}) {
        for (int i = 0; i < c->Count(); ++i)
            Col(i)->SetVisible(std::find(k.Hidden.begin(), k.Hidden.end(), i) == k.Hidden.end());
        EXPECT_EQ(c->FirstFrozenVisibleColumn(), k.FirstFrozen);
        EXPECT_EQ(c->LastFrozenVisibleColumn(), k.LastFrozen);
        EXPECT_EQ(c->FirstScrollVisibleColumn(), k.FirstScroll);
        EXPECT_EQ(c->LastScrollVisibleColumn(), k.LastScroll);
        EXPECT_EQ(c->FirstContraVisibleColumn(), k.FirstContra);
        EXPECT_EQ(c->LastContraVisibleColumn(), k.LastContra);
    }
    // A column that goes leaves no end behind, even before the next layout pass.
    for (int i = 0; i < c->Count(); ++i) Col(i)->SetVisible(true);
    c->BeginUpdate();
    Col(3)->Free();
    EXPECT_EQ(c->LastScrollVisibleColumn(), nullptr);
    c->EndUpdate();
    EXPECT_EQ(c->LastScrollVisibleColumn(), Col(2));
}

TEST_F(ColumnsTest, TheColumnOfAFieldIsFoundOrItsAbsenceRaises) {
    EXPECT_EQ(G->GetFieldColumns(u"c"_S), Col(2)) << "field names compare without case";
    EXPECT_EQ(G->FindFieldColumn(u"Z"_S), nullptr);
    EXPECT_THROW(G->GetFieldColumns(u"Z"_S), EInvalidGridOperationVz);
}

TEST_F(ColumnsTest, FooterValueTypesInUse) {
    EXPECT_FALSE(G->Columns()->ExistFooterValueType(fvtSum));
    Col(4)->Footer()->SetValueType(fvtSum);
    EXPECT_TRUE(G->Columns()->ExistFooterValueType(fvtSum));
    EXPECT_FALSE(G->Columns()->ExistFooterValueType(fvtCount));
    // Only the single footer counts, not a footer row's.
    Col(4)->Footers()->Add()->SetValueType(fvtCount);
    EXPECT_FALSE(G->Columns()->ExistFooterValueType(fvtCount));
}

TEST_F(ColumnsTest, CellButtonsAreTheGridsOwnClass) {
    TDBGridCellButtonVz* b = Col(0)->CellButtons()->Add();
    EXPECT_TRUE(b->InheritsFrom(TDBGridCellButtonVz::StaticClass()));
    EXPECT_EQ(Col(0)->CellButtons()->Items(0), b);
}

// The drop-down box's list filtering is the column's to replace.
struct TOpenColumn : TColumnVz {
    using TColumnVz::DropDownBoxApplyTextFilter;
};

TEST_F(ColumnsTest, AnAssignedEventFiltersTheDropDownListInsteadOfTheDefault) {
    auto apply = [&](TColumnVz* C, const String& Text) {
        (C->*(&TOpenColumn::DropDownBoxApplyTextFilter))(T, u"A"_S, lsftContainsVz, Text);
    };
    apply(Col(0), u"x"_S);
    EXPECT_TRUE(T->Filtered()) << "the default filters the list's data set";
    EXPECT_NE(T->Filter(), String());
    T->SetFiltered(false);
    T->SetFilter(String());

    String seen;
    TListSearchFilterTypeVz op = lsftBeginsWithVz;
    Col(0)->OnDropDownBoxApplyTextFilter = [&](TCustomDBGridVz* Grid, TColumnVz* Column, const String& Text,
                                               TListSearchFilterTypeVz Operation, const String& FieldName,
                                               TDataSet* DataSet) {
        EXPECT_EQ(Grid, G);
        EXPECT_EQ(Column, Col(0));
        EXPECT_EQ(FieldName, u"A"_S);
        EXPECT_EQ(DataSet, T);
        seen = Text;
        op = Operation;
    };
    apply(Col(0), u"y"_S);
    EXPECT_EQ(seen, u"y"_S);
    EXPECT_EQ(op, lsftContainsVz);
    EXPECT_FALSE(T->Filtered());
    EXPECT_EQ(T->Filter(), String());
}

TEST_F(ColumnsTest, TheFilterValueListIsKeptUntilTheLinkChanges) {
    IMemTableDataFieldValueListVz* list = Col(0)->GetCurrentFieldValueList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Values(list), "xy");
    EXPECT_EQ(Col(0)->GetCurrentFieldValueList(), list) << "made once";
    T->AppendRecord({Variant(u"z"_S), Variant(u"b"_S), Variant(u"c"_S), Variant(u"d"_S), Variant(u"e"_S),
                     Variant(u"f"_S)});
    EXPECT_EQ(Values(Col(0)->GetCurrentFieldValueList()), "xyz") << "the kept list follows its data";

    // Another table behind the grid: the list is of that table.
    auto* other = New<TMemTableVz>(Owner);
    other->FieldDefs()->Add(u"A"_S, ftString, 10);
    other->CreateDataSet();
    other->AppendRecord({Variant(u"q"_S)});
    Src->SetDataSet(other);
    EXPECT_EQ(Values(Col(0)->GetCurrentFieldValueList()), "q");
    // Freed with its table gone first, and with no table at all there is none.
    other->Free();
    EXPECT_EQ(Col(0)->GetCurrentFieldValueList(), nullptr);
}

}  // namespace

// A column of a grid whose columns follow the data set is made again by the layout its own change
// starts: binding it to another field, or to none, must not touch it once it has told the grid.
TEST_F(ColumnsTest, ADefaultColumnRetoldItsFieldIsRemadeSafely) {
    G->Columns()->SetState(csDefault);
    ASSERT_EQ(G->Columns()->State(), csDefault);
    ASSERT_GT(G->Columns()->Count(), 1);
    for (const char16_t* name : {u"B", u""}) {
        G->Columns()->Items(0)->SetFieldName(String::fromUtf16(name));
        ASSERT_GT(G->Columns()->Count(), 1);
        EXPECT_EQ(G->Columns()->State(), csDefault);
    }
}

// The data side of column footers: the sum definition a footer keeps in its grid's sum list and
// the texts of footer values, over a test table and a stand-in footer without any control.
#include "grid/dbmodel/footervaluesvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "platform/db/db.h"
#include "platform/testing/memdata.h"

#include <gtest/gtest.h>

namespace {

// A footer of a column over field "V" whose grid's sum list the test gives.
class TStandInFooter : public TColumnFooterDataVz {
    SDELKA_CLASS(TStandInFooter, TColumnFooterDataVz)
protected:
    explicit TStandInFooter(TCollection* Collection = nullptr) : TColumnFooterDataVz(Collection) {}
    ~TStandInFooter() override = default;

public:
    TDBSumListProducer* List = nullptr;
    int Changes = 0;

protected:
    String FooterColumnFieldName() override { return u"V"_S; }
    TDBSumListProducer* FooterSumList() override { return List; }
    void FooterColumnEnsureSums() override { EnsureSumValue(); }
    void NotifyColumn(bool) override { ++Changes; }
};

struct FooterModel : ::testing::Test {
    TOwned<TTestTableDataSet> D = NewOwned<TTestTableDataSet>(nullptr);
    TOwned<TDBSumListProducer> P = NewOwned<TDBSumListProducer>(nullptr);
    FooterModel() {
        D->FieldDefs()->Add(u"Id"_S, ftInteger);
        D->FieldDefs()->Add(u"V"_S, ftFloat);
        D->FieldDefs()->Add(u"Name"_S, ftString, 10);
        D->CreateDataSet();
        D->AppendRecord({Variant(1), Variant(1.5), u"a"_S});
        D->AppendRecord({Variant(2), Null(), u"b"_S});
        D->AppendRecord({Variant(3), Variant(4.25), u"c"_S});
        D->First();
        P->SetDataSet(D.get());
    }
    TOwned<TStandInFooter> Footer(TDBSumListProducer* List) {
        TOwned<TStandInFooter> f = NewOwned<TStandInFooter>(nullptr);
        f->List = List;
        return f;
    }
    int Sums() const { return P->SumCollection()->Count(); }
};

TEST_F(FooterModel, OneSumDefinitionFollowsTheValueType) {
    TOwned<TStandInFooter> f = Footer(P.get());
    f->SetValueType(fvtSum);
    ASSERT_EQ(Sums(), 1);
    TDBSum* s = f->DBSum();
    EXPECT_EQ(s->GroupOperation(), goSum);
    EXPECT_EQ(s->FieldName(), u"V"_S);  // the column's field when the footer names none
    EXPECT_EQ(f->SumValue().AsDouble(), 5.75);
    f->SetFieldName(u"Id"_S);
    EXPECT_EQ(f->DBSum(), s);
    EXPECT_EQ(s->FieldName(), u"Id"_S);
    EXPECT_EQ(f->SumValue().AsDouble(), 6.0);
    f->SetValueType(fvtCount);
    EXPECT_EQ(f->DBSum(), s);
    EXPECT_EQ(s->GroupOperation(), goCount);
    EXPECT_EQ(s->FieldName(), String());
    EXPECT_EQ(f->SumValue().AsDouble(), 3.0);
    // A footer that no longer sums gives its definition up.
    f->SetValueType(fvtStaticText);
    EXPECT_EQ(f->DBSum(), nullptr);
    EXPECT_EQ(Sums(), 0);
    EXPECT_TRUE(VarIsNull(f->SumValue()));
    EXPECT_GT(f->Changes, 0);

    // Without a sum list (its column in no grid) nothing is defined; a freed footer takes its
    // definition with it.
    TOwned<TStandInFooter> apart = Footer(nullptr);
    apart->SetValueType(fvtAvg);
    EXPECT_EQ(apart->DBSum(), nullptr);
    f->SetValueType(fvtAvg);
    EXPECT_EQ(Sums(), 1);
    f.reset();
    EXPECT_EQ(Sums(), 0);
}

// The sum list reads a field the dataset does not have: its error reaches the one who set the
// footer, and the footer and the sum list go on working once the name is mended.
TEST_F(FooterModel, SumOverAMissingFieldRaisesTheDatasetsError) {
    TOwned<TStandInFooter> f = Footer(P.get());
    f->SetFieldName(u"NoSuch"_S);
    EXPECT_THROW(f->SetValueType(fvtSum), EDatabaseError);
    f->SetFieldName(u"V"_S);
    EXPECT_EQ(f->SumValue().AsDouble(), 5.75);
    EXPECT_EQ(Sums(), 1);
}

TEST_F(FooterModel, ValueTexts) {
    const auto fieldText = [](TField* F, const String& Format) { return F->DisplayText() + u'|' + Format; };
    struct Case {
        TFooterValueType Type;
        const char16_t* FieldName;
        const char16_t* Format;
        const char16_t* Text;
    };
    const Case cases[] = {
        {fvtSum, u"", u"", u"5,75"},
        {fvtSum, u"", u"0.000", u"5,750"},
        {fvtSum, u"Id", u"", u"6"},
        {fvtAvg, u"Id", u"", u"2"},
        {fvtCount, u"", u"", u"3"},
        {fvtCount, u"", u"0 \"шт.\"", u"3 шт."},
        {fvtFieldValue, u"Name", u"@", u"a|@"},
        {fvtFieldValue, u"NoSuch", u"", u""},
        {fvtFieldValue, u"", u"", u""},
        {fvtStaticText, u"", u"", u"Итого"},
        {fvtNon, u"", u"", u""},
    };
    for (const Case& c : cases) {
        TOwned<TStandInFooter> f = Footer(P.get());
        f->SetValue(u"Итого"_S);
        f->SetFieldName(String::fromUtf16(c.FieldName));
        f->SetDisplayFormat(String::fromUtf16(c.Format));
        f->SetValueType(c.Type);
        EXPECT_EQ(FooterValueTextVz(f.get(), u"V"_S, D.get(), P.get(), fieldText).toStdString(),
                  String::fromUtf16(c.Text).toStdString())
            << int(c.Type) << ' ' << String::fromUtf16(c.FieldName).toStdString();
    }
    // Without a dataset or a sum list a total is 0 and a field value nothing.
    TOwned<TStandInFooter> f = Footer(P.get());
    f->SetValueType(fvtSum);
    EXPECT_EQ(FooterValueTextVz(f.get(), u"V"_S, nullptr, P.get(), fieldText), u"0"_S);
    EXPECT_EQ(FooterValueTextVz(f.get(), u"V"_S, D.get(), nullptr, fieldText), u"0"_S);
    f->SetValueType(fvtFieldValue);
    f->SetFieldName(u"Name"_S);
    EXPECT_EQ(FooterValueTextVz(f.get(), u"V"_S, nullptr, P.get(), fieldText), String());
}

}  // namespace

// The data side of column footers: the sum definition a footer keeps in its grid's sum list and
// the texts of footer values, over a test table and a stand-in footer without any control.
#include "grid/dbmodel/footervaluesvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "platform/db/db.h"
#include "platform/testing/memdata.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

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
    bool FooterColumnEnsureSums() override {
        EnsureSumValue();
        return true;
    }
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

namespace {

// Totals and averages over a column of each kind: in the money type while the values fit it, a
// float column's too; a float value that is no number shows as such (and leaves again when its
// record is mended or deleted), and a total beyond what the money type holds is still shown.
TEST(FooterSums, FloatColumnsKeepFloatsAndMoneyStaysExact) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* Name;
        TFieldType Type;
        std::vector<Variant> Values;
        const char16_t* Sum;
        const char16_t* Avg;
        // after the last record is given 2 (a null stays null when there is none to mend)
        const char16_t* SumMended;
        // after the last record is deleted
        const char16_t* SumDeleted;
    };
    const Case cases[] = {
        {"infinity", ftFloat, {Variant(1.5), Variant(inf)}, u"INF", u"INF", u"3,5", u"1,5"},
        {"minus infinity", ftFloat, {Variant(1.5), Variant(-inf)}, u"-INF", u"-INF", u"3,5", u"1,5"},
        {"both infinities", ftFloat, {Variant(inf), Variant(-inf)}, u"NAN", u"NAN", u"INF", u"INF"},
        {"not a number", ftFloat, {Variant(1.5), Variant(nan)}, u"NAN", u"NAN", u"3,5", u"1,5"},
        {"float values in the money type", ftFloat, {Variant(1.23456), Variant(0.00001)}, u"1,2346", u"0,6173", u"3,2346",
         u"1,2346"},
        {"float beyond money", ftFloat, {Variant(1e300), Variant(1e300)}, u"2E300", u"1E300", u"1E300", u"1E300"},
        {"money in its style", ftCurrency, {Variant(0.1), Variant(0.2)}, u"0,30 ₽", u"0,15 ₽", u"2,10 ₽", u"0,10 ₽"},
        {"money exact", ftBCD, {Variant(0.1), Variant(0.2)}, u"0,3", u"0,15", u"2,1", u"0,1"},
        {"money near the limit", ftBCD, {Variant(9e14), Variant(9e14)}, u"1,8E15", u"900000000000000", u"900000000000002",
         u"900000000000000"},
        {"whole numbers beyond money", ftLargeint, {Variant(Int64(5000000000000000)), Variant(Int64(5000000000000000))},
         u"1E16", u"5E15", u"5E15", u"5E15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwned<TTestTableDataSet> D = NewOwned<TTestTableDataSet>(nullptr);
        TOwned<TDBSumListProducer> P = NewOwned<TDBSumListProducer>(nullptr);
        D->FieldDefs()->Add(u"V"_S, c.Type);
        D->CreateDataSet();
        for (const Variant& v : c.Values) D->AppendRecord({v});
        P->SetDataSet(D.get());
        const auto footer = [&](TFooterValueType Type) {
            TOwned<TStandInFooter> f = NewOwned<TStandInFooter>(nullptr);
            f->List = P.get();
            f->SetValueType(Type);
            return f;
        };
        TOwned<TStandInFooter> sum = footer(fvtSum), avg = footer(fvtAvg);
        const auto text = [&](TStandInFooter* F) {
            return FooterValueTextVz(F, u"V"_S, D.get(), P.get(), [](TField*, const String&) { return String(); })
                .toStdString();
        };
        EXPECT_EQ(text(sum.get()), String::fromUtf16(c.Sum).toStdString());
        EXPECT_EQ(text(avg.get()), String::fromUtf16(c.Avg).toStdString());
        // a format of the footer's own applies to a float value as well
        sum->SetDisplayFormat(u"0.0"_S);
        EXPECT_FALSE(text(sum.get()).empty());
        sum->SetDisplayFormat(String());
        D->Last();
        D->Edit();
        D->FieldByName(u"V"_S)->SetAsFloat(2);
        D->Post();
        EXPECT_EQ(text(sum.get()), String::fromUtf16(c.SumMended).toStdString());
        D->Last();
        D->Delete();
        EXPECT_EQ(text(sum.get()), String::fromUtf16(c.SumDeleted).toStdString());
        P->RecalcAll();  // a count from scratch agrees with the corrections
        EXPECT_EQ(text(sum.get()), String::fromUtf16(c.SumDeleted).toStdString());
    }
}

}  // namespace

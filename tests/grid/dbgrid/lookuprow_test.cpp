// A lookup column's text for a row other than the current one, read in place through the reader the
// data grid installs: the in-memory table's rows are read without moving its cursor, the row is left
// when the reading raises, and a data set that cannot read in place leaves the value as it was.
#include "lookupcolumnfixture.h"

#include "platform/testing/memdata.h"

namespace {

using LookupRowFixture = LookupColumnFixture;

TEST_F(LookupRowFixture, EachRowAnswersItsOwnTextAndTheCursorStays) {
    ASSERT_TRUE(Bar->LookupParams()->LookupActive());
    T->Next();  // the cursor on the second row
    for (bool cache : {true, false}) {
        Bar->LookupParams()->SetLookupCache(cache);
        const String expected[] = {u"Резка"_S, u"Сварка"_S, u"Покраска"_S};
        for (int row = 0; row < 3; ++row) {
            Variant v(u"unchanged"_S);
            Bar->LookupParams()->GetLookupValueForRow(row, v);
            EXPECT_EQ(v.AsString(), expected[row]) << row << " cache " << cache;
        }
        // A row past the end reads an empty record: no text.
        Variant past(u"unchanged"_S);
        Bar->LookupParams()->GetLookupValueForRow(3, past);
        EXPECT_TRUE(VarIsNull(past) || VarIsEmpty(past)) << VarToStr(past).toStdString() << " cache " << cache;
        EXPECT_EQ(T->RecNo(), 2);
        EXPECT_EQ(T->FieldByName(u"C1"_S)->AsInteger(), 11);
        EXPECT_EQ(Bar->LookupParams()->GetLookupValue().AsString(), u"Сварка"_S);
    }
}

TEST_F(LookupRowFixture, AReadingThatRaisesLeavesTheRow) {
    T->Last();
    try {
        LookupInstantRowReader()(T, 0, [&] {
            EXPECT_EQ(T->FieldByName(u"C1"_S)->AsInteger(), 1);
            throw Exception(u"broken"_S);
        });
        FAIL() << "the reading's exception was swallowed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"broken"_S);
    }
    // The table reads its cursor row again, and reads in place as before.
    EXPECT_EQ(T->FieldByName(u"C1"_S)->AsInteger(), 21);
    Variant v;
    Bar->LookupParams()->GetLookupValueForRow(1, v);
    EXPECT_EQ(v.AsString(), u"Сварка"_S);
    EXPECT_EQ(Bar->LookupParams()->GetLookupValue().AsString(), u"Покраска"_S);
}

TEST_F(LookupRowFixture, ADataSetThatCannotReadInPlaceOrNoReaderLeavesTheValueAndAClosedOneHasNoText) {
    auto* plain = New<TTestTableDataSet>(Form);
    plain->FieldDefs()->Add(u"C1"_S, ftInteger);
    plain->CreateDataSet();
    for (int k : {1, 11, 21}) plain->AppendRecord({Variant(k)});
    plain->First();
    Src->SetDataSet(plain);
    ASSERT_TRUE(Bar->LookupParams()->LookupActive());
    Variant v(u"unchanged"_S);
    Bar->LookupParams()->GetLookupValueForRow(2, v);
    EXPECT_EQ(v.AsString(), u"unchanged"_S);
    EXPECT_EQ(Bar->LookupParams()->GetLookupValue().AsString(), u"Резка"_S);

    // A closed in-memory table has no rows to read: no text.
    Src->SetDataSet(T);
    T->Close();
    Bar->LookupParams()->GetLookupValueForRow(0, v);
    EXPECT_TRUE(VarIsNull(v) || VarIsEmpty(v)) << VarToStr(v).toStdString();

    T->Open();
    v = Variant(u"unchanged"_S);
    LookupInstantRowReader() = nullptr;
    Bar->LookupParams()->GetLookupValueForRow(2, v);
    EXPECT_EQ(v.AsString(), u"unchanged"_S);
}

}  // namespace

// Reading rows straight from the stored records: every value is the one the field's AsVariant gives
// on an instant read of the same row, for every field type, Null included, in a sorted and filtered
// view; where the table reads a field otherwise (a handler, a calculated field, an edit) the
// reader reads through the instant read and still agrees.
#include "grid/memtable/memtablevz.h"
#include "calcfield.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

struct TypeCase {
    const char16_t* Name;
    TFieldType Type;
    int Size;
    Variant A, B;  // two values of the type; every third row holds Null
    bool Direct;   // read from the records (else through an instant read)
    bool Typed;    // a value (not Null) reads without a Variant as well
};

std::vector<TypeCase> TypeCases() {
    Variant bytes = VarArrayCreate({0, 2}, varByte);
    for (int i = 0; i < 3; ++i) bytes.PutElement(i, Variant(static_cast<unsigned char>(250 + i)));
    return {
        {u"Small", ftSmallint, 0, Variant(static_cast<short>(-32768)), Variant(static_cast<short>(7)), true, true},
        {u"Int", ftInteger, 0, Variant(INT_MIN), Variant(12), true, true},
        {u"Word", ftWord, 0, Variant(65535), Variant(3), true, false},
        {u"Large", ftLargeint, 0, Variant(static_cast<long long>(LLONG_MIN)), Variant(static_cast<long long>(1) << 40), true, true},
        {u"Float", ftFloat, 0, Variant(-1.0e300), Variant(0.1), true, true},
        {u"Money", ftCurrency, 0, Variant(Currency::FromRaw(123456789)), Variant(Currency::FromRaw(-5)), true, true},
        {u"Bcd", ftBCD, 4, Variant(Currency::FromRaw(12345)), Variant(Currency::FromRaw(-1)), true, false},
        {u"Day", ftDate, 0, VarFromDateTime(TDateTime(45000.0)), VarFromDateTime(TDateTime(1.0)), true, true},
        {u"Moment", ftDateTime, 0, VarFromDateTime(TDateTime(45000.75)), VarFromDateTime(TDateTime(-3.5)), true, true},
        {u"Flag", ftBoolean, 0, Variant(true), Variant(false), true, false},
        {u"Text", ftString, 20, Variant("ansi"), Variant(""), true, true},
        {u"Wide", ftWideString, 20, Variant(QStringLiteral("широкий")), Variant("w"), true, true},
        {u"Stamp", ftTimeStamp, 0, VarSQLTimeStampCreate(TSQLTimeStamp{2024, 2, 29, 13, 5, 7, 120}),
         VarSQLTimeStampCreate(TSQLTimeStamp{1999, 12, 31, 23, 59, 59, 0}), false, false},
        {u"Fmt", ftFMTBcd, 4, VarFMTBcdCreate(12345.6789, 18, 4), VarFMTBcdCreate(-1.5, 18, 4), false, false},
        {u"Blob", ftBlob, 0, bytes, Variant("b"), false, false},
        {u"Memo", ftMemo, 0, Variant("заметка"), Variant("m"), false, false},
    };
}

// Equal values of one kind (arrays element by element).
void ExpectSame(const Variant& Got, const Variant& Want, const std::string& Where) {
    SCOPED_TRACE(Where);
    ASSERT_EQ(Got.VType(), Want.VType());
    if (VarIsArray(Want)) {
        ASSERT_EQ(VarArrayHighBound(Got, 1), VarArrayHighBound(Want, 1));
        for (int i = VarArrayLowBound(Want, 1); i <= VarArrayHighBound(Want, 1); ++i)
            EXPECT_TRUE(Got.GetElement(i) == Want.GetElement(i));
        return;
    }
    if (VarIsNull(Want)) return;
    EXPECT_TRUE(Got == Want) << VarToStr(Got).toStdString() << " vs " << VarToStr(Want).toStdString();
}

// The value a typed read describes.
Variant OfTyped(const TMTRowReaderVz::TTypedVz& T) {
    switch (T.Type) {
    case varNull: return Null();
    case varUString: return Variant(*T.Text);
    case varDouble: return Variant(T.RealValue());
    case varDate: return VarFromDateTime(TDateTime(T.Float));
    default: return VarAsType(Variant(static_cast<long long>(T.Int)), T.Type);
    }
}

struct RowReaderFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    std::vector<TypeCase> Cases = TypeCases();
    std::vector<TField*> Fields;

    RowReaderFixture() {
        T->FieldDefs()->Add(u"Key"_S, ftInteger);
        for (const TypeCase& c : Cases) T->FieldDefs()->Add(String::fromUtf16(c.Name), c.Type, c.Size);
        T->CreateDataSet();
        for (const TypeCase& c : Cases) Fields.push_back(T->FieldByName(String::fromUtf16(c.Name)));
        // Rows 0..8: values A and B in turns, every third row Null throughout.
        for (int r = 0; r < 9; ++r) {
            T->Append();
            T->FieldByName(u"Key"_S)->SetAsInteger(r);
            for (std::size_t i = 0; i < Cases.size(); ++i)
                if (r % 3 != 2) Fields[i]->SetAsVariant(r % 2 ? Cases[i].B : Cases[i].A);
            T->Post();
        }
        // The view's rows in another order than the store's, some left out.
        T->SetSortOrder(u"Key DESC"_S);
        T->SetFilter(u"Key <> 4"_S);
        T->SetFiltered(true);
    }

    // Each field of each row through the reader against the instant read of the row, as a
    // Variant and, where the field reads so, without one.
    void ExpectAgree(const TMTRowReaderVz& Reader, const char* When) {
        for (int r = 0; r < T->InstantReadRowCount(); ++r) {
            T->InstantReadEnter(r);
            std::vector<Variant> want;
            for (TField* f : Fields) want.push_back(f->AsVariant());
            T->InstantReadLeave();
            std::vector<TMTRowReaderVz::TTypedVz> row(Fields.size());
            Reader.TypedRow(r, row.data());
            for (std::size_t i = 0; i < Fields.size(); ++i) {
                const std::string where = std::string(When) + " row " + std::to_string(r) + " " + Fields[i]->FieldName().toStdString();
                ExpectSame(Reader.Value(r, int(i)), want[i], where);
                TMTRowReaderVz::TTypedVz typed;
                const bool isTyped = Reader.Typed(r, int(i), typed);
                if (Reader.Direct(int(i))) {
                    EXPECT_EQ(isTyped, VarIsNull(want[i]) || Cases[i].Typed) << where;
                } else {
                    EXPECT_FALSE(isTyped) << where;
                }
                if (isTyped) ExpectSame(OfTyped(typed), want[i], where + " typed");
                // A whole row reads each field as the field alone does.
                if (isTyped) ExpectSame(OfTyped(row[i]), want[i], where + " typed row");
                else EXPECT_EQ(row[i].Type, varEmpty) << where;
            }
        }
    }
};

TEST_F(RowReaderFixture, EveryFieldTypeReadsAsItsFieldOnAnInstantRead) {
    ASSERT_EQ(T->InstantReadRowCount(), 8);
    const TMTRowReaderVz Reader(T.get(), Fields);
    for (std::size_t i = 0; i < Cases.size(); ++i) EXPECT_EQ(Reader.Direct(int(i)), Cases[i].Direct) << Fields[i]->FieldName().toStdString();
    EXPECT_FALSE(Reader.Direct());
    ExpectAgree(Reader, "browsing");
    // No row there reads Null, as an instant read of it does.
    EXPECT_TRUE(VarIsNull(Reader.Value(8, 0)));
    EXPECT_TRUE(VarIsNull(Reader.Value(-1, 0)));
    TMTRowReaderVz::TTypedVz typed;
    typed.Type = varInteger;
    EXPECT_TRUE(Reader.Typed(8, 0, typed) && typed.Type == varNull);
    // The fields read directly only: no instant read.
    std::vector<TField*> direct;
    for (std::size_t i = 0; i < Cases.size(); ++i)
        if (Cases[i].Direct) direct.push_back(Fields[i]);
    EXPECT_TRUE(TMTRowReaderVz(T.get(), direct).Direct());
}

TEST_F(RowReaderFixture, WhatTheTableReadsOtherwiseGoesThroughAnInstantRead) {
    // A get-value handler has the last word on every field.
    T->OnGetFieldValue = [](TCustomMemTableVz*, TField* F, Variant& V) {
        if (F->FieldName() == u"Int"_S && !VarIsNull(V)) V = Variant(V.AsInteger() + 1);
    };
    {
        const TMTRowReaderVz Reader(T.get(), Fields);
        EXPECT_FALSE(Reader.Direct(1));
        ExpectAgree(Reader, "with a handler");
    }
    T->OnGetFieldValue = {};

    // While a record is edited, its row reads the edited values.
    T->First();
    T->Edit();
    T->FieldByName(u"Int"_S)->SetAsInteger(777);
    T->FieldByName(u"Text"_S)->SetAsString(u"edited"_S);
    {
        const TMTRowReaderVz Reader(T.get(), Fields);
        EXPECT_FALSE(Reader.Direct(1));
        EXPECT_EQ(Reader.Value(T->RecNo() - 1, 1).AsInteger(), 777);
        ExpectAgree(Reader, "editing");
    }
    T->Post();
    ExpectAgree(TMTRowReaderVz(T.get(), Fields), "after the post");

    // A field of another table is that table's own.
    auto other = NewOwned<TMemTableVz>(nullptr);
    other->FieldDefs()->Add(u"Int"_S, ftInteger);
    other->CreateDataSet();
    EXPECT_FALSE(TMTRowReaderVz(T.get(), {other->FieldByName(u"Int"_S)}).Direct());
}

TEST(RowReader, ACalculatedFieldMakesEveryFieldReadThroughAnInstantRead) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Price"_S, ftFloat);
    t->FieldDefs()->Add(u"Name"_S, ftString, 10);
    t->CreateDataSet();
    TFloatField* total = AddCalculatedFloatField(t.get(), u"Total"_S);
    t->OnCalcFields = [](TDataSet* d) {
        if (d->FieldByName(u"Price"_S)->AsFloat() > 2) d->FieldByName(u"Total"_S)->SetAsFloat(d->FieldByName(u"Price"_S)->AsFloat() * 10);
    };
    t->Open();
    t->AppendRecord({Variant(4.0), Variant("a")});
    t->AppendRecord({Variant(1.5), Variant("b")});
    const TMTRowReaderVz Reader(t.get(), {t->FieldByName(u"Price"_S), t->FieldByName(u"Name"_S), total});
    EXPECT_FALSE(Reader.Direct(0));
    EXPECT_FALSE(Reader.Direct(2));
    EXPECT_DOUBLE_EQ(Reader.Value(0, 2).AsDouble(), 40);
    // The second row's calculation leaves the total Null, whatever the row read before held.
    EXPECT_TRUE(VarIsNull(Reader.Value(1, 2)));
    EXPECT_EQ(Reader.Value(1, 1).AsString(), u"b"_S);
}

}  // namespace

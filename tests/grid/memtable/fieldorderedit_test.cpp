// A record being typed keeps each field's value with its field when the fields are put in another
// order meanwhile (a grid's column or bar moved): reading, posting, old values, calculated fields
// and cached updates see the values the user typed, in the fields they were typed into.
#include "grid/memtable/memtablevz.h"
#include "calcfield.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Move {
    const char* Field;
    int To;
};

// A table of (Id integer, Name string, Price float) holding one record (1, "a", 1.5).
struct FieldOrderEditFixture : ::testing::TestWithParam<Move> {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);

    FieldOrderEditFixture() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Price"_S, ftFloat);
    }
    void Open() {
        if (!T->Active()) T->CreateDataSet();
        T->AppendRecord({Variant(1), Variant(u"a"_S), Variant(1.5)});
        T->First();
    }
    TField* F(const char* Name) { return T->FieldByName(String::fromLatin1(Name)); }
    void Type(int Id, const String& Name, double Price) {
        F("Id")->SetAsInteger(Id);
        F("Name")->SetAsString(Name);
        F("Price")->SetAsFloat(Price);
    }
    void ExpectRecord(int Id, const String& Name, double Price) {
        EXPECT_EQ(F("Id")->AsInteger(), Id);
        EXPECT_EQ(F("Name")->AsString(), Name);
        EXPECT_DOUBLE_EQ(F("Price")->AsFloat(), Price);
    }
    void MoveField() { F(GetParam().Field)->SetIndex(GetParam().To); }
};

TEST_P(FieldOrderEditFixture, EditedValuesFollowTheirFields) {
    Open();
    T->Edit();
    Type(7, u"seven"_S, 2.5);
    MoveField();
    ExpectRecord(7, u"seven"_S, 2.5);
    // The old values are the stored record's, by field too.
    EXPECT_EQ(F("Id")->OldValue().AsInteger(), 1);
    EXPECT_EQ(F("Name")->OldValue().AsString(), u"a"_S);
    EXPECT_DOUBLE_EQ(F("Price")->OldValue().AsDouble(), 1.5);
    T->Post();
    ExpectRecord(7, u"seven"_S, 2.5);
    EXPECT_EQ(T->RecordCount(), 1);
}

TEST_P(FieldOrderEditFixture, InsertedValuesFollowTheirFields) {
    Open();
    T->Append();
    Type(8, u"eight"_S, 3.25);
    MoveField();
    ExpectRecord(8, u"eight"_S, 3.25);
    T->Post();
    ExpectRecord(8, u"eight"_S, 3.25);
    T->First();
    ExpectRecord(1, u"a"_S, 1.5);
    EXPECT_EQ(T->RecordCount(), 2);
}

TEST_P(FieldOrderEditFixture, CancelledEditLeavesTheRecord) {
    Open();
    T->Edit();
    Type(9, u"nine"_S, 4.0);
    MoveField();
    T->Cancel();
    ExpectRecord(1, u"a"_S, 1.5);
}

TEST_P(FieldOrderEditFixture, CachedChangeKeepsTheTypedAndTheOldValues) {
    Open();
    T->SetCachedUpdates(true);
    T->Edit();
    Type(7, u"seven"_S, 2.5);
    MoveField();
    T->Post();
    EXPECT_EQ(T->UpdateStatus(), usModified);
    EXPECT_EQ(F("Name")->OldValue().AsString(), u"a"_S);
    EXPECT_DOUBLE_EQ(F("Price")->OldValue().AsDouble(), 1.5);
    ExpectRecord(7, u"seven"_S, 2.5);
    T->CancelUpdates();
    ExpectRecord(1, u"a"_S, 1.5);
}

// A calculated field's value in the buffer of the record being typed stays its own.
TEST_P(FieldOrderEditFixture, CalculatedValueFollowsItsField) {
    TFloatField* twice = AddCalculatedFloatField(T.get(), u"Twice"_S);
    T->OnCalcFields = [this](TDataSet*) {
        T->FieldByName(u"Twice"_S)->SetAsFloat(T->FieldByName(u"Price"_S)->AsFloat() * 2);
    };
    Open();
    T->Edit();
    Type(7, u"seven"_S, 2.5);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 5.0);
    MoveField();
    twice->SetIndex(0);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 5.0);
    ExpectRecord(7, u"seven"_S, 2.5);
    T->Post();
    ExpectRecord(7, u"seven"_S, 2.5);
    EXPECT_DOUBLE_EQ(twice->AsFloat(), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Moves, FieldOrderEditFixture,
                         ::testing::Values(Move{"Price", 0}, Move{"Id", 2}, Move{"Name", 0}, Move{"Name", 2}),
                         [](const ::testing::TestParamInfo<Move>& I) {
                             return std::string(I.param.Field) + "To" + std::to_string(I.param.To);
                         });

}  // namespace

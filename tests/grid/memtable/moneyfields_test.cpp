// The fields an in-memory table makes from its definitions keep what their type says about money.
#include "grid/memtable/memtabledatavz.h"
#include "grid/memtable/memtablevz.h"

#include <gtest/gtest.h>

namespace {

// The fields a table makes from its definitions keep what their type says about money: a money-type
// field shows money, a real-number field does not unless the table's field says it does.
TEST(MemTableFieldsMoney, AMoneyTypeFieldIsMoneyAndARealOneOnlyWhenMarked) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Sum"_S, ftCurrency);
    t->FieldDefs()->Add(u"Rate"_S, ftFloat);
    t->FieldDefs()->Add(u"Pay"_S, ftFloat);
    t->CreateDataSet();
    auto money = [&](const char16_t* Name) {
        auto* f = dynamic_cast<TFloatField*>(t->FieldByName(String::fromUtf16(Name)));
        return f && f->Currency();
    };
    EXPECT_TRUE(money(u"Sum"));
    EXPECT_FALSE(money(u"Rate"));
    EXPECT_FALSE(money(u"Pay"));
    // Marked in the table's own field, a real-number field is money once the fields are made again.
    t->Close();
    static_cast<TMTNumericDataFieldVz*>(t->MemTableData()->DataStruct()->FieldByName(u"Pay"_S))->Setcurrency(true);
    t->Open();
    EXPECT_TRUE(money(u"Sum"));
    EXPECT_FALSE(money(u"Rate"));
    EXPECT_TRUE(money(u"Pay"));
}

}  // namespace

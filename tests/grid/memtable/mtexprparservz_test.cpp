#include "grid/memtable/mtexprparservz.h"

#include "grid/memtable/memtablevz.h"
#include "grid/memtable/recordsviewvz.h"
#include "platform/db/fields.h"
#include "platform/rtl/dateutils.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// (Id integer, Name string, Price float, D date-time, Flag boolean) with five records.
struct ExprFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    TDateTime Stamp = EncodeDateTime(2024, 5, 1, 10, 20, 30, 250);

    ExprFixture() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Price"_S, ftFloat);
        T->FieldDefs()->Add(u"D"_S, ftDateTime);
        T->FieldDefs()->Add(u"Flag"_S, ftBoolean);
        T->CreateDataSet();
        T->AppendRecord({1, u"ABC"_S, 2.0, VarFromDateTime(Stamp), true});
        T->AppendRecord({2, u"abc"_S, 4.0, VarFromDateTime(Stamp + 1), false});
        T->AppendRecord({3, u"ABBC"_S, Null(), Null(), Null()});
        T->AppendRecord({4, u"  x  "_S, 6.0, VarFromDateTime(EncodeDate(2023, 2, 3)), true});
        T->AppendRecord({5, u"Ёлка"_S, Null(), Null(), false});
    }
    std::vector<int> Ids() {
        std::vector<int> r;
        T->First();
        while (!T->Eof()) {
            r.push_back(T->FieldByName(u"Id"_S)->AsInteger());
            T->Next();
        }
        return r;
    }
    std::vector<int> Filtered(const String& Text, TFilterOptions Options = {}) {
        T->SetFilterOptions(Options);
        T->SetFilter(Text);
        T->SetFiltered(true);
        std::vector<int> r = Ids();
        T->SetFiltered(false);
        return r;
    }
    TMemoryRecordVz* Rec(int Index) { return T->MemTableData()->RecordsList()->Rec(Index); }
};

TEST_F(ExprFixture, FilterTexts) {
    struct Case {
        const char16_t* Text;
        TFilterOptions Options;
        std::vector<int> Expected;
    } cases[] = {
        {u"Name = 'abc'", {}, {2}},
        {u"Name = 'abc'", {foCaseInsensitive}, {1, 2}},
        {u"Name LIKE 'A%'", {}, {1, 3}},
        {u"Name LIKE 'A_C'", {}, {1}},
        {u"Name LIKE 'x%ab%b%'", {}, {}},
        // "_" stands for one character beside "%" too, as the server's LIKE reads it: a filter
        // keeps the same rows over the table as the same condition over a query.
        {u"Name LIKE 'ABC_%'", {}, {}},
        {u"Name LIKE 'ABC%_'", {}, {}},
        {u"Name LIKE 'AB_%'", {}, {1, 3}},
        {u"Name LIKE '%_C'", {}, {1, 3}},
        {u"Name LIKE '_%'", {}, {1, 2, 3, 4, 5}},
        {u"Name = 'AB*'", {}, {1, 3}},
        {u"Name = 'AB*'", {foNoPartialCompare}, {}},
        {u"Price > 3 AND Id < 5", {}, {2, 4}},
        {u"Id IN (1, 4, 9)", {}, {1, 4}},
        {u"NOT (Id IN (1, 4))", {}, {2, 3, 5}},
        {u"Price IS NULL", {}, {3, 5}},
        {u"Price + 1 = 3", {}, {1}},
        {u"Name + '!' = 'abc!'", {}, {2}},
        // Each call has its own arguments: nested calls stand anywhere.
        {u"UPPER(TRIM(Name)) = 'X'", {}, {4}},
        {u"SUBSTRING(Name, 1, MONTH(D) - 3) = 'AB'", {}, {1}},
        {u"TRIM(Name, 'A') = 'BC'", {}, {1}},
        {u"YEAR(D) = 2023", {}, {4}},
        // A Boolean field alone: a Null value rejects the record, no error.
        {u"Flag", {}, {1, 4}},
        {u"NOT Flag", {}, {2, 5}},
        {u"Name = 'ёлка'", {foCaseInsensitive}, {5}},
    };
    for (const Case& c : cases) EXPECT_EQ(Filtered(String::fromUtf16(c.Text), c.Options), c.Expected) << String::fromUtf16(c.Text).toStdString();
}

TEST_F(ExprFixture, DateEqualityAndInequalityIgnoreMilliseconds) {
    // The stored value has 250 ms; the constant has none: = holds and <> does not.
    const String when = DateTimeToStr(EncodeDateTime(2024, 5, 1, 10, 20, 30, 0));
    EXPECT_EQ(Filtered("D = '" + when + "'"), (std::vector<int>{1}));
    // Null differs from every value and sorts first.
    EXPECT_EQ(Filtered("D <> '" + when + "'"), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(Filtered("D > '" + when + "'"), (std::vector<int>{1, 2}));  // ordering keeps the milliseconds
}

TEST_F(ExprFixture, EvaluationErrors) {
    auto p = NewOwned<TDataSetExprParserVz>(T.get(), dsptFilterVz);
    EXPECT_FALSE(p->HasData());
    EXPECT_FALSE(p->IsCurRecordInFilter(Rec(0)));
    struct Case {
        const char* Text;
        const char* Message;
    } cases[] = {
        {"TRIM() = ''", "Incorrect number of arguments in function <TRIM>"},
        {"SUBSTRING(Name) = ''", "Incorrect number of arguments in function <SUBSTRING>"},
        {"UPPER(Name, Name) = ''", "Incorrect number of arguments in function <UPPER>"},
    };
    for (const Case& c : cases) {
        p->ParseExpression(String(c.Text));
        try {
            p->IsCurRecordInFilter(Rec(0));
            ADD_FAILURE() << c.Text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), String(c.Message));
        }
    }
    // Parser errors come from the parser; aggregate functions are no filter functions.
    EXPECT_THROW(p->ParseExpression(u"SUM(Price) > 1"_S), EDatabaseError);
    EXPECT_THROW(p->ParseExpression(u"Id = "_S), EDatabaseError);
    // A text that is no Boolean word is a conversion error.
    p->ParseExpression(u"Name"_S);
    EXPECT_THROW(p->IsCurRecordInFilter(Rec(0)), Exception);
}

// The filter's compiled form answers as the general evaluation does, record by record: the same
// value, the same Null rules (a Null comparison is a value, a Null under NOT or AND stays Null),
// the same errors.
TEST(CompiledFilter, AgreesWithTheGeneralEvaluation) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
    t->FieldDefs()->Add(u"Amount"_S, ftFloat);
    t->FieldDefs()->Add(u"D"_S, ftDateTime);
    t->FieldDefs()->Add(u"Flag"_S, ftBoolean);
    t->FieldDefs()->Add(u"Price"_S, ftBCD, 4);
    t->FieldDefs()->Add(u"Big"_S, ftLargeint);
    t->CreateDataSet();
    const TDateTime stamp = EncodeDateTime(2024, 5, 1, 10, 20, 30, 250);
    const long long big = (1LL << 53) + 1;  // not a double
    t->AppendRecord({1, u"ABC"_S, 2.0, VarFromDateTime(stamp), true, Currency(2.5), big});
    t->AppendRecord({2, u"abc"_S, 4.5, VarFromDateTime(EncodeDate(2024, 5, 2)), false, Currency(-1), big - 1});
    t->AppendRecord({3, u""_S, Null(), Null(), Null(), Null(), Null()});
    t->AppendRecord({4, Null(), -3.0, VarFromDateTime(EncodeDate(2023, 2, 3)), true, Currency(3), 0});
    t->AppendRecord({5, u"Ёлка"_S, 10.0, VarFromDateTime(EncodeDate(2024, 5, 1)), false, Currency(10), -5});
    t->AppendRecord({6, u"ёлка-2"_S, 7.25, VarFromDateTime(stamp + 0.5), true, Currency(7.25), 7});
    TRecordsListVz* list = t->MemTableData()->RecordsList();

    const String day = DateTimeToStr(EncodeDateTime(2024, 5, 1, 10, 20, 30, 0));
    const String texts[] = {
        u"Id = 2"_S, u"Id <> 2"_S, u"Id > 2"_S, u"Id >= 2"_S, u"Id < 4"_S, u"Id <= 4"_S, u"2 < Id"_S,
        u"Amount > 2"_S, u"Amount = 4.5"_S, u"Amount < Id"_S, u"Amount <> -3"_S, u"Amount >= 10"_S,
        u"Big = 9007199254740993"_S, u"Big > 9007199254740992"_S, u"Big < 0"_S, u"Big >= Id"_S,
        u"Price = 2.5"_S, u"Price > 2"_S, u"Price < Amount"_S, u"Price = 3"_S,
        "D = '" + day + "'", "D <> '" + day + "'", "D > '" + day + "'", u"D < '01.05.2024'"_S, u"D >= '02.05.2024'"_S,
        u"Flag"_S, u"NOT Flag"_S, u"Flag = True"_S, u"Flag <> False"_S,
        u"Name = 'abc'"_S, u"Name <> 'abc'"_S, u"Name > 'abc'"_S, u"Name < 'ёлка'"_S, u"Name = ''"_S,
        u"Name = 'AB*'"_S, u"Name <> 'ab*'"_S, u"Name = '*'"_S, u"Name LIKE '%b%'"_S, u"Name LIKE 'ё%'"_S,
        u"Name IS NULL"_S, u"Name IS NOT NULL"_S, u"Amount IS NULL"_S, u"Price IS NOT NULL"_S, u"D IS NULL"_S,
        u"Id IN (1, 3, 5)"_S, u"Name IN ('abc', 'Ёлка')"_S, u"Amount IN (2, 10)"_S,
        u"Big IN (9007199254740993, 7)"_S, u"NOT (Amount IN (-5, 7))"_S, u"Amount IN (2, 4.5)"_S,
        u"Amount > 3 AND Flag"_S, u"NOT (Amount > 3 AND Flag)"_S, u"Amount > 3 OR Flag"_S, u"NOT (Amount > 3 OR Flag)"_S,
        u"NOT (Flag AND Id > 0) OR Name IS NULL"_S, u"Id > 1 AND (Name = 'abc' OR Amount < 0)"_S,
        u"UPPER(Name) = 'ABC' OR Id = 1"_S, u"Id + 1 = 3 AND Flag"_S, u"NOT (Name LIKE '%a%')"_S,
        u"Name"_S, u"Flag AND Name"_S,
        // A constant on the left of a stored number.
        u"4.5 = Amount"_S, u"3 > Amount"_S, u"-3 <> Amount"_S, u"9007199254740992 < Big"_S, u"2.5 >= Id"_S,
        u"0 <= Big AND 10 > Amount"_S,
    };
    for (TFilterOptions options : {TFilterOptions(), TFilterOptions{foCaseInsensitive}}) {
        t->SetFilterOptions(options);
        for (const String& text : texts) {
            auto compiled = NewOwned<TDataSetExprParserVz>(t.get(), dsptFilterVz);
            auto general = NewOwned<TDataSetExprParserVz>(t.get(), dsptFilterVz);
            compiled->ParseExpression(text);
            general->ParseExpression(text);
            for (int i = 0; i < list->Count(); ++i) {
                auto answer = [](const std::function<bool()>& Fn) -> std::string {
                    try {
                        return Fn() ? "true" : "false";
                    } catch (const Exception& e) {
                        return "error: " + e.Message().toStdString();
                    }
                };
                TMemoryRecordVz* rec = list->Rec(i);
                const std::string want = answer([&] {
                    const Variant v = general->Evaluate(rec);
                    return !VarIsNull(v) && !VarIsEmpty(v) && v.AsBoolean();
                });
                EXPECT_EQ(answer([&] { return compiled->IsCurRecordInFilter(rec); }), want)
                    << text.toStdString() << " on record " << i + 1 << (options.Empty() ? "" : " ignoring case");
            }
            // Many records at once: the same answers, and a record whose test raises is named.
            std::vector<TMemoryRecordVz*> recs;
            for (int i = 0; i < list->Count(); ++i) recs.push_back(list->Rec(i));
            std::vector<unsigned char> passes(recs.size(), 9);
            auto batch = NewOwned<TDataSetExprParserVz>(t.get(), dsptFilterVz);
            batch->ParseExpression(text);
            for (int at = 0; at < static_cast<int>(recs.size());) {
                std::string got;
                const int from = at;
                try {
                    batch->FilterRecords(recs.data(), static_cast<int>(recs.size()), passes.data(), at);
                } catch (const Exception& e) {
                    got = "error: " + e.Message().toStdString();
                }
                for (int i = from; i < at; ++i) {
                    const Variant v = general->Evaluate(recs[static_cast<size_t>(i)]);
                    EXPECT_EQ(passes[static_cast<size_t>(i)], !VarIsNull(v) && !VarIsEmpty(v) && v.AsBoolean() ? 1 : 0)
                        << text.toStdString() << " on record " << i + 1 << " at once";
                }
                if (!got.empty()) {
                    EXPECT_ANY_THROW({
                        const Variant v = general->Evaluate(recs[static_cast<size_t>(at)]);
                        if (!VarIsNull(v) && !VarIsEmpty(v)) v.AsBoolean();
                    }) << text.toStdString() << " " << got;
                    ++at;
                }
            }
        }
    }
    // A few answers pinned, so that both paths cannot be wrong together.
    auto ids = [&](const String& Text) {
        t->SetFilter(Text);
        t->SetFiltered(true);
        std::vector<int> r;
        for (t->First(); !t->Eof(); t->Next()) r.push_back(t->FieldByName(u"Id"_S)->AsInteger());
        t->SetFiltered(false);
        return r;
    };
    t->SetFilterOptions({});
    EXPECT_EQ(ids(u"Big > 9007199254740992"_S), (std::vector<int>{1}));
    EXPECT_EQ(ids(u"NOT (Amount > 3 AND Flag)"_S), (std::vector<int>{1, 2, 4, 5}));  // 3: Null stays Null
    EXPECT_EQ(ids(u"Amount <> -3"_S), (std::vector<int>{1, 2, 3, 5, 6}));             // Null differs from -3
    EXPECT_EQ(ids("D = '" + day + "'"), (std::vector<int>{1}));
    EXPECT_EQ(ids(u"Price > 2"_S), (std::vector<int>{1, 4, 5, 6}));
}

// A long IN list of constants is looked up instead of walked: each record's answer is still the
// one its elements give one by one (a list of one element is walked), over texts told apart by
// case and accents, numbers of both kinds, date-times with milliseconds, Null in the list, and
// values of another family than the list's (a currency, a text against numbers).
TEST(CompiledFilter, LongInListsAnswerAsTheirElementsOneByOne) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
    t->FieldDefs()->Add(u"Amount"_S, ftFloat);
    t->FieldDefs()->Add(u"D"_S, ftDateTime);
    t->FieldDefs()->Add(u"Price"_S, ftBCD, 4);
    t->FieldDefs()->Add(u"Big"_S, ftLargeint);
    t->CreateDataSet();
    const TDateTime stamp = EncodeDateTime(2024, 5, 1, 10, 20, 30, 250);
    const long long big = (1LL << 53) + 1;
    t->AppendRecord({1, u"ABC"_S, 2.0, VarFromDateTime(stamp), Currency(2.5), big});
    t->AppendRecord({2, u"abc"_S, 4.5, VarFromDateTime(EncodeDate(2024, 5, 2)), Currency(-1), big - 1});
    t->AppendRecord({3, u""_S, Null(), Null(), Null(), Null()});
    t->AppendRecord({4, Null(), -3.0, VarFromDateTime(EncodeDate(2023, 2, 3)), Currency(3), 0});
    t->AppendRecord({5, u"Ёлка"_S, 10.0, VarFromDateTime(EncodeDate(2024, 5, 1)), Currency(10), -5});
    t->AppendRecord({6, u"елка"_S, 7.25, VarFromDateTime(stamp + 0.5), Currency(7.25), 7});
    t->AppendRecord({7, u"12"_S, 12.0, Null(), Currency(12), 12});
    TRecordsListVz* list = t->MemTableData()->RecordsList();

    const String at = DateTimeToStr(EncodeDateTime(2024, 5, 1, 10, 20, 30, 0));
    enum Kind { Texts, Numbers, Dates };
    struct Case {
        String Field;
        std::vector<String> Items;  // as written in the list
        Kind Fill;                  // what the list is filled up with
    } cases[] = {
        {u"Name"_S, {u"'abc'"_S, u"'ЁЛКА'"_S, u"''"_S, u"'abc '"_S}, Texts},
        {u"Name"_S, {u"'ёлка'"_S, u"NULL"_S, u"'AbC'"_S}, Texts},
        {u"Name"_S, {u"12"_S, u"5"_S}, Numbers},  // texts against numbers: compared as texts
        {u"Amount"_S, {u"2"_S, u"4.5"_S, u"-3"_S, u"NULL"_S}, Numbers},
        {u"Id"_S, {u"1.0"_S, u"3"_S, u"6.5"_S, u"7"_S}, Numbers},
        {u"Big"_S, {u"9007199254740992.0"_S, u"9007199254740992"_S, u"-5"_S}, Numbers},
        {u"D"_S, {"'" + at + "'", u"'01.05.2024'"_S, u"NULL"_S}, Dates},
        {u"Price"_S, {u"2.5"_S, u"3"_S, u"12"_S}, Numbers},  // currency values: walked
    };
    auto filler = [](Kind K, int I) -> String {
        switch (K) {
        case Texts: return QStringLiteral("'f%1'").arg(I);
        case Numbers: return QStringLiteral("%1.5").arg(1000 + I);
        default: return QStringLiteral("'%1.01.2001'").arg(10 + I);
        }
    };
    for (TFilterOptions options : {TFilterOptions(), TFilterOptions{foCaseInsensitive}}) {
        t->SetFilterOptions(options);
        for (const Case& c : cases) {
            String items;
            for (const String& i : c.Items) items += (items.isEmpty() ? "" : ", ") + i;
            // Fillers of the list's own kind, so that the list is long enough to be looked up.
            for (int i = 0; i < 8; ++i) items += ", " + filler(c.Fill, i);
            const String text = c.Field + " IN (" + items + ")";
            auto compiled = NewOwned<TDataSetExprParserVz>(t.get(), dsptFilterVz);
            auto general = NewOwned<TDataSetExprParserVz>(t.get(), dsptFilterVz);
            compiled->ParseExpression(text);
            general->ParseExpression(text);
            std::vector<TOwned<TDataSetExprParserVz>> ones;
            for (const String& i : c.Items) {
                ones.push_back(NewOwned<TDataSetExprParserVz>(t.get(), dsptFilterVz));
                ones.back()->ParseExpression(c.Field + " IN (" + i + ")");
            }
            std::vector<TMemoryRecordVz*> recs;
            for (int i = 0; i < list->Count(); ++i) recs.push_back(list->Rec(i));
            std::vector<unsigned char> passes(recs.size(), 9);
            int from = 0;
            compiled->FilterRecords(recs.data(), static_cast<int>(recs.size()), passes.data(), from);
            for (size_t r = 0; r < recs.size(); ++r) {
                bool want = false;
                for (auto& one : ones) {
                    const Variant v = one->Evaluate(recs[r]);
                    want = want || (!VarIsNull(v) && v.AsBoolean());
                }
                const std::string where =
                    text.toStdString() + " on record " + std::to_string(r + 1) + (options.Empty() ? "" : " ignoring case");
                EXPECT_EQ(compiled->IsCurRecordInFilter(recs[r]), want) << where;
                EXPECT_EQ(passes[r], want ? 1 : 0) << where << " at once";
                const Variant g = general->Evaluate(recs[r]);
                EXPECT_EQ(!VarIsNull(g) && g.AsBoolean(), want) << where << " by the general evaluation";
            }
        }
    }
    // A few answers pinned, so that the lookup and the walk cannot be wrong together.
    auto ids = [&](const String& Text, TFilterOptions Options) {
        t->SetFilterOptions(Options);
        t->SetFilter(Text);
        t->SetFiltered(true);
        std::vector<int> r;
        for (t->First(); !t->Eof(); t->Next()) r.push_back(t->FieldByName(u"Id"_S)->AsInteger());
        t->SetFiltered(false);
        return r;
    };
    const String names = u"Name IN ('abc', 'ЁЛКА', NULL, 'f1', 'f2', 'f3', 'f4', 'f5', 'f6')"_S;
    EXPECT_EQ(ids(names, {}), (std::vector<int>{2, 4}));
    EXPECT_EQ(ids(names, {foCaseInsensitive}), (std::vector<int>{1, 2, 4, 5}));
    EXPECT_EQ(ids("D IN ('" + at + "', '02.05.2024', '10.01.2001', '11.01.2001', '12.01.2001', '13.01.2001', "
                  "'14.01.2001', '15.01.2001')",
                  {}),
              (std::vector<int>{1, 2}));
    EXPECT_EQ(ids(u"Amount IN (2, 7.25, 12, 100, 101, 102, 103, 104)"_S, {}), (std::vector<int>{1, 6, 7}));
}

// A list of thousands of values needs offsets past 16 bits: it is parsed and applied all the same.
TEST_F(ExprFixture, InListOfThousandsOfTexts) {
    String text = u"Name IN ('abc'"_S;
    for (int i = 0; i < 5000; ++i) text += QStringLiteral(", 'value %1'").arg(i);
    text += u", 'Ёлка')"_S;
    EXPECT_EQ(Filtered(text), (std::vector<int>{2, 5}));
    EXPECT_EQ(Filtered(text, {foCaseInsensitive}), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(Filtered("NOT (" + text + ")"), (std::vector<int>{1, 3, 4}));
    // The same list of numbers, walked by the general evaluation under a function.
    String numbers = u"Id + 0 IN (4"_S;
    for (int i = 0; i < 5000; ++i) numbers += QStringLiteral(", %1").arg(100 + i);
    EXPECT_EQ(Filtered(numbers + ", 2)"), (std::vector<int>{2, 4}));
    // A text constant too long for a 16-bit length keeps all its characters.
    const String tail(40000, QLatin1Char('x'));
    EXPECT_EQ(Filtered("Name + '" + tail + "' = 'abc" + tail + "'"), (std::vector<int>{2}));
}

// Many records at once are read a run at a time: answers past the first run, with Nulls
// scattered through it, are each record's own.
TEST(CompiledFilter, ManyRecordsAtOnceAnswerRecordByRecord) {
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Qty"_S, ftInteger);
    t->FieldDefs()->Add(u"Amount"_S, ftFloat);
    t->FieldDefs()->Add(u"Small"_S, ftSmallint);
    t->CreateDataSet();
    for (int i = 0; i < 300; ++i)
        t->AppendRecord({i % 7 == 3 ? Null() : Variant(i % 23), i % 11 == 5 ? Null() : Variant(i * 0.25 - 20),
                         i % 13 == 1 ? Null() : Variant(static_cast<short>(i % 17 - 8))});
    TRecordsListVz* list = t->MemTableData()->RecordsList();
    std::vector<TMemoryRecordVz*> recs;
    for (int i = 0; i < list->Count(); ++i) recs.push_back(list->Rec(i));
    for (const String& text : {u"Qty > 10"_S, u"Qty = 0"_S, u"10 >= Qty"_S, u"Qty <> 4"_S, u"Qty < 2.5"_S, u"Amount <= 3.5"_S,
                              u"Amount > -1"_S, u"3 = Amount"_S, u"Small < 0"_S, u"Small >= 2"_S}) {
        auto one = NewOwned<TDataSetExprParserVz>(t.get(), dsptFilterVz);
        auto many = NewOwned<TDataSetExprParserVz>(t.get(), dsptFilterVz);
        one->ParseExpression(text);
        many->ParseExpression(text);
        std::vector<unsigned char> passes(recs.size(), 9);
        int at = 0;
        many->FilterRecords(recs.data(), static_cast<int>(recs.size()), passes.data(), at);
        ASSERT_EQ(at, static_cast<int>(recs.size())) << text.toStdString();
        int taken = 0;
        for (size_t i = 0; i < recs.size(); ++i) {
            const bool want = one->IsCurRecordInFilter(recs[i]);
            taken += want;
            EXPECT_EQ(passes[i], want ? 1 : 0) << text.toStdString() << " on record " << i;
        }
        EXPECT_GT(taken, 0) << text.toStdString();
        EXPECT_LT(taken, static_cast<int>(recs.size())) << text.toStdString();
    }
}

TEST_F(ExprFixture, ParsedBytesLayout) {
    auto p = NewOwned<TDataSetExprParserVz>(T.get(), dsptFilterVz);
    p->ParseExpression(u"Id = 5"_S);
    const TExprData& d = p->ExprData();
    auto u16 = [&](size_t at) { return d[at] | (d[at + 1] << 8); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    // Root: binary coEQ over two nodes; then the field (number 1, name "Id") and the constant.
    ASSERT_GE(d.size(), 10u + 12u);
    EXPECT_EQ(u32(10), nodeBINARY);
    EXPECT_EQ(u32(14), coEQ);
    const size_t field = 10 + static_cast<size_t>(u16(18)), value = 10 + static_cast<size_t>(u16(20));
    EXPECT_EQ(u32(field), nodeFIELD);
    EXPECT_EQ(u32(field + 4), coFIELD2);
    EXPECT_EQ(u16(field + 8), 1);
    const size_t lit = static_cast<size_t>(u16(8));
    EXPECT_EQ(String::fromLatin1(reinterpret_cast<const char*>(d.data() + lit + static_cast<size_t>(u16(field + 10)))), u"Id"_S);
    EXPECT_EQ(u32(value), nodeCONST);
    EXPECT_EQ(u16(value + 8), 6);  // ftInteger's code
    EXPECT_EQ(u16(value + 10), 4);
    EXPECT_EQ(u32(lit + static_cast<size_t>(u16(value + 12))), 5);
}

// Aggregate fields over the dataset's visible records.
struct AggregateFixture : ExprFixture {
    TAggregateField* Agg(const String& Name, const String& Expr) {
        auto* a = New<TAggregateField>(T.get());
        a->SetFieldName(Name);
        a->SetExpression(Expr);
        a->SetActive(true);
        a->SetDataSet(T.get());
        return a;
    }
    AggregateFixture() {
        T->Close();
        for (int i = 0; i < T->FieldDefs()->Count(); ++i) T->FieldDefs()->Items(i)->CreateField(T.get());
    }
};

TEST_F(AggregateFixture, ValuesFollowTheView) {
    TAggregateField* sum = Agg(u"S"_S, u"SUM(Price * Id)"_S);
    TAggregateField* avg = Agg(u"A"_S, u"AVG(Price)"_S);
    TAggregateField* mn = Agg(u"Mn"_S, u"MIN(Price)"_S);
    TAggregateField* mx = Agg(u"Mx"_S, u"Max(Name)"_S);
    TAggregateField* cnt = Agg(u"C"_S, u"COUNT(Price)"_S);
    TAggregateField* all = Agg(u"All"_S, u"COUNT(*)"_S);
    T->SetAggregatesActive(true);
    T->Open();
    EXPECT_DOUBLE_EQ(sum->AsVariant().AsDouble(), 2 + 8 + 24);
    EXPECT_DOUBLE_EQ(avg->AsVariant().AsDouble(), 2.4);  // (2 + 4 + 6) / 5: every record counts
    EXPECT_TRUE(VarIsNull(mn->AsVariant()));             // a Null is the least value
    EXPECT_EQ(mx->AsVariant().AsString(), u"Ёлка"_S);
    EXPECT_EQ(cnt->AsVariant().AsInteger(), 3);
    EXPECT_EQ(all->AsVariant().AsInteger(), 5);
    // A change of the records reaches the values.
    T->AppendRecord({6, u"z"_S, 10.0, Null(), Null()});
    EXPECT_DOUBLE_EQ(sum->AsVariant().AsDouble(), 2 + 8 + 24 + 60);
    EXPECT_EQ(all->AsVariant().AsInteger(), 6);
    // Only the visible records count; none left gives Null, and COUNT 0.
    T->SetFilter(u"Price IS NULL"_S);
    T->SetFiltered(true);
    EXPECT_EQ(all->AsVariant().AsInteger(), 2);
    EXPECT_EQ(sum->AsVariant().AsInteger(), 0);
    EXPECT_EQ(avg->AsVariant().AsInteger(), 0);
    EXPECT_EQ(cnt->AsVariant().AsInteger(), 0);
    T->SetFilter(u"Id > 100"_S);
    EXPECT_TRUE(VarIsNull(mx->AsVariant()));
    EXPECT_TRUE(VarIsNull(sum->AsVariant()));
    EXPECT_TRUE(VarIsNull(cnt->AsVariant()));
    ASSERT_FALSE(VarIsNull(all->AsVariant()));  // no row: none counted
    EXPECT_EQ(all->AsVariant().AsInteger(), 0);
    T->SetFiltered(false);
    // A new expression recomputes; switching aggregates off gives Null.
    sum->SetExpression(u"SUM(Id)"_S);
    EXPECT_EQ(sum->AsVariant().AsInteger(), 21);
    T->SetAggregatesActive(false);
    EXPECT_TRUE(VarIsNull(sum->AsVariant()));
    // An empty table: COUNT(*) is 0, the others Null; closed, all are Null.
    T->SetAggregatesActive(true);
    while (!T->IsEmpty()) T->Delete();
    ASSERT_FALSE(VarIsNull(all->AsVariant()));
    EXPECT_EQ(all->AsVariant().AsInteger(), 0);
    EXPECT_TRUE(VarIsNull(sum->AsVariant()));
    EXPECT_TRUE(VarIsNull(mn->AsVariant()));
    T->Close();
    EXPECT_TRUE(VarIsNull(all->AsVariant()));
}

// Aggregates over records with Null values (Price by Id: 2, 4, Null, 6, Null). A Null counts as 0
// in SUM and AVG (AVG divides by every record), COUNT passes it over, MIN takes it as the least
// value and MAX passes over it; no record at all gives Null.
TEST_F(AggregateFixture, NullValuesInAggregates) {
    TAggregateField* a = Agg(u"A"_S, u"SUM(Price)"_S);
    T->SetAggregatesActive(true);
    T->Open();
    T->SetFiltered(true);
    const struct {
        const char* Filter;
        const char* Expr;
        Variant Expected;
    } Cases[] = {
        {"Id <= 4", "AVG(Price)", 3.0},
        {"Id <= 4", "SUM(Price)", 12.0},
        {"Id <= 4", "COUNT(Price)", 3},
        {"Id <= 4", "MIN(Price)", Null()},
        {"Id <= 4", "MAX(Price)", 6.0},
        {"Id >= 3", "MIN(Price)", Null()},  // Null first: it stays
        {"Id >= 3", "MAX(Price)", 6.0},     // Null first: the next value passes it
        {"Id < 3", "MIN(Price)", 2.0},
        {"Id = 3 OR Id = 5", "SUM(Price)", 0},
        {"Id = 3 OR Id = 5", "AVG(Price)", 0.0},
        {"Id = 3 OR Id = 5", "COUNT(Price)", 0},
        {"Id = 3 OR Id = 5", "MAX(Price)", Null()},
        {"Id > 100", "SUM(Price)", Null()},
        {"Id > 100", "AVG(Price)", Null()},
        {"Id > 100", "COUNT(Price)", Null()},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(std::string(c.Filter) + " | " + c.Expr);
        T->SetFilter(String::fromLatin1(c.Filter));
        a->SetExpression(String::fromLatin1(c.Expr));
        const Variant v = a->AsVariant();
        if (VarIsNull(c.Expected)) {
            EXPECT_TRUE(VarIsNull(v)) << VarToStr(v).toStdString();
        } else {
            ASSERT_FALSE(VarIsNull(v));
            EXPECT_DOUBLE_EQ(v.AsDouble(), c.Expected.AsDouble());
        }
    }
}

// An aggregate over a calculated field folds each record's own value (shown with its calculated
// values as a filter shows it), not the current record's; the cursor and the state stay as they were.
TEST_F(AggregateFixture, AggregatesOverACalculatedFieldReadEachRecord) {
    auto* twice = New<TFloatField>(T.get());
    twice->SetFieldName(u"Twice"_S);
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(T.get());
    T->OnCalcFields = [](TDataSet* D) { D->FieldByName(u"Twice"_S)->SetAsFloat(D->FieldByName(u"Id"_S)->AsInteger() * 2); };
    TAggregateField* sum = Agg(u"S"_S, u"SUM(Twice)"_S);
    TAggregateField* mx = Agg(u"Mx"_S, u"MAX(Twice + Id)"_S);
    TAggregateField* mn = Agg(u"Mn"_S, u"MIN(Twice)"_S);
    T->SetAggregatesActive(true);
    T->Open();
    T->Locate(u"Id"_S, 3, {});
    EXPECT_DOUBLE_EQ(sum->AsVariant().AsDouble(), 30.0);  // 2 + 4 + 6 + 8 + 10
    EXPECT_DOUBLE_EQ(mx->AsVariant().AsDouble(), 15.0);
    EXPECT_DOUBLE_EQ(mn->AsVariant().AsDouble(), 2.0);
    T->SetFilter(u"Id >= 4"_S);
    T->SetFiltered(true);
    EXPECT_DOUBLE_EQ(sum->AsVariant().AsDouble(), 18.0);
    // An edit posted reaches the sum through the edited record's own value.
    T->First();
    T->Edit();
    T->FieldByName(u"Id"_S)->SetAsInteger(40);
    T->Post();
    EXPECT_DOUBLE_EQ(sum->AsVariant().AsDouble(), 90.0);  // 80 + 10
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 40);
    EXPECT_DOUBLE_EQ(T->FieldByName(u"Twice"_S)->AsFloat(), 80.0);
}

TEST_F(AggregateFixture, ItemsLinkToFieldsAndUnlinkWhenFreed) {
    TAggregateField* sum = Agg(u"S"_S, u"SUM(Id)"_S);
    T->SetAggregatesActive(true);
    T->Open();
    TMTAggregatesVz* aggs = T->RecordsView()->Aggregates();
    ASSERT_EQ(aggs->Count(), 1);
    EXPECT_EQ(sum->Handle(), aggs->Items(0));
    EXPECT_EQ(aggs->Items(0)->DisplayName(), u"SUM(Id)"_S);
    EXPECT_EQ(aggs->Items(0)->DataType(), ftFloat);
    T->Close();
    EXPECT_EQ(aggs->Count(), 0);
    EXPECT_EQ(sum->Handle(), nullptr);
    // A bad expression leaves its aggregate inactive.
    T->Open();
    EXPECT_EQ(sum->AsVariant().AsInteger(), 15);
    EXPECT_THROW(aggs->Items(0)->SetExpression(u"SUM(Id"_S), EDatabaseError);
    EXPECT_TRUE(VarIsNull(sum->AsVariant())) << "the value of the expression before";
    // An aggregate field whose expression does not read fails the open and leaves the table
    // closed; put right, the table opens with every aggregate.
    T->Close();
    TAggregateField* bad = Agg(u"B"_S, u"MAX(Id"_S);
    EXPECT_THROW(T->Open(), EDatabaseError);
    EXPECT_FALSE(T->Active());
    bad->SetExpression(u"MAX(Id)"_S);
    T->Open();
    EXPECT_EQ(sum->AsVariant().AsInteger(), 15);
    EXPECT_EQ(bad->AsVariant().AsInteger(), 5);
    // Switched on again over an expression that does not read, the aggregates stay off.
    T->SetAggregatesActive(false);
    bad->SetExpression(u"MAX(Id"_S);
    EXPECT_THROW(T->SetAggregatesActive(true), EDatabaseError);
    EXPECT_FALSE(T->AggregatesActive());
    EXPECT_TRUE(VarIsNull(sum->AsVariant()));
    EXPECT_EQ(aggs->Count(), 2);
    bad->SetExpression(u"MAX(Id)"_S);
    T->SetAggregatesActive(true);
    EXPECT_EQ(sum->AsVariant().AsInteger(), 15);
    EXPECT_EQ(bad->AsVariant().AsInteger(), 5);
    auto* item = aggs->Add();
    item->SetExpression(u"SUM(Id +)"_S);
    EXPECT_THROW(item->SetActive(true), EDatabaseError);
    EXPECT_FALSE(item->Active());
}

}  // namespace

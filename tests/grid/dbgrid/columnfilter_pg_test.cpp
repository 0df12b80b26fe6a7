// Column filters typed as a user types them filter the in-memory dataset to the rows the server's
// WHERE gives, and their text form reads back to the same filter.
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/ado/adodb.h"
#include "platform/rtl/formatsettings.h"

#include "filtergrid.h"
#include "support/pg_rows.h"

#include <gtest/gtest.h>

namespace {

// PostgreSQL serves as the reference here: SetUp builds one table on the server and copies its
// rows into T, then the test filters T through the grid and compares the ids left with those the
// server picks for a hand-written condition. Both sides give ids as one comma-separated string, so
// a missing, extra or misplaced row shows as a difference.
class ColumnFilterPgTest : public sdelka::test::PgRowsSuite<> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        // A return from the base SetUp does not end this one, so a skip or fatal failure there has
        // to be checked before Db() is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Nulls recur at the different prime steps 7, 11, 5 and 13, so a row can be empty in one
        // column and filled in the others. Row 2, for example, is "O'Brien 2", 01:14 on 1 January,
        // amount 0.50, qty 2.
        Db().Exec(
            "drop table if exists ft_src;"
            "create table ft_src (id int primary key, name text, d timestamp, amount numeric(12,2), qty int);"
            "insert into ft_src select g,"
            " case when g % 7 = 0 then null else"
            "  (array['Иванов','петров','O''Brien','Сидорова','д''Артаньян','Adams','Ёжиков'])[1 + g % 7] || ' ' || (g % 5) end,"
            " case when g % 11 = 0 then null else timestamp '2024-01-01 00:00' + g * interval '37 minutes' end,"
            " case when g % 5 = 0 then null else (g % 400) * 0.25 end,"
            " case when g % 13 = 0 then null else g % 17 end"
            " from generate_series(1, 3000) g;");
        T = NewOwned<TMemTableVz>(nullptr);
        // The order by id matters: ShownIds walks the rows as loaded, while ServerIds sorts by id.
        ASSERT_EQ(LoadRows(T.get(), u"select id, name, d, amount, qty from ft_src order by id"_S), 3000);
    }

    std::string ShownIds() {
        std::string ids;
        for (T->First(); !T->Eof(); T->Next()) ids += (ids.empty() ? "" : ",") + std::to_string(T->FieldByName(u"id"_S)->AsInteger());
        return ids;
    }
    // Where is pasted into the query as it stands, so it must be valid SQL. No match makes
    // string_agg null; coalesce turns that into the empty string ShownIds gives for no rows.
    std::string ServerIds(const std::string& Where) {
        return Db().Value("select coalesce(string_agg(id::text, ',' order by id), '') from ft_src where " + Where);
    }

    TOwned<TMemTableVz> T;
};

TEST_F(ColumnFilterPgTest, TypedFiltersShowTheRowsOfTheServersWhere) {
    // The dates in the cases are typed in these formats, so 05.02.2024 is 5 February; the amounts
    // keep a point although the separator is a comma.
    FormatSettings.DecimalSeparator = u',';
    FormatSettings.DateSeparator = u'.';
    FormatSettings.TimeSeparator = u':';
    FormatSettings.ShortDateFormat = u"dd.mm.yyyy"_S;
    FormatSettings.LongTimeFormat = u"hh:nn:ss"_S;
    TTestFilterGrid grid(T.get(), {u"id", u"name", u"d", u"amount", u"qty"});
    // Column counts in the grid's list above, where d is 2 and amount 3, not in the order of the
    // select.
    const struct {
        int Column;
        const char16_t* Text;
        const char* Where;
    } cases[] = {
        {1, u"Иванов%", "name like 'Иванов%'"},
        {1, u"= 'O''Brien 2'", "name = 'O''Brien 2'"},
        {1, u"~ д'Артаньян%", "name like 'д''Артаньян%'"},
        {1, u"in ('Иванов 3', 'O''Brien 2',null)", "name in ('Иванов 3', 'O''Brien 2') or name is null"},
        // NOT IN with a Null leaves out the empty names too.
        {1, u"not in ('Иванов 3',null)", "name <> 'Иванов 3' and name is not null"},
        {1, u"=Null", "name is null"},
        {1, u"<>Null", "name is not null"},
        {1, u"=Ёжиков 1 OR =петров 3", "name in ('Ёжиков 1', 'петров 3')"},
        {3, u">=100.5 AND <200", "amount >= 100.5 and amount < 200"},
        {3, u"in (10.25, 55.5,null)", "amount in (10.25, 55.5) or amount is null"},
        {3, u"-0", "amount = 0"},
        {2, u">= 05.02.2024 10:30:00 AND < 07.02.2024", "d >= '2024-02-05 10:30' and d < '2024-02-07'"},
        {2, u"=Null OR >= 01.03.2024 12:00:00", "d is null or d >= '2024-03-01 12:00'"},
        {4, u"5", "qty = 5"},
        // Without a Null in the list the empty values stay: the grid filter does not drop them.
        {4, u"not in (1,2,3)", "qty not in (1, 2, 3) or qty is null"},
    };
    for (const auto& c : cases) {
        const String text = String::fromUtf16(c.Text);
        SCOPED_TRACE(text.toStdString());
        TSTColumnFilterVz* f = grid.Column(c.Column)->Filter.get();
        f->SetExpressionStr(text);
        grid.STFilterApply();
        // Taken before the text is set again below, as the value to compare with.
        const String filter = BuildGridFilterText(&grid, BuildFilterOperationText, nullptr, false, true, false, true);
        EXPECT_EQ(ShownIds(), ServerIds(c.Where)) << filter.toStdString();
        // The text form reads back to the same condition.
        f->SetExpressionStr(f->GetExpressionAsText());
        EXPECT_EQ(BuildGridFilterText(&grid, BuildFilterOperationText, nullptr, false, true, false, true), filter)
            << f->ExpressionStr().toStdString();
        // Without this the condition would also narrow later cases on other columns.
        f->Clear();
    }
    // Two columns at once; then cleared, every row shows again.
    grid.Column(1)->Filter->SetExpressionStr(u"~п%"_S);
    // Conditions on two columns must both hold: row 15 ("петров 0", qty 15) stays, row 8 ("петров
    // 3", qty 8) goes.
    grid.Column(4)->Filter->SetExpressionStr(u">10"_S);
    grid.STFilterApply();
    EXPECT_EQ(ShownIds(), ServerIds("name like 'п%' and qty > 10"));
    grid.Column(1)->Filter->Clear();
    grid.Column(4)->Filter->Clear();
    grid.STFilterApply();
    EXPECT_EQ(T->RecordCount(), 3000);
    // With no condition left, the apply removes the grid's extra filter from the table instead of
    // keeping an empty one.
    EXPECT_EQ(T->ExtraFilters()->Count(), 0);
}

}  // namespace

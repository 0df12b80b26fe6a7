// The grid's footers over 10 000 rows read from the server equal the server's aggregates: the
// column footers (total, average, count through the grid's sum list) and the grouping's grand
// totals (total, average, count, minimum, maximum), after loading, inserts, edits, a delete the
// application refuses and a delete that happens.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/rtl/exceptions.h"

#include "support/pg_rows.h"

#include <gtest/gtest.h>

namespace {

// Builds the same amounts twice, in a server table and in a memory table shown by a grid, and
// compares the grid's totals with SQL aggregates as text. SetUp fills both and sets up two kinds
// of totals over the amount column: column footers through the sum list and grand totals through
// the grouping. Ours and Server each lay out eight numbers in one order, so a single string
// comparison covers them all. Each change must be made on both sides before the next comparison,
// or the strings part.
class FootersPgTest : public sdelka::test::PgRowsSuite<> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        // The base may have skipped or failed the test; returning here leaves Form null and the
        // server untouched.
        if (IsSkipped() || HasFatalFailure()) return;
        // Ids divisible by 6 get a Null amount, so 8334 of the 10000 rows hold a value; id 1 gets
        // 0.37 - 150 = -149.63. Groups run from 1 to 7.
        Db().Exec(
            "drop table if exists ft_src;"
            "create table ft_src (id int primary key, ws int not null, amount numeric(12,2));"
            "insert into ft_src select g, g % 7 + 1,"
            " case when g % 6 = 0 then null else ((g * 37) % 100000) / 100.0 - 150 end"
            " from generate_series(1, 10000) g;");

        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 640, 300);
        T = New<TMemTableVz>(Form);
        ASSERT_EQ(LoadRows(T, u"select id, ws, amount from ft_src order by id"_S), 10000);
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 640, 300);
        G->SetParent(Form);
        G->Columns()->BeginUpdate();
        // The order matters: the grouping takes column 1 (ws), and the totals are set and read at
        // index 2 (amount).
        for (const char16_t* f : {u"id", u"ws", u"amount"}) G->Columns()->Add()->SetFieldName(String::fromUtf16(f));
        G->Columns()->EndUpdate();
        G->Columns()->SetState(csCustomized);
        G->SetDataSource(Src);
        G->SumList()->SetActive(true);
        G->SetFooterRowCount(3);
        TColumnVz* amount = G->Columns()->Items(2);
        // Rows 0 to 2 are served by the three footers added below, so this single footer's sum is
        // not among the values compared.
        amount->Footer()->SetValueType(fvtSum);
        amount->Footers()->Add()->SetValueType(fvtSum);
        amount->Footers()->Add()->SetValueType(fvtAvg);
        amount->Footers()->Add()->SetValueType(fvtCount);

        // Grand totals: one visible grouping footer per function under the amount column.
        TDBGridVzDataGroupsVz* dg = G->DataGrouping();
        for (TGroupFooterValueTypeVz t : {gfvSumVz, gfvAvgVz, gfvCountVz, gfvMinVz, gfvMaxVz}) {
            TGridDataGroupFooterVz* f = dg->Footers()->Add();
            f->SetVisible(true);
            f->ColumnItems()->Items(2)->SetValueType(t);
        }
        dg->GroupLevels()->Add()->SetColumn(G->Columns()->Items(1));
        dg->SetActive(true);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        // The form owns the table, source and grid, so they go with it.
        FreeAndNil(Form);
    }
    // Four fixed decimals match the server's format, so 5 reads "5.0000" on both sides.
    static std::string Num(double V) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f", V);
        return buf;
    }
    // "column sum|avg|count || grand sum|avg|count|min|max".
    std::string Ours() {
        TColumnVz* amount = G->Columns()->Items(2);
        std::string s;
        for (int r = 0; r < 3; ++r) s += (r ? "|" : "") + Num(amount->UsedFooter(r)->SumValue().AsCurrency().ToDouble());
        s += " || ";
        // The root node carries one footer item for each visible grouping footer, in the order
        // SetUp added them.
        TGroupDataTreeNodeVz* root = G->DataGrouping()->GroupDataTree()->Root();
        for (int i = 0; i < root->FooterItemCount(); ++i)
            s += (i ? "|" : "") + Num(root->FooterItems(i)->FooterValues(2).AsExtended());
        return s;
    }
    // The two counts differ on purpose: the column footer counts records, count(*), while the
    // grand total counts non-Null amounts, count(amount). At the start that is 10000 against 8334.
    std::string Server() {
        const char* f = "'FM999999999990.0000'";
        const std::string sql = std::string("select to_char(coalesce(sum(amount), 0), ") + f + ") || '|' ||" +
                                " to_char(coalesce(round(avg(amount), 4), 0), " + f + ") || '|' ||" +
                                " to_char(count(*), " + f + ") || ' || ' ||" +
                                " to_char(coalesce(sum(amount), 0), " + f + ") || '|' ||" +
                                " to_char(coalesce(round(avg(amount), 4), 0), " + f + ") || '|' ||" +
                                " to_char(count(amount), " + f + ") || '|' ||" +
                                " to_char(min(amount), " + f + ") || '|' || to_char(max(amount), " + f + ")" +
                                " from ft_src";
        return Db().Value(sql);
    }

    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
};

TEST_F(FootersPgTest, FootersEqualTheServersAggregatesThroughChanges) {
    // Five grand-total rows and three column footer rows.
    ASSERT_EQ(G->GetFullFooterRowCount(), 8);
    EXPECT_EQ(Ours(), Server());
    // The shown texts are those values in the footer's format.
    G->Columns()->Items(2)->Footers()->Items(0)->SetDisplayFormat(u"0.00"_S);
    // The footer's text has a decimal comma, the server's a point.
    EXPECT_EQ(G->GetFooterValue(0, G->Columns()->Items(2)).replace(u',', u'.').toStdString(),
              Db().Value("select to_char(sum(amount), 'FM999999999990.00') from ft_src"));

    // Inserts: a new minimum, a Null, a new maximum.
    T->AppendRecord({Variant(20001), Variant(3), Variant(-5000.25)});
    // Raises the record count but not the count of amounts.
    T->AppendRecord({Variant(20002), Variant(4), Null()});
    // No loaded row has ws 9, so this record opens a group of its own.
    T->AppendRecord({Variant(20003), Variant(9), Variant(99999.99)});
    Db().Exec("insert into ft_src values (20001, 3, -5000.25), (20002, 4, null), (20003, 9, 99999.99)");
    EXPECT_EQ(Ours(), Server());

    // Edits: a value changed, one cleared, a Null given a value, one moved to another group.
    const struct {
        int Id;
        const char* Sql;
        std::function<void(TDataSet*)> Set;
    } edits[] = {
        {10, "update ft_src set amount = -99.99 where id = 10", [](TDataSet* D) { D->FieldByName(u"amount"_S)->SetAsFloat(-99.99); }},
        {11, "update ft_src set amount = null where id = 11", [](TDataSet* D) { D->FieldByName(u"amount"_S)->Clear(); }},
        {12, "update ft_src set amount = 0.5 where id = 12", [](TDataSet* D) { D->FieldByName(u"amount"_S)->SetAsFloat(0.5); }},
        {13, "update ft_src set ws = 2, amount = 777 where id = 13", [](TDataSet* D) {
             // Id 13 was loaded with ws 13 % 7 + 1 = 7, so one post changes both its group and its
             // amount.
             D->FieldByName(u"ws"_S)->SetAsInteger(2);
             D->FieldByName(u"amount"_S)->SetAsFloat(777);
         }},
    };
    for (const auto& e : edits) {
        ASSERT_TRUE(T->Locate(u"id"_S, e.Id, {}));
        T->Edit();
        e.Set(T);
        T->Post();
        Db().Exec(e.Sql);
        EXPECT_EQ(Ours(), Server()) << e.Sql;
    }

    // A delete that the application refuses leaves every footer as it was.
    const TDataSetNotifyEvent chained = T->BeforeDelete;
    // The handler found is run first, so the grid's sum list hears of a delete that then never
    // happens.
    T->BeforeDelete = [&](TDataSet* D) {
        if (chained) chained(D);
        throw Exception(u"refused"_S);
    };
    ASSERT_TRUE(T->Locate(u"id"_S, 20003, {}));
    EXPECT_THROW(T->Delete(), Exception);
    EXPECT_EQ(Ours(), Server());
    // Put back before the real delete, which would otherwise be refused too.
    T->BeforeDelete = chained;

    ASSERT_TRUE(T->Locate(u"id"_S, 20003, {}));
    // The record holds the maximum, which cannot be corrected by subtraction: it must fall from
    // 99999.99 to 849.96, the highest amount left (id 8108).
    T->Delete();
    Db().Exec("delete from ft_src where id = 20003");
    EXPECT_EQ(Ours(), Server());
}

}  // namespace

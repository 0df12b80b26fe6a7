// The sum list over 10 000 rows equals the server's aggregates, and stays equal after inserts,
// edits, a delete and a delete that fails.
#include "grid/dbmodel/sumlistvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/ado/adodb.h"
#include "platform/rtl/exceptions.h"

#include "support/pg_rows.h"

#include <gtest/gtest.h>

namespace {

// Runs the same six aggregates twice, once through the producer and once in SQL over sl_src, and
// compares the two as text. SetUp fills the table and prepares Q, a test picks Q or its in-memory
// copy T as the data set, and Define must come before Ours, which reads the sums it creates. T is
// changed apart from the server, so a test repeats each change in SQL before comparing.
class SumListPgTest : public sdelka::test::PgRowsSuite<> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that call, so it has to be
        // checked here before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Nulls fall on different rows for the two columns: id 6 lacks only amount, id 9 only qty,
        // id 18 both. Amounts take both signs, e.g. id 10 gives 370 / 100 - 150 = -146.30.
        Db().Exec(
            "drop table if exists sl_src;"
            "create table sl_src (id int primary key, amount numeric(12,2), qty int);"
            "insert into sl_src select g,"
            " case when g % 6 = 0 then null else ((g * 37) % 100000) / 100.0 - 150 end,"
            " case when g % 9 = 0 then null else g % 23 end"
            " from generate_series(1, 10000) g;");
        Q = Query(u"select id, amount, qty from sl_src order by id"_S);
    }
    void TearDown() override {
        // The producer goes first, while the data set it is attached to still exists.
        P.reset();
        T.reset();
        Q.reset();
    }
    void Define() {
        P = NewOwned<TDBSumListProducer>(nullptr);
        P->SumCollection()->BeginUpdate();
        // The order here must match the order of the columns in Server(), since the results are
        // compared as one string. A count with no field counts records, one with a field only its
        // non-Null values.
        const struct {
            TGroupOperation Op;
            const char16_t* Field;
        } defs[] = {{goSum, u"amount"}, {goAvg, u"amount"}, {goCount, u""}, {goCount, u"amount"}, {goSum, u"qty"}, {goAvg, u"qty"}};
        for (const auto& d : defs) {
            TDBSum* s = P->SumCollection()->Add();
            s->SetGroupOperation(d.Op);
            s->SetFieldName(String::fromUtf16(d.Field));
        }
        P->SumCollection()->EndUpdate();
    }
    // The producer's values and the server's, as "sum|avg|count|count|sum|avg" with four decimals.
    std::string Ours() {
        std::string s;
        for (int i = 0; i < P->SumCollection()->Count(); ++i) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.4f", P->SumCollection()->Items(i)->SumValue.ToDouble());
            s += (i ? "|" : "") + std::string(buf);
        }
        return s;
    }
    std::string Server() {
        // SQL gives null for a sum or average over no values where the sum list gives 0, hence the
        // coalesce.
        return Db().Value(
            "select to_char(coalesce(sum(amount), 0), 'FM999999999990.0000') || '|' ||"
            " to_char(coalesce(round(avg(amount), 4), 0), 'FM999999999990.0000') || '|' ||"
            " to_char(count(*), 'FM999999999990.0000') || '|' || to_char(count(amount), 'FM999999999990.0000') || '|' ||"
            " to_char(coalesce(sum(qty), 0), 'FM999999999990.0000') || '|' ||"
            " to_char(coalesce(round(avg(qty), 4), 0), 'FM999999999990.0000') from sl_src");
    }

    TOwned<TADOQuery> Q;
    TOwned<TMemTableVz> T;
    TOwned<TDBSumListProducer> P;
};

TEST_F(SumListPgTest, ScanOfAQueryEqualsTheServersAggregates) {
    Q->Open();
    Define();
    P->SetDataSet(Q.get());
    EXPECT_EQ(Ours(), Server());
    EXPECT_EQ(Q->FieldByName(u"id"_S)->AsInteger(), 1);  // the scan leaves the cursor where it was
}

TEST_F(SumListPgTest, InMemoryTableSumsFollowInsertsEditsAndDeletes) {
    T = NewOwned<TMemTableVz>(nullptr);
    ASSERT_EQ(T->LoadFromDataSet(Q.get(), 0, lmCopy, false), 10000);
    int chained = 0;
    // Set before the producer is attached, so that the producer finds a handler to chain to.
    T->AfterPost = [&](TDataSet*) { ++chained; };
    Define();
    P->SetDataSet(T.get());
    ASSERT_EQ(Ours(), Server());

    // Inserts: one with values, one with Nulls.
    T->Append();
    T->FieldByName(u"id"_S)->SetAsInteger(20001);
    T->FieldByName(u"amount"_S)->SetAsFloat(12.34);
    T->FieldByName(u"qty"_S)->SetAsInteger(7);
    T->Post();
    T->Append();
    T->FieldByName(u"id"_S)->SetAsInteger(20002);
    // amount and qty stay Null, so this record raises only the plain record count.
    T->Post();
    Db().Exec("insert into sl_src values (20001, 12.34, 7), (20002, null, null)");
    EXPECT_EQ(Ours(), Server());
    EXPECT_EQ(chained, 2);  // the application's own handler still runs

    // Edits: a value changed, a value cleared, a Null given a value, an edit cancelled.
    ASSERT_TRUE(T->Locate(u"id"_S, 10, {}));
    T->Edit();
    T->FieldByName(u"amount"_S)->SetAsFloat(-99.99);
    T->Post();
    ASSERT_TRUE(T->Locate(u"id"_S, 11, {}));
    T->Edit();
    T->FieldByName(u"amount"_S)->Clear();
    T->FieldByName(u"qty"_S)->Clear();
    T->Post();
    // Id 12 starts with a Null amount (12 % 6 = 0), so the count of amounts rises by one, while
    // qty goes from 12 to 100 and adds 88.
    ASSERT_TRUE(T->Locate(u"id"_S, 12, {}));
    T->Edit();
    T->FieldByName(u"amount"_S)->SetAsFloat(0.5);
    T->FieldByName(u"qty"_S)->SetAsInteger(100);
    T->Post();
    ASSERT_TRUE(T->Locate(u"id"_S, 13, {}));
    T->Edit();
    T->FieldByName(u"amount"_S)->SetAsFloat(1e6);
    // No SQL matches this edit: the cancelled million must leave no trace in the sums.
    T->Cancel();
    Db().Exec("update sl_src set amount = -99.99 where id = 10;"
              "update sl_src set amount = null, qty = null where id = 11;"
              "update sl_src set amount = 0.5, qty = 100 where id = 12");
    EXPECT_EQ(Ours(), Server());

    // A delete that a later handler refuses leaves every value as it was.
    const TDataSetNotifyEvent producers = T->BeforeDelete;
    T->BeforeDelete = [&](TDataSet* D) {
        // The producer's handler runs before the throw, so it has already heard of a delete that
        // then doesn't happen. Id 20's amount of -142.60 and qty of 20 must still be counted.
        producers(D);
        throw Exception(u"refused"_S);
    };
    ASSERT_TRUE(T->Locate(u"id"_S, 20, {}));
    EXPECT_THROW(T->Delete(), Exception);
    EXPECT_EQ(Ours(), Server());
    T->BeforeDelete = producers;

    // A delete that happens.
    ASSERT_TRUE(T->Locate(u"id"_S, 21, {}));
    T->Delete();
    Db().Exec("delete from sl_src where id = 21");
    EXPECT_EQ(Ours(), Server());

    // A fresh count over the table gives the same as the corrections did.
    const std::string corrected = Ours();
    P->RecalcAll();
    EXPECT_EQ(Ours(), corrected);
}

TEST_F(SumListPgTest, ExternalRecalcLeavesTheValuesToTheOwner) {
    Q->Open();
    Define();
    int recalc = 0, after = 0;
    P->OnRecalcAll = [&](TObject*) { ++recalc; };
    P->OnAfterRecalcAll = [&](TObject*) { ++after; };
    // Switched on before the data set is attached, so that attaching doesn't count the records
    // either.
    P->SetExternalRecalc(true);
    P->SetDataSet(Q.get());
    EXPECT_EQ(Ours(), "0.0000|0.0000|0.0000|0.0000|0.0000|0.0000");
    EXPECT_GE(recalc, 1);
    EXPECT_EQ(after, 0);
}

}  // namespace

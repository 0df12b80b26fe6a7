// A database suite (pg_fixture.h) whose tests read the suite's database as the client does, over
// an ADO connection, into in-memory tables, and ask psql what the server computes:
//
//   class FiltersPgTest : public sdelka::test::PgRowsSuite<> {};
//   TEST_F(FiltersPgTest, Rows) {
//       Db().Exec("create table t (id int); insert into t select generate_series(1, 10)");
//       auto T = NewOwned<TMemTableVz>(nullptr);
//       ASSERT_EQ(LoadRows(T.get(), u"select id from t order by id"_S), 10);
//       EXPECT_EQ(Psql("select count(*) from t").join(u','), u"10"_S);
//   }
//
// The connection is made on first use and closed with the test.
#pragma once

#include "grid/memtable/memtablevz.h"
#include "platform/ado/adodb.h"

#include "support/pg_fixture.h"
#include "support/tools.h"

#include <QStringList>

namespace sdelka::test {

template <bool Demo = false>
class PgRowsSuite : public PgSuite<Demo> {
protected:
    // The client's connection to the suite's database.
    TADOConnection* Connection() {
        if (!Conn) {
            Conn = NewOwned<TADOConnection>(nullptr);
            Conn->SetLoginPrompt(false);
            Conn->SetConnectionString(QString::fromStdString(PgSuite<Demo>::Db().OdbcConnectionString()));
        }
        return Conn.get();
    }
    // A query of Sql over the connection, not yet opened.
    TOwned<TADOQuery> Query(const String& Sql) {
        auto Q = NewOwned<TADOQuery>(nullptr);
        Q->SetConnection(Connection());
        Q->SQL()->SetText(Sql);
        return Q;
    }
    // The rows Sql selects copied into Table; how many were read.
    int LoadRows(TMemTableVz* Table, const String& Sql) {
        TOwned<TADOQuery> Q = Query(Sql);
        return Table->LoadFromDataSet(Q.get(), 0, lmCopy, false);
    }
    // psql's unaligned, tuples-only lines of Sql on the suite's database; a failed run fails the test.
    QStringList Psql(const std::string& Sql) {
        TRun R;
        QStringList Lines =
            PsqlLines(QString::fromStdString(PgSuite<Demo>::Db().ConnInfo()), QString::fromStdString(Sql), &R);
        EXPECT_EQ(R.Code, 0) << R.Err.toStdString();
        return Lines;
    }

private:
    TOwned<TADOConnection> Conn;
};

}  // namespace sdelka::test

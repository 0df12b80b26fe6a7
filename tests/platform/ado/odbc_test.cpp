// The ADO components over a data source of another kind: a SQLite file through SQLite's ODBC
// driver and the driver manager, named by a data source of an odbc.ini the test writes. Skipped
// where the driver is not installed (scripts/install-deps.sh installs it).
#include "platform/ado/adodb.h"
#include "platform/ado/odbcclient.h"
#include "platform/rtl/dateutils.h"

#include "support/odbc_source.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks that the ADO components behave over an ODBC data source as they do over the server. The
// fixture opens one TADOConnection on a SQLite source before each test, and every test body works
// through that connection. The tests cover which connection strings go to ODBC, typed parameters
// and fields on a write and read back, transactions and error texts, and statement timeouts.
// Tables are created inside the tests that need them, and results are checked through the same
// connection.
class OdbcProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp and keeps the test body from running, so Conn stays null;
        // TearDown still runs, and resetting a null pointer does nothing.
        if (!Source.DriverInstalled()) GTEST_SKIP() << "SQLite's ODBC driver is not installed";
        Conn = NewOwned<TADOConnection>(nullptr);
        Conn->SetLoginPrompt(false);
        Conn->SetConnectionString(QStringLiteral("Provider=MSDASQL.1;Password=quondarit;Persist Security Info=True;"
                                                 "Data Source=SdelkaOdbcTest"));
        Conn->Open();
    }
    void TearDown() override { Conn.reset(); }
    // Runs the text in a fresh query and returns the first field of the first row as text. The
    // query is released on return, and a database error passes through to the caller, which the
    // missing-table check relies on.
    String Value(const String& Sql) {
        TOwned<TADOQuery> q = NewOwned<TADOQuery>(nullptr);
        q->SetConnection(Conn.get());
        q->SQL()->SetText(Sql);
        q->Open();
        return q->Fields()->Fields(0)->AsString();
    }

    // Declared before Conn, so it is constructed first and destroyed last: the source exists for
    // as long as a connection may use it.
    sdelka::test::TOdbcSqliteSource Source{"SdelkaOdbcTest"};
    TOwned<TADOConnection> Conn;
};

TEST_F(OdbcProviderTest, ConnectionStringsChooseTheProvider) {
    struct Case {
        const char* Given;
        const char* Odbc;  // "": PostgreSQL's
    } const cases[] = {
        {"DRIVER={PostgreSQL UNICODE};DATABASE=sdelka;SERVER=/tmp;PORT=5432;UID=sys;PWD=vexplum", ""},
        // a data source the driver manager does not know is a PostgreSQL connection service
        {"Provider=MSDASQL.1;Persist Security Info=False;User ID=sys;Data Source=NoSuchSource;", ""},
        {"Provider=MSDASQL.1;Password=quondarit;Persist Security Info=True;Data Source=SdelkaOdbcTest",
         "PWD=quondarit;DSN=SdelkaOdbcTest"},
        {"Provider=MSDASQL.1;User ID=sys;DSN=sdelkaodbctest", "UID=sys;DSN=sdelkaodbctest"},
        {"DRIVER={SQLite3};Database=/tmp/x.db", "DRIVER=SQLite3;Database=/tmp/x.db"},
    };
    // In the expected texts Password becomes PWD, User ID becomes UID, Persist Security Info is
    // dropped and the driver loses its braces. A DSN in another letter case still finds the source
    // and is passed on as it was written.
    for (const auto& c : cases)
        EXPECT_EQ(OdbcConnectionStringFor(QString::fromUtf8(c.Given)), QString::fromUtf8(c.Odbc)) << c.Given;
    EXPECT_TRUE(Conn->Client().ThroughOdbc());
    EXPECT_EQ(Conn->Provider(), QStringLiteral("MSDASQL.1"));
}

TEST_F(OdbcProviderTest, ReadsWritesAndBindsAsOnTheServer) {
    Conn->Execute(QStringLiteral("create table items (id integer, name varchar(40), d date, ts timestamp, "
                                 "x double precision, note text)"));
    TOwned<TADOCommand> insert = NewOwned<TADOCommand>(nullptr);
    insert->SetConnection(Conn.get());
    insert->SetCommandText(QStringLiteral("insert into items values (:id, :name, :d, :ts, :x, :note)"));
    // Id 2 comes before id 1 on purpose: rows read back in insertion order would fail the sorted
    // comparison below.
    struct Row {
        int Id;
        const char* Name;
        TDateTime Day, Stamp;
        double X;
        bool NoteNull;
    } const rows[] = {{2, "Петров П. П. 'кавычка'", EncodeDate(2009, 3, 2), EncodeDateTime(2009, 3, 2, 17, 45, 10, 0), 2.5, true},
                      {1, "Сидоров", EncodeDate(2024, 12, 31), EncodeDateTime(2024, 1, 1, 0, 0, 1, 0), -0.125, false}};
    // One command serves both rows, so the second pass also shows that rebinding replaces the
    // earlier values, including a null note by a text.
    for (const Row& r : rows) {
        TParameters* p = insert->Parameters();
        p->ParamByName(QStringLiteral("id"))->SetValue(r.Id);
        p->ParamByName(QStringLiteral("name"))->SetValue(QString::fromUtf8(r.Name));
        // Both moments are turned into variants by the same call, so the declared type is what
        // tells a plain day from a day with a time.
        p->ParamByName(QStringLiteral("d"))->SetDataType(ftDate);
        p->ParamByName(QStringLiteral("d"))->SetValue(VarFromDateTime(r.Day));
        p->ParamByName(QStringLiteral("ts"))->SetDataType(ftDateTime);
        p->ParamByName(QStringLiteral("ts"))->SetValue(VarFromDateTime(r.Stamp));
        p->ParamByName(QStringLiteral("x"))->SetValue(r.X);
        // A null carries no type of its own, so the parameter is given one explicitly.
        p->ParamByName(QStringLiteral("note"))->SetDataType(ftString);
        p->ParamByName(QStringLiteral("note"))->SetValue(r.NoteNull ? Null() : Variant(QStringLiteral("есть")));
        int affected = 0;
        insert->Execute(affected);
        EXPECT_EQ(affected, 1);
    }

    // a table read whole, sorted in memory, its fields typed as the declared columns
    TOwned<TADOTable> t = NewOwned<TADOTable>(nullptr);
    t->SetConnection(Conn.get());
    // The table was created in lower case; SQLite matches table names without regard to case.
    t->SetTableName(QStringLiteral("ITEMS"));
    t->SetReadOnly(true);
    t->Open();
    t->SetSort(QStringLiteral("id ASC"));
    t->First();
    ASSERT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(t->FieldByName(QStringLiteral("id"))->DataType(), ftInteger);
    EXPECT_EQ(t->FieldByName(QStringLiteral("name"))->DataType(), ftWideString);
    EXPECT_EQ(t->FieldByName(QStringLiteral("d"))->DataType(), ftDate);
    EXPECT_EQ(t->FieldByName(QStringLiteral("ts"))->DataType(), ftDateTime);
    EXPECT_EQ(t->FieldByName(QStringLiteral("x"))->DataType(), ftFloat);
    // Sorted by id, the table gives rows[1] (id 1) first and rows[0] (id 2) second.
    for (int i : {1, 0}) {
        const Row& r = rows[i];
        EXPECT_EQ(t->FieldByName(QStringLiteral("id"))->AsInteger(), r.Id);
        EXPECT_EQ(t->FieldByName(QStringLiteral("name"))->AsString(), QString::fromUtf8(r.Name));
        EXPECT_EQ(t->FieldByName(QStringLiteral("d"))->AsDateTime(), r.Day);
        // A TDateTime counts days, so 1e-8 allows a little under a millisecond of rounding in the
        // time part. Whole days, and 2.5 and -0.125, are exact in binary and are compared for
        // equality.
        EXPECT_NEAR(t->FieldByName(QStringLiteral("ts"))->AsDateTime(), r.Stamp, 1e-8);
        EXPECT_EQ(t->FieldByName(QStringLiteral("x"))->AsFloat(), r.X);
        EXPECT_EQ(t->FieldByName(QStringLiteral("note"))->IsNull(), r.NoteNull);
        t->Next();
    }
    TOwned<TStringList> names(New<TStringList>());
    Conn->GetTableNames(names.get());
    EXPECT_GE(names->IndexOf(QStringLiteral("items")), 0);

    // a parameter in a select, and a text with the marker's character in quotes left alone
    TOwned<TADOQuery> q = NewOwned<TADOQuery>(nullptr);
    q->SetConnection(Conn.get());
    // The literal holds both $1 and ?, so a parameter rewrite that reached inside quotes would
    // change the value read back as lit.
    q->SQL()->SetText(QStringLiteral("select name, '$1 ?' as lit from items where id = :id"));
    q->Parameters()->ParamByName(QStringLiteral("id"))->SetValue(1);
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("Сидоров"));
    EXPECT_EQ(q->FieldByName(QStringLiteral("lit"))->AsString(), QStringLiteral("$1 ?"));
}

TEST_F(OdbcProviderTest, TransactionsAndErrors) {
    Conn->Execute(QStringLiteral("create table t (v integer)"));
    Conn->BeginTrans();
    Conn->Execute(QStringLiteral("insert into t values (1)"));
    EXPECT_TRUE(Conn->InTransaction());
    Conn->RollbackTrans();
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("0"));
    Conn->BeginTrans();
    Conn->Execute(QStringLiteral("insert into t values (2)"));
    Conn->CommitTrans();
    // A sum of 2 shows that only the committed row is there; had the rolled back 1 survived, it
    // would be 3.
    EXPECT_EQ(Value(QStringLiteral("select sum(v) from t")), QStringLiteral("2"));
    try {
        Value(QStringLiteral("select * from no_such_table"));
        ADD_FAILURE() << "a missing table was read";
    } catch (const EDatabaseError& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("no_such_table"))) << E.Message().toStdString();
    }
}

// A command's, a query's or the connection's timeout set by the program ends a statement of the
// source that runs past it, said as the server's timeout is, and the connection goes on; a write
// inside the limit and the defaults are untouched by it.
TEST_F(OdbcProviderTest, TimeoutsSetByTheProgramEndAStatementThatRunsPastThem) {
    Conn->Execute(QStringLiteral("create table t (v integer)"));
    // counts far longer than any limit below
    const String slow = QStringLiteral(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000000000) select count(*) from c");
    TOwned<TADOQuery> q = NewOwned<TADOQuery>(nullptr);
    q->SetConnection(Conn.get());
    q->SQL()->SetText(slow);
    // The limit is in seconds, as the "1 с" in the expected message shows.
    q->SetCommandTimeout(1);
    TOwned<TADOCommand> cmd = NewOwned<TADOCommand>(nullptr);
    cmd->SetConnection(Conn.get());
    cmd->SetCommandText(slow);
    cmd->SetCommandTimeout(1);
    struct Case {
        const char* Name;
        std::function<void()> Run;
    };
    // The connection case has to stay last: it leaves a limit of 1 on Conn, which then holds for
    // that round's insert and for the final count.
    const Case cases[] = {
        {"query", [&] { q->Open(); }},
        {"command", [&] { cmd->Execute(); }},
        {"connection", [&] {
             Conn->SetCommandTimeout(1);
             Conn->Execute(slow);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Run();
            ADD_FAILURE() << "the statement ran past its timeout";
        } catch (const EPgError& e) {
            // 57014 is PostgreSQL's state for a cancelled query; callers get the same exception
            // type and state although the statement ran through ODBC.
            EXPECT_EQ(e.SqlState(), QStringLiteral("57014"));
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Сервер не выполнил запрос за 1 с"))) << e.what();
        }
        EXPECT_FALSE(q->Active());
        Conn->Execute(QStringLiteral("insert into t values (1)"));  // within the connection's limit
    }
    // One insert follows each of the three timeouts, so 3 means the connection took a write after
    // every one.
    EXPECT_EQ(Value(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
}

}  // namespace

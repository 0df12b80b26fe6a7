// The libpq layer against the private cluster.
#include "platform/ado/pgclient.h"
#include "platform/ado/pgsqltext.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/apphooks.h"
#include "platform/rtl/dateutils.h"

#include "support/pg_fixture.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

class PgClientTest : public sdelka::test::PgSuite<> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Conn.Open(QString::fromStdString(Db().OdbcConnectionString()));
        Db().Exec(
            "drop table if exists pgc_t;"
            "create table pgc_t (id serial primary key, name text, price numeric(10,2), d date, ts timestamp,"
            " ok bool, data bytea, n int, note varchar(20), code char(3), big numeric, f float8)");
    }
    std::string Q(const std::string& sql) { return Db().Value(sql); }

    TPgConnection Conn;
};

const char* kInsert =
    "insert into pgc_t (name, price, d, ts, ok, data, n, note, code, big, f) "
    "values (:name, :price, :d, :ts, :ok, :data, :n, :note, :code, :big, :f) returning id";

TEST_F(PgClientTest, StoresAndReadsBackEveryTypeAsTheServerPrintsIt) {
    const TPgParsedSql sql = ParsePgSqlParams(QString::fromUtf8(kInsert));
    ASSERT_EQ(sql.Names.size(), 11);
    const String name = QStringLiteral("Иванов И.И. O'Brien'); drop table pgc_t;--");
    const TPgResult ins = Conn.Execute(
        sql.Sql, {TPgParam::FromVariant(Variant(name)),
                  TPgParam::FromVariant(Variant(QStringLiteral("1234,5")), TPgValueKind::Numeric),
                  TPgParam::FromVariant(Variant(QStringLiteral("5.3.2024")), TPgValueKind::Date),
                  TPgParam::FromVariant(VarFromDateTime(EncodeDateTime(2024, 3, 5, 14, 30, 15, 250))),
                  TPgParam::FromVariant(Variant(true)),
                  TPgParam::FromVariant(VarByteArrayOf(QByteArray("\0\x01\\'\xff", 5))),
                  TPgParam::FromVariant(Variant(-7)),
                  TPgParam::FromVariant(Variant(QStringLiteral("ёлка"))),
                  TPgParam::FromVariant(Variant(QStringLiteral("ab"))),
                  TPgParam::FromVariant(Variant(QStringLiteral("12345678901234567890.123456789")), TPgValueKind::Numeric),
                  TPgParam::FromVariant(Variant(0.1))});
    ASSERT_EQ(ins.RowCount(), 1);
    EXPECT_EQ(ins.RowsAffected(), 1);
    const std::string id = ins.Text(0, 0).toStdString();
    Conn.Execute(QStringLiteral("insert into pgc_t (name) values (null)"));

    // what the server holds, as psql prints it
    EXPECT_EQ(Q("select name from pgc_t where id=" + id), name.toStdString());
    EXPECT_EQ(Q("select price from pgc_t where id=" + id), "1234.50");
    EXPECT_EQ(Q("select d from pgc_t where id=" + id), "2024-03-05");
    EXPECT_EQ(Q("select ts from pgc_t where id=" + id), "2024-03-05 14:30:15.25");
    EXPECT_EQ(Q("select data from pgc_t where id=" + id), "\\x00015c27ff");
    EXPECT_EQ(Q("select code from pgc_t where id=" + id), "ab ");
    EXPECT_EQ(Q("select big from pgc_t where id=" + id), "12345678901234567890.123456789");
    EXPECT_EQ(Q("select count(*) from pgc_t"), "2");

    const TPgResult r = Conn.Execute(QStringLiteral("select * from pgc_t order by id"));
    ASSERT_EQ(r.RowCount(), 2);
    const int price = r.ColumnIndex(QStringLiteral("PRICE"));
    EXPECT_EQ(r.Column(price).Type, PgType::Numeric);
    EXPECT_EQ(r.Column(price).Precision(), 10);
    EXPECT_EQ(r.Column(price).Scale(), 2);
    EXPECT_EQ(r.Column(r.ColumnIndex(QStringLiteral("big"))).Precision(), 0);
    EXPECT_EQ(r.Column(r.ColumnIndex(QStringLiteral("note"))).Length(), 20);
    EXPECT_EQ(r.Column(r.ColumnIndex(QStringLiteral("code"))).Type, PgType::BpChar);
    EXPECT_NE(r.Column(0).Table, 0u);
    EXPECT_EQ(r.Column(price).TableColumn, 3);

    auto v = [&](int row, const char* col) { return r.Value(row, r.ColumnIndex(QString::fromLatin1(col))); };
    EXPECT_EQ(v(0, "name").AsString(), name);
    EXPECT_EQ(BcdToStr(v(0, "price").AsBcd()), QStringLiteral("1234,5"));
    EXPECT_EQ(v(0, "d").AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(PgTimestampText(v(0, "ts").AsDateTime()), QStringLiteral("2024-03-05 14:30:15.250"));
    EXPECT_TRUE(v(0, "ok").AsBoolean());
    EXPECT_EQ(VarByteArrayToBytes(v(0, "data")), QByteArray("\0\x01\\'\xff", 5));
    EXPECT_EQ(v(0, "n").AsInteger(), -7);
    EXPECT_EQ(v(0, "note").AsString(), QStringLiteral("ёлка"));
    EXPECT_EQ(v(0, "code").AsString(), QStringLiteral("ab "));
    EXPECT_EQ(BcdToStr(v(0, "big").AsBcd()), QStringLiteral("12345678901234567890,123456789"));
    EXPECT_DOUBLE_EQ(v(0, "f").AsDouble(), 0.1);
    for (const char* col : {"name", "price", "d", "ts", "ok", "data", "n", "note", "code", "big", "f"}) {
        EXPECT_TRUE(r.IsNull(1, r.ColumnIndex(QString::fromLatin1(col)))) << col;
        EXPECT_TRUE(VarIsNull(v(1, col))) << col;
    }
}

TEST_F(PgClientTest, DateParameterGivenAsTextMeansDayFirstWhateverTheDateStyle) {
    for (const char* style : {"MDY", "SQL, MDY", "Postgres, MDY", "German, DMY"}) {
        Conn.Execute(QStringLiteral("set DateStyle = '%1'").arg(QString::fromLatin1(style)));
        Conn.Execute(QStringLiteral("delete from pgc_t"));
        Conn.Execute(QStringLiteral("insert into pgc_t (d, ts) values ($1, $2)"),
                     {TPgParam::FromVariant(Variant(QStringLiteral("5.3.2024")), TPgValueKind::Date),
                      TPgParam::FromVariant(Variant(QStringLiteral("5.3.2024 7:08")), TPgValueKind::DateTime)});
        EXPECT_EQ(Q("select to_char(d, 'YYYY-MM-DD') from pgc_t"), "2024-03-05") << style;
        // and it reads back as 5 March in that style's output
        const TPgResult r = Conn.Execute(QStringLiteral("select d, ts from pgc_t"));
        EXPECT_EQ(r.Value(0, 0).AsDateTime(), EncodeDate(2024, 3, 5)) << style << " " << r.Text(0, 0).toStdString();
        EXPECT_EQ(PgTimestampText(r.Value(0, 1).AsDateTime()), QStringLiteral("2024-03-05 07:08:00.000")) << style;
    }
}

TEST_F(PgClientTest, ServerErrorsCarryTheServersMessageAndState) {
    try {
        Conn.Execute(QStringLiteral("select * from no_such_table"));
        FAIL() << "no error";
    } catch (const EPgError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("relation \"no_such_table\" does not exist"));
        EXPECT_EQ(e.SqlState(), QStringLiteral("42P01"));
    }
    Conn.Execute(QStringLiteral("insert into pgc_t (id) values (1)"));
    try {
        Conn.Execute(QStringLiteral("insert into pgc_t (id) values ($1)"), {TPgParam::FromVariant(Variant(1))});
        FAIL() << "no error";
    } catch (const EPgError& e) {
        EXPECT_EQ(e.SqlState(), QStringLiteral("23505"));
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("duplicate key value violates unique constraint")));
        EXPECT_EQ(e.Detail(), QStringLiteral("Key (id)=(1) already exists."));
    }
    // the connection goes on working
    EXPECT_EQ(Conn.Execute(QStringLiteral("select 1")).Text(0, 0), QByteArray("1"));

    TPgConnection bad;
    const String cs = QStringLiteral("DATABASE=no_such_db_x;SERVER=%1;PORT=%2;UID=%3")
                          .arg(QString::fromStdString(sdelka::test::PgDatabase::Host()),
                               QString::fromStdString(sdelka::test::PgDatabase::Port()),
                               QString::fromStdString(sdelka::test::PgDatabase::User()));
    try {
        bad.Open(cs);
        FAIL() << "connected";
    } catch (const EPgError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("database \"no_such_db_x\" does not exist"))) << e.what();
    }
    EXPECT_FALSE(bad.Connected());
    EXPECT_THROW(bad.Execute(QStringLiteral("select 1")), EPgError);
}

TEST_F(PgClientTest, TransactionsCommitRollBackAndNeverReportAFailedCommitAsSuccess) {
    EXPECT_FALSE(Conn.InTransaction());
    EXPECT_THROW(Conn.Commit(), EPgError);  // nothing to commit is no success either
    EXPECT_THROW(Conn.Rollback(), EPgError);
    Conn.BeginTransaction();
    EXPECT_TRUE(Conn.InTransaction());
    EXPECT_THROW(Conn.BeginTransaction(), EPgError);
    Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('a')"));
    Conn.Rollback();
    EXPECT_FALSE(Conn.InTransaction());
    EXPECT_EQ(Q("select count(*) from pgc_t"), "0");

    Conn.BeginTransaction();
    Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('b')"));
    Conn.Commit();
    EXPECT_EQ(Q("select count(*) from pgc_t"), "1");

    Conn.BeginTransaction();
    Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('c')"));
    EXPECT_THROW(Conn.Execute(QStringLiteral("insert into pgc_t (id) values ('x')")), EPgError);
    EXPECT_TRUE(Conn.InTransaction());
    EXPECT_THROW(Conn.Commit(), EPgError);
    EXPECT_FALSE(Conn.InTransaction());
    EXPECT_EQ(Q("select count(*) from pgc_t"), "1");
}

TEST_F(PgClientTest, ReadsTheCatalogAndCountsAffectedRows) {
    const TPgResult multi = Conn.Execute(QStringLiteral(
        "insert into pgc_t (name) values ('a'), ('b'), ('c'); update pgc_t set n = 1 where name <> 'b'"));
    EXPECT_EQ(multi.RowsAffected(), 2);
    EXPECT_EQ(Conn.Execute(QStringLiteral("delete from pgc_t where n = 5")).RowsAffected(), 0);

    const QStringList tables = Conn.TableNames();
    EXPECT_TRUE(tables.contains(QStringLiteral("pgc_t")));
    EXPECT_FALSE(tables.contains(QStringLiteral("pg_class")));
    EXPECT_EQ(Conn.FieldNames(QStringLiteral("pgc_t")).mid(0, 3),
              QStringList({QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("price")}));
    EXPECT_THROW(Conn.FieldNames(QStringLiteral("nope")), EPgError);

    const TPgOid oid = Conn.TableOid(QStringLiteral("pgc_t"));
    ASSERT_NE(oid, 0u);
    EXPECT_EQ(Conn.TableOid(QStringLiteral("nope")), 0u);
    EXPECT_EQ(Conn.TableName(oid), QStringLiteral("pgc_t"));
    EXPECT_EQ(Conn.PrimaryKey(oid), QStringList{QStringLiteral("id")});

    Db().Exec("create schema if not exists pgc_s; create table pgc_s.\"Two Key\" (b int, a int, v text, primary key (a, b));"
              "create table pgc_s.nokey (v text)");
    const TPgOid two = Conn.TableOid(QStringLiteral("pgc_s.\"Two Key\""));
    EXPECT_EQ(Conn.TableName(two), QStringLiteral("pgc_s.\"Two Key\""));
    EXPECT_EQ(Conn.PrimaryKey(two), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(Conn.PrimaryKey(Conn.TableOid(QStringLiteral("pgc_s.nokey"))).isEmpty());
    EXPECT_TRUE(Conn.TableNames().contains(QStringLiteral("pgc_s.nokey")));
}

// ---- lost connections, statement timeouts, cancels ----------------------------------------------

// Shortened waits for one test, put back when it ends.
struct TShortWaits {
    TPgWaitLimits Saved = PgWaitLimits();
    TShortWaits(int AStatementTimeout, int AGrace) {
        PgWaitLimits().StatementTimeout = AStatementTimeout;
        PgWaitLimits().ServerGrace = AGrace;
    }
    ~TShortWaits() { PgWaitLimits() = Saved; }
};

class PgLostConnectionTest : public PgClientTest {
protected:
    std::string Pid() { return Conn.Execute(QStringLiteral("select pg_backend_pid()")).Text(0, 0).toStdString(); }
    // Stops the connection's session (SIGSTOP): it answers nothing.
    pid_t StopSession() {
        const pid_t backend = static_cast<pid_t>(std::stoi(Pid()));
        EXPECT_EQ(::kill(backend, SIGSTOP), 0);
        return backend;
    }
    // Lets a session the client gave up on run again, once the client has asked the server to end
    // it (from threads of its own), and waits until it has ended.
    void ResumeGivenUpSession(pid_t Backend) {
        for (int i = 0; i < 1500 && PgEndingAbandonedSessions(); ++i) usleep(10000);
        ::kill(Backend, SIGCONT);
        for (int i = 0; i < 300 && Db().Value("select count(*) from pg_stat_activity where pid = " + std::to_string(Backend)) != "0"; ++i)
            usleep(10000);
    }
    // Ends what a cancelled work left open, as its transaction's scope does, once the cancels it
    // sent have reached the session (the server drops a cancel that finds the session idle).
    void EndCancelledWork() {
        usleep(50000);
        if (Conn.InTransaction()) Conn.Rollback();
        EXPECT_FALSE(Conn.InTransaction());
    }
    void Terminate(const std::string& APid) {
        Db().Exec("select pg_terminate_backend(" + APid + ")");
        // the session is gone once the server no longer lists it
        for (int i = 0; i < 200 && Db().Value("select count(*) from pg_stat_activity where pid = " + APid) != "0"; ++i)
            usleep(10000);
    }
};

TEST_F(PgLostConnectionTest, AnIdleSessionTheServerEndedIsOpenedAgainForTheNextStatement) {
    const std::string before = Pid();
    Terminate(before);
    // nothing was in flight: the statement runs on a new session as if nothing happened
    Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('after')"));
    EXPECT_NE(Pid(), before);
    EXPECT_EQ(Q("select count(*) from pgc_t where name = 'after'"), "1");
    EXPECT_EQ(Conn.StatementTimeout(), PgWaitLimits().StatementTimeout);  // the new session has its limits
}

TEST_F(PgLostConnectionTest, ATransactionLostWithItsSessionRaisesUntilTheCallerEndsIt) {
    Conn.BeginTransaction();
    Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('half')"));
    Terminate(Pid());
    for (int i = 0; i < 2; ++i) {
        try {
            Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('other half')"));
            FAIL() << "the statement ran outside the lost transaction";
        } catch (const EPgError& e) {
            EXPECT_TRUE(e.ConnectionLost());
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Связь с сервером базы данных потеряна, действие не выполнено.\n")))
                << e.what();
        }
    }
    EXPECT_TRUE(Conn.InTransaction());
    EXPECT_NO_THROW(Conn.Rollback());  // the server has rolled it back with the session
    EXPECT_FALSE(Conn.InTransaction());
    Conn.BeginTransaction();
    Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('next')"));
    Conn.Commit();
    EXPECT_EQ(Q("select string_agg(name, ',') from pgc_t"), "next");

    // Commit of a lost transaction says so, once
    Conn.BeginTransaction();
    Terminate(Pid());
    try {
        Conn.Commit();
        FAIL() << "a lost transaction committed";
    } catch (const EPgError& e) {
        EXPECT_TRUE(e.ConnectionLost());
    }
    EXPECT_EQ(Conn.Execute(QStringLiteral("select 2")).Text(0, 0), QByteArray("2"));
}

TEST_F(PgLostConnectionTest, AStatementEndsAtTheStatementTimeoutAndOnACancel) {
    TShortWaits waits(300, 2000);
    Conn.Open(QString::fromStdString(Db().OdbcConnectionString()));
    EXPECT_EQ(Conn.StatementTimeout(), 300);
    try {
        Conn.Execute(QStringLiteral("select pg_sleep(5)"));
        FAIL() << "no timeout";
    } catch (const EPgError& e) {
        EXPECT_EQ(e.SqlState(), QStringLiteral("57014"));
        EXPECT_FALSE(e.ConnectionLost());
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Сервер не выполнил запрос за 1 с, действие не выполнено.\n")))
            << e.what();
    }
    EXPECT_EQ(Conn.Execute(QStringLiteral("select 3")).Text(0, 0), QByteArray("3"));

    // a cancel asked from another thread (a progress window's button) reaches the server
    PgWaitLimits().StatementTimeout = 0;
    Conn.Open(QString::fromStdString(Db().OdbcConnectionString()));
    EXPECT_EQ(Conn.StatementTimeout(), 0);
    std::atomic<bool> stop{false};
    std::thread canceller([&] {
        while (!stop && !PgStatementRunning()) usleep(1000);
        usleep(100000);
        PgCancelRunningStatement();
    });
    try {
        Conn.Execute(QStringLiteral("select pg_sleep(20)"));
        FAIL() << "not cancelled";
    } catch (const EPgError& e) {
        EXPECT_EQ(e.SqlState(), QStringLiteral("57014"));
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Запрос отменён, действие не выполнено.\n"))) << e.what();
    }
    stop = true;
    canceller.join();
    EXPECT_FALSE(PgStatementRunning());
    EXPECT_EQ(Conn.Execute(QStringLiteral("select 4")).Text(0, 0), QByteArray("4"));

    // a cancel request the statement did not ask for (a cancel that reached the server late, after
    // the statement it was sent for; another session's) is told as a cancel, not as a timeout
    const std::string pid = Pid();
    stop = false;
    std::thread other([&] {
        while (!stop && !PgStatementRunning()) usleep(1000);
        usleep(100000);
        Db().Exec("select pg_cancel_backend(" + pid + ")");
    });
    try {
        Conn.Execute(QStringLiteral("select pg_sleep(20)"));
        FAIL() << "not cancelled";
    } catch (const EPgError& e) {
        EXPECT_EQ(e.SqlState(), QStringLiteral("57014"));
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Запрос отменён, действие не выполнено.\n"))) << e.what();
    }
    stop = true;
    other.join();
    EXPECT_EQ(Conn.Execute(QStringLiteral("select 5")).Text(0, 0), QByteArray("5"));
}

// In a long work a cancel ends the work at its next statement; a statement it meets that commits
// (a COMMIT, a write on its own) or opens a transaction says what the server holds.
TEST_F(PgLostConnectionTest, ACancelInALongWorkSaysOfEachStatementWhatTheServerHolds) {
    // what each statement says of a cancel the server answered, however long a loaded machine
    // takes to answer it (a cancel unanswered in its grace gives the session up, told elsewhere)
    TShortWaits waits(PgWaitLimits().StatementTimeout, PgWaitLimits().ServerGrace);
    PgWaitLimits().CancelGrace = 10000;
    struct TCase {
        const char* Name;
        std::function<void()> Run;
    };
    const std::vector<TCase> cases{
        {"commit",
         [&] {
             Conn.BeginTransaction();
             Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('commit')"));
             PgCancelRunningStatement();
             Conn.Commit();
         }},
        {"own", [&] {
             PgCancelRunningStatement();
             Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('own')"));
         }}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        bool done = true;
        {
            TPgCancellableWork work;
            try {
                c.Run();
            } catch (const EPgError& e) {
                done = false;
                EXPECT_EQ(e.SqlState(), QStringLiteral("57014")) << e.what();
            }
        }
        EndCancelledWork();
        EXPECT_EQ(Q("select count(*) from pgc_t where name = '" + std::string(c.Name) + "'"), done ? "1" : "0");
    }
    // a cancel that meets the BEGIN opens the transaction its caller ends, and the work ends at
    // the statement after it
    {
        TPgCancellableWork work;
        PgCancelRunningStatement();
        try {
            Conn.BeginTransaction();
            Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('begun')"));
            Conn.Commit();
            FAIL() << "the work went on after its cancel";
        } catch (const EPgError& e) {
            EXPECT_EQ(e.SqlState(), QStringLiteral("57014")) << e.what();
        }
    }
    EndCancelledWork();
    EXPECT_EQ(Q("select count(*) from pgc_t where name = 'begun'"), "0");
}

// A cancel request travels on its own (a child process through the postmaster): one sent as its
// statement ended must not end the statement after it, and a work's ROLLBACK, which a cancel
// ends in, is never cancelled (the failed transaction would stay open on the server).
TEST_F(PgLostConnectionTest, ACancelEndsNoStatementAfterItsOwnNorTheWorksRollback) {
    TShortWaits waits(PgWaitLimits().StatementTimeout, PgWaitLimits().ServerGrace);
    PgWaitLimits().CancelGrace = 10000;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        Conn.Execute(QStringLiteral("select 1"));
        Conn.Cancel();
        EXPECT_EQ(Conn.Execute(QStringLiteral("select pg_sleep(0.2), 7")).Text(0, 1), QByteArray("7"));
    }
    {
        TPgCancellableWork work;
        Conn.BeginTransaction();
        Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('rolled back')"));
        PgCancelRunningStatement();
        Conn.Cancel();  // and the one the window sends the session at once
        Conn.Rollback();
        EXPECT_FALSE(Conn.InTransaction());
        // the cancel still holds for the work's next statement
        EXPECT_THROW(Conn.Execute(QStringLiteral("select pg_sleep(5)")), EPgError);
    }
    EXPECT_FALSE(Conn.InTransaction());
    EXPECT_EQ(Q("select count(*) from pgc_t where name = 'rolled back'"), "0");
    EXPECT_EQ(Conn.Execute(QStringLiteral("select pg_sleep(0.2), 8")).Text(0, 1), QByteArray("8"));
}

TEST_F(PgLostConnectionTest, AServerThatDoesNotAnswerIsGivenUpAfterTheTimeoutAndItsGrace) {
    TShortWaits waits(300, 700);
    // the user's input as the windows count it
    unsigned long long input = 1;
    auto* const savedHook = UserInputSerial;
    static unsigned long long* counted = nullptr;
    counted = &input;
    UserInputSerial = [] { return *counted; };
    struct TRestoreHook {
        unsigned long long (*Saved)();
        ~TRestoreHook() { UserInputSerial = Saved; }
    } restoreHook{savedHook};
    Conn.Open(QString::fromStdString(Db().OdbcConnectionString()));
    const pid_t backend = StopSession();
    const auto start = std::chrono::steady_clock::now();
    try {
        Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('frozen')"));
        ADD_FAILURE() << "a stopped server answered";
    } catch (const EPgError& e) {
        EXPECT_TRUE(e.ConnectionLost());
        // a write outside a transaction commits on its own: whether it was carried out is not known
        EXPECT_TRUE(e.OutcomeUnknown());
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Связь с сервером прервалась, когда действие подтверждалось: "
                                                          "неизвестно, выполнено ли оно.\n")))
            << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Сервер базы данных не отвечает"))) << e.what();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(5));
    // the stopped session ends once it runs again, before it reads the statement it was sent
    ResumeGivenUpSession(backend);
    // before the user has acted again, no new session is waited for
    const auto again = std::chrono::steady_clock::now();
    try {
        Conn.Execute(QStringLiteral("select 1"));
        ADD_FAILURE() << "a new session was made before the user acted";
    } catch (const EPgError& e) {
        EXPECT_TRUE(e.ConnectionLost());
        EXPECT_FALSE(e.OutcomeUnknown());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(1000));  // no connect waited for
    // the next statement the user asks for runs on a new session; the frozen one wrote nothing
    ++input;
    EXPECT_EQ(Conn.Execute(QStringLiteral("select count(*) from pgc_t where name = 'frozen'")).Text(0, 0), QByteArray("0"));
}

TEST_F(PgLostConnectionTest, OnlyAStatementThatCommitsOnItsOwnHasAnOutcomeNotKnownWhenGivenUp) {
    TShortWaits waits(300, 700);
    struct Case {
        const char* Sql;
        bool Unknown;
    } const cases[] = {{"BEGIN", false}, {"select 1", false}, {"set datestyle = 'ISO, DMY'", false},
                       {"update pgc_t set name = 'x'", true}, {"with d as (delete from pgc_t returning 1) select 1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sql);
        Conn.Open(QString::fromStdString(Db().OdbcConnectionString()));
        const pid_t backend = StopSession();
        try {
            Conn.Execute(QString::fromLatin1(c.Sql));
            ADD_FAILURE() << "a stopped server answered";
        } catch (const EPgError& e) {
            EXPECT_TRUE(e.ConnectionLost());
            EXPECT_EQ(e.OutcomeUnknown(), c.Unknown);
            EXPECT_EQ(e.Message().contains(QStringLiteral("действие не выполнено")), !c.Unknown) << e.what();
        }
        ResumeGivenUpSession(backend);
    }
}

TEST_F(PgLostConnectionTest, ACommitGivenUpHasAnOutcomeNotKnown) {
    TShortWaits waits(300, 700);
    Conn.Open(QString::fromStdString(Db().OdbcConnectionString()));
    Conn.BeginTransaction();
    Conn.Execute(QStringLiteral("insert into pgc_t (name) values ('committing')"));
    const pid_t backend = StopSession();
    try {
        Conn.Commit();
        ADD_FAILURE() << "a stopped server committed";
    } catch (const EPgError& e) {
        EXPECT_TRUE(e.ConnectionLost());
        EXPECT_TRUE(e.OutcomeUnknown());
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Связь с сервером прервалась, когда действие подтверждалось")))
            << e.what();
        EXPECT_FALSE(e.Message().contains(QStringLiteral("не выполнено"))) << e.what();
    }
    EXPECT_FALSE(Conn.InTransaction());
    ResumeGivenUpSession(backend);
}

TEST(PgParams, TextsTheServerCannotHoldAsTheyStandAreRefused) {
    EXPECT_THROW(TPgParam::FromVariant(Variant(QString::fromUtf16(u"до\0после", 8))), EConvertError);
    EXPECT_THROW(TPgParam::FromVariant(Variant(QString::fromUtf16(u"\xD800x", 2))), EConvertError);
    EXPECT_THROW(TPgParam::FromVariant(Variant(QString::fromUtf16(u"x\xDC00", 2))), EConvertError);
    // a whole pair is a character
    EXPECT_EQ(TPgParam::FromVariant(Variant(QString::fromUtf16(u"\xD83D\xDE00", 2))).Data, QByteArray("\xF0\x9F\x98\x80"));
}

TEST_F(PgLostConnectionTest, TheEnvironmentsStatementTimeoutWins) {
    const char* old = std::getenv("PGOPTIONS");
    const std::string saved = old ? old : "";
    setenv("PGOPTIONS", "-c statement_timeout=4321", 1);
    TPgConnection c;
    c.Open(QString::fromStdString(Db().OdbcConnectionString()));
    if (old) setenv("PGOPTIONS", saved.c_str(), 1); else unsetenv("PGOPTIONS");
    EXPECT_EQ(c.StatementTimeout(), 4321);
}

}  // namespace

// ---- rows read while they arrive ----------------------------------------------------------------

namespace {

// Takes every chunk of a stream; the error it ended with, if any, in AError.
std::vector<TPgResult> TakeAll(TPgRowStream& AStream, std::string* AError = nullptr) {
    std::vector<TPgResult> chunks;
    try {
        while (AStream.Take(chunks)) {
        }
    } catch (const EPgError& e) {
        if (!AError) throw;
        *AError = e.SqlState().toStdString() + " " + e.Message().toStdString();
    }
    return chunks;
}

int RowsIn(const std::vector<TPgResult>& AChunks) {
    int n = 0;
    for (const TPgResult& c : AChunks) n += c.RowCount();
    return n;
}

}  // namespace

TEST_F(PgClientTest, RowsReadWhileTheyArriveComeInOrderInWholeChunksAndTheConnectionServesOthersMeanwhile) {
    const String sql = QStringLiteral(
        "select i, case when i % 7 = 0 then null else 'r' || i end as t, $1::date + (i % 3) as d "
        "from generate_series(1, $2::int) i order by i");
    const std::vector<TPgParam> params = {TPgParam::FromVariant(Variant(QStringLiteral("5.3.2024")), TPgValueKind::Date),
                                          TPgParam::FromVariant(Variant(2500))};
    auto rows = Conn.OpenRows(sql, params, 512);
    const TPgResult shape = rows->Shape();
    ASSERT_EQ(shape.ColumnCount(), 3);
    EXPECT_EQ(shape.Column(0).Type, PgType::Int4);
    EXPECT_EQ(shape.Column(2).Type, PgType::Date);
    // another statement on the connection waits for the rest, which stays for the caller
    EXPECT_EQ(Conn.Execute(QStringLiteral("select 7")).Text(0, 0), QByteArray("7"));
    std::vector<TPgResult> chunks = TakeAll(*rows);
    ASSERT_EQ(chunks.size(), 5u);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(chunks[k].RowCount(), 512);
    EXPECT_EQ(chunks[4].RowCount(), 2500 - 4 * 512);
    int expected = 1;
    for (const TPgResult& c : chunks)
        for (int r = 0; r < c.RowCount(); ++r, ++expected) {
            ASSERT_EQ(c.Text(r, 0).toInt(), expected);
            EXPECT_EQ(c.IsNull(r, 1), expected % 7 == 0);
            if (expected % 7) {
                EXPECT_EQ(c.Text(r, 1), QByteArray("r") + QByteArray::number(expected));
            }
            EXPECT_EQ(c.Value(r, 2).AsDateTime(), EncodeDate(2024, 3, 5 + expected % 3));
        }
    EXPECT_FALSE(rows->Take(chunks));  // ended, and stays so
    // no rows, and a statement that fails at once: raised by the open, as Execute raises it
    auto none = Conn.OpenRows(QStringLiteral("select 1 as a where false"), {}, 512);
    EXPECT_EQ(none->Shape().ColumnCount(), 1);
    EXPECT_EQ(RowsIn(TakeAll(*none)), 0);
    try {
        Conn.OpenRows(QStringLiteral("select * from no_such_table"), {}, 512);
        FAIL() << "a failed statement opened";
    } catch (const EPgError& e) {
        EXPECT_EQ(e.SqlState(), QStringLiteral("42P01"));
    }
    // a stream left unread is stopped by the connection's close; the connection opens again
    auto open = Conn.OpenRows(QStringLiteral("select i from generate_series(1, 100000) i"), {}, 512);
    Conn.Close();
    Conn.Open(QString::fromStdString(Db().OdbcConnectionString()));
    EXPECT_EQ(Conn.Execute(QStringLiteral("select 8")).Text(0, 0), QByteArray("8"));
}

// The ways rows stop coming before their end: each is told as the error a statement's wait tells,
// after the rows that came before it, again on the next take, and the connection serves the next
// statement (connecting again where the session went).
TEST_F(PgLostConnectionTest, RowsThatStopComingMidwayEndWithTheErrorAndLeaveTheConnectionUsable) {
    // rows that come slowly: about 1000 a second
    const String slow = QStringLiteral("select i, pg_sleep(0.001) from generate_series(1, 20000) i");
    struct TCase {
        const char* Name;
        String Sql;
        int StatementTimeout;
        std::function<void(TPgRowStream&, const std::string& Pid)> Midway;
        const char* State;
        const char* FirstLine;
        bool Lost;
        int CommandTimeout = 0;  // the caller's limit (ms)
    };
    const std::vector<TCase> cases = {
        {"the server's own error", QStringLiteral("select i, 1 / (3000 - i) from generate_series(1, 5000) i"), 0,
         nullptr, "22012", "", false},
        {"the session terminated", slow, 0, [this](TPgRowStream&, const std::string& Pid) { Terminate(Pid); }, "08006",
         "Связь с сервером базы данных потеряна, действие не выполнено.\n", true},
        {"the statement timeout", slow, 500, nullptr, "57014", "Сервер не выполнил запрос за 1 с, действие не выполнено.\n", false},
        {"the caller's limit", slow, 0, nullptr, "57014", "Сервер не выполнил запрос за 2 с, действие не выполнено.\n", false,
         1500},
        {"a cancel from another thread", slow, 0,
         [](TPgRowStream&, const std::string&) {
             std::thread([] {
                 usleep(200000);
                 PgCancelRunningStatement();
             }).detach();
         },
         "57014", "Запрос отменён, действие не выполнено.\n", false},
        {"the caller's stop", slow, 0, [](TPgRowStream& S, const std::string&) { S.Stop(); }, "57014",
         "Запрос отменён, действие не выполнено.", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TShortWaits waits(c.StatementTimeout, 2000);
        // the limit's cancel is answered however loaded the machine (one left unanswered past its
        // grace gives the session up, which the next test tells)
        if (c.CommandTimeout) PgWaitLimits().CancelGrace = 10000;
        Conn.Open(QString::fromStdString(Db().OdbcConnectionString()));
        const std::string pid = Pid();
        Conn.SetCommandTimeout(c.CommandTimeout);
        auto rows = Conn.OpenRows(c.Sql, {}, 64);
        Conn.SetCommandTimeout(0);  // the limit at the open holds for the rows
        std::vector<TPgResult> first;
        ASSERT_TRUE(rows->Take(first));
        if (c.Midway) c.Midway(*rows, pid);
        std::string error;
        std::vector<TPgResult> rest = TakeAll(*rows, &error);
        ASSERT_FALSE(error.empty()) << "the rows were taken for whole";
        EXPECT_EQ(error.substr(0, 6), std::string(c.State) + " ") << error;
        EXPECT_EQ(error.substr(6, std::strlen(c.FirstLine)), c.FirstLine) << error;
        // what came is in order, short of the whole
        int expected = 1;
        for (const auto* part : {&first, &rest})
            for (const TPgResult& r : *part)
                for (int k = 0; k < r.RowCount(); ++k, ++expected) ASSERT_EQ(r.Text(k, 0).toInt(), expected);
        EXPECT_LT(expected, 5000);
        // and the error stands
        try {
            rows->Take(rest);
            ADD_FAILURE() << "the failed rows ended as whole";
        } catch (const EPgError& e) {
            // A server too busy to answer the stop within the short wait has its session given up:
            // lost, and said so (a loaded machine).
            if (!e.Message().contains(QStringLiteral("Сервер базы данных не отвечает"))) {
                EXPECT_EQ(e.ConnectionLost(), c.Lost) << e.what();
            }
        }
        // the statement no longer runs on the server
        for (int i = 0; i < 200 && Q("select count(*) from pg_stat_activity where state = 'active' and query like '%generate_series%'"
                                     " and pid <> pg_backend_pid()") != "0"; ++i)
            usleep(10000);
        EXPECT_EQ(Q("select count(*) from pg_stat_activity where state = 'active' and query like '%generate_series%'"
                    " and pid <> pg_backend_pid()"),
                  "0");
        EXPECT_EQ(Conn.Execute(QStringLiteral("select 9")).Text(0, 0), QByteArray("9"));
        EXPECT_FALSE(Conn.InTransaction());
    }
}

TEST_F(PgLostConnectionTest, RowsFromAServerThatStopsAnsweringAreGivenUpWithItsSession) {
    // stopped before its statement timeout, it never tells it: the client's limit ends the wait
    TShortWaits waits(1500, 700);
    PgWaitLimits().CancelGrace = 300;
    Conn.Open(QString::fromStdString(Db().OdbcConnectionString()));
    auto rows = Conn.OpenRows(QStringLiteral("select i, pg_sleep(0.001) from generate_series(1, 20000) i"), {}, 64);
    std::vector<TPgResult> first;
    ASSERT_TRUE(rows->Take(first));
    const pid_t backend = static_cast<pid_t>(PQbackendPID(Conn.Handle()));
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    TakeAll(*rows, &error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_NE(error.find("Сервер базы данных не отвечает"), std::string::npos) << error;
    ResumeGivenUpSession(backend);
    EXPECT_FALSE(PgStatementRunning());
}

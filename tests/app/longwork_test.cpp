// Long database work on a thread of its own: the event loop runs while the statement does, the
// other windows take no input meanwhile, "Отмена" (or Escape) cancels it through the installed
// canceller and leaves the dataset closed without a word, and a server error comes back on the UI
// thread.
#include "app/longwork.h"
#include "platform/ado/adodb.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "platform/ado/pgclient.h"
#include "server_stop.h"
#include "support/input.h"
#include "support/pg_fixture.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using sdelka::test::TLongCancelGrace;

class LongWorkTest : public sdelka::test::PgSuite<> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Conn = NewOwned<TADOConnection>(nullptr);
        Conn->SetConnectionString(QString::fromStdString(Db().OdbcConnectionString()));
        Conn->Open();
        Query = NewOwned<TADOQuery>(nullptr);
        Query->SetConnection(Conn.get());
    }
    void TearDown() override { SetStatementCanceller({}); }

    // The small window of the running work, or none.
    static TForm* WorkWindow() {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Name() == u"LongWorkForm" && Screen->Forms(i)->Visible())
                return static_cast<TForm*>(Screen->Forms(i));
        return nullptr;
    }

    TOwned<TADOConnection> Conn;
    TOwned<TADOQuery> Query;
};

TEST_F(LongWorkTest, TheEventLoopRunsWhileTheStatementDoes) {
    TOwned<TForm> other = NewOwned<TForm>(nullptr);
    other->Show();
    int ticks = 0;
    bool shown = false, otherEnabled = true;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        if (WorkWindow()) {
            shown = true;
            otherEnabled = other->Enabled();
        }
    });
    timer.start(10);
    Query->SQL()->SetText(QStringLiteral("select pg_sleep(0.4), 7 as x"));
    EXPECT_TRUE(RunLongOpen(Query.get(), Conn.get(), QStringLiteral("Запрос")));
    EXPECT_GT(ticks, 10);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(otherEnabled);
    EXPECT_TRUE(other->Enabled());
    EXPECT_FALSE(LongWorkRunning());
    EXPECT_EQ(WorkWindow(), nullptr);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("x"))->AsInteger(), 7);
}

TEST_F(LongWorkTest, CancelLeavesTheDatasetClosedAndSaysNothing) {
    // the server's cancel of the backend stands in for the data layer's
    const std::string pid = [&] {
        TOwned<TADOQuery> q = NewOwned<TADOQuery>(nullptr);
        q->SetConnection(Conn.get());
        q->SQL()->SetText(QStringLiteral("select pg_backend_pid() as pid"));
        q->Open();
        return q->FieldByName(QStringLiteral("pid"))->AsString().toStdString();
    }();
    int cancels = 0;
    SetStatementCanceller([&](TADOConnection* C) {
        EXPECT_EQ(C, Conn.get());
        ++cancels;
        Db().Exec("select pg_cancel_backend(" + pid + ")");
    });
    QTimer::singleShot(100, [] {
        if (TForm* w = WorkWindow()) static_cast<TButton*>(w->FindComponent(QStringLiteral("CancelButton")))->Click();
    });
    Query->SQL()->SetText(QStringLiteral("select pg_sleep(30), 1 as x"));
    EXPECT_FALSE(RunLongOpen(Query.get(), Conn.get(), QStringLiteral("Запрос")));
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(Query->Active());
    // the connection serves the next statement
    Query->SQL()->SetText(QStringLiteral("select 2 as x"));
    EXPECT_TRUE(RunLongOpen(Query.get(), Conn.get(), QStringLiteral("Запрос")));
}

// Escape in the work window is its "Отмена": with the client's canceller (the data layer's cancel
// of the connection's statement) the server stops the statement, which leaves nothing behind (a
// statement left to finish would write its row), and the connection goes on.
TEST_F(LongWorkTest, EscapeCancelsTheStatementOnTheServer) {
    const TLongCancelGrace grace;
    SetStatementCanceller([](TADOConnection* C) {
        PgCancelRunningStatement();
        if (C) C->Client().Cancel();
    });
    Db().Exec("create table longwork_done(x integer)");
    const std::string running =
        "select count(*) from pg_stat_activity where datname = current_database() and state='active' and "
        "query like '%pg_sleep(20)%' and pid<>pg_backend_pid()";
    bool pressed = false;
    std::function<void()> press = [&] {
        TForm* w = WorkWindow();
        // the statement is on the server before Escape comes
        if (w && Db().Value(running) == "1") {
            pressed = true;
            sdelka::test::SendKeyToWindow(w->Handle(), Qt::Key_Escape, Qt::NoModifier, u"\x1b"_S);
        } else {
            QTimer::singleShot(20, press);
        }
    };
    QTimer::singleShot(20, press);
    Query->SQL()->SetText(
        QStringLiteral("with w as (insert into longwork_done values (1) returning x) select pg_sleep(20), x from w"));
    EXPECT_FALSE(RunLongOpen(Query.get(), Conn.get(), QStringLiteral("Запрос")));
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(Query->Active());
    EXPECT_EQ(Db().Value(running), "0");
    EXPECT_EQ(Db().Value("select count(*) from longwork_done"), "0");
    Query->SQL()->SetText(QStringLiteral("select 2 as x"));
    ASSERT_TRUE(RunLongOpen(Query.get(), Conn.get(), QStringLiteral("Запрос")));
    EXPECT_EQ(Query->FieldByName(QStringLiteral("x"))->AsInteger(), 2);
    Db().Exec("drop table longwork_done");
}

// "Отмена" pressed while the work has not yet sent its statement (a busy machine, a slow connect)
// still ends the statement the work sends after it.
TEST_F(LongWorkTest, CancelBeforeTheStatementReachesTheServerStillEndsIt) {
    const TLongCancelGrace grace;
    SetStatementCanceller([](TADOConnection* C) {
        PgCancelRunningStatement();
        if (C) C->Client().Cancel();
    });
    std::atomic<bool> cancelled{false};
    std::function<void()> press = [&] {
        if (TForm* w = WorkWindow()) {
            static_cast<TButton*>(w->FindComponent(QStringLiteral("CancelButton")))->Click();
            cancelled = true;
        } else {
            QTimer::singleShot(10, press);
        }
    };
    QTimer::singleShot(0, press);
    Query->SQL()->SetText(QStringLiteral("select pg_sleep(20), 1 as x"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunLongWork(Conn.get(), QStringLiteral("Запрос"), [&] {
        while (!cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Query->Open();
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(Query->Active());
    // the cancel ended with its work: the next one runs
    Query->SQL()->SetText(QStringLiteral("select 2 as x"));
    ASSERT_TRUE(RunLongOpen(Query.get(), Conn.get(), QStringLiteral("Запрос")));
    EXPECT_EQ(Query->FieldByName(QStringLiteral("x"))->AsInteger(), 2);
}

// The small window closed by its title bar's button (or Alt+F4) is its "Отмена": the statement is
// cancelled and the window stays until the work has ended. Hidden instead, it left every other
// window without input and nothing to cancel with until the statement ended.
TEST_F(LongWorkTest, ClosingTheWorkWindowCancelsTheWork) {
    const TLongCancelGrace grace;
    SetStatementCanceller([](TADOConnection* C) {
        PgCancelRunningStatement();
        if (C) C->Client().Cancel();
    });
    const std::string running =
        "select count(*) from pg_stat_activity where datname = current_database() and state='active' and "
        "query like '%pg_sleep(25)%' and pid<>pg_backend_pid()";
    for (const bool byEvent : {false, true}) {
        SCOPED_TRACE(byEvent ? "the window manager's close" : "Close");
        bool closed = false, shownAfter = false;
        std::function<void()> close = [&] {
            TForm* w = WorkWindow();
            if (!w || Db().Value(running) != "1") {
                QTimer::singleShot(20, close);
                return;
            }
            closed = true;
            if (byEvent) {
                QCloseEvent e;
                QCoreApplication::sendEvent(w->Handle(), &e);
            } else {
                w->Close();
            }
            shownAfter = w->Visible();
        };
        QTimer::singleShot(20, close);
        Query->SQL()->SetText(QStringLiteral("select pg_sleep(25), 1 as x"));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(RunLongOpen(Query.get(), Conn.get(), QStringLiteral("Запрос")));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_TRUE(closed);
        EXPECT_TRUE(shownAfter);
        EXPECT_FALSE(Query->Active());
        EXPECT_EQ(Db().Value(running), "0");
        EXPECT_FALSE(LongWorkRunning());
        EXPECT_EQ(WorkWindow(), nullptr);
    }
    // the connection serves the next statement
    Query->SQL()->SetText(QStringLiteral("select 2 as x"));
    ASSERT_TRUE(RunLongOpen(Query.get(), Conn.get(), QStringLiteral("Запрос")));
    EXPECT_EQ(Query->FieldByName(QStringLiteral("x"))->AsInteger(), 2);
}

TEST_F(LongWorkTest, ServerErrorComesBackOnTheUiThread) {
    Query->SQL()->SetText(QStringLiteral("select 1/0 as x"));
    try {
        RunLongOpen(Query.get(), Conn.get(), QStringLiteral("Запрос"));
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("division by zero"))) << E.Message().toStdString();
    }
    EXPECT_FALSE(Query->Active());
    EXPECT_FALSE(LongWorkRunning());
}

// Several lists opened as one work: the first that fails or is cancelled ends it, the lists before
// it stay open and it and those after it stay closed, each list's data sources given back.
TEST_F(LongWorkTest, ListsOpenedInTurnStopAtTheFirstThatFailsOrIsCancelled) {
    auto query = [&](const char* Sql) {
        TOwned<TADOQuery> q = NewOwned<TADOQuery>(nullptr);
        q->SetConnection(Conn.get());
        q->SQL()->SetText(QString::fromLatin1(Sql));
        return q;
    };
    struct TCase {
        const char* Second;
        bool Cancel;
        int Opened;
    } cases[] = {{"select 2 as x", false, 3}, {"select 1/0 as x", false, 1}, {"select pg_sleep(30), 2 as x", true, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Second);
        TOwned<TADOQuery> first = query("select 1 as x"), second = query(c.Second), third = query("select 3 as x");
        TOwned<TDataSource> source = NewOwned<TDataSource>(nullptr);
        source->SetDataSet(second.get());
        std::string pid;
        std::function<void()> press = [&] {
            const std::string running = "select count(*) from pg_stat_activity where query like '%pg_sleep(30)%' and pid=" + pid;
            TForm* w = WorkWindow();
            if (w && Db().Value(running) == "1")
                static_cast<TButton*>(w->FindComponent(QStringLiteral("CancelButton")))->Click();
            else
                QTimer::singleShot(20, press);
        };
        if (c.Cancel) {
            TOwned<TADOQuery> q = query("select pg_backend_pid() as pid");
            q->Open();
            pid = q->FieldByName(QStringLiteral("pid"))->AsString().toStdString();
            SetStatementCanceller([this, pid](TADOConnection*) { Db().Exec("select pg_cancel_backend(" + pid + ")"); });
            QTimer::singleShot(20, [&press] { press(); });
        }
        int opened = -1;
        bool raised = false;
        try {
            opened = RunLongOpen({first.get(), second.get(), third.get()}, Conn.get(), QStringLiteral("Запрос"));
        } catch (const EDatabaseError&) {
            raised = true;
            opened = first->Active() ? (second->Active() ? 2 : 1) : 0;
        }
        SetStatementCanceller({});
        EXPECT_EQ(raised, std::string(c.Second).find("1/0") != std::string::npos);
        EXPECT_EQ(opened, c.Opened);
        EXPECT_TRUE(first->Active());
        EXPECT_EQ(second->Active(), c.Opened == 3);
        EXPECT_EQ(third->Active(), c.Opened == 3);
        EXPECT_EQ(source->DataSet(), second.get());
        EXPECT_FALSE(LongWorkRunning());
        EXPECT_EQ(WorkWindow(), nullptr);
    }
}

}  // namespace

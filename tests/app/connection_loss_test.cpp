// A started client whose server goes away under it: a session ended between two saves, a session
// ended in the middle of a month's rebuild, a server that stops answering during a save, and the
// build-stamp check while the server is away. Driven through the windows, as the user does.
#include "app/daycell.h"
#include "app/form11.h"
#include "app/form19.h"
#include "app/helperpay.h"
#include "app/timesheetrebuild.h"
#include "app/timesheets.h"
#include "app/wagesummary.h"
#include "grid/memtable/memtablevz.h"
#include "app/roles.h"
#include "app/sqlrun.h"
#include "app_fixture.h"
#include "server_stop.h"
#include "platform/ado/adodb.h"
#include "platform/ado/pgclient.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/office/excel.h"
#include "report/rpreport.h"
#include "support/input.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <functional>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

using sdelka::test::AppSuite;
using sdelka::test::Click;
using sdelka::test::TServerStop;
using sdelka::test::TShortServerWaits;

// Shortened waits for one test; sessions opened from now on take them.
struct TShortWaits {
    TPgWaitLimits Saved = PgWaitLimits();
    TShortWaits(int AStatementTimeout, int AGrace) {
        PgWaitLimits().StatementTimeout = AStatementTimeout;
        PgWaitLimits().ServerGrace = AGrace;
    }
    ~TShortWaits() { PgWaitLimits() = Saved; }
};

class ConnectionLoss : public AppSuite<true> {
protected:
    sdelka::test::TServerStopLock ServerStopLock;  // before the client starts: its session too
    void SetUp() override {
        AppSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Start();
        ASSERT_NE(Form9, nullptr);
    }
    void TearDown() override {
        if (StoppedServer) ::kill(StoppedServer, SIGCONT);
        if (Stopped) ::kill(Stopped, SIGCONT);
        AppSuite::TearDown();
    }
    // Escape on a month's list of a timesheet window, its server stopped, ends that month's
    // refresh: the window's other lists are not waited for again (a new session would wait the
    // connect timeout each) and none of them stays on the month shown before.
    void EscapeEndsTheRefresh(const char* Statement, const std::function<void()>& Open, const std::function<void()>& Refresh,
                              const std::function<std::vector<TADOQuery*>()>& Lists) {
        TShortServerWaits waits(/*AConnectTimeout=*/6);
        SignIn(AdminWord2, [&] {
            Responder.AnswerModal([&](TCustomForm*) {
                for (TADOQuery* q : Lists()) ASSERT_TRUE(q->Active()) << q->Name().toStdString();
                TServerStop stop(Db());
                stop.Arm(QString::fromLatin1(Statement), false, 800);
                Responder.Clear();
                Refresh();
                EXPECT_TRUE(stop.Stopped() && stop.Escaped());
                // nothing more is asked of the server: no other list waits for it again (a new
                // session would wait its connect timeout)
                EXPECT_EQ(stop.CallsAfterEscape(), 0) << stop.FirstAfterEscape();
                EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
                for (TADOQuery* q : Lists()) EXPECT_FALSE(q->Active()) << q->Name().toStdString();
                stop.ResumePostmasterFirst();
            });
            Open();
        });
    }
    // Escape on the month of a window by nomenclature group, its server stopped, leaves its query
    // and its table closed, without a message and the window's commands usable; with the server
    // back the month shows again.
    void EscapeEndsTheMonthByGroup(TNomGroupForm* Form, const char* Statement, const std::function<void()>& Open) {
        TShortServerWaits waits(/*AConnectTimeout=*/6);
        SignIn(AdminWord2, [&] {
            Responder.AnswerModal([&](TCustomForm* F) {
                ASSERT_EQ(F, Form);
                ASSERT_TRUE(Form->MonthQuery()->Active() && Form->MonthTable()->Active());
                const int month = Form->ComboBox1->ItemIndex();
                Form->ComboBox1->SetItemIndex(month == 0 ? 1 : 0);
                {
                    TServerStop stop(Db());
                    stop.Arm(QString::fromLatin1(Statement), false, 800);
                    Responder.Clear();
                    Form->ComboBox1Change(Form->ComboBox1);
                    EXPECT_TRUE(stop.Stopped() && stop.Escaped());
                    EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
                    EXPECT_FALSE(Form->MonthQuery()->Active());
                    EXPECT_FALSE(Form->MonthTable()->Active());
                    EXPECT_FALSE(Form->Busy());
                    for (TWinControl* c : std::initializer_list<TWinControl*>{Form->ComboBox1, Form->Button2, Form->Button5, Form->Button1})
                        EXPECT_TRUE(c->Enabled()) << c->Name().toStdString();
                    stop.ResumePostmasterFirst();
                }
                UserActs();
                Form->ComboBox1->SetItemIndex(month);
                Form->ComboBox1Change(Form->ComboBox1);
                EXPECT_TRUE(Form->MonthQuery()->Active() && Form->MonthTable()->Active());
                EXPECT_GT(Form->MonthTable()->RecordCount(), 0);
            });
            Open();
        });
    }
    // The user goes on: after a wait given up the client makes no new session before the user
    // has pressed a key or a button.
    static void UserActs() { sdelka::test::SendKey(Form1->Handle(), Qt::Key_Shift); }
    std::string ClientPid() {
        UserActs();
        return DataModule6->ADO_DB->Client().Execute(QStringLiteral("select pg_backend_pid()")).Text(0, 0).toStdString();
    }
    // Ends the session as pg_terminate_backend (or a server restart) does, and waits until it is gone.
    void Terminate(const std::string& Pid) {
        Db().Exec("select pg_terminate_backend(" + Pid + ")");
        WaitGone(Pid);
    }
    void WaitGone(const std::string& Pid) {
        for (int i = 0; i < 500 && Db().Value("select count(*) from pg_stat_activity where pid = " + Pid) != "0"; ++i)
            usleep(10000);
    }
    // The client's session takes the current wait limits.
    void Reconnect() {
        Terminate(ClientPid());
        DataModule6->ADO_DB->Execute(QStringLiteral("select 1"));
    }
    // Adds an operation kind from the kinds list, as the user does; Midway runs once the card is
    // filled, just before its save is clicked.
    void AddKind(const String& Name, const std::function<void()>& Midway = {}, const std::function<void()>& InList = {}) {
        UserActs();  // the menu's "Операции"
        Responder.AnswerModal([&](TCustomForm*) {
            Responder.AnswerModal([&](TCustomForm*) {
                Form9->Edit1->SetText(Name);
                if (Midway) Midway();
                Click(Form9->Button1);
            });
            Click(Form8->Button1);
            if (InList) InList();
        });
        Form8->ShowDirectory();
    }
    std::string Kinds(const char* Name) {
        return Db().Value(std::string("select count(*) from accounts_dep.vid_oper where vid = '") + Name + "'");
    }
    // The sessions the client gave up on have been asked to end (from threads of the client's own).
    static void WaitAbandonedSessions() {
        for (int i = 0; i < 1500 && PgEndingAbandonedSessions(); ++i) usleep(10000);
    }
    pid_t Stopped = 0;
    pid_t StoppedServer = 0;
};

TEST_F(ConnectionLoss, TheSecondSaveAfterTheSessionEndedWorksAfterOneReconnect) {
    AddKind(QStringLiteral("Первая"));
    EXPECT_EQ(Kinds("Первая"), "1");
    const std::string before = ClientPid();
    Terminate(before);
    Responder.Clear();
    AddKind(QStringLiteral("Вторая"), {}, [&] {
        // the data module's list shows the new kind, and its other rows are still there
        EXPECT_TRUE(DataModule6->Vid_oper->Active());
        EXPECT_TRUE(DataModule6->Vid_oper->Locate(QStringLiteral("vid"), QStringLiteral("Вторая"), {}));
        EXPECT_TRUE(DataModule6->Vid_oper->Locate(QStringLiteral("vid"), QStringLiteral("Первая"), {}));
    });
    EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
    EXPECT_EQ(Kinds("Вторая"), "1");
    EXPECT_NE(ClientPid(), before);
}

TEST_F(ConnectionLoss, ASessionEndedDuringAMonthsRebuildLeavesTheMonthAsItWas) {
    const std::string rows = "select string_agg(concat_ws('|', w_id, smena, d1, d2, d3, d4, d5, d6, d7, d8, d9, d10, d11, "
                             "d12, d13, d14, d15), ';' order by id) from accounts_dep.h_dizuv where month=3 and year=2024";
    Db().Exec("insert into accounts_dep.smena(w_id, smena, data, time, kol_vo, brak, cena, o_id) values "
              "(5, 1, '2024-03-05', 7, 1, 0, 1, 1)");
    Db().Exec("insert into accounts_dep.h_dizuv(w_id, smena, month, year, d5) values (5, 1, 3, 2024, 3)");
    const std::string before = Db().Value(rows);
    // the rebuild's session ends inside its transaction, while it waits for the month that another
    // session holds, as a restarted server ends it
    const std::string pid = ClientPid();
    const std::string key = "hashtextextended('" + TimesheetMonthLockName(3, 2024).toStdString() + "', 0)";
    Db().Exec("select pg_advisory_lock(" + key + ")");
    std::thread ender([&] {
        for (int i = 0; i < 500 && Db().Value("select count(*) from pg_stat_activity where pid = " + pid +
                                              " and wait_event_type = 'Lock'") == "0";
             ++i)
            usleep(10000);
        Terminate(pid);
    });
    try {
        RebuildShiftTimesheet(DataModule6->ADO_DB, 3, 2024);
        ADD_FAILURE() << "the rebuild went through";
    } catch (const EPgError& E) {
        EXPECT_TRUE(E.ConnectionLost());
        EXPECT_TRUE(E.Message().startsWith(QStringLiteral("Связь с сервером базы данных потеряна, действие не выполнено.")))
            << E.Message().toStdString();
    }
    ender.join();
    Db().Exec("select pg_advisory_unlock(" + key + ")");
    EXPECT_EQ(Db().Value(rows), before);
    EXPECT_FALSE(DataModule6->ADO_DB->InTransaction());
    // the next rebuild works on a new session
    RebuildShiftTimesheet(DataModule6->ADO_DB, 3, 2024);
    EXPECT_NE(Db().Value(rows), before);
    EXPECT_EQ(Db().Value("select d5 from accounts_dep.h_dizuv where w_id=5 and smena=1 and month=3 and year=2024"), "7");
}

TEST_F(ConnectionLoss, ASaveOnAStoppedServerGivesUpAfterTheTimeoutAndEscapeEndsItSooner) {
    TShortWaits waits(1500, 500);
    Reconnect();
    using Clock = std::chrono::steady_clock;
    auto freeze = [&] {
        Stopped = static_cast<pid_t>(std::stoi(ClientPid()));
        ASSERT_EQ(::kill(Stopped, SIGSTOP), 0);
    };
    auto thaw = [&] {
        WaitAbandonedSessions();
        ::kill(Stopped, SIGCONT);
        WaitGone(std::to_string(Stopped));
        Stopped = 0;
    };

    Responder.Clear();
    Clock::time_point start;
    AddKind(QStringLiteral("Замороженная"), [&] {
        freeze();
        start = Clock::now();
    });
    const auto waited = Clock::now() - start;
    thaw();
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("Связь с сервером базы данных потеряна, действие не выполнено.")))
        << Messages()[0].toStdString();
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("Сервер базы данных не отвечает"))) << Messages()[0].toStdString();
    EXPECT_GE(waited, std::chrono::milliseconds(1500));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_EQ(Kinds("Замороженная"), "0");

    // with a long timeout, Escape pressed in the card after a second and a half ends the wait
    PgWaitLimits().StatementTimeout = 60000;
    Reconnect();
    Responder.Clear();
    bool sawWaitCursor = false;
    AddKind(QStringLiteral("Отменённая"), [&] {
        freeze();
        start = Clock::now();
        QTimer::singleShot(1500, [&] {
            sawWaitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            sdelka::test::SendKey(Form9->Edit1->Handle(), Qt::Key_Escape);
        });
    });
    const auto cancelled = Clock::now() - start;
    thaw();
    EXPECT_TRUE(sawWaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("Запрос отменён, действие не выполнено."))) << Messages()[0].toStdString();
    EXPECT_LT(cancelled, std::chrono::seconds(30));  // the statement's own limit is 60 s
    EXPECT_EQ(Kinds("Отменённая"), "0");

    // and the next save works
    Responder.Clear();
    AddKind(QStringLiteral("После"));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Kinds("После"), "1");
}

TEST_F(ConnectionLoss, EscapeEndsAWaitOnAStoppedServerAtOnceAndTheNextSaveConnectsAgain) {
    // the whole server stops: the client's session and the postmaster, which takes cancel requests
    // and new sessions, so neither a cancel nor a reconnect can be answered
    TShortWaits waits(60000, 3000);
    Reconnect();
    using Clock = std::chrono::steady_clock;
    Responder.Clear();
    Clock::time_point start, escaped;
    bool sawWaitCursor = false;
    AddKind(QStringLiteral("Остановленная"), [&] {
        Stopped = static_cast<pid_t>(std::stoi(ClientPid()));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(Stopped));
        ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
        StoppedServer = static_cast<pid_t>(QString::fromLatin1(stat.readAll()).section(u')', -1).split(u' ', Qt::SkipEmptyParts).at(1).toInt());
        ASSERT_GT(StoppedServer, 1);
        ASSERT_EQ(::kill(StoppedServer, SIGSTOP), 0);
        ASSERT_EQ(::kill(Stopped, SIGSTOP), 0);
        start = Clock::now();
        QTimer::singleShot(1200, [&] {
            sawWaitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            escaped = Clock::now();
            sdelka::test::SendKey(Form9->Edit1->Handle(), Qt::Key_Escape);
        });
    });
    const auto afterEscape = Clock::now() - escaped;
    EXPECT_TRUE(sawWaitCursor);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("Запрос отменён, действие не выполнено."))) << Messages()[0].toStdString();
    // the wait ended with the cancel's grace, not with the connect timeout of a cancel request or
    // of a new session to end the old one
    EXPECT_LT(afterEscape, std::chrono::milliseconds(PgWaitLimits().ConnectTimeout * 1000));
    ::kill(StoppedServer, SIGCONT);
    StoppedServer = 0;
    WaitAbandonedSessions();
    ::kill(Stopped, SIGCONT);
    WaitGone(std::to_string(Stopped));
    Stopped = 0;
    EXPECT_EQ(Kinds("Остановленная"), "0");

    // the next save makes its session again
    Responder.Clear();
    AddKind(QStringLiteral("Следующая"));
    EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
    EXPECT_EQ(Kinds("Следующая"), "1");
}

TEST_F(ConnectionLoss, ASaveThatFoundTheServerAwayIsSaidOnceThoughTheTimerTicksUnderItsBox) {
    // the server refuses new sessions of the database, as one that is restarting does
    const std::string name = Db().Name();
    sdelka::test::PgConnection admin("host=" + sdelka::test::PgDatabase::Host() + " port=" + sdelka::test::PgDatabase::Port() +
                                     " user=" + sdelka::test::PgDatabase::User() + " dbname=postgres");
    struct TAllowAgain {
        sdelka::test::PgConnection& Admin;
        std::string Name;
        ~TAllowAgain() { Admin.Exec("alter database \"" + Name + "\" allow_connections true"); }
    } allowAgain{admin, name};
    // the 30-second timer ticks while the save's box is open
    struct TTicking : TScriptedResponder {
        int Message(const TMessageRequest& Request) override {
            try {
                Form1->Timer1Timer(Form1->Timer1);
            } catch (...) {
                Application->HandleException(Form1);
            }
            return TScriptedResponder::Message(Request);
        }
    } ticking;
    TResponderScope scope(&ticking);
    ticking.AnswerModal([&](TCustomForm*) {
        Form9->Edit1->SetText(QStringLiteral("Без сервера"));
        admin.Exec("alter database \"" + name + "\" allow_connections false");
        Terminate(ClientPid());
        Click(Form9->Button1);
    });
    Form9->ShowNew();
    ASSERT_EQ(ticking.MessageCount(), 1);
    for (const auto& call : ticking.Calls()) {
        if (call.Kind == TScriptedResponder::ckMessage) {
            EXPECT_TRUE(call.Text.contains(QStringLiteral("Связь с сервером базы данных потеряна"))) << call.Text.toStdString();
        }
    }
}

TEST_F(ConnectionLoss, TheRecordCardClosesWhileTheServerIsAwayAfterItsSave) {
    // A record saved, a helper collected under it; then the server refuses new sessions of the
    // database, as one that is restarting does, and the user closes the card.
    const std::string name = Db().Name();
    sdelka::test::PgConnection admin("host=" + sdelka::test::PgDatabase::Host() + " port=" + sdelka::test::PgDatabase::Port() +
                                     " user=" + sdelka::test::PgDatabase::User() + " dbname=postgres");
    struct TAllowAgain {
        sdelka::test::PgConnection& Admin;
        std::string Name;
        ~TAllowAgain() { Admin.Exec("alter database \"" + Name + "\" allow_connections true"); }
    } allowAgain{admin, name};
    Db().Exec("delete from accounts_dep.smena where data = '2025-06-03'");
    int key = 0;
    auto helpers = [&] {
        return Db().Value("select count(*) from accounts_dep.person_temp where id_smena=" + std::to_string(key));
    };
    SignIn(AdminWord2, [&] {
        Responder.AnswerModal([&](TCustomForm*) {
            Form11->WorkerId = 15;
            Form11->Edit1->SetText(QStringLiteral("Семёнова Наталья Игоревна"));
            Form11->OperationId = 1;
            Form11->ProductId = 1;
            Form11->Price = 20;
            Form11->Edit2->SetText(QStringLiteral("СТ-100; Резка; Заготовки"));
            Form11->Edit3->SetText(QStringLiteral("4"));
            Form11->Edit6->SetText(QStringLiteral("2"));
            Form11->DTimeP->SetDate(EncodeDate(2025, 6, 3));
            Click(Form11->Button1);
            key = Form11->RecordKey;
            ASSERT_GT(key, 0);
            ASSERT_FALSE(Form11->Button1->Enabled());  // the helper stage
            // collected by the card, as "Добавить" collects it
            Form11->HelpersAdded.push_back(AddHelper(DataModule6->ADO_DB, key, 14, 84, 4));
            admin.Exec("alter database \"" + name + "\" allow_connections false");
            Terminate(ClientPid());
            Responder.Clear();
            Click(Form11->Button2);  // "Выход"
        });
        Click(Form1->Button1);
        // the card is closed, and what could not be removed is said once
        EXPECT_EQ(Form11->ModalResult(), mrCancel);
        EXPECT_FALSE(Form11->Visible());
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_TRUE(Messages()[0].contains(QStringLiteral("Связь с сервером базы данных потеряна"))) << Messages()[0].toStdString();
        // the record stays saved; its helper stays collected, whole
        admin.Exec("alter database \"" + name + "\" allow_connections true");
        EXPECT_EQ(Db().Value("select count(*) from accounts_dep.smena where id=" + std::to_string(key)), "1");
        EXPECT_EQ(helpers(), "1");

        // with the server back, the card of that record closes and takes its helpers along
        UserActs();
        Responder.Clear();
        Responder.AnswerModal([&](TCustomForm*) { Click(Form11->Button2); });
        Form11->ShowModal();
        EXPECT_EQ(Form11->ModalResult(), mrCancel);
        EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
        EXPECT_EQ(helpers(), "0");
    });
}

TEST_F(ConnectionLoss, TheBuildStampCheckShowsNoBoxWhileTheServerIsAway) {
    // the server refuses new sessions of the database, as one that is restarting does
    const std::string name = Db().Name();
    sdelka::test::PgConnection admin("host=" + sdelka::test::PgDatabase::Host() + " port=" + sdelka::test::PgDatabase::Port() +
                                     " user=" + sdelka::test::PgDatabase::User() + " dbname=postgres");
    admin.Exec("alter database \"" + name + "\" allow_connections false");
    Terminate(ClientPid());
    auto tick = [] {
        try {
            Form1->Timer1Timer(Form1->Timer1);
        } catch (...) {
            Application->HandleException(Form1);
        }
    };
    // the timer ticks on while the first message is open, and again after it
    struct TTicking : TScriptedResponder {
        std::function<void()> Tick;
        int Message(const TMessageRequest& Request) override {
            Tick();
            return TScriptedResponder::Message(Request);
        }
    } ticking;
    ticking.Tick = tick;
    TResponderScope scope(&ticking);
    // a check the user did not ask for: what goes wrong with it goes to the log, never into a box
    tick();
    tick();
    EXPECT_TRUE(ticking.Calls().empty()) << ticking.Calls()[0].Text.toStdString();
    admin.Exec("alter database \"" + name + "\" allow_connections true");
    tick();
    EXPECT_TRUE(ticking.Calls().empty());
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(ConnectionLoss, StartingOnAStoppedServerShowsAWindowWhereEscapeGivesUp) {
    TShortServerWaits waits(/*AConnectTimeout=*/30);
    // the postmaster stops: no new session can be made; the client starts again
    const std::string pid = ClientPid();
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromStdString(pid)));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    StoppedServer = static_cast<pid_t>(QString::fromLatin1(stat.readAll()).section(u')', -1).split(u' ', Qt::SkipEmptyParts).at(1).toInt());
    ASSERT_GT(StoppedServer, 1);
    FreeApplicationForms();
    ASSERT_EQ(::kill(StoppedServer, SIGSTOP), 0);
    using Clock = std::chrono::steady_clock;
    bool windowShown = false;
    Clock::time_point escaped;
    // the user sees the window and presses Escape in it
    QTimer escape;
    QObject::connect(&escape, &QTimer::timeout, [&] {
        for (int i = 0; i < Screen->FormCount() && !windowShown; ++i) {
            TCustomForm* f = Screen->Forms(i);
            if (f->Name() == u"LongWorkForm" && f->Visible()) {
                windowShown = true;
                escaped = Clock::now();
                sdelka::test::SendKeyToWindow(f->Handle(), Qt::Key_Escape, Qt::NoModifier, u"\x1b"_S);
            }
        }
    });
    escape.start(300);
    Responder.Clear();
    Start();
    escape.stop();
    const auto afterEscape = Clock::now() - escaped;
    ::kill(StoppedServer, SIGCONT);
    StoppedServer = 0;
    EXPECT_TRUE(windowShown);
    EXPECT_LT(afterEscape, std::chrono::seconds(15));  // the connect's own limit is 30 s
    EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка!|Подключение к БД отсутсвует!!!")});
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Form23, nullptr);
}

TEST_F(ConnectionLoss, AfterEscapeEndsARebuildNoSecondWaitFollows) {
    // a new session would wait a minute for the stopped server: far beyond what ending the wait
    // at Escape takes, however loaded the machine
    TShortServerWaits waits(/*AConnectTimeout=*/60);
    using Clock = std::chrono::steady_clock;
    SignIn(AdminWord2, [&] {
        Responder.AnswerModal([&](TCustomForm*) {
            ASSERT_TRUE(Form27->ModeQuery->Active());
            TServerStop stop(Db());
            stop.Arm(QStringLiteral("delete from accounts_dep.h_dizuv"), false, 800);
            Responder.Clear();
            Click(Form27->Button3);
            const auto afterEscape = Clock::now() - stop.EscapedAt();
            EXPECT_TRUE(stop.Stopped() && stop.Escaped());
            // the wait ended at Escape (and the cancel's grace), the list was not waited for again
            // (its read is refused at once: no new session is asked of the stopped server), and
            // nothing was said of it
            EXPECT_LT(afterEscape, std::chrono::seconds(30));
            EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
            EXPECT_TRUE(Form27->Button3->Enabled());
            stop.ResumePostmasterFirst();
        });
        Form1->N20Click(nullptr);
    });
}

// Escape on a rebuild whose COMMIT met the stopped server: whether the month was rebuilt is not
// known, and the window says so (not nothing, as after a rebuild cancelled before it wrote); its
// commands are usable, and the client settles the commit once the server is back.
TEST_F(ConnectionLoss, ARebuildWhoseCommitWasGivenUpSaysItsOutcomeIsNotKnown) {
    TShortServerWaits waits(/*AConnectTimeout=*/6);
    const struct {
        const char* Name;
        void (*Open)();
        TButton* (*Rebuild)();
    } cases[] = {
        {"monthly", [] { Form1->N20Click(nullptr); }, [] { return Form27->Button3; }},
        {"per shift", [] { Form1->N13Click(nullptr); }, [] { return Form19->Button1; }},
    };
    SignIn(AdminWord2, [&] {
        for (const auto& c : cases) {
            Responder.AnswerModal([&](TCustomForm*) {
                {
                    TServerStop stop(Db());
                    stop.Arm(QStringLiteral("select txid_current_if_assigned()"), /*AfterIt=*/true, 800);
                    Responder.Clear();
                    Click(c.Rebuild());
                    EXPECT_TRUE(stop.Stopped() && stop.Escaped()) << c.Name;
                    const auto m = Messages();
                    ASSERT_EQ(m.size(), 1u) << c.Name;
                    EXPECT_TRUE(m[0].startsWith(QStringLiteral("Ошибка|") + OutcomeUnknownMessage)) << c.Name << ": " << m[0].toStdString();
                    EXPECT_TRUE(c.Rebuild()->Enabled()) << c.Name;
                    EXPECT_EQ(GivenUpCommits(DataModule6->ADO_DB).size(), 1u) << c.Name;
                    stop.ResumeSessionFirst();  // the session makes the commit it was sent
                }
                UserActs();
                Responder.Clear();
                ResolveGivenUpCommits(DataModule6->ADO_DB);
                EXPECT_TRUE(GivenUpCommits(DataModule6->ADO_DB).empty()) << c.Name;
            });
            c.Open();
        }
    });
}

TEST_F(ConnectionLoss, EscapeOnTheMonthlyTimesheetsListEndsItsRefresh) {
    EscapeEndsTheRefresh(
        "select p.s_caption fio", [] { Form1->N20Click(nullptr); },
        [] {
            Form27->ComboBox1->SetItemIndex(Form27->ComboBox1->ItemIndex() == 0 ? 1 : 0);
            Form27->ComboBox1Change(Form27->ComboBox1);
        },
        [] { return std::vector<TADOQuery*>{Form27->ModeQuery, Form27->all_price, Form27->price, Form27->price7, Form27->price8}; });
}

// The month's rows read, the sums of the line below them given up on: the rows keep their own
// month's day columns, not those of the month shown before (February's hidden 30 and 31).
TEST_F(ConnectionLoss, SumsGivenUpOnLeaveTheMonthsRowsWithTheirDays) {
    TShortServerWaits waits(/*AConnectTimeout=*/6);
    SignIn(AdminWord2, [&] {
        Responder.AnswerModal([&](TCustomForm*) {
            auto day = [](int D) { return Form27->DBGrid->Columns()->Items(1 + D); };  // d1 is column 2
            Form27->cb_year->SetKeyValue(2024);
            Form27->ComboBox1->SetItemIndex(1);
            Form27->ComboBox1Change(Form27->ComboBox1);
            ASSERT_TRUE(Form27->all_price->Active());
            ASSERT_FALSE(day(30)->Visible());
            TServerStop stop(Db());
            stop.Arm(QStringLiteral("select (coalesce("), false, 800);  // the first of the sums
            Responder.Clear();
            Form27->ComboBox1->SetItemIndex(2);
            Form27->ComboBox1Change(Form27->ComboBox1);
            EXPECT_TRUE(stop.Stopped() && stop.Escaped());
            EXPECT_TRUE(Form27->ModeQuery->Active());
            EXPECT_FALSE(Form27->all_price->Active());
            for (int d : {29, 30, 31}) {
                EXPECT_TRUE(day(d)->Visible()) << d;
                EXPECT_NE(day(d)->Title()->Font()->Color(), clSilver) << d;
            }
            // 30 March 2024 was a Saturday
            EXPECT_EQ(day(30)->Font()->Color(), clRed);
            EXPECT_EQ(day(29)->Font()->Color(), clWindowText);
            stop.ResumePostmasterFirst();
        });
        Form1->N20Click(nullptr);
    });
}

// The month's rows given up on, "Обновить" with the server back reads that month whole: its rows,
// its day columns and its sums, not its rows under the days of the month shown before.
TEST_F(ConnectionLoss, RefreshAfterAMonthGivenUpOnShowsThatMonthWhole) {
    TShortServerWaits waits(/*AConnectTimeout=*/6);
    SignIn(AdminWord2, [&] {
        Responder.AnswerModal([&](TCustomForm*) {
            auto day = [](int D) { return Form27->DBGrid->Columns()->Items(1 + D); };
            Form27->cb_year->SetKeyValue(2024);
            Form27->ComboBox1->SetItemIndex(1);
            Form27->ComboBox1Change(Form27->ComboBox1);
            ASSERT_FALSE(day(31)->Visible());
            {
                TServerStop stop(Db());
                stop.Arm(QStringLiteral("select p.s_caption fio"), false, 800);
                Responder.Clear();
                Form27->ComboBox1->SetItemIndex(2);
                Form27->ComboBox1Change(Form27->ComboBox1);
                EXPECT_TRUE(stop.Stopped() && stop.Escaped());
                EXPECT_FALSE(Form27->ModeQuery->Active());
                stop.ResumePostmasterFirst();
            }
            UserActs();
            Click(Form27->Button5);
            EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
            EXPECT_TRUE(Form27->ModeQuery->Active());
            EXPECT_TRUE(Form27->all_price->Active());
            for (int d : {30, 31}) EXPECT_TRUE(day(d)->Visible()) << d;
        });
        Form1->N20Click(nullptr);
    });
}

TEST_F(ConnectionLoss, EscapeOnAShiftsListEndsThePerShiftRefresh) {
    EscapeEndsTheRefresh(
        "select person.s_caption fio", [] { Form1->N13Click(nullptr); },
        [] {
            Form19->ComboBox1->SetItemIndex(Form19->ComboBox1->ItemIndex() == 0 ? 1 : 0);
            Form19->ComboBox1Change(Form19->ComboBox1);
        },
        [] { return std::vector<TADOQuery*>{DataModule6->H_Dizuv_1, DataModule6->H_Dizuv_2, DataModule6->H_Dizuv_3}; });
}

// The same on the per-shift timesheet: the first shift of March given up on, "Обновить" with the
// server back shows March in all three shifts, not March in one and February in the others.
TEST_F(ConnectionLoss, RefreshAfterShiftsGivenUpOnShowsTheMonthInEveryShift) {
    TShortServerWaits waits(/*AConnectTimeout=*/6);
    SignIn(AdminWord2, [&] {
        Responder.AnswerModal([&](TCustomForm*) {
            Form19->ComboBox2->SetItemIndex(Form19->ComboBox2->Items()->IndexOf(QStringLiteral("2024")));
            Form19->ComboBox1->SetItemIndex(1);
            Form19->ComboBox1Change(Form19->ComboBox1);
            {
                TServerStop stop(Db());
                stop.Arm(QStringLiteral("select person.s_caption fio"), false, 800);
                Responder.Clear();
                Form19->ComboBox1->SetItemIndex(2);
                Form19->ComboBox1Change(Form19->ComboBox1);
                EXPECT_TRUE(stop.Stopped() && stop.Escaped());
                stop.ResumePostmasterFirst();
            }
            UserActs();
            Click(Form19->Button5);
            EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
            for (TADOQuery* q : {DataModule6->H_Dizuv_1, DataModule6->H_Dizuv_2, DataModule6->H_Dizuv_3}) {
                EXPECT_TRUE(q->Active()) << q->Name().toStdString();
                EXPECT_EQ(q->Parameters()->ParamByName(QStringLiteral("mnth"))->Value().AsInteger(), 3) << q->Name().toStdString();
            }
            // day 31 of March is a day of the month in every shift's grid
            for (TDBGrid* g : {Form19->DBGrid1, Form19->DBGrid2, Form19->DBGrid3})
                EXPECT_FALSE(g->Columns()->Items(31)->ReadOnly()) << g->Name().toStdString();
        });
        Form1->N13Click(nullptr);
    });
}

// A month's list that fails (its table held by another session past the statement's limit) ends
// the refresh as Escape does, the error told: neither the sums of the month shown before nor the
// other shifts' lists of it stay beside the month chosen.
TEST_F(ConnectionLoss, AMonthsListThatFailsLeavesNothingOfTheMonthBefore) {
    TShortWaits waits(1500, 500);
    SignIn(AdminWord2, [&] {
        Reconnect();
        sdelka::test::PgConnection locker(Db().ConnInfo());
        auto failedRefresh = [&](TComboBox* Month, const std::function<void()>& Refresh) {
            locker.Exec("begin; lock table accounts_dep.h_dizuv in access exclusive mode");
            Month->SetItemIndex(Month->ItemIndex() == 0 ? 1 : 0);
            bool raised = false;
            try {
                Refresh();
            } catch (const EDatabaseError&) {
                raised = true;
            }
            locker.Exec("rollback");
            EXPECT_TRUE(raised);
        };
        Responder.AnswerModal([&](TCustomForm*) {
            for (TADOQuery* q : {Form27->ModeQuery, Form27->all_price, Form27->price, Form27->price7, Form27->price8})
                ASSERT_TRUE(q->Active()) << q->Name().toStdString();
            failedRefresh(Form27->ComboBox1, [] { Form27->ComboBox1Change(Form27->ComboBox1); });
            for (TADOQuery* q : {Form27->ModeQuery, Form27->all_price, Form27->price, Form27->price7, Form27->price8})
                EXPECT_FALSE(q->Active()) << q->Name().toStdString();
        });
        Form1->N20Click(nullptr);
        Responder.AnswerModal([&](TCustomForm*) {
            for (TADOQuery* q : {DataModule6->H_Dizuv_1, DataModule6->H_Dizuv_2, DataModule6->H_Dizuv_3})
                ASSERT_TRUE(q->Active()) << q->Name().toStdString();
            failedRefresh(Form19->ComboBox1, [] { Form19->ComboBox1Change(Form19->ComboBox1); });
            for (TADOQuery* q : {DataModule6->H_Dizuv_1, DataModule6->H_Dizuv_2, DataModule6->H_Dizuv_3})
                EXPECT_FALSE(q->Active()) << q->Name().toStdString();
        });
        Form1->N13Click(nullptr);
    });
}

TEST_F(ConnectionLoss, EscapeOnTheWageSummaryEndsItsRefresh) {
    EscapeEndsTheMonthByGroup(Form30, "select slct.fio", [] { Form1->N23Click(nullptr); });
}

TEST_F(ConnectionLoss, EscapeOnTheTimesheetByGroupEndsItsRefresh) {
    EscapeEndsTheMonthByGroup(Form31, "select distinct Trim(i.s_caption)", [] { Form1->N22Click(nullptr); });
}

TEST_F(ConnectionLoss, EscapeOnAShiftsListReadAfterThePerShiftRebuildEndsTheReading) {
    EscapeEndsTheRefresh(
        "select person.s_caption fio", [] { Form1->N13Click(nullptr); }, [] { Click(Form19->Button1); },
        [] { return std::vector<TADOQuery*>{DataModule6->H_Dizuv_1, DataModule6->H_Dizuv_2, DataModule6->H_Dizuv_3}; });
}

// Escape on the period window's report query or its output's query, the server stopped under
// it, ends that run: no preview, no workbook, no message, the query closed and the window's
// commands as they were; with the server back the same report is previewed.
TEST_F(ConnectionLoss, EscapeOnAPeriodQueryEndsItsRunAndTheNextOneWorks) {
    TShortServerWaits waits(/*AConnectTimeout=*/6);
    TRpReport* report = Form16->RpReport1;
    const auto keptShowing = report->OnPreviewShowing;
    int shown = 0;
    report->OnPreviewShowing = [&](TObject*) {
        ++shown;
        QTimer::singleShot(0, [report] {
            if (auto* w = dynamic_cast<TCustomForm*>(report->RpPrinter() ? report->RpPrinter()->PreviewControl() : nullptr)) w->Close();
        });
    };
    int workbooks = 0;
    const TExcelFileOpener keptOpener = SetExcelFileOpener([&](const String& Name) {
        ++workbooks;
        QFile::remove(Name);
        return true;
    });
    SignIn(AdminWord2, [&] {
        Responder.AnswerModal([&](TCustomForm* F) {
            ASSERT_EQ(F, Form18);
            const String caption = Form18->Button6->Caption();
            struct {
                const char* Statement;
                TButton* Button;
                TADOQuery* Query;
            } const runs[] = {{"with r as (select person", Form18->Button4, Form16->t_Report},
                              {"with r as materialized (select sum(smena.kol_vo-smena.brak)::numeric as kolvo", Form18->Button6,
                               Form18->XLS_Rep}};
            for (const auto& run : runs) {
                SCOPED_TRACE(run.Button->Caption().toStdString());
                UserActs();
                TServerStop stop(Db());
                stop.Arm(QString::fromLatin1(run.Statement), false, 800);
                Responder.Clear();
                Click(run.Button);
                EXPECT_TRUE(stop.Stopped() && stop.Escaped());
                EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
                EXPECT_FALSE(run.Query->Active());
                stop.ResumePostmasterFirst();
            }
            EXPECT_EQ(shown, 0);
            EXPECT_EQ(workbooks, 0);
            EXPECT_EQ(Form18->Button6->Caption(), caption);
            for (TControl* c : std::initializer_list<TControl*>{Form18->RadioGroup1, Form18->GroupBox1, Form18->Button4,
                                                                Form18->Button6, Form18->Button5})
                EXPECT_TRUE(c->Enabled()) << c->Name().toStdString();
            // the server back: the report runs in full
            UserActs();
            Click(Form18->Button4);
            EXPECT_EQ(shown, 1);
            EXPECT_FALSE(Form16->t_Report->Active());
        });
        Form1->N10Click(nullptr);
    });
    report->OnPreviewShowing = keptShowing;
    SetExcelFileOpener(keptOpener);
}

// Escape on the month's hours that the per-shift timesheet's "Печать" and "Excel" read, the
// server stopped under them, ends that command: no preview, no workbook, no message, the query
// closed and the window's commands usable; with the server back the month is printed.
TEST_F(ConnectionLoss, EscapeOnTheMonthsHoursEndsThePrintAndTheSheet) {
    TShortServerWaits waits(/*AConnectTimeout=*/6);
    TRpReport* report = Form15->RpReport1;
    const auto keptShowing = report->OnPreviewShowing;
    int shown = 0;
    report->OnPreviewShowing = [&](TObject*) {
        ++shown;
        QTimer::singleShot(0, [report] {
            if (auto* w = dynamic_cast<TCustomForm*>(report->RpPrinter() ? report->RpPrinter()->PreviewControl() : nullptr)) w->Close();
        });
    };
    int workbooks = 0;
    const TExcelFileOpener keptOpener = SetExcelFileOpener([&](const String& Name) {
        ++workbooks;
        QFile::remove(Name);
        return true;
    });
    SignIn(AdminWord2, [&] {
        Responder.AnswerModal([&](TCustomForm* F) {
            ASSERT_EQ(F, Form19);
            for (TButton* button : {Form19->Button6, Form19->Button2}) {
                SCOPED_TRACE(button->Caption().toStdString());
                UserActs();
                TServerStop stop(Db());
                stop.Arm(QStringLiteral("select person.s_caption fio, sum(d1)"), false, 800);
                Responder.Clear();
                Click(button);
                EXPECT_TRUE(stop.Stopped() && stop.Escaped());
                EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
                EXPECT_FALSE(Form15->H_Dizuv->Active());
                EXPECT_FALSE(Form19->Busy());
                stop.ResumePostmasterFirst();
            }
            EXPECT_EQ(shown, 0);
            EXPECT_EQ(workbooks, 0);
            EXPECT_EQ(Form19->Button2->Caption(), QStringLiteral("Excel"));
            for (TControl* c : std::initializer_list<TControl*>{Form19->Button1, Form19->Button2, Form19->Button4, Form19->Button5,
                                                                Form19->Button6, Form19->ComboBox1, Form19->ComboBox2})
                EXPECT_TRUE(c->Enabled()) << c->Name().toStdString();
            // the server back: the month is printed
            UserActs();
            Click(Form19->Button6);
            EXPECT_EQ(shown, 1);
            EXPECT_FALSE(Form15->H_Dizuv->Active());
        });
        Form1->N13Click(nullptr);
    });
    report->OnPreviewShowing = keptShowing;
    SetExcelFileOpener(keptOpener);
}

}  // namespace

// A server that stops at a chosen statement of the client: the client's session and the postmaster
// (which takes cancel requests and new sessions) are stopped with SIGSTOP the moment the client is
// about to send a statement that starts with a given text (or has just had the answer of one), and
// Escape is pressed a little later, as a user who gives up the wait does. Resumed, the session runs
// first what it was sent before the rest of the server runs again: a statement the client gave up
// on is then carried out if anything lets it (the order in which a resumed server meets the two).
#pragma once

#include "app/datamodule.h"
#include "app/form1.h"
#include "platform/gui/forms.h"
#include "platform/ado/adodb.h"
#include "platform/ado/pgclient.h"
#include "support/input.h"
#include "support/pg_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace sdelka::test {

// Shortened waits of the client for one test (a reconnect, the end of a session given up, the
// grace after a cancel), put back when it ends.
struct TShortServerWaits {
    TPgWaitLimits Saved = PgWaitLimits();
    explicit TShortServerWaits(int AConnectTimeout = 2) {
        PgWaitLimits().ConnectTimeout = AConnectTimeout;
        PgWaitLimits().StatementTimeout = 4000;
        PgWaitLimits().ServerGrace = 500;
        PgWaitLimits().CancelGrace = 500;
    }
    ~TShortServerWaits() { PgWaitLimits() = Saved; }
};

// A loaded machine may take longer than the usual grace to get a cancel to the server and its
// answer back (the request alone, a process forked and a session of the postmaster's, may take
// half a second), and the client then gives the session up (as it should): a test where the
// server is only slow, and the answer is what is looked at, waits longer for it.
struct TLongCancelGrace {
    TLongCancelGrace() { PgWaitLimits().CancelGrace = 10000; }
    ~TLongCancelGrace() { PgWaitLimits() = Saved; }
    TLongCancelGrace(const TLongCancelGrace&) = delete;
    TLongCancelGrace& operator=(const TLongCancelGrace&) = delete;
    const TPgWaitLimits Saved = PgWaitLimits();
};

// Held by a test that stops the server's processes or waits on it with shortened limits: the
// cluster is shared by the test processes that run side by side (and the real-X case of a stopped
// server), and one's stopped postmaster would hold up another's new sessions, or its SIGCONT end
// another's stop too soon. Taken for the whole test, one test at a time on the cluster.
class TServerStopLock {
public:
    TServerStopLock() {
        const char* host = std::getenv("PGHOST");
        const std::string dir = host && *host == '/' ? host : "/tmp";
        FFd = ::open((dir + "/server-stop.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd >= 0)
            while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~TServerStopLock() {
        if (FFd >= 0) ::close(FFd);
    }
    TServerStopLock(const TServerStopLock&) = delete;
    TServerStopLock& operator=(const TServerStopLock&) = delete;

private:
    int FFd = -1;
};

class TServerStop {
public:
    explicit TServerStop(PgDatabase& Db) : FDb(Db) {
        // Escape comes from the user-interface thread, whichever thread the statement runs on
        QObject::connect(&FEscape, &QTimer::timeout, [this] {
            if (!FStopped || FEscaped || FStopTime.elapsed() < FEscapeAfter) return;
            FEscaped = true;
            FEscapedAt = std::chrono::steady_clock::now();
            for (int i = 0; i < Screen->FormCount(); ++i)
                if (Screen->Forms(i)->Name() == u"LongWorkForm" && Screen->Forms(i)->Visible()) {
                    SendKeyToWindow(Screen->Forms(i)->Handle(), Qt::Key_Escape, Qt::NoModifier, u"\x1b"_S);
                    return;
                }
            if (Form1) SendKey(Form1->Handle(), Qt::Key_Escape);
        });
        FEscape.start(20);
    }
    ~TServerStop() {
        Disarm();
        if (FPostmaster) ::kill(FPostmaster, SIGCONT);
        if (FSession) ::kill(FSession, SIGCONT);
    }
    TServerStop(const TServerStop&) = delete;
    TServerStop& operator=(const TServerStop&) = delete;

    // Stops the server at the next statement of the data module's connection that starts with
    // Prefix (letter case ignored): before it is sent, or, AfterIt, once its answer came (the next
    // statement then meets the stopped server). Escape follows EscapeAfter ms later.
    void Arm(const String& Prefix, bool AfterIt = false, int EscapeAfter = 1200) {
        TADOConnection* db = DataModule6->ADO_DB;
        FSession = static_cast<pid_t>(db->Client().Execute(QStringLiteral("select pg_backend_pid()")).Text(0, 0).toInt());
        QFile stat(QStringLiteral("/proc/%1/stat").arg(FSession));
        if (stat.open(QIODevice::ReadOnly))
            FPostmaster = static_cast<pid_t>(
                QString::fromLatin1(stat.readAll()).section(u')', -1).split(u' ', Qt::SkipEmptyParts).at(1).toInt());
        FStopped = false;
        FEscaped = false;
        FMatched = false;
        FEscapeAfter = EscapeAfter;
        FCallsAfterEscape = 0;
        FFirstAfterEscape.clear();
        auto stop = [this] {
            if (FStopped || FPostmaster <= 1) return;
            ::kill(FPostmaster, SIGSTOP);
            ::kill(FSession, SIGSTOP);
            FStopTime.start();
            FStopped = true;
        };
        db->OnWillExecute = [this, Prefix, AfterIt, stop](TADOConnection*, String& Sql, TEventStatus&) {
            if (FEscaped) NoteAfterEscape(Sql);
            FMatched = !FStopped && Sql.trimmed().startsWith(Prefix, Qt::CaseInsensitive);
            if (FMatched && !AfterIt) stop();
        };
        // a session opened anew waits for the server before any statement of it is sent
        db->BeforeConnect = [this](TObject*) {
            if (FEscaped) NoteAfterEscape(QStringLiteral("(a new session)"));
        };
        if (AfterIt)
            db->OnExecuteComplete = [this, stop](TADOConnection*, int, const String&, TEventStatus&) {
                if (FMatched) stop();
            };
    }
    bool Stopped() const { return FStopped; }
    bool Escaped() const { return FEscaped; }
    // What the client asked of the server once Escape was pressed (statements and new sessions,
    // from any thread), and the first of it; none when the wait given up was the last one.
    int CallsAfterEscape() const { return FCallsAfterEscape; }
    std::string FirstAfterEscape() const {
        std::lock_guard<std::mutex> lock(FNoteLock);
        return FFirstAfterEscape.toStdString();
    }
    std::chrono::steady_clock::time_point EscapedAt() const { return FEscapedAt; }
    // The session the client gave up on runs again (and, on its own, whatever it was sent) until
    // it has ended; then the rest of the server. The client's requests to end the session (from
    // threads of its own) have given up meanwhile, as the postmaster did not answer them.
    void ResumeSessionFirst() {
        Disarm();
        WaitAbandonedSessions();
        ResumeSession();
        ResumePostmaster();
    }
    // The rest of the server first, so that the client's request to end the session reaches it
    // before it reads on; then the session.
    void ResumePostmasterFirst() {
        Disarm();
        ResumePostmaster();
        WaitAbandonedSessions();
        ResumeSession();
    }

private:
    void Disarm() {
        if (!DataModule6) return;
        DataModule6->ADO_DB->OnWillExecute = nullptr;
        DataModule6->ADO_DB->OnExecuteComplete = nullptr;
        DataModule6->ADO_DB->BeforeConnect = nullptr;
    }
    void NoteAfterEscape(const String& What) {
        if (FCallsAfterEscape++ != 0) return;
        std::lock_guard<std::mutex> lock(FNoteLock);
        FFirstAfterEscape = What;
    }
    // The session runs again until it has ended.
    void ResumeSession() {
        if (!FSession) return;
        ::kill(FSession, SIGCONT);
        WaitGone(FSession);
        FSession = 0;
    }
    void ResumePostmaster() {
        if (FPostmaster) ::kill(FPostmaster, SIGCONT);
        FPostmaster = 0;
    }
    static void WaitAbandonedSessions() {
        for (int i = 0; i < 2000 && PgEndingAbandonedSessions(); ++i) usleep(10000);
    }
    void WaitGone(pid_t Pid) {
        const std::string query = "select count(*) from pg_stat_activity where pid = " + std::to_string(Pid);
        for (int i = 0; i < 1000 && FDb.Value(query) != "0"; ++i) usleep(10000);
    }

    PgDatabase& FDb;
    pid_t FSession = 0, FPostmaster = 0;
    std::atomic<bool> FStopped{false};
    // read by the handlers on the thread that runs the statement
    std::atomic<bool> FEscaped{false};
    bool FMatched = false;
    std::atomic<int> FCallsAfterEscape{0};
    mutable std::mutex FNoteLock;
    String FFirstAfterEscape;
    std::chrono::steady_clock::time_point FEscapedAt;
    int FEscapeAfter = 1200;
    QElapsedTimer FStopTime;
    QTimer FEscape;
};

}  // namespace sdelka::test

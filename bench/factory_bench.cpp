// The application at factory scale: the windows' own statements and routines over the large
// factory of bench/factory.sql (600 workers, a year of production), each beside the plain
// hand-written SQL that gives the same rows, with checksums over the values on both sides, and
// the longest stretch the event loop did not run during the application's side.
//
//   eval "$(scripts/pg-cluster.sh start build/pg-bench)" && bench/factory.sh
//   build/release/bench/bench_factory [--only=<name part>] [--skip-year] [--peer-first]
//
// A checksum is the sum over the rows of a hash of the row's values in a canonical form (numbers
// rounded to 1/1000, dates as yyyy-mm-dd, texts as they are, null apart), so the order of equal
// rows does not matter but every value does. Times are wall-clock, one run each (the data is
// warmed up first by a pass over the tables), or with BENCH_RUNS=<n> the medians of n runs, the two
// sides taking turns; the machine's load average as an operation began stands beside it. The stall is measured over the window's part of an
// operation (a query's open, a rebuild, an export), not over the benchmark's checksum walk after a
// query (BENCH_SPLIT=1 prints a query's open and walk apart).
//
// Some peers are the way the client did it before, so that one run prints before and after: the
// timesheet by nomenclature group beside its statement with a subquery per row, the workbook
// exports with their progress paced beside the progress shown and the event loop run for every
// row, the shift timesheets read again after a rebuild on the UI thread, and a report previewed
// with its page thumbnails beside the same preview without them (the report's SQL and the
// engine's own generation). A window's statement also runs beside itself over libpq ("…, its
// statement"), and the report's preview beside its statement, the server's own time for it.
// BENCH_FIRST_ROW=1 reads that statement row by row and prints when its first row came.
// BENCH_SERVER="jit=off;work_mem=64MB" sets the same settings on both connections. BENCH_TIMEOUT (seconds, default 300) stops a statement that runs longer on the server;
// its figure is then printed as "> limit".
#include "bench/benchutil.h"
#include "app/datamodule.h"
#include "app/excelhelper.h"
#include "app/form19.h"
#include "app/longwork.h"
#include "app/pacedprogress.h"
#include "app/periodreports.h"
#include "app/startup.h"
#include "app/timesheetdata.h"
#include "app/timesheetexcel.h"
#include "app/timesheetrebuild.h"
#include "app/timesheets.h"
#include "platform/ado/adodb.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/metafile.h"
#include "platform/gui/stdctrls.h"
#include "platform/office/excel.h"
#include "platform/rtl/dateutils.h"
#include "report/rpprev.h"
#include "report/rpreport.h"

#include <libpq-fe.h>

#include <dirent.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- checksums -----------------------------------------------------------------------------------

struct TSum {
    long long Rows = 0;
    unsigned long long Hash = 0;
    bool Failed = false;
    std::string Note;
};

unsigned long long Fnv(const std::string& S, unsigned long long H = 1469598103934665603ULL) {
    for (unsigned char c : S) {
        H ^= c;
        H *= 1099511628211ULL;
    }
    return H;
}

std::string Number(double V) { return std::to_string(std::llround(V * 1000)); }

using bench::CpuSeconds;

// The canonical text of a libpq value by its column type.
std::string Canonical(const PGresult* R, int Row, int Col) {
    if (PQgetisnull(R, Row, Col)) return "\x01";
    const char* v = PQgetvalue(R, Row, Col);
    switch (PQftype(R, Col)) {
    case 20: case 21: case 23: case 700: case 701: case 1700: return Number(std::strtod(v, nullptr));
    case 1114: return std::string(v).substr(0, 19);
    default: return v;
    }
}

std::string Canonical(TField* F) {
    if (F->IsNull()) return "\x01";
    switch (F->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: case ftFloat: case ftCurrency:
    case ftBCD: case ftFMTBcd: return Number(F->AsFloat());
    case ftDate: return FormatDateTime(QStringLiteral("yyyy-mm-dd"), F->AsDateTime()).toStdString();
    case ftDateTime: return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), F->AsDateTime()).toStdString();
    default: return F->AsString().toStdString();
    }
}

TSum SumOf(const PGresult* R) {
    TSum s;
    for (int r = 0; r < PQntuples(R); ++r) {
        unsigned long long h = 1469598103934665603ULL;
        for (int c = 0; c < PQnfields(R); ++c) h = Fnv(Canonical(R, r, c) + '\x02', h);
        s.Hash += h;
        ++s.Rows;
    }
    return s;
}

// Skip names a field left out (the row ids a rebuild makes anew).
TSum SumOf(TDataSet* D, const String& Skip = String()) {
    TSum s;
    for (D->First(); !D->Eof(); D->Next()) {
        unsigned long long h = 1469598103934665603ULL;
        for (int c = 0; c < D->FieldCount(); ++c)
            if (Skip.isEmpty() || D->Fields()->Fields(c)->FieldName() != Skip) h = Fnv(Canonical(D->Fields()->Fields(c)) + '\x02', h);
        s.Hash += h;
        ++s.Rows;
    }
    return s;
}

// Answers every box at once with its default button, and every dialog with a cancel.
struct TQuietResponder : TResponder {
    int Message(const TMessageRequest& Request) override { return ButtonResult(Request.DefaultButton); }
    void ShowModal(TCustomForm*) override {}
    bool InputQuery(const String&, const String&, String&) override { return false; }
    bool ExecuteDialog(TCommonDialog*) override { return false; }
    bool PrintFileName(const String&, String&) override { return false; }
};

TSum SumOf(TExcelWorksheet* Sheet) {
    TSum s;
    for (const auto& [key, cell] : Sheet->CellData()) {
        s.Hash += Fnv(std::to_string(key.first) + ':' + std::to_string(key.second) + '=' + cell.Value.AsString().toStdString() +
                      (cell.Bold ? "b" : ""));
        ++s.Rows;
    }
    return s;
}

// ---- the plain side: libpq ---------------------------------------------------------------------

PGconn* GPlain = nullptr;

// Params' types are the server's to infer unless Types gives them.
PGresult* Exec(const std::string& Sql, const std::vector<std::string>& Params = {}, const std::vector<Oid>& Types = {}) {
    std::vector<const char*> p;
    for (const auto& v : Params) p.push_back(v.c_str());
    PGresult* r = Params.empty() ? PQexec(GPlain, Sql.c_str())
                                 : PQexecParams(GPlain, Sql.c_str(), static_cast<int>(p.size()), Types.empty() ? nullptr : Types.data(),
                                                p.data(), nullptr, nullptr, 0);
    const ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
        const std::string msg = PQresultErrorMessage(r);
        PQclear(r);
        throw std::runtime_error(msg);
    }
    return r;
}

// A side's checksum, or its failure with the error's words.
TSum Guarded(const std::function<TSum()>& Read) {
    try {
        return Read();
    } catch (const std::exception& E) {
        TSum s;
        s.Failed = true;
        s.Note = E.what();
        return s;
    }
}

TSum Plain(const std::string& Sql, const std::vector<std::string>& Params, const std::vector<Oid>& Types = {}) {
    return Guarded([&] {
        PGresult* r = Exec(Sql, Params, Types);
        TSum s = SumOf(r);
        PQclear(r);
        return s;
    });
}

// A window's own statement over libpq, sent as the client sends it: its ":dataN" parameters as
// $N, each typed a date, in an unnamed statement (planned for its values), the result fetched whole.
TSum WindowStatement(const String& Sql, const std::string& First, const std::string& Next) {
    QString text = Sql;
    static const QRegularExpression name(QStringLiteral(":data(\\d+)"));
    int count = 0;
    for (auto it = name.globalMatch(Sql); it.hasNext();) count = std::max(count, it.next().captured(1).toInt());
    text.replace(name, QStringLiteral("$\\1"));
    const std::string sql = text.toStdString();
    const std::vector<Oid> types(static_cast<size_t>(count), 1082);  // date
    std::vector<std::string> values;
    for (int i = 1; i <= count; ++i) values.push_back(i % 2 == 1 ? First : Next);
    if (!std::getenv("BENCH_FIRST_ROW")) return Plain(sql, values, types);
    // row by row: when the first row comes against the whole answer
    return Guarded([&] {
        std::vector<const char*> p;
        for (const auto& v : values) p.push_back(v.c_str());
        QElapsedTimer t;
        t.start();
        if (!PQsendQueryParams(GPlain, sql.c_str(), count, types.data(), p.data(), nullptr, nullptr, 0) || !PQsetSingleRowMode(GPlain))
            throw std::runtime_error(PQerrorMessage(GPlain));
        TSum s;
        double first = -1;
        std::string error;
        while (PGresult* r = PQgetResult(GPlain)) {
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_SINGLE_TUPLE) {
                if (first < 0) first = t.nsecsElapsed() / 1e9;
                const TSum one = SumOf(r);
                s.Rows += one.Rows;
                s.Hash += one.Hash;
            } else if (st != PGRES_TUPLES_OK) {
                error = PQresultErrorMessage(r);
            }
            PQclear(r);
        }
        if (!error.empty()) throw std::runtime_error(error);
        std::fprintf(stderr, "  its statement: the first row after %.3f s, the last after %.3f s\n", first, t.nsecsElapsed() / 1e9);
        return s;
    });
}

// A window's statement over libpq with its named parameters (":name") as $N of the types given,
// in an unnamed statement, the result fetched whole.
struct TNamedParam {
    const char* Name;
    Oid Type;
    std::string Value;
};
TSum NamedStatement(const String& Sql, const std::vector<TNamedParam>& Params) {
    QString text = Sql;
    std::vector<Oid> types;
    std::vector<std::string> values;
    for (size_t i = 0; i < Params.size(); ++i) {
        text.replace(QRegularExpression(QStringLiteral(":%1\\b").arg(QString::fromLatin1(Params[i].Name))), QStringLiteral("$%1").arg(i + 1));
        types.push_back(Params[i].Type);
        values.push_back(Params[i].Value);
    }
    return Plain(text.toStdString(), values, types);
}

// The detailed report's statement before its records were grouped in the report's order: summed,
// then joined to the workers' sums and sorted again.
const char* const kDetailedBefore =
    "with r as (select s_caption fio, w_id, izdel.marka, vid_oper.vid, oper.naimen, sum(time) as sum_time,\n"
    "sum(smena.kol_vo)::numeric(10,2) as kolvo, sum(smena.brak) as brk, sum((kol_vo-brak)*\n"
    "smena.cena)::numeric(10,2) as summa, color, sum(prize*(kol_vo-brak)*smena.cena/100)::numeric(10,2) as s_prize\n"
    "from cmn_contractor.person person,accounts_dep.izdel,accounts_dep.oper,accounts_dep.smena,accounts_dep.vid_oper \n"
    "where smena.o_id=oper.id and smena.w_id=s_code::integer and smena.i_id=izdel.id \n"
    "and oper.vid=vid_oper.id and smena.data<:data2 and smena.data>=:data1 \n"
    "group by fio, marka,vid_oper.vid, oper.naimen, color, w_id),\n"
    "a as (select f.id_p,\n"
    "sum(f.cnt*f.price) filter (where f.id_o=7777 and f.i_night=0) s7, sum(f.cnt*f.price) filter (where f.id_o=7777 and f.i_night=1) s7n,\n"
    "sum(f.cnt*f.price) filter (where f.id_o=7778 and f.i_night=0) s8, sum(f.cnt*f.price) filter (where f.id_o=7778 and f.i_night=1) s8n,\n"
    "sum(f.cnt) filter (where f.id_o=7777 and f.i_night=0) h7, sum(f.cnt) filter (where f.id_o=7777 and f.i_night=1) h7n,\n"
    "sum(f.cnt) filter (where f.id_o=7778 and f.i_night=0) h8, sum(f.cnt) filter (where f.id_o=7778 and f.i_night=1) h8n\n"
    "from accounts_dep.fatigue f where f.d_date<:data4 and f.d_date>=:data3 and f.id_o in (7777, 7778) and f.i_night in (0, 1) "
    "group by f.id_p),\n"
    "t as (select sum(f.cnt*f.price) filter (where f.id_o=7777) s7, sum(f.cnt*f.price) filter (where f.id_o=7778) s8\n"
    "from accounts_dep.fatigue f where f.d_date<:data6 and f.d_date>=:data5 and f.id_o in (7777, 7778))\n"
    "select r.fio, r.w_id, r.marka, r.vid, r.naimen, r.sum_time, r.kolvo, r.brk, r.summa, r.color, r.s_prize,\n"
    "coalesce(a.s7,0)::numeric(10,2) f_sum7, coalesce(a.s7n,0)::numeric(10,2) f_sum7_n,\n"
    "coalesce(a.s8,0)::numeric(10,2) f_sum8, coalesce(a.s8n,0)::numeric(10,2) f_sum8_n,\n"
    "coalesce(a.h7,0)::numeric(10,2) f_sum7h, coalesce(a.h7n,0)::numeric(10,2) f_sum7h_n,\n"
    "coalesce(a.h8,0)::numeric(10,2) f_sum8h, coalesce(a.h8n,0)::numeric(10,2) f_sum8h_n,\n"
    "coalesce(t.s7,0)::numeric(10,2) f_sum7_all, coalesce(t.s8,0)::numeric(10,2) f_sum8_all\n"
    "from r left join a on a.id_p=r.w_id cross join t\n"
    "order by r.fio, r.w_id, r.marka, r.vid, r.naimen";


// ---- the application's side ----------------------------------------------------------------------

TADOConnection* GConn = nullptr;

// Ends the stall measure of the running operation: the window's part is done.
void FreezeStall();

TOwned<TADOQuery> NewQuery(const String& Sql) {
    TOwned<TADOQuery> q = NewOwned<TADOQuery>(nullptr);
    q->SetConnection(GConn);
    q->SetCursorLocation(clUseClient);
    q->SetCursorType(ctStatic);
    q->SQL()->SetText(Sql);
    return q;
}

template <class TBind>
TSum AppQuery(const String& Sql, TBind Bind) {
    TOwned<TADOQuery> q = NewQuery(Sql);
    Bind(q->Parameters());
    // as the windows open their long queries: on a thread of their own, the event loop running
    QElapsedTimer t;
    t.start();
    if (!RunLongOpen(q.get(), GConn, QStringLiteral("Запрос"))) throw Exception(QStringLiteral("cancelled"));
    FreezeStall();
    const double open = t.nsecsElapsed() / 1e9;
    TSum s = SumOf(q.get());
    // BENCH_SPLIT=1: where the window's side went, the open (statement, fetch and the long work's
    // window) and the checksum walk over the fields
    if (std::getenv("BENCH_SPLIT"))
        std::fprintf(stderr, "  open %.3f s, walk %.3f s\n", open, t.nsecsElapsed() / 1e9 - open);
    q->Close();
    return s;
}

// The rows a rebuild leaves (smena > 0 or = 0) of a month, without their ids.
TSum MonthRows(bool Shift, int Month, int Year) {
    std::string days;
    for (int d = 1; d <= 31; ++d) days += ", d" + std::to_string(d);
    return Plain("select w_id, smena, i_type, i_night, id_nom" + days + " from accounts_dep.h_dizuv where month=$1 and year=$2 and " +
                     (Shift ? "smena>0" : "smena=0"),
                 {std::to_string(Month), std::to_string(Year)});
}

// ---- timing --------------------------------------------------------------------------------------

// BENCH_STALL_TRACE=<ms>: for every stretch without the event loop above so many milliseconds,
// what each of the process's threads (and the window connection's server process) did in it, from
// the scheduler's counts in /proc (schedstat: time run, time waited ready to run): so a stretch
// shows whether the window thread (the one numbered as the process) worked, waited for a processor
// or slept, and who ran meanwhile. Its sampling at every tick costs the window thread a little:
// the figures to quote are taken without it.
class TThreadTrace {
public:
    explicit TThreadTrace(int ServerPid) : FServerPid(ServerPid) { Sample(FLast); }
    // Takes the counts now; prints the difference from the last sample when Stretch (seconds)
    // passes the threshold.
    void Tick(double At, double Stretch, double Threshold) {
        std::map<int, TCounts> now;
        Sample(now);
        if (Stretch > Threshold) {
            timespec clock{};
            clock_gettime(CLOCK_MONOTONIC, &clock);
            std::fprintf(stderr, "  stretch of %.3f s ending %.3f s in, at %.3f on the monotonic clock (load %.1f, %d ready to run on the machine):\n",
                         Stretch, At, clock.tv_sec + clock.tv_nsec / 1e9, bench::LoadAverage(), ReadyToRun());
            for (const auto& [tid, c] : now) {
                auto it = FLast.find(tid);
                const TCounts was = it != FLast.end() ? it->second : TCounts{c.Name, 0, 0};
                const double run = (c.Run - was.Run) / 1e9, wait = (c.Wait - was.Wait) / 1e9;
                if (run < 0.0005 && wait < 0.0005) continue;
                std::fprintf(stderr, "    %-16s %7d ran %.3f s, waited ready %.3f s\n", c.Name.c_str(), tid, run, wait);
            }
        }
        FLast.swap(now);
    }

private:
    struct TCounts {
        std::string Name;
        long long Run = 0, Wait = 0;
    };
    static bool Read(const std::string& Dir, TCounts& C) {
        std::FILE* f = std::fopen((Dir + "/schedstat").c_str(), "r");
        if (!f) return false;
        const bool ok = std::fscanf(f, "%lld %lld", &C.Run, &C.Wait) == 2;
        std::fclose(f);
        if (C.Name.empty()) {
            if (std::FILE* n = std::fopen((Dir + "/comm").c_str(), "r")) {
                char b[64] = {};
                if (std::fgets(b, sizeof b, n)) C.Name = std::string(b, std::strcspn(b, "\n"));
                std::fclose(n);
            }
        }
        return ok;
    }
    void Sample(std::map<int, TCounts>& Out) {
        if (DIR* d = opendir("/proc/self/task")) {
            while (dirent* e = readdir(d)) {
                const int tid = std::atoi(e->d_name);
                if (tid <= 0) continue;
                TCounts c;
                if (auto it = FLast.find(tid); it != FLast.end()) c.Name = it->second.Name;
                if (Read("/proc/self/task/" + std::to_string(tid), c)) Out[tid] = c;
            }
            closedir(d);
        }
        TCounts server{"server"};
        if (FServerPid > 0 && Read("/proc/" + std::to_string(FServerPid), server)) Out[FServerPid] = server;
    }
    static int ReadyToRun() {
        std::FILE* f = std::fopen("/proc/stat", "r");
        if (!f) return -1;
        char line[512];
        int n = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "procs_running %d", &n) == 1) break;
        std::fclose(f);
        return n;
    }
    int FServerPid;
    std::map<int, TCounts> FLast;
};

int GServerPid = 0;  // the window connection's server process, for the trace

// The longest stretch without the event loop running, from Start to Stop: a timer of 1 ms ticks
// whenever the loop runs.
class TStallWatch {
public:
    TStallWatch() {
        FTimer.setInterval(1);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
    }
    void Start() {
        if (const char* t = std::getenv("BENCH_STALL_TRACE")) {
            FTraceAbove = std::atof(t) / 1000;
            FTrace = std::make_unique<TThreadTrace>(GServerPid);
        }
        FClock.start();
        FLast = 0;
        FLongest = 0;
        FTimer.start();
    }
    double Stop() {
        if (!FFrozen) Tick();
        FTimer.stop();
        FFrozen = false;
        return FLongest / 1e9;
    }
    // Ends the measure here: what follows is the benchmark's own walk over the values.
    void Freeze() {
        if (FFrozen || !FTimer.isActive()) return;
        Tick();
        FFrozen = true;
        FTimer.stop();
    }

private:
    void Tick() {
        const qint64 now = FClock.nsecsElapsed();
        FLongest = std::max(FLongest, now - FLast);
        if (FTrace) FTrace->Tick(now / 1e9, (now - FLast) / 1e9, FTraceAbove);
        FLast = now;
    }
    QTimer FTimer;
    std::unique_ptr<TThreadTrace> FTrace;
    double FTraceAbove = 0;
    bool FFrozen = false;
    QElapsedTimer FClock;
    qint64 FLast = 0, FLongest = 0;
};

TStallWatch* GWatch = nullptr;

void FreezeStall() {
    if (GWatch) GWatch->Freeze();
}

// Ends the stall measure when Last: the earlier parts of an operation are the window's too.
void FreezeStallAfter(bool Last) {
    if (Last) FreezeStall();
}

struct TOp {
    std::string Name;
    std::function<TSum()> App;
    std::function<TSum()> Peer;
    std::string PeerName = "plain SQL";
    bool PeerWritesAppsCells = false;  // the peer writes the cells the window wrote: the window goes first
};

std::string Fmt(double S) {
    char b[32];
    std::snprintf(b, sizeof b, S < 10 ? "%.3f" : "%.1f", S);
    return b;
}

std::string Hex(const TSum& S) {
    if (S.Failed) return "failed";
    char b[40];
    std::snprintf(b, sizeof b, "%llx", S.Hash);
    return std::to_string(S.Rows) + "/" + std::string(b).substr(0, 8);
}

// --peer-first: each operation's plain side runs before the window's (a second run in that
// order puts what the machine and the server's caches do to the first contender on the other one),
// except where the plain side writes the cells the window wrote.
bool GPeerFirst = false;

// BENCH_RUNS: each operation runs so many times, its two sides taking turns; its line gives the
// medians and the machine's load average when it began.
int GRuns = 1;

void Run(const TOp& Op) {
    const double load = bench::LoadAverage();
    std::vector<double> appTimes, peerTimes, stalls;
    TSum a, p;
    for (int round = 0; round < GRuns; ++round) {
        TStallWatch watch;
        GWatch = &watch;
        QElapsedTimer t;
        double peerTime = 0;
        auto runPeer = [&] {
            t.start();
            p = Op.Peer();
            peerTime = t.nsecsElapsed() / 1e9;
        };
        const bool peerFirst = GPeerFirst && !Op.PeerWritesAppsCells;
        if (peerFirst) {
            runPeer();
            QCoreApplication::processEvents();
        }
        watch.Start();
        t.start();
        try {
            a = Op.App();
        } catch (const Exception& E) {
            a.Failed = true;
            a.Note = E.Message().toStdString();
        }
        appTimes.push_back(t.nsecsElapsed() / 1e9);
        stalls.push_back(watch.Stop());
        GWatch = nullptr;
        QCoreApplication::processEvents();
        if (!peerFirst) runPeer();
        peerTimes.push_back(peerTime);
        if (a.Failed || p.Failed) break;
    }
    const double appTime = bench::MedianOf(appTimes), peerTime = bench::MedianOf(peerTimes);
    const std::string shown = (a.Failed ? "> " : "") + Fmt(appTime);
    std::printf("%-44s %9s %9s %7s %9s %5.1f  %-16s %-16s %s\n", Op.Name.c_str(), shown.c_str(), Fmt(peerTime).c_str(),
                a.Failed || p.Failed ? "-" : Fmt(appTime / std::max(peerTime, 1e-6)).c_str(),
                Fmt(bench::MedianOf(stalls)).c_str(), load, Hex(a).c_str(), Hex(p).c_str(),
                a.Failed ? a.Note.substr(0, 60).c_str() : p.Failed ? p.Note.substr(0, 60).c_str()
                : (a.Rows == p.Rows && a.Hash == p.Hash) ? "same" : "DIFFER");
    std::fflush(stdout);
}

String Env(const char* Name, const char* Default) { return QString::fromLocal8Bit(bench::Env(Name, Default).c_str()); }

}  // namespace

int main(int argc, char** argv) {
    bench::UseOffscreen(true);
    QApplication qapp(argc, argv);
    GRuns = std::max(1, std::atoi(bench::Env("BENCH_RUNS", "1").c_str()));
    std::string only;
    bool skipYear = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--only=", 7) == 0) only = argv[i] + 7;
        if (std::strcmp(argv[i], "--skip-year") == 0) skipYear = true;
        if (std::strcmp(argv[i], "--peer-first") == 0) GPeerFirst = true;
    }
    const String db = Env("SDELKA_FACTORY_DB", "factory");
    const String host = Env("PGHOST", "/tmp");
    const String timeout = Env("BENCH_TIMEOUT", "300");

    const std::string conninfo = "dbname=" + db.toStdString() + " host=" + host.toStdString() + " options='-c statement_timeout=" +
                                 timeout.toStdString() + "s'";
    GPlain = PQconnectdb(conninfo.c_str());
    if (PQstatus(GPlain) != CONNECTION_OK) {
        std::fprintf(stderr, "cannot connect: %s\n(start the private cluster and run bench/factory.sh)\n", PQerrorMessage(GPlain));
        return 1;
    }
    TOwned<TADOConnection> conn = NewOwned<TADOConnection>(nullptr);
    conn->SetConnectionString(QStringLiteral("DATABASE=%1;SERVER=%2;PORT=%3;UID=%4;PWD=vexplum")
                                  .arg(db, host, Env("PGPORT", "5432"), Env("PGUSER", "sys")));
    conn->SetLoginPrompt(false);
    conn->Open();
    GConn = conn.get();
    conn->Execute(QStringLiteral("set statement_timeout = '%1s'").arg(timeout));
    if (std::getenv("BENCH_STALL_TRACE")) {
        TOwned<TADOQuery> pid = NewQuery(QStringLiteral("select pg_backend_pid()"));
        pid->Open();
        GServerPid = pid->Fields()->Fields(0)->AsInteger();
    }
    // BENCH_SERVER="<setting>=<value>[;...]": the same server settings on both sides (jit=off, say)
    for (const String& setting : Env("BENCH_SERVER", "").split(u';', Qt::SkipEmptyParts)) {
        const String statement = QStringLiteral("set ") + setting;
        conn->Execute(statement);
        PQclear(Exec(statement.toStdString()));
    }
    // the workbooks are shown to nobody, and the box that tells their file is answered at once
    SetExcelFileOpener([](const String&) { return true; });
    static TQuietResponder quiet;
    SetResponder(&quiet);

    // warm the caches
    PQclear(Exec("select count(*), sum(kol_vo) from accounts_dep.smena"));
    PQclear(Exec("select count(*), sum(cnt) from accounts_dep.fatigue"));

    const int month = 3, year = 2025;
    const std::string day = "2025-03-05";
    const std::string first = "2025-03-01", next = "2025-04-01", yearFirst = "2025-01-01", yearNext = "2026-01-01";

    std::vector<TOp> ops;

    // the day's lists of the main work window, one per shift
    for (int shift = 1; shift <= 3; ++shift) {
        const String sql = ShiftListSql(shift);
        // the same columns, the worker joined by his id alone (the code of every worker is his id here)
        std::string plain = sql.toStdString();
        plain = plain.substr(0, plain.find("from cmn_contractor.person")) +
                "from accounts_dep.smena join cmn_contractor.person person on person.id=smena.w_id "
                "join accounts_dep.izdel on izdel.id=smena.i_id join accounts_dep.oper on oper.id=smena.o_id "
                "join accounts_dep.vid_oper on vid_oper.id=oper.vid where smena.smena=" + std::to_string(shift) +
                " and smena.data=$1::date and ok<>$2";
        ops.push_back({"day list, shift " + std::to_string(shift),
                       [sql, day] {
                           return AppQuery(sql, [&](TParameters* P) {
                               P->ParamByName(QStringLiteral("data"))->SetDataType(ftDate);
                               P->ParamByName(QStringLiteral("data"))->SetValue(VarFromDateTime(EncodeDate(2025, 3, 5)));
                               P->ParamByName(QStringLiteral("ok"))->SetDataType(ftString);
                               P->ParamByName(QStringLiteral("ok"))->SetValue(QStringLiteral("ta"));
                           });
                       },
                       [plain, day] { return Plain(plain, {day, "ta"}); }});
    }

    // the rebuilds of the month, and the set-based statement that leaves the same rows
    auto cells = [](const char* Expr, const char* Date) {
        std::string s;
        for (int d = 1; d <= 31; ++d)
            s += std::string(", sum(") + Expr + ") filter (where extract(day from " + Date + ")=" + std::to_string(d) + ")";
        return s;
    };
    std::string dcols;
    for (int d = 1; d <= 31; ++d) dcols += ", d" + std::to_string(d);
    const std::string shiftRebuild =
        "begin; delete from accounts_dep.h_dizuv where smena>0 and month=3 and year=2025; "
        "insert into accounts_dep.h_dizuv(smena, w_id, month, year" + dcols + ") select smena, w_id, 3, 2025" +
        cells("coalesce(time,0)", "data") + " from accounts_dep.smena where data>='2025-03-01' and data<'2025-04-01' group by smena, w_id; commit";
    const std::string auxRebuild =
        "begin; delete from accounts_dep.h_dizuv where smena=0 and month=3 and year=2025; "
        "insert into accounts_dep.h_dizuv(i_type, w_id, i_night, month, year, id_nom" + dcols + ") select id_o, id_p, i_night, 3, 2025, id_nom" +
        cells("coalesce(cnt,0)", "d_date") + " from accounts_dep.fatigue where d_date>='2025-03-01' and d_date<'2025-04-01' "
        "and id_o in (7777, 7778) group by id_p, id_o, i_night, id_nom; commit";
    ops.push_back({"rebuild, shifts",
                   [month, year] {
                       RunLongWork(GConn, QStringLiteral("Перестроение"), [=] { RebuildShiftTimesheet(GConn, month, year); });
                       return MonthRows(true, month, year);
                   },
                   [shiftRebuild, month, year] {
                       PQclear(Exec(shiftRebuild));
                       return MonthRows(true, month, year);
                   }});
    ops.push_back({"rebuild, auxiliary",
                   [month, year] {
                       RunLongWork(GConn, QStringLiteral("Перестроение"), [=] { RebuildAuxiliaryTimesheet(GConn, month, year); });
                       return MonthRows(false, month, year);
                   },
                   [auxRebuild, month, year] {
                       PQclear(Exec(auxRebuild));
                       return MonthRows(false, month, year);
                   }});

    // the monthly timesheet's four modes and the per-shift timesheets
    const std::string daySums = [] {
        std::string s;
        for (int d = 1; d <= 31; ++d) s += ", sum(h.d" + std::to_string(d) + ") as d" + std::to_string(d);
        return s;
    }();
    const std::string hmonth = " from accounts_dep.h_dizuv h join cmn_contractor.person p on p.id=h.w_id where h.year=$3 and h.month=$4";
    const std::string sm = "(select w_id, sum(time) t, sum((kol_vo-brak)*cena)::numeric(10,2) f, case when coalesce(sum(time),0)=0 "
                           "then 0 else coalesce(sum((kol_vo-brak)*cena)/sum(time),0)::numeric(10,2) end a from accounts_dep.smena "
                           "where data>=$1 and data<$2 group by w_id)";
    const std::string fa = "(select id_p, id_o, i_night, sum(cnt) t, sum(cnt*price)::numeric(10,2) f, case when coalesce(sum(cnt),0)=0 "
                           "then 0 else coalesce(sum(cnt*price)/sum(cnt),0)::numeric(10,2) end a from accounts_dep.fatigue "
                           "where d_date>=$1 and d_date<$2 group by id_p, id_o, i_night)";
    const std::string fall = "(select id_p, sum(cnt) t, sum(cnt*price)::numeric(10,2) f from accounts_dep.fatigue where d_date>=$1 and "
                             "d_date<$2 group by id_p)";
    struct TMode {
        int Mode;
        const char* Name;
        std::string Plain;
    };
    const std::vector<TMode> modes = {
        {tmPieceWork, "timesheet, piece work (9)",
         "select p.s_caption fio, p.id, h.i_type, min(s.t) i_time, min(s.f) f_price, min(s.a) average_price" + daySums + hmonth +
             " and h.i_type=0 left join " + sm + " s on s.w_id=p.id group by p.id, p.s_caption, h.i_type"},
        {tmAuxiliary, "timesheet, auxiliary (14)",
         "select p.s_caption fio, p.id, h.i_type, case when h.i_night=0 then 'дн.' else 'ноч.' end s_night, h.i_night, min(f.t) i_time, "
         "min(f.f) f_price, min(f.a) average_price" + daySums + hmonth +
             " and h.i_type=7777 left join " + fa + " f on f.id_p=p.id and f.id_o=7777 and f.i_night=h.i_night "
             "group by p.id, p.s_caption, h.i_type, h.i_night"},
        {tmAverageRate, "timesheet, average rate (15)",
         "select p.s_caption fio, p.id, h.i_type, case when h.i_night=0 then 'дн.' else 'ноч.' end s_night, h.i_night, min(f.t) i_time, "
         "min(f.f) f_price, min(f.a) average_price" + daySums + hmonth +
             " and h.i_type=7778 left join " + fa + " f on f.id_p=p.id and f.id_o=7778 and f.i_night=h.i_night "
             "group by p.id, p.s_caption, h.i_type, h.i_night"},
        {tmTotal, "timesheet, total (17)",
         "select p.s_caption fio, p.id, coalesce(min(s.t),0)+coalesce(min(f.t),0) i_time, coalesce(min(s.f),0)+coalesce(min(f.f),0) f_price" +
             daySums + hmonth + " left join " + sm + " s on s.w_id=p.id left join " + fall + " f on f.id_p=p.id group by p.id, p.s_caption"},
    };
    // hmonth's joins must come before the where: put the left joins in the from clause
    auto placeJoins = [](std::string S) {
        const auto w = S.find(" where h.year=");
        const auto lj = S.find(" left join ", w);
        const auto g = S.rfind(" group by ");
        const std::string joins = S.substr(lj, g - lj);
        S.erase(lj, g - lj);
        S.insert(w, joins);
        return S;
    };
    for (const TMode& m : modes) {
        const String sql = MonthTimesheetSql(m.Mode);
        const std::string plain = placeJoins(m.Plain);
        ops.push_back({m.Name, [sql] { return AppQuery(sql, [](TParameters* P) { BindMonth(P, 3, 2025); }); },
                       [plain, first, next] { return Plain(plain, {first, next, "2025", "3"}); }});
    }
    for (int shift = 1; shift <= 3; ++shift) {
        const String sql = ShiftTimesheetSql(shift);
        std::string summ;
        for (int d = 1; d <= 31; ++d) summ += std::string(d > 1 ? "+" : "") + "coalesce(h.d" + std::to_string(d) + ",0)";
        const std::string plain =
            "select p.s_caption fio, (" + summ + ") summ, (case when (" + summ + ")=0 then 0 else s.c/(" + summ +
            ") end)::numeric(10,2) average_price, s.c::numeric(10,2) cena_all, h.* from accounts_dep.h_dizuv h "
            "join cmn_contractor.person p on p.id=h.w_id join (select w_id, sum(cena*(kol_vo-brak)) c from accounts_dep.smena "
            "where data>=$1 and data<$2 group by w_id) s on s.w_id=h.w_id where h.smena=" + std::to_string(shift) +
            " and h.month=$4 and h.year=$3";
        ops.push_back({"shift timesheet " + std::to_string(shift),
                       [sql] { return AppQuery(sql, [](TParameters* P) { BindMonth(P, 3, 2025); }); },
                       [plain, first, next] { return Plain(plain, {first, next, "2025", "3"}); }});
    }

    // the shift timesheets' own statements over libpq
    const std::vector<TNamedParam> shiftParams = {{"date1", 1082, first}, {"date2", 1082, next}, {"yea", 23, "2025"}, {"mnth", 23, "3"}};
    for (int shift = 1; shift <= 3; ++shift) {
        const String sql = ShiftTimesheetSql(shift);
        ops.push_back({"shift timesheet " + std::to_string(shift) + ", its statement",
                       [sql] { return AppQuery(sql, [](TParameters* P) { BindMonth(P, 3, 2025); }); },
                       [sql, shiftParams] { return NamedStatement(sql, shiftParams); }, "its statement"});
    }
    // the per-shift timesheet window's month refresh, its three lists read over the client's own
    // connection and the window painted, beside the three statements over libpq: the client's
    // windows are made as at start-up (connected to the factory), so that the window's long work
    // meets every other window as in the client
    SetCommandLineArguments({QStringLiteral("sdelka"), db, host});
    CreateApplicationForms({});
    if (!DataModule6 || !DataModule6->ADO_DB->Connected()) {
        std::fprintf(stderr, "the client's windows did not connect to the factory\n");
        return 1;
    }
    DataModule6->ADO_DB->Execute(QStringLiteral("set statement_timeout = '%1s'").arg(timeout));
    for (const String& setting : Env("BENCH_SERVER", "").split(u';', Qt::SkipEmptyParts))
        DataModule6->ADO_DB->Execute(QStringLiteral("set ") + setting);
    SetResponder(&quiet);
    Form19->Show();
    QCoreApplication::processEvents();
    ops.push_back({"shift timesheet window, month refresh",
                   [] {
                       Form19->ComboBox1->SetItemIndex(2);
                       Form19->ComboBox2->SetItemIndex(Form19->ComboBox2->Items()->IndexOf(QStringLiteral("2025")));
                       QElapsedTimer t;
                       t.start();
                       const double cpu0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                       Form19->ComboBox1Change(Form19->ComboBox1);
                       const double refresh = t.nsecsElapsed() / 1e9, refreshCpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
                       Form19->Repaint();
                       FreezeStall();
                       // BENCH_SPLIT=1: the refresh (lists read, columns set) apart from the paint
                       if (std::getenv("BENCH_SPLIT"))
                           std::fprintf(stderr, "  refresh %.3f s (the window thread's processor %.3f s), paint %.3f s\n", refresh,
                                        refreshCpu, t.nsecsElapsed() / 1e9 - refresh);
                       TSum s;
                       for (TADOQuery* q : {DataModule6->H_Dizuv_1, DataModule6->H_Dizuv_2, DataModule6->H_Dizuv_3}) {
                           q->DisableControls();
                           const TSum one = SumOf(q);
                           q->EnableControls();
                           q->Close();
                           s.Rows += one.Rows;
                           s.Hash += one.Hash;
                       }
                       return s;
                   },
                   [shiftParams] {
                       TSum s;
                       for (int shift = 1; shift <= 3; ++shift) {
                           const TSum one = NamedStatement(ShiftTimesheetSql(shift), shiftParams);
                           s.Rows += one.Rows;
                           s.Hash += one.Hash;
                       }
                       return s;
                   },
                   "its statements"});

    // the timesheet by nomenclature group (both kinds), beside its statement with a subquery per row
    for (int kind : {7777, 7778}) {
        const String sql = GroupTimesheetSql(kind);
        std::string daySums;
        for (int d = 1; d <= 31; ++d) daySums += "sum(h.d" + std::to_string(d) + ") as d" + std::to_string(d) + ", ";
        const std::string k = std::to_string(kind);
        const std::string before =
            "select distinct Trim(i.s_caption) as s_nom, Trim(p.s_caption) as fio, h.id_nom, "
            "case when h.i_night=0 then 'дн.' else 'ноч.' end as s_night, h.i_night, "
            "(select sum(f.cnt) from accounts_dep.fatigue f where f.d_date<$2 and f.d_date>=$1 and f.id_p=p.id and f.id_o=" + k +
            " and f.i_night=h.i_night and f.id_nom=h.id_nom) i_time, "
            "(select sum(f.cnt*f.price)::numeric(10,2) from accounts_dep.fatigue f where f.d_date<$2 and f.d_date>=$1 and f.id_p=p.id "
            "and f.id_o=" + k + " and f.i_night=h.i_night and f.id_nom=h.id_nom) f_price, "
            "(select case when coalesce(sum(f.cnt),0)::numeric(10,2)=0 then 0 else coalesce(sum((f.cnt*f.price))/sum(f.cnt),0)::numeric(10,2) end "
            "from accounts_dep.fatigue f where f.d_date<$2 and f.d_date>=$1 and f.id_p=p.id and f.id_o=" + k + " and f.i_night=h.i_night) average_price, "
            "(select sum(coalesce(f3.cnt*f3.price,0))::numeric(10,2) from accounts_dep.fatigue f3 where f3.d_date<$2 and f3.d_date>=$1 "
            "and f3.id_nom=h.id_nom and f3.id_o=" + k + ") f_price_nom, " + daySums +
            "p.id, h.i_type from cmn_contractor.person p, accounts_dep.h_dizuv h, cmn_classifier.item i "
            "where h.year=$3 and h.month=$4 and h.w_id=p.id and i_type=" + k + " and h.id_nom=i.id "
            "group by p.id, p.s_caption, h.i_type, h.i_night, h.id_nom, i.s_caption order by s_nom, id_nom, fio, p.id, h.i_night";
        ops.push_back({"timesheet by group " + k, [sql] { return AppQuery(sql, [](TParameters* P) { BindMonth(P, 3, 2025); }); },
                       [before, first, next] { return Plain(before, {first, next, "2025", "3"}); }, "subqueries (before)"});
    }

    // the shift timesheets read again after the month's rebuild, as the window does, beside reading
    // them on the UI thread (before): the stall is the window's
    auto rebuildAndReread = [month, year](bool AsLongWork) {
        RunLongWork(GConn, QStringLiteral("Перестроение"), [=] { RebuildShiftTimesheet(GConn, month, year); });
        TSum s;
        for (int shift = 1; shift <= 3; ++shift) {
            TOwned<TADOQuery> q = NewQuery(ShiftTimesheetSql(shift));
            BindMonth(q->Parameters(), month, year);
            if (AsLongWork) RunLongOpen(q.get(), GConn, QStringLiteral("Табель: выполняется запрос…"));
            else q->Open();
            FreezeStallAfter(shift == 3);
            const TSum one = SumOf(q.get(), QStringLiteral("id"));
            s.Rows += one.Rows;
            s.Hash += one.Hash;
        }
        return s;
    };
    ops.push_back({"rebuild and reread, shifts", [rebuildAndReread] { return rebuildAndReread(true); },
                   [rebuildAndReread] { return rebuildAndReread(false); }, "on the UI thread (before)"});

    // the period reports over a month and a year
    auto bindPeriod = [](TDateTime From, TDateTime To) { return [From, To](TParameters* P) { BindPeriod(P, From, To); }; };
    struct TReport {
        const char* Name;
        String Sql;
        std::string Plain;
    };
    const std::vector<TReport> reports = {
        {"report by workers", WorkersReportSql(),
         "with f as (select id_p, id_nom, sum(cnt*price) filter (where id_o=7777) s7, sum(cnt*price) filter (where id_o=7778) s8 "
         "from accounts_dep.fatigue where d_date>=$1 and d_date<$2 group by id_p, id_nom), "
         "w as (select id_p, sum(cnt*price) s from accounts_dep.fatigue where d_date>=$1 and d_date<$2 group by id_p), "
         "t as (select sum(cnt*price) filter (where id_o=7777) s7, sum(cnt*price) filter (where id_o=7778) s8 from accounts_dep.fatigue "
         "where d_date>=$1 and d_date<$2), "
         "r as (select person.s_caption fio, smena.w_id, izdel.id_nom as nom_id, sum(smena.kol_vo-smena.brak)::numeric(10,2) as kolvo, "
         "vid_oper.vid, sum((kol_vo-brak)*smena.cena)::numeric(10,2) as summa, izdel.nom, oper.naimen, color "
         "from accounts_dep.smena join cmn_contractor.person person on person.id=smena.w_id join accounts_dep.izdel on izdel.id=smena.i_id "
         "join accounts_dep.oper on oper.id=smena.o_id join accounts_dep.vid_oper on vid_oper.id=oper.vid "
         "where smena.data>=$1 and smena.data<$2 group by fio, izdel.nom, vid_oper.vid, smena.w_id, izdel.id_nom, oper.naimen, color) "
         "select r.*, coalesce(f.s7,0)::numeric(10,2) f_sum7, coalesce(f.s8,0)::numeric(10,2) f_sum8, coalesce(w.s,0)::numeric(10,2) f_sum78, "
         "coalesce(t.s7,0)::numeric(10,2) f_sum7_all, coalesce(t.s8,0)::numeric(10,2) f_sum8_all "
         "from r left join f on f.id_p=r.w_id and f.id_nom=r.nom_id left join w on w.id_p=r.w_id cross join t"},
        {"report by products", ProductsReportSql(),
         "select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid, izdel.nom, izdel.id_nom as nom_id, oper.naimen, color, "
         "round((izdel.massa*sum(smena.kol_vo-smena.brak))::numeric,2) as mass from accounts_dep.smena join accounts_dep.izdel on izdel.id=smena.i_id "
         "join accounts_dep.oper on oper.id=smena.o_id join accounts_dep.vid_oper on vid_oper.id=oper.vid where smena.data>=$1 and smena.data<$2 "
         "group by izdel.nom, izdel.id_nom, color, oper.naimen, vid_oper.vid, izdel.massa"},
        {"detailed report by workers", DetailedWorkersReportSql(),
         "with a as (select id_p, sum(cnt*price) filter (where id_o=7777 and i_night=0) s7, sum(cnt*price) filter (where id_o=7777 and i_night=1) s7n, "
         "sum(cnt*price) filter (where id_o=7778 and i_night=0) s8, sum(cnt*price) filter (where id_o=7778 and i_night=1) s8n, "
         "sum(cnt) filter (where id_o=7777 and i_night=0) h7, sum(cnt) filter (where id_o=7777 and i_night=1) h7n, "
         "sum(cnt) filter (where id_o=7778 and i_night=0) h8, sum(cnt) filter (where id_o=7778 and i_night=1) h8n "
         "from accounts_dep.fatigue where d_date>=$1 and d_date<$2 group by id_p), "
         "t as (select sum(cnt*price) filter (where id_o=7777) s7, sum(cnt*price) filter (where id_o=7778) s8 from accounts_dep.fatigue where d_date>=$1 and d_date<$2) "
         "select s_caption fio, w_id, izdel.marka, vid_oper.vid, oper.naimen, sum(time) as sum_time, sum(smena.kol_vo)::numeric(10,2) as kolvo, "
         "sum(smena.brak) as brk, sum((kol_vo-brak)*smena.cena)::numeric(10,2) as summa, color, sum(prize*(kol_vo-brak)*smena.cena/100)::numeric(10,2) as s_prize, "
         "coalesce(min(a.s7),0)::numeric(10,2), coalesce(min(a.s7n),0)::numeric(10,2), coalesce(min(a.s8),0)::numeric(10,2), coalesce(min(a.s8n),0)::numeric(10,2), "
         "coalesce(min(a.h7),0)::numeric(10,2), coalesce(min(a.h7n),0)::numeric(10,2), coalesce(min(a.h8),0)::numeric(10,2), coalesce(min(a.h8n),0)::numeric(10,2), "
         "coalesce(min(t.s7),0)::numeric(10,2), coalesce(min(t.s8),0)::numeric(10,2) "
         "from accounts_dep.smena join cmn_contractor.person person on person.id=smena.w_id join accounts_dep.izdel on izdel.id=smena.i_id "
         "join accounts_dep.oper on oper.id=smena.o_id join accounts_dep.vid_oper on vid_oper.id=oper.vid left join a on a.id_p=smena.w_id cross join t "
         "where smena.data>=$1 and smena.data<$2 group by fio, marka, vid_oper.vid, oper.naimen, color, w_id"},
        {"detailed report by products", DetailedProductsReportSql(),
         "select izdel.marka, vid_oper.vid vid, oper.naimen, izdel.nom, izdel.id_nom as nom_id, sum(smena.kol_vo)::numeric as kolvo, "
         "sum(smena.brak) as brk, sum((kol_vo-brak)*smena.cena) as summa, color, round((izdel.massa*sum(smena.kol_vo))::numeric,2) as mass "
         "from accounts_dep.smena join accounts_dep.izdel on izdel.id=smena.i_id join accounts_dep.oper on oper.id=smena.o_id "
         "join accounts_dep.vid_oper on vid_oper.id=oper.vid where smena.data>=$1 and smena.data<$2 "
         "group by izdel.nom, izdel.id_nom, marka, vid_oper.vid, oper.naimen, color, massa"},
        {"period output (Excel)", PeriodOutputSql(),
         "select sum(smena.kol_vo-smena.brak)::numeric as kolvo, vid_oper.vid, izdel.nom, oper.naimen, color, izdel.massa*sum(smena.kol_vo-smena.brak) as mass "
         "from accounts_dep.smena join accounts_dep.izdel on izdel.id=smena.i_id join accounts_dep.oper on oper.id=smena.o_id "
         "join accounts_dep.vid_oper on vid_oper.id=oper.vid where smena.data>=$1 and smena.data<$2 group by izdel.nom, color, oper.naimen, vid_oper.vid, izdel.massa"},
    };
    for (bool wholeYear : {false, true}) {
        if (wholeYear && skipYear) continue;
        const TDateTime from = wholeYear ? EncodeDate(2025, 1, 1) : EncodeDate(2025, 3, 1);
        const TDateTime to = wholeYear ? EncodeDate(2026, 1, 1) : EncodeDate(2025, 4, 1);
        const std::string f = wholeYear ? yearFirst : first, n = wholeYear ? yearNext : next;
        for (const TReport& r : reports) {
            const String sql = r.Sql;
            const std::string plain = r.Plain;
            ops.push_back({std::string(r.Name) + (wholeYear ? ", year" : ", month"),
                           [sql, bindPeriod, from, to] { return AppQuery(sql, bindPeriod(from, to)); },
                           [plain, f, n] { return Plain(plain, {f, n}); }});
            // the same statement over libpq: the server's own time for what the window asks
            ops.push_back({std::string(r.Name) + (wholeYear ? ", year" : ", month") + ", its statement",
                           [sql, bindPeriod, from, to] { return AppQuery(sql, bindPeriod(from, to)); },
                           [sql, f, n] { return WindowStatement(sql, f, n); }, "its statement"});
        }
    }

    // the monthly timesheets written to a workbook, beside the same cells written without fitting
    for (int mode : {tmPieceWork, tmTotal}) {
        auto written = std::make_shared<TExcelApplicationRef>();
        ops.push_back({"workbook, timesheet mode " + std::to_string(mode),
                       [mode, written] {
                           TOwned<TADOQuery> q = NewQuery(MonthTimesheetSql(mode));
                           BindMonth(q->Parameters(), 3, 2025);
                           RunLongOpen(q.get(), GConn, QStringLiteral("Запрос"));
                           *written = TExcelApplicationRef();
                           // its progress paced as the timesheet window paces it
                           TPacedProgress progress([](int, int) {});
                           if (!WriteMonthlySheet(*written, q.get(), mode, QStringLiteral("Табель"),
                                                  [&progress](int Done, int Total) { progress(Done, Total); }))
                               throw Exception(QStringLiteral("not written"));
                           progress.Flush();
                           return SumOf((*written)->Worksheets(1));
                       },
                       [written] {
                           TExcelApplicationRef app = CreateOleObject(QStringLiteral("Excel.Application"));
                           TExcelWorksheet* sheet = app->Workbooks()->Add()->Worksheets(1);
                           for (const auto& [key, cell] : (*written)->Worksheets(1)->CellData()) {
                               TExcelRange r = sheet->Cells(key.first, key.second);
                               if (cell.TextFormat) r.SetNumberFormat(QStringLiteral("@"));
                               r.SetValue(cell.Value);
                               if (cell.Bold) r.Font().SetBold(true);
                           }
                           app->SetVisible(true);
                           TSum s = SumOf(sheet);
                           app->Quit();
                           return s;
                       },
                       "cells, no fitting", true});
    }

    // the wage summary of the month written to a workbook from a window, its progress on a button,
    // beside the progress shown and the event loop run for every row (before)
    auto wageSummary = std::make_shared<TOwned<TADOQuery>>(NewQuery(WageSummarySql()));
    BindMonth((*wageSummary)->Parameters(), 3, 2025);
    RunLongOpen(wageSummary->get(), GConn, QStringLiteral("Запрос"));
    auto exportWith = [wageSummary](bool Paced) {
        TOwned<TForm> form = NewOwned<TForm>(nullptr);
        form->SetBounds(0, 0, 400, 120);
        auto* button = New<TButton>(form.get());
        button->SetParent(form.get());
        button->SetBounds(8, 8, 200, 25);
        form->Show();
        QCoreApplication::processEvents();
        auto show = [button](int Done, int) { button->SetCaption(QStringLiteral("Excel (%1 из ...)").arg(Done)); };
        TPacedProgress paced(show);
        TExcelApplicationRef app;
        const bool written = WriteWageSummarySheet(app, wageSummary->get(), QStringLiteral("Март 2025"), [&](int Done, int Total) {
            if (Paced) {
                paced(Done, Total);
            } else {
                show(Done, Total);
                Application->ProcessMessages();
            }
        });
        if (Paced) paced.Flush();
        FreezeStall();
        if (!written) throw Exception(QStringLiteral("not written"));
        TSum s = SumOf(app->Worksheets(1));
        app->Quit();
        return s;
    };
    ops.push_back({"workbook, wage summary", [exportWith] { return exportWith(true); }, [exportWith] { return exportWith(false); },
                   "per-row progress (before)"});

    // the detailed report by workers over a month and over the year in its preview, from the query's open to the
    // last page, beside the same preview without the page thumbnails (the report's SQL and the
    // engine's own generation; "detailed report by workers, year" above is its plain SQL)
    RpInstallStandardPreview();
    if (!Form20) Application->CreateForm(Form20);
    Form20->w_Report->SetConnection(GConn);
    auto preview = [](bool Thumbnails, bool WholeYear, const String& Sql = String(), bool Arriving = true) {
        TADOQuery* q = Form20->w_Report;
        TRpReport* report = Form20->RpReport1;
        q->Close();
        q->SetAsyncFetch(Arriving);
        const String own = q->SQL()->Text();
        if (!Sql.isEmpty()) q->SQL()->SetText(Sql);
        BindPeriod(q->Parameters(), WholeYear ? EncodeDate(2025, 1, 1) : EncodeDate(2025, 3, 1),
                   WholeYear ? EncodeDate(2026, 1, 1) : EncodeDate(2025, 4, 1));
        QElapsedTimer t;
        t.start();
        const double cpu0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        if (!RunLongOpen(q, GConn, QStringLiteral("Отчет: выполняется запрос…"))) throw Exception(QStringLiteral("cancelled"));
        const double open = t.nsecsElapsed() / 1e9, openCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        const double gen0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        report->PrevShowThumbs = Thumbnails;
        TSum s;
        report->OnPreviewShowing = [&s](TObject* Sender) {
            FreezeStall();
            TRpPrinter* p = static_cast<TCustomRpReport*>(Sender)->RpPrinter();
            s.Rows = p->PageCount();
            for (int page = 1; page <= p->PageCount(); page += 97) {
                TOwned<TMetafile> m(p->GetPage(page));
                if (m) s.Hash += Fnv(m->Data().toStdString());
            }
            // the window closes as soon as the report is there
            QTimer::singleShot(0, [p] {
                if (auto* w = dynamic_cast<TCustomForm*>(p->PreviewControl())) w->Close();
            });
        };
        report->Preview();
        // BENCH_SPLIT=1: the query's open apart from the report's generation and preview
        if (std::getenv("BENCH_SPLIT"))
            std::fprintf(stderr, "  open %.3f s (processor %.3f s), generation and preview %.3f s (the window's thread's processor %.3f s)\n",
                         open, openCpu, t.nsecsElapsed() / 1e9 - open, CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gen0);
        report->OnPreviewShowing = {};
        q->Close();
        q->SetAsyncFetch(true);  // as the window reads them
        if (!Sql.isEmpty()) q->SQL()->SetText(own);
        return s;
    };
    ops.push_back({"preview, detailed report by workers, month", [preview] { return preview(true, false); },
                   [preview] { return preview(false, false); }, "no thumbnails"});
    if (!skipYear)
        ops.push_back({"preview, detailed report by workers, year", [preview] { return preview(true, true); },
                       [preview] { return preview(false, true); }, "no thumbnails"});
    // the preview and the statement beside the statement before
    const String detailedBefore = QString::fromUtf8(kDetailedBefore);
    if (!skipYear) {
        ops.push_back({"detailed report by workers, year, statement before", [detailedSql = DetailedWorkersReportSql(), yearFirst, yearNext] {
                           return WindowStatement(detailedSql, yearFirst, yearNext);
                       },
                       [detailedBefore, yearFirst, yearNext] { return WindowStatement(detailedBefore, yearFirst, yearNext); },
                       "statement before"});
        ops.push_back({"preview, detailed report by workers, year, statement before", [preview] { return preview(true, true); },
                       [preview, detailedBefore] { return preview(true, true, detailedBefore); }, "statement before"});
    }
    // the preview from rows read while they arrive beside the one from the whole result: the same pages
    ops.push_back({"preview, detailed report by workers, month, whole fetch", [preview] { return preview(true, false); },
                   [preview] { return preview(true, false, String(), false); }, "whole fetch"});
    if (!skipYear)
        ops.push_back({"preview, detailed report by workers, year, whole fetch", [preview] { return preview(true, true); },
                       [preview] { return preview(true, true, String(), false); }, "whole fetch"});
    // the preview beside the server's time for the report's own statement (the checksums differ:
    // pages on one side, rows on the other)
    const String detailedSql = DetailedWorkersReportSql();
    ops.push_back({"preview, detailed report by workers, month, its statement", [preview] { return preview(true, false); },
                   [detailedSql, first, next] { return WindowStatement(detailedSql, first, next); }, "its statement"});
    if (!skipYear)
        ops.push_back({"preview, detailed report by workers, year, its statement", [preview] { return preview(true, true); },
                       [detailedSql, yearFirst, yearNext] { return WindowStatement(detailedSql, yearFirst, yearNext); },
                       "its statement"});

    // 10 000 rows of 35 cells through the Excel helper, each cell fitting its column, beside the
    // same cells written without fitting, the event loop running between rows on both sides
    auto tenThousand = [](bool Fit) {
        TExcelApplicationRef app;
        if (ExcelOpen(app, String()) == -1) throw Exception(QStringLiteral("not opened"));
        for (int row = 1; row <= 10000; ++row) {
            for (int col = 1; col <= 35; ++col)
                ExcelWriteCellFormatted(app, 1, col, row,
                                        col == 1 ? QStringLiteral("Рабочий %1").arg(row % 977) : QString::number((row * col) % 13),
                                        false, Fit, row == 1);
            // as the period window's workbook output, the event loop runs after each row
            QCoreApplication::processEvents();
        }
        FreezeStall();
        TSum s = SumOf(app->Worksheets(1));
        for (int col = 1; col <= 35; ++col) s.Hash += Fnv(std::to_string(app->Worksheets(1)->Columns(col).ColumnWidth() > 0));
        app->Quit();
        return s;
    };
    ops.push_back({"workbook, 10 000 rows fitted", [tenThousand] { return tenThousand(true); },
                   [tenThousand] {
                       TSum s = tenThousand(false);
                       for (int col = 1; col <= 35; ++col) s.Hash += Fnv(std::to_string(true)) - Fnv(std::to_string(false));
                       return s;
                   },
                   "cells, no fitting"});

    std::printf("Factory: 600 workers, 632 000 records; month 03.2025, day 05.03.2025, year 2025. Times in seconds.\n");
    std::printf("%-44s %9s %9s %7s %9s %5s  %-16s %-16s %s\n", "operation", "window", "peer", "ratio", "stall", "load",
                "rows/checksum", "peer rows/sum", "");
    for (const TOp& op : ops)
        if (only.empty() || op.Name.find(only) != std::string::npos) Run(op);
    PQfinish(GPlain);
    return 0;
}

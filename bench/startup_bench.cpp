// The client's start-up: its windows made in start-up's order, the main work window first (whose
// making makes the data module, connects to the database and makes the login window), from the
// first window to the last, with and without the five windows that carry report layouts (the
// printed monthly timesheet and the four period reports: Form15, Form16, Form17, Form20, Form21).
//
//   eval "$(scripts/pg-cluster.sh start build/pg-bench --demo)"
//   build/release/bench/bench_startup [runs]       (default 9; database SDELKA_PGDATABASE, or "sdelka")
//
// "with report forms" is the client's own start-up (CreateApplicationForms); "without" makes the
// same windows in the same order after the same registrations, leaving out those five. Every run
// is a process of its own (forked before Qt is made, so that each one starts as the client does:
// no font, no cache, no connection), and the two kinds take turns, so that a stretch of load from
// elsewhere on the machine falls on both alike. For each it prints the wall time and the thread's
// processor time of the windows' making (the median, the least and the most), the memory the
// process took meanwhile (the allocator's bytes in use, and the pages first touched, minor faults
// of 4 KB), and the report layouts' measuring: the fonts their reports keep a measuring context
// for, and how many of those hold a cache of widths (made only when a run measures, never while a
// layout is built).
#include "app/cards.h"
#include "app/datamodule.h"
#include "app/directories.h"
#include "app/form1.h"
#include "app/form11.h"
#include "app/form19.h"
#include "app/form2.h"
#include "app/form23.h"
#include "app/form27.h"
#include "app/lists.h"
#include "app/longwork.h"
#include "app/startup.h"
#include "app/timesheets.h"
#include "app/wagesummary.h"
#include "grid/addons/registeraddonsvz.h"
#include "grid/dbgrid/lookuprowreadervz.h"
#include "platform/ado/adodb.h"
#include "platform/ado/pgclient.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "report/export/rpexportfilters.h"
#include "report/rpprev.h"
#include "report/rpreport.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Answers every box at once with its default button, and every dialog with a cancel.
struct TQuietResponder : TResponder {
    int Message(const TMessageRequest& Request) override { return ButtonResult(Request.DefaultButton); }
    void ShowModal(TCustomForm*) override {}
    bool InputQuery(const String&, const String&, String&) override { return false; }
    bool ExecuteDialog(TCommonDialog*) override { return false; }
    bool PrintFileName(const String&, String&) override { return false; }
};

double ThreadCpu() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

// The client's start-up without the five windows of report layouts: the same registrations and
// the same order as CreateApplicationForms.
void StartWithoutReportForms() {
    RpRegisterExportFilters();
    SetStatementCanceller([](TADOConnection* Connection) {
        PgCancelRunningStatement();
        if (Connection) Connection->Client().Cancel();
    });
    RpInstallStandardPreview();
    RegisterGridAddOnsVz();
    RegisterLookupRowReaderVz();
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->CreateForm(Form3);
    Application->CreateForm(Form4);
    Application->CreateForm(Form5);
    Application->CreateForm(Form7);
    Application->CreateForm(Form8);
    Application->CreateForm(Form9);
    Application->CreateForm(Form10);
    Application->CreateForm(Form11);
    Application->CreateForm(Form12);
    Application->CreateForm(Form13);
    Application->CreateForm(Form18);
    Application->CreateForm(Form19);
    Application->CreateForm(Form22);
    Application->CreateForm(Form14);
    Application->CreateForm(Form24);
    Application->CreateForm(Form25);
    Application->CreateForm(Form26);
    Application->CreateForm(Form27);
    Application->CreateForm(Form28);
    Application->CreateForm(Form29);
    Application->CreateForm(Form31);
    Application->CreateForm(Form30);
    Application->CreateForm(Form132);
}

struct Result {
    double Wall = 0, Cpu = 0;
    long long HeapBytes = 0;  // the allocator's bytes in use, after less before
    long long MinorFaults = 0;
    int Fonts = 0, Caches = 0;  // the report layouts' measuring, summed over their reports
    bool Connected = false;
};

Result RunOnce(bool ReportForms, int argc, char** argv, const String& Db, const String& Host) {
    Application->Initialize(argc, argv);
    static TQuietResponder Quiet;
    SetResponder(&Quiet);
    SetCommandLineArguments({QStringLiteral("sdelka"), Db, Host});
    Result R;
    const struct mallinfo2 M0 = mallinfo2();
    rusage U0{};
    getrusage(RUSAGE_SELF, &U0);
    const auto T0 = std::chrono::steady_clock::now();
    const double C0 = ThreadCpu();
    if (ReportForms)
        CreateApplicationForms();
    else
        StartWithoutReportForms();
    R.Cpu = ThreadCpu() - C0;
    R.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
    rusage U1{};
    getrusage(RUSAGE_SELF, &U1);
    const struct mallinfo2 M1 = mallinfo2();
    R.HeapBytes = (long long)(M1.uordblks + M1.hblkhd) - (long long)(M0.uordblks + M0.hblkhd);
    R.MinorFaults = U1.ru_minflt - U0.ru_minflt;
    R.Connected = DataModule6 && DataModule6->ADO_DB->Connected();
    if (ReportForms)
        for (TRpReport* Report : {Form15->RpReport1, Form16->RpReport1, Form17->RpReport1, Form20->RpReport1, Form21->RpReport1}) {
            const auto [Fonts, Caches] = Report->MeasuredFonts();
            R.Fonts += Fonts;
            R.Caches += Caches;
        }
    return R;
}

// One run in a child process; false when it failed.
bool RunChild(bool ReportForms, int argc, char** argv, const String& Db, const String& Host, Result& R) {
    int Fd[2];
    if (pipe(Fd) != 0) return false;
    const pid_t Pid = fork();
    if (Pid == 0) {
        close(Fd[0]);
        const Result Out = RunOnce(ReportForms, argc, argv, Db, Host);
        const bool Ok = write(Fd[1], &Out, sizeof Out) == ssize_t(sizeof Out);
        _exit(Ok ? 0 : 1);
    }
    close(Fd[1]);
    const bool Read = Pid > 0 && read(Fd[0], &R, sizeof R) == ssize_t(sizeof R);
    close(Fd[0]);
    int Status = 0;
    if (Pid > 0) waitpid(Pid, &Status, 0);
    return Read && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

String Env(const char* Name, const char* Default) {
    const char* v = std::getenv(Name);
    return QString::fromLocal8Bit(v && *v ? v : Default);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        static std::string Dir = "/tmp/runtime-" + std::to_string(getuid());
        mkdir(Dir.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", Dir.c_str(), 1);
    }
    const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const String Db = Env("SDELKA_PGDATABASE", "sdelka");
    const String Host = Env("PGHOST", "/tmp");
    std::vector<Result> Results[2];
    for (int Run = 0; Run < Runs; ++Run)
        for (bool ReportForms : {true, false}) {
            Result R;
            if (!RunChild(ReportForms, 1, argv, Db, Host, R) || !R.Connected) {
                std::fprintf(stderr, "start-up failed (is the private cluster started, with the database %s?)\n",
                             Db.toLocal8Bit().constData());
                return 1;
            }
            Results[ReportForms ? 0 : 1].push_back(R);
        }
    std::printf("Start-up: the windows made and the database connected, %d runs each, taking turns; seconds.\n", Runs);
    std::printf("%-22s %8s %8s %8s %8s %8s %8s %10s %10s %14s\n", "", "wall", "least", "most", "cpu", "least", "most",
                "heap MB", "faults MB", "fonts/caches");
    for (int K = 0; K < 2; ++K) {
        std::vector<double> Wall, Cpu, Heap, Faults;
        for (const Result& R : Results[K]) {
            Wall.push_back(R.Wall);
            Cpu.push_back(R.Cpu);
            Heap.push_back(R.HeapBytes / 1048576.0);
            Faults.push_back(R.MinorFaults * 4096 / 1048576.0);
        }
        const std::string Measuring =
            K == 0 ? std::to_string(Results[K].back().Fonts) + "/" + std::to_string(Results[K].back().Caches) : "-";
        std::printf("%-22s %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %10.1f %10.1f %14s\n",
                    K == 0 ? "with report forms" : "without report forms", Median(Wall),
                    *std::min_element(Wall.begin(), Wall.end()), *std::max_element(Wall.begin(), Wall.end()), Median(Cpu),
                    *std::min_element(Cpu.begin(), Cpu.end()), *std::max_element(Cpu.begin(), Cpu.end()), Median(Heap),
                    Median(Faults), Measuring.c_str());
    }
    return 0;
}

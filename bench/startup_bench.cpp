// The client's start-up: its windows made in start-up's order, the main work window first (whose
// making makes the data module, connects to the database and makes the login window), from the
// first window to the last, with and without the five windows that carry report layouts (the
// printed monthly timesheet and the four period reports: Form15, Form16, Form17, Form20, Form21).
//
//   eval "$(scripts/pg-cluster.sh start build/pg-bench --demo)"
//   build/release/bench/bench_startup [runs]       (default 9; database SDELKA_PGDATABASE, or "sdelka")
//
// Both are the client's own start-up (CreateApplicationForms), "without" with its switch that
// leaves out those five windows. Every run is a process of its own (forked before Qt is made, so
// that each one starts as the client does: no font, no cache, no connection), and the two kinds
// take turns, so that a stretch of load from elsewhere on the machine falls on both alike. For
// each it prints the wall time and the thread's processor time of the windows' making (the
// median, the least and the most), the memory the process took meanwhile (the allocator's bytes
// in use, and the pages first touched, minor faults of 4 KB), and the report layouts' measuring:
// the fonts their reports keep a measuring context for, and how many of those hold a cache of
// widths (made only when a run measures, never while a layout is built).
#include "app/datamodule.h"
#include "app/startup.h"
#include "app/timesheets.h"
#include "bench/benchutil.h"
#include "platform/ado/adodb.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/testing/scriptedresponder.h"
#include "report/rpreport.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Result {
    double Wall = 0, Cpu = 0;
    long long HeapBytes = 0;  // the allocator's bytes in use, after less before
    long long MinorFaults = 0;
    int Fonts = 0, Caches = 0;  // the report layouts' measuring, summed over their reports
    bool Connected = false;
};

Result RunOnce(bool ReportForms, int argc, char** argv, const String& Db, const String& Host) {
    Application->Initialize(argc, argv);
    // with nothing scripted: every box answers its default button, every dialog a cancel
    static TScriptedResponder Quiet;
    SetResponder(&Quiet);
    SetCommandLineArguments({QStringLiteral("sdelka"), Db, Host});
    Result R;
    const long long Heap0 = bench::HeapBytes();
    rusage U0{};
    getrusage(RUSAGE_SELF, &U0);
    const auto T0 = bench::Clock::now();
    const double C0 = bench::ThreadCpuSeconds();
    CreateApplicationForms({.ReportLayoutForms = ReportForms});
    R.Cpu = bench::ThreadCpuSeconds() - C0;
    R.Wall = bench::Seconds(T0, bench::Clock::now());
    rusage U1{};
    getrusage(RUSAGE_SELF, &U1);
    R.HeapBytes = bench::HeapBytes() - Heap0;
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

String Env(const char* Name, const char* Default) { return QString::fromStdString(bench::Env(Name, Default)); }

}  // namespace

int main(int argc, char** argv) {
    bench::UseOffscreen(true);
    const int Runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const String Db = Env("SDELKA_PGDATABASE", "sdelka");
    const String Host = Env("PGHOST", "/tmp");
    std::vector<Result> Results[2];
    for (int Run = 0; Run < Runs; ++Run)
        for (bool ReportForms : {true, false}) {
            Result R;
            // a process of its own, forked before Qt is made
            if (!bench::InChild(R, [&] { return RunOnce(ReportForms, 1, argv, Db, Host); }) || !R.Connected) {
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
                    K == 0 ? "with report forms" : "without report forms", bench::MedianOf(Wall),
                    *std::min_element(Wall.begin(), Wall.end()), *std::max_element(Wall.begin(), Wall.end()), bench::MedianOf(Cpu),
                    *std::min_element(Cpu.begin(), Cpu.end()), *std::max_element(Cpu.begin(), Cpu.end()), bench::MedianOf(Heap),
                    bench::MedianOf(Faults), Measuring.c_str());
    }
    return 0;
}

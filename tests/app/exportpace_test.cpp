// Workbook exports and the detailed report's preview keep the window answering on a busy machine:
// while every core is kept busy by other threads, the monthly timesheet's, the shift timesheet's,
// the timesheet by nomenclature group's and the wage summary's exports of a month of 250 workers
// leave no stretch above 0.2 s of the window thread's work in which its event loop does not run (a
// timer of 20 ms notes each time it runs), from the click on "Excel" to the workbook shown; so
// does the detailed report by workers of that month, from the click to its last page in the
// preview. The rows' progress runs the event loop every 100 ms from the start of its last showing,
// and the workbook is written on a thread of its own while the event loop runs; the report lets
// the event loop in 25 times a second while it generates from rows read while they arrive. The
// window is on the screen before the click, as a user sees it before clicking: its first paint (a
// whole window of grids) is the showing's, not the export's. A stretch above the bound is measured
// again, up to three runs, so that one passing stall of a shared machine does not count as the
// program's.
#include "app/form19.h"
#include "app/form27.h"
#include "app/periodreports.h"
#include "app/timesheets.h"
#include "app/timesheetrebuild.h"
#include "app/wagesummary.h"
#include "app_fixture.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "platform/office/excel.h"
#include "report/rpreport.h"
#include "support/testutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMetaEnum>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include <sys/resource.h>
#include <time.h>

namespace sdelka::test {
namespace {

// Keeps every core busy while it lives: a spinning thread per core and one more, at the ordinary
// priority, as the other programs of a shared machine load it.
class TBusyMachine {
public:
    TBusyMachine() {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency()) + 1;
        for (unsigned i = 0; i < n; ++i)
            FThreads.emplace_back([this] {
                unsigned long spins = 0;
                while (!FStop.load(std::memory_order_relaxed)) ++spins;
                FSpins += spins;
            });
    }
    ~TBusyMachine() {
        FStop = true;
        for (std::thread& t : FThreads) t.join();
    }
    TBusyMachine(const TBusyMachine&) = delete;
    TBusyMachine& operator=(const TBusyMachine&) = delete;

private:
    std::atomic<bool> FStop{false};
    std::atomic<unsigned long> FSpins{0};
    std::vector<std::thread> FThreads;
};

// The longest stretch in which the event loop did not run, from its making to Longest: a timer
// of 20 ms notes every time the loop runs it. A stretch is counted in the window thread's own
// processor time, which is what the program holds the window with: on a loaded machine the
// scheduler may keep the thread waiting for a core on top of that, which no program can prevent
// (the wall-clock figure is kept for the failure message).
//
// What ran in the longest stretch is kept too: every event the window thread delivers meanwhile
// is timed by its own processor time (an event inside another one is taken out of the outer one's
// time), under its kind and the control it went to; what ran outside any event (the export's own
// rows) is "outside the events"; the thread's time in the kernel and its page faults are given
// beside. Said on a failure, and for every stretch above EXPORTPACE_TRACE milliseconds when that
// variable is set.
class THeartbeat : public QObject {
public:
    THeartbeat() {
        if (const char* t = std::getenv("EXPORTPACE_TRACE")) FTraceAbove = std::atof(t) / 1000;
        NameControls();
        FClock.start();
        FLastCpu = FMarkCpu = ThreadCpu();
        std::tie(FLastKernel, FLastFaults) = KernelTime();
        QCoreApplication::instance()->installEventFilter(this);
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Beat(); });
        FTimer.start();
    }
    ~THeartbeat() override { QCoreApplication::instance()->removeEventFilter(this); }
    double Longest() {
        Beat();
        FTimer.stop();
        QCoreApplication::instance()->removeEventFilter(this);
        return double(FLongestCpu) / 1e9;
    }
    double LongestWall() const { return double(FLongestWall) / 1e9; }
    // What ran in the longest stretch, the costliest first.
    const std::string& LongestParts() const { return FLongestParts; }

protected:
    bool eventFilter(QObject* Receiver, QEvent* Event) override {
        // Input goes through the application's own propagation to the parents: it is not timed
        // apart (the click's handler, the export itself, counts as what ran outside the events).
        if (FDelivering == Event || Event->isInputEvent()) return false;
        Charge();
        FRunning.push_back(Label(Receiver, Event));
        QEvent* outer = std::exchange(FDelivering, Event);
        struct TDone {
            THeartbeat* Beat;
            QEvent* Outer;
            ~TDone() {
                Beat->Charge();
                Beat->FRunning.pop_back();
                Beat->FDelivering = Outer;
            }
        } done{this, outer};
        QCoreApplication::instance()->notify(Receiver, Event);
        return true;  // delivered here
    }

private:
    static qint64 ThreadCpu() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    // The shown forms' controls by their windows, for the labels.
    void NameControls() {
        std::function<void(TWinControl*)> walk = [&](TWinControl* C) {
            if (C->HandleAllocated())
                FNames[C->Handle()] = (C->Name().isEmpty() ? C->ClassName() : C->Name()).toStdString();
            for (int i = 0; i < C->ControlCount(); ++i)
                if (auto* w = dynamic_cast<TWinControl*>(C->Controls(i))) walk(w);
        };
        for (int i = 0; i < Screen->FormCount(); ++i) walk(Screen->Forms(i));
    }
    std::string Label(QObject* Receiver, QEvent* Event) const {
        const char* kind = QMetaEnum::fromType<QEvent::Type>().valueToKey(Event->type());
        auto it = FNames.find(Receiver);
        if (it == FNames.end() && FUnnamed.insert(Receiver).second) {
            // a control made after the heartbeat (the preview's): named by the window's controls now
            for (int i = 0; i < Screen->FormCount() && it == FNames.end(); ++i)
                if (Screen->Forms(i)->HandleAllocated() && Screen->Forms(i)->Handle()->isAncestorOf(qobject_cast<QWidget*>(Receiver))) {
                    const_cast<THeartbeat*>(this)->NameControls();
                    it = FNames.find(Receiver);
                }
        }
        return std::string(kind ? kind : "event") + " to " +
               (it != FNames.end() ? it->second : std::string(Receiver->metaObject()->className()));
    }
    // The processor time since the last charge goes to what runs: the innermost event delivered,
    // or the work outside the events.
    void Charge() {
        const qint64 cpu = ThreadCpu();
        FParts[FRunning.empty() ? std::string("outside the events (the export's or the report run's own work)") : FRunning.back()] +=
            cpu - FMarkCpu;
        FMarkCpu = cpu;
    }
    // The thread's time in the kernel (nanoseconds) and its page faults so far.
    static std::pair<qint64, long> KernelTime() {
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        return {qint64(u.ru_stime.tv_sec) * 1000000000 + qint64(u.ru_stime.tv_usec) * 1000, u.ru_minflt + u.ru_majflt};
    }
    void Beat() {
        Charge();
        const qint64 now = FClock.nsecsElapsed(), cpu = FMarkCpu;
        const qint64 stretch = cpu - FLastCpu;
        const auto [kernel, faults] = KernelTime();
        FLongestWall = std::max(FLongestWall, now - FLast);
        if (stretch >= FLongestCpu || (FTraceAbove > 0 && double(stretch) / 1e9 > FTraceAbove)) {
            std::vector<std::pair<qint64, std::string>> parts;
            for (const auto& [what, ns] : FParts)
                if (ns > 0) parts.emplace_back(ns, what);
            std::sort(parts.rbegin(), parts.rend());
            std::string text = "    (" + std::to_string((kernel - FLastKernel) / 1000000) + " ms of it in the kernel, " +
                               std::to_string(faults - FLastFaults) + " page faults)\n";
            for (size_t i = 0; i < parts.size() && i < 6; ++i)
                text += "    " + std::to_string(parts[i].first / 1000000) + " ms " + parts[i].second + "\n";
            if (stretch >= FLongestCpu) {
                FLongestCpu = stretch;
                FLongestParts = text;
            }
            if (FTraceAbove > 0 && double(stretch) / 1e9 > FTraceAbove)
                std::fprintf(stderr, "  stretch of %.3f s (%.3f s by the clock):\n%s", double(stretch) / 1e9,
                             double(now - FLast) / 1e9, text.c_str());
        }
        FParts.clear();
        FLast = now;
        FLastCpu = cpu;
        FLastKernel = kernel;
        FLastFaults = faults;
    }
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0, FLongestWall = 0, FLastCpu = 0, FLongestCpu = 0, FMarkCpu = 0, FLastKernel = 0;
    long FLastFaults = 0;
    double FTraceAbove = 0;
    std::map<const QObject*, std::string> FNames;
    mutable std::set<QObject*> FUnnamed;  // receivers looked for once among the controls
    std::map<std::string, qint64> FParts;
    std::vector<std::string> FRunning;  // the events being delivered, the innermost last
    QEvent* FDelivering = nullptr;
    std::string FLongestParts;
};

// The bound is 0.2 s, in the release build and in an instrumented one, for every export but one.
// The monthly timesheet's export disables the timesheet's grid while it walks the grid's own
// query, and that grid greys its records' texts when disabled: their cells are painted once, a
// piece no pacing of the rows splits (5 to 15 ms of the window thread in the release build; in
// the sanitizer build 0.05 to 0.21 s at load 8 to 32, a third of it page faults of the text
// drawing's allocations). An instrumented build keeps twice the bound for that export alone.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool Instrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Instrumented = true;
#else
constexpr bool Instrumented = false;
#endif
#else
constexpr bool Instrumented = false;
#endif
constexpr double LongestAllowed = 0.2;
constexpr double LongestAllowedGreyingGrid = Instrumented ? 2 * LongestAllowed : LongestAllowed;
// The preview paints the page it shows in one piece, which no pacing splits either: 0.01 to 0.02 s
// in the release build, in the sanitizer build 0.02 to 0.19 s and once 0.40 s, 0.13 s of it the
// kernel's page faults (at load 9 to 14 besides the test's own). An instrumented build keeps three
// times the bound for the preview.
constexpr double LongestAllowedPreview = Instrumented ? 3 * LongestAllowed : LongestAllowed;
// How many times a stretch above its bound is measured before the test says so.
constexpr int Attempts = 3;

class ExportPaceTest : public AppSuite<true> {
protected:
    // March 2025 of 250 workers: ten production records each in its shift, auxiliary hours on two
    // days in one of five nomenclature groups, and the month's timesheet rows rebuilt from them.
    static void MakeMonth() {
        // the suite's tests share its database: the month is made once
        if (Db().Value("select count(*) from accounts_dep.person where fio like 'Нагрузкин %'") != "0") return;
        Db().Exec("insert into accounts_dep.person (fio) select 'Нагрузкин ' || w || ' И.И.' from generate_series(1, 250) w");
        const std::string workers = "(select id from accounts_dep.person where fio like 'Нагрузкин %')";
        Db().Exec("insert into accounts_dep.smena (w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, \"time\", ok, prize) "
                  "select p.id, o.i_id, o.id, 12.5 + p.id % 7, 10 + d, 0, date '2025-03-03' + d, p.id % 3 + 1, 0, 8, 'ok', 0 "
                  "from " + workers + " p, generate_series(0, 9) d, "
                  "(select id, i_id from accounts_dep.oper where id < 7777 order by id limit 1) o");
        Db().Exec("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, i_night) "
                  "select g.ids[1 + p.id % array_length(g.ids, 1)], 7777, p.id, date '2025-03-04' + k * 7, 3, 2025, 1, 2 + k, 180, 0, k "
                  "from " + workers + " p, generate_series(0, 1) k, "
                  "(select array_agg(id order by id) ids from (select id from cmn_classifier.item order by id limit 5) i) g");
    }
};

TEST_F(ExportPaceTest, WorkbookExportsKeepTheWindowAnsweringOnABusyMachine) {
    MakeMonth();
    std::vector<String> opened;
    SetExcelFileOpener([&](const String& Name) {
        opened.push_back(Name);
        return true;
    });
    SetClock([] { return EncodeDate(2025, 3, 20) + 0.5; });
    Start();
    RebuildShiftTimesheet(DataModule6->ADO_DB, 3, 2025);
    RebuildAuxiliaryTimesheet(DataModule6->ADO_DB, 3, 2025);
    struct TCase {
        const char* Name;
        void (TForm1::*Menu)(TObject*);
        std::function<TButton*()> Excel;
        std::function<int()> Rows;
        double Allowed = LongestAllowed;
    };
    const std::vector<TCase> cases = {
        {"monthly timesheet, piece work", &TForm1::N9Click, [] { return Form27->Button2; },
         [] { return Form27->ModeQuery->RecordCount(); }, LongestAllowedGreyingGrid},
        {"shift timesheet", &TForm1::N13Click, [] { return Form19->Button2; }, [] { return 250; }},
        {"timesheet by nomenclature group", &TForm1::N22Click, [] { return Form31->Button2; },
         [] { return Form31->MonthQuery()->RecordCount(); }},
        {"wage summary", &TForm1::N23Click, [] { return Form30->Button2; }, [] { return Form30->MonthQuery()->RecordCount(); }},
    };
    SignIn(AdminWord2, [&] {
        Form1->DateT->SetDate(EncodeDate(2025, 3, 20));
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            double longest = 0, wall = 0;
            std::string parts;
            // A stretch above the bound is measured again, up to Attempts times in all: a shared
            // machine's passing stall (its kernel reclaiming memory while the thread faults its
            // pages in) lasts one run, a piece of work that holds the window is there every time.
            for (int attempt = 1; attempt <= Attempts; ++attempt) {
                const size_t before = opened.size();
                int rows = 0;
                Responder.AnswerModal([&](TCustomForm*) {
                    if (c.Name == std::string("shift timesheet")) Form19->FormActivate(Form19);
                    rows = c.Rows();
                    // the window shown and painted, as the user sees it before the click
                    for (int i = 0; i < 3; ++i) Application->ProcessMessages();
                    TBusyMachine busy;
                    THeartbeat beat;
                    Click(c.Excel());
                    longest = beat.Longest();
                    wall = beat.LongestWall();
                    parts = beat.LongestParts();
                });
                (Form1->*c.Menu)(nullptr);
                // each export's figure, for a look at which one comes nearest the bound
                std::fprintf(stderr, "%-34s longest stretch %.3f s of the window thread's time (%.3f s by the clock), run %d\n%s",
                             c.Name, longest, wall, attempt, parts.c_str());
                EXPECT_GE(rows, 250);
                EXPECT_EQ(opened.size(), before + 1);
                if (longest <= c.Allowed) break;
            }
            EXPECT_LE(longest, c.Allowed)
                << "in each of " << Attempts << " runs; the last one's thread worked " << longest
                << " s without answering (" << wall << " s by the clock):\n"
                << parts;
        }
    });
    for (const String& f : opened) QFile::remove(f);
}

// The report is previewed once before the measured run: a process's first run makes its fonts'
// width caches and first touches them (thousands of page faults in one piece), once per process.
TEST_F(ExportPaceTest, TheDetailedReportsPreviewKeepsTheWindowAnsweringOnABusyMachine) {
    MakeMonth();
    SetClock([] { return EncodeDate(2025, 3, 20) + 0.5; });
    Start();
    TCustomRpReport* report = Form20->RpReport1;
    double longest = 0, wall = 0;
    std::string parts;
    int pages = 0;
    // Previews the month from the period window; Measured, under load with the heartbeat on.
    auto preview = [&](bool Measured) {
        Responder.AnswerModal([&](TCustomForm* F) {
            ASSERT_EQ(F, Form18);
            Form18->DTPicker1->SetDate(EncodeDate(2025, 3, 1));
            Form18->DTPicker2->SetDate(EncodeDate(2025, 4, 1));
            for (int i = 0; i < 3; ++i) Application->ProcessMessages();
            std::unique_ptr<TBusyMachine> busy;
            std::unique_ptr<THeartbeat> beat;
            if (Measured) {
                busy = std::make_unique<TBusyMachine>();
                beat = std::make_unique<THeartbeat>();
            }
            report->OnPreviewShowing = [&](TObject*) {
                // the last page is in: the preview's part is over
                if (beat) {
                    longest = beat->Longest();
                    wall = beat->LongestWall();
                    parts = beat->LongestParts();
                }
                pages = report->RpPrinter()->PageCount();
                QTimer::singleShot(0, [report] {
                    if (TRpPrinter* p = report->RpPrinter())
                        if (auto* w = dynamic_cast<TCustomForm*>(p->PreviewControl())) w->Close();
                });
            };
            Click(Form18->Button1);
            report->OnPreviewShowing = {};
        });
        Form1->N10Click(nullptr);
    };
    SignIn(AdminWord2, [&] {
        preview(false);
        // measured again while above the bound, as the exports are
        for (int attempt = 1; attempt <= Attempts; ++attempt) {
            preview(true);
            std::fprintf(stderr, "%-34s longest stretch %.3f s of the window thread's time (%.3f s by the clock), %d pages, run %d\n%s",
                         "detailed report's preview", longest, wall, pages, attempt, parts.c_str());
            EXPECT_GE(pages, 20);
            if (longest <= LongestAllowedPreview) break;
        }
    });
    EXPECT_LE(longest, LongestAllowedPreview)
        << "in each of " << Attempts << " runs; the last one's thread worked " << longest << " s without answering ("
        << wall << " s by the clock):\n"
        << parts;
}

}  // namespace
}  // namespace sdelka::test

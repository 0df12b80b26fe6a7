// The search panel's count of matching cells over a data grid of 1 000 000 in-memory rows, run as
// the user runs it: the text goes into the panel's find editor and the counting thread paces the
// count while the event loop keeps running. Printed: the time to the final count and the longest
// stretch the event loop did not run (a 1 ms timer measures it), beside the practical limit (the
// same case-insensitive substring test over plain vectors in one loop) and the Qt peer
// (QAbstractItemModel::match with Qt::MatchContains over a table model of the same rows, column by
// column, on the UI thread). Each contender's checksum is its count, so a time only counts when the
// checksums agree. Nothing here asserts a time.
//
//   bench_hitcount [rows]     (default 1000000; runs on the offscreen platform unless one is set)
#include "bench/benchutil.h"
#include "grid/addons/hitcountvz.h"
#include "grid/addons/searchpanelvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/rtl/threads.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using bench::Clock;
using bench::Ms;

struct Rows {
    std::vector<int> Id;
    std::vector<QString> Name, Part;
};

class RowsModel : public QAbstractTableModel {
public:
    explicit RowsModel(const Rows& R) : FRows(R) {}
    int rowCount(const QModelIndex& = QModelIndex()) const override { return int(FRows.Id.size()); }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 3; }
    QVariant data(const QModelIndex& I, int Role) const override {
        if (Role != Qt::DisplayRole) return QVariant();
        const size_t r = size_t(I.row());
        switch (I.column()) {
        case 0: return QString::number(FRows.Id[r]);
        case 1: return FRows.Name[r];
        default: return FRows.Part[r];
        }
    }

private:
    const Rows& FRows;
};

// Measures the longest gap between ticks of a 1 ms timer while it runs.
struct StallMeter {
    QTimer Timer;
    QElapsedTimer Since;
    qint64 Longest = 0;
    StallMeter() {
        Timer.setInterval(1);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            Longest = std::max(Longest, Since.elapsed());
            Since.restart();
        });
    }
    void Start() {
        Longest = 0;
        Since.start();
        Timer.start();
    }
    void Stop() {
        Longest = std::max(Longest, Since.elapsed());
        Timer.stop();
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application->Initialize(argc, argv);
    RegisterDBGridSearchPanelControlVz();
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    Rows rows;
    for (int i = 1; i <= n; ++i) {
        rows.Id.push_back(i);
        rows.Name.push_back(QStringLiteral("Болт М%1").arg(i % 37));
        rows.Part.push_back(i % 3 ? QStringLiteral("крепёж") : QStringLiteral("гайка под болт %1").arg(i % 11));
    }

    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetBounds(0, 0, 640, 480);
    auto* t = New<TMemTableVz>(form);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
    t->FieldDefs()->Add(u"Part"_S, ftWideString, 30);
    t->CreateDataSet();
    t->DisableControls();
    for (size_t k = 0; k < size_t(n); ++k) t->AppendRecord({Variant(rows.Id[k]), Variant(rows.Name[k]), Variant(rows.Part[k])});
    t->First();
    t->EnableControls();
    auto* src = New<TDataSource>(form);
    src->SetDataSet(t);
    auto* grid = New<TDBGridVz>(form);
    grid->SetParent(form);
    grid->SetAlign(alClient);
    grid->SetDataSource(src);
    grid->SearchPanel()->SetEnabled(true);
    form->Show();
    Application->ProcessMessages();
    auto* panel = dynamic_cast<TDBGridSearchPanelControlVz*>(grid->SearchPanelControl());

    RowsModel model(rows);
    StallMeter stall;
    std::printf("bench_hitcount: %d rows x 3 columns; count of the cells holding the text, case-insensitive\n", n);
    std::printf("%-10s %14s %14s %14s %14s   %-10s %-10s %-10s\n", "text", "grid ms", "grid stall ms", "limit ms",
                "Qt peer ms", "sum grid", "sum limit", "sum peer");
    std::fflush(stdout);
    for (const QString& text : {QStringLiteral("болт"), QStringLiteral("М1"), QStringLiteral("нет такого")}) {
        // The grid: the text typed into the panel, counted by its thread while the loop runs.
        grid->SearchPanel()->StoreSearchingText(text);
        panel->FindEditor()->SetTextUnmodified(text);
        stall.Start();
        auto a = Clock::now();
        panel->UpdateFoundInfo();
        while (!panel->SearchResultFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        const double gridMs = Ms(a, Clock::now());
        stall.Stop();
        const int gridSum = panel->FoundCells;

        // The limit: one loop over plain vectors.
        a = Clock::now();
        const QString up = text.toUpper();
        int limitSum = 0;
        for (size_t k = 0; k < size_t(n); ++k) {
            limitSum += QString::number(rows.Id[k]).toUpper().contains(up);
            limitSum += rows.Name[k].toUpper().contains(up);
            limitSum += rows.Part[k].toUpper().contains(up);
        }
        const double limitMs = Ms(a, Clock::now());

        // The Qt peer: match() column by column.
        a = Clock::now();
        int peerSum = 0;
        for (int c = 0; c < 3; ++c)
            peerSum += int(model.match(model.index(0, c), Qt::DisplayRole, text, -1, Qt::MatchContains).size());
        const double peerMs = Ms(a, Clock::now());

        std::printf("%-10s %14.1f %14lld %14.1f %14.1f   %-10d %-10d %-10d\n", qPrintable(text), gridMs,
                    static_cast<long long>(stall.Longest), limitMs, peerMs, gridSum, limitSum, peerSum);
        std::fflush(stdout);
    }
    form->Free();
    return 0;
}

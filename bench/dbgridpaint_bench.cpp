// How long the data grid takes to paint one screen of an in-memory table of a million records,
// beside the practical limit (plain QPainter drawing the data cells the grid painted, at the grid's
// places: fill, two lines, the value) and the peer (Qt's QTableView over a model of the same rows,
// its headers standing for the title row and the indicator column). Each contender reports how
// many data cells it painted and a checksum over the values it showed: the same figures mean the
// same work. The grid also reports how many records it read for the screen: it reads only the
// rows on screen, whatever the table's size. Then a key looked up and the grid moved to its
// record, beside Qt's hash and the view's current index (both with their repaints held). And a
// scroll by one row (the cursor moving down from the last row on screen) painted at once, beside
// the view doing the same.
//   scripts/build.sh release bench_dbgridpaint && build/release/bench/bench_dbgridpaint [rows] [paints]
#include "grid/dbgrid/dbgridvz.h"
#include "grid/memtable/memtabledatavz.h"
#include "grid/memtable/memtableindexesvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int Cols = 8, Width = 800, Height = 600;

int Value(int Row, int Col) { return Row * 10 + Col; }

struct PaintedCell {
    QRect Rect;
    int Value;
};

// Counts the data cells the grid paints and the records it reads for them.
struct TPaintCount {
    long Cells = 0;
    long long Sum = 0;
    std::set<int> Rows;
    std::vector<PaintedCell>* Record = nullptr;
};

class TModel : public QAbstractTableModel {
public:
    explicit TModel(int Rows) : FRows(Rows) {}
    int rowCount(const QModelIndex& = QModelIndex()) const override { return FRows; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return Cols; }
    QVariant data(const QModelIndex& I, int Role) const override {
        if (Role != Qt::DisplayRole) return QVariant();
        const int v = Value(I.row(), I.column());
        ++Cells;
        Sum += v;
        return QString::number(v);
    }
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override {
        if (Role != Qt::DisplayRole) return QAbstractTableModel::headerData(Section, O, Role);
        return O == Qt::Horizontal ? QStringLiteral("C%1").arg(Section) : QString();
    }
    mutable long Cells = 0;
    mutable long long Sum = 0;

private:
    int FRows;
};

double Ms(QElapsedTimer& T) { return T.nsecsElapsed() / 1e6; }

// The median of Runs timings of Work, in nanoseconds per key.
template <typename F>
double NsPerKey(int Runs, std::size_t Keys, F Work) {
    std::vector<double> t;
    QElapsedTimer e;
    for (int i = 0; i < Runs; ++i) {
        e.restart();
        Work();
        t.push_back(static_cast<double>(e.nsecsElapsed()) / static_cast<double>(Keys));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const int paints = argc > 2 ? std::atoi(argv[2]) : 30;
    Application->Initialize(argc, argv);
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, Width, Height);

    QElapsedTimer t;
    t.start();
    auto* table = New<TMemTableVz>(form);
    for (int c = 0; c < Cols; ++c) table->FieldDefs()->Add(QStringLiteral("C%1").arg(c), ftInteger);
    table->CreateDataSet();
    table->DisableControls();
    for (int r = 0; r < rows; ++r) {
        table->Append();
        for (int c = 0; c < Cols; ++c) table->Fields()->Fields(c)->SetAsInteger(Value(r, c));
        table->Post();
    }
    table->EnableControls();
    const double fill = Ms(t);
    auto* src = New<TDataSource>(form);
    src->SetDataSet(table);

    // The data grid, at the middle of the table.
    t.restart();
    auto* g = New<TDBGridVz>(form);
    g->SetParent(form);
    g->SetBounds(0, 0, Width, Height);
    g->SetDataSource(src);
    form->Show();
    table->SetRecNo(rows / 2);
    QCoreApplication::processEvents();
    const double bind = Ms(t);
    TPaintCount count;
    for (int c = 0; c < g->Columns()->Count(); ++c)
        g->Columns()->Items(c)->OnGetCellParams = [&count, c](TColumnVz* Col, bool, TColCellParamsVz*) {
            const int v = Col->Field()->AsInteger();
            ++count.Cells;
            count.Sum += v;
            count.Rows.insert(v / 10);
            (void)c;
        };
    g->OnDrawColumnCell = [&count](TObject*, const TRect& R, int, TColumnVz* Col, TGridDrawState) {
        if (count.Record) count.Record->push_back({QRect(R.Left, R.Top, R.Width(), R.Height()), Col->Field()->AsInteger()});
    };
    QImage img(Width, Height, QImage::Format_RGB32);
    g->Handle()->render(&img);  // warm-up
    count = TPaintCount{};
    t.restart();
    for (int i = 0; i < paints; ++i) g->Handle()->render(&img);
    const double gridPaint = Ms(t) / paints;
    const long gridCells = count.Cells / paints;
    const long long gridSum = count.Sum / paints;
    const std::size_t rowsRead = count.Rows.size();
    std::vector<PaintedCell> painted;
    count.Record = &painted;
    g->Handle()->render(&img);
    count.Record = nullptr;

    // The practical limit: the data cells the grid painted, at its places, straight through QPainter.
    long plainCells = 0;
    long long plainSum = 0;
    t.restart();
    for (int i = 0; i < paints; ++i) {
        QPainter p(&img);
        for (const PaintedCell& pc : painted) {
            const QRect& rc = pc.Rect;
            p.setPen(QColor(192, 192, 192));
            p.drawLine(rc.right(), rc.top(), rc.right(), rc.bottom());
            p.drawLine(rc.left(), rc.bottom(), rc.right(), rc.bottom());
            p.fillRect(rc.adjusted(0, 0, -1, -1), Qt::white);
            p.setPen(Qt::black);
            p.drawText(rc.adjusted(2, 2, -3, -1), Qt::AlignRight | Qt::AlignVCenter, QString::number(pc.Value));
            ++plainCells;
            plainSum += pc.Value;
        }
    }
    const double plainPaint = Ms(t) / paints;
    plainCells /= paints;
    plainSum /= paints;

    // The peer: QTableView over a model of the same rows, scrolled so the same rows show.
    TModel model(rows);
    QTableView view;
    view.setModel(&model);
    const int rh = g->StdDataRowHeight();
    view.verticalHeader()->setMinimumSectionSize(rh);
    view.verticalHeader()->setDefaultSectionSize(rh);
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.horizontalHeader()->setDefaultSectionSize(g->ColWidths(1));
    view.horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.horizontalHeader()->setFixedHeight(g->RowHeights(0));
    view.verticalHeader()->setFixedWidth(g->ColWidths(0));
    view.setFrameShape(QFrame::NoFrame);
    view.resize(Width, Height);
    view.show();
    view.scrollTo(model.index(g->TopRow() - g->TopDataOffset(), 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    view.render(&img);
    model.Cells = 0;
    model.Sum = 0;
    t.restart();
    for (int i = 0; i < paints; ++i) view.render(&img);
    const double viewPaint = Ms(t) / paints;
    const long viewCells = model.Cells / paints;
    const long long viewSum = model.Sum / paints;

    // A scroll by one row, as the cursor key at the bottom of the screen does: the current record
    // moves one down from the last row on screen and the window is painted at once. Both move the
    // window's pixels and paint what they uncover and the rows whose current mark moved; the cells
    // each painted, and the checksum over their values, say how much each drew.
    constexpr int Steps = 200;
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    g->Handle()->setFocus();
    const int gridTop = g->TopRow();
    while (g->TopRow() == gridTop) {
        table->Next();
        QCoreApplication::processEvents();
    }
    count = TPaintCount{};
    t.restart();
    const int scrollTop = g->TopRow();
    for (int i = 0; i < Steps; ++i) {
        table->Next();
        QCoreApplication::processEvents();
    }
    const double gridScroll = Ms(t) / Steps;
    const bool gridScrolled = g->TopRow() == scrollTop + Steps;
    const long gridScrollCells = count.Cells;
    const long long gridScrollSum = count.Sum;
    int peerRow = view.rowAt(view.viewport()->height() - 2);
    if (peerRow < 0) peerRow = view.rowAt(view.viewport()->height() - rh);
    view.setFocus();
    view.selectionModel()->setCurrentIndex(model.index(peerRow, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    model.Cells = 0;
    model.Sum = 0;
    const int peerTop = view.verticalScrollBar()->value();
    t.restart();
    for (int i = 0; i < Steps; ++i) {
        view.selectionModel()->setCurrentIndex(model.index(++peerRow, 0),
                                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view.scrollTo(model.index(peerRow, 0));
        QCoreApplication::processEvents();
    }
    const double viewScroll = Ms(t) / Steps;
    const bool viewScrolled = view.verticalScrollBar()->value() == peerTop + Steps;
    const long viewScrollCells = model.Cells;
    const long long viewScrollSum = model.Sum;
    model.Cells = 0;
    model.Sum = 0;

    // A key looked up and the grid moved to its record, as a user's search does: the table's
    // Locate by a unique indexed key with the data grid showing it (the grid's window of rows is
    // read again around the found record; nothing painted), against Qt's hash of the same keys
    // and the view's current index set to the found row. Both read one value of the found row.
    TMTIndexVz* ix = table->MemTableData()->RecordsList()->Indexes()->Add();
    ix->SetFields(QStringLiteral("C0"));
    ix->SetActive(true);
    QHash<int, int> keyRow;
    keyRow.reserve(rows);
    for (int r = 0; r < rows; ++r) keyRow.insert(Value(r, 0), r);
    std::mt19937 gen(7);
    std::vector<int> keys(2000);
    for (int& k : keys) k = Value(static_cast<int>(gen() % static_cast<unsigned>(rows)), 0);
    TField* c4 = table->FieldByName(QStringLiteral("C4"));
    long long moveSum = 0, peerMoveSum = 0;
    g->Handle()->setUpdatesEnabled(false);
    view.setUpdatesEnabled(false);
    const double gridMove = NsPerKey(11, keys.size(), [&] {
        moveSum = 0;
        for (int k : keys)
            if (table->Locate(QStringLiteral("C0"), Variant(k), {})) moveSum += c4->AsInteger();
    });
    const bool gridFollows = g->DataLink()->ActiveRecord() >= 0 && table->FieldByName(QStringLiteral("C0"))->AsInteger() == keys.back();
    const double viewMove = NsPerKey(11, keys.size(), [&] {
        peerMoveSum = 0;
        for (int k : keys) {
            const auto hit = keyRow.constFind(k);
            if (hit == keyRow.cend()) continue;
            view.setCurrentIndex(model.index(hit.value(), 0));
            peerMoveSum += model.data(model.index(hit.value(), 4), Qt::DisplayRole).toInt();
        }
    });
    model.Cells = 0;
    model.Sum = 0;

    std::printf("records %d, %d columns, %dx%d pixels, %d paints each; table filled in %.0f ms, grid bound in %.1f ms\n",
                rows, Cols, Width, Height, paints, fill, bind);
    std::printf("data grid:  one screen %.2f ms (%ld data cells, %zu records read, checksum %lld)\n", gridPaint,
                gridCells, rowsRead, gridSum);
    std::printf("QPainter:   one screen %.2f ms (%ld data cells, checksum %lld)  grid/limit %.2f\n", plainPaint,
                plainCells, plainSum, gridPaint / plainPaint);
    std::printf("QTableView: one screen %.2f ms (%ld data cells, checksum %lld)  grid/peer %.2f%s\n", viewPaint,
                viewCells, viewSum, gridPaint / viewPaint,
                gridSum == plainSum && plainSum == viewSum ? "" : "  MISMATCH (the views show different rows)");
    std::printf("scroll by one row, %d steps: data grid %.3f ms (%ld data cells painted, checksum %lld), "
                "QTableView %.3f ms (%ld data cells, checksum %lld)  grid/peer %.2f%s\n",
                Steps, gridScroll, gridScrollCells, gridScrollSum, viewScroll, viewScrollCells, viewScrollSum,
                gridScroll / viewScroll, gridScrolled && viewScrolled ? "" : "  NOT SCROLLED BY ONE ROW EACH");
    std::printf("key lookup moving the view, %zu keys: data grid %.0f ns, QTableView %.0f ns a key  grid/peer %.3f  "
                "checksums %lld %lld%s\n",
                keys.size(), gridMove, viewMove, gridMove / viewMove, moveSum, peerMoveSum,
                moveSum == peerMoveSum && gridFollows ? "" : "  MISMATCH");
    view.hide();
    DoneApplication();
    return 0;
}

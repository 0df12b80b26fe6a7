// What the place boxes the axis grid keeps for the cells on screen save. The pointer moving over
// a screen of the data grid asks, at every move, which in-cell control of the cell lies under it:
// the grid answers from the kept box of that cell; before, it laid the cell's box out for every
// question (the peer here: the same layout routine run for each question). The practical limit is
// a bare test of the point against rectangles worked out beforehand. A paint of the screen is
// timed too, with the number of boxes laid out for it. Each contender reports a checksum over the
// buttons it found: equal figures mean the same answers.
//   scripts/build.sh release bench_placebox && build/release/bench/bench_placebox [passes]
#include "grid/axis/axisbarbuttonsvz.h"
#include "grid/axis/placeboxvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Cols = 8, Rows = 2000, Width = 800, Height = 600;

double Ms(const QElapsedTimer& T) { return T.nsecsElapsed() / 1e6; }

// One question: the cell, the point in it and the column the cell shows (the pointer's
// hot-tracking knows it already).
struct TProbe {
    int Col, Row, X, Y;
    TAxisBarVz* Bar;
};

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int passes = argc > 1 ? std::atoi(argv[1]) : 200;
    Application->Initialize(argc, argv);
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, Width, Height);
    auto* table = New<TMemTableVz>(form);
    for (int c = 0; c < Cols; ++c) table->FieldDefs()->Add(QStringLiteral("C%1").arg(c), ftInteger);
    table->CreateDataSet();
    table->DisableControls();
    for (int r = 0; r < Rows; ++r) {
        table->Append();
        for (int c = 0; c < Cols; ++c) table->Fields()->Fields(c)->SetAsInteger(r * 10 + c);
        table->Post();
    }
    table->EnableControls();
    table->First();
    auto* src = New<TDataSource>(form);
    src->SetDataSet(table);
    auto* g = New<TDBGridVz>(form);
    g->SetParent(form);
    g->SetBounds(0, 0, Width, Height);
    g->SetDataSource(src);
    // Every column: a cell button on each side and an edit button always shown.
    for (int c = 0; c < g->Columns()->Count(); ++c) {
        TColumnVz* col = g->Columns()->Items(c);
        col->SetAlwaysShowEditButton(true);
        col->SetButtonStyle(cbsEllipsis);
        for (int i = 0; i < 2; ++i) {
            auto* b = static_cast<TCellButtonVz*>(col->CellButtons()->Add());
            b->SetWidth(12);
            b->SetHorzPlacement(i == 0 ? ebhpLeftVz : ebhpRightVz);
        }
    }
    form->Show();
    QCoreApplication::processEvents();

    // The questions: for every data cell on screen, eight points across its width.
    std::vector<TProbe> probes;
    for (int row = 0; row < g->RowCount(); ++row)
        for (int col = 0; col < g->ColCount(); ++col) {
            if (!g->GetCellAxisBar(col, row)) continue;
            const TRect r = g->CellRect(col, row);
            if (r.IsEmpty()) continue;
            for (int i = 0; i < 8; ++i)
                probes.push_back(TProbe{col, row, r.Width() * i / 8, r.Height() / 2, g->GetCellAxisBar(col, row)});
        }
    auto found = [](TEditButtonVz* B, long long& Sum, int I) {
        if (B) Sum += (B->Index() + 2) * (I % 7 + 1);
    };

    // Ours: the kept boxes.
    long long oursSum = 0;
    QElapsedTimer t;
    t.start();
    for (int p = 0; p < passes; ++p)
        for (size_t i = 0; i < probes.size(); ++i) {
            const TProbe& q = probes[i];
            found(g->GetInCellButtonAtPos(q.Col, q.Row, q.Bar, q.X, q.Y), oursSum, int(i));
        }
    const double ours = Ms(t);

    // The peer: the cell's box laid out for every question.
    long long peerSum = 0;
    TOwned<TInCellPlaceBoxVz> box = NewOwned<TInCellPlaceBoxVz>();
    t.restart();
    for (int p = 0; p < passes; ++p)
        for (size_t i = 0; i < probes.size(); ++i) {
            const TProbe& q = probes[i];
            g->FillCellPlaceBox(q.Col, q.Row, q.Bar, box.get());
            TInCellPlaceBoxVz* c = box->GetChildAtPos(q.X, q.Y);
            found(c ? dynamic_cast<TEditButtonVz*>(c->Control()) : nullptr, peerSum, int(i));
        }
    const double peer = Ms(t);

    // The limit: the rectangles of every cell's controls worked out beforehand, tested bare.
    struct TCtl {
        TRect R;
        TEditButtonVz* B;
    };
    std::vector<std::vector<TCtl>> cells;
    std::vector<int> cellOf;
    for (size_t i = 0; i < probes.size(); ++i) {
        const TProbe& q = probes[i];
        if (i % 8 == 0) {
            g->FillCellPlaceBox(q.Col, q.Row, g->GetCellAxisBar(q.Col, q.Row), box.get());
            std::vector<TCtl> ctls;
            for (int k = 0; k < box->ChildCount(); ++k)
                if (box->ChildItems(k)->Control())
                    ctls.push_back({box->ChildItems(k)->CtrlClientRect(),
                                    dynamic_cast<TEditButtonVz*>(box->ChildItems(k)->Control())});
            cells.push_back(ctls);
        }
        cellOf.push_back(int(cells.size()) - 1);
    }
    long long limitSum = 0;
    t.restart();
    for (int p = 0; p < passes; ++p)
        for (size_t i = 0; i < probes.size(); ++i) {
            TEditButtonVz* b = nullptr;
            for (const TCtl& c : cells[size_t(cellOf[i])])
                if (probes[i].X >= c.R.Left && probes[i].X < c.R.Right && probes[i].Y >= c.R.Top &&
                    probes[i].Y < c.R.Bottom) {
                    b = c.B;
                    break;
                }
            found(b, limitSum, int(i));
        }
    const double limit = Ms(t);

    // A paint of the screen: the boxes are laid out once for it.
    QImage img(Width, Height, QImage::Format_RGB32);
    g->Handle()->render(&img);
    const int paints = std::max(1, passes / 10);
    t.restart();
    for (int p = 0; p < paints; ++p) {
        g->Invalidate();  // lays the boxes out again, as after a scroll
        g->Handle()->render(&img);
    }
    const double paintLaid = Ms(t) / paints;
    t.restart();
    for (int p = 0; p < paints; ++p) g->Handle()->render(&img);
    const double paintKept = Ms(t) / paints;

    const double n = double(passes) * double(probes.size());
    std::printf("%zu questions a pass over %d columns of a %dx%d screen, %d passes\n", probes.size(), Cols, Width,
                Height, passes);
    std::printf("kept boxes:        %.1f ns a question (checksum %lld)\n", ours * 1e6 / n, oursSum);
    std::printf("laid out each time: %.1f ns a question (checksum %lld)  peer/ours %.1f\n", peer * 1e6 / n, peerSum,
                peer / ours);
    std::printf("bare rectangles:   %.1f ns a question (checksum %lld)  ours/limit %.1f\n", limit * 1e6 / n,
                limitSum, ours / limit);
    std::printf("paint of the screen: %.2f ms with the boxes laid out for it, %.2f ms with the kept ones\n", paintLaid,
                paintKept);
    std::fflush(stdout);
    return oursSum == peerSum && peerSum == limitSum ? 0 : 1;
}

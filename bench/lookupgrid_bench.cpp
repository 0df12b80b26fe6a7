// Posts to a small list behind a lookup column of a data grid that shows a 100 000-record in-memory
// table, beside the same posts with the column not looking up: every post to the list tells the
// column its texts may have changed, and the grid keeps one text per row of the table's view.
// Then one paint of the grid, whose rows read their texts again.
//   scripts/build.sh release bench_lookupgrid && build/release/bench/bench_lookupgrid [rows] [posts]
#include "grid/axis/lookupdatavz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/lookuprowreadervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double Ms(std::chrono::steady_clock::time_point From) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - From).count();
}

constexpr int Kinds = 50;

// Edits the list's titles one post at a time, as a user renames kinds of work.
double Posts(TMemTableVz* List, int Count) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < Count; ++i) {
        List->SetRecNo(1 + i % List->RecordCount());
        List->Edit();
        List->FieldByName(u"Title"_S)->SetAsString(u"Вид работ "_S + String::number(i));
        List->Post();
    }
    return Ms(t0);
}

// Paints the grid once and adds up the lengths of the lookup texts it showed.
double Paint(TDBGridVz* G, TColumnVz* Col, long long& Sum) {
    Col->OnGetCellParams = [&Sum](TColumnVz*, bool, TColCellParamsVz* P) { Sum += P->FText.size(); };
    const auto t0 = std::chrono::steady_clock::now();
    G->Repaint();
    const double ms = Ms(t0);
    Col->OnGetCellParams = nullptr;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int posts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
    Application->Initialize(argc, argv);
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 800, 600);
    RegisterLookupRowReaderVz();

    auto* list = New<TMemTableVz>(form);
    list->FieldDefs()->Add(u"Code"_S, ftInteger);
    list->FieldDefs()->Add(u"Title"_S, ftWideString, 40);
    list->CreateDataSet();
    for (int k = 0; k < Kinds; ++k) list->AppendRecord({Variant(k), Variant(u"Вид "_S + String::number(k))});
    list->First();

    auto* table = New<TMemTableVz>(form);
    table->FieldDefs()->Add(u"Id"_S, ftInteger);
    table->FieldDefs()->Add(u"Kind"_S, ftInteger);
    table->CreateDataSet();
    table->DisableControls();
    for (int r = 0; r < rows; ++r) table->AppendRecord({Variant(r), Variant(r % Kinds)});
    table->EnableControls();
    table->First();
    auto* src = New<TDataSource>(form);
    src->SetDataSet(table);

    auto* g = New<TDBGridVz>(form);
    g->SetParent(form);
    g->SetBounds(0, 0, 800, 600);
    g->SetDataSource(src);
    TColumnVz* col = g->Columns()->Items(1);
    form->Show();
    QCoreApplication::processEvents();

    long long plainSum = 0, lookupSum = 0;
    const double plain = Posts(list, posts);
    const double plainPaint = Paint(g, col, plainSum);

    TDBLookupDataVz* l = col->LookupParams();
    l->SetKeyFieldNames(u"Kind"_S);
    l->SetLookupDataSet(list);
    l->SetLookupKeyFieldNames(u"Code"_S);
    l->SetLookupDisplayFieldName(u"Title"_S);
    Paint(g, col, lookupSum);  // the first texts read
    const double withLookup = Posts(list, posts);
    lookupSum = 0;
    const double lookupPaint = Paint(g, col, lookupSum);

    std::printf("%d posts to a list of %d kinds behind a data grid of %d records\n", posts, Kinds, rows);
    std::printf("%-34s %10.3f ms  %8.4f ms a post\n", "posts, the column not looking up", plain, plain / posts);
    std::printf("%-34s %10.3f ms  %8.4f ms a post   x%.1f\n", "posts, the column looking up", withLookup,
                withLookup / posts, plain > 0 ? withLookup / plain : 0.0);
    std::printf("%-34s %10.3f ms  (texts %lld)\n", "the paint after, not looking up", plainPaint, plainSum);
    std::printf("%-34s %10.3f ms  (texts %lld)\n", "the paint after, looking up", lookupPaint, lookupSum);
    LookupInstantRowReader() = nullptr;
    return 0;
}

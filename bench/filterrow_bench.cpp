// A value typed into the grid's filter row, applied to an in-memory table of 1 000 000 rows (the
// text parsed, the table's filter built from the column conditions and the view filtered), beside
// its practical limit: std::copy_if of the same condition over plain vectors of the same values.
// Each contender's result is reduced to a checksum (count and sum of the ids it keeps), so a time
// only counts when the checksums agree. Nothing here asserts a time.
//
//   bench_filterrow [rows]     (default 1000000)
#include "bench/benchutil.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/rtl/formatsettings.h"

#include "tests/grid/dbgrid/filtergrid.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

using bench::MedianMs;

// Parallel vectors: one index addresses the same row in all four, and index i holds the row whose
// Id is i + 1. An empty optional stands for a null field.
struct Rows {
    std::vector<int> Id;
    std::vector<std::optional<int>> Qty;
    std::vector<std::optional<double>> Amount;
    std::vector<QString> Name;
};

// MakeRows indexes this with g % 7, so the number of names and that divisor must change together.
const char16_t* const BenchNames[] = {u"Иванов", u"Петров", u"O'Brien", u"Сидорова", u"Ёжиков", u"Adams", u"Кузнецов"};

Rows MakeRows(int N) {
    Rows r;
    r.Id.reserve(size_t(N));
    for (int g = 1; g <= N; ++g) {
        r.Id.push_back(g);
        // The different periods mix nulls and values across columns: row 22 gets Qty 5, row 26 a
        // null Qty, and row 5 has Qty 5 but a null Amount.
        r.Qty.push_back(g % 13 == 0 ? std::nullopt : std::optional<int>(g % 17));
        // Quarter steps are exact in binary, so range bounds compare without rounding: row 402
        // gives exactly 100.5.
        r.Amount.push_back(g % 5 == 0 ? std::nullopt : std::optional<double>((g % 4000) * 0.25));
        r.Name.push_back(String::fromUtf16(BenchNames[g % 7]) + u' ' + QString::number(g % 100));
    }
    return r;
}

struct Sum {
    // 64 bits are needed: the ids of 1 000 000 rows can add up to 500 000 500 000.
    long long Count = 0, Ids = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    FormatSettings.DecimalSeparator = u',';
    const Rows rows = MakeRows(n);

    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Qty"_S, ftInteger);
    t->FieldDefs()->Add(u"Amount"_S, ftFloat);
    t->FieldDefs()->Add(u"Name"_S, ftString, 30);
    t->CreateDataSet();
    t->DisableControls();
    for (int i = 0; i < n; ++i) {
        const size_t k = size_t(i);
        // Empty optionals become Null() here, so the table and the vectors hold the same nulls.
        t->AppendRecord({Variant(rows.Id[k]), rows.Qty[k] ? Variant(*rows.Qty[k]) : Null(),
                         rows.Amount[k] ? Variant(*rows.Amount[k]) : Null(), rows.Name[k]});
    }
    t->EnableControls();
    // Case::Column counts from zero in this list, so 1 is Qty and 3 is Name.
    TTestFilterGrid grid(t.get(), {u"Id", u"Qty", u"Amount", u"Name"});

    struct Case {
        const char* Label;
        int Column;
        const char16_t* Text;
        // Takes a row index, not a value, so one signature serves conditions on any column.
        std::function<bool(size_t)> Keep;
    };
    // Each Keep must treat nulls as its text does: an empty optional never equals 5, the list
    // names null and so keeps it, and the amount range tests for a value first.
    const std::vector<Case> cases = {
        {"qty = 5", 1, u"5", [&](size_t i) { return rows.Qty[i] == 5; }},
        {"qty in (3,5,7,null)", 1, u"in (3,5,7,null)",
         [&](size_t i) { return !rows.Qty[i] || *rows.Qty[i] == 3 || *rows.Qty[i] == 5 || *rows.Qty[i] == 7; }},
        {"amount >= 100.5 and < 200", 2, u">=100.5 AND <200",
         [&](size_t i) { return rows.Amount[i] && *rows.Amount[i] >= 100.5 && *rows.Amount[i] < 200; }},
        {"name like 'Иванов%'", 3, u"Иванов%", [&](size_t i) { return rows.Name[i].startsWith(u"Иванов"); }},
    };

    std::printf("bench_filterrow: %d rows; times in ms (median of 5)\n", n);
    std::printf("%-28s %12s %12s   %-24s %-24s\n", "typed filter", "grid filter", "copy_if", "checksum grid",
                "checksum copy_if");
    for (const Case& c : cases) {
        TSTColumnFilterVz* f = grid.Column(c.Column)->Filter.get();
        const double tGrid = MedianMs(
            5,
            [&] {
                f->SetExpressionStr(String::fromUtf16(c.Text));
                grid.STFilterApply();
            },
            [&] {
                f->Clear();
                grid.STFilterApply();
            });
        // The filter is set again, untimed, so the count doesn't depend on the state the timed
        // runs leave behind.
        Sum ours;
        f->SetExpressionStr(String::fromUtf16(c.Text));
        grid.STFilterApply();
        TField* id = t->FieldByName(u"Id"_S);
        // Walking the whole filtered view would otherwise notify attached controls at every step.
        t->DisableControls();
        for (t->First(); !t->Eof(); t->Next()) {
            ++ours.Count;
            ours.Ids += id->AsInteger();
        }
        t->EnableControls();
        // The table's filter is built from all column conditions, so one left here would narrow
        // the next case.
        f->Clear();
        grid.STFilterApply();

        // Row indices are what copy_if filters, since Keep expects an index.
        std::vector<size_t> order(static_cast<size_t>(n));
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::vector<size_t> kept;
        const double tLimit = MedianMs(
            5, [&] { std::copy_if(order.begin(), order.end(), std::back_inserter(kept), c.Keep); }, [&] {
                // Emptying and reserving happen in the untimed callable, so no reallocation is
                // measured. The checksum reads kept afterwards, which relies on this running
                // before a timed run, not after it.
                kept.clear();
                kept.reserve(order.size());
            });
        Sum limit;
        for (size_t i : kept) {
            ++limit.Count;
            limit.Ids += rows.Id[i];
        }
        char a[64], b[64];
        // Count, then id sum: with 40 rows, "qty = 5" keeps ids 5 and 22 (39 is null) and prints
        // 2/27.
        std::snprintf(a, sizeof a, "%lld/%lld", ours.Count, ours.Ids);
        std::snprintf(b, sizeof b, "%lld/%lld", limit.Count, limit.Ids);
        // A mismatch only adds a note to the row; the exit code stays 0.
        std::printf("%-28s %12.1f %12.1f   %-24s %-24s%s\n", c.Label, tGrid, tLimit, a, b,
                    ours.Count == limit.Count && ours.Ids == limit.Ids ? "" : "  CHECKSUMS DIFFER");
    }
    return 0;
}

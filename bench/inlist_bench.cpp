// An IN filter of many ticked values (as the grid's title filter list writes one) over an
// in-memory table of a large factory's size, beside the same values as short lists joined by OR
// (each short list is walked value by value, as a long one was). Each contender's result is
// reduced to a checksum (count and sum of the ids it keeps), so a time only counts when the
// checksums agree. Nothing here asserts a time.
//
//   bench_inlist [rows] [values...]     (default 100000 and 1500 3000)
#include "bench/benchutil.h"
#include "grid/memtable/memtablevz.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Sum {
    long long Count = 0, Ids = 0;
};

String NameOf(int I) {
    const String s = QStringLiteral("Работник %1").arg(I, 6, 10, QLatin1Char('0'));
    return I % 3 == 0 ? s.toUpper() : s;
}

Sum Apply(TMemTableVz* T, const String& Filter, double& Ms, bool& Failed) {
    Sum s;
    Failed = false;
    const auto a = bench::Clock::now();
    try {
        T->SetFilter(Filter);
        T->SetFiltered(true);
    } catch (const Exception& e) {
        std::printf("    error: %s\n", e.Message().toUtf8().constData());
        Failed = true;
    }
    Ms = bench::Ms(a, bench::Clock::now());
    if (!Failed)
        for (T->First(); !T->Eof(); T->Next()) {
            ++s.Count;
            s.Ids += T->Fields()->Fields(0)->AsInteger();
        }
    T->SetFiltered(false);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1500, 3000};

    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"Name"_S, ftWideString, 40);
    t->CreateDataSet();
    for (int i = 0; i < rows; ++i) t->AppendRecord({i, NameOf(i)});
    t->SetFilterOptions({foCaseInsensitive});
    std::printf("rows %d\n", rows);

    for (int n : sizes) {
        // Every other ticked value is written in the other case: found only ignoring case.
        String in = u"Name IN ("_S, ors;
        String chunk;
        for (int k = 0; k < n; ++k) {
            const int id = static_cast<int>((static_cast<long long>(k) * 7919) % rows);
            String v = NameOf(id);
            if (k % 2) v = v.toLower();
            const String lit = "'" + v + "'";
            in += (k ? ", " : "") + lit;
            chunk += (chunk.isEmpty() ? "" : ", ") + lit;
            if ((k + 1) % 7 == 0 || k + 1 == n) {
                ors += (ors.isEmpty() ? "Name IN (" : " OR Name IN (") + chunk + ")";
                chunk.clear();
            }
        }
        in += ")";
        double msIn = 0, msOr = 0;
        bool failIn = false, failOr = false;
        const Sum a = Apply(t.get(), in, msIn, failIn);
        const Sum b = Apply(t.get(), ors, msOr, failOr);
        std::printf("values %5d  one IN list       %10.1f ms  kept %lld  ids %lld%s\n", n, msIn, a.Count, a.Ids,
                    failIn ? "  (failed)" : "");
        std::printf("values %5d  short lists by OR %10.1f ms  kept %lld  ids %lld%s%s\n", n, msOr, b.Count, b.Ids,
                    failOr ? "  (failed)" : "", !failIn && !failOr && (a.Count != b.Count || a.Ids != b.Ids) ? "  CHECKSUMS DIFFER" : "");
    }
    return 0;
}

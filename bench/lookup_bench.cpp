// Posts to a 100 000-record list that a lookup column reads its texts from, beside the same posts to
// the list without one: the lookup's cache follows each posted, inserted or deleted record by its
// own pair. Also the lookup of every key in the cache, beside a QHash of the same pairs.
//   scripts/build.sh release bench_lookup && build/release/bench/bench_lookup [rows] [posts]
#include "grid/axis/lookupdatavz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"

#include <QGuiApplication>
#include <QHash>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

double Ms(std::chrono::steady_clock::time_point From) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - From).count();
}

struct Owner : ILookupDataOwnerVz {
    TDataSet* DataSet = nullptr;
    TDataSet* LookupOwnerDataSet() override { return DataSet; }
    TField* LookupOwnerField() override { return nullptr; }
    void LookupStateChanged() override {}
};

TOwned<TMemTableVz> MakeList(int Rows) {
    auto T = NewOwned<TMemTableVz>(nullptr);
    T->FieldDefs()->Add(u"Code"_S, ftInteger);
    T->FieldDefs()->Add(u"Title"_S, ftWideString, 40);
    T->CreateDataSet();
    T->DisableControls();
    for (int i = 1; i <= Rows; ++i) T->AppendRecord({Variant(i * 2), Variant(u"Вид работ "_S + String::number(i))});
    T->EnableControls();
    T->First();
    return T;
}

// Posts edits, appends and deletes, one by one as a user makes them: the milliseconds of each kind
// (an edit's move to its record included).
struct TTimes {
    double Edit = 0, Append = 0, Delete = 0;
    double All() const { return Edit + Append + Delete; }
};

TTimes Posts(TMemTableVz* List, int Count) {
    TTimes t;
    for (int i = 0; i < Count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        switch (i % 3) {
            case 0:  // a text changed
                List->SetRecNo(1 + (i * 7919) % List->RecordCount());
                List->Edit();
                List->FieldByName(u"Title"_S)->SetAsString(u"Изменён "_S + String::number(i));
                List->Post();
                t.Edit += Ms(t0);
                break;
            case 1:  // a new record
                List->Append();
                List->FieldByName(u"Code"_S)->SetAsInteger(2 * i + 1);
                List->FieldByName(u"Title"_S)->SetAsString(u"Новый "_S + String::number(i));
                List->Post();
                t.Append += Ms(t0);
                break;
            default:  // the new record deleted again
                List->Delete();
                t.Delete += Ms(t0);
                break;
        }
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    const int posts = argc > 2 ? std::max(3, std::atoi(argv[2])) : 60;

    auto orders = NewOwned<TMemTableVz>(nullptr);
    orders->FieldDefs()->Add(u"Kind"_S, ftInteger);
    orders->CreateDataSet();
    orders->AppendRecord({Variant(2)});

    auto plain = MakeList(rows);
    const TTimes without = Posts(plain.get(), posts);

    auto list = MakeList(rows);
    Owner owner;
    owner.DataSet = orders.get();
    auto lookup = NewOwned<TDBLookupDataVz>(&owner);
    auto t0 = std::chrono::steady_clock::now();
    lookup->SetKeyFieldNames(u"Kind"_S);
    lookup->SetLookupKeyFieldNames(u"Code"_S);
    lookup->SetLookupDisplayFieldName(u"Title"_S);
    lookup->SetLookupDataSet(list.get());
    const double fill = Ms(t0);
    const TTimes with = Posts(list.get(), posts);

    std::printf("%d posts (edits, appends, deletes by thirds) to a list of %d records (cache of %d pairs)\n", posts,
                rows, lookup->LookupListCache().Count());
    std::printf("%-22s %12s %12s %12s %12s\n", "", "all", "edits", "appends", "deletes");
    std::printf("%-22s %9.3f ms %9.3f ms %9.3f ms %9.3f ms\n", "without a lookup", without.All(), without.Edit,
                without.Append, without.Delete);
    std::printf("%-22s %9.3f ms %9.3f ms %9.3f ms %9.3f ms   x%.2f of without\n", "with a lookup's cache", with.All(),
                with.Edit, with.Append, with.Delete, without.All() > 0 ? with.All() / without.All() : 0.0);
    std::printf("%-34s %10.2f ms\n", "the cache's first fill", fill);

    // every key looked up in the cache, beside a QHash of the same pairs
    QHash<int, String> hash;
    const TLookupListVz& cache = lookup->LookupListCache();
    for (int i = 0; i < cache.Count(); ++i) hash.insert(cache.Items(i).KeyValue.AsInteger(), cache.Items(i).DisplayValue.AsString());
    long long found = 0, peerFound = 0;
    t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 2 * rows; ++k) found += !VarIsEmpty(cache.ValueOfKey(Variant(k)));
    const double ours = Ms(t0);
    t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 2 * rows; ++k) peerFound += hash.contains(k);
    const double peer = Ms(t0);
    std::printf("%-34s %10.2f ms   QHash %.2f ms   found %lld %lld%s\n", "lookups of 2x rows keys", ours, peer, found,
                peerFound, found == peerFound ? "" : "  MISMATCH");
    lookup.reset();
    return 0;
}

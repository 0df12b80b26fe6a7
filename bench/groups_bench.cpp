// The data grid's grouping against plain containers over a plain array of the same rows (ordered
// maps, the yardstick, and a hash GROUP BY: one pass, no tree, no rows to show) and against the server (GROUP BY ROLLUP over the
// same rows in the private cluster, statement and fetch), grouping by two columns with a footer
// that sums a money column and counts an integer column. Every contender's groups and sums are
// reduced to one checksum printed next to its time: a figure only counts when they agree. The
// grouping's own figure of before (each record placed by a search down the tree, the footers
// stepped over the values record by record) is printed beside it from the same run. Then
// the cost of one edit inside a group (the tree follows it without a rebuild), of an insert, of a
// delete and of a record typed into closed groups, beside a full rebuild. The first grouping is
// also timed with every group shut (the grid's default), in a process of its own so that its
// memory is new to it as well.
//
//   bench_groups [rows]      (default 1 000 000; needs the cluster for the server's column:
//                             eval "$(scripts/pg-cluster.sh start build/pg-bench)")
#include "bench/benchpg.h"
#include "grid/core/valueutilsvz.h"
#include "grid/dbmodel/groupsvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/rtl/collections.h"
#include "platform/rtl/sysutils.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <ctime>
#include <vector>

namespace {

using bench::Clock;
using bench::Env;
using bench::Ms;

// BENCH_GROUPS_CPU=1 times the work by the thread's processor time instead of the wall clock: on a
// machine busy with other work the wall clock counts the waits for a processor as well.
bool UseCpuClock() {
    static const bool Cpu = [] {
        const char* v = std::getenv("BENCH_GROUPS_CPU");
        return v && *v && *v != '0';
    }();
    return Cpu;
}

double NowMs() {
    if (UseCpuClock()) return bench::ThreadCpuSeconds() * 1e3;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// The median of Runs runs; First, when given, takes the first run's time (the memory the work
// asks for is new to the process then).
double Median(int Runs, const std::function<void()>& Fn, const std::function<void()>& After = {}, double* First = nullptr) {
    std::vector<double> t;
    for (int i = 0; i < Runs; ++i) {
        const double a = NowMs();
        Fn();
        t.push_back(NowMs() - a);
        if (After) After();
    }
    if (First) *First = t.front();
    return bench::MedianOf(std::move(t));
}

// ---- the rows: one formula, so that the server makes the same rows itself ----------------------

const char* const Shops[] = {"Механический", "Сборочный", "Литейный", "Кузнечный",
                             "Инструментальный", "Малярный", "Термический", "Прессовый"};
const char* const Parts[] = {"Валы", "Втулки", "Корпуса", "Шестерни", "Фланцы", "Крышки", "Оси", "Рамы", "Кронштейны", "Пружины"};

// Row g (1-based): shop g % 8 (Null every 101st), nomenclature group (g / 7) % 10 and g % 6,
// sum ((g * 7919) % 250000) / 100 (Null every 17th), quantity g % 40 (Null every 13th).
struct Row {
    bool ShopNull, SumNull, QtyNull;
    int Shop, Part, Sub, Qty;
    long long Cents;
};

Row MakeRow(long long g) {
    Row r;
    r.ShopNull = g % 101 == 0;
    r.Shop = int(g % 8);
    r.Part = int((g / 7) % 10);
    r.Sub = int(g % 6);
    r.SumNull = g % 17 == 0;
    r.Cents = (g * 7919) % 250000;
    r.QtyNull = g % 13 == 0;
    r.Qty = int(g % 40);
    return r;
}

QString ShopText(const Row& r) { return QString::fromUtf8(Shops[r.Shop]); }
QString PartText(const Row& r) { return QString::fromUtf8(Parts[r.Part]) + QStringLiteral(" гр.") + QString::number(r.Sub); }

const char* ServerRowsSql =
    "insert into bench_groups select g,"
    " case when g % 101 = 0 then null else"
    "  (array['Механический','Сборочный','Литейный','Кузнечный','Инструментальный','Малярный','Термический','Прессовый'])"
    "[1 + g % 8] end,"
    " (array['Валы','Втулки','Корпуса','Шестерни','Фланцы','Крышки','Оси','Рамы','Кронштейны','Пружины'])[1 + (g / 7) % 10]"
    " || ' гр.' || (g % 6),"
    " case when g % 17 = 0 then null else ((g::bigint * 7919) % 250000) / 100.0 end,"
    " case when g % 13 = 0 then null else g % 40 end"
    " from generate_series(1, %d) g";

// The checksum of a grouping: over every group of both levels and the grand totals, the number
// of groups, the sum in cents and the count, mixed so that a group of the wrong size shows.
struct Check {
    long long Groups = 0, Cents = 0, Counts = 0, Mix = 0;
    void Add(long long C, long long N, long long Rows) {
        ++Groups;
        Cents += C;
        Counts += N;
        Mix = Mix * 31 + C * 7 + N * 3 + Rows;
        Mix &= 0xffffffffffffLL;
    }
};

// ---- the project: the in-memory table and the grouping ----------------------------------------

class TBenchColumn : public TCollectionItem, public IDataGroupsColumnVz {
    SDELKA_CLASS(TBenchColumn, TCollectionItem)
protected:
    explicit TBenchColumn(TCollection* Collection) : TCollectionItem(Collection) {}

public:
    TField* FieldRef = nullptr;
    TField* GroupingField() override { return FieldRef; }
    String GroupingFieldName() override { return FieldRef ? FieldRef->FieldName() : String(); }
    String GroupingDisplayFormat() override { return String(); }
};

class TBenchColumns : public TCollection {
    SDELKA_CLASS(TBenchColumns, TCollection)
protected:
    TBenchColumns() : TCollection(TBenchColumn::StaticClass()) {}
};

class TBenchGroups : public TGridDataGroupsVz, public IDataGroupsGridVz {
    SDELKA_CLASS(TBenchGroups, TGridDataGroupsVz)
protected:
    explicit TBenchGroups(TComponent* AGrid) : TGridDataGroupsVz(AGrid) { SetGroupsGrid(this); }

public:
    TMemTableVz* Table = nullptr;
    TBenchColumns* Columns = nullptr;
    IMemTableVz* GridMemTable() override { return Table; }
    TDataSet* GridDataSet() override { return Table; }
    TCollection* GridColumns() override { return Columns; }
    bool IsGroupingWorks() override { return Active() && Table && Table->Active(); }
    // Set for the figures of before: the footers summed over the values one step at a time.
    bool StepByStep = false;
    bool FooterAggregateEventsAssigned() override { return StepByStep; }
    void ActiveChanged() override {
        if (IsGroupingWorks()) GroupDataTree()->RebuildDataTreeEx(Table);
    }
};

class TBenchGrid : public TComponent, public IMTEventReceiverVz {
    SDELKA_CLASS(TBenchGrid, TComponent)
protected:
    explicit TBenchGrid(TComponent* AOwner) : TComponent(AOwner) {}

public:
    TBenchGroups* Groups = nullptr;
    int Rebuilds = 0;
    void MTViewDataEvent(int RowNum, TMTViewEventTypeVz Event, int) override {
        if (!Groups || !Groups->IsGroupingWorks()) return;
        TGridGroupDataTreeVz* T = Groups->GroupDataTree();
        switch (Event) {
        case mtRowInsertedVz: T->RecordInserted(RowNum); break;
        case mtRowChangedVz: T->RecordChanged(RowNum); break;
        case mtRowDeletedVz: T->RecordDeleted(RowNum); break;
        default:
            ++Rebuilds;
            T->RebuildDataTreeEx(Groups->Table);
            break;
        }
    }
};

Check TreeCheck(TGridGroupDataTreeVz* T) {
    Check c;
    auto footer = [&](TGroupDataTreeNodeVz* N, long long Rows) {
        const Variant S = N->FooterItems(0)->FooterValues(3);
        const Variant K = N->FooterItems(0)->FooterValues(4);
        c.Add(VarIsNullish(S) ? 0 : S.AsCurrency().Raw() / 100, K.AsInt64(), Rows);
    };
    TGroupDataTreeNodeVz* Root = T->Root();
    long long All = 0;
    for (Integer i = 0; i < Root->Count(); ++i) {
        TGroupDataTreeNodeVz* Shop = Root->Items(i);
        long long InShop = 0;
        for (Integer j = 0; j < Shop->Count(); ++j) {
            TGroupDataTreeNodeVz* Part = Shop->Items(j);
            footer(Part, Part->Count());
            InShop += Part->Count();
        }
        footer(Shop, InShop);
        All += InShop;
    }
    footer(Root, All);
    return c;
}

// The group and footer nodes in the tree's order, down to the groups that hold records (whose
// record nodes this walk does not make).
void GroupNodes(TGroupDataTreeNodeVz* P, std::vector<TGroupDataTreeNodeVz*>& Out) {
    for (Integer k = 0; k < P->FooterItemCount(); ++k) Out.push_back(P->FooterItems(k));
    if (P->ChildrenPending() > 0 || P->Count() == 0 || P->Items(0)->NodeType() == dntDataSetRecordVz) return;
    for (Integer i = 0; i < P->Count(); ++i) {
        Out.push_back(P->Items(i));
        GroupNodes(P->Items(i), Out);
    }
}

// ---- the limit: a hash GROUP BY over the plain rows ---------------------------------------------

struct Agg {
    long long Cents = 0, Count = 0, Rows = 0;
};

const QString& NullShopKey() {
    static const QString K = QStringLiteral("\x01");
    return K;
}

// Every contender's groups in the tree's order (keys by the variant comparison, Null first), so
// that the mixed checksum agrees: Shops lists the shop keys, PartsOf a shop's part keys, DetailOf
// and ShopOf the sums.
template <class Shops, class PartsOf, class DetailOf, class ShopOf>
Check EmitGroups(Shops shops, PartsOf partsOf, DetailOf detailOf, ShopOf shopOf, const Agg& All) {
    const QString& NullKey = NullShopKey();
    std::sort(shops.begin(), shops.end(), [&](const QString& a, const QString& b) {
        if (a == NullKey || b == NullKey) return a == NullKey && b != NullKey;
        return CompareVarValuesVz(Variant(a), Variant(b)) == vrLessThan;
    });
    Check c;
    for (const QString& s : shops) {
        QStringList parts = partsOf(s);
        std::sort(parts.begin(), parts.end(),
                  [](const QString& a, const QString& b) { return CompareVarValuesVz(Variant(a), Variant(b)) == vrLessThan; });
        for (const QString& p : parts) {
            const Agg& a = detailOf(s, p);
            c.Add(a.Cents, a.Count, a.Rows);
        }
        const Agg& a = shopOf(s);
        c.Add(a.Cents, a.Count, a.Rows);
    }
    c.Add(All.Cents, All.Count, All.Rows);
    return c;
}

void AddRow(const Row& r, std::initializer_list<Agg*> To) {
    for (Agg* a : To) {
        if (!r.SumNull) a->Cents += r.Cents;
        if (!r.QtyNull) ++a->Count;
        ++a->Rows;
    }
}

Check HashGroupBy(const std::vector<Row>& Rows, const std::vector<QString>& ShopT, const std::vector<QString>& PartT) {
    QHash<QString, QHash<QString, Agg>> Detail;
    QHash<QString, Agg> ByShop;
    Agg All;
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const Row& r = Rows[i];
        const QString& s = r.ShopNull ? NullShopKey() : ShopT[i];
        AddRow(r, {&Detail[s][PartT[i]], &ByShop[s], &All});
    }
    return EmitGroups(
        ByShop.keys(), [&](const QString& s) { return Detail[s].keys(); },
        [&](const QString& s, const QString& p) -> const Agg& { return Detail[s][p]; },
        [&](const QString& s) -> const Agg& { return ByShop[s]; }, All);
}

// The same over ordered maps: the groups come out sorted as the tree keeps them.
Check MapGroupBy(const std::vector<Row>& Rows, const std::vector<QString>& ShopT, const std::vector<QString>& PartT) {
    std::map<QString, std::map<QString, Agg>> Detail;
    std::map<QString, Agg> ByShop;
    Agg All;
    for (std::size_t i = 0; i < Rows.size(); ++i) {
        const Row& r = Rows[i];
        const QString& s = r.ShopNull ? NullShopKey() : ShopT[i];
        AddRow(r, {&Detail[s][PartT[i]], &ByShop[s], &All});
    }
    QStringList shops;
    for (const auto& kv : ByShop) shops.append(kv.first);
    return EmitGroups(
        shops,
        [&](const QString& s) {
            QStringList parts;
            for (const auto& kv : Detail[s]) parts.append(kv.first);
            return parts;
        },
        [&](const QString& s, const QString& p) -> const Agg& { return Detail[s][p]; },
        [&](const QString& s) -> const Agg& { return ByShop[s]; }, All);
}

// ---- the server -----------------------------------------------------------------------------------

PGconn* Connect(const std::string& Db) { return bench::PgConnect(Db, "bench_groups"); }
bool Exec(PGconn* C, const std::string& Sql) { return bench::PgExec(C, Sql, "bench_groups"); }

// The server's rollup in the tree's order (the checksum mixes in the order).
const char* RollupSql =
    "select grouping(ceh), grouping(nom), ceh, nom, coalesce(round(sum(summa) * 100), 0)::bigint, count(kol), count(*)"
    " from bench_groups group by rollup (ceh, nom)"
    " order by grouping(ceh), ceh collate \"C\" nulls first, grouping(nom), nom collate \"C\" nulls first";

Check ServerCheck(PGresult* R) {
    // Rows come as detail, subtotal per shop, then the total: put them in the tree's order by
    // the variant comparison, as the limit does.
    struct Line {
        QString Shop, Part;
        bool ShopNull, Sub;
        long long C, N, Rows;
    };
    std::vector<Line> lines;
    Line total{};
    for (int i = 0; i < PQntuples(R); ++i) {
        Line l;
        const bool gShop = std::atoi(PQgetvalue(R, i, 0)) == 1, gNom = std::atoi(PQgetvalue(R, i, 1)) == 1;
        l.ShopNull = PQgetisnull(R, i, 2);
        l.Shop = QString::fromUtf8(PQgetvalue(R, i, 2));
        l.Part = QString::fromUtf8(PQgetvalue(R, i, 3));
        l.Sub = gNom;
        l.C = std::atoll(PQgetvalue(R, i, 4));
        l.N = std::atoll(PQgetvalue(R, i, 5));
        l.Rows = std::atoll(PQgetvalue(R, i, 6));
        if (gShop) total = l;
        else lines.push_back(l);
    }
    auto less = [](const QString& a, const QString& b) { return CompareVarValuesVz(Variant(a), Variant(b)) == vrLessThan; };
    std::sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
        if (a.ShopNull != b.ShopNull) return a.ShopNull;
        if (a.Shop != b.Shop) return less(a.Shop, b.Shop);
        if (a.Sub != b.Sub) return !a.Sub;
        return less(a.Part, b.Part);
    });
    Check c;
    for (const Line& l : lines) c.Add(l.C, l.N, l.Rows);
    c.Add(total.C, total.N, total.Rows);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The grouping's fonts need the GUI library, not a screen.
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int N = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;

    // The rows, and the table the grid shows.
    std::vector<Row> rows(static_cast<std::size_t>(N));
    std::vector<QString> shopT(rows.size()), partT(rows.size());
    for (int g = 1; g <= N; ++g) {
        rows[std::size_t(g - 1)] = MakeRow(g);
        shopT[std::size_t(g - 1)] = ShopText(rows[std::size_t(g - 1)]);
        partT[std::size_t(g - 1)] = PartText(rows[std::size_t(g - 1)]);
    }
    auto table = NewOwned<TMemTableVz>(nullptr);
    table->FieldDefs()->Add(u"id"_S, ftInteger);
    table->FieldDefs()->Add(u"ceh"_S, ftString, 40);
    table->FieldDefs()->Add(u"nom"_S, ftString, 40);
    table->FieldDefs()->Add(u"summa"_S, ftCurrency);
    table->FieldDefs()->Add(u"kol"_S, ftInteger);
    table->CreateDataSet();
    auto t0 = Clock::now();
    table->DisableControls();
    for (int g = 1; g <= N; ++g) {
        const Row& r = rows[std::size_t(g - 1)];
        table->AppendRecord({Variant(g), r.ShopNull ? Null() : Variant(shopT[std::size_t(g - 1)]), Variant(partT[std::size_t(g - 1)]),
                             r.SumNull ? Null() : Variant(Currency::FromRaw(r.Cents * 100)), r.QtyNull ? Null() : Variant(r.Qty)});
    }
    table->EnableControls();
    const double tLoad = Ms(t0, Clock::now());

    auto grid = NewOwned<TBenchGrid>(nullptr);
    auto columns = NewOwned<TBenchColumns>();
    for (const char16_t* f : {u"id", u"ceh", u"nom", u"summa", u"kol"})
        static_cast<TBenchColumn*>(columns->Add())->FieldRef = table->FieldByName(String::fromUtf16(f));
    auto groups = NewOwned<TBenchGroups>(grid.get());
    groups->Table = table.get();
    groups->Columns = columns.get();
    grid->Groups = groups.get();
    table->RegisterEventReceiver(grid.get());
    TGridDataGroupFooterVz* footer = groups->Footers()->Add();
    footer->SetVisible(true);
    footer->ColumnItems()->Items(1)->SetValueType(gfvStaticTextVz);
    footer->ColumnItems()->Items(1)->SetText(u"ИТОГО:"_S);
    footer->ColumnItems()->Items(3)->SetValueType(gfvSumVz);
    footer->ColumnItems()->Items(4)->SetValueType(gfvCountVz);
    groups->GroupLevels()->Add()->SetColumn(columns->Items(1));
    groups->GroupLevels()->Add()->SetColumn(columns->Items(2));
    groups->SetDefaultStateExpanded(true);

    std::printf("== grouping %d rows by two columns with a footer (sum of money, count); %s\n", N,
                UseCpuClock() ? "the thread's processor time" : "wall clock");
    std::printf("   (rows loaded into the in-memory table in %.0f ms, not counted)\n", tLoad);
    // The grouping as a user first meets it, with its groups shut (the grid's default), in a
    // process of its own over the same rows: the memory it asks for is new to that process as it
    // is to this one.
    if (!Env("BENCH_GROUPS_SHUT_CHILD").empty()) {
        groups->SetDefaultStateExpanded(false);
        Check shut;
        double first = 0;
        const double median = Median(3, [&] {
            groups->SetActive(true);
            shut = TreeCheck(groups->GroupDataTree());
        }, [&] {
            groups->SetActive(false);
            groups->GroupDataTree()->Clear();
            groups->GroupDataTree()->Root()->SetFooterItemCount(0);
        }, &first);
        groups->SetActive(true);
        std::printf("shut %.3f %.3f %lld %lld\n", first, median, shut.Mix, groups->GroupDataTree()->PendingRecordsMade());
        table->UnregisterEventReceiver(grid.get());
        return 0;
    }
    // Before: every record placed by its own search down the tree and every footer stepped over
    // the values (the road still taken for keys of mixed kinds and for aggregating handlers).
    Check old;
    groups->GroupDataTree()->SetBulkBuild(false);
    groups->StepByStep = true;
    // BENCH_GROUPS_SKIP_BEFORE=1 leaves the figure of before out (for a profile of the rest).
    // Each grouping starts from an empty tree, as the other contenders start from nothing: the
    // previous run's tree is freed outside the timing.
    auto Ungroup = [&] {
        groups->SetActive(false);
        groups->GroupDataTree()->Clear();
        groups->GroupDataTree()->Root()->SetFooterItemCount(0);
    };
    const double tBefore = !Env("BENCH_GROUPS_SKIP_BEFORE").empty() ? 0.0 : Median(3, [&] {
        groups->SetActive(true);
        old = TreeCheck(groups->GroupDataTree());
    }, Ungroup);
    groups->GroupDataTree()->SetBulkBuild(true);
    groups->StepByStep = false;
    Check ours;
    double tOursFirst = 0;
    const double tOurs = Median(3, [&] {
        groups->SetActive(true);
        ours = TreeCheck(groups->GroupDataTree());
    }, Ungroup, &tOursFirst);
    groups->SetActive(true);
    Check limit, map;
    // The floor under any grouping of the table: reading every record's two keys and two summed
    // values through the table's instant reads and the fields, as the grouping does once.
    long long readCents = 0, readCounts = 0, readKeys = 0;
    const double tReads = Median(3, [&] {
        readCents = readCounts = readKeys = 0;
        TField* Keys[] = {table->FieldByName(u"ceh"_S), table->FieldByName(u"nom"_S)};
        TField* Sum = table->FieldByName(u"summa"_S);
        TField* Qty = table->FieldByName(u"kol"_S);
        for (int r = 0; r < table->InstantReadRowCount(); ++r) {
            table->InstantReadEnter(r);
            for (TField* k : Keys) readKeys += VarIsNull(k->AsVariant()) ? 0 : 1;
            const Variant v = Sum->AsVariant();
            if (!VarIsNull(v)) readCents += std::llround(v.AsDouble() * 100);
            if (!VarIsNull(Qty->AsVariant())) ++readCounts;
            table->InstantReadLeave();
        }
    });
    // The same values through the table's row reader (no instant read of each record), as the
    // grouping's build reads them.
    long long directCents = 0, directCounts = 0, directKeys = 0;
    const double tDirect = Median(3, [&] {
        directCents = directCounts = directKeys = 0;
        const TMTRowReaderVz Reader(table.get(), {table->FieldByName(u"ceh"_S), table->FieldByName(u"nom"_S),
                                                  table->FieldByName(u"summa"_S), table->FieldByName(u"kol"_S)});
        for (int r = 0; r < table->InstantReadRowCount(); ++r) {
            for (int k = 0; k < 2; ++k) directKeys += VarIsNull(Reader.Value(r, k)) ? 0 : 1;
            const Variant v = Reader.Value(r, 2);
            if (!VarIsNull(v)) directCents += std::llround(v.AsDouble() * 100);
            if (!VarIsNull(Reader.Value(r, 3))) ++directCounts;
        }
    });
    long long rowCents = 0, rowCounts = 0, rowKeys = 0;
    for (const Row& r : rows) {
        rowCents += r.SumNull ? 0 : r.Cents;
        rowCounts += r.QtyNull ? 0 : 1;
        rowKeys += r.ShopNull ? 1 : 2;
    }
    const double tLimit = Median(3, [&] { limit = HashGroupBy(rows, shopT, partT); });
    double tMapFirst = 0;
    const double tMap = Median(3, [&] { map = MapGroupBy(rows, shopT, partT); }, {}, &tMapFirst);

    double tServer = 0;
    Check server;
    bool haveServer = false;
    if (!Env("PGHOST").empty()) {
        if (PGconn* c = Connect("postgres")) {
            PGresult* r = PQexec(c, "select 1 from pg_database where datname = 'sdelka_bench'");
            const bool exists = PQntuples(r) > 0;
            PQclear(r);
            if (!exists) Exec(c, "create database sdelka_bench");
            PQfinish(c);
        }
        if (PGconn* c = Connect("sdelka_bench")) {
            char sql[1024];
            std::snprintf(sql, sizeof sql, ServerRowsSql, N);
            haveServer = Exec(c, "drop table if exists bench_groups") &&
                         Exec(c, "create table bench_groups (id int primary key, ceh text, nom text, summa numeric(12,2), kol int)") &&
                         Exec(c, sql) && Exec(c, "analyze bench_groups");
            if (haveServer)
                tServer = Median(3, [&] {
                    PGresult* r = PQexec(c, RollupSql);
                    server = ServerCheck(r);
                    PQclear(r);
                });
            PQfinish(c);
        }
    } else {
        std::printf("   (no cluster: eval \"$(scripts/pg-cluster.sh start build/pg-bench)\" for the server's column)\n");
    }
    // The shut groups' figures, taken after this process's own (which holds its memory still, so
    // that neither process gets the pages the other gave back).
    double tShutFirst = 0, tShut = 0;
    long long shutMix = 0, shutMade = -1;
    {
        const std::string Cmd = "BENCH_GROUPS_SHUT_CHILD=1 /proc/" + std::to_string(getpid()) + "/exe " + std::to_string(N) + " 2>/dev/null";
        if (FILE* f = popen(Cmd.c_str(), "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, f))
                if (std::strncmp(line, "shut ", 5) == 0)
                    std::sscanf(line + 5, "%lf %lf %lld %lld", &tShutFirst, &tShut, &shutMix, &shutMade);
            pclose(f);
        }
    }
    // Side by side, each against std::map over the same rows, with its checksum over the values.
    std::printf("%-34s %10s %10s   %s\n", "contender", "ms", "x std::map", "checksum (groups)");
    auto Line = [&](const char* Name, double T, const Check& C) {
        std::printf("%-34s %10.1f %10.2f   %lld (%lld)%s\n", Name, T, T / tMap, C.Mix, C.Groups,
                    C.Mix == map.Mix ? "" : "   MISMATCH");
    };
    Line("grid grouping + footers", tOurs, ours);
    if (tBefore > 0) Line("  before: record by record", tBefore, old);
    Line("std::map (ordered)", tMap, map);
    Line("hash GROUP BY (QHash)", tLimit, limit);
    // The server's work is not this thread's: its figure is the wall clock's.
    if (haveServer && !UseCpuClock()) Line("server GROUP BY ROLLUP", tServer, server);
    // Not a grouping: its checksum is the values read, against the rows' own.
    std::printf("%-34s %10.1f %10.2f   cents %lld, counted %lld, keys %lld%s\n", "the table's reads alone", tReads, tReads / tMap,
                readCents, readCounts, readKeys,
                readCents == rowCents && readCounts == rowCounts && readKeys == rowKeys ? "" : "   MISMATCH");
    std::printf("%-34s %10.1f %10.2f   cents %lld, counted %lld, keys %lld%s\n", "the table's reads, row reader", tDirect,
                tDirect / tMap, directCents, directCounts, directKeys,
                directCents == rowCents && directCounts == rowCounts && directKeys == rowKeys ? "" : "   MISMATCH");
    // The build reads the rows through the row reader (every key here is its field's plain value).
    std::printf("   (the grid's grouping over its reads: %.1f ms, %.2f x std::map)\n", tOurs - tDirect, (tOurs - tDirect) / tMap);
    // The first run asks for memory new to the process (the slowest, so seldom the median): a
    // user's first grouping of a session waits for it. (With the figure of before, that one
    // grouped first.)
    if (tBefore == 0)
            std::printf("   (first runs: the grid's grouping %.1f ms, std::map %.1f ms, %.2f x)\n", tOursFirst, tMapFirst,
                    tOursFirst / tMapFirst);
    // The same with every group shut, the grid's default (taken first, in a process of its own).
    if (tShutFirst > 0)
        std::printf("   (groups shut: first run %.1f ms, %.2f x std::map's first; median %.1f ms, %.2f x; record nodes made %lld)%s\n",
                    tShutFirst, tShutFirst / tMapFirst, tShut, tShut / tMap, shutMade, shutMix == map.Mix ? "" : "   MISMATCH");

    // One change at a time: the tree follows it, the footers are summed again.
    TGridGroupDataTreeVz* tree = groups->GroupDataTree();
    std::vector<TGroupDataTreeNodeVz*> before;
    GroupNodes(tree->Root(), before);
    const long long madeBefore = tree->PendingRecordsMade();
    // Five records from the middle on, each given a new sum (Unit ten-thousandths times its turn).
    auto EditSums = [&](int& Turn, long long Unit) {
        return Median(5, [&] {
            table->SetRecNo(N / 2 + Turn);
            table->Edit();
            table->FieldByName(u"summa"_S)->SetValue(Variant(Currency::FromRaw(Unit * (++Turn))));
            table->Post();
        });
    };
    int turn = 0;
    const double tEdit = EditSums(turn, 10000);
    // The same records edited again (an edit that moves a record to another group, or a row
    // painted, makes its group's records: an edit after that finds them).
    int again = 0;
    const double tEditAgain = EditSums(again, 20000);
    // The same kind of edit of the counted column (whole numbers, to and from Null): its footers
    // move by the difference of the values; then the footers are checked against summing anew.
    const double tEditCount = Median(5, [&] {
        table->SetRecNo(N / 2 + turn);
        table->Edit();
        ++turn;
        table->FieldByName(u"kol"_S)->SetValue(turn % 2 ? Null() : Variant(turn % 40));
        table->Post();
    });
    const Check byDifference = TreeCheck(tree);
    tree->RecalculateFootersValues();
    const bool sameSums = TreeCheck(tree).Mix == byDifference.Mix;
    std::vector<TGroupDataTreeNodeVz*> after;
    GroupNodes(tree->Root(), after);
    const long long madeByEdits = tree->PendingRecordsMade() - madeBefore;
    const double tInsert = Median(3, [&] {
        table->AppendRecord({Variant(N + 1 + turn++), Variant(u"Сборочный"_S), Variant(u"Валы гр.1"_S), Variant(Currency(1.5)), Variant(1)});
    });
    const double tDelete = Median(3, [&] {
        table->Last();
        table->Delete();
    });
    // A record typed in while every row is shown and new groups start closed (the grid's
    // default): the record's groups open, the other rows stay listed as they are.
    groups->SetDefaultStateExpanded(false);
    const Integer listsBefore = tree->FlatListBuilds();
    const double tTyped = Median(3, [&] {
        table->SetRecNo(N / 3 + turn);
        table->Insert();
        table->FieldByName(u"id"_S)->SetValue(Variant(N + 1 + turn++));
        table->FieldByName(u"ceh"_S)->SetValue(Variant(u"Литейный"_S));
        table->FieldByName(u"nom"_S)->SetValue(Variant(u"Оси гр.3"_S));
        table->FieldByName(u"summa"_S)->SetValue(Variant(Currency(2.5)));
        table->Post();
    });
    const long long listsTyped = tree->FlatListBuilds() - listsBefore;
    // The same typed into a group that stands already (of some two thousand records).
    const double tTypedOld = Median(3, [&] {
        table->SetRecNo(N / 3 + turn);
        table->Insert();
        table->FieldByName(u"id"_S)->SetValue(Variant(N + 1 + turn++));
        table->FieldByName(u"ceh"_S)->SetValue(Variant(u"Сборочный"_S));
        table->FieldByName(u"nom"_S)->SetValue(Variant(u"Валы гр.1"_S));
        table->FieldByName(u"summa"_S)->SetValue(Variant(Currency(2.5)));
        table->Post();
    });
    const double tRebuild = Median(3, [&] { tree->RebuildDataTreeEx(table.get()); });
    const double tFooters = Median(3, [&] { tree->RecalculateFootersValues(); });
    std::printf("== one change at %d rows (medians)\n", N);
    std::printf("%-28s %10.3f ms   (the same group nodes before and after: %s; full rebuilds: %d)\n", "edit inside a group",
                tEdit, before == after ? "yes" : "NO", grid->Rebuilds);
    std::printf("%-28s %10.3f ms\n", "edit inside a group, again", tEditAgain);
    std::printf("%-28s %10.3f ms   (footers equal to summing anew: %s)\n", "edit of a counted column", tEditCount,
                sameSums ? "yes" : "NO");
    std::printf("   (record nodes the edits made in groups not shown before: %lld)\n", madeByEdits);
    std::printf("%-28s %10.3f ms\n", "insert (append)", tInsert);
    std::printf("%-28s %10.3f ms\n", "delete", tDelete);
    std::printf("%-28s %10.3f ms   (rows listed anew from the whole tree: %lld)\n", "insert typed, new group", tTyped,
                listsTyped);
    std::printf("%-28s %10.3f ms\n", "insert typed, old group", tTypedOld);
    std::printf("%-28s %10.1f ms   (of which summing the footers again: %.1f ms)\n", "full rebuild, for scale", tRebuild,
                tFooters);
    table->UnregisterEventReceiver(grid.get());
    return 0;
}

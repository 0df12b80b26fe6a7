#include "app/daycell.h"

#include "app/sqlrun.h"
#include "platform/rtl/dateutils.h"

#include <algorithm>
#include <tuple>

String TimesheetMonthLockName(int Month, int Year) {
    return QStringLiteral("accounts_dep.h_dizuv month|month=%1|year=%2").arg(Month).arg(Year);
}

// ---- cells -------------------------------------------------------------------------------------

namespace {

String KeyText(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V) ? QStringLiteral("null") : V.AsString(); }

String DayColumn(int Day) {
    if (Day < 1 || Day > 31) throw EDatabaseError(QStringLiteral("Day %1 is not a day of a month").arg(Day));
    return QStringLiteral("d%1").arg(Day);
}

// "w_id=:w_id and smena=:smena ..." over the month row's keys.
String KeyWhere(const TDayCell& Cell) {
    QStringList parts;
    for (const auto& [column, value] : Cell.Keys) parts << column + QStringLiteral("=:") + column;
    return parts.join(QStringLiteral(" and "));
}

}  // namespace

String TDayCell::LockName() const {
    QStringList parts;
    for (const auto& [column, value] : Keys) parts << column + u'=' + KeyText(value);
    return QStringLiteral("accounts_dep.h_dizuv|") + parts.join(u'|');
}

bool TDayCell::SameCell(const TDayCell& Other) const { return Day == Other.Day && LockName() == Other.LockName(); }

TDayCell ProductionDayCell(int WorkerId, int Shift, TDateTime Date) {
    TDayCell cell;
    cell.Keys = {{QStringLiteral("w_id"), WorkerId},
                 {QStringLiteral("smena"), Shift},
                 {QStringLiteral("month"), static_cast<int>(MonthOf(Date))},
                 {QStringLiteral("year"), static_cast<int>(YearOf(Date))}};
    cell.Day = DayOf(Date);
    cell.HoursSql = QStringLiteral(
        "select sum(coalesce(time,0)) as tim from accounts_dep.smena where w_id=:w_id and smena=:smena and data=:data");
    cell.HoursParams = {{QStringLiteral("w_id"), WorkerId},
                        {QStringLiteral("smena"), Shift},
                        {QStringLiteral("data"), VarFromDateTime(DateOf(Date))}};
    return cell;
}

TDayCell AuxiliaryDayCell(int WorkerId, int Kind, const Variant& GroupId, int Night, TDateTime Date) {
    TDayCell cell;
    cell.Keys = {{QStringLiteral("w_id"), WorkerId},
                 {QStringLiteral("i_type"), Kind},
                 {QStringLiteral("month"), static_cast<int>(MonthOf(Date))},
                 {QStringLiteral("year"), static_cast<int>(YearOf(Date))},
                 {QStringLiteral("id_nom"), GroupId},
                 {QStringLiteral("i_night"), Night}};
    cell.Day = DayOf(Date);
    cell.HoursSql = QStringLiteral(
        "select sum(coalesce(f.cnt,0)) as tim from accounts_dep.fatigue f where f.id_p=:id_p and f.id_o=:id_o and "
        "f.i_night=:i_night and f.id_nom=:id_nom and f.d_date=:d_date");
    cell.HoursParams = {{QStringLiteral("id_p"), WorkerId},
                        {QStringLiteral("id_o"), Kind},
                        {QStringLiteral("i_night"), Night},
                        {QStringLiteral("id_nom"), GroupId},
                        {QStringLiteral("d_date"), VarFromDateTime(DateOf(Date))}};
    return cell;
}

Variant DayCellHours(TADOConnection* Connection, const TDayCell& Cell) {
    const Variant sum = SqlSelectValue(Connection, Cell.HoursSql, Cell.HoursParams);
    if (VarIsNull(sum) || VarIsEmpty(sum)) return Null();
    return sum.AsInteger();
}

void WriteDayCell(TADOConnection* Connection, const TDayCell& Cell, const Variant& Hours) {
    const String day = DayColumn(Cell.Day);
    const String where = KeyWhere(Cell);
    TSqlValues params(Cell.Keys.begin(), Cell.Keys.end());
    const Variant rows = SqlSelectValue(
        Connection, QStringLiteral("select count(w_id) as cnt from accounts_dep.h_dizuv where ") + where, params);
    const bool none = VarIsNull(Hours) || VarIsEmpty(Hours);
    if (rows.AsInteger() == 0) {
        if (none) return;  // nothing to keep and no row to keep it in
        QStringList columns, values;
        for (const auto& [column, value] : Cell.Keys) {
            columns << column;
            values << u':' + column;
        }
        columns << day;
        values << QStringLiteral(":hours");
        params.push_back({QStringLiteral("hours"), Hours});
        SqlExecute(Connection,
                   QStringLiteral("insert into accounts_dep.h_dizuv(") + columns.join(QStringLiteral(", ")) +
                       QStringLiteral(") values(") + values.join(QStringLiteral(", ")) + u')',
                   params, {{QStringLiteral("hours"), ftSmallint}});
        return;
    }
    TSqlValues update = params;
    update.push_back({QStringLiteral("hours"), none ? Null() : Hours});
    SqlExecute(Connection,
               QStringLiteral("update accounts_dep.h_dizuv set ") + day + QStringLiteral("=:hours where ") + where,
               update, {{QStringLiteral("hours"), ftSmallint}});
    if (!none) return;
    // The month row goes only when none of its days has a cell any more (a day whose records carry
    // no hours keeps a 0, and with it the worker's row).
    QStringList empty;
    for (int d = 1; d <= 31; ++d) empty << QStringLiteral("d%1 is null").arg(d);
    SqlExecute(Connection,
               QStringLiteral("delete from accounts_dep.h_dizuv where ") + where + QStringLiteral(" and ") +
                   empty.join(QStringLiteral(" and ")),
               params);
}

void RecomputeDayCells(TADOConnection* Connection, std::vector<TDayCell> Cells) {
    // One recompute per cell, in the order of their month rows' lock names (no two clients wait on
    // each other), then of their days. Each name is made once: a product's records deleted whole
    // name tens of thousands of cells.
    struct TNamedCell {
        String Lock;
        TDayCell Cell;
    };
    std::vector<TNamedCell> cells;
    cells.reserve(Cells.size());
    for (auto& c : Cells) {
        String lock = c.LockName();
        cells.push_back({std::move(lock), std::move(c)});
    }
    std::sort(cells.begin(), cells.end(), [](const TNamedCell& a, const TNamedCell& b) {
        return a.Lock != b.Lock ? a.Lock < b.Lock : a.Cell.Day < b.Cell.Day;
    });
    cells.erase(std::unique(cells.begin(), cells.end(),
                            [](const TNamedCell& a, const TNamedCell& b) {
                                return a.Lock == b.Lock && a.Cell.Day == b.Cell.Day;
                            }),
                cells.end());
    std::vector<String> months;
    size_t rows = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i == 0 || cells[i].Lock != cells[i - 1].Lock) ++rows;
        Variant month, year;
        for (const auto& [column, value] : cells[i].Cell.Keys) {
            if (column == u"month") month = value;
            if (column == u"year") year = value;
        }
        months.push_back(TimesheetMonthLockName(month.AsInteger(), year.AsInteger()));
    }
    std::sort(months.begin(), months.end());
    months.erase(std::unique(months.begin(), months.end()), months.end());
    // A few month rows are locked each (their months shared: only a rebuild of a month waits for
    // them). Many are not: the server keeps every lock of a transaction in a table of bounded size,
    // so their months are held alone, as a rebuild holds its month, which no recompute enters.
    const bool many = rows > ManyDayCellRows;
    TTransactionScope transaction(Connection);
    for (const String& name : months) LockForTransaction(Connection, name, !many);
    if (!many)
        for (size_t i = 0; i < cells.size(); ++i)
            if (i == 0 || cells[i].Lock != cells[i - 1].Lock) LockForTransaction(Connection, cells[i].Lock);
    for (const TNamedCell& c : cells) WriteDayCell(Connection, c.Cell, DayCellHours(Connection, c.Cell));
    transaction.Commit();
}

// ---- production cells in bulk ------------------------------------------------------------------

namespace {

// Month rows summed again per statement: a few hundred cells, and progress every few of them.
constexpr size_t ProductionRowsPerBatch = 50;

// The batch's cells, given as the text "w_id,smena,year,month,day;..." (a bound parameter), with
// the hours of each (null: no record left that day) and per month row the days written (kN) and
// their hours (hN). Both are materialized: inlined into the update's join, the sums were taken
// again for every month row it met, seconds a batch instead of milliseconds.
String ProductionCellsWith(bool Hours) {
    String sql = QStringLiteral(
        "with c as (select split_part(t, ',', 1)::int as w_id, split_part(t, ',', 2)::int as smena, "
        "split_part(t, ',', 3)::int as yr, split_part(t, ',', 4)::int as mn, split_part(t, ',', 5)::int as dy "
        "from unnest(string_to_array(:cells, ';')) as t)");
    if (!Hours) return sql + QStringLiteral(", r as (select distinct w_id, smena, yr, mn from c) ");
    sql += QStringLiteral(
        ", h as materialized (select c.*, (select sum(coalesce(s.\"time\", 0)) from accounts_dep.smena s where s.w_id = c.w_id "
        "and s.smena = c.smena and s.data = make_date(c.yr, c.mn, c.dy)) as hours from c), "
        "r as materialized (select w_id, smena, yr, mn");
    for (int d = 1; d <= 31; ++d)
        sql += QStringLiteral(", bool_or(dy = %1) as k%1, max(hours) filter (where dy = %1) as h%1").arg(d);
    return sql + QStringLiteral(" from h group by w_id, smena, yr, mn) ");
}

const String ProductionRowMatch = QStringLiteral("d.w_id = r.w_id and d.smena = r.smena and d.month = r.mn and d.year = r.yr");

}  // namespace

void RecomputeProductionDayCells(TADOConnection* Connection, std::vector<TProductionCell> Cells,
                                 const std::function<void(int Done, int Total)>& Progress) {
    struct TKey {
        int Year, Month, Shift, Worker, Day;
        bool operator<(const TKey& O) const {
            return std::tie(Year, Month, Shift, Worker, Day) < std::tie(O.Year, O.Month, O.Shift, O.Worker, O.Day);
        }
        bool operator==(const TKey& O) const {
            return std::tie(Year, Month, Shift, Worker, Day) == std::tie(O.Year, O.Month, O.Shift, O.Worker, O.Day);
        }
        bool SameRow(const TKey& O) const {
            return std::tie(Year, Month, Shift, Worker) == std::tie(O.Year, O.Month, O.Shift, O.Worker);
        }
    };
    std::vector<TKey> keys;
    keys.reserve(Cells.size());
    for (const TProductionCell& c : Cells)
        keys.push_back({static_cast<int>(YearOf(c.Date)), static_cast<int>(MonthOf(c.Date)), c.Shift, c.WorkerId,
                        static_cast<int>(DayOf(c.Date))});
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::vector<String> months;
    for (size_t i = 0; i < keys.size(); ++i)
        if (i == 0 || keys[i].Year != keys[i - 1].Year || keys[i].Month != keys[i - 1].Month)
            months.push_back(TimesheetMonthLockName(keys[i].Month, keys[i].Year));
    std::sort(months.begin(), months.end());  // the order every recompute and rebuild takes them in

    static const String update = [] {
        String sql = ProductionCellsWith(true) + QStringLiteral("update accounts_dep.h_dizuv d set ");
        for (int d = 1; d <= 31; ++d)
            sql += QStringLiteral("%2d%1 = case when r.k%1 then r.h%1::smallint else d.d%1 end")
                       .arg(d)
                       .arg(d == 1 ? QString() : QStringLiteral(", "));
        return sql + QStringLiteral(" from r where ") + ProductionRowMatch;
    }();
    static const String insert = [] {
        QStringList days, hours;
        for (int d = 1; d <= 31; ++d) {
            days << QStringLiteral("d%1").arg(d);
            hours << QStringLiteral("r.h%1::smallint").arg(d);
        }
        return ProductionCellsWith(true) + QStringLiteral("insert into accounts_dep.h_dizuv(smena, w_id, month, year, ") +
               days.join(QStringLiteral(", ")) + QStringLiteral(") select r.smena, r.w_id, r.mn, r.yr, ") +
               hours.join(QStringLiteral(", ")) + QStringLiteral(" from r where coalesce(") +
               hours.join(QStringLiteral(", ")) +
               QStringLiteral(") is not null and not exists (select 1 from accounts_dep.h_dizuv d where ") +
               ProductionRowMatch + u')';
    }();
    static const String drop = [] {
        QStringList empty;
        for (int d = 1; d <= 31; ++d) empty << QStringLiteral("d.d%1 is null").arg(d);
        return ProductionCellsWith(false) + QStringLiteral("delete from accounts_dep.h_dizuv d using r where ") +
               ProductionRowMatch + QStringLiteral(" and ") + empty.join(QStringLiteral(" and "));
    }();

    TTransactionScope transaction(Connection);
    for (const String& name : months) LockForTransaction(Connection, name);
    const int total = static_cast<int>(keys.size());
    if (Progress) Progress(0, total);
    size_t start = 0;
    while (start < keys.size()) {
        // whole month rows, up to ProductionRowsPerBatch of them
        size_t end = start, rows = 0;
        for (; end < keys.size(); ++end) {
            if (end == start || !keys[end].SameRow(keys[end - 1])) {
                if (rows == ProductionRowsPerBatch) break;
                ++rows;
            }
        }
        QStringList text;
        for (size_t i = start; i < end; ++i)
            text << QStringLiteral("%1,%2,%3,%4,%5")
                        .arg(keys[i].Worker)
                        .arg(keys[i].Shift)
                        .arg(keys[i].Year)
                        .arg(keys[i].Month)
                        .arg(keys[i].Day);
        const TSqlValues cells{{QStringLiteral("cells"), text.join(u';')}};
        // Updated first, then the missing rows inserted with the days that have hours, then the rows
        // left without a cell deleted: what the cell-by-cell recompute leaves, day for day.
        SqlExecute(Connection, update, cells);
        SqlExecute(Connection, insert, cells);
        SqlExecute(Connection, drop, cells);
        start = end;
        if (Progress) Progress(static_cast<int>(end), total);
    }
    transaction.Commit();
}

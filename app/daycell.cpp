#include "app/daycell.h"

#include "app/sqlrun.h"
#include "platform/rtl/dateutils.h"

#include <algorithm>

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

void RecomputeDayCells(TADOConnection* Connection, std::vector<TDayCell> Cells,
                       const std::function<void(int Done, int Total)>& Progress) {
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
    const int total = static_cast<int>(cells.size());
    if (Progress) Progress(0, total);
    for (int i = 0; i < total; ++i) {
        WriteDayCell(Connection, cells[i].Cell, DayCellHours(Connection, cells[i].Cell));
        if (Progress) Progress(i + 1, total);
    }
    transaction.Commit();
}

#include "app/auxwork.h"

#include "app/daycell.h"
#include "app/recordsave.h"
#include "app/sqlrun.h"
#include "platform/rtl/dateutils.h"

double AuxHourPrice(double NormPrice, bool Weekend, bool Night) {
    double p = NormPrice;
    if (Weekend) p = 2 * p;
    if (Night) p = 1.2 * p;
    return p;
}

namespace {

// A stored row's worker, kind, group, night flag and day, locked for the action (empty when the
// row does not exist).
std::vector<Variant> LockedRow(TADOConnection* Connection, int Id) {
    return SqlSelectRow(
        Connection,
        QStringLiteral("select id_p, id_o, id_nom, i_night, d_date from accounts_dep.fatigue where id=:id for update"),
        {{QStringLiteral("id"), Id}});
}

// The day cell a stored row counts in; false when a part of its identity is missing.
bool RowCell(const std::vector<Variant>& Row, TDayCell& Cell) {
    for (const Variant& v : Row)
        if (VarIsNull(v) || VarIsEmpty(v)) return false;
    Cell = AuxiliaryDayCell(Row[0].AsInteger(), Row[1].AsInteger(), Row[2].AsInteger(), Row[3].AsInteger(),
                            VarToDateTime(Row[4]));
    return true;
}

// Whether a stored row (LockedRow) with its hours is the entry as read.
bool EntryStoredAsRead(const std::vector<Variant>& Row, const Variant& Hours, const TAuxEntry& AsRead) {
    auto whole = [](const Variant& V) { return VarIsNull(V) || VarIsEmpty(V) ? 0 : V.AsInteger(); };
    return whole(Row[0]) == AsRead.PersonId && whole(Row[1]) == AsRead.Kind && whole(Row[2]) == AsRead.GroupId &&
           (whole(Row[3]) != 0) == AsRead.Night && whole(Hours) == AsRead.Hours;
}

Variant StoredHours(TADOConnection* Connection, int Id) {
    return SqlSelectValue(Connection, QStringLiteral("select cnt from accounts_dep.fatigue where id=:id"),
                          {{QStringLiteral("id"), Id}});
}

}  // namespace

TAuxSaveResult SaveAuxEntry(TADOConnection* Connection, const TAuxEntry& Entry, int EditId, const TAuxEntry* AsRead) {
    TAuxSaveResult result;
    TTransactionScope transaction(Connection);
    // The day the entry counts on (an edited row keeps its own): the worker's hours of that day,
    // counted under a lock of the worker and day, so two clients cannot both stay under the limit.
    std::vector<Variant> old;
    Variant day = VarFromDateTime(DateOf(Entry.Date));
    TRecordReferences stored;
    if (EditId != 0) {
        old = LockedRow(Connection, EditId);
        if (old.empty()) throw Exception(RecordGoneMessage);
        if (AsRead) {
            // another client's change since the card was filled is not overwritten: the scope
            // rolls back, and the card keeps what was typed
            if (!EntryStoredAsRead(old, StoredHours(Connection, EditId), *AsRead)) {
                result.Refusal = RecordChangedMessage;
                return result;
            }
        }
        if (!VarIsNull(old[4]) && !VarIsEmpty(old[4])) day = old[4];
        if (!VarIsNull(old[0]) && !VarIsEmpty(old[0])) stored.WorkerId = old[0].AsInteger();
        if (!VarIsNull(old[2]) && !VarIsEmpty(old[2])) stored.GroupId = old[2].AsInteger();
    }
    // The worker and the group stay until the entry is written, or it is refused: their deletes
    // lock the row before they count the entries naming it.
    TRecordReferences named;
    named.WorkerId = Entry.PersonId;
    named.GroupId = Entry.GroupId;
    result.Refusal = LockRecordReferences(Connection, named, stored);
    if (!result.Refusal.isEmpty()) return result;  // the scope rolls back: nothing was written
    LockForTransaction(Connection, QStringLiteral("accounts_dep.fatigue hours|id_p=%1|d_date=%2")
                                       .arg(Entry.PersonId)
                                       .arg(static_cast<qint64>(DateOf(VarToDateTime(day)))));
    const int others = SqlSelectValue(Connection,
                                      QStringLiteral("select coalesce(sum(cnt),0) from accounts_dep.fatigue where "
                                                     "id_p=:id_p and d_date=:d_date and id<>:id"),
                                      {{QStringLiteral("id_p"), Entry.PersonId},
                                       {QStringLiteral("d_date"), day},
                                       {QStringLiteral("id"), EditId}})
                           .AsInteger();
    // A day may hold more than a shift's hours already (entries written before the limit, or
    // brought by the import): a correction that adds none to the worker's day is taken, so that
    // such an entry can still be put right.
    qint64 before = others;
    if (EditId != 0 && stored.WorkerId == Entry.PersonId) before += StoredHours(Connection, EditId).AsInteger();
    const qint64 after = static_cast<qint64>(others) + Entry.Hours;
    if (Entry.Hours < 0 || (after > MaxShiftHours && after > before)) {
        result.Refusal = ShiftHoursMessage(others, others + Entry.Hours);
        return result;
    }
    std::vector<TDayCell> cells;
    TSqlValues values{{QStringLiteral("id_nom"), Entry.GroupId},
                      {QStringLiteral("id_o"), Entry.Kind},
                      {QStringLiteral("id_p"), Entry.PersonId},
                      {QStringLiteral("cnt"), Entry.Hours},
                      {QStringLiteral("price"), Entry.Price},
                      {QStringLiteral("i_holiday"), Entry.Holiday ? 1 : 0},
                      {QStringLiteral("i_night"), Entry.Night ? 1 : 0}};
    const TSqlTypes types{{QStringLiteral("price"), ftFloat}};
    int id = EditId;
    if (EditId == 0) {
        values.push_back({QStringLiteral("d_date"), day});
        values.push_back({QStringLiteral("i_mnth"), static_cast<int>(MonthOf(Entry.Date))});
        values.push_back({QStringLiteral("i_year"), static_cast<int>(YearOf(Entry.Date))});
        values.push_back({QStringLiteral("i_smena"), Entry.Shift});
        id = SqlSelectValue(Connection,
                            QStringLiteral("INSERT INTO accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, "
                                           "i_year, i_smena, cnt, price, i_holiday, i_night) VALUES(:id_nom, :id_o, "
                                           ":id_p, :d_date, :i_mnth, :i_year, :i_smena, :cnt, :price, :i_holiday, "
                                           ":i_night) returning id"),
                            values, types)
                 .AsInteger();
    } else {
        // the cell the row leaves keeps only the hours of the rows that stay in it
        TDayCell leaving;
        if (RowCell(old, leaving)) cells.push_back(leaving);
        values.push_back({QStringLiteral("id"), EditId});
        SqlExecute(Connection,
                   QStringLiteral("UPDATE accounts_dep.fatigue SET id_nom=:id_nom, id_o=:id_o, id_p=:id_p, cnt=:cnt, "
                                  "price=:price, i_holiday=:i_holiday, i_night=:i_night where id=:id"),
                   values, types);
    }
    if (!VarIsNull(day) && !VarIsEmpty(day))
        cells.push_back(
            AuxiliaryDayCell(Entry.PersonId, Entry.Kind, Entry.GroupId, Entry.Night ? 1 : 0, VarToDateTime(day)));
    RecomputeDayCells(Connection, std::move(cells));
    transaction.Commit();
    result.Saved = true;
    result.Id = id;
    return result;
}

TRecordDeleted DeleteAuxEntry(TADOConnection* Connection, int Id, const TAuxEntry* AsRead) {
    TTransactionScope transaction(Connection);
    const std::vector<Variant> row = LockedRow(Connection, Id);
    if (row.empty()) return TRecordDeleted::Gone;
    // another client's change since the list showed the row is not deleted unseen
    if (AsRead && !EntryStoredAsRead(row, StoredHours(Connection, Id), *AsRead)) return TRecordDeleted::Changed;
    SqlExecute(Connection, QStringLiteral("delete from accounts_dep.fatigue where id=:id"), {{QStringLiteral("id"), Id}});
    TDayCell cell;
    if (RowCell(row, cell)) RecomputeDayCell(Connection, cell);
    transaction.Commit();
    return TRecordDeleted::Deleted;
}

int RecomputeAveragePieceRate(TADOConnection* Connection, int Month, int Year) {
    const TDateTime from = EncodeDate(static_cast<Word>(Year), static_cast<Word>(Month), 1);
    const TDateTime to = IncMonth(from, 1);
    TTransactionScope transaction(Connection);
    const int rows = SqlExecute(
        Connection,
        QStringLiteral(
            "update accounts_dep.fatigue f set price = coalesce((select case when "
            "coalesce(sum(s.time),0)::numeric(10,2)=0 then 0 else  "
            "coalesce(sum((s.kol_vo-s.brak)*((s.cena+s.cena*f.i_night*0.2)*(case when f.i_holiday = 0 then 1 else 2 "
            "end)))/sum(time),0)::numeric(10,2) end from accounts_dep.smena s, accounts_dep.person p where "
            "p.id=s.w_id and p.id=f.id_p and s.data >= :date1 and s.data < :date2 group by p.id), 0) "
            "where i_mnth = :mnth and i_year = :yea and id_o =7778"),
        {{QStringLiteral("date1"), VarFromDateTime(from)},
         {QStringLiteral("date2"), VarFromDateTime(to)},
         {QStringLiteral("mnth"), Month},
         {QStringLiteral("yea"), Year}});
    transaction.Commit();
    return rows;
}

/*
 * Writes one production record and the timesheet day cells it touches in a single transaction.
 * SaveProductionRecord first locks the rows the record names, then takes two advisory locks, and
 * only then counts duplicates and hours, so another save taking the same locks cannot change the
 * answers before the commit. A refusal is decided before the first write and comes back in the
 * result; a failure is thrown and the transaction scope rolls back.
 */
#include "app/recordsave.h"

#include "app/daycell.h"
#include "app/helperpay.h"
#include "app/sqlrun.h"
#include "platform/gui/dialogs.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/rtlmath.h"
#include "platform/rtl/sysutils.h"

#include <cmath>

namespace {

// Holds the same six fields that DuplicateCount compares, so two saves that would duplicate each
// other wait on one lock. The date goes in as its whole day number: 45000.75 gives data=45000.
String IdentityLockName(const TProductionRecord& Rec) {
    return QStringLiteral("accounts_dep.smena|w_id=%1|o_id=%2|i_id=%3|data=%4|smena=%5|color=%6")
        .arg(Rec.WorkerId)
        .arg(Rec.OperationId)
        .arg(Rec.ProductId)
        .arg(static_cast<qint64>(DateOf(Rec.Date)))
        .arg(Rec.Shift)
        .arg(Rec.Colour);
}


// The price rounded to 4 decimals (ties to even) as general number text of up to 15 significant
// digits with "." (the server reads it as the nearest double, so 1.2346 stays 1.2346).
String PriceText(double Price) {
    String text = FloatToStr(RoundTo(Price, -4));
    text.replace(u',', u'.');
    return text;
}

// The names match the placeholders of both the insert and the update. Dropping the time of day
// lets the equality tests on data in DuplicateCount and ShiftHours find the row.
TSqlValues RecordValues(const TProductionRecord& Rec, TDateTime Today) {
    return {{QStringLiteral("w_id"), Rec.WorkerId},
            {QStringLiteral("i_id"), Rec.ProductId},
            {QStringLiteral("o_id"), Rec.OperationId},
            {QStringLiteral("cena"), PriceText(Rec.Price)},
            {QStringLiteral("kol_vo"), Rec.Quantity},
            {QStringLiteral("brak"), Rec.Defects},
            {QStringLiteral("data"), VarFromDateTime(DateOf(Rec.Date))},
            {QStringLiteral("smena"), Rec.Shift},
            {QStringLiteral("color"), Rec.Colour},
            {QStringLiteral("time"), Rec.Hours},
            {QStringLiteral("vvod"), VarFromDateTime(DateOf(Today))}};
}

// Overrides for BindSqlValues: cena travels as text but is bound as a float, and vvod would
// otherwise get ftDate like other date values.
const TSqlTypes RecordTypes{{QStringLiteral("vvod"), ftDateTime}, {QStringLiteral("cena"), ftFloat}};

// EditId leaves the edited record out, or an edit that keeps its identity would find itself. The
// count stays true until the commit only under the lock of IdentityLockName.
int DuplicateCount(TADOConnection* Connection, const TProductionRecord& Rec, int EditId) {
    TSqlValues v{{QStringLiteral("w_id"), Rec.WorkerId},     {QStringLiteral("o_id"), Rec.OperationId},
                 {QStringLiteral("i_id"), Rec.ProductId},    {QStringLiteral("data"), VarFromDateTime(DateOf(Rec.Date))},
                 {QStringLiteral("smena"), Rec.Shift},       {QStringLiteral("color"), Rec.Colour},
                 {QStringLiteral("id"), EditId}};
    return SqlSelectValue(Connection,
                          QStringLiteral("select count(id) as cnt from accounts_dep.SMENA where w_id=:w_id and "
                                         "o_id=:o_id and i_id=:i_id and data=:data and smena=:smena and id<>:id "
                                         "and color=:color"),
                          v)
        .AsInteger();
}

}  // namespace

// The indexes follow StoredRecordColumns, 0 for w_id to 9 for time, so both must change together.
// The caller makes sure that Row holds all ten values.
bool StoredAsRead(const std::vector<Variant>& Row, const TProductionRecord& AsRead) {
    auto number = [&Row](size_t I) { return VarIsNull(Row[I]) || VarIsEmpty(Row[I]) ? 0.0 : Row[I].AsDouble(); };
    auto whole = [&Row](size_t I) { return VarIsNull(Row[I]) || VarIsEmpty(Row[I]) ? 0 : Row[I].AsInteger(); };
    const bool dated = !VarIsNull(Row[2]) && !VarIsEmpty(Row[2]);
    // The tolerance absorbs floating-point noise yet sees the smallest step a save can write:
    // 1.2346 against 1.2347 differs by 0.0001, far over 1e-9.
    return whole(0) == AsRead.WorkerId && whole(1) == AsRead.Shift &&
           dated == (AsRead.Date != 0) && (!dated || DateOf(VarToDateTime(Row[2])) == DateOf(AsRead.Date)) &&
           whole(3) == AsRead.ProductId && whole(4) == AsRead.OperationId &&
           std::fabs(number(5) - AsRead.Price) < 1e-9 && whole(6) == AsRead.Quantity && whole(7) == AsRead.Defects &&
           whole(8) == AsRead.Colour && whole(9) == AsRead.Hours;
}

// Product, operation and colour are left out because the limit covers all the worker's records of
// the date and shift.
String ShiftHoursLockName(int WorkerId, TDateTime Date, int Shift) {
    return QStringLiteral("accounts_dep.smena hours|w_id=%1|data=%2|smena=%3")
        .arg(WorkerId)
        .arg(static_cast<qint64>(DateOf(Date)))
        .arg(Shift);
}

int ShiftHours(TADOConnection* Connection, int WorkerId, TDateTime Date, int Shift, int ExceptId) {
    return SqlSelectValue(Connection,
                          QStringLiteral("select coalesce(sum(time),0) from accounts_dep.smena where w_id=:w_id and "
                                         "data=:data and smena=:smena and id<>:id"),
                          {{QStringLiteral("w_id"), WorkerId},
                           {QStringLiteral("data"), VarFromDateTime(DateOf(Date))},
                           {QStringLiteral("smena"), Shift},
                           {QStringLiteral("id"), ExceptId}})
        .AsInteger();
}

String ShiftHoursMessage(int Others, int Total) {
    return QStringLiteral("У работника за эту дату и смену уже записано %1 ч., с этой позицией было бы %2 ч.: "
                          "больше %3 ч. в смену не бывает!")
        .arg(Others)
        .arg(Total)
        .arg(MaxShiftHours);
}

// Needs an open transaction, as the locks end with it. One statement asks for all four rows; a
// check flag of 0 leaves its subselect empty and locks nothing, so an empty answer means a missing
// row only together with its flag.
String LockRecordReferences(TADOConnection* Connection, const TRecordReferences& Named,
                            const TRecordReferences& Stored) {
    // A key-share lock keeps the row from being deleted (or its key changed) until the transaction
    // ends, and lets other saves naming the same row run beside it. A row deleted by a transaction
    // that commits while this one waits for it is not returned: that is the refusal.
    const bool worker = Named.WorkerId != 0, product = Named.ProductId != 0,
               operation = Named.OperationId != 0 && Named.OperationId != HelperOperation,
               group = Named.GroupId != 0;
    // The answers come back as product, operation, worker, group (0 to 3), which is not the order
    // of the tests below.
    const std::vector<Variant> found = SqlSelectRow(
        Connection,
        QStringLiteral("select (select 1 from cmn_gds_and_srv.gds_and_srv where id=:i_id and :i_check=1 for key share), "
                       "(select 1 from accounts_dep.oper where id=:o_id and :o_check=1 for key share), "
                       "(select 1 from accounts_dep.person where id=:w_id and :w_check=1 for key share), "
                       "(select 1 from cmn_classifier.item where id=:nom and :nom_check=1 for key share)"),
        {{QStringLiteral("i_id"), Named.ProductId},
         {QStringLiteral("i_check"), product ? 1 : 0},
         {QStringLiteral("o_id"), Named.OperationId},
         {QStringLiteral("o_check"), operation ? 1 : 0},
         {QStringLiteral("w_id"), Named.WorkerId},
         {QStringLiteral("w_check"), worker ? 1 : 0},
         {QStringLiteral("nom"), Named.GroupId},
         {QStringLiteral("nom_check"), group ? 1 : 0}});
    const auto gone = [&](size_t I) { return found.size() <= I || VarIsNull(found[I]) || VarIsEmpty(found[I]); };
    // The first match decides the refusal. If product 12 is stored and no longer exists, an edit
    // that keeps 12 passes, while one that picks a missing 15 is refused. A new record has Stored
    // all 0, so no missing row is excused.
    if (worker && gone(2) && Named.WorkerId != Stored.WorkerId) return WorkerGoneMessage;
    if (product && gone(0) && Named.ProductId != Stored.ProductId) return ProductGoneMessage;
    if (operation && gone(1) && Named.OperationId != Stored.OperationId) return OperationGoneMessage;
    if (group && gone(3) && Named.GroupId != Stored.GroupId) return GroupGoneMessage;
    return String();
}

// When the caller already runs a transaction this joins it: the save then becomes final only with
// the caller's commit, and the locks are held until that transaction ends.
TRecordSaveResult SaveProductionRecord(TADOConnection* Connection, const TProductionRecord& Rec, int EditId,
                                       TDateTime Today, const TProductionRecord* AsRead) {
    TRecordSaveResult result;
    {
        TTransactionScope transaction(Connection);
        TRecordReferences stored;
        // For a new record, a missing row or a null among the three ids, stored stays all 0 and
        // excuses nothing.
        if (EditId != 0) {
            // read without a lock: the record's row is locked further on, after the shared locks
            const std::vector<Variant> row = SqlSelectRow(
                Connection, QStringLiteral("select w_id, i_id, o_id from accounts_dep.smena where id=:id"),
                {{QStringLiteral("id"), EditId}});
            if (row.size() == 3 && !VarIsNull(row[0]) && !VarIsNull(row[1]) && !VarIsNull(row[2]))
                stored = {row[0].AsInteger(), row[1].AsInteger(), row[2].AsInteger()};
        }
        TRecordReferences named;
        named.WorkerId = Rec.WorkerId;
        named.ProductId = Rec.ProductId;
        named.OperationId = Rec.OperationId;
        result.Refusal = LockRecordReferences(Connection, named, stored);
        if (!result.Refusal.isEmpty()) return result;  // the scope rolls back: nothing was written
        // Saves through here take the two locks in one fixed order, so they cannot each hold the
        // lock the other waits for. Both come before the counts below, so that a save that waited
        // here sees what the earlier holder committed.
        LockForTransaction(Connection, IdentityLockName(Rec));
        LockForTransaction(Connection, ShiftHoursLockName(Rec.WorkerId, Rec.Date, Rec.Shift));
        const int others = ShiftHours(Connection, Rec.WorkerId, Rec.Date, Rec.Shift, EditId);
        // A date and shift may hold more than a shift's hours already (records written before the
        // limit, or brought by the import): a correction that adds none to them is taken, so that
        // such a record can still be put right.
        const int before = EditId == 0 ? others : ShiftHours(Connection, Rec.WorkerId, Rec.Date, Rec.Shift);
        const qint64 after = static_cast<qint64>(others) + Rec.Hours;
        // With 20 hours in other records, a new one of 4 makes 24 and passes; one of 5 makes 25
        // and is refused. If the edited record itself holds 6, before is 26: changing it to 5
        // gives 25 and passes, changing it to 7 gives 27 and is refused.
        if (DuplicateCount(Connection, Rec, EditId) != 0) {
            result.Refusal = DuplicateRecordMessage;
        } else if (Rec.Hours < 0 || (after > MaxShiftHours && after > before)) {
            result.Refusal = ShiftHoursMessage(others, others + Rec.Hours);
        } else {
            std::vector<TDayCell> cells{ProductionDayCell(Rec.WorkerId, Rec.Shift, Rec.Date)};
            TSqlValues values = RecordValues(Rec, Today);
            if (EditId == 0) {
                result.Id = SqlSelectValue(
                                Connection,
                                QStringLiteral(
                                    "insert into accounts_dep.SMENA(w_id, i_id, o_id, cena, kol_vo, brak, data, "
                                    "smena, color, time, vvod,ok, prize, id_doc, id_doc_item, f_gds_qty_use, "
                                    "id_gds_use, id_cons_use) values(:w_id, :i_id, :o_id, :cena, :kol_vo, :brak, "
                                    ":data, :smena, :color, :time, :vvod, 'no', 0, 0, 0, 0, 0, 0) returning id as "
                                    "cur_id"),
                                values, RecordTypes)
                                .AsInteger();
            } else {
                // the cell the record leaves: its worker, shift and date as stored now
                const std::vector<Variant> old = SqlSelectRow(
                    Connection,
                    QStringLiteral("select ") + StoredRecordColumns +
                        QStringLiteral(" from accounts_dep.smena where id=:id for update"),
                    {{QStringLiteral("id"), EditId}});
                // another client's change since the card was filled is not overwritten: the scope
                // rolls back, and the card keeps what was typed
                if (AsRead && old.size() == 10 && !StoredAsRead(old, *AsRead)) {
                    result.Refusal = RecordChangedMessage;
                    return result;
                }
                // Without the old cell, a record moved to another worker, shift or date would
                // leave its hours counted there. If the record was deleted meanwhile, old is empty
                // and the row count of the update below catches it.
                if (!old.empty() && !VarIsNull(old[0]) && !VarIsNull(old[1]) && !VarIsNull(old[2]))
                    cells.push_back(ProductionDayCell(old[0].AsInteger(), old[1].AsInteger(), VarToDateTime(old[2])));
                values.push_back({QStringLiteral("id"), EditId});
                // SqlExecute opens its own scope, which joins this transaction, so nothing is
                // committed yet. prize and the fields after it return to the 0 that an insert
                // gives them.
                const int rows = SqlExecute(Connection,
                           QStringLiteral("update accounts_dep.SMENA set w_id=:w_id, i_id=:i_id, o_id=:o_id, "
                                          "cena=:cena, kol_vo=:kol_vo, brak=:brak, data=:data, smena=:smena, "
                                          "color=:color, time=:time, vvod=:vvod, prize=0, id_doc=0, id_doc_item=0, "
                                          "f_gds_qty_use=0, id_gds_use=0, id_cons_use=0 where id=:id"),
                           values, RecordTypes);
                // another client deleted the record meanwhile: nothing is saved
                if (rows != 1) throw Exception(RecordGoneMessage);
                result.Id = EditId;
            }
            // Runs after the write, so that the cells are worked out from the record as saved, and
            // before the commit, so that both are stored or neither.
            RecomputeDayCells(Connection, std::move(cells));
            try {
                transaction.Commit();
            } catch (EOutcomeUnknown& E) {
                // the record's key, for the card that finds out later whether it was saved
                E.SetRowId(result.Id);
                throw;
            }
            result.Saved = true;
        }
    }
    return result;
}

TRecordSaveResult SaveProductionRecord(TADOConnection* Connection, const TProductionRecord& Rec, int EditId,
                                       const TProductionRecord* AsRead) {
    return SaveProductionRecord(Connection, Rec, EditId, Date(), AsRead);
}

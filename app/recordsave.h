// Saving one production record of accounts_dep.smena with its timesheet day cells. The duplicate
// check, the insert or update and the recompute of the day cells run as one transaction under a
// transaction-scoped advisory lock on the record's identity (worker, operation, product, date,
// shift, colour), so two clients cannot both insert the same record; a failure of any statement
// rolls the whole save back and raises the server's error.
#pragma once

#include "platform/ado/adodb.h"

#include <vector>

// The message of a refused duplicate.
inline const String DuplicateRecordMessage = QStringLiteral("Позиция с такими параметрами уже заведена!");
// The most hours a worker can have on one date in one shift, all his records together.
constexpr int MaxShiftHours = 24;
// The message of a record whose hours would take its worker's date and shift past MaxShiftHours:
// the hours the other records hold, and the total with this record.
String ShiftHoursMessage(int Others, int Total);
// The lock that serialises the saves adding hours to one worker's date and shift (a record's, a
// helper's), so that two clients cannot both stay under MaxShiftHours and together pass it. Taken
// inside the save's transaction.
String ShiftHoursLockName(int WorkerId, TDateTime Date, int Shift);
// The hours of the worker's records of that date and shift (helper rows included), but the record
// ExceptId's.
int ShiftHours(TADOConnection* Connection, int WorkerId, TDateTime Date, int Shift, int ExceptId = 0);
// The error of a save of a row another client deleted since it was read (nothing is written).
inline const String RecordGoneMessage =
    QStringLiteral("Запись удалена другим пользователем: изменения не сохранены.");

// The refusal of an edit of a record another client changed since the card was filled from the
// list: the card keeps what was typed, nothing is written (the other client's change stays).
inline const String RecordChangedMessage = QStringLiteral(
    "Запись изменена другим пользователем: изменения не сохранены. Закройте карточку, обновите список и "
    "внесите изменения заново.");

// The refusals of a record whose worker, product or operation another client deleted since the
// card picked it (nothing is written; the card keeps its input for a new pick). The auxiliary-work
// card says the first and the group's.
inline const String WorkerGoneMessage =
    QStringLiteral("Работник удалён другим пользователем: позиция не сохранена. Выберите работника заново.");
inline const String ProductGoneMessage =
    QStringLiteral("Изделие удалено другим пользователем: позиция не сохранена. Выберите операцию заново.");
inline const String OperationGoneMessage =
    QStringLiteral("Операция удалена другим пользователем: позиция не сохранена. Выберите операцию заново.");
inline const String GroupGoneMessage = QStringLiteral(
    "Номенклатурная группа удалена другим пользователем: позиция не сохранена. Выберите группу заново.");
// The rows a production record or an auxiliary-work entry names; 0: none.
struct TRecordReferences {
    int WorkerId = 0, ProductId = 0, OperationId = 0, GroupId = 0;
};
// Locks the rows Named names, its worker, product, operation and nomenclature group, against their
// delete until the caller's transaction ends (a delete locks the row before it counts the records
// and entries naming it, so a record is either counted by it or refused here). Answers the refusal
// of the first row that is gone, empty when all are there. An id 0 is not looked at (the helper
// rows name the product only, an auxiliary-work entry its worker and group), nor is the helper
// rows' operation 7779, which the list of operations does not hold. Nor is a row the edited record
// already names as stored (Stored): older data can name a product deleted when the deletes still
// left records behind, and such a record stays editable; a row deleted meanwhile cannot be one of
// them, as its delete counts the record.
String LockRecordReferences(TADOConnection* Connection, const TRecordReferences& Named,
                            const TRecordReferences& Stored = {});

// One record as the record card gives it.
struct TProductionRecord {
    int WorkerId = 0;
    int ProductId = 0;
    int OperationId = 0;
    double Price = 0;       // price per piece; written rounded to 4 decimals (ties to even)
    int Quantity = 0;
    int Defects = 0;
    int Hours = 0;
    TDateTime Date = 0;     // the day of work (a time of day is dropped)
    int Shift = 1;          // 1..4
    int Colour = 0;         // 0 none
};

// The columns of a stored record that StoredAsRead compares, in its order.
inline const String StoredRecordColumns =
    QStringLiteral("w_id, smena, data, i_id, o_id, cena, kol_vo, brak, color, time");
// Whether a stored row (StoredRecordColumns) is the record as read; a null reads as the lists show
// it, 0.
bool StoredAsRead(const std::vector<Variant>& Row, const TProductionRecord& AsRead);

// What a save did.
struct TRecordSaveResult {
    bool Saved = false;     // false: refused, nothing written
    String Refusal;         // why it was refused: DuplicateRecordMessage, ShiftHoursMessage or a *GoneMessage
    int Id = 0;             // the record's id (the new one after an insert)
};

// Saves Rec: EditId 0 inserts a new record (new and copy) with ok "no"; any other id updates that
// record (its ok stays). A duplicate (another record with the same worker, operation, product,
// date, shift and colour) is refused: nothing is written and Saved is false (the window shows
// DuplicateRecordMessage), and so is a record whose hours, with those of the worker's other records
// of that date and shift (helper rows included, as the day cell counts them), come to more than
// MaxShiftHours and to more than they held before the save (a date and shift already past it takes
// a correction that adds no hours), and one whose worker, product or operation is gone
// (LockRecordReferences). An edit of a record another client deleted raises
// Exception(RecordGoneMessage).
// A commit given up raises EOutcomeUnknown (app/sqlrun.h) carrying the record's key.
// With AsRead (the record as the card was filled with it), an edit of a record whose stored
// worker, product, operation, price, quantity, defects, date, shift, colour or hours differ from
// it is refused with RecordChangedMessage: another client's change is not overwritten unseen.
// The day cells of the record's worker, shift and date are
// recomputed, and for an update those the record had before as well. vvod gets Today.
TRecordSaveResult SaveProductionRecord(TADOConnection* Connection, const TProductionRecord& Rec, int EditId,
                                       TDateTime Today, const TProductionRecord* AsRead = nullptr);
TRecordSaveResult SaveProductionRecord(TADOConnection* Connection, const TProductionRecord& Rec, int EditId,
                                       const TProductionRecord* AsRead = nullptr);

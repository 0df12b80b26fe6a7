// Deleting one production record of accounts_dep.smena with the upkeep of its timesheet day cell.
#pragma once

#include "app/recordsave.h"

// The confirmation the main work window asks before a delete.
inline const String DeleteRecordQuestion = QStringLiteral("Удалить позицию из списка?");
inline const String DeleteRecordCaption = QStringLiteral("Удаление");

// What a delete did.
enum class TRecordDeleted {
    Deleted,  // the row is deleted
    Gone,     // no such row (another client deleted it): nothing written
    Changed,  // the row differs from the one shown (another client changed it): nothing written
};

// The refusal of a delete of a record (or an auxiliary-work entry) that another client changed
// since the list showed it: the user confirmed the delete of what the list showed, not of what the
// row holds now.
inline const String RecordChangedNotDeletedMessage = QStringLiteral(
    "Запись изменена другим пользователем: позиция не удалена. Список прочитан заново: проверьте запись и при "
    "необходимости удалите её снова.");

// Deletes the record Id, the temporary helper rows still kept under it (accounts_dep.person_temp,
// id_smena) and sums again the day cell of the worker, shift and date the record had, all in one
// transaction (the caller's when one runs, else its own): the cell then holds the hours of the
// day's remaining records, null when none is left, and the month row goes once none of its days
// holds hours. A failure of any statement rolls the whole delete back and raises the server's
// error. Nothing is written when no record Id exists (another client deleted it: Gone), nor, with
// AsRead (the record as the list showed it), when the stored record differs from it (StoredAsRead:
// Changed).
TRecordDeleted DeleteProductionRecord(TADOConnection* Connection, int Id, const TProductionRecord* AsRead = nullptr);

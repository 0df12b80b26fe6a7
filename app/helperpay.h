// The helper additional pay of a production record: further workers ("Подсобный рабочий",
// "Оператор покраски") paid from the record's hourly earnings. Helpers are collected in
// accounts_dep.person_temp under the record card's key; saving turns each into a row of
// accounts_dep.smena with the operation 7779 and removes the collected rows, in one transaction.
#pragma once

#include "platform/ado/adodb.h"

class TForm11;
struct TProductionRecord;

inline constexpr int HelperOperation = 7779;

// Messages of the helper section.
inline const String HelperNotSavedMessage = QStringLiteral("Невозможно сохранить данные в БД!");
inline const String HelperNoRecordHoursMessage = QStringLiteral("Время по позиции должно быть больше 0!");
// A helper of the list whose worker another client deleted since he was picked: nothing is paid.
inline const String HelperWorkerGoneMessage = QStringLiteral(
    "Работник из списка доплаты удалён другим пользователем: доплата не сохранена. Удалите его из списка.");
// What a save wrote, said when the main window's list cannot be read again after it.
inline const String HelperPayWrittenText = QStringLiteral("Доп. оплата записана.");
// The refusal of a helpers' save whose record another client changed since the card saved it: the
// pay is derived from the record's earnings as the card saved them.
inline const String HelperRecordChangedMessage = QStringLiteral(
    "Позиция изменена другим пользователем после записи: доплата, рассчитанная по ней, не сохранена. Закройте "
    "карточку и назначьте доплату заново по позиции, как она записана теперь.");
// A helper added to the record's list, said when the list cannot be read again.
inline const String HelperAddedText = QStringLiteral("Помощник добавлен в список.");

// The factor of a helper kind: 0.7 for "Подсобный рабочий" (0), 1.2 for "Оператор покраски" (1).
double HelperFactor(int Kind);
// A helper's rate per hour: factor x piece price x (quantity - defects) / record hours, rounded to
// 2 decimals (ties to even). Hours must be above 0.
double HelperRate(int Kind, double Price, int Quantity, int Defects, int Hours);

// Collects a helper under a record card's key; answers the collected row's key.
int AddHelper(TADOConnection* Connection, int RecordKey, int PersonId, double Rate, int Hours);
// Removes one collected helper (the row's key).
void RemoveHelper(TADOConnection* Connection, int TempId);
// Removes every helper still collected under a key; with Shown, only those of its row keys (the
// helpers a card's list showed), leaving what another card of the same key collects.
void DropHelpers(TADOConnection* Connection, int RecordKey, const std::vector<int>* Shown = nullptr);

// The record the helpers are paid on.
struct THelperRecord {
    int RecordKey = 0;
    int ProductId = 0;
    TDateTime Date = 0;
    int Shift = 1;
    int Colour = 0;
    int DocId = 0;
    int DocItemId = 0;
    double QtyUse = 0;
    int GdsUse = 0;
    int ConsUse = 0;
    TDateTime Today = 0;
};
// What a helpers' save did.
struct THelperSaveResult {
    bool Saved = false;  // false: refused, nothing written
    String Refusal;      // the helper's name, then the record card's ShiftHoursMessage; or ProductGoneMessage,
                         // HelperWorkerGoneMessage, RecordGoneMessage, RecordChangedMessage or
                         // HelperRecordChangedMessage
    int Rows = 0;        // the record rows written
};
// Turns every helper collected under the record's key into a record row (worker the helper,
// operation 7779, price hours x rate, quantity 1, defects 0, hours the helper's hours, acceptance
// "no") and removes the collected rows, and sums the helpers' day cells again as for any record,
// in one transaction. A helper whose hours would take him past MaxShiftHours on the record's date
// and shift (his records of it counted, under the record card's lock) refuses the whole save, and
// so does the record's product gone meanwhile (ProductGoneMessage), or the record itself
// (RecordGoneMessage: its helpers would be paid on nothing).
// With Shown (the row keys of the helpers the card's list shows), only those helpers are written,
// and a save of a list that is no longer what is collected (a helper it shows removed, or written,
// by another card of the same key) is refused with RecordChangedMessage; helpers another card
// collected meanwhile stay collected for it. Shown empty writes nothing.
// With AsSaved (the record as the card saved it, its helpers' rates derived from it), a record
// whose stored values differ from it (StoredAsRead of app/recordsave.h: another client changed it
// since) is refused with HelperRecordChangedMessage.
THelperSaveResult SaveHelpers(TADOConnection* Connection, const THelperRecord& Rec,
                              const std::vector<int>* Shown = nullptr, const TProductionRecord* AsSaved = nullptr);

// Wires the record card's helper section: "Доп. оплата", "Добавить" (refused while the record has
// no hours, before a worker is picked; the pick asks the helper's hours), "Удалить", "Сохранить"
// and the removal of the collected helpers when the card closes.
void WireHelperSection(TForm11* Card);

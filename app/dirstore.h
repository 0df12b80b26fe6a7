// The writes of the reference directories: operation kinds, products, nomenclature groups and
// operations. Every write is one transaction on the data module's connection; its duplicate check
// runs inside it under a transaction-scoped advisory lock on the value checked, so two clients
// cannot both store the same name. A duplicate is answered (false), never shown: the window says
// so after the transaction has ended. All values go to the server as bound parameters, and a
// failing statement rolls the whole action back and comes out as the server's EDatabaseError. A
// name that cannot be stored as it stands (CheckStoredText of app/sqlrun.h) is refused with a
// Russian Exception before anything is written.
#pragma once

#include "platform/ado/adodb.h"

#include <functional>
#include <vector>

// A column of a directory row as its list showed it when the card was filled (Number: compared as
// a number, else as text; a null matches only a null). A save given the row as read raises
// Exception(RecordChangedMessage of app/recordsave.h) and writes nothing when another client has
// changed one of those columns since: that change is not overwritten unseen.
struct TColumnAsRead {
    String Column;
    Variant Value;
    bool Number = false;
};
using TRowAsRead = std::vector<TColumnAsRead>;

// Holds row Id of Table until the transaction ends (the caller's) and answers whether it still
// holds what AsRead says its list showed. A row gone passes: the write's own check meets it. The
// column and table names are the program's own.
bool RowStoredAsRead(TADOConnection* Connection, const String& Table, int Id, const TRowAsRead& AsRead);

// The deletes below given the row as its list showed it (AsRead) delete nothing and raise
// Exception(RecordChangedNotDeletedMessage of app/recorddelete.h) when another client has changed
// one of those columns since: the user agreed to the delete of the row shown, not of what it holds
// now.

// ---- operation kinds (accounts_dep.vid_oper) -------------------------------------------------

// The windows' messages of a refused duplicate.
inline const String DuplicateKindMessage = QStringLiteral("Такая операция уже заведена!");
inline const String DuplicateProductMessage = QStringLiteral("Такая марка изделия уже заведена!");
inline const String DuplicateOperationMessage = QStringLiteral("Операция с такими параметрами уже заведена!");
// The windows' messages of a refused delete.
inline const String KindInUseMessage = QStringLiteral("Вид операции используется в расценках.");
inline const String OperationInUseMessage = QStringLiteral("По операции есть записи о выработке.");

// The saves below of an Id another client deleted since the list was read raise
// Exception(RecordGoneMessage) and write nothing.

// Stores a kind: Id 0 inserts a new one, otherwise renames kind Id. A name that another kind
// already has (letter case ignored) writes nothing; the answer is then false.
// AsRead: the kind's vid as the kinds list showed it.
bool SaveOperationKind(TADOConnection* Connection, int Id, const String& Name, const TRowAsRead* AsRead = nullptr);
// Deletes kind Id unless operations use it (false: nothing deleted).
bool DeleteOperationKind(int Id, const TRowAsRead* AsRead = nullptr);

// ---- products (cmn_gds_and_srv.gds_and_srv, read through accounts_dep.izdel) -----------------

// The error of a product saved into a group another client deleted since the card listed it.
inline const String ProductGroupGoneMessage = QStringLiteral(
    "Номенклатурная группа удалена другим пользователем: изделие не сохранено. Выберите группу заново.");

// Stores a product: Id 0 inserts, otherwise updates goods row Id; s_description is empty and
// id_msm_bs 6; Massa is bound as a number. A mark another product has (letter case ignored)
// writes nothing (false). The group is locked against its delete until the save ends; a group
// already gone raises Exception(ProductGroupGoneMessage).
// AsRead: the goods row's s_caption, massa and id_class_item as the products list showed them.
bool SaveProduct(TADOConnection* Connection, int Id, const String& Mark, double Massa, const Variant& GroupId,
                 const TRowAsRead* AsRead = nullptr);

// What uses a product: its operations, and its production records, every one of them whatever
// its date (those the delete would take with the product).
struct TProductUse {
    int Operations = 0;
    int Records = 0;
};
TProductUse ProductUse(int Id);

// Deletes what the user agreed to, in one transaction: the product's operations, its production
// records (their timesheet day cells summed again) and the goods row itself. The goods row without
// the records goes only while the product has none: when some have come since they were counted,
// nothing is deleted (false) and the user is to be asked again. Operations deleted while the
// records stay are those no record uses (a record of an operation gone would drop out of every
// list); OperationsKept, when given, receives how many stayed for that. Progress, when given,
// hears the day cells summed again of those to sum (the long part of a product with many
// records); it is called on the thread that runs the delete.
bool DeleteProductParts(int Id, bool Operations, bool Records, bool Product,
                        const std::function<void(int Done, int Total)>& Progress = {}, int* OperationsKept = nullptr,
                        const TRowAsRead* AsRead = nullptr);

// ---- nomenclature groups (cmn_classifier.item) ------------------------------------------------

// Stores a group: Id 0 inserts, otherwise updates item Id.
// AsRead: the item row's s_caption and b_excluded as the groups list showed them.
void SaveGroup(int Id, const String& Caption, bool Excluded, const TRowAsRead* AsRead = nullptr);

// Products of the group, its auxiliary-work rows, and production records of its products.
struct TGroupUse {
    int Products = 0;
    int Auxiliary = 0;
    int Records = 0;
};
TGroupUse GroupUse(int Id);
// Deletes group Id unless something uses it, counted again after its row is locked (a product or
// an auxiliary-work entry saved into it meanwhile is either counted or refused): answers the uses
// found, all 0 when the group is deleted (or was gone already).
TGroupUse DeleteGroup(int Id, const TRowAsRead* AsRead = nullptr);
inline bool GroupUsed(const TGroupUse& Use) { return Use.Products > 0 || Use.Auxiliary > 0 || Use.Records > 0; }

// ---- operations (accounts_dep.oper) -------------------------------------------------------------

// The errors of an operation saved with a product or kind another client deleted since the card
// picked it (nothing is written).
inline const String OperationProductGoneMessage =
    QStringLiteral("Изделие удалено другим пользователем: расценка не сохранена. Выберите изделие заново.");
inline const String OperationKindGoneMessage =
    QStringLiteral("Вид операции удалён другим пользователем: расценка не сохранена. Выберите вид операции заново.");

// Stores an operation: Id 0 inserts one with cena_new 0, otherwise updates kind, state and
// product of operation Id (cena_new kept). Another operation with the same kind, state and
// product writes nothing (false). The product and the kind are locked against their delete until
// the save ends; one already gone raises Exception(OperationProductGoneMessage or
// OperationKindGoneMessage).
// AsRead: the operation's vid, naimen and i_id as the prices list showed them.
bool SaveOperation(TADOConnection* Connection, int Id, int KindId, int Naimen, int ProductId,
                   const TRowAsRead* AsRead = nullptr);
// Deletes the operation through the data module's Oper_del unless production records use it
// (false: nothing deleted).
bool DeleteOperation(int Id, const TRowAsRead* AsRead = nullptr);

#include "app/workers.h"

#include "app/daycell.h"
#include "app/recorddelete.h"
#include "app/recordsave.h"
#include "app/sqlrun.h"
#include "platform/rtl/sysutils.h"

void SaveWorker(TADOConnection* Connection, int Id, const String& Name, const std::optional<String>& Position,
                const String* NameAsRead) {
    CheckStoredText(Connection, QStringLiteral("accounts_dep.person"), QStringLiteral("fio"), QStringLiteral("ФИО"), Name);
    if (Position)
        CheckStoredText(Connection, QStringLiteral("accounts_dep.person"), QStringLiteral("s_staffpos_hl"),
                        QStringLiteral("Подразделение"), *Position);
    if (Id == 0) {
        SqlExecute(Connection,
                   QStringLiteral("INSERT INTO accounts_dep.person (fio, s_staffpos_hl)VALUES(:fio, :pos)"),
                   {{QStringLiteral("fio"), Name}, {QStringLiteral("pos"), Position.value_or(String())}});
        return;
    }
    TTransactionScope transaction(Connection);
    if (NameAsRead) {
        // the row is held until the update: a rename by another client since the list was read
        // is not written over
        const std::vector<Variant> stored = SqlSelectRow(
            Connection, QStringLiteral("select fio from accounts_dep.person where id=:id for no key update"),
            {{QStringLiteral("id"), Id}});
        if (!stored.empty() && (VarIsNull(stored[0]) ? String() : stored[0].AsString()) != *NameAsRead)
            throw Exception(RecordChangedMessage);
    }
    int rows = 0;
    if (Position) {
        rows = SqlExecute(Connection,
                          QStringLiteral("UPDATE accounts_dep.person SET fio=:fio, s_staffpos_hl=:pos where "
                                         "accounts_dep.person.id=:id"),
                          {{QStringLiteral("fio"), Name}, {QStringLiteral("pos"), *Position}, {QStringLiteral("id"), Id}});
    } else {
        rows = SqlExecute(Connection,
                          QStringLiteral("UPDATE accounts_dep.person SET fio=:fio where accounts_dep.person.id=:id"),
                          {{QStringLiteral("fio"), Name}, {QStringLiteral("id"), Id}});
    }
    // another client deleted the worker since the list was read: nothing is saved
    if (rows == 0) throw Exception(RecordGoneMessage);
    transaction.Commit();
}

bool DeleteWorker(TADOConnection* Connection, int Id, const TRowAsRead* AsRead) {
    TTransactionScope transaction(Connection);
    // A record or an auxiliary-work entry is saved under a key-share lock on its worker's row
    // (LockRecordReferences of app/recordsave.h): holding the row, the count sees every one saved
    // before, and a later save waits and then finds the worker gone.
    SqlSelectValue(Connection, QStringLiteral("select 1 from accounts_dep.person where id=:id for update"),
                   {{QStringLiteral("id"), Id}});
    // nor is a worker another client renamed since the list showed them deleted unseen
    if (AsRead && !RowStoredAsRead(Connection, QStringLiteral("accounts_dep.person"), Id, *AsRead))
        throw Exception(RecordChangedNotDeletedMessage);  // the scope rolls back
    // the worker's production records and auxiliary works would vanish from every list
    if (SqlSelectValue(Connection,
                       QStringLiteral("select (select count(*) from accounts_dep.smena where w_id=:id) + "
                                      "(select count(*) from accounts_dep.fatigue where id_p=:id2)"),
                       {{QStringLiteral("id"), Id}, {QStringLiteral("id2"), Id}})
            .AsInteger() > 0)
        return false;
    SqlExecute(Connection, QStringLiteral("delete from accounts_dep.person where id =:id"), {{QStringLiteral("id"), Id}});
    transaction.Commit();
    return true;
}

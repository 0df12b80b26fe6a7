// The statements of the workers directory (accounts_dep.person): the worker card's save and the
// list's delete, with bound values (a name or position text is stored exactly as typed).
#pragma once

#include "app/dirstore.h"
#include "platform/ado/adodb.h"

#include <optional>

// Id 0 inserts a worker, any other id updates that worker. Position is the department text the
// card shows; without one (the card's department lookup was not touched) an update keeps the
// stored position text and an insert stores an empty one. A text that cannot be stored as it
// stands raises the Russian Exception of CheckStoredText before anything is written; an update of
// a worker another client deleted raises Exception(RecordGoneMessage).
// With NameAsRead (the name as the list showed it when the card was filled), an update of a worker
// whose stored name differs from it raises Exception(RecordChangedMessage) and writes nothing:
// another client's rename is not overwritten unseen.
void SaveWorker(TADOConnection* Connection, int Id, const String& Name, const std::optional<String>& Position,
                const String* NameAsRead = nullptr);
// Deletes the worker unless production records or auxiliary works name them (false: nothing
// deleted). With AsRead (the worker's row as the list showed it), a worker another client changed
// since is not deleted: Exception(RecordChangedNotDeletedMessage of app/recorddelete.h).
bool DeleteWorker(TADOConnection* Connection, int Id, const TRowAsRead* AsRead = nullptr);
// The list's message of a refused delete.
inline const String WorkerInUseMessage = QStringLiteral("У работника есть записи о выработке.");

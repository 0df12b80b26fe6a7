// Statements run with bound values on a connection, each through a dataset or command of its own
// (the shared ones of the data module keep their state for their own callers), and the transaction
// every write of the client runs in.
//
// A write never runs on its own: a statement the server has been sent completes whenever the
// server gets to it, also after the client gave up waiting (a stopped server that resumes), so a
// write outside a transaction could be done after the user was told it was not. Inside a
// transaction the server rolls back what it did once the client has dropped the session; only the
// COMMIT itself has an outcome the client cannot know when it gives it up. Such a commit is
// answered with EOutcomeUnknown, and what became of it is found out from the server once the
// connection is back, before the next write on the connection runs.
#pragma once

#include "app/datamodule.h"

#include <functional>
#include <utility>
#include <vector>

class TEdit;

using TSqlValues = TSqlParams;
// Types for parameters whose value does not say it (a Null, a small integer column).
using TSqlTypes = std::vector<std::pair<String, TFieldType>>;

// A date-time value binds as a date (the client's statements pass days), every other value by its
// kind, unless Types names the parameter.
void BindSqlValues(TParameters* Parameters, const TSqlValues& Values, const TSqlTypes& Types = {});

// The first column of the first row of a select (Null when it returns no row).
Variant SqlSelectValue(TADOConnection* Connection, const String& Sql, const TSqlValues& Values = {},
                       const TSqlTypes& Types = {});
// The columns of the first row of a select (empty when it returns no row).
std::vector<Variant> SqlSelectRow(TADOConnection* Connection, const String& Sql, const TSqlValues& Values = {},
                                  const TSqlTypes& Types = {});
// The declared length of a text column of Table ("schema.table"); 0 when it has none.
int ColumnMaxLength(TADOConnection* Connection, const String& Table, const String& Column);
// Lets Edit take no more characters than the column its text is stored in holds (a longer text
// would only be refused by the server when saved).
void LimitToColumn(TEdit* Edit, TADOConnection* Connection, const String& Table, const String& Column);

// Why Text cannot be stored in Table.Column ("schema.table") as it stands, in the user's words
// for the field of that Caption; empty when it can. Refused: a control character (the NUL among
// them, at which the server's text would end), half of a character pair (a lone UTF-16
// surrogate, which has no form on the server), and more characters than the column holds.
String StoredTextError(TADOConnection* Connection, const String& Table, const String& Column, const String& Caption,
                      const String& Text);
// Raises Exception(StoredTextError(...)) when there is one: called before anything is written.
void CheckStoredText(TADOConnection* Connection, const String& Table, const String& Column, const String& Caption,
                     const String& Text);

// Runs a statement in the caller's transaction, or in one of its own when none runs (a write
// given up is then rolled back, see above); returns the rows it touched.
int SqlExecute(TADOConnection* Connection, const String& Sql, const TSqlValues& Values = {},
               const TSqlTypes& Types = {});

// ---- transactions ------------------------------------------------------------------------------

// One user action's transaction on a connection. Begins one when none runs and then commits or
// rolls back itself; inside a running transaction it joins it and leaves the end to its owner.
// Leaving the scope without Commit rolls back an owned transaction. An owned transaction first
// settles the commits given up earlier on the connection (ResolveGivenUpCommits).
class TTransactionScope {
public:
    explicit TTransactionScope(TADOConnection* Connection);
    ~TTransactionScope();
    TTransactionScope(const TTransactionScope&) = delete;
    TTransactionScope& operator=(const TTransactionScope&) = delete;

    // Commits an owned transaction. A COMMIT given up (Escape, a server that stopped answering, the
    // connection lost with it) raises EOutcomeUnknown when the transaction had written anything,
    // and the connection remembers it; one that had written nothing raises the data layer's error.
    void Commit();
    bool Owned() const { return FOwned; }

private:
    TADOConnection* FConnection;
    bool FOwned = false;
    bool FDone = false;
};

// Runs Work in a transaction of its own (or the caller's) and commits it.
void RunInTransaction(TADOConnection* Connection, const std::function<void()>& Work);

// Takes the transaction-scoped advisory lock named by a text (its 64-bit hash). Must run inside a
// transaction; waits while another transaction holds the same lock (or, Shared, holds it alone).
void LockForTransaction(TADOConnection* Connection, const String& Name, bool Shared = false);

// A commit whose outcome is not known: the server may or may not have made it. Xid is the
// transaction's id on the server (its 64-bit form), by which its outcome is asked later.
class EOutcomeUnknown : public EDatabaseError {
public:
    EOutcomeUnknown(const String& AMessage, qint64 AXid) : EDatabaseError(AMessage), FXid(AXid) {}
    String ClassName() const override;  // out of line (sqlrun.cpp): the vtable's one home
    qint64 Xid() const { return FXid; }
    // The key of the row the transaction wrote, when the action that raised it tells (0: none).
    int RowId() const { return FRowId; }
    void SetRowId(int Value) { FRowId = Value; }

private:
    qint64 FXid;
    int FRowId = 0;
};
// The message of a commit given up.
inline const String OutcomeUnknownMessage = QStringLiteral(
    "Связь с сервером прервалась, когда действие подтверждалось: неизвестно, выполнено ли оно. Как только связь "
    "восстановится, программа узнает это у сервера и сообщит; до тех пор не повторяйте действие.");
// The message of a later write while the server still finishes a commit given up.
inline const String OutcomeStillUnknownMessage = QStringLiteral(
    "Сервер ещё не закончил прерванное действие: неизвестно, выполнено ли оно. Ничего не записано; повторите "
    "через минуту.");

// What became of a transaction the client gave up on.
enum class TOutcome { Committed, RolledBack, Unknown };
// Asks the server (connecting again when needed): Unknown while the transaction is still in
// progress there (the old session has not ended yet). Raises the data layer's error when the
// server cannot be reached.
TOutcome TransactionOutcome(TADOConnection* Connection, qint64 Xid);

// The commits given up on a connection and not settled yet.
std::vector<qint64> GivenUpCommits(TADOConnection* Connection);
// Forgets a commit given up (a caller that settles it itself).
void ForgetGivenUpCommit(TADOConnection* Connection, qint64 Xid);
// Settles the commits given up on the connection: each one whose outcome the server now knows is
// forgotten and reported (see SetOutcomeReport); one still in progress raises EOutcomeUnknown with
// OutcomeStillUnknownMessage. An owned TTransactionScope runs it BeforeWrite: a given-up commit
// that was made then raises EDatabaseError(EarlierActionDoneMessage) instead of its report, and the
// write does not run (it may well be the same action again).
void ResolveGivenUpCommits(TADOConnection* Connection, bool BeforeWrite = false);
inline const String EarlierActionDoneMessage = QStringLiteral(
    "Прерванное ранее действие сервер всё же выполнил, поэтому это действие не выполнено. Проверьте данные и при "
    "необходимости повторите его.");
// What is told of a settled commit: true when it was made. The windows install a message box;
// unset, nothing is told.
using TOutcomeReport = std::function<void(bool Committed)>;
TOutcomeReport SetOutcomeReport(TOutcomeReport Report);

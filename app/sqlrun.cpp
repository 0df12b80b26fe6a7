/*
 * Runs parameterised SQL on a connection, groups writes into transactions and keeps track of
 * commits whose outcome was lost with the connection. The outermost TTransactionScope begins and
 * ends the transaction, and scopes opened inside it only join. When the connection breaks during a
 * commit, the transaction's id is kept with the connection object, and the next outermost scope
 * asks the server about it before it begins new work. The last functions check text against the
 * column it is meant for.
 */
#include "app/sqlrun.h"

#include "platform/ado/pgclient.h"
#include "platform/gui/stdctrls.h"

#include <algorithm>
#include <memory>

// Types is applied after the date default and so wins over it: a date value listed there as
// ftDateTime is not bound as ftDate.
void BindSqlValues(TParameters* Parameters, const TSqlValues& Values, const TSqlTypes& Types) {
    for (const auto& [name, value] : Values) {
        TParameter* p = Parameters->ParamByName(name);
        if (VarType(value) == varDate) p->SetDataType(ftDate);
        for (const auto& [typed, type] : Types)
            if (typed.compare(name, Qt::CaseInsensitive) == 0) p->SetDataType(type);
        p->SetValue(value);
    }
}

// No row and a null in the first column both give Null, so a caller that must tell them apart
// needs SqlSelectRow.
Variant SqlSelectValue(TADOConnection* Connection, const String& Sql, const TSqlValues& Values,
                       const TSqlTypes& Types) {
    const std::vector<Variant> row = SqlSelectRow(Connection, Sql, Values, Types);
    return row.empty() ? Null() : row.front();
}

// Gives the first row only; an empty vector means no row, while null columns still take their
// places. It opens no transaction scope, and must not: the scope's constructor reaches this
// function through ResolveGivenUpCommits and would call itself without end.
std::vector<Variant> SqlSelectRow(TADOConnection* Connection, const String& Sql, const TSqlValues& Values,
                                  const TSqlTypes& Types) {
    TOwned<TADOQuery> q(New<TADOQuery>(nullptr));
    q->SetConnection(Connection);
    q->SQL()->SetText(Sql);
    BindSqlValues(q->Parameters(), Values, Types);
    q->Open();
    std::vector<Variant> row;
    if (!q->IsEmpty())
        for (int i = 0; i < q->Fields()->Count(); ++i) row.push_back(q->Fields()->Fields(i)->AsVariant());
    q->Close();
    return row;
}

// Standing alone, the statement gets its own transaction; inside an outer scope it joins, and the
// Commit here ends nothing. If Execute throws, the owning scope rolls back.
int SqlExecute(TADOConnection* Connection, const String& Sql, const TSqlValues& Values, const TSqlTypes& Types) {
    TOwned<TADOCommand> c(New<TADOCommand>(nullptr));
    c->SetConnection(Connection);
    c->SetCommandText(Sql);
    BindSqlValues(c->Parameters(), Values, Types);
    int rows = 0;
    TTransactionScope transaction(Connection);
    c->Execute(rows);
    transaction.Commit();
    return rows;
}

// ---- transactions ------------------------------------------------------------------------------

namespace {

// The commits given up on a connection: kept by a component the connection owns, so they go
// with it.
class TGivenUpCommits : public TComponent {
    SDELKA_CLASS(TGivenUpCommits, TComponent)
protected:
    explicit TGivenUpCommits(TComponent* AOwner) : TComponent(AOwner) {}
    ~TGivenUpCommits() override = default;

public:
    std::vector<qint64> Xids;
};

TGivenUpCommits* GivenUpOf(TADOConnection* Connection, bool Make) {
    for (int i = 0; i < Connection->ComponentCount(); ++i)
        if (auto* g = dynamic_cast<TGivenUpCommits*>(Connection->Components(i))) return g;
    return Make ? New<TGivenUpCommits>(Connection) : nullptr;
}

TOutcomeReport& OutcomeReport() {
    static TOutcomeReport report;
    return report;
}

// The server's word on a transaction: "committed", "aborted", "in progress", or Null when it no
// longer knows the transaction.
Variant OutcomeText(TADOConnection* Connection, qint64 Xid) {
    return SqlSelectValue(Connection, QStringLiteral("select txid_status(:xid)"),
                          {{QStringLiteral("xid"), Variant(static_cast<long long>(Xid))}},
                          {{QStringLiteral("xid"), ftLargeint}});
}

}  // namespace

// Earlier commits are settled before BeginTrans, so if that throws there is no transaction to
// undo. A joined scope leaves FOwned false and skips the check, which the outermost scope has
// already made.
TTransactionScope::TTransactionScope(TADOConnection* Connection) : FConnection(Connection) {
    if (!FConnection->InTransaction()) {
        ResolveGivenUpCommits(FConnection, true);
        FConnection->BeginTrans();
        FOwned = true;
    }
}

// A joined scope does nothing here; the exception that ended it travels on to the owner, which
// rolls back. Errors are swallowed because a throw during unwinding would end the program.
TTransactionScope::~TTransactionScope() {
    if (FOwned && !FDone) {
        try {
            FConnection->RollbackTrans();
        } catch (const Exception&) {
            // the connection is gone: the server has dropped the transaction with it
        }
    }
}

void TTransactionScope::Commit() {
    if (FDone) return;
    if (!FOwned) {
        FDone = true;
        return;
    }
    // The transaction's id, once it has written anything: by it the outcome of a commit given up
    // is asked later. A transaction that wrote nothing has none, and nothing to lose.
    const Variant xid = SqlSelectValue(FConnection, QStringLiteral("select txid_current_if_assigned()"));
    // Set before the attempt, so that the destructor does not send a rollback after a commit that
    // failed or whose outcome is unknown.
    FDone = true;
    try {
        FConnection->CommitTrans();
    } catch (const EPgError& E) {
        // An error with the connection still up is passed on as it is, and so is a lost connection
        // when nothing was written, as there is no outcome to ask for.
        if (!E.ConnectionLost() || VarIsNull(xid) || VarIsEmpty(xid)) throw;
        const qint64 id = xid.AsInt64();
        TGivenUpCommits* given = GivenUpOf(FConnection, true);
        if (std::find(given->Xids.begin(), given->Xids.end(), id) == given->Xids.end()) given->Xids.push_back(id);
        // the reason below the data layer's own first line
        const String reason = E.Message().section(u'\n', 1);
        // section(u'\n', 1) drops the first line: "a\nb\nc" leaves "b\nc", and a single line
        // leaves nothing, so the message then stands alone.
        throw EOutcomeUnknown(reason.isEmpty() ? OutcomeUnknownMessage : OutcomeUnknownMessage + u'\n' + reason, id);
    }
}

void RunInTransaction(TADOConnection* Connection, const std::function<void()>& Work) {
    TTransactionScope transaction(Connection);
    Work();
    transaction.Commit();
}

// Call it inside an open transaction, as the lock is released when that ends. The name is hashed
// to a 64-bit key; two names with the same hash would merely wait for each other.
void LockForTransaction(TADOConnection* Connection, const String& Name, bool Shared) {
    SqlSelectValue(Connection,
                   Shared ? QStringLiteral("select pg_advisory_xact_lock_shared(hashtextextended(:name, 0))")
                          : QStringLiteral("select pg_advisory_xact_lock(hashtextextended(:name, 0))"),
                   {{QStringLiteral("name"), Name}});
}

// A transaction still in progress and one the server no longer knows both give Unknown, whereas
// ResolveGivenUpCommits keeps the first and drops the second.
TOutcome TransactionOutcome(TADOConnection* Connection, qint64 Xid) {
    const Variant status = OutcomeText(Connection, Xid);
    if (VarIsNull(status) || VarIsEmpty(status)) return TOutcome::Unknown;
    const String text = status.AsString();
    if (text == u"committed") return TOutcome::Committed;
    if (text == u"aborted") return TOutcome::RolledBack;
    return TOutcome::Unknown;
}

// Returns a copy, which lets ResolveGivenUpCommits loop over it while ForgetGivenUpCommit erases
// from the kept list.
std::vector<qint64> GivenUpCommits(TADOConnection* Connection) {
    TGivenUpCommits* given = GivenUpOf(Connection, false);
    return given ? given->Xids : std::vector<qint64>();
}

void ForgetGivenUpCommit(TADOConnection* Connection, qint64 Xid) {
    if (TGivenUpCommits* given = GivenUpOf(Connection, false))
        given->Xids.erase(std::remove(given->Xids.begin(), given->Xids.end(), Xid), given->Xids.end());
}

// An id still in progress throws and stays listed, so new outermost scopes are held up until it
// settles. With 501 and 502 listed, 501 committed and BeforeWrite set, 501 is dropped and the call
// throws; 502 waits for the next call.
void ResolveGivenUpCommits(TADOConnection* Connection, bool BeforeWrite) {
    for (const qint64 xid : GivenUpCommits(Connection)) {
        const Variant status = OutcomeText(Connection, xid);
        // a transaction the server no longer knows is long settled: nothing more to find out
        const bool forgotten = VarIsNull(status) || VarIsEmpty(status);
        const String text = forgotten ? String() : status.AsString();
        if (!forgotten && text != u"committed" && text != u"aborted") throw EOutcomeUnknown(OutcomeStillUnknownMessage, xid);
        // Dropped before the throw below, or the same finished commit would stop each later write
        // again.
        ForgetGivenUpCommit(Connection, xid);
        if (forgotten) continue;
        // the write about to run may be the same action again: it does not run on a done one
        if (BeforeWrite && text == u"committed") throw EDatabaseError(EarlierActionDoneMessage);
        if (OutcomeReport()) OutcomeReport()(text == u"committed");
    }
}

TOutcomeReport SetOutcomeReport(TOutcomeReport Report) {
    TOutcomeReport old = std::move(OutcomeReport());
    OutcomeReport() = std::move(Report);
    return old;
}

// The catalogue holds unquoted names in lower case, so accounts_dep.SMENA is looked up as
// accounts_dep and smena. 0 means that the column has no length limit or was not found.
int ColumnMaxLength(TADOConnection* Connection, const String& Table, const String& Column) {
    const int dot = static_cast<int>(Table.indexOf(u'.'));
    const Variant n = SqlSelectValue(Connection,
                                     QStringLiteral("select character_maximum_length from information_schema.columns "
                                                    "where table_schema=:s and table_name=:t and column_name=:c"),
                                     {{QStringLiteral("s"), Table.left(dot).toLower()},
                                      {QStringLiteral("t"), Table.mid(dot + 1).toLower()},
                                      {QStringLiteral("c"), Column.toLower()}});
    return VarIsNull(n) || VarIsEmpty(n) ? 0 : n.AsInteger();
}

// Counts characters rather than UTF-16 units, as the column limit does: a letter followed by a
// surrogate pair is three units but two characters. Tabs and line breaks are refused with the
// other control characters, and the limit is read only once the text has passed these tests.
String StoredTextError(TADOConnection* Connection, const String& Table, const String& Column, const String& Caption,
                      const String& Text) {
    qsizetype characters = 0;
    for (qsizetype i = 0; i < Text.size(); ++i, ++characters) {
        const QChar c = Text.at(i);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("В поле «%1» есть недопустимый символ (управляющий, код %2): уберите его.")
                .arg(Caption)
                .arg(c.unicode());
        if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) {
            ++i;  // one character in two halves
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("В поле «%1» есть недопустимый символ (половина пары, код %2): уберите его.")
                .arg(Caption)
                .arg(QString::number(c.unicode(), 16).toUpper());
    }
    const int limit = ColumnMaxLength(Connection, Table, Column);
    if (limit > 0 && characters > limit)
        return QStringLiteral("В поле «%1» помещается не больше %2 знаков, а введено %3: сократите текст.")
            .arg(Caption)
            .arg(limit)
            .arg(characters);
    return String();
}

void CheckStoredText(TADOConnection* Connection, const String& Table, const String& Column, const String& Caption,
                     const String& Text) {
    const String error = StoredTextError(Connection, Table, Column, Caption, Text);
    if (!error.isEmpty()) throw Exception(error);
}

void LimitToColumn(TEdit* Edit, TADOConnection* Connection, const String& Table, const String& Column) {
    Edit->SetMaxLength(ColumnMaxLength(Connection, Table, Column));
}

String EOutcomeUnknown::ClassName() const { return QStringLiteral("EOutcomeUnknown"); }

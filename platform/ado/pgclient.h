// The PostgreSQL client layer under the ADO components: one libpq connection, statements with
// typed positional parameters, whole results in memory, transactions and the catalog reads the
// components need. Not a framework class: the ADO components (adodb.h) are built on it.
//
// Values travel as text in the server's canonical input form, computed here on the client: dates
// as 'YYYY-MM-DD' (so the session's DateStyle never decides what a date means), numbers with '.',
// booleans as 't'/'f'; bytea goes as binary. Results come back as text and are decoded by type,
// date and time values following the session's DateStyle output format.
#pragma once

#include "platform/db/db.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/system.h"
#include "platform/rtl/variant.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;
class TOdbcSession;
class TPgRowStream;

using TPgOid = unsigned int;

// Type OIDs of the built-in types the client meets.
namespace PgType {
inline constexpr TPgOid Unknown = 0;  // "let the server infer", as a quoted literal would
inline constexpr TPgOid Bool = 16;
inline constexpr TPgOid Bytea = 17;
inline constexpr TPgOid Char = 18;
inline constexpr TPgOid Name = 19;
inline constexpr TPgOid Int8 = 20;
inline constexpr TPgOid Int2 = 21;
inline constexpr TPgOid Int4 = 23;
inline constexpr TPgOid Text = 25;
inline constexpr TPgOid Oid = 26;
inline constexpr TPgOid Json = 114;
inline constexpr TPgOid Float4 = 700;
inline constexpr TPgOid Float8 = 701;
inline constexpr TPgOid BpChar = 1042;
inline constexpr TPgOid VarChar = 1043;
inline constexpr TPgOid Date = 1082;
inline constexpr TPgOid Time = 1083;
inline constexpr TPgOid Timestamp = 1114;
inline constexpr TPgOid TimestampTz = 1184;
inline constexpr TPgOid Interval = 1186;
inline constexpr TPgOid TimeTz = 1266;
inline constexpr TPgOid Numeric = 1700;
inline constexpr TPgOid Uuid = 2950;
}  // namespace PgType

// An error of the server or of the connection: a database error whose Message() is the server's
// primary message (for a connection failure, libpq's text); SqlState() the five-character
// SQLSTATE, empty when the failure is not the server's. A statement the user cancelled, one the
// server or the client gave up on after the statement timeout, and a lost connection carry a
// Russian first line that says the action was not done, with the server's text below it; a COMMIT
// or a write outside a transaction given up or lost in flight says instead that its outcome is
// not known (OutcomeUnknown).
class EPgError : public EDatabaseError {
public:
    ~EPgError() override;
    EPgError(const String& AMessage, const String& ASqlState = String(), const String& ADetail = String(),
             const String& AHint = String());
    String ClassName() const override { return QStringLiteral("EPgError"); }
    const String& SqlState() const { return FSqlState; }
    const String& Detail() const { return FDetail; }
    const String& Hint() const { return FHint; }
    // The connection was lost with the statement (server restarted, session terminated, network
    // cut, a server that did not answer): the statement's outcome on the server is rolled back.
    bool ConnectionLost() const { return FConnectionLost; }
    void SetConnectionLost(bool Value) { FConnectionLost = Value; }
    // Lost with a statement that commits on the server in flight (a COMMIT, or a write outside a
    // transaction): the server may have carried it out. The first line says so.
    bool OutcomeUnknown() const { return FOutcomeUnknown; }
    void SetOutcomeUnknown(bool Value) { FOutcomeUnknown = Value; }

private:
    String FSqlState, FDetail, FHint;
    bool FConnectionLost = false;
    bool FOutcomeUnknown = false;
};

// The limits on the client's waits, in one place. A value that the PostgreSQL settings of the
// environment or of the service file give (PGCONNECT_TIMEOUT, keepalives in the service,
// statement_timeout in PGOPTIONS or the service's options, or set for the role or the database)
// wins over the value here.
struct TPgWaitLimits {
    int ConnectTimeout = 10;            // seconds to reach the server
    int KeepalivesIdle = 30;            // TCP keepalives: seconds idle, seconds between probes, probes
    int KeepalivesInterval = 10;
    int KeepalivesCount = 3;
    int StatementTimeout = 120000;      // milliseconds a statement may run on the server
    int ServerGrace = 3000;             // milliseconds the client waits beyond the statement timeout for a
                                        // server that does not answer at all
    int CancelGrace = 500;              // milliseconds the client waits, after a cancel, for the server's
                                        // answer before it gives the statement up with its connection
    int WaitCursorDelay = 500;          // milliseconds before a wait shows the wait cursor and listens for Escape
};
// The process's limits; tests shorten them. A change reaches connections opened after it.
TPgWaitLimits& PgWaitLimits();

// Asks the statement that the UI thread is waiting for to be cancelled on the server, as Escape
// does (callable from any thread; a cancel button of a progress window calls it). Nothing happens
// when no statement is running, unless a cancellable work runs (below).
void PgCancelRunningStatement();
// A long work that runs its statements on a thread of its own: a cancel asked while it runs holds
// for the work's next wait too, so that "Отмена" pressed before the work reached the server (or
// between two of its statements) is not lost. The cancel is forgotten when the work ends.
class TPgCancellableWork {
public:
    TPgCancellableWork();
    ~TPgCancellableWork();
    TPgCancellableWork(const TPgCancellableWork&) = delete;
    TPgCancellableWork& operator=(const TPgCancellableWork&) = delete;
};
// True while the UI thread waits for a statement (a timer that would reach the server skips its turn).
bool PgStatementRunning();
// True while sessions given up on are still being ended, and cancel requests still sent, from
// threads of their own (each for a bounded time); tests wait for it before they resume a server
// they stopped.
bool PgEndingAbandonedSessions();

// How a value should be sent. Auto takes the kind from the Variant's type.
enum class TPgValueKind {
    Auto, Text, SmallInt, Integer, LargeInt, Float, Numeric, Boolean, Date, Time, DateTime, Bytes
};

// One parameter of a statement, ready for the wire.
struct TPgParam {
    TPgOid Type = PgType::Unknown;
    bool IsNull = true;
    bool Binary = false;
    QByteArray Data;

    // The parameter for a value. Text goes untyped (the server types it from its context, as it
    // would a quoted literal) unless Kind asks for another type; a text given for a date, time or
    // time stamp is read on the client day first ("5.3.2024" is 5 March 2024; ISO "2024-03-05" is
    // accepted too), and for a number with "," or "." as the decimal separator. Null and
    // Unassigned give NULL of the kind's type. Raises EConvertError for a text that is not a
    // value of the kind.
    static TPgParam FromVariant(const Variant& AValue, TPgValueKind AKind = TPgValueKind::Auto);
};

// The server's canonical input text of a date, time and time stamp.
String PgDateText(TDateTime AValue);       // "2024-03-05"
String PgTimeText(TDateTime AValue);       // "14:30:00.250"
String PgTimestampText(TDateTime AValue);  // "2024-03-05 14:30:00.250"
// A date (and time) typed by a person, day first: "5.3.2024", "05/03/2024 14:30", "5-3-24", or
// ISO "2024-03-05[ 14:30[:15]]". Two-digit years follow FormatSettings'
// TwoDigitYearCenturyWindow. False when the text is not a valid date.
bool TryPgUserTextToDateTime(const String& AText, TDateTime& AValue);
// A date, time or time stamp as the server prints it in the given DateStyle ("ISO, DMY",
// "SQL, MDY", "German, DMY", "Postgres, MDY"); offsets of time zones are dropped (the value is the
// session's wall time). False for infinities, BC dates and anything unreadable.
bool TryPgTextToDateTime(const QByteArray& AText, TPgOid AType, const String& ADateStyle, TDateTime& AValue);

// One column of a result.
struct TPgColumn {
    String Name;
    TPgOid Type = 0;
    int TypMod = -1;        // -1: none
    TPgOid Table = 0;       // the table the column comes straight from, 0 when computed
    int TableColumn = 0;    // its attribute number there
    // numeric(p, s): precision and scale from the modifier, 0 without one.
    int Precision() const { return Type == PgType::Numeric && TypMod >= 4 ? ((TypMod - 4) >> 16) & 0xFFFF : 0; }
    int Scale() const { return Type == PgType::Numeric && TypMod >= 4 ? (TypMod - 4) & 0xFFFF : 0; }
    // varchar(n), bpchar(n): n; 0 without a limit.
    int Length() const {
        return (Type == PgType::VarChar || Type == PgType::BpChar) && TypMod >= 4 ? TypMod - 4 : 0;
    }
};

// A whole result, in memory. Move-only.
class TPgResult {
public:
    TPgResult();
    TPgResult(TPgResult&&) noexcept;
    TPgResult& operator=(TPgResult&&) noexcept;
    ~TPgResult();

    int ColumnCount() const { return static_cast<int>(FColumns.size()); }
    int RowCount() const;
    const TPgColumn& Column(int ACol) const { return FColumns.at(static_cast<size_t>(ACol)); }
    const std::vector<TPgColumn>& Columns() const { return FColumns; }
    // Index of a column by name (case-insensitive), -1 when none.
    int ColumnIndex(const String& AName) const;
    bool IsNull(int ARow, int ACol) const;
    // The value's text as the server sent it (empty for NULL).
    QByteArray Text(int ARow, int ACol) const;
    // The same text in place (NUL-terminated, valid while the result lives), nullptr for NULL.
    const char* RawText(int ARow, int ACol, int& ALength) const;
    // The library's result, for readers that walk it cell by cell.
    pg_result* Handle() const { return FResult.get(); }
    // The DateStyle the server printed dates and times in.
    const String& DateStyle() const { return FDateStyle; }
    // The value decoded by the column's type: Null; Smallint/Integer/Int64; Double; FMT-BCD for
    // numeric; Boolean; a date-time for date, time and time stamps; a byte array for bytea; text
    // for everything else (and for values that have no Variant form, such as 'infinity').
    Variant Value(int ARow, int ACol) const;
    // Rows inserted, updated, deleted (or selected) by the statement; 0 when it reports none.
    Int64 RowsAffected() const { return FRowsAffected; }
    // The command tag: "INSERT 0 1", "SELECT 3" …
    const String& CommandStatus() const { return FCommandStatus; }

private:
    friend class TPgConnection;
    friend class TPgRowStream;
    struct Deleter { void operator()(pg_result* r) const; };
    std::unique_ptr<pg_result, Deleter> FResult;
    std::vector<TPgColumn> FColumns;
    Int64 FRowsAffected = 0;
    String FCommandStatus;
    String FDateStyle;
};

// One connection to a server.
class TPgConnection {
public:
    TPgConnection();
    ~TPgConnection();
    TPgConnection(const TPgConnection&) = delete;
    TPgConnection& operator=(const TPgConnection&) = delete;

    // Connects with an ODBC-form connection string (see PgConnectionParams). Raises EPgError
    // with the library's message when the server cannot be reached or refuses. An open
    // connection is closed first. The connection uses the wait limits (PgWaitLimits): a connect
    // timeout, TCP keepalives and the session's statement timeout.
    //
    // A string that names a data source of another kind (see OdbcConnectionStringFor of
    // odbcclient.h) opens a session with it through the ODBC driver manager instead; statements,
    // results, transactions and the table and column lists then come from there (no catalog of
    // table OIDs: its results are read-only to the datasets), without the waits' limits.
    void Open(const String& AConnectionString);
    // The session is with an ODBC data source (see Open).
    bool ThroughOdbc() const { return FOdbc != nullptr; }
    void Close();
    bool Connected() const;
    // Open was called and Close was not (the connection may have been lost since).
    bool Opened() const { return FOpened; }
    // The statement timeout of the session in milliseconds (0: none), as the server has it.
    int StatementTimeout() const { return FStatementTimeout; }
    // The caller's own limits, beside the process's (PgWaitLimits; 0 leaves those). The seconds a
    // connect may take (the environment's or the service's setting still wins), and the
    // milliseconds Execute waits for a statement: one still running then is cancelled on the
    // server and fails as one past the statement timeout (the session's timeout still holds when
    // it is the shorter).
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int ASeconds) { FConnectTimeout = ASeconds; }
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int AMilliseconds) { FCommandTimeout = AMilliseconds; }

    // Runs one statement. With parameters, "$1" … "$n" in the text take them in order; without,
    // the text may hold several statements and the last one's result is returned. Raises EPgError
    // with the server's message.
    //
    // The wait never blocks the UI: after WaitCursorDelay the wait hooks of the application show
    // the wait cursor and keep the windows painted, and Escape (or PgCancelRunningStatement)
    // cancels the statement on the server; a server that does not answer the cancel within
    // CancelGrace, or the statement within the statement timeout and ServerGrace, is given up,
    // and the connection with it: dropped at once, the old session ended from another thread,
    // and the next statement connects again, once the user has acted since (a key or a mouse
    // button pressed in one of the program's windows; before that it raises the lost connection
    // at once, so that the wait the user ended is not followed by another). Neither the cancel
    // request nor that end waits on the calling thread.
    //
    // A lost connection: found before a statement outside a transaction (the server closed the
    // idle session, or an earlier statement lost it), the connection is opened again once and the
    // statement runs as if nothing happened. Lost with a statement in flight, the statement raises
    // an EPgError with ConnectionLost(); inside a transaction every later statement raises the
    // same until Rollback (which then succeeds: the server has rolled the transaction back) or
    // Commit (which raises it once more), and only then does the next statement connect again.
    TPgResult Execute(const String& ASql, const std::vector<TPgParam>& AParams = {});

    // Runs a statement whose rows are read while they arrive (see TPgRowStream): returns once the
    // result's columns are known (its first row came, or it ended), raising as Execute does when
    // the statement failed by then. Lost, cancelled and given-up statements are told as Execute
    // tells them; a statement not sent because the idle session had gone goes again once. The
    // rows come in results of AChunkRows rows each (the last may hold fewer). The CommandTimeout
    // at the open bounds the statement until its last row: one still sending rows then is
    // cancelled on the server, its rows so far handed out and the timeout raised after them. Not
    // for a session with an ODBC data source.
    std::unique_ptr<TPgRowStream> OpenRows(const String& ASql, const std::vector<TPgParam>& AParams, int AChunkRows);

    // Asks the server to cancel the statement running on this connection (any thread); the request
    // goes out without waiting for the server. The session's next statement is sent once the
    // request has reached the session (within the cancel's grace), so that it cannot end that one.
    void Cancel();

    // Transactions. Begin inside a transaction, and Commit or Rollback outside one, raise
    // EPgError; Commit of a transaction that failed rolls it back on the server and raises.
    void BeginTransaction();
    void Commit();
    // A ROLLBACK is never cancelled by a cancel asked for a work (see TPgCancellableWork).
    void Rollback();
    bool InTransaction() const;

    // A setting the server reports (DateStyle, server_version …).
    String ParameterStatus(const char* AName) const;

    // Catalog. Table names (and views) visible to the user outside the system schemas, sorted;
    // names outside the search path come qualified with their schema.
    QStringList TableNames(bool AWithViews = true);
    // Column names of a table (schema-qualified or on the search path) in their order; an
    // unknown table raises EPgError.
    QStringList FieldNames(const String& ATableName);
    // The table's name as SQL text (quoted and qualified as needed), "" for OID 0 or an
    // unknown table.
    String TableName(TPgOid ATable);
    // The table's primary-key columns in key order; empty when it has none.
    QStringList PrimaryKey(TPgOid ATable);
    // The table's columns as (attribute number, name), in order.
    std::vector<std::pair<int, String>> TableColumns(TPgOid ATable);
    // Attribute numbers of the primary-key columns in key order; empty when there is no key.
    std::vector<int> PrimaryKeyColumns(TPgOid ATable);
    // The OID of a table given by name, 0 when there is none.
    TPgOid TableOid(const String& ATableName);

    pg_conn* Handle() const { return FConn; }

    // The messages the server sent beside its results since the last call (notices and
    // warnings, as text), oldest first; taking them empties the list.
    std::vector<String> TakeNotices();

private:
    static void ReceiveNotice(void* AConnection, const pg_result* ANotice);
    [[noreturn]] void RaiseConnectionError();
    std::vector<std::pair<QByteArray, QByteArray>> ConnectParams() const;
    void CheckConnected() const;
    void Connect();
    void ApplySessionLimits();
    void EnsureAlive();
    bool SendStatement(const QByteArray& ASql, const std::vector<TPgParam>& AParams);
    // Sends, connecting again once when the idle session had gone (outside a transaction).
    void Send(const QByteArray& ASql, const std::vector<TPgParam>& AParams, bool AInTransaction);
    // Waits for the statement's result; a cancel asked meanwhile reaches it when ACancellable.
    pg_result* AwaitResult(bool ACancellable);
    // Waits (within the cancel's grace) until the cancel requests sent for the session have
    // reached it, so that none ends a statement sent after them.
    void AwaitCancelsDelivered();
    [[noreturn]] void RaiseLost(const String& AReason);
    void DropConnection();
    void GiveUpSession();
    friend class TPgRowStream;
    TPgRowStream* FStream = nullptr;  // rows still read from the connection (see OpenRows)
    pg_conn* FConn = nullptr;
    std::unique_ptr<TOdbcSession> FOdbc;  // a session with an ODBC data source (see Open)
    struct TCancelHandle;
    std::unique_ptr<TCancelHandle> FCancel;  // made at connect, usable from any thread
    String FConnectionString;
    bool FOpened = false;
    bool FLostInTransaction = false;  // the connection went with a transaction the caller has not ended
    bool FBusy = false;
    bool FLastCancelled = false;  // the last statement waited for met a cancel
    bool FLastLimited = false;    // the caller's limit ended the wait for it
    bool FCancelMayComeLate = false;  // it met a cancel that missed it: the cancel may reach the next
    bool FServerEnded = false;  // the server said it ends the session
    bool FGivenUp = false;      // the client gave the last session up (no answer): see EnsureAlive
    unsigned long long FGivenUpAtInput = 0;  // the user's input serial then (apphooks.h)
    std::vector<String> FNotices;
    int FStatementTimeout = 0;
    int FConnectTimeout = 0;
    int FCommandTimeout = 0;
};

// A statement whose rows are read while they arrive (TPgConnection::OpenRows). A reader thread
// takes them from the connection as fast as the server sends them (so the statement takes the
// server's time, whatever the caller does with the rows meanwhile) into results of a fixed number
// of rows, which the caller takes in order. While the rows come the connection is the reader's:
// the connection's next statement (or its Close) first waits until every row is in; they stay
// here for the caller.
class TPgRowStream {
public:
    ~TPgRowStream();
    TPgRowStream(const TPgRowStream&) = delete;
    TPgRowStream& operator=(const TPgRowStream&) = delete;

    // The result's columns, without rows.
    TPgResult Shape() const;
    // Moves the results read so far onto the end of AChunks, oldest first; when none is there and
    // rows are still to come, waits for the next as a statement's wait does (the wait cursor after a
    // while, Escape or PgCancelRunningStatement cancel the statement on the server). False once
    // every row has been taken. When rows stopped coming because the statement failed (cancelled,
    // timed out, the connection lost), the rows read before the failure are handed out first and
    // the next call raises the error as Execute would, and so does every call after it: what came
    // is never taken for the whole result.
    bool Take(std::vector<TPgResult>& AChunks);
    // Every row is in, or the statement failed.
    bool Ended() const;
    // Stops reading: a statement still sending rows is cancelled on the server and what it still
    // sends is dropped; returns once the connection is free for its next statement (or given up,
    // as a statement's wait gives a server up that does not answer the cancel). A later Take
    // raises that the statement was cancelled.
    void Stop();
    // Waits until every row is in (kept for Take), or the statement failed (its error kept for
    // Take); the connection is free afterwards.
    void ReadToEnd();

private:
    friend class TPgConnection;
    struct TState;
    TPgRowStream(TPgConnection& AConnection, int AChunkRows, bool AInTransaction);
    void Start();
    void Read();
    bool InTransactionSent() const;
    // Waits, as a statement's wait, until the reader has news; true once AReady holds.
    void WaitFor(const std::function<bool()>& AReady);
    // The reader has ended: joins it and settles the connection (dropped when lost, given up when
    // the server did not answer), keeping the error for Take.
    void Finish();
    TPgConnection* FConnection;
    std::unique_ptr<TState> FState;
    TPgResult FShape;
    bool FFinished = false;  // the reader was joined and the connection settled
};

/*
 * Runs SQL through the ODBC driver manager and returns results in PostgreSQL's terms: column types
 * as PgType, values as server text, failures as EPgError. OdbcConnectionStringFor prepares the
 * text for Open; until Open succeeds, Execute, TableNames and FieldNames throw. Execute turns
 * numbered parameters into ODBC markers, binds them, runs the statement under an optional time
 * limit and holds the whole result in memory before it returns. Transactions work by switching
 * autocommit on the connection, and the InTransaction flag records that state. Sessions share one
 * environment handle, while a statement handle lives for a single call.
 */
#include "platform/ado/odbcclient.h"

#include "platform/ado/pgsqltext.h"

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// ---- the driver manager's handles ---------------------------------------------------------------

// One environment for the process, made on first use.
SQLHENV OdbcEnvironment() {
    // The static is initialised once even when several threads arrive together. A failed
    // allocation is remembered too, so callers must test for null and no later call tries again.
    static SQLHENV env = [] {
        SQLHENV e = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &e))) return SQLHENV(SQL_NULL_HENV);
        // The version has to be set before a connection handle is allocated on the environment, or
        // the driver manager refuses with a sequence error. It also selects ODBC 3 behaviour, such
        // as SQL_NO_DATA from an update that touched no row.
        SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return e;
    }();
    return env;
}

// The size counts UTF-16 units, not characters. Callers keep the returned copy in a variable
// because the ODBC functions take a pointer to writable text that must outlive the call.
std::u16string TOdbcoWide(const String& S) { return std::u16string(reinterpret_cast<const char16_t*>(S.utf16()), S.size()); }

// The error of the last call on a handle: the driver's message and SQLSTATE.
[[noreturn]] void OdbcRaiseDiag(SQLSMALLINT Type, SQLHANDLE Handle, const char* What) {
    SQLWCHAR state[6] = {};
    SQLWCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    String message, sqlState;
    if (Handle && SQL_SUCCEEDED(SQLGetDiagRecW(Type, Handle, 1, state, &native, text,
                                               static_cast<SQLSMALLINT>(sizeof text / sizeof text[0]), &length))) {
        sqlState = QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5);
        // The driver reports the length of the full message even when the buffer cut it, so the
        // length is held to the 1023 units that can be there.
        message = QString::fromUtf16(reinterpret_cast<const char16_t*>(text),
                                     std::min<qsizetype>(length, static_cast<qsizetype>(sizeof text / sizeof text[0]) - 1));
    }
    // A null handle, a missing record or an empty text still gives a message, for example
    // "SQLFetch failed"; without a record the SQLSTATE stays empty.
    if (message.isEmpty()) message = QString::fromLatin1(What) + QStringLiteral(" failed");
    throw EPgError(message.trimmed(), sqlState);
}

// SQL_NO_DATA passes as success because it ends a fetch or marks a write without rows. A caller
// for which that matters must test the return code itself, as OdbcCollect and Execute do.
void OdbcCheck(SQLRETURN R, SQLSMALLINT Type, SQLHANDLE Handle, const char* What) {
    if (!SQL_SUCCEEDED(R) && R != SQL_NO_DATA) OdbcRaiseDiag(Type, Handle, What);
}

// A statement handle freed with the scope.
struct TOdbcStatement {
    SQLHSTMT H = SQL_NULL_HSTMT;
    explicit TOdbcStatement(SQLHDBC Dbc) {
        // A failed allocation is reported on the connection, since there is no statement handle to
        // ask yet. The throw leaves the constructor unfinished, so the destructor does not run,
        // and there is nothing to free.
        OdbcCheck(SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &H), SQL_HANDLE_DBC, Dbc, "SQLAllocHandle");
    }
    ~TOdbcStatement() {
        if (H) SQLFreeHandle(SQL_HANDLE_STMT, H);
    }
    TOdbcStatement(const TOdbcStatement&) = delete;
    TOdbcStatement& operator=(const TOdbcStatement&) = delete;
};

// ---- types --------------------------------------------------------------------------------------

// The server type a column of an ODBC type is given in, with its modifier.
TOdbcColumn OdbcColumnOf(const String& Name, SQLSMALLINT Type, SQLULEN Size, SQLSMALLINT Digits) {
    // TypMod keeps the default of TOdbcColumn unless a usable size is known below. The type chosen
    // here also decides which C type OdbcReadValue asks for, so the two switches must be changed
    // together.
    TOdbcColumn c;
    c.Name = Name;
    switch (Type) {
        case SQL_BIT: c.Type = PgType::Bool; break;
        case SQL_TINYINT:
        case SQL_SMALLINT: c.Type = PgType::Int2; break;
        case SQL_INTEGER: c.Type = PgType::Int4; break;
        case SQL_BIGINT: c.Type = PgType::Int8; break;
        case SQL_REAL: c.Type = PgType::Float4; break;
        case SQL_FLOAT:
        case SQL_DOUBLE: c.Type = PgType::Float8; break;
        case SQL_NUMERIC:
        case SQL_DECIMAL:
            c.Type = PgType::Numeric;
            // Packed as the server packs it: precision in the upper 16 bits, scale in the lower,
            // plus 4. For numeric(10,2) that is 10 * 65536 + 2 + 4 = 655366. A size of 0 or above
            // 1000 leaves the modifier unset.
            if (Size > 0 && Size <= 1000) c.TypMod = static_cast<int>(((Size & 0xFFFF) << 16) | (static_cast<unsigned>(Digits) & 0xFFFF)) + 4;
            break;
        case SQL_TYPE_DATE:
        case SQL_DATE: c.Type = PgType::Date; break;
        case SQL_TYPE_TIME:
        case SQL_TIME: c.Type = PgType::Time; break;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP: c.Type = PgType::Timestamp; break;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: c.Type = PgType::Bytea; break;
        case SQL_CHAR:
        case SQL_WCHAR:
        case SQL_VARCHAR:
        case SQL_WVARCHAR:
            c.Type = PgType::VarChar;
            // The server counts 4 bytes of header into the modifier, so varchar(20) gives 24. A
            // size of 0 or from 65536 up is taken as no declared length.
            if (Size > 0 && Size < 65536) c.TypMod = static_cast<int>(Size) + 4;
            break;
        default: c.Type = PgType::Text; break;
    }
    return c;
}

QByteArray OdbcDigits2(int V) { return QByteArray::number(V).rightJustified(2, '0'); }

// Zero padding keeps the ISO form: 2024, 3, 5 gives 2024-03-05, and the year 33 gives 0033.
QByteArray OdbcDateText(int Y, int M, int D) {
    return QByteArray::number(Y).rightJustified(4, '0') + '-' + OdbcDigits2(M) + '-' + OdbcDigits2(D);
}

QByteArray TOdbcimeText(int H, int Mi, int S, SQLUINTEGER Fraction) {
    QByteArray t = OdbcDigits2(H) + ':' + OdbcDigits2(Mi) + ':' + OdbcDigits2(S);
    // The padding on the left keeps the place value: 5000000 becomes 5000 and then .005000, where
    // .5000 would mean half a second. Digits below a microsecond are dropped.
    if (Fraction) t += '.' + QByteArray::number(Fraction / 1000).rightJustified(6, '0');  // nanoseconds
    return t;
}

// A column's value of the current row as the server's canonical text; none for NULL.
std::optional<QByteArray> OdbcReadValue(SQLHSTMT St, SQLUSMALLINT Col, TPgOid Type) {
    SQLLEN ind = 0;
    // The return code is checked before the indicator is looked at, because a failed call need not
    // have set it. False means the column is NULL.
    auto got = [&](SQLRETURN R) {
        OdbcCheck(R, SQL_HANDLE_STMT, St, "SQLGetData");
        return ind != SQL_NULL_DATA;
    };
    switch (Type) {
        case PgType::Bool: {
            unsigned char b = 0;
            if (!got(SQLGetData(St, Col, SQL_C_BIT, &b, sizeof b, &ind))) return std::nullopt;
            return QByteArray(b ? "t" : "f");
        }
        case PgType::Int2:
        case PgType::Int4:
        case PgType::Int8: {
            SQLBIGINT v = 0;
            // All integer widths are read into 64 bits; the driver widens the smaller ones, so one
            // buffer serves the three types.
            if (!got(SQLGetData(St, Col, SQL_C_SBIGINT, &v, sizeof v, &ind))) return std::nullopt;
            return QByteArray::number(static_cast<qlonglong>(v));
        }
        case PgType::Float4:
        case PgType::Float8: {
            double v = 0;
            if (!got(SQLGetData(St, Col, SQL_C_DOUBLE, &v, sizeof v, &ind))) return std::nullopt;
            // Seventeen significant digits are enough for a double to survive the trip through
            // text unchanged, though 0.1 then reads 0.10000000000000001.
            return QByteArray::number(v, 'g', 17);
        }
        case PgType::Date: {
            SQL_DATE_STRUCT d{};
            if (!got(SQLGetData(St, Col, SQL_C_TYPE_DATE, &d, sizeof d, &ind))) return std::nullopt;
            return OdbcDateText(d.year, d.month, d.day);
        }
        case PgType::Time: {
            SQL_TIME_STRUCT t{};
            if (!got(SQLGetData(St, Col, SQL_C_TYPE_TIME, &t, sizeof t, &ind))) return std::nullopt;
            // SQL_TIME_STRUCT has no field for a fraction, so a time of day is given in whole
            // seconds.
            return TOdbcimeText(t.hour, t.minute, t.second, 0);
        }
        case PgType::Timestamp: {
            SQL_TIMESTAMP_STRUCT t{};
            if (!got(SQLGetData(St, Col, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind))) return std::nullopt;
            return OdbcDateText(t.year, t.month, t.day) + ' ' + TOdbcimeText(t.hour, t.minute, t.second, t.fraction);
        }
        case PgType::Bytea: {
            QByteArray bytes;
            char chunk[4096];
            for (;;) {
                // Repeated calls on one column continue where the last stopped, and the indicator
                // tells what was left before the call. For 10000 bytes it says 10000, 5904 and
                // 1808, so two full chunks and one of 1808 are appended; the last call returns
                // SQL_SUCCESS.
                const SQLRETURN r = SQLGetData(St, Col, SQL_C_BINARY, chunk, sizeof chunk, &ind);
                if (r == SQL_NO_DATA) break;
                if (!got(r)) return std::nullopt;
                const SQLLEN n = ind == SQL_NO_TOTAL || ind > static_cast<SQLLEN>(sizeof chunk) ? static_cast<SQLLEN>(sizeof chunk) : ind;
                bytes.append(chunk, static_cast<qsizetype>(n));
                if (r == SQL_SUCCESS) break;
            }
            return "\\x" + bytes.toHex();
        }
        default: {
            // text (numbers of a decimal type too) as the driver gives it, in UTF-16
            std::u16string text;
            SQLWCHAR chunk[2048];
            for (;;) {
                const SQLRETURN r = SQLGetData(St, Col, SQL_C_WCHAR, chunk, sizeof chunk, &ind);
                if (r == SQL_NO_DATA) break;
                if (!got(r)) return std::nullopt;
                const size_t room = sizeof chunk / sizeof chunk[0] - 1;  // a NUL ends each piece
                // The indicator counts bytes without the NUL, or is SQL_NO_TOTAL when the driver
                // can't tell. A text of 3000 units reports 6000 bytes, which is more than the 2047
                // units of room, so 2047 are taken now and 953 on the next round.
                const size_t n = ind == SQL_NO_TOTAL || static_cast<size_t>(ind) / sizeof(SQLWCHAR) > room
                                     ? room
                                     : static_cast<size_t>(ind) / sizeof(SQLWCHAR);
                text.append(reinterpret_cast<const char16_t*>(chunk), n);
                if (r == SQL_SUCCESS) break;
            }
            // The conversion waits until all pieces are joined, since a surrogate pair may be
            // split between two chunks and neither half converts alone.
            return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
        }
    }
}

// ---- parameters ---------------------------------------------------------------------------------

// The text with each "$n" outside quotes replaced by an ODBC marker "?", and the n of each marker in
// order.
std::pair<String, std::vector<int>> OdbcMarkers(const String& S) {
    // For a = $2 AND b = $1 AND c = '$3' the result is a = ? AND b = ? AND c = '$3' with the order
    // 2, 1. A number used twice gets two markers and appears twice in the order, because ODBC
    // markers have no names.
    String out;
    std::vector<int> order;
    const qsizetype n = S.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = S[i];
        if (c == u'\'' || c == u'"') {
            // a quoted text or name, its quote doubled inside
            qsizetype j = i + 1;
            while (j < n) {
                // A doubled quote belongs to the text, so both are skipped together; otherwise the
                // scan would end at the first one and take a $n after it for a parameter.
                if (S[j] == c && j + 1 < n && S[j + 1] == c) {
                    j += 2;
                    continue;
                }
                if (S[j] == c) break;
                ++j;
            }
            // The quoted part is copied with both its quotes. If the closing quote is missing, j
            // stands at the end, the rest is copied as it is and the loop ends.
            out += S.mid(i, j - i + 1);
            i = j;
            continue;
        }
        if (c == u'$' && i + 1 < n && S[i + 1].isDigit()) {
            qsizetype j = i + 1;
            while (j < n && S[j].isDigit()) ++j;
            // A number too large for an int becomes 0 here, which Execute rejects as a parameter
            // that doesn't exist.
            order.push_back(S.mid(i + 1, j - i - 1).toInt());
            out += u'?';
            // Stops on the last digit, since the loop's own increment steps past it.
            i = j - 1;
            continue;
        }
        out += c;
    }
    return {out, order};
}

// One bound parameter: its buffer lives until the statement has run.
struct TOdbcBound {
    // Wide holds text values and Bytes all others. Length is the indicator the driver reads when
    // the statement runs, so neither it nor the buffers may move between binding and execution.
    std::u16string Wide;
    QByteArray Bytes;
    SQLLEN Length = 0;
};

void OdbcBindParameter(SQLHSTMT St, SQLUSMALLINT Number, const TPgParam& P, TOdbcBound& B) {
    // Most types are passed as characters with the SQL type beside them, and the driver converts,
    // so no C structure is needed for numbers and dates. Only Bytea and the types in the default
    // branch change the C type.
    SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR;
    switch (P.Type) {
        case PgType::Bool: sqlType = SQL_BIT; break;
        case PgType::Int2: sqlType = SQL_SMALLINT; break;
        case PgType::Int4: sqlType = SQL_INTEGER; break;
        case PgType::Int8: sqlType = SQL_BIGINT; break;
        case PgType::Float4: sqlType = SQL_REAL; break;
        case PgType::Float8: sqlType = SQL_DOUBLE; break;
        case PgType::Numeric: sqlType = SQL_NUMERIC; break;
        case PgType::Date: sqlType = SQL_TYPE_DATE; break;
        case PgType::Time: sqlType = SQL_TYPE_TIME; break;
        case PgType::Timestamp: sqlType = SQL_TYPE_TIMESTAMP; break;
        case PgType::Bytea:
            cType = SQL_C_BINARY;
            sqlType = SQL_VARBINARY;
            break;
        default:
            cType = SQL_C_WCHAR;
            sqlType = SQL_WVARCHAR;
            break;
    }
    SQLPOINTER data = nullptr;
    // The column size must be at least 1 even for NULL or an empty value, as drivers may reject a
    // size of 0.
    SQLULEN size = 1;
    if (P.IsNull) {
        B.Length = SQL_NULL_DATA;
    } else if (cType == SQL_C_WCHAR) {
        B.Wide = TOdbcoWide(QString::fromUtf8(P.Data));
        data = B.Wide.data();
        B.Length = static_cast<SQLLEN>(B.Wide.size() * sizeof(char16_t));
        size = std::max<SQLULEN>(1, B.Wide.size());
    } else {
        B.Bytes = P.Data;
        // The server's text for a boolean is t or f, but the ODBC conversion from characters to
        // SQL_BIT expects 1 or 0.
        if (P.Type == PgType::Bool) B.Bytes = P.Data == "t" ? QByteArray("1") : QByteArray("0");
        data = B.Bytes.data();
        B.Length = B.Bytes.size();
        size = std::max<SQLULEN>(1, static_cast<SQLULEN>(B.Bytes.size()));
    }
    OdbcCheck(SQLBindParameter(St, Number, SQL_PARAM_INPUT, cType, sqlType, size, 0, data, P.IsNull ? 0 : B.Length,
                               &B.Length),
              SQL_HANDLE_STMT, St, "SQLBindParameter");
}

// The statement's result: its columns and rows, or the rows it touched.
TOdbcResult OdbcCollect(SQLHSTMT St) {
    TOdbcResult result;
    SQLSMALLINT cols = 0;
    OdbcCheck(SQLNumResultCols(St, &cols), SQL_HANDLE_STMT, St, "SQLNumResultCols");
    // No columns means the statement was not a query. A driver that doesn't know the count reports
    // -1, which the test for more than 0 keeps out of the result.
    if (cols == 0) {
        SQLLEN rows = 0;
        if (SQL_SUCCEEDED(SQLRowCount(St, &rows)) && rows > 0) result.RowsAffected = rows;
        return result;
    }
    for (SQLUSMALLINT c = 1; c <= cols; ++c) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        OdbcCheck(SQLDescribeColW(St, c, name, static_cast<SQLSMALLINT>(sizeof name / sizeof name[0]), &nameLength, &type, &size,
                              &digits, &nullable),
              SQL_HANDLE_STMT, St, "SQLDescribeCol");
        // As with messages, the reported length may exceed the buffer, so a longer name is cut to
        // 255 units.
        const qsizetype len = std::min<qsizetype>(nameLength, static_cast<qsizetype>(sizeof name / sizeof name[0]) - 1);
        result.Columns.push_back(
            OdbcColumnOf(QString::fromUtf16(reinterpret_cast<const char16_t*>(name), len), type, size, digits));
    }
    for (;;) {
        const SQLRETURN r = SQLFetch(St);
        if (r == SQL_NO_DATA) break;
        OdbcCheck(r, SQL_HANDLE_STMT, St, "SQLFetch");
        std::vector<std::optional<QByteArray>> row;
        row.reserve(result.Columns.size());
        // Columns are read once each and from left to right, the only order in which every driver
        // allows SQLGetData. ODBC numbers them from 1, the vector from 0.
        for (SQLUSMALLINT c = 1; c <= cols; ++c) row.push_back(OdbcReadValue(St, c, result.Columns[c - 1].Type));
        result.Rows.push_back(std::move(row));
    }
    // For a query the count is that of the rows fetched, as SQLRowCount need not know it.
    result.RowsAffected = static_cast<long long>(result.Rows.size());
    return result;
}

// A statement's limit: a thread that cancels the statement through the driver once the limit has
// passed while it still runs (its execution and the fetch of its rows alike). Nothing without a limit.
class TOdbcLimit {
public:
    TOdbcLimit(SQLHSTMT AStatement, int AMilliseconds) {
        // Without a thread FWatch is not joinable, and Stop then returns false at once.
        if (AMilliseconds <= 0) return;
        FWatch = std::thread([this, AStatement, AMilliseconds] {
            std::unique_lock<std::mutex> g(FLock);
            // The predicate covers a Stop that comes before the wait has begun: FDone is already
            // true and the thread leaves without cancelling. It also guards against a spurious
            // wake-up.
            if (FChanged.wait_for(g, std::chrono::milliseconds(AMilliseconds), [this] { return FDone; })) return;
            FFired = true;
            // ODBC allows SQLCancel from another thread while the statement runs. The lock is
            // still held here, so Stop can't return before the cancel has, and the handle is not
            // freed under it.
            SQLCancel(AStatement);
        });
    }
    ~TOdbcLimit() { Stop(); }
    TOdbcLimit(const TOdbcLimit&) = delete;
    TOdbcLimit& operator=(const TOdbcLimit&) = delete;
    // The statement has ended: the limit no longer applies. True when it had cancelled it.
    bool Stop() {
        if (FWatch.joinable()) {
            {
                std::lock_guard<std::mutex> g(FLock);
                FDone = true;
            }
            FChanged.notify_all();
            FWatch.join();
        }
        // Read without the lock, as the thread has been joined by now. A second call finds nothing
        // to join and gives the same answer, so Execute and the destructor may both call Stop.
        return FFired;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FDone = false;
    bool FFired = false;
    std::thread FWatch;
};

}  // namespace

// ---- connection strings -----------------------------------------------------------------------

bool OdbcDataSourceExists(const String& AName) {
    SQLHENV env = OdbcEnvironment();
    // An empty name or a missing environment counts as not found instead of raising an error.
    if (!env || AName.isEmpty()) return false;
    SQLWCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLWCHAR description[512];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    bool found = false;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        const SQLRETURN r = SQLDataSourcesW(env, direction, name, static_cast<SQLSMALLINT>(sizeof name / sizeof name[0]),
                                            &nameLength, description,
                                            static_cast<SQLSMALLINT>(sizeof description / sizeof description[0]),
                                            &descriptionLength);
        if (!SQL_SUCCEEDED(r)) break;
        const qsizetype len = std::min<qsizetype>(nameLength, SQL_MAX_DSN_LENGTH);
        // the driver manager compares names of data sources without regard to letter case
        if (!found && QString::fromUtf16(reinterpret_cast<const char16_t*>(name), len).compare(AName, Qt::CaseInsensitive) == 0)
            found = true;  // the listing is read to its end, so that the next one starts afresh
    }
    return found;
}

// Gives the string for the driver manager, or an empty one when the connection is not for ODBC. A
// named driver decides alone: one with "postgres" in its name is turned away, any other is
// accepted. Without a driver, the source must be a data source known to the driver manager.
String OdbcConnectionStringFor(const String& AConnectionString) {
    const auto items = SplitPgConnectionString(AConnectionString);
    String driver, source;
    for (const auto& item : items) {
        const String k = item.Key.toLower();
        if (k == u"driver") driver = item.Value;
        if (k == u"dsn" || k == u"data source") source = item.Value;
    }
    if (!driver.isEmpty()) {
        if (driver.contains(QStringLiteral("postgres"), Qt::CaseInsensitive)) return {};
    } else if (source.isEmpty() || !OdbcDataSourceExists(source)) {
        return {};
    }
    QStringList parts;
    for (const auto& item : items) {
        const String k = item.Key.toLower();
        // These keys are meant for ADO and not for an ODBC driver. With the renaming below,
        // Provider=X;Data Source=Sales;User ID=app keeps two items, under the keys DSN and UID;
        // other keys pass with their own spelling.
        if (k == u"provider" || k == u"persist security info" || k == u"extended properties") continue;
        String key = item.Key;
        if (k == u"data source") key = QStringLiteral("DSN");
        else if (k == u"user id") key = QStringLiteral("UID");
        else if (k == u"password") key = QStringLiteral("PWD");
        parts << key + u'=' + ConnectionStringValue(item.Value);
    }
    return parts.join(u';');
}

// ---- the session ------------------------------------------------------------------------------

struct TOdbcSession::TImpl {
    SQLHDBC Dbc = SQL_NULL_HDBC;
    bool Connected = false;
    bool InTransaction = false;

    // The flag is cleared and autocommit switched back on before the result is checked, so the
    // session counts as outside a transaction even when this throws.
    void EndTransaction(SQLSMALLINT How) {
        const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, Dbc, How);
        InTransaction = false;
        SQLSetConnectAttr(Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        OdbcCheck(r, SQL_HANDLE_DBC, Dbc, How == SQL_COMMIT ? "COMMIT" : "ROLLBACK");
    }
};

TOdbcSession::TOdbcSession() : F(std::make_unique<TImpl>()) {}

TOdbcSession::~TOdbcSession() { Close(); }

void TOdbcSession::Open(const String& AConnectionString, int ALoginTimeout) {
    // Opening an open session drops the old connection first, and with it any transaction not yet
    // committed.
    Close();
    SQLHENV env = OdbcEnvironment();
    if (!env) throw EPgError(QStringLiteral("The ODBC driver manager is not available"));
    OdbcCheck(SQLAllocHandle(SQL_HANDLE_DBC, env, &F->Dbc), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    // a driver that does not know the attribute connects as it would
    if (ALoginTimeout > 0)
        SQLSetConnectAttr(F->Dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(ALoginTimeout)), 0);
    std::u16string text = TOdbcoWide(AConnectionString);
    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    // SQL_DRIVER_NOPROMPT makes an incomplete string fail instead of bringing up a dialog. The
    // completed string that comes back in out is not used.
    const SQLRETURN r = SQLDriverConnectW(F->Dbc, nullptr, reinterpret_cast<SQLWCHAR*>(text.data()),
                                          static_cast<SQLSMALLINT>(text.size()), out,
                                          static_cast<SQLSMALLINT>(sizeof out / sizeof out[0]), &outLength,
                                          SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(r)) {
        try {
            OdbcRaiseDiag(SQL_HANDLE_DBC, F->Dbc, "SQLDriverConnect");
        } catch (...) {
            // The handle is freed only after OdbcRaiseDiag has read the message from it. Setting
            // it to null keeps a later Close from freeing it again.
            SQLFreeHandle(SQL_HANDLE_DBC, F->Dbc);
            F->Dbc = SQL_NULL_HDBC;
            throw;
        }
    }
    F->Connected = true;
}

void TOdbcSession::Close() {
    if (!F->Dbc) return;
    if (F->Connected) {
        // A driver refuses to disconnect while a transaction is open, so it is rolled back first.
        // Return codes are not checked in Close, which also runs from the destructor, where an
        // exception would end the program.
        if (F->InTransaction) SQLEndTran(SQL_HANDLE_DBC, F->Dbc, SQL_ROLLBACK);
        SQLDisconnect(F->Dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, F->Dbc);
    F->Dbc = SQL_NULL_HDBC;
    F->Connected = false;
    F->InTransaction = false;
}

bool TOdbcSession::Connected() const { return F->Connected; }

TOdbcResult TOdbcSession::Execute(const String& ASql, const std::vector<TPgParam>& AParams, int ATimeout) {
    if (!F->Connected) throw EPgError(QStringLiteral("Connection is not open"));
    // the server's own transaction statements are the driver manager's calls here
    const String word = ASql.trimmed().toLower();
    // The whole text is compared after trimming and lower-casing. Going through the session's own
    // methods keeps InTransaction and autocommit in step, which sending the text to the driver
    // would not.
    if (word == u"begin" || word == u"start transaction") {
        BeginTransaction();
        return {};
    }
    if (word == u"commit") {
        Commit();
        return {};
    }
    if (word == u"rollback") {
        Rollback();
        return {};
    }
    TOdbcStatement st(F->Dbc);
    const auto [sql, order] = OdbcMarkers(ASql);
    // Sized once and never grown, because the driver keeps pointers into the elements until
    // execution.
    std::vector<TOdbcBound> bound(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const int n = order[i];
        if (n < 1 || static_cast<size_t>(n) > AParams.size())
            throw EPgError(QStringLiteral("There is no parameter $%1").arg(n), QStringLiteral("07001"));
        // Marker i + 1 takes the value its $n named: with the order 2, 1 the first marker gets
        // AParams[1] and the second AParams[0].
        OdbcBindParameter(st.H, static_cast<SQLUSMALLINT>(i + 1), AParams[static_cast<size_t>(n - 1)], bound[i]);
    }
    std::u16string text = TOdbcoWide(sql);
    if (ATimeout > 0) {
        // the driver's own limit where it keeps one (whole seconds), the cancel below in any case
        const SQLULEN seconds = static_cast<SQLULEN>((ATimeout + 999) / 1000);
        SQLSetStmtAttr(st.H, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
    }
    // Declared after st and so destroyed before it: the watching thread is joined while the
    // statement handle still exists.
    TOdbcLimit limit(st.H, ATimeout);
    try {
        const SQLRETURN r = SQLExecDirectW(st.H, reinterpret_cast<SQLWCHAR*>(text.data()), static_cast<SQLINTEGER>(text.size()));
        OdbcCheck(r, SQL_HANDLE_STMT, st.H, "SQLExecDirect");
        TOdbcResult result;
        // SQL_NO_DATA comes from an update or delete that matched no row; there is nothing to
        // collect and the empty result stands.
        if (r != SQL_NO_DATA) result = OdbcCollect(st.H);
        // Rows read when the limit's cancel came may be cut short by it (a cancel between two
        // fetches closes the cursor); a write the driver carried out stands.
        if (limit.Stop() && !result.Columns.empty())
            throw EPgError(QStringLiteral("Operation canceled"), QStringLiteral("HY008"));
        return result;
    } catch (const EPgError& e) {
        // cancelled at the limit, or ended by the driver's own: told as a timeout
        if (limit.Stop() || e.SqlState() == u"HYT00")
            throw EPgError(e.Message(), QStringLiteral("HYT00"));
        throw;
    }
}

void TOdbcSession::BeginTransaction() {
    if (F->InTransaction) throw EPgError(QStringLiteral("A transaction is already in progress"), QStringLiteral("25001"));
    // ODBC has no call to begin a transaction: with autocommit off, the next statement opens one.
    // The flag is set only after the switch has succeeded.
    OdbcCheck(SQLSetConnectAttr(F->Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, F->Dbc, "SQLSetConnectAttr");
    F->InTransaction = true;
}

void TOdbcSession::Commit() {
    if (!F->InTransaction) throw EPgError(QStringLiteral("No transaction is active"), QStringLiteral("25P01"));
    F->EndTransaction(SQL_COMMIT);
}

void TOdbcSession::Rollback() {
    if (!F->InTransaction) throw EPgError(QStringLiteral("No transaction is active"), QStringLiteral("25P01"));
    F->EndTransaction(SQL_ROLLBACK);
}

bool TOdbcSession::InTransaction() const { return F->InTransaction; }

QStringList TOdbcSession::TableNames(bool AWithViews) {
    if (!F->Connected) throw EPgError(QStringLiteral("Connection is not open"));
    TOdbcStatement st(F->Dbc);
    std::u16string types = TOdbcoWide(AWithViews ? QStringLiteral("TABLE,VIEW") : QStringLiteral("TABLE"));
    OdbcCheck(SQLTablesW(st.H, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(types.data()),
                     static_cast<SQLSMALLINT>(types.size())),
          SQL_HANDLE_STMT, st.H, "SQLTables");
    // Column 3 of the SQLTables result is the table name; a NULL there is skipped. The names are
    // given without their schema, so equal names in two schemas appear twice.
    QStringList names;
    while (SQL_SUCCEEDED(SQLFetch(st.H)))
        if (const auto name = OdbcReadValue(st.H, 3, PgType::Text)) names << QString::fromUtf8(*name);
    names.sort(Qt::CaseInsensitive);
    return names;
}

QStringList TOdbcSession::FieldNames(const String& ATableName) {
    if (!F->Connected) throw EPgError(QStringLiteral("Connection is not open"));
    TOdbcStatement st(F->Dbc);
    std::u16string table = TOdbcoWide(ATableName);
    OdbcCheck(SQLColumnsW(st.H, nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(table.data()),
                      static_cast<SQLSMALLINT>(table.size()), nullptr, 0),
          SQL_HANDLE_STMT, st.H, "SQLColumns");
    // Column 4 of the SQLColumns result is the column name. The list is left unsorted, unlike that
    // of TableNames, to keep the order in which the driver gives the columns.
    QStringList names;
    while (SQL_SUCCEEDED(SQLFetch(st.H)))
        if (const auto name = OdbcReadValue(st.H, 4, PgType::Text)) names << QString::fromUtf8(*name);
    return names;
}

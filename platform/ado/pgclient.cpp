#include "platform/ado/pgclient.h"

#include "platform/ado/odbcclient.h"
#include "platform/ado/pgsqltext.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/apphooks.h"
#include "platform/rtl/formatsettings.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

// ---- errors ------------------------------------------------------------------------------------

EPgError::EPgError(const String& AMessage, const String& ASqlState, const String& ADetail, const String& AHint)
    : EDatabaseError(AMessage), FSqlState(ASqlState), FDetail(ADetail), FHint(AHint) {}

namespace {

String FromUtf8(const char* s) { return s ? QString::fromUtf8(s) : String(); }

// libpq's message of the connection, without the "ERROR:  " prefix and the trailing line break.
String ConnectionMessage(PGconn* conn) {
    String m = FromUtf8(conn ? PQerrorMessage(conn) : "out of memory").trimmed();
    if (m.startsWith(QStringLiteral("ERROR:"))) m = m.mid(6).trimmed();
    return m;
}

// The error of a failed statement (res may be null); res is cleared.
EPgError ResultError(PGconn* conn, PGresult* res) {
    String message = res ? FromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) : String();
    if (message.isEmpty()) message = ConnectionMessage(conn);
    const String state = res ? FromUtf8(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : String();
    const String detail = res ? FromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL)) : String();
    const String hint = res ? FromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_HINT)) : String();
    if (res) PQclear(res);
    return EPgError(message, state, detail, hint);
}

// A result's columns.
std::vector<TPgColumn> ColumnsOf(const PGresult* res) {
    std::vector<TPgColumn> columns(static_cast<size_t>(PQnfields(res)));
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        TPgColumn& col = columns[static_cast<size_t>(c)];
        col.Name = FromUtf8(PQfname(res, c));
        col.Type = PQftype(res, c);
        col.TypMod = PQfmod(res, c);
        col.Table = PQftable(res, c);
        col.TableColumn = PQftablecol(res, c);
    }
    return columns;
}

// The texts the user reads when an action was not done for a reason of the connection.
const char16_t* const SConnectionLost = u"Связь с сервером базы данных потеряна, действие не выполнено.";
const char16_t* const SStatementCancelled = u"Запрос отменён, действие не выполнено.";
const char16_t* const SStatementTimedOut = u"Сервер не выполнил запрос за %1 с, действие не выполнено.";
const char16_t* const SServerNotAnswering = u"Сервер базы данных не отвечает (нет ответа %1 с).";
// A statement that commits on the server (a COMMIT, a write outside a transaction) given up or lost
// in flight: the server may have carried it out, or may still do so.
const char16_t* const SOutcomeUnknown =
    u"Связь с сервером прервалась, когда действие подтверждалось: неизвестно, выполнено ли оно.";

// The lines after the first of a message (the reason below the user's line).
String ReasonOf(const String& AMessage) {
    const qsizetype nl = AMessage.indexOf(u'\n');
    return nl < 0 ? String() : AMessage.mid(nl + 1);
}

// Whether a statement sent outside a transaction changes data once the server runs it: anything
// but a plain read, a transaction's own statements and the session's settings.
bool WritesOnItsOwn(const QByteArray& ASql) {
    QByteArray word = ASql.trimmed().left(12).toLower();
    for (qsizetype i = 0; i < word.size(); ++i)
        if (!(word[i] >= 'a' && word[i] <= 'z')) {
            word.truncate(i);
            break;
        }
    for (const char* harmless : {"select", "show", "values", "table", "explain", "begin", "start", "set", "reset",
                                 "rollback", "savepoint", "release", "fetch", "close", "discard", "listen", "unlisten"})
        if (word == harmless) return false;
    return true;
}

String WithReason(const String& AFirstLine, const String& AReason) {
    return AReason.isEmpty() ? AFirstLine : AFirstLine + u'\n' + AReason;
}
String WithReason(const char16_t* AFirstLine, const String& AReason) {
    return WithReason(QString::fromUtf16(AFirstLine), AReason);
}

String Seconds(int AMilliseconds) { return QString::number((AMilliseconds + 999) / 1000); }

// The statement the UI thread waits for: a cancel request from anywhere reaches it.
std::atomic<int> gWaiting{0};
std::atomic<bool> gCancelRequested{false};
std::atomic<int> gCancellableWorks{0};

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// One wait for the server: after the delay the application shows the wait cursor and keeps its
// windows painted while the socket is watched in short steps; the user's Escape, or a cancel
// asked from elsewhere, is reported once.
class TServerWait {
public:
    TServerWait() : FStart(TClock::now()) {
        ++gWaiting;
        // a cancel asked before this wait belongs to an earlier one, unless a work runs that it was
        // asked for
        if (gCancellableWorks.load() == 0) gCancelRequested = false;
    }
    ~TServerWait() {
        if (FShown && LongWaitEnd) LongWaitEnd();
        --gWaiting;
    }
    TServerWait(const TServerWait&) = delete;
    TServerWait& operator=(const TServerWait&) = delete;

    // Waits up to one step for the socket; returns its events.
    short Poll(int ASocket, short AEvents) {
        pollfd p{ASocket, AEvents, 0};
        if (ASocket < 0 || ::poll(&p, 1, FShown ? 20 : 50) <= 0) return 0;
        return p.revents;
    }
    // After each step: true once the user (or PgCancelRunningStatement) asked to cancel.
    bool CancelAsked() {
        if (!FShown && TClock::now() - FStart >= milliseconds(PgWaitLimits().WaitCursorDelay)) {
            FShown = true;
            if (LongWaitBegin) LongWaitBegin();
        }
        const bool escape = FShown && LongWaitPoll && LongWaitPoll();
        return gCancelRequested.exchange(false) || escape;
    }
    TClock::time_point Start() const { return FStart; }
    int Elapsed() const {
        return static_cast<int>(std::chrono::duration_cast<milliseconds>(TClock::now() - FStart).count());
    }

private:
    TClock::time_point FStart;
    bool FShown = false;
};

const char16_t* const SConnectCancelled = u"Подключение к серверу базы данных отменено.";


const TFormatSettings& DotSettings() {
    static const TFormatSettings fs = [] {
        TFormatSettings f;
        f.DecimalSeparator = u'.';
        f.ThousandSeparator = u',';
        return f;
    }();
    return fs;
}

// Work on the server that the UI thread does not wait for: a cancel request and the end of a
// session given up on. Each runs off the UI thread for a bounded time.
std::atomic<int> gEndingSessions{0};

// A cancel request reaches the server through its postmaster, and libpq's request waits for the
// postmaster's answer without a time limit: a stopped postmaster would hold the caller. The request
// goes out from a child process (the library's cancel is safe there, as in a signal handler), which
// a thread of ours reaps, or ends once ASeconds have passed.
// AInFlight counts the session's requests not yet delivered: the child has ended once the
// postmaster has passed the request on to the session.
void SendCancelRequest(PGcancel* ACancel, int ASeconds, std::shared_ptr<std::atomic<int>> AInFlight) {
    ++*AInFlight;
    const pid_t child = ::fork();
    if (child < 0) {
        --*AInFlight;
        return;
    }
    if (child == 0) {
        ::close_range(3, ~0U, 0);  // the parent's sessions and windows are none of the child's business
        char buffer[256];
        ::_exit(PQcancel(ACancel, buffer, sizeof buffer) ? 0 : 1);
    }
    ++gEndingSessions;
    std::thread([child, ASeconds, inFlight = std::move(AInFlight)] {
        const TClock::time_point deadline = TClock::now() + std::chrono::seconds(ASeconds);
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            if (TClock::now() >= deadline) {
                ::kill(child, SIGKILL);
                ::waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
        --*inFlight;
        --gEndingSessions;
    }).detach();
}

using TConnectParams = std::vector<std::pair<QByteArray, QByteArray>>;

// The keyword and value arrays libpq's connect calls take, over params that outlive them.
struct TConnectArrays {
    std::vector<const char*> Keys, Values;
    explicit TConnectArrays(const TConnectParams& Params) {
        for (const auto& [k, v] : Params) {
            Keys.push_back(k.constData());
            Values.push_back(v.constData());
        }
        Keys.push_back(nullptr);
        Values.push_back(nullptr);
    }
};

// Ends a session the client gave up on: a new session asks the server to end the old one, so that
// a stopped server, once it resumes, ends it before it reads on (it would otherwise run what it
// was sent, however long after). Tried on a thread of its own until the server lets it in or
// ASeconds have passed.
void EndSessionLater(TConnectParams AParams, int APid, int ASeconds) {
    ++gEndingSessions;
    std::thread([params = std::move(AParams), pid = QByteArray::number(APid), ASeconds] {
        const TClock::time_point deadline = TClock::now() + std::chrono::seconds(ASeconds);
        const TConnectArrays arrays(params);
        for (;;) {
            PGconn* conn = PQconnectdbParams(arrays.Keys.data(), arrays.Values.data(), 0);
            const bool in = conn && PQstatus(conn) == CONNECTION_OK;
            if (in) {
                // nothing of this session reaches the terminal (the server warns of a process that
                // has already gone): only a session still there is ended
                PQsetNoticeProcessor(conn, [](void*, const char*) {}, nullptr);
                const char* args[] = {pid.constData()};
                PQclear(PQexecParams(conn,
                                     "select pg_catalog.pg_terminate_backend(pid, 0) from pg_catalog.pg_stat_activity "
                                     "where pid = $1::int",
                                     1, nullptr, args, nullptr, nullptr, 0));
            }
            PQfinish(conn);
            if (in || TClock::now() >= deadline) break;
            std::this_thread::sleep_for(milliseconds(200));
        }
        --gEndingSessions;
    }).detach();
}

// ---- date and time text ------------------------------------------------------------------------

TDateTime Combine(TDateTime ADate, int AMSecs) {
    TTimeStamp ts = DateTimeToTimeStamp(ADate);
    ts.Time = AMSecs;
    return TimeStampToDateTime(ts);
}

// "HH:MM[:SS[.ffffff]]" with an optional zone suffix ("+03", "-05:30", " MSK") that is dropped.
bool ParseTimeText(QStringView s, int& AMSecs) {
    int h = 0, m = 0, sec = 0;
    double frac = 0;
    qsizetype i = 0;
    auto number = [&](int& v, int maxDigits) {
        const qsizetype start = i;
        v = 0;
        while (i < s.size() && s[i].isDigit() && i - start < maxDigits) v = v * 10 + s[i++].digitValue();
        return i > start;
    };
    if (!number(h, 2) || i >= s.size() || s[i] != u':') return false;
    ++i;
    if (!number(m, 2)) return false;
    if (i < s.size() && s[i] == u':') {
        ++i;
        if (!number(sec, 2)) return false;
        if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
            ++i;
            double scale = 0.1;
            while (i < s.size() && s[i].isDigit()) {
                frac += s[i++].digitValue() * scale;
                scale /= 10;
            }
        }
    }
    // rest: a zone or nothing
    if (i < s.size() && !(s[i] == u'+' || s[i] == u'-' || s[i].isSpace())) return false;
    if (h > 24 || m > 59 || sec > 60) return false;
    Int64 ms = ((static_cast<Int64>(h) * 60 + m) * 60 + sec) * 1000 + std::llround(frac * 1000);
    if (ms >= MSecsPerDay) ms = MSecsPerDay - 1;  // 24:00:00 and rounding at the day's end
    AMSecs = static_cast<int>(ms);
    return true;
}

int MonthByName(QStringView s) {
    static const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    for (int i = 0; i < 12; ++i)
        if (s.left(3).compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) return i + 1;
    return 0;
}

int ExpandYear(int y, qsizetype digits) {
    if (digits > 2) return y;
    const int window = FormatSettings.TwoDigitYearCenturyWindow;
    const int thisYear = QDate::currentDate().year();
    int century = (thisYear - window) / 100 * 100;
    int full = century + y;
    if (window > 0 && full < thisYear - window) full += 100;
    return full;
}

}  // namespace

String PgDateText(TDateTime AValue) {
    Word y, m, d;
    DecodeDate(AValue, y, m, d);
    return QStringLiteral("%1-%2-%3").arg(y, 4, 10, QChar(u'0')).arg(m, 2, 10, QChar(u'0')).arg(d, 2, 10, QChar(u'0'));
}

String PgTimeText(TDateTime AValue) {
    Word h, n, s, ms;
    DecodeTime(AValue, h, n, s, ms);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(h, 2, 10, QChar(u'0'))
        .arg(n, 2, 10, QChar(u'0'))
        .arg(s, 2, 10, QChar(u'0'))
        .arg(ms, 3, 10, QChar(u'0'));
}

String PgTimestampText(TDateTime AValue) { return PgDateText(AValue) + u' ' + PgTimeText(AValue); }

bool TryPgUserTextToDateTime(const String& AText, TDateTime& AValue) {
    const String t = AText.trimmed();
    if (t.isEmpty()) return false;
    // date part: three numbers separated by ".", "/" or "-"
    qsizetype i = 0;
    int parts[3] = {0, 0, 0};
    qsizetype digits[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (i >= t.size() || !(t[i] == u'.' || t[i] == u'/' || t[i] == u'-')) return false;
            ++i;
        }
        const qsizetype start = i;
        while (i < t.size() && t[i].isDigit() && i - start < 4) parts[k] = parts[k] * 10 + t[i++].digitValue();
        digits[k] = i - start;
        if (digits[k] == 0) return false;
    }
    int y, m, d;
    if (digits[0] == 4) {  // ISO order
        y = parts[0];
        m = parts[1];
        d = parts[2];
    } else {
        d = parts[0];
        m = parts[1];
        y = ExpandYear(parts[2], digits[2]);
    }
    TDateTime date;
    if (!TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date)) return false;
    while (i < t.size() && (t[i].isSpace() || t[i] == u'T')) ++i;
    if (i >= t.size()) {
        AValue = date;
        return true;
    }
    int ms = 0;
    const QStringView rest = QStringView(t).mid(i);
    if (!ParseTimeText(rest, ms)) return false;
    AValue = Combine(date, ms);
    return true;
}

bool TryPgTextToDateTime(const QByteArray& AText, TPgOid AType, const String& ADateStyle, TDateTime& AValue) {
    const String t = QString::fromLatin1(AText).trimmed();
    if (t.isEmpty() || t.endsWith(QStringLiteral(" BC")) || t.contains(QStringLiteral("infinity"))) return false;
    if (AType == PgType::Time || AType == PgType::TimeTz) {
        int ms;
        if (!ParseTimeText(t, ms)) return false;
        AValue = ms / static_cast<double>(MSecsPerDay);
        return true;
    }
    const bool dmy = ADateStyle.contains(QStringLiteral("DMY"), Qt::CaseInsensitive) ||
                     ADateStyle.contains(QStringLiteral("German"), Qt::CaseInsensitive);
    const QStringList tokens = t.split(u' ', Qt::SkipEmptyParts);
    int y = 0, m = 0, d = 0;
    QStringView timeText;
    if (!tokens.isEmpty() && tokens[0].size() >= 3 && tokens[0][0].isLetter()) {
        // Postgres style: "Tue Mar 05 14:30:00 2024 MSK" or, DMY, "Tue 05 Mar 14:30:00 2024"
        if (tokens.size() < 5) return false;
        const int monthFirst = MonthByName(tokens[1]);
        if (monthFirst) {
            m = monthFirst;
            d = tokens[2].toInt();
        } else {
            d = tokens[1].toInt();
            m = MonthByName(tokens[2]);
        }
        timeText = tokens[3];
        y = tokens[4].toInt();
    } else {
        // ISO "2024-03-05", SQL "03/05/2024", German "05.03.2024", Postgres date "03-05-2024"
        const String datePart = tokens.value(0);
        QStringList p = datePart.split(u'-');
        if (p.size() != 3) p = datePart.split(u'/');
        if (p.size() != 3) p = datePart.split(u'.');
        if (p.size() != 3) return false;
        if (p[0].size() == 4) {
            y = p[0].toInt();
            m = p[1].toInt();
            d = p[2].toInt();
        } else if (dmy) {
            d = p[0].toInt();
            m = p[1].toInt();
            y = p[2].toInt();
        } else {
            m = p[0].toInt();
            d = p[1].toInt();
            y = p[2].toInt();
        }
        if (tokens.size() > 1) timeText = tokens[1];
    }
    TDateTime date;
    if (!TryEncodeDate(static_cast<Word>(y), static_cast<Word>(m), static_cast<Word>(d), date)) return false;
    if (timeText.isEmpty()) {
        AValue = date;
        return true;
    }
    int ms;
    if (!ParseTimeText(timeText, ms)) return false;
    AValue = Combine(date, ms);
    return true;
}

// ---- parameters --------------------------------------------------------------------------------

namespace {

TPgValueKind KindOfVariant(const Variant& V) {
    if (VarIsArray(V)) return TPgValueKind::Bytes;
    switch (VarType(V) & varTypeMask) {
        case varSmallint:
        case varShortInt:
        case varByte:
        case varWord:
        case varInteger:
            return TPgValueKind::Integer;
        case varLongWord:
        case varInt64:
        case varUInt64:
            return TPgValueKind::LargeInt;
        case varSingle:
        case varDouble:
            return TPgValueKind::Float;
        case varCurrency:
        case varFMTBcd:
            return TPgValueKind::Numeric;
        case varBoolean:
            return TPgValueKind::Boolean;
        case varDate:
        case varSQLTimeStamp:
        case varSQLTimeStampOffset:
            return TPgValueKind::DateTime;
        default:
            break;
    }
    return TPgValueKind::Text;
}

TPgOid OidOfKind(TPgValueKind k) {
    switch (k) {
        case TPgValueKind::SmallInt: return PgType::Int2;
        case TPgValueKind::Integer: return PgType::Int4;
        case TPgValueKind::LargeInt: return PgType::Int8;
        case TPgValueKind::Float: return PgType::Float8;
        case TPgValueKind::Numeric: return PgType::Numeric;
        case TPgValueKind::Boolean: return PgType::Bool;
        case TPgValueKind::Date: return PgType::Date;
        case TPgValueKind::Time: return PgType::Time;
        case TPgValueKind::DateTime: return PgType::Timestamp;
        case TPgValueKind::Bytes: return PgType::Bytea;
        case TPgValueKind::Auto:
        case TPgValueKind::Text: return PgType::Unknown;
    }
    return PgType::Unknown;
}

[[noreturn]] void RaiseConvert(const String& fmt, const String& text) {
    throw EConvertError(fmt, {text});
}

TDateTime DateTimeOf(const Variant& V, TPgValueKind k) {
    if (VarIsStr(V)) {
        const String s = V.AsString();
        TDateTime dt;
        if (k == TPgValueKind::Time) {
            int ms;
            if (ParseTimeText(s.trimmed(), ms)) return ms / static_cast<double>(MSecsPerDay);
            if (TryPgUserTextToDateTime(s, dt)) return dt;
            RaiseConvert(QStringLiteral("'%s' is not a valid time"), s);
        }
        if (TryPgUserTextToDateTime(s, dt)) return dt;
        RaiseConvert(k == TPgValueKind::Date ? QStringLiteral("'%s' is not a valid date")
                                             : QStringLiteral("'%s' is not a valid date and time"),
                     s);
    }
    return V.AsDateTime();
}

String NumericText(const Variant& V) {
    switch (VarType(V) & varTypeMask) {
        case varFMTBcd:
            return BcdToStr(V.AsBcd(), DotSettings());
        case varCurrency:
            return BcdToStr(CurrToBCD(V.AsCurrency()), DotSettings());
        case varSingle:
        case varDouble: {
            const double d = V.AsDouble();
            if (std::isnan(d)) return QStringLiteral("NaN");
            if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
            return QString::number(d, 'g', QLocale::FloatingPointShortest);
        }
        default:
            break;
    }
    if (VarIsOrdinal(V)) return QString::number(V.AsInt64());
    // a text: either separator, spaces ignored
    String s = V.AsString().trimmed();
    s.remove(u' ');
    s.remove(QChar(0x00A0));
    s.replace(u',', u'.');
    TBcd bcd;
    if (!TryStrToBcd(s, bcd, DotSettings())) RaiseConvert(QStringLiteral("'%s' is not a valid number"), V.AsString());
    return BcdToStr(bcd, DotSettings());
}

String FloatText(const Variant& V) {
    double d;
    if (VarIsStr(V)) {
        String s = V.AsString().trimmed();
        s.replace(u',', u'.');
        bool ok = false;
        d = s.toDouble(&ok);
        if (!ok) RaiseConvert(QStringLiteral("'%s' is not a valid floating point value"), V.AsString());
    } else {
        d = V.AsDouble();
    }
    if (std::isnan(d)) return QStringLiteral("NaN");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

String IntegerText(const Variant& V) {
    if (VarIsStr(V)) {
        const String s = V.AsString().trimmed();
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        if (!ok) RaiseConvert(QStringLiteral("'%s' is not a valid integer value"), V.AsString());
        return QString::number(v);
    }
    if (VarType(V) == varUInt64) return QString::number(V.AsUInt64());
    return QString::number(V.AsInt64());
}

}  // namespace

TPgParam TPgParam::FromVariant(const Variant& AValue, TPgValueKind AKind) {
    TPgParam p;
    TPgValueKind k = AKind;
    if (k == TPgValueKind::Auto) k = VarIsNull(AValue) || VarIsEmpty(AValue) ? TPgValueKind::Text : KindOfVariant(AValue);
    p.Type = OidOfKind(k);
    if (VarIsNull(AValue) || VarIsEmpty(AValue)) return p;
    p.IsNull = false;
    String text;
    switch (k) {
        case TPgValueKind::Auto:
        case TPgValueKind::Text:
            text = AValue.AsString();
            // the server's text stops at a NUL, and half of a surrogate pair has no UTF-8 form: such
            // a text would be stored other than it is
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar c = text.at(i);
                if (c.isNull()) throw EConvertError(QStringLiteral("A text value cannot hold the character NUL"));
                const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
                if (pair) ++i;
                else if (c.isSurrogate())
                    throw EConvertError(QStringLiteral("A text value holds half of a UTF-16 surrogate pair"));
            }
            break;
        case TPgValueKind::SmallInt:
        case TPgValueKind::Integer:
        case TPgValueKind::LargeInt:
            text = IntegerText(AValue);
            break;
        case TPgValueKind::Float:
            text = FloatText(AValue);
            break;
        case TPgValueKind::Numeric:
            text = NumericText(AValue);
            break;
        case TPgValueKind::Boolean:
            text = AValue.AsBoolean() ? QStringLiteral("t") : QStringLiteral("f");
            break;
        case TPgValueKind::Date:
            text = PgDateText(DateTimeOf(AValue, k));
            break;
        case TPgValueKind::Time:
            text = PgTimeText(DateTimeOf(AValue, k));
            break;
        case TPgValueKind::DateTime:
            text = PgTimestampText(DateTimeOf(AValue, k));
            break;
        case TPgValueKind::Bytes:
            p.Binary = true;
            p.Data = VarIsArray(AValue) ? VarByteArrayToBytes(AValue) : AValue.AsString().toUtf8();
            return p;
    }
    p.Data = text.toUtf8();
    return p;
}

// ---- results -----------------------------------------------------------------------------------

void TPgResult::Deleter::operator()(pg_result* r) const { PQclear(r); }

TPgResult::TPgResult() = default;
TPgResult::TPgResult(TPgResult&&) noexcept = default;
TPgResult& TPgResult::operator=(TPgResult&&) noexcept = default;
TPgResult::~TPgResult() = default;

int TPgResult::RowCount() const { return FResult ? PQntuples(FResult.get()) : 0; }

int TPgResult::ColumnIndex(const String& AName) const {
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Name.compare(AName, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

bool TPgResult::IsNull(int ARow, int ACol) const { return PQgetisnull(FResult.get(), ARow, ACol) != 0; }

QByteArray TPgResult::Text(int ARow, int ACol) const {
    if (IsNull(ARow, ACol)) return {};
    return QByteArray(PQgetvalue(FResult.get(), ARow, ACol), PQgetlength(FResult.get(), ARow, ACol));
}

const char* TPgResult::RawText(int ARow, int ACol, int& ALength) const {
    if (IsNull(ARow, ACol)) {
        ALength = 0;
        return nullptr;
    }
    ALength = PQgetlength(FResult.get(), ARow, ACol);
    return PQgetvalue(FResult.get(), ARow, ACol);
}

Variant TPgResult::Value(int ARow, int ACol) const {
    if (ARow < 0 || ARow >= RowCount() || ACol < 0 || ACol >= ColumnCount())
        throw EPgError(QStringLiteral("Row %1, column %2 is out of range").arg(ARow).arg(ACol));
    if (IsNull(ARow, ACol)) return Variant::Null();
    const QByteArray t = Text(ARow, ACol);
    const TPgOid type = FColumns[static_cast<size_t>(ACol)].Type;
    switch (type) {
        case PgType::Int2:
            return Variant(static_cast<short>(t.toShort()));
        case PgType::Int4:
            return Variant(t.toInt());
        case PgType::Int8:
            return Variant(static_cast<long long>(t.toLongLong()));
        case PgType::Oid:
            return Variant(static_cast<long long>(t.toULongLong()));
        case PgType::Float4:
        case PgType::Float8: {
            if (t == "NaN") return Variant(std::numeric_limits<double>::quiet_NaN());
            if (t == "Infinity") return Variant(std::numeric_limits<double>::infinity());
            if (t == "-Infinity") return Variant(-std::numeric_limits<double>::infinity());
            return Variant(t.toDouble());
        }
        case PgType::Numeric: {
            TBcd bcd;
            if (TryStrToBcd(QString::fromLatin1(t), bcd, DotSettings())) return VarFMTBcdCreate(bcd);
            return Variant(QString::fromLatin1(t));  // NaN
        }
        case PgType::Bool:
            return Variant(t == "t");
        case PgType::Date:
        case PgType::Time:
        case PgType::TimeTz:
        case PgType::Timestamp:
        case PgType::TimestampTz: {
            TDateTime dt;
            if (TryPgTextToDateTime(t, type, FDateStyle, dt)) return VarFromDateTime(dt);
            return Variant(QString::fromLatin1(t));
        }
        case PgType::Bytea: {
            size_t len = 0;
            unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(t.constData()), &len);
            if (!raw) throw EPgError(QStringLiteral("Out of memory"));
            const QByteArray bytes(reinterpret_cast<const char*>(raw), static_cast<qsizetype>(len));
            PQfreemem(raw);
            return VarByteArrayOf(bytes);
        }
        default:
            return Variant(QString::fromUtf8(t));
    }
}

// ---- connection --------------------------------------------------------------------------------

TPgWaitLimits& PgWaitLimits() {
    static TPgWaitLimits limits;
    return limits;
}

void PgCancelRunningStatement() {
    if (gWaiting.load() > 0 || gCancellableWorks.load() > 0) gCancelRequested = true;
}

TPgCancellableWork::TPgCancellableWork() {
    if (gCancellableWorks.fetch_add(1) == 0) gCancelRequested = false;
}

TPgCancellableWork::~TPgCancellableWork() {
    if (gCancellableWorks.fetch_sub(1) == 1) gCancelRequested = false;
}

bool PgStatementRunning() { return gWaiting.load() > 0; }

bool PgEndingAbandonedSessions() { return gEndingSessions.load() > 0; }

struct TPgConnection::TCancelHandle {
    std::mutex Lock;
    PGcancel* Cancel = nullptr;
    // the session's cancel requests still on their way (a new count for every session)
    std::shared_ptr<std::atomic<int>> InFlight;
};

TPgConnection::TPgConnection() : FCancel(std::make_unique<TCancelHandle>()) {}

TPgConnection::~TPgConnection() { Close(); }

void TPgConnection::Open(const String& AConnectionString) {
    Close();
    FConnectionString = AConnectionString;
    const String odbc = OdbcConnectionStringFor(AConnectionString);
    if (!odbc.isEmpty()) {
        auto session = std::make_unique<TOdbcSession>();
        session->Open(odbc, FConnectTimeout > 0 ? FConnectTimeout : PgWaitLimits().ConnectTimeout);
        FOdbc = std::move(session);
    } else {
        Connect();
    }
    FOpened = true;
}

namespace {

// A result of the ODBC provider in the form the server gives one.
pg_result* OdbcResultAsPg(const TOdbcResult& AResult) {
    PGresult* res = PQmakeEmptyPGresult(nullptr, AResult.Columns.empty() ? PGRES_COMMAND_OK : PGRES_TUPLES_OK);
    if (!res) throw EPgError(QStringLiteral("Out of memory"));
    if (AResult.Columns.empty()) return res;
    std::vector<QByteArray> names;
    std::vector<PGresAttDesc> attrs(AResult.Columns.size());
    names.reserve(AResult.Columns.size());
    for (size_t c = 0; c < AResult.Columns.size(); ++c) {
        names.push_back(AResult.Columns[c].Name.toUtf8());
        PGresAttDesc& a = attrs[c];
        a.name = names.back().data();
        a.tableid = 0;
        a.columnid = 0;
        a.format = 0;
        a.typid = AResult.Columns[c].Type;
        a.typlen = -1;
        a.atttypmod = AResult.Columns[c].TypMod;
    }
    if (!PQsetResultAttrs(res, static_cast<int>(attrs.size()), attrs.data())) {
        PQclear(res);
        throw EPgError(QStringLiteral("Out of memory"));
    }
    for (size_t r = 0; r < AResult.Rows.size(); ++r) {
        const auto& row = AResult.Rows[r];
        for (size_t c = 0; c < row.size(); ++c) {
            QByteArray value = row[c] ? *row[c] : QByteArray();
            if (!PQsetvalue(res, static_cast<int>(r), static_cast<int>(c), row[c] ? value.data() : nullptr,
                            row[c] ? static_cast<int>(value.size()) : -1)) {
                PQclear(res);
                throw EPgError(QStringLiteral("Out of memory"));
            }
        }
    }
    return res;
}

}  // namespace

namespace {

// The keywords that the environment or the service file (PGSERVICE) already give a value.
QStringList KeywordsGivenOutside() {
    QStringList given;
    if (PQconninfoOption* defaults = PQconndefaults()) {
        for (PQconninfoOption* o = defaults; o->keyword; ++o)
            if (o->val && *o->val) given << QString::fromLatin1(o->keyword);
        PQconninfoFree(defaults);
    }
    return given;
}

}  // namespace

std::vector<std::pair<QByteArray, QByteArray>> TPgConnection::ConnectParams() const {
    auto params = PgConnectionParams(FConnectionString);
    const TPgWaitLimits& limits = PgWaitLimits();
    const QStringList outside = KeywordsGivenOutside();
    auto add = [&](const char* AKey, int AValue) {
        const String key = QString::fromLatin1(AKey);
        if (outside.contains(key)) return;
        for (const auto& kv : params)
            if (kv.first == key) return;
        params.emplace_back(key, QString::number(AValue));
    };
    add("connect_timeout", FConnectTimeout > 0 ? FConnectTimeout : limits.ConnectTimeout);
    add("keepalives", 1);
    add("keepalives_idle", limits.KeepalivesIdle);
    add("keepalives_interval", limits.KeepalivesInterval);
    add("keepalives_count", limits.KeepalivesCount);
    TConnectParams result;
    result.reserve(params.size());
    for (const auto& [k, v] : params) result.emplace_back(k.toUtf8(), v.toUtf8());
    return result;
}

void TPgConnection::Connect() {
    // Windows keep painting while the server is reached: no statement may come in meanwhile.
    FBusy = true;
    struct TNotBusy {
        bool& Busy;
        ~TNotBusy() { Busy = false; }
    } notBusy{FBusy};
    const TConnectParams params = ConnectParams();
    const TConnectArrays arrays(params);
    // The connection is made step by step, so the windows keep painting and Escape gives up.
    FConn = PQconnectStartParams(arrays.Keys.data(), arrays.Values.data(), 0);
    if (!FConn || PQstatus(FConn) == CONNECTION_BAD) RaiseConnectionError();
    int timeout = 0;
    if (PQconninfoOption* used = PQconninfo(FConn)) {
        for (PQconninfoOption* o = used; o->keyword; ++o)
            if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val) timeout = std::atoi(o->val);
        PQconninfoFree(used);
    }
    if (timeout > 0 && timeout < 2) timeout = 2;  // as the library does
    {
        TServerWait wait;
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        for (;;) {
            if (state == PGRES_POLLING_OK) break;
            if (state == PGRES_POLLING_FAILED) RaiseConnectionError();
            const short events = wait.Poll(PQsocket(FConn), state == PGRES_POLLING_READING ? POLLIN : POLLOUT);
            if (events) {
                state = PQconnectPoll(FConn);
                continue;
            }
            if (wait.CancelAsked()) {
                DropConnection();
                throw EPgError(QString::fromUtf16(SConnectCancelled));
            }
            if (timeout > 0 && wait.Elapsed() >= timeout * 1000) {
                DropConnection();
                throw EPgError(QStringLiteral("timeout expired"));
            }
        }
    }
    if (PQstatus(FConn) != CONNECTION_OK) RaiseConnectionError();
    FServerEnded = false;
    PQsetNoticeReceiver(FConn, &TPgConnection::ReceiveNotice, this);
    {
        std::lock_guard<std::mutex> g(FCancel->Lock);
        FCancel->Cancel = PQgetCancel(FConn);
        FCancel->InFlight = std::make_shared<std::atomic<int>>(0);
    }
    try {
        ApplySessionLimits();
    } catch (...) {
        DropConnection();
        throw;
    }
}

void TPgConnection::ApplySessionLimits() {
    // The statement timeout goes to the session unless the server already has one from the
    // client's options (PGOPTIONS, the service), the role, the database or its configuration.
    const QByteArray value = QByteArray::number(PgWaitLimits().StatementTimeout);
    const char* values[] = {value.constData()};
    PGresult* r = PQexecParams(FConn,
                               "select set_config('statement_timeout', $1, false) from pg_catalog.pg_settings "
                               "where name = 'statement_timeout' and source = 'default'",
                               1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) throw ResultError(FConn, r);
    PQclear(r);
    r = PQexec(FConn, "select setting from pg_catalog.pg_settings where name = 'statement_timeout'");
    if (PQresultStatus(r) != PGRES_TUPLES_OK) throw ResultError(FConn, r);
    FStatementTimeout = PQntuples(r) ? std::atoi(PQgetvalue(r, 0, 0)) : 0;
    PQclear(r);
}

void TPgConnection::RaiseConnectionError() {
    const String message = ConnectionMessage(FConn);
    DropConnection();
    throw EPgError(message);
}

void TPgConnection::DropConnection() {
    {
        std::lock_guard<std::mutex> g(FCancel->Lock);
        if (FCancel->Cancel) PQfreeCancel(FCancel->Cancel);
        FCancel->Cancel = nullptr;
        FCancel->InFlight.reset();
    }
    if (FConn) PQfinish(FConn);
    FConn = nullptr;
}

void TPgConnection::Close() {
    if (FStream) FStream->Stop();
    FOdbc.reset();
    DropConnection();
    FOpened = false;
    FLostInTransaction = false;
    FGivenUp = false;
}

// A FATAL message that arrives while the session is idle (the server ending it: restart,
// terminate) marks the session ended; other messages are kept for the caller (TakeNotices).
void TPgConnection::ReceiveNotice(void* AConnection, const pg_result* ANotice) {
    auto* self = static_cast<TPgConnection*>(AConnection);
    const char* severity = PQresultErrorField(ANotice, PG_DIAG_SEVERITY_NONLOCALIZED);
    if (severity && (std::strcmp(severity, "FATAL") == 0 || std::strcmp(severity, "PANIC") == 0)) {
        self->FServerEnded = true;
        return;
    }
    if (self->FNotices.size() < 1000) self->FNotices.push_back(String::fromUtf8(PQresultErrorMessage(ANotice)).trimmed());
}

std::vector<String> TPgConnection::TakeNotices() {
    std::vector<String> r;
    r.swap(FNotices);
    return r;
}

bool TPgConnection::Connected() const {
    if (FOdbc) return FOdbc->Connected();
    return FConn && PQstatus(FConn) == CONNECTION_OK;
}

void TPgConnection::CheckConnected() const {
    if (!FOpened) throw EPgError(QStringLiteral("Connection is not open"));
}

void TPgConnection::Cancel() {
    std::lock_guard<std::mutex> g(FCancel->Lock);
    if (!FCancel->Cancel) return;
    SendCancelRequest(FCancel->Cancel, std::max(PgWaitLimits().ConnectTimeout, 2), FCancel->InFlight);
}

void TPgConnection::AwaitCancelsDelivered() {
    std::shared_ptr<std::atomic<int>> inFlight;
    {
        std::lock_guard<std::mutex> g(FCancel->Lock);
        inFlight = FCancel->InFlight;
    }
    if (!inFlight || inFlight->load() == 0) return;
    // A request that reaches the session once it is idle is dropped by the server; one that came
    // as the next statement ran would end that one instead. Within the cancel's grace: a
    // postmaster that does not answer it leaves the statement to the usual limits.
    const TClock::time_point deadline = TClock::now() + milliseconds(PgWaitLimits().CancelGrace);
    while (inFlight->load() > 0 && TClock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
}

void TPgConnection::GiveUpSession() {
    // The connection is dropped at once; the server is asked to end the old session from a thread
    // of its own, and the next statement the user asks for connects again.
    const int pid = PQbackendPID(FConn);
    DropConnection();
    FGivenUp = true;
    FGivenUpAtInput = UserInputSerial ? UserInputSerial() : 0;
    const TPgWaitLimits& limits = PgWaitLimits();
    EndSessionLater(ConnectParams(), pid,
                    std::max(limits.ConnectTimeout, (limits.StatementTimeout + limits.ServerGrace) / 1000));
}

void TPgConnection::RaiseLost(const String& AReason) {
    EPgError e(WithReason(SConnectionLost, AReason), QStringLiteral("08006"));
    e.SetConnectionLost(true);
    throw e;
}

void TPgConnection::EnsureAlive() {
    CheckConnected();
    if (FBusy) throw EPgError(QStringLiteral("The connection is busy with another statement"));
    if (FConn && PQstatus(FConn) == CONNECTION_OK && PQtransactionStatus(FConn) == PQTRANS_IDLE) {
        // A session the server ended while it was idle has left its last words in the socket.
        for (int i = 0; i < 8 && PQstatus(FConn) == CONNECTION_OK; ++i) {
            pollfd p{PQsocket(FConn), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !PQconsumeInput(FConn)) break;
            while (PGnotify* n = PQnotifies(FConn)) PQfreemem(n);
        }
    }
    if (FConn && PQstatus(FConn) == CONNECTION_OK && !FServerEnded) return;
    if (FConn && PQstatus(FConn) == CONNECTION_OK && PQtransactionStatus(FConn) != PQTRANS_IDLE) FLostInTransaction = true;
    if (FLostInTransaction) RaiseLost(QStringLiteral("The transaction was rolled back by the server"));
    // A server the client gave up on is not waited for again before the user has acted since: what
    // the program does by itself right after (a list read again, a timer's check) fails at once.
    if (FGivenUp && UserInputSerial && UserInputSerial() == FGivenUpAtInput)
        RaiseLost(QStringLiteral("The server did not answer; no new session before the user acts again"));
    // Nothing is in flight: connect again, once.
    DropConnection();
    try {
        Connect();
    } catch (const EPgError& e) {
        RaiseLost(e.Message());
    }
    FGivenUp = false;
}

bool TPgConnection::SendStatement(const QByteArray& ASql, const std::vector<TPgParam>& AParams) {
    if (AParams.empty()) return PQsendQuery(FConn, ASql.constData()) == 1;
    const int n = static_cast<int>(AParams.size());
    std::vector<Oid> types(AParams.size());
    std::vector<const char*> values(AParams.size());
    std::vector<int> lengths(AParams.size()), formats(AParams.size());
    for (int i = 0; i < n; ++i) {
        const TPgParam& p = AParams[static_cast<size_t>(i)];
        types[i] = p.Type;
        values[i] = p.IsNull ? nullptr : p.Data.constData();
        lengths[i] = static_cast<int>(p.Data.size());
        formats[i] = p.Binary ? 1 : 0;
    }
    return PQsendQueryParams(FConn, ASql.constData(), n, types.data(), values.data(), lengths.data(),
                             formats.data(), 0) == 1;
}

void TPgConnection::Send(const QByteArray& ASql, const std::vector<TPgParam>& AParams, bool AInTransaction) {
    AwaitCancelsDelivered();
    if (SendStatement(ASql, AParams)) return;
    // Nothing went out: outside a transaction the statement can go again on a new connection.
    if (PQstatus(FConn) != CONNECTION_BAD) throw ResultError(FConn, nullptr);
    const String reason = ConnectionMessage(FConn);
    DropConnection();
    if (AInTransaction) {
        FLostInTransaction = true;
        RaiseLost(reason);
    }
    EnsureAlive();
    if (!SendStatement(ASql, AParams)) {
        const String again = ConnectionMessage(FConn);
        DropConnection();
        RaiseLost(again);
    }
}

PGresult* TPgConnection::AwaitResult(bool ACancellable) {
    const TPgWaitLimits& limits = PgWaitLimits();
    TServerWait wait;
    const TClock::time_point deadline = FStatementTimeout > 0
                                            ? wait.Start() + milliseconds(FStatementTimeout + limits.ServerGrace)
                                            : TClock::time_point::max();
    TClock::time_point cancelDeadline = TClock::time_point::max();
    bool cancelled = false;
    // The caller's limit: the statement is cancelled on the server, which answers that it was.
    const TClock::time_point limit =
        FCommandTimeout > 0 ? wait.Start() + milliseconds(FCommandTimeout) : TClock::time_point::max();
    bool limited = false;

    PGresult* kept = nullptr;
    auto keep = [&](PGresult* r) {
        // The first error stands, as a single statement's would; otherwise the last result.
        if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
            PQclear(r);
            return;
        }
        if (kept) PQclear(kept);
        kept = r;
    };
    for (;;) {
        if (!PQisBusy(FConn) || PQstatus(FConn) == CONNECTION_BAD) {
            PGresult* r = PQgetResult(FConn);
            if (!r) break;
            keep(r);
            continue;
        }
        const int flush = PQflush(FConn);
        if (flush < 0) continue;  // the connection went: the next round collects its error
        if (wait.Poll(PQsocket(FConn), static_cast<short>(POLLIN | (flush ? POLLOUT : 0))) & (POLLIN | POLLERR | POLLHUP))
            PQconsumeInput(FConn);
        if (ACancellable && !cancelled && wait.CancelAsked()) {
            cancelled = true;
            cancelDeadline = TClock::now() + milliseconds(limits.CancelGrace);
            Cancel();
        }
        const TClock::time_point now = TClock::now();
        if (now >= limit && !limited && !cancelled) {
            limited = true;
            cancelDeadline = now + milliseconds(limits.CancelGrace);
            Cancel();
        }
        if (now >= deadline || now >= cancelDeadline) {
            // The server does not answer at all (stopped, or the network is cut): give the
            // statement up with its connection; the server rolls back what it did.
            if (!cancelled && !limited) Cancel();
            if (kept) PQclear(kept);
            GiveUpSession();
            EPgError e(WithReason(cancelled ? SStatementCancelled : SConnectionLost,
                                  QString::fromUtf16(SServerNotAnswering).arg(Seconds(wait.Elapsed()))),
                       QStringLiteral("57014"));
            e.SetConnectionLost(true);
            throw e;
        }
    }
    if (cancelled && kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
        EPgError e = ResultError(FConn, kept);
        if (e.SqlState() == u"57014") throw EPgError(WithReason(SStatementCancelled, e.Message()), e.SqlState());
        throw e;
    }
    FLastCancelled = cancelled;
    FLastLimited = limited;
    FCancelMayComeLate = cancelled;
    return kept;
}

TPgResult TPgConnection::Execute(const String& ASql, const std::vector<TPgParam>& AParams) {
    if (FOdbc) {
        CheckConnected();
        TOdbcResult o;
        try {
            o = FOdbc->Execute(ASql, AParams, FCommandTimeout);
        } catch (const EPgError& e) {
            // past the caller's limit: said as the server's statement timeout is
            if (e.SqlState() != u"HYT00") throw;
            throw EPgError(WithReason(QString::fromUtf16(SStatementTimedOut).arg(Seconds(FCommandTimeout)), e.Message()),
                           QStringLiteral("57014"));
        }
        TPgResult r;
        r.FResult.reset(OdbcResultAsPg(o));
        r.FColumns.reserve(o.Columns.size());
        for (const TOdbcColumn& c : o.Columns) {
            TPgColumn col;
            col.Name = c.Name;
            col.Type = c.Type;
            col.TypMod = c.TypMod;
            r.FColumns.push_back(col);
        }
        r.FRowsAffected = o.RowsAffected;
        r.FDateStyle = QStringLiteral("ISO, MDY");  // the provider writes dates and times in ISO form
        return r;
    }
    if (FStream) FStream->ReadToEnd();
    EnsureAlive();
    const QByteArray sql = ASql.toUtf8();
    const bool inTransaction = PQtransactionStatus(FConn) != PQTRANS_IDLE;
    Send(sql, AParams, inTransaction);
    PGresult* res;
    FBusy = true;
    // a cancel asked for the statement before that ended before the server heard it
    const bool lateCancel = FCancelMayComeLate;
    // A write outside a transaction commits on its own: given up or lost in flight, its outcome is
    // not known.
    auto raiseUnknown = [&](const String& AReason) {
        EPgError u(WithReason(SOutcomeUnknown, AReason), QStringLiteral("08007"));
        u.SetConnectionLost(true);
        u.SetOutcomeUnknown(true);
        throw u;
    };
    try {
        // A ROLLBACK is what a cancel ends in: one that cancelled it would leave the failed
        // transaction open. A cancel asked meanwhile is kept for the work's next statement.
        res = AwaitResult(sql != "ROLLBACK");
    } catch (const EPgError& e) {
        FBusy = false;
        if (e.ConnectionLost() && inTransaction) FLostInTransaction = true;
        if (e.ConnectionLost() && !inTransaction && WritesOnItsOwn(sql)) raiseUnknown(ReasonOf(e.Message()));
        throw;
    }
    FBusy = false;
    if (!FConn || PQstatus(FConn) == CONNECTION_BAD) {
        // The connection went with the statement in flight.
        EPgError e = ResultError(FConn, res);
        DropConnection();
        if (inTransaction) FLostInTransaction = true;
        if (!inTransaction && WritesOnItsOwn(sql)) raiseUnknown(e.Message());
        RaiseLost(e.Message());
    }
    if (!res) throw ResultError(FConn, nullptr);
    const ExecStatusType st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY) {
        EPgError e = ResultError(FConn, res);
        if (e.SqlState() == u"57014") {
            // Not the caller's limit: a cancel request ended it where the user asked one for the
            // statement before, which reached the server only as this one ran, or where the session
            // has no timeout (another session's cancel). It was cancelled, not timed out.
            if (!FLastLimited && (lateCancel || FStatementTimeout <= 0))
                throw EPgError(WithReason(SStatementCancelled, e.Message()), e.SqlState());
            // The shorter of the session's timeout and the caller's limit ended it.
            const int after = FCommandTimeout > 0 && (FStatementTimeout <= 0 || FCommandTimeout < FStatementTimeout)
                                  ? FCommandTimeout
                                  : FStatementTimeout;
            throw EPgError(WithReason(QString::fromUtf16(SStatementTimedOut).arg(Seconds(after)), e.Message()), e.SqlState());
        }
        throw e;
    }
    // A work of many short statements: the cancel met a statement that ended before the server
    // heard it. It ends the work all the same, or the work would go on with its next statement as
    // if nothing had been asked (its transaction is rolled back by its own scope). A statement that
    // left no transaction open has committed (a COMMIT, a write on its own) or ended one: it stands
    // as done. So does a BEGIN, whose transaction its caller has yet to take over: the cancel is
    // kept for the statement after it.
    if (FLastCancelled && gCancellableWorks.load() > 0) {
        const PGTransactionStatusType after = PQtransactionStatus(FConn);
        if (sql == "BEGIN") {
            gCancelRequested = true;
        } else if (after == PQTRANS_INTRANS || after == PQTRANS_INERROR) {
            PQclear(res);
            throw EPgError(QString::fromUtf16(SStatementCancelled), QStringLiteral("57014"));
        }
    }
    TPgResult r;
    r.FResult.reset(res);
    r.FColumns = ColumnsOf(res);
    r.FRowsAffected = QByteArray(PQcmdTuples(res)).toLongLong();
    r.FCommandStatus = FromUtf8(PQcmdStatus(res));
    r.FDateStyle = ParameterStatus("DateStyle");
    return r;
}

void TPgConnection::BeginTransaction() {
    CheckConnected();
    if (FOdbc) return FOdbc->BeginTransaction();
    if (FLostInTransaction) RaiseLost(QStringLiteral("The transaction was rolled back by the server"));
    if (InTransaction()) throw EPgError(QStringLiteral("A transaction is already in progress"), QStringLiteral("25001"));
    Execute(QStringLiteral("BEGIN"));
}

void TPgConnection::Commit() {
    CheckConnected();
    if (FOdbc) return FOdbc->Commit();
    if (FLostInTransaction) {
        FLostInTransaction = false;
        RaiseLost(QStringLiteral("The transaction was rolled back by the server"));
    }
    if (!InTransaction()) throw EPgError(QStringLiteral("No transaction is active"), QStringLiteral("25P01"));
    const bool failed = FConn && PQtransactionStatus(FConn) == PQTRANS_INERROR;
    TPgResult r;
    try {
        r = Execute(QStringLiteral("COMMIT"));
    } catch (const EPgError& e) {
        if (!e.ConnectionLost()) throw;
        // The transaction went with the session; whether the server made the COMMIT it was sent
        // first, the client cannot tell.
        FLostInTransaction = false;
        EPgError u(WithReason(SOutcomeUnknown, ReasonOf(e.Message())), QStringLiteral("08007"));
        u.SetConnectionLost(true);
        u.SetOutcomeUnknown(true);
        throw u;
    }
    // COMMIT of a failed transaction answers ROLLBACK without an error: that is no success.
    if (failed || r.CommandStatus() == u"ROLLBACK")
        throw EPgError(QStringLiteral("The transaction was rolled back because a statement in it failed"),
                       QStringLiteral("40000"));
}

void TPgConnection::Rollback() {
    CheckConnected();
    if (FOdbc) return FOdbc->Rollback();
    if (FLostInTransaction) {  // the server has rolled it back with the session
        FLostInTransaction = false;
        return;
    }
    if (!InTransaction()) throw EPgError(QStringLiteral("No transaction is active"), QStringLiteral("25P01"));
    // A cancel request sent from elsewhere as the ROLLBACK went out (another thread's "Отмена")
    // can end it, and the transaction stays open on the server: it is sent again, and a session
    // that keeps refusing it is closed, which rolls the transaction back with it.
    for (int attempt = 1;; ++attempt) {
        try {
            Execute(QStringLiteral("ROLLBACK"));
            return;
        } catch (const EPgError& e) {
            if (e.ConnectionLost()) {
                FLostInTransaction = false;  // the server rolls it back with the session
                return;
            }
            if (e.SqlState() != u"57014" || !FConn || PQtransactionStatus(FConn) == PQTRANS_IDLE) throw;
            if (attempt == 3) {
                DropConnection();
                return;
            }
        }
    }
}

bool TPgConnection::InTransaction() const {
    if (FOdbc) return FOdbc->InTransaction();
    if (FLostInTransaction) return true;
    if (!FConn) return false;
    // the reader owns the connection meanwhile: the state it was sent in
    if (FStream) return FStream->InTransactionSent();
    const PGTransactionStatusType s = PQtransactionStatus(FConn);
    return s == PQTRANS_INTRANS || s == PQTRANS_INERROR || s == PQTRANS_ACTIVE;
}

String TPgConnection::ParameterStatus(const char* AName) const {
    return FConn ? FromUtf8(PQparameterStatus(FConn, AName)) : String();
}

QStringList TPgConnection::TableNames(bool AWithViews) {
    if (FOdbc) return FOdbc->TableNames(AWithViews);
    const TPgResult r = Execute(QStringLiteral(
        "select c.oid::regclass::text from pg_catalog.pg_class c "
        "join pg_catalog.pg_namespace n on n.oid = c.relnamespace "
        "where c.relkind = any($1::\"char\"[]) and n.nspname not in ('pg_catalog', 'information_schema') "
        "and n.nspname not like 'pg\\_toast%' and n.nspname not like 'pg\\_temp%' "
        "and has_table_privilege(c.oid, 'SELECT') order by 1"),
        {TPgParam::FromVariant(Variant(AWithViews ? QStringLiteral("{r,p,v,m,f}") : QStringLiteral("{r,p,f}")))});
    QStringList names;
    for (int i = 0; i < r.RowCount(); ++i) names << QString::fromUtf8(r.Text(i, 0));
    return names;
}

TPgOid TPgConnection::TableOid(const String& ATableName) {
    if (FOdbc) return 0;  // a source of another kind has no table OIDs
    const TPgResult r = Execute(QStringLiteral("select to_regclass($1)::oid"),
                                {TPgParam::FromVariant(Variant(ATableName))});
    return r.RowCount() && !r.IsNull(0, 0) ? r.Text(0, 0).toUInt() : 0;
}

QStringList TPgConnection::FieldNames(const String& ATableName) {
    if (FOdbc) return FOdbc->FieldNames(ATableName);
    const TPgResult r = Execute(QStringLiteral(
        "select attname from pg_catalog.pg_attribute where attrelid = $1::text::regclass "
        "and attnum > 0 and not attisdropped order by attnum"),
        {TPgParam::FromVariant(Variant(ATableName))});
    QStringList names;
    for (int i = 0; i < r.RowCount(); ++i) names << QString::fromUtf8(r.Text(i, 0));
    return names;
}

String TPgConnection::TableName(TPgOid ATable) {
    if (!ATable || FOdbc) return {};
    const TPgResult r = Execute(QStringLiteral("select c.oid::regclass::text from pg_catalog.pg_class c where c.oid = $1::oid"),
                                {TPgParam::FromVariant(Variant(QString::number(ATable)))});
    return r.RowCount() ? QString::fromUtf8(r.Text(0, 0)) : String();
}

QStringList TPgConnection::PrimaryKey(TPgOid ATable) {
    if (FOdbc) return {};
    const TPgResult r = Execute(QStringLiteral(
        "select a.attname from pg_catalog.pg_index i "
        "cross join lateral unnest(i.indkey) with ordinality as k(attnum, ord) "
        "join pg_catalog.pg_attribute a on a.attrelid = i.indrelid and a.attnum = k.attnum "
        "where i.indrelid = $1::oid and i.indisprimary order by k.ord"),
        {TPgParam::FromVariant(Variant(QString::number(ATable)))});
    QStringList names;
    for (int i = 0; i < r.RowCount(); ++i) names << QString::fromUtf8(r.Text(i, 0));
    return names;
}

std::vector<std::pair<int, String>> TPgConnection::TableColumns(TPgOid ATable) {
    if (FOdbc) return {};
    const TPgResult r = Execute(QStringLiteral(
        "select attnum, attname from pg_catalog.pg_attribute where attrelid = $1::oid "
        "and attnum > 0 and not attisdropped order by attnum"),
        {TPgParam::FromVariant(Variant(QString::number(ATable)))});
    std::vector<std::pair<int, String>> cols;
    for (int i = 0; i < r.RowCount(); ++i) cols.emplace_back(r.Text(i, 0).toInt(), QString::fromUtf8(r.Text(i, 1)));
    return cols;
}

std::vector<int> TPgConnection::PrimaryKeyColumns(TPgOid ATable) {
    if (FOdbc) return {};
    const TPgResult r = Execute(QStringLiteral(
        "select k.attnum from pg_catalog.pg_index i "
        "cross join lateral unnest(i.indkey) with ordinality as k(attnum, ord) "
        "where i.indrelid = $1::oid and i.indisprimary order by k.ord"),
        {TPgParam::FromVariant(Variant(QString::number(ATable)))});
    std::vector<int> cols;
    for (int i = 0; i < r.RowCount(); ++i) cols.push_back(r.Text(i, 0).toInt());
    return cols;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
EPgError::~EPgError() = default;

// ---- rows read while they arrive ------------------------------------------------------------------

struct TPgRowStream::TState {
    int ChunkRows = 512;
    bool InTransaction = false;  // the connection's state when the statement went
    int Event = -1;              // the reader's news, for a wait's poll
    std::thread Reader;
    std::atomic<bool> StopAsked{false};    // the caller stops: cancel, drop what still comes
    std::atomic<bool> CancelAsked{false};  // the user cancelled during a wait
    std::mutex Lock;
    // under Lock
    std::deque<PGresult*> Ready;  // full results not taken yet (the last one may be short)
    PGresult* Columns = nullptr;  // the first result's columns, without rows
    bool Ended = false;
    PGresult* Error = nullptr;    // the statement's first error
    bool NotAnswering = false;    // the server did not answer within the limits
    bool Dropped = false;         // rows came after the stop and were dropped
    int Limit = 0;                // the caller's limit on the statement (ms), from its open on
    bool Limited = false;         // the limit's cancel went to the server
    int WaitedMs = 0;
    // after Finish: what Take raises
    std::optional<EPgError> Raised;

    ~TState() {
        for (PGresult* r : Ready) PQclear(r);
        if (Columns) PQclear(Columns);
        if (Error) PQclear(Error);
        if (Event >= 0) ::close(Event);
    }
    void Tell() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(Event, &one, sizeof one);
    }
};

TPgRowStream::TPgRowStream(TPgConnection& AConnection, int AChunkRows, bool AInTransaction)
    : FConnection(&AConnection), FState(std::make_unique<TState>()) {
    FState->ChunkRows = std::max(1, AChunkRows);
    FState->InTransaction = AInTransaction;
    FState->Event = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FState->Event < 0) throw EPgError(QStringLiteral("No event for the rows' reader"));
}

TPgRowStream::~TPgRowStream() {
    if (!FFinished) Stop();
}

void TPgRowStream::Start() {
    FState->Reader = std::thread([this] { Read(); });
}

// The reader: every result the server sends, its rows copied into results of ChunkRows rows.
void TPgRowStream::Read() {
    TState& s = *FState;
    PGconn* conn = FConnection->FConn;
    const TPgWaitLimits limits = PgWaitLimits();
    const TClock::time_point start = TClock::now();
    const int timeout = FConnection->FStatementTimeout;
    const TClock::time_point deadline =
        timeout > 0 ? start + milliseconds(timeout + limits.ServerGrace) : TClock::time_point::max();
    TClock::time_point cancelDeadline = TClock::time_point::max();
    // The caller's limit: the statement is cancelled on the server, which answers that it was.
    const TClock::time_point limit = s.Limit > 0 ? start + milliseconds(s.Limit) : TClock::time_point::max();
    bool cancelled = false, limited = false, dropped = false, notAnswering = false;
    PGresult* chunk = nullptr;
    PGresult* error = nullptr;
    int in = 0;
    auto hand = [&] {
        std::lock_guard<std::mutex> g(s.Lock);
        s.Ready.push_back(chunk);
        chunk = nullptr;
        in = 0;
        s.Tell();
    };
    auto fail = [&](PGresult* r) {
        if (!error) error = r;
        else PQclear(r);
    };
    for (;;) {
        if ((s.StopAsked || s.CancelAsked) && !cancelled) {
            cancelled = true;
            cancelDeadline = TClock::now() + milliseconds(limits.CancelGrace);
            FConnection->Cancel();
        }
        bool done = false;
        while (!PQisBusy(conn) || PQstatus(conn) == CONNECTION_BAD) {
            PGresult* r = PQgetResult(conn);
            if (!r) {
                done = true;
                break;
            }
            const ExecStatusType st = PQresultStatus(r);
            if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && st != PGRES_EMPTY_QUERY) {
                fail(r);
                continue;
            }
            {
                std::lock_guard<std::mutex> g(s.Lock);
                if (!s.Columns) {
                    s.Columns = PQcopyResult(r, PG_COPYRES_ATTRS);
                    s.Tell();
                }
            }
            const int rows = PQntuples(r), cols = PQnfields(r);
            if (s.StopAsked || error) {
                dropped = dropped || rows > 0;
                PQclear(r);
                continue;
            }
            for (int row = 0; row < rows && !error; ++row) {
                if (!chunk) chunk = PQcopyResult(r, PG_COPYRES_ATTRS);
                bool ok = chunk != nullptr;
                for (int c = 0; c < cols && ok; ++c)
                    ok = PQsetvalue(chunk, in, c, PQgetisnull(r, row, c) ? nullptr : PQgetvalue(r, row, c),
                                    PQgetlength(r, row, c)) == 1;
                if (!ok) {
                    // out of memory: the statement goes on on the server, its rows dropped
                    fail(PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR));
                    break;
                }
                if (++in == s.ChunkRows) hand();
            }
            PQclear(r);
        }
        if (done) break;
        const int flush = PQflush(conn);
        if (flush < 0) continue;  // the connection went: the next round collects its error
        pollfd p{PQsocket(conn), static_cast<short>(POLLIN | (flush ? POLLOUT : 0)), 0};
        if (p.fd >= 0 && ::poll(&p, 1, 20) > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP))) PQconsumeInput(conn);
        const TClock::time_point now = TClock::now();
        if (now >= limit && !limited && !cancelled) {
            limited = true;
            cancelDeadline = now + milliseconds(limits.CancelGrace);
            FConnection->Cancel();
        }
        if (now >= deadline || now >= cancelDeadline) {
            // The server does not answer at all: the caller gives the session up.
            if (!cancelled && !limited) FConnection->Cancel();
            notAnswering = true;
            break;
        }
    }
    if (chunk) {
        if (s.StopAsked) PQclear(chunk);
        else hand();  // the rows before a failure are handed out too, the error after them
    }
    std::lock_guard<std::mutex> g(s.Lock);
    s.Error = error;
    s.NotAnswering = notAnswering;
    s.Dropped = dropped;
    s.Limited = limited;
    s.WaitedMs = static_cast<int>(std::chrono::duration_cast<milliseconds>(TClock::now() - start).count());
    s.Ended = true;
    s.Tell();
}

void TPgRowStream::WaitFor(const std::function<bool()>& AReady) {
    TState& s = *FState;
    {
        std::lock_guard<std::mutex> g(s.Lock);
        if (AReady()) return;
    }
    TServerWait wait;
    for (;;) {
        if (wait.Poll(s.Event, POLLIN) & POLLIN) {
            std::uint64_t n;
            [[maybe_unused]] const ssize_t r = ::read(s.Event, &n, sizeof n);
        }
        {
            std::lock_guard<std::mutex> g(s.Lock);
            if (AReady()) return;
        }
        if (wait.CancelAsked()) s.CancelAsked = true;
    }
}

TPgResult TPgRowStream::Shape() const {
    TPgResult r;
    r.FColumns = FShape.FColumns;
    r.FDateStyle = FShape.FDateStyle;
    return r;
}

bool TPgRowStream::InTransactionSent() const { return FState->InTransaction; }

bool TPgRowStream::Ended() const {
    std::lock_guard<std::mutex> g(FState->Lock);
    return FState->Ended;
}

void TPgRowStream::Finish() {
    if (FFinished) return;
    TState& s = *FState;
    if (s.Reader.joinable()) s.Reader.join();
    FFinished = true;
    TPgConnection& c = *FConnection;
    c.FStream = nullptr;
    PGresult* err = s.Error;
    s.Error = nullptr;
    const bool userCancel = s.CancelAsked || s.StopAsked;
    auto lost = [&](const String& AText, const String& AState) {
        EPgError e(AText, AState);
        e.SetConnectionLost(true);
        if (s.InTransaction) c.FLostInTransaction = true;
        s.Raised = e;
    };
    if (s.NotAnswering) {
        if (err) PQclear(err);
        c.GiveUpSession();
        lost(WithReason(userCancel ? SStatementCancelled : SConnectionLost,
                        QString::fromUtf16(SServerNotAnswering).arg(Seconds(s.WaitedMs))),
             QStringLiteral("57014"));
    } else if (!c.FConn || PQstatus(c.FConn) == CONNECTION_BAD) {
        const EPgError e = ResultError(c.FConn, err);
        c.DropConnection();
        lost(WithReason(SConnectionLost, e.Message()), QStringLiteral("08006"));
    } else if (err) {
        EPgError e = ResultError(c.FConn, err);
        // the caller's limit, or else the session's timeout, ended it
        const int after = s.Limited ? s.Limit : c.FStatementTimeout;
        if (e.SqlState() == u"57014")
            s.Raised = EPgError(userCancel ? WithReason(SStatementCancelled, e.Message())
                                           : WithReason(QString::fromUtf16(SStatementTimedOut).arg(Seconds(after)),
                                                        e.Message()),
                                e.SqlState());
        else
            s.Raised = e;
    } else if (s.Dropped) {
        s.Raised = EPgError(QString::fromUtf16(SStatementCancelled), QStringLiteral("57014"));
    }
}

bool TPgRowStream::Take(std::vector<TPgResult>& AChunks) {
    TState& s = *FState;
    if (s.Raised) throw *s.Raised;
    if (!FFinished) WaitFor([&s] { return !s.Ready.empty() || s.Ended; });
    std::deque<PGresult*> got;
    {
        std::lock_guard<std::mutex> g(s.Lock);
        got.swap(s.Ready);
    }
    for (PGresult* r : got) {
        TPgResult t;
        t.FResult.reset(r);
        t.FColumns = FShape.FColumns;
        t.FDateStyle = FShape.FDateStyle;
        AChunks.push_back(std::move(t));
    }
    if (!got.empty()) return true;
    Finish();
    if (s.Raised) throw *s.Raised;
    return false;
}

void TPgRowStream::Stop() {
    if (FFinished) return;
    FState->StopAsked = true;
    Finish();
}

void TPgRowStream::ReadToEnd() {
    if (FFinished) return;
    WaitFor([this] { return FState->Ended; });
    Finish();
}

std::unique_ptr<TPgRowStream> TPgConnection::OpenRows(const String& ASql, const std::vector<TPgParam>& AParams,
                                                      int AChunkRows) {
    if (FOdbc) throw EPgError(QStringLiteral("Rows read while they arrive need a PostgreSQL session"));
    if (FStream) FStream->ReadToEnd();
    EnsureAlive();
    const QByteArray sql = ASql.toUtf8();
    const bool inTransaction = PQtransactionStatus(FConn) != PQTRANS_IDLE;
    Send(sql, AParams, inTransaction);
    if (!PQsetSingleRowMode(FConn)) throw ResultError(FConn, nullptr);
    std::unique_ptr<TPgRowStream> stream(new TPgRowStream(*this, AChunkRows, inTransaction));
    stream->FState->Limit = FCommandTimeout;  // the limit at the open bounds the whole statement
    stream->FShape.FDateStyle = ParameterStatus("DateStyle");  // read before the reader owns the connection
    FStream = stream.get();
    stream->Start();
    TPgRowStream::TState& s = *stream->FState;
    stream->WaitFor([&s] { return s.Columns != nullptr || s.Ended; });
    PGresult* columns;
    {
        std::lock_guard<std::mutex> g(s.Lock);
        columns = s.Columns;
    }
    if (!columns) {
        // ended before any result: failed
        stream->Finish();
        if (s.Raised) throw *s.Raised;
        return stream;
    }
    stream->FShape.FColumns = ColumnsOf(columns);
    return stream;
}

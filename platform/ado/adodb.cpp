/*
 * Puts ADO-style connections, parameters, datasets and commands on top of a PostgreSQL client.
 * Their texts become statements with numbered parameters that go through a TPgConnection, the
 * connection's own or one a component holds itself. Opening a dataset runs its text, defines
 * fields from the result's columns, takes the rows and builds the view, the filtered and sorted
 * row list that FCurrent walks. Fetched rows stay in the server's result and are decoded on
 * reading; an inserted or edited row carries its own values. Posts and deletes are written to the
 * table the columns come from. Event handlers may free components mid-call, hence the weak
 * references tested after them.
 */
#include "platform/ado/adodb.h"

#include "platform/ado/pgsqltext.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_set>

#include <libpq-fe.h>

namespace {

const char* const SMissingConnection = "Missing Connection or ConnectionString";
const char* const SNoResultSet = "CommandText does not return a result set";
const char* const SRowNotLocated =
    "Row cannot be located for updating. Some values may have been changed since it was last read.";
// Raised when a write finds no table or no column to locate its row by, and also when a statement
// touched more than one row, since its condition then did not single out the record.
const char* const SInsufficientKey = "Insufficient key column information for updating or refreshing.";
const char* const SSeveralTables = "Cannot update a row that comes from several tables";
const char* const SConnectionFreed = "The connection was freed before the statement ran";

String Latin(const char* s) { return QString::fromLatin1(s); }

// A quote inside the name is doubled so the name stays one identifier: a"b becomes "a""b". Quoting
// also keeps upper case letters, which the server would fold to lower case in a bare name.
String QuoteIdent(const String& Name) {
    String n = Name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

// The server type a value of a column is sent as.
TPgValueKind KindOfOid(TPgOid Type) {
    // Both float widths share a kind, and so do both timestamps. A type without a case here, such
    // as TimeTz or Oid, is sent as Text.
    switch (Type) {
        case PgType::Int2: return TPgValueKind::SmallInt;
        case PgType::Int4: return TPgValueKind::Integer;
        case PgType::Int8: return TPgValueKind::LargeInt;
        case PgType::Float4:
        case PgType::Float8: return TPgValueKind::Float;
        case PgType::Numeric: return TPgValueKind::Numeric;
        case PgType::Bool: return TPgValueKind::Boolean;
        case PgType::Date: return TPgValueKind::Date;
        case PgType::Time: return TPgValueKind::Time;
        case PgType::Timestamp:
        case PgType::TimestampTz: return TPgValueKind::DateTime;
        case PgType::Bytea: return TPgValueKind::Bytes;
        default: return TPgValueKind::Text;
    }
}

// Null and an unassigned Variant count alike as the SQL null, so a cleared value and one that was
// not set compare equal and are written the same way.
bool IsNullish(const Variant& V) { return VarIsNull(V) || VarIsEmpty(V); }

// ResolveUpdate uses this to pick the columns to write. Two nulls are the same and a null differs
// from a value; byte arrays compare by content. Strings compare character for character, so
// changing just the case of a text still counts as an edit.
bool SameValue(const Variant& A, const Variant& B) {
    if (IsNullish(A) || IsNullish(B)) return IsNullish(A) && IsNullish(B);
    if (VarIsArray(A) || VarIsArray(B)) {
        if (!(VarIsArray(A) && VarIsArray(B))) return false;
        return VarByteArrayToBytes(A) == VarByteArrayToBytes(B);
    }
    if (VarIsStr(A) && VarIsStr(B)) return A.AsString() == B.AsString();
    try {
        return VarSameValue(A, B) || A == B;
    } catch (const Exception&) {
        // Values that cannot be compared count as different: the column is then written, where the
        // opposite answer would drop the edit silently.
        return false;
    }
}

// The type an untyped parameter takes from its value (see TParameter::SetValue). Null and
// unassigned give ftUnknown, which leaves the parameter open for a later value to type.
TFieldType FieldTypeOfVariant(const Variant& V) {
    if (VarIsArray(V)) return ftBlob;
    // The mask drops the flag bits and leaves the base type; arrays were answered above, so the
    // cases deal with single values.
    switch (VarType(V) & varTypeMask) {
        case varSmallint: return ftSmallint;
        case varShortInt: return ftShortint;
        case varByte: return ftByte;
        case varWord: return ftWord;
        case varInteger: return ftInteger;
        case varLongWord: return ftLongWord;
        case varInt64:
        case varUInt64: return ftLargeint;
        case varSingle:
        case varDouble: return ftFloat;
        case varCurrency: return ftBCD;
        case varFMTBcd: return ftFMTBcd;
        case varBoolean: return ftBoolean;
        case varDate: return ftDateTime;
        case varSQLTimeStamp: return ftTimeStamp;
        case varOleStr:
        case varString:
        case varUString: return ftWideString;
        default: return ftUnknown;
    }
}

// The ADO filter language takes "*" as well as "%" for any run of characters in a LIKE
// pattern: the patterns that follow LIKE get "%" for "*".
String AdoFilterText(const String& Text) {
    String out = Text;
    const qsizetype n = out.size();
    qsizetype i = 0;
    // True from the word LIKE up to the next token, so just the literal directly behind it is
    // rewritten: Name like 'a*' and Code = 'b*' becomes Name like 'a%' and Code = 'b*'.
    bool afterLike = false;
    while (i < n) {
        const QChar c = out[i];
        if (c == u'\'') {
            const bool pattern = afterLike;
            ++i;
            while (i < n) {
                if (out[i] == u'\'') {
                    // A doubled quote is a quote within the literal. Both characters are stepped
                    // over together, otherwise the first would end the literal and the rest of the
                    // pattern would be read as code.
                    if (i + 1 < n && out[i + 1] == u'\'') {
                        i += 2;
                        continue;
                    }
                    break;
                }
                if (pattern && out[i] == u'*') out[i] = u'%';
                ++i;
            }
            // Steps over the closing quote. After an unclosed literal i passes the end and the
            // outer loop stops; the text goes on as it is, for the expression parser to judge.
            ++i;
            afterLike = false;
            continue;
        }
        if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            while (i < n && (out[i].isLetterOrNumber() || out[i] == u'_')) ++i;
            // The whole word is compared, so names such as Likes or like_count are not taken for
            // the operator.
            afterLike = out.mid(start, i - start).compare(QStringLiteral("like"), Qt::CaseInsensitive) == 0;
            continue;
        }
        // Blanks between LIKE and its pattern keep the flag. Another character, an opening bracket
        // for instance, clears it, and a literal after that is left alone.
        if (!c.isSpace()) afterLike = false;
        ++i;
    }
    return out;
}

}  // namespace

TPgValueKind PgValueKindOf(TFieldType DataType) {
    // The server's integers are signed: an unsigned 32-bit value may reach 4294967295 and needs
    // the 64-bit kind, and a Word may reach 65535 and needs the 32-bit one. ftUnknown becomes
    // Auto, while a known type without a case goes as Text.
    switch (DataType) {
        case ftSmallint: return TPgValueKind::SmallInt;
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftShortint:
        case ftByte: return TPgValueKind::Integer;
        case ftLargeint:
        case ftLongWord: return TPgValueKind::LargeInt;
        case ftFloat:
        case ftSingle:
        case ftExtended: return TPgValueKind::Float;
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd: return TPgValueKind::Numeric;
        case ftBoolean: return TPgValueKind::Boolean;
        case ftDate: return TPgValueKind::Date;
        case ftTime: return TPgValueKind::Time;
        case ftDateTime:
        case ftTimeStamp: return TPgValueKind::DateTime;
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftGraphic:
        case ftTypedBinary:
        case ftOraBlob: return TPgValueKind::Bytes;
        case ftUnknown: return TPgValueKind::Auto;
        default: return TPgValueKind::Text;
    }
}

// ---- TParameter --------------------------------------------------------------------------------

TParameter::TParameter(TCollection* ACollection) : TCollectionItem(ACollection) {}

// The first value that has a recognised type fixes the parameter's data type. Later values of
// another type do not change it, and PgParam goes on sending them as the kind of the type fixed
// first.
void TParameter::SetValue(const Variant& Value) {
    FValue = Value;
    if (FDataType == ftUnknown) FDataType = FieldTypeOfVariant(Value);
}

TPgParam TParameter::PgParam() const {
    // An output has no value to send, yet it still yields a typed Null, so a placeholder that
    // names it keeps its position among the parameters.
    if (FDirection == pdOutput || FDirection == pdReturnValue)
        return TPgParam::FromVariant(Null(), PgValueKindOf(FDataType));
    return TPgParam::FromVariant(FValue, PgValueKindOf(FDataType));
}

// Takes over a whole parameter, name included, from another TParameter or from a TParam; a source
// of another class is left to the inherited method.
void TParameter::Assign(TPersistent* Source) {
    if (auto* p = dynamic_cast<TParameter*>(Source)) {
        FName = p->FName;
        FDataType = p->FDataType;
        FDirection = p->FDirection;
        FSize = p->FSize;
        FPrecision = p->FPrecision;
        FNumericScale = p->FNumericScale;
        FValue = p->FValue;
        return;
    }
    if (auto* p = dynamic_cast<TParam*>(Source)) {
        FName = p->Name();
        FDataType = p->DataType();
        // ptUnknown falls to the default and becomes pdInput. A pdUnknown parameter sent out
        // through AssignToParams and taken back here is therefore a plain input afterwards.
        switch (p->ParamType()) {
            case ptOutput: FDirection = pdOutput; break;
            case ptInputOutput: FDirection = pdInputOutput; break;
            case ptResult: FDirection = pdReturnValue; break;
            default: FDirection = pdInput; break;
        }
        FSize = p->Size();
        FPrecision = p->Precision();
        FNumericScale = p->NumericScale();
        FValue = p->Value();
        return;
    }
    inherited::Assign(Source);
}

// ---- TParameters -------------------------------------------------------------------------------

TParameters::TParameters(TPersistent* AOwner) : TOwnedCollection(AOwner, TParameter::StaticClass()) {}

// Appends without looking for an existing parameter of that name; of two equal names FindParam
// answers the first. The type is set before the value, so SetValue derives one just when DataType
// is ftUnknown.
TParameter* TParameters::CreateParameter(const String& Name, TFieldType DataType, TParameterDirection Direction,
                                         int Size, const Variant& Value) {
    TParameter* p = AddParameter();
    p->SetName(Name);
    p->SetDataType(DataType);
    p->SetDirection(Direction);
    p->SetSize(Size);
    p->SetValue(Value);
    return p;
}

// Case does not matter, and the first match wins. A missing name gives nullptr here, where
// ParamByName raises.
TParameter* TParameters::FindParam(const String& Value) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Name().compare(Value, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

TParameter* TParameters::ParamByName(const String& Value) const {
    TParameter* p = FindParam(Value);
    if (!p) DatabaseErrorFmt(Latin(DbConsts::SParameterNotFound), {Value});
    return p;
}

// One name gives that parameter's value; a list of names gives a Variant array in the order of the
// names, so three names make an array 0..2. A name that is not found raises.
Variant TParameters::ParamValues(const String& ParamName) const {
    const std::vector<String> names = ExtractFieldNames(ParamName);
    if (names.size() <= 1) return ParamByName(ParamName.trimmed())->Value();
    Variant result = VarArrayCreate({0, static_cast<int>(names.size()) - 1}, varVariant);
    for (size_t i = 0; i < names.size(); ++i) result.PutElement(static_cast<int>(i), ParamByName(names[i])->Value());
    return result;
}

// The counterpart of ParamValues. A single name takes the value whole, even when it is an array;
// with several names the elements are dealt out in order.
void TParameters::SetParamValues(const String& ParamName, const Variant& Value) {
    const std::vector<String> names = ExtractFieldNames(ParamName);
    if (names.size() <= 1) {
        ParamByName(ParamName.trimmed())->SetValue(Value);
        return;
    }
    // Elements are counted from the array's own lower bound, so an array 1..2 serves two names
    // just as 0..1 does.
    for (size_t i = 0; i < names.size(); ++i)
        ParamByName(names[i])->SetValue(Value.GetElement(VarArrayLowBound(Value, 1) + static_cast<int>(i)));
}

// Returns the text in the form the server takes, whatever DoCreate says. With DoCreate the list is
// also rebuilt in the order of the names in the text; a parameter whose name stays keeps its type,
// direction and value, and one no longer named is dropped.
String TParameters::ParseSQL(const String& SQL, bool DoCreate) {
    const TPgParsedSql parsed = ParsePgSqlParams(SQL);
    if (DoCreate) {
        // keep what the caller set on parameters that stay
        std::vector<TOwned<TParameter>> old;
        // Clear below removes the items themselves, so their settings are saved in copies first.
        // The copies belong to no collection, and making them leaves the list as it is.
        for (int i = 0; i < Count(); ++i) {
            auto copy = NewOwned<TParameter>(nullptr);
            copy->Assign(Items(i));
            old.push_back(std::move(copy));
        }
        BeginUpdate();
        try {
            Clear();
            for (const String& name : parsed.Names) {
                TParameter* p = AddParameter();
                auto it = std::find_if(old.begin(), old.end(), [&](const auto& o) {
                    return o->Name().compare(name, Qt::CaseInsensitive) == 0;
                });
                if (it != old.end()) p->Assign(it->get());
                // Assign brought the old spelling along, so the name is set last: a text changed
                // from :ID to :id keeps the value and shows the parameter as id.
                p->SetName(name);
            }
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
    }
    return parsed.Sql;
}

// Despite the method's name, Assign copies the whole parameter: type, direction, size and the
// source's spelling of the name as well as the value. Names missing on this side are skipped and
// nothing is added.
void TParameters::AssignValues(TParameters* Source) {
    for (int i = 0; i < Source->Count(); ++i)
        if (TParameter* p = FindParam(Source->Items(i)->Name())) p->Assign(Source->Items(i));
}

// Replaces the list with copies of Source's parameters. EndUpdate runs on the failing path too,
// since an unmatched BeginUpdate would leave the collection in its updating state.
void TParameters::AssignParams(TParams* Source) {
    BeginUpdate();
    try {
        Clear();
        for (int i = 0; i < Source->Count(); ++i) AddParameter()->Assign(Source->Items(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TParameters::AssignToParams(TParams* Dest) const {
    Dest->Clear();
    for (int i = 0; i < Count(); ++i) {
        const TParameter* s = Items(i);
        TParamType t = ptInput;
        switch (s->Direction()) {
            case pdOutput: t = ptOutput; break;
            case pdInputOutput: t = ptInputOutput; break;
            case pdReturnValue: t = ptResult; break;
            case pdUnknown: t = ptUnknown; break;
            default: break;
        }
        TParam* p = Dest->CreateParam(s->DataType(), s->Name(), t);
        p->SetSize(s->Size());
        p->SetPrecision(s->Precision());
        p->SetNumericScale(s->NumericScale());
        // A value that was not set is not handed over, so the new parameter stays as CreateParam
        // made it, which differs from one explicitly set to Null.
        if (!VarIsEmpty(s->Value())) p->SetValue(s->Value());
    }
}

// The result follows Names position by position, so its first element belongs to the first
// placeholder of the parsed text. A missing parameter raises instead of being skipped, which would
// shift the values behind it.
std::vector<TPgParam> PgParamsByName(TParameters* Parameters, const QStringList& Names) {
    std::vector<TPgParam> params;
    params.reserve(static_cast<size_t>(Names.size()));
    for (const String& name : Names) {
        TParameter* p = Parameters->FindParam(name);
        if (!p) DatabaseErrorFmt(Latin(DbConsts::SParameterNotFound), {name});
        params.push_back(p->PgParam());
    }
    return params;
}

// ---- TADOConnection ----------------------------------------------------------------------------

TADOConnection::TADOConnection(TComponent* AOwner) : TComponent(AOwner) {}

TADOConnection::~TADOConnection() = default;

// SetConnection(nullptr) comes back through UnRegisterClient and erases from the lists, so the
// loops walk copies. The client closes after the datasets let go, because closing a dataset may
// still have to cancel a row stream running on it.
void TADOConnection::BeforeDestruction() {
    // datasets and commands let go of the connection through the removal notification
    // (a dataset's close handlers may free another: it has left the list then, and is passed over)
    for (TCustomADODataSet* d : std::vector<TCustomADODataSet*>(FDataSets))
        if (std::find(FDataSets.begin(), FDataSets.end(), d) != FDataSets.end()) d->SetConnection(nullptr);
    for (TADOCommand* c : std::vector<TADOCommand*>(FCommands)) c->SetConnection(nullptr);
    FClient.Close();
    inherited::BeforeDestruction();
}

// A new string closes the session made with the old one and does not open another; it is used at
// the next connect.
void TADOConnection::SetConnectionString(const String& Value) {
    if (Value == FConnectionString) return;
    if (Connected()) Close();
    FConnectionString = Value;
}

bool TADOConnection::Connected() const { return FClient.Connected(); }

void TADOConnection::SetConnected(bool Value) {
    // While the component is being read from its stream the value is just noted: Connected is
    // published ahead of ConnectionString, so connecting at once would use settings not read yet.
    // Loaded applies it.
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading)) {
        FStreamedConnected = Value;
        return;
    }
    if (Value == Connected()) return;
    if (Value)
        DoConnect();
    else
        DoDisconnect();
}

void TADOConnection::Loaded() {
    // The inherited call ends the loading state and has to come first, or SetConnected would
    // merely note the value again.
    inherited::Loaded();
    if (FStreamedConnected) SetConnected(true);
}

namespace {
// A step the connection's handler cancelled.
[[noreturn]] void RaiseCancelled() { DatabaseError(QStringLiteral("Operation cancelled")); }

// The statement's text as the connection's OnWillExecute leaves it; a handler's cancel raises.
String WillExecute(TADOConnection* Connection, const String& Sql) {
    // The handler edits this local copy. It outlives the connection should the handler free it,
    // and the callers test for that before they send the text.
    String text = Sql;
    if (Connection->OnWillExecute) {
        TEventStatus status = esOK;
        Connection->OnWillExecute(Connection, text, status);
        if (status == esCancel) RaiseCancelled();
    }
    return text;
}

// The text of the exception in flight (for the completion events of a failed step).
String CurrentErrorText() {
    // Rethrows the exception being handled to find its type. Call it from a catch block only: with
    // no exception in flight, the bare throw ends the program.
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return String::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
// The timeouts of the ADO components (seconds) reach the session when a program set them; left at
// their defaults, the process's limits hold (PgWaitLimits), as for every other session.
constexpr int DefaultConnectionTimeout = 15;
constexpr int DefaultCommandTimeout = 30;
// The answer 0 means no limit of the component's own. With a default of 30, a setting of 60 gives
// 60, while 30, 0 and -5 give 0; a 30 set on purpose cannot be told from the untouched default.
int OwnLimit(int ASeconds, int ADefault) { return ASeconds > 0 && ASeconds != ADefault ? ASeconds : 0; }

// A command's timeout bounds the waits for its statements while it runs. AHost is the component
// that holds the client: freed meanwhile (by a handler of the statement's events), the client
// went with it.
class TCommandLimit {
public:
    // Without a limit of its own the object stays empty and its destructor does nothing. Otherwise
    // the client's former limit is remembered and put back at the end of the scope, so nested
    // limits unwind in order.
    TCommandLimit(TComponent* AHost, TPgConnection& AClient, int ASeconds) {
        const int own = OwnLimit(ASeconds, DefaultCommandTimeout);
        if (!own) return;
        FHost = AHost;
        FClient = &AClient;
        FWas = AClient.CommandTimeout();
        // The component counts in seconds and the client in milliseconds: 60 becomes 60000.
        AClient.SetCommandTimeout(own * 1000);
    }
    ~TCommandLimit() {
        // FHost reads empty once the host component is freed. FClient would then point into freed
        // memory, so the limit is not restored.
        if (FClient && FHost) FClient->SetCommandTimeout(FWas);
    }
    TCommandLimit(const TCommandLimit&) = delete;
    TCommandLimit& operator=(const TCommandLimit&) = delete;

private:
    TWeakRef<TComponent> FHost;
    TPgConnection* FClient = nullptr;
    int FWas = 0;
};

// A value for a key of an ODBC-form connection string, braced.
String Braced(const String& Value) { return u'{' + String(Value).replace(u'}', QStringLiteral("}}")) + u'}'; }
}  // namespace

void TADOConnection::DoConnect() {
    // A handler may free the connection: nothing of it is read afterwards (Client raises).
    const TWeakRef<TADOConnection> alive(this);
    if (BeforeConnect) BeforeConnect(this);
    if (!alive) return;
    // OnWillConnect may rewrite this copy for the connect at hand; the ConnectionString property
    // keeps what was set.
    String cs = FConnectionString;
    if (OnWillConnect) {
        String user, password;
        TConnectOption options = coConnectUnspecified;
        TEventStatus status = esOK;
        OnWillConnect(this, cs, user, password, options, status);
        if (!alive) return;
        if (status == esCancel) RaiseCancelled();
        if (!user.isEmpty()) cs += QStringLiteral(";UID=") + Braced(user);
        if (!password.isEmpty()) cs += QStringLiteral(";PWD=") + Braced(password);
    }
    if (!FDefaultDatabase.isEmpty()) {
        // The default database fills in just when the string names none. A DATABASE key with an
        // empty value counts as none.
        bool hasDatabase = false;
        for (const auto& item : SplitPgConnectionString(cs))
            if (item.Key.compare(QStringLiteral("DATABASE"), Qt::CaseInsensitive) == 0 && !item.Value.isEmpty())
                hasDatabase = true;
        if (!hasDatabase) cs += QStringLiteral(";DATABASE={") + String(FDefaultDatabase).replace(u'}', QStringLiteral("}}")) + u'}';
    }
    // Has to precede Open, whose waiting it bounds; 0 leaves the process's own limit in force.
    FClient.SetConnectTimeout(OwnLimit(FConnectionTimeout, DefaultConnectionTimeout));
    try {
        FClient.Open(cs);
    } catch (...) {
        if (OnConnectComplete) {
            TEventStatus status = esErrorsOccured;
            OnConnectComplete(this, CurrentErrorText(), status);
        }
        // The error goes on to the caller whatever the handler put into status: the completion
        // event reports a failure and cannot cancel it.
        throw;
    }
    if (OnConnectComplete) {
        TEventStatus status = esOK;
        OnConnectComplete(this, String(), status);
    }
    if (alive && AfterConnect) AfterConnect(this);
}

// Runs BeforeDisconnect, closes the open datasets, then the session, then tells OnDisconnect and
// AfterDisconnect. The datasets go first because a row stream may still be running on the client.
// They stay attached to the connection and can be opened again.
void TADOConnection::DoDisconnect() {
    const TWeakRef<TADOConnection> alive(this);
    if (BeforeDisconnect) BeforeDisconnect(this);
    if (!alive) return;
    // A dataset's close handlers may free another of them (it leaves the list, and is passed over)
    // or the connection itself (then nothing of it is read further).
    for (TCustomADODataSet* d : std::vector<TCustomADODataSet*>(FDataSets)) {
        if (std::find(FDataSets.begin(), FDataSets.end(), d) == FDataSets.end()) continue;
        if (d->Active()) d->Close();
        if (!alive) return;
    }
    FClient.Close();
    if (OnDisconnect) {
        TEventStatus status = esOK;
        OnDisconnect(this, status);
    }
    if (alive && AfterDisconnect) AfterDisconnect(this);
}

// The path for statements of the connection and of datasets and commands attached to it.
// OnWillExecute may rewrite or cancel the text, the server's notices go to OnInfoMessage, and
// OnExecuteComplete gets the row count, or -1 with the error text. Params are bound as given,
// whatever a handler did to the text.
TPgResult TADOConnection::ExecuteStatement(const String& Sql, const std::vector<TPgParam>& Params) {
    // A closed connection connects first (its own events), then the statement's events follow.
    TPgConnection& client = Client();
    // A handler may free the connection: a statement not sent yet is not run, one done stands.
    const TWeakRef<TADOConnection> alive(this);
    // A cancel raises here, outside the try below, so OnExecuteComplete is not told of a statement
    // that was not sent.
    const String text = WillExecute(this, Sql);
    if (!alive) DatabaseError(QString::fromLatin1(SConnectionFreed));
    // The check is repeated per message because an OnInfoMessage handler may free the connection
    // and the client with it. Without a handler the notices are still taken from the client and
    // dropped.
    auto tellMessages = [this, &client, &alive] {
        if (!alive) return;
        for (const String& m : client.TakeNotices()) {
            if (!alive) return;
            if (!OnInfoMessage) continue;
            TEventStatus status = esOK;
            OnInfoMessage(this, m, status);
        }
    };
    TPgResult r;
    try {
        r = client.Execute(text, Params);
    } catch (...) {
        const String error = CurrentErrorText();
        tellMessages();
        if (alive && OnExecuteComplete) {
            TEventStatus status = esErrorsOccured;
            OnExecuteComplete(this, -1, error, status);
        }
        throw;
    }
    tellMessages();
    if (alive && OnExecuteComplete) {
        TEventStatus status = esOK;
        OnExecuteComplete(this, static_cast<int>(r.RowsAffected()), String(), status);
    }
    return r;
}

// As ExecuteStatement, with the same will-execute and completion events, but it hands back a
// stream whose results hold ChunkRows rows instead of waiting for the complete result.
std::unique_ptr<TPgRowStream> TADOConnection::OpenStatementRows(const String& Sql, const std::vector<TPgParam>& Params,
                                                                int ChunkRows) {
    TPgConnection& client = Client();
    const TWeakRef<TADOConnection> alive(this);
    const String text = WillExecute(this, Sql);
    if (!alive) DatabaseError(QString::fromLatin1(SConnectionFreed));
    std::unique_ptr<TPgRowStream> rows;
    try {
        rows = client.OpenRows(text, Params, ChunkRows);
    } catch (...) {
        const String error = CurrentErrorText();
        if (alive && OnExecuteComplete) {
            TEventStatus status = esErrorsOccured;
            OnExecuteComplete(this, -1, error, status);
        }
        throw;
    }
    if (alive && OnExecuteComplete) {
        TEventStatus status = esOK;
        // Reports -1 because the rows are still arriving and there is no count to tell yet.
        OnExecuteComplete(this, -1, String(), status);
    }
    return rows;
}

// Hands out the session and connects first when it was not opened. The reference points into this
// object, so callers that run handlers hold a weak reference to the connection beside it.
TPgConnection& TADOConnection::Client() {
    // A connection the server dropped is opened again by the client connection itself, and only
    // where no transaction was lost with it (see TPgConnection::Execute).
    if (!FClient.Opened()) {
        const TWeakRef<TADOConnection> alive(this);
        DoConnect();
        // DoConnect returns quietly when one of its handlers freed the connection. Raising here
        // keeps the caller from getting a reference into a freed object.
        if (!alive) DatabaseError(QString::fromLatin1(SConnectionFreed));
    }
    return FClient;
}

void TADOConnection::Execute(const String& CommandText) {
    int n;
    Execute(CommandText, n);
}

void TADOConnection::Execute(const String& CommandText, int& RecordsAffected) {
    // Client() connects first if need be, so the limit is set on an open session. It holds until
    // the method ends, a failing statement included.
    const TCommandLimit limit(this, Client(), FCommandTimeout);
    RecordsAffected = static_cast<int>(ExecuteStatement(CommandText).RowsAffected());
}

namespace {
// Runs a transaction step and tells its completion event how it went.
template <class Step, class Tell>
void TransactionStep(Step&& Run, Tell&& Complete) {
    try {
        Run();
    } catch (...) {
        Complete(CurrentErrorText(), esErrorsOccured);
        throw;
    }
    // Outside the try, so an exception thrown by the completion handler is not reported to that
    // handler a second time as a failed step.
    Complete(String(), esOK);
}
}  // namespace

// Begins a transaction and gives it the level chosen. The server accepts a change of level only
// before the transaction's first query, so it follows directly. It goes straight to the client,
// past the connection's statement events.
void TADOConnection::BeginIsolated() {
    TPgConnection& c = Client();
    c.BeginTransaction();
    const char* level = nullptr;
    switch (FIsolationLevel) {
        case ilReadUncommitted: case ilBrowse: level = "READ UNCOMMITTED"; break;
        case ilRepeatableRead: level = "REPEATABLE READ"; break;
        case ilSerializable: case ilIsolated: level = "SERIALIZABLE"; break;
        default: break;  // the server's read committed
    }
    if (!level) return;
    try {
        c.Execute(QStringLiteral("SET TRANSACTION ISOLATION LEVEL ") + QLatin1String(level));
    } catch (...) {
        // Without the rollback a refused level would leave a transaction open that the caller
        // believes did not start. A rollback that fails too is swallowed, so the error that goes
        // on is the first one.
        try {
            c.Rollback();
        } catch (...) {
        }
        throw;
    }
}

// The level told to the handler and returned is the constant 1: nested transactions are not
// counted here.
int TADOConnection::BeginTrans() {
    TransactionStep([this] { BeginIsolated(); },
                    [this](const String& Error, TEventStatus Status) {
                        if (OnBeginTransComplete) OnBeginTransComplete(this, 1, Error, Status);
                    });
    return 1;
}

void TADOConnection::CommitTrans() {
    const TWeakRef<TADOConnection> alive(this);  // its handler may free the connection
    TransactionStep([this] { Client().Commit(); }, [this](const String& Error, TEventStatus Status) {
        if (OnCommitTransComplete) OnCommitTransComplete(this, Error, Status);
    });
    // With xaCommitRetaining a new transaction follows the commit at once, at the same isolation
    // level. It is begun directly, so OnBeginTransComplete does not hear of it.
    if (alive && FAttributes.Contains(xaCommitRetaining)) BeginIsolated();
}

void TADOConnection::RollbackTrans() {
    const TWeakRef<TADOConnection> alive(this);
    TransactionStep([this] { Client().Rollback(); }, [this](const String& Error, TEventStatus Status) {
        if (OnRollbackTransComplete) OnRollbackTransComplete(this, Error, Status);
    });
    // The same for a rollback with xaAbortRetaining. The check comes first because the completion
    // handler may have freed the connection, and FAttributes with it.
    if (alive && FAttributes.Contains(xaAbortRetaining)) BeginIsolated();
}

// The default provider reads with a version suffix while connected. IsProviderStored compares
// against the same pair of names, so an untouched default is not written to the stream in either
// state.
String TADOConnection::Provider() const {
    if (FProvider == QStringLiteral("MSDASQL") && Connected()) return QStringLiteral("MSDASQL.1");
    return FProvider;
}

bool TADOConnection::IsProviderStored() const {
    return Provider() != (Connected() ? QStringLiteral("MSDASQL.1") : QStringLiteral("MSDASQL"));
}

void TADOConnection::Published(TPublished<TADOConnection>& P) {
    using C = TADOConnection;
    // A property equal to its Default is left out of the stream, so these values have to match
    // what a new component starts with; otherwise a saved component would read back with other
    // settings.
    P.Set("Attributes", &C::Attributes, &C::SetAttributes, XactAttributeNames).Default(0);
    P.Integer("CommandTimeout", &C::CommandTimeout, &C::SetCommandTimeout).Default(30);
    P.Boolean("Connected", &C::Connected, &C::SetConnected).Default(false);
    P.String("ConnectionString", &C::ConnectionString, &C::SetConnectionString);
    P.Integer("ConnectionTimeout", &C::ConnectionTimeout, &C::SetConnectionTimeout).Default(15);
    P.Enum("CursorLocation", &C::CursorLocation, &C::SetCursorLocation, CursorLocationNames)
        .Default(clUseClient);
    P.String("DefaultDatabase", &C::DefaultDatabase, &C::SetDefaultDatabase);
    P.Enum("IsolationLevel", &C::IsolationLevel, &C::SetIsolationLevel,
           IsolationLevelNames)
        .Default(ilCursorStability);
    P.Boolean("KeepConnection", &C::KeepConnection, &C::SetKeepConnection).Default(true);
    P.Boolean("LoginPrompt", &C::LoginPrompt, &C::SetLoginPrompt).Default(true);
    P.Enum("Mode", &C::Mode, &C::SetMode,
           ConnectModeNames)
        .Default(cmUnknown);
    // The provider's default depends on whether the connection is open, which one fixed Default
    // value cannot express, so a function decides whether it is stored.
    P.String("Provider", &C::Provider, &C::SetProvider).Stored(std::function<bool(TObject*)>([](TObject* O) {
        return static_cast<C*>(O)->IsProviderStored();
    }));
}

bool TADOConnection::InTransaction() const { return FClient.InTransaction(); }

void TADOConnection::GetTableNames(TStrings* List, bool SystemTables) {
    // Fetched before the list is touched: if this query fails, the caller's list keeps its
    // contents.
    const QStringList names = Client().TableNames();
    List->BeginUpdate();
    List->Clear();
    for (const String& n : names) List->Add(n);
    if (SystemTables) {
        // FClient can be used directly, since Client() above has connected already. The regclass
        // cast yields each name as it has to be written in a statement, quoted and qualified where
        // needed; the kinds 'r' and 'v' are tables and views.
        const TPgResult r = FClient.Execute(QStringLiteral(
            "select c.oid::regclass::text from pg_catalog.pg_class c join pg_catalog.pg_namespace n "
            "on n.oid = c.relnamespace where n.nspname = 'pg_catalog' and c.relkind in ('r', 'v') order by 1"));
        for (int i = 0; i < r.RowCount(); ++i) List->Add(QString::fromUtf8(r.Text(i, 0)));
    }
    List->EndUpdate();
}

void TADOConnection::GetFieldNames(const String& TableName, TStrings* List) {
    const QStringList names = Client().FieldNames(TableName);
    List->BeginUpdate();
    List->Clear();
    for (const String& n : names) List->Add(n);
    List->EndUpdate();
}

// Registering twice leaves one entry. An object that is neither a dataset nor a command is
// ignored.
void TADOConnection::RegisterClient(TObject* Client) {
    if (auto* d = dynamic_cast<TCustomADODataSet*>(Client)) {
        if (std::find(FDataSets.begin(), FDataSets.end(), d) == FDataSets.end()) FDataSets.push_back(d);
    } else if (auto* c = dynamic_cast<TADOCommand*>(Client)) {
        if (std::find(FCommands.begin(), FCommands.end(), c) == FCommands.end()) FCommands.push_back(c);
    }
}

// The cast to the other class gives a null pointer, which the lists do not hold, so that erase
// removes nothing. This also works from the destructors of the two classes, where the object still
// has the type asked for.
void TADOConnection::UnRegisterClient(TObject* Client) {
    std::erase(FDataSets, static_cast<TCustomADODataSet*>(dynamic_cast<TCustomADODataSet*>(Client)));
    std::erase(FCommands, static_cast<TADOCommand*>(dynamic_cast<TADOCommand*>(Client)));
}

// ---- TCustomADODataSet -------------------------------------------------------------------------

// How a fetched column's text reads into its field's Variant kind without the general decoding:
// integers, finite floats, booleans, texts, ISO dates and numerics with at most four decimals as
// currency. Anything a fast reader does not take goes the general way (decoded by type, then
// cast to the field's kind), which gives the same value. (Outside the unnamed namespace: the
// dataset's column information holds one.)
enum class TCellKind : unsigned char { General, Int16, Int32, Int64, Double, Bool, Text, Date, Currency };

namespace {

// Picks a fast reader just for pairs where the text turns directly into the field's kind. An Int4
// column whose persistent field wants varDouble gives General, and so do types without a case.
TCellKind CellKindOf(TPgOid Type, TVarType Target) {
    switch (Type) {
        case PgType::Int2:
            return Target == varSmallint ? TCellKind::Int16 : Target == varInteger ? TCellKind::Int32 : TCellKind::General;
        case PgType::Int4: return Target == varInteger ? TCellKind::Int32 : TCellKind::General;
        case PgType::Int8: return Target == varInt64 ? TCellKind::Int64 : TCellKind::General;
        case PgType::Float4:
        case PgType::Float8: return Target == varDouble ? TCellKind::Double : TCellKind::General;
        case PgType::Bool: return Target == varBoolean ? TCellKind::Bool : TCellKind::General;
        case PgType::Text:
        case PgType::VarChar:
        case PgType::BpChar: return Target == varUString ? TCellKind::Text : TCellKind::General;
        case PgType::Date: return Target == varDate ? TCellKind::Date : TCellKind::General;
        case PgType::Numeric: return Target == varCurrency ? TCellKind::Currency : TCellKind::General;
        default: return TCellKind::General;
    }
}

// A decimal integer filling the whole NUL-terminated text ("-" allowed, no "+", no spaces) within
// [Min, Max].
bool ReadInteger(const char* T, Int64 Min, Int64 Max, Int64& Out) {
    const bool neg = *T == '-';
    if (neg) ++T;
    UInt64 v = 0;
    const char* start = T;
    for (; static_cast<unsigned>(*T - '0') <= 9; ++T) {
        // Int64 has at most 19 digits, and 19 digits still fit UInt64, so refusing the twentieth
        // keeps v from overflowing before the range checks.
        if (T - start >= 19) return false;
        v = v * 10 + static_cast<unsigned>(*T - '0');
    }
    // Refuses an empty text, a lone "-" and anything left over after the digits.
    if (*T || T == start) return false;
    if (neg) {
        // Computes the magnitude of Min without negating Min itself, which overflows for the
        // smallest Int64. For Min = -32768 it gives 32767 + 1 = 32768, so -32768 passes and -32769
        // is refused.
        if (v > static_cast<UInt64>(-(Min + 1)) + 1) return false;
        // Negated as unsigned, where wrapping is defined, so the smallest Int64 comes out right
        // too.
        Out = static_cast<Int64>(0 - v);
    } else {
        if (v > static_cast<UInt64>(Max)) return false;
        Out = static_cast<Int64>(v);
    }
    return true;
}

// A character below '0' wraps to a large unsigned number, so one comparison covers both ends of
// the range. The answer -1 marks a non-digit, and the range checks in ReadIsoDate catch it.
int TwoDigits(const char* T) {
    const unsigned a = static_cast<unsigned>(T[0] - '0'), b = static_cast<unsigned>(T[1] - '0');
    return a <= 9 && b <= 9 ? static_cast<int>(a * 10 + b) : -1;
}

// ISO "YYYY-MM-DD" (years 1..9999) as days since 1899-12-30; any other form is left to the
// general reading.
bool ReadIsoDate(const char* T, TDateTime& Out) {
    // Reads fixed positions up to the eleventh character, so the text must be at least ten
    // characters long; ReadFastCell checks the length before the call.
    if (T[4] != '-' || T[7] != '-' || T[10] != 0) return false;
    const int yh = TwoDigits(T), yl = TwoDigits(T + 2), m = TwoDigits(T + 5), d = TwoDigits(T + 8);
    if (yh < 0 || yl < 0 || m < 1 || m > 12 || d < 1) return false;
    const int y = yh * 100 + yl;
    if (y < 1) return false;
    static const unsigned char monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    // February gets its 29th day in leap years: 2000 and 2024 have it, 1900 does not. An
    // impossible date is refused rather than rolled into the next month.
    if (d > monthDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    // days from the civil date: years counted from March, so the leap day ends a year
    const int yy = m <= 2 ? y - 1 : y;
    const int era = yy / 400;  // yy >= 0
    const int yoe = yy - era * 400;
    // (153 * month + 2) / 5 gives the days before a month counted from March: 0 for March, 31 for
    // April, 61 for May, 306 for January.
    const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int days = era * 146097 + doe - 719468;  // days since 1970-01-01
    // 25569 is the day number of 1970-01-01. For 2000-03-01: era 5, yoe 0, doy 0, so days = 5 *
    // 146097 - 719468 = 11017 and the result is 36586.
    Out = static_cast<TDateTime>(days + 25569);
    return true;
}

// A numeric with at most 14 whole digits and 4 decimals as currency.
bool ReadCurrency(const char* T, Int64& Raw) {
    const bool neg = *T == '-';
    if (neg) ++T;
    Int64 whole = 0;
    const char* start = T;
    for (; static_cast<unsigned>(*T - '0') <= 9; ++T) whole = whole * 10 + (*T - '0');
    const long digits = T - start;
    // Fourteen digits times 10000 stay below 10^18, well inside Int64, so scaling an accepted
    // value cannot overflow. Zero digits also turns away NaN.
    if (digits == 0 || digits > 14) return false;
    Int64 frac = 0;
    int places = 0;
    if (*T == '.') {
        // Reads up to five places although four are allowed, so a fifth digit is seen and refused
        // by the next check instead of being cut off.
        for (++T; static_cast<unsigned>(*T - '0') <= 9 && places < 5; ++T, ++places) frac = frac * 10 + (*T - '0');
        if (places == 0 || places > 4) return false;
    }
    if (*T) return false;
    // Pads the fraction to four places: 12.5 gives frac 5 with one place, then 5000, and Raw = 12
    // * 10000 + 5000 = 125000.
    for (int i = places; i < 4; ++i) frac *= 10;
    Raw = whole * 10000 + frac;
    // The sign is applied to the finished number. Put on the whole part alone it would be lost for
    // -0.5, whose whole part is 0.
    if (neg) Raw = -Raw;
    return true;
}

// Puts a value into Out in place: no Variant made on the side and moved over.
template <class T>
void SetValue(Variant& Out, T&& Value) noexcept {
    // Between the two lines Out holds no live object. Because of noexcept an exception there ends
    // the program instead of letting the owner destroy a dead Variant again. Value must not refer
    // to anything inside Out.
    Out.~Variant();
    new (&Out) Variant(std::forward<T>(Value));
}

// The value of a non-Null cell by its column's fast reader; false when the text is not one the
// reader takes.
bool ReadFastCell(TCellKind Kind, pg_result* Res, int Row, int Col, const char* T, Variant& Out) {
    // On false, Out is still untouched, because the checks come before the value is put in.
    // ReadCell can then decode the same cell the general way.
    switch (Kind) {
        case TCellKind::Int16: {
            Int64 v;
            if (!ReadInteger(T, -32768, 32767, v)) return false;
            SetValue(Out, static_cast<short>(v));
            return true;
        }
        case TCellKind::Int32: {
            Int64 v;
            if (!ReadInteger(T, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) return false;
            SetValue(Out, static_cast<int>(v));
            return true;
        }
        case TCellKind::Int64: {
            Int64 v;
            if (!ReadInteger(T, std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::max(), v)) return false;
            SetValue(Out, static_cast<long long>(v));
            return true;
        }
        case TCellKind::Double: {
            // digits only: NaN and the infinities go the general way
            const char* p = T + (*T == '-');
            if (static_cast<unsigned>(*p - '0') > 9) return false;
            const char* end = T + PQgetlength(Res, Row, Col);
            double v = 0;
            const auto r = std::from_chars(T, end, v);
            // The number has to fill the whole text, and one out of double's range is refused as
            // well; both then go the general way.
            if (r.ec != std::errc() || r.ptr != end) return false;
            SetValue(Out, v);
            return true;
        }
        case TCellKind::Bool:
            // The server writes booleans as t and f; a text other than t reads as False.
            SetValue(Out, T[0] == 't' && T[1] == 0);
            return true;
        case TCellKind::Text:
            SetValue(Out, QString::fromUtf8(T, PQgetlength(Res, Row, Col)));
            return true;
        case TCellKind::Date: {
            if (PQgetlength(Res, Row, Col) != 10) return false;
            TDateTime dt;
            if (!ReadIsoDate(T, dt)) return false;
            Out.~Variant();
            new (&Out) Variant(VarFromDateTime(dt));  // made in place
            return true;
        }
        case TCellKind::Currency: {
            Int64 raw;
            if (!ReadCurrency(T, raw)) return false;
            SetValue(Out, Currency::FromRaw(raw));
            return true;
        }
        case TCellKind::General:
            return false;
    }
    return false;
}

}  // namespace

// What the dataset keeps of a result column. It stands in FColumns at the same position as its
// field definition and its column in the result; a data field finds it at FieldNo - 1. Table is 0
// for a computed column, which cannot be written back.
struct TCustomADODataSet::TColumnInfo {
    TPgOid Type = 0;
    int TypMod = -1;
    TPgOid Table = 0;
    int TableColumn = 0;
    TVarType Target = varVariant;  // the Variant kind of the column's field
    TCellKind Kind = TCellKind::General;
};

// The catalog facts needed to write to a table. Columns pairs attribute numbers with names and Key
// holds the attribute numbers of the primary key, so both are matched against TableColumn, not
// against positions in the result.
struct TCustomADODataSet::TTableInfo {
    TPgOid Oid = 0;
    String Name;
    std::vector<std::pair<int, String>> Columns;
    std::vector<int> Key;
    String ColumnName(int AttNum) const {
        for (const auto& [n, name] : Columns)
            if (n == AttNum) return name;
        return {};
    }
};

TCustomADODataSet::TCustomADODataSet(TComponent* AOwner)
    : TDataSet(AOwner), FParameters(NewOwned<TParameters>(this)) {}

TCustomADODataSet::~TCustomADODataSet() {
    if (FConnection) FConnection->UnRegisterClient(this);  // deleted without Free
    // Buffers not handed back yet are freed here. FreeRecordBuffer takes the ones it frees off the
    // list, so none is deleted twice.
    for (TRecBuf* b : FAllocated) delete b;
}

void TCustomADODataSet::BeforeDestruction() {
    if (FConnection) {
        // Leaves the connection's list before the inherited teardown, so the connection no longer
        // reaches a dataset that is partly gone.
        FConnection->UnRegisterClient(this);
        FConnection = nullptr;
    }
    inherited::BeforeDestruction();
}

// A connection component and a connection string of the dataset's own exclude each other: setting
// one clears the other. The dataset closes while the old connection is still in place, and the
// free notification brings a later removal of the new one to Notification.
void TCustomADODataSet::SetConnection(TADOConnection* Value) {
    if (Value == FConnection) return;
    if (Active()) Close();
    if (FConnection) {
        FConnection->UnRegisterClient(this);
        FConnection->RemoveFreeNotification(this);
    }
    FConnection = Value;
    if (FConnection) {
        FConnection->RegisterClient(this);
        FConnection->FreeNotification(this);
        FConnectionString.clear();
        FOwnClient.reset();
    }
}

void TCustomADODataSet::SetConnectionString(const String& Value) {
    if (Value == FConnectionString) return;
    if (Active()) Close();
    FConnectionString = Value;
    // The session belongs to the old string; Client opens another when the next statement needs
    // it.
    FOwnClient.reset();
    if (!Value.isEmpty()) SetConnection(nullptr);
}

void TCustomADODataSet::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    // The connection is being freed: the dataset closes and drops its pointer while the connection
    // still exists.
    if (Operation == opRemove && AComponent == FConnection) SetConnection(nullptr);
}

// A connection component takes precedence. Otherwise a session of the dataset's own is made on the
// first need and kept for later statements; with neither a connection nor a string it raises.
TPgConnection& TCustomADODataSet::Client() {
    if (FConnection) return FConnection->Client();
    if (FConnectionString.isEmpty()) DatabaseError(Latin(SMissingConnection), this);
    if (!FOwnClient) FOwnClient = std::make_unique<TPgConnection>();
    if (!FOwnClient->Connected()) FOwnClient->Open(FConnectionString);
    return *FOwnClient;
}

void TCustomADODataSet::CommandTextChanged(const String& Text) {
    // Just the parameter list is wanted here, and the translated text is dropped: Run parses the
    // text again when it executes.
    if (FParamCheck) FParameters->ParseSQL(Text, true);
}

TPgResult TCustomADODataSet::RunStatement(const String& Sql, const std::vector<TPgParam>& Params) {
    TPgConnection& client = Client();
    // The host is the component that holds the client, the connection or this dataset. If a
    // handler frees it while the statement runs, the limit is not restored on a client that is
    // gone.
    const TCommandLimit limit(FConnection ? static_cast<TComponent*>(FConnection) : this, client, FCommandTimeout);
    // Through the connection, whose events see its datasets' statements.
    if (FConnection) return FConnection->ExecuteStatement(Sql, Params);
    return client.Execute(Sql, Params);
}

TPgResult TCustomADODataSet::Run() {
    const String text = CommandTextForOpen();
    // Without parameter checking the text goes out as it stands and no values are bound.
    if (!FParamCheck) return RunStatement(text);
    const TPgParsedSql parsed = ParsePgSqlParams(text);
    return RunStatement(parsed.Sql, PgParamsByName(FParameters.get(), parsed.Names));
}

int TCustomADODataSet::ExecuteCommand() {
    const TPgResult r = Run();
    FRowsAffected = static_cast<int>(r.RowsAffected());
    return FRowsAffected;
}

void TCustomADODataSet::DefineFields(const TPgResult& Result) {
    // FColumns, the field definitions and the result's columns are built in step, so index i means
    // the same column in each of them. ReadCell and ToFieldType rely on that.
    FColumns.clear();
    FieldDefs()->BeginUpdate();
    try {
        FieldDefs()->Clear();
        for (int c = 0; c < Result.ColumnCount(); ++c) {
            const TPgColumn& col = Result.Column(c);
            TFieldType type = ftWideString;
            int size = 0, precision = 0;
            switch (col.Type) {
                case PgType::Int2: type = ftSmallint; break;
                case PgType::Int4: type = ftInteger; break;
                case PgType::Int8:
                case PgType::Oid: type = ftLargeint; break;
                case PgType::Float4:
                case PgType::Float8: type = ftFloat; break;
                case PgType::Bool: type = ftBoolean; break;
                case PgType::Date: type = ftDate; break;
                case PgType::Time:
                case PgType::TimeTz: type = ftTime; break;
                case PgType::Timestamp:
                case PgType::TimestampTz: type = ftDateTime; break;
                case PgType::Bytea: type = ftBlob; break;
                case PgType::BpChar:
                    type = ftFixedChar;
                    size = col.Length() > 0 ? col.Length() : 1;
                    break;
                case PgType::VarChar:
                    size = col.Length() > 0 ? col.Length() : 255;
                    break;
                case PgType::Text:
                    size = 8190;
                    break;
                case PgType::Numeric:
                    // A numeric column with declared precision has a type modifier of at least 4,
                    // because the server adds 4 to the packed precision and scale. An undeclared
                    // one gets the fixed sizes below.
                    if (col.TypMod >= 4) {
                        precision = col.Precision();
                        size = col.Scale();
                        // Up to four decimals and 18 digits go as ftBCD, which the fast currency
                        // reader can serve; numeric(10,2) is such a column, numeric(10,6) is not
                        // and takes ftFMTBcd.
                        type = precision <= 18 && size <= 4 ? ftBCD : ftFMTBcd;
                    } else {
                        type = ftFMTBcd;
                        precision = 28;
                        size = 6;
                    }
                    break;
                default:
                    size = 255;
                    break;
            }
            // a persistent data field of the caller decides the type its values take
            if (TField* f = FindField(col.Name); f && f->FieldKind() == fkData && f->DataType() != type) {
                type = f->DataType();
                size = f->Size();
                precision = 0;
                if (auto* b = dynamic_cast<TBCDField*>(f)) precision = b->Precision();
                if (auto* b = dynamic_cast<TFMTBCDField*>(f)) precision = b->Precision();
            }
            String name = col.Name;
            // Field names must be unique while a select may return a name several times: three
            // columns id become id, id_1 and id_2.
            for (int k = 1; FieldDefs()->IndexOf(name) >= 0; ++k) name = col.Name + u'_' + QString::number(k);
            TFieldDef* def = FieldDefs()->AddFieldDef();
            def->SetName(name);
            def->SetDataType(type);
            def->SetSize(size);
            def->SetPrecision(precision);
            // A column without a source table is an expression, so there is nowhere to write an
            // edit of it.
            if (!col.Table) def->SetAttributes({faReadonly});
            const TVarType target = FieldTypeVarMap(type);
            FColumns.push_back({col.Type, col.TypMod, col.Table, col.TableColumn, target, CellKindOf(col.Type, target)});
        }
    } catch (...) {
        FieldDefs()->EndUpdate();
        throw;
    }
    FieldDefs()->EndUpdate();
    FieldDefs()->SetUpdated(true);
}

// The general way into the field's kind, also used for values the server returns after a write.
// Bytes read into a text field as UTF-8, and a text for a field that wants an array becomes its
// UTF-8 bytes. A value that cannot be cast raises.
Variant TCustomADODataSet::ToFieldType(const Variant& Value, int DefIndex) const {
    if (IsNullish(Value)) return Null();
    const TFieldType type = FieldDefs()->Items(DefIndex)->DataType();
    const TVarType target = FieldTypeVarMap(type);
    if (VarIsArray(Value)) {
        if (IsStringFieldType(type)) return Variant(QString::fromUtf8(VarByteArrayToBytes(Value)));
        return Value;
    }
    if (target == varVariant || VarType(Value) == target) return Value;
    if ((target & varArray) != 0) return VarByteArrayOf(Value.AsString().toUtf8());
    return VarAsType(Value, target);
}

// The rows keep their values in the result and are decoded as they are read: opening costs the
// fetch, and a value is decoded once per read instead of held twice.
void TCustomADODataSet::LoadRows(TPgResult&& Result) {
    FStream.reset();  // rows still arriving from an earlier open are not wanted
    FChunks.clear();
    // The buffers and the view hold plain pointers into the rows, so both let go of them before
    // the rows are freed.
    for (TRecBuf* b : FAllocated) b->Row = nullptr;
    if (FView) FView->Clear();  // the blocks stay for the new rows
    FRows.clear();
    FDeadRows = 0;
    FFetchedRows.clear();
    FResult = std::make_unique<TPgResult>(std::move(Result));
    FResultColumns = std::min(FColumns.size(), static_cast<size_t>(FResult->ColumnCount()));
    const int n = FResult->RowCount();
    constexpr int blockRows = FetchedBlockRows;
    // Ids run on from earlier loads instead of starting over. A bookmark taken before a requery
    // therefore finds no row, where a reused number would lead it to the wrong one.
    FFetchedFirstId = FNextId;
    FFetchedEndId = FNextId + n;
    FFetchedRows.reserve(static_cast<size_t>((n + blockRows - 1) / blockRows));
    for (int r = 0; r < n; ++r) {
        // A new block starts where r reaches a multiple of the block size, and the last one is
        // made just as long as needed. Rows do not move once their block exists, so the view and
        // the buffers may point at them.
        if (r % blockRows == 0) FFetchedRows.push_back(std::make_unique<TRow[]>(static_cast<size_t>(std::min(blockRows, n - r))));
        TRow* row = &FFetchedRows.back()[static_cast<size_t>(r % blockRows)];
        row->Id = FNextId++;
        row->Fetched = true;
    }
}

const TPgResult& TCustomADODataSet::ResultOf(const TRow& Row, int& ResultRow) const {
    // For rows read as they arrive, the division gives the result and the remainder the row in it.
    // In blocks of 100, say, row 250 is row 50 of result 2. This holds because the results before
    // the last one are full.
    ResultRow = ResultRowOf(Row);
    if (FChunks.empty()) return *FResult;
    // read while they arrived: a result per block of rows
    const TPgResult& chunk = FChunks[static_cast<size_t>(ResultRow / FetchedBlockRows)];
    ResultRow %= FetchedBlockRows;
    return chunk;
}

// The counterpart of Run for rows taken as they come: the same text and parameters, but results of
// FetchedBlockRows rows, the size the arithmetic of FindRow and ResultOf counts in.
std::unique_ptr<TPgRowStream> TCustomADODataSet::OpenArriving() {
    const String text = CommandTextForOpen();
    String sql = text;
    std::vector<TPgParam> params;
    if (FParamCheck) {
        const TPgParsedSql parsed = ParsePgSqlParams(text);
        sql = parsed.Sql;
        params = PgParamsByName(FParameters.get(), parsed.Names);
    }
    // the dataset's timeout bounds the statement until its last row has come
    TPgConnection& client = Client();
    const TCommandLimit limit(FConnection ? static_cast<TComponent*>(FConnection) : this, client, FCommandTimeout);
    return FConnection ? FConnection->OpenStatementRows(sql, params, FetchedBlockRows) : client.OpenRows(sql, params, FetchedBlockRows);
}

// Moves what has arrived into row blocks and, where the filter accepts a row, to the end of the
// view. Rows it refuses are kept as well, so a later change of filter can show them. The answer
// tells whether more rows are to come.
bool TCustomADODataSet::TakeArrivedRows() {
    if (!FStream) return false;
    std::vector<TPgResult> got;
    const bool more = FStream->Take(got);
    for (TPgResult& chunk : got) {
        // every result but the last holds a whole block: a row's block is its result
        const int n = chunk.RowCount();
        FChunks.push_back(std::move(chunk));
        if (n == 0) continue;
        FFetchedRows.push_back(std::make_unique<TRow[]>(static_cast<size_t>(n)));
        TRow* rows = FFetchedRows.back().get();
        for (int r = 0; r < n; ++r) {
            TRow* row = &rows[r];
            row->Id = FNextId++;
            row->Fetched = true;
            if (FView && RowAccepted(row)) FView->Add(row);
        }
        FFetchedEndId = FNextId;
    }
    // An empty FStream is the sign that the last row has come; FetchAllRows and GetRecord loop on
    // it.
    if (!more) FStream.reset();
    return more;
}

void TCustomADODataSet::FetchAllRows() {
    while (FStream) TakeArrivedRows();
}

bool TCustomADODataSet::ReadCell(const TRow& Row, size_t Col, Variant& Value) const {
    // An inserted or edited row answers from its own values, ahead of the result a fetched row
    // came from. False stands for Null throughout.
    if (Row.Values || !Row.Fetched || !FResult) {
        if (!Row.Values || Col >= Row.Values->size() || IsNullish((*Row.Values)[Col])) return false;
        Value = (*Row.Values)[Col];
        return true;
    }
    if (Col >= FResultColumns) return false;
    int r;
    const TPgResult& result = ResultOf(Row, r);
    pg_result* res = result.Handle();
    const int c = static_cast<int>(Col);
    const char* t = PQgetvalue(res, r, c);
    if (!t || (*t == 0 && PQgetisnull(res, r, c))) return false;  // Null reads as ""
    if (ReadFastCell(FColumns[Col].Kind, res, r, c, t, Value)) return true;
    Value = ToFieldType(result.Value(r, c), c);
    return !IsNullish(Value);
}

Variant TCustomADODataSet::CellValue(const TRow& Row, size_t Col) const {
    if (Row.Values || !Row.Fetched || !FResult)
        return Row.Values && Col < Row.Values->size() ? (*Row.Values)[Col] : Null();
    Variant v;
    if (!ReadCell(Row, Col, v)) return Null();
    return v;
}

std::vector<Variant>& TCustomADODataSet::BufferValues(TRecBuf* B) const {
    // Empty Values is the mark of a buffer that reads through to its row. Code about to change the
    // buffer, or to lose the row behind it, comes here first to give it a copy of its own.
    if (B->Values.empty()) {
        if (B->Row) {
            B->Values.resize(FColumns.size());
            for (size_t c = 0; c < B->Values.size(); ++c) B->Values[c] = CellValue(*B->Row, c);
        } else {
            B->Values.assign(FColumns.size(), Null());
        }
    }
    return B->Values;
}

void TCustomADODataSet::ForgetRow(const TRow* Row) {
    for (TRecBuf* b : FAllocated)
        if (b->Row == Row) {
            BufferValues(b);  // the buffer keeps showing what it showed
            b->Row = nullptr;
        }
}

void TCustomADODataSet::ParseFilter() {
    // A blank filter leaves no expression, and RowAccepted then asks just the handler. The
    // wildcards are translated for the parser alone; FFilterText keeps what was set.
    FFilterExpr.reset();
    if (!FFilterText.trimmed().isEmpty())
        FFilterExpr = std::make_unique<TFilterExpr>(this, AdoFilterText(FFilterText), FFilterOptions + foCaseInsensitive);
}

bool TCustomADODataSet::RowAccepted(TRow* Row) {
    // With filtering on, a row has to pass the expression and then the OnFilterRecord handler; the
    // handler is not asked about rows the expression refused.
    if (!FFiltered) return true;
    if (FFilterExpr && !FFilterExpr->IsEmpty()) {
        // Bound anew for the row under test, since the expression must read that row and not the
        // active record. A field without a column in the result, such as a calculated one, reads
        // as Null here.
        FFilterExpr->GetFieldValue = [this, Row](const String& Name) -> Variant {
            TField* f = FieldByName(Name);
            if (f->FieldNo() > 0 && f->FieldNo() <= static_cast<int>(FColumns.size()))
                return CellValue(*Row, static_cast<size_t>(f->FieldNo() - 1));
            return Null();
        };
        if (!FFilterExpr->Accept()) return false;
    }
    if (FOnFilterRecord) {
        // a buffer of its own: the ring does not exist yet while the dataset opens
        TRecBuf b;
        b.RowId = Row->Id;
        b.Row = Row;
        b.Calc.assign(static_cast<size_t>(FieldCount()), Null());
        bool accept = true;
        // In state dsFilter, ActiveRecBuf answers this buffer, so the handler's field reads see
        // the row being tested. Calculated fields are worked out before the handler runs.
        FFilterRec = &b;
        const TDataSetState old = SetTempState(dsFilter);
        try {
            GetCalcFields(reinterpret_cast<TRecordBuffer>(&b));
            FOnFilterRecord(this, accept);
        } catch (...) {
            // Without this on the failing path the dataset would stay in dsFilter and FFilterRec
            // would point at a buffer that no longer exists.
            RestoreState(old);
            FFilterRec = nullptr;
            throw;
        }
        RestoreState(old);
        FFilterRec = nullptr;
        if (!accept) return false;
    }
    return true;
}

void TCustomADODataSet::RebuildView() {
    // The view is built from the complete set of rows, so with rows still arriving this waits for
    // the last one.
    FetchAllRows();
    // The server's order, then the inserted rows.
    std::vector<TRow*> view;
    view.reserve(static_cast<size_t>(FFetchedEndId - FFetchedFirstId) + FRows.size());
    auto take = [this, &view](TRow* Row) {
        if (!Row->Deleted && RowAccepted(Row)) view.push_back(Row);
    };
    for (int r = 0, n = FFetchedEndId - FFetchedFirstId; r < n; ++r)
        take(&FFetchedRows[static_cast<size_t>(r / FetchedBlockRows)][static_cast<size_t>(r % FetchedBlockRows)]);
    for (TRowPtr& r : FRows) take(r.get());
    // Sort: "a DESC, b ASC"
    struct Key { int Index; bool Desc; };
    std::vector<Key> keys;
    for (const String& part : FSort.split(u',', Qt::SkipEmptyParts)) {
        QStringList words = part.trimmed().split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) continue;
        bool desc = false;
        if (words.size() > 1) {
            // The last word is the direction when it reads ASC or DESC. Otherwise it goes back to
            // the name, in upper case, so a name with a blank such as [Order Date] still works.
            const String dir = words.takeLast().toUpper();
            if (dir == u"DESC")
                desc = true;
            else if (dir != u"ASC")
                words << dir;
        }
        String name = words.join(u' ');
        if (name.startsWith(u'[') && name.endsWith(u']')) name = name.mid(1, name.size() - 2);
        TField* f = FieldByName(name);
        // Sorting reads the row's columns, so a field without one, such as a calculated field, is
        // refused.
        if (f->FieldNo() <= 0) DatabaseErrorFmt(Latin(DbConsts::SFieldNotFound), {name}, this);
        keys.push_back({f->FieldNo() - 1, desc});
    }
    if (!keys.empty()) {
        auto compare = [](const Variant& a, const Variant& b) -> int {
            const bool an = IsNullish(a), bn = IsNullish(b);
            // Nulls sort before values; under DESC the sign is turned round and they come last.
            if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
            if (VarIsStr(a) && VarIsStr(b)) {
                const int c = AnsiCompareText(a.AsString(), b.AsString());
                // The first comparison follows the locale and ignores case; the second decides
                // between texts that differ in case alone, so they get a fixed order.
                return c ? c : AnsiCompareStr(a.AsString(), b.AsString());
            }
            if (VarIsArray(a) || VarIsArray(b)) return 0;
            return a < b ? -1 : (b < a ? 1 : 0);
        };
        // The keys are read once per row, not per comparison.
        const size_t nk = keys.size();
        // One flat array in row order: key k of row i stands at i * nk + k.
        std::vector<Variant> values(view.size() * nk);
        for (size_t i = 0; i < view.size(); ++i)
            for (size_t k = 0; k < nk; ++k) values[i * nk + k] = CellValue(*view[i], static_cast<size_t>(keys[k].Index));
        std::vector<size_t> order(view.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Stable, so rows equal in the sort keys keep the server's order, with inserted rows
        // behind them.
        std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
            for (size_t k = 0; k < nk; ++k) {
                const int c = compare(values[x * nk + k], values[y * nk + k]);
                if (c) return keys[k].Desc ? c > 0 : c < 0;
            }
            return false;
        });
        std::vector<TRow*> sorted(view.size());
        for (size_t i = 0; i < order.size(); ++i) sorted[i] = view[order[i]];
        view.swap(sorted);
    }
    if (!FView) FView.emplace();
    // The list is replaced only now, so a sort that names an unknown field raises above and leaves
    // the former list standing.
    FView->Assign(view);
}

void TCustomADODataSet::InternalOpen() {
    std::unique_ptr<TPgRowStream> rows;
    // Rows are taken as they arrive just without a sort, which needs the whole set first, and not
    // through ODBC. In other cases Run waits for the complete result.
    if (FAsyncFetch && FSort.isEmpty() && !Client().ThroughOdbc()) rows = OpenArriving();
    TPgResult result = rows ? rows->Shape() : Run();
    // A statement that returns no columns cannot feed a dataset; it is meant for ExecuteCommand.
    if (result.ColumnCount() == 0) DatabaseError(Latin(SNoResultSet), this);
    // The order matters: the definitions come from the result, the fields from the definitions,
    // and the filter expression and the view need the fields bound and the rows loaded.
    DefineFields(result);
    if (DefaultFields()) CreateFields();
    BindFields(true);
    FTables.clear();
    LoadRows(std::move(result));
    ParseFilter();
    if (rows) {
        // filled at its end as the rows come: blocks filled whole, so a position's block stays a division
        if (!FView) FView.emplace();
        FView->Clear();
        FStream = std::move(rows);
        TakeArrivedRows();
    } else {
        RebuildView();
    }
    SetBookmarkSize(static_cast<int>(sizeof(int)));
    // Before the first record, so the first gmNext lands on index 0.
    FCurrent = -1;
    FCursorOpen = true;
}

void TCustomADODataSet::InternalClose() {
    // The stream goes first so nothing more arrives while the fields and rows are taken down.
    // Buffers and view release their row pointers before the rows are freed.
    FStream.reset();  // a statement still sending rows is cancelled on the server
    FChunks.clear();
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    for (TRecBuf* b : FAllocated) b->Row = nullptr;
    FView.reset();  // its blocks go back to the heap with the rows
    FRows.clear();
    FDeadRows = 0;
    FFetchedRows.clear();
    FFetchedFirstId = FFetchedEndId = 0;
    FResult.reset();
    FTables.clear();
    FFilterExpr.reset();
    FCurrent = -1;
    FCursorOpen = false;
}

void TCustomADODataSet::InternalInitFieldDefs() {
    if (FCursorOpen) return;  // the open result defined them
    // Only the shape is wanted: the statement runs inside a transaction (or savepoint) that is
    // rolled back, so an "insert … returning" asked for its fields writes nothing.
    TPgConnection& c = Client();
    // Inside a transaction of the caller a savepoint is used instead, so undoing the probe does
    // not end the caller's work.
    const bool own = !c.InTransaction();
    c.Execute(own ? QStringLiteral("begin") : QStringLiteral("savepoint sdelka_info"));
    auto undo = [&] {
        c.Execute(own ? QStringLiteral("rollback")
                      : QStringLiteral("rollback to savepoint sdelka_info; release savepoint sdelka_info"));
    };
    TPgResult result;
    try {
        result = Run();
    } catch (...) {
        // A failing undo is swallowed so the statement's own error reaches the caller.
        try { undo(); } catch (const Exception&) {}
        throw;
    }
    undo();
    DefineFields(result);
}

void TCustomADODataSet::InternalHandleException() {}

// The handle is the address of a TRecBuf. FAllocated lists the live buffers so that loading,
// closing and deleting can reach the row pointers they hold.
TRecordBuffer TCustomADODataSet::AllocRecordBuffer() {
    auto* b = new TRecBuf;
    b->Values.assign(FColumns.size(), Null());
    b->Calc.assign(static_cast<size_t>(FieldCount()), Null());
    FAllocated.push_back(b);
    return reinterpret_cast<TRecordBuffer>(b);
}

void TCustomADODataSet::FreeRecordBuffer(TRecordBuffer& Buffer) {
    TRecBuf* b = Buf(Buffer);
    std::erase(FAllocated, b);
    delete b;
    Buffer = 0;
}

// Rows are numbered as they come, and rows made on their own are only ever appended: FRows stays
// in Id order.
TCustomADODataSet::TRow* TCustomADODataSet::FindRow(int Id) const {
    TRow* row = nullptr;
    if (Id >= FFetchedFirstId && Id < FFetchedEndId) {  // a fetched row: straight to its block
        const size_t k = static_cast<size_t>(Id - FFetchedFirstId);
        row = &FFetchedRows[k / FetchedBlockRows][k % FetchedBlockRows];
    } else {
        const auto it = std::lower_bound(FRows.begin(), FRows.end(), Id, [](const auto& r, int id) { return r->Id < id; });
        if (it != FRows.end() && (*it)->Id == Id) row = it->get();
    }
    // A deleted row answers like an unknown one, which makes bookmarks on it invalid.
    return row && !row->Deleted ? row : nullptr;
}

// A deleted row of its own stays in FRows (a lookup by Id finds it deleted) until they are half
// of the list: a delete costs the same however many rows were inserted.
void TCustomADODataSet::DropOwnRow(TRow* Row) {
    // Fetched rows stay in their blocks even when deleted, because FindRow computes their place
    // from the Id.
    if (Row->Fetched) return;
    // With ten own rows, the fifth delete gives 5 * 2 <= 10 and just counts; the sixth gives 12
    // and the list is purged down to four. Row itself may be freed by the purge, so the caller
    // must not touch it afterwards.
    if (++FDeadRows * 2 <= static_cast<int>(FRows.size())) return;
    std::erase_if(FRows, [](const TRowPtr& r) { return r->Deleted; });
    FDeadRows = 0;
}

// The row's block tells its place: a filtered-out row's block (if any) is one that does not hold it.
int TCustomADODataSet::ViewIndexOfRow(const TRow* Row) const {
    if (!Row || !FView) return -1;
    return FView->IndexOfNear(Row, FCurrent);
}

int TCustomADODataSet::ViewIndexOf(int Id) const { return ViewIndexOfRow(FindRow(Id)); }

void TCustomADODataSet::FillBuffer(TRecBuf* B, int ViewIndex) {
    TRow* row = ViewRow(ViewIndex);
    B->RowId = row->Id;
    B->Row = row;
    B->Flag = bfCurrent;
    B->RecNo = ViewIndex + 1;
    // Emptying the values marks the buffer as reading through, and nothing is decoded until a
    // field is asked for.
    B->Values.clear();  // read through to the row
}

TGetResult TCustomADODataSet::GetRecord(TRecordBuffer Buffer, TGetMode GetMode, bool DoCheck) {
    // FCurrent runs from -1, before the first record, to the count, after the last. Stepping off
    // either end parks it there, so a gmPrior after the end answers the last record and a gmNext
    // after the beginning the first.
    const int count = ViewCount();
    switch (GetMode) {
        case gmNext:
            if (FCurrent >= count - 1 && FStream) {
                // the rows that came since, or the wait for the next
                while (FStream && ViewCount() <= FCurrent + 1) TakeArrivedRows();
                if (FCurrent < ViewCount() - 1) {
                    ++FCurrent;
                    break;
                }
            }
            if (FCurrent >= count - 1) {
                FCurrent = count;
                return grEOF;
            }
            ++FCurrent;
            break;
        case gmPrior:
            if (FCurrent <= 0) {
                FCurrent = -1;
                return grBOF;
            }
            --FCurrent;
            break;
        case gmCurrent:
            if (FCurrent < 0 || FCurrent >= count) {
                if (DoCheck) DatabaseError(Latin(DbConsts::SNoDataFound), this);
                return grError;
            }
            break;
    }
    FillBuffer(Buf(Buffer), FCurrent);
    GetCalcFields(Buffer);  // clears the calculated values first when there are any
    return grOK;
}

void TCustomADODataSet::GetBookmarkData(TRecordBuffer Buffer, TBookmark& Data) {
    // A bookmark is the row's Id, not its place, so it still finds the row after the view was
    // sorted or filtered anew.
    Data.resize(sizeof(int));
    std::memcpy(Data.data(), &Buf(Buffer)->RowId, sizeof(int));
}

void TCustomADODataSet::SetBookmarkData(TRecordBuffer Buffer, const TBookmark& Data) {
    if (Data.size() == sizeof(int)) std::memcpy(&Buf(Buffer)->RowId, Data.data(), sizeof(int));
}

TBookmarkFlag TCustomADODataSet::GetBookmarkFlag(TRecordBuffer Buffer) { return Buf(Buffer)->Flag; }

void TCustomADODataSet::SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) { Buf(Buffer)->Flag = Value; }

bool TCustomADODataSet::BookmarkValid(const TBookmark& Bookmark) {
    if (Bookmark.size() != sizeof(int) || !FCursorOpen) return false;
    int id;
    std::memcpy(&id, Bookmark.data(), sizeof(int));
    // A row that exists but is filtered out has no place in the view, and its bookmark counts as
    // invalid.
    return ViewIndexOf(id) >= 0;
}

// Orders by place in the view, not by Id. A bookmark of the wrong size stands at -2 and one whose
// row is not shown at -1, so both sort before the records in view.
int TCustomADODataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
    auto pos = [this](const TBookmark& b) {
        if (b.size() != sizeof(int)) return -2;
        int id;
        std::memcpy(&id, b.data(), sizeof(int));
        return ViewIndexOf(id);
    };
    const int a = pos(Bookmark1), b = pos(Bookmark2);
    return a < b ? -1 : (a > b ? 1 : 0);
}

void TCustomADODataSet::InternalFirst() { FCurrent = -1; }

void TCustomADODataSet::InternalLast() {
    // The end is known only after the last row has arrived.
    FetchAllRows();
    FCurrent = ViewCount();
}

void TCustomADODataSet::InternalGotoBookmark(const TBookmark& Bookmark) {
    // -1 stands for no row, so a bookmark of the wrong size ends in the same error as one whose
    // row is gone.
    int id = -1;
    if (Bookmark.size() == sizeof(int)) std::memcpy(&id, Bookmark.data(), sizeof(int));
    const int index = ViewIndexOf(id);
    if (index < 0) DatabaseError(Latin(DbConsts::SRecordNotFound), this);
    FCurrent = index;
}

void TCustomADODataSet::InternalSetToRecord(TRecordBuffer Buffer) {
    const int index = ViewIndexOf(Buf(Buffer)->RowId);
    // A row no longer in view leaves the position as it was, without an error.
    if (index >= 0) FCurrent = index;
}

void TCustomADODataSet::InternalInitRecord(TRecordBuffer Buffer) {
    TRecBuf* b = Buf(Buffer);
    // The full width is filled with Nulls because an empty list would mean reading through to a
    // row; BufferValues tells the two apart by that.
    b->Values.assign(FColumns.size(), Null());
    b->Row = nullptr;
    b->RowId = -1;
    b->RecNo = -1;
}

void TCustomADODataSet::ClearCalcFields(TRecordBuffer Buffer) {
    std::vector<Variant>& calc = Buf(Buffer)->Calc;
    if (calc.size() != static_cast<size_t>(FieldCount())) {
        calc.assign(static_cast<size_t>(FieldCount()), Null());
        return;
    }
    // Touches just the values that are set, which spares needless assignments when a buffer is
    // reused.
    for (Variant& v : calc)
        if (!VarIsNull(v)) v = Null();
}

TCustomADODataSet::TRecBuf* TCustomADODataSet::ActiveRecBuf() { return ActiveRecBuf(State()); }

// Defined before its callers here, so a walk's field reads run it in place.
inline TCustomADODataSet::TRecBuf* TCustomADODataSet::ActiveRecBuf(TDataSetState State) {
    // Maps the dataset's state to the buffer that field reads and writes go to. The null answer
    // means there is no record to work on: GetFieldData then reads Null and SetFieldData raises.
    switch (State) {
        case dsBrowse:
            return IsEmpty() ? nullptr : Buf(ActiveBuffer());
        case dsEdit:
        case dsInsert:
        case dsNewValue:
        case dsOldValue:
        case dsCurValue:
            return Buf(ActiveBuffer());
        case dsCalcFields:
        case dsInternalCalc:
            return CalcBuffer() ? Buf(CalcBuffer()) : nullptr;
        case dsFilter:
            return FFilterRec ? FFilterRec : Buf(TempBuffer());
        default:
            return nullptr;
    }
}

bool TCustomADODataSet::GetFieldData(TField* Field, Variant& Value) {
    const TDataSetState state = State();
    TRecBuf* b = ActiveRecBuf(state);
    if (!b) return false;
    const std::vector<Variant>* values;
    size_t i;
    // A field number above 0 is a column of the result at FieldNo - 1. Other fields, calculated
    // ones for example, live in Calc at the field's own index.
    if (Field->FieldNo() > 0) {
        i = static_cast<size_t>(Field->FieldNo() - 1);
        // The edit buffer holds the new values, while the row keeps the old ones until the post
        // succeeds. Old and current values are therefore read from the row, and an inserted record
        // has no old value.
        if (state == dsOldValue || state == dsCurValue) {
            TRow* row = FindRow(b->RowId);
            if (!row || (state == dsOldValue && GetBookmarkFlag(ActiveBuffer()) == bfInserted)) return false;
            return ReadCell(*row, i, Value);
        }
        if (b->Values.empty() && b->Row) return ReadCell(*b->Row, i, Value);  // straight from the row
        values = &b->Values;
    } else {
        const int index = Field->Index();
        if (index < 0) return false;
        i = static_cast<size_t>(index);
        values = &b->Calc;
    }
    if (i >= values->size() || IsNullish((*values)[i])) return false;
    Value = (*values)[i];
    return true;
}

void TCustomADODataSet::SetFieldData(TField* Field, const Variant& Value) {
    TRecBuf* b = ActiveRecBuf();
    if (!b || !dsWriteModes.Contains(State())) DatabaseError(Latin(DbConsts::SNotEditing), this);
    // Checked before anything is stored, so a refused value leaves the buffer as it was.
    Field->Validate(Value);
    const Variant v = IsNullish(Value) ? Null() : Value;
    if (Field->FieldNo() > 0) {
        const size_t i = static_cast<size_t>(Field->FieldNo() - 1);
        // Gives a buffer that reads through its own copy of the row; writing a single value into
        // an empty list would lose the other columns.
        BufferValues(b);
        if (i >= b->Values.size()) b->Values.resize(FColumns.size(), Null());
        b->Values[i] = v;
    } else {
        const int i = Field->Index();
        if (i >= static_cast<int>(b->Calc.size())) b->Calc.resize(static_cast<size_t>(FieldCount()), Null());
        if (i >= 0) b->Calc[static_cast<size_t>(i)] = v;
    }
    const TDataSetState s = State();
    // In these states a value is being computed rather than edited by the user, so no field change
    // is announced.
    if (s != dsCalcFields && s != dsFilter && s != dsNewValue && s != dsInternalCalc)
        DataEvent(deFieldChange, reinterpret_cast<NativeInt>(Field));
}

int TCustomADODataSet::GetRecordCount() {
    CheckActive();
    // Waits for rows still arriving. The count is that of the view, so filtered-out records are
    // not in it.
    FetchAllRows();
    return ViewCount();
}

int TCustomADODataSet::GetRecNo() {
    CheckActive();
    if (State() == dsInsert) return -1;
    TRecBuf* b = ActiveRecBuf();
    return b ? b->RecNo : -1;
}

void TCustomADODataSet::SetRecNoValue(int Value) {
    CheckBrowseMode();
    FetchAllRows();
    const int count = ViewCount();
    if (count == 0) return;
    // Numbers outside the range go to the nearest record: with 120 records, 0 leads to 1 and 500
    // to 120.
    Value = std::clamp(Value, 1, count);
    if (Value == RecNo()) return;
    DoBeforeScroll();
    FCurrent = Value - 1;
    Resync({rmCenter});
    DoAfterScroll();
}

// Posts and deletes go straight to the server and nothing is cached, so a record counts as changed
// just while it is being inserted or edited.
TUpdateStatus TCustomADODataSet::UpdateStatus() {
    if (State() == dsInsert) return usInserted;
    if (State() == dsEdit && Modified()) return usModified;
    return usUnmodified;
}

// ---- filters and sorting -----------------------------------------------------------------------

void TCustomADODataSet::SetFilterText(const String& Value) {
    if (Active() && FFiltered) {
        // Done before the filter changes, because posting a pending edit may raise and should do
        // so with the old filter in force.
        CheckBrowseMode();
        // an expression that does not parse (an unbalanced quote) raises and changes nothing
        TFilterExpr check(this, AdoFilterText(Value), FFilterOptions + foCaseInsensitive);
    }
    FFilterText = Value;
    if (Active() && FFiltered) {
        ParseFilter();
        RebuildView();
        First();
    }
}

void TCustomADODataSet::SetFiltered(bool Value) {
    if (Value == FFiltered) return;
    if (Active()) {
        CheckBrowseMode();
        // Parsed once for the check alone, before FFiltered changes. Switching the filter off
        // needs no valid expression.
        if (Value) TFilterExpr check(this, AdoFilterText(FFilterText), FFilterOptions + foCaseInsensitive);
    }
    FFiltered = Value;
    if (Active()) {
        ParseFilter();
        RebuildView();
        First();
    }
}

void TCustomADODataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) {
    FOnFilterRecord = Value;
    if (Active() && FFiltered) {
        CheckBrowseMode();
        RebuildView();
        First();
    }
}

void TCustomADODataSet::SetFilterOptions(TFilterOptions Value) {
    FFilterOptions = Value;
    if (Active() && FFiltered) {
        CheckBrowseMode();
        // The options are fixed when the expression is made, so a change of them needs a new parse
        // and not just a new pass over the rows.
        ParseFilter();
        RebuildView();
        First();
    }
}

void TCustomADODataSet::SetSort(const String& Value) {
    // On a closed dataset the text is only kept; RebuildView reads it at the next open, and a
    // wrong field name raises there.
    if (!Active()) {
        FSort = Value;
        return;
    }
    CheckBrowseMode();
    const String old = FSort;
    const TRecBuf* b = ActiveRecBuf();
    // The Id of the current record is remembered so the same record stays current at its new place
    // after sorting.
    const int id = b ? b->RowId : -1;
    FSort = Value;
    try {
        RebuildView();
    } catch (...) {
        FSort = old;
        // FSort must be put back first, because RebuildView reads it. The view then matches the
        // property again and the error goes on to the caller.
        RebuildView();
        throw;
    }
    FCurrent = ViewIndexOf(id);
    if (FCurrent < 0)
        First();
    else
        Resync({});
}

// ---- requery, rows -----------------------------------------------------------------------------

void TCustomADODataSet::Requery() {
    CheckActive();
    CheckBrowseMode();
    FStream.reset();
    TPgResult result = Run();
    // Another number of columns means the fields no longer fit, and a full close and open defines
    // them anew. Otherwise the field objects stay and just the rows are replaced.
    if (result.ColumnCount() != static_cast<int>(FColumns.size())) {
        Close();
        Open();
        return;
    }
    LoadRows(std::move(result));
    RebuildView();
    First();
}

void TCustomADODataSet::InternalRefresh() {
    FStream.reset();
    TPgResult result = Run();
    // The fields have to stay in place during a refresh, so a changed column count is an error
    // here, where Requery would reopen.
    if (result.ColumnCount() != static_cast<int>(FColumns.size())) DatabaseError(Latin(SNoResultSet), this);
    const TRecBuf* b = ActiveRecBuf();
    const int index = b ? ViewIndexOf(b->RowId) : -1;
    // The current record is found again by its values, the one nearest its old place: others'
    // inserts and deletes (or a sort) move the records, so its place alone may name another.
    std::vector<Variant> kept;
    // Copied out now, since LoadRows frees the row they are read from.
    if (index >= 0) {
        const TRow& row = *ViewRow(index);
        for (size_t c = 0; c < FColumns.size(); ++c) kept.push_back(CellValue(row, c));
    }
    LoadRows(std::move(result));
    RebuildView();
    // The fallback when no row matches: the old place, or the last record if there are fewer now.
    FCurrent = std::min(index, ViewCount() - 1);
    if (kept.empty()) return;
    auto same = [&](int i) {
        const TRow& row = *ViewRow(i);
        for (size_t c = 0; c < kept.size(); ++c)
            if (!VarSameValue(CellValue(row, c), kept[c])) return false;
        return true;
    };
    const int count = ViewCount();
    // Searches outwards from the old place: from index 5 it tries 5, 4, 6, 3, 7 and so on. Among
    // rows with equal values the nearest therefore wins, and the search stops once both sides have
    // run out.
    for (int d = 0; d < count; ++d) {
        if (index - d >= 0 && index - d < count && same(index - d)) {
            FCurrent = index - d;
            return;
        }
        if (d && index + d < count && same(index + d)) {
            FCurrent = index + d;
            return;
        }
        if (index - d < 0 && index + d >= count) return;
    }
}

Variant TCustomADODataSet::GetRows(int Rows) {
    CheckBrowseMode();
    FetchAllRows();
    if (Eof() || ViewCount() == 0) return Null();
    const TRecBuf* b = ActiveRecBuf();
    const int start = b ? ViewIndexOf(b->RowId) : 0;
    int end = ViewCount();
    // A negative Rows takes the rest of the view. With ten records, the fourth current and Rows =
    // 5, indexes 3 to 7 are taken and the ninth record is current afterwards, so repeated calls
    // page through the data.
    if (Rows >= 0) end = std::min(end, start + Rows);
    const int fields = static_cast<int>(FColumns.size());
    const int n = end - start;
    if (n <= 0 || fields == 0) return Null();
    // The first dimension is the field and the second the row, as ADO lays out its GetRows array.
    Variant result = VarArrayCreate({0, fields - 1, 0, n - 1}, varVariant);
    for (int r = 0; r < n; ++r)
        for (int f = 0; f < fields; ++f)
            VarArrayPut(result, CellValue(*ViewRow(start + r), static_cast<size_t>(f)), {f, r});
    MoveBy(n);
    return result;
}

// ---- writing edits back ------------------------------------------------------------------------

const TCustomADODataSet::TTableInfo& TCustomADODataSet::TableFor(TPgOid Table) {
    for (const TTableInfo& t : FTables)
        if (t.Oid == Table) return t;
    // Asks the catalog once per table; the answer serves later writes until the dataset is closed
    // or opened again.
    TPgConnection& c = Client();
    TTableInfo info;
    info.Oid = Table;
    info.Name = c.TableName(Table);
    info.Columns = c.TableColumns(Table);
    info.Key = c.PrimaryKeyColumns(Table);
    FTables.push_back(std::move(info));
    return FTables.back();
}

String TCustomADODataSet::ColumnSql(int DefIndex) const {
    // Reads FTables without filling it, so TableFor must have run for the column's table before.
    // Without an entry the name comes back empty.
    const TColumnInfo& col = FColumns[static_cast<size_t>(DefIndex)];
    for (const TTableInfo& t : FTables)
        if (t.Oid == col.Table) return QuoteIdent(t.ColumnName(col.TableColumn));
    return {};
}

// Finds the one table a write goes to. The columns given must come from a single table, and a
// computed column among them raises as read-only. An empty list, from a delete or an insert with
// nothing set, falls back to the table the whole result comes from.
TPgOid TCustomADODataSet::TargetTable(const std::vector<int>& Columns) const {
    TPgOid table = 0;
    for (int i : Columns) {
        const TColumnInfo& col = FColumns[static_cast<size_t>(i)];
        if (!col.Table) DatabaseErrorFmt(Latin(DbConsts::SFieldReadOnly), {FieldDefs()->Items(i)->Name()}, const_cast<TCustomADODataSet*>(this));
        if (table && col.Table != table) DatabaseError(Latin(SSeveralTables), const_cast<TCustomADODataSet*>(this));
        table = col.Table;
    }
    if (!table) {
        // nothing names the table: the one table all columns come from
        for (const TColumnInfo& col : FColumns) {
            if (!col.Table) continue;
            if (table && col.Table != table) DatabaseError(Latin(SSeveralTables), const_cast<TCustomADODataSet*>(this));
            table = col.Table;
        }
    }
    if (!table) DatabaseError(Latin(SInsufficientKey), const_cast<TCustomADODataSet*>(this));
    return table;
}

void TCustomADODataSet::ApplyReturned(const TPgResult& Result, TPgOid Table, std::vector<Variant>& Values) {
    if (Result.RowCount() != 1) return;
    // k counts through the returning list, which the callers build by walking FColumns with the
    // same table test. The two must stay in step. Columns of other tables keep the values they
    // had.
    int k = 0;
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Table == Table) Values[i] = ToFieldType(Result.Value(0, k++), static_cast<int>(i));
}

// Runs a write that must hit exactly one row and undoes it otherwise. It goes straight to the
// client, so the connection's statement events do not see it.
TPgResult TCustomADODataSet::ExecuteOneRow(const String& Sql, const std::vector<TPgParam>& Params) {
    TPgConnection& c = Client();
    // Within the caller's transaction a savepoint takes the place of a transaction: the server
    // refuses further statements after an error until it is rolled back to, so the caller can
    // carry on after a failed write.
    const bool own = !c.InTransaction();
    auto undo = [&] {
        try {
            if (own)
                c.Rollback();
            else
                c.Execute(QStringLiteral("rollback to savepoint sdelka_row; release savepoint sdelka_row"));
        } catch (const Exception&) {
        }
    };
    if (own)
        c.BeginTransaction();
    else
        c.Execute(QStringLiteral("savepoint sdelka_row"));
    TPgResult r;
    try {
        r = c.Execute(Sql, Params);
    } catch (...) {
        undo();
        throw;
    }
    // No row means the record was changed or deleted since it was read; several mean the condition
    // did not identify it. Either way the change is taken back before raising.
    if (r.RowsAffected() != 1) {
        undo();
        DatabaseError(Latin(r.RowsAffected() == 0 ? SRowNotLocated : SInsufficientKey), this);
    }
    if (own)
        c.Commit();
    else
        c.Execute(QStringLiteral("release savepoint sdelka_row"));
    return r;
}

String TCustomADODataSet::WhereOfRow(const TTableInfo& Table, const TRow& Row, std::vector<TPgParam>& Params) {
    // the key, when every key column is in the result
    std::vector<int> keyDefs;
    for (int attnum : Table.Key) {
        int found = -1;
        for (size_t i = 0; i < FColumns.size(); ++i)
            if (FColumns[i].Table == Table.Oid && FColumns[i].TableColumn == attnum) found = static_cast<int>(i);
        if (found < 0) {
            // One missing key column makes the key useless: with a key of two columns and one of
            // them selected, several rows could match. The empty list then leads to comparing the
            // table's columns in the result instead.
            keyDefs.clear();
            break;
        }
        keyDefs.push_back(found);
    }
    const bool byKey = !Table.Key.empty() && !keyDefs.empty();
    if (!byKey)
        for (size_t i = 0; i < FColumns.size(); ++i)
            if (FColumns[i].Table == Table.Oid) keyDefs.push_back(static_cast<int>(i));
    if (keyDefs.empty()) DatabaseError(Latin(SInsufficientKey), this);
    QStringList terms;
    for (int i : keyDefs) {
        const TColumnInfo& col = FColumns[static_cast<size_t>(i)];
        // Compares with the values held in the row, not with the edit buffer, so an edit that
        // changes the key still finds the record under its old key.
        TPgParam p = TPgParam::FromVariant(CellValue(Row, static_cast<size_t>(i)), KindOfOid(col.Type));
        String lhs = ColumnSql(i);
        switch (col.Type) {
            case PgType::Int2: case PgType::Int4: case PgType::Int8: case PgType::Float4: case PgType::Float8:
            case PgType::Numeric: case PgType::Bool: case PgType::Date: case PgType::Bytea:
                // Pins the parameter to the column's own type, so the server compares the two
                // without guessing a type from the value.
                p.Type = col.Type;
                break;
            case PgType::Timestamp: case PgType::TimestampTz:
                // the client holds milliseconds
                lhs = lhs + QStringLiteral("::timestamp(3)");
                p.Type = PgType::Timestamp;
                break;
            case PgType::Time: case PgType::TimeTz:
                lhs = lhs + QStringLiteral("::time(3)");
                p.Type = PgType::Time;
                break;
            case PgType::Text: case PgType::VarChar: case PgType::BpChar:
                break;
            default:
                // Other types compare by their text form; some of them, json for example, have no
                // equality operator of their own.
                lhs = lhs + QStringLiteral("::text");
                p.Type = PgType::Text;
                break;
        }
        Params.push_back(std::move(p));
        // Numbered after appending, so the references continue behind parameters already there: in
        // an update that sets two columns the first one here is $3.
        const String ref = u'$' + QString::number(Params.size());
        // Key columns are not null, so a plain = will do. In the comparison by column values a
        // null has to match a null, which = does not give and "is not distinct from" does.
        terms << (byKey ? lhs + QStringLiteral(" = ") + ref : lhs + QStringLiteral(" is not distinct from ") + ref);
    }
    return terms.join(QStringLiteral(" and "));
}

namespace {
String ReturningList(const std::vector<String>& Columns) {
    QStringList l;
    for (const String& c : Columns) l << c;
    return l.join(QStringLiteral(", "));
}
}  // namespace

void TCustomADODataSet::ResolveInsert(std::vector<Variant>& Values) {
    // Nulls are left out of the statement, so the server fills those columns with their defaults.
    // The returning list then brings back what it stored, generated keys included.
    std::vector<int> set;
    for (size_t i = 0; i < Values.size(); ++i)
        if (!IsNullish(Values[i])) set.push_back(static_cast<int>(i));
    const TPgOid table = TargetTable(set);
    const TTableInfo& info = TableFor(table);
    QStringList cols, refs;
    std::vector<TPgParam> params;
    for (int i : set) {
        cols << ColumnSql(i);
        params.push_back(TPgParam::FromVariant(Values[static_cast<size_t>(i)], KindOfOid(FColumns[static_cast<size_t>(i)].Type)));
        refs << u'$' + QString::number(params.size());
    }
    std::vector<String> returning;
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Table == table) returning.push_back(ColumnSql(static_cast<int>(i)));
    String sql = QStringLiteral("insert into ") + info.Name;
    // With nothing set there is no column list to write, and "default values" is the form the
    // server takes for such a row.
    sql += cols.isEmpty() ? QStringLiteral(" default values")
                          : QStringLiteral(" (") + cols.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                                refs.join(QStringLiteral(", ")) + u')';
    sql += QStringLiteral(" returning ") + ReturningList(returning);
    const TPgResult r = RunStatement(sql, params);
    ApplyReturned(r, table, Values);
}

void TCustomADODataSet::ResolveUpdate(const TRow& Row, std::vector<Variant>& Values) {
    // Only columns whose value differs from the row's are set, and with none changed no statement
    // is sent. The values for the set list take the first numbers; WhereOfRow continues behind
    // them.
    std::vector<int> changed;
    for (size_t i = 0; i < Values.size() && i < FColumns.size(); ++i)
        if (!SameValue(CellValue(Row, i), Values[i])) changed.push_back(static_cast<int>(i));
    if (changed.empty()) return;
    const TPgOid table = TargetTable(changed);
    const TTableInfo& info = TableFor(table);
    QStringList sets;
    std::vector<TPgParam> params;
    for (int i : changed) {
        params.push_back(TPgParam::FromVariant(Values[static_cast<size_t>(i)], KindOfOid(FColumns[static_cast<size_t>(i)].Type)));
        sets << ColumnSql(i) + QStringLiteral(" = $") + QString::number(params.size());
    }
    const String where = WhereOfRow(info, Row, params);
    std::vector<String> returning;
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Table == table) returning.push_back(ColumnSql(static_cast<int>(i)));
    const String sql = QStringLiteral("update ") + info.Name + QStringLiteral(" set ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" where ") + where + QStringLiteral(" returning ") + ReturningList(returning);
    const TPgResult r = ExecuteOneRow(sql, params);
    ApplyReturned(r, table, Values);
}

void TCustomADODataSet::ResolveDelete(const TRow& Row) {
    // No columns are named, so the result must come from a single table; a delete from a join
    // raises here.
    const TPgOid table = TargetTable({});
    const TTableInfo& info = TableFor(table);
    std::vector<TPgParam> params;
    const String where = WhereOfRow(info, Row, params);
    ExecuteOneRow(QStringLiteral("delete from ") + info.Name + QStringLiteral(" where ") + where, params);
}

void TCustomADODataSet::InternalPost() {
    inherited::InternalPost();
    FetchAllRows();  // an inserted row goes among all the rows
    TRecBuf* b = Buf(ActiveBuffer());
    if (State() == dsEdit) {
        TRow* row = FindRow(b->RowId);
        if (!row) DatabaseError(Latin(DbConsts::SRecordNotFound), this);
        // Works on a copy: if the server refuses the update, the buffer still holds the user's
        // edit and the row its old values.
        std::vector<Variant> values = BufferValues(b);
        ResolveUpdate(*row, values);
        // From now on the row answers from these values, which include what the server returned,
        // and no longer from the result it was fetched in.
        row->Values = std::make_unique<std::vector<Variant>>(values);
        b->Values = std::move(values);
        return;
    }
    // insert
    std::vector<Variant> values = BufferValues(b);
    values.resize(FColumns.size(), Null());
    ResolveInsert(values);
    TRowPtr row = std::make_unique<TRow>();
    row->Id = FNextId++;
    row->Values = std::make_unique<std::vector<Variant>>(values);
    // The place of the new row: the beginning or the end by the buffer's flag, otherwise in front
    // of the row whose Id the buffer carries, or at the end when that row is not in view.
    int at = ViewCount();
    if (b->Flag == bfBOF) {
        at = 0;
    } else if (b->Flag != bfEOF) {
        const int i = ViewIndexOf(b->RowId);
        if (i >= 0) at = i;
    }
    FView->Insert(at, row.get());
    b->RowId = row->Id;
    b->Row = row.get();
    b->Values = std::move(values);
    // Moving the owner does not move the row, so the pointers handed to the view and the buffer
    // stay good. The Id was the highest so far, which keeps FRows in Id order.
    FRows.push_back(std::move(row));
    FCurrent = at;
}

void TCustomADODataSet::InternalAddRecord(TRecordBuffer Buffer, bool Append) {
    FetchAllRows();
    TRecBuf* b = Buf(Buffer);
    std::vector<Variant> values = BufferValues(b);
    values.resize(FColumns.size(), Null());
    ResolveInsert(values);
    TRowPtr row = std::make_unique<TRow>();
    row->Id = FNextId++;
    row->Values = std::make_unique<std::vector<Variant>>(std::move(values));
    // An inserted record goes in at the current position, held within the view: the -1 before the
    // first record gives 0.
    const int at = Append ? ViewCount() : std::max(0, std::min(FCurrent, ViewCount()));
    FView->Insert(at, row.get());
    FRows.push_back(std::move(row));
    FCurrent = at;
}

void TCustomADODataSet::InternalDelete() {
    FetchAllRows();
    TRecBuf* b = Buf(ActiveBuffer());
    TRow* row = FindRow(b->RowId);
    if (!row) DatabaseError(Latin(DbConsts::SRecordNotFound), this);
    // DeleteBookmarkedRecords has already deleted its rows on the server and sets the flag, so
    // here they just leave the dataset. Otherwise a refusal by the server raises before anything
    // local has changed.
    if (!FDeletesWritten) ResolveDelete(*row);
    const int index = ViewIndexOfRow(row);
    if (index >= 0) FView->Delete(index);
    // Before the row's values are dropped: buffers that read through to the row take their copy
    // from it now.
    ForgetRow(row);
    row->Deleted = true;
    row->Values.reset();
    DropOwnRow(row);
    // The following record moves into the freed place and becomes current. After the last one was
    // deleted it is the record before, and -1 once the view is empty.
    FCurrent = index >= 0 ? index : FCurrent;
    if (FCurrent >= ViewCount()) FCurrent = ViewCount() - 1;
}

// Deletes the marked records as a whole: either the server takes all of the deletes or none stays.
// Invalid bookmarks are skipped, and the rows leave the dataset only after the server's part is
// done.
void TCustomADODataSet::DeleteBookmarkedRecords(const std::vector<TBookmark>& Bookmarks) {
    CheckBrowseMode();
    FetchAllRows();
    std::vector<TBookmark> live;
    std::vector<const TRow*> rows;
    std::unordered_set<const TRow*> marked;  // a row marked twice goes once
    for (const TBookmark& bm : Bookmarks) {
        if (!BookmarkValid(bm)) continue;
        int id;
        std::memcpy(&id, bm.data(), sizeof(int));
        if (const TRow* row = FindRow(id); row && marked.insert(row).second) {
            live.push_back(bm);
            rows.push_back(row);
        }
    }
    if (live.empty()) return;
    // A dataset that takes no deletes refuses them before the server sees any, and so does a
    // BeforeDelete that refuses one of the records.
    CheckCanModify();
    CheckBookmarkedDeletes(this, live);
    TPgConnection& c = Client();
    // Either way the client is in a transaction during the loop, so ExecuteOneRow sets its own
    // savepoint for each row inside this bracket instead of committing row by row.
    const bool own = !c.InTransaction();
    if (own)
        c.BeginTransaction();
    else
        c.Execute(QStringLiteral("savepoint sdelka_rows"));
    try {
        for (const TRow* row : rows) ResolveDelete(*row);
    } catch (...) {
        try {
            if (own)
                c.Rollback();
            else
                c.Execute(QStringLiteral("rollback to savepoint sdelka_rows; release savepoint sdelka_rows"));
        } catch (const Exception&) {
        }
        throw;
    }
    if (own)
        c.Commit();
    else
        c.Execute(QStringLiteral("release savepoint sdelka_rows"));
    // The server holds the deletes now: the rows only leave the dataset.
    DeleteWrittenRecords(this, live, FDeletesWritten);
}

// ---- TADOQuery, TADODataSet, TADOTable, TADOStoredProc -----------------------------------------

TADOQuery::TADOQuery(TComponent* AOwner) : TCustomADODataSet(AOwner), FSQL(NewOwned<TStringList>()) {
    // Editing the list of lines counts as a change of the query, so SQLChanged closes the dataset
    // and rebuilds the parameters; those whose names stay keep their values.
    FSQL->OnChange = TNotifyEvent(this, &TADOQuery::SQLChanged);
}

TADOQuery::~TADOQuery() = default;

void TADOQuery::SQLChanged(TObject*) {
    if (Active()) Close();
    CommandTextChanged(FSQL->Text());
}

int TADOQuery::ExecSQL() { return ExecuteCommand(); }

TADODataSet::TADODataSet(TComponent* AOwner) : TCustomADODataSet(AOwner) {}

void TADODataSet::SetCommandText(const String& Value) {
    if (Active()) Close();
    FCommandText = Value;
    // A table name holds no parameters, so it is not parsed; for a command text the parameter list
    // follows the new text.
    if (FCommandType == cmdText || FCommandType == cmdUnknown) CommandTextChanged(Value);
}

String TADODataSet::CommandTextForOpen() const {
    // The name goes in as given, so it may carry a schema, and one that needs quotes has to bring
    // them.
    if (FCommandType == cmdTable || FCommandType == cmdTableDirect) return QStringLiteral("select * from ") + FCommandText;
    return FCommandText;
}

TADOTable::TADOTable(TComponent* AOwner) : TCustomADODataSet(AOwner) { FCommandType = cmdTable; }

void TADOTable::SetTableName(const String& Value) {
    if (Active()) Close();
    FTableName = Value;
}

String TADOTable::CommandTextForOpen() const { return QStringLiteral("select * from ") + FTableName; }

TADOStoredProc::TADOStoredProc(TComponent* AOwner) : TCustomADODataSet(AOwner) { FCommandType = cmdStoredProc; }

String TADOStoredProc::CommandTextForOpen() const {
    // Builds a call with a named placeholder per input, for example select * from f(:a, :b).
    // Outputs and the return value are not passed: the server gives them back as columns of the
    // result, where ExecProc picks them up.
    QStringList args;
    for (int i = 0; i < Parameters()->Count(); ++i) {
        const TParameter* p = Parameters()->Items(i);
        if (p->Direction() == pdInput || p->Direction() == pdInputOutput || p->Direction() == pdUnknown)
            args << u':' + p->Name();
    }
    return QStringLiteral("select * from ") + FProcedureName + u'(' + args.join(QStringLiteral(", ")) + u')';
}

void TADOStoredProc::ExecProc() {
    const String text = CommandTextForOpen();
    // Parsed whatever the parameter checking says, because the call text is made of placeholders.
    const TPgParsedSql parsed = ParsePgSqlParams(text);
    const TPgResult r = RunStatement(parsed.Sql, PgParamsByName(Parameters(), parsed.Names));
    if (r.RowCount() == 0) return;
    for (int i = 0; i < Parameters()->Count(); ++i) {
        TParameter* p = Parameters()->Items(i);
        if (p->Direction() == pdInput) continue;
        // Outputs are matched by column name. A return value may come under another name, the
        // function's for example, so a result with a single column serves it as well. Values come
        // from the first row, and a parameter without a matching column keeps what it had.
        int col = r.ColumnIndex(p->Name());
        if (col < 0 && p->Direction() == pdReturnValue && r.ColumnCount() == 1) col = 0;
        if (col >= 0) p->SetValue(r.Value(0, col));
    }
}

// ---- TADOCommand -------------------------------------------------------------------------------

TADOCommand::TADOCommand(TComponent* AOwner) : TComponent(AOwner), FParameters(NewOwned<TParameters>(this)) {}

TADOCommand::~TADOCommand() {
    if (FConnection) FConnection->UnRegisterClient(this);  // deleted without Free
}

void TADOCommand::BeforeDestruction() {
    if (FConnection) {
        // Taken off the connection's list before the inherited teardown, and the pointer cleared,
        // so the destructor does not unregister a second time.
        FConnection->UnRegisterClient(this);
        FConnection = nullptr;
    }
    inherited::BeforeDestruction();
}

// As for the datasets, a connection component and a connection string exclude each other; a
// command has nothing open, so there is nothing to close first.
void TADOCommand::SetConnection(TADOConnection* Value) {
    if (Value == FConnection) return;
    if (FConnection) {
        FConnection->UnRegisterClient(this);
        FConnection->RemoveFreeNotification(this);
    }
    FConnection = Value;
    if (FConnection) {
        FConnection->RegisterClient(this);
        FConnection->FreeNotification(this);
        FConnectionString.clear();
        FOwnClient.reset();
    }
}

void TADOCommand::SetConnectionString(const String& Value) {
    if (Value == FConnectionString) return;
    FConnectionString = Value;
    FOwnClient.reset();
    if (!Value.isEmpty()) SetConnection(nullptr);
}

void TADOCommand::Notification(TComponent* AComponent, TOperation Operation) {
    inherited::Notification(AComponent, Operation);
    // The connection is going away: drop the pointer while it still exists. The next Execute then
    // raises unless a connection or a string is set.
    if (Operation == opRemove && AComponent == FConnection) SetConnection(nullptr);
}

void TADOCommand::SetCommandText(const String& Value) {
    FCommandText = Value;
    // Rebuilds the parameter list from the new text and keeps what was set on names that stay. The
    // stored text is untouched; Execute parses it again.
    if (FParamCheck && (FCommandType == cmdText || FCommandType == cmdUnknown)) FParameters->ParseSQL(Value, true);
}

TPgConnection& TADOCommand::Client() {
    if (FConnection) return FConnection->Client();
    if (FConnectionString.isEmpty()) DatabaseError(Latin(SMissingConnection), this);
    if (!FOwnClient) FOwnClient = std::make_unique<TPgConnection>();
    // The command's own session is opened on the first statement and stays open for the following
    // ones.
    if (!FOwnClient->Connected()) FOwnClient->Open(FConnectionString);
    return *FOwnClient;
}

void TADOCommand::Execute() {
    int n;
    Execute(n);
}

void TADOCommand::Execute(int& RecordsAffected) {
    String text = FCommandText;
    if (FCommandType == cmdTable || FCommandType == cmdTableDirect) text = QStringLiteral("select * from ") + text;
    TPgResult r;
    // Through the connection, whose events see its commands' statements.
    auto run = [this](const String& Sql, const std::vector<TPgParam>& Params = {}) {
        TPgConnection& client = Client();
        // Lives just for this one statement; the client's former limit comes back when the lambda
        // returns or throws.
        const TCommandLimit limit(FConnection ? static_cast<TComponent*>(FConnection) : this, client, FCommandTimeout);
        return FConnection ? FConnection->ExecuteStatement(Sql, Params) : client.Execute(Sql, Params);
    };
    if (FParamCheck) {
        const TPgParsedSql parsed = ParsePgSqlParams(text);
        r = run(parsed.Sql, PgParamsByName(FParameters.get(), parsed.Names));
    } else {
        r = run(text);
    }
    // Only the count is kept and rows the statement returned are dropped; reading rows takes a
    // dataset.
    RecordsAffected = static_cast<int>(r.RowsAffected());
}

// Out of line: each class's vtable and typeinfo have their home in this library.
TParameters::~TParameters() = default;

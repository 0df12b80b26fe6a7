/*
 * Writes a changed record to an SQL server: builds the statement from the record's status, fetches
 * server-made key values before or after it, and frames a run of records in a transaction. A
 * record passes from the resolver or a connection provider, where an assigned handler comes first,
 * to the operations of a server type, which query what they need and call the driver's
 * DoUpdateRecord. Server types are found by name in a registry that belongs to the grid
 * environment. Value queries and transaction statements share the driver's service command, so one
 * overwrites the text the other left.
 */
#include "grid/memtable/dynasqlvz.h"

#include "grid/core/gridenvvz.h"
#include "grid/core/valueutilsvz.h"
#include "grid/memtable/sqldatadrivervz.h"
#include "platform/db/fields.h"
#include "platform/db/params.h"
#include "platform/rtl/lists.h"

#include <tuple>
#include <utility>

namespace {

const char* const SNoKeyFields = "DynaSQLParams.KeyFields is empty: a generated update or delete would touch every row";
const char* const SInvalidFieldName = "Invalid field name \"%1\" in field list \"%2\"";
const char* const SServerTypeRegistered = "Server type w ith name: \"%1\" is already registered";
const char* const SServerTypeMissing = "Server type w ith name \"%1\" does not exist.";

using TServerTypesVz = std::vector<std::pair<String, TServerSpecOperationsFactoryVz>>;

// The server types registered and the resolver installed, a part of the grid environment: the list of
// types is put back, and what was installed before (one installed by a test stays the test's).
struct TServerTypeRegistry : TGridEnvironmentPartVz {
    TServerTypesVz Items;
    TOwned<TServerSpecOperationsVz> Default;
    TOwned<TSQLDataDriverResolver> OwnResolver = NewOwned<TSQLDataDriverResolver>();
    TSQLDataDriverResolver* Resolver = nullptr;  // nullptr: the unit's own
    // The pair's type matters: Restore casts the any back to exactly this type, and a change on
    // one side only would make the cast throw. Default and OwnResolver are not saved, since a
    // restore leaves them in place.
    std::any Save() const override { return std::pair(Items, Resolver); }
    void Restore(const std::any& Saved) override {
        if (Saved.has_value()) std::tie(Items, Resolver) = std::any_cast<std::pair<TServerTypesVz, TSQLDataDriverResolver*>>(Saved);
        else {
            // With nothing saved the registry goes back to its first state. A temporary registry
            // is built just to take the built-in list from its constructor.
            Items = TServerTypeRegistry().Items;
            Resolver = nullptr;
        }
    }
    TServerTypeRegistry() {
        Items.emplace_back(TServerSpecOperationsVz::GetServerTypeName(),
                           [] { return New<TServerSpecOperationsVz>(); });
        Add<TOracleSpecOperationsVz>();
        Add<TMSSQLSpecOperationsVz>();
        Add<TInterbaseSpecOperationsVz>();
        Add<TInfromixSpecOperationsVz>();
        Add<TDB2SpecOperationsVz>();
        Add<TSybaseSpecOperationsVz>();
        Add<TMSAccessSpecOperationsVz>();
        Add<TPostgreSQLSpecOperationsVz>();
        Default = NewOwned<TServerSpecOperationsVz>();
    }
    template <class T>
    void Add() {
        // The cast gives the lambda the base pointer as its return type, so the factories of
        // different classes fit the same list.
        Items.emplace_back(T::GetServerTypeName(), [] { return static_cast<TServerSpecOperationsVz*>(New<T>()); });
    }
    // Answers the first match without regard to case, or -1. Registration and creation both look
    // names up here, so they agree on when two names are the same.
    int IndexOf(const String& Name) const {
        for (size_t i = 0; i < Items.size(); ++i)
            if (QString::compare(Items[i].first, Name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
        return -1;
    }
};

TServerTypeRegistry& Registry() { return GridEnvironmentVz().Part<TServerTypeRegistry>(); }

}  // namespace

// Splits a comma list into trimmed names and drops the blank ones: "ID,,NAME" gives ID and NAME.
// An empty text gives an empty list, which the statement builder takes as having no keys.
QStringList CommaList(const String& Text) {
    TStringList l;
    l.SetCommaText(Text);
    QStringList r;
    for (int i = 0; i < l.Count(); ++i)
        if (!l.Strings(i).trimmed().isEmpty()) r << l.Strings(i).trimmed();
    return r;
}

// ---- registry -----------------------------------------------------------------------------------

void RegisterServerSpecOperationsClass(const String& ServerTypeName, TServerSpecOperationsFactoryVz Factory) {
    TServerTypeRegistry& r = Registry();
    if (r.IndexOf(ServerTypeName) >= 0) throw Exception(QString::fromLatin1(SServerTypeRegistered).arg(ServerTypeName));
    r.Items.emplace_back(ServerTypeName, Factory);
}

int ServerSpecOperationsCount() { return static_cast<int>(Registry().Items.size()); }

// An index out of range throws from at(); a negative one does too, as the cast turns it into a
// very large number.
String ServerSpecOperationsName(int Index) { return Registry().Items.at(static_cast<size_t>(Index)).first; }

// Makes a new object with each call, and the caller owns it, as SetServerType does. An unknown
// name raises instead of falling back to the default operations.
TServerSpecOperationsVz* CreateServerSpecOperations(const String& ServerTypeName) {
    const int i = Registry().IndexOf(ServerTypeName);
    if (i < 0) throw Exception(QString::fromLatin1(SServerTypeMissing).arg(ServerTypeName));
    return Registry().Items[static_cast<size_t>(i)].second();
}

// This object is shared and belongs to the registry, so callers must not free it.
TServerSpecOperationsVz* DefaultServerSpecOperations() { return Registry().Default.get(); }

// ---- TServerSpecOperationsVz --------------------------------------------------------------------

void TServerSpecOperationsVz::AddWhereClause(QStringList& Lines, const QStringList& Keys, TComponent* Owner) {
    if (Keys.isEmpty()) return;
    Lines << u"where"_S;
    for (int i = 0; i < Keys.size(); ++i)
        Lines << u" "_S + QuotedSQLName(Keys[i], false, Owner) + u" = :OLD_"_S + Keys[i] +
                     (i + 1 < Keys.size() ? u" and"_S : String());
}

// Keeps the fields whose current value differs from the old one, in the order given. A name the
// record does not have raises instead of being skipped, since skipping it would silently lose a
// change.
QStringList TServerSpecOperationsVz::GetChangedFields(const QStringList& Fields, TMemoryRecordVz* MemRec) {
    TMTDataStructVz* ds = MemRec->DataStruct();
    QStringList changed;
    for (const String& f : Fields) {
        const int i = ds->FieldIndex(f);
        // The arg call with two arguments fills both places in one pass, so a percent sign inside
        // the field name is not taken for a place to fill.
        if (i < 0) throw Exception(QString::fromLatin1(SInvalidFieldName).arg(f, Fields.join(u',')));
        if (!VarEqualsVz(MemRec->GetDataValue(i, dvvValueVz), MemRec->GetDataValue(i, dvvOldValueVz))) changed << f;
    }
    return changed;
}

bool TServerSpecOperationsVz::UpdateRecord(TCustomSQLDataDriverVz* SQLDataDriver, TMemTableDataVz* MemTableData,
                                           TMemoryRecordVz* MemRec) {
    return SQLDataDriver->DoUpdateRecord(MemTableData, MemRec);
}

// Makes the command's text for the record's status: insert, update or delete. The text comes out
// empty when an update has no field to set, or when the status is none of these three.
void TServerSpecOperationsVz::GenerateDynaSQLCommand(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command) {
    TCustomSQLDataDriverVz* drv = Command->DataDriver();
    TDynaSQLParamsVz* d = drv->DynaSQLParams();
    Command->SetCommandType(cthUpdateQuery);
    const TUpdateStatus status = MemRec->UpdateStatus();
    QStringList fields;
    d->GetUpdateFields(fields, MemRec);
    // Only an update is narrowed to the changed fields; an insert has to send its values whether
    // or not they were edited.
    if (d->SkipUnchangedFields && status == usModified) fields = GetChangedFields(fields, MemRec);
    QStringList keys = CommaList(d->KeyFields);
    // A name written in another case than the record's field (KeyFields "ID" over a field "id")
    // is quoted as the field is spelled: a quoted name is matched by the server exactly.
    TMTDataStructVz* ds = MemRec->DataStruct();
    // Both lists are rewritten in place before any text is built, so the parameter names take the
    // record's spelling along with the columns. A name the record does not know stays as it was
    // written.
    for (QStringList* names : {&keys, &fields})
        for (String& n : *names)
            if (TMTDataFieldVz* f = ds ? ds->FindField(n) : nullptr) n = f->FieldName();
    // Never a statement that would touch every row of the table (an update with nothing to set
    // makes no statement at all).
    if (((status == usModified && !fields.isEmpty()) || status == usDeleted) && keys.isEmpty())
        DatabaseError(QString::fromLatin1(SNoKeyFields), drv);
    QStringList lines;
    // Writes one bracketed list, of columns or of parameters. The insert calls it twice, and since
    // both runs filter the same names in the same order, each column meets its own parameter. Key
    // ID with fields NAME and QTY gives (ID, NAME, QTY) and then (:ID, :NAME, :QTY), when
    // CanUpdateField accepts all three.
    auto columnList = [&](bool AsParams) {
        String line = u"  ("_S;
        String sep;
        auto walk = [&](const QStringList& Names, auto Accept) {
            for (int i = 0; i < Names.size(); ++i) {
                if (!Accept(Names[i])) continue;
                // The separator is empty until a name has been accepted, so names refused at the
                // start leave no stray comma. It carries over from the keys to the fields.
                line += sep + (AsParams ? u':' + Names[i] : QuotedSQLName(Names[i], false, drv));
                sep = u", "_S;
                // Breaks a line once it is longer than 70 characters. The comma then opens the
                // next line, because the separator is written before a name and not after it.
                if (line.size() > 70 && i + 1 < Names.size()) {
                    lines << line;
                    line = u"   "_S;
                }
            }
        };
        walk(keys, [&](const String& k) {
            // A key that is also in the field list is left to the second walk; otherwise the
            // insert would name the same column twice.
            return drv->CanUpdateField(status, k) && !fields.contains(k, Qt::CaseInsensitive);
        });
        walk(fields, [&](const String& f) { return drv->CanUpdateField(status, f); });
        lines << line + u')';
    };
    if (status == usInserted) {
        lines << u"insert into "_S + QuotedSQLName(d->UpdateTable.trimmed(), true, drv);
        columnList(false);
        lines << u"values"_S;
        columnList(true);
    } else if (status == usModified) {
        // For table T, key ID and fields NAME and QTY the lines read: update T, set, NAME = :NAME,
        // then QTY = :QTY, where, ID = :OLD_ID, the comma standing after each assignment but the
        // last. The check above has made sure that keys is not empty here.
        if (!fields.isEmpty()) {
            lines << u"update "_S + QuotedSQLName(d->UpdateTable.trimmed(), true, drv) << u"set"_S;
            for (int i = 0; i < fields.size(); ++i)
                lines << u" "_S + QuotedSQLName(fields[i], false, drv) + u" = :"_S + fields[i] +
                             (i + 1 < fields.size() ? u","_S : String());
            AddWhereClause(lines, keys, drv);
        }
    } else if (status == usDeleted) {
        lines << u"delete from "_S + QuotedSQLName(d->UpdateTable.trimmed(), true, drv);
        AddWhereClause(lines, keys, drv);
    }
    Command->SetCommandText(lines.join(u'\n'));
}

// Runs a query on the driver's service command and answers the first field of the first row. The
// result stays unassigned when there is no open cursor, no row or no field, which callers test
// with VarIsEmpty.
Variant TServerSpecOperationsVz::ServiceQueryValue(TCustomSQLDataDriverVz* Driver, const String& SQL, TParams* Params) {
    TCustomSQLCommandVz* cmd = Driver->ServiceCommand();
    cmd->SetCommandType(cthSelectQuery);
    cmd->SetCommandText(SQL);
    // The parameters are set after the text, because setting a text can make the command's
    // parameters afresh.
    if (Params) cmd->SetParams(Params);
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    // Declared before Execute, so a cursor that was handed out with freeOnEof set is freed even
    // when reading its value raises.
    TDataDriverCursorHolderVz held(cursor, freeOnEof);
    Variant result;
    cmd->Execute(cursor, freeOnEof);
    if (cursor && cursor->Active() && !cursor->IsEmpty() && cursor->Fields()->Count() > 0)
        result = cursor->Fields()->Fields(0)->AsVariant();
    return result;
}

// Puts a server-made value into the record between Edit and Post. A field the record does not have
// is ignored without an error.
void TServerSpecOperationsVz::StoreRecordValue(TMemoryRecordVz* MemRec, const String& FieldName, const Variant& Value) {
    const int fi = MemRec->DataStruct()->FieldIndex(FieldName);
    if (fi < 0) return;
    MemRec->Edit();
    MemRec->SetDataValue(fi, dvvValueVz, Value);
    MemRec->Post();
}

// Runs one value query for an inserted record and stores the answer in the field that FieldParam
// names in SpecParams. With an empty NameParam, Format is already the whole statement; otherwise
// the parameter's value fills %1. GENERATOR set to GEN_ORDERS turns the format "SELECT GEN_ID(%1,
// 1) FROM RDB$DATABASE" into "SELECT GEN_ID(GEN_ORDERS, 1) FROM RDB$DATABASE". If a needed setting
// is missing or the field is unknown, no query is sent.
void TServerSpecOperationsVz::QueryIntoField(TCustomSQLDataDriverVz* Driver, TMemoryRecordVz* MemRec,
                                             const String& NameParam, const String& Format, const String& FieldParam) {
    if (MemRec->UpdateStatus() != usInserted) return;
    TStrings* sp = Driver->SpecParams();
    const String name = NameParam.isEmpty() ? String() : sp->Values(NameParam).trimmed();
    if (!NameParam.isEmpty() && name.isEmpty()) return;
    const String field = sp->Values(FieldParam);
    if (field.isEmpty() || MemRec->DataStruct()->FieldIndex(field) < 0) return;
    // Only the check is wanted and the quoted result is dropped: the name goes into the format as
    // it was written.
    if (!name.isEmpty()) QuotedSQLName(name, true, Driver);  // refuses what is not a plain name
    const Variant v = ServiceQueryValue(Driver, name.isEmpty() ? Format : Format.arg(name), nullptr);
    if (!VarIsEmpty(v)) StoreRecordValue(MemRec, field, v);
}

// ---- the other server types ---------------------------------------------------------------------

bool TOracleSpecOperationsVz::UpdateRecord(TCustomSQLDataDriverVz* SQLDataDriver, TMemTableDataVz* MemTableData,
                                           TMemoryRecordVz* MemRec) {
    QueryIntoField(SQLDataDriver, MemRec, u"SEQUENCE"_S, u"SELECT %1.curval FROM dual"_S, u"SEQUENCE_FIELD"_S);
    return SQLDataDriver->DoUpdateRecord(MemTableData, MemRec);
}

void TMSSQLSpecOperationsVz::GetBackUpdatedValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command, TDataSet*) {
    // The statement reads the last identity value of the session, so it has to run on the
    // connection that did the insert and before that connection inserts anything else. No object
    // has to be named, hence the empty name parameter.
    QueryIntoField(Command->DataDriver(), MemRec, String(), u"SELECT @@IDENTITY"_S, u"AUTO_INCREMENT_FIELD"_S);
}

bool TInterbaseSpecOperationsVz::UpdateRecord(TCustomSQLDataDriverVz* SQLDataDriver, TMemTableDataVz* MemTableData,
                                              TMemoryRecordVz* MemRec) {
    // Step 1 advances the generator: one standing at 41 gives 42. The value is stored before
    // DoUpdateRecord runs, so the insert itself can send it.
    QueryIntoField(SQLDataDriver, MemRec, u"GENERATOR"_S, u"SELECT GEN_ID(%1, 1) FROM RDB$DATABASE"_S,
                   u"GENERATOR_FIELD"_S);
    return SQLDataDriver->DoUpdateRecord(MemTableData, MemRec);
}

void TInterbaseSpecOperationsVz::GetBackUpdatedValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command,
                                                      TDataSet*) {
    // Step 0 reads the generator without advancing it, so reading back after the insert uses up no
    // further number.
    QueryIntoField(Command->DataDriver(), MemRec, u"GENERATOR"_S, u"SELECT GEN_ID(%1, 0) FROM RDB$DATABASE"_S,
                   u"GENERATOR_FIELD"_S);
}

void TInfromixSpecOperationsVz::GetBackUpdatedValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command,
                                                     TDataSet*) {
    // DBINFO answers the last serial value the session inserted. The condition on tabid picks a
    // single row of the system table, so the value comes back once and not for every table.
    QueryIntoField(Command->DataDriver(), MemRec, String(),
                   u"select DBINFO(\"sqlca.sqlerrd1\") from systables where tabid=1"_S, u"AUTO_INCREMENT_FIELD"_S);
}

// ---- PostgreSQL ---------------------------------------------------------------------------------

bool TPostgreSQLSpecOperationsVz::UpdateRecord(TCustomSQLDataDriverVz* SQLDataDriver, TMemTableDataVz* MemTableData,
                                               TMemoryRecordVz* MemRec) {
    TStrings* sp = SQLDataDriver->SpecParams();
    const String sequence = sp->Values(u"SEQUENCE"_S);
    const String field = sp->Values(u"SEQUENCE_FIELD"_S);
    // The number is drawn only for an insert and only when both the sequence and an existing field
    // are set. PostgreSQL does not take a drawn number back on rollback, so a failed insert leaves
    // a gap.
    if (MemRec->UpdateStatus() == usInserted && !sequence.isEmpty() && MemRec->DataStruct()->FieldIndex(field) >= 0) {
        TOwned<TParams> params = NewOwned<TParams>(nullptr);
        params->CreateParam(ftWideString, u"SEQUENCE_NAME"_S, ptInput)->SetValue(Variant(sequence));
        // The sequence name travels as a parameter and is cast to regclass on the server, so it
        // never becomes part of the statement text and may carry a schema.
        const Variant v =
            ServiceQueryValue(SQLDataDriver, u"select nextval(cast(:SEQUENCE_NAME as regclass))"_S, params.get());
        if (!VarIsEmpty(v)) StoreRecordValue(MemRec, field, v);
    }
    return SQLDataDriver->DoUpdateRecord(MemTableData, MemRec);
}

void TPostgreSQLSpecOperationsVz::GetBackUpdatedValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command,
                                                       TDataSet*) {
    TCustomSQLDataDriverVz* drv = Command->DataDriver();
    const String field = drv->SpecParams()->Values(u"AUTO_INCREMENT_FIELD"_S);
    // Reading back makes sense only for an insert, and only when SpecParams names a field the
    // record has; otherwise no query is sent.
    if (MemRec->UpdateStatus() != usInserted || field.isEmpty() || MemRec->DataStruct()->FieldIndex(field) < 0) return;
    // A statement that sent the field's value itself made no value of the server's.
    if (TParams* sent = Command->GetParams(); sent && sent->FindParam(field)) return;
    const String table = drv->DynaSQLParams()->UpdateTable.trimmed();
    TOwned<TParams> params = NewOwned<TParams>(nullptr);
    // Without a table name the column's sequence cannot be asked for, so the last number drawn in
    // the session is taken, whichever sequence it came from.
    String sql = u"select lastval()"_S;
    if (!table.isEmpty()) {
        // The column's own sequence: a value another table drew in between is never taken.
        sql = u"select currval(pg_get_serial_sequence(:TABLE_NAME, :FIELD_NAME))"_S;
        // The server reads the first argument as an identifier, folding its case unless it is
        // quoted, but takes the second literally. So the table name is passed quoted and the field
        // name plain.
        params->CreateParam(ftWideString, u"TABLE_NAME"_S, ptInput)->SetValue(Variant(QuotedSQLName(table, true, drv)));
        params->CreateParam(ftWideString, u"FIELD_NAME"_S, ptInput)->SetValue(Variant(field));
    }
    const Variant v = ServiceQueryValue(drv, sql, params.get());
    // A column without a sequence of its own makes the query answer null. The record then keeps
    // the value it has.
    if (!VarIsEmpty(v) && !VarIsNull(v)) StoreRecordValue(MemRec, field, v);
}

// ---- the resolver -------------------------------------------------------------------------------

TSQLDataDriverResolver* GetSQLDataDriverResolver() {
    TServerTypeRegistry& r = Registry();
    return r.Resolver ? r.Resolver : r.OwnResolver.get();
}

// Answers the resolver that was in effect, which may be the unit's own, so a caller can hand the
// result back later to restore it. Passing nullptr returns to the unit's own. The registry does
// not own an installed resolver, so it has to outlive its installation.
TSQLDataDriverResolver* SetSQLDataDriverResolver(TSQLDataDriverResolver* Value) {
    TSQLDataDriverResolver* previous = GetSQLDataDriverResolver();
    Registry().Resolver = Value;
    return previous;
}

int TSQLDataDriverResolver::ExecuteCommand(TCustomSQLDataDriverVz* SQLDataDriver, TCustomSQLCommandVz* Command,
                                           TDataSet*& Cursor, bool& FreeOnEof, bool& Processed) {
    // The handler reports through Processed whether it ran the command. Without a handler the call
    // declines with Processed False and -1.
    if (OnExecuteCommand.Assigned()) return OnExecuteCommand(SQLDataDriver, Command, Cursor, FreeOnEof, Processed);
    Processed = false;
    return -1;
}

// With a handler, its answer is returned even if it left Processed False, so the caller has to
// look at both. With neither a handler nor own operations, Processed is not touched and keeps the
// value the caller gave it.
TServerSpecOperationsVz* TSQLDataDriverResolver::GetServerSpecOperations(bool& Processed) {
    if (OnGetServerSpecOperations.Assigned()) {
        TServerSpecOperationsVz* ops = nullptr;
        OnGetServerSpecOperations(Processed, ops);
        return ops;
    }
    if (ServerSpecOperations) {
        Processed = true;
        return ServerSpecOperations;
    }
    return nullptr;
}

void TSQLDataDriverResolver::DefaultGetUpdatedServerValues(TCustomSQLDataDriverVz* SQLDataDriver,
                                                           TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command,
                                                           TDataSet* ResDataSet, bool& Processed) {
    // The resolver's own operations win over the driver's. With neither, Processed stays as the
    // caller passed it.
    TServerSpecOperationsVz* ops = ServerSpecOperations ? ServerSpecOperations : SQLDataDriver->ServerSpecOperations();
    if (!ops) return;
    ops->GetBackUpdatedValues(MemRec, Command, ResDataSet);
    Processed = true;
}

void TSQLDataDriverResolver::DefaultUpdateRecord(TCustomSQLDataDriverVz* SQLDataDriver, TMemTableDataVz* MemTableData,
                                                 TMemoryRecordVz* MemRec, bool& Processed) {
    if (ServerSpecOperations) ServerSpecOperations->UpdateRecord(SQLDataDriver, MemTableData, MemRec);
    else if (SQLDataDriver->ServerSpecOperations())
        SQLDataDriver->ServerSpecOperations()->UpdateRecord(SQLDataDriver, MemTableData, MemRec);
    else SQLDataDriver->DoUpdateRecord(MemTableData, MemRec);
    // Set after the write, so an exception leaves Processed as it was. What UpdateRecord returned
    // is not passed on.
    Processed = true;
}

void TSQLDataDriverResolver::GetBackUpdatedValues(TCustomSQLDataDriverVz* SQLDataDriver, TMemoryRecordVz* MemRec,
                                                  TCustomSQLCommandVz* Command, TDataSet* ResDataSet, bool& Processed) {
    // An assigned handler replaces the default altogether, even when it leaves Processed False.
    // UpdateRecord below differs: there the default still runs after a handler that declined.
    if (OnGetBackUpdatedValues.Assigned()) OnGetBackUpdatedValues(SQLDataDriver, MemRec, Command, ResDataSet, Processed);
    else DefaultGetUpdatedServerValues(SQLDataDriver, MemRec, Command, ResDataSet, Processed);
}

void TSQLDataDriverResolver::UpdateRecord(TCustomSQLDataDriverVz* SQLDataDriver, TMemTableDataVz* MemTableData,
                                          TMemoryRecordVz* MemRec, bool& Processed) {
    if (OnUpdateRecord.Assigned()) OnUpdateRecord(SQLDataDriver, MemTableData, MemRec, Processed);
    if (!Processed) DefaultUpdateRecord(SQLDataDriver, MemTableData, MemRec, Processed);
}

// ---- inline connection --------------------------------------------------------------------------

void TCustomInlineConnectionVz::SetConnected(bool Value) {
    // While the owning provider is being read from a stream, the settings that follow Connected
    // are not there yet, so the wish is only noted. Setting False is passed on at once.
    if (Value && FConnectionProvider && FConnectionProvider->ComponentState().Contains(csLoading)) {
        FReadingTimeConnected = true;
        return;
    }
    InternalSetConnected(Value);
}

// ---- TConnectionProviderVz ----------------------------------------------------------------------

TConnectionProviderVz::~TConnectionProviderVz() = default;

String TConnectionProviderVz::GetServerType() const {
    return FServerSpecOperations ? FServerSpecOperations->ServerTypeName() : String();
}

// The same name keeps the present object; an empty name leaves the provider without operations.
// The old object is released before the new one is made, so after an unknown name raises, the
// provider has none.
void TConnectionProviderVz::SetServerType(const String& Value) {
    if (Value == GetServerType()) return;
    FServerSpecOperations.reset();
    if (!Value.isEmpty()) FServerSpecOperations.reset(CreateServerSpecOperations(Value));
}

int TConnectionProviderVz::ExecuteCommand(TCustomSQLDataDriverVz* SQLDataDriver, TCustomSQLCommandVz* Command,
                                          TDataSet*& Cursor, bool& FreeOnEof, bool& Processed) {
    if (OnExecuteCommand.Assigned()) return OnExecuteCommand(SQLDataDriver, Command, Cursor, FreeOnEof, Processed);
    return DefaultExecuteCommand(SQLDataDriver, Command, Cursor, FreeOnEof, Processed);
}

// Runs one transaction statement on the driver's service command and answers whether anything
// processed it. False also covers a missing driver or service command. Since DefaultExecuteCommand
// here declines, a provider that neither overrides it nor has a handler never counts as being in a
// transaction.
bool TConnectionProviderVz::ExecuteTransactionStatement(TCustomSQLDataDriverVz* SQLDataDriver, const String& SQLText) {
    TCustomSQLCommandVz* cmd = SQLDataDriver ? SQLDataDriver->ServiceCommand() : nullptr;
    if (!cmd) return false;
    cmd->SetCommandType(cthUpdateQuery);
    cmd->SetCommandText(SQLText);
    TDataSet* cursor = nullptr;
    bool freeOnEof = false, processed = false;
    TDataDriverCursorHolderVz held(cursor, freeOnEof);
    ExecuteCommand(SQLDataDriver, cmd, cursor, freeOnEof, processed);
    return processed;
}

// True means that this call opened the transaction and its caller has to end it. False means that
// one was open already or that nothing executed the statement, and in both cases the caller must
// leave commit and rollback alone.
bool TConnectionProviderVz::StartTransaction(TCustomSQLDataDriverVz* SQLDataDriver) {
    if (FInTransaction) return false;
    FInTransaction = ExecuteTransactionStatement(SQLDataDriver, u"begin"_S);
    return FInTransaction;
}

void TConnectionProviderVz::CommitTransaction(TCustomSQLDataDriverVz* SQLDataDriver) {
    if (!FInTransaction) return;
    // A commit the server refused (or that a lost session never answered) ends the transaction
    // as well: left marked open, every later apply would take it for someone else's and never
    // begin or commit its own.
    FInTransaction = false;
    try {
        ExecuteTransactionStatement(SQLDataDriver, u"commit"_S);
    } catch (...) {
        // An error of this rollback is swallowed, so the one rethrown below is the commit's, which
        // tells why the apply failed.
        try {
            ExecuteTransactionStatement(SQLDataDriver, u"rollback"_S);
        } catch (...) {
        }
        throw;
    }
}

void TConnectionProviderVz::RollbackTransaction(TCustomSQLDataDriverVz* SQLDataDriver) {
    if (!FInTransaction) return;
    // Cleared before the statement runs, so a rollback that raises does not leave the provider
    // marked as being in a transaction. The exception itself goes to the caller.
    FInTransaction = false;
    ExecuteTransactionStatement(SQLDataDriver, u"rollback"_S);
}

void TConnectionProviderVz::SetSavepoint(TCustomSQLDataDriverVz* SQLDataDriver, const String& Name) {
    // Outside a transaction this does nothing, as do release and rollback to a savepoint. The name
    // goes into the statement as given, so it has to be a plain identifier.
    if (FInTransaction) ExecuteTransactionStatement(SQLDataDriver, u"savepoint "_S + Name);
}

void TConnectionProviderVz::ReleaseSavepoint(TCustomSQLDataDriverVz* SQLDataDriver, const String& Name) {
    if (FInTransaction) ExecuteTransactionStatement(SQLDataDriver, u"release savepoint "_S + Name);
}

void TConnectionProviderVz::RollbackToSavepoint(TCustomSQLDataDriverVz* SQLDataDriver, const String& Name) {
    if (FInTransaction) ExecuteTransactionStatement(SQLDataDriver, u"rollback to savepoint "_S + Name);
}

// ---- TProviderApplyTransactionVz ----------------------------------------------------------------

void TProviderApplyTransactionVz::Begin(TConnectionProviderVz* Provider, TCustomSQLDataDriverVz* Driver) {
    FProvider = Provider;
    FDriver = Driver;
    FStarted = Provider != nullptr;
    FOwnTransaction = Provider && Provider->StartTransaction(Driver);
}

// Answers nullptr for an apply that began without a provider, and raises when the provider has
// gone since, so no record is written outside the transaction it belongs to.
IConnectionProviderVz* TProviderApplyTransactionVz::Current() const {
    if (FStarted && !FProvider) ApplyConnectionGone();
    return FProvider.Get();
}

void TProviderApplyTransactionVz::End(bool Commit) {
    IConnectionProviderVz* p = FProvider.Get();
    // The state is taken and cleared before anything can raise, so the object is ready for the
    // next Begin even after a failed commit.
    const bool started = std::exchange(FStarted, false), own = std::exchange(FOwnTransaction, false);
    FProvider = nullptr;
    if (!started) return;
    if (!p) {
        // A commit cannot be reported as done once its connection went, so it raises. A rollback
        // has nothing left to undo and ends quietly.
        if (Commit) ApplyConnectionGone();
        return;
    }
    // A transaction opened by someone else stays open, and its owner decides on commit or
    // rollback.
    if (!own) return;
    if (Commit) {
        p->CommitTransaction(FDriver);
    } else {
        // A rollback follows a failure that is already being reported, so its own error is
        // dropped. An error of the commit above does reach the caller.
        try {
            p->RollbackTransaction(FDriver);
        } catch (...) {
        }
    }
}

void TProviderApplyTransactionVz::BeginRecord() {
    if (IConnectionProviderVz* p = Current()) p->SetSavepoint(FDriver, u"sdelka_record"_S);
}

// Releasing the savepoint keeps the record's writes as part of the transaction; rolling back to it
// undoes this record and keeps the earlier ones. One fixed name is enough, because records are
// written one after another and BeginRecord sets the savepoint anew for each.
void TProviderApplyTransactionVz::EndRecord(bool Success) {
    IConnectionProviderVz* p = Current();
    if (!p) return;
    if (Success) p->ReleaseSavepoint(FDriver, u"sdelka_record"_S);
    else p->RollbackToSavepoint(FDriver, u"sdelka_record"_S);
}

// The base provider executes nothing: it declines with Processed False and -1. Begin, commit and
// savepoint statements take this way too.
int TConnectionProviderVz::DefaultExecuteCommand(TCustomSQLDataDriverVz*, TCustomSQLCommandVz*, TDataSet*&, bool&,
                                                 bool& Processed) {
    Processed = false;
    return -1;
}

void TConnectionProviderVz::GetDataReaderForSQL(const String&, TParams*, TDataSet*&, bool&, bool& Processed) {
    Processed = false;
}

// Replaces the contents of the store with the result of a query. The store is left untouched when
// the query was not processed or gave no cursor; a cursor without rows leaves an empty table with
// the new structure.
void TConnectionProviderVz::FillMemTableForSQL(const String& SQLText, TParams* AParams, TMemTableDataVz* MemTableData,
                                               bool& Processed) {
    TDataSet* cursor = nullptr;
    bool freeOnEof = false;
    TDataDriverCursorHolderVz held(cursor, freeOnEof);
    Processed = false;
    GetDataReaderForSQL(SQLText, AParams, cursor, freeOnEof, Processed);
    if (!Processed || !cursor) return;
    // The old table has to go before its structure is rebuilt from the cursor's fields. The
    // structure then has the cursor's field order, which lets the loop below use one index for
    // both sides.
    MemTableData->DestroyTable();
    MemTableData->DataStruct()->BuildStructFromFields(cursor->Fields());
    TRecordsListVz* list = MemTableData->RecordsList();
    const int n = cursor->Fields()->Count();
    for (cursor->First(); !cursor->Eof(); cursor->Next()) {
        // The record is held until it is complete, so an exception while copying a field frees it;
        // release then hands it to the list.
        TOwned<TMemoryRecordVz> rec(list->NewRecord());
        for (int i = 0; i < n; ++i) rec->SetFieldValue(i, cursor->Fields()->Fields(i));
        list->FetchRecord(rec.release());
    }
}

int TConnectionProviderVz::ExecuteSQL(const String&, TParams*, bool& Processed) {
    Processed = false;
    return 0;
}

// A handler's answer counts only when it set Processed, and it may then be nullptr to rule out the
// provider's own operations. Otherwise the object made by SetServerType is used, if there is one.
TServerSpecOperationsVz* TConnectionProviderVz::GetServerSpecOperations() {
    if (OnGetServerSpecOperations.Assigned()) {
        bool processed = false;
        TServerSpecOperationsVz* ops = nullptr;
        OnGetServerSpecOperations(processed, ops);
        if (processed) return ops;
    }
    return FServerSpecOperations.get();
}

void TConnectionProviderVz::UpdateRecord(TCustomSQLDataDriverVz* SQLDataDriver, TMemTableDataVz* MemTableData,
                                         TMemoryRecordVz* MemRec, bool& Processed) {
    if (OnUpdateRecord.Assigned()) OnUpdateRecord(SQLDataDriver, MemTableData, MemRec, Processed);
    // The default runs when there is no handler or the handler left Processed False. The caller
    // has to pass False in, or a record without a handler would not be written at all.
    if (!Processed) DefaultUpdateRecord(SQLDataDriver, MemTableData, MemRec, Processed);
}

void TConnectionProviderVz::DefaultUpdateRecord(TCustomSQLDataDriverVz* SQLDataDriver, TMemTableDataVz* MemTableData,
                                                TMemoryRecordVz* MemRec, bool& Processed) {
    // The provider's operations come first, then the driver's, and with neither the driver writes
    // the record directly. Exactly one of the three runs, so the record is not sent twice.
    if (TServerSpecOperationsVz* ops = GetServerSpecOperations()) ops->UpdateRecord(SQLDataDriver, MemTableData, MemRec);
    else if (SQLDataDriver->ServerSpecOperations())
        SQLDataDriver->ServerSpecOperations()->UpdateRecord(SQLDataDriver, MemTableData, MemRec);
    else SQLDataDriver->DoUpdateRecord(MemTableData, MemRec);
    Processed = true;
}

void TConnectionProviderVz::GetBackUpdatedValues(TCustomSQLDataDriverVz* SQLDataDriver, TMemoryRecordVz* MemRec,
                                                 TCustomSQLCommandVz* Command, TDataSet* ResDataSet, bool& Processed) {
    if (OnGetBackUpdatedValues.Assigned()) OnGetBackUpdatedValues(SQLDataDriver, MemRec, Command, ResDataSet, Processed);
    else DefaultGetUpdatedServerValues(SQLDataDriver, MemRec, Command, ResDataSet, Processed);
}

void TConnectionProviderVz::DefaultGetUpdatedServerValues(TCustomSQLDataDriverVz* SQLDataDriver,
                                                          TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command,
                                                          TDataSet* ResDataSet, bool& Processed) {
    TServerSpecOperationsVz* ops = GetServerSpecOperations();
    // The driver's operations are asked only when the provider has none. If both are missing,
    // nothing is read back and Processed keeps its value.
    if (!ops) ops = SQLDataDriver->ServerSpecOperations();
    if (!ops) return;
    ops->GetBackUpdatedValues(MemRec, Command, ResDataSet);
    Processed = true;
}

// Out of line: each class's vtable and typeinfo have their home in this library.
IConnectionProviderVz::~IConnectionProviderVz() = default;
IDatabaseSchemaInfoVz::~IDatabaseSchemaInfoVz() = default;
TCustomInlineConnectionVz::~TCustomInlineConnectionVz() = default;
TDB2SpecOperationsVz::~TDB2SpecOperationsVz() = default;
TMSAccessSpecOperationsVz::~TMSAccessSpecOperationsVz() = default;
TSybaseSpecOperationsVz::~TSybaseSpecOperationsVz() = default;

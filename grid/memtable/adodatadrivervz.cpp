/*
 * Runs the commands of a SQL data driver through ADO. A command carries its ADO parameters, the
 * driver or its connection provider picks the connection, and ExecuteSQLCommandOnADOConnection
 * creates the table, stored procedure or query that does the work and hands an open one back as a
 * cursor. ReadData moves the cursor's rows into the memory table, in one block where it can. An
 * apply is bracketed by its begin and end calls and tied to the connection it began on; a changed
 * or closed target raises an error instead of letting part of the writes stand. The provider's
 * inline connection also queues datasets and opens them once it connects.
 */
#include "grid/memtable/adodatadrivervz.h"

#include "grid/memtable/memtabledatavz.h"
#include "platform/ado/adodb.h"
#include "platform/db/fields.h"
#include "platform/db/params.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const char* const SOddParamValues = "ExecuteSQLGetRecordAsVarArray needs name/value pairs: %1 elements given";
const char* const SApplyConnectionChanged =
    "The connection of the apply was changed before the apply ended; nothing of it is kept";
const char* const SApplyConnectionClosed =
    "The connection of the apply was closed before the apply ended; nothing of it is kept";
const char* const SReaderClosed = "The connection of the reader was closed before all its rows were read";


// Writes the driver's macro values into the parameters of the same name. Macro names the statement
// does not use are skipped, and a command without a driver gets none.
void BindMacroParams(TCustomSQLCommandVz* Command, TParameters* Into) {
    if (!Command->DataDriver()) return;
    for (const TMacroParamVz& m : Command->DataDriver()->MacroParams())
        if (TParameter* p = Into->FindParam(m.first)) p->SetValue(m.second);
}

}  // namespace

// Returns the result of ExecSQL for an update query and -1 for the other command types. A dataset
// left open goes to the caller through Cursor with FreeOnEof set; one that is not open is freed
// here and Cursor stays null. A negative CommandTimeout means none was given: the ADO command's
// own is taken, and if that is negative too the new dataset keeps its default.
int ExecuteSQLCommandOnADOConnection(TADOConnection* Connection, TCustomSQLCommandVz* Command, TDataSet*& Cursor,
                                     bool& FreeOnEof, int CommandTimeout) {
    Cursor = nullptr;
    FreeOnEof = false;
    int result = -1;
    auto* ado = dynamic_cast<TADOCommandVz*>(Command);
    // Just one of ado and params is used from here on: an ADO command hands over its TParameters
    // directly, another command goes through the generic list, matched by name.
    TParams* params = ado ? nullptr : Command->GetParams();
    if (ado && CommandTimeout < 0) CommandTimeout = ado->CommandTimeOut();
    auto fillIn = [&](TParameters* Target) {
        if (ado) {
            Target->AssignValues(ado->Parameters());
        } else if (params) {
            for (int i = 0; i < params->Count(); ++i)
                if (TParameter* p = Target->FindParam(params->Items(i)->Name())) {
                    // An unknown type is not passed on, so the parameter keeps the type it already
                    // has.
                    if (params->Items(i)->DataType() != ftUnknown) p->SetDataType(params->Items(i)->DataType());
                    p->SetValue(params->Items(i)->Value());
                }
        }
        // Bound last, so a macro value wins over a command value of the same name.
        BindMacroParams(Command, Target);
    };
    // The way back after the run: values the server put into output parameters reach the command
    // here, where the caller can read them. Generic parameters with no counterpart in the dataset
    // keep their value.
    auto copyBack = [&](TParameters* Source) {
        if (ado) {
            ado->Parameters()->AssignValues(Source);
        } else if (params) {
            for (int i = 0; i < params->Count(); ++i)
                if (TParameter* p = Source->FindParam(params->Items(i)->Name())) params->Items(i)->SetValue(p->Value());
        }
    };
    // Owns the dataset from its creation, so an exception while it is set up or opened frees it.
    // Ownership is given up only when it turns out to be open.
    TOwned<TDataSet> guard;
    if (Command->CommandType() == cthTable) {
        auto* t = New<TADOTable>(nullptr);
        guard.reset(t);
        t->SetConnection(Connection);
        t->SetTableName(Command->FinalCommandText());
        if (CommandTimeout >= 0) t->SetCommandTimeout(CommandTimeout);
        t->Open();
    } else if (Command->CommandType() == cthStoredProc) {
        auto* sp = New<TADOStoredProc>(nullptr);
        guard.reset(sp);
        sp->SetConnection(Connection);
        sp->SetProcedureName(Command->FinalCommandText());
        if (CommandTimeout >= 0) sp->SetCommandTimeout(CommandTimeout);
        // The whole list is copied, definitions included. The name lookup of fillIn would need
        // parameters that exist already, and there is no statement text here to parse them from.
        if (ado) sp->Parameters()->Assign(ado->Parameters());
        else if (params) sp->Parameters()->AssignParams(params);
        sp->ExecProc();
        copyBack(sp->Parameters());
    } else {
        auto* q = New<TADOQuery>(nullptr);
        guard.reset(q);
        q->SetConnection(Connection);
        if (CommandTimeout >= 0) q->SetCommandTimeout(CommandTimeout);
        // Set before the text, because it decides whether setting the text creates the parameters
        // that fillIn then looks up by name.
        q->SetParamCheck(Command->ParamCheck());
        q->SQL()->SetText(Command->FinalCommandText());
        fillIn(q->Parameters());
        if (Command->CommandType() == cthUpdateQuery) result = q->ExecSQL();
        else q->Open();
        copyBack(q->Parameters());
    }
    // Whether there is a cursor is read from the dataset and not from the command type, so a
    // procedure counts as a reader only if it left a result set open.
    if (guard->Active()) {
        Cursor = guard.release();
        FreeOnEof = true;
    }
    return result;
}

// ---- TADOCommandVz ------------------------------------------------------------------------------

TADOCommandVz::TADOCommandVz(TADODataDriverVz* ADataDriver)
    : TCustomSQLCommandVz(ADataDriver), FParameters(NewOwned<TParameters>(nullptr)) {}

TADOCommandVz::~TADOCommandVz() = default;

void TADOCommandVz::SetParameters(TParameters* Value) { FParameters->Assign(Value); }

// With ParamCheck on, a new text rebuilds the parameter list at once. With it off the list stays
// as it is until RebuildParams is called or parameters are assigned.
void TADOCommandVz::TextChanged() {
    TCustomSQLCommandVz::TextChanged();
    if (ParamCheck()) FParameters->ParseSQL(CommandText(), true);
}

// The same parse as in TextChanged, but done whatever ParamCheck says.
void TADOCommandVz::RebuildParams() { FParameters->ParseSQL(CommandText(), true); }

// Returns a generic copy that the command owns and refills from the ADO parameters on each call.
// Changes made to it do not reach FParameters unless it is passed to SetParams, and the next call
// overwrites them.
TParams* TADOCommandVz::GetParams() {
    if (!FParams) FParams = NewOwned<TParams>(nullptr);
    FParameters->AssignToParams(FParams.get());
    return FParams.get();
}

// A null list is ignored; it does not clear the parameters.
void TADOCommandVz::SetParams(TParams* AParams) {
    if (AParams) FParameters->AssignParams(AParams);
}

// The inherited part goes first: if it changes the text, TextChanged may parse the parameters
// anew, and the ones copied below must come after that. Another ADO command gives its parameters
// as they are, together with its timeout; any other SQL command gives its generic ones and the
// timeout here stays.
void TADOCommandVz::Assign(TPersistent* Source) {
    TCustomSQLCommandVz::Assign(Source);
    if (auto* src = dynamic_cast<TADOCommandVz*>(Source)) {
        SetParamCheck(src->ParamCheck());
        FParameters->Assign(src->FParameters.get());
        FCommandTimeout = src->FCommandTimeout;
    } else if (auto* base = dynamic_cast<TBaseSQLCommandVz*>(Source)) {
        SetParamCheck(base->ParamCheck());
        FParameters->AssignParams(base->Params());
    }
}

// Fills the parameters from one record. A handler on the command replaces the default for each
// parameter; without one the driver is asked, whose own handler comes next, and the match by field
// name is the last resort.
void TADOCommandVz::RefreshParams(TMemoryRecordVz* MemRecord, TDataValueVersionVz DataValueVersion) {
    for (int i = 0; i < FParameters->Count(); ++i) {
        TParameter* p = FParameters->Items(i);
        if (OnAssignParameter.Assigned())
            OnAssignParameter(static_cast<TADODataDriverVz*>(DataDriver()), this, MemRecord, DataValueVersion, p);
        else
            DefaultRefreshParameter(MemRecord, DataValueVersion, p);
    }
}

void TADOCommandVz::DefaultRefreshParameter(TMemoryRecordVz* MemRecord, TDataValueVersionVz DataValueVersion,
                                            TParameter* Parameter) {
    static_cast<TADODataDriverVz*>(DataDriver())->AssignCommandParameter(this, MemRecord, DataValueVersion, Parameter);
}

// Executed is cleared first and set only after a run, so an exception or a missing connection
// leaves it false. That flag, not the result, tells a caller whether anything ran, since -1 is
// also what a successful select returns.
int TADOCommandVz::Execute(TDataSet*& Cursor, bool& FreeOnEof) {
    Cursor = nullptr;
    FreeOnEof = false;
    SetExecuted(false);
    auto* drv = static_cast<TADODataDriverVz*>(DataDriver());
    // The provider is asked first. If it does not report the command as processed, its result is
    // dropped and the command goes on to the connection the driver names.
    if (TADOConnectionProviderVz* p = drv->ConnectionProvider()) {
        bool processed = false;
        const int r = p->ExecuteCommand(drv, this, Cursor, FreeOnEof, processed);
        if (processed) {
            SetExecuted(true);
            return r;
        }
    }
    // Without any connection nothing runs (and the caller is told so by Executed).
    TADOConnection* conn = drv->Connection();
    if (!conn) return -1;
    const int r = ExecuteSQLCommandOnADOConnection(conn, this, Cursor, FreeOnEof, FCommandTimeout);
    SetExecuted(true);
    return r;
}

// ---- TADODataDriverVz ---------------------------------------------------------------------------

TADODataDriverVz::~TADODataDriverVz() {
    // Freed while it applies (by a handler of the apply): what it wrote is not kept.
    FApply.End(false);
    FProviderApply.End(false);
}

// GetBackUpdatedValues casts a command to this type without a check, so an override has to keep to
// TADOCommandVz or a class derived from it.
TCustomSQLCommandVz* TADODataDriverVz::CreateCommand() { return New<TADOCommandVz>(this); }

// A provider excludes the driver's own connection settings: setting a connection here drops the
// provider, and setting a provider drops both the connection and the string. A null value leaves
// the provider alone, which is what ends the calls between these setters.
void TADODataDriverVz::SetADOConnection(TADOConnection* Value) {
    if (Value == FADOConnection) return;
    FADOConnection = Value;
    if (Value) SetConnectionProvider(nullptr);
}

// A different string also discards the connection built from the old one; Connection() builds the
// next when it is asked for. An empty string does not touch the provider.
void TADODataDriverVz::SetConnectionString(const String& Value) {
    if (Value == FConnectionString) return;
    if (!Value.isEmpty()) SetConnectionProvider(nullptr);
    FConnectionString = Value;
    FOwnConnection.reset();
}

void TADODataDriverVz::SetConnectionProvider(TADOConnectionProviderVz* Value) {
    if (Value == FConnectionProvider) return;
    // Stored before the other two are cleared. They are called with empty values, so neither of
    // them resets the provider just set.
    FConnectionProvider = Value;
    if (Value) {
        SetADOConnection(nullptr);
        SetConnectionString(String());
    }
}

// Looks at the provider, then the assigned connection, then the connection string. A provider
// decides alone: if it has no connection at the moment the answer is null, with no fallback to the
// others. The connection made from the string is created on first use, kept by the driver and not
// opened here.
TADOConnection* TADODataDriverVz::Connection() {
    if (FConnectionProvider) return FConnectionProvider->CurrentTimeConnection();
    if (FADOConnection) return FADOConnection;
    if (FConnectionString.isEmpty()) return nullptr;
    if (!FOwnConnection) {
        FOwnConnection = NewOwned<TADOConnection>(nullptr);
        FOwnConnection->SetLoginPrompt(false);
        FOwnConnection->SetConnectionString(FConnectionString);
    }
    return FOwnConnection.get();
}

IConnectionProviderVz* TADODataDriverVz::GetConnectionProvider() const { return FConnectionProvider; }

// An assigned connection counts only while it is connected, whereas a connection string or a
// provider counts by being set, before anything has been opened.
bool TADODataDriverVz::HaveDataConnection() const {
    if ((FADOConnection && FADOConnection->Connected()) || !FConnectionString.isEmpty() || FConnectionProvider) return true;
    return TCustomSQLDataDriverVz::HaveDataConnection();
}

void TADODataDriverVz::AssignCommandParameter(TADOCommandVz* Command, TMemoryRecordVz* MemRecord,
                                              TDataValueVersionVz DataValueVersion, TParameter* Parameter) {
    if (OnAssignCommandParameter.Assigned()) OnAssignCommandParameter(this, Command, MemRecord, DataValueVersion, Parameter);
    else DefaultAssignCommandParameter(Command, MemRecord, DataValueVersion, Parameter);
}

// Takes the value from the record's field that the parameter's name leads to. A name that leads to
// no field leaves the parameter with the type and value it had. The type follows the field only
// when ParamCheck is on; otherwise the one set by hand stays.
void TADODataDriverVz::DefaultAssignCommandParameter(TADOCommandVz* Command, TMemoryRecordVz* MemRecord,
                                                     TDataValueVersionVz DataValueVersion, TParameter* Parameter) {
    TMTDataStructVz* ds = MemRecord->DataStruct();
    TDataValueVersionVz version = DataValueVersion;
    const int fi = CommandParamFieldIndex(ds, Parameter->Name(), version);
    if (fi < 0) return;
    if (Command->ParamCheck()) Parameter->SetDataType(ds->GetDataField(fi)->DataType());
    Parameter->SetValue(MemRecord->GetDataValue(fi, version));
}

void TADODataDriverVz::GetBackUpdatedValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command, TDataSet* ResDataSet) {
    if (OnGetBackUpdatedValues.Assigned())
        OnGetBackUpdatedValues(this, MemRec, static_cast<TADOCommandVz*>(Command), ResDataSet);
    else
        DefaultGetUpdatedServerValues(MemRec, Command, ResDataSet);
}

// Takes back what the server returned in parameters, then lets the inherited method deal with the
// result dataset. For example, with ID as pdInputOutput and NAME as pdInput, only ID is written to
// the record.
void TADODataDriverVz::DefaultGetUpdatedServerValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command,
                                                     TDataSet* ResDataSet) {
    if (auto* ado = dynamic_cast<TADOCommandVz*>(Command)) {
        TMTDataStructVz* ds = MemRec->DataStruct();
        std::vector<std::pair<int, Variant>> values;
        for (int i = 0; i < ado->Parameters()->Count(); ++i) {
            TParameter* p = ado->Parameters()->Items(i);
            const TParameterDirection d = p->Direction();
            if (d != pdOutput && d != pdInputOutput && d != pdReturnValue) continue;
            if (const int fi = ds->FieldIndex(p->Name()); fi >= 0) values.emplace_back(fi, p->Value());
        }
        // The values are gathered beforehand so that the record goes through a single Edit and
        // Post, and through none when no output parameter matches a field.
        if (!values.empty()) {
            MemRec->Edit();
            for (const auto& [fi, v] : values) MemRec->SetDataValue(fi, dvvValueVz, v);
            MemRec->Post();
        }
    }
    TCustomSQLDataDriverVz::DefaultGetUpdatedServerValues(MemRec, Command, ResDataSet);
}

// Reads all remaining rows as one array when Count is -1, no row or field handler is set and the
// reader is open; everything else goes row by row through the inherited method. Returns the number
// of records added.
int TADODataDriverVz::ReadData(TMemTableDataVz* MemTableData, int Count) {
    auto* reader = dynamic_cast<TCustomADODataSet*>(ReaderDataSet());
    if (reader && ReaderDataSetFreeOnEof() && !ProviderEOF()) {
        // Nobody but its connection closes a reader of the driver's own: closed after it was read
        // from, the rows it had not given yet are lost, not the end of the table's rows. The
        // reader is let go and the error told once; the table keeps the rows it has.
        if (reader->Active()) FOpenReader = reader;
        else if (FOpenReader.Get() == reader) {
            // Both are reset before the raise. The check above needs ProviderEOF to be false, so a
            // further call does not raise the error again.
            FOpenReader = nullptr;
            SetProviderEOF(true);
            DatabaseError(QString::fromLatin1(SReaderClosed), this);
        }
    }
    if (!reader || Count != -1 || OnReadRecord.Assigned() || OnAssignFieldValue.Assigned() || ProviderEOF() ||
        !reader->Active())
        return TCustomSQLDataDriverVz::ReadData(MemTableData, Count);
    // A reader already at its end is answered here, so GetRows is not asked for rows that do not
    // exist.
    if (reader->Eof()) {
        SetProviderEOF(true);
        return 0;
    }
    // The -1 asks for all the rest. The array has the fields in its first dimension and the rows
    // in its second.
    const Variant rows = reader->GetRows(-1);
    if (VarArrayDimCount(rows) != 2) {
        SetProviderEOF(true);
        return 0;
    }
    // Names are matched ignoring letter case, as on the row-by-row path.
    TMTDataStructVz* ds = MemTableData->DataStruct();
    TFieldDefs* defs = reader->FieldDefs();
    // map[i] is the reader's column for table field i, or -1 if the reader has none; such a field
    // keeps what NewRecord gave it. With table fields ID, NAME, NOTE and reader columns Name, Id
    // the map is 1, 0, -1. It is built once, so names are not compared again for each row, and of
    // two columns with one name the first is taken.
    std::vector<int> map(static_cast<size_t>(ds->Count()), -1);
    for (int i = 0; i < ds->Count(); ++i)
        for (int j = 0; j < defs->Count(); ++j)
            if (QString::compare(defs->Items(j)->Name(), ds->GetDataField(i)->FieldName(), Qt::CaseInsensitive) == 0) {
                map[static_cast<size_t>(i)] = j;
                break;
            }
    TRecordsListVz* list = MemTableData->RecordsList();
    // The bounds come from the array itself and are inclusive: 0 and 2 mean three rows.
    const int first = VarArrayLowBound(rows, 2), last = VarArrayHighBound(rows, 2);
    int added = 0;
    for (int r = first; r <= last; ++r) {
        // Held here until FetchRecord takes it over, so a value that cannot be set does not leak
        // the record.
        TOwned<TMemoryRecordVz> rec(list->NewRecord());
        for (size_t i = 0; i < map.size(); ++i)
            if (map[i] >= 0) rec->SetDataValue(static_cast<int>(i), dvvValueVz, VarArrayGet(rows, {map[i], r}));
        list->FetchRecord(rec.release());
        ++added;
    }
    // The block held all the remaining rows, so the end is known now and need not be found by
    // another read.
    SetProviderEOF(true);
    return added;
}

// The transaction is where the writes go: the provider dataset's connection when resolving to
// it, else the connection provider's, else the driver's own connection.
void TADODataDriverVz::BeginApplyUpdates() {
    if (ResolveToDataSet() && ProviderDataSet()) TCustomSQLDataDriverVz::BeginApplyUpdates();
    else if (FConnectionProvider) FProviderApply.Begin(FConnectionProvider, this);
    else FApply.Begin(Connection());
}

// Compares what the apply began on with what the driver points to now. With no apply running, or
// one that holds no connection or provider, there is nothing to compare and the answer is true.
bool TADODataDriverVz::ApplyTargetKept() {
    if (FApply.Active() && FApply.Connection() && FApply.Connection() != Connection()) return false;
    if (FProviderApply.Active() && FProviderApply.Provider() &&
        FProviderApply.Provider() != static_cast<TConnectionProviderVz*>(FConnectionProvider.Get()))
        return false;
    return true;
}

void TADODataDriverVz::EndApplyUpdates(bool Commit) {
    // Pointed at another connection or provider meanwhile, the driver wrote its later records
    // outside the apply's transaction: nothing of the apply is kept.
    if (Commit && !ApplyTargetKept()) {
        // Calls itself with Commit false, which skips this check, so it goes one level deep. The
        // rollback has to come before the raise, or the transaction would stay open.
        EndApplyUpdates(false);
        DatabaseError(QString::fromLatin1(SApplyConnectionChanged), this);
    }
    FApply.End(Commit);
    FProviderApply.End(Commit);
    TCustomSQLDataDriverVz::EndApplyUpdates(Commit);
}

// Checked before the record is written, so an apply whose target has changed stops at the next
// record and not only at its end.
void TADODataDriverVz::BeginRecordUpdate() {
    if (!ApplyTargetKept()) DatabaseError(QString::fromLatin1(SApplyConnectionChanged), this);
    FApply.BeginRecord();
    FProviderApply.BeginRecord();
    TCustomSQLDataDriverVz::BeginRecordUpdate();
}

// There is no check of the target here: a change made while the record was written is caught by
// the next BeginRecordUpdate or by a committing EndApplyUpdates.
void TADODataDriverVz::EndRecordUpdate(bool Success) {
    FApply.EndRecord(Success);
    FProviderApply.EndRecord(Success);
    TCustomSQLDataDriverVz::EndRecordUpdate(Success);
}

// ---- TADOInlineConnectionVz ---------------------------------------------------------------------

TADOInlineConnectionVz::TADOInlineConnectionVz(TADOConnectionProviderVz* AConnectionProvider)
    : TCustomInlineConnectionVz(AConnectionProvider), FProvider(AConnectionProvider),
      FConnection(NewOwned<TADOConnection>(nullptr)) {
    // The two events below tie this object to each connect: the first puts the expanded string in
    // place, the second opens the datasets that waited.
    FConnection->SetLoginPrompt(false);
    FConnection->BeforeConnect = TNotifyEvent(this, &TADOInlineConnectionVz::ConnectionBeforeConnect);
    FConnection->AfterConnect = TNotifyEvent(this, &TADOInlineConnectionVz::ConnectionAfterConnect);
}

TADOInlineConnectionVz::~TADOInlineConnectionVz() = default;

bool TADOInlineConnectionVz::GetConnected() { return FConnection->Connected(); }

void TADOInlineConnectionVz::InternalSetConnected(bool Value) { FConnection->SetConnected(Value); }

// FConnectionString keeps the text as given, macros included; ConnectionBeforeConnect expands it
// at each connect. An equal string returns before the close, so an open connection is not
// interrupted for nothing.
void TADOInlineConnectionVz::SetConnectionString(const String& Value) {
    if (Value == FConnectionString) return;
    // The close's handlers may free the provider, and this connection with it.
    const TWeakRef<TADOConnectionProviderVz> alive(FProvider);
    // Closed first, because ADO does not accept a new connection string on an open connection.
    FConnection->Close();
    if (!alive) return;
    FConnectionString = Value;
    FConnection->SetConnectionString(Value);
}

int TADOInlineConnectionVz::CommandTimeout() const { return FConnection->CommandTimeout(); }
void TADOInlineConnectionVz::SetCommandTimeout(int Value) { FConnection->SetCommandTimeout(Value); }
int TADOInlineConnectionVz::ConnectionTimeout() const { return FConnection->ConnectionTimeout(); }
void TADOInlineConnectionVz::SetConnectionTimeout(int Value) { FConnection->SetConnectionTimeout(Value); }
String TADOInlineConnectionVz::DefaultDatabase() const { return FConnection->DefaultDatabase(); }
void TADOInlineConnectionVz::SetDefaultDatabase(const String& Value) { FConnection->SetDefaultDatabase(Value); }

// Until a value is set by hand the answer is derived: the inline connection is used if it has a
// string and the provider has no other connection. It can therefore change when the provider's
// Connection is set or cleared.
bool TADOInlineConnectionVz::UseAtRunTime() const {
    if (FUseAtRunTimeStored) return FUseAtRunTime;
    return !FProvider->Connection() && !FConnectionString.isEmpty();
}

void TADOInlineConnectionVz::SetUseAtRunTime(bool Value) {
    // Returns early only if the same value was already stored. A value equal to the derived one
    // must still be recorded: if the derived answer is true and true is set, it stays true even
    // when the provider later gets a Connection.
    if (FUseAtRunTimeStored && Value == FUseAtRunTime) return;
    FUseAtRunTimeStored = true;
    FUseAtRunTime = Value;
}

void TADOInlineConnectionVz::SetUseAtRunTimeStored(bool Value) {
    if (Value == FUseAtRunTimeStored) return;
    // Read before the flag changes, since UseAtRunTime depends on it. Turning the flag on thus
    // freezes the answer of the moment; turning it off goes back to the derived one.
    const bool current = UseAtRunTime();
    FUseAtRunTimeStored = Value;
    FUseAtRunTime = current;
}

// Unlike the run-time rule, the derived answer here depends on the string alone, so the inline
// connection is used in the designer even if the provider has another one.
bool TADOInlineConnectionVz::UseAtDesignTime() const {
    if (FUseAtDesignTimeStored) return FUseAtDesignTime;
    return !FConnectionString.isEmpty();
}

void TADOInlineConnectionVz::SetUseAtDesignTime(bool Value) {
    // As at run time, setting the value that is derived anyway still fixes it against later
    // changes of the string.
    if (FUseAtDesignTimeStored && Value == FUseAtDesignTime) return;
    FUseAtDesignTimeStored = true;
    FUseAtDesignTime = Value;
}

void TADOInlineConnectionVz::SetUseAtDesignTimeStored(bool Value) {
    if (Value == FUseAtDesignTimeStored) return;
    // Has to be read while the old flag still decides the answer.
    const bool current = UseAtDesignTime();
    FUseAtDesignTimeStored = Value;
    FUseAtDesignTime = current;
}

// Keeps the order in which datasets asked and takes each once, so none is opened twice by one
// connect. The list does not own them; DataSetRemoved takes out those that are freed.
void TADOInlineConnectionVz::AddPostponedDataSet(TDataSet* DataSet) {
    if (std::find(FPostponedDataSets.begin(), FPostponedDataSets.end(), DataSet) == FPostponedDataSets.end())
        FPostponedDataSets.push_back(DataSet);
}

// Called for any component the provider hears is being removed, so often there is nothing to
// erase. The pointer is only compared, not used.
void TADOInlineConnectionVz::DataSetRemoved(TComponent* AComponent) {
    FPostponedDataSets.erase(std::remove(FPostponedDataSets.begin(), FPostponedDataSets.end(), AComponent),
                             FPostponedDataSets.end());
}

void TADOInlineConnectionVz::ConnectionBeforeConnect(TObject*) {
    // Expanded anew on each connect, so a changed project path takes effect at the next one. The
    // provider's event runs afterwards and finds the expanded string in place.
    FConnection->SetConnectionString(FProvider->UnmacrosConnectionString(FConnectionString));
    if (FProvider->InlineConnectionBeforeConnect) FProvider->InlineConnectionBeforeConnect(this);
}

void TADOInlineConnectionVz::ConnectionAfterConnect(TObject*) {
    // Each leaves the list as it opens, so one freed meanwhile (an opening's handlers may free
    // another) has left it through the provider's notification and is never reached. One that
    // fails to open does not keep the others waiting: the connection is open, every waiting
    // dataset is tried, the provider hears of the connection, and then the first failure is raised.
    // An opening's handlers may also free the provider, and this connection with it: then the
    // rest of the list went with it.
    const TWeakRef<TADOConnectionProviderVz> alive(FProvider);
    std::exception_ptr failure;
    // The front is looked up afresh each time and no iterator is kept, because the handlers of an
    // opening may add to the list or remove from it.
    while (!FPostponedDataSets.empty()) {
        TDataSet* d = FPostponedDataSets.front();
        FPostponedDataSets.erase(FPostponedDataSets.begin());
        try {
            d->Open();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
        if (!alive) break;
    }
    // From here no member may be touched, as this object went with the provider. The failure can
    // still be raised because it is held in a local variable.
    if (!alive) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    if (!failure) {
        if (FProvider->InlineConnectionAfterConnect) FProvider->InlineConnectionAfterConnect(this);
        return;
    }
    // An opening has already failed, so an exception from the handler is dropped in favour of that
    // first failure. Without one, above, the handler's exception reaches the caller.
    try {
        if (FProvider->InlineConnectionAfterConnect) FProvider->InlineConnectionAfterConnect(this);
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

// ---- TADOConnectionProviderVz -------------------------------------------------------------------

TADOConnectionProviderVz::TADOConnectionProviderVz(TComponent* AOwner)
    : TConnectionProviderVz(AOwner), FInlineConnection(NewOwned<TADOInlineConnectionVz>(this)) {}

// A transaction begun here and not ended (the provider freed while an apply runs) is undone: the
// connection outlives the provider, and what the apply wrote must not wait there for a commit.
TADOConnectionProviderVz::~TADOConnectionProviderVz() {
    TADOConnection* c = FTransactionConnection;
    // If the connection is gone or was closed meanwhile, there is no transaction left to undo.
    if (!c || !c->InTransaction()) return;
    // An exception leaving a destructor would end the program, so a failing rollback goes no
    // further.
    try {
        c->RollbackTrans();
    } catch (...) {
    }
}

// The inline ADO connection's own events.
const TDisconnectEvent& TADOConnectionProviderVz::OnInlineConnectionDisconnect() const { return InlineADOConnection()->OnDisconnect; }
// The handlers live in the inline ADO connection and the provider keeps no copy, so this setter
// and those below act on it directly.
void TADOConnectionProviderVz::SetOnInlineConnectionDisconnect(const TDisconnectEvent& Value) { InlineADOConnection()->OnDisconnect = Value; }
const TInfoMessageEvent& TADOConnectionProviderVz::OnInlineConnectionInfoMessage() const { return InlineADOConnection()->OnInfoMessage; }
void TADOConnectionProviderVz::SetOnInlineConnectionInfoMessage(const TInfoMessageEvent& Value) { InlineADOConnection()->OnInfoMessage = Value; }
const TBeginTransCompleteEvent& TADOConnectionProviderVz::OnInlineConnectionBeginTransComplete() const { return InlineADOConnection()->OnBeginTransComplete; }
void TADOConnectionProviderVz::SetOnInlineConnectionBeginTransComplete(const TBeginTransCompleteEvent& Value) { InlineADOConnection()->OnBeginTransComplete = Value; }
const TConnectErrorEvent& TADOConnectionProviderVz::OnInlineConnectionCommitTransComplete() const { return InlineADOConnection()->OnCommitTransComplete; }
void TADOConnectionProviderVz::SetOnInlineConnectionCommitTransComplete(const TConnectErrorEvent& Value) { InlineADOConnection()->OnCommitTransComplete = Value; }
const TConnectErrorEvent& TADOConnectionProviderVz::OnInlineConnectionRollbackTransComplete() const { return InlineADOConnection()->OnRollbackTransComplete; }
void TADOConnectionProviderVz::SetOnInlineConnectionRollbackTransComplete(const TConnectErrorEvent& Value) { InlineADOConnection()->OnRollbackTransComplete = Value; }
const TConnectErrorEvent& TADOConnectionProviderVz::OnInlineConnectionConnectComplete() const { return InlineADOConnection()->OnConnectComplete; }
void TADOConnectionProviderVz::SetOnInlineConnectionConnectComplete(const TConnectErrorEvent& Value) { InlineADOConnection()->OnConnectComplete = Value; }
const TWillConnectEvent& TADOConnectionProviderVz::OnInlineConnectionWillConnect() const { return InlineADOConnection()->OnWillConnect; }
void TADOConnectionProviderVz::SetOnInlineConnectionWillConnect(const TWillConnectEvent& Value) { InlineADOConnection()->OnWillConnect = Value; }
const TExecuteCompleteEvent& TADOConnectionProviderVz::OnInlineConnectionExecuteComplete() const { return InlineADOConnection()->OnExecuteComplete; }
void TADOConnectionProviderVz::SetOnInlineConnectionExecuteComplete(const TExecuteCompleteEvent& Value) { InlineADOConnection()->OnExecuteComplete = Value; }
const TWillExecuteEvent& TADOConnectionProviderVz::OnInlineConnectionWillExecute() const { return InlineADOConnection()->OnWillExecute; }
void TADOConnectionProviderVz::SetOnInlineConnectionWillExecute(const TWillExecuteEvent& Value) { InlineADOConnection()->OnWillExecute = Value; }

// A change while a transaction is open is not refused here; StatementConnection and
// CommitTransaction notice it and raise the error.
void TADOConnectionProviderVz::SetConnection(TADOConnection* Value) {
    FConnection = Value;
}

bool TADOConnectionProviderVz::UseInlineConnection() const {
    return ComponentState().Contains(csDesigning) ? FInlineConnection->UseAtDesignTime()
                                                  : FInlineConnection->UseAtRunTime();
}

// May be null when the inline connection is not in use and no other is set. The answer depends on
// properties that can change at any time, so ask again instead of keeping it.
TADOConnection* TADOConnectionProviderVz::CurrentTimeConnection() const {
    return UseInlineConnection() ? FInlineConnection->InlineConnection() : FConnection;
}

// With a Path() of C:/app, "%PROJECT_PATH%/a.mdb" becomes "C:/app/a.mdb". The macro is matched in
// capitals only, and the caller's string is not changed.
String TADOConnectionProviderVz::UnmacrosConnectionString(const String& MacrosedString) const {
    return String(MacrosedString).replace(u"%PROJECT_PATH%"_S, Path(), Qt::CaseSensitive);
}

// The connection for statements that belong to an apply. With no transaction of the provider's it
// is simply the current one, possibly null. With one open, the connection must still exist, still
// be the current one and still be in its transaction, or an error is raised.
TADOConnection* TADOConnectionProviderVz::StatementConnection() const {
    TADOConnection* c = CurrentTimeConnection();
    if (!FTransactionOpen) return c;
    if (!FTransactionConnection) ApplyConnectionGone();
    // Also catches a current connection that has become null, so the call below has an object to
    // work on.
    if (c != FTransactionConnection) DatabaseError(QString::fromLatin1(SApplyConnectionChanged));
    // Closed meanwhile, it took the transaction with it: a statement now would connect again and
    // write outside any transaction.
    if (!c->InTransaction()) DatabaseError(QString::fromLatin1(SApplyConnectionClosed));
    return c;
}

// Returns true only if it began a transaction itself. A transaction somebody else began on the
// connection gives false and is left to them: CommitTransaction and RollbackTransaction then have
// nothing of their own to end.
bool TADOConnectionProviderVz::StartTransaction(TCustomSQLDataDriverVz*) {
    TADOConnection* c = CurrentTimeConnection();
    if (!c || FTransactionOpen) return false;
    // Opened first, since BeginTrans needs an open connection.
    c->Open();
    if (c->InTransaction()) return false;
    c->BeginTrans();
    // Recorded only after BeginTrans has succeeded, so a failure does not leave the provider
    // believing that a transaction is open.
    FTransactionConnection = c;
    FTransactionOpen = true;
    return true;
}

void TADOConnectionProviderVz::CommitTransaction(TCustomSQLDataDriverVz*) {
    TADOConnection* c = FTransactionConnection;
    // Both fields are cleared before anything can raise, so a failed commit does not block the
    // next StartTransaction.
    const bool open = std::exchange(FTransactionOpen, false);
    FTransactionConnection = nullptr;
    if (!open) return;
    // Gone with its connection, or the provider points elsewhere now: what the apply wrote is not
    // all in this transaction, so none of it is kept.
    if (!c) ApplyConnectionGone();
    if (c != CurrentTimeConnection()) {
        // A failing rollback is dropped so that the caller is told the real cause, the changed
        // connection.
        try {
            c->RollbackTrans();
        } catch (...) {
        }
        DatabaseError(QString::fromLatin1(SApplyConnectionChanged));
    }
    c->CommitTrans();
}

// Goes to the connection the transaction was begun on, even if the provider points elsewhere by
// now. If that connection is gone, only the state is cleared.
void TADOConnectionProviderVz::RollbackTransaction(TCustomSQLDataDriverVz*) {
    TADOConnection* c = FTransactionConnection;
    FTransactionOpen = false;
    FTransactionConnection = nullptr;
    if (c) c->RollbackTrans();
}

// Outside a transaction this does nothing. The name is put into the statement unquoted, so it must
// be a plain SQL identifier; the release and the rollback have to use the same one.
void TADOConnectionProviderVz::SetSavepoint(TCustomSQLDataDriverVz*, const String& Name) {
    TADOConnection* c = StatementConnection();
    if (c && c->InTransaction()) c->Execute(u"savepoint "_S + Name);
}

// Gives up the mark but keeps the work done since; the transaction still decides about that work.
void TADOConnectionProviderVz::ReleaseSavepoint(TCustomSQLDataDriverVz*, const String& Name) {
    TADOConnection* c = StatementConnection();
    if (c && c->InTransaction()) c->Execute(u"release savepoint "_S + Name);
}

// Undoes what was written after the savepoint and leaves the transaction open, so the work done
// before it can still be committed.
void TADOConnectionProviderVz::RollbackToSavepoint(TCustomSQLDataDriverVz*, const String& Name) {
    TADOConnection* c = StatementConnection();
    if (c && c->InTransaction()) c->Execute(u"rollback to savepoint "_S + Name);
}

int TADOConnectionProviderVz::DefaultExecuteCommand(TCustomSQLDataDriverVz* SQLDataDriver, TCustomSQLCommandVz* Command,
                                                    TDataSet*& Cursor, bool& FreeOnEof, bool& Processed) {
    TConnectionProviderVz::DefaultExecuteCommand(SQLDataDriver, Command, Cursor, FreeOnEof, Processed);
    // Taken through the check and not directly from CurrentTimeConnection, so that a command of an
    // apply cannot run outside the apply's transaction.
    TADOConnection* c = StatementConnection();
    // Returns without setting Processed, so TADOCommandVz::Execute goes on to look for a
    // connection itself.
    if (!c) return -1;
    const int r = ExecuteSQLCommandOnADOConnection(c, Command, Cursor, FreeOnEof);
    Processed = true;
    return r;
}

// Hands the caller an open query to free after reading; if none is open, Cursor stays null though
// Processed is still set. It takes the current connection without the apply checks of
// StatementConnection.
void TADOConnectionProviderVz::GetDataReaderForSQL(const String& SQLText, TParams* AParams, TDataSet*& Cursor,
                                                   bool& FreeOnEof, bool& Processed) {
    Cursor = nullptr;
    FreeOnEof = false;
    auto* q = New<TADOQuery>(nullptr);
    TOwned<TDataSet> guard(q);
    q->SetConnection(CurrentTimeConnection());
    // The text comes first because the parameters are created from it; those in AParams that it
    // does not mention are ignored.
    q->SQL()->SetText(SQLText);
    if (AParams)
        for (int i = 0; i < AParams->Count(); ++i)
            if (TParameter* p = q->Parameters()->FindParam(AParams->Items(i)->Name())) p->Assign(AParams->Items(i));
    q->Open();
    if (q->Active()) {
        Cursor = guard.release();
        FreeOnEof = true;
    }
    Processed = true;
}

// ParamValues holds names and values in turn: with ID, 7, NAME, x the loop sets ID to 7 at i = 0
// and NAME to x at i = 2. Returns the first row's values in field order, or an empty vector if
// there is no row; further rows are ignored.
std::vector<Variant> TADOConnectionProviderVz::ExecuteSQLGetRecordAsVarArray(const String& SQLText,
                                                                            const std::vector<Variant>& ParamValues) {
    if (ParamValues.size() % 2 != 0)
        throw Exception(QString::fromLatin1(SOddParamValues).arg(ParamValues.size()));
    std::vector<Variant> result;
    auto* q = New<TADOQuery>(nullptr);
    TOwned<TDataSet> guard(q);
    q->SetConnection(CurrentTimeConnection());
    q->SQL()->SetText(SQLText);
    for (size_t i = 0; i < ParamValues.size(); i += 2) {
        const String name = ParamValues[i].AsString();
        TParameter* p = q->Parameters()->FindParam(name);
        // A name that parsing the text did not yield is added as an input parameter, so its value
        // is not lost.
        if (!p) p = q->Parameters()->CreateParameter(name, ftUnknown, pdInput, -1, Variant());
        // The type is cleared before the value is set, so a type left from parsing does not bind
        // the new value.
        p->SetDataType(ftUnknown);
        p->SetValue(ParamValues[i + 1]);
    }
    q->Open();
    if (!q->IsEmpty()) {
        q->First();
        for (TField* f : *q->Fields()) result.push_back(f->AsVariant());
    }
    return result;
}

// True while the inline connection is in use but not open yet, the time during which a dataset can
// be queued and opened later by ConnectionAfterConnect.
bool TADOConnectionProviderVz::ConnectionIsPostponed() {
    return UseInlineConnection() && !FInlineConnection->Connected();
}

void TADOConnectionProviderVz::AddPostponedActivationDataSet(TDataSet* DataSet) {
    FInlineConnection->AddPostponedDataSet(DataSet);
    // Asks to be told when the dataset is freed. Without this its pointer would stay in the list
    // and be opened at the next connect.
    DataSet->FreeNotification(this);
}

void TADOConnectionProviderVz::GetTableFieldNames(const String& TableName, TStrings* List) {
    // Without a connection the list is left as it was, not cleared.
    if (TADOConnection* c = CurrentTimeConnection()) c->GetFieldNames(TableName, List);
}

void TADOConnectionProviderVz::Loaded() {
    // The inherited part goes first, so the provider counts as loaded by the time the inline
    // connection is told.
    TConnectionProviderVz::Loaded();
    FInlineConnection->ProviderLoaded();
}

void TADOConnectionProviderVz::Notification(TComponent* AComponent, TOperation Operation) {
    TConnectionProviderVz::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    FInlineConnection->DataSetRemoved(AComponent);
}

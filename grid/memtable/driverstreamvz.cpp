// The data drivers and connection providers in a component stream: what a form holds of a driver
// (its key fields, provider dataset, connection, commands, generated-statement settings, macros
// and server parameters) and of an ADO connection provider with its inline connection, whose
// settings are those of the ADO connection it owns.
#include "grid/core/dynvarsvz.h"
#include "grid/memtable/adodatadrivervz.h"
#include "grid/memtable/datadrivervz.h"
#include "grid/memtable/sqldatadrivervz.h"
#include "platform/ado/adodb.h"
#include "platform/db/db.h"
#include "platform/db/params.h"
#include "platform/rtl/lists.h"

#include <functional>

namespace {

using TStoredFn = std::function<bool(TObject*)>;

// The settings every SQL driver publishes; the command texts are written with their commands,
// the SQL texts are their other names (read, never written).
template <class C>
void PublishSQLDriver(TPublished<C>& P) {
    // Assign copies a given object into the one the driver owns, so the driver's pointer stays the
    // same whatever is assigned. The commands below have no setter at all: a stream can only fill
    // the command the driver already has.
    P.Object("DynaSQLParams", &C::DynaSQLParams, [](C* D, TDynaSQLParamsVz* V) { D->DynaSQLParams()->Assign(V); });
    P.Object("MacroVars", &C::MacroVars, [](C* D, TMacroVarsVz* V) { D->MacroVars()->Assign(V); });
    P.Object("SpecParams", &C::SpecParams, [](C* D, TStrings* V) { D->SpecParams()->Assign(V); });
    P.Object("SelectCommand", &C::SelectCommand);
    // Writing this text as well would set it a second time when the form is read, after
    // SelectCommand's own parameters had been read, and the text makes the parameters afresh. The
    // same holds for the four SQL names below.
    P.String("SelectSQL", &C::SelectSQL, &C::SetSelectSQL).Stored(false);
    P.Object("UpdateCommand", &C::UpdateCommand);
    P.String("UpdateSQL", &C::UpdateSQL, &C::SetUpdateSQL).Stored(false);
    P.Object("InsertCommand", &C::InsertCommand);
    P.String("InsertSQL", &C::InsertSQL, &C::SetInsertSQL).Stored(false);
    P.Object("DeleteCommand", &C::DeleteCommand);
    P.String("DeleteSQL", &C::DeleteSQL, &C::SetDeleteSQL).Stored(false);
    P.Object("GetrecCommand", &C::GetrecCommand);
    P.String("GetrecSQL", &C::GetrecSQL, &C::SetGetrecSQL).Stored(false);
    P.Event("OnExecuteCommand", &C::OnExecuteCommand);
    P.Event("OnGetBackUpdatedValues", &C::OnGetBackUpdatedValues);
}

}  // namespace

void TDataDriverVz::Published(TPublished<TDataDriverVz>& P) {
    P.String("KeyFields", &TDataDriverVz::KeyFields, &TDataDriverVz::SetKeyFields);
    // The link is set through SetProviderDataSet, so its refusal of a dataset that reads through
    // this driver holds for a form being read too.
    P.Component("ProviderDataSet", &TDataDriverVz::ProviderDataSet, &TDataDriverVz::SetProviderDataSet);
    // The steps' handlers, by the names the form or data module that holds the driver declares.
    P.Event("OnAssignFieldValue", &TDataDriverVz::OnAssignFieldValue);
    P.Event("OnBuildDataStruct", &TDataDriverVz::OnBuildDataStruct);
    P.Event("OnProduceDataReader", &TDataDriverVz::OnProduceDataReader);
    P.Event("OnReadRecord", &TDataDriverVz::OnReadRecord);
    P.Event("OnRefreshRecord", &TDataDriverVz::OnRefreshRecord);
    P.Event("OnUpdateError", &TDataDriverVz::OnUpdateError);
    P.Event("OnUpdateRecord", &TDataDriverVz::OnUpdateRecord);
}

void TSpecMacrosVz::Published(TPublished<TSpecMacrosVz>& P) {
    using C = TSpecMacrosVz;
    // The name is written only when it differs, case included, from the text in the Stored test:
    // "%Filter%" is left out, "%filter%" is written. That text has to stay equal to the value a
    // new object starts with, or a name left out would come back as another one.
    P.String("FilterMacroName", [](C* M) { return M->FilterMacroName; }, [](C* M, const String& V) { M->FilterMacroName = V; })
        .Stored(TStoredFn([](TObject* O) { return static_cast<C*>(O)->FilterMacroName != u"%Filter%"_S; }));
    P.String("SortOrderMacroName", [](C* M) { return M->SortOrderMacroName; },
             [](C* M, const String& V) { M->SortOrderMacroName = V; })
        .Stored(TStoredFn([](TObject* O) { return static_cast<C*>(O)->SortOrderMacroName != u"%SortOrder%"_S; }));
}

void TMacroVarsVz::Published(TPublished<TMacroVarsVz>& P) {
    using C = TMacroVarsVz;
    P.Object("Macros", &C::Macros);
    P.Object("SpecMacros", &C::SpecMacros, [](C* M, TSpecMacrosVz* V) { M->SpecMacros()->Assign(V); });
    // The strings name the elements of the set by position, so their order has to follow the enum.
    // The default holds the strings at positions 1 and 4, counted from 0: a filter written as a
    // where clause and a sort order written as an order by clause.
    P.Set("SpecMacrosUsages", [](C* M) { return M->SpecMacrosUsages; },
          [](C* M, TSpecMacrosUsagesVz V) { M->SpecMacrosUsages = V; },
          {"smuUseFilterMacroVz", "smuFilterAsWhereClauseVz", "smuFilterWithANDPrecedingVz", "smuUseSortOrderMacroVz",
           "smuSortOrderAsOrderByClauseVz", "smuSortOrderWithCommaPrecedingVz"})
        .Default(TSpecMacrosUsagesVz{smuFilterAsWhereClauseVz, smuSortOrderAsOrderByClauseVz}.ToBits());
}

void TDynaSQLParamsVz::Published(TPublished<TDynaSQLParamsVz>& P) {
    using C = TDynaSQLParamsVz;
    // The names, the flag and the options are plain members without accessors, hence the small
    // lambdas instead of method pointers.
    P.String("KeyFields", [](C* D) { return D->KeyFields; }, [](C* D, const String& V) { D->KeyFields = V; });
    P.String("UpdateFields", [](C* D) { return D->UpdateFields; }, [](C* D, const String& V) { D->UpdateFields = V; });
    P.String("UpdateTable", [](C* D) { return D->UpdateTable; }, [](C* D, const String& V) { D->UpdateTable = V; });
    // Default only decides whether the value is written; it does not set the member. It has to
    // equal the value a new object starts with, here and for Options below, where 0 is the empty
    // set.
    P.Boolean("SkipUnchangedFields", [](C* D) { return D->SkipUnchangedFields; },
              [](C* D, bool V) { D->SkipUnchangedFields = V; })
        .Default(false);
    P.Set("Options", [](C* D) { return D->Options; }, [](C* D, TDynaSQLOptionsVz V) { D->Options = V; },
          {"dsoDynamicSQLInsertVz", "dsoDynamicSQLUpdateVz", "dsoDynamicSQLDeleteVz"})
        .Default(0);
}

void TCustomSQLCommandVz::Published(TPublished<TCustomSQLCommandVz>& P) {
    using C = TCustomSQLCommandVz;
    P.String("CommandText", &C::CommandText, &C::SetCommandText);
    // The default is asked of the object and not given as a constant, because it may differ from
    // one command to another. A type equal to the command's own default is left out of the stream.
    P.Enum("CommandType", &C::CommandType, &C::SetCommandType,
           {"cthSelectQuery", "cthUpdateQuery", "cthTable", "cthStoredProc"})
        .Stored(TStoredFn([](TObject* O) {
            auto* c = static_cast<C*>(O);
            return c->CommandType() != c->DefaultCommandType();
        }));
}

// The parameters come after the text, which makes them afresh: the stream's types and values
// then replace those.
void TBaseSQLCommandVz::Published(TPublished<TBaseSQLCommandVz>& P) {
    P.Boolean("ParamCheck", &TBaseSQLCommandVz::ParamCheck, &TBaseSQLCommandVz::SetParamCheck).Default(true);
    // There is no setter: the stream changes the collection the command already holds.
    P.Object("Params", &TBaseSQLCommandVz::Params);
}

void TADOCommandVz::Published(TPublished<TADOCommandVz>& P) {
    // The streamed name is CommandTimeout while the methods spell it CommandTimeOut. Forms hold
    // the streamed spelling, so the string must not be changed to match the methods.
    P.Integer("CommandTimeout", &TADOCommandVz::CommandTimeOut, &TADOCommandVz::SetCommandTimeOut).Default(30);
    P.Boolean("ParamCheck", &TADOCommandVz::ParamCheck, &TADOCommandVz::SetParamCheck).Default(true);
    P.Object("Parameters", &TADOCommandVz::Parameters);
}

void TSQLDataDriverVz::Published(TPublished<TSQLDataDriverVz>& P) {
    P.Component("ConnectionProvider", &TSQLDataDriverVz::ConnectionProvider, &TSQLDataDriverVz::SetConnectionProvider);
    // The shared entries are instantiated for this class, so the member pointers and lambdas work
    // on TSQLDataDriverVz itself; TADODataDriverVz makes the same list for its own type.
    PublishSQLDriver(P);
    P.Event("OnAssignCommandParam", &TSQLDataDriverVz::OnAssignCommandParam);
}

void TADODataDriverVz::Published(TPublished<TADODataDriverVz>& P) {
    using C = TADODataDriverVz;
    P.Component("ADOConnection", &C::ADOConnection, &C::SetADOConnection);
    P.Component("ConnectionProvider", &C::ConnectionProvider, &C::SetConnectionProvider);
    P.String("ConnectionString", &C::ConnectionString, &C::SetConnectionString);
    PublishSQLDriver(P);
}

// ---- the inline connection: the settings of the ADO connection it owns ----

TXactAttributes TADOInlineConnectionVz::Attributes() const { return FConnection->Attributes(); }
// The accessors of this group hold no state of their own and pass straight to FConnection without
// a null test. The owned connection therefore has to exist before a stream or a caller touches one
// of these properties.
void TADOInlineConnectionVz::SetAttributes(TXactAttributes Value) { FConnection->SetAttributes(Value); }
TCursorLocation TADOInlineConnectionVz::CursorLocation() const { return FConnection->CursorLocation(); }
void TADOInlineConnectionVz::SetCursorLocation(TCursorLocation Value) { FConnection->SetCursorLocation(Value); }
TIsolationLevel TADOInlineConnectionVz::IsolationLevel() const { return FConnection->IsolationLevel(); }
void TADOInlineConnectionVz::SetIsolationLevel(TIsolationLevel Value) { FConnection->SetIsolationLevel(Value); }
bool TADOInlineConnectionVz::KeepConnection() const { return FConnection->KeepConnection(); }
void TADOInlineConnectionVz::SetKeepConnection(bool Value) { FConnection->SetKeepConnection(Value); }
bool TADOInlineConnectionVz::LoginPrompt() const { return FConnection->LoginPrompt(); }
void TADOInlineConnectionVz::SetLoginPrompt(bool Value) { FConnection->SetLoginPrompt(Value); }
TConnectMode TADOInlineConnectionVz::Mode() const { return FConnection->Mode(); }
void TADOInlineConnectionVz::SetMode(TConnectMode Value) { FConnection->SetMode(Value); }
String TADOInlineConnectionVz::Provider() const { return FConnection->Provider(); }
void TADOInlineConnectionVz::SetProvider(const String& Value) { FConnection->SetProvider(Value); }

void TADOInlineConnectionVz::Published(TPublished<TADOInlineConnectionVz>& P) {
    using C = TADOInlineConnectionVz;
    // Connected is listed ahead of the connection string and the other settings. Reading True
    // therefore must not connect at once: while the provider is loading, SetConnected only notes
    // the wish in FReadingTimeConnected.
    P.Boolean("Connected", &C::Connected, &C::SetConnected).Default(false);
    P.String("ConnectionString", &C::ConnectionString, &C::SetConnectionString);
    // Two flags work together: this one is the value, and UseAtDesignTimeStored says whether the
    // value is written. With the second one set, the value goes to the stream even when it is
    // False, so a chosen False can be told from one that was left alone. UseAtRunTime and its flag
    // form the same pair.
    P.Boolean("UseAtDesignTime", &C::UseAtDesignTime, &C::SetUseAtDesignTime)
        .Stored(TStoredFn([](TObject* O) { return static_cast<C*>(O)->UseAtDesignTimeStored(); }));
    P.Boolean("UseAtDesignTimeStored", &C::UseAtDesignTimeStored, &C::SetUseAtDesignTimeStored).Default(false);
    P.Boolean("UseAtRunTime", &C::UseAtRunTime, &C::SetUseAtRunTime)
        .Stored(TStoredFn([](TObject* O) { return static_cast<C*>(O)->UseAtRunTimeStored(); }));
    P.Boolean("UseAtRunTimeStored", &C::UseAtRunTimeStored, &C::SetUseAtRunTimeStored).Default(false);
    // From here on a setting equal to its default is left out of the stream and so is not set on
    // reading. The defaults have to match the state in which the inline connection creates its ADO
    // connection; otherwise a form would come back with other settings than it was saved with.
    P.Set("Attributes", &C::Attributes, &C::SetAttributes, XactAttributeNames).Default(0);
    P.Integer("CommandTimeout", &C::CommandTimeout, &C::SetCommandTimeout).Default(30);
    P.Integer("ConnectionTimeout", &C::ConnectionTimeout, &C::SetConnectionTimeout).Default(15);
    P.Enum("ConnectOptions", &C::ConnectOptions, &C::SetConnectOptions, {"coConnectUnspecified", "coAsyncConnect"})
        .Default(coConnectUnspecified);
    P.Enum("CursorLocation", &C::CursorLocation, &C::SetCursorLocation, CursorLocationNames)
        .Default(clUseClient);
    P.String("DefaultDatabase", &C::DefaultDatabase, &C::SetDefaultDatabase);
    P.Enum("IsolationLevel", &C::IsolationLevel, &C::SetIsolationLevel,
           IsolationLevelNames)
        .Default(ilCursorStability);
    P.Boolean("KeepConnection", &C::KeepConnection, &C::SetKeepConnection).Default(true);
    P.Boolean("LoginPrompt", &C::LoginPrompt, &C::SetLoginPrompt).Default(false);
    P.Enum("Mode", &C::Mode, &C::SetMode,
           ConnectModeNames)
        .Default(cmUnknown);
    // Whether the provider name is written is left to the owned ADO connection, which is asked
    // through InlineConnection at the time of writing.
    P.String("Provider", &C::Provider, &C::SetProvider).Stored(TStoredFn([](TObject* O) {
        return static_cast<C*>(O)->InlineConnection()->IsProviderStored();
    }));
}

void TADOConnectionProviderVz::Published(TPublished<TADOConnectionProviderVz>& P) {
    using C = TADOConnectionProviderVz;
    // Connection is a link to a component that lives elsewhere, while InlineConnection is the
    // provider's own object and is filled in place, which is why it has no setter.
    P.Component("Connection", &C::Connection, &C::SetConnection);
    P.Object("InlineConnection", &C::InlineConnection);
    // The type is streamed by its registered name, and SetServerType raises for a name nobody
    // registered. A server type of the application's own has to be registered before a form that
    // names it is read.
    P.String("ServerType", &C::ServerType, &C::SetServerType);
}

// The drivers and providers a form names are made by their class names when it is read.
namespace {
// The constant exists for its initializer, which runs during static initialization, before main or
// when the library is loaded. RegisterClasses therefore has to work that early, and this object
// file has to be linked in for the classes to be found by name.
const bool DriverClassesRegistered = [] {
    RegisterClasses({TDataDriverVz::StaticClass(), TSQLDataDriverVz::StaticClass(), TADODataDriverVz::StaticClass(),
                     TADOConnectionProviderVz::StaticClass()});
    return true;
}();
}  // namespace

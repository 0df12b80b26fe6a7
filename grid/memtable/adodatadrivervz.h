// The ADO data driver: an SQL data driver whose commands run through the ADO components on the
// driver's connection (ADOConnection, a connection of its own made from ConnectionString, or the
// current connection of its ADO connection provider). One apply of cached updates is one
// transaction on that connection; a record that fails is rolled back to its own savepoint and
// stays in the change log.
//
// The ADO connection provider executes the commands of the drivers that share it, on an external
// TADOConnection or on the inline connection it owns (whose connection string may hold
// "%PROJECT_PATH%"), answers schema questions and runs ad-hoc SQL.
#pragma once

#include "grid/memtable/sqldatadrivervz.h"
#include "platform/ado/adodb.h"
#include "platform/ado/adoevents.h"

#include <vector>

class TADOConnection;
class TADOConnectionProviderVz;
class TADODataDriverVz;
class TADOCommandVz;
class TParameter;
class TParameters;

// Runs a command on Connection by its type: a query opened or executed (the rows affected), a
// table opened, a stored procedure executed; the parameters are the command's and the macro
// values of its driver, and come back into the command. An active dataset is handed out as
// Cursor with FreeOnEof.
int ExecuteSQLCommandOnADOConnection(TADOConnection* Connection, TCustomSQLCommandVz* Command, TDataSet*& Cursor,
                                     bool& FreeOnEof, int CommandTimeout = -1);

using TAssignParameterVzEvent =
    TEvent<void(TADODataDriverVz* DataDriver, TADOCommandVz* Command, TMemoryRecordVz* MemRecord,
                TDataValueVersionVz DataValueVersion, TParameter* Parameter)>;

class TADOCommandVz : public TCustomSQLCommandVz {
    SDELKA_CLASS(TADOCommandVz, TCustomSQLCommandVz)
public:
    explicit TADOCommandVz(TADODataDriverVz* ADataDriver);
    ~TADOCommandVz() override;
    static void Published(TPublished<TADOCommandVz>& P);

    TAssignParameterVzEvent OnAssignParameter;
    TParameters* Parameters() const { return FParameters.get(); }
    void SetParameters(TParameters* Value);
    int CommandTimeOut() const { return FCommandTimeout; }
    void SetCommandTimeOut(int Value) { FCommandTimeout = Value; }

    // The provider first; else the command runs on the driver's connection.
    int Execute(TDataSet*& Cursor, bool& FreeOnEof) override;
    // A TParams copy of the parameters (owned by the command).
    TParams* GetParams() override;
    void SetParams(TParams* AParams) override;
    void RebuildParams() override;
    void RefreshParams(TMemoryRecordVz* MemRecord, TDataValueVersionVz DataValueVersion) override;
    void Assign(TPersistent* Source) override;

protected:
    void TextChanged() override;
    virtual void DefaultRefreshParameter(TMemoryRecordVz* MemRecord, TDataValueVersionVz DataValueVersion,
                                         TParameter* Parameter);

private:
    TOwned<TParameters> FParameters;
    TOwned<TParams> FParams;
    int FCommandTimeout = 30;
};

using TADODataDriverGetBackUpdatedValuesVzEvent =
    TEvent<void(TADODataDriverVz* DataDriver, TMemoryRecordVz* MemRec, TADOCommandVz* Command, TDataSet* ResDataSet)>;

class TADODataDriverVz : public TCustomSQLDataDriverVz {
    SDELKA_CLASS(TADODataDriverVz, TCustomSQLDataDriverVz)
protected:
    explicit TADODataDriverVz(TComponent* AOwner) : TCustomSQLDataDriverVz(AOwner) {}
    ~TADODataDriverVz() override;

public:
    static void Published(TPublished<TADODataDriverVz>& P);
    // The three connection settings exclude each other: setting one clears the others.
    TADOConnection* ADOConnection() const { return FADOConnection; }
    void SetADOConnection(TADOConnection* Value);
    const String& ConnectionString() const { return FConnectionString; }
    void SetConnectionString(const String& Value);
    TADOConnectionProviderVz* ConnectionProvider() const { return FConnectionProvider; }
    void SetConnectionProvider(TADOConnectionProviderVz* Value);
    // The connection commands run on: the provider's current one, ADOConnection, else one the
    // driver opens from ConnectionString (nullptr with none).
    TADOConnection* Connection();

    TAssignParameterVzEvent OnAssignCommandParameter;
    // The ADO driver's own event of this step (in place of the SQL driver's).
    TADODataDriverGetBackUpdatedValuesVzEvent OnGetBackUpdatedValues;

    TADOCommandVz* SelectCommand() const { return static_cast<TADOCommandVz*>(inherited::SelectCommand()); }
    TADOCommandVz* UpdateCommand() const { return static_cast<TADOCommandVz*>(inherited::UpdateCommand()); }
    TADOCommandVz* InsertCommand() const { return static_cast<TADOCommandVz*>(inherited::InsertCommand()); }
    TADOCommandVz* DeleteCommand() const { return static_cast<TADOCommandVz*>(inherited::DeleteCommand()); }
    TADOCommandVz* GetrecCommand() const { return static_cast<TADOCommandVz*>(inherited::GetrecCommand()); }

    IConnectionProviderVz* GetConnectionProvider() const override;
    bool HaveDataConnection() const override;
    // Reading everything (Count -1) from an ADO reader takes all its rows in one block. A reader of
    // the driver's own that closes before its end (its connection, or the provider's, closed or
    // freed meanwhile) raises once, instead of ending the table's rows where it stopped.
    int ReadData(TMemTableDataVz* MemTableData, int Count) override;
    void GetBackUpdatedValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command, TDataSet* ResDataSet) override;
    // Output parameters that name data fields go into the record, then the SQL driver's chain.
    void DefaultGetUpdatedServerValues(TMemoryRecordVz* MemRec, TCustomSQLCommandVz* Command,
                                       TDataSet* ResDataSet) override;
    virtual void AssignCommandParameter(TADOCommandVz* Command, TMemoryRecordVz* MemRecord,
                                        TDataValueVersionVz DataValueVersion, TParameter* Parameter);
    // The rule of CommandParamFieldIndex; with ParamCheck the parameter takes the field's type.
    virtual void DefaultAssignCommandParameter(TADOCommandVz* Command, TMemoryRecordVz* MemRecord,
                                               TDataValueVersionVz DataValueVersion, TParameter* Parameter);

protected:
    TCustomSQLCommandVz* CreateCommand() override;
    void BeginApplyUpdates() override;
    void EndApplyUpdates(bool Commit) override;
    bool ApplyInTransaction() const override {
        return FApply.Active() || FProviderApply.Active() || TCustomSQLDataDriverVz::ApplyInTransaction();
    }
    void BeginRecordUpdate() override;
    void EndRecordUpdate(bool Success) override;

private:
    // True when the driver still writes where its apply's transaction is (the connection or the
    // provider the apply began on).
    bool ApplyTargetKept();

    TWeakRef<TADOConnection> FADOConnection;
    String FConnectionString;
    TWeakRef<TADOConnectionProviderVz> FConnectionProvider;
    TOwned<TADOConnection> FOwnConnection;
    // The reader of the driver's own that ReadData last found open.
    TWeakRef<TDataSet> FOpenReader;
    TADOApplyTransactionVz FApply;
    TProviderApplyTransactionVz FProviderApply;
};

// The ADO connection a provider owns. Its connection string may hold "%PROJECT_PATH%", replaced
// by the provider's Path when it connects; datasets that waited for it open once it connects.
class TADOInlineConnectionVz : public TCustomInlineConnectionVz {
    SDELKA_CLASS(TADOInlineConnectionVz, TCustomInlineConnectionVz)
public:
    explicit TADOInlineConnectionVz(TADOConnectionProviderVz* AConnectionProvider);
    ~TADOInlineConnectionVz() override;

    TADOConnection* InlineConnection() const { return FConnection.get(); }
    const String& ConnectionString() const { return FConnectionString; }
    void SetConnectionString(const String& Value);
    int CommandTimeout() const;
    void SetCommandTimeout(int Value);
    int ConnectionTimeout() const;
    void SetConnectionTimeout(int Value);
    String DefaultDatabase() const;
    void SetDefaultDatabase(const String& Value);
    // The inner connection's other settings (driverstreamvz.cpp); ConnectOptions is the inline
    // connection's own and is not passed on.
    TXactAttributes Attributes() const;
    void SetAttributes(TXactAttributes Value);
    TCursorLocation CursorLocation() const;
    void SetCursorLocation(TCursorLocation Value);
    TIsolationLevel IsolationLevel() const;
    void SetIsolationLevel(TIsolationLevel Value);
    bool KeepConnection() const;
    void SetKeepConnection(bool Value);
    bool LoginPrompt() const;
    void SetLoginPrompt(bool Value);
    TConnectMode Mode() const;
    void SetMode(TConnectMode Value);
    String Provider() const;
    void SetProvider(const String& Value);
    TConnectOption ConnectOptions() const { return FConnectOptions; }
    void SetConnectOptions(TConnectOption Value) { FConnectOptions = Value; }
    static void Published(TPublished<TADOInlineConnectionVz>& P);

    // By default the inline connection is used at run time when the provider has no Connection
    // and a connection string is set.
    bool UseAtRunTime() const;
    void SetUseAtRunTime(bool Value);
    bool UseAtRunTimeStored() const { return FUseAtRunTimeStored; }
    void SetUseAtRunTimeStored(bool Value);
    bool UseAtDesignTime() const;
    void SetUseAtDesignTime(bool Value);
    bool UseAtDesignTimeStored() const { return FUseAtDesignTimeStored; }
    void SetUseAtDesignTimeStored(bool Value);

    const std::vector<TDataSet*>& PostponedDataSets() const { return FPostponedDataSets; }
    void AddPostponedDataSet(TDataSet* DataSet);
    void DataSetRemoved(TComponent* AComponent);

protected:
    bool GetConnected() override;
    void InternalSetConnected(bool Value) override;

private:
    void ConnectionBeforeConnect(TObject* Sender);
    void ConnectionAfterConnect(TObject* Sender);

    TADOConnectionProviderVz* FProvider;  // owner
    TOwned<TADOConnection> FConnection;
    String FConnectionString;
    bool FUseAtRunTime = false;
    bool FUseAtRunTimeStored = false;
    bool FUseAtDesignTime = false;
    bool FUseAtDesignTimeStored = false;
    TConnectOption FConnectOptions = coConnectUnspecified;
    std::vector<TDataSet*> FPostponedDataSets;
};

class TADOConnectionProviderVz : public TConnectionProviderVz, public IDatabaseSchemaInfoVz {
    SDELKA_CLASS(TADOConnectionProviderVz, TConnectionProviderVz)
protected:
    explicit TADOConnectionProviderVz(TComponent* AOwner);
    ~TADOConnectionProviderVz() override;

public:
    static void Published(TPublished<TADOConnectionProviderVz>& P);
    TADOConnection* Connection() const { return FConnection; }
    void SetConnection(TADOConnection* Value);
    TADOInlineConnectionVz* InlineConnection() const { return FInlineConnection.get(); }
    // Where "%PROJECT_PATH%" points (empty: no project folder is known here).
    String Path() const { return String(); }

    TNotifyEvent InlineConnectionBeforeConnect;
    TNotifyEvent InlineConnectionAfterConnect;
    // The events of the inline ADO connection itself, read and written through the provider.
    const TDisconnectEvent& OnInlineConnectionDisconnect() const;
    void SetOnInlineConnectionDisconnect(const TDisconnectEvent& Value);
    const TInfoMessageEvent& OnInlineConnectionInfoMessage() const;
    void SetOnInlineConnectionInfoMessage(const TInfoMessageEvent& Value);
    const TBeginTransCompleteEvent& OnInlineConnectionBeginTransComplete() const;
    void SetOnInlineConnectionBeginTransComplete(const TBeginTransCompleteEvent& Value);
    const TConnectErrorEvent& OnInlineConnectionCommitTransComplete() const;
    void SetOnInlineConnectionCommitTransComplete(const TConnectErrorEvent& Value);
    const TConnectErrorEvent& OnInlineConnectionRollbackTransComplete() const;
    void SetOnInlineConnectionRollbackTransComplete(const TConnectErrorEvent& Value);
    const TConnectErrorEvent& OnInlineConnectionConnectComplete() const;
    void SetOnInlineConnectionConnectComplete(const TConnectErrorEvent& Value);
    const TWillConnectEvent& OnInlineConnectionWillConnect() const;
    void SetOnInlineConnectionWillConnect(const TWillConnectEvent& Value);
    const TExecuteCompleteEvent& OnInlineConnectionExecuteComplete() const;
    void SetOnInlineConnectionExecuteComplete(const TExecuteCompleteEvent& Value);
    const TWillExecuteEvent& OnInlineConnectionWillExecute() const;
    void SetOnInlineConnectionWillExecute(const TWillExecuteEvent& Value);

    bool UseInlineConnection() const;
    TADOConnection* CurrentTimeConnection() const;
    // Every "%PROJECT_PATH%" (that letter case only) replaced by Path.
    String UnmacrosConnectionString(const String& MacrosedString) const;
    // The first row of SQLText as values (empty when there is none). ParamValues holds name,
    // value, name, value ...; an odd count raises.
    std::vector<Variant> ExecuteSQLGetRecordAsVarArray(const String& SQLText, const std::vector<Variant>& ParamValues);

    void GetDataReaderForSQL(const String& SQLText, TParams* AParams, TDataSet*& Cursor, bool& FreeOnEof,
                             bool& Processed) override;
    bool ConnectionIsPostponed() override;
    void AddPostponedActivationDataSet(TDataSet* DataSet) override;
    IDatabaseSchemaInfoVz* GetDatabaseSchemaInfo() override { return this; }
    // On the current connection (opened first): BeginTrans unless one runs already.
    bool StartTransaction(TCustomSQLDataDriverVz* SQLDataDriver) override;
    void CommitTransaction(TCustomSQLDataDriverVz* SQLDataDriver) override;
    void RollbackTransaction(TCustomSQLDataDriverVz* SQLDataDriver) override;
    void SetSavepoint(TCustomSQLDataDriverVz* SQLDataDriver, const String& Name) override;
    void ReleaseSavepoint(TCustomSQLDataDriverVz* SQLDataDriver, const String& Name) override;
    void RollbackToSavepoint(TCustomSQLDataDriverVz* SQLDataDriver, const String& Name) override;
    void GetTableFieldNames(const String& TableName, TStrings* List) override;
    void Loaded() override;

protected:
    int DefaultExecuteCommand(TCustomSQLDataDriverVz* SQLDataDriver, TCustomSQLCommandVz* Command, TDataSet*& Cursor,
                              bool& FreeOnEof, bool& Processed) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TADOConnection* InlineADOConnection() const { return FInlineConnection->InlineConnection(); }
    // Where the provider runs statements: the current connection, or while a transaction begun
    // here is open, its connection; one freed, closed or switched meanwhile (Connection, the
    // inline connection's use) raises, so no write of the apply goes outside its transaction.
    TADOConnection* StatementConnection() const;

    TWeakRef<TADOConnection> FConnection;
    TOwned<TADOInlineConnectionVz> FInlineConnection;
    TWeakRef<TADOConnection> FTransactionConnection;  // the connection of the transaction begun here
    bool FTransactionOpen = false;
};

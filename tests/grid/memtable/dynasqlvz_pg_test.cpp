// SQL drivers beyond the ADO driver's own connection: filters sent as generated SQL, the plain
// SQL driver through an ADO connection provider, the inline connection, server types and the
// PostgreSQL key reading, the process-wide resolver, and generated statements' layout.
#include "grid/memtable/adodatadrivervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/ado/adodb.h"
#include "platform/ado/pgclient.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/db/params.h"
#include "platform/rtl/lists.h"

#include "support/pg_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Runs SQL drivers and connection providers, first by themselves and then against PostgreSQL,
// checking the SQL they make and the rows left on the server. In most of the database tests a
// memory table logs edits, ApplyUpdates sends the log through the driver to its connection or
// provider, and the test compares server rows, remaining changes and open transactions. Handlers
// watch the commands or disturb an apply midway. The fixture's table outlives a test's local
// driver, so tests detach it before the driver goes.
TEST(SqlFilter, FilterTextBecomesQuotedNamesAndBoundValues) {
    struct Case {
        const char16_t* Filter;
        const char16_t* Sql;
        std::vector<Variant> Values;
    };
    // Each row holds a filter, the SQL expected from it and the values bound as FILTER_VALUE_1, 2
    // and so on. Operators come out in brackets, so grouping survives; tests against null become
    // IS NULL or IS NOT NULL and bind nothing. A trailing * turns the equals sign into LIKE:
    // literal _ and % are escaped with a backslash and the * becomes %, so Ив_%* is bound as
    // Ив\_\%%.
    const Case cases[] = {
        {u"name = 'x' and qty > 5", u"((\"name\" = :FILTER_VALUE_1) AND (\"qty\" > :FILTER_VALUE_2))", {Variant(u"x"_S), Variant(5)}},
        {u"not (qty <= 1) or name is null", u"((NOT (\"qty\" <= :FILTER_VALUE_1)) OR (\"name\" IS NULL))", {Variant(1)}},
        {u"name = 'Ив_%*'", u"(\"name\" LIKE :FILTER_VALUE_1)", {Variant(u"Ив\\_\\%%"_S)}},
        {u"id in (1, 2) and upper(name) like 'A%'",
         u"((\"id\" IN (:FILTER_VALUE_1, :FILTER_VALUE_2)) AND (upper(\"name\") LIKE :FILTER_VALUE_3))",
         {Variant(1), Variant(2), Variant(u"A%"_S)}},
        {u"year(d) = 2024 and name <> null", u"((extract(year from \"d\") = :FILTER_VALUE_1) AND (\"name\" IS NOT NULL))", {Variant(2024)}},
        {u"name = 'O''Brien''); drop table t;--'", u"(\"name\" = :FILTER_VALUE_1)", {Variant(u"O'Brien'); drop table t;--"_S)}},
    };
    for (const Case& c : cases) {
        // A fresh list for each filter: the values are gathered in it, and the numbering is
        // expected to begin at 1 again.
        std::vector<TMacroParamVz> params;
        EXPECT_EQ(FilterTextToSQL(QString::fromUtf16(c.Filter), params), QString::fromUtf16(c.Sql))
            << QString::fromUtf16(c.Filter).toStdString();
        // The sizes must agree before going on, because the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(params.size(), c.Values.size()) << QString::fromUtf16(c.Filter).toStdString();
        // Values are compared as text, so a 5 passes whether it was bound as a number or as a
        // string.
        for (size_t i = 0; i < params.size(); ++i) EXPECT_EQ(params[i].second.AsString(), c.Values[i].AsString());
    }
    // Four refusals: a double quote inside a field name, an operator without its right side, a
    // function the translator does not know, and text after a complete expression. Each raises an
    // error instead of giving a partial condition.
    for (const char16_t* bad : {u"[na\"me] = 1", u"name = ", u"foo(name) = 1", u"name = 'x'; drop table t"}) {
        std::vector<TMacroParamVz> params;
        EXPECT_THROW(FilterTextToSQL(QString::fromUtf16(bad), params), EDatabaseError) << QString::fromUtf16(bad).toStdString();
    }
}

// Names are found whatever their case and read back in the registered spelling, so postgresql
// becomes PostgreSQL. The index loop also pins the order of registration.
TEST(SqlServerTypes, RegistryNamesTypesIgnoringCase) {
    // Infromix is the name the registry holds, so Informix can serve below as an unknown one.
    const QStringList names{u"AnsiServer"_S, u"Oracle"_S, u"MSSQL"_S, u"Interbase"_S, u"Infromix"_S,
                            u"DB2"_S, u"Sybase"_S, u"MSAccess"_S, u"PostgreSQL"_S};
    ASSERT_EQ(TConnectionProviderVz::ServerTypesCount(), names.size());
    for (int i = 0; i < names.size(); ++i) EXPECT_EQ(TConnectionProviderVz::ServerTypes(i), names[i]);
    auto p = NewOwned<TConnectionProviderVz>(nullptr);
    EXPECT_EQ(p->ServerType(), String());
    p->SetServerType(u"postgresql"_S);
    EXPECT_EQ(p->ServerType(), u"PostgreSQL"_S);
    EXPECT_NE(dynamic_cast<TPostgreSQLSpecOperationsVz*>(p->ServerSpecOperations()), nullptr);
    p->SetServerType(u"oracle"_S);
    EXPECT_EQ(p->ServerType(), u"Oracle"_S);
    try {
        p->SetServerType(u"Informix"_S);
        ADD_FAILURE() << "an unknown server type was taken";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Server type w ith name \"Informix\" does not exist."_S);
    }
    // Oracle's operations were in place before the failed call. The refusal leaves the provider
    // with none instead of keeping the former ones.
    EXPECT_EQ(p->ServerSpecOperations(), nullptr);
    try {
        // Registration goes by the server type's name, and AnsiServer is in the registry already.
        RegisterServerSpecOperationsClass<TServerSpecOperationsVz>();
        ADD_FAILURE() << "a server type was registered twice";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Server type w ith name: \"AnsiServer\" is already registered"_S);
    }
}

// Each server type's operations for an inserted record: the key queries they run around the
// insert (texts as each server wants them) and the value they put into the key field. The
// provider answers every query with 77 and records what ran.
TEST(SqlServerTypes, KeyQueriesOfEveryServerType) {
    // One row with the value 77 answers the key queries, so a 77 in the key field can be traced to
    // such a query.
    auto answer = NewOwned<TMemTableVz>(nullptr);
    answer->FieldDefs()->Add(u"v"_S, ftInteger);
    answer->CreateDataSet();
    answer->AppendRecord({Variant(77)});
    auto prov = NewOwned<TConnectionProviderVz>(nullptr);
    std::vector<String> ran;
    // Stands in for a server: it notes the command text, gives the answer table to select commands
    // and no cursor to the others. FreeOnEof stays false because the test owns the answer table
    // and the next case uses it again.
    prov->OnExecuteCommand = [&](TCustomSQLDataDriverVz*, TCustomSQLCommandVz* C, TDataSet*& Cursor, bool& FreeOnEof,
                                 bool& Processed) {
        ran.push_back(C->CommandText());
        Processed = true;
        Cursor = C->CommandType() == cthSelectQuery ? static_cast<TDataSet*>(answer.get()) : nullptr;
        FreeOnEof = false;
        return 1;
    };
    auto drv = NewOwned<TSQLDataDriverVz>(nullptr);
    drv->SetConnectionProvider(prov.get());
    drv->InsertCommand()->SetCommandText(u"insert into t (id, name) values (:id, :name)"_S);
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"ID"_S, ftInteger);
    t->FieldDefs()->Add(u"name"_S, ftString, 10);
    t->CreateDataSet();
    // Cached updates are on before the append, so the record stays an unsent insert, the state in
    // which a key has to be fetched.
    t->SetCachedUpdates(true);
    t->AppendRecord({Null(), Variant(u"a"_S)});
    TMemoryRecordVz* rec = t->MemTableData()->RecordsList()->Rec(0);
    ASSERT_EQ(rec->UpdateStatus(), usInserted);
    const String insert = drv->InsertCommand()->CommandText();
    struct Case {
        const char16_t* Type;
        const char16_t* SpecParams;
        std::vector<String> Ran;
    };
    // Each row gives a server type, its SpecParams lines and the texts that must run, in order.
    // Oracle asks before the insert; MSSQL, MSAccess and Infromix ask after it. Interbase asks on
    // both sides: GEN_ID with step 1 advances the generator, and with step 0 reads it without
    // advancing. AnsiServer, DB2 and Sybase run the insert alone.
    const std::vector<Case> cases = {
        {u"AnsiServer", u"AUTO_INCREMENT_FIELD=ID", {insert}},
        {u"Oracle", u"SEQUENCE=ord_seq\nSEQUENCE_FIELD=ID", {u"SELECT ord_seq.curval FROM dual"_S, insert}},
        {u"MSSQL", u"AUTO_INCREMENT_FIELD=ID", {insert, u"SELECT @@IDENTITY"_S}},
        {u"MSAccess", u"AUTO_INCREMENT_FIELD=ID", {insert, u"SELECT @@IDENTITY"_S}},
        {u"Interbase", u"GENERATOR=gen_t\nGENERATOR_FIELD=ID",
         {u"SELECT GEN_ID(gen_t, 1) FROM RDB$DATABASE"_S, insert, u"SELECT GEN_ID(gen_t, 0) FROM RDB$DATABASE"_S}},
        {u"Infromix", u"AUTO_INCREMENT_FIELD=ID",
         {insert, u"select DBINFO(\"sqlca.sqlerrd1\") from systables where tabid=1"_S}},
        {u"DB2", u"AUTO_INCREMENT_FIELD=ID", {insert}},
        {u"Sybase", u"SEQUENCE=s\nGENERATOR=g\nAUTO_INCREMENT_FIELD=ID", {insert}},
        // A key field the record does not have: no query.
        {u"MSSQL", u"AUTO_INCREMENT_FIELD=NOPE", {insert}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Type).toStdString() + " " + QString::fromUtf16(c.SpecParams).toStdString());
        drv->SpecParams()->SetText(QString::fromUtf16(c.SpecParams));
        // The key is emptied first, or the 77 left by one case could pass for the result of the
        // next.
        rec->SetDataValue(0, dvvValueVz, Null());
        TServerSpecOperationsVz* ops = CreateServerSpecOperations(QString::fromUtf16(c.Type));
        ran.clear();
        // The operations object belongs to this loop, so it is freed on the failing path as well,
        // and the exception then goes on to the test framework.
        try {
            // The two calls together make up the whole exchange around one insert, and ran
            // collects the texts across both.
            ops->UpdateRecord(drv.get(), t->MemTableData(), rec);
            ops->GetBackUpdatedValues(rec, drv->InsertCommand(), nullptr);
        } catch (...) {
            ops->Free();
            throw;
        }
        ops->Free();
        EXPECT_EQ(ran, c.Ran);
        // More than one text means that a key query ran, and then the field must hold 77. With the
        // insert alone the field stays null, which VarToStr turns into an empty string.
        EXPECT_EQ(VarToStr(rec->Value(0)), c.Ran.size() > 1 ? u"77"_S : String());
    }
    // A sequence name stands in the SQL text: anything but a plain name is refused unrun.
    drv->SpecParams()->SetText(u"SEQUENCE=s; drop table t\nSEQUENCE_FIELD=ID"_S);
    TServerSpecOperationsVz* ops = CreateServerSpecOperations(u"Oracle"_S);
    // Clearing the list makes the check for an empty one speak of this call alone: the refusal has
    // to come before the insert runs, not just before the sequence query.
    ran.clear();
    EXPECT_THROW(ops->UpdateRecord(drv.get(), t->MemTableData(), rec), EDatabaseError);
    ops->Free();
    EXPECT_TRUE(ran.empty());
}

// A modified record's update names the changed fields only when unchanged ones are skipped; with
// none changed there is no statement at all, with key fields or without; a name in the list that
// is not a field of the record is refused with the list.
TEST(SqlGeneratedStatements, SkippingUnchangedFieldsLeavesOnlyWhatChanged) {
    auto drv = NewOwned<TSQLDataDriverVz>(nullptr);
    TDynaSQLParamsVz* d = drv->DynaSQLParams();
    d->UpdateTable = u"t"_S;
    d->UpdateFields = u"A,B"_S;
    d->SkipUnchangedFields = true;
    auto t = NewOwned<TMemTableVz>(nullptr);
    t->FieldDefs()->Add(u"ID"_S, ftInteger);
    t->FieldDefs()->Add(u"A"_S, ftString, 10);
    t->FieldDefs()->Add(u"B"_S, ftInteger);
    t->CreateDataSet();
    t->AppendRecord({Variant(1), Variant(u"a"_S), Variant(5)});
    // The row was appended before cached updates are switched on, so it counts as original data
    // and the edit that follows makes it modified, not inserted.
    t->SetCachedUpdates(true);
    t->Edit();
    t->FieldByName(u"A"_S)->SetAsString(u"b"_S);
    t->Post();
    TMemoryRecordVz* rec = t->MemTableData()->RecordsList()->Rec(0);
    ASSERT_EQ(rec->UpdateStatus(), usModified);
    TCustomSQLCommandVz* cmd = drv->ServiceCommand();
    struct Case {
        const char16_t* Keys;
        const char16_t* NewA;
        const char16_t* Text;
    };
    // The original record is ID 1, A = a, B = 5. With A = b the set part names A alone; B is on
    // the update list but unchanged, and as a key it appears in the where part as OLD_B. Setting A
    // back to a leaves no difference, and the text must be empty.
    const Case cases[] = {
        {u"ID", u"b", u"update \"t\"\nset\n \"A\" = :A\nwhere\n \"ID\" = :OLD_ID"},
        {u"ID,B", u"b", u"update \"t\"\nset\n \"A\" = :A\nwhere\n \"ID\" = :OLD_ID and\n \"B\" = :OLD_B"},
        {u"ID", u"a", u""},
        {u"", u"a", u""},  // nothing to write: no statement, so no keys are needed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Keys).toStdString() + " " + QString::fromUtf16(c.NewA).toStdString());
        d->KeyFields = QString::fromUtf16(c.Keys);
        t->Edit();
        t->FieldByName(u"A"_S)->SetAsString(QString::fromUtf16(c.NewA));
        t->Post();
        // A leftover text is planted, so that the cases with nothing to write have to clear the
        // command and cannot pass by leaving it untouched.
        cmd->SetCommandText(u"stale"_S);
        drv->GenerateDynamicSQLCommand(rec, cmd);
        EXPECT_EQ(cmd->CommandText(), QString::fromUtf16(c.Text));
    }
    // A change to write without key fields is refused.
    d->KeyFields = String();
    t->Edit();
    t->FieldByName(u"B"_S)->SetAsInteger(6);
    t->Post();
    EXPECT_THROW(drv->GenerateDynamicSQLCommand(rec, cmd), EDatabaseError);
    // The key is put back, so the refusal that follows comes from the field list and not from
    // missing keys.
    d->KeyFields = u"ID"_S;
    d->UpdateFields = u"A,Nope"_S;
    try {
        drv->GenerateDynamicSQLCommand(rec, cmd);
        ADD_FAILURE() << "a name that is no field was taken";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"Invalid field name \"Nope\" in field list \"A,Nope\""_S);
    }
}

// UseAtRunTime is worked out until it is stored: false without a connection string, true once
// there is one, false again when the provider gets an external connection. Storing it at that
// moment freezes the false, so removing the external connection no longer switches it on; an
// explicit set does.
TEST(SqlInlineConnection, RunTimeUseFollowsTheProviderUntilStored) {
    auto conn = NewOwned<TADOConnection>(nullptr);
    auto p = NewOwned<TADOConnectionProviderVz>(nullptr);
    TADOInlineConnectionVz* in = p->InlineConnection();
    EXPECT_FALSE(in->UseAtRunTime());
    in->SetConnectionString(u"DATABASE=x"_S);
    EXPECT_TRUE(in->UseAtRunTime());
    p->SetConnection(conn.get());
    EXPECT_FALSE(in->UseAtRunTime());  // an external connection is used
    EXPECT_EQ(p->CurrentTimeConnection(), conn.get());
    in->SetUseAtRunTimeStored(true);   // keeps the default that held now
    p->SetConnection(nullptr);
    EXPECT_FALSE(in->UseAtRunTime());
    in->SetUseAtRunTime(true);
    EXPECT_EQ(p->CurrentTimeConnection(), in->InlineConnection());
    // The macro is matched by exact case. The upper-case one is replaced, here by an empty path,
    // and the lower-case one stays in the string.
    EXPECT_EQ(p->UnmacrosConnectionString(u"A=%PROJECT_PATH%/x;B=%project_path%"_S), u"A=/x;B=%project_path%"_S);
    conn.reset();

    // The ADO driver's three connection settings exclude each other.
    auto drv = NewOwned<TADODataDriverVz>(nullptr);
    drv->SetConnectionString(u"DATABASE=x"_S);
    drv->SetConnectionProvider(p.get());
    EXPECT_EQ(drv->ConnectionString(), String());
    EXPECT_EQ(drv->ConnectionProvider(), p.get());
    drv->SetConnectionString(u"DATABASE=y"_S);
    EXPECT_EQ(drv->ConnectionProvider(), nullptr);
}

// Gives each test a new prv_t, an ADO connection, a provider on it and a memory table with cached
// updates. The serial key has handed out 1 to 3, so the server's next id is 4; row 2 holds nulls
// for name and qty; prv_seq starts at 100. Tests count on these numbers.
class SqlProviderTest : public sdelka::test::PgSuite<> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        // The base set-up may have skipped or failed, and the rest needs its database. Stopping
        // here leaves the members null, which the resets in TearDown accept.
        if (IsSkipped() || HasFatalFailure()) return;
        Db().Exec(
            "drop table if exists prv_t; drop sequence if exists prv_seq;"
            "create table prv_t (id serial primary key, name text, qty int);"
            "insert into prv_t (name, qty) values ('Иванов', 5), (null, null), ('ёлкин Пётр', 7);"
            "create sequence prv_seq start 100;");
        Conn = NewOwned<TADOConnection>(nullptr);
        Conn->SetLoginPrompt(false);
        Conn->SetConnectionString(OdbcString());
        Prov = NewOwned<TADOConnectionProviderVz>(nullptr);
        Prov->SetConnection(Conn.get());
        T = NewOwned<TMemTableVz>(nullptr);
        // Everything is read on opening, so record counts in the tests are full counts.
        T->SetFetchAllOnOpen(true);
        T->SetCachedUpdates(true);
    }
    // Goes from user to used: the table first, then the provider, then the connection, so none of
    // them is left pointing at a freed one.
    void TearDown() override {
        T.reset();
        Prov.reset();
        Conn.reset();
    }
    String OdbcString() { return QString::fromStdString(Db().OdbcConnectionString()); }
    // Gives the server's rows as one string in id order, such as 2|<null>|<null> for the row of
    // nulls. It reads over the suite's own session and not over Conn, so changes that Conn has not
    // committed do not show.
    std::string Rows() {
        return Db().Value("select coalesce(string_agg(id || '|' || coalesce(name, '<null>') || '|' ||"
                          " coalesce(qty::text, '<null>'), ';' order by id), '') from prv_t");
    }
    TMemoryRecordVz* LogItem(int I) {
        return static_cast<TMemoryRecordVz*>(T->MemTableData()->RecordsList()->DeltaList()->Items(I));
    }

    TOwned<TADOConnection> Conn;
    TOwned<TADOConnectionProviderVz> Prov;
    TOwned<TMemTableVz> T;
};

// Follows a filter text from the driver into the final SQL and on to the rows read. The usage
// flags settle how the condition is joined on: the first select gets WHERE (...), while the one
// with a condition of its own gets AND (...).
TEST_F(SqlProviderTest, TheFilterMacroSelectsWithBoundValues) {
    auto drv = NewOwned<TADODataDriverVz>(nullptr);
    drv->SetADOConnection(Conn.get());
    drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t %Filter% order by id"_S);
    drv->MacroVars()->SpecMacrosUsages.Include(smuUseFilterMacroVz);
    ASSERT_TRUE(drv->FilterTextSupported());
    // The quoted text holds a doubled quote, a bracket and a semicolon, and travels as one bound
    // value. No name equals it, so the second condition decides: 7 passes, 5 does not, and the
    // null qty drops out, which leaves row 3.
    drv->ApplyFilterText(u"name = 'O''Brien''); drop table prv_t;--' or qty >= 6"_S);
    EXPECT_TRUE(drv->FinalSelectSQL().startsWith(u"select id, name, qty from prv_t WHERE ((\"name\" = :FILTER_VALUE_1)"_S));
    T->SetDataDriver(drv.get());
    T->Open();
    ASSERT_EQ(T->RecordCount(), 1);
    EXPECT_EQ(T->FieldByName(u"name"_S)->AsString(), u"ёлкин Пётр"_S);
    T->Close();
    // to_regclass gives null for a table that does not exist, so t means prv_t is still there
    // after the query ran.
    EXPECT_EQ(Db().Value("select to_regclass('prv_t') is not null"), "t");

    // After another condition: "AND (...)"; an empty filter removes the macro.
    drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t where id > 1 %Filter% order by id"_S);
    drv->MacroVars()->SpecMacrosUsages = TSpecMacrosUsagesVz{smuUseFilterMacroVz, smuFilterWithANDPrecedingVz};
    // The pattern becomes ёл%, which fits row 3 among the rows with an id above 1.
    drv->ApplyFilterText(u"name = 'ёл*'"_S);
    EXPECT_EQ(drv->FinalSelectSQL(), u"select id, name, qty from prv_t where id > 1 AND ((\"name\" LIKE :FILTER_VALUE_1)) order by id"_S);
    T->Open();
    EXPECT_EQ(T->RecordCount(), 1);
    T->Close();
    drv->ApplyFilterText(String());
    T->Open();
    // With the macro gone, id > 1 alone remains and selects rows 2 and 3.
    EXPECT_EQ(T->RecordCount(), 2);
    T->Close();

    // A text compared with a date field is read as a date in the program's format, whatever
    // the server's date style.
    Db().Exec("create table prv_d (id int, d date); insert into prv_d values (1, '2024-01-02'), (2, '2024-02-01');");
    // Under this setting the server would read 02.01.2024 month first, as 1 February, which is row
    // 2. The test expects row 1, 2 January, so the text has to be read day first before it is
    // sent.
    Conn->Execute(u"set datestyle to 'ISO, MDY'"_S);
    drv->SelectCommand()->SetCommandText(u"select id, d from prv_d %Filter% order by id"_S);
    drv->MacroVars()->SpecMacrosUsages = TSpecMacrosUsagesVz{smuUseFilterMacroVz, smuFilterAsWhereClauseVz};
    drv->ApplyFilterText(String());
    T->Open();  // the fields the filter reads its types from
    // The quoted 7 is compared with a whole-number field. No row has that id; the point is that
    // the statement still runs.
    drv->ApplyFilterText(u"d = '02.01.2024' or id in ('7')"_S);
    T->Close();
    T->Open();
    ASSERT_EQ(T->RecordCount(), 1);
    EXPECT_EQ(T->FieldByName(u"id"_S)->AsInteger(), 1);
    T->SetDataDriver(nullptr);
}

// The plain driver depends on its provider for running commands, so the provider is given, taken
// away and given back, with a check at each step. The select yields row 2, whose qty is null, and
// row 3 with 7; row 3 is set to 70 with the provider in place and to 71 without it.
TEST_F(SqlProviderTest, ThePlainSqlDriverWorksThroughTheProviderAndNowhereElse) {
    auto drv = NewOwned<TSQLDataDriverVz>(nullptr);
    drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t where qty > :minqty or qty is null order by id"_S);
    drv->SelectCommand()->Params()->ParamByName(u"minqty"_S)->SetAsInteger(5);
    drv->UpdateCommand()->SetCommandText(u"update prv_t set name = :name, qty = :qty where id = :OLD_id"_S);
    drv->GetrecCommand()->SetCommandText(u"select id, name, qty from prv_t where id = :OLD_ID"_S);
    T->SetDataDriver(drv.get());

    // Without a provider nothing runs: no reader, and a change is an update error kept in the log.
    EXPECT_THROW(T->Open(), EDatabaseError);  // "SelectCommand.Execute does not get DataSet"

    drv->SetConnectionProvider(Prov.get());
    T->Open();
    ASSERT_EQ(T->RecordCount(), 2);
    EXPECT_TRUE(T->FieldByName(u"qty"_S)->IsNull());
    T->Last();
    T->Edit();
    T->FieldByName(u"qty"_S)->SetAsInteger(70);
    T->Post();
    // ApplyUpdates returns how many records were written: 1 here, and 0 below where the failing
    // one is skipped.
    EXPECT_EQ(T->ApplyUpdates(-1), 1);
    EXPECT_EQ(Rows(), "1|Иванов|5;2|<null>|<null>;3|ёлкин Пётр|70");

    T->Edit();
    T->FieldByName(u"qty"_S)->SetAsInteger(71);
    T->Post();
    drv->SetConnectionProvider(nullptr);
    String message;
    // Without a handler a failed record ends the apply with an exception. The skip answer lets the
    // apply finish and keeps the change in the log together with its error.
    drv->OnUpdateError = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz* Rec, TUpdateErrorActionVz& A) {
        A = ueaCountinueSkip;
        (void)Rec;
    };
    EXPECT_EQ(T->ApplyUpdates(-1), 0);
    ASSERT_EQ(T->MemTableData()->RecordsList()->DeltaList()->Count(), 1);
    ASSERT_NE(LogItem(0)->UpdateError(), nullptr);
    EXPECT_TRUE(LogItem(0)->UpdateError()->ExceptionObject()->Message().contains(u"ran nowhere"_S));
    // A get-record command that yields no cursor.
    try {
        T->RefreshRecord();
        ADD_FAILURE() << "refreshed from nowhere";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), u"There are no fresh record on server"_S);
    }
    drv->SetConnectionProvider(Prov.get());
    // The change is sent from the log as it was kept, with no new edit.
    EXPECT_EQ(T->ApplyUpdates(-1), 1);
    EXPECT_EQ(Rows(), "1|Иванов|5;2|<null>|<null>;3|ёлкин Пётр|71");
    // The row changes on the server behind the table's back. RefreshRecord reads it again through
    // GetrecCommand, which selects by the record's old id.
    Db().Exec("update prv_t set name = 'Новое' where id = 3");
    T->RefreshRecord();
    EXPECT_EQ(T->FieldByName(u"name"_S)->AsString(), u"Новое"_S);
    T->SetDataDriver(nullptr);
}

// A provider of the plain kind, whose event runs the commands somewhere (here on an ADO
// connection), keeps an apply in one transaction too: a failing record undoes the others.
TEST_F(SqlProviderTest, AnyProviderAppliesAllOrNothing) {
    auto prov = NewOwned<TConnectionProviderVz>(nullptr);
    std::vector<String> ran;
    // The provider's transaction statements come through this event as well as the record
    // commands. Noting the first word of each text gives a compact trace of the whole apply.
    prov->OnExecuteCommand = [&](TCustomSQLDataDriverVz*, TCustomSQLCommandVz* Command, TDataSet*& Cursor,
                                 bool& FreeOnEof, bool& Processed) {
        Processed = true;
        ran.push_back(Command->CommandText().section(u' ', 0, 0).toLower());
        return ExecuteSQLCommandOnADOConnection(Conn.get(), Command, Cursor, FreeOnEof);
    };
    auto drv = NewOwned<TSQLDataDriverVz>(nullptr);
    drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t order by id"_S);
    drv->UpdateCommand()->SetCommandText(u"update prv_t set name = :name, qty = :qty where id = :OLD_id"_S);
    drv->InsertCommand()->SetCommandText(u"insert into prv_t (id, name, qty) values (:id, :name, :qty)"_S);
    drv->SetConnectionProvider(prov.get());
    T->SetDataDriver(drv.get());
    T->Open();
    ASSERT_EQ(T->RecordCount(), 3);
    T->First();
    T->Edit();
    T->FieldByName(u"qty"_S)->SetAsInteger(50);
    T->Post();
    T->Append();
    T->FieldByName(u"id"_S)->SetAsInteger(3);  // taken: the server refuses it
    T->Post();
    // Drops the select that opened the table, so the trace below covers the apply alone.
    ran.clear();
    EXPECT_THROW(T->ApplyUpdates(-1), EDatabaseError);
    EXPECT_EQ(Rows(), "1|Иванов|5;2|<null>|<null>;3|ёлкин Пётр|7");
    // Each record is written inside a savepoint. The update succeeds and its savepoint is
    // released; the insert fails and is rolled back to its own; the last rollback ends the
    // transaction, which is why row 1 still shows 5.
    EXPECT_EQ(ran, (std::vector<String>{u"begin"_S, u"savepoint"_S, u"update"_S, u"release"_S, u"savepoint"_S,
                                         u"insert"_S, u"rollback"_S, u"rollback"_S}));
    EXPECT_FALSE(Conn->InTransaction());
    // The update that had already run is kept in the log too, because the rollback took its effect
    // away.
    EXPECT_EQ(T->MemTableData()->RecordsList()->DeltaList()->Count(), 2);
    // The failing record skipped: the other one is written and committed.
    drv->OnUpdateError = [](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*, TUpdateErrorActionVz& A) {
        A = ueaCountinueSkip;
    };
    // Rolling back to the savepoint undoes the refused insert alone, so the transaction remains
    // usable and the update is committed.
    EXPECT_EQ(T->ApplyUpdates(-1), 1);
    EXPECT_EQ(Rows(), "1|Иванов|50;2|<null>|<null>;3|ёлкин Пётр|7");
    EXPECT_FALSE(Conn->InTransaction());
    T->SetDataDriver(nullptr);
}

// The server refuses the commit itself (a deferred check): the apply fails and keeps every change
// in the log, and the provider is left out of any transaction, so the next apply, once the cause
// is put right, begins its own and commits it.
TEST_F(SqlProviderTest, ACommitTheServerRefusesLeavesTheNextApplyItsOwnTransaction) {
    // The trigger copies each updated row's name into prv_once, whose unique constraint is
    // deferred. A duplicate therefore lets the update statement succeed and makes the server
    // refuse at the commit.
    Db().Exec("create table prv_once (name text, constraint prv_once_u unique (name) deferrable initially deferred);"
              "insert into prv_once values ('Иванов');"
              "create function prv_once_f() returns trigger language plpgsql as"
              " $$ begin insert into prv_once values (new.name); return new; end $$;"
              "create trigger prv_once_t after update on prv_t for each row execute function prv_once_f();");
    for (bool plain : {true, false}) {
        SCOPED_TRACE(plain ? "plain provider" : "ADO provider");
        // The first round leaves two more names in prv_once, one from its successful apply and one
        // from the update that restores row 3. Both would clash with the same steps in the second
        // round.
        Db().Exec("delete from prv_once where name <> 'Иванов'");
        auto prov = NewOwned<TConnectionProviderVz>(nullptr);
        prov->OnExecuteCommand = [&](TCustomSQLDataDriverVz*, TCustomSQLCommandVz* Command, TDataSet*& Cursor,
                                     bool& FreeOnEof, bool& Processed) {
            Processed = true;
            return ExecuteSQLCommandOnADOConnection(Conn.get(), Command, Cursor, FreeOnEof);
        };
        auto drv = NewOwned<TSQLDataDriverVz>(nullptr);
        drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t order by id"_S);
        drv->UpdateCommand()->SetCommandText(u"update prv_t set name = :name, qty = :qty where id = :OLD_id"_S);
        // The two pointers have different types, so one is cast to the base class they share.
        drv->SetConnectionProvider(plain ? prov.get() : static_cast<TConnectionProviderVz*>(Prov.get()));
        T->SetDataDriver(drv.get());
        T->Open();
        ASSERT_TRUE(T->Locate(u"id"_S, Variant(3), TLocateOptions()));
        T->Edit();
        T->FieldByName(u"name"_S)->SetAsString(u"Иванов"_S);  // taken: refused at the commit
        T->Post();
        EXPECT_THROW(T->ApplyUpdates(-1), EDatabaseError);
        EXPECT_EQ(Rows(), "1|Иванов|5;2|<null>|<null>;3|ёлкин Пётр|7");
        ASSERT_EQ(T->MemTableData()->RecordsList()->DeltaList()->Count(), 1);
        EXPECT_FALSE(Conn->InTransaction());

        T->Edit();
        T->FieldByName(u"name"_S)->SetAsString(u"Петров"_S);
        T->Post();
        EXPECT_EQ(T->ApplyUpdates(-1), 1);
        EXPECT_FALSE(T->HasCachedChanges());
        EXPECT_EQ(Rows(), "1|Иванов|5;2|<null>|<null>;3|Петров|7");
        // The connection's own flag could disagree with the server, so the server is asked as
        // well. The pattern's open end also takes in a transaction that has failed but not ended.
        EXPECT_EQ(Db().Value("select count(*) from pg_stat_activity where datname = current_database()"
                             " and state like 'idle in transaction%'"),
                  "0");
        T->Close();
        T->SetDataDriver(nullptr);
        Db().Exec("update prv_t set name = 'ёлкин Пётр' where id = 3");
    }
}

// A detail read by the provider follows its master: in mdsOnProviderVz it holds exactly the
// current master's rows, read again on each change; in mdsOnSelfAfterProviderVz each master's rows
// are read once, kept, and shown filtered.
TEST_F(SqlProviderTest, ProviderSideDetailsFollowTheirMaster) {
    Db().Exec("create table prv_dep (dep int primary key, title text);"
              "insert into prv_dep values (1, 'Цех 1'), (2, 'Цех 2'), (3, 'Склад');"
              "create table prv_emp (id int primary key, dep int, fio text);"
              "insert into prv_emp values (10, 1, 'Иванов'), (11, 1, 'Петров'), (20, 2, 'Сидоров'),"
              " (21, 2, 'Орлов'), (22, 2, 'Ёлкин');");
    auto mq = NewOwned<TADOQuery>(nullptr);
    mq->SetConnection(Conn.get());
    mq->SQL()->SetText(u"select dep, title from prv_dep order by dep"_S);
    mq->Open();
    auto src = NewOwned<TDataSource>(nullptr);
    src->SetDataSet(mq.get());
    // Counts the reads of the detail table; this number is what tells the two modes apart.
    int selects = 0;
    Prov->OnExecuteCommand = [&](TCustomSQLDataDriverVz* D, TCustomSQLCommandVz* C, TDataSet*& Cursor, bool& Free,
                                 bool& Processed) {
        if (C->CommandType() == cthSelectQuery && C->CommandText().contains(u"prv_emp"_S)) ++selects;
        Processed = true;
        return ExecuteSQLCommandOnADOConnection(Conn.get(), C, Cursor, Free);
    };
    auto drv = NewOwned<TSQLDataDriverVz>(nullptr);
    drv->SetConnectionProvider(Prov.get());
    drv->SelectCommand()->SetCommandText(u"select id, dep, fio from prv_emp where dep = :dep order by id"_S);
    // Lists the ids the table shows, in its order. It walks the table and leaves the cursor at the
    // end.
    auto ids = [&] {
        std::vector<int> r;
        T->First();
        while (!T->Eof()) {
            r.push_back(T->FieldByName(u"id"_S)->AsInteger());
            T->Next();
        }
        return r;
    };
    // Asks the server directly for the ids under the current master, as an independent answer to
    // compare with. No rows give an empty string, and skipping empty parts keeps that from turning
    // into a single id 0.
    auto serverIds = [&] {
        std::vector<int> r;
        const std::string list = Db().Value("select coalesce(string_agg(id::text, ',' order by id), '') from prv_emp"
                                            " where dep = " + std::to_string(mq->FieldByName(u"dep"_S)->AsInteger()));
        for (const QString& p : QString::fromStdString(list).split(u',', Qt::SkipEmptyParts)) r.push_back(p.toInt());
        return r;
    };

    // In this mode no master or detail fields are named: the parameter :dep takes its value from
    // the master's field of the same name.
    T->SetMasterDetailSide(mdsOnProviderVz);
    T->SetMasterSource(src.get());
    T->SetDataDriver(drv.get());
    T->Open();
    EXPECT_EQ(ids(), serverIds());
    EXPECT_EQ(ids(), (std::vector<int>{10, 11}));
    // Steps to departments 2 and 3. The third has no employees, so after the loop the detail must
    // be empty.
    for (int step = 0; step < 2; ++step) {
        mq->Next();
        EXPECT_EQ(ids(), serverIds()) << "master row " << mq->RecNo();
    }
    EXPECT_TRUE(ids().empty());
    mq->First();
    EXPECT_EQ(ids(), (std::vector<int>{10, 11}));
    // One read on opening, two on stepping forward and one on returning to the first master make
    // 4: nothing is kept from one master to the next.
    EXPECT_EQ(selects, 4);
    T->Close();

    // Kept after reading: going back to a master already read reads nothing.
    T->SetMasterFields(u"dep"_S);
    T->SetDetailFields(u"dep"_S);
    T->SetMasterDetailSide(mdsOnSelfAfterProviderVz);
    selects = 0;
    T->Open();
    EXPECT_EQ(ids(), (std::vector<int>{10, 11}));
    mq->Next();
    EXPECT_EQ(ids(), serverIds());
    EXPECT_EQ(ids(), (std::vector<int>{20, 21, 22}));
    mq->First();
    EXPECT_EQ(ids(), (std::vector<int>{10, 11}));
    mq->Next();
    EXPECT_EQ(ids(), (std::vector<int>{20, 21, 22}));
    // Two masters were visited twice each and read once. They brought 2 and 3 rows, so the table
    // holds 5 records although it shows those of one master at a time.
    EXPECT_EQ(selects, 2);
    EXPECT_EQ(T->MemTableData()->RecordsList()->Count(), 5);
    // A new detail row takes its master's key.
    T->Append();
    T->FieldByName(u"id"_S)->SetAsInteger(23);
    T->Post();
    EXPECT_EQ(T->FieldByName(u"dep"_S)->AsInteger(), 2);
    T->Close();
    T->SetDataDriver(nullptr);
    // The handler refers to a local counter, and Prov lives on into TearDown, so the handler is
    // taken off before the counter goes.
    Prov->OnExecuteCommand = {};
}

// The reader's parameters are copied from the master's fields of the same name when asked. The
// master's 6 gives qty < 6, one row; its 10 gives two rows, those with 5 and 7. The row with a
// null qty passes neither time.
TEST_F(SqlProviderTest, ReaderParametersComeFromAMasterDataSet) {
    auto drv = NewOwned<TSQLDataDriverVz>(nullptr);
    drv->SetConnectionProvider(Prov.get());
    drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t where qty < :qty order by id"_S);
    auto master = NewOwned<TADOQuery>(nullptr);
    master->SetConnection(Conn.get());
    master->SQL()->SetText(u"select 6 as qty union all select 10 order by 1"_S);
    master->Open();
    drv->SetReaderParamsFromCursor(master.get());
    // The refresh call answers whether the master's values differ from those already set: false
    // straight after copying them, true once the master has moved to its second row.
    EXPECT_FALSE(drv->RefreshReaderParamsFromCursor(master.get()));
    T->SetDataDriver(drv.get());
    T->Open();
    EXPECT_EQ(T->RecordCount(), 1);
    T->Close();
    master->Next();
    ASSERT_TRUE(drv->RefreshReaderParamsFromCursor(master.get()));
    drv->SetReaderParamsFromCursor(master.get());
    T->Open();
    EXPECT_EQ(T->RecordCount(), 2);
    T->SetDataDriver(nullptr);

    // A table never reads itself through its own driver.
    T->SetDataDriver(drv.get());
    EXPECT_THROW(drv->SetProviderDataSet(T.get()), EDatabaseError);
    T->SetDataDriver(nullptr);
}

// Covers three sources of a new row's key: read back after the insert, sent by the insert's own
// text, and drawn from a sequence before the insert.
TEST_F(SqlProviderTest, ThePostgreSqlOperationsReadGeneratedKeys) {
    auto drv = NewOwned<TADODataDriverVz>(nullptr);
    drv->SetConnectionProvider(Prov.get());
    Prov->SetServerType(u"PostgreSQL"_S);
    drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t order by id"_S);
    TDynaSQLParamsVz* d = drv->DynaSQLParams();
    d->UpdateTable = u"prv_t"_S;
    d->KeyFields = u"id"_S;
    d->UpdateFieldListSource = tflsDataBaseSchemaVz;  // the columns the server names
    d->Options = TDynaSQLOptionsVz{dsoDynamicSQLInsertVz, dsoDynamicSQLUpdateVz, dsoDynamicSQLDeleteVz};
    // Names the field whose server-made value is to be read back after an insert.
    drv->SpecParams()->SetValues(u"AUTO_INCREMENT_FIELD"_S, u"id"_S);
    T->SetDataDriver(drv.get());
    T->Open();
    // This also uses up 100, so the key drawn from the same sequence further down is 101.
    Db().Exec("select nextval('prv_seq')");  // another session's sequences change nothing here
    T->Append();
    T->FieldByName(u"name"_S)->SetAsString(u"Новый"_S);
    T->Post();
    EXPECT_EQ(T->ApplyUpdates(-1), 1);
    EXPECT_EQ(T->FieldByName(u"id"_S)->AsInteger(), 4);
    EXPECT_EQ(Rows(), "1|Иванов|5;2|<null>|<null>;3|ёлкин Пётр|7;4|Новый|<null>");
    // An insert that sends the key itself keeps the key it sent (the sequence's current value
    // belongs to another row).
    d->Options = TDynaSQLOptionsVz{dsoDynamicSQLUpdateVz, dsoDynamicSQLDeleteVz};
    // With generated inserts switched off, the driver uses this text, which sends the id itself.
    drv->InsertCommand()->SetCommandText(u"insert into prv_t (id, name) values (:id, :name)"_S);
    T->Append();
    T->FieldByName(u"name"_S)->SetAsString(u"Свой ключ"_S);
    T->Post();
    EXPECT_EQ(T->ApplyUpdates(-1), 1);
    // The number is not fixed by the test; what counts is that the table and the server hold the
    // same one for this row.
    EXPECT_EQ(std::to_string(T->FieldByName(u"id"_S)->AsInteger()), Db().Value("select id from prv_t where name = 'Свой ключ'"));
    d->Options = TDynaSQLOptionsVz{dsoDynamicSQLInsertVz, dsoDynamicSQLUpdateVz, dsoDynamicSQLDeleteVz};

    // A key from a sequence before the insert.
    drv->SpecParams()->Clear();
    drv->SpecParams()->SetValues(u"SEQUENCE"_S, u"prv_seq"_S);
    drv->SpecParams()->SetValues(u"SEQUENCE_FIELD"_S, u"id"_S);
    T->Append();
    T->FieldByName(u"name"_S)->SetAsString(u"Из последовательности"_S);
    T->Post();
    EXPECT_EQ(T->ApplyUpdates(-1), 1);
    EXPECT_EQ(T->FieldByName(u"id"_S)->AsInteger(), 101);
    EXPECT_EQ(Db().Value("select name from prv_t where id = 101"), "Из последовательности");
    T->SetDataDriver(nullptr);
}

// A key the server gave while an apply wrote a record does not outlive the write: when a later
// record fails and the apply is rolled back, or the record's own insert fails, the record shows
// again what it held (no key the server never kept), and the next apply writes it with a key the
// server keeps.
TEST_F(SqlProviderTest, KeysOfAnApplyThatDidNotStayLeaveTheRecords) {
    // The constraint gives the test a refusal on demand: a negative qty fails when its statement
    // runs.
    Db().Exec("alter table prv_t add constraint prv_qty check (qty is null or qty >= 0)");
    auto drv = NewOwned<TADODataDriverVz>(nullptr);
    drv->SetConnectionProvider(Prov.get());
    Prov->SetServerType(u"PostgreSQL"_S);
    drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t order by id"_S);
    TDynaSQLParamsVz* d = drv->DynaSQLParams();
    d->UpdateTable = u"prv_t"_S;
    d->KeyFields = u"id"_S;
    d->UpdateFields = u"name,qty"_S;
    d->Options = TDynaSQLOptionsVz{dsoDynamicSQLInsertVz, dsoDynamicSQLUpdateVz, dsoDynamicSQLDeleteVz};
    T->SetDataDriver(drv.get());
    T->Open();
    // Finds the record by its name, since its id is the value in question. It also leaves that
    // record current, and the last edit of the loop relies on this.
    auto newRecordId = [&](const char16_t* Name) {
        EXPECT_TRUE(T->Locate(u"name"_S, Variant(QString::fromUtf16(Name)), TLocateOptions()));
        return T->FieldByName(u"id"_S)->AsVariant();
    };
    // Reading back needs one parameter, whose value is the key field. Drawing from a sequence
    // needs two, the sequence and the field, and a null KeyField marks the case without the
    // second.
    struct Case {
        const char* Name;
        const char16_t* Key;
        const char16_t* KeyField;
    } cases[] = {
        {"read back after the insert", u"AUTO_INCREMENT_FIELD", nullptr},
        {"drawn before the insert", u"SEQUENCE", u"SEQUENCE_FIELD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        drv->SpecParams()->Clear();
        if (c.KeyField) {
            drv->SpecParams()->SetValues(QString::fromUtf16(c.Key), u"prv_seq"_S);
            drv->SpecParams()->SetValues(QString::fromUtf16(c.KeyField), u"id"_S);
        } else {
            drv->SpecParams()->SetValues(QString::fromUtf16(c.Key), u"id"_S);
        }
        const std::string before = Rows();
        T->Append();
        T->FieldByName(u"name"_S)->SetAsString(u"Новый"_S);
        T->Post();
        // Remembers what the id shows before an apply; after each failed apply it must show the
        // same again.
        const String local = VarToStr(T->FieldByName(u"id"_S)->AsVariant());  // the table's own, if any
        ASSERT_TRUE(T->Locate(u"id"_S, Variant(1), TLocateOptions()));
        T->Edit();
        T->FieldByName(u"qty"_S)->SetAsInteger(-1);  // the server refuses it, after the insert
        T->Post();
        // The new row is inserted and gets a key, then the update of row 1 breaks the constraint.
        // The rollback removes the new row, so the key must leave the record as well.
        EXPECT_THROW(T->ApplyUpdates(-1), EDatabaseError);
        EXPECT_EQ(Rows(), before);
        EXPECT_EQ(VarToStr(newRecordId(u"Новый")), local);
        EXPECT_EQ(T->MemTableData()->RecordsList()->DeltaList()->Count(), 2);

        // The insert itself refused, the handler skipping it: the record keeps its change and
        // its error, and no key.
        ASSERT_TRUE(T->Locate(u"id"_S, Variant(1), TLocateOptions()));
        T->Edit();
        // Row 1 becomes valid again and is the one record the next apply writes. Since 5 is what
        // the server already holds, its rows still equal the earlier ones.
        T->FieldByName(u"qty"_S)->SetAsInteger(5);
        T->Post();
        ASSERT_TRUE(T->Locate(u"name"_S, Variant(u"Новый"_S), TLocateOptions()));
        T->Edit();
        T->FieldByName(u"qty"_S)->SetAsInteger(-2);
        T->Post();
        drv->OnUpdateError = [](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*, TUpdateErrorActionVz& A) {
            A = ueaCountinueSkip;
        };
        EXPECT_EQ(T->ApplyUpdates(-1), 1);
        drv->OnUpdateError = nullptr;
        EXPECT_EQ(Rows(), before);
        EXPECT_EQ(VarToStr(newRecordId(u"Новый")), local);
        EXPECT_TRUE(T->HasCachedChanges());

        // Put right, it is written with a key of the server's, and shows that key.
        T->Edit();
        T->FieldByName(u"qty"_S)->SetAsInteger(2);
        T->Post();
        EXPECT_EQ(T->ApplyUpdates(-1), 1);
        const Variant id = newRecordId(u"Новый");
        // A value other than the remembered one shows that the key came from the server. The
        // comparison is made as text because the remembered id may have been null.
        ASSERT_NE(VarToStr(id), local);
        EXPECT_EQ(Db().Value("select name || '|' || qty from prv_t where id = " + std::to_string(id.AsInteger())), "Новый|2");
        // The row is deleted over the suite's session and the table read again, so the second
        // round starts from the same three rows.
        Db().Exec("delete from prv_t where name = 'Новый'");
        T->Close();
        T->Open();
    }
    T->SetDataDriver(nullptr);
}

// Fields to write taken from the table's columns: when nobody lists them (no provider, or a table
// the server does not know) the change is an error and stays, never an update with nothing to set
// that counts as written.
TEST_F(SqlProviderTest, ColumnsNobodyListsAreAnErrorNotAnEmptyWrite) {
    auto drv = NewOwned<TADODataDriverVz>(nullptr);
    // The driver is attached to the connection directly. Taking the field list from the database
    // schema needs a provider to ask, and there is none.
    drv->SetADOConnection(Conn.get());
    drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t order by id"_S);
    TDynaSQLParamsVz* d = drv->DynaSQLParams();
    d->UpdateTable = u"prv_t"_S;
    d->KeyFields = u"id"_S;
    d->UpdateFieldListSource = tflsDataBaseSchemaVz;
    d->Options = TDynaSQLOptionsVz{dsoDynamicSQLInsertVz, dsoDynamicSQLUpdateVz};
    T->SetDataDriver(drv.get());
    T->Open();
    T->Edit();
    T->FieldByName(u"name"_S)->SetAsString(u"Петров"_S);
    T->Post();
    EXPECT_THROW(T->ApplyUpdates(-1), EDatabaseError);
    EXPECT_TRUE(T->HasCachedChanges());
    // The second cause: now there is a provider to ask, but the server has no table of the name
    // given.
    drv->SetConnectionProvider(Prov.get());
    d->UpdateTable = u"prv_nope"_S;
    EXPECT_THROW(T->ApplyUpdates(-1), EDatabaseError);
    EXPECT_TRUE(T->HasCachedChanges());
    EXPECT_EQ(Rows(), "1|Иванов|5;2|<null>|<null>;3|ёлкин Пётр|7");
    d->UpdateTable = u"prv_t"_S;
    // The change that failed twice is still in the log and goes through once the table's name is
    // right.
    EXPECT_EQ(T->ApplyUpdates(-1), 1);
    EXPECT_EQ(Rows(), "1|Петров|5;2|<null>|<null>;3|ёлкин Пётр|7");
    T->SetDataDriver(nullptr);
}

// The driver has neither a connection nor a provider, so the three rows can arrive because the
// resolver's handler runs the command on Conn.
TEST_F(SqlProviderTest, TheResolverMayTakeOverEveryDriversCommands) {
    auto drv = NewOwned<TSQLDataDriverVz>(nullptr);
    drv->SelectCommand()->SetCommandText(u"select id, name from prv_t order by id"_S);
    auto resolver = NewOwned<TSQLDataDriverResolver>();
    std::vector<String> seen;
    resolver->OnExecuteCommand = [&](TCustomSQLDataDriverVz*, TCustomSQLCommandVz* Cmd, TDataSet*& Cursor,
                                     bool& FreeOnEof, bool& Processed) {
        seen.push_back(Cmd->FinalCommandText());
        Processed = true;
        return ExecuteSQLCommandOnADOConnection(Conn.get(), Cmd, Cursor, FreeOnEof);
    };
    // The call returns the resolver that was in place. The resolver is shared by the process while
    // this one is a local, so null has to be set before the test ends; that brings back the
    // earlier one, which is compared with own.
    const TSQLDataDriverResolver* own = SetSQLDataDriverResolver(resolver.get());
    T->SetDataDriver(drv.get());
    T->Open();
    EXPECT_EQ(T->RecordCount(), 3);
    EXPECT_FALSE(seen.empty());
    T->SetDataDriver(nullptr);
    // the unit's own again (the test guard would put it back too)
    EXPECT_EQ(SetSQLDataDriverResolver(nullptr), resolver.get());
    EXPECT_EQ(GetSQLDataDriverResolver(), own);
}

TEST_F(SqlProviderTest, AdHocSqlThroughTheProvider) {
    // Parameters are passed as a flat list of name and value in turn. A query that finds no row
    // gives an empty array, not an error.
    EXPECT_EQ(Prov->ExecuteSQLGetRecordAsVarArray(u"select name from prv_t where id = :id"_S, {Variant(u"id"_S), Variant(9)}).size(), 0u);
    const std::vector<Variant> row =
        Prov->ExecuteSQLGetRecordAsVarArray(u"select id, name, qty from prv_t where name = :n"_S, {Variant(u"n"_S), Variant(u"Иванов"_S)});
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(row[1].AsString(), u"Иванов"_S);
    // A name without its value makes the list odd in length, and it is refused.
    EXPECT_THROW(Prov->ExecuteSQLGetRecordAsVarArray(u"select 1"_S, {Variant(u"n"_S)}), Exception);

    // With freeOnEof set, the cursor is handed over to the caller, which is why the test frees it.
    TDataSet* cursor = nullptr;
    bool freeOnEof = false, processed = false;
    Prov->GetDataReaderForSQL(u"select id from prv_t"_S, nullptr, cursor, freeOnEof, processed);
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(freeOnEof && processed);
    EXPECT_EQ(cursor->RecordCount(), 3);
    cursor->Free();

    TStringList names;
    Prov->GetDatabaseSchemaInfo()->GetTableFieldNames(u"prv_t"_S, &names);
    EXPECT_EQ(names.CommaText(), u"id,name,qty"_S);

    processed = false;
    // Fills both the structure, two columns, and the records, three rows, though the table itself
    // was not opened.
    Prov->FillMemTableForSQL(u"select name, qty from prv_t order by id"_S, nullptr, T->MemTableData(), processed);
    EXPECT_TRUE(processed);
    EXPECT_EQ(T->MemTableData()->DataStruct()->Count(), 2);
    EXPECT_EQ(T->MemTableData()->RecordsList()->Count(), 3);
}

// While the inline connection is set up but closed, the driver reports its connection as
// postponed, and tables can be queued on it. Opening the connection calls the before-connect
// handler once, opens the queued table and empties the queue.
TEST_F(SqlProviderTest, TheInlineConnectionOpensTheDataSetsThatWaitedForIt) {
    // The external connection is taken away so that the provider falls back on its inline one.
    Prov->SetConnection(nullptr);
    Prov->InlineConnection()->SetConnectionString(OdbcString());
    ASSERT_TRUE(Prov->UseInlineConnection());
    auto drv = NewOwned<TADODataDriverVz>(nullptr);
    drv->SetConnectionProvider(Prov.get());
    drv->SelectCommand()->SetCommandText(u"select id, name from prv_t order by id"_S);
    T->SetDataDriver(drv.get());
    ASSERT_TRUE(drv->ConnectionIsPostponed());
    // Queuing does not open the table by itself; it stays inactive until the connection is opened.
    drv->AddPostponedActivationDataSet(T.get());
    int before = 0;
    Prov->InlineConnectionBeforeConnect = [&](TObject*) { ++before; };
    EXPECT_FALSE(T->Active());
    Prov->InlineConnection()->Open();
    EXPECT_EQ(before, 1);
    EXPECT_TRUE(T->Active());
    EXPECT_EQ(T->RecordCount(), 3);
    EXPECT_FALSE(drv->ConnectionIsPostponed());
    EXPECT_TRUE(Prov->InlineConnection()->PostponedDataSets().empty());
    T->SetDataDriver(nullptr);
}

// The datasets that waited for the inline connection open one by one as it connects; one freed by
// another's opening (here by a handler of the first) is let go, not opened.
TEST_F(SqlProviderTest, AWaitingDataSetFreedWhileTheOthersOpenIsLetGo) {
    Prov->SetConnection(nullptr);
    Prov->InlineConnection()->SetConnectionString(OdbcString());
    TOwned<TADODataDriverVz> drv[3];
    TOwned<TMemTableVz> t[3];
    for (int i = 0; i < 3; ++i) {
        drv[i] = NewOwned<TADODataDriverVz>(nullptr);
        drv[i]->SetConnectionProvider(Prov.get());
        drv[i]->SelectCommand()->SetCommandText(u"select id, name from prv_t order by id"_S);
        t[i] = NewOwned<TMemTableVz>(nullptr);
        t[i]->SetFetchAllOnOpen(true);
        t[i]->SetDataDriver(drv[i].get());
        ASSERT_TRUE(drv[i]->ConnectionIsPostponed());
        drv[i]->AddPostponedActivationDataSet(t[i].get());
    }
    // The second table is next in line when it is freed, so the round has to learn of that before
    // it reaches it, and must still get to the third.
    t[0]->AfterOpen = [&](TDataSet*) { t[1].reset(); };
    int after = 0;
    Prov->InlineConnectionAfterConnect = [&](TObject*) { ++after; };
    Prov->InlineConnection()->Open();
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(t[0]->Active());
    EXPECT_EQ(t[1], nullptr);
    EXPECT_TRUE(t[2]->Active());
    EXPECT_EQ(t[2]->RecordCount(), 3);
    EXPECT_TRUE(Prov->InlineConnection()->PostponedDataSets().empty());
    for (auto& x : t)
        if (x) x->SetDataDriver(nullptr);
}

// One waiting dataset that fails to open keeps none of the others waiting: each is tried in turn,
// the connection stays open, the provider's after-connect handler runs, and the connect call then
// raises the failure of the one that did not open.
TEST_F(SqlProviderTest, AWaitingDataSetThatFailsToOpenLeavesTheOthersOpenAndTheConnectionUp) {
    Prov->SetConnection(nullptr);
    Prov->InlineConnection()->SetConnectionString(OdbcString());
    TOwned<TADODataDriverVz> drv[3];
    TOwned<TMemTableVz> t[3];
    for (int i = 0; i < 3; ++i) {
        drv[i] = NewOwned<TADODataDriverVz>(nullptr);
        drv[i]->SetConnectionProvider(Prov.get());
        // The middle one of three fails, so the test sees one table opened before the failure and
        // one after it.
        drv[i]->SelectCommand()->SetCommandText(i == 1 ? u"select id from prv_no_such_table"_S
                                                       : u"select id, name from prv_t order by id"_S);
        t[i] = NewOwned<TMemTableVz>(nullptr);
        t[i]->SetFetchAllOnOpen(true);
        t[i]->SetDataDriver(drv[i].get());
        ASSERT_TRUE(drv[i]->ConnectionIsPostponed());
        drv[i]->AddPostponedActivationDataSet(t[i].get());
    }
    int after = 0;
    Prov->InlineConnectionAfterConnect = [&](TObject*) { ++after; };
    String message;
    // The call raises although the connection comes up. The message is kept, and the state is
    // examined after the exception has been caught.
    try {
        Prov->InlineConnection()->Open();
        ADD_FAILURE() << "a dataset that failed to open went unreported";
    } catch (const Exception& e) {
        message = e.Message();
    }
    EXPECT_TRUE(message.contains(u"prv_no_such_table"_S)) << message.toStdString();
    EXPECT_TRUE(Prov->InlineConnection()->Connected());
    EXPECT_FALSE(drv[0]->ConnectionIsPostponed());
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(t[0]->Active());
    EXPECT_FALSE(t[1]->Active());
    EXPECT_TRUE(t[2]->Active());
    EXPECT_EQ(t[2]->RecordCount(), 3);
    // The table that failed is not kept waiting for a later connect either.
    EXPECT_TRUE(Prov->InlineConnection()->PostponedDataSets().empty());
    for (auto& x : t) x->SetDataDriver(nullptr);
}

// A waiting dataset's opening that frees the provider (and its inline connection with it) ends
// the round: nothing of the freed connection is read afterwards.
TEST_F(SqlProviderTest, AWaitingDataSetWhoseOpeningFreesTheProviderEndsTheRound) {
    Prov->SetConnection(nullptr);
    Prov->InlineConnection()->SetConnectionString(OdbcString());
    TOwned<TADODataDriverVz> drv[2];
    TOwned<TMemTableVz> t[2];
    for (int i = 0; i < 2; ++i) {
        drv[i] = NewOwned<TADODataDriverVz>(nullptr);
        drv[i]->SetConnectionProvider(Prov.get());
        drv[i]->SelectCommand()->SetCommandText(u"select id, name from prv_t order by id"_S);
        t[i] = NewOwned<TMemTableVz>(nullptr);
        t[i]->SetFetchAllOnOpen(true);
        t[i]->SetDataDriver(drv[i].get());
        drv[i]->AddPostponedActivationDataSet(t[i].get());
    }
    // The handler frees the provider from within the inline connection's Open, so the object whose
    // method is running is gone by the time the handler returns.
    t[0]->AfterOpen = [&](TDataSet*) { Prov.reset(); };
    // The pointer is taken beforehand because Prov is null after the call. From then on it
    // dangles, and the test does not use it again.
    TADOInlineConnectionVz* inl = Prov->InlineConnection();
    inl->Open();
    EXPECT_EQ(Prov, nullptr);
    // The first table read its rows in full while opening, so it stays active without its
    // connection. The second was still waiting and is not opened.
    EXPECT_TRUE(t[0]->Active());
    EXPECT_FALSE(t[1]->Active());
    for (auto& x : t) x->SetDataDriver(nullptr);
}

// A new inline connection string closes the open connection first; a disconnect handler that
// frees the provider there ends the change: nothing of the freed connection is written.
TEST_F(SqlProviderTest, ADisconnectHandlerThatFreesTheProviderEndsTheConnectionStringChange) {
    Prov->SetConnection(nullptr);
    Prov->InlineConnection()->SetConnectionString(OdbcString());
    Prov->InlineConnection()->Open();
    ASSERT_TRUE(Prov->InlineConnection()->Connected());
    int disconnected = 0;
    // The handler runs in the middle of SetConnectionString and frees the object whose setter is
    // running.
    Prov->SetOnInlineConnectionDisconnect([&](TADOConnection*, TEventStatus&) {
        ++disconnected;
        Prov.reset();
    });
    TADOInlineConnectionVz* inl = Prov->InlineConnection();
    // The added semicolon makes the string differ from the present one without changing the
    // settings in it, so the open connection has to be closed.
    inl->SetConnectionString(OdbcString() + u";"_S);
    EXPECT_EQ(disconnected, 1);
    EXPECT_EQ(Prov, nullptr);
}

// The server ends the session while an apply writes through the provider: the update-error
// handler hears of the record, but whatever it answers the apply fails with the lost connection,
// the transaction is gone with the session (nothing of it stays), every change stays in the log,
// and the next apply writes them all on a new session.
TEST_F(SqlProviderTest, ASessionLostMidApplyLeavesEveryChangeForTheNextApply) {
    auto drv = NewOwned<TADODataDriverVz>(nullptr);
    drv->SetConnectionProvider(Prov.get());
    drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t order by id"_S);
    drv->UpdateCommand()->SetCommandText(u"update prv_t set qty = :qty where id = :OLD_id"_S);
    T->SetDataDriver(drv.get());
    T->Open();
    // Two changes are logged, qty 100 for row 1 and 300 for row 3, so that one is already written
    // in the transaction when the session ends.
    for (int id : {1, 3}) {
        ASSERT_TRUE(T->Locate(u"id"_S, Variant(id), TLocateOptions()));
        T->Edit();
        T->FieldByName(u"qty"_S)->SetAsInteger(id * 100);
        T->Post();
    }
    int updates = 0;
    // Counts the statements that begin with update and acts at the second. Others, such as the
    // transaction's own, leave by the first test and are not counted.
    Conn->OnWillExecute = [&](TADOConnection*, String& Text, TEventStatus&) {
        if (!Text.startsWith(u"update"_S) || ++updates != 2) return;
        // Ends the other sessions on this database, sparing the one that asks.
        Db().Exec("select pg_terminate_backend(pid) from pg_stat_activity"
                  " where datname = current_database() and pid <> pg_backend_pid()");
        // Sessions do not end at once, so this waits until no other client session is listed, for
        // at most 200 rounds of 10 ms plus the time the queries take. Without the wait the second
        // update might still get through.
        for (int i = 0; i < 200 && Db().Value("select count(*) from pg_stat_activity where datname = current_database()"
                                               " and pid <> pg_backend_pid() and backend_type = 'client backend'") != "0";
             ++i)
            usleep(10000);
    };
    int asked = 0;
    String lost;
    drv->OnUpdateError = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*, TUpdateErrorActionVz& A) {
        ++asked;
        // This answer asks the apply to carry on past the record. With the session gone it must
        // fail all the same.
        A = ueaCountinueVz;
    };
    try {
        T->ApplyUpdates(-1);
        ADD_FAILURE() << "an apply whose session was lost succeeded";
    } catch (const EPgError& E) {
        EXPECT_TRUE(E.ConnectionLost()) << E.what();
        lost = E.Message();
    }
    // Both updates were started, and the handler was asked once, about the second.
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(asked, 1);
    ASSERT_NE(LogItem(1)->UpdateError(), nullptr);
    EXPECT_EQ(LogItem(1)->UpdateError()->ExceptionObject()->Message(), lost);
    EXPECT_EQ(Rows(), "1|Иванов|5;2|<null>|<null>;3|ёлкин Пётр|7");
    ASSERT_EQ(T->MemTableData()->RecordsList()->DeltaList()->Count(), 2);
    EXPECT_FALSE(Conn->InTransaction());
    Conn->OnWillExecute = nullptr;
    // Both changes are sent, the first included, since its earlier write was lost with the
    // session. No call here reconnects; the apply does so itself.
    EXPECT_EQ(T->ApplyUpdates(-1), 2);
    EXPECT_FALSE(T->HasCachedChanges());
    EXPECT_EQ(Rows(), "1|Иванов|100;2|<null>|<null>;3|ёлкин Пётр|300");
    T->SetDataDriver(nullptr);
}

// What an apply writes through goes while it runs: a handler frees or closes the connection, frees
// the provider, points the driver at another connection string, connection or provider, or points
// the provider at another connection (its Connection, or its inline connection by UseAtRunTime). The apply fails (it neither writes
// the later records elsewhere nor reports success), nothing of it stays on the server or open on a
// connection that lives on, and every change stays in the log.
TEST_F(SqlProviderTest, AnApplyWhoseConnectionGoesMidwayFailsAndKeepsNothing) {
    // Each value names what the handler will take away or replace. It also decides beforehand how
    // the driver is attached, so that the thing to go is one the apply is using.
    enum TGoes {
        gProvider, gConnection, gConnectionString, gProviderConnection, gProviderInline, gProvidersConnection,
        gDriverConnection, gDriverProvider, gConnectionClosed, gProvidersConnectionClosed
    };
    for (TGoes goes : {gProvider, gConnection, gConnectionString, gProviderConnection, gProviderInline,
                       gProvidersConnection, gDriverConnection, gDriverProvider, gConnectionClosed,
                       gProvidersConnectionClosed}) {
        SCOPED_TRACE(static_cast<int>(goes));
        auto conn = NewOwned<TADOConnection>(nullptr);
        conn->SetLoginPrompt(false);
        conn->SetConnectionString(OdbcString());
        // A second connection that works: if the apply carried on over it, the change would show
        // in the rows or as an open transaction.
        auto other = NewOwned<TADOConnection>(nullptr);
        other->SetLoginPrompt(false);
        other->SetConnectionString(OdbcString());
        auto prov = NewOwned<TADOConnectionProviderVz>(nullptr);
        prov->SetConnection(conn.get());
        // The inline string is ready so that gProviderInline has something to switch to. Until
        // then the external connection keeps it out of use.
        prov->InlineConnection()->SetConnectionString(OdbcString());
        auto otherProv = NewOwned<TADOConnectionProviderVz>(nullptr);
        otherProv->SetConnection(other.get());
        auto drv = NewOwned<TADODataDriverVz>(nullptr);
        // The six cases about the provider attach the driver to it, three use the connection
        // directly, and gConnectionString uses a string of the driver's own.
        if (goes == gProvider || goes == gProviderConnection || goes == gProviderInline || goes == gProvidersConnection ||
            goes == gDriverProvider || goes == gProvidersConnectionClosed)
            drv->SetConnectionProvider(prov.get());
        else if (goes == gConnection || goes == gDriverConnection || goes == gConnectionClosed)
            drv->SetADOConnection(conn.get());
        else drv->SetConnectionString(OdbcString());
        drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t order by id"_S);
        drv->UpdateCommand()->SetCommandText(u"update prv_t set qty = :qty where id = :OLD_id"_S);
        drv->InsertCommand()->SetCommandText(u"insert into prv_t (id, name, qty) values (:id, :name, :qty)"_S);
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->SetFetchAllOnOpen(true);
        t->SetCachedUpdates(true);
        t->SetDataDriver(drv.get());
        t->Open();
        // The log gets a valid update, an insert with a taken id and another valid update, in this
        // order. The handler thus runs with one change written and one still to come.
        t->First();
        t->Edit();
        t->FieldByName(u"qty"_S)->SetAsInteger(50);
        t->Post();
        t->Append();
        t->FieldByName(u"id"_S)->SetAsInteger(3);  // taken: the server refuses it
        t->Post();
        ASSERT_TRUE(t->Locate(u"id"_S, Variant(2), TLocateOptions()));
        t->Edit();
        t->FieldByName(u"qty"_S)->SetAsInteger(60);
        t->Post();
        int asked = 0;
        drv->OnUpdateError = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*, TUpdateErrorActionVz& A) {
            ++asked;
            // Skipping would by itself let the apply go on and commit the others, so the failure
            // expected below comes from the path that went.
            A = ueaCountinueSkip;
            // The last branch of this chain serves gDriverProvider.
            if (goes == gProvider) prov.reset();
            else if (goes == gConnection || goes == gProvidersConnection) conn.reset();
            else if (goes == gConnectionString) drv->SetConnectionString(OdbcString() + u";"_S);
            else if (goes == gProviderConnection) prov->SetConnection(other.get());
            else if (goes == gProviderInline) prov->InlineConnection()->SetUseAtRunTime(true);
            else if (goes == gDriverConnection) drv->SetADOConnection(other.get());
            else if (goes == gConnectionClosed || goes == gProvidersConnectionClosed) conn->Close();
            else drv->SetConnectionProvider(otherProv.get());
        };
        EXPECT_THROW(t->ApplyUpdates(-1), EDatabaseError);
        EXPECT_EQ(asked, 1);
        // The handler may have freed either of these, so each is looked at if it still exists.
        if (conn) {
            EXPECT_FALSE(conn->InTransaction());
        }
        EXPECT_FALSE(other->InTransaction());
        if (prov) {
            EXPECT_FALSE(prov->InlineConnection()->InlineConnection()->InTransaction());
        }
        // The connections go before the rows are compared, so the comparison shows what remains
        // once the sessions of the apply have been let go.
        otherProv.reset();
        prov.reset();
        conn.reset();
        other.reset();
        EXPECT_EQ(Rows(), "1|Иванов|5;2|<null>|<null>;3|ёлкин Пётр|7");
        EXPECT_EQ(t->MemTableData()->RecordsList()->DeltaList()->Count(), 3);
        t->SetDataDriver(nullptr);
    }
}

// The provider's nine inline connection events are the inline ADO connection's own: set on the
// provider, they hear the inline connection connect, run the driver's statements, take part in a
// transaction and close; and they read back as set.
TEST_F(SqlProviderTest, TheInlineConnectionsOwnEventsGoThroughTheProvider) {
    Prov->SetConnection(nullptr);
    Prov->InlineConnection()->SetConnectionString(OdbcString());
    // The handlers share one log, so it shows the order in which they run and not just that they
    // do.
    QStringList log;
    Prov->SetOnInlineConnectionWillConnect(
        [&](TADOConnection*, String&, String&, String&, TConnectOption&, TEventStatus&) { log << u"will connect"_S; });
    Prov->SetOnInlineConnectionConnectComplete(
        [&](TADOConnection*, const String& E, TEventStatus&) { log << u"connected "_S + E; });
    Prov->SetOnInlineConnectionWillExecute([&](TADOConnection*, String& Text, TEventStatus&) {
        // Keeps the first word of the statement: select id, name and the rest is logged as will
        // select.
        log << u"will "_S + Text.left(Text.indexOf(u' '));
    });
    Prov->SetOnInlineConnectionExecuteComplete(
        [&](TADOConnection*, int, const String& E, TEventStatus&) { log << u"executed "_S + E; });
    Prov->SetOnInlineConnectionInfoMessage([&](TADOConnection*, const String& M, TEventStatus&) { log << M; });
    Prov->SetOnInlineConnectionBeginTransComplete(
        [&](TADOConnection*, int Level, const String&, TEventStatus&) { log << u"begun %1"_S.arg(Level); });
    Prov->SetOnInlineConnectionCommitTransComplete([&](TADOConnection*, const String&, TEventStatus&) { log << u"committed"_S; });
    Prov->SetOnInlineConnectionRollbackTransComplete([&](TADOConnection*, const String&, TEventStatus&) { log << u"rolled back"_S; });
    Prov->SetOnInlineConnectionDisconnect([&](TADOConnection*, TEventStatus&) { log << u"disconnected"_S; });
    // The provider keeps no separate path for these events: what was set on it has to appear on
    // this connection's own members.
    TADOConnection* Inner = Prov->InlineConnection()->InlineConnection();
    EXPECT_TRUE(Prov->OnInlineConnectionWillExecute().Assigned());
    EXPECT_TRUE(Inner->OnWillExecute.Assigned());
    for (bool Assigned : {Inner->OnDisconnect.Assigned(), Inner->OnInfoMessage.Assigned(), Inner->OnBeginTransComplete.Assigned(),
                          Inner->OnCommitTransComplete.Assigned(), Inner->OnRollbackTransComplete.Assigned(),
                          Inner->OnConnectComplete.Assigned(), Inner->OnWillConnect.Assigned(),
                          Inner->OnExecuteComplete.Assigned()})
        EXPECT_TRUE(Assigned);

    auto drv = NewOwned<TADODataDriverVz>(nullptr);
    drv->SetConnectionProvider(Prov.get());
    drv->SelectCommand()->SetCommandText(u"select id, name from prv_t order by id"_S);
    T->SetDataDriver(drv.get());
    T->Open();
    EXPECT_EQ(T->RecordCount(), 3);
    Inner->BeginTrans();
    // A raised notice makes the server send a message without an error. It arrives while the
    // statement runs, so its entry stands between will do and executed.
    Inner->Execute(u"do $$ begin raise notice 'итого'; end $$"_S);
    Inner->CommitTrans();
    Inner->BeginTrans();
    Inner->RollbackTrans();
    Prov->InlineConnection()->SetConnected(false);
    // The error text is empty on success, which is why the connected and executed entries end in a
    // blank. Both transactions begin at level 1, since the first had ended. Begin, commit and
    // rollback show through their own events and not as executed statements.
    EXPECT_EQ(log, (QStringList{u"will connect"_S, u"connected "_S, u"will select"_S, u"executed "_S, u"begun 1"_S,
                                u"will do"_S, u"NOTICE:  итого"_S, u"executed "_S, u"committed"_S, u"begun 1"_S,
                                u"rolled back"_S, u"disconnected"_S}))
        << log.join(u'|').toStdString();
    T->SetDataDriver(nullptr);
}

// Builds a list long enough to wrap: each of the twenty names takes 12 characters with its quotes,
// comma and blank, about 240 together, which needs several lines.
TEST_F(SqlProviderTest, GeneratedColumnListsWrapAtSeventyCharacters) {
    std::string ddl = "create table prv_wide (id int primary key";
    QStringList names;
    for (int i = 0; i < 20; ++i) {
        names << QString::asprintf("col%05d", i);
        ddl += ", " + names.last().toStdString() + " int";
    }
    Db().Exec(ddl + ")");
    auto drv = NewOwned<TADODataDriverVz>(nullptr);
    drv->SetADOConnection(Conn.get());
    drv->SelectCommand()->SetCommandText(u"select * from prv_wide"_S);
    drv->DynaSQLParams()->UpdateTable = u"prv_wide"_S;
    drv->DynaSQLParams()->KeyFields = u"id"_S;
    drv->DynaSQLParams()->UpdateFields = names.join(u',');
    drv->DynaSQLParams()->Options = TDynaSQLOptionsVz{dsoDynamicSQLInsertVz};
    T->SetDataDriver(drv.get());
    T->Open();
    T->Append();
    T->FieldByName(u"id"_S)->SetAsInteger(1);
    T->Post();
    // Generates the statement from the one logged insert without sending it, so the layout can be
    // read line by line.
    drv->GenerateDynamicSQLCommand(LogItem(0), drv->ServiceCommand());
    const QStringList lines = drv->ServiceCommand()->CommandText().split(u'\n');
    ASSERT_GT(lines.size(), 4);
    EXPECT_EQ(lines[0], u"insert into \"prv_wide\""_S);
    EXPECT_TRUE(lines[1].startsWith(u"  (\"id\", \"col00000\""_S));
    // A continued line begins with the comma instead of leaving it at the end of the line before.
    EXPECT_TRUE(lines[2].startsWith(u"   , "_S)) << lines[2].toStdString();
    // Names are not split, so a line may run past 70 by one item. A quoted name with comma and
    // blank takes 12 characters, within the 14 allowed.
    for (const String& l : lines) EXPECT_LE(l.size(), 70 + 14) << l.toStdString();
    // The search gives -1 when no line consists of that word alone; the assertion catches this
    // before the line above it is read.
    const int values = static_cast<int>(lines.indexOf(u"values"_S));
    ASSERT_GT(values, 1);
    EXPECT_TRUE(lines[values - 1].endsWith(u"\"col00019\")"_S));
    EXPECT_TRUE(lines.last().endsWith(u":col00019)"_S));
    // The wrapped text also has to be valid for the server, so the insert is applied for real.
    EXPECT_EQ(T->ApplyUpdates(-1), 1);
    EXPECT_EQ(Db().Value("select count(*) from prv_wide"), "1");
    T->SetDataDriver(nullptr);
}

}  // namespace

// A table that reads its rows on demand from a reader of the driver's own, whose connection is
// closed or freed under it (the provider freed, or its inline connection closed): the next read
// says so once instead of ending the table at the rows it had; the table keeps those, and opens
// again in full over a connection.
TEST_F(SqlProviderTest, AReaderWhoseConnectionGoesMidReadIsAnErrorNotTheEnd) {
    // Twenty rows join the fixture's three. The total of 23 has to exceed what a table reads on
    // opening, so that rows are still outstanding when the connection goes.
    Db().Exec("insert into prv_t (name, qty) select 'n' || g, g from generate_series(1, 20) g");
    enum TGoes { gProviderFreed, gInlineClosed };
    for (TGoes goes : {gProviderFreed, gInlineClosed}) {
        SCOPED_TRACE(static_cast<int>(goes));
        auto prov = NewOwned<TADOConnectionProviderVz>(nullptr);
        prov->InlineConnection()->SetConnectionString(OdbcString());
        auto drv = NewOwned<TADODataDriverVz>(nullptr);
        drv->SetConnectionProvider(prov.get());
        drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t order by id"_S);
        // A table of its own is used, since the fixture's one reads everything on opening and
        // would have nothing left to fetch.
        auto t = NewOwned<TMemTableVz>(nullptr);
        t->SetDataDriver(drv.get());
        t->Open();
        const int before = t->MemTableData()->RecordsList()->Count();
        ASSERT_LT(before, 23) << "the table read everything on opening";
        if (goes == gProviderFreed) prov.reset();
        else prov->InlineConnection()->Close();
        try {
            // Going to the last row forces the remaining rows to be read, which needs the
            // connection that has gone.
            t->Last();
            ADD_FAILURE() << "the table took " << t->RecordCount() << " rows for all of them";
        } catch (const EDatabaseError& E) {
            EXPECT_TRUE(E.Message().contains(u"The connection of the reader was closed before all its rows were read"_S))
                << E.Message().toStdString();
        }
        EXPECT_EQ(t->MemTableData()->RecordsList()->Count(), before);
        t->Last();  // told once: the table goes on with what it has
        t->First();
        EXPECT_EQ(t->FieldByName(u"id"_S)->AsInteger(), 1);
        t->Close();
        // A closed inline connection is opened again by opening the table. A freed provider has to
        // be replaced first, and the driver pointed at the new one.
        if (!prov) {
            prov = NewOwned<TADOConnectionProviderVz>(nullptr);
            prov->InlineConnection()->SetConnectionString(OdbcString());
            drv->SetConnectionProvider(prov.get());
        }
        t->Open();
        t->Last();
        EXPECT_EQ(t->RecordCount(), 23);
        t->SetDataDriver(nullptr);
    }
}

// An update-error handler that cancels the table's updates, empties the table, frees the table or
// frees the driver itself, through an ADO driver over an ADO provider and through the plain SQL
// driver over a plain provider: the apply stops there with an error instead of walking records
// that are gone, nothing of it stays on the server, no transaction is left open, and a driver that
// lives on applies again.
TEST_F(SqlProviderTest, AnUpdateErrorHandlerThatFreesOrCancelsTheApplysRecordsEndsTheApply) {
    enum TDoes { dCancelUpdates, dEmptyTable, dFreeTable, dFreeDriver };
    // Two kinds of driver and four deeds make eight rounds, each starting from the same three
    // rows.
    for (bool plain : {false, true})
        for (TDoes does : {dCancelUpdates, dEmptyTable, dFreeTable, dFreeDriver}) {
            SCOPED_TRACE(std::to_string(plain) + "/" + std::to_string(static_cast<int>(does)));
            auto plainProv = NewOwned<TConnectionProviderVz>(nullptr);
            plainProv->OnExecuteCommand = [&](TCustomSQLDataDriverVz*, TCustomSQLCommandVz* Command, TDataSet*& Cursor,
                                              bool& FreeOnEof, bool& Processed) {
                Processed = true;
                return ExecuteSQLCommandOnADOConnection(Conn.get(), Command, Cursor, FreeOnEof);
            };
            // Each branch builds its driver under its own type, attaches a provider and moves it
            // into this base pointer, so the rest of the round is shared.
            TOwned<TCustomSQLDataDriverVz> drv;
            if (plain) {
                auto d = NewOwned<TSQLDataDriverVz>(nullptr);
                d->SetConnectionProvider(plainProv.get());
                drv = std::move(d);
            } else {
                auto d = NewOwned<TADODataDriverVz>(nullptr);
                d->SetConnectionProvider(Prov.get());
                drv = std::move(d);
            }
            drv->SelectCommand()->SetCommandText(u"select id, name, qty from prv_t order by id"_S);
            drv->UpdateCommand()->SetCommandText(u"update prv_t set qty = :qty where id = :OLD_id"_S);
            drv->InsertCommand()->SetCommandText(u"insert into prv_t (id, name, qty) values (:id, :name, :qty)"_S);
            auto t = NewOwned<TMemTableVz>(nullptr);
            t->SetFetchAllOnOpen(true);
            t->SetCachedUpdates(true);
            t->SetDataDriver(drv.get());
            t->Open();
            t->First();
            t->Edit();
            t->FieldByName(u"qty"_S)->SetAsInteger(50);
            t->Post();
            t->AppendRecord({Variant(3)});  // taken: the server refuses it
            t->AppendRecord({Variant(8)});
            // The last record is the one just appended. Editing it changes its entry in the log
            // instead of adding another, so the log holds 3 changes: the update, the refused
            // insert and this one.
            t->Last();
            t->Edit();
            t->FieldByName(u"qty"_S)->SetAsInteger(80);
            t->Post();
            int asked = 0;
            // In two of the deeds the handler frees what is calling it: the table whose
            // ApplyUpdates is running, or the driver that holds the handler. The deed therefore
            // comes last, and nothing captured is read after it.
            drv->OnUpdateError = [&](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*, TUpdateErrorActionVz& A) {
                ++asked;
                A = ueaCountinueSkip;
                if (does == dCancelUpdates) t->CancelUpdates();
                else if (does == dEmptyTable) t->EmptyTable();
                else if (does == dFreeTable) t.reset();
                else drv.reset();
            };
            EXPECT_THROW(t->ApplyUpdates(-1), EDatabaseError);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(Rows(), "1|Иванов|5;2|<null>|<null>;3|ёлкин Пётр|7");
            EXPECT_FALSE(Conn->InTransaction());
            EXPECT_EQ(Db().Value("select count(*) from pg_stat_activity where datname = current_database()"
                                 " and state like 'idle in transaction%'"),
                      "0");
            // A table that loses its driver forgets the pointer and keeps its three changes. After
            // cancelling or emptying no change is left, and a freed table is passed over.
            if (t && does == dFreeDriver) {
                EXPECT_EQ(t->DataDriver(), nullptr);
                EXPECT_EQ(t->MemTableData()->RecordsList()->DeltaList()->Count(), 3);
            } else if (t) {
                EXPECT_FALSE(t->HasCachedChanges());
            }
            // The second apply needs a driver, so rounds that freed it stop here. Where the table
            // was freed, a new one takes its place on the surviving driver.
            if (drv) {
                if (!t) {
                    t = NewOwned<TMemTableVz>(nullptr);
                    t->SetFetchAllOnOpen(true);
                    t->SetCachedUpdates(true);
                    t->SetDataDriver(drv.get());
                }
                t->Close();
                t->Open();
                drv->OnUpdateError = nullptr;
                t->First();
                t->Edit();
                t->FieldByName(u"qty"_S)->SetAsInteger(60);
                t->Post();
                EXPECT_EQ(t->ApplyUpdates(-1), 1);
                EXPECT_EQ(Rows(), "1|Иванов|60;2|<null>|<null>;3|ёлкин Пётр|7");
                // Sets row 1 back to 5, the value the next round compares with.
                Db().Exec("update prv_t set qty = 5 where id = 1");
            }
            if (t) t->SetDataDriver(nullptr);
        }
}

// The data drivers and connection providers of a form in a component stream: a form of an ADO
// connection, an ADO connection provider with its inline connection, an ADO driver on the
// provider, one on the connection and an SQL driver on a provider dataset is written, read back
// into another form equal property by property, with its references found again; a fresh
// driver writes nothing of its own.
#include "grid/core/dynvarsvz.h"
#include "grid/memtable/adodatadrivervz.h"
#include "grid/memtable/memtablevz.h"
#include "grid/memtable/sqldatadrivervz.h"
#include "platform/ado/adodb.h"
#include "platform/db/params.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/lists.h"

#include <gtest/gtest.h>

namespace {

// A form's stand-in: its children are the components it owns.
class TDriverForm : public TComponent {
    SDELKA_CLASS(TDriverForm, TComponent)
protected:
    explicit TDriverForm(TComponent* AOwner) : TComponent(AOwner) {}
    ~TDriverForm() override = default;

public:
    // The component writer reaches a root's children through this method, so the drivers under the
    // form get into the text. The root argument goes unused, because ownership alone decides here
    // what counts as a child.
    void GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
};

// Creates a component under Owner and names it. The name does two jobs: the stream writes
// references by it, as in ConnectionProvider = Prov, and FindComponent looks up the copy by it.
// The owner frees the component; with a null owner that falls to the caller.
template <class T>
T* Make(TComponent* Owner, const char* Name) {
    T* c = New<T>(Owner);
    c->SetName(QString::fromLatin1(Name));
    return c;
}

struct DriverStream : ::testing::Test {
    // Reading creates components from the class names in the text, so these classes must be
    // registered before a test calls TextToComponent.
    void SetUp() override { RegisterClasses({TDriverForm::StaticClass(), TADOConnection::StaticClass(), TADOQuery::StaticClass()}); }
    // Freeing a form frees the components it owns. Both pointers start null, so a test that stops
    // before making the second form is cleaned up too.
    void TearDown() override {
        for (TComponent* f : {Written, Read})
            if (f) f->Free();
    }
    // The text form without the root's header line.
    static String Body(TComponent* Root) {
        // The cut keeps the line break at the front of the result. A test can therefore put a
        // header of its own before it, and two forms with different names can be compared as text.
        const String text = ComponentToText(Root);
        return text.mid(text.indexOf(u'\n'));
    }
    // These two own their forms. A test that frees one midway has to assign a replacement before
    // it ends, or TearDown would free the same form twice.
    TComponent* Written = nullptr;
    TComponent* Read = nullptr;
};

// Checks the round trip in three ways: chosen lines are present in the written text, the copy
// writes the same text again, and the references in the copy lead to the copy's own components.
TEST_F(DriverStream, AFormOfDriversAndAProviderReadsBackEqual) {
    Written = Make<TDriverForm>(nullptr, "Form1");
    auto* conn = Make<TADOConnection>(Written, "Conn");
    conn->SetConnectionString(u"DRIVER={PostgreSQL UNICODE};DATABASE=zavod"_S);
    conn->SetLoginPrompt(false);
    conn->SetIsolationLevel(ilRepeatableRead);
    conn->SetCommandTimeout(90);
    auto* query = Make<TADOQuery>(Written, "Query");
    query->SetConnection(conn);

    auto* prov = Make<TADOConnectionProviderVz>(Written, "Prov");
    TADOInlineConnectionVz* inl = prov->InlineConnection();
    inl->SetConnectionString(u"DATABASE=%PROJECT_PATH%base;SERVER=localhost"_S);
    inl->SetIsolationLevel(ilSerializable);
    inl->SetAttributes({xaCommitRetaining});
    inl->SetKeepConnection(false);
    inl->SetLoginPrompt(true);
    inl->SetMode(cmRead);
    inl->SetProvider(u"PostgreSQL.1"_S);
    inl->SetCursorLocation(clUseServer);
    inl->SetConnectOptions(coAsyncConnect);
    inl->SetCommandTimeout(60);
    inl->SetDefaultDatabase(u"zavod"_S);
    inl->SetUseAtRunTime(true);
    prov->SetServerType(u"PostgreSQL"_S);

    auto* drv = Make<TADODataDriverVz>(Written, "Drv");
    drv->SetConnectionProvider(prov);
    drv->SetKeyFields(u"id"_S);
    drv->SelectCommand()->SetCommandText(u"select id, name from izdel where %Filter% order by %SortOrder%"_S);
    drv->UpdateCommand()->SetCommandText(u"update izdel set name = :name where id = :old_id"_S);
    drv->UpdateCommand()->SetCommandTimeOut(5);
    drv->GetrecCommand()->SetCommandType(cthStoredProc);
    drv->DynaSQLParams()->UpdateTable = u"izdel"_S;
    drv->DynaSQLParams()->KeyFields = u"id"_S;
    drv->DynaSQLParams()->Options = {dsoDynamicSQLInsertVz, dsoDynamicSQLDeleteVz};
    drv->DynaSQLParams()->SkipUnchangedFields = true;
    drv->MacroVars()->SpecMacrosUsages = {smuUseFilterMacroVz, smuFilterAsWhereClauseVz};
    // A macro name in Cyrillic shows that text outside ASCII survives writing and reading.
    drv->MacroVars()->SpecMacros()->FilterMacroName = u"%Где%"_S;
    drv->MacroVars()->Macros()->CreateDynVar(u"TBL"_S, u"izdel"_S);
    // Entries are name=value lines; the read side asks for the value by the part before the equals
    // sign.
    drv->SpecParams()->Add(u"SEQUENCE=izdel_id_seq"_S);

    // The direct connection gets a driver of its own, because an ADO driver's connection settings
    // exclude each other: setting it on Drv would drop the provider.
    auto* onConn = Make<TADODataDriverVz>(Written, "DrvConn");
    onConn->SetADOConnection(conn);
    auto* sql = Make<TSQLDataDriverVz>(Written, "Sql");
    sql->SetProviderDataSet(query);
    sql->SetKeyFields(u"id;name"_S);
    sql->SelectCommand()->SetParamCheck(false);
    sql->SelectCommand()->SetCommandText(u"select 1"_S);

    const String written = Body(Written);
    // The comparison of the two texts further down would also pass if a property were missing from
    // both, so these lines show that the values are really written.
    for (const char16_t* line :
         {u"InlineConnection.IsolationLevel = ilSerializable", u"InlineConnection.Attributes = [xaCommitRetaining]",
          u"InlineConnection.KeepConnection = False", u"InlineConnection.Mode = cmRead",
          u"InlineConnection.ConnectOptions = coAsyncConnect", u"InlineConnection.CursorLocation = clUseServer",
          u"InlineConnection.Provider = 'PostgreSQL.1'", u"InlineConnection.LoginPrompt = True",
          u"ConnectionProvider = Prov", u"ADOConnection = Conn", u"ProviderDataSet = Query",
          u"DynaSQLParams.Options = [dsoDynamicSQLInsertVz, dsoDynamicSQLDeleteVz]", u"UpdateCommand.CommandTimeout = 5",
          u"GetrecCommand.CommandType = cthStoredProc", u"SelectCommand.ParamCheck = False", u"IsolationLevel = ilRepeatableRead"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString() << "\n"
                                                               << written.toStdString();
    EXPECT_FALSE(written.contains(u"SelectSQL"_S)) << "the texts go with their commands";
    EXPECT_FALSE(written.contains(u"UpdateCommand.CommandType"_S)) << "the driver's default for the command";

    Read = Make<TDriverForm>(nullptr, "Other");
    // The first form gives up the name Form1, which the text is about to give to the second, so
    // the two living roots do not share it.
    Written->SetName(u"Written"_S);
    // Body cut off the header, so one is put in front again; the written part begins with its line
    // break. Passing Read fills that form instead of creating another.
    TextToComponent(u"object Form1: TDriverForm"_S + written, Read);
    EXPECT_EQ(Body(Read).toStdString(), written.toStdString());

    auto* prov2 = static_cast<TADOConnectionProviderVz*>(Read->FindComponent(u"Prov"_S));
    auto* drv2 = static_cast<TADODataDriverVz*>(Read->FindComponent(u"Drv"_S));
    auto* sql2 = static_cast<TSQLDataDriverVz*>(Read->FindComponent(u"Sql"_S));
    ASSERT_TRUE(prov2 && drv2 && sql2);
    // References are compared as pointers with the components found in Read. One that still led
    // into the first form would look the same in the text, since the names are equal, but would
    // fail here.
    EXPECT_EQ(drv2->ConnectionProvider(), prov2);
    EXPECT_EQ(sql2->ProviderDataSet(), Read->FindComponent(u"Query"_S));
    EXPECT_EQ(static_cast<TADODataDriverVz*>(Read->FindComponent(u"DrvConn"_S))->ADOConnection(),
              Read->FindComponent(u"Conn"_S));
    // The settings were made on the provider's inline wrapper; they must have arrived at the ADO
    // connection inside it, the one that connects.
    TADOConnection* inner = prov2->InlineConnection()->InlineConnection();
    EXPECT_EQ(inner->IsolationLevel(), ilSerializable);
    EXPECT_TRUE(inner->Attributes().Contains(xaCommitRetaining));
    EXPECT_EQ(inner->CommandTimeout(), 60);
    EXPECT_EQ(prov2->InlineConnection()->ConnectOptions(), coAsyncConnect);
    EXPECT_TRUE(prov2->UseInlineConnection());
    EXPECT_EQ(drv2->MacroVars()->SpecMacros()->FilterMacroName, u"%Где%"_S);
    EXPECT_EQ(drv2->MacroVars()->SpecMacrosUsages, (TSpecMacrosUsagesVz{smuUseFilterMacroVz, smuFilterAsWhereClauseVz}));
    EXPECT_EQ(drv2->MacroVars()->Macros()->Count(), 1);
    EXPECT_EQ(drv2->SpecParams()->Values(u"SEQUENCE"_S), u"izdel_id_seq"_S);
    EXPECT_TRUE(drv2->DynaSQLParams()->SkipUnchangedFields);
}

// A command's parameters go with it: their types, sizes and values read back over the ones the
// text makes; a stream that holds only the text (an older one) makes them from the text.
TEST_F(DriverStream, CommandParametersReadBackWithTheirTypesAndValues) {
    Written = Make<TDriverForm>(nullptr, "Form1");
    auto* sql = Make<TSQLDataDriverVz>(Written, "Sql");
    sql->UpdateCommand()->SetCommandText(u"update izdel set name = :name, dt = :dt where id = :old_id"_S);
    // Params() is reached through the base command type, hence the cast. The text set just before
    // has already made three entries, one for each name after a colon.
    TParams* ps = static_cast<TBaseSQLCommandVz*>(sql->UpdateCommand())->Params();
    ASSERT_EQ(ps->Count(), 3);
    // SetAsString and SetAsDate set the type along with the value, which is why ftString and
    // ftDate are expected after reading though neither is set by name.
    ps->ParamByName(u"name"_S)->SetAsString(u"Болт М8"_S);
    ps->ParamByName(u"name"_S)->SetSize(40);
    ps->ParamByName(u"dt"_S)->SetAsDate(EncodeDate(2026, 3, 8));
    // This parameter gets a type and a direction but no value, to show that the stream keeps an
    // unset value apart from a null or a zero.
    ps->ParamByName(u"old_id"_S)->SetDataType(ftInteger);
    ps->ParamByName(u"old_id"_S)->SetParamType(ptInput);
    auto* ado = Make<TADODataDriverVz>(Written, "Ado");
    ado->DeleteCommand()->SetCommandText(u"delete from izdel where id = :old_id"_S);
    // ADO commands keep parameters of another class, TParameter with a variant value, so their
    // streaming is checked besides that of TParams.
    TParameter* p = ado->DeleteCommand()->Parameters()->FindParam(u"old_id"_S);
    ASSERT_NE(p, nullptr);
    p->SetDataType(ftInteger);
    p->SetValue(17);

    const String written = Body(Written);
    Read = Make<TDriverForm>(nullptr, "Other");
    Written->SetName(u"Written"_S);
    TextToComponent(u"object Form1: TDriverForm"_S + written, Read);
    EXPECT_EQ(Body(Read).toStdString(), written.toStdString());

    auto* sql2 = static_cast<TSQLDataDriverVz*>(Read->FindComponent(u"Sql"_S));
    auto* ado2 = static_cast<TADODataDriverVz*>(Read->FindComponent(u"Ado"_S));
    ASSERT_TRUE(sql2 && ado2);
    TParams* ps2 = static_cast<TBaseSQLCommandVz*>(sql2->UpdateCommand())->Params();
    ASSERT_EQ(ps2->Count(), 3);
    // Parameters stand in the order in which their names occur in the SQL text, so name comes
    // first.
    EXPECT_EQ(ps2->Items(0)->Name(), u"name"_S);
    EXPECT_EQ(ps2->ParamByName(u"name"_S)->DataType(), ftString);
    EXPECT_EQ(ps2->ParamByName(u"name"_S)->AsString(), u"Болт М8"_S);
    EXPECT_EQ(ps2->ParamByName(u"name"_S)->Size(), 40);
    EXPECT_EQ(ps2->ParamByName(u"dt"_S)->DataType(), ftDate);
    EXPECT_EQ(ps2->ParamByName(u"dt"_S)->AsDateTime(), EncodeDate(2026, 3, 8));
    TParam* old = ps2->ParamByName(u"old_id"_S);
    EXPECT_EQ(old->DataType(), ftInteger);
    EXPECT_EQ(old->ParamType(), ptInput);
    EXPECT_FALSE(old->Bound()) << "no value was given, none is read";
    TParameter* p2 = ado2->DeleteCommand()->Parameters()->FindParam(u"old_id"_S);
    ASSERT_NE(p2, nullptr);
    EXPECT_EQ(p2->DataType(), ftInteger);
    EXPECT_EQ(p2->Value().AsInteger(), 17);

    // An older stream: the command's text alone.
    Read->Free();
    // Read was freed just before, so it takes a new form here for TearDown to free.
    Read = Make<TDriverForm>(nullptr, "Older");
    TextToComponent(u"object Form1: TDriverForm\n"
                    u"  object Sql: TSQLDataDriverVz\n"
                    u"    UpdateCommand.CommandText = 'update t set a = :a where id = :old_id'\n"
                    u"  end\n"
                    u"end\n"_S,
                    Read);
    auto* sql3 = static_cast<TSQLDataDriverVz*>(Read->FindComponent(u"Sql"_S));
    ASSERT_NE(sql3, nullptr);
    TParams* ps3 = static_cast<TBaseSQLCommandVz*>(sql3->UpdateCommand())->Params();
    // The stream lists no parameters, so both come from the command text: a at index 0 and old_id
    // at index 1.
    ASSERT_EQ(ps3->Count(), 2);
    EXPECT_EQ(ps3->Items(1)->Name(), u"old_id"_S);
}

// A property is written as Name = Value, so a text without that sign holds nothing but object
// headers and ends. A streamed property whose default the writer does not recognise would make
// this fail.
TEST_F(DriverStream, AFreshDriverAndProviderWriteOnlyTheirNames) {
    Written = Make<TDriverForm>(nullptr, "Form1");
    Make<TADOConnectionProviderVz>(Written, "Prov");
    Make<TADODataDriverVz>(Written, "Drv");
    Make<TSQLDataDriverVz>(Written, "Sql");
    const String text = ComponentToText(Written);
    EXPECT_EQ(text.count(u" = "_S), 0) << text.toStdString();
}

}  // namespace

// A provider and a driver read from a form's text against the private cluster: the inline
// connection the stream configures connects when the table opens, and its transactions run at
// the isolation level and with the retaining the stream gave.
#include "grid/memtable/adodatadrivervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/ado/adodb.h"
#include "platform/db/fields.h"
#include "platform/rtl/filer.h"

#include "support/pg_fixture.h"

#include <gtest/gtest.h>

namespace {

// Reads a form's text into a live provider and driver, then follows the inline connection from
// reading to use. The stream asks for Connected = True, but the connection stays down until the
// memory table opens through the driver. A query on that same connection then reports the
// isolation level, and a commit shows the retaining attribute at work. The form owns provider and
// driver, so the table, which points at the driver, is released before the form goes.
class TProviderForm : public TComponent {
    SDELKA_CLASS(TProviderForm, TComponent)
protected:
    explicit TProviderForm(TComponent* AOwner) : TComponent(AOwner) {}
    ~TProviderForm() override = default;

public:
    void GetChildren(const TGetChildProc& Proc, TComponent* /*Root*/) override {
        for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
    }
};

class DriverStreamPg : public sdelka::test::PgSuite<> {};

TEST_F(DriverStreamPg, AStreamedInlineConnectionConnectsWithItsSettings) {
    // Dropping the table first lets a rerun on the same database start from the same two rows.
    Db().Exec(
        "drop table if exists strm_t;"
        "create table strm_t (id int primary key, name text);"
        "insert into strm_t values (1, 'Сверло'), (2, 'Фреза');");
    // The reader creates the root from the class name in the text, so the class has to be
    // registered before the text is read.
    RegisterClass(TProviderForm::StaticClass());
    String quoted = QString::fromStdString(Db().OdbcConnectionString());
    // In the form text the string stands between single quotes, where a quote is written twice:
    // a'b goes in as a''b. Undoubled, it would end the literal early.
    quoted.replace(u"'"_S, u"''"_S);
    const String text = u"object Form1: TProviderForm\n"
                        u"  object Prov: TADOConnectionProviderVz\n"
                        u"    InlineConnection.ConnectionString = '"_S +
                        quoted +
                        u"'\n"
                        u"    InlineConnection.IsolationLevel = ilSerializable\n"
                        u"    InlineConnection.Attributes = [xaCommitRetaining]\n"
                        u"    InlineConnection.Connected = True\n"
                        u"  end\n"
                        u"  object Drv: TADODataDriverVz\n"
                        u"    ConnectionProvider = Prov\n"
                        u"    SelectCommand.CommandText = 'select id, name from strm_t order by id'\n"
                        u"  end\n"
                        u"end\n"_S;
    // With no root given, the reader makes the form itself, and it is owned here.
    TOwned<TProviderForm> form(static_cast<TProviderForm*>(TextToComponent(text, nullptr)));
    auto* prov = static_cast<TADOConnectionProviderVz*>(form->FindComponent(u"Prov"_S));
    auto* drv = static_cast<TADODataDriverVz*>(form->FindComponent(u"Drv"_S));
    ASSERT_TRUE(prov && drv);
    TADOConnection* inner = prov->InlineConnection()->InlineConnection();
    EXPECT_FALSE(inner->Connected()) << "a streamed connect waits for its first use at run time";

    TOwned<TMemTableVz> t = NewOwned<TMemTableVz>(nullptr);
    // Fetching everything on open makes RecordCount the full 2, not the number read so far.
    t->SetFetchAllOnOpen(true);
    t->SetDataDriver(drv);
    t->Open();
    EXPECT_TRUE(inner->Connected());
    ASSERT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(t->FieldByName(u"name"_S)->AsString(), u"Сверло"_S);

    inner->BeginTrans();
    TOwned<TADOQuery> q = NewOwned<TADOQuery>(nullptr);
    q->SetConnection(inner);
    q->SQL()->SetText(u"select current_setting('transaction_isolation')"_S);
    q->Open();
    EXPECT_EQ(q->Fields()->Fields(0)->AsString(), u"serializable"_S);
    q->Close();
    inner->CommitTrans();
    EXPECT_TRUE(inner->InTransaction()) << "commit retaining begins the next transaction";
    // The retaining commit left a new transaction open; this ends it.
    inner->RollbackTrans();
    t.reset();
}

}  // namespace

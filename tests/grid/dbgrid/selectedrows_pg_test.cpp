// The grid's marked records deleted together over a query that writes to the server: every delete
// in one transaction, and a row the server refuses leaves all of them, on the server and in the
// grid, with the cursor and the marks as they were.
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "platform/ado/adodb.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "support/pg_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

class SelectedRowsPg : public sdelka::test::PgSuite<> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Db().Exec(
            "drop table if exists srp_log, srp_item, srp_refuse;"
            "create table srp_item (id int primary key, name varchar(40));"
            "insert into srp_item select g, 'Деталь ' || g from generate_series(1, 6) g;"
            "create table srp_log (tx bigint, id int);"
            "create table srp_refuse (id int);"
            "create or replace function srp_del() returns trigger language plpgsql as $$ begin"
            " if exists (select 1 from srp_refuse r where r.id = old.id) then raise exception 'Деталь % в работе', old.id; end if;"
            " insert into srp_log values (txid_current(), old.id); return old; end $$;"
            "create trigger srp_del before delete on srp_item for each row execute function srp_del();");
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 420, 240);
        Conn = New<TADOConnection>(Form);
        Conn->SetLoginPrompt(false);
        Conn->SetConnectionString(QString::fromStdString(Db().OdbcConnectionString()));
        Q = New<TADOQuery>(Form);
        Q->SetConnection(Conn);
        Q->SQL()->SetText(u"select id, name from srp_item order by id"_S);
        Src = New<TDataSource>(Form);
        Src->SetDataSet(Q);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 420, 240);
        G->SetParent(Form);
        G->SetDataSource(Src);
        Q->Open();
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    void Mark(std::initializer_list<int> Ids) {
        for (int id : Ids) {
            ASSERT_TRUE(Q->Locate(u"id"_S, Variant(id), TLocateOptions{}));
            G->SelectedRows()->SetCurrentRowSelected(true);
        }
    }
    std::string Ids() {
        std::string s;
        const TBookmark at = Q->GetBookmark();
        for (Q->First(); !Q->Eof(); Q->Next()) s += std::to_string(Q->FieldByName(u"id"_S)->AsInteger());
        Q->GotoBookmark(at);
        return s;
    }

    TForm* Form = nullptr;
    TADOConnection* Conn = nullptr;
    TADOQuery* Q = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
};

TEST_F(SelectedRowsPg, MarkedRowsGoInOneTransactionOrStayWhenTheServerRefusesOne) {
    // Sorted in the grid against the server's order: the marked rows go in the order shown, the
    // refused one last.
    Q->SetSort(u"id DESC"_S);
    Db().Exec("insert into srp_refuse values (2)");
    Mark({5, 4, 2});
    ASSERT_TRUE(Q->Locate(u"id"_S, Variant(3), TLocateOptions{}));
    EXPECT_THROW(G->SelectedRows()->Delete(), EDatabaseError);
    EXPECT_EQ(Db().Value("select string_agg(id::text, '' order by id) from srp_item"), "123456");
    EXPECT_EQ(Db().Value("select count(*) from srp_log"), "0");
    EXPECT_EQ(Ids(), "654321");
    EXPECT_EQ(Q->FieldByName(u"id"_S)->AsInteger(), 3);
    EXPECT_EQ(G->SelectedRows()->Count(), 3);
    EXPECT_FALSE(Conn->InTransaction());

    Db().Exec("delete from srp_refuse");
    G->SelectedRows()->Delete();
    EXPECT_EQ(Db().Value("select string_agg(id::text, '' order by id) from srp_item"), "136");
    EXPECT_EQ(Db().Value("select count(*) || '/' || count(distinct tx) from srp_log"), "3/1");
    EXPECT_EQ(Ids(), "631");
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
}

// The application's BeforeDelete runs for every marked row before the server sees any delete: one
// it refuses keeps them all on the server and in the grid, with the footer, the cursor and the
// marks; BeforeDelete runs once for each row, and the footer loses each row's own share.
TEST_F(SelectedRowsPg, ARowRefusedByBeforeDeleteKeepsEveryMarkedRowOnTheServerAndInTheGrid) {
    G->Columns()->BeginUpdate();
    G->Columns()->Clear();
    G->Columns()->Add()->SetFieldName(u"id"_S);
    G->Columns()->Add()->SetFieldName(u"name"_S);
    G->Columns()->EndUpdate();
    G->Columns()->SetState(csCustomized);
    G->SetFooterRowCount(1);
    G->Columns()->Items(0)->Footer()->SetValueType(fvtSum);
    G->SumList()->SetActive(true);
    auto footer = [&] { return G->GetFooterValue(0, G->Columns()->Items(0)).toStdString(); };
    ASSERT_EQ(footer(), "21");

    Q->SetSort(u"id DESC"_S);
    Mark({5, 4, 2});
    ASSERT_TRUE(Q->Locate(u"id"_S, Variant(3), TLocateOptions{}));
    std::vector<int> asked;
    int refused = 2;
    const TDataSetNotifyEvent sums = Q->BeforeDelete;
    Q->BeforeDelete = [&](TDataSet* D) {
        asked.push_back(D->FieldByName(u"id"_S)->AsInteger());
        if (asked.back() == refused) Abort();
        if (sums) sums(D);
    };
    EXPECT_THROW(G->SelectedRows()->Delete(), EAbort);
    EXPECT_EQ(asked, (std::vector<int>{5, 4, 2}));
    EXPECT_EQ(Db().Value("select string_agg(id::text, '' order by id) from srp_item"), "123456");
    EXPECT_EQ(Db().Value("select count(*) from srp_log"), "0");
    EXPECT_EQ(Ids(), "654321");
    EXPECT_EQ(Q->FieldByName(u"id"_S)->AsInteger(), 3);
    EXPECT_EQ(G->SelectedRows()->Count(), 3);
    EXPECT_EQ(footer(), "21");
    EXPECT_FALSE(Conn->InTransaction());

    asked.clear();
    refused = -1;
    G->SelectedRows()->Delete();
    EXPECT_EQ(asked, (std::vector<int>{5, 4, 2}));
    EXPECT_EQ(Db().Value("select string_agg(id::text, '' order by id) from srp_item"), "136");
    EXPECT_EQ(Db().Value("select count(*) || '/' || count(distinct tx) from srp_log"), "3/1");
    EXPECT_EQ(Ids(), "631");
    EXPECT_EQ(G->SelectedRows()->Count(), 0);
    EXPECT_EQ(footer(), "10");
}

}  // namespace

// The grid's Delete of a selection over a table that writes each change through to the server:
// the records chosen leave the server in one transaction, or none of them does.
#include "grid/addons/clipboardexchangevz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/memtable/adodatadrivervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/ado/adodb.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"

#include "support/pg_rows.h"

#include <gtest/gtest.h>

namespace {

class GridDeletePgTest : public sdelka::test::PgRowsSuite<> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // another table still names record 3, so the server refuses to delete it
        Db().Exec(
            "drop table if exists gd_ref; drop table if exists gd_t;"
            "create table gd_t (id int primary key, name text);"
            "insert into gd_t values (1, 'Иванов'), (2, 'Петров'), (3, 'Сидоров'), (4, 'Ёлкин');"
            "create table gd_ref (id int references gd_t (id)); insert into gd_ref values (3);");
        Form = New<TForm>(nullptr);
        Form->SetBounds(400, 400, 420, 320);
        Drv = New<TADODataDriverVz>(Form);
        Drv->SetADOConnection(Connection());
        Drv->SelectCommand()->SetCommandText(u"select id, name from gd_t order by id"_S);
        Drv->DeleteCommand()->SetCommandText(u"delete from gd_t where id = :old_id"_S);
        T = New<TMemTableVz>(Form);
        T->SetFetchAllOnOpen(true);
        T->SetDataDriver(Drv);
        T->SetCachedUpdates(false);
        T->Open();
        auto* Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetParent(Form);
        G->SetBounds(0, 0, 400, 300);
        G->SetDataSource(Src);
        G->SetOptions(G->Options() - dgConfirmDelete);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override { FreeAndNil(Form); }
    std::string ServerIds() { return Db().Value("select coalesce(string_agg(id::text, ',' order by id), '') from gd_t"); }
    std::string TableIds() {
        std::string Ids;
        for (T->First(); !T->Eof(); T->Next())
            Ids += (Ids.empty() ? "" : ",") + std::to_string(T->FieldByName(u"id"_S)->AsInteger());
        return Ids;
    }

    TForm* Form = nullptr;
    TADODataDriverVz* Drv = nullptr;
    TMemTableVz* T = nullptr;
    TDBGridVz* G = nullptr;
};

TEST_F(GridDeletePgTest, TheChosenRecordsLeaveTheServerAllTogetherOrNotAtAll) {
    struct Case {
        const char* Name;
        std::vector<int> Marked;  // empty: everything selected
        std::string Left;         // after the refusal is lifted
    } Cases[] = {
        {"marked records", {3, 1, 2}, "4"},
        {"everything selected", {}, ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Choose = [&] {
            if (C.Marked.empty()) {
                G->Selection()->SelectAll();
                return;
            }
            for (int Id : C.Marked) {
                ASSERT_TRUE(T->Locate(u"id"_S, Variant(Id), {}));
                G->SelectedRows()->SetCurrentRowSelected(true);
            }
        };
        Choose();
        EXPECT_THROW(DeleteGridSelection(G, false), EDatabaseError);
        EXPECT_EQ(ServerIds(), "1,2,3,4");
        EXPECT_EQ(TableIds(), "1,2,3,4");
        EXPECT_FALSE(Connection()->InTransaction());

        Db().Exec("delete from gd_ref");
        G->Selection()->Clear();
        Choose();
        DeleteGridSelection(G, false);
        EXPECT_EQ(ServerIds(), C.Left);
        EXPECT_EQ(TableIds(), C.Left);
        EXPECT_EQ(G->Selection()->SelectionType(), gstNon);

        // the next case starts from the four records again
        Db().Exec("delete from gd_t; insert into gd_t values (1, 'Иванов'), (2, 'Петров'), (3, 'Сидоров'),"
                  " (4, 'Ёлкин'); insert into gd_ref values (3);");
        G->Selection()->Clear();
        T->Close();
        T->Open();
    }
}

}  // namespace

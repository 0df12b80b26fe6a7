// The grid's Delete, Paste and Clear over a table that writes each change through to the server:
// the records chosen leave the server, take the pasted rows or lose their cells in one
// transaction, or none of them does, and the table shows what the server holds.
#include "grid/addons/clipboardexchangevz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/memtable/adodatadrivervz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/ado/adodb.h"
#include "platform/db/datasource.h"
#include "platform/gui/clipbrd.h"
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

// Pasted rows and cleared cells: a row the server refuses (a quantity below zero, a record with
// no number, a quantity record 3 must keep) leaves every record as it was, on the server and in
// the table; the message of the error says so.
class GridPastePgTest : public sdelka::test::PgRowsSuite<> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Db().Exec(
            "drop table if exists gp_t; drop function if exists gp_stop cascade;"
            "create table gp_t (id int primary key, name text, qty int check (qty >= 0),"
            " check (qty is not null or id <> 3));"
            "insert into gp_t values (1, 'Болт', 1), (2, 'Гайка', 2), (3, 'Шайба', 3), (4, 'Винт', 4);");
        RegisterGridClipboardExchangeVz();
        Form = New<TForm>(nullptr);
        Form->SetBounds(400, 400, 420, 320);
        Drv = New<TADODataDriverVz>(Form);
        Drv->SetADOConnection(Connection());
        Drv->SelectCommand()->SetCommandText(u"select id, name, qty from gp_t order by id"_S);
        Drv->UpdateCommand()->SetCommandText(u"update gp_t set id = :id, name = :name, qty = :qty where id = :old_id"_S);
        Drv->InsertCommand()->SetCommandText(u"insert into gp_t (id, name, qty) values (:id, :name, :qty)"_S);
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
    std::string ServerRows() {
        return Db().Value("select string_agg(id || ':' || coalesce(qty::text, '-'), ',' order by id) from gp_t");
    }
    std::string TableRows() {
        std::string Rows;
        for (T->First(); !T->Eof(); T->Next()) {
            TField* Qty = T->FieldByName(u"qty"_S);
            Rows += (Rows.empty() ? "" : ",") + std::to_string(T->FieldByName(u"id"_S)->AsInteger()) + ":" +
                    (Qty->IsNull() ? std::string("-") : Qty->AsString().toStdString());
        }
        return Rows;
    }
    void GoTo(int Id, const String& Column) {
        ASSERT_TRUE(T->Locate(u"id"_S, Variant(Id), {}));
        G->SetSelectedField(T->FieldByName(Column));
    }

    TForm* Form = nullptr;
    TADODataDriverVz* Drv = nullptr;
    TMemTableVz* T = nullptr;
    TDBGridVz* G = nullptr;
};

TEST_F(GridPastePgTest, PastedRowsReachTheServerAllTogetherOrNotAtAll) {
    const std::string Before = "1:1,2:2,3:3,4:4";
    struct Case {
        const char* Name;
        int From;
        const char16_t* Column;
        const char16_t* Text;
    } Cases[] = {
        {"rows written over records", 1, u"qty", u"5\r\n-1\r\n7"},
        {"a row appended", 3, u"id", u"3\tШайба\t8\r\n4\tВинт\t9\r\n\tШпилька\t10"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        GoTo(C.From, String::fromUtf16(C.Column));
        Clipboard()->SetAsText(String::fromUtf16(C.Text));
        try {
            PasteGridFromClipboard(G, false);
            ADD_FAILURE() << "the paste was taken";
        } catch (const Exception& E) {
            EXPECT_TRUE(E.Message().endsWith(u"Изменения не записаны: в базе данных всё осталось как было."_S))
                << E.Message().toStdString();
        }
        EXPECT_EQ(ServerRows(), Before);
        EXPECT_EQ(TableRows(), Before);
        EXPECT_FALSE(T->HasCachedChanges());
        EXPECT_FALSE(T->CachedUpdates());
        EXPECT_FALSE(Connection()->InTransaction());
    }
    // rows the server takes are all there, and a change after the paste goes on being written at once
    GoTo(1, u"qty"_S);
    Clipboard()->SetAsText(u"5\r\n6\r\n7"_S);
    PasteGridFromClipboard(G, false);
    EXPECT_EQ(ServerRows(), "1:5,2:6,3:7,4:4");
    EXPECT_EQ(TableRows(), "1:5,2:6,3:7,4:4");
    GoTo(4, u"qty"_S);
    T->Edit();
    T->FieldByName(u"qty"_S)->SetAsInteger(8);
    T->Post();
    EXPECT_EQ(ServerRows(), "1:5,2:6,3:7,4:8");
}

// Rows pasted into a record being inserted: all of them reach the server, or none, and a refused
// paste leaves no record of it behind.
TEST_F(GridPastePgTest, RowsPastedIntoANewRecordReachTheServerAllTogetherOrNotAtAll) {
    auto PasteIntoNew = [&](const String& Text) {
        T->Last();
        T->Append();
        G->SetSelectedField(T->FieldByName(u"id"_S));
        Clipboard()->SetAsText(Text);
        PasteGridFromClipboard(G, false);
    };
    EXPECT_THROW(PasteIntoNew(u"5\tШпилька\t1\r\n6\tШплинт\t-1"_S), Exception);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(ServerRows(), "1:1,2:2,3:3,4:4");
    EXPECT_EQ(TableRows(), "1:1,2:2,3:3,4:4");

    PasteIntoNew(u"5\tШпилька\t1\r\n6\tШплинт\t2"_S);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(ServerRows(), "1:1,2:2,3:3,4:4,5:1,6:2");
    EXPECT_EQ(TableRows(), "1:1,2:2,3:3,4:4,5:1,6:2");
    EXPECT_FALSE(T->CachedUpdates());
}

// The session ends while the pasted rows are written (the server goes away under the third row's
// statement): the rows written before it are not kept either, on the server or in the table.
TEST_F(GridPastePgTest, ASessionLostWhileThePasteIsWrittenKeepsNoneOfIt) {
    Db().Exec(
        "create function gp_stop() returns trigger language plpgsql as $$ begin"
        " if new.qty = 99 then perform pg_terminate_backend(pg_backend_pid()); end if; return new; end $$;"
        "create trigger gp_stop before update on gp_t for each row execute function gp_stop();");
    GoTo(1, u"qty"_S);
    Clipboard()->SetAsText(u"5\r\n6\r\n99\r\n8"_S);
    try {
        PasteGridFromClipboard(G, false);
        ADD_FAILURE() << "the paste was taken";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().endsWith(u"Изменения не записаны: в базе данных всё осталось как было."_S))
            << E.Message().toStdString();
    }
    EXPECT_EQ(ServerRows(), "1:1,2:2,3:3,4:4");
    EXPECT_EQ(TableRows(), "1:1,2:2,3:3,4:4");
    EXPECT_FALSE(T->HasCachedChanges());
    EXPECT_FALSE(T->CachedUpdates());
}

// The same over a query of the server's, which writes each posted record at once: the paste runs
// in one transaction of the connection, and a refused row leaves the query reading the server's
// records again.
TEST_F(GridPastePgTest, AQuerysPastedRowsReachTheServerAllTogetherOrNotAtAll) {
    TOwned<TADOQuery> Q = Query(u"select id, name, qty from gp_t order by id"_S);
    Q->Open();
    auto* Src = New<TDataSource>(Form);
    Src->SetDataSet(Q.get());
    G->SetDataSource(Src);
    auto QueryRows = [&] {
        std::string Rows;
        for (Q->First(); !Q->Eof(); Q->Next()) {
            TField* Qty = Q->FieldByName(u"qty"_S);
            Rows += (Rows.empty() ? "" : ",") + std::to_string(Q->FieldByName(u"id"_S)->AsInteger()) + ":" +
                    (Qty->IsNull() ? std::string("-") : Qty->AsString().toStdString());
        }
        return Rows;
    };
    auto Paste = [&](const String& Text) {
        ASSERT_TRUE(Q->Locate(u"id"_S, Variant(1), {}));
        G->SetSelectedField(Q->FieldByName(u"qty"_S));
        Clipboard()->SetAsText(Text);
        PasteGridFromClipboard(G, false);
    };
    try {
        Paste(u"5\r\n6\r\n-1\r\n8"_S);
        ADD_FAILURE() << "the paste was taken";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().endsWith(u"Изменения не записаны: в базе данных всё осталось как было."_S))
            << E.Message().toStdString();
    }
    EXPECT_EQ(ServerRows(), "1:1,2:2,3:3,4:4");
    EXPECT_EQ(QueryRows(), "1:1,2:2,3:3,4:4");
    EXPECT_EQ(Q->State(), dsBrowse);
    EXPECT_FALSE(Connection()->InTransaction());

    Paste(u"5\r\n6\r\n7"_S);
    EXPECT_EQ(ServerRows(), "1:5,2:6,3:7,4:4");
    EXPECT_EQ(QueryRows(), "1:5,2:6,3:7,4:4");
    EXPECT_FALSE(Connection()->InTransaction());
    G->SetDataSource(nullptr);
}

// A driver whose error handler skips a record the server refuses writes the others, as the handler
// decides; the skipped record shows what the server holds, not the value written nowhere.
TEST_F(GridPastePgTest, ARecordTheDriversHandlerSkipsShowsWhatTheServerHolds) {
    Drv->OnUpdateError = [](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*, TUpdateErrorActionVz& Action) {
        Action = ueaCountinueSkip;
    };
    GoTo(1, u"qty"_S);
    Clipboard()->SetAsText(u"5\r\n-1\r\n7"_S);
    PasteGridFromClipboard(G, false);
    EXPECT_EQ(ServerRows(), "1:5,2:2,3:7,4:4");
    EXPECT_EQ(TableRows(), "1:5,2:2,3:7,4:4");
    EXPECT_FALSE(T->HasCachedChanges());
    EXPECT_FALSE(T->CachedUpdates());
}

// The driver's error handler frees the grid while the cleared cells are written: the clear ends
// there without touching the grid, and the table shows what the server holds.
TEST_F(GridPastePgTest, AClearWhoseApplyFreesTheGridLeavesItAlone) {
    Drv->OnUpdateError = [this](TDataDriverVz*, TMemTableDataVz*, TMemoryRecordVz*, TUpdateErrorActionVz& Action) {
        FreeAndNil(G);
        Action = ueaCountinueSkip;
    };
    const int Qty = T->FieldByName(u"qty"_S)->Index();
    ASSERT_TRUE(T->Locate(u"id"_S, Variant(2), {}));
    G->Selection()->Rect()->Select(Qty, T->Bookmark(), false);
    ASSERT_TRUE(T->Locate(u"id"_S, Variant(4), {}));
    G->Selection()->Rect()->Select(Qty, T->Bookmark(), true);
    DeleteGridSelection(G, false);
    EXPECT_EQ(G, nullptr);
    EXPECT_EQ(ServerRows(), "1:1,2:-,3:3,4:-");
    EXPECT_EQ(TableRows(), "1:1,2:-,3:3,4:-");
}

TEST_F(GridPastePgTest, ClearedCellsLeaveTheServerAllTogetherOrNotAtAll) {
    TDBGridVzSelection* Sel = G->Selection();
    const int Qty = T->FieldByName(u"qty"_S)->Index();
    auto Select = [&](int Top, int Bottom) {
        ASSERT_TRUE(T->Locate(u"id"_S, Variant(Top), {}));
        Sel->Rect()->Select(Qty, T->Bookmark(), false);
        ASSERT_TRUE(T->Locate(u"id"_S, Variant(Bottom), {}));
        Sel->Rect()->Select(Qty, T->Bookmark(), true);
        ASSERT_EQ(Sel->SelectionType(), gstRectangle);
    };
    Select(1, 4);
    try {
        DeleteGridSelection(G, false);
        ADD_FAILURE() << "the clear was taken";
    } catch (const Exception& E) {
        EXPECT_TRUE(E.Message().endsWith(u"Изменения не записаны: в базе данных всё осталось как было."_S))
            << E.Message().toStdString();
    }
    EXPECT_EQ(ServerRows(), "1:1,2:2,3:3,4:4");
    EXPECT_EQ(TableRows(), "1:1,2:2,3:3,4:4");
    EXPECT_FALSE(Connection()->InTransaction());

    Sel->Clear();
    Select(1, 2);
    DeleteGridSelection(G, false);
    EXPECT_EQ(ServerRows(), "1:-,2:-,3:3,4:4");
    EXPECT_EQ(TableRows(), "1:-,2:-,3:3,4:4");
}

}  // namespace

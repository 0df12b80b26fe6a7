// The axis grid over the server: an in-memory dataset filled and written by the ADO data driver,
// a thousand rows with a lookup bar and a pick-list bar. What the user types and leaves is written
// to the server (psql sees it); a lookup text that names no row is refused and the key stays.
#include "testaxisgrid.h"

#include "grid/memtable/adodatadrivervz.h"
#include "platform/ado/adodb.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "support/input.h"
#include "platform/testing/scriptedresponder.h"
#include "support/pg_fixture.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

namespace {

using namespace sdelka::test;

// Fixture that runs the grid against a real PostgreSQL database. Each test starts from freshly
// seeded tables. Rows reach the grid through the driver, the in-memory dataset and the data
// source, and edits go back the same way, while Psql reads the result from outside that chain.
// TypeInto only edits the current cell; moving off the row with Down is what posts it.
class AxisGridPg : public PgSuite<> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before Db() is used. TearDown still runs afterwards, with Form null.
        if (IsSkipped() || HasFatalFailure()) return;
        // Dropping first lets every test seed again, and also removes a constraint that a test has
        // added. Item g gets department 1 + g % 10 and the second pick-list value when g divides
        // by 3: item 999 has department 10 and "Брак".
        Db().Exec(
            "drop table if exists axg_item; drop table if exists axg_dept;"
            "create table axg_dept (id int primary key, title varchar(40));"
            "insert into axg_dept select g, 'Цех ' || g from generate_series(1, 10) g;"
            "create table axg_item (id int primary key, name varchar(40), dept int, kind varchar(10));"
            "insert into axg_item select g, 'Деталь ' || g, 1 + g % 10, case when g % 3 = 0 then 'Брак' else 'Годная' end"
            " from generate_series(1, 1000) g;");
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 520, 260);
        Conn = New<TADOConnection>(Form);
        Conn->SetLoginPrompt(false);
        Conn->SetConnectionString(QString::fromStdString(Db().OdbcConnectionString()));
        DeptDrv = New<TADODataDriverVz>(Form);
        DeptDrv->SetADOConnection(Conn);
        DeptDrv->SelectCommand()->SetCommandText(u"select id, title from axg_dept order by id"_S);
        Depts = New<TMemTableVz>(Form);
        Depts->SetFetchAllOnOpen(true);
        Depts->SetDataDriver(DeptDrv);
        ItemDrv = New<TADODataDriverVz>(Form);
        ItemDrv->SetADOConnection(Conn);
        ItemDrv->SelectCommand()->SetCommandText(u"select id, name, dept, kind from axg_item order by id"_S);
        ItemDrv->UpdateCommand()->SetCommandText(
            u"update axg_item set name = :name, dept = :dept, kind = :kind where id = :old_id"_S);
        Items = New<TMemTableVz>(Form);
        Items->SetFetchAllOnOpen(true);
        Items->SetDataDriver(ItemDrv);
        // Without cached updates a post goes to the server at once, which the Psql checks right
        // after Down() rely on.
        Items->SetCachedUpdates(false);
        Src = New<TDataSource>(Form);
        Src->SetDataSet(Items);
        Depts->Open();
        Items->Open();

        G = New<TTestAxisGridVz>(Form);
        G->SetBounds(0, 0, 520, 260);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->BeginLayout();
        G->AxisBars()->Clear();
        // The order matters: bars are numbered from 0 here, but TypeInto takes grid columns, which
        // are one higher. The dept bar is 2 and its column is 3.
        for (auto n : {u"id"_S, u"name"_S, u"dept"_S, u"kind"_S}) G->AxisBars()->Add()->SetFieldName(n);
        G->EndLayout();
        Dept = G->AxisBars()->AxisBar(2);
        // The item's dept is matched to id in Depts and the title is shown in its place, so the
        // cell shows text while the record holds a number.
        Dept->LookupParams()->SetKeyFieldNames(u"dept"_S);
        Dept->LookupParams()->SetLookupDataSet(Depts);
        Dept->LookupParams()->SetLookupKeyFieldNames(u"id"_S);
        Dept->LookupParams()->SetLookupDisplayFieldName(u"title"_S);
        Kind = G->AxisBars()->AxisBar(3);
        Kind->PickList()->Add(u"Годная"_S);
        Kind->PickList()->Add(u"Брак"_S);
        Form->Show();
        G->SetFocus();
        // Lets the show and focus events run, since the typing helpers send their keys to
        // whichever widget has focus.
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    // What psql reads from the server.
    QString Psql(const QString& Sql) {
        // -X ignores the user's psqlrc, -A and -t leave bare values without padding or headers.
        // Several rows come back separated by newlines. psql has its own connection, so it sees
        // only committed data.
        return ToolText(u"psql"_S, {u"-X"_S, u"-A"_S, u"-t"_S, u"-d"_S, QString::fromStdString(Db().Name()), u"-c"_S, Sql})
            .trimmed();
    }
    void TypeInto(int Col, const String& Text) {
        G->SetCol(Col);
        // Read after SetCol, because changing the column may move the focus to another widget.
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        // Selects the old text so that the first typed character replaces it.
        SendKey(w, Qt::Key_A, Qt::ControlModifier);
        for (QChar c : Text) SendKey(w, Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
    void Down() { SendKey(QApplication::focusWidget(), Qt::Key_Down); }
    QImage Grab() {
        G->Invalidate();
        return sdelka::test::GrabClient(G);
    }
    // Owner of the components created with it, so freeing it ends them too.
    TForm* Form = nullptr;
    TADOConnection* Conn = nullptr;
    TADODataDriverVz* DeptDrv = nullptr;
    TADODataDriverVz* ItemDrv = nullptr;
    TMemTableVz* Depts = nullptr;
    TMemTableVz* Items = nullptr;
    TDataSource* Src = nullptr;
    TTestAxisGridVz* G = nullptr;
    TAxisBarVz* Dept = nullptr;
    TAxisBarVz* Kind = nullptr;
};

TEST_F(AxisGridPg, AThousandRowsShowTheServersValuesThroughTheLookupAndPickListBars) {
    // A thousand records plus the title row. The title is row 0, so a record's number equals its
    // grid row, as checked for 999 below.
    ASSERT_EQ(G->RowCount(), 1001);
    EXPECT_EQ(Dept->GetBarType(), ctLookupField);
    EXPECT_EQ(Kind->GetBarType(), ctPickList);
    EXPECT_EQ(Dept->DisplayText(), u"Цех 2"_S);  // item 1 is in workshop 2
    EXPECT_EQ(Kind->DisplayText(), u"Годная"_S);
    Items->SetRecNo(999);
    EXPECT_EQ(Dept->DisplayText(), u"Цех 10"_S);
    EXPECT_EQ(Kind->DisplayText(), u"Брак"_S);
    EXPECT_EQ(G->Row(), 999);
    const QImage img = Grab();
    QString dir = QDir::temp().filePath(QStringLiteral("sdelka-axisgrid"));
    QDir().mkpath(dir);
    img.save(dir + u"/pg-1000.png"_S);
    EXPECT_FALSE(img.isNull());
}

TEST_F(AxisGridPg, TypedTextIsWrittenToTheServerWhenTheUserMovesOff) {
    TypeInto(2, u"Шпилька М8"_S);
    EXPECT_EQ(Items->State(), dsEdit);
    // While the record is in editing the server still has the seeded name.
    EXPECT_EQ(Psql(u"select name from axg_item where id = 1"_S), u"Деталь 1"_S);
    Down();
    EXPECT_EQ(Items->State(), dsBrowse);
    EXPECT_EQ(Psql(u"select name from axg_item where id = 1"_S), u"Шпилька М8"_S);

    TypeInto(3, u"цех 7"_S);  // the lookup finds its row without regard to case
    Down();
    EXPECT_EQ(Psql(u"select dept from axg_item where id = 2"_S), u"7"_S);

    TypeInto(4, u"Брак"_S);
    Down();
    EXPECT_EQ(Psql(u"select kind from axg_item where id = 3"_S), u"Брак"_S);
}

TEST_F(AxisGridPg, ALookupTextThatNamesNoRowIsRefusedAndTheKeyStays) {
    Dept->SetLimitTextToListValues(false);
    TypeInto(3, u"Нет такого цеха"_S);
    Down();
    // The refused lookup text does not hold the user on the row: the record leaves editing, unlike
    // a write the server rejects.
    EXPECT_EQ(Items->State(), dsBrowse);
    // psql prints NULL as an empty string, so coalesce makes a cleared key show up plainly in a
    // failure.
    EXPECT_EQ(Psql(u"select coalesce(dept::text, 'NULL') from axg_item where id = 1"_S), u"2"_S);
    // Down() moved to item 2, so go back to see item 1's text.
    Items->First();
    EXPECT_EQ(Dept->DisplayText(), u"Цех 2"_S);
}

// A text the server refuses: the user is told why, the record stays in editing on its row with the
// typed text, and the server keeps its rows as they were.
TEST_F(AxisGridPg, AWriteTheServerRefusesIsReportedAndTheTypedTextStaysOnItsRow) {
    // The longest seeded name, "Деталь 1000", has 11 characters, so the existing rows pass. The
    // text typed below has 17: it fits varchar(40) and fails only this check.
    Db().Exec("alter table axg_item add constraint axg_short check (length(name) < 12)");
    TScriptedResponder resp;
    TResponderScope scope(&resp);
    TypeInto(2, u"Очень длинное имя"_S);
    Down();
    ASSERT_EQ(resp.CallCount(), 1);
    EXPECT_TRUE(resp.LastCall().Text.contains(u"axg_short"_S));
    EXPECT_EQ(Items->State(), dsEdit);
    EXPECT_EQ(Items->RecNo(), 1);
    EXPECT_EQ(G->Row(), 1);
    EXPECT_EQ(G->InplaceEditor()->Text(), u"Очень длинное имя"_S);
    // Both the edited row and the one Down() was heading for must be unchanged.
    EXPECT_EQ(Psql(u"select name from axg_item where id in (1, 2) order by id"_S), u"Деталь 1\nДеталь 2"_S);
    // Drops the rejected edit so that none is pending when TearDown frees the form.
    Items->Cancel();
}

}  // namespace

// The hidden import: the older database is a second database of the cluster, named by a
// connection service of a service file the test writes, or a SQLite file with the same tables
// named by an ODBC data source of an odbc.ini the test writes; the client's database is named by
// a connection service.
#include "app/legacyimport.h"
#include "app_fixture.h"
#include "server_stop.h"
#include "platform/ado/odbcclient.h"
#include "platform/gui/dialogs.h"
#include "support/odbc_source.h"

#include <QTimer>

#include <cstdlib>
#include <fstream>

namespace sdelka::test {
namespace {

// The older database: its tables in the default schema, with a few rows each. Its production
// records are not the import's: those come from the database the client works on.
const char* const LegacyTables = R"SQL(
create table h_dizuv (id integer, w_id integer, month integer, year integer, smena integer,
  d1 integer, d2 integer, d3 integer, d4 integer, d5 integer, d6 integer, d7 integer, d8 integer,
  d9 integer, d10 integer, d11 integer, d12 integer, d13 integer, d14 integer, d15 integer,
  d16 integer, d17 integer, d18 integer, d19 integer, d20 integer, d21 integer, d22 integer,
  d23 integer, d24 integer, d25 integer, d26 integer, d27 integer, d28 integer, d29 integer,
  d30 integer, d31 integer);
insert into h_dizuv(id, w_id, month, year, smena, d1, d2, d31) values
  (21, 901, 3, 2009, 1, 8, null, 4), (20, 902, 3, 2009, 2, null, 12, null), (22, 903, 3, 2009, null, 8, 8, 8);
create table izdel (id integer, marka varchar(50), nom varchar(50), massa double precision);
insert into izdel values (31, 'Стеллаж С-1', 'Стеллажи', 2.5), (32, 'Ящик Я-2', 'Нет такой группы', null);
create table nomenkl (marka varchar(50), nom varchar(50));
create table oper (id integer, vid integer, naimen integer, cena double precision, i_id integer);
insert into oper values (41, 51, 0, 12.75, 31), (42, 52, 1, 3.5, 32);
create table vid_oper (id integer, vid varchar(50));
insert into vid_oper values (52, 'Сварка'), (51, 'Покраска');
create table workers (id integer, fio varchar(50), addr varchar(50));
insert into workers values (901, 'Петров П. П.', 'ул. Заводская, 1'), (902, 'Сидоров С. С.', null);
create table smena (id integer, w_id integer, i_id integer, o_id integer, kol_vo integer, brak integer,
  smena integer, cena double precision, color integer, ok varchar(10), data date, "time" integer, vvod timestamp);
insert into smena values
  (61, 901, 31, 41, 10, 1, 1, 12.75, 0, 'ok', '2009-03-02', 8, '2009-03-02 17:45:10'),
  (62, 902, 32, 42, 4, 0, 2, 3.5, 3005, null, '2009-03-03', 12, null);
)SQL";

class LegacyImportTest : public AppSuite<true> {
protected:
    void SetUp() override {
        AppSuite<true>::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        KeepOdbcLibrariesLoaded();
        Legacy = std::make_unique<PgDatabase>("legacy");
        Legacy->Exec(LegacyTables);
        const char* old = std::getenv("PGSERVICEFILE");
        FOldServiceFile = old ? old : "";
        FHadServiceFile = old != nullptr;
        FServiceFile = ::testing::TempDir() + "sdelka_pg_service_" + std::to_string(getpid()) + ".conf";
    }
    void TearDown() override {
        if (FHadServiceFile) setenv("PGSERVICEFILE", FOldServiceFile.c_str(), 1);
        else unsetenv("PGSERVICEFILE");
        std::remove(FServiceFile.c_str());
        FOdbc.reset();
        AppSuite<true>::TearDown();
        Legacy.reset();
    }

    // Writes the service file: the client's database, and the older one unless left out.
    void WriteServices(bool WithLegacy = true) {
        std::ofstream f(FServiceFile);
        auto service = [&](const char* Name, const std::string& Db) {
            f << '[' << Name << "]\nhost=" << PgDatabase::Host() << "\nport=" << PgDatabase::Port() << "\ndbname=" << Db
              << '\n';
            if (!PgDatabase::User().empty()) f << "user=" << PgDatabase::User() << '\n';
        };
        service("Dizuv_PgSQL", Db().Name());
        if (WithLegacy) service("Dizuv", Legacy->Name());
        f.close();
        setenv("PGSERVICEFILE", FServiceFile.c_str(), 1);
    }

    // The older database as a SQLite file with the same seven tables and rows, named "Dizuv" by
    // an odbc.ini of the test's own. False when SQLite's ODBC driver is not installed.
    bool WriteOdbcSource() {
        FOdbc = std::make_unique<TOdbcSqliteSource>("Dizuv");
        if (!FOdbc->DriverInstalled()) return false;
        TOwned<TADOConnection> sqlite = NewOwned<TADOConnection>(nullptr);
        sqlite->SetConnectionString(QStringLiteral("DRIVER={SQLite3};Database=") + QString::fromStdString(FOdbc->File()));
        sqlite->Open();
        for (const String& statement : QString::fromUtf8(LegacyTables).split(u';'))
            if (!statement.trimmed().isEmpty()) sqlite->Execute(statement);
        return true;
    }

    // The rows of a table as one text, in id order.
    std::string Rows(const std::string& Table, const std::string& Columns) {
        return Db().Value("select string_agg(concat_ws('|', " + Columns + "), E'\\n' order by id) from " + Table);
    }
    std::string LegacyRows(const std::string& Table, const std::string& Columns) {
        return Legacy->Value("select string_agg(concat_ws('|', " + Columns + "), E'\\n' order by id) from " + Table);
    }

    std::unique_ptr<PgDatabase> Legacy;

private:
    std::string FServiceFile, FOldServiceFile;
    bool FHadServiceFile = false;
    std::unique_ptr<TOdbcSqliteSource> FOdbc;
};

TEST_F(LegacyImportTest, CopiesTheSixTablesOfTheOlderDatabaseAndTheClientsRecords) {
    // rows at or below id 0 stay beside the copied ones; an empty source leaves its target empty
    Db().Exec("insert into accounts_dep.vid_oper(id, vid) values (0, 'Служебная'), (-1, 'Старая');"
              "insert into accounts_dep.nomenkl(id, nom, marka) values (5, 'Лишняя', 'Л-5'), (-5, 'Своя', 'С-5');"
              "insert into accounts_dep.smena(id, w_id, i_id, o_id, kol_vo, brak, smena, cena, color, ok, data, time, vvod) "
              "values (9071, 1, 1, 1, 5, 0, 3, 7.25, 0, 'no', '2031-05-06', 6, '2031-05-06'),"
              " (9072, 2, 1, 1, 9, 1, 1, 4, 1015, 'ok', '2031-05-07', 8, null)");
    const std::string record = "id, w_id, i_id, o_id, kol_vo, brak, smena, cena, color, ok, data, \"time\", vvod";
    const std::string clientRecords = Rows("accounts_dep.smena", record);
    const std::string recordCount = Db().Value("select count(*) from accounts_dep.smena");
    WriteServices();
    Start();
    Form1->N12->Click();
    EXPECT_EQ(Messages(), std::vector<String>());

    const std::string days = "id, w_id, month, year, smena, d1, d2, d3, d31";
    EXPECT_EQ(Rows("accounts_dep.h_dizuv", days),
              "20|902|3|2009|2|12\n21|901|3|2009|1|8|4\n22|903|3|2009|0|8|8|8");
    EXPECT_EQ(Db().Value("select count(*) from accounts_dep.h_dizuv where d1 is null or d31 is null"), "1");
    // products land as goods rows: the group is the one of the older caption, if any
    EXPECT_EQ(Rows("accounts_dep.izdel", "id, marka, nom, massa"), "31|Стеллаж С-1|Стеллажи|2.500000\n32|Ящик Я-2");
    EXPECT_EQ(Db().Value("select count(*) from cmn_gds_and_srv.gds_and_srv"), "2");
    EXPECT_EQ(Rows("accounts_dep.nomenkl", "id, nom, marka"), "-5|Своя|С-5");
    EXPECT_EQ(Rows("accounts_dep.oper", "id, vid, naimen, cena, i_id"), LegacyRows("oper", "id, vid, naimen, cena, i_id"));
    EXPECT_EQ(Rows("accounts_dep.vid_oper", "id, vid"), "-1|Старая\n0|Служебная\n51|Покраска\n52|Сварка");
    EXPECT_EQ(Rows("accounts_dep.workers", "id, fio, addr"), LegacyRows("workers", "id, fio, addr"));
    // the production records are read from the client's database (here the target itself), not
    // from the older one's table of that name
    EXPECT_EQ(Rows("accounts_dep.smena", record), clientRecords);
    EXPECT_EQ(Form1->Label1->Caption(), QStringLiteral("smena: %1 из %1 записей").arg(QString::fromStdString(recordCount)));

    // the client's next rows get ids past the copied ones
    Db().Exec("insert into accounts_dep.smena(w_id) values (901); insert into accounts_dep.workers(fio) values ('Н')");
    EXPECT_EQ(Db().Value("select max(id) > 9072 from accounts_dep.smena"), "t");
    EXPECT_EQ(Db().Value("select max(id) > 902 from accounts_dep.workers"), "t");
}

TEST_F(LegacyImportTest, ReadsTheOlderDatabaseThroughItsOdbcDataSource) {
    // The older database is a file of another kind, reached only by its data source "Dizuv": the
    // same rows land as from the server's copy of it.
    if (!WriteOdbcSource()) GTEST_SKIP() << "SQLite's ODBC driver is not installed";
    const std::string record = "id, w_id, i_id, o_id, kol_vo, brak, smena, cena, color, ok, data, \"time\", vvod";
    const std::string clientRecords = Rows("accounts_dep.smena", record);
    WriteServices(/*WithLegacy=*/false);
    Start();
    // what waits for the windows is handled between the rows, not after the import (the
    // connecting may let the windows in too, before the first row: that caption is empty)
    String seenDuring;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seenDuring.isEmpty()) seenDuring = Form1->Label1->Caption();
    });
    watch.start(0);
    Form1->N12->Click();
    watch.stop();
    EXPECT_EQ(Messages(), std::vector<String>());
    EXPECT_TRUE(seenDuring.contains(QStringLiteral(" из "))) << seenDuring.toStdString();
    EXPECT_TRUE(Form1->MSA->Client().ThroughOdbc() || !Form1->MSA->Connected());

    const std::string days = "id, w_id, month, year, smena, d1, d2, d3, d31";
    EXPECT_EQ(Rows("accounts_dep.h_dizuv", days),
              "20|902|3|2009|2|12\n21|901|3|2009|1|8|4\n22|903|3|2009|0|8|8|8");
    EXPECT_EQ(Rows("accounts_dep.izdel", "id, marka, nom, massa"), "31|Стеллаж С-1|Стеллажи|2.500000\n32|Ящик Я-2");
    EXPECT_EQ(Rows("accounts_dep.oper", "id, vid, naimen, cena, i_id"), LegacyRows("oper", "id, vid, naimen, cena, i_id"));
    EXPECT_EQ(Rows("accounts_dep.vid_oper where id>0", "id, vid"), LegacyRows("vid_oper", "id, vid"));
    EXPECT_EQ(Rows("accounts_dep.workers", "id, fio, addr"), LegacyRows("workers", "id, fio, addr"));
    EXPECT_EQ(Rows("accounts_dep.smena", record), clientRecords);
    EXPECT_TRUE(Form1->Label1->Caption().startsWith(QStringLiteral("smena: "))) << Form1->Label1->Caption().toStdString();
}

TEST_F(LegacyImportTest, AFailingStepLeavesEveryTableAndStopsWithTheServersMessage) {
    // the older operations hold one id twice: step 4 fails on its second row
    Legacy->Exec("insert into oper values (41, 53, 0, 1, 31)");
    const std::string days = Rows("accounts_dep.h_dizuv", "id, w_id, month, year, smena, d1");
    const std::string products = Rows("accounts_dep.izdel", "id, marka");
    const std::string oper = Rows("accounts_dep.oper", "id, vid, naimen, cena_new, cena, i_id");
    const std::string kinds = Rows("accounts_dep.vid_oper", "id, vid");
    const std::string records = Rows("accounts_dep.smena", "id, w_id, o_id, data");
    ASSERT_FALSE(oper.empty());
    ASSERT_NE(days, LegacyRows("h_dizuv", "id, w_id, month, year, smena, d1"));
    WriteServices();
    Start();
    Form1->N12->Click();

    const auto m = Messages();
    ASSERT_EQ(m.size(), 1u);
    // the step in the user's words; the server's own text goes to the log
    EXPECT_EQ(m[0], QStringLiteral(
        "Ошибка|Импорт остановлен на шаге 4 (OPER → accounts_dep.oper): ни одна таблица не изменена."));
    // nothing half-written: the steps before it are undone, the ones after it did not run
    EXPECT_EQ(Rows("accounts_dep.h_dizuv", "id, w_id, month, year, smena, d1"), days);
    EXPECT_EQ(Rows("accounts_dep.izdel", "id, marka"), products);
    EXPECT_EQ(Rows("accounts_dep.oper", "id, vid, naimen, cena_new, cena, i_id"), oper);
    EXPECT_EQ(Rows("accounts_dep.vid_oper", "id, vid"), kinds);
    EXPECT_EQ(Rows("accounts_dep.smena", "id, w_id, o_id, data"), records);
}

// A damaged older database: a value its column's copy cannot read (a text where a number
// belongs, a whole number or a price beyond the range of the client's integer column) stops the
// import at that step as a server's error does, every table as it was: no id or reference is cut
// to another one that would land unseen.
TEST_F(LegacyImportTest, AValueThatCannotBeReadStopsItsStepAndLeavesTheTables) {
    const struct {
        const char* What;
        const char* Damage;
    } cases[] = {
        {"a text price", "alter table oper alter column cena type text; update oper set cena = 'двенадцать' where id = 42"},
        // 2^32 + 43 and 31 - 2^32: their low 32 bits are the id 43 and the product 31
        {"an id beyond the integers", "alter table oper alter column id type bigint; update oper set id = 4294967339 where id = 41"},
        {"a reference beyond the integers", "alter table oper alter column i_id type bigint; update oper set i_id = -4294967265 where id = 42"},
        {"a kind given as a number too large", "alter table oper alter column vid type double precision; update oper set vid = 1e30 where id = 42"},
    };
    const std::string oper = Rows("accounts_dep.oper", "id, vid, naimen, cena_new, cena, i_id");
    ASSERT_FALSE(oper.empty());
    WriteServices();
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Legacy->Exec("drop table oper; create table oper (id integer, vid integer, naimen integer, cena double "
                     "precision, i_id integer); insert into oper values (41, 51, 0, 12.75, 31), (42, 52, 1, 3.5, 32)");
        Legacy->Exec(c.Damage);
        Responder.Clear();
        Form1->N12->Click();

        const auto m = Messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0], QStringLiteral(
            "Ошибка|Импорт остановлен на шаге 4 (OPER → accounts_dep.oper): ни одна таблица не изменена."));
        EXPECT_EQ(Rows("accounts_dep.oper", "id, vid, naimen, cena_new, cena, i_id"), oper);
        EXPECT_FALSE(DataModule6->ADO_DB->InTransaction());
    }
}

// An import whose commit was given up (the server stopped as it was confirmed) may or may not
// have replaced the tables: the message says that it is not known, not that they stayed as they
// were.
TEST_F(LegacyImportTest, AnImportWhoseCommitWasGivenUpIsNotSaidToHaveLeftTheTables) {
    TServerStopLock stopLock;  // before the client's session starts
    TShortServerWaits waits;
    WriteServices();
    Start();
    TOwned<TADOConnection> source = NewOwned<TADOConnection>(nullptr);
    source->SetConnectionString(LegacySourceConnectionString);
    source->Open();
    String message;
    {
        TServerStop stop(Db());
        stop.Arm(QStringLiteral("select txid_current_if_assigned()"), /*AfterIt=*/true, 800);
        try {
            ImportLegacyData(source.get(), DataModule6->ADO_DB, DataModule6->ADO_DB);
            ADD_FAILURE() << "the import went through";
        } catch (const ELegacyImportError& E) {
            EXPECT_EQ(E.Number(), 0);
            EXPECT_EQ(E.Step(), nullptr);
            message = UserErrorText(E);
        }
        EXPECT_TRUE(stop.Stopped() && stop.Escaped());
        stop.ResumeSessionFirst();  // the session makes the commit it was sent
    }
    // the import in the user's words, then why the server was given up on
    EXPECT_EQ(message.section(u'\n', 0, 0),
              QStringLiteral("Импорт остановлен: связь с сервером прервалась, когда он подтверждался, и неизвестно, "
                             "заменены ли таблицы. Проверьте их, прежде чем повторять импорт."));
    EXPECT_FALSE(message.contains(QStringLiteral("не изменена"))) << message.toStdString();
    EXPECT_EQ(Db().Value("select string_agg(id::text, ',' order by id) from accounts_dep.h_dizuv"), "20,21,22");
}

TEST_F(LegacyImportTest, NoOlderDatabaseWritesNothingAndTheStructureItemDoesNothing) {
    const std::string days = Rows("accounts_dep.h_dizuv", "id, w_id, month, year");
    const std::string aux = Db().Value("select count(*) from accounts_dep.fatigue");
    WriteServices(/*WithLegacy=*/false);
    Start();
    Form1->N12->Click();
    const auto m = Messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], QStringLiteral("Ошибка|") + DatabaseErrorLead);
    EXPECT_EQ(Rows("accounts_dep.h_dizuv", "id, w_id, month, year"), days);

    Responder.Clear();
    Form1->N16->Click();
    EXPECT_EQ(Messages(), std::vector<String>());
    EXPECT_EQ(Db().Value("select count(*) from accounts_dep.fatigue"), aux);
    // both items stay hidden
    EXPECT_FALSE(Form1->N12->Visible());
    EXPECT_FALSE(Form1->N16->Visible());
}

}  // namespace
}  // namespace sdelka::test

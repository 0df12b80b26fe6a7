// Start-up: the windows in their order, the login window as the main window, the connection from
// the command line and a refused connection; the shared datasets of the data module.
#include "app/excelhelper.h"
#include "app/periodreports.h"
#include "app/timesheetdata.h"
#include "app_fixture.h"
#include "platform/gui/dialogs.h"

namespace sdelka::test {
namespace {

class StartupTest : public AppSuite<true> {};

TEST_F(StartupTest, LoginWindowBecomesTheMainWindow) {
    SetClock([] { return EncodeDate(2031, 2, 10) + 0.5; });
    Start();
    ASSERT_NE(DataModule6, nullptr);
    ASSERT_NE(Form23, nullptr);
    EXPECT_TRUE(DataModule6->ADO_DB->Connected());
    EXPECT_EQ(Application->MainForm(), Form23);
    EXPECT_FALSE(Form1->Visible());
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(Application->Terminated());
    // Every window exists, with its caption.
    EXPECT_EQ(Form1->Caption(), QStringLiteral("Табель"));
    EXPECT_EQ(Form23->Caption(), QStringLiteral("Авторизация"));
    EXPECT_EQ(Form18->Caption(), QStringLiteral("Отчеты (8)"));
    EXPECT_EQ(Form27->Caption(), QStringLiteral("Табель сделка (27)"));
    EXPECT_EQ(Form31->Caption(), QStringLiteral("Табель по номенклатурным группам (31)"));
    EXPECT_EQ(Form132->Caption(), QStringLiteral("Ввод данных (132)"));
    // the year list runs from 2007 to the year after the current one
    TStrings* years = Form19->ComboBox2->Items();
    ASSERT_EQ(years->Count(), 2032 - 2007 + 1);
    EXPECT_EQ(years->Strings(0), QStringLiteral("2007"));
    EXPECT_EQ(years->Strings(years->Count() - 1), QStringLiteral("2032"));
    EXPECT_TRUE(Form1->Timer1->Enabled());
    EXPECT_EQ(Form1->Timer1->Interval(), 30000u);
    EXPECT_FALSE(Form23->Timer1->Enabled());
}

TEST_F(StartupTest, UnreachableServerEndsWithoutLogin) {
    SetCommandLineArguments({QStringLiteral("sdelka"), QStringLiteral("sdelka"), QStringLiteral("/nonexistent/socket")});
    Start();
    EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка!|Подключение к БД отсутсвует!!!")});
    EXPECT_EQ(Responder.LastCall().DlgType, mtError);
    EXPECT_EQ(Form23, nullptr);
    EXPECT_TRUE(Application->Terminated());
    Application->Run();  // returns at once: nothing is shown
    EXPECT_EQ(Responder.CallCount(), 1);
}

// At the end the program lets go of the spreadsheet applications kept from one export to the
// next: a run that follows starts with none.
TEST_F(StartupTest, TheEndLetsGoOfTheSpreadsheetApplication) {
    Start();
    ASSERT_EQ(ExcelOpen(String()), 1);
    const TExcelApplicationRef running = ExcelApp;
    SheetExcelApp = ExcelApp;
    FreeApplicationForms();
    EXPECT_FALSE(ExcelApp);
    EXPECT_FALSE(SheetExcelApp);
    running->Quit();  // the user closes it
}

TEST_F(StartupTest, SharedListsOpen) {
    Start();
    // The lists of the data module run as given against the schema.
    for (TADOQuery* q : {DataModule6->Workers, DataModule6->Izdel, DataModule6->Oper, DataModule6->Vid_oper}) {
        q->Open();
        EXPECT_FALSE(q->IsEmpty()) << q->Name().toStdString();
        q->Close();
    }
    // An operation without a norm is listed too, with no norms and no price; norma counts the norm
    // rows, cena is the lowest price.
    Db().Exec("insert into accounts_dep.oper(vid, naimen, i_id, cena_new) "
              "select vid, naimen, i_id, 0 from accounts_dep.oper limit 1");
    const std::string without = Db().Value("select max(id) from accounts_dep.oper");
    DataModule6->Oper->Open();
    EXPECT_TRUE(DataModule6->Oper->Locate(QStringLiteral("id"), Variant(std::stoi(without)), {}));
    EXPECT_EQ(DataModule6->Oper->FieldByName(QStringLiteral("norma"))->AsInteger(), 0);
    EXPECT_TRUE(DataModule6->Oper->FieldByName(QStringLiteral("cena"))->IsNull());
    DataModule6->Oper->Close();

    const std::string day = Db().Value("select max(data) from accounts_dep.smena where smena = 1");
    ASSERT_FALSE(day.empty());
    TDateTime when = 0;
    ASSERT_TRUE(TryPgUserTextToDateTime(QString::fromStdString(day), when));
    TADOQuery* h = DataModule6->H_Dizuv_1;
    Word y, m, d;
    DecodeDate(when, y, m, d);
    h->Parameters()->ParamByName(QStringLiteral("mnth"))->SetValue(int(m));
    h->Parameters()->ParamByName(QStringLiteral("yea"))->SetValue(int(y));
    h->Parameters()->ParamByName(QStringLiteral("date1"))->SetValue(VarFromDateTime(EncodeDate(y, m, 1)));
    h->Parameters()->ParamByName(QStringLiteral("date2"))->SetValue(VarFromDateTime(IncMonth(EncodeDate(y, m, 1), 1)));
    h->Open();
    EXPECT_NE(h->FindField(QStringLiteral("summ")), nullptr);
    EXPECT_NE(h->FindField(QStringLiteral("average_price")), nullptr);
    EXPECT_NE(h->FindField(QStringLiteral("d31")), nullptr);
    h->Close();
}

// The day lists take a record's worker as the person of that id or of that personnel code: a
// worker matched by two persons is listed once for each, a person whose code is his own id once;
// a record without an acceptance flag is not listed. Each shift's list holds only its shift.
TEST_F(StartupTest, DayListsRowsPerPersonMatch) {
    Start();
    // persons: 900001 (code 900001), 900002 whose code names 900001, 900003 (code 900003)
    Db().Exec("insert into cmn_contractor.person(id, s_caption, s_code) values "
              "(900001, 'Первый по номеру', '900001'), (900002, 'Второй по коду', '900001'), "
              "(900003, 'Третий', '900003')");
    // records of one day, each with an existing product and operation
    const char* const day = "2031-03-05";
    auto add = [&](int Worker, int Shift, const char* Ok) {
        Db().Exec(std::string("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, \"time\", vvod, ok, prize) "
                              "select ") + std::to_string(Worker) + ", i_id, o_id, 1, 1, 0, '" + day + "', " +
                  std::to_string(Shift) + ", 0, 1, now(), " + Ok + ", 0 from accounts_dep.smena limit 1");
    };
    add(900001, 1, "'no'");
    add(900003, 1, "'ok'");
    add(900003, 1, "null");  // not listed
    add(900003, 2, "'да'");
    add(900001, 4, "''");
    struct Case {
        int Shift;
        const char* Names;  // the fio of the rows, in the list's order
    } const cases[] = {
        {1, "Второй по коду|Первый по номеру|Третий"},
        {2, "Третий"},
        {3, ""},
        {4, "Второй по коду|Первый по номеру"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shift);
        TADOQuery* q = DataModule6->ShiftQuery(c.Shift);
        q->Parameters()->ParamByName(QStringLiteral("data"))->SetValue(VarFromDateTime(EncodeDate(2031, 3, 5)));
        q->Parameters()->ParamByName(QStringLiteral("ok"))->SetValue(QStringLiteral("ta"));
        q->Open();
        QStringList names;
        for (q->First(); !q->Eof(); q->Next()) names << q->FieldByName(QStringLiteral("fio"))->AsString();
        q->Close();
        EXPECT_EQ(names.join(u'|'), QString::fromUtf8(c.Names));
    }
}

// A personnel code of another system that is no number (letters, empty, more digits than a key
// holds) names no worker: every list that takes workers by their code still reads, with the rows
// of the workers whose codes are numbers. One such person failed each of these statements whole.
TEST_F(StartupTest, APersonnelCodeThatIsNoNumberNamesNoWorkerAndFailsNoList) {
    Start();
    Db().Exec("insert into cmn_contractor.person(id, s_caption, s_code) values (900011, 'Подрядчик', 'ГПХ-12'), "
              "(900012, 'Без кода', ''), (900013, 'Длинный код', '1234567890123456789012'), "
              "(900014, 'По коду', ' 900014 ');"
              "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, \"time\", vvod, ok, prize) "
              "select 900014, i_id, o_id, 2, 5, 0, '2032-07-05', 1, 0, 8, now(), 'no', 0 from accounts_dep.smena limit 1;"
              "insert into accounts_dep.h_dizuv(w_id, smena, month, year, d5) values (900014, 1, 7, 2032, 8)");
    const TDateTime day = EncodeDate(2032, 7, 5), month = EncodeDate(2032, 7, 1), next = EncodeDate(2032, 8, 1);
    struct Case {
        const char* Name;
        String Sql;
        TSqlParams Params;
    } const cases[] = {
        {"day list", ShiftListSql(1), {{QStringLiteral("data"), VarFromDateTime(day)}, {QStringLiteral("ok"), QStringLiteral("ta")}}},
        {"per-shift timesheet", ShiftTimesheetSql(1),
         {{QStringLiteral("mnth"), 7}, {QStringLiteral("yea"), 2032}, {QStringLiteral("date1"), VarFromDateTime(month)},
          {QStringLiteral("date2"), VarFromDateTime(next)}}},
        {"all-shift hours", AllShiftHoursSql(), {{QStringLiteral("mnth"), 7}, {QStringLiteral("yea"), 2032}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwned<TADOQuery> q(NewWindowQuery(nullptr, "q", c.Sql));
        BindParams(q->Parameters(), c.Params);
        ASSERT_NO_THROW(q->Open());
        QStringList names;
        for (q->First(); !q->Eof(); q->Next()) names << q->FieldByName(QStringLiteral("fio"))->AsString();
        EXPECT_TRUE(names.contains(QStringLiteral("По коду"))) << names.join(u'|').toStdString();
        EXPECT_FALSE(names.contains(QStringLiteral("Подрядчик")) || names.contains(QStringLiteral("Без кода")) ||
                     names.contains(QStringLiteral("Длинный код")));
    }
    // the period reports by workers take them the same way
    for (const String& sql : {WorkersReportSql(), DetailedWorkersReportSql()}) {
        TOwned<TADOQuery> q(NewWindowQuery(nullptr, "q", sql));
        for (int i = 0; i < q->Parameters()->Count(); ++i) {
            TParameter* p = q->Parameters()->Items(i);  // data1, data3 ... the start; data2, data4 ... the end
            p->SetValue(VarFromDateTime(p->Name().mid(4).toInt() % 2 == 1 ? month : next));
        }
        EXPECT_NO_THROW(q->Open()) << sql.left(40).toStdString();
    }
}

TEST_F(StartupTest, CheckCountShowsTheMessageOnce) {
    Start();
    const String sql = QStringLiteral("select count(*)::integer as cnt from accounts_dep.smena where smena = :s");
    EXPECT_EQ(DataModule6->CheckCount(sql, QStringLiteral("Позиция с такими параметрами уже заведена!"),
                                      {{QStringLiteral("s"), 77}}),
              0);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(DataModule6->CheckCount(sql, QStringLiteral("Позиция с такими параметрами уже заведена!"),
                                      {{QStringLiteral("s"), 1}}),
              1);
    EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|Позиция с такими параметрами уже заведена!")});
    EXPECT_FALSE(DataModule6->Control->Active());
    // A value that looks like SQL stays a value.
    EXPECT_EQ(DataModule6->CheckCount(QStringLiteral("select count(*)::integer as cnt from accounts_dep.vid_oper "
                                                     "where vid = :v"),
                                      QString(), {{QStringLiteral("v"), QStringLiteral("x' or '1'='1")}}),
              0);
}

}  // namespace
}  // namespace sdelka::test

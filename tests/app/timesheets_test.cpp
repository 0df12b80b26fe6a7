// The monthly and per-shift timesheet windows against the demo database: what each mode shows
// for a month, compared with the same month summed by hand from the daily records; the rebuild
// from the window; the sheets written to a spreadsheet, read back with openpyxl; a grab of the
// window.
#include "app/longwork.h"
#include "app/timesheetdata.h"
#include "app/timesheetexcel.h"
#include "app_fixture.h"
#include "grid/memtable/memtablevz.h"
#include "workbook.h"
#include "platform/dbctrls/dbgrids.h"
#include "platform/gui/comctrls.h"
#include "platform/gui/dialogs.h"
#include "support/testutil.h"
#include "support/tools.h"
#include "support/windowcheck.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace sdelka::test {
namespace {

// "fio|label|d1,...,d31|hours|sum|rate" of the dataset's rows; a field the dataset lacks reads as
// "-", a null as "", a sum and a rate with two decimals.
std::vector<std::string> DataRows(TDataSet* Data) {
    auto text = [Data](const char* Name) -> std::string {
        TField* f = Data->FindField(QString::fromLatin1(Name));
        return f ? f->AsString().toStdString() : "-";
    };
    auto money = [Data](const char* Name) -> std::string {
        TField* f = Data->FindField(QString::fromLatin1(Name));
        if (!f) return "-";
        return f->IsNull() ? "" : QString::number(f->AsFloat(), 'f', 2).toStdString();
    };
    std::vector<std::string> rows;
    for (Data->First(); !Data->Eof(); Data->Next()) {
        std::string days;
        for (int d = 1; d <= 31; ++d) days += (d > 1 ? "," : "") + text(("d" + std::to_string(d)).c_str());
        rows.push_back(text("fio") + "|" + text("s_night") + "|" + days + "|" + text("i_time") + "|" + money("f_price") +
                       "|" + money("average_price"));
    }
    return rows;
}

// The hand-written month: per worker (and label) the hours per day, the hours, the sum (each
// source's sum rounded to kopecks) and the rate, from rows (w, label, day, h, m, kind) of the
// month.
std::string HandWritten(const std::string& Source, bool Rate) {
    return "with src as (" + Source + "),"
           " k as (select w, label, sum(h) t, sum(m) raw, "
           "coalesce(round((sum(m) filter (where kind='s'))::numeric, 2), 0) + "
           "coalesce(round((sum(m) filter (where kind='f'))::numeric, 2), 0) fp from src group by w, label) "
           "select string_agg(line, E'\\n') from (select p.s_caption || '|' || k.label || '|' || "
           "(select string_agg(coalesce((select sum(h) from src where src.w=k.w and src.label=k.label and src.dd=g)::text, ''), ',' order by g) "
           "from generate_series(1,31) g) || '|' || k.t || '|' || k.fp::numeric(10,2)::text || '|' || " +
           std::string(Rate ? "(case when coalesce(k.t,0)=0 then 0 else (k.raw/k.t)::numeric(10,2) end)::numeric(10,2)::text"
                            : "'-'") +
           " line from k join cmn_contractor.person p on p.id=k.w) z";
}

std::string Month(TDateTime First, TDateTime Next, const std::string& Column) {
    const auto iso = [](TDateTime D) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), D).toStdString(); };
    return Column + ">='" + iso(First) + "' and " + Column + "<'" + iso(Next) + "'";
}

std::string ExpectedRows(int Mode, TDateTime First, TDateTime Next) {
    const std::string smena = "select s.w_id w, %L label, extract(day from s.data)::int dd, s.time h, "
                              "(s.kol_vo-s.brak)*s.cena m, 's' kind from accounts_dep.smena s where " +
                              Month(First, Next, "s.data");
    auto fatigue = [&](const std::string& Kind, const std::string& Label) {
        return "select f.id_p::int w, " + Label + " label, extract(day from f.d_date)::int dd, f.cnt h, "
               "f.cnt*f.price m, 'f' kind from accounts_dep.fatigue f where " + Month(First, Next, "f.d_date") + Kind;
    };
    auto label = [](std::string S, const std::string& L) { return S.replace(S.find("%L"), 2, L); };
    switch (Mode) {
    case tmPieceWork: return HandWritten(label(smena, "'-'"), true);
    case tmAuxiliary:
    case tmAverageRate: {
        const std::string kind = Mode == tmAuxiliary ? "7777" : "7778";
        return HandWritten(fatigue(" and f.id_o=" + kind, "case when f.i_night=0 then 'дн.' else 'ноч.' end"), true);
    }
    default: return HandWritten(label(smena, "'-'") + " union all " + fatigue("", "'-'"), false);
    }
}

class TimesheetWindowTest : public AppSuite<true> {
protected:
    // The first days of the current month of the database and of the month before.
    TDateTime CurrentMonth() {
        const int y = std::stoi(Db().Value("select extract(year from current_date)"));
        const int m = std::stoi(Db().Value("select extract(month from current_date)"));
        return MonthStart(m, y);
    }
    TDateTime PreviousMonth() {
        const TDateTime c = CurrentMonth();
        return MonthStart(MonthOf(c - 1), YearOf(c - 1));
    }
    void SetToday(TDateTime Day) {
        SetClock([Day] { return Day + 0.5; });
    }
    std::string Python() const { return PythonProgram(); }
};

TEST_F(TimesheetWindowTest, EveryModeShowsTheMonthOfTheRecords) {
    Start();
    SignIn(AdminWord2, [&] {
        struct {
            void (TForm1::*Click)(TObject*);
            int Mode;
            const char* Caption;
            int NameWidth;
            bool Night, Rate;
        } const modes[] = {{&TForm1::N9Click, tmPieceWork, "Табель сделка (27)", 238, false, true},
                           {&TForm1::N20Click, tmAuxiliary, "Табель хоз. работы (27)", 208, true, true},
                           {&TForm1::N18Click, tmAverageRate, "Табель ср. сдельная (27)", 208, true, true},
                           {&TForm1::N17Click, tmTotal, "Общий табель (27)", 304, false, false}};
        for (const TDateTime first : {PreviousMonth(), CurrentMonth()}) {
            const TDateTime next = NextMonthStart(MonthOf(first), YearOf(first));
            const int days = static_cast<int>(next - first);
            SetToday(next - 1);
            for (const auto& m : modes) {
                SCOPED_TRACE(std::string(m.Caption) + " " + FormatDateTime(QStringLiteral("mm.yyyy"), first).toStdString());
                bool shown = false;
                Responder.AnswerModal([&](TCustomForm* F) {
                    shown = true;
                    ASSERT_EQ(F, Form27);
                    EXPECT_EQ(Form27->Tag(), m.Mode);
                    EXPECT_EQ(Form27->Caption(), QString::fromUtf8(m.Caption));
                    EXPECT_EQ(Form27->ComboBox1->ItemIndex(), MonthOf(first) - 1);
                    EXPECT_EQ(Form27->ShownYear(), YearOf(first));
                    Form27->FormActivate(Form27);
                    EXPECT_EQ(Form27->DataSource1->DataSet(), Form27->ModeQuery);
                    const std::vector<std::string> rows = DataRows(Form27->ModeQuery);
                    EXPECT_FALSE(rows.empty());
                    EXPECT_EQ(Sorted(rows), Sorted(TextLines(Db().Value(ExpectedRows(m.Mode, first, next)))));
                    // the columns of the mode and the month
                    TDBGridColumns* c = Form27->DBGrid->Columns();
                    EXPECT_EQ(c->Items(0)->Width(), m.NameWidth + 20 * (31 - days));
                    EXPECT_EQ(c->Items(1)->Visible(), m.Night);
                    EXPECT_EQ(c->Items(35)->Visible(), m.Rate);
                    for (int d = 1; d <= 31; ++d) {
                        TColumn* day = c->Items(d + 1);
                        EXPECT_EQ(day->Visible(), d <= days) << d;
                        if (d <= days) {
                            EXPECT_EQ(day->Title()->Font()->Color(),
                                      IsWeekendDayOfMonth(MonthOf(first), YearOf(first), d) ? clRed : clWindowText);
                        }
                    }
                });
                (Form1->*m.Click)(nullptr);
                EXPECT_TRUE(shown);
                // back for the next mode
                EXPECT_FALSE(Form27->ModeQuery->Active());
                EXPECT_FALSE(Form27->q_year->Active());
                EXPECT_EQ(Form27->DBGrid->Columns()->Items(0)->Width(), 208);
                EXPECT_TRUE(Form27->DBGrid->Columns()->Items(1)->Visible());
                EXPECT_TRUE(Form27->DBGrid->Columns()->Items(35)->Visible());
            }
        }
    });
}

TEST_F(TimesheetWindowTest, GroupTimesheetAndWageSummaryOpenOnTodaysMonth) {
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = CurrentMonth();
        SetToday(first + 1);
        struct {
            void (TForm1::*Click)(TObject*);
            TNomGroupForm* Form;
            int Tag;
        } const items[] = {{&TForm1::N22Click, Form31, 7777}, {&TForm1::N19Click, Form31, 7778}, {&TForm1::N23Click, Form30, -1}};
        for (const auto& i : items) {
            SCOPED_TRACE(i.Tag);
            Responder.AnswerModal([&](TCustomForm* F) {
                ASSERT_EQ(F, i.Form);
                if (F == Form31) {
                    EXPECT_EQ(Form31->Tag(), i.Tag);
                    EXPECT_EQ(Form31->ShownQuery, i.Tag == 7777 ? Form31->H_Dizuv_7777 : Form31->H_Dizuv_7778);
                }
                EXPECT_EQ(i.Form->ComboBox1->ItemIndex(), MonthOf(first) - 1);
                EXPECT_EQ(i.Form->cb_year->Text(), QString::number(YearOf(first)));
                // the month is read: its rows are in the grid's table
                EXPECT_TRUE(i.Form->MonthQuery()->Active());
                EXPECT_TRUE(i.Form->MonthTable()->Active());
                EXPECT_EQ(i.Form->MonthTable()->RecordCount(), i.Form->MonthQuery()->RecordCount());
                TButton* exit = i.Form->Button1;
                EXPECT_EQ(exit->Caption(), QStringLiteral("Выход"));
                EXPECT_TRUE(exit->Cancel());
                F->Handle()->grab().save(QString::fromStdString(::testing::TempDir()) + QStringLiteral("sdelka_%1.png").arg(F->Name()));
                ClickWindow(exit->Handle());
                EXPECT_EQ(F->ModalResult(), mrCancel);
            });
            (Form1->*i.Click)(nullptr);
            EXPECT_FALSE(i.Form->q_year->Active());
            EXPECT_FALSE(i.Form->MonthQuery()->Active());
            EXPECT_FALSE(i.Form->MonthTable()->Active());
        }
    });
}

TEST_F(TimesheetWindowTest, SumsLineAndShortMonths) {
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth();
        const TDateTime next = NextMonthStart(MonthOf(first), YearOf(first));
        SetToday(first);
        Responder.AnswerModal([&](TCustomForm*) {
            const std::string period = Month(first, next, "s.data");
            const std::string fperiod = Month(first, next, "f.d_date");
            const std::string piece = Db().Value(
                "select sum((s.kol_vo-s.brak)*s.cena)::numeric(20,2) from accounts_dep.smena s where s.cena>0 and s.kol_vo>0 and " + period);
            const std::string aux = Db().Value("select sum(f.cnt*f.price)::numeric(20,2) from accounts_dep.fatigue f where "
                                               "f.cnt>0 and f.price>0 and f.id_o=7777 and " + fperiod);
            auto shown = [](TADOQuery* Q) {
                return QString::number(Q->FieldByName(QStringLiteral("price"))->AsFloat(), 'f', 2).toStdString();
            };
            EXPECT_EQ(shown(Form27->price), piece);
            EXPECT_EQ(shown(Form27->price7), aux);
            EXPECT_EQ(Form27->DBText3->Caption(), Form27->price->FieldByName(QStringLiteral("price"))->DisplayText());
            // "Итого:" with no auxiliary hours at all still shows the production records
            // (the prices come back afterwards: the later tests of the suite read the same month)
            Db().Exec("create table fatigue_prices as select id, price from accounts_dep.fatigue where " + Month(first, next, "d_date"));
            Db().Exec("update accounts_dep.fatigue set price=0 where " + Month(first, next, "d_date"));
            Form27->ComboBox1Change(Form27->ComboBox1);
            EXPECT_EQ(shown(Form27->all_price), piece);
            EXPECT_TRUE(Form27->price7->FieldByName(QStringLiteral("price"))->IsNull());
            Db().Exec("update accounts_dep.fatigue f set price=k.price from fatigue_prices k where k.id=f.id; drop table fatigue_prices");

            // choosing a year refreshes on close-up, also the year already shown
            Form27->ModeQuery->Close();
            Form27->cb_year->SelectItem(0);
            Form27->cb_year->CloseUp(true);
            EXPECT_TRUE(Form27->ModeQuery->Active());

            // February of a leap year: 29 day columns, the name column 40 wider; back and forth
            // between short and long months it does not grow further
            Form27->cb_year->SetKeyValue(2024);
            Form27->ComboBox1->SetItemIndex(1);
            Form27->ComboBox1Change(Form27->ComboBox1);
            EXPECT_EQ(Form27->DBGrid->Columns()->Items(0)->Width(), 238 + 40);
            EXPECT_FALSE(Form27->DBGrid->Columns()->Items(31)->Visible());
            EXPECT_TRUE(Form27->DBGrid->Columns()->Items(30)->Visible());
            Form27->ComboBox1->SetItemIndex(3);  // April: 30 days
            Form27->ComboBox1Change(Form27->ComboBox1);
            Form27->ComboBox1->SetItemIndex(1);
            Form27->ComboBox1Change(Form27->ComboBox1);
            EXPECT_EQ(Form27->DBGrid->Columns()->Items(0)->Width(), 238 + 40);
            // a month starting on a Saturday (June 2024): days 1, 2, 8, 9 red
            Form27->ComboBox1->SetItemIndex(5);
            Form27->ComboBox1Change(Form27->ComboBox1);
            for (int d : {1, 2, 8, 9, 30}) EXPECT_EQ(Form27->DBGrid->Columns()->Items(d + 1)->Font()->Color(), clRed) << d;
            for (int d : {3, 7, 10, 28}) EXPECT_EQ(Form27->DBGrid->Columns()->Items(d + 1)->Font()->Color(), clWindowText) << d;
            // December reaches into January of the next year
            Form27->ComboBox1->SetItemIndex(11);
            Form27->ComboBox1Change(Form27->ComboBox1);
            EXPECT_EQ(Form27->all_price->Parameters()->ParamByName(QStringLiteral("d_date1"))->Value().AsDateTime(),
                      EncodeDate(2025, 1, 1));
            EXPECT_EQ(Form27->all_price->Parameters()->ParamByName(QStringLiteral("d_date2"))->Value().AsDateTime(),
                      EncodeDate(2024, 12, 1));
        });
        Form1->N9Click(nullptr);
    });
}

TEST_F(TimesheetWindowTest, ShiftTimesheetShowsEachShiftOfTheRecords) {
    Start();
    SignIn(AdminWord2, [&] {
        for (const TDateTime first : {PreviousMonth(), CurrentMonth()}) {
            const TDateTime next = NextMonthStart(MonthOf(first), YearOf(first));
            Form1->DateT->SetDate(first + 3);
            Responder.AnswerModal([&](TCustomForm* F) {
                ASSERT_EQ(F, Form19);
                EXPECT_EQ(Form19->ShownYear(), YearOf(first));
                EXPECT_EQ(Form19->ShownMonth(), MonthOf(first));
                for (int s = 1; s <= 3; ++s) {
                    SCOPED_TRACE(s);
                    TDataSet* q = Form19->ShiftGrid(s)->DataSource()->DataSet();
                    std::vector<std::string> rows;
                    for (q->First(); !q->Eof(); q->Next()) {
                        std::string line = q->FieldByName(QStringLiteral("fio"))->AsString().toStdString() + "|";
                        for (int d = 1; d <= 31; ++d)
                            line += (d > 1 ? "," : "") + q->FieldByName(QStringLiteral("d%1").arg(d))->AsString().toStdString();
                        rows.push_back(line + "|" + q->FieldByName(QStringLiteral("summ"))->AsString().toStdString());
                    }
                    const std::string src = "select s.w_id w, extract(day from s.data)::int dd, s.time h from "
                                            "accounts_dep.smena s where s.smena=" + std::to_string(s) + " and " +
                                            Month(first, next, "s.data");
                    const std::string expected = Db().Value(
                        "with src as (" + src + ") select string_agg(p.s_caption || '|' || "
                        "(select string_agg(coalesce((select sum(h) from src where src.w=k.w and src.dd=g)::text, ''), ',' order by g) "
                        "from generate_series(1,31) g) || '|' || (select sum(h) from src where src.w=k.w), E'\\n') "
                        "from (select distinct w from src) k join cmn_contractor.person p on p.id=k.w");
                    EXPECT_FALSE(rows.empty());
                    EXPECT_EQ(Sorted(rows), Sorted(TextLines(expected)));
                }
            });
            Form1->N13Click(nullptr);
            EXPECT_FALSE(DataModule6->H_Dizuv_1->Active());
        }
    });
}

// Counts the long work's small windows shown while it lives.
class TWorkWindowsShown : public QObject {
public:
    TWorkWindowsShown() { QCoreApplication::instance()->installEventFilter(this); }
    ~TWorkWindowsShown() override { QCoreApplication::instance()->removeEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject* Receiver, QEvent* Event) override {
        if (Event->type() == QEvent::Show)
            if (auto* w = qobject_cast<QWidget*>(Receiver); w && w->isWindow() && w->windowTitle() == u"Подождите") ++Count;
        return false;
    }
};

// A month chosen, "Обновить", or the reading after "Перестроить", reads the three shifts' lists in
// turn under one small window: the window and the list reader hand over to each other once, not
// once a shift, which on a loaded machine waits for a processor every time.
TEST_F(TimesheetWindowTest, TheShiftsOfAMonthAreReadUnderOneWorkWindow) {
    Start();
    SignIn(AdminWord2, [&] {
        Form1->DateT->SetDate(CurrentMonth() + 3);
        Responder.AnswerModal([&](TCustomForm* F) {
            ASSERT_EQ(F, Form19);
            const int month = Form19->ShownMonth();
            Form19->ComboBox1->SetItemIndex(month == 1 ? 1 : month - 2);
            {
                TWorkWindowsShown shown;
                Form19->ComboBox1Change(Form19->ComboBox1);
                EXPECT_EQ(shown.Count, 1);
            }
            {
                TWorkWindowsShown shown;
                Click(Form19->Button5);
                EXPECT_EQ(shown.Count, 1);
            }
            {
                // "Перестроить": the rebuild's small window, then one for the three lists read again
                TWorkWindowsShown shown;
                Click(Form19->Button1);
                EXPECT_EQ(shown.Count, 2);
            }
            const int m = Form19->ShownMonth();
            for (TADOQuery* q : {DataModule6->H_Dizuv_1, DataModule6->H_Dizuv_2, DataModule6->H_Dizuv_3}) {
                EXPECT_TRUE(q->Active()) << q->Name().toStdString();
                EXPECT_EQ(q->Parameters()->ParamByName(QStringLiteral("mnth"))->Value().AsInteger(), m) << q->Name().toStdString();
            }
            // the grids have their lists again, the day columns set for the month
            for (int s = 1; s <= 3; ++s) {
                EXPECT_EQ(Form19->ShiftGrid(s)->DataSource()->DataSet(), s == 1 ? DataModule6->H_Dizuv_1 : s == 2 ? DataModule6->H_Dizuv_2 : DataModule6->H_Dizuv_3);
                const int days = DaysOfMonth(m, Form19->ShownYear());
                EXPECT_EQ(Form19->ShiftGrid(s)->Columns()->Items(31)->ReadOnly(), days < 31) << s;
            }
        });
        Form1->N13Click(nullptr);
    });
}

TEST_F(TimesheetWindowTest, RebuildFromTheWindows) {
    // Another session holds the workers' list while the window reads its lists again after a
    // rebuild: they are read as long work, off the UI thread, while the window's event loop runs
    // (its timer is what lets the session go; the server ends the session after five seconds
    // otherwise).
    auto expectReadAgainWithTheLoopRunning = [&](auto* Rebuild, const char* ListStart) {
        PgConnection holder(Db().ConnInfo());
        holder.Exec("set idle_in_transaction_session_timeout = '5s'");
        holder.Exec("begin; lock table cmn_contractor.person in access exclusive mode");
        bool letGoFromTheLoop = false, asLongWork = false;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (letGoFromTheLoop) return;
            if (Db().Value(std::string("select count(*) from pg_stat_activity where datname = current_database() and "
                                       "wait_event_type='Lock' and query like '") +
                           ListStart + "%'") != "0") {
                asLongWork = LongWorkRunning();
                holder.Exec("commit");
                letGoFromTheLoop = true;
            }
        });
        watch.start();
        Click(Rebuild);
        watch.stop();
        EXPECT_TRUE(letGoFromTheLoop);
        EXPECT_TRUE(asLongWork);
        EXPECT_TRUE(Messages().empty());
    };
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth();
        const std::string month = "month=" + std::to_string(MonthOf(first)) + " and year=" + std::to_string(YearOf(first));
        const std::string rows = "select string_agg(concat_ws('|', w_id, smena, i_type, i_night, id_nom, d1, d2, d3, d4, "
                                 "d5, d6, d7, d8, d9, d10, d11, d12, d13, d14, d15, d16, d17, d18, d19, d20, d21, d22, d23, "
                                 "d24, d25, d26, d27, d28, d29, d30, d31), ';' order by w_id, smena, i_type, i_night, id_nom) "
                                 "from accounts_dep.h_dizuv where " + month;
        const std::string before = Db().Value(rows);
        SetToday(first);
        Responder.AnswerModal([&](TCustomForm*) {
            // the auxiliary rows drifted: a lost row and a wrong cell
            Db().Exec("delete from accounts_dep.h_dizuv where smena=0 and w_id=12 and " + month);
            Db().Exec("update accounts_dep.h_dizuv set d1=99 where smena=0 and " + month);
            Click(Form27->Button3);
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(Db().Value(rows), before);
            EXPECT_TRUE(Form27->ModeQuery->Active());
            EXPECT_FALSE(Form27->PB->Visible());
            EXPECT_TRUE(Form27->Button3->Enabled());
            EXPECT_EQ(Form27->PB->Max(), DaysOfMonth(MonthOf(first), YearOf(first)));
            expectReadAgainWithTheLoopRunning(Form27->Button3, "select p.s_caption fio");
            EXPECT_TRUE(Form27->ModeQuery->Active());
            EXPECT_EQ(Db().Value(rows), before);

            // a server error half-way, on one of the month's last days: the server's message, the
            // month as it was, the window usable
            const int last = DaysOfMonth(MonthOf(first), YearOf(first));
            Db().Exec("update accounts_dep.h_dizuv set d" + std::to_string(last - 6) + "=77 where smena=0 and d" +
                      std::to_string(last - 6) + " is not null and " + month);
            const std::string drifted = Db().Value(rows);
            Db().Exec("create function fail_late() returns trigger language plpgsql as $$ begin "
                      "if coalesce(new.d" + std::to_string(last - 2) + ", new.d" + std::to_string(last - 1) + ", new.d" +
                      std::to_string(last) + ") is not null then raise exception 'диск заполнен'; end if; "
                      "return new; end $$; "
                      "create trigger fail_late before insert or update on accounts_dep.h_dizuv for each row execute "
                      "function fail_late()");
            Click(Form27->Button3);
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_TRUE(Messages()[0].contains(QStringLiteral("диск заполнен"))) << Messages()[0].toStdString();
            EXPECT_EQ(Db().Value(rows), drifted);
            EXPECT_FALSE(DataModule6->ADO_DB->InTransaction());
            EXPECT_TRUE(Form27->ModeQuery->Active());
            EXPECT_FALSE(Form27->PB->Visible());
            EXPECT_TRUE(Form27->Button3->Enabled() && Form27->Button2->Enabled() && Form27->ComboBox1->Enabled());
            Db().Exec("drop trigger fail_late on accounts_dep.h_dizuv; drop function fail_late()");
            Click(Form27->Button3);
            EXPECT_EQ(Db().Value(rows), before);

            // a year without timesheet rows yet is rebuilt from its auxiliary hours, and joins the
            // year list; with no year at all nothing runs
            const std::string m = std::to_string(MonthOf(first));
            struct TOldYear {
                ~TOldYear() { Db().Exec("delete from accounts_dep.fatigue where d_date < '2012-01-01'; delete from accounts_dep.h_dizuv where year=2011"); }
            } oldYear;
            Db().Exec("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, cnt, price, i_night) select id_nom, 7777, 12, '2011-" +
                      m + "-05', 3, 10, 0 from accounts_dep.fatigue where id_nom is not null limit 1");
            Responder.Clear();
            Form27->cb_year->SetKeyValue(2011);
            Click(Form27->Button3);
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(Db().Value("select string_agg(concat_ws('|', w_id, i_type, d5), ';') from accounts_dep.h_dizuv where year=2011"),
                      "12|7777|3");
            EXPECT_EQ(Form27->cb_year->Text().toStdString(), "2011");
            EXPECT_EQ(Form27->ModeQuery->RecordCount(), 1);
            Form27->cb_year->SetKeyValue(Variant::Null());
            Click(Form27->Button3);
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|Нет табеля за выбранный год: выберите год из списка.")});
        });
        Form1->N20Click(nullptr);

        // the shift rows from the per-shift window
        Responder.Clear();
        Form1->DateT->SetDate(first);
        Responder.AnswerModal([&](TCustomForm*) {
            Db().Exec("delete from accounts_dep.h_dizuv where smena>0 and w_id in (1, 2) and " + month);
            Db().Exec("update accounts_dep.h_dizuv set d3=1 where smena=2 and " + month);
            Click(Form19->Button1);
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(Db().Value(rows), before);
            EXPECT_TRUE(DataModule6->H_Dizuv_1->Active() && DataModule6->H_Dizuv_3->Active());
            EXPECT_FALSE(Form19->PB->Visible());
            expectReadAgainWithTheLoopRunning(Form19->Button1, "select person.s_caption fio");
            EXPECT_TRUE(DataModule6->H_Dizuv_1->Active() && DataModule6->H_Dizuv_3->Active());
            EXPECT_EQ(Db().Value(rows), before);
        });
        Form1->N13Click(nullptr);
    });
}

TEST_F(TimesheetWindowTest, ShiftCellsStandOut) {
    Start();
    SignIn(AdminWord2, [&] {
        // a long day and a full day of worker 5 (shift 3) on two weekdays of March 2024
        Db().Exec("insert into accounts_dep.smena(w_id, smena, data, time, kol_vo, brak, cena, o_id) values "
                  "(5, 3, '2024-03-05', 10, 1, 0, 1, 1), (5, 3, '2024-03-06', 8, 1, 0, 1, 1), "
                  "(6, 3, '2024-03-05', 2, 1, 0, 1, 1)");
        Form1->DateT->SetDate(EncodeDate(2024, 3, 5));
        Responder.AnswerModal([&](TCustomForm*) {
            Click(Form19->Button1);  // the month's rows from the records
            EXPECT_TRUE(Messages().empty());
            Form19->PageControl1->SetActivePage(Form19->TabSheet3);
            TDBGrid* grid = Form19->DBGrid3;
            TDataSet* q = grid->DataSource()->DataSet();
            int row = 0;
            for (q->First(); !q->Eof(); q->Next())
                if (q->FieldByName(QStringLiteral("d5"))->AsInteger() == 10) row = q->RecNo();
            ASSERT_GT(row, 1);  // not the selected first row
            q->First();
            // a 30-day month after March: day 31 stays, read-only and with a grey title
            Form19->Show();
            const QImage image = sdelka::test::GrabClient(grid);
            auto pixel = [&](int Day) {
                const TRect r = grid->CellRect(grid->IndicatorOffset() + Day, grid->TitleOffset() + row - 1);
                return image.pixel(r.Left + 2, r.Top + 2) & 0xFFFFFF;
            };
            EXPECT_EQ(pixel(5), 0xC0DCC0u);  // more than a full day: light green
            EXPECT_EQ(pixel(6), 0xFFFFFFu);  // a full day keeps the window's background, in bold
            EXPECT_EQ(pixel(4), 0xFFFFFFu);
            Form19->Hide();
            Form19->ComboBox1->SetItemIndex(3);
            Form19->ComboBox1Change(Form19->ComboBox1);
            TColumn* day31 = grid->Columns()->Items(31);
            EXPECT_TRUE(day31->Visible());
            EXPECT_TRUE(day31->ReadOnly());
            EXPECT_EQ(day31->Title()->Font()->Color(), clSilver);
            EXPECT_EQ(grid->Columns()->Items(6)->Title()->Font()->Color(), clRed);  // 6 April 2024, a Saturday
            EXPECT_FALSE(grid->Columns()->Items(30)->ReadOnly());
        });
        Form1->N13Click(nullptr);
    });
}

// A year chosen in the year box with the keys (its list not opened) is not read yet: "Перестроить"
// rebuilds the month the boxes name and then shows that month, not the other one read again.
TEST_F(TimesheetWindowTest, ARebuildShowsTheMonthItRebuilt) {
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth();
        const std::string month = std::to_string(MonthOf(first));
        const std::string group = Db().Value("select min(id_nom) from accounts_dep.fatigue where id_o=7777");
        const std::string worker = Db().Value("select min(w_id) from accounts_dep.h_dizuv where i_type=7777");
        // the same month of 2023: one worker's auxiliary hours on the 3rd, and a drifted timesheet row
        Db().Exec("insert into accounts_dep.fatigue (id_nom, id_o, id_p, d_date, cnt, price, i_night) values (" + group +
                  ", 7777, " + worker + ", make_date(2023, " + month + ", 3), 5, 10, 0)");
        Db().Exec("insert into accounts_dep.h_dizuv (w_id, month, year, i_type, i_night, id_nom, d1) values (" + worker + ", " +
                  month + ", 2023, 7777, 0, " + group + ", 9)");
        SetToday(first);
        Responder.AnswerModal([&](TCustomForm*) {
            TParameter* year = Form27->ModeQuery->Parameters()->ParamByName(QStringLiteral("i_year"));
            int older = -1;
            for (int i = 0; i < Form27->cb_year->Items()->Count(); ++i)
                if (Form27->cb_year->ItemKey(i).AsInteger() == 2023) older = i;
            ASSERT_GE(older, 0);
            Form27->cb_year->SelectItem(older);  // as a key press chooses it
            EXPECT_EQ(year->Value().AsInteger(), YearOf(first));
            Responder.Clear();
            Click(Form27->Button3);
            EXPECT_TRUE(Messages().empty());
            EXPECT_EQ(Db().Value("select string_agg(concat(d1, '|', d3), ';') from accounts_dep.h_dizuv where year=2023 and "
                                 "month=" + month + " and smena=0"),
                      "|5");
            // the window shows the month rebuilt, with its days
            EXPECT_EQ(year->Value().AsInteger(), 2023);
            TDataSet* q = Form27->ModeQuery;
            ASSERT_TRUE(q->Active());
            ASSERT_EQ(q->RecordCount(), 1);
            EXPECT_TRUE(q->FieldByName(QStringLiteral("d1"))->IsNull());
            EXPECT_EQ(q->FieldByName(QStringLiteral("d3"))->AsInteger(), 5);
            EXPECT_EQ(Form27->DBText2->Caption(), Form27->price7->FieldByName(QStringLiteral("price"))->DisplayText());
            EXPECT_EQ(Form27->price7->FieldByName(QStringLiteral("price"))->AsFloat(), 50.0);
        });
        Form1->N20Click(nullptr);
        // the suite's other tests know no 2023
        Db().Exec("delete from accounts_dep.h_dizuv where year=2023; delete from accounts_dep.fatigue where d_date < '2024-01-01'");
    });
}

// Drags the title of Column onto the title of Onto, as the user moves a column.
void DragTitle(TDBGrid* Grid, TColumn* Column, TColumn* Onto) {
    auto title = [Grid](TColumn* C) {
        const TRect r = Grid->CellRect(Grid->IndicatorOffset() + C->Index(), 0);
        return QPointF((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0);
    };
    const QPointF from = title(Column), to = title(Onto);
    SendMouse(Grid, QEvent::MouseButtonPress, from);
    SendHeldMove(Grid, to);
    SendMouse(Grid, QEvent::MouseButtonRelease, to);
}

TColumn* ColumnOf(TDBGrid* Grid, const String& Field) { return ColumnOfField(Grid->Columns(), Field); }
TColumn* DayColumn(TDBGrid* Grid, int Day) { return ColumnOf(Grid, QStringLiteral("d%1").arg(Day)); }

// A column the user dragged to another place keeps its meaning: the month's refresh hides and
// colours the day columns by their days, each mode hides its own columns, and the per-shift
// timesheet marks the day cells, not a total dragged among them.
TEST_F(TimesheetWindowTest, ColumnsDraggedElsewhereKeepTheirMeaning) {
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth();
        SetToday(first);
        // April 2024: 30 days, 1 April a Monday
        auto aprilWeekend = [](int Day) { return Day % 7 == 6 || Day % 7 == 0; };
        Responder.AnswerModal([&](TCustomForm*) {
            TDBGrid* grid = Form27->DBGrid;
            Form27->Show();
            DragTitle(grid, ColumnOf(grid, QStringLiteral("s_night")), ColumnOf(grid, QStringLiteral("f_price")));
            Form27->Hide();
            ASSERT_EQ(ColumnOf(grid, QStringLiteral("s_night"))->Index(), 33);
            Form27->cb_year->SetKeyValue(2024);
            Form27->ComboBox1->SetItemIndex(3);
            Form27->ComboBox1Change(Form27->ComboBox1);
            EXPECT_FALSE(DayColumn(grid, 31)->Visible());
            for (int d = 1; d <= 30; ++d) {
                EXPECT_TRUE(DayColumn(grid, d)->Visible()) << d;
                EXPECT_EQ(DayColumn(grid, d)->Title()->Font()->Color(), aprilWeekend(d) ? clRed : clWindowText) << d;
            }
            for (const char* total : {"s_night", "f_price", "i_time", "average_price"})
                EXPECT_TRUE(ColumnOf(grid, QString::fromLatin1(total))->Visible()) << total;
            EXPECT_EQ(ColumnOf(grid, QStringLiteral("fio"))->Width(), 208 + 20);
        });
        Form1->N20Click(nullptr);
        // the piece-work timesheet hides the day/night label wherever it stands, and no day
        Responder.AnswerModal([&](TCustomForm*) {
            TDBGrid* grid = Form27->DBGrid;
            EXPECT_FALSE(ColumnOf(grid, QStringLiteral("s_night"))->Visible());
            for (int d = 1; d <= DaysOfMonth(MonthOf(first), YearOf(first)); ++d) EXPECT_TRUE(DayColumn(grid, d)->Visible()) << d;
            EXPECT_TRUE(ColumnOf(grid, QStringLiteral("average_price"))->Visible());
        });
        Form1->N9Click(nullptr);
        EXPECT_TRUE(ColumnOf(Form27->DBGrid, QStringLiteral("s_night"))->Visible());
        EXPECT_EQ(ColumnOf(Form27->DBGrid, QStringLiteral("fio"))->Width(), 208);

        Form1->DateT->SetDate(first);
        Responder.AnswerModal([&](TCustomForm*) {
            TDBGrid* grid = Form19->DBGrid1;
            TColumn* total = ColumnOf(grid, QStringLiteral("summ"));
            Form19->Show();
            DragTitle(grid, total, DayColumn(grid, 1));
            ASSERT_EQ(total->Index(), 1);
            // a worker's line past the selected first one with more than a full day in the month:
            // his total keeps the totals' background, it is no day of more than 8 hours
            TDataSet* q = grid->DataSource()->DataSet();
            int row = 0;
            for (q->First(); !q->Eof() && row == 0; q->Next())
                if (q->RecNo() > 1 && q->FieldByName(QStringLiteral("summ"))->AsInteger() > 8) row = q->RecNo();
            ASSERT_GT(row, 1);
            q->First();
            const QImage image = sdelka::test::GrabClient(grid);
            const TRect r = grid->CellRect(grid->IndicatorOffset() + total->Index(), grid->TitleOffset() + row - 1);
            EXPECT_EQ(image.pixel(r.Left + 2, r.Top + 2) & 0xFFFFFF, 0xE1E4FFu);
            Form19->Hide();
            // April 2024: day 31 stays read-only with a grey title, day 30 does not
            Form19->ComboBox2->SetItemIndex(Form19->ComboBox2->Items()->IndexOf(QStringLiteral("2024")));
            Form19->ComboBox1->SetItemIndex(3);
            Form19->ComboBox1Change(Form19->ComboBox1);
            EXPECT_TRUE(DayColumn(grid, 31)->ReadOnly());
            EXPECT_EQ(DayColumn(grid, 31)->Title()->Font()->Color(), clSilver);
            EXPECT_FALSE(DayColumn(grid, 30)->ReadOnly());
            for (int d = 1; d <= 30; ++d)
                EXPECT_EQ(DayColumn(grid, d)->Title()->Font()->Color(), aprilWeekend(d) ? clRed : clWindowText) << d;
        });
        Form1->N13Click(nullptr);
    });
}

std::string Num(TField* F) {
    if (F->IsNull()) return "";
    const double v = F->AsFloat();
    if (v == static_cast<long long>(v)) return std::to_string(static_cast<long long>(v));
    String s = QString::number(v, 'f', 2);
    while (s.endsWith(u'0')) s.chop(1);
    return s.toStdString();
}

TEST_F(TimesheetWindowTest, MonthlySheetReadsBackWithTheSameNumbers) {
    std::vector<String> opened;
    // while the sheet is written (the workbook is shown at its end) the window takes no other
    // command and does not close
    int busy = 0;
    SetExcelFileOpener([&](const String& Name) {
        opened.push_back(Name);
        if (Form27->Busy() && !Form27->Button2->Enabled() && !Form27->Button3->Enabled() &&
            !Form27->ComboBox1->Enabled() && !Form27->CloseQuery())
            ++busy;
        return true;
    });
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth();
        SetToday(first);
        for (const int mode : {tmAverageRate, tmTotal}) {
            SCOPED_TRACE(mode);
            for (const String& f : opened) QFile::remove(f);
            opened.clear();
            Responder.AnswerModal([&](TCustomForm*) {
                TADOQuery* q = Form27->ModeQuery;
                q->SetRecNo(2);
                Responder.Clear();
                Click(Form27->Button2);
                ASSERT_FALSE(opened.empty());
                EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Книга|Книга записана в файл:\n") + opened.back() + QStringLiteral("\nи передана для открытия.")});
                EXPECT_EQ(q->RecNo(), 2);
                EXPECT_TRUE(Form27->Button2->Enabled());
                const int n = q->RecordCount();
                EXPECT_EQ(Form27->Button2->Caption(), QStringLiteral("Excel (%1 из %1)").arg(n));
                ASSERT_EQ(opened.size(), 1u);
                const std::vector<std::string> sheet = ReadWorkbook(Python(), opened[0], 36);
                ASSERT_EQ(sheet.size(), static_cast<size_t>(n + 4));
                const std::string title = (MonthNames()[MonthOf(first) - 1] + u' ' + QString::number(YearOf(first))).toStdString();
                EXPECT_EQ(sheet[0], title + std::string(35, '|'));
                std::string header = "Фамилия И.О.||";
                for (int d = 1; d <= 31; ++d) header += std::to_string(d) + "|";
                header += mode == tmTotal ? "Итого (ч.)|Итого (р.)|" : "Итого (ч.)|Итого (р.)|Час (р.)";
                EXPECT_EQ(sheet[1], header);
                int r = 2;
                for (q->First(); !q->Eof(); q->Next(), ++r) {
                    std::string line = q->FieldByName(QStringLiteral("fio"))->AsString().toStdString() + "|";
                    line += mode == tmTotal ? "" : q->FieldByName(QStringLiteral("s_night"))->AsString().toStdString();
                    for (int d = 1; d <= 31; ++d) line += "|" + Num(q->FieldByName(QStringLiteral("d%1").arg(d)));
                    line += "|" + Num(q->FieldByName(QStringLiteral("i_time"))) + "|" + Num(q->FieldByName(QStringLiteral("f_price")));
                    line += "|" + (mode == tmTotal ? std::string() : Num(q->FieldByName(QStringLiteral("average_price"))));
                    EXPECT_EQ(sheet[static_cast<size_t>(r)], line);
                }
                // title and header bold; names and labels in the text format, numbers not
                EXPECT_EQ(sheet[static_cast<size_t>(n + 2)].rfind("bold:A1,A2,C2,", 0), 0u) << sheet[static_cast<size_t>(n + 2)];
                const std::string text = sheet[static_cast<size_t>(n + 3)];
                EXPECT_NE(text.find("A3"), std::string::npos) << text;
                EXPECT_EQ(text.find("C3"), std::string::npos) << text;
                EXPECT_EQ(text.find("C2"), std::string::npos) << text;
                EXPECT_NE(text.find("AH2"), std::string::npos) << text;
            });
            (Form1->*(mode == tmTotal ? &TForm1::N17Click : &TForm1::N18Click))(nullptr);
            EXPECT_EQ(Form27->Button2->Caption(), QStringLiteral("Excel"));  // reset on close
        }
        EXPECT_EQ(busy, 2);

        // an empty timesheet: the title and the header only
        for (const String& f : opened) QFile::remove(f);
        opened.clear();
        Responder.AnswerModal([&](TCustomForm*) {
            Form27->cb_year->SetKeyValue(2011);
            Form27->ComboBox1Change(Form27->ComboBox1);
            Click(Form27->Button2);
            EXPECT_EQ(Form27->Button2->Caption(), QStringLiteral("Excel (0 из 0)"));
            ASSERT_EQ(opened.size(), 1u);
            const std::vector<std::string> sheet = ReadWorkbook(Python(), opened[0], 36);
            ASSERT_EQ(sheet.size(), 4u);
            EXPECT_EQ(sheet[0].rfind(MonthNames()[MonthOf(first) - 1].toStdString() + " 2011|", 0), 0u) << sheet[0];
        });
        Form1->N9Click(nullptr);
    });
    for (const String& f : opened) QFile::remove(f);
}

// The sheet's title names the month and year the rows were read for: a year chosen with the keys
// (its list not opened, so nothing is read) and a month set without its change event do not
// rename them; read again, the rows and the title are of the boxes' month.
TEST_F(TimesheetWindowTest, TheMonthlySheetsTitleNamesTheMonthItsRowsAreOf) {
    std::vector<String> opened;
    SetExcelFileOpener([&](const String& Name) {
        opened.push_back(Name);
        return true;
    });
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth();
        SetToday(first);
        const std::string shown = (MonthNames()[MonthOf(first) - 1] + u' ' + QString::number(YearOf(first))).toStdString();
        auto title = [&] {
            opened.clear();
            Click(Form27->Button2);
            EXPECT_EQ(opened.size(), 1u);
            if (opened.empty()) return std::string();
            const std::vector<std::string> sheet = ReadWorkbook(Python(), opened[0], 1);
            QFile::remove(opened[0]);
            return sheet.empty() ? std::string() : sheet[0];
        };
        Responder.AnswerModal([&](TCustomForm*) {
            Form27->cb_year->SetKeyValue(2011);
            Form27->ComboBox1->SetItemIndex(0);
            EXPECT_EQ(title(), shown);
            Form27->ComboBox1Change(Form27->ComboBox1);
            EXPECT_EQ(Form27->ModeQuery->RecordCount(), 0);
            EXPECT_EQ(title(), "Январь 2011");
        });
        Form1->N9Click(nullptr);
    });
}

TEST_F(TimesheetWindowTest, AllShiftSheetAndAStoppedExport) {
    std::vector<String> opened;
    SetExcelFileOpener([&](const String& Name) { opened.push_back(Name); return true; });
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth();
        const TDateTime next = NextMonthStart(MonthOf(first), YearOf(first));
        Form1->DateT->SetDate(first);
        Responder.AnswerModal([&](TCustomForm*) {
            Form19->FormActivate(Form19);
            Click(Form19->Button2);
            ASSERT_FALSE(opened.empty());
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Книга|Книга записана в файл:\n") + opened.back() + QStringLiteral("\nи передана для открытия.")});
            EXPECT_FALSE(Form15->H_Dizuv->Active());
            ASSERT_EQ(opened.size(), 1u);
            const std::vector<std::string> sheet = ReadWorkbook(Python(), opened[0], 33);
            // every worker's hours of the month, from the records and the auxiliary hours
            const std::string src = "select s.w_id w, extract(day from s.data)::int dd, s.time h from accounts_dep.smena s where " +
                                    Month(first, next, "s.data") + " union all select f.id_p::int, extract(day from f.d_date)::int, "
                                    "f.cnt from accounts_dep.fatigue f where " + Month(first, next, "f.d_date");
            const std::vector<std::string> expected = TextLines(Db().Value(
                "with src as (" + src + ") select string_agg(line, E'\\n' order by fio, w) from (select p.s_caption fio, k.w, "
                "p.s_caption || '|' || (select string_agg(coalesce((select sum(h) from src where src.w=k.w and src.dd=g)::text, ''), '|' order by g) "
                "from generate_series(1,31) g) || '|' || (select sum(h) from src where src.w=k.w) line "
                "from (select distinct w from src) k join cmn_contractor.person p on p.id=k.w) z"));
            ASSERT_EQ(sheet.size(), expected.size() + 4);
            std::string header = "Фамилия И.О.|";
            for (int d = 1; d <= 31; ++d) header += std::to_string(d) + "|";
            EXPECT_EQ(sheet[1], header + "Итого");
            EXPECT_EQ(std::vector<std::string>(sheet.begin() + 2, sheet.begin() + 2 + static_cast<long>(expected.size())), expected);
            EXPECT_EQ(Form19->Button2->Caption(), QStringLiteral("Excel (%1 из %1)").arg(expected.size()));
            Form19->FormActivate(Form19);
            EXPECT_EQ(Form19->Button2->Caption(), QStringLiteral("Excel"));
        });
        Form1->N13Click(nullptr);

        // the spreadsheet application closed while a sheet is written: every cell after is tried
        // and told of once, with their count, and the showing of what was written finds nothing
        for (const String& f : opened) QFile::remove(f);
        opened.clear();
        Responder.Clear();
        TOwned<TADOQuery> q = NewOwned<TADOQuery>(nullptr);
        q->SetConnection(DataModule6->ADO_DB);
        q->SQL()->SetText(MonthTimesheetSql(tmPieceWork));
        BindMonth(q->Parameters(), MonthOf(first), YearOf(first));
        q->Open();
        ASSERT_GT(q->RecordCount(), 3);
        TExcelApplicationRef app;
        int calls = 0;
        EXPECT_FALSE(WriteMonthlySheet(app, q.get(), tmPieceWork, QStringLiteral("x"), [&](int Done, int) {
            ++calls;
            if (Done == 2) app->Quit();
        }));
        EXPECT_EQ(calls, q->RecordCount() + 1);
        const std::vector<String> messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Ошибочный номер листа Microsoft Excel|Ошибка при записи: лист 1, "
                                                          "столбец 1, строка 5\nНе записано ячеек: ")))
            << messages[0].toStdString();
        EXPECT_TRUE(opened.empty());
    });
    for (const String& f : opened) QFile::remove(f);
}

// A cell that cannot be written costs that cell only: both timesheet sheets write every other
// cell, the rows after it included, show the workbook and tell the failure once at the end.
TEST_F(TimesheetWindowTest, ASheetGoesOnPastCellsThatCannotBeWritten) {
    std::vector<String> opened;
    SetExcelFileOpener([&](const String& Name) { opened.push_back(Name); return true; });
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth();
        SetToday(first);
        Form1->DateT->SetDate(first);
        struct Case {
            const char* Name;
            TCustomForm* Form;
            TButton* Excel;
            void (TForm1::*Open)(TObject*);
            int Cols;
        } const cases[] = {{"monthly", Form27, Form27->Button2, &TForm1::N9Click, 36},
                           {"all shifts", Form19, Form19->Button2, &TForm1::N13Click, 33}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            auto exported = [&] {
                std::vector<std::string> sheet;
                for (const String& f : opened) QFile::remove(f);
                opened.clear();
                Responder.Clear();
                Responder.AnswerModal([&](TCustomForm* F) {
                    ASSERT_EQ(F, c.Form);
                    Click(c.Excel);
                    ASSERT_EQ(opened.size(), 1u);
                    sheet = ReadWorkbook(Python(), opened[0], c.Cols);
                });
                (Form1->*c.Open)(nullptr);
                return sheet;
            };
            const std::vector<std::string> whole = exported();
            ASSERT_GT(whole.size(), 8u);
            // the day 3 header and the second worker's name refuse their values
            std::vector<std::string> sheet;
            {
                struct TFault {
                    TFault() { SetExcelCellFault([](int Row, int Col) { return (Row == 2 && Col == 5) || (Row == 4 && Col == 1); }); }
                    ~TFault() { SetExcelCellFault(nullptr); }
                } fault;
                sheet = exported();
            }
            std::vector<std::string> expected(whole.begin(), whole.end() - 2);
            std::string& header = expected[1];
            size_t from = 0;
            for (int k = 1; k < 5; ++k) from = header.find('|', from) + 1;
            header.erase(from, header.find('|', from) - from);
            expected[3].erase(0, expected[3].find('|'));
            ASSERT_GE(sheet.size(), expected.size());
            EXPECT_EQ(std::vector<std::string>(sheet.begin(), sheet.begin() + static_cast<long>(expected.size())), expected);
            const std::vector<String> messages = Messages();
            ASSERT_EQ(messages.size(), 2u);  // the workbook's place, then the failures once
            EXPECT_EQ(messages[1], u"Ошибка Microsoft Excel|Ошибка при записи: лист 1, столбец 5, строка 2\nНе записано ячеек: 2."_S);
        }
    });
    for (const String& f : opened) QFile::remove(f);
}

TEST_F(TimesheetWindowTest, TheWindowsArePaintedWholeWithTheirControlsInside) {
    Start();
    SignIn(AdminWord2, [&] {
        SetToday(PreviousMonth());
        Responder.AnswerModal([&](TCustomForm*) {
            Form27->Show();
            Application->ProcessMessages();
            ExpectWindowPaintedWhole(Form27, QStringLiteral("sdelka_form27"));
            Form27->Hide();
        });
        Form1->N9Click(nullptr);
        Form1->DateT->SetDate(PreviousMonth());
        Responder.AnswerModal([&](TCustomForm*) {
            Form19->Show();
            Application->ProcessMessages();
            ExpectWindowPaintedWhole(Form19, QStringLiteral("sdelka_form19"));
            Form19->Hide();
        });
        Form1->N13Click(nullptr);
    });
}

// "Обновить" and "Перестроить" read the month again with each grid on the worker it showed: a
// worker who comes first by name and turned up meanwhile moves that row down, not the grid off it.
// A suite of its own: the newcomer stays out of the other tests' months.
class TimesheetPlaceTest : public TimesheetWindowTest {};

TEST_F(TimesheetPlaceTest, ReadingTheMonthAgainStaysOnTheWorkerShown) {
    Start();
    SignIn(AdminWord2, [&] {
        const TDateTime first = PreviousMonth(), next = NextMonthStart(MonthOf(first), YearOf(first));
        const std::string month =
            "month=" + std::to_string(MonthOf(first)) + " and year=" + std::to_string(YearOf(first));
        const std::string newcomer = Db().Value("insert into accounts_dep.person(fio) values ('Ааааев А. А.') returning id");
        // the newcomer is given the month's rows (Where) of Table that Worker has in Column
        auto copyRows = [&](const std::string& Table, const std::string& Column, const std::string& Worker,
                            const std::string& Where) {
            Db().Exec("insert into accounts_dep." + Table + " select (jsonb_populate_record(null::accounts_dep." + Table +
                      ", to_jsonb(t) || jsonb_build_object('id', nextval('accounts_dep." + Table + "_id_seq'), '" + Column +
                      "', " + newcomer + "))).* from accounts_dep." + Table + " t where " + Column + "=" + Worker + " and " +
                      Where);
        };
        // The row shown (its worker, and his day or night), then the same after Read; the row stood
        // on is the second, so that a grid back on its first row is told apart.
        auto shownRow = [](TDataSet* Rows) {
            TField* night = Rows->FindField(QStringLiteral("s_night"));
            return Rows->FieldByName(QStringLiteral("fio"))->AsString().toStdString() + "|" +
                   (night ? night->AsString().toStdString() : std::string());
        };
        auto expectStays = [&](TDataSet* Rows, const char* WorkerField, const std::function<void(const std::string&)>& Arrive,
                               TButton* Read) {
            ASSERT_TRUE(Rows->Active());
            ASSERT_GE(Rows->RecordCount(), 3);
            Rows->SetRecNo(2);
            const std::string shown = shownRow(Rows);
            Arrive(Rows->FieldByName(QString::fromLatin1(WorkerField))->AsString().toStdString());
            Responder.Clear();
            Click(Read);
            EXPECT_TRUE(Messages().empty());
            ASSERT_TRUE(Rows->Active());
            EXPECT_EQ(shownRow(Rows), shown) << Read->Caption().toStdString();
            EXPECT_GT(Rows->RecNo(), 2);
        };
        SetToday(first);
        Responder.AnswerModal([&](TCustomForm*) {
            TDataSet* rows = Form27->ModeQuery;
            // "Обновить": the newcomer's timesheet rows of the month
            expectStays(rows, "id", [&](const std::string& W) { copyRows("h_dizuv", "w_id", W, month + " and smena=0"); },
                        Form27->Button5);
            // "Перестроить": his hours of the month, rebuilt into rows of his own (the month shown
            // first without him)
            Db().Exec("delete from accounts_dep.h_dizuv where w_id=" + newcomer);
            Click(Form27->Button5);
            expectStays(rows, "id", [&](const std::string& W) {
                copyRows("fatigue", "id_p", W, Month(first, next, "t.d_date"));
            }, Form27->Button3);
        });
        Form1->N20Click(nullptr);

        Form1->DateT->SetDate(first);
        Responder.AnswerModal([&](TCustomForm*) {
            TDataSet* rows = DataModule6->H_Dizuv_1;
            expectStays(rows, "w_id", [&](const std::string& W) {
                copyRows("smena", "w_id", W, Month(first, next, "t.data"));
                copyRows("h_dizuv", "w_id", W, month + " and smena>0");
            }, Form19->Button5);
            Db().Exec("delete from accounts_dep.smena where w_id=" + newcomer + "; delete from accounts_dep.h_dizuv where w_id=" +
                      newcomer);
            Click(Form19->Button5);
            expectStays(rows, "w_id", [&](const std::string& W) {
                copyRows("smena", "w_id", W, Month(first, next, "t.data") + " and smena=1");
            }, Form19->Button1);
        });
        Form1->N13Click(nullptr);
    });
}

}  // namespace
}  // namespace sdelka::test

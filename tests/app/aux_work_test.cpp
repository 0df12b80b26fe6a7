// The auxiliary-work card and its day list (rows of accounts_dep.fatigue with their auxiliary
// timesheet day cells, the average piece rate) and the helper additional pay of the record card,
// on a started client over the demo database.
#include "app/auxwork.h"
#include "app/cards.h"
#include "app/daycell.h"
#include "app/dirstore.h"
#include "app/form1.h"
#include "app/recordcard.h"
#include "app/recordsave.h"
#include "app/form11.h"
#include "app/helperpay.h"
#include "app/lists.h"
#include "app/roles.h"
#include "app/sqlrun.h"
#include "app/workers.h"
#include "app_fixture.h"
#include "server_stop.h"
#include "support/input.h"
#include "platform/testing/scriptedresponder.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <thread>

namespace sdelka::test {
namespace {

constexpr int W = 3, W2 = 4;       // demo workers
constexpr int G = 10, G2 = 11;     // demo nomenclature groups

TDateTime Day(int Month, int D, int Year = 2031) { return EncodeDate(Year, Month, D); }
std::string S(int V) { return std::to_string(V); }
// A click on a button, through its window: what the card wired to it runs.
void Press(TButton* B) { Click(B); }

class AuxWorkTest : public AppSuite<true> {
protected:
    void SetUp() override {
        AppSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Db().Exec("alter table if exists accounts_dep.person_away rename to person;"
                  "alter table if exists accounts_dep.vid_oper_away rename to vid_oper;"
                  "drop trigger if exists fail_cell on accounts_dep.h_dizuv;"
                  "delete from accounts_dep.fatigue where i_year >= 2031;"
                  "delete from accounts_dep.smena where data >= '2031-01-01';"
                  "delete from accounts_dep.person_temp;"
                  "delete from accounts_dep.h_dizuv where year >= 2031");
        SetClock([] { return Day(3, 3) + 0.4; });
    }

    // The day cell of an auxiliary month row: "none" without the row, "" for null.
    std::string Cell(int Worker, int Kind, int Group, int Night, TDateTime Date) {
        const std::string where = " from accounts_dep.h_dizuv where w_id=" + S(Worker) + " and i_type=" + S(Kind) +
                                  " and id_nom=" + S(Group) + " and i_night=" + S(Night) +
                                  " and month=" + S(MonthOf(Date)) + " and year=" + S(YearOf(Date));
        if (Db().Value("select count(*)" + where) == "0") return "none";
        return Db().Value("select d" + S(DayOf(Date)) + where);
    }
    std::string Rows() { return Db().Value("select count(*) from accounts_dep.fatigue where i_year >= 2031"); }

    // The day list opened by the main window on Date; Action runs while it is shown.
    void InDayList(TDateTime Date, std::function<void()> Action) {
        Form1->DateT->SetDate(Date);
        Responder.AnswerModal([=](TCustomForm* F) {
            ASSERT_EQ(F, Form25);
            EXPECT_EQ(Form25->DTPcker1->Date(), Date);
            Form25->FormActivate(Form25);
            Action();
        });
        Click(Form1->Button5);
    }

    // "Добавить" (or "Изменить" with Edit) of the day list, the card filled and saved.
    void Enter(bool Edit, int Person, int Group, int Kind, const String& Hours, bool Night = false) {
        Responder.AnswerModal([=](TCustomForm* F) {
            ASSERT_EQ(F, Form24);
            EXPECT_EQ(Form24->Tag(), Edit ? 1 : 0);
            EXPECT_EQ(Form24->CBox1->Enabled(), !Edit);
            Form24->PersonId = Person;
            Form24->GroupId = Group;
            Form24->SetKind(Kind);
            Form24->Edit6->SetText(Hours);
            if (!Edit) Form24->CBox1->SetChecked(Night);
            Click(Form24->Button1);
        });
        if (Edit)
            Click(Form25->Button6);
        else
            Click(Form25->Button5);
    }
};

TEST_F(AuxWorkTest, KindHoursPriceAndSumShareOneRow) {
    Start();
    const std::vector<TControl*> row = {Form24->cb_type_work, Form24->Edit6, Form24->Label8,
                                        Form24->DBEdit1, Form24->Label3, Form24->DBEdit2};
    for (std::size_t i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(row[i]->Name().toStdString());
        EXPECT_LT(std::abs(row[i]->Top() - Form24->Edit6->Top()), 4);  // the same line
        if (i > 0) {
            EXPECT_GE(row[i]->Left(), row[i - 1]->Left() + row[i - 1]->Width());  // left to right, apart
        }
        EXPECT_LE(row[i]->Left() + row[i]->Width(), Form24->GroupBox1->ClientWidth());
    }
    Form24->Show();
    Form24->Handle()->grab().save(QString::fromStdString(::testing::TempDir()) + QStringLiteral("sdelka_form24.png"));
    Form24->Hide();
    // the card and its day list, as their creation handlers make them: the icon asked for, a single
    // border without minimise and maximise, centred on the desktop
    for (TForm* f : std::initializer_list<TForm*>{Form24, Form25}) {
        SCOPED_TRACE(f->Name().toStdString());
        EXPECT_EQ(f->IconName(), QStringLiteral("Icon_1"));
        EXPECT_EQ(f->BorderStyle(), bsSingle);
        EXPECT_TRUE(f->BorderIcons() == TBorderIcons{biSystemMenu});
        EXPECT_EQ(f->Position(), poDesktopCenter);
    }
}

TEST_F(AuxWorkTest, CardSavesTheRowAndKeepsTheDayCellsInStep) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 5), [&] {
            EXPECT_EQ(Form25->ShiftNo, 1);
            EXPECT_TRUE(Form25->fatigue->IsEmpty());
            // the weekend and night factors: 7778 with norm price 220 gives 220 x 2 x 1.2
            Form25->CBox1->SetChecked(true);
            Enter(false, W, G, AveragePieceKind, QStringLiteral("8"), true);
            EXPECT_EQ(Db().Value("select id_nom||' '||id_o||' '||id_p||' '||d_date||' '||i_mnth||' '||i_year||' '||"
                                 "i_smena||' '||cnt||' '||price||' '||i_holiday||' '||i_night from accounts_dep.fatigue "
                                 "where i_year=2031"),
                      "10 7778 3 2031-03-05 3 2031 1 8 528.0000 1 1");
            EXPECT_EQ(Cell(W, AveragePieceKind, G, 1, Day(3, 5)), "8");
            EXPECT_EQ(Form25->fatigue->RecordCount(), 1);
            EXPECT_EQ(Form25->fatigue->FieldByName(QStringLiteral("s_holiday"))->AsString(), QStringLiteral("+"));

            // the same worker, kind, group and night flag adds to the cell; the day flag has its own row
            Form25->CBox1->SetChecked(false);
            Enter(false, W, G, AveragePieceKind, QStringLiteral("3"), true);
            Enter(false, W, G, AveragePieceKind, QStringLiteral("2"), false);
            EXPECT_EQ(Cell(W, AveragePieceKind, G, 1, Day(3, 5)), "11");
            EXPECT_EQ(Cell(W, AveragePieceKind, G, 0, Day(3, 5)), "2");
            EXPECT_EQ(Db().Value("select price from accounts_dep.fatigue where cnt=3 and i_year=2031"), "264.0000");

            // an edit to another group: the cell it leaves keeps only the hours that stay there;
            // the weekend flag and the price are taken again, the night flag and the day stay
            const std::string first = Db().Value("select id from accounts_dep.fatigue where cnt=8 and i_year=2031");
            ASSERT_TRUE(Form25->fatigue->Locate(QStringLiteral("id"), std::stoi(first), {}));
            Enter(true, W, G2, AveragePieceKind, QStringLiteral("4"));
            EXPECT_EQ(Db().Value("select id_nom||' '||cnt||' '||price||' '||i_holiday||' '||i_night||' '||d_date from "
                                 "accounts_dep.fatigue where id=" + first),
                      "11 4 264.0000 0 1 2031-03-05");
            EXPECT_EQ(Cell(W, AveragePieceKind, G, 1, Day(3, 5)), "3");
            EXPECT_EQ(Cell(W, AveragePieceKind, G2, 1, Day(3, 5)), "4");
            EXPECT_EQ(Rows(), "3");
        });
    });
}

// An entry whose worker is changed by its edit takes its place in the day list's order by name:
// the list stands on it, not on the entry now at its old row number.
TEST_F(AuxWorkTest, AnEditedEntryStaysCurrentWhereverItsNewWorkerSortsIt) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 5), [&] {
            TDataSet* list = Form25->fatigue;
            Enter(false, W, G, AveragePieceKind, QStringLiteral("2"));
            Enter(false, W2, G, AveragePieceKind, QStringLiteral("3"));
            ASSERT_EQ(list->RecordCount(), 2);
            list->Last();
            const int lastWorker = list->FieldByName(QStringLiteral("id_p"))->AsInteger();
            list->First();
            const int edited = list->FieldByName(QStringLiteral("id"))->AsInteger();
            // the first entry goes to the last one's worker, in another group
            Enter(true, lastWorker, G2, AveragePieceKind, QStringLiteral("4"));
            EXPECT_EQ(Db().Value("select id_p from accounts_dep.fatigue where id=" + S(edited)), S(lastWorker));
            ASSERT_EQ(list->RecordCount(), 2);
            EXPECT_EQ(list->FieldByName(QStringLiteral("id"))->AsInteger(), edited);
            EXPECT_EQ(list->RecNo(), 2);
        });
    });
    EXPECT_EQ(Messages(), std::vector<String>());
}

TEST_F(AuxWorkTest, CardPicksAndRefusesAnIncompleteEntry) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 6), [&] {
            Responder.AnswerModal([&](TCustomForm*) {
                // worker and group through their lists
                Responder.AnswerModal([&](TCustomForm* F) {
                    ASSERT_EQ(F, Form5);
                    ASSERT_TRUE(DataModule6->Workers->Locate(QStringLiteral("id"), W2, {}));
                    Click(Form5->Button2);
                });
                Click(Form24->Button3);
                Responder.AnswerModal([&](TCustomForm* F) {
                    ASSERT_EQ(F, Form26);
                    ASSERT_TRUE(Form26->item->Locate(QStringLiteral("id"), G2, {}));
                    Click(Form26->Button3);
                });
                Click(Form24->Button4);
                EXPECT_EQ(Form24->PersonId, W2);
                EXPECT_EQ(Form24->GroupId, G2);
                EXPECT_EQ(Form24->Edit1->Text(), QStringLiteral("Кузнецов Дмитрий Андреевич"));
                EXPECT_EQ(Form24->Edit2->Text(), QStringLiteral("Шкафы металлические"));
                EXPECT_EQ(Form24->Kind(), AuxWorkKind);
                EXPECT_EQ(Form24->DBEdit1->Text(), QStringLiteral("180"));

                struct Case {
                    int Person, Group;
                    const char* Hours;
                    const char* Message;
                } const cases[] = {{0, G2, "4", "Все поля должны быть заполнены!"},
                                   {W2, 0, "4", "Все поля должны быть заполнены!"},
                                   {W2, G2, "0", "Нужно завести количество!"},
                                   {W2, G2, "", "Нужно завести количество!"},
                                   // a fraction (the key filter lets a separator in), a pasted text
                                   // and a number too long to read are not taken for no hours
                                   {W2, G2, "7,5", "Часы вводятся целым числом (от 1 до 24), без дробной части!"},
                                   {W2, G2, "8 ч", "Часы вводятся целым числом (от 1 до 24), без дробной части!"},
                                   {W2, G2, "99999999999", "Больше 24 ч. в смену не бывает!"}};
                for (const auto& c : cases) {
                    Form24->PersonId = c.Person;
                    Form24->GroupId = c.Group;
                    Form24->Edit6->SetText(QString::fromUtf8(c.Hours));
                    Responder.Clear();
                    Click(Form24->Button1);
                    EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + QString::fromUtf8(c.Message)})
                        << c.Hours;
                    EXPECT_EQ(Rows(), "0");
                }
                // the sum follows the hours
                Form24->PersonId = W2;
                Form24->GroupId = G2;
                Form24->Edit6->SetText(QStringLiteral("5"));
                EXPECT_EQ(Form24->DBEdit2->Text(), QStringLiteral("900"));
                EXPECT_EQ(Form24->Kind(), AuxWorkKind);
                Click(Form24->Button1);
            });
            Click(Form25->Button5);
            EXPECT_EQ(Db().Value("select id_p||' '||id_nom||' '||id_o||' '||cnt||' '||price from accounts_dep.fatigue "
                                 "where i_year=2031"),
                      "4 11 7777 5 180.0000");
        });
    });
}

TEST_F(AuxWorkTest, FailedSaveWritesNothingAndShowsTheServersMessage) {
    Start();
    SignIn(AdminWord2, [&] {
        Db().Exec("create or replace function accounts_dep.fail_cell() returns trigger language plpgsql as "
                  "$$ begin raise exception 'табель закрыт'; end $$;"
                  "create trigger fail_cell before insert on accounts_dep.h_dizuv "
                  "for each row execute function accounts_dep.fail_cell();");
        InDayList(Day(3, 7), [&] {
            Responder.Clear();
            Enter(false, W, G, AuxWorkKind, QStringLiteral("4"));
            const auto messages = Messages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].contains(QStringLiteral("табель закрыт"))) << messages[0].toStdString();
            EXPECT_EQ(Rows(), "0");
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 7)), "none");
        });
        Db().Exec("drop trigger fail_cell on accounts_dep.h_dizuv");
    });
}

// The card checks the hours of a worker's day as the record card does: 30 hours, or 20 beside 5
// already entered (any kind, group or night flag), are refused with the record card's message and
// nothing is written; an edit counts the other entries only. An entry another client deleted
// meanwhile gives one message, in Russian.
TEST_F(AuxWorkTest, HoursPastADayAreRefusedAndAGoneRowSaysSo) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 10), [&] {
            Responder.Clear();
            Enter(false, W, G, AuxWorkKind, QStringLiteral("30"));
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + ShiftHoursMessage(0, 30)});
            EXPECT_EQ(Rows(), "0");
            Enter(false, W, G, AuxWorkKind, QStringLiteral("5"));
            Responder.Clear();
            Enter(false, W, G2, AveragePieceKind, QStringLiteral("20"), true);
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + ShiftHoursMessage(5, 25)});
            EXPECT_EQ(Rows(), "1");
            Enter(false, W2, G, AuxWorkKind, QStringLiteral("20"));  // another worker: a day of his own
            EXPECT_EQ(Rows(), "2");
            // an edit counts the other entries only
            ASSERT_TRUE(Form25->fatigue->Locate(QStringLiteral("id_p"), W, {}));
            Enter(true, W, G, AuxWorkKind, QStringLiteral("24"));
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 10)), "24");
            // deleted by another client while the list showed it
            ASSERT_TRUE(Form25->fatigue->Locate(QStringLiteral("id_p"), W2, {}));
            Db().Exec("delete from accounts_dep.fatigue where id_p=" + S(W2) + " and i_year=2031");
            Responder.Clear();
            Enter(true, W2, G, AuxWorkKind, QStringLiteral("3"));
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + RecordGoneMessage});
            EXPECT_EQ(Rows(), "1");
        });
    });
}

// A worker's day may hold more than a shift's hours already (entries written before the limit, or
// brought by the import): a correction that adds no hours to it is saved, one that adds any is
// refused and writes nothing.
TEST_F(AuxWorkTest, ADayAlreadyPastAShiftTakesCorrectionsThatAddNoHours) {
    Start();
    const auto entry = [](int Person, int Hours, double Price) {
        TAuxEntry E;
        E.GroupId = G;
        E.PersonId = Person;
        E.Hours = Hours;
        E.Price = Price;
        E.Date = Day(3, 19);
        return E;
    };
    Db().Exec("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, "
              "i_holiday, i_night) values (" + S(G) + ", " + S(AuxWorkKind) + ", " + S(W) + ", '2031-03-19', 3, 2031, "
              "1, 15, 180, 0, 0), (" + S(G2) + ", " + S(AuxWorkKind) + ", " + S(W) + ", '2031-03-19', 3, 2031, 1, 15, "
              "180, 0, 0), (" + S(G) + ", " + S(AuxWorkKind) + ", " + S(W2) + ", '2031-03-19', 3, 2031, 1, 1, 180, 0, 0)");
    const int first = std::stoi(Db().Value("select id from accounts_dep.fatigue where id_p=" + S(W) + " and id_nom=" +
                                           S(G) + " and i_year=2031"));
    const int others = std::stoi(Db().Value("select id from accounts_dep.fatigue where id_p=" + S(W2) +
                                            " and i_year=2031"));
    const struct Case {
        const char* What;
        TAuxEntry Entry;
        int EditId;
        const char* Refusal;  // empty: saved
    } cases[] = {
        {"the price corrected, the hours kept", entry(W, 15, 200), first, ""},
        {"fewer hours, still past the shift", entry(W, 12, 200), first, ""},
        {"more hours again", entry(W, 13, 200), first, "было бы 28 ч."},
        {"another worker's entry given to him", entry(W, 1, 180), others, "было бы 28 ч."},
        {"a new entry", entry(W, 1, 180), 0, "было бы 28 ч."},
    };
    for (const Case& c : cases) {
        const std::string before = Db().Value("select string_agg(id || ':' || id_p || ':' || cnt || ':' || price, ',' "
                                              "order by id) from accounts_dep.fatigue where i_year >= 2031");
        const TAuxSaveResult r = SaveAuxEntry(DataModule6->ADO_DB, c.Entry, c.EditId);
        EXPECT_EQ(r.Saved, !*c.Refusal) << c.What << ": " << r.Refusal.toStdString();
        if (*c.Refusal) {
            EXPECT_TRUE(r.Refusal.contains(QString::fromUtf8(c.Refusal))) << c.What << ": " << r.Refusal.toStdString();
            EXPECT_EQ(Db().Value("select string_agg(id || ':' || id_p || ':' || cnt || ':' || price, ',' order by id) "
                                 "from accounts_dep.fatigue where i_year >= 2031"),
                      before)
                << c.What;
        }
    }
    EXPECT_EQ(Db().Value("select cnt || ' ' || price::float8 from accounts_dep.fatigue where id = " + S(first)), "12 200");
    EXPECT_FALSE(DataModule6->ADO_DB->InTransaction());
}

// Another client changes an entry while the card shows it: the card's save does not overwrite
// that change unseen. It is refused with a message and the card keeps the hours typed; once the
// day list is read again the edit saves over the values shown.
TEST_F(AuxWorkTest, AnEditOverAnotherClientsChangeIsRefusedAndKeepsTheTypedHours) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 12), [&] {
            Enter(false, W, G, AuxWorkKind, QStringLiteral("5"));
            const std::string id = Db().Value("select id from accounts_dep.fatigue where i_year=2031");
            ASSERT_TRUE(Form25->fatigue->Locate(QStringLiteral("id"), std::stoi(id), {}));
            for (const char* change : {"cnt=7", "id_nom=11", "i_night=1"}) {
                Db().Exec("update accounts_dep.fatigue set cnt=5, id_nom=10, i_night=0 where id=" + id);
                Form25->DTPcker1Change(Form25->DTPcker1);
                ASSERT_TRUE(Form25->fatigue->Locate(QStringLiteral("id"), std::stoi(id), {}));
                const std::string before = Db().Value("select id_nom||' '||cnt||' '||i_night from accounts_dep.fatigue where id=" + id);
                ASSERT_EQ(before, "10 5 0");
                Responder.Clear();
                String typed;
                bool open = false;
                Responder.AnswerModal([&](TCustomForm*) {
                    Db().Exec(std::string("update accounts_dep.fatigue set ") + change + " where id=" + id);
                    Form24->Edit6->SetText(QStringLiteral("6"));
                    Click(Form24->Button1);
                    typed = Form24->Edit6->Text();
                    open = Form24->ModalResult() == mrNone;
                });
                Click(Form25->Button6);
                EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + RecordChangedMessage}) << change;
                EXPECT_EQ(typed, QStringLiteral("6")) << change;
                EXPECT_TRUE(open) << change;
                EXPECT_NE(Db().Value("select id_nom||' '||cnt||' '||i_night from accounts_dep.fatigue where id=" + id), "10 6 0")
                    << change;
                EXPECT_FALSE(DataModule6->ADO_DB->InTransaction());
            }
            // the list read again: the edit saves
            Db().Exec("update accounts_dep.fatigue set cnt=5, id_nom=10, i_night=0 where id=" + id);
            Form25->DTPcker1Change(Form25->DTPcker1);
            ASSERT_TRUE(Form25->fatigue->Locate(QStringLiteral("id"), std::stoi(id), {}));
            Responder.Clear();
            Enter(true, W, G, AuxWorkKind, QStringLiteral("6"));
            EXPECT_EQ(Messages(), std::vector<String>());
            EXPECT_EQ(Db().Value("select cnt from accounts_dep.fatigue where id=" + id), "6");
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 12)), "6");
        });
    });
}

// Another client changes an entry after the day list showed it: "Удалить" does not delete what the
// user never saw. Refused with a message, the entry and its day cell stay, and the list shows the
// entry as it is now, still selected; the next "Удалить" deletes it.
TEST_F(AuxWorkTest, ADeleteOverAnotherClientsChangeIsRefusedAndShowsTheEntryAsItIs) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 12), [&] {
            for (const char* change : {"cnt=7", "id_nom=11", "i_night=1", "id_p=5"}) {
                Db().Exec("delete from accounts_dep.fatigue where i_year >= 2031;"
                          "delete from accounts_dep.h_dizuv where year >= 2031");
                Enter(false, W, G, AuxWorkKind, QStringLiteral("5"));
                const std::string id = Db().Value("select id from accounts_dep.fatigue where i_year=2031");
                ASSERT_TRUE(Form25->fatigue->Locate(QStringLiteral("id"), std::stoi(id), {}));
                Db().Exec(std::string("update accounts_dep.fatigue set ") + change + " where id=" + id);
                Responder.Clear();
                Responder.Answer(IDYES);
                Click(Form25->Button7);
                EXPECT_EQ(Messages(), (std::vector<String>{QStringLiteral("Удаление|Удалить позицию из списка?"),
                                                           QStringLiteral("Удаление|") + RecordChangedNotDeletedMessage}))
                    << change;
                EXPECT_EQ(Rows(), "1") << change;
                EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 12)), "5") << change;
                EXPECT_FALSE(DataModule6->ADO_DB->InTransaction()) << change;
                ASSERT_FALSE(Form25->fatigue->IsEmpty()) << change;
                EXPECT_EQ(Form25->fatigue->FieldByName(QStringLiteral("id"))->AsString().toStdString(), id) << change;
                if (std::string(change) == "cnt=7") {
                    EXPECT_EQ(Form25->fatigue->FieldByName(QStringLiteral("cnt"))->AsInteger(), 7);
                }
                // shown as it is now, the entry is deleted
                Responder.Clear();
                Responder.Answer(IDYES);
                Click(Form25->Button7);
                EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Удаление|Удалить позицию из списка?")}) << change;
                EXPECT_EQ(Rows(), "0") << change;
            }
        });
    });
}

// A worker or group another client deletes while an entry naming it is saved: whichever of the two
// comes first, the other waits for its end, and no entry is left naming a row that no longer exists
// (the day list, which joins both, would not even show it).
TEST_F(AuxWorkTest, AnEntrySaveAndTheDeleteOfItsWorkerOrGroupWaitForEachOther) {
    Start();
    constexpr int Worker = 9031, Group = 9032;
    const auto dropTemporaries = [&] {
        Db().Exec("delete from accounts_dep.fatigue where i_year >= 2031; delete from accounts_dep.h_dizuv where "
                  "year >= 2031; delete from accounts_dep.person where id = 9031; delete from cmn_classifier.item "
                  "where id = 9032");
    };
    struct Case {
        const char* Name;
        std::function<bool()> Delete;  // true: deleted
        String Refusal;
        std::string Row;
    } const cases[] = {
        {"worker", [] { return DeleteWorker(DataModule6->ADO_DB, Worker); }, WorkerGoneMessage,
         "accounts_dep.person where id = 9031"},
        {"group", [] { return !GroupUsed(DeleteGroup(Group)); }, GroupGoneMessage,
         "cmn_classifier.item where id = 9032"},
    };
    TOwned<TADOConnection> other = NewOwned<TADOConnection>(nullptr);
    other->SetConnectionString(QString::fromStdString(Db().OdbcConnectionString()));
    other->Open();
    const auto blocked = [&] {
        for (int i = 0; i < 200; ++i) {
            if (Db().Value("select count(*) from pg_stat_activity where datname = current_database() and "
                           "wait_event_type = 'Lock'") != "0")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    };
    TAuxEntry entry;
    entry.PersonId = Worker;
    entry.GroupId = Group;
    entry.Hours = 3;
    entry.Price = 180;
    entry.Date = Day(3, 17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        dropTemporaries();
        Db().Exec("insert into accounts_dep.person(id, fio) values (9031, 'Временный Пётр');"
                  "insert into cmn_classifier.item(id, id_level, s_caption) values (9032, 2, 'Временная')");

        // The save first, not committed yet: the delete waits for it, then counts the entry and
        // deletes nothing.
        other->BeginTrans();
        EXPECT_TRUE(SaveAuxEntry(other.get(), entry, 0).Saved);
        bool deleted = true;
        std::thread deleting([&] { deleted = c.Delete(); });
        EXPECT_TRUE(blocked());
        other->CommitTrans();
        deleting.join();
        EXPECT_FALSE(deleted);
        EXPECT_EQ(Db().Value("select count(*) from " + c.Row), "1");
        EXPECT_EQ(Rows(), "1");

        // The delete first, not committed yet: the save waits for it, then finds the row gone and
        // writes nothing.
        Db().Exec("delete from accounts_dep.fatigue where i_year >= 2031; delete from accounts_dep.h_dizuv where "
                  "year >= 2031");
        DataModule6->ADO_DB->BeginTrans();
        EXPECT_TRUE(c.Delete());
        TAuxSaveResult saved;
        saved.Saved = true;
        String error;
        std::thread saving([&] {
            try {
                saved = SaveAuxEntry(other.get(), entry, 0);
            } catch (const Exception& E) {
                error = E.Message();
            }
        });
        EXPECT_TRUE(blocked());
        DataModule6->ADO_DB->CommitTrans();
        saving.join();
        EXPECT_EQ(error, String());
        EXPECT_FALSE(saved.Saved);
        EXPECT_EQ(saved.Refusal, c.Refusal);
        EXPECT_FALSE(other->InTransaction());
        EXPECT_EQ(Db().Value("select count(*) from " + c.Row), "0");
        EXPECT_EQ(Rows(), "0");
        EXPECT_EQ(Cell(Worker, AuxWorkKind, Group, 0, Day(3, 17)), "none");
    }
    dropTemporaries();
}

// A worker or group picked into the card and deleted by another client before "Записать": the card
// says so in the record card's words, writes nothing and stays open with what was entered, for a new
// pick. An entry that already names a worker or group gone before (older data) is still saved as it
// stands; only one named anew is looked at.
TEST_F(AuxWorkTest, AWorkerOrGroupDeletedSinceThePickIsRefusedButOneAlreadyStoredIsNot) {
    Start();
    Db().Exec("delete from accounts_dep.person where id in (9033, 9035); delete from cmn_classifier.item where id in "
              "(9034, 9036);"
              "insert into accounts_dep.person(id, fio) values (9033, 'Временный Пётр');"
              "insert into cmn_classifier.item(id, id_level, s_caption) values (9034, 2, 'Временная')");
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 18), [&] {
            Responder.AnswerModal([&](TCustomForm* F) {
                ASSERT_EQ(F, Form24);
                struct Case {
                    int Person, Group;
                    const char* Gone;
                    String Message;
                } const cases[] = {{9033, G, "delete from accounts_dep.person where id = 9033", WorkerGoneMessage},
                                   {W, 9034, "delete from cmn_classifier.item where id = 9034", GroupGoneMessage}};
                for (const Case& c : cases) {
                    Form24->PersonId = c.Person;
                    Form24->Edit1->SetText(QStringLiteral("Временный Пётр"));
                    Form24->GroupId = c.Group;
                    Form24->Edit2->SetText(QStringLiteral("Временная"));
                    Form24->Edit6->SetText(QStringLiteral("4"));
                    Db().Exec(c.Gone);
                    Responder.Clear();
                    Click(Form24->Button1);
                    EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + c.Message}) << c.Gone;
                    EXPECT_EQ(Form24->ModalResult(), mrNone);  // still open
                    EXPECT_EQ(Form24->Edit1->Text(), QStringLiteral("Временный Пётр"));
                    EXPECT_EQ(Form24->Edit2->Text(), QStringLiteral("Временная"));
                    EXPECT_EQ(Form24->Edit6->Text(), QStringLiteral("4"));
                    EXPECT_EQ(Rows(), "0");
                }
            });
            Click(Form25->Button5);
        });
    });

    // an entry of older data naming a worker and a group deleted long ago
    const int id = std::stoi(Db().Value(
        "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, i_holiday, "
        "i_night) values (9034, 7777, 9033, '2031-03-18', 3, 2031, 1, 2, 180, 0, 0) returning id"));
    TAuxEntry entry;
    entry.PersonId = 9033;
    entry.GroupId = 9034;
    entry.Hours = 5;
    entry.Price = 180;
    const TAuxSaveResult kept = SaveAuxEntry(DataModule6->ADO_DB, entry, id);
    EXPECT_TRUE(kept.Saved) << kept.Refusal.toStdString();
    EXPECT_EQ(Db().Value("select cnt from accounts_dep.fatigue where id = " + S(id)), "5");
    // moved to another worker or group that is gone: refused, the entry stays as it was
    const std::pair<TAuxEntry, String> moved[] = {{{9036, AuxWorkKind, 9033, 6, 180}, GroupGoneMessage},
                                                  {{9034, AuxWorkKind, 9035, 6, 180}, WorkerGoneMessage}};
    for (const auto& [to, message] : moved) {
        const TAuxSaveResult refused = SaveAuxEntry(DataModule6->ADO_DB, to, id);
        EXPECT_FALSE(refused.Saved);
        EXPECT_EQ(refused.Refusal, message);
    }
    EXPECT_EQ(Db().Value("select id_p||' '||id_nom||' '||cnt from accounts_dep.fatigue where id = " + S(id)),
              "9033 9034 5");
    // the suite's database is shared by its tests
    Db().Exec("delete from accounts_dep.fatigue where id = " + S(id) + "; delete from accounts_dep.h_dizuv where "
              "w_id = 9033");
}

// An entry saved while the day list cannot be read again (here a table of its query gone from
// the server) stays saved, and the card closes saying that it is and why the list is not shown: a
// second "Записать" would write the entry twice.
TEST_F(AuxWorkTest, ASavedEntryClosesTheCardThoughTheListCannotBeReadAgain) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 13), [&] {
            Responder.AnswerModal([&](TCustomForm* F) {
                ASSERT_EQ(F, Form24);
                Form24->PersonId = W;
                Form24->GroupId = G;
                Form24->SetKind(AuxWorkKind);
                Form24->Edit6->SetText(QStringLiteral("4"));
                // the list reads the kinds' names, which the save does not
                Db().Exec("alter table accounts_dep.vid_oper rename to vid_oper_away");
                Responder.Clear();
                Click(Form24->Button1);
                Db().Exec("alter table accounts_dep.vid_oper_away rename to vid_oper");
                EXPECT_NE(Form24->ModalResult(), mrNone);  // closed
                EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + AuxHoursWrittenText + u'\n' +
                                                          ListReadAtNextCommandMessage});
            });
            Click(Form25->Button5);
            EXPECT_EQ(Rows(), "1");
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 13)), "4");
        });
    });
}

// The kinds' list is read again when the hours are typed; when that fails (the server away) the
// error is said, and "Записать" reads the list once more instead of calling the card not filled.
TEST_F(AuxWorkTest, AKindsListThatFailedToReadAgainIsReadAtTheSave) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 14), [&] {
            Responder.AnswerModal([&](TCustomForm* F) {
                ASSERT_EQ(F, Form24);
                Form24->PersonId = W;
                Form24->GroupId = G;
                Form24->SetKind(AuxWorkKind);
                Db().Exec("alter table accounts_dep.vid_oper rename to vid_oper_away");
                Responder.Clear();
                try {
                    Form24->Edit6->SetText(QStringLiteral("5"));  // each change reads the list again
                    Form24->Edit6Exit(Form24->Edit6);
                } catch (...) {
                    Application->HandleException(Form24);
                }
                Db().Exec("alter table accounts_dep.vid_oper_away rename to vid_oper");
                EXPECT_FALSE(Form24->type_work->Active());
                EXPECT_EQ(Messages().size(), 1u);
                EXPECT_EQ(Form24->Kind(), AuxWorkKind);
                Responder.Clear();
                Click(Form24->Button1);
                EXPECT_TRUE(Messages().empty()) << Messages()[0].toStdString();
                EXPECT_NE(Form24->ModalResult(), mrNone);  // saved and closed
            });
            Click(Form25->Button5);
            EXPECT_EQ(Rows(), "1");
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 14)), "5");
        });
    });
}

// A delete or the average recomputed is written whether or not the day list can be read again
// after it, and the box says what was written (the list's own error would say it was not).
TEST_F(AuxWorkTest, AWriteFromTheDayListSaysItIsWrittenThoughTheListCannotBeReadAgain) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 13), [&] {
            Enter(false, W, G, AuxWorkKind, QStringLiteral("4"));
            ASSERT_EQ(Form25->fatigue->RecordCount(), 1);
            for (const auto& [button, written] : {std::pair{Form25->Button7, RecordDeletedText},
                                                  std::pair{Form25->Button1, AveragePieceRateWrittenText}}) {
                SCOPED_TRACE(written.toStdString());
                Responder.Clear();
                Responder.Answer(IDYES);
                // the list reads the groups' names, which neither write does
                Db().Exec("alter table cmn_classifier.item rename to item_away");
                Click(button);
                Db().Exec("alter table cmn_classifier.item_away rename to item");
                const std::vector<String> shown = Messages();
                ASSERT_FALSE(shown.empty());
                EXPECT_EQ(shown.back(), QStringLiteral("Ошибка|") + written + u'\n' + ListReadAtNextCommandMessage);
            }
            Form25->OpenDay();
            EXPECT_EQ(Form25->fatigue->RecordCount(), 0);
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 13)), "none");
        });
    });
}

// A day whose list the server did not give when its date was set: "Изменить" and "Удалить" read
// it first and act on nothing the user has not seen; "Изменить" no longer opens an empty card
// whose save blames the user for fields not filled, nor "Удалить" does nothing without a word.
TEST_F(AuxWorkTest, ADayListThatCouldNotBeReadIsReadBeforeItsRowIsEditedOrDeleted) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 13), [&] {
            Enter(false, W, G, AuxWorkKind, QStringLiteral("4"));
            for (TButton* button : {Form25->Button6, Form25->Button7}) {
                SCOPED_TRACE(button->Caption().toStdString());
                Db().Exec("alter table accounts_dep.person rename to person_away");
                try {
                    Form25->DTPcker1Change(Form25->DTPcker1);
                } catch (...) {
                    Application->HandleException(Form25);
                }
                Db().Exec("alter table accounts_dep.person_away rename to person");
                ASSERT_FALSE(Form25->fatigue->Active());
                Responder.Clear();
                Click(button);
                EXPECT_EQ(Responder.CallCount(), 0) << "no card and no question over a list not shown";
                ASSERT_TRUE(Form25->fatigue->Active());
                EXPECT_EQ(Form25->fatigue->RecordCount(), 1);
            }
            // the list shown, "Изменить" opens its row
            Responder.AnswerModal([&](TCustomForm* F) {
                ASSERT_EQ(F, Form24);
                EXPECT_EQ(Form24->Edit6->Text(), QStringLiteral("4"));
                EXPECT_EQ(Form24->PersonId, W);
            });
            Click(Form25->Button6);
            EXPECT_EQ(Rows(), "1");
        });
    });
}

TEST_F(AuxWorkTest, DayListWeekendBoxAndDelete) {
    Start();
    SignIn(AdminWord2, [&] {
        // opened on a Sunday the box comes checked, on a weekday clear (whatever it was left at)
        InDayList(Day(3, 9), [&] {
            EXPECT_TRUE(Form25->CBox1->Checked());
            EXPECT_EQ(Form25->CBox1->Color(), clRed);
        });
        InDayList(Day(3, 9), [&] { EXPECT_TRUE(Form25->CBox1->Checked()); });
        InDayList(Day(3, 12), [&] {
            EXPECT_FALSE(Form25->CBox1->Checked());
            Form25->CBox1->SetChecked(true);
        });
        InDayList(Day(3, 12), [&] { EXPECT_FALSE(Form25->CBox1->Checked()); });
        InDayList(Day(3, 7), [&] {
            // 8 March 2031 is a Saturday
            Form25->DTPcker1->SetDate(Day(3, 8));
            Form25->DTPcker1Change(Form25->DTPcker1);
            EXPECT_TRUE(Form25->CBox1->Checked());
            EXPECT_EQ(Form25->CBox1->Color(), clRed);
            EXPECT_TRUE(Form25->CBox1->Font()->Style().Contains(fsBold));
            Form25->DTPcker1->SetDate(Day(3, 10));
            Form25->DTPcker1Change(Form25->DTPcker1);
            EXPECT_FALSE(Form25->CBox1->Checked());
            EXPECT_EQ(Form25->CBox1->Color(), clBtnFace);
            EXPECT_FALSE(Form25->CBox1->Font()->Style().Contains(fsBold));

            Enter(false, W, G, AuxWorkKind, QStringLiteral("4"));
            Enter(false, W, G, AuxWorkKind, QStringLiteral("3"));
            Enter(false, W, G2, AuxWorkKind, QStringLiteral("5"));
            Form25->DTPcker1->SetDate(Day(3, 11));
            Form25->DTPcker1Change(Form25->DTPcker1);
            Enter(false, W, G, AuxWorkKind, QStringLiteral("6"));
            Form25->DTPcker1->SetDate(Day(3, 10));
            Form25->DTPcker1Change(Form25->DTPcker1);
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 10)), "7");
            EXPECT_EQ(Form25->fatigue->RecordCount(), 3);

            // "No" leaves the list as it is
            ASSERT_TRUE(Form25->fatigue->Locate(QStringLiteral("cnt"), 4, {}));
            Responder.Clear();
            Responder.Answer(IDNO);
            Click(Form25->Button7);
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Удаление|Удалить позицию из списка?")});
            EXPECT_EQ(Form25->fatigue->RecordCount(), 3);

            // one of two rows of the cell: the other's hours stay; the other group's cell is untouched
            Responder.Answer(IDYES);
            Click(Form25->Button7);
            EXPECT_EQ(Form25->fatigue->RecordCount(), 2);
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 10)), "3");
            EXPECT_EQ(Cell(W, AuxWorkKind, G2, 0, Day(3, 10)), "5");

            // the last row of the cell: the day is empty, the month row keeps the other day
            ASSERT_TRUE(Form25->fatigue->Locate(QStringLiteral("cnt"), 3, {}));
            Responder.Answer(IDYES);
            Click(Form25->Button7);
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 10)), "");
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 11)), "6");
            EXPECT_EQ(Cell(W, AuxWorkKind, G2, 0, Day(3, 10)), "5");
        });
    });
}

// A double click on the day list's titles or below its rows opens no card over the current
// entry; on a row it is "Изменить" of that row.
TEST_F(AuxWorkTest, ADoubleClickOpensTheCardOnlyOverARow) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 10), [&] {
            Enter(false, W, G, AuxWorkKind, QStringLiteral("4"));
            Enter(false, W2, G, AuxWorkKind, QStringLiteral("3"));
            TDBGrid* g = Form25->DBGrid1;
            ASSERT_EQ(Form25->fatigue->RecordCount(), 2);
            Form25->fatigue->SetRecNo(2);
            const String secondHours = Form25->fatigue->FieldByName(QStringLiteral("cnt"))->AsString();
            Form25->fatigue->First();
            const TRect title = g->CellRect(1, 0);
            const TRect last = g->CellRect(1, g->RowCount() - 1);
            ASSERT_LT(last.Bottom + 10, g->ClientHeight());
            int opened = 0;
            std::vector<String> shown;
            auto count = [&](TCustomForm* F) {
                ++opened;
                EXPECT_EQ(F, Form24);
                shown.push_back(Form24->Edit6->Text());
            };
            Responder.Clear();
            Responder.AnswerModal(count);
            for (const QPointF& at : {QPointF((title.Left + title.Right) / 2.0, (title.Top + title.Bottom) / 2.0),
                                      QPointF((last.Left + last.Right) / 2.0, last.Bottom + 10)}) {
                DoubleClick(g, at);
                EXPECT_EQ(opened, 0);
            }
            // on the second row: its entry
            const TRect second = g->CellRect(1, g->TitleOffset() + 1);
            DoubleClick(g, QPointF((second.Left + second.Right) / 2.0, (second.Top + second.Bottom) / 2.0));
            EXPECT_EQ(opened, 1);
            EXPECT_EQ(shown, std::vector<String>{secondHours});
        });
    });
    EXPECT_TRUE(Messages().empty());
}

// The card's worker and group pickers take a row only from a double click on a row: one on the
// titles (sizing a column) or below the rows picks nobody.
TEST_F(AuxWorkTest, APickersDoubleClickPicksOnlyTheRowUnderIt) {
    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 10), [&] {
            struct TPicker {
                TDirectoryList* List;
                TButton* TForm24::*Opener;
                int TForm24::*Picked;
            } const pickers[] = {{Form5, &TForm24::Button3, &TForm24::PersonId},
                                 {Form26, &TForm24::Button4, &TForm24::GroupId}};
            for (const TPicker& p : pickers) {
                SCOPED_TRACE(p.List->Name().toStdString());
                int picked = -1, second = 0;
                Responder.Clear();
                Responder.AnswerModal([&](TCustomForm* F) {
                    ASSERT_EQ(F, Form24);
                    Form24->*p.Picked = 0;
                    Responder.AnswerModal([&](TCustomForm* L) {
                        ASSERT_EQ(L, p.List);
                        TDBGrid* g = p.List->DBGrid1;
                        TDataSet* rows = p.List->ListDataSet();
                        ASSERT_GE(rows->RecordCount(), 2);
                        rows->SetRecNo(2);
                        second = rows->FieldByName(QStringLiteral("id"))->AsInteger();
                        rows->First();
                        g->SetHeight(g->TitleOffset() * 40 + (rows->RecordCount() + 4) * 40);  // room below the rows
                        const TRect title = g->CellRect(1, 0);
                        const TRect last = g->CellRect(1, g->RowCount() - 1);
                        for (const QPointF& at : {QPointF((title.Left + title.Right) / 2.0, (title.Top + title.Bottom) / 2.0),
                                                  QPointF((last.Left + last.Right) / 2.0, last.Bottom + 10)}) {
                            if (at.y() >= g->ClientHeight()) continue;
                            DoubleClick(g, at);
                            EXPECT_EQ(Form24->*p.Picked, 0);
                            EXPECT_EQ(p.List->ModalResult(), mrNone);
                        }
                        const TRect row = g->CellRect(1, g->TitleOffset() + 1);
                        DoubleClick(g, QPointF((row.Left + row.Right) / 2.0, (row.Top + row.Bottom) / 2.0));
                    });
                    Click(Form24->*p.Opener);
                    picked = Form24->*p.Picked;
                });
                Click(Form25->Button5);
                EXPECT_EQ(picked, second);
            }
        });
    });
    EXPECT_TRUE(Messages().empty());
}

TEST_F(AuxWorkTest, AveragePieceRateOfTheMonth) {
    // piece work: (10 - 0) x 50 in 4 hours and (20 - 2) x 30 in 6 hours give 1040 / 10 = 104 an hour
    const auto piece = [&](const char* Date, int Worker, int Qty, int Brak, double Cena, int Time) {
        Db().Exec("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, ok)"
                  " values(" + S(Worker) + ", 1, 1, " + std::to_string(Cena) + ", " + S(Qty) + ", " + S(Brak) +
                  ", '" + Date + "', 1, 0, " + S(Time) + ", 'no')");
    };
    const auto row = [&](const char* Date, int Worker, int Kind, int Holiday, int Night) {
        Db().Exec("insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, "
                  "i_holiday, i_night) values(10, " + S(Kind) + ", " + S(Worker) + ", '" + Date +
                  "', extract(month from date '" + Date + "'), extract(year from date '" + Date + "'), 1, 8, 1, " +
                  S(Holiday) + ", " + S(Night) + ")");
    };
    piece("2031-03-02", W, 10, 0, 50, 4);
    piece("2031-03-31", W, 20, 2, 30, 6);
    piece("2031-04-01", W, 100, 0, 100, 1);   // next month: not counted
    piece("2031-03-02", W2, 10, 0, 50, 0);    // no hours: rate 0
    row("2031-03-05", W, 7778, 0, 0);
    row("2031-03-06", W, 7778, 0, 1);
    row("2031-03-08", W, 7778, 1, 0);
    row("2031-03-09", W, 7778, 1, 1);
    row("2031-03-10", W, 7777, 0, 0);
    row("2031-03-10", W2, 7778, 0, 0);
    row("2031-03-10", 5, 7778, 0, 0);         // no piece work at all
    row("2031-04-10", W, 7778, 0, 0);         // another month
    // December: from 1 December up to but excluding 1 January
    piece("2031-11-30", 6, 1, 0, 1000, 1);
    piece("2031-12-01", 6, 4, 0, 25, 2);
    piece("2032-01-01", 6, 1, 0, 1000, 1);
    row("2031-12-15", 6, 7778, 0, 0);

    Start();
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 10), [&] {
            Click(Form25->Button1);
            EXPECT_EQ(Form25->fatigue->RecordCount(), 3);
        });
        EXPECT_EQ(Db().Value("select string_agg(d_date||':'||price, ' ' order by d_date) from accounts_dep.fatigue "
                             "where id_p=3 and id_o=7778"),
                  "2031-03-05:104.0000 2031-03-06:124.8000 2031-03-08:208.0000 2031-03-09:249.6000 "
                  "2031-04-10:1.0000");
        EXPECT_EQ(Db().Value("select price from accounts_dep.fatigue where id_o=7777 and i_year=2031"), "1.0000");
        EXPECT_EQ(Db().Value("select string_agg(id_p||':'||price, ' ' order by id_p) from accounts_dep.fatigue "
                             "where id_p in (4, 5) and i_year=2031"),
                  "4:0.0000 5:0.0000");
        InDayList(Day(12, 15), [&] { Click(Form25->Button1); });
        EXPECT_EQ(Db().Value("select price from accounts_dep.fatigue where id_p=6 and i_year=2031"), "50.0000");
    });
}

// A month's average piece rate takes a large floor's server seconds: the day list shows the small
// window of long work meanwhile, whose Escape cancels it with every price as it was; run to its
// end, it prices the month. Another client's lock on one of the month's rows holds the statement
// for as long as the test needs.
TEST_F(AuxWorkTest, TheMonthsAveragePieceRateIsLongWorkThatEscapeCancels) {
    const TLongCancelGrace grace;  // the server is only held up here, never stopped
    Db().Exec("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, ok) "
              "values (" + S(W) + ", 1, 1, 50, 10, 0, '2031-03-02', 1, 0, 4, 'no');"
              "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, i_mnth, i_year, i_smena, cnt, price, "
              "i_holiday, i_night) values (" + S(G) + ", 7778, " + S(W) + ", '2031-03-10', 3, 2031, 1, 8, 1, 0, 0)");
    const std::string price = "select price from accounts_dep.fatigue where id_o=7778 and i_year=2031";
    auto locker = std::make_unique<PgConnection>(Db().ConnInfo());
    locker->Exec("begin; select 1 from accounts_dep.fatigue where id_o=7778 and i_year=2031 for update");

    bool shown = false, cancel = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (int i = 0; i < Screen->FormCount(); ++i) {
            TCustomForm* f = Screen->Forms(i);
            if (f->Name() != u"LongWorkForm" || !f->Visible()) continue;
            if (!shown && cancel) SendKeyToWindow(f->Handle(), Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
            shown = true;
        }
    });
    Start();
    ASSERT_NE(Form23, nullptr) << (Messages().empty() ? std::string() : Messages().front().toStdString());
    watch.start(20);
    SignIn(AdminWord2, [&] {
        InDayList(Day(3, 10), [&] {
            Responder.Clear();
            Press(Form25->Button1);
            EXPECT_TRUE(shown);
            EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
            EXPECT_EQ(Db().Value(price), "1.0000");
            EXPECT_TRUE(Form25->fatigue->Active());

            // the lock gone, the same button prices the month
            locker.reset();
            shown = false;
            cancel = false;
            Press(Form25->Button1);
            EXPECT_TRUE(shown);
            EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
            EXPECT_EQ(Db().Value(price), "125.0000");
            EXPECT_EQ(Form25->fatigue->FieldByName(QStringLiteral("price"))->AsFloat(), 125.0);
        });
    });
}

// ---- helper additional pay ---------------------------------------------------------------------

TEST(HelperPayRules, RatePerHour) {
    struct Case {
        int Kind;
        double Price;
        int Qty, Brak, Hours;
        double Rate;
    } const cases[] = {{0, 10, 100, 4, 8, 84}, {1, 10, 100, 4, 8, 144}, {0, 1, 1, 0, 3, 0.23},
                       {1, 2.5, 7, 0, 3, 7}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(HelperRate(c.Kind, c.Price, c.Qty, c.Brak, c.Hours), c.Rate) << c.Kind << ' ' << c.Price;
}

class HelperPayTest : public AuxWorkTest {
protected:
    // "Добавить" of the helper section: the worker picked from the list, Hours entered.
    void AddHelperOf(int Worker, const String& Hours) {
        Responder.AnswerModal([=, this](TCustomForm* F) {
            ASSERT_EQ(F, Form5);
            EXPECT_EQ(Form5->Tag(), pmHelper);
            ASSERT_TRUE(DataModule6->Workers->Locate(QStringLiteral("id"), Worker, {}));
            Responder.AnswerModal([=](TCustomForm* D) {
                ASSERT_EQ(D, Form132);
                EXPECT_EQ(Form132->Edit1->Text(), String());
                Form132->Edit1->SetText(Hours);
                Click(Form132->Button1);
            });
            Click(Form5->Button2);
        });
        Press(Form11->Button5);
    }
    // A new record saved on the card (price 10, 100 pieces, 4 defects, 8 hours); Action runs in
    // its helper stage.
    void InHelperStage(std::function<void()> Action, int Worker = 1, const char* Hours = "8") {
        Responder.AnswerModal([=, this](TCustomForm*) {
            Form11->WorkerId = Worker;
            Form11->Edit1->SetText(QStringLiteral("Рабочий"));
            Form11->OperationId = 1;
            Form11->ProductId = 1;
            Form11->Price = 10;
            Form11->Edit2->SetText(QStringLiteral("СТ-100; Резка; Заготовки"));
            Form11->Edit3->SetText(QStringLiteral("100"));
            Form11->Edit4->SetText(QStringLiteral("4"));
            Form11->Edit6->SetText(QString::fromLatin1(Hours));
            Form11->DTimeP->SetDate(Day(3, 3));
            Click(Form11->Button1);
            ASSERT_GT(Form11->RecordKey, 0) << (Messages().empty() ? std::string() : Messages().back().toStdString());
            Action();
        });
        Click(Form1->Button1);
    }
    std::string Temps() { return Db().Value("select count(*) from accounts_dep.person_temp"); }
};

TEST_F(HelperPayTest, HoursDialogTakesTheWholeHoursOfOneShift) {
    Start();
    struct Case {
        const char* Text;
        int Result;           // mrNone: the dialog stays open for a correction
        const char* Message;  // "" none
    } const cases[] = {
        {"0", mrCancel, "Значение должно быть больше 0!"},
        {"", mrCancel, "Значение должно быть больше 0!"},
        {"4", mrOk, ""},
        {"24", mrOk, ""},
        {"25", mrNone, "Больше 24 ч. в смену не бывает!"},
        {"100", mrNone, "Больше 24 ч. в смену не бывает!"},
        {"99999999999", mrNone, "Больше 24 ч. в смену не бывает!"},
        {"7,5", mrNone, "Часы вводятся целым числом (от 1 до 24), без дробной части!"},
        {"7.5", mrNone, "Часы вводятся целым числом (от 1 до 24), без дробной части!"},
    };
    for (const Case& c : cases) {
        Responder.Clear();
        Form132->SetModalResult(mrNone);
        Form132->Edit1->SetText(QString::fromLatin1(c.Text));
        Click(Form132->Button1);
        EXPECT_EQ(Form132->ModalResult(), c.Result) << c.Text;
        if (*c.Message) {
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + QString::fromUtf8(c.Message)}) << c.Text;
            EXPECT_EQ(Responder.LastCall().DlgType, mtError);
        } else {
            EXPECT_TRUE(Messages().empty()) << c.Text;
        }
    }
}

TEST_F(HelperPayTest, HelpersBecomeRecordRows) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        InHelperStage([&] {
            EXPECT_FALSE(Form11->Button5->Enabled());
            Form11->CheckBox1->SetChecked(true);
            EXPECT_TRUE(Form11->Button5->Enabled() && Form11->Button6->Enabled() && Form11->RadioGroup1->Enabled());

            // auxiliary worker: 0.7 x 10 x 96 / 8 = 84 an hour; a paint operator 144
            Form11->RadioGroup1->SetItemIndex(0);
            AddHelperOf(5, QStringLiteral("4"));
            AddHelperOf(5, QStringLiteral("4"));
            Form11->RadioGroup1->SetItemIndex(1);
            AddHelperOf(6, QStringLiteral("2"));
            EXPECT_EQ(Db().Value("select string_agg(id_person||':'||f_count||'x'||f_time, ' ' order by id) from "
                                 "accounts_dep.person_temp where id_smena=" + S(Form11->RecordKey)),
                      "5:84x4 5:84x4 6:144x2");
            EXPECT_EQ(Form11->person->RecordCount(), 3);
            ASSERT_TRUE(Form11->person->Locate(QStringLiteral("id"), 6, {}));
            EXPECT_EQ(Form11->person->FieldByName(QStringLiteral("f_count"))->AsFloat(), 288);

            // the hours dialog cancelled: nothing added
            Responder.AnswerModal([&](TCustomForm*) {
                Responder.AnswerModal([](TCustomForm*) {}, mrCancel);
                Click(Form5->Button2);
            });
            Press(Form11->Button5);
            EXPECT_EQ(Form11->person->RecordCount(), 3);

            // delete asks first
            Responder.Answer(IDNO);
            Press(Form11->Button7);
            EXPECT_EQ(Form11->person->RecordCount(), 3);
            Responder.Answer(IDYES);
            Press(Form11->Button7);
            EXPECT_EQ(Form11->person->RecordCount(), 2);

            Press(Form11->Button6);
            EXPECT_FALSE(Form11->person->Active());
            EXPECT_TRUE(Form11->Button1->Enabled());
        });
        EXPECT_EQ(Temps(), "0");
        EXPECT_EQ(Db().Value("select string_agg(w_id||' '||i_id||' '||cena||' '||kol_vo||' '||brak||' '||data||' '||"
                             "smena||' '||time||' '||ok, ', ' order by id) from accounts_dep.smena where o_id=7779 "
                             "and data='2031-03-03'"),
                  "5 1 336 1 0 2031-03-03 1 4 no, 5 1 336 1 0 2031-03-03 1 4 no");
        // the helper's day cell holds his hours, as summing the day again gives them: a later
        // save or a rebuild leaves it as it is
        EXPECT_EQ(Db().Value("select d3 from accounts_dep.h_dizuv where w_id=5 and smena=1 and month=3 and year=2031"), "8");
        RecomputeDayCells(DataModule6->ADO_DB, {ProductionDayCell(5, 1, EncodeDate(2031, 3, 3))});
        EXPECT_EQ(Db().Value("select d3 from accounts_dep.h_dizuv where w_id=5 and smena=1 and month=3 and year=2031"), "8");
        EXPECT_EQ(Db().Value("select count(*) from accounts_dep.h_dizuv where w_id=5 and year=2031"), "1");

        // a card closed without "Сохранить" leaves no helper behind and writes no record row
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(7, QStringLiteral("3"));
            EXPECT_EQ(Temps(), "1");
        }, 2);
        EXPECT_EQ(Temps(), "0");
        EXPECT_EQ(Db().Value("select count(*) from accounts_dep.smena where o_id=7779 and w_id=7"), "0");
    });
}

// The helper list is changed through "Добавить" and "Удалить" only: the grid's own delete key
// (Ctrl+Delete) neither removes a helper unasked nor sends a delete of the list's joined rows.
// A record or its helpers saved while the main window's list of the shift cannot be read again
// (here a table of its query gone from the server) stay saved once, and the card closes saying that
// they are and why the list is not shown: a second "Запись" would write the record again.
TEST_F(HelperPayTest, ASaveClosesTheCardThoughTheShiftListCannotBeReadAgain) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    const auto listNotRead = [](const String& Done) {
        return std::vector<String>{QStringLiteral("Ошибка|") + Done + u'\n' + ListNotReadAgainMessage};
    };
    const auto records = [&](int Worker, int Operation) {
        return Db().Value("select count(*) from accounts_dep.smena where data='2031-03-03' and w_id=" + S(Worker) +
                          " and o_id=" + S(Operation));
    };
    SignIn(AdminWord2, [&] {
        Responder.AnswerModal([&](TCustomForm* F) {
            ASSERT_EQ(F, Form11);
            Form11->WorkerId = 1;
            Form11->Edit1->SetText(QStringLiteral("Рабочий"));
            Form11->OperationId = 1;
            Form11->ProductId = 1;
            Form11->Price = 10;
            Form11->Edit2->SetText(QStringLiteral("СТ-100; Резка; Заготовки"));
            Form11->Edit3->SetText(QStringLiteral("100"));
            Form11->Edit6->SetText(QStringLiteral("8"));
            Form11->DTimeP->SetDate(Day(3, 3));
            Db().Exec("alter table accounts_dep.vid_oper rename to vid_oper_away");
            Responder.Clear();
            Click(Form11->Button1);
            Db().Exec("alter table accounts_dep.vid_oper_away rename to vid_oper");
            EXPECT_GT(Form11->RecordKey, 0);
            EXPECT_NE(Form11->ModalResult(), mrNone);  // closed
            EXPECT_EQ(Messages(), listNotRead(RecordWrittenText));
            EXPECT_FALSE(Form11->Button1->Enabled());
        });
        Click(Form1->Button1);
        EXPECT_EQ(records(1, 1), "1");
        EXPECT_EQ(Db().Value("select d3 from accounts_dep.h_dizuv where w_id=1 and smena=1 and month=3 and year=2031"), "8");

        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(5, QStringLiteral("4"));
            Db().Exec("alter table accounts_dep.vid_oper rename to vid_oper_away");
            Responder.Clear();
            Press(Form11->Button6);
            Db().Exec("alter table accounts_dep.vid_oper_away rename to vid_oper");
            EXPECT_NE(Form11->ModalResult(), mrNone);
            EXPECT_EQ(Messages(), listNotRead(HelperPayWrittenText));
        }, 2);
        EXPECT_EQ(records(2, 1), "1");
        EXPECT_EQ(records(5, 7779), "1");
        EXPECT_EQ(Temps(), "0");
    });
}

// A helper added while his list cannot be read again stays collected; "Сохранить" writes only
// what the list shows, so with the list not shown it shows it first and writes nothing.
TEST_F(HelperPayTest, HelpersAreSavedOnlyAsTheListShowsThem) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            Responder.Clear();
            Responder.AnswerModal([&](TCustomForm* F) {
                ASSERT_EQ(F, Form5);
                ASSERT_TRUE(DataModule6->Workers->Locate(QStringLiteral("id"), 5, {}));
                Responder.AnswerModal([&](TCustomForm*) {
                    Form132->Edit1->SetText(QStringLiteral("4"));
                    Click(Form132->Button1);
                    // the list of the helpers is read again after the pick
                    Db().Exec("alter table accounts_dep.person rename to person_away");
                });
                Click(Form5->Button2);
            });
            Press(Form11->Button5);
            Db().Exec("alter table accounts_dep.person_away rename to person");
            EXPECT_EQ(Messages().size(), 1u);  // the list's error
            EXPECT_FALSE(Form11->person->Active());
            EXPECT_EQ(Temps(), "1");

            Responder.Clear();
            Press(Form11->Button6);
            EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
            EXPECT_EQ(Form11->ModalResult(), mrNone);
            EXPECT_EQ(Form11->person->RecordCount(), 1);
            EXPECT_EQ(Db().Value("select count(*) from accounts_dep.smena where o_id=7779 and data='2031-03-03'"), "0");

            Press(Form11->Button6);
            EXPECT_NE(Form11->ModalResult(), mrNone);
        });
        EXPECT_EQ(Temps(), "0");
        EXPECT_EQ(Db().Value("select count(*) from accounts_dep.smena where o_id=7779 and data='2031-03-03'"), "1");
    });
}

// "Удалить" over a helper list that could not be read again after a pick shows the list first
// and asks nothing: no helper the user has not seen is removed, and the button is not left
// without effect until the card is opened again.
TEST_F(HelperPayTest, AHelperListNotShownIsShownBeforeAHelperIsRemoved) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            Responder.AnswerModal([&](TCustomForm*) {
                ASSERT_TRUE(DataModule6->Workers->Locate(QStringLiteral("id"), 5, {}));
                Responder.AnswerModal([&](TCustomForm*) {
                    Form132->Edit1->SetText(QStringLiteral("4"));
                    Click(Form132->Button1);
                    Db().Exec("alter table accounts_dep.person rename to person_away");
                });
                Click(Form5->Button2);
            });
            Press(Form11->Button5);
            Db().Exec("alter table accounts_dep.person_away rename to person");
            ASSERT_FALSE(Form11->person->Active());

            Responder.Clear();
            Click(Form11->Button7);
            EXPECT_EQ(Responder.CallCount(), 0);
            ASSERT_TRUE(Form11->person->Active());
            EXPECT_EQ(Form11->person->RecordCount(), 1);
            EXPECT_EQ(Temps(), "1");

            Responder.Answer(IDYES);
            Click(Form11->Button7);
            EXPECT_EQ(Temps(), "0");
        });
    });
}

TEST_F(HelperPayTest, TheHelperListIsChangedOnlyThroughItsButtons) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(5, QStringLiteral("4"));
            ASSERT_EQ(Form11->person->RecordCount(), 1);
            Responder.Clear();
            Form11->DBGrid1->SetFocus();
            SendKey(Form11->DBGrid1->Handle(), Qt::Key_Delete, Qt::ControlModifier);
            SendKey(Form11->DBGrid1->Handle(), Qt::Key_Insert);
            SendKey(Form11->DBGrid1->Handle(), Qt::Key_Down);
            EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
            EXPECT_EQ(Form11->person->State(), dsBrowse);
            EXPECT_EQ(Form11->person->RecordCount(), 1);
            EXPECT_EQ(Temps(), "1");
            EXPECT_EQ(Db().Value("select count(*) from accounts_dep.person where id=5"), "1");
        });
    });
}

// A helper removed is removed whether or not the list can be read again after it, and the box
// says so (the list's own error would say that nothing was done).
TEST_F(HelperPayTest, AHelperRemovedSaysItIsThoughTheListCannotBeReadAgain) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(5, QStringLiteral("4"));
            ASSERT_EQ(Form11->person->RecordCount(), 1);
            Responder.Clear();
            Responder.Answer(IDYES);
            Db().Exec("alter table accounts_dep.person rename to person_away");
            Click(Form11->Button7);
            Db().Exec("alter table accounts_dep.person_away rename to person");
            const std::vector<String> shown = Messages();
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.back(), QStringLiteral("Ошибка|") + RecordDeletedText + u'\n' + ListReadAtNextCommandMessage);
            EXPECT_EQ(Temps(), "0");
        });
    });
}

// A card closed before any save of it has collected no helper: it sends nothing to the server, so
// helpers another client collects under key 0 stay, and a card only looked at closes while the
// server stands still.
TEST_F(HelperPayTest, ACardClosedBeforeASaveLeavesTheCollectedHelpersAlone) {
    Db().Exec("insert into accounts_dep.person_temp(id_smena, id_person, f_count, f_time) values (0, 5, 84, 4)");
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        bool shown = false;
        Responder.Clear();
        Responder.AnswerModal([&](TCustomForm* Card) {
            ASSERT_EQ(Card, Form11);
            shown = true;
            EXPECT_EQ(Form11->RecordKey, 0);
            Form11->Edit3->SetText(QStringLiteral("5"));
            Click(Form11->Button2);
            EXPECT_EQ(Form11->ModalResult(), mrCancel);
        });
        Click(Form1->Button1);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
        EXPECT_EQ(Temps(), "1");
    });
}

TEST_F(HelperPayTest, ARecordWithoutHoursRefusesBeforeAWorkerIsPicked) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            Responder.Clear();
            Press(Form11->Button5);
            EXPECT_EQ(Messages(), (std::vector<String>{QStringLiteral("Ошибка|Время по позиции должно быть больше 0!")}));
            for (const auto& c : Responder.Calls()) EXPECT_NE(c.Kind, TScriptedResponder::ckShowModal);
            EXPECT_EQ(Temps(), "0");
        }, 1, "0");
    });
}

TEST_F(HelperPayTest, AHelperPastHisShiftRefusesTheWholeSave) {
    // helper 6 already has 20 hours on the record's date and shift: 8 more would make 28
    Db().Exec("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, ok) "
              "values (6, 1, 2, 1, 1, 0, '2031-03-03', 1, 0, 20, 'no')");
    const String fio = QString::fromStdString(Db().Value("select trim(fio) from accounts_dep.person where id=6"));
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(5, QStringLiteral("4"));
            AddHelperOf(6, QStringLiteral("8"));
            Responder.Clear();
            Press(Form11->Button6);
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + fio + QStringLiteral(": ") +
                                                      ShiftHoursMessage(20, 28)});
            // nothing written, the helpers still collected, the card in its helper stage
            EXPECT_EQ(Temps(), "2");
            EXPECT_EQ(Db().Value("select count(*) from accounts_dep.smena where o_id=7779 and data='2031-03-03'"), "0");
            EXPECT_TRUE(Form11->person->Active());
            EXPECT_TRUE(Form11->Button6->Enabled());
            // with the other helper's hours alone it goes through
            ASSERT_TRUE(Form11->person->Locate(QStringLiteral("id"), 6, {}));
            Responder.Answer(IDYES);
            Press(Form11->Button7);
            Press(Form11->Button6);
        });
        EXPECT_EQ(Db().Value("select string_agg(w_id||':'||time, ' ') from accounts_dep.smena where o_id=7779 and "
                             "data='2031-03-03'"),
                  "5:4");
    });
}

// The same record edited on two clients at once gives both cards one key, and a record can be
// deleted while its card collects helpers: "Сохранить" writes the helpers its list shows and no
// other, refuses a list another card changed and a record gone (nothing written, the card open),
// and closing the card leaves the helpers another card collected.
TEST_F(HelperPayTest, ACardsHelpersAreNotTakenForAnotherCardsNorPaidOnARecordGone) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    const auto paid = [&] {
        return Db().Value("select coalesce(string_agg(w_id||':'||time, ' ' order by id), '') from accounts_dep.smena "
                          "where o_id=7779 and data='2031-03-03'");
    };
    const auto collected = [&] {
        return Db().Value("select coalesce(string_agg(id_person::text, ' ' order by id), '') from accounts_dep.person_temp");
    };
    const auto collectElsewhere = [&](int Key) {
        Db().Exec("insert into accounts_dep.person_temp(id_smena, id_person, f_count, f_time) values (" + S(Key) +
                  ", 6, 84, 2)");
    };
    SignIn(AdminWord2, [&] {
        // a helper another card collects meanwhile is neither written nor removed by this one
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(5, QStringLiteral("4"));
            collectElsewhere(Form11->RecordKey);
            Responder.Clear();
            Press(Form11->Button6);
            EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
            EXPECT_NE(Form11->ModalResult(), mrNone);
        });
        EXPECT_EQ(paid(), "5:4");
        EXPECT_EQ(collected(), "6");
        Db().Exec("delete from accounts_dep.person_temp");

        // a helper the list shows that another card removed (or wrote): refused, nothing written
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(5, QStringLiteral("4"));
            AddHelperOf(7, QStringLiteral("3"));
            Db().Exec("delete from accounts_dep.person_temp where id_person=7");
            collectElsewhere(Form11->RecordKey);
            Responder.Clear();
            Press(Form11->Button6);
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + RecordChangedMessage});
            EXPECT_EQ(Form11->ModalResult(), mrNone);
            EXPECT_EQ(collected(), "5 6");
        }, 2);
        EXPECT_EQ(paid(), "5:4");
        EXPECT_EQ(collected(), "6");  // the card closed: its own helper went, the other card's stays
        Db().Exec("delete from accounts_dep.person_temp");

        // the record deleted by another client: its helpers are refused, not paid on nothing
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            Db().Exec("delete from accounts_dep.smena where id=" + S(Form11->RecordKey));
            AddHelperOf(6, QStringLiteral("2"));
            Responder.Clear();
            Press(Form11->Button6);
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + RecordGoneMessage});
            EXPECT_EQ(Form11->ModalResult(), mrNone);
        }, 3);
        EXPECT_EQ(paid(), "5:4");
        EXPECT_EQ(collected(), "");
    });
}

// The helpers' pay is derived from the record as the card saved it: a record another client changed
// since (its quantity, hours or price) refuses their save, and nothing is paid on earnings the
// record no longer has; another client's acceptance mark changes no earnings, and the save writes.
TEST_F(HelperPayTest, HelpersOfARecordChangedSinceItsSaveAreRefused) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    const auto paid = [&] {
        return Db().Value("select coalesce(string_agg(w_id||':'||cena, ' ' order by id), '') from accounts_dep.smena "
                          "where o_id=7779 and data='2031-03-03'");
    };
    const auto collected = [&] {
        return Db().Value("select coalesce(string_agg(id_person::text, ' ' order by id), '') from accounts_dep.person_temp");
    };
    struct TCase {
        const char* Change;
        const char* Sql;
        int Worker;  // of the record: each case saves a record of its own
    } const cases[] = {
        {"quantity", "update accounts_dep.smena set kol_vo=10 where id=%1", 1},
        {"hours", "update accounts_dep.smena set time=2 where id=%1", 2},
        {"price", "update accounts_dep.smena set cena=1 where id=%1", 3},
    };
    SignIn(AdminWord2, [&] {
        for (const TCase& c : cases) {
            InHelperStage([&] {
                Form11->CheckBox1->SetChecked(true);
                AddHelperOf(5, QStringLiteral("4"));
                Db().Exec(QString::fromUtf8(c.Sql).arg(Form11->RecordKey).toStdString());
                Responder.Clear();
                Press(Form11->Button6);
                EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + HelperRecordChangedMessage})
                    << c.Change;
                EXPECT_EQ(Form11->ModalResult(), mrNone) << c.Change;
                EXPECT_EQ(collected(), "5") << c.Change;
                EXPECT_FALSE(DataModule6->ADO_DB->InTransaction()) << c.Change;
            }, c.Worker);
            EXPECT_EQ(paid(), "") << c.Change;
            EXPECT_EQ(collected(), "") << c.Change;
        }
        // the record's acceptance toggled by another client: its earnings are as saved
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(5, QStringLiteral("4"));
            Db().Exec("update accounts_dep.smena set ok='ok' where id=" + S(Form11->RecordKey));
            Responder.Clear();
            Press(Form11->Button6);
            EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
        }, 4);
        EXPECT_EQ(paid(), "5:336");
    });
}

TEST_F(HelperPayTest, NewKeepsTheHelpersOfThePreviousRecordAndACopyShowsNoneOfThem) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        int first = 0;
        InHelperStage([&] {
            first = Form11->RecordKey;
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(5, QStringLiteral("4"));
            // "Новый": a new record in the same card; the collected helper stays under its record
            Press(Form11->Button8);
            EXPECT_EQ(Form11->RecordKey, 0);
            EXPECT_FALSE(Form11->person->Active());
            EXPECT_EQ(Db().Value("select count(*) from accounts_dep.person_temp where id_smena=" + S(first)), "1");
        });
        // the card closed on key 0: the earlier record's helper is still collected
        EXPECT_EQ(Db().Value("select count(*) from accounts_dep.person_temp where id_smena=" + S(first)), "1");

        // a card with a helper listed, closed; then a copy: the copy lists no helper
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(7, QStringLiteral("2"));
            EXPECT_EQ(Form11->person->RecordCount(), 1);
        }, 2);
        TADOQuery* q = DataModule6->Smena1;
        ASSERT_TRUE(q->Active() && q->Locate(QStringLiteral("w_id"), 2, {}));
        bool shown = false;
        Responder.AnswerModal([&](TCustomForm* Card) {
            ASSERT_EQ(Card, Form11);
            shown = true;
            EXPECT_EQ(Form11->Tag(), 3);
            EXPECT_FALSE(Form11->person->Active());
        });
        Form1->N21Click(nullptr);
        EXPECT_TRUE(shown);
    });
}

// The operations list offers every operation, also the helper-pay one (7779) and one without a
// norm yet: neither prices a record. The first is passed over as 7777 and 7778 are; the second is
// refused with a message that says where its price is set. The list stays open, nothing is written.
TEST_F(HelperPayTest, NeitherTheHelperPayNorAnUnpricedOperationCanBePickedIntoARecord) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5004, 6, 0, 2, 0)");
    const std::string records = "select count(*) from accounts_dep.smena where o_id in (7779, 5004)";
    const std::string before = Db().Value(records);
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        Responder.AnswerModal([&](TCustomForm* Card) {
            ASSERT_EQ(Card, Form11);
            Form11->OperationId = 0;
            Form11->Edit2->Clear();
            Responder.AnswerModal([&](TCustomForm* List) {
                ASSERT_EQ(List, Form4);
                TDataSet* oper = DataModule6->Oper;
                for (const int id : {7779, 5004}) {
                    SCOPED_TRACE(id);
                    ASSERT_TRUE(oper->Locate(QStringLiteral("id"), id, {}));
                    Responder.Clear();
                    Click(Form4->Button2);
                    EXPECT_EQ(Form4->ModalResult(), mrNone);  // still open
                    if (id == 5004) {
                        EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + UnpricedOperationMessage});
                    } else {
                        EXPECT_TRUE(Messages().empty());
                    }
                }
            });
            Click(Form11->Button4);
            EXPECT_EQ(Form11->OperationId, 0);
            EXPECT_TRUE(Form11->Edit2->Text().isEmpty());
            // the card is not filled: "Запись" writes nothing
            Responder.Clear();
            Click(Form11->Button1);
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|") + CardNotFilledMessage});
        });
        Click(Form1->Button1);
    });
    EXPECT_EQ(Db().Value(records), before);
}

TEST_F(HelperPayTest, AHelperTheServerRefusesIsRefusedInTheCardsWords) {
    Db().Exec("create function pg_temp_refuse_helper() returns trigger language plpgsql as $$ begin raise exception "
              "'helper refused by the server'; end $$;"
              "create trigger refuse_helper before insert on accounts_dep.person_temp for each row execute function "
              "pg_temp_refuse_helper()");
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        InHelperStage([&] {
            Form11->CheckBox1->SetChecked(true);
            Responder.Clear();
            AddHelperOf(2, QStringLiteral("4"));
            // the card's line and what became of the action; the server's own text goes to the log
            EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|Невозможно сохранить данные в БД!\n") +
                                                      DatabaseErrorLead});
            EXPECT_EQ(Temps(), "0");
        });
    });
    Db().Exec("drop trigger refuse_helper on accounts_dep.person_temp; drop function pg_temp_refuse_helper()");
}

// ---- writes given up on a stopped server ---------------------------------------------------------

// A user who gives up the wait of a write with Escape while the server stands still is told that it
// was not done; once the server runs again the database says the same, whatever the stopped session
// was sent. A commit given up has an outcome the client cannot know: it says so, and finds out from
// the server before the save runs again.
class GivenUpWriteTest : public HelperPayTest {
protected:
    TServerStopLock ServerStopLock;
    TShortServerWaits Waits;
    // The record the card saves in InHelperStage (worker 1, 2031-03-03, 100 pieces).
    std::string Records() {
        return Db().Value("select count(*) from accounts_dep.smena where w_id=1 and data='2031-03-03' and kol_vo=100 "
                          "and o_id=1");
    }
    // A double click on the main window's row of record Id.
    void ToggleRecord(int Id) {
        TADOQuery* q = DataModule6->Smena1;
        ASSERT_TRUE(q->Locate(QStringLiteral("id"), Id, {}));
        TDBGrid* g = Form1->DBGrid2;
        const TRect r = g->CellRect(g->Col(), g->Row());
        DoubleClick(g, QPointF((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0));
    }
};

TEST_F(GivenUpWriteTest, EveryWriteGivenUpStaysUndoneWhenTheServerRunsAgain) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        struct Case {
            const char* Name;
            const char* Statement;  // the write the server stops at
            std::function<void()> Act;
            std::function<std::string()> State;
        };
        // one given-up write after another, each on the session made again by the next one
        auto run = [&](const Case& c) {
            SCOPED_TRACE(c.Name);
            // the user goes on (after a wait given up, the client makes no new session before that)
            SendKey(Form1->Handle(), Qt::Key_Shift);
            const std::string before = c.State();
            TServerStop stop(Db());
            stop.Arm(QString::fromUtf8(c.Statement));
            Responder.Clear();
            c.Act();
            EXPECT_TRUE(stop.Stopped() && stop.Escaped());
            std::vector<String> m;
            for (const String& shown : Messages())
                if (shown.startsWith(QStringLiteral("Ошибка|"))) m.push_back(shown);
            ASSERT_EQ(m.size(), 1u);
            EXPECT_TRUE(m[0].contains(QStringLiteral("действие не выполнено"))) << m[0].toStdString();
            EXPECT_FALSE(m[0].contains(QStringLiteral("timeout"))) << m[0].toStdString();
            stop.ResumeSessionFirst();
            EXPECT_EQ(c.State(), before);
        };
        int record = 0;
        InHelperStage([&] {
            record = Form11->RecordKey;
            Form11->CheckBox1->SetChecked(true);
            AddHelperOf(5, QStringLiteral("4"));
            const Case inCard[] = {
                {"a helper added", "insert into accounts_dep.person_temp", [&] { AddHelperOf(6, QStringLiteral("2")); },
                 [&] { return Temps(); }},
                {"a helper removed", "DELETE FROM accounts_dep.person_temp WHERE id=",
                 [&] {
                     Responder.Answer(IDYES);
                     Press(Form11->Button7);
                 },
                 [&] { return Temps(); }},
                {"the helpers saved", "with moved as", [&] { Press(Form11->Button6); },
                 [&] { return Temps() + "/" + Db().Value("select count(*) from accounts_dep.smena where o_id=7779"); }},
            };
            for (const Case& c : inCard) run(c);
            // the card stays in its helper stage with its helper for another try
            EXPECT_TRUE(Form11->person->Active() && Form11->Button6->Enabled());
        });
        // the day list's writes: an entry added, one deleted, the month's average piece rate
        InDayList(Day(3, 3), [&] {
            Enter(false, W, G, AveragePieceKind, QStringLiteral("4"));
            ASSERT_EQ(Rows(), "1");
            const auto state = [&] {
                return Rows() + "/" + Db().Value("select string_agg(cnt||'x'||price, ' ') from accounts_dep.fatigue "
                                                 "where i_year >= 2031") + "/" + Cell(W, AveragePieceKind, G, 0, Day(3, 3));
            };
            const Case inDayList[] = {
                {"an entry added", "INSERT INTO accounts_dep.fatigue",
                 [&] { Enter(false, W2, G, AuxWorkKind, QStringLiteral("2")); }, state},
                {"an entry deleted", "delete from accounts_dep.fatigue",
                 [&] {
                     Responder.Answer(IDYES);
                     Press(Form25->Button7);
                 },
                 state},
            };
            for (const Case& c : inDayList) run(c);
            // The month's average piece rate runs as long work: Escape on its small window cancels
            // it without a word, and what the stopped server was sent stays undone.
            {
                SendKey(Form1->Handle(), Qt::Key_Shift);
                const std::string before = state();
                TServerStop stop(Db());
                stop.Arm(QStringLiteral("update accounts_dep.fatigue f set price"));
                Responder.Clear();
                Press(Form25->Button1);
                EXPECT_TRUE(stop.Stopped() && stop.Escaped());
                EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
                stop.ResumeSessionFirst();
                EXPECT_EQ(state(), before);
            }
        });
        const Case inMainWindow[] = {
            {"the acceptance toggled", "update accounts_dep.smena set ok", [&] { ToggleRecord(record); },
             [&] { return Db().Value("select ok from accounts_dep.smena where id=" + S(record)); }},
            {"a statement run on its own (the directories' saves)", "insert into accounts_dep.vid_oper",
             [&] {
                 try {
                     SqlExecute(DataModule6->ADO_DB, QStringLiteral("insert into accounts_dep.vid_oper(vid) values ('Ж')"));
                 } catch (...) {
                     Application->HandleException(Form1);
                 }
             },
             [&] { return Db().Value("select count(*) from accounts_dep.vid_oper where vid='Ж'"); }},
        };
        for (const Case& c : inMainWindow) run(c);
        // and the next toggle works on a new session
        Responder.Clear();
        ToggleRecord(record);
        EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
        EXPECT_EQ(Db().Value("select ok from accounts_dep.smena where id=" + S(record)), "ok");
    });
}

TEST_F(GivenUpWriteTest, ASaveWhoseCommitWasGivenUpIsFoundOutBeforeItRunsAgain) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        for (const bool made : {true, false}) {
            SCOPED_TRACE(made ? "the server made the commit" : "the server ended the session first");
            Db().Exec("delete from accounts_dep.smena where data='2031-03-03'; delete from accounts_dep.h_dizuv where year=2031");
            Responder.Clear();
            Responder.AnswerModal([&](TCustomForm*) {
                Form11->WorkerId = 1;
                Form11->Edit1->SetText(QStringLiteral("Рабочий"));
                Form11->OperationId = 1;
                Form11->ProductId = 1;
                Form11->Price = 10;
                Form11->Edit2->SetText(QStringLiteral("СТ-100; Резка; Заготовки"));
                Form11->Edit3->SetText(QStringLiteral("100"));
                Form11->Edit4->SetText(QStringLiteral("4"));
                Form11->Edit6->SetText(QStringLiteral("8"));
                Form11->DTimeP->SetDate(Day(3, 3));
                {
                    // the server stops with the save's COMMIT on its way
                    TServerStop stop(Db());
                    stop.Arm(QStringLiteral("select txid_current_if_assigned()"), /*AfterIt=*/true, 800);
                    Click(Form11->Button1);
                    EXPECT_TRUE(stop.Stopped() && stop.Escaped());
                    const auto m = Messages();
                    ASSERT_EQ(m.size(), 1u);
                    EXPECT_TRUE(m[0].startsWith(QStringLiteral("Ошибка|") + OutcomeUnknownMessage)) << m[0].toStdString();
                    EXPECT_FALSE(m[0].contains(QStringLiteral("не выполнено"))) << m[0].toStdString();
                    EXPECT_EQ(Form11->RecordKey, 0);
                    EXPECT_TRUE(Form11->Button1->Enabled());
                    if (made) stop.ResumeSessionFirst();
                    else stop.ResumePostmasterFirst();
                }
                EXPECT_EQ(Records(), made ? "1" : "0");
                // "Запись" again: what became of the first save is asked first
                Responder.Clear();
                Click(Form11->Button1);
                if (made) {
                    EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Сделка|") + SavedAfterAllMessage});
                } else {
                    EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
                }
                EXPECT_GT(Form11->RecordKey, 0);
                EXPECT_FALSE(Form11->Button1->Enabled());  // the helper stage
                EXPECT_TRUE(GivenUpCommits(DataModule6->ADO_DB).empty());
            });
            Click(Form1->Button1);
            EXPECT_EQ(Records(), "1");
            EXPECT_EQ(Db().Value("select d3 from accounts_dep.h_dizuv where w_id=1 and smena=1 and month=3 and year=2031"), "8");
        }
    });
}

// A helper whose collection was given up at its commit: the box says the outcome is not known, not
// that nothing was saved; the helper list is read again before it is paid; and a card closed with
// its helpers unpaid takes that helper with it whether or not the server made him.
TEST_F(GivenUpWriteTest, AHelperWhoseCommitWasGivenUpIsNotSaidUnsavedAndGoesWithTheCard) {
    Start();
    Form1->DateT->SetDate(Day(3, 3));
    SignIn(AdminWord2, [&] {
        for (const bool made : {true, false}) {
            SCOPED_TRACE(made ? "the server made the commit" : "the server ended the session first");
            Db().Exec("delete from accounts_dep.person_temp; delete from accounts_dep.smena where data='2031-03-03'; "
                      "delete from accounts_dep.h_dizuv where year=2031");
            InHelperStage([&] {
                Form11->CheckBox1->SetChecked(true);
                Responder.Clear();
                {
                    TServerStop stop(Db());
                    stop.Arm(QStringLiteral("select txid_current_if_assigned()"), /*AfterIt=*/true, 800);
                    AddHelperOf(5, QStringLiteral("4"));
                    EXPECT_TRUE(stop.Stopped() && stop.Escaped());
                    const auto m = Messages();
                    ASSERT_EQ(m.size(), 1u);
                    EXPECT_TRUE(m[0].startsWith(QStringLiteral("Ошибка|") + OutcomeUnknownMessage)) << m[0].toStdString();
                    EXPECT_FALSE(m[0].contains(HelperNotSavedMessage)) << m[0].toStdString();
                    if (made)
                        stop.ResumeSessionFirst();
                    else
                        stop.ResumePostmasterFirst();
                }
                EXPECT_EQ(Temps(), made ? "1" : "0");
                SendKey(Form11->Handle(), Qt::Key_Shift);
                // "Записать" shows the list as the server holds it first, and pays nobody yet
                const std::string paid = Db().Value("select count(*) from accounts_dep.smena where o_id=7779");
                Responder.Clear();
                Press(Form11->Button6);
                EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
                ASSERT_TRUE(Form11->person->Active());
                EXPECT_EQ(Form11->person->RecordCount(), made ? 1 : 0);
                EXPECT_EQ(Db().Value("select count(*) from accounts_dep.smena where o_id=7779"), paid);
                Responder.Clear();
            });
            // the card closed with its helpers unpaid
            EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
            EXPECT_EQ(Temps(), "0");
            EXPECT_TRUE(GivenUpCommits(DataModule6->ADO_DB).empty());
        }
    });
}

// The card's save whose commit was given up: "Записать" again finds out from the server what became
// of it first. Made, the card says so, the day list shows the entry and the card closes (a warning
// that the action was not done would leave the list without the entry the server holds); not made,
// the entry is written now. Either way the entry is there once.
TEST_F(GivenUpWriteTest, AnEntryWhoseCommitWasGivenUpIsFoundOutBeforeItIsWrittenAgain) {
    Start();
    SignIn(AdminWord2, [&] {
        for (const bool made : {true, false}) {
            SCOPED_TRACE(made ? "the server made the commit" : "the server ended the session first");
            Db().Exec("delete from accounts_dep.fatigue where i_year >= 2031; delete from accounts_dep.h_dizuv where "
                      "year >= 2031");
            InDayList(Day(3, 4), [&] {
                Responder.AnswerModal([&](TCustomForm* F) {
                    ASSERT_EQ(F, Form24);
                    Form24->PersonId = W;
                    Form24->GroupId = G;
                    Form24->SetKind(AuxWorkKind);
                    Form24->Edit6->SetText(QStringLiteral("6"));
                    Responder.Clear();
                    {
                        // the server stops with the save's COMMIT on its way
                        TServerStop stop(Db());
                        stop.Arm(QStringLiteral("select txid_current_if_assigned()"), /*AfterIt=*/true, 800);
                        Click(Form24->Button1);
                        EXPECT_TRUE(stop.Stopped() && stop.Escaped());
                        const auto m = Messages();
                        ASSERT_EQ(m.size(), 1u);
                        EXPECT_TRUE(m[0].startsWith(QStringLiteral("Ошибка|") + OutcomeUnknownMessage))
                            << m[0].toStdString();
                        EXPECT_EQ(Form24->ModalResult(), mrNone);
                        if (made)
                            stop.ResumeSessionFirst();
                        else
                            stop.ResumePostmasterFirst();
                    }
                    EXPECT_EQ(Rows(), made ? "1" : "0");
                    Responder.Clear();
                    Click(Form24->Button1);
                    if (made) {
                        EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Сделка|") + SavedAfterAllMessage});
                    } else {
                        EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
                    }
                    EXPECT_NE(Form24->ModalResult(), mrNone);  // closed
                    EXPECT_TRUE(GivenUpCommits(DataModule6->ADO_DB).empty());
                });
                Click(Form25->Button5);
                EXPECT_EQ(Form25->fatigue->RecordCount(), 1);
            });
            EXPECT_EQ(Rows(), "1");
            EXPECT_EQ(Cell(W, AuxWorkKind, G, 0, Day(3, 4)), "6");
        }
    });
}

}  // namespace
}  // namespace sdelka::test

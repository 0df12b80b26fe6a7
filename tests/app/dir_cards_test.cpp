// The directory cards on a started client over the demo database: operation kinds, products,
// nomenclature groups, operations with their norms. Each card is opened from its list in
// directory mode, exactly as the user does, with the modal windows scripted.
#include "app/directories.h"
#include "app/form1.h"
#include "app/form11.h"
#include "app/startup.h"
#include "app/dirstore.h"
#include "app/recorddelete.h"
#include "app/recordsave.h"
#include "app/sqlrun.h"
#include "app/excelhelper.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/stdctrls.h"
#include "platform/office/zipfile.h"
#include "app/lists.h"
#include "app_fixture.h"
#include "server_stop.h"
#include "support/input.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QTimer>

namespace {

using sdelka::test::AppSuite;
using sdelka::test::Click;

class DirCards : public AppSuite<true> {
protected:
    void SetUp() override {
        AppSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Start();
        ASSERT_NE(Form9, nullptr);
    }
    // The next ShowModal runs Action while that window is shown.
    void WhileShown(std::function<void(TCustomForm*)> Action) { Responder.AnswerModal(std::move(Action)); }
    std::string Count(const std::string& From) { return Db().Value("select count(*) from " + From); }
    // The row of a dataset whose field has the value.
    static void GoTo(TDataSet* DataSet, const char* Field, const Variant& Value) {
        ASSERT_TRUE(DataSet->Locate(QString::fromLatin1(Field), Value, {}));
    }
    String LastMessage() const {
        const auto m = Messages();
        return m.empty() ? String() : m.back();
    }
};

// A change of a directory written, whose list then cannot be read again (the server away for a
// moment: its statement cancelled): the box says the change stands, not the read's own "nothing
// written", and a card closes over its save. The list is read by the next command in it.
TEST_F(DirCards, AChangeWhoseListCannotBeReadAgainSaysItIsWritten) {
    // While it lives, every reading of List is cancelled.
    struct TListUnreadable {
        explicit TListUnreadable(TADOQuery* List) {
            const String head = List->SQL()->Text().trimmed().left(40);
            DataModule6->ADO_DB->OnWillExecute = [head](TADOConnection*, String& Sql, TEventStatus& Status) {
                if (Sql.trimmed().startsWith(head, Qt::CaseInsensitive)) Status = esCancel;
            };
        }
        ~TListUnreadable() { DataModule6->ADO_DB->OnWillExecute = nullptr; }
    };
    Db().Exec("insert into accounts_dep.vid_oper(id, vid) values (901, 'Шлифовка до блеска');"
              "insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5003, 6, 1, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5003, 10, 0, 3.5)");
    const struct {
        const char* Name;
        TADOQuery* List;
        std::function<void()> Show;  // the directory
        std::function<void()> Act;   // in it
        TButton* Edit;               // its "Изменить"
        String Written;
        std::string Counted, Expected;  // what the database then holds
    } cases[] = {
        {"kind card", DataModule6->Vid_oper, [] { Form8->ShowDirectory(); },
         [this] {
             WhileShown([](TCustomForm*) {
                 Form9->Edit1->SetText(QStringLiteral("Полировка до блеска"));
                 Click(Form9->Button1);
                 EXPECT_EQ(Form9->ModalResult(), mrOk);
             });
             Click(Form8->Button1);
         },
         Form8->Button2, RecordWrittenText, "accounts_dep.vid_oper where vid = 'Полировка до блеска'", "1"},
        {"kind delete", DataModule6->Vid_oper, [] { Form8->ShowDirectory(); },
         [this] {
             GoTo(DataModule6->Vid_oper, "id", 901);
             Responder.Answer(IDYES);
             Click(Form8->Button3);
         },
         Form8->Button2, RecordDeletedText, "accounts_dep.vid_oper where id = 901", "0"},
        {"worker card", DataModule6->Workers, [] { Form5->ShowDirectory(); },
         [this] {
             WhileShown([](TCustomForm*) {
                 Form2->Edit1->SetText(QStringLiteral("Новиков Н. Н."));
                 Click(Form2->Button1);
             });
             Click(Form5->Button1);
         },
         Form5->Button2, RecordWrittenText, "accounts_dep.person where fio = 'Новиков Н. Н.'", "1"},
        {"worker delete", DataModule6->Workers, [] { Form5->ShowDirectory(); },
         [this] {
             GoTo(DataModule6->Workers, "fio", QStringLiteral("Новиков Н. Н."));
             Responder.Answer(IDYES);
             Click(Form5->Button3);
         },
         Form5->Button2, RecordDeletedText, "accounts_dep.person where fio = 'Новиков Н. Н.'", "0"},
        {"norms", DataModule6->Oper, [] { Form4->ShowDirectory(); },
         [this] {
             Form4->CheckBox1->SetChecked(true);
             GoTo(DataModule6->Oper, "id", 5003);
             WhileShown([](TCustomForm* Card) {
                 Form22->norm->Edit();
                 Form22->norm->FieldByName(QStringLiteral("price"))->SetAsFloat(4.25);
                 Click(Form22->Button1);
                 EXPECT_EQ(Card->ModalResult(), mrOk) << "the window stays over norms already stored";
             });
             Form4->DBGrid1DblClick(nullptr);
             Form4->CheckBox1->SetChecked(false);
         },
         Form4->Button2, NormsWrittenText, "accounts_dep.norm where o_id = 5003 and price = 4.25", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Responder.Clear();
        WhileShown([&](TCustomForm*) {
            {
                TListUnreadable away(c.List);
                c.Act();
            }
            // the list left unread is read by the next command in it, which acts on no row
            ASSERT_FALSE(c.List->Active());
            const int calls = Responder.CallCount();
            Click(c.Edit);
            EXPECT_EQ(Responder.CallCount(), calls) << "no card over a list not shown";
            EXPECT_TRUE(c.List->Active());
        });
        c.Show();
        ASSERT_FALSE(Messages().empty());
        EXPECT_EQ(Messages().back(), QStringLiteral("Ошибка|") + c.Written + u'\n' + ListReadAtNextCommandMessage);
        EXPECT_EQ(Count(c.Counted), c.Expected);
    }
    Db().Exec("delete from accounts_dep.vid_oper where id = 901 or vid = 'Полировка до блеска';"
              "delete from accounts_dep.norm where o_id = 5003; delete from accounts_dep.oper where id = 5003;"
              "delete from accounts_dep.person where fio = 'Новиков Н. Н.'");
}

// ---- operation kinds ---------------------------------------------------------------------------

class DirKinds : public DirCards {};

TEST_F(DirKinds, AddRefusesANameTakenInAnyCaseAndStoresANewOne) {
    WhileShown([&](TCustomForm*) {
        WhileShown([&](TCustomForm* Card) {
            EXPECT_EQ(Card, Form9);
            EXPECT_EQ(Form9->Caption(), QStringLiteral("Заведение нового вида операций"));
            EXPECT_EQ(Form9->Tag(), 1);
            EXPECT_EQ(Form9->Edit1->Text(), String());
            Click(Form9->Button1);  // empty
            EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|Все поля должны быть заполнены!"));
            Form9->Edit1->SetText(QStringLiteral("  сВАРКА "));
            Click(Form9->Button1);
            EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|Такая операция уже заведена!"));
            EXPECT_EQ(Card->ModalResult(), mrNone);  // the card stays open
            // a quote in a name is an ordinary character
            Form9->Edit1->SetText(QStringLiteral(" Зачистка 'под ноль' "));
            Click(Form9->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form8->Button1);
        EXPECT_TRUE(DataModule6->Vid_oper->Locate(QStringLiteral("vid"), QStringLiteral("Зачистка 'под ноль'"), {}));
    });
    Form8->ShowDirectory();
    EXPECT_EQ(Count("accounts_dep.vid_oper where vid = 'Зачистка ''под ноль'''"), "1");
    EXPECT_EQ(Count("accounts_dep.vid_oper where upper(vid) = 'СВАРКА'"), "1");
}

TEST_F(DirKinds, EditKeepsItsOwnNameButNotAnothers) {
    WhileShown([&](TCustomForm*) {
        EXPECT_FALSE(Form8->Edit1->Visible());  // no search field in directory mode
        GoTo(DataModule6->Vid_oper, "id", 2);
        WhileShown([&](TCustomForm* Card) {
            EXPECT_EQ(Form9->Caption(), QStringLiteral("Изменение данных вида операции"));
            EXPECT_EQ(Form9->Edit1->Text(), QStringLiteral("Гибка"));
            Form9->Edit1->SetText(QStringLiteral("резка"));
            Click(Form9->Button1);
            EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|Такая операция уже заведена!"));
            Form9->Edit1->SetText(QStringLiteral("ГИБКА"));  // its own name, other case
            Click(Form9->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form8->Button2);
        // the reserved kinds are never edited
        GoTo(DataModule6->Vid_oper, "id", 7777);
        const int calls = Responder.CallCount();
        Click(Form8->Button2);
        Click(Form8->Button3);
        EXPECT_EQ(Responder.CallCount(), calls);
    });
    Form8->ShowDirectory();
    EXPECT_EQ(Db().Value("select vid from accounts_dep.vid_oper where id = 2"), "ГИБКА");
    EXPECT_EQ(Db().Value("select vid from accounts_dep.vid_oper where id = 7777"), "Хоз. работы");
}

// Another client renames a kind while its card shows it: the card's rename is refused with a
// message instead of writing over that rename unseen.
TEST_F(DirKinds, ARenameOverAnotherClientsRenameIsRefused) {
    const std::string name = Db().Value("select vid from accounts_dep.vid_oper where id = 2");
    struct TRestore {
        sdelka::test::PgDatabase& Db;
        std::string Name;
        ~TRestore() { Db.Exec("update accounts_dep.vid_oper set vid = '" + Name + "' where id = 2"); }
    } restore{Db(), name};
    bool stayed = false;
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Vid_oper, "id", 2);
        WhileShown([&](TCustomForm* Card) {
            Db().Exec("update accounts_dep.vid_oper set vid = 'Гибка листа' where id = 2");
            Form9->Edit1->SetText(QStringLiteral("Гибка трубы"));
            Click(Form9->Button1);
            stayed = Card->ModalResult() == mrNone && Form9->Edit1->Text() == QStringLiteral("Гибка трубы");
            EXPECT_TRUE(LastMessage().endsWith(RecordChangedMessage)) << LastMessage().toStdString();
            Card->SetModalResult(mrCancel);
        });
        Click(Form8->Button2);
    });
    Form8->ShowDirectory();
    EXPECT_TRUE(stayed);
    EXPECT_EQ(Db().Value("select vid from accounts_dep.vid_oper where id = 2"), "Гибка листа");
}

TEST_F(DirKinds, LongNamesStopAtTheColumnAndServerErrorsAreSaidInRussian) {
    const String longName(60, QChar(u'Ж'));
    WhileShown([&](TCustomForm*) {
        WhileShown([&](TCustomForm* Card) {
            Form9->Edit1->SetText(longName);
            EXPECT_EQ(Form9->Edit1->Text().size(), 50);  // the column holds 50
            Click(Form9->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form8->Button1);
    });
    Form8->ShowDirectory();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Count("accounts_dep.vid_oper where vid = '" + longName.left(50).toStdString() + "'"), "1");

    // an error the server still gives: the Russian line alone (the server's own message goes to the log)
    Db().Exec("create function pg_temp_refuse_kind() returns trigger language plpgsql as $$ begin raise exception "
              "'kind refused by the server'; end $$;"
              "create trigger refuse_kind before insert on accounts_dep.vid_oper for each row execute function "
              "pg_temp_refuse_kind()");
    WhileShown([&](TCustomForm*) {
        WhileShown([&](TCustomForm* Card) {
            Form9->Edit1->SetText(QStringLiteral("Полировка"));
            Click(Form9->Button1);
            EXPECT_EQ(Card->ModalResult(), mrNone);  // the card stays with its input
        });
        Click(Form8->Button1);
    });
    Form8->ShowDirectory();
    Db().Exec("drop trigger refuse_kind on accounts_dep.vid_oper; drop function pg_temp_refuse_kind()");
    EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Ошибка|Ошибка базы данных: действие не выполнено, ничего не записано.")});
    EXPECT_EQ(Count("accounts_dep.vid_oper where vid = 'Полировка'"), "0");
}

TEST_F(DirKinds, DeleteAsksAndDeletesOnYesOnly) {
    Db().Exec("insert into accounts_dep.vid_oper(id, vid) values (900, 'Шлифовка')");
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Vid_oper, "id", 900);
        Responder.Answer(IDNO);
        Click(Form8->Button3);
        EXPECT_EQ(LastMessage(), QStringLiteral("Удаление|Удалить вид операции?"));
        EXPECT_EQ(Count("accounts_dep.vid_oper where id = 900"), "1");
        GoTo(DataModule6->Vid_oper, "id", 900);
        Responder.Answer(IDYES);
        Click(Form8->Button3);
        EXPECT_FALSE(DataModule6->Vid_oper->Locate(QStringLiteral("id"), 900, {}));
    });
    Form8->ShowDirectory();
    EXPECT_EQ(Count("accounts_dep.vid_oper where id = 900"), "0");
}

TEST_F(DirCards, DeletesOfWhatRecordsStillUseAreRefused) {
    // a kind that operations use, an operation and a worker that production records name
    const int operation = std::stoi(Db().Value("select min(o_id) from accounts_dep.smena where o_id not in (7777, 7778)"));
    const int worker = std::stoi(Db().Value("select min(w_id) from accounts_dep.smena"));
    struct Case {
        const char* What;
        TDirectoryList* List;
        TDataSet* DataSet;
        int Id;
        std::function<void()> Delete;
        const char* Message;
        std::string Remains;
    } cases[] = {
        {"kind", Form8, DataModule6->Vid_oper, 1, [] { Click(Form8->Button3); },
         "Удаление|Вид операции используется в расценках.", "accounts_dep.vid_oper where id = 1"},
        {"operation", Form4, DataModule6->Oper, operation, [] { Click(Form4->Button3); },
         "Удаление|По операции есть записи о выработке.", "accounts_dep.oper where id = " + std::to_string(operation)},
        {"worker", Form5, DataModule6->Workers, worker, [] { Click(Form5->Button3); },
         "Удаление|У работника есть записи о выработке.", "accounts_dep.person where id = " + std::to_string(worker)},
    };
    for (const auto& c : cases) {
        Responder.Clear();
        WhileShown([&](TCustomForm*) {
            GoTo(c.DataSet, "id", c.Id);
            Responder.Answer(IDYES);
            c.Delete();
        });
        if (c.List == Form8) Form8->ShowDirectory();
        else if (c.List == Form4) Form4->ShowDirectory();
        else Form5->ShowDirectory();
        EXPECT_EQ(LastMessage(), QString::fromUtf8(c.Message)) << c.What;
        EXPECT_EQ(Count(c.Remains), "1") << c.What;
    }
}

// Another client changes a directory row after its list showed it: "Удалить" does not delete what
// the user never saw. The delete is refused with a message, the row stays, the list is read again
// and stands on the row as it is now; the next "Удалить" deletes it.
TEST_F(DirCards, ADeleteOverAnotherClientsChangeIsRefusedAndShowsTheRowAsItIs) {
    Db().Exec("insert into accounts_dep.vid_oper(id, vid) values (903, 'Зачистка');"
              "insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5004, 6, 1, 2, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5004, 10, 0, 1);"
              "insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
              "values (9901, 'Полка П-9', '', 6, 1.5, 10);"
              "insert into cmn_classifier.item(id, id_level, s_caption, b_excluded) values (62, 2, 'Резерв', 0);"
              "insert into accounts_dep.person(id, fio, s_staffpos_hl) values (990, 'Орлов О. О.', 'Цех 1')");
    struct Case {
        const char* What;
        std::function<void()> Show;
        std::function<TDataSet*()> List;
        int Id;
        std::function<void()> Delete;
        const char* Question;
        std::string Change;  // another client's, after the list was read
        std::string Row;     // the row, as counted
    } const cases[] = {
        {"kind", [] { Form8->ShowDirectory(); }, [] { return (TDataSet*)DataModule6->Vid_oper; }, 903,
         [] { Click(Form8->Button3); }, "Удалить вид операции?",
         "update accounts_dep.vid_oper set vid = 'Зачистка швов' where id = 903", "accounts_dep.vid_oper where id = 903"},
        {"operation", [] { Form4->ShowDirectory(); }, [] { return (TDataSet*)DataModule6->Oper; }, 5004,
         [] { Click(Form4->Button3); }, "Удалить операцию?", "update accounts_dep.oper set naimen = 0 where id = 5004",
         "accounts_dep.oper where id = 5004"},
        {"product", [] { Form3->ShowDirectory(); }, [] { return (TDataSet*)DataModule6->Izdel; }, 9901,
         [] { Click(Form3->Button3); }, "Удалить изделие? ",
         "update cmn_gds_and_srv.gds_and_srv set massa = 2.5 where id = 9901", "cmn_gds_and_srv.gds_and_srv where id = 9901"},
        {"group", [] { Form26->ShowDirectory(); }, [] { return (TDataSet*)Form26->item; }, 62,
         [] { Click(Form26->Button1); }, "Удалить позицию из списка?",
         "update cmn_classifier.item set s_caption = 'Резерв склада' where id = 62", "cmn_classifier.item where id = 62"},
        {"group out of use", [] { Form26->ShowDirectory(); }, [] { return (TDataSet*)Form26->item; }, 62,
         [] { Click(Form26->Button1); }, "Удалить позицию из списка?",
         "update cmn_classifier.item set b_excluded = 1 where id = 62", "cmn_classifier.item where id = 62"},
        {"worker", [] { Form5->ShowDirectory(); }, [] { return (TDataSet*)DataModule6->Workers; }, 990,
         [] { Click(Form5->Button3); }, "Удалить работника?",
         "update accounts_dep.person set fio = 'Орлов-Задунайский О. О.' where id = 990", "accounts_dep.person where id = 990"},
        {"worker's position", [] { Form5->ShowDirectory(); }, [] { return (TDataSet*)DataModule6->Workers; }, 990,
         [] { Click(Form5->Button3); }, "Удалить работника?",
         "update accounts_dep.person set s_staffpos_hl = 'Цех 2' where id = 990", "accounts_dep.person where id = 990"},
    };
    const String question = QStringLiteral("Удаление|");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Responder.Clear();
        // the last case of a row deletes it once shown as it is
        const bool last = &c == &cases[std::size(cases) - 1] || (&c)[1].Id != c.Id;
        WhileShown([&](TCustomForm*) {
            TDataSet* list = c.List();
            GoTo(list, "id", c.Id);
            Db().Exec(c.Change);
            Responder.Answer(IDYES);
            c.Delete();
            EXPECT_EQ(Messages(), (std::vector<String>{question + QString::fromUtf8(c.Question),
                                                       question + RecordChangedNotDeletedMessage}));
            EXPECT_EQ(Count(c.Row), "1");
            EXPECT_FALSE(DataModule6->ADO_DB->InTransaction());
            ASSERT_TRUE(list->Active() && !list->IsEmpty());
            EXPECT_EQ(list->FieldByName(QStringLiteral("id"))->AsInteger(), c.Id) << "the list stands on the row";
            if (!last) return;
            Responder.Clear();
            Responder.Answer(IDYES);
            c.Delete();
            EXPECT_EQ(Messages(), std::vector<String>{question + QString::fromUtf8(c.Question)});
            EXPECT_EQ(Count(c.Row), "0");
        });
        c.Show();
    }
}

// A row renamed in its card moves in a list sorted by name: the list then stands on that row, not
// on whatever took its old place (the next "Удалить" would be asked of another worker or kind).
TEST_F(DirCards, AnEditedRowStaysSelectedWhereItsNewNameSortsIt) {
    const struct {
        const char* What;
        std::function<TDataSet*()> List;
        const char* NameField;
        std::function<void()> Show;      // the directory
        TButton* const* Edit;            // its "Изменить"
        std::function<void()> Rename;    // in the card, and "Записать"
    } cases[] = {
        {"worker", [] { return static_cast<TDataSet*>(DataModule6->Workers); }, "fio", [] { Form5->ShowDirectory(); },
         &Form5->Button2,
         [] {
             Form2->Edit1->SetText(QStringLiteral("яяя Последний"));
             Click(Form2->Button1);
         }},
        {"kind", [] { return static_cast<TDataSet*>(DataModule6->Vid_oper); }, "vid", [] { Form8->ShowDirectory(); },
         &Form8->Button2,
         [] {
             Form9->Edit1->SetText(QStringLiteral("яяя последняя"));
             Click(Form9->Button1);
         }},
        {"group", [] { return static_cast<TDataSet*>(Form26->item); }, "s_caption", [] { Form26->ShowDirectory(); },
         &Form26->Button3,
         [] {
             Form29->Edit1->SetText(QStringLiteral("яяя последняя"));
             Click(Form29->Button1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Responder.Clear();
        int edited = 0, current = 0;
        String name;
        WhileShown([&](TCustomForm*) {
            TDataSet* list = c.List();
            list->First();
            ASSERT_GT(list->RecordCount(), 1);
            edited = list->FieldByName(QStringLiteral("id"))->AsInteger();
            WhileShown([&](TCustomForm* Card) {
                c.Rename();
                EXPECT_EQ(Card->ModalResult(), mrOk);
            });
            Click(*c.Edit);
            current = list->FieldByName(QStringLiteral("id"))->AsInteger();
            name = list->FieldByName(QString::fromLatin1(c.NameField))->AsString();
        });
        c.Show();
        EXPECT_EQ(current, edited);
        EXPECT_EQ(Trim(name), Trim(c.What == std::string("worker") ? QStringLiteral("яяя Последний")
                                                                  : QStringLiteral("яяя последняя")));
    }
}

// ---- products ----------------------------------------------------------------------------------

class DirProducts : public DirCards {};

TEST_F(DirProducts, MassaFieldTakesDigitsAndOnePointSign) {
    struct {
        Char In;
        Char Out;
    } cases[] = {{u'7', u'7'}, {u',', u'.'}, {u'.', u'.'}, {Char(u'\b'), Char(u'\b')}, {u'a', Char(u'\0')}, {u'ж', Char(u'\0')},
                 {u'-', Char(u'\0')}};
    for (auto c : cases) {
        Char k = c.In;
        Form7->Edit2KeyPress(nullptr, k);
        EXPECT_EQ(k, c.Out) << int(c.In.unicode());
    }
}

TEST_F(DirProducts, AddChecksFieldsAndMarkAndWritesTheGoodsRow) {
    WhileShown([&](TCustomForm*) {
        WhileShown([&](TCustomForm* Card) {
            EXPECT_EQ(Form7->Caption(), QStringLiteral("Заведение нового изделия (7)"));
            EXPECT_TRUE(Form7->item->Active());
            // groups out of use are not offered
            EXPECT_FALSE(Form7->item->Locate(QStringLiteral("id"), 15, {}));
            Form7->Edit1->SetText(QStringLiteral("ст-100 (1000х400х2000)"));
            Form7->Edit2->SetText(QStringLiteral("2.5"));
            Click(Form7->Button1);  // no group
            EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|Все поля должны быть заполнены!"));
            Form7->cb_item->SetKeyValue(12);
            Click(Form7->Button1);  // mark taken, other case
            EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|Такая марка изделия уже заведена!"));
            // a text that is no number is refused before saving; nothing is written, the card stays
            Form7->Edit1->SetText(QStringLiteral("Ящик 'малый'"));
            Form7->Edit2->SetText(QStringLiteral("."));
            Click(Form7->Button1);
            EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|В поле «Расценка» должно быть число!"));
            EXPECT_EQ(Card->ModalResult(), mrNone);
            EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where s_caption like 'Ящик%'"), "0");
            Form7->Edit2->SetText(QStringLiteral("2.5"));
            Click(Form7->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form3->Button1);
        EXPECT_FALSE(Form7->item->Active());
    });
    Form3->ShowDirectory();
    EXPECT_EQ(Db().Value("select s_description || '|' || id_msm_bs || '|' || massa || '|' || id_class_item from "
                         "cmn_gds_and_srv.gds_and_srv where s_caption = 'Ящик ''малый'''"),
              "|6|2.500000|12");
}

// A new product starts with the group chosen last only while the card still offers that group:
// one marked "Не используется" since (or deleted) shows no group, and the save asks for one
// instead of putting the product into a group the card does not show.
TEST_F(DirProducts, ANewProductDoesNotTakeALastGroupNoLongerOffered) {
    Db().Exec("insert into cmn_classifier.item(id, id_level, s_caption, b_excluded) values (9012, 2, 'Группа 9012', 0)");
    auto add = [&](const char* Mark, std::function<void(TCustomForm*)> Action) {
        WhileShown([&](TCustomForm*) {
            WhileShown([&](TCustomForm* Card) {
                Form7->Edit1->SetText(QString::fromUtf8(Mark));
                Form7->Edit2->SetText(QStringLiteral("1"));
                Action(Card);
                if (Card->ModalResult() == mrNone) Card->Close();
            });
            Click(Form3->Button1);
        });
        Form3->ShowDirectory();
    };
    add("Изделие 9012-1", [&](TCustomForm* Card) {
        Form7->cb_item->SetKeyValue(9012);
        Click(Form7->Button1);
        EXPECT_EQ(Card->ModalResult(), mrOk);
    });
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id_class_item = 9012"), "1");
    // the last group is offered still: the next product starts with it
    add("Изделие 9012-2", [&](TCustomForm* Card) {
        EXPECT_EQ(Form7->cb_item->Text(), QStringLiteral("Группа 9012"));
        Click(Form7->Button1);
        EXPECT_EQ(Card->ModalResult(), mrOk);
    });
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id_class_item = 9012"), "2");
    Db().Exec("update cmn_classifier.item set b_excluded = 1 where id = 9012");
    add("Изделие 9012-3", [&](TCustomForm* Card) {
        EXPECT_TRUE(Form7->cb_item->Text().isEmpty());
        Click(Form7->Button1);
        EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|Все поля должны быть заполнены!"));
        EXPECT_EQ(Card->ModalResult(), mrNone);
    });
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id_class_item = 9012"), "2");
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where s_caption = 'Изделие 9012-3'"), "0");
}

TEST_F(DirProducts, EditKeepsItsOwnMarkAndChangesMassaAndGroup) {
    Db().Exec("update cmn_gds_and_srv.gds_and_srv set s_description = 'x', id_msm_bs = 1 where id = 8");
    // another product's mark, of this test's own (the suite's other tests delete demo products)
    Db().Exec("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
              "values (901, 'ТП-450 (тележка)', '', 6, 2, 13) on conflict (id) do nothing");
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Izdel, "id", 8);
        WhileShown([&](TCustomForm* Card) {
            EXPECT_EQ(Form7->Caption(), QStringLiteral("Изменение данных изделия (7)"));
            EXPECT_EQ(Form7->Edit1->Text(), QStringLiteral("ТП-300 (тележка)"));
            EXPECT_EQ(Form7->cb_item->KeyValue().AsInteger(), 13);
            Form7->Edit1->SetText(QStringLiteral("ТП-450 (ТЕЛЕЖКА)"));
            Click(Form7->Button1);
            EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|Такая марка изделия уже заведена!"));
            Form7->Edit1->SetText(QStringLiteral("тп-300 (тележка)"));
            Form7->Edit2->SetText(QStringLiteral("1.25"));
            Form7->cb_item->SetKeyValue(12);
            Click(Form7->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form3->Button2);
    });
    Form3->ShowDirectory();
    EXPECT_EQ(Db().Value("select s_caption || '|' || s_description || '|' || id_msm_bs || '|' || massa || '|' || "
                         "id_class_item from cmn_gds_and_srv.gds_and_srv where id = 8"),
              "тп-300 (тележка)||6|1.250000|12");
}

// Another client changes a product while its card shows it: the card's save does not write the
// values it showed over that change. It is refused with a message and the card keeps what was
// typed; from the list read again the edit saves.
TEST_F(DirProducts, AnEditOverAnotherClientsChangeIsRefused) {
    const std::string row = "select s_caption || '|' || massa || '|' || id_class_item from cmn_gds_and_srv.gds_and_srv where id = 8";
    // the product as the suite's other tests find it, put back at the end
    const std::string massa = Db().Value("select massa from cmn_gds_and_srv.gds_and_srv where id = 8");
    const std::string restore = "update cmn_gds_and_srv.gds_and_srv set s_caption = 'ТП-300 (тележка)', massa = " + massa +
                                ", id_class_item = 13 where id = 8";
    struct TRestore {
        sdelka::test::PgDatabase& Db;
        std::string Sql;
        ~TRestore() { Db.Exec(Sql); }
    } restoreAtEnd{Db(), restore};
    for (const char* change : {"s_caption = 'ТП-300 (тележка) М'", "massa = 3", "id_class_item = 12"}) {
        Db().Exec(restore);
        const std::string before = Db().Value(row);
        Responder.Clear();
        bool stayed = false;
        WhileShown([&](TCustomForm*) {
            GoTo(DataModule6->Izdel, "id", 8);
            WhileShown([&](TCustomForm* Card) {
                Db().Exec(std::string("update cmn_gds_and_srv.gds_and_srv set ") + change + " where id = 8");
                const std::string changed = Db().Value(row);
                Form7->Edit2->SetText(QStringLiteral("4"));
                Click(Form7->Button1);
                stayed = Card->ModalResult() == mrNone && Form7->Edit2->Text() == QStringLiteral("4");
                EXPECT_TRUE(LastMessage().endsWith(RecordChangedMessage)) << change << ": " << LastMessage().toStdString();
                EXPECT_EQ(Db().Value(row), changed) << change;
                EXPECT_FALSE(DataModule6->ADO_DB->InTransaction());
                Card->SetModalResult(mrCancel);
            });
            Click(Form3->Button2);
        });
        Form3->ShowDirectory();
        EXPECT_TRUE(stayed) << change;
        EXPECT_NE(Db().Value(row), before) << change;
    }
    // the list read again: the edit saves
    Responder.Clear();
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Izdel, "id", 8);
        WhileShown([&](TCustomForm* Card) {
            Form7->Edit2->SetText(QStringLiteral("4"));
            Click(Form7->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form3->Button2);
    });
    Form3->ShowDirectory();
    EXPECT_EQ(Db().Value(row), "ТП-300 (тележка)|4.000000|12");
}

TEST_F(DirProducts, EditSavedUnchangedKeepsMassa) {
    // the card shows the stored number in the user's format and stores it back as a number
    for (const char* massa : {"2.5", "0.5", "1"}) {
        Db().Exec(std::string("update cmn_gds_and_srv.gds_and_srv set massa = ") + massa + " where id = 8");
        Responder.Clear();
        WhileShown([&](TCustomForm*) {
            GoTo(DataModule6->Izdel, "id", 8);
            WhileShown([&](TCustomForm* Card) {
                Click(Form7->Button1);
                EXPECT_EQ(Card->ModalResult(), mrOk) << massa;
            });
            Click(Form3->Button2);
        });
        Form3->ShowDirectory();
        EXPECT_EQ(Messages(), std::vector<String>()) << massa;
        EXPECT_EQ(Db().Value("select massa = " + std::string(massa) + " from cmn_gds_and_srv.gds_and_srv where id = 8"),
                  "t")
            << massa;
    }
}

TEST_F(DirProducts, DeleteWithOperationsOnlyCanKeepTheOperations) {
    Db().Exec("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
              "values (500, 'Полка', '', 6, 1, 10);"
              "insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5000, 1, 0, 500, 0)");
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Izdel, "id", 500);
        Responder.Answer(IDNO).Answer(IDYES);
        Click(Form3->Button3);
    });
    Form3->ShowDirectory();
    const auto m = Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], QStringLiteral("Удаление|По изделию есть расценки они будут удалены!!!"));
    EXPECT_EQ(m[1], QStringLiteral("Удаление|Удалить изделие? "));
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id = 500"), "0");
    EXPECT_EQ(Count("accounts_dep.oper where id = 5000"), "1");
}

// Its prices deleted and its records kept ("Да", then "Нет"): a price a record was made on stays,
// or the record would drop out of every list (they read it with its operation), and the user is
// told; the prices without records go.
TEST_F(DirProducts, PricesDeletedWithoutTheRecordsKeepThoseTheRecordsUse) {
    Db().Exec("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
              "values (507, 'Шкаф узкий', '', 6, 1, 10);"
              "insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5070, 1, 0, 507, 0), "
              "(5071, 2, 0, 507, 0);"
              "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, "
              "prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) values "
              "(1, 507, 5070, 10, 5, 0, '2024-03-01', 1, 0, 8, '2024-03-01', 'ok', 0, 0, 0, 0, 0, 0)");
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Izdel, "id", 507);
        Responder.Answer(IDYES).Answer(IDNO);
        Click(Form3->Button3);
    });
    Form3->ShowDirectory();
    const auto m = Messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2], QStringLiteral("Удаление|Расценки изделия, по которым есть записи о выработке, не удалены: без них "
                                   "эти записи пропали бы из списков."));
    EXPECT_EQ(Count("accounts_dep.oper where id = 5070"), "1");
    EXPECT_EQ(Count("accounts_dep.oper where id = 5071"), "0");
    EXPECT_EQ(Count("accounts_dep.smena where i_id = 507"), "1");
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id = 507"), "1");
    // the suite's database is shared by its tests
    Db().Exec("delete from accounts_dep.smena where i_id = 507; delete from accounts_dep.oper where i_id = 507;"
              "delete from cmn_gds_and_srv.gds_and_srv where id = 507");
}

TEST_F(DirProducts, DeleteWithRecordsDropsThemAndTheirDayCells) {
    // a worker's day whose only records are of product 7
    const std::string day = Db().Value(
        "select w_id || ',' || smena || ',' || data from accounts_dep.smena group by w_id, smena, data "
        "having bool_and(i_id = 7) order by data desc limit 1");
    ASSERT_FALSE(day.empty());
    const auto p1 = day.find(','), p2 = day.find(',', p1 + 1);
    const std::string w = day.substr(0, p1), sh = day.substr(p1 + 1, p2 - p1 - 1), dt = day.substr(p2 + 1);
    const std::string dayNo = Db().Value("select extract(day from date '" + dt + "')::int");
    const std::string cellOf = "select d" + dayNo + " from accounts_dep.h_dizuv where w_id=" + w + " and smena=" + sh +
                               " and month=extract(month from date '" + dt + "') and year=extract(year from date '" +
                               dt + "') and i_type=0";
    ASSERT_NE(Db().Value(cellOf), "");
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Izdel, "id", 7);
        Responder.Answer(IDYES).Answer(IDYES);
        Click(Form3->Button3);
    });
    Form3->ShowDirectory();
    const auto m = Messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1], QStringLiteral("Удаление|По изделию есть операции в текущем, предыдущем месяцах и ранее, они будут "
                                   "удалены. Удалить изделие? "));
    EXPECT_EQ(Count("accounts_dep.smena where i_id = 7"), "0");
    EXPECT_EQ(Count("accounts_dep.oper where i_id = 7"), "0");
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id = 7"), "0");
    EXPECT_EQ(Db().Value(cellOf), "");  // the day's hours went with its records
}

// Records of any date count, those of the last century and of the first months of 2000 as well:
// the long question is asked, and on Yes they go before the product, none left to a product that
// no longer exists.
TEST_F(DirProducts, DeleteCountsTheRecordsOfEveryDate) {
    Db().Exec("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
              "values (501, 'Стеллаж старый', '', 6, 1, 10);"
              "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, "
              "prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) values "
              "(1, 501, 1, 10, 5, 0, '1999-06-01', 1, 0, 8, '1999-06-01', 'ok', 0, 0, 0, 0, 0, 0),"
              "(1, 501, 1, 10, 5, 0, '2000-01-10', 1, 0, 8, '2000-01-10', 'ok', 0, 0, 0, 0, 0, 0)");
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Izdel, "id", 501);
        Responder.Answer(IDYES);
        Click(Form3->Button3);
    });
    Form3->ShowDirectory();
    const auto m = Messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0], QStringLiteral("Удаление|По изделию есть операции в текущем, предыдущем месяцах и ранее, они будут "
                                   "удалены. Удалить изделие? "));
    EXPECT_EQ(Count("accounts_dep.smena where i_id = 501"), "0");
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id = 501"), "0");
}

// A product with many records: the delete shows its day cells' progress in the small window, a
// cancel half-way rolls it back whole (records, operations, day cells and the product stay as they
// were) and says so, and the next delete runs to its end.
TEST_F(DirProducts, ALongDeleteShowsProgressAndItsCancelKeepsEverything) {
    const sdelka::test::TLongCancelGrace grace;  // the server is only slow here, never stopped
    // records of product 502 on the days of other records, so that every day cell they share is
    // summed again, and on the same days of two years of months before them, so that the cells come
    // in many batches; the cells are made stale first, so that a cell written before the cancel shows
    Db().Exec("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
              "values (502, 'Стеллаж большой', '', 6, 1, 10);"
              "insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5020, 1, 0, 502, 0);"
              "insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, vvod, ok, "
              "prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) "
              "select w_id, 502, o_id, cena, kol_vo, brak, (data - make_interval(months => k))::date, smena, color, 1, "
              "vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use from accounts_dep.smena, "
              "generate_series(0, 23) as k where w_id is not null and smena is not null and data is not null;"
              "update accounts_dep.h_dizuv set d1=d1+1, d2=d2+1, d3=d3+1, d4=d4+1, d5=d5+1, d6=d6+1, d7=d7+1, d8=d8+1, "
              "d9=d9+1, d10=d10+1, d11=d11+1, d12=d12+1, d13=d13+1, d14=d14+1, d15=d15+1, d16=d16+1, d17=d17+1, "
              "d18=d18+1, d19=d19+1, d20=d20+1, d21=d21+1, d22=d22+1, d23=d23+1, d24=d24+1, d25=d25+1, d26=d26+1, "
              "d27=d27+1, d28=d28+1, d29=d29+1, d30=d30+1, d31=d31+1");
    const std::string cells = Db().Value("select count(distinct (w_id, smena, data)) from accounts_dep.smena where i_id = 502");
    const std::string records = Count("accounts_dep.smena where i_id = 502");
    ASSERT_GT(std::stoi(cells), 20);
    const std::string dayCells =
        "select md5(string_agg(h::text, ';' order by h::text)) from accounts_dep.h_dizuv h";
    const std::string before = Db().Value(dayCells);
    const String caption = QStringLiteral("Удаление изделия…");
    // Every statement on the day cells takes a little while, so that the window shows a batch
    // done before the work ends, however fast the server is beside a window thread kept waiting.
    Db().Exec("create function accounts_dep.slow_cells() returns trigger language plpgsql as "
              "$$ begin perform pg_sleep(0.02); return null; end $$;"
              "create trigger slow_cells after insert or update or delete on accounts_dep.h_dizuv "
              "for each statement execute function accounts_dep.slow_cells()");
    struct TDropSlowCells {
        std::function<void()> Drop;
        ~TDropSlowCells() { Drop(); }
    } slowCells{[this] { Db().Exec("drop trigger slow_cells on accounts_dep.h_dizuv; drop function accounts_dep.slow_cells()"); }};

    // The work window's line while it shows; Cancel pressed once a cell was written, when asked.
    std::vector<String> shown;
    bool cancelAfterACell = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (int i = 0; i < Screen->FormCount(); ++i) {
            TCustomForm* f = Screen->Forms(i);
            if (f->Name() != u"LongWorkForm" || !f->Visible()) continue;
            const String line = static_cast<TLabel*>(f->FindComponent(QStringLiteral("Info")))->Caption();
            if (shown.empty() || shown.back() != line) shown.push_back(line);
            auto* cancel = static_cast<TButton*>(f->FindComponent(QStringLiteral("CancelButton")));
            if (cancelAfterACell && line.startsWith(caption + QStringLiteral(" (")) &&
                !line.startsWith(caption + QStringLiteral(" (0 ")) && cancel->Enabled())
                cancel->Click();
        }
    });
    watch.start(5);
    auto deleteProduct = [&] {
        WhileShown([&](TCustomForm*) {
            GoTo(DataModule6->Izdel, "id", 502);
            Responder.Answer(IDYES).Answer(IDYES);
            Click(Form3->Button3);
        });
        Form3->ShowDirectory();
    };

    deleteProduct();
    std::string lines;
    for (const String& l : shown) lines += l.toStdString() + '\n';
    SCOPED_TRACE(lines);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown.back(), QStringLiteral("Отмена…"));
    // the figures count the day cells, and the cancel came before the last
    const String progressed = shown[shown.size() - 2];
    const String total = QStringLiteral(" из %1)").arg(QString::fromStdString(cells));
    EXPECT_TRUE(progressed.endsWith(total)) << progressed.toStdString();
    EXPECT_NE(progressed, caption + QStringLiteral(" (%1").arg(QString::fromStdString(cells)) + total);
    EXPECT_EQ(LastMessage(), QStringLiteral("Удаление|Удаление отменено. Изделие, его расценки и записи о выработке "
                                            "остались в базе без изменений."));
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id = 502"), "1");
    EXPECT_EQ(Count("accounts_dep.oper where i_id = 502"), "1");
    EXPECT_EQ(Count("accounts_dep.smena where i_id = 502"), records);
    EXPECT_EQ(Db().Value(dayCells), before);

    // not cancelled, it runs to its end, and everything goes
    shown.clear();
    cancelAfterACell = false;
    Responder.Clear();
    deleteProduct();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().startsWith(caption + QStringLiteral(" (")) && shown.back().endsWith(total))
        << shown.back().toStdString();
    EXPECT_EQ(Messages().size(), 2u);  // the two questions, no word after
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id = 502"), "0");
    EXPECT_EQ(Count("accounts_dep.smena where i_id = 502"), "0");
    EXPECT_NE(Db().Value(dayCells), before);
}

// A production record another client writes while the short question is open would be left
// naming a product that no longer exists: the delete deletes nothing and asks the records'
// question, as on a new delete, and No to it leaves the product and its record.
TEST_F(DirProducts, ARecordWrittenWhileTheDeleteIsAskedLeadsToTheRecordsQuestion) {
    Db().Exec("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
              "values (503, 'Тумба', '', 6, 1, 10)");
    // the other client's record comes while the first question is asked
    struct TRecordMeanwhile : TScriptedResponder {
        std::function<void(const String&)> Asked;
        int Message(const TMessageRequest& Request) override {
            Asked(Request.Text);
            return TScriptedResponder::Message(Request);
        }
    } answers;
    answers.Asked = [&](const String& Text) {
        if (Text == QStringLiteral("Удалить изделие? "))
            Db().Exec("insert into accounts_dep.smena(w_id, i_id, o_id, cena, kol_vo, brak, data, smena, color, time, "
                      "vvod, ok, prize, id_doc, id_doc_item, f_gds_qty_use, id_gds_use, id_cons_use) values "
                      "(1, 503, 1, 10, 5, 0, '2025-06-02', 1, 0, 8, '2025-06-02', 'no', 0, 0, 0, 0, 0, 0)");
    };
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Izdel, "id", 503);
        TResponderScope scope(&answers);
        answers.Answer(IDYES).Answer(IDNO);
        Click(Form3->Button3);
    });
    Form3->ShowDirectory();
    std::vector<String> asked;
    for (const auto& c : answers.Calls()) asked.push_back(c.Caption + u'|' + c.Text);
    EXPECT_EQ(asked, (std::vector<String>{QStringLiteral("Удаление|Удалить изделие? "),
                                          QStringLiteral("Удаление|По изделию есть операции в текущем, предыдущем "
                                                         "месяцах и ранее, они будут удалены. Удалить изделие? ")}));
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id = 503"), "1");
    EXPECT_EQ(Count("accounts_dep.smena where i_id = 503"), "1");
    // the suite's database is shared by its tests
    Db().Exec("delete from accounts_dep.smena where i_id = 503; delete from cmn_gds_and_srv.gds_and_srv where id = 503");
}

// A record another client saves while the product is deleted: whichever of the two comes first,
// the other waits for its end, and no record is left naming a product that no longer exists.
TEST_F(DirProducts, ARecordSaveAndTheProductsDeleteWaitForEachOther) {
    Db().Exec("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
              "values (504, 'Тумба малая', '', 6, 1, 10);"
              "insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5040, 1, 0, 504, 0)");
    TOwned<TADOConnection> other = NewOwned<TADOConnection>(nullptr);
    other->SetConnectionString(QString::fromStdString(Db().OdbcConnectionString()));
    other->Open();
    TProductionRecord rec;
    rec.WorkerId = 1;
    rec.ProductId = 504;
    rec.OperationId = 5040;
    rec.Price = 10;
    rec.Quantity = 5;
    rec.Hours = 1;
    rec.Date = EncodeDate(2025, 6, 3);
    rec.Shift = 1;
    const auto blocked = [&] {
        for (int i = 0; i < 200; ++i) {
            if (Db().Value("select count(*) from pg_stat_activity where datname = current_database() and "
                           "wait_event_type = 'Lock'") != "0")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    };

    // The save first, not committed yet: the product's delete asked without records (none were
    // counted) waits for it, then finds the record and deletes nothing.
    other->BeginTrans();
    ASSERT_TRUE(SaveProductionRecord(other.get(), rec, 0).Saved);
    bool deleted = true;
    std::thread deleting([&] { deleted = DeleteProductParts(504, true, false, true); });
    EXPECT_TRUE(blocked());
    other->CommitTrans();
    deleting.join();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id = 504"), "1");
    EXPECT_EQ(Count("accounts_dep.oper where id = 5040"), "1");
    EXPECT_EQ(Count("accounts_dep.smena where i_id = 504"), "1");

    // The delete first, not committed yet: a save naming the product waits for it, then finds the
    // product gone and writes nothing.
    DataModule6->ADO_DB->BeginTrans();
    ASSERT_TRUE(DeleteProductParts(504, true, true, true));
    TRecordSaveResult saved;
    saved.Saved = true;
    rec.Date = EncodeDate(2025, 6, 4);
    std::thread saving([&] { saved = SaveProductionRecord(other.get(), rec, 0); });
    EXPECT_TRUE(blocked());
    DataModule6->ADO_DB->CommitTrans();
    saving.join();
    EXPECT_FALSE(saved.Saved);
    EXPECT_EQ(saved.Refusal, ProductGoneMessage);
    EXPECT_EQ(Count("accounts_dep.smena where i_id = 504"), "0");
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id = 504"), "0");
    // the suite's database is shared by its tests
    Db().Exec("delete from accounts_dep.smena where i_id = 504; delete from accounts_dep.oper where i_id = 504;"
              "delete from cmn_gds_and_srv.gds_and_srv where id = 504");
}

TEST_F(DirProducts, AFailingDeleteLeavesEverythingAndShowsTheServersMessage) {
    Db().Exec("create function pg_temp_refuse() returns trigger language plpgsql as $$ begin raise exception "
              "'изделие в документах'; end $$;"
              "create trigger refuse before delete on cmn_gds_and_srv.gds_and_srv for each row execute function "
              "pg_temp_refuse()");
    const std::string records = Count("accounts_dep.smena where i_id = 6");
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Izdel, "id", 6);
        Responder.Answer(IDYES).Answer(IDYES);
        Click(Form3->Button3);
    });
    Form3->ShowDirectory();
    Db().Exec("drop trigger refuse on cmn_gds_and_srv.gds_and_srv; drop function pg_temp_refuse()");
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_NE(Messages()[2].indexOf(QStringLiteral("изделие в документах")), -1);
    EXPECT_EQ(Count("accounts_dep.oper where i_id = 6"), "6");
    EXPECT_EQ(Count("accounts_dep.smena where i_id = 6"), records);
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id = 6"), "1");
}

// ---- nomenclature groups -----------------------------------------------------------------------

class DirGroups : public DirCards {};

// The group card checks no name: a name of blanks is stored as an empty caption, in a new group
// as in an edited one, and the card closes over it as over any save.
TEST_F(DirGroups, AddAndEditStoreTheNameTrimmedAnEmptyOneToo) {
    WhileShown([&](TCustomForm*) {
        WhileShown([&](TCustomForm* Card) {
            EXPECT_EQ(Form29->Caption(), QStringLiteral("Ведение групп (29)"));
            // both group windows ask for the icon "Icon_1"
            EXPECT_EQ(Form29->IconName(), QStringLiteral("Icon_1"));
            EXPECT_EQ(Form26->IconName(), QStringLiteral("Icon_1"));
            Form29->Edit1->SetText(QStringLiteral(" Двери 'люкс' "));
            Form29->CheckBox1->SetChecked(true);
            Click(Form29->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form26->Button2);
        GoTo(Form26->item, "s_caption", QStringLiteral("Двери 'люкс'"));
        EXPECT_EQ(Form26->item->FieldByName(QStringLiteral("s_excl"))->AsString(), QStringLiteral("V"));
        WhileShown([&](TCustomForm* Card) {
            EXPECT_TRUE(Form29->CheckBox1->Checked());
            Form29->Edit1->SetText(QStringLiteral("  "));
            Form29->CheckBox1->SetChecked(false);
            Click(Form29->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form26->Button3);
        // a new group without a name is stored all the same
        WhileShown([&](TCustomForm* Card) {
            Form29->Edit1->SetText(QString());
            Click(Form29->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form26->Button2);
    });
    const std::string before = Count("cmn_classifier.item where s_caption = '' and id_level = 2");
    Form26->ShowDirectory();
    for (const auto& m : Messages()) ADD_FAILURE() << m.toStdString();
    EXPECT_EQ(Count("cmn_classifier.item where s_caption like 'Двери%'"), "0");
    EXPECT_EQ(Count("cmn_classifier.item where s_caption = '' and b_excluded = 0 and id_level = 2"),
              std::to_string(std::stoi(before) + 2));
}

// Another client renames a group, or marks it unused, while the group card shows it: the card's
// save is refused with a message instead of writing back what it showed.
TEST_F(DirGroups, AnEditOverAnotherClientsChangeIsRefused) {
    Db().Exec("delete from cmn_classifier.item where s_caption like 'Окна%';"
              "insert into cmn_classifier.item(s_caption, b_excluded, id_level) values ('Окна', 0, 2)");
    const std::string id = Db().Value("select id from cmn_classifier.item where s_caption = 'Окна'");
    const std::string row = "select s_caption || '|' || b_excluded from cmn_classifier.item where id = " + id;
    for (const char* change : {"s_caption = 'Окна ПВХ'", "b_excluded = 1"}) {
        Db().Exec("update cmn_classifier.item set s_caption = 'Окна', b_excluded = 0 where id = " + id);
        Responder.Clear();
        bool stayed = false;
        WhileShown([&](TCustomForm*) {
            GoTo(Form26->item, "id", std::stoi(id));
            WhileShown([&](TCustomForm* Card) {
                Db().Exec(std::string("update cmn_classifier.item set ") + change + " where id = " + id);
                const std::string changed = Db().Value(row);
                Form29->Edit1->SetText(QStringLiteral("Окна деревянные"));
                Click(Form29->Button1);
                stayed = Card->ModalResult() == mrNone && Form29->Edit1->Text() == QStringLiteral("Окна деревянные");
                EXPECT_TRUE(LastMessage().endsWith(RecordChangedMessage)) << change << ": " << LastMessage().toStdString();
                EXPECT_EQ(Db().Value(row), changed) << change;
                Card->SetModalResult(mrCancel);
            });
            Click(Form26->Button3);
        });
        Form26->ShowDirectory();
        EXPECT_TRUE(stayed) << change;
    }
    // the list read again: the edit saves
    Db().Exec("update cmn_classifier.item set s_caption = 'Окна', b_excluded = 0 where id = " + id);
    WhileShown([&](TCustomForm*) {
        GoTo(Form26->item, "id", std::stoi(id));
        WhileShown([&](TCustomForm* Card) {
            Form29->Edit1->SetText(QStringLiteral("Окна деревянные"));
            Click(Form29->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form26->Button3);
    });
    Form26->ShowDirectory();
    EXPECT_EQ(Db().Value(row), "Окна деревянные|0");
    Db().Exec("delete from cmn_classifier.item where id = " + id);
}

// A group saved whose list cannot be read again: the error is said, but the card closes over its
// save, so no second "Записать" stores the group twice.
TEST_F(DirGroups, ASaveWhoseListCannotBeReadClosesTheCard) {
    TOwned<TADOQuery> list = NewOwned<TADOQuery>(nullptr);
    list->SetConnection(DataModule6->ADO_DB);
    list->SQL()->SetText(QStringLiteral("select * from cmn_classifier.no_such_list"));
    Responder.Clear();
    WhileShown([&](TCustomForm* Card) {
        Form29->Edit1->SetText(QStringLiteral("Ворота"));
        Form29->CheckBox1->SetChecked(false);
        Click(Form29->Button1);
        EXPECT_EQ(Card->ModalResult(), mrOk);
        EXPECT_EQ(Messages().size(), 1u);  // the list's error
    });
    Form29->ShowNew(list.get());
    EXPECT_EQ(Count("cmn_classifier.item where s_caption = 'Ворота'"), "1");
}

TEST_F(DirGroups, DeleteIsRefusedWhileTheGroupIsUsed) {
    Db().Exec("insert into cmn_classifier.item(id, id_level, s_caption) values (60, 2, 'Пустая'), (61, 2, 'Хозяйство');"
              "insert into accounts_dep.fatigue(id_nom, id_o, id_p, d_date, cnt, price) values (61, 7777, 12, "
              "current_date, 1, 180)");
    struct {
        int Group;
        const char* Message;
    } refused[] = {{10, "Удаление|В номенклатурной группе есть изделия."},
                   {14, "Удаление|В номенклатурной группе есть изделия."},  // also auxiliary work
                   {61, "Удаление|В номенклатурной группе есть операции."}};
    WhileShown([&](TCustomForm*) {
        for (auto r : refused) {
            GoTo(Form26->item, "id", r.Group);
            Click(Form26->Button1);
            EXPECT_EQ(LastMessage(), QString::fromUtf8(r.Message)) << r.Group;
        }
        GoTo(Form26->item, "id", 60);
        Responder.Answer(IDYES);
        Click(Form26->Button1);
        EXPECT_EQ(LastMessage(), QStringLiteral("Удаление|Удалить позицию из списка?"));
    });
    Form26->ShowDirectory();
    EXPECT_EQ(Count("cmn_classifier.item where id in (10, 14, 61)"), "3");
    EXPECT_EQ(Count("cmn_classifier.item where id = 60"), "0");
}

// A product another client saves into the group while the delete's question is open is counted
// again by the delete, which then refuses as it does a group with products; and a product saved
// while the delete is not committed yet waits for it, then finds the group gone.
TEST_F(DirGroups, AProductSavedIntoTheGroupMeanwhileKeepsItOrIsRefused) {
    Db().Exec("insert into cmn_classifier.item(id, id_level, s_caption) values (62, 2, 'Новая')");
    struct TProductMeanwhile : TScriptedResponder {
        std::function<void(const String&)> Asked;
        int Message(const TMessageRequest& Request) override {
            Asked(Request.Text);
            return TScriptedResponder::Message(Request);
        }
    } answers;
    answers.Asked = [&](const String& Text) {
        if (Text == QStringLiteral("Удалить позицию из списка?"))
            Db().Exec("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, "
                      "id_class_item) values (506, 'Полка новая', '', 6, 1, 62)");
    };
    WhileShown([&](TCustomForm*) {
        GoTo(Form26->item, "id", 62);
        TResponderScope scope(&answers);
        answers.Answer(IDYES);
        Click(Form26->Button1);
    });
    Form26->ShowDirectory();
    std::vector<String> said;
    for (const auto& c : answers.Calls()) said.push_back(c.Caption + u'|' + c.Text);
    EXPECT_EQ(said, (std::vector<String>{QStringLiteral("Удаление|Удалить позицию из списка?"),
                                         QStringLiteral("Удаление|В номенклатурной группе есть изделия.")}));
    EXPECT_EQ(Count("cmn_classifier.item where id = 62"), "1");

    Db().Exec("delete from cmn_gds_and_srv.gds_and_srv where id = 506");
    TOwned<TADOConnection> other = NewOwned<TADOConnection>(nullptr);
    other->SetConnectionString(QString::fromStdString(Db().OdbcConnectionString()));
    other->Open();
    DataModule6->ADO_DB->BeginTrans();
    EXPECT_FALSE(GroupUsed(DeleteGroup(62)));
    String refusal;
    std::thread saving([&] {
        try {
            SaveProduct(other.get(), 0, QStringLiteral("Полка новая"), 1, 62);
        } catch (const Exception& E) {
            refusal = E.Message();
        }
    });
    bool blocked = false;
    for (int i = 0; i < 200 && !blocked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        blocked = Db().Value("select count(*) from pg_stat_activity where datname = current_database() and "
                             "wait_event_type = 'Lock'") != "0";
    }
    EXPECT_TRUE(blocked);
    DataModule6->ADO_DB->CommitTrans();
    saving.join();
    EXPECT_EQ(refusal, ProductGroupGoneMessage);
    EXPECT_EQ(Count("cmn_gds_and_srv.gds_and_srv where id_class_item = 62"), "0");
    EXPECT_EQ(Count("cmn_classifier.item where id = 62"), "0");
}

// ---- operations and norms ----------------------------------------------------------------------

class DirOperations : public DirCards {};

TEST_F(DirOperations, NewOperationThroughThePickersAndTheDuplicateCheck) {
    WhileShown([&](TCustomForm*) {
        WhileShown([&](TCustomForm* Card) {
            EXPECT_EQ(Form10->Caption(), QStringLiteral("Заведение новой цены за операцию"));
            EXPECT_EQ(Form10->ComboBox1->ItemIndex(), 0);
            Click(Form10->Button1);
            EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|Все поля должны быть заполнены!"));
            WhileShown([&](TCustomForm*) {
                GoTo(DataModule6->Izdel, "id", 2);
                Click(Form3->Button2);
            });
            Click(Form10->Button3);
            WhileShown([&](TCustomForm*) {
                GoTo(DataModule6->Vid_oper, "id", 1);
                Click(Form8->Button2);
            });
            Click(Form10->Button4);
            EXPECT_EQ(Form10->Edit1->Text(), QStringLiteral("СТ-120 (1200х500х2000)"));
            EXPECT_EQ(Form10->ProductId, 2);
            EXPECT_EQ(Form10->KindId, 1);
            EXPECT_FALSE(Form8->Edit1->Visible());
            Form10->ComboBox1->SetItemIndex(1);  // cutting of product 2 as a blank exists
            Click(Form10->Button1);
            EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|Операция с такими параметрами уже заведена!"));
            Form10->ComboBox1->SetItemIndex(0);
            Click(Form10->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form4->Button1);
    });
    Form4->ShowDirectory();
    EXPECT_EQ(Count("accounts_dep.oper where i_id = 2 and vid = 1 and naimen = 0 and cena_new = 0"), "1");
}

// An operation saved without norms is listed (no norms, no price), its norms open from the list,
// and the first norm typed prices it.
TEST_F(DirOperations, ANewOperationIsListedAndPricedThroughItsNorms) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5004, 6, 0, 2, 0)");
    WhileShown([&](TCustomForm*) {
        TDataSet* oper = DataModule6->Oper;
        ASSERT_TRUE(oper->Locate(QStringLiteral("id"), 5004, {}));
        EXPECT_EQ(oper->FieldByName(QStringLiteral("norma"))->AsInteger(), 0);
        EXPECT_TRUE(oper->FieldByName(QStringLiteral("cena"))->IsNull());
        Form4->CheckBox1->SetChecked(true);
        WhileShown([&](TCustomForm* Card) {
            EXPECT_EQ(Card, Form22);
            TDataSet* norm = Form22->norm;
            EXPECT_TRUE(norm->IsEmpty());
            Form22->DBGrid1ColEnter(nullptr);
            norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(12);
            norm->FieldByName(QStringLiteral("price"))->SetAsFloat(4.75);
            Form22->DBGrid1ColExit(nullptr);
            Click(Form22->Button1);
        });
        Form4->DBGrid1DblClick(nullptr);
        EXPECT_EQ(oper->FieldByName(QStringLiteral("id"))->AsInteger(), 5004);
        EXPECT_EQ(oper->FieldByName(QStringLiteral("norma"))->AsInteger(), 1);
        EXPECT_DOUBLE_EQ(oper->FieldByName(QStringLiteral("cena"))->AsFloat(), 4.75);
        Form4->CheckBox1->SetChecked(false);
    });
    Form4->ShowDirectory();
    EXPECT_EQ(Db().Value("select norma || '|' || price from accounts_dep.norm where o_id = 5004"), "12|4.75");
}

TEST_F(DirOperations, EditKeepsCenaNewAndItselfIsNoDuplicate) {
    Db().Exec("update accounts_dep.oper set cena_new = 5 where id = 14");  // product 3, bending, blank
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Oper, "id", 14);
        WhileShown([&](TCustomForm* Card) {
            EXPECT_EQ(Form10->Caption(), QStringLiteral("Изменение данных о цене за операцию"));
            EXPECT_EQ(Form10->Edit2->Text(), QStringLiteral("Гибка"));
            EXPECT_EQ(Form10->ComboBox1->ItemIndex(), 1);
            EXPECT_EQ(Form10->KindId, 2);
            Click(Form10->Button1);  // unchanged
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form4->Button2);
        GoTo(DataModule6->Oper, "id", 14);
        WhileShown([&](TCustomForm* Card) {
            Form10->KindId = 1;  // as a pick of "Резка" does
            Form10->Edit2->SetText(QStringLiteral("Резка"));
            Click(Form10->Button1);
            EXPECT_EQ(LastMessage(), QStringLiteral("Ошибка|Операция с такими параметрами уже заведена!"));
            Form10->ComboBox1->SetItemIndex(0);
            Click(Form10->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Form4->DBGrid1DblClick(nullptr);  // "Цены" unchecked: the card
    });
    Form4->ShowDirectory();
    EXPECT_EQ(Db().Value("select vid || '|' || naimen || '|' || i_id || '|' || cena_new from accounts_dep.oper where id = 14"),
              "1|0|3|5");
}

// Another client changes an operation's kind, state or product while its card shows it: the
// card's save does not write back the values it showed; from the list read again it saves.
TEST_F(DirOperations, AnEditOverAnotherClientsChangeIsRefused) {
    const std::string row = "select vid || '|' || naimen || '|' || i_id from accounts_dep.oper where id = 5014";
    struct TCleanUp {
        sdelka::test::PgDatabase& Db;
        ~TCleanUp() { Db.Exec("delete from accounts_dep.norm where o_id = 5014; delete from accounts_dep.oper where id = 5014"); }
    } cleanUp{Db()};
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5014, 6, 1, 2, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5014, 10, 0, 1)");
    for (const char* change : {"naimen = 0", "vid = 5", "i_id = 1"}) {
        Db().Exec("update accounts_dep.oper set vid = 6, naimen = 1, i_id = 2 where id = 5014");
        Responder.Clear();
        bool stayed = false;
        WhileShown([&](TCustomForm*) {
            GoTo(DataModule6->Oper, "id", 5014);
            WhileShown([&](TCustomForm* Card) {
                Db().Exec(std::string("update accounts_dep.oper set ") + change + " where id = 5014");
                const std::string changed = Db().Value(row);
                Click(Form10->Button1);
                stayed = Card->ModalResult() == mrNone;
                EXPECT_TRUE(LastMessage().endsWith(RecordChangedMessage)) << change << ": " << LastMessage().toStdString();
                EXPECT_EQ(Db().Value(row), changed) << change;
                Card->SetModalResult(mrCancel);
            });
            Click(Form4->Button2);
        });
        Form4->ShowDirectory();
        EXPECT_TRUE(stayed) << change;
    }
    Db().Exec("update accounts_dep.oper set vid = 6, naimen = 1, i_id = 2 where id = 5014");
    Responder.Clear();
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Oper, "id", 5014);
        WhileShown([&](TCustomForm* Card) {
            Click(Form10->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Click(Form4->Button2);
    });
    Form4->ShowDirectory();
    EXPECT_EQ(Messages(), std::vector<String>());
    EXPECT_EQ(Db().Value(row), "6|1|2");
}

TEST_F(DirOperations, DeleteAsks) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5003, 6, 1, 2, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5003, 10, 0, 1)");
    WhileShown([&](TCustomForm*) {
        GoTo(DataModule6->Oper, "id", 5003);
        Responder.Answer(IDYES);
        Click(Form4->Button3);
        EXPECT_EQ(LastMessage(), QStringLiteral("Удаление|Удалить операцию?"));
    });
    Form4->ShowDirectory();
    EXPECT_EQ(Count("accounts_dep.oper where id = 5003"), "0");
}

// A factory's price list of thousands of operations: its rows' progress shows on the button while
// the window repaints, its commands at rest (a second "Excel" or "Выход" would run inside the
// first export), and all comes back as it was once the workbook is shown.
TEST_F(DirOperations, ALargePriceListShowsItsProgressWithTheCommandsAtRest) {
    struct TDropAfter {
        DirOperations* Test;
        ~TDropAfter() {
            Test->Db().Exec("delete from accounts_dep.oper where i_id > 100000;"
                            "delete from cmn_gds_and_srv.gds_and_srv where id > 100000");
        }
    } drop{this};
    Db().Exec("insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
              "select 100000 + g, 'Изделие ' || g, '', 6, 1, 10 from generate_series(1, 300) g;"
              "insert into accounts_dep.oper(vid, naimen, i_id, cena_new) select k, n, 100000 + g, 12.5 "
              "from generate_series(1, 300) g, generate_series(1, 5) k, generate_series(0, 1) n");
    const String total = QString::fromStdString(
        Db().Value("select count(*) from accounts_dep.oper o, accounts_dep.izdel i, accounts_dep.vid_oper v "
                   "where o.i_id = i.id and o.vid = v.id"));
    std::vector<String> opened;
    SetExcelFileOpener([&](const String& Name) { opened.push_back(Name); return true; });
    // what the window shows each time its event loop runs during the export
    std::vector<String> between;
    bool restingThroughout = true;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const String caption = Form4->Button5->Caption();
        if (!caption.startsWith(QStringLiteral("Excel ("))) return;
        between.push_back(caption);
        for (TControl* c : std::initializer_list<TControl*>{Form4->Button1, Form4->Button2, Form4->Button3,
                                                            Form4->Button4, Form4->Button5, Form4->DBGrid1})
            restingThroughout = restingThroughout && !c->Enabled();
    });
    WhileShown([&](TCustomForm*) {
        beat.start(10);
        Click(Form4->Button5);
        beat.stop();
        EXPECT_EQ(Form4->Button5->Caption(), QStringLiteral("Excel"));
        for (TControl* c : std::initializer_list<TControl*>{Form4->Button1, Form4->Button2, Form4->Button3,
                                                            Form4->Button4, Form4->Button5, Form4->DBGrid1})
            EXPECT_TRUE(c->Enabled()) << c->Name().toStdString();
    });
    Form4->ShowDirectory();
    for (;;) {  // the workbook was left open in the spreadsheet application
        try {
            GetActiveOleObject(QStringLiteral("Excel.Application"))->Quit();
        } catch (const EOleSysError&) {
            break;
        }
    }
    ExcelApp.reset();
    for (const String& f : opened) QFile::remove(f);
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_FALSE(between.empty()) << "the window did not repaint during the export";
    const String of = QStringLiteral(" из %1)").arg(total);
    EXPECT_TRUE(between.front().endsWith(of)) << between.front().toStdString();
    EXPECT_NE(between.front(), QStringLiteral("Excel (") + total + of);
    EXPECT_TRUE(restingThroughout);
}

TEST_F(DirOperations, PriceListGoesToANewWorkbook) {
    std::vector<String> opened;
    SetExcelFileOpener([&](const String& Name) { opened.push_back(Name); return true; });
    WhileShown([&](TCustomForm*) { Click(Form4->Button5); });
    Form4->ShowDirectory();
    for (;;) {  // the workbook was left open in the spreadsheet application
        try {
            GetActiveOleObject(QStringLiteral("Excel.Application"))->Quit();
        } catch (const EOleSysError&) {
            break;
        }
    }
    ExcelApp.reset();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(Messages(), std::vector<String>{QStringLiteral("Книга|Книга записана в файл:\n") + opened.back() + QStringLiteral("\nи передана для открытия.")});  // where the workbook lies
    TZipFile zip;
    zip.Open(opened[0], zmRead);
    const TZipBytes bytes = zip.Read(QStringLiteral("xl/worksheets/sheet1.xml"));
    zip.Close();
    QFile::remove(opened[0]);
    const String xml = String::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    auto cell = [&](const char* Ref, const String& Text) {
        return xml.contains(QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>")
                                .arg(QString::fromLatin1(Ref), Text));
    };
    EXPECT_TRUE(cell("A1", QStringLiteral("Марка")) && cell("B1", QStringLiteral("Операция")) &&
                cell("C1", QStringLiteral("Цена")) && cell("D1", QStringLiteral("Вид")));
    // one row per operation, in the list's order, with its new price
    const int operations = std::stoi(Count("accounts_dep.oper o join accounts_dep.izdel i on i.id = o.i_id join "
                                           "accounts_dep.vid_oper v on v.id = o.vid"));
    EXPECT_EQ(xml.count(QStringLiteral("<row ")), operations + 1);
    const std::string first = Db().Value(
        "select i.marka || '|' || v.vid || '|' || o.cena_new::float8 || '|' || o.naimen from accounts_dep.oper o join "
        "accounts_dep.izdel i on i.id = o.i_id join accounts_dep.vid_oper v on v.id = o.vid order by i.marka, v.vid, "
        "o.naimen limit 1");
    const QStringList f = QString::fromStdString(first).split(u'|');
    ASSERT_EQ(f.size(), 4);
    EXPECT_TRUE(cell("A2", f[0].trimmed()) || cell("A2", f[0])) << first;
    EXPECT_TRUE(cell("B2", f[1])) << first;
    EXPECT_TRUE(xml.contains(QStringLiteral("<c r=\"C2\"><v>%1</v></c>").arg(f[2]))) << first;
    EXPECT_TRUE(cell("D2", f[3] == u"0" ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки"))) << first;
}

TEST_F(DirOperations, NormsOfAnOperation) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5001, 6, 1, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5001, 10, 0, 3.5)");
    WhileShown([&](TCustomForm*) {
        Form4->CheckBox1->SetChecked(true);
        GoTo(DataModule6->Oper, "id", 5001);
        WhileShown([&](TCustomForm* Card) {
            EXPECT_EQ(Card, Form22);
            TDataSet* norm = Form22->norm;
            EXPECT_EQ(norm->RecordCount(), 1);
            EXPECT_EQ(norm->FieldByName(QStringLiteral("price"))->DisplayText(), QStringLiteral("3,50"));
            Click(Form22->Button2);  // the only norm stays
            EXPECT_EQ(Count("accounts_dep.norm where o_id = 5001"), "1");
            norm->Append();
            norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(20);
            norm->FieldByName(QStringLiteral("price"))->SetAsFloat(2.25);
            norm->FieldByName(QStringLiteral("prize"))->SetAsInteger(5);
            Form22->DBGrid1ColExit(nullptr);
            EXPECT_EQ(Count("accounts_dep.norm where o_id = 5001"), "2");
            Click(Form22->Button1);
            EXPECT_EQ(Card->ModalResult(), mrOk);
        });
        Form4->DBGrid1DblClick(nullptr);
        // the list shows the new count and the lowest price
        EXPECT_EQ(DataModule6->Oper->FieldByName(QStringLiteral("norma"))->AsInteger(), 2);
        EXPECT_DOUBLE_EQ(DataModule6->Oper->FieldByName(QStringLiteral("cena"))->AsFloat(), 2.25);
        Form4->CheckBox1->SetChecked(false);
    });
    Form4->ShowDirectory();
    EXPECT_EQ(Db().Value("select norma || '|' || price || '|' || prize from accounts_dep.norm where o_id = 5001 and "
                         "norma = 20"),
              "20|2.25|5");
}

// The prices list read again after its norms are saved stands on the operation whose norms they
// were, also when another client's operation now sorts before it.
TEST_F(DirOperations, SavedNormsLeaveTheirOperationCurrent) {
    struct TCleanUp {
        sdelka::test::PgDatabase& Db;
        ~TCleanUp() {
            Db.Exec("delete from accounts_dep.norm where o_id in (5031, 5032); delete from accounts_dep.oper where id in (5031, 5032)");
        }
    } cleanUp{Db()};
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5031, 6, 1, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5031, 10, 0, 3)");
    WhileShown([&](TCustomForm*) {
        Form4->CheckBox1->SetChecked(true);
        GoTo(DataModule6->Oper, "id", 5031);
        WhileShown([&](TCustomForm*) {
            // the same product and kind as a finished product: listed before the blank
            Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5032, 6, 0, 1, 0);"
                      "insert into accounts_dep.norm(o_id, norma, prize, price) values (5032, 10, 0, 3)");
            Form22->DBGrid1ColEnter(nullptr);
            Form22->norm->FieldByName(QStringLiteral("price"))->SetAsFloat(2);
            Click(Form22->Button1);
        });
        Form4->DBGrid1DblClick(nullptr);
        Form4->CheckBox1->SetChecked(false);
        EXPECT_EQ(DataModule6->Oper->FieldByName(QStringLiteral("id"))->AsInteger(), 5031);
        EXPECT_DOUBLE_EQ(DataModule6->Oper->FieldByName(QStringLiteral("cena"))->AsFloat(), 2);
    });
    Form4->ShowDirectory();
}

TEST_F(DirOperations, ANormTypedIntoAnEmptyTableBelongsToTheOperation) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5002, 5, 1, 1, 0)");
    WhileShown([&](TCustomForm*) {
        TDataSet* norm = Form22->norm;
        EXPECT_TRUE(norm->IsEmpty());
        Form22->DBGrid1ColEnter(nullptr);  // the first cell entered starts a new row
        EXPECT_EQ(norm->State(), dsInsert);
        norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(40);
        Form22->DBGrid1ColExit(nullptr);
        Form22->DBGrid1ColEnter(nullptr);  // a stored row is edited
        EXPECT_EQ(norm->State(), dsEdit);
        norm->FieldByName(QStringLiteral("price"))->SetAsFloat(7.5);
        Click(Form22->Button1);
    });
    Form22->ShowNorms(5002);
    EXPECT_EQ(Db().Value("select norma || '|' || price from accounts_dep.norm where o_id = 5002"), "40|7.5");
    EXPECT_EQ(Count("accounts_dep.norm where o_id is null"), "0");
}

// "Удалить" on a norm row not stored yet drops that row only; on a stored row being edited it
// deletes that row.
TEST_F(DirOperations, DeleteOnANewNormRowDropsOnlyThatRow) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5006, 4, 0, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5006, 10, 0, 3), (5006, 20, 0, 2)");
    WhileShown([&](TCustomForm*) {
        TDataSet* norm = Form22->norm;
        norm->Last();
        norm->Append();
        norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(30);
        Click(Form22->Button2);
        EXPECT_EQ(norm->State(), dsBrowse);
        EXPECT_EQ(norm->RecordCount(), 2);
        EXPECT_EQ(Count("accounts_dep.norm where o_id = 5006"), "2");
        ASSERT_TRUE(norm->Locate(QStringLiteral("norma"), 20, {}));
        Form22->DBGrid1ColEnter(nullptr);
        norm->FieldByName(QStringLiteral("price"))->SetAsFloat(9);
        Click(Form22->Button2);
        Click(Form22->Button1);
    });
    Form22->ShowNorms(5006);
    EXPECT_EQ(Db().Value("select string_agg(norma || ':' || price, ' ' order by norma) from accounts_dep.norm where o_id = 5006"),
              "10:3");
}

// The grid's own Ctrl+Delete deletes a norm as "Удалить" does, and like it keeps an operation's
// last norm: without it the operation would leave the prices list.
TEST_F(DirOperations, TheGridsOwnDeleteKeepsTheLastNormToo) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5007, 4, 0, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5007, 10, 0, 3), (5007, 20, 0, 2)");
    WhileShown([&](TCustomForm*) {
        Responder.Clear();
        for (const char* left : {"1", "1"}) {
            Responder.Answer(mrOk);  // "Delete record?"
            sdelka::test::SendKey(Form22->DBGrid1->Handle(), Qt::Key_Delete, Qt::ControlModifier);
            EXPECT_EQ(Count("accounts_dep.norm where o_id = 5007"), left);
            EXPECT_EQ(Form22->norm->RecordCount(), 1);
        }
        EXPECT_EQ(Responder.CallCount(), 2);  // the two questions, no error
        Click(Form22->Button1);
    });
    Form22->ShowNorms(5007);
    EXPECT_EQ(Count("accounts_dep.norm where o_id = 5007"), "1");
}

// Two clients over one operation's norms: a norm the other client changed or deleted since this
// window read it is not written back over that change, nor said to be stored; the window says why
// and shows the norms as stored. A norm the other left alone is saved as usual.
TEST_F(DirOperations, ANormChangedOrDeletedByAnotherClientIsNotOverwritten) {
    struct TCleanUp {
        sdelka::test::PgDatabase& Db;
        ~TCleanUp() { Db.Exec("delete from accounts_dep.norm where o_id = 5021; delete from accounts_dep.oper where id = 5021"); }
    } cleanUp{Db()};
    const std::string norms =
        "select string_agg(norma || ':' || price, ' ' order by norma) from accounts_dep.norm where o_id = 5021";
    // how this client's change of norm 10 ends: its price edited to 9 and the cell left as the
    // column's exit, with the grid's Tab, or the row left with the arrow keys or a click on the row
    // of norm 30; or the norm deleted with "Удалить" or with the grid's own Ctrl+Delete (refused too
    // when the norm was changed: the user deletes the norm shown, not what another client made it)
    enum TLeave { ColExit, Tab, Down, Up, Mouse, DeleteButton, CtrlDelete };
    const struct {
        const char* Other;   // the other client's change, made while the window shows the norms
        TLeave Leave;
        const char* Refusal; // the message, none when saved
        const char* Stored;
        int Current;         // the norm current afterwards
    } cases[] = {
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 10", ColExit, "changed", "10:4 20:2 30:1", 10},
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 10", Tab, "changed", "10:4 20:2 30:1", 10},
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 10", Down, "changed", "10:4 20:2 30:1", 10},
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 10", Up, "changed", "10:4 20:2 30:1", 10},
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 10", Mouse, "changed", "10:4 20:2 30:1", 10},
        {"update accounts_dep.norm set norma = 15 where o_id = 5021 and norma = 10", ColExit, "changed", "15:3 20:2 30:1", 15},
        {"update accounts_dep.norm set norma = 15 where o_id = 5021 and norma = 10", Down, "changed", "15:3 20:2 30:1", 15},
        {"delete from accounts_dep.norm where o_id = 5021 and norma = 10", ColExit, "gone", "20:2 30:1", 20},
        {"delete from accounts_dep.norm where o_id = 5021 and norma = 10", Tab, "gone", "20:2 30:1", 20},
        {"delete from accounts_dep.norm where o_id = 5021 and norma = 10", Down, "gone", "20:2 30:1", 20},
        {"delete from accounts_dep.norm where o_id = 5021 and norma = 10", DeleteButton, "gone", "20:2 30:1", 20},
        {"delete from accounts_dep.norm where o_id = 5021 and norma = 10", CtrlDelete, "gone", "20:2 30:1", 20},
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 10", DeleteButton, "not deleted", "10:4 20:2 30:1", 10},
        {"update accounts_dep.norm set norma = 15 where o_id = 5021 and norma = 10", CtrlDelete, "not deleted", "15:3 20:2 30:1", 15},
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 20", DeleteButton, nullptr, "20:4 30:1", 20},
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 20", ColExit, nullptr, "10:9 20:4 30:1", 10},
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 20", Tab, nullptr, "10:9 20:4 30:1", 20},
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 20", Down, nullptr, "10:9 20:4 30:1", 20},
        {"update accounts_dep.norm set price = 4 where o_id = 5021 and norma = 20", Mouse, nullptr, "10:9 20:4 30:1", 30},
    };
    const char* leaves[] = {"edit", "edit, Tab", "edit, Down", "edit, Up", "edit, click", "delete", "delete, Ctrl+Delete"};
    for (const auto& c : cases) {
        const std::string what = std::string(c.Other) + " / " + leaves[c.Leave];
        Db().Exec("delete from accounts_dep.norm where o_id = 5021; delete from accounts_dep.oper where id = 5021;"
                  "insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5021, 4, 0, 1, 0);"
                  "insert into accounts_dep.norm(o_id, norma, prize, price) values (5021, 10, 0, 3), (5021, 20, 0, 2), "
                  "(5021, 30, 0, 1)");
        Responder.Clear();
        bool stayed = false;
        WhileShown([&](TCustomForm* Card) {
            TDataSet* norm = Form22->norm;
            ASSERT_TRUE(norm->Locate(QStringLiteral("norma"), 10, {}));
            Db().Exec(c.Other);
            switch (c.Leave) {
            case DeleteButton: Click(Form22->Button2); break;
            case CtrlDelete:
                Responder.Answer(mrOk);  // "Delete record?"
                sdelka::test::SendKey(Form22->DBGrid1->Handle(), Qt::Key_Delete, Qt::ControlModifier);
                break;
            default:
                Form22->DBGrid1ColEnter(nullptr);
                norm->FieldByName(QStringLiteral("price"))->SetAsFloat(9);
                if (c.Leave == Tab)
                    sdelka::test::SendKey(Form22->DBGrid1->Handle(), Qt::Key_Tab);
                else if (c.Leave == Down || c.Leave == Up)
                    sdelka::test::SendKey(Form22->DBGrid1->Handle(), c.Leave == Down ? Qt::Key_Down : Qt::Key_Up);
                else if (c.Leave == Mouse) {
                    TDBGrid* g = Form22->DBGrid1;
                    const TRect r = g->CellRect(g->Col(), g->TitleOffset() + 2);
                    sdelka::test::Click(g, QPointF(r.Left + 4, r.Top + 4));
                } else
                    Form22->DBGrid1ColExit(nullptr);
            }
            std::vector<String> m = Messages();
            if (c.Leave == CtrlDelete && !m.empty()) m.erase(m.begin());  // the question
            // a refused norm still stored stays current, in its place; a gone one leaves its place to the next
            EXPECT_EQ(norm->FieldByName(QStringLiteral("norma"))->AsInteger(), c.Current) << what;
            if (c.Refusal) {
                const String expected = std::string(c.Refusal) == "gone"          ? RecordGoneMessage
                                        : std::string(c.Refusal) == "not deleted" ? RecordChangedNotDeletedMessage
                                                                                  : RecordChangedMessage;
                ASSERT_EQ(m.size(), 1u) << what;
                EXPECT_TRUE(m[0].endsWith(expected)) << what << ": " << m[0].toStdString();
                // the window shows what is stored, and nothing of the refused edit is left to save
                EXPECT_FALSE(norm->Modified()) << what;
                QStringList shown;
                for (norm->First(); !norm->Eof(); norm->Next())
                    shown << QStringLiteral("%1:%2").arg(norm->FieldByName(QStringLiteral("norma"))->AsInteger())
                                 .arg(norm->FieldByName(QStringLiteral("price"))->AsFloat());
                EXPECT_EQ(shown.join(u' ').toStdString(), c.Stored) << what;
            } else {
                EXPECT_EQ(m, std::vector<String>()) << what;
            }
            Click(Form22->Button1);
            stayed = Card->ModalResult() == mrNone;
            Card->SetModalResult(mrOk);
        });
        Form22->ShowNorms(5021);
        EXPECT_FALSE(stayed) << what;
        EXPECT_EQ(Db().Value(norms), c.Stored) << what;
        EXPECT_EQ(DataModule6->ADO_DB->InTransaction(), false) << what;
    }
}

// A norm typed for an operation another client deleted since its norms were opened is not stored
// (it would price nothing) and not said to be saved.
TEST_F(DirOperations, ANewNormOfAnOperationDeletedMeanwhileIsRefused) {
    struct TCleanUp {
        sdelka::test::PgDatabase& Db;
        ~TCleanUp() { Db.Exec("delete from accounts_dep.norm where o_id = 5023; delete from accounts_dep.oper where id = 5023"); }
    } cleanUp{Db()};
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5023, 4, 0, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5023, 10, 0, 3)");
    WhileShown([&](TCustomForm*) {
        TDataSet* norm = Form22->norm;
        Db().Exec("delete from accounts_dep.oper where id = 5023");
        norm->Append();
        norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(20);
        norm->FieldByName(QStringLiteral("price"))->SetAsFloat(2);
        Form22->DBGrid1ColExit(nullptr);
        const std::vector<String> m = Messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_TRUE(m[0].endsWith(NormOperationGoneMessage)) << m[0].toStdString();
        EXPECT_FALSE(norm->Modified());
        EXPECT_EQ(norm->RecordCount(), 1);
        EXPECT_FALSE(DataModule6->ADO_DB->InTransaction());
        Click(Form22->Button1);
    });
    Form22->ShowNorms(5023);
    EXPECT_EQ(Count("accounts_dep.norm where o_id = 5023"), "1");
}

// A norm whose quantity is changed takes its place in the order of the quantities, and the cell
// typed next goes into that norm, not into the one now standing where it stood.
TEST_F(DirOperations, ANormMovedByItsNewQuantityIsTheOneEditedNext) {
    struct TCleanUp {
        sdelka::test::PgDatabase& Db;
        ~TCleanUp() { Db.Exec("delete from accounts_dep.norm where o_id = 5022; delete from accounts_dep.oper where id = 5022"); }
    } cleanUp{Db()};
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5022, 4, 0, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5022, 10, 0, 3), (5022, 20, 0, 2), "
              "(5022, 30, 0, 1)");
    WhileShown([&](TCustomForm*) {
        TDataSet* norm = Form22->norm;
        ASSERT_TRUE(norm->Locate(QStringLiteral("norma"), 10, {}));
        Form22->DBGrid1ColEnter(nullptr);
        norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(25);
        Form22->DBGrid1ColExit(nullptr);
        EXPECT_EQ(norm->FieldByName(QStringLiteral("norma"))->AsInteger(), 25);
        Form22->DBGrid1ColEnter(nullptr);
        norm->FieldByName(QStringLiteral("price"))->SetAsFloat(9);
        Form22->DBGrid1ColExit(nullptr);
        auto shown = [norm] {
            const int at = norm->FieldByName(QStringLiteral("norma"))->AsInteger();
            QStringList all;
            for (norm->First(); !norm->Eof(); norm->Next()) all << norm->FieldByName(QStringLiteral("norma"))->AsString();
            norm->Locate(QStringLiteral("norma"), at, {});
            return all.join(u' ').toStdString();
        };
        EXPECT_EQ(shown(), "20 25 30");
        // a new norm typed below the others, stored as the grid's Tab leaves its cell
        norm->Last();
        norm->Append();
        norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(5);
        norm->FieldByName(QStringLiteral("price"))->SetAsFloat(7);
        sdelka::test::SendKey(Form22->DBGrid1->Handle(), Qt::Key_Tab);
        EXPECT_EQ(norm->FieldByName(QStringLiteral("norma"))->AsInteger(), 5);
        EXPECT_EQ(shown(), "5 20 25 30");
        EXPECT_EQ(Messages(), std::vector<String>());
        Click(Form22->Button1);
    });
    Form22->ShowNorms(5022);
    EXPECT_EQ(Db().Value("select string_agg(norma || ':' || price, ' ' order by norma) from accounts_dep.norm where o_id = 5022"),
              "5:7 20:2 25:9 30:1");
}

// A norm whose store's COMMIT was given up (the server stopped as it was confirmed) may or may not
// be stored: the window says that it is not known, not that nothing was done.
class DirNormsServerStopped : public DirCards {
protected:
    sdelka::test::TServerStopLock ServerStopLock;  // before the client starts: its session too
    sdelka::test::TShortServerWaits Waits;
};

TEST_F(DirNormsServerStopped, ANormWhoseCommitWasGivenUpIsNotSaidToBeUnwritten) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5008, 4, 0, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5008, 10, 0, 3)");
    WhileShown([&](TCustomForm*) {
        TDataSet* norm = Form22->norm;
        norm->Append();
        norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(20);
        norm->FieldByName(QStringLiteral("price"))->SetAsFloat(2);
        Responder.Clear();
        {
            sdelka::test::TServerStop stop(Db());
            stop.Arm(QStringLiteral("select txid_current_if_assigned()"), /*AfterIt=*/true, 800);
            Form22->DBGrid1ColExit(nullptr);
            EXPECT_TRUE(stop.Stopped() && stop.Escaped());
            const auto m = Messages();
            ASSERT_EQ(m.size(), 1u);
            EXPECT_TRUE(m[0].startsWith(QStringLiteral("Ошибка|") + OutcomeUnknownMessage)) << m[0].toStdString();
            stop.ResumeSessionFirst();  // the session makes the commit it was sent
        }
        EXPECT_EQ(Count("accounts_dep.norm where o_id = 5008"), "2");
        Click(Form22->Button1);
    });
    Form22->ShowNorms(5008);
}

// A norm row the grid leaves by itself (the cursor key to another row) is stored in a transaction
// of the client's as any norm write: a COMMIT given up there is said to be of unknown outcome.
TEST_F(DirNormsServerStopped, ARowTheGridLeavesIsStoredAsAnyNormWrite) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5009, 4, 0, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5009, 10, 0, 3)");
    WhileShown([&](TCustomForm*) {
        TDataSet* norm = Form22->norm;
        norm->Append();
        norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(20);
        norm->FieldByName(QStringLiteral("price"))->SetAsFloat(2);
        Responder.Clear();
        {
            sdelka::test::TServerStop stop(Db());
            stop.Arm(QStringLiteral("select txid_current_if_assigned()"), /*AfterIt=*/true, 800);
            sdelka::test::SendKey(Form22->DBGrid1->Handle(), Qt::Key_Up);
            EXPECT_TRUE(stop.Stopped() && stop.Escaped());
            const auto m = Messages();
            ASSERT_EQ(m.size(), 1u);
            EXPECT_TRUE(m[0].startsWith(QStringLiteral("Ошибка|") + OutcomeUnknownMessage)) << m[0].toStdString();
            stop.ResumeSessionFirst();
        }
        EXPECT_EQ(Count("accounts_dep.norm where o_id = 5009"), "2");
        Click(Form22->Button1);
    });
    Form22->ShowNorms(5009);
}

// Two clients deleting the two norms of one operation at once: the later delete counts what the
// first one left, and the operation keeps its last norm.
TEST_F(DirOperations, TwoDeletesAtOnceKeepTheOperationsLastNorm) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5010, 4, 0, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5010, 10, 0, 3), (5010, 20, 0, 2)");
    TOwned<TADOConnection> other = NewOwned<TADOConnection>(nullptr);
    other->SetConnectionString(QString::fromStdString(Db().OdbcConnectionString()));
    other->Open();
    // the other client's delete of the norm 20, after its own count saw two, not committed yet
    other->BeginTrans();
    ASSERT_EQ(SqlSelectValue(other.get(), QStringLiteral("select count(*) from (select 1 from accounts_dep.norm where "
                                                         "o_id=5010 for update) n"))
                  .AsInteger(),
              2);
    other->Execute(QStringLiteral("delete from accounts_dep.norm where o_id=5010 and norma=20"));
    std::thread committing([&] {
        // commits once this client waits for it (or, when it never does, after a generous while)
        for (int i = 0; i < 800; ++i) {
            if (Db().Value("select count(*) from pg_stat_activity where datname = current_database() and "
                           "wait_event_type = 'Lock'") != "0")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        other->CommitTrans();
    });
    WhileShown([&](TCustomForm*) {
        ASSERT_TRUE(Form22->norm->Locate(QStringLiteral("norma"), 10, {}));
        Click(Form22->Button2);
        Click(Form22->Button1);
    });
    Form22->ShowNorms(5010);
    committing.join();
    EXPECT_EQ(Db().Value("select string_agg(norma::text, ' ') from accounts_dep.norm where o_id = 5010"), "10");
}

// The norms show in the order of their quantities. A norm whose quantity is changed stays the row
// being edited (its price goes to it, not to the norm that comes first now), a norm added and a
// norm deleted are those the user meant, and the next showing has every norm in its place.
// The window's close button stores a price still being typed in its cell, as Esc and "Сохранить"
// do; closed with nothing typed it changes nothing.
TEST_F(DirOperations, ClosingTheNormsWindowStoresThePriceBeingTyped) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5008, 4, 0, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5008, 10, 0, 3), (5008, 20, 0, 2)");
    const std::string norms =
        "select string_agg(norma || ':' || price, ' ' order by norma) from accounts_dep.norm where o_id = 5008";
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "a price typed" : "nothing typed");
        WhileShown([&](TCustomForm*) {
            TDBGrid* g = Form22->DBGrid1;
            ASSERT_TRUE(Form22->norm->Locate(QStringLiteral("norma"), 10, {}));
            if (typed) {
                // the price cell of the first row, then a price typed over it, its editor still open
                const TRect r = g->CellRect(g->IndicatorOffset() + 1, g->TitleOffset());
                sdelka::test::Click(g, QPointF(r.Left + 4, r.Top + 4));
                sdelka::test::SendKey(g->Handle(), Qt::Key_7, Qt::NoModifier, QStringLiteral("7"));
                ASSERT_TRUE(g->EditorMode());
            }
            Form22->Close();
        });
        Form22->ShowNorms(5008);
        EXPECT_FALSE(Form22->Visible());
        EXPECT_TRUE(Messages().empty());
        // the second time round the price stays as the first stored it
        EXPECT_EQ(Db().Value(norms), "10:7 20:2");
    }
}

TEST_F(DirOperations, NormsShowInTheOrderOfTheirQuantitiesAndAnEditStaysOnItsRow) {
    Db().Exec("insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5005, 4, 1, 1, 0);"
              "insert into accounts_dep.norm(o_id, norma, prize, price) values (5005, 30, 0, 1), (5005, 10, 0, 3), "
              "(5005, 20, 0, 2)");
    auto quantities = [](TDataSet* Norm) {
        std::vector<int> r;
        for (Norm->First(); !Norm->Eof(); Norm->Next()) r.push_back(Norm->FieldByName(QStringLiteral("norma"))->AsInteger());
        return r;
    };
    WhileShown([&](TCustomForm*) {
        TDataSet* norm = Form22->norm;
        EXPECT_EQ(quantities(norm), (std::vector<int>{10, 20, 30}));
        norm->First();
        Form22->DBGrid1ColEnter(nullptr);
        norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(40);
        Form22->DBGrid1ColExit(nullptr);
        EXPECT_EQ(norm->FieldByName(QStringLiteral("norma"))->AsInteger(), 40);
        Form22->DBGrid1ColEnter(nullptr);
        norm->FieldByName(QStringLiteral("price"))->SetAsFloat(9.5);
        Form22->DBGrid1ColExit(nullptr);
        norm->Append();
        norm->FieldByName(QStringLiteral("norma"))->SetAsInteger(25);
        norm->FieldByName(QStringLiteral("price"))->SetAsFloat(1.5);
        Form22->DBGrid1ColExit(nullptr);
        ASSERT_TRUE(norm->Locate(QStringLiteral("norma"), 30, {}));
        Click(Form22->Button2);
        Click(Form22->Button1);
    });
    Form22->ShowNorms(5005);
    EXPECT_EQ(Db().Value("select string_agg(norma || ':' || price, ' ' order by norma) from accounts_dep.norm where o_id = 5005"),
              "20:2 25:1.5 40:9.5");
    WhileShown([&](TCustomForm*) {
        EXPECT_EQ(quantities(Form22->norm), (std::vector<int>{20, 25, 40}));
        Click(Form22->Button1);
    });
    Form22->ShowNorms(5005);
}

// A norm whose new quantity sorts it elsewhere is stored as the grid leaves its row for another,
// by the arrow keys or a click: the grid then stands on the row the user went to, not on a row
// that happened to lie at that distance from the norm's new place, where a price typed next would
// change a norm the user did not mean.
TEST_F(DirOperations, LeavingANormMovedByItsNewQuantityGoesToTheRowChosen) {
    struct TCleanUp {
        sdelka::test::PgDatabase& Db;
        ~TCleanUp() { Db.Exec("delete from accounts_dep.norm where o_id = 5023; delete from accounts_dep.oper where id = 5023"); }
    } cleanUp{Db()};
    const struct {
        const char* Name;
        int Edited;   // the norm whose quantity is typed over
        int Typed;    // its new quantity
        int Goal;     // the norm the user goes to next
        bool ByClick; // by a click on its row, else by Up or Down
    } cases[] = {{"Up from the last norm, now the first", 30, 5, 20, false},
                 {"Down from the first norm, now the last", 10, 40, 20, false},
                 {"a click on the first row from the last norm, now the first", 30, 5, 10, true},
                 {"a click on the last row from the first norm, now the last", 10, 40, 30, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Db().Exec("delete from accounts_dep.norm where o_id = 5023; delete from accounts_dep.oper where id = 5023;"
                  "insert into accounts_dep.oper(id, vid, naimen, i_id, cena_new) values (5023, 4, 0, 1, 0);"
                  "insert into accounts_dep.norm(o_id, norma, prize, price) values (5023, 10, 0, 3), (5023, 20, 0, 2), "
                  "(5023, 30, 0, 1)");
        int current = 0;
        WhileShown([&](TCustomForm*) {
            TDBGrid* g = Form22->DBGrid1;
            TDataSet* norm = Form22->norm;
            const int goalRow = c.Goal / 10 - 1;  // where the goal is shown before the store
            ASSERT_TRUE(norm->Locate(QStringLiteral("norma"), c.Edited, {}));
            const TRect cell = g->CellRect(g->IndicatorOffset(), g->TitleOffset() + c.Edited / 10 - 1);
            sdelka::test::Click(g, QPointF(cell.Left + 4, cell.Top + 4));
            const TRect goal = g->CellRect(g->IndicatorOffset(), g->TitleOffset() + goalRow);
            // the quantity typed over the cell's text (its editor shows it selected)
            QWidget* typedInto = g->InplaceEditor() && g->InplaceEditor()->Visible() ? g->InplaceEditor()->Handle() : g->Handle();
            for (const QChar d : QString::number(c.Typed))
                sdelka::test::SendKey(typedInto, Qt::Key_0 + d.digitValue(), Qt::NoModifier, QString(d));
            ASSERT_TRUE(g->EditorMode());
            if (c.ByClick)
                sdelka::test::Click(g, QPointF(goal.Left + 4, goal.Top + 4));
            else
                sdelka::test::SendKey(g->Handle(), c.Goal > c.Edited ? Qt::Key_Down : Qt::Key_Up);
            current = norm->FieldByName(QStringLiteral("norma"))->AsInteger();
            // and the norms show in the order of their quantities again
            std::vector<int> shown;
            for (norm->First(); !norm->Eof(); norm->Next()) shown.push_back(norm->FieldByName(QStringLiteral("norma"))->AsInteger());
            EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << shown.size();
            if (norm->State() == dsEdit || norm->State() == dsInsert) norm->Cancel();
            Click(Form22->Button1);
        });
        Form22->ShowNorms(5023);
        EXPECT_EQ(current, c.Goal);
        EXPECT_EQ(Messages(), std::vector<String>());
        EXPECT_EQ(Db().Value("select count(*) from accounts_dep.norm where o_id = 5023 and norma = " + std::to_string(c.Typed)), "1");
    }
}

// A double click on a list's row opens its card, whose save reads the list again under the grid
// that was double-clicked, and the workers list closes itself after it: the grid's own handling of
// the click goes on over a list read anew.
TEST_F(DirCards, ADoubleClickedRowsCardSavesOverItsList) {
    const struct {
        const char* Name;
        TDirectoryList* List;
        std::function<void()> Show;
        TButton* Save;
    } lists[] = {{"workers", Form5, [] { Form5->ShowDirectory(); }, Form2->Button1},
                 {"products", Form3, [] { Form3->ShowDirectory(); }, Form7->Button1},
                 {"prices", Form4, [] { Form4->ShowDirectory(); }, Form10->Button1},
                 {"norms", Form4, [] { Form4->ShowDirectory(); }, Form22->Button1},
                 {"kinds", Form8, [] { Form8->ShowDirectory(); }, Form9->Button1},
                 {"groups", Form26, [] { Form26->ShowDirectory(); }, Form29->Button1}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.Name);
        Form4->CheckBox1->SetChecked(std::string(l.Name) == "norms");
        bool saved = false;
        WhileShown([&](TCustomForm*) {
            TDBGrid* g = l.List->DBGrid1;
            TDataSet* ds = l.List->ListDataSet();
            // the first row that is no special one (those open no card)
            int row = 0;
            for (ds->First(); IsReservedRow(ds->FieldByName(QStringLiteral("id"))->AsInteger()); ds->Next()) ++row;
            WhileShown([&](TCustomForm*) {
                Click(l.Save);
                saved = true;
            });
            const TRect r = g->CellRect(g->IndicatorOffset(), g->TitleOffset() + row);
            sdelka::test::DoubleClick(g, QPointF((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0));
            EXPECT_EQ(Messages(), std::vector<String>());
            if (l.List->Visible() && l.List->ModalResult() == mrNone) Click(l.List->Button4);
        });
        l.Show();
        EXPECT_TRUE(saved);
    }
    Form4->CheckBox1->SetChecked(false);
}

}  // namespace

// The writes of the reference directories against a database of their own: two clients storing
// the same name at once store it once, and the one that comes second is told it is a duplicate.
#include "app/dirstore.h"
#include "app/recordsave.h"
#include "app/workers.h"
#include "platform/gui/dialogs.h"
#include "support/pg_fixture.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

class DirStoreTest : public sdelka::test::PgSuite<true> {
protected:
    void SetUp() override {
        PgSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Db().Exec("delete from accounts_dep.oper where i_id = 600; delete from cmn_gds_and_srv.gds_and_srv where id = 600;"
                  "delete from accounts_dep.vid_oper where upper(vid) = 'ШЛИФОВКА' or vid like 'Шлифовка %';"
                  "delete from cmn_gds_and_srv.gds_and_srv where upper(s_caption) = 'ПОЛКА-9';"
                  "insert into cmn_gds_and_srv.gds_and_srv(id, s_caption, s_description, id_msm_bs, massa, id_class_item) "
                  "values (600, 'Стеллаж-6', '', 6, 1, 12)");
        First = Connect();
        Second = Connect();
        Scope = std::make_unique<TResponderScope>(&Responder);
    }
    void TearDown() override {
        Scope.reset();
        First.reset();
        Second.reset();
    }
    TOwned<TADOConnection> Connect() {
        TOwned<TADOConnection> c = NewOwned<TADOConnection>(nullptr);
        c->SetConnectionString(QString::fromStdString(Db().OdbcConnectionString()));
        c->Open();
        return c;
    }
    bool WaitingOnALock() {
        for (int i = 0; i < 200; ++i) {
            if (Db().Value("select count(*) from pg_locks where locktype='advisory' and not granted") != "0") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    TOwned<TADOConnection> First, Second;
    TScriptedResponder Responder;
    std::unique_ptr<TResponderScope> Scope;
};

TEST_F(DirStoreTest, TwoClientsStoringTheSameNameStoreItOnce) {
    using TSave = std::function<bool(TADOConnection*)>;
    struct Case {
        const char* What;
        TSave FirstSave, SecondSave;
        const char* Stored;  // counts the rows of the name
    } cases[] = {
        {"operation kind", [](TADOConnection* C) { return SaveOperationKind(C, 0, QStringLiteral("Шлифовка")); },
         [](TADOConnection* C) { return SaveOperationKind(C, 0, QStringLiteral("шлифовка")); },
         "select count(*) from accounts_dep.vid_oper where upper(vid) = 'ШЛИФОВКА'"},
        {"product", [](TADOConnection* C) { return SaveProduct(C, 0, QStringLiteral("Полка-9"), 1.5, 12); },
         [](TADOConnection* C) { return SaveProduct(C, 0, QStringLiteral("ПОЛКА-9"), 2, 12); },
         "select count(*) from cmn_gds_and_srv.gds_and_srv where upper(s_caption) = 'ПОЛКА-9'"},
        {"operation", [](TADOConnection* C) { return SaveOperation(C, 0, 1, 0, 600); },
         [](TADOConnection* C) { return SaveOperation(C, 0, 1, 0, 600); },
         "select count(*) from accounts_dep.oper where i_id = 600"},
    };
    for (const auto& c : cases) {
        // the first client has stored the name in a transaction it has not committed yet
        First->BeginTrans();
        ASSERT_TRUE(c.FirstSave(First.get())) << c.What;
        bool saved = true;
        std::thread second([&] { saved = c.SecondSave(Second.get()); });
        EXPECT_TRUE(WaitingOnALock()) << c.What;
        First->CommitTrans();
        second.join();
        EXPECT_FALSE(saved) << c.What;
        EXPECT_EQ(Db().Value(c.Stored), "1") << c.What;
        // the duplicate is answered, not shown: the window tells the user after the transaction
        EXPECT_EQ(Responder.MessageCount(), 0) << c.What;
        EXPECT_FALSE(Second->InTransaction()) << c.What;
    }
}

// A name the server would store other than typed (cut at a NUL, half a character pair turned
// into "?") or not at all (longer than its column) is refused in the user's words before anything
// is written, whichever directory stores it.
TEST_F(DirStoreTest, NamesTheServerCannotHoldAreRefusedInRussianBeforeAnythingIsWritten) {
    const String withNul = QString::fromUtf16(u"Шлифовка\0вторая", 15);
    const String halfPair = QString::fromUtf16(u"Шлифовка\xD800", 9);
    const String tooLong(10000, u'Ш');
    struct Case {
        const char* What;
        std::function<void(const String&)> Save;
        const char* Count;
        const char* Caption;
        int Limit;
    } const cases[] = {
        {"an operation kind", [&](const String& N) { SaveOperationKind(First.get(), 0, N); },
         "select count(*) from accounts_dep.vid_oper", "Операция", 50},
        {"a product", [&](const String& N) { SaveProduct(First.get(), 0, N, 1.5, Variant(12)); },
         "select count(*) from cmn_gds_and_srv.gds_and_srv", "Марка изделия", 254},
        {"a worker", [&](const String& N) { SaveWorker(First.get(), 0, N, QStringLiteral("Цех")); },
         "select count(*) from accounts_dep.person", "ФИО", 254},
    };
    for (const Case& c : cases) {
        for (const String& name : {withNul, halfPair, tooLong}) {
            SCOPED_TRACE(std::string(c.What) + ", " + std::to_string(name.size()) + " code units");
            const std::string before = Db().Value(c.Count);
            try {
                c.Save(name);
                ADD_FAILURE() << "stored";
            } catch (const Exception& E) {
                const String lead = QStringLiteral("В поле «%1» ").arg(QString::fromUtf8(c.Caption));
                EXPECT_TRUE(E.Message().startsWith(lead)) << E.Message().toStdString();
                if (name == tooLong) {
                    EXPECT_TRUE(E.Message().contains(QStringLiteral("не больше %1 знаков, а введено 10000").arg(c.Limit)))
                        << E.Message().toStdString();
                } else {
                    EXPECT_TRUE(E.Message().contains(QStringLiteral("недопустимый символ"))) << E.Message().toStdString();
                }
            }
            EXPECT_EQ(Db().Value(c.Count), before);
        }
    }
    // a character of two halves is one character, and stored as it is
    const String emoji = QString::fromUtf16(u"Шлифовка \xD83D\xDE00", 11);
    EXPECT_TRUE(SaveOperationKind(First.get(), 0, emoji));
    EXPECT_EQ(Db().Value("select count(*) from accounts_dep.vid_oper where vid = 'Шлифовка 😀'"), "1");
}

// A card saves the row it was opened on; when another client deleted that row meanwhile, the
// update changes nothing, and the save must say so instead of closing the card as if it were done.
TEST_F(DirStoreTest, AnEditOfARowAnotherClientDeletedIsRefusedAndWritesNothing) {
    struct Case {
        const char* What;
        const char* Insert;  // the row the card was opened on; answers its id
        const char* Delete;  // the other client's delete, followed by the id
        std::function<void(int)> Save;
        const char* Stored;  // counts the rows holding what the card saved
    } const cases[] = {
        {"an operation kind", "insert into accounts_dep.vid_oper(vid) values ('Шлифовка 1') returning id",
         "delete from accounts_dep.vid_oper where id=",
         [&](int Id) { SaveOperationKind(First.get(), Id, QStringLiteral("Шлифовка 2")); },
         "select count(*) from accounts_dep.vid_oper where vid like 'Шлифовка %'"},
        {"an operation", "insert into accounts_dep.oper(vid, naimen, i_id, cena_new) values (1, 0, 600, 0) returning id",
         "delete from accounts_dep.oper where id=", [&](int Id) { SaveOperation(First.get(), Id, 1, 1, 600); },
         "select count(*) from accounts_dep.oper where i_id = 600"},
        {"a worker (position chosen)",
         "insert into accounts_dep.person(fio, s_staffpos_hl) values ('Гусев А.', '') returning id",
         "delete from accounts_dep.person where id=",
         [&](int Id) { SaveWorker(First.get(), Id, QStringLiteral("Гусев Б."), QStringLiteral("Цех")); },
         "select count(*) from accounts_dep.person where fio like 'Гусев %'"},
        {"a worker (position kept)",
         "insert into accounts_dep.person(fio, s_staffpos_hl) values ('Гусев А.', '') returning id",
         "delete from accounts_dep.person where id=",
         [&](int Id) { SaveWorker(First.get(), Id, QStringLiteral("Гусев Б."), std::nullopt); },
         "select count(*) from accounts_dep.person where fio like 'Гусев %'"},
        {"a product", "select 600",
         "delete from accounts_dep.oper where i_id=600; delete from cmn_gds_and_srv.gds_and_srv where id=",
         [&](int Id) { SaveProduct(First.get(), Id, QStringLiteral("Полка-9"), 2, 12); },
         "select count(*) from cmn_gds_and_srv.gds_and_srv where upper(s_caption) = 'ПОЛКА-9'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string id = Db().Value(c.Insert);
        Db().Exec(c.Delete + id);
        try {
            c.Save(std::stoi(id));
            ADD_FAILURE() << "passed for saved";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), RecordGoneMessage);
        }
        EXPECT_EQ(Db().Value(c.Stored), "0");
        EXPECT_FALSE(First->InTransaction());
    }
}

// An operation card keeps the product and kind it picked while another client may delete them: a
// save naming one that is gone is refused in the user's words and writes nothing, new or edited.
TEST_F(DirStoreTest, AnOperationNamingAProductOrKindDeletedMeanwhileIsRefused) {
    const std::string kind = Db().Value("insert into accounts_dep.vid_oper(vid) values ('Шлифовка 3') returning id");
    const int edited = std::stoi(
        Db().Value("insert into accounts_dep.oper(vid, naimen, i_id, cena_new) values (1, 0, 600, 0) returning id"));
    struct Case {
        const char* What;
        const char* Delete;
        int Kind, Product;
        const String& Message;
    } const cases[] = {
        {"kind", "delete from accounts_dep.vid_oper where vid = 'Шлифовка 3'", std::stoi(kind), 600,
         OperationKindGoneMessage},
        {"product", "delete from cmn_gds_and_srv.gds_and_srv where id = 600", 1, 600, OperationProductGoneMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Db().Exec(c.Delete);
        for (const int id : {0, edited}) {
            try {
                SaveOperation(First.get(), id, c.Kind, 1, c.Product);
                ADD_FAILURE() << "saved " << id;
            } catch (const Exception& E) {
                EXPECT_EQ(E.Message(), c.Message);
            }
            EXPECT_FALSE(First->InTransaction());
        }
        EXPECT_EQ(Db().Value("select string_agg(concat_ws('|', id, vid, naimen), ';') from accounts_dep.oper where "
                             "i_id = 600"),
                  std::to_string(edited) + "|1|0");
    }
}

// A product card keeps the group it listed while another client may delete it: a save into a
// group that is gone is refused in the user's words and writes nothing, new or edited.
TEST_F(DirStoreTest, AProductSavedIntoAGroupDeletedMeanwhileIsRefused) {
    const std::string group = Db().Value("insert into cmn_classifier.item(id_level, s_caption) values (2, 'Шлифовка') "
                                         "returning id");
    Db().Exec("delete from cmn_classifier.item where id = " + group);
    for (const int id : {0, 600}) {
        try {
            SaveProduct(First.get(), id, QStringLiteral("Полка-9"), 2, std::stoi(group));
            ADD_FAILURE() << "saved " << id;
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), ProductGroupGoneMessage);
        }
        EXPECT_FALSE(First->InTransaction());
    }
    EXPECT_EQ(Db().Value("select count(*) from cmn_gds_and_srv.gds_and_srv where upper(s_caption) = 'ПОЛКА-9' or "
                         "id_class_item = " + group),
              "0");
}

}  // namespace

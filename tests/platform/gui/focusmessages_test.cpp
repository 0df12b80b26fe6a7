// Entering and leaving a control: the form sends CM_ENTER/CM_EXIT, whose handlers call the virtual
// DoEnter/DoExit, so a descendant may refuse the exit in either (a validating edit), and a window
// procedure sees the messages.
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QWidget>

namespace {

QStringList gFocusLog;

// Like a masked or data-aware edit: it checks its text when the focus leaves it.
class TCheckedEdit : public TEdit {
    SDELKA_CLASS(TCheckedEdit, TEdit)
protected:
    ~TCheckedEdit() override = default;

private:
public:
    using TEdit::TEdit;
    bool TakesFocusBack = false;  // a refusing exit sets the focus on itself first, as data-aware edits do

protected:
    void DoEnter() override {
        gFocusLog << QStringLiteral("DoEnter %1").arg(Name());
        TEdit::DoEnter();
    }
    void DoExit() override {
        gFocusLog << QStringLiteral("DoExit %1").arg(Name());
        if (Text().isEmpty()) {
            if (TakesFocusBack) SetFocus();
            throw Exception(u"Поле %s должно быть заполнено"_S, {Name()});
        }
        TEdit::DoExit();
    }
};

// Watches the messages in its window procedure; it can keep CM_ENTER from reaching DoEnter.
class TWatchingEdit : public TEdit {
    SDELKA_CLASS(TWatchingEdit, TEdit)
protected:
    ~TWatchingEdit() override = default;

private:
public:
    using TEdit::TEdit;
    bool SwallowEnter = false;

    void WndProc(TMessage& Message) override {
        if (Message.Msg == CM_ENTER) {
            gFocusLog << QStringLiteral("CM_ENTER %1").arg(Name());
            if (SwallowEnter) return;
        }
        if (Message.Msg == CM_EXIT) gFocusLog << QStringLiteral("CM_EXIT %1").arg(Name());
        TEdit::WndProc(Message);
    }
};

class FocusMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        gFocusLog.clear();
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 300, 200);
    }
    void TearDown() override {
        FreeAndNil(Form);
        SetResponder(nullptr);
        Application->ProcessMessages();
    }
    template <class T>
    T* Add(const char* Name, int Top) {
        T* c = New<T>(Form);
        c->SetName(QString::fromLatin1(Name));
        c->SetText(u"x"_S);
        c->SetBounds(10, Top, 100, 21);
        c->SetParent(Form);
        c->OnEnter = [Name](TObject*) { gFocusLog << QStringLiteral("OnEnter %1").arg(QString::fromLatin1(Name)); };
        c->OnExit = [Name](TObject*) { gFocusLog << QStringLiteral("OnExit %1").arg(QString::fromLatin1(Name)); };
        return c;
    }
    TScriptedResponder Resp;
    TForm* Form = nullptr;
};

TEST_F(FocusMessagesTest, AnOverriddenDoExitRefusesAndTheFocusStays) {
    auto* checked = Add<TCheckedEdit>("Checked", 10);
    auto* other = Add<TEdit>("Other", 40);
    Form->Show();
    EXPECT_EQ(gFocusLog, QStringList({"DoEnter Checked", "OnEnter Checked"}));
    gFocusLog.clear();

    // Through the program: SetFocus raises and the focus stays, also when the refusing exit takes
    // the focus back itself; the other edit is neither entered nor left.
    checked->SetText(String());
    for (const bool takesBack : {false, true}) {
        gFocusLog.clear();
        checked->TakesFocusBack = takesBack;
        try {
            other->SetFocus();
            ADD_FAILURE() << "the exit was not refused";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), u"Поле Checked должно быть заполнено"_S);
        }
        EXPECT_EQ(Form->ActiveControl(), checked);
        EXPECT_EQ(gFocusLog, QStringList({"DoExit Checked"})) << takesBack;
    }
    checked->TakesFocusBack = false;

    // Through the user: a click into the other edit shows the message and the focus comes back.
    gFocusLog.clear();
    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(other->Handle(), &in);
    EXPECT_EQ(Form->ActiveControl(), checked);
    ASSERT_EQ(Resp.MessageCount(), 1);
    EXPECT_EQ(Resp.LastCall().Text, u"Поле Checked должно быть заполнено."_S);

    // Filled in: it lets the focus go, and the inherited DoExit still runs OnExit.
    gFocusLog.clear();
    checked->SetText(u"12"_S);
    other->SetFocus();
    EXPECT_EQ(Form->ActiveControl(), other);
    EXPECT_EQ(gFocusLog, QStringList({"DoExit Checked", "OnExit Checked", "OnEnter Other"}));
}

// An exit handler hides the control that holds the keyboard: the window system hands the keyboard to
// a neighbour on the way, which is neither entered nor left; the focus goes where it was sent.
TEST_F(FocusMessagesTest, AControlHiddenAsItIsLeftSendsNoNeighbourEnterOrExit) {
    auto* a = Add<TEdit>("A", 10);
    Add<TEdit>("B", 40);
    auto* c = Add<TEdit>("C", 70);
    Form->Show();
    Application->ProcessMessages();
    ASSERT_EQ(Form->ActiveControl(), a);
    a->OnExit = [a](TObject*) {
        gFocusLog << QStringLiteral("OnExit A");
        a->Hide();
    };
    gFocusLog.clear();
    c->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(gFocusLog, QStringList({"OnExit A", "OnEnter C"}));
    EXPECT_EQ(Form->ActiveControl(), c);
    EXPECT_TRUE(c->Handle()->hasFocus() || !Form->Active());
}

// A focus change is made once, whatever its handlers do on the way: an exit handler that keeps the
// focus runs once and keeps it; an enter handler that sends the focus on has the last word, and the
// keyboard goes where the form says the focus is.
TEST_F(FocusMessagesTest, AFocusChangeRunsItsHandlersOnceAndKeepsWhereTheyLeaveIt) {
    auto* a = Add<TEdit>("A", 10);
    auto* b = Add<TEdit>("B", 40);
    auto* c = Add<TEdit>("C", 70);
    Form->Show();
    Application->ProcessMessages();
    ASSERT_EQ(Form->ActiveControl(), a);
    const auto keyboardAt = [&](TWinControl* Control) { return !Form->Active() || Control->Handle()->hasFocus(); };

    bool keep = true;
    a->OnExit = [a, &keep](TObject*) {
        gFocusLog << QStringLiteral("OnExit A");
        if (keep) a->SetFocus();
    };
    gFocusLog.clear();
    b->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(gFocusLog, QStringList({"OnExit A"}));
    EXPECT_EQ(Form->ActiveControl(), a);
    EXPECT_TRUE(keyboardAt(a));

    keep = false;
    b->OnEnter = [c](TObject*) {
        gFocusLog << QStringLiteral("OnEnter B");
        c->SetFocus();
    };
    gFocusLog.clear();
    b->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(gFocusLog, QStringList({"OnExit A", "OnEnter B", "OnExit B", "OnEnter C"}));
    EXPECT_EQ(Form->ActiveControl(), c);
    EXPECT_TRUE(keyboardAt(c));
}

TEST_F(FocusMessagesTest, TheFormSendsCmEnterAndCmExitThroughTheWindowProcedure) {
    auto* a = Add<TWatchingEdit>("A", 10);
    auto* b = Add<TWatchingEdit>("B", 40);
    Form->Show();
    gFocusLog.clear();
    b->SetFocus();
    EXPECT_EQ(gFocusLog, QStringList({"CM_EXIT A", "OnExit A", "CM_ENTER B", "OnEnter B"}));

    // Perform reaches the same handlers.
    gFocusLog.clear();
    a->Perform(CM_EXIT);
    EXPECT_EQ(gFocusLog, QStringList({"CM_EXIT A", "OnExit A"}));

    // A window procedure that keeps CM_ENTER keeps DoEnter (and OnEnter) from running.
    gFocusLog.clear();
    a->SwallowEnter = true;
    a->SetFocus();
    EXPECT_EQ(gFocusLog, QStringList({"CM_EXIT B", "OnExit B", "CM_ENTER A"}));
    EXPECT_EQ(Form->ActiveControl(), a);
}

// A handler that frees its own control as the focus passes (a form that drops an editor once the
// user leaves it, or one that turns out not to be wanted as it is entered): the focus change goes
// on around the freed control, leaving and entering the controls around it, and ends where it was
// sent.
TEST_F(FocusMessagesTest, AControlFreedByItsExitOrEnterHandlerLeavesTheFocusChangeWhole) {
    enum What { FreeOnExit, FreeOnEnter };
    for (const What what : {FreeOnExit, FreeOnEnter}) {
        SCOPED_TRACE(what == FreeOnExit ? "exit" : "enter");
        TearDown();
        SetUp();
        // Each edit sits on a panel of its own, so that the walk has a parent to go on to.
        auto* panelA = New<TPanel>(Form);
        panelA->SetName(u"PanelA"_S);
        panelA->SetBounds(0, 0, 150, 60);
        panelA->SetParent(Form);
        auto* panelB = New<TPanel>(Form);
        panelB->SetName(u"PanelB"_S);
        panelB->SetBounds(0, 80, 150, 60);
        panelB->SetParent(Form);
        auto* a = Add<TEdit>("A", 10);
        a->SetParent(panelA);
        auto* b = Add<TEdit>("B", 10);
        b->SetParent(panelB);
        panelA->OnExit = [](TObject*) { gFocusLog << QStringLiteral("OnExit PanelA"); };
        panelB->OnEnter = [](TObject*) { gFocusLog << QStringLiteral("OnEnter PanelB"); };
        Form->Show();
        Application->ProcessMessages();
        a->SetFocus();
        Application->ProcessMessages();
        ASSERT_EQ(Form->ActiveControl(), a);

        TWeakRef<TEdit> freed(what == FreeOnExit ? a : b);
        TEdit* victim = freed;
        victim->OnExit = [victim](TObject*) {
            gFocusLog << QStringLiteral("OnExit %1").arg(victim->Name());
            victim->Free();
        };
        victim->OnEnter = [victim](TObject*) {
            gFocusLog << QStringLiteral("OnEnter %1").arg(victim->Name());
            victim->Free();
        };
        gFocusLog.clear();
        if (what == FreeOnExit) {
            b->SetFocus();
            Application->ProcessMessages();
            EXPECT_FALSE(freed);
            EXPECT_EQ(gFocusLog, QStringList({"OnExit A", "OnExit PanelA", "OnEnter PanelB", "OnEnter B"}));
            EXPECT_EQ(Form->ActiveControl(), b);
        } else {
            b->SetFocus();
            Application->ProcessMessages();
            EXPECT_FALSE(freed);
            EXPECT_EQ(gFocusLog, QStringList({"OnExit A", "OnExit PanelA", "OnEnter PanelB", "OnEnter B"}));
            EXPECT_NE(Form->ActiveControl(), b);
            // The form goes on working: the focus can be sent again.
            a->SetFocus();
            Application->ProcessMessages();
            EXPECT_EQ(Form->ActiveControl(), a);
        }
    }
}

}  // namespace

// A handler that closes and frees the whole form as the focus passes inside it (a dialog dropped
// once its first field is left): the focus change ends there, sent by a program or by the user.
TEST_F(FocusMessagesTest, AFormFreedByAnExitOrEnterHandlerEndsTheFocusChange) {
    enum What { FreeOnExit, FreeOnEnter };
    for (const What what : {FreeOnExit, FreeOnEnter}) {
        for (const bool byUser : {false, true}) {
            SCOPED_TRACE(std::string(what == FreeOnExit ? "exit" : "enter") + (byUser ? ", user" : ", program"));
            TearDown();
            SetUp();
            auto* panel = New<TPanel>(Form);
            panel->SetBounds(0, 80, 150, 60);
            panel->SetParent(Form);
            auto* a = Add<TEdit>("A", 10);
            auto* b = Add<TEdit>("B", 10);
            b->SetParent(panel);
            Form->Show();
            Application->ProcessMessages();
            a->SetFocus();
            Application->ProcessMessages();
            ASSERT_EQ(Form->ActiveControl(), a);
            auto freeForm = [this](TObject*) {
                gFocusLog << QStringLiteral("free");
                TForm* f = Form;
                Form = nullptr;
                f->Free();
            };
            if (what == FreeOnExit) a->OnExit = freeForm;
            else panel->OnEnter = freeForm;
            const TWeakRef<TEdit> bAlive(b);
            gFocusLog.clear();
            if (byUser) b->Handle()->setFocus(Qt::MouseFocusReason);
            else b->SetFocus();
            Application->ProcessMessages();
            EXPECT_EQ(Form, nullptr);
            EXPECT_FALSE(bAlive);
            EXPECT_EQ(gFocusLog, what == FreeOnExit ? QStringList({"free"}) : QStringList({"OnExit A", "free"}));
        }
    }
}

// Actions: linked clients follow the action, the list's and the action's handlers, shortcuts of
// action lists, and the edit actions routed to the focused edit.
#include "platform/gui/actnlist.h"
#include "platform/gui/buttons.h"
#include "platform/gui/comctrls.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QTimer>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Each test gets a fresh hidden form and an action list that the form owns. Tests hang actions and
// controls on the form, link them, and then drive them by direct calls, update passes or sent key
// events. The form owns what New makes for it, so freeing it in TearDown clears up whatever a test
// did not free itself.
class ActnListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The responder is in place before the form exists and is taken away after the form is
        // gone, so it covers the form's whole life.
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 320, 240);
        List = New<TActionList>(Form);
    }
    void TearDown() override {
        FreeAndNil(Form);
        SetResponder(nullptr);
        // Handles what the freed form left in the queue, so that nothing pending runs into the
        // next test.
        Application->ProcessMessages();
    }
    template <class T>
    T* NewAction() {
        // The form is the owner while the list is set separately, so a test may free an action
        // early, as the first one does.
        T* a = New<T>(Form);
        a->SetActionList(List);
        return a;
    }
    TScriptedResponder Resp;
    TForm* Form = nullptr;
    TActionList* List = nullptr;
};

TEST_F(ActnListTest, EnablingAnActionEnablesEveryLinkedClient) {
    auto* act = NewAction<TAction>();
    act->SetCaption(u"Записать"_S);
    act->SetHint(u"Записать карточку"_S);
    int runs = 0;
    act->OnExecute = [&](TObject*) { ++runs; };
    auto* menu = New<TMainMenu>(Form);
    auto* item = New<TMenuItem>(Form);
    menu->Items()->Add(item);
    item->SetAction(act);
    auto* bit = New<TBitBtn>(Form);
    bit->SetParent(Form);
    bit->SetAction(act);
    auto* speed = New<TSpeedButton>(Form);
    speed->SetParent(Form);
    speed->SetAction(act);
    auto* tb = New<TToolBar>(Form);
    tb->SetParent(Form);
    auto* tool = New<TToolButton>(Form);
    tool->SetParent(tb);
    tool->SetAction(act);
    // The menu item, the bit button, the speed button and the tool button make four; the menu and
    // the toolbar hold clients but are not linked themselves.
    EXPECT_EQ(act->ClientCount(), 4);
    for (TControl* c : std::initializer_list<TControl*>{bit, speed, tool}) {
        EXPECT_EQ(c->Caption(), u"Записать"_S);
        EXPECT_EQ(c->Hint(), u"Записать карточку"_S);
    }
    act->SetEnabled(false);
    EXPECT_FALSE(item->Enabled());
    EXPECT_FALSE(bit->Enabled());
    EXPECT_FALSE(speed->Enabled());
    EXPECT_FALSE(tool->Enabled());
    act->SetVisible(false);
    EXPECT_FALSE(item->Visible());
    EXPECT_FALSE(tool->Visible());
    act->SetVisible(true);
    // The clicks below need the action enabled again; with it disabled they could not be expected
    // to bring runs from 0 to 4.
    act->SetEnabled(true);
    EXPECT_TRUE(item->Enabled() && bit->Enabled() && speed->Enabled() && tool->Enabled());
    Form->Show();
    bit->Click();
    speed->Click();
    tool->Click();
    item->Click();
    EXPECT_EQ(runs, 4);
    // A client freed first leaves the action; the action freed first leaves its clients.
    speed->Free();
    EXPECT_EQ(act->ClientCount(), 3);
    act->Free();
    EXPECT_EQ(bit->Action(), nullptr);
    EXPECT_EQ(tool->Action(), nullptr);
    // The last state the action passed on was enabled, and losing the action must leave that state
    // as it was.
    EXPECT_TRUE(bit->Enabled());
}

TEST_F(ActnListTest, UpdateRunsOnUpdateAndDisablesActionsNobodyHandles) {
    auto* withUpdate = NewAction<TAction>();
    bool allow = false;
    withUpdate->OnExecute = [](TObject*) {};
    // The flag is captured by reference, so flipping it later changes what the next update pass
    // sets without a new handler.
    withUpdate->OnUpdate = [&](TObject* s) { static_cast<TAction*>(s)->SetEnabled(allow); };
    auto* orphan = NewAction<TAction>();  // no handler at all
    auto* viaList = NewAction<TAction>();
    QStringList log;
    // Setting handled ends the search for a handler. For other actions it stays untouched, so they
    // count as not taken.
    List->OnExecute = [&](TBasicAction* a, bool& handled) {
        if (a == viaList) {
            log << "list";
            handled = true;
        }
    };
    UpdateAllActions();
    EXPECT_FALSE(withUpdate->Enabled());
    // The list already has an OnExecute here, yet that does not keep an action without its own
    // handler enabled.
    EXPECT_FALSE(orphan->Enabled());
    allow = true;
    List->UpdateActions();
    EXPECT_TRUE(withUpdate->Enabled());
    // The list's OnExecute comes first and may take the action.
    viaList->SetDisableIfNoHandler(false);
    viaList->SetEnabled(true);  // the update before disabled it
    EXPECT_TRUE(viaList->Execute());
    EXPECT_EQ(log, QStringList({"list"}));
    EXPECT_FALSE(orphan->Execute());
}

TEST_F(ActnListTest, IdleUpdatesTheActionsOfShownFormsOnly) {
    auto* act = NewAction<TAction>();
    int updates = 0;
    act->OnUpdate = [&](TObject*) { ++updates; };
    // Spins a real event loop for 30 ms, since idle work happens when the loop runs out of events
    // and not inside a direct call.
    auto wait = [] {
        QEventLoop loop;
        QTimer::singleShot(30, &loop, &QEventLoop::quit);
        loop.exec();
    };
    wait();
    EXPECT_EQ(updates, 0) << "the form is hidden";
    Form->Show();
    wait();
    // How many idle passes fit into the wait is not fixed, so the test asks for at least one.
    EXPECT_GT(updates, 0);
}

TEST_F(ActnListTest, ActionListShortCutRunsThroughTheFormKeysAndGroupsCheck) {
    auto* a = NewAction<TAction>();
    auto* b = NewAction<TAction>();
    int runs = 0;
    for (TAction* x : {a, b}) {
        // Both actions share group 3, so checking one must uncheck the other; AutoCheck makes a
        // run do the checking.
        x->SetGroupIndex(3);
        x->SetAutoCheck(true);
        x->OnExecute = [&](TObject*) { ++runs; };
    }
    a->SetShortCut(ShortCut(VK_F5, {}));
    auto* edit = New<TEdit>(Form);
    edit->SetParent(Form);
    Form->Show();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    // The key goes to the edit's own widget, not to the form, so the run proves that the shortcut
    // is looked up on the way. sendEvent delivers at once, so the count can be read straight
    // after.
    QCoreApplication::sendEvent(edit->Handle(), &press);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(a->Checked());
    b->Execute();
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked()) << "one checked action per group";
    // A disabled action lets its key go on to the control.
    a->SetEnabled(false);
    Word seen = 0;
    edit->OnKeyDown = [&](TObject*, Word& k, TShiftState) { seen = k; };
    // A Qt event carries its accepted state, so the second press uses a new object.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QCoreApplication::sendEvent(edit->Handle(), &again);
    // The count stays at 2, one from the first F5 and one from b->Execute(); the second press
    // added none.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(seen, VK_F5);
}

TEST_F(ActnListTest, EditActionsWorkOnTheFocusedEdit) {
    auto* copy = NewAction<TEditCopy>();
    auto* cut = NewAction<TEditCut>();
    auto* paste = NewAction<TEditPaste>();
    auto* selectAll = NewAction<TEditSelectAll>();
    auto* del = NewAction<TEditDelete>();
    auto* edit = New<TEdit>(Form);
    edit->SetBounds(10, 10, 100, 21);
    edit->SetParent(Form);
    auto* other = New<TEdit>(Form);
    other->SetBounds(10, 40, 100, 21);
    other->SetParent(Form);
    edit->SetText(u"наряд 15"_S);
    Form->Show();
    Form->SetActiveControl(edit);
    ASSERT_EQ(Screen->ActiveForm(), Form);
    // The edit actions find their target through the focused control, so without this focus the
    // checks below would mean nothing.
    ASSERT_EQ(Screen->ActiveControl(), edit);

    // Clears whatever selection the edit has after gaining focus, so the first update starts from
    // a known state.
    edit->SetSelStart(0);
    edit->SetSelLength(0);
    UpdateAllActions();
    EXPECT_FALSE(copy->Enabled()) << "nothing selected";
    EXPECT_FALSE(cut->Enabled());
    EXPECT_TRUE(selectAll->Enabled());
    selectAll->Execute();
    EXPECT_EQ(edit->SelText(), u"наряд 15"_S);
    UpdateAllActions();
    EXPECT_TRUE(copy->Enabled());
    EXPECT_FALSE(selectAll->Enabled()) << "all selected already";
    // With the clipboard emptied first, the text found after the copy can come from this copy
    // alone.
    QGuiApplication::clipboard()->clear();
    copy->Execute();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"наряд 15"_S);
    edit->SetSelStart(0);
    // Six characters are the five letters and the space, so the cut leaves "15" and puts the rest
    // on the clipboard.
    edit->SetSelLength(6);
    cut->Execute();
    EXPECT_EQ(edit->Text(), u"15"_S);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"наряд "_S);
    // Moves the caret to the end without selecting, so the paste appends: "15" plus "наряд " gives
    // "15наряд ".
    static_cast<QLineEdit*>(edit->Handle())->end(false);
    UpdateAllActions();
    EXPECT_TRUE(paste->Enabled());
    paste->Execute();
    EXPECT_EQ(edit->Text(), u"15наряд "_S);
    edit->SetSelStart(0);
    edit->SetSelLength(2);
    del->Execute();
    EXPECT_EQ(edit->Text(), u"наряд "_S);
    // A read-only edit: copy yes, cut and paste no.
    edit->SetReadOnly(true);
    edit->SetSelStart(0);
    edit->SetSelLength(3);
    UpdateAllActions();
    EXPECT_TRUE(copy->Enabled());
    EXPECT_FALSE(cut->Enabled());
    // The cut left text on the clipboard, so it is the read-only state that disables paste here.
    EXPECT_FALSE(paste->Enabled());
    // Bound to another control, the action does not touch the focused one.
    copy->SetControl(other);
    UpdateAllActions();
    // The focused edit still has three characters selected while the bound one is empty, so a
    // disabled copy shows which of them was asked.
    EXPECT_FALSE(copy->Enabled());
    other->Free();
    // Freeing the bound control must clear the action's pointer to it, or the next update would
    // reach a dead object.
    EXPECT_EQ(copy->Control(), nullptr);
    // No focused edit: the edit actions are disabled.
    copy->SetControl(nullptr);
    auto* button = New<TButton>(Form);
    button->SetParent(Form);
    Form->SetActiveControl(button);
    UpdateAllActions();
    EXPECT_FALSE(copy->Enabled());
    EXPECT_FALSE(selectAll->Enabled());
}

// A focused control that is not an edit and answers the edit actions itself, as a grid copies
// its selected cells.
class TCellsControl : public TCustomControl {
    SDELKA_CLASS(TCellsControl, TCustomControl)
protected:
    // With the constructor and destructor protected, an instance comes from New and goes with its
    // owner, not from the stack.
    explicit TCellsControl(TComponent* AOwner) : TCustomControl(AOwner) { FTabStop = true; }
    ~TCellsControl() override = default;

public:
    // True means the action was handled here. Other actions go to the base class, whose answer
    // decides whether they ran.
    bool ExecuteAction(TBasicAction* Action) override {
        if (!Action->Is<TEditCopy>() && !Action->Is<TEditSelectAll>()) return TCustomControl::ExecuteAction(Action);
        Ran.push_back(Action);
        return true;
    }
    bool UpdateAction(TBasicAction* Action) override {
        if (Action->Is<TEditCopy>()) {
            // Returning true claims the action even when it is set disabled: nothing to copy is an
            // answer, unlike having no target.
            static_cast<TEditCopy*>(Action)->SetEnabled(HasCells);
            return true;
        }
        if (Action->Is<TEditSelectAll>()) {
            static_cast<TEditSelectAll*>(Action)->SetEnabled(true);
            return true;
        }
        return TCustomControl::UpdateAction(Action);
    }
    // Actions in the order they ran; the pointers are not owned, the form owns the actions.
    std::vector<TBasicAction*> Ran;
    bool HasCells = false;
};

TEST_F(ActnListTest, EditActionsReachAFocusedControlThatAnswersThem) {
    auto* copy = NewAction<TEditCopy>();
    auto* selectAll = NewAction<TEditSelectAll>();
    auto* paste = NewAction<TEditPaste>();
    auto* cells = New<TCellsControl>(Form);
    cells->SetBounds(10, 10, 200, 100);
    cells->SetParent(Form);
    Form->Show();
    Form->SetActiveControl(cells);
    ASSERT_EQ(Screen->ActiveControl(), cells);

    UpdateAllActions();
    EXPECT_FALSE(copy->Enabled()) << "the control has nothing to copy";
    EXPECT_TRUE(selectAll->Enabled());
    EXPECT_FALSE(paste->Enabled()) << "an action the control does not answer finds no target";
    // The flag has no effect on the action until the next update pass asks the control again.
    cells->HasCells = true;
    UpdateAllActions();
    EXPECT_TRUE(copy->Enabled());
    EXPECT_TRUE(copy->Execute());
    EXPECT_TRUE(selectAll->Execute());
    ASSERT_EQ(cells->Ran.size(), 2u);
    EXPECT_EQ(cells->Ran[0], copy);
    EXPECT_EQ(cells->Ran[1], selectAll);
    EXPECT_FALSE(paste->Execute());
    // Its shortcut runs it as well, from the focused control.
    copy->SetShortCut(ShortCut('C', TShiftState{ssCtrl}));
    // IsShortCut does more than compare: on a match it runs the action, which makes the third
    // entry. The refused paste before it added none.
    EXPECT_TRUE(List->IsShortCut(copy->ShortCut()));
    EXPECT_EQ(cells->Ran.size(), 3u);
}

}  // namespace

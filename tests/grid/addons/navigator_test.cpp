// The grid's navigator panel: layout, button states, the buttons' actions (delete with its
// question through the scripted responder), focus keys and hints; and its info boxes: the record
// count with the marked rows and the aggregates over the selected cells.
#include "grid/addons/navigatorvz.h"
#include "grid/addons/scrollbarpanelvz.h"
#include "grid/base/toolsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/messages.h"
#include "platform/gui/dialogs.h"
#include "platform/gui/imaging.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"
#include "tests/support/input.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QDir>
#include <functional>
#include <limits>
#include <QPainter>

namespace {

struct Navigator : ::testing::Test {
    TScriptedResponder Resp;
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
    TDBGridVzNavigatorPanel* N = nullptr;

    void SetUp() override {
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 640, 220);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Qty"_S, ftInteger);
        T->CreateDataSet();
        // Qty: 100, 400, 1000, 0, Null, 7; Name: one empty string and one Null.
        T->AppendRecord({Variant(1), u"Болт"_S, Variant(100)});
        T->AppendRecord({Variant(2), u"Гайка"_S, Variant(400)});
        T->AppendRecord({Variant(3), u"Шайба"_S, Variant(1000)});
        T->AppendRecord({Variant(4), u""_S, Variant(0)});
        T->AppendRecord({Variant(5), Variant::Null(), Variant::Null()});
        T->AppendRecord({Variant(6), u"Винт"_S, Variant(7)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 640, 200);
        G->SetParent(Form);
        G->SetOptions(G->Options() + dgMultiSelect);
        G->SetDataSource(Src);
        N = New<TDBGridVzNavigatorPanel>(Form);
        N->SetParent(Form);
        N->SetBounds(0, 200, 400, 20);
        N->SetGrid(G);
        N->SetDataSource(Src);
        Form->Show();
        Application->ProcessMessages();
        N->UpdateButtons();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
        SetResponder(nullptr);
    }
    int Current() { return T->FieldByName(u"Id"_S)->AsInteger(); }
    void Mark(std::initializer_list<int> Ids) {
        for (int id : Ids) {
            ASSERT_TRUE(T->Locate(u"Id"_S, id, {}));
            G->SelectedRows()->SetCurrentRowSelected(true);
        }
        N->GridSelectionChanged();
    }
    bool On(TNavigateBtnVz B) { return N->NavButtons(B)->Enabled(); }
};

TEST_F(Navigator, LaysTheItemsOutAndKeysSkipHiddenButtons) {
    const int records = N->RecordsInfoPanel()->Width();
    EXPECT_GT(records, 0);
    EXPECT_EQ(N->RecordsInfoPanel()->Left(), 0);
    EXPECT_EQ(N->NavButtonsDivider()->Left(), records);
    EXPECT_EQ(N->NavButtonsDivider()->Width(), 7);
    for (int i = 0; i < NavButtonCountVz; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(N->NavButtons(i)->Left(), records + 7 + 19 * i);
        EXPECT_EQ(N->NavButtons(i)->Width(), 19);
        EXPECT_EQ(N->NavButtons(i)->Height(), 19);
    }
    EXPECT_FALSE(N->SelectionInfoPanel()->Visible());  // nothing selected
    EXPECT_EQ(N->Width(), records + 7 + 10 * 20);      // the client height for each button

    N->SetVisibleButtons({nbFirstVz, nbNextVz, nbLastVz});
    EXPECT_GT(N->NavButtons(nbPriorVz)->Left(), N->Width());  // parked beyond the right edge
    EXPECT_EQ(N->NavButtons(nbNextVz)->Left(), records + 7 + 19);
    Word key = VK_RIGHT;
    N->DoKeyDown(key, {});
    EXPECT_EQ(N->FocusedButton(), nbNextVz);
    key = VK_RIGHT;
    N->DoKeyDown(key, {});
    EXPECT_EQ(N->FocusedButton(), nbLastVz);
    key = VK_RIGHT;
    N->DoKeyDown(key, {});
    EXPECT_EQ(N->FocusedButton(), nbLastVz);  // nothing visible after it
    key = VK_LEFT;
    N->DoKeyDown(key, {});
    EXPECT_EQ(N->FocusedButton(), nbNextVz);
    key = VK_SPACE;
    N->DoKeyDown(key, {});
    EXPECT_EQ(Current(), 2);

    // the focused button hidden: the focus goes to the first one shown, and Space clicks that one,
    // not the hidden one
    N->SetVisibleButtons({nbFirstVz, nbLastVz, nbDeleteVz});
    EXPECT_EQ(N->FocusedButton(), nbFirstVz);
    N->SetVisibleButtons({nbLastVz});
    EXPECT_EQ(N->FocusedButton(), nbLastVz);
    N->SetVisibleItems(N->VisibleItems() - gsbiNavigator);  // no button shown at all
    key = VK_SPACE;
    N->DoKeyDown(key, {});
    EXPECT_EQ(Current(), 2) << "a hidden button does nothing";
}

// Keys pressed in the window while the navigator holds the focus: the arrows move along its
// buttons and keep the focus there (the form would otherwise take them for moving to the grid),
// Space clicks the button they reached.
TEST_F(Navigator, TheFocusedNavigatorKeepsTheArrowKeysForItsButtons) {
    N->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(N->Focused());
    for (int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left})
        sdelka::test::SendKeyToWindow(N->Handle(), key);
    EXPECT_TRUE(N->Focused());
    EXPECT_FALSE(G->Focused());
    EXPECT_EQ(N->FocusedButton(), nbNextVz);
    sdelka::test::SendKeyToWindow(N->Handle(), Qt::Key_Space, Qt::NoModifier, u" "_S);
    EXPECT_EQ(Current(), 2);
    EXPECT_TRUE(N->Focused());
}

// Holding next repeats its click; a release that never reaches the button (another window took the
// mouse meanwhile) ends the repeat all the same.
TEST_F(Navigator, HoldingNextRepeatsUntilTheMouseButtonIsUpWhereverItWasReleased) {
    TNavButtonVz* next = N->NavButtons(nbNextVz);
    ASSERT_TRUE(next->AllowTimer());
    SetAsyncShiftState({ssLeft});
    SendMouse(N, QEvent::MouseButtonPress, QPointF(next->Left() + 5, next->Top() + 5));
    auto Wait = [](int Ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < Ms) Application->ProcessMessages();
    };
    for (int i = 0; i < 200 && Current() < 3; ++i) Wait(20);
    EXPECT_GE(Current(), 3) << "the held button repeats";
    SetAsyncShiftState({});  // released over another window: no release reaches the button
    Wait(150);
    const int stopped = Current();
    Wait(400);
    EXPECT_EQ(Current(), stopped);
    EXPECT_EQ(next->State(), bsUp);
    ResetAsyncShiftState();
}

// A held button whose repeated click frees the window (and the button with its timer) stops there.
TEST_F(Navigator, AHeldButtonWhoseClickFreesTheWindowStopsRepeating) {
    TNavButtonVz* next = N->NavButtons(nbNextVz);
    TWeakRef<TForm> form(Form);
    N->OnNavClick = [&](TObject*, TNavigateBtnVz) {
        if (Current() == 3) FreeAndNil(Form);
    };
    SetAsyncShiftState({ssLeft});
    SendMouse(N, QEvent::MouseButtonPress, QPointF(next->Left() + 5, next->Top() + 5));
    QElapsedTimer t;
    t.start();
    while (form && t.elapsed() < 20000) Application->ProcessMessages();
    EXPECT_FALSE(form);
    t.restart();
    while (t.elapsed() < 300) Application->ProcessMessages();
    ResetAsyncShiftState();
}

// A press on a button first puts the focus into the grid: a grid whose entry handler frees the
// navigator (a tool bar laid out anew on entry) ends the press there, without a click.
TEST_F(Navigator, APressWhoseGridEntryFreesThePanelEndsThere) {
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(450, 200, 100, 20);
    other->SetFocus();
    Application->ProcessMessages();
    ASSERT_FALSE(G->Focused());
    TWeakRef<TDBGridVzNavigatorPanel> panel(N);
    int entries = 0;
    G->OnEnter = [this, &entries](TObject*) {
        ++entries;
        TDBGridVzNavigatorPanel* n = N;
        N = nullptr;
        n->Free();
    };
    TNavButtonVz* next = N->NavButtons(nbNextVz);
    SendMouse(N, QEvent::MouseButtonPress, QPointF(next->Left() + 5, next->Top() + 5));
    Application->ProcessMessages();
    EXPECT_EQ(entries, 1);
    EXPECT_FALSE(panel);
    EXPECT_TRUE(G->Focused());
    EXPECT_EQ(Current(), 1) << "no click was made";
    G->OnEnter = nullptr;
}

// A button shows its image of the navigator's list, an enabled one from Images and a disabled one
// from DisabledImages; by default the grid library's lists, whose images differ button by button.
TEST_F(Navigator, ButtonsShowTheImagesOfTheirListsByState) {
    // How many pixels of a colour the button shows.
    auto count = [&](TNavigateBtnVz B, QRgb Rgb) {
        N->Repaint();
        Application->ProcessMessages();
        const TNavButtonVz* b = N->NavButtons(B);
        const QImage img = N->Handle()->grab().toImage().copy(b->Left(), b->Top(), b->Width(), b->Height());
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += (img.pixel(x, y) & 0xFFFFFF) == (Rgb & 0xFFFFFF);
        return n;
    };
    ASSERT_TRUE(On(nbNextVz));
    ASSERT_FALSE(On(nbPostVz));
    const QRgb text = ColorToRGB(clBtnText), grey = ColorToRGB(clGrayText);
    const QRgb textRgb = qRgb(GetRValue(text), GetGValue(text), GetBValue(text));
    const QRgb greyRgb = qRgb(GetRValue(grey), GetGValue(grey), GetBValue(grey));
    EXPECT_GT(count(nbNextVz, textRgb), 10);  // the default figure of an enabled button
    EXPECT_GT(count(nbPostVz, greyRgb), 10);  // and of a disabled one
    EXPECT_NE(N->Images()->GetImage(nbNextVz), N->Images()->GetImage(nbPriorVz));
    // Lists of one's own: a solid red image for every button, blue for the disabled ones.
    auto solid = [&](TColor Colour) {
        auto* list = New<TImageList>(Form);
        list->SetWidth(10);
        list->SetHeight(10);
        TBitmap bmp;
        bmp.SetSize(10, 10);
        bmp.Canvas()->Brush()->SetColor(Colour);
        bmp.Canvas()->FillRect(TRect(0, 0, 10, 10));
        for (int i = 0; i < 10; ++i) list->Add(&bmp, nullptr);
        return list;
    };
    N->SetImages(solid(clRed));
    N->SetDisabledImages(solid(clBlue));
    EXPECT_EQ(count(nbNextVz, qRgb(255, 0, 0)), 100);
    EXPECT_EQ(count(nbNextVz, qRgb(0, 0, 255)), 0);
    EXPECT_EQ(count(nbPostVz, qRgb(0, 0, 255)), 100);
    // A list freed goes back to the library's.
    N->Images()->Free();
    EXPECT_EQ(count(nbNextVz, qRgb(255, 0, 0)), 0);
    EXPECT_GT(count(nbNextVz, textRgb), 10);
}

TEST_F(Navigator, ButtonStatesFollowThePositionTheEditStateAndTheGrid) {
    EXPECT_FALSE(On(nbFirstVz));
    EXPECT_FALSE(On(nbPriorVz));
    EXPECT_TRUE(On(nbNextVz));
    EXPECT_TRUE(On(nbInsertVz));
    EXPECT_TRUE(On(nbDeleteVz));
    EXPECT_TRUE(On(nbEditVz));
    EXPECT_FALSE(On(nbPostVz));
    T->Last();
    EXPECT_TRUE(On(nbPriorVz));
    EXPECT_FALSE(On(nbNextVz));
    EXPECT_FALSE(On(nbLastVz));
    T->Edit();
    EXPECT_TRUE(On(nbPostVz));
    EXPECT_TRUE(On(nbCancelVz));
    EXPECT_FALSE(On(nbEditVz));
    T->Cancel();
    G->SetReadOnly(true);
    N->UpdateButtonStates();
    for (TNavigateBtnVz b : {nbInsertVz, nbDeleteVz, nbEditVz, nbPostVz, nbCancelVz}) EXPECT_FALSE(On(b)) << b;
    EXPECT_TRUE(On(nbRefreshVz));
    G->SetReadOnly(false);
    G->SetAllowedOperations({alopUpdateVz});
    N->UpdateButtonStates();
    EXPECT_FALSE(On(nbInsertVz));
    EXPECT_FALSE(On(nbDeleteVz));
    EXPECT_TRUE(On(nbEditVz));
    // An empty dataset without insert rights leaves nothing to edit.
    while (!T->IsEmpty()) T->Delete();
    N->UpdateButtonStates();
    EXPECT_FALSE(On(nbEditVz));
}

// The navigator switched off greys every button; switched on again its buttons come back as the
// position allows, with no move of the record needed.
TEST_F(Navigator, ButtonsFollowTheNavigatorsOwnEnabledState) {
    N->SetEnabled(false);
    for (int b = 0; b < NavButtonCountVz; ++b) EXPECT_FALSE(On(static_cast<TNavigateBtnVz>(b))) << b;
    T->Next();  // a data change meanwhile does not bring them back either
    EXPECT_FALSE(On(nbFirstVz));
    EXPECT_FALSE(On(nbNextVz));
    N->SetEnabled(true);
    for (TNavigateBtnVz b : {nbFirstVz, nbPriorVz, nbNextVz, nbLastVz, nbInsertVz, nbDeleteVz, nbEditVz, nbRefreshVz})
        EXPECT_TRUE(On(b)) << b;
    EXPECT_FALSE(On(nbPostVz));
}

TEST_F(Navigator, ButtonsMoveInsertPostAndDeleteWithTheQuestion) {
    N->NavBtnClick(nbNextVz);
    N->NavBtnClick(nbNextVz);
    EXPECT_EQ(Current(), 3);
    N->NavBtnClick(nbLastVz);
    EXPECT_EQ(Current(), 6);
    N->NavBtnClick(nbPriorVz);
    EXPECT_EQ(Current(), 5);
    N->NavBtnClick(nbInsertVz);
    ASSERT_EQ(T->State(), dsInsert);
    T->FieldByName(u"Id"_S)->SetAsInteger(7);
    N->NavBtnClick(nbPostVz);
    EXPECT_EQ(T->RecordCount(), 7);

    // With the question on: Cancel keeps the record, OK deletes it.
    G->SetOptions(G->Options() + dgConfirmDelete);
    ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
    Resp.Answer(mrCancel);
    N->NavBtnClick(nbDeleteVz);
    EXPECT_EQ(T->RecordCount(), 7);
    EXPECT_EQ(Resp.LastCall().Text, u"Delete record?"_S);
    Resp.Answer(mrOk);
    N->NavBtnClick(nbDeleteVz);
    EXPECT_EQ(T->RecordCount(), 6);
    EXPECT_FALSE(T->Locate(u"Id"_S, 2, {}));
}

// The delete question names the current record: the record deleted on OK is that one, wherever
// something moved the cursor while the question was open; one gone meanwhile takes no other along.
TEST_F(Navigator, DeleteAfterTheQuestionTakesTheRecordItAskedAbout) {
    struct TActingResponder : TScriptedResponder {
        std::function<void()> Act;
        int Message(const TMessageRequest& Request) override {
            TScriptedResponder::Message(Request);
            if (Act) Act();
            return mrOk;
        }
    } resp;
    TResponderScope scope(&resp);
    G->SetOptions(G->Options() + dgConfirmDelete);
    auto ids = [this] {
        std::vector<int> v;
        for (T->First(); !T->Eof(); T->Next()) v.push_back(Current());
        return v;
    };
    // the cursor moved to another record
    ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
    resp.Act = [&] { ASSERT_TRUE(T->Locate(u"Id"_S, 5, {})); };
    N->NavBtnClick(nbDeleteVz);
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 4, 5, 6}));
    // the record itself deleted meanwhile
    ASSERT_TRUE(T->Locate(u"Id"_S, 3, {}));
    resp.Act = [&] { T->Delete(); };
    N->NavBtnClick(nbDeleteVz);
    EXPECT_EQ(ids(), (std::vector<int>{1, 4, 5, 6}));
    EXPECT_EQ(resp.MessageCount(), 2);
    // the way back to it runs a scroll handler that frees the table, or closes the window: the
    // click ends there, deleting nothing
    for (bool Window : {false, true}) {
        SCOPED_TRACE(Window ? "the window closed" : "the table freed");
        TearDown();
        SetUp();
        TResponderScope again(&resp);
        G->SetOptions(G->Options() + dgConfirmDelete);
        ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
        bool back = false;
        TWeakRef<TMemTableVz> table(T);
        T->AfterScroll = [&](TDataSet*) {
            if (!back) return;
            back = false;
            if (Window) FreeAndNil(Form);
            else T->Free();
        };
        resp.Act = [&] {
            ASSERT_TRUE(T->Locate(u"Id"_S, 5, {}));
            back = true;
        };
        N->NavBtnClick(nbDeleteVz);
        EXPECT_FALSE(table);
        T = nullptr;
    }
}

// The delete button takes what the grid shows as chosen: the marked records, or all of them,
// after the question that says how many; the current record alone when nothing is marked.
TEST_F(Navigator, DeleteTakesTheMarkedRecordsAfterTheirQuestion) {
    const String many = Format(GetViZevLanguageConsts()->DeleteMultipleRecordsQuestionVz(), {3});
    ASSERT_EQ(many, u"Удалить 3 выбранных записей?"_S);
    const String all = GetViZevLanguageConsts()->DeleteAllRecordsQuestionVz();
    struct Case {
        const char* Name;
        std::vector<int> Marked;  // {0}: everything selected
        bool Confirm;
        int Answer;
        String Question;  // empty: none asked
        std::vector<int> Left;
    } Cases[] = {
        {"current record, cancelled", {}, true, mrCancel, u"Delete record?"_S, {1, 2, 3, 4, 5, 6}},
        {"current record, box closed unanswered", {}, true, mrNone, u"Delete record?"_S, {1, 2, 3, 4, 5, 6}},
        {"current record", {}, true, mrOk, u"Delete record?"_S, {1, 3, 4, 5, 6}},
        {"marked records, cancelled", {1, 3, 6}, true, mrCancel, many, {1, 2, 3, 4, 5, 6}},
        {"marked records", {1, 3, 6}, true, mrOk, many, {2, 4, 5}},
        {"one marked record, not the current one", {5}, true, mrOk, u"Delete record?"_S, {1, 2, 3, 4, 6}},
        {"marked records without the question", {4, 5}, false, mrOk, String(), {1, 2, 3, 6}},
        {"everything selected, cancelled", {0}, true, mrCancel, all, {1, 2, 3, 4, 5, 6}},
        {"everything selected", {0}, true, mrOk, all, {}},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        while (!T->IsEmpty()) T->Delete();
        for (int id = 1; id <= 6; ++id) T->AppendRecord({Variant(id), u"x"_S, Variant(id)});
        G->SetOptions(c.Confirm ? G->Options() + dgConfirmDelete : G->Options() - dgConfirmDelete);
        if (c.Marked == std::vector<int>{0}) G->Selection()->SelectAll();
        else
            for (int id : c.Marked) {
                ASSERT_TRUE(T->Locate(u"Id"_S, id, {}));
                G->SelectedRows()->SetCurrentRowSelected(true);
            }
        ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
        const int asked = Resp.CallCount();
        if (!c.Question.isEmpty()) Resp.Answer(c.Answer);
        N->NavBtnClick(nbDeleteVz);
        if (c.Question.isEmpty()) {
            EXPECT_EQ(Resp.CallCount(), asked);
        } else {
            ASSERT_EQ(Resp.CallCount(), asked + 1);
            EXPECT_EQ(Resp.LastCall().Text, c.Question);
        }
        std::vector<int> left;
        for (T->First(); !T->Eof(); T->Next()) left.push_back(Current());
        EXPECT_EQ(left, c.Left);
        if (c.Answer == mrOk) {
            EXPECT_EQ(G->Selection()->SelectionType(), gstNon);
        }
        G->Selection()->Clear();
    }
}

// The navigator of a grouped grid (the one beside its horizontal scroll bar), grouped as the wage
// summaries group theirs: one level on a hidden column; the groups start shut.
struct GroupedNavigator : ::testing::Test {
    TScriptedResponder Resp;
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDBGridVz* G = nullptr;
    TDBGridVzNavigatorPanel* N = nullptr;

    void SetUp() override {
        SetResponder(&Resp);
        RegisterDBGridVzScrollBarPanelVz();
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 640, 220);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Grp"_S, ftString, 20);
        T->CreateDataSet();
        // Two groups, their records interleaved in the table.
        int id = 0;
        for (const char16_t* g : {u"Валы", u"Втулки", u"Валы", u"Втулки"})
            T->AppendRecord({Variant(++id), String::fromUtf16(g)});
        T->First();
        auto* src = New<TDataSource>(Form);
        src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 640, 200);
        G->SetParent(Form);
        G->SetOptions(G->Options() + dgEditing);
        G->Columns()->BeginUpdate();
        for (const char16_t* f : {u"Grp", u"Id"}) G->Columns()->Add()->SetFieldName(String::fromUtf16(f));
        G->Columns()->EndUpdate();
        G->Columns()->SetState(csCustomized);
        G->Columns()->Items(0)->SetVisible(false);
        G->SetDataSource(src);
        G->HorzScrollBar()->ExtraPanel()->SetVisible(true);
        G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(0));
        G->DataGrouping()->SetActive(true);
        Form->Show();
        Application->ProcessMessages();
        auto* panel = dynamic_cast<TDBGridVzScrollBarPanelControl*>(G->HorzScrollBarPanelControl());
        ASSERT_NE(panel, nullptr);
        N = panel->ExtraPanel();
        ASSERT_TRUE(G->GroupingWorks());
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
        SetResponder(nullptr);
    }
    bool On(TNavigateBtnVz B) { return N->NavButtons(B)->Enabled(); }
};

// On a group row the record the data set stands on is not the row: insert, edit and delete wait
// for a record row. Insert puts the new record into the current record's group.
TEST_F(GroupedNavigator, GroupRowsLeaveNoRecordToInsertEditOrDelete) {
    const int top = G->TopDataOffset();
    // Rows: "Валы" open with its records 1 and 3 and its footer, then "Втулки" shut.
    G->DataGrouping()->GroupDataTree()->Root()->Items(0)->SetExpanded(true);
    struct Case {
        int Row;
        bool Record;
    } Cases[] = {{0, false}, {1, true}, {2, true}, {0, false}, {3, false}};
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Row);
        G->MoveCurrentCell(G->Col(), top + c.Row, false, false);
        ASSERT_EQ(G->DataGrouping()->CurDataNode()->NodeType() == dntDataSetRecordVz, c.Record);
        for (TNavigateBtnVz b : {nbInsertVz, nbEditVz, nbDeleteVz}) EXPECT_EQ(On(b), c.Record) << b;
        EXPECT_TRUE(On(nbRefreshVz));
        EXPECT_TRUE(On(nbNextVz));
    }
    // A click on a group row's delete button (a program may press it) deletes nothing.
    G->MoveCurrentCell(G->Col(), top, false, false);
    N->NavBtnClick(nbDeleteVz);
    EXPECT_EQ(T->RecordCount(), 4);

    // On the record 3 of "Валы": the new record is one of "Валы".
    G->MoveCurrentCell(G->Col(), top + 2, false, false);
    ASSERT_EQ(T->FieldByName(u"Id"_S)->AsInteger(), 3);
    N->NavBtnClick(nbInsertVz);
    ASSERT_EQ(T->State(), dsInsert);
    EXPECT_EQ(T->FieldByName(u"Grp"_S)->AsString(), u"Валы"_S);
    T->FieldByName(u"Id"_S)->SetAsInteger(5);
    N->NavBtnClick(nbPostVz);
    ASSERT_TRUE(T->Locate(u"Id"_S, 5, {}));
    EXPECT_EQ(T->FieldByName(u"Grp"_S)->AsString(), u"Валы"_S);
}

// A rectangle of a grouped grid covers the records the grid shows between its corners, group by
// group, not those the table holds between them.
TEST_F(GroupedNavigator, ARectangleAggregatesTheRecordsShownBetweenItsCorners) {
    // Rows shown: "Валы" with 1 and 3, then "Втулки" with 2 and 4.
    for (int i = 0; i < 2; ++i) G->DataGrouping()->GroupDataTree()->Root()->Items(i)->SetExpanded(true);
    auto bookmarkOf = [this](int Id) {
        EXPECT_TRUE(T->Locate(u"Id"_S, Id, {}));
        return T->GetBookmark();
    };
    struct Case {
        int From, To;
        const char16_t* Sum;
        const char16_t* Count;
    } cases[] = {{1, 3, u"4", u"2"}, {3, 4, u"9", u"3"}, {4, 2, u"6", u"2"}, {1, 4, u"10", u"4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.From << ".." << c.To);
        G->Selection()->Clear();
        G->Selection()->Rect()->Select(1, bookmarkOf(c.From), false);
        G->Selection()->Rect()->Select(1, bookmarkOf(c.To), true);
        ASSERT_EQ(G->Selection()->SelectionType(), gstRectangle);
        N->UpdateInfoPanels();
        ASSERT_GE(N->SelectionInfoPanelDataVz().size(), 2u) << N->SelectionInfoPanelText().toStdString();
        EXPECT_EQ(N->SelectionInfoPanelDataVz()[0].Text, QString::fromUtf16(c.Sum));
        EXPECT_EQ(N->SelectionInfoPanelDataVz()[1].Text, QString::fromUtf16(c.Count));
    }
}

TEST_F(Navigator, ClickEventsAndHints) {
    std::vector<int> before, after;
    N->BeforeAction = [&](TObject*, TNavigateBtnVz B) { before.push_back(B); };
    N->OnNavClick = [&](TObject*, TNavigateBtnVz B) { after.push_back(B); };
    N->OnGridButtonClick = [&](TObject*, TNavigateBtnVz B, bool& Handled) { Handled = B == nbLastVz; };
    N->NavBtnClick(nbLastVz);
    EXPECT_EQ(Current(), 1);  // the grid handled it
    N->NavBtnClick(nbNextVz);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(before, (std::vector<int>{nbLastVz, nbNextVz}));
    EXPECT_EQ(after, before);

    N->Hints()->SetText(u"Начало\n\nДальше"_S);
    EXPECT_EQ(N->NavButtons(nbFirstVz)->Hint(), u"Начало"_S);
    EXPECT_EQ(N->NavButtons(nbPriorVz)->Hint(), GetViZevLanguageConsts()->PriorRecordVz());
    EXPECT_EQ(N->NavButtons(nbNextVz)->Hint(), u"Дальше"_S);
    EXPECT_EQ(N->NavButtons(nbRefreshVz)->Hint(), GetViZevLanguageConsts()->RefreshRecordVz());
    // The default hints of the editing buttons, as the user reads them.
    EXPECT_EQ(N->NavButtons(nbEditVz)->Hint(), u"Редактировать запись"_S);
    EXPECT_EQ(N->NavButtons(nbPostVz)->Hint(), u"Подтвердить редактирование"_S);
    EXPECT_EQ(N->NavButtons(nbCancelVz)->Hint(), u"Отменить редактирование"_S);
}

// Hints written whole: the default ones are kept as none (so a language change reaches them), others
// as they are, an empty line keeping the button's default.
TEST_F(Navigator, HintsWrittenAsTheDefaultsFollowTheLanguage) {
    TStringList given;
    given.SetText(u"Начало\n\nДальше"_S);
    N->SetHints(&given);
    EXPECT_EQ(N->Hints()->Text(), given.Text());
    EXPECT_EQ(N->NavButtons(nbFirstVz)->Hint(), u"Начало"_S);
    EXPECT_EQ(N->NavButtons(nbPriorVz)->Hint(), u"Предыдущая запись"_S);
    EXPECT_EQ(N->NavButtons(nbNextVz)->Hint(), u"Дальше"_S);

    TStringList defaults;
    for (int i = 0; i < NavButtonCountVz; ++i) defaults.Add(N->NavButtons(TNavigateBtnVz(i))->Hint());
    defaults.SetStrings(0, u"Первая запись"_S);
    defaults.SetStrings(2, u"Следующая запись"_S);
    N->SetHints(&defaults);
    EXPECT_EQ(N->Hints()->Count(), 0);
    EXPECT_EQ(N->NavButtons(nbFirstVz)->Hint(), u"Первая запись"_S);
    EXPECT_EQ(N->NavButtons(nbNextVz)->Hint(), u"Следующая запись"_S);
}

// The grid's OnNavigatorPanelButtonClick is asked before the navigator acts and may take the button.
TEST_F(Navigator, TheGridsEventMayTakeAButton) {
    std::vector<int> asked;
    G->OnNavigatorPanelButtonClick = [&](TCustomDBGridVz* Sender, TNavigateBtnVz B, bool& Handled) {
        EXPECT_EQ(Sender, G);
        asked.push_back(B);
        Handled = B == nbLastVz;
    };
    N->NavBtnClick(nbLastVz);
    EXPECT_EQ(Current(), 1);
    N->NavBtnClick(nbNextVz);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(asked, (std::vector<int>{nbLastVz, nbNextVz}));
}

TEST_F(Navigator, InfoBoxesCountRecordsAndAggregateMarkedRows) {
    EXPECT_EQ(N->RecordsInfoText(), u"6"_S);
    EXPECT_TRUE(N->SelectionInfoPanelText().isEmpty());
    Mark({1, 2, 3});
    EXPECT_EQ(N->RecordsInfoText(), u"6 (3)"_S);
    // Id and Qty are numbers; Name counts as text only.
    EXPECT_EQ(N->SelectionInfoPanelText(),
              u" Sum: 1506    Count: 9    Average: 251    Min: 1    Max: 1000 "_S);
    ASSERT_EQ(N->SelectionInfoPanelDataVz().size(), 5u);
    EXPECT_EQ(N->SelectionInfoPanelDataVz()[0].Text, u"1506"_S);
    EXPECT_TRUE(N->SelectionInfoPanel()->Visible());
    EXPECT_LT(N->SelectionInfoPanelDataVz()[0].Start, N->SelectionInfoPanelDataVz()[0].Finish);
    EXPECT_LT(N->SelectionInfoPanelDataVz()[0].Finish, N->SelectionInfoPanelDataVz()[1].Start);

    // A click on a value finds it; between two values or on a label nothing is found.
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(G->Font());
    const int textWidth = c->TextWidth(N->SelectionInfoPanelText());
    const int origin = (N->SelectionInfoPanel()->Width() - textWidth) / 2;
    const auto& items = N->SelectionInfoPanelDataVz();
    EXPECT_EQ(N->SelectionItemAt(origin + (items[1].Start + items[1].Finish) / 2), 1);
    EXPECT_EQ(N->SelectionItemAt(origin + (items[0].Finish + items[1].Start) / 2), -1);
    EXPECT_EQ(N->SelectionItemAt(origin + 1), -1);

    const QImage shot = Form->Handle()->grab().toImage();
    const QString dir = QDir::temp().filePath(QStringLiteral("sdelka-addons"));
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/navigator.png"));
}

TEST_F(Navigator, AggregatesCountNonEmptyCellsAndSumNumbersOnly) {
    std::array<Variant, 5> r;
    auto bookmarksOf = [this](std::initializer_list<int> Ids) {
        TGridAggrSelectionVz s;
        s.Kind = gstRecordBookmarks;
        for (int id : Ids) {
            EXPECT_TRUE(T->Locate(u"Id"_S, id, {}));
            s.Bookmarks.push_back(T->GetBookmark());
        }
        return s;
    };
    // Only the Name column: text cells give a count and nothing else; "" and Null are not counted.
    G->Columns()->Items(0)->SetVisible(false);
    G->Columns()->Items(2)->SetVisible(false);
    TDBGridVzNavigatorPanel::AggregateSelection(G, bookmarksOf({1, 4, 5}), r);
    EXPECT_EQ(VarToStr(r[1]), u"1"_S);
    EXPECT_TRUE(VarIsNull(r[0]));
    EXPECT_TRUE(VarIsNull(r[3]));
    // The Qty column: 0 counts and adds; Null does not.
    G->Columns()->Items(1)->SetVisible(false);
    G->Columns()->Items(2)->SetVisible(true);
    TDBGridVzNavigatorPanel::AggregateSelection(G, bookmarksOf({4, 5, 6}), r);
    EXPECT_EQ(VarToStr(r[0]), u"7"_S);
    EXPECT_EQ(VarToStr(r[1]), u"2"_S);
    EXPECT_EQ(VarToStr(r[2]), u"3,5"_S);  // the program's decimal separator
    EXPECT_EQ(VarToStr(r[3]), u"0"_S);
    EXPECT_EQ(VarToStr(r[4]), u"7"_S);
    // A marked record that has left the view takes no part; the others still count.
    TGridAggrSelectionVz s = bookmarksOf({2, 3, 6});
    ASSERT_TRUE(T->Locate(u"Id"_S, 3, {}));
    T->Delete();
    TDBGridVzNavigatorPanel::AggregateSelection(G, s, r);
    EXPECT_EQ(VarToStr(r[0]), u"407"_S);
    EXPECT_EQ(VarToStr(r[1]), u"2"_S);
    EXPECT_EQ(VarToStr(r[4]), u"400"_S);
    // All rows and a rectangle.
    s = TGridAggrSelectionVz{};
    s.Kind = gstAll;
    TDBGridVzNavigatorPanel::AggregateSelection(G, s, r);
    EXPECT_EQ(VarToStr(r[0]), u"507"_S);
    s.Kind = gstRectangle;
    s.RectTop = bookmarksOf({1}).Bookmarks[0];
    s.RectBottom = bookmarksOf({2}).Bookmarks[0];
    s.RectLeft = 0;
    s.RectRight = 0;
    TDBGridVzNavigatorPanel::AggregateSelection(G, s, r);
    EXPECT_EQ(VarToStr(r[0]), u"3"_S);  // the Id column, though hidden, is the rectangle's first
}


// A float field may hold what no decimal holds (a server's 'Infinity' or 'NaN', a value far beyond
// the decimal's digits): such a cell is counted, the sum and the rest are of the numbers beside it,
// and the box does not fail on every move of the selection.
TEST_F(Navigator, AFloatNoDecimalHoldsIsCountedButNotSummed) {
    auto* F = New<TMemTableVz>(Form);
    F->FieldDefs()->Add(u"V"_S, ftFloat);
    F->CreateDataSet();
    for (double V : {2.5, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300,
                     -std::numeric_limits<double>::infinity(), 0.5})
        F->AppendRecord({Variant(V)});
    Src->SetDataSet(F);
    std::array<Variant, 5> r;
    TGridAggrSelectionVz s;
    s.Kind = gstAll;
    ASSERT_NO_THROW(TDBGridVzNavigatorPanel::AggregateSelection(G, s, r));
    EXPECT_EQ(VarToStr(r[0]), u"3"_S);
    EXPECT_EQ(VarToStr(r[1]), u"6"_S);
    EXPECT_EQ(VarToStr(r[2]), u"1,5"_S);
    EXPECT_EQ(VarToStr(r[3]), u"0,5"_S);
    EXPECT_EQ(VarToStr(r[4]), u"2,5"_S);
    G->Selection()->SelectAll();
    ASSERT_NO_THROW(N->GridSelectionChanged());
    EXPECT_TRUE(N->SelectionInfoPanelText().contains(u"Sum: 3"_S)) << N->SelectionInfoPanelText().toStdString();
}
}  // namespace

namespace {

// The selection box takes the grid's own selection, whatever its kind; the records box counts the
// grid's records, not a record being inserted.
TEST_F(Navigator, SelectionBoxAggregatesEveryKindOfTheGridsSelection) {
    auto bookmarkOf = [this](int Id) {
        EXPECT_TRUE(T->Locate(u"Id"_S, Id, {}));
        return T->GetBookmark();
    };
    struct Case {
        const char* Name;
        std::function<void()> Select;
        const char16_t* Sum;
        const char16_t* Count;
    };
    const Case cases[] = {
        // Id 2..4 and Qty 400, 1000, 0 across the three columns; the names "Гайка", "Шайба" and "".
        {"rectangle",
         [&] {
             G->Selection()->Rect()->Select(0, bookmarkOf(2), false);
             G->Selection()->Rect()->Select(2, bookmarkOf(4), true);
         },
         u"1409", u"8"},
        // The Qty column: the Null is not counted.
        {"columns", [&] { G->Selection()->Columns()->Select(G->Columns()->Items(2), false); }, u"1507", u"5"},
        {"everything", [&] { G->Selection()->SelectAll(); }, u"1528", u"15"},
        {"marked records",
         [&] {
             G->Selection()->Clear();
             Mark({1, 6});
         },
         u"114", u"6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        G->Selection()->Clear();
        c.Select();
        N->UpdateInfoPanels();
        ASSERT_EQ(N->SelectionInfoPanelDataVz().size(), 5u) << N->SelectionInfoPanelText().toStdString();
        EXPECT_EQ(N->SelectionInfoPanelDataVz()[0].Text, QString::fromUtf16(c.Sum));
        EXPECT_EQ(N->SelectionInfoPanelDataVz()[1].Text, QString::fromUtf16(c.Count));
        EXPECT_TRUE(N->SelectionInfoPanel()->Visible());
    }
    // A rectangle shrunk to one cell is no selection: the box goes.
    G->Selection()->Clear();
    G->Selection()->Rect()->Select(1, bookmarkOf(2), false);
    N->UpdateInfoPanels();
    EXPECT_TRUE(N->SelectionInfoPanelText().isEmpty());
    EXPECT_FALSE(N->SelectionInfoPanel()->Visible());
}

// A navigator that counts how often the selection box walks the grid's selection.
class TWalkCountingNavigatorVz : public TDBGridVzNavigatorPanel {
    SDELKA_CLASS(TWalkCountingNavigatorVz, TDBGridVzNavigatorPanel)
protected:
    explicit TWalkCountingNavigatorVz(TComponent* AOwner) : TDBGridVzNavigatorPanel(AOwner) {}
    ~TWalkCountingNavigatorVz() override = default;

public:
    int Walks = 0;
    TGridAggrSelectionVz GridSelection() override {
        ++Walks;
        return TDBGridVzNavigatorPanel::GridSelection();
    }
};

// Moving through the records changes what the buttons may do but neither the count nor the
// selection: the boxes are not walked again for it (over a large selection every move would
// otherwise wait for the whole walk), while a change of the data is aggregated anew.
TEST_F(Navigator, MovingTheCursorLeavesTheSelectionBoxUnwalked) {
    auto* n = New<TWalkCountingNavigatorVz>(Form);
    n->SetParent(Form);
    n->SetBounds(0, 200, 400, 20);
    n->SetGrid(G);
    n->SetDataSource(Src);
    Application->ProcessMessages();
    G->SelectedRows()->SetCurrentRowSelected(true);  // record 1
    T->Next();
    G->SelectedRows()->SetCurrentRowSelected(true);  // record 2
    n->GridSelectionChanged();
    EXPECT_EQ(n->SelectionInfoPanelDataVz()[0].Text, u"503"_S);
    T->First();
    EXPECT_FALSE(n->NavButtons(nbPriorVz)->Enabled());
    n->Walks = 0;
    for (int i = 0; i < 6; ++i) T->Next();  // the last one finds the end
    EXPECT_FALSE(n->NavButtons(nbNextVz)->Enabled());
    T->Prior();
    T->MoveBy(-3);
    T->MoveBy(3);
    EXPECT_EQ(Current(), 5);
    EXPECT_TRUE(n->NavButtons(nbPriorVz)->Enabled());
    EXPECT_TRUE(n->NavButtons(nbNextVz)->Enabled());
    EXPECT_EQ(n->Walks, 0);
    EXPECT_EQ(n->SelectionInfoPanelDataVz()[0].Text, u"503"_S);
    ASSERT_TRUE(T->Locate(u"Id"_S, 2, {}));
    T->Edit();
    T->FieldByName(u"Qty"_S)->SetAsInteger(40);
    T->Post();
    EXPECT_GT(n->Walks, 0);
    EXPECT_EQ(n->SelectionInfoPanelDataVz()[0].Text, u"143"_S);
}

TEST_F(Navigator, RecordsBoxDoesNotCountARecordBeingInserted) {
    T->Last();
    T->Insert();
    EXPECT_EQ(N->RecordsInfoText(), u"6"_S);
    T->FieldByName(u"Id"_S)->SetAsInteger(7);
    T->Post();
    EXPECT_EQ(N->RecordsInfoText(), u"7"_S);
}

}  // namespace

namespace {

// The panel takes the grid's colours: a flat grid's panel runs from the grid's colour at the top
// to its fixed colour at the bottom, another grid's panel shows its own (parent) colour; the info
// boxes write in the grid's font colour.
TEST_F(Navigator, PaintsInTheGridsColours) {
    const TColor top = static_cast<TColor>(0x00C0FF), bottom = static_cast<TColor>(0x804000);
    G->SetColor(top);
    G->SetFixedColor(bottom);
    G->Font()->SetColor(clRed);
    N->SetBorderColor(clBlue);
    auto shot = [this] {
        N->Invalidate();
        Application->ProcessMessages();
        return N->Handle()->grab().toImage();
    };
    auto rgb = [](TColor C) { return qRgb(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); };
    G->SetFlat(true);
    QImage img = shot();
    const int x = N->NavButtons(nbInsertVz)->Left() - 1;  // between the divider and the buttons
    ASSERT_GT(img.height(), 8);
    EXPECT_EQ(img.pixel(N->Width() - 1, img.height() / 2), rgb(clBlue));  // the right edge
    EXPECT_EQ(img.pixel(x, 0), rgb(clBlue));                            // the top edge
    EXPECT_EQ(img.pixel(N->NavButtonsDivider()->Left(), 5), rgb(clBlue));
    // Top of the fill near the grid's colour, bottom near its fixed colour.
    auto near = [](QRgb A, QRgb B) {
        return std::abs(qRed(A) - qRed(B)) < 40 && std::abs(qGreen(A) - qGreen(B)) < 40 && std::abs(qBlue(A) - qBlue(B)) < 40;
    };
    const int bx = N->RecordsInfoPanel()->Width() + 3;  // inside the divider, left of its line
    EXPECT_TRUE(near(img.pixel(bx, 1), rgb(top))) << std::hex << img.pixel(bx, 1);
    EXPECT_TRUE(near(img.pixel(bx, img.height() - 1), rgb(bottom))) << std::hex << img.pixel(bx, img.height() - 1);
    // The record count in red.
    bool red = false;
    for (int y = 0; y < img.height() && !red; ++y)
        for (int i = 0; i < N->RecordsInfoPanel()->Width() && !red; ++i)
            red = qRed(img.pixel(i, y)) > 180 && qGreen(img.pixel(i, y)) < 90 && qBlue(img.pixel(i, y)) < 90;
    EXPECT_TRUE(red);

    G->SetFlat(false);
    N->SetColor(clLime);
    img = shot();
    EXPECT_EQ(img.pixel(bx, 1), rgb(clLime));
    EXPECT_EQ(img.pixel(bx, img.height() - 1), rgb(clLime));
}

}  // namespace

// A handler of a button, or the delete question, may free the window, the grid, the data source or
// the table: the click ends there and touches none of them again.
TEST_F(Navigator, AClickEndsQuietlyWhenItsHandlersFreeWhatItActsOn) {
    struct TFreeingResponder : TScriptedResponder {
        std::function<void()> Free;
        int Message(const TMessageRequest& Request) override {
            TScriptedResponder::Message(Request);
            if (Free) Free();
            return mrOk;
        }
    };
    struct Case {
        const char* Name;
        TNavigateBtnVz Button;
        int Where;  // 0 before the action, 1 the grid's event, 2 the delete question, 3 after
        int What;   // 0 the window, 1 the table, 2 the data source, 3 the grid, 4 the navigator
    };
    const Case cases[] = {
        {"window before next", nbNextVz, 0, 0},   {"table before next", nbNextVz, 0, 1},
        {"source before next", nbNextVz, 0, 2},   {"grid before next", nbNextVz, 0, 3},
        {"navigator before next", nbNextVz, 0, 4}, {"window in grid event", nbNextVz, 1, 0},
        {"table in grid event", nbEditVz, 1, 1},  {"navigator in grid event", nbInsertVz, 1, 4},
        {"table in question", nbDeleteVz, 2, 1},  {"window in question", nbDeleteVz, 2, 0},
        {"source in question", nbDeleteVz, 2, 2},   {"navigator after next", nbNextVz, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TearDown();
        SetUp();
        TFreeingResponder resp;
        TResponderScope scope(&resp);
        G->SetOptions(G->Options() + dgConfirmDelete);
        TWeakRef<TForm> form(Form);
        TWeakRef<TMemTableVz> table(T);
        auto free = [&] {
            switch (c.What) {
            case 0: FreeAndNil(Form); break;
            case 1: T->Free(); break;
            case 2: Src->Free(); break;
            case 3: G->Free(); break;
            case 4: N->Free(); break;
            }
        };
        switch (c.Where) {
        case 0: N->BeforeAction = [&](TObject*, TNavigateBtnVz) { free(); }; break;
        case 1: N->OnGridButtonClick = [&](TObject*, TNavigateBtnVz, bool&) { free(); }; break;
        case 2: resp.Free = free; break;
        case 3: N->OnNavClick = [&](TObject*, TNavigateBtnVz) { free(); }; break;
        }
        N->NavBtnClick(c.Button);
        if (table) {
            EXPECT_EQ(table->RecordCount(), 6);
        }
        if (form) FreeAndNil(Form);
        Form = nullptr;
        Application->ProcessMessages();
    }
}

// The edit's buttons over an in-memory dataset: their row at the right edge, which buttons take
// the default action, what a press and a click of each style run (the shared memo window as a
// drop-down and as a dialog, a drop-down menu, the editor's and the buttons' own events, short
// cuts), the buttons of a flat editor, and the edit hosted in place by a grid.
#include "grid/base/listboxvz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/editors/dbeditvz.h"
#include "grid/editors/dropdownformvz.h"
#include "grid/editors/memoeditwinvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/memo.h"
#include "platform/gui/menus.h"
#include "platform/testing/scriptedresponder.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include "platform/rtl/dateutils.h"

#include <QApplication>
#include <QPointer>
#include <QLineEdit>

#include <cmath>
#include <functional>

namespace {

using namespace sdelka::test;

class EditButtons : public ::testing::Test {
protected:
    void SetUp() override {
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 320, 140);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftString, 40);
        T->CreateDataSet();
        T->AppendRecord({Variant(u"Иванов"_S)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Ed = New<TDBEditVz>(Form);
        Ed->SetParent(Form);
        Ed->SetBounds(10, 10, 200, 24);
        Ed->SetDataSource(Src);
        Ed->SetDataField(u"Name"_S);
        Form->Show();
        Ed->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override {
        if (TMemoEditWinVz::Shared()->Visible()) TMemoEditWinVz::Shared()->Close();
        FreeAndNil(Form);
        Application->ProcessMessages();
        SetResponder(nullptr);
    }
    TEditButtonControlVz* Control(TEditButtonVz* B) { return Ed->GetEditButtonControlByEditButton(B); }
    // Presses and releases the button's control with the mouse.
    void ClickButton(TEditButtonVz* B) {
        TEditButtonControlVz* c = Control(B);
        ASSERT_NE(c, nullptr);
        Click(Ed->ButtonsBox()->Handle(), QPointF(c->Left() + c->Width() / 2, c->Top() + c->Height() / 2));
        Application->ProcessMessages();
    }
    TScriptedResponder Resp;
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBEditVz* Ed = nullptr;
};

TEST_F(EditButtons, TheRowStandsAtTheRightEdgeAndTheTextEndsBeforeIt) {
    auto* line = qobject_cast<QLineEdit*>(Ed->Handle());
    EXPECT_FALSE(Ed->ButtonsBox()->Visible());  // the main button is hidden by default
    EXPECT_EQ(line->textMargins().right(), 0);

    Ed->EditButton()->SetVisible(true);
    TEditButtonVz* second = Ed->EditButtons()->Add();
    second->SetWidth(20);
    TEditButtonVz* hidden = Ed->EditButtons()->Add();
    hidden->SetVisible(false);
    const int scroll = GetSystemMetrics(SM_CXVSCROLL);
    TEditButtonsBoxVz* box = Ed->ButtonsBox();
    EXPECT_TRUE(box->Visible());
    EXPECT_EQ(box->ButtonsCount(), 3);
    EXPECT_EQ(box->ButtonsWidth(), scroll + 20);
    const int h = Ed->Height() - 4;  // within the frame
    EXPECT_EQ(box->BoundsRect(), TRect(200 - 2 - scroll - 20, 2, 198, 2 + h));
    EXPECT_EQ(Control(Ed->EditButton())->BoundsRect(), TRect(0, 0, scroll, h));
    EXPECT_EQ(Control(second)->BoundsRect(), TRect(scroll, 0, scroll + 20, h));
    EXPECT_EQ(Control(hidden)->Width(), 0);
    EXPECT_EQ(line->textMargins().right(), scroll + 20);
    EXPECT_EQ(Ed->EditRect().Right, box->Left());

    // A flat row: buttons of the flat width, each followed by a one-pixel line, less the last one.
    second->SetWidth(0);
    Ed->SetFlat(true);
    const int flat = FlatEditButtonWidthVz();
    EXPECT_EQ(box->ButtonsWidth(), 2 * (flat + 1) - 1);
    EXPECT_EQ(Control(second)->Left(), flat + 1);

    // Removing the buttons hides the row again.
    Ed->EditButtons()->Clear();
    Ed->EditButton()->SetVisible(false);
    EXPECT_FALSE(box->Visible());
    EXPECT_EQ(box->ButtonsCount(), 1);
}

// An editor that has no window yet: its row of buttons follows buttons added and deleted at once,
// and no entry keeps a deleted button.
TEST(EditButtonsWindowless, TheRowFollowsButtonsDeletedBeforeTheWindowExists) {
    TDBEditVz* ed = New<TDBEditVz>(nullptr);
    ASSERT_FALSE(ed->HandleAllocated());
    TEditButtonVz* first = ed->EditButtons()->Add();
    TEditButtonVz* second = ed->EditButtons()->Add();
    second->SetVisible(true);
    ed->SetBounds(0, 0, 200, 24);  // laid out once, with both buttons
    ASSERT_EQ(ed->ButtonsBox()->ButtonsCount(), 3);
    ed->EditButtons()->Delete(0);
    ASSERT_FALSE(ed->HandleAllocated());
    TEditButtonsBoxVz* box = ed->ButtonsBox();
    ASSERT_EQ(box->ButtonsCount(), 2);  // the editor's own button and the one left
    for (int i = 0; i < box->ButtonsCount(); ++i) EXPECT_NE(box->Entry(i).EditButton, first) << i;
    EXPECT_EQ(box->Entry(1).EditButton, second);
    FreeAndNil(ed);
}

TEST_F(EditButtons, DefaultActionGoesToButtonsWithoutAHandlerOfTheirOwn) {
    TEditButtonVz* withClick = Ed->EditButtons()->Add();
    withClick->OnClick = [](TObject*, bool&) {};
    TEditButtonVz* plain = Ed->EditButtons()->Add();
    Ed->UpdateEditButtonsState();
    EXPECT_FALSE(withClick->DefaultAction());
    EXPECT_TRUE(plain->DefaultAction());
    EXPECT_FALSE(Ed->EditButton()->DefaultAction());  // hidden main button
    EXPECT_EQ(Ed->GetFirstDefaultActionEditButton(), plain);
    Ed->EditButton()->SetVisible(true);
    Ed->UpdateEditButtonsState();
    EXPECT_EQ(Ed->GetFirstDefaultActionEditButton(), Ed->EditButton());
    plain->SetDefaultAction(false);  // given explicitly, it wins
    Ed->UpdateEditButtonsState();
    EXPECT_FALSE(plain->DefaultAction());
}

TEST_F(EditButtons, DropDownButtonOpensTheMemoWindowAndOkWritesTheText) {
    Ed->EditButton()->SetVisible(true);
    ClickButton(Ed->EditButton());
    TMemoEditWinVz* memo = TMemoEditWinVz::Shared();
    ASSERT_TRUE(memo->Visible());
    EXPECT_EQ(memo->Memo1()->Text(), u"Иванов"_S);
    EXPECT_TRUE(Control(Ed->EditButton())->AlwaysDown());  // held down while the form is open
    memo->Memo1()->SetText(u"Иванов-Петров"_S);
    memo->sbOk()->Click();
    Application->ProcessMessages();
    EXPECT_FALSE(memo->Visible());
    EXPECT_FALSE(Control(Ed->EditButton())->AlwaysDown());
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов-Петров"_S);
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(Ed->Text(), u"Иванов-Петров"_S);

    // Cancel leaves the record as it was.
    ClickButton(Ed->EditButton());
    ASSERT_TRUE(memo->Visible());
    memo->Memo1()->SetText(u"другое"_S);
    memo->sbCancel()->Click();
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов-Петров"_S);
}

// The shared memo window outlives the editor that opened it: freeing the editor while the window is
// open closes it as cancelled, and nothing is written afterwards.
TEST_F(EditButtons, AnEditorFreedWhileItsDropDownIsOpenClosesItAndWritesNothing) {
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "closed with OK afterwards" : "closed with Cancel afterwards");
        Ed->EditButton()->SetVisible(true);
        ClickButton(Ed->EditButton());
        TMemoEditWinVz* memo = TMemoEditWinVz::Shared();
        ASSERT_TRUE(memo->Visible());
        memo->Memo1()->SetText(u"чужое"_S);
        FreeAndNil(Ed);
        Application->ProcessMessages();
        EXPECT_FALSE(memo->Visible());
        (accept ? memo->sbOk() : memo->sbCancel())->Click();
        Application->ProcessMessages();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
        EXPECT_EQ(T->State(), dsBrowse);
        // The window serves the next editor as before.
        Ed = New<TDBEditVz>(Form);
        Ed->SetParent(Form);
        Ed->SetBounds(10, 10, 200, 24);
        Ed->SetDataSource(Src);
        Ed->SetDataField(u"Name"_S);
        Ed->SetFocus();
        Application->ProcessMessages();
    }
    Ed->EditButton()->SetVisible(true);
    ClickButton(Ed->EditButton());
    TMemoEditWinVz* memo = TMemoEditWinVz::Shared();
    ASSERT_TRUE(memo->Visible());
    memo->Memo1()->SetText(u"Сидоров"_S);
    memo->sbOk()->Click();
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Сидоров"_S);
}

// A drop-down form that hands back a fixed text.
class TPickFormVz : public TCustomDropDownFormVz {
    SDELKA_CLASS(TPickFormVz, TCustomDropDownFormVz)
protected:
    explicit TPickFormVz(TComponent* AOwner) : TCustomDropDownFormVz(AOwner) {}

public:
    void ReturnParams(TComponent* Host, TDynVarsVz* DynParams) override {
        DynParams->GetItem(0)->SetValue(Variant(u"Выбранный"_S));
        TCustomDropDownFormVz::ReturnParams(Host, DynParams);
    }
};

// An OnCloseDropDownForm that frees the editor (its window closed from there) ends the close: the
// editor is not read afterwards; what the form handed back was written before the event.
TEST_F(EditButtons, AnOnCloseDropDownFormThatFreesTheEditorEndsTheClose) {
    for (const bool given : {false, true})
        for (const bool accept : {false, true}) {
            SCOPED_TRACE(given ? "a form given to the button" : "the shared memo window");
            SCOPED_TRACE(accept ? "OK" : "Cancel");
            TearDown();
            SetUp();
            Ed->EditButton()->SetVisible(true);
            TPickFormVz* pick = given ? New<TPickFormVz>(Form) : nullptr;
            if (pick) Ed->EditButton()->DropDownFormParams()->SetDropDownForm(pick);
            int closes = 0;
            Ed->OnCloseDropDownForm = [&](TObject*, TEditButtonVz*, bool, TCustomForm*, TDynVarsVz*) {
                ++closes;
                FreeAndNil(Ed);
            };
            ClickButton(Ed->EditButton());
            TMemoEditWinVz* memo = TMemoEditWinVz::Shared();
            String taken = u"Выбранный"_S;
            if (pick) {
                ASSERT_TRUE(pick->Visible());
                pick->SetModalResult(accept ? mrOk : mrCancel);
                pick->Close();
            } else {
                ASSERT_TRUE(memo->Visible());
                taken = u"Иванов-Петров"_S;
                memo->Memo1()->SetText(taken);
                (accept ? memo->sbOk() : memo->sbCancel())->Click();
            }
            Application->ProcessMessages();
            EXPECT_EQ(closes, 1);
            EXPECT_EQ(Ed, nullptr);
            EXPECT_FALSE(memo->Visible());
            if (pick) {
                EXPECT_FALSE(pick->Visible());
            }
            EXPECT_EQ(T->State(), dsBrowse);
            EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), accept ? taken : u"Иванов"_S);
        }
}

// A data set whose edit handler frees the editor as its form's value is written back on OK (the
// record was browsed, so the write puts it into edit): the write ends there, nothing lands in the
// record, and neither the editor nor its button is touched afterwards.
TEST_F(EditButtons, AnEditorFreedAsItsFormsValuePutsTheRecordInEditTakesNothing) {
    Ed->EditButton()->SetVisible(true);
    auto* pick = New<TPickFormVz>(Form);
    Ed->EditButton()->DropDownFormParams()->SetDropDownForm(pick);
    ClickButton(Ed->EditButton());
    ASSERT_TRUE(pick->Visible());
    ASSERT_EQ(T->State(), dsBrowse);
    TWeakRef<TCustomDBEditVz> alive(Ed);
    int closes = 0;
    Ed->OnCloseDropDownForm = [&](TObject*, TEditButtonVz*, bool, TCustomForm*, TDynVarsVz*) { ++closes; };
    T->AfterEdit = [&](TDataSet*) {
        if (alive) alive->Free();
    };
    pick->SetModalResult(mrOk);
    pick->Close();
    Application->ProcessMessages();
    T->AfterEdit = nullptr;
    Ed = nullptr;
    EXPECT_FALSE(alive);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(pick->Visible());
    if (T->State() != dsBrowse) T->Cancel();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
}

// A form given to the button after the shared memo window served it is the one that opens.
TEST_F(EditButtons, AFormGivenToTheButtonLaterOpensInsteadOfTheMemoWindow) {
    Ed->EditButton()->SetVisible(true);
    ClickButton(Ed->EditButton());
    TMemoEditWinVz* memo = TMemoEditWinVz::Shared();
    ASSERT_TRUE(memo->Visible());
    memo->sbCancel()->Click();
    Application->ProcessMessages();

    auto* pick = New<TPickFormVz>(Form);
    Ed->EditButton()->DropDownFormParams()->SetDropDownForm(pick);
    ClickButton(Ed->EditButton());
    EXPECT_FALSE(memo->Visible());
    ASSERT_TRUE(pick->Visible());
    pick->SetModalResult(mrOk);
    pick->Close();
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Выбранный"_S);
}

// A read-only editor's drop-down form opens read-only and what it hands back on OK is not written.
TEST_F(EditButtons, AReadOnlyEditorTakesNothingBackFromItsDropDownForm) {
    auto* pick = New<TPickFormVz>(Form);
    Ed->SetReadOnly(true);
    Ed->EditButton()->SetVisible(true);
    Ed->EditButton()->DropDownFormParams()->SetDropDownForm(pick);
    ClickButton(Ed->EditButton());
    ASSERT_TRUE(pick->Visible());
    EXPECT_TRUE(pick->ReadOnly());
    pick->SetModalResult(mrOk);
    pick->Close();
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
    EXPECT_EQ(T->State(), dsBrowse);
}

// Made read-only while its form is open (opened writable), the editor takes what the form hands
// back on OK, as it keeps text typed into it before: the button's own form and the shared memo
// window alike.
TEST_F(EditButtons, AnEditorMadeReadOnlyWhileItsFormIsOpenTakesWhatWasEditedInIt) {
    auto* pick = New<TPickFormVz>(Form);
    struct Case {
        const char* Name;
        TCustomDropDownFormVz* Form;
        String Written;
    } Cases[] = {
        {"the button's own form", pick, u"Выбранный"_S},
        {"the shared memo window", TMemoEditWinVz::Shared(), u"Иванов-Петров"_S},
    };
    Ed->EditButton()->SetVisible(true);
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Ed->SetReadOnly(false);
        Ed->EditButton()->DropDownFormParams()->SetDropDownForm(C.Form == pick ? pick : nullptr);
        ClickButton(Ed->EditButton());
        ASSERT_TRUE(C.Form->Visible());
        EXPECT_FALSE(C.Form->ReadOnly());
        if (C.Form != pick) TMemoEditWinVz::Shared()->Memo1()->SetText(C.Written);
        Ed->SetReadOnly(true);
        if (C.Form == pick) {
            pick->SetModalResult(mrOk);
            pick->Close();
        } else {
            TMemoEditWinVz::Shared()->sbOk()->Click();
        }
        Application->ProcessMessages();
        EXPECT_FALSE(C.Form->Visible());
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), C.Written);
        EXPECT_EQ(Ed->Text(), C.Written);
    }
}

// Its field or its table made read-only while the form is open over a record being edited: what
// the form hands back on OK does not land in the record (the button's own form and the shared memo
// window alike).
TEST_F(EditButtons, AFormsValueDoesNotLandInARecordMadeReadOnlyMeanwhile) {
    for (const bool table : {false, true})
        for (const bool given : {true, false}) {
            SCOPED_TRACE(table ? "the table made read-only" : "the field made read-only");
            SCOPED_TRACE(given ? "the button's own form" : "the shared memo window");
            TearDown();
            SetUp();
            Ed->EditButton()->SetVisible(true);
            TPickFormVz* pick = given ? New<TPickFormVz>(Form) : nullptr;
            TCustomDropDownFormVz* form = given ? static_cast<TCustomDropDownFormVz*>(pick) : TMemoEditWinVz::Shared();
            Ed->EditButton()->DropDownFormParams()->SetDropDownForm(pick);
            T->Edit();
            ClickButton(Ed->EditButton());
            ASSERT_TRUE(form->Visible());
            if (!given) TMemoEditWinVz::Shared()->Memo1()->SetText(u"Петров"_S);
            if (table)
                T->SetReadOnly(true);
            else
                T->FieldByName(u"Name"_S)->SetReadOnly(true);
            if (given) {
                pick->SetModalResult(mrOk);
                pick->Close();
            } else {
                TMemoEditWinVz::Shared()->sbOk()->Click();
            }
            Application->ProcessMessages();
            EXPECT_FALSE(form->Visible());
            EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
            EXPECT_EQ(Ed->Text(), u"Иванов"_S);
        }
}

// An additional button deleted while the form it opened is down: the form closes with it and
// hands nothing back; the editor goes on with its other buttons.
TEST_F(EditButtons, AButtonDeletedWhileItsFormIsOpenClosesItAndWritesNothing) {
    auto* pick = New<TPickFormVz>(Form);
    TEditButtonVz* extra = Ed->EditButtons()->Add();
    extra->SetVisible(true);
    extra->DropDownFormParams()->SetDropDownForm(pick);
    ClickButton(extra);
    ASSERT_TRUE(pick->Visible());
    Ed->EditButtons()->Clear();
    Application->ProcessMessages();
    EXPECT_FALSE(pick->Visible());
    pick->SetModalResult(mrOk);
    pick->Close();
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
    EXPECT_EQ(T->State(), dsBrowse);
    // the main button opens the same form again and writes what it hands back
    Ed->EditButton()->SetVisible(true);
    Ed->EditButton()->DropDownFormParams()->SetDropDownForm(pick);
    ClickButton(Ed->EditButton());
    ASSERT_TRUE(pick->Visible());
    pick->SetModalResult(mrOk);
    pick->Close();
    Application->ProcessMessages();
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Выбранный"_S);
}

// The memo window was filled from the record current when it opened: whatever puts another record
// under the editor (a scroll, a jump to the first record, a search, the record deleted or filtered
// out, a new one appended) or switches the data set closes it as cancelled, and its text reaches
// no record. A change that keeps the record (a new sort order) leaves it open, and OK writes.
TEST_F(EditButtons, TheMemoWindowClosesWithoutWritingWhenTheDataMovesUnderIt) {
    TMemTableVz* T2 = New<TMemTableVz>(Form);
    T2->FieldDefs()->Add(u"Name"_S, ftString, 40);
    T2->CreateDataSet();
    T2->AppendRecord({Variant(u"Сидоров"_S)});
    T->AppendRecord({Variant(u"Петров"_S)});
    T->AppendRecord({Variant(u"Антонов"_S)});
    Ed->EditButton()->SetVisible(true);
    TMemoEditWinVz* memo = TMemoEditWinVz::Shared();
    struct Case {
        const char* what;
        std::function<void()> move;
        bool closes;
    };
    const Case cases[] = {
        {"scrolled", [&] { T->Next(); }, true},
        {"first record", [&] { T->First(); }, true},
        {"found", [&] { T->Locate(u"Name"_S, Variant(u"Антонов"_S), {}); }, true},
        {"deleted", [&] { T->Delete(); }, true},
        {"filtered out",
         [&] {
             T->SetFilter(u"Name <> 'Петров'"_S);
             T->SetFiltered(true);
         },
         true},
        {"appended", [&] { T->Append(); }, true},
        {"data set switched", [&] { Src->SetDataSet(T2); }, true},
        {"sorted", [&] { T->SortByFields(u"Name"_S); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Src->SetDataSet(T);
        T->SetFiltered(false);
        ASSERT_TRUE(T->Locate(u"Name"_S, Variant(u"Петров"_S), {}));
        Ed->SetFocus();
        ClickButton(Ed->EditButton());
        ASSERT_TRUE(memo->Visible());
        memo->Memo1()->SetText(u"правка"_S);
        c.move();
        Application->ProcessMessages();
        EXPECT_EQ(memo->Visible(), !c.closes);
        EXPECT_EQ(Control(Ed->EditButton())->AlwaysDown(), !c.closes);
        memo->sbOk()->Click();
        Application->ProcessMessages();
        if (T->State() == dsInsert) T->Cancel();
        T->SetFiltered(false);
        for (TMemTableVz* M : {T, T2}) {
            EXPECT_EQ(M->State(), dsBrowse);
            EXPECT_EQ(M->Locate(u"Name"_S, Variant(u"правка"_S), {}), !c.closes && M == T);
        }
        // the records as they were for the next case
        if (T->Locate(u"Name"_S, Variant(u"правка"_S), {})) {
            T->Edit();
            T->FieldByName(u"Name"_S)->SetAsString(u"Петров"_S);
            T->Post();
        }
        if (!T->Locate(u"Name"_S, Variant(u"Петров"_S), {})) T->AppendRecord({Variant(u"Петров"_S)});
    }
}

// A form made for one opening, owned by the editor, goes with the editor freed while it is open.
TEST_F(EditButtons, AFormMadeForTheOpeningGoesWithTheEditorFreedWhileItIsOpen) {
    RegisterClass(TPickFormVz::StaticClass());
    Ed->EditButton()->SetVisible(true);
    Ed->EditButton()->DropDownFormParams()->SetDropDownFormClassName(u"TPickFormVz"_S);
    ClickButton(Ed->EditButton());
    QPointer<QWidget> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->window() != Form->Handle()->window()) shown = w;
    ASSERT_FALSE(shown.isNull());
    FreeAndNil(Ed);
    Application->ProcessMessages();
    EXPECT_TRUE(shown.isNull() || !shown->isVisible());
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
    EXPECT_EQ(T->State(), dsBrowse);
    UnRegisterClass(TPickFormVz::StaticClass());
    Ed = New<TDBEditVz>(Form);  // the fixture's TearDown expects an editor
}

TEST_F(EditButtons, EllipsisButtonEditsTheTextInTheMemoDialog) {
    Ed->EditButton()->SetVisible(true);
    Ed->EditButton()->SetStyle(ebsEllipsisVz);
    String seen;
    Resp.AnswerModal([&](TCustomForm* F) {
        auto* memo = static_cast<TMemoEditWinVz*>(F);
        seen = memo->Memo1()->Text();
        memo->Memo1()->SetText(u"Сидоров"_S);
        memo->SetModalResult(mrOk);
    });
    ClickButton(Ed->EditButton());
    EXPECT_EQ(seen, u"Иванов"_S);
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Сидоров"_S);

    Resp.AnswerModal([&](TCustomForm* F) { static_cast<TMemoEditWinVz*>(F)->Memo1()->SetText(u"x"_S); }, mrCancel);
    ClickButton(Ed->EditButton());
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Сидоров"_S);
}

// The memo dialog is modal, but the data may move meanwhile (a timer, another window): the text
// edited for one record goes into no other record and into no other field.
TEST_F(EditButtons, TheMemoDialogsTextLandsOnlyInTheRecordItWasOpenedFor) {
    T->Close();
    T->FieldDefs()->Clear();
    T->FieldDefs()->Add(u"Name"_S, ftString, 40);
    T->FieldDefs()->Add(u"Note"_S, ftString, 40);
    T->CreateDataSet();
    Ed->SetDataField(u"Name"_S);
    struct Case {
        const char* Name;
        std::function<void()> Meanwhile;
    };
    const Case cases[] = {
        {"the next record", [this] { T->Next(); }},
        {"the editor bound to another field", [this] { Ed->SetDataField(u"Note"_S); }},
        {"the data set closed and opened again", [this] { T->Close(); T->Open(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        T->EmptyTable();
        T->AppendRecord({Variant(u"Иванов"_S), Variant(u"первая"_S)});
        T->AppendRecord({Variant(u"Петров"_S), Variant(u"вторая"_S)});
        T->First();
        Ed->SetDataField(u"Name"_S);
        Ed->EditButton()->SetVisible(true);
        Ed->EditButton()->SetStyle(ebsEllipsisVz);
        Resp.AnswerModal([&](TCustomForm* F) {
            c.Meanwhile();
            static_cast<TMemoEditWinVz*>(F)->Memo1()->SetText(u"Сидоров"_S);
            static_cast<TMemoEditWinVz*>(F)->SetModalResult(mrOk);
        });
        ClickButton(Ed->EditButton());
        if (T->State() != dsBrowse) T->Post();
        T->First();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
        EXPECT_EQ(T->FieldByName(u"Note"_S)->AsString(), u"первая"_S);
        T->Next();
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Петров"_S);
        EXPECT_EQ(T->FieldByName(u"Note"_S)->AsString(), u"вторая"_S);
    }
}

// The shared memo window keeps the read-only state of its last use; the dialog an ellipsis button
// opens takes the editor's own, so a read-only editor's text cannot be changed through it and a
// writable editor's can after a read-only use.
TEST_F(EditButtons, TheMemoDialogIsReadOnlyExactlyWhenTheEditorIs) {
    Ed->EditButton()->SetVisible(true);
    Ed->EditButton()->SetStyle(ebsEllipsisVz);
    TField* name = T->FieldByName(u"Name"_S);
    struct Case {
        const char* what;
        bool editorReadOnly, fieldReadOnly;
        bool readOnlyBefore;  // the shared window's state left by the previous use
    };
    const Case cases[] = {
        {"read-only editor", true, false, false},
        {"read-only field", false, true, false},
        {"writable editor after a read-only use", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool readOnly = c.editorReadOnly || c.fieldReadOnly;
        TMemoEditWinVz::Shared()->SetReadOnly(c.readOnlyBefore);
        Ed->SetReadOnly(c.editorReadOnly);
        name->SetReadOnly(c.fieldReadOnly);
        const String before = name->AsString();
        bool memoReadOnly = !readOnly, okEnabled = readOnly;
        Resp.AnswerModal([&](TCustomForm* F) {
            auto* memo = static_cast<TMemoEditWinVz*>(F);
            memoReadOnly = memo->Memo1()->ReadOnly();
            okEnabled = memo->sbOk()->Enabled();
            memo->Memo1()->SetText(before + u"!"_S);
            memo->SetModalResult(mrOk);  // as a program would, past the disabled button
        });
        ClickButton(Ed->EditButton());
        EXPECT_EQ(memoReadOnly, readOnly);
        EXPECT_EQ(okEnabled, !readOnly);
        EXPECT_EQ(name->AsString(), readOnly ? before : before + u"!"_S);
        if (readOnly) {
            EXPECT_EQ(T->State(), dsBrowse);
        }
        if (T->State() != dsBrowse) T->Post();
        Ed->SetReadOnly(false);
        name->SetReadOnly(false);
    }
}

// The shared memo window, once shown as a dialog in the middle of the screen, still drops down
// under the editor the next time a button opens it as a drop-down.
TEST_F(EditButtons, AfterServingAsADialogTheMemoWindowDropsDownUnderTheEditor) {
    Ed->EditButton()->SetVisible(true);
    Ed->EditButton()->SetStyle(ebsEllipsisVz);
    Resp.AnswerModal([](TCustomForm*) {}, mrCancel);
    ClickButton(Ed->EditButton());
    Ed->EditButton()->SetStyle(ebsDropDownVz);
    ClickButton(Ed->EditButton());
    TMemoEditWinVz* memo = TMemoEditWinVz::Shared();
    ASSERT_TRUE(memo->Visible());
    const TPoint at = Form->ClientToScreen(TPoint(Ed->Left(), Ed->Top()));
    EXPECT_EQ(memo->DropLayout(), dlUnderControlVz);
    EXPECT_EQ(memo->Top(), at.Y + Ed->Height() + 1);
    memo->sbCancel()->Click();
    Application->ProcessMessages();
}

TEST_F(EditButtons, EventsRunBeforeTheDefaultActionAndCanTakeItOver) {
    Ed->EditButton()->SetVisible(true);
    Ed->EditButton()->SetStyle(ebsGlyphVz);
    std::vector<std::string> calls;
    Ed->OnButtonDown = [&](TObject*, bool, bool&, bool&) { calls.push_back("editor down"); };
    Ed->OnButtonClick = [&](TObject*, bool& Handled) {
        calls.push_back("editor click");
        Handled = true;  // no memo dialog
    };
    TEditButtonVz* second = Ed->EditButtons()->Add();
    second->OnDown = [&](TObject*, bool, bool&, bool&) { calls.push_back("second down"); };
    second->OnClick = [&](TObject*, bool& Handled) {
        calls.push_back("second click");
        Handled = true;
    };
    Ed->UpdateEditButtonsState();  // as after loading: a button with handlers has no default action
    EXPECT_FALSE(second->DefaultAction());
    ClickButton(Ed->EditButton());
    ClickButton(second);
    EXPECT_EQ(calls, (std::vector<std::string>{"editor down", "editor click", "second down", "second click"}));
    EXPECT_EQ(Resp.CallCount(), 0);

    // A short cut presses and clicks its button, visible or not.
    calls.clear();
    second->SetShortCut(ShortCut(VK_F4, {}));
    SendKeyToWindow(Ed->Handle(), Qt::Key_F4);
    EXPECT_EQ(calls, (std::vector<std::string>{"second down", "second click"}));

    // A disabled button's short cut clicks nothing and the key goes on to the editor's own
    // handling (Ctrl+A selects the text); enabled, the button takes it.
    second->SetShortCut(ShortCut('A', {ssCtrl}));
    const int length = static_cast<int>(Ed->Text().size());
    ASSERT_GT(length, 0);
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        calls.clear();
        second->SetEnabled(enabled);
        Ed->SetSelStart(0);
        Ed->SetSelLength(0);
        SendKeyToWindow(Ed->Handle(), Qt::Key_A, Qt::ControlModifier);
        if (enabled) {
            EXPECT_EQ(calls, (std::vector<std::string>{"second down", "second click"}));
            EXPECT_EQ(Ed->SelLength(), 0);
        } else {
            EXPECT_TRUE(calls.empty());
            EXPECT_EQ(Ed->SelLength(), length);
        }
    }
}

// A handler of a button's press or click that frees the editor (its window closed from there) or
// deletes the button ends the press or the click: nothing of them is read afterwards and no drop-down
// or default action follows.
TEST_F(EditButtons, AHandlerThatFreesTheEditorOrDeletesTheButtonEndsThePress) {
    enum TTrigger { Press, ShortCutKey };
    struct Case {
        const char* Name;
        std::function<TEditButtonVz*()> Arrange;  // the button to press
        TTrigger Trigger;
    } Cases[] = {
        {"the editor's OnButtonDown frees it",
         [&] {
             Ed->EditButton()->SetVisible(true);
             Ed->OnButtonDown = [&](TObject*, bool, bool&, bool&) { FreeAndNil(Ed); };
             return Ed->EditButton();
         },
         Press},
        {"the editor's OnButtonClick frees it",
         [&] {
             Ed->EditButton()->SetVisible(true);
             Ed->OnButtonDown = [](TObject*, bool, bool&, bool& Handled) { Handled = true; };
             Ed->OnButtonClick = [&](TObject*, bool&) { FreeAndNil(Ed); };
             return Ed->EditButton();
         },
         Press},
        {"a button's OnDown deletes it",
         [&] {
             TEditButtonVz* b = Ed->EditButtons()->Add();
             b->OnDown = [b](TObject*, bool, bool&, bool&) { b->Free(); };
             return b;
         },
         Press},
        {"a button's OnClick deletes it",
         [&] {
             TEditButtonVz* b = Ed->EditButtons()->Add();
             b->OnClick = [b](TObject*, bool&) { b->Free(); };
             return b;
         },
         Press},
        {"a menu item frees the editor",
         [&] {
             auto* menu = New<TPopupMenu>(Form);
             TMenuItem* item = New<TMenuItem>(menu);
             menu->Items()->Add(item);
             item->OnClick = [&](TObject*) { FreeAndNil(Ed); };
             TEditButtonVz* b = Ed->EditButtons()->Add();
             b->SetDropdownMenu(menu);
             return b;
         },
         Press},
        {"a menu item deletes its button",
         [&] {
             auto* menu = New<TPopupMenu>(Form);
             TMenuItem* item = New<TMenuItem>(menu);
             menu->Items()->Add(item);
             TEditButtonVz* b = Ed->EditButtons()->Add();
             item->OnClick = [b](TObject*) { b->Free(); };
             b->SetDropdownMenu(menu);
             return b;
         },
         Press},
        {"a short cut's button frees the editor",
         [&] {
             TEditButtonVz* b = Ed->EditButtons()->Add();
             b->SetShortCut(ShortCut(VK_F4, {}));
             b->OnDown = [&](TObject*, bool, bool&, bool&) { FreeAndNil(Ed); };
             return b;
         },
         ShortCutKey},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TearDown();
        SetUp();
        TEditButtonVz* b = C.Arrange();
        // A menu shown picks its first item at once.
        TPopupMenuHook old = TPopupMenu::SetPopupHook([](TCustomPopupMenu* M, int, int) { return M->Items()->Items(0); });
        TEditButtonsBoxVz* box = Ed->ButtonsBox();
        TEditButtonControlVz* c = Control(b);
        ASSERT_NE(c, nullptr);
        const QPointF at(c->Left() + c->Width() / 2, c->Top() + c->Height() / 2);
        if (C.Trigger == Press)
            Click(box->Handle(), at);
        else
            SendKeyToWindow(Ed->Handle(), Qt::Key_F4);
        Application->ProcessMessages();
        TPopupMenu::SetPopupHook(old);
        EXPECT_FALSE(TMemoEditWinVz::Shared()->Visible());
        EXPECT_EQ(Resp.CallCount(), 0);
        EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
    }
}

// A menu aligned right opens at the button's bottom-right corner, so that it ends at the button;
// a centred one keeps the bottom-left corner.
TEST_F(EditButtons, ARightAlignedDropDownMenuOpensAtTheButtonsBottomRightCorner) {
    auto* menu = New<TPopupMenu>(Form);
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetDropdownMenu(menu);
    TEditButtonControlVz* c = Control(b);
    ASSERT_NE(c, nullptr);
    for (auto [a, corner] : {std::pair{paRight, TPoint(c->Width(), c->Height())},
                             std::pair{paLeft, TPoint(0, c->Height())}}) {
        menu->SetAlignment(a);
        TPoint at(-1, -1);
        TPopupMenuHook old = TPopupMenu::SetPopupHook([&](TCustomPopupMenu*, int X, int Y) -> TMenuItem* {
            at = TPoint(X, Y);
            return nullptr;
        });
        ClickButton(b);
        TPopupMenu::SetPopupHook(old);
        EXPECT_EQ(at, c->ClientToScreen(corner)) << int(a);
        EXPECT_FALSE(c->IsPressed());
    }
}

TEST_F(EditButtons, DropDownMenuOpensUnderTheButtonWhichDoesNotStayDown) {
    auto* menu = New<TPopupMenu>(Form);
    TMenuItem* item = New<TMenuItem>(menu);
    item->SetCaption(u"Очистить"_S);
    menu->Items()->Add(item);
    bool clicked = false;
    item->OnClick = [&](TObject*) { clicked = true; };
    TEditButtonVz* b = Ed->EditButtons()->Add();
    b->SetDropdownMenu(menu);
    TPoint at(-1, -1);
    TPopupMenuHook old = TPopupMenu::SetPopupHook([&](TCustomPopupMenu*, int X, int Y) {
        at = TPoint(X, Y);
        return item;
    });
    ClickButton(b);
    TPopupMenu::SetPopupHook(old);
    TEditButtonControlVz* c = Control(b);
    EXPECT_EQ(at, c->ClientToScreen(TPoint(0, c->Height())));
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(c->IsPressed());
    EXPECT_EQ(Resp.CallCount(), 0);  // no memo dialog either
}

}  // namespace

namespace {

// A grid stand-in: it sees the editor's keys and messages first and may let it write.
class TTestHolder : public TCustomControl, public IInplaceEditHolderVz {
    SDELKA_CLASS(TTestHolder, TCustomControl)
protected:
    explicit TTestHolder(TComponent* AOwner) : TCustomControl(AOwner) {}
    ~TTestHolder() override = default;

public:
    std::vector<std::string> Seen;
    Word EatKey = 0;
    bool CanModify = false;
    UINT AnswerMessage = 0;

    bool CheckEditorCanModify(TWinControl*) override { return CanModify; }
    TPoint DownPos;
    unsigned DownTime = 0;
    void TakeMouseDownPoint(TPoint& Pos, unsigned& Time) override {
        Pos = DownPos;
        Time = DownTime;
        DownTime = 0;
    }
    void HandleEditorMessage(TWinControl*, TMessage& Message) override {
        if (AnswerMessage && Message.Msg == AnswerMessage) {
            Seen.push_back("message");
            Message.Result = 1;
        }
    }
    void HandleEditorKeyDown(TWinControl*, Word& Key, TShiftState) override {
        Seen.push_back("down " + std::to_string(Key));
        if (Key == EatKey) Key = 0;
    }
    void HandleEditorKeyPress(TWinControl*, Char& Key) override {
        Seen.push_back("press " + QString(Key).toStdString());
    }
    void HandleEditorKeyUp(TWinControl*, Word& Key, TShiftState) override {
        Seen.push_back("up " + std::to_string(Key));
    }
};

TEST(InplaceEdit, TheHolderSeesKeysFirstAndPlacesTheEditor) {
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(0, 0, 300, 200);
    auto* holder = New<TTestHolder>(form);
    holder->SetParent(form);
    holder->SetBounds(0, 0, 300, 200);
    TDBEditVz* ed = New<TDBEditVz>(form);
    ed->SetParent(holder);
    EXPECT_THROW(ed->SetInplaceEditHolder(form), Exception);  // a form is no holder
    EXPECT_FALSE(ed->InplaceMode());
    ed->SetInplaceEditHolder(holder);
    EXPECT_TRUE(ed->InplaceMode());
    ed->SetBorderStyle(bsNone);
    form->Show();
    holder->SetFocus();
    Application->ProcessMessages();

    ed->Move(TRect(20, 30, 120, 48));  // shows over the cell and takes the holder's focus
    EXPECT_TRUE(ed->Visible());
    EXPECT_EQ(ed->BoundsRect(), TRect(20, 30, 120, 48));
    EXPECT_TRUE(ed->TWinControl::Focused());

    ed->SetReadOnly(false);
    SendKeyToWindow(ed->Handle(), 0, Qt::NoModifier, u"ж"_S);
    EXPECT_EQ(ed->Text(), u"ж"_S);
    holder->EatKey = VK_LEFT;
    holder->Seen.clear();
    SendKeyToWindow(ed->Handle(), Qt::Key_Left);
    EXPECT_EQ(holder->Seen, (std::vector<std::string>{"down 37", "up 37"}));
    EXPECT_EQ(qobject_cast<QLineEdit*>(ed->Handle())->cursorPosition(), 1);  // the grid took the key

    holder->AnswerMessage = WM_USER + 7;  // a message the holder answers goes no further
    holder->Seen.clear();
    ed->Perform(WM_USER + 7, 0, 0);
    EXPECT_EQ(holder->Seen, std::vector<std::string>{"message"});

    // A press right after the grid's own press on the cell is a double click: it selects a word.
    ed->SetText(u"два слова"_S);
    const TPoint at = ed->ClientToScreen(TPoint(10, 9));
    holder->DownPos = at;
    holder->DownTime = static_cast<unsigned>(std::fmod(Now() * 86400000.0, 4294967296.0));
    Click(ed, QPointF(10, 9));
    EXPECT_EQ(qobject_cast<QLineEdit*>(ed->Handle())->selectedText().trimmed(), u"два"_S);
    EXPECT_EQ(holder->DownTime, 0u);  // taken
    Click(ed, QPointF(10, 9));  // no grid press before it: an ordinary click
    EXPECT_FALSE(qobject_cast<QLineEdit*>(ed->Handle())->hasSelectedText());

    ed->Move(TRect());  // an empty place hides it and the focus goes back to the grid
    EXPECT_FALSE(ed->Visible());
    EXPECT_TRUE(holder->TWinControl::Focused());
    FreeAndNil(form);
}

TEST(InplaceEdit, TheHolderMayLetAReadOnlyLinkWrite) {
    TForm* form = New<TForm>(nullptr);
    auto* holder = New<TTestHolder>(form);
    holder->SetParent(form);
    TMemTableVz* t = New<TMemTableVz>(form);
    t->FieldDefs()->Add(u"Name"_S, ftString, 10);
    t->CreateDataSet();
    t->AppendRecord({Variant(u"a"_S)});
    TDataSource* src = New<TDataSource>(form);
    src->SetDataSet(t);
    TDBEditVz* ed = New<TDBEditVz>(form);
    ed->SetParent(holder);
    ed->SetDataSource(src);
    ed->SetDataField(u"Name"_S);
    ed->HandleNeeded();
    auto* line = qobject_cast<QLineEdit*>(ed->Handle());
    EXPECT_TRUE(line->isReadOnly());  // browsing: the link is not editing
    holder->CanModify = true;
    ed->SetInplaceEditHolder(holder);
    EXPECT_FALSE(line->isReadOnly());
    FreeAndNil(form);
}

// A masked editor that its grid lets write over a browsed record: Delete, Backspace and Ctrl+X blank
// its characters as typing replaces them, so they too put the record into edit, and what they
// blanked is written when the editor is left.
TEST(InplaceEdit, TheMaskBlankingKeysOverABrowsedRecordAreWritten) {
    struct TBlank {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Mods;
        const char* Text;
    };
    const TBlank blanks[] = {
        {"Delete", Qt::Key_Delete, Qt::NoModifier, ""},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b"},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, "\x18"},
    };
    for (const TBlank& b : blanks) {
        SCOPED_TRACE(b.Name);
        TForm* form = New<TForm>(nullptr);
        form->SetBounds(0, 0, 300, 200);
        auto* holder = New<TTestHolder>(form);
        holder->SetParent(form);
        holder->SetBounds(0, 0, 300, 200);
        holder->CanModify = true;
        TMemTableVz* t = New<TMemTableVz>(form);
        t->FieldDefs()->Add(u"Code"_S, ftString, 10);
        t->CreateDataSet();
        t->AppendRecord({Variant(u"12345"_S)});
        TDataSource* src = New<TDataSource>(form);
        src->SetDataSet(t);
        TDBEditVz* ed = New<TDBEditVz>(form);
        ed->SetParent(holder);
        ed->SetDataSource(src);
        ed->SetDataField(u"Code"_S);
        ed->SetEditMask(u"99999;1;_"_S);
        ed->SetInplaceEditHolder(holder);
        form->Show();
        holder->SetFocus();
        Application->ProcessMessages();
        ed->Move(TRect(20, 30, 160, 50));
        ASSERT_TRUE(ed->TWinControl::Focused());
        ASSERT_EQ(t->State(), dsBrowse);
        ed->SetSelStart(4);
        ed->SetSelLength(b.Key == Qt::Key_Backspace ? 0 : 1);
        if (b.Key == Qt::Key_Backspace) ed->SetSelStart(5);
        SendKeyToWindow(ed->Handle(), b.Key, b.Mods, QString::fromLatin1(b.Text));
        EXPECT_EQ(ed->EditText(), u"1234_"_S);
        EXPECT_EQ(t->State(), dsEdit);
        ed->Move(TRect());  // the grid hides it: the text is written
        if (t->State() == dsEdit) t->Post();
        EXPECT_EQ(t->FieldByName(u"Code"_S)->AsString().trimmed(), u"1234"_S);
        FreeAndNil(form);
    }
}

}  // namespace
namespace {

// The shared memo window, still dropped down for an editor, asked for as the text dialog (by a
// grid's text cell, say): the editor's use ends first, cancelled, with nothing written, and the
// dialog edits its own text.
TEST_F(EditButtons, TheMemoDialogAskedForWhileDroppedDownEndsTheEditorsUseFirst) {
    Ed->EditButton()->SetVisible(true);
    int closes = 0;
    bool accepted = true;
    Ed->OnCloseDropDownForm = [&](TObject*, TEditButtonVz*, bool Accept, TCustomForm*, TDynVarsVz*) {
        ++closes;
        accepted = Accept;
    };
    ClickButton(Ed->EditButton());
    TMemoEditWinVz* memo = TMemoEditWinVz::Shared();
    ASSERT_TRUE(memo->Visible());
    memo->Memo1()->SetText(u"правка"_S);
    String seen;
    Resp.AnswerModal([&](TCustomForm* F) {
        auto* m = static_cast<TMemoEditWinVz*>(F);
        seen = m->Memo1()->Text();
        m->Memo1()->SetText(u"из диалога"_S);
        m->SetModalResult(mrOk);
    });
    String text = u"из сетки"_S;
    EXPECT_TRUE(EditMemoTextProcVz()(text, TRect(), false));
    Application->ProcessMessages();
    EXPECT_EQ(seen, u"из сетки"_S);
    EXPECT_EQ(text, u"из диалога"_S);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(Control(Ed->EditButton())->AlwaysDown());
    EXPECT_EQ(T->FieldByName(u"Name"_S)->AsString(), u"Иванов"_S);
    EXPECT_EQ(T->State(), dsBrowse);
}

}  // namespace

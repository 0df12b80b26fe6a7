// The grid's find dialog: its settings become the text search's parameters, "find next" steps
// through the grid's cells both ways, Enter searches and Esc closes the dialog.
#include "grid/addons/finddialogvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "grid/editors/dbcheckboxvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/dialogs.h"
#include "platform/testing/scriptedresponder.h"
#include "tests/support/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

namespace {

struct FindDialog : ::testing::Test {
    TScriptedResponder Resp;
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
    TDBGridVzFindDlg* Dlg = nullptr;

    void SetUp() override {
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 400, 200);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->CreateDataSet();
        const char16_t* names[] = {u"Иванов", u"Петров", u"Сидоров", u"петрова", u"Козлов"};
        for (int i = 0; i < 5; ++i) T->AppendRecord({Variant(i + 1), String::fromUtf16(names[i])});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 400, 200);
        G->SetParent(Form);
        G->SetDataSource(Src);
        Form->Show();
        Application->ProcessMessages();
        Dlg = TDBGridVzFindDlg::Shared();
    }
    void TearDown() override {
        if (Dlg->Showing()) Dlg->Close();
        FreeAndNil(Form);
        Application->ProcessMessages();
        SetResponder(nullptr);
    }
    int Current() { return T->FieldByName(u"Id"_S)->AsInteger(); }
    void Open(const String& Text) {
        DefaultExecuteFindDialog(G, Text, String(), {}, false);
        Application->ProcessMessages();
    }
};

// Ctrl+F in the grid opens the dialog empty; in the cell editor, with the text selected there. Both
// ask for a modal dialog (opened here without waiting, so that the test goes on).
TEST_F(FindDialog, TheGridsKeyOpensItWithTheEditorsSelectedText) {
    RegisterDBGridVzFindDialogVz();
    const TDBGridVzFindDialogProc registered = ExecuteDBGridVzFindDialogProc;
    int calls = 0;
    bool modal = false;
    ExecuteDBGridVzFindDialogProc = [&](TCustomDBGridVz* Grid, const String& Text, const String& Field, bool Modal) {
        ++calls;
        modal = Modal;
        registered(Grid, Text, Field, false);
    };
    G->SetFocus();
    sdelka::test::SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
    Application->ProcessMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(Dlg->Showing());
    EXPECT_TRUE(Dlg->cbText->Text().isEmpty());
    Dlg->Close();

    G->SetSelectedIndex(1);
    G->SetFocus();
    G->ShowEditor();
    Application->ProcessMessages();
    ASSERT_TRUE(G->InplaceEditor() && G->InplaceEditor()->Visible());
    G->InplaceEditor()->SetSelStart(0);
    G->InplaceEditor()->SetSelLength(3);  // "Ива" of "Иванов"
    sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
    Application->ProcessMessages();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(Dlg->Showing());
    EXPECT_EQ(Dlg->cbText->Text(), u"Ива"_S);
}

TEST_F(FindDialog, SettingsBecomeTheSearchParameters) {
    Open(u"петров"_S);
    Dlg->cbFindIn->SetItemIndex(Dlg->cbFindIn->Items()->Count() - 1);
    const struct {
        int Direction;  // item of the direction box: Up, Down, All
        bool FirstTry;
        bool Ctrl;
        TLocateTextDirectionVz Expected;
    } cases[] = {
        {2, true, false, ltdAllVz},  {2, false, false, ltdDownVz},  // "All" goes down after a hit
        {0, true, false, ltdUpVz},   {1, true, false, ltdDownVz},
        {0, false, true, ltdDownVz}, {1, false, true, ltdUpVz},     // Ctrl turns the direction round
        {2, true, true, ltdUpVz},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Direction) + (c.FirstTry ? " first" : " next") + (c.Ctrl ? " ctrl" : ""));
        Dlg->cbFindDirection->SetItemIndex(c.Direction);
        Dlg->IsFirstTry = c.FirstTry;
        EXPECT_EQ(Dlg->SearchParams(c.Ctrl).Direction, c.Expected);
    }
    TFindDialogSearchVz p = Dlg->SearchParams(false);
    EXPECT_TRUE(p.FieldName.isEmpty());
    EXPECT_EQ(p.Options, (TLocateTextOptionsVz{ltoCaseInsensitiveVz, ltoMatchFormatVz, ltoAllFieldsVz}));
    Dlg->cbFindIn->SetItemIndex(1);  // the "Name" column
    Dlg->cbCharCase->SetChecked(true);
    Dlg->cbUseFormat->SetChecked(false);
    Dlg->cbMatchinType->SetItemIndex(2);
    p = Dlg->SearchParams(false);
    EXPECT_EQ(p.FieldName, u"Name"_S);
    EXPECT_EQ(p.Options, TLocateTextOptionsVz{});
    EXPECT_EQ(p.Matching, ltmFromBegingVz);
    EXPECT_EQ(p.TreeFindRange, lttInAllNodesVz);
    Dlg->cbCharCase->SetChecked(false);
    Dlg->cbUseFormat->SetChecked(true);
    Dlg->cbMatchinType->SetItemIndex(0);
}

TEST_F(FindDialog, FindsForwardAndBackwardAndStartsOverAfterAChange) {
    Open(u"петров"_S);
    Dlg->cbFindIn->SetItemIndex(Dlg->cbFindIn->Items()->Count() - 1);
    Dlg->cbFindDirection->SetItemIndex(2);
    // All: the first search covers the whole grid, the next ones go down and wrap round.
    EXPECT_TRUE(Dlg->FindNext(false));
    EXPECT_EQ(Current(), 2);
    EXPECT_FALSE(Dlg->IsFirstTry);
    EXPECT_TRUE(Dlg->FindNext(false));
    EXPECT_EQ(Current(), 4);
    EXPECT_TRUE(Dlg->FindNext(false));
    EXPECT_EQ(Current(), 2);
    EXPECT_TRUE(Dlg->FindNext(true));  // Ctrl: upwards, past the first record
    EXPECT_EQ(Current(), 4);
    // A new text starts over from the top.
    Dlg->cbText->SetText(u"ов"_S);
    EXPECT_TRUE(Dlg->IsFirstTry);
    EXPECT_TRUE(Dlg->FindNext(false));
    EXPECT_EQ(Current(), 1);
    // Case-sensitive: "Петров" is not "петров"; a failed search leaves the position alone.
    Dlg->cbText->SetText(u"петрова"_S);
    Dlg->cbCharCase->SetChecked(true);
    Dlg->cbMatchinType->SetItemIndex(1);
    EXPECT_TRUE(Dlg->FindNext(false));
    EXPECT_EQ(Current(), 4);
    Dlg->cbText->SetText(u"ПЕТРОВА"_S);
    EXPECT_FALSE(Dlg->FindNext(false));
    EXPECT_EQ(Current(), 4);
    EXPECT_GE(Dlg->cbText->Items()->IndexOf(u"ПЕТРОВА"_S), 0);  // searched texts join the history
    Dlg->cbCharCase->SetChecked(false);
    Dlg->cbMatchinType->SetItemIndex(0);
}

TEST_F(FindDialog, EnterSearchesAndEscapeClosesTheDialog) {
    Open(u"Сидоров"_S);
    EXPECT_TRUE(Dlg->Showing());
    EXPECT_EQ(Dlg->FormStyle(), fsStayOnTop);
    // Not a tree: the tree row is cut off; the grid's selected column is listed and selected.
    EXPECT_FALSE(Dlg->dbcTreeFindRange->Visible());
    EXPECT_EQ(Dlg->ClientHeight(), Dlg->dbcTreeFindRange->Top());
    EXPECT_EQ(Dlg->cbFindIn->Items()->Count(), 3);
    EXPECT_EQ(Dlg->cbFindIn->Items()->Strings(2), u"<Все>"_S);
    EXPECT_EQ(Dlg->cbFindIn->ItemIndex(), G->SelectedIndex());

    const QImage shot = Dlg->Handle()->grab().toImage();
    const QString dir = QDir::temp().filePath(QStringLiteral("sdelka-addons"));
    QDir().mkpath(dir);
    shot.save(dir + QStringLiteral("/finddialog.png"));

    Dlg->cbFindIn->SetItemIndex(1);
    sdelka::test::SendKey(Dlg->cbText->Handle(), Qt::Key_Return);
    Application->ProcessMessages();
    EXPECT_EQ(Current(), 3);
    EXPECT_TRUE(Dlg->Showing());
    sdelka::test::SendKey(Dlg->cbText->Handle(), Qt::Key_Escape);
    Application->ProcessMessages();
    EXPECT_FALSE(Dlg->Showing());
    EXPECT_EQ(Current(), 3);
}

TEST_F(FindDialog, AFreedGridIsLetGoAndTheOpenDialogCloses) {
    Open(u"Петров"_S);
    ASSERT_TRUE(Dlg->Showing());
    ASSERT_EQ(Dlg->Grid(), G);
    FreeAndNil(G);
    Application->ProcessMessages();
    EXPECT_EQ(Dlg->Grid(), nullptr);
    EXPECT_FALSE(Dlg->Showing());
    EXPECT_FALSE(Dlg->FindNext(false)) << "a search with no grid finds nothing";
    EXPECT_EQ(Dlg->SearchParams(false).FieldName, String());
    // opened again for another grid, it searches that one
    G = New<TDBGridVz>(Form);
    G->SetParent(Form);
    G->SetDataSource(Src);
    G->SetSelectedIndex(1);
    Open(u"Сидоров"_S);
    EXPECT_EQ(Dlg->Grid(), G);
    EXPECT_TRUE(Dlg->FindNext(false));
    EXPECT_EQ(Current(), 3);
}

// The grid makes its columns again while the dialog stays open (the data reopened): the column
// box is read afresh, the column chosen by its caption searched, and no old column is touched.
TEST_F(FindDialog, ColumnsMadeAgainWhileOpenAreListedAfresh) {
    G->SetSelectedIndex(1);
    Open(u"Сидоров"_S);
    ASSERT_EQ(Dlg->cbFindIn->ItemIndex(), 1);
    T->Close();
    T->Open();
    Application->ProcessMessages();
    ASSERT_EQ(Dlg->Grid(), G);
    T->First();
    EXPECT_TRUE(Dlg->FindNext(false));
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(Dlg->cbFindIn->Items()->Objects(1), G->Columns()->Items(1));
    EXPECT_EQ(Dlg->SearchParams(false).FieldName, u"Name"_S);
    // a column renamed meanwhile stays the one searched, under its new caption
    G->Columns()->Items(1)->Title()->SetCaption(u"ФИО"_S);
    Dlg->FindNext(false);
    EXPECT_EQ(Dlg->cbFindIn->Items()->Strings(1), u"ФИО"_S);
    EXPECT_EQ(Dlg->cbFindIn->ItemIndex(), 1);
    EXPECT_EQ(Dlg->SearchParams(false).FieldName, u"Name"_S);
    // a column gone altogether leaves "<Все>" chosen
    G->Columns()->RebuildColumns();
    G->Columns()->Items(1)->Free();
    Application->ProcessMessages();
    Dlg->FindNext(false);
    EXPECT_EQ(Dlg->cbFindIn->Items()->Count(), 2);
    EXPECT_EQ(Dlg->cbFindIn->ItemIndex(), 1);
    EXPECT_TRUE(Dlg->SearchParams(false).Options.Contains(ltoAllFieldsVz));
}

// A tree-shaped data set gets the tree row back at the dialog's full height; Enter in the text box
// while its history list is open takes the list's choice and does not search.
TEST_F(FindDialog, TheTreeRowAndEnterInAnOpenHistoryList) {
    Open(u"Петров"_S);
    const int shrunk = Dlg->ClientHeight();
    auto* tree = New<TMemTableVz>(Form);
    tree->FieldDefs()->Add(u"Id"_S, ftInteger);
    tree->FieldDefs()->Add(u"Parent"_S, ftInteger);
    tree->FieldDefs()->Add(u"Name"_S, ftString, 20);
    tree->CreateDataSet();
    tree->AppendRecord({Variant(1), Null(), Variant(u"Цех"_S)});
    tree->AppendRecord({Variant(2), Variant(1), Variant(u"Бригада"_S)});
    tree->TreeList()->SetKeyFieldName(u"Id"_S);
    tree->TreeList()->SetRefParentFieldName(u"Parent"_S);
    tree->TreeList()->SetActive(true);
    auto* src = New<TDataSource>(Form);
    src->SetDataSet(tree);
    auto* g = New<TDBGridVz>(Form);
    g->SetParent(Form);
    g->SetDataSource(src);
    DefaultExecuteFindDialog(g, u"Бригада"_S, String(), {}, false);
    Application->ProcessMessages();
    EXPECT_TRUE(Dlg->dbcTreeFindRange->Visible());
    EXPECT_TRUE(Dlg->Label4->Visible());
    EXPECT_GE(Dlg->ClientHeight(), Dlg->dbcTreeFindRange->Top() + Dlg->dbcTreeFindRange->Height());
    Open(u"Петров"_S);
    EXPECT_FALSE(Dlg->dbcTreeFindRange->Visible());
    EXPECT_EQ(Dlg->ClientHeight(), shrunk);

    Dlg->cbText->Items()->Clear();
    Dlg->cbText->Items()->Add(u"Козлов"_S);
    Dlg->cbText->Items()->Add(u"Сидоров"_S);
    Dlg->cbText->SetFocus();
    Dlg->cbText->DropDown();
    Application->ProcessMessages();
    ASSERT_TRUE(Dlg->cbText->DroppedDown());
    const int before = Current();
    sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_Down);
    sdelka::test::SendKey(QApplication::focusWidget(), Qt::Key_Return);
    Application->ProcessMessages();
    EXPECT_FALSE(Dlg->cbText->DroppedDown());
    EXPECT_EQ(Current(), before) << "Enter chose from the list only";
    EXPECT_TRUE(Dlg->Showing());
}

}  // namespace

// What the user reads in the dialog, accelerators included.
TEST_F(FindDialog, ShowsItsRussianTextsWithTheirAccelerators) {
    Open(u"Иванов"_S);
    const std::pair<String, String> captions[] = {
        {Dlg->Caption(), u"Поиск"_S},
        {Dlg->Label1->Caption(), u"&Образец:"_S},
        {Dlg->Label2->Caption(), u"&Поиск в:"_S},
        {Dlg->cbMatchType->Caption(), u"&Совпадение:"_S},
        {Dlg->Label3->Caption(), u"Прос&мотр:"_S},
        {Dlg->Label4->Caption(), u"Искать в дереве:"_S},
        {Dlg->bFind->Caption(), u"На&йти далее"_S},
        {Dlg->bCancel->Caption(), u"Закрыть"_S},
        {Dlg->cbCharCase->Caption(), u"С учетом ре&гистра"_S},
        {Dlg->cbUseFormat->Caption(), u"С у&четом формата"_S},
    };
    for (const auto& [shown, quoted] : captions) EXPECT_EQ(shown, quoted);
    auto items = [](TDBComboBoxVz* Box) {
        QStringList all;
        for (int i = 0; i < Box->Items()->Count(); ++i) all << Box->Items()->Strings(i);
        return all.join(u'|');
    };
    EXPECT_EQ(items(Dlg->cbMatchinType), u"С любой части поля|Поля целиком|С начала поля"_S);
    EXPECT_EQ(items(Dlg->cbFindDirection), u"Вверх|Вниз|Все"_S);
    EXPECT_EQ(items(Dlg->dbcTreeFindRange), u"Во всех ветвях|В раскрытых ветвях|В текущем уровне|В текущей ветке"_S);
}

// The filter drop-down: the search text narrows the shown values, ticks belong to the values and
// survive the search, the select-all row follows the shown ticks, a drag ticks a range, and the
// grid variant's commands sort, clear and filter the grid's column.
#include "grid/addons/filterdropdownvz.h"
#include "grid/addons/simplefiltervz.h"
#include "grid/axis/lookupdatavz.h"
#include "grid/base/listboxvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/editors/dbeditvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/messages.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"
#include "tests/support/input.h"

#include <gtest/gtest.h>

namespace {


std::string Shown(TFilterDropDownForm* F) {
    std::string s;
    TCustomListboxVz* l = F->FilterList();
    for (int i = 1; i < l->Items()->Count(); ++i)
        s += (s.empty() ? "" : "|") + l->GetDisplayItemText(i).toStdString();
    return s;
}

std::string Ticks(TFilterDropDownForm* F) {
    std::string s;
    for (bool b : F->ListValuesCheckingState()) s += b ? '1' : '0';
    return s;
}

struct FilterDropDown : ::testing::Test {
    TFilterDropDownForm* F = nullptr;
    void SetUp() override {
        F = GetFilterDropDownForm();
        F->BaseList()->Clear();
        for (const char16_t* v : {u"Abba", u"cab", u"xyz", u"", u"ABC", u"Бабочка"}) F->BaseList()->Add(String::fromUtf16(v));
        F->InitDataForBaseList();
        F->InitForm(nullptr, nullptr);
    }
    TCustomListboxVz* L() { return F->FilterList(); }
    void Click(int Row) {
        F->PopupListboxDownIndex = -1;
        L()->ItemObject(Row)->MouseDown(L(), Row, TPoint(), mbLeft, TShiftState());
        L()->ItemObject(Row)->MouseUp(L(), Row, TPoint(), mbLeft, TShiftState());
    }
};

TEST_F(FilterDropDown, SearchNarrowsTheValuesAndTicksSurviveIt) {
    EXPECT_EQ(Shown(F), "Abba|cab|xyz|(Пустые)|ABC|Бабочка");
    EXPECT_EQ(L()->Items()->Strings(0), u"(Выбрать все элементы)"_S);
    F->SearchEdit()->SetText(u"ab"_S);
    EXPECT_EQ(Shown(F), "Abba|cab|ABC");
    EXPECT_TRUE(F->SearchEdit()->EditButtons()->Items(0)->Enabled());
    Click(0);  // select all: only the shown values
    EXPECT_EQ(Ticks(F), "110010");
    EXPECT_EQ(F->SelectAllState(), cbChecked);
    F->SearchEdit()->SetText(u"аб"_S);  // case-insensitive in Cyrillic too
    EXPECT_EQ(Shown(F), "Бабочка");
    EXPECT_EQ(F->SelectAllState(), cbUnchecked);
    F->SearchEdit()->SetText(u"zzz"_S);
    EXPECT_EQ(L()->Items()->Count(), 1);
    EXPECT_EQ(F->SelectAllState(), cbUnchecked);
    F->SearchEditButtonClick();
    EXPECT_FALSE(F->SearchEdit()->EditButtons()->Items(0)->Enabled());
    EXPECT_EQ(Shown(F), "Abba|cab|xyz|(Пустые)|ABC|Бабочка");
    EXPECT_EQ(F->SelectAllState(), cbGrayed);
    Click(0);  // grayed: untick every shown value
    EXPECT_EQ(Ticks(F), "000000");
}

TEST_F(FilterDropDown, ClicksDragsAndSpaceTickValues) {
    Click(2);
    Click(3);
    EXPECT_EQ(Ticks(F), "011000");
    // A press on row 2 released on row 5: rows 2 to 5 take the opposite of row 2's old tick.
    F->PopupListboxDownIndex = -1;
    L()->ItemObject(2)->MouseDown(L(), 2, TPoint(), mbLeft, TShiftState());
    L()->ItemObject(5)->MouseMove(L(), 5, TPoint(), TShiftState{ssLeft});
    EXPECT_EQ(F->PopupListboxDragHoverIndex, 5);
    L()->ItemObject(5)->MouseUp(L(), 5, TPoint(), mbLeft, TShiftState());
    EXPECT_EQ(Ticks(F), "000000");
    EXPECT_EQ(F->PopupListboxDownIndex, -1);
    // A drag that starts on the select-all row counts from row 1 and never ticks the row itself.
    L()->ItemObject(0)->MouseDown(L(), 0, TPoint(), mbLeft, TShiftState());
    L()->ItemObject(3)->MouseMove(L(), 3, TPoint(), TShiftState{ssLeft});
    L()->ItemObject(3)->MouseUp(L(), 3, TPoint(), mbLeft, TShiftState());
    EXPECT_EQ(Ticks(F), "111000");
    EXPECT_EQ(F->SelectAllState(), cbGrayed);
    // Space on the selected row inverts its tick; without a selected row it does nothing; it is
    // consumed either way.
    L()->SetItemIndex(-1);
    Char key = u' ';
    F->FilterListKeyPress(key);
    EXPECT_EQ(key, Char());
    EXPECT_EQ(Ticks(F), "111000");
    L()->SetItemIndex(6);
    key = u' ';
    F->FilterListKeyPress(key);
    EXPECT_EQ(Ticks(F), "111001");
}

TEST_F(FilterDropDown, AKeyWaitingStopsTheFillAndTheListIsFilledAfterIt) {
    F->SearchEdit()->HandleNeeded();
    PostMessage(F->SearchEdit()->Handle(), WM_KEYDOWN, VK_SHIFT, 0);  // a key that changes no text
    F->UpdateFilterList();
    EXPECT_EQ(L()->Items()->Count(), 1);  // stopped before the first value
    Application->ProcessMessages();
    EXPECT_EQ(Shown(F), "Abba|cab|xyz|(Пустые)|ABC|Бабочка");
}

TEST_F(FilterDropDown, EscapeClosesWithCancel) {
    F->SetModalResult(mrNone);
    sdelka::test::SendKey(F->Handle(), Qt::Key_Escape);
    EXPECT_EQ(F->ModalResult(), mrCancel);
}

struct GridFilterDropDown : ::testing::Test {
    TScriptedResponder Resp;
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDBGridVz* G = nullptr;
    TDBGridFilterDropDownForm* F = nullptr;

    void SetUp() override {
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->CreateDataSet();
        const char16_t* names[] = {u"O'Neil", u"Петров", u"Сидоров", u"Петров", u"O'Neil"};
        for (int i = 0; i < 5; ++i) T->AppendRecord({Variant(i + 1), String::fromUtf16(names[i])});
        auto* src = New<TDataSource>(Form);
        src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetParent(Form);
        G->SetBounds(0, 0, 300, 200);
        G->SetDataSource(src);
        Form->Show();
        Application->ProcessMessages();
        F = GetDBGridFilterDropDownForm();
    }
    void TearDown() override {
        F->SetColumn(nullptr);
        FreeAndNil(Form);
        Application->ProcessMessages();
        SetResponder(nullptr);
    }
    TColumnVz* Col(int I) { return G->Columns()->Items(I); }
    std::string Ids() {
        std::string s;
        for (T->First(); !T->Eof(); T->Next()) s += std::to_string(T->FieldByName(u"Id"_S)->AsInteger());
        return s;
    }
    void Open(TColumnVz* C) {
        F->FillForColumn(C);
        F->InitForm(nullptr, nullptr);
    }
};

TEST_F(GridFilterDropDown, TickedValuesFilterTheColumnOnOk) {
    Open(Col(1));
    EXPECT_EQ(Shown(F), "O'Neil|Петров|Сидоров");
    F->ListValuesCheckingState()[0] = true;
    F->ListValuesCheckingState()[2] = true;
    F->ApplyCheckedValues();
    EXPECT_EQ(Ids(), "135");
    // Opened again, the ticks come from the filter.
    Open(Col(1));
    EXPECT_EQ(Ticks(F), "101");
}

TEST_F(GridFilterDropDown, SortCommandsShowOnlyForSortableTitles) {
    Col(1)->Title()->SetTitleButton(true);
    G->SetOptionsVz(G->OptionsVz() - TDBGridVzOptions{dghAutoSortMarking});
    Open(Col(1));
    EXPECT_FALSE(F->SortButton1->Visible());
    EXPECT_EQ(F->ClearFilterButton->Top(), 0);
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoSortMarking});
    Open(Col(1));
    EXPECT_TRUE(F->SortButton1->Visible());
    EXPECT_EQ(F->SortButton1->Caption(), u"(Сортировка по возрастанию)"_S);
    EXPECT_EQ(F->SortButton2->Top(), F->SortButton1->Height());
    EXPECT_EQ(F->ClearFilterButton->Top(), F->LineMenuButton1->Top() + F->LineMenuButton1->Height());
    EXPECT_GT(F->SearchEdit()->Top(), F->LineMenuButton2->Top());
    // Sorting ascending marks the title (and sorts) and leaves the ticked values unapplied.
    F->ListValuesCheckingState()[0] = true;
    F->SetModalResult(mrNone);
    F->MenuButtonClick(F->SortButton1);
    EXPECT_EQ(Col(1)->Title()->SortMarker(), smUpVz);
    EXPECT_EQ(F->ModalResult(), mrCancel);
    // The grid sorts by the marked title at once; no record is filtered out.
    EXPECT_EQ(Ids(), "15243");
}

// The form opened from a grouping box sorts the box's groups and leaves the title's marker alone;
// once it closed, the same column's title form sorts the column again.
TEST_F(GridFilterDropDown, SortCommandsOfAGroupingBoxSortItsGroups) {
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoSortMarking});
    Col(1)->Title()->SetTitleButton(true);
    TGridDataGroupLevelVz* level = G->DataGrouping()->GroupLevels()->Add();
    level->SetColumn(Col(1));
    G->DataGrouping()->SetActive(true);
    G->FilterRow()->SetTitleListGroupLevel(level);
    G->FilterRow()->SetTitleListOpen(Col(1));
    Open(Col(1));
    F->MenuButtonClick(F->SortButton2);
    EXPECT_EQ(level->SortOrder(), soDescVz);
    EXPECT_EQ(Col(1)->Title()->SortMarker(), smNoneVz);
    TGroupDataTreeNodeVz* first = G->DataGrouping()->GroupDataTree()->Root()->Items(0);
    EXPECT_EQ(VarToStr(first->KeyValue()), u"Сидоров"_S);
    G->FilterRow()->SetTitleListOpen(nullptr);

    G->FilterRow()->SetTitleListOpen(Col(1));
    Open(Col(1));
    F->MenuButtonClick(F->SortButton1);
    EXPECT_EQ(Col(1)->Title()->SortMarker(), smUpVz);
    EXPECT_EQ(level->SortOrder(), soDescVz);
    G->FilterRow()->SetTitleListOpen(nullptr);
}

TEST_F(GridFilterDropDown, ClearCommandsClearAndApplyAtOnce) {
    Col(0)->STFilter()->SetExpressionStr(u">1"_S);
    Col(1)->STFilter()->SetExpressionStr(u"Петров"_S);
    G->FilterHost()->STFilterApply();
    EXPECT_EQ(Ids(), "24");
    Open(Col(1));
    EXPECT_EQ(F->ClearColumnFilterButton->Caption(), u"(Очистить фильтр в столбце)"_S);
    F->MenuButtonClick(F->ClearColumnFilterButton);
    EXPECT_EQ(Col(1)->STFilter()->ExpressionStr(), String());
    EXPECT_EQ(Col(0)->STFilter()->ExpressionStr(), u">1"_S);
    EXPECT_EQ(Ids(), "2345");
    Open(Col(1));
    F->MenuButtonClick(F->ClearFilterButton);
    EXPECT_EQ(Ids(), "12345");
    // The custom filter closed with Cancel changes nothing.
    Open(Col(1));
    F->MenuButtonClick(F->CustomFilterButton);
    EXPECT_EQ(Ids(), "12345");
    EXPECT_EQ(Col(1)->STFilter()->ExpressionStr(), String());
}

// The shared form outlives the columns it was opened over: a column freed, or its whole grid, leaves
// the form with no column, and its commands and OK then do nothing.
TEST_F(GridFilterDropDown, AColumnOrGridFreedUnderTheFormLeavesItWithoutAColumn) {
    Col(0)->STFilter()->SetExpressionStr(u">1"_S);
    G->FilterHost()->STFilterApply();
    Open(Col(1));
    ASSERT_EQ(F->Column(), Col(1));
    G->Columns()->Delete(1);
    EXPECT_EQ(F->Column(), nullptr);
    F->ListValuesCheckingState()[0] = true;
    F->ApplyCheckedValues();
    F->MenuButtonClick(F->ClearFilterButton);
    F->RealignControls();
    EXPECT_EQ(Col(0)->STFilter()->ExpressionStr(), u">1"_S);
    EXPECT_EQ(Ids(), "2345");

    Open(Col(0));
    ASSERT_EQ(F->Column(), Col(0));
    FreeAndNil(Form);
    EXPECT_EQ(F->Column(), nullptr);
    F->ApplyCheckedValues();
    F->MenuButtonClick(F->ClearColumnFilterButton);
    F->MenuButtonClick(F->SortButton1);
    F->RealignControls();
    EXPECT_FALSE(F->SortButton1->Visible());
}

// "(Условие...)" closed with OK writes the column's filter; the grid filters at once only when its
// filter applies instantly, and the grid has the focus afterwards either way.
TEST_F(GridFilterDropDown, TheCustomFilterAppliesOnOkOnlyWhenTheFilterIsInstant) {
    auto* other = New<TEdit>(Form);
    other->SetParent(Form);
    other->SetBounds(0, 210, 60, 22);
    for (bool instant : {false, true}) {
        SCOPED_TRACE(instant);
        G->STFilter()->SetInstantApply(instant);
        Col(1)->STFilter()->SetExpressionStr(String());
        G->FilterHost()->STFilterApply();
        other->SetFocus();
        Application->ProcessMessages();
        Resp.AnswerModal([](TCustomForm* D) {
            auto* d = static_cast<TDBGridVzSimpleFilterDialog*>(D);
            d->SelectTag(d->ComboBox1, sftEqualsVz);
            d->DBComboBoxVz1->SetText(u"Петров"_S);
            D->SetModalResult(mrOk);
        });
        Open(Col(1));
        F->SetModalResult(mrNone);
        F->MenuButtonClick(F->CustomFilterButton);
        EXPECT_EQ(F->ModalResult(), mrCancel);
        EXPECT_FALSE(Col(1)->STFilter()->ExpressionStr().isEmpty());
        EXPECT_EQ(Ids(), instant ? "24" : "12345");
        EXPECT_TRUE(G->Focused());
    }
    G->STFilter()->SetInstantApply(false);
}

// The grid may go while the custom filter dialog opened from the form is up: OK then leaves the
// form without a column and touches nothing of the gone grid.
TEST_F(GridFilterDropDown, AGridFreedUnderTheCustomFilterDialogIsLeftAlone) {
    G->STFilter()->SetInstantApply(true);
    Resp.AnswerModal([&](TCustomForm* D) {
        auto* d = static_cast<TDBGridVzSimpleFilterDialog*>(D);
        d->SelectTag(d->ComboBox1, sftEqualsVz);
        d->DBComboBoxVz1->SetText(u"Петров"_S);
        FreeAndNil(G);
        D->SetModalResult(mrOk);
    });
    Open(Col(1));
    F->SetModalResult(mrNone);
    F->MenuButtonClick(F->CustomFilterButton);
    EXPECT_EQ(F->Column(), nullptr);
    EXPECT_EQ(TDBGridVzSimpleFilterDialog::Shared()->Column(), nullptr);
    EXPECT_EQ(Ids(), "12345");
}

// The custom filter applied at once on OK may run an applying handler that frees the grid: the
// form's command ends there, with nothing of the gone grid to focus.
TEST_F(GridFilterDropDown, ACustomFilterWhoseApplyingFreesTheGridEndsThere) {
    G->STFilter()->SetInstantApply(true);
    int applied = 0;
    G->OnApplyFilter = [&](TObject*) {
        ++applied;
        FreeAndNil(G);
    };
    Resp.AnswerModal([](TCustomForm* D) {
        auto* d = static_cast<TDBGridVzSimpleFilterDialog*>(D);
        d->SelectTag(d->ComboBox1, sftEqualsVz);
        d->DBComboBoxVz1->SetText(u"Петров"_S);
        D->SetModalResult(mrOk);
    });
    Open(Col(1));
    F->SetModalResult(mrNone);
    F->MenuButtonClick(F->CustomFilterButton);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(G, nullptr);
    EXPECT_EQ(F->Column(), nullptr);
    EXPECT_EQ(F->ModalResult(), mrCancel);
}

// The ticked values are applied once, also with instant applying on, and an applying handler
// that frees the grid leaves the form with nothing of the gone grid to touch.
TEST_F(GridFilterDropDown, TickedValuesApplyOnceAndSurviveAHandlerFreeingTheGrid) {
    int applied = 0;
    for (const bool instant : {false, true}) {
        SCOPED_TRACE(instant);
        applied = 0;
        G->STFilter()->SetInstantApply(instant);
        G->OnApplyFilter = [&](TObject*) { ++applied; };
        Open(Col(1));
        F->ListValuesCheckingState()[1] = true;
        F->ApplyCheckedValues();
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(Col(1)->STFilter()->ExpressionStr(), u"='Петров'"_S);
        G->ClearFilter();
    }
    for (const bool instant : {false, true}) {
        SCOPED_TRACE(instant);
        applied = 0;
        if (!G) {
            G = New<TDBGridVz>(Form);
            G->SetParent(Form);
            G->SetDataSource(T->DataSources(0));
        }
        G->STFilter()->SetInstantApply(instant);
        G->OnApplyFilter = [&](TObject*) {
            ++applied;
            FreeAndNil(G);
        };
        Open(Col(1));
        F->ListValuesCheckingState()[1] = true;
        F->ApplyCheckedValues();
        EXPECT_EQ(applied, 1);
        EXPECT_EQ(G, nullptr);
        EXPECT_EQ(F->Column(), nullptr);
    }
}

// The grid opens the form from its titles' filter buttons and the custom filter dialog from
// "(Условие...)" of its filter row's list, through the routines the add-ons register.
struct GridTitleFilter : GridFilterDropDown {
    void SetUp() override {
        GridFilterDropDown::SetUp();
        RegisterDBGridFilterFormsVz();
        G->STFilter()->SetVisible(true);
        G->STFilter()->SetLocation(stflInTitleFilterVz);
        Application->ProcessMessages();
    }
    void TearDown() override {
        if (F->Visible()) {
            F->SetModalResult(mrCancel);
            F->Close();
        }
        GridFilterDropDown::TearDown();
    }
    // The middle of column I's filter button in the title.
    QPointF Button(int I) {
        TRect button, cell;
        TColumnVz* c = nullptr;
        const TRect r = G->CellRect(G->DataColToGridCol(I), 0);
        EXPECT_EQ(G->TitleFilterButtonAtPos(G->DataColToGridCol(I), 0, TPoint(r.Right - 3, r.Top + r.Height() / 2),
                                            button, c, cell),
                  8);
        EXPECT_EQ(c, Col(I));
        return QPointF((button.Left + button.Right) / 2.0, (button.Top + button.Bottom) / 2.0);
    }
};

TEST_F(GridTitleFilter, ButtonOpensTheColumnsValuesAndOkFiltersTheTickedOnes) {
    Col(1)->STFilter()->SetExpressionStr(u"='Петров'"_S);
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    EXPECT_EQ(F->Column(), Col(1));
    EXPECT_TRUE(G->FilterRow()->TitleListVisible());
    // Only the values, ticked as the filter selects them: the form has its own commands.
    EXPECT_EQ(Shown(F), "O'Neil|Петров|Сидоров");
    EXPECT_EQ(Ticks(F), "010");
    F->ListValuesCheckingState()[0] = true;
    sdelka::test::Click(F->bOk);
    EXPECT_FALSE(F->Visible());
    EXPECT_FALSE(G->FilterRow()->TitleListVisible());
    EXPECT_EQ(Col(1)->STFilter()->ExpressionStr(), u"in ('O''Neil','Петров')"_S);
    EXPECT_EQ(Ids(), "1245");
    // Cancel leaves the filter as it was.
    Application->ProcessMessages();
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    F->ListValuesCheckingState().assign(F->ListValuesCheckingState().size(), false);
    sdelka::test::Click(F->bCancel);
    EXPECT_EQ(Ids(), "1245");
}

TEST_F(GridTitleFilter, ThePressThatClosedTheListDoesNotReopenIt) {
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    sdelka::test::SendKey(F->Handle(), Qt::Key_Escape);
    ASSERT_FALSE(F->Visible());
    // The same press reaches the grid before the closing notice is handled.
    sdelka::test::Click(G, Button(1));
    EXPECT_FALSE(F->Visible());
    Application->ProcessMessages();
    // Another column's button, or the same one later, opens it.
    sdelka::test::Click(G, Button(1));
    EXPECT_TRUE(F->Visible());
}

// The form keeps, per column, the size the user gave it there; another column opens it at its own.
TEST_F(GridTitleFilter, EachColumnReopensTheFormAtTheSizeItLastHadThere) {
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    const int w = F->Width(), h = F->Height();
    F->SetBounds(F->Left(), F->Top(), w + 60, h + 40);
    sdelka::test::Click(F->bCancel);
    Application->ProcessMessages();
    EXPECT_EQ(F->Width(), w) << "the form gets its own size back";
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    EXPECT_EQ(F->Width(), w + 60);
    EXPECT_EQ(F->Height(), h + 40);
    sdelka::test::Click(F->bCancel);
    Application->ProcessMessages();
    sdelka::test::Click(G, Button(0));
    ASSERT_TRUE(F->Visible());
    EXPECT_EQ(F->Width(), w);
    EXPECT_EQ(F->Height(), h);
}

TEST_F(GridTitleFilter, CtrlTOpensTheCurrentColumnsList) {
    G->SetFocus();
    G->SetSelectedIndex(0);
    sdelka::test::SendKey(G->Handle(), Qt::Key_T, Qt::ControlModifier);
    ASSERT_TRUE(F->Visible());
    EXPECT_EQ(F->Column(), Col(0));
    EXPECT_EQ(Shown(F), "1|2|3|4|5");
}

TEST_F(GridTitleFilter, AGridFreedWithItsListOpenClosesItUnapplied) {
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    F->ListValuesCheckingState()[0] = true;
    FreeAndNil(Form);
    EXPECT_FALSE(F->Visible());
    Application->ProcessMessages();
}

// The grid's records going while a title's list is open (its data set closed; the columns set up
// by hand stay) close the list unapplied: the ticks were of those records, and a condition taken
// while no field is there would filter nothing once they are back.
TEST_F(GridTitleFilter, ARecordsGoneUnderTheOpenListCloseItUnapplied) {
    for (int i = 0; i < G->Columns()->Count(); ++i) Col(i)->SetStored(true);
    G->Columns()->SetState(csCustomized);
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    F->ListValuesCheckingState()[1] = true;
    T->Close();
    EXPECT_FALSE(F->Visible());
    EXPECT_FALSE(G->FilterRow()->TitleListVisible());
    EXPECT_EQ(Col(1)->STFilter()->ExpressionStr(), String());
    T->Open();
    Application->ProcessMessages();
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    EXPECT_EQ(Shown(F), "O'Neil|Петров|Сидоров");
    F->ListValuesCheckingState()[1] = true;
    sdelka::test::Click(F->bOk);
    EXPECT_EQ(Ids(), "24");
}

// A command that fails (the program's sorting, the filter's applying) closes the form all the same,
// unapplied, and its error goes on to the user.
TEST_F(GridTitleFilter, ACommandThatFailsClosesTheFormAndTellsItsError) {
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoSortMarking});
    Col(1)->Title()->SetTitleButton(true);
    Col(0)->STFilter()->SetExpressionStr(u">1"_S);
    G->FilterHost()->STFilterApply();
    G->OnSortMarkingChanged = [](TObject*) { throw Exception(u"сортировка не удалась"_S); };
    G->OnApplyFilter = [](TObject*) { throw Exception(u"фильтр не применён"_S); };
    using TButtonOfForm = TDBGridMenuButtonVz* TDBGridFilterDropDownForm::*;
    for (TButtonOfForm button : {&TDBGridFilterDropDownForm::SortButton1, &TDBGridFilterDropDownForm::ClearColumnFilterButton}) {
        Application->ProcessMessages();
        sdelka::test::Click(G, Button(1));
        ASSERT_TRUE(F->Visible());
        F->ListValuesCheckingState()[1] = true;
        EXPECT_THROW(F->MenuButtonClick(F->*button), Exception);
        EXPECT_FALSE(F->Visible());
        EXPECT_FALSE(G->FilterRow()->TitleListVisible());
        EXPECT_EQ(Col(1)->STFilter()->ExpressionStr(), String()) << "the ticked value is not applied";
    }
    G->OnSortMarkingChanged = nullptr;
    G->OnApplyFilter = nullptr;
}

TEST_F(GridTitleFilter, FilterRowConditionItemRunsTheDialog) {
    G->STFilter()->SetLocation(stflUnderTitleFilterVz);
    G->STFilter()->SetInstantApply(true);
    Application->ProcessMessages();
    G->StartFilterEdit(1);
    ASSERT_TRUE(G->FilterRow()->FilterEdit() && G->FilterRow()->FilterEdit()->Visible());
    TCustomListboxVz* list = G->FilterRow()->FilterEdit()->PopupListbox()->ListGrid();
    auto* dlg = TDBGridVzSimpleFilterDialog::Shared();
    Resp.AnswerModal([&](TCustomForm* D) {
        dlg->SelectTag(dlg->ComboBox1, sftContainsVz);
        dlg->DBComboBoxVz1->SetText(u"ров"_S);
        D->SetModalResult(mrOk);
    });
    STFilterListItemSpecVz(ptFilterSpecItemDialog)->Execute(list, -1, TPoint(-1, -1), TShiftState());
    EXPECT_EQ(Ids(), "234");
    // Without instant applying the condition waits for the user's apply.
    G->STFilter()->SetInstantApply(false);
    Resp.AnswerModal([&](TCustomForm* D) {
        dlg->SelectTag(dlg->ComboBox1, sftEqualsVz);
        dlg->DBComboBoxVz1->SetText(u"O'Neil"_S);
        D->SetModalResult(mrOk);
    });
    STFilterListItemSpecVz(ptFilterSpecItemDialog)->Execute(list, -1, TPoint(-1, -1), TShiftState());
    EXPECT_EQ(Col(1)->STFilter()->ExpressionStr(), u"='O''Neil'"_S);
    EXPECT_EQ(Ids(), "234");
    G->ApplyFilter();
    EXPECT_EQ(Ids(), "15");
}

}  // namespace

namespace {

// A long list is filled in turns, so that a key typed into the search edit through the window
// reaches it before the fill is over: the fill starts again for the new text and ends with it.
TEST_F(FilterDropDown, AKeyThroughTheWindowEndsALongFill) {
    F->BaseList()->Clear();
    for (int i = 0; i < 200000; ++i) F->BaseList()->Add(u"v"_S + String::number(i));
    F->InitDataForBaseList();
    F->Show();
    F->SearchEdit()->SetFocus();
    Application->ProcessMessages();
    F->UpdateFilterList();
    EXPECT_LT(L()->Items()->Count(), 200001);  // the first turn only
    sdelka::test::SendKeyToWindow(F->SearchEdit()->Handle(), 0, Qt::NoModifier, u"7"_S);
    sdelka::test::SendKeyToWindow(F->SearchEdit()->Handle(), 0, Qt::NoModifier, u"7"_S);
    sdelka::test::SendKeyToWindow(F->SearchEdit()->Handle(), 0, Qt::NoModifier, u"7"_S);
    sdelka::test::SendKeyToWindow(F->SearchEdit()->Handle(), 0, Qt::NoModifier, u"7"_S);
    EXPECT_EQ(F->SearchEdit()->Text(), u"7777"_S);
    for (int n = 0; n < 1000 && PostedMessageCount() > 0; ++n) Application->ProcessMessages();
    // v7777, v17777, ..., v77770..v77779, v97777, v177770..: every value holding 7777.
    int expected = 0;
    for (int i = 0; i < 200000; ++i)
        if (String::number(i).contains(u"7777"_S)) ++expected;
    EXPECT_EQ(L()->Items()->Count(), expected + 1);
    EXPECT_EQ(L()->Items()->Strings(1), u"v7777"_S);
    F->Hide();
    F->SearchEdit()->SetText(String());
}

// The select-all row ticked while a long list is still being filled ticks every value the search
// shows, also those the later turns list; the values the search hides keep their ticks.
TEST_F(FilterDropDown, SelectAllDuringALongFillTicksTheValuesListedLater) {
    F->BaseList()->Clear();
    for (int i = 0; i < 200000; ++i) F->BaseList()->Add((i % 2 ? u"odd"_S : u"even"_S) + String::number(i));
    F->InitDataForBaseList();
    F->SearchEdit()->SetText(u"EVEN"_S);  // the fill starts, in turns
    Click(0);
    for (int n = 0; n < 100000 && PostedMessageCount() > 0; ++n) Application->ProcessMessages();
    ASSERT_EQ(L()->Items()->Count(), 100001);
    const std::vector<bool>& ticks = F->ListValuesCheckingState();
    int even = 0, odd = 0;
    for (int i = 0; i < 200000; ++i) (i % 2 ? odd : even) += ticks[size_t(i)] ? 1 : 0;
    EXPECT_EQ(even, 100000);
    EXPECT_EQ(odd, 0);
    EXPECT_EQ(F->SelectAllState(), cbChecked);
    F->SearchEdit()->SetText(String());
}

}  // namespace

namespace {
// A grid style that notes every sort marker it is asked to draw.
class TMarkerNotingStyleVz : public TDBGridVzStyle {
public:
    explicit TMarkerNotingStyleVz(TComponent* AOwner) : TDBGridVzStyle(AOwner) {}
    struct TMarkVz {
        TSortMarkerStyleVz Style;
        TRect Rect;
        TSortMarkerVz Marker;
    };
    std::vector<TMarkVz> Marks;
    void DrawSortMarkerNew(TCanvas* Canvas, TSortMarkerStyleVz Style, TColor C1, TColor C2, TColor C3, const TRect& R,
                           TSortMarkerVz Marker) override {
        Marks.push_back({Style, R, Marker});
        TDBGridVzStyle::DrawSortMarkerNew(Canvas, Style, C1, C2, C3, R, Marker);
    }
};
}  // namespace

// The sort commands show the marker of the column's grid: its style draws it in the titles'
// marker style, centred in the square at the button's left end.
TEST_F(GridFilterDropDown, SortCommandsShowTheGridsOwnMarkers) {
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoSortMarking});
    Col(1)->Title()->SetTitleButton(true);
    auto* style = New<TMarkerNotingStyleVz>(Form);
    G->SetStyle(style);
    G->TitleParams()->SetSortMarkerStyle(smstSolidVz);
    Open(Col(1));
    const TSize sz = style->GetSortMarkerSize(smstSolidVz);
    for (TDBGridMenuButtonVz* b : {F->SortButton1, F->SortButton2}) {
        style->Marks.clear();
        sdelka::test::GrabClient(b);
        ASSERT_EQ(style->Marks.size(), 1u) << b->Caption().toStdString();
        EXPECT_EQ(style->Marks[0].Style, smstSolidVz);
        EXPECT_EQ(style->Marks[0].Marker, b->SortState());
        const int h = b->Height();
        EXPECT_EQ(style->Marks[0].Rect.Left, (h - sz.cx) / 2);
        EXPECT_EQ(style->Marks[0].Rect.Top, (h - sz.cy) / 2);
        EXPECT_EQ(style->Marks[0].Rect.Width(), sz.cx);
    }
    style->Marks.clear();
    sdelka::test::GrabClient(F->ClearFilterButton);
    EXPECT_TRUE(style->Marks.empty());
    G->SetStyle(nullptr);
}

namespace {

// The list driven with the mouse as a user does: on the form the title button opened.
struct GridTitleFilterMouse : GridTitleFilter {
    TCustomListboxVz* L = nullptr;
    void SetUp() override {
        GridTitleFilter::SetUp();
        sdelka::test::Click(G, Button(1));
        ASSERT_TRUE(F->Visible());
        L = F->FilterList();
        Application->ProcessMessages();
    }
    QPointF Row(int R) {
        const TRect r = L->CellRect(0, R);
        return QPointF((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0);
    }
    // Below the last row, in the list's empty space.
    QPointF Below() { return QPointF(Row(0).x(), L->CellRect(0, L->Items()->Count() - 1).Bottom + 8); }
};

// A press ended in the empty space under the rows ends as on the nearest row, the last: a drag
// ticks its range, a press on the last row ticks it; either way no row stays pressed.
TEST_F(GridTitleFilterMouse, AReleaseUnderTheRowsEndsThePress) {
    ASSERT_EQ(Shown(F), "O'Neil|Петров|Сидоров");
    ASSERT_LT(Below().y(), L->ClientHeight());
    struct Case {
        int Pressed;
        int DraggedTo;
        const char* Ticks;
    } cases[] = {{1, 2, "110"}, {3, 3, "111"}, {2, 1, "001"}};
    for (const Case& c : cases) {
        sdelka::test::SendMouse(L, QEvent::MouseButtonPress, Row(c.Pressed));
        sdelka::test::SendHeldMove(L, Row(c.DraggedTo));
        sdelka::test::SendHeldMove(L, Below());
        sdelka::test::SendMouse(L, QEvent::MouseButtonRelease, Below());
        EXPECT_EQ(Ticks(F), c.Ticks) << "pressed on " << c.Pressed;
        EXPECT_EQ(F->PopupListboxDownIndex, -1);
    }
    // A mouse moved afterwards with no button held paints no drag range.
    const QImage before = sdelka::test::GrabClient(L);
    sdelka::test::SendMouse(L, QEvent::MouseMove, Row(3));
    sdelka::test::SendMouse(L, QEvent::MouseMove, Below());
    EXPECT_TRUE(sdelka::test::GrabClient(L) == before);
    EXPECT_EQ(F->PopupListboxDragHoverIndex, 1);
}

// Dark pixels in the rectangle of the picture.
int DarkPixels(const QImage& Image, const QRect& R) {
    int n = 0;
    for (int y = R.top(); y <= R.bottom(); ++y)
        for (int x = R.left(); x <= R.right(); ++x) n += qGray(Image.pixel(x, y)) < 128;
    return n;
}

// Greyed pixels: neither dark nor near white.
int GreyPixels(const QImage& Image, const QRect& R) {
    int n = 0;
    for (int y = R.top(); y <= R.bottom(); ++y)
        for (int x = R.left(); x <= R.right(); ++x) {
            const int g = qGray(Image.pixel(x, y));
            n += g >= 100 && g < 200;
        }
    return n;
}

// The row under the mouse shows its check box hot; the search edit's clear button shows its cross,
// greyed while there is nothing to clear.
TEST_F(GridTitleFilterMouse, TheRowUnderTheMouseIsHotAndTheClearButtonShowsItsCross) {
    const TRect box = L->CellRect(0, 2);
    const QRect boxArea(box.Left, box.Top, CheckBoxSizeVz().cx + 2, box.Height());
    const QImage cold = sdelka::test::GrabClient(L).copy(boxArea);
    sdelka::test::SendMouse(L, QEvent::MouseMove, Row(2));
    EXPECT_FALSE(sdelka::test::GrabClient(L).copy(boxArea) == cold) << "a hot box";
    sdelka::test::SendMouse(L, QEvent::MouseMove, Row(3));
    EXPECT_TRUE(sdelka::test::GrabClient(L).copy(boxArea) == cold);
    TDBEditVz* e = F->SearchEdit();
    const QRect button(e->ClientWidth() - 16, 0, 16, e->ClientHeight());
    const QImage empty = sdelka::test::GrabClient(e);
    e->SetText(u"ров"_S);
    Application->ProcessMessages();
    const QImage typed = sdelka::test::GrabClient(e);
    EXPECT_GE(DarkPixels(typed, button), 8) << "the cross of an enabled button";
    EXPECT_GE(GreyPixels(empty, button), 8) << "the greyed cross of a disabled button";
}


}  // namespace

namespace {

// The columns of the picture's row Y holding a pixel of the colour: the first and the last, or
// (-1, -1).
std::pair<int, int> ColumnsOf(const QImage& Image, int Y, QRgb Color) {
    int first = -1, last = -1;
    for (int x = 0; x < Image.width(); ++x)
        if ((Image.pixel(x, Y) & 0xFFFFFF) == (Color & 0xFFFFFF)) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

// Right to left (the grid hands the form its direction) the list and the search edit read that
// way: each row's check box stands at its right end, the value just left of it, and the search
// text is marked where it stands in the value.
TEST_F(GridFilterDropDown, RightToLeftTheBoxesStandAtTheRowsRightEnds) {
    for (TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        SCOPED_TRACE(int(mode));
        F->SetBiDiMode(mode);
        Open(Col(1));
        F->Show();
        Application->ProcessMessages();
        TCustomListboxVz* l = F->FilterList();
        EXPECT_EQ(l->UseRightToLeftAlignment(), mode == bdRightToLeft);
        EXPECT_EQ(F->SearchEdit()->UseRightToLeftAlignment(), mode == bdRightToLeft);
        F->SearchEdit()->SetText(u"ро"_S);
        Application->ProcessMessages();
        ASSERT_EQ(Shown(F), "Петров|Сидоров");
        const QImage image = sdelka::test::GrabClient(l);
        const TRect row = l->CellRect(0, 1);
        const int box = CheckBoxSizeVz().cx + 2;
        const QRect start(row.Left, row.Top + 1, box, row.Height() - 2);
        const QRect end(row.Right - box, row.Top + 1, box, row.Height() - 2);
        const bool rtl = mode == bdRightToLeft;
        EXPECT_GE(DarkPixels(image, rtl ? end : start), 8) << "the box";
        EXPECT_EQ(DarkPixels(image, rtl ? start : end), 0) << "no box, no text";
        // "ро" of "Петров": after "Пет" from the text's start, or before "в" from its end.
        TCanvas* c = GetScreenCanvasVz();
        c->Font()->Assign(l->Font());
        const auto [first, last] = ColumnsOf(image, (row.Top + row.Bottom) / 2, qRgb(255, 255, 150));
        ASSERT_GE(first, 0) << "a marked match";
        if (rtl) {
            EXPECT_NEAR(last, row.Right - box - 2 - c->TextWidth(u"в"_S), 5);
        } else {
            EXPECT_NEAR(first, row.Left + box + 2 + c->TextWidth(u"Пет"_S), 5);
        }
        F->SearchEdit()->SetText(String());
        F->Hide();
    }
    F->SetBiDiMode(bdLeftToRight);
}

}  // namespace

namespace {

// The command clicked closes the form with the mouse over it; shown again, the form draws none of
// its commands or rows as under the mouse.
TEST_F(GridTitleFilterMouse, ShownAgainNothingIsUnderTheMouse) {
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoSortMarking});
    Col(1)->Title()->SetTitleButton(true);
    sdelka::test::Click(F->bCancel);
    Application->ProcessMessages();
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    ASSERT_TRUE(F->SortButton2->Visible());
    const QImage before = sdelka::test::GrabWindow(F);
    sdelka::test::SendMouseToWindow(L, QEvent::MouseMove, Row(2));
    const QPointF mid(F->SortButton2->Width() / 2.0, F->SortButton2->Height() / 2.0);
    sdelka::test::SendMouseToWindow(F->SortButton2, QEvent::MouseMove, mid);
    ASSERT_TRUE(F->SortButton2->MouseInControl());
    sdelka::test::SendMouseToWindow(F->SortButton2, QEvent::MouseButtonPress, mid);
    sdelka::test::SendMouseToWindow(F->SortButton2, QEvent::MouseButtonRelease, mid);
    ASSERT_FALSE(F->Visible());
    EXPECT_EQ(Col(1)->Title()->SortMarker(), smDownVz);
    Application->ProcessMessages();
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    EXPECT_FALSE(F->SortButton2->MouseInControl());
    EXPECT_TRUE(sdelka::test::GrabWindow(F) == before);
}

}  // namespace

namespace {

// The keyboard, as a user drives the form: a search typed and given up with Escape applies
// nothing; opened again, the keys go to the list (not to the search edit that had them), Down
// moves through the rows, Space ticks one and Enter applies it.
TEST_F(GridTitleFilterMouse, OpenedAgainTheKeysGoToTheList) {
    F->SearchEdit()->SetFocus();
    for (QChar c : String(u"пет"_S)) sdelka::test::SendKeyToWindow(F->SearchEdit()->Handle(), 0, Qt::NoModifier, QString(c));
    EXPECT_EQ(Shown(F), "Петров");
    sdelka::test::SendKeyToWindow(F->SearchEdit()->Handle(), Qt::Key_Escape);
    ASSERT_FALSE(F->Visible());
    EXPECT_EQ(F->ModalResult(), mrCancel);
    EXPECT_EQ(Ids(), "12345");
    Application->ProcessMessages();
    sdelka::test::Click(G, Button(1));
    ASSERT_TRUE(F->Visible());
    EXPECT_EQ(F->SearchEdit()->Text(), String());
    EXPECT_TRUE(L->Focused());
    sdelka::test::SendKeyToWindow(L->Handle(), Qt::Key_Down);
    sdelka::test::SendKeyToWindow(L->Handle(), Qt::Key_Down);
    sdelka::test::SendKeyToWindow(L->Handle(), Qt::Key_Space, Qt::NoModifier, u" "_S);
    EXPECT_EQ(Ticks(F), "100");
    sdelka::test::SendKeyToWindow(L->Handle(), Qt::Key_Return, Qt::NoModifier, u"\r"_S);
    EXPECT_FALSE(F->Visible());
    EXPECT_EQ(Ids(), "15");
}

}  // namespace

namespace {

// A text column's values list Null and '' as one empty value, "(Пустые)": ticked, it keeps the
// records of both, alone or beside other values, and the list opened again ticks it back.
TEST_F(GridFilterDropDown, TheEmptyValueOfATextColumnKeepsNullAndEmptyRecords) {
    T->AppendRecord({Variant(6), Null()});
    T->AppendRecord({Variant(7), u""_S});
    struct Case {
        std::vector<int> Ticked;  // rows of the shown list, 1 the first value
        const char* Ids;
        const char* Ticks;
    };
    for (const Case& c : {Case{{1}, "67", "1000"}, Case{{1, 3}, "2467", "1010"}}) {
        SCOPED_TRACE(c.Ids);
        Open(Col(1));
        ASSERT_EQ(Shown(F), "(Пустые)|O'Neil|Петров|Сидоров");
        for (int row : c.Ticked) F->ListValuesCheckingState()[size_t(F->ListRefCheckingState()[size_t(row)])] = true;
        F->ApplyCheckedValues();
        EXPECT_EQ(Ids(), c.Ids) << Col(1)->STFilter()->ExpressionStr().toStdString();
        Open(Col(1));
        EXPECT_EQ(Ticks(F), c.Ticks);
    }
    // A number column's empty value is Null alone.
    T->AppendRecord({Null(), u"Петров"_S});
    G->ClearFilter();
    Open(Col(0));
    F->ListValuesCheckingState()[0] = true;
    F->ApplyCheckedValues();
    EXPECT_EQ(Col(0)->STFilter()->ExpressionStr(), u"=Null"_S);
    EXPECT_EQ(Ids(), "0");
}

}  // namespace

namespace {

// A lookup column shows one text for several keys (two sections of one name): ticking that text
// keeps the records of every key that shows it, and the ticks read back from the filter.
TEST_F(GridFilterDropDown, ALookupTextSharedByKeysKeepsTheRecordsOfEveryKey) {
    TMemTableVz* sections = New<TMemTableVz>(Form);
    sections->FieldDefs()->Add(u"Code"_S, ftInteger);
    sections->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    sections->CreateDataSet();
    sections->AppendRecord({Variant(1), Variant(u"Сборка"_S)});
    sections->AppendRecord({Variant(2), Variant(u"Сварка"_S)});
    sections->AppendRecord({Variant(3), Variant(u"Сборка"_S)});
    sections->AppendRecord({Variant(4), Variant(u"Покраска"_S)});
    TColumnVz* col = Col(0);  // Id holds 1 to 5
    TDBLookupDataVz* l = col->LookupParams();
    l->SetKeyFieldNames(u"Id"_S);
    l->SetLookupDataSet(sections);
    l->SetLookupKeyFieldNames(u"Code"_S);
    l->SetLookupDisplayFieldName(u"Title"_S);
    ASSERT_TRUE(col->STFilterLookupActive());
    struct Case {
        std::vector<const char16_t*> Ticked;
        const char* Ids;
    };
    for (const Case& c : {Case{{u"Сборка"}, "13"}, Case{{u"Сборка", u"Покраска"}, "134"}}) {
        SCOPED_TRACE(c.Ids);
        Open(col);
        for (int i = 0; i < F->BaseList()->Count(); ++i)
            for (const char16_t* t : c.Ticked)
                if (F->BaseList()->Strings(i) == String::fromUtf16(t)) F->ListValuesCheckingState()[size_t(i)] = true;
        F->ApplyCheckedValues();
        EXPECT_EQ(Ids(), c.Ids) << col->STFilter()->ExpressionStr().toStdString();
        Open(col);
        for (int i = 0; i < F->BaseList()->Count(); ++i) {
            bool ticked = false;
            for (const char16_t* t : c.Ticked) ticked = ticked || F->BaseList()->Strings(i) == String::fromUtf16(t);
            EXPECT_EQ(F->ListValuesCheckingState()[size_t(i)], ticked) << F->BaseList()->Strings(i).toStdString();
        }
        G->ClearFilter();
    }
}

}  // namespace

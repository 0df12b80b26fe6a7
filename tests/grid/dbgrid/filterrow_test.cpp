// The filter row as a user meets it: the editor over a filter cell, typed conditions applied with
// Enter, the keys that move between filter cells, and the drop-down list of commands and values.
#include "grid/base/graphutilsvz.h"
#include "grid/core/uitextsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbgrid/filterrowfeaturevz.h"
#include "grid/dbgrid/filterrowvz.h"
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "support/input.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>

using namespace sdelka::test;

namespace {

class FilterRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 640, 300);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        T->FieldDefs()->Add(u"Qty"_S, ftInteger);
        T->FieldDefs()->Add(u"Shop"_S, ftWideString, 20);
        T->CreateDataSet();
        const struct {
            const char16_t* Name;
            int Qty;
            const char16_t* Shop;
        } rows[] = {{u"Болт", 5, u"Литейный"}, {u"Гайка", 3, u"Сборочный"}, {u"Шайба", 7, u"Литейный"},
                    {u"Болт", 1, u"Сборочный"}, {u"Винт", 9, u"Литейный"}, {u"Шпилька", 2, u"Сборочный"}};
        for (const auto& r : rows)
            T->AppendRecord({Variant(String::fromUtf16(r.Name)), Variant(r.Qty), Variant(String::fromUtf16(r.Shop))});
        T->Append();
        T->FieldByName(u"Name"_S)->SetAsString(u"Гвоздь"_S);  // no quantity
        T->Post();
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 640, 300);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->STFilter()->SetVisible(true);
        Form->Show();
        G->SetFocus();
        ProcessEvents();
    }
    void TearDown() override {
        FreeAndNil(Form);
        ProcessEvents();
    }
    TSTColumnFilterVz* Filter(int Col) { return G->Columns()->Items(Col)->STFilter(); }
    QWidget* Edit() { return G->FilterRow()->FilterEdit()->Handle(); }
    void Type(const String& Text) {
        for (QChar c : Text) SendKey(Edit(), 0, Qt::NoModifier, QString(c));
    }
    void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier) {
        SendKey(Edit(), K, M);
        ProcessEvents();
    }
    TPopupListboxFormVz* OpenList() {
        SendKey(Edit(), Qt::Key_Down, Qt::AltModifier);
        ProcessEvents();
        return G->FilterRow()->FilterEdit()->PopupListbox();
    }
    int IndexOf(const String& Text) { return G->FilterRow()->FilterEdit()->Items()->IndexOf(Text); }
    // Presses on one item and releases on another (the same for a click).
    void Drag(int From, int To) {
        auto* list = G->FilterRow()->FilterEdit()->PopupListbox()->ListGrid();
        const TRect a = G->FilterRow()->FilterEdit()->PopupListbox()->ListGrid()->ItemRect(From);
        const TRect b = G->FilterRow()->FilterEdit()->PopupListbox()->ListGrid()->ItemRect(To);
        const QPointF pa(a.Left + 20, (a.Top + a.Bottom) / 2.0), pb(b.Left + 20, (b.Top + b.Bottom) / 2.0);
        SendMouse(list, QEvent::MouseButtonPress, pa);
        SendMouse(list, QEvent::MouseMove, pb);
        SendMouse(list, QEvent::MouseButtonRelease, pb);
        ProcessEvents();
    }
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
};

TEST_F(FilterRowTest, TheRowSitsUnderTheTitlesOnlyWhenPlacedThere) {
    EXPECT_EQ(G->FilterRowCount(), 1);
    EXPECT_EQ(G->TopDataOffset(), 2);
    EXPECT_TRUE(G->IsFilterRow(1));
    EXPECT_FALSE(G->IsFilterRow(2));
    EXPECT_TRUE(G->CanEditColumnFilter(1));
    G->SetSelectedIndex(1);
    G->SetFilterEditMode(true);
    ASSERT_NE(G->FilterRow()->FilterEdit(), nullptr);
    EXPECT_TRUE(G->FilterRow()->FilterEdit()->Visible());
    EXPECT_EQ(G->FilterRow()->FilterCol(), 1);
    const TRect cell = G->CellRect(G->DataColToGridCol(1), 1);
    EXPECT_EQ(G->FilterRow()->FilterEdit()->Left(), cell.Left + 1);
    EXPECT_EQ(G->FilterRow()->FilterEdit()->Top(), cell.Top);
    G->SetFilterEditMode(false);
    EXPECT_FALSE(G->FilterRow()->FilterEdit()->Visible());

    // In the titles there is no row and no editor.
    TDBGridVz* g2 = New<TDBGridVz>(Form);
    g2->SetParent(Form);
    g2->SetDataSource(Src);
    g2->STFilter()->SetVisible(true);
    g2->STFilter()->SetLocation(stflInTitleFilterVz);
    EXPECT_EQ(g2->FilterRowCount(), 0);
    for (int i = 0; i < g2->Columns()->Count(); ++i) EXPECT_FALSE(g2->CanEditColumnFilter(i));
    g2->StartFilterEdit(0);
    EXPECT_EQ(g2->FilterRow()->FilterEdit(), nullptr);
}

// A filter-row cell may become the grid's current cell only in a column that shows its filter;
// the titles, the indicator and the data rows answer as the grid engine does.
TEST_F(FilterRowTest, OnlyAColumnThatShowsItsFilterOffersItsFilterCell) {
    G->Columns()->Items(1)->STFilter()->SetVisible(false);
    const int filterRow = G->TitleRowCount();
    const struct {
        int Col;  // grid column
        int Row;
        bool Want;
    } cases[] = {
        {G->DataColToGridCol(0), filterRow, true},
        {G->DataColToGridCol(1), filterRow, false},
        {G->DataColToGridCol(2), filterRow, true},
        {G->DataColToGridCol(1), G->TopDataOffset(), true},
        {G->DataColToGridCol(1), 0, true},
        {0, filterRow, true},
    };
    for (const auto& c : cases) EXPECT_EQ(G->CanSelectCell(c.Col, c.Row), c.Want) << c.Col << "," << c.Row;
    const TGridCoord before{G->Col(), G->Row()};
    G->MoveCurrentCell(G->DataColToGridCol(1), filterRow, false, false);
    EXPECT_EQ(G->Col(), before.X);
    EXPECT_EQ(G->Row(), before.Y);
}

TEST_F(FilterRowTest, TypedConditionsFilterOnEnterAndABadOneKeepsTheLast) {
    G->StartFilterEdit(0);
    Type(u"Болт"_S);
    Key(Qt::Key_Return);
    EXPECT_EQ(S(Filter(0)->ExpressionStr()), "Болт");
    EXPECT_EQ(T->RecordCount(), 2);
    G->StartFilterEdit(1);
    Type(u">=3"_S);
    Key(Qt::Key_Return);
    EXPECT_EQ(T->RecordCount(), 1);  // Болт with 5
    // The cell shows the text once the editor leaves it.
    G->StopFilterEdit();
    EXPECT_EQ(S(G->GetColumnFilterText(1)), ">=3");

    // A text that does not parse raises on applying and leaves the last good condition in force.
    G->StartFilterEdit(1);
    G->FilterRow()->FilterEdit()->SetText(u">="_S);
    EXPECT_THROW(G->ApplyFilter(), Exception);
    EXPECT_EQ(S(Filter(1)->ExpressionStr()), ">=3");
    EXPECT_EQ(T->RecordCount(), 1);
}

// The filter row switched off while its editor holds a text that does not parse: the text is
// refused as on any commit, and the row is gone all the same, the grid laid out without it.
TEST_F(FilterRowTest, SwitchedOffOverABadTextTheRowIsGoneAllTheSame) {
    const int fixedWith = G->FixedRowCount();
    G->StartFilterEdit(1);
    G->FilterRow()->FilterEdit()->SetText(u">="_S);
    EXPECT_THROW(G->STFilter()->SetVisible(false), Exception);
    EXPECT_FALSE(G->STFilter()->Visible());
    EXPECT_EQ(G->FixedRowCount(), fixedWith - 1);
    EXPECT_FALSE(G->FilterRow()->FilterEdit()->Visible());
    G->STFilter()->SetVisible(true);
    EXPECT_EQ(G->FixedRowCount(), fixedWith);
}

// The filter row moved into the titles while a filter cell is edited: the text typed is taken and
// the editor goes with the row.
TEST_F(FilterRowTest, MovedIntoTheTitlesTheEditorGoesWithTheRow) {
    G->StartFilterEdit(1);
    G->FilterRow()->FilterEdit()->SetText(u">=3"_S);
    ASSERT_TRUE(G->FilterRow()->FilterEdit()->Visible());
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    ProcessEvents();
    EXPECT_FALSE(G->FilterRow()->FilterEdit()->Visible());
    EXPECT_FALSE(G->IsFilterEditModeActive());
    EXPECT_EQ(S(Filter(1)->ExpressionStr()), ">=3");
}

// The column whose filter cell is edited freed by the program: the editor goes with it, and the
// text typed for it becomes no other column's condition.
TEST_F(FilterRowTest, AFreedColumnTakesItsFilterEditorAlong) {
    G->StartFilterEdit(1);
    G->FilterRow()->FilterEdit()->SetText(u">=3"_S);
    G->Columns()->Items(1)->Free();
    ProcessEvents();
    EXPECT_FALSE(G->FilterRow()->FilterEdit()->Visible());
    G->StopFilterEdit();
    G->ApplyFilter();
    for (int i = 0; i < G->Columns()->Count(); ++i) EXPECT_EQ(S(Filter(i)->ExpressionStr()), "") << i;
    EXPECT_EQ(T->RecordCount(), 7);
}

// Keys picked from a list are the editor's value under the filter's text when its cell is edited;
// a text typed over them is its own value again, and a cell without keys holds its text.
TEST_F(FilterRowTest, TheEditorHoldsTheKeysPickedForACellWithAKeyField) {
    Filter(2)->SetKeyField(u"Id"_S);
    Filter(2)->SetKeyListValues(u"'Литейный','Сборочный'"_S, VarArrayOf({Variant(1), Variant(2)}));
    Filter(1)->SetExpressionStr(u">=3"_S);
    for (int round = 0; round < 2; ++round) {
        G->StartFilterEdit(2);
        TInplaceFilterEditVz* e = G->FilterRow()->FilterEdit();
        EXPECT_EQ(e->Text(), Filter(2)->ExpressionStr());
        ASSERT_TRUE(VarIsArray(e->Value())) << round;
        EXPECT_EQ(VarArrayGet(e->Value(), {1}).AsInteger(), 2);
        G->StartFilterEdit(1);
        EXPECT_FALSE(VarIsArray(e->Value()));
        EXPECT_EQ(S(VarToStr(e->Value())), ">=3");
    }
    G->StartFilterEdit(2);
    Key(Qt::Key_F2);
    Type(u"x"_S);
    EXPECT_FALSE(VarIsArray(G->FilterRow()->FilterEdit()->Value()));
    EXPECT_EQ(VarToStr(G->FilterRow()->FilterEdit()->Value()), G->FilterRow()->FilterEdit()->Text());
}

// Values picked from a keyed list data set show ticked in the cell's list when it is opened.
TEST_F(FilterRowTest, ValuesPickedFromAKeyedListShowTickedInTheOpenList) {
    TMemTableVz* shops = New<TMemTableVz>(Form);
    shops->FieldDefs()->Add(u"Id"_S, ftInteger);
    shops->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    shops->CreateDataSet();
    shops->AppendRecord({Variant(1), Variant(u"Литейный"_S)});
    shops->AppendRecord({Variant(2), Variant(u"Сборочный"_S)});
    shops->AppendRecord({Variant(3), Variant(u"Инструментальный"_S)});
    TDataSource* shopsSrc = New<TDataSource>(Form);
    shopsSrc->SetDataSet(shops);
    Filter(2)->SetListField(u"Title"_S);
    Filter(2)->SetKeyField(u"Id"_S);
    Filter(2)->SetListSource(shopsSrc);
    TOwned<TStringList> picked = NewOwned<TStringList>();
    picked->Add(u"Сборочный"_S);
    picked->Add(u"Инструментальный"_S);
    Filter(2)->SetKeysFromListValues(picked.get());
    G->StartFilterEdit(2);
    ASSERT_TRUE(OpenList()->Visible());
    const std::vector<bool>& checks = Filter(2)->ListValuesCheckingState;
    const int foundry = IndexOf(u"Литейный"_S), assembly = IndexOf(u"Сборочный"_S),
              tools = IndexOf(u"Инструментальный"_S);
    ASSERT_GE(foundry, 0);
    ASSERT_GE(assembly, 0);
    ASSERT_GE(tools, 0);
    ASSERT_EQ(checks.size(), size_t(G->FilterRow()->FilterEdit()->Items()->Count()));
    EXPECT_FALSE(checks[size_t(foundry)]);
    EXPECT_TRUE(checks[size_t(assembly)]);
    EXPECT_TRUE(checks[size_t(tools)]);
    G->FilterRow()->FilterEdit()->CloseUp(false);
    G->StopFilterEdit();
    Filter(2)->SetListSource(nullptr);
}

// Keys picked from a list, or a condition written as an expression, for the column whose filter
// cell is being edited show in its editor, and leaving the cell keeps them: the editor's old text
// does not take their place.
TEST_F(FilterRowTest, ConditionsSetByTheProgramWhileTheirCellIsEditedStayWhenTheCellIsLeft) {
    TMemTableVz* shops = New<TMemTableVz>(Form);
    shops->FieldDefs()->Add(u"Code"_S, ftWideString, 20);
    shops->FieldDefs()->Add(u"Title"_S, ftWideString, 20);
    shops->CreateDataSet();
    shops->AppendRecord({Variant(u"Литейный"_S), Variant(u"Литейный цех"_S)});
    shops->AppendRecord({Variant(u"Сборочный"_S), Variant(u"Сборочный цех"_S)});
    TDataSource* shopsSrc = New<TDataSource>(Form);
    shopsSrc->SetDataSet(shops);
    Filter(2)->SetListField(u"Title"_S);
    Filter(2)->SetKeyField(u"Code"_S);
    Filter(2)->SetListSource(shopsSrc);
    G->StartFilterEdit(2);
    TOwned<TStringList> picked = NewOwned<TStringList>();
    picked->Add(u"Сборочный цех"_S);
    Filter(2)->SetKeysFromListValues(picked.get());
    EXPECT_EQ(G->FilterRow()->FilterEdit()->Text(), Filter(2)->ExpressionStr());
    G->StartFilterEdit(1);
    G->StopFilterEdit();
    EXPECT_EQ(S(Filter(2)->ExpressionStr()), "'Сборочный цех'");
    ASSERT_TRUE(VarIsArray(Filter(2)->KeyValues()));
    G->ApplyFilter();
    EXPECT_EQ(T->RecordCount(), 3);
    Filter(2)->SetListSource(nullptr);
    G->ClearFilter();

    // A condition the program writes as an expression stays the same way.
    G->StartFilterEdit(1);
    TSTFilterExpressionVz e = Filter(1)->Expression();
    e.Operator1 = foGreaterThan;
    e.Operand1 = Variant(4);
    Filter(1)->SetExpression(e);
    EXPECT_EQ(G->FilterRow()->FilterEdit()->Text(), Filter(1)->ExpressionStr());
    G->StartFilterEdit(0);
    G->StopFilterEdit();
    EXPECT_EQ(S(Filter(1)->ExpressionStr()), "> 4");
    G->ApplyFilter();
    EXPECT_EQ(T->RecordCount(), 3);
}

// Each change of the editor's text that reads as a condition is the column's condition at once
// (in force when the filter is applied); while a half-typed text does not read, the last one that
// did stays. Starting to edit a cell does not count as typing its text.
TEST_F(FilterRowTest, TheEditorsTextIsTheConditionAtEachChangeWhileItReads) {
    G->StartFilterEdit(1);
    const struct {
        const char16_t* Typed;
        const char* Condition;
    } steps[] = {{u">", ""}, {u"=", ""}, {u"3", ">=3"}, {u" ", ">=3 "}, {u"and <", ">=3 "}, {u"9", ">=3 and <9"}};
    for (const auto& step : steps) {
        Type(String::fromUtf16(step.Typed));
        EXPECT_EQ(S(Filter(1)->ExpressionStr()), step.Condition) << S(G->FilterRow()->FilterEdit()->Text());
    }
    EXPECT_EQ(Filter(1)->Expression().Operator2, foLessThan);
    EXPECT_EQ(T->RecordCount(), 7) << "nothing applied yet";
    G->StartFilterEdit(0);
    G->StartFilterEdit(1);
    EXPECT_EQ(S(G->FilterRow()->FilterEdit()->Text()), ">=3 and <9");
    EXPECT_EQ(S(Filter(1)->ExpressionStr()), ">=3 and <9");
    Key(Qt::Key_Return);
    EXPECT_EQ(T->RecordCount(), 3);  // 5, 3 and 7
    // Emptied, the cell filters nothing.
    G->FilterRow()->FilterEdit()->SelectAll();
    Key(Qt::Key_Backspace);
    ASSERT_TRUE(G->FilterRow()->FilterEdit()->Text().isEmpty());
    EXPECT_TRUE(Filter(1)->ExpressionStr().isEmpty());
    Key(Qt::Key_Return);
    EXPECT_EQ(T->RecordCount(), 7);
}

// A number cell takes no pattern: a text the filter language does not read ("in(1,2" lacks its
// bracket) is refused with the message any text that is no number gets, and so is a text with a
// NUL in it; the last good condition stays in force, and the cell's text form reads back.
TEST_F(FilterRowTest, ANumberCellRefusesTextsThatAreNoCondition) {
    G->StartFilterEdit(1);
    Type(u">=3"_S);
    Key(Qt::Key_Return);
    const int shown = T->RecordCount();
    ASSERT_LT(shown, 6);
    auto refusal = [&](const String& Text) {
        G->StartFilterEdit(1);
        G->FilterRow()->FilterEdit()->SetText(Text);
        String message;
        try {
            G->ApplyFilter();
        } catch (const Exception& e) {
            message = e.Message();
        }
        EXPECT_EQ(S(Filter(1)->ExpressionStr()), ">=3");
        EXPECT_EQ(T->RecordCount(), shown);
        return message;
    };
    const String abc = refusal(u"abc"_S);
    ASSERT_TRUE(abc.contains(u"abc"_S)) << S(abc);
    const String nul = String(u"5"_S) + QChar(0) + u"6"_S;
    for (const String& text : {u"in(1,2"_S, u"in (1,2"_S, u">Null"_S, nul, String(u"="_S) + nul}) {
        SCOPED_TRACE(S(text));
        String want = abc;
        want.replace(u"abc"_S, Trim(text).startsWith(u'=') ? Trim(text).mid(1) : Trim(text));
        EXPECT_EQ(S(refusal(text)), S(want));
    }
    // Every condition the column holds reads back from its own text.
    Filter(1)->SetExpressionStr(Filter(1)->GetExpressionAsText());
    EXPECT_EQ(Filter(1)->Expression().Operator1, foGreaterOrEqual);
}

// The editor stays with its column when columns before it go or move: what is typed next is that
// column's condition; when its own column goes, editing ends.
// Until it is given colours of its own the row is the window's colour tinged with the grid's fixed
// colour (not the data's colour), and its lines are the grid lines' dark colour; the cells and the
// editor take the row's colour.
TEST_F(FilterRowTest, TheRowsColoursAreItsOwnOrTheWindowsTingedWithTheFixedColour) {
    auto rgb = [](TColor C) {
        const COLORREF c = ColorToRGB(C);
        return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    };
    auto cellColour = [&] {
        G->Invalidate();
        const QImage img = GrabClient(G);
        const TRect cell = G->CellRect(G->DataColToGridCol(0), 1);
        return img.pixel(cell.Left + 4, (cell.Top + cell.Bottom) / 2);
    };
    TSTDBGridVzFilter* s = G->STFilter();
    G->SetColor(clCream);
    G->SetFixedColor(clGray);
    ProcessEvents();
    const TColor tinged = BlendColorsVz(clWindow, clGray, 8);
    ASSERT_NE(rgb(tinged), rgb(clCream));
    EXPECT_EQ(rgb(s->GetColor()), rgb(tinged));
    EXPECT_EQ(rgb(s->GetHorzLineColor()), rgb(G->GridLineParams()->GetDarkColor()));
    EXPECT_EQ(rgb(s->GetVertLineColor()), rgb(G->GridLineParams()->GetDarkColor()));
    EXPECT_EQ(cellColour(), rgb(tinged));

    s->SetColor(clYellow);
    s->SetHorzLineColor(clRed);
    EXPECT_EQ(s->GetColor(), clYellow);
    EXPECT_EQ(s->GetHorzLineColor(), clRed);
    EXPECT_EQ(cellColour(), rgb(clYellow));
    G->SetSelectedIndex(0);
    G->SetFilterEditMode(true);
    ASSERT_NE(G->FilterRow()->FilterEdit(), nullptr);
    EXPECT_EQ(rgb(G->FilterRow()->FilterEdit()->Color()), rgb(clYellow));
}

TEST_F(FilterRowTest, TheEditorKeepsToItsColumnWhenOthersGoOrMove) {
    const struct {
        const char* Name;
        std::function<void()> Change;
    } cases[] = {
        {"a column before it deleted", [&] { G->Columns()->Delete(0); }},
        {"a column before it freed", [&] { G->Columns()->Items(0)->Free(); }},
        {"it moved to the front", [&] { G->Columns()->Items(2)->SetIndex(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G->Columns()->RebuildColumns();
        ASSERT_EQ(G->Columns()->Count(), 3);
        T->SetFiltered(false);
        G->StartFilterEdit(2);
        Type(u"Лит"_S);
        c.Change();
        ProcessEvents();
        TColumnVz* shop = G->GetFieldColumns(u"Shop"_S);
        ASSERT_NE(shop, nullptr);
        EXPECT_EQ(G->FilterRow()->FilterCol(), shop->Index());
        Type(u"ейный"_S);
        Key(Qt::Key_Return);
        EXPECT_EQ(S(shop->STFilter()->ExpressionStr()), "Литейный");
        for (int i = 0; i < G->Columns()->Count(); ++i)
            if (G->Columns()->Items(i) != shop) {
                EXPECT_TRUE(G->Columns()->Items(i)->STFilter()->ExpressionStr().isEmpty()) << i;
            }
        EXPECT_EQ(T->RecordCount(), 3);
        G->StopFilterEdit();
        G->ClearFilter();
    }
    // Its own column deleted: editing ends, and no other column takes the text.
    G->Columns()->RebuildColumns();
    G->StartFilterEdit(1);
    Type(u"5"_S);
    G->Columns()->Delete(1);
    ProcessEvents();
    EXPECT_FALSE(G->FilterRow()->FilterEditMode());
    for (int i = 0; i < G->Columns()->Count(); ++i) EXPECT_TRUE(G->Columns()->Items(i)->STFilter()->ExpressionStr().isEmpty()) << i;
}

TEST_F(FilterRowTest, KeysMoveBetweenFilterCells) {
    G->SetOptions(G->Options() + TDBGridOptions{dgTabs});
    G->StartFilterEdit(2);
    Key(Qt::Key_Tab);
    EXPECT_EQ(G->FilterRow()->FilterCol(), 0);  // past the last cell to the first
    Key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(G->FilterRow()->FilterCol(), 2);
    Key(Qt::Key_Right);  // the caret is at the end of the last cell: nothing
    EXPECT_EQ(G->FilterRow()->FilterCol(), 2);
    Key(Qt::Key_Left);
    EXPECT_EQ(G->FilterRow()->FilterCol(), 1);
    Type(u"12"_S);
    Key(Qt::Key_Left);  // the caret moves inside the text
    EXPECT_EQ(G->FilterRow()->FilterCol(), 1);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(G->FilterRow()->FilterCol(), 0);
    EXPECT_EQ(S(Filter(1)->ExpressionStr()), "12");  // leaving a cell commits its text
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(G->FilterRow()->FilterCol(), 2);
    // A hidden filter is stepped over.
    Filter(1)->SetVisible(false);
    Key(Qt::Key_Left);
    EXPECT_EQ(G->FilterRow()->FilterCol(), 0);
    Key(Qt::Key_Up);
    EXPECT_TRUE(G->FilterRow()->FilterEditMode());
    T->Last();
    Key(Qt::Key_Down);  // to the first record of the column
    EXPECT_FALSE(G->FilterRow()->FilterEditMode());
    EXPECT_EQ(G->SelectedIndex(), 0);
    EXPECT_TRUE(T->Bof());
}

TEST_F(FilterRowTest, TheListHoldsTheCommandsThenTheValues) {
    G->StartFilterEdit(2);
    OpenList();
    const auto* t = GetViZevLanguageConsts();
    TStrings* items = G->FilterRow()->FilterEdit()->Items();
    std::vector<std::string> texts;
    for (int i = 0; i < items->Count(); ++i) texts.push_back(S(items->Strings(i)));
    const std::vector<std::string> want = {S(t->STFilterListItem_ClearFilter()),
                                           "(" + S(t->STFilterListItem_ApplyFilter()) + ")",
                                           S(t->STFilterListItem_CustomFilter()),
                                           S(t->STFilterListItem_All()),
                                           S(t->STFilterListItem_NotEmpties()),
                                           S(t->STFilterListItem_Empties()),
                                           "",
                                           "Литейный",
                                           "Сборочный"};
    EXPECT_EQ(texts, want);
    EXPECT_TRUE(dynamic_cast<TPopupListboxItemVzData*>(items->Objects(7)));
    EXPECT_TRUE(dynamic_cast<TPopupListboxItemVzSpec*>(items->Objects(0)));
    G->FilterRow()->FilterEdit()->CloseUp(false);

    // Applying at every change leaves the apply command out; sort markers bring the sort commands.
    G->STFilter()->SetInstantApply(true);
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoSortMarking});
    G->Columns()->Items(2)->Title()->SetTitleButton(true);
    G->StartFilterEdit(2);
    G->InitFilterEditorForColumn(2);
    OpenList();
    EXPECT_EQ(IndexOf(u"("_S + t->STFilterListItem_ApplyFilter() + u")"_S), -1);
    EXPECT_EQ(IndexOf(u"("_S + t->STFilterListItem_SortingByAscend() + u")"_S), 0);
    EXPECT_TRUE(dynamic_cast<TPopupListboxItemVzLine*>(items->Objects(2)));
    G->FilterRow()->FilterEdit()->CloseUp(false);
}

TEST_F(FilterRowTest, ClicksAddValuesAndEnterTakesOne) {
    G->StartFilterEdit(0);
    TPopupListboxFormVz* list = OpenList();
    const int bolt = IndexOf(u"Болт"_S), nut = IndexOf(u"Гайка"_S), washer = IndexOf(u"Шайба"_S);
    ASSERT_GE(bolt, 0);
    Drag(bolt, bolt);
    Drag(nut, nut);
    Drag(washer, washer);
    EXPECT_TRUE(list->Visible());
    EXPECT_EQ(S(Filter(0)->ExpressionStr()), "in ('Болт','Гайка','Шайба')");
    EXPECT_EQ(S(G->FilterRow()->FilterEdit()->Text()), "in ('Болт','Гайка','Шайба')");
    Drag(nut, nut);  // a second click takes a value out
    EXPECT_EQ(S(Filter(0)->ExpressionStr()), "in ('Болт','Шайба')");
    Key(Qt::Key_Return);
    EXPECT_EQ(T->RecordCount(), 7);  // the list was open: Enter only closed it
    G->FilterRow()->FilterEdit()->CloseUp(false);

    // Enter on a value filters on that value alone and closes the list.
    OpenList();
    list->SetItemIndex(IndexOf(u"Винт"_S));
    Key(Qt::Key_Return);
    EXPECT_FALSE(list->Visible());
    EXPECT_EQ(S(Filter(0)->ExpressionStr()), "='Винт'");
    Key(Qt::Key_Return);
    EXPECT_EQ(T->RecordCount(), 1);
}

// Ctrl+Space in the open list runs the marked item and keeps the list open: a value is added to
// the ones checked, as a click adds it.
TEST_F(FilterRowTest, CtrlSpaceChecksTheMarkedValueAndKeepsTheListOpen) {
    G->StartFilterEdit(0);
    TPopupListboxFormVz* list = OpenList();
    const int bolt = IndexOf(u"Болт"_S), nut = IndexOf(u"Гайка"_S);
    ASSERT_GE(bolt, 0);
    Drag(bolt, bolt);
    list->SetItemIndex(nut);
    Key(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(list->Visible());
    EXPECT_EQ(list->ItemIndex(), nut);
    EXPECT_EQ(S(Filter(0)->ExpressionStr()), "in ('Болт','Гайка')");
    Key(Qt::Key_Space, Qt::ControlModifier);  // again: taken out
    EXPECT_EQ(S(Filter(0)->ExpressionStr()), "='Болт'");
    EXPECT_EQ(S(G->FilterRow()->FilterEdit()->Text()), "='Болт'") << "no space typed into the text";
    G->FilterRow()->FilterEdit()->CloseUp(false);
}

TEST_F(FilterRowTest, ADragSetsEveryValueItCrosses) {
    G->StartFilterEdit(0);
    OpenList();
    const int first = IndexOf(u"Болт"_S);
    Drag(first, first + 3);
    const std::vector<bool>& checks = Filter(0)->ListValuesCheckingState;
    for (int i = first; i <= first + 3; ++i) EXPECT_TRUE(checks[size_t(i)]) << i;
    EXPECT_FALSE(checks[size_t(first + 4)]);
    EXPECT_EQ(S(Filter(0)->ExpressionStr()), "in ('Болт','Винт','Гайка','Гвоздь')");
    Drag(first + 3, first + 2);  // from a checked value: both off
    EXPECT_EQ(S(Filter(0)->ExpressionStr()), "in ('Болт','Винт')");
    G->FilterRow()->FilterEdit()->CloseUp(false);
}

// The edited column freed or hidden while its drop-down list is open: the list closes with the
// editing, and a key or a click after sets no other column's filter.
TEST_F(FilterRowTest, TheEditedColumnGoneWhileItsListIsOpen) {
    const struct {
        const char* Name;
        std::function<void()> Change;
    } cases[] = {
        {"freed", [&] { G->Columns()->Items(2)->Free(); }},
        {"hidden", [&] { G->Columns()->Items(2)->SetVisible(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G->Columns()->RebuildColumns();
        T->SetFiltered(false);
        G->StartFilterEdit(2);
        ASSERT_TRUE(OpenList()->Visible());
        c.Change();
        ProcessEvents();
        EXPECT_FALSE(G->FilterRow()->FilterEdit() && G->FilterRow()->FilterEdit()->ListVisible());
        if (G->FilterRow()->FilterEditMode()) Key(Qt::Key_Return);
        for (int i = 0; i < G->Columns()->Count(); ++i)
            if (G->Columns()->Items(i)->FieldName() != u"Shop"_S) {
                EXPECT_TRUE(G->Columns()->Items(i)->STFilter()->ExpressionStr().isEmpty()) << i;
            }
        EXPECT_EQ(T->RecordCount(), 7);
        G->StopFilterEdit();
        G->ClearFilter();
    }
}

TEST_F(FilterRowTest, CommandsOfTheList) {
    const auto* t = GetViZevLanguageConsts();
    G->StartFilterEdit(1);
    OpenList();
    Drag(IndexOf(t->STFilterListItem_Empties()), IndexOf(t->STFilterListItem_Empties()));
    EXPECT_FALSE(G->FilterRow()->FilterEdit()->ListVisible());
    EXPECT_EQ(S(Filter(1)->ExpressionStr()), "=Null");
    EXPECT_EQ(S(G->FilterRow()->FilterEdit()->Text()), "=Null");
    OpenList();
    Drag(IndexOf(u"("_S + t->STFilterListItem_ApplyFilter() + u")"_S),
         IndexOf(u"("_S + t->STFilterListItem_ApplyFilter() + u")"_S));
    EXPECT_EQ(T->RecordCount(), 1);
    OpenList();
    Drag(IndexOf(t->STFilterListItem_NotEmpties()), IndexOf(t->STFilterListItem_NotEmpties()));
    EXPECT_EQ(S(Filter(1)->ExpressionStr()), "<>Null");

    // Clearing empties every filter without applying; applying then shows every record.
    Filter(0)->SetExpressionStr(u"Болт"_S);
    G->ApplyFilter();
    EXPECT_EQ(T->RecordCount(), 2);
    G->ClearFilter();
    EXPECT_FALSE(G->FilterRow()->FilterEditMode());
    EXPECT_TRUE(Filter(0)->ExpressionStr().isEmpty());
    EXPECT_TRUE(Filter(1)->ExpressionStr().isEmpty());
    EXPECT_EQ(T->RecordCount(), 2);
    G->ApplyFilter();
    EXPECT_EQ(T->RecordCount(), 7);

    // The clear command of the list clears and applies.
    Filter(0)->SetExpressionStr(u"Болт"_S);
    G->ApplyFilter();
    G->StartFilterEdit(0);
    OpenList();
    Drag(IndexOf(t->STFilterListItem_ClearFilter()), IndexOf(t->STFilterListItem_ClearFilter()));
    EXPECT_EQ(T->RecordCount(), 7);
}

TEST_F(FilterRowTest, TheSortCommandMarksTheColumnAndSortsTheTable) {
    const auto* t = GetViZevLanguageConsts();
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoSortMarking});
    G->Columns()->Items(1)->Title()->SetTitleButton(true);
    G->StartFilterEdit(1);
    OpenList();
    const int down = IndexOf(u"("_S + t->STFilterListItem_SortingByDescend() + u")"_S);
    Drag(down, down);
    EXPECT_EQ(G->Columns()->Items(1)->Title()->SortMarker(), smDownVz);
    T->First();
    EXPECT_EQ(T->FieldByName(u"Qty"_S)->AsInteger(), 9);
    G->StartFilterEdit(1);
    G->InitFilterEditorForColumn(1);
    OpenList();
    const int up = IndexOf(u"("_S + t->STFilterListItem_SortingByAscend() + u")"_S);
    Drag(up, up);
    EXPECT_EQ(G->Columns()->Items(1)->Title()->SortMarker(), smUpVz);
    T->First();
    EXPECT_TRUE(T->FieldByName(u"Qty"_S)->IsNull());
    T->Next();
    EXPECT_EQ(T->FieldByName(u"Qty"_S)->AsInteger(), 1);
}

TEST_F(FilterRowTest, TheCentresSortMarkerRules) {
    TDBGridVzCenter* c = DBGridVzCenter();
    IFilterHostGridVz* host = G->FilterHost();
    EXPECT_EQ(c->GetFirstSortMarkerState(host, G->Columns()->Items(0)), smUpVz);    // text
    EXPECT_EQ(c->GetFirstSortMarkerState(host, G->Columns()->Items(1)), smDownVz);  // number
    EXPECT_EQ(c->GetFirstSortMarkerState(host, nullptr), smDownVz);
    EXPECT_EQ(G->Columns()->Items(0)->Title()->GetFirstSortMarkerState(), smUpVz);
    EXPECT_EQ(c->GetSortOrderForSortMarker(host, nullptr, smUpVz), soAscVz);
    EXPECT_EQ(c->GetSortOrderForSortMarker(host, nullptr, smDownVz), soDescVz);
    try {
        c->GetSortOrderForSortMarker(host, nullptr, smNoneVz);
        ADD_FAILURE() << "no marker has no order";
    } catch (const Exception& e) {
        EXPECT_EQ(S(e.Message()), "SortOrder for SortMarker None is not defined.");
    }
}

}  // namespace

namespace {
TEST_F(FilterRowTest, APressOnAFilterCellStartsEditingItAndOnItsButtonOpensTheList) {
    const TRect r = G->CellRect(G->DataColToGridCol(0), 1);
    SendMouseToWindow(G, QEvent::MouseButtonPress, QPointF(r.Left + 10, (r.Top + r.Bottom) / 2.0));
    SendMouseToWindow(G, QEvent::MouseButtonRelease, QPointF(r.Left + 10, (r.Top + r.Bottom) / 2.0));
    ProcessEvents();
    EXPECT_TRUE(G->FilterRow()->FilterEditMode());
    EXPECT_EQ(G->FilterRow()->FilterCol(), 0);
    ASSERT_NE(G->FilterRow()->FilterEdit(), nullptr);
    EXPECT_TRUE(G->FilterRow()->FilterEdit()->Focused());
    const TRect b = G->CellRect(G->DataColToGridCol(2), 1);
    Click(G, QPointF(b.Right - 5, (b.Top + b.Bottom) / 2.0));
    ProcessEvents();
    EXPECT_EQ(G->FilterRow()->FilterCol(), 2);
    EXPECT_TRUE(G->FilterRow()->FilterEdit()->ListVisible());
    // The open list is the grid's active popup, so a deferred relayout leaves it standing.
    EXPECT_EQ(G->GetActivePopupControl(), G->FilterRow()->FilterEdit()->PopupListControl());
    EXPECT_NE(G->GetActivePopupControl(), nullptr);
    G->FilterRow()->FilterEdit()->CloseUp(false);
    EXPECT_EQ(G->GetActivePopupControl(), nullptr);
    const TRect d = G->CellRect(G->DataColToGridCol(1), 3);
    Click(G, QPointF(d.Left + 5, (d.Top + d.Bottom) / 2.0));
    ProcessEvents();
    EXPECT_FALSE(G->FilterRow()->FilterEditMode());
}

// Read right to left a filter cell is mirrored: its button stands at the cell's left end, and a
// press there opens the list; a press at the other end only starts editing.
TEST_F(FilterRowTest, RightToLeftTheFilterCellsButtonIsPressedWhereItShows) {
    G->SetBiDiMode(bdRightToLeft);
    ProcessEvents();
    ASSERT_TRUE(G->UseRightToLeftAlignment());
    const TRect r = G->CellRect(G->DataColToGridCol(2), 1);
    const double y = (r.Top + r.Bottom) / 2.0;
    Click(G, QPointF(r.Right - 5, y));
    ProcessEvents();
    EXPECT_EQ(G->FilterRow()->FilterCol(), 2);
    ASSERT_NE(G->FilterRow()->FilterEdit(), nullptr);
    EXPECT_FALSE(G->FilterRow()->FilterEdit()->ListVisible()) << "the text's end";
    G->SetFilterEditMode(false);
    ProcessEvents();
    Click(G, QPointF(r.Left + 5, y));
    ProcessEvents();
    EXPECT_EQ(G->FilterRow()->FilterCol(), 2);
    EXPECT_TRUE(G->FilterRow()->FilterEdit()->ListVisible()) << "the button";
    G->FilterRow()->FilterEdit()->CloseUp(false);
}

// The editor stays over its filter cell whatever changes the layout while it is open: the column
// sized, the row made taller, grouping switched on (the first column's cell then holds the group
// indent, which the filter cell does not show), row panels switched on; with the filter moved into
// the titles the editing ends.
TEST_F(FilterRowTest, TheEditorFollowsItsCellWhenTheLayoutChanges) {
    G->SetSelectedIndex(0);
    G->SetFilterEditMode(true);
    ProcessEvents();
    TInplaceFilterEditVz* e = G->FilterRow()->FilterEdit();
    ASSERT_TRUE(e->Visible());
    auto over = [&](const char* What, const TRect& Cell) {
        SCOPED_TRACE(What);
        EXPECT_TRUE(e->Visible());
        EXPECT_EQ(e->Left(), Cell.Left + 1);
        EXPECT_EQ(e->Top(), Cell.Top);
        EXPECT_EQ(e->Left() + e->Width(), Cell.Right);
        EXPECT_EQ(e->Height(), Cell.Height());
    };
    auto cell = [&] { return G->CellRect(G->DataColToGridCol(0), 1); };
    G->Columns()->Items(0)->SetWidth(G->Columns()->Items(0)->Width() + 30);
    ProcessEvents();
    over("sized", cell());
    G->STFilter()->SetRowLines(2);
    ProcessEvents();
    over("taller", cell());
    G->STFilter()->SetRowLines(0);
    G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(2));
    G->DataGrouping()->SetActive(true);
    ProcessEvents();
    ASSERT_GT(G->ExtraFirstColumnWidth(), 0);
    over("grouped", cell());
    G->DataGrouping()->SetActive(false);
    G->RowPanel()->SetActive(true);
    ProcessEvents();
    over("in panels", G->RowPanels()->RowPanelFilterCellRect(0));
    G->RowPanel()->SetActive(false);
    ProcessEvents();
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    ProcessEvents();
    EXPECT_FALSE(e->Visible());
    EXPECT_FALSE(G->FilterRow()->FilterEditMode());
}

// The view scrolled sideways while a filter cell is edited: the editor goes with its cell, out of
// sight with it and back again, and never stands over another column's filter cell.
TEST_F(FilterRowTest, TheEditorGoesWithItsCellWhenTheViewScrollsSideways) {
    for (int i = 0; i < 3; ++i) G->Columns()->Items(i)->SetWidth(300);
    ProcessEvents();
    G->SetSelectedIndex(1);
    G->SetFilterEditMode(true);
    ProcessEvents();
    TInplaceFilterEditVz* e = G->FilterRow()->FilterEdit();
    ASSERT_TRUE(e->Visible());
    const int qty = G->DataColToGridCol(1);
    for (const int left : {qty, qty + 1, qty - 1}) {
        SCOPED_TRACE(left);
        G->SetLeftCol(left);
        ProcessEvents();
        const TRect cell = G->CellRect(qty, 1);
        EXPECT_EQ(e->Visible(), !cell.IsEmpty());
        if (!cell.IsEmpty()) {
            EXPECT_EQ(e->Left(), cell.Left + 1);
            EXPECT_EQ(e->Left() + e->Width(), cell.Right);
        }
        EXPECT_EQ(G->FilterRow()->FilterCol(), 1);
    }
}
}  // namespace

#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "platform/gui/menus.h"
#include "platform/gui/shortcuts.h"

namespace {
TEST_F(FilterRowTest, TheCentresMenus) {
    TDBGridVzCenter* c = DBGridVzCenter();
    // The indicator title's menu lists the columns; the last visible one cannot be hidden.
    TPopupMenu* menu = nullptr;
    c->BuildIndicatorTitleMenu(G, menu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->Items()->Count(), 6);
    TMenuItem* columns = menu->Items()->Items(0);
    EXPECT_EQ(S(columns->Caption()), "Видимые столбцы");
    ASSERT_EQ(columns->Count(), 3);
    EXPECT_EQ(S(columns->Items(1)->Caption()), "Qty");
    EXPECT_FALSE(columns->Items(1)->CloseMenuOnClickRequested());
    columns->Items(1)->Click();
    columns->Items(2)->Click();
    EXPECT_FALSE(G->Columns()->Items(1)->Visible());
    EXPECT_FALSE(columns->Items(2)->Checked());
    columns->Items(0)->Click();  // the last one stays
    EXPECT_TRUE(G->Columns()->Items(0)->Visible());
    EXPECT_TRUE(columns->Items(0)->Checked());
    columns->Items(1)->Click();
    EXPECT_TRUE(G->Columns()->Items(1)->Visible());

    // The edit items after it: enabled as the grid's checks and edit actions allow, each running
    // the add-ons' routine on the grid (copying and selecting all need none).
    G->SetEditActions({geaCopyVz, geaDeleteVz, geaSelectAllVz});
    std::vector<std::string> ran;
    DBGridVzCutSelectionRoutine = [&](TCustomDBGridVz* g) { ran.push_back(g == G ? "cut" : "?"); };
    DBGridVzCopySelectionRoutine = [&](TCustomDBGridVz* g) { ran.push_back(g == G ? "copy" : "?"); };
    DBGridVzDeleteSelectionRoutine = [&](TCustomDBGridVz* g) { ran.push_back(g == G ? "delete" : "?"); };
    menu = nullptr;
    c->BuildIndicatorTitleMenu(G, menu);
    ASSERT_EQ(menu->Items()->Count(), 6);
    const struct {
        const char* Caption;
        const char* Key;
        bool Enabled;
    } items[] = {{"Вырезать", "Ctrl+X", false}, {"Копировать", "Ctrl+C", true}, {"Вставить", "Ctrl+V", false},
                 {"Удалить", "Ctrl+D", false},  {"Выбрать все", "Ctrl+A", true}};
    for (int i = 0; i < 5; ++i) {
        TMenuItem* m = menu->Items()->Items(i + 1);
        SCOPED_TRACE(items[i].Caption);
        EXPECT_EQ(S(m->Caption()), items[i].Caption);
        EXPECT_EQ(S(ShortCutToText(m->ShortCut())), items[i].Key);
        EXPECT_EQ(m->Enabled(), items[i].Enabled);
    }
    menu->Items()->Items(2)->Click();
    menu->Items()->Items(5)->Click();
    EXPECT_EQ(G->Selection()->SelectionType(), gstAll);
    // With everything selected, deleting is allowed; cutting still needs its edit action.
    menu = nullptr;
    c->BuildIndicatorTitleMenu(G, menu);
    EXPECT_FALSE(menu->Items()->Items(1)->Enabled());
    EXPECT_TRUE(menu->Items()->Items(4)->Enabled());
    menu->Items()->Items(4)->Click();
    EXPECT_EQ(ran, (std::vector<std::string>{"copy", "delete"}));
    DBGridVzCutSelectionRoutine = nullptr;
    DBGridVzCopySelectionRoutine = nullptr;
    DBGridVzDeleteSelectionRoutine = nullptr;
    G->Selection()->Clear();
    // A grid whose indicator title does not use the global items gets none of them.
    G->IndicatorTitle()->SetUseGlobalMenu(false);
    menu = nullptr;
    c->BuildIndicatorTitleMenu(G, menu);
    EXPECT_EQ(menu->Items()->Count(), 0);
    G->IndicatorTitle()->SetUseGlobalMenu(true);

    // The search panel's options: clicking the checked scope switches to the other.
    auto panel = NewOwned<TDBGridSearchPanelVz>(nullptr);
    panel->SetSearchScope(gssCurrentColumnVz);
    TPopupMenu* options = nullptr;
    c->BuildSearchPanelOptionsPopupMenu(panel.get(), options);
    TMenuItem* root = options->Items();
    ASSERT_EQ(root->Count(), 5);
    std::string captions;
    for (TMenuItem* item : {root->Items(0), root->Items(0)->Items(0), root->Items(0)->Items(1), root->Items(1),
                            root->Items(2), root->Items(3), root->Items(4)})
        captions += S(item->Caption()) + "|";
    EXPECT_EQ(captions, "Область поиска|Текущая колонка|Вся таблица|С учетом регистра|Целые слова|Начинается с|(Закрыть)|");
    EXPECT_TRUE(root->Items(4)->CloseMenuOnClickRequested());
    TMenuItem* scope = root->Items(0);
    ASSERT_EQ(scope->Count(), 2);
    EXPECT_TRUE(scope->Items(0)->Checked());
    scope->Items(0)->Click();
    EXPECT_EQ(panel->SearchScope(), gssEntireGridVz);
    EXPECT_TRUE(scope->Items(1)->Checked());
    EXPECT_FALSE(scope->Items(0)->Checked());
    root->Items(1)->Click();
    EXPECT_TRUE(panel->CaseSensitive());
    root->Items(3)->Click();
    EXPECT_TRUE(panel->CellBeginsWithMode());
    // Without options the menu stays empty (no close item alone).
    panel->SetOptionsPopupMenuItems({});
    options = nullptr;
    c->BuildSearchPanelOptionsPopupMenu(panel.get(), options);
    EXPECT_EQ(options->Items()->Count(), 0);
}
}  // namespace

namespace {
TEST_F(FilterRowTest, UpAtTheFirstRecordEntersTheFilterRow) {
    G->SetSelectedIndex(2);
    T->Last();
    SendKey(G->Handle(), Qt::Key_Up);
    ProcessEvents();
    EXPECT_FALSE(G->FilterRow()->FilterEditMode());  // not at the first record: the cursor moves
    SendKey(G->Handle(), Qt::Key_Up, Qt::ControlModifier);
    ProcessEvents();
    EXPECT_TRUE(G->FilterRow()->FilterEditMode());  // Ctrl enters from anywhere
    EXPECT_EQ(G->FilterRow()->FilterCol(), 2);
    Key(Qt::Key_Down);
    EXPECT_FALSE(G->FilterRow()->FilterEditMode());
    EXPECT_TRUE(T->Bof());
    G->SetFocus();
    SendKey(G->Handle(), Qt::Key_Up);
    ProcessEvents();
    EXPECT_TRUE(G->FilterRow()->FilterEditMode());
    EXPECT_EQ(G->FilterRow()->FilterCol(), 2);
}
}  // namespace

namespace {

// A filter cell's menu offers the list's commands and the operators of the filter row's language:
// an operator takes the place of the one the cell's condition starts with, in the editor, and the
// condition filters once the user presses Enter.
TEST_F(FilterRowTest, AFilterCellsMenuRunsTheCommandsAndStartsConditionsWithAnOperator) {
    const auto* t = GetViZevLanguageConsts();
    const int filterRow = G->TopDataOffset() - 1;
    const TGridCoord qty{G->DataColToGridCol(1), filterRow};
    TCustomPopupMenu* menu = G->GetCellPopupMenu(qty, G->Columns()->Items(1), nullptr);
    ASSERT_NE(menu, nullptr);
    auto item = [&](const String& Caption) -> TMenuItem* {
        for (int i = 0; i < menu->Items()->Count(); ++i)
            if (menu->Items()->Items(i)->Caption() == Caption) return menu->Items()->Items(i);
        ADD_FAILURE() << "no item " << S(Caption);
        return nullptr;
    };
    for (const String& c : {t->STFilterListItem_ClearFilter(), t->STFilterListItem_CustomFilter(),
                            t->STFilterListItem_All(), t->STFilterListItem_NotEmpties(), t->STFilterListItem_Empties()})
        EXPECT_NE(item(c), nullptr);
    EXPECT_EQ(G->GetCellPopupMenu(TGridCoord{qty.X, filterRow + 1}, G->Columns()->Items(1), nullptr) == menu, false)
        << "a data cell has the grid's menus";

    // Commands: as the list runs them.
    item(t->STFilterListItem_NotEmpties())->Click();
    EXPECT_EQ(S(Filter(1)->ExpressionStr()), "<>Null");
    G->ApplyFilter();
    EXPECT_EQ(T->RecordCount(), 6);

    // An operator keeps the operand: "=5" becomes ">5", typed over in the editor.
    Filter(1)->SetExpressionStr(u"=5"_S);
    menu = G->GetCellPopupMenu(qty, G->Columns()->Items(1), nullptr);
    item(t->SimpFilter_is_greate_than() + u" (>)"_S)->Click();
    ASSERT_TRUE(G->FilterRow()->FilterEdit()->Visible());
    EXPECT_EQ(G->FilterRow()->FilterCol(), 1);
    EXPECT_EQ(S(G->FilterRow()->FilterEdit()->Text()), ">5");
    Key(Qt::Key_Return);
    EXPECT_EQ(S(Filter(1)->ExpressionStr()), ">5");
    EXPECT_EQ(T->RecordCount(), 2);

    // From the editor's own text; an empty cell gets the sign alone, ready for the operand.
    menu = G->GetCellPopupMenu(qty, G->Columns()->Items(1), nullptr);
    item(t->SimpFilter_does_not_equal() + u" (<>)"_S)->Click();
    EXPECT_EQ(S(G->FilterRow()->FilterEdit()->Text()), "<>5");
    item(t->SimpFilter_in_list() + u" (in)"_S)->Click();
    EXPECT_EQ(S(G->FilterRow()->FilterEdit()->Text()), "in 5");
    G->FilterRow()->FilterEdit()->SetText(String());
    item(t->SimpFilter_in_list() + u" (in)"_S)->Click();
    Type(u"(3, 5)"_S);
    Key(Qt::Key_Return);
    EXPECT_EQ(T->RecordCount(), 2);
}

}  // namespace

#include "platform/gui/stdctrls.h"

namespace {

// The focus that comes to the grid from elsewhere goes on to the open filter-row editor; the focus
// the editor gives back stays with the grid. A cancelled mode closes the editor's open list.
TEST_F(FilterRowTest, AnOpenFilterEditorTakesTheFocusTheGridGetsAndClosesItsListOnCancelMode) {
    auto* other = New<TEdit>(Form);
    other->SetBounds(0, 270, 100, 20);
    other->SetParent(Form);
    G->SetHeight(260);
    SendKey(G->Handle(), Qt::Key_Up, Qt::ControlModifier);
    ProcessEvents();
    ASSERT_TRUE(G->FilterRow()->FilterEditMode());
    ASSERT_TRUE(G->FilterRow()->FilterEdit()->Focused());

    other->SetFocus();
    ProcessEvents();
    ASSERT_TRUE(other->Focused());
    G->SetFocus();
    ProcessEvents();
    EXPECT_TRUE(G->FilterRow()->FilterEdit()->Focused()) << "from another control the focus goes on to the editor";
    EXPECT_TRUE(G->FilterRow()->FilterEditMode());

    G->SetFocus();  // from the editor: the grid keeps it
    ProcessEvents();
    EXPECT_TRUE(G->Focused());
    EXPECT_FALSE(G->FilterRow()->FilterEdit()->Focused());

    // The list closes on a cancelled mode, unless the editor itself cancelled it.
    G->FilterRow()->FilterEdit()->SetFocus();
    ProcessEvents();
    ASSERT_NE(OpenList(), nullptr);
    ASSERT_TRUE(G->FilterRow()->FilterEdit()->ListVisible());
    G->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(G->FilterRow()->FilterEdit()));
    EXPECT_TRUE(G->FilterRow()->FilterEdit()->ListVisible());
    G->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(other));
    EXPECT_FALSE(G->FilterRow()->FilterEdit()->ListVisible());
    EXPECT_TRUE(G->FilterRow()->FilterEditMode()) << "the editor itself stays open";
}


// The filter-row editor's keyboard is the grid's: the grid asked to take the focus leaves it there
// and opens no cell editor beside it, also when the focus had gone to another control meanwhile
// (the grid's focus goes on to the editor). A field asked for by the program ends the filter
// row's editing instead: the field's cell is current and its editor holds the focus.
TEST_F(FilterRowTest, TheFilterRowsEditorCountsAsTheGridsFocusAndGivesWayToAFieldAskedFor) {
    G->SetOptions(G->Options() + dgAlwaysShowEditor);
    auto* other = New<TEdit>(Form);
    other->SetBounds(0, 270, 100, 20);
    other->SetParent(Form);
    G->SetHeight(260);
    TField* qty = T->FieldByName(u"Qty"_S);
    for (const bool away : {false, true}) {
        SCOPED_TRACE(away ? "the focus in another control" : "the focus in the filter row");
        G->SetFocus();
        ProcessEvents();
        SendKey(G->Handle(), Qt::Key_Up, Qt::ControlModifier);
        ProcessEvents();
        ASSERT_TRUE(G->FilterRow()->FilterEditMode());
        ASSERT_TRUE(G->FilterRow()->FilterEdit()->Focused());
        if (away) {
            other->SetFocus();
            ProcessEvents();
            ASSERT_TRUE(other->Focused());
        }
        EXPECT_TRUE(G->AcquireFocus());
        ProcessEvents();
        EXPECT_TRUE(G->FilterRow()->FilterEdit()->Focused());
        EXPECT_TRUE(G->FilterRow()->FilterEditMode());
        EXPECT_FALSE(G->IsEditorVisible()) << "no cell editor beside the filter row's";

        if (away) {
            other->SetFocus();
            ProcessEvents();
        }
        qty->FocusControl();
        ProcessEvents();
        EXPECT_FALSE(G->FilterRow()->FilterEditMode());
        EXPECT_FALSE(G->FilterRow()->FilterEdit()->Visible());
        EXPECT_EQ(G->SelectedField(), qty);
        EXPECT_TRUE(G->IsEditorVisible());
        EXPECT_TRUE(G->InplaceEditor()->Focused());
    }
}
// A title button pressed while the filter row is edited and the focus is in another control: the
// focus the grid takes goes on to the filter-row editor, and the button is pressed all the same.
TEST_F(FilterRowTest, ATitleButtonPressedFromAnotherControlWhileTheFilterRowIsEditedCounts) {
    auto* other = New<TEdit>(Form);
    other->SetBounds(0, 270, 100, 20);
    other->SetParent(Form);
    G->SetHeight(260);
    G->Columns()->Items(1)->Title()->SetTitleButton(true);
    TColumnVz* clicked = nullptr;
    G->OnTitleBtnClick = [&](TObject*, int, TColumnVz* Column) { clicked = Column; };
    SendKey(G->Handle(), Qt::Key_Up, Qt::ControlModifier);
    ProcessEvents();
    ASSERT_TRUE(G->FilterRow()->FilterEditMode());
    other->SetFocus();
    ProcessEvents();
    ASSERT_TRUE(other->Focused());
    const TRect t = G->CellRect(G->DataColToGridCol(1), 0);
    Click(G, QPointF((t.Left + t.Right) / 2.0, (t.Top + t.Bottom) / 2.0));
    ProcessEvents();
    EXPECT_EQ(clicked, G->Columns()->Items(1));
    EXPECT_TRUE(G->FilterRow()->FilterEditMode());
    EXPECT_TRUE(G->FilterRow()->FilterEdit()->Focused());
}

}  // namespace

namespace {

// A filter cell shows its condition from the left, as its editor holds it: a number column's
// condition does not jump across the cell when the cell is edited.
TEST_F(FilterRowTest, AConditionIsShownFromTheCellsLeftAsItsEditorHoldsIt) {
    G->Columns()->Items(1)->SetWidth(160);
    ASSERT_EQ(G->Columns()->Items(1)->Alignment(), taRightJustify);
    Filter(1)->SetExpressionStr(u">=3"_S);
    G->Invalidate();
    const QImage img = GrabClient(G);
    const TRect cell = G->CellRect(G->DataColToGridCol(1), 1);
    const QRgb back = img.pixel(cell.Left + 1, cell.Top + 1);
    auto ink = [&](int From, int To) {
        int n = 0;
        for (int y = cell.Top + 1; y < cell.Bottom - 1; ++y)
            for (int x = From; x < To; ++x)
                if (img.pixel(x, y) != back) ++n;
        return n;
    };
    // The left third holds the text; the middle, short of the drop-down button, is empty.
    const int third = cell.Width() / 3;
    EXPECT_GT(ink(cell.Left + 1, cell.Left + third), 10);
    EXPECT_EQ(ink(cell.Left + third, cell.Left + 2 * third), 0);
}

}  // namespace

namespace {

// A key of the filter editor whose step runs a handler that frees the grid (a window closed by it):
// the table's scroll to its first record, the post of a record being typed before another filter
// cell is edited. The key ends there.
TEST_F(FilterRowTest, AKeyWhoseHandlerFreesTheGridEndsThere) {
    struct Case {
        const char* Name;
        std::function<void(TDBGridVz*, TMemTableVz*, std::function<void()>)> Hook;
        int Key;
    } cases[] = {
        {"AfterScroll of Down", [](TDBGridVz* g, TMemTableVz* t, auto f) { t->AfterScroll = [f](TDataSet*) { f(); }; }, Qt::Key_Down},
        {"AfterPost of Tab", [](TDBGridVz* g, TMemTableVz* t, auto f) {
             t->AfterPost = [f](TDataSet*) { f(); };
         }, Qt::Key_Tab},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (G) G->Free();
        G = New<TDBGridVz>(Form);
        G->SetName(u"Freed"_S + IntToStr(++n));
        G->SetBounds(0, 0, 640, 300);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->STFilter()->SetVisible(true);
        G->SetOptions(G->Options() + TDBGridOptions{dgTabs});
        ProcessEvents();
        G->SetFocus();
        T->Last();
        G->SetSelectedIndex(0);
        G->StartFilterEdit(1);
        ProcessEvents();
        ASSERT_TRUE(G->FilterRow()->FilterEditMode());
        if (c.Key == Qt::Key_Tab) {
            T->Edit();
            T->FieldByName(u"Qty"_S)->SetAsInteger(4);
        }
        QWidget* edit = Edit();
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        c.Hook(G, T, [&] {
            ++calls;
            std::exchange(G, nullptr)->Free();
        });
        SendKey(edit, c.Key);
        ProcessEvents();
        T->AfterScroll = nullptr;
        T->AfterPost = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
    }
}

}  // namespace

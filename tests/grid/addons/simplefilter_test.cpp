// The custom filter dialog: the operator list follows the column's kind, a column filter opens as
// its conditions, and OK writes the conditions back as the filter's text, quotes and all.
#include "grid/addons/simplefiltervz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/axis/lookupdatavz.h"
#include "grid/core/valueutilsvz.h"
#include "platform/rtl/dateutils.h"
#include "platform/rtl/formatsettings.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/editors/dbcomboboxvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/gui/listctrls.h"
#include "platform/gui/stdctrls.h"
#include "platform/testing/scriptedresponder.h"
#include "support/textprint.h"

#include <gtest/gtest.h>

namespace {

TEST(SimpleFilterText, ConditionsBecomeFilterTexts) {
    const struct {
        int Tag;
        const char16_t* Value;
        bool Quote;
        const char16_t* Expected;
    } cases[] = {
        {sftEqualsVz, u"abc", true, u"='abc'"},
        {sftBeginsWithVz, u"ab", true, u"~'ab%'"},
        {sftNotContainsVz, u"x", true, u"!~'%x%'"},
        {sftEndsWithVz, u"ов", true, u"~'%ов'"},
        {sftNotEndsWithVz, u"ов", false, u"!~%ов"},
        {sftLikeVz, u"a_c", true, u"~'a_c'"},
        {sftInListVz, u"1,2", true, u"in(1,2)"},
        {sftNotInListVz, u"1,2", false, u"!in(1,2)"},
        {sftIsBlankVz, u"anything", true, u"=Null"},
        {sftIsNotBlankVz, u"", true, u"<>Null"},
        {sftGreaterVz, u"5", false, u">5"},
        {sftNoneVz, u"bare", true, u"bare"},  // no operator: the bare value
        {sftEqualsVz, u"", false, u"="},
        // Quotes inside a value are doubled, so that O'Neil filters for O'Neil.
        {sftEqualsVz, u"O'Neil", true, u"='O''Neil'"},
        {sftContainsVz, u"д'Ар", true, u"~'%д''Ар%'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(String::fromUtf16(c.Value).toStdString());
        EXPECT_EQ(SimpleFilterConditionTextVz(c.Tag, String::fromUtf16(c.Value), c.Quote), String::fromUtf16(c.Expected));
    }
}

TEST(SimpleFilterText, LikePatternsOpenAsTheirOperators) {
    const struct {
        TSTFilterOperatorVz Op;
        const char16_t* Operand;
        int Tag;
        const char16_t* Shown;
    } cases[] = {
        {foLike, u"%abc%", sftContainsVz, u"abc"},     {foNotLike, u"%abc%", sftNotContainsVz, u"abc"},
        {foLike, u"%abc", sftEndsWithVz, u"abc"},      {foNotLike, u"abc%", sftNotBeginsWithVz, u"abc"},
        {foLike, u"%%abc", sftLikeVz, u"%%abc"},       {foLike, u"abc%%", sftLikeVz, u"abc%%"},
        {foLike, u"%", sftContainsVz, u""},            {foLike, u"a_c", sftLikeVz, u"a_c"},
        {foEqual, u"x", sftEqualsVz, u"x"},            {foNull, u"", sftIsBlankVz, u""},
        {foNotIn, u"1,2", sftNotInListVz, u"1,2"},     {foValue, u"x", -1, u"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(String::fromUtf16(c.Operand).toStdString());
        String shown = String::fromUtf16(c.Operand);
        EXPECT_EQ(SimpleFilterTagOfOperationVz(c.Op, shown), c.Tag);
        EXPECT_EQ(shown, String::fromUtf16(c.Shown));
    }
}

struct SimpleFilterDialog : ::testing::Test {
    TScriptedResponder Resp;
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDBGridVz* G = nullptr;
    TDBGridVzSimpleFilterDialog* Dlg = nullptr;

    void SetUp() override {
        SetResponder(&Resp);
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 400, 200);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"D"_S, ftDateTime);
        T->CreateDataSet();
        const char16_t* names[] = {u"O'Neil", u"Петров", u"O'Neill", u"Сидоров", u"петрова"};
        for (int i = 0; i < 5; ++i) T->AppendRecord({Variant(i + 1), String::fromUtf16(names[i]), Variant(45000.0 + i)});
        T->First();
        auto* src = New<TDataSource>(Form);
        src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetParent(Form);
        G->SetBounds(0, 0, 400, 200);
        G->SetDataSource(src);
        Form->Show();
        Application->ProcessMessages();
        Dlg = TDBGridVzSimpleFilterDialog::Shared();
    }
    void TearDown() override {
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
    // Opens the dialog for a column; Fill sets the conditions, then the dialog closes with Result.
    bool Run(TColumnVz* Column, std::function<void()> Fill, int Result) {
        Resp.AnswerModal([&](TCustomForm* F) {
            Fill();
            F->SetModalResult(Result);
        });
        return ShowSimpleFilterDialog(Column);
    }
    void Condition(int N, int Tag, const String& Value) {
        Dlg->SelectTag(N == 1 ? Dlg->ComboBox1 : Dlg->ComboBox2, Tag);
        (N == 1 ? Dlg->DBComboBoxVz1 : Dlg->DBComboBoxVz2)->SetText(Value);
    }
};

TEST_F(SimpleFilterDialog, ReadingRightToLeftMirrorsTheControlsAndBack) {
    Dlg->SetColumn(Col(1));
    Dlg->SetBiDiMode(bdLeftToRight);
    Dlg->Init();
    const int w = Dlg->ClientWidth();
    std::vector<TControl*> controls{Dlg->Label1, Dlg->ComboBox1, Dlg->Edit1, Dlg->rbAnd, Dlg->bOk, Dlg->bCancel};
    std::vector<int> lefts;
    for (TControl* c : controls) lefts.push_back(c->Left());
    const TAnchors okAnchors = Dlg->bOk->Anchors();
    Dlg->SetBiDiMode(bdRightToLeft);
    Dlg->Init();
    EXPECT_TRUE(Dlg->ChildrenRightToLeft);
    for (size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->Left(), w - lefts[i] - controls[i]->Width()) << i;
    // OK stands left of Cancel now, and the value box still over its edit.
    EXPECT_GT(Dlg->bOk->Left(), Dlg->bCancel->Left());
    EXPECT_EQ(Dlg->DBComboBoxVz1->Left(), Dlg->Edit1->Left());
    EXPECT_EQ(Dlg->bOk->Anchors().Contains(akLeft), okAnchors.Contains(akRight));
    // A second showing in the same direction leaves them; back to left to right restores them.
    Dlg->Init();
    EXPECT_EQ(Dlg->bOk->Left(), w - lefts[4] - Dlg->bOk->Width());
    Dlg->SetBiDiMode(bdLeftToRight);
    Dlg->Init();
    EXPECT_FALSE(Dlg->ChildrenRightToLeft);
    for (size_t i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->Left(), lefts[i]) << i;
    EXPECT_EQ(Dlg->bOk->Anchors(), okAnchors);
}

TEST_F(SimpleFilterDialog, TheDialogReadsInTheGridsDirection) {
    bool RightToLeft = false, Mirrored = false;
    auto Look = [&] {
        RightToLeft = Dlg->UseRightToLeftAlignment();
        Mirrored = Dlg->ChildrenRightToLeft;
    };
    G->SetBiDiMode(bdRightToLeft);
    Run(Col(1), Look, mrCancel);
    EXPECT_TRUE(RightToLeft);
    EXPECT_TRUE(Mirrored);
    G->SetBiDiMode(bdLeftToRight);
    Run(Col(1), Look, mrCancel);
    EXPECT_FALSE(RightToLeft);
    EXPECT_FALSE(Mirrored);
}

TEST_F(SimpleFilterDialog, OperatorListFollowsTheColumnKind) {
    Dlg->SetColumn(Col(2));  // a date column: no text-matching operators
    Dlg->Init();
    EXPECT_EQ(Dlg->ComboBox1->Items()->Count(), 11);
    EXPECT_EQ(Dlg->ComboBox1->DropDownCount(), 11);
    EXPECT_EQ(Dlg->ComboBox2->Items()->Strings(10), u"не пустые"_S);
    Dlg->SetColumn(Col(1));
    Dlg->Init();
    EXPECT_EQ(Dlg->ComboBox1->Items()->Count(), 19);
    EXPECT_EQ(Dlg->ComboBox1->Items()->Strings(0), String());
    EXPECT_EQ(Dlg->ComboBox1->Items()->Strings(13), u"подобно"_S);
    // The value box offers the column's values (the grid is over an in-memory table).
    EXPECT_GE(Dlg->DBComboBoxVz1->Items()->IndexOf(u"Сидоров"_S), 0);
    EXPECT_TRUE(Dlg->DBComboBoxVz1->Text().isEmpty());
    EXPECT_TRUE(Dlg->DBComboBoxVz1->Visible());
    EXPECT_EQ(Dlg->DBComboBoxVz1->Left(), Dlg->Edit1->Left());
    EXPECT_EQ(Dlg->DBComboBoxVz2->Top(), Dlg->Edit2->Top());
}

TEST_F(SimpleFilterDialog, OpensWithTheColumnsFilter) {
    Col(1)->STFilter()->SetExpressionStr(u"~%ров% OR =Null"_S);
    Dlg->SetColumn(Col(1));
    Dlg->Init();
    EXPECT_EQ(Dlg->SelectedTag(Dlg->ComboBox1), sftContainsVz);
    EXPECT_EQ(Dlg->DBComboBoxVz1->Text(), u"ров"_S);
    EXPECT_TRUE(Dlg->rbOr->Checked());
    EXPECT_EQ(Dlg->SelectedTag(Dlg->ComboBox2), sftIsBlankVz);
}

TEST_F(SimpleFilterDialog, OkWritesTheConditionsAndCancelChangesNothing) {
    TSTColumnFilterVz* f = Col(1)->STFilter();
    f->SetExpressionStr(u"=x"_S);  // the filter now holds a text condition: values are quoted
    // Cancel leaves the filter as it was.
    EXPECT_FALSE(Run(Col(1), [&] { Condition(1, sftEqualsVz, u"zzz"_S); }, mrCancel));
    EXPECT_EQ(f->ExpressionStr(), u"=x"_S);
    // The second condition empty: the first alone, whatever the radio buttons say.
    EXPECT_TRUE(Run(Col(1), [&] {
        Condition(1, sftBeginsWithVz, u"O'Neil"_S);
        Condition(2, sftNoneVz, String());
        Dlg->rbOr->SetChecked(true);
    }, mrOk));
    EXPECT_EQ(f->ExpressionStr(), u"~'O''Neil%'"_S);
    G->FilterHost()->STFilterApply();
    EXPECT_EQ(Ids(), "13");
    EXPECT_TRUE(Run(Col(1), [&] {
        Condition(1, sftEqualsVz, u"O'Neil"_S);
        Condition(2, sftEndsWithVz, u"ов"_S);
        Dlg->rbOr->SetChecked(true);
    }, mrOk));
    EXPECT_EQ(f->ExpressionStr(), u"='O''Neil' OR ~'%ов'"_S);
    G->FilterHost()->STFilterApply();
    EXPECT_EQ(Ids(), "124");
    // "пустые" drops the typed value.
    EXPECT_TRUE(Run(Col(1), [&] {
        Condition(1, sftIsNotBlankVz, u"ignored"_S);
        Condition(2, sftNoneVz, String());
    }, mrOk));
    EXPECT_EQ(f->ExpressionStr(), u"<>Null"_S);
}

// The first filter of a text column is quoted as every later one: a typed value that reads like
// the filter's own syntax is still the text typed, neither a blank test, a second condition nor
// an error.
TEST_F(SimpleFilterDialog, AValueTypedForANeverFilteredTextColumnIsTheTextTyped) {
    const struct {
        int Tag;
        const char16_t* Value;
        TSTFilterOperatorVz Op;
        const char16_t* Operand;
    } cases[] = {
        {sftEqualsVz, u"Null", foEqual, u"Null"},
        {sftEqualsVz, u"O'Neil OR Петров", foEqual, u"O'Neil OR Петров"},
        {sftNotEqualVz, u"x AND <>Null", foNotEqual, u"x AND <>Null"},
        {sftEqualsVz, u"'Петров", foEqual, u"'Петров"},
        {sftLessVz, u"(Петров)", foLessThan, u"(Петров)"},
        {sftContainsVz, u"eil OR ров", foLike, u"%eil OR ров%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(String::fromUtf16(c.Value).toStdString());
        // a grid of its own: its columns' filters were never written
        auto* g = New<TDBGridVz>(Form);
        g->SetParent(Form);
        g->SetDataSource(G->DataSource());
        TColumnVz* name = g->Columns()->Items(1);
        ASSERT_EQ(name->STFilter()->Expression().ExpressionType, botNon);
        ASSERT_TRUE(Run(name, [&] { Condition(1, c.Tag, String::fromUtf16(c.Value)); }, mrOk));
        const TSTFilterExpressionVz& e = name->STFilter()->Expression();
        EXPECT_EQ(e.Operator1, c.Op) << name->STFilter()->ExpressionStr().toStdString();
        EXPECT_EQ(VarToStr(e.Operand1), String::fromUtf16(c.Operand));
        EXPECT_EQ(e.Operator2, foNon);
        g->FilterHost()->STFilterApply();
        EXPECT_EQ(Ids(), c.Op == foNotEqual ? "12345" : "");
        g->Free();
        G->FilterHost()->STFilterApply();
    }
}

TEST_F(SimpleFilterDialog, ARejectedTextKeepsTheDialogOpen) {
    TSTColumnFilterVz* f = Col(0)->STFilter();
    f->SetExpressionStr(u">2"_S);
    Dlg->SetColumn(Col(0));
    Dlg->Init();
    Condition(1, sftGreaterVz, u"abc"_S);
    Dlg->SetModalResult(mrOk);
    EXPECT_FALSE(Dlg->CloseQuery());
    EXPECT_EQ(f->ExpressionStr(), u">2"_S);  // the previous filter stays in force
    EXPECT_EQ(Dlg->DBComboBoxVz1->Text(), u"abc"_S);  // and the conditions stay for correcting
    EXPECT_GE(Resp.MessageCount(), 1);
}

// A list filter opened in the dialog and confirmed unchanged keeps its values: each value that
// needs quotes (a comma in it, a blank at an end, a leading quote) gets its own.
TEST_F(SimpleFilterDialog, AListFilterComesBackFromTheDialogAsItWas) {
    TSTColumnFilterVz* f = Col(1)->STFilter();
    auto Values = [](const TSTFilterExpressionVz& E) {
        QStringList L;
        for (const Variant& V : FilterArrayElementsVz(E.Operand1)) L << VarToStr(V);
        return L;
    };
    for (const char16_t* Text : {u"in ('O''Neil, Петров','Сидоров')", u"in (' x','''q',y)", u"!in ('a,b',c)"}) {
        SCOPED_TRACE(String::fromUtf16(Text).toStdString());
        f->SetExpressionStr(String::fromUtf16(Text));
        const TSTFilterExpressionVz Before = f->Expression();
        EXPECT_TRUE(Run(Col(1), [] {}, mrOk));
        EXPECT_EQ(f->Expression().Operator1, Before.Operator1) << f->ExpressionStr().toStdString();
        EXPECT_EQ(Values(f->Expression()), Values(Before)) << f->ExpressionStr().toStdString();
    }
}

// A lookup column lists the texts it shows, once (the grid's value list already gives the display
// texts of the keys), and a text chosen there filters by its key, also when the list's key field
// is named otherwise than the grid's.
TEST_F(SimpleFilterDialog, ALookupColumnOffersTheTextsItShowsAndFiltersByTheirKeys) {
    const char16_t* titles[] = {u"Резка", u"Сварка", u"Покраска", u"Сборка", u"Упаковка"};
    for (const String& listKey : {u"Id"_S, u"Code"_S}) {
        SCOPED_TRACE(listKey.toStdString());
        auto* kinds = New<TMemTableVz>(Form);
        kinds->FieldDefs()->Add(listKey, ftInteger);
        kinds->FieldDefs()->Add(u"Title"_S, ftString, 20);
        kinds->CreateDataSet();
        for (int i = 0; i < 5; ++i) kinds->AppendRecord({Variant(i + 1), String::fromUtf16(titles[i])});
        TDBLookupDataVz* lookup = Col(0)->LookupParams();
        lookup->SetLookupDataSet(nullptr);
        lookup->SetKeyFieldNames(u"Id"_S);
        lookup->SetLookupKeyFieldNames(listKey);
        lookup->SetLookupDisplayFieldName(u"Title"_S);
        lookup->SetLookupDataSet(kinds);
        ASSERT_TRUE(Col(0)->STFilterLookupActive());
        EXPECT_TRUE(Run(Col(0), [&] {
            TStrings* items = Dlg->DBComboBoxVz1->Items();
            EXPECT_EQ(items->Count(), 5) << items->Text().toStdString();
            for (const char16_t* t : titles) EXPECT_GE(items->IndexOf(String::fromUtf16(t)), 0);
            EXPECT_LT(items->IndexOf(u"1"_S), 0);
            Condition(1, sftEqualsVz, u"Сварка"_S);
        }, mrOk));
        G->FilterHost()->STFilterApply();
        EXPECT_EQ(Ids(), "2");
        Col(0)->STFilter()->SetExpressionStr(String());
        G->FilterHost()->STFilterApply();
        EXPECT_EQ(Ids(), "12345");
    }
}

// The grid may make its columns again while the dialog is open: OK then writes no filter, into
// the gone column or any other, and tells the caller nothing was written.
TEST_F(SimpleFilterDialog, AColumnGoneWhileOpenTakesNoFilter) {
    const int id = Col(1)->ID();
    EXPECT_FALSE(Run(Col(1), [&] {
        Condition(1, sftEqualsVz, u"Петров"_S);
        G->Columns()->Delete(1);
    }, mrOk));
    EXPECT_EQ(Dlg->Column(), nullptr);
    EXPECT_EQ(G->Columns()->FindItemID(id), nullptr);
    for (int i = 0; i < G->Columns()->Count(); ++i) EXPECT_TRUE(Col(i)->STFilter()->ExpressionStr().isEmpty());
    // the grid going with the column's dialog open
    EXPECT_FALSE(Run(Col(0), [&] {
        Condition(1, sftGreaterVz, u"2"_S);
        FreeAndNil(Form);
    }, mrOk));
    EXPECT_EQ(Dlg->Column(), nullptr);
}


// A filter of a number or a date column opened in the dialog and confirmed unchanged filters as
// before: the value box shows each operand so that the filter reads it back as the same value.
TEST_F(SimpleFilterDialog, NumberAndDateFiltersComeBackFromTheDialogAsTheyWere) {
    auto* t = New<TMemTableVz>(Form);
    t->FieldDefs()->Add(u"Id"_S, ftInteger);
    t->FieldDefs()->Add(u"F"_S, ftFloat);
    t->FieldDefs()->Add(u"D"_S, ftDate);
    t->FieldDefs()->Add(u"T"_S, ftDateTime);
    t->CreateDataSet();
    for (int i = 0; i < 4; ++i)
        t->AppendRecord({Variant(i + 1), Variant(0.5 + i), Variant(TDateTime(45497 + i)), Variant(45497.25 + i)});
    auto* src = New<TDataSource>(Form);
    src->SetDataSet(t);
    auto* g = New<TDBGridVz>(Form);
    g->SetParent(Form);
    g->SetDataSource(src);
    auto ids = [&] {
        std::string s;
        for (t->First(); !t->Eof(); t->Next()) s += std::to_string(t->FieldByName(u"Id"_S)->AsInteger());
        return s;
    };
    const struct {
        int Col;
        String Text;
    } cases[] = {
        {1, u">1"_S + FormatSettings.DecimalSeparator + u"5"_S},
        {1, u"<=2"_S + FormatSettings.DecimalSeparator + u"5"_S},
        {2, u">="_S + DateToStr(TDateTime(45498))},
        {3, u"="_S + DateTimeToStr(TDateTime(45498.25))},
        {3, u"<"_S + DateTimeToStr(TDateTime(45499.25))},
    };
    for (const auto& c : cases) {
        TColumnVz* col = g->Columns()->Items(c.Col);
        SCOPED_TRACE(c.Text.toStdString());
        col->STFilter()->SetExpressionStr(c.Text);
        const TSTFilterExpressionVz e = col->STFilter()->Expression();
        g->FilterHost()->STFilterApply();
        const std::string before = ids();
        ASSERT_FALSE(before.empty());
        ASSERT_NE(before, "1234");
        String shown;
        EXPECT_TRUE(Run(col, [&] { shown = Dlg->DBComboBoxVz1->Text(); }, mrOk))
            << shown.toStdString() << " " << (Resp.CallCount() ? Resp.LastCall().Text.toStdString() : "");
        EXPECT_EQ(col->STFilter()->Expression().Operator1, e.Operator1) << shown.toStdString();
        EXPECT_TRUE(VarEqualsVz(col->STFilter()->Expression().Operand1, e.Operand1))
            << shown.toStdString() << " -> " << col->STFilter()->ExpressionStr().toStdString();
        g->FilterHost()->STFilterApply();
        EXPECT_EQ(ids(), before) << shown.toStdString();
        col->STFilter()->SetExpressionStr(String());
        g->FilterHost()->STFilterApply();
    }
}

}  // namespace

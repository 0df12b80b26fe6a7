// The data grid's search panel: its place above the titles and the layout of its buttons, typing
// that finds, counts and highlights, Enter as filter or as find next, Escape, the search filter over
// a data set that is not an in-memory table (its own record filter kept), and the cell test.
#include "grid/addons/hitcountvz.h"
#include "grid/addons/searchpanelvz.h"
#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/db/datasource.h"
#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/testing/memdata.h"
#include "tests/support/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QElapsedTimer>
#include <QThread>
#include <QEnterEvent>
#include <QLineEdit>
#include <QWidget>

using sdelka::test::SendKey;

namespace {

struct SearchPanel : ::testing::Test {
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;

    void SetUp() override {
        RegisterDBGridSearchPanelControlVz();
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 500, 300);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 30);
        T->FieldDefs()->Add(u"Part"_S, ftString, 30);
        T->CreateDataSet();
        // "болт" occurs in 4 cells of 3 records, in both columns of record 6.
        const std::initializer_list<std::pair<const char16_t*, const char16_t*>> rows = {
            {u"Болт М8", u"крепёж"}, {u"Гайка М8", u"крепёж"}, {u"Шайба", u"под болт"},
            {u"Винт", u"крепёж"},    {u"Шпилька", u"шпилька"}, {u"болт М10", u"болт"}};
        int id = 0;
        for (const auto& r : rows) T->AppendRecord({Variant(++id), String::fromUtf16(r.first), String::fromUtf16(r.second)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 500, 300);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->SearchPanel()->SetEnabled(true);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    TDBGridSearchPanelControlVz* Panel() { return dynamic_cast<TDBGridSearchPanelControlVz*>(G->SearchPanelControl()); }
    QWidget* Editor() { return Panel()->FindEditor()->Handle(); }
    void Type(const String& Text) {
        for (QChar c : Text) SendKey(Editor(), 0, Qt::NoModifier, QString(c));
        Application->ProcessMessages();
    }
    void Key(int K, Qt::KeyboardModifiers M = Qt::NoModifier) {
        SendKey(Editor(), K, M);
        Application->ProcessMessages();
    }
    // Lets the counting thread run to its end (its rows are tested on this thread).
    void WaitForCount() {
        QElapsedTimer t;
        t.start();
        while (!Panel()->SearchResultFinished() && Panel()->FoundCells != -1 && t.elapsed() < 10000)
            CheckSynchronize(10);
        while (Panel()->SearchResultThread() && !Panel()->SearchResultThread()->Finished() && t.elapsed() < 10000)
            CheckSynchronize(10);
        CheckSynchronize(0);
    }
    int Current() { return T->FieldByName(u"Id"_S)->AsInteger(); }
};

TEST_F(SearchPanel, SitsAboveTheTitlesWithItsButtonsLaidOutFromTheRight) {
    TDBGridSearchPanelControlVz* p = Panel();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Name(), u"FSearchPanelControl"_S);
    EXPECT_TRUE(p->Visible());
    EXPECT_EQ(p->Parent(), G);
    // The find editor's window lies inside the panel's (made before the panel had one, it showed nowhere).
    EXPECT_EQ(p->FindEditor()->Handle()->parentWidget(), p->Handle());
    EXPECT_TRUE(p->FindEditor()->Handle()->isVisible());
    EXPECT_EQ(p->Top(), 0);
    EXPECT_EQ(p->Width(), G->ClientWidth());
    EXPECT_EQ(p->Height(), p->CalcAutoHeight());
    // The grid keeps the panel's height above its titles.
    EXPECT_EQ(G->OutBoundaryData()->TopIndent(), p->Height());
    EXPECT_GE(G->CellRect(1, 0).Top, p->Height());

    // A strip 300 x 20 at the grid's top, nothing counted yet.
    p->LayoutControls(300, 20);
    const struct {
        TDBGridVzNavigatorFindBtn Button;
        int Left, Width;
    } expected[] = {{gnfbOptionsVz, 278, 19}, {gnfbFindPrevVz, 259, 19}, {gnfbFindNextVz, 240, 19},
                    {gnfbCancelSearchFilterVz, 221, 19}, {gnfbSearchInfoBoxVz, 221, 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(int(e.Button));
        EXPECT_EQ(p->FindButtons[e.Button]->Left(), e.Left);
        EXPECT_EQ(p->FindButtons[e.Button]->Width(), e.Width);
        EXPECT_EQ(p->FindButtons[e.Button]->Top(), 0);
    }
    EXPECT_EQ(p->FindButtons[gnfbOptionsVz]->Height(), 19);
    EXPECT_EQ(p->FindEditor()->BoundsRect(), TRect(3, 3, 3 + 217, 3 + 13));

    // Hidden again: the room goes.
    G->SearchPanel()->SetEnabled(false);
    EXPECT_FALSE(p->Visible());
    EXPECT_EQ(G->OutBoundaryData()->TopIndent(), 0);
}

// Above the titles the panel ends where the vertical scroll bar begins, and follows the bar as it
// comes and goes.
TEST_F(SearchPanel, EndsWhereTheVerticalScrollBarBegins) {
    TDBGridSearchPanelControlVz* p = Panel();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->Width(), G->ClientWidth());
    for (int i = 0; i < 40; ++i) T->AppendRecord({Variant(100 + i), u"Ось"_S, u"крепёж"_S});
    Application->ProcessMessages();
    TWinControl* bar = G->VertScrollBarPanelControl();
    ASSERT_GT(bar->Width(), 0) << "the records need the scroll bar";
    EXPECT_EQ(p->Left(), 0);
    EXPECT_EQ(p->Left() + p->Width(), bar->Left());
    T->EmptyTable();
    Application->ProcessMessages();
    EXPECT_EQ(p->Width(), G->ClientWidth()) << "no records, no bar";
}

// The panel taken out of the grid, or hidden, while its editor is at work ends the search editing:
// the grid has the focus back, and Ctrl+F opens the editor again once the panel is back.
TEST_F(SearchPanel, APanelMovedOrHiddenWhileEditingEndsTheEditing) {
    const struct {
        const char* Name;
        std::function<void(TDBGridSearchPanelVz*)> Away, Back;
    } cases[] = {
        {"outside the grid", [](TDBGridSearchPanelVz* S) { S->SetLocation(splExternal); },
         [](TDBGridSearchPanelVz* S) { S->SetLocation(splGridTopVz); }},
        {"switched off", [](TDBGridSearchPanelVz* S) { S->SetEnabled(false); },
         [](TDBGridSearchPanelVz* S) { S->SetEnabled(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
        Application->ProcessMessages();
        ASSERT_TRUE(Panel()->FindEditor()->Focused());
        c.Away(G->SearchPanel());
        Application->ProcessMessages();
        EXPECT_FALSE(Panel()->Visible());
        EXPECT_FALSE(G->SearchEditorMode());
        EXPECT_FALSE(G->SearchPanel()->Active());
        EXPECT_TRUE(G->Focused());
        c.Back(G->SearchPanel());
        Application->ProcessMessages();
        ASSERT_TRUE(Panel()->Visible());
        SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
        Application->ProcessMessages();
        EXPECT_TRUE(G->SearchEditorMode());
        EXPECT_TRUE(Panel()->FindEditor()->Focused());
        Key(Qt::Key_Escape);
    }
}


// However the program makes the panel visible, after the grid shows or before, off and on again,
// over a sorted or filtered table, the panel comes up above the titles with its window shown and
// the grid keeps its height above the cells.
TEST_F(SearchPanel, MadeVisibleAnyWayThePanelShowsAboveTheTitles) {
    auto shows = [this](const char* What) {
        SCOPED_TRACE(What);
        Application->ProcessMessages();
        TDBGridSearchPanelControlVz* p = Panel();
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(G->SearchPanel()->Visible());
        EXPECT_TRUE(p->Visible());
        EXPECT_TRUE(p->HandleAllocated() && p->Handle()->isVisible());
        EXPECT_GT(p->Height(), 0);
        EXPECT_GT(p->Width(), 0);
        EXPECT_EQ(G->OutBoundaryData()->TopIndent(), p->Height());
        EXPECT_GE(G->CellRect(1, 0).Top, p->Height());
        EXPECT_TRUE(p->FindEditor()->HandleAllocated() && p->FindEditor()->Handle()->isVisible());
    };
    auto hidden = [this](const char* What) {
        SCOPED_TRACE(What);
        Application->ProcessMessages();
        EXPECT_FALSE(Panel()->Visible());
        EXPECT_EQ(G->OutBoundaryData()->TopIndent(), 0);
    };
    TDBGridSearchPanelVz* s = G->SearchPanel();
    shows("enabled before the form showed");
    s->SetEnabled(false);
    hidden("switched off");
    s->SetEnabled(true);
    shows("switched on again on a shown form");
    s->SetPersistentShowing(false);
    hidden("not persistent");
    s->SetVisible(true);
    shows("Visible set");
    s->SetVisible(false);
    hidden("Visible cleared");
    SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
    shows("the shortcut");
    EXPECT_TRUE(Panel()->FindEditor()->Focused());
    Key(Qt::Key_Escape);
    hidden("Escape on a panel that is not persistent");
    s->SetPersistentShowing(true);
    shows("persistent again");

    T->SetSortOrder(u"Name DESC"_S);
    s->SetEnabled(false);
    s->SetEnabled(true);
    shows("over a sorted table");
    T->SetFilter(u"Id > 2"_S);
    T->SetFiltered(true);
    s->SetEnabled(false);
    s->SetEnabled(true);
    shows("over a filtered table");
    T->SetFiltered(false);

    // A grid made and placed on a form that already shows.
    TDBGridVz* g2 = New<TDBGridVz>(Form);
    g2->SetBounds(0, 150, 500, 150);
    g2->SetParent(Form);
    g2->SetDataSource(Src);
    Application->ProcessMessages();
    g2->SearchPanel()->SetEnabled(true);
    Application->ProcessMessages();
    TWinControl* p2 = g2->SearchPanelControl();
    ASSERT_NE(p2, nullptr);
    EXPECT_TRUE(p2->Visible());
    EXPECT_TRUE(p2->HandleAllocated() && p2->Handle()->isVisible());
    EXPECT_GT(p2->Height(), 0);
    EXPECT_EQ(g2->OutBoundaryData()->TopIndent(), p2->Height());

    // A grid whose form is made visible only after the panel was switched on.
    TForm* f3 = New<TForm>(nullptr);
    f3->SetBounds(0, 0, 400, 200);
    TDBGridVz* g3 = New<TDBGridVz>(f3);
    g3->SetParent(f3);
    g3->SetAlign(alClient);
    g3->SearchPanel()->SetPersistentShowing(false);
    g3->SearchPanel()->SetEnabled(true);
    g3->SearchPanel()->SetVisible(true);
    g3->SetDataSource(Src);
    f3->Show();
    Application->ProcessMessages();
    TWinControl* p3 = g3->SearchPanelControl();
    ASSERT_NE(p3, nullptr);
    EXPECT_TRUE(p3->Visible());
    EXPECT_TRUE(p3->HandleAllocated() && p3->Handle()->isVisible());
    EXPECT_GT(p3->Height(), 0);
    EXPECT_EQ(g3->OutBoundaryData()->TopIndent(), p3->Height());
    FreeAndNil(f3);
}

TEST_F(SearchPanel, TypingFindsCountsAndEnterFiltersUntilEscape) {
    T->Last();
    SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
    Application->ProcessMessages();
    EXPECT_TRUE(G->SearchEditorMode());
    EXPECT_TRUE(Panel()->FindEditor()->Focused());
    // Find next and previous wait for a text.
    EXPECT_FALSE(Panel()->FindButtons[gnfbFindNextVz]->Enabled());

    Type(u"БОЛТ"_S);
    EXPECT_EQ(G->SearchPanel()->SearchingText(), u"БОЛТ"_S);
    EXPECT_EQ(Current(), 1);  // the search restarts from the first match, whatever the case
    EXPECT_TRUE(Panel()->FindButtons[gnfbFindNextVz]->Enabled());
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 4);
    EXPECT_EQ(Panel()->GetFoundInfoText(), u"4"_S);
    EXPECT_GT(Panel()->CalcFoundInfoWidth(), 0);

    // Down and Up step through the matches.
    Key(Qt::Key_Down);
    EXPECT_EQ(Current(), 3);
    Key(Qt::Key_Down);
    EXPECT_EQ(Current(), 6);
    Key(Qt::Key_Up);
    EXPECT_EQ(Current(), 3);

    // Enter (filtering is on by default) leaves the records with a match.
    Key(Qt::Key_Return);
    EXPECT_EQ(T->RecordCount(), 3);
    EXPECT_TRUE(Panel()->FindEditor()->TextAppliedAsFilter());
    EXPECT_EQ(Panel()->FindButtons[gnfbCancelSearchFilterVz]->GlyphIndex(), 10);
    EXPECT_TRUE(Panel()->FindButtons[gnfbCancelSearchFilterVz]->Enabled());

    // Escape empties the text, drops the filter, forgets the count and gives the grid the focus.
    Key(Qt::Key_Escape);
    EXPECT_EQ(T->RecordCount(), 6);
    EXPECT_TRUE(Panel()->FindEditor()->Text().isEmpty());
    EXPECT_EQ(Panel()->FoundCells, -1);
    EXPECT_EQ(Panel()->GetFoundInfoText(), String());
    EXPECT_FALSE(G->SearchEditorMode());
    EXPECT_TRUE(G->Focused());
}

// The filter button, once it cancels the applied filter, acts only while the grid searches: leaving
// the search (a press in the grid) greys it, coming back to it enables it again.
TEST_F(SearchPanel, TheCancelFilterButtonActsOnlyWhileTheGridSearches) {
    G->SetSearchEditorMode(true);
    Type(u"болт"_S);
    Key(Qt::Key_Return);
    TNavFindButtonVz* filter = Panel()->FindButtons[gnfbCancelSearchFilterVz];
    ASSERT_TRUE(Panel()->FindEditor()->TextAppliedAsFilter());
    EXPECT_TRUE(filter->Enabled());

    G->SetSearchEditorMode(false);
    EXPECT_TRUE(Panel()->Visible());  // the applied text keeps the panel shown
    EXPECT_EQ(filter->GlyphIndex(), 10);
    EXPECT_FALSE(filter->Enabled());
    EXPECT_EQ(T->RecordCount(), 3);

    G->SetSearchEditorMode(true);
    EXPECT_TRUE(filter->Enabled());
    Panel()->FindButtonAction(gnfbCancelSearchFilterVz);
    EXPECT_EQ(T->RecordCount(), 6);
    EXPECT_FALSE(Panel()->FindEditor()->TextAppliedAsFilter());
    EXPECT_TRUE(filter->Enabled());  // the apply state is always enabled
}

// Filtering switched off takes the applied filter off: switched on again, the filter button offers
// to apply the text, and Enter applies it, instead of standing as if the filter were still on.
TEST_F(SearchPanel, FilteringSwitchedOffMidwayLeavesNoFilterToCancel) {
    G->SetSearchEditorMode(true);
    Type(u"болт"_S);
    Key(Qt::Key_Return);
    ASSERT_EQ(T->RecordCount(), 3);
    G->SearchPanel()->SetFilterEnabled(false);
    EXPECT_EQ(T->RecordCount(), 6);
    EXPECT_FALSE(Panel()->FindEditor()->TextAppliedAsFilter());
    G->SearchPanel()->SetFilterEnabled(true);
    TNavFindButtonVz* filter = Panel()->FindButtons[gnfbCancelSearchFilterVz];
    EXPECT_TRUE(filter->Visible());
    EXPECT_EQ(filter->GlyphIndex(), 14);
    EXPECT_EQ(Panel()->FindEditor()->Text(), u"болт"_S);
    Panel()->FindButtonAction(gnfbCancelSearchFilterVz);  // applies, not cancels
    EXPECT_EQ(T->RecordCount(), 3);
    EXPECT_EQ(Panel()->FindEditor()->Text(), u"болт"_S);
    EXPECT_EQ(filter->GlyphIndex(), 10);
}

// The search filter taken off outside the panel (by the program, or by the search switched off and
// on again) leaves the panel's text to be applied again, not standing as the applied filter.
TEST_F(SearchPanel, AFilterTakenOffOutsideThePanelLeavesTheTextToApplyAgain) {
    const struct {
        const char* What;
        std::function<void()> TakeOff;
    } cases[] = {
        {"the grid's filter cleared", [&] { G->ClearSearchFilter(); }},
        {"the search switched off and on", [&] {
             G->SearchPanel()->SetEnabled(false);
             G->SearchPanel()->SetEnabled(true);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        G->SetSearchEditorMode(true);
        Panel()->FindEditor()->SetText(String());
        Type(u"болт"_S);
        Key(Qt::Key_Return);
        ASSERT_EQ(T->RecordCount(), 3);
        c.TakeOff();
        Application->ProcessMessages();
        EXPECT_EQ(T->RecordCount(), 6);
        EXPECT_FALSE(Panel()->FindEditor()->TextAppliedAsFilter());
        TNavFindButtonVz* filter = Panel()->FindButtons[gnfbCancelSearchFilterVz];
        EXPECT_EQ(filter->GlyphIndex(), 14);
        Panel()->FindButtonAction(gnfbCancelSearchFilterVz);  // applies, not clears
        EXPECT_EQ(T->RecordCount(), 3);
        EXPECT_EQ(Panel()->FindEditor()->Text(), u"болт"_S);
        Key(Qt::Key_Escape);
    }
}

TEST_F(SearchPanel, WithoutFilteringEnterFindsNextAndShiftEnterThePrevious) {
    G->SearchPanel()->SetFilterEnabled(false);
    EXPECT_FALSE(Panel()->FindButtons[gnfbCancelSearchFilterVz]->Visible());
    G->SetSearchEditorMode(true);
    Type(u"крепёж"_S);
    EXPECT_EQ(Current(), 1);
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), 2);
    Key(Qt::Key_Return);
    EXPECT_EQ(Current(), 4);
    Key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(T->RecordCount(), 6);
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 3);
    // A text nothing matches counts 0; emptying the text forgets the count.
    Type(u"ъ"_S);
    WaitForCount();
    EXPECT_EQ(Panel()->GetFoundInfoText(), u"0"_S);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Backspace);
    EXPECT_TRUE(Panel()->FindEditor()->Text().isEmpty());
    EXPECT_EQ(Panel()->FoundCells, -1);
    EXPECT_EQ(Panel()->CalcFoundInfoWidth(), 0);
}

TEST_F(SearchPanel, FilterOnTypingFiltersEveryEditAndAColumnSelectionNarrowsTheSearch) {
    G->SearchPanel()->SetFilterOnTyping(true);
    G->SetSearchEditorMode(true);
    Type(u"кре"_S);
    EXPECT_EQ(T->RecordCount(), 3);
    // The edit resets the applied flag: the button offers to apply again.
    EXPECT_FALSE(Panel()->FindEditor()->TextAppliedAsFilter());
    Type(u"пёж"_S);
    EXPECT_EQ(T->RecordCount(), 3);
    G->ClearSearchFilter();
    EXPECT_EQ(T->RecordCount(), 6);

    // Columns selected when the filter is applied are the only ones searched.
    G->SetOptions(G->Options() + dgMultiSelect);
    G->Selection()->Columns()->Select(G->Columns()->Items(1), false);
    G->SearchPanel()->StoreSearchingText(u"болт"_S);
    G->ApplySearchFilter(u"болт"_S);
    EXPECT_EQ(T->RecordCount(), 2);  // "Болт М8" and "болт М10"; "под болт" is in another column
    G->ClearSearchFilter();
    EXPECT_EQ(T->RecordCount(), 6);
}

// The options the cell test follows, switched while a text is searched (the options menu), count
// the matches again: the box shows what the cells now highlight.
TEST_F(SearchPanel, ACountFollowsTheOptionsSwitchedWhileSearching) {
    SendKey(G->Handle(), Qt::Key_F, Qt::ControlModifier);
    Application->ProcessMessages();
    Type(u"болт"_S);
    WaitForCount();
    ASSERT_EQ(Panel()->FoundCells, 4);
    TDBGridSearchPanelVz* p = G->SearchPanel();
    const struct {
        const char* Name;
        std::function<void(bool)> Switch;
        int Count;
    } options[] = {
        {"case sensitive", [p](bool On) { p->SetCaseSensitive(On); }, 3},
        {"whole words", [p](bool On) { p->SetWholeWords(On); }, 4},
        {"cell begins with", [p](bool On) { p->SetCellBeginsWithMode(On); }, 3},
        {"current column", [p](bool On) { p->SetSearchScope(On ? gssCurrentColumnVz : gssEntireGridVz); }, 2},
    };
    G->SetSelectedIndex(1);
    for (const auto& o : options) {
        SCOPED_TRACE(o.Name);
        o.Switch(true);
        WaitForCount();
        EXPECT_EQ(Panel()->FoundCells, o.Count);
        EXPECT_EQ(Panel()->GetFoundInfoText(), IntToStr(o.Count));
        o.Switch(false);
        WaitForCount();
        EXPECT_EQ(Panel()->FoundCells, 4);
    }
    Key(Qt::Key_Escape);
}

// The table filtered while a text is searched shows other rows: the matches are counted again,
// over the rows now shown, whether the count had ended or was still running.
TEST_F(SearchPanel, ACountRestartsWhenTheTableIsFilteredWhileSearching) {
    G->SetSearchEditorMode(true);
    Type(u"болт"_S);
    WaitForCount();
    ASSERT_EQ(Panel()->FoundCells, 4);
    // Records 4 to 6: "болт" in both cells of record 6.
    T->SetFilter(u"Id > 3"_S);
    T->SetFiltered(true);
    Application->ProcessMessages();
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 2);
    EXPECT_EQ(Panel()->GetFoundInfoText(), u"2"_S);
    T->SetFiltered(false);
    Application->ProcessMessages();
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 4);

    // A count that has tested some of many rows when the filter comes: one run of the count tests
    // rows for a few milliseconds, far fewer than these on any machine.
    T->DisableControls();
    for (int i = 0; i < 40000; ++i) T->AppendRecord({Variant(100 + i), u"болт"_S, u"x"_S});
    T->EnableControls();
    Panel()->FindEditor()->SetText(String());
    Type(u"болт"_S);
    ASSERT_NE(Panel()->SearchResultThread(), nullptr);
    CheckSynchronize(1000);  // the first run of rows
    ASSERT_FALSE(Panel()->SearchResultFinished());
    T->SetFilter(u"Id < 100"_S);
    T->SetFiltered(true);
    Application->ProcessMessages();
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 4);
    EXPECT_EQ(Panel()->GetFoundInfoText(), u"4"_S);
    Key(Qt::Key_Escape);
}

TEST_F(SearchPanel, TheCellTestFollowsCaseWordsAndBeginning) {
    TDBGridSearchPanelVz* p = G->SearchPanel();
    const struct {
        const char16_t* Search;
        const char16_t* Cell;
        bool CaseSensitive, WholeWords, BeginsWith, Hit;
    } cases[] = {
        {u"abc", u"ABCD", false, false, true, true},   {u"abc", u"XABC", false, false, true, false},
        {u"abc", u"ABCD", true, false, false, false},  {u"болт", u"под Болт", false, true, false, true},
        {u"бол", u"под болт", false, true, false, false}, {u"x", u"", false, false, false, false},
        {u"", u"", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((String::fromUtf16(c.Search) + u" in "_S + String::fromUtf16(c.Cell)).toStdString());
        p->StoreSearchingText(String::fromUtf16(c.Search));
        p->SetCaseSensitive(c.CaseSensitive);
        p->SetWholeWords(c.WholeWords);
        p->SetCellBeginsWithMode(c.BeginsWith);
        bool accept = !c.Hit;
        G->CheckCellHitSearchPanelText(String::fromUtf16(c.Cell), accept);
        EXPECT_EQ(accept, c.Hit);
    }
    // The current-column scope rejects the other columns; the application's test replaces all.
    p->SetCaseSensitive(false);
    p->SetWholeWords(false);
    p->SetCellBeginsWithMode(false);
    p->StoreSearchingText(u"М8"_S);
    p->SetSearchScope(gssCurrentColumnVz);
    G->SetSelectedIndex(2);
    bool accept = true;
    G->CheckCellHitSearchPanelData(G->Columns()->Items(1), accept);
    EXPECT_FALSE(accept);
    p->OnCheckCellHitSearch = [](TCustomDBGridVz*, TColumnVz*, bool& Accept) { Accept = true; };
    G->CheckCellHitSearchPanelData(G->Columns()->Items(1), accept);
    EXPECT_TRUE(accept);
}

// Over a data set that is not an in-memory table the filter hooks the data set's record filter,
// keeps the handler that was there and gives it back; nothing is counted.
TEST_F(SearchPanel, OverAnotherDataSetTheOwnRecordFilterStaysAndNothingIsCounted) {
    auto* d = New<TTestTableDataSet>(Form);
    d->FieldDefs()->Add(u"Name"_S, ftString, 30);
    d->CreateDataSet();
    for (const char16_t* n : {u"Болт М8", u"болт М10", u"Гайка", u"Болт М12"}) d->AppendRecord({String::fromUtf16(n)});
    int asked = 0;
    const TFilterRecordEvent own = [&asked](TDataSet* D, bool& Accept) {
        ++asked;
        Accept = D->FieldByName(u"Name"_S)->AsString() != u"Болт М12"_S;
    };
    d->SetOnFilterRecord(own);
    d->SetFiltered(true);
    EXPECT_EQ(d->RecordCount(), 3);
    Src->SetDataSet(d);
    Application->ProcessMessages();
    ASSERT_EQ(G->MemTableInt(), nullptr);

    G->SetSearchEditorMode(true);
    Type(u"болт"_S);
    G->ApplySearchFilter(u"болт"_S);
    EXPECT_EQ(d->RecordCount(), 2);  // its own filter still rejects "Болт М12"
    EXPECT_GT(asked, 0);
    EXPECT_EQ(Panel()->FoundCells, -1);
    EXPECT_EQ(Panel()->SearchResultThread(), nullptr);

    G->ClearSearchFilter();
    EXPECT_TRUE(d->Filtered());
    EXPECT_TRUE(d->OnFilterRecord() == own);
    EXPECT_EQ(d->RecordCount(), 3);
}

// The search filter stays with the data set it was put on only while the grid shows it.
TEST_F(SearchPanel, SwitchingTheDataSetTakesTheSearchFilterOffTheOldOne) {
    G->SetSearchEditorMode(true);
    G->SearchPanel()->StoreSearchingText(u"болт"_S);
    G->ApplySearchFilter(u"болт"_S);
    ASSERT_EQ(T->RecordCount(), 3);
    auto* other = New<TMemTableVz>(Form);
    other->FieldDefs()->Add(u"Name"_S, ftString, 30);
    other->CreateDataSet();
    other->AppendRecord({u"Гайка"_S});
    Src->SetDataSet(other);
    Application->ProcessMessages();
    EXPECT_EQ(T->RecordCount(), 6) << "the table left behind shows every record again";
    EXPECT_EQ(other->RecordCount(), 1);
    G->ClearSearchFilter();
    EXPECT_EQ(other->RecordCount(), 1);

    // a hooked record filter goes back to the data set when the grid moves on, and a data set
    // freed afterwards is never touched again
    auto* d = New<TTestTableDataSet>(nullptr);
    d->FieldDefs()->Add(u"Name"_S, ftString, 30);
    d->CreateDataSet();
    for (const char16_t* n : {u"Болт М8", u"Гайка"}) d->AppendRecord({String::fromUtf16(n)});
    Src->SetDataSet(d);
    Application->ProcessMessages();
    G->ApplySearchFilter(u"болт"_S);
    ASSERT_EQ(d->RecordCount(), 1);
    Src->SetDataSet(T);
    Application->ProcessMessages();
    EXPECT_FALSE(d->OnFilterRecord());
    EXPECT_EQ(d->RecordCount(), 2);
    d->Free();
    G->ApplySearchFilter(u"болт"_S);
    EXPECT_EQ(T->RecordCount(), 3);
    G->ClearSearchFilter();
    EXPECT_EQ(T->RecordCount(), 6);
}

// The filter applied from the panel stays with the table it was applied to: over the table the grid
// shows next the text no longer stands applied, and the filter button applies it there instead of
// clearing it.
TEST_F(SearchPanel, AnotherTableShownLeavesTheTextToApplyAgain) {
    G->SetSearchEditorMode(true);
    Type(u"болт"_S);
    Key(Qt::Key_Return);
    ASSERT_EQ(T->RecordCount(), 3);
    ASSERT_TRUE(Panel()->FindEditor()->TextAppliedAsFilter());
    auto* other = New<TMemTableVz>(Form);
    other->FieldDefs()->Add(u"Name"_S, ftString, 30);
    other->CreateDataSet();
    for (const char16_t* n : {u"Болт М10", u"Гайка"}) other->AppendRecord({String::fromUtf16(n)});
    Src->SetDataSet(other);
    Application->ProcessMessages();
    ASSERT_EQ(other->RecordCount(), 2);
    EXPECT_FALSE(Panel()->FindEditor()->TextAppliedAsFilter());
    TNavFindButtonVz* filter = Panel()->FindButtons[gnfbCancelSearchFilterVz];
    EXPECT_EQ(filter->GlyphIndex(), 14);
    G->SetSearchEditorMode(true);
    Panel()->FindButtonAction(gnfbCancelSearchFilterVz);
    EXPECT_EQ(other->RecordCount(), 1);
    EXPECT_EQ(Panel()->FindEditor()->Text(), u"болт"_S);
    EXPECT_EQ(filter->GlyphIndex(), 10);
}

TEST_F(SearchPanel, FreeingTheGridWhileCountingStopsTheCount) {
    for (int i = 0; i < 3000; ++i) T->AppendRecord({Variant(100 + i), u"болт"_S, u"x"_S});
    G->SetSearchEditorMode(true);
    Type(u"б"_S);
    ASSERT_NE(Panel()->SearchResultThread(), nullptr);
    CheckSynchronize(0);
    G->Free();  // waits for the thread, which ends after its row
    G = nullptr;
    Application->ProcessMessages();
}

// The grid moved on to another table while a count ran: the count is abandoned rather than shown as
// the new table's (a sum over both), and the new table is counted on its own.
TEST_F(SearchPanel, ACountOverATableTheGridLeftIsAbandoned) {
    for (int i = 0; i < 3000; ++i) T->AppendRecord({Variant(100 + i), u"болт"_S, u"x"_S});
    auto* other = New<TMemTableVz>(Form);
    other->FieldDefs()->Add(u"Name"_S, ftString, 30);
    other->CreateDataSet();
    other->AppendRecord({u"Болт"_S});
    other->AppendRecord({u"Гайка"_S});
    struct Case {
        const char* What;
        TDataSet* Next;
        int Count;  // its own
    } Cases[] = {{"another in-memory table", other, 1}, {"no data set", nullptr, -1}};
    for (const Case& C : Cases) {
        Src->SetDataSet(T);
        G->SetSearchEditorMode(true);
        Panel()->FindEditor()->SetText(String());
        Type(u"б"_S);
        ASSERT_NE(Panel()->SearchResultThread(), nullptr) << C.What;
        ASSERT_FALSE(Panel()->SearchResultFinished()) << C.What;
        Src->SetDataSet(C.Next);
        Application->ProcessMessages();
        WaitForCount();
        EXPECT_EQ(Panel()->FoundCells, C.Count) << C.What;
        EXPECT_EQ(Panel()->GetFoundInfoText(), C.Next ? IntToStr(C.Count) : String()) << C.What;
    }
    Src->SetDataSet(other);
    Type(u"о"_S);
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 1);
    EXPECT_EQ(Panel()->GetFoundInfoText(), u"1"_S);
}

// A count that had ended when the grid moved on to another table was that table's: the box counts
// the table shown now while a text is searched, and shows no number once the grid shows no
// in-memory table (a data set of another kind is not counted).
TEST_F(SearchPanel, AFinishedCountFollowsTheGridToAnotherTable) {
    auto* other = New<TMemTableVz>(Form);
    other->FieldDefs()->Add(u"Name"_S, ftString, 30);
    other->CreateDataSet();
    other->AppendRecord({u"Болт"_S});
    other->AppendRecord({u"Гайка"_S});
    auto* d = New<TTestTableDataSet>(Form);
    d->FieldDefs()->Add(u"Name"_S, ftString, 30);
    d->CreateDataSet();
    d->AppendRecord({u"болт"_S});
    G->SetSearchEditorMode(true);
    Type(u"болт"_S);
    WaitForCount();
    ASSERT_EQ(Panel()->FoundCells, 4);
    Src->SetDataSet(other);
    Application->ProcessMessages();
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 1);
    EXPECT_EQ(Panel()->GetFoundInfoText(), u"1"_S);
    Src->SetDataSet(T);
    Application->ProcessMessages();
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 4);
    for (TDataSet* next : {static_cast<TDataSet*>(d), static_cast<TDataSet*>(nullptr)}) {
        Src->SetDataSet(T);
        Application->ProcessMessages();
        WaitForCount();
        ASSERT_EQ(Panel()->FoundCells, 4);
        Src->SetDataSet(next);
        Application->ProcessMessages();
        WaitForCount();
        EXPECT_EQ(Panel()->FoundCells, -1) << (next ? "a data set of another kind" : "no data set");
        EXPECT_EQ(Panel()->GetFoundInfoText(), String());
    }
    Src->SetDataSet(T);
    Key(Qt::Key_Escape);
}

}  // namespace

namespace {

// A key the window system hands to the window while a count runs ends the count: an arrow key
// finds the next match and the count is forgotten (not restarted); typing through the window
// restarts it with each character and lets the last one finish.
TEST_F(SearchPanel, AKeyFromTheWindowSystemEndsARunningCount) {
    using sdelka::test::SendKeyToWindow;
    G->SetSearchEditorMode(true);
    ASSERT_TRUE(Panel()->FindEditor()->Focused());
    for (QChar c : u"болт"_S) {
        SendKeyToWindow(Editor(), 0, Qt::NoModifier, QString(c));
        Application->ProcessMessages();
    }
    EXPECT_EQ(Panel()->FindEditor()->Text(), u"болт"_S);
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 4);
    EXPECT_TRUE(Panel()->SearchResultFinished());
    EXPECT_EQ(Current(), 1);

    // A new count starts with the backspace and waits for its first rows; Down comes meanwhile.
    SendKeyToWindow(Editor(), Qt::Key_Backspace);
    ASSERT_NE(Panel()->SearchResultThread(), nullptr);
    EXPECT_FALSE(Panel()->SearchResultFinished());
    SendKeyToWindow(Editor(), Qt::Key_Down);
    EXPECT_EQ(Current(), 3);  // the key did its own work
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, -1);
    EXPECT_FALSE(Panel()->SearchResultFinished());
    EXPECT_EQ(Panel()->GetFoundInfoText(), String());
}

// A cell test that fails partway through a count (a handler of the program's that raises) leaves
// the box without a number, not the sum of the rows before it shown as the final count, and the
// user is told of the error. The next count over good rows shows its number again.
TEST_F(SearchPanel, ACellTestThatFailsMidCountShowsNoCountAndReportsTheError) {
    for (int i = 0; i < 400; ++i) T->AppendRecord({Variant(100 + i), u"болт"_S, u"x"_S});
    std::vector<String> errors;
    Application->OnException = [&errors](TObject*, const Exception& E) { errors.push_back(E.Message()); };
    bool failing = false;
    G->SearchPanel()->OnCheckCellHitSearch = [&](TCustomDBGridVz* Grid, TColumnVz* Column, bool& Accept) {
        const int id = T->FieldByName(u"Id"_S)->AsInteger();
        if (failing) {
            // a slow row well down the table lets a partial count be shown first
            if (id == 160) QThread::msleep(600);
            if (id == 450) throw Exception(u"Нет связи с сервером"_S);
        }
        Grid->DefaultCheckCellHitSearchPanelData(Column, Accept);
    };
    G->SetSearchEditorMode(true);
    Type(u"болт"_S);
    WaitForCount();
    ASSERT_EQ(Panel()->FoundCells, 404);

    failing = true;
    Panel()->UpdateFoundInfo();
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, -1);
    EXPECT_FALSE(Panel()->SearchResultFinished());
    EXPECT_EQ(Panel()->GetFoundInfoText(), String());
    EXPECT_EQ(Panel()->CalcFoundInfoWidth(), 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], u"Нет связи с сервером"_S);

    // counted in one go, the error goes to the caller and the box keeps no number either
    failing = false;
    Panel()->UpdateFoundInfoNoThread();
    ASSERT_EQ(Panel()->FoundCells, 404);
    failing = true;
    EXPECT_THROW(Panel()->UpdateFoundInfoNoThread(), Exception);
    EXPECT_EQ(Panel()->FoundCells, -1);
    EXPECT_EQ(Panel()->GetFoundInfoText(), String());

    failing = false;
    Panel()->UpdateFoundInfo();
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 404);
    EXPECT_TRUE(Panel()->SearchResultFinished());
    EXPECT_EQ(errors.size(), 1u);
    Application->OnException = nullptr;
}

}  // namespace

namespace {

// The strip and the find editor as they are drawn: with the editor focused the strip is the grid's
// colour lightly tinted with the highlight, the editor a window-coloured box in a one-pixel frame of
// the grid's dark line colour with its text in the window text colour; away from the focus and the
// mouse the editor takes the panel's colour lightened. A find forgets what an undo would take back.
TEST_F(SearchPanel, StripAndEditorColoursFollowFocusAndMouse) {
    auto rgb = [](TColor C) {
        const COLORREF c = ColorToRGB(C);
        return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
    };
    G->SetSearchEditorMode(true);
    Type(u"болт"_S);
    WaitForCount();
    TSearchPanelTextEditVz* e = Panel()->FindEditor();
    QImage img = Panel()->Handle()->grab().toImage();
    EXPECT_EQ(img.pixel(1, 1), rgb(MixAndLightenColor(ColorToRGB(G->InternalColor()), ColorToRGB(clHighlight), true)));
    EXPECT_EQ(img.pixel(e->Left(), e->Top() + e->Height() / 2), rgb(G->GridLineColors()->GetDarkColor()));
    EXPECT_EQ(img.pixel(e->Left() + e->Width() - 1, e->Top() + 1), rgb(G->GridLineColors()->GetDarkColor()));
    EXPECT_EQ(img.pixel(e->Left() + e->Width() - 4, e->Top() + e->Height() / 2), rgb(clWindow));
    int darkest = 255 * 3;
    for (int y = e->Top() + 1; y < e->Top() + e->Height() - 1; ++y)
        for (int x = e->Left() + 1; x < e->Left() + 40; ++x)
            darkest = std::min(darkest, qRed(img.pixel(x, y)) + qGreen(img.pixel(x, y)) + qBlue(img.pixel(x, y)));
    EXPECT_LT(darkest, 3 * 60);  // the typed text in the window text colour, not grey

    // Down finds the next match and leaves nothing to undo; typing gives undo its step again.
    auto* line = qobject_cast<QLineEdit*>(Editor());
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isUndoAvailable());
    Key(Qt::Key_Down);
    EXPECT_FALSE(line->isUndoAvailable());
    EXPECT_EQ(e->Text(), u"болт"_S);
    EXPECT_EQ(line->cursorPosition(), 4);
    Type(u" "_S);
    EXPECT_TRUE(line->isUndoAvailable());
    Key(Qt::Key_Return);  // the search filter applied: nothing to undo either
    EXPECT_TRUE(e->TextAppliedAsFilter());
    EXPECT_FALSE(line->isUndoAvailable());

    // Away from the focus: the panel's colour lightened; the mouse over it makes it a window again.
    Panel()->SetColor(static_cast<TColor>(0x4080C0));
    G->SetFocus();
    Application->ProcessMessages();
    const TColor resting = BlendColorsVz(Panel()->Color(), clWindow, 170);
    EXPECT_EQ(e->Color(), resting);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), Editor()->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(Editor(), &enter);
    EXPECT_EQ(e->Color(), clWindow);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(Editor(), &leave);
    EXPECT_EQ(e->Color(), resting);
    img = Panel()->Handle()->grab().toImage();
    EXPECT_EQ(img.pixel(e->Left() + e->Width() - 4, e->Top() + e->Height() / 2), rgb(resting));
}

}  // namespace

// The grid's handlers of the search editor's text and keys may free the grid (a window closed by
// them): the typed character or key ends there, without stepping through or counting the matches
// of a grid that is gone.
TEST_F(SearchPanel, AHandlerThatFreesTheGridEndsTheTypedKeyThere) {
    struct Case {
        const char* Name;
        std::function<void(TDBGridSearchPanelVz*, std::function<void()>)> Hook;
        int Key;
        const char16_t* Text;
    } Cases[] = {
        {"OnSearchEditChange", [](TDBGridSearchPanelVz* p, auto f) { p->OnSearchEditChange = [f](TCustomDBGridVz*, TWinControl*) { f(); }; }, 0, u"б"},
        {"OnSearchEditKeyDown on Down", [](TDBGridSearchPanelVz* p, auto f) { p->OnSearchEditKeyDown = [f](TCustomDBGridVz*, TWinControl*, Word&, TShiftState) { f(); }; }, Qt::Key_Down, nullptr},
        {"OnSearchEditKeyDown on a letter", [](TDBGridSearchPanelVz* p, auto f) { p->OnSearchEditKeyDown = [f](TCustomDBGridVz*, TWinControl*, Word&, TShiftState) { f(); }; }, Qt::Key_A, u"a"},
        {"OnSearchEditKeyPress on Enter", [](TDBGridSearchPanelVz* p, auto f) { p->OnSearchEditKeyPress = [f](TCustomDBGridVz*, TWinControl*, Char&) { f(); }; }, Qt::Key_Return, u"\r"},
        {"OnSearchEditKeyUp", [](TDBGridSearchPanelVz* p, auto f) { p->OnSearchEditKeyUp = [f](TCustomDBGridVz*, TWinControl*, Word&, TShiftState) { f(); }; }, Qt::Key_Down, nullptr},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        if (!G) {
            G = New<TDBGridVz>(Form);
            G->SetBounds(0, 0, 500, 300);
            G->SetParent(Form);
            G->SetDataSource(Src);
            G->SearchPanel()->SetEnabled(true);
            Application->ProcessMessages();
        }
        G->SearchPanel()->SetFilterEnabled(false);
        G->SetSearchEditorMode(true);
        Type(u"болт"_S);
        T->First();
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        c.Hook(G->SearchPanel(), [&] {
            ++calls;
            TDBGridVz* g = G;
            G = nullptr;
            g->Free();
        });
        QWidget* w = Editor();
        SendKey(w, c.Key, Qt::NoModifier, c.Text ? QString::fromUtf16(c.Text) : QString());
        Application->ProcessMessages();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        EXPECT_EQ(T->RecordCount(), 6);
        if (alive) FreeAndNil(G);
    }
}

// The options menu opened from the panel's button runs while the window goes on: a window closed
// meanwhile (the grid freed, the panel and its buttons with it) ends the press when the menu does.
TEST_F(SearchPanel, AGridFreedWhileTheOptionsMenuIsOpenEndsThePress) {
    G->SearchPanel()->SetPersistentShowing(true);
    Application->ProcessMessages();
    TNavFindButtonVz* options = Panel()->FindButtons[gnfbOptionsVz];
    ASSERT_TRUE(Panel()->Visible());
    ASSERT_TRUE(options->Visible());
    const TWeakRef<TDBGridVz> alive(G);
    int shown = 0;
    const TPopupMenuHook previous = TCustomPopupMenu::SetPopupHook([&](TCustomPopupMenu* Menu, int, int) -> TMenuItem* {
        ++shown;
        EXPECT_GT(Menu->Items()->Count(), 0);
        TDBGridVz* g = G;
        G = nullptr;
        g->Free();
        return nullptr;
    });
    SendMouse(options->Parent(), QEvent::MouseButtonPress,
              QPointF(options->Left() + options->Width() / 2, options->Top() + options->Height() / 2));
    Application->ProcessMessages();
    TCustomPopupMenu::SetPopupHook(previous);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(alive);
}

// A data set's after-scroll handler may free the grid while the panel steps to the next or the
// previous match, looks again for a changed text or takes its filter off (a window closed from
// it): the step ends there, on a grid that is gone.
TEST_F(SearchPanel, AScrollHandlerThatFreesTheGridEndsFindNextAndFindPrevious) {
    struct Case {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Mods;
        const char16_t* Text;
        int Button;  // -1: the key; -3: the key with filtering on typing
    } Cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, u"\r", -1},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, u"\r", -1},
        {"Down", Qt::Key_Down, Qt::NoModifier, nullptr, -1},
        {"Up", Qt::Key_Up, Qt::NoModifier, nullptr, -1},
        {"next button", 0, Qt::NoModifier, nullptr, gnfbFindNextVz},
        {"previous button", 0, Qt::NoModifier, nullptr, gnfbFindPrevVz},
        {"a typed letter", 0, Qt::NoModifier, u"ж", -1},
        {"Escape taking the filter off", Qt::Key_Escape, Qt::NoModifier, nullptr, -3},
    };
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Name);
        if (!G) {
            G = New<TDBGridVz>(Form);
            G->SetBounds(0, 0, 500, 300);
            G->SetParent(Form);
            G->SetDataSource(Src);
            G->SearchPanel()->SetEnabled(true);
            Application->ProcessMessages();
        }
        G->SearchPanel()->SetFilterEnabled(c.Button < -1);
        G->SearchPanel()->SetFilterOnTyping(c.Button == -3);
        G->SetSearchEditorMode(true);
        Type(u"крепёж"_S);
        WaitForCount();
        T->First();
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        T->AfterScroll = [&](TDataSet*) {
            if (!G) return;
            ++calls;
            TDBGridVz* g = G;
            G = nullptr;
            g->Free();
        };
        if (c.Button >= 0) {
            Panel()->FindButtonAction(static_cast<TDBGridVzNavigatorFindBtn>(c.Button));
        } else {
            SendKey(Editor(), c.Key, c.Mods, c.Text ? QString::fromUtf16(c.Text) : QString());
        }
        Application->ProcessMessages();
        T->AfterScroll = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        EXPECT_EQ(T->RecordCount(), 6);
        if (alive) FreeAndNil(G);
    }
}

// Applying the search filter changes what the table shows, and a handler of that change may free the
// grid (a window closed from it): Enter or the filter button ends there, touching neither the panel nor its editor.
TEST_F(SearchPanel, AChangeHandlerThatFreesTheGridEndsApplyingTheSearchFilter) {
    for (bool Button : {false, true}) {
        SCOPED_TRACE(Button ? "filter button" : "Enter");
        if (!G) {
            G = New<TDBGridVz>(Form);
            G->SetBounds(0, 0, 500, 300);
            G->SetParent(Form);
            G->SetDataSource(Src);
            G->SearchPanel()->SetEnabled(true);
            Application->ProcessMessages();
        }
        G->SearchPanel()->SetFilterEnabled(true);
        G->SearchPanel()->SetFilterOnTyping(false);
        G->SetSearchEditorMode(true);
        Type(u"болт"_S);
        WaitForCount();
        T->Last();
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        Src->OnDataChange = [&](TObject*, TField*) {
            if (!G) return;
            ++calls;
            TDBGridVz* g = G;
            G = nullptr;
            g->Free();
        };
        if (Button) Panel()->FindButtonAction(gnfbCancelSearchFilterVz);
        else SendKey(Editor(), Qt::Key_Return, Qt::NoModifier, u"\r"_S);
        Application->ProcessMessages();
        Src->OnDataChange = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        if (alive) FreeAndNil(G);
    }
}

namespace {

// The count covers the columns shown: a column hidden or shown again while a text is searched has
// the matches counted again over the columns shown now.
TEST_F(SearchPanel, ACountFollowsTheColumnsShownWhileSearching) {
    G->SetSearchEditorMode(true);
    Type(u"болт"_S);
    WaitForCount();
    ASSERT_EQ(Panel()->FoundCells, 4);
    // "болт" twice in Name, twice in Part.
    G->Columns()->Items(2)->SetVisible(false);
    Application->ProcessMessages();
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 2);
    EXPECT_EQ(Panel()->GetFoundInfoText(), u"2"_S);
    G->Columns()->Items(2)->SetVisible(true);
    Application->ProcessMessages();
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 4);
    G->Columns()->Items(1)->SetVisible(false);
    Application->ProcessMessages();
    WaitForCount();
    EXPECT_EQ(Panel()->FoundCells, 2);
    EXPECT_EQ(Panel()->GetFoundInfoText(), u"2"_S);
    // a width changes nothing that is counted: the count stands
    const TSearchResultThread* counted = Panel()->SearchResultThread();
    G->Columns()->Items(1)->SetWidth(G->Columns()->Items(1)->Width() + 30);
    Application->ProcessMessages();
    EXPECT_EQ(Panel()->SearchResultThread(), counted);
    EXPECT_TRUE(Panel()->SearchResultFinished());
    EXPECT_EQ(Panel()->FoundCells, 2);
    Key(Qt::Key_Escape);
}

// Records edited, added or deleted while a text is searched change what matches: the count is
// made again once the changes are over, one count for a whole run of them.
TEST_F(SearchPanel, ACountFollowsRecordsEditedAddedOrDeletedWhileSearching) {
    G->SetSearchEditorMode(true);
    Type(u"болт"_S);
    WaitForCount();
    ASSERT_EQ(Panel()->FoundCells, 4);
    struct Step {
        const char* What;
        std::function<void()> Change;
        int Count;
    } Steps[] = {
        {"edited to match", [&] {
             ASSERT_TRUE(T->Locate(u"Id"_S, Variant(4), {}));
             T->Edit();
             T->FieldByName(u"Name"_S)->SetAsString(u"Болт М12"_S);
             T->Post();
         }, 5},
        {"edited not to match", [&] {
             ASSERT_TRUE(T->Locate(u"Id"_S, Variant(3), {}));
             T->Edit();
             T->FieldByName(u"Part"_S)->SetAsString(u"под винт"_S);
             T->Post();
         }, 4},
        {"deleted", [&] {
             ASSERT_TRUE(T->Locate(u"Id"_S, Variant(6), {}));
             T->Delete();
         }, 2},
        {"added", [&] { T->AppendRecord({Variant(7), u"болт М6"_S, u"крепёж"_S}); }, 3},
        // the count asked for outlives the panel's window
        {"edited, the panel's window made anew", [&] {
             ASSERT_TRUE(T->Locate(u"Id"_S, Variant(7), {}));
             T->Edit();
             T->FieldByName(u"Part"_S)->SetAsString(u"болт"_S);
             T->Post();
             Panel()->RecreateWnd();
         }, 4},
        {"edited after that", [&] {
             ASSERT_TRUE(T->Locate(u"Id"_S, Variant(7), {}));
             T->Edit();
             T->FieldByName(u"Part"_S)->SetAsString(u"крепёж"_S);
             T->Post();
         }, 3},
        {"many added at once", [&] {
             T->DisableControls();
             for (int i = 0; i < 500; ++i) T->AppendRecord({Variant(100 + i), u"болт"_S, u"x"_S});
             T->EnableControls();
         }, 503},
    };
    for (const Step& S : Steps) {
        S.Change();
        Application->ProcessMessages();
        WaitForCount();
        EXPECT_EQ(Panel()->FoundCells, S.Count) << S.What;
        EXPECT_EQ(Panel()->GetFoundInfoText(), String::number(S.Count)) << S.What;
    }
    Key(Qt::Key_Escape);
}

}  // namespace

namespace {

// Searched in the current column alone, the count is of that column's matches: stepping to another
// column counts again there; searched in the whole grid, a step to another column counts nothing
// again.
TEST_F(SearchPanel, ACountOfTheCurrentColumnFollowsTheColumnSteppedTo) {
    G->SetSearchEditorMode(true);
    G->SetSelectedIndex(1);
    G->SearchPanel()->SetSearchScope(gssCurrentColumnVz);
    Type(u"болт"_S);
    WaitForCount();
    ASSERT_EQ(Panel()->FoundCells, 2);
    const struct {
        int Column;
        int Count;
    } steps[] = {{0, 0}, {2, 2}, {1, 2}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Column);
        G->SetSelectedIndex(s.Column);
        Application->ProcessMessages();
        WaitForCount();
        EXPECT_EQ(Panel()->FoundCells, s.Count);
        EXPECT_EQ(Panel()->GetFoundInfoText(), IntToStr(s.Count));
    }
    G->SetSelectedIndex(0);
    Application->ProcessMessages();
    WaitForCount();
    ASSERT_EQ(Panel()->FoundCells, 0);
    G->SearchPanel()->SetSearchScope(gssEntireGridVz);
    WaitForCount();
    ASSERT_EQ(Panel()->FoundCells, 4);
    const TSearchResultThread* counted = Panel()->SearchResultThread();
    G->SetSelectedIndex(2);
    Application->ProcessMessages();
    EXPECT_EQ(Panel()->SearchResultThread(), counted);
    EXPECT_EQ(Panel()->FoundCells, 4);
    Key(Qt::Key_Escape);
}

}  // namespace

namespace {

// A cell test whose handler frees the grid (and its panel with it) or the grid's table while the
// matches are counted: the count ends at that cell, the window goes on answering (the count's
// thread, waiting for the very call that freed them, is not waited for) and nothing freed is
// touched again.
struct SearchPanelFreedByACellTest : SearchPanel {
    enum TWhat { FreeGrid, FreeTable };
    void CountAndFree(TWhat What, bool InThread) {
        for (int i = 0; i < 400; ++i) T->AppendRecord({Variant(100 + i), u"болт"_S, u"x"_S});
        bool armed = false;
        G->SearchPanel()->OnCheckCellHitSearch = [&, What](TCustomDBGridVz* Grid, TColumnVz* Column, bool& Accept) {
            if (armed && T && T->FieldByName(u"Id"_S)->AsInteger() == 300) {
                armed = false;
                if (What == FreeGrid) {
                    G = nullptr;
                    Grid->Free();
                } else {
                    FreeAndNil(T);
                }
                return;
            }
            Grid->DefaultCheckCellHitSearchPanelData(Column, Accept);
        };
        G->SetSearchEditorMode(true);
        Type(u"болт"_S);
        WaitForCount();
        ASSERT_EQ(Panel()->FoundCells, 404);
        armed = true;
        if (InThread) {
            Panel()->UpdateFoundInfo();
            QElapsedTimer t;
            t.start();
            while (armed && t.elapsed() < 10000) CheckSynchronize(10);
            ASSERT_FALSE(armed) << "the count never reached the record";
            if (G) WaitForCount();
        } else {
            Panel()->UpdateFoundInfoNoThread();
        }
        Application->ProcessMessages();
        if (What == FreeGrid) {
            EXPECT_EQ(G, nullptr);
        } else {
            ASSERT_NE(G, nullptr);
            EXPECT_EQ(Panel()->FoundCells, -1);
        }
    }
};

TEST_F(SearchPanelFreedByACellTest, TheGridWhileItsThreadCounts) { CountAndFree(FreeGrid, true); }
TEST_F(SearchPanelFreedByACellTest, TheTableWhileItsThreadCounts) { CountAndFree(FreeTable, true); }
TEST_F(SearchPanelFreedByACellTest, TheGridWhileCountedInOneGo) { CountAndFree(FreeGrid, false); }
TEST_F(SearchPanelFreedByACellTest, TheTableWhileCountedInOneGo) { CountAndFree(FreeTable, false); }

}  // namespace

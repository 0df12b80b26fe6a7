// The grid's search object driven on its own, over a data grid that has no window: the cell test's
// options, the in-place search's letters, keys and time-out, and the order the grid, its search
// filter and the data set it hooked go away in.
#include "grid/dbgrid/gridinplacevz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "platform/gui/shortcuts.h"
#include "platform/testing/memdata.h"
#include "windowlessgrid.h"

#include <QElapsedTimer>

using namespace sdelka::test;

namespace {

class SearchFeatureTest : public WindowlessGridTest {
protected:
    void SetUp() override {
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 20);
        T->FieldDefs()->Add(u"Qty"_S, ftInteger);
        T->CreateDataSet();
        for (const char16_t* n : {u"Болт", u"Гайка", u"Гвоздь", u"гвоздик"}) T->AppendRecord({String::fromUtf16(n), Variant(1)});
        MakeGrid();
        ASSERT_EQ(G->SelectedIndex(), 0);
    }
    TDBGridSearchVz* S() { return G->Search(); }
    String Name() { return T->FieldByName(u"Name"_S)->AsString(); }
};

TEST_F(SearchFeatureTest, TheCellTestFollowsTheSettingsOptionsAndScope) {
    const struct {
        const char16_t* Search;
        const char16_t* Cell;
        bool CaseSensitive, WholeWords, BeginsWith;
        bool Hit;
    } cases[] = {
        {u"болт", u"Болт М8", false, false, false, true},
        {u"болт", u"Болт М8", true, false, false, false},
        {u"олт", u"Болт М8", false, false, false, true},
        {u"олт", u"Болт М8", false, false, true, false},   // not at the start
        {u"болт", u"Болт М8", false, false, true, true},
        {u"болт", u"Болты", false, true, false, false},    // a part of a word
        {u"болт", u"под болт", false, true, false, true},
        {u"болт", u"", false, false, false, false},        // an empty cell holds no text
        {u"", u"", false, false, false, true},
    };
    TDBGridSearchPanelVz* p = G->SearchPanel();
    for (const auto& c : cases) {
        p->StoreSearchingText(String::fromUtf16(c.Search));
        p->SetCaseSensitive(c.CaseSensitive);
        p->SetWholeWords(c.WholeWords);
        p->SetCellBeginsWithMode(c.BeginsWith);
        const String cell = String::fromUtf16(c.Cell);
        EXPECT_EQ(S()->TextHits(cell), c.Hit) << cell.toStdString() << " / " << String::fromUtf16(c.Search).toStdString();
        bool accept = !c.Hit;
        G->CheckCellHitSearchPanelText(cell, accept);  // the grid's member answers the same
        EXPECT_EQ(accept, c.Hit);
    }

    // The current record's cells: with the current column's scope another column never hits, and
    // no searching text takes every cell.
    p->SetCaseSensitive(false);
    p->SetWholeWords(false);
    p->SetCellBeginsWithMode(false);
    p->StoreSearchingText(u"1"_S);
    TColumnVz* qty = G->Columns()->Items(1);
    bool accept = false;
    S()->DefaultCheckCellHit(qty, accept);
    EXPECT_TRUE(accept);
    p->SetSearchScope(gssCurrentColumnVz);
    S()->DefaultCheckCellHit(qty, accept);
    EXPECT_FALSE(accept);
    p->StoreSearchingText(String());
    S()->DefaultCheckCellHit(qty, accept);
    EXPECT_TRUE(accept);
}

TEST_F(SearchFeatureTest, TheEditorModeActivatesThePanelAtTheSelectedColumn) {
    G->SetSelectedIndex(1);
    TDBGridSearchPanelVz* p = G->SearchPanel();
    p->SetEnabled(true);
    S()->SetEditorMode(true);
    EXPECT_TRUE(G->SearchEditorMode());
    EXPECT_TRUE(p->Active());
    EXPECT_EQ(p->FoundColumnIndex(), 1);
    // The settings switch it through the same object.
    p->SetActive(false);
    EXPECT_FALSE(S()->EditorMode());
    EXPECT_FALSE(p->Active());
}

TEST_F(SearchFeatureTest, TheInplaceSearchTakesTheFoundLettersAndEndsOnItsTimeOut) {
    S()->StartInplaceSearch(u"гв"_S, -1, ltdAllVz);
    EXPECT_TRUE(G->InplaceSearching());
    EXPECT_EQ(Name(), u"Гвоздь"_S);
    // The letters take the case of the value found.
    EXPECT_EQ(S()->InplaceSearchText(), u"Гв"_S);
    S()->StartInplaceSearch(u"оздик"_S, -1, ltdAllVz);
    EXPECT_EQ(Name(), u"гвоздик"_S);
    EXPECT_EQ(G->InplaceSearchText(), u"гвоздик"_S);

    // A time-out ends the search through the grid's timer, with no window.
    S()->StartInplaceSearch(String(), 5, ltdAllVz);
    EXPECT_EQ(S()->InplaceSearchTimeOut(), 5);
    QElapsedTimer t;
    t.start();
    while (S()->InplaceSearching() && t.elapsed() < 2000) ProcessEvents();
    EXPECT_FALSE(S()->InplaceSearching());
    EXPECT_TRUE(S()->InplaceSearchText().isEmpty());
    EXPECT_EQ(Name(), u"гвоздик"_S) << "the record found stays current";
}

TEST_F(SearchFeatureTest, TheSearchKeysInTheGridsKeyMap) {
    G->SetOptionsVz(G->OptionsVz() + dghIncSearch);
    const TShortCut searchKey = DBGridVzInplaceSearchKey();
    Word searchWord = 0;
    TShiftState searchShift;
    ShortCutToKey(searchKey, searchWord, searchShift);
    Word key = 'F';
    // Not searching, an ordinary key is not the search's.
    EXPECT_FALSE(S()->KeyDown(key, TShiftState{}, ShortCut(key, TShiftState{})));
    EXPECT_EQ(key, Word('F'));
    // The in-place search's key starts a search with no time-out and ends the key map there.
    key = searchWord;
    EXPECT_TRUE(S()->KeyDown(key, searchShift, searchKey));
    EXPECT_EQ(key, 0);
    EXPECT_TRUE(S()->InplaceSearching());
    EXPECT_EQ(S()->InplaceSearchTimeOut(), -1);

    S()->StartInplaceSearch(u"гай"_S, -1, ltdAllVz);
    ASSERT_EQ(S()->InplaceSearchText(), u"Гай"_S);
    // Backspace takes back a letter; the grid's key map still sees the key.
    key = VK_BACK;
    EXPECT_FALSE(S()->KeyDown(key, TShiftState{}, ShortCut(key, TShiftState{})));
    EXPECT_EQ(key, Word(VK_BACK));
    EXPECT_EQ(S()->InplaceSearchText(), u"Га"_S);
    // Enter, Escape and F2 end the search and go on to the grid.
    for (Word k : {Word(VK_RETURN), Word(VK_ESCAPE), Word(VK_F2)}) {
        S()->StartInplaceSearch(String(), -1, ltdAllVz);
        key = k;
        EXPECT_FALSE(S()->KeyDown(key, TShiftState{}, ShortCut(key, TShiftState{})));
        EXPECT_EQ(key, k);
        EXPECT_FALSE(S()->InplaceSearching()) << k;
    }
    // Without the in-place search and the find dialog the key is not the search's.
    G->SetOptionsVz(G->OptionsVz() - dghIncSearch - dghDialogFind);
    key = searchWord;
    EXPECT_FALSE(S()->KeyDown(key, searchShift, searchKey));
    EXPECT_FALSE(S()->InplaceSearching());
}

// The search filter hooks a data set's record filter; whichever of the grid and that data set goes
// first, the other is left whole and the application's own handler is back in place.
TEST_F(SearchFeatureTest, TheGridAndAHookedDataSetGoInEitherOrder) {
    for (const bool dataSetFirst : {false, true}) {
        SCOPED_TRACE(dataSetFirst ? "the data set first" : "the grid first");
        auto* d = New<TTestTableDataSet>(nullptr);
        d->FieldDefs()->Add(u"Name"_S, ftString, 30);
        d->CreateDataSet();
        for (const char16_t* n : {u"Болт М8", u"Гайка", u"Болт М10", u"Шайба"}) d->AppendRecord({String::fromUtf16(n)});
        int ownCalls = 0;
        // The application's own filter hides the washers.
        d->SetOnFilterRecord([&](TDataSet* DataSet, bool& Accept) {
            ++ownCalls;
            Accept = DataSet->FieldByName(u"Name"_S)->AsString() != u"Шайба"_S;
        });
        d->SetFiltered(true);
        ASSERT_EQ(d->RecordCount(), 3);
        auto* src = New<TDataSource>(nullptr);
        src->SetDataSet(d);
        auto* g = New<TDBGridVz>(nullptr);
        g->SetDataSource(src);
        g->SearchPanel()->StoreSearchingText(u"болт"_S);
        g->ApplySearchFilter(u"болт"_S);
        g->Search()->StartInplaceSearch(u"б"_S, 1000, ltdAllVz);  // its timer armed
        EXPECT_EQ(d->RecordCount(), 2);
        EXPECT_EQ(g->Search()->FilterText(), u"болт"_S);
        if (dataSetFirst) {
            d->Free();
            EXPECT_TRUE(g->Search()->FilterText().isEmpty()) << "the filter went with its data set";
            g->Free();
            src->Free();
        } else {
            g->Free();
            src->Free();
            ProcessEvents();
            ownCalls = 0;
            d->SetFiltered(false);
            d->SetFiltered(true);
            EXPECT_EQ(d->RecordCount(), 3) << "the application's filter alone";
            EXPECT_GT(ownCalls, 0);
            d->Free();
        }
        ProcessEvents();
    }
}

}  // namespace

// The grid's search object driven on its own, over a data grid that has no window or over a host of
// its own: the cell test's options, the in-place search's letters, keys and time-out, the find
// dialog's key, a descendant's cell test and find dialog taking part, and the order the grid, its
// search filter and the data set it hooked go away in.
#include "grid/dbgrid/gridcentervz.h"
#include "grid/dbgrid/gridinplacevz.h"
#include "grid/dbgrid/textsearchgridvz.h"
#include "platform/gui/shortcuts.h"
#include "platform/testing/memdata.h"
#include "windowlessgrid.h"

#include <QElapsedTimer>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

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

// Outside the grid the panel's own flag is its state: a search the grid ended while its editor had
// lost the focus, or one begun outside and left there when the panel came back into the grid, does
// not read as still running once the panel is outside again.
TEST_F(SearchFeatureTest, ThePanelOutsideTheGridIsNotLeftActiveByAnEarlierSearch) {
    TDBGridSearchPanelVz* p = G->SearchPanel();
    p->SetEnabled(true);
    S()->SetEditorMode(true);  // the grid has no window: the find editor never has the focus
    S()->SetEditorMode(false);
    p->SetLocation(splExternal);
    EXPECT_FALSE(p->Active());

    p->SetActive(true);
    EXPECT_TRUE(p->Active());
    p->SetLocation(splGridTopVz);
    EXPECT_FALSE(p->Active());
    p->SetLocation(splExternal);
    EXPECT_FALSE(p->Active());
    p->SetActive(true);  // and it starts again from there
    EXPECT_TRUE(p->Active());
    p->SetActive(false);
    EXPECT_FALSE(p->Active());

    // Switched off while a search runs there, the panel no longer reads as searching, and once
    // enabled again a search starts afresh.
    p->SetActive(true);
    p->SetEnabled(false);
    EXPECT_FALSE(p->Active());
    EXPECT_FALSE(p->Visible());
    p->SetEnabled(true);
    EXPECT_FALSE(p->Active());
    p->SetActive(true);
    EXPECT_TRUE(p->Active());
}

TEST_F(SearchFeatureTest, TheInplaceSearchTakesTheFoundLettersAndEndsOnItsTimeOut) {
    S()->StartInplaceSearch(u"гв"_S, -1, ltdAllVz);
    EXPECT_TRUE(G->InplaceSearching());
    EXPECT_EQ(Name(), u"Гвоздь"_S);
    // The letters take the case of the value found.
    EXPECT_EQ(S()->InplaceSearchText(), u"Гв"_S);
    S()->StartInplaceSearch(u"оздик"_S, -1, ltdAllVz);
    EXPECT_EQ(Name(), u"гвоздик"_S);
    EXPECT_EQ(S()->InplaceSearchText(), u"гвоздик"_S);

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

// The search filter keeps to the text it was applied with: text typed on afterwards (or deleted)
// without applying decides nothing when records are posted or the data set filters again, over
// the in-memory table and over a data set the filter hooks alike.
TEST_F(SearchFeatureTest, TheSearchFilterKeepsToItsAppliedTextWhileTheDataChanges) {
    auto* d = New<TTestTableDataSet>(Owner);
    d->FieldDefs()->Add(u"Name"_S, ftString, 30);
    d->CreateDataSet();
    for (const char16_t* n : {u"Болт", u"Гайка", u"Гвоздь", u"гвоздик"}) d->AppendRecord({String::fromUtf16(n)});
    for (TDataSet* ds : {static_cast<TDataSet*>(T), static_cast<TDataSet*>(d)}) {
        SCOPED_TRACE(ds == T ? "the in-memory table" : "a hooked data set");
        Src->SetDataSet(ds);
        auto names = [ds] {
            std::vector<String> r;
            for (ds->First(); !ds->Eof(); ds->Next()) r.push_back(ds->FieldByName(u"Name"_S)->AsString());
            return r;
        };
        auto rename = [ds](const String& From, const String& To) {
            ASSERT_TRUE(ds->Locate(u"Name"_S, From, {}));
            ds->Edit();
            ds->FieldByName(u"Name"_S)->SetAsString(To);
            ds->Post();
        };
        TDBGridSearchPanelVz* p = G->SearchPanel();
        p->StoreSearchingText(u"гв"_S);
        G->ApplySearchFilter(u"гв"_S);
        ASSERT_EQ(names(), (std::vector<String>{u"Гвоздь"_S, u"гвоздик"_S}));
        for (const char16_t* typed : {u"гай", u""}) {
            p->StoreSearchingText(String::fromUtf16(typed));
            rename(u"Гвоздь"_S, u"Гвозди"_S);
            rename(u"Гвозди"_S, u"Гвоздь"_S);
            ds->SetFiltered(false);
            ds->SetFiltered(true);
            EXPECT_EQ(names(), (std::vector<String>{u"Гвоздь"_S, u"гвоздик"_S}));
            EXPECT_EQ(p->SearchingText(), String::fromUtf16(typed)) << "the typed text stays the editor's";
        }
        // A record edited away from the applied text still leaves the filtered records.
        rename(u"гвоздик"_S, u"шуруп"_S);
        if (ds != T) {
            ds->SetFiltered(false);
            ds->SetFiltered(true);
        }
        EXPECT_EQ(names(), std::vector<String>{u"Гвоздь"_S});
        G->ClearSearchFilter();
        EXPECT_EQ(names().size(), 4u);
        rename(u"шуруп"_S, u"гвоздик"_S);
    }
}

// Switching the panel or its filtering off takes an applied search filter off: the records do not
// stay narrowed with nothing on screen to say so or to undo it.
TEST_F(SearchFeatureTest, SwitchingThePanelOrItsFilteringOffTakesTheSearchFilterOff) {
    TDBGridSearchPanelVz* p = G->SearchPanel();
    struct Case {
        const char* What;
        void (TDBGridSearchPanelVz::*Set)(bool);
    } Cases[] = {{"panel off", &TDBGridSearchPanelVz::SetEnabled},
                 {"filtering off", &TDBGridSearchPanelVz::SetFilterEnabled}};
    const int all = T->RecordCount();
    for (const Case& C : Cases) {
        (p->*C.Set)(true);
        p->StoreSearchingText(u"гв"_S);
        G->ApplySearchFilter(u"гв"_S);
        ASSERT_EQ(T->RecordCount(), 2) << C.What;
        (p->*C.Set)(false);
        EXPECT_EQ(T->RecordCount(), all) << C.What;
        (p->*C.Set)(true);
    }
}

// Likewise the scope and the options: switched in the panel, or another column made current, after
// the filter was applied, they decide nothing about the records it lets through.
TEST_F(SearchFeatureTest, TheSearchFilterKeepsToItsAppliedScopeAndOptions) {
    TDBGridSearchPanelVz* p = G->SearchPanel();
    p->SetSearchScope(gssCurrentColumnVz);
    p->StoreSearchingText(u"гв"_S);
    G->ApplySearchFilter(u"гв"_S);
    auto names = [this] {
        std::vector<String> r;
        for (T->First(); !T->Eof(); T->Next()) r.push_back(Name());
        return r;
    };
    const std::vector<String> applied{u"Гвоздь"_S, u"гвоздик"_S};
    ASSERT_EQ(names(), applied);
    G->SetSelectedIndex(1);
    p->SetSearchScope(gssEntireGridVz);
    p->SetCaseSensitive(true);
    p->SetCellBeginsWithMode(true);
    for (T->First(); !T->Eof(); T->Next()) {
        T->Edit();
        T->FieldByName(u"Qty"_S)->SetAsInteger(7);
        T->Post();
    }
    EXPECT_EQ(names(), applied);
    EXPECT_EQ(G->SelectedIndex(), 1);
    EXPECT_TRUE(p->CaseSensitive());
    // Applied again, the filter takes the settings as they are now.
    G->ApplySearchFilter(u"гв"_S);
    EXPECT_EQ(names(), std::vector<String>{u"гвоздик"_S});
    G->ClearSearchFilter();
}

// A host that answers the options and records the find dialogs asked for; the grid itself is never
// reached on these paths.
class TFindKeyHostVz final : public IDBGridSearchHostVz {
public:
    bool IncSearch = false, DialogFind = false, Modal = true;
    std::vector<std::pair<String, bool>> Dialogs;

    [[noreturn]] static void Unreached() { throw std::logic_error("the search reached the grid"); }
    TCustomDBAxisGridVz& Control() override { Unreached(); }
    TCustomDBGridVz* Grid() override { Unreached(); }
    TDBGridColumnsVz* Columns() override { Unreached(); }
    TColumnsVzList VisibleColumns() override { Unreached(); }
    TColumnVz* FirstVisibleColumn() override { Unreached(); }
    std::vector<TColumnVz*> SelectedColumns() override { Unreached(); }
    IMemTableVz* MemTable() override { return nullptr; }
    IDBGridCenterHostVz* FilterModels() override { Unreached(); }
    IDBGridVzScrollBarExtraPanelVz* ScrollBarExtraPanel() override { return nullptr; }
    TDBGridSearchPanelVz* CreateSearchPanel() override { Unreached(); }
    bool RowSelect() override { return false; }
    bool AlwaysShowSelection() override { return false; }
    bool InplaceSearchAllowed() override { return IncSearch; }
    bool FindDialogAllowed() override { return DialogFind; }
    bool InplaceSearchPreferred() override { return false; }
    bool AlwaysShowEditor() override { return false; }
    int TopDataOffset() override { Unreached(); }
    void TopPanelExtent(int&, int&) override { Unreached(); }
    int TopIndent() override { Unreached(); }
    void UpdateTopIndent() override { Unreached(); }
    void ScrollDataColIntoView(int) override { Unreached(); }
    void ShowFoundRecord() override { Unreached(); }
    void SyncGroupedRow() override { Unreached(); }
    void RestoreAutoEditor() override { Unreached(); }
    void RecalcSums() override { Unreached(); }
    void CheckCellHit(TColumnVz*, bool&) override { Unreached(); }
    void GetCellTextForSearch(TColumnVz*, String&) override { Unreached(); }
    int PaintSearchHighlights(TColumnVz*, TCanvas*, TColor, bool, bool, bool, const String&, const TCellTextLayoutVz&,
                              const TStrings*) override {
        Unreached();
    }
    void InplaceSearchTimeout() override { Unreached(); }
    bool LocateText(const String&, const String&, TLocateTextOptionsVz, TLocateTextDirectionVz, TLocateTextMatchingVz,
                    TLocateTextTreeFindRangeVz, int, const TLocateTextCheckCellVz&) override {
        Unreached();
    }
    bool IsFindDialogShowAsModal() override { return Modal; }
    void ShowFindDialog(const String& Text, bool Modal) override { Dialogs.emplace_back(Text, Modal); }
};

// The find dialog's key opens the dialog through the host, as modal as the host says, only where
// the dialog is allowed; otherwise the key goes on to the grid untouched.
TEST(SearchFeatureHostTest, TheFindDialogKeyOpensTheHostsDialogWhereItIsAllowed) {
    const TShortCut findKey = DBGridVzFindDialogKey();
    Word findWord = 0;
    TShiftState findShift;
    ShortCutToKey(findKey, findWord, findShift);
    const struct {
        bool DialogFind, Modal, Taken;
    } cases[] = {{true, true, true}, {true, false, true}, {false, true, false}};
    for (const auto& c : cases) {
        auto host = std::make_unique<TFindKeyHostVz>();
        TFindKeyHostVz* h = host.get();
        h->DialogFind = c.DialogFind;
        h->Modal = c.Modal;
        TDBGridSearchVz search(std::move(host));
        Word key = findWord;
        EXPECT_EQ(search.KeyDown(key, findShift, findKey), c.Taken);
        EXPECT_EQ(key, c.Taken ? 0 : findWord);
        const std::vector<std::pair<String, bool>> want =
            c.Taken ? std::vector<std::pair<String, bool>>{{String(), c.Modal}} : std::vector<std::pair<String, bool>>{};
        EXPECT_EQ(h->Dialogs, want) << c.DialogFind << c.Modal;
        EXPECT_FALSE(search.InplaceSearching());
    }
}

// A descendant that tests the cells its own way (a quantity hits from the number searched up) and
// opens its find dialog modeless: the search reaches both through the grid.
class TOwnWaySearchGridVz : public TDBGridVz {
    SDELKA_CLASS(TOwnWaySearchGridVz, TDBGridVz)
protected:
    explicit TOwnWaySearchGridVz(TComponent* AOwner) : TDBGridVz(AOwner) {}
    ~TOwnWaySearchGridVz() override = default;

public:
    void CheckCellHitSearchPanelData(TColumnVz* Column, bool& Accept) override {
        Accept = Column->FieldName() == u"Qty"_S && Column->Field()->AsInteger() >= SearchPanel()->SearchingText().toInt();
    }
    bool IsFindDialogShowAsModal() override { return false; }
};

TEST_F(SearchFeatureTest, ADescendantsCellTestAndFindDialogTakePart) {
    T->First();
    for (int qty : {1, 2, 4, 3}) {
        T->Edit();
        T->FieldByName(u"Qty"_S)->SetAsInteger(qty);
        T->Post();
        T->Next();
    }
    auto* g = New<TOwnWaySearchGridVz>(Owner);
    g->SetDataSource(Src);
    g->SearchPanel()->StoreSearchingText(u"3"_S);
    g->ApplySearchFilter(u"3"_S);
    EXPECT_EQ(T->RecordCount(), 2) << "the records of 3 and more";
    g->ClearSearchFilter();
    EXPECT_EQ(T->RecordCount(), 4);
    // The panel's search moves to the next hit by the descendant's test too.
    T->First();
    ASSERT_TRUE(g->SearchPanel()->FindNext());
    EXPECT_EQ(Name(), u"Гвоздь"_S);

    // The find dialog's key opens the dialog modeless, as the descendant says.
    TDBGridVzFindDialogProc saved = ExecuteDBGridVzFindDialogProc;
    std::vector<bool> modal;
    ExecuteDBGridVzFindDialogProc = [&](TCustomDBGridVz* Grid, const String&, const String&, bool Modal) {
        EXPECT_EQ(Grid, g);
        modal.push_back(Modal);
    };
    g->SetOptionsVz(g->OptionsVz() - dghIncSearch + dghDialogFind);
    Word key = 0;
    TShiftState shift;
    ShortCutToKey(DBGridVzFindDialogKey(), key, shift);
    const bool taken = g->Search()->KeyDown(key, shift, DBGridVzFindDialogKey());
    ExecuteDBGridVzFindDialogProc = saved;
    EXPECT_TRUE(taken);
    EXPECT_EQ(modal, std::vector<bool>{false});
}

}  // namespace

namespace {

// A data set's after-scroll handler may free the grid while the in-place search moves to a match
// (a window closed from it): the search, which goes with the grid, ends there.
TEST_F(SearchFeatureTest, AScrollHandlerThatFreesTheGridEndsTheInPlaceSearch) {
    enum How { hTyped, hNextKey, hPriorKey };
    for (const How how : {hTyped, hNextKey, hPriorKey}) {
        SCOPED_TRACE(int(how));
        if (!G) MakeGrid();
        G->SetOptionsVz(G->OptionsVz() + dghIncSearch);
        T->First();
        if (how != hTyped) {
            S()->StartInplaceSearch(u"г"_S, -1, ltdAllVz);
            ASSERT_EQ(Name(), u"Гайка"_S);
            if (how == hPriorKey) {
                Word key = 0;
                TShiftState shift;
                ShortCutToKey(DBGridVzInplaceSearchNextKey(), key, shift);
                S()->KeyDown(key, shift, DBGridVzInplaceSearchNextKey());
                ASSERT_EQ(Name(), u"Гвоздь"_S);
            }
        }
        const TWeakRef<TDBGridVz> alive(G);
        int calls = 0;
        T->AfterScroll = [&](TDataSet*) {
            if (!G) return;
            ++calls;
            TDBGridVz* g = G;
            G = nullptr;
            g->Free();
        };
        if (how == hTyped) {
            S()->StartInplaceSearch(u"гв"_S, -1, ltdAllVz);
        } else {
            const TShortCut sc = how == hNextKey ? DBGridVzInplaceSearchNextKey() : DBGridVzInplaceSearchPriorKey();
            Word key = 0;
            TShiftState shift;
            ShortCutToKey(sc, key, shift);
            // The grid's key map stops with the grid.
            EXPECT_TRUE(alive->Search()->KeyDown(key, shift, sc));
        }
        T->AfterScroll = nullptr;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(alive);
        EXPECT_EQ(T->RecordCount(), 4);
    }
}

}  // namespace

namespace {

// The footers' count handler frees the grid (a window closed by it) at whichever count the search
// filter runs, as the table is filtered or as the grid counts the records left, when the filter is
// applied or cleared: the filter ends there, and no filter of the grid that went stays on the table.
TEST_F(SearchFeatureTest, AFooterCountHandlerThatFreesTheGridEndsTheSearchFilter) {
    for (const bool clearing : {false, true}) {
        for (int freeAt = 1; freeAt <= 3; ++freeAt) {
            SCOPED_TRACE(std::string(clearing ? "cleared, " : "applied, ") + std::to_string(freeAt));
            if (!G) MakeGrid();
            G->SetFooterRowCount(1);
            G->Columns()->Items(1)->Footer()->SetValueType(fvtSum);
            G->SumList()->SetActive(true);
            if (clearing) G->ApplySearchFilter(u"гв"_S);
            const TWeakRef<TDBGridVz> alive(G);
            int calls = 0;
            G->OnSumListAfterRecalcAll = [&](TObject*) {
                if (++calls == freeAt && G) std::exchange(G, nullptr)->Free();
            };
            if (clearing) G->ClearSearchFilter();
            else G->ApplySearchFilter(u"гв"_S);
            ProcessEvents();
            if (alive) {
                EXPECT_LT(calls, freeAt);
                std::exchange(G, nullptr)->Free();
            }
            ProcessEvents();
            // The table filters its records again with no search of the grid that went.
            T->AppendRecord({Variant(u"Шайба"_S), Variant(1)});
            T->First();
            EXPECT_FALSE(T->Eof());
            T->Last();
            EXPECT_EQ(Name(), u"Шайба"_S);
            T->Delete();
        }
    }
}

}  // namespace

namespace {

// A handler of the data's change frees the grid (a window closed by it) as the search filter hooks
// a data set and filters it, or as the filter is cleared: that ends there, the application's own
// record filter is back on the data set and filters it alone (none: the data set shows every
// record), and nothing calls into the grid that went.
TEST_F(SearchFeatureTest, AGridFreedAsTheSearchFilterFiltersADataSetGivesItsFilterBack) {
    for (const bool clearing : {false, true})
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "the data set filtered by the application" : "the data set with no filter");
        SCOPED_TRACE(clearing ? "cleared" : "applied");
        auto* d = New<TTestTableDataSet>(Owner);
        d->FieldDefs()->Add(u"Name"_S, ftString, 30);
        d->CreateDataSet();
        for (const char16_t* n : {u"Болт М8", u"Гайка", u"Болт М10", u"Шайба"}) d->AppendRecord({String::fromUtf16(n)});
        int ownCalls = 0;
        if (filtered) {
            d->SetOnFilterRecord([&](TDataSet* DataSet, bool& Accept) {
                ++ownCalls;
                Accept = DataSet->FieldByName(u"Name"_S)->AsString() != u"Шайба"_S;
            });
            d->SetFiltered(true);
        }
        auto* src = New<TDataSource>(Owner);
        src->SetDataSet(d);
        auto* g = New<TDBGridVz>(Owner);
        g->SetDataSource(src);
        const TWeakRef<TDBGridVz> alive(g);
        if (clearing) g->ApplySearchFilter(u"болт"_S);
        src->OnDataChange = [&](TObject*, TField*) {
            if (alive) g->Free();
        };
        if (clearing) g->ClearSearchFilter();
        else g->ApplySearchFilter(u"болт"_S);
        src->OnDataChange = nullptr;
        ASSERT_FALSE(alive);
        EXPECT_EQ(d->RecordCount(), filtered ? 3 : 4) << "the search filter left with its grid";
        ownCalls = 0;
        d->SetFiltered(false);
        d->SetFiltered(true);
        EXPECT_EQ(d->RecordCount(), filtered ? 3 : 4) << "the application's filter alone";
        EXPECT_EQ(ownCalls > 0, filtered);
        d->Free();
        src->Free();
    }
}

}  // namespace

namespace {

// The grid is given another data set while its search filter holds the first one's record filter:
// the first data set gets its own filter back, and a handler of its that frees the grid as it is
// filtered anew (a window closed by it) ends the grid's change of data sets there.
TEST_F(SearchFeatureTest, AGridFreedAsItsSearchFilterLeavesADataSetEndsThere) {
    auto* d = New<TTestTableDataSet>(Owner);
    d->FieldDefs()->Add(u"Name"_S, ftString, 30);
    d->CreateDataSet();
    for (const char16_t* n : {u"Болт М8", u"Гайка", u"Болт М10"}) d->AppendRecord({String::fromUtf16(n)});
    auto* src = New<TDataSource>(Owner);
    src->SetDataSet(d);
    auto* g = New<TDBGridVz>(Owner);
    g->SetDataSource(src);
    g->ApplySearchFilter(u"болт"_S);
    ASSERT_EQ(d->RecordCount(), 2);
    const TWeakRef<TDBGridVz> alive(g);
    d->AfterScroll = [&](TDataSet*) {
        if (alive) g->Free();
    };
    src->SetDataSet(T);
    d->AfterScroll = nullptr;
    EXPECT_FALSE(alive);
    EXPECT_EQ(d->RecordCount(), 3) << "the first data set shows every record again";
}

}  // namespace

// The grid's text search, the dataset-handler registry and the search panel settings.
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbgrid/datasethandlersvz.h"
#include "grid/memtable/memtablevz.h"
#include "platform/testing/computeddata.h"
#include "platform/testing/memdata.h"

#include "dbgridfixture.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "platform/gui/graphics.h"
#include "filtergrid.h"

#include <gtest/gtest.h>

#include <QThread>

#include <climits>

#include <QApplication>
#include <QKeyEvent>

namespace {

struct TextSearchFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    std::unique_ptr<TTestFilterGrid> G;
    TextSearchFixture() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftString, 20);
        T->FieldDefs()->Add(u"Kind"_S, ftString, 5);
        T->CreateDataSet();
        const char16_t* names[] = {u"x ABC y", u"xabc", u"abc", u"cab", u"ab"};
        for (int i = 0; i < 5; ++i) T->AppendRecord({Variant(i + 1), String::fromUtf16(names[i]), u"k"_S + QString::number(i + 1)});
        G = std::make_unique<TTestFilterGrid>(T.get(), std::initializer_list<const char16_t*>{u"Id", u"Name", u"Kind"});
        G->Selected = 1;
    }
    void GoTo(int Id) { ASSERT_TRUE(T->Locate(u"Id"_S, Id, {})); }
    int Current() { return T->FieldByName(u"Id"_S)->AsInteger(); }
};

TEST_F(TextSearchFixture, FindsByMatchingFromTheCellAfterTheCurrentOne) {
    const TLocateTextOptionsVz ci = {ltoCaseInsensitiveVz};
    const TLocateTextOptionsVz words = {ltoCaseInsensitiveVz, ltoWholeWordsVz};
    const struct {
        int Start;
        const char16_t* Text;
        TLocateTextOptionsVz Options;
        TLocateTextDirectionVz Direction;
        TLocateTextMatchingVz Matching;
        int Found;  // 0: not found (the position stays at Start)
    } cases[] = {
        {5, u"xabc", {}, ltdDownVz, ltmWholeVz, 2},          // past the last record the search wraps
        {2, u"xabc", {}, ltdDownVz, ltmWholeVz, 2},          // the start cell is tested last
        {1, u"abc", words, ltdDownVz, ltmAnyPartVz, 3},      // "xabc" is no whole word
        {4, u"abc", words, ltdDownVz, ltmAnyPartVz, 1},      // "x ABC y" is
        {3, u"ab", {}, ltdDownVz, ltmFromBegingVz, 5},       // "cab" does not begin with it
        {1, u"ab", {}, ltdDownVz, ltmWholeVz, 5},
        {3, u"ABC", {}, ltdDownVz, ltmAnyPartVz, 1},         // case-sensitive
        {3, u"ABC", ci, ltdUpVz, ltmAnyPartVz, 2},           // upwards
        {1, u"ab", ci, ltdUpVz, ltmWholeVz, 5},              // upwards past the first record
        {3, u"zzz", ci, ltdDownVz, ltmAnyPartVz, 0},
        {3, u"zzz", ci, ltdUpVz, ltmAnyPartVz, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(String::fromUtf16(c.Text).toStdString() + " from " + std::to_string(c.Start));
        GoTo(c.Start);
        const bool found = LocateTextInGrid(G.get(), String(), String::fromUtf16(c.Text), c.Options, c.Direction,
                                            c.Matching, 0, nullptr);
        EXPECT_EQ(found, c.Found != 0);
        EXPECT_EQ(Current(), c.Found ? c.Found : c.Start);
        EXPECT_EQ(G->Selected, 1);
    }
}

TEST_F(TextSearchFixture, AllFieldsFromTheFirstCellAndInsideSelectedRows) {
    // ltdAllVz starts at the first column of the first record; the hit's column is selected.
    GoTo(3);
    EXPECT_TRUE(LocateTextInGrid(G.get(), String(), u"k"_S, {ltoAllFieldsVz}, ltdAllVz, ltmAnyPartVz, 0, nullptr));
    EXPECT_EQ(Current(), 1);
    EXPECT_EQ(G->Selected, 2);
    // With the search panel active the hit goes to its found column instead.
    G->PanelActive = true;
    G->FoundColumn = 2;
    EXPECT_TRUE(LocateTextInGrid(G.get(), String(), u"xabc"_S, {ltoAllFieldsVz}, ltdDownVz, ltmWholeVz, 0, nullptr));
    EXPECT_EQ(Current(), 2);
    EXPECT_EQ(G->FoundColumn, 1);
    EXPECT_EQ(G->Selected, 2);
    G->PanelActive = false;

    // Inside a row selection only the selected records are visited, in the list's order.
    G->Selection = IFilterHostGridVz::gskRowsVz;
    for (int id : {4, 2}) {
        GoTo(id);
        G->Rows.push_back(T->GetBookmark());
    }
    GoTo(4);
    G->Selected = 1;
    std::vector<int> visited;
    const TLocateTextCheckCellVz visit = [&](int Column, bool& Found) {
        visited.push_back(Current() * 10 + Column);
        Found = false;
    };
    EXPECT_FALSE(LocateTextInGrid(G.get(), String(), u"abc"_S, {ltoInsideSelectionVz}, ltdDownVz, ltmAnyPartVz, 0, visit));
    // Record 3 between them is never visited; past the end the scope restarts once.
    EXPECT_EQ(visited, (std::vector<int>{21, 41, 21}));
    EXPECT_EQ(Current(), 4);
    EXPECT_TRUE(LocateTextInGrid(G.get(), String(), u"abc"_S, {ltoInsideSelectionVz, ltoCaseInsensitiveVz}, ltdDownVz,
                                 ltmAnyPartVz, 0, nullptr));
    EXPECT_EQ(Current(), 2);

    // A marked record deleted since, or hidden by a filter, is passed over, not gone to.
    GoTo(5);
    G->Rows.push_back(T->GetBookmark());
    GoTo(2);
    T->Delete();
    T->SetFilter(u"Id <> 5"_S);
    T->SetFiltered(true);
    GoTo(4);
    visited.clear();
    EXPECT_FALSE(LocateTextInGrid(G.get(), String(), u"abc"_S, {ltoInsideSelectionVz}, ltdDownVz, ltmAnyPartVz, 0, visit));
    EXPECT_EQ(visited, (std::vector<int>{41}));
    EXPECT_EQ(Current(), 4);

    // A rectangle from the deleted record 2 down to 4 holds no rows: nothing is found, nothing moves.
    G->Selection = IFilterHostGridVz::gskRectVz;
    G->RectLeft = 1;
    G->RectRight = 1;
    G->RectTop = G->Rows[1];
    GoTo(4);
    G->RectBottom = T->GetBookmark();
    visited.clear();
    EXPECT_FALSE(LocateTextInGrid(G.get(), String(), u"abc"_S, {ltoInsideSelectionVz}, ltdDownVz, ltmAnyPartVz, 0, visit));
    EXPECT_TRUE(visited.empty());
    EXPECT_EQ(Current(), 4);
}

TEST_F(TextSearchFixture, NothingToSearch) {
    for (auto& c : G->Columns) c->Visible = false;
    EXPECT_FALSE(LocateTextInGrid(G.get(), String(), u"ab"_S, {ltoAllFieldsVz}, ltdAllVz, ltmAnyPartVz, 0, nullptr));
    T->Close();
    EXPECT_FALSE(LocateTextInGrid(G.get(), String(), u"ab"_S, {}, ltdAllVz, ltmAnyPartVz, 0, nullptr));
    EXPECT_FALSE(LocateTextInGrid(nullptr, String(), u"ab"_S, {}, ltdAllVz, ltmAnyPartVz, 0, nullptr));
}

class TTestDataSetHandler : public TDataSetHandlerVz {
    SDELKA_CLASS(TTestDataSetHandler, TDataSetHandlerVz)
protected:
    explicit TTestDataSetHandler(TClass C = nullptr) : TDataSetHandlerVz(C) {}
};

TEST(DataSetHandlerTest, TheNearestRegisteredAncestorServes) {
    EXPECT_EQ(ClassNameInheritanceDistance(TMemTableVz::StaticClass(), u"TMemTableVz"_S), 0);
    EXPECT_EQ(ClassNameInheritanceDistance(TMemTableVz::StaticClass(), u"tdataset"_S), 2);
    EXPECT_EQ(ClassNameInheritanceDistance(TMemTableVz::StaticClass(), u"TStrings"_S), INT_MAX);

    // The in-memory table's own handler serves it and its descendants; other datasets have none.
    TDataSetHandlerVz* table = FindDataSetHandlerForClass(TMemTableVz::StaticClass());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->DataSetClass(), TCustomMemTableVz::StaticClass());
    EXPECT_EQ(FindDataSetHandlerForClass(TTestTableDataSet::StaticClass()), nullptr);

    auto* forDataSet = New<TTestDataSetHandler>(TDataSet::StaticClass());
    auto* forTable = New<TTestDataSetHandler>(TMemTableVz::StaticClass());
    RegisterDataSetHandler(forDataSet);
    RegisterDataSetHandler(forTable);
    EXPECT_EQ(FindDataSetHandlerForClass(TMemTableVz::StaticClass()), forTable);
    EXPECT_EQ(FindDataSetHandlerForClass(TCustomMemTableVz::StaticClass()), table);
    EXPECT_EQ(FindDataSetHandlerForClass(TTestTableDataSet::StaticClass()), forDataSet);
    EXPECT_THROW(RegisterDataSetHandler(New<TTestDataSetHandler>(TDataSet::StaticClass())), EListError);
    UnregisterDataSetHandler(forTable);
    UnregisterDataSetHandler(forDataSet);
    EXPECT_EQ(FindDataSetHandlerForClass(TMemTableVz::StaticClass()), table);
}

// The grid side of the search panel: what it was asked.
struct TTestSearchPanelGrid : ISearchPanelGridVz {
    void SearchPanelInvalidate() override { ++Repaints; }
    void SearchPanelInvalidateRow() override {}
    void SearchPanelReplaceControl() override {}
    void SearchPanelResetVisibleControls() override {}
    bool SearchEditorMode() override { return Mode; }
    void SetSearchEditorMode(bool Value) override { Mode = Value; }
    bool SearchPanelControlShowing() override { return true; }
    bool SearchPanelEditorFocused() override { return Mode; }
    void SearchPanelFocusEditor() override {}
    void SearchPanelSetEditorText(const String& Text, bool) override { EditorText = Text; }
    int SearchPanelControlHeight() override { return 26; }
    void SearchPanelFocusGrid() override {}
    void SearchPanelShowColumn(int) override {}
    bool SearchPanelLocateText(const String&, const String& Text, TLocateTextOptionsVz Options,
                               TLocateTextDirectionVz Direction, TLocateTextMatchingVz Matching,
                               TLocateTextTreeFindRangeVz, int TimeOut) override {
        LastText = Text;
        LastOptions = Options;
        LastDirection = Direction;
        LastMatching = Matching;
        LastTimeOut = TimeOut;
        return true;
    }
    void ApplySearchFilter(const String&) override {}
    void ClearSearchFilter() override {}

    int Repaints = 0;
    bool Mode = false;
    String EditorText, LastText;
    TLocateTextOptionsVz LastOptions;
    TLocateTextDirectionVz LastDirection = ltdAllVz;
    TLocateTextMatchingVz LastMatching = ltmWholeVz;
    int LastTimeOut = -1;
};

TEST(SearchPanelTest, ShowsWhenEnabledPersistentOrSearching) {
    TTestSearchPanelGrid g;
    auto p = NewOwned<TDBGridSearchPanelVz>(nullptr, &g);
    EXPECT_FALSE(p->Enabled());
    EXPECT_FALSE(p->Visible());
    EXPECT_TRUE(p->PersistentShowing());
    EXPECT_TRUE(p->FilterEnabled());
    EXPECT_EQ(p->SearchScope(), gssEntireGridVz);
    EXPECT_EQ(p->ShortCut(), TShortCut(scCtrl | 'F'));
    EXPECT_FALSE(p->IsShortCutStored());
    p->SetEnabled(true);
    EXPECT_TRUE(p->Visible());
    EXPECT_EQ(p->InGridVertCaptureSize(), 26);
    p->SetLocation(splHorzScrollBarExtraPanelVz);
    EXPECT_EQ(p->InGridVertCaptureSize(), 0);

    auto q = NewOwned<TDBGridSearchPanelVz>(nullptr, &g);
    q->SetPersistentShowing(false);
    q->SetEnabled(true);
    EXPECT_FALSE(q->Visible());
    q->SetActiveState(true);  // as the grid's search editor mode does when it switches on
    EXPECT_TRUE(q->Visible());
    g.Mode = true;            // the find editor has the focus
    q->SetActiveState(false);
    EXPECT_FALSE(q->Visible());  // not persistent and no text: hidden again
    q->SetSearchingText(u"ab"_S);
    EXPECT_EQ(g.EditorText, u"ab"_S);
    EXPECT_TRUE(q->Visible());
    g.Mode = true;
    q->SetActiveState(false);
    EXPECT_TRUE(q->Visible());   // it holds text
}

TEST(SearchPanelTest, FindsWithItsScopeAndOptions) {
    TTestSearchPanelGrid g;
    auto p = NewOwned<TDBGridSearchPanelVz>(nullptr, &g);
    p->SetSearchingText(u"ab"_S);
    p->SetWholeWords(true);
    EXPECT_TRUE(p->FindNext());
    EXPECT_EQ(g.LastDirection, ltdDownVz);
    EXPECT_EQ(g.LastMatching, ltmAnyPartVz);
    EXPECT_TRUE(g.LastOptions.Contains(ltoAllFieldsVz));
    EXPECT_TRUE(g.LastOptions.Contains(ltoWholeWordsVz));
    p->SetSearchScope(gssCurrentColumnVz);
    p->FindPrev();
    EXPECT_EQ(g.LastDirection, ltdUpVz);
    EXPECT_FALSE(g.LastOptions.Contains(ltoAllFieldsVz));
    EXPECT_FALSE(g.LastOptions.Contains(ltoWholeWordsVz));
    p->RestartFind(100);
    EXPECT_EQ(g.LastDirection, ltdAllVz);
    EXPECT_EQ(g.LastTimeOut, 100);
}

// The search panel's hits, the texts an application registers and the letters typed for the
// in-place search stand over the found letters in either reading direction: a right-to-left grid
// paints mirrored, where the text keeps its order and its start lands on the other side.
class SearchHighlight : public DBGridFixture {};

TEST_F(SearchHighlight, HitsCoverTheFoundLettersInEitherReadingDirection) {
    TOwned<TGridHighlightTextParamsVz> registered = NewOwned<TGridHighlightTextParamsVz>();
    registered->SetText(u"4"_S);
    registered->SetColor(clLime);
    enum TKind { kPanel, kRegistered, kTyped };
    for (const TKind kind : {kPanel, kRegistered, kTyped})
        for (const TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << ' ' << mode);
            G->SetBiDiMode(mode);
            G->Columns()->Items(1)->SetWidth(120);
            Show();
            TDBGridSearchPanelVz* p = G->SearchPanel();
            QRgb hit = Rgb(clLime);
            if (kind == kPanel) {
                p->SetVisible(true);
                p->SetSearchingText(u"4"_S);  // "41" of the last record: the hit is its first letter
                hit = Rgb(p->GetFoundTextColor());
            } else if (kind == kTyped) {
                // Typed over the second column, the search goes to "41" and paints the "4" there.
                G->SetOptions(G->Options() - dgEditing);
                G->SetOptionsVz(G->OptionsVz() + dghIncSearch);
                G->SetSelectedIndex(1);
                G->SetFocus();
                Application->ProcessMessages();
                QWidget* focus = QApplication::focusWidget();
                sdelka::test::SendKey(focus ? focus : G->Handle(), Qt::Key_4, Qt::NoModifier, QStringLiteral("4"));
                ASSERT_TRUE(G->InplaceSearching());
                ASSERT_EQ(T->RecNo(), 5);
                hit = Rgb(DBGridVzInplaceSearchColor);
            } else {
                registered->ColumnsList().Clear();
                registered->ColumnsList().Add(G->Columns()->Items(1));
                G->AddHighlightTextParams(registered.get());
            }
            Application->ProcessMessages();
            const QImage img = Grab(G);
            Save(img, mode == bdLeftToRight ? "searchhit-ltr.png" : "searchhit-rtl.png");
            const TRect cell = G->CellRect(G->DataColToGridCol(1), G->TopDataOffset() + 4);  // as it shows
            // Inside the cell (its lines left out), the first column of pixels that is not the
            // background is the hit's, and the hit is one letter wide.
            // The typed letters stand in the current cell, inside its focus frame.
            const int in = kind == kTyped ? 3 : 1;
            const QRgb background = img.pixel(cell.Left + in + 1, cell.Top + in + 1);
            int first = -1, hitLeft = -1, hitRight = -1;
            for (int x = cell.Left + in; x < cell.Right - in; ++x)
                for (int y = cell.Top + in; y < cell.Bottom - in; ++y) {
                    const QRgb c = img.pixel(x, y);
                    if (c != background && first < 0) first = x;
                    if (c == hit) {
                        if (hitLeft < 0) hitLeft = x;
                        hitRight = x;
                    }
                }
            ASSERT_GE(hitLeft, 0);
            EXPECT_NEAR(first, hitLeft, 1) << "the text starts with the hit";
            TBitmap measure;
            measure.SetSize(8, 8);
            measure.Canvas()->Font()->Assign(G->Font());
            EXPECT_NEAR(hitRight - hitLeft + 1, measure.Canvas()->TextWidth(u"4"_S), 2);
            p->SetSearchingText(String());
            p->SetVisible(false);
            G->RemoveHighlightTextParams(registered.get());
            G->StopInplaceSearch();
            Form->Hide();
        }
}

// A search over many records that the user stops with Escape. The grid searches as the user
// types (dghIncSearch) through a data set of rows computed as they are read; the window system
// hands the grid a real Escape while the data set reads one of them, as a key the user presses
// while the search runs.
class SearchStoppedByEscape : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 400, 240);
        Data = New<TComputedDataSet>(Form);
        Data->FieldDefs()->Add(u"Name"_S, ftString, 20);
        Data->OpenRows(Rows, [this](int, int Row) -> Variant {
            Read = std::max(Read, Row);
            if (Row == EscapeAt && !Pressed) {
                Pressed = true;
                for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                    sdelka::test::RealKey(G->Handle(), t, Qt::Key_Escape, QStringLiteral("\x1b"));
            }
            return Variant(u"r"_S + String::number(Row));
        });
        Src = New<TDataSource>(Form);
        Src->SetDataSet(Data);
        G = New<TDBGridVz>(Form);
        G->SetBounds(0, 0, 400, 240);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghIncSearch});
        G->SetOptions(G->Options() - TDBGridOptions{dgEditing});
        G->OnKeyDown = [this](TObject*, Word& Key, TShiftState) { GridKeys.push_back(Key); };
        Form->Show();
        G->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    static constexpr int Rows = 60000;
    int EscapeAt = -1;
    bool Pressed = false;
    int Read = -1;
    std::vector<Word> GridKeys;
    TForm* Form = nullptr;
    TComputedDataSet* Data = nullptr;
    TDataSource* Src = nullptr;
    TDBGridVz* G = nullptr;
};

TEST_F(SearchStoppedByEscape, TheSearchEndsThereAndTheGridNeverGetsTheKey) {
    Data->MoveBy(4);
    const int start = Data->RecNo();
    // Unstopped, a text that no row begins with is looked for in every row.
    sdelka::test::SendKey(G->Handle(), 0, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_EQ(Read, Rows - 1);
    EXPECT_EQ(Data->RecNo(), start);
    sdelka::test::SendKey(G->Handle(), Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    Application->ProcessMessages();
    GridKeys.clear();

    Read = -1;
    EscapeAt = 2000;
    sdelka::test::SendKey(G->Handle(), 0, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_TRUE(Pressed);
    EXPECT_GE(Read, EscapeAt);
    EXPECT_LT(Read, EscapeAt + 100);
    // Not found: back on the record the search started from.
    EXPECT_EQ(Data->RecNo(), start);
    // The search took the key: it never reaches the grid, nor does its release wait anywhere.
    Application->ProcessMessages();
    EXPECT_TRUE(GridKeys.empty());
    EXPECT_EQ(PostedMessageCount(), 0);
    // The next Escape is the grid's again.
    sdelka::test::SendKey(G->Handle(), Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    EXPECT_EQ(GridKeys, std::vector<Word>{VK_ESCAPE});
}

// The search filter that follows the typing stops its pass over the records at a newer key press
// (the next letter typed), which then reaches its window as usual.
class SearchFilterOnTyping : public DBGridFixture {
protected:
    SearchFilterOnTyping() { Records = 3000; }
};

TEST_F(SearchFilterOnTyping, ANewerKeyPressStopsThePassAndStillArrives) {
    Show();
    std::vector<Word> keys;
    G->OnKeyDown = [&](TObject*, Word& Key, TShiftState) { keys.push_back(Key); };
    TDBGridSearchPanelVz* p = G->SearchPanel();
    p->SetFilterOnTyping(true);
    int tests = 0;
    p->OnCheckCellHitSearch = [&](TCustomDBGridVz*, TColumnVz*, bool& Accept) {
        Accept = false;
        if (++tests == 5000) sdelka::test::RealKey(G->Handle(), QEvent::KeyPress, Qt::Key_X, QStringLiteral("x"));
    };
    G->ApplySearchFilter(u"zz"_S);
    // Ten columns a record: the pass ended with the record the key came during.
    EXPECT_GE(tests, 5000);
    EXPECT_LE(tests, 5010);
    EXPECT_TRUE(keys.empty());
    Application->ProcessMessages();
    EXPECT_EQ(keys, std::vector<Word>{'X'});
    G->ClearSearchFilter();
}

// A search filter pass longer than a second shows the busy cursor and, done, gives back the cursor
// the screen had: the application's own, or the busy cursor of an outer long task.
TEST_F(SearchFilterOnTyping, ALongPassGivesTheScreenItsCursorBack) {
    Show();
    TDBGridSearchPanelVz* p = G->SearchPanel();
    std::vector<TCursor> during;
    bool slow = true;
    p->OnCheckCellHitSearch = [&](TCustomDBGridVz*, TColumnVz*, bool& Accept) {
        Accept = true;
        if (slow && during.empty()) QThread::msleep(1100);
        during.push_back(Screen->Cursor());
    };
    const TCursor own = crHandPoint;
    Screen->SetCursor(own);
    G->ApplySearchFilter(u"1"_S);
    ASSERT_GE(during.size(), 2u);
    EXPECT_EQ(during.back(), crHourGlass) << "after a second the pass shows it is busy";
    EXPECT_EQ(Screen->Cursor(), own);
    G->ClearSearchFilter();
    // Inside an outer busy spell the cursor stays busy to the spell's end.
    slow = false;
    StartWaitCursorVz();
    G->ApplySearchFilter(u"2"_S);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    StopWaitCursorVz();
    EXPECT_EQ(Screen->Cursor(), own);
    G->ClearSearchFilter();
    Screen->SetCursor(crDefault);
}

// Applying or clearing the search filter refilters the table through its record filter, and the
// table's scroll handler may free the grid (a window closed by it): the call ends there, and the
// table is given back its own filter.
class SearchFilterFreed : public DBGridFixture {};

TEST_F(SearchFilterFreed, AScrollHandlerThatFreesTheGridEndsTheFiltering) {
    enum TWay { wApply, wClear };
    const struct {
        const char* Name;
        bool MemRows;
        TWay Way;
    } cases[] = {{"apply over the record filter", false, wApply},
                 {"clear over the record filter", false, wClear}};
    Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!G) G = MakeGrid(u"Grid1"_S);
        G->SetTryUseMemTableInt(c.MemRows);
        Application->ProcessMessages();
        if (c.Way == wClear) G->ApplySearchFilter(u"33"_S);
        ASSERT_EQ(T->RecordCount(), c.Way == wClear ? 1 : Records);
        const TWeakRef<TDBGridVz> alive(G);
        T->AfterScroll = [this](TDataSet*) {
            if (G) std::exchange(G, nullptr)->Free();
        };
        if (c.Way == wApply) G->ApplySearchFilter(u"33"_S);
        else G->ClearSearchFilter();
        T->AfterScroll = nullptr;
        EXPECT_FALSE(alive);
        // The table is left as it was before any search filter: nothing of the gone grid tests
        // its records.
        EXPECT_FALSE(T->OnFilterRecord());
        EXPECT_EQ(T->RecordCount(), Records);
        T->SetOnFilterRecord(nullptr);
        T->SetFiltered(false);
    }
}

}  // namespace

// The text search without a window: the cells it visits inside a rectangle or a set of columns of
// the grid's selection, the columns it cannot read, and the way a stopped search puts the record
// back. The matching rules are tested with the grid's filter host in tests/grid/dbgrid.
#include "grid/dbmodel/textsearchvz.h"
#include "grid/memtable/memtablevz.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A grid of four columns over a table of records 1..6 (column c of record r reads "r:c").
struct StandInSearchGrid : ITextSearchGridVz {
    StandInSearchGrid() {
        T->FieldDefs()->Add(u"Id"_S, ftInteger);
        T->CreateDataSet();
        for (int i = 1; i <= 6; ++i) T->AppendRecord({Variant(i)});
    }
    TBookmark Bm(int Id) {
        T->Locate(u"Id"_S, Variant(Id), {});
        return T->Bookmark();
    }
    int Current() { return T->FieldByName(u"Id"_S)->AsInteger(); }

    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    std::vector<bool> Readable = std::vector<bool>(4, true);
    int Selected = 0;
    TSelectionKindVz Kind = gskNoneVz;
    int RectLeft = -1, RectRight = -1;
    TBookmark RectTop, RectBottom;
    std::vector<int> Cols;
    TBookmark Saved;
    int EscapeAfter = -1;  // the stop check that finds an Escape waiting (-1: never)

    TDataSet* SearchDataSet() override { return T.get(); }
    int SearchColumnCount() override { return 4; }
    bool SearchColumnVisible(int) override { return true; }
    bool SearchColumnReadable(int Index) override { return Readable[static_cast<size_t>(Index)]; }
    String SearchCellText(int Index, bool) override { return QString::number(Current()) + u":"_S + QString::number(Index); }
    int STFilterColumnOfField(const String&) override { return -1; }
    int SelectedIndex() override { return Selected; }
    void SetSelectedIndex(int Value) override { Selected = Value; }
    bool SearchPanelActive() override { return false; }
    int SearchPanelFoundColumnIndex() override { return 0; }
    void SetSearchPanelFoundColumnIndex(int) override {}
    bool RowSelectOption() override { return false; }
    TSelectionKindVz SelectionKind() override { return Kind; }
    std::vector<TBookmark> SelectedRows() override { return {}; }
    void SelectedRect(int& L, int& R, TBookmark& Top, TBookmark& Bottom) override {
        L = RectLeft;
        R = RectRight;
        Top = RectTop;
        Bottom = RectBottom;
    }
    std::vector<int> SelectedColumns() override { return Cols; }
    void SaveBookmark() override { Saved = T->Bookmark(); }
    void RestoreBookmark() override { T->GotoBookmark(Saved); }
    bool TakeEscapePending() override { return EscapeAfter >= 0 && EscapeAfter-- == 0; }
    bool KeyPending() override { return false; }

    // The cells a search visits, as record*10+column, with the search's answer.
    std::vector<int> Visit(TLocateTextOptionsVz Options, TLocateTextDirectionVz Direction, bool* Found = nullptr) {
        std::vector<int> cells;
        const bool f = LocateTextInGrid(this, String(), u"x"_S, Options, Direction, ltmAnyPartVz, 0,
                                        [&](int Column, bool& Hit) { cells.push_back(Current() * 10 + Column); Hit = false; });
        if (Found) *Found = f;
        return cells;
    }
};

TEST(TextSearchModel, InsideASelectionOnlyItsReadableCellsAreVisited) {
    StandInSearchGrid g;
    g.Kind = ITextSearchGridVz::gskRectVz;
    g.RectLeft = 1;
    g.RectRight = 3;
    g.RectTop = g.Bm(2);
    g.RectBottom = g.Bm(4);
    g.Readable[2] = false;
    g.Bm(3);
    g.Selected = 3;
    bool found = true;
    // From the cell after (3, column 3): the rest of the rectangle, then once more from its top.
    EXPECT_EQ(g.Visit({ltoInsideSelectionVz, ltoAllFieldsVz}, ltdDownVz, &found),
              (std::vector<int>{41, 43, 21, 23, 31, 33, 41, 43}));
    EXPECT_FALSE(found);
    EXPECT_EQ(g.Current(), 3) << "not found: back where it started";
    // Upwards it walks the other way and restarts from the rectangle's bottom right.
    g.Selected = 1;
    EXPECT_EQ(g.Visit({ltoInsideSelectionVz, ltoAllFieldsVz}, ltdUpVz),
              (std::vector<int>{23, 21, 43, 41, 33, 31, 23, 21}));

    // Selected columns: only those, readable, over every record.
    g.Kind = ITextSearchGridVz::gskColumnsVz;
    g.Cols = {0, 2, 3};
    g.Bm(6);
    g.Selected = 3;
    const std::vector<int> cells = g.Visit({ltoInsideSelectionVz, ltoAllFieldsVz}, ltdAllVz);
    ASSERT_GE(cells.size(), 4u);
    EXPECT_EQ(std::vector<int>(cells.begin(), cells.begin() + 4), (std::vector<int>{10, 13, 20, 23}))
        << "all directions start at the first cell";
    for (int c : cells) EXPECT_NE(c % 10, 2) << c;
}

TEST(TextSearchModel, AnEscapeStopsADownwardSearchAndPutsTheRecordBack) {
    StandInSearchGrid g;
    g.Bm(2);
    g.EscapeAfter = 1;  // the second record step finds it
    bool found = true;
    EXPECT_EQ(g.Visit({ltoStopOnEscapeVz}, ltdDownVz, &found), (std::vector<int>{30, 40}));
    EXPECT_FALSE(found);
    EXPECT_EQ(g.Current(), 2);
    // Without the option the Escape waits: past the last record once more from the first to the end.
    g.EscapeAfter = 0;
    EXPECT_EQ(g.Visit({}, ltdDownVz, &found), (std::vector<int>{30, 40, 50, 60, 10, 20, 30, 40, 50, 60}));
    EXPECT_EQ(g.Current(), 2);
    // Nothing readable: nothing to search.
    g.Readable.assign(4, false);
    EXPECT_TRUE(g.Visit({ltoAllFieldsVz}, ltdAllVz, &found).empty());
    EXPECT_FALSE(found);
}

// A record the search cannot read (a driver that fails to fetch it, a cell's event that raises)
// ends the search with the failure, and the record goes back to the one the search started from,
// not to the one the walk had reached; the table shows its controls again.
TEST(TextSearchModel, ARecordThatCannotBeReadPutsTheRecordBack) {
    StandInSearchGrid g;
    for (const TLocateTextDirectionVz d : {ltdDownVz, ltdAllVz}) {
        g.Bm(2);
        EXPECT_THROW(LocateTextInGrid(&g, String(), u"x"_S, {}, d, ltmAnyPartVz, 0,
                                      [&](int, bool& Hit) {
                                          if (g.Current() == 4) throw EDatabaseError(u"the server went away"_S);
                                          Hit = false;
                                      }),
                     EDatabaseError);
        EXPECT_EQ(g.Current(), 2) << d;
        EXPECT_FALSE(g.T->ControlsDisabled()) << d;
    }
}

}  // namespace

// The hints on their own, over a stand-in for their grid that makes no window (the columns are a
// windowless grid's): the column under the mouse, the pause before a hint by the cell's area and
// its column's tool-tips, the handlers' say (also when one frees the column), the font of a cut
// text shown as a hint, and the sort marking ended once.
#include "grid/dbgrid/gridhintsfeaturevz.h"
#include "windowlessgrid.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Grid column 0 is the indicator, 1..4 the columns; row 0 the titles, rows 1..4 data, 5 and 6 the
// footers (the first of them a grand total while grouped). A point's cell is (X / 10, Y / 10).
struct HintsStandInHost : IDBGridHintsHostVz {
    // Borrowed from the fixture, which must set it before any question reaches DataColumn, since
    // that dereferences it unchecked.
    TCustomDBGridVz* Grid = nullptr;
    bool Panels = false, Active = true, Button = false;
    int GroupFooters = 0;
    bool Handles = false, FreesColumn = false;
    // Below zero the pause passed in is left untouched; zero or more overwrites it, so 0 can
    // itself be a handler's answer.
    int HandlerPause = -1;
    bool Collecting = false;
    int Sorts = 0;

    // Integer division truncates toward zero, so a Y of -5 would still land in row 0. A point
    // meant to lie above the cells has to be at -10 or less, as the -15 in the cases below, which
    // gives row -1.
    TGridCoord MouseCoord(int X, int Y) override { return TGridCoord{X / 10, Y / 10}; }
    int IndicatorOffset() override { return 1; }
    bool RowPanelMode() override { return Panels; }
    // Out-of-range indices give null instead of reaching the collection: the indicator arrives
    // here as -1, and grid column 5 as 4, one past the last of four columns.
    TColumnVz* DataColumn(int DataCol) override {
        return DataCol >= 0 && DataCol < Grid->Columns()->Count() ? Grid->Columns()->Items(DataCol) : nullptr;
    }
    int GridColToDataCol(int ACol) override { return ACol - 1; }

    // Pause and Handled are written before the column is freed, so both outlive it. The false
    // result goes with a freed column: the caller must not touch its Column pointer after that.
    bool AskHintShowPause(const TPoint&, const TGridCoord&, TColumnVz* Column, int& Pause, bool& Handled) override {
        if (HandlerPause >= 0) Pause = HandlerPause;
        if (Handles) Handled = true;
        if (FreesColumn) {
            Column->Free();
            return false;
        }
        return true;
    }
    // With 5 rows starting at row 0, the data ends at row 4 and the first footer is row 5, so a Y
    // of 55 falls on a footer.
    int RowCount() override { return 5; }
    int TopDataOffset() override { return 1; }
    int TitleRowCount() override { return 1; }
    int GroupFooterRowCount() override { return GroupFooters; }
    bool InCellButtonAt(const TGridCoord&, TColumnVz*, const TPoint&) override { return Button; }
    bool DataActive() override { return Active; }

    // Reports the old state and clears it in the same call, so a second call in a row returns
    // false until Collecting is set again.
    bool EndTitleSortMarking() override {
        const bool was = Collecting;
        Collecting = false;
        return was;
    }
    void SortMarkingChanged() override { ++Sorts; }
};

class HintsFeatureTest : public WindowlessGridTest {
protected:
    // The fields have to be defined before the data set is created, and the data set before the
    // grid. The count is asserted because the tests index columns up to 3.
    void SetUp() override {
        for (const String& name : {u"A"_S, u"B"_S, u"C"_S, u"D"_S}) T->FieldDefs()->Add(name, ftInteger);
        T->CreateDataSet();
        MakeGrid();
        ASSERT_EQ(G->Columns()->Count(), 4);
        auto host = std::make_unique<HintsStandInHost>();
        // The raw pointer is taken before the move, because the feature then owns the host. H
        // stays valid only as long as F does.
        H = host.get();
        H->Grid = G;
        F = std::make_unique<TDBGridHintsVz>(std::move(host));
    }
    void TearDown() override {
        // The feature and its host go first, while the grid the host points to still exists. F is
        // null here if SetUp stopped at its assertion, and resetting it is then harmless.
        F.reset();
        WindowlessGridTest::TearDown();
    }
    TColumnVz* Col(int I) { return G->Columns()->Items(I); }

    HintsStandInHost* H = nullptr;
    std::unique_ptr<TDBGridHintsVz> F;
};

TEST_F(HintsFeatureTest, TheHintsColumnIsTheDataColumnUnderTheMouse) {
    struct Case {
        const char* What;
        TPoint P;
        bool Panels;
        int Column;  // -1 none
        TGridCoord Cell;
    };
    // The point (25, 15) is cell (2, 1), and taking off the one indicator column gives data column
    // 1. The last case repeats that point, so only the row panels can account for the missing
    // column.
    for (const Case& c : {Case{"a data cell", TPoint(25, 15), false, 1, TGridCoord{2, 1}},
                          Case{"a title", TPoint(45, 5), false, 3, TGridCoord{4, 0}},
                          Case{"the indicator", TPoint(5, 15), false, -1, TGridCoord{0, 1}},
                          Case{"past the columns", TPoint(55, 15), false, -1, TGridCoord{5, 1}},
                          Case{"above the cells", TPoint(25, -15), false, -1, TGridCoord{2, -1}},
                          Case{"row panels", TPoint(25, 15), true, -1, TGridCoord{2, 1}}}) {
        H->Panels = c.Panels;
        // Starts from a cell no case expects, which proves that the cell is filled in even when no
        // column is returned.
        TGridCoord cell{-9, -9};
        TColumnVz* col = F->HintColumnAt(c.P, cell);
        EXPECT_EQ(col, c.Column < 0 ? nullptr : Col(c.Column)) << c.What;
        EXPECT_EQ(cell.X, c.Cell.X) << c.What;
        EXPECT_EQ(cell.Y, c.Cell.Y) << c.What;
    }
}

TEST_F(HintsFeatureTest, CellsThatShowTheirCutTextHintAtOnceAndEverythingElseWaits) {
    // Column 1 asks for tool-tips in its data, title and first footer, and column 0 is left at its
    // defaults for contrast. The title of column 2 asks too but has its own hint, which must win.
    Col(1)->SetToolTips(true);
    Col(1)->Title()->SetToolTips(true);
    Col(1)->UsedFooter(0)->SetToolTips(true);
    Col(2)->Title()->SetToolTips(true);
    Col(2)->Title()->SetHint(u"Своя подсказка"_S);
    struct Case {
        const char* What;
        TPoint P;
        bool Active, Button;
        int GroupFooters;
        int Pause;
    };
    // The last number is the expected pause: 0 shows the hint at once, 500 is the pause passed in
    // coming back unchanged. Row 5 is footer 0 without group footers (5 - 5 - 0). With one, row 5
    // is the grand total and footer 0 moves to row 6 (6 - 5 - 1).
    for (const Case& c : {Case{"a data cell asking for tool-tips", TPoint(25, 15), true, false, 0, 0},
                          Case{"a data cell of an inactive link", TPoint(25, 15), false, false, 0, 500},
                          Case{"a button in the cell", TPoint(25, 15), true, true, 0, 500},
                          Case{"a data cell without tool-tips", TPoint(15, 15), true, false, 0, 500},
                          Case{"a title asking for tool-tips", TPoint(25, 5), true, false, 0, 0},
                          Case{"a title with a hint of its own", TPoint(35, 5), true, false, 0, 500},
                          Case{"a footer asking for tool-tips", TPoint(25, 55), true, false, 0, 0},
                          Case{"a grand total above it", TPoint(25, 55), true, false, 1, 500},
                          Case{"the footer below the grand total", TPoint(25, 65), true, false, 1, 0},
                          Case{"the indicator", TPoint(5, 15), true, false, 0, 500}}) {
        H->Active = c.Active;
        H->Button = c.Button;
        H->GroupFooters = c.GroupFooters;
        EXPECT_EQ(F->HintShowPauseAt(c.P, 500), c.Pause) << c.What;
    }
}

TEST_F(HintsFeatureTest, TheHandlersSayStandsAlsoWhenOneFreesTheColumn) {
    Col(1)->SetToolTips(true);
    H->HandlerPause = 200;
    EXPECT_EQ(F->HintShowPauseAt(TPoint(25, 15), 500), 0) << "a pause changed but not handled: the tool-tips";
    H->Handles = true;
    EXPECT_EQ(F->HintShowPauseAt(TPoint(25, 15), 500), 200) << "handled: the handler's pause";
    // Handled has to be off again, otherwise the 200 below could come from the handled path and
    // not from the freed column.
    H->Handles = false;
    // This must stay the last step, because column 1 is gone afterwards. An answer of 0 would mean
    // that the column's tool-tips were still consulted after the handler had freed it.
    H->FreesColumn = true;
    EXPECT_EQ(F->HintShowPauseAt(TPoint(25, 15), 500), 200) << "the column freed: the pause asked for stands";
}

TEST_F(HintsFeatureTest, ACutTextHintsInItsOwnFontInTheHintsColourAndCtrlsMarkingSortsOnce) {
    TFont font;
    font.SetName(u"Serif"_S);
    font.SetSize(14);
    // Red differs from the expected clInfoText, so the checks can tell a replaced colour from a
    // copied one.
    font.SetColor(clRed);
    TFont* hint = F->TextHintFont(&font);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->Name(), u"Serif"_S);
    EXPECT_EQ(hint->Size(), 14);
    EXPECT_EQ(hint->Color(), clInfoText);
    EXPECT_EQ(font.Color(), clRed) << "the text's own font is left as it is";

    F->EndSortMarking();
    EXPECT_EQ(H->Sorts, 0) << "nothing collected";
    // Set once but followed by two calls: the first finds the marking on and reports a change, the
    // second finds it already cleared, so the count stops at 1.
    H->Collecting = true;
    F->EndSortMarking();
    F->EndSortMarking();
    EXPECT_EQ(H->Sorts, 1);
}

}  // namespace

// The grid's hot tracking on its own, over a stand-in for its grid that paints nothing: the hot
// button of the indicator's check box and of a cell, the hot column over cells and inside a
// record's panel, what is painted again as the spot moves, and how a data cell on the hot row is lit.
// The columns are a windowless grid's, so the hot column is a real one.
#include "grid/dbgrid/hottrackfeaturevz.h"
#include "windowlessgrid.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/graphutilsvz.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A grid of 20 x 10 pixel cells: the indicator column 0, data columns 1 to 4 showing the columns
// given, the title row 0 and data rows 1 to 5. The base grid's hot cell is the cell under a point.
// What it is asked to paint again is logged as "cell 0,3", "row 2", "titles", "panel 2 C1".
struct StandInHost : IDBGridHotTrackHostVz {
    std::vector<TColumnVz*> Columns;
    TGridCoord Hot{-1, -1};
    bool Cells = false, Highlight = false, RowSel = false, Arrow = true, Checkboxes = true;
    bool FilterButtonsFollow = false, Plain = true, Panels = false, Rest = true;
    TPoint LastMove;
    int ButtonAt = -1;                  // the cell button CellButtonIndexAtPos answers
    TColumnVz* PanelColumn = nullptr;   // the column under the pointer inside a panel
    std::vector<std::string> Log;

    static int At(int V, int Size, int Count) { return V >= 0 && V / Size < Count ? V / Size : -1; }
    TGridCoord HotTrackCell() override { return Hot; }
    void TrackHotCell(int X, int Y) override {
        Hot = {At(X, 20, 5), At(Y, 10, 6)};
        if (Hot.X < 0 || Hot.Y < 0) Hot = {-1, -1};
        LastMove = TPoint(X, Y);
    }
    int ColCount() override { return 5; }
    int RowCount() override { return 6; }
    int IndicatorOffset() override { return 1; }
    int TopDataOffset() override { return 1; }
    TRect CellRect(int ACol, int ARow) override { return TRect(ACol * 20, ARow * 10, ACol * 20 + 20, ARow * 10 + 10); }
    int DataRowToGridRow(int DataRow) override { return DataRow + 1; }
    int DataColToGridCol(int DataCol) override { return DataCol + 1; }
    bool IsCellHotTrackable(int ACol, int ARow) override { return ACol >= 0 && ARow >= 0; }
    TColumnVz* GridColumn(int ACol) override {
        return ACol >= 1 && ACol <= int(Columns.size()) ? Columns[size_t(ACol - 1)] : nullptr;
    }
    int ColumnDataCol(TColumnVz* Column) override {
        for (size_t i = 0; i < Columns.size(); ++i)
            if (Columns[i] == Column) return int(i);
        return -1;
    }
    int CellButtonIndexAtPos(int, int, int, int, TColumnVz*) override { return ButtonAt; }
    bool AtRest() override { return Rest; }
    TPoint MouseMovePos() override { return LastMove; }
    bool PointerIsPlain() override { return Plain; }
    bool HotTrackCells() override { return Cells; }
    bool RowHighlight() override { return Highlight; }
    bool RowSelect() override { return RowSel; }
    bool RowIndicatorShown() override { return Arrow; }
    bool RowselCheckboxesShown() override { return Checkboxes; }
    int RowselCheckboxesWidth() override { return Checkboxes ? 6 : 0; }
    bool TitleFilterButtonsFollowMouse() override { return FilterButtonsFollow; }
    TColor SelectionColor() override { return clNavy; }
    bool RowPanelMode() override { return Panels; }
    TColumnVz* RowPanelColumnAt(int, int) override { return PanelColumn; }
    void InvalidateRowPanelCell(int ARow, TColumnVz* Column) override {
        Log.push_back("panel " + std::to_string(ARow) + " C" + std::to_string(ColumnDataCol(Column)));
    }
    void RepaintCell(int ACol, int ARow) override {
        Log.push_back("cell " + std::to_string(ACol) + "," + std::to_string(ARow));
    }
    void RepaintRow(int ARow) override { Log.push_back("row " + std::to_string(ARow)); }
    void InvalidateTitle() override { Log.push_back("titles"); }

    std::string TakeLog() {
        std::string s;
        for (const std::string& e : Log) s += (s.empty() ? "" : "; ") + e;
        Log.clear();
        return s;
    }
};

class HotTrackFeatureTest : public WindowlessGridTest {
protected:
    void SetUp() override {
        for (const String& name : {u"A"_S, u"B"_S, u"C"_S, u"D"_S}) T->FieldDefs()->Add(name, ftInteger);
        T->CreateDataSet();
        MakeGrid();
        ASSERT_EQ(G->Columns()->Count(), 4);
        auto host = std::make_unique<StandInHost>();
        H = host.get();
        for (int i = 0; i < 4; ++i) H->Columns.push_back(G->Columns()->Items(i));
        F = std::make_unique<TDBGridHotTrackVz>(std::move(host));
    }
    void TearDown() override {
        F.reset();
        WindowlessGridTest::TearDown();
    }
    TColumnVz* Col(int I) { return H->Columns[size_t(I)]; }
    StandInHost* H = nullptr;
    std::unique_ptr<TDBGridHotTrackVz> F;
};

// The indicator of a data row: its check box takes the left 6 pixels of the 9 left of the 11-pixel
// arrow strip; without the arrow the box stands at the cell's right edge.
TEST_F(HotTrackFeatureTest, TheCheckBoxOfTheIndicatorIsHotUnderThePointerOnly) {
    EXPECT_EQ(F->RowselCheckboxRect(3), TRect(3, 30, 9, 40));
    H->Arrow = false;
    EXPECT_EQ(F->RowselCheckboxRect(3), TRect(14, 30, 20, 40));
    H->Arrow = true;

    const struct {
        int X, Y;
        int Button;
        const char* Painted;
    } steps[] = {
        {5, 35, 0, "cell 0,3"},    // onto the box
        {6, 36, -1, ""},           // (the old cell: nothing repainted, the button stays)
        {12, 35, -1, "cell 0,3"},  // the arrow strip beside the box
        {4, 25, 0, "cell 0,2"},    // the box of the row above
        {4, 5, -1, ""},            // the title row's indicator has no box
        {30, 35, -1, ""},          // a data cell
    };
    for (const auto& s : steps) {
        F->Track(s.X, s.Y);
        if (s.X == 6) {
            EXPECT_EQ(F->HotEditButton(), 0);
            EXPECT_EQ(H->TakeLog(), "");
            continue;
        }
        EXPECT_EQ(F->HotEditButton(), s.Button) << s.X << "," << s.Y;
        EXPECT_EQ(H->TakeLog(), s.Painted) << s.X << "," << s.Y;
    }
    EXPECT_EQ(F->HotColumn(), Col(0));

    H->Checkboxes = false;
    F->Track(5, 35);
    EXPECT_EQ(F->HotEditButton(), -1) << "no boxes: nothing hot in the indicator";
    EXPECT_EQ(F->HotColumn(), nullptr);
}

// Within one cell the button under the pointer is hot, painted again as it changes; entering another
// cell forgets it until the pointer moves there, and a busy or drag cursor keeps it as it is.
TEST_F(HotTrackFeatureTest, ACellsButtonIsHotWhileThePointerStaysInTheCell) {
    H->ButtonAt = 1;
    F->Track(45, 15);  // into C1's cell of row 1
    EXPECT_EQ(F->HotEditButton(), -1);
    EXPECT_EQ(F->HotColumn(), Col(1));
    F->Track(50, 15);
    EXPECT_EQ(F->HotEditButton(), 1);
    EXPECT_EQ(H->TakeLog(), "cell 2,1");
    H->ButtonAt = -1;
    H->Plain = false;
    F->Track(51, 15);
    EXPECT_EQ(F->HotEditButton(), 1) << "under a busy cursor the button stays";
    EXPECT_EQ(H->TakeLog(), "");
    H->Plain = true;
    F->Track(52, 15);
    EXPECT_EQ(F->HotEditButton(), -1);
    EXPECT_EQ(H->TakeLog(), "cell 2,1");
    F->Track(500, 15);  // out of the cells
    EXPECT_EQ(F->HotColumn(), nullptr);
    EXPECT_EQ(F->HotEditButton(), -1);
}

// What is painted again as the spot moves: the rows it leaves and enters while rows are lit as a
// whole (and when it crosses between the indicator and the data), the titles while their filter
// buttons follow the mouse onto and off the titles.
TEST_F(HotTrackFeatureTest, TheRowsAndTitlesThatShowTheSpotArePaintedAgainAsItMoves) {
    const struct {
        bool Cells, Highlight, RowSel, FilterButtons;
        int X, Y;
        const char* Painted;
    } cases[] = {
        {true, true, false, false, 30, 25, "row 1; row 2"},
        {true, false, true, false, 30, 25, "row 1; row 2"},
        {true, true, false, false, 50, 15, ""},             // along the row
        {true, true, false, false, 5, 15, "row 1; row 1"},  // into the indicator
        {true, true, false, false, 30, 5, "row 1"},         // onto the titles: only the data row
        {true, false, false, false, 30, 25, ""},            // single cells light on their own
        {false, true, false, false, 30, 25, ""},            // no hot tracking of cells
        {false, false, false, true, 30, 5, "titles"},
        {false, false, false, true, 30, 25, ""},
    };
    H->Checkboxes = false;
    for (const auto& c : cases) {
        H->Cells = c.Cells;
        H->Highlight = c.Highlight;
        H->RowSel = c.RowSel;
        H->FilterButtonsFollow = c.FilterButtons;
        H->Hot = {1, 1};
        F->Track(c.X, c.Y);
        EXPECT_EQ(H->TakeLog(), c.Painted) << c.X << "," << c.Y;
    }
}

// Inside a record's panel the hot column is the one under the pointer: a change within one cell
// paints only the panel cells it leaves and enters, and a layout pass under a still pointer takes
// the column now there at once (not while a mouse operation runs).
TEST_F(HotTrackFeatureTest, InsideAPanelTheHotColumnFollowsThePointerAndTheLayout) {
    H->Panels = true;
    H->PanelColumn = Col(2);
    F->Track(30, 25);
    EXPECT_EQ(F->HotColumn(), Col(2));
    EXPECT_EQ(H->TakeLog(), "") << "a new cell is painted by its base grid";
    H->PanelColumn = Col(3);
    F->Track(31, 25);
    EXPECT_EQ(F->HotColumn(), Col(3));
    EXPECT_EQ(H->TakeLog(), "panel 2 C2; panel 2 C3");

    H->PanelColumn = Col(1);
    H->Rest = false;
    F->LayoutChanged();
    EXPECT_EQ(F->HotColumn(), Col(3)) << "a mouse operation runs";
    H->Rest = true;
    F->LayoutChanged();
    EXPECT_EQ(F->HotColumn(), Col(1));
    EXPECT_EQ(H->TakeLog(), "panel 2 C3; panel 2 C1");
    F->LayoutChanged();
    EXPECT_EQ(H->TakeLog(), "") << "the same column: nothing to paint";

    H->Panels = false;
    H->PanelColumn = Col(0);
    F->LayoutChanged();
    EXPECT_EQ(F->HotColumn(), Col(1)) << "out of row panel mode the layout leaves it";
}

TEST_F(HotTrackFeatureTest, ADeletedColumnIsForgottenOnlyWhenItIsTheHotOne) {
    F->Track(50, 25);
    ASSERT_EQ(F->HotColumn(), Col(1));
    F->ColumnDeleting(Col(2));
    EXPECT_EQ(F->HotColumn(), Col(1));
    F->ColumnDeleting(Col(1));
    EXPECT_EQ(F->HotColumn(), nullptr);
}

// A data cell's colour with the spot on column 1 of data row 1 (grid cell 2,2).
TEST_F(HotTrackFeatureTest, ADataCellOnTheHotRowIsLitTowardTheSelectionColour) {
    F->Track(50, 25);
    const TColor own = clWhite;
    const TColor lit = MixAndLightenColor(own, clNavy, true);
    const TColor dim = BlendColorsVz(lit, own, 170.667);
    ASSERT_NE(lit, own);
    const struct {
        bool Cells, Highlight, RowSel, Panels;
        int DataCol, DataRow;
        TColor Expected;
    } cases[] = {
        {false, false, false, false, 1, 1, own},  // no hot tracking of cells
        {true, false, false, false, 1, 1, lit},   // the hot cell
        {true, false, false, false, 2, 1, own},   // its neighbour
        {true, false, false, false, 1, 0, own},   // another row
        {true, false, false, false, 1, -1, own},  // no data row
        {true, true, false, false, 1, 1, lit},    // row highlight: the cell stands out
        {true, true, false, false, 3, 1, dim},    // its neighbours lit less
        {true, false, true, false, 1, 1, dim},    // row select lights every cell alike
        {true, false, true, false, 0, 1, dim},
        {true, false, false, true, 1, 1, lit},    // inside a panel: the hot column's cell
        {true, false, false, true, 0, 1, own},
    };
    for (const auto& c : cases) {
        H->Cells = c.Cells;
        H->Highlight = c.Highlight;
        H->RowSel = c.RowSel;
        H->Panels = c.Panels;
        TColor colour = own;
        F->DataCellColor(c.DataCol, c.DataRow, colour);
        EXPECT_EQ(colour, c.Expected) << c.DataCol << "," << c.DataRow << " cells " << c.Cells << " highlight "
                                      << c.Highlight << " row select " << c.RowSel << " panels " << c.Panels;
    }
}

}  // namespace

// The grid's operations of the mouse on their own, over a stand-in for its grid that makes no
// window: a column that follows its border while it is sized, a fitted column's width shared with
// the fitted columns on its right, a block of selected columns moved by a title's drag, a held
// title button's pressed look over the leaf part of its title, and the wheel's steps (a handler
// that frees the grid ends the turn).
#include "grid/dbgrid/mouseopsvz.h"
#include "grid/dbgrid/titlepressvz.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct MouseOpsStandInColumn {
    bool Visible = true, AutoFit = false;
    int Width = 0, InitWidth = 0;
};

// A grid of 20 x 10 pixel cells with the indicator column 0 and the title row 0; the titles of
// grid column 2 are of two levels, its leaf the lower half of a 20-pixel title cell.
struct MouseOpsStandInHost : IDBGridMouseOpsHostVz {
    // sizing
    bool Traced = true, Rtl = false;
    int Index = 2, Offset = 3, Pos = 0, Client = 200, Width = 40;
    std::vector<int> PosMeasured;  // the sizing place each measure was taken at
    std::vector<std::string> Log;
    // columns
    std::vector<MouseOpsStandInColumn> Columns;
    std::vector<int> Selected;
    std::vector<int> Order;
    // titles
    TDBGridTitlePressVz Press;
    // the wheel
    bool Active = true, Extended = false, Handles = false;
    std::unique_ptr<TDBGridMouseOpsVz>* FreedByHandler = nullptr;
    int Moved = 0, Scrolled = 0, Fired = 0;

    bool TraceColSizingOn() override { return Traced; }
    int SizingIndex() override { return Index; }
    int SizingOffset() override { return Offset; }
    void SetSizingPos(int P) override { Pos = P; }
    // The column starts at 60 (or ends there, counted from the right edge, right to left).
    int SizingCellLength() override {
        PosMeasured.push_back(Pos);
        return Pos - 60;
    }
    bool RightToLeft() override { return Rtl; }
    int ClientWidth() override { return Client; }
    int ColWidth(int) override { return Width; }
    void ApplyColSizing(int ACol, int Len) override {
        Log.push_back("size " + std::to_string(ACol) + " to " + std::to_string(Len));
        Width = Len;
    }

    int ColumnCount() override { return int(Columns.size()); }
    bool ColumnVisible(int I) override { return Columns[size_t(I)].Visible; }
    bool ColumnAutoFit(int I) override { return Columns[size_t(I)].AutoFit; }
    int ColumnWidth(int I) override { return Columns[size_t(I)].Width; }
    int ColumnInitWidth(int I) override { return Columns[size_t(I)].InitWidth; }
    void SetColumnWidth(int I, int W) override { Columns[size_t(I)].Width = W; }
    void SetColumnInitWidth(int I, int W) override { Columns[size_t(I)].InitWidth = W; }
    std::vector<int> SelectedColumns() override { return Selected; }
    void OrderColumns(const std::vector<int>& O) override { Order = O; }
    int IndicatorOffset() override { return 1; }

    TGridCoord MouseCoord(int X, int Y) override { return TGridCoord{X / 20, Y < 20 ? 0 : 1 + (Y - 20) / 10}; }
    int GridColToDataCol(int ACol) override { return ACol - 1; }
    int TitleCellTop(int) override { return 0; }
    int TitleLeafTop(int DataCol, int CellTop) override { return DataCol == 1 ? CellTop + 10 : CellTop; }
    TDBGridTitlePressVz& TitlePress() override { return Press; }
    void RepaintTitle(int ACol) override { Log.push_back("title " + std::to_string(ACol)); }

    bool DataActive() override { return Active; }
    bool ExtendedScrolling() override { return Extended; }
    bool ScrollViewByWheel(int Direction, TShiftState, TPoint) override {
        Scrolled += Direction;
        return true;
    }
    bool FireWheel(int, TShiftState, TPoint, bool& Alive) override {
        ++Fired;
        if (FreedByHandler) {
            // The handler frees the grid: the feature and this host go with it.
            FreedByHandler->reset();
            Alive = false;
            return false;
        }
        return Handles;
    }
    int VisibleDataRowCount() override { return 7; }
    void MoveBy(int Distance) override { Moved += Distance; }

    std::string TakeLog() {
        std::string s;
        for (const std::string& e : Log) s += (s.empty() ? "" : "; ") + e;
        Log.clear();
        return s;
    }
};

class MouseOpsFeatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto host = std::make_unique<MouseOpsStandInHost>();
        H = host.get();
        F = std::make_unique<TDBGridMouseOpsVz>(std::move(host));
    }
    MouseOpsStandInHost* H = nullptr;
    std::unique_ptr<TDBGridMouseOpsVz> F;
};

// The sized column takes the width from its start to the pointer plus the grip's offset, measured
// from the right edge in a right-to-left grid; the base grid's sizing place stays the pointer's.
TEST_F(MouseOpsFeatureTest, ATracedColumnTakesTheWidthUpToThePointer) {
    const struct {
        bool Rtl;
        int X;
        int Measured;
        const char* Sized;
    } cases[] = {
        {false, 107, 110, "size 2 to 50"},
        {false, 97, 100, ""},            // the width it has: nothing applied
        {false, 20, 23, "size 2 to 1"},  // never below one pixel
        {true, 97, 100, ""},             // 200 - 100 from the right edge: its width
        {true, 77, 80, "size 2 to 60"},
    };
    for (const auto& c : cases) {
        H->Rtl = c.Rtl;
        H->Width = 40;
        H->PosMeasured.clear();
        F->TraceColSizing(c.X);
        ASSERT_EQ(H->PosMeasured.size(), 1u);
        EXPECT_EQ(H->PosMeasured[0], c.Rtl ? H->Client - c.Measured : c.Measured) << c.X;
        EXPECT_EQ(H->Pos, c.Measured) << "the sizing place is the pointer's again";
        EXPECT_EQ(H->TakeLog(), c.Sized) << c.Rtl << " " << c.X;
    }
    H->Traced = false;
    EXPECT_FALSE(F->TracedColSizing());
    H->Traced = true;
    EXPECT_TRUE(F->TracedColSizing());
}

// A fitted column sized from 100 to 60 gives its 40 pixels to the visible fitted columns on its right,
// in proportion to their widths; one sized from 100 to 160 takes 60 from them. A column not fitted
// takes its width as such.
TEST_F(MouseOpsFeatureTest, AFittedColumnSharesItsWidthWithTheFittedColumnsOnItsRight) {
    const struct {
        bool SizedFits;
        int W;
        std::vector<int> Inits;  // every column's initial width after it
        int SizedWidth;
    } cases[] = {
        {true, 60, {50, 60, 50, 140, 30}, 100},
        {true, 160, {50, 160, 50, 40, 30}, 100},
        {true, 500, {50, 500, 50, 1, 30}, 100},  // none below 1
        {false, 60, {50, 100, 50, 140, 30}, 60},
    };
    for (const auto& c : cases) {
        //           left fitted  sized         not fitted    fitted         hidden fitted
        H->Columns = {{true, true, 50, 50}, {true, c.SizedFits, 100, 100}, {true, false, 50, 50},
                      {true, true, 100, 100}, {false, true, 30, 30}};
        F->ResizeWholeRightPart(1, c.W);
        std::vector<int> inits;
        for (const MouseOpsStandInColumn& col : H->Columns) inits.push_back(col.InitWidth);
        EXPECT_EQ(inits, c.Inits) << c.W;
        EXPECT_EQ(H->Columns[1].Width, c.SizedWidth);
    }
    // Nothing fitted on the right: the sized column alone changes.
    H->Columns = {{true, true, 100, 100}, {true, false, 50, 50}};
    F->ResizeWholeRightPart(0, 80);
    EXPECT_EQ(H->Columns[0].InitWidth, 80);
    EXPECT_EQ(H->Columns[1].InitWidth, 50);
}

// Columns 0..5 with 1 and 3 selected (in the order 3, 1): the block goes after the nearest column
// not in it left of the drop place, in the selection's order.
TEST_F(MouseOpsFeatureTest, ADraggedSelectionMovesAsOneBlockInItsOrder) {
    H->Columns.resize(6);
    EXPECT_FALSE(F->MoveSelectedColumnsBlock(2, 5)) << "nothing selected: the base grid moves the column";
    EXPECT_TRUE(H->Order.empty());

    H->Selected = {3, 1};
    const struct {
        int From, To;  // grid columns (the indicator is column 0)
        std::vector<int> Order;
    } cases[] = {
        {2, 6, {0, 2, 4, 5, 3, 1}},  // right, onto the last column
        {4, 6, {0, 2, 4, 5, 3, 1}},
        {4, 1, {3, 1, 0, 2, 4, 5}},  // left, onto the first: nothing left of it
        {2, 4, {0, 2, 3, 1, 4, 5}},  // right onto a selected column: after the unselected one before it
        {4, 3, {0, 3, 1, 2, 4, 5}},
        {2, 9, {0, 2, 4, 5, 3, 1}},  // past the last column
    };
    for (const auto& c : cases) {
        H->Order.clear();
        EXPECT_TRUE(F->MoveSelectedColumnsBlock(c.From, c.To));
        EXPECT_EQ(H->Order, c.Order) << c.From << " -> " << c.To;
    }
}

// A held title button shows pressed while the pointer is over its own title, and over a title of
// two levels only over its leaf, the lower half; each change repaints the title once.
TEST_F(MouseOpsFeatureTest, AHeldTitleShowsPressedOverItsLeafOnly) {
    H->Press.Press(2, 1);
    EXPECT_TRUE(F->TitlePressed(2));
    EXPECT_FALSE(F->TitlePressed(1));
    EXPECT_FALSE(F->InTitleLeafPart(2, 5));
    EXPECT_TRUE(F->InTitleLeafPart(2, 15));
    EXPECT_TRUE(F->InTitleLeafPart(1, 5)) << "a title of one level is all leaf";

    const struct {
        int X, Y;
        bool Pressed;
        const char* Painted;
    } steps[] = {
        {45, 15, true, ""},         // on the leaf
        {45, 5, false, "title 2"},  // onto the upper level
        {45, 6, false, ""},
        {45, 12, true, "title 2"},  // back onto the leaf
        {25, 15, false, "title 2"}, // onto another title
        {45, 35, false, ""},        // a data cell under it
        {45, 19, true, "title 2"},
    };
    for (const auto& s : steps) {
        F->UpdatePressedState(s.X, s.Y);
        EXPECT_EQ(F->TitlePressed(2), s.Pressed) << s.X << "," << s.Y;
        EXPECT_EQ(H->TakeLog(), s.Painted) << s.X << "," << s.Y;
    }
    H->Press.Release();
    EXPECT_FALSE(F->TitlePressed(2));
}

// A turn of the wheel: a grid that scrolls its view in pixels scrolls it unless Shift is held;
// otherwise the application's handler is asked first, and the records move by one (by a page with
// Ctrl while the view scrolls in pixels) unless it handled the turn or the data link is closed.
TEST_F(MouseOpsFeatureTest, TheWheelScrollsTheViewOrStepsTheRecords) {
    const struct {
        bool Active, Extended, Handles;
        TShiftState Shift;
        int Direction;
        int Scrolled, Fired, Moved;
    } cases[] = {
        {true, false, false, {}, 1, 0, 1, 1},
        {true, false, false, {}, -1, 0, 1, -1},
        {true, false, false, {ssCtrl}, 1, 0, 1, 1},  // a page only while the view scrolls in pixels
        {true, false, true, {}, 1, 0, 1, 0},         // the handler took it
        {false, false, false, {}, 1, 0, 1, 0},       // closed: only the handler hears it
        {true, true, false, {}, -1, -1, 0, 0},       // the view scrolls
        {true, true, false, {ssShift}, 1, 0, 1, 1},  // Shift steps the record
        {true, true, false, {ssShift, ssCtrl}, -1, 0, 1, -7},
        {false, true, false, {}, 1, 0, 1, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        H->Active = c.Active;
        H->Extended = c.Extended;
        H->Handles = c.Handles;
        H->Scrolled = H->Fired = H->Moved = 0;
        EXPECT_TRUE(F->WheelStep(c.Shift, TPoint(5, 5), c.Direction));
        EXPECT_EQ(H->Scrolled, c.Scrolled) << "case " << i;
        EXPECT_EQ(H->Fired, c.Fired) << "case " << i;
        EXPECT_EQ(H->Moved, c.Moved) << "case " << i;
        ++i;
    }
}

// A handler that frees the grid frees the feature and its host in the middle of the turn: the turn
// ends there, touching neither (the sanitizer sees any use).
TEST_F(MouseOpsFeatureTest, AWheelHandlerThatFreesTheGridEndsTheTurn) {
    H->FreedByHandler = &F;
    TDBGridMouseOpsVz* ops = F.get();
    EXPECT_TRUE(ops->WheelStep(TShiftState{}, TPoint(5, 5), 1));
    EXPECT_FALSE(F);
}

}  // namespace

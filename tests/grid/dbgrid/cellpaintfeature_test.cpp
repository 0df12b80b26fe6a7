// The cell painting on its own, over a stand-in for its grid that makes no window (the columns and
// line settings are a windowless grid's): the focus frame of a cell and of a selected row, the
// underline of a required field left empty, the row-select check boxes, the rules of the cells'
// sides, and the row held entered for painting.
#include "grid/dbgrid/cellpaintvz.h"
#include "windowlessgrid.h"

#include "grid/dbgrid/dbgridfiltervz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/imaging.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Gives Left,Top,Right,Bottom in that order, so a whole rectangle can be compared as one piece of
// a log string: TRect{100, 40, 160, 58} reads "100,40,160,58".
std::string RectText(const TRect& R) {
    return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
           std::to_string(R.Bottom);
}

// Columns 1..4 are data columns after the indicator; row 0 is the title row, row 1 the filter row,
// rows 2..4 data and row 5 the footer.
struct CellPaintStandInHost : IDBGridCellPaintHostVz {
    // The windowless grid of the fixture, not owned here. The four parameter getters below
    // dereference it, so it has to be set before the feature asks for a border.
    TCustomDBGridVz* Grid = nullptr;
    // Data columns counted from 0, while the cells' column numbers count the indicator too: grid
    // column 1 is Columns[0]. The first and last visible column are read with front() and back(),
    // which need the list filled.
    std::vector<TColumnVz*> Columns;
    TCanvas* Cnv = nullptr;
    bool FlatCells = true, Draw3D = false, RowSel = false, Cols = true, Rows = true;
    int CurrentRow = 3;
    bool FrameWanted = true, Themed = false;
    bool Editing = true, ForceRequired = false, ForbidRequired = false;
    bool Checkboxes = true, RecordRow = true, GroupRow = false, Selected = false;
    TCheckBoxState GroupState = cbUnchecked;
    // No cell has these coordinates, so by default no check box counts as being under the mouse.
    TGridCoord Hot{-1, -1};
    int HotButton = -1;
    TColor FilterVert = clDefault, FilterHorz = clDefault;
    // One width per grid column with the indicator first. The number of entries is also the column
    // count, so column 4 is the last one; a width of 0 plays a hidden column.
    std::vector<int> Widths = {12, 60, 60, 60, 60};
    bool MultiTitles = false, GroupingSays = false, GroupingDrawn = false;
    int Held = 0;
    std::vector<std::string> Log;

    TCanvas* Canvas() override { return Cnv; }
    bool Flat() override { return FlatCells; }
    bool CellDraw3D(int, int, TGridDrawState) override { return Draw3D; }
    bool RowSelect() override { return RowSel; }
    bool ColLines() override { return Cols; }
    bool RowLines() override { return Rows; }
    int Row() override { return CurrentRow; }

    bool FocusFrameWanted() override { return FrameWanted; }
    bool CellSelectionThemed(TGridDrawState) override { return Themed; }
    bool FirstVisibleColumn(TColumnVz* Column) override { return Column == Columns.front(); }
    bool LastVisibleColumn(TColumnVz* Column) override { return Column == Columns.back(); }
    // Noted instead of painted. The clip part is added only when a clip is passed, so the log also
    // tells a frame drawn whole from one cut to its cell.
    void DrawClippedFocusRect(TCanvas*, const TRect& R, const TRect* Clip) override {
        Log.push_back("frame " + RectText(R) + (Clip ? " clip " + RectText(*Clip) : ""));
    }

    bool EditingRecordAt(int) override { return Editing; }
    // Plays the grid's event handler. Draw arrives with the feature's own answer and stays as it
    // is when neither flag is set; with both set the refusal wins, as it is applied last.
    void CheckDrawRequiredState(TColumnVz*, const String&, bool& Draw) override {
        if (ForceRequired) Draw = true;
        if (ForbidRequired) Draw = false;
    }

    bool ShowsRowselCheckboxes() override { return Checkboxes; }
    // Two rows, title and filter, stand above the data, so grid row 3 is data row 1. DataRow is
    // filled in even when the answer is false.
    bool RecordRowAt(int ARow, int& DataRow) override {
        DataRow = ARow - 2;
        return RecordRow;
    }
    TRect RowselCheckboxRect(int) override { return TRect{2, 0, 22, 0}; }
    // Makes a 13 by 13 box two pixels below the top it is given, whatever the width was. From the
    // rectangle above, {2, 0, 22, 0}, it makes {2, 2, 15, 15}, the box the check box test expects
    // for a record.
    void CenterCheckBoxRect(TRect& Box) override {
        Box.Top += 2;
        Box.Bottom = Box.Top + 13;
        Box.Right = Box.Left + 13;
    }
    // The state is logged as its number: 0 unchecked, 1 checked, 2 grayed.
    void PaintCheckBox(TCanvas*, const TRect& Box, TColor, bool, TCheckBoxState State) override {
        Log.push_back("box " + RectText(Box) + " " + std::to_string(int(State)));
    }
    // The result says whether the row is a group's; State is written either way, so a test that
    // turns GroupRow off need not reset GroupState.
    bool GroupRowSelectionState(int, TCheckBoxState& State) override {
        State = GroupState;
        return GroupRow;
    }
    bool RecordSelected(int) override { return Selected; }
    TGridCoord HotTrackCell() override { return Hot; }
    int IndicatorOffset() override { return 1; }
    int HotEditButton() override { return HotButton; }
    TColor SelectionColor() override { return clLime; }

    void FillColumnTitleDrawParams(TColumnVz*, const TRect& R) override { Log.push_back("title " + RectText(R)); }
    void PaintTitleBox(TCanvas*, const TRect& R) override { Log.push_back("paint " + RectText(R)); }

    TDBGridLineParamsVz* LineParams() override { return Grid->GridLineParams(); }
    TDBGridTitleParamsVz* TitleParams() override { return Grid->TitleParams(); }
    TDBGridIndicatorParamsVz* IndicatorParams() override { return Grid->IndicatorParams(); }
    TDBGridFooterParamsVz* FooterParams() override { return Grid->FooterParams(); }
    // clDefault stands for a colour that was not set. Asked for the colour as shown, the answer is
    // then clGray; otherwise clDefault itself comes back, so the caller can tell that the filter
    // row has no colour of its own.
    TColor FilterRowLineColor(bool Vert, bool AsShown) override {
        const TColor c = Vert ? FilterVert : FilterHorz;
        return AsShown && c == clDefault ? clGray : c;
    }
    // Sorts a cell by the fixed layout described above the struct. Cell (2, 3) is data with
    // AreaCol 1 and AreaRow 1; the indicator gets AreaCol -1, and title, filter and footer rows
    // keep AreaRow 0.
    TCellAreaTypeVz CellAreaType(int ACol, int ARow, int& AreaRow, int& AreaCol) override {
        TCellAreaTypeVz a{ACol == 0 ? hctIndicatorVz : hctDataVz, vctDataVz};
        AreaCol = ACol - 1;
        AreaRow = 0;
        if (ARow == 0) a.VertType = vctTitleVz;
        else if (ARow == 1) a.VertType = vctSubTitleVz;
        else if (ARow == 5) a.VertType = vctFooterVz;
        else AreaRow = ARow - 2;
        return a;
    }
    int ColCount() override { return int(Widths.size()); }
    // Equal to ColCount because there are no contra columns, so the last scrolled column is also
    // the last of the whole grid.
    int FullColCount() override { return int(Widths.size()); }
    int FixedColCount() override { return 1; }
    int ContraColCount() override { return 0; }
    int ColWidths(int ACol) override { return Widths[size_t(ACol)]; }
    // Counts the footer in, which makes row 5 the bottom edge of the grid for the boundary rules.
    int FullRowCount() override { return 6; }
    int FixedRowCount() override { return 2; }
    int RowHeights(int) override { return 18; }
    bool AutoFitColWidths() override { return false; }
    bool MultiLevelTitles() override { return MultiTitles; }
    // Each question is logged, even when the grouping has no say. Drawn changes only with
    // GroupingSays set, and the colour is never touched, so the feature's own rule stands in the
    // other tests.
    void GroupingCellBorder(int ACol, int AreaRow, TGridCellBorderTypeVz BorderType, int LastCol, bool& Drawn,
                            TColor&) override {
        Log.push_back("grouping " + std::to_string(ACol) + " " + std::to_string(AreaRow) + " " +
                      std::to_string(int(BorderType)) + " " + std::to_string(LastCol));
        if (GroupingSays) Drawn = GroupingDrawn;
    }

    // Tells whether a row was held and forgets it in the same call, so a second release finds
    // nothing to leave.
    bool ReleasePaintHeld() override {
        const bool held = Held > 0;
        Held = 0;
        return held;
    }
    void InstantReadLeaveRow() override { Log.push_back("leave"); }

    // Joins the calls with "; " and empties the log, so an expectation sees just what happened
    // since the last one. A test that does not care about some calls must still take them, or they
    // show up in the next comparison.
    std::string TakeLog() {
        std::string s;
        for (const std::string& e : Log) s += (s.empty() ? "" : "; ") + e;
        Log.clear();
        return s;
    }
};

class CellPaintFeatureTest : public WindowlessGridTest {
protected:
    void SetUp() override {
        for (const String& name : {u"A"_S, u"B"_S, u"C"_S, u"D"_S}) T->FieldDefs()->Add(name, ftInteger);
        T->CreateDataSet();
        T->Append();
        // B alone gets a value. A stays null, which the required field test relies on for its
        // empty field, with B as the filled one.
        T->FieldByName(u"B"_S)->SetAsInteger(1);
        T->Post();
        MakeGrid();
        ASSERT_EQ(G->Columns()->Count(), 4);
        auto host = std::make_unique<CellPaintStandInHost>();
        // The host is moved into the feature below, so a plain pointer is kept to steer it. It
        // must not be used once F is reset.
        H = host.get();
        H->Grid = G;
        for (int i = 0; i < 4; ++i) H->Columns.push_back(G->Columns()->Items(i));
        F = std::make_unique<TDBGridCellPaintVz>(std::move(host));
        // The same size is written out in Clear and Pixels; a change here has to be made there
        // too, or part of the bitmap is neither wiped nor counted.
        Bmp.SetSize(60, 20);
        H->Cnv = Bmp.Canvas();
        Clear();
    }
    void TearDown() override {
        // The feature and its host go first, while the grid and columns the host points to still
        // exist.
        F.reset();
        WindowlessGridTest::TearDown();
    }
    // Wipes what an earlier case painted, which would otherwise be counted again. It also leaves
    // the canvas with a solid white brush.
    void Clear() {
        TCanvas* c = Bmp.Canvas();
        c->Brush()->SetColor(clWhite);
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(TRect{0, 0, 60, 20});
    }
    int Pixels(TColor Color) {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x)
                if (ColorToRGB(Bmp.Canvas()->Pixels(x, y)) == ColorToRGB(Color)) ++n;
        return n;
    }
    TColumnVz* Col(int I) { return H->Columns[size_t(I)]; }

    CellPaintStandInHost* H = nullptr;
    std::unique_ptr<TDBGridCellPaintVz> F;
    TBitmap Bmp;
};

// Without row select the cell's focused state decides; with it the current row, 3 here, does. A
// row's cells are drawn one by one, so each draws a frame reaching past its inner sides, 2 pixels
// to the left and 3 to the right, clipped to the cell: a middle cell 100..160 asks for 98..163.
// The sides shared with neighbours fall outside the clip, and the pieces read as one frame.
TEST_F(CellPaintFeatureTest, TheFocusFrameFramesTheFocusedCellOrJoinsItsPiecesAlongTheCurrentRow) {
    struct Case {
        const char* What;
        bool Wanted, RowSel, Themed;
        int Column, Row;
        TGridDrawState State;
        const char* Frame;
    };
    const TRect cell{100, 40, 160, 58};
    for (const Case& c :
         {Case{"the focused cell", true, false, false, 1, 3, TGridDrawState{gdFocused}, "frame 100,40,160,58"},
          Case{"a themed selection keeps inside the cell", true, false, true, 1, 3, TGridDrawState{gdFocused},
               "frame 101,41,159,57"},
          Case{"a cell without the focus", true, false, false, 1, 3, TGridDrawState{gdSelected}, ""},
          Case{"no frame wanted", false, false, false, 1, 3, TGridDrawState{gdFocused}, ""},
          Case{"the row's first cell", true, true, false, 0, 3, TGridDrawState{},
               "frame 100,40,163,58 clip 100,40,160,58"},
          Case{"a middle cell", true, true, false, 1, 3, TGridDrawState{}, "frame 98,40,163,58 clip 100,40,160,58"},
          Case{"the row's last cell", true, true, false, 3, 3, TGridDrawState{},
               "frame 98,40,160,58 clip 100,40,160,58"},
          Case{"another row", true, true, false, 1, 4, TGridDrawState{gdFocused}, ""}}) {
        // The current row stays at 3 throughout; the last case shows that in row select even
        // gdFocused brings no frame to row 4.
        H->FrameWanted = c.Wanted;
        H->RowSel = c.RowSel;
        H->Themed = c.Themed;
        F->DrawDataCellFocusRect(Col(c.Column), cell, c.Row, c.State);
        EXPECT_EQ(H->TakeLog(), c.Frame) << c.What;
    }
}

TEST_F(CellPaintFeatureTest, ARequiredFieldLeftEmptyIsUnderlinedInRedWhileItsRecordIsEdited) {
    TField* a = T->FieldByName(u"A"_S);
    a->SetRequired(true);
    Col(0)->SetHighlightRequired(true);
    ASSERT_TRUE(a->IsNull());
    struct Case {
        const char* What;
        bool Editing, Highlight, Force, Forbid;
        bool Underlined;
    };
    // The handler is asked last and can turn the answer both ways: it takes the line from an
    // edited empty field, and gives one where the record is not edited and the column does not
    // highlight.
    for (const Case& c : {Case{"edited, empty", true, true, false, false, true},
                          Case{"not edited", false, true, false, false, false},
                          Case{"the column does not highlight", true, false, false, false, false},
                          Case{"the handler says no", true, true, false, true, false},
                          Case{"the handler says yes", false, false, true, false, true}}) {
        Clear();
        H->Editing = c.Editing;
        Col(0)->SetHighlightRequired(c.Highlight);
        H->ForceRequired = c.Force;
        H->ForbidRequired = c.Forbid;
        // Taken before the call, as the canvas is shared with the drawing that follows and the red
        // pen must not leak into it.
        const TColor pen = H->Cnv->Pen()->Color();
        F->DrawRequiredStateUnderline(1, 2, 0, Col(0), TRect{0, 0, 60, 20}, TGridDrawState{}, String());
        EXPECT_EQ(Pixels(clRed) > 0, c.Underlined) << c.What;
        EXPECT_EQ(H->Cnv->Pen()->Color(), pen) << c.What << ": the pen is given back";
    }
    // A field with a value is not underlined.
    Clear();
    H->Editing = true;
    H->ForceRequired = H->ForbidRequired = false;
    Col(1)->SetHighlightRequired(true);
    T->FieldByName(u"B"_S)->SetRequired(true);
    // Everything else asks for a line here: edited, required, highlighted and no handler. Only the
    // value 1 in field B is left to prevent it.
    F->DrawRequiredStateUnderline(2, 2, 0, Col(1), TRect{0, 0, 60, 20}, TGridDrawState{}, u"1"_S);
    EXPECT_EQ(Pixels(clRed), 0);
    // In a raised cell the line stays inside the frame.
    Clear();
    H->Draw3D = true;
    H->FlatCells = false;
    Col(0)->SetHighlightRequired(true);
    F->DrawRequiredStateUnderline(1, 2, 0, Col(0), TRect{0, 0, 60, 20}, TGridDrawState{}, String());
    EXPECT_GT(Pixels(clRed), 0);
    // Row 19 is the lowest pixel row of the 20 pixel high cell, where the raised frame runs. The
    // check before this loop makes sure a line was drawn at all, so its absence here means it was
    // moved up.
    for (int x = 0; x < 60; ++x) EXPECT_NE(ColorToRGB(Bmp.Canvas()->Pixels(x, 19)), ColorToRGB(clRed)) << x;
}

TEST_F(CellPaintFeatureTest, RowSelectCheckBoxesShowTheRecordsMarkAGroupsStackAndTheBoxUnderTheMouse) {
    struct Case {
        const char* What;
        bool Boxes, RecordRow, Group;
        TCheckBoxState GroupState;
        bool Selected;
        const char* Painted;
    };
    // A partly marked group shows two boxes, the centred {2, 2, 15, 15} moved by one pixel each
    // way: the unchecked one down and right first, then the grayed one up and left over it. The
    // order matters, as the later box has to cover the earlier.
    for (const Case& c :
         {Case{"no check boxes", false, true, false, cbUnchecked, false, ""},
          Case{"no record here", true, false, false, cbUnchecked, false, ""},
          Case{"an unmarked record", true, true, false, cbUnchecked, false, "box 2,2,15,15 0"},
          Case{"a marked record", true, true, false, cbUnchecked, true, "box 2,2,15,15 1"},
          Case{"a group with nothing marked or a footer", true, true, true, cbUnchecked, false, ""},
          Case{"a group partly marked", true, true, true, cbGrayed, false, "box 3,3,16,16 0; box 1,1,14,14 2"}}) {
        H->Checkboxes = c.Boxes;
        H->RecordRow = c.RecordRow;
        H->GroupRow = c.Group;
        H->GroupState = c.GroupState;
        H->Selected = c.Selected;
        F->DrawRowselCheckbox(3, TRect{0, 0, 30, 18});
        EXPECT_EQ(H->TakeLog(), c.Painted) << c.What;
    }
    // The last case above left a partly marked group behind; the cases below need a plain record
    // row.
    H->GroupRow = false;
    struct HotCase {
        const char* What;
        TGridCoord Hot;
        int Button;
        bool Framed;
    };
    // The frame needs all three: the mouse in the indicator column, on the row being drawn, and a
    // hot button that is not -1. Each of the other cases breaks one of them.
    for (const HotCase& c : {HotCase{"under the mouse", TGridCoord{0, 3}, 0, true},
                             HotCase{"another row under the mouse", TGridCoord{0, 4}, 0, false},
                             HotCase{"a data cell under the mouse", TGridCoord{1, 3}, 0, false},
                             HotCase{"no hot box", TGridCoord{0, 3}, -1, false}}) {
        Clear();
        H->Hot = c.Hot;
        H->HotButton = c.Button;
        H->Cnv->Brush()->SetColor(clWhite);
        F->DrawRowselCheckbox(3, TRect{0, 0, 30, 18});
        // The host only logs its boxes, so they leave no pixels; the entries are dropped and lime,
        // the host's selection colour, is looked for on the bitmap.
        H->TakeLog();
        EXPECT_EQ(Pixels(clLime) > 0, c.Framed) << c.What;
        EXPECT_EQ(H->Cnv->Brush()->Color(), clWhite) << c.What << ": the brush is given back";
    }
}

// Each setting gets a colour of its own, so the colour returned tells which setting the rule took.
// The stages build on one another: line settings stay changed from one to the next, and host
// fields are put back by hand where a later stage needs them plain.
TEST_F(CellPaintFeatureTest, TheSidesOfTheCellsFollowTheirAreasAndTheAreasEdges) {
    TDBGridLineParamsVz* lp = G->GridLineParams();
    lp->SetDarkColor(clMaroon);
    lp->SetBrightColor(clSilver);
    lp->SetDataHorzColor(clGreen);
    lp->SetDataVertColor(clOlive);
    G->TitleParams()->SetVertLineColor(clNavy);
    struct Case {
        const char* What;
        int Col, Row;
        TGridCellBorderTypeVz Side;
        bool Drawn;
        TColor Color;
    };
    // Runs one stage's cases. The colour is compared only for a side that is drawn, while ext
    // starts false and has to come back true even for a side that is not. The grouping questions
    // logged on the way are dropped at the end.
    auto run = [&](const char* Stage, std::initializer_list<Case> Cases) {
        for (const Case& c : Cases) {
            bool ext = false;
            TColor color = clNone;
            const bool drawn = F->CellBorderRules(c.Col, c.Row, c.Side, ext, color);
            EXPECT_EQ(drawn, c.Drawn) << Stage << ": " << c.What;
            if (c.Drawn) EXPECT_EQ(color, c.Color) << Stage << ": " << c.What;
            EXPECT_TRUE(ext) << Stage << ": " << c.What;
        }
        H->TakeLog();
    };
    // Column 1 follows the one fixed column, so its left side is the edge of the indicator and
    // takes the dark colour, not the data cells' vertical one.
    run("plain", {Case{"a data cell's bottom", 2, 3, cbtBottomVz, true, clGreen},
                  Case{"a data cell's right side", 2, 3, cbtRightVz, true, clOlive},
                  Case{"the first scrolled column's left side", 1, 3, cbtLeftVz, true, clMaroon},
                  Case{"a title's side", 2, 0, cbtRightVz, true, clNavy}});
    // With no width there is no side to draw, yet the bottom line is still reported.
    H->Widths[2] = 0;
    run("a hidden column", {Case{"its side", 2, 3, cbtRightVz, false, clNone},
                            Case{"its bottom", 2, 3, cbtBottomVz, true, clGreen}});
    H->Widths[2] = 60;
    H->MultiTitles = true;
    run("multi-level titles", {Case{"a title's side", 2, 0, cbtRightVz, false, clNone},
                               Case{"the indicator title's side", 0, 0, cbtRightVz, true, clNavy}});
    H->MultiTitles = false;
    H->FilterVert = clFuchsia;
    run("a coloured filter row", {Case{"a filter cell's side", 2, 1, cbtRightVz, true, clFuchsia}});
    // Boundaries concern the outer edge: column 4 is the last of five and row 5 the last of six.
    // The data's edge takes the boundary colour, the indicator's bottom the dark one.
    lp->SetGridBoundaries(true);
    lp->SetDataBoundaryColor(clRed);
    run("boundaries", {Case{"the last column's right side", 4, 3, cbtRightVz, true, clRed},
                       Case{"the last row's bottom in the indicator", 0, 5, cbtBottomVz, true, clMaroon}});
    // clNone as boundary colour removes the edge line although boundaries are still switched on.
    lp->SetDataBoundaryColor(clNone);
    run("no data boundary", {Case{"the last column's right side", 4, 3, cbtRightVz, false, clNone}});
}

TEST_F(CellPaintFeatureTest, TheGroupingHasTheLastWordOnTheSidesOfDataCellsButTheirTops) {
    bool ext = false;
    TColor color = clNone;
    H->GroupingSays = true;
    H->GroupingDrawn = false;
    EXPECT_FALSE(F->CellBorderRules(2, 3, cbtBottomVz, ext, color));
    // Column 2, data row 1 (grid row 3 less the two rows above the data), the bottom side as
    // number 2, and last column 4.
    EXPECT_EQ(H->TakeLog(), "grouping 2 1 2 4");
    EXPECT_TRUE(F->CellBorderRules(2, 3, cbtTopVz, ext, color));
    EXPECT_TRUE(F->CellBorderRules(0, 3, cbtBottomVz, ext, color)) << "the indicator";
    EXPECT_TRUE(F->CellBorderRules(2, 0, cbtBottomVz, ext, color)) << "a title";
    // The empty log shows that the grouping was not even asked about a top side, the indicator or
    // a title, so its refusal could not reach them.
    EXPECT_EQ(H->TakeLog(), "");
}

TEST_F(CellPaintFeatureTest, ATitleDrawnElsewhereAndTheHeldRowGoOnlyWhereTheyShould) {
    F->DrawColumnTitleTo(H->Cnv, TRect{0, 0, 60, 20}, Col(2));
    // The column's title parameters are filled in before the box is painted, both for the
    // rectangle passed in and not for the title's place in the grid.
    EXPECT_EQ(H->TakeLog(), "title 0,0,60,20; paint 0,0,60,20");
    F->ReleasePaintHeldRow();
    EXPECT_EQ(H->TakeLog(), "") << "no row held: none left";
    H->Held = 1;
    F->ReleasePaintHeldRow();
    F->ReleasePaintHeldRow();
    EXPECT_EQ(H->TakeLog(), "leave") << "the held row is left once";
}

}  // namespace

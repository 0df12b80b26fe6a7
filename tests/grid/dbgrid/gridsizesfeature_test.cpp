// The grid's sizes on their own, over a stand-in for its grid that makes no window: the standard
// row height from the font and the settings with the application's say, the data rows that take
// it, the footers' wrapping, and a refit of the fitted columns held back while a lock or a layout
// is at work.
#include "grid/dbgrid/gridsizesvz.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// A font of 16-pixel lines ("Wg") and an 18-pixel full height; rows 0 (the titles) to 7.
struct SizesStandInHost : IDBGridSizesHostVz {
    int Line = 16, Full = 18, CanvasLine = 16, LineWidth = 1, Inter = 2;
    bool IsFlat = false, Fit = false;
    int Height = 0, Lines = 0, Std = 0;
    int AppHeight = 0;  // the application's say, 0 none
    bool Grouped = false, RecordsFitted = false;
    int Rows = 8, Top = 1, Detail = -1;
    std::map<int, int> Heights;
    int HeightsSet = 0;
    bool Fits = true, Held = false, Going = false;
    int ClientWidth = 300, Layouts = 0;
    // Titles of 17-pixel lines ("Wg" and the spacing) in a 20-pixel font; turned titles by column.
    int TitleText = 17, TitleFull = 20, TitleRowLines = 0, TitlePixels = 0;
    std::map<int, int> Turned;
    int Columns = 3;

    int LineHeight() override { return Line; }
    int FullTextHeight() override { return Full; }
    int CanvasLineHeight() override { return CanvasLine; }
    bool Flat() override { return IsFlat; }
    int RowLineWidth() override { return LineWidth; }
    int Interlinear() override { return Inter; }
    int RowHeight() override { return Height; }
    int RowLines() override { return Lines; }
    void SetRowHeightAndLines(int H, int L) override {
        Height = H;
        Lines = L;
    }
    bool FitRowHeightToText() override { return Fit; }
    int StdDefaultRowHeight() override { return Std; }
    void SetStdDefaultRowHeight(int H) override { Std = H; }
    void AskRowHeight() override {
        if (AppHeight > 0) Std = AppHeight;
    }

    bool ApplyGroupRowHeights() override { return Grouped; }
    bool FitRecordRowHeights() override { return RecordsFitted; }
    int TopDataOffset() override { return Top; }
    int RowCount() override { return Rows; }
    int FullRowCount() override { return Rows; }
    int RowHeights(int ARow) override { return Heights.count(ARow) ? Heights[ARow] : 20; }
    void SetRowHeights(int ARow, int H) override {
        Heights[ARow] = H;
        ++HeightsSet;
    }
    int DetailPanelRow() override { return Detail; }

    bool FitsColumns() override { return Fits; }
    int GridClientWidth() override { return ClientWidth; }
    bool LayoutHeld() override { return Held; }
    bool LoadingOrGoing() override { return Going; }
    void LayoutChanged() override { ++Layouts; }

    int TitleTextHeight() override { return TitleText; }
    int TitleFontFullTextHeight() override { return TitleFull; }
    int TitleLines() override { return TitleRowLines; }
    int TitleHeight() override { return TitlePixels; }
    int TitleLineWidth() override { return LineWidth; }
    int ColumnCount() override { return Columns; }
    bool TurnedTitleLength(int DataCol, int& Length) override {
        if (!Turned.count(DataCol)) return false;
        Length = Turned[DataCol];
        return true;
    }
};

class GridSizesFeatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto host = std::make_unique<SizesStandInHost>();
        H = host.get();
        F = std::make_unique<TDBGridSizesVz>(std::move(host));
    }
    SizesStandInHost* H = nullptr;
    std::unique_ptr<TDBGridSizesVz> F;
};

// One "Wg" line in a raised border (3 pixels and the row line) by default; RowLines full lines plus
// RowHeight pixels when either is set; fitted to the text, whole lines in the border, RowLines and
// RowHeight saying so. A row wraps when a full line and the interline spacing leave room.
TEST_F(GridSizesFeatureTest, TheStandardRowHeightFollowsTheFontAndTheSettings) {
    const struct {
        bool Flat, Fit;
        int Height, Lines;
        int Std, Text;
        bool Wrap;
        int HeightAfter, LinesAfter;
    } cases[] = {
        {false, false, 0, 0, 20, 16, false, 0, 0},
        {true, false, 0, 0, 18, 16, false, 0, 0},  // a flat border of one pixel and the line
        {false, false, 4, 2, 40, 18, true, 4, 2},
        {false, false, 30, 0, 30, 18, true, 30, 0},
        {false, true, 0, 0, 20, 16, false, 4, 1},
        {false, true, 4, 2, 36, 18, true, 4, 2},   // 40 rounds to two lines of 16 in the border
        {false, true, 30, 0, 36, 18, true, 4, 2},  // 30 rounds up to two lines
    };
    for (const auto& c : cases) {
        H->IsFlat = c.Flat;
        H->Fit = c.Fit;
        H->Height = c.Height;
        H->Lines = c.Lines;
        F->UpdateStdDefaultRowHeight();
        EXPECT_EQ(H->Std, c.Std) << c.Fit << " " << c.Height << " " << c.Lines;
        EXPECT_EQ(F->StdDefaultTextHeight(), c.Text);
        EXPECT_EQ(F->AllowWordWrap(), c.Wrap) << c.Height << " " << c.Lines;
        EXPECT_EQ(H->Height, c.HeightAfter);
        EXPECT_EQ(H->Lines, c.LinesAfter);
    }

    // The application has the last word on the height, not on the wrapping.
    H->Fit = false;
    H->Height = H->Lines = 0;
    H->AppHeight = 50;
    F->UpdateStdDefaultRowHeight();
    EXPECT_EQ(H->Std, 50);
    EXPECT_FALSE(F->AllowWordWrap());
}

// Data rows of another height take the standard one, the open detail panel's row keeping its own;
// nothing is set when the first and last data rows already have it, and group rows or rows fitted
// to their records take heights of their own.
TEST_F(GridSizesFeatureTest, DataRowsTakeTheStandardHeightButTheDetailPanelsRow) {
    H->Std = 20;
    F->SyncDataRowHeights();
    EXPECT_EQ(H->HeightsSet, 0) << "every row has it";

    H->Std = 24;
    H->Detail = 3;
    H->Heights[3] = 90;
    H->Heights[0] = 30;  // the titles are not a data row
    F->SyncDataRowHeights();
    for (int r = 1; r < 8; ++r) EXPECT_EQ(H->RowHeights(r), r == 3 ? 90 : 24) << r;
    EXPECT_EQ(H->RowHeights(0), 30);
    EXPECT_EQ(H->HeightsSet, 6);

    H->Std = 28;
    H->HeightsSet = 0;
    for (bool grouped : {true, false}) {
        H->Grouped = grouped;
        H->RecordsFitted = !grouped;
        F->SyncDataRowHeights();
        EXPECT_EQ(H->HeightsSet, 0) << grouped;
    }
    H->Grouped = H->RecordsFitted = false;
    H->Rows = 1;  // no data row
    F->SyncDataRowHeights();
    EXPECT_EQ(H->HeightsSet, 0);
}

// A footer wraps only in a row of at least two lines of the grid's font as its canvas measures it.
TEST_F(GridSizesFeatureTest, FootersWrapInRowsOfTwoLines) {
    H->CanvasLine = 16;
    for (const auto& [std, wraps] : {std::pair{31, false}, std::pair{32, true}, std::pair{60, true}}) {
        H->Std = std;
        EXPECT_EQ(F->FooterWordWrapAllowed(), wraps) << std;
    }
}

// A scroll bar that comes or goes refits the fitted columns to the width it leaves, at once when
// nothing holds the layout, else once it is released; never for the width they were fitted to,
// while the grid is loaded or freed, or when the columns are not fitted.
TEST_F(GridSizesFeatureTest, AScrollBarsChangeRefitsTheFittedColumnsOnceNothingHoldsIt) {
    F->ColumnsFitted(300);
    F->ScrollBarShowingChanged();
    EXPECT_EQ(H->Layouts, 0) << "the width they were fitted to";

    H->ClientWidth = 283;
    F->ScrollBarShowingChanged();
    EXPECT_EQ(H->Layouts, 1);
    F->ColumnsFitted(283);
    F->ApplyPendingAutoFit();
    EXPECT_EQ(H->Layouts, 1) << "nothing waits";

    H->ClientWidth = 300;
    H->Held = true;
    F->ScrollBarShowingChanged();
    F->ApplyPendingAutoFit();
    EXPECT_EQ(H->Layouts, 1) << "held back";
    H->Held = false;
    F->ApplyPendingAutoFit();
    EXPECT_EQ(H->Layouts, 2);
    F->ApplyPendingAutoFit();
    EXPECT_EQ(H->Layouts, 2) << "once";

    // The layout that ran meanwhile fitted them to the new width: the refit has nothing to do.
    H->ClientWidth = 283;
    H->Held = true;
    F->ScrollBarShowingChanged();
    F->ColumnsFitted(283);
    H->Held = false;
    F->ApplyPendingAutoFit();
    EXPECT_EQ(H->Layouts, 2);

    H->ClientWidth = 300;
    H->Going = true;
    F->ScrollBarShowingChanged();
    H->Going = false;
    H->Fits = false;
    F->ScrollBarShowingChanged();
    F->ApplyPendingAutoFit();
    EXPECT_EQ(H->Layouts, 2);
}

}  // namespace

// One line of the tallest title font by default; TitleLines full lines (and a two-pixel margin) plus
// TitleHeight pixels and the row line when either is set; a turned title's one line and a margin of
// six pixels and the row line when that is taller.
TEST_F(GridSizesFeatureTest, TheTitleRowFollowsTheTitleFontsTheSettingsAndTurnedTitles) {
    const struct {
        const char* What;
        int Lines, Pixels;
        std::map<int, int> Turned;
        int Height;
    } cases[] = {
        {"one line", 0, 0, {}, 17},
        {"two full lines", 2, 0, {}, 2 * 20 + 2 + 1},
        {"pixels alone", 0, 30, {}, 30 + 1},
        {"lines and pixels", 1, 5, {}, 20 + 2 + 5 + 1},
        {"a short turned title", 0, 0, {{1, 8}}, 17},
        {"a long turned title", 0, 0, {{0, 12}, {2, 60}}, 60 + 6 + 1},
        {"the settings taller than the turned title", 3, 0, {{2, 40}}, 3 * 20 + 2 + 1},
    };
    for (const auto& c : cases) {
        H->TitleRowLines = c.Lines;
        H->TitlePixels = c.Pixels;
        H->Turned = c.Turned;
        F->CalcTitleRowHeight();
        EXPECT_EQ(F->TitleRowHeight(), c.Height) << c.What;
    }
}

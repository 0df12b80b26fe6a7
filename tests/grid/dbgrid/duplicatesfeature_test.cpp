// Hidden repeated values on their own, over a stand-in for their grid that makes no window: which
// cells hide the value the record above shows and which runs go on below, the first row on screen,
// group rows, a column's key handler, the rows a scroll repaints and the row line inside a run.
#include "grid/dbgrid/duplicatesvz.h"

#include "platform/gui/canvas.h"
#include "platform/gui/imaging.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Column 0 hides repeated values, column 1 shows them; data row r is grid row r + 1 (a title
// row), and the view starts at grid row Top.
struct DuplicatesStandInHost : IDBGridDuplicatesHostVz {
    std::vector<bool> Hides{true, false};
    std::vector<String> Texts;  // column 0's text of each data row
    std::vector<bool> Records;  // false: a group row or group footer
    bool Keyed = false;         // the column's handler compares the texts' first letters
    int Top = 1, Rows = 8;
    bool Lines = true;
    TCanvas* Cnv = nullptr;
    std::vector<int> Read, Repainted;

    int ColumnCount() override { return int(Hides.size()); }
    bool ColumnHidesDuplicates(int DataCol) override { return Hides[size_t(DataCol)]; }
    String CellText(int, int DataRow) override {
        Read.push_back(DataRow);
        return Texts[size_t(DataRow)];
    }
    bool CompareByHandler(int, const String& A, const String& B, bool& Same) override {
        if (!Keyed) return false;
        Same = A.left(1) == B.left(1);
        return true;
    }
    int TopRow() override { return Top; }
    int RowCount() override { return Rows; }
    int DataRowToGridRow(int DataRow) override { return DataRow + 1; }
    int InstantReadRecordCount() override { return int(Texts.size()); }
    bool RowsShowRecords(int A, int B) override {
        return Records.empty() || (Records[size_t(A)] && Records[size_t(B)]);
    }
    void RepaintRow(int ARow) override { Repainted.push_back(ARow); }
    bool RowLines() override { return Lines; }
    TCanvas* Canvas() override { return Cnv; }
};

class DuplicatesFeature : public ::testing::Test {
protected:
    void SetUp() override {
        auto host = std::make_unique<DuplicatesStandInHost>();
        Host = host.get();
        F = std::make_unique<TDBGridDuplicatesVz>(std::move(host));
    }
    // Runs the cell of column Col on DataRow: its text after hiding, whether the run goes on below.
    std::pair<String, bool> Cell(int Col, int DataRow, bool Blank = false) {
        String text = Host->Texts[size_t(DataRow)];
        int image = 3;
        const bool nextSame = F->HideDuplicateValue(Col, DataRow, Blank, text, image);
        EXPECT_EQ(image, text.isEmpty() && !Host->Texts[size_t(DataRow)].isEmpty() ? -1 : 3);
        return {text, nextSame};
    }
    DuplicatesStandInHost* Host = nullptr;
    std::unique_ptr<TDBGridDuplicatesVz> F;
};

TEST_F(DuplicatesFeature, ARunShowsItsValueOnceAtItsTop) {
    Host->Texts = {u"a"_S, u"a"_S, u"a"_S, u"b"_S, u"b"_S, u"c"_S};
    struct Case {
        int Row;
        const char16_t* Shown;
        bool NextSame;
    };
    for (const Case& c : std::vector<Case>{{0, u"a", true},   // the first row on screen shows its value
                                           {1, u"", true},    // inside the run
                                           {2, u"", false},   // the run's end
                                           {3, u"b", true},   // a new run
                                           {4, u"", false},
                                           {5, u"c", false}}) {  // the last record: none below
        const auto [text, nextSame] = Cell(0, c.Row);
        EXPECT_EQ(text, String::fromUtf16(c.Shown)) << "row " << c.Row;
        EXPECT_EQ(nextSame, c.NextSame) << "row " << c.Row;
    }
}

TEST_F(DuplicatesFeature, TheFirstRowOnScreenAlwaysShowsItsValue) {
    Host->Texts = {u"a"_S, u"a"_S, u"a"_S};
    Host->Top = 2;  // data row 1 is the first on screen
    EXPECT_EQ(Cell(0, 1).first, u"a"_S);
    EXPECT_EQ(Cell(0, 2).first, u""_S);
    EXPECT_FALSE(F->CheckColumnDuplicateValues(0, 1, true, u"a"_S));
    EXPECT_TRUE(F->CheckColumnDuplicateValues(0, 1, false, u"a"_S));
}

TEST_F(DuplicatesFeature, ColumnsThatShowRepeatsAndBlankCellsAreLeftAlone) {
    Host->Texts = {u"a"_S, u"a"_S, u"a"_S};
    EXPECT_EQ(Cell(1, 1), std::make_pair(u"a"_S, false));
    EXPECT_EQ(Cell(0, 1, true), std::make_pair(u"a"_S, false));
    EXPECT_TRUE(Host->Read.empty()) << "no neighbour is read for them";
}

TEST_F(DuplicatesFeature, GroupRowsAreNeverCompared) {
    Host->Texts = {u"a"_S, u"a"_S, u"a"_S, u"a"_S};
    Host->Records = {true, true, false, true};
    EXPECT_EQ(Cell(0, 1), std::make_pair(u""_S, false)) << "the group row below ends the run";
    EXPECT_EQ(Cell(0, 3), std::make_pair(u"a"_S, false)) << "the record under the group row shows its value";
    EXPECT_FALSE(F->CheckColumnDuplicateValues(0, 2, true, u"a"_S));
}

TEST_F(DuplicatesFeature, TheColumnsHandlerDecidesWhatIsEqual) {
    Host->Texts = {u"ab"_S, u"ac"_S, u"b"_S};
    EXPECT_EQ(Cell(0, 1).first, u"ac"_S);
    Host->Keyed = true;
    EXPECT_EQ(Cell(0, 0), std::make_pair(u"ab"_S, true));
    EXPECT_EQ(Cell(0, 1), std::make_pair(u""_S, false));
}

TEST_F(DuplicatesFeature, AScrollRepaintsTheRowsWhoseNeighbourAboveChanged) {
    struct Case {
        std::vector<bool> Hides;
        int Distance;
        std::vector<int> Repainted;
    };
    for (const Case& c : std::vector<Case>{{{true, false}, 2, {1}},          // down: the new first row
                                           {{true, false}, -2, {1, 3}},      // up: and the old first row
                                           {{true, false}, -7, {1}},         // the old first row left the view
                                           {{false, false}, -2, {}}}) {      // no column hides repeats
        Host->Hides = c.Hides;
        Host->Repainted.clear();
        F->InvalidateScrolledDuplicates(c.Distance);
        EXPECT_EQ(Host->Repainted, c.Repainted) << "distance " << c.Distance;
        EXPECT_EQ(F->HasHideDuplicatesColumns(), c.Hides[0]);
    }
}

TEST_F(DuplicatesFeature, TheRowLineInsideARunTakesTheCellsColour) {
    TBitmap bmp;
    bmp.SetSize(20, 20);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 20, 20});
    Host->Cnv = c;
    Host->Lines = false;
    F->DrawDuplicateRowLine(TRect{2, 2, 18, 10}, clRed);
    EXPECT_EQ(ColorToRGB(c->Pixels(8, 10)), ColorToRGB(clWhite)) << "no row lines, no line";
    Host->Lines = true;
    F->DrawDuplicateRowLine(TRect{2, 2, 18, 10}, clRed);
    EXPECT_EQ(ColorToRGB(c->Pixels(8, 10)), ColorToRGB(clRed));
    EXPECT_EQ(ColorToRGB(c->Pixels(8, 9)), ColorToRGB(clWhite));
}

}  // namespace

// The record numbers in painting on their own, over a stand-in for their grid that makes no window:
// odd and even records in two colours, the indicator's number a point smaller than the grid's font,
// the records count in the footer's indicator cell and when it keeps quiet, and which number or mark
// a row's indicator shows.
#include "grid/dbgrid/rownumbersvz.h"

#include "platform/gui/canvas.h"
#include "platform/gui/imaging.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct RowNumbersStandInHost : IDBGridRowNumbersHostVz {
    TColor Odd = clYellow, Even = clWhite;
    bool Active = true, Numbered = true, RecNoShown = true, PanelTells = false, InsertingFirst = false;
    int No = 1, Count = 12;
    TCanvas* Cnv = nullptr;
    TFont GridFont;

    TColor OddRowColor() override { return Odd; }
    TColor EvenRowColor() override { return Even; }
    bool DataActive() override { return Active; }
    bool RecordsNumbered() override { return Numbered; }
    int RecNo() override { return No; }
    TCanvas* Canvas() override { return Cnv; }
    TFont* Font() override { return &GridFont; }
    bool ShowRecNo() override { return RecNoShown; }
    bool PanelShowsRecordsInfo() override { return PanelTells; }
    int RecordCount() override { return Count; }
    bool InsertingFirstRow() override { return InsertingFirst; }

    // The data rows show records from FirstRecNo on, but for GroupRow (a group row: no record).
    int Current = -1, FirstRecNo = 1, GroupRow = -1, Step = 1;
    bool InsertingCurrent = false;
    bool IsCurrentDataRow(int DataRow) override { return DataRow == Current; }
    bool Inserting() override { return InsertingCurrent; }
    int DataRowRecNo(int DataRow) override {
        if (DataRow == GroupRow) return 0;
        return DataRow < GroupRow || GroupRow < 0 ? FirstRecNo + DataRow : FirstRecNo + DataRow - 1;
    }
    int RecNoShowStep() override { return Step; }
};

class RowNumbersFeature : public ::testing::Test {
protected:
    void SetUp() override {
        auto host = std::make_unique<RowNumbersStandInHost>();
        Host = host.get();
        F = std::make_unique<TDBGridRowNumbersVz>(std::move(host));
        Bmp.SetSize(60, 20);
        Host->Cnv = Bmp.Canvas();
        Host->GridFont.SetSize(10);
        Clear();
    }
    void Clear() {
        TCanvas* c = Bmp.Canvas();
        c->Brush()->SetColor(clWhite);
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(TRect{0, 0, 60, 20});
    }
    int Ink() {
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 60; ++x)
                if (ColorToRGB(Bmp.Canvas()->Pixels(x, y)) != ColorToRGB(clWhite)) ++n;
        return n;
    }
    RowNumbersStandInHost* Host = nullptr;
    std::unique_ptr<TDBGridRowNumbersVz> F;
    TBitmap Bmp;
};

TEST_F(RowNumbersFeature, OddAndEvenRecordsTakeTheirColoursOnlyWhileTheyAreToldApart) {
    struct Case {
        const char* What;
        TColor Odd;
        bool Active, Numbered;
        int No;
        bool Told;
        TColor Result;
    };
    for (const Case& c : {Case{"odd record", clYellow, true, true, 3, true, clYellow},
                          Case{"even record", clYellow, true, true, 4, true, clWhite},
                          Case{"equal colours", clWhite, true, true, 3, false, clBlue},
                          Case{"inactive link", clYellow, false, true, 3, false, clBlue},
                          Case{"unnumbered records", clYellow, true, false, 3, false, clBlue}}) {
        Host->Odd = c.Odd;
        Host->Active = c.Active;
        Host->Numbered = c.Numbered;
        Host->No = c.No;
        TColor color = clBlue;
        EXPECT_EQ(F->OddEvenRowColor(color), c.Told) << c.What;
        EXPECT_EQ(color, c.Result) << c.What;
    }
}

TEST_F(RowNumbersFeature, TheIndicatorsNumberIsAPointSmallerInTheCanvasColour) {
    Host->Cnv->Font()->SetColor(clRed);
    F->WriteIndicatorNumber(TRect{0, 0, 60, 20}, String());
    EXPECT_EQ(Ink(), 0) << "no text, nothing written";
    F->WriteIndicatorNumber(TRect{0, 0, 60, 20}, u"17"_S);
    EXPECT_GT(Ink(), 0);
    EXPECT_EQ(Host->Cnv->Font()->Size(), 9);
    EXPECT_EQ(Host->Cnv->Font()->Color(), clRed);
    EXPECT_EQ(Host->Cnv->Brush()->Style(), bsSolid);
}

TEST_F(RowNumbersFeature, TheFooterCountsTheRecordsUnlessSomethingElseTellsIt) {
    struct Case {
        const char* What;
        bool RecNoShown, PanelTells, Inserting;
        int Count;
        bool Written;
    };
    for (const Case& c : {Case{"counted", true, false, false, 12, true},
                          Case{"numbers not shown", false, false, false, 12, false},
                          Case{"the panel tells", true, true, false, 12, false},
                          Case{"no records", true, false, false, 0, false},
                          Case{"the first row inserted", true, false, true, 1, false}}) {
        Clear();
        Host->RecNoShown = c.RecNoShown;
        Host->PanelTells = c.PanelTells;
        Host->InsertingFirst = c.Inserting;
        Host->Count = c.Count;
        F->DrawIndicatorFooterRecordCount(TRect{0, 0, 60, 20});
        EXPECT_EQ(Ink() > 0, c.Written) << c.What;
    }
}

// The indicator's number: every step's record, the first, the last (the records count) and the
// current one show theirs; between them a dash half way between two marks of an even step and a dot
// elsewhere; nothing on a group row nor on the current row while a record is inserted there.
TEST_F(RowNumbersFeature, TheIndicatorShowsEveryStepsNumberAndMarksBetween) {
    const std::string dot = "\u00b7";
    Host->Count = 30;
    struct Case {
        const char* What;
        int Step, DataRow;
        std::string Text;
    } cases[] = {
        {"every record", 1, 6, "7"},          {"step 10, a dot", 10, 8, dot},
        {"step 10, half way", 10, 4, "-"},     {"step 10, its mark", 10, 9, "10"},
        {"the first record", 10, 0, "1"},      {"the last record", 10, 29, "30"},
        {"an odd step has no half way", 3, 4, dot}, {"step 3, its mark", 3, 5, "6"},
        {"step 4, half way", 4, 5, "-"},      {"the current record", 10, 2, "3"},
        {"past the data", 1, -1, ""},
    };
    for (const Case& c : cases) {
        Host->Step = c.Step;
        Host->Current = 2;
        EXPECT_EQ(F->IndicatorRecNoText(c.DataRow).toStdString(), c.Text) << c.What;
    }
    Host->Step = 1;
    Host->GroupRow = 3;
    EXPECT_EQ(F->IndicatorRecNoText(3), String()) << "a group row shows no record";
    EXPECT_EQ(F->IndicatorRecNoText(4).toStdString(), "4") << "the record after it";
    Host->InsertingCurrent = true;
    EXPECT_EQ(F->IndicatorRecNoText(2), String()) << "the record being inserted has no number yet";
    EXPECT_EQ(F->IndicatorRecNoText(1).toStdString(), "2");
}

}  // namespace

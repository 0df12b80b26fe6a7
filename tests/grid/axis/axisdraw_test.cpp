// The axis grid's text in its cells: a word-wrapped bar writes its text on several lines when the
// row has room for them, from the cell's left text offset, and the data hint measures the text the
// way the cell lays it out (the cell-text overflow routine).
#include "testaxisgrid.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/toolsvz.h"
#include "platform/db/datasource.h"
#include "platform/gui/forms.h"
#include "platform/gui/canvas.h"
#include "platform/gui/imaging.h"
#include "platform/gui/themes.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

namespace {

class AxisDraw : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 240);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"ID"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 60);
        T->CreateDataSet();
        for (int i = 1; i <= 3; ++i) T->AppendRecord({Variant(i), Variant(Long)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        G = New<TTestAxisGridVz>(Form);
        G->SetBounds(0, 0, 400, 240);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->AxisBars()->AddAllBars(true);
        Name = G->FindFieldColumn(u"Name"_S);
        Form->Show();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    QImage Grab() {
        G->Invalidate();
        return sdelka::test::GrabClient(G);
    }
    // The bands of pixel rows in R that hold ink (not Back): one per line of text.
    static std::vector<std::pair<int, int>> Lines(const QImage& Img, const TRect& R, QRgb Back, int& Left) {
        std::vector<std::pair<int, int>> bands;
        Left = R.Right;
        bool in = false;
        for (int y = R.Top; y < R.Bottom; ++y) {
            bool ink = false;
            for (int x = R.Left; x < R.Right; ++x)
                if (Img.pixel(x, y) != Back) {
                    ink = true;
                    Left = std::min(Left, x);
                }
            if (ink && !in) bands.push_back({y, y + 1});
            if (ink) bands.back().second = y + 1;
            in = ink;
        }
        return bands;
    }

    const String Long = u"Болт оцинкованный шестигранный М12"_S;
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TTestAxisGridVz* G = nullptr;
    TAxisBarVz* Name = nullptr;
};

// A tall row wraps the long name at its words, every line starting at the left text offset; a row
// of one line keeps it on one line. A name that wraps into the room shows no hint; in a row too low
// for its lines it does, with the wrap width.
TEST_F(AxisDraw, AWordWrappedBarWrapsWhereTheRowHasRoomAndItsHintMeasuresTheSame) {
    ASSERT_TRUE(Name->WordWrap());
    const int col = Name->Index() + 1;
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(Name->Font());
    const int th = c->TextHeight(u"Wg"_S);
    // Rows of one line as the data grid makes them: the text height and 3.
    for (int r : {1, 3}) G->SetRowHeights(r, th + 3 + G->GetHorzLineWidth());
    G->SetColWidths(col, 120);
    G->SetRowHeights(2, 70);
    G->SetCol(1);
    Application->ProcessMessages();
    const QImage img = Grab();
    img.save(u"/tmp/sdelka-axis-wordwrap.png"_S);
    const QRgb back = img.pixel(G->CellRect(col, 3).Right - 3, G->CellRect(col, 3).Top + 1);
    auto inner = [&](int Row) {
        const TRect r = G->CellRect(col, Row);
        return TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    };
    int leftTall = 0, leftLow = 0;
    const auto tall = Lines(img, inner(2), back, leftTall);
    const auto low = Lines(img, inner(3), back, leftLow);
    EXPECT_GE(tall.size(), 2u);
    EXPECT_EQ(low.size(), 1u);
    // Left aligned: both rows start at the same offset from the cell's left edge.
    EXPECT_EQ(leftTall - G->CellRect(col, 2).Left, leftLow - G->CellRect(col, 3).Left);
    EXPECT_LE(leftTall - G->CellRect(col, 2).Left, 6);

    TDBAxisGridDataHintParamsVz fits;
    const TRect r2 = G->CellRect(col, 2);
    T->SetRecNo(2);
    G->DefaultFillDataHintShowInfo(TPoint(r2.Left + 5, r2.Top + 5), TGridCoord{col, 2}, Name, &fits);
    EXPECT_TRUE(fits.HintStr.isEmpty());
    G->SetRowHeights(2, 2 * th);  // room to wrap, but not for the two lines
    TDBAxisGridDataHintParamsVz cut;
    G->DefaultFillDataHintShowInfo(TPoint(r2.Left + 5, r2.Top + 5), TGridCoord{col, 2}, Name, &cut);
    EXPECT_EQ(cut.HintStr, Long);
    EXPECT_EQ(cut.HintMaxWidth, G->CellDataRect(col, 2).Width() - 4);
}

// The overflow measure: the room is the cell's width less the margin and 4; the height compared is
// the cell's less the vertical margin plus 1; both keep-right flags take 3 pixels more.
TEST_F(AxisDraw, TheCellTextOverflowMeasureComparesWithTheCellLessItsMargins) {
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(G->Font());
    const String word = u"Шайба"_S;
    const int w = c->TextWidth(word), h = c->TextHeight(word);
    struct Case {
        const char* Name;
        int CellWidth, CellHeight, Margin, VertMargin;
        bool Keep1, Keep2, Wrap;
        bool Overflows;
    };
    for (const Case& k : {Case{"room to spare", w + 10, h + 4, 0, 4, false, false, false, false},
                          Case{"exact width", w + 4, h + 4, 0, 4, false, false, false, false},
                          Case{"a pixel short", w + 3, h + 4, 0, 4, false, false, false, true},
                          Case{"the margin counts", w + 6, h + 4, 3, 4, false, false, false, true},
                          Case{"one keep-right flag", w + 4, h + 4, 0, 4, true, false, false, false},
                          Case{"both keep-right flags", w + 5, h + 4, 0, 4, true, true, false, true},
                          Case{"exact height", w + 10, h + 3, 0, 4, false, false, false, false},
                          Case{"a pixel low", w + 10, h + 2, 0, 4, false, false, false, true},
                          Case{"wrapped, two lines fit", w + 10, 2 * h + 3, 0, 4, false, false, true, false},
                          Case{"wrapped, two lines too tall", w + 10, 2 * h, 0, 4, false, false, true, true}}) {
        SCOPED_TRACE(k.Name);
        const String text = k.Wrap ? word + u" "_S + word : word;
        int mh = 0, mw = 0;
        EXPECT_EQ(CheckCellTextOverflow(0, c, k.Margin, k.Keep1, k.Keep2, mh, mw, !k.Wrap, k.Wrap,
                                        TRect(10, 10, 10 + k.CellWidth, 10 + k.CellHeight), text, k.VertMargin),
                  k.Overflows);
        EXPECT_EQ(mh, k.Wrap ? 2 * h : h);
        if (!k.Wrap) {
            EXPECT_EQ(mw, w);
        }
    }
}

// A custom style gives a gradient fixed cell its two colours by state (pressed before hot); without
// one the cell blends the brush as before.
TEST_F(AxisDraw, ACustomStyleGivesGradientFixedCellsItsColoursByState) {
    auto style = std::make_shared<TCustomStyle>();
    style->SetElementColor(tgGradientFixedCellNormal, ecGradientColor1, clRed);
    style->SetElementColor(tgGradientFixedCellNormal, ecGradientColor2, clBlue);
    style->SetElementColor(tgGradientFixedCellHot, ecGradientColor1, clLime);
    style->SetElementColor(tgGradientFixedCellHot, ecGradientColor2, clYellow);
    style->SetElementColor(tgGradientFixedCellPressed, ecGradientColor1, clNavy);
    style->SetElementColor(tgGradientFixedCellPressed, ecGradientColor2, clMaroon);
    style->SetElementColor(tgClassicFixedCellHot, ecTextColor, clTeal);
    TBitmap* Bmp = New<TBitmap>();
    struct TDone {
        TBitmap* B;
        ~TDone() {
            StyleServices()->SetCustomStyle(nullptr);
            B->Free();
        }
    } Done{Bmp};
    Bmp->SetSize(20, 40);
    TCanvas* C = Bmp->Canvas();
    auto Fill = [&](bool Pressed, bool Hot) {
        C->Brush()->SetColor(clBtnFace);
        G->FillFixedCellBackground(C, 3, TRect(0, 0, 20, 40), Pressed, Hot, TRect(), true, false, clDefault);
        return std::pair(ColorToRGB(C->Pixels(10, 0)), ColorToRGB(C->Pixels(10, 39)));
    };
    const auto Plain = Fill(false, false);
    EXPECT_EQ(Plain.second, ColorToRGB(clBtnFace));
    StyleServices()->SetCustomStyle(style);
    const struct {
        bool Pressed, Hot;
        TColor Top, Bottom;
    } Cases[] = {{false, false, clRed, clBlue}, {false, true, clLime, clYellow}, {true, true, clNavy, clMaroon}};
    for (const auto& K : Cases) {
        const auto [Top, Bottom] = Fill(K.Pressed, K.Hot);
        EXPECT_EQ(Top, ColorToRGB(K.Top)) << K.Pressed << K.Hot;
        EXPECT_EQ(Bottom, ColorToRGB(K.Bottom)) << K.Pressed << K.Hot;
    }
    // The other kinds: fill and font colours, no gradient.
    TColor F, T, G1, G2;
    G->GetThemedCellColors(F, T, G1, G2, 2, true, false);
    EXPECT_EQ(F, clNone);
    EXPECT_EQ(T, clTeal);
    EXPECT_EQ(G1, clNone);
    G->GetThemedCellColors(F, T, G1, G2, 4, true, false);
    EXPECT_EQ(T, clNone);
    StyleServices()->SetCustomStyle(nullptr);
    G->GetThemedCellColors(F, T, G1, G2, 3, false, false);
    EXPECT_EQ(G1, clNone);
    EXPECT_EQ(Fill(false, false), Plain);
}

}  // namespace

// A button painted into a cell by the axis grid: its transparency lets the cell show through by
// the given share, a glyph button shows its image centred and one pixel down and right while
// pressed, and a right-to-left grid mirrors the button's place but not its image.
#include "testaxisgrid.h"

#include "grid/base/buttonsvz.h"
#include "platform/gui/imaging.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

class EditButtonPaint : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBounds(0, 0, 200, 100);
        G = New<TTestAxisGridVz>(Form);
        G->SetBounds(0, 0, 200, 100);
        G->SetParent(Form);
        Bmp = NewOwned<TBitmap>();
        Bmp->SetPixelFormat(pf32bit);
        Bmp->SetSize(Width, 30);
        Images = New<TImageList>(Form);
        Images->SetWidth(8);
        Images->SetHeight(8);
        // Left half red, right half blue: a mirrored image shows blue first.
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 4; ++x) img.setPixel(x, y, qRgb(255, 0, 0));
        TOwned<TBitmap> b = NewOwned<TBitmap>();
        b->SetImage(img);
        Images->Add(b.get(), nullptr);
    }
    void TearDown() override { FreeAndNil(Form); }
    // The canvas green all over, then one button.
    QImage Paint(TEditButtonStyleVz Style, const TRect& R, const TRect& Master, int Transparency, int Down = 0,
                 TColor Back = clWhite, bool Mirrored = false, bool ButtonBack = true) {
        TCanvas* c = Bmp->Canvas();
        c->Handle()->SetLayout(0);
        c->Brush()->SetColor(clLime);
        c->FillRect(TRect(0, 0, Width, 30));
        if (Mirrored) c->Handle()->SetLayout(LAYOUT_RTL);
        G->PaintEditButton(nullptr, c, Style, R, Master, Down, false, false, true, Back, nullptr, Transparency,
                           Style == ebsGlyphVz ? Images : nullptr, 0, ButtonBack);
        c->Handle()->SetLayout(0);
        return Bmp->Image();
    }
    static int Channel(QRgb P, int I) { return I == 0 ? qRed(P) : I == 1 ? qGreen(P) : qBlue(P); }

    static constexpr int Width = 80;
    TForm* Form = nullptr;
    TTestAxisGridVz* G = nullptr;
    TOwned<TBitmap> Bmp;
    TImageList* Images = nullptr;
};

// The face of a drop-down button over a white cell: opaque at 0, and at 30 and 80 per cent the
// white shows through by that share; the cell outside the button keeps its colour, and a button
// that overhangs its cell is cut at the cell's edge.
TEST_F(EditButtonPaint, TransparencyBlendsTheButtonIntoTheCellByItsShare) {
    const TRect button(20, 4, 37, 24), cell(0, 0, 40, 28);
    const QImage opaque = Paint(ebsDropDownVz, button, cell, 0);
    const QRgb face = opaque.pixel(22, 6);
    ASSERT_NE(face, qRgb(255, 255, 255)) << "the face must differ from the cell to see a blend";
    for (int t : {30, 80}) {
        SCOPED_TRACE(t);
        const QImage img = Paint(ebsDropDownVz, button, cell, t);
        for (int i = 0; i < 3; ++i) {
            const double want = Channel(face, i) * (100 - t) / 100.0 + 255 * t / 100.0;
            EXPECT_NEAR(Channel(img.pixel(22, 6), i), want, 3) << "channel " << i;
        }
        // Beside the button the cell keeps its own colour (the white fill is the button's area only).
        EXPECT_EQ(img.pixel(10, 10), qRgb(0, 255, 0));
    }
    // A button running past the cell's right edge paints nothing beyond it, transparent or not.
    for (int t : {0, 50}) {
        const QImage img = Paint(ebsEllipsisVz, TRect(30, 4, 50, 24), cell, t);
        EXPECT_EQ(img.pixel(45, 10), qRgb(0, 255, 0)) << t;
        EXPECT_NE(img.pixel(33, 10), qRgb(0, 255, 0)) << t;
    }
}

// A glyph button draws the image centred in the button; pressed, one pixel right and down. With
// its back it stands on a button face, without it on the cell's colour.
TEST_F(EditButtonPaint, AGlyphButtonShowsItsImageCentredAndShiftedWhenPressed) {
    const TRect button(20, 4, 40, 24), cell(0, 0, 60, 28);
    const int x = (20 + 40 - 8) / 2, y = (4 + 24 - 8) / 2;
    struct Case {
        const char* Name;
        int Down;
        bool Back;
        int Dx;
    };
    for (const Case& c : {Case{"up", 0, true, 0}, Case{"pressed", 1, true, 1}, Case{"no back", 0, false, 0}}) {
        SCOPED_TRACE(c.Name);
        const QImage img = Paint(ebsGlyphVz, button, cell, 0, c.Down, clWhite, false, c.Back);
        EXPECT_EQ(img.pixel(x + c.Dx, y + c.Dx), qRgb(255, 0, 0));
        EXPECT_EQ(img.pixel(x + c.Dx + 7, y + c.Dx + 7), qRgb(0, 0, 255));
        EXPECT_NE(img.pixel(x + c.Dx - 1, y + c.Dx), qRgb(255, 0, 0));
        if (!c.Back) {
            EXPECT_EQ(img.pixel(button.Left + 1, button.Top + 1), qRgb(255, 255, 255));
        } else {
            EXPECT_NE(img.pixel(button.Left + 2, button.Top + 2), qRgb(255, 255, 255));
        }
    }
}

// On a mirrored canvas the button stands where the mirrored cell puts it, one pixel further toward
// the reading's end, and its image reads as it does left to right: red before blue.
TEST_F(EditButtonPaint, ARightToLeftGridMirrorsTheButtonsPlaceButNotItsImage) {
    G->SetBiDiMode(bdRightToLeft);
    const TRect button(20, 4, 40, 24), cell(0, 0, 60, 28);
    const QImage img = Paint(ebsGlyphVz, button, cell, 0, 0, clWhite, true, false);
    // Logical [19, 39) after the pixel to the left, on the device [Width - 39, Width - 19).
    const int left = Width - 39, right = Width - 19;
    const int x = (left + right - 8) / 2, y = (4 + 24 - 8) / 2;
    EXPECT_EQ(img.pixel(x, y), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(x + 3, y), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(x + 4, y), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(left, y), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(right, y), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(left - 1, y), qRgb(0, 255, 0));
}

}  // namespace

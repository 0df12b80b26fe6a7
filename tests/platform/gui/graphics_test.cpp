/*
 * Checks colours, fonts, brushes and pens by their values alone, with no window or canvas. Colours
 * are resolved to RGB and converted to and from text. Fonts are followed through unit conversion,
 * change notification, state numbers and the mapping of Windows names to installed families. The
 * brush and pen cases then show how colour and style affect each other, and that system colours
 * are resolved on the way into the logical pen.
 */
#include "platform/gui/graphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

TEST(GraphicsColor, ColorToRGBResolvesSystemColoursThroughTheClassicTable) {
    // Values hold red in the lowest byte and blue in the third, so clRed is 0x0000FF. The top byte
    // is dropped: 0x02123456 gives 0x123456.
    struct Case { TColor In; COLORREF Out; };
    const Case cases[] = {
        {clRed, 0x0000FF}, {clBlue, 0xFF0000}, {clMoneyGreen, 0xC0DCC0},
        {clBtnFace, RGB(212, 208, 200)}, {clBtnShadow, RGB(128, 128, 128)},
        {clHighlight, RGB(10, 36, 106)}, {clWindow, RGB(255, 255, 255)},
        {clWindowText, 0}, {clInfoBk, RGB(255, 255, 225)}, {clMenuBar, RGB(212, 208, 200)},
        {clNone, 0}, {clDefault, 0}, {TColor(0x02123456), 0x123456},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorToRGB(c.In), c.Out) << std::hex << c.In;
    // System colours carry 0xFF in the top byte and their table index in the low one, 0x1E for
    // clMenuBar.
    EXPECT_EQ(clScrollBar, TColor(0xFF000000u));
    EXPECT_EQ(clMenuBar, TColor(0xFF00001Eu));
}

TEST(GraphicsColor, StringConversionsRoundTrip) {
    EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
    EXPECT_EQ(ColorToString(TColor(0x00123456)), "$00123456");
    EXPECT_EQ(StringToColor("clRed"), clRed);
    EXPECT_EQ(StringToColor("$00123456"), 0x123456);
    // A decimal number is accepted as well: -16777201 is 0xFF00000F as 32 bits, the value of
    // clBtnFace.
    EXPECT_EQ(StringToColor("-16777201"), clBtnFace);
    EXPECT_THROW(StringToColor("nonsense"), EConvertError);
}

TEST(GraphicsFont, SizeAndHeightFollowPixelsPerInch) {
    TFont f;
    EXPECT_EQ(f.Height(), -11);
    EXPECT_EQ(f.Size(), 8);
    f.SetSize(10);
    // 10 points at 96 dpi are 10 * 96 / 72 = 13.33, rounded to 13; the minus sign marks a height
    // without internal leading.
    EXPECT_EQ(f.Height(), -13);
    TFont printer;
    printer.SetPixelsPerInch(600);
    printer.Assign(&f);  // keeps the size in points
    EXPECT_EQ(printer.Size(), 10);
    // Worked out anew from the points: 10 * 600 / 72 = 83.33.
    EXPECT_EQ(printer.Height(), -83);
    // 81 and not 83, because the already rounded 13 pixels are scaled: 13 * 600 / 96 = 81.25.
    EXPECT_EQ(f.QtFont(600).pixelSize(), 81);  // 13 px at 96 dpi scaled to 600 dpi
}

TEST(GraphicsFont, OnChangeFiresPerChangeAndOnceInAnUpdate) {
    TFont f;
    int changes = 0;
    f.OnChange = [&](TObject*) { ++changes; };
    f.SetName("Arial");
    f.SetName("Arial");  // same value: no change
    f.SetStyle({fsBold});
    EXPECT_EQ(changes, 2);
    f.BeginUpdate();
    f.SetColor(clRed);
    f.SetSize(12);
    EXPECT_EQ(changes, 2);
    f.EndUpdate();
    // Two changes inside the update arrive as a single event when it ends.
    EXPECT_EQ(changes, 3);
    TLogFont lf = f.LogFont();
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfHeight, -16);
}

// A font's state number is new after every change (inside an update too, where OnChange waits) and
// is never another font's; a value set again is no change.
TEST(GraphicsFont, StateNumberIsNewWithEveryChangeAndNoOtherFontsNumber) {
    TFont f, g;
    std::vector<std::uint64_t> Seen{f.StateNumber(), g.StateNumber()};
    // Records the number it tests, so it can be called just once per change; asking again without
    // a change returns false.
    auto New = [&](const TFont& Font) {
        const bool Fresh = std::find(Seen.begin(), Seen.end(), Font.StateNumber()) == Seen.end();
        Seen.push_back(Font.StateNumber());
        return Fresh;
    };
    EXPECT_NE(f.StateNumber(), g.StateNumber());
    f.SetName("Arial");
    EXPECT_TRUE(New(f));
    const std::uint64_t Before = f.StateNumber();
    f.SetName("Arial");  // same value: no change
    EXPECT_EQ(f.StateNumber(), Before);
    f.SetSize(14);
    EXPECT_TRUE(New(f));
    f.SetStyle({fsItalic});
    EXPECT_TRUE(New(f));
    f.BeginUpdate();
    f.SetHeight(-20);
    EXPECT_TRUE(New(f));
    f.EndUpdate();
    g.Assign(&f);
    // Assign gives g a number of its own, not f's, although the two fonts now describe the same
    // face.
    EXPECT_TRUE(New(g));
    EXPECT_TRUE(g.LogFont() == f.LogFont());
}

TEST(GraphicsFont, WindowsNamesMapToInstalledFonts) {
    EXPECT_EQ(MapFontName("Arial"), "Liberation Sans");
    EXPECT_EQ(MapFontName("times new roman"), "Liberation Serif");
    EXPECT_EQ(MapFontName("Courier New"), "Liberation Mono");
    EXPECT_EQ(MapFontName("Tahoma"), "Liberation Sans");
    EXPECT_EQ(MapFontName("Verdana"), "DejaVu Sans");
    EXPECT_EQ(MapFontName("Some Font"), "Some Font");
    TLogFont lf;
    lf.lfFaceName = "Arial";
    lf.lfHeight = -20;
    QFont q = QtFontFromLogFont(lf);
    EXPECT_EQ(q.family(), "Liberation Sans");
    EXPECT_EQ(q.pixelSize(), 20);
}

TEST(GraphicsBrushPen, BrushColourAndStyleInteract) {
    TBrush b;
    b.SetStyle(bsClear);
    b.SetColor(clRed);
    // Giving a clear brush a real colour makes it solid again, and clNone makes it clear.
    EXPECT_EQ(b.Style(), bsSolid);
    b.SetColor(clNone);
    EXPECT_EQ(b.Style(), bsClear);
    EXPECT_EQ(b.LogBrush().lbStyle, BS_NULL);
    TPen p;
    p.SetMode(pmXor);
    EXPECT_EQ(PenModeToROP2(p.Mode()), R2_XORPEN);
    p.SetColor(clBtnShadow);
    EXPECT_EQ(p.LogPen().lopnColor, RGB(128, 128, 128));
}

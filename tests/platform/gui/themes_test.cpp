// The theme services: each piece is drawn as the application's Qt style draws it, and differs
// from the classic look it stands in for.
#include "platform/gui/drawtext.h"
#include "platform/gui/imaging.h"
#include "platform/gui/themes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

constexpr int W = 80, H = 22;

// A bitmap filled with the button face, drawn on by Paint through its canvas.
template <class F>
QImage OnBitmap(F&& Paint) {
    TBitmap b;
    b.SetSize(W, H);
    b.Canvas()->Brush()->SetColor(clBtnFace);
    b.Canvas()->FillRect(TRect(0, 0, W, H));
    Paint(b.Canvas()->Handle());
    return b.Image().convertToFormat(QImage::Format_RGB32);
}

// What the style itself draws at the same place over the same background.
template <class F>
QImage ByTheStyle(F&& Draw) {
    QImage img(W, H, QImage::Format_RGB32);
    img.fill(ColorToQColor(clBtnFace));
    QPainter p(&img);
    Draw(p);
    return img;
}

TEST(Themes, OffByDefaultAndSwitchedForTheProcess) {
    EXPECT_FALSE(ThemesEnabled());
    StyleServices()->SetEnabled(true);
    EXPECT_TRUE(ThemesEnabled());
    StyleServices()->SetEnabled(false);
    EXPECT_FALSE(StyleServices()->IsCustomStyleActive());
}

TEST(Themes, AHeaderSectionIsTheStylesAndNotTheClassicRaisedCell) {
    const TRect cell(0, 0, W, H);
    const QImage themed = OnBitmap([&](HDC DC) { StyleServices()->DrawHeaderSection(DC, cell, tsNormal); });
    const QImage classic = OnBitmap([&](HDC DC) {
        TRect r = cell;
        DrawEdge(DC, r, BDR_RAISEDINNER, BF_RECT);
    });
    const QImage style = ByTheStyle([](QPainter& P) {
        QStyleOptionHeader o;
        o.rect = QRect(0, 0, W, H);
        o.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Horizontal;
        o.palette = QApplication::palette();
        o.position = QStyleOptionHeader::Middle;
        QApplication::style()->drawControl(QStyle::CE_HeaderSection, &o, &P, nullptr);
    });
    EXPECT_EQ(themed, style);
    EXPECT_NE(themed, classic);
}

TEST(Themes, PiecesFollowTheirState) {
    const TRect r(0, 0, W, H);
    auto check = [&](TThemedCheck C) {
        return OnBitmap([&](HDC DC) { StyleServices()->DrawCheckBox(DC, r, C, tsNormal); });
    };
    EXPECT_NE(check(tcChecked), check(tcUnchecked));
    EXPECT_NE(check(tcMixed), check(tcChecked));
    auto glyph = [&](bool E) { return OnBitmap([&](HDC DC) { StyleServices()->DrawTreeGlyph(DC, TRect(0, 0, 16, 16), E); }); };
    EXPECT_NE(glyph(true), glyph(false));
    auto arrow = [&](bool Up) { return OnBitmap([&](HDC DC) { StyleServices()->DrawHeaderSortArrow(DC, TRect(0, 0, 12, 12), Up); }); };
    EXPECT_NE(arrow(true), arrow(false));
    auto button = [&](TThemedState S) { return OnBitmap([&](HDC DC) { StyleServices()->DrawButton(DC, r, S, false); }); };
    EXPECT_NE(button(tsPressed), button(tsNormal));
    // A selected item is filled with the style's selection colour.
    const QImage sel = OnBitmap([&](HDC DC) { StyleServices()->DrawItemSelection(DC, r, true); });
    EXPECT_EQ(QColorToColor(sel.pixelColor(W / 2, H / 2)), StyleServices()->SelectionColor());
}

// A piece drawn into a rectangle stays inside it and keeps the context's clip region.
TEST(Themes, DrawingStaysInsideItsRectangleAndTheClip) {
    const QImage img = OnBitmap([&](HDC DC) {
        DC->IntersectClipRect(TRect(0, 0, W / 2, H));
        StyleServices()->DrawButton(DC, TRect(10, 4, W - 10, H - 4), tsNormal, false);
    });
    const QColor face = ColorToQColor(clBtnFace);
    for (int y = 0; y < H; ++y) {
        EXPECT_EQ(img.pixelColor(5, y), face);
        EXPECT_EQ(img.pixelColor(W / 2 + 3, y), face);
    }
    bool drawn = false;
    for (int x = 10; x < W / 2 && !drawn; ++x)
        for (int y = 4; y < H - 4; ++y) drawn = drawn || img.pixelColor(x, y) != face;
    EXPECT_TRUE(drawn);
}

}  // namespace

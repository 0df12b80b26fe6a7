// The indicator column's glyph of the current row (browsing, selected, editing, inserting, with and
// without themes) and the records count in its first footer row, checked on grabs.
#include "dbgridfixture.h"

#include "grid/axis/gridresimagesvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "platform/gui/menus.h"
#include "support/input.h"
#include "platform/gui/imaging.h"
#include "platform/gui/themes.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>


namespace {

class IndicatorPaint : public DBGridFixture {
protected:
    void TearDown() override {
        StyleServices()->SetEnabled(false);
        DBGridFixture::TearDown();
    }
    // The glyph strip of a row's indicator cell (its right 11 pixels less its edges and lines).
    QImage Strip(int Row) {
        const TRect r = G->CellRect(0, Row);
        return Grab(G).copy(r.Right - 11, r.Top + 1, 9, r.Height() - 3);
    }
    static int Count(const QImage& Img, QRgb C) {
        int n = 0;
        for (int y = 0; y < Img.height(); ++y)
            for (int x = 0; x < Img.width(); ++x)
                if ((Img.pixel(x, y) & 0xFFFFFF) == (C & 0xFFFFFF)) ++n;
        return n;
    }
};

TEST_F(IndicatorPaint, TheCurrentRowsGlyphFollowsTheDataSetsState) {
    G->SetOptions(G->Options() + dgMultiSelect);
    Show();
    T->SetRecNo(2);
    Application->ProcessMessages();
    const int row = G->Row();
    const QImage browse = Strip(row);
    EXPECT_GT(Count(browse, qRgb(0, 0, 0)), 10) << "a black arrow";
    EXPECT_EQ(Count(Strip(row + 1), qRgb(0, 0, 0)), 0) << "other rows have none";

    T->Edit();
    const QImage edit = Strip(row);
    T->Cancel();
    T->Insert();
    const QImage insert = Strip(G->Row());
    T->Cancel();
    T->SetRecNo(2);
    G->SelectedRows()->SetCurrentRowSelected(true);
    const QImage selected = Strip(G->Row());
    G->SelectedRows()->SetCurrentRowSelected(false);
    const QImage again = Strip(G->Row());

    // Four different pictures, each with its black ink; the arrow comes back after the edits.
    const std::vector<QImage> all{browse, edit, insert, selected};
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_NE(all[i], all[j]) << i << " vs " << j;
    EXPECT_GT(Count(edit, qRgb(0, 0, 0)), 6);
    EXPECT_GT(Count(insert, qRgb(0, 0, 0)), 6);
    EXPECT_GT(Count(selected, qRgb(255, 255, 255)), 4) << "a white arrow on the selected row's highlight";
    EXPECT_EQ(again, browse);
}

TEST_F(IndicatorPaint, WithThemesTheArrowIsGradedAndTheEditGlyphStaysAPicture) {
    Show();
    T->SetRecNo(2);
    Application->ProcessMessages();
    const int row = G->Row();
    // The glyph's pixels: dark ones (the cell behind is light), as a mask of rows.
    auto mask = [](const QImage& Img, int Limit) {
        std::vector<std::string> m;
        for (int y = 0; y < Img.height(); ++y) {
            std::string line;
            for (int x = 0; x < Img.width(); ++x) line += qGray(Img.pixel(x, y)) < Limit ? '#' : '.';
            m.push_back(line);
        }
        return m;
    };
    T->Edit();
    const QImage plainEdit = Strip(row);
    T->Cancel();
    StyleServices()->SetEnabled(true);
    const QImage themed = Strip(row);
    // A triangle 9 rows high, 5 pixels across its middle row, in the dark shadow graded toward black.
    const std::vector<std::string> m = mask(themed, 100);
    int top = -1, widest = 0, rows = 0;
    for (std::size_t y = 0; y < m.size(); ++y) {
        const int n = static_cast<int>(std::count(m[y].begin(), m[y].end(), '#'));
        if (n > 0 && top < 0) top = static_cast<int>(y);
        rows += n > 0;
        widest = std::max(widest, n);
    }
    ASSERT_GE(top, 0);
    EXPECT_EQ(widest, 5);
    EXPECT_EQ(rows, 9);
    EXPECT_EQ(std::count(m[top].begin(), m[top].end(), '#'), 1) << "the tip of the triangle";
    EXPECT_EQ(themed.pixel(static_cast<int>(m[top].find('#')), top), Rgb(MixColorsByPercentVz(cl3DDkShadow, clBlack, 30)));
    EXPECT_EQ(Count(themed, qRgb(0, 0, 0)), 0);
    // Editing: the picture, one pixel lower than without themes.
    T->Edit();
    const QImage themedEdit = Strip(row);
    T->Cancel();
    std::vector<std::string> lowered = mask(plainEdit, 1);
    lowered.insert(lowered.begin(), std::string(9, '.'));
    lowered.pop_back();
    EXPECT_EQ(mask(themedEdit, 1), lowered);
}

// Under themes the indicator's cells are the style's header sections, as the titles are.
TEST_F(IndicatorPaint, UnderThemesTheIndicatorCellsAreTheStylesHeaderSections) {
    Show();
    const TRect cell = G->CellRect(0, G->TopDataOffset() + 2);
    const auto edges = [](const QImage& Img, const TRect& R) {
        std::vector<QRgb> v;
        for (int x = R.Left; x < R.Right; ++x) v.push_back(Img.pixel(x, R.Top) & 0xFFFFFF);
        for (int y = R.Top; y < R.Bottom; ++y) v.push_back(Img.pixel(R.Left, y) & 0xFFFFFF);
        return v;
    };
    const QImage plain = Grab(G);
    StyleServices()->SetEnabled(true);
    ASSERT_EQ(G->IndicatorParams()->GetActualFillStyle(), cfstThemedVz);
    const QImage themed = Grab(G);
    const TRect box(0, 0, cell.Width() - 1, cell.Height() - 1);
    TBitmap b;
    b.SetSize(box.Width() + 2, box.Height() + 2);
    b.Canvas()->Brush()->SetColor(G->IndicatorParams()->Color());
    b.Canvas()->FillRect(TRect(0, 0, box.Width() + 2, box.Height() + 2));
    StyleServices()->DrawHeaderSection(b.Canvas()->Handle(), TRect(0, 0, box.Width() + 2, box.Height() + 2), tsNormal);
    const QImage style = b.Image().convertToFormat(QImage::Format_RGB32);
    const TRect inCell(cell.Left, cell.Top, cell.Right - 1, cell.Bottom - 1);
    EXPECT_EQ(edges(themed, inCell), edges(style, box));
    EXPECT_NE(edges(themed, inCell), edges(plain, inCell));
    // Themes off: the plain raised cell again.
    StyleServices()->SetEnabled(false);
    EXPECT_EQ(edges(Grab(G), inCell), edges(plain, inCell));
}

TEST_F(IndicatorPaint, TheFirstFooterRowCountsTheRecordsUnlessTheScrollBarPanelDoes) {
    Records = 5;
    G->SetOptionsVz(G->OptionsVz() + dghShowRecNo);
    G->SetFooterRowCount(2);
    Show();
    const QRgb face = Rgb(G->IndicatorParams()->Color());
    auto ink = [&](int Row) {
        const TRect r = G->CellRect(0, Row);
        const QImage img = Grab(G).copy(r.Left + 1, r.Top + 1, r.Width() - 2, r.Height() - 2);
        return img.width() * img.height() - Count(img, face) - Count(img, Rgb(clBtnHighlight)) -
               Count(img, Rgb(clBtnShadow));
    };
    const int first = G->RowCount(), second = first + 1;
    EXPECT_GT(ink(first), 0) << "the count 5";
    EXPECT_EQ(ink(second), 0);
    G->HorzScrollBar()->ExtraPanel()->SetVisible(true);
    Application->ProcessMessages();
    EXPECT_EQ(ink(G->RowCount()), 0) << "the panel's records box tells it";
    G->HorzScrollBar()->ExtraPanel()->SetVisible(false);
    G->SetOptionsVz(G->OptionsVz() - dghShowRecNo);
    EXPECT_EQ(ink(G->RowCount()), 0);
}

}  // namespace

namespace {

// Whether every picture pixel of image Index of List stands at (X, Y) of Img in its own colour.
bool PictureAt(const QImage& Img, TCustomImageList* List, int Index, int X, int Y) {
    const QImage pic = List->GetImage(Index);
    int ink = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            if (qAlpha(pic.pixel(x, y)) == 0) continue;
            ++ink;
            if ((Img.pixel(X + x, Y + y) & 0xFFFFFF) != (pic.pixel(x, y) & 0xFFFFFF)) return false;
        }
    return ink > 0;
}

// With themes the editing and inserting marks are the grid's resource pictures, one pixel lower
// than the plain glyphs; under a custom style whose fixed colour is darker than its text they are
// the pictures in light ink.
TEST_F(IndicatorPaint, WithThemesTheEditAndInsertMarksAreTheResourcePicturesLightOnADarkStyle) {
    Show();
    StyleServices()->SetEnabled(true);
    struct TDone {
        ~TDone() { StyleServices()->SetCustomStyle(nullptr); }
    } done;
    auto dark = std::make_shared<TCustomStyle>();
    dark->SetElementColor(tgClassicFixedCellNormal, ecFillColor, static_cast<TColor>(RGB(30, 30, 60)));
    dark->SetElementColor(tgClassicFixedCellNormal, ecTextColor, clWhite);
    auto light = std::make_shared<TCustomStyle>();
    light->SetElementColor(tgClassicFixedCellNormal, ecFillColor, static_cast<TColor>(RGB(230, 230, 230)));
    light->SetElementColor(tgClassicFixedCellNormal, ecTextColor, clBlack);
    TCustomImageList* list = GridResourceImagesVz();
    ASSERT_EQ(list->Count(), griCountVz);
    const struct {
        const char* Name;
        std::shared_ptr<TCustomStyle> Style;
        int Edit, Insert;
    } cases[] = {
        {"no custom style", nullptr, griEditVz, griInsertVz},
        {"a light custom style", light, griEditVz, griInsertVz},
        {"a dark custom style", dark, griEditLightVz, griInsertLightVz},
    };
    for (const auto& c : cases) {
        StyleServices()->SetCustomStyle(c.Style);
        G->UpdateInternalColors();
        T->SetRecNo(2);
        Application->ProcessMessages();
        auto at = [&](int Index) {
            // The cell less its grid lines; the glyph strip is its right 11 pixels.
            const TRect cell = G->CellRect(0, G->Row());
            const TRect r{cell.Left, cell.Top, cell.Right - 1, cell.Bottom - 1};
            const int x = 1 + (2 * r.Right - 11 - list->Width()) / 2;
            const int y = (r.Top + r.Bottom - list->Height()) / 2 + 1;
            return PictureAt(Grab(G), list, Index, x, y);
        };
        T->Edit();
        EXPECT_TRUE(at(c.Edit)) << c.Name << ": editing";
        EXPECT_FALSE(at(c.Edit == griEditVz ? griEditLightVz : griEditVz)) << c.Name;
        T->Cancel();
        T->Insert();
        EXPECT_TRUE(at(c.Insert)) << c.Name << ": inserting";
        T->Cancel();
    }
}

// Without themes the corner's drop-down sign is the drop-down picture of the sort images, centred
// in the strip at the corner's right, a pixel lower and to the right while the title is down.
TEST_F(IndicatorPaint, WithoutThemesTheCornersSignIsTheSortImagesDropDownPicture) {
    G->IndicatorTitle()->SetShowDropDownSign(true);
    Show();
    TCustomImageList* list = GridSortImagesVz();
    ASSERT_EQ(list->Count(), gsiCountVz);
    ASSERT_EQ(list->Width(), GridSortImageWidthVz);
    ASSERT_EQ(list->Height(), GridSortImageHeightVz);
    // The corner less its grid lines.
    const TRect cell = G->CellRect(0, 0), corner{cell.Left, cell.Top, cell.Right - 1, cell.Bottom - 1};
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p ? "down" : "up");
        G->IndicatorTitle()->SetDown(p == 1);
        G->Invalidate();
        const TRect r{corner.Right - 12 + 2 * p, corner.Top + 2 * p, corner.Right, corner.Bottom};
        const QImage img = Grab(G);
        EXPECT_TRUE(PictureAt(img, list, gsiDropDownVz, (r.Left + r.Right - list->Width()) / 2,
                              (r.Top + r.Bottom - list->Height()) / 2));
    }
    // The picture: four rows, 7, 5, 3 and 1 pixels wide, its widest on top.
    const QImage pic = list->GetImage(gsiDropDownVz);
    int widths[GridSortImageHeightVz] = {};
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x)
            if (qAlpha(pic.pixel(x, y)) != 0) ++widths[y];
    EXPECT_EQ(std::vector<int>(widths, widths + GridSortImageHeightVz), (std::vector<int>{0, 7, 5, 3, 1, 0, 0, 0, 0}));
}

// The corner's indicator title held down as a button looks pressed, its drop-down sign a pixel
// lower and to the right, while the pointer stays on it; dragged off it, it looks up again.
TEST_F(IndicatorPaint, TheHeldIndicatorTitleLooksPressedWhileThePointerStaysOnIt) {
    G->SetOptionsVz(G->OptionsVz() + dghFixed3D);
    G->IndicatorTitle()->SetTitleButton(true);
    G->IndicatorTitle()->SetShowDropDownSign(true);
    G->OnBuildIndicatorTitleMenu = [](TCustomDBGridVz*, TPopupMenu*& Menu) { Menu = nullptr; };
    Show();
    const TRect corner = G->CellRect(0, 0);
    const QPoint on((corner.Left + corner.Right) / 2, (corner.Top + corner.Bottom) / 2);
    const TRect cell = G->CellRect(G->DataColToGridCol(2), G->DataRowToGridRow(1));
    const QPoint off((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    // The sign's darkest pixels: their top-left.
    auto sign = [&](const QImage& Img) {
        QPoint tl(10000, 10000);
        for (int y = corner.Top + 1; y < corner.Bottom - 2; ++y)
            for (int x = corner.Right - 12; x < corner.Right - 2; ++x)
                if (qGray(Img.pixel(x, y)) < 100) tl = QPoint(std::min(tl.x(), x), std::min(tl.y(), y));
        return tl;
    };
    const QImage up = Grab(G);
    ASSERT_EQ(up.pixel(corner.Left, corner.Top), Rgb(clBtnHighlight)) << "a raised corner";
    sdelka::test::SendMouse(G, QEvent::MouseButtonPress, on);
    ASSERT_TRUE(G->IndicatorTitle()->Down());
    const QImage pressed = Grab(G);
    EXPECT_EQ(pressed.pixel(corner.Left, corner.Top), Rgb(clBtnShadow)) << "a sunken corner";
    EXPECT_EQ(sign(pressed) - sign(up), QPoint(1, 1));
    sdelka::test::SendHeldMove(G, off, Qt::LeftButton);
    ASSERT_TRUE(G->IndicatorTitle()->Down());
    const QImage away = Grab(G);
    EXPECT_EQ(away.pixel(corner.Left, corner.Top), Rgb(clBtnHighlight));
    EXPECT_EQ(sign(away), sign(up));
    sdelka::test::SendHeldMove(G, on, Qt::LeftButton);
    EXPECT_EQ(sign(Grab(G)) - sign(up), QPoint(1, 1)) << "back on it";
    sdelka::test::SendMouse(G, QEvent::MouseButtonRelease, on);
    EXPECT_FALSE(G->IndicatorTitle()->Down());
    EXPECT_EQ(Grab(G).pixel(corner.Left, corner.Top), Rgb(clBtnHighlight));
}

// Under a custom style the themed current-row arrow and the corner's drop-down sign are graded
// between the style's fixed text colour mixed toward its fixed colour, the darker on top: on a dark
// style's fixed cells they show light.
TEST_F(IndicatorPaint, UnderACustomStyleTheArrowAndTheCornerSignTakeTheStylesFixedColours) {
    G->IndicatorTitle()->SetShowDropDownSign(true);
    Show();
    StyleServices()->SetEnabled(true);
    struct TDone {
        ~TDone() { StyleServices()->SetCustomStyle(nullptr); }
    } done;
    const TColor fixed = static_cast<TColor>(RGB(30, 30, 60)), text = clWhite;
    auto dark = std::make_shared<TCustomStyle>();
    dark->SetElementColor(tgClassicFixedCellNormal, ecFillColor, fixed);
    dark->SetElementColor(tgClassicFixedCellNormal, ecTextColor, text);
    StyleServices()->SetCustomStyle(dark);
    G->UpdateInternalColors();
    ASSERT_EQ(G->InternalFixedColor(), fixed);
    T->SetRecNo(2);
    Application->ProcessMessages();
    // The darker first: 40 percent toward the dark fixed colour.
    const QRgb top = Rgb(MixColorsByPercentVz(text, fixed, 40));
    const QImage img = Grab(G);
    Save(img, "indicator-custom-style.png");
    const TRect cell = G->CellRect(0, G->Row());
    const TRect r{cell.Left, cell.Top, cell.Right - 1, cell.Bottom - 1};
    const int x = 1 + (2 * r.Right - 11 - 9) / 2, y = (r.Top + r.Bottom - 9) / 2 + 1;
    EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, top & 0xFFFFFF) << "the arrow's tip";
    // Graded down to its last row, which is in the lighter colour (10 percent toward the fixed
    // colour), and no lighter: the middle row lies halfway.
    const TColor light = MixColorsByPercentVz(text, fixed, 10);
    EXPECT_EQ(img.pixel(x, y + 8) & 0xFFFFFF, Rgb(light) & 0xFFFFFF) << "the arrow's last row";
    const QRgb middle = img.pixel(x, y + 4);
    const TColor dark1 = ColorToRGB(MixColorsByPercentVz(text, fixed, 40));
    EXPECT_NEAR(qRed(middle), (GetRValue(dark1) + GetRValue(ColorToRGB(light))) / 2, 1) << "the arrow's middle row";
    EXPECT_NEAR(qBlue(middle), (GetBValue(dark1) + GetBValue(ColorToRGB(light))) / 2, 1) << "the arrow's middle row";
    // The corner's sign: its widest row on top, in the darker colour.
    const TRect corner = G->CellRect(0, 0);
    int topInk = 0;
    for (int yy = corner.Top; yy < corner.Bottom; ++yy)
        for (int xx = corner.Right - 12; xx < corner.Right; ++xx)
            if ((img.pixel(xx, yy) & 0xFFFFFF) == (top & 0xFFFFFF)) ++topInk;
    EXPECT_GE(topInk, 7);
}

}  // namespace

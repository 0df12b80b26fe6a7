// The grid's themed branches with the desktop's themes on: a themed title is the style's header
// section, a theme-defined sort marker the style's arrow; with themes off the plain look stays.
#include "dbgridfixture.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbgrid/gridlinesvz.h"

#include "platform/gui/imaging.h"
#include "platform/gui/themes.h"

#include <array>

namespace {

class ThemedPaint : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        G->SetOptionsVz(G->OptionsVz() + dghFixed3D);
        Show();
    }
    void TearDown() override {
        StyleServices()->SetEnabled(false);
        DBGridFixture::TearDown();
    }
    // The edges of a title box clear of its caption: its two top rows and its first and last
    // columns.
    static std::vector<QRgb> Edges(const QImage& Img, const TRect& R) {
        std::vector<QRgb> v;
        for (int x = R.Left; x < R.Right; ++x) {
            v.push_back(Img.pixel(x, R.Top) & 0xFFFFFF);
            v.push_back(Img.pixel(x, R.Top + 1) & 0xFFFFFF);
        }
        for (int y = R.Top; y < R.Bottom; ++y) {
            v.push_back(Img.pixel(R.Left, y) & 0xFFFFFF);
            v.push_back(Img.pixel(R.Right - 1, y) & 0xFFFFFF);
        }
        return v;
    }
};

TEST_F(ThemedPaint, AThemedTitleIsTheStylesHeaderSectionOnlyWithThemesOn) {
    G->TitleParams()->SetFillStyle(cfstThemedVz);
    const TRect cell = G->CellRect(G->DataColToGridCol(1), 0);
    const QImage plain = Grab(G);
    EXPECT_NE(G->TitleParams()->GetActualFillStyle(), cfstThemedVz);
    EXPECT_FALSE(G->IsTitleFillThemed());

    StyleServices()->SetEnabled(true);
    EXPECT_EQ(G->TitleParams()->GetActualFillStyle(), cfstThemedVz);
    EXPECT_TRUE(G->IsTitleFillThemed());
    const QImage themed = Grab(G);
    // The style's own section over the title colour, in the cell less its grid lines (the last
    // column and row).
    const TRect box(0, 0, cell.Width() - 1, cell.Height() - 1);
    TBitmap b;
    b.SetSize(box.Width(), box.Height());
    b.Canvas()->Brush()->SetColor(G->TitleParams()->Color());
    b.Canvas()->FillRect(box);
    StyleServices()->DrawHeaderSection(b.Canvas()->Handle(), box, tsNormal);
    const QImage style = b.Image().convertToFormat(QImage::Format_RGB32);
    const TRect inCell(cell.Left, cell.Top, cell.Right - 1, cell.Bottom - 1);
    EXPECT_EQ(Edges(themed, inCell), Edges(style, box));
    EXPECT_NE(Edges(themed, inCell), Edges(plain, inCell));
    // The data cells keep their look.
    const TRect data = G->CellRect(G->DataColToGridCol(1), 2);
    EXPECT_EQ(themed.pixel(data.Left + 1, data.Top + 1), plain.pixel(data.Left + 1, data.Top + 1));
}

TEST_F(ThemedPaint, ATreeSignAndASortArrowComeFromTheStyleWithThemesOn) {
    // The expand sign of a tree glyph: the style's branch indicator instead of the drawn bars.
    auto sign = [](TTreeViewGlyphStyleVz S) {
        TBitmap b;
        b.SetSize(18, 18);
        b.Canvas()->Brush()->SetColor(clWindow);
        b.Canvas()->FillRect(TRect(0, 0, 18, 18));
        DrawTreeElementVz(b.Canvas(), TRect(0, 0, 18, 18), 9, S, true, false, 1, 1, 0);
        return b.Image();
    };
    const QImage bars = sign(tvgsThemedVz);
    StyleServices()->SetEnabled(true);
    EXPECT_NE(sign(tvgsThemedVz), bars);
    EXPECT_EQ(sign(tvgsClassicVz), [&] {
        StyleServices()->SetEnabled(false);
        QImage c = sign(tvgsClassicVz);
        StyleServices()->SetEnabled(true);
        return c;
    }()) << "a classic glyph stays classic";
    EXPECT_EQ(G->TreeViewParams()->GetActualGlyphStyle(), tvgsThemedVz);

    TDBGridVzStyle* st = G->Style();
    auto marker = [&](TSortMarkerStyleVz S) {
        TBitmap b;
        b.SetSize(12, 12);
        b.Canvas()->Brush()->SetColor(clBtnFace);
        b.Canvas()->FillRect(TRect(0, 0, 12, 12));
        st->DrawSortMarker(b.Canvas(), S, TRect(1, 1, 10, 9), false, smUpVz, clBtnShadow, clBtnHighlight);
        return b.Image();
    };
    const QImage themedArrow = marker(smstThemeDefinedVz);
    StyleServices()->SetEnabled(false);
    EXPECT_NE(marker(smstThemeDefinedVz), themedArrow);
    EXPECT_EQ(marker(smstThemeDefinedVz), marker(smstFrameVz)) << "without themes the frame stands in";
}

// A tree table's steps are filled in the grid's internal colour: under a custom style the cell
// colour the style gives, not the grid's own colour.
TEST_F(ThemedPaint, ATreeAreaTakesTheCustomStylesCellColour) {
    // Keys no record refers to as a parent: every record is a root, one tree step wide.
    T->TreeList()->SetKeyFieldName(u"C0"_S);
    T->TreeList()->SetRefParentFieldName(u"C1"_S);
    T->TreeList()->SetActive(true);
    T->First();
    G->SetColor(clYellow);
    auto style = std::make_shared<TCustomStyle>();
    style->SetElementColor(tgCellNormal, ecFillColor, clRed);
    struct TDone {
        ~TDone() { StyleServices()->SetCustomStyle(nullptr); }
    } done;
    auto stepColour = [&] {
        G->UpdateInternalColors();
        G->Invalidate();
        Application->ProcessMessages();
        // a row that is not the current one, left of its tree element
        const TRect cell = G->CellRect(G->DataColToGridCol(0), G->DataRowToGridRow(2));
        return Grab(G).pixel(cell.Left + 1, cell.Top + 2) & 0xFFFFFF;
    };
    EXPECT_EQ(stepColour(), Rgb(clYellow) & 0xFFFFFF);
    StyleServices()->SetCustomStyle(style);
    EXPECT_EQ(stepColour(), Rgb(clRed) & 0xFFFFFF);
}

// Under row select the theme's selection is one band along the current row, in its last cell too
// whether or not the rows extend over the empty space right of the columns.
TEST_F(ThemedPaint, ARowSelectedByTheThemeIsOneBand) {
    StyleServices()->SetEnabled(true);
    G->SetOptions(G->Options() + dgRowSelect);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(40);
    G->SetFocus();
    T->SetRecNo(2);
    Application->ProcessMessages();
    ASSERT_TRUE(G->Focused());
    ASSERT_TRUE(G->IsCellSelectionThemed(TGridDrawState{gdSelected, gdRowSelected}));
    const int row = G->DataRowToGridRow(1);
    // A cell's left edge inside its lines: the band's colour there, clear of the right-aligned value.
    auto leftEdge = [&](const QImage& Img, int Col, int Row) {
        const TRect r = G->CellRect(Col, Row);
        std::vector<QRgb> v;
        for (int y = r.Top + 1; y < r.Bottom - 2; ++y) v.push_back(Img.pixel(r.Left + 2, y) & 0xFFFFFF);
        return v;
    };
    const int first = G->DataColToGridCol(0), mid = G->DataColToGridCol(4), last = G->DataColToGridCol(9);
    for (TDrawEmptySpaceHorzStyleVz wide : {deshNonVz, deshExtendGridWideSpaceVz}) {
        SCOPED_TRACE(static_cast<int>(wide));
        G->GridLineParams()->SetHorzEmptySpaceStyle(wide);
        const QImage img = Grab(G);
        Save(img, wide == deshNonVz ? "themed-row-band.png" : "themed-row-band-wide.png");
        EXPECT_EQ(leftEdge(img, first, row), leftEdge(img, mid, row));
        EXPECT_EQ(leftEdge(img, last, row), leftEdge(img, mid, row));
        EXPECT_NE(leftEdge(img, mid, row), leftEdge(img, mid, row + 1)) << "other rows keep their colour";
    }
}

// Rows extended over the empty space right of the columns carry the theme's band on there: the
// piece beside the current row is the theme's selection, as its cells are, beside another row the
// row's colour.
TEST_F(ThemedPaint, TheThemesBandRunsOnBesideTheCurrentRowOverTheEmptySpace) {
    StyleServices()->SetEnabled(true);
    G->SetOptions(G->Options() + dgRowSelect);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(40);
    G->GridLineParams()->SetHorzEmptySpaceStyle(deshExtendGridWideSpaceVz);
    G->SetFocus();
    T->SetRecNo(2);
    Application->ProcessMessages();
    ASSERT_TRUE(G->Focused());
    const int row = G->DataRowToGridRow(1);
    const TRect last = G->CellRect(G->DataColToGridCol(9), row);
    ASSERT_LT(last.Right + 40, G->ClientWidth());
    const QImage img = Grab(G);
    Save(img, "themed-row-band-empty.png");
    // A column of pixels inside the row's lines.
    auto column = [&](int X, int Row) {
        const TRect r = G->CellRect(G->DataColToGridCol(9), Row);
        std::vector<QRgb> v;
        for (int y = r.Top + 1; y < r.Bottom - 2; ++y) v.push_back(img.pixel(X, y) & 0xFFFFFF);
        return v;
    };
    // The theme's element as it paints a piece of the band (its left edge lies 10 pixels further
    // left, outside the piece).
    const TRect piece(0, 0, 20, last.Height() - 1);
    TBitmap b;
    b.SetSize(piece.Width(), piece.Height());
    b.Canvas()->Brush()->SetColor(G->Color());
    b.Canvas()->FillRect(piece);
    StyleServices()->DrawItemSelection(b.Canvas()->Handle(), TRect(-10, 0, 20, piece.Height()), true);
    const QImage band = b.Image().convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> want;
    for (int y = 1; y < piece.Height() - 1; ++y) want.push_back(band.pixel(10, y) & 0xFFFFFF);
    EXPECT_EQ(column(last.Right + 20, row), want);
    EXPECT_NE(column(last.Right + 20, row + 1), want) << "other rows keep their colour";
}

// A marker's shapes take the colours given: the solid triangle the first, the frame (or the 3D
// frame's shadow side) the second, the 3D frame's lit side the third; the style names the colours
// it uses and leaves the others default.
// Under a custom style the titles, the super-titles over them and the corner over the indicator
// take the style's fixed colour, and the captions its fixed text colour.
TEST_F(ThemedPaint, UnderACustomStyleTheTitlesTakeItsFixedColours) {
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(70);
    struct TDone {
        ~TDone() { StyleServices()->SetCustomStyle(nullptr); }
    } done;
    const TColor fixed = static_cast<TColor>(RGB(30, 30, 60));
    auto style = std::make_shared<TCustomStyle>();
    style->SetElementColor(tgClassicFixedCellNormal, ecFillColor, fixed);
    style->SetElementColor(tgClassicFixedCellNormal, ecTextColor, clYellow);
    auto count = [](const QImage& Img, const TRect& R, TColor C) {
        const COLORREF w = ColorToRGB(C);
        const QRgb want = qRgb(w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF) & 0xFFFFFF;
        int n = 0;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x)
                if ((Img.pixel(x, y) & 0xFFFFFF) == want) ++n;
        return n;
    };
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi);
        if (multi) {
            for (int i = 0; i < 10; ++i)
                G->Columns()->Items(i)->Title()->SetCaption((i < 4 ? u"Смена 1|C"_S : u"Смена 2|C"_S) + IntToStr(i));
            G->SetUseMultiTitle(true);
        }
        StyleServices()->SetCustomStyle(nullptr);
        G->UpdateInternalColors();
        const TRect title = G->CellRect(G->DataColToGridCol(1), 0), corner = G->CellRect(0, 0);
        const QImage plain = Grab(G);
        EXPECT_EQ(count(plain, title, fixed), 0);
        StyleServices()->SetCustomStyle(style);
        G->UpdateInternalColors();
        const QImage styled = Grab(G);
        Save(styled, multi ? "titles-custom-style-levels.png" : "titles-custom-style.png");
        EXPECT_GT(count(styled, title, fixed), title.Width() * title.Height() / 3);
        int yellowish = 0;  // the caption in the style's text colour (its edges smoothed into the fill)
        for (int y = title.Top; y < title.Bottom; ++y)
            for (int x = title.Left; x < title.Right; ++x) {
                const QRgb p = styled.pixel(x, y);
                if (qRed(p) > 150 && qGreen(p) > 150 && qBlue(p) < 110) ++yellowish;
            }
        EXPECT_GT(yellowish, 3) << "the caption";
        EXPECT_GT(count(styled, corner, fixed), corner.Width() * corner.Height() / 3);
        if (multi) {
            // the super-title's band over the leaf
            const TRect band{title.Left, title.Top, title.Right, title.Top + 4};
            EXPECT_GT(count(styled, band, fixed), 0);
        }
    }
}

// A marker's size by its style: a theme-defined marker is as large as the theme's own arrow (its
// width less 2, its height and one more) while themes are on, and the frame's size without them.
TEST_F(ThemedPaint, ASortMarkersSizeFollowsItsStyleAndATheme) {
    TDBGridVzStyle* st = G->Style();
    const TPoint arrow = StyleServices()->HeaderSortArrowSize();
    ASSERT_GT(arrow.X, 2);
    const struct {
        TSortMarkerStyleVz Style;
        bool Themes;
        TSize Size;
    } cases[] = {
        {smstFrameVz, false, {7, 8}},         {smstSolidVz, false, {9, 5}},
        {smst3DFrameVz, false, {8, 7}},       {smstThemeDefinedVz, false, {7, 8}},
        {smstThemeDefinedVz, true, {arrow.X - 2, arrow.Y + 1}}, {smstSolidVz, true, {9, 5}},
    };
    for (const auto& c : cases) {
        StyleServices()->SetEnabled(c.Themes);
        const TSize got = st->GetSortMarkerSize(c.Style);
        EXPECT_EQ(got.cx, c.Size.cx) << static_cast<int>(c.Style) << " " << c.Themes;
        EXPECT_EQ(got.cy, c.Size.cy) << static_cast<int>(c.Style) << " " << c.Themes;
    }
}

TEST_F(ThemedPaint, SortMarkersAreDrawnInTheColoursGiven) {
    TDBGridVzStyle* st = G->Style();
    const TColor given[3] = {clRed, clLime, clBlue};
    const std::pair<TSortMarkerStyleVz, std::array<bool, 3>> cases[] = {
        {smstSolidVz, {true, false, false}},
        {smstFrameVz, {false, true, false}},
        {smst3DFrameVz, {false, true, true}},
    };
    for (const auto& [style, uses] : cases) {
        SCOPED_TRACE(static_cast<int>(style));
        TColor c[3] = {clNone, clNone, clNone};
        st->GetSortMarkerColors(style, clBtnShadow, clBtnHighlight, c[0], c[1], c[2], false);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c[i] != clDefault, uses[i]) << i;
        TBitmap b;
        b.SetSize(12, 12);
        b.Canvas()->Brush()->SetColor(clBtnFace);
        b.Canvas()->FillRect(TRect(0, 0, 12, 12));
        b.Canvas()->Pen()->SetColor(clFuchsia);
        st->DrawSortMarkerNew(b.Canvas(), style, given[0], given[1], given[2], TRect(1, 1, 10, 9), smUpVz);
        EXPECT_EQ(b.Canvas()->Pen()->Color(), clFuchsia);
        const QImage img = b.Image().convertToFormat(QImage::Format_RGB32);
        for (int i = 0; i < 3; ++i) {
            const COLORREF w = ColorToRGB(given[i]);
            const QRgb want = qRgb(w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF) & 0xFFFFFF;
            int n = 0;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x)
                    if ((img.pixel(x, y) & 0xFFFFFF) == want) ++n;
            if (uses[i]) {
                EXPECT_GE(n, 4) << i;
            } else {
                EXPECT_EQ(n, 0) << i;
            }
        }
    }
}

}  // namespace

namespace {

// A themed footer is the style's header section, as a themed title is; with themes off the footer
// keeps its plain fill and raised frame.
TEST_F(ThemedPaint, AThemedFooterIsTheStylesHeaderSectionOnlyWithThemesOn) {
    G->SetFooterRowCount(1);
    G->SetOptionsVz(G->OptionsVz() + dghFooter3D);
    G->FooterParams()->SetFillStyle(cfstThemedVz);
    G->Columns()->Items(1)->Footer()->SetValueType(fvtStaticText);
    G->Columns()->Items(1)->Footer()->SetValue(u"Итого"_S);
    Application->ProcessMessages();
    const TRect cell = G->CellRect(G->DataColToGridCol(1), G->RowCount());
    ASSERT_GT(cell.Height(), 4);
    const QImage plain = Grab(G);
    EXPECT_FALSE(G->IsCellFillThemed(G->DataColToGridCol(1), G->RowCount(), TGridDrawState{}));
    const TColor back = G->Columns()->Items(1)->Footer()->Color();
    EXPECT_EQ(plain.pixel(cell.Left + 3, cell.Top + 3) & 0xFFFFFF, Rgb(back) & 0xFFFFFF);

    StyleServices()->SetEnabled(true);
    EXPECT_TRUE(G->IsCellFillThemed(G->DataColToGridCol(1), G->RowCount(), TGridDrawState{}));
    const QImage themed = Grab(G);
    // The footer cell (below the line above the footers) less its last column and row, the
    // section's own right and bottom border pushed out of it.
    const TRect box(0, 0, cell.Width() - 1, cell.Height() - 1);
    TBitmap b;
    b.SetSize(box.Width() + 2, box.Height() + 2);
    b.Canvas()->Brush()->SetColor(back);
    b.Canvas()->FillRect(TRect(0, 0, box.Width() + 2, box.Height() + 2));
    StyleServices()->DrawHeaderSection(b.Canvas()->Handle(), TRect(0, 0, box.Width() + 2, box.Height() + 2), tsNormal);
    const QImage style = b.Image().convertToFormat(QImage::Format_RGB32);
    const TRect inCell(cell.Left, cell.Top, cell.Right - 1, cell.Bottom - 1);
    EXPECT_EQ(Edges(themed, inCell), Edges(style, box));
    EXPECT_NE(Edges(themed, inCell), Edges(plain, inCell));
    // The footer's text is written over the section, not in a box of its own colour.
    int dark = 0;
    for (int y = cell.Top + 2; y < cell.Bottom - 2; ++y)
        for (int x = cell.Left + 2; x < cell.Right - 2; ++x)
            if (qGray(themed.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 10);
}

// With the titles' fill themed, a filter-row cell that shows no filter (here a column whose filter
// is hidden) is the style's header section as the titles are; with themes off it is only filled
// with the title's colour.
TEST_F(ThemedPaint, AFilterRowCellWithoutAFilterTakesTheThemedTitleFill) {
    G->SetOptionsVz(G->OptionsVz() - dghFixed3D);
    G->TitleParams()->SetFillStyle(cfstThemedVz);
    G->STFilter()->SetLocation(stflUnderTitleFilterVz);
    G->STFilter()->SetVisible(true);
    TColumnVz* col = G->Columns()->Items(1);
    col->STFilter()->SetVisible(false);
    Application->ProcessMessages();
    ASSERT_EQ(G->FilterRowCount(), 1);
    const TRect cell = G->CellRect(G->DataColToGridCol(1), G->TopDataOffset() - 1);
    ASSERT_GT(cell.Height(), 4);
    const QImage plain = Grab(G);
    EXPECT_FALSE(G->IsTitleFillThemed());
    const TRect inCell(cell.Left, cell.Top, cell.Right - 1, cell.Bottom - 1);
    const QRgb back = Rgb(col->Title()->Color()) & 0xFFFFFF;
    for (QRgb p : Edges(plain, inCell)) ASSERT_EQ(p, back);

    StyleServices()->SetEnabled(true);
    ASSERT_TRUE(G->IsTitleFillThemed());
    const QImage themed = Grab(G);
    // The cell less its grid lines, the section's own right and bottom border pushed out of it.
    const TRect box(0, 0, inCell.Width(), inCell.Height());
    TBitmap b;
    b.SetSize(box.Width() + 2, box.Height() + 2);
    b.Canvas()->Brush()->SetColor(G->TitleParams()->Color());
    b.Canvas()->FillRect(TRect(0, 0, box.Width() + 2, box.Height() + 2));
    StyleServices()->DrawHeaderSection(b.Canvas()->Handle(), TRect(0, 0, box.Width() + 2, box.Height() + 2), tsNormal);
    const QImage style = b.Image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Edges(themed, inCell), Edges(style, box));
    EXPECT_NE(Edges(themed, inCell), Edges(plain, inCell));
    // A cell that shows its filter keeps the filter row's own look.
    const TRect other = G->CellRect(G->DataColToGridCol(2), G->TopDataOffset() - 1);
    EXPECT_EQ(themed.pixel(other.Left + 2, other.Top + 2), plain.pixel(other.Left + 2, other.Top + 2));
}

// With raised fixed cells, a filter-row cell the theme fills keeps the theme's own border and gets
// no raised frame over it; the classic look still frames it.
TEST_F(ThemedPaint, ARaisedFilterRowCellFilledByTheThemeGetsNoFrameOverIt) {
    G->TitleParams()->SetFillStyle(cfstThemedVz);
    G->STFilter()->SetLocation(stflUnderTitleFilterVz);
    G->STFilter()->SetVisible(true);
    G->Columns()->Items(1)->STFilter()->SetVisible(false);
    Application->ProcessMessages();
    ASSERT_EQ(G->FilterRowCount(), 1);
    const int row = G->TopDataOffset() - 1;
    const TRect cells[] = {G->CellRect(G->DataColToGridCol(1), row), G->CellRect(0, row)};
    auto grab = [&](bool Raised, bool Themed) {
        G->SetOptionsVz(Raised ? G->OptionsVz() + dghFixed3D : G->OptionsVz() - dghFixed3D);
        StyleServices()->SetEnabled(Themed);
        G->Invalidate();
        const QImage img = Grab(G);
        std::vector<std::vector<QRgb>> v;
        for (const TRect& c : cells) v.push_back(Edges(img, TRect(c.Left, c.Top, c.Right - 1, c.Bottom - 1)));
        return v;
    };
    ASSERT_GT(cells[0].Height(), 4);
    ASSERT_GT(cells[1].Width(), 4);
    EXPECT_NE(grab(true, false), grab(false, false));
    EXPECT_EQ(grab(true, true), grab(false, true));
}

}  // namespace

namespace {

// A style that was never told whether to frame the focused cell follows the grids' draw style: a
// frame with the classic look, none under the theme's selection; once told, it keeps its answer.
TEST_F(ThemedPaint, TheFocusFrameFollowsTheDrawStyleUntilTheStyleIsTold) {
    auto* st = New<TDBGridVzStyle>(Form);
    G->SetStyle(st);
    EXPECT_TRUE(st->IsDrawFocusFrame());
    StyleServices()->SetEnabled(true);
    EXPECT_FALSE(st->IsDrawFocusFrame());
    EXPECT_FALSE(G->SelectionDrawParams()->DrawFocusFrame());
    st->SetIsDrawFocusRect(true);
    EXPECT_TRUE(st->IsDrawFocusFrame());
    EXPECT_TRUE(G->SelectionDrawParams()->DrawFocusFrame());
    StyleServices()->SetEnabled(false);
    st->SetIsDrawFocusRect(false);
    EXPECT_FALSE(G->SelectionDrawParams()->DrawFocusFrame());
    G->SetStyle(nullptr);
}

// A style of its own freed before the grid hands the grid back to the shared style, which tells it
// of its changes from then on.
TEST_F(ThemedPaint, AGridWhoseOwnStyleIsFreedTakesTheSharedOne) {
    auto* st = New<TDBGridVzStyle>(Form);
    st->SetIsDrawFocusRect(false);
    G->SetStyle(st);
    ASSERT_FALSE(G->SelectionDrawParams()->DrawFocusFrame());
    st->Free();
    EXPECT_EQ(G->Style(), DBGridVzDefaultStyle());
    EXPECT_TRUE(DBGridVzDefaultStyle()->GridInChangeNotification(G));
    EXPECT_TRUE(G->SelectionDrawParams()->DrawFocusFrame()) << "the shared style's look at once";
}

}  // namespace

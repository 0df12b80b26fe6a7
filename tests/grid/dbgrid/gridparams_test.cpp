// The grid's background picture area leaving titles, indicator and footers out; highlighted texts
// registered with the grid and the columns they name; the tree view settings.
#include "dbgridfixture.h"
#include "grid/dbgrid/gridstylevz.h"
#include "platform/gui/imaging.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

namespace {

// With the grouping panel above the titles too: the area starts below the grid's top margin, and
// leaving the titles out takes them off below it.
TEST_F(DBGridFixture, BackgroundAreaLeavesOutTheTitlesIndicatorAndFooters) {
    G->SetFooterRowCount(1);
    Show();
    TDBGridBackgroundDataVz* b = G->BackgroundData();
    ASSERT_NE(b, nullptr);
    for (bool panel : {false, true}) {
        G->DataGrouping()->SetGroupPanelVisible(panel);
        Application->ProcessMessages();
        ASSERT_EQ(G->OutBoundaryData()->TopIndent() > 0, panel);
        b->SetExcludeTitle(false);
        b->SetExcludeIndicator(false);
        b->SetExcludeFooter(false);
        TRect all;
        b->BoundRect(all);
        EXPECT_EQ(all.Top, G->OutBoundaryData()->TopIndent());
        const TRect title = G->CellRect(1, 0), indicator = G->CellRect(0, 1);
        const int footerTop = G->VertAxis()->ContraStart();
        ASSERT_LT(footerTop, all.Bottom);
        const struct {
            bool Title, Indicator, Footer;
            TRect Expected;
        } cases[] = {
            {false, false, false, all},
            {true, false, false, TRect(all.Left, title.Bottom, all.Right, all.Bottom)},
            {false, true, false, TRect(indicator.Right, all.Top, all.Right, all.Bottom)},
            {false, false, true, TRect(all.Left, all.Top, all.Right, footerTop)},
            {true, true, true, TRect(indicator.Right, title.Bottom, all.Right, footerTop)},
        };
        for (const auto& c : cases) {
            b->SetExcludeTitle(c.Title);
            b->SetExcludeIndicator(c.Indicator);
            b->SetExcludeFooter(c.Footer);
            TRect r;
            b->BoundRect(r);
            EXPECT_EQ(r, c.Expected) << panel << c.Title << c.Indicator << c.Footer << " got " << r.Left << ","
                                     << r.Top << "," << r.Right << "," << r.Bottom;
        }
    }
}

TEST_F(DBGridFixture, HighlightTextsForgetDeletedColumns) {
    TGridHighlightTextParamsVz h;
    h.SetText(u"4"_S);
    TColumnsVzList cols;
    cols.Add(G->Columns()->Items(1));
    cols.Add(G->Columns()->Items(2));
    h.SetColumnsList(cols);
    G->AddHighlightTextParams(&h);
    G->AddHighlightTextParams(&h);
    ASSERT_EQ(TDBGridVzTestAccess::HighlightTextParams(G).size(), 1u);
    Customise(G);  // the columns built from the fields go; stored ones take their place
    EXPECT_EQ(h.ColumnsList().Count(), 0);
    h.ColumnsList().Add(G->Columns()->Items(3));
    G->Columns()->Items(3)->Free();
    EXPECT_EQ(h.ColumnsList().Count(), 0);
    G->RemoveHighlightTextParams(&h);
    EXPECT_TRUE(TDBGridVzTestAccess::HighlightTextParams(G).empty());
}

// A highlight text freed while registered leaves the grids it was registered with, and a grid
// freed first is forgotten by the texts registered with it.
TEST_F(DBGridFixture, HighlightTextsAndGridsGoInEitherOrder) {
    TDBGridVz* other = MakeGrid(u"Grid2"_S);
    Show();
    auto* h = New<TGridHighlightTextParamsVz>();
    h->SetText(u"2"_S);
    TColumnsVzList cols;
    cols.Add(G->Columns()->Items(2));
    h->SetColumnsList(cols);
    G->AddHighlightTextParams(h);
    other->AddHighlightTextParams(h);
    h->Free();
    EXPECT_TRUE(TDBGridVzTestAccess::HighlightTextParams(G).empty());
    EXPECT_TRUE(TDBGridVzTestAccess::HighlightTextParams(other).empty());
    Grab(G);  // paints the cells of column 2 with no text registered

    h = New<TGridHighlightTextParamsVz>();
    G->AddHighlightTextParams(h);
    other->AddHighlightTextParams(h);
    other->Free();
    h->Free();
    EXPECT_TRUE(TDBGridVzTestAccess::HighlightTextParams(G).empty());
}

TEST_F(DBGridFixture, TreeViewGlyphStyleFollowsTheClassicLookUntilSet) {
    TGridTreeViewParamsVz* t = G->TreeViewParams();
    EXPECT_EQ(t->GlyphStyle(), tvgsDefaultVz);
    EXPECT_EQ(t->GetActualGlyphStyle(), tvgsClassicVz);
    EXPECT_TRUE(t->ShowTreeLines());
    t->SetGlyphStyle(tvgsExplorerThemedVz);
    EXPECT_EQ(t->GetActualGlyphStyle(), tvgsExplorerThemedVz);
}

// The title parameters' images are the grid's title images: set through either, they show in both
// and give the titles their image area; freed, both forget them.
TEST_F(DBGridFixture, TitleImagesAreSetThroughTheTitleParametersAndForgottenWhenFreed) {
    Customise(G);
    auto* images = New<TImageList>(Form);
    images->SetWidth(12);
    images->SetHeight(12);
    TColumnVz* col = G->Columns()->Items(1);
    col->Title()->SetImageIndex(0);
    G->TitleParams()->SetImages(images);
    EXPECT_EQ(G->TitleImages(), images);
    EXPECT_EQ(G->TitleParams()->Images(), images);
    EXPECT_EQ(col->Title()->ImageAreaWidth(), 14);
    images->Free();
    EXPECT_EQ(G->TitleParams()->Images(), nullptr);
    EXPECT_EQ(G->TitleImages(), nullptr);
    EXPECT_EQ(col->Title()->ImageAreaWidth(), 0);
}

// The titles' sort-marker style follows the grid's style until set; marking it stored keeps the
// style's value of that moment, unmarking it follows the style again.
TEST_F(DBGridFixture, TheTitlesSortMarkerStyleFollowsTheStyleUntilStored) {
    auto* style = New<TDBGridVzStyle>(Form);
    G->SetStyle(style);
    TDBGridTitleParamsVz* tp = G->TitleParams();
    style->SetSortMarkerStyle(smstFrameVz);
    EXPECT_EQ(tp->SortMarkerStyle(), smstFrameVz);
    tp->SetSortMarkerStyleStored(true);
    EXPECT_TRUE(tp->SortMarkerStyleStored());
    style->SetSortMarkerStyle(smstSolidVz);
    EXPECT_EQ(tp->SortMarkerStyle(), smstFrameVz) << "stored: the value of the moment it was marked";
    tp->SetSortMarkerStyleStored(false);
    EXPECT_EQ(tp->SortMarkerStyle(), smstSolidVz);
    tp->SetSortMarkerStyle(smst3DFrameVz);
    EXPECT_TRUE(tp->SortMarkerStyleStored());
    style->SetSortMarkerStyle(smstClassicVz);
    EXPECT_EQ(tp->SortMarkerStyle(), smst3DFrameVz);
}

}  // namespace

namespace {

// Title and footer rows of as many lines or pixels as a program (or a damaged stream) sets, up to
// the integer range's end or below zero: the rows are counted without overflow and held within
// what a row may be, and the grid still paints and moves.
TEST_F(DBGridFixture, TitleAndFooterRowsOfHugeOrNegativeSizesStayWithinARowsRange) {
    Customise(G);
    Show();
    G->SetFooterRowCount(1);
    const int most = TCustomGridVz::MaxCelLen;
    const struct {
        const char* Name;
        int TitleLines, TitleHeight, FooterLines, FooterHeight, Margin;
        bool MultiTitle;
        int Title, Footer;  // -1: any height from 0 up to a plain row's
    } cases[] = {
        {"title lines", 200000000, 0, 0, 0, 10, false, most, -1},
        {"title pixels", 0, 2147483647, 0, 0, 10, false, most, -1},
        {"title lines and pixels", 2147483647, 2147483647, 0, 0, 10, false, most, -1},
        {"a title less than nothing", 1, -100000, 0, 0, 10, false, 0, -1},
        {"footer lines", 0, 0, 200000000, 0, 10, false, -1, most},
        {"footer pixels", 0, 0, 0, 2147483647, 10, false, -1, most},
        {"a multi-level title's margin", 0, 0, 0, 0, 2147483647, true, most, -1},
        {"a multi-level title's margin below zero", 0, 0, 0, 0, -2147483647, true, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        G->TitleParams()->SetRowLines(c.TitleLines);
        G->TitleParams()->SetRowHeight(c.TitleHeight);
        G->FooterParams()->SetRowLines(c.FooterLines);
        G->FooterParams()->SetRowHeight(c.FooterHeight);
        G->TitleParams()->SetVTitleMargin(c.Margin);
        G->SetUseMultiTitle(c.MultiTitle);
        G->Repaint();
        Application->ProcessMessages();
        const int title = G->RowHeights(0), footer = G->RowHeights(G->RowCount());
        if (c.Title >= 0) EXPECT_EQ(title, c.Title);
        else EXPECT_TRUE(title >= 0 && title <= 40) << title;
        if (c.Footer >= 0) EXPECT_EQ(footer, c.Footer);
        else EXPECT_TRUE(footer >= 0 && footer <= 40) << footer;
        T->Next();
        Application->ProcessMessages();
    }
}

}  // namespace

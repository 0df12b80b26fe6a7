// The zones of the data grid's cells, and texts painted highlighted over data cells: the texts an
// application registers, and search hits with the count of those the cell cannot show.
#include "dbgridfixture.h"
#include "tests/grid/dbgrid/dbgridtestaccess.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/dbgrid/dbgridvz.h"
#include "grid/dbmodel/gridselectvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "platform/gui/canvas.h"
#include "platform/gui/graphics.h"

namespace {

class GridAreas : public DBGridFixture {
protected:
    static int Count(const QImage& Img, const TRect& R, QRgb C) {
        int n = 0;
        for (int y = std::max(0, R.Top); y < std::min(Img.height(), R.Bottom); ++y)
            for (int x = std::max(0, R.Left); x < std::min(Img.width(), R.Right); ++x)
                if (Img.pixel(x, y) == C) ++n;
        return n;
    }
};

TEST_F(GridAreas, RowsAndColumnsFallIntoTheirZones) {
    G->STFilter()->SetVisible(true);
    G->SetFooterRowCount(2);
    Show();
    ASSERT_EQ(G->TopDataOffset(), 2);
    const int firstFooter = G->RowCount();
    struct Case {
        int Col, Row;
        THorzCellAreaTypeVz H;
        TVertCellAreaTypeVz V;
        int AreaCol, AreaRow;
    };
    const Case cases[] = {
        {0, 0, hctIndicatorVz, vctTitleVz, 0, 0},
        {1, 0, hctDataVz, vctTitleVz, 0, 0},
        {3, 1, hctDataVz, vctSubTitleVz, 2, 0},
        {0, 1, hctIndicatorVz, vctSubTitleVz, 0, 0},
        {2, 2, hctDataVz, vctDataVz, 1, 0},
        {2, 4, hctDataVz, vctDataVz, 1, 2},
        {1, firstFooter, hctDataVz, vctFooterVz, 0, 0},
        {0, firstFooter + 1, hctIndicatorVz, vctFooterVz, 0, 1},
    };
    for (const Case& c : cases) {
        int areaRow = -1, areaCol = -1;
        const TCellAreaTypeVz t = G->GetCellAreaType(c.Col, c.Row, areaRow, areaCol);
        SCOPED_TRACE(testing::Message() << "cell " << c.Col << "," << c.Row);
        EXPECT_EQ(t.HorzType, c.H);
        EXPECT_EQ(t.VertType, c.V);
        EXPECT_EQ(areaCol, c.AreaCol);
        EXPECT_EQ(areaRow, c.AreaRow);
        EXPECT_EQ(TCellAreaTypeVz::FromWord(t.AsWord()), t);
    }
    EXPECT_EQ((TCellAreaTypeVz{hctDataVz, vctFooterVz}.AsWord()), 0x0401);
}

TEST_F(GridAreas, RegisteredTextsAreHighlightedOnlyInTheirColumns) {
    Show();
    auto* h = New<TGridHighlightTextParamsVz>();
    h->SetText(u"1"_S);
    h->SetColor(clLime);
    h->ColumnsList().Add(G->Columns()->Items(1));
    G->AddHighlightTextParams(h);
    G->AddHighlightTextParams(h);
    EXPECT_EQ(TDBGridVzTestAccess::HighlightTextParams(G).size(), 1u);
    const QRgb lime = Rgb(clLime);
    // Record 1 shows 11 in C1 and 12 in C2, record 2 shows 21 and 22.
    const QImage img = Grab(G);
    Save(img, "highlight.png");
    EXPECT_GT(Count(img, G->CellRect(2, 2), lime), 10) << "11 in the listed column";
    EXPECT_GT(Count(img, G->CellRect(2, 3), lime), 10) << "21 in the listed column";
    EXPECT_EQ(Count(img, G->CellRect(3, 2), lime), 0) << "12 in a column not listed";
    // They match as the search panel does: with cell beginnings only, 21 no longer holds a match.
    G->SearchPanel()->SetCellBeginsWithMode(true);
    const QImage begins = Grab(G);
    EXPECT_GT(Count(begins, G->CellRect(2, 2), lime), 10) << "11 begins with 1";
    EXPECT_EQ(Count(begins, G->CellRect(2, 3), lime), 0) << "21 does not";
    G->SearchPanel()->SetCellBeginsWithMode(false);
    G->RemoveHighlightTextParams(h);
    EXPECT_EQ(Count(Grab(G), G->CellRect(2, 2), lime), 0);
    h->Free();
}

// Each registered text keeps its own case rule, whatever the search panel's or another text's.
TEST_F(GridAreas, EachRegisteredTextMatchesByItsOwnCaseRule) {
    for (const char16_t* f : {u"C1", u"C2"})
        T->FieldByName(String::fromUtf16(f))->OnGetText = [](TField*, String& Text, bool) { Text = u"БОЛТ"_S; };
    Show();
    TOwned<TGridHighlightTextParamsVz> anyCase = NewOwned<TGridHighlightTextParamsVz>();
    anyCase->SetText(u"болт"_S);
    anyCase->SetCaseInsensitivity(true);
    anyCase->SetColor(clLime);
    anyCase->ColumnsList().Add(G->Columns()->Items(1));
    TOwned<TGridHighlightTextParamsVz> exact = NewOwned<TGridHighlightTextParamsVz>();
    exact->SetText(u"болт"_S);
    exact->SetColor(clAqua);
    exact->ColumnsList().Add(G->Columns()->Items(2));
    G->AddHighlightTextParams(anyCase.get());
    G->AddHighlightTextParams(exact.get());
    const QRgb lime = Rgb(clLime), aqua = Rgb(clAqua);
    for (const bool panelCase : {false, true}) {
        SCOPED_TRACE(testing::Message() << "search panel case sensitive " << panelCase);
        G->SearchPanel()->SetCaseSensitive(panelCase);
        const QImage img = Grab(G);
        EXPECT_GT(Count(img, G->CellRect(2, 2), lime), 10) << "БОЛТ holds болт in any case";
        EXPECT_EQ(Count(img, G->CellRect(3, 2), aqua), 0) << "БОЛТ does not hold болт exactly";
    }
    G->SearchPanel()->SetCaseSensitive(false);
    exact->SetText(u"БОЛТ"_S);
    G->Invalidate();
    EXPECT_GT(Count(Grab(G), G->CellRect(3, 2), aqua), 10) << "БОЛТ holds БОЛТ exactly";
    G->RemoveHighlightTextParams(anyCase.get());
    G->RemoveHighlightTextParams(exact.get());
}

TEST_F(GridAreas, TheApplicationCanNameTheSearchPanelsTextsPerColumn) {
    Show();
    TDBGridSearchPanelVz* p = G->SearchPanel();
    p->SetVisible(true);
    TColumnVz* first = G->Columns()->Items(1);
    p->OnGetHighlightStrings = [first](TCustomDBGridVz*, TColumnVz* Column, TStrings* Strings) {
        if (Column == first) Strings->Add(u"1"_S);
    };
    const QRgb found = Rgb(p->GetFoundTextColor());
    const QImage img = Grab(G);
    Save(img, "highlightstrings.png");
    EXPECT_GT(Count(img, G->CellRect(2, 2), found), 10) << "11 in the column the handler names texts for";
    EXPECT_EQ(Count(img, G->CellRect(3, 2), found), 0) << "12 in a column it names none for";
    p->OnGetHighlightStrings = nullptr;
    EXPECT_EQ(Count(Grab(G), G->CellRect(2, 2), found), 0) << "no searching text: nothing";
}

// A descendant's own search panel settings (hits in another colour), made through the grid's
// factory: they are the grid's SearchPanel, talk to the grid, and the hits paint in their colour.
class TLimeSearchPanelVz : public TDBGridSearchPanelVz {
    SDELKA_CLASS(TLimeSearchPanelVz, TDBGridSearchPanelVz)
protected:
    TLimeSearchPanelVz(TComponent* AOwner, ISearchPanelGridVz* AGrid) : TDBGridSearchPanelVz(AOwner, AGrid) {}
    ~TLimeSearchPanelVz() override = default;

public:
    TColor GetFoundTextColor() override { return clLime; }
};

class TLimeSearchGridVz : public TDBGridVz {
    SDELKA_CLASS(TLimeSearchGridVz, TDBGridVz)
protected:
    explicit TLimeSearchGridVz(TComponent* AOwner) : TDBGridVz(AOwner) {}
    ~TLimeSearchGridVz() override = default;
    TDBGridSearchPanelVz* CreateSearchPanel() override { return New<TLimeSearchPanelVz>(nullptr, SearchPanelHost()); }
};

TEST_F(GridAreas, ADescendantsSearchPanelSettingsAreTheGridsOwn) {
    auto* g = New<TLimeSearchGridVz>(Form);
    g->SetBounds(0, 0, 640, 260);
    g->SetParent(Form);
    g->SetDataSource(Src);
    G->SetVisible(false);
    Show();
    auto* p = dynamic_cast<TLimeSearchPanelVz*>(g->SearchPanel());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Name(), u"SearchPanel"_S);
    EXPECT_EQ(g->SearchPanel(), p) << "made once";
    p->SetSearchingText(u"11"_S);
    EXPECT_TRUE(p->Visible());
    const QImage img = Grab(g);
    Save(img, "descendantsearchpanel.png");
    EXPECT_GT(Count(img, g->CellRect(2, 2), Rgb(clLime)), 10) << "11 hit, in the descendant's colour";
    EXPECT_EQ(Count(img, g->CellRect(3, 2), Rgb(clLime)), 0);
}

TEST_F(GridAreas, HitsBeyondTheCellAreCountedInItsCorner) {
    TBitmap bmp;
    bmp.SetSize(200, 40);
    TCanvas* c = bmp.Canvas();
    c->Font()->Assign(G->Font());
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 200, 40});
    TCellTextLayoutVz l;
    l.Text = u"xx xx xx"_S;
    l.DX = 2;
    l.DY = 2;
    const int visible = c->TextWidth(u"xx"_S) + 4;
    // Three hits of which two start right of the cell: the first painted, "2" in the corner.
    l.Rect = TRect{0, 0, visible, 20};
    EXPECT_EQ(G->PaintSearchHighlights(nullptr, c, clLime, true, false, false, u"XX"_S, l), 2);
    auto limes = [&](const TRect& R) {
        int n = 0;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x)
                if (ColorToRGB(c->Pixels(x, y)) == ColorToRGB(clLime)) ++n;
        return n;
    };
    EXPECT_GT(limes(TRect{2, 2, 6, 14}), 0) << "the visible hit";
    EXPECT_GT(limes(TRect{visible - 3, 0, visible, 4}), 0) << "the count's box";
    // All hits inside the cell: no count.
    c->FillRect(TRect{0, 0, 200, 40});
    l.Rect = TRect{0, 20, 200, 40};
    EXPECT_EQ(G->PaintSearchHighlights(nullptr, c, clLime, true, false, false, u"xx"_S, l), 0);
    EXPECT_EQ(limes(TRect{190, 20, 200, 26}), 0);
}

// A right-to-left grid mirrors its client area about the area's own right edge, pixel for pixel:
// every cell keeps its lines (its right line shows at its left), and it paints the same pixels
// into a bigger picture (a form painted whole, a print) as into its window. Its canvas
// orientation does the mirroring, whatever the width of the device behind the canvas.
TEST_F(GridAreas, ARightToLeftGridKeepsItsLinesAndPaintsItsOwnPixelsIntoABiggerPicture) {
    G->SetOptionsVz(G->OptionsVz() + dghShowRecNo);
    G->SetFooterRowCount(1);
    G->STFilter()->SetVisible(true);
    G->Columns()->Items(2)->Title()->SetSortMarker(smDownVz);
    G->Columns()->Items(1)->STFilter()->SetExpressionStr(u">1"_S);
    Show();
    const int col = G->DataColToGridCol(2), row = G->TopDataOffset() + 2;
    const QImage ltr = Grab(G);
    const TRect cell = G->CellRect(col, row);
    const QRgb line = ltr.pixel(cell.Right - 1, cell.Top + 3);
    ASSERT_NE(line, ltr.pixel(cell.Right - 3, cell.Top + 3)) << "a column line between the cells";

    G->SetBiDiMode(bdRightToLeft);
    Application->ProcessMessages();
    const QImage rtl = Grab(G);
    const TRect shown = G->CellRect(col, row);  // as it shows
    EXPECT_EQ(shown.Width(), cell.Width());
    for (int y = shown.Top; y < shown.Bottom - 1; ++y) ASSERT_EQ(rtl.pixel(shown.Left, y), line) << y;

    const QImage own = GrabWindow(G).convertToFormat(QImage::Format_RGB32);
    QImage big(own.width() + 300, own.height() + 60, QImage::Format_RGB32);
    big.fill(Qt::white);
    {
        TPainterDC dc(&big);
        dc.SetViewportOrg(TPoint(150, 30));
        G->PaintTo(&dc);
    }
    Save(big, "rtl-bigger.png");
    // The frame and the cells (the scroll bars are windows of their own, not painted so).
    const int b = (own.width() - G->ClientWidth()) / 2;
    ASSERT_GT(G->GridClientHeight(), 100);
    int differ = 0;
    for (int y = 0; y < b + G->GridClientHeight(); ++y)
        for (int x = 0; x < own.width(); ++x)
            if (big.pixel(150 + x, 30 + y) != own.pixel(x, y)) ++differ;
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(Count(big, TRect{0, 0, 150, big.height()}, qRgb(255, 255, 255)), 150 * big.height());

    const int w = G->ClientWidth();
    QImage img(w + 40, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    TPainterDC dc(&img);
    G->Canvas()->SetHandle(&dc);
    G->Canvas()->Brush()->SetColor(clRed);
    G->SetCanvasOrientation(true);
    EXPECT_TRUE(G->CanvasRightToLeftReflected());
    G->Canvas()->FillRect(TRect{0, 0, 10, 5});
    G->SetCanvasOrientation(false);
    EXPECT_FALSE(G->CanvasRightToLeftReflected());
    G->Canvas()->FillRect(TRect{0, 5, 10, 10});
    G->Canvas()->SetHandle(nullptr);
    EXPECT_EQ(Count(img, TRect{w - 10, 0, w, 5}, Rgb(clRed)), 50);
    EXPECT_EQ(Count(img, TRect{0, 5, 10, 10}, Rgb(clRed)), 50);
    EXPECT_EQ(Count(img, TRect{0, 0, w + 40, 10}, Rgb(clRed)), 100);
}

TEST_F(GridAreas, ClientSizesLeaveTheLineOutAndButtonsAreFoundInTheFilterRow) {
    G->STFilter()->SetVisible(true);
    Show();
    ASSERT_EQ(G->GridLineWidth(), 1);
    G->SetColClientWidth(2, 60);
    EXPECT_EQ(G->GetColClientWidth(2), 60);
    EXPECT_EQ(G->ColWidths(2), 61);
    G->SetRowClientHeight(3, 20);
    EXPECT_EQ(G->RowHeights(3), 21);
    G->SetOptions(G->Options() - TDBGridOptions{dgColLines});
    EXPECT_EQ(G->GetColClientWidth(2), G->ColWidths(2)) << "no line, nothing to leave out";

    // The default row height leaves the row line out too, and setting it sizes every row.
    EXPECT_EQ(G->GetDefaultRowHeight(), G->DefaultRowHeight() - 1);
    G->SetDefaultRowHeight(24);
    EXPECT_EQ(G->GetDefaultRowHeight(), 24);
    EXPECT_EQ(G->DefaultRowHeight(), 25);
    for (int r = 0; r < G->FullRowCount(); ++r) EXPECT_EQ(G->RowHeights(r), 25) << "row " << r;
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoFitRowHeight});
    const int fitted = G->RowHeights(3);
    G->SetDefaultRowHeight(30);
    EXPECT_EQ(G->GetDefaultRowHeight(), 30);
    EXPECT_EQ(G->RowHeights(3), fitted) << "rows fitting their texts keep their heights";
    G->SetOptionsVz(G->OptionsVz() - TDBGridVzOptions{dghAutoFitRowHeight});

    const TSize cb = CheckBoxSizeVz();
    TRect r{10, 10, 10 + cb.cx + 20, 10 + cb.cy + 10};
    G->CenterCheckBoxRect(r);
    EXPECT_EQ(r, (TRect{20, 15, 20 + cb.cx, 15 + cb.cy}));
    TRect thin{0, 0, cb.cx - 4, 40};
    G->CenterCheckBoxRect(thin);
    EXPECT_EQ(thin.Left, 0) << "narrower than the box: the cell's width";
    EXPECT_EQ(thin.Width(), cb.cx - 4);

    // The filter row's button lies at the right of its cell.
    const TRect cell = G->CellRect(2, 1);
    ASSERT_TRUE(G->Columns()->Items(1)->STFilter()->Visible());
    EXPECT_EQ(G->GetCellButtonIndexAtPos(2, 1, 3, cell.Width() - 4, nullptr), 0);
    EXPECT_EQ(G->GetCellButtonIndexAtPos(2, 1, 3, 4, nullptr), -1);
    EXPECT_EQ(G->GetCellButtonIndexAtPos(2, 3, 3, cell.Width() - 4, nullptr), -1) << "data cells have none";
}

}  // namespace

namespace {

// A cell of a record row is asked about with the record's bookmark: its indicator counts for a
// marked record, a data cell for a record and column the rectangle covers.
TEST_F(GridAreas, ACellOfARecordRowIsSelectedByItsRecord) {
    Customise(G);
    G->SetOptions(G->Options() + dgMultiSelect);
    Show();
    T->First();
    const TBookmark first = T->Bookmark();
    T->Next();
    const TBookmark second = T->Bookmark();
    const int row = G->TopDataOffset();
    G->SelectedRows()->SetCurrentRowSelected(true);  // the second record
    ASSERT_EQ(G->Selection()->SelectionType(), gstRecordBookmarks);
    EXPECT_TRUE(G->IsCellMultiSelected(0, row + 1, second, -1));
    EXPECT_FALSE(G->IsCellMultiSelected(0, row, first, -1));
    EXPECT_FALSE(G->IsCellMultiSelected(0, 0, second, -1)) << "the indicator's title";

    G->Selection()->Rect()->Select(1, first, false);
    G->Selection()->Rect()->Select(2, second, true);
    ASSERT_EQ(G->Selection()->SelectionType(), gstRectangle);
    EXPECT_TRUE(G->IsCellMultiSelected(G->DataColToGridCol(2), row + 1, second, 2));
    EXPECT_FALSE(G->IsCellMultiSelected(G->DataColToGridCol(3), row + 1, second, 3));
    EXPECT_FALSE(G->IsCellMultiSelected(0, row + 1, second, -1)) << "a rectangle marks no records";
    G->Selection()->SelectAll();
    EXPECT_TRUE(G->IsCellMultiSelected(G->DataColToGridCol(5), row + 4, first, 5));
}

// The filter row is an area of its own: a selected column shows in its title, its filter cell and
// (in the fixed colour) its footer in the dark title highlight, other columns keep their colours; the cells of visible filters are
// never raised, the others are raised like the titles.
TEST_F(GridAreas, TitlesFilterCellsAndFootersShowSelectedColumnsAndOnlyFilterlessCellsAreRaised) {
    Customise(G);
    G->STFilter()->SetVisible(true);
    G->Columns()->Items(2)->STFilter()->SetVisible(false);
    G->SetFooterRowCount(1);
    G->SetFooterColor(G->FixedColor());  // footers in the fixed colour highlight like titles
    Show();
    ASSERT_EQ(G->FilterRowCount(), 1);
    G->Selection()->Columns()->Select(G->Columns()->Items(1), false);
    ASSERT_EQ(G->Selection()->SelectionType(), gstColumns);
    EXPECT_TRUE(G->IsCellMultiSelected(2, 1, 1));
    EXPECT_FALSE(G->IsCellMultiSelected(3, 1, 2));
    EXPECT_FALSE(G->IsCellMultiSelected(2, 3, 1)) << "records are the data cells' test";

    const QImage img = Grab(G);
    Save(img, "filterrow-selected.png");
    const QRgb dark = Rgb(BlendColorsVz(static_cast<TColor>(RGB(64, 64, 64)), clHighlight, 63));
    const TRect title = G->CellRect(2, 0), filter = G->CellRect(2, 1), other = G->CellRect(4, 1);
    EXPECT_EQ(img.pixel(title.Left + 3, title.Top + 2), dark);
    EXPECT_EQ(img.pixel(filter.Left + 3, filter.Bottom - 3), dark);
    EXPECT_NE(img.pixel(other.Left + 3, other.Bottom - 3), dark);
    const int footerRow = G->RowCount();
    const TRect footer = G->CellRect(2, footerRow), otherFooter = G->CellRect(4, footerRow);
    EXPECT_EQ(img.pixel(footer.Left + 3, footer.Top + 2), dark);
    EXPECT_NE(img.pixel(otherFooter.Left + 3, otherFooter.Top + 2), dark);

    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghFixed3D, dghData3D});
    EXPECT_FALSE(G->IsCellDraw3D(2, 1, TGridDrawState{gdFixed})) << "a visible filter is an edit field";
    EXPECT_TRUE(G->IsCellDraw3D(3, 1, TGridDrawState{gdFixed})) << "a hidden filter looks like a title";
    EXPECT_TRUE(G->IsCellDraw3D(0, 1, TGridDrawState{gdFixed})) << "the indicator's cell";
    G->SetOptionsVz(G->OptionsVz() - TDBGridVzOptions{dghFixed3D});
    EXPECT_FALSE(G->IsCellDraw3D(3, 1, TGridDrawState{gdFixed}));
}

}  // namespace

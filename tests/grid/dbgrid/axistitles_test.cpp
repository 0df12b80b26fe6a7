// Turned titles in the data grid: a title whose orientation is vertical reads upward along the
// height of its cell, its alignment places it along that height, a title row of several levels
// grows to the turned caption's length, and fitting a column counts the turned caption's line
// height instead of its length.
#include "dbgridfixture.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/base/toolsvz.h"

namespace {

class AxisTitles : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(70);
        G->TitleParams()->SetRowHeight(110);
    }
    // The bounding box of the pixels in R that are not Back (the written text).
    static TRect InkBox(const QImage& Img, const TRect& R, QRgb Back) {
        TRect box(R.Right, R.Bottom, R.Left, R.Top);
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x)
                if (Img.pixel(x, y) != Back) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box;
    }
    // Pixels in R that are not Back.
    static int Ink(const QImage& Img, const TRect& R, QRgb Back) {
        int n = 0;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x)
                if (Img.pixel(x, y) != Back) ++n;
        return n;
    }
    // The title cell of column I without its edges.
    TRect TitleInside(int I) {
        const TRect r = G->CellRect(G->DataColToGridCol(I), 0);
        return TRect(r.Left + 2, r.Top + 2, r.Right - 2, r.Bottom - 2);
    }
    TColumnTitleVz* Title(int I) { return G->Columns()->Items(I)->Title(); }
};

// The same caption along and across: the turned one is tall and narrow, and it reads upward, so the
// heavy start of a centred caption lies in the lower half of its cell.
TEST_F(AxisTitles, AVerticalTitleReadsUpwardAlongItsCellsHeight) {
    const String caption = u"ЖЖЖЖ....."_S;
    for (int i : {1, 2}) {
        Title(i)->SetCaption(caption);
        Title(i)->SetAlignment(taCenter);
    }
    Title(2)->SetOrientation(tohVertical);
    Show();
    const QImage img = Grab(G);
    Save(img, "titles-vertical.png");
    const QRgb back = Rgb(clBtnFace);
    const TRect along = InkBox(img, TitleInside(1), back), turned = InkBox(img, TitleInside(2), back);
    ASSERT_FALSE(along.IsEmpty());
    ASSERT_FALSE(turned.IsEmpty());
    EXPECT_GT(along.Width(), along.Height());
    EXPECT_GT(turned.Height(), turned.Width());
    // Turned a quarter: the length of the one becomes the height of the other (within a pixel or two).
    EXPECT_NEAR(turned.Height(), along.Width(), 2);
    EXPECT_NEAR(turned.Width(), along.Height(), 2);
    const int mid = (turned.Top + turned.Bottom) / 2;
    const TRect cell = TitleInside(2);
    const int low = Ink(img, TRect(cell.Left, mid, cell.Right, cell.Bottom), back);
    const int high = Ink(img, TRect(cell.Left, cell.Top, cell.Right, mid), back);
    EXPECT_GT(low, high + high / 2);
}

// Left alignment starts the text at the bottom of the cell, right alignment ends it at the top,
// centred sits in the middle; across the cell the text stays centred.
TEST_F(AxisTitles, AVerticalTitlesAlignmentPlacesItAlongTheHeight) {
    Title(1)->SetCaption(u"Итог"_S);
    Title(1)->SetOrientation(tohVertical);
    Show();
    const QRgb back = Rgb(clBtnFace);
    const TRect cell = TitleInside(1);
    struct Case {
        TAlignment Align;
        const char* Name;
    };
    std::vector<TRect> boxes;
    for (const Case& c : {Case{taLeftJustify, "left"}, Case{taCenter, "centre"}, Case{taRightJustify, "right"}}) {
        SCOPED_TRACE(c.Name);
        Title(1)->SetAlignment(c.Align);
        const TRect box = InkBox(Grab(G), cell, back);
        ASSERT_FALSE(box.IsEmpty());
        EXPECT_NEAR((box.Left + box.Right) / 2, (cell.Left + cell.Right) / 2, 3);
        boxes.push_back(box);
    }
    EXPECT_GT(boxes[0].Top, (cell.Top + cell.Bottom) / 2);     // left: low in the cell
    EXPECT_GT(boxes[0].Bottom, cell.Bottom - 8);
    EXPECT_NEAR((boxes[1].Top + boxes[1].Bottom) / 2, (cell.Top + cell.Bottom) / 2, 3);
    EXPECT_LT(boxes[2].Bottom, (cell.Top + cell.Bottom) / 2);  // right: high in the cell
    EXPECT_LT(boxes[2].Top, cell.Top + 8);
}

// On several levels the title row takes the turned caption's length and a margin; the caption then
// shows whole below its band.
TEST_F(AxisTitles, ATitleRowOfSeveralLevelsGrowsToATurnedCaptionsLength) {
    G->TitleParams()->SetRowHeight(0);
    const String caption = u"Выработка за смену"_S;
    for (int i = 0; i < 10; ++i) Title(i)->SetCaption((i < 4 ? u"Смена|C"_S : u"Итог|C"_S) + IntToStr(i));
    Title(2)->SetCaption(u"Смена|"_S + caption);
    G->SetUseMultiTitle(true);
    Show();
    const int flat = G->RowHeights(0);
    Title(2)->SetOrientation(tohVertical);
    Application->ProcessMessages();
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(Title(2)->Font());
    const int length = c->TextWidth(caption);
    const int band = G->LeafFieldArr()[0]->ParentNode()->Height;
    EXPECT_GT(G->RowHeights(0), flat);
    EXPECT_GE(G->RowHeights(0), band + length + 6);
    const QImage img = Grab(G);
    Save(img, "titles-vertical-levels.png");
    const TRect cell = G->CellRect(G->DataColToGridCol(2), 0);
    const TRect leaf(cell.Left + 1, cell.Top + band + 1, cell.Right - 1, cell.Bottom - 1);
    const TRect box = InkBox(img, leaf, Rgb(clBtnFace));
    EXPECT_GE(box.Height(), length - 3);  // not cut
}

// A title row of one level grows to a turned caption's length and a margin, in the caption's own
// font, and gives the height back when the caption turns along its cell again.
TEST_F(AxisTitles, ATitleRowOfOneLevelGrowsToATurnedCaptionsLength) {
    G->TitleParams()->SetRowHeight(0);
    const String caption = u"Выработка за смену"_S;
    Title(2)->SetCaption(caption);
    TFont big;
    big.Assign(Title(2)->Font());
    big.SetSize(big.Size() + 4);
    Title(2)->SetFont(&big);
    Show();
    const int flat = G->RowHeights(0);
    Title(2)->SetOrientation(tohVertical);
    Application->ProcessMessages();
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(&big);
    const int length = c->TextWidth(caption);
    EXPECT_GE(G->RowHeights(0), length + 6);
    const QImage img = Grab(G);
    const TRect cell = G->CellRect(G->DataColToGridCol(2), 0);
    const TRect box = InkBox(img, TRect(cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1), Rgb(clBtnFace));
    EXPECT_GE(box.Height(), length - 3);  // not cut
    Title(2)->SetOrientation(tohHorizontal);
    Application->ProcessMessages();
    EXPECT_EQ(G->RowHeights(0), flat);
}

// Fitting the columns: a turned title asks for its line height, a title along its cell for the
// length of its lines as they wrap in the tall title row (at least its longest word).
TEST_F(AxisTitles, FittingAColumnCountsATurnedTitlesLineHeight) {
    Show();
    const String caption = u"Выработка за смену"_S;
    for (int i : {1, 2}) Title(i)->SetCaption(caption);
    Title(2)->SetOrientation(tohVertical);
    G->OptimizeAllColsWidth(-1, 0);
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(Title(2)->Font());
    EXPECT_GE(G->Columns()->Items(1)->Width(), c->TextWidth(u"Выработка"_S));
    EXPECT_LT(G->Columns()->Items(2)->Width(), c->TextWidth(caption) / 2);
    EXPECT_LT(G->Columns()->Items(2)->Width(), G->Columns()->Items(1)->Width());
    const TSize turned = TitleTextExtentVz(c, caption, 10, tohVertical, true);
    EXPECT_EQ(turned.cx, c->TextHeight(caption));
    EXPECT_EQ(turned.cy, c->TextWidth(caption));
}

// A grid read right to left mirrors its cells, not its texts: the turned title still reads upward
// in the mirrored place of its cell.
TEST_F(AxisTitles, ARightToLeftGridWritesATurnedTitleReadingUpward) {
    G->SetBiDiMode(bdRightToLeft);
    Title(1)->SetCaption(u"ЖЖЖЖ....."_S);
    Title(1)->SetAlignment(taCenter);
    Title(1)->SetOrientation(tohVertical);
    Show();
    const QImage img = Grab(G);
    Save(img, "titles-vertical-rtl.png");
    const TRect cell = TitleInside(1);  // the cell where it shows, right of the middle
    ASSERT_GT(cell.Left, G->ClientWidth() / 2);
    const QRgb back = Rgb(clBtnFace);
    const TRect box = InkBox(img, cell, back);
    ASSERT_FALSE(box.IsEmpty());
    EXPECT_GT(box.Height(), 2 * box.Width());
    const int mid = (box.Top + box.Bottom) / 2;
    const int low = Ink(img, TRect(cell.Left, mid, cell.Right, cell.Bottom), back);
    const int high = Ink(img, TRect(cell.Left, cell.Top, cell.Right, mid), back);
    EXPECT_GT(low, high + high / 2);
}

}  // namespace

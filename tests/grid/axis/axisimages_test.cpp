// Image-list bars of the data-aware axis grid: a cell shows the image its value names (alone, or
// beside the text), a step walks the images round, the hot image bound is a link, and the grid lets
// go of an image list that is freed.
#include "testaxisgrid.h"

#include "platform/db/fields.h"
#include "platform/gui/forms.h"
#include "platform/gui/imaging.h"
#include "support/input.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

namespace {

using namespace sdelka::test;

class AxisImages : public ::testing::Test {
protected:
    void SetUp() override {
        Form = New<TForm>(nullptr);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 200);
        T = New<TMemTableVz>(Form);
        T->FieldDefs()->Add(u"Img"_S, ftInteger);
        T->FieldDefs()->Add(u"Name"_S, ftWideString, 30);
        T->CreateDataSet();
        T->AppendRecord({Variant(1), Variant(u"Болт"_S)});
        T->AppendRecord({Variant(3), Variant(u"Гайка"_S)});
        T->AppendRecord({Null(), Variant(u"Шайба"_S)});
        T->First();
        Src = New<TDataSource>(Form);
        Src->SetDataSet(T);
        Images = New<TImageList>(Form);
        Images->SetWidth(8);
        Images->SetHeight(8);
        for (TColor c : Colours) {
            TOwned<TBitmap> b = NewOwned<TBitmap>();
            b->SetSize(8, 8);
            b->Canvas()->Brush()->SetColor(c);
            b->Canvas()->FillRect(TRect(0, 0, 8, 8));
            Images->Add(b.get(), nullptr);
        }
        G = New<TTestAxisGridVz>(Form);
        G->SetBounds(0, 0, 400, 200);
        G->SetParent(Form);
        G->SetDataSource(Src);
        G->AxisBars()->AddAllBars(true);
        Bar = G->AxisBars()->AxisBar(0);
        Bar->SetImageList(Images);
        Form->Show();
        G->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override {
        FreeAndNil(Form);
        Application->ProcessMessages();
    }
    QImage Grab() {
        G->Invalidate();
        return GrabClient(G);
    }
    static QRgb Rgb(TColor C) {
        COLORREF c = ColorToRGB(C);
        return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    QRgb At(const QImage& Img, const TPoint& P) { return Img.pixel(P.X, P.Y) | 0xFF000000u; }
    TPoint Centre(int Col, int Row) {
        const TRect r = G->CellRect(Col, Row);
        return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }

    static constexpr TColor Colours[4] = {clRed, clLime, clBlue, clYellow};
    TForm* Form = nullptr;
    TMemTableVz* T = nullptr;
    TDataSource* Src = nullptr;
    TImageList* Images = nullptr;
    TTestAxisGridVz* G = nullptr;
    TAxisBarVz* Bar = nullptr;
};

TEST_F(AxisImages, ACellShowsTheImageItsValueNamesAndNullShowsNone) {
    ASSERT_EQ(Bar->GetBarType(), ctKeyImageList);
    EXPECT_FALSE(Bar->TextEditing());
    const QImage img = Grab();
    EXPECT_EQ(At(img, Centre(1, 1)), Rgb(clLime));
    EXPECT_EQ(At(img, Centre(1, 2)), Rgb(clYellow));
    // Null names no image: the cell stays in its own colour.
    EXPECT_EQ(At(img, Centre(1, 3)), Rgb(Bar->Color()));
    Bar->SetNotInKeyListIndex(0);
    EXPECT_EQ(At(Grab(), Centre(1, 3)), Rgb(clRed));
}

TEST_F(AxisImages, AStepWalksTheImagesRound) {
    T->Last();
    T->Prior();  // Img = 3
    Bar->SetNextFieldValue(1);
    EXPECT_EQ(T->FieldByName(u"Img"_S)->AsInteger(), 0);
    Bar->SetNextFieldValue(-1);
    EXPECT_EQ(T->FieldByName(u"Img"_S)->AsInteger(), 3);
    T->Last();  // Null steps to the first image
    Bar->SetNextFieldValue(1);
    EXPECT_EQ(T->FieldByName(u"Img"_S)->AsInteger(), 0);
    T->Cancel();
}

// The hot bounds are where the cell paints the image and the text: the pointer over the painted
// text is over a text link, over the painted image over an image link, and right of the text over
// neither.
TEST_F(AxisImages, ImageAndTextLinksAreHotWhereTheCellPaintsThem) {
    TAxisBarVz* name = G->AxisBars()->AxisBar(1);
    name->SetImageList(Images);
    name->SetShowImageAndText(true);
    name->SetCellDataIsLink(true);
    name->SetAlignment(taLeftJustify);
    name->SetNotInKeyListIndex(1);  // a text names no image: every cell shows image 1
    Bar->SetImageList(nullptr);
    ASSERT_EQ(name->GetBarType(), ctCommon);
    const TRect r = G->CellRect(2, 1);
    const QImage img = Grab();
    // The painted image and the rightmost painted text pixel.
    TPoint image(-1, -1), text(-1, -1);
    const QRgb back = Rgb(name->Color()), lime = Rgb(clLime);
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y)
        for (int x = r.Left + 1; x < r.Right - 1; ++x) {
            const QRgb p = At(img, TPoint(x, y));
            if (p == lime && image.X < 0) image = TPoint(x + 4, y + 4);
            else if (p != lime && p != back && qGray(p) < 100 && x > text.X) text = TPoint(x, y);
        }
    ASSERT_GE(image.X, 0);
    ASSERT_GT(text.X, image.X + 8);
    struct Case {
        TPoint At;
        bool TextLink, ImageLink;
    } cases[] = {
        {image, false, true},
        {text, true, false},
        {TPoint(r.Right - 4, text.Y), false, false},
    };
    for (const Case& c : cases) {
        SendMouse(G, QEvent::MouseMove, QPointF(c.At.X, c.At.Y));
        EXPECT_EQ(G->IsHotTrackTextLink(), c.TextLink) << c.At.X << "," << c.At.Y;
        EXPECT_EQ(G->IsHotTrackImageLink(), c.ImageLink) << c.At.X << "," << c.At.Y;
    }
}

TEST_F(AxisImages, AChangedImageIsRepaintedAndAFreedListIsLetGo) {
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    b->SetSize(8, 8);
    b->Canvas()->Brush()->SetColor(clFuchsia);
    b->Canvas()->FillRect(TRect(0, 0, 8, 8));
    Images->Replace(1, b.get(), nullptr);
    Application->ProcessMessages();
    EXPECT_EQ(At(GrabClient(G), Centre(1, 1)), Rgb(clFuchsia));

    FreeAndNil(Images);
    EXPECT_EQ(Bar->ImageList(), nullptr);
    EXPECT_EQ(Bar->GetBarType(), ctCommon);
    const QImage img = Grab();
    EXPECT_NE(At(img, Centre(1, 1)), Rgb(clFuchsia));
}

}  // namespace

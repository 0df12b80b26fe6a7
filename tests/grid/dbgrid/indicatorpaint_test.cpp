// The indicator column's glyph of the current row (browsing, selected, editing, inserting, with and
// without themes) and the records count in its first footer row, checked on grabs.
#include "dbgridfixture.h"

#include "grid/base/graphutilsvz.h"
#include "platform/gui/themes.h"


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
    T->Edit();
    const QImage plainEdit = Strip(row);
    T->Cancel();
    StyleServices()->SetEnabled(true);
    const QImage themed = Strip(row);
    // A triangle 9 rows high, 5 pixels across its middle row, in the dark shadow graded toward black.
    const QRgb dark = Rgb(MixColorsByPercentVz(cl3DDkShadow, clBlack, 30));
    const QRgb back = themed.pixel(0, 0);
    int top = -1, widest = 0;
    for (int y = 0; y < themed.height(); ++y) {
        int n = 0;
        for (int x = 0; x < themed.width(); ++x) n += themed.pixel(x, y) != back;
        if (n > 0 && top < 0) top = y;
        widest = std::max(widest, n);
    }
    ASSERT_GE(top, 0);
    EXPECT_EQ(widest, 5);
    int topInk = 0;
    for (int x = 0; x < themed.width(); ++x)
        if (themed.pixel(x, top) != back) {
            EXPECT_EQ(themed.pixel(x, top), dark);
            ++topInk;
        }
    EXPECT_EQ(topInk, 1) << "the tip of the triangle";
    EXPECT_EQ(Count(themed, qRgb(0, 0, 0)), 0);
    // Editing: the picture, one pixel lower than without themes.
    T->Edit();
    const QImage themedEdit = Strip(row);
    T->Cancel();
    EXPECT_EQ(themedEdit.copy(0, 1, 9, themedEdit.height() - 2), plainEdit.copy(0, 0, 9, plainEdit.height() - 2));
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

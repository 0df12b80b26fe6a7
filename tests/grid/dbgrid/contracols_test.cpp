// Columns pinned at the far side of the data grid (ContraColCount): the setter's checks and the
// pinned columns laid out and painted at the right edge, whatever the scrolling columns do.
#include "dbgridfixture.h"

namespace {

class ContraCols : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        Customise(G);
        Show();
    }
    // Pixels darker than mid-grey inside a rectangle (the cell's text).
    static int Dark(const QImage& Img, const TRect& R) {
        int n = 0;
        for (int y = R.Top + 1; y < R.Bottom - 1; ++y)
            for (int x = R.Left + 1; x < R.Right - 1; ++x)
                if (qGray(Img.pixel(x, y)) < 128) ++n;
        return n;
    }
};

TEST_F(ContraCols, TheSetterRefusesCountsOutsideTheScrollingColumns) {
    struct Case {
        int Value;
        const char* Message;
    } cases[] = {
        {-1, "Grid index out of range"},
        {10, "Contra column count must be less than scrollable column count"},
    };
    for (const Case& c : cases) {
        try {
            G->SetContraColCount(c.Value);
            ADD_FAILURE() << c.Value << " accepted";
        } catch (const EInvalidGridOperationVz& e) {
            EXPECT_EQ(e.Message(), String::fromLatin1(c.Message));
        }
        EXPECT_EQ(G->ContraColCount(), 0);
    }
    // Frozen columns count against it too: two frozen leave eight, of which one scrolls.
    G->SetFrozenCols(2);
    EXPECT_THROW(G->SetContraColCount(8), EInvalidGridOperationVz);
    G->SetContraColCount(7);
    EXPECT_EQ(G->ContraColCount(), 7);
}

TEST_F(ContraCols, PinnedColumnsStandAtTheRightEdgeWithTheirValues) {
    G->SetContraColCount(2);
    EXPECT_EQ(G->ColCount() + 2, G->FullColCount());
    const int c8 = G->DataColToGridCol(8), c9 = G->DataColToGridCol(9);
    const int row = G->DataRowToGridRow(1);
    for (int left : {G->FixedColCount(), G->FixedColCount() + 3}) {
        G->SetLeftCol(left);
        Application->ProcessMessages();
        const TRect r8 = G->CellRect(c8, row), r9 = G->CellRect(c9, row);
        EXPECT_LE(r9.Right, G->ClientWidth()) << "left col " << left;
        EXPECT_GE(r9.Right, G->ClientWidth() - 3) << "left col " << left;
        EXPECT_LE(r8.Right, r9.Left) << "side by side";
        EXPECT_LE(r9.Left - r8.Right, 1) << "side by side";
        const QImage img = Grab(G);
        Save(img, "contracols.png");
        EXPECT_GT(Dark(img, r8), 5) << "column C8 shows its value, left col " << left;
        EXPECT_GT(Dark(img, r9), 5) << "column C9 shows its value, left col " << left;
        // A scrolling column never paints under them.
        EXPECT_EQ(G->ColWidths(c9), G->FindFieldColumn(u"C9"_S)->Width() + 1);
    }
}

}  // namespace

// A column that hides repeated values, seen in grabs: the first row of a run shows the value, the
// rows under it that repeat it show nothing, the row lines inside a run take the cell's colour, and
// the first row on screen always shows its value.
#include "dbgridfixture.h"

#include "support/input.h"

namespace {

class HideDuplicates : public DBGridFixture {
protected:
    void SetUp() override {
        Records = 30;
        DBGridFixture::SetUp();
        Customise(G);
        Col = G->Columns()->Items(1);
        Show();
    }
    // Gives C1 of the records the values, from the first record on.
    void Values(const std::vector<int>& V) {
        T->First();
        for (int v : V) {
            T->Edit();
            T->FieldByName(u"C1"_S)->SetAsInteger(v);
            T->Post();
            T->Next();
        }
        T->First();
    }
    // Pixels of the text in the cell of column C1 on data row DataRow (neither background).
    int Ink(const QImage& Img, int DataRow) {
        const TRect r = G->CellRect(G->DataColToGridCol(1), G->DataRowToGridRow(DataRow));
        int n = 0;
        for (int y = r.Top + 2; y < r.Bottom - 2; ++y)
            for (int x = r.Left + 2; x < r.Right - 2; ++x) {
                const QRgb p = Img.pixel(x, y);
                if (p != Rgb(clWindow) && p != Rgb(clHighlight) && p != Rgb(clBtnFace)) ++n;
            }
        return n;
    }
    // The text of the rows in view as "1" (value shown) or "0" (empty), data rows 0 to Count - 1.
    std::string Shown(int Count, int From = 0) {
        const QImage img = Grab(G);
        std::string s;
        for (int r = From; r < From + Count; ++r) s += Ink(img, r) > 0 ? '1' : '0';
        return s;
    }
    TColumnVz* Col = nullptr;
};

TEST_F(HideDuplicates, RunsShowTheirValueOnce) {
    struct Case {
        std::vector<int> Values;
        int Current;  // data row of the current record
        std::string Shown;
    } Cases[] = {
        {{7, 7, 8, 8, 8, 9}, 0, "101001"},
        {{7, 7, 8, 8, 8, 9}, 1, "101001"},  // the current record repeats its value too
        {{5, 6, 5, 6, 6, 6}, 4, "111100"},
        {{3, 3, 3, 3, 3, 3}, 2, "100000"},
    };
    Col->SetHideDuplicates(true);
    for (const Case& c : Cases) {
        Values(c.Values);
        T->SetRecNo(c.Current + 1);
        Application->ProcessMessages();
        EXPECT_EQ(Shown(6), c.Shown) << c.Current;
    }
    Col->SetHideDuplicates(false);
    EXPECT_EQ(Shown(6), "111111");
}

// Inside a run the row line under a cell takes the cell's colour; the line that ends the run stays.
TEST_F(HideDuplicates, RowLinesInsideARunTakeTheCellColour) {
    Values({7, 7, 8});
    T->SetRecNo(5);
    Col->SetHideDuplicates(true);
    const QImage img = Grab(G);
    Save(img, "hide-duplicates.png");
    const TRect r0 = G->CellRect(G->DataColToGridCol(1), G->DataRowToGridRow(0));
    const TRect r1 = G->CellRect(G->DataColToGridCol(1), G->DataRowToGridRow(1));
    const int mid = (r0.Left + r0.Right) / 2;
    // The row line is the last pixel row of a cell's rectangle.
    EXPECT_EQ(img.pixel(mid, r0.Bottom - 1), Rgb(clWindow));  // between the two 7s
    EXPECT_NE(img.pixel(mid, r1.Bottom - 1), Rgb(clWindow));  // between 7 and 8
    // The neighbouring column keeps its line.
    const TRect n0 = G->CellRect(G->DataColToGridCol(2), G->DataRowToGridRow(0));
    EXPECT_NE(img.pixel((n0.Left + n0.Right) / 2, n0.Bottom - 1), Rgb(clWindow));
}

// Values the column's event turns into equal keys count as repeats.
TEST_F(HideDuplicates, KeysFromTheEventDecide) {
    Values({7, 17, 27, 8});
    T->SetRecNo(6);
    Col->SetHideDuplicates(true);
    EXPECT_EQ(Shown(4), "1111");
    Col->OnGetHideDuplicatesValue = [](TCustomDBGridVz*, TColumnVz*, Variant& KeyValue) {
        KeyValue = Variant(VarToStr(KeyValue).right(1));
    };
    EXPECT_EQ(Shown(4), "1001");
}

// Scrolled down, the row now first on screen shows its value though the record above repeats it.
TEST_F(HideDuplicates, TheFirstRowOnScreenShowsItsValue) {
    Values(std::vector<int>(30, 4));
    Col->SetHideDuplicates(true);
    EXPECT_EQ(Shown(3), "100");
    sdelka::test::SendKey(G->Handle(), Qt::Key_PageDown);
    sdelka::test::SendKey(G->Handle(), Qt::Key_PageDown);
    Application->ProcessMessages();
    const int top = G->TopRow() - G->TopDataOffset();
    ASSERT_GT(top, 0);
    EXPECT_EQ(Shown(3, top), "100");
}

}  // namespace

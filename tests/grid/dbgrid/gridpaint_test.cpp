// The data grid's painting, checked on grabs of its window: data cells and the current cell,
// titles with sort markers on one and on two levels, the indicator with its arrow and row numbers,
// footer rows, rows selected by bookmark, the empty-data text, and reading only the rows on screen.
#include "dbgridfixture.h"

#include "grid/axis/axisgridroutinesvz.h"
#include "grid/axis/gridresimagesvz.h"
#include "grid/axis/controlbordervz.h"
#include "grid/axis/placeboxvz.h"
#include "grid/base/graphutilsvz.h"
#include "grid/base/toolsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbmodel/titlesvz.h"
#include "platform/gui/imaging.h"
#include "platform/gui/stdctrls.h"

#include <functional>
#include <map>
#include <set>

namespace {

class GridPaint : public DBGridFixture {
protected:
    // Pixels in R whose colour is C.
    static int Count(const QImage& Img, const TRect& R, QRgb C) {
        int n = 0;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x)
                if (Img.pixel(x, y) == C) ++n;
        return n;
    }
    // Pixels in R that are neither of two colours (text, markers, lines).
    static int Ink(const QImage& Img, const TRect& R, QRgb Back, QRgb Other) {
        int n = 0;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x)
                if (Img.pixel(x, y) != Back && Img.pixel(x, y) != Other) ++n;
        return n;
    }
    static TRect Inner(TRect R, int D = 2) { return TRect{R.Left + D, R.Top + D, R.Right - D, R.Bottom - D}; }
    // The grid over an edit to take the focus away to; the grid shown with the focus.
    TEdit* ShowWithAnEditBelow() {
        auto* edit = New<TEdit>(Form);
        edit->SetParent(Form);
        edit->SetBounds(0, 240, 100, 20);
        G->SetBounds(0, 0, 640, 230);
        Show();
        G->SetFocus();
        return edit;
    }
};

TEST_F(GridPaint, DataCellsAndTheCurrentCell) {
    Show();
    G->SetFocus();
    G->SetSelectedIndex(2);
    T->SetRecNo(3);
    Application->ProcessMessages();
    const QImage img = Grab(G);
    Save(img, "cells.png");
    const TRect cur = G->CellRect(3, 3), other = G->CellRect(4, 3);
    EXPECT_GT(Count(img, Inner(cur), Rgb(clHighlight)), cur.Width() * cur.Height() / 2);
    EXPECT_GT(Ink(img, Inner(cur), Rgb(clHighlight), Rgb(clHighlight)), 0);  // the value, in the highlight text colour
    EXPECT_EQ(Count(img, Inner(other), Rgb(clHighlight)), 0);
    EXPECT_GT(Count(img, Inner(other), Rgb(clWindow)), 0);
    EXPECT_GT(Ink(img, Inner(other), Rgb(clWindow), Rgb(clWindow)), 0);  // "23" is written
    // Numbers sit on the right of their cells.
    const TRect right{other.Right - other.Width() / 2, other.Top, other.Right, other.Bottom};
    const TRect left{other.Left, other.Top, other.Left + other.Width() / 2, other.Bottom};
    EXPECT_GT(Ink(img, right, Rgb(clWindow), Rgb(clBtnFace)), Ink(img, left, Rgb(clWindow), Rgb(clBtnFace)));
}

TEST_F(GridPaint, TitlesWithSortMarkersOnOneAndTwoLevels) {
    Customise(G);
    G->SetOptionsVz(G->OptionsVz() + dghMultiSortMarking);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(60);
    Show();
    const TRect plainTitle = G->CellRect(2, 0);
    const QImage before = Grab(G);
    G->Columns()->Items(1)->Title()->SetSortMarker(smDownVz);
    G->Columns()->Items(3)->Title()->SetSortMarker(smUpVz);
    const QImage marked = Grab(G);
    Save(marked, "titles-markers.png");
    // The marker appears on the right of the title and nothing changes on its left.
    const TRect markerArea{plainTitle.Right - 18, plainTitle.Top + 2, plainTitle.Right - 2, plainTitle.Bottom - 2};
    EXPECT_EQ(Ink(before, markerArea, Rgb(clBtnFace), Rgb(clBtnHighlight)), 0);
    EXPECT_GT(Ink(marked, markerArea, Rgb(clBtnFace), Rgb(clBtnHighlight)), 4);
    const TRect textArea{plainTitle.Left, plainTitle.Top, plainTitle.Right - 20, plainTitle.Bottom};
    EXPECT_EQ(marked.copy(textArea.Left, textArea.Top, textArea.Width(), textArea.Height()),
              before.copy(textArea.Left, textArea.Top, textArea.Width(), textArea.Height()));

    // Two levels: the super-title spans its columns, the leaves sit under it at the same height.
    for (int i = 0; i < 10; ++i)
        G->Columns()->Items(i)->Title()->SetCaption((i < 4 ? u"Смена 1|C"_S : u"Смена 2|C"_S) + IntToStr(i));
    G->SetUseMultiTitle(true);
    const QImage two = Grab(G);
    Save(two, "titles-two-levels.png");
    const TRect t1 = G->CellRect(1, 0), t4 = G->CellRect(4, 0), t5 = G->CellRect(5, 0);
    const int band = G->LeafFieldArr()[0]->ParentNode()->Height;
    EXPECT_GT(G->RowHeights(0), plainTitle.Height());
    // Between leaves 0 and 1 the vertical line stops at the band; between groups it runs through.
    const int lineX = t1.Right - 1;
    EXPECT_NE(two.pixel(lineX, t1.Top + band / 2), two.pixel(lineX, t1.Bottom - 4));
    EXPECT_EQ(two.pixel(t4.Right - 1, t4.Top + band / 2), two.pixel(t4.Right - 1, t4.Bottom - 4));
    // The super-title's text is written once over its span (the middle of the span, not each cell).
    const TRect superMid{(t1.Left + t4.Right) / 2 - 20, t1.Top + 1, (t1.Left + t4.Right) / 2 + 20, t1.Top + band - 2};
    EXPECT_GT(Ink(two, superMid, Rgb(clBtnFace), Rgb(clBtnHighlight)), 10);
    (void)t5;
}

// A super-title is painted, and OnDrawTitleCell fired for it, once in a paint however many of its
// columns show; scrolled partly out on the left it is still painted once, its shown part whole
// and nothing of it over the indicator; over a frozen column and scrolling ones each part shows;
// read right to left the same holds, mirrored.
TEST_F(GridPaint, ASuperTitleIsPaintedOncePerPaint) {
    Customise(G);
    for (int i = 0; i < 10; ++i) {
        G->Columns()->Items(i)->SetWidth(60);
        G->Columns()->Items(i)->Title()->SetCaption((i < 4 ? u"Смена 1|C"_S : u"Смена 2|C"_S) + IntToStr(i));
    }
    G->SetUseMultiTitle(true);
    G->SetBounds(0, 0, 400, 200);
    std::map<String, int> drawn;
    G->OnGetTitleParams = [](TCustomDBGridVz*, TDBGridDrawTitleCellParamsVz* P) {
        if (!P->Column) P->Color = clYellow;
    };
    G->OnDrawTitleCell = [&](TCustomDBGridVz*, TCanvas*, const TRect&, TDBGridDrawTitleCellParamsVz* P, bool&) {
        if (!P->Column) ++drawn[P->Text];
    };
    Show();
    const int band = G->LeafFieldArr()[0]->ParentNode()->Height;
    // The band of the super-titles over a title cell.
    auto bandOf = [&](int DataCol) {
        const TRect t = G->CellRect(G->DataColToGridCol(DataCol), 0);
        return TRect{t.Left + 2, t.Top + 2, t.Right - 3, t.Top + band - 3};
    };
    auto yellowIn = [&](const QImage& Img, const TRect& R) { return Count(Img, R, Rgb(clYellow)); };
    auto paint = [&] {
        drawn.clear();
        return Grab(G);
    };

    QImage img = paint();
    EXPECT_EQ(drawn[u"Смена 1"_S], 1) << "four columns under it, one painting";
    EXPECT_EQ(drawn[u"Смена 2"_S], 1) << "three of its columns show, one painting";
    for (int c = 0; c < 4; ++c) EXPECT_GT(yellowIn(img, bandOf(c)), bandOf(c).Width() * bandOf(c).Height() / 2) << c;

    // Scrolled: columns 0 and 1 go out on the left, "Смена 1" shows over 2 and 3.
    G->SetLeftCol(G->DataColToGridCol(2));
    Application->ProcessMessages();
    ASSERT_EQ(G->LeftCol(), G->DataColToGridCol(2));
    img = paint();
    Save(img, "super-title-scrolled.png");
    EXPECT_EQ(drawn[u"Смена 1"_S], 1);
    for (int c = 2; c < 4; ++c) EXPECT_GT(yellowIn(img, bandOf(c)), bandOf(c).Width() * bandOf(c).Height() / 2) << c;
    const TRect corner = G->CellRect(0, 0);
    EXPECT_EQ(yellowIn(img, corner), 0) << "nothing of it over the indicator";

    // A frozen first column: "Смена 1" shows over it and over the scrolling columns 2 and 3.
    G->SetFrozenCols(1);
    Application->ProcessMessages();
    G->SetLeftCol(G->DataColToGridCol(2));
    Application->ProcessMessages();
    img = paint();
    Save(img, "super-title-frozen.png");
    EXPECT_LE(drawn[u"Смена 1"_S], 2) << "at most once over each part";
    for (int c : {0, 2, 3}) EXPECT_GT(yellowIn(img, bandOf(c)), bandOf(c).Width() * bandOf(c).Height() / 2) << c;
    EXPECT_EQ(yellowIn(img, corner), 0);

    // Read right to left the same, mirrored.
    G->SetFrozenCols(0);
    G->SetBiDiMode(bdRightToLeft);
    Application->ProcessMessages();
    G->SetLeftCol(G->DataColToGridCol(2));
    Application->ProcessMessages();
    ASSERT_TRUE(G->UseRightToLeftAlignment());
    img = paint();
    Save(img, "super-title-rtl.png");
    EXPECT_EQ(drawn[u"Смена 1"_S], 1);
    for (int c = 2; c < 4; ++c) EXPECT_GT(yellowIn(img, bandOf(c)), bandOf(c).Width() * bandOf(c).Height() / 2) << c;
    EXPECT_EQ(yellowIn(img, G->CellRect(0, 0)), 0);
}

// A title with an image from the grid's title images shows it: alone in place of the caption, or
// beside it at the left; on two levels the leaf shows it under its super-title and is measured
// without its caption.
TEST_F(GridPaint, TitleImagesShowAloneOrBesideTheCaption) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(80);
    auto* images = New<TImageList>(Form);
    images->SetWidth(12);
    images->SetHeight(12);
    QImage red(12, 12, QImage::Format_RGB32);
    red.fill(Qt::red);
    TOwned<TBitmap> b = NewOwned<TBitmap>();
    b->SetImage(red);
    ASSERT_EQ(images->Add(b.get(), nullptr), 0);
    G->SetTitleImages(images);
    TColumnVz* col = G->Columns()->Items(1);
    col->Title()->SetCaption(u"Выработка за смену"_S);
    col->Title()->SetAlignment(taRightJustify);
    EXPECT_EQ(col->Title()->ImageAreaWidth(), 0) << "no image index, no image area";
    col->Title()->SetImageIndex(0);
    EXPECT_EQ(col->Title()->ImageAreaWidth(), 14);
    Show();
    const QRgb r = qRgb(255, 0, 0);
    auto redIn = [&](const QImage& Img, const TRect& R) { return Count(Img, R, r); };
    const TRect cell = G->CellRect(2, 0);
    const TRect left{cell.Left, cell.Top, cell.Left + cell.Width() / 2, cell.Bottom};
    const TRect right{cell.Left + cell.Width() / 2, cell.Top, cell.Right, cell.Bottom};
    // Alone: the image stands where the right-aligned caption would, and the caption is gone.
    QImage alone = Grab(G);
    Save(alone, "title-image-alone.png");
    EXPECT_EQ(redIn(alone, right), 144);
    EXPECT_EQ(redIn(alone, left), 0);
    const TRect leftInside{left.Left + 2, left.Top + 2, left.Right, left.Bottom - 2};
    EXPECT_EQ(Ink(alone, leftInside, Rgb(clBtnFace), Rgb(clBtnHighlight)), 0) << "no caption beside an image shown alone";
    EXPECT_EQ(redIn(alone, G->CellRect(3, 0)), 0);
    // Beside the caption: the image at the left, the caption after it.
    col->Title()->SetShowImageAndText(true);
    QImage beside = Grab(G);
    Save(beside, "title-image-beside.png");
    const TRect imageArea{cell.Left, cell.Top, cell.Left + 16, cell.Bottom};
    EXPECT_EQ(redIn(beside, imageArea), 144);
    EXPECT_GT(Ink(beside, TRect{cell.Left + 16, cell.Top, cell.Right, cell.Bottom}, Rgb(clBtnFace),
                  Rgb(clBtnHighlight)),
              10);
    // Two levels: the leaf shows the image; shown alone, a long caption no longer makes the row taller.
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->Title()->SetCaption(u"Смена|C"_S + IntToStr(i));
    col->Title()->SetCaption(u"Смена|очень длинная подпись столбца, что переносится на много строк"_S);
    G->SetUseMultiTitle(true);
    const int withCaption = G->RowHeights(0);
    col->Title()->SetShowImageAndText(false);
    G->LayoutChanged();
    EXPECT_LT(G->RowHeights(0), withCaption);
    QImage two = Grab(G);
    Save(two, "title-image-two-levels.png");
    EXPECT_EQ(redIn(two, G->CellRect(2, 0)), 144);
    // The list freed first: the title forgets it and shows its caption again.
    images->Free();
    EXPECT_EQ(col->Title()->ImageAreaWidth(), 0);
    EXPECT_EQ(redIn(Grab(G), G->CellRect(2, 0)), 0);
}

TEST_F(GridPaint, IndicatorArrowRowNumbersAndFooters) {
    G->SetOptionsVz(G->OptionsVz() + dghShowRecNo);
    G->IndicatorParams()->SetRecNoShowStep(2);
    G->SetFooterRowCount(1);
    G->SetFooterColor(clYellow);
    Show();
    T->SetRecNo(1);
    Application->ProcessMessages();
    ASSERT_EQ(G->RowCount(), 1 + Records);  // the footer row is pinned past the rows
    ASSERT_EQ(G->FullRowCount(), 1 + Records + 1);
    ASSERT_EQ(G->ContraRowCount(), 1);
    const QImage img = Grab(G);
    Save(img, "indicator-footer.png");
    const QRgb face = Rgb(clBtnFace);
    const TRect arrowRow = G->CellRect(0, 1), r2 = G->CellRect(0, 2), r3 = G->CellRect(0, 3);
    EXPECT_GT(Count(img, TRect{arrowRow.Right - 11, arrowRow.Top, arrowRow.Right, arrowRow.Bottom}, qRgb(0, 0, 0)), 6);
    EXPECT_EQ(Count(img, TRect{r2.Right - 11, r2.Top + 1, r2.Right - 1, r2.Bottom - 1}, qRgb(0, 0, 0)), 0);
    // Every second record shows its number: row 2 (record 2) has one, row 3 (record 3) only a dot.
    const int number = Ink(img, Inner(r2), face, Rgb(clBtnHighlight));
    const int dot = Ink(img, Inner(r3), face, Rgb(clBtnHighlight));
    EXPECT_GT(dot, 0);
    EXPECT_LT(dot, number);
    const TRect foot = G->CellRect(2, G->RowCount());
    EXPECT_GT(Count(img, Inner(foot), Rgb(clYellow)), foot.Width() * foot.Height() / 2);
}

TEST_F(GridPaint, SelectedRowsAreHighlighted) {
    G->SetOptions(G->Options() + dgMultiSelect);
    Show();
    T->SetRecNo(2);
    G->SelectedRows()->SetCurrentRowSelectedValue(true);
    T->SetRecNo(4);
    G->SelectedRows()->SetCurrentRowSelectedValue(true);
    T->SetRecNo(1);
    Application->ProcessMessages();
    ASSERT_EQ(G->SelectedRows()->Count(), 2);
    const QImage img = Grab(G);
    Save(img, "selected-rows.png");
    // The selection colour blended into the cell's own under the focus, a grey tint without it.
    const QRgb inactive = Rgb(G->ContainsFocus() ? MixAndLightenColor(clWindow, G->Style()->GetSelectionColor(), true)
                                                 : MixAndLightenColor(clWindow, clBtnShadow, false));
    EXPECT_GT(Count(img, Inner(G->CellRect(5, 2)), inactive), 0);
    EXPECT_GT(Count(img, Inner(G->CellRect(5, 4)), inactive), 0);
    EXPECT_EQ(Count(img, Inner(G->CellRect(5, 3)), inactive), 0);
    // Deselecting a row gives it its own colour back.
    T->SetRecNo(2);
    G->SelectedRows()->SetCurrentRowSelectedValue(false);
    T->SetRecNo(1);
    EXPECT_EQ(Count(Grab(G), Inner(G->CellRect(5, 2)), inactive), 0);
}

TEST_F(GridPaint, EmptyTableShowsTheEmptyDataText) {
    G->EmptyDataInfo()->SetActive(true);
    G->EmptyDataInfo()->SetText(u"Нет записей за этот месяц"_S);
    T->EmptyTable();
    Show();
    const QImage img = Grab(G);
    Save(img, "empty.png");
    const TRect mid{200, 110, 440, 150};
    const int shown = Ink(img, mid, Rgb(clWindow), Rgb(clWindow));
    // Without the text only the column lines running on below the rows are left there.
    G->EmptyDataInfo()->SetActive(false);
    EXPECT_GT(shown, Ink(Grab(G), mid, Rgb(clWindow), Rgb(clWindow)) + 20);
}

// The grid's cell-parameter handler colours a data cell and its text, by the column and by the
// record read for the cell; the column's own handler, which comes after it, has the last word.
TEST_F(GridPaint, TheGridsCellParameterHandlerColoursDataCells) {
    Show();
    TColumnVz* second = G->Columns()->Items(1);
    std::set<int> seen;
    G->OnGetCellParams = [&](TObject* Sender, TColumnVz* Column, TFont* AFont, TColor& Background, TGridDrawState) {
        EXPECT_EQ(Sender, G);
        ASSERT_NE(AFont, nullptr);
        if (Column != second) return;
        seen.insert(T->RecNo());
        // The third record's cell in red with yellow text.
        if (T->RecNo() == 3) {
            Background = clRed;
            AFont->SetColor(clYellow);
        }
    };
    Application->ProcessMessages();
    QImage img = Grab(G);
    const TRect red = Inner(G->CellRect(G->DataColToGridCol(1), G->DataRowToGridRow(2)));
    const TRect plain = Inner(G->CellRect(G->DataColToGridCol(1), G->DataRowToGridRow(3)));
    const TRect beside = Inner(G->CellRect(G->DataColToGridCol(2), G->DataRowToGridRow(2)));
    EXPECT_GT(Count(img, red, Rgb(clRed)), red.Width() * red.Height() / 2);
    // The text in the handler's font colour (smoothed at its edges).
    int yellowish = 0;
    for (int y = red.Top; y < red.Bottom; ++y)
        for (int x = red.Left; x < red.Right; ++x)
            if (const QRgb px = img.pixel(x, y); qRed(px) > 200 && qGreen(px) > 160 && qBlue(px) < 100) ++yellowish;
    EXPECT_GT(yellowish, 0);
    EXPECT_EQ(Count(img, plain, Rgb(clRed)), 0);
    EXPECT_EQ(Count(img, beside, Rgb(clRed)), 0);
    EXPECT_TRUE(seen.count(3));
    // The column's handler comes after the grid's.
    second->OnGetCellParams = [](TColumnVz*, bool, TColCellParamsVz* P) {
        if (P->FBackground == clRed) P->FBackground = clLime;
    };
    img = Grab(G);
    EXPECT_EQ(Count(img, red, Rgb(clRed)), 0);
    EXPECT_GT(Count(img, red, Rgb(clLime)), red.Width() * red.Height() / 2);
    second->OnGetCellParams = nullptr;
    G->OnGetCellParams = nullptr;
}

TEST_F(GridPaint, PaintingReadsOnlyTheRowsOnScreen) {
    for (int r = Records; r < 1000; ++r) {
        T->Append();
        T->Fields()->Fields(0)->SetAsInteger(r * 10);
        T->Post();
    }
    T->SetRecNo(500);
    Show();
    std::set<int> read;
    G->Columns()->Items(0)->OnGetCellParams = [&](TColumnVz* C, bool, TColCellParamsVz*) {
        read.insert(C->Field()->AsInteger() / 10);
    };
    Grab(G);
    EXPECT_EQ(G->RowCount(), 1001);
    ASSERT_FALSE(read.empty());
    EXPECT_LE(static_cast<int>(read.size()), G->VisibleRowCount() + 1);
    EXPECT_TRUE(read.count(499));  // record 500 is on screen
    EXPECT_EQ(T->RecNo(), 500);    // and the table has not moved
}

TEST_F(GridPaint, LeavingTheGridDropsOnlyAnUntouchedNewRecord) {
    TEdit* edit = ShowWithAnEditBelow();
    T->Append();
    edit->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(T->State(), dsBrowse);
    EXPECT_EQ(T->RecordCount(), Records);
    G->SetFocus();
    T->Append();
    T->Fields()->Fields(0)->SetAsInteger(777);
    edit->SetFocus();
    Application->ProcessMessages();
    // A record with something typed in stays, with what was typed.
    EXPECT_EQ(T->State(), dsInsert);
    EXPECT_EQ(T->Fields()->Fields(0)->AsInteger(), 777);
}

}  // namespace

namespace {

// A row is entered once for all its cells: every cell still shows its own record's value, the
// current record's row included, through the memory-table rows and through the link's buffer.
TEST_F(GridPaint, EachCellShowsItsOwnRecordWithRowsEnteredOnce) {
    for (bool memTable : {true, false}) {
        SCOPED_TRACE(memTable);
        G->SetTryUseMemTableInt(memTable);
        T->SetRecNo(3);
        Show();
        int cells = 0, wrong = 0;
        G->OnDrawColumnCell = [&](TObject*, const TRect& Rect, int DataCol, TColumnVz* Column, TGridDrawState) {
            const int dataRow = G->MouseCoord(Rect.Left + 1, Rect.Top + 1).Y - G->TopDataOffset();
            ++cells;
            if (Column->Field()->AsInteger() != dataRow * 10 + DataCol) ++wrong;
        };
        Grab(G);
        G->OnDrawColumnCell = nullptr;
        EXPECT_GE(cells, Records * 5);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(T->RecNo(), 3);
        EXPECT_EQ(T->FieldByName(u"C0"_S)->AsInteger(), 20);
    }
}

}  // namespace

namespace {

// The square between the two scroll bars, one pixel up and left of the window's bottom-right
// corner, shows its left and top edges in the button face colour on a bordered grid, with the
// border's own line or edge kept beside it.
TEST_F(GridPaint, TheScrollBarCornerEdgesTakeTheButtonFace) {
    struct Case {
        TColor Border;
        QRgb Right;  // the border's pixel on the right edge beside the corner
    };
    const Case cases[] = {
        {clRed, qRgb(255, 0, 0)},
        {clDefault, Rgb(clBtnHighlight)},
    };
    for (int r = 0; r < 40; ++r) T->AppendRecord({Variant(r)});
    G->SetBounds(0, 0, 300, 120);
    G->SetFlat(true);
    Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Border);
        G->Border()->SetColor(c.Border);
        Application->ProcessMessages();
        ASSERT_TRUE(G->VertScrollBar()->IsScrollBarShowing());
        ASSERT_TRUE(G->HorzScrollBar()->IsScrollBarShowing());
        const QImage img = GrabWindow(G);
        const int w = G->Width(), h = G->Height();
        const int left = w - 1 - GetSystemMetrics(SM_CXVSCROLL), top = h - 1 - GetSystemMetrics(SM_CYHSCROLL);
        const QRgb face = Rgb(clBtnFace);
        int wrong = 0;
        for (int y = top; y < h - 1; ++y) wrong += img.pixel(left, y) != face;
        for (int x = left; x < w - 1; ++x) wrong += img.pixel(x, top) != face;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(img.pixel(w - 1, top + 2), c.Right);
    }
}

}  // namespace

// Odd and even records in their two colours, numbered as the user sees them: a sorted view in its
// order, a filtered view without the records it hides (the rows keep alternating). The rows run on
// in their colours right of the columns; a column of its own colour and the rows past the records
// keep theirs.
TEST_F(GridPaint, OddAndEvenRowsAlternateInTheViewTheUserSees) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(40);
    G->Columns()->Items(3)->SetColor(clLime);
    G->GridLineParams()->SetHorzEmptySpaceStyle(deshExtendGridWideSpaceVz);
    const TColor odd = clYellow, even = clAqua;
    G->SetOddRowColor(odd);
    G->SetEvenRowColor(even);
    Show();
    struct View {
        const char* Name;
        const char16_t* Filter;
        const char16_t* Sort;
        int Rows;
    };
    const View views[] = {
        {"the table's order", nullptr, nullptr, 5},
        {"sorted", nullptr, u"C0 DESC", 5},
        {"filtered, the second record hidden", u"C0 <> 10", nullptr, 4},
        {"filtered and sorted", u"C0 <> 30", u"C0 DESC", 4},
    };
    for (const View& v : views) {
        SCOPED_TRACE(v.Name);
        T->SetFilter(v.Filter ? String::fromUtf16(v.Filter) : String());
        T->SetFiltered(v.Filter != nullptr);
        T->SetSortOrder(v.Sort ? String::fromUtf16(v.Sort) : String());
        T->First();
        Application->ProcessMessages();
        const QImage img = Grab(G);
        Save(img, "odd-even-rows.png");
        const TRect lastCell = G->CellRect(10, 1);
        for (int r = 0; r < v.Rows; ++r) {
            SCOPED_TRACE("data row " + std::to_string(r));
            const int row = 1 + r;
            const QRgb want = Rgb(r % 2 == 0 ? odd : even);
            const TRect cell = Inner(G->CellRect(2, row)), own = Inner(G->CellRect(4, row));
            EXPECT_GT(Count(img, cell, want), cell.Width() * cell.Height() / 2);
            EXPECT_GT(Count(img, own, Rgb(clLime)), own.Width() * own.Height() / 2);
            const TRect beyond{lastCell.Right + 4, G->CellRect(2, row).Top + 2, lastCell.Right + 40,
                               G->CellRect(2, row).Bottom - 2};
            EXPECT_EQ(Count(img, beyond, want), beyond.Width() * beyond.Height());
        }
        // Below the records the grid's own colour.
        const TRect last = G->CellRect(2, v.Rows);
        const TRect below{last.Left + 2, last.Bottom + 2, last.Right - 2, last.Bottom + 30};
        EXPECT_EQ(Count(img, below, Rgb(odd)) + Count(img, below, Rgb(even)), 0);
        EXPECT_GT(Count(img, below, Rgb(clWindow)), below.Width() * below.Height() / 2);
    }
    T->SetFiltered(false);
    T->SetSortOrder(String());
}

// Each colour follows the grid's colour until set; the rows are told apart only while the two differ.
TEST_F(GridPaint, AnUnsetRowColourFollowsTheGridsColour) {
    EXPECT_EQ(G->EvenRowColor(), G->Color());
    EXPECT_FALSE(G->IsEvenRowColorStored());
    G->SetColor(clCream);
    EXPECT_EQ(G->OddRowColor(), clCream);
    G->SetOddRowColor(clYellow);
    EXPECT_TRUE(G->IsOddRowColorStored());
    EXPECT_FALSE(G->IsEvenRowColorStored());
    Show();
    QImage img = Grab(G);
    const TRect first = Inner(G->CellRect(2, 1)), second = Inner(G->CellRect(2, 2));
    EXPECT_GT(Count(img, first, Rgb(clYellow)), first.Width() * first.Height() / 2);
    EXPECT_GT(Count(img, second, Rgb(clCream)), second.Width() * second.Height() / 2);
    // Set to the grid's colour, the colour stays when the grid's changes.
    G->SetEvenRowColor(clCream);
    G->SetColor(clWindow);
    EXPECT_EQ(G->EvenRowColor(), clCream);
    // Two equal colours paint every row in the column's colour.
    G->SetOddRowColor(clCream);
    img = Grab(G);
    EXPECT_GT(Count(img, first, Rgb(clWindow)), first.Width() * first.Height() / 2);
    EXPECT_GT(Count(img, second, Rgb(clWindow)), second.Width() * second.Height() / 2);
}

// A record's panel paints its cells as data cells: odd and even records there too.
TEST_F(GridPaint, RowPanelsTakeTheOddAndEvenColours) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(50);
    G->SetOddRowColor(clYellow);
    G->SetEvenRowColor(clAqua);
    G->RowPanel()->SetActive(true);
    Show();
    ASSERT_TRUE(G->RowPanel()->Active());
    const QImage img = Grab(G);
    Save(img, "rowpanel-odd-even.png");
    for (int r = 0; r < Records; ++r) {
        SCOPED_TRACE("record " + std::to_string(r + 1));
        // Right of the current record's first cell: no selection colours there.
        TRect panel = Inner(G->CellRect(G->IndicatorOffset(), G->TopDataOffset() + r));
        panel.Left += 60;
        panel.Right = panel.Left + 300;
        EXPECT_GT(Count(img, panel, Rgb(r % 2 == 0 ? clYellow : clAqua)), panel.Width() * panel.Height() / 2);
    }
}

// The corner cell shows the indicator title's drop-down triangle at its right only when asked to.
TEST_F(GridPaint, TheCornerShowsTheIndicatorTitlesDropDownSign) {
    Show();
    const TRect corner = G->CellRect(0, 0);
    const TRect signArea{corner.Right - 12, corner.Top + 2, corner.Right - 1, corner.Bottom - 2};
    const QRgb face = Rgb(clBtnFace);
    const int edges = Ink(Grab(G), signArea, face, Rgb(clBtnHighlight));  // the raised frame's shadow
    G->IndicatorTitle()->SetShowDropDownSign(true);
    const QImage img = Grab(G);
    Save(img, "corner-sign.png");
    // Four rows, 7, 5, 3 and 1 pixels wide.
    EXPECT_EQ(Ink(img, signArea, face, Rgb(clBtnHighlight)) - edges, 16);
}

// The focus frame inverts every other pixel along its edges: count, on one side of R, the pixels
// that are the inverse of the pixel just inside them.
namespace {
enum FrameSideVz { fsTop, fsLeft, fsRight };
int FrameDots(const QImage& Img, const TRect& R, FrameSideVz Side) {
    auto inv = [](QRgb c) { return qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c)); };
    int n = 0;
    if (Side == fsTop) {
        for (int x = R.Left + 1; x < R.Right - 1; ++x)
            if (Img.pixel(x, R.Top) == inv(Img.pixel(x, R.Top + 1))) ++n;
        return n;
    }
    const int x = Side == fsLeft ? R.Left : R.Right - 1, in = Side == fsLeft ? x + 1 : x - 1;
    for (int y = R.Top + 1; y < R.Bottom - 1; ++y)
        if (Img.pixel(x, y) == inv(Img.pixel(in, y))) ++n;
    return n;
}
// A cell's own pixels: its rectangle without the grid lines on its right and bottom.
TRect CellArea(TDBGridVz* G, int ACol, int ARow) {
    const TRect r = G->CellRect(ACol, ARow);
    return TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1};
}
}  // namespace

TEST_F(GridPaint, TheFocusedCellIsFramedOnlyWhileTheGridHasTheFocus) {
    TEdit* edit = ShowWithAnEditBelow();
    G->SetSelectedIndex(2);
    T->SetRecNo(3);
    Application->ProcessMessages();
    ASSERT_TRUE(G->Focused());
    const TRect cur = CellArea(G, 3, 3), other = CellArea(G, 4, 3);
    const QImage framed = Grab(G);
    Save(framed, "focus-cell.png");
    EXPECT_GE(FrameDots(framed, cur, fsTop), cur.Width() / 2 - 2);
    EXPECT_GE(FrameDots(framed, cur, fsLeft), cur.Height() / 2 - 2);
    EXPECT_GE(FrameDots(framed, cur, fsRight), cur.Height() / 2 - 2);
    EXPECT_EQ(FrameDots(framed, other, fsTop), 0);

    // No frame: without the focus, with the grid's focus frame switched off, under an update lock.
    struct Case {
        const char* Name;
        std::function<void()> Set, Reset;
    };
    const Case cases[] = {
        {"unfocused", [&] { edit->SetFocus(); }, [&] { G->SetFocus(); }},
        {"frame off", [&] { G->SelectionDrawParams()->SetDrawFocusFrame(false); },
         [&] { G->SelectionDrawParams()->SetDrawFocusFrameStored(false); }},
        {"style's frame off", [&] { G->Style()->SetIsDrawFocusRect(false); },
         [&] { G->Style()->SetIsDrawFocusRect(true); }},
        {"update lock", [&] { G->BeginUpdate(); }, [&] { G->EndUpdate(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Set();
        Application->ProcessMessages();
        const QImage img = Grab(G);
        EXPECT_EQ(FrameDots(img, cur, fsTop), 0);
        EXPECT_EQ(FrameDots(img, cur, fsLeft), 0);
        c.Reset();
        Application->ProcessMessages();
        EXPECT_GE(FrameDots(Grab(G), cur, fsTop), cur.Width() / 2 - 2);  // back again
    }
}

TEST_F(GridPaint, WithRowSelectOneFrameRunsAlongTheCurrentRow) {
    G->SetOptions(G->Options() + dgRowSelect);
    // A handler that paints the cell itself does not lose the frame.
    G->OnAdvDrawDataCell = [](TCustomDBGridVz* Grid, const TGridCoord&, const TGridCoord& Area, TColumnVz*,
                              const TRect& R, TColCellParamsVz*, bool& Processed) {
        if (Area.X != 1) return;
        Grid->Canvas()->Brush()->SetColor(clWhite);
        Grid->Canvas()->FillRect(R);
        Processed = true;
    };
    Show();
    G->SetFocus();
    T->SetRecNo(2);
    Application->ProcessMessages();
    ASSERT_TRUE(G->Focused());
    const QImage img = Grab(G);
    Save(img, "focus-row.png");
    const int firstCol = G->DataColToGridCol(0), lastCol = G->DataColToGridCol(G->Columns()->Count() - 1);
    for (int col = firstCol; col <= lastCol; ++col) {
        TRect r = CellArea(G, col, 2);
        if (r.Width() <= 0) continue;  // scrolled out of view
        r.Right = std::min(r.Right, img.width());
        SCOPED_TRACE(col);
        EXPECT_GE(FrameDots(img, r, fsTop), r.Width() / 2 - 2);
        // The row's ends are closed, the cells between open into each other.
        if (col == firstCol) {
            EXPECT_GE(FrameDots(img, r, fsLeft), r.Height() / 2 - 2);
        } else {
            EXPECT_EQ(FrameDots(img, r, fsLeft), 0);
        }
        if (col != lastCol) {
            EXPECT_EQ(FrameDots(img, r, fsRight), 0);
        }
        // Other rows have none.
        EXPECT_EQ(FrameDots(img, CellArea(G, col, 3), fsTop), 0);
    }
}

// The first row of an empty table is a row of data cells: the columns' colours, the current cell
// highlighted and framed; below it the grid's empty space.
TEST_F(GridPaint, AnEmptyTablesFirstRowIsARowOfDataCells) {
    Customise(G);
    G->Columns()->Items(4)->SetColor(clYellow);
    T->EmptyTable();
    ShowWithAnEditBelow();
    G->SetSelectedIndex(2);
    Application->ProcessMessages();
    ASSERT_TRUE(G->Focused());
    const int row = G->TopDataOffset();
    const QImage img = Grab(G);
    Save(img, "empty-first-row.png");
    const TRect yellow = CellArea(G, G->DataColToGridCol(4), row), cur = CellArea(G, G->DataColToGridCol(2), row);
    EXPECT_GT(Count(img, Inner(yellow), Rgb(clYellow)), Inner(yellow).Width() * Inner(yellow).Height() * 3 / 4);
    const TRect below{yellow.Left, yellow.Bottom + 2, yellow.Right, yellow.Bottom + 10};
    EXPECT_EQ(Count(img, below, Rgb(clYellow)), 0);
    // The current cell is highlighted (the selection's colour, lightened on a row without a record)
    // and framed.
    EXPECT_EQ(Count(img, Inner(cur), Rgb(clWindow)), 0);
    EXPECT_GE(FrameDots(img, cur, fsTop), cur.Width() / 2 - 2);
}

// A record panel's current cell takes the focus frame as any data cell does, only while the grid
// has the focus.
TEST_F(GridPaint, TheRowPanelsCurrentCellIsFramed) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(50);
    G->RowPanel()->SetActive(true);
    TEdit* edit = ShowWithAnEditBelow();
    T->SetRecNo(2);
    G->SetSelectedIndex(3);
    Application->ProcessMessages();
    ASSERT_TRUE(G->RowPanel()->Active());
    ASSERT_TRUE(G->Focused());
    auto cellOf = [&](int Col, int GridRow) {
        const int c = G->IndicatorOffset();
        const TRect panel = G->GridRectToScreenRect(TGridRect{c, GridRow, c, GridRow}, false, false);
        return G->RowPanels()->RowPanelCellRect(G->Columns()->Items(Col), panel, true);
    };
    const TRect cur = cellOf(3, G->Row()), other = cellOf(4, G->Row()), below = cellOf(3, G->Row() + 1);
    const QImage framed = Grab(G);
    Save(framed, "rowpanel-focus.png");
    EXPECT_GE(FrameDots(framed, cur, fsTop), cur.Width() / 2 - 2);
    EXPECT_GE(FrameDots(framed, cur, fsLeft), cur.Height() / 2 - 2);
    EXPECT_EQ(FrameDots(framed, other, fsTop), 0);
    EXPECT_EQ(FrameDots(framed, below, fsTop), 0);
    edit->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(FrameDots(Grab(G), cur, fsTop), 0);
}

// Edit buttons shown always are narrowed to the rows EditButtonsShowOptions names: the current
// cell, the current row, while the grid is active, while a record is edited.
TEST_F(GridPaint, EditButtonsShowInTheRowsTheOptionsName) {
    Customise(G);
    TColumnVz* c = G->Columns()->Items(4);
    c->SetAlwaysShowEditButton(true);
    c->SetButtonStyle(cbsEllipsis);
    c->SetAlignment(taLeftJustify);  // the values keep clear of the button's place
    TEdit* edit = ShowWithAnEditBelow();
    T->SetRecNo(2);
    G->SetSelectedIndex(4);
    Application->ProcessMessages();
    const int cur = G->Row(), other = G->Row() + 1;
    struct Case {
        const char* Name;
        TEditButtonsShowOptionsVz Options;
        std::function<void()> Before;
        bool InCurrent, InOther;
    };
    const Case cases[] = {
        {"always", {}, [] {}, true, true},
        {"current row", {sebShowOnlyForCurRowVz}, [] {}, true, false},
        {"current cell, other column", {sebShowOnlyForCurCellVz}, [&] { G->SetSelectedIndex(3); }, false, false},
        {"current cell", {sebShowOnlyForCurCellVz}, [&] { G->SetSelectedIndex(4); }, true, false},
        {"grid active", {sebShowOnlyWhenGridActiveVz}, [] {}, true, true},
        {"grid inactive", {sebShowOnlyWhenGridActiveVz}, [&] { edit->SetFocus(); }, false, false},
        {"browsing", {sebShowOnlyWhenDataEditingVz}, [&] { G->SetFocus(); }, false, false},
        {"editing", {sebShowOnlyWhenDataEditingVz}, [&] { T->Edit(); }, true, true},
    };
    const TRect plainCur = G->CellRect(G->DataColToGridCol(4), cur);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        G->SetEditButtonsShowOptions(k.Options);
        k.Before();
        Application->ProcessMessages();
        EXPECT_EQ(G->IsDrawEditButton(c, cur), k.InCurrent);
        EXPECT_EQ(G->IsDrawEditButton(c, other), k.InOther);
        // The button takes the right end of the cell: the text area narrows to leave it.
        G->Invalidate();
        TInCellPlaceBoxVz* box = G->CellPlaceBox(G->DataColToGridCol(4), cur, c, TSize(plainCur.Width(), plainCur.Height()));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->ChildCount() > 1, k.InCurrent);
    }
    T->Cancel();
    // Pixels: with the current row option only the current row's cell shows the ellipsis.
    G->SetEditButtonsShowOptions({sebShowOnlyForCurRowVz});
    G->SetFocus();
    Application->ProcessMessages();
    const QImage img = Grab(G);
    Save(img, "edit-button-current-row.png");
    auto buttonInk = [&](int GridRow) {
        const TRect r = CellArea(G, G->DataColToGridCol(4), GridRow);
        return Ink(img, TRect{r.Right - 14, r.Top + 2, r.Right - 1, r.Bottom - 2}, Rgb(clWindow), Rgb(clHighlight));
    };
    EXPECT_GT(buttonInk(cur), 10);
    EXPECT_EQ(buttonInk(other), 0);
    EXPECT_EQ(buttonInk(cur + 2), 0);
}

// The funnel of a filter button: six rows narrowing to a point, graded from a darkened line colour
// at the brim to the line colour at the tip; white shades when hot.
TEST_F(GridPaint, TheFilterSignIsATwoColourFunnel) {
    for (bool hot : {false, true}) {
        SCOPED_TRACE(hot ? "hot" : "plain");
        TBitmap b;
        b.SetSize(20, 20);
        b.Canvas()->Brush()->SetColor(clFuchsia);
        b.Canvas()->FillRect(TRect(0, 0, 20, 20));
        G->DrawFilterSign(TRect(0, 0, 20, 20), hot, b.Canvas());
        const QImage img = b.Image().convertToFormat(QImage::Format_RGB32);
        Save(img, hot ? "filter-sign-hot.png" : "filter-sign.png");
        // Origin ((0 + 20 - 6) / 2 + 1, (0 + 20 - 6) / 2) = (8, 7).
        const int x0 = 8, y0 = 7;
        const int spans[6][2] = {{0, 6}, {1, 5}, {2, 4}, {2, 4}, {2, 4}, {3, 4}};
        for (int row = 0; row < 6; ++row)
            for (int x = -1; x < 7; ++x) {
                const bool in = x >= spans[row][0] && x < spans[row][1];
                EXPECT_EQ((img.pixel(x0 + x, y0 + row) & 0xFFFFFF) != (Rgb(clFuchsia) & 0xFFFFFF), in) << row << "," << x;
            }
        const TColor dark = G->GridLineColors()->GetDarkColor();
        const TColor top = hot ? MixColorsByPercentVz(clWhite, dark, 7) : MixColorsByPercentVz(dark, clBlack, 30);
        EXPECT_EQ(img.pixel(x0, y0) & 0xFFFFFF, Rgb(top) & 0xFFFFFF);
        // The grading reaches the second colour half way down (and runs on past it below).
        EXPECT_EQ(img.pixel(x0 + 2, y0 + 2) & 0xFFFFFF, Rgb(hot ? clWhite : dark) & 0xFFFFFF);
    }
}

// The indicator marks a row by the selection's answer for its record.
TEST_F(GridPaint, TheSelectionAnswersForACellOfABookmarkedRecord) {
    G->SetOptions(G->Options() + dgMultiSelect);
    Show();
    T->SetRecNo(2);
    const TBookmark second = T->Bookmark();
    G->SelectedRows()->SetCurrentRowSelectedValue(true);
    T->SetRecNo(4);
    const TBookmark fourth = T->Bookmark();
    EXPECT_TRUE(G->IsBookmarkCellSelected(0, second));
    EXPECT_TRUE(G->IsBookmarkCellSelected(-1, second));
    EXPECT_FALSE(G->IsBookmarkCellSelected(0, fourth));
}

// Every data cell is painted with the grid's one parameter object, filled for that cell: what a
// handler sets on one cell does not reach the next.
TEST_F(GridPaint, EachDataCellIsPaintedWithTheSharedParametersFilledAnew) {
    Customise(G);
    std::vector<std::pair<TColCellParamsVz*, bool>> seen;
    G->OnAdvDrawDataCell = [&](TCustomDBGridVz* Grid, const TGridCoord&, const TGridCoord& Area, TColumnVz*,
                               const TRect& R, TColCellParamsVz* Params, bool&) {
        EXPECT_EQ(Params->FCellRect, R);
        seen.push_back({Params, Params->FSuppressActiveCellColor});
        if (Area.X == 1) Params->FSuppressActiveCellColor = true;
        (void)Grid;
    };
    Show();
    Grab(G);
    ASSERT_GT(seen.size(), 10u);
    for (const auto& s : seen) {
        EXPECT_EQ(s.first, G->GetColCellParamsVz());
        EXPECT_FALSE(s.second);
    }
}

// The title draw parameters say whether the filter button and the sort index are drawn; an
// OnGetTitleParams handler may switch either off for a column.
TEST_F(GridPaint, ATitleHandlerMaySwitchOffTheFilterButtonAndTheSortIndex) {
    Customise(G);
    G->SetOptionsVz(G->OptionsVz() + dghMultiSortMarking);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(70);
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    G->STFilter()->SetVisible(true);
    ASSERT_EQ(G->STFilter()->FilterButtonDrawTime(), fbdtAlwaysVz);
    G->Columns()->Items(1)->Title()->SetSortMarker(smDownVz);
    G->Columns()->Items(2)->Title()->SetSortMarker(smUpVz);
    bool button = true, index = true;
    std::vector<std::pair<bool, bool>> seen;
    G->OnGetTitleParams = [&](TCustomDBGridVz*, TDBGridDrawTitleCellParamsVz* P) {
        if (!P->Column || P->Column->Index() != 1) return;
        seen.push_back({P->DrawFilterButton, P->DrawSortIndex});
        P->DrawFilterButton = button;
        P->DrawSortIndex = index;
    };
    Show();
    const TRect t = G->CellRect(G->DataColToGridCol(1), 0);
    const QImage both = Grab(G);
    Save(both, "title-button-index.png");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().first);
    EXPECT_TRUE(seen.back().second);
    const QRgb face = Rgb(clBtnFace), light = Rgb(clBtnHighlight);
    button = false;
    const QImage noButton = Grab(G);
    index = false;
    const QImage neither = Grab(G);
    Save(neither, "title-no-button-index.png");
    const int inkBoth = Ink(both, t, face, light), inkNoButton = Ink(noButton, t, face, light),
              inkNeither = Ink(neither, t, face, light);
    EXPECT_GT(inkBoth, inkNoButton + 20) << "the button is gone";
    EXPECT_GT(inkNoButton, inkNeither) << "the index is gone";
    // The other columns keep theirs.
    const TRect t2 = G->CellRect(G->DataColToGridCol(2), 0);
    EXPECT_EQ(Ink(both, t2, face, light), Ink(neither, t2, face, light));
}

// The data cells take their colours from the grid's style, which may answer for a column; a row
// with no record shows the column's colour alone.
namespace {
class TAquaColumnStyle : public TDBGridVzStyle {
public:
    explicit TAquaColumnStyle(TComponent* AOwner) : TDBGridVzStyle(AOwner) {}
    TColor GetColumnColor(TColumnVz* Column) override {
        return Column->Index() == 3 ? clAqua : TDBGridVzStyle::GetColumnColor(Column);
    }
    TColor GetColumnFontColor(TColumnVz* Column, bool Selected) override {
        return Column->Index() == 3 ? clRed : TDBGridVzStyle::GetColumnFontColor(Column, Selected);
    }
};
}  // namespace

TEST_F(GridPaint, DataCellsTakeTheStylesColumnColours) {
    Customise(G);
    auto* st = New<TAquaColumnStyle>(Form);
    G->SetStyle(st);
    Show();
    const TRect cell = CellArea(G, G->DataColToGridCol(3), G->DataRowToGridRow(2));
    const QImage img = Grab(G);
    Save(img, "style-column-colours.png");
    EXPECT_GT(Count(img, Inner(cell), Rgb(clAqua)), Inner(cell).Width() * Inner(cell).Height() / 2);
    int reddish = 0;  // the value in the style's font colour (its edges smoothed into the aqua)
    for (int y = cell.Top; y < cell.Bottom; ++y)
        for (int x = cell.Left; x < cell.Right; ++x)
            if (qRed(img.pixel(x, y)) > 150 && qGreen(img.pixel(x, y)) < 100) ++reddish;
    EXPECT_GT(reddish, 3);
    const TRect other = CellArea(G, G->DataColToGridCol(4), G->DataRowToGridRow(2));
    EXPECT_EQ(Count(img, other, Rgb(clAqua)), 0);
    // A closed table: the row of cells shows the columns' colours, nothing written in them.
    T->Close();
    Application->ProcessMessages();
    const TRect empty = CellArea(G, G->DataColToGridCol(3), G->TopDataOffset());
    const QImage closed = Grab(G);
    Save(closed, "style-column-colours-closed.png");
    EXPECT_EQ(Count(closed, Inner(empty), Rgb(clAqua)), Inner(empty).Width() * Inner(empty).Height());
    G->SetStyle(nullptr);
}

// An OnDrawColumnCell handler may paint a cell's default look over its own: the value written
// opaque in the brush colour over the cell, inside a one-pixel edge with dghFooter3D.
TEST_F(GridPaint, AHandlerDrawsTheDefaultCellWithDefaultDrawColumnCell) {
    Customise(G);
    G->OnDrawColumnCell = [](TObject* Sender, const TRect& R, int DataCol, TColumnVz* Column, TGridDrawState State) {
        if (DataCol != 2) return;
        auto* g = static_cast<TCustomDBGridVz*>(Sender);
        g->Canvas()->Brush()->SetColor(clLime);
        g->Canvas()->FillRect(R);
        g->Canvas()->Brush()->SetColor(clYellow);
        g->DefaultDrawColumnCell(R, DataCol, Column, State);
    };
    Show();
    const TRect cell = G->CellRect(G->DataColToGridCol(2), G->DataRowToGridRow(3));
    const TRect area{cell.Left, cell.Top, cell.Right - 1, cell.Bottom - 1};
    const QImage plain = Grab(G);
    Save(plain, "default-column-cell.png");
    EXPECT_EQ(Count(plain, area, Rgb(clLime)), 0);
    EXPECT_GT(Count(plain, area, Rgb(clYellow)), area.Width() * area.Height() / 2);
    EXPECT_GT(Ink(plain, area, Rgb(clYellow), Rgb(clYellow)), 0) << "the value \"32\"";
    G->SetOptionsVz(G->OptionsVz() + dghFooter3D);
    const QImage framed = Grab(G);
    Save(framed, "default-column-cell-3d.png");
    // The edge keeps the handler's colour; the inside is the default cell.
    EXPECT_EQ(Count(framed, area, Rgb(clLime)), 2 * (area.Width() + area.Height()) - 4);
    EXPECT_EQ(framed.pixel(area.Left + 1, area.Top + 1), Rgb(clYellow));
}

namespace {

// The dark pixels (caption) of a rectangle: their bounding box.
TRect InkBox(const QImage& Img, const TRect& R) {
    TRect box{R.Right, R.Bottom, R.Left, R.Top};
    for (int y = R.Top; y < R.Bottom; ++y)
        for (int x = R.Left; x < R.Right; ++x)
            if (qGray(Img.pixel(x, y)) < 90) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

// A pressed title's caption and filter button move right and down: one pixel on a plain one-line
// title, two on a title of several lines.
TEST_F(GridPaint, APressedTitlesCaptionMovesRightAndDown) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(90);
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    G->STFilter()->SetVisible(true);
    G->Columns()->Items(1)->Title()->SetCaption(u"Смена"_S);
    // Without a back the button is drawn in full, not faint as it stands at rest with one.
    G->STFilter()->SetFilterButtonDrawBackTime(edbtNeverVz);
    bool down = false;
    G->OnGetTitleParams = [&](TCustomDBGridVz*, TDBGridDrawTitleCellParamsVz* P) {
        if (P->Column && P->Column->Index() == 1) P->Down = down;
    };
    Show();
    struct Case {
        int TitleLines, Shift;
    } cases[] = {{0, 1}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.TitleLines);
        G->SetTitleLines(c.TitleLines);
        Application->ProcessMessages();
        const TRect t = Inner(G->CellRect(G->DataColToGridCol(1), 0), 3);
        // The caption at the left, the filter button's glyph at the right.
        const TRect caption{t.Left, t.Top, t.Left + t.Width() / 2, t.Bottom};
        const TRect button{t.Right - 30, t.Top, t.Right, t.Bottom};
        down = false;
        const QImage upImg = Grab(G);
        const TRect up = InkBox(upImg, caption), upButton = InkBox(upImg, button);
        down = true;
        const QImage img = Grab(G);
        Save(img, c.TitleLines ? "title-pressed-two-lines.png" : "title-pressed.png");
        const TRect pressed = InkBox(img, caption), pressedButton = InkBox(img, button);
        ASSERT_LT(up.Left, up.Right) << "the caption is painted";
        ASSERT_LT(upButton.Left, upButton.Right) << "the button is painted";
        EXPECT_EQ(pressed.Left - up.Left, c.Shift);
        EXPECT_EQ(pressed.Top - up.Top, c.Shift);
        EXPECT_EQ(pressed.Width(), up.Width());
        EXPECT_EQ(pressedButton.Left - upButton.Left, c.Shift) << "the button moves with the caption";
        EXPECT_EQ(pressedButton.Top - upButton.Top, c.Shift);
    }
}

// Titles on several levels: a border drawn by the fill takes a pixel more under the top level.
TEST_F(GridPaint, ABorderInTheFillMakesTitlesOnSeveralLevelsAPixelTaller) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->Title()->SetCaption(u"Смена|C"_S + IntToStr(i));
    G->SetUseMultiTitle(true);
    Show();
    const int plain = G->CalcMultiTitleHeight(G->HeadTree()->Root());
    G->TitleParams()->SetBorderInFillStyle(true);
    Application->ProcessMessages();
    EXPECT_EQ(G->CalcMultiTitleHeight(G->HeadTree()->Root()), plain + 1);
}

// The sort index is measured in the font it is painted in, 8 pixels high: a title makes room for
// exactly that.
TEST_F(GridPaint, TheSortIndexIsMeasuredInItsEightPixelFont) {
    Customise(G);
    G->SetOptionsVz(G->OptionsVz() + dghMultiSortMarking);
    for (int i = 0; i < 10; ++i) {
        G->Columns()->Items(i)->SetWidth(80);
        G->Columns()->Items(i)->Title()->SetSortMarker(smDownVz);
    }
    TColumnTitleVz* last = G->Columns()->Items(9)->Title();
    ASSERT_EQ(last->SortIndex(), 10);
    TFont f;
    f.SetName(u"Arial"_S);
    f.SetHeight(-8);
    TCanvas* c = GetScreenCanvasVz();
    c->Font()->Assign(&f);
    EXPECT_EQ(last->GetSortMarkingWidth(), 16 + c->TextWidth(u"10"_S));
}

}  // namespace

namespace {

// The sort index is drawn in its own grey, not in the title's font colour.
TEST_F(GridPaint, TheSortIndexKeepsItsOwnGreyWhateverTheTitleFont) {
    Customise(G);
    G->SetOptionsVz(G->OptionsVz() + dghMultiSortMarking);
    for (int i = 0; i < 10; ++i) {
        G->Columns()->Items(i)->SetWidth(80);
        G->Columns()->Items(i)->Title()->Font()->SetColor(clRed);
    }
    G->Columns()->Items(1)->Title()->SetSortMarker(smDownVz);
    G->Columns()->Items(2)->Title()->SetSortMarker(smUpVz);
    Show();
    const QImage img = Grab(G);
    Save(img, "title-sort-index-colour.png");
    const TRect t = G->CellRect(G->DataColToGridCol(1), 0);
    const int mw = G->Columns()->Items(1)->Title()->GetSortMarkingWidth();
    ASSERT_GT(mw, 16);
    auto reddish = [&](const TRect& R) {
        int n = 0;
        for (int y = R.Top; y < R.Bottom; ++y)
            for (int x = R.Left; x < R.Right; ++x) {
                const QRgb p = img.pixel(x, y);
                if (qRed(p) > qGreen(p) + 60 && qRed(p) > qBlue(p) + 60) ++n;
            }
        return n;
    };
    const TRect strip{t.Right - mw - 1, t.Top + 1, t.Right - 1, t.Bottom - 1};
    EXPECT_EQ(reddish(strip), 0);
    EXPECT_GT(Ink(img, strip, Rgb(clBtnFace), Rgb(clBtnHighlight)), 0) << "the marker and its index are there";
    EXPECT_GT(reddish(TRect{t.Left, t.Top, t.Right - mw - 1, t.Bottom}), 0) << "the caption keeps the title's red";
}

}  // namespace

namespace {

// A title too narrow for its sort marker and its index gives up the marker first and keeps the
// index at its right edge; one too narrow for a lone marker shows none, in its own cell or beyond.
TEST_F(GridPaint, ANarrowTitleGivesUpTheSortMarkerBeforeItsIndex) {
    Customise(G);
    G->SetOptionsVz(G->OptionsVz() + dghMultiSortMarking);
    for (int i = 0; i < 10; ++i) {
        G->Columns()->Items(i)->SetWidth(70);
        G->Columns()->Items(i)->Title()->SetCaption(u" "_S);
    }
    TFont f;
    f.SetName(u"Arial"_S);
    f.SetHeight(-8);
    TCanvas* sc = GetScreenCanvasVz();
    sc->Font()->Assign(&f);
    const int iw = sc->TextWidth(u"1"_S);
    // Room for the index and a little more, not for the marker.
    G->Columns()->Items(1)->SetWidth(iw + 2 + 4 + 6);
    bool index = true;
    G->OnGetTitleParams = [&](TCustomDBGridVz*, TDBGridDrawTitleCellParamsVz* P) {
        if (P->Column && P->Column->Index() == 1) P->DrawSortIndex = index;
    };
    Show();
    const QRgb face = Rgb(clBtnFace), light = Rgb(clBtnHighlight);
    const TRect t = G->CellRect(G->DataColToGridCol(1), 0);
    const TRect inside{t.Left + 1, t.Top + 1, t.Right - 1, t.Bottom - 1};
    const QImage plain = Grab(G);
    G->Columns()->Items(1)->Title()->SetSortMarker(smDownVz);
    G->Columns()->Items(2)->Title()->SetSortMarker(smUpVz);
    ASSERT_EQ(G->Columns()->Items(1)->Title()->SortIndex(), 1);
    ASSERT_EQ(G->Columns()->Items(1)->Title()->GetSortMarkingWidth(), iw + 2);
    const QImage withIndex = Grab(G);
    index = false;
    const QImage noIndex = Grab(G);
    Save(withIndex, "title-narrow-index.png");
    EXPECT_EQ(Ink(noIndex, inside, face, light), Ink(plain, inside, face, light)) << "no marker in the narrow title";
    EXPECT_GT(Ink(withIndex, inside, face, light), Ink(plain, inside, face, light)) << "the index stays";
    const TRect strip{t.Right - iw - 3, t.Top + 1, t.Right - 1, t.Bottom - 1};
    EXPECT_EQ(Ink(withIndex, inside, face, light) - Ink(plain, inside, face, light),
              Ink(withIndex, strip, face, light) - Ink(plain, strip, face, light))
        << "the index stands at the title's right edge";

    // A lone sorted column narrower than its marker: nothing is drawn, here or in the next title.
    G->Columns()->Items(2)->Title()->SetSortMarker(smNoneVz);
    G->Columns()->Items(1)->SetWidth(12);
    ASSERT_EQ(G->Columns()->Items(1)->Title()->GetSortMarkingWidth(), 2);
    G->Columns()->Items(1)->Title()->SetSortMarker(smNoneVz);
    const QImage unsorted = Grab(G);
    G->Columns()->Items(1)->Title()->SetSortMarker(smDownVz);
    const QImage sorted = Grab(G);
    Save(sorted, "title-narrow-lone-marker.png");
    const TRect both{G->CellRect(G->DataColToGridCol(1), 0).Left, t.Top, G->CellRect(G->DataColToGridCol(2), 0).Right,
                     t.Bottom};
    EXPECT_EQ(sorted.copy(both.Left, both.Top, both.Width(), both.Height()),
              unsorted.copy(both.Left, both.Top, both.Width(), both.Height()));
}

}  // namespace

namespace {

// A border in the titles' fill: each title but the last visible one shows a separator in the title
// lines' colour at its right, short of its top and bottom edges; without it the titles keep their
// raised frame there.
TEST_F(GridPaint, ABorderInTheTitlesFillSeparatesTheTitlesButTheLast) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(50);
    G->Columns()->Items(9)->SetVisible(false);
    G->TitleParams()->SetVertLineColor(clRed);
    G->TitleParams()->SetVertLines(false);
    Show();
    const QRgb red = Rgb(clRed);
    const TRect t = G->CellRect(G->DataColToGridCol(1), 0);
    const TRect last = G->CellRect(G->DataColToGridCol(8), 0);
    const int mid = (t.Top + t.Bottom) / 2;
    const QImage plain = Grab(G);
    EXPECT_NE(plain.pixel(t.Right - 1, mid), red);
    G->TitleParams()->SetBorderInFillStyle(true);
    Application->ProcessMessages();
    const QImage border = Grab(G);
    Save(border, "title-border-in-fill.png");
    const TRect u = G->CellRect(G->DataColToGridCol(1), 0);
    ASSERT_EQ(u.Right, t.Right);
    for (int y = u.Top + 2; y < u.Bottom - 2; ++y) EXPECT_EQ(border.pixel(u.Right - 1, y), red) << y;
    EXPECT_NE(border.pixel(u.Right - 1, u.Top), red);
    EXPECT_NE(border.pixel(u.Right - 1, u.Bottom - 1), red);
    const TRect l = G->CellRect(G->DataColToGridCol(8), 0);
    ASSERT_EQ(l.Right, last.Right);
    EXPECT_NE(border.pixel(l.Right - 1, (l.Top + l.Bottom) / 2), red) << "the last visible title has none";
}

}  // namespace

namespace {

// Everything selected: the corner over the indicator shows the titles' highlight like the column
// titles, so the drop-down sign drawn then stands on it.
TEST_F(GridPaint, TheCornerShowsEverythingSelected) {
    G->IndicatorTitle()->SetShowDropDownSign(true);
    Show();
    const TRect corner = G->CellRect(0, 0);
    const TRect title = G->CellRect(G->DataColToGridCol(1), 0);
    const QRgb dark = Rgb(BlendColorsVz(static_cast<TColor>(RGB(64, 64, 64)), clHighlight, 63));
    const QImage plain = Grab(G);
    EXPECT_NE(plain.pixel(corner.Left + 3, corner.Bottom - 4), dark);
    G->Selection()->SelectAll();
    ASSERT_EQ(G->Selection()->SelectionType(), gstAll);
    const QImage all = Grab(G);
    Save(all, "corner-all-selected.png");
    ASSERT_EQ(all.pixel(title.Left + 3, title.Top + 2), dark);
    EXPECT_EQ(all.pixel(corner.Left + 3, corner.Bottom - 4), dark);
    G->Selection()->Clear();
    EXPECT_EQ(Grab(G).pixel(corner.Left + 3, corner.Bottom - 4), plain.pixel(corner.Left + 3, corner.Bottom - 4));
}

}  // namespace

namespace {

// A title of one line (no title height or lines set, one level) writes its caption on that line,
// cut at the cell's edge; a title given lines wraps it.
TEST_F(GridPaint, AOneLineTitleCutsItsCaptionAtTheEdgeAndATitleOfLinesWrapsIt) {
    Customise(G);
    TCanvas* sc = GetScreenCanvasVz();
    sc->Font()->Assign(G->TitleFont());
    const String caption = u"AAAA BBBB"_S;
    const int first = sc->TextWidth(u"AAAA"_S), whole = sc->TextWidth(caption);
    ASSERT_GT(whole - first, 12);
    G->Columns()->Items(1)->Title()->SetCaption(caption);
    G->Columns()->Items(1)->SetWidth(whole - 4);
    Show();
    const QRgb face = Rgb(clBtnFace), light = Rgb(clBtnHighlight);
    auto tail = [&](const QImage& Img) {
        const TRect t = G->CellRect(G->DataColToGridCol(1), 0);
        return Ink(Img, TRect{t.Left + first + 6, t.Top + 1, t.Right - 3, t.Bottom - 2}, face, light);
    };
    const QImage one = Grab(G);
    Save(one, "title-one-line-cut.png");
    EXPECT_GT(tail(one), 0) << "the caption goes on past its first word";
    G->SetTitleLines(2);
    Application->ProcessMessages();
    const QImage two = Grab(G);
    Save(two, "title-two-lines.png");
    const TRect t = G->CellRect(G->DataColToGridCol(1), 0);
    const int half = (t.Top + t.Bottom) / 2;
    EXPECT_GT(Ink(two, TRect{t.Left + 1, half, t.Right - 3, t.Bottom - 2}, face, light), 0) << "the second word below";
}

}  // namespace

// The in-title filter button is faint at rest, lighter on a hot title, opaque under the mouse,
// while its list is open or its column filters; its back shows always, under the mouse or never.
TEST(TitleFilterButtonLook, TransparencyHotAndBackFollowTheMouseAndTheBackTime) {
    struct Case {
        const char* Name;
        TTitleFilterButtonStateVz State;
        TEditButtonDrawBackTimeVz BackTime;
        int Transparency;
        bool Hot, Back;
    };
    auto st = [](bool Designing, bool CellHot, bool OnButton, bool OnLeaf, bool Open, bool Filtered) {
        TTitleFilterButtonStateVz s;
        s.Designing = Designing;
        s.CellHot = CellHot;
        s.MouseOnButton = OnButton;
        s.MouseOnLeaf = OnLeaf;
        s.ListOpen = Open;
        s.Filtered = Filtered;
        return s;
    };
    const Case cases[] = {
        {"at rest", st(false, false, false, false, false, false), edbtAlwaysVz, 80, false, true},
        {"designing", st(true, false, false, false, false, false), edbtAlwaysVz, 30, false, true},
        {"designing with a filter", st(true, false, false, false, false, true), edbtAlwaysVz, 30, false, true},
        {"mouse on the button", st(false, true, true, true, false, false), edbtAlwaysVz, 0, true, true},
        {"a mouse operation runs", st(false, false, true, true, false, false), edbtAlwaysVz, 80, false, true},
        {"list open", st(false, false, false, false, true, false), edbtAlwaysVz, 0, true, true},
        {"filtered", st(false, false, false, false, false, true), edbtAlwaysVz, 0, false, true},
        {"hot on the leaf", st(false, true, false, true, false, false), edbtAlwaysVz, 30, false, true},
        {"hot on a super-title", st(false, true, false, false, false, false), edbtAlwaysVz, 80, false, true},
        {"when hot, at rest", st(false, false, false, false, false, false), edbtWhenHotVz, 0, false, false},
        {"when hot, on the button", st(false, true, true, true, false, false), edbtWhenHotVz, 0, true, true},
        {"when hot, designing", st(true, false, false, false, false, false), edbtWhenHotVz, 0, false, false},
        {"never, on the button", st(false, true, true, true, false, false), edbtNeverVz, 0, true, false},
        {"never, hot on the leaf", st(false, true, false, true, false, false), edbtNeverVz, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTitleFilterButtonLookVz look = TitleFilterButtonLookVz(c.State, c.BackTime);
        EXPECT_EQ(look.Transparency, c.Transparency);
        EXPECT_EQ(look.Hot, c.Hot);
        EXPECT_EQ(look.Back, c.Back);
    }
}

// Painted: at rest the button with its back always is faint, its arrow washed into the title;
// without a back it is drawn in full.
TEST_F(GridPaint, TheTitleFilterButtonAtRestIsFaintUnlessItHasNoBack) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(90);
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    G->STFilter()->SetVisible(true);
    Show();
    const TRect t = Inner(G->CellRect(G->DataColToGridCol(1), 0), 1);
    const TRect button{t.Right - 22, t.Top, t.Right, t.Bottom};
    auto darkest = [&](const QImage& Img) {
        int d = 255;
        for (int y = button.Top; y < button.Bottom; ++y)
            for (int x = button.Left; x < button.Right; ++x) d = std::min(d, qGray(Img.pixel(x, y)));
        return d;
    };
    G->STFilter()->SetFilterButtonDrawBackTime(edbtAlwaysVz);
    const QImage faint = Grab(G);
    Save(faint, "title-filter-button-rest.png");
    G->STFilter()->SetFilterButtonDrawBackTime(edbtNeverVz);
    const QImage full = Grab(G);
    Save(full, "title-filter-button-no-back.png");
    EXPECT_LT(darkest(full), 60) << "the arrow is drawn in full";
    EXPECT_GT(darkest(faint), darkest(full) + 80) << "the button at rest is faint";
}

namespace {

// A column that filters its records shows on its title's filter button the funnel of the grid's
// resource pictures; a column without a filter shows none.
TEST_F(GridPaint, AFilteredColumnsTitleButtonShowsTheResourceFunnel) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(90);
    G->STFilter()->SetLocation(stflInTitleFilterVz);
    G->STFilter()->SetVisible(true);
    Show();
    TCustomImageList* list = GridResourceImagesVz();
    const QImage funnel = list->GetImage(griFilterFunnelVz);
    // Whether the funnel's pixels stand, in their own colours, anywhere in R.
    auto shows = [&](const QImage& Img, const TRect& R) {
        for (int y0 = R.Top; y0 + funnel.height() <= R.Bottom; ++y0)
            for (int x0 = R.Left; x0 + funnel.width() <= R.Right; ++x0) {
                bool all = true;
                for (int y = 0; all && y < funnel.height(); ++y)
                    for (int x = 0; all && x < funnel.width(); ++x)
                        if (qAlpha(funnel.pixel(x, y)) != 0 &&
                            (Img.pixel(x0 + x, y0 + y) & 0xFFFFFF) != (funnel.pixel(x, y) & 0xFFFFFF))
                            all = false;
                if (all) return true;
            }
        return false;
    };
    const TRect filtered = G->CellRect(G->DataColToGridCol(1), 0), plain = G->CellRect(G->DataColToGridCol(2), 0);
    EXPECT_FALSE(shows(Grab(G), filtered));
    G->Columns()->Items(1)->STFilter()->SetExpressionStr(u"=1"_S);
    for (const TEditButtonDrawBackTimeVz back : {edbtAlwaysVz, edbtWhenHotVz, edbtNeverVz}) {
        G->STFilter()->SetFilterButtonDrawBackTime(back);
        const QImage img = Grab(G);
        Save(img, "title-filter-funnel.png");
        EXPECT_TRUE(shows(img, filtered)) << back;
        EXPECT_FALSE(shows(img, plain)) << back;
    }
}

}  // namespace

// A draw style of the program's own paints the backgrounds of the column titles and of the
// super-titles over them: it is asked once for each box, with the box's parameters, and what it
// paints shows under the captions.
namespace {
class TTitleNotingStyle : public TDBGridVzStyle {
public:
    explicit TTitleNotingStyle(TComponent* AOwner) : TDBGridVzStyle(AOwner) {}
    struct TBoxVz {
        TColumnVz* Column;
        String Text;
        bool Down;
    };
    std::vector<TBoxVz> Boxes;
    void DrawTitleCellBackground(TCustomDBGridVz* Grid, TColumnVz* Column, const TRect& ClipRect,
                                 TDBGridDrawTitleCellParamsVz* Params, TGridDrawState CellState, TRect& InsideRect,
                                 bool DrawFill, const TRect& ARect, TCanvas* Canvas) override {
        Boxes.push_back({Column, Params->Text, Params->Down});
        if (Column && Column->Index() == 3) {
            Canvas->Brush()->SetColor(clAqua);
            Canvas->FillRect(ARect);
            InsideRect = ARect;
            return;
        }
        TDBGridVzStyle::DrawTitleCellBackground(Grid, Column, ClipRect, Params, CellState, InsideRect, DrawFill, ARect,
                                                Canvas);
    }
};
}  // namespace

TEST_F(GridPaint, TheDrawStylePaintsTheTitleBackgrounds) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(60);
    auto* st = New<TTitleNotingStyle>(Form);
    G->SetStyle(st);
    Show();
    const QImage before = Grab(G);
    const TRect t3 = G->CellRect(G->DataColToGridCol(3), 0), t4 = G->CellRect(G->DataColToGridCol(4), 0);
    EXPECT_GT(Count(before, Inner(t3), Rgb(clAqua)), Inner(t3).Width() * Inner(t3).Height() / 2);
    EXPECT_EQ(Count(before, t4, Rgb(clAqua)), 0);
    EXPECT_GT(Ink(before, Inner(t3), Rgb(clAqua), Rgb(clAqua)), 0) << "the caption over it";
    std::set<TColumnVz*> seen;
    for (const auto& b : st->Boxes) seen.insert(b.Column);
    EXPECT_TRUE(seen.count(G->Columns()->Items(3)));
    EXPECT_TRUE(seen.count(G->Columns()->Items(4)));
    // On two levels the super-titles come without a column, with their own text.
    for (int i = 0; i < 10; ++i)
        G->Columns()->Items(i)->Title()->SetCaption((i < 4 ? u"Смена 1|C"_S : u"Смена 2|C"_S) + IntToStr(i));
    G->SetUseMultiTitle(true);
    st->Boxes.clear();
    const QImage two = Grab(G);
    Save(two, "titles-style-background.png");
    int supers = 0;
    for (const auto& b : st->Boxes)
        if (!b.Column) {
            ++supers;
            EXPECT_TRUE(b.Text == u"Смена 1"_S || b.Text == u"Смена 2"_S) << S(b.Text);
        }
    EXPECT_GE(supers, 2);
    const TRect leaf3 = G->CellRect(G->DataColToGridCol(3), 0);
    EXPECT_EQ(two.pixel(leaf3.Left + 2, leaf3.Bottom - 3), Rgb(clAqua)) << "the leaf's own box";
    EXPECT_NE(two.pixel(leaf3.Left + 2, leaf3.Top + 2), Rgb(clAqua)) << "the super-title's box above it";
    G->SetStyle(nullptr);
}

// The titles and the corner over the indicator reach the draw style's fixed-cell background like
// every other fixed cell, with a record in the titles' look built from their parameters: a style
// that paints fixed cells its own way paints them too.
namespace {
class TFixedNotingStyle : public TDBGridVzStyle {
public:
    explicit TFixedNotingStyle(TComponent* AOwner) : TDBGridVzStyle(AOwner) {}
    struct TCallVz {
        TRect Rect;
        TDBGridDrawFixedStateVz State;
    };
    std::vector<TCallVz> Calls;
    void DrawFixedCellBackground(TCustomDBGridVz* Grid, TCanvas* Canvas, TDBGridDrawFixedStateVz& State,
                                 TGridDrawState CellState, TRect& InsideRect, bool DrawFill,
                                 const TRect& ARect) override {
        Calls.push_back({ARect, State});
        if (State.TitleLook && State.FillColor == clYellow) {
            Canvas->Brush()->SetColor(clAqua);
            Canvas->FillRect(ARect);
            InsideRect = ARect;
            return;
        }
        TDBGridVzStyle::DrawFixedCellBackground(Grid, Canvas, State, CellState, InsideRect, DrawFill, ARect);
    }
};
}  // namespace

TEST_F(GridPaint, TitlesAndTheCornerArePaintedAsFixedCellsInTheTitlesLook) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(60);
    G->Columns()->Items(3)->Title()->SetColor(clYellow);
    G->TitleParams()->SetVertLineColor(clRed);
    auto* st = New<TFixedNotingStyle>(Form);
    G->SetStyle(st);
    Show();
    const QImage img = Grab(G);
    const TRect t3 = G->CellRect(G->DataColToGridCol(3), 0), t4 = G->CellRect(G->DataColToGridCol(4), 0);
    EXPECT_GT(Count(img, Inner(t3), Rgb(clAqua)), Inner(t3).Width() * Inner(t3).Height() / 2);
    EXPECT_GT(Ink(img, Inner(t3), Rgb(clAqua), Rgb(clAqua)), 0) << "the caption over it";
    EXPECT_EQ(Count(img, t4, Rgb(clAqua)), 0);
    auto call = [&](const TRect& Cell) -> const TFixedNotingStyle::TCallVz* {
        for (const auto& c : st->Calls)
            if (c.State.TitleLook && c.Rect.Left == Cell.Left && c.Rect.Top == Cell.Top) return &c;
        return nullptr;
    };
    const auto* title = call(t4);
    ASSERT_TRUE(title) << "the fourth column's title";
    EXPECT_EQ(title->State.FillColor, G->Columns()->Items(4)->Title()->Color());
    EXPECT_EQ(title->State.FillStyle, G->TitleParams()->GetActualFillStyle());
    EXPECT_EQ(title->State.VertLineColor, clRed);
    EXPECT_FALSE(title->State.Pressed);
    EXPECT_TRUE(call(G->CellRect(0, 0))) << "the corner";
    // The other fixed cells keep their own look.
    for (const auto& c : st->Calls)
        if (c.Rect.Top >= G->CellRect(0, 1).Top) EXPECT_FALSE(c.State.TitleLook);
    G->SetStyle(nullptr);
}

// On a selected title (its dark highlight, its caption in the selection's text colour) the sort
// marker is drawn in the selection's text colour too, for each marker style, so it still shows.
TEST_F(GridPaint, ASortMarkerOnASelectedTitleTakesTheSelectionsTextColour) {
    Customise(G);
    for (int i = 0; i < 10; ++i) G->Columns()->Items(i)->SetWidth(90);
    G->Columns()->Items(1)->Title()->SetCaption(u"A"_S);
    G->Columns()->Items(1)->Title()->SetSortMarker(smDownVz);
    Show();
    const TRect t = G->CellRect(G->DataColToGridCol(1), 0);
    const TRect markerArea{t.Right - 18, t.Top + 2, t.Right - 2, t.Bottom - 2};
    const QRgb text = Rgb(G->Style()->GetSelectionFontColor());
    for (const TSortMarkerStyleVz style : {smstFrameVz, smstSolidVz}) {
        SCOPED_TRACE(static_cast<int>(style));
        G->TitleParams()->SetSortMarkerStyle(style);
        EXPECT_EQ(Count(Grab(G), markerArea, text), 0) << "not selected";
        G->Selection()->SelectAll();
        ASSERT_EQ(G->Selection()->SelectionType(), gstAll);
        const QImage img = Grab(G);
        Save(img, "title-marker-selected.png");
        EXPECT_GE(Count(img, markerArea, text), 4);
        G->Selection()->Clear();
    }
}

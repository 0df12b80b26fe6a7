// How a group row is painted: the current one in the selection colours while the grid has the
// focus (dghHighlightFocus) or always (dgAlwaysShowSelection), framed while focused, its expand
// sign the tree view's button in the tree's glyph style.
#include "groupsgridfixture.h"

#include "grid/base/buttonpaintvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "platform/gui/imaging.h"
#include "platform/gui/stdctrls.h"
#include "platform/gui/themes.h"
#include "support/input.h"

#include <QImage>

#include <vector>

namespace {

class GroupRowPaint : public GroupsGridFixture {
protected:
    void SetUp() override {
        GroupsGridFixture::SetUp();
        Other = New<TEdit>(Form);
        Other->SetBounds(0, 230, 40, 10);
        Other->SetParent(Form);
        T->First();  // the first group row is current (the groups start shut)
        Application->ProcessMessages();
        ASSERT_EQ(G->GroupDataNodeOfRow(G->Row() - G->TopDataOffset())->NodeType(), dntDataGroupVz);
    }
    void TearDown() override {
        StyleServices()->SetEnabled(false);
        GroupsGridFixture::TearDown();
    }
    QImage Grab() {
        G->Invalidate();
        return sdelka::test::GrabClient(G);
    }
    static QRgb Rgb(TColor C) {
        const COLORREF c = ColorToRGB(C);
        return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
    // Opens the first group (by the key) and answers the data row of its footer.
    int OpenFirstGroupsFooter() {
        G->SetFocus();
        sdelka::test::SendKey(G->Handle(), Qt::Key_Right);
        Application->ProcessMessages();
        for (int r = 0; r < G->RowCount() - G->TopDataOffset(); ++r)
            if (G->GroupDataNodeOfRow(r)->NodeType() == dntDataGroupFooterVz) return r;
        return -1;
    }
    // The focus, the focus highlight and the selection always shown, and the colour the current
    // row (or cell) takes under them: the selection's, the inactive selection's, or Own.
    struct HighlightCase {
        bool Focus, HighlightFocus, Always;
        TColor Want;
        const char* What;
    };
    std::vector<HighlightCase> HighlightCases(TColor Own) {
        TDBGridVzStyle* st = G->Style();
        return {{true, true, false, st->GetSelectionColor(), "focused with the focus highlight"},
                {true, false, false, Own, "focused without it"},
                {true, false, true, st->GetSelectionColor(), "focused, always shown"},
                {false, true, false, Own, "elsewhere"},
                {false, true, true, st->GetSelectionInactiveColor(), "elsewhere, always shown"}};
    }
    // Puts the grid in the case's state; false when the focus did not go where it should.
    bool Apply(const HighlightCase& C) {
        G->SetOptionsVz(C.HighlightFocus ? G->OptionsVz() + dghHighlightFocus : G->OptionsVz() - dghHighlightFocus);
        G->SetOptions(C.Always ? G->Options() + dgAlwaysShowSelection : G->Options() - dgAlwaysShowSelection);
        if (C.Focus) G->SetFocus();
        else Other->SetFocus();
        Application->ProcessMessages();
        return G->Focused() == C.Focus;
    }
    // A point of the caption area clear of the text: near the right end of the current row.
    QRgb CaptionBack(const QImage& Img) {
        const TRect r = G->CellRect(G->DataColToGridCol(2), G->Row());
        return Img.pixel(r.Right - 6, (r.Top + r.Bottom) / 2);
    }
    TEdit* Other = nullptr;
};

TEST_F(GroupRowPaint, TheCurrentGroupRowShowsTheSelectionUnderTheFocusHighlight) {
    for (const HighlightCase& c : HighlightCases(G->DataGrouping()->GroupLevels()->Items(0)->Color())) {
        ASSERT_TRUE(Apply(c)) << c.What;
        EXPECT_EQ(CaptionBack(Grab()), Rgb(c.Want)) << c.What;
    }
}

// The current cell of a group footer row shows as a data row's would: in the selection colour
// while the grid has the focus (the focus highlight) or always shows it, and Home moves it.
TEST_F(GroupRowPaint, TheCurrentGroupFooterCellTakesTheDataCellsHighlight) {
    using sdelka::test::SendKey;
    const int footerRow = OpenFirstGroupsFooter();
    ASSERT_GE(footerRow, 0);
    G->MoveBy(footerRow - (G->Row() - G->TopDataOffset()));
    G->SetSelectedIndex(2);
    ASSERT_EQ(G->Row(), footerRow + G->TopDataOffset());
    TDBGridVzStyle* st = G->Style();
    TGridDataGroupFooterColumnItemVz* item = G->DataGrouping()->Footers()->Items(0)->ColumnItems()->Items(2);
    // Just inside the cell's left edge: the text keeps clear of it.
    auto back = [&](const QImage& Img, int DataCol) {
        const TRect r = G->CellRect(G->DataColToGridCol(DataCol), G->Row());
        return Img.pixel(DataCol == 2 ? r.Left + 1 : r.Right - 6, (r.Top + r.Bottom) / 2);
    };
    for (const HighlightCase& c : HighlightCases(item->Color())) {
        ASSERT_TRUE(Apply(c)) << c.What;
        const QImage img = Grab();
        EXPECT_EQ(back(img, 2), Rgb(c.Want)) << c.What;
        EXPECT_EQ(back(img, 1), Rgb(G->DataGrouping()->Footers()->Items(0)->ColumnItems()->Items(1)->Color()))
            << c.What << ": a cell that is not current";
    }
    // Home walks to the footer's first cell, and the highlight with it.
    G->SetOptionsVz(G->OptionsVz() + dghHighlightFocus);
    G->SetFocus();
    SendKey(G->Handle(), Qt::Key_Home);
    Application->ProcessMessages();
    ASSERT_EQ(G->SelectedIndex(), 1);
    const QImage img = Grab();
    EXPECT_EQ(back(img, 1), Rgb(st->GetSelectionColor()));
    EXPECT_EQ(back(img, 2), Rgb(item->Color()));
}

// A group row showing its footer's values takes the row highlight in them as a group footer row
// does: with dghRowHighlight (and the selection in its solid colours) the current row's value
// cells show in the selection colour beside the current cell, as its caption does.
TEST_F(GroupRowPaint, TheValuesInTheCurrentGroupRowTakeTheRowHighlight) {
    G->DataGrouping()->GroupLevels()->Items(0)->SetFooterInGroupRow(true);
    const bool luminate = G->Style()->LuminateSelection();
    G->Style()->SetLuminateSelection(false);
    struct Restore {
        TDBGridVzStyle* S;
        bool L;
        ~Restore() { S->SetLuminateSelection(L); }
    } restore{G->Style(), luminate};
    G->SetSelectedIndex(1);
    G->SetOptionsVz(G->OptionsVz() + dghHighlightFocus + dghRowHighlight);
    G->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(G->Focused());
    ASSERT_EQ(G->GroupDataNodeOfRow(G->Row() - G->TopDataOffset())->NodeType(), dntDataGroupVz);
    const QImage img = Grab();
    const TRect values = G->CellRect(G->DataColToGridCol(2), G->Row());
    EXPECT_EQ(img.pixel(values.Left + 1, (values.Top + values.Bottom) / 2), Rgb(G->Style()->GetSelectionColor()));
    // The next group row is not current: its values keep the footer's colour.
    const TRect next = G->CellRect(G->DataColToGridCol(2), G->Row() + 1);
    EXPECT_EQ(img.pixel(next.Left + 1, (next.Top + next.Bottom) / 2),
              Rgb(G->DataGrouping()->Footers()->Items(0)->ColumnItems()->Items(2)->Color()));
}

// With rows run on to the grid's edge and row select, the current row's selection runs on beyond
// its last column whatever the row shows: a group row or a group footer row as a record's row.
TEST_F(GroupRowPaint, TheCurrentGroupRowsSelectionRunsOnToTheGridsEdge) {
    const int footerRow = OpenFirstGroupsFooter();
    ASSERT_GE(footerRow, 0);
    G->SetOptions(G->Options() + TDBGridOptions{dgRowSelect});
    G->GridLineParams()->SetHorzEmptySpaceStyle(deshExtendGridWideSpaceVz);
    G->SetFocus();
    Application->ProcessMessages();
    const int x = G->ClientWidth() - 30;
    ASSERT_GT(x, G->CellRect(G->ColCount() - 1, G->Row()).Right + 10);
    auto piece = [&](int ARow) {
        const TRect r = G->CellRect(1, ARow);
        return Grab().pixel(x, (r.Top + r.Bottom) / 2);
    };
    const QRgb selection = Rgb(G->Style()->GetSelectionColor());
    // A group row, a record's row (the opened group's first) and the group's footer row.
    for (const int dataRow : {0, 2, footerRow}) {
        SCOPED_TRACE(dataRow);
        G->MoveBy(dataRow - (G->Row() - G->TopDataOffset()));
        Application->ProcessMessages();
        ASSERT_EQ(G->Row() - G->TopDataOffset(), dataRow);
        EXPECT_EQ(piece(G->Row()), selection);
        EXPECT_NE(piece(G->TopDataOffset() + (dataRow == 0 ? 2 : 0)), selection) << "another row";
    }
}

// A group footer cell writes its text as its column's data cells do: with the column's end
// ellipsis, past the cells' inset.
TEST_F(GroupRowPaint, AGroupFooterCellWritesItsTextAsItsColumnDoes) {
    const int footerRow = OpenFirstGroupsFooter();
    ASSERT_GE(footerRow, 0);
    Other->SetFocus();
    TGridDataGroupFooterColumnItemVz* item = G->DataGrouping()->Footers()->Items(0)->ColumnItems()->Items(2);
    item->SetValueType(gfvStaticTextVz);
    item->SetText(u"Итого по группе изделий"_S);
    item->SetAlignment(taLeftJustify);
    TColumnVz* col = G->Columns()->Items(2);
    col->SetWidth(60);
    Application->ProcessMessages();
    const TRect cell = G->CellRect(G->DataColToGridCol(2), footerRow + G->TopDataOffset());
    auto shot = [&] { return Grab().copy(cell.Left, cell.Top, cell.Width() - 1, cell.Height() - 1); };
    col->SetEndEllipsis(false);
    const QImage cut = shot();
    col->SetEndEllipsis(true);
    const QImage ellipsis = shot();
    EXPECT_NE(cut, ellipsis) << "the text ends in an ellipsis";
    // The first letter stands past the column's inset of 3 pixels.
    const QRgb fill = Rgb(item->Color());
    int firstInk = -1;
    for (int x = 0; x < cut.width() && firstInk < 0; ++x)
        for (int y = 0; y < cut.height(); ++y)
            if (cut.pixel(x, y) != fill) {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, col->GetDataCellHorzOffset());
    EXPECT_LE(firstInk, col->GetDataCellHorzOffset() + 2);
}

TEST_F(GroupRowPaint, AFocusedCurrentGroupRowIsFramedAcrossItsColumns) {
    G->SetOptionsVz(G->OptionsVz() - dghHighlightFocus);  // the row keeps its own colour
    Other->SetFocus();
    Application->ProcessMessages();
    const QImage unfocused = Grab();
    G->SetFocus();
    Application->ProcessMessages();
    const QImage focused = Grab();
    const TRect a = G->CellRect(G->DataColToGridCol(1), G->Row()), b = G->CellRect(G->DataColToGridCol(2), G->Row());
    // The frame's top edge runs through both cells; the row below is untouched.
    int changedTop = 0;
    for (int x = a.Left + 30; x < b.Right - 2; ++x) changedTop += focused.pixel(x, a.Top) != unfocused.pixel(x, a.Top);
    EXPECT_GT(changedTop, (b.Right - a.Left - 32) / 3) << "dotted";
    const int below = a.Bottom + 3;
    for (int x = a.Left; x < b.Right; ++x) ASSERT_EQ(focused.pixel(x, below), unfocused.pixel(x, below)) << x;
    G->Style()->SetIsDrawFocusRect(false);
    EXPECT_EQ(Grab(), unfocused);
    G->Style()->SetIsDrawFocusRect(true);
}

TEST_F(GroupRowPaint, TheExpandSignIsTheTreeViewsButtonInTheTreesGlyphStyle) {
    G->SetOptionsVz(G->OptionsVz() - dghHighlightFocus);
    Other->SetFocus();  // no focus frame
    Application->ProcessMessages();
    const TRect cell = G->CellRect(G->DataColToGridCol(1), G->Row());
    const TColor own = G->DataGrouping()->GroupLevels()->Items(0)->Color();
    auto sign = [&](TTreeViewGlyphStyleVz S, bool Expanded) {
        TBitmap b;
        // The row above its bottom line.
        b.SetSize(18, cell.Height() - 1);
        b.Canvas()->Brush()->SetColor(own);
        b.Canvas()->FillRect(TRect(0, 0, 18, cell.Height() - 1));
        DrawTreeElementVz(b.Canvas(), TRect(0, 0, 18, cell.Height() - 1), Expanded ? 4 : 9, S, true, false);
        return b.Image().convertToFormat(QImage::Format_RGB32);
    };
    auto shown = [&] {
        return Grab().copy(cell.Left, cell.Top, 18, cell.Height() - 1).convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(shown(), sign(tvgsClassicVz, false)) << "shut: a plus";
    StyleServices()->SetEnabled(true);
    EXPECT_EQ(shown(), sign(tvgsThemedVz, false)) << "the theme's button";
    EXPECT_NE(sign(tvgsThemedVz, false), sign(tvgsClassicVz, false));
    G->TreeViewParams()->SetGlyphStyle(tvgsClassicVz);
    EXPECT_EQ(shown(), sign(tvgsClassicVz, false)) << "the tree's own style wins";
}

}  // namespace

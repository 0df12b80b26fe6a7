// The data grid's grid-line settings and the rules that decide each side of each cell: drawn or
// not, and its colour, per area (titles, indicator, data, footers) and at the edges of the areas.
#include "dbgridfixture.h"

#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "support/input.h"

#include <functional>
#include <set>
#include <tuple>

namespace {

class GridLines : public DBGridFixture {
protected:
    struct Side {
        bool Drawn;
        TColor Color;
    };
    Side At(int ACol, int ARow, TGridCellBorderTypeVz Type) {
        bool ext = false;
        TColor c = clDefault;
        const bool d = G->GetCellBorder(ACol, ARow, Type, ext, c);
        return Side{d, c};
    }
};

// Titles of several levels draw their own vertical lines, so their cells leave them out; in row
// panel mode the titles have one level and their cells draw the lines again.
TEST_F(GridLines, RowPanelTitlesKeepTheirLinesWhileTitlesOfSeveralLevelsAreOn) {
    Customise(G);
    Show();
    const int gc = G->DataColToGridCol(2);
    ASSERT_TRUE(At(gc, 0, cbtRightVz).Drawn);
    G->SetUseMultiTitle(true);
    EXPECT_TRUE(G->IsUseMultiTitle());
    EXPECT_FALSE(At(gc, 0, cbtRightVz).Drawn);
    G->RowPanel()->SetActive(true);
    EXPECT_FALSE(G->IsUseMultiTitle());
    EXPECT_TRUE(At(G->DataColToGridCol(0), 0, cbtRightVz).Drawn);
}

TEST_F(GridLines, SettingsFollowTheGridUntilSetAndKeepTheOptionsInStep) {
    TDBGridLineParamsVz* lp = G->GridLineParams();
    ASSERT_NE(lp, nullptr);
    EXPECT_TRUE(lp->DataHorzLines());
    G->SetOptions(G->Options() - TDBGridOptions{dgRowLines});
    EXPECT_FALSE(lp->DataHorzLines()) << "follows dgRowLines while not set";
    lp->SetDataHorzLines(true);
    G->SetOptions(G->Options() + TDBGridOptions{dgRowLines});
    G->SetOptions(G->Options() - TDBGridOptions{dgRowLines});
    EXPECT_TRUE(lp->DataHorzLines()) << "set: no longer follows";
    lp->SetDataHorzLinesStored(false);
    EXPECT_FALSE(lp->DataHorzLines());

    // The empty space below the rows and the extended vertical lines go together, both ways.
    EXPECT_EQ(lp->VertEmptySpaceStyle(), dessGradiendVz);
    lp->SetVertEmptySpaceStyle(dessNonVz);
    EXPECT_FALSE(G->OptionsVz().Contains(dghExtendVertLines));
    EXPECT_FALSE(G->TCustomGridVz::Options().Contains(goExtendVertLinesVz));
    G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghExtendVertLines});
    EXPECT_EQ(lp->VertEmptySpaceStyle(), dessGradiendVz);
    G->SetOptionsVz(G->OptionsVz() - TDBGridVzOptions{dghExtendVertLines});
    EXPECT_EQ(lp->VertEmptySpaceStyle(), dessNonVz);
    lp->SetVertEmptySpaceStyle(dessSolidVz);
    EXPECT_TRUE(G->TCustomGridVz::Options().Contains(goExtendVertLinesVz));

    // Boundaries are drawn even without column and row lines.
    G->SetOptions(G->Options() - TDBGridOptions{dgColLines, dgRowLines});
    EXPECT_FALSE(G->TCustomGridVz::Options().Contains(goContraVertBoundaryLineVz));
    lp->SetGridBoundaries(true);
    EXPECT_TRUE(G->TCustomGridVz::Options().Contains(goContraVertBoundaryLineVz));
    EXPECT_TRUE(G->TCustomGridVz::Options().Contains(goContraHorzBoundaryLineVz));

    EXPECT_EQ(lp->GetActualColorScheme(), glcsClassicVz);
    G->SetFlat(true);
    EXPECT_EQ(lp->GetActualColorScheme(), glcsFlatVz);
    lp->SetColorScheme(glcsThemedVz);
    EXPECT_EQ(lp->GetActualColorScheme(), glcsThemedVz);
}

TEST_F(GridLines, EachAreaFollowsItsOwnLineSettings) {
    G->SetFooterRowCount(1);
    Show();
    TDBGridLineParamsVz* lp = G->GridLineParams();
    const int data = G->TopDataOffset(), footer = G->RowCount();
    const TColor bright = lp->GetBrightColor(), dark = lp->GetDarkColor();
    struct Case {
        const char* What;
        std::function<void()> Setup;
        int Col, Row;
        TGridCellBorderTypeVz Type;
        bool Drawn;
        TColor Color;  // clDefault: not checked
    };
    const Case cases[] = {
        {"data right", [] {}, 2, data, cbtRightVz, true, bright},
        {"data bottom", [] {}, 2, data, cbtBottomVz, true, bright},
        {"title right", [] {}, 2, 0, cbtRightVz, true, dark},
        {"indicator right", [] {}, 0, data, cbtRightVz, true, dark},
        {"data vertical lines off", [&] { lp->SetDataVertLines(false); }, 2, data, cbtRightVz, false, clDefault},
        {"titles keep theirs", [&] { lp->SetDataVertLines(false); }, 2, 0, cbtRightVz, true, dark},
        {"data horizontal colour", [&] { lp->SetDataHorzColor(clRed); }, 2, data, cbtBottomVz, true, clRed},
        {"title lines off", [&] { G->TitleParams()->SetVertLines(false); }, 2, 0, cbtRightVz, false, clDefault},
        {"title line colour", [&] { G->TitleParams()->SetHorzLineColor(clBlue); }, 2, 0, cbtBottomVz, true, clBlue},
        {"border in the fill", [&] { G->TitleParams()->SetBorderInFillStyle(true); }, 2, 0, cbtBottomVz, false,
         clDefault},
        {"indicator lines off", [&] { G->IndicatorParams()->SetHorzLines(false); }, 0, data, cbtBottomVz, false,
         clDefault},
        {"footer vertical off", [&] { G->FooterParams()->SetVertLines(false); }, 2, footer, cbtRightVz, false,
         clDefault},
        {"footer top", [&] { G->FooterParams()->SetHorzLineColor(clMaroon); }, 2, footer, cbtTopVz, true,
         ChooseDarkerColorVz(dark, clMaroon)},
        {"hidden column", [&] { G->Columns()->Items(1)->SetVisible(false); }, 2, data, cbtRightVz, false, clDefault},
        {"multi-level titles", [&] { G->SetUseMultiTitle(true); }, 2, 0, cbtRightVz, false, clDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        c.Setup();
        const Side s = At(c.Col, c.Row, c.Type);
        EXPECT_EQ(s.Drawn, c.Drawn);
        if (c.Color != clDefault) {
            EXPECT_EQ(ColorToRGB(s.Color), ColorToRGB(c.Color));
        }
        // Back to the grid's own settings for the next case.
        lp->SetDataVertLinesStored(false);
        lp->SetDataHorzColor(clDefault);
        G->TitleParams()->SetVertLinesStored(false);
        G->TitleParams()->SetHorzLineColor(clDefault);
        G->TitleParams()->SetBorderInFillStyle(false);
        G->IndicatorParams()->SetHorzLinesStored(false);
        G->FooterParams()->SetVertLinesStored(false);
        G->FooterParams()->SetHorzLineColor(clDefault);
        G->Columns()->Items(1)->SetVisible(true);
        G->SetUseMultiTitle(false);
    }
}

TEST_F(GridLines, TheLastColumnDrawsTheDataBoundary) {
    G->Columns()->Items(9)->SetVisible(false);
    Show();
    TDBGridLineParamsVz* lp = G->GridLineParams();
    G->SetOptions(G->Options() - TDBGridOptions{dgColLines});
    const int last = G->ColCount() - 2, data = G->TopDataOffset();
    ASSERT_EQ(G->ColWidths(last + 1), 0) << "a hidden column has no width";
    ASSERT_GT(G->ColWidths(last), 0);
    EXPECT_FALSE(At(last, data, cbtRightVz).Drawn);
    EXPECT_FALSE(At(last - 1, data, cbtRightVz).Drawn);
    lp->SetGridBoundaries(true);
    const Side s = At(last, data, cbtRightVz);
    EXPECT_TRUE(s.Drawn);
    EXPECT_EQ(ColorToRGB(s.Color), ColorToRGB(lp->GetDarkColor()));
    EXPECT_FALSE(At(last - 1, data, cbtRightVz).Drawn) << "only the edge";
    lp->SetDataBoundaryColor(clGreen);
    EXPECT_EQ(ColorToRGB(At(last, data, cbtRightVz).Color), ColorToRGB(clGreen));
    lp->SetDataBoundaryColor(clNone);
    EXPECT_FALSE(At(last, data, cbtRightVz).Drawn);

    // The painted grid shows the boundary in its colour at the right edge of the last column.
    lp->SetDataBoundaryColor(clGreen);
    const QImage img = Grab(G);
    const TRect r = G->CellRect(last, data + 1);
    ASSERT_LE(r.Right, img.width());
    EXPECT_EQ(img.pixel(r.Right - 1, r.Top + 2), Rgb(clGreen));
    Save(img, "boundary.png");
}

}  // namespace

namespace {

class GridEmptyArea : public DBGridFixture {
protected:
    void SetUp() override {
        DBGridFixture::SetUp();
        for (int i = 4; i < 10; ++i) G->Columns()->Items(i)->SetVisible(false);
    }
    static bool Near(QRgb A, QRgb B) {
        return std::abs(qRed(A) - qRed(B)) <= 4 && std::abs(qGreen(A) - qGreen(B)) <= 4 &&
               std::abs(qBlue(A) - qBlue(B)) <= 4;
    }
    // Below the last row, in the middle of grid column ACol, at a fraction of the band's height.
    QRgb Below(const QImage& Img, int ACol, double Fraction) {
        const TRect last = G->CellRect(ACol, G->RowCount() - 1);
        const int bottom = G->VertAxis()->GridClientStart() + G->VertAxis()->GridClientLen();
        const int y = last.Bottom + 1 + static_cast<int>((bottom - last.Bottom - 2) * Fraction);
        return Img.pixel((last.Left + last.Right) / 2, y);
    }
};

TEST_F(GridEmptyArea, ColumnsRunOnBelowTheRowsPlainOrFading) {
    G->Columns()->Items(1)->SetColor(clYellow);
    Show();
    const QRgb internal = Rgb(G->InternalColor());
    QImage img = Grab(G);
    Save(img, "empty-gradient.png");
    // The fading style: the yellow column starts yellow and ends in the grid's background.
    EXPECT_TRUE(Near(Below(img, 2, 0.0), Rgb(clYellow)));
    EXPECT_FALSE(Near(Below(img, 2, 0.5), Rgb(clYellow)));
    EXPECT_FALSE(Near(Below(img, 2, 0.5), internal));
    EXPECT_TRUE(Near(Below(img, 2, 0.999), internal));
    EXPECT_EQ(Below(img, 3, 0.5), internal) << "a column of the grid's colour leaves the area plain";
    G->GridLineParams()->SetVertEmptySpaceStyle(dessSolidVz);
    img = Grab(G);
    EXPECT_EQ(Below(img, 2, 0.5), Rgb(clYellow));
    EXPECT_EQ(Below(img, 2, 0.999), Rgb(clYellow));
    G->GridLineParams()->SetVertEmptySpaceStyle(dessNonVz);
    EXPECT_EQ(Below(Grab(G), 2, 0.5), internal);
}

TEST_F(GridEmptyArea, RowsRunOnToTheGridsEdgeWithTheSelection) {
    G->SetOptions(G->Options() + TDBGridOptions{dgRowSelect});
    G->SetColor(clCream);
    Show();
    G->SetFocus();
    T->SetRecNo(2);
    Application->ProcessMessages();
    const int x = G->ClientWidth() - 30;
    auto at = [&](const QImage& Img, int ARow) { return Img.pixel(x, (G->CellRect(1, ARow).Top + G->CellRect(1, ARow).Bottom) / 2); };
    QImage img = Grab(G);
    EXPECT_EQ(at(img, 2), Rgb(G->InternalColor())) << "without the wide style the rows stop at the last column";
    G->GridLineParams()->SetHorzEmptySpaceStyle(deshExtendGridWideSpaceVz);
    img = Grab(G);
    Save(img, "empty-wide.png");
    EXPECT_EQ(at(img, 2), Rgb(clHighlight)) << "the current row's selection runs on";
    const TRect c3 = G->CellRect(3, 2);
    EXPECT_EQ(img.pixel(c3.Left + 3, c3.Top + 3), Rgb(clHighlight)) << "every cell of the selected row";
    EXPECT_EQ(at(img, 3), Rgb(clCream)) << "another row shows the grid's colour";
    EXPECT_EQ(img.pixel(x, G->CellRect(1, 0).Top + 3), Rgb(G->TitleParams()->Color())) << "the titles run on";
}

// Right of the columns the title row and the footer row are painted as their cells are, each in
// its own fill with its frame: a slice through the piece matches a slice through the bare end of a
// title or of a footer.
TEST_F(GridEmptyArea, TheTitleAndFooterRowsRunOnInTheirOwnFill) {
    G->SetOptionsVz(G->OptionsVz() + dghFixed3D + dghFooter3D);
    G->SetFlat(false);
    G->SetFooterRowCount(1);
    G->FooterParams()->SetColor(clCream);
    G->GridLineParams()->SetHorzEmptySpaceStyle(deshExtendGridWideSpaceVz);
    Show();
    const QImage img = Grab(G);
    Save(img, "empty-title-footer-fill.png");
    const struct {
        const char* Name;
        int Row;
    } rows[] = {{"title", 0}, {"footer", G->RowCount()}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        const TRect cell = G->CellRect(4, r.Row);
        ASSERT_FALSE(cell.IsEmpty());
        const int inCell = cell.Right - 5, inPiece = G->ClientWidth() - 30;
        ASSERT_GT(inPiece, G->CellRect(G->ColCount() - 1, r.Row).Right + 10);
        int differ = 0;
        for (int y = cell.Top + 1; y < cell.Bottom - 1; ++y)
            if (img.pixel(inCell, y) != img.pixel(inPiece, y)) ++differ;
        EXPECT_EQ(differ, 0);
        // The frame is there: the slice is not one plain colour.
        std::set<QRgb> colours;
        for (int y = cell.Top; y < cell.Bottom - 1; ++y) colours.insert(img.pixel(inPiece, y));
        EXPECT_GT(colours.size(), 1u);
    }
}

}  // namespace

namespace {

// A group row runs across the columns without their lines; record rows keep them.
TEST_F(GridLines, AGroupRowIsClosedOnlyByTheLastColumn) {
    G->Columns()->BeginUpdate();
    G->Columns()->Clear();
    for (const char* f : {"C0", "C1", "C2"}) G->Columns()->Add()->SetFieldName(QString::fromLatin1(f));
    G->Columns()->EndUpdate();
    G->Columns()->SetState(csCustomized);
    G->Columns()->Items(0)->SetVisible(false);
    G->DataGrouping()->GroupLevels()->Add()->SetColumn(G->Columns()->Items(0));
    G->DataGrouping()->SetActive(true);
    Show();
    ASSERT_TRUE(G->GroupingWorks());
    const int top = G->TopDataOffset();
    ASSERT_EQ(G->GroupDataNodeOfRow(0)->NodeType(), dntDataGroupVz);
    EXPECT_FALSE(At(2, top, cbtRightVz).Drawn) << "inside the group row";
    EXPECT_TRUE(At(3, top, cbtRightVz).Drawn) << "the last column";
    G->DataGrouping()->GroupDataTree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_EQ(G->GroupDataNodeOfRow(1)->NodeType(), dntDataSetRecordVz);
    EXPECT_TRUE(At(2, top + 1, cbtRightVz).Drawn) << "a record row";
}

}  // namespace

#include "groupsgridfixture.h"

namespace {

// Under a group row (two groups, the first open: group, three records, footer, group) a group
// footer row draws the footer's lines, and where they are off the grid's or the data's; a record
// closes its bottom before a group row, a group footer row and at the end of the rows.
class GroupingLines : public GroupsGridFixture {
protected:
    struct Side {
        bool Drawn;
        TColor Color;
    };
    Side At(int DataCol, int DataRow, TGridCellBorderTypeVz Type) {
        bool ext = false;
        TColor c = clDefault;
        const bool d = G->GetCellBorder(G->DataColToGridCol(DataCol), G->TopDataOffset() + DataRow, Type, ext, c);
        return Side{d, c};
    }
};

TEST_F(GroupingLines, GroupFooterRowsAndTheRecordsBeforeThem) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
    TDBGridLineParamsVz* lp = G->GridLineParams();
    TDBGridFooterParamsVz* fp = G->FooterParams();
    lp->SetDataHorzColor(clSilver);
    fp->SetHorzLineColor(clRed);
    fp->SetVertLineColor(clBlue);

    // The footer's own lines, in its colours.
    EXPECT_TRUE(At(1, 4, cbtRightVz).Drawn);
    EXPECT_EQ(At(1, 4, cbtRightVz).Color, clBlue);
    EXPECT_EQ(At(2, 4, cbtBottomVz).Color, clRed);
    auto grab = [&] {
        G->Invalidate();
        return sdelka::test::GrabClient(G);
    };
    auto cell = [&](int DataCol, int DataRow) {
        return G->CellRect(G->DataColToGridCol(DataCol), G->TopDataOffset() + DataRow);
    };
    const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
    QImage img = grab();
    EXPECT_EQ(img.pixel(cell(1, 4).Right - 1, cell(1, 4).Top + 3), blue);
    EXPECT_EQ(img.pixel(cell(2, 4).Left + 5, cell(2, 4).Bottom - 1), red);
    // Without the footer's lines and the data's the grid's row and column lines still close it.
    fp->SetVertLines(false);
    fp->SetHorzLines(false);
    lp->SetDataVertLines(false);
    lp->SetDataHorzLines(false);
    EXPECT_FALSE(At(1, 2, cbtRightVz).Drawn) << "a record row follows the data's lines";
    EXPECT_FALSE(At(2, 1, cbtBottomVz).Drawn) << "a record followed by a record";
    EXPECT_TRUE(At(1, 4, cbtRightVz).Drawn) << "dgColLines";
    EXPECT_TRUE(At(2, 4, cbtBottomVz).Drawn) << "dgRowLines";
    EXPECT_TRUE(At(2, 3, cbtBottomVz).Drawn) << "the record before the footer row";
    EXPECT_EQ(At(2, 3, cbtBottomVz).Color, clRed) << "in the footer's colour";
    img = grab();
    img.save(QDir::temp().filePath(QStringLiteral("sdelka-dbgrid/grouping-lines.png")));
    EXPECT_EQ(img.pixel(cell(2, 3).Left + 5, cell(2, 3).Bottom - 1), red);
    EXPECT_NE(img.pixel(cell(2, 2).Left + 5, cell(2, 2).Bottom - 1), red) << "no data lines between records";
    EXPECT_NE(img.pixel(cell(1, 2).Right - 1, cell(1, 2).Top + 3), blue);
    G->SetOptions(G->Options() - TDBGridOptions{dgColLines, dgRowLines});
    EXPECT_FALSE(At(1, 4, cbtRightVz).Drawn) << "no line of any kind";
    EXPECT_FALSE(At(2, 3, cbtBottomVz).Drawn);

    // Without the footer rows a record is followed by the next group row, and the last group's
    // last record ends the rows: both close their bottom in the data's colour.
    G->DataGrouping()->Footers()->Items(0)->SetVisible(false);
    Tree()->Root()->Items(1)->SetExpanded(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / Номенкл. гр.: Втулки (2) / r / r");
    EXPECT_TRUE(At(2, 3, cbtBottomVz).Drawn) << "before a group row";
    EXPECT_EQ(At(2, 3, cbtBottomVz).Color, clSilver);
    EXPECT_FALSE(At(2, 5, cbtBottomVz).Drawn);
    EXPECT_TRUE(At(2, 6, cbtBottomVz).Drawn) << "the last row";
    lp->SetGridBoundaries(true);
    EXPECT_FALSE(At(2, 6, cbtBottomVz).Drawn) << "with boundaries the last row is left to the boundary rules";
}


// The first visible column's bottom line belongs to the group indent: under the group's box it is
// drawn only where the group ends, right of the indent where the border rules put the row's line.
// Rows: group (open), three records, footer, group.
TEST_F(GroupingLines, TheGroupIndentDrawsTheFirstColumnsBottomLines) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
    TDBGridLineParamsVz* lp = G->GridLineParams();
    const TColor level = clYellow, horz = clLime, vert = clFuchsia, footer = clRed;
    G->DataGrouping()->GroupLevels()->Items(0)->SetColor(level);
    lp->SetDataHorzColor(horz);
    lp->SetDataVertColor(vert);
    G->FooterParams()->SetHorzLineColor(footer);
    const TColor bright = lp->GetBrightColor();
    ASSERT_NE(ColorToRGB(bright), ColorToRGB(horz));
    ASSERT_EQ(G->ExtraFirstColumnWidth(), 18);
    for (int row = 0; row < 6; ++row) {
        EXPECT_FALSE(At(1, row, cbtBottomVz).Drawn) << "row " << row << ": left to the indent";
        EXPECT_TRUE(At(2, row, cbtBottomVz).Drawn) << "row " << row;
    }
    auto grab = [&](const char* Name) {
        G->Invalidate();
        QImage img = sdelka::test::GrabClient(G);
        img.save(QDir::temp().filePath(QStringLiteral("sdelka-dbgrid/group-indent-%1.png").arg(QLatin1String(Name))));
        return img;
    };
    auto cell = [&](int DataRow) { return G->CellRect(G->DataColToGridCol(1), G->TopDataOffset() + DataRow); };
    auto rgb = [](TColor C) { return ColorToQColor(C).rgb(); };
    QImage img = grab("footer");
    struct Probe {
        int DataRow;
        int X;  // from the cell's left edge
        TColor Expected;
        const char* What;
    };
    const Probe probes[] = {
        {0, 9, level, "under an open group's sign: its box flows into the records"},
        {0, 30, bright, "the group row's own line right of the sign (the grid's line colour by default)"},
        {1, 9, level, "under the box of a group that goes on"},
        {1, 30, horz, "the record's line right of the indent"},
        {3, 9, level, "the last record: the footer still belongs to the group"},
        {3, 30, footer, "the record before the footer takes the footer's line"},
        {4, 9, horz, "the footer ends the group: its box is closed"},
        {4, 30, footer, "the footer's own line"},
        {5, 9, bright, "the last, closed group row: its own line"},
    };
    for (const Probe& p : probes) {
        const TRect r = cell(p.DataRow);
        EXPECT_EQ(img.pixel(r.Left + p.X, r.Bottom - 1), rgb(p.Expected)) << p.What;
    }
    // The box's right pixel holds the vertical line; the box itself the level's colour.
    EXPECT_EQ(img.pixel(cell(2).Left + 17, cell(2).Top + 3), rgb(vert));
    EXPECT_EQ(img.pixel(cell(2).Left + 5, cell(2).Top + 3), rgb(level));

    // Without footers the last record closes its group's box before the next group row.
    G->DataGrouping()->Footers()->Items(0)->SetVisible(false);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / Номенкл. гр.: Втулки (2)");
    img = grab("nofooter");
    EXPECT_EQ(img.pixel(cell(3).Left + 9, cell(3).Bottom - 1), rgb(horz));
    EXPECT_EQ(img.pixel(cell(2).Left + 9, cell(2).Bottom - 1), rgb(level));

    // Signs that do not flow into the records leave one level without an indent: the first
    // column still gets its records' lines.
    G->DataGrouping()->SetShiftFolldataGroupRow(false);
    ASSERT_EQ(G->ExtraFirstColumnWidth(), 0);
    img = grab("noshift");
    EXPECT_EQ(img.pixel(cell(1).Left + 3, cell(1).Bottom - 1), rgb(horz));
    EXPECT_EQ(img.pixel(cell(0).Left + 9, cell(0).Bottom - 1), rgb(bright)) << "under the sign of an open group";
}

// A group row's bottom line is its own, in every column: the colour and width of the grouping's
// row defaults, the grid's line colour while they leave the colour, never the data's lines.
// Rows: group (open), three records, footer, group.
TEST_F(GroupingLines, AGroupRowsBottomLineIsItsOwnInEveryColumn) {
    Tree()->Root()->Items(0)->SetExpanded(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / ИТОГО:|275 / Номенкл. гр.: Втулки (2)");
    TDBGridLineParamsVz* lp = G->GridLineParams();
    TGridGroupLinePenVz* pen = G->DataGrouping()->GroupRowDefValues()->BottomLine();
    lp->SetDataHorzColor(clLime);
    auto rgb = [](TColor C) { return ColorToQColor(C).rgb(); };
    auto cell = [&](int DataCol, int DataRow) {
        return G->CellRect(G->DataColToGridCol(DataCol), G->TopDataOffset() + DataRow);
    };
    auto grab = [&](const char* Name) {
        G->Invalidate();
        QImage img = sdelka::test::GrabClient(G);
        img.save(QDir::temp().filePath(QStringLiteral("sdelka-dbgrid/group-row-line-%1.png").arg(QLatin1String(Name))));
        return img;
    };
    struct Case {
        TColor PenColor;
        int PenWidth;
        TColor Expected;
        const char* Name;
    };
    for (const Case& k : {Case{clDefault, 1, lp->GetBrightColor(), "default"}, Case{clBlue, 1, clBlue, "blue"},
                          Case{clRed, 3, clRed, "red3"}}) {
        SCOPED_TRACE(k.Name);
        pen->SetColor(k.PenColor);
        pen->SetWidth(k.PenWidth);
        EXPECT_EQ(At(2, 0, cbtBottomVz).Color, k.Expected);
        const QImage img = grab(k.Name);
        // Under the open group's caption (first column, right of its sign), in later columns and
        // under the closed group.
        for (const auto& [col, row, x] : {std::tuple{1, 0, 30}, std::tuple{2, 0, 5}, std::tuple{2, 5, 5}}) {
            const TRect r = cell(col, row);
            for (int y = 1; y <= k.PenWidth; ++y)
                EXPECT_EQ(img.pixel(r.Left + x, r.Bottom - y), rgb(k.Expected)) << col << "," << row << " y-" << y;
            EXPECT_NE(img.pixel(r.Left + x, r.Bottom - k.PenWidth - 1), rgb(k.Expected)) << "fills stop above it";
        }
        // A record's line keeps the data's colour.
        EXPECT_EQ(img.pixel(cell(2, 1).Left + 5, cell(2, 1).Bottom - 1), rgb(clLime));
    }
    // A level showing its footer's values in the group row: the line runs on under the values.
    G->DataGrouping()->GroupLevels()->Items(0)->SetFooterInGroupRow(true);
    ASSERT_EQ(Rows(), "Номенкл. гр.: Валы (3) / r / r / r / Номенкл. гр.: Втулки (2)");
    {
        const QImage img = grab("red3-values");
        for (int row : {0, 4}) {
            const TRect r = cell(2, row);
            for (int y = 1; y <= 3; ++y) EXPECT_EQ(img.pixel(r.Left + 5, r.Bottom - y), rgb(clRed)) << row << " y-" << y;
        }
    }
    G->DataGrouping()->GroupLevels()->Items(0)->SetFooterInGroupRow(false);
    // Without row lines and data lines only a colour of its own draws the line.
    G->SetOptions(G->Options() - dgRowLines);
    lp->SetDataHorzLines(false);
    pen->SetColor(clDefault);
    EXPECT_FALSE(At(2, 0, cbtBottomVz).Drawn);
    pen->SetColor(clBlue);
    EXPECT_TRUE(At(2, 0, cbtBottomVz).Drawn);
}

// Two levels: under a record or a group row, the box of each enclosing group closes only where
// that group ends, so an outer group's box runs on past the end of an inner one.
TEST_F(GroupingLines, EachEnclosingGroupsBoxClosesWhereItsGroupEnds) {
    TDBGridVzDataGroupsVz* dg = G->DataGrouping();
    dg->Footers()->Items(0)->SetVisible(false);
    dg->GroupLevels()->Add()->SetColumn(G->Columns()->Items(2));
    const TColor outer = clYellow, inner = clAqua, horz = clLime;
    dg->GroupLevels()->Items(0)->SetColor(outer);
    dg->GroupLevels()->Items(1)->SetColor(inner);
    G->GridLineParams()->SetDataHorzColor(horz);
    TGroupDataTreeNodeVz* shafts = Tree()->Root()->Items(0);
    shafts->SetExpanded(true);
    shafts->Items(0)->SetExpanded(true);
    // Валы / its first subgroup / its record / the other two subgroups / Втулки.
    std::string kinds;
    for (int r = 0; r < G->RowCount() - G->TopDataOffset(); ++r)
        kinds += G->GroupDataNodeOfRow(r)->NodeType() == dntDataSetRecordVz ? 'r' : 'g';
    ASSERT_EQ(kinds, "ggrggg") << Rows();
    ASSERT_EQ(G->ExtraFirstColumnWidth(), 36);
    G->Invalidate();
    QImage img = sdelka::test::GrabClient(G);
    img.save(QDir::temp().filePath(QStringLiteral("sdelka-dbgrid/group-indent-levels.png")));
    auto bottom = [&](int DataRow, int X) {
        const TRect r = G->CellRect(G->DataColToGridCol(1), G->TopDataOffset() + DataRow);
        return img.pixel(r.Left + X, r.Bottom - 1);
    };
    auto rgb = [](TColor C) { return ColorToQColor(C).rgb(); };
    EXPECT_EQ(bottom(2, 27), rgb(horz)) << "the record ends its subgroup";
    EXPECT_EQ(bottom(2, 9), rgb(outer)) << "but not Валы";
    EXPECT_EQ(bottom(3, 9), rgb(outer)) << "a subgroup row inside Валы";
    EXPECT_EQ(bottom(4, 9), rgb(horz)) << "the last subgroup row ends Валы";

    // Signs that do not flow into the records: a footer's indent is one box narrower, the outermost
    // level left out; the box at its right edge is still its own group's.
    dg->Footers()->Items(0)->SetVisible(true);
    dg->SetShiftFolldataGroupRow(false);
    int footerRow = -1;
    for (int r = 0; r < G->RowCount() - G->TopDataOffset(); ++r)
        if (G->GroupDataNodeOfRow(r)->NodeType() == dntDataGroupFooterVz &&
            G->GroupDataNodeOfRow(r)->Parent() == shafts->Items(0))
            footerRow = r;
    ASSERT_GE(footerRow, 0) << Rows();
    G->Invalidate();
    img = sdelka::test::GrabClient(G);
    const TRect f = G->CellRect(G->DataColToGridCol(1), G->TopDataOffset() + footerRow);
    EXPECT_EQ(img.pixel(f.Left + 5, f.Top + 3), rgb(inner));
}

}  // namespace

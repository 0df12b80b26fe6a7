// The data grid in a component stream: a grid written with its grouping, footers, filter row,
// search, row and detail panels and sum list reads back into another grid equal property by
// property, and shows the same groups, footer texts and filter row; a fresh grid writes none of
// them, and a stream that names a level's column the grid does not have still loads.
#include "grid/axis/controlbordervz.h"
#include "grid/core/dynvarsvz.h"
#include "grid/dbgrid/dbgridfiltervz.h"
#include "grid/dbgrid/detailpanelvz.h"
#include "grid/dbgrid/footersvz.h"
#include "grid/dbmodel/groupfootersvz.h"
#include "grid/dbgrid/gridlinesvz.h"
#include "grid/dbgrid/gridnavvz.h"
#include "grid/dbgrid/gridparamsvz.h"
#include "grid/dbgrid/gridstylevz.h"
#include "grid/dbgrid/groupsgridvz.h"
#include "grid/dbmodel/grouptreevz.h"
#include "grid/dbgrid/rowpanelvz.h"
#include "grid/dbgrid/searchpanelparamsvz.h"
#include "grid/dbmodel/sumlistvz.h"
#include "platform/gui/imaging.h"
#include "platform/gui/menus.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "tests/grid/dbgrid/dbgridfixture.h"

#include <QRegularExpression>

namespace {

// Streams data grids to a component stream or its text form, loads them back and compares source
// and copy. Most tests configure the fixture's grid G, look for chosen lines in its text, pass G
// through RoundTrip and then query the grid returned. Body drops the header line, the one place
// where the two grids' names must differ, so the rest can be compared whole. Other tests load
// hand-written text, or stream an entire form, because data sources and event handlers are stored
// as names that need a form to be found on.
struct DBGridStream : DBGridFixture {
    TColumnVz* Col(TDBGridVz* Grid, int I) { return Grid->Columns()->Items(I); }
    // Writes the grid and reads the stream into a fresh grid on the same data (the stream names
    // its grid Grid1, so the written one is renamed first).
    TDBGridVz* RoundTrip(TDBGridVz* Grid) {
        // The stream lives only for this call: everything the new grid keeps has to be taken
        // during the read. The names Written and Read are fixed, so a test calls this once on its
        // grid.
        TMemoryStream stream;
        WriteComponentToStream(&stream, Grid);
        // This has to come after the write, since the stream must still carry the old name.
        // Reading then gives that name to the new grid, and G has already let go of it.
        Grid->SetName(u"Written"_S);
        TDBGridVz* read = MakeGrid(u"Read"_S);
        // Writing leaves the position behind the last byte, so without the rewind the read would
        // begin at the end of the data and find nothing.
        stream.SetPosition(0);
        ReadComponentFromStream(&stream, read);
        return read;
    }
    // The grid set up as a form would hold it: columns of its own with widths, footers and
    // filters, one grouping level with a footer, the filter row, the search, row and detail
    // panels and an active sum list.
    void SetUpEverything() {
        Customise(G);
        // Adds to the options already present instead of replacing the set, so what the grid
        // starts with stays on. The multi-sort member is later looked for in the written text.
        G->SetOptionsVz(G->OptionsVz() + TDBGridVzOptions{dghAutoSortMarking, dghMultiSortMarking});
        G->SetFrozenCols(1);
        G->SetContraColCount(2);
        Col(G, 3)->SetWidth(99);
        // This minimum width has no getter check of its own later; it is covered by the comparison
        // of the two texts. Columns 3, 5 and 6 are also queried one by one on the grid that was
        // read.
        Col(G, 4)->SetMinWidth(10);
        Col(G, 5)->SetHideDuplicates(true);
        Col(G, 6)->SetInRowLinePos(1);
        Col(G, 6)->SetInRowLineHeight(2);

        G->SumList()->SetActive(true);
        // Two rows are needed because column 2 gets two footer items below: item 0 is shown in row
        // 0 and item 1 in row 1.
        G->SetFooterRowCount(2);
        Col(G, 1)->Footer()->SetValueType(fvtSum);
        // With this format a sum of 105 is shown as "105,00": the point in the format stands for
        // the decimal separator in force, which the test expects to be a comma.
        Col(G, 1)->Footer()->SetDisplayFormat(u"0.00"_S);
        // Column 1 above uses its single Footer, while this column uses the Footers collection.
        // Both ways of giving a column a footer thus go through the stream.
        TColumnFootersVz* fs = Col(G, 2)->Footers();
        TColumnFooterVz* f0 = static_cast<TColumnFooterVz*>(fs->Add());
        f0->SetValueType(fvtStaticText);
        f0->SetValue(u"Итого:"_S);
        static_cast<TColumnFooterVz*>(fs->Add())->SetValueType(fvtCount);

        TSTDBGridVzFilter* filter = G->STFilter();
        filter->SetVisible(true);
        // False is the value that gets written, so it differs from the default; a fresh grid
        // writes no line for any of its settings objects.
        filter->SetInstantApply(false);
        filter->SetColor(clYellow);
        filter->SetFilterButtonDrawTime(fbdtWhenRowHotVz);
        // These two belong to the columns' own filter objects and not to the grid's filter row, so
        // they test that each column streams its part: one hides its filter, the other filters by
        // another field.
        Col(G, 0)->GetSTFilter()->SetVisible(false);
        Col(G, 1)->GetSTFilter()->SetDataField(u"C2"_S);

        TDBGridVzDataGroupsVz* dg = G->DataGrouping();
        auto* level = static_cast<TDBGridVzDataGroupLevelVz*>(dg->GroupLevels()->Add());
        // The level refers to its column by name, not by pointer or position. This is what lets a
        // different grid find its own column of that name when it reads the stream.
        level->SetColumnName(Col(G, 0)->Name());
        // Descending order is what later puts the group with key 40 first under the root.
        level->SetSortOrder(soDescVz);
        level->SetRowHeight(30);
        // Grouping has footers of its own, apart from the grid's footer rows set above. Their
        // ColumnItems are addressed by column position, so item 3, a sum, yields the total that
        // the test reads as FooterValues(3).
        TGridDataGroupFooterVz* gf = dg->Footers()->Add();
        gf->SetVisible(true);
        gf->ColumnItems()->Items(1)->SetValueType(gfvStaticTextVz);
        gf->ColumnItems()->Items(1)->SetText(u"ИТОГО:"_S);
        gf->ColumnItems()->Items(3)->SetValueType(gfvSumVz);
        dg->SetGroupPanelVisible(true);
        dg->SetDefaultStateExpanded(true);
        dg->SetActive(true);

        G->RowDetailPanel()->SetActive(true);
        G->RowDetailPanel()->SetHeight(80);
        G->RowDetailPanel()->SetColor(clInfoBk);
        G->SearchPanel()->SetEnabled(true);
        G->SearchPanel()->SetSearchScope(gssCurrentColumnVz);
        G->SearchPanel()->SetWholeWords(true);
        G->RowPanel()->SetNavKeysNavigationType(rpntCellToCellVz);
    }
    // The text form without the object's own header line (the two grids have other names).
    static String Body(TDBGridVz* Grid) {
        // Cuts at the first line break but keeps the break itself. Searches for a line break
        // followed by two spaces therefore also match the very first property.
        String text = ComponentToText(Grid);
        return text.mid(text.indexOf(u'\n'));
    }
};

TEST_F(DBGridStream, AFreshGridWritesNoneOfItsSettingsObjects) {
    // Only the control's own place, size and colour: no settings object writes a property.
    const String text = ComponentToText(G);
    // The pattern wants a word character, a dot, a name and " = ", so it matches a dotted path
    // such as "SearchPanel.Enabled = True" but not a plain "Width = 100".
    EXPECT_FALSE(text.contains(QRegularExpression(u"\\w\\.\\w+ = "_S))) << text.toStdString();
    // Keeps the check above from passing on an empty text, which would contain no dotted property
    // either.
    EXPECT_TRUE(text.contains(u"Width = "_S)) << text.toStdString();
}

TEST_F(DBGridStream, AGroupedGridWithFootersFiltersAndPanelsReadsBackTheSame) {
    SetUpEverything();
    // Taken before the round trip, so it describes exactly the state that goes into the stream.
    const String written = Body(G);
    // Comparing the two texts cannot reveal a property that is never written, as it would be
    // missing from both. These lines are therefore looked for first. They are plain substrings, so
    // properties inside collection items match whatever their indent.
    for (const char16_t* line :
         {u"SearchPanel.Enabled = True", u"SearchPanel.SearchScope = gssCurrentColumnVz", u"STFilter.Visible = True",
          u"STFilter.InstantApply = False", u"DataGrouping.Active = True", u"ColumnName = 'Column_0_C0'",
          u"SortOrder = soDescVz", u"FooterRowCount = 2", u"RowDetailPanel.Active = True", u"SumList.Active = True",
          u"Footer.ValueType = fvtSum", u"InRowLinePos = 1", u"Width = 99", u"FrozenCols = 1", u"ContraColCount = 2",
          u"dghMultiSortMarking"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString() << "\n"
                                                               << written.toStdString();
    EXPECT_FALSE(written.contains(u"SearchPanel.ShortCut"_S)) << "Ctrl+F is the default";
    EXPECT_FALSE(written.contains(u"SearchPanel = "_S)) << "the panel is the grid's own, written in place";

    TDBGridVz* read = RoundTrip(G);
    // Both sides are turned into standard strings so that a mismatch prints the readable texts.
    EXPECT_EQ(Body(read).toStdString(), written.toStdString());
    EXPECT_EQ(read->ContraColCount(), 2);
    Show();

    // The same groups: five groups of one record each, in descending order, on the read grid's
    // own first column, with the grand totals of its footer.
    TDBGridVzDataGroupsVz* dg = read->DataGrouping();
    // An assertion that ends the test, because the next lines use level 0 and would reach past the
    // end of an empty collection.
    ASSERT_EQ(dg->GroupLevels()->Count(), 1);
    // Compares pointers: the level must have resolved its column name to this grid's column. A
    // link still leading to the column of the same name in G would fail here.
    EXPECT_EQ(dg->Level(0)->GridColumn(), Col(read, 0));
    EXPECT_EQ(dg->Level(0)->RowHeight(), 30);
    EXPECT_TRUE(dg->IsGroupingWorksWithLevel());
    TGroupDataTreeNodeVz* root = dg->GroupDataTree()->Root();
    // With one level, the root's direct children are the groups, one for each distinct key in
    // column 0. The count is asserted because Items(0) follows.
    ASSERT_EQ(root->Count(), 5);
    EXPECT_EQ(VarToStr(root->Items(0)->KeyValue()).toStdString(), "40");
    ASSERT_EQ(root->FooterItemCount(), 1);
    // The sum set on footer item 3, taken at the root and so over the records of all five groups.
    EXPECT_EQ(VarToStr(root->FooterItems(0)->FooterValues(3)).toStdString(), "115");
    // Its footers' items are its own columns': a column moved takes its total along.
    Col(read, 3)->SetIndex(2);
    // The column that was at position 3 now stands at 2, and its total must answer under 2 as
    // well. Items tied to fixed positions would still give it under 3.
    EXPECT_EQ(VarToStr(root->FooterItems(0)->FooterValues(2)).toStdString(), "115");
    // Puts the column back, as the checks below go by position: otherwise the column with the two
    // footer items would stand at 3 and not at 2.
    Col(read, 2)->SetIndex(3);

    // The same footers.
    EXPECT_EQ(read->FooterRowCount(), 2);
    EXPECT_EQ(read->GetFooterValue(0, Col(read, 1)).toStdString(), "105,00");
    // Item 0 of the column's footers appears in row 0 and item 1 in row 1, where it counts the
    // five records.
    EXPECT_EQ(read->GetFooterValue(0, Col(read, 2)).toStdString(), "Итого:");
    EXPECT_EQ(read->GetFooterValue(1, Col(read, 2)).toStdString(), "5");

    // The same filter row and column filters.
    EXPECT_TRUE(read->STFilter()->Visible());
    // Measured against G and not against a number, so the check holds whatever height the titles
    // and the filter row come to.
    EXPECT_EQ(read->TopDataOffset(), G->TopDataOffset());
    EXPECT_FALSE(read->STFilter()->InstantApply());
    EXPECT_FALSE(Col(read, 0)->GetSTFilter()->Visible());
    EXPECT_EQ(Col(read, 1)->GetSTFilter()->DataField(), u"C2"_S);

    // The panels and the columns' own values.
    EXPECT_TRUE(read->SearchPanel()->Visible()) << "enabled and persistent";
    EXPECT_EQ(read->RowDetailPanel()->Color(), clInfoBk);
    EXPECT_EQ(read->RowPanel()->NavKeysNavigationType(), rpntCellToCellVz);
    EXPECT_EQ(Col(read, 3)->Width(), 99);
    EXPECT_EQ(Col(read, 6)->InRowLineHeight(), 2);
    EXPECT_TRUE(Col(read, 5)->HideDuplicates());
}

// The title, indicator, footer, grid-line and tree settings read back as set, and what was left
// to follow the grid still follows it after the read.
TEST_F(DBGridStream, TheAppearanceObjectsReadBackAndWhatFollowsTheGridStillFollows) {
    TDBGridTitleParamsVz* tp = G->TitleParams();
    tp->SetColor(clAqua);
    tp->SetSecondColor(clNavy);
    tp->SetFillStyle(cfstGradientVz);
    tp->SetMultiTitle(true);
    tp->SetRowLines(2);
    tp->SetVTitleMargin(6);
    tp->SetSortMarkerStyle(smstSolidVz);
    tp->SetBorderInFillStyle(true);
    tp->SetVertLines(false);
    tp->SetHorzLineColor(clRed);
    // Changing the title font by any of these setters detaches it from the grid's font. ParentFont
    // is not set anywhere in this test, yet "TitleParams.ParentFont = False" is expected in the
    // text.
    tp->Font()->SetName(u"DejaVu Serif"_S);
    tp->Font()->SetSize(14);
    tp->Font()->SetStyle(TFontStyles{fsBold});
    TDBGridIndicatorParamsVz* ip = G->IndicatorParams();
    ip->SetRecNoShowStep(5);
    // Shows that being set is remembered apart from the value: the line is written although its
    // value equals what the rule would give, while the untouched VertLines writes nothing.
    ip->SetHorzLines(true);  // the same as the rule, but set
    TDBGridFooterParamsVz* fp = G->FooterParams();
    fp->SetColor(clYellow);
    fp->SetRowHeight(24);
    fp->SetFillStyle(cfstSolidVz);
    TDBGridLineParamsVz* lp = G->GridLineParams();
    lp->SetDarkColor(clMaroon);
    lp->SetDataHorzLines(false);
    lp->SetColorScheme(glcsFlatVz);
    lp->SetVertEmptySpaceStyle(dessNonVz);
    lp->SetHorzEmptySpaceStyle(deshExtendGridWideSpaceVz);
    lp->SetGridBoundaries(true);
    G->TreeViewParams()->SetGlyphStyle(tvgsClassicVz);
    G->TreeViewParams()->SetShowTreeLines(false);
    TDBGridBackgroundDataVz* bg = G->BackgroundData();
    // One plain colour throughout, so a single pixel is enough to recognise the picture after the
    // read.
    QImage tile(4, 4, QImage::Format_ARGB32);
    tile.fill(qRgb(0, 128, 0));
    // The bitmap belongs to this test and is freed at its end, after the last use of either grid's
    // picture here.
    TOwned<TBitmap> bmp = NewOwned<TBitmap>();
    bmp->SetImage(tile);
    bg->Picture()->SetGraphic(bmp.get());
    bg->SetPlacement(ipTileVz);
    bg->SetExcludeTitle(true);
    bg->SetVisible(true);

    const String written = Body(G);
    // The picture is checked only up to the opening brace, since its data follows as a binary
    // block. That the data is right is tested by a pixel of the picture read back.
    for (const char16_t* line :
         {u"TitleParams.Color = clAqua", u"TitleParams.Font.Name = 'DejaVu Serif'", u"TitleParams.ParentFont = False",
          u"TitleParams.SortMarkerStyle = smstSolidVz", u"TitleParams.VertLines = False",
          u"IndicatorParams.HorzLines = True", u"IndicatorParams.RecNoShowStep = 5", u"FooterParams.Color = clYellow",
          u"GridLineParams.DataHorzLines = False", u"GridLineParams.VertEmptySpaceStyle = dessNonVz",
          u"TreeViewParams.GlyphStyle = tvgsClassicVz", u"BackgroundData.Picture.Data = {"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString() << "\n"
                                                               << written.toStdString();
    // The names carry no " = ", so "IndicatorParams.Font" also catches the parts of the font, such
    // as its name or size. Nothing of an object that follows the grid may be written, or the
    // reader would take it as set.
    for (const char16_t* unset : {u"IndicatorParams.Color", u"IndicatorParams.Font", u"FooterParams.Font",
                                  u"IndicatorParams.VertLines", u"GridLineParams.DataVertLines"})
        EXPECT_FALSE(written.contains(String::fromUtf16(unset))) << String::fromUtf16(unset).toStdString();

    TDBGridVz* read = RoundTrip(G);
    EXPECT_EQ(Body(read).toStdString(), written.toStdString());
    TDBGridTitleParamsVz* rt = read->TitleParams();
    EXPECT_EQ(rt->Color(), clAqua);
    EXPECT_EQ(rt->SecondColor(), clNavy);
    // Compares the style each grid actually draws with, so the outcome of resolving the setting
    // must agree and not just the stored value.
    EXPECT_EQ(rt->GetActualFillStyle(), tp->GetActualFillStyle());
    EXPECT_TRUE(rt->MultiTitle());
    EXPECT_EQ(rt->SortMarkerStyle(), smstSolidVz);
    EXPECT_FALSE(rt->VertLines());
    EXPECT_FALSE(rt->ParentFont());
    EXPECT_EQ(rt->Font()->Name(), u"DejaVu Serif"_S);
    EXPECT_EQ(rt->Font()->Size(), 14);
    EXPECT_EQ(read->IndicatorParams()->RecNoShowStep(), 5);
    EXPECT_EQ(read->FooterParams()->Color(), clYellow);
    EXPECT_EQ(read->FooterParams()->RowHeight(), 24);
    TDBGridLineParamsVz* rl = read->GridLineParams();
    EXPECT_EQ(rl->DarkColor(), clMaroon);
    EXPECT_FALSE(rl->DataHorzLines());
    EXPECT_TRUE(rl->GridBoundaries());
    EXPECT_EQ(rl->HorzEmptySpaceStyle(), deshExtendGridWideSpaceVz);
    EXPECT_FALSE(read->OptionsVz().Contains(dghExtendVertLines)) << "no empty-space lines, so no option for them";
    EXPECT_EQ(read->TreeViewParams()->GlyphStyle(), tvgsClassicVz);
    EXPECT_FALSE(read->TreeViewParams()->ShowTreeLines());
    TDBGridBackgroundDataVz* rb = read->BackgroundData();
    EXPECT_TRUE(rb->Visible());
    EXPECT_EQ(rb->Placement(), ipTileVz);
    EXPECT_TRUE(rb->ExcludeTitle());
    // Asserted because the graphic is dereferenced on the next line.
    ASSERT_NE(rb->Picture()->Graphic(), nullptr);
    // Pixel (3, 3) is the last one of the 4 by 4 image, so the full size must have come back. The
    // mask drops the alpha byte: 0xFF008000 becomes 0x008000.
    EXPECT_EQ(rb->Picture()->Graphic()->ToImage().pixel(3, 3) & 0xFFFFFF, 0x008000u);
    Show();
    EXPECT_EQ(read->RowHeights(0), G->RowHeights(0)) << "the titles take the same height";

    // Unset values follow the read grid: the indicator's colour its fixed colour, its font the
    // grid's font, its vertical lines dgColLines.
    read->SetFixedColor(clLime);
    read->Font()->SetSize(17);
    read->SetOptions(read->Options() - TDBGridOptions{dgColLines});
    EXPECT_EQ(read->IndicatorParams()->Color(), clLime);
    EXPECT_EQ(read->IndicatorParams()->Font()->Size(), 17);
    EXPECT_FALSE(read->IndicatorParams()->VertLines());
    EXPECT_TRUE(read->IndicatorParams()->HorzLines());
    // The counterpart: the title's colour and font were set, so the new grid colour and the font
    // size of 17 must leave them alone.
    EXPECT_EQ(rt->Color(), clAqua);
    EXPECT_EQ(rt->Font()->Size(), 14);
}

// A level naming a column the grid does not have, or naming none, loads without one; the other
// settings of the stream still arrive.
TEST_F(DBGridStream, WhereEditButtonsShowReadsBackAndTheTitleImagesAreWritten) {
    auto* icons = New<TImageList>(Form);
    // A reference to another component is written as that component's name, so the list needs one
    // before the grid can mention it.
    icons->SetName(u"TitleIcons"_S);
    G->SetEditButtonsShowOptions({sebShowOnlyForCurRowVz, sebShowOnlyWhenGridActiveVz});
    G->SetTitleImages(icons);
    const String written = Body(G);
    // A set is written as one bracketed list, so this text also fixes the order in which the
    // members appear.
    for (const char16_t* line :
         {u"EditButtonsShowOptions = [sebShowOnlyForCurRowVz, sebShowOnlyWhenGridActiveVz]", u"TitleImages = TitleIcons"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << written.toStdString();
    // Only the button options are compared on the grid read; the image list is checked in the text
    // alone.
    EXPECT_EQ(RoundTrip(G)->EditButtonsShowOptions(), G->EditButtonsShowOptions());
}

// The indicator column's title button with its menu, and how the cell menus are built, are a form's
// to set: they read back as written.
TEST_F(DBGridStream, TheIndicatorTitleAndTheCellMenusSettingsReadBack) {
    auto* menu = New<TPopupMenu>(Form);
    // The name is what the DropdownMenu line will hold, so it has to be given before the text is
    // made.
    menu->SetName(u"GridMenu"_S);
    G->IndicatorTitle()->SetDropdownMenu(menu);
    G->IndicatorTitle()->SetShowDropDownSign(true);
    G->IndicatorTitle()->SetTitleButton(true);
    // False here but true for the cell menus below: each is the opposite of its object's default.
    // A value equal to the default would not be written, and the checks of the text would fail.
    G->IndicatorTitle()->SetUseGlobalMenu(false);
    G->PopupMenuParams()->SetUseGlobalMenu(true);
    G->PopupMenuParams()->SetUseIndicatorMenu(true);
    G->PopupMenuParams()->SetBuildMenuOnPopup(true);
    const String written = Body(G);
    for (const char16_t* line : {u"IndicatorTitle.DropdownMenu = GridMenu", u"IndicatorTitle.ShowDropDownSign = True",
                                 u"IndicatorTitle.TitleButton = True", u"IndicatorTitle.UseGlobalMenu = False",
                                 u"PopupMenuParams.UseGlobalMenu = True", u"PopupMenuParams.UseIndicatorMenu = True",
                                 u"PopupMenuParams.BuildMenuOnPopup = True"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString() << "\n"
                                                               << written.toStdString();
    // (The menu is the form's: the grid read alone has no form to find it on.)
    TDBGridVz* read = RoundTrip(G);
    EXPECT_TRUE(read->IndicatorTitle()->ShowDropDownSign());
    EXPECT_TRUE(read->IndicatorTitle()->TitleButton());
    EXPECT_FALSE(read->IndicatorTitle()->UseGlobalMenu());
    EXPECT_TRUE(read->PopupMenuParams()->UseGlobalMenu());
    EXPECT_TRUE(read->PopupMenuParams()->UseIndicatorMenu());
    EXPECT_TRUE(read->PopupMenuParams()->BuildMenuOnPopup());
}

TEST_F(DBGridStream, ALevelWhoseColumnIsMissingLoadsWithoutOne) {
    for (const char16_t* name : {u"Column_0_Gone", u""}) {
        TDBGridVz* read = MakeGrid(u"Read"_S);
        // Written by hand because the level has to name a column this grid lacks. The bad level
        // comes first and two more settings follow it, so their arrival proves that reading went
        // on past the level.
        TextToComponent(u"object Old: TDBGridVz\n"
                        u"  DataGrouping.GroupLevels = <\n"
                        u"    item\n"
                        u"      ColumnName = '"_S +
                            String::fromUtf16(name) +
                            u"'\n"
                            u"    end>\n"
                            u"  DataGrouping.Active = True\n"
                            u"  FooterRowCount = 1\n"
                            u"end\n"_S,
                        read);
        TDBGridVzDataGroupsVz* dg = read->DataGrouping();
        // The level itself is kept, only without a column; it is not dropped from the collection.
        ASSERT_EQ(dg->GroupLevels()->Count(), 1);
        EXPECT_EQ(dg->Level(0)->Column(), nullptr);
        // Active is the setting as the stream gave it, and it stays true. Whether grouping has any
        // effect is a separate question, and with no column to group by the answer is no.
        EXPECT_TRUE(dg->Active());
        EXPECT_FALSE(dg->IsGroupingWorksWithLevel());
        EXPECT_EQ(read->FooterRowCount(), 1);
        // Freed so that the next pass can make a new grid under the same name.
        read->Free();
    }
}

// The names older streams gave the title and footer settings are read into the parameter
// objects and never written again.
TEST_F(DBGridStream, AnOlderStreamsTitleAndFooterSettingsLoad) {
    TDBGridVz* read = MakeGrid(u"Read"_S);
    // The text has to be given literally, as the grid no longer writes these names itself.
    TextToComponent(u"object Old: TDBGridVz\n"
                    u"  TitleHeight = 30\n"
                    u"  TitleLines = 2\n"
                    u"  VTitleMargin = 4\n"
                    u"  UseMultiTitle = True\n"
                    u"  FooterColor = clYellow\n"
                    u"end\n"_S,
                    read);
    EXPECT_EQ(read->TitleParams()->RowHeight(), 30);
    EXPECT_EQ(read->TitleParams()->RowLines(), 2);
    EXPECT_EQ(read->TitleParams()->VTitleMargin(), 4);
    EXPECT_TRUE(read->TitleParams()->MultiTitle());
    EXPECT_EQ(read->FooterParams()->Color(), clYellow);
    const String again = ComponentToText(read);
    // The line break and two spaces tie the name to the start of a property line. Without them
    // "VTitleMargin =" would also be found inside "TitleParams.VTitleMargin = 4", which is meant
    // to be there.
    for (const char16_t* name : {u"TitleHeight", u"TitleLines", u"VTitleMargin", u"UseMultiTitle", u"FooterColor"})
        EXPECT_FALSE(again.contains(u"\n  "_S + String::fromUtf16(name) + u" ="_S)) << again.toStdString();
    // They are written in their new places.
    for (const char16_t* line : {u"TitleParams.RowHeight = 30", u"TitleParams.RowLines = 2", u"TitleParams.VTitleMargin = 4",
                                 u"TitleParams.MultiTitle = True", u"FooterParams.Color = clYellow"})
        EXPECT_TRUE(again.contains(String::fromUtf16(line))) << again.toStdString();
}

}  // namespace

// The grid's border reads back as written: its colour, edges, its own extended drawing, and the
// grid's 3D look and border style it stands for.
TEST_F(DBGridStream, TheBorderReadsBackAsWritten) {
    TControlBorderVz* b = G->Border();
    b->SetColor(clRed);
    b->SetEdgeBorders(TEdgeBorders{ebTop, ebBottom});
    // The value false is set on purpose, to be told apart from a false that was never set.
    b->SetExtendedDraw(false);
    b->SetCtl3D(false);
    b->SetStyle(bsNone);
    const String text = ComponentToText(G);
    EXPECT_TRUE(text.contains(u"Border.Color = clRed"_S)) << text.toStdString();
    TDBGridVz* read = RoundTrip(G);
    TControlBorderVz* r = read->Border();
    EXPECT_EQ(r->Color(), clRed);
    EXPECT_EQ(r->EdgeBorders(), (TEdgeBorders{ebTop, ebBottom}));
    // Checked apart from the value: if the setting had been lost, a default that happened to be
    // false would still satisfy the next line.
    EXPECT_TRUE(r->ExtendedDrawStored());
    EXPECT_FALSE(r->ExtendedDraw());
    // Asked of the grid and not of its border, though both were set through the border: the two
    // objects must agree after the read.
    EXPECT_FALSE(read->Ctl3D());
    EXPECT_EQ(read->BorderStyle(), bsNone);
}

// The odd and even row colours are written only once set; an unset one reads back following the
// grid's colour.
TEST_F(DBGridStream, OnlyASetRowColourIsWritten) {
    G->SetColor(clCream);
    // "RowColor" is part of both property names, so one search covers the odd and the even rows.
    // The grid has a colour of its own by now, and the row colours that follow it must still not
    // be written.
    EXPECT_FALSE(ComponentToText(G).contains(u"RowColor"_S));
    G->SetOddRowColor(clYellow);
    const String text = ComponentToText(G);
    EXPECT_TRUE(text.contains(u"OddRowColor = clYellow"_S)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"EvenRowColor"_S)) << text.toStdString();
    TDBGridVz* read = RoundTrip(G);
    EXPECT_EQ(read->OddRowColor(), clYellow);
    EXPECT_TRUE(read->IsOddRowColorStored());
    EXPECT_FALSE(read->IsEvenRowColorStored());
    // Changed after the read to tell following from copying: the even rows turn aqua with the
    // grid, while an even colour fixed by loading would have stayed cream. The odd rows, which
    // were set, stay yellow.
    read->SetColor(clAqua);
    EXPECT_EQ(read->EvenRowColor(), clAqua);
    EXPECT_EQ(read->OddRowColor(), clYellow);
}

// A grid read with columns that fit the width keeps their proportions: each column's written width
// is what it shares the width by, also after the window changes size.
TEST_F(DBGridStream, FittedColumnsReadBackKeepTheirProportions) {
    Customise(G);
    Show();
    // Leaves three columns visible with widths 60, 120 and 180, a ratio of 1 to 2 to 3. The hidden
    // ones get widths too, which must not take part in the sharing.
    for (int i = 0; i < 10; ++i) {
        Col(G, i)->SetVisible(i < 3);
        Col(G, i)->SetWidth(60 * (i + 1));
    }
    // Switched on only after the widths are set, so that those widths are the shares and not the
    // result of an earlier fit.
    G->SetAutoFitColWidths(true);
    TDBGridVz* read = RoundTrip(G);
    Application->ProcessMessages();
    // The written grid goes through the same checks, so a failure in the copy alone points to the
    // stream and a failure in both to the fitting.
    for (TDBGridVz* grid : {G, read}) {
        SCOPED_TRACE(grid == G ? "written" : "read");
        // The new width makes the grid share out its space again, so the ratio must come from the
        // remembered widths and not just from pixels restored as they were.
        grid->SetBounds(0, 0, 500, grid->Height());
        Application->ProcessMessages();
        const int w0 = Col(grid, 0)->Width();
        // The tolerance grows with the factor: when rounding moves w0 by one pixel, 2 * w0 moves
        // by two and 3 * w0 by three.
        EXPECT_NEAR(Col(grid, 1)->Width(), 2 * w0, 2);
        EXPECT_NEAR(Col(grid, 2)->Width(), 3 * w0, 3);
    }
}

// Columns sorted by several titles read back with their markers and places in the sort, and the
// grid sorts by them in that order: a title marked next takes the place after them. A title's own
// choice of showing its image beside the text reads back too.
TEST_F(DBGridStream, SortMarkersReadBackInTheirOrder) {
    Customise(G);
    G->SetOptionsVz(G->OptionsVz() + dghMultiSortMarking);
    // Marked before column 2 on purpose, so the sort order runs against the column order: column 5
    // gets place 1 and column 2 place 2. A reader that numbered the markers as it met the columns
    // would swap them.
    Col(G, 5)->Title()->SetSortMarker(smUpVz);
    Col(G, 2)->Title()->SetSortMarker(smDownVz);
    Col(G, 7)->Title()->SetShowImageAndText(true);
    const String written = Body(G);
    for (const char16_t* line : {u"Title.SortMarker = smUpVz", u"Title.SortIndex = 2", u"Title.ShowImageAndText = True"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString();
    // Counts every occurrence, so exactly the two marked titles may write a marker.
    EXPECT_EQ(written.count(u"Title.SortMarker"_S), 2) << "an unsorted title writes no marker";
    EXPECT_FALSE(written.contains(u"Title.ShowImageAndText = False"_S)) << "one not chosen follows the defaults";

    TDBGridVz* read = RoundTrip(G);
    EXPECT_EQ(Body(read).toStdString(), written.toStdString());
    EXPECT_EQ(Col(read, 5)->Title()->SortMarker(), smUpVz);
    EXPECT_EQ(Col(read, 2)->Title()->SortIndex(), 2);
    // The count is asserted before the items are taken by index.
    ASSERT_EQ(read->SortMarkedColumns().Count(), 2);
    EXPECT_EQ(read->SortMarkedColumns().Items(0), Col(read, 5));
    EXPECT_EQ(read->SortMarkedColumns().Items(1), Col(read, 2));
    Col(read, 8)->Title()->SetSortMarker(smDownVz);
    // Place 3 shows that the grid read really counts the two loaded markers. If they had only been
    // copied into the titles, numbering could start again at 1.
    EXPECT_EQ(Col(read, 8)->Title()->SortIndex(), 3);
    EXPECT_EQ(read->SortMarkedColumns().Count(), 3);
    EXPECT_TRUE(Col(read, 7)->Title()->ShowImageAndText());
}

// A form whose code declares the handlers of its grid's grouping and search panel.
class TGroupHandlersFormVz : public TForm {
    SDELKA_CLASS(TGroupHandlersFormVz, TForm)
protected:
    // Each name is tied to its method when the form is created, before anything is streamed. The
    // writer turns a bound handler into this name, as in "OnGetKeyValue = LevelKey", and the
    // reader turns the name back into a method of the form being read. A new handler used in the
    // test needs an entry here.
    explicit TGroupHandlersFormVz(TComponent* AOwner) : TForm(AOwner) {
        DeclareMethod(u"GroupRowText"_S, &TGroupHandlersFormVz::GroupRowText);
        DeclareMethod(u"GroupRowParams"_S, &TGroupHandlersFormVz::GroupRowParams);
        DeclareMethod(u"GroupFooterParams"_S, &TGroupHandlersFormVz::GroupFooterParams);
        DeclareMethod(u"LevelKey"_S, &TGroupHandlersFormVz::LevelKey);
        DeclareMethod(u"LevelKeyText"_S, &TGroupHandlersFormVz::LevelKeyText);
        DeclareMethod(u"SearchCellHit"_S, &TGroupHandlersFormVz::SearchCellHit);
        DeclareMethod(u"SearchHighlights"_S, &TGroupHandlersFormVz::SearchHighlights);
        DeclareMethod(u"SearchChange"_S, &TGroupHandlersFormVz::SearchChange);
        DeclareMethod(u"SearchKey"_S, &TGroupHandlersFormVz::SearchKey);
        DeclareMethod(u"SearchKeyPress"_S, &TGroupHandlersFormVz::SearchKeyPress);
    }
    ~TGroupHandlersFormVz() override = default;

public:
    // The bodies are empty because the test compares bindings and not results; only the parameter
    // lists matter, as they must fit the event types. GroupRowText serves both the grid and a
    // level, and SearchKey both key down and key up, so one name can stand behind several events.
    void GroupRowText(TCustomDBGridVz*, TGroupDataTreeNodeVz*, String&) {}
    void GroupRowParams(TCustomDBGridVz*, TGroupDataTreeNodeVz*, TGroupRowParamsVz*) {}
    void GroupFooterParams(TCustomDBGridVz*, TGroupDataTreeNodeVz*, TGridDataGroupFooterColumnItemVz*,
                           TGroupFooterParamsVz*) {}
    void LevelKey(TCustomDBGridVz*, TDBGridVzDataGroupLevelVz*, Variant&) {}
    void LevelKeyText(TCustomDBGridVz*, TGroupDataTreeNodeVz*, const Variant&, String&) {}
    void SearchCellHit(TCustomDBGridVz*, TColumnVz*, bool&) {}
    void SearchHighlights(TCustomDBGridVz*, TColumnVz*, TStrings*) {}
    void SearchChange(TCustomDBGridVz*, TWinControl*) {}
    void SearchKey(TCustomDBGridVz*, TWinControl*, Word&, TShiftState) {}
    void SearchKeyPress(TCustomDBGridVz*, TWinControl*, Char&) {}
};

// The grid's group row and footer handlers, a level's key and text handlers and the search panel's
// handlers go by the names the form declares, and are bound to the form read.
TEST(DBGridStreamEvents, GroupingAndSearchHandlersGoByTheFormsMethodNames) {
    RegisterClasses({TGroupHandlersFormVz::StaticClass()});
    TOwned<TGroupHandlersFormVz> form = NewOwned<TGroupHandlersFormVz>(nullptr);
    form->SetName(u"Form7"_S);
    TGroupHandlersFormVz* f = form.get();
    // The form owns the grid and is also its parent, so the grid is written inside the form's text
    // and its handler names can be looked up on that form.
    auto* grid = New<TDBGridVz>(f);
    grid->SetName(u"Grid"_S);
    grid->SetParent(f);
    // An event value pairs an object with a method. Taking the type from the field itself keeps it
    // right without spelling out its name.
    grid->OnDataGroupGetRowText = decltype(grid->OnDataGroupGetRowText)(f, &TGroupHandlersFormVz::GroupRowText);
    grid->OnDataGroupGetRowParams = decltype(grid->OnDataGroupGetRowParams)(f, &TGroupHandlersFormVz::GroupRowParams);
    grid->OnDataGroupGetFooterParams =
        decltype(grid->OnDataGroupGetFooterParams)(f, &TGroupHandlersFormVz::GroupFooterParams);
    auto* level = static_cast<TDBGridVzDataGroupLevelVz*>(grid->DataGrouping()->GroupLevels()->Add());
    level->OnGetKeyValue = TDBGridVzDataGroupGetKeyValueEvent(f, &TGroupHandlersFormVz::LevelKey);
    level->OnGetKeyValueAsText = TDBGridVzDataGroupGetKeyValueAsTextEvent(f, &TGroupHandlersFormVz::LevelKeyText);
    level->OnGetGroupRowText = TDBGridVzDataGroupGetGroupRowTextEvent(f, &TGroupHandlersFormVz::GroupRowText);
    TDBGridSearchPanelVz* search = grid->SearchPanel();
    search->OnCheckCellHitSearch = TDBGridVzCheckCellHitSearchEventVz(f, &TGroupHandlersFormVz::SearchCellHit);
    search->OnGetHighlightStrings = TDBGridVzGetHighlightStringsEventVz(f, &TGroupHandlersFormVz::SearchHighlights);
    search->OnSearchEditChange = TGridSearchEditChangeEventVz(f, &TGroupHandlersFormVz::SearchChange);
    search->OnSearchEditKeyDown = TGridSearchEditKeyEventVz(f, &TGroupHandlersFormVz::SearchKey);
    search->OnSearchEditKeyUp = TGridSearchEditKeyEventVz(f, &TGroupHandlersFormVz::SearchKey);
    search->OnSearchEditKeyPress = TGridSearchEditKeyPressEventVz(f, &TGroupHandlersFormVz::SearchKeyPress);

    const String text = ComponentToText(f);
    // Drops the form's header line but keeps the line break, so that a new header can be put
    // directly in front when the copy is read.
    const String written = text.mid(text.indexOf(u'\n'));
    for (const char16_t* line :
         {u"OnDataGroupGetRowText = GroupRowText", u"OnDataGroupGetRowParams = GroupRowParams",
          u"OnDataGroupGetFooterParams = GroupFooterParams", u"OnGetKeyValue = LevelKey",
          u"OnGetKeyValueAsText = LevelKeyText", u"OnGetGroupRowText = GroupRowText",
          u"SearchPanel.OnCheckCellHitSearch = SearchCellHit", u"SearchPanel.OnGetHighlightStrings = SearchHighlights",
          u"SearchPanel.OnSearchEditChange = SearchChange", u"SearchPanel.OnSearchEditKeyDown = SearchKey",
          u"SearchPanel.OnSearchEditKeyUp = SearchKey", u"SearchPanel.OnSearchEditKeyPress = SearchKeyPress"})
        EXPECT_TRUE(written.contains(String::fromUtf16(line))) << String::fromUtf16(line).toStdString() << "\n"
                                                               << written.toStdString();

    // The first form stays alive beside the copy, so a handler bound to the wrong one is a valid
    // value and is found by comparison.
    TOwned<TGroupHandlersFormVz> copy = NewOwned<TGroupHandlersFormVz>(nullptr);
    TGroupHandlersFormVz* c = copy.get();
    TextToComponent(u"object Form7: TGroupHandlersFormVz"_S + written, c);
    // The copy started without a grid; this one was created by the reader from the text. The cast
    // gives null if it is missing or of another class, which the assertion catches.
    auto* grid2 = dynamic_cast<TDBGridVz*>(c->FindComponent(u"Grid"_S));
    ASSERT_TRUE(grid2);
    // The expected value is built with c, so the right method on the first form f would not be
    // equal. The binding must lead to the form that was read.
    EXPECT_TRUE(grid2->OnDataGroupGetRowText == decltype(grid2->OnDataGroupGetRowText)(c, &TGroupHandlersFormVz::GroupRowText));
    EXPECT_TRUE(grid2->OnDataGroupGetFooterParams ==
                decltype(grid2->OnDataGroupGetFooterParams)(c, &TGroupHandlersFormVz::GroupFooterParams));
    ASSERT_EQ(grid2->DataGrouping()->GroupLevels()->Count(), 1);
    auto* level2 = static_cast<TDBGridVzDataGroupLevelVz*>(grid2->DataGrouping()->GroupLevels()->Items(0));
    EXPECT_TRUE(level2->OnGetKeyValue == TDBGridVzDataGroupGetKeyValueEvent(c, &TGroupHandlersFormVz::LevelKey));
    EXPECT_TRUE(level2->OnGetKeyValueAsText ==
                TDBGridVzDataGroupGetKeyValueAsTextEvent(c, &TGroupHandlersFormVz::LevelKeyText));
    EXPECT_TRUE(grid2->SearchPanel()->OnSearchEditKeyPress ==
                TGridSearchEditKeyPressEventVz(c, &TGroupHandlersFormVz::SearchKeyPress));
    EXPECT_TRUE(grid2->SearchPanel()->OnCheckCellHitSearch ==
                TDBGridVzCheckCellHitSearchEventVz(c, &TGroupHandlersFormVz::SearchCellHit));
    // The class registry outlasts the test, so the entry made at the start is taken out again.
    UnRegisterClass(TGroupHandlersFormVz::StaticClass());
}

// The grid's own switches, colours and settings objects are a form's to set: each set one is
// written and reads back; a fresh grid writes none of them.
TEST_F(DBGridStream, TheGridsSwitchesBorderScrollBarsAndEmptyTextReadBack) {
    struct TCase {
        // The text expected once the case is set. It may stop after the equals sign, as for
        // "EmptyDataInfo.Text = ", when only the presence of the line is tested here and the value
        // is left to Check.
        const char16_t* Line;
        std::function<void(TDBGridVz*)> Set;
        // Must be false before Set has run and true afterwards, on the source as well as on the
        // grid read.
        std::function<bool(TDBGridVz*)> Check;
    };
    const std::vector<TCase> cases = {
        {u"Flat = True", [](TDBGridVz* g) { g->SetFlat(true); }, [](TDBGridVz* g) { return g->Flat(); }},
        {u"FixedColor = clYellow", [](TDBGridVz* g) { g->SetFixedColor(clYellow); },
         [](TDBGridVz* g) { return g->FixedColor() == clYellow; }},
        {u"ReadOnly = True", [](TDBGridVz* g) { g->SetReadOnly(true); }, [](TDBGridVz* g) { return g->ReadOnly(); }},
        {u"AllowedOperations = [alopUpdateVz]", [](TDBGridVz* g) { g->SetAllowedOperations({alopUpdateVz}); },
         [](TDBGridVz* g) { return g->AllowedOperations() == TDBGridVzAllowedOperations{alopUpdateVz}; }},
        {u"EditActions = [geaCopyVz, geaSelectAllVz]", [](TDBGridVz* g) { g->SetEditActions({geaCopyVz, geaSelectAllVz}); },
         [](TDBGridVz* g) { return g->EditActions() == TDBGridVzEditActions{geaCopyVz, geaSelectAllVz}; }},
        {u"DefaultDrawing = False", [](TDBGridVz* g) { g->SetDefaultDrawing(false); },
         [](TDBGridVz* g) { return !g->DefaultDrawing(); }},
        {u"DrawGraphicData = True", [](TDBGridVz* g) { g->SetDrawGraphicData(true); },
         [](TDBGridVz* g) { return g->DrawGraphicData(); }},
        {u"DrawMemoText = True", [](TDBGridVz* g) { g->SetDrawMemoText(true); },
         [](TDBGridVz* g) { return g->DrawMemoText(); }},
        {u"DynProps = <", [](TDBGridVz* g) { g->DynProps()->CreateDynVar(u"Shift"_S, Variant(2)); },
         [](TDBGridVz* g) {
             // The existence test comes first because the result of GetDynVar is dereferenced: on
             // a fresh grid the variable is missing and the second half must not run.
             return g->DynProps()->VarExists(u"Shift"_S) && g->DynProps()->GetDynVar(u"Shift"_S)->AsInteger() == 2;
         }},
        {u"Border.Color = clRed", [](TDBGridVz* g) { g->Border()->SetColor(clRed); },
         [](TDBGridVz* g) { return g->Border()->Color() == clRed; }},
        {u"Border.EdgeBorders = [ebTop, ebBottom]", [](TDBGridVz* g) { g->Border()->SetEdgeBorders({ebTop, ebBottom}); },
         [](TDBGridVz* g) { return g->Border()->EdgeBorders() == TEdgeBorders{ebTop, ebBottom}; }},
        {u"Border.ExtendedDraw = True", [](TDBGridVz* g) { g->Border()->SetExtendedDraw(true); },
         [](TDBGridVz* g) { return g->Border()->ExtendedDrawStored() && g->Border()->ExtendedDraw(); }},
        {u"EmptyDataInfo.Active = True", [](TDBGridVz* g) { g->EmptyDataInfo()->SetActive(true); },
         [](TDBGridVz* g) { return g->EmptyDataInfo()->Active(); }},
        {u"EmptyDataInfo.Text = ", [](TDBGridVz* g) { g->EmptyDataInfo()->SetText(u"Нет данных"_S); },
         [](TDBGridVz* g) { return g->EmptyDataInfo()->Text() == u"Нет данных"_S; }},
        {u"SelectionDrawParams.SelectionStyle = gsdsClassicVz",
         [](TDBGridVz* g) { g->SelectionDrawParams()->SetSelectionStyle(gsdsClassicVz); },
         [](TDBGridVz* g) { return g->SelectionDrawParams()->SelectionStyle() == gsdsClassicVz; }},
        {u"SelectionDrawParams.DrawFocusFrame = ",
         [](TDBGridVz* g) {
             // Takes the opposite of the current default instead of a fixed value, so the setting
             // always differs from what an unset one would give. For the same reason the expected
             // line leaves the value out.
             g->SelectionDrawParams()->SetDrawFocusFrame(!g->SelectionDrawParams()->DefaultDrawFocusFrame());
         },
         [](TDBGridVz* g) {
             return g->SelectionDrawParams()->DrawFocusFrameStored() &&
                    g->SelectionDrawParams()->DrawFocusFrame() != g->SelectionDrawParams()->DefaultDrawFocusFrame();
         }},
        {u"HorzScrollBar.SmoothStep = False", [](TDBGridVz* g) { g->HorzScrollBar()->SetSmoothStep(false); },
         [](TDBGridVz* g) { return !g->HorzScrollBar()->SmoothStep(); }},
        {u"HorzScrollBar.VisibleMode = sbAlwaysShowVz",
         [](TDBGridVz* g) { g->HorzScrollBar()->SetVisibleMode(sbAlwaysShowVz); },
         [](TDBGridVz* g) { return g->HorzScrollBar()->VisibleMode() == sbAlwaysShowVz; }},
        {u"HorzScrollBar.ExtraPanel.Visible = True", [](TDBGridVz* g) { g->HorzScrollBar()->ExtraPanel()->SetVisible(true); },
         [](TDBGridVz* g) { return g->HorzScrollBar()->ExtraPanel()->Visible(); }},
        {u"HorzScrollBar.ExtraPanel.NavigatorButtons = [nbFirstVz, nbLastVz]",
         [](TDBGridVz* g) { g->HorzScrollBar()->ExtraPanel()->SetNavigatorButtons({nbFirstVz, nbLastVz}); },
         [](TDBGridVz* g) {
             return g->HorzScrollBar()->ExtraPanel()->NavigatorButtons() == TNavButtonSetVz{nbFirstVz, nbLastVz};
         }},
        {u"HorzScrollBar.ExtraPanel.VisibleItems = [gsbiNavigator]",
         [](TDBGridVz* g) { g->HorzScrollBar()->ExtraPanel()->SetVisibleItems({gsbiNavigator}); },
         [](TDBGridVz* g) { return g->HorzScrollBar()->ExtraPanel()->VisibleItems() == TGridSBItemsVz{gsbiNavigator}; }},
        {u"VertScrollBar.Size = 20", [](TDBGridVz* g) { g->VertScrollBar()->SetSize(20); },
         [](TDBGridVz* g) { return g->VertScrollBar()->Size() == 20; }},
        {u"VertScrollBar.SmoothStep = True", [](TDBGridVz* g) { g->VertScrollBar()->SetSmoothStep(true); },
         [](TDBGridVz* g) { return g->VertScrollBar()->SmoothStep(); }},
        {u"VertScrollBar.Tracking = False", [](TDBGridVz* g) { g->VertScrollBar()->SetTracking(false); },
         [](TDBGridVz* g) { return !g->VertScrollBar()->Tracking(); }},
    };
    // Taken before the loop, as every pass changes G and a later text would no longer be that of a
    // fresh grid.
    const String fresh = Body(G);
    for (const TCase& c : cases) {
        const String line = String::fromUtf16(c.Line);
        // Keeps what stands before " =", so "Flat = True" gives "Flat". The next line looks for
        // that name at the start of a property line, whatever value it has.
        const String name = line.left(line.indexOf(u" ="_S));
        EXPECT_FALSE(fresh.contains(u"\n  "_S + name + u" ="_S)) << name.toStdString() << "\n" << fresh.toStdString();
        // The cases pile up on one grid, so the earlier ones are already set at this point. A new
        // case must not be made true by one before it, nor undo one, as all are checked together
        // after the loop.
        EXPECT_FALSE(c.Check(G)) << name.toStdString();
        c.Set(G);
    }
    const String written = Body(G);
    for (const TCase& c : cases)
        EXPECT_TRUE(written.contains(String::fromUtf16(c.Line))) << String::fromUtf16(c.Line).toStdString() << "\n"
                                                                 << written.toStdString();
    TDBGridVz* read = RoundTrip(G);
    for (const TCase& c : cases) EXPECT_TRUE(c.Check(read)) << String::fromUtf16(c.Line).toStdString();
    // Catches what the single checks do not ask about, such as a property that the read itself
    // changed or added.
    EXPECT_EQ(Body(read), written);
}

// The grid names its data source, which a form binds again when it is read.
TEST_F(DBGridStream, TheDataSourceIsWrittenByName) {
    // Without a name the source could not be referred to in the text.
    Src->SetName(u"Source1"_S);
    EXPECT_TRUE(Body(G).contains(u"\n  DataSource = Source1"_S)) << Body(G).toStdString();
    // A form read back binds its grid to its own source again.
    Form->SetName(u"GridForm"_S);
    // The table is named as well, since the whole form is written next and its components refer to
    // one another by name.
    T->SetName(u"Table1"_S);
    TOwned<TForm> copy = NewOwned<TForm>(nullptr);
    // Streams the form and not the grid alone, so the copy receives a source of its own and the
    // name can be resolved within it. The grid is still called Grid1 here because RoundTrip has
    // not renamed it.
    TextToComponent(ComponentToText(Form), copy.get());
    auto* grid2 = dynamic_cast<TDBGridVz*>(copy->FindComponent(u"Grid1"_S));
    auto* source2 = dynamic_cast<TDataSource*>(copy->FindComponent(u"Source1"_S));
    ASSERT_TRUE(grid2 && source2);
    // The grid must point to the source inside the copy; a link back to the fixture's source of
    // the same name would fail.
    EXPECT_EQ(grid2->DataSource(), source2);
    // With no source there is nothing to name, so the property must vanish from the text instead
    // of being written empty.
    G->SetDataSource(nullptr);
    EXPECT_FALSE(Body(G).contains(u"DataSource"_S)) << Body(G).toStdString();
}

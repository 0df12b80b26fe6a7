// A grid's stored layout as values: the column and grid records of INI files, the entries of a
// settings keeper, and what a damaged or partial store gives back.
#include "grid/dbmodel/gridlayoutvz.h"
#include "platform/rtl/inifiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// The fields are set in the order of the record's words, so the sample reads as
// 3,120,2,0,1,12,200,1,2. The filter text set last has no word there and travels through a
// settings keeper instead.
TColumnLayoutVz SampleColumnLayout() {
    TColumnLayoutVz l;
    l.Index = 3;
    l.Width = 120;
    l.SortMarker = 2;
    l.Visible = false;
    l.SortIndex = 1;
    l.DropDownRows = 12;
    l.DropDownWidth = 200;
    l.InRowLinePos = 1;
    l.InRowLineHeight = 2;
    l.STFilterExpressionStr = u">= 5"_S;
    return l;
}

TEST(GridLayoutValues, ColumnRecordsKeepTheirNineWordsThroughAnIniFile) {
    QTemporaryDir dir;
    const String file = dir.filePath(u"layout.ini"_S);
    {
        // The inner block ends this object before the file is opened again. TMemIniFile keeps its
        // changes in memory, so without UpdateFile the second reader would find nothing.
        TMemIniFile ini(file);
        ini.WriteString(u"F"_S, u"G.Qty"_S, ColumnLayoutRecordVz(SampleColumnLayout()));
        // The grid's own record lies in the same section as the columns, under the key (Default).
        ini.WriteString(u"F"_S, GridLayoutRecordKeyVz(), GridLayoutRecordVz(21, 2));
        ini.UpdateFile();
    }
    TMemIniFile ini(file);
    EXPECT_EQ(ini.ReadString(u"F"_S, u"G.Qty"_S, String()), u"3,120,2,0,1,12,200,1,2"_S);
    EXPECT_EQ(ini.ReadString(u"F"_S, u"(Default)"_S, String()), u"21,2"_S);
    const TColumnLayoutVz l = ReadColumnLayoutRecordVz(ini.ReadString(u"F"_S, u"G.Qty"_S, String()));
    EXPECT_EQ(l.Index, 3);
    EXPECT_EQ(l.SortMarker, 2);
    EXPECT_EQ(l.Visible, false);
    EXPECT_EQ(l.InRowLineHeight, 2);
    EXPECT_FALSE(l.STFilterExpressionStr) << "a record holds no filter";
    // Both start at -1, a value the record does not hold, so the checks prove that they were
    // written.
    int height = -1, lines = -1;
    ReadGridLayoutRecordVz(u"21,2"_S, height, lines);
    EXPECT_EQ(height, 21);
    EXPECT_EQ(lines, 2);
    // lines still holds 2 from the call before, so the 0 shows that a missing word is written as 0
    // and not skipped.
    ReadGridLayoutRecordVz(u"21"_S, height, lines);
    EXPECT_EQ(lines, 0) << "a missing word gives 0";
}

TEST(GridLayoutValues, ADamagedRecordLeavesWhatItCannotGive) {
    struct Case {
        const char16_t* Record;
        std::optional<int> Index, Width, SortMarker;
        std::optional<bool> Visible;
        std::optional<int> DropDownRows;
    };
    // A bad word loses just its own value and keeps its place. In "x,80,1,7,0,9" the index is
    // lost, 80 is still the width, 7 counts as visible because it is not 0, and 9 is the row
    // count. In the second case the runs shrink to 4, 80, 3, 1: marker 3 is dropped and 1 still
    // means visible. A negative row count is kept, unlike a negative width.
    const Case cases[] = {
        {u"4,80", 4, 80, {}, {}, {}},                       // only index and width
        {u"  4 ,, 80\t3 ,1", 4, 80, {}, true, {}},        // runs of blanks and commas; no marker 3
        {u"x,80,1,7,0,9", {}, 80, 1, true, 9},              // a word that is no number
        {u"1,99999,5,0,0,-1", 1, {}, {}, false, -1},        // beyond a screen; no marker of that ordinal
        {u"0,-50,1", 0, {}, 1, {}, {}},                     // a negative width is skipped
        {u"", {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String::fromUtf16(c.Record).toStdString());
        const TColumnLayoutVz l = ReadColumnLayoutRecordVz(String::fromUtf16(c.Record));
        // Optionals are compared with optionals, so a value left unset differs from one read as 0
        // or false.
        EXPECT_EQ(l.Index, c.Index);
        EXPECT_EQ(l.Width, c.Width);
        EXPECT_EQ(l.SortMarker, c.SortMarker);
        EXPECT_EQ(l.Visible, c.Visible);
        EXPECT_EQ(l.DropDownRows, c.DropDownRows);
    }
}

TEST(GridLayoutValues, KeeperEntriesFollowTheOptionsAndSkipWhatNamesNoValue) {
    TOwned<TSettingsKeeperVz> k = NewOwned<TSettingsKeeperVz>();
    const TColumnVzSettingsKeeperOptions all{cskoColIndexVz,     cskoColWidthsVz,    cskoSortMarkerVz,
                                             cskoColVisibleVz,   cskoDropDownRowsVz, cskoDropDownWidthVz,
                                             cskoRowPanelColPlacementVz, cskoColSTFilterVz};
    WriteColumnLayoutSettingsVz(k.get(), SampleColumnLayout(), all);
    String s;
    // A keeper stores names where the INI record has numbers: marker 2 becomes smUpVz and hidden
    // becomes False. The ASSERT stops the test if the entry is missing, since s would then hold
    // nothing worth comparing.
    ASSERT_TRUE(k->TryGetStringValue(u"TitleSortMarker"_S, s));
    EXPECT_EQ(s, u"smUpVz"_S);
    ASSERT_TRUE(k->TryGetStringValue(u"Visible"_S, s));
    EXPECT_EQ(s, u"False"_S);
    TColumnLayoutVz l = ReadColumnLayoutSettingsVz(k.get(), all);
    EXPECT_EQ(l.Index, 3);
    EXPECT_EQ(l.Width, 120);
    EXPECT_EQ(l.SortMarker, 2);
    EXPECT_EQ(l.SortIndex, 1);
    EXPECT_EQ(l.Visible, false);
    EXPECT_EQ(l.DropDownWidth, 200);
    EXPECT_EQ(l.STFilterExpressionStr, u">= 5"_S);
    // Only the options asked for are read.
    l = ReadColumnLayoutSettingsVz(k.get(), {cskoColWidthsVz});
    // The same keeper still holds all the entries, so the unset index and marker below come from
    // the narrower options.
    EXPECT_EQ(l.Width, 120);
    EXPECT_FALSE(l.Index);
    EXPECT_FALSE(l.SortMarker);
    // Texts that name no value of their kind, numbers beyond a screen: nothing.
    TOwned<TSettingsKeeperVz> bad = NewOwned<TSettingsKeeperVz>();
    // The keys are the ones the reader looks for; just the values are unusable, so the result is
    // an unset field and not an error.
    bad->Add(u"TitleSortMarker"_S, u"smSidewaysVz");
    bad->Add(u"Visible"_S, u"Yes");
    bad->Add(u"ColWidth"_S, 1000000);
    l = ReadColumnLayoutSettingsVz(bad.get(), all);
    EXPECT_FALSE(l.SortMarker);
    EXPECT_FALSE(l.Visible);
    EXPECT_FALSE(l.Width);
    TOwned<TSettingsKeeperVz> negative = NewOwned<TSettingsKeeperVz>();
    negative->Add(u"ColWidth"_S, -50);
    EXPECT_FALSE(ReadColumnLayoutSettingsVz(negative.get(), all).Width);

    // The grid's values and its search panel's.
    TOwned<TSettingsKeeperVz> g = NewOwned<TSettingsKeeperVz>();
    TGridLayoutVz gl;
    gl.RowHeight = 24;
    gl.RowLines = 2;
    gl.SearchCurrentColumnScope = true;
    gl.SearchCaseSensitive = true;
    gl.SearchWholeWords = false;
    gl.SearchCellBeginsWithMode = true;
    const TDBGridVzSettingsKeeperOptions gall{gskoRowHeightVz, gskoSearchPanelScopesVz, gskoSearchPanelCaseSensitiveVz,
                                              gskoSearchPanelWholeWordsVz, gskoSearchPanelBeginsWithVz};
    // Two writers fill one keeper, each with its part of the layout, from the same set of options.
    WriteGridRowLayoutSettingsVz(g.get(), gl, gall);
    WriteSearchPanelLayoutSettingsVz(g.get(), gl, gall);
    ASSERT_TRUE(g->TryGetStringValue(u"SearchScope"_S, s));
    EXPECT_EQ(s, u"gssCurrentColumnVz"_S);
    TGridLayoutVz back;
    ReadGridRowLayoutSettingsVz(g.get(), back, gall);
    // The second reader fills the same layout and must leave the row values of the first alone,
    // which is why 24 and 2 are checked after both calls. Case sensitivity was stored but is not
    // asked for here, so it stays unset.
    ReadSearchPanelLayoutSettingsVz(g.get(), back, {gskoSearchPanelScopesVz, gskoSearchPanelWholeWordsVz});
    EXPECT_EQ(back.RowHeight, 24);
    EXPECT_EQ(back.RowLines, 2);
    EXPECT_EQ(back.SearchCurrentColumnScope, true);
    EXPECT_EQ(back.SearchWholeWords, false);
    EXPECT_FALSE(back.SearchCaseSensitive) << "not among the options";
}

TEST(GridLayoutValues, ColumnKeepersAreTakenInTheirStoredIndexOrder) {
    TOwned<TSettingsKeeperVz> cols = NewOwned<TSettingsKeeperVz>();
    const char16_t* names[] = {u"Name", u"Qty", u"Sum"};
    // Name has 2, Qty 0 and Sum 1, so sorting by index gives Qty, Sum, Name, which differs from
    // the order of insertion.
    const int indexes[] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        auto* c = New<TSettingsKeeperVz>();
        c->Add(u"ColIndex"_S, indexes[i]);
        cols->Add(String::fromUtf16(names[i]), c);
    }
    // This entry holds a text and not a nested keeper, so it has no index and must be left out of
    // the order.
    cols->Add(u"Note"_S, u"not a column");
    String order;
    for (const TSettingsPairVz& p : ColumnLayoutSettingsInOrderVz(cols.get())) order += p.Key + u";"_S;
    EXPECT_EQ(order, u"Qty;Sum;Name;"_S);
}

}  // namespace

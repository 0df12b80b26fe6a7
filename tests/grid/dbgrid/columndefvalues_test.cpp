// The data grid's column defaults in a component stream: what differs from a fresh grid is written,
// read back into another grid and followed by its columns; a stream without them still loads.
#include "grid/dbgrid/footersvz.h"
#include "platform/rtl/filer.h"
#include "platform/rtl/streams.h"
#include "tests/grid/dbgrid/dbgridfixture.h"

namespace {

struct ColumnDefValuesStream : DBGridFixture {
    // Writes the grid and reads the stream into a fresh grid (the stream names its grid Grid1).
    TDBGridVz* RoundTrip(TDBGridVz* Grid) {
        TMemoryStream stream;
        WriteComponentToStream(&stream, Grid);
        Grid->SetName(u"Written"_S);
        TDBGridVz* read = MakeGrid(u"Read"_S);
        stream.SetPosition(0);
        ReadComponentFromStream(&stream, read);
        return read;
    }
};

TEST_F(ColumnDefValuesStream, AGridReadBackKeepsTheColumnDefaultsThatDifferFromAFreshGrids) {
    EXPECT_FALSE(ComponentToText(G).contains(u"ColumnDefValues"_S)) << "fresh defaults are not written";

    TColumnDefValuesVz* d = G->ColumnDefValues();
    d->SetToolTips(true);
    d->SetLayout(tlCenter);
    d->SetEditButtonDrawBackTime(edbtWhenHotVz);
    d->SetAlwaysShowEditButton(true);
    d->ColumnTitle()->SetColor(clYellow);
    d->ColumnTitle()->SetAlignment(taRightJustify);
    d->ColumnTitle()->SetOrientation(tohVertical);
    d->ColumnTitle()->SetEndEllipsis(true);
    d->ColumnTitle()->SetShowImageAndText(true);
    d->Footer()->SetToolTips(true);
    const String text = ComponentToText(G);
    for (const char16_t* line : {u"ColumnDefValues.ToolTips = True", u"ColumnDefValues.Layout = tlCenter",
                                 u"ColumnDefValues.Title.Color = clYellow",
                                 u"ColumnDefValues.Title.ShowImageAndText = True",
                                 u"ColumnDefValues.Footer.ToolTips = True"})
        EXPECT_TRUE(text.contains(String::fromUtf16(line))) << text.toStdString();
    EXPECT_FALSE(text.contains(u"ColumnDefValues.DblClickNextVal"_S)) << "an unchanged default stays out";

    TDBGridVz* read = RoundTrip(G);
    TColumnDefValuesVz* r = read->ColumnDefValues();
    EXPECT_TRUE(r->ToolTips());
    EXPECT_EQ(r->Layout(), tlCenter);
    EXPECT_EQ(r->EditButtonDrawBackTime(), edbtWhenHotVz);
    EXPECT_TRUE(r->AlwaysShowEditButton());
    EXPECT_FALSE(r->DblClickNextVal());
    EXPECT_TRUE(r->ColumnTitle()->ColorAssigned());
    EXPECT_EQ(r->ColumnTitle()->Orientation(), tohVertical);
    EXPECT_TRUE(r->ColumnTitle()->EndEllipsis());
    EXPECT_TRUE(r->Footer()->ToolTips());
    // The read grid's columns follow them.
    ASSERT_GT(read->Columns()->Count(), 0);
    TColumnVz* c = read->Columns()->Items(0);
    EXPECT_EQ(c->Title()->Color(), clYellow);
    EXPECT_EQ(c->Title()->Alignment(), taRightJustify);
    EXPECT_TRUE(c->Title()->ShowImageAndText());
    EXPECT_TRUE(c->Footer()->ToolTips());
    EXPECT_EQ(c->Layout(), tlCenter);
}

// A title colour and alignment left unset follow the reading grid; set ones are kept even when they
// equal what the grid would answer.
TEST_F(ColumnDefValuesStream, UnsetTitleDefaultsStayUnsetAndFollowTheReadingGrid) {
    G->ColumnDefValues()->ColumnTitle()->SetAlignment(taLeftJustify);
    TDBGridVz* read = RoundTrip(G);
    TAxisBarCaptionDefValuesVz* t = read->ColumnDefValues()->Title();
    EXPECT_TRUE(t->AlignmentAssigned());
    EXPECT_FALSE(t->ColorAssigned());
    read->SetFixedColor(clAqua);
    EXPECT_EQ(read->Columns()->Items(0)->Title()->Color(), clAqua);
}

// A stream written before the grid published its column defaults.
TEST_F(ColumnDefValuesStream, AStreamWithoutColumnDefaultsLoadsWithFreshOnes) {
    TDBGridVz* read = MakeGrid(u"Read"_S);
    TextToComponent(u"object Old: TDBGridVz\n  Tag = 4\nend\n"_S, read);
    EXPECT_EQ(read->Tag(), 4);
    EXPECT_FALSE(read->ColumnDefValues()->ToolTips());
    EXPECT_FALSE(read->ColumnDefValues()->Title()->ColorAssigned());
}

}  // namespace

// The grouping models with the data grid's look: colours and fonts that follow their parents
// until set, what Assign copies of them, and the settings streamed with the colours' names.
#include "grid/dbgrid/groupappearancevz.h"
#include "support/componentstream.h"
#include "support/groupstestgrid.h"

#include "platform/rtl/sysutils.h"

#include <gtest/gtest.h>

using namespace groupstest;

namespace {

// The stand-in grid with the data grid's look of the grouping models.
class TLookGroupGrid : public TTestGroupGrid {
    SDELKA_CLASS(TLookGroupGrid, TTestGroupGrid)
protected:
    explicit TLookGroupGrid(TComponent* AOwner) : TTestGroupGrid(AOwner) {}

public:
    // Replaces the base grid's look with the one NewGroupAppearanceVz builds, so the colours and
    // fonts set in the tests below go through the data grid's own appearance code; the repaint
    // callback is moved on to that look.
    std::unique_ptr<TGroupLookVz> MakeGroupLook(std::function<void()> Invalidate) override {
        return NewGroupAppearanceVz(std::move(Invalidate));
    }
};

// A grid over an in-memory table with four columns: G, V, T and one bound to no field. The table
// gets no records, since these tests look at settings and not at rows.
struct GroupLookFixture : ::testing::Test {
    TOwned<TMemTableVz> T = NewOwned<TMemTableVz>(nullptr);
    TOwned<TLookGroupGrid> G = NewOwned<TLookGroupGrid>(nullptr);

    GroupLookFixture() {
        T->FieldDefs()->Add(u"G"_S, ftString, 10);
        T->FieldDefs()->Add(u"V"_S, ftFloat);
        T->FieldDefs()->Add(u"T"_S, ftString, 10);
        T->CreateDataSet();
        for (const char16_t* F : {u"G", u"V", u"T"}) G->Columns->Add(T.get(), String::fromUtf16(F));
        G->Columns->Add(T.get(), String());  // a column without a field
        G->Bind(T.get());
        G->SetName(u"Grid1"_S);
    }
    // Footer items are reached by column index, so Item(F, 1) is the item of column V; valid
    // indexes here are 0 to 3.
    TGridDataGroupFooterColumnItemVz* Item(TGridDataGroupFooterVz* F, int Column) { return F->ColumnItems()->Items(Column); }
};

// Each kind of setting is given a value on A first, then copied to B step by step, so a value that
// turns up in B too early shows an Assign that reaches beyond what its object owns.
TEST_F(GroupLookFixture, AssignCopiesWhatEachObjectOwns) {
    auto Other = NewOwned<TLookGroupGrid>(nullptr);
    TGridDataGroupsVz* A = G->Groups.get();
    TGridDataGroupsVz* B = Other->Groups.get();
    A->GroupLevels()->Add()->SetColumn(G->Columns->Items(0));
    A->Footers()->Add();
    A->SetGroupPanelVisible(true);
    A->SetColor(clRed);
    A->GroupRowDefValues()->SetRowHeight(30);
    A->GroupRowDefValues()->SetFooterInGroupRow(true);
    A->GroupRowDefValues()->BottomLine()->SetColor(clBlue);
    A->GroupRowDefValues()->BottomLine()->SetWidth(2);
    A->FootersDefValues()->SetShowFunctionName(true);

    // The grouping object: levels, Active and the panel only.
    B->Assign(A);
    EXPECT_EQ(B->GroupLevels()->Count(), 1);
    EXPECT_TRUE(B->GroupPanelVisible());
    EXPECT_EQ(B->Footers()->Count(), 0);
    // A was set to clRed, yet B still follows its parent: the colour stays out of this Assign, as
    // do the footer and the row height of 30.
    EXPECT_TRUE(B->ParentColor());
    EXPECT_EQ(B->GroupRowDefValues()->RowHeight(), 0);

    // Row defaults and the bottom line can be assigned in code.
    B->SetGroupRowDefValues(A->GroupRowDefValues());
    EXPECT_EQ(B->GroupRowDefValues()->RowHeight(), 30);
    EXPECT_TRUE(B->GroupRowDefValues()->FooterInGroupRow());
    EXPECT_EQ(B->GroupRowDefValues()->BottomLine()->Color(), clBlue);
    EXPECT_EQ(B->GroupRowDefValues()->BottomLine()->Width(), 2);
    // The width moves from 2 to 3 first, so that the check after SetBottomLine can't pass on the 2
    // copied with the row defaults above.
    A->GroupRowDefValues()->BottomLine()->SetWidth(3);
    B->GroupRowDefValues()->SetBottomLine(A->GroupRowDefValues()->BottomLine());
    EXPECT_EQ(B->GroupRowDefValues()->BottomLine()->Width(), 3);
    B->SetFootersDefValues(A->FootersDefValues());
    EXPECT_TRUE(B->FootersDefValues()->ShowFunctionName());
    // Row defaults and footer defaults are different kinds of object; assigning one to the other
    // has to raise instead of copying nothing silently.
    EXPECT_THROW(B->GroupRowDefValues()->Assign(A->FootersDefValues()), EConvertError);

    // A footer copies its appearance and items, an item not its text or column.
    TGridDataGroupFooterVz* F = A->Footers()->Items(0);
    F->SetVisible(true);
    Item(F, 1)->SetValueType(gfvMaxVz);
    Item(F, 1)->SetText(u"x"_S);
    Item(F, 1)->SetDisplayFormat(u"0.00"_S);
    TGridDataGroupFooterVz* F2 = B->Footers()->Add();
    // Other was given no columns, so its footer's items are added by hand, four to match those of
    // F. They belong to no column, which is why Column() is still null after the Assign.
    for (int I = 0; I < 4; ++I) F2->ColumnItems()->Add();
    F2->Assign(F);
    EXPECT_TRUE(F2->Visible());
    EXPECT_EQ(F2->ColumnItems()->Items(1)->ValueType(), gfvMaxVz);
    EXPECT_EQ(F2->ColumnItems()->Items(1)->DisplayFormat(), u"0.00"_S);
    EXPECT_EQ(F2->ColumnItems()->Items(1)->Text(), u""_S);
    EXPECT_EQ(F2->ColumnItems()->Items(1)->Column(), nullptr);
}

// Writes the grid out, reads it into a fresh one and compares. Values are set at several depths
// (grouping, row defaults, bottom line, footer, footer item), so a nested object left out of the
// stream fails its own check.
TEST_F(GroupLookFixture, SettingsTravelThroughAComponentStream) {
    TGridDataGroupsVz* A = G->Groups.get();
    A->GroupLevels()->Add();
    TGridDataGroupFooterVz* F = A->Footers()->Add();
    F->SetVisible(true);
    Item(F, 0)->SetValueType(gfvStaticTextVz);
    Item(F, 0)->SetText(u"ИТОГО:"_S);
    Item(F, 1)->SetValueType(gfvSumVz);
    Item(F, 1)->SetDisplayFormat(u"0.00"_S);
    Item(F, 1)->SetShowFunctionName(true);
    A->SetDefaultStateExpanded(true);
    A->SetShiftFolldataGroupRow(false);
    A->SetColor(clInfoBk);
    A->GroupRowDefValues()->SetRowHeight(24);
    A->GroupRowDefValues()->BottomLine()->SetColor(clRed);
    A->FootersDefValues()->SetRunTimeCustomizable(true);

    const sdelka::test::TStreamedComponent Stream = sdelka::test::StreamComponent(G.get());
    const QByteArray& Dfm = Stream.Text;
    // Enumerations and colours must be written by name, not as numbers.
    EXPECT_TRUE(Dfm.contains("ValueType = gfvSumVz")) << Dfm.toStdString();
    EXPECT_TRUE(Dfm.contains("Color = clInfoBk")) << Dfm.toStdString();

    // Copy starts with no columns, levels or footers, so the counts checked below can only come
    // from the stream.
    auto Copy = NewOwned<TLookGroupGrid>(nullptr);
    Stream.ReadInto(Copy.get());
    TGridDataGroupsVz* B = Copy->Groups.get();
    EXPECT_EQ(B->GroupLevels()->Count(), 1);
    ASSERT_EQ(B->Footers()->Count(), 1);
    TGridDataGroupFooterVz* F2 = B->Footers()->Items(0);
    EXPECT_TRUE(F2->Visible());
    ASSERT_EQ(F2->ColumnItems()->Count(), 4);
    EXPECT_EQ(F2->ColumnItems()->Items(0)->Text(), u"ИТОГО:"_S);
    EXPECT_EQ(F2->ColumnItems()->Items(1)->ValueType(), gfvSumVz);
    EXPECT_EQ(F2->ColumnItems()->Items(1)->DisplayFormat(), u"0.00"_S);
    EXPECT_TRUE(F2->ColumnItems()->Items(1)->ShowFunctionName());
    // Only item 1 had this setting stored. Reading must not mark it stored on item 2, or that item
    // would stop following the footer defaults.
    EXPECT_FALSE(F2->ColumnItems()->Items(2)->ShowFunctionNameStored());
    EXPECT_TRUE(B->DefaultStateExpanded());
    EXPECT_FALSE(B->ShiftFolldataGroupRow());
    EXPECT_EQ(B->Color(), clInfoBk);
    // The font was never touched, so it still follows the parent after reading, although the
    // colour beside it no longer does.
    EXPECT_TRUE(B->ParentFont());
    EXPECT_EQ(B->GroupRowDefValues()->RowHeight(), 24);
    EXPECT_EQ(B->GroupRowDefValues()->BottomLine()->Color(), clRed);
    EXPECT_TRUE(B->FootersDefValues()->RunTimeCustomizable());
}

// Values pass down two branches: from the grouping to a level, and from the grouping through a
// footer to its column item. Setting one cuts the link at that object only, and whatever lies
// below it follows the new value.
TEST_F(GroupLookFixture, AppearanceFollowsTheParentUntilSet) {
    TGridDataGroupsVz* A = G->Groups.get();
    TGridDataGroupLevelVz* L = A->GroupLevels()->Add();
    TGridDataGroupFooterVz* F = A->Footers()->Add();
    TGridDataGroupFooterColumnItemVz* I = Item(F, 1);
    A->SetColor(clYellow);
    EXPECT_FALSE(A->ParentColor());
    EXPECT_EQ(L->Color(), clYellow);
    EXPECT_EQ(I->Color(), clYellow);
    // Green reaches the item under this footer, while the level, on the other branch, stays
    // yellow.
    F->SetColor(clGreen);
    EXPECT_EQ(I->Color(), clGreen);
    EXPECT_EQ(L->Color(), clYellow);

    // The name is changed on the font object itself, with no setter of the grouping called, and
    // that alone must clear ParentFont.
    A->Font()->SetName(u"Liberation Serif"_S);
    EXPECT_FALSE(A->ParentFont());
    EXPECT_EQ(L->Font()->Name(), u"Liberation Serif"_S);
    EXPECT_EQ(I->Font()->Name(), u"Liberation Serif"_S);
    EXPECT_TRUE(L->ParentFont());
    // Changing just the size makes the whole font the item's own. The later change to DejaVu Sans
    // therefore reaches the footer, but the item keeps the name it had, Liberation Serif.
    I->Font()->SetSize(14);
    EXPECT_FALSE(I->ParentFont());
    A->Font()->SetName(u"DejaVu Sans"_S);
    EXPECT_EQ(F->Font()->Name(), u"DejaVu Sans"_S);
    EXPECT_EQ(I->Font()->Name(), u"Liberation Serif"_S);

    // Level row values: the defaults until the level stores its own.
    A->GroupRowDefValues()->SetRowLines(2);
    EXPECT_EQ(L->RowLines(), 2);
    L->SetRowLines(3);
    EXPECT_TRUE(L->RowLinesStored());
    A->GroupRowDefValues()->SetRowLines(4);
    EXPECT_EQ(L->RowLines(), 3);
    // Clearing the flag drops the level's 3 and returns it to the current default of 4, not to the
    // 2 that applied before it stored its own.
    L->SetRowLinesStored(false);
    EXPECT_EQ(L->RowLines(), 4);
}

}  // namespace
